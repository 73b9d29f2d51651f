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
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include "document/qt/molvane_doc.h"
#include "document/qt/molvane_view.h"
#include "document/qt/result_plot.h"
#include "document/qt/scan_doc.h"
#include "document/qt/scan_model.h"
#include "document/qt/scan_view.h"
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
const QString kSettingsOrganization = "Local AppWizard-Generated Applications";
const QString kSettingsApplication = "Molvane";
const QString kGeometryKey = "Frame/Geometry";
const QString kCaption = "Molvane";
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
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, &CMainFrame::WatchActiveDocument);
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
    const QSettings settings(kSettingsOrganization, kSettingsApplication);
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
    disconnect(watched_);
    disconnect(watchedWork_);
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
                        "Open a scan file and explain its peaks\nOpen Scan");
    connect(action, &QAction::triggered, this, &CMainFrame::openScanRequested);

    action = AddCommand(ID_FILE_CLOSE, "&Close", Handler::Window, "Close the active document\nClose");
    connect(action, &QAction::triggered, this, &CMainFrame::OnFileClose);

    action = AddCommand(ID_FILE_SAVE, "&Save\tCtrl+S", Handler::Window, "Save the active document\nSave");
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    RouteSave(action, &CMolvaneDoc::OnFileSave, &CScanDoc::OnFileSave);
    action = AddCommand(ID_FILE_SAVE_AS, "Save &As...", Handler::Window,
                        "Save the active document with a new name\nSave As");
    RouteSave(action, &CMolvaneDoc::OnFileSaveAs, &CScanDoc::OnFileSaveAs);

    action = AddCommand(ID_FILE_READ_ELEMENT_FILE, "Read Element File\t<Ctrl+O>", Handler::Document,
                        "Read a file with data about the elements\n Read a file with data about the elements");
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    RouteToDocument(action, &CMolvaneDoc::OnReadElementFile);
    action = AddCommand(ID_FILE_SAVE_ELEMENT_SELECTION, "Save Current Element Selection", Handler::Document);
    RouteToDocument(action, &CMolvaneDoc::OnSaveElementSelection);

    action = AddCommand(ID_FILE_LOAD_SPECTRUM, "Load &Measured Spectrum...", Handler::Document,
                        "Read a measured spectrum and rank the compositions against it\nLoad Measured Spectrum");
    RouteToDocument(action, &CMolvaneDoc::OnLoadSpectrum);
    action = AddCommand(ID_FILE_FORGET_SPECTRUM, "Forget Measured Spectrum", Handler::Document,
                        "List the compositions in search order again, without scores\nForget Measured Spectrum");
    RouteToDocument(action, &CMolvaneDoc::OnForgetSpectrum);

    action = AddCommand(ID_FILE_PRINT, "&Print...\tCtrl+P", Handler::Window, "Print the active document\nPrint");
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(action, &QAction::triggered, this, [this] {
        if (CMolvaneView* view = ActiveView())
            view->OnFilePrint(printer_());
        else if (CScanView* scan = ActiveScanView())
            scan->OnFilePrint(printer_());
    });
    action = AddCommand(ID_FILE_PRINT_PREVIEW, "Print Pre&view", Handler::Window, "Display full pages\nPrint Preview");
    connect(action, &QAction::triggered, this, [this] {
        if (CMolvaneView* view = ActiveView())
            view->OnFilePrintPreview(printer_());
        else if (CScanView* scan = ActiveScanView())
            scan->OnFilePrintPreview(printer_());
    });

    action = AddCommand(ID_SCAN_EXPORT_PNG, "Export Plot as PNG &Image...", Handler::Scan,
                        "Save the scan plot as shown as a PNG image\nExport PNG");
    RouteToScan(action, &CScanView::OnExportPng);
    action = AddCommand(ID_SCAN_EXPORT_SVG, "Export Plot as SVG &Drawing...", Handler::Scan,
                        "Save the scan plot as shown as an SVG drawing\nExport SVG");
    RouteToScan(action, &CScanView::OnExportSvg);
    action = AddCommand(ID_SCAN_EXPORT_SPECIES, "Export Sp&ecies Table...", Handler::Scan,
                        "Save the Species table as CSV\nExport Species");
    RouteToScan(action, &CScanView::OnExportSpeciesCsv);
    action = AddCommand(ID_SCAN_EXPORT_PEAKS, "Export Pea&ks Table...", Handler::Scan,
                        "Save the Peaks table as CSV\nExport Peaks");
    RouteToScan(action, &CScanView::OnExportPeaksCsv);
    action = AddCommand(ID_SCAN_CANDIDATES, "&Candidates at This Mass\tCtrl+K", Handler::Scan,
                        "List every composition at the picked mass, ranked against the scan\nCandidates");
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    RouteToScan(action, &CScanView::OnCandidates);
    action = AddCommand(ID_SCAN_LOG_SCALE, "&Logarithmic Scale", Handler::Scan,
                        "Show the intensities on a logarithmic or a linear scale\nLogarithmic Scale");
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this](bool on) {
        if (CScanView* scan = ActiveScanView())
            scan->SetLogScale(on);
        UpdateCommandUI();
    });
    action = AddCommand(ID_SCAN_DOUBLY_CHARGED, "&Doubly Charged Ions", Handler::Scan,
                        "Also explain peaks by ions of charge 2\nDoubly Charged Ions");
    action->setCheckable(true);
    RouteToScan(action, &CScanView::OnToggleDoublyCharged);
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

    action = AddCommand(ID_APP_EXIT, "E&xit", Handler::Application,
                        "Quit the application; prompts to save documents\nExit");
    connect(action, &QAction::triggered, this, &QWidget::close);

    action = AddCommand(ID_VIEW_STATUS_BAR, "&Status Bar", Handler::Frame, "Show or hide the status bar\nToggle StatusBar");
    action->setCheckable(true);
    action->setChecked(true);
    connect(action, &QAction::toggled, this, [this](bool visible) {
        statusBar()->setVisible(visible);
        if (visible)
            OnUpdatePanes();
    });

    action = AddCommand(ID_VIEW_SHOW_ELEMENTS, "Show Elements in Use", Handler::Document);
    action->setCheckable(true);
    RouteToDocument(action, &CMolvaneDoc::OnShowElements);
    action = AddCommand(ID_VIEW_SHOW_COMPOSITIONS, "Show Possible Compositions", Handler::Document);
    action->setCheckable(true);
    RouteToDocument(action, &CMolvaneDoc::OnShowCompositions);

    action = AddCommand(ID_OPTIONS_POSSIBLE_ONLY, "Chemically &Possible Only", Handler::Document,
                        "List only compositions a chemist accepts: no noble gas bound, valences satisfied\nPossible Only");
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this](bool checked) {
        if (CMolvaneView* view = ActiveView())
            view->GetDocument().SetPossibleOnly(checked);
    });
    action = AddCommand(ID_VIEW_SORT_BY_MATCH, "Sort by Match", Handler::Document,
                        "List ranked compositions best match first, or in search order\nSort by Match");
    action->setCheckable(true);
    RouteToDocument(action, &CMolvaneDoc::OnSortByMatch);
    action = AddCommand(ID_VIEW_GAS_LIBRARY, "&Gas Library...", Handler::Application,
                        "List the gases scans are explained by, with their fragments and patterns; load your own library\nGas Library");
    connect(action, &QAction::triggered, this, &CMainFrame::gasLibraryRequested);
    action = patternDock_->toggleViewAction();
    action->setText("&Pattern");
    action->setStatusTip("Show or hide the isotope pattern of the picked result");
    actions_[ID_VIEW_PATTERN] = action;
    handlers_[ID_VIEW_PATTERN] = Handler::Frame;
    // The user's choice stands: no pattern brings the panel out again.
    connect(action, &QAction::triggered, this, [this] { patternDockChosen_ = true; });

    action = AddCommand(ID_WINDOW_NEW, "&New Window", Handler::Document,
                        "Open another window for the active document\nNew Window");
    connect(action, &QAction::triggered, this, &CMainFrame::OnWindowNew);
    action = AddCommand(ID_WINDOW_CASCADE, "&Cascade", Handler::Window,
                        "Arrange windows so they overlap\nCascade Windows");
    connect(action, &QAction::triggered, this, &CMainFrame::CascadeWindows);
    action = AddCommand(ID_WINDOW_TILE_HORZ, "&Tile", Handler::Window,
                        "Arrange windows as non-overlapping tiles\nTile Windows");
    connect(action, &QAction::triggered, this, &CMainFrame::TileWindows);
    action = AddCommand(ID_WINDOW_ARRANGE, "&Arrange Icons", Handler::Window,
                        "Arrange icons at the bottom of the window\nArrange Icons");
    connect(action, &QAction::triggered, this, &CMainFrame::OnWindowArrange);

    action = AddCommand(ID_OPTIONS_SET_CENTER, "&Set Center of RGA Fragment\t<Space>", Handler::Document);
    action->setShortcut(QKeySequence(Qt::Key_Space));
    RouteToDocument(action, &CMolvaneDoc::OnSetCenter);
    action = AddCommand(ID_OPTIONS_SELECT_ELEMENTS, "Select Elements\t<Enter>", Handler::Window);
    action->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    RouteToDocument(action, &CMolvaneDoc::OnSelectElements);
    RouteToScan(action, &CScanView::OnSelectElements);
    action = AddCommand(ID_OPTIONS_ACCURACY, "Accuracy", Handler::Document);
    RouteToDocument(action, &CMolvaneDoc::OnAccuracy);
    action = AddCommand(ID_OPTIONS_NOISE_FLOOR, "Noise Floor...", Handler::Window,
                        "Set the intensity below which a measured spectrum's differences do not count\nNoise Floor");
    RouteToDocument(action, &CMolvaneDoc::OnNoiseFloor);
    RouteToScan(action, &CScanView::OnNoiseFloor);
    action = AddCommand(ID_OPTIONS_LOAD_SPECIAL_ISOTOPES, "Load Special Isotopes List", Handler::Document);
    RouteToDocument(action, &CMolvaneDoc::OnLoadSpecialIsotopes);
    action = AddCommand(ID_OPTIONS_LOAD_INTERNAL_ISOTOPES, "Load Internal Isotopes List", Handler::Document);
    RouteToDocument(action, &CMolvaneDoc::OnLoadInternalIsotopes);

    action = AddCommand(ID_HELP_INDEX, "Molvane &Help\tF1", Handler::Application,
                        "Show the program's help: how to read a scan, gases, compositions, settings, files\nHelp");
    action->setShortcut(QKeySequence(Qt::Key_F1));
    connect(action, &QAction::triggered, this, [this] { ShowHelp(); });
    action = AddCommand(ID_APP_ABOUT, "&About Molvane...", Handler::Application,
                        "Display program information, version number and copyright\nAbout");
    connect(action, &QAction::triggered, this, &CMainFrame::aboutRequested);

    // Esc, or the button beside the progress, stops the active document's analysis.
    action = AddCommand(ID_ANALYSIS_CANCEL, "Cancel Analysis", Handler::None, "Stop the analysis in progress\nCancel");
    action->setShortcut(Qt::Key_Escape);
    connect(action, &QAction::triggered, this, [this] {
        if (CMolvaneView* view = ActiveView())
            view->GetDocument().OnCancelWork();
        else if (CScanView* scan = ActiveScanView())
            scan->GetDocument().OnCancelWork();
    });

    // Shortcuts reach the frame wherever the focus is in it.
    for (const auto& [id, command] : actions_)
        addAction(command);
}

