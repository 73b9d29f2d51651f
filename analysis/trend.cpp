#include "analysis/trend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "analysis/readers/reader_text.h"
#include "analysis/readers/trend_readers.h"
#include "analysis/readers/layouts.h"
#include "analysis/scan_layouts.h"
#include "element_data/file_io.h"

namespace molvane {

namespace reading {

bool ReadTrendValue(std::string_view field, bool decimalComma, std::string& scratch, double& value)
{
    field = Unquote(Trim(field));
    if (IsEmptyMark(field)) {
        value = std::nan("");
        return true;
    }
    return ReadNumber(field, decimalComma, scratch, value) == NumberStatus::Ok;
}

std::optional<double> MassOfLabel(std::string_view label)
{
    std::string scratch;
    double mass = 0.0;
    if (ReadNumber(Trim(label), false, scratch, mass) != NumberStatus::Ok || !(mass > 0.0) || mass >= 1000.0)
        return std::nullopt;
    return mass;
}

bool IsTotalLabel(std::string_view label)
{
    return ContainsNoCase(label, "total");
}

void ReserveRows(const LineSource& lines, TrendSet& set, bool sharedTimes)
{
    if (lines.SizeHint() <= lines.Offset() || set.channels.empty())
        return;
    const std::uint64_t remaining = lines.SizeHint() - lines.Offset();
    // A cell takes at least a digit and a separator: no row is shorter.
    const std::uint64_t shortest = 2 * (set.channels.size() + 1);
    const std::uint64_t rowBytes = std::max<std::uint64_t>(lines.Raw().size() + 1, shortest);
    const std::uint64_t rows = std::min(remaining / shortest, remaining / rowBytes + remaining / rowBytes / 10 + 16) + 1;
    const auto room = static_cast<std::size_t>(rows);
    if (sharedTimes)
        set.times.reserve(room);
    for (TrendChannel& channel : set.channels) {
        channel.values.reserve(room);
        if (!sharedTimes)
            channel.times.reserve(room);
    }
}

bool SourceFailed(const LineSource& lines, SpectrumReadResult& result)
{
    if (lines.TooLarge()) {
        result = Failure(0, std::string(kTrendTooLarge));
        return true;
    }
    if (lines.TooLong()) {
        result = Failure(lines.Number() + 1, "The line is longer than 16 MiB.");
        return true;
    }
    if (const int error = lines.ReadError(); error != 0) {
        result = Failure(0, "The file could not be read: " + std::string(std::strerror(error)) + ".");
        return true;
    }
    return false;
}

}  // namespace reading

namespace {

// Without a start, times count from the first row.
void CountFromFirstRow(TrendSet& set)
{
    double first = set.times.empty() ? HUGE_VAL : set.times.front();
    for (const TrendChannel& channel : set.channels) {
        if (channel.ownTimes && !channel.times.empty())
            first = std::min(first, channel.times.front());
    }
    if (!std::isfinite(first) || first == 0.0)
        return;
    for (double& time : set.times)
        time -= first;
    for (TrendChannel& channel : set.channels) {
        for (double& time : channel.times)
            time -= first;
    }
}

SpectrumReadResult ReadTrendLines(FileClass found, reading::LineSource& lines, TrendSet& set)
{
    set = TrendSet{};
    set.layout = found.layout;
    if (found.kind == FileKind::NotMine)
        return reading::Failure(0, "The file is in no layout Molvane reads a trend from.");
    const reading::LayoutReader& reader = reading::ReaderOf(found.layout);
    // An Extorr file's blocks tell block by block which are a trend.
    const bool mayHoldTrend = found.kind != FileKind::Scan || found.layout == ScanLayout::ExtorrCsv;
    SpectrumReadResult result = reader.readTrend != nullptr && mayHoldTrend
                                    ? reader.readTrend(lines, set)
                                    : reading::Failure(0, std::string(reading::kNoTrend));
    set.layout = found.layout;
    if (result.ok && !set.start)
        CountFromFirstRow(set);
    return result;
}

}  // namespace

SpectrumReadResult ReadTrendBytes(std::string_view bytes, TrendSet& set)
{
    if (bytes.size() > kMaxTrendBytes) {
        set = TrendSet{};
        return reading::Failure(0, std::string(kTrendTooLarge));
    }
    reading::LineSource lines(bytes);
    return ReadTrendLines(ClassifyBytes(bytes.substr(0, kClassifyBytes)), lines, set);
}

SpectrumReadResult ReadTrendFile(const std::string& path, TrendSet& set)
{
    set = TrendSet{};
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(path, error);
    if (!error && size > kMaxTrendBytes)
        return reading::Failure(0, std::string(kTrendTooLarge));
    FileReader file(path);
    if (!file.IsOpen())
        return reading::Failure(0, "The file cannot be opened.");
    // The layout from the first piece the lines are read from: a pipe is read once.
    reading::LineSource lines(file, kMaxTrendBytes, error ? 0 : size);
    return ReadTrendLines(ClassifyBytes(lines.Head().substr(0, kClassifyBytes)), lines, set);
}

TrendChannelSummary SummariseChannel(const TrendSet& set, const TrendChannel& channel)
{
    TrendChannelSummary summary;
    const std::vector<double>& times = set.TimesOf(channel);
    std::vector<double> measured;
    measured.reserve(channel.values.size());
    bool first = true;
    for (std::size_t i = 0; i < channel.values.size(); ++i) {
        if (std::isnan(channel.values[i]))
            continue;
        measured.push_back(channel.values[i]);
        if (i < times.size()) {
            if (first)
                summary.firstTime = times[i];
            summary.lastTime = times[i];
            first = false;
        }
    }
    summary.count = measured.size();
    if (measured.empty())
        return summary;
    const auto [low, high] = std::minmax_element(measured.begin(), measured.end());
    summary.minimum = *low;
    summary.maximum = *high;
    const std::size_t half = measured.size() / 2;
    std::nth_element(measured.begin(), measured.begin() + static_cast<std::ptrdiff_t>(half), measured.end());
    summary.median = measured[half];
    if (measured.size() % 2 == 0) {
        const double below = *std::max_element(measured.begin(), measured.begin() + static_cast<std::ptrdiff_t>(half));
        summary.median = (below + summary.median) / 2.0;
    }
    return summary;
}

}  // namespace molvane
