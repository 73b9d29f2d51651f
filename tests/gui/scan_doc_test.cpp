// The model behind a Scan window: a scan file read as the core reads it,
// explained on the worker thread, with the report molvane-cli writes.
#include <QProcess>

#include "document/qt/scan_doc.h"
#include "document/qt/shared_element_table.h"
#include "gui_support.h"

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
    ASSERT_TRUE(doc.Open(path));
    EXPECT_EQ(doc.Title(), "srs_analog.txt");
    doc.WaitForWork();
    ASSERT_TRUE(doc.Explanation().has_value());
    EXPECT_FALSE(doc.Explanation()->species.empty());
    EXPECT_EQ(doc.Report(), CliExplain({"--elements", "H,C,N,O,Ar", "--explain", QString::fromStdString(path)}));

    // Other settings explain again, and the report follows them.
    ScanSettings settings = doc.Settings();
    settings.maxAtoms = 3;
    settings.noiseFloor = 1e-11;
    ASSERT_TRUE(doc.SetSettings(settings));
    doc.WaitForWork();
    EXPECT_EQ(doc.ExplainedWith(), settings);
    EXPECT_EQ(doc.Report(), CliExplain({"--elements", "H,C,N,O,Ar", "--max-atoms", "3", "--noise-floor", "1e-11",
                                        "--explain", QString::fromStdString(path)}));

    // So does a new selection of the shared elements.
    ASSERT_TRUE(table.SelectSymbols({"C", "N", "O"}));
    elements.NotifyChanged();
    doc.WaitForWork();
    EXPECT_EQ(doc.Report(), CliExplain({"--elements", "C,N,O", "--max-atoms", "3", "--noise-floor", "1e-11",
                                        "--explain", QString::fromStdString(path)}));
    EXPECT_TRUE(services.messages.empty());
}

TEST_F(ScanDocument, AStoppedExplanationKeepsTheLastCompleteOne)
{
    ASSERT_TRUE(doc.Open(kFixtures + "/srs_analog.txt"));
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
    ASSERT_TRUE(doc.Open(kFixtures + "/srs_analog.txt"));
    doc.WaitForWork();
    const std::string report = doc.Report();
    const struct {
        std::string file;
        std::string message;
    } cases[] = {
        {"/srs_trend.txt", "The file is a pressure-versus-time (trend) record, not a scan."},
        {"/missing.txt", "No such file or directory"},
    };
    for (const auto& c : cases) {
        services.messages.clear();
        EXPECT_FALSE(doc.Open(kFixtures + c.file));
        ASSERT_EQ(services.messages.size(), 1u) << c.file;
        EXPECT_NE(services.messages.front().find(c.message), std::string::npos) << services.messages.front();
        EXPECT_EQ(doc.Path(), kFixtures + "/srs_analog.txt");
        EXPECT_EQ(doc.Report(), report);
        EXPECT_FALSE(doc.Busy());
    }
    // A scan the file does not hold: the reader says so, and the settings stay.
    services.messages.clear();
    ScanSettings settings = doc.Settings();
    settings.scan = 5;
    EXPECT_FALSE(doc.SetSettings(settings));
    EXPECT_EQ(doc.Settings().scan, 0);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_NE(services.messages.front().find("There is no scan 5"), std::string::npos) << services.messages.front();
}

}  // namespace
}  // namespace molvane::testing
