#include "shell/main_frame.h"

#include <algorithm>
#include <limits>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileInfo>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include "document/qt/molvane_doc.h"
#include "document/qt/program_settings.h"
#include "document/qt/molvane_view.h"
#include "document/qt/result_plot.h"
#include "document/qt/scan_doc.h"
#include "document/qt/scan_model.h"
#include "document/qt/scan_view.h"
#include "document/qt/trend_doc.h"
#include "document/qt/trend_view.h"
#include "shell/child_frame.h"
#include "shell/command_ids.h"
#include "document/qt/shared_element_table.h"
#include "document/qt/status_texts.h"
#include "shell/dialog_services.h"
#include "shell/help_window.h"
#include "shell/pattern_panel.h"
#include "shell/window_list_dialog.h"

namespace molvane {

namespace {

const QString kIdleText = "Ready";
// The Pattern dock's first width: room for a readable plot, the rest for the documents.
constexpr int kPatternDockWidth = 340;
// but never more than this share of the frame, so that a small screen keeps room for the documents.
constexpr double kPatternDockShare = 0.3;
// A first start takes this share of the screen's free room, centred.
constexpr double kFirstStartShare = 0.85;
// or all of a screen up to this size.
constexpr QSize kSmallScreen(1000, 700);
// Where the frame's place is kept between runs, beside the recent-file list.
const QString kGeometryKey = "Frame/Geometry";
const QString kCaption = "Molvane";

// The Pattern dock, which tells when the user closes it with its own button:
// that choice stands, as one made in the View menu does.
class PatternDockWidget : public QDockWidget {
public:
    PatternDockWidget(const QString& title, QWidget* parent, std::function<void()> closed)
        : QDockWidget(title, parent), closed_(std::move(closed))
    {
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        closed_();
        QDockWidget::closeEvent(event);
    }

private:
    std::function<void()> closed_;
};
// The Window menu lists this many windows, each with its digit.
constexpr int kWindowMenuEntries = 9;

}  // namespace

StatusPane::StatusPane(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setIndent(4);
}

QSize StatusPane::sizeHint() const
{
    // An empty pane keeps a sliver, so the panes do not jump about as texts come and go.
    // Qt's own measure of the text, and a character more: on a real display
    // the bar's item frames took a few pixels of the bare text width.
    const QSize label = QLabel::sizeHint();
    const int width = text().isEmpty() ? 0 : label.width() + fontMetrics().averageCharWidth();
    return {std::max(width, 8), label.height()};
}

QSize StatusPane::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

CMainFrame::CMainFrame(DialogServices& services, RecentFileList& recentFiles, PrinterSource printer)
    : services_(services), recentFiles_(recentFiles), printer_(std::move(printer)), mdiArea_(new QMdiArea(this))
{
    setWindowTitle(kCaption);
    setCentralWidget(mdiArea_);
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, &CMainFrame::OnActiveDocumentChanged);
    mdiArea_->installEventFilter(this);

    createPatternDock();
    createActions();
    createMenus();
    createStatusBar();
    UpdateCommandUI();
    PlaceOnScreen();
}

void CMainFrame::PlaceOnScreen()
{
    // Where the user left it; on a first start a large share of the screen, centred.
    const ProgramSettings settings;
    if (restoreGeometry(settings.value(kGeometryKey).toByteArray()))
        return;
    const QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (shown == nullptr) {
        resize(1000, 640);
        return;
    }
    // A small screen is used whole, but for the window manager's title bar:
    // its every pixel is wanted for the plot and the tables.
    const QRect room = shown->availableGeometry();
    const QSize decoration(0, style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const QSize size = QSize(static_cast<int>(room.width() * kFirstStartShare), static_cast<int>(room.height() * kFirstStartShare))
                           .expandedTo(kSmallScreen.boundedTo(room.size() - decoration));
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, room));
}

int CMainFrame::PatternDockWidth() const
{
    return std::min(kPatternDockWidth, static_cast<int>(width() * kPatternDockShare));
}

void CMainFrame::ShowPatternDock()
{
    patternDock_->show();
    resizeDocks({patternDock_}, {PatternDockWidth()}, Qt::Horizontal);
    // The area is narrower now: windows that reached its old edge are fitted to the new one.
    if (QLayout* frameLayout = layout())
        frameLayout->activate();
    FitWindowsToArea();
}

void CMainFrame::Follow(QMdiSubWindow* window, std::function<QRect()> place)
{
    window->setGeometry(place());
    followed_.push_back({window, window->geometry(), std::move(place)});
}

