#pragma once

#include <memory>

#include <QPointer>
#include <QString>
#include <QStringList>

#include "analysis/scan_layouts.h"
#include "document/qt/gas_library_choice.h"
#include "document/qt/shared_element_table.h"
#include "element_data/element_table.h"
#include "shell/recent_file_list.h"

class QMdiSubWindow;
class QPrinter;

namespace molvane {

class CChildFrame;
class CMainFrame;
class CScanFrame;
class CScanView;
class CTrendFrame;
class DialogServices;
class GasLibraryWindow;

// The application: the one ElementTable, the main window, and the commands
// that belong to no window. The main window knows nothing of the
// application: it asks for those commands by signals. Members are destroyed
// in reverse order, so every document and view goes before the table.
class CMolvaneApp {
public:
    explicit CMolvaneApp(DialogServices& services);
    ~CMolvaneApp();
    CMolvaneApp(const CMolvaneApp&) = delete;
    CMolvaneApp& operator=(const CMolvaneApp&) = delete;

    // Start-up: the element table's messages come first, before any window;
    // then the main window opens with a new document, or with the file named
    // by the first argument opened as a document. False: the program ends.
    bool InitInstance(const QStringList& arguments);

    // File New: a new untitled document "MLV_<n>" in its own window.
    CChildFrame* OnFileNew();
    // Opens a file: a scan (recognised by its contents, as the reader
    // recognises its layouts) in a Scan window, a trend in a Trend window, anything else as a document
    // read as an element selection. The file goes to the top of the
    // recent-file list, a scan once it is read. False when the file cannot
    // be opened (the user is told why); a scan's read may still fail later
    // (see OpenScanFile). fromRecentList: the file is an entry of the list,
    // which it leaves when it no longer reads.
    bool OpenFile(const QString& path, bool fromRecentList = false);
    // Opens a file as a document: it is read as an element selection, and
    // the file goes to the top of the recent-file list. Returns nullptr when
    // the file cannot be opened (the user is told why).
    CChildFrame* OpenDocumentFile(const QString& path);
    // File, Open Scan: a file dialog, then the scan in a Scan window; a
    // file that is told to be no scan, as by OpenFile, is refused.
    void OnFileOpenScan();
    // Opens the scan at path in a Scan window, or activates the one it is
    // open in. The window opens at once and reads the file on the worker
    // thread (Esc stops it); when the read fails, the user is told why and
    // the window closes, as it does when the read is stopped.
    CScanFrame* OpenScanFile(const QString& path, bool fromRecentList = false);
    // Opens the trend file at path in a Trend window, or activates the one
    // it is open in; read on the worker thread as a scan is.
    CTrendFrame* OpenTrendFile(const QString& path, bool fromRecentList = false);
    // View, Series: every scan of view's file explained with the window's
    // settings, in a Trend window; the one open already is activated.
    CTrendFrame* OnViewSeries(CScanView& view);
    // A double-click in a series: the scan (from 1) of the file at path in
    // its Scan window, opened if it is not.
    CScanFrame* ShowScanOfFile(const QString& path, int scan);
    // Candidates at This Mass: the composition document of mass ranked
    // against view's scan, opened or, when one is open, activated.
    CChildFrame* OnCandidates(CScanView& view, int mass);
    // An entry of the recent-file list; one that no longer opens leaves the list.
    void OnOpenRecentFile(int index);
    // File, Print Setup: the page set-up dialog for the program's printer.
    void OnFilePrintSetup();
    // Help, About.
    void OnAppAbout();
    // View, Gas Library: its window, brought to the front; made when first asked for.
    GasLibraryWindow& OnViewGasLibrary();

    // The printer that Print Setup sets up and Print and Print Preview use.
    QPrinter& Printer();

    CMainFrame* MainFrame() const { return mainFrame_.get(); }

    DialogServices& services;
    ElementTable table;
    SharedElementTable elements;
    RecentFileList recentFiles;
    // The gas library new Scan windows explain with, as the user last chose it.
    GasLibraryChoice gasLibrary;

private:
    // The window a file opens in: the one showing it already, or else by its
    // contents (with lookInside; without, the Scan window, whose reader says
    // why a file cannot be read).
    FileKind OpenKind(const QString& path, bool lookInside = true) const;
    // Opens path in a Scan or Trend window as kind says; false for NotMine.
    bool OpenInWindowOf(const QString& path, FileKind kind, bool fromRecentList);
    // A window's first read ended: the file joins the recent-file list, or
    // the window closes (and a file from the list that failed leaves it).
    void OnReadEnded(QMdiSubWindow& window, const QString& path, bool read, bool failed, bool fromRecentList);

    int untitledCount_ = 0;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<CMainFrame> mainFrame_;
    QPointer<GasLibraryWindow> gasLibraryWindow_;  // a child of the main frame
};

}  // namespace molvane
