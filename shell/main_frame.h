#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QLabel>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRect>

#include "document/qt/background_work.h"
#include "document/qt/status_texts.h"
#include "shell/child_frame.h"
#include "shell/recent_file_list.h"

class QDockWidget;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPrinter;
class QProgressBar;
class QToolButton;

namespace molvane {

class CChildFrame;
class CDocumentFrame;
class CScanDoc;
class CScanFrame;
class CScanView;
class CTrendDoc;
class CTrendFrame;
class CTrendView;
struct MenuLayout;
class DialogServices;
class CMolvaneDoc;
class CMolvaneView;
class PatternPanel;

// A status bar pane as wide as what it shows, so that the message pane keeps
// the rest; it gives way when the window is narrower.
class HelpWindow;

class StatusPane : public QLabel {
    Q_OBJECT

public:
    explicit StatusPane(QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

// The main window: the document windows of every kind, the menus (one set
// while no window is open, and the set the active window asks for), the
// keys and the status bar. It knows the windows only as CDocumentFrame: a
// command goes to the active window, or this frame takes it; the
// application's own commands leave as signals. One with no handler in reach
// is disabled. The frame follows the active window: its panes, the Pattern
// panel and the progress of its work.
class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    // The printer that Print Setup sets up and Print and the Pattern panel use.
    using PrinterSource = std::function<QPrinter&()>;

    CMainFrame(DialogServices& services, RecentFileList& recentFiles, PrinterSource printer);
    ~CMainFrame() override;

    // A new window with a view on the document.
    CChildFrame* CreateChildFrame(std::shared_ptr<CMolvaneDoc> document);

    // A new Scan window on the scan document.
    CScanFrame* CreateScanFrame(std::shared_ptr<CScanDoc> document);
    // A new Trend window on the trend document.
    CTrendFrame* CreateTrendFrame(std::shared_ptr<CTrendDoc> document);

    // The active window, of whatever kind, or nullptr.
    CDocumentFrame* ActiveFrame() const;

    // The view of the active document window, or nullptr.
    CMolvaneView* ActiveView() const;
    // The view of the active Scan window, or nullptr.
    CScanView* ActiveScanView() const;
    // The view of the active Trend window, or nullptr.
    CTrendView* ActiveTrendView() const;
    // The first window on the document of the file at path, or nullptr.
    CChildFrame* FindDocumentWindow(const QString& path) const;
    // The Scan window of the scan file at path, or nullptr.
    CScanFrame* FindScanWindow(const QString& path) const;
    // The Trend window of the trend file at path, or of the series of the scan file at path, or nullptr.
    CTrendFrame* FindTrendWindow(const QString& path, bool series) const;
    // Makes window the active one, restoring it when it is minimised.
    void ActivateWindow(QMdiSubWindow* window);
    // The Tile command: windows one above the other, each the full width.
    void TileWindows();
    // The Cascade command: windows overlapping down and to the right, each
    // at the size a new window gets, all fully inside the area.
    void CascadeWindows();
    QMdiArea* MdiArea() const { return mdiArea_; }
    // The action of a command id, or nullptr.
    QAction* CommandAction(int id) const;
    // The menu item of entry index of the recent-file list.
    QAction* RecentFileAction(int index) const;
    // Pane 0 (the message pane) or the pane of an indicator id.
    QLabel* Pane(int id) const;
    // The progress of the active document's analysis, and its cancel button.
    QProgressBar* ProgressBar() const { return progressBar_; }
    QToolButton* CancelButton() const { return cancelButton_; }
    // The menus now on the menu bar.
    QList<QMenu*> CurrentMenus() const;

    // The panes show the status texts of the active document.
    void OnUpdatePanes();
    // What the message pane shows while no menu prompt is in it: "Ready",
    // or the progress of the active document's analysis.
    QString IdleText() const;
    // Swaps the menus and enables and checks the actions for the active window.
    void UpdateCommandUI();
    // Shows the pattern of the active window's picked (or first) result in the Pattern dock.
    void UpdatePatternPanel();
    QDockWidget* PatternDock() const { return patternDock_; }
    // Help, Molvane Help (F1): the help window, brought to the front at
    // the page titled page (or where it was); created when first asked for.
    HelpWindow& ShowHelp(const QString& page = {});
    PatternPanel* PatternPanelWidget() const { return patternPanel_; }

Q_SIGNALS:
    // The application's commands.
    void fileNewRequested();
    void openScanRequested();
    // The compositions at mass, ranked against the scan of view.
    void candidatesRequested(CScanView* view, int mass);
    // View, Series: every scan of view's file explained, in a Trend window.
    void seriesRequested(CScanView* view);
    // A double-click in a series: scan of the file at path, in its Scan window.
    void scanOfSeriesRequested(const QString& path, int scan);
    void recentFileRequested(int index);
    void printSetupRequested();
    void aboutRequested();
    // View, Gas Library: the window of the gas library scans are explained by.
    void gasLibraryRequested();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum class Handler {
        Application,  // always available
        Frame,        // always available
        Active,       // as the active window says (CDocumentFrame::CommandUpdate)
        AnyWindow,    // needs an active window of any kind
        None,         // not handled: disabled
    };

    void createActions();
    void createMenus();
    void createStatusBar();
    void createPatternDock();
    // The place the frame was left in, or on a first start a large share of the screen, centred.
    void PlaceOnScreen();
    // The width the Pattern dock comes out with: what a plot needs, within a share of the frame.
    int PatternDockWidth() const;
    void ShowPatternDock();
    // Windows that reach past the area's right edge end at it.
    void FitWindowsToArea();
    // Places window where place says, and again whenever the area changes
    // size, until the user moves or resizes it: the first window of a
    // start follows the frame as it is laid out, maximised or resized.
    void Follow(QMdiSubWindow* window, std::function<QRect()> place);
    void PlaceFollowedWindows();
    QAction* AddCommand(int id, const QString& text, Handler handler, const QString& prompt = {});
    // A command the active window takes (CDocumentFrame::OnCommand).
    QAction* AddWindowCommand(int id, const QString& text, const QString& prompt = {});
    // Save and Save As of the active window.
    void SaveActive(bool asNew);
    // The menus laid out as wanted, made of the frame's actions.
    QList<QMenu*> BuildMenus(const std::vector<MenuLayout>& wanted);
    // The menus frame asks for, built the first time a window asks for them.
    const QList<QMenu*>& MenusOf(const CDocumentFrame& frame);
    // Every window kind comes in through these: the frame follows its signals, then shows it.
    void AddDocumentFrame(CDocumentFrame* frame);
    void ShowDocumentFrame(CDocumentFrame* frame);
    // The window fills the area from its cascade place, as the area grows or shrinks.
    void FollowWholeRoom(QMdiSubWindow* window);
    CDocumentFrame* FindWindowOf(const QString& path, const std::function<bool(const CDocumentFrame&)>& kind) const;
    void AddRecentFileItems(QMenu* file);
    void UpdateRecentFileMenu();
    QMenu* NewMenu(const QString& title);
    // Adds the open windows to windowMenu, as it opens.
    void UpdateWindowMenu(QMenu* windowMenu);
    void UpdateCaption();
    // Where the index-th window of a cascade goes: a step down and right
    // for each, starting again at the top left before it would leave the area.
    QRect CascadeSlot(int index) const;
    // The room the windows have: the area inside the frame, or before the
    // frame shows, what the dock and bars will leave.
    QSize AreaRoom() const;
    void OnWindowNew();
    void OnWindowArrange();
    // Window, More Windows...: a list of every window; the one chosen becomes active.
    void OnWindowMore();
    // Another window became active, or the active one's document changed.
    void OnActiveDocumentChanged();
    // The progress of the active window's work.
    WorkProgress ActiveProgress() const;
    // The progress bar, the cancel button and the message pane follow the active document's analysis.
    void UpdateWorkProgress();

    DialogServices& services_;
    RecentFileList& recentFiles_;
    PrinterSource printer_;
    StatusTexts statusTexts_;
    QPointer<HelpWindow> help_;
    QProgressBar* progressBar_ = nullptr;
    QToolButton* cancelButton_ = nullptr;
    QMdiArea* mdiArea_;
    std::map<int, QAction*> actions_;
    std::map<int, Handler> handlers_;
    std::array<QAction*, RecentFileList::kSize> recentFileActions_{};
    QList<QMenu*> mainMenus_;  // no window open
    // Each menu set a window kind asked for, as built.
    std::vector<std::pair<std::vector<MenuLayout>, QList<QMenu*>>> windowMenus_;
    QList<QMenu*> shownMenus_;
    std::vector<QPointer<QAction>> windowListActions_;

    QDockWidget* patternDock_ = nullptr;
    struct FollowedWindow {
        QPointer<QMdiSubWindow> window;
        QRect placed;  // where it was put last; elsewhere, the user has placed it
        std::function<QRect()> place;
    };
    std::vector<FollowedWindow> followed_;
    bool patternDockChosen_ = false;  // shown or hidden by the user
    bool patternShown_ = false;       // some window has had a pattern to show
    PatternPanel* patternPanel_ = nullptr;
    QLabel* messagePane_ = nullptr;
    std::map<int, QLabel*> panes_;
};

}  // namespace molvane
