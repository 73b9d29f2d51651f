// molvane-cli --explain --every-scan, --background, and many files in one call.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_run.h"
#include "test_support.h"

namespace molvane {
namespace {

using nlohmann::json;
using testing::CliRun;
using testing::RunInProcess;
using testing::TemporaryFolder;
using testing::WriteBytes;

// Builds the path of a named file in the scan fixture folder, which is set at build time.
std::string Fixture(const std::string& name)
{
    return std::string(MOLVANE_SCAN_FIXTURES) + "/" + name;
}

// Splits on '\n' only, so a '\r' stays at the end of its line; a final newline adds no empty line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Two columns of an air scan (N2, O2, Ar) at a level, over a flat floor.
std::string AirColumns(double level)
{
    std::ostringstream text;
    text << "Mass [amu], Pressure [mbar]\n";
    // Writes 50 masses, each with a 1e-12 floor. Mass 28 adds the whole level and masses 14, 16,
    // 20, 29, 32, 34 and 40 add fixed fractions of it. For example, AirColumns(1e-9) writes mass
    // 28 as 1.001e-09 and mass 32 as 2.71e-10.
    for (int m = 1; m <= 50; ++m) {
        double value = 1e-12;
        if (m == 14)
            value += 0.1 * level;
        if (m == 28)
            value += level;
        if (m == 29)
            value += 0.0073 * level;
        if (m == 16)
            value += 0.03 * level;
        if (m == 32)
            value += 0.27 * level;
        if (m == 34)
            value += 0.0011 * level;
        if (m == 40)
            value += 0.012 * level;
        if (m == 20)
            value += 0.0018 * level;
        // Written with the stream's default six significant digits.
        text << m << ", " << value << '\n';
    }
    return text.str();
}

TEST(CliSeries, EveryScanOfAFileAsJsonCsvAndReport)
{
    const std::string file = Fixture("extorr.csv");
    // One JSON object holds a "scan" summary, the top-level "gases" and one "series" entry per
    // scan.
    const CliRun run = RunInProcess({"--explain", file, "--every-scan", "--format", "json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json output = json::parse(run.out);
    EXPECT_EQ(output["scan"]["scans"], 3);
    ASSERT_EQ(output["series"].size(), 3u);
    const json& gases = output["gases"];
    ASSERT_FALSE(gases.empty());
    // Starts empty, so any non-empty first time is greater; each later time must sort after the
    // one before it, as strings.
    std::string previous;
    for (const json& scan : output["series"]) {
        for (const char* key : {"scanIndex", "time", "complete", "gases", "saturated", "unexplained"})
            EXPECT_TRUE(scan.contains(key)) << key;
        // Each scan lists the same gases in the same order as the top-level list.
        ASSERT_EQ(scan["gases"].size(), gases.size());
        for (std::size_t g = 0; g < gases.size(); ++g) {
            EXPECT_EQ(scan["gases"][g]["name"], gases[g]["name"]);
            for (const char* key : {"formula", "pressure", "pressureSigma", "pressureShare", "share", "lowerBound"})
                EXPECT_TRUE(scan["gases"][g].contains(key)) << key;
        }
        // Extorr timestamps on the file's clock, in order.
        ASSERT_TRUE(scan["time"].is_string());
        EXPECT_GT(scan["time"].get<std::string>(), previous);
        previous = scan["time"].get<std::string>();
    }
    // Only the third scan is cut short, which the CSV row for scan 3 (false) and the report's "*
    // cut short" show too.
    EXPECT_FALSE(output["series"][2]["complete"].get<bool>());
    EXPECT_TRUE(output["series"][0]["complete"].get<bool>());
    // Its single scan, named, gives the same time.
    const json alone = json::parse(RunInProcess({"--explain", file, "--scan", "2", "--format", "json"}).out);
    // --scan counts from 1, so --scan 2 is series[1].
    EXPECT_EQ(alone["scan"]["time"], output["series"][1]["time"]);

    const CliRun csv = RunInProcess({"--explain", file, "--every-scan", "--format", "csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::vector<std::string> rows = Lines(csv.out);
    // A header plus one row for each of the three scans.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[0].starts_with("scan,time,complete,")) << rows[0];
    EXPECT_TRUE(rows[3].starts_with("3,2024-03-04T10:40:04.110,false,")) << rows[3];

    const CliRun report = RunInProcess({"--explain", file, "--every-scan"});
    ASSERT_EQ(report.status, 0) << report.err;
    // The report heading names the file, its format and the number of scans.
    EXPECT_NE(report.out.find("Scans: " + file + ", extorr-csv, 3 scans"), std::string::npos) << report.out;
    EXPECT_NE(report.out.find("* cut short"), std::string::npos);
}

TEST(CliSeries, ABackgroundIsTakenOffAndNamed)
{
    const TemporaryFolder folder;
    const std::string before = folder / "before.csv";
    const std::string after = folder / "after.csv";
    // Every gas mass in after is three times that in before; only the floor stays at 1e-12.
    WriteBytes(before, AirColumns(1e-9));
    WriteBytes(after, AirColumns(3e-9));

    // The same file as its own background, at the default scale of 1, takes off everything, so no
    // gas is left to explain it.
    const CliRun same = RunInProcess({"--explain", after, "--background", after});
    ASSERT_EQ(same.status, 0) << same.err;
    EXPECT_NE(same.out.find("Background taken off: " + after + ", scaled by 1\r\n"), std::string::npos) << same.out;
    EXPECT_NE(same.out.find("No library gas explains the scan."), std::string::npos) << same.out;

    const json whole = json::parse(RunInProcess({"--explain", after, "--format", "json"}).out);
    // At mass 28, after holds 3e-9 + 1e-12 and 1.5 times before is 1.5e-9 + 1.5e-12, which leaves
    // about 1.5e-9, half the N2 found in the whole scan; the test checks 0.5 within 0.01.
    const CliRun less = RunInProcess({"--explain", after, "--background", before, "--background-scale", "1.5",
                                      "--format", "json"});
    ASSERT_EQ(less.status, 0) << less.err;
    const json left = json::parse(less.out);
    // Both files cover the same 50 masses, so none is left out.
    EXPECT_EQ(left["background"], json({{"file", before}, {"scale", 1.5}, {"massesLeftOut", 0}}));
    // Without --background the key is present but null.
    EXPECT_TRUE(whole["background"].is_null());
    ASSERT_FALSE(left["gases"].empty());
    EXPECT_EQ(left["gases"][0]["formula"], "N2");
    EXPECT_NEAR(left["gases"][0]["pressure"].get<double>() / whole["gases"][0]["pressure"].get<double>(), 0.5, 0.01);

    // With every scan too.
    const CliRun series = RunInProcess({"--explain", Fixture("pv_scan.dat"), "--every-scan", "--background",
                                        Fixture("pv_scan.dat"), "--format", "json"});
    ASSERT_EQ(series.status, 0) << series.err;
    // --background also works with --every-scan and is named in the series output.
    EXPECT_EQ(json::parse(series.out)["background"]["file"], Fixture("pv_scan.dat"));
}

TEST(CliSeries, ManyFilesGiveOneResultEachInOrderWithABadOneAmongThem)
{
    const TemporaryFolder folder;
    const std::string missing = folder / "missing.txt";
    const std::string notAScan = folder / "notes.txt";
    // The file exists but holds no scan, unlike missing, which is never written.
    WriteBytes(notAScan, "just words\n");
    const std::vector<std::string> files = {Fixture("srs_analog.txt"), missing, Fixture("pv_scan.dat"), notAScan,
                                            Fixture("quadera_scan.asc"), Fixture("extorr.csv")};

    std::vector<std::string> args = {"--format", "json", "--explain"};
    args.insert(args.end(), files.begin(), files.end());
    const CliRun batch = RunInProcess(args);
    // A failing file makes the whole call end with status 1, yet every other file still gets its
    // result.
    EXPECT_EQ(batch.status, 1);
    const std::vector<std::string> lines = Lines(batch.out);
    // One compact JSON line per file, in argument order, failures included.
    ASSERT_EQ(lines.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        const json line = json::parse(lines[i]);
        // Compact: the line is the library's own dump() of what it holds, in its order.
        EXPECT_EQ(lines[i], nlohmann::ordered_json::parse(lines[i]).dump());
        // The file alone decides what to expect: one that fails alone must be a "file" and "error"
        // line, with "name: error" on stderr.
        const CliRun alone = RunInProcess({"--explain", files[i], "--format", "json"});
        if (alone.status != 0) {
            EXPECT_EQ(line["file"], files[i]);
            EXPECT_TRUE(line["error"].is_string());
            EXPECT_NE(batch.err.find(files[i] + ": " + line["error"].get<std::string>()), std::string::npos)
                << batch.err;
            continue;
        }
        // A file that succeeds alone must give the same JSON in the batch.
        EXPECT_EQ(line, json::parse(alone.out));
    }

    // Reports in turn, each after its file's name.
    const CliRun reports = RunInProcess({"--explain", files[0], files[2]});
    ASSERT_EQ(reports.status, 0) << reports.err;
    const std::string first = RunInProcess({"--explain", files[0]}).out;
    const std::string second = RunInProcess({"--explain", files[2]}).out;
    // Each report follows "File: name" and CRLF, and one more CRLF ends it.
    EXPECT_EQ(reports.out, "File: " + files[0] + "\r\n" + first + "\r\n" + "File: " + files[2] + "\r\n" + second + "\r\n");
}

TEST(CliSeries, ManySeriesAsOneCsvWithAFileColumn)
{
    const std::vector<std::string> files = {Fixture("extorr.csv"), Fixture("pv_scan.dat")};
    const CliRun csv = RunInProcess({"--explain", files[0], files[1], "--every-scan", "--format", "csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::vector<std::string> rows = Lines(csv.out);
    // A header plus three scans from each of the two files.
    ASSERT_EQ(rows.size(), 1u + 3u + 3u);
    EXPECT_TRUE(rows[0].starts_with("file,scan,time,complete,")) << rows[0];
    // The file column comes first; rows[4] is the second file's first scan.
    EXPECT_TRUE(rows[1].starts_with(files[0] + ",1,")) << rows[1];
    EXPECT_TRUE(rows[4].starts_with(files[1] + ",1,")) << rows[4];
    // Each file's gases have their own columns; a row is empty under another's.
    const std::string first = RunInProcess({"--explain", files[0], "--every-scan", "--format", "csv"}).out;
    const std::string header = Lines(first)[0];
    for (const std::string& row : rows)
        EXPECT_EQ(std::count(row.begin(), row.end(), ','), std::count(rows[0].begin(), rows[0].end(), ',')) << row;
    // 9 is the length of "complete,", so the substr is the first file's gas columns from its own
    // header, and the combined header must contain them.
    EXPECT_NE(rows[0].find(header.substr(header.find("complete,") + 9)), std::string::npos) << rows[0];

    // Trends the same way, one per core.
    const CliRun trends = RunInProcess({"--trend", Fixture("srs_trend.txt"), Fixture("quadera_trend.asc"), "--format", "csv"});
    ASSERT_EQ(trends.status, 0) << trends.err;
    const std::vector<std::string> trendRows = Lines(trends.out);
    // More than a header and one row.
    ASSERT_GT(trendRows.size(), 2u);
    EXPECT_TRUE(trendRows[0].starts_with("file,")) << trendRows[0];
    const CliRun trendLines =
        RunInProcess({"--trend", Fixture("srs_trend.txt"), Fixture("quadera_trend.asc"), "--format", "json"});
    ASSERT_EQ(trendLines.status, 0) << trendLines.err;
    // JSON trends give one line per file.
    ASSERT_EQ(Lines(trendLines.out).size(), 2u);
    // The second line equals the second file's output alone.
    EXPECT_EQ(json::parse(Lines(trendLines.out)[1]),
              json::parse(RunInProcess({"--trend", Fixture("quadera_trend.asc"), "--format", "json"}).out));
}

TEST(CliSeries, RefusesWhatItCannotDo)
{
    const std::string scan = Fixture("extorr.csv");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Each case is refused as bad usage, and its message must match exactly.
    const Case cases[] = {
        {{"--explain", scan, "--every-scan", "--scan", "2"}, "--every-scan explains every scan; it takes no --scan"},
        {{"--explain", scan, "--every-scan", "--ions"}, "--every-scan explains by the gas library; it takes no --ions"},
        {{"--peak", "28", "--every-scan"}, "--every-scan applies to --explain only"},
        {{"--peak", "28", "--background", scan}, "--background applies to --explain only"},
        {{"--explain", scan, "--background-scale", "2"}, "--background-scale scales --background; it was not given"},
        {{"--explain", scan, "--background", scan, "--background-scale", "-1"},
         "--background-scale must be a number of 0 or more, not \"-1\""},
        {{"--explain", scan, "--background", scan, "--background-scale", "nan"},
         "--background-scale must be a number of 0 or more, not \"nan\""},
        {{"--explain", scan, "--format", "csv"}, "--format csv applies to --trend and --explain --every-scan only"},
        {{"--explain", scan, ""}, "--explain needs the name of a scan file"},
    };
    for (const Case& c : cases) {
        // Shows the last argument, which is empty in the final case.
        SCOPED_TRACE(c.args.back());
        const CliRun run = RunInProcess(c.args);
        // Status 2 and one prefixed line on stderr, with nothing on stdout.
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "molvane-cli: " + c.err + "\n");
        EXPECT_TRUE(run.out.empty());
    }
    // A trend file can be read but is the wrong kind for a background, so it is a file error
    // (status 1) that names it.
    const CliRun badBackground = RunInProcess({"--explain", scan, "--background", Fixture("srs_trend.txt")});
    EXPECT_EQ(badBackground.status, 1);
    EXPECT_EQ(badBackground.err, "molvane-cli: " + Fixture("srs_trend.txt") +
                                     ": The file is a pressure-versus-time (trend) record, not a scan.\n");
}

}  // namespace
}  // namespace molvane
