/*
 * Tests for reading trends, per-channel values over time, from several RGA export layouts, and for
 * the parts of that path: the split, threaded row reader behind ReadTrendBytes and ReadTrendFile,
 * the fast decimal parser, the line streamer, channel summaries and CSV export of a trend view.
 * Expected trends are TrendCase tables checked by ExpectTrend within a small tolerance, while
 * split and file reads are checked bit for bit against a one-part read by ExpectSameRead. Fixtures
 * come from the folder in MOLVANE_SCAN_FIXTURES; tests on real exports skip when the file is
 * absent.
 */
#include "analysis/trend.h"
#include "analysis/work_control.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "analysis/readers/line_source.h"
#include "analysis/readers/reader_text.h"
#include "document/trend_report.h"
#include "element_data/file_io.h"
#include "test_support.h"

namespace molvane {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TemporaryFolder;
using testing::WriteBytes;

// Full path of a fixture in the folder the build names in MOLVANE_SCAN_FIXTURES; nothing here
// checks that the file exists.
std::string Fixture(const char* name)
{
    return (fs::path(MOLVANE_SCAN_FIXTURES) / name).string();
}

// One channel as a test expects it; NaN in values for a cell not measured.
struct ExpectedChannel {
    std::string label;
    // nullopt for a channel named by a gas or a total, which carries no mass.
    std::optional<double> mass;
    // True for a total-pressure channel.
    bool total;
    std::vector<double> values;
    std::vector<double> times;  // empty: the set's shared times
};

// One fixture and the whole TrendSet it must read to; channels are matched by position, in file
// order.
struct TrendCase {
    const char* name;
    const char* fixture;
    ScanLayout layout;
    std::string unit;
    std::optional<double> start;  // on the file's clock
    // The times every channel shares; empty in the cases where each channel carries its own.
    std::vector<double> times;
    std::vector<ExpectedChannel> channels;
};

// Marks a cell expected not measured: ExpectSameValues then demands NaN instead of a near value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The size is asserted first, so a short actual vector returns before it is indexed past its end.
void ExpectSameValues(const std::vector<double>& actual, const std::vector<double>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Puts the failing index into every failure message below.
        SCOPED_TRACE(i);
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(actual[i])) << actual[i];
        else
            EXPECT_NEAR(actual[i], expected[i], std::abs(expected[i]) * 1e-9 + 1e-9);
    }
}

// The start must be a clock time within a millisecond; a channel that does not have its own times
// must have an empty times vector, because its times are compared with the case's empty list.
void ExpectTrend(const TrendSet& set, const TrendCase& expected)
{
    EXPECT_EQ(set.layout, expected.layout);
    EXPECT_EQ(set.unit, expected.unit);
    // Asserted so that start is dereferenced below only when both sides have one.
    ASSERT_EQ(set.start.has_value(), expected.start.has_value());
    if (expected.start) {
        EXPECT_TRUE(set.start->clock);
        EXPECT_NEAR(set.start->seconds, *expected.start, 1e-3);
    }
    ExpectSameValues(set.times, expected.times);
    // Asserted before the loop so channels is never indexed past its end.
    ASSERT_EQ(set.channels.size(), expected.channels.size());
    for (std::size_t i = 0; i < expected.channels.size(); ++i) {
        const TrendChannel& channel = set.channels[i];
        const ExpectedChannel& want = expected.channels[i];
        SCOPED_TRACE(want.label);
        EXPECT_EQ(channel.label, want.label);
        EXPECT_EQ(channel.mass, want.mass);
        EXPECT_EQ(channel.total, want.total);
        ExpectSameValues(channel.values, want.values);
        EXPECT_EQ(channel.ownTimes, !want.times.empty());
        ExpectSameValues(channel.times, want.times);
    }
}