void CMainFrame::PlaceFollowedWindows()
{
    std::erase_if(followed_, [](const FollowedWindow& followed) {
        return followed.window.isNull() || followed.window->geometry() != followed.placed;
    });
    for (FollowedWindow& followed : followed_) {
        if (followed.window->isMinimized() || followed.window->isMaximized())
            continue;
        followed.window->setGeometry(followed.place());
        followed.placed = followed.window->geometry();
    }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The area's size changed: the frame was resized, or the Pattern panel came or went.
    if (watched == mdiArea_ && event->type() == QEvent::Resize)
        PlaceFollowedWindows();
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::FitWindowsToArea()
{
    const QSize room = AreaRoom();
    for (QMdiSubWindow* window : mdiArea_->subWindowList()) {
        if (window->isMinimized() || window->isMaximized())
            continue;
        QRect place = window->geometry();
        if (place.right() < room.width() || place.left() >= room.width() / 2)
            continue;
        place.setRight(room.width() - 1);
        window->setGeometry(place);
    }
}

CMainFrame::~CMainFrame()
{
    // The document windows outlive this part of the frame: their last
    // signals must not reach it.
    disconnect(mdiArea_, nullptr, this, nullptr);
    mdiArea_->removeEventFilter(this);
    for (QMdiSubWindow* window : mdiArea_->subWindowList()) {
        disconnect(window, nullptr, this, nullptr);
        if (QWidget* view = window->widget())
            disconnect(view, nullptr, this, nullptr);
    }
}

QAction* CMainFrame::AddCommand(int id, const QString& text, Handler handler, const QString& prompt)
{
    auto* action = new QAction(text, this);
    // The menu prompt is the part before the first line break.
    action->setStatusTip(prompt.section('\n', 0, 0));
    actions_[id] = action;
    handlers_[id] = handler;
    return action;
}

void CMainFrame::createActions()
{
    QAction* action = AddCommand(ID_FILE_NEW, "&New\tCtrl+N", Handler::Application, "Create a new document\nNew");
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(action, &QAction::triggered, this, &CMainFrame::fileNewRequested);

    action = AddCommand(ID_FILE_OPEN_SCAN, "&Open Scan...", Handler::Application,
                        "Open a scan or trend file and explain its peaks\nOpen Scan");
    connect(action, &QAction::triggered, this, &CMainFrame::openScanRequested);

    action = AddCommand(ID_FILE_CLOSE, "&Close", Handler::AnyWindow, "Close the active document\nClose");
    connect(action, &QAction::triggered, this, [this] {
        if (CDocumentFrame* frame = ActiveFrame())
            frame->CloseDocument();
    });

    action = AddCommand(ID_FILE_SAVE, "&Save\tCtrl+S", Handler::Active, "Save the active document\nSave");
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(action, &QAction::triggered, this, [this] { SaveActive(false); });
    action = AddCommand(ID_FILE_SAVE_AS, "Save &As...", Handler::Active,
                        "Save the active document with a new name\nSave As");
    connect(action, &QAction::triggered, this, [this] { SaveActive(true); });

    action = AddWindowCommand(ID_FILE_READ_ELEMENT_FILE, "Read Element File\t<Ctrl+O>",
                              "Read a file with data about the elements\n Read a file with data about the elements");
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    AddWindowCommand(ID_FILE_SAVE_ELEMENT_SELECTION, "Save Current Element Selection");
    AddWindowCommand(ID_FILE_LOAD_SPECTRUM, "Load &Measured Spectrum...",
                     "Read a measured spectrum and rank the compositions against it\nLoad Measured Spectrum");
    AddWindowCommand(ID_FILE_FORGET_SPECTRUM, "Forget Measured Spectrum",
                     "List the compositions in search order again, without scores\nForget Measured Spectrum");

    action = AddCommand(ID_FILE_PRINT, "&Print...\tCtrl+P", Handler::Active, "Print the active document\nPrint");
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(action, &QAction::triggered, this, [this] {
        if (CDocumentFrame* frame = ActiveFrame())
            frame->Print(printer_());
    });
    action = AddCommand(ID_FILE_PRINT_PREVIEW, "Print Pre&view", Handler::Active, "Display full pages\nPrint Preview");
    connect(action, &QAction::triggered, this, [this] {
        if (CDocumentFrame* frame = ActiveFrame())
            frame->PrintPreview(printer_());
    });

    AddWindowCommand(ID_SCAN_EXPORT_PNG, "Export Plot as PNG &Image...",
                     "Save the plot as shown as a PNG image\nExport PNG");
    AddWindowCommand(ID_SCAN_EXPORT_SVG, "Export Plot as SVG &Drawing...",
                     "Save the plot as shown as an SVG drawing\nExport SVG");
    AddWindowCommand(ID_SCAN_EXPORT_SPECIES, "Export Sp&ecies Table...",
                     "Save the Species table as CSV\nExport Species");
    AddWindowCommand(ID_SCAN_EXPORT_PEAKS, "Export Pea&ks Table...", "Save the Peaks table as CSV\nExport Peaks");
    AddWindowCommand(ID_TREND_EXPORT_CSV, "Export Sho&wn as CSV...",
                     "Save the readings of the channels shown, within the plot's time window, as CSV\nExport CSV");
    action = AddWindowCommand(ID_SCAN_CANDIDATES, "&Candidates at This Mass\tCtrl+K",
                              "List every composition at the picked mass, ranked against the scan\nCandidates");
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    action = AddWindowCommand(ID_SCAN_LOG_SCALE, "&Logarithmic Scale",
                              "Show the intensities on a logarithmic or a linear scale\nLogarithmic Scale");
    action->setCheckable(true);
    action = AddWindowCommand(ID_SCAN_DOUBLY_CHARGED, "&Doubly Charged Ions",
                              "Also explain peaks by ions of charge 2\nDoubly Charged Ions");
    action->setCheckable(true);
    AddWindowCommand(ID_VIEW_SERIES, "Se&ries", "Explain every scan of the file and show its gases over time\nSeries");
    AddWindowCommand(ID_TREND_HOME, "&Whole Trend", "Show the whole trend again after zooming\nWhole Trend");
    action = AddCommand(ID_FILE_PRINT_SETUP, "P&rint Setup...", Handler::Application,
                        "Change the printer and printing options\nPrint Setup");
    connect(action, &QAction::triggered, this, &CMainFrame::printSetupRequested);

    // The grey placeholder shows while the recent-file list is empty; the
    // entries take its place otherwise.
    AddCommand(ID_FILE_MRU_FILE1, "Recent File", Handler::None, "Open this document");
    for (int i = 0; i < RecentFileList::kSize; ++i) {
        auto* recent = new QAction(this);
        recent->setStatusTip("Open this document");
        recent->setVisible(false);
        connect(recent, &QAction::triggered, this, [this, i] {
            Q_EMIT recentFileRequested(i);
            UpdateCommandUI();
        });
        recentFileActions_[static_cast<std::size_t>(i)] = recent;
    }

    action =
        AddCommand(ID_APP_EXIT, "E&xit", Handler::Application, "Quit the application; prompts to save documents\nExit");
    connect(action, &QAction::triggered, this, &QWidget::close);

    action =
        AddCommand(ID_VIEW_STATUS_BAR, "&Status Bar", Handler::Frame, "Show or hide the status bar\nToggle StatusBar");
    action->setCheckable(true);
    action->setChecked(true);
    connect(action, &QAction::toggled, this, [this](bool visible) {
        statusBar()->setVisible(visible);
        if (visible)
            OnUpdatePanes();
    });

    action = AddWindowCommand(ID_VIEW_SHOW_ELEMENTS, "Show Elements in Use");
    action->setCheckable(true);
    action = AddWindowCommand(ID_VIEW_SHOW_COMPOSITIONS, "Show Possible Compositions");
    action->setCheckable(true);
    action = AddWindowCommand(
        ID_OPTIONS_POSSIBLE_ONLY, "Chemically &Possible Only",
        "List only compositions a chemist accepts: no noble gas bound, valences satisfied\nPossible Only");
    action->setCheckable(true);
    action = AddWindowCommand(ID_VIEW_SORT_BY_MATCH, "Sort by Match",
                              "List ranked compositions best match first, or in search order\nSort by Match");
    action->setCheckable(true);
    action = AddCommand(
        ID_VIEW_GAS_LIBRARY, "&Gas Library...", Handler::Application,
        "List the gases scans are explained by, with their fragments and patterns; load your own library\nGas Library");
    connect(action, &QAction::triggered, this, &CMainFrame::gasLibraryRequested);
    action = patternDock_->toggleViewAction();
    action->setText("&Pattern");
    action->setStatusTip("Show or hide the isotope pattern of the picked result");
    actions_[ID_VIEW_PATTERN] = action;
    handlers_[ID_VIEW_PATTERN] = Handler::Frame;
    // The user's choice stands: no pattern brings the panel out again.
    connect(action, &QAction::triggered, this, [this] { patternDockChosen_ = true; });

    action = AddCommand(ID_WINDOW_NEW, "&New Window", Handler::Active,
                        "Open another window for the active document\nNew Window");
    connect(action, &QAction::triggered, this, &CMainFrame::OnWindowNew);
    action = AddCommand(ID_WINDOW_CASCADE, "&Cascade", Handler::AnyWindow,
                        "Arrange windows so they overlap\nCascade Windows");
    connect(action, &QAction::triggered, this, &CMainFrame::CascadeWindows);
    action = AddCommand(ID_WINDOW_TILE_HORZ, "&Tile", Handler::AnyWindow,
                        "Arrange windows as non-overlapping tiles\nTile Windows");
    connect(action, &QAction::triggered, this, &CMainFrame::TileWindows);
    action = AddCommand(ID_WINDOW_ARRANGE, "&Arrange Icons", Handler::AnyWindow,
                        "Arrange icons at the bottom of the window\nArrange Icons");
    connect(action, &QAction::triggered, this, &CMainFrame::OnWindowArrange);

    action = AddWindowCommand(ID_OPTIONS_SET_CENTER, "&Set Center of RGA Fragment\t<Space>");
    action->setShortcut(QKeySequence(Qt::Key_Space));
    action = AddWindowCommand(ID_OPTIONS_SELECT_ELEMENTS, "Select Elements\t<Enter>");
    action->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    AddWindowCommand(ID_OPTIONS_ACCURACY, "Accuracy");
    AddWindowCommand(ID_OPTIONS_NOISE_FLOOR, "Noise Floor...",
                     "Set the intensity below which a measured spectrum's differences do not count\nNoise Floor");
    AddWindowCommand(ID_OPTIONS_LOAD_SPECIAL_ISOTOPES, "Load Special Isotopes List");
    AddWindowCommand(ID_OPTIONS_LOAD_INTERNAL_ISOTOPES, "Load Internal Isotopes List");

    action = AddCommand(ID_HELP_INDEX, "Molvane &Help\tF1", Handler::Application,
                        "Show the program's help: how to read a scan, gases, compositions, settings, files\nHelp");
    action->setShortcut(QKeySequence(Qt::Key_F1));
    connect(action, &QAction::triggered, this, [this] { ShowHelp(); });
    action = AddCommand(ID_APP_ABOUT, "&About Molvane...", Handler::Application,
                        "Display program information, version number and copyright\nAbout");
    connect(action, &QAction::triggered, this, &CMainFrame::aboutRequested);

    // Esc, or the button beside the progress, stops the active window's work.
    action = AddCommand(ID_ANALYSIS_CANCEL, "Cancel Analysis", Handler::None, "Stop the analysis in progress\nCancel");
    action->setShortcut(Qt::Key_Escape);
    connect(action, &QAction::triggered, this, [this] {
        if (CDocumentFrame* frame = ActiveFrame())
            frame->CancelWork();
    });

    // Shortcuts reach the frame wherever the focus is in it.
    for (const auto& [id, command] : actions_)
        addAction(command);
}

QAction* CMainFrame::AddWindowCommand(int id, const QString& text, const QString& prompt)
{
    QAction* action = AddCommand(id, text, Handler::Active, prompt);
    connect(action, &QAction::triggered, this, [this, id](bool checked) {
        if (CDocumentFrame* frame = ActiveFrame())
            frame->OnCommand(id, checked);
        UpdateCommandUI();
    });
    return action;
}

void CMainFrame::SaveActive(bool asNew)
{
    CDocumentFrame* frame = ActiveFrame();
    if (frame == nullptr)
        return;
    // A saved document joins the recent-file list; a report or an export does not.
    if (const std::optional<QString> saved = frame->Save(asNew); saved && !saved->isEmpty())
        recentFiles_.Add(*saved);
    UpdateCommandUI();
}

QMenu* CMainFrame::NewMenu(const QString& title)
{
    auto* menu = new QMenu(title, this);
    // The enabled states and check marks are brought up to date before a
    // menu shows; pane 0 goes back to its idle text when it closes.
    connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
    connect(menu, &QMenu::aboutToHide, this, [this] { messagePane_->setText(IdleText()); });
    return menu;
}

QList<QMenu*> CMainFrame::BuildMenus(const std::vector<MenuLayout>& wanted)
{
    QList<QMenu*> menus;
    for (const MenuLayout& each : wanted) {
        QMenu* menu = NewMenu(each.title);
        for (const int id : each.commands) {
            if (id == MenuLayout::kSeparator)
                menu->addSeparator();
            else if (id == MenuLayout::kRecentFiles)
                AddRecentFileItems(menu);
            else if (id == MenuLayout::kWindowList)
                connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateWindowMenu(menu); });
            else
                menu->addAction(actions_.at(id));
        }
        menus.push_back(menu);
    }
    return menus;
}

