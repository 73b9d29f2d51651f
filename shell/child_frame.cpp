#include "shell/child_frame.h"

#include <QFileInfo>
#include <QIcon>

#include "document/qt/molvane_doc.h"
#include "document/qt/molvane_view.h"
#include "document/qt/result_plot.h"
#include "document/qt/scan_doc.h"
#include "document/qt/scan_model.h"
#include "document/qt/scan_plot.h"
#include "document/qt/scan_view.h"
#include "document/qt/trend_doc.h"
#include "document/qt/trend_view.h"
#include "shell/command_ids.h"

namespace molvane {

namespace {

constexpr int kSeparator = MenuLayout::kSeparator;

MenuLayout HelpMenu()
{
    return {"&Help", {ID_HELP_INDEX, kSeparator, ID_APP_ABOUT}};
}

MenuLayout WindowMenu(bool newWindow)
{
    MenuLayout menu{"&Window", {}};
    if (newWindow)
        menu.commands.push_back(ID_WINDOW_NEW);
    for (const int id : {ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ, ID_WINDOW_ARRANGE, MenuLayout::kWindowList})
        menu.commands.push_back(id);
    return menu;
}

QString FileName(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).fileName();
}

}  // namespace

MenuLayout WindowFileMenu(std::initializer_list<int> own)
{
    MenuLayout menu{"&File", {ID_FILE_NEW, ID_FILE_OPEN_SCAN, ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS, kSeparator}};
    menu.commands.insert(menu.commands.end(), own);
    for (const int id : {kSeparator, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP, kSeparator,
                         MenuLayout::kRecentFiles, kSeparator, ID_APP_EXIT})
        menu.commands.push_back(id);
    return menu;
}

CDocumentFrame::CDocumentFrame(QWidget* parent) : QMdiSubWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(QIcon(":/icons/document.png"));
}

// ---- The window of a composition document ----

CChildFrame::CChildFrame(CMolvaneView* view, QWidget* parent) : CDocumentFrame(parent)
{
    setWidget(view);
    CMolvaneDoc& document = view->GetDocument();
    connect(&document, &CMolvaneDoc::changed, this, &CDocumentFrame::documentChanged);
    connect(&document, &CMolvaneDoc::workChanged, this, &CDocumentFrame::workChanged);
    connect(view, &CMolvaneView::selectionChanged, this, &CDocumentFrame::selectionChanged);
}

CMolvaneView* CChildFrame::View() const
{
    return qobject_cast<CMolvaneView*>(widget());
}

std::vector<MenuLayout> CChildFrame::Menus() const
{
    return {
        WindowFileMenu({ID_FILE_READ_ELEMENT_FILE, ID_FILE_SAVE_ELEMENT_SELECTION, kSeparator, ID_FILE_LOAD_SPECTRUM,
                        ID_FILE_FORGET_SPECTRUM}),
        {"&View",
         {ID_VIEW_STATUS_BAR, ID_VIEW_SHOW_ELEMENTS, ID_VIEW_SHOW_COMPOSITIONS, ID_VIEW_SORT_BY_MATCH, kSeparator,
          ID_VIEW_PATTERN, ID_VIEW_GAS_LIBRARY}},
        WindowMenu(true),
        {"&Options",
         {ID_OPTIONS_SET_CENTER, ID_OPTIONS_SELECT_ELEMENTS, ID_OPTIONS_ACCURACY, ID_OPTIONS_NOISE_FLOOR,
          ID_OPTIONS_POSSIBLE_ONLY, kSeparator, ID_OPTIONS_LOAD_SPECIAL_ISOTOPES, ID_OPTIONS_LOAD_INTERNAL_ISOTOPES}},
        HelpMenu(),
    };
}

std::optional<CommandState> CChildFrame::CommandUpdate(int id) const
{
    const CMolvaneView* view = View();
    if (view == nullptr)
        return std::nullopt;
    const CMolvaneDoc& doc = view->GetDocument();
    // The spectrum the user loaded last, also while an analysis against it is still under way.
    const bool loaded = doc.RequestedSpectrum().has_value();
    switch (id) {
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS:
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_PREVIEW:
    case ID_FILE_READ_ELEMENT_FILE:
    case ID_FILE_SAVE_ELEMENT_SELECTION:
    case ID_FILE_LOAD_SPECTRUM:
    case ID_WINDOW_NEW:
    case ID_OPTIONS_SET_CENTER:
    case ID_OPTIONS_SELECT_ELEMENTS:
    case ID_OPTIONS_ACCURACY:
    case ID_OPTIONS_NOISE_FLOOR:
    case ID_OPTIONS_LOAD_SPECIAL_ISOTOPES:
    case ID_OPTIONS_LOAD_INTERNAL_ISOTOPES: return CommandState{};
    case ID_FILE_FORGET_SPECTRUM: return CommandState{loaded, false};
    case ID_VIEW_SHOW_ELEMENTS: return CommandState{true, view->OnUpdateShowElements()};
    case ID_VIEW_SHOW_COMPOSITIONS: return CommandState{true, view->OnUpdateShowCompositions()};
    case ID_VIEW_SORT_BY_MATCH: return CommandState{doc.Ranked(), doc.Ranked() && doc.sortByMatch};
    case ID_OPTIONS_POSSIBLE_ONLY: return CommandState{true, doc.PossibleOnlyRequested()};
    default: return std::nullopt;
    }
}

