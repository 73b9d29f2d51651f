#include "shell/child_frame.h"

#include <QIcon>

#include "document/qt/molvane_view.h"

namespace molvane {

CChildFrame::CChildFrame(CMolvaneView* view, QWidget* parent) : QMdiSubWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWidget(view);
    setWindowIcon(QIcon(":/icons/document.png"));
}

CMolvaneView* CChildFrame::View() const
{
    return qobject_cast<CMolvaneView*>(widget());
}

}  // namespace molvane
