/*
 * Checks molvane-cli end to end through three routes. RunInProcess calls cli::RunCli with string
 * streams. RunBinary runs the built program through the shell. Reference runs the same search
 * straight through ElementTable and PeakAnalysis, so the command line's report can be compared
 * byte for byte with the document's TextReport(). Tests in the Cli fixture work in a fresh working
 * directory, so relative names such as ElementsUsed.dat, result.txt and the capture files land
 * there. The exit statuses checked are 0 for success (warnings included), 1 for file errors and 2
 * for bad usage, with nothing on stdout in either failure case.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/number_format.h"
#include "cli/cli_app.h"
#include "cli_run.h"
#include "analysis/measured_spectrum.h"
#include "document/peak_analysis.h"
#include "test_support.h"

namespace molvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::CliRun;
using testing::ReadBytes;
using testing::RunInProcess;
using testing::TemporaryFolder;
using testing::WriteBytes;

// Wraps text in single quotes for the shell and turns each quote inside it into '\'' (close,
// escaped quote, reopen); for example it's becomes 'it'\''s'.
std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs the built program through the shell; stdout and stderr go to files
// in the working directory (a TemporaryFolder).
CliRun RunBinary(const std::vector<std::string>& args, const std::string& stdoutTarget = "stdout.txt")
{
    // The program path is quoted as well, so a build folder with blanks or quotes in its name
    // still runs.
    std::string command = Quoted(MOLVANE_CLI_PATH);
    for (const std::string& arg : args)
        command += " " + Quoted(arg);
    // stdin comes from /dev/null so the program can never wait on the terminal; stderr always goes
    // to stderr.txt in the working folder.
    command += " >" + Quoted(stdoutTarget) + " 2>stderr.txt </dev/null";
    const int raw = std::system(command.c_str());
    CliRun run;
    // A program ended by a signal has no exit code, so the status is -1, which no test expects.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // Only the default target is read back; for a device such as /dev/full out stays empty.
    run.out = stdoutTarget == "stdout.txt" ? ReadBytes("stdout.txt") : std::string();
    run.err = ReadBytes("stderr.txt");
    return run;
}

// A table and document set up directly through the core, to compare with.
struct Reference {
    // Declared before table, so it exists first and can be handed to the ElementTable constructor.
    RecordingMessageSink messages;
    std::unique_ptr<ElementTable> table = std::make_unique<ElementTable>(messages);
    // Declared after table and initialized from it, so the table is built before the document.
    PeakAnalysis document{*table};

    // Selects exactly these stored symbols ("H ", "Fe").
    void Select(std::initializer_list<const char*> symbols)
    {
        // Slots run from 1 to elementCount - 1; slot 0 is left alone here.
        for (int slot = 1; slot < table->elementCount; ++slot)
            table->Slot(slot).selected = false;
        for (const char* symbol : symbols) {
            const int slot = table->FindBySymbol(symbol);
            // A fatal failure here leaves only Select, not the test, so the test goes on with a
            // partial selection.
            ASSERT_GT(slot, 0) << symbol;
            table->Slot(slot).selected = true;
        }
    }

    void Search(int peak, int maxAtoms, int accuracy = 1)
    {
        document.centralPeak = peak;
        document.maxAtoms = maxAtoms;
        document.accuracy = accuracy;
        // Fails the test unless the search reaches Done; fields not set here keep the document's
        // defaults (showUnused, for one).
        ASSERT_EQ(document.RunAnalysis(), SearchStatus::Done);
    }
};

int LineCount(const std::string& text)
{
    int lines = 0;
    // Counts CRLF pairs, stepping past each one; a last line without CRLF is not counted, and
    // LF-only text counts 0.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++lines;
    return lines;
}

// Arguments as a trace shows them, each in brackets: "[--peak][]".
std::string Shown(const std::vector<std::string>& args)
{
    std::string shown;
    for (const std::string& arg : args)
        shown += "[" + arg + "]";
    return shown;
}

// Every test runs in a fresh working directory, where no ElementsUsed.dat
// lies unless the test puts one there.
class Cli : public ::testing::Test {
protected:
    TemporaryFolder folder;
};

// The int range is accepted in full: "2147483647" passes and one more fails. Anything beyond an
// optional leading minus and digits fails, such as a plus sign, blanks, an exponent, hex or a
// fraction.
TEST(ParseWholeNumber, AcceptsOnlyWholeDecimalIntegers)
{
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    const Case cases[] = {
        {"28", 28},
        {"0", 0},
        {"-7", -7},
        {"2147483647", 2147483647},
        {"", std::nullopt},
        {"12abc", std::nullopt},
        {"1e3", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"+5", std::nullopt},
        {"-", std::nullopt},
        {"0x1F", std::nullopt},
        {"2147483648", std::nullopt},
        {"-99999999999", std::nullopt},
        {"1.0", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cli::ParseWholeNumber(c.text), c.value) << '"' << c.text << '"';
}

// --- The text report: byte for byte what the document writes ---------------

TEST_F(Cli, ReportOfTheFirstExampleListsH2CNThenCOThenN2)
{
    const CliRun run = RunInProcess({"--elements", "H,C,N,O", "--peak", "28", "--max-atoms", "4"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The first 34 characters are the first result row, "   1  H    2  C    1  N    1" (28) plus
    // CRLF (2), and the "   1" that begins the next line (4).
    EXPECT_EQ(run.out.substr(0, 34), "   1  H    2  C    1  N    1\r\n   1");
    EXPECT_NE(run.out.find("\r\n   2  C    1  O    1\r\n"), std::string::npos);
    EXPECT_NE(run.out.find("\r\n   3  N    2\r\n"), std::string::npos);
    // Each of the three results takes two report lines, so the report has 6.
    EXPECT_EQ(LineCount(run.out), 6);
}

TEST_F(Cli, ReportEqualsTheDocumentsTextReport)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::function<void(Reference&)> setUp;
    };
    // Where the arguments give no --max-atoms or --accuracy, each Reference passes 10 and 1; the
    // matching reports show these are the command line's defaults.
    const std::vector<Case> cases = {
        {"first example",
         {"--elements", "H,C,N,O", "--peak", "28", "--max-atoms", "4"},
         [](Reference& r) {
             r.Select({"H ", "C ", "N ", "O "});
             r.Search(28, 4);
         }},
        {"blanks around symbols, accuracy 3",
         {"--elements", " O , H", "--peak", "18", "--accuracy", "3"},
         [](Reference& r) {
             r.Select({"H ", "O "});
             r.Search(18, 10, 3);
         }},
        {"every element, accuracy 0",
         {"--peak", "44", "--max-atoms", "3", "--accuracy", "0"},
         [](Reference& r) { r.Search(44, 3, 0); }},
        {"huge max-atoms is clamped by the search",
         {"--elements", "H,C", "--peak", "16", "--max-atoms", "2147483647"},
         [](Reference& r) {
             r.Select({"H ", "C "});
             r.Search(16, 2147483647);
         }},
        {"no result",
         {"--elements", "C", "--peak", "13"},
         [](Reference& r) {
             r.Select({"C "});
             r.Search(13, 10);
         }},
        {"max-atoms 0 finds nothing", {"--peak", "28", "--max-atoms", "0"}, [](Reference& r) { r.Search(28, 0); }},
        // The command line builds each pattern as it writes it; the report
        // keeps the patterns. Every row here has molecules past 499.
        {"200 rows, each with molecules past 499, accuracy 4",
         {"--elements", "H,C,O,Br,Sn,Xe,Hg", "--peak", "496", "--max-atoms", "20", "--accuracy", "4"},
         [](Reference& r) {
             r.Select({"H ", "C ", "O ", "Br", "Sn", "Xe", "Hg"});
             r.Search(496, 20, 4);
         }},
        {"element list without --peak", {}, [](Reference&) {}},
        {"element list instead of solutions",
         {"--elements", "Fe,O", "--peak", "72", "--list-elements"},
         [](Reference& r) {
             r.Select({"Fe", "O "});
         }},
        {"unused elements too, accuracy 4",
         {"--elements", "Fe,O", "--show-unused", "--accuracy", "4"},
         [](Reference& r) {
             r.Select({"Fe", "O "});
             // showUnused and accuracy are set by hand because no search runs here; the report is
             // the element list.
             r.document.showUnused = 1;
             r.document.accuracy = 4;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reference reference;
        c.setUp(reference);
        // Each case gets a fresh Reference and run, so no selection carries over from the case
        // before.
        const CliRun run = RunInProcess(c.args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, reference.document.TextReport());
    }
}

TEST_F(Cli, AFullListReportsEveryRowAsTheDocumentDoes)
{
    Reference reference;
    reference.Search(300, 10);
    // The reference search must overflow the result list, so the test covers the cut case.
    ASSERT_TRUE(reference.document.results.resultsCut);
    const CliRun run = RunInProcess({"--peak", "300", "--max-atoms", "10"});
    EXPECT_EQ(run.status, 0);
    // Two lines per kept result, and the cut list keeps kMaxResults of them.
    EXPECT_EQ(LineCount(run.out), 2 * kMaxResults);
    EXPECT_EQ(run.out, reference.document.TextReport());
}

// --- JSON -------------------------------------------------------------------

TEST_F(Cli, JsonHoldsTheParametersAndEveryResult)
{
    const CliRun run = RunInProcess(
        {"--elements", "H,C,N,O", "--peak", "28", "--max-atoms", "4", "--accuracy", "4", "--format", "json"});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const json doc = json::parse(run.out);

    EXPECT_EQ(doc["peak"], 28);
    EXPECT_EQ(doc["maxAtoms"], 4);
    EXPECT_EQ(doc["accuracy"], 4);
    // Symbols are shown without the padding blank the table stores ("H " becomes "H"), in the
    // order given.
    EXPECT_EQ(doc["elements"], json({"H", "C", "N", "O"}));
    EXPECT_EQ(doc["isotopeList"], "built-in");
    EXPECT_EQ(doc["cut"], false);

    const json& results = doc["results"];
    ASSERT_EQ(results.size(), 3u);
    const char* const formulas[] = {"H2CN", "CO", "N2"};
    const int atomCounts[] = {4, 2, 2};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(results[i]["formula"], formulas[i]);
        EXPECT_EQ(results[i]["mass"], 28);
        EXPECT_EQ(results[i]["atomCount"], atomCounts[i]);
    }
    EXPECT_EQ(results[0]["atoms"], json({{"H", 2}, {"C", 1}, {"N", 1}}));
    EXPECT_EQ(results[2]["atoms"], json({{"N", 2}}));

    const json& co = results[1]["pattern"];
    ASSERT_GE(co.size(), 3u);
    EXPECT_EQ(co[0]["mass"], 28);
    // The pattern lists masses in rising order; the tolerances are half a unit in the last digit
    // shown.
    EXPECT_NEAR(co[0]["percent"].get<double>(), 98.66, 0.005);
    EXPECT_EQ(co[1]["mass"], 29);
    EXPECT_NEAR(co[1]["percent"].get<double>(), 1.135, 0.0005);
    EXPECT_EQ(co[2]["mass"], 30);
    EXPECT_NEAR(co[2]["percent"].get<double>(), 0.198, 0.0005);
}

TEST_F(Cli, JsonPatternsHoldTheReportsBinsUnrounded)
{
    for (const int accuracy : {0, 1, 4}) {
        SCOPED_TRACE(accuracy);
        Reference reference;
        reference.Select({"H ", "C ", "N ", "O ", "S ", "Cl"});
        reference.Search(64, 6, accuracy);
        const ResultStore& store = reference.document.results;

        const CliRun run = RunInProcess({"--elements", "H,C,N,O,S,Cl", "--peak", "64", "--max-atoms", "6", "--accuracy",
                                         std::to_string(accuracy), "--format", "json"});
        ASSERT_EQ(run.status, 0);
        const json results = json::parse(run.out)["results"];
        ASSERT_EQ(results.size(), static_cast<std::size_t>(store.resultCount));
        ASSERT_GT(store.resultCount, 1);

        // DisplayThreshold is in percent, so it is scaled by 0.01 to compare with the pattern's
        // fractions; a bin is listed only when strictly above it, with mass equal to the bin index
        // and percent equal to the fraction times 100.
        const double threshold = DisplayThreshold(accuracy) * 0.01;
        for (int row = 0; row < store.resultCount; ++row) {
            json expected = json::array();
            const IsotopePattern& pattern = store.PatternAt(row);
            for (int bin = 0; bin < kPatternBins; ++bin) {
                if (pattern[static_cast<std::size_t>(bin)] > threshold)
                    expected.push_back({{"mass", bin}, {"percent", pattern[static_cast<std::size_t>(bin)] * 100.0}});
            }
            // An exact comparison, so JSON carries the stored values, not the rounded text of the
            // report.
            EXPECT_EQ(results[static_cast<std::size_t>(row)]["pattern"], expected) << "row " << row;
        }
    }
}

TEST_F(Cli, JsonElementListMatchesTheReportsElements)
{
    const CliRun selected = RunInProcess({"--elements", "O,H", "--format", "json"});
    ASSERT_EQ(selected.status, 0);
    const json elements = json::parse(selected.out)["elements"];
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0],
              json({{"atomicNumber", 1},
                    {"symbol", "H"},
                    {"name", "Hydrogen"},
                    {"selected", true},
                    {"isotopes", {{{"mass", 1}, {"abundance", 99.985}}, {{"mass", 2}, {"abundance", 0.015}}}}}));
    EXPECT_EQ(elements[1]["symbol"], "O");
    // The count of isotopes shows that empty table entries are left out of the list.
    EXPECT_EQ(elements[1]["isotopes"].size(), 3u);  // 16, 18, 17: no empty entries

    Reference reference;
    const CliRun all = RunInProcess({"--elements", "O,H", "--show-unused", "--list-elements", "--format", "json"});
    const json every = json::parse(all.out)["elements"];
    // Every loaded element is listed (elementCount - 1 of them, since slot 0 is skipped), but only
    // the two named are selected.
    ASSERT_EQ(every.size(), static_cast<std::size_t>(reference.table->elementCount - 1));
    int selectedCount = 0;
    for (const json& element : every)
        selectedCount += element["selected"].get<bool>() ? 1 : 0;
    EXPECT_EQ(selectedCount, 2);
}

// --- Where the selection and the isotopes come from -------------------------

TEST_F(Cli, ReadsElementsUsedDatFromTheWorkingDirectory)
{
    // The selection file lists atomic numbers one per line; here 1 and 8 select H and O, with CRLF
    // line ends.
    WriteBytes("ElementsUsed.dat", "1\r\n8\r\n");
    const CliRun run = RunInProcess({"--peak", "18", "--max-atoms", "3", "--format", "json"});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const json doc = json::parse(run.out);
    EXPECT_EQ(doc["elements"], json({"H", "O"}));
    // At mass 18 with at most 3 atoms of H and O, H2O is the only composition found.
    ASSERT_EQ(doc["results"].size(), 1u);
    EXPECT_EQ(doc["results"][0]["formula"], "H2O");

    // --elements and --selection take its place.
    const CliRun carbon = RunInProcess({"--elements", "C", "--peak", "12", "--format", "json"});
    EXPECT_EQ(json::parse(carbon.out)["elements"], json({"C"}));
    WriteBytes("other.dat", "7\n");
    // --selection reads the same format from another file; LF-only lines are accepted too, and 7
    // selects N.
    const CliRun nitrogen = RunInProcess({"--selection", "other.dat", "--peak", "14", "--format", "json"});
    EXPECT_EQ(json::parse(nitrogen.out)["elements"], json({"N"}));
}

TEST_F(Cli, WithoutElementsUsedDatEveryElementIsUsedSilently)
{
    Reference reference;
    const CliRun run = RunInProcess({});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, reference.document.TextReport());
    // With every element selected and no peak, the report is one line per loaded element.
    EXPECT_EQ(LineCount(run.out), reference.table->elementCount - 1);
}

TEST_F(Cli, LoadsAnIsotopeListBeforeApplyingTheSelection)
{
    WriteBytes("mini.txt", "1 H 1 100\r\n6 C 12 90 13 10\r\n92 U 238 100\r\n");
    // The selection names 92, which only the custom list holds, so the list must be loaded before
    // the selection is applied.
    WriteBytes("ElementsUsed.dat", "92\r\n6\r\n");  // 92 is only in mini.txt
    const CliRun run = RunInProcess({"--isotopes", "mini.txt", "--format", "json"});
    ASSERT_EQ(run.status, 0);
    const json doc = json::parse(run.out);
    EXPECT_EQ(doc["isotopeList"], "mini.txt");
    ASSERT_EQ(doc["elements"].size(), 2u);
    // Elements are listed by atomic number, C before U, though the selection names 92 first.
    EXPECT_EQ(doc["elements"][0]["symbol"], "C");
    EXPECT_EQ(doc["elements"][1]["name"], "Uranium");

    const CliRun search =
        RunInProcess({"--isotopes", "mini.txt", "--elements", "U,H", "--peak", "240", "--format", "json"});
    ASSERT_EQ(search.status, 0);
    // The search runs over the custom list: 238 from U plus 2 from H gives the peak of 240.
    EXPECT_EQ(json::parse(search.out)["results"][0]["formula"], "H2U");
}

TEST_F(Cli, CoreMessagesGoToStderrLineByLine)
{
    std::string crowded;
    // Writes one element more than kMaxElements, each with a single isotope of 100% at a mass
    // equal to its number.
    for (int element = 1; element <= kMaxElements + 1; ++element)
        crowded += std::to_string(element) + " X" + std::to_string(element) + " " + std::to_string(element) + " 100\n";
    WriteBytes("crowded.txt", crowded);
    const CliRun run = RunInProcess({"--isotopes", "crowded.txt", "--elements", "X1", "--peak", "2"});
    EXPECT_EQ(run.status, 0);
    // X1 has one isotope at mass 1, so X1 2 is the composition at peak 2; the load warning does
    // not stop the run.
    EXPECT_EQ(run.out.substr(0, 14), "   1  X1   2\r\n");
    // The core's two-line warning about the 120th element, each line marked.
    EXPECT_EQ(run.err,
              "molvane-cli: crowded.txt holds more than 119 elements.\n"
              "molvane-cli: Only the first 119 were loaded.\n");
}

// --- Exit statuses -----------------------------------------------------------

TEST_F(Cli, BadUsageExitsWith2AndSaysWhy)
{
    struct Case {
        std::vector<std::string> args;
        const char* mentioned;  // part of the message
    };
    // Each case needs only part of the message: the bad value or the option. Out-of-range numbers
    // name the limit, so both 99999999999 and 100001 mention 100000. The valid --peak range starts
    // at 1, --accuracy takes 0 to 4, and a repeated --peak is refused. Element symbols must match
    // exactly.
    const std::vector<Case> cases = {
        {{"--bogus"}, "--bogus"},
        {{"28"}, "28"},
        {{"--peak"}, "--peak"},
        {{"--peak", "12abc"}, "12abc"},
        {{"--peak", ""}, "--peak"},
        {{"--peak", "1e3"}, "1e3"},
        {{"--peak", "99999999999"}, "100000"},
        {{"--peak", "-5"}, "--peak"},
        {{"--peak", "0"}, "--peak"},
        {{"--peak", "100001"}, "100000"},
        {{"--peak", "1", "--peak", "2"}, "--peak"},
        {{"--max-atoms", "-1"}, "--max-atoms"},
        {{"--max-atoms", "3000000000"}, "--max-atoms"},
        {{"--max-atoms", "ten"}, "ten"},
        {{"--accuracy", "5"}, "--accuracy"},
        {{"--accuracy", "-1"}, "--accuracy"},
        {{"--elements", "H,Xx"}, "\"Xx\""},
        {{"--elements", "h"}, "\"h\""},      // case as written
        {{"--elements", "Hex"}, "\"Hex\""},  // not cut to its first two letters
        {{"--elements", "H,,C"}, "\"\""},
        {{"--elements", "H", "--selection", "x.dat"}, "--selection"},
        {{"--format", "xml"}, "xml"},
        // Every option that takes a value, without one.
        {{"--max-atoms"}, "--max-atoms"},
        {{"--accuracy"}, "--accuracy"},
        {{"--elements"}, "--elements"},
        {{"--selection"}, "--selection"},
        {{"--isotopes"}, "--isotopes"},
        {{"--format"}, "--format"},
        {{"--output"}, "--output"},
        {{"--accuracy", "99999999999999999999"}, "--accuracy"},
        {{"--match"}, "--match"},
        {{"--noise-floor"}, "--noise-floor"},
        {{"--noise-floor", "-1"}, "-1"},
        {{"--noise-floor", "abc"}, "abc"},
        {{"--noise-floor", "1e999"}, "1e999"},
        {{"--noise-floor", "nan"}, "nan"},
        {{"--noise-floor", "1,5"}, "1,5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Shown(c.args));
        const CliRun run = RunInProcess(c.args);
        EXPECT_EQ(run.status, cli::kExitUsage);
        EXPECT_EQ(run.out, "");
        // rfind from position 0 tests that stderr begins with the program's prefix.
        EXPECT_EQ(run.err.rfind("molvane-cli: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.mentioned), std::string::npos) << run.err;
    }
}

// An empty file name is bad usage, never the option left out: --output ""
// does not mean standard output, nor --isotopes "" the built-in list.
TEST_F(Cli, EveryFileOptionRefusesAnEmptyName)
{
    WriteBytes("co.csv", "28 1e-9\n");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Each message must match exactly, with one line and the prefix.
    const std::vector<Case> cases = {
        {{"--selection", ""}, "--selection needs the name of a selection file"},
        {{"--isotopes", ""}, "--isotopes needs the name of an isotope list"},
        {{"--peak", "28", "--output", ""}, "--output needs the name of a file to write"},
        {{"--peak", "28", "--match", ""}, "--match needs the name of a scan file"},
        {{"--peak", "28", "--match", "", "--format", "json"}, "--match needs the name of a scan file"},
        // Before the check that --scan has a file to pick from.
        {{"--peak", "28", "--match", "", "--scan", "2"}, "--match needs the name of a scan file"},
        {{"--explain", ""}, "--explain needs the name of a scan file"},
        {{"--explain", "co.csv", "--output", ""}, "--output needs the name of a file to write"},
        // The first such option named is the one reported.
        {{"--isotopes", "", "--output", ""}, "--isotopes needs the name of an isotope list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Shown(c.args));
        const CliRun run = RunInProcess(c.args);
        EXPECT_EQ(run.status, cli::kExitUsage);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string("molvane-cli: ") + c.message + "\n");
    }
}

TEST_F(Cli, UnreadableInputFilesExitWith1)
{
    // A folder stands in a file's place to show that a path that exists but cannot be read as a
    // file is a file error.
    fs::create_directory("folder");
    struct Case {
        std::vector<std::string> args;
        const char* path;
    };
    const std::vector<Case> cases = {
        {{"--isotopes", "missing.txt"}, "missing.txt"},
        {{"--selection", "missing.dat", "--peak", "28"}, "missing.dat"},
        {{"--selection", "folder"}, "folder"},
        {{"--peak", "28", "--match", "missing.csv"}, "missing.csv"},
        {{"--peak", "28", "--match", "folder"}, "folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const CliRun run = RunInProcess(c.args);
        // A missing or unreadable input file gives status 1 with nothing on stdout, and its path
        // is named on stderr.
        EXPECT_EQ(run.status, cli::kExitFileError);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.path), std::string::npos) << run.err;
    }

    // A present but unreadable ElementsUsed.dat is an error too, not a fallback.
    fs::create_directory("ElementsUsed.dat");
    const CliRun run = RunInProcess({});
    EXPECT_EQ(run.status, cli::kExitFileError);
    EXPECT_NE(run.err.find("ElementsUsed.dat"), std::string::npos);
}

TEST_F(Cli, ACutListIsWarnedAboutButSucceeds)
{
    const CliRun report = RunInProcess({"--peak", "300", "--max-atoms", "10"});
    EXPECT_EQ(report.status, 0);
    // The warning about the cut list goes to stderr and names 1023, and the status stays 0.
    EXPECT_NE(report.err.find("1023"), std::string::npos) << report.err;
    EXPECT_EQ(LineCount(report.out), 2 * kMaxResults);

    const CliRun asJson = RunInProcess({"--peak", "300", "--max-atoms", "10", "--format", "json"});
    EXPECT_EQ(asJson.status, 0);
    EXPECT_NE(asJson.err.find("1023"), std::string::npos);
    const json doc = json::parse(asJson.out);
    EXPECT_EQ(doc["cut"], true);
    // JSON marks the cut and holds only the kept results.
    EXPECT_EQ(doc["results"].size(), static_cast<std::size_t>(kMaxResults));
}

// --- --match -------------------------------------------------------------------

// Carbon monoxide as an RGA program exports it.
constexpr std::string_view kCarbonMonoxide =
    "Mass [amu],Ion Current [A]\r\n27.00,1.0E-13\r\n28.00,1.000E-09\r\n29.00,1.14E-11\r\n30.00,2.1E-12\r\n";

TEST_F(Cli, MatchListsTheResultsBestFirstWithTheirScores)
{
    WriteBytes("co.csv", kCarbonMonoxide);
    const std::vector<std::string> args{"--peak", "28", "--max-atoms", "4", "--elements", "H,C,N,O", "--match", "co.csv"};
    const CliRun report = RunInProcess(args);
    ASSERT_EQ(report.status, 0) << report.err;
    EXPECT_EQ(report.err, "");

    Reference reference;
    reference.Select({"H ", "C ", "N ", "O "});
    MeasuredSpectrum spectrum;
    ASSERT_TRUE(ReadMeasuredSpectrumFile("co.csv", spectrum).ok);
    reference.document.SetSpectrum(spectrum, "co.csv");
    reference.Search(28, 4);
    EXPECT_EQ(report.out, reference.document.TextReport());
    // The best match comes first: the CO row starts with its match score, in the 99 percent range.
    EXPECT_EQ(report.out.rfind("   1  C    1  O    1  Match  99.", 0), 0u) << report.out;

    std::vector<std::string> withJson = args;
    withJson.insert(withJson.end(), {"--format", "json"});
    const CliRun asJson = RunInProcess(withJson);
    ASSERT_EQ(asJson.status, 0) << asJson.err;
    const json doc = json::parse(asJson.out);
    ASSERT_EQ(doc["results"].size(), 3u);
    EXPECT_EQ(doc["results"][0]["formula"], "CO");
    // Starts above 100 so the first score always passes; each later score must be no higher than
    // the one before.
    double previous = 101.0;
    for (const json& result : doc["results"]) {
        ASSERT_TRUE(result["score"].is_number()) << result.dump();
        EXPECT_LE(result["score"].get<double>(), previous);
        previous = result["score"].get<double>();
        EXPECT_GE(result["misfit"].get<double>(), 0.0);
        // CO misses by 1.4 noise floors, the others by over 40: a real difference, no tie.
        EXPECT_EQ(result["indistinguishable"], false) << result.dump();
    }
    // One field after the misfit, the last of a result.
    EXPECT_EQ(std::prev(nlohmann::ordered_json::parse(asJson.out)["results"][0].end()).key(), "indistinguishable");
    // The match block names the spectrum and counts: 3 compositions scored, 3 found, and none
    // missing.
    EXPECT_EQ(doc["match"]["spectrum"], "co.csv");
    EXPECT_EQ(doc["match"]["scored"], 3);
    EXPECT_EQ(doc["match"]["existing"], 3);
    EXPECT_EQ(doc["match"]["complete"], true);
    // With no --noise-floor given, the floor is the spectrum's smallest reading, 1e-13 at mass 27.
    EXPECT_DOUBLE_EQ(doc["match"]["noiseFloor"].get<double>(), 1e-13);

    // A floor of 2e-12 is twenty times the default, large enough that every composition ties with
    // CO.
    withJson.insert(withJson.end(), {"--noise-floor", "2e-12"});
    const json noisy = json::parse(RunInProcess(withJson).out);
    EXPECT_DOUBLE_EQ(noisy["match"]["noiseFloor"].get<double>(), 2e-12);
    // At that floor all three fit as well as CO within two floors, and the report says so too.
    for (const json& result : noisy["results"])
        EXPECT_EQ(result["indistinguishable"], true) << result.dump();
    std::vector<std::string> noisyReport = args;
    noisyReport.insert(noisyReport.end(), {"--noise-floor", "2e-12"});
    // The report says the same per row: misfit in floors and the word indistinguishable.
    EXPECT_EQ(RunInProcess(noisyReport).out.rfind("   1  C    1  O    1  Match  99.99%  misfit 0.1 x noise  indistinguishable\r\n", 0),
              0u);
}

TEST_F(Cli, MatchNamesTheLineItCouldNotRead)
{
    // Semicolon-separated with a decimal comma; the third line's "x" is not a number, and the
    // error names that line.
    WriteBytes("broken.csv", "Mass;Intensity\n28;1,0E-9\n29;x\n");
    const CliRun run = RunInProcess({"--peak", "28", "--match", "broken.csv"});
    EXPECT_EQ(run.status, cli::kExitFileError);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("molvane-cli: broken.csv: Line 3 could not be read", 0), 0u) << run.err;
}

TEST_F(Cli, AnUnscorableSpectrumStillListsEveryResult)
{
    // Nothing measured at the peak: no score, search order, null in JSON.
    WriteBytes("elsewhere.txt", "27 1e-9\n29 1e-10\n");
    const CliRun run =
        RunInProcess({"--peak", "28", "--max-atoms", "4", "--elements", "H,C,N,O", "--match", "elsewhere.txt",
                      "--format", "json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json doc = json::parse(run.out);
    ASSERT_EQ(doc["results"].size(), 3u);
    // With no reading at the peak, results keep search order (H2CN first) and score is null.
    EXPECT_EQ(doc["results"][0]["formula"], "H2CN");
    EXPECT_TRUE(doc["results"][0]["score"].is_null());
    for (const json& result : doc["results"])
        EXPECT_EQ(result["indistinguishable"], false) << result.dump();  // unscored is never a tie
}

TEST_F(Cli, APeakWithinTheNoiseIsSaidToBeOnceInsteadOfATieOnEveryRow)
{
    // The reading at 28 is twice the floor (the smallest reading): noise.
    WriteBytes("quiet.txt", "27 1e-12\n28 2e-12\n29 1e-12\n30 1.5e-12\n");
    const std::vector<std::string> args{"--peak", "28", "--max-atoms", "4", "--elements", "H,C,N,O", "--match", "quiet.txt"};
    const CliRun report = RunInProcess(args);
    ASSERT_EQ(report.status, 0) << report.err;
    EXPECT_NE(report.out.find("the spectrum's reading at mass 28 lies within its noise, so it cannot tell these "
                              "compositions apart; the order is no evidence."),
              std::string::npos)
        << report.out;
    // The single remark about the noise takes the place of an indistinguishable mark on every row,
    // in the report and in JSON alike.
    EXPECT_EQ(report.out.find("indistinguishable"), std::string::npos) << report.out;
    std::vector<std::string> withJson = args;
    withJson.insert(withJson.end(), {"--format", "json"});
    const json doc = json::parse(RunInProcess(withJson).out);
    ASSERT_FALSE(doc["results"].empty());
    for (const json& result : doc["results"])
        EXPECT_EQ(result["indistinguishable"], false) << result.dump();
}

// --- --output ------------------------------------------------------------------

TEST_F(Cli, OutputGoesToTheFileInsteadOfStdout)
{
    const std::vector<std::string> search = {"--elements", "H,C,N,O", "--peak", "28", "--max-atoms", "4"};
    const std::string expected = RunInProcess(search).out;

    std::vector<std::string> toFile = search;
    toFile.insert(toFile.end(), {"--output", "result.txt"});
    // The stale content is longer than the report, so an exact match shows the file was truncated,
    // not overwritten in place.
    WriteBytes("result.txt", "an older and much longer result that must go entirely");
    const CliRun run = RunInProcess(toFile);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadBytes("result.txt"), expected);

    std::vector<std::string> toNull = search;
    toNull.insert(toNull.end(), {"--output", "/dev/null"});
    const CliRun discarded = RunInProcess(toNull);
    EXPECT_EQ(discarded.status, 0);
    EXPECT_EQ(discarded.out, "");
    // Writing to /dev/null leaves it a character device, not replaced by a regular file.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(Cli, FailuresLeaveTheOutputFileAlone)
{
    const CliRun noFolder = RunInProcess({"--peak", "28", "--output", "absent/result.txt"});
    EXPECT_EQ(noFolder.status, cli::kExitFileError);
    EXPECT_EQ(noFolder.out, "");
    EXPECT_EQ(noFolder.err.rfind("molvane-cli: cannot write absent/result.txt: ", 0), 0u) << noFolder.err;
    // The missing folder is not created; the message names the path and then the reason.
    EXPECT_FALSE(fs::exists("absent"));

    WriteBytes("result.txt", "precious");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--isotopes", "missing.txt", "--output", "result.txt"},
             {"--peak", "0", "--output", "result.txt"},
         }) {
        EXPECT_NE(RunInProcess(args).status, 0);
        EXPECT_EQ(ReadBytes("result.txt"), "precious");
    }
}

TEST_F(Cli, OutputFollowsLinksAndWritesPipesInPlace)
{
    const std::vector<std::string> search = {"--elements", "C,O", "--peak", "44"};
    const std::string expected = RunInProcess(search).out;

    fs::create_directory("kept");
    WriteBytes("kept/report.txt", "old");
    // The link points at a file in another folder; the report must land in that file and the link
    // must stay a link.
    fs::create_symlink("kept/report.txt", "link.txt");
    std::vector<std::string> toLink = search;
    toLink.insert(toLink.end(), {"--output", "link.txt"});
    ASSERT_EQ(RunInProcess(toLink).status, 0);
    EXPECT_TRUE(fs::is_symlink("link.txt"));
    EXPECT_EQ(ReadBytes("kept/report.txt"), expected);

    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    // The reader opens the FIFO on its own thread first, because opening a FIFO to write blocks
    // until a reader has it open.
    auto reader = std::async(std::launch::async, [] { return ReadBytes("pipe"); });
    std::vector<std::string> toPipe = search;
    toPipe.insert(toPipe.end(), {"--output", "pipe"});
    EXPECT_EQ(RunInProcess(toPipe).status, 0);
    EXPECT_EQ(reader.get(), expected);
    // The FIFO is still a FIFO afterwards, so it was written in place, not replaced by a file.
    EXPECT_TRUE(fs::is_fifo("pipe"));
}

// --- The real binary -----------------------------------------------------------

TEST_F(Cli, BinaryKeepsResultsOnStdoutAndMessagesOnStderr)
{
    const std::vector<std::string> search = {"--elements", "H,C,N,O", "--peak", "28", "--max-atoms", "4"};
    const CliRun ok = RunBinary(search);
    EXPECT_EQ(ok.status, 0);
    // The built program writes the same bytes to stdout as the in-process run.
    EXPECT_EQ(ok.out, RunInProcess(search).out);
    EXPECT_EQ(ok.err, "");

    const CliRun cut = RunBinary({"--peak", "300", "--max-atoms", "10"});
    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(LineCount(cut.out), 2 * kMaxResults);
    EXPECT_NE(cut.err.find("1023"), std::string::npos);
    // Report lines end in CRLF and stderr messages in LF only, so no CRLF on stderr means no
    // report text went there.
    EXPECT_EQ(cut.err.find("\r\n"), std::string::npos);  // no report line strayed there

    const CliRun usage = RunBinary({"--peak", "12abc"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.out, "");
    EXPECT_NE(usage.err.find("12abc"), std::string::npos);

    const CliRun missing = RunBinary({"--isotopes", "missing.txt"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");

    // Writing to /dev/full fails, so the run must report "cannot write" and exit with 1.
    const CliRun full = RunBinary(search, "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("cannot write"), std::string::npos) << full.err;
}

TEST_F(Cli, BinaryPrintsHelpAndVersionOnStdout)
{
    const CliRun version = RunBinary({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("molvane-cli ") + MOLVANE_VERSION + "\n");
    EXPECT_EQ(version.err, "");

    const CliRun help = RunBinary({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // The help text must mention the main options, the selection file, both limits and the exit
    // statuses.
    for (const char* part : {"--peak", "--elements", "ElementsUsed.dat", "100000", "1023", "Exit status"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
}

TEST_F(Cli, EndlessInputFilesAreRefusedNotReadForever)
{
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // /dev/zero and /dev/urandom never end; each file kind has its own size limit, 16 MiB for
    // isotope lists and 1 MiB for selection files, and the run stops at it with status 1.
    const Case cases[] = {
        {{"--isotopes", "/dev/zero"}, "/dev/zero is larger than 16 MiB, too large for an isotope list."},
        {{"--selection", "/dev/zero"}, "/dev/zero is larger than 1 MiB, too large for a selection file."},
        {{"--selection", "/dev/urandom"}, "/dev/urandom is larger than 1 MiB, too large for a selection file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        std::vector<std::string> args = c.args;
        // --peak 28 makes the run a search, so it must refuse the file rather than list elements.
        args.insert(args.end(), {"--peak", "28"});
        const CliRun run = RunBinary(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace molvane