const std::vector<TrendCase>& TrendCases()
{
    // Built once, on the first call. With shared times a cut last row leaves NaN in the cells it
    // misses, as for Oxygen and 40; with per-channel times it shortens the channels it did not
    // reach, as channel 18 has two values where the others have three.
    static const std::vector<TrendCase> cases = {
        {"SRS",
         "srs_trend.txt",
         ScanLayout::SrsAscii,
         "Torr",
         1709550160.0,  // Mar 04, 2024 11:02:40 AM
         {0.0, 3.015, 6.030},
         {{"Water", 18.0, false, {4.1e-10, 4.0e-10, 4.2e-10}, {}},
          {"Nitrogen", 28.0, false, {6.9e-10, 7.0e-10, 6.8e-10}, {}},
          {"CO2", 44.0, false, {5.2e-11, 5.0e-11, 5.5e-11}, {}}}},
        // Total pressure at mass 0, a nameless channel named by its mass, a
        // cell not measured, a cut last row; 12:10 AM is just after midnight.
        {"SRS cut, total",
         "srs_trend_cut.txt",
         ScanLayout::SrsAscii,
         "mbar",
         1736035800.0,
         {0.0, 2.0, 4.0, 6.0},
         {{"Total Pressure", std::nullopt, true, {2.0e-7, 2.1e-7, 2.2e-7, 2.3e-7}, {}},
          {"Oxygen", 32.0, false, {1.1e-8, kNaN, 1.3e-8, 1.4e-8}, {}},
          {"40", 40.0, false, {3.0e-9, 3.1e-9, 3.2e-9, kNaN}, {}}}},
        // Day-first rows (both orders fit; Time Relative cannot tell), by mass and by gas.
        {"QUADERA day-first",
         "quadera_trend.asc",
         ScanLayout::QuaderaAscii,
         "A",
         1709575200.0,
         {},
         {{"14", 14.0, false, {1.2e-12, 1.2e-12, 1.2e-12}, {0.0, 4.0, 8.0}},
          {"Water", std::nullopt, false, {3.4e-11, 3.4e-11, 3.4e-11}, {1.2, 5.2, 9.2}},
          {"Argon", std::nullopt, false, {-5.0e-14, -5.0e-14, -5.0e-14}, {2.4, 6.4, 10.4}}}},
        // Month-first rows (13 cannot be a month); the header's 12-hour
        // start gives the fractions of a second; the last row is cut.
        {"QUADERA month-first",
         "quadera_trend_monthfirst.asc",
         ScanLayout::QuaderaAscii,
         "mbar",
         1618320155.641,
         {},
         {{"T", std::nullopt, false, {251.5421, 252.0, 252.5}, {0.359, 2.359, 4.359}},
          {"Nitrogen/Carbonmonoxide", std::nullopt, false, {1.855703e-6, kNaN, 1.9e-6}, {0.812, 2.812, 4.812}},
          {"18", 18.0, false, {4.0e-8, 4.1e-8}, {1.5, 3.5}}}},
        // Rows across midnight: only month-first keeps the clock with Time Relative.
        {"QUADERA month-first by Time Relative",
         "quadera_trend_midnight.asc",
         ScanLayout::QuaderaAscii,
         "A",
         1614902397.5,
         {},
         {{"28", 28.0, false, {1.0e-10, 1.1e-10}, {0.6, 4.6}},
          {"Total", std::nullopt, true, {5.0e-9, 5.1e-9}, {1.7, 5.7}}}},
        // A scan export's MID table is its trend; the scan block is not.
        {"QUADERA MID before scans",
         "quadera_both.asc",
         ScanLayout::QuaderaAscii,
         "A",
         1709547940.0,
         {},
         {{"28", 28.0, false, {5.0e-10, 5.2e-10}, {0.0, 10.0}}, {"44", 44.0, false, {2.0e-12, 2.1e-12}, {0.5, 10.5}}}},
        // No mode: rows at mass 999 alone are a trend.
        {"Extorr total pressure",
         "extorr_trend.csv",
         ScanLayout::ExtorrCsv,
         "Torr",
         1709548804.932,
         {},
         {{"999", std::nullopt, true, {8.0e-9, 8.1e-9, 8.2e-9, 8.3e-9}, {0.0, 0.137, 0.274, 0.411}}}},
    };
    return cases;
}

// Each fixture is read twice, streamed from its path and from its bytes in memory, and both reads
// must match the same case.
TEST(ReadTrendFile, ReadsEachLayout)
{
    for (const TrendCase& c : TrendCases()) {
        SCOPED_TRACE(c.name);
        TrendSet set;
        const SpectrumReadResult result = ReadTrendFile(Fixture(c.fixture), set);
        // An ASSERT inside the loop ends the whole test at the first failing case, so later cases
        // are not run.
        ASSERT_TRUE(result.ok) << result.message;
        ExpectTrend(set, c);
        // The bytes give the same trend as the streamed file.
        TrendSet fromBytes;
        ASSERT_TRUE(ReadTrendBytes(ReadBytes(Fixture(c.fixture)), fromBytes).ok);
        ExpectTrend(fromBytes, c);
    }
}

