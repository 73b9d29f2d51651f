// The program as a user meets it: start-up, menus, keys, the status bar,
// and the road from choosing elements to reading the solutions.
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QListWidget>
#include <QStatusBar>
#include <QTextBrowser>

#include "analysis/number_format.h"
#include "gui_support.h"
#include "shell/help_window.h"
#include "shell/command_ids.h"

namespace molvane::testing {
namespace {

const std::string kStartMessage = "Element selection used read from file:\nElementsUsed.dat";
const std::string kMissingMessage = "ElementsUsed.dat not found.\nAll available elements will be used";

// Collects the titles of the menus the frame shows at this moment, in menu-bar order, so a test
// can check the whole bar in one expectation. The list changes with whether a document window is
// open.
std::vector<std::string> MenuTitles(const CMainFrame& frame)
{
    std::vector<std::string> titles;
    for (const QMenu* menu : frame.CurrentMenus())
        titles.push_back(menu->title().toStdString());
    return titles;
}

// Walks the table from slot 1 up to elementCount - 1, so slot 0 is never listed, and returns the
// symbol text of each selected slot in table order. Symbols keep their padding, so one-letter
// elements come back as "H " with a trailing space. With every element selected the result has
// elementCount - 1 entries, which the first start-up test relies on.
std::vector<std::string> SelectedSymbols(const ElementTable& table)
{
    std::vector<std::string> symbols;
    for (int slot = 1; slot < table.elementCount; ++slot) {
        if (table.Slot(slot).selected)
            symbols.push_back(table.Slot(slot).SymbolText());
    }
    return symbols;
}

// Adds to ProgramTest a record of whether any window was visible at each message, for the start-up
// tests that require messages to come before the first window.
class Shell : public ProgramTest {
protected:
    // Records, for each message, whether any window of the program was showing.
    void WatchMessages()
    {
        // Replaces any earlier onMessage hook. The loop ORs the visibility of every top-level
        // widget, so one visible widget of any kind marks the message as shown with a window.
        services.onMessage = [this](const std::string&) {
            bool windowShown = false;
            for (QWidget* widget : QApplication::topLevelWidgets())
                windowShown = windowShown || widget->isVisible();
            // One entry per message, in order, so this vector lines up index by index with
            // services.messages.
            windowShownAtMessage.push_back(windowShown);
        };
    }
    std::vector<bool> windowShownAtMessage;
};

TEST_F(Shell, StartsWithoutSelectionFileTellingTheUserBeforeAnyWindow)
{
    WatchMessages();
    // Without ElementsUsed.dat in the test folder, the start message comes first, then the
    // missing-file message, both before any window. Every element is then selected. Untitled
    // documents are numbered MLV_1, MLV_2 and so on, and the frame's caption follows the active
    // one.
    Start();
    EXPECT_EQ(services.messages, (std::vector<std::string>{kStartMessage, kMissingMessage}));
    EXPECT_EQ(windowShownAtMessage, (std::vector<bool>{false, false}));
    EXPECT_EQ(static_cast<int>(SelectedSymbols(app->table).size()), app->table.elementCount - 1);

    ASSERT_EQ(frame->MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(frame->MdiArea()->subWindowList().front()->windowTitle(), "MLV_1");
    EXPECT_EQ(frame->windowTitle(), "Molvane - MLV_1");
    Trigger(ID_FILE_NEW);
    EXPECT_EQ(frame->MdiArea()->subWindowList().back()->windowTitle(), "MLV_2");
    EXPECT_EQ(frame->windowTitle(), "Molvane - MLV_2");
}

TEST_F(Shell, StartsWithSelectionFileAndReadsIt)
{
    // One number per line with CRLF endings. 1, 6 and 8 select H, C and O, which SelectedSymbols
    // returns in table order. Since the file is found, only the start message appears.
    WriteBytes(folder / "ElementsUsed.dat", "1\r\n6\r\n8\r\n");
    WatchMessages();
    Start();
    EXPECT_EQ(services.messages, (std::vector<std::string>{kStartMessage}));
    EXPECT_EQ(windowShownAtMessage, (std::vector<bool>{false}));
    EXPECT_EQ(SelectedSymbols(app->table), (std::vector<std::string>{"H ", "C ", "O "}));
    // With a selection read from the file, the first document opens showing the element list.
    EXPECT_EQ(ActiveDocument().displayMode, kElementList);
}

TEST_F(Shell, OpensAFileNamedOnTheCommandLineAsASelection)
{
    // 2 and 18 select He and Ar. Two-letter symbols carry no padding. The window takes the file's
    // name instead of MLV_1.
    WriteBytes(folder / "gases.dat", "2\r\n18\r\n");
    Start({QString::fromStdString(folder / "gases.dat")});
    EXPECT_EQ(frame->MdiArea()->subWindowList().front()->windowTitle(), "gases.dat");
    EXPECT_EQ(SelectedSymbols(app->table), (std::vector<std::string>{"He", "Ar"}));
}

TEST_F(Shell, EndsWhenTheFileNamedOnTheCommandLineCannotBeOpened)
{
    // Builds the app without Start, so InitInstance's return value can be checked. A command-line
    // file that cannot be opened makes it return false. The last message then carries the path and
    // the system's reason.
    app = std::make_unique<CMolvaneApp>(services);
    const std::string path = folder / "missing.dat";
    EXPECT_FALSE(app->InitInstance({QString::fromStdString(path)}));
    EXPECT_EQ(services.messages.back(), path + " could not be opened.\nNo such file or directory");
}

TEST_F(Shell, MenusFollowWhetherADocumentWindowIsOpen)
{
    Start();
    EXPECT_EQ(MenuTitles(*frame), (std::vector<std::string>{"&File", "&View", "&Window", "&Options", "&Help"}));
    // Refreshes enabled and checked states before the items are read. In an item's text, the part
    // after the tab is its shortcut.
    frame->UpdateCommandUI();
    const QList<QMenu*> menus = frame->CurrentMenus();
    EXPECT_EQ(MenuItems(*menus[0]),
              (std::vector<std::string>{"&New\tCtrl+N", "&Open Scan...", "&Close", "&Save\tCtrl+S", "Save &As...", "-",
                                        "Read Element File\t<Ctrl+O>", "Save Current Element Selection", "-",
                                        "Load &Measured Spectrum...", "Forget Measured Spectrum [grey]", "-",
                                        "&Print...\tCtrl+P", "Print Pre&view", "P&rint Setup...", "-",
                                        "Recent File [grey]", "-", "E&xit"}));
    EXPECT_EQ(MenuItems(*menus[1]),
              (std::vector<std::string>{"&Status Bar", "Show Elements in Use", "Show Possible Compositions",
                                        "Sort by Match [grey]", "-", "&Pattern", "&Gas Library..."}));
    EXPECT_EQ(MenuItems(*menus[2]),
              (std::vector<std::string>{"&New Window", "&Cascade", "&Tile", "&Arrange Icons"}));
    EXPECT_EQ(MenuItems(*menus[3]),
              (std::vector<std::string>{"&Set Center of RGA Fragment\t<Space>", "Select Elements\t<Enter>",
                                        "Accuracy", "Noise Floor...", "Chemically &Possible Only", "-",
                                        "Load Special Isotopes List",
                                        "Load Internal Isotopes List"}));
    EXPECT_EQ(MenuItems(*menus[4]), (std::vector<std::string>{"Molvane &Help\tF1", "-", "&About Molvane..."}));

    // The window list follows the four commands.
    Q_EMIT menus[2]->aboutToShow();
    // The window list is filled when the menu is about to show. Emitting the signal by hand is
    // what appends "&1 MLV_1" after the four commands.
    EXPECT_EQ(MenuItems(*menus[2]).back(), "&1 MLV_1");

    frame->MdiArea()->closeAllSubWindows();
    // Flush runs the deferred close events, so the frame has really lost its last view before
    // menus and caption are checked.
    Flush();
    EXPECT_EQ(frame->ActiveView(), nullptr);
    EXPECT_EQ(MenuTitles(*frame), (std::vector<std::string>{"&File", "&View", "&Help"}));
    EXPECT_EQ(frame->windowTitle(), "Molvane");
    // Without a document, File keeps only New, Open Scan, Print Setup, the recent-file entry and
    // Exit, each with its separators.
    EXPECT_EQ(MenuItems(*frame->CurrentMenus()[0]),
              (std::vector<std::string>{"&New\tCtrl+N", "&Open Scan...", "-", "P&rint Setup...", "-",
                                        "Recent File [grey]", "-", "E&xit"}));
    // The actions stay reachable through CommandAction after their menus leave the bar. They must
    // be disabled, so shortcuts cannot reach a document that is gone.
    EXPECT_FALSE(frame->CommandAction(ID_OPTIONS_SET_CENTER)->isEnabled());
    EXPECT_FALSE(frame->CommandAction(ID_VIEW_SHOW_COMPOSITIONS)->isEnabled());
}

TEST_F(Shell, F1ShowsTheHelpWindowWithEveryPage)
{
    Start();
    QTest::keyClick(frame, Qt::Key_F1);
    Flush();
    // The help window is a child of the frame. Counting children shows that F1 and ShowHelp share
    // one window instead of opening another.
    const QList<HelpWindow*> windows = frame->findChildren<HelpWindow*>();
    ASSERT_EQ(windows.size(), 1);
    HelpWindow& help = *windows.front();
    EXPECT_TRUE(help.isVisible());
    std::vector<std::string> titles;
    for (const HelpPage& page : help.Pages())
        titles.push_back(page.title.toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Where to begin", "Reading a scan", "Gases and verdicts",
                                                "The gas library", "From a peak to its compositions",
                                                "Trend files and series",
                                                "Settings", "File formats read"}));
    // The contents list has one entry per page.
    EXPECT_EQ(help.Contents().count(), static_cast<int>(titles.size()));
    EXPECT_TRUE(help.Page().toPlainText().startsWith("Where to begin"));
    // A page by its title; asked again, the same window comes to the front.
    EXPECT_EQ(&frame->ShowHelp("Gases and verdicts"), &help);
    EXPECT_TRUE(help.Page().toPlainText().contains("N2 or CO"));
    EXPECT_EQ(frame->findChildren<HelpWindow*>().size(), 1);
    SaveScreenshot(help, "help-window.png");
}

TEST(HelpPages, SplitAtTopHeadingsOnly)
{
    // Text before the first "# " heading is dropped, and a "## " heading stays inside its page.
    // Each page's markdown ends with a newline even when the input's last line had none: "last"
    // becomes "last\n".
    const std::vector<HelpPage> pages = SplitHelpPages("before\n# One\ntext\n## Part\nmore\n# Two\nlast");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].title, "One");
    EXPECT_EQ(pages[0].markdown, "# One\ntext\n## Part\nmore\n");
    EXPECT_EQ(pages[1].markdown, "# Two\nlast\n");
}

