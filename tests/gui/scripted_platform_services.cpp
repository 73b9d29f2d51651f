/*
 * Stands in for the platform's dialogs in GUI tests, answering most requests from queues of
 * scripted answers that a test fills beforehand. Each call records what was asked, whether text,
 * dialog title, file request or a counter, so the test can check it afterwards. When a queue is
 * empty, the call logs an entry in unexpected and returns the cancelling answer: false, Rejected
 * or no file. Queued answers are used in order, one per call.
 */
#include "gui/scripted_platform_services.h"

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "shell/modal_dialog.h"

namespace molvane {

void ScriptedPlatformServices::ShowMessage(const std::string& text)
{
    // The hook runs before the text is recorded, so a callback sees messages without the current
    // one.
    if (onMessage)
        onMessage(text);
    messages.push_back(text);
}

bool ScriptedPlatformServices::AskYesNo(const std::string& text)
{
    questions.push_back(text);
    if (yesNoAnswers.empty()) {
        unexpected.push_back("question: " + text);
        return false;
    }
    // Answers are taken from the front: with queued {true, false}, the first question gets true
    // and the second false.
    const bool answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
}

int ScriptedPlatformServices::RunDialog(ModalDialog& dialog)
{
    const std::string title = dialog.windowTitle().toStdString();
    dialogTitles.push_back(title);
    if (dialogScripts.empty()) {
        unexpected.push_back("dialog: " + title);
        return QDialog::Rejected;
    }
    // The script is taken off the queue before it runs, so a nested dialog it opens gets the next
    // queued script.
    const DialogScript script = std::move(dialogScripts.front());
    dialogScripts.pop_front();
    // Like a modal loop, hand the activation back when the dialog closes.
    QWidget* previous = QApplication::activeWindow();
    // A script that hides the dialog without calling done then reports Rejected, not a result left
    // from earlier use.
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    script(dialog);
    // A dialog the script left visible is logged and closed as Rejected, which also hides it.
    if (dialog.isVisible()) {
        unexpected.push_back("dialog left open: " + title);
        dialog.done(QDialog::Rejected);
    }
    if (previous != nullptr)
        previous->activateWindow();
    return dialog.result();
}

std::optional<FileChoice> ScriptedPlatformServices::ChooseFile(const FileDialogRequest& request)
{
    fileRequests.push_back(request);
    if (fileChoices.empty()) {
        unexpected.push_back("file dialog: " + request.filter);
        return std::nullopt;
    }
    std::optional<FileChoice> choice = std::move(fileChoices.front());
    fileChoices.pop_front();
    return choice;
}

bool ScriptedPlatformServices::RunPrintDialog(QPrinter& printer)
{
    ++printDialogsShown;
    if (printDialogScripts.empty()) {
        unexpected.push_back("print dialog");
        return false;
    }
    const PrinterScript script = std::move(printDialogScripts.front());
    printDialogScripts.pop_front();
    return script(printer);
}

bool ScriptedPlatformServices::RunPageSetupDialog(QPrinter& printer)
{
    ++pageSetupsShown;
    if (pageSetupScripts.empty()) {
        unexpected.push_back("page setup dialog");
        return false;
    }
    const PrinterScript script = std::move(pageSetupScripts.front());
    pageSetupScripts.pop_front();
    return script(printer);
}

void ScriptedPlatformServices::RunPrintPreview(QPrinter& printer, const std::function<void(QPrinter&)>& paint)
{
    // The real preview window, shown without its modal loop: it draws its
    // pages as it would for a user.
    ++previewsShown;
    QPrintPreviewDialog dialog(&printer, QApplication::activeWindow());
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&paint](QPrinter* target) { paint(*target); });
    dialog.resize(900, 700);
    dialog.show();
    // Handles pending events so the preview can request and draw its pages before previewScript
    // runs.
    QApplication::processEvents();
    if (previewScript)
        previewScript(dialog);
    dialog.close();
}

bool ScriptedPlatformServices::RunNoiseFloorDialog(double& noiseFloor, const NoiseFloorQuestion& question)
{
    noiseFloorQuestions.push_back(question);
    // The question is only recorded; the answer comes from the base class behaviour.
    return DialogServices::RunNoiseFloorDialog(noiseFloor, question);
}

void ScriptedPlatformServices::BeginWaitCursor()
{
    // Depth returns to zero when begins and ends balance, while waitCursorShown counts every
    // begin.
    ++waitCursorDepth;
    ++waitCursorShown;
}

void ScriptedPlatformServices::EndWaitCursor()
{
    --waitCursorDepth;
}

}  // namespace molvane
