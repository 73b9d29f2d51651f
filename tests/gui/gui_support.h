#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QSettings>
#include <QTableWidget>
#include <QTest>

#include "document/qt/molvane_doc.h"
#include "document/qt/molvane_view.h"
#include "document/qt/program_settings.h"
#include "document/qt/report_painter.h"
#include "document/qt/scan_doc.h"
#include "document/qt/scan_view.h"
#include "document/qt/trend_doc.h"
#include "document/qt/trend_view.h"
#include "shell/command_ids.h"
#include "shell/main_frame.h"
#include "shell/modal_dialog.h"
#include "shell/molvane_app.h"
#include "shell/number_dialogs.h"
#include "gui/scripted_platform_services.h"
#include "shell/select_elements_dialog.h"
#include "test_support.h"

namespace molvane::testing {

// One piece of text as the view drew it.
struct DrawnText {
    int x = 0;
    int top = 0;
    std::string text;
    TextAlign align = TextAlign::Left;
    QColor color;

    friend bool operator==(const DrawnText&, const DrawnText&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const DrawnText& piece)
{
    return out << '(' << piece.x << ", " << piece.top << ", \"" << piece.text << "\", "
               << (piece.align == TextAlign::Left ? "left" : "right") << ", " << piece.color.name().toStdString()
               << ')';
}

// Records what the view draws. "A" measures cw by ch and every character as
// wide as "A", so that anchors come out as plain multiples of cw.
class RecordingReportPainter final : public ReportPainter {
public:
    explicit RecordingReportPainter(int cw = 10, int ch = 16) : cw(cw), ch(ch) {}

    void SelectViewFont(int height) override { fontHeight = height; }
    LogicalSize TextExtent(std::string_view text) override { return {cw * static_cast<int>(text.size()), ch}; }
    void SetTextColor(const QColor& c) override { color = c; }
    void DrawText(int x, int top, std::string_view text, TextAlign align) override
    {
        texts.push_back({x, top, std::string(text), align, color});
    }

    // The pieces of the row whose top is row * ch, in drawing order.
    std::vector<DrawnText> Row(int row) const
    {
        std::vector<DrawnText> pieces;
        for (const DrawnText& piece : texts) {
            if (piece.top == row * ch)
                pieces.push_back(piece);
        }
        return pieces;
    }
    int RowCount() const
    {
        int rows = 0;
        for (const DrawnText& piece : texts)
            rows = std::max(rows, piece.top / ch + 1);
        return rows;
    }

    int cw;
    int ch;
    int fontHeight = 0;
    QColor color = Qt::black;
    std::vector<DrawnText> texts;
};

inline QAbstractButton* FindButton(QWidget& dialog, const QString& text)
{
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        if (button->text() == text)
            return button;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

inline void Click(QWidget& dialog, const QString& text)
{
    QAbstractButton* button = FindButton(dialog, text);
    if (button == nullptr)
        return;
    // Radio buttons and check boxes take clicks on their mark and label only.
    const bool marked = button->inherits("QRadioButton") || button->inherits("QCheckBox");
    const QPoint where = marked ? QPoint(6, button->height() / 2) : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, {}, where);
}

// Double-clicks the row of the list, as a user would.
inline void DoubleClickRow(QListWidget& list, int row)
{
    QListWidgetItem* item = list.item(row);
    ASSERT_NE(item, nullptr) << "no row " << row;
    list.scrollToItem(item);
    const QPoint centre = list.visualItemRect(item).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, centre);
}

inline QStringList Rows(const QListWidget& list)
{
    QStringList rows;
    for (int row = 0; row < list.count(); ++row)
        rows << list.item(row)->text();
    return rows;
}

// A column of a table as text, top to bottom; an empty cell as "".
inline std::vector<std::string> Column(const QTableWidget& table, int column)
{
    std::vector<std::string> cells;
    for (int row = 0; row < table.rowCount(); ++row)
        cells.push_back(table.item(row, column) ? table.item(row, column)->text().toStdString() : std::string());
    return cells;
}

// What a file dialog answers when the user picks path.
inline FileChoice Choice(const std::string& path)
{
    return {std::filesystem::path(path).filename().string(), path};
}

// A menu as text: one entry per shown item, "-" for a separator, "[grey]"
// for a disabled item.
inline std::vector<std::string> MenuItems(const QMenu& menu)
{
    std::vector<std::string> items;
    for (const QAction* action : menu.actions()) {
        if (!action->isVisible())
            continue;
        if (action->isSeparator())
            items.push_back("-");
        else
            items.push_back(action->text().toStdString() + (action->isEnabled() ? "" : " [grey]"));
    }
    return items;
}

// Places where writing a file must fail, each with the reason the system
// gives: a missing folder, a plain file taken for a folder, a folder taken
// for a file, a read-only folder that holds an older file, and a full
// device. The folder gets "plain.txt" ("not a folder") and "locked/" with
// oldName in it; the lock comes off again when this goes.
class WriteFailures {
public:
    struct Case {
        std::string path;
        std::string reason;
        bool needsPermissions;  // root writes anywhere
    };

