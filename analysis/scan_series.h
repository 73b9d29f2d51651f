#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/gas_library.h"
#include "analysis/measured_spectrum.h"
#include "analysis/scan_explain.h"
#include "analysis/scan_layouts.h"
#include "analysis/trend.h"
#include "analysis/work_control.h"
#include "element_data/element_table.h"

namespace molvane {

// One library gas in one scan of a series, as ExplainedGas gives it.
struct SeriesGas {
    double intensity = 0.0;  // fitted at its strongest m/z
    double share = 0.0;
    double pressure = 0.0;
    double pressureSigma = 0.0;
    double pressureShare = 0.0;
    double pressureShareSigma = 0.0;
    bool lowerBound = false;
    bool readable = true;  // false: none of its masses was read in this scan
};

struct SeriesScan {
    int scanIndex = 1;  // from 1
    std::optional<ReadingTime> time{};
    bool complete = true;  // false: cut short, explained over the masses it holds
    bool explained = false;  // false: the scan holds no value to explain
    double noiseFloor = 0.0;
    std::vector<SeriesGas> gases;  // one per SeriesExplanation::gases, in its order
    std::vector<int> saturated;
    std::vector<int> unexplained;
    std::vector<int> belowBackground;
};

// Every scan of a file explained by one fixed set of gases, so that each
// gas's figures compare from scan to scan.
struct SeriesExplanation {
    // The set: the union of the gases each complete scan is explained by
    // (every scan's, when none is complete), in library order.
    std::vector<const GasEntry*> gases;
    std::string pressureUnit;  // the scans' unit where it is a pressure, else empty
    std::vector<SeriesScan> scans;  // every scan of the file, in order
    int backgroundMassesLeftOut = 0;  // of the first scan explained, where a background was taken off
    bool cancelled = false;  // stopped before the end: scans holds those done, in order
};

// A reference taken off every scan before it is explained.
struct Background {
    const MeasuredSpectrum* spectrum = nullptr;  // none: nothing is taken off
    double scale = 1.0;
};

// Explains every scan of set with options' gases (options.gases must be
// set; its fixedGases and leftoverIons are set here): first each complete
// scan on its own, to find the gases of the set, then every scan with that
// set fixed. The library's patterns are built once. A series equals each
// scan explained alone by ExplainScan with the same fixed set, with
// leftoverIons false. Scans are shared among threads (0: one per core); the
// result is the same with any number. Tells work how far it has come, two
// steps a scan, and stops when asked.
SeriesExplanation ExplainSeries(const ElementTable& table, const ScanSet& set, const ExplainOptions& options,
                                const Background& background = {}, WorkControl* work = nullptr, int threads = 0);

// A series as a trend: a channel per gas of the set (labelled by formula,
// or by name for a family), a row per scan, holding its partial pressure,
// or its pressure share where the unit is no pressure (unit "pressure
// share"); not measured (NaN) where the scan read none of the gas's masses.
// Times are the scans' own, from the first (on the file's clock where it
// gives one); where a scan has none, every row's time is its scan number
// instead and scanNumbers says so.
struct SeriesTrend {
    TrendSet set;
    bool scanNumbers = false;
    std::vector<int> scanOfRow;  // the scan (from 1) of each row
};
SeriesTrend SeriesAsTrend(const SeriesExplanation& series, ScanLayout layout);

// What one scan's explanation gives a series.
SeriesScan SeriesEntry(const ScanExplanation& explanation, const MeasuredSpectrum& spectrum, bool complete);

}  // namespace molvane
