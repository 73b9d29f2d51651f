// The model behind a Scan window: a scan file read as the core reads it,
// explained on the worker thread, with the report molvane-cli writes.
#include <filesystem>
#include <vector>

#include <QProcess>

#include "document/qt/scan_doc.h"
#include "document/qt/shared_element_table.h"
#include "gui_support.h"
#include "scan_fixtures.h"

namespace molvane::testing {
namespace {

const std::string kFixtures = MOLVANE_SCAN_FIXTURES;

class ScanDocument : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(table.SelectSymbols({"H", "C", "N", "O", "Ar"})); }

    ScriptedPlatformServices services;
    ElementTable table{services};
    SharedElementTable elements{table, services};
    CScanDoc doc{elements, services};
};

TEST_F(ScanDocument, ExplainsOnTheWorkerAndReportsAsTheCommandLineDoes)
{
    const std::string path = kFixtures + "/srs_analog.txt";
    doc.Open(path);
    EXPECT_EQ(doc.Title(), "srs_analog.txt");
    doc.WaitForWork();
    ASSERT_TRUE(doc.Explanation().has_value());
    EXPECT_FALSE(doc.Explanation()->species.empty());
    EXPECT_EQ(doc.Report(), CliExplain(doc, {"--elements", "H,C,N,O,Ar", "--explain", QString::fromStdString(path)}));

    // Other settings explain again, and the report follows them.
    ScanSettings settings = doc.Settings();
    settings.maxAtoms = 3;
    settings.noiseFloor = 1e-11;
    doc.SetSettings(settings);
    doc.WaitForWork();
    EXPECT_EQ(doc.ExplainedWith(), settings);
    EXPECT_EQ(doc.Report(), CliExplain(doc, {"--elements", "H,C,N,O,Ar", "--max-atoms", "3", "--noise-floor", "1e-11",
                                        "--explain", QString::fromStdString(path)}));

    // So does a new selection of the shared elements.
    ASSERT_TRUE(table.SelectSymbols({"C", "N", "O"}));
    elements.NotifyChanged();
    doc.WaitForWork();
    EXPECT_EQ(doc.Report(), CliExplain(doc, {"--elements", "C,N,O", "--max-atoms", "3", "--noise-floor", "1e-11",
                                        "--explain", QString::fromStdString(path)}));

    // By gases first, as the command line's default, or by ions alone (--ions).
    for (const bool ions : {true, false}) {
        settings.byIons = ions;
        doc.SetSettings(settings);
        doc.WaitForWork();
        EXPECT_EQ(doc.Explanation()->gasesTried, !ions);
        const QStringList arguments = {"--elements", "C,N,O", "--max-atoms", "3", "--noise-floor", "1e-11",
                                       "--explain", QString::fromStdString(path)};
        EXPECT_EQ(doc.Report(), CliExplain(ions ? QStringList{"--ions"} + arguments : arguments)) << ions;
    }
    EXPECT_TRUE(services.messages.empty());
}

TEST_F(ScanDocument, AStoppedExplanationKeepsTheLastCompleteOne)
{
    doc.Open(kFixtures + "/srs_analog.txt");
    doc.WaitForWork();
    const std::string report = doc.Report();
    ASSERT_FALSE(report.empty());

    // Every element and many atoms: far from done when it is stopped.
    ASSERT_TRUE(table.SelectSymbols({"H", "C", "N", "O", "F", "S", "Cl", "Ar", "Si", "P", "Br", "I"}));
    ScanSettings settings = doc.Settings();
    settings.maxAtoms = 30;
    doc.SetSettings(settings);
    ASSERT_TRUE(doc.Busy());
    doc.OnCancelWork();
    doc.WaitForWork();
    EXPECT_FALSE(doc.Busy());
    EXPECT_EQ(doc.Report(), report);
    EXPECT_EQ(doc.ExplainedWith().maxAtoms, 10);
    EXPECT_EQ(doc.Settings().maxAtoms, 30);
}

