/*
 * Explains every scan of a ScanSet against one fixed set of gases, in two passes whose scans are
 * shared among threads. The first pass explains each complete scan alone (every scan, when none is
 * complete) and keeps the names of the gases it finds; their union, in library order, becomes the
 * fixed set. The second pass explains every scan with that set fixed, so each gas keeps one slot
 * from scan to scan. Before either pass, each scan is rebuilt by SpectrumOfScan and has any
 * background subtracted. SeriesAsTrend then lays the result out as one trend channel per gas.
 */
#include "analysis/scan_series.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <thread>

#include "analysis/background.h"
#include "analysis/gas_columns.h"

namespace molvane {

namespace {

// A spectrum counts only if some point was in range and at least one mass was reported; the first
// pass skips other scans, and the second gives them an unexplained entry.
bool HoldsValues(const MeasuredSpectrum& spectrum)
{
    return spectrum.pointCount > spectrum.outOfRangeCount &&
           std::any_of(spectrum.reported.begin(), spectrum.reported.end(), [](bool reported) { return reported; });
}

// Runs task(i) for every i below count on up to threads threads, each
// taking the next index as it comes free; false when work asked to stop
// first. Each index is done by one thread, so results stored by index do
// not depend on the number of threads.
template <typename Task>
bool ForEachScan(std::size_t count, int threads, WorkControl* work, Task task)
{
    // Indices come from fetch_add, so each is taken once, and a taken index always runs to the
    // end; a stop therefore leaves a prefix of indices done.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    const auto run = [&] {
        for (;;) {
            if (work != nullptr && work->StopRequested()) {
                stopped = true;
                return;
            }
            const std::size_t i = next.fetch_add(1);
            if (i >= count)
                return;
            task(i);
            if (work != nullptr)
                work->AddDone(1);
        }
    };
    // The calling thread works too, so at most threads - 1 helpers start, and never more than
    // count; the jthreads join at the closing brace, so every task has ended before stopped is
    // read.
    const auto used = static_cast<std::size_t>(std::max(1, threads));
    {
        std::vector<std::jthread> helpers;
        for (std::size_t t = 1; t < std::min(used, count); ++t)
            helpers.emplace_back(run);
        run();
    }
    return !stopped;
}

}  // namespace

// The index and time come from spectrum and completeness from the caller; gases are copied in the
// order the explanation lists them.
SeriesScan SeriesEntry(const ScanExplanation& explanation, const MeasuredSpectrum& spectrum, bool complete)
{
    SeriesScan entry;
    entry.scanIndex = spectrum.scanIndex;
    entry.time = spectrum.time;
    entry.complete = complete;
    entry.explained = true;
    entry.noiseFloor = explanation.noiseFloor;
    for (const ExplainedGas& gas : explanation.gases)
        entry.gases.push_back({gas.intensity, gas.share, gas.pressure, gas.pressureSigma, gas.pressureShare,
                               gas.pressureShareSigma, gas.lowerBound, gas.readable});
    entry.saturated = explanation.saturated;
    entry.unexplained = explanation.unexplained;
    entry.belowBackground = explanation.belowBackground;
    return entry;
}