TEST_F(Shell, KeysReachTheDocumentOnlyWhileADocumentWindowIsOpen)
{
    Start();
    // Space: Set Center; Enter: Select Elements.
    services.dialogScripts.push_back(Cancel());
    QTest::keyClick(frame, Qt::Key_Space);
    services.dialogScripts.push_back(Cancel());
    QTest::keyClick(frame, Qt::Key_Return);
    EXPECT_EQ(services.dialogTitles, (std::vector<std::string>{"Central Peak", "Select elements"}));

    // Keys bound to nothing do nothing.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_V),
                                     QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::CTRL | Qt::Key_Z),
                                     QKeySequence(Qt::Key_F6), QKeySequence(Qt::SHIFT | Qt::Key_Delete)}) {
        QTest::keySequence(frame, keys);
    }
    EXPECT_EQ(frame->MdiArea()->subWindowList().size(), 1);

    frame->MdiArea()->closeAllSubWindows();
    Flush();
    // With no window open, the document keys and the Open, Save and Print shortcuts must add no
    // dialog and ask for no file.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Space), QKeySequence(Qt::Key_Return),
                                     QKeySequence(Qt::CTRL | Qt::Key_O), QKeySequence(Qt::CTRL | Qt::Key_S),
                                     QKeySequence(Qt::CTRL | Qt::Key_P)}) {
        QTest::keySequence(frame, keys);
    }
    EXPECT_EQ(services.dialogTitles.size(), 2u);
    EXPECT_TRUE(services.fileRequests.empty());

    // Ctrl+N still works with no window. Closing MLV_1 does not reset the numbering, so the new
    // document is MLV_2.
    QTest::keySequence(frame, QKeySequence(Qt::CTRL | Qt::Key_N));
    ASSERT_EQ(frame->MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(frame->ActiveView()->windowTitle(), "MLV_2");
}

