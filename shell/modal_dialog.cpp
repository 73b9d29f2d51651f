/*
 * Runs a dialog whose values live in members. DoModal fills the controls through
 * TransferData(true), selects each editable field, and has the services run the dialog. OK closes
 * it only once TransferData(false) succeeds. ReadInteger is the check used on the way back: on bad
 * input it tells the user and refocuses the field.
 */
#include "shell/modal_dialog.h"

#include <limits>

#include <QLineEdit>
#include <QPushButton>

#include "shell/dialog_services.h"

namespace molvane {

ModalDialog::ModalDialog(DialogServices& services, QWidget* parent) : QDialog(parent), services(services)
{
    // No context help button: the dialogs have a caption and a system menu only.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

int ModalDialog::DoModal()
{
    OnInitDialog();
    // Each field's value is selected, so that typing replaces it rather than adding to it.
    for (QLineEdit* field : findChildren<QLineEdit*>()) {
        if (!field->isReadOnly())
            field->selectAll();
    }
    return services.RunDialog(*this);
}

void ModalDialog::OnInitDialog()
{
    TransferData(true);
}

void ModalDialog::accept()
{
    // On false the dialog stays open, with the offending field already focused.
    if (TransferData(false))
        QDialog::accept();
}

bool ModalDialog::ReadInteger(QLineEdit& field, int& value)
{
    return ReadInteger(field, value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

bool ModalDialog::ReadInteger(QLineEdit& field, int& value, int minimum, int maximum)
{
    bool ok = false;
    // Trimmed and base 10, so " 42 " reads 42, while "4.2" or empty text fails.
    const int number = field.text().trimmed().toInt(&ok, 10);
    if (!ok) {
        services.ShowMessage("Please enter an integer.");
    } else if (number < minimum || number > maximum) {
        services.ShowMessage("Please enter an integer between " + std::to_string(minimum) + " and " +
                             std::to_string(maximum) + ".");
        // The number converted but is out of range, so ok is cleared to take the refocus path
        // below.
        ok = false;
    }
    if (!ok) {
        field.setFocus();
        field.selectAll();
        return false;
    }
    // value is written only on success, so a failed read leaves the member unchanged.
    value = number;
    return true;
}

ModalDialog::OkCancel ModalDialog::AddOkCancel()
{
    auto* ok = new QPushButton("OK", this);
    auto* cancel = new QPushButton("Cancel", this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    return {ok, cancel};
}

}  // namespace molvane
