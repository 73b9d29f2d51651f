// The Gas Library window, and the candidates of a scan's peak as a chemist
// reads them: their settings, the gases that give each ion, and what the
// body says while a ranking runs.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableWidget>

#include "analysis/gas_library.h"
#include "analysis/settings.h"
#include "document/explain_report.h"
#include "document/match_text.h"
#include "document/qt/gas_library_choice.h"
#include "gui_support.h"
#include "scan_fixtures.h"
#include "shell/gas_library_window.h"
#include "shell/pattern_panel.h"

namespace molvane::testing {
namespace {

// A user's library: nitrogen with a source of its own, and a gas the built-in library lacks.
constexpr const char* kOwnLibrary =
    "# my chamber's gases\n"
    "gas nitrogen\nformula N2\nsensitivity 1\nsource measured on our RGA, 2024\nfragment N2+ 100\nfragment N+ 7\n"
    "gas sulfur dioxide\nformula SO2\nsensitivity 2.1\nsource a made-up entry for this test\nfragment SO2+ 100\n"
    "fragment SO+ 49\n";

class GasLibraryTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        WriteBytes(folder / "ElementsUsed.dat", "1\r\n6\r\n7\r\n8\r\n18\r\n");
        WriteBytes(folder / "air.csv", AirLeakScan());
        WriteBytes(folder / "own.txt", kOwnLibrary);
    }

    GasLibraryWindow& Window()
    {
        Trigger(ID_VIEW_GAS_LIBRARY);
        auto* window = frame->findChild<GasLibraryWindow*>();
        EXPECT_NE(window, nullptr);
        return *window;
    }

    // Picks the gas of this name in the window's list.
    static void Pick(GasLibraryWindow& window, const std::string& name)
    {
        const std::vector<std::string> names = Column(*window.gasTable, 0);
        const auto found = std::find(names.begin(), names.end(), name);
        ASSERT_NE(found, names.end()) << name;
        window.gasTable->selectRow(static_cast<int>(found - names.begin()));
    }

    // The lines the active document's view draws, top to bottom.
    std::vector<std::string> BodyLines() const
    {
        RecordingReportPainter dc;
        ActiveView()->OnDraw(dc);
        std::vector<std::string> lines;
        for (int row = 0; row < dc.RowCount(); ++row) {
            std::string line;
            for (const DrawnText& piece : dc.Row(row))
                line += (line.empty() ? "" : " | ") + piece.text;
            lines.push_back(line);
        }
        return lines;
    }
};

TEST_F(GasLibraryTest, ListsEveryGasWithItsFragmentsPatternSensitivityAndSource)
{
    Start();
    services.messages.clear();
    GasLibraryWindow& window = Window();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.libraryLabel->text().toStdString(),
              "Library: built-in, " + std::to_string(BuiltInGasLibrary().gases.size()) + " gases");
    EXPECT_EQ(window.gasTable->rowCount(), static_cast<int>(BuiltInGasLibrary().gases.size()));
    EXPECT_FALSE(window.builtInButton->isEnabled());

    Pick(window, "carbon dioxide");
    const std::string details = window.detailsLabel->text().toStdString();
    for (const char* text : {"carbon dioxide (CO2)", "Sensitivity 1.4 (ionisation relative to N2)",
                             "Source: fragments: NIST Chemistry WebBook", "Entry: line 154 of the built-in library"})
        EXPECT_NE(details.find(text), std::string::npos) << text << " in " << details;
    // Each fragment at the m/z of its tallest isotope peak, CO2++ at 22.
    EXPECT_EQ(Column(*window.fragmentTable, 0), (std::vector<std::string>{"44", "28", "16", "12", "22"}));
    EXPECT_EQ(Column(*window.fragmentTable, 1), (std::vector<std::string>{"CO2+", "CO+", "O+", "C+", "CO2++"}));
    EXPECT_EQ(Column(*window.fragmentTable, 2), (std::vector<std::string>{"100", "9.8", "9.6", "8.7", "1.9"}));

    // The pattern the fit uses, tallest 100%: 45 from 13C, 28 from CO+ and CO2's own isotopes.
    const PatternPlotData& pattern = window.patternPanel->Shown();
    EXPECT_EQ(pattern.title, "CO2");
    std::map<int, double> sticks;
    for (const PatternPlotData::Stick& stick : pattern.sticks)
        sticks[stick.mass] = stick.percent;
    EXPECT_DOUBLE_EQ(sticks[44], 100.0);
    EXPECT_NEAR(sticks[28], 9.8, 0.2);
    EXPECT_NEAR(sticks[45], 1.2, 0.1);
    EXPECT_NEAR(sticks[22], 1.9, 0.1);
    EXPECT_TRUE(window.patternPanel->exportPngButton->isEnabled());
    SaveScreenshot(window, "gas-library-window.png");

    // Asked again, the same window comes to the front.
    EXPECT_EQ(&Window(), &window);
    EXPECT_EQ(frame->findChildren<GasLibraryWindow*>().size(), 1);
    EXPECT_TRUE(services.messages.empty());
}

