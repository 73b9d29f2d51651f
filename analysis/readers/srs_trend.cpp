// The pressure-versus-time export of an SRS RGA program.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/readers/reader_text.h"
#include "analysis/readers/trend_readers.h"

namespace molvane::reading {

namespace {

// "Nov 17, 2025  01:03:24 PM": the program writes the month's name first.
std::optional<double> SrsStartTime(std::string_view text)
{
    static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    text = Trim(text);
    int month = 0;
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (StartsWithNoCase(text, kMonths[i]))
            month = static_cast<int>(i) + 1;
    }
    const std::size_t blank = text.find(' ');
    if (month == 0 || blank == std::string_view::npos)
        return std::nullopt;
    text = Trim(text.substr(blank));
    int day = 0;
    int year = 0;
    std::size_t at = 0;
    while (at < text.size() && at < 2 && text[at] >= '0' && text[at] <= '9')
        day = day * 10 + (text[at++] - '0');
    if (at == 0 || at >= text.size() || text[at] != ',')
        return std::nullopt;
    text = Trim(text.substr(at + 1));
    for (at = 0; at < text.size() && text[at] >= '0' && text[at] <= '9' && at < 4; ++at)
        year = year * 10 + (text[at] - '0');
    text = Trim(text.substr(at));
    const std::size_t end = text.find(' ');
    std::optional<double> seconds = TimeOfDay(text.substr(0, end));
    if (!seconds)
        return std::nullopt;
    const std::string_view half = end == std::string_view::npos ? std::string_view() : Trim(text.substr(end));
    if (EqualsNoCase(half, "PM") || EqualsNoCase(half, "AM")) {
        if (*seconds >= 13 * 3600.0)
            return std::nullopt;
        if (*seconds >= 12 * 3600.0)
            *seconds -= 12 * 3600.0;  // 12:xx AM is just after midnight, 12:xx PM just after noon
        if (EqualsNoCase(half, "PM"))
            *seconds += 12 * 3600.0;
    }
    return ClockSeconds(year, month, day, *seconds);
}

// The fields of a comma-separated line, trimmed; a trailing comma adds none.
void SplitCommas(std::string_view line, std::vector<std::string_view>& fields)
{
    fields.clear();
    for (;;) {
        const std::size_t comma = line.find(',');
        fields.push_back(Trim(line.substr(0, comma)));
        if (comma == std::string_view::npos)
            break;
        line.remove_prefix(comma + 1);
    }
    if (fields.size() > 1 && fields.back().empty())
        fields.pop_back();
}

}  // namespace

SpectrumReadResult ReadSrsTrend(LineSource& lines, TrendSet& set)
{
    std::vector<std::string_view> fields;
    std::string scratch;
    bool inTable = false;
    bool inRows = false;
    std::vector<std::string> headerLabels;  // of a "Time(s), ..." line, where there is no table
    long long cutLine = 0;
    std::string cutText;
    while (lines.Next()) {
        const std::string_view line = lines.Line();
        if (line.empty()) {
            inTable = false;
            continue;
        }
        if (cutLine != 0)
            return LineFailure(cutLine, cutText, "The row is cut short.");
        SplitCommas(line, fields);
        double time = 0.0;
        const bool number = ReadNumber(fields[0], false, scratch, time) == NumberStatus::Ok && IsTime(time);
        if (!inRows && inTable && number && fields.size() >= 3) {
            TrendChannel channel;
            channel.label = std::string(fields[2]);
            channel.mass = MassOfLabel(fields[1]);
            if (channel.label.empty())
                channel.label = std::string(fields[1]);
            // Mass 0 is where the program puts its total-pressure channel.
            channel.total = IsTotalLabel(channel.label) || HeaderNumber(fields[1]) == 0.0;
            if (channel.total)
                channel.mass.reset();
            if (set.channels.size() >= kMaxTrendChannels)
                return LineFailure(lines.Number(), line, "The file lists more than 1000 channels.");
            set.channels.push_back(std::move(channel));
            continue;
        }
        if (!number) {
            if (inRows)
                return LineFailure(lines.Number(), line, "The row does not start with a time.");
            inTable = EqualsNoCase(fields[0], "Channel");
            if (EqualsNoCase(fields[0], "Units") && fields.size() >= 2)
                set.unit = NormalUnit(fields[1]);
            if (EqualsNoCase(fields[0], "Start time") && fields.size() >= 2) {
                const std::size_t comma = line.find(',');
                if (const std::optional<double> clock = SrsStartTime(line.substr(comma + 1)))
                    set.start = ReadingTime{*clock, true};
            }
            if (StartsWithNoCase(fields[0], "Time") && fields.size() >= 2) {
                headerLabels.assign(fields.begin() + 1, fields.end());
            }
            continue;
        }
        if (!inRows) {
            inRows = true;
            inTable = false;
            if (set.channels.empty()) {
                // No table: the columns of the first row, named by any header line.
                for (std::size_t i = 1; i < fields.size() && i <= kMaxTrendChannels; ++i) {
                    TrendChannel channel;
                    channel.label = i - 1 < headerLabels.size() ? headerLabels[i - 1] : "Channel " + std::to_string(i);
                    channel.mass = MassOfLabel(channel.label);
                    channel.total = IsTotalLabel(channel.label);
                    set.channels.push_back(std::move(channel));
                }
                if (set.channels.empty())
                    return LineFailure(lines.Number(), line, "The row holds a time but no values.");
            }
            ReserveRows(lines, set, true);
        }
        if (fields.size() > set.channels.size() + 1)
            return LineFailure(lines.Number(), line,
                               "The row holds more values than the file has channels (" +
                                   std::to_string(set.channels.size()) + ").");
        bool cut = fields.size() < set.channels.size() + 1;
        std::size_t complete = fields.size() - 1;
        for (std::size_t i = 1; i < fields.size(); ++i) {
            double value = 0.0;
            if (!ReadTrendValue(fields[i], false, scratch, value)) {
                if (i + 1 < fields.size())
                    return LineFailure(lines.Number(), line,
                                       "The value " + Quoted(fields[i]) + " of channel " + std::to_string(i) +
                                           " is not a number.");
                cut = true;
                complete = i - 1;
                break;
            }
            set.channels[i - 1].values.push_back(value);
        }
        for (std::size_t i = complete; i < set.channels.size(); ++i)
            set.channels[i].values.push_back(std::nan(""));
        set.times.push_back(time);
        if (cut) {
            cutLine = lines.Number();
            cutText = std::string(line);
        }
    }
    if (SpectrumReadResult failure; SourceFailed(lines, failure))
        return failure;
    if (set.times.empty())
        return Failure(0, "The trend holds no rows.");
    return Success();
}

}  // namespace molvane::reading
