#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/platform_services.h"

namespace molvane {

// Platform services for tests: records what the program shows and answers
// from scripts queued beforehand. A dialog, question or file dialog with no
// answer left is cancelled and noted in unexpected.
class ScriptedPlatformServices final : public PlatformServices {
public:
    void ShowMessage(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    int RunDialog(ModalDialog& dialog) override;
    std::optional<FileChoice> ChooseFile(const FileDialogRequest& request) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

    // Runs with the dialog filled and open; clicks and types as a user would
    // and returns when the dialog should have closed. The dialog's result
    // (QDialog::Accepted after a successful OK) is what RunDialog returns.
    using DialogScript = std::function<void(ModalDialog&)>;

    std::deque<DialogScript> dialogScripts;
    std::deque<bool> yesNoAnswers;
    std::deque<std::optional<FileChoice>> fileChoices;
    // Called as each message is shown, before it is recorded.
    std::function<void(const std::string&)> onMessage;

    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<std::string> dialogTitles;
    std::vector<FileDialogRequest> fileRequests;
    std::vector<std::string> unexpected;
    int waitCursorDepth = 0;
    int waitCursorShown = 0;  // how often the wait cursor appeared
};

}  // namespace molvane
