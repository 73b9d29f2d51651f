#include "shell/child_frame.h"

#include <QIcon>

#include "document/qt/molvane_view.h"
#include "document/qt/scan_doc.h"
#include "document/qt/scan_view.h"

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

CScanFrame::CScanFrame(CScanView* view, QWidget* parent) : QMdiSubWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWidget(view);
    setWindowIcon(QIcon(":/icons/document.png"));
    CScanDoc& document = view->GetDocument();
    setWindowTitle(document.Title());
    connect(&document, &CScanDoc::changed, this, [this, &document] { setWindowTitle(document.Title()); });
}

CScanView* CScanFrame::View() const
{
    return qobject_cast<CScanView*>(widget());
}

}  // namespace molvane