// Mode="Trend" blocks cycle through eight masses with 999 the total
// pressure; a sweep block after them is no part of the trend.
TEST(ReadTrendFile, ExtorrTrendBlocks)
{
    // The order of masses within each cycle; 999, last, is the total pressure.
    const std::vector<double> masses = {2, 12, 16, 17, 28, 40, 44, 999};
    const std::vector<double> first = {3.1e-9, 2.0e-11, 4.0e-11, 1.2e-10, 6.0e-10, 9.0e-12, 2.5e-11, 1.1e-8};
    for (const char* fixture : {"extorr_trend_mode.csv", "extorr_trend_then_sweep.csv"}) {
        SCOPED_TRACE(fixture);
        // Only the Trend-mode file has a cut last cycle; the file with a sweep ends its trend
        // after two whole cycles.
        const bool cut = std::string(fixture) == "extorr_trend_mode.csv";
        TrendSet set;
        const SpectrumReadResult result = ReadTrendFile(Fixture(fixture), set);
        ASSERT_TRUE(result.ok) << result.message;
        EXPECT_EQ(set.unit, "Torr");
        ASSERT_TRUE(set.start);
        EXPECT_NEAR(set.start->seconds, 1709548800.0, 1e-3);
        // Every Extorr channel carries its own times, so the set's shared times stay empty.
        EXPECT_TRUE(set.times.empty());
        ASSERT_EQ(set.channels.size(), masses.size());
        for (std::size_t i = 0; i < masses.size(); ++i) {
            const TrendChannel& channel = set.channels[i];
            SCOPED_TRACE(channel.label);
            EXPECT_TRUE(channel.ownTimes);
            EXPECT_EQ(channel.total, masses[i] == 999);
            // 999 marks the total, which has no mass.
            EXPECT_EQ(channel.mass, masses[i] == 999 ? std::nullopt : std::optional<double>(masses[i]));
            // Three cycles, the cut one short of its last row; two cycles before the sweep.
            const std::size_t rows = cut ? (masses[i] == 999 ? 2u : 3u) : 2u;
            ASSERT_EQ(channel.values.size(), rows);
            ASSERT_EQ(channel.times.size(), rows);
            // Within a cycle each mass is read 0.25 s after the one before, and a cycle repeats
            // after 2 s: mass 28, the fifth (i = 4), reads at 1.0 and 3.0.
            EXPECT_NEAR(channel.times[0], 0.25 * static_cast<double>(i), 1e-6);
            EXPECT_NEAR(channel.times[1], 2.0 + 0.25 * static_cast<double>(i), 1e-6);
            EXPECT_DOUBLE_EQ(channel.values[0], first[i]);
            // Mass 12's second cell is not measured; every other second reading is 1.1 times the
            // first, within 0.1 %, e.g. mass 2 reads about 3.41e-9.
            if (masses[i] == 12)
                EXPECT_TRUE(std::isnan(channel.values[1]));
            else
                EXPECT_NEAR(channel.values[1], first[i] * 1.1, first[i] * 1e-3);
        }
    }
}

// Scans of every layout, and bare two-column text, all give the same message; text of no known
// layout gives another. Messages are compared word for word.
TEST(ReadTrendFile, RefusesWhatHoldsNoTrend)
{
    const struct {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"SRS scan", ReadBytes(Fixture("srs_analog.txt")), "The file holds scans, not a trend."},
        {"QUADERA scan", ReadBytes(Fixture("quadera_scan.asc")), "The file holds scans, not a trend."},
        {"Extorr sweeps", ReadBytes(Fixture("extorr.csv")), "The file holds scans, not a trend."},
        {"columns", "1 2\n2 3\n", "The file holds scans, not a trend."},
        {"nothing", "hello\n", "The file is in no layout Molvane reads a trend from."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrendSet set;
        const SpectrumReadResult result = ReadTrendBytes(c.bytes, set);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, c.message);
    }
}

// A broken row that is not the last fails the read at its 1-based line number, where a cut last
// row is read.
TEST(ReadTrendFile, BrokenRowsBeforeTheLastFail)
{
    const std::string srsHead = "Residual Gas Analyzer Software\nPressure vs Time Scan Setup:\nUnits, Torr\n"
                                "Channel, Mass(amu), Name\n1, 18, Water\n2, 28, N2\n\n";
    const std::string midHead = "Sourcefile\tx.qmp\n\t\t18\t\t\t28\t\n"
                                "Time\tTime Relative [s]\tIon Current [A]\tTime\tTime Relative [s]\tIon Current [A]\n";
    const struct {
        const char* name;
        std::string bytes;
        int line;
    } cases[] = {
        {"SRS short row", srsHead + "0, 1e-9, 2e-9,\n1, 1e-9,\n2, 1e-9, 2e-9,\n", 9},
        {"SRS word for a value", srsHead + "0, 1e-9, high,\n1, 1e-9, 2e-9,\n", 8},
        {"SRS row too long", srsHead + "0, 1e-9, 2e-9, 3e-9,\n", 8},
        {"SRS time not a number", srsHead + "0, 1e-9, 2e-9,\nnan, 1e-9, 2e-9,\n", 9},
        {"QUADERA short row",
         midHead + "04.03.2024 18:00:00\t0\t1e-9\n04.03.2024 18:00:04\t4\t1e-9\t04.03.2024 18:00:05\t5\t1e-9\n", 4},
        {"QUADERA broken cell",
         midHead + "04.03.2024 18:00:00\tsoon\t1e-9\t04.03.2024 18:00:01\t1\t1e-9\n", 4},
        {"Extorr broken row",
         "<ConfigurationData>\n<OperatingParameters Mode=\"Trend\"/>\n</ConfigurationData>\n"
         "2024/03/04 10:40:00.000, 28.000, x,\n2024/03/04 10:40:01.000, 28.000, 1e-9,\n",
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrendSet set;
        const SpectrumReadResult result = ReadTrendBytes(c.bytes, set);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.line, c.line) << result.message;
    }
}

