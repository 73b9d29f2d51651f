#pragma once

#include <QString>

#include "shell/dialog_services.h"

namespace molvane {

// The real thing: QMessageBox, QFileDialog, the dialogs' own modal loop, the
// print, page set-up and preview dialogs, and the override cursor.
class QtPlatformServices final : public DialogServices {
public:
    void ShowMessage(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    int RunDialog(ModalDialog& dialog) override;
    std::optional<FileChoice> ChooseFile(const FileDialogRequest& request) override;
    bool RunPrintDialog(QPrinter& printer) override;
    bool RunPageSetupDialog(QPrinter& printer) override;
    void RunPrintPreview(QPrinter& printer, const std::function<void(QPrinter&)>& paint) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

private:
    QString lastFolder_;  // where the next file dialog opens
};

// "Text file (*.txt)|*.txt|All files(*.*)|*.*||" as the name filters of a
// QFileDialog: "Text file (*.txt)", "All files(*.*) (*)".
QStringList NameFilters(const std::string& filter);

}  // namespace molvane
