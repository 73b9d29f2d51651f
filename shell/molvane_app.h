#pragma once

#include <memory>

#include <QString>
#include <QStringList>

#include "document/status_texts.h"
#include "element_data/element_table.h"

namespace molvane {

class CChildFrame;
class CMainFrame;
class PlatformServices;

// The application: the one ElementTable, the status texts, the main window,
// and the commands that belong to no window. Members are destroyed in
// reverse order, so every document and view goes before the table.
class CMolvaneApp {
public:
    explicit CMolvaneApp(PlatformServices& services);
    ~CMolvaneApp();
    CMolvaneApp(const CMolvaneApp&) = delete;
    CMolvaneApp& operator=(const CMolvaneApp&) = delete;

    // Start-up: the element table's messages come first, before any window;
    // then the main window opens with a new document, or with the file named
    // by the first argument opened as a document. False: the program ends.
    bool InitInstance(const QStringList& arguments);

    // File New: a new untitled document "MLV_<n>" in its own window.
    CChildFrame* OnFileNew();
    // Opens a file as a document: it is read as an element selection.
    // Returns nullptr when the file cannot be opened (the user is told).
    CChildFrame* OpenDocumentFile(const QString& path);
    // Help, About.
    void OnAppAbout();

    CMainFrame* MainFrame() const { return mainFrame_.get(); }

    PlatformServices& services;
    ElementTable table;
    StatusTexts statusTexts;

private:
    int untitledCount_ = 0;
    std::unique_ptr<CMainFrame> mainFrame_;
};

}  // namespace molvane
