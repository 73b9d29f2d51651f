// The report view's two layouts, its scroll sizes and status texts, and the
// document's commands, recorded through the view's drawing routine.
#include <QCheckBox>
#include <QScrollBar>
#include <QSignalSpy>

#include "document/qt/shared_element_table.h"
#include "document/qt/status_texts.h"
#include "gui_support.h"
#include "search_oracle.h"
#include "shell/qt_platform_services.h"

namespace molvane::testing {
namespace {

// The colours the view draws with, compared against each recorded text's colour.
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);
const QColor kGrey(128, 128, 128);
const QColor kLightGrey(200, 200, 200);
const QColor kBlack(0, 0, 0);

// Short names, so that each expected row fits on one line.
constexpr TextAlign L = TextAlign::Left;
constexpr TextAlign R = TextAlign::Right;

// A document with one view, outside any window.
class ReportView : public ::testing::Test {
protected:
    // A failed ASSERT here ends only Select; the test goes on with whatever selection there was.
    void Select(std::initializer_list<std::string_view> symbols)
    {
        ASSERT_TRUE(SelectOnly(table, std::vector<std::string>(symbols.begin(), symbols.end())));
    }

    RecordingReportPainter Draw()
    {
        RecordingReportPainter painter;  // cw 10, ch 16
        // Keeps the size OnDraw returns, for tests that compare it with the laid-out size.
        drawnSize = view.OnDraw(painter);
        return painter;
    }