// Without a channel table the first row tells how many channels there are,
// and a "Time(s), ..." line names them.
TEST(ReadTrendFile, SrsWithoutAChannelTable)
{
    // Four lines and no channel table; the optional naming line follows.
    const std::string head = "Residual Gas Analyzer Software\nPressure vs Time Scan Setup:\nUnits, Torr\n\n";
    const struct {
        const char* name;
        std::string header;
        std::vector<std::string> labels;
        // A numeric label also gives the channel's mass; a gas name, or a made-up Channel n label,
        // gives none.
        std::vector<std::optional<double>> masses;
    } cases[] = {
        {"named", "Time(s), 28, Water\n", {"28", "Water"}, {28.0, std::nullopt}},
        {"unnamed", "", {"Channel 1", "Channel 2"}, {std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrendSet set;
        // Two rows of two values each; the first row's count of values sets the number of
        // channels.
        const SpectrumReadResult result = ReadTrendBytes(head + c.header + "0.5, 1e-9, 2e-9,\n1.5, 3e-9, 4e-9,\n", set);
        ASSERT_TRUE(result.ok) << result.message;
        EXPECT_FALSE(set.start);
        EXPECT_EQ(set.times, (std::vector<double>{0.0, 1.0}));  // from the first row: there is no start
        ASSERT_EQ(set.channels.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(set.channels[i].label, c.labels[i]);
            EXPECT_EQ(set.channels[i].mass, c.masses[i]);
        }
        EXPECT_EQ(set.channels[1].values, (std::vector<double>{2e-9, 4e-9}));
    }
}

// Two reads agree in every double, bit for bit (NaN as NaN), and in any failure.
void ExpectSameRead(const SpectrumReadResult& result, const TrendSet& set, const SpectrumReadResult& wantResult,
                    const TrendSet& want)
{
    // Reads must fail alike, in line and message as well; after a failure nothing else is
    // compared.
    ASSERT_EQ(result.ok, wantResult.ok) << result.message << " / " << wantResult.message;
    EXPECT_EQ(result.line, wantResult.line);
    EXPECT_EQ(result.message, wantResult.message);
    if (!wantResult.ok)
        return;
    // Any NaN maps to one fixed value, so NaN matches NaN whatever its payload, while every other
    // double must match bit for bit, so -0 does not match 0.
    const auto bits = [](const std::vector<double>& values) {
        std::vector<std::uint64_t> out;
        for (const double value : values)
            out.push_back(std::isnan(value) ? 1 : std::bit_cast<std::uint64_t>(value));
        return out;
    };
    EXPECT_EQ(bits(set.times), bits(want.times));
    ASSERT_EQ(set.channels.size(), want.channels.size());
    for (std::size_t i = 0; i < want.channels.size(); ++i) {
        EXPECT_EQ(set.channels[i].label, want.channels[i].label);
        EXPECT_EQ(bits(set.channels[i].values), bits(want.channels[i].values)) << "channel " << i;
    }
}

// A part size of UINT64_MAX on one thread never splits the rows: the reference read.
constexpr TrendSplit kOnePart = {UINT64_MAX, 1};

const std::string kSrsHead = "Residual Gas Analyzer Software\r\nPressure vs Time Scan Setup:\r\nUnits, Torr\r\n"
                             "Channel, Mass(amu), Name\r\n1, 18, Water\r\n2, 28, N2\r\n\r\n";  // 7 lines

// The rows split into parts at every size from a byte up, on one to three
// threads, read to the same trend, or fail on the same line, as in one part.
TEST(ReadTrendSplit, EveryPartSizeReadsAsOnePart)
{
    const struct {
        const char* name;
        std::string rows;
        int line;  // of the failure, 0 for a trend read whole
    } cases[] = {
        {"CR LF", "0, 1e-9, 2e-9,\r\n1, 3e-9, 4e-9,\r\n2, 5e-9, 6e-9,\r\n", 0},
        {"LF, no comma at the ends", "0, 1e-9, 2e-9\n1, 3e-9, 4e-9\n2, 5e-9, 6e-9", 0},
        {"CR alone", "0, 1e-9, 2e-9\r1, 3e-9, 4e-9\r\r2, 5e-9, 6e-9\r", 0},
        {"blank lines and cells not measured", "0, 1e-9, ---,\r\n\r\n   \r\n1, nan, 4e-9,\r\n\r\n2, +5e-9, \"6e-9\",\r\n", 0},
        {"cut last row, blank lines after it", "0, 1e-9, 2e-9,\r\n1, 3e-9, 4e-\r\n\r\n\r\n", 0},
        {"cut last row without a line end", "0, 1e-9, 2e-9,\n1, 3e-9, 4e-9,\n2, 5e-9", 0},
        {"cut row, then a row", "0, 1e-9, 2e-9,\r\n1, 3e-9,\r\n\r\n2, 5e-9, 6e-9,\r\n", 9},
        {"broken line after many rows",
         "0, 1e-9, 2e-9,\r\n1, 3e-9, 4e-9,\r\n2, 5e-9, 6e-9,\r\n3, 7e-9, 8e-9,\r\n4, x, 1e-9,\r\n5, 1e-9, 1e-9,\r\n", 12},
        {"a row without a time", "0, 1e-9, 2e-9,\n1, 3e-9, 4e-9,\nTime, 1e-9, 2e-9,\n", 10},
        {"too many values", "0, 1e-9, 2e-9,\n1, 3e-9, 4e-9, 5e-9,\n", 9},
        {"a byte order mark in a row", "0, 1e-9, 2e-9,\n\xEF\xBB\xBF" "1, 3e-9, 4e-9,\n", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = kSrsHead + c.rows;
        TrendSet whole;
        const SpectrumReadResult wholeResult = ReadTrendBytes(text, whole, kOnePart);
        // The one-part read is first held to the expected line, so every split is compared with a
        // read known to be right.
        EXPECT_EQ(wholeResult.ok, c.line == 0) << wholeResult.message;
        EXPECT_EQ(wholeResult.line, c.line) << wholeResult.message;
        // Part sizes from one byte to one past the rows' length put a part boundary at every
        // offset in the rows, inside a CR LF included.
        for (std::uint64_t partBytes = 1; partBytes <= c.rows.size() + 1; ++partBytes) {
            for (const unsigned threads : {1u, 3u}) {
                SCOPED_TRACE(::testing::Message() << partBytes << " bytes a part, " << threads << " threads");
                TrendSet set;
                const SpectrumReadResult result = ReadTrendBytes(text, set, {partBytes, threads});
                ExpectSameRead(result, set, wholeResult, whole);
            }
        }
    }
}

// A trend of every kind of cell, generated, in a file and as bytes: the
// same doubles from many parts on threads as from one part, and from the
// file (read by offset) as from the bytes.
TEST(ReadTrendSplit, GeneratedTrendReadsAlike)
{
    // Fixed seed: the generated text is the same on every run.
    std::mt19937 random(7);
    std::string text = kSrsHead;
    // Cells beyond plain mantissa and exponent: not measured, signed, quoted, an integer, negative
    // zero and more digits than a double holds.
    const char* odd[] = {"nan", "---", "+1.5e-9", "\"2e-10\"", "7", "-0", "0.1234567890123456789"};
    for (int row = 0; row < 3000; ++row) {
        // Times with one decimal from row % 7, e.g. row 12 gives 12.5.
        text += std::to_string(row) + "." + std::to_string(row % 7) + ",";
        for (int channel = 0; channel < 2; ++channel) {
            text += "  ";
            // About one cell in ten is one of the odd texts; the rest read like 3.42E-012,
            // exponent 10 to 14.
            if (random() % 10 == 0)
                text += odd[random() % std::size(odd)];
            else
                text += std::to_string(1 + random() % 9) + "." + std::to_string(random() % 100) + "E-0" +
                        std::to_string(10 + random() % 5);
            text += ",";
        }
        // Every third row ends in CR LF, the rest in LF, so line ends are mixed within one file.
        text += row % 3 == 0 ? "\r\n" : "\n";
    }
    TrendSet whole;
    const SpectrumReadResult wholeResult = ReadTrendBytes(text, whole, kOnePart);
    ASSERT_TRUE(wholeResult.ok) << wholeResult.message;
    // All 3000 rows must be read, none dropped, before any split is compared.
    ASSERT_EQ(whole.times.size(), 3000u);
    TemporaryFolder folder;
    WriteBytes(folder / "trend.txt", text);
    // A small part of 97 bytes on two threads, 4096 bytes on three, and TrendSplit's defaults.
    for (const TrendSplit split : {TrendSplit{97, 2}, TrendSplit{4096, 3}, TrendSplit{}}) {
        SCOPED_TRACE(split.partBytes);
        TrendSet fromBytes;
        ExpectSameRead(ReadTrendBytes(text, fromBytes, split), fromBytes, wholeResult, whole);
        TrendSet fromFile;
        ExpectSameRead(ReadTrendFile(folder / "trend.txt", fromFile, split), fromFile, wholeResult, whole);
        // Watched, on every thread of the read: the same trend, and all of the file said to be done.
        WorkControl watched;
        TrendSet watchedSet;
        ExpectSameRead(ReadTrendFile(folder / "trend.txt", watchedSet, split, &watched), watchedSet, wholeResult, whole);
        // Progress is counted in bytes: Total is the file's size, and Done must reach all of it.
        EXPECT_EQ(watched.Total(), text.size());
        EXPECT_EQ(watched.Done(), static_cast<long long>(text.size()));
        // Asked to stop: no trend, and the reason says so.
        std::stop_source stop;
        WorkControl stopped(stop.get_token());
        // The stop is asked for before the read begins, so the read must end with kReadStopped
        // however it is split.
        stop.request_stop();
        TrendSet stoppedSet;
        const SpectrumReadResult result = ReadTrendFile(folder / "trend.txt", stoppedSet, split, &stopped);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, kReadStopped);
        // A stopped read leaves no channels behind in the set.
        EXPECT_TRUE(stoppedSet.channels.empty());
    }
}

// A line too long in a later part is named by its number in the file.
TEST(ReadTrendSplit, LineTooLongInALaterPart)
{
    std::string text = kSrsHead;
    for (int row = 0; row < 100; ++row)
        text += std::to_string(row) + ", 1e-9, 2e-9,\n";
    text += std::string(reading::LineSource::kMaxLine + (2u << 20), '1') + "\n";
    TemporaryFolder folder;
    WriteBytes(folder / "long.txt", text);
    // Whole, and in 500-byte parts on two threads where the long line lies far into a later part,
    // yet its number counts from the start of the file.
    for (const TrendSplit split : {kOnePart, TrendSplit{500, 2}}) {
        TrendSet set;
        const SpectrumReadResult result = ReadTrendFile(folder / "long.txt", set, split);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.line, 108);
        EXPECT_EQ(result.message, "The line is longer than 16 MiB.");
    }
}

// Plain decimals read to the doubles std::from_chars gives, bit for bit;
// any other text is left to it.
TEST(ReadDecimal, SameDoublesAsFromChars)
{
    // Returns whether ReadDecimal took the text; only then must from_chars have read all of it, to
    // the same bits. Text ReadDecimal declines goes unchecked here.
    const auto check = [](const std::string& text) {
        SCOPED_TRACE(text);
        double fast = 0.0;
        double general = 0.0;
        const auto [stop, error] =
            std::from_chars(text.data(), text.data() + text.size(), general, std::chars_format::general);
        const bool readable = error == std::errc() && stop == text.data() + text.size();
        if (!reading::ReadDecimal(text, fast))
            return false;
        EXPECT_TRUE(readable);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(general));
        return true;
    };
    // Each of these is either declined or read exactly as from_chars reads it: signed zero, values
    // that need correct rounding, the smallest subnormal and normal. For 1e-400 and 1e400
    // from_chars reports out of range, so ReadDecimal must decline them.
    for (const char* text : {"0", "-0", "0.000", "12.004", "3000996.999", "1.00E-009", "8.99e-12", "-5.5E+3",
                             "9007199254740993", "0.30000000000000004", "1e22", "1e23", "4.9e-324", "2.2250738585072014e-308",
                             "123456789012345678e-30", "1e-400", "1e400"})
        check(text);
    // Text ReadDecimal must decline: empty, a lone sign, a leading plus, a point without a digit
    // on one side, an exponent without digits, a comma, words, hex, trailing text and a 20-digit
    // integer.
    for (const char* text : {"", "-", "+1", ".5", "1.", "1e", "1e+", "--1", "1,5", "nan", "inf", "0x10", "1e5x",
                             "12345678901234567890"})
        EXPECT_FALSE(check(text));
    std::mt19937_64 random(11);
    int read = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string text = random() % 4 == 0 ? "-" : "";
        // A mantissa of up to 12 digits shifted right by up to 39 bits, so short ones come up
        // often; a sign, fraction and exponent are each added half the time.
        text += std::to_string(random() % 1000000000000ull >> (random() % 40));
        if (random() % 2 == 0)
            text += "." + std::to_string(random() % 100000000ull);
        if (random() % 2 == 0)
            text += (random() % 2 ? "E" : "e") + std::string(random() % 2 ? "-" : "") + std::to_string(random() % 40);
        read += check(text) ? 1 : 0;
    }
    EXPECT_GT(read, 150000);  // most are plain enough for the fast way
}

