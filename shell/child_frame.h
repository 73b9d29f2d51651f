#pragma once

#include <QMdiSubWindow>

namespace molvane {

class CMolvaneView;
class CScanView;

// The document window around one view; its title follows the view's.
class CChildFrame : public QMdiSubWindow {
    Q_OBJECT

public:
    explicit CChildFrame(CMolvaneView* view, QWidget* parent = nullptr);

    CMolvaneView* View() const;
};

// The window of a scan: its title names the file and, for a file of
// several scans, which one.
class CScanFrame : public QMdiSubWindow {
    Q_OBJECT

public:
    explicit CScanFrame(CScanView* view, QWidget* parent = nullptr);

    CScanView* View() const;
};

}  // namespace molvane