void CChildFrame::OnCommand(int id, bool checked)
{
    CMolvaneView* view = View();
    if (view == nullptr)
        return;
    CMolvaneDoc& doc = view->GetDocument();
    switch (id) {
    case ID_FILE_READ_ELEMENT_FILE: doc.OnReadElementFile(); break;
    case ID_FILE_SAVE_ELEMENT_SELECTION: doc.OnSaveElementSelection(); break;
    case ID_FILE_LOAD_SPECTRUM: doc.OnLoadSpectrum(); break;
    case ID_FILE_FORGET_SPECTRUM: doc.OnForgetSpectrum(); break;
    case ID_VIEW_SHOW_ELEMENTS: doc.OnShowElements(); break;
    case ID_VIEW_SHOW_COMPOSITIONS: doc.OnShowCompositions(); break;
    case ID_VIEW_SORT_BY_MATCH: doc.OnSortByMatch(); break;
    case ID_OPTIONS_POSSIBLE_ONLY: doc.SetPossibleOnly(checked); break;
    case ID_OPTIONS_SET_CENTER: doc.OnSetCenter(); break;
    case ID_OPTIONS_SELECT_ELEMENTS: doc.OnSelectElements(); break;
    case ID_OPTIONS_ACCURACY: doc.OnAccuracy(); break;
    case ID_OPTIONS_NOISE_FLOOR: doc.OnNoiseFloor(); break;
    case ID_OPTIONS_LOAD_SPECIAL_ISOTOPES: doc.OnLoadSpecialIsotopes(); break;
    case ID_OPTIONS_LOAD_INTERNAL_ISOTOPES: doc.OnLoadInternalIsotopes(); break;
    default: break;
    }
}

std::optional<QString> CChildFrame::Save(bool asNew)
{
    CMolvaneDoc& doc = View()->GetDocument();
    if (!(asNew ? doc.OnFileSaveAs() : doc.OnFileSave()))
        return std::nullopt;
    return doc.GetPathName();
}

void CChildFrame::Print(QPrinter& printer)
{
    View()->OnFilePrint(printer);
}

void CChildFrame::PrintPreview(QPrinter& printer)
{
    View()->OnFilePrintPreview(printer);
}

WorkProgress CChildFrame::Progress() const
{
    return View()->GetDocument().Progress();
}

QString CChildFrame::ProgressText() const
{
    // Short, so that the panes beside it keep their room while the progress bar shows.
    const WorkProgress progress = Progress();
    if (!progress.ranking)
        return "Searching; Esc stops";
    if (progress.existing)
        return QString("%1 of %2 scored; Esc stops").arg(progress.scored).arg(*progress.existing);
    return QString("%1 scored; Esc stops").arg(progress.scored);
}

bool CChildFrame::ProgressCounted() const
{
    // A plain search has no known end; a ranking counts its compositions.
    return Progress().ranking;
}

void CChildFrame::CancelWork()
{
    View()->GetDocument().OnCancelWork();
}

std::optional<StatusTexts> CChildFrame::PaneTexts() const
{
    return StatusTextsOf(View()->GetDocument());
}

QString CChildFrame::SpectrumPaneText() const
{
    // A loaded spectrum shows before any search ranks against it.
    const CMolvaneDoc& doc = View()->GetDocument();
    if (!doc.RequestedSpectrum())
        return {};
    return "Spectrum: " + QString::fromStdString(doc.RequestedSpectrumName());
}

PatternPlotData CChildFrame::Pattern() const
{
    const CMolvaneView* view = View();
    return PatternPlotFor(view->GetDocument(), view->PatternRow(), std::max(0, view->SelectedPlace()));
}

void CChildFrame::CloseDocument()
{
    // Closing the document closes every window on it.
    const std::vector<CMolvaneView*> views = View()->GetDocument().Views();
    for (CMolvaneView* each : views) {
        if (auto* frame = qobject_cast<QMdiSubWindow*>(each->parentWidget()))
            frame->close();
    }
}

