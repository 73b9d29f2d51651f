#pragma once

#include <QStringList>

#include "shell/modal_dialog.h"

class QListWidget;

namespace molvane {

// "Select Window": every open window by its title, for the Window menu's
// More Windows... once the menu lists only the first nine.
class CWindowListDlg : public ModalDialog {
    Q_OBJECT

public:
    explicit CWindowListDlg(DialogServices& services, QWidget* parent = nullptr);

    QStringList titles;  // in the order the windows were opened
    int chosen = -1;     // the row picked on OK; the caller sets the active window's

    QListWidget* windowList;

protected:
    bool TransferData(bool toControls) override;
};

}  // namespace molvane
