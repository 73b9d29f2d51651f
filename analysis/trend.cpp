#include "analysis/trend.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <system_error>
#include <thread>

#include "analysis/readers/reader_text.h"
#include "analysis/readers/trend_readers.h"
#include "analysis/readers/layouts.h"
#include "analysis/scan_layouts.h"
#include "analysis/work_control.h"
#include "element_data/file_io.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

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

std::uint64_t RowsIn(std::uint64_t bytes, std::uint64_t rowBytes, std::size_t channels)
{
    // A cell takes at least a digit and a separator: no row is shorter.
    const std::uint64_t shortest = 2 * (channels + 1);
    rowBytes = std::max(rowBytes, shortest);
    return std::min(bytes / shortest, bytes / rowBytes + bytes / rowBytes / 10 + 16) + 1;
}

void ShareOnThreads(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task)
{
    std::atomic<std::size_t> next{0};
    // Every thread answers to the read this one answers to.
    WorkControl* const watched = WatchedRead::Current();
    const auto work = [&] {
        const WatchedRead watch(watched);
        for (std::size_t i = next++; i < count; i = next++)
            task(i);
    };
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::jthread> helpers;
    for (unsigned i = 1; i < threads && i < count; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // no more threads: the others share the work
        }
    }
    work();
}

void ReserveColumn(std::vector<double>& column, std::size_t rows)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kLargePage = std::size_t{2} << 20;
    // A long column ends where a large page does (the allocator keeps 16
    // bytes before it), so that its last page is a large one too. For the
    // benchmark's trend: 1,800 to 4,800 page faults where 9,900 were (asking
    // for whole large pages instead made 13,000).
    constexpr std::size_t kKept = 16;
    if (rows * sizeof(double) >= kLargePage)
        rows = ((rows * sizeof(double) + kKept + kLargePage - 1) / kLargePage * kLargePage - kKept) / sizeof(double);
    column.reserve(rows);
    const auto begin = reinterpret_cast<std::uintptr_t>(column.data());
    const std::uintptr_t from = begin & ~std::uintptr_t{kLargePage - 1};
    const std::uintptr_t to = (begin + column.capacity() * sizeof(double) + kLargePage - 1) & ~std::uintptr_t{kLargePage - 1};
    if (column.capacity() * sizeof(double) >= kLargePage)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);  // a hint: failure changes nothing
#else
    column.reserve(rows);
#endif
}

void ReserveRows(const LineSource& lines, TrendSet& set, bool sharedTimes)
{
    if (lines.SizeHint() <= lines.Offset() || set.channels.empty())
        return;
    const auto room = static_cast<std::size_t>(
        RowsIn(lines.SizeHint() - lines.Offset(), lines.Raw().size() + 1, set.channels.size()));
    if (sharedTimes)
        ReserveColumn(set.times, room);
    for (TrendChannel& channel : set.channels) {
        ReserveColumn(channel.values, room);
        if (!sharedTimes)
            ReserveColumn(channel.times, room);
    }
}

