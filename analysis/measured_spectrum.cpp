#include "analysis/measured_spectrum.h"
#include "analysis/readers/reader_text.h"
#include "analysis/scan_layouts.h"
#include "analysis/work_control.h"
#include "element_data/file_io.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace molvane {

namespace {

// A spectrum is a few thousand lines; anything this large is the wrong file,
// and reading it whole would only cost memory.
constexpr std::uintmax_t kMaxFileBytes = 64u * 1024u * 1024u;
// Apexes and the masses they stand for are compared with this much slack,
// so that 28.3 - 28.0 counts as 0.3.
constexpr double kSlack = 1e-6;
// A point farther than this from both neighbours is a bar of a histogram or
// a line of a peak list: it stands for its nearest whole mass.
constexpr double kLoneReach = 0.5;
// Interpolating across a wider gap would invent a trace where none was measured.
constexpr double kWidestGap = 1.0;

int Saturated(long long count)
{
    return count > INT_MAX ? INT_MAX : static_cast<int>(count);
}

SpectrumReadResult Failure(long long line, std::string message)
{
    return {false, Saturated(line), std::move(message)};
}

std::string Scans(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " scan" : " scans");
}

std::string SystemReason(int error)
{
    return std::strerror(error != 0 ? error : EIO);
}

// Whether a whole mass with no apex of its own lies on the side of a
// neighbour's peak: the trace rises without a dip from the mass to an apex
// within an amu that stands for the neighbouring whole mass. -1 the peak
// below, +1 the one above, 0 neither; of two, the higher. `above` is the
// first point not below the mass.
template <typename Points>
std::int8_t FlankSide(const Points& points, const std::vector<bool>& apex, std::size_t above, int whole,
                      const std::array<bool, kPatternBins>& peak, const std::array<double, kPatternBins>& height)
{
    const std::size_t n = points.size();
    double best = -1.0;
    std::int8_t side = 0;
    // The apex belongs to the neighbour's peak when the neighbour reads at
    // least as high: a flat top past the detector's range reaches further
    // than the apex's own whole mass.
    const auto consider = [&](std::size_t top, int step) {
        const int neighbour = whole + step;
        if (neighbour < 0 || neighbour >= kPatternBins || !peak[static_cast<std::size_t>(neighbour)] ||
            height[static_cast<std::size_t>(neighbour)] < points[top].Value())
            return;
        if (points[top].Value() > best) {
            best = points[top].Value();
            side = static_cast<std::int8_t>(step);
        }
    };
    // Upwards: from the first point at or above the mass, rising to an apex.
    for (std::size_t i = above; i < n && points[i].mass <= whole + 1.0 + kSlack; ++i) {
        if (i > above && points[i].Value() < points[i - 1].Value())
            break;
        if (apex[i] && points[i].Value() > points[above].Value()) {
            consider(i, +1);
            break;
        }
    }
    // Downwards: from the last point at or below the mass, rising to an apex.
    const bool atMass = above < n && points[above].mass == whole;
    if (!atMass && above == 0)
        return side;
    const std::size_t below = atMass ? above : above - 1;
    for (std::size_t i = below + 1; i-- > 0 && points[i].mass >= whole - 1.0 - kSlack;) {
        if (i < below && points[i].Value() < points[i + 1].Value())
            break;
        if (apex[i] && points[i].Value() > points[below].Value()) {
            consider(i, -1);
            break;
        }
    }
    return side;
}

}  // namespace

bool MeasuredSpectrum::AddPoint(int mass, double value)
{
    if (mass < 0 || mass >= kPatternBins)
        return false;
    const double kept = value > 0.0 ? value : 0.0;
    intensity[static_cast<std::size_t>(mass)] = kept;
    reported[static_cast<std::size_t>(mass)] = true;
    ++pointCount;
    if (kept > 0.0 && (smallestReported == 0.0 || kept < smallestReported))
        smallestReported = kept;
    return true;
}

std::string MeasuredSpectrum::NameWithScan(const std::string& fileName) const
{
    if (scanCount <= 1)
        return fileName;
    return fileName + " (scan " + std::to_string(scanIndex) + " of " + std::to_string(scanCount) + ")";
}