// The median among the values of its bins is the median of them all, for
// values bunched in one bin, spread over signs and magnitudes, or with gaps.
TEST(TrendSummary, MedianAsBySorting)
{
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const struct {
        const char* name;
        std::function<double()> draw;
    } cases[] = {
        {"one bin", [&] { return 1.0 + 1e-6 * static_cast<double>(random() % 4); }},
        {"pressures", [&] { return std::pow(10.0, -12.0 + 4.0 * unit(random)); }},
        {"both signs, zeros, infinities",
         [&] {
             const double draws[] = {0.0, -0.0, HUGE_VAL, -HUGE_VAL, kNaN};
             return random() % 5 == 0 ? draws[random() % 5] : (unit(random) - 0.5) * 1e-9;
         }},
    };
    for (const auto& c : cases) {
        // One to three values, and a large odd and even count, so both median rules and the
        // smallest sets are tried.
        for (const std::size_t count : {1u, 2u, 3u, 1000u, 1001u}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << count);
            TrendSet set;
            TrendChannel channel;
            for (std::size_t i = 0; i < count; ++i) {
                set.times.push_back(static_cast<double>(i));
                channel.values.push_back(c.draw());
            }
            std::vector<double> sorted;
            // NaN cells are dropped first: count, minimum, median and maximum cover measured
            // values only.
            std::copy_if(channel.values.begin(), channel.values.end(), std::back_inserter(sorted),
                         [](double value) { return !std::isnan(value); });
            std::sort(sorted.begin(), sorted.end());
            const TrendChannelSummary summary = SummariseChannel(set, channel);
            ASSERT_EQ(summary.count, sorted.size());
            if (sorted.empty())
                continue;
            const std::size_t half = sorted.size() / 2;
            // An even count takes the mean of the middle two, e.g. 1, 2, 3, 4 gives 2.5.
            const double median = sorted.size() % 2 == 1 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2.0;
            EXPECT_EQ(summary.median, median);
            EXPECT_EQ(summary.minimum, sorted.front());
            EXPECT_EQ(summary.maximum, sorted.back());
            // Summarised together, each of two identical channels must get the single summary.
            set.channels = {channel, channel};
            const std::vector<TrendChannelSummary> both = SummariseChannels(set, 2);
            ASSERT_EQ(both.size(), 2u);
            EXPECT_EQ(both[1].median, summary.median);
            EXPECT_EQ(both[1].lastTime, summary.lastTime);
        }
    }
}