TEST_F(Shell, MenuPromptsShowInTheMessagePane)
{
    Start();
    // Pane 0 is the message pane.
    EXPECT_EQ(PaneText(0), "Ready");
    const struct {
        int id;
        std::string prompt;
    } cases[] = {
        {ID_FILE_READ_ELEMENT_FILE, "Read a file with data about the elements"},
        {ID_OPTIONS_ACCURACY, ""},
        {ID_OPTIONS_SELECT_ELEMENTS, ""},
        {ID_FILE_NEW, "Create a new document"},
        {ID_WINDOW_TILE_HORZ, "Arrange windows as non-overlapping tiles"},
        {ID_APP_EXIT, "Quit the application; prompts to save documents"},
    };
    // A highlighted menu item sends its prompt from the menu bar that opened its menu.
    QMenu* file = frame->CurrentMenus().front();
    for (const auto& [id, prompt] : cases) {
        frame->CommandAction(id)->showStatusText(frame->menuBar());
        // Streaming the id names the failing case.
        EXPECT_EQ(PaneText(0), prompt) << id;
    }
    // Hiding the File menu restores "Ready", even though the prompts came from actions in other
    // menus.
    Q_EMIT file->aboutToHide();
    EXPECT_EQ(PaneText(0), "Ready");
}

