#pragma once

#include <QString>

#include "shell/modal_dialog.h"

class QPlainTextEdit;

namespace molvane {

// "About Molvane": the version line and how to use the program.
class CAboutDlg : public ModalDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(DialogServices& services, QWidget* parent = nullptr);

    // Lines end in CR LF, as the text was always written.
    QString helpText;
    // How results are matched against a measured spectrum, shown after the help text.
    QString matchHelpText;

    QPlainTextEdit* helpEdit;  // IDC_HELP_TEXT

protected:
    bool TransferData(bool toControls) override;
};

}  // namespace molvane