void CMainFrame::createMenus()
{
    // While no window is open.
    mainMenus_ = BuildMenus({
        {"&File", {ID_FILE_NEW, ID_FILE_OPEN_SCAN, MenuLayout::kSeparator, ID_FILE_PRINT_SETUP, MenuLayout::kSeparator,
                   MenuLayout::kRecentFiles, MenuLayout::kSeparator, ID_APP_EXIT}},
        {"&View", {ID_VIEW_STATUS_BAR, ID_VIEW_GAS_LIBRARY}},
        {"&Help", {ID_HELP_INDEX, MenuLayout::kSeparator, ID_APP_ABOUT}},
    });
}

const QList<QMenu*>& CMainFrame::MenusOf(const CDocumentFrame& frame)
{
    // Each set the windows ask for is built once; windows of a kind share it.
    std::vector<MenuLayout> wanted = frame.Menus();
    for (const auto& [built, menus] : windowMenus_) {
        if (built == wanted)
            return menus;
    }
    QList<QMenu*> menus = BuildMenus(wanted);
    windowMenus_.emplace_back(std::move(wanted), std::move(menus));
    return windowMenus_.back().second;
}

void CMainFrame::AddRecentFileItems(QMenu* file)
{
    file->addAction(actions_.at(ID_FILE_MRU_FILE1));
    for (QAction* recent : recentFileActions_)
        file->addAction(recent);
}