TEST_F(ScanDocument, AFileThatIsNoScanChangesNothing)
{
    doc.Open(kFixtures + "/srs_analog.txt");
    doc.WaitForWork();
    const std::string report = doc.Report();
    const struct {
        std::string file;
        std::string message;
    } cases[] = {
        // A trend is no fault of the file: it is left to a Trend window without a word.
        {"/srs_trend.txt", ""},
        {"/missing.txt", "No such file or directory"},
    };
    for (const auto& c : cases) {
        services.messages.clear();
        doc.Open(kFixtures + c.file);
        doc.WaitForWork();
        ASSERT_EQ(services.messages.size(), c.message.empty() ? 0u : 1u) << c.file;
        if (!c.message.empty()) {
            EXPECT_NE(services.messages.front().find(c.message), std::string::npos) << services.messages.front();
        }
        EXPECT_EQ(doc.Path(), kFixtures + "/srs_analog.txt");
        EXPECT_EQ(doc.Report(), report);
        EXPECT_FALSE(doc.Busy());
    }
    // A scan the file does not hold: the reader says so, and the settings
    // stay. The explanation of a new selection that the read replaced is made after all.
    services.messages.clear();
    ASSERT_TRUE(table.SelectSymbols({"C", "N", "O"}));
    elements.NotifyChanged();
    ASSERT_TRUE(doc.Busy());
    ScanSettings settings = doc.Settings();
    settings.scan = 5;
    doc.SetSettings(settings);
    doc.WaitForWork();
    EXPECT_EQ(doc.Settings().scan, 0);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_NE(services.messages.front().find("There is no scan 5"), std::string::npos) << services.messages.front();
    EXPECT_EQ(doc.Report(), CliExplain(doc, {"--elements", "C,N,O", "--explain", QString::fromStdString(doc.Path())}));
}

