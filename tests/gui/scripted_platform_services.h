#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/dialog_services.h"

class QWidget;

namespace molvane {

// Platform services for tests: records what the program shows and answers
// from scripts queued beforehand. A dialog, question or file dialog with no
// answer left is cancelled and noted in unexpected.
class ScriptedPlatformServices final : public DialogServices {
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
    // Records what the Noise Floor dialog is asked with, then runs it.
    bool RunNoiseFloorDialog(double& noiseFloor, const NoiseFloorQuestion& question) override;

    // Runs with the dialog filled and open; clicks and types as a user would
    // and returns when the dialog should have closed. The dialog's result
    // (QDialog::Accepted after a successful OK) is what RunDialog returns.
    using DialogScript = std::function<void(ModalDialog&)>;

    std::deque<DialogScript> dialogScripts;
    std::deque<bool> yesNoAnswers;
    std::deque<std::optional<FileChoice>> fileChoices;
    // Answers the print and page set-up dialogs: sets up the printer as a
    // user would and returns true for OK.
    using PrinterScript = std::function<bool(QPrinter&)>;
    std::deque<PrinterScript> printDialogScripts;
    std::deque<PrinterScript> pageSetupScripts;
    // Runs while a real preview window shows, before it closes.
    std::function<void(QWidget& preview)> previewScript;
    // Called as each message is shown, before it is recorded.
    std::function<void(const std::string&)> onMessage;

    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<std::string> dialogTitles;
    std::vector<NoiseFloorQuestion> noiseFloorQuestions;
    std::vector<FileDialogRequest> fileRequests;
    int printDialogsShown = 0;
    int pageSetupsShown = 0;
    int previewsShown = 0;
    std::vector<std::string> unexpected;
    int waitCursorDepth = 0;
    int waitCursorShown = 0;  // how often the wait cursor appeared
};

}  // namespace molvane
