#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QString>

#include "analysis/noise_floor.h"
#include "element_data/message_sink.h"

class QPainter;
class QPrinter;

namespace molvane {

class ElementTable;

// What an open or save file dialog offers.
struct FileDialogRequest {
    enum class Mode { Open, Save };
    Mode mode = Mode::Open;
    std::string defaultExtension;  // ".dat"
    std::string initialName;       // may be empty, may be a full path
    // Descriptions and patterns, "Text file (*.txt)|*.txt|All files(*.*)|*.*||"
    std::string filter;
};

struct FileChoice {
    std::string fileName;  // name and extension only
    std::string fullPath;
};

// What the Noise Floor dialog tells about the floor it asks for: the rule
// that finds it when the field is left empty, which is the asking window's,
// and the unit of the spectrum's intensities ("Torr", "A"; empty when the
// spectrum names none).
struct NoiseFloorQuestion {
    NoiseFloorRule rule = kRankingNoiseFloor;
    std::string unit;
    friend bool operator==(const NoiseFloorQuestion&, const NoiseFloorQuestion&) = default;
};

// Everything the program asks of the user goes through here, so that the
// desktop program shows real boxes and dialogs and the tests answer them.
// ShowMessage (from MessageSink) shows a modal box with an OK button. The
// documents and views use this interface; the shell, which owns the
// dialogs, implements it.
class PlatformServices : public MessageSink {
public:
    // The program's own dialogs, run modally on the values given, which
    // change only on OK; true for OK.
    virtual bool RunCentralPeakDialog(int& centralPeak, int& maxAtoms) = 0;
    // Edits the table's selection itself, as the user chooses.
    virtual bool RunSelectElementsDialog(ElementTable& table, int& showUnused) = 0;
    virtual bool RunAccuracyDialog(int& accuracy) = 0;
    virtual bool RunNoiseFloorDialog(double& noiseFloor, const NoiseFloorQuestion& question) = 0;

    // A modal box with Yes and No; true for Yes.
    virtual bool AskYesNo(const std::string& text) = 0;
    // A file dialog; nothing when the user cancels.
    virtual std::optional<FileChoice> ChooseFile(const FileDialogRequest& request) = 0;
    // The system's print dialog on printer; true to print.
    virtual bool RunPrintDialog(QPrinter& printer) = 0;
    // The page set-up dialog on printer; true when the user accepted it.
    virtual bool RunPageSetupDialog(QPrinter& printer) = 0;
    // A modal print preview of printer's pages; paint draws them each time
    // the preview needs them.
    virtual void RunPrintPreview(QPrinter& printer, const std::function<void(QPrinter&)>& paint) = 0;
    // The wait cursor, shown while long work runs; calls nest.
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
};

// A save file dialog that asks before a file is replaced, as a desktop
// program does: when the chosen file exists, "Yes" takes it and "No" opens
// the dialog again on that name. Nothing when the user cancels.
// refusal, when given, says why a chosen file may not be taken (empty: it
// may); the user is told and the dialog opens again on that name, before
// any question about replacing it.
std::optional<FileChoice> ChooseFileToSave(PlatformServices& services, FileDialogRequest request,
                                           const std::function<std::string(const std::string& path)>& refusal = {});

// The question asked before an existing file is replaced.
std::string ReplaceQuestion(const std::string& path);

// Starts painting on printer. When the printer cannot be opened the user is
// told ("<file> could not be made." for a PDF file) and false returned.
bool BeginPrinting(QPainter& painter, QPrinter& printer, PlatformServices& services);

// File, Print: the print dialog on printer for the document named title,
// then paint. File, Print Preview: paint's pages in a preview.
void PrintDocument(PlatformServices& services, QPrinter& printer, const QString& title,
                   const std::function<void(QPrinter&)>& paint);
void PreviewDocument(PlatformServices& services, QPrinter& printer, const QString& title,
                     const std::function<void(QPrinter&)>& paint);

// Shows the wait cursor for as long as it lives.
class WaitCursor {
public:
    explicit WaitCursor(PlatformServices& services) : services_(services) { services_.BeginWaitCursor(); }
    ~WaitCursor() { services_.EndWaitCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    PlatformServices& services_;
};

}  // namespace molvane
