/*
 * Shows the titles in a single-selection list and gives back the picked row in chosen;
 * TransferData fills the list from titles and chosen, and reads chosen back from the current row.
 */
#include "shell/window_list_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace molvane {

CWindowListDlg::CWindowListDlg(DialogServices& services, QWidget* parent)
    : ModalDialog(services, parent), windowList(new QListWidget(this))
{
    setWindowTitle("Select Window");
    windowList->setObjectName("windowList");
    windowList->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list is wide enough for about 40 average characters of title.
    windowList->setMinimumWidth(windowList->fontMetrics().averageCharWidth() * 40);
    const auto [ok, cancel] = AddOkCancel();
    // A double-click or Enter on a title chooses it, as OK does.
    connect(windowList, &QListWidget::itemActivated, this, &CWindowListDlg::accept);

    auto* label = new QLabel("&Select window:", this);
    label->setBuddy(windowList);
    auto* layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0, 1, 2);
    layout->addWidget(windowList, 1, 0, 1, 2);
    layout->addWidget(ok, 2, 0);
    layout->addWidget(cancel, 2, 1);
    setTabOrder(windowList, ok);
    setTabOrder(ok, cancel);
}

bool CWindowListDlg::TransferData(bool toControls)
{
    if (toControls) {
        // The list is cleared first, so a second transfer does not show the titles twice.
        windowList->clear();
        windowList->addItems(titles);
        // A chosen of -1 leaves no row current.
        windowList->setCurrentRow(chosen);
        return true;
    }
    // This is -1 when no row is current.
    chosen = windowList->currentRow();
    return true;
}

}  // namespace molvane
