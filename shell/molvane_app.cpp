#include "shell/molvane_app.h"

#include <cerrno>
#include <cstring>

#include <QApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QPrinter>

#include "analysis/measured_spectrum.h"
#include "analysis/scan_layouts.h"
#include "document/explain_report.h"
#include "document/qt/molvane_doc.h"
#include "document/qt/molvane_view.h"
#include "document/qt/scan_doc.h"
#include "document/qt/scan_view.h"
#include "document/qt/trend_doc.h"
#include "document/qt/trend_view.h"
#include "element_data/file_io.h"
#include "shell/about_dialog.h"
#include "shell/child_frame.h"
#include "shell/gas_library_window.h"
#include "shell/main_frame.h"
#include "shell/dialog_services.h"

namespace molvane {

namespace {

// What the readers' classification takes a file for. A selection file,
// one number a line, is neither scan nor trend. A file of both (a MID table
// before scan blocks) opens as the scans it holds.
FileKind KindOf(const QString& path)
{
    return ClassifyFile(path.toStdString()).kind;
}

}  // namespace

CMolvaneApp::CMolvaneApp(DialogServices& services) : services(services), table(services), elements(table, services) {}

CMolvaneApp::~CMolvaneApp() = default;

bool CMolvaneApp::InitInstance(const QStringList& arguments)
{
    table.StartUp();
    recentFiles.Load();
    // The library chosen in an earlier run; one that no longer reads is said, and forgotten.
    const std::string remembered = GasLibraryChoice::RememberedPath();
    if (const LibraryReadResult read = gasLibrary.Restore(table); !read.ok) {
        services.ShowMessage(remembered + " could not be read as a gas library.\n" + read.message +
                             "\nScans are explained with the built-in library.");
    }
    mainFrame_ = std::make_unique<CMainFrame>(services, recentFiles, [this]() -> QPrinter& { return Printer(); });
    QObject::connect(mainFrame_.get(), &CMainFrame::fileNewRequested, [this] { OnFileNew(); });
    QObject::connect(mainFrame_.get(), &CMainFrame::openScanRequested, [this] { OnFileOpenScan(); });
    QObject::connect(mainFrame_.get(), &CMainFrame::candidatesRequested,
                     [this](CScanView* view, int mass) { OnCandidates(*view, mass); });
    QObject::connect(mainFrame_.get(), &CMainFrame::seriesRequested, [this](CScanView* view) { OnViewSeries(*view); });
    QObject::connect(mainFrame_.get(), &CMainFrame::scanOfSeriesRequested,
                     [this](const QString& path, int scan) { ShowScanOfFile(path, scan); });
    QObject::connect(mainFrame_.get(), &CMainFrame::recentFileRequested, [this](int index) { OnOpenRecentFile(index); });
    QObject::connect(mainFrame_.get(), &CMainFrame::printSetupRequested, [this] { OnFilePrintSetup(); });
    QObject::connect(mainFrame_.get(), &CMainFrame::aboutRequested, [this] { OnAppAbout(); });
    QObject::connect(mainFrame_.get(), &CMainFrame::gasLibraryRequested, [this] { OnViewGasLibrary(); });
    bool opened = true;
    const FileKind kind = arguments.isEmpty() ? FileKind::NotMine : KindOf(arguments.front());
    if (arguments.isEmpty()) {
        opened = OnFileNew() != nullptr;
    } else if (kind == FileKind::Trend) {
        CTrendFrame* trend = OpenTrendFile(arguments.front());
        const std::shared_ptr<CTrendDoc> document = trend->View()->DocumentPointer();
        document->WaitForWork();
        opened = document->Set() != nullptr;
    } else if (kind != FileKind::NotMine) {
        // The program ends when the file it was started on cannot be read,
        // so that read is waited for, before the main window shows.
        CScanFrame* scan = OpenScanFile(arguments.front());
        const std::shared_ptr<CScanDoc> document = scan->View()->DocumentPointer();
        document->WaitForRead();
        opened = document->HasScan();
        // A file its reading told to be a trend is open in a Trend window now.
        if (CTrendFrame* trend = mainFrame_->FindTrendWindow(arguments.front(), false); !opened && trend != nullptr) {
            const std::shared_ptr<CTrendDoc> trendDocument = trend->View()->DocumentPointer();
            trendDocument->WaitForWork();
            opened = trendDocument->Set() != nullptr;
        }
    } else {
        opened = OpenDocumentFile(arguments.front()) != nullptr;
    }
    if (!opened)
        return false;
    mainFrame_->show();
    return true;
}

CChildFrame* CMolvaneApp::OnFileNew()
{
    auto document = std::make_shared<CMolvaneDoc>(elements, services, "MLV_" + QString::number(++untitledCount_));
    return mainFrame_->CreateChildFrame(std::move(document));
}

FileKind CMolvaneApp::OpenKind(const QString& path, bool lookInside) const
{
    // A file open already is not looked into again: it may be a pipe still being read.
    if (mainFrame_->FindTrendWindow(path, false) != nullptr)
        return FileKind::Trend;
    if (mainFrame_->FindScanWindow(path) != nullptr)
        return FileKind::Scan;
    return lookInside ? KindOf(path) : FileKind::Scan;
}

bool CMolvaneApp::OpenInWindowOf(const QString& path, FileKind kind, bool fromRecentList)
{
    switch (kind) {
    case FileKind::Trend: return OpenTrendFile(path, fromRecentList) != nullptr;
    case FileKind::Scan:
    case FileKind::Both: return OpenScanFile(path, fromRecentList) != nullptr;
    case FileKind::NotMine: break;
    }
    return false;
}

bool CMolvaneApp::OpenFile(const QString& path, bool fromRecentList)
{
    const FileKind kind = OpenKind(path);
    if (kind == FileKind::NotMine)
        return OpenDocumentFile(path) != nullptr;
    return OpenInWindowOf(path, kind, fromRecentList);
}

void CMolvaneApp::OnFileOpenScan()
{
    const std::optional<FileChoice> choice = services.ChooseFile(
        {FileDialogRequest::Mode::Open, "", "",
         "Scan files (*.txt;*.csv;*.asc;*.dat;*.sac;*.tsv)|*.txt;*.csv;*.asc;*.dat;*.sac;*.tsv|All files(*.*)|*.*||"});
    if (!choice)
        return;
    const QString path = QString::fromStdString(choice->fullPath);
    // Told apart as opening by name tells them; a file that cannot be read
    // is left to the reader, which says why.
    const QFileInfo file(path);
    const FileKind kind = OpenKind(path, file.isFile() && file.isReadable());
    if (kind == FileKind::NotMine) {
        services.ShowMessage(choice->fullPath + " is not a scan.\nIts first lines hold neither mass and intensity "
                                                "pairs nor a layout Molvane reads.");
        return;
    }
    OpenInWindowOf(path, kind, false);
}

CScanFrame* CMolvaneApp::OpenScanFile(const QString& path, bool fromRecentList)
{
    if (CScanFrame* open = mainFrame_->FindScanWindow(path)) {
        // One still being read joins the list once it is in.
        if (open->View()->GetDocument().HasScan())
            recentFiles.Add(path);
        mainFrame_->ActivateWindow(open);
        return open;
    }
    auto document = std::make_shared<CScanDoc>(elements, services);
    document->SetGasLibrary(gasLibrary.Library());
    CScanDoc* const opening = document.get();
    CScanFrame* const frame = mainFrame_->CreateScanFrame(std::move(document));
    // The window shows the file being read; one that is not read closes.
    QObject::connect(opening, &CScanDoc::opened, frame, [this, frame, path, fromRecentList](CScanDoc::OpenOutcome outcome) {
        if (outcome == CScanDoc::OpenOutcome::Trend) {
            // Its first bytes left it open which it is; its reading told.
            frame->close();
            OpenTrendFile(path, fromRecentList);
            return;
        }
        OnReadEnded(*frame, path, outcome == CScanDoc::OpenOutcome::Read, outcome == CScanDoc::OpenOutcome::Failed,
                    fromRecentList);
    });
    opening->Open(path.toStdString());
    return frame;
}

void CMolvaneApp::OnReadEnded(QMdiSubWindow& window, const QString& path, bool read, bool failed, bool fromRecentList)
{
    if (read) {
        recentFiles.Add(path);
    } else {
        // A file the list names that no longer reads leaves it; a stopped read is no fault of the file.
        if (failed && fromRecentList) {
            if (const qsizetype index = recentFiles.Files().indexOf(path); index >= 0)
                recentFiles.Remove(static_cast<int>(index));
        }
        window.close();
    }
    mainFrame_->UpdateCommandUI();
}

CTrendFrame* CMolvaneApp::OpenTrendFile(const QString& path, bool fromRecentList)
{
    if (CTrendFrame* open = mainFrame_->FindTrendWindow(path, false)) {
        if (open->View()->GetDocument().Set() != nullptr)
            recentFiles.Add(path);
        mainFrame_->ActivateWindow(open);
        return open;
    }
    auto document = std::make_shared<CTrendDoc>(services);
    CTrendDoc* const opening = document.get();
    CTrendFrame* const frame = mainFrame_->CreateTrendFrame(std::move(document));
    QObject::connect(opening, &CTrendDoc::opened, frame, [this, frame, path, fromRecentList](CTrendDoc::OpenOutcome outcome) {
        OnReadEnded(*frame, path, outcome == CTrendDoc::OpenOutcome::Read, outcome == CTrendDoc::OpenOutcome::Failed,
                    fromRecentList);
    });
    opening->Open(path.toStdString());
    return frame;
}

CTrendFrame* CMolvaneApp::OnViewSeries(CScanView& view)
{
    const CScanDoc& scan = view.GetDocument();
    const QString path = QString::fromStdString(scan.Path());
    if (CTrendFrame* open = mainFrame_->FindTrendWindow(path, true)) {
        mainFrame_->ActivateWindow(open);
        return open;
    }
    // The series is explained as the window explains its scan: the same settings and selection.
    ElementTable snapshot = elements.table.Snapshot();
    const std::shared_ptr<const GasLibrary> library = scan.GasLibraryInUse();
    const ExplainSource source = CScanDoc::ExplanationSource(snapshot, scan.Settings(), library.get());
    auto document = std::make_shared<CTrendDoc>(services);
    CTrendDoc* const opening = document.get();
    CTrendFrame* const frame = mainFrame_->CreateTrendFrame(std::move(document));
    QObject::connect(opening, &CTrendDoc::opened, frame, [this, frame](CTrendDoc::OpenOutcome outcome) {
        if (outcome != CTrendDoc::OpenOutcome::Read)
            frame->close();
        mainFrame_->UpdateCommandUI();
    });
    opening->OpenSeries(scan.Path(), snapshot, source.options, library);
    return frame;
}

CScanFrame* CMolvaneApp::ShowScanOfFile(const QString& path, int scan)
{
    CScanFrame* frame = OpenScanFile(path);
    if (frame == nullptr || frame->View() == nullptr)
        return frame;
    CScanDoc& document = frame->View()->GetDocument();
    ScanSettings settings = document.Settings();
    settings.scan = scan;
    document.SetSettings(settings);
    mainFrame_->ActivateWindow(frame);
    return frame;
}

CChildFrame* CMolvaneApp::OnCandidates(CScanView& view, int mass)
{
    const CScanDoc& scan = view.GetDocument();
    const int maxAtoms = scan.Settings().maxAtoms;
    const std::string name = scan.Title().toStdString();
    // The document of this mass against this scan, when one is open already.
    for (QMdiSubWindow* window : mainFrame_->MdiArea()->subWindowList()) {
        auto* frame = qobject_cast<CChildFrame*>(window);
        if (frame == nullptr || frame->View() == nullptr)
            continue;
        const CMolvaneDoc& document = frame->View()->GetDocument();
        const AnalysisRequest request = document.Requested();
        if (request.centralPeak == mass && request.maxAtoms == maxAtoms && request.spectrum &&
            document.RequestedSpectrumName() == name) {
            mainFrame_->ActivateWindow(frame);
            return frame;
        }
    }
    auto document = std::make_shared<CMolvaneDoc>(elements, services, "MLV_" + QString::number(++untitledCount_));
    const MeasuredSpectrum& spectrum = scan.Spectrum();
    document->SetCaption("m/z " + QString::number(mass) + " \u2013 " +
                         QFileInfo(QString::fromStdString(scan.Path())).fileName() + " (scan " +
                         QString::number(spectrum.scanIndex) + " of " + QString::number(spectrum.scanCount) + ")");
    // A chemist reads a peak's candidates among the ions that can exist;
    // the Options menu shows every combination again.
    document->possibleOnly = true;
    // and, with no selection given, among the elements the scan was explained by.
    document->vacuumByDefault = true;
    // Its settings head the list, and each ion that a gas of the scan's library gives names the gases.
    document->settingsLine = true;
    // It opens on its compositions, which say what is worked out until they are in.
    document->displayMode = kSolutions;
    document->ionGases = std::make_shared<const IonGasIndex>(*scan.GasLibraryInUse());
    const double floor = scan.Explanation() ? scan.Explanation()->noiseFloor : 0.0;
    document->RankAgainst(mass, maxAtoms, spectrum, name, floor);
    return mainFrame_->CreateChildFrame(std::move(document));
}

CChildFrame* CMolvaneApp::OpenDocumentFile(const QString& path)
{
    // A file open already is not opened twice: its window comes to the front.
    if (CChildFrame* open = mainFrame_->FindDocumentWindow(path)) {
        recentFiles.Add(path);
        mainFrame_->ActivateWindow(open);
        return open;
    }
    errno = 0;
    FileReader file(path.toStdString());
    if (!file.IsOpen()) {
        const int error = QFileInfo(path).isDir() ? EISDIR : errno;
        services.ShowMessage(path.toStdString() + " could not be opened.\n" +
                             (error != 0 ? std::strerror(error) : "It cannot be read."));
        return nullptr;
    }
    auto document = std::make_shared<CMolvaneDoc>(elements, services, QString());
    document->SetPathName(path);
    document->ReadSelection(file);
    recentFiles.Add(path);
    return mainFrame_->CreateChildFrame(std::move(document));
}

void CMolvaneApp::OnOpenRecentFile(int index)
{
    if (index < 0 || index >= recentFiles.Files().size())
        return;
    // A copy: opening the file reorders the list.
    const QString path = recentFiles.Files()[index];
    if (!OpenFile(path, true))
        recentFiles.Remove(index);
}

QPrinter& CMolvaneApp::Printer()
{
    // Made on first use: finding the system's printers takes a moment.
    if (!printer_)
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

void CMolvaneApp::OnFilePrintSetup()
{
    services.RunPageSetupDialog(Printer());
}

GasLibraryWindow& CMolvaneApp::OnViewGasLibrary()
{
    if (gasLibraryWindow_ == nullptr) {
        gasLibraryWindow_ = new GasLibraryWindow(gasLibrary, elements, services,
                                                 [this]() -> QPrinter& { return Printer(); }, mainFrame_.get());
    }
    gasLibraryWindow_->show();
    gasLibraryWindow_->raise();
    gasLibraryWindow_->activateWindow();
    return *gasLibraryWindow_;
}

void CMolvaneApp::OnAppAbout()
{
    CAboutDlg dialog(services, QApplication::activeWindow());
    dialog.DoModal();
}

}  // namespace molvane
