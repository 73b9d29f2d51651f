// molvane-cli --trend: a trend summarised, and written out as JSON and CSV.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_run.h"
#include "test_support.h"

namespace molvane {
namespace {

using nlohmann::json;
using testing::ReadBytes;
using testing::RunInProcess;
using testing::TemporaryFolder;

// Joins the fixture folder fixed at build time and a file name with a slash; nothing checks that
// the file exists, so a missing fixture shows up as a failed run, which the no_such_file case
// below relies on.
std::string Fixture(const char* name)
{
    return std::string(MOLVANE_SCAN_FIXTURES) + "/" + name;
}

TEST(CliTrend, ReportListsEachChannelWithItsSpanAndValues)
{
    const testing::CliRun run = RunInProcess({"--trend", Fixture("srs_trend_cut.txt")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Report lines end in a carriage return and line feed, unlike the CSV output further down, so
    // the searched text must carry both.
    EXPECT_NE(run.out.find("srs-ascii, unit mbar\r\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Start: 2025-01-05T00:10:00.000"), std::string::npos) << run.out;
    // The total, and a channel whose last cell the cut row lost: its span ends a row early.
    EXPECT_NE(run.out.find("   1  Total Pressure          total        4       0.000       6.000    2.00E-07    2.15E-07    "
                           "2.30E-07\r\n"),
              std::string::npos)
        << run.out;
    // The last three figures agree with the lowest, mean and highest of 3e-09, 3.1e-09 and
    // 3.2e-09, just as the total's 2.00E-07, 2.15E-07 and 2.30E-07 do for 2e-07 to 2.3e-07.
    EXPECT_NE(run.out.find("   3  40                         40        3       0.000       4.000    3.00E-09    3.10E-09    "
                           "3.20E-09\r\n"),
              std::string::npos)
        << run.out;
}

TEST(CliTrend, JsonHoldsEveryValueAndEachChannelsTimes)
{
    // In this file every channel shares one time column, so the times sit once at the top level
    // and no channel carries its own times, as checked below.
    const testing::CliRun shared = RunInProcess({"--trend", Fixture("srs_trend_cut.txt"), "--format", "json"});
    ASSERT_EQ(shared.status, 0) << shared.err;
    const json srs = json::parse(shared.out);
    EXPECT_EQ(srs["format"], "srs-ascii");
    EXPECT_EQ(srs["unit"], "mbar");
    EXPECT_EQ(srs["start"], "2025-01-05T00:10:00.000");
    EXPECT_EQ(srs["times"], json({0.0, 2.0, 4.0, 6.0}));
    ASSERT_EQ(srs["channels"].size(), 3u);
    EXPECT_TRUE(srs["channels"][0]["mass"].is_null());
    EXPECT_EQ(srs["channels"][0]["total"], true);
    EXPECT_EQ(srs["channels"][1]["mass"], 32.0);
    // The cell missing from the second row becomes null in place, so each value stays at the index
    // of its shared time.
    EXPECT_EQ(srs["channels"][1]["values"], json::parse("[1.1e-08, null, 1.3e-08, 1.4e-08]"));
    EXPECT_FALSE(srs["channels"][1].contains("times"));

    // Here each channel has its own times: the top-level times are empty, the third channel lists
    // its own, and a channel with no unit in the file has no unit key.
    const testing::CliRun own = RunInProcess({"--trend", Fixture("quadera_trend_monthfirst.asc"), "--format", "json"});
    ASSERT_EQ(own.status, 0) << own.err;
    const json mid = json::parse(own.out);
    EXPECT_EQ(mid["start"], "2021-04-13T13:22:35.641");
    EXPECT_EQ(mid["times"], json::array());
    EXPECT_EQ(mid["channels"][0]["label"], "T");
    EXPECT_EQ(mid["channels"][0]["unit"], "°C");
    EXPECT_EQ(mid["channels"][1]["label"], "Nitrogen/Carbonmonoxide");
    EXPECT_FALSE(mid["channels"][1].contains("unit"));
    EXPECT_EQ(mid["channels"][2]["times"], json({1.5, 3.5}));
    EXPECT_EQ(mid["channels"][2]["values"], json({4e-8, 4.1e-8}));
}

TEST(CliTrend, CsvGivesAColumnPerChannelAndOwnTimesBeforeTheirValues)
{
    // Each fixture paired with the exact CSV text expected on standard output, with plain line
    // feeds.
    const struct {
        const char* fixture;
        std::string csv;
    } cases[] = {
        {"srs_trend_cut.txt",
         "time,Total Pressure,Oxygen,40\n0,2e-07,1.1e-08,3e-09\n2,2.1e-07,,3.1e-09\n4,2.2e-07,1.3e-08,3.2e-09\n"
         "6,2.3e-07,1.4e-08,\n"},
        {"quadera_trend_monthfirst.asc",
         "T time,T,Nitrogen/Carbonmonoxide time,Nitrogen/Carbonmonoxide,18 time,18\n"
         "0.359,251.5421,0.812,1.855703e-06,1.5,4e-08\n2.359,252,2.812,,3.5,4.1e-08\n4.359,252.5,4.812,1.9e-06,,\n"},
        {"extorr_trend.csv", "999 time,999\n0,8e-09\n0.137,8.1e-09\n0.274,8.2e-09\n0.411,8.3e-09\n"},
    };
    // Shared times give one time column; own times give a "<label> time" column before each
    // channel, and a channel that runs out leaves both its cells empty, as the closing ",," of the
    // Quadera rows shows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const testing::CliRun run = RunInProcess({"--trend", Fixture(c.fixture), "--format", "csv"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.csv);
    }
    // The same to a file.
    TemporaryFolder folder;
    // With --output the same CSV text goes to the named file, byte for byte.
    const testing::CliRun toFile =
        RunInProcess({"--trend", Fixture("srs_trend_cut.txt"), "--format", "csv", "--output", folder / "out.csv"});
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(ReadBytes(folder / "out.csv"), cases[0].csv);
}

TEST(CliTrend, RefusesWhatItCannotRead)
{
    // Exit status 1 marks an input that could not be read, 2 a bad command line; an empty expected
    // message means only that some message must appear, with its wording not pinned.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"--trend", Fixture("srs_analog.txt")}, 1,
         "molvane-cli: " + Fixture("srs_analog.txt") + ": The file holds scans, not a trend.\n"},
        {{"--trend", Fixture("no_such_file.txt")}, 1, ""},
        {{"--peak", "28", "--format", "csv"}, 2, "molvane-cli: --format csv applies to --trend and --explain --every-scan only\n"},
        {{"--explain", Fixture("srs_analog.txt"), "--format", "csv"}, 2,
         "molvane-cli: --format csv applies to --trend and --explain --every-scan only\n"},
        {{"--trend", Fixture("srs_trend.txt"), "--format", "xml"}, 2,
         "molvane-cli: --format must be report, json or csv, not \"xml\"\n"},
        {{"--trend", Fixture("srs_trend.txt"), "--peak", "28"}, 2, ""},
        {{"--trend", ""}, 2, "molvane-cli: --trend needs the name of a trend file\n"},
    };
    for (const auto& c : cases) {
        // Every case has at least two arguments, so the trace names the option and its first
        // value.
        SCOPED_TRACE(c.args.front() + " " + c.args[1]);
        const testing::CliRun run = RunInProcess(c.args);
        EXPECT_EQ(run.status, c.status);
        // No refusal writes anything to standard output.
        EXPECT_EQ(run.out, "");
        if (!c.err.empty())
            EXPECT_EQ(run.err, c.err);
        else
            EXPECT_NE(run.err, "");
    }
}

}  // namespace
}  // namespace molvane