    // Members are built in the order they are declared, and each one is handed references to those
    // above it: table needs services, elements needs both, the document needs elements and
    // services, and the view holds the document. Reordering them would pass references to members
    // not yet built.
    ScriptedPlatformServices services;
    ElementTable table{services};
    SharedElementTable elements{table, services};
    std::shared_ptr<CMolvaneDoc> document = std::make_shared<CMolvaneDoc>(elements, services, "MLV_1");
    // A short name for the document; the view shares ownership of it through document.
    CMolvaneDoc& doc = *document;
    CMolvaneView view{document};
    LogicalSize drawnSize;  // of the last Draw
};

TEST_F(ReportView, ElementRowsInColourWithTheSumOfTheShownAbundances)
{
    Select({"O ", "H "});
    const RecordingReportPainter drawn = Draw();
    // fontHeight is recorded as 15, while rows are placed 16 apart, as Row(1)'s top shows.
    EXPECT_EQ(drawn.fontHeight, 15);
    ASSERT_EQ(drawn.RowCount(), 2);
    // Oxygen 16 99.762 %, 18 0.200 %, 17 0.038 %: at one decimal the third
    // is hidden and the sum adds the rounded 99.8 and 0.2.
    EXPECT_EQ(drawn.Row(1), (std::vector<DrawnText>{
                                {40, 16, "   8", R, kBlue},
                                {60, 16, "O ", L, kBlue},
                                {130, 16, "Oxygen", L, kBlue},
                                {290, 16, "  16", R, kRed},
                                {370, 16, "    99.8%", R, kGrey},
                                {430, 16, "  18", R, kRed},
                                {510, 16, "     0.2%", R, kGrey},
                                {570, 16, "  100.0%", L, kLightGrey},
                            }));
    EXPECT_EQ(drawn.Row(0).at(2).text, "Hydrogen");
    // Drawing leaves the painter's colour at black.
    EXPECT_EQ(drawn.color, kBlack);
    // maxIsotopeCount columns of 20 cw and 6 more; one row per element.
    EXPECT_EQ(drawnSize, (LogicalSize{10 * (table.maxIsotopeCount * 20 + 6), 2 * 16}));
}

TEST_F(ReportView, IsotopeColumnsWidenWithTheAccuracy)
{
    Select({"O "});
    // Each digit of accuracy widens the percentage text, and every isotope column after it, by one
    // cw. At accuracy 4, the first percentage ends at 290 + 80 + 3 × 10 = 400 and the second mass
    // at 290 + 140 + 30 = 460. Accuracy 0 is one cw narrower than accuracy 1, since 100.% is one
    // character shorter.
    const struct {
        int accuracy;
        int secondMass;    // right edge of the second mass number
        int firstPercent;  // right edge of the first abundance
        std::string firstText;
    } cases[] = {
        {0, 290 + 130, 290 + 70, "   100.%"},
        {1, 290 + 140, 290 + 80, "    99.8%"},
        {4, 290 + 170, 290 + 110, "    99.7620%"},
    };
    for (const auto& c : cases) {
        doc.accuracy = c.accuracy;
        const std::vector<DrawnText> row = Draw().Row(0);
        ASSERT_GE(row.size(), 6u) << c.accuracy;
        // The first mass stays at 290 at every accuracy; only what follows it moves.
        EXPECT_EQ(row[3].x, 290) << c.accuracy;
        EXPECT_EQ(row[4].x, c.firstPercent) << c.accuracy;
        EXPECT_EQ(row[4].text, c.firstText) << c.accuracy;
        EXPECT_EQ(row[5].x, c.secondMass) << c.accuracy;
        EXPECT_EQ(StatusTextsOf(doc).accuracyPaneText, "Accuracy: " + std::to_string(c.accuracy));
    }
}

TEST_F(ReportView, UnusedElementsAreListedOnRequest)
{
    Select({"C "});
    EXPECT_EQ(Draw().RowCount(), 1);
    // showUnused lists every element, one row each; elementCount counts one slot more than the
    // rows drawn.
    doc.showUnused = 1;
    const RecordingReportPainter drawn = Draw();
    EXPECT_EQ(drawn.RowCount(), table.elementCount - 1);
    EXPECT_EQ(drawn.Row(0).at(1).text, "H ");
    // Slot 43 holds ruthenium: the built-in list has no element 43.
    EXPECT_EQ(drawn.Row(42).at(0).text, "  44");
}

TEST_F(ReportView, SolutionsDrawACompositionRowAndAPatternRowPerResult)
{
    Select({"H ", "C ", "N ", "O "});
    // RunAnalysis is called directly here rather than through the dialog, and its results are read
    // straight after it.
    doc.centralPeak = 28;
    doc.maxAtoms = 4;
    doc.RunAnalysis();
    // The three results are H2CN, CO and N2.
    ASSERT_EQ(doc.results.resultCount, 3);
    const RecordingReportPainter drawn = Draw();
    ASSERT_EQ(drawn.RowCount(), 6);
    // A composition row: the place number, in black, right-aligned at 60, then each element's
    // symbol left-aligned at 80 with its count right-aligned 60 further on, the pairs 80 apart.
    EXPECT_EQ(drawn.Row(0), (std::vector<DrawnText>{
                                {60, 0, "   1", R, kBlack},
                                {80, 0, "H ", L, kBlue},
                                {140, 0, "   2", R, kRed},
                                {160, 0, "C ", L, kBlue},
                                {220, 0, "   1", R, kRed},
                                {240, 0, "N ", L, kBlue},
                                {300, 0, "   1", R, kRed},
                            }));
    // CO: 28 98.7 %, 29 1.1 %, 30 0.2 %.
    EXPECT_EQ(drawn.Row(3), (std::vector<DrawnText>{
                                {60, 48, "   2", R, kBlack},
                                {100, 48, "  28", R, kRed},
                                {180, 48, "  98.7%", R, kGrey},
                                {260, 48, "  29", R, kRed},
                                {340, 48, "   1.1%", R, kGrey},
                                {420, 48, "  30", R, kRed},
                                {500, 48, "   0.2%", R, kGrey},
                                {580, 48, "  100.0%", L, kLightGrey},
                            }));
    // Row 4 is result 3's composition row: N with the count 2.
    const std::vector<DrawnText> nitrogen = drawn.Row(4);
    EXPECT_EQ(nitrogen.at(1).text, "N ");
    EXPECT_EQ(nitrogen.at(2).text, "   2");
    EXPECT_EQ(StatusTextsOf(doc).modePaneText, "Solutions Shown");
    // The widest pattern row ends at its sum anchor plus 8 cw.
    int widest = 0;
    // Rows 1, 3 and 5 are the pattern rows.
    for (int row = 1; row < 6; row += 2)
        widest = std::max(widest, drawn.Row(row).back().x + 80);
    // The width is that of the widest pattern row; the height is six rows of 16.
    EXPECT_EQ(drawnSize, (LogicalSize{widest, 6 * 16}));
}

TEST_F(ReportView, SolutionsWithoutResults)
{
    doc.displayMode = kSolutions;
    const RecordingReportPainter drawn = Draw();
    // Only the note is drawn, right-aligned at 180.
    EXPECT_EQ(drawn.texts, (std::vector<DrawnText>{{180, 0, "   No results yet ", R, kBlack}}));
    // The size is one cw wide and no rows high, even though the note is drawn.
    EXPECT_EQ(drawnSize, (LogicalSize{10, 0}));
}

TEST_F(ReportView, ACutResultListSaysSoAfterTheLastResult)
{
    // Every element, a heavy peak: far more than 1023 compositions.
    doc.centralPeak = 120;
    doc.maxAtoms = 6;
    doc.RunAnalysis();
    // The list is cut at 1023 results.
    ASSERT_TRUE(doc.results.resultsCut);
    ASSERT_EQ(doc.results.resultCount, 1023);
    const RecordingReportPainter drawn = Draw();
    // Two rows per result, plus one row for the note after them.
    EXPECT_EQ(drawn.RowCount(), 2 * 1023 + 1);
    EXPECT_EQ(drawn.texts.back().text, CMolvaneView::ResultsCutText());
    // The note's top is 2046 × 16 = 32736, right after the last pattern row.
    EXPECT_EQ(drawn.texts.back().top, 2 * 1023 * 16);
    // Result numbers past 999 do not fit their three places.
    EXPECT_EQ(drawn.Row(2 * 999).at(0).text, "over");
    // The scroll height counts the note's row: 2047 × 16 = 32752.
    EXPECT_EQ(drawnSize.height, (2 * 1023 + 1) * 16);
}

TEST_F(ReportView, StatusTextsNameTheIsotopeSource)
{
    // An empty path names the internal list; a path of 899 characters is shown whole, while one of
    // 900 leaves only the label.
    const struct {
        std::string path;
        std::string text;
    } cases[] = {
        {"", "Isotopes List: <internal>"},
        {"/data/isotopes.dat", "Isotopes File: /data/isotopes.dat"},
        {std::string(899, 'x'), "Isotopes File: " + std::string(899, 'x')},
        {std::string(900, 'x'), "Isotopes File: "},
    };
    for (const auto& c : cases) {
        table.isotopeListPath = c.path;
        EXPECT_EQ(StatusTextsOf(doc).isotopePaneText, c.text) << c.path.size();
        // The mode pane reads Element List Shown in every case, since the document is never
        // switched out of the element list here.
        EXPECT_EQ(StatusTextsOf(doc).modePaneText, "Element List Shown");
    }
}

TEST_F(ReportView, TheViewLaysItselfOutWhenTheDocumentChangesAndPaintingOnlyReads)
{
    // A layout made from scratch: OnDraw on a measuring painter over the view's viewport returns
    // the size the report needs now.
    const auto fresh = [this] {
        MeasuringReportPainter measure(*view.viewport());
        return view.OnDraw(measure);
    };
    // Laid out as it is made, before it is ever painted.
    EXPECT_EQ(view.TotalSize(), fresh());
    EXPECT_GT(view.TotalSize().height, 0);

    Select({"H ", "C ", "N ", "O "});
    doc.centralPeak = 28;
    doc.maxAtoms = 4;
    doc.RunAnalysis();
    // The size is read after RunAnalysis but before NotifyChanged; it is expected to change only
    // once the document notifies its view.
    const LogicalSize before = view.TotalSize();
    doc.NotifyChanged();
    EXPECT_NE(view.TotalSize(), before);
    EXPECT_EQ(view.TotalSize(), fresh());

    // Drawing, on any device, changes neither the document nor the layout.
    const std::string report = doc.TextReport();
    const LogicalSize layout = view.TotalSize();
    Draw();
    view.viewport()->repaint();
    EXPECT_EQ(doc.TextReport(), report);
    EXPECT_EQ(view.TotalSize(), layout);
}

// Set Center and Select Elements as the document runs them.
TEST_F(ReportView, SetCenterRunsTheSearchOnlyForAPeakAboveZero)
{
    Select({"H ", "C ", "N ", "O "});
    services.dialogScripts.push_back(CentralPeak("28", "4"));
    // WaitForWork is called so the search's results are in before they are read.
    doc.OnSetCenter();
    doc.WaitForWork();
    EXPECT_EQ(doc.results.resultCount, 3);
    EXPECT_EQ(doc.displayMode, kSolutions);

    // Peak 0: stored, no search, results and display mode stay.
    doc.displayMode = kElementList;
    services.dialogScripts.push_back(CentralPeak("0", "7"));
    doc.OnSetCenter();
    // Peak 0 starts no work, so the document is not busy.
    EXPECT_FALSE(doc.Busy());
    EXPECT_EQ(doc.centralPeak, 0);
    EXPECT_EQ(doc.maxAtoms, 7);
    EXPECT_EQ(doc.results.resultCount, 3);
    EXPECT_EQ(doc.displayMode, kElementList);

    // A second search replaces every result.
    services.dialogScripts.push_back(CentralPeak("2", "10"));
    doc.OnSetCenter();
    doc.WaitForWork();
    EXPECT_EQ(doc.results.resultCount, 1);  // H2
    EXPECT_EQ(doc.displayMode, kSolutions);
    // None of the three dialogs left a message.
    EXPECT_TRUE(services.messages.empty());
}

TEST_F(ReportView, SetCenterRefusesAPeakBeyondTheSearch)
{
    // The dialog says so and stays open; the user then gives up.
    services.dialogScripts.push_back(CentralPeak("100001", "3"));
    doc.OnSetCenter();
    // The peak of 20 and the element list are the values the document starts with; the refused
    // peak is never stored.
    EXPECT_EQ(doc.centralPeak, 20);
    EXPECT_EQ(doc.displayMode, kElementList);
    EXPECT_EQ(services.messages, (std::vector<std::string>{"The central peak can be at most 100000."}));
}

TEST_F(ReportView, CancelledDialogsChangeNothing)
{
    doc.displayMode = kSolutions;
    // Answered with false as its third argument, the dialog changes neither value, so the peak and
    // the atom count stay at 20 and 10.
    services.dialogScripts.push_back(CentralPeak("50", "2", false));
    doc.OnSetCenter();
    EXPECT_EQ(doc.centralPeak, 20);
    EXPECT_EQ(doc.maxAtoms, 10);

    const int selected = table.SelectedCount();
    // Changes made inside the dialog, the Show unused box and Unselect all, are dropped by Cancel,
    // so the selected count and showUnused stay the same.
    services.dialogScripts.push_back([](ModalDialog& dialog) {
        auto& select = dynamic_cast<CSelectElementsDlg&>(dialog);
        select.showUnusedCheck->setChecked(true);
        Click(dialog, "Unselect all");
        Click(dialog, "Cancel");
    });
    doc.OnSelectElements();
    EXPECT_EQ(table.SelectedCount(), selected);
    EXPECT_EQ(doc.showUnused, 0);
    EXPECT_EQ(doc.displayMode, kSolutions);

    services.dialogScripts.push_back([](ModalDialog& dialog) {
        // Typing 3 and then cancelling leaves the accuracy at 1.
        dynamic_cast<CAccuracyDlg&>(dialog).digitsEdit->setText("3");
        Click(dialog, "Cancel");
    });
    doc.OnAccuracy();
    EXPECT_EQ(doc.accuracy, 1);

    // No: no file dialog. Yes, then Cancel: nothing either.
    services.yesNoAnswers = {false, true};
    services.fileChoices = {std::nullopt};
    doc.OnLoadSpecialIsotopes();
    EXPECT_TRUE(services.fileRequests.empty());
    doc.OnLoadSpecialIsotopes();
    // Only the Yes opened a file dialog.
    EXPECT_EQ(services.fileRequests.size(), 1u);
    EXPECT_EQ(services.questions.front(),
              "At the moment the internal isotope list is used.\nDo you want to change that?");
    EXPECT_EQ(doc.displayMode, kSolutions);
    EXPECT_TRUE(table.isotopeListPath.empty());
}

TEST_F(ReportView, SelectElementsShowsTheElementListWithTheNewSelection)
{
    doc.displayMode = kSolutions;
    services.dialogScripts.push_back([](ModalDialog& dialog) {
        dynamic_cast<CSelectElementsDlg&>(dialog).showUnusedCheck->setChecked(true);
        // SelectOnly's script runs inside this one after the box is checked, and both the box and
        // the new selection are kept.
        SelectOnly({"Ne"})(dialog);
    });
    doc.OnSelectElements();
    EXPECT_EQ(table.SelectedCount(), 1);
    EXPECT_TRUE(table.Slot(table.FindBySymbol("Ne")).selected);
    EXPECT_TRUE(table.selectionChanged);
    EXPECT_EQ(doc.showUnused, 1);
    EXPECT_EQ(doc.displayMode, kElementList);
}

// The view commands that read and write element data through file dialogs.
class ViewCommands : public ReportView {
protected:
    // A temporary folder for the files these tests read and write.
    TemporaryFolder folder;
};

TEST_F(ViewCommands, ReadElementFileAppliesTheChosenSelection)
{
    // Atomic numbers, one per line: 2 and 18, helium and argon.
    WriteBytes(folder / "gases.dat", "2\r\n18\r\n");
    doc.displayMode = kSolutions;
    // The file dialog answers with this name and path.
    services.fileChoices = {FileChoice{"gases.dat", folder / "gases.dat"}};
    doc.OnReadElementFile();
    ASSERT_EQ(services.fileRequests.size(), 1u);
    const FileDialogRequest& request = services.fileRequests.front();
    EXPECT_EQ(request.mode, FileDialogRequest::Mode::Open);
    EXPECT_EQ(request.defaultExtension, ".dat");
    EXPECT_EQ(request.initialName, "ElementsUsed.dat");
    // Filters are given as description|pattern pairs ended by ||; NameFilters turns them into Qt's
    // name filters.
    EXPECT_EQ(request.filter,
              "Text file with element data (*.dat)|*.dat|Text file with element data (*.txt)|*.txt|All files(*.*)|*.*||");
    EXPECT_EQ(table.SelectedCount(), 2);
    EXPECT_TRUE(table.Slot(table.FindBySymbol("Ar")).selected);
    EXPECT_EQ(doc.displayMode, kElementList);

    // A file that cannot be read: its message, and nothing else changes.
    doc.displayMode = kSolutions;
    services.fileChoices = {FileChoice{"none.dat", folder / "none.dat"}};
    doc.OnReadElementFile();
    // A missing file gives this message, and the selection and the display mode stay.
    EXPECT_EQ(services.messages, (std::vector<std::string>{folder / "none.dat" + " not found.\nAll available elements will be used"}));
    EXPECT_EQ(table.SelectedCount(), 2);
    EXPECT_EQ(doc.displayMode, kSolutions);

    // Cancelled: nothing at all.
    services.fileChoices = {std::nullopt};
    doc.OnReadElementFile();
    // Cancelling adds no message to the one already there.
    EXPECT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(doc.displayMode, kSolutions);
}

TEST_F(ViewCommands, SaveElementSelectionWritesTheChosenFile)
{
    Select({"N ", "O ", "H ", "C "});
    table.selectionChanged = false;  // as right after a read: the user still gets the file named
    doc.displayMode = kSolutions;
    services.fileChoices = {FileChoice{"mine.dat", folder / "mine.dat"}};
    doc.OnSaveElementSelection();
    ASSERT_EQ(services.fileRequests.size(), 1u);
    EXPECT_EQ(services.fileRequests.front().mode, FileDialogRequest::Mode::Save);
    EXPECT_EQ(services.fileRequests.front().filter,
              "Text file with element selection (*.dat)|*.dat|Text file (*.txt)|*.txt|All files(*.*)|*.*||");
    // The file is written in atomic-number order, whatever order the elements were selected in,
    // one per line with CR LF.
    EXPECT_EQ(ReadBytes(folder / "mine.dat"), "1\r\n6\r\n7\r\n8\r\n");
    EXPECT_EQ(doc.displayMode, kElementList);
}

TEST_F(ViewCommands, IsotopeListsFromFileAndBuiltIn)
{
    // Element 104 has no name: its isotopes still start at 29 cw.
    WriteBytes(folder / "special.dat", "1\tH\t1\t99.985\t2\t0.015\r\n104\tRf\t267\t100\r\n");
    const std::string path = folder / "special.dat";
    doc.displayMode = kSolutions;
    services.yesNoAnswers = {true};
    services.fileChoices = {FileChoice{"special.dat", path}};
    doc.OnLoadSpecialIsotopes();
    EXPECT_EQ(services.questions.back(), "At the moment the internal isotope list is used.\nDo you want to change that?");
    // While the internal list is in use, the file dialog starts with no name.
    EXPECT_EQ(services.fileRequests.back().initialName, "");
    EXPECT_EQ(services.fileRequests.back().filter,
              "Text file isotope data (*.dat)|*.dat|Text file (*.txt)|*.txt|All files(*.*)|*.*||");
    EXPECT_EQ(table.isotopeListPath, path);
    EXPECT_EQ(doc.displayMode, kElementList);
    const RecordingReportPainter drawn = Draw();
    // One row for each of the two elements in the file, H and 104.
    ASSERT_EQ(drawn.RowCount(), 2);
    EXPECT_EQ(drawn.Row(1), (std::vector<DrawnText>{
                                {40, 16, " 104", R, kBlue},
                                {60, 16, "Rf", L, kBlue},
                                {290, 16, " 267", R, kRed},
                                {370, 16, "   100.0%", R, kGrey},
                                {430, 16, "  100.0%", L, kLightGrey},
                            }));
    EXPECT_EQ(StatusTextsOf(doc).isotopePaneText, "Isotopes File: " + path);

    // Asked again, the question names the file, and the dialog starts there.
    services.yesNoAnswers = {true};
    services.fileChoices = {std::nullopt};
    doc.OnLoadSpecialIsotopes();
    EXPECT_EQ(services.questions.back(),
              "The current isotope list is from file:\n" + path + "\nDo you want to change that?");
    // The file dialog now starts at the current file.
    EXPECT_EQ(services.fileRequests.back().initialName, path);

    doc.displayMode = kSolutions;
    doc.OnLoadInternalIsotopes();
    // Going back to the internal list asks nothing, so the count of questions stays at 2.
    EXPECT_EQ(services.questions.size(), 2u);
    EXPECT_TRUE(table.isotopeListPath.empty());
    // The built-in list holds 91 elements.
    EXPECT_EQ(table.elementCount - 1, 91);
    EXPECT_EQ(doc.displayMode, kElementList);
    EXPECT_EQ(StatusTextsOf(doc).isotopePaneText, "Isotopes List: <internal>");
}

TEST_F(ViewCommands, AccuracyChangesTheDocument)
{
    services.dialogScripts.push_back([](ModalDialog& dialog) {
        auto& accuracy = dynamic_cast<CAccuracyDlg&>(dialog);
        // The dialog opens showing the current accuracy, 1.
        EXPECT_EQ(accuracy.digitsEdit->text(), "1");
        accuracy.digitsEdit->setText("3");
        Click(dialog, "OK");
    });
    doc.OnAccuracy();
    EXPECT_EQ(doc.accuracy, 3);
    EXPECT_EQ(StatusTextsOf(doc).accuracyPaneText, "Accuracy: 3");
}

TEST(FileDialogFilters, BecomeQtNameFilters)
{
    // A description that already ends in its pattern is kept as it is; *.* is added after its
    // description as (*); patterns separated by ; are joined by blanks inside parentheses.
    EXPECT_EQ(NameFilters("Text file isotope data (*.dat)|*.dat|Text file (*.txt)|*.txt|All files(*.*)|*.*||"),
              (QStringList{"Text file isotope data (*.dat)", "Text file (*.txt)", "All files(*.*) (*)"}));
    EXPECT_EQ(NameFilters("All Files (*.*)|*.*||"), QStringList{"All Files (*.*) (*)"});
    EXPECT_EQ(NameFilters("Lists|*.dat;*.txt||"), QStringList{"Lists (*.dat *.txt)"});
}

}  // namespace
}  // namespace molvane::testing
