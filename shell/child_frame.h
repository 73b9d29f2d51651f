#pragma once

#include <QMdiSubWindow>

namespace molvane {

class CMolvaneView;

// The document window around one view; its title follows the view's.
class CChildFrame : public QMdiSubWindow {
    Q_OBJECT

public:
    explicit CChildFrame(CMolvaneView* view, QWidget* parent = nullptr);

    CMolvaneView* View() const;
};

}  // namespace molvane
