#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QMdiSubWindow>
#include <QString>

#include "document/qt/background_work.h"
#include "document/qt/pattern_plot.h"
#include "document/qt/result_plot.h"
#include "document/qt/status_texts.h"

class QPrinter;

namespace molvane {

class CMolvaneView;
class CScanView;
class CTrendView;

// What a command of the frame's menus is in a window: enabled, checked.
struct CommandState {
    bool enabled = true;
    bool checked = false;
};

// A menu of a window, by command ids: 0 for a separator, kRecentFiles for
// the recent-file entries, kWindowList for the list of open windows.
struct MenuLayout {
    static constexpr int kSeparator = 0;
    static constexpr int kRecentFiles = -1;
    static constexpr int kWindowList = -2;
    QString title;
    std::vector<int> commands;
    friend bool operator==(const MenuLayout&, const MenuLayout&) = default;
};

// The File menu every window kind shares, with its own commands in the middle.
MenuLayout WindowFileMenu(std::initializer_list<int> own);

// A document window, whatever it shows. The main frame knows every window
// only by this: it asks the active one to save, print, stop its work, give
// its menus and say which of their commands it takes, as Qt's MDI example
// asks its active child to save itself.
class CDocumentFrame : public QMdiSubWindow {
    Q_OBJECT

public:
    explicit CDocumentFrame(QWidget* parent = nullptr);

    // The menu bar while this window is active.
    virtual std::vector<MenuLayout> Menus() const = 0;
    // How the window takes command id: none when it does not, and the
    // command is then disabled (unless the frame takes it itself).
    virtual std::optional<CommandState> CommandUpdate(int id) const = 0;
    // Carries out command id (checked: a checkable command's new state).
    virtual void OnCommand(int id, bool checked) = 0;

    // Save and Save As: the file to put on the recent-file list when saved,
    // an empty string for a file that is no document to open again, none
    // when nothing was saved.
    virtual std::optional<QString> Save(bool asNew) = 0;
    virtual void Print(QPrinter& printer) = 0;
    virtual void PrintPreview(QPrinter& printer) = 0;

    // The window's work on the worker thread, what the message pane says of
    // it, and Esc.
    virtual WorkProgress Progress() const = 0;
    virtual QString ProgressText() const = 0;
    // Whether the progress counts to a known end (a bar) or only shows it is busy.
    virtual bool ProgressCounted() const { return true; }
    virtual void CancelWork() = 0;

    // What the status panes say of the window; none keeps what they said.
    virtual std::optional<StatusTexts> PaneTexts() const { return StatusTexts{}; }
    // The text of the spectrum pane.
    virtual QString SpectrumPaneText() const { return {}; }
    // The pattern the Pattern panel shows for this window; a window that
    // never has one leaves the panel's room to the documents.
    virtual PatternPlotData Pattern() const { return EmptyPatternPlot("No pattern"); }
    virtual bool HasPatterns() const { return false; }
    // File, Close: this window, or every window on its document.
    virtual void CloseDocument() { close(); }
    // The file shown, compared as files are; empty for none.
    virtual QString FilePath() const { return {}; }
    // Where the keyboard goes when the window opens.
    virtual QWidget* FocusTarget() const { return widget(); }

Q_SIGNALS:
    // The document changed: the frame brings its menus and panes up to date.
    void documentChanged();
    // Its work started, went on or ended.
    void workChanged();
    // Another result, species or mass was picked: the Pattern panel follows.
    void selectionChanged();
};

// The window of a composition document; its title follows the document's.
class CChildFrame : public CDocumentFrame {
    Q_OBJECT

public:
    explicit CChildFrame(CMolvaneView* view, QWidget* parent = nullptr);

    CMolvaneView* View() const;

    std::vector<MenuLayout> Menus() const override;
    std::optional<CommandState> CommandUpdate(int id) const override;
    void OnCommand(int id, bool checked) override;
    std::optional<QString> Save(bool asNew) override;
    void Print(QPrinter& printer) override;
    void PrintPreview(QPrinter& printer) override;
    WorkProgress Progress() const override;
    QString ProgressText() const override;
    bool ProgressCounted() const override;
    void CancelWork() override;
    std::optional<StatusTexts> PaneTexts() const override;
    QString SpectrumPaneText() const override;
    PatternPlotData Pattern() const override;
    bool HasPatterns() const override { return true; }
    void CloseDocument() override;
    QString FilePath() const override;
};

// The window of a scan: its title names the file and, for a file of
// several scans, which one.
class CScanFrame : public CDocumentFrame {
    Q_OBJECT

public:
    explicit CScanFrame(CScanView* view, QWidget* parent = nullptr);

    CScanView* View() const;

    std::vector<MenuLayout> Menus() const override;
    std::optional<CommandState> CommandUpdate(int id) const override;
    void OnCommand(int id, bool checked) override;
    std::optional<QString> Save(bool asNew) override;
    void Print(QPrinter& printer) override;
    void PrintPreview(QPrinter& printer) override;
    WorkProgress Progress() const override;
    QString ProgressText() const override;
    void CancelWork() override;
    PatternPlotData Pattern() const override;
    bool HasPatterns() const override { return true; }
    QString FilePath() const override;
    QWidget* FocusTarget() const override;

Q_SIGNALS:
    // View, Series: the user asked for the series of the file's scans.
    void seriesRequested();
};

// The window of a trend file or of a scan file's series.
class CTrendFrame : public CDocumentFrame {
    Q_OBJECT

public:
    explicit CTrendFrame(CTrendView* view, QWidget* parent = nullptr);

    CTrendView* View() const;

    std::vector<MenuLayout> Menus() const override;
    std::optional<CommandState> CommandUpdate(int id) const override;
    void OnCommand(int id, bool checked) override;
    std::optional<QString> Save(bool asNew) override;
    void Print(QPrinter& printer) override;
    void PrintPreview(QPrinter& printer) override;
    WorkProgress Progress() const override;
    QString ProgressText() const override;
    void CancelWork() override;
    QString FilePath() const override;
    QWidget* FocusTarget() const override;

Q_SIGNALS:
    // A series' scan was double-clicked: show it in the Scan window.
    void scanRequested(int scan);
};

}  // namespace molvane