void CMainFrame::UpdateRecentFileMenu()
{
    const QStringList& files = recentFiles_.Files();
    actions_.at(ID_FILE_MRU_FILE1)->setVisible(files.isEmpty());
    for (int i = 0; i < RecentFileList::kSize; ++i) {
        QAction* recent = recentFileActions_[static_cast<std::size_t>(i)];
        recent->setVisible(i < files.size());
        if (i < files.size()) {
            QString name = RecentFileList::DisplayName(files[i]);
            recent->setText(QString("&%1 %2").arg(i + 1).arg(name.replace('&', "&&")));
        }
    }
}

QAction* CMainFrame::RecentFileAction(int index) const
{
    return recentFileActions_.at(static_cast<std::size_t>(index));
}

void CMainFrame::createStatusBar()
{
    messagePane_ = new QLabel(kIdleText, this);
    messagePane_->setTextFormat(Qt::PlainText);
    // A long prompt is cut, never widens the window.
    messagePane_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar()->addWidget(messagePane_, 1);
    for (const int id : {ID_INDICATOR_SPECTRUM, ID_INDICATOR_ISOTOPES, ID_INDICATOR_MODE, ID_INDICATOR_ACCURACY}) {
        auto* pane = new StatusPane(this);
        statusBar()->addPermanentWidget(pane);
        panes_[id] = pane;
    }
    // The analysis in progress, shown once it has run a moment.
    progressBar_ = new QProgressBar(this);
    progressBar_->setMaximumWidth(80);
    progressBar_->setTextVisible(false);
    progressBar_->hide();
    statusBar()->addWidget(progressBar_);
    cancelButton_ = new QToolButton(this);
    cancelButton_->setText("Cancel");
    cancelButton_->setToolTip("Stop the analysis (Esc); what was scored is kept");
    cancelButton_->hide();
    connect(cancelButton_, &QToolButton::clicked, actions_.at(ID_ANALYSIS_CANCEL), &QAction::trigger);
    statusBar()->addWidget(cancelButton_);
    // The message pane keeps room for the longest menu prompt, within reason.
    int prompt = messagePane_->fontMetrics().horizontalAdvance(kIdleText);
    for (const auto& [id, action] : actions_)
        prompt = std::max(prompt, messagePane_->fontMetrics().horizontalAdvance(action->statusTip()));
    // Capped, so that at the default size the panes beside it still show their texts whole.
    messagePane_->setMinimumWidth(std::min(prompt + 8, 320));
}

