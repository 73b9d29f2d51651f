/*
 * Puts the program's dialogs on Qt: message boxes and the yes/no question, the file chooser, the
 * print, page set-up and preview dialogs, and the application's override cursor. The message
 * boxes, the file chooser and the print, page set-up and preview dialogs take the active window as
 * parent, and the message boxes share one caption. ChooseFile turns the pipe-separated filter of a
 * request into Qt name filters through NameFilters. It also keeps the folder of each accepted file
 * in lastFolder_, where the next dialog opens unless the request names an absolute file.
 */
#include "shell/qt_platform_services.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "shell/modal_dialog.h"

namespace molvane {

namespace {

const QString kCaption = "Molvane";

}  // namespace

// The string is read as description and pattern pairs, and reading stops at the first empty
// description or when fewer than two parts remain. "Text file (*.txt)|*.txt|All files(*.*)|*.*||"
// splits into six parts. The first pair stays as it is, the second becomes "All files(*.*) (*)",
// and the empty third description ends the loop.
QStringList NameFilters(const std::string& filter)
{
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString pattern = parts[i + 1];
        // "*.*" means every file, also those without a dot in the name.
        pattern.replace("*.*", "*");
        // Qt separates the patterns of one filter by spaces, so "*.csv;*.txt" becomes "*.csv
        // *.txt".
        pattern.replace(';', ' ');
        // A description that ends in its own pattern is a Qt filter as it is.
        const QString& description = parts[i];
        filters << (description.endsWith("(" + pattern + ")") ? description : description + " (" + pattern + ")");
    }
    return filters;
}

void QtPlatformServices::ShowMessage(const std::string& text)
{
    QMessageBox::warning(QApplication::activeWindow(), kCaption, QString::fromStdString(text));
}

bool QtPlatformServices::AskYesNo(const std::string& text)
{
    // Yes is the default button; only Yes gives true, any other way of closing the box gives
    // false.
    return QMessageBox::warning(QApplication::activeWindow(), kCaption, QString::fromStdString(text),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

int QtPlatformServices::RunDialog(ModalDialog& dialog)
{
    return dialog.exec();
}

std::optional<FileChoice> QtPlatformServices::ChooseFile(const FileDialogRequest& request)
{
    QFileDialog dialog(QApplication::activeWindow());
    const bool save = request.mode == FileDialogRequest::Mode::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile accepts a name that does not exist yet in both modes, so an open request can also
    // return a path that does not exist.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(NameFilters(request.filter));
    QString suffix = QString::fromStdString(request.defaultExtension);
    // Qt takes the suffix without its dot: ".csv" becomes "csv", which the dialog appends to a
    // typed name that has none.
    if (suffix.startsWith('.'))
        suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    // Whether replacing a file needs a question is the caller's to decide
    // (ChooseFileToSave asks); the selection file of the View menu is
    // replaced without one.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QFileInfo initial(QString::fromStdString(request.initialName));
    // An absolute initial name decides the folder; a relative one leaves it to lastFolder_, and
    // with neither the dialog keeps Qt's own starting folder.
    if (!request.initialName.empty() && initial.isAbsolute())
        dialog.setDirectory(initial.absolutePath());
    else if (!lastFolder_.isEmpty())
        dialog.setDirectory(lastFolder_);
    if (!request.initialName.empty())
        dialog.selectFile(initial.fileName());
    // Cancel or an empty selection returns nothing and leaves lastFolder_ as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QFileInfo chosen(dialog.selectedFiles().constFirst());
    lastFolder_ = chosen.absolutePath();
    return FileChoice{chosen.fileName().toStdString(), chosen.absoluteFilePath().toStdString()};
}

bool QtPlatformServices::RunPrintDialog(QPrinter& printer)
{
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    // The view prints one page.
    dialog.setMinMax(1, 1);
    return dialog.exec() == QDialog::Accepted;
}

bool QtPlatformServices::RunPageSetupDialog(QPrinter& printer)
{
    QPageSetupDialog dialog(&printer, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
}

void QtPlatformServices::RunPrintPreview(QPrinter& printer, const std::function<void(QPrinter&)>& paint)
{
    QPrintPreviewDialog dialog(&printer, QApplication::activeWindow());
    // paint is captured by reference; the connection ends with dialog at the end of this function,
    // while paint is still alive.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&paint](QPrinter* target) { paint(*target); });
    dialog.exec();
}

void QtPlatformServices::BeginWaitCursor()
{
    // Qt stacks override cursors, so each BeginWaitCursor needs its own EndWaitCursor before the
    // normal cursor returns.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtPlatformServices::EndWaitCursor()
{
    QApplication::restoreOverrideCursor();
}

}  // namespace molvane
