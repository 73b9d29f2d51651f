/*
 * Tests explaining a series of scans as gas pressures. The fixture selects the vacuum element set
 * and points the explain options at the built-in gas library with all gases allowed and leftover
 * ions off. It builds synthetic whole-mass readings as sums of gas columns over a floor. Readings
 * become ScanTrace rows in a ScanSet and then MeasuredSpectrum values through SpectrumOfScan.
 * ExplainSeries chooses one gas set and fits every scan with it, and ExpectScansAlone checks each
 * scan against ExplainScan run alone with those gases fixed. Further tests cover thread count,
 * stopping, real files and background subtraction.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "analysis/background.h"
#include "analysis/gas_columns.h"
#include "analysis/gas_library.h"
#include "analysis/noise_floor.h"
#include "analysis/scan_explain.h"
#include "analysis/scan_layouts.h"
#include "analysis/scan_series.h"
#include "element_data/element_table.h"
#include "element_data/message_sink.h"

namespace molvane {
namespace {

// Whole-mass readings from 1 to 60 made of library gases: amounts by name,
// each times its column (its fragments' isotope patterns), plus a floor.
class Series : public ::testing::Test {
protected:
    Series()
    {
        // Copied into strings because SelectSymbols takes a vector of std::string.
        std::vector<std::string> vacuum(kVacuumElements.begin(), kVacuumElements.end());
        table.SelectSymbols(vacuum);
        // options keeps a pointer to library, so library must stay valid while options is used.
        options.gases = &library;
        options.allGases = true;
        options.leftoverIons = false;
    }

    // Indexed by mass: 61 entries let masses 1 to 60 index directly, and index 0 is unused. Each
    // mass starts at floor and gains amount times the gas column's At(m). For example, water at
    // 1e-8 adds 1e-8 times its column's value at 18 to entry 18.
    std::vector<double> Readings(const std::map<std::string, double>& gases, double floor = 1e-13) const
    {
        std::vector<double> values(61, floor);
        for (const auto& [name, amount] : gases) {
            const std::optional<GasColumn> column = BuildGasColumn(table, *library.Find(name));
            for (int m = 1; m <= 60; ++m)
                values[static_cast<std::size_t>(m)] += amount * column->column.At(m);
        }
        return values;
    }

    // A scan of a set: masses first to last of readings, as a histogram.
    static ScanTrace Trace(const std::vector<double>& readings, int first = 1, int last = 60, bool complete = true,
                           std::optional<double> time = std::nullopt)
    {
        // Takes readings[first..last] only, so a cut scan holds fewer masses. A given time is
        // stored with its clock flag false.
        ScanTrace trace;
        for (int m = first; m <= last; ++m) {
            trace.masses.push_back(m);
            trace.values.push_back(readings[static_cast<std::size_t>(m)]);
        }
        trace.complete = complete;
        if (time)
            trace.time = ReadingTime{*time, false};
        return trace;
    }

    // A one-scan set in mbar, turned into the spectrum of scan 0.
    static MeasuredSpectrum Spectrum(const std::vector<double>& readings)
    {
        ScanSet set;
        set.unit = "mbar";
        set.Add(Trace(readings));
        MeasuredSpectrum spectrum;
        SpectrumOfScan(set, 0, spectrum);
        return spectrum;
    }

    // Each scan of set explained alone with the series' gases fixed, as the series says it is.
    void ExpectScansAlone(const ScanSet& set, const SeriesExplanation& series) const
    {
        // alone copies options and fixes the series' gases by name. Each explained entry must then
        // equal exactly, not approximately, what ExplainScan gives for that scan alone.
        ExplainOptions alone = options;
        alone.fixedGases.emplace();
        for (const GasEntry* gas : series.gases)
            alone.fixedGases->push_back(gas->name);
        ASSERT_EQ(series.scans.size(), set.scans.size());
        for (std::size_t i = 0; i < set.scans.size(); ++i) {
            SCOPED_TRACE("scan " + std::to_string(i + 1));
            MeasuredSpectrum spectrum;
            SpectrumOfScan(set, i, spectrum);
            const SeriesScan& entry = series.scans[i];
            // Even an unexplained scan must list one entry per series gas.
            ASSERT_EQ(entry.gases.size(), series.gases.size());
            // Unexplained scans have no lone explanation to compare against.
            if (!entry.explained)
                continue;
            const SeriesScan expected = SeriesEntry(ExplainScan(table, spectrum, alone), spectrum, set.scans[i].complete);
            EXPECT_EQ(entry.scanIndex, expected.scanIndex);
            EXPECT_EQ(entry.time, expected.time);
            EXPECT_EQ(entry.complete, expected.complete);
            EXPECT_EQ(entry.saturated, expected.saturated);
            EXPECT_EQ(entry.unexplained, expected.unexplained);
            for (std::size_t g = 0; g < entry.gases.size(); ++g) {
                SCOPED_TRACE(series.gases[g]->name);
                EXPECT_EQ(entry.gases[g].pressure, expected.gases[g].pressure);
                EXPECT_EQ(entry.gases[g].pressureSigma, expected.gases[g].pressureSigma);
                EXPECT_EQ(entry.gases[g].pressureShare, expected.gases[g].pressureShare);
                EXPECT_EQ(entry.gases[g].share, expected.gases[g].share);
                EXPECT_EQ(entry.gases[g].lowerBound, expected.gases[g].lowerBound);
                EXPECT_EQ(entry.gases[g].readable, expected.gases[g].readable);
            }
        }
    }

    static std::vector<std::string> Names(const SeriesExplanation& series)
    {
        std::vector<std::string> names;
        // Formula where a gas has one, otherwise its name.
        for (const GasEntry* gas : series.gases)
            names.push_back(gas->formula.value_or(gas->name));
        return names;
    }

    RecordingMessageSink sink;
    ElementTable table{sink};
    const GasLibrary& library = BuiltInGasLibrary();
    ExplainOptions options;
};

TEST_F(Series, TheGasesAreThoseOfTheCompleteScansAndEveryScanIsFittedWithAllOfThem)
{
    // A pump-down with a leak opening: water, then air; a cut last scan
    // holding CO2 only below mass 16 must not add CO2 to the set.
    ScanSet set;
    set.unit = "mbar";
    // Times 0, 60, 120 and 180 seconds; the last scan covers masses 1 to 15 only and is marked
    // incomplete.
    set.Add(Trace(Readings({{"water", 1e-8}}), 1, 60, true, 0.0));
    set.Add(Trace(Readings({{"water", 8e-9}, {"nitrogen", 5e-9}, {"oxygen", 1.3e-9}}), 1, 60, true, 60.0));
    set.Add(Trace(Readings({{"water", 6e-9}, {"nitrogen", 2e-8}, {"oxygen", 5e-9}}), 1, 60, true, 120.0));
    set.Add(Trace(Readings({{"water", 6e-9}, {"carbon dioxide", 5e-8}}), 1, 15, false, 180.0));

    // The last argument is the thread count, as the threads test below varies it.
    const SeriesExplanation series = ExplainSeries(table, set, options, {}, nullptr, 1);
    EXPECT_EQ(Names(series), (std::vector<std::string>{"H2O", "N2", "O2"}));
    EXPECT_EQ(series.pressureUnit, "mbar");
    ASSERT_EQ(series.scans.size(), 4u);

    // Every scan gives every gas: none of air in the first, all of it later.
    const auto pressure = [&](std::size_t scan, std::size_t gas) { return series.scans[scan].gases[gas].pressure; };
    // Scan 0 holds water only: nitrogen is fitted below a thousandth of water, yet not more than
    // three sigma below zero.
    EXPECT_LT(pressure(0, 1), 1e-3 * pressure(0, 0));
    EXPECT_GT(pressure(0, 1) + 3 * series.scans[0].gases[1].pressureSigma, 0.0);
    EXPECT_GT(pressure(2, 1), 3.0 * pressure(1, 1));
    // Nitrogen goes from 5e-9 to 2e-8 between scans 1 and 2, a ratio of 4.
    EXPECT_NEAR(pressure(2, 1) / pressure(1, 1), 4.0, 0.05);
    EXPECT_GT(series.scans[1].gases[2].pressureSigma, 0.0);

    // The cut scan is flagged and explained over what it holds: water (16
    // on) and O2 (16 and 32 on) were never read there, so they are unknown,
    // not none; N2 is told by N+ at 14.
    const SeriesScan& cut = series.scans[3];
    EXPECT_FALSE(cut.complete);
    EXPECT_TRUE(cut.explained);
    // In the Names order above, index 0 is H2O and index 2 is O2.
    EXPECT_FALSE(cut.gases[0].readable);
    EXPECT_FALSE(cut.gases[2].readable);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(series.scans[i].complete);

    EXPECT_TRUE(cut.gases[1].readable);

    // Times as the file gives them, in order.
    for (std::size_t i = 0; i < series.scans.size(); ++i) {
        ASSERT_TRUE(series.scans[i].time);
        EXPECT_EQ(series.scans[i].time->seconds, 60.0 * static_cast<double>(i));
        // scanIndex counts from 1.
        EXPECT_EQ(series.scans[i].scanIndex, static_cast<int>(i) + 1);
    }
    ExpectScansAlone(set, series);
}

TEST_F(Series, AScanWithoutValuesIsKeptAndNoScanCompleteTakesTheGasesOfAll)
{
    ScanSet set;
    set.unit = "A";
    // The only scan with values is marked incomplete, so no scan is complete and the gases come
    // from all scans.
    set.Add(Trace(Readings({{"argon", 1e-9}}), 1, 60, false));
    set.Add(ScanTrace{});  // a row of "nan" cells
    set.scans.back().complete = false;
    const SeriesExplanation series = ExplainSeries(table, set, options, {}, nullptr, 2);
    EXPECT_EQ(Names(series), (std::vector<std::string>{"Ar"}));
    ASSERT_EQ(series.scans.size(), 2u);
    EXPECT_TRUE(series.scans[0].explained);
    EXPECT_FALSE(series.scans[1].explained);
    EXPECT_EQ(series.scans[1].scanIndex, 2);
    ASSERT_EQ(series.scans[1].gases.size(), 1u);
    EXPECT_FALSE(series.scans[1].gases[0].readable);
    // With the unit "A" the series reports no pressure unit, unlike the "mbar" set above.
    EXPECT_TRUE(series.pressureUnit.empty());
}

TEST_F(Series, TheSameWithAnyNumberOfThreadsAndStopsWhenAsked)
{
    ScanSet set;
    set.unit = "Torr";
    // 24 scans: water falls as 1/(1+i), hydrogen is constant, and nitrogen rises from zero.
    for (int i = 0; i < 24; ++i)
        set.Add(Trace(Readings({{"water", 1e-8 / (1 + i)}, {"hydrogen", 2e-9}, {"nitrogen", 1e-10 * i}})));
    const SeriesExplanation one = ExplainSeries(table, set, options, {}, nullptr, 1);
    const SeriesExplanation three = ExplainSeries(table, set, options, {}, nullptr, 3);
    ASSERT_EQ(Names(one), Names(three));
    ASSERT_EQ(one.scans.size(), three.scans.size());
    // Exact equality: the pressures must not depend on how many threads share the work.
    for (std::size_t i = 0; i < one.scans.size(); ++i)
        for (std::size_t g = 0; g < one.gases.size(); ++g)
            EXPECT_EQ(one.scans[i].gases[g].pressure, three.scans[i].gases[g].pressure);

    std::stop_source stop;
    WorkControl work(stop.get_token());
    // Stop is requested before the call, so the series must come back flagged cancelled with fewer
    // scans than the set.
    stop.request_stop();
    const SeriesExplanation stopped = ExplainSeries(table, set, options, {}, &work, 2);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_LT(stopped.scans.size(), set.scans.size());
}

TEST_F(Series, RealFilesAreSeriesOfTheirScansExplainedAlone)
{
    // Folder paths given by the build.
    const std::string real = MOLVANE_REAL_SCANS_DIR;
    const std::string fixtures = MOLVANE_SCAN_FIXTURES;
    for (const std::string& path : {real + "/quadstar-sac/test.sac", real + "/quadstar-sac/airdemo.sac",
                                   real + "/pv-massspec-dat/1_FC_1E-4.dat", fixtures + "/extorr.csv",
                                   fixtures + "/pv_scan.dat", fixtures + "/quadera_scan.asc"}) {
        SCOPED_TRACE(path);
        if (!std::filesystem::exists(path))
            continue;  // the real scans are not on every machine
        ScanSet set;
        const SpectrumReadResult read = ReadScanSetFile(path, set);
        ASSERT_TRUE(read.ok) << read.message;
        // Default arguments: no background, no work control and the default thread count.
        const SeriesExplanation series = ExplainSeries(table, set, options);
        ASSERT_FALSE(series.gases.empty());
        ExpectScansAlone(set, series);
        // Times run forward; a cut scan is flagged as the reader judged it.
        for (std::size_t i = 1; i < series.scans.size(); ++i) {
            if (series.scans[i].time && series.scans[i - 1].time) {
                EXPECT_GE(series.scans[i].time->seconds, series.scans[i - 1].time->seconds) << i;
            }
        }
        for (std::size_t i = 0; i < series.scans.size(); ++i)
            EXPECT_EQ(series.scans[i].complete, set.scans[i].complete && series.scans[i].explained) << i;
    }
    // test.sac: 188 cycles of an argon chamber, each timed, argon saturated throughout.
    ScanSet sac;
    // Read again outside the loop; if the file is absent, the block is skipped.
    if (ReadScanSetFile(real + "/quadstar-sac/test.sac", sac).ok) {
        const SeriesExplanation series = ExplainSeries(table, sac, options);
        ASSERT_EQ(series.scans.size(), 188u);
        const auto argon = std::find_if(series.gases.begin(), series.gases.end(),
                                        [](const GasEntry* gas) { return gas->name == "argon"; });
        ASSERT_NE(argon, series.gases.end());
        const auto a = static_cast<std::size_t>(argon - series.gases.begin());
        for (const SeriesScan& scan : series.scans) {
            ASSERT_TRUE(scan.time);
            // Every test.sac time comes from a clock, and the saturated argon pressure is marked
            // as only a lower bound.
            EXPECT_TRUE(scan.time->clock);
            EXPECT_TRUE(scan.gases[a].lowerBound);
        }
    }
}

TEST_F(Series, ABackgroundEqualToTheScanLeavesNothingAndHalfOfItLeavesHalf)
{
    const std::vector<double> readings = Readings({{"nitrogen", 2e-8}, {"oxygen", 5e-9}, {"argon", 3e-10}});
    const MeasuredSpectrum scan = Spectrum(readings);
    ExplainOptions alone = options;
    const ScanExplanation whole = ExplainScan(table, scan, alone);
    ASSERT_EQ(whole.gases.size(), 3u);

    MeasuredSpectrum nothing;
    // Subtracting the scan from itself at scale 1 covers the same masses, so none are left out and
    // nothing remains to explain.
    EXPECT_EQ(SubtractBackground(scan, scan, 1.0, nothing).massesLeftOut, 0);
    const ScanExplanation none = ExplainScan(table, nothing, alone);
    EXPECT_TRUE(none.gases.empty());
    EXPECT_TRUE(none.peaks.empty());
    EXPECT_TRUE(none.unexplained.empty());
    EXPECT_TRUE(none.belowBackground.empty());

    // The chamber's scan before the event held half of everything.
    std::vector<double> halfReadings = readings;
    for (double& value : halfReadings)
        value *= 0.5;
    MeasuredSpectrum half;
    // Background of half the readings with scale 1; the same gases should come out at half
    // pressure.
    SubtractBackground(scan, Spectrum(halfReadings), 1.0, half);
    const ScanExplanation left = ExplainScan(table, half, alone);
    ASSERT_EQ(left.gases.size(), whole.gases.size());
    for (std::size_t i = 0; i < whole.gases.size(); ++i) {
        EXPECT_EQ(left.gases[i].name, whole.gases[i].name);
        // The noise floor, which no gas explains, weighs the masses a little differently.
        EXPECT_NEAR(left.gases[i].pressure / whole.gases[i].pressure, 0.5, 2e-3) << whole.gases[i].name;
        // Two readings' noise, not one's.
        EXPECT_GT(left.gases[i].pressureSigma, 0.5 * whole.gases[i].pressureSigma) << whole.gases[i].name;
    }
    // The same by the scale.
    MeasuredSpectrum scaled;
    // The scan itself at scale 0.5 equals the half background above; only the first gas is
    // checked.
    SubtractBackground(scan, scan, 0.5, scaled);
    const ScanExplanation byScale = ExplainScan(table, scaled, alone);
    ASSERT_EQ(byScale.gases.size(), whole.gases.size());
    EXPECT_NEAR(byScale.gases[0].pressure / whole.gases[0].pressure, 0.5, 2e-3);
}

TEST_F(Series, MoreBackgroundThanScanIsNamedAndNeverFittedAndMissingMassesAreLeftOut)
{
    // Water pumped away since the background, nitrogen let in.
    const MeasuredSpectrum before = Spectrum(Readings({{"water", 1e-8}}));
    const MeasuredSpectrum after = Spectrum(Readings({{"water", 2e-9}, {"nitrogen", 1e-8}}));
    MeasuredSpectrum difference;
    SubtractBackground(after, before, 1.0, difference);
    EXPECT_LT(difference.At(18), 0.0);  // kept as it is
    // Water went down, so mass 18 is negative in the difference and must be named below
    // background, not fitted.
    const ScanExplanation explanation = ExplainScan(table, difference, options);
    ASSERT_FALSE(explanation.gases.empty());
    EXPECT_EQ(explanation.gases.front().formula, "N2");
    for (const ExplainedGas& gas : explanation.gases)
        EXPECT_NE(gas.formula, "H2O");
    EXPECT_TRUE(std::find(explanation.belowBackground.begin(), explanation.belowBackground.end(), 18) !=
                explanation.belowBackground.end());
    EXPECT_TRUE(std::find(explanation.peaks.begin(), explanation.peaks.end(), 18) == explanation.peaks.end());
    EXPECT_TRUE(explanation.unexplained.empty());

    // A background of masses 1 to 30 says nothing of 32.
    ScanSet shortSet;
    shortSet.Add(Trace(Readings({{"water", 1e-8}}), 1, 30));
    MeasuredSpectrum shortBackground;
    SpectrumOfScan(shortSet, 0, shortBackground);
    MeasuredSpectrum cut;
    // after covers masses 1 to 60 and the background 1 to 30, so 31 to 60 are left out: 30 masses.
    EXPECT_EQ(SubtractBackground(after, shortBackground, 1.0, cut).massesLeftOut, 30);
    EXPECT_FALSE(cut.Reported(32));
    EXPECT_TRUE(cut.Reported(28));
}

TEST_F(Series, ASmallChangeOfALargePeakIsNoPeakOfItsOwn)
{
    // Water a little higher than in the background: 2% of a large peak is
    // within its noise, so no peak and no water are claimed.
    const MeasuredSpectrum before = Spectrum(Readings({{"water", 1e-8}, {"nitrogen", 1e-10}}));
    const MeasuredSpectrum after = Spectrum(Readings({{"water", 1.02e-8}, {"nitrogen", 1e-10}}));
    MeasuredSpectrum difference;
    SubtractBackground(after, before, 1.0, difference);
    // Mass 18 is more than ten times the noise floor, so the peak test must also weigh the noise
    // of the large readings behind the difference.
    EXPECT_GT(difference.At(18), 10.0 * EstimateNoiseFloor(difference));
    const ScanExplanation explanation = ExplainScan(table, difference, options);
    EXPECT_TRUE(explanation.peaks.empty()) << explanation.peaks.size();
    EXPECT_TRUE(explanation.gases.empty());
    EXPECT_TRUE(explanation.unexplained.empty());
}

TEST_F(Series, ASeriesTakesTheBackgroundOffEveryScan)
{
    ScanSet set;
    set.unit = "mbar";
    const std::vector<double> base = Readings({{"water", 1e-8}, {"hydrogen", 3e-9}});
    const MeasuredSpectrum background = Spectrum(base);
    // Helium leak of 0, 1e-9 and 4e-9 on a constant water and hydrogen base.
    for (const double leak : {0.0, 1e-9, 4e-9}) {
        std::vector<double> readings = Readings({{"water", 1e-8}, {"hydrogen", 3e-9}, {"helium", leak}});
        set.Add(Trace(readings));
    }
    // The background spectrum and its scale go with every scan.
    const SeriesExplanation series = ExplainSeries(table, set, options, {&background, 1.0}, nullptr, 2);
    // Only the leak is left: helium, growing.
    EXPECT_EQ(Names(series), (std::vector<std::string>{"He"}));
    ASSERT_EQ(series.scans.size(), 3u);
    // The leak goes from 1e-9 to 4e-9, so helium pressure should rise by 4.
    EXPECT_NEAR(series.scans[2].gases[0].pressure / series.scans[1].gases[0].pressure, 4.0, 1e-6);
    // Scan 0 has no helium, so its fitted pressure must lie within three sigma; 1e-30 keeps the
    // check true when sigma is zero.
    EXPECT_LT(series.scans[0].gases[0].pressure, 3.0 * series.scans[0].gases[0].pressureSigma + 1e-30);
}

}  // namespace
}  // namespace molvane
