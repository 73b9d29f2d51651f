#include "shell/molvane_app.h"

#include <QApplication>
#include <QFileInfo>

#include "document/molvane_doc.h"
#include "element_data/file_io.h"
#include "shell/about_dialog.h"
#include "shell/main_frame.h"
#include "shell/platform_services.h"

namespace molvane {

CMolvaneApp::CMolvaneApp(PlatformServices& services) : services(services), table(services) {}

CMolvaneApp::~CMolvaneApp() = default;

bool CMolvaneApp::InitInstance(const QStringList& arguments)
{
    table.StartUp();
    mainFrame_ = std::make_unique<CMainFrame>(*this);
    const bool opened = arguments.isEmpty() ? OnFileNew() != nullptr : OpenDocumentFile(arguments.front()) != nullptr;
    if (!opened)
        return false;
    mainFrame_->show();
    return true;
}

CChildFrame* CMolvaneApp::OnFileNew()
{
    auto document = std::make_shared<CMolvaneDoc>(table, services, "MLV_" + QString::number(++untitledCount_));
    return mainFrame_->CreateChildFrame(std::move(document));
}

CChildFrame* CMolvaneApp::OpenDocumentFile(const QString& path)
{
    FileReader file(path.toStdString());
    if (!file.IsOpen()) {
        services.ShowMessage(path.toStdString() + " could not be opened.");
        return nullptr;
    }
    auto document = std::make_shared<CMolvaneDoc>(table, services, QFileInfo(path).fileName());
    document->ReadSelection(file);
    return mainFrame_->CreateChildFrame(std::move(document));
}

void CMolvaneApp::OnAppAbout()
{
    CAboutDlg dialog(services, QApplication::activeWindow());
    dialog.DoModal();
}

}  // namespace molvane