TEST_F(Shell, ReadyComesBackWhenAMenuClosesByKeyboardOrMouse)
{
    Start();
    // A real popup needs the frame shown and active.
    frame->show();
    frame->activateWindow();
    Settle();
    QMenu* file = frame->CurrentMenus().front();
    for (const bool byKeyboard : {true, false}) {
        file->popup(frame->mapToGlobal(QPoint(0, 20)));
        QApplication::processEvents();
        ASSERT_TRUE(file->isVisible());
        // Highlighting the item as hovering would sends its prompt to the pane.
        file->setActiveAction(frame->CommandAction(ID_FILE_NEW));
        QApplication::processEvents();
        EXPECT_EQ(PaneText(0), "Create a new document");
        if (byKeyboard)
            QTest::keyClick(file, Qt::Key_Escape);
        else
            QTest::mouseClick(frame->MdiArea()->viewport(), Qt::LeftButton);  // a click outside closes it
        // hide() leaves the menu closed in both branches before Settle. The check then rests on
        // the pane text coming back, whichever route closed the menu.
        file->hide();
        Settle();
        EXPECT_FALSE(file->isVisible());
        EXPECT_EQ(PaneText(0), "Ready") << (byKeyboard ? "keyboard" : "mouse");
    }
    SaveScreenshot(*frame->statusBar(), "status-bar-after-menu.png");
}