void CMainFrame::RouteSave(QAction* action, bool (CMolvaneDoc::*handler)(), bool (CScanDoc::*scanHandler)())
{
    connect(action, &QAction::triggered, this, [this, handler, scanHandler] {
        if (CScanView* scan = ActiveScanView()) {
            // A report is no file to open again: it stays off the recent-file list.
            (void)(scan->GetDocument().*scanHandler)();
            UpdateCommandUI();
            return;
        }
        CMolvaneView* view = ActiveView();
        if (view == nullptr)
            return;
        CMolvaneDoc& document = view->GetDocument();
        if ((document.*handler)())
            recentFiles_.Add(document.GetPathName());
        UpdateCommandUI();
    });
}

void CMainFrame::RouteToScan(QAction* action, void (CScanView::*handler)())
{
    connect(action, &QAction::triggered, this, [this, handler] {
        if (CScanView* view = ActiveScanView())
            (view->*handler)();
        UpdateCommandUI();
    });
}

void CMainFrame::RouteToDocument(QAction* action, void (CMolvaneDoc::*handler)())
{
    connect(action, &QAction::triggered, this, [this, handler] {
        if (CMolvaneView* view = ActiveView())
            (view->GetDocument().*handler)();
        UpdateCommandUI();
    });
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

void CMainFrame::createMenus()
{
    const auto command = [this](int id) { return actions_.at(id); };

    QMenu* file = NewMenu("&File");
    file->addAction(command(ID_FILE_NEW));
    file->addAction(command(ID_FILE_OPEN_SCAN));
    file->addSeparator();
    file->addAction(command(ID_FILE_PRINT_SETUP));
    file->addSeparator();
    AddRecentFileItems(file);
    file->addSeparator();
    file->addAction(command(ID_APP_EXIT));
    QMenu* view = NewMenu("&View");
    view->addAction(command(ID_VIEW_STATUS_BAR));
    view->addAction(command(ID_VIEW_GAS_LIBRARY));
    QMenu* help = NewMenu("&Help");
    help->addAction(command(ID_HELP_INDEX));
    help->addSeparator();
    help->addAction(command(ID_APP_ABOUT));
    mainMenus_ = {file, view, help};

    // The File menus of both kinds of window: the same commands around their own.
    constexpr int kSeparator = 0;
    const auto windowFileMenu = [&](std::initializer_list<int> own) {
        QMenu* menu = NewMenu("&File");
        for (const int id : {ID_FILE_NEW, ID_FILE_OPEN_SCAN, ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS})
            menu->addAction(command(id));
        menu->addSeparator();
        for (const int id : own) {
            if (id == kSeparator)
                menu->addSeparator();
            else
                menu->addAction(command(id));
        }
        menu->addSeparator();
        for (const int id : {ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP})
            menu->addAction(command(id));
        menu->addSeparator();
        AddRecentFileItems(menu);
        menu->addSeparator();
        menu->addAction(command(ID_APP_EXIT));
        return menu;
    };
    file = windowFileMenu({ID_FILE_READ_ELEMENT_FILE, ID_FILE_SAVE_ELEMENT_SELECTION, kSeparator, ID_FILE_LOAD_SPECTRUM,
                           ID_FILE_FORGET_SPECTRUM});
    view = NewMenu("&View");
    view->addAction(command(ID_VIEW_STATUS_BAR));
    view->addAction(command(ID_VIEW_SHOW_ELEMENTS));
    view->addAction(command(ID_VIEW_SHOW_COMPOSITIONS));
    view->addAction(command(ID_VIEW_SORT_BY_MATCH));
    view->addSeparator();
    view->addAction(command(ID_VIEW_PATTERN));
    view->addAction(command(ID_VIEW_GAS_LIBRARY));
    windowMenu_ = NewMenu("&Window");
    windowMenu_->addAction(command(ID_WINDOW_NEW));
    windowMenu_->addAction(command(ID_WINDOW_CASCADE));
    windowMenu_->addAction(command(ID_WINDOW_TILE_HORZ));
    windowMenu_->addAction(command(ID_WINDOW_ARRANGE));
    connect(windowMenu_, &QMenu::aboutToShow, this, &CMainFrame::UpdateWindowMenu);
    QMenu* options = NewMenu("&Options");
    options->addAction(command(ID_OPTIONS_SET_CENTER));
    options->addAction(command(ID_OPTIONS_SELECT_ELEMENTS));
    options->addAction(command(ID_OPTIONS_ACCURACY));
    options->addAction(command(ID_OPTIONS_NOISE_FLOOR));
    options->addAction(command(ID_OPTIONS_POSSIBLE_ONLY));
    options->addSeparator();
    options->addAction(command(ID_OPTIONS_LOAD_SPECIAL_ISOTOPES));
    options->addAction(command(ID_OPTIONS_LOAD_INTERNAL_ISOTOPES));
    help = NewMenu("&Help");
    help->addAction(command(ID_HELP_INDEX));
    help->addSeparator();
    help->addAction(command(ID_APP_ABOUT));
    documentMenus_ = {file, view, windowMenu_, options, help};

    // A Scan window's: its file, its plot, its explanation.
    file = windowFileMenu({ID_SCAN_EXPORT_PNG, ID_SCAN_EXPORT_SVG, ID_SCAN_EXPORT_SPECIES, ID_SCAN_EXPORT_PEAKS});
    view = NewMenu("&View");
    view->addAction(command(ID_VIEW_STATUS_BAR));
    view->addAction(command(ID_SCAN_LOG_SCALE));
    view->addSeparator();
    view->addAction(command(ID_VIEW_PATTERN));
    view->addAction(command(ID_VIEW_GAS_LIBRARY));
    QMenu* scan = NewMenu("&Scan");
    scan->addAction(command(ID_SCAN_CANDIDATES));
    scan->addSeparator();
    scan->addAction(command(ID_OPTIONS_SELECT_ELEMENTS));
    scan->addAction(command(ID_OPTIONS_NOISE_FLOOR));
    scan->addAction(command(ID_SCAN_DOUBLY_CHARGED));
    help = NewMenu("&Help");
    help->addAction(command(ID_HELP_INDEX));
    help->addSeparator();
    help->addAction(command(ID_APP_ABOUT));
    scanMenus_ = {file, view, scan, windowMenu_, help};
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
    switch (menusShown_) {
    case MenuSet::Document: return documentMenus_;
    case MenuSet::Scan: return scanMenus_;
    case MenuSet::Main: break;
    }
    return mainMenus_;
}

CChildFrame* CMainFrame::CreateChildFrame(std::shared_ptr<CMolvaneDoc> document)
{
    auto* view = new CMolvaneView(std::move(document));
    auto* frame = new CChildFrame(view);
    mdiArea_->addSubWindow(frame);
    connect(view, &CMolvaneView::selectionChanged, this, &CMainFrame::UpdatePatternPanel);
    connect(frame, &QMdiSubWindow::windowTitleChanged, this, &CMainFrame::UpdateCaption);
    connect(frame, &QMdiSubWindow::windowStateChanged, this, &CMainFrame::UpdateCaption);
    connect(frame, &QObject::destroyed, this, [this] {
        QTimer::singleShot(0, this, &CMainFrame::WatchActiveDocument);
    });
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
    mdiArea_->setActiveSubWindow(frame);
    view->setFocus();
    UpdateCommandUI();
    return frame;
}

CScanFrame* CMainFrame::CreateScanFrame(std::shared_ptr<CScanDoc> document)
{
    auto* view = new CScanView(std::move(document));
    auto* frame = new CScanFrame(view);
    mdiArea_->addSubWindow(frame);
    connect(view, &CScanView::selectionChanged, this, &CMainFrame::UpdatePatternPanel);
    connect(view, &CScanView::candidatesRequested, this, [this, view](int mass) { Q_EMIT candidatesRequested(view, mass); });
    connect(view, &CScanView::selectElementsRequested, actions_.at(ID_OPTIONS_SELECT_ELEMENTS), &QAction::trigger);
    connect(frame, &QMdiSubWindow::windowTitleChanged, this, &CMainFrame::UpdateCaption);
    connect(frame, &QMdiSubWindow::windowStateChanged, this, &CMainFrame::UpdateCaption);
    connect(frame, &QObject::destroyed, this, [this] {
        QTimer::singleShot(0, this, &CMainFrame::WatchActiveDocument);
    });
    // A scan wants all the room there is: its plot, its settings and two tables.
    const QRect slot = CascadeSlot(static_cast<int>(mdiArea_->subWindowList().size()) - 1);
    Follow(frame, [this, slot] { return QRect(slot.topLeft(), AreaRoom() - QSize(slot.left(), slot.top())); });
    frame->show();
    mdiArea_->setActiveSubWindow(frame);
    view->Plot()->setFocus();
    UpdateCommandUI();
    return frame;
}

void CMainFrame::WatchActiveDocument()
{
    QObject* document = nullptr;
    if (CMolvaneView* view = ActiveView())
        document = &view->GetDocument();
    else if (CScanView* scan = ActiveScanView())
        document = &scan->GetDocument();
    if (document != watchedDocument_.data()) {
        disconnect(watched_);
        disconnect(watchedWork_);
        watchedDocument_ = document;
        if (auto* composition = qobject_cast<CMolvaneDoc*>(document)) {
            watched_ = connect(composition, &CMolvaneDoc::changed, this, &CMainFrame::OnActiveDocumentChanged);
            watchedWork_ = connect(composition, &CMolvaneDoc::workChanged, this, &CMainFrame::UpdateWorkProgress);
        } else if (auto* scan = qobject_cast<CScanDoc*>(document)) {
            watched_ = connect(scan, &CScanDoc::changed, this, &CMainFrame::OnActiveDocumentChanged);
            watchedWork_ = connect(scan, &CScanDoc::workChanged, this, &CMainFrame::UpdateWorkProgress);
        }
    }
    OnActiveDocumentChanged();
}

WorkProgress CMainFrame::ActiveProgress() const
{
    if (CMolvaneView* view = ActiveView())
        return view->GetDocument().Progress();
    if (CScanView* scan = ActiveScanView())
        return scan->GetDocument().Progress();
    return {};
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
    if (const CScanView* scan = ActiveScanView()) {
        const CScanDoc& document = scan->GetDocument();
        if (document.Reading())
            return "Reading " + QFileInfo(QString::fromStdString(document.Path())).fileName() + "; Esc stops";
        return "Explaining the scan; Esc stops";
    }
    // Short, so that the panes beside it keep their room while the progress bar shows.
    if (!progress.ranking)
        return "Searching; Esc stops";
    if (progress.existing)
        return QString("%1 of %2 scored; Esc stops").arg(progress.scored).arg(*progress.existing);
    return QString("%1 scored; Esc stops").arg(progress.scored);
}

void CMainFrame::UpdateWorkProgress()
{
    const WorkProgress progress = ActiveProgress();
    actions_.at(ID_ANALYSIS_CANCEL)->setEnabled(progress.running);
    const bool shown = progress.running && progress.shown;
    // A ranking counts its compositions and an explanation its steps; a plain search has no known end.
    const bool counted = progress.ranking || ActiveScanView() != nullptr;
    if (shown) {
        if (counted && progress.existing && *progress.existing > 0) {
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

CMolvaneView* CMainFrame::ActiveView() const
{
    // The current window stays current while a dialog has the focus.
    QMdiSubWindow* window = mdiArea_->currentSubWindow();
    if (window == nullptr || !mdiArea_->subWindowList().contains(window))
        return nullptr;
    return qobject_cast<CMolvaneView*>(window->widget());
}

CScanView* CMainFrame::ActiveScanView() const
{
    QMdiSubWindow* window = mdiArea_->currentSubWindow();
    if (window == nullptr || !mdiArea_->subWindowList().contains(window))
        return nullptr;
    return qobject_cast<CScanView*>(window->widget());
}

void CMainFrame::UpdateCommandUI()
{
    CMolvaneView* view = ActiveView();
    CScanView* scanView = ActiveScanView();
    const bool document = view != nullptr;
    const bool scan = scanView != nullptr;
    const MenuSet menus = document ? MenuSet::Document : scan ? MenuSet::Scan : MenuSet::Main;
    if (!menusBuilt_ || menus != menusShown_) {
        menusShown_ = menus;
        menuBar()->clear();
        for (QMenu* menu : CurrentMenus())
            menuBar()->addMenu(menu);
        menusBuilt_ = true;
    }
    for (const auto& [id, action] : actions_) {
        switch (handlers_.at(id)) {
        case Handler::Application:
        case Handler::Frame: action->setEnabled(true); break;
        case Handler::Document:
        case Handler::View: action->setEnabled(document); break;
        case Handler::Scan: action->setEnabled(scan); break;
        case Handler::Window: action->setEnabled(document || scan); break;
        case Handler::None: action->setEnabled(false); break;
        }
    }
    if (scan) {
        const CScanDoc& scanDoc = scanView->GetDocument();
        // Nothing to save before the first explanation is in.
        const bool explained = scanDoc.Explanation().has_value();
        for (const int id : {ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_SCAN_EXPORT_SPECIES, ID_SCAN_EXPORT_PEAKS})
            actions_.at(id)->setEnabled(explained);
        // Nor a plot to export or print while the scan is first read.
        for (const int id : {ID_SCAN_EXPORT_PNG, ID_SCAN_EXPORT_SVG, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW})
            actions_.at(id)->setEnabled(scanDoc.HasScan());
        actions_.at(ID_SCAN_CANDIDATES)->setEnabled(scanView->SelectedMass().has_value());
    }
    actions_.at(ID_SCAN_LOG_SCALE)->setChecked(scan && scanView->LogScale());
    actions_.at(ID_SCAN_DOUBLY_CHARGED)->setChecked(scan && scanView->GetDocument().Settings().doublyCharged);
    UpdateRecentFileMenu();
    actions_.at(ID_VIEW_STATUS_BAR)->setChecked(!statusBar()->isHidden());
    actions_.at(ID_VIEW_SHOW_ELEMENTS)->setChecked(view != nullptr && view->OnUpdateShowElements());
    actions_.at(ID_VIEW_SHOW_COMPOSITIONS)->setChecked(view != nullptr && view->OnUpdateShowCompositions());
    // The spectrum commands need a spectrum, or results ranked against one.
    const CMolvaneDoc* doc = document ? &view->GetDocument() : nullptr;
    // The spectrum the user loaded last, also while an analysis against it is still under way.
    const bool loaded = doc != nullptr && doc->RequestedSpectrum().has_value();
    actions_.at(ID_FILE_FORGET_SPECTRUM)->setEnabled(loaded);
    actions_.at(ID_VIEW_SORT_BY_MATCH)->setEnabled(doc != nullptr && doc->Ranked());
    actions_.at(ID_VIEW_SORT_BY_MATCH)->setChecked(doc != nullptr && doc->Ranked() && doc->sortByMatch);
    actions_.at(ID_OPTIONS_POSSIBLE_ONLY)->setChecked(doc != nullptr && doc->PossibleOnlyRequested());
    actions_.at(ID_ANALYSIS_CANCEL)->setEnabled(ActiveProgress().running);
    // A loaded spectrum shows before any search ranks against it.
    if (QLabel* pane = Pane(ID_INDICATOR_SPECTRUM)) {
        pane->setText(loaded ? "Spectrum: " + QString::fromStdString(doc->RequestedSpectrumName())
                                                      : QString());
    }
    UpdateCaption();
    UpdatePatternPanel();
}

void CMainFrame::createPatternDock()
{
    patternDock_ = new QDockWidget("Pattern", this);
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
    CMolvaneView* view = ActiveView();
    PatternPlotData data = EmptyPatternPlot("No document");
    if (view != nullptr) {
        const int place = std::max(0, view->SelectedPlace());
        data = PatternPlotFor(view->GetDocument(), view->PatternRow(), place);
    } else if (CScanView* scan = ActiveScanView()) {
        // The picked species, or the strongest.
        data = PatternPlotForSpecies(scan->GetDocument(), std::max(0, scan->SelectedSpecies()));
    }
    // The first pattern brings the panel out, unless the user has shown or hidden it.
    if (!data.title.isEmpty() && !patternDockChosen_ && patternDock_->isHidden()) {
        patternDockChosen_ = true;
        ShowPatternDock();
    }
    // The panel keeps its own scale; drawing again only when something changed.
    data.logScale = patternPanel_->Shown().logScale;
    if (!(data == patternPanel_->Shown()))
        patternPanel_->ShowPattern(std::move(data));
}

void CMainFrame::UpdateCaption()
{
    // A maximised document window adds " - [title]" to the caption itself.
    QWidget* view = ActiveView();
    if (view == nullptr)
        view = ActiveScanView();
    const bool maximized = view != nullptr && view->parentWidget()->isMaximized();
    const QString title = view != nullptr ? view->parentWidget()->windowTitle() : QString();
    setWindowTitle(view != nullptr && !maximized ? kCaption + " - " + title : kCaption);
}

void CMainFrame::UpdateWindowMenu()
{
    for (QAction* action : windowListActions_) {
        windowMenu_->removeAction(action);
        action->deleteLater();
    }
    windowListActions_.clear();
    const QList<QMdiSubWindow*> windows = mdiArea_->subWindowList();
    if (windows.isEmpty())
        return;
    windowListActions_.push_back(windowMenu_->addSeparator());
    QMdiSubWindow* current = mdiArea_->currentSubWindow();
    for (int i = 0; i < windows.size() && i < kWindowMenuEntries; ++i) {
        QMdiSubWindow* window = windows[i];
        QAction* action = windowMenu_->addAction(QString("&%1 %2").arg(i + 1).arg(window->windowTitle()));
        action->setCheckable(true);
        action->setChecked(window == current);
        connect(action, &QAction::triggered, this, [this, window] { ActivateWindow(window); });
        windowListActions_.push_back(action);
    }
    // Past nine the menu would grow without end: the rest, the active one too, are in a list.
    if (windows.size() > kWindowMenuEntries) {
        QAction* more = windowMenu_->addAction("&More Windows...");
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
    if (CMolvaneView* view = ActiveView())
        statusTexts_ = StatusTextsOf(view->GetDocument());
    else if (ActiveScanView() != nullptr)
        statusTexts_ = StatusTexts{};  // a scan has no accuracy, mode or isotope list of a peak
    const StatusTexts& texts = statusTexts_;
    panes_.at(ID_INDICATOR_ACCURACY)->setText(QString::fromLatin1(texts.accuracyPaneText));
    panes_.at(ID_INDICATOR_MODE)->setText(QString::fromLatin1(texts.modePaneText));
    panes_.at(ID_INDICATOR_ISOTOPES)->setText(QString::fromStdString(texts.isotopePaneText));
}

CChildFrame* CMainFrame::FindDocumentWindow(const QString& path) const
{
    // Compared as the files they are, so that another spelling of the path finds it too.
    const QString wanted = QFileInfo(path).canonicalFilePath();
    if (wanted.isEmpty())
        return nullptr;
    for (QMdiSubWindow* window : mdiArea_->subWindowList()) {
        auto* frame = qobject_cast<CChildFrame*>(window);
        if (frame == nullptr || frame->View() == nullptr)
            continue;
        const QString& open = frame->View()->GetDocument().GetPathName();
        if (!open.isEmpty() && QFileInfo(open).canonicalFilePath() == wanted)
            return frame;
    }
    return nullptr;
}

CScanFrame* CMainFrame::FindScanWindow(const QString& path) const
{
    const QString wanted = QFileInfo(path).canonicalFilePath();
    if (wanted.isEmpty())
        return nullptr;
    for (QMdiSubWindow* window : mdiArea_->subWindowList()) {
        auto* frame = qobject_cast<CScanFrame*>(window);
        if (frame != nullptr && frame->View() != nullptr &&
            QFileInfo(QString::fromStdString(frame->View()->GetDocument().Path())).canonicalFilePath() == wanted)
            return frame;
    }
    return nullptr;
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

void CMainFrame::OnFileClose()
{
    if (ActiveScanView() != nullptr) {
        mdiArea_->currentSubWindow()->close();
        return;
    }
    // Closing the document closes every window on it.
    CMolvaneView* view = ActiveView();
    if (view == nullptr)
        return;
    const std::vector<CMolvaneView*> views = view->GetDocument().Views();
    for (CMolvaneView* each : views) {
        if (auto* frame = qobject_cast<QMdiSubWindow*>(each->parentWidget()))
            frame->close();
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
    QSettings settings(kSettingsOrganization, kSettingsApplication);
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