void ReduceTrace(const ScanTrace& trace, MeasuredSpectrum& spectrum)
{
    // A point past the detector's range keeps its value with the sign bit
    // set: a third field would add half again to the largest files' memory.
    struct Point {
        double mass;
        double stored;
        double Value() const { return std::fabs(stored); }
        bool Overflowed() const { return std::signbit(stored); }
    };
    std::vector<Point> points;
    const std::size_t size = std::min(trace.masses.size(), trace.values.size());
    points.reserve(size);
    long long counted = 0;
    long long outOfRange = 0;
    std::size_t nextOverflow = 0;  // into trace.overflowed, ascending
    for (std::size_t i = 0; i < size; ++i) {
        while (nextOverflow < trace.overflowed.size() && trace.overflowed[nextOverflow] < i)
            ++nextOverflow;
        const bool overflowed = nextOverflow < trace.overflowed.size() && trace.overflowed[nextOverflow] == i;
        const double mass = trace.masses[i];
        const double value = trace.values[i];
        if (!std::isfinite(mass) || !std::isfinite(value))
            continue;
        ++counted;
        // Compared before rounding, so that no huge mass reaches lround.
        if (mass < 0.0 || mass >= kPatternBins - 0.5) {
            ++outOfRange;
            continue;
        }
        points.push_back({mass, overflowed ? -std::max(value, 0.0) : std::max(value, 0.0)});
    }
    std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.mass < b.mass; });
    std::size_t kept = 0;
    for (const Point& point : points) {
        if (kept > 0 && points[kept - 1].mass == point.mass) {
            if (point.Value() > points[kept - 1].Value())
                points[kept - 1] = point;
        } else
            points[kept++] = point;
    }
    points.resize(kept);
    const std::size_t n = points.size();

    // The highest value within reach of each point, by a sliding window
    // maximum: a file of points crowded into one amu stays linear.
    std::vector<bool> apex(n, false);
    // Indices of falling values, the first the highest; it holds only the
    // points within reach, so it stays small however large the file.
    std::deque<std::size_t> window;
    std::size_t next = 0;
    for (std::size_t i = 0; i < n; ++i) {
        while (next < n && points[next].mass <= points[i].mass + kApexReach + kSlack) {
            while (!window.empty() && points[window.back()].Value() <= points[next].Value())
                window.pop_back();
            window.push_back(next++);
        }
        while (points[window.front()].mass < points[i].mass - kApexReach - kSlack)
            window.pop_front();
        apex[i] = points[i].Value() >= points[window.front()].Value();
    }

    MeasuredSpectrum reduced;
    std::array<bool, kPatternBins> peak{};
    const auto offer = [&](long mass, const Point& point) {
        if (mass < 0 || mass >= kPatternBins)
            return;
        const auto bin = static_cast<std::size_t>(mass);
        if (!peak[bin] || point.Value() > reduced.intensity[bin]) {
            reduced.intensity[bin] = point.Value();
            reduced.overflowed[bin] = point.Overflowed();
        }
        peak[bin] = true;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const double mass = points[i].mass;
        if (apex[i]) {
            // Not past the trace's ends: its edge is no peak of a mass it never reached.
            const auto low = static_cast<long>(std::ceil(std::max(mass - kApexReach, points.front().mass) - kSlack));
            const auto high = static_cast<long>(std::floor(std::min(mass + kApexReach, points.back().mass) + kSlack));
            for (long whole = low; whole <= high; ++whole)
                offer(whole, points[i]);
        }
        const bool lone = (i == 0 || mass - points[i - 1].mass > kLoneReach + kSlack) &&
                          (i + 1 == n || points[i + 1].mass - mass > kLoneReach + kSlack);
        if (lone)
            offer(std::lround(mass), points[i]);
    }

    std::size_t above = 0;  // the first point not below the whole mass
    for (int whole = 0; whole < kPatternBins; ++whole) {
        const auto bin = static_cast<std::size_t>(whole);
        while (above < n && points[above].mass < whole)
            ++above;
        if (peak[bin]) {
            reduced.reported[bin] = true;
            continue;
        }
        if (above < n && points[above].mass == whole) {
            reduced.intensity[bin] = points[above].Value();
            reduced.overflowed[bin] = points[above].Overflowed();
        } else if (above > 0 && above < n && points[above].mass - points[above - 1].mass <= kWidestGap + kSlack) {
            const Point& left = points[above - 1];
            const Point& right = points[above];
            const double share = (whole - left.mass) / (right.mass - left.mass);
            reduced.intensity[bin] = left.Value() + share * (right.Value() - left.Value());
            reduced.overflowed[bin] = left.Overflowed() || right.Overflowed();
        } else {
            continue;
        }
        reduced.reported[bin] = true;
        reduced.flank[bin] = FlankSide(points, apex, above, whole, peak, reduced.intensity);
    }

    for (std::size_t bin = 0; bin < reduced.intensity.size(); ++bin) {
        const double value = reduced.intensity[bin];
        if (reduced.reported[bin] && value > 0.0 &&
            (reduced.smallestReported == 0.0 || value < reduced.smallestReported))
            reduced.smallestReported = value;
    }
    spectrum.intensity = reduced.intensity;
    spectrum.reported = reduced.reported;
    spectrum.overflowed = reduced.overflowed;
    spectrum.flank = reduced.flank;
    spectrum.pointCount = Saturated(counted + static_cast<long long>(trace.merged));
    spectrum.outOfRangeCount = Saturated(outOfRange);
    spectrum.smallestReported = reduced.smallestReported;
}