TEST_F(GasLibraryTest, AUserLibraryIsLoadedRememberedAndExplainsNewScansAsTheCommandLinesLibraryDoes)
{
    Start();
    services.messages.clear();
    const std::string own = folder / "own.txt";
    GasLibraryWindow& window = Window();
    Pick(window, "argon");
    services.fileChoices.push_back(Choice(own));
    Click(window, "Load Library...");
    EXPECT_EQ(services.fileRequests.back().mode, FileDialogRequest::Mode::Open);
    EXPECT_EQ(window.libraryLabel->text().toStdString(),
              "Library: built-in with " + own + ", " + std::to_string(BuiltInGasLibrary().gases.size() + 1) + " gases");
    EXPECT_EQ(window.gasTable->rowCount(), static_cast<int>(BuiltInGasLibrary().gases.size()) + 1);
    EXPECT_TRUE(window.builtInButton->isEnabled());
    // The pick stays on its gas.
    EXPECT_EQ(window.detailsLabel->text().toStdString().substr(0, 11), "argon (Ar)\n");
    // The file's entries say where they stand, the built-in ones keep theirs.
    Pick(window, "nitrogen");
    const std::string details = window.detailsLabel->text().toStdString();
    EXPECT_NE(details.find("Source: measured on our RGA, 2024"), std::string::npos) << details;
    EXPECT_NE(details.find("Entry: line 2 of own.txt"), std::string::npos) << details;
    EXPECT_EQ(Column(*window.fragmentTable, 1), (std::vector<std::string>{"N2+", "N+"}));
    EXPECT_EQ(GasLibraryChoice::RememberedPath(), own);
    Flush();
    SaveScreenshot(window, "gas-library-own-file.png");

    // A new Scan window explains with it, and its report is the command line's with --library.
    services.fileChoices.push_back(Choice(folder / "air.csv"));
    Trigger(ID_FILE_OPEN_SCAN);
    CScanView* scan = frame->ActiveScanView();
    ASSERT_NE(scan, nullptr);
    AwaitWork();
    EXPECT_EQ(scan->GetDocument().GasLibraryInUse()->origin, "built-in with " + own);
    EXPECT_EQ(scan->GetDocument().Report(), CliExplain({"--library", QString::fromStdString(own), "--explain",
                                                        QString::fromStdString(folder / "air.csv")}));

    // The next start takes it again.
    app.reset();
    Flush();
    Start();
    EXPECT_EQ(app->gasLibrary.Path(), own);
    EXPECT_EQ(app->gasLibrary.Library()->gases.size(), BuiltInGasLibrary().gases.size() + 1);
    GasLibraryWindow& again = Window();
    EXPECT_EQ(again.gasTable->rowCount(), static_cast<int>(BuiltInGasLibrary().gases.size()) + 1);

    // Built-in Library goes back, for good.
    Click(again, "Built-in Library");
    EXPECT_EQ(again.gasTable->rowCount(), static_cast<int>(BuiltInGasLibrary().gases.size()));
    EXPECT_FALSE(again.builtInButton->isEnabled());
    EXPECT_EQ(GasLibraryChoice::RememberedPath(), "");
    EXPECT_EQ(app->gasLibrary.Path(), "");
    services.messages.clear();  // the start-up messages about the selection file
}