QLabel* CMainFrame::Pane(int id) const
{
    if (id == 0)
        return messagePane_;
    const auto found = panes_.find(id);
    return found == panes_.end() ? nullptr : found->second;
}

QAction* CMainFrame::CommandAction(int id) const
{
    const auto found = actions_.find(id);
    return found == actions_.end() ? nullptr : found->second;
}

QList<QMenu*> CMainFrame::CurrentMenus() const
{
    return shownMenus_;
}

void CMainFrame::AddDocumentFrame(CDocumentFrame* frame)
{
    mdiArea_->addSubWindow(frame);
    // Only the active window's changes reach the menus, the panes and the progress.
    const auto ifActive = [this, frame](void (CMainFrame::*handler)()) {
        return [this, frame, handler] {
            if (ActiveFrame() == frame)
                (this->*handler)();
        };
    };
    connect(frame, &CDocumentFrame::documentChanged, this, ifActive(&CMainFrame::OnActiveDocumentChanged));
    connect(frame, &CDocumentFrame::workChanged, this, ifActive(&CMainFrame::UpdateWorkProgress));
    connect(frame, &CDocumentFrame::selectionChanged, this, ifActive(&CMainFrame::UpdatePatternPanel));
    connect(frame, &QMdiSubWindow::windowTitleChanged, this, &CMainFrame::UpdateCaption);
    connect(frame, &QMdiSubWindow::windowStateChanged, this, &CMainFrame::UpdateCaption);
    connect(frame, &QObject::destroyed, this, [this] {
        QTimer::singleShot(0, this, &CMainFrame::OnActiveDocumentChanged);
    });
}

void CMainFrame::ShowDocumentFrame(CDocumentFrame* frame)
{
    frame->show();
    mdiArea_->setActiveSubWindow(frame);
    if (QWidget* focus = frame->FocusTarget())
        focus->setFocus();
    UpdateCommandUI();
}

CChildFrame* CMainFrame::CreateChildFrame(std::shared_ptr<CMolvaneDoc> document)
{
    auto* view = new CMolvaneView(std::move(document));
    auto* frame = new CChildFrame(view);
    AddDocumentFrame(frame);
    // The next place of a cascade, wholly inside the area; the first window
    // takes the whole area, as wide as its columns ask.
    const int index = static_cast<int>(mdiArea_->subWindowList().size()) - 1;
    const auto place = [this, frame, view, index] {
        const QRect slot = CascadeSlot(index);
        const QSize room = AreaRoom();
        const int most = room.width() - slot.left();
        // What the frame and a scroll bar take beside the report; worked out,
        // since before the window is laid out its parts have their old sizes.
        const int extra = 2 * style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, frame) +
                          2 * view->frameWidth() + view->verticalScrollBar()->sizeHint().width();
        const int whole = extra + view->WholeColumnsWidth(std::numeric_limits<int>::max());
        // A report that fits leaves the first window the whole width; a wider one ends at a column's end.
        int width = whole <= most ? (index == 0 ? most : whole) : extra + view->WholeColumnsWidth(most - extra);
        width = std::clamp(width, std::min(slot.width(), most), most);
        const int height = index == 0 ? room.height() - slot.top() : slot.height();
        return QRect(slot.topLeft(), QSize(width, height));
    };
    frame->setGeometry(CascadeSlot(index));
    frame->show();
    if (index == 0)
        Follow(frame, place);
    else
        frame->setGeometry(place());
    ShowDocumentFrame(frame);
    return frame;
}

void CMainFrame::FollowWholeRoom(QMdiSubWindow* window)
{
    // A plot with its tables wants all the room there is.
    const QRect slot = CascadeSlot(static_cast<int>(mdiArea_->subWindowList().size()) - 1);
    Follow(window, [this, slot] { return QRect(slot.topLeft(), AreaRoom() - QSize(slot.left(), slot.top())); });
}