TEST(TrendSummary, SpansAndMedianOverMeasuredValues)
{
    TrendSet set;
    set.times = {0.0, 1.0, 2.0, 3.0, 4.0};
    TrendChannel channel;
    channel.values = {kNaN, 4.0, 1.0, 3.0, kNaN};
    // firstTime and lastTime are the times of the first and last measured cells, 1 and 3, not of
    // the set; the median of 4, 1, 3 is 3.
    const TrendChannelSummary odd = SummariseChannel(set, channel);
    EXPECT_EQ(odd.count, 3u);
    EXPECT_EQ(odd.firstTime, 1.0);
    EXPECT_EQ(odd.lastTime, 3.0);
    EXPECT_EQ(odd.minimum, 1.0);
    EXPECT_EQ(odd.median, 3.0);
    EXPECT_EQ(odd.maximum, 4.0);
    // With 10 at time 4 the values 1, 3, 4, 10 have median (3 + 4) / 2 = 3.5.
    channel.values[4] = 10.0;
    EXPECT_EQ(SummariseChannel(set, channel).median, 3.5);
    // A channel with no measured cell gives a count of 0.
    channel.values.assign(5, kNaN);
    EXPECT_EQ(SummariseChannel(set, channel).count, 0u);
}

TEST(LineSource, StreamsLinesAcrossPieces)
{
    TemporaryFolder folder;
    // Lines longer than a piece, every kind of line end, a CR LF split
    // between two pieces, and a last line without an end.
    std::string text = "\xEF\xBB\xBFhead\r\n";
    // The byte order mark before head is not part of the first line.
    std::vector<std::string> expected = {"head"};
    // One MiB, the piece size the long lines are laid out against.
    const std::size_t piece = 1u << 20;
    // The 9 bytes of mark, head and CR LF plus 2^20 − 10 a's put the CR at offset 2^20 − 1 and its
    // LF at 2^20, the first byte of the next piece.
    std::string longLine(piece - text.size() - 1, 'a');  // its CR ends the first piece
    text += longLine + "\r\n";
    expected.push_back(longLine);
    text += std::string(piece + 10, 'b') + "\n";
    expected.push_back(std::string(piece + 10, 'b'));
    // Two lone CRs end two empty lines; last has no line end, which Unended reports after the
    // loop.
    text += "\r\rlast";
    expected.insert(expected.end(), {"", "", "last"});
    WriteBytes(folder / "lines.txt", text);

    for (const bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile);
        FileReader file(folder / "lines.txt");
        std::optional<reading::LineSource> lines;
        // The same lines must come from a file source, limited to kMaxTrendBytes, and from a view
        // of the text in memory.
        if (fromFile)
            lines.emplace(file, kMaxTrendBytes);
        else
            lines.emplace(std::string_view(text));
        std::vector<std::string> got;
        while (lines->Next())
            got.emplace_back(lines->Raw());
        EXPECT_EQ(got, expected);
        EXPECT_TRUE(lines->Unended());
        EXPECT_FALSE(lines->TooLarge());
    }
    FileReader file(folder / "lines.txt");
    // A limit of 1000 bytes, far below the file's size, makes the first Next fail and TooLarge
    // report why.
    reading::LineSource limited(file, 1000);
    EXPECT_FALSE(limited.Next());
    EXPECT_TRUE(limited.TooLarge());
}

