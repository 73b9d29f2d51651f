/*
 * Wraps PlatformServices calls into a save-file loop, the start of printing, and the Print and
 * Print Preview commands. ChooseFileToSave reopens the file dialog until the user cancels or picks
 * a path that passes refusal and, if that path is an existing non-folder file, agrees to replace
 * it. Each reopening starts on the path just turned down. BeginPrinting reports a failed start
 * through ShowMessage, and the two print commands set the printer's document name before the
 * dialog or preview runs.
 */
#include "document/qt/platform_services.h"

#include <filesystem>
#include <system_error>

#include <QPainter>
#include <QPrinter>

namespace molvane {

std::string ReplaceQuestion(const std::string& path)
{
    return path + " already exists.\nDo you want to replace it?";
}

std::optional<FileChoice> ChooseFileToSave(PlatformServices& services, FileDialogRequest request,
                                           const std::function<std::string(const std::string& path)>& refusal)
{
    // request is a copy, so forcing Save mode and rewriting initialName below leave the caller's
    // value untouched.
    request.mode = FileDialogRequest::Mode::Save;
    for (;;) {
        std::optional<FileChoice> choice = services.ChooseFile(request);
        if (!choice)
            return std::nullopt;
        // Refusal comes before the existence check, so a refused name is never offered for
        // replacement; an empty answer accepts the path.
        if (const std::string refused = refusal ? refusal(choice->fullPath) : std::string(); !refused.empty()) {
            services.ShowMessage(refused);
            request.initialName = choice->fullPath;
            continue;
        }
        // A folder is nothing to replace: writing there fails with its own message.
        std::error_code ignored;
        // The error_code overload does not throw; on an error the status is not one exists()
        // accepts, so the path is returned as new.
        const std::filesystem::file_status status = std::filesystem::status(choice->fullPath, ignored);
        if (!std::filesystem::exists(status) || std::filesystem::is_directory(status) ||
            services.AskYesNo(ReplaceQuestion(choice->fullPath)))
            return choice;
        // Answering No reopens the dialog on the same full path.
        request.initialName = choice->fullPath;
    }
}

bool BeginPrinting(QPainter& painter, QPrinter& printer, PlatformServices& services)
{
    if (painter.begin(&printer))
        return true;
    const std::string file = printer.outputFileName().toStdString();
    // Only a PDF target with a file name names that file; any other failure gets the generic
    // printer text.
    services.ShowMessage(printer.outputFormat() == QPrinter::PdfFormat && !file.empty()
                             ? file + " could not be made."
                             : std::string("The printer could not be opened."));
    return false;
}

void PrintDocument(PlatformServices& services, QPrinter& printer, const QString& title,
                   const std::function<void(QPrinter&)>& paint)
{
    printer.setDocName(title);
    if (services.RunPrintDialog(printer))
        paint(printer);
}

void PreviewDocument(PlatformServices& services, QPrinter& printer, const QString& title,
                     const std::function<void(QPrinter&)>& paint)
{
    printer.setDocName(title);
    services.RunPrintPreview(printer, paint);
}

}  // namespace molvane