ScanReading& ScanSet::Add(ScanTrace&& trace)
{
    MeasuredSpectrum reduced;
    ReduceTrace(trace, reduced);
    ScanReading& scan = scans.emplace_back();
    // The masses whose reading is not an untouched spectrum's, -0 included.
    std::size_t low = reduced.intensity.size();
    std::size_t high = 0;
    for (std::size_t bin = 0; bin < reduced.intensity.size(); ++bin) {
        if (std::bit_cast<std::uint64_t>(reduced.intensity[bin]) != 0 || reduced.reported[bin] ||
            reduced.overflowed[bin] || reduced.flank[bin] != 0) {
            low = std::min(low, bin);
            high = bin + 1;
        }
    }
    if (low < high) {
        scan.firstMass = static_cast<int>(low);
        const auto from = static_cast<std::ptrdiff_t>(low);
        const auto to = static_cast<std::ptrdiff_t>(high);
        scan.intensity.assign(reduced.intensity.begin() + from, reduced.intensity.begin() + to);
        scan.flank.assign(reduced.flank.begin() + from, reduced.flank.begin() + to);
        scan.marks.resize(high - low);
        for (std::size_t bin = low; bin < high; ++bin) {
            scan.marks[bin - low] = static_cast<std::uint8_t>((reduced.reported[bin] ? ScanReading::kReported : 0) |
                                                              (reduced.overflowed[bin] ? ScanReading::kOverflowed : 0));
        }
    }
    scan.pointCount = reduced.pointCount;
    scan.outOfRangeCount = reduced.outOfRangeCount;
    scan.smallestReported = reduced.smallestReported;
    scan.hasPoints = !trace.masses.empty();
    scan.complete = trace.complete;
    scan.time = trace.time;
    scan.fullScale = trace.fullScale;
    if (keepTraces)
        traces.push_back(std::move(trace));
    return scan;
}

void ScanReading::ReduceInto(MeasuredSpectrum& spectrum) const
{
    spectrum.intensity.fill(0.0);
    spectrum.reported.fill(false);
    spectrum.overflowed.fill(false);
    spectrum.flank.fill(0);
    for (std::size_t i = 0; i < intensity.size(); ++i) {
        const std::size_t bin = static_cast<std::size_t>(firstMass) + i;
        spectrum.intensity[bin] = intensity[i];
        spectrum.reported[bin] = (marks[i] & kReported) != 0;
        spectrum.overflowed[bin] = (marks[i] & kOverflowed) != 0;
        spectrum.flank[bin] = flank[i];
    }
    spectrum.pointCount = pointCount;
    spectrum.outOfRangeCount = outOfRangeCount;
    spectrum.smallestReported = smallestReported;
}

namespace {

SpectrumReadResult ReadAllScans(std::string_view text, ScanSet& set, WorkControl* work)
{
    const auto stopped = [work] { return work != nullptr && work->StopRequested(); };
    if (work != nullptr) {
        work->SetTotal(text.size());
        work->SetDone(0);
    }
    {
        const reading::WatchedRead watched(work);
        const SpectrumReadResult read = ReadScanSet(text, set);
        // A stopped reader ends early, as if at the end of the file: what it read is not the file's.
        if (stopped())
            return Failure(0, std::string(kReadStopped));
        if (!read.ok)
            return read;
    }
    if (set.scans.empty())
        return Failure(0, "No mass and intensity pairs were found.");
    return {true, 0, {}};
}

// The whole file's text, or why there is none.
SpectrumReadResult ReadScanFileText(const std::string& path, std::string& text, WorkControl* work)
{
    const FileRead read = ReadFileAtMost(path, kMaxFileBytes, text);
    switch (read.status) {
    case FileRead::Status::Read:
        break;
    case FileRead::Status::CannotOpen:
        return Failure(0, "The file could not be opened: " + SystemReason(read.error) + ".");
    case FileRead::Status::TooLarge:
        return Failure(0, "The file is larger than 64 MiB, too large for a spectrum.");
    case FileRead::Status::CannotRead:
        return Failure(0, "The file could not be read: " + SystemReason(read.error) + ".");
    case FileRead::Status::OutOfMemory:
        return Failure(0, "There is not enough memory to read the file.");
    }
    if (work != nullptr && work->StopRequested())
        return Failure(0, std::string(kReadStopped));
    return {true, 0, {}};
}

}  // namespace