TEST_F(Shell, TheMessagePaneKeepsRoomForEveryPromptAndThePanesFitTheirTexts)
{
    Start();
    // A fixed size, so the pane widths below are compared in the same layout on every run.
    frame->resize(1000, 640);
    Settle();
    QLabel* message = frame->Pane(0);
    const QFontMetrics metrics(message->font());
    // Measured with the message pane's own font. The pane must be at least as wide as each of
    // these prompts in pixels.
    for (const char* prompt : {"Create a new document", "Quit the application; prompts to save documents",
                               "Arrange windows as non-overlapping tiles"})
        EXPECT_GE(message->width(), metrics.horizontalAdvance(prompt)) << prompt;
    // Each indicator pane fits its text: never narrower than it, and at most 40 pixels wider.
    for (int id : {ID_INDICATOR_ISOTOPES, ID_INDICATOR_MODE, ID_INDICATOR_ACCURACY}) {
        QLabel* pane = frame->Pane(id);
        const int text = metrics.horizontalAdvance(pane->text());
        EXPECT_GE(pane->width(), text) << pane->text().toStdString();
        EXPECT_LE(pane->width(), text + 40) << pane->text().toStdString();
    }
}

TEST_F(Shell, StatusPanesDescribeTheFirstDocumentFromTheStart)
{
    // Starts without Start, so nothing has been painted yet. The panes must already describe the
    // first document.
    app = std::make_unique<CMolvaneApp>(services);
    ASSERT_TRUE(app->InitInstance({}));
    frame = app->MainFrame();
    // Before the window is ever painted: the panes follow the document, not the drawing.
    EXPECT_EQ(PaneText(ID_INDICATOR_ACCURACY), "Accuracy: 1");
    EXPECT_EQ(PaneText(ID_INDICATOR_MODE), "Element List Shown");
    EXPECT_EQ(PaneText(ID_INDICATOR_ISOTOPES), "Isotopes List: <internal>");
    EXPECT_EQ(PaneText(0), "Ready");
}

TEST_F(Shell, StatusPanesShowTheViewThatDrewLast)
{
    Start();
    // Message pane first, then the panes in their order.
    Settle();
    // Left to right: isotopes, mode, accuracy.
    EXPECT_LT(frame->Pane(ID_INDICATOR_ISOTOPES)->x(), frame->Pane(ID_INDICATOR_MODE)->x());
    EXPECT_LT(frame->Pane(ID_INDICATOR_MODE)->x(), frame->Pane(ID_INDICATOR_ACCURACY)->x());

    EXPECT_EQ(PaneText(ID_INDICATOR_ACCURACY), "Accuracy: 1");
    EXPECT_EQ(PaneText(ID_INDICATOR_MODE), "Element List Shown");
    EXPECT_EQ(PaneText(ID_INDICATOR_ISOTOPES), "Isotopes List: <internal>");

    // A second document in the solutions: the panes follow the active
    // document as soon as it changes, without waiting for a drawing.
    Trigger(ID_FILE_NEW);
    // The accuracy is set directly on the document, and then a view command runs. The panes must
    // show 3 and the new mode at once.
    ActiveDocument().accuracy = 3;
    Trigger(ID_VIEW_SHOW_COMPOSITIONS);
    EXPECT_EQ(PaneText(ID_INDICATOR_ACCURACY), "Accuracy: 3");
    EXPECT_EQ(PaneText(ID_INDICATOR_MODE), "Solutions Shown");

    // A hidden bar is not refreshed; showing it again brings the current texts.
    Trigger(ID_VIEW_STATUS_BAR);
    EXPECT_TRUE(frame->statusBar()->isHidden());
    Trigger(ID_VIEW_SHOW_ELEMENTS);
    ActiveView()->viewport()->repaint();
    QApplication::processEvents();
    EXPECT_EQ(PaneText(ID_INDICATOR_MODE), "Solutions Shown");
    Trigger(ID_VIEW_STATUS_BAR);
    EXPECT_EQ(PaneText(ID_INDICATOR_MODE), "Element List Shown");

    // The panes keep their texts when the last window closes.
    frame->MdiArea()->closeAllSubWindows();
    Flush();
    EXPECT_EQ(PaneText(ID_INDICATOR_ACCURACY), "Accuracy: 3");
}

}  // namespace
}  // namespace molvane::testing