CScanFrame* CMainFrame::CreateScanFrame(std::shared_ptr<CScanDoc> document)
{
    auto* view = new CScanView(std::move(document));
    auto* frame = new CScanFrame(view);
    AddDocumentFrame(frame);
    connect(view, &CScanView::candidatesRequested, this, [this, view](int mass) { Q_EMIT candidatesRequested(view, mass); });
    connect(view, &CScanView::selectElementsRequested, actions_.at(ID_OPTIONS_SELECT_ELEMENTS), &QAction::trigger);
    connect(frame, &CScanFrame::seriesRequested, this, [this, view] { Q_EMIT seriesRequested(view); });
    FollowWholeRoom(frame);
    ShowDocumentFrame(frame);
    return frame;
}

CTrendFrame* CMainFrame::CreateTrendFrame(std::shared_ptr<CTrendDoc> document)
{
    auto* view = new CTrendView(std::move(document));
    auto* frame = new CTrendFrame(view);
    AddDocumentFrame(frame);
    connect(frame, &CTrendFrame::scanRequested, this, [this, view](int scan) {
        Q_EMIT scanOfSeriesRequested(QString::fromStdString(view->GetDocument().Path()), scan);
    });
    FollowWholeRoom(frame);
    ShowDocumentFrame(frame);
    return frame;
}

WorkProgress CMainFrame::ActiveProgress() const
{
    const CDocumentFrame* frame = ActiveFrame();
    return frame != nullptr ? frame->Progress() : WorkProgress{};
}

void CMainFrame::OnActiveDocumentChanged()
{
    UpdateCommandUI();
    OnUpdatePanes();
    UpdateWorkProgress();
}

QString CMainFrame::IdleText() const
{
    const WorkProgress progress = ActiveProgress();
    if (!progress.running || !progress.shown)
        return kIdleText;
    return ActiveFrame()->ProgressText();
}

void CMainFrame::UpdateWorkProgress()
{
    const WorkProgress progress = ActiveProgress();
    actions_.at(ID_ANALYSIS_CANCEL)->setEnabled(progress.running);
    const bool shown = progress.running && progress.shown;
    if (shown) {
        if (ActiveFrame()->ProgressCounted() && progress.existing && *progress.existing > 0) {
            progressBar_->setRange(0, 1000);
            const double done = static_cast<double>(progress.scored) / static_cast<double>(*progress.existing);
            progressBar_->setValue(static_cast<int>(std::clamp(done, 0.0, 1.0) * 1000.0));
        } else {
            progressBar_->setRange(0, 0);  // busy, no end known
        }
    }
    progressBar_->setVisible(shown);
    cancelButton_->setVisible(shown);
    // A menu prompt in the pane stays until its menu closes.
    if (QApplication::activePopupWidget() == nullptr)
        messagePane_->setText(IdleText());
}

CDocumentFrame* CMainFrame::ActiveFrame() const
{
    // The current window stays current while a dialog has the focus.
    QMdiSubWindow* window = mdiArea_->currentSubWindow();
    if (window == nullptr || !mdiArea_->subWindowList().contains(window))
        return nullptr;
    return qobject_cast<CDocumentFrame*>(window);
}

CMolvaneView* CMainFrame::ActiveView() const
{
    const CDocumentFrame* frame = ActiveFrame();
    return frame != nullptr ? qobject_cast<CMolvaneView*>(frame->widget()) : nullptr;
}

CScanView* CMainFrame::ActiveScanView() const
{
    const CDocumentFrame* frame = ActiveFrame();
    return frame != nullptr ? qobject_cast<CScanView*>(frame->widget()) : nullptr;
}

CTrendView* CMainFrame::ActiveTrendView() const
{
    const CDocumentFrame* frame = ActiveFrame();
    return frame != nullptr ? qobject_cast<CTrendView*>(frame->widget()) : nullptr;
}

void CMainFrame::UpdateCommandUI()
{
    CDocumentFrame* frame = ActiveFrame();
    const QList<QMenu*> menus = frame != nullptr ? MenusOf(*frame) : mainMenus_;
    if (menus != shownMenus_) {
        shownMenus_ = menus;
        menuBar()->clear();
        for (QMenu* menu : shownMenus_)
            menuBar()->addMenu(menu);
    }
    for (const auto& [id, action] : actions_) {
        switch (handlers_.at(id)) {
        case Handler::Application:
        case Handler::Frame: action->setEnabled(true); break;
        case Handler::AnyWindow: action->setEnabled(frame != nullptr); break;
        case Handler::Active: {
            const std::optional<CommandState> state = frame != nullptr ? frame->CommandUpdate(id) : std::nullopt;
            action->setEnabled(state && state->enabled);
            if (action->isCheckable())
                action->setChecked(state && state->checked);
            break;
        }
        case Handler::None: action->setEnabled(false); break;
        }
    }
    UpdateRecentFileMenu();
    actions_.at(ID_VIEW_STATUS_BAR)->setChecked(!statusBar()->isHidden());
    actions_.at(ID_ANALYSIS_CANCEL)->setEnabled(ActiveProgress().running);
    if (QLabel* pane = Pane(ID_INDICATOR_SPECTRUM))
        pane->setText(frame != nullptr ? frame->SpectrumPaneText() : QString());
    UpdateCaption();
    UpdatePatternPanel();
}