void SpectrumOfScan(const ScanSet& set, std::size_t index, MeasuredSpectrum& spectrum)
{
    MeasuredSpectrum parsed;
    const ScanReading& scan = set.scans[index];
    scan.ReduceInto(parsed);
    parsed.time = scan.time;
    parsed.fullScale = scan.fullScale;
    parsed.conditions = set.conditions;
    parsed.format = ScanLayoutName(set.layout);
    parsed.unit = set.unit;
    parsed.scanCount = Saturated(static_cast<long long>(set.scans.size()));
    parsed.scanIndex = Saturated(static_cast<long long>(index + 1));
    spectrum = std::move(parsed);
}

SpectrumReadResult ParseMeasuredSpectrum(std::string_view text, MeasuredSpectrum& spectrum,
                                         const SpectrumReadOptions& options, WorkControl* work)
{
    const auto stopped = [work] { return work != nullptr && work->StopRequested(); };
    ScanSet set;
    if (const SpectrumReadResult read = ReadAllScans(text, set, work); !read.ok)
        return read;
    const std::size_t count = set.scans.size();

    std::size_t chosen = count;  // from 1
    if (options.scan != 0) {
        if (options.scan < 0 || static_cast<std::size_t>(options.scan) > count)
            return Failure(0, "There is no scan " + std::to_string(options.scan) + ": the file holds " + Scans(count) +
                                  ".");
        chosen = static_cast<std::size_t>(options.scan);
    } else {
        while (chosen > 0 && !set.scans[chosen - 1].complete)
            --chosen;
        if (chosen == 0) {
            return Failure(0, count == 1 ? "The file's only scan is cut short. Name it (scan 1) to read it anyway."
                                         : "None of the file's " + Scans(count) +
                                               " is complete. Name one by its number to read it anyway.");
        }
    }

    if (stopped())
        return Failure(0, std::string(kReadStopped));
    MeasuredSpectrum parsed;
    SpectrumOfScan(set, chosen - 1, parsed);
    if (parsed.pointCount == 0) {
        return Failure(0, count == 1 ? std::string("No mass and intensity pairs were found.")
                                     : "Scan " + std::to_string(chosen) + " of " + std::to_string(count) +
                                           " holds no values.");
    }
    if (parsed.pointCount == parsed.outOfRangeCount)
        return Failure(0, "No mass from 0 to " + std::to_string(kPatternBins - 1) + " was found.");
    if (std::none_of(parsed.reported.begin(), parsed.reported.end(), [](bool reported) { return reported; }))
        return Failure(0, "No whole mass lies within the scan: its points fall between two.");
    if (work != nullptr)
        work->SetDone(static_cast<long long>(text.size()));
    spectrum = std::move(parsed);
    return {true, 0, {}};
}

SpectrumReadResult ReadMeasuredSpectrumFile(const std::string& path, MeasuredSpectrum& spectrum,
                                            const SpectrumReadOptions& options, WorkControl* work)
{
    std::string text;
    if (const SpectrumReadResult read = ReadScanFileText(path, text, work); !read.ok)
        return read;
    return ParseMeasuredSpectrum(text, spectrum, options, work);
}

SpectrumReadResult ReadScanSetFile(const std::string& path, ScanSet& set, WorkControl* work)
{
    std::string text;
    if (const SpectrumReadResult read = ReadScanFileText(path, text, work); !read.ok)
        return read;
    ScanSet read;
    read.keepTraces = set.keepTraces;
    if (const SpectrumReadResult result = ReadAllScans(text, read, work); !result.ok)
        return result;
    if (work != nullptr)
        work->SetDone(static_cast<long long>(text.size()));
    set = std::move(read);
    return {true, 0, {}};
}

}  // namespace molvane