    WriteFailures(const TemporaryFolder& folder, const std::string& newName, const std::string& oldName,
                  const std::string& oldContents)
        : locked_(folder / "locked")
    {
        WriteBytes(folder / "plain.txt", "not a folder");
        std::filesystem::create_directory(locked_);
        WriteBytes(folder / ("locked/" + oldName), oldContents);
        ::chmod(locked_.c_str(), 0555);
        cases = {
            {folder / ("missing/" + newName), "No such file or directory", false},
            {folder / ("plain.txt/" + newName), "Not a directory", false},
            {folder.Path().string(), "Is a directory", false},
            {folder / ("locked/" + oldName), "Permission denied", true},
            {"/dev/full", "No space left on device", false},
        };
    }
    ~WriteFailures() { ::chmod(locked_.c_str(), 0755); }
    WriteFailures(const WriteFailures&) = delete;
    WriteFailures& operator=(const WriteFailures&) = delete;

    // Whether the case can fail for this user.
    static bool Applies(const Case& c) { return !c.needsPermissions || ::geteuid() != 0; }

    std::vector<Case> cases;

private:
    std::string locked_;
};

// What molvane-cli writes to its standard output, run in the current folder
// (where it reads the same ElementsUsed.dat as the program).
inline std::string CliExplain(const QStringList& arguments)
{
    QProcess cli;
    cli.start(MOLVANE_CLI_PATH, arguments);
    EXPECT_TRUE(cli.waitForFinished()) << cli.errorString().toStdString();
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    return cli.readAllStandardOutput().toStdString();
}

// The same for a Scan window's document: by ions alone (--ions) where its
// explanation was made so, else by gases first.
inline std::string CliExplain(const CScanDoc& document, const QStringList& arguments)
{
    return CliExplain(document.ExplainedWith().byIons ? QStringList{"--ions"} + arguments : arguments);
}

// Saves a picture of a window to build/screenshots, to look at.
inline void SaveScreenshot(QWidget& window, const QString& name)
{
    const QString folder = MOLVANE_SCREENSHOT_DIR;
    QDir().mkpath(folder);
    EXPECT_TRUE(window.grab().save(folder + "/" + name)) << name.toStdString();
}

// Counts the paintings of each view, to tell which windows drew again.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(const std::vector<CMolvaneView*>& views)
    {
        for (CMolvaneView* view : views) {
            counts[view->viewport()] = 0;
            view->viewport()->installEventFilter(this);
        }
    }
    int Of(CMolvaneView* view) const { return counts.at(view->viewport()); }
    void Reset()
    {
        for (auto& [viewport, count] : counts)
            count = 0;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++counts[watched];
        return false;
    }

private:
    std::map<QObject*, int> counts;
};

// Dialog scripts.
// A scan file that is a named pipe: a read of it waits until the test
// writes the scan, so the test knows the read is under way meanwhile. Gone
// unwritten, it ends any read waiting on it with an empty file.
class ScanPipe {
public:
    explicit ScanPipe(std::string path) : path_(std::move(path)) { EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0); }
    ~ScanPipe()
    {
        // Opened for both ends, which never waits: a reader waiting to open it goes on, and meets the end.
        if (!written_)
            ::close(::open(path_.c_str(), O_RDWR));
    }
    ScanPipe(const ScanPipe&) = delete;
    ScanPipe& operator=(const ScanPipe&) = delete;

    // Waits for the reader, then hands it text and the end of the file.
    void Write(const std::string& text)
    {
        written_ = true;
        std::ofstream out(path_, std::ios::binary);
        out << text;
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    bool written_ = false;
};

// A scan of two columns, lines long: a mass every hundredth of an amu from 1
// to 100 over and over, large enough to take the reader a while.
inline std::string LargeScan(int lines)
{
    std::string text = "Mass [amu],Ion Current [A]\n";
    text.reserve(static_cast<std::size_t>(lines) * 20);
    char line[40];
    for (int i = 0; i < lines; ++i) {
        const int hundredth = 100 + i % 9900;
        std::snprintf(line, sizeof line, "%d.%02d,%.3e\n", hundredth / 100, hundredth % 100, 1e-12 * (1 + i % 7));
        text += line;
    }
    return text;
}