// A pipe is read once: its layout is told from the first piece of its lines.
TEST(ReadTrendFile, ReadsFromAPipe)
{
    TemporaryFolder folder;
    const std::string pipe = folder / "pipe";
    // Opening a named pipe blocks until both ends are open, so the writer runs on its own thread
    // while the reader opens the other end.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto writer = std::async(std::launch::async, [&] { WriteBytes(pipe, ReadBytes(Fixture("srs_trend.txt"))); });
    TrendSet set;
    const SpectrumReadResult result = ReadTrendFile(pipe, set);
    // get waits for the writer to finish and rethrows anything it threw.
    writer.get();
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(set.times.size(), 3u);
    ASSERT_EQ(set.channels.size(), 3u);
    // The third channel's third value, as the SRS fixture case expects.
    EXPECT_EQ(set.channels[2].values[2], 5.5e-11);
}

TEST(ReadTrendFile, RefusesFilesOverTwoGiB)
{
    TemporaryFolder folder;
    {
        // Sparse: no disk is used for the hole.
        WriteBytes(folder / "big.txt", ReadBytes(Fixture("srs_trend.txt")));
        // One byte over kMaxTrendBytes; the real trend at the start of the file does not keep it
        // from being refused.
        fs::resize_file(folder / "big.txt", kMaxTrendBytes + 1);
    }
    TrendSet set;
    const SpectrumReadResult result = ReadTrendFile(folder / "big.txt", set);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, kTrendTooLarge);
}

// Folder of real exports named by the build; tests that use it skip when their file is not there.
fs::path RealScans()
{
    return fs::path(MOLVANE_REAL_SCANS_DIR);
}

