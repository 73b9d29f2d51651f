// Save, Save As, opening files as documents, the recent-file list and the
// files of the view commands, driven through the menus with scripted file
// dialogs and messages.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <map>
#include <set>

#include <QSettings>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>

#include "document/qt/status_texts.h"
#include "gui_support.h"
#include "shell/child_frame.h"
#include "shell/command_ids.h"
#include "shell/recent_file_list.h"

namespace molvane::testing {
namespace {

// The report molvane-cli writes for these arguments, from its real binary.
std::string CliReport(const QStringList& arguments)
{
    QProcess cli;
    cli.start(MOLVANE_CLI_PATH, arguments);
    EXPECT_TRUE(cli.waitForFinished()) << cli.errorString().toStdString();
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    return cli.readAllStandardOutput().toStdString();
}

class FileCommands : public ProgramTest {
protected:
    // The solutions of H, C, N and O at 28, with no message left over.
    void StartWithSolutions()
    {
        ProgramTest::StartWithSolutions();
        services.messages.clear();
    }

    std::vector<std::string> RecentMenuTexts()
    {
        frame->UpdateCommandUI();
        std::vector<std::string> texts;
        for (int i = 0; i < RecentFileList::kSize; ++i) {
            if (frame->RecentFileAction(i)->isVisible())
                texts.push_back(frame->RecentFileAction(i)->text().toStdString());
        }
        return texts;
    }
};

TEST_F(FileCommands, SaveWritesTheReportOfTheDisplayModeAsMolvaneCliDoes)
{
    StartWithSolutions();
    const std::string path = folder / "peak28.txt";
    services.fileChoices = {Choice(path)};
    QTest::keySequence(frame, QKeySequence(Qt::CTRL | Qt::Key_S));

    // An untitled document asks for a name: no filter or extension of its own.
    ASSERT_EQ(services.fileRequests.size(), 1u);
    const FileDialogRequest& request = services.fileRequests.front();
    EXPECT_EQ(request.mode, FileDialogRequest::Mode::Save);
    EXPECT_EQ(request.defaultExtension, "");
    EXPECT_EQ(request.initialName, "MLV_1");
    EXPECT_EQ(request.filter, "All Files (*.*)|*.*||");
    const QStringList parameters = {"--elements", "H,C,N,O", "--peak", "28", "--max-atoms", "4"};
    EXPECT_EQ(ReadBytes(path), CliReport(parameters));
    EXPECT_EQ(ActiveView()->windowTitle(), "peak28.txt");
    EXPECT_EQ(ActiveDocument().GetPathName().toStdString(), path);

    // Saved again, in the element list, without a question: the file is replaced.
    Trigger(ID_VIEW_SHOW_ELEMENTS);
    ActiveDocument().accuracy = 3;
    Trigger(ID_FILE_SAVE);
    EXPECT_EQ(services.fileRequests.size(), 1u);
    EXPECT_EQ(ReadBytes(path), CliReport({"--elements", "H,C,N,O", "--list-elements", "--accuracy", "3"}));
    EXPECT_TRUE(services.messages.empty());

    // Save As always asks, starting from the current file.
    const std::string copy = folder / "copy.dat";
    services.fileChoices = {Choice(copy)};
    Trigger(ID_FILE_SAVE_AS);
    ASSERT_EQ(services.fileRequests.size(), 2u);
    EXPECT_EQ(services.fileRequests.back().initialName, path);
    EXPECT_EQ(ReadBytes(copy), ReadBytes(path));
    EXPECT_EQ(ActiveView()->windowTitle(), "copy.dat");

    // Cancelled: nothing written, the name stays.
    services.fileChoices = {std::nullopt};
    Trigger(ID_FILE_SAVE_AS);
    EXPECT_EQ(ActiveView()->windowTitle(), "copy.dat");

    // Saving changes nothing in the document, and closing asks nothing.
    EXPECT_EQ(ActiveDocument().displayMode, kElementList);
    EXPECT_EQ(ActiveDocument().results.resultCount, 3);
    frame->close();
    EXPECT_TRUE(services.questions.empty());
}

TEST_F(FileCommands, SaveAsOntoAnExistingFileAsksFirst)
{
    StartWithSolutions();
    const std::string path = folder / "precious.txt";
    WriteBytes(path, "keep me\r\n");

    // "No" keeps the file and opens the dialog again on the same name; a
    // cancel there ends it with nothing written and the name unchanged.
    services.fileChoices = {Choice(path), std::nullopt};
    services.yesNoAnswers = {false};
    Trigger(ID_FILE_SAVE_AS);
    ASSERT_EQ(services.questions.size(), 1u);
    EXPECT_EQ(services.questions.front(), path + " already exists.\nDo you want to replace it?");
    ASSERT_EQ(services.fileRequests.size(), 2u);
    EXPECT_EQ(services.fileRequests.back().initialName, path);
    EXPECT_EQ(ReadBytes(path), "keep me\r\n");
    EXPECT_EQ(ActiveView()->windowTitle(), "MLV_1");

    // "No", then another name: written there without a question.
    const std::string other = folder / "other.txt";
    services.fileChoices = {Choice(path), Choice(other)};
    services.yesNoAnswers = {false};
    Trigger(ID_FILE_SAVE_AS);
    EXPECT_EQ(ReadBytes(path), "keep me\r\n");
    EXPECT_EQ(ReadBytes(other), ActiveDocument().TextReport());
    EXPECT_EQ(services.questions.size(), 2u);

    // "Yes" replaces it.
    services.fileChoices = {Choice(path)};
    services.yesNoAnswers = {true};
    Trigger(ID_FILE_SAVE_AS);
    EXPECT_EQ(ReadBytes(path), ActiveDocument().TextReport());
    EXPECT_EQ(ActiveView()->windowTitle(), "precious.txt");
    EXPECT_TRUE(services.unexpected.empty());
}

TEST_F(FileCommands, AFailedSaveTellsWhyAndKeepsDocumentAndFile)
{
    StartWithSolutions();
    const WriteFailures failures(folder, "report.txt", "old.txt", "old report\r\n");
    for (const WriteFailures::Case& c : failures.cases) {
        if (!WriteFailures::Applies(c))
            continue;
        const std::string& path = c.path;
        const std::string& reason = c.reason;
        services.messages.clear();
        services.fileChoices = {Choice(path)};
        services.yesNoAnswers = {true};  // replace it, where it exists
        Trigger(ID_FILE_SAVE_AS);
        EXPECT_EQ(services.messages, (std::vector<std::string>{path + " could not be saved.\n" + reason})) << path;
        EXPECT_EQ(ActiveView()->windowTitle(), "MLV_1") << path;
        EXPECT_TRUE(ActiveDocument().GetPathName().isEmpty()) << path;
        EXPECT_TRUE(app->recentFiles.Files().isEmpty()) << path;
    }
    EXPECT_EQ(ReadBytes(folder / "locked/old.txt"), "old report\r\n");
    EXPECT_EQ(ReadBytes(folder / "plain.txt"), "not a folder");
}

TEST_F(FileCommands, SaveFollowsLinksAndWritesPipesInPlace)
{
    StartWithSolutions();
    const std::string expected = CliReport({"--elements", "H,C,N,O", "--peak", "28", "--max-atoms", "4"});

    std::filesystem::create_directory(folder / "real");
    WriteBytes(folder / "real/report.txt", "old");
    std::filesystem::create_symlink("real/report.txt", folder / "link.txt");
    services.fileChoices = {Choice(folder / "link.txt")};
    services.yesNoAnswers = {true};
    Trigger(ID_FILE_SAVE_AS);
    EXPECT_TRUE(services.messages.empty());
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.txt"));
    EXPECT_EQ(ReadBytes(folder / "real/report.txt"), expected);

    const std::string pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto reader = std::async(std::launch::async, [&] { return ReadBytes(pipe); });
    services.fileChoices = {Choice(pipe)};
    services.yesNoAnswers = {true};
    Trigger(ID_FILE_SAVE_AS);
    EXPECT_EQ(reader.get(), expected);
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    EXPECT_TRUE(services.messages.empty());
}

// What a view would lay out now, measured afresh: its scroll sizes must equal it.
LogicalSize FreshLayout(const CMolvaneView& view)
{
    MeasuringReportPainter measure(*view.viewport());
    return view.OnDraw(measure);
}

TEST_F(FileCommands, EveryWindowShowsEveryChange)
{
    // Two windows on the first document, one on a second that lists the elements.
    StartWithSolutions();
    Trigger(ID_WINDOW_NEW);
    Trigger(ID_FILE_NEW);
    ASSERT_EQ(frame->MdiArea()->subWindowList().size(), 3);
    frame->TileWindows();
    std::vector<CMolvaneView*> views;
    for (QMdiSubWindow* window : frame->MdiArea()->subWindowList())
        views.push_back(qobject_cast<CMolvaneView*>(window->widget()));
    CMolvaneView* const first = views[0];
    CMolvaneView* const second = views[1];
    CMolvaneView* const other = views[2];
    ASSERT_EQ(&first->GetDocument(), &second->GetDocument());
    ASSERT_NE(&first->GetDocument(), &other->GetDocument());
    frame->ActivateWindow(qobject_cast<QMdiSubWindow*>(second->parentWidget()));
    Settle();
    PaintCounter paintings(views);

    enum class Reach { Document, Everyone };
    struct Case {
        const char* name;
        int command;
        std::function<void()> script;
        Reach reach;
        std::function<bool(const CMolvaneDoc&)> applied;
    };
    const std::vector<Case> cases = {
        {"show elements", ID_VIEW_SHOW_ELEMENTS, [] {}, Reach::Document,
         [](const CMolvaneDoc& doc) { return doc.displayMode == kElementList; }},
        {"show compositions", ID_VIEW_SHOW_COMPOSITIONS, [] {}, Reach::Document,
         [](const CMolvaneDoc& doc) { return doc.displayMode == kSolutions; }},
        {"accuracy", ID_OPTIONS_ACCURACY,
         [this] {
             services.dialogScripts.push_back([](ModalDialog& dialog) {
                 dynamic_cast<CAccuracyDlg&>(dialog).digitsEdit->setText("3");
                 Click(dialog, "OK");
             });
         },
         Reach::Document, [](const CMolvaneDoc& doc) { return doc.accuracy == 3; }},
        {"set center", ID_OPTIONS_SET_CENTER, [this] { services.dialogScripts.push_back(CentralPeak("44", "10")); },
         Reach::Document, [](const CMolvaneDoc& doc) { return doc.centralPeak == 44 && doc.results.resultCount > 3; }},
        // The shared element table: every window of every document draws it again.
        {"select elements", ID_OPTIONS_SELECT_ELEMENTS,
         [this] { services.dialogScripts.push_back(SelectOnly({"C ", "O "})); }, Reach::Everyone,
         [](const CMolvaneDoc& doc) { return doc.table.SelectedCount() == 2 && doc.displayMode == kElementList; }},
        {"load internal isotopes", ID_OPTIONS_LOAD_INTERNAL_ISOTOPES, [] {}, Reach::Everyone,
         [](const CMolvaneDoc& doc) { return doc.table.SelectedCount() > 80; }},
        {"read element file", ID_FILE_READ_ELEMENT_FILE,
         [this] {
             WriteBytes(folder / "two.dat", "1\r\n8\r\n");
             services.fileChoices = {Choice(folder / "two.dat")};
         },
         Reach::Everyone, [](const CMolvaneDoc& doc) { return doc.table.SelectedCount() == 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.script();
        paintings.Reset();
        Trigger(c.command);
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_TRUE(c.applied(first->GetDocument()));
        for (CMolvaneView* view : views) {
            const bool reached = c.reach == Reach::Everyone || view != other;
            EXPECT_EQ(paintings.Of(view) > 0, reached) << view->windowTitle().toStdString();
            // Laid out for what it shows now, not for what it showed before.
            EXPECT_EQ(view->TotalSize(), FreshLayout(*view)) << view->windowTitle().toStdString();
        }
        // The panes describe the active document as it now is.
        EXPECT_EQ(PaneText(ID_INDICATOR_ACCURACY), StatusTextsOf(second->GetDocument()).accuracyPaneText);
        EXPECT_EQ(PaneText(ID_INDICATOR_MODE), StatusTextsOf(second->GetDocument()).modePaneText);
    }

    // Saving names every window of the document.
    services.fileChoices = {Choice(folder / "both.txt")};
    Trigger(ID_FILE_SAVE);
    EXPECT_EQ(first->windowTitle(), "both.txt:1");
    EXPECT_EQ(second->windowTitle(), "both.txt:2");
    EXPECT_EQ(other->windowTitle(), "MLV_2");
}

TEST_F(FileCommands, RecentFilesKeepTheLastFourAcrossRuns)
{
    for (const char* name : {"a.dat", "b.dat", "c.dat", "d.dat", "e.dat"})
        WriteBytes(folder / name, "2\r\n");
    Start({QString::fromStdString(folder / "a.dat")});
    EXPECT_EQ(RecentMenuTexts(), (std::vector<std::string>{"&1 a.dat"}));
    EXPECT_FALSE(frame->CommandAction(ID_FILE_MRU_FILE1)->isVisible());

    // Saving puts a file on the list as well; one named again moves up.
    for (const char* name : {"b.dat", "c.dat", "d.dat", "e.dat", "c.dat"}) {
        services.fileChoices = {Choice(folder / name)};
        services.yesNoAnswers = {true};  // they exist
        Trigger(ID_FILE_SAVE_AS);
    }
    const std::vector<std::string> expected{"&1 c.dat", "&2 e.dat", "&3 d.dat", "&4 b.dat"};
    EXPECT_EQ(RecentMenuTexts(), expected);
    // Both File menus show the entries in place of the grey item.
    EXPECT_TRUE(frame->CurrentMenus().front()->actions().contains(frame->RecentFileAction(0)));
    EXPECT_EQ(frame->RecentFileAction(0)->statusTip(), "Open this document");
    QMenu* file = frame->CurrentMenus().front();
    file->popup(frame->mapToGlobal(QPoint(0, 0)));
    QApplication::processEvents();
    SaveScreenshot(*file, "file-menu-recent.png");
    file->hide();

    // Kept in the store under the names it always had, where earlier runs left their lists.
    const QSettings store("Local AppWizard-Generated Applications", "Molvane");
    EXPECT_EQ(store.value("Recent File List/File1").toString().toStdString(), folder / "c.dat");

    // The next run reads the list back, also with no document window open.
    app.reset();
    services.messages.clear();
    Start();
    EXPECT_EQ(RecentMenuTexts(), expected);
    frame->MdiArea()->closeAllSubWindows();
    Flush();
    ASSERT_EQ(frame->ActiveView(), nullptr);
    EXPECT_TRUE(frame->CurrentMenus().front()->actions().contains(frame->RecentFileAction(3)));

    // An entry opens a new document that reads the file as a selection.
    WriteBytes(folder / "b.dat", "1\r\n8\r\n");
    frame->RecentFileAction(3)->trigger();
    ASSERT_NE(frame->ActiveView(), nullptr);
    EXPECT_EQ(ActiveView()->windowTitle(), "b.dat");
    EXPECT_EQ(ActiveDocument().displayMode, kElementList);
    EXPECT_EQ(ActiveDocument().results.resultCount, 0);
    EXPECT_EQ(app->table.SelectedCount(), 2);
    EXPECT_EQ(RecentMenuTexts(), (std::vector<std::string>{"&1 b.dat", "&2 c.dat", "&3 e.dat", "&4 d.dat"}));

    // One that no longer opens is reported and leaves the list.
    std::filesystem::remove(folder / "e.dat");
    frame->RecentFileAction(2)->trigger();
    EXPECT_EQ(services.messages.back(), folder / "e.dat" + " could not be opened.\nNo such file or directory");
    EXPECT_EQ(frame->MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(RecentMenuTexts(), (std::vector<std::string>{"&1 b.dat", "&2 c.dat", "&3 d.dat"}));
}

TEST_F(FileCommands, AFileOpenAlreadyComesToTheFrontInsteadOfOpeningTwice)
{
    WriteBytes(folder / "a.dat", "1\r\n");
    WriteBytes(folder / "b.dat", "8\r\n");
    Start({QString::fromStdString(folder / "a.dat")});
    CChildFrame* first = app->OpenDocumentFile(QString::fromStdString(folder / "a.dat"));
    ASSERT_NE(first, nullptr);
    app->OpenDocumentFile(QString::fromStdString(folder / "b.dat"));
    ASSERT_EQ(frame->MdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(ActiveView()->windowTitle(), "b.dat");

    // Through the recent-file list, and by another spelling of its path, minimised or not.
    first->showMinimized();
    frame->RecentFileAction(1)->trigger();
    EXPECT_EQ(frame->MdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(ActiveView()->windowTitle(), "a.dat");
    EXPECT_FALSE(first->isMinimized());
    EXPECT_EQ(app->OpenDocumentFile(QString::fromStdString(folder / "sub/../a.dat")), nullptr);  // no such folder
    services.messages.clear();
    std::filesystem::create_directory(folder / "sub");
    EXPECT_EQ(app->OpenDocumentFile(QString::fromStdString(folder / "sub/../a.dat")), first);
    EXPECT_EQ(frame->MdiArea()->subWindowList().size(), 2);
    EXPECT_TRUE(services.messages.empty());
}

TEST_F(FileCommands, TheWindowListRestoresAMinimisedWindowAndTileStacksThem)
{
    StartWithSolutions();
    Trigger(ID_WINDOW_NEW);
    Trigger(ID_WINDOW_NEW);
    frame->resize(1000, 700);
    Settle();
    const QList<QMdiSubWindow*> windows = frame->MdiArea()->subWindowList();
    ASSERT_EQ(windows.size(), 3);

    windows[0]->showMinimized();
    frame->UpdateCommandUI();
    QMenu* windowMenu = frame->CurrentMenus()[2];
    ASSERT_EQ(windowMenu->title(), "&Window");
    emit windowMenu->aboutToShow();  // the list is made as the menu opens
    QAction* entry = nullptr;
    for (QAction* action : windowMenu->actions()) {
        if (action->text().startsWith("&1 "))
            entry = action;
    }
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    EXPECT_FALSE(windows[0]->isMinimized());
    EXPECT_EQ(frame->MdiArea()->activeSubWindow(), windows[0]);

    // Tile: one above the other, each as wide as the area, together filling it.
    Trigger(ID_WINDOW_TILE_HORZ);
    Settle();
    const QRect area = frame->MdiArea()->viewport()->rect();
    std::vector<QRect> tiles;
    for (QMdiSubWindow* window : windows)
        tiles.push_back(window->geometry());
    std::sort(tiles.begin(), tiles.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
    int top = area.top();
    for (const QRect& tile : tiles) {
        EXPECT_EQ(tile.left(), area.left());
        EXPECT_EQ(tile.width(), area.width());
        EXPECT_EQ(tile.top(), top);
        top = tile.bottom() + 1;
    }
    EXPECT_EQ(top, area.bottom() + 1);
    SaveScreenshot(*frame, "tiled.png");
}

TEST_F(FileCommands, NewAndCascadedWindowsStayWhollyInsideAtAUsefulSize)
{
    StartWithSolutions();
    frame->resize(1000, 640);
    Settle();
    for (int i = 0; i < 7; ++i)
        Trigger(ID_FILE_NEW);
    Settle();
    const QRect area(QPoint(0, 0), frame->MdiArea()->contentsRect().size());
    const auto check = [&](const char* when) {
        const QList<QMdiSubWindow*> windows = frame->MdiArea()->subWindowList();
        ASSERT_EQ(windows.size(), 8);
        std::set<std::pair<int, int>> corners;
        for (QMdiSubWindow* window : windows) {
            EXPECT_TRUE(area.contains(window->geometry())) << when << ": " << window->windowTitle().toStdString();
            // Three quarters of the area: wide enough for a result row.
            EXPECT_GE(window->width(), area.width() * 3 / 4 - 1) << when;
            EXPECT_GE(window->height(), area.height() * 3 / 4 - 1) << when;
            corners.insert({window->x(), window->y()});
        }
        EXPECT_GT(corners.size(), 1u) << when;  // a cascade, not a pile
    };
    check("new");
    Trigger(ID_WINDOW_CASCADE);
    Settle();
    check("cascaded");
    EXPECT_EQ(frame->MdiArea()->subWindowList().back(), frame->MdiArea()->activeSubWindow());
    SaveScreenshot(*frame, "cascaded.png");
}

TEST(RecentFileNames, ShowTheNameInTheWorkingFolderAndShortenLongPaths)
{
    TemporaryFolder folder;
    EXPECT_EQ(RecentFileList::DisplayName(QString::fromStdString(folder / "gases.dat")), "gases.dat");
    EXPECT_EQ(RecentFileList::DisplayName("/tmp/x/gases.dat"), "/tmp/x/gases.dat");
    const QString shown = RecentFileList::DisplayName("/home/someone/measurements/2026/december/chamber-3/gases.dat");
    EXPECT_EQ(shown, "/home/someone/measurements/.../gases.dat");
}

}  // namespace
}  // namespace molvane::testing

namespace molvane::testing {
namespace {

class ViewCommandFiles : public ProgramTest {};

TEST_F(ViewCommandFiles, MissingFilesAndUnwritableFoldersLeaveTheDataInPlace)
{
    Start();
    services.messages.clear();
    const int elements = app->table.elementCount;
    const int selected = app->table.SelectedCount();

    // An isotope list that does not exist: the current elements stay, and
    // the pane still names the built-in list.
    ActiveDocument().displayMode = kSolutions;
    const std::string missing = folder / "missing.dat";
    services.yesNoAnswers = {true};
    services.fileChoices = {Choice(missing)};
    Trigger(ID_OPTIONS_LOAD_SPECIAL_ISOTOPES);
    EXPECT_EQ(services.messages, (std::vector<std::string>{missing + " not found."}));
    EXPECT_EQ(app->table.elementCount, elements);
    EXPECT_EQ(app->table.SelectedCount(), selected);
    EXPECT_EQ(ActiveDocument().displayMode, kElementList);
    Settle();
    EXPECT_EQ(PaneText(ID_INDICATOR_ISOTOPES), "Isotopes List: <internal>");

    // The same after a list from a file: the pane keeps naming that file.
    const std::string special = folder / "special.dat";
    WriteBytes(special, "2\tHe\t4\t100\r\n18\tAr\t40\t99.6\t36\t0.3\t38\t0.1\r\n");
    services.yesNoAnswers = {true, true};
    services.fileChoices = {Choice(special), Choice(missing)};
    Trigger(ID_OPTIONS_LOAD_SPECIAL_ISOTOPES);
    Trigger(ID_OPTIONS_LOAD_SPECIAL_ISOTOPES);
    EXPECT_EQ(app->table.elementCount - 1, 2);
    EXPECT_EQ(app->table.isotopeListPath, special);
    Settle();
    EXPECT_EQ(PaneText(ID_INDICATOR_ISOTOPES), "Isotopes File: " + special);

    // A selection file in a folder that does not exist: its message, and the
    // element list shows all the same.
    services.messages.clear();
    ActiveDocument().displayMode = kSolutions;
    const std::string unwritable = folder / "missing/selection.dat";
    services.fileChoices = {Choice(unwritable)};
    Trigger(ID_FILE_SAVE_ELEMENT_SELECTION);
    EXPECT_EQ(services.messages, (std::vector<std::string>{unwritable + " could not be made."}));
    EXPECT_EQ(ActiveDocument().displayMode, kElementList);

    // Over an existing file: replaced without a question.
    const std::string existing = folder / "selection.dat";
    WriteBytes(existing, "1\r\n");
    services.fileChoices = {Choice(existing)};
    Trigger(ID_FILE_SAVE_ELEMENT_SELECTION);
    EXPECT_EQ(ReadBytes(existing), "2\r\n18\r\n");
    EXPECT_EQ(services.questions.size(), 3u);  // only the three isotope list questions
}

TEST_F(ViewCommandFiles, ReadElementFileFromAnotherFolderKeepsTheWorkingFolder)
{
    Start();
    std::filesystem::create_directory(folder / "other");
    WriteBytes(folder / "other/ElementsUsed.dat", "6\r\n8\r\n");
    const std::filesystem::path before = std::filesystem::current_path();
    services.fileChoices = {Choice(folder / "other/ElementsUsed.dat")};
    Trigger(ID_FILE_READ_ELEMENT_FILE);
    EXPECT_EQ(app->table.SelectedCount(), 2);
    EXPECT_EQ(std::filesystem::current_path(), before);
}

}  // namespace
}  // namespace molvane::testing