TEST_F(GasLibraryTest, ABadLibraryFileIsNamedWithItsReasonAndTheLibraryStays)
{
    Start();
    services.messages.clear();
    GasLibraryWindow& window = Window();
    const std::string bad = folder / "bad.txt";
    WriteBytes(bad, "gas oil\nformula -\nsensitivity 1\nsource mine\nfragment C3H7+ 80\n");
    const std::string missing = folder / "missing.txt";
    struct Case {
        std::string path;
        std::string reason;
    };
    for (const Case& c : std::vector<Case>{{bad, "line 1: the strongest fragment of \"oil\" is not 100"},
                                           {missing, "No such file or directory"},
                                           {folder.Path().string(), "Is a directory"}}) {
        services.fileChoices.push_back(Choice(c.path));
        Click(window, "Load Library...");
        ASSERT_EQ(services.messages.size(), 1u) << c.path;
        EXPECT_EQ(services.messages.back(), c.path + " could not be read as a gas library.\n" + c.reason +
                                                "\nThe library in use stays.");
        services.messages.clear();
        EXPECT_EQ(app->gasLibrary.Path(), "");
        EXPECT_EQ(window.gasTable->rowCount(), static_cast<int>(BuiltInGasLibrary().gases.size()));
        EXPECT_EQ(GasLibraryChoice::RememberedPath(), "");
    }
    // Cancelled, nothing happens.
    services.fileChoices.push_back(std::nullopt);
    Click(window, "Load Library...");
    EXPECT_TRUE(services.messages.empty());

    // A remembered file that no longer reads is said at the next start, and forgotten.
    const std::string own = folder / "own.txt";
    services.fileChoices.push_back(Choice(own));
    Click(window, "Load Library...");
    ASSERT_EQ(app->gasLibrary.Path(), own);
    app.reset();
    Flush();
    WriteBytes(own, "gas x\nformula Qq\n");
    services.messages.clear();
    Start();
    ASSERT_FALSE(services.messages.empty());
    EXPECT_EQ(services.messages.back(), own + " could not be read as a gas library.\nline 2: the formula \"Qq\" has "
                                              "unknown element \"Qq\"\nScans are explained with the built-in library.");
    EXPECT_EQ(app->gasLibrary.Path(), "");
    EXPECT_EQ(GasLibraryChoice::RememberedPath(), "");
    services.messages.clear();
}

TEST_F(GasLibraryTest, CandidatesSayTheirSettingsNameTheGasesOfEachIonAndWhatIsWorkedOut)
{
    Start({"air.csv"});
    AwaitWork();
    services.messages.clear();
    CScanView* scan = frame->ActiveScanView();
    ASSERT_NE(scan, nullptr);
    scan->SelectMass(28);
    // While the ranking runs, the body says what it works out.
    frame->UpdateCommandUI();
    frame->CommandAction(ID_SCAN_CANDIDATES)->trigger();
    ASSERT_NE(ActiveView(), nullptr);
    CMolvaneDoc& doc = ActiveDocument();
    ASSERT_TRUE(doc.Busy());
    EXPECT_EQ(BodyLines(), (std::vector<std::string>{"Ranking mass 28, 10 atoms\u2026"}));
    AwaitWork();

    const std::string floor = ScientificText(scan->GetDocument().Explanation()->noiseFloor);
    const std::string settings = "Mass 28, at most 10 atoms; elements: H C N O Ar; chemically possible only: on; "
                                 "scan: air.csv (scan 1 of 1); noise floor " + floor + " A";
    const std::vector<std::string> lines = BodyLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], settings);
    // CO and N2 lead, each named by its gases; the saved report says the same.
    const auto row = [&](const char* formula) {
        return std::find_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(formula) != std::string::npos; });
    };
    EXPECT_NE(row("CO+ (carbon monoxide; fragment of CO2, CH4O, C2H6O)"), lines.end());
    EXPECT_NE(row("N2+ (nitrogen; fragment of N2O)"), lines.end());
    const std::string report = doc.TextReport();
    EXPECT_EQ(report.substr(0, settings.size() + 2), settings + "\r\n");
    EXPECT_NE(report.find("  N2+ (nitrogen; fragment of N2O)\r\n"), std::string::npos);
    EXPECT_NE(report.find("  CO+ (carbon monoxide; fragment of CO2, CH4O, C2H6O)\r\n"), std::string::npos);
    frame->ActiveView()->parentWidget()->showMaximized();
    Settle();
    SaveScreenshot(*frame, "candidates-at-28.png");
    frame->ActiveView()->parentWidget()->showNormal();

    // A click on the settings line picks nothing; one on the first result's line picks it.
    CMolvaneView& view = *ActiveView();
    view.ScrollToPosition({0, 0});
    MeasuringReportPainter measure(*view.viewport());
    measure.SelectViewFont(doc.fontHeight);
    const double line = measure.TextExtent("A").height * view.viewport()->logicalDpiY() / 100.0;
    EXPECT_EQ(view.PlaceAt(QPoint(20, static_cast<int>(line / 2))), -1);
    EXPECT_EQ(view.PlaceAt(QPoint(20, static_cast<int>(line * 1.5))), 0);
    EXPECT_EQ(view.PlaceAt(QPoint(20, static_cast<int>(line * 3.5))), 1);

    // A new center: the old list and its note give way to what is worked out now.
    services.dialogScripts.push_back(CentralPeak("300", "10"));
    frame->CommandAction(ID_OPTIONS_SET_CENTER)->trigger();
    ASSERT_TRUE(doc.Busy());
    EXPECT_EQ(BodyLines(), (std::vector<std::string>{"Ranking mass 300, 10 atoms\u2026"}));
    AwaitWork();
    // No composition reaches 300 here: the note says why, under the empty list rather than over it.
    const std::vector<std::string> at300 = BodyLines();
    ASSERT_EQ(at300.size(), 3u);
    EXPECT_EQ(at300[0].substr(0, 32), "Mass 300, at most 10 atoms; elem");
    EXPECT_EQ(at300[1], "   No results yet ");
    EXPECT_EQ(at300[2], "Ranked against air.csv: the spectrum has nothing at mass 300, so no composition could be scored.");

    // Stopped, a plain search leaves the list as it was, and the body shows it again.
    const std::vector<std::string> ranked = BodyLines();
    frame->UpdateCommandUI();
    frame->CommandAction(ID_FILE_FORGET_SPECTRUM)->trigger();
    ASSERT_TRUE(doc.Busy());
    EXPECT_EQ(BodyLines(), (std::vector<std::string>{"Searching mass 300, 10 atoms\u2026"}));
    doc.OnCancelWork();
    doc.WaitForWork();
    EXPECT_EQ(BodyLines(), ranked);
}

