#include "document/trend_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string_view>

#include "document/explain_report.h"
#include "document/json_writer.h"
#include "document/report_text.h"

namespace molvane {

namespace {




// The shortest text that reads back as the same number.
std::string_view ShortestText(double value, std::array<char, 32>& buffer)
{
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return error == std::errc() ? std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data()))
                                : std::string_view();
}

std::string SecondsText(double seconds)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.3f", seconds);
    return buffer;
}

std::string MassText(const TrendChannel& channel)
{
    if (channel.total)
        return "total";
    if (!channel.mass)
        return "-";
    std::array<char, 32> buffer{};
    return std::string(ShortestText(*channel.mass, buffer));
}



}  // namespace

std::string ClockText(double seconds)
{
    // Civil date of a day count from 1970-01-01 (Howard Hinnant's civil_from_days).
    const double whole = std::floor(seconds);
    long long millis = std::llround((seconds - whole) * 1000.0);
    long long total = static_cast<long long>(whole);
    if (millis == 1000) {
        millis = 0;
        ++total;
    }
    long long days = total / 86400;
    long long secondsOfDay = total % 86400;
    if (secondsOfDay < 0) {
        secondsOfDay += 86400;
        --days;
    }
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long shifted = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    const long long month = shifted < 10 ? shifted + 3 : shifted - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lld", year, month, day,
                  secondsOfDay / 3600, secondsOfDay / 60 % 60, secondsOfDay % 60, millis);
    return buffer;
}

std::string BuildTrendReport(const TrendSet& set, const std::string& fileName)
{
    std::string report;
    AppendLine(report, "Trend: " + fileName + ", " + ScanLayoutName(set.layout) +
                           (set.unit.empty() ? ", no unit named" : ", unit " + set.unit));
    if (set.start) {
        AppendLine(report, set.start->clock ? "Start: " + ClockText(set.start->seconds) + " (the file's own clock)"
                                            : "Start: " + SecondsText(set.start->seconds) + " s");
    } else {
        AppendLine(report, "Start: not stated; times from the first row");
    }
    const std::size_t count = set.channels.size();
    AppendLine(report, std::to_string(count) + (count == 1 ? " channel" : " channels") +
                           (set.times.empty() ? ", each with its own times." :
                                                ", " + std::to_string(set.times.size()) + " rows."));
    report += kLineEnd;
    AppendLine(report, "   #  Channel                  Mass   Values    From (s)      To (s)     Minimum      Median     Maximum");
    const std::vector<TrendChannelSummary> summaries = SummariseChannels(set);
    for (std::size_t i = 0; i < count; ++i) {
        const TrendChannel& channel = set.channels[i];
        const TrendChannelSummary& summary = summaries[i];
        std::string line = Right(std::to_string(i + 1), 4) + "  " + Left(channel.label, 23);
        line += Right(MassText(channel), 6) + Right(std::to_string(summary.count), 9);
        if (summary.count == 0) {
            line += "    nothing measured";
        } else {
            line += Right(SecondsText(summary.firstTime), 12) + Right(SecondsText(summary.lastTime), 12);
            line += Right(ScientificText(summary.minimum), 12) + Right(ScientificText(summary.median), 12) +
                    Right(ScientificText(summary.maximum), 12);
        }
        if (!channel.unit.empty())
            line += "  " + channel.unit;
        AppendLine(report, line);
    }
    return report;
}

void WriteTrendJson(const TrendSet& set, const std::string& fileName, std::ostream& out, JsonLayout layout)
{
    JsonWriter json(&out, layout);
    json.BeginObject();
    json.Key("file");
    json.Text(fileName);
    json.Key("format");
    json.Text(ScanLayoutName(set.layout));
    json.Key("unit");
    json.Text(set.unit);
    json.Key("start");
    if (!set.start)
        json.Null();
    else if (set.start->clock)
        json.Text(ClockText(set.start->seconds));
    else
        json.Number(set.start->seconds);
    json.Key("times");
    json.BeginArray();
    for (const double time : set.times)
        json.Number(time);
    json.EndArray();
    json.Key("channels");
    json.BeginArray();
    for (const TrendChannel& channel : set.channels) {
        json.BeginObject();
        json.Key("label");
        json.Text(channel.label);
        json.Key("mass");
        if (channel.mass)
            json.Number(*channel.mass);
        else
            json.Null();
        json.Key("total");
        json.Bool(channel.total);
        if (!channel.unit.empty()) {
            json.Key("unit");
            json.Text(channel.unit);
        }
        json.Key("values");
        json.BeginArray();
        for (const double value : channel.values)
            json.Number(value);  // NaN, a value not measured, is null
        json.EndArray();
        if (channel.ownTimes) {
            json.Key("times");
            json.BeginArray();
            for (const double time : channel.times)
                json.Number(time);
            json.EndArray();
        }
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    json.Finish();
}

void WriteTrendCsv(const TrendSet& set, std::ostream& out, const TrendCsvView& view)
{
    const auto shownChannel = [&view](std::size_t c) { return c >= view.shown.size() || view.shown[c]; };
    // The rows of each column within the window: [first, last) by time.
    const auto rowsOf = [&view](const std::vector<double>& times, std::size_t count) {
        if (!view.window)
            return std::make_pair(std::size_t{0}, count);
        const auto begin = std::lower_bound(times.begin(), times.end(), view.window->first);
        const auto end = std::upper_bound(times.begin(), times.end(), view.window->second);
        return std::make_pair(std::min(static_cast<std::size_t>(begin - times.begin()), count),
                              std::min(static_cast<std::size_t>(end - times.begin()), count));
    };
    const bool shared = !set.times.empty();
    const auto sharedRows = rowsOf(set.times, set.times.size());
    std::string line;
    if (shared)
        line = "time";
    std::size_t rows = shared ? sharedRows.second - sharedRows.first : 0;
    for (std::size_t c = 0; c < set.channels.size(); ++c) {
        const TrendChannel& channel = set.channels[c];
        if (!shownChannel(c))
            continue;
        if (!line.empty())
            line += ',';
        if (channel.ownTimes)
            line += CsvField(channel.label + " time") + ',';
        line += CsvField(channel.label);
        const auto [first, last] = channel.ownTimes ? rowsOf(channel.times, channel.values.size()) : sharedRows;
        rows = std::max(rows, last - first);
    }
    line += '\n';
    out << line;

    std::array<char, 32> buffer{};
    const auto appendCell = [&](const std::vector<double>& column, std::size_t row) {
        if (row < column.size() && !std::isnan(column[row]))
            line += ShortestText(column[row], buffer);
    };
    for (std::size_t row = 0; row < rows; ++row) {
        line.clear();
        bool first = true;
        if (shared) {
            if (sharedRows.first + row < sharedRows.second)
                appendCell(set.times, sharedRows.first + row);
            first = false;
        }
        for (std::size_t c = 0; c < set.channels.size(); ++c) {
            const TrendChannel& channel = set.channels[c];
            if (!shownChannel(c))
                continue;
            if (!first)
                line += ',';
            first = false;
            const auto [from, to] = channel.ownTimes ? rowsOf(channel.times, channel.values.size()) : sharedRows;
            const bool within = from + row < to;
            if (channel.ownTimes) {
                if (within)
                    appendCell(channel.times, from + row);
                line += ',';
            }
            if (within)
                appendCell(channel.values, from + row);
        }
        line += '\n';
        out << line;
    }
}

}  // namespace molvane