void CMainFrame::createPatternDock()
{
    patternDock_ = new PatternDockWidget("Pattern", this, [this] { patternDockChosen_ = true; });
    patternDock_->setObjectName("patternDock");
    patternPanel_ = new PatternPanel(services_, printer_, patternDock_);
    patternDock_->setWidget(patternPanel_);
    addDockWidget(Qt::RightDockWidgetArea, patternDock_);
    // It yields its room to the documents until there is a pattern to show.
    patternDock_->hide();
}

void CMainFrame::UpdatePatternPanel()
{
    if (patternPanel_ == nullptr)
        return;
    const CDocumentFrame* frame = ActiveFrame();
    PatternPlotData data = frame != nullptr ? frame->Pattern() : EmptyPatternPlot("No document");
    // Until the user shows or hides it, the first pattern brings the panel
    // out, and it yields its room again beside a window that has none (a
    // trend) while that window is active.
    patternShown_ = patternShown_ || !data.title.isEmpty();
    if (!patternDockChosen_ && frame != nullptr && patternShown_) {
        if (frame->HasPatterns() && patternDock_->isHidden())
            ShowPatternDock();
        else if (!frame->HasPatterns() && !patternDock_->isHidden())
            patternDock_->hide();
    }
    // The panel keeps its own scale; drawing again only when something changed.
    data.logScale = patternPanel_->Shown().logScale;
    if (!(data == patternPanel_->Shown()))
        patternPanel_->ShowPattern(std::move(data));
}

void CMainFrame::UpdateCaption()
{
    // A maximised document window adds " - [title]" to the caption itself.
    const CDocumentFrame* frame = ActiveFrame();
    const bool maximized = frame != nullptr && frame->isMaximized();
    setWindowTitle(frame != nullptr && !maximized ? kCaption + " - " + frame->windowTitle() : kCaption);
}

void CMainFrame::UpdateWindowMenu(QMenu* windowMenu)
{
    // The list is made afresh each time a Window menu opens.
    for (const QPointer<QAction>& action : windowListActions_) {
        if (action.isNull())
            continue;
        if (auto* menu = qobject_cast<QMenu*>(action->parent()))
            menu->removeAction(action);
        action->deleteLater();
    }
    windowListActions_.clear();
    const QList<QMdiSubWindow*> windows = mdiArea_->subWindowList();
    if (windows.isEmpty())
        return;
    windowListActions_.push_back(windowMenu->addSeparator());
    QMdiSubWindow* current = mdiArea_->currentSubWindow();
    for (int i = 0; i < windows.size() && i < kWindowMenuEntries; ++i) {
        QMdiSubWindow* window = windows[i];
        QAction* action = windowMenu->addAction(QString("&%1 %2").arg(i + 1).arg(window->windowTitle()));
        action->setCheckable(true);
        action->setChecked(window == current);
        connect(action, &QAction::triggered, this, [this, window] { ActivateWindow(window); });
        windowListActions_.push_back(action);
    }
    // Past nine the menu would grow without end: the rest, the active one too, are in a list.
    if (windows.size() > kWindowMenuEntries) {
        QAction* more = windowMenu->addAction("&More Windows...");
        more->setStatusTip("Choose a window from the list of all open windows");
        connect(more, &QAction::triggered, this, &CMainFrame::OnWindowMore);
        windowListActions_.push_back(more);
    }
}

void CMainFrame::OnWindowMore()
{
    const QList<QMdiSubWindow*> windows = mdiArea_->subWindowList();
    CWindowListDlg dialog(services_, this);
    for (const QMdiSubWindow* window : windows)
        dialog.titles << window->windowTitle();
    dialog.chosen = static_cast<int>(windows.indexOf(mdiArea_->currentSubWindow()));
    if (dialog.DoModal() != QDialog::Accepted || dialog.chosen < 0 || dialog.chosen >= windows.size())
        return;
    // The list may have changed while the dialog was open.
    if (QMdiSubWindow* window = windows[dialog.chosen]; mdiArea_->subWindowList().contains(window))
        ActivateWindow(window);
}

void CMainFrame::OnUpdatePanes()
{
    // A hidden bar is not refreshed; showing it again refreshes it.
    if (statusBar()->isHidden())
        return;
    // The panes describe the active document; with none they keep what they showed.
    if (const CDocumentFrame* frame = ActiveFrame()) {
        if (std::optional<StatusTexts> texts = frame->PaneTexts())
            statusTexts_ = std::move(*texts);
    }
    const StatusTexts& texts = statusTexts_;
    panes_.at(ID_INDICATOR_ACCURACY)->setText(QString::fromLatin1(texts.accuracyPaneText));
    panes_.at(ID_INDICATOR_MODE)->setText(QString::fromLatin1(texts.modePaneText));
    panes_.at(ID_INDICATOR_ISOTOPES)->setText(QString::fromStdString(texts.isotopePaneText));
}

CDocumentFrame* CMainFrame::FindWindowOf(const QString& path, const std::function<bool(const CDocumentFrame&)>& kind) const
{
    // Compared as the files they are, so that another spelling of the path finds it too.
    const QString wanted = QFileInfo(path).canonicalFilePath();
    if (wanted.isEmpty())
        return nullptr;
    for (QMdiSubWindow* window : mdiArea_->subWindowList()) {
        auto* frame = qobject_cast<CDocumentFrame*>(window);
        if (frame == nullptr || frame->widget() == nullptr || !kind(*frame))
            continue;
        const QString open = frame->FilePath();
        if (!open.isEmpty() && QFileInfo(open).canonicalFilePath() == wanted)
            return frame;
    }
    return nullptr;
}

