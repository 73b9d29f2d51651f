/*
 * Tests turn scan files and raw point traces into one value per whole mass, and check that reading
 * fails with the expected line and message when it should. ReduceTrace collapses a trace of (mass,
 * value) points into a MeasuredSpectrum; the layout checks tell formats and trends apart from the
 * text alone; ParseMeasuredSpectrum and ReadMeasuredSpectrumFile choose one scan of a file and
 * report through a SpectrumReadResult. Parse and ReadFile wrap both readers in a Reading, so each
 * case checks ok, message and spectrum fields from one call. The ScanSet tests require each kept
 * scan to equal what reducing its own trace gives, whether or not the trace is kept.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/measured_spectrum.h"
#include "analysis/scan_layouts.h"
#include "analysis/work_control.h"
#include "test_support.h"

namespace molvane {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TemporaryFolder;
using testing::WriteBytes;

// The exact refusal text that every trend check compares against, byte for byte, so the reader's
// wording and this string must change together.
constexpr std::string_view kTrend = "The file is a pressure-versus-time (trend) record, not a scan.";

std::string Fixture(std::string_view name)
{
    // The fixture directory comes from a compile-time macro, and the result is a string so it can
    // go to ReadFile and ClassifyFile alike.
    return (fs::path(MOLVANE_SCAN_FIXTURES) / name).string();
}

// Pairs the reader's verdict with what it wrote, so one call gives a case both.
struct Reading {
    SpectrumReadResult result;
    MeasuredSpectrum spectrum;
};

// Scan 0 reads the default, which the fixture table below expects to be the last complete scan;
// positive numbers name a scan counting from 1.
Reading Parse(std::string_view text, int scan = 0)
{
    Reading reading;
    // The read options are built from the scan number alone, every other option at its default.
    reading.result = ParseMeasuredSpectrum(text, reading.spectrum, {scan});
    return reading;
}

// The same as Parse, but through the file reader, so tests also cover opening the path.
Reading ReadFile(const std::string& path, int scan = 0)
{
    Reading reading;
    reading.result = ReadMeasuredSpectrumFile(path, reading.spectrum, {scan});
    return reading;
}

// Ascending by construction, which lets tests compare against literal vectors; a reported mass may
// still hold 0, as bar 30 of the histogram fixture does.
std::vector<int> ReportedMasses(const MeasuredSpectrum& spectrum)
{
    std::vector<int> masses;
    for (int mass = 0; mass < kPatternBins; ++mass) {
        if (spectrum.Reported(mass))
            masses.push_back(mass);
    }
    return masses;
}

// A fresh spectrum per call, so a test sees only what this one trace sets.
MeasuredSpectrum Reduce(const ScanTrace& trace)
{
    MeasuredSpectrum spectrum;
    ReduceTrace(trace, spectrum);
    return spectrum;
}

// ---- From analog points to whole masses

// An analog scan at ten points per amu where the largest point within half
// an amu of a mass is often a neighbour's flank: H2 with a flat top from
// 1.6 to 2.4 whose flank runs past 3, N2 at 28.1 with a flank still high at
// 28.5 and a small real peak at 29.2, Ar at 40.3 whose flank reaches 41.
double Analog(double mass)
{
    // A generalised Gaussian, height·exp(-(|x−c|/w)^p): power 2 gives a bell, power 4 a flat top.
    // For the H2 peak at 2.4, (0.4/0.45)^4 ≈ 0.62 and exp(−0.62) ≈ 0.54, so the top is still above
    // half height 0.4 amu from the centre.
    const auto peak = [mass](double centre, double height, double width, int power) {
        return height * std::exp(-std::pow(std::abs(mass - centre) / width, power));
    };
    // Summed so that the flank of each large peak runs into the next whole mass, and the small
    // 29.2 apex sits beside the N2 flank.
    return peak(2.0, 4e-9, 0.45, 4) + peak(28.1, 7e-10, 0.3, 2) + peak(29.2, 1.2e-11, 0.2, 2) +
           peak(40.3, 2.2e-11, 0.3, 2);
}

TEST(ReduceTrace, TheFlankOfANeighbourIsNoPeak)
{
    ScanTrace trace;
    // Each mass is computed from an integer tenth instead of adding 0.1 repeatedly, so no rounding
    // drift builds up over the 441 points.
    for (int tenth = 10; tenth <= 450; ++tenth) {
        trace.masses.push_back(tenth / 10.0);
        trace.values.push_back(Analog(tenth / 10.0));
    }
    const MeasuredSpectrum spectrum = Reduce(trace);
    // 450 − 10 + 1 = 441 points, all finite and in range, so every one counts.
    EXPECT_EQ(spectrum.pointCount, 441);

    // The peaks keep their apex, off their whole mass as they are.
    EXPECT_DOUBLE_EQ(spectrum.At(28), Analog(28.1));
    // The small apex at 29.2 gives 29 its own value, although N2's flank at 28.5 is about ten
    // times higher.
    EXPECT_DOUBLE_EQ(spectrum.At(29), Analog(29.2));
    EXPECT_DOUBLE_EQ(spectrum.At(40), Analog(40.3));
    // At 2.0 the flat top gives exactly its height and the other peaks add almost nothing, hence
    // the tight tolerance.
    EXPECT_NEAR(spectrum.At(2), 4e-9, 1e-12);
    // The flanks give the trace's value at the whole mass, a sliver of what
    // the largest point within 0.5 amu (2.5, 28.5, 40.5) would claim.
    EXPECT_DOUBLE_EQ(spectrum.At(3), Analog(3.0));
    // 41 gets the trace at 41.0 because its only nearby apex belongs to 40.
    EXPECT_DOUBLE_EQ(spectrum.At(41), Analog(41.0));
    // At 3.0 the H2 term is 4e-9·exp(−(1/0.45)^4) = 4e-9·exp(−24.4), about 1e-19, far under a
    // millionth of 2's value.
    EXPECT_LT(spectrum.At(3), 1e-6 * spectrum.At(2));
    EXPECT_LT(spectrum.At(41), 0.01 * spectrum.At(40));
    EXPECT_LT(spectrum.At(29), 0.02 * spectrum.At(28));
    // Analog(28.5) = 7e-10·exp(−(0.4/0.3)^2) ≈ 7e-10·0.17 ≈ 1.2e-10, above 7e-11, so taking the
    // largest point within half an amu would have given 29 about ten times its own apex.
    EXPECT_GT(Analog(28.5), 0.1 * spectrum.At(28));  // what the old reading took for 29
    // Every mass from 1 to 45 has points within reach, so each is reported, even where its value
    // is only a flank's sliver.
    for (int mass = 1; mass <= 45; ++mass)
        EXPECT_TRUE(spectrum.Reported(mass)) << mass;
    // The trace starts at 1.0 and ends at 45.0, so neither 0 nor 46 has any point near it.
    EXPECT_FALSE(spectrum.Reported(0));
    EXPECT_FALSE(spectrum.Reported(46));
}

// Which masses the reduction marks as the side of a neighbour's peak.
std::vector<std::pair<int, int>> Flanks(const MeasuredSpectrum& spectrum)
{
    // FlankOf gives a negative value for a mass that is no flank, and otherwise the mass whose
    // peak it is the side of; pairs come out in ascending mass.
    std::vector<std::pair<int, int>> flanks;
    for (int mass = 0; mass < kPatternBins; ++mass) {
        if (spectrum.FlankOf(mass) >= 0)
            flanks.emplace_back(mass, spectrum.FlankOf(mass));
    }
    return flanks;
}

TEST(ReduceTrace, MarksFlanksAndOverflowedReadings)
{
    // Ar 40 past the detector's range (held at 1e-9, flat from 39.6 to
    // 40.4) whose rising side reads 39 high; a small peak of its own at 38
    // that is no flank; a quiet stretch with noise apexes at 35 to 37.
    ScanTrace trace;
    // The detector's limit: any point at or above it is held there and counted as overflowed.
    const double range = 1e-9;
    for (int tenth = 350; tenth <= 420; ++tenth) {
        const double mass = tenth / 10.0;
        // (tenth·7) mod 3 cycles through 0, 1, 2, giving a ripple of 1e-13 to 2e-13 whose small
        // local apexes stand in the quiet stretch.
        double value = 1e-13 * (1.0 + 0.5 * ((tenth * 7) % 3));
        value += 3e-12 * std::exp(-std::pow((mass - 38.0) / 0.25, 2));
        // Clipped wherever 5e-9·exp(−((m−40)/0.5)^2) reaches 1e-9, about 0.63 amu either side of
        // 40: at 39.4 it is 5e-9·exp(−1.44) ≈ 1.2e-9 and held; at 39.3 it is ≈ 7e-10 and kept.
        value += 5e-9 * std::exp(-std::pow((mass - 40.0) / 0.5, 2));
        if (value >= range) {
            value = range;
            // The index is taken before the push_back calls below, so it is the index this point
            // is about to get; recording it afterwards would point one past.
            trace.overflowed.push_back(trace.masses.size());
        }
        trace.masses.push_back(mass);
        trace.values.push_back(value);
    }
    // Makes sure the trace really reaches the limit, so the overflow checks below are not met by a
    // trace that never clipped.
    ASSERT_FALSE(trace.overflowed.empty());
    const MeasuredSpectrum spectrum = Reduce(trace);
    // Both sides of the clipped Ar peak are flanks of 40, while 38, with an apex of its own, is
    // not.
    EXPECT_EQ(Flanks(spectrum), (std::vector<std::pair<int, int>>{{39, 40}, {41, 40}}));
    EXPECT_TRUE(spectrum.Overflowed(40));
    // The overflowed mass keeps the held value, not an estimate of the true top.
    EXPECT_EQ(spectrum.At(40), range);
    for (int mass : {35, 36, 37, 38, 39, 41, 42})
        EXPECT_FALSE(spectrum.Overflowed(mass)) << mass;
    // At 39.0 the Ar term alone is 5e-9·exp(−4) ≈ 9e-11, about thirty times the 3e-12 peak at 38.
    EXPECT_GT(spectrum.At(39), 1e-11);  // the side of Ar, far above the peak at 38

    // A histogram's bars, and a trace without overflow, mark nothing.
    const MeasuredSpectrum bars = Reduce({{38, 39, 40, 41}, {3e-12, 4e-11, 1e-9, 2e-11}, true});
    EXPECT_TRUE(Flanks(bars).empty());
    EXPECT_FALSE(bars.Overflowed(40));
}

TEST(ReduceTrace, AHistogramGivesExactlyItsValues)
{
    const ScanTrace trace{
        {0, 1, 2, 3, 4, 5, 18, 28}, {7e-12, 2e-9, 5e-12, -3e-13, 0, 9e-12, 4e-10, 8e-11}, true};
    const MeasuredSpectrum spectrum = Reduce(trace);
    // Every bar is reported, including mass 0 and the zero and negative ones.
    EXPECT_EQ(ReportedMasses(spectrum), (std::vector<int>{0, 1, 2, 3, 4, 5, 18, 28}));
    // The negative reading at mass 3 comes back as 0.0, while the zero at 4 stays 0.0.
    const double expected[] = {7e-12, 2e-9, 5e-12, 0.0, 0.0, 9e-12};
    for (int mass = 0; mass <= 5; ++mass)
        EXPECT_EQ(spectrum.At(mass), expected[mass]) << mass;
    EXPECT_EQ(spectrum.At(18), 4e-10);
    EXPECT_EQ(spectrum.At(28), 8e-11);
    // The smallest positive bar; zero and the negative bar do not count toward it.
    EXPECT_EQ(spectrum.smallestReported, 5e-12);
}

TEST(ReduceTrace, OrderAndDuplicatesDoNotMatter)
{
    ScanTrace sorted;
    for (int tenth = 260; tenth <= 300; ++tenth) {
        sorted.masses.push_back(tenth / 10.0);
        sorted.values.push_back(Analog(tenth / 10.0));
    }
    ScanTrace shuffled;
    for (std::size_t i = 0; i < sorted.masses.size(); ++i) {
        // 41 points, and 17 is coprime to 41, so i·17 mod 41 visits every index exactly once: a
        // full shuffle with no repeat.
        const std::size_t from = (i * 17) % sorted.masses.size();  // 17 and 41 share no factor
        shuffled.masses.push_back(sorted.masses[from]);
        shuffled.values.push_back(sorted.values[from]);
    }
    // A second, lower reading at the apex and a higher one on a flank.
    shuffled.masses.insert(shuffled.masses.end(), {28.1, 28.6});
    // Analog(28.6) is about 7e-10·exp(−(0.5/0.3)^2) ≈ 4e-11, so the added 3e-10 makes 28.6 stand
    // above its neighbours, while the added 1e-12 at 28.1 is far under the real apex.
    shuffled.values.insert(shuffled.values.end(), {1e-12, 3e-10});
    const MeasuredSpectrum a = Reduce(sorted);
    const MeasuredSpectrum b = Reduce(shuffled);
    // The lower duplicate at the apex does not pull 28 down: the higher reading there wins
    // whatever the order.
    EXPECT_EQ(a.At(28), b.At(28));
    EXPECT_EQ(a.At(27), b.At(27));
    EXPECT_EQ(a.reported, b.reported);
    // 28.6 now rises above its neighbours: an apex, but 0.4 from 29.
    EXPECT_DOUBLE_EQ(b.At(29), Analog(29.2));
    // Duplicates are counted as points, so the two extra readings add two.
    EXPECT_EQ(b.pointCount, a.pointCount + 2);
}

TEST(ReduceTrace, NoValueAcrossGapsOrPastTheEnds)
{
    // Only the fields each case sets, copied into a ScanTrace below so every other field keeps its
    // default.
    struct Trace {
        std::vector<double> masses;
        std::vector<double> values;
    };
    struct Case {
        const char* name;
        Trace trace;
        std::vector<std::pair<int, double>> expected;
    };
    const Case cases[] = {
        // A rising edge: no apex near 31, and the apex at 31.7 is within
        // 0.3 of 32, which lies past the last point.
        {"interpolated, nothing past the end", {{30.6, 30.8, 31.1, 31.4, 31.7}, {1, 2, 4, 6, 8}}, {{31, 2 + 2 * 0.2 / 0.3}}},
        {"a gap of more than an amu", {{10.0, 10.5, 11.0, 11.5, 12.0, 15.5, 16.0, 16.5}, {1, 3, 2, 1, 1, 5, 6, 5}},
         {{10, 1}, {11, 2}, {12, 1}, {16, 6}}},
        {"a lone point stands for its nearest mass", {{27.6}, {2.5}}, {{28, 2.5}}},
        {"lone points at half masses round up", {{27.5, 28.5}, {1, 2}}, {{28, 1}, {29, 2}}},
        {"an apex between two masses counts for neither", {{5.1, 5.3, 5.5, 5.7, 5.9}, {1, 2, 9, 2, 1}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanTrace trace;
        trace.masses = c.trace.masses;
        trace.values = c.trace.values;
        const MeasuredSpectrum spectrum = Reduce(trace);
        std::vector<std::pair<int, double>> actual;
        for (const int mass : ReportedMasses(spectrum))
            actual.emplace_back(mass, spectrum.At(mass));
        // Sizes must match before the loop indexes both lists.
        ASSERT_EQ(actual.size(), c.expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i) {
            EXPECT_EQ(actual[i].first, c.expected[i].first);
            EXPECT_NEAR(actual[i].second, c.expected[i].second, 1e-12);
        }
    }
}

TEST(ReduceTrace, CountsWhatItLeavesOut)
{
    // Seven points: a NaN mass and an infinite value cannot be read, leaving 5; of those, −1,
    // 499.5 (rounding up to 500) and 1e300 lie outside the bins, leaving 4 and 499.
    const ScanTrace trace{{-1.0, 4.0, 499.4, 499.5, 1e300, NAN, 7.0}, {1, 2, 3, 4, 5, 6, INFINITY}, true};
    const MeasuredSpectrum spectrum = Reduce(trace);
    EXPECT_EQ(spectrum.pointCount, 5);  // the points without a finite mass and value are none
    EXPECT_EQ(spectrum.outOfRangeCount, 3);
    EXPECT_EQ(ReportedMasses(spectrum), (std::vector<int>{4, 499}));

    // Crowded points must not cost quadratic time: a million within one amu.
    ScanTrace crowded;
    // A million points between 20.0 and 21.0 alternating 0 and 1, so every other point is a local
    // apex among crowded neighbours.
    for (int i = 0; i < 1000000; ++i) {
        crowded.masses.push_back(20.0 + i * 1e-6);
        crowded.values.push_back(i % 2);
    }
    // Whichever point claims 20, the largest value there is 1.
    EXPECT_EQ(Reduce(crowded).At(20), 1.0);
}

// ---- Layouts

TEST(ScanFile, ReadsEachLayoutsFixture)
{
    struct Case {
        const char* file;
        std::string_view format;
        std::string_view unit;
        int scanCount;
        int scanIndex;  // the last complete scan
        int pointCount;
        // Expected values at four significant digits; every reported mass of the fixture must
        // appear here, since the whole list is compared below.
        std::vector<std::pair<int, double>> values;  // to four digits
    };
    const Case cases[] = {
        {"srs_analog.txt", "srs-ascii", "Torr", 1, 1, 41, {{26, 3e-13}, {27, 1.03e-11}, {28, 7.00e-10}, {29, 1.19e-11}, {30, 2e-13}}},
        {"srs_histogram.txt", "srs-ascii", "A", 1, 1, 6,
         {{27, 1.1e-12}, {28, 7.02e-10}, {29, 8.4e-12}, {30, 0.0}, {31, 4e-13}, {32, 1.65e-10}}},
        {"quadera_scan.asc", "quadera-asc", "A", 3, 2, 96, {{27, 1.124e-11}, {28, 7.700e-10}, {29, 1.309e-11}}},
        {"extorr.csv", "extorr-csv", "Torr", 3, 2, 13, {{26, 3e-13}, {27, 6.814e-12}, {28, 5.364e-10}, {29, 8.315e-12}, {30, 0.0}}},
        {"pv_scan.dat", "pv-massspec-dat", "", 3, 2, 41, {{26, 3e-13}, {27, 9.8e-12}, {28, 6.65e-10}, {29, 1.131e-11}, {30, 2e-13}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The default scan, so scanIndex says which one the reader picks on its own.
        const Reading reading = ReadFile(Fixture(c.file));
        ASSERT_TRUE(reading.result.ok) << reading.result.message;
        const MeasuredSpectrum& spectrum = reading.spectrum;
        EXPECT_EQ(spectrum.format, c.format);
        EXPECT_EQ(spectrum.unit, c.unit);
        EXPECT_EQ(spectrum.scanCount, c.scanCount);
        EXPECT_EQ(spectrum.scanIndex, c.scanIndex);
        EXPECT_EQ(spectrum.pointCount, c.pointCount);
        std::vector<int> masses;
        for (const auto& [mass, value] : c.values) {
            masses.push_back(mass);
            // Relative tolerance of 1e-3 matches four digits; the 1e-20 floor lets an expected 0.0
            // pass when the value is 0.
            EXPECT_NEAR(spectrum.At(mass), value, 1e-3 * value + 1e-20) << "mass " << mass;
        }
        // The listed masses must be exactly the reported ones, so a fixture reporting an extra
        // mass fails here.
        EXPECT_EQ(ReportedMasses(spectrum), masses);
    }
}

TEST(ScanFile, ClassifiesEveryLayoutAndKind)
{
    struct Case {
        std::string path;
        ScanLayout layout;
        FileKind kind;
    };
    // These real files are used without checking that the directory exists.
    const std::string real = MOLVANE_REAL_SCANS_DIR;
    // Both means a scan file that also holds a trend table, so it is classified as both rather
    // than as either alone.
    const Case cases[] = {
        {Fixture("srs_analog.txt"), ScanLayout::SrsAscii, FileKind::Scan},
        {Fixture("srs_trend.txt"), ScanLayout::SrsAscii, FileKind::Trend},
        {Fixture("quadera_scan.asc"), ScanLayout::QuaderaAscii, FileKind::Scan},
        {Fixture("quadera_trend.asc"), ScanLayout::QuaderaAscii, FileKind::Trend},
        {Fixture("quadera_mid_scan.asc"), ScanLayout::QuaderaAscii, FileKind::Both},
        {Fixture("extorr.csv"), ScanLayout::ExtorrCsv, FileKind::Scan},
        // A trend block says the file may hold sweeps after it; reading tells.
        {Fixture("extorr_trend_sweeps.csv"), ScanLayout::ExtorrCsv, FileKind::Both},
        {Fixture("extorr_trend_blocks.csv"), ScanLayout::ExtorrCsv, FileKind::Both},
        {Fixture("pv_scan.dat"), ScanLayout::PvMassSpec, FileKind::Scan},
        {real + "/quadstar-sac/test.sac", ScanLayout::QuadstarSac, FileKind::Scan},
        {real + "/srs-ascii/rga-massscan-test.txt", ScanLayout::SrsAscii, FileKind::Scan},
        {real + "/srs-ascii/rga-timeseries-test.txt", ScanLayout::SrsAscii, FileKind::Trend},
        {real + "/quadera-asc/20221128 134958 TGA MS Megan.asc", ScanLayout::QuaderaAscii, FileKind::Trend},
        {real + "/pv-massspec-dat/1_SEM_5E-6.dat", ScanLayout::PvMassSpec, FileKind::Scan},
        {real + "/does-not-exist.txt", ScanLayout::Columns, FileKind::NotMine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Classification is by path; the missing file at the end of the table expects NotMine with
        // the Columns layout.
        const FileClass found = ClassifyFile(c.path);
        EXPECT_EQ(found.layout, c.layout);
        EXPECT_EQ(found.kind, c.kind);
    }
    // Plain columns are a scan when the first data line holds a mass and an
    // intensity; one number a line (a selection file) or none is not.
    EXPECT_EQ(ClassifyBytes("Mass,Current [A]\n28,1e-9\n").kind, FileKind::Scan);
    EXPECT_EQ(ClassifyBytes("# comment\n28;nan\n").kind, FileKind::Scan);
    // One number per line is not a scan, nor are words or an empty text.
    EXPECT_EQ(ClassifyBytes("1\r\n6\r\n7\r\n8\r\n").kind, FileKind::NotMine);
    EXPECT_EQ(ClassifyBytes("hello\nworld\n").kind, FileKind::NotMine);
    EXPECT_EQ(ClassifyBytes("").kind, FileKind::NotMine);
}

TEST(ScanFile, AQuaderaScanExportWithAMidTableReadsItsScansAndKeepsTheTable)
{
    const Reading reading = ReadFile(Fixture("quadera_mid_scan.asc"));
    ASSERT_TRUE(reading.result.ok) << reading.result.message;
    const MeasuredSpectrum& spectrum = reading.spectrum;
    // The second block stops at 21.8 of 50 amu: the first is the last complete one.
    EXPECT_EQ(spectrum.scanCount, 2);
    EXPECT_EQ(spectrum.scanIndex, 1);
    EXPECT_EQ(spectrum.unit, "A");
    EXPECT_NEAR(spectrum.At(28), 4e-10, 1e-13);
    // Conditions come from the MID table as name, unit and value triples.
    EXPECT_EQ(spectrum.conditions,
              (std::vector<ScanCondition>{{"T", "\u00B0C", 251.5421}, {"P", "mbar", 1.855703e-6}}));
    // Channels named by mass in the line above the table's header, and the
    // numbers of that line no stray values.
    const Reading byMass = ReadFile(Fixture("quadera_both.asc"));
    ASSERT_TRUE(byMass.result.ok) << byMass.result.message;
    EXPECT_EQ(byMass.spectrum.conditions,
              (std::vector<ScanCondition>{{"28", "A", 5.2e-10}, {"44", "A", 2.1e-12}}));
    // A MID table alone is a trend.
    const Reading trend = ReadFile(Fixture("quadera_trend.asc"));
    // A file with only the MID table is refused with the trend message.
    EXPECT_FALSE(trend.result.ok);
    EXPECT_EQ(trend.result.message, "The file is a pressure-versus-time (trend) record, not a scan.");
}

TEST(ScanFile, ExtorrTrendBlocksAreNoScans)
{
    // Four trend blocks cycling through eight masses, then a block of three sweeps.
    const Reading sweeps = ReadFile(Fixture("extorr_trend_sweeps.csv"));
    ASSERT_TRUE(sweeps.result.ok) << sweeps.result.message;
    // Three sweeps after the trend blocks; by default the last, complete one is read, and its
    // masses are 26 to 30.
    EXPECT_EQ(sweeps.spectrum.scanCount, 3);
    EXPECT_EQ(sweeps.spectrum.scanIndex, 3);
    EXPECT_EQ(ReportedMasses(sweeps.spectrum), (std::vector<int>{26, 27, 28, 29, 30}));
    // Each sweep's time is its first row's: 2024-03-04 11:00:00 plus 4 x 12 x 8 rows
    // and 2 x 13 rows before it, 0.137 s apart.
    ASSERT_TRUE(sweeps.spectrum.time.has_value());
    EXPECT_TRUE(sweeps.spectrum.time->clock);
    // The sweep's time is the file's start plus its first row's position among all rows, times the
    // 0.137 s between rows; clock is true because the times are absolute.
    EXPECT_NEAR(sweeps.spectrum.time->seconds, 1709550000.0 + (4 * 12 * 8 + 2 * 13 + 1) * 0.137, 1e-6);

    // Trend blocks alone hold no scan.
    const Reading trend = ReadFile(Fixture("extorr_trend_blocks.csv"));
    // With no sweep after the trend blocks there is nothing to read.
    EXPECT_FALSE(trend.result.ok);
    EXPECT_EQ(trend.result.message, "The file is a pressure-versus-time (trend) record, not a scan.");
}

TEST(ScanFile, EachScanCarriesTheTimeItsFileGives)
{
    struct Case {
        std::string path;
        int scan;
        std::optional<ReadingTime> time;
    };
    const std::string real = MOLVANE_REAL_SCANS_DIR;
    // Seconds at midnight of the fixtures' day, to which each case adds its hours, minutes and
    // seconds.
    const double march4th2024 = 1709510400.0;  // 2024-03-04 00:00:00
    // clock true means seconds on an absolute clock; false means seconds after the file's first
    // block, as in the 20.0 for the third of three blocks 10 s apart.
    const Case cases[] = {
        // A PV MassSpec row's date and time on its own clock.
        {Fixture("pv_scan.dat"), 2, ReadingTime{march4th2024 + 10 * 3600 + 40 * 60 + 6.25, true}},
        {real + "/pv-massspec-dat/1_SEM_5E-6.dat", 1, ReadingTime{1582588800.0 + 9 * 3600 + 42 * 60 + 18.108, true}},
        // An Extorr sweep's first row.
        {Fixture("extorr.csv"), 2, ReadingTime{march4th2024 + 10 * 3600 + 40 * 60 + 2.192, true}},
        // A QUADERA block's start, its header's date order and 12-hour clock
        // told by the MID table's rows: "4.9.2021 01:22:35.641" is 9 April, 13:22.
        {Fixture("quadera_mid_scan.asc"), 1, ReadingTime{1617926400.0 + 13 * 3600 + 22 * 60 + 35.641, true}},
        // Without a MID table a QUADERA header's clock is unknown, but its
        // blocks' starts tell how far apart they are.
        {Fixture("quadera_scan.asc"), 1, ReadingTime{0.0, false}},
        {Fixture("quadera_scan.asc"), 3, ReadingTime{20.0, false}},
        // No time in plain columns or an SRS scan.
        {Fixture("srs_analog.txt"), 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Reading reading = ReadFile(c.path, c.scan);
        ASSERT_TRUE(reading.result.ok) << reading.result.message;
        // Checked before any dereference, so a missing time fails here and not with undefined
        // behaviour.
        ASSERT_EQ(reading.spectrum.time.has_value(), c.time.has_value());
        if (c.time) {
            EXPECT_EQ(reading.spectrum.time->clock, c.time->clock);
            EXPECT_NEAR(reading.spectrum.time->seconds, c.time->seconds, 1e-6);
        }
    }
}

TEST(ScanFile, QuaderaBlocksWithoutAMidTableAreTimedFromTheFirstWhereEveryReadingAgrees)
{
    const std::string file = molvane::testing::ReadBytes(Fixture("quadera_scan.asc"));
    // The fixture's three blocks start at 10:25:40, :50 and :60 on 04.03.2024.
    const auto withStarts = [&file](const std::array<std::string, 3>& starts) {
        std::string text = file;
        std::size_t at = text.find("Cycle");
        for (const std::string& start : starts) {
            at = text.find("Start Time\t", at);
            const std::size_t end = text.find('\n', at);
            // The replaced span ends before the newline, so the line structure of the file stays.
            text.replace(at, end - at, "Start Time\t" + start);
            at = text.find("Cycle", at);
        }
        return text;
    };
    struct Case {
        const char* what;
        std::array<std::string, 3> starts;
        std::optional<std::array<double, 3>> times;
    };
    // Across midnight and a month's end, 23:59:50 to 00:00:00 is 10 s; 31 cannot be a month, so
    // only day first reads.
    const Case cases[] = {
        {"only day first reads (31 is no month)", {"31.01.2024 23:59:50", "01.02.2024 00:00:00", "01.02.2024 00:00:10"},
         std::array<double, 3>{0.0, 10.0, 20.0}},
        {"both orders read alike", {"04.03.2024 10:25:40", "04.03.2024 10:25:50", "04.03.2024 10:26:40"},
         std::array<double, 3>{0.0, 10.0, 60.0}},
        {"a 12-hour clock past noon", {"04.03.2024 11:59:50", "04.03.2024 12:00:10", "04.03.2024 12:00:30"},
         std::array<double, 3>{0.0, 20.0, 40.0}},
        // Day first: a day apart; month first: a month apart. Nothing can be said.
        {"the orders disagree", {"01.02.2024 10:25:40", "02.02.2024 10:25:50", "02.02.2024 10:26:00"}, std::nullopt},
        {"a block without a start", {"04.03.2024 10:25:40", "no date", "04.03.2024 10:26:00"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanSet set;
        const SpectrumReadResult read = ReadScanSet(withStarts(c.starts), set);
        ASSERT_TRUE(read.ok) << read.message;
        ASSERT_EQ(set.scans.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            // Either every block has a time or none does.
            ASSERT_EQ(set.scans[i].time.has_value(), c.times.has_value()) << i;
            if (c.times) {
                EXPECT_FALSE(set.scans[i].time->clock);
                EXPECT_NEAR(set.scans[i].time->seconds, (*c.times)[i], 1e-9) << i;
            }
        }
    }
}

TEST(ScanFile, AQuaderaHeaderIsReadInTheOrderAndClockItsMidRowsTell)
{
    const std::string file = molvane::testing::ReadBytes(Fixture("quadera_mid_scan.asc"));
    const double expected = 1617926400.0 + 13 * 3600 + 22 * 60 + 35.641;  // 2021-04-09 13:22:35.641
    // Replaces every occurrence, resuming after the inserted text so a replacement that contains
    // its own pattern is not rewritten again.
    const auto replaced = [&file](std::string_view from, std::string_view to) {
        std::string text = file;
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        std::optional<double> time;
    };
    // The header is read in whichever date order and clock make it agree with the MID rows; both
    // forms here give the same instant.
    const Case cases[] = {
        {"month first, 12-hour header", file, expected},
        {"day first, 24-hour header", replaced("4.9.2021 01:22:35.641", "09.04.2021 13:22:35.641"), expected},
        // A header that agrees with no reading of the rows gives no time.
        {"a header hours away", replaced("4.9.2021 01:22:35.641", "4.9.2021 05:22:35.641"), std::nullopt},
        // Without the MID table the header alone cannot tell the clock:
        // the block is timed from the first block's start, its own.
        {"no MID rows", replaced("09.04.2021 13:23:27\t52.233", "x\ty"), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first block, whose start is the header's time.
        const Reading reading = Parse(c.text, 1);
        ASSERT_TRUE(reading.result.ok) << reading.result.message;
        ASSERT_EQ(reading.spectrum.time.has_value(), c.time.has_value());
        if (c.time) {
            EXPECT_NEAR(reading.spectrum.time->seconds, *c.time, 1e-6);
        }
    }
}

TEST(ScanFile, PicksTheScanItIsAskedFor)
{
    struct Case {
        const char* file;
        int scan;
        // A case with 0 expects the read to fail with the message instead of checking points.
        int pointCount;  // 0: the read fails with message
        std::string_view message;
    };
    // The third block is cut short, yet reads when named; 4, 9 and −1 name no scan, and the
    // message counts the scans, with "scan" singular for one.
    const Case cases[] = {
        {"quadera_scan.asc", 1, 96, {}},
        {"quadera_scan.asc", 2, 96, {}},
        {"quadera_scan.asc", 3, 23, {}},  // cut short, read because it was named
        {"quadera_scan.asc", 4, 0, "There is no scan 4: the file holds 3 scans."},
        {"extorr.csv", 1, 13, {}},
        {"extorr.csv", 3, 6, {}},
        {"extorr.csv", 9, 0, "There is no scan 9: the file holds 3 scans."},
        {"pv_scan.dat", 3, 20, {}},
        {"pv_scan.dat", -1, 0, "There is no scan -1: the file holds 3 scans."},
        {"srs_analog.txt", 1, 41, {}},
        {"srs_analog.txt", 2, 0, "There is no scan 2: the file holds 1 scan."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ", scan " + std::to_string(c.scan));
        const Reading reading = ReadFile(Fixture(c.file), c.scan);
        if (c.pointCount == 0) {
            EXPECT_FALSE(reading.result.ok);
            EXPECT_EQ(reading.result.message, c.message);
            continue;
        }
        ASSERT_TRUE(reading.result.ok) << reading.result.message;
        // A named scan reports the number it was asked for.
        EXPECT_EQ(reading.spectrum.scanIndex, c.scan);
        EXPECT_EQ(reading.spectrum.pointCount, c.pointCount);
    }

    // The scans differ: each is its own, not the default one again.
    const Reading first = ReadFile(Fixture("extorr.csv"), 1);
    const Reading second = ReadFile(Fixture("extorr.csv"), 2);
    // The first sweep's 28 is higher than the second's, so the two reads did not return the same
    // scan.
    EXPECT_GT(first.spectrum.At(28), second.spectrum.At(28));
}

TEST(ScanFile, RefusesAFileWithoutACompleteScanUnlessOneIsNamed)
{
    // Three mass columns, 1 to 3, after two time columns and a Step column.
    const std::string pvHeader = "PV MassSpec-18.05.05\nEXPORTED SCAN DATA\n\n"
                                 "Time Relative (sec)\tTime Absolute (UTC)\tStep\t1.00\t2.00\t3.00\n";
    struct Case {
        const char* name;
        std::string text;
        std::string_view message;
        int named;  // a scan that reads when named
    };
    // A row of empty cells is refused by default, and its case names no scan to read.
    const Case cases[] = {
        {"a row of empty cells", pvHeader + "1.0\t5.0\t1\t-nan\t-nan\t-nan\n",
         "The file's only scan is cut short. Name it (scan 1) to read it anyway.", 0},
        {"every row cut short", pvHeader + "1.0\t5.0\t1\t2e-9\t3e-9\n2.0\t6.0\t1\t2e-9\t---\n",
         "None of the file's 2 scans is complete. Name one by its number to read it anyway.", 1},
        {"fewer rows than the setup declares",
         "Residual Gas Analyzer Software\nAnalog Scan Setup:\nData Points in Scan, 5\nUnits, Torr\n\n"
         " 1.00, 1.0E-012,\n 2.00, 3.0E-009,\n",
         "The file's only scan is cut short. Name it (scan 1) to read it anyway.", 1},
        {"a block ending well before its width",
         "Sourcefile\ta.qmp\nTask Name\tScan\nFirst Mass\t1\nScan Width\t10\nMass [amu]\tIon Current [A]\n"
         "1.0\t1e-12\n2.0\t3e-9\n3.0\t1e-12\n",
         "The file's only scan is cut short. Name it (scan 1) to read it anyway.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading reading = Parse(c.text);
        EXPECT_FALSE(reading.result.ok);
        EXPECT_EQ(reading.result.message, c.message);
        if (c.named > 0) {
            const Reading named = Parse(c.text, c.named);
            ASSERT_TRUE(named.result.ok) << named.result.message;
            // In every named case the second point is 3e-9 at mass 2.
            EXPECT_EQ(named.spectrum.At(2), 3e-9);
        }
    }

    // The same trace as the halfway apex case of the reduction: with no mass at all, the file read
    // fails with its own message.
    const Reading between = Parse("5.1 1\n5.3 2\n5.5 9\n5.7 2\n5.9 1\n");
    EXPECT_FALSE(between.result.ok);
    EXPECT_EQ(between.result.message, "No whole mass lies within the scan: its points fall between two.");

    // The second row is all marks, so naming it gives a scan with nothing in it.
    const Reading empty = Parse(pvHeader + "1.0\t5.0\t1\t2e-9\t3e-9\t4e-9\n2.0\t6.0\t1\t-nan\t-nan\t-nan\n", 2);
    EXPECT_FALSE(empty.result.ok);
    EXPECT_EQ(empty.result.message, "Scan 2 of 2 holds no values.");
}

TEST(ScanFile, RefusesTrendRecords)
{
    for (const char* file : {"srs_trend.txt", "quadera_trend.asc", "extorr_trend.csv"}) {
        SCOPED_TRACE(file);
        const Reading reading = ReadFile(Fixture(file));
        EXPECT_FALSE(reading.result.ok);
        EXPECT_EQ(reading.result.line, 0);
        EXPECT_EQ(reading.result.message, kTrend);
        // A scan number changes nothing: no row of a trend is a scan.
        EXPECT_EQ(ReadFile(Fixture(file), 1).result.message, kTrend);
    }
    // Trends without their usual setup line: a channel table alone says it.
    const Reading channels = Parse("Residual Gas Analyzer Software\nUnits, Torr\n"
                                   "Channel,  Mass(amu),     Name\n1,  2,  Hydrogen\n2,  28,  N2\n\n"
                                   "0.000,  3.9E-009,  6.7E-010,\n");
    EXPECT_EQ(channels.result.message, kTrend);

    // Trend rows of an Extorr scan file are skipped, not read as mass 999.
    const Reading mixed = Parse("<ConfigurationData><Units>Torr</Units></ConfigurationData>\r\n"
                                "2024/03/04 10:40:00.100,  999.000,  8.1e-009,\r\n"
                                "2024/03/04 10:40:00.200,   28.000,  7.0e-010,\r\n"
                                "2024/03/04 10:40:00.300,  999.000,  8.2e-009,\r\n"
                                "2024/03/04 10:40:00.400,   29.000,  9.0e-012,\r\n");
    ASSERT_TRUE(mixed.result.ok) << mixed.result.message;
    EXPECT_EQ(mixed.spectrum.scanCount, 1);
    EXPECT_EQ(mixed.spectrum.outOfRangeCount, 0);
    EXPECT_EQ(ReportedMasses(mixed.spectrum), (std::vector<int>{28, 29}));
}

TEST(ScanFile, RecognisesLayoutsByTheirFirstLines)
{
    struct Case {
        const char* name;
        std::string_view text;
        ScanLayout layout;
    };
    // Detection works on the text alone; a layout's first word without its backing lines, a tag
    // inside a line, a longer tag name or a mark after seven lines of data all fall back to
    // Columns.
    const Case cases[] = {
        {"SRS after a date line", "Nov 17, 2025  01:00:37 PM\r\nResidual Gas Analyzer Software \r\n", ScanLayout::SrsAscii},
        {"SRS by its setup block", "Mar 01, 2024\nSome Title\n\nHistogram Scan Setup:\n\nUnits, Amps\n",
         ScanLayout::SrsAscii},
        {"QUADERA, Sourcefile first", "Sourcefile\tx.qmp\n\nTask Name\tScan\n", ScanLayout::QuaderaAscii},
        {"QUADERA, its own name first", "scan 12.asc\r\nSourcefile\tscan 12.qmp\r\nMass [amu]\tIon Current [A]\r\n",
         ScanLayout::QuaderaAscii},
        {"QUADERA trend", "Sourcefile\tx.qmp\n\t\t28\nTime\tTime Relative [s]\tIon Current [A]\n",
         ScanLayout::QuaderaAscii},
        {"Sourcefile without a tab", "Sourcefile: run3.csv\nTask Name\tScan\n", ScanLayout::Columns},
        {"Sourcefile without a table", "Sourcefile\tx.qmp\nmass,intensity\n28,1\n", ScanLayout::Columns},
        {"a setup line without units", "Analog Scan Setup:\nmass,Ion current [A]\n28,100\n", ScanLayout::Columns},
        {"the tag inside a line", "mass,intensity [A] <ConfigurationData>\n28,100\n", ScanLayout::Columns},
        {"a longer tag name", "<ConfigurationDataSet>\n", ScanLayout::Columns},
        {"the tag after blanks", "  \t<ConfigurationData>\n", ScanLayout::ExtorrCsv},
        {"Extorr", "\xEF\xBB\xBF<ConfigurationData>\r\n<Units>Torr</Units>\r\n", ScanLayout::ExtorrCsv},
        {"Extorr after an XML declaration", "<?xml version=\"1.0\"?>\n<ConfigurationData Version=\"2\">\n",
         ScanLayout::ExtorrCsv},
        {"PV MassSpec", "PV MassSpec-18.05.05\nEXPORTED SCAN DATA\n", ScanLayout::PvMassSpec},
        {"plain columns", "Mass,Intensity\n28,1e-9\n", ScanLayout::Columns},
        {"a mark far down is no mark", "1 2\n2 3\n3 4\n4 5\n5 6\n6 7\n7 8\nSourcefile\tx\n", ScanLayout::Columns},
        {"empty", "", ScanLayout::Columns},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DetectScanLayout(c.text), c.layout);
    }

    // Never by the name: each fixture under a misleading extension.
    TemporaryFolder folder;
    struct Renamed {
        const char* file;
        const char* name;
        std::string_view format;
    };
    const Renamed renames[] = {
        {"srs_analog.txt", "scan.csv", "srs-ascii"},
        {"pv_scan.dat", "scan.txt", "pv-massspec-dat"},
        {"extorr.csv", "scan.asc", "extorr-csv"},
        {"quadera_scan.asc", "scan.dat", "quadera-asc"},
    };
    for (const Renamed& r : renames) {
        SCOPED_TRACE(r.file);
        WriteBytes(folder / r.name, ReadBytes(Fixture(r.file)));
        const Reading reading = ReadFile(folder / r.name);
        ASSERT_TRUE(reading.result.ok) << reading.result.message;
        EXPECT_EQ(reading.spectrum.format, r.format);
    }
}

TEST(ScanFile, AMarkWithoutWhatBacksItUpIsPlainColumns)
{
    // Words a layout starts with may head any table.
    for (const std::string_view text : {
             std::string_view("Sourcefile: run3.csv\nmass,intensity [A]\n14,5\n28,100\n"),
             std::string_view("Analog Scan Setup:\nmass,Ion current [A]\n14,5\n28,100\n"),
             std::string_view("mass,intensity [A] <ConfigurationData>\n14,5\n28,100\n"),
         }) {
        SCOPED_TRACE(text);
        const Reading reading = Parse(text);
        ASSERT_TRUE(reading.result.ok) << reading.result.message;
        EXPECT_EQ(reading.spectrum.format, "columns");
        // With the layout mark ignored, the unit comes from the intensity column's bracket.
        EXPECT_EQ(reading.spectrum.unit, "A");
        EXPECT_EQ(ReportedMasses(reading.spectrum), (std::vector<int>{14, 28}));
        EXPECT_EQ(reading.spectrum.At(28), 100.0);
    }
}

TEST(ScanFile, ReadsTheUnitTheFileNames)
{
    struct Case {
        const char* name;
        std::string text;
        std::string_view unit;
    };
    // One reading at 28 after each header, so every case reads a spectrum and the unit is the only
    // thing that differs.
    const std::string rows = "\n2024/01/01 00:00:00.000, 28.000, 1.0e-009,\n";
    // Units are tidied (TORR to Torr, blanks trimmed) and read from an element or an attribute;
    // units of the mass axis, such as amu, m/z, Da or u, are never taken for the intensity's.
    const Case cases[] = {
        {"Extorr element", "<ConfigurationData>\n<Units>TORR</Units>\n</ConfigurationData>" + rows, "Torr"},
        {"Extorr element named otherwise", "<ConfigurationData><PressureUnit> mbar </PressureUnit></ConfigurationData>" + rows,
         "mbar"},
        {"Extorr attribute", "<ConfigurationData>\n<Pressure units=\"Pa\" scale='1'/>\n</ConfigurationData>" + rows, "Pa"},
        {"Extorr without one", "<ConfigurationData>\n<Serial>1</Serial>\n</ConfigurationData>" + rows, ""},
        {"QUADERA partial pressure",
         "Sourcefile\ta.qmp\nTask Name\tScan\nMass [amu]\tPartial Pressure [mbar]\n28\t1e-9\n", "mbar"},
        {"SRS", "Residual Gas Analyzer Software\nUnits, Pa \n\n28.00, 1.0E-007,\n", "Pa"},
        {"columns", "m/z;Counts [cps]\n28;1000\n", "cps"},
        {"columns split by blanks", "Mass [amu]  Ion Current [A]\n28 1e-10\n", "A"},
        {"blanks, only the mass has brackets", "Mass [amu]  Ion Current\n28 1e-10\n", ""},
        {"a mass unit where the value's is", "Mass,Value [AMU]\n28,5\n", ""},
        {"a mass unit in m/z", "Mass\tSignal [m/z]\n28\t5\n", ""},
        {"Extorr, the mass axis's unit first",
         "<ConfigurationData><MassUnits>amu</MassUnits><Units>mbar</Units></ConfigurationData>" + rows, "mbar"},
        {"Extorr, the mass axis's attribute first",
         "<ConfigurationData>\n<Mass units=\"Da\"/>\n<Pressure units=\"Pa\"/>\n</ConfigurationData>" + rows, "Pa"},
        {"QUADERA in u", "Sourcefile\ta.qmp\nTask Name\tScan\nMass [amu]\tIntensity [u]\n28\t1e-9\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading reading = Parse(c.text);
        ASSERT_TRUE(reading.result.ok) << reading.result.message;
        EXPECT_EQ(reading.spectrum.unit, c.unit);
        EXPECT_TRUE(reading.spectrum.Reported(28));
    }
}

TEST(ScanFile, SkipsCellsOfValuesNotMeasured)
{
    // Cells of ---, nan, −nan and −nan(ind) are skipped, and pointCount counts only the two read.
    const Reading reading = Parse("Mass;Value\n27;---\n28;1e-9\n29;nan\n30;-nan\n31;-nan(ind)\n32;2e-10\n");
    ASSERT_TRUE(reading.result.ok) << reading.result.message;
    EXPECT_EQ(ReportedMasses(reading.spectrum), (std::vector<int>{28, 32}));
    EXPECT_EQ(reading.spectrum.pointCount, 2);

    // When every cell is a mark, no pair is left and the read fails.
    const Reading none = Parse("28 nan\n29 ---\n");
    EXPECT_FALSE(none.result.ok);
    EXPECT_EQ(none.result.message, "No mass and intensity pairs were found.");
}

TEST(ScanFile, AValueNotMeasuredDoesNotCutTheScanShort)
{
    // First mass 27 and width 3 mean rows 27 to 30, four to a block.
    const std::string quaderaBlock = "Task Name\tScan\nFirst Mass\t27\nScan Width\t3\nMass [amu]\tIon Current [A]\n";
    struct Case {
        const char* name;
        std::string text;
        int scanCount;
        int scanIndex;  // the one read by default
        double at28;
    };
    // The first sweep is complete; each case appends a second row that is marked or short in a
    // different place.
    const std::string pv = "EXPORTED SCAN DATA\nTime Relative\t27\t28\t29\n0\t1\t100\t1\n";
    // A mark in a row's last cell means the sweep stopped there, so the default falls back to the
    // first; a mark inside the row does not, so the second is read.
    const Case cases[] = {
        // PV marks the cells a sweep has not reached: a mark in the last one is a sweep cut short.
        {"PV, the last cell", pv + "1\t1\t500\tnan\n", 2, 1, 100.0},
        {"PV, a cell inside", pv + "1\t---\t500\t1\n", 2, 2, 500.0},
        {"PV, a row of only marks", pv + "1\tnan\tnan\t-nan\n", 2, 1, 100.0},
        {"PV, a row without its last cell", pv + "1\t1\t500\n", 2, 1, 100.0},
        {"QUADERA, the last rows",
         "Sourcefile\tx.qmp\n" + quaderaBlock + "27\t1\n28\t100\n29\t1\n30\t1\n" + quaderaBlock +
             "27\t1\n28\t500\n29\tnan\n30\t---\n",
         2, 2, 500.0},
        {"QUADERA, a block of only marks",
         "Sourcefile\tx.qmp\n" + quaderaBlock + "27\t1\n28\t100\n29\t1\n30\t1\n" + quaderaBlock +
             "27\tnan\n28\tnan\n29\tnan\n30\tnan\n",
         2, 1, 100.0},
        {"Extorr, the last row",
         "<ConfigurationData/>\n0,27,1,\n0,28,100,\n0,29,1,\n0,27,1,\n0,28,500,\n0,29,nan,\n", 2, 2, 500.0},
        {"Extorr, the first row",
         "<ConfigurationData/>\n0,27,1,\n0,28,100,\n0,29,1,\n0,27,---,\n0,28,500,\n0,29,1,\n", 2, 2, 500.0},
        {"Extorr, a sweep that stops",
         "<ConfigurationData/>\n0,27,1,\n0,28,100,\n0,29,1,\n0,27,1,\n0,28,500,\n", 2, 1, 100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading reading = Parse(c.text);
        ASSERT_TRUE(reading.result.ok) << reading.result.message;
        // An incomplete scan still counts toward scanCount; only the default choice passes it
        // over.
        EXPECT_EQ(reading.spectrum.scanCount, c.scanCount);
        EXPECT_EQ(reading.spectrum.scanIndex, c.scanIndex);
        EXPECT_EQ(reading.spectrum.At(28), c.at28);
    }
}

TEST(ScanFile, RefusesAFileOfTooManyScans)
{
    struct Layout {
        const char* name;
        std::string_view head;
        std::string_view scan;  // one small scan
    };
    const Layout layouts[] = {
        {"PV", "EXPORTED SCAN DATA\nTime Relative\t28\n", "0\t1\n"},
        {"QUADERA", "Sourcefile\tx.qmp\n", "Task Name\tS\nMass [amu]\tIon Current [A]\n28\t1\n"},
        {"Extorr", "<ConfigurationData/>\n", "0,27,1,\n0,28,1,\n"},
    };
    for (const Layout& layout : layouts) {
        for (const int count : {100000, 100001}) {
            SCOPED_TRACE(std::string(layout.name) + ", " + std::to_string(count));
            std::string text(layout.head);
            // Reserved up front, since up to 100001 appends would otherwise regrow the string many
            // times.
            text.reserve(text.size() + layout.scan.size() * static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i)
                text += layout.scan;
            const Reading reading = Parse(text);
            if (count <= 100000) {
                ASSERT_TRUE(reading.result.ok) << reading.result.message;
                EXPECT_EQ(reading.spectrum.scanCount, count);
                continue;
            }
            EXPECT_FALSE(reading.result.ok);
            EXPECT_EQ(reading.result.line, 0);
            EXPECT_EQ(reading.result.message, "The file holds more than 100000 scans, too many to read.");
        }
    }
}

// A read that answers to work says how far it has come, in bytes, and gives
// what a read without it gives; asked to stop, every text layout ends within
// a few thousand lines and the spectrum stays as it was.
TEST(ScanFile, AWatchedReadSaysHowFarItCameAndStopsWhenAsked)
{
    struct Layout {
        const char* name;
        std::string_view head;
        std::string_view repeated;
    };
    const Layout layouts[] = {
        {"columns", "Mass [amu]\tIon Current [A]\n", "28\t1e-9\n"},
        {"PV", "EXPORTED SCAN DATA\nTime Relative\t28\n", "0\t1\n"},
        {"QUADERA", "Sourcefile\tx.qmp\n", "Task Name\tS\nMass [amu]\tIon Current [A]\n28\t1\n"},
        {"Extorr", "<ConfigurationData/>\n", "0,27,1,\n0,28,1,\n"},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        std::string text(layout.head);
        // Grown past 300000 bytes so that a stop can take effect well before the end.
        while (text.size() < 300'000)
            text += layout.repeated;
        const Reading plain = Parse(text);
        ASSERT_TRUE(plain.result.ok) << plain.result.message;

        WorkControl work;
        MeasuredSpectrum watched;
        const SpectrumReadResult result = ParseMeasuredSpectrum(text, watched, {}, &work);
        ASSERT_TRUE(result.ok) << result.message;
        EXPECT_EQ(watched.intensity, plain.spectrum.intensity);
        EXPECT_EQ(watched.scanCount, plain.spectrum.scanCount);
        // The total is the text's length in bytes, and an unstopped read ends with all of them
        // done.
        EXPECT_EQ(work.Total(), text.size());
        EXPECT_EQ(work.Done(), static_cast<long long>(text.size()));

        std::stop_source stop;
        WorkControl stopped(stop.get_token());
        // Stop is requested before the read begins.
        stop.request_stop();
        MeasuredSpectrum kept;
        // A mark to show whether the refused read wrote into the spectrum; it must still be there
        // afterwards.
        kept.unit = "kept";
        const SpectrumReadResult refused = ParseMeasuredSpectrum(text, kept, {}, &stopped);
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.message, kReadStopped);
        EXPECT_EQ(kept.unit, "kept");
        // Stopped at its first look, a few thousand lines in.
        EXPECT_GT(stopped.Done(), 0);
        // Some bytes are counted before the first check for a stop, but less than a quarter of the
        // text.
        EXPECT_LT(stopped.Done(), static_cast<long long>(text.size() / 4));
    }

    // A file too: it stops before its text is looked at.
    const TemporaryFolder folder;
    WriteBytes(folder / "scan.txt", "28\t1e-9\n");
    std::stop_source stop;
    WorkControl stopped(stop.get_token());
    stop.request_stop();
    MeasuredSpectrum kept;
    const SpectrumReadResult refused = ReadMeasuredSpectrumFile(folder / "scan.txt", kept, {}, &stopped);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, kReadStopped);
    // A stopped file read leaves the spectrum without points.
    EXPECT_EQ(kept.pointCount, 0);
}

TEST(ScanFile, NamesTheLineThatCannotBeRead)
{
    struct Case {
        const char* name;
        std::string_view text;
        int line;
        std::string_view message;
    };
    const Case cases[] = {
        {"SRS", "Residual Gas Analyzer Software\nUnits, Torr\n\n 1.00, 1.0E-012,\n 1.10, abc,\n", 5,
         "Line 5 could not be read: \"1.10, abc,\". The intensity \"abc\" is not a number."},
        {"QUADERA", "Sourcefile\ta.qmp\nTask Name\tScan\nMass [amu]\tIon Current [A]\n1,0\t2,0e-012\n1,03125\t2,0x\n", 5,
         "Line 5 could not be read: \"1,03125?2,0x\". The intensity \"2,0x\" is not a number."},
        {"QUADERA numbers outside a block", "Sourcefile\ta.qmp\n\n28\t1e-9\nTask Name\tScan\n", 3,
         "Line 3 could not be read: \"28?1e-9\". The line holds numbers outside a table of masses."},
        {"Extorr", "<ConfigurationData/>\r\n2024/01/01 00:00:00.000, 28.000, 1e-9,\r\n2024/01/01 00:00:00.100, -2, 1e-9,\r\n",
         3, "Line 3 could not be read: \"2024/01/01 00:00:00.100, -2, 1e-9,\". The mass -2 is negative."},
        {"PV MassSpec", "EXPORTED SCAN DATA\nTime Relative (sec)\tStep\t1.00\t2.00\n0.5\t1\t1e-9\tn/a\n", 3,
         "Line 3 could not be read: \"0.5?1?1e-9?n/a\". The intensity \"n/a\" is not a number."},
        {"PV MassSpec without its table", "EXPORTED SCAN DATA\nFrom 0 to 90\n", 0,
         "The table of scans is missing: no line starts with \"Time Relative\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading reading = Parse(c.text);
        EXPECT_FALSE(reading.result.ok);
        EXPECT_EQ(reading.result.line, c.line);
        EXPECT_EQ(reading.result.message, c.message);
    }
}

// ---- Files saved by RGA programs, where this machine has them

fs::path RealScans()
{
    // The directory from a compile-time macro; the tests check whether it exists before walking
    // it.
    return fs::path(MOLVANE_REAL_SCANS_DIR);
}

// A scan kept as its whole masses gives the spectrum its points give, and
// holds no mass past the first and last that the reduction touched.
void ExpectKeptAsReduced(const ScanReading& scan, const ScanTrace& trace)
{
    // What reducing the trace directly gives, to compare against what the scan kept.
    MeasuredSpectrum fromPoints;
    ReduceTrace(trace, fromPoints);
    MeasuredSpectrum kept;
    // ReduceInto must give bin for bin what ReduceTrace gives, including flank, overflow and count
    // fields.
    scan.ReduceInto(kept);
    EXPECT_EQ(kept.intensity, fromPoints.intensity);
    EXPECT_EQ(kept.reported, fromPoints.reported);
    EXPECT_EQ(kept.overflowed, fromPoints.overflowed);
    EXPECT_EQ(kept.flank, fromPoints.flank);
    EXPECT_EQ(kept.pointCount, fromPoints.pointCount);
    EXPECT_EQ(kept.outOfRangeCount, fromPoints.outOfRangeCount);
    EXPECT_EQ(kept.smallestReported, fromPoints.smallestReported);
    // hasPoints follows whether the trace had any masses at all, readable or not.
    EXPECT_EQ(scan.hasPoints, !trace.masses.empty());
    EXPECT_EQ(scan.complete, trace.complete);
    EXPECT_EQ(scan.time, trace.time);
    EXPECT_EQ(scan.fullScale, trace.fullScale);
    // marks and flank run alongside intensity, one entry per kept bin.
    ASSERT_EQ(scan.marks.size(), scan.intensity.size());
    ASSERT_EQ(scan.flank.size(), scan.intensity.size());
    // A bin counts as touched if it is marked, is a flank, or holds any value; signbit catches
    // −0.0, which compares equal to 0.0.
    const auto touched = [&](std::size_t i) {
        return scan.marks[i] != 0 || scan.flank[i] != 0 || std::signbit(scan.intensity[i]) || scan.intensity[i] != 0.0;
    };
    // A scan with no kept bins passes; otherwise its first and last bins must both be touched, so
    // nothing untouched is stored at either end.
    if (!scan.intensity.empty()) {
        EXPECT_TRUE(touched(0));
        EXPECT_TRUE(touched(scan.intensity.size() - 1));
    }
}

TEST(ScanSet, KeepsEachScanAsItsWholeMasses)
{
    ScanTrace overflowing;
    for (int tenth = 350; tenth <= 420; ++tenth) {
        const double mass = tenth / 10.0;
        // Ar at 40 over a 1e-13 floor, held at 1e-9 near its top, with fullScale and a relative
        // time set so both must be carried over.
        double value = 1e-13 + 5e-9 * std::exp(-std::pow((mass - 40.0) / 0.5, 2));
        if (value >= 1e-9) {
            value = 1e-9;
            // The index is taken before the push_back below, so it is this point's own.
            overflowing.overflowed.push_back(overflowing.masses.size());
        }
        overflowing.masses.push_back(mass);
        overflowing.values.push_back(value);
    }
    overflowing.fullScale = 1e-9;
    overflowing.time = ReadingTime{12.5, false};
    const struct {
        const char* name;
        ScanTrace trace;
    } cases[] = {
        {"no points", {{}, {}, false}},
        {"no readable point", {{std::nan(""), 3.0}, {1.0, std::nan("")}, true}},
        {"only out of range", {{-2.0, 700.0}, {1.0, 2.0}, true}},
        {"a flank beside a peak past the range", overflowing},
        {"bars at both ends", {{0.0, 1.0, 499.0}, {-1.0, 2e-12, 3e-12}, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanSet set;
        set.keepTraces = true;
        // Add takes the trace by move, so a copy goes in and c.trace stays whole for the
        // comparison.
        ScanTrace copy = c.trace;
        set.Add(std::move(copy));
        ASSERT_EQ(set.traces.size(), 1u);
        // With keepTraces set, the stored trace keeps every value it was given.
        EXPECT_EQ(set.traces[0].values.size(), c.trace.values.size());
        ExpectKeptAsReduced(set.scans[0], c.trace);
    }
}

// Every layout's scans, fixtures and real files: kept as whole masses, the
// same with or without the points, and as the points reduce.
TEST(ScanSet, EveryLayoutKeepsItsScansAsTheirPointsReduce)
{
    std::vector<fs::path> files;
    for (const char* name : {"srs_analog.txt", "srs_histogram.txt", "quadera_scan.asc", "quadera_mid_scan.asc",
                             "quadera_both.asc", "extorr.csv", "extorr_trend_then_sweep.csv", "pv_scan.dat"})
        files.push_back(Fixture(name));
    if (fs::is_directory(RealScans())) {
        // Every file under the real directory except notes, so new real files are covered without
        // changing the test.
        for (const auto& entry : fs::recursive_directory_iterator(RealScans())) {
            if (entry.is_regular_file() && entry.path().extension() != ".md")
                files.push_back(entry.path());
        }
    }
    int read = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const std::string bytes = ReadBytes(file.string());
        ScanSet kept;
        kept.keepTraces = true;
        ScanSet plain;
        const SpectrumReadResult keptResult = ReadScanSet(bytes, kept);
        // The same bytes read twice, with and without keeping traces, so the two results can be
        // compared.
        const SpectrumReadResult plainResult = ReadScanSet(bytes, plain);
        EXPECT_EQ(keptResult.ok, plainResult.ok);
        // Files refused in one read must be refused in the other too; the refused ones are trends.
        if (!plainResult.ok)
            continue;  // a trend
        ++read;
        EXPECT_TRUE(plain.traces.empty());
        // Keeping the traces must not change the scans.
        EXPECT_TRUE(kept.scans == plain.scans);
        ASSERT_EQ(kept.traces.size(), kept.scans.size());
        for (std::size_t i = 0; i < kept.scans.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectKeptAsReduced(kept.scans[i], kept.traces[i]);
        }
    }
    // The listed fixtures alone must give at least eight successful reads, with or without the
    // real directory.
    EXPECT_GE(read, 8);
}

TEST(RealScanFiles, ReadAsTheirProgramsMeantThem)
{
    // Skips the whole test when the real directory is absent, unlike the loops above that only add
    // what exists.
    if (!fs::is_directory(RealScans()))
        GTEST_SKIP() << RealScans() << " is not here";

    const Reading srs = ReadFile(RealScans() / "srs-ascii" / "rga-massscan-test.txt");
    ASSERT_TRUE(srs.result.ok) << srs.result.message;
    const MeasuredSpectrum& s = srs.spectrum;
    EXPECT_EQ(s.format, "srs-ascii");
    EXPECT_EQ(s.unit, "Torr");
    EXPECT_EQ(s.pointCount, 641);
    EXPECT_EQ(ReportedMasses(s).front(), 1);
    EXPECT_EQ(ReportedMasses(s).back(), 65);
    // The apexes (2.2, 28.1, 40.3, 44.3), and beside them no flank.
    EXPECT_DOUBLE_EQ(s.At(2), 4.09e-9);
    EXPECT_DOUBLE_EQ(s.At(28), 7.15e-10);
    EXPECT_DOUBLE_EQ(s.At(40), 2.19e-11);
    EXPECT_DOUBLE_EQ(s.At(44), 4.58e-10);
    // Beside the big apexes the flank masses take the trace at the whole mass or their own small
    // apex; the half-mass values in the notes are the flank readings that are not used.
    EXPECT_DOUBLE_EQ(s.At(3), 5.24e-12);   // the trace at 3.0, not 2.5's 7.79e-10
    EXPECT_DOUBLE_EQ(s.At(29), 1.16e-11);  // its own small apex at 29.3, not 28.5's flank
    EXPECT_DOUBLE_EQ(s.At(41), 4.76e-12);  // a small apex at 41.3, not 40.5's flank at 7.98e-12
    EXPECT_DOUBLE_EQ(s.At(45), 3.72e-12);  // the trace at 45.0, not 44.5's 1.36e-10
    // Near 4 the trace holds only noise below zero, and the mass reads 0.
    EXPECT_EQ(s.At(4), 0.0);               // only noise below zero near 4

    for (const char* trend : {"srs-ascii/rga-timeseries-test.txt", "quadera-asc/20221128 134958 TGA MS Megan.asc"}) {
        SCOPED_TRACE(trend);
        EXPECT_EQ(ReadFile(RealScans() / trend).result.message, kTrend);
    }

    for (const char* pv : {"pv-massspec-dat/1_FC_1E-4.dat", "pv-massspec-dat/1_SEM_5E-6.dat"}) {
        SCOPED_TRACE(pv);
        const Reading reading = ReadFile(RealScans() / pv);
        ASSERT_TRUE(reading.result.ok) << reading.result.message;
        EXPECT_EQ(reading.spectrum.format, "pv-massspec-dat");
        EXPECT_EQ(reading.spectrum.unit, "");
        EXPECT_EQ(reading.spectrum.scanCount, 3);
        EXPECT_EQ(reading.spectrum.scanIndex, 1);  // the rows after it are all -nan
        EXPECT_EQ(reading.spectrum.pointCount, 899);
        EXPECT_FALSE(reading.spectrum.Reported(0));  // the trace starts at 0.2
        EXPECT_TRUE(reading.spectrum.Reported(90));
        // The third scan is all marks, so naming it finds nothing to read.
        EXPECT_EQ(ReadFile(RealScans() / pv, 3).result.message, "Scan 3 of 3 holds no values.");
    }

    struct Sac {
        const char* file;
        std::string_view unit;
        int scans;
    };
    for (const Sac& sac : {Sac{"quadstar-sac/airdemo.sac", "cps", 21}, Sac{"quadstar-sac/test.sac", "A", 188}}) {
        SCOPED_TRACE(sac.file);
        const Reading reading = ReadFile(RealScans() / sac.file);
        ASSERT_TRUE(reading.result.ok) << reading.result.message;
        EXPECT_EQ(reading.spectrum.format, "quadstar-sac");
        EXPECT_EQ(reading.spectrum.unit, sac.unit);
        EXPECT_EQ(reading.spectrum.scanCount, sac.scans);
        // By default the last scan is read, so in these files the last one is complete.
        EXPECT_EQ(reading.spectrum.scanIndex, sac.scans);
    }
}

}  // namespace
}  // namespace molvane