// With no selection given, a scan's candidates come from the elements vacuum
// systems hold, as its explanation does: on a real RGA file, CO and N2 at 28
// and water at 18, each named by its gas, and no Li2N or HAl among them.
TEST_F(GasLibraryTest, CandidatesOfTheDefaultSelectionAreThoseAVacuumChemistWeighs)
{
    const std::string real = std::string(MOLVANE_REAL_SCANS_DIR) + "/srs-ascii/rga-massscan-test.txt";
    if (!std::filesystem::exists(real))
        GTEST_SKIP() << "no " << real;
    std::filesystem::remove(folder / "ElementsUsed.dat");
    Start({QString::fromStdString(real)});
    AwaitWork();
    services.messages.clear();
    QMdiSubWindow* scanWindow = frame->MdiArea()->currentSubWindow();
    const std::set<std::string> vacuum(kVacuumElements.begin(), kVacuumElements.end());
    struct Case {
        int mass;
        std::vector<std::string> named;  // rows that must be there, as drawn
    };
    for (const Case& c : std::vector<Case>{
             {28, {"CO+ (carbon monoxide; fragment of CO2, CH4O, C2H6O)", "N2+ (nitrogen; fragment of N2O)",
                   "C2H4+ (ethylene; fragment of C2H6, C3H8)"}},
             {18, {"H2O+ (water)"}}}) {
        frame->ActivateWindow(scanWindow);
        frame->ActiveScanView()->SelectMass(c.mass);
        Trigger(ID_SCAN_CANDIDATES);
        ASSERT_NE(ActiveView(), nullptr);
        const CMolvaneDoc& doc = ActiveDocument();
        const std::vector<std::string> lines = BodyLines();
        EXPECT_TRUE(lines.front().starts_with(
            "Mass " + std::to_string(c.mass) +
            ", at most 10 atoms; elements: default selection (H He C N O F Ne Si P S Cl Ar Kr Xe); chemically possible "
            "only: on; scan: rga-massscan-test.txt (scan 1 of 1); noise floor "))
            << lines.front();
        for (int row = 0; row < doc.results.resultCount; ++row) {
            for (const AtomBlock& block : doc.results.BlocksAt(row))
                EXPECT_TRUE(vacuum.count(TrimmedSymbol(doc.table.Slot(block.slot)))) << CompositionFormula(doc, row);
        }
        for (const std::string& named : c.named) {
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                    [&](const std::string& line) { return line.ends_with(" | " + named); }))
                << named;
        }
    }
}

}  // namespace
}  // namespace molvane::testing
