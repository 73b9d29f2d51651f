#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace molvane {

class DialogServices;

// A dialog whose values live in members: the caller sets them, DoModal
// moves them into the controls and runs the dialog, and only OK moves the
// controls back into the members.
class ModalDialog : public QDialog {
    Q_OBJECT

public:
    explicit ModalDialog(DialogServices& services, QWidget* parent = nullptr);

    // Fills the controls, runs the dialog through the platform services and
    // returns QDialog::Accepted or QDialog::Rejected.
    int DoModal();

    // OK: members from the controls; a value that does not convert keeps
    // the dialog open.
    void accept() override;

protected:
    struct OkCancel {
        QPushButton* ok;
        QPushButton* cancel;
    };
    // The OK (default) and Cancel buttons, wired to accept and reject; the
    // caller places them.
    OkCancel AddOkCancel();

    // Moves the members into the controls (toControls) or the controls into
    // the members. Returns false when a control holds an unacceptable value;
    // the user has then been told and that control has the focus.
    virtual bool TransferData(bool toControls) = 0;
    // Runs as the dialog opens: members to controls.
    virtual void OnInitDialog();

    // Reads an integer field, with the platform's standard messages when it
    // is not an integer or outside minimum to maximum.
    bool ReadInteger(QLineEdit& field, int& value, int minimum, int maximum);
    bool ReadInteger(QLineEdit& field, int& value);

    DialogServices& services;
};

}  // namespace molvane
