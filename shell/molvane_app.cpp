#include "shell/molvane_app.h"

#include <cerrno>
#include <cstring>

#include <QApplication>
#include <QFileInfo>
#include <QPrinter>

#include "document/qt/molvane_doc.h"
#include "element_data/file_io.h"
#include "shell/about_dialog.h"
#include "shell/child_frame.h"
#include "shell/main_frame.h"
#include "shell/dialog_services.h"

namespace molvane {

CMolvaneApp::CMolvaneApp(DialogServices& services) : services(services), table(services), elements(table, services) {}

CMolvaneApp::~CMolvaneApp() = default;

bool CMolvaneApp::InitInstance(const QStringList& arguments)
{
    table.StartUp();
    recentFiles.Load();
    mainFrame_ = std::make_unique<CMainFrame>(services, recentFiles, [this]() -> QPrinter& { return Printer(); });
    QObject::connect(mainFrame_.get(), &CMainFrame::fileNewRequested, [this] { OnFileNew(); });
    QObject::connect(mainFrame_.get(), &CMainFrame::recentFileRequested, [this](int index) { OnOpenRecentFile(index); });
    QObject::connect(mainFrame_.get(), &CMainFrame::printSetupRequested, [this] { OnFilePrintSetup(); });
    QObject::connect(mainFrame_.get(), &CMainFrame::aboutRequested, [this] { OnAppAbout(); });
    const bool opened = arguments.isEmpty() ? OnFileNew() != nullptr : OpenDocumentFile(arguments.front()) != nullptr;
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
    if (OpenDocumentFile(path) == nullptr)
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

void CMolvaneApp::OnAppAbout()
{
    CAboutDlg dialog(services, QApplication::activeWindow());
    dialog.DoModal();
}

}  // namespace molvane