TEST(ReadTrendFile, RealSrsTimeseries)
{
    const fs::path path = RealScans() / "srs-ascii/rga-timeseries-test.txt";
    if (!fs::exists(path))
        GTEST_SKIP() << "no real files on this machine";
    TrendSet set;
    const SpectrumReadResult result = ReadTrendFile(path.string(), set);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(set.unit, "Torr");
    ASSERT_TRUE(set.start);
    EXPECT_EQ(set.start->seconds, 1763384604.0);  // Nov 17, 2025 01:03:24 PM
    ASSERT_EQ(set.times.size(), 711u);
    EXPECT_EQ(set.times.back(), 2130.109);
    // Masses in file order: the last two are not in mass order, so channels keep the order of the
    // file.
    const double masses[] = {2, 17, 18, 19, 20, 28, 32, 38, 44, 40};
    ASSERT_EQ(set.channels.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(set.channels[i].mass, masses[i]);
        EXPECT_EQ(set.channels[i].values.size(), 711u);
    }
    EXPECT_EQ(set.channels[0].label, "Hydrogen");
    EXPECT_EQ(set.channels[9].label, "Ar");
    EXPECT_EQ(set.channels[0].values[0], 3.86E-009);
    EXPECT_EQ(set.channels[9].values.back(), 5.62E-011);
}

TEST(ReadTrendFile, RealQuaderaMid)
{
    const fs::path path = RealScans() / "quadera-asc/20221128 134958 TGA MS Megan.asc";
    if (!fs::exists(path))
        GTEST_SKIP() << "no real files on this machine";
    TrendSet set;
    const SpectrumReadResult result = ReadTrendFile(path.string(), set);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(set.unit, "mbar");
    ASSERT_TRUE(set.start);
    EXPECT_EQ(set.start->seconds, 1669643472.0);  // 28/11/2022 13:51:12
    const char* labels[] = {"14", "16", "Water", "Nitrogen/Carbonmonoxide", "Oxygen", "Argon", "Carbondioxide"};
    ASSERT_EQ(set.channels.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(labels[i]);
        EXPECT_EQ(set.channels[i].label, labels[i]);
        // The last row stops after three channels.
        EXPECT_EQ(set.channels[i].values.size(), i < 3 ? 1366u : 1365u);
        // Every channel carries its own times, one per value.
        EXPECT_EQ(set.channels[i].times.size(), set.channels[i].values.size());
    }
    EXPECT_EQ(set.channels[0].mass, 14.0);
    // Water is named by gas, so it carries no mass.
    EXPECT_FALSE(set.channels[2].mass);
    EXPECT_EQ(set.channels[0].values[0], 1.083137e-011);
    EXPECT_EQ(set.channels[2].values[0], -1.415928e-013);
    EXPECT_EQ(set.channels[6].times[0], 3.951);
    EXPECT_EQ(set.channels[2].values.back(), 4.948199e-014);
    EXPECT_EQ(set.channels[2].times.back(), 5431.577);
}

}  // namespace
}  // namespace molvane

namespace molvane {
namespace {

// What a Trend window shows, as CSV: the channels shown, the times within its window.
TEST(TrendCsv, OnlyTheChannelsAndTimesShown)
{
    TrendSet shared;
    shared.times = {0, 10, 20, 30};
    // Two channels on the set's shared times, none with its own.
    shared.channels = {{"28", 28.0, false, "", {1, 2, 3, 4}, false, {}}, {"32", 32.0, false, "", {5, 6, 7, 8}, false, {}}};
    TrendSet own;
    // Each channel with its own times writes a time column before its values; 999 is the total.
    own.channels = {{"28", 28.0, false, "", {1, 2, 3}, true, {0, 10, 20}},
                    {"999", std::nullopt, true, "", {9, 8, 7, 6}, true, {5, 15, 25, 35}}};
    struct Case {
        const char* what;
        const TrendSet& set;
        TrendCsvView view;
        std::string csv;
    };
    // A view holds a list of shown channels, empty for all, and an optional time window that keeps
    // both ends: 10 to 20 keeps 10 and 20. With own times each channel's kept values fill rows in
    // order, so 28's 10, 20 pair with 999's 15, 25.
    const Case cases[] = {
        {"all", shared, {}, "time,28,32\n0,1,5\n10,2,6\n20,3,7\n30,4,8\n"},
        {"one channel, a window", shared, {{false, true}, std::make_pair(10.0, 20.0)}, "time,32\n10,6\n20,7\n"},
        {"a window past the end", shared, {{}, std::make_pair(40.0, 50.0)}, "time,28,32\n"},
        {"own times, each column from the first row", own, {{}, std::make_pair(10.0, 30.0)},
         "28 time,28,999 time,999\n10,2,15,8\n20,3,25,7\n"},
        {"own times, one hidden", own, {{true, false}, std::nullopt}, "28 time,28\n0,1\n10,2\n20,3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream out;
        WriteTrendCsv(c.set, out, c.view);
        EXPECT_EQ(out.str(), c.csv);
    }
}

}  // namespace
}  // namespace molvane