namespace molvane::testing {
namespace {

// Keeps only the text of each drawn piece, in drawing order, dropping positions, so a row compares
// as a list of strings.
std::vector<std::string> Texts(const std::vector<DrawnText>& row)
{
    std::vector<std::string> texts;
    for (const DrawnText& piece : row)
        texts.push_back(piece.text);
    return texts;
}

class Road : public ProgramTest {};

TEST_F(Road, FromChoosingElementsToReadingTheSolutions)
{
    Start();
    QMdiSubWindow* first = frame->MdiArea()->currentSubWindow();
    // A fixed window size for the screenshots.
    first->resize(880, 430);

    // The script ticks only these symbols in the Select elements dialog, which Return opens.
    // Symbols are written with their padding.
    services.dialogScripts.push_back(SelectOnly({"H ", "C ", "N ", "O "}));
    QTest::keyClick(frame, Qt::Key_Return);
    CMolvaneDoc& doc = ActiveDocument();
    EXPECT_EQ(SelectedSymbols(app->table), (std::vector<std::string>{"H ", "C ", "N ", "O "}));
    EXPECT_EQ(doc.displayMode, kElementList);
    RecordingReportPainter elements;
    // Drawing into a recording painter captures the rows without the screen: one row per selected
    // element. Row(3).at(2) is the fourth row's third piece, the element's name.
    ActiveView()->OnDraw(elements);
    ASSERT_EQ(elements.RowCount(), 4);
    EXPECT_EQ(elements.Row(3).at(2).text, "Oxygen");
    Settle();
    SaveScreenshot(*frame, "element-list.png");

    // Central peak 28 with at most 4 atoms. AwaitWork waits for the search before the results are
    // read.
    services.dialogScripts.push_back(CentralPeak("28", "4"));
    QTest::keyClick(frame, Qt::Key_Space);
    AwaitWork();
    EXPECT_EQ(doc.centralPeak, 28);
    EXPECT_EQ(doc.maxAtoms, 4);
    EXPECT_EQ(doc.displayMode, kSolutions);

    RecordingReportPainter solutions;
    ActiveView()->OnDraw(solutions);
    // Six rows hold three results, as resultCount confirms below. Rows 0, 2 and 4 give the result
    // number followed by symbol and count pairs: H2CN (2+12+14), CO (12+16) and N2 (14+14), each
    // of mass 28.
    ASSERT_EQ(solutions.RowCount(), 6);
    EXPECT_EQ(Texts(solutions.Row(0)), (std::vector<std::string>{"   1", "H ", "   2", "C ", "   1", "N ", "   1"}));
    EXPECT_EQ(Texts(solutions.Row(2)), (std::vector<std::string>{"   2", "C ", "   1", "O ", "   1"}));
    EXPECT_EQ(Texts(solutions.Row(4)), (std::vector<std::string>{"   3", "N ", "   2"}));

    Settle();
    EXPECT_EQ(PaneText(ID_INDICATOR_ACCURACY), "Accuracy: 1");
    EXPECT_EQ(PaneText(ID_INDICATOR_MODE), "Solutions Shown");
    EXPECT_EQ(PaneText(ID_INDICATOR_ISOTOPES), "Isotopes List: <internal>");
    // Refreshes the checked states before they are read.
    frame->UpdateCommandUI();
    EXPECT_TRUE(frame->CommandAction(ID_VIEW_SHOW_COMPOSITIONS)->isChecked());
    EXPECT_FALSE(frame->CommandAction(ID_VIEW_SHOW_ELEMENTS)->isChecked());
    SaveScreenshot(*frame, "solutions.png");

    // Switching the display keeps the results.
    Trigger(ID_VIEW_SHOW_ELEMENTS);
    Settle();
    EXPECT_EQ(PaneText(ID_INDICATOR_MODE), "Element List Shown");
    EXPECT_TRUE(frame->CommandAction(ID_VIEW_SHOW_ELEMENTS)->isChecked());
    EXPECT_FALSE(frame->CommandAction(ID_VIEW_SHOW_COMPOSITIONS)->isChecked());
    Trigger(ID_VIEW_SHOW_COMPOSITIONS);
    EXPECT_EQ(doc.results.resultCount, 3);

    // A second document shows the shared selection and keeps its own values.
    Trigger(ID_FILE_NEW);
    // The new document draws the four shared elements, but its central peak starts at 20, not at
    // the first document's 28.
    CMolvaneDoc& second = ActiveDocument();
    ASSERT_NE(&second, &doc);
    RecordingReportPainter secondElements;
    ActiveView()->OnDraw(secondElements);
    EXPECT_EQ(secondElements.RowCount(), 4);
    EXPECT_EQ(second.centralPeak, 20);

    // A selection made in the second document is what the first searches next.
    services.dialogScripts.push_back(SelectOnly({"Ar"}));
    Trigger(ID_OPTIONS_SELECT_ELEMENTS);
    EXPECT_EQ(doc.results.resultCount, 3);
    frame->MdiArea()->setActiveSubWindow(first);
    ASSERT_EQ(&ActiveDocument(), &doc);
    services.dialogScripts.push_back(CentralPeak("40", "1"));
    Trigger(ID_OPTIONS_SET_CENTER);
    ASSERT_EQ(doc.results.resultCount, 1);
    RecordingReportPainter argon;
    ActiveView()->OnDraw(argon);
    EXPECT_EQ(Texts(argon.Row(0)), (std::vector<std::string>{"   1", "Ar", "   1"}));
}

TEST_F(Road, WindowsOnOneDocument)
{
    Start();
    CMolvaneDoc& doc = ActiveDocument();
    // A second view on the same document. Both titles gain ":1" and ":2", and the caption shows
    // the active one.
    Trigger(ID_WINDOW_NEW);
    const QList<QMdiSubWindow*> windows = frame->MdiArea()->subWindowList();
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(windows[0]->windowTitle(), "MLV_1:1");
    EXPECT_EQ(windows[1]->windowTitle(), "MLV_1:2");
    EXPECT_EQ(&ActiveDocument(), &doc);
    EXPECT_EQ(frame->windowTitle(), "Molvane - MLV_1:2");

    // Set Center in one redraws both.
    auto* first = qobject_cast<CMolvaneView*>(windows[0]->widget());
    // Counts paints of the first view, which is not active. Set Center run from the second view
    // must repaint it as well.
    PaintCounter paintings({first});
    services.dialogScripts.push_back(CentralPeak("4", "2"));
    Trigger(ID_OPTIONS_SET_CENTER);
    QApplication::processEvents();
    EXPECT_GE(paintings.Of(first), 1);

    // A maximised window shows its title in brackets in the caption.
    windows[1]->showMaximized();
    EXPECT_EQ(frame->windowTitle(), "Molvane - [MLV_1:2]");
    windows[1]->showNormal();
    EXPECT_EQ(frame->windowTitle(), "Molvane - MLV_1:2");

    // With one view left, the title drops its suffix. File Close then closes the document's last
    // window.
    windows[1]->close();
    Flush();
    EXPECT_EQ(frame->MdiArea()->subWindowList().front()->windowTitle(), "MLV_1");
    Trigger(ID_FILE_CLOSE);
    Flush();
    EXPECT_TRUE(frame->MdiArea()->subWindowList().isEmpty());
}

TEST_F(Road, WindowMenuListsAndArrangesTheWindows)
{
    Start();
    Trigger(ID_FILE_NEW);
    QMenu* windowMenu = frame->CurrentMenus().at(2);
    Q_EMIT windowMenu->aboutToShow();
    std::vector<std::string> items = MenuItems(*windowMenu);
    // Four commands, a separator and one entry per window.
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(items.begin() + 4, items.end()),
              (std::vector<std::string>{"-", "&1 MLV_1", "&2 MLV_2"}));
    // The active window is checked; choosing another activates it.
    QList<QAction*> actions = windowMenu->actions();
    // Entries 5 and 6 are "&1 MLV_1" and "&2 MLV_2". MLV_2 is active after New.
    EXPECT_FALSE(actions[5]->isChecked());
    EXPECT_TRUE(actions[6]->isChecked());
    actions[5]->trigger();
    EXPECT_EQ(ActiveView()->windowTitle(), "MLV_1");