SeriesExplanation ExplainSeries(const ElementTable& table, const ScanSet& set, const ExplainOptions& options,
                                const Background& background, WorkControl* work, int threads)
{
    SeriesExplanation series;
    // Without a gas list the result is empty and not marked cancelled.
    if (options.gases == nullptr)
        return series;
    if (threads <= 0)
        threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const std::size_t count = set.scans.size();
    if (work != nullptr) {
        // Two steps a scan: each ForEachScan pass adds one per finished index.
        work->SetTotal(2 * static_cast<std::uint64_t>(count));
        work->SetDone(0);
    }
    // The patterns are built once and read by every thread through alone.prepared; leftover ions
    // are off and no gases are fixed yet, so each scan in the first pass picks its own.
    const PreparedGases prepared = PrepareGases(table, *options.gases);
    ExplainOptions alone = options;
    alone.prepared = &prepared;
    alone.leftoverIons = false;
    alone.fixedGases.reset();

    // Returns how many masses the background subtraction left out, or 0 without a background.
    const auto spectrumOf = [&](std::size_t i, MeasuredSpectrum& spectrum) {
        SpectrumOfScan(set, i, spectrum);
        if (background.spectrum != nullptr) {
            MeasuredSpectrum difference;
            const BackgroundOutcome outcome = SubtractBackground(spectrum, *background.spectrum, background.scale, difference);
            spectrum = std::move(difference);
            return outcome.massesLeftOut;
        }
        return 0;
    };

    // The set: what the complete scans are explained by, each on its own.
    const bool anyComplete = std::any_of(set.scans.begin(), set.scans.end(), [](const ScanReading& s) { return s.complete; });
    // One slot per scan, so each thread writes only its own.
    std::vector<std::vector<std::string>> found(count);
    if (!ForEachScan(count, threads, work, [&](std::size_t i) {
            if (anyComplete && !set.scans[i].complete)
                return;
            MeasuredSpectrum spectrum;
            spectrumOf(i, spectrum);
            if (!HoldsValues(spectrum))
                return;
            for (const ExplainedGas& gas : ExplainScan(table, spectrum, alone).gases)
                found[i].push_back(gas.name);
        })) {
        series.cancelled = true;
        return series;
    }
    std::vector<std::string> fixed;
    // Walking the prepared columns puts the set in library order and lists a gas found in several
    // scans once: scan 1 finding N2 and scan 2 finding Ar and N2 gives {N2, Ar} if N2's column
    // comes first.
    for (const GasColumn& column : prepared.columns) {
        const bool in = std::any_of(found.begin(), found.end(), [&](const std::vector<std::string>& names) {
            return std::find(names.begin(), names.end(), column.gas->name) != names.end();
        });
        if (in) {
            fixed.push_back(column.gas->name);
            series.gases.push_back(column.gas);
        }
    }

    alone.fixedGases = fixed;
    series.scans.resize(count);
    std::vector<int> leftOut(count, 0);
    // char rather than bool, so threads marking neighbouring scans never write one bit-packed
    // word.
    std::vector<char> done(count, 0);
    const bool finished = ForEachScan(count, threads, work, [&](std::size_t i) {
        MeasuredSpectrum spectrum;
        leftOut[i] = spectrumOf(i, spectrum);
        SeriesScan& entry = series.scans[i];
        if (!HoldsValues(spectrum)) {
            entry.scanIndex = spectrum.scanIndex;
            entry.time = spectrum.time;
            entry.complete = false;
            // The entry stays unexplained, with one unreadable zero gas per fixed gas, so its row
            // in a trend reads NaN.
            entry.gases.assign(fixed.size(), SeriesGas{0.0, 0.0, 0.0, 0.0, 0.0, 0.0, false, false});
        } else {
            entry = SeriesEntry(ExplainScan(table, spectrum, alone), spectrum, set.scans[i].complete);
        }
        done[i] = 1;
    });
    if (!finished) {
        // Scans are taken in order: those before the first not done are whole.
        const auto first = static_cast<std::size_t>(std::find(done.begin(), done.end(), 0) - done.begin());
        series.scans.resize(first);
        series.cancelled = true;
    }
    // The unit is passed on only where IsPressureUnit accepts it; SeriesAsTrend then shows
    // pressure shares instead.
    series.pressureUnit = IsPressureUnit(set.unit) ? set.unit : std::string();
    if (background.spectrum != nullptr && count > 0)
        series.backgroundMassesLeftOut = leftOut.front();
    return series;
}

SeriesTrend SeriesAsTrend(const SeriesExplanation& series, ScanLayout layout)
{
    SeriesTrend trend;
    TrendSet& set = trend.set;
    set.layout = layout;
    const bool pressure = !series.pressureUnit.empty();
    set.unit = pressure ? series.pressureUnit : std::string("pressure share");
    // One scan without a time switches every row to scan numbers.
    const bool timed = !series.scans.empty() && std::all_of(series.scans.begin(), series.scans.end(),
                                                             [](const SeriesScan& scan) { return scan.time.has_value(); });
    trend.scanNumbers = !timed;
    if (timed && series.scans.front().time->clock)
        set.start = ReadingTime{series.scans.front().time->seconds, true};
    const double first = timed ? series.scans.front().time->seconds : 0.0;
    for (const SeriesScan& scan : series.scans) {
        // Only a clock start shifts times: clock scans at 100 s and 130 s give a start of 100 and
        // times 0 and 30; without a clock they stay 100 and 130.
        set.times.push_back(timed ? scan.time->seconds - (set.start ? first : 0.0) : scan.scanIndex);
        trend.scanOfRow.push_back(scan.scanIndex);
    }
    for (std::size_t g = 0; g < series.gases.size(); ++g) {
        TrendChannel channel;
        channel.label = series.gases[g]->formula.value_or(series.gases[g]->name);
        for (const SeriesScan& scan : series.scans) {
            // The size check covers entries holding fewer gases than the set.
            const bool known = scan.explained && g < scan.gases.size() && scan.gases[g].readable;
            channel.values.push_back(known ? (pressure ? scan.gases[g].pressure : scan.gases[g].pressureShare)
                                           : std::nan(""));
        }
        set.channels.push_back(std::move(channel));
    }
    return trend;
}

}  // namespace molvane