inline ScriptedPlatformServices::DialogScript CentralPeak(QString peak, QString atoms, bool ok = true)
{
    return [=](ModalDialog& dialog) {
        auto& centralPeak = dynamic_cast<CCentralPeakDlg&>(dialog);
        centralPeak.peakEdit->setText(peak);
        centralPeak.atomsEdit->setText(atoms);
        Click(dialog, ok ? "OK" : "Cancel");
    };
}

// Unselect all, then double-click each symbol's row in Available, then OK.
inline ScriptedPlatformServices::DialogScript SelectOnly(std::vector<std::string> symbols)
{
    return [=](ModalDialog& dialog) {
        auto& select = dynamic_cast<CSelectElementsDlg&>(dialog);
        Click(dialog, "Unselect all");
        for (const std::string& symbol : symbols) {
            const QStringList rows = Rows(*select.availableList);
            const auto found = std::find_if(rows.begin(), rows.end(), [&](const QString& row) {
                return row.startsWith(QString::fromStdString(symbol) + '\t');
            });
            ASSERT_NE(found, rows.end()) << symbol;
            DoubleClickRow(*select.availableList, static_cast<int>(found - rows.begin()));
        }
        Click(dialog, "OK");
    };
}

inline ScriptedPlatformServices::DialogScript Cancel()
{
    return [](ModalDialog& dialog) { Click(dialog, "Cancel"); };
}

// A started program in a fresh working folder, with scripted services.
class ProgramTest : public ::testing::Test {
protected:
    // Starts the program; call after preparing the folder.
    void Start(QStringList arguments = {})
    {
        app = std::make_unique<CMolvaneApp>(services);
        ASSERT_TRUE(app->InitInstance(arguments));
        frame = app->MainFrame();
        frame->resize(1000, 640);
        QApplication::setActiveWindow(frame);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        QApplication::processEvents();
    }

    void SetUp() override { ClearRecentFiles(); }

    void TearDown() override
    {
        EXPECT_TRUE(services.unexpected.empty()) << services.unexpected.front();
        app.reset();
        QApplication::processEvents();
        ClearRecentFiles();
    }

    // Each test starts with an empty recent-file list and the built-in gas library.
    static void ClearRecentFiles()
    {
        ProgramSettings settings;
        settings.remove("Recent File List");
        settings.remove("Frame");  // the place of the frame, kept by an earlier test
        settings.remove("Gas Library");
    }

    CMolvaneView* ActiveView() const { return frame->ActiveView(); }
    CMolvaneDoc& ActiveDocument() const { return ActiveView()->GetDocument(); }

    void Trigger(int id)
    {
        QAction* action = frame->CommandAction(id);
        ASSERT_NE(action, nullptr) << id;
        frame->UpdateCommandUI();
        action->trigger();
        AwaitWork();
    }

    // Lets the analysis that a command started in the active document
    // finish and show its results, as the event loop would once the worker
    // thread is done.
    void AwaitWork()
    {
        if (CMolvaneView* view = frame->ActiveView())
            view->GetDocument().WaitForWork();
        else if (CScanView* scan = frame->ActiveScanView())
            scan->GetDocument().WaitForWork();
        else if (CTrendView* trend = frame->ActiveTrendView())
            trend->GetDocument().WaitForWork();
    }

    // Starts the program, selects H, C, N and O and sets the centre to 28
    // with at most 4 atoms: three solutions, H2CN, CO and N2.
    void StartWithSolutions()
    {
        Start();
        services.dialogScripts.push_back(SelectOnly({"H ", "C ", "N ", "O "}));
        Trigger(ID_OPTIONS_SELECT_ELEMENTS);
        services.dialogScripts.push_back(CentralPeak("28", "4"));
        Trigger(ID_OPTIONS_SET_CENTER);
        ASSERT_EQ(ActiveDocument().displayMode, kSolutions);
        ASSERT_EQ(ActiveDocument().results.resultCount, 3);
    }

    // Paints every window now and lets the idle updates run.
    void Settle()
    {
        for (QWidget* widget : frame->findChildren<CMolvaneView*>())
            static_cast<CMolvaneView*>(widget)->viewport()->repaint();
        QApplication::processEvents();
        QApplication::processEvents();
    }

    // Idle work and the deletion of closed windows, as the event loop does them.
    void Flush()
    {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    std::string PaneText(int id) const { return frame->Pane(id)->text().toStdString(); }

    TemporaryFolder folder;
    ScriptedPlatformServices services;
    std::unique_ptr<CMolvaneApp> app;
    CMainFrame* frame = nullptr;
};

}  // namespace molvane::testing