    // Arrange Icons lines the minimised windows up along the bottom.
    const QList<QMdiSubWindow*> windows = frame->MdiArea()->subWindowList();
    for (QMdiSubWindow* window : windows)
        window->showMinimized();
    // The first window is moved out of line, so Arrange Icons must actually place it.
    windows[0]->move(200, 10);
    Trigger(ID_WINDOW_ARRANGE);
    const int bottom = frame->MdiArea()->viewport()->height();
    // QRect::bottom is the last pixel row, hence the + 1. The windows line up from x 0, and the
    // second starts where the first ends.
    EXPECT_EQ(windows[0]->geometry().bottom() + 1, bottom);
    EXPECT_EQ(windows[0]->x(), 0);
    EXPECT_EQ(windows[1]->x(), windows[0]->width());
}

TEST_F(Road, ScrollKeys)
{
    Start();  // every element listed: far taller than the window
    QMdiSubWindow* window = frame->MdiArea()->currentSubWindow();
    window->resize(400, 300);
    Settle();
    CMolvaneView& view = *ActiveView();
    QScrollBar& vertical = *view.verticalScrollBar();
    QScrollBar& horizontal = *view.horizontalScrollBar();
    ASSERT_GT(vertical.maximum(), 0);
    ASSERT_GT(horizontal.maximum(), 0);
    // Allows one pixel of rounding between scroll units and pixels.
    const auto near = [](int a, int b) { return std::abs(a - b) <= 1; };

    PaintCounter paintings({&view});
    // At the top already, Up neither scrolls nor repaints.
    QTest::keyClick(&view, Qt::Key_Up);  // at the top already
    QApplication::processEvents();
    EXPECT_EQ(view.ScrollPosition(), QPoint(0, 0));
    EXPECT_EQ(paintings.Of(&view), 0);

    // One arrow step is about 15 pixels on either axis.
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_TRUE(near(view.ScrollPosition().y(), 15)) << view.ScrollPosition().y();
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_TRUE(near(view.ScrollPosition().x(), 15)) << view.ScrollPosition().x();
    QApplication::processEvents();
    EXPECT_GE(paintings.Of(&view), 1);

    // A page is the client height in pixels taken as hundredths of an inch.
    const int before = view.ScrollPosition().y();
    QTest::keyClick(&view, Qt::Key_PageDown);
    EXPECT_TRUE(near(view.ScrollPosition().y(), before + view.viewport()->height())) << view.ScrollPosition().y();
    QTest::keyClick(&view, Qt::Key_PageUp);
    EXPECT_TRUE(near(view.ScrollPosition().y(), before));

    // End goes to the bottom and keeps the horizontal offset. Down there stays put. Home resets
    // both axes, and Left at 0 stays at 0.
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_EQ(vertical.value(), vertical.maximum());
    EXPECT_TRUE(near(view.ScrollPosition().x(), 15));
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(vertical.value(), vertical.maximum());
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(view.ScrollPosition(), QPoint(0, 0));
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(view.ScrollPosition(), QPoint(0, 0));

    // Other keys scroll nothing and go on to the window around the view.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    // Sent straight to the view, bypassing focus. Not accepted means the view ignored it and it
    // goes on to the parent.
    QApplication::sendEvent(&view, &other);
    EXPECT_FALSE(other.isAccepted());
    EXPECT_EQ(view.ScrollPosition(), QPoint(0, 0));
}

}  // namespace
}  // namespace molvane::testing