QString CChildFrame::FilePath() const
{
    return View()->GetDocument().GetPathName();
}

// ---- The window of a scan ----

CScanFrame::CScanFrame(CScanView* view, QWidget* parent) : CDocumentFrame(parent)
{
    setWidget(view);
    CScanDoc& document = view->GetDocument();
    setWindowTitle(document.Title());
    connect(&document, &CScanDoc::changed, this, [this, &document] { setWindowTitle(document.Title()); });
    connect(&document, &CScanDoc::changed, this, &CDocumentFrame::documentChanged);
    connect(&document, &CScanDoc::workChanged, this, &CDocumentFrame::workChanged);
    connect(view, &CScanView::selectionChanged, this, &CDocumentFrame::selectionChanged);
}

CScanView* CScanFrame::View() const
{
    return qobject_cast<CScanView*>(widget());
}

std::vector<MenuLayout> CScanFrame::Menus() const
{
    // Its file, its plot, its explanation.
    return {
        WindowFileMenu({ID_SCAN_EXPORT_PNG, ID_SCAN_EXPORT_SVG, ID_SCAN_EXPORT_SPECIES, ID_SCAN_EXPORT_PEAKS}),
        {"&View", {ID_VIEW_STATUS_BAR, ID_SCAN_LOG_SCALE, ID_VIEW_SERIES, kSeparator, ID_VIEW_PATTERN, ID_VIEW_GAS_LIBRARY}},
        {"&Scan",
         {ID_SCAN_CANDIDATES, kSeparator, ID_OPTIONS_SELECT_ELEMENTS, ID_OPTIONS_NOISE_FLOOR, ID_SCAN_DOUBLY_CHARGED}},
        WindowMenu(false),
        HelpMenu(),
    };
}

std::optional<CommandState> CScanFrame::CommandUpdate(int id) const
{
    const CScanView* view = View();
    if (view == nullptr)
        return std::nullopt;
    const CScanDoc& doc = view->GetDocument();
    // Nothing to save before the first explanation is in, nor a plot to
    // export or print while the scan is first read.
    const bool explained = doc.Explanation().has_value();
    switch (id) {
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS:
    case ID_SCAN_EXPORT_SPECIES:
    case ID_SCAN_EXPORT_PEAKS: return CommandState{explained, false};
    case ID_SCAN_EXPORT_PNG:
    case ID_SCAN_EXPORT_SVG:
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_PREVIEW: return CommandState{doc.HasScan(), false};
    case ID_SCAN_CANDIDATES: return CommandState{view->SelectedMass().has_value(), false};
    case ID_SCAN_LOG_SCALE: return CommandState{true, view->LogScale()};
    case ID_SCAN_DOUBLY_CHARGED: return CommandState{true, doc.Settings().doublyCharged};
    // A series needs more than one scan.
    case ID_VIEW_SERIES: return CommandState{doc.HasScan() && doc.Spectrum().scanCount > 1, false};
    case ID_OPTIONS_SELECT_ELEMENTS:
    case ID_OPTIONS_NOISE_FLOOR: return CommandState{};
    default: return std::nullopt;
    }
}

void CScanFrame::OnCommand(int id, bool checked)
{
    CScanView* view = View();
    if (view == nullptr)
        return;
    switch (id) {
    case ID_SCAN_EXPORT_PNG: view->OnExportPng(); break;
    case ID_SCAN_EXPORT_SVG: view->OnExportSvg(); break;
    case ID_SCAN_EXPORT_SPECIES: view->OnExportSpeciesCsv(); break;
    case ID_SCAN_EXPORT_PEAKS: view->OnExportPeaksCsv(); break;
    case ID_SCAN_CANDIDATES: view->OnCandidates(); break;
    case ID_SCAN_LOG_SCALE: view->SetLogScale(checked); break;
    case ID_SCAN_DOUBLY_CHARGED: view->OnToggleDoublyCharged(); break;
    case ID_VIEW_SERIES: Q_EMIT seriesRequested(); break;
    case ID_OPTIONS_SELECT_ELEMENTS: view->OnSelectElements(); break;
    case ID_OPTIONS_NOISE_FLOOR: view->OnNoiseFloor(); break;
    default: break;
    }
}

std::optional<QString> CScanFrame::Save(bool asNew)
{
    CScanDoc& doc = View()->GetDocument();
    // A report is no file to open again: it stays off the recent-file list.
    if (!(asNew ? doc.OnFileSaveAs() : doc.OnFileSave()))
        return std::nullopt;
    return QString();
}

void CScanFrame::Print(QPrinter& printer)
{
    View()->OnFilePrint(printer);
}

void CScanFrame::PrintPreview(QPrinter& printer)
{
    View()->OnFilePrintPreview(printer);
}