CChildFrame* CMainFrame::FindDocumentWindow(const QString& path) const
{
    return static_cast<CChildFrame*>(
        FindWindowOf(path, [](const CDocumentFrame& frame) { return qobject_cast<const CChildFrame*>(&frame) != nullptr; }));
}

CScanFrame* CMainFrame::FindScanWindow(const QString& path) const
{
    return static_cast<CScanFrame*>(
        FindWindowOf(path, [](const CDocumentFrame& frame) { return qobject_cast<const CScanFrame*>(&frame) != nullptr; }));
}

CTrendFrame* CMainFrame::FindTrendWindow(const QString& path, bool series) const
{
    return static_cast<CTrendFrame*>(FindWindowOf(path, [series](const CDocumentFrame& frame) {
        const auto* trend = qobject_cast<const CTrendFrame*>(&frame);
        return trend != nullptr && trend->View()->GetDocument().IsSeries() == series;
    }));
}

void CMainFrame::ActivateWindow(QMdiSubWindow* window)
{
    if (window == nullptr)
        return;
    if (window->isMinimized())
        window->showNormal();
    mdiArea_->setActiveSubWindow(window);
}

QSize CMainFrame::AreaRoom() const
{
    QSize room = mdiArea_->contentsRect().size();
    if (!mdiArea_->isVisible()) {
        room = size() - QSize(patternDock_->isHidden() ? 0 : PatternDockWidth(), 0) -
               QSize(0, menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    }
    return room.expandedTo(QSize(1, 1));
}

QRect CMainFrame::CascadeSlot(int index) const
{
    // New windows take three quarters of the room; before the frame shows,
    // the room is what the dock will leave.
    const QSize room = AreaRoom();
    const QSize windowSize = room * 3 / 4;
    // A step is the height of a title bar, so each caption stays readable.
    const int step = std::max(16, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, mdiArea_));
    const int places = 1 + std::max(0, std::min(room.width() - windowSize.width(), room.height() - windowSize.height()) / step);
    const int offset = (std::max(0, index) % places) * step;
    return {QPoint(offset, offset), windowSize};
}

void CMainFrame::CascadeWindows()
{
    // The active window goes last, on top of the others, where it can be read whole.
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : mdiArea_->subWindowList()) {
        if (!window->isMinimized() && window->isVisible() && window != mdiArea_->activeSubWindow())
            windows.push_back(window);
    }
    if (QMdiSubWindow* active = mdiArea_->activeSubWindow(); active && !active->isMinimized())
        windows.push_back(active);
    int index = 0;
    for (QMdiSubWindow* window : windows) {
        if (window->isMaximized())
            window->showNormal();
        window->setGeometry(CascadeSlot(index++));
        window->raise();
    }
}

void CMainFrame::TileWindows()
{
    // One above the other at the full width, which suits the long report rows.
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : mdiArea_->subWindowList()) {
        if (!window->isMinimized() && window->isVisible())
            windows.push_back(window);
    }
    if (windows.isEmpty())
        return;
    // The whole area, also where scroll bars stand now: tiled, nothing needs them.
    const QRect area(QPoint(0, 0), mdiArea_->contentsRect().size());
    const int count = static_cast<int>(windows.size());
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow* window = windows[i];
        if (window->isMaximized())
            window->showNormal();
        const int top = area.top() + area.height() * i / count;
        const int bottom = area.top() + area.height() * (i + 1) / count;
        window->setGeometry(area.left(), top, area.width(), bottom - top);
    }
}

void CMainFrame::OnWindowNew()
{
    // Only a composition document has more than one window.
    if (CMolvaneView* view = ActiveView())
        CreateChildFrame(view->DocumentPointer());
}

void CMainFrame::OnWindowArrange()
{
    // Minimised windows in a row along the bottom edge.
    int x = 0;
    const int bottom = mdiArea_->viewport()->height();
    for (QMdiSubWindow* window : mdiArea_->subWindowList()) {
        if (!window->isMinimized())
            continue;
        window->move(x, bottom - window->height());
        x += window->width();
    }
}

bool CMainFrame::event(QEvent* event)
{
    // Menu prompts go to the message pane; an item without one leaves it empty.
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        messagePane_->setText(tip);
        // A closing menu clears the pane after it said it was hiding: once no
        // menu is open any more, the pane is idle again.
        if (tip.isEmpty()) {
            QTimer::singleShot(0, this, [this] {
                if (QApplication::activePopupWidget() == nullptr && messagePane_->text().isEmpty())
                    messagePane_->setText(IdleText());
            });
        }
        return true;
    }
    return QMainWindow::event(event);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    ProgramSettings settings;
    settings.setValue(kGeometryKey, saveGeometry());
    // Documents are never modified, so nothing asks to be saved.
    mdiArea_->closeAllSubWindows();
    event->accept();
}

HelpWindow& CMainFrame::ShowHelp(const QString& page)
{
    if (help_ == nullptr)
        help_ = new HelpWindow(this);
    if (!page.isEmpty())
        help_->ShowPage(page);
    help_->show();
    help_->raise();
    help_->activateWindow();
    return *help_;
}

}  // namespace molvane