// Open reads on the worker: it returns at once, and says how the read ended.
// A failed read tells the user why and leaves the document without a scan;
// a stopped one says nothing, nor does a trend, which is opened as one instead.
TEST_F(ScanDocument, OpenReadsOnTheWorkerAndSaysHowTheReadEnded)
{
    const TemporaryFolder folder;
    WriteBytes(folder / "large.csv", LargeScan(400000));
    using Outcome = CScanDoc::OpenOutcome;
    const struct {
        std::string path;
        bool stop;
        Outcome outcome;
        std::string message;  // in the one message shown; none when empty
    } cases[] = {
        {kFixtures + "/srs_analog.txt", false, Outcome::Read, ""},
        {kFixtures + "/srs_trend.txt", false, Outcome::Trend, ""},
        {kFixtures + "/extorr_trend.csv", false, Outcome::Trend, ""},  // told a trend by its reading, not its first lines
        {kFixtures + "/missing.txt", false, Outcome::Failed, "No such file or directory"},
        {folder / "large.csv", true, Outcome::Stopped, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        services.messages.clear();
        CScanDoc opening{elements, services};
        std::vector<Outcome> outcomes;
        QObject::connect(&opening, &CScanDoc::opened, [&outcomes](Outcome outcome) { outcomes.push_back(outcome); });
        opening.Open(c.path);
        // Under way, named as the user named it, and nothing read yet.
        EXPECT_TRUE(opening.Reading());
        EXPECT_FALSE(opening.HasScan());
        EXPECT_EQ(opening.Path(), c.path);
        EXPECT_EQ(opening.Title().toStdString(), std::filesystem::path(c.path).filename().string());
        if (c.stop)
            opening.OnCancelWork();
        opening.WaitForRead();
        EXPECT_FALSE(opening.Reading());
        EXPECT_EQ(outcomes, std::vector<Outcome>{c.outcome});
        EXPECT_EQ(opening.HasScan(), c.outcome == Outcome::Read);
        EXPECT_EQ(opening.Path(), c.outcome == Outcome::Read ? c.path : std::string());
        if (c.message.empty()) {
            EXPECT_TRUE(services.messages.empty()) << services.messages.front();
        } else {
            ASSERT_EQ(services.messages.size(), 1u);
            EXPECT_TRUE(services.messages.front().starts_with(c.path)) << services.messages.front();
            EXPECT_NE(services.messages.front().find(c.message), std::string::npos) << services.messages.front();
        }
        // A scan read is explained next.
        EXPECT_EQ(opening.Busy(), c.outcome == Outcome::Read);
        opening.WaitForWork();
        EXPECT_EQ(opening.Explanation().has_value(), c.outcome == Outcome::Read);
    }
}

// A document closed while it reads stops the read and waits for it; nothing
// is said and no outcome comes.
TEST_F(ScanDocument, ClosingDuringTheReadStopsIt)
{
    const TemporaryFolder folder;
    WriteBytes(folder / "large.csv", LargeScan(400000));
    bool ended = false;
    {
        CScanDoc closing{elements, services};
        QObject::connect(&closing, &CScanDoc::opened, [&ended] { ended = true; });
        closing.Open(folder / "large.csv");
        EXPECT_TRUE(closing.Reading());
    }
    QApplication::processEvents();
    EXPECT_FALSE(ended);
    EXPECT_TRUE(services.messages.empty()) << services.messages.front();
}

// The window's thread goes on while the read waits for the file: a timer of
// its own shows the progress meanwhile.
TEST_F(ScanDocument, TheWindowsThreadGoesOnWhileTheScanIsRead)
{
    const TemporaryFolder folder;
    ScanPipe pipe(folder / "slow.csv");
    doc.Open(pipe.Path());
    EXPECT_TRUE(QTest::qWaitFor([this] { return doc.Progress().shown; }, 5000));
    EXPECT_TRUE(doc.Reading());
    EXPECT_FALSE(doc.HasScan());
    pipe.Write(AirLeakScan());
    EXPECT_TRUE(QTest::qWaitFor([this] { return doc.HasScan(); }, 5000));
    doc.WaitForWork();
    EXPECT_EQ(doc.Title(), "slow.csv");
    EXPECT_GT(doc.Spectrum().At(28), 0.0);
    ASSERT_TRUE(doc.Explanation().has_value());
    EXPECT_FALSE(doc.Explanation()->species.empty());
}

// Another scan of a file of several is read on the worker too: until it is
// in, the scan shown and its explanation stay; one that is stopped or
// cannot be read leaves them and their settings as they were.
TEST_F(ScanDocument, AnotherScanIsReadOnTheWorkerWhileTheShownOneStays)
{
    const std::string path = kFixtures + "/quadera_scan.asc";
    doc.Open(path);
    doc.WaitForWork();
    ASSERT_EQ(doc.Title(), "quadera_scan.asc (scan 2 of 3)");
    const std::string report = doc.Report();

    ScanSettings first = doc.Settings();
    first.scan = 1;
    doc.SetSettings(first);
    EXPECT_TRUE(doc.Reading());
    EXPECT_EQ(doc.Settings(), first);
    EXPECT_EQ(doc.Spectrum().scanIndex, 2);
    EXPECT_EQ(doc.Title(), "quadera_scan.asc (scan 2 of 3)");
    EXPECT_EQ(doc.Report(), report);
    // Other settings meanwhile go with the scan being read.
    first.maxAtoms = 4;
    doc.SetSettings(first);
    EXPECT_TRUE(doc.Reading());
    doc.WaitForWork();
    EXPECT_EQ(doc.Title(), "quadera_scan.asc (scan 1 of 3)");
    EXPECT_EQ(doc.ExplainedWith(), first);
    EXPECT_EQ(doc.Report(), CliExplain(doc, {"--elements", "H,C,N,O,Ar", "--max-atoms", "4", "--scan", "1", "--explain",
                                        QString::fromStdString(path)}));
    const std::string firstReport = doc.Report();

    // Stopped, and asked for and then given up for the scan shown: nothing changes, nothing is said.
    ScanSettings third = first;
    third.scan = 3;
    doc.SetSettings(third);
    doc.OnCancelWork();
    doc.WaitForWork();
    doc.SetSettings(third);
    doc.SetSettings(first);
    EXPECT_FALSE(doc.Reading());
    doc.WaitForWork();
    EXPECT_EQ(doc.Settings(), first);
    EXPECT_EQ(doc.Spectrum().scanIndex, 1);
    EXPECT_EQ(doc.Report(), firstReport);
    EXPECT_TRUE(services.messages.empty()) << services.messages.front();
}

}  // namespace
}  // namespace molvane::testing