WorkProgress CScanFrame::Progress() const
{
    return View()->GetDocument().Progress();
}

QString CScanFrame::ProgressText() const
{
    const CScanDoc& doc = View()->GetDocument();
    if (doc.Reading())
        return "Reading " + FileName(doc.Path()) + "; Esc stops";
    return "Explaining the scan; Esc stops";
}

void CScanFrame::CancelWork()
{
    View()->GetDocument().OnCancelWork();
}

PatternPlotData CScanFrame::Pattern() const
{
    // The picked species, or the strongest.
    const CScanView* view = View();
    return PatternPlotForSpecies(view->GetDocument(), std::max(0, view->SelectedSpecies()));
}

QString CScanFrame::FilePath() const
{
    return QString::fromStdString(View()->GetDocument().Path());
}

QWidget* CScanFrame::FocusTarget() const
{
    return View()->Plot();
}

// ---- The window of a trend ----

CTrendFrame::CTrendFrame(CTrendView* view, QWidget* parent) : CDocumentFrame(parent)
{
    setWidget(view);
    CTrendDoc& document = view->GetDocument();
    setWindowTitle(document.Title());
    connect(&document, &CTrendDoc::changed, this, [this, &document] { setWindowTitle(document.Title()); });
    connect(&document, &CTrendDoc::changed, this, &CDocumentFrame::documentChanged);
    connect(&document, &CTrendDoc::workChanged, this, &CDocumentFrame::workChanged);
    connect(view, &CTrendView::scanRequested, this, &CTrendFrame::scanRequested);
}

CTrendView* CTrendFrame::View() const
{
    return qobject_cast<CTrendView*>(widget());
}

std::vector<MenuLayout> CTrendFrame::Menus() const
{
    return {
        WindowFileMenu({ID_SCAN_EXPORT_PNG, ID_SCAN_EXPORT_SVG, ID_TREND_EXPORT_CSV}),
        {"&View", {ID_VIEW_STATUS_BAR, ID_SCAN_LOG_SCALE, ID_TREND_HOME, kSeparator, ID_VIEW_GAS_LIBRARY}},
        WindowMenu(false),
        HelpMenu(),
    };
}

std::optional<CommandState> CTrendFrame::CommandUpdate(int id) const
{
    const CTrendView* view = View();
    if (view == nullptr)
        return std::nullopt;
    // Nothing to save, export or print until the trend is in.
    const bool read = view->GetDocument().Set() != nullptr;
    switch (id) {
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS:
    case ID_SCAN_EXPORT_PNG:
    case ID_SCAN_EXPORT_SVG:
    case ID_TREND_EXPORT_CSV:
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_PREVIEW:
    case ID_TREND_HOME: return CommandState{read, false};
    case ID_SCAN_LOG_SCALE: return CommandState{true, view->IsLogScale()};
    default: return std::nullopt;
    }
}

void CTrendFrame::OnCommand(int id, bool checked)
{
    CTrendView* view = View();
    if (view == nullptr)
        return;
    switch (id) {
    case ID_SCAN_EXPORT_PNG: view->OnExportPng(); break;
    case ID_SCAN_EXPORT_SVG: view->OnExportSvg(); break;
    case ID_TREND_EXPORT_CSV: (void)view->OnExportCsv(); break;
    case ID_SCAN_LOG_SCALE: view->SetLogScale(checked); break;
    case ID_TREND_HOME: view->OnHome(); break;
    default: break;
    }
}

std::optional<QString> CTrendFrame::Save(bool /*asNew*/)
{
    // What a trend window saves is what it shows, as CSV; never the trend file itself.
    if (!View()->OnExportCsv())
        return std::nullopt;
    return QString();
}

void CTrendFrame::Print(QPrinter& printer)
{
    View()->OnFilePrint(printer);
}

void CTrendFrame::PrintPreview(QPrinter& printer)
{
    View()->OnFilePrintPreview(printer);
}

WorkProgress CTrendFrame::Progress() const
{
    return View()->GetDocument().Progress();
}

QString CTrendFrame::ProgressText() const
{
    const CTrendDoc& doc = View()->GetDocument();
    if (doc.IsSeries())
        return "Explaining every scan of " + FileName(doc.Path()) + "; Esc stops";
    return "Reading " + FileName(doc.Path()) + "; Esc stops";
}

void CTrendFrame::CancelWork()
{
    View()->GetDocument().OnCancelWork();
}

QString CTrendFrame::FilePath() const
{
    return QString::fromStdString(View()->GetDocument().Path());
}

QWidget* CTrendFrame::FocusTarget() const
{
    return &View()->Plot();
}

}  // namespace molvane