bool SourceFailed(const LineSource& lines, SpectrumReadResult& result, long long firstLine)
{
    if (lines.TooLarge()) {
        result = Failure(0, std::string(kTrendTooLarge));
        return true;
    }
    if (lines.TooLong()) {
        result = Failure(firstLine + lines.Number() + 1, "The line is longer than 16 MiB.");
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

SpectrumReadResult ReadTrendLines(FileClass found, reading::LineSource& lines, TrendSet& set, const TrendSplit& split)
{
    set = TrendSet{};
    set.layout = found.layout;
    if (found.kind == FileKind::NotMine)
        return reading::Failure(0, "The file is in no layout Molvane reads a trend from.");
    const reading::LayoutReader& reader = reading::ReaderOf(found.layout);
    // An Extorr file's blocks tell block by block which are a trend.
    const bool mayHoldTrend = found.kind != FileKind::Scan || found.layout == ScanLayout::ExtorrCsv;
    SpectrumReadResult result = reader.readTrend != nullptr && mayHoldTrend
                                    ? reader.readTrend(lines, set, split)
                                    : reading::Failure(0, std::string(reading::kNoTrend));
    set.layout = found.layout;
    if (result.ok && !set.start)
        CountFromFirstRow(set);
    return result;
}

}  // namespace

SpectrumReadResult ReadTrendBytes(std::string_view bytes, TrendSet& set, const TrendSplit& split)
{
    if (bytes.size() > kMaxTrendBytes) {
        set = TrendSet{};
        return reading::Failure(0, std::string(kTrendTooLarge));
    }
    reading::LineSource lines(bytes);
    return ReadTrendLines(ClassifyBytes(bytes.substr(0, kClassifyBytes)), lines, set, split);
}

SpectrumReadResult ReadTrendFile(const std::string& path, TrendSet& set, const TrendSplit& split, WorkControl* work)
{
    set = TrendSet{};
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(path, error);
    if (!error && size > kMaxTrendBytes)
        return reading::Failure(0, std::string(kTrendTooLarge));
    FileReader file(path);
    if (!file.IsOpen())
        return reading::Failure(0, "The file cannot be opened.");
    if (work != nullptr) {
        work->SetTotal(error ? 0 : size);
        work->SetDone(0);
    }
    const reading::WatchedRead watched(work);
    // The layout from the first piece the lines are read from: a pipe is read once.
    reading::LineSource lines(file, kMaxTrendBytes, error ? 0 : size);
    SpectrumReadResult result = ReadTrendLines(ClassifyBytes(lines.Head().substr(0, kClassifyBytes)), lines, set, split);
    // A stopped read ends early, as if at the end of the file: what it read is not the file's.
    if (work != nullptr && work->StopRequested()) {
        set = TrendSet{};
        return reading::Failure(0, std::string(kReadStopped));
    }
    if (work != nullptr && result.ok && !error)
        work->SetDone(static_cast<long long>(size));
    return result;
}

namespace {

// A double as an unsigned integer in the same order (-0 as 0), whose
// leading bits tell where among the values it falls.
std::uint64_t OrderKey(double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value == 0.0 ? 0.0 : value);
    return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

constexpr int kKeyShift = 48;  // a bin per 16 leading bits of the key

}  // namespace

TrendChannelSummary SummariseChannel(const TrendSet& set, const TrendChannel& channel)
{
    TrendChannelSummary summary;
    const std::vector<double>& times = set.TimesOf(channel);
    // How many values each bin of keys holds: the median is then sought only
    // among the values of its bins, not among a copy of them all.
    std::vector<std::uint32_t> bins(std::size_t{1} << (64 - kKeyShift), 0);
    std::size_t first = channel.values.size();  // the first and last measured values
    std::size_t last = 0;
    for (std::size_t i = 0; i < channel.values.size(); ++i) {
        const double value = channel.values[i];
        if (std::isnan(value))
            continue;
        // As std::minmax_element: the first of equal least values, the last of equal greatest.
        if (summary.count == 0 || value < summary.minimum)
            summary.minimum = value;
        if (summary.count == 0 || !(value < summary.maximum))
            summary.maximum = value;
        ++summary.count;
        ++bins[OrderKey(value) >> kKeyShift];
        first = std::min(first, i);
        last = i;
    }
    if (summary.count == 0)
        return {};
    // The times of the first and last measured values that have one.
    const std::size_t timed = std::min(times.size(), channel.values.size());
    if (first < timed) {
        summary.firstTime = times[first];
        last = std::min(last, timed - 1);
        while (std::isnan(channel.values[last]))
            --last;
        summary.lastTime = times[last];
    }
    // The median's one or two ranks, and the bins they fall in.
    const std::size_t high = summary.count / 2;
    const std::size_t low = summary.count % 2 == 0 ? high - 1 : high;
    std::size_t below = 0;  // values in bins before lowBin
    std::size_t lowBin = 0;
    while (below + bins[lowBin] <= low)
        below += bins[lowBin++];
    std::size_t highBin = lowBin;
    for (std::size_t through = below + bins[lowBin]; through <= high;)
        through += bins[++highBin];
    std::vector<double> near;
    near.reserve(std::accumulate(bins.begin() + static_cast<std::ptrdiff_t>(lowBin),
                                 bins.begin() + static_cast<std::ptrdiff_t>(highBin) + 1, std::size_t{0}));
    for (const double value : channel.values) {
        if (std::isnan(value))
            continue;
        const std::uint64_t bin = OrderKey(value) >> kKeyShift;
        if (bin >= lowBin && bin <= highBin)
            near.push_back(value);
    }
    const auto at = near.begin() + static_cast<std::ptrdiff_t>(high - below);
    std::nth_element(near.begin(), at, near.end());
    summary.median = *at;
    if (low != high)
        summary.median = (*std::max_element(near.begin(), at) + summary.median) / 2.0;
    return summary;
}

std::vector<TrendChannelSummary> SummariseChannels(const TrendSet& set, unsigned threads)
{
    std::vector<TrendChannelSummary> summaries(set.channels.size());
    reading::ShareOnThreads(summaries.size(), threads,
                            [&](std::size_t i) { summaries[i] = SummariseChannel(set, set.channels[i]); });
    return summaries;
}

}  // namespace molvane
