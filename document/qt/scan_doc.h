#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "analysis/gas_library.h"
#include "analysis/measured_spectrum.h"
#include "analysis/scan_explain.h"
#include "document/qt/background_work.h"

namespace molvane {

class PlatformServices;
class SharedElementTable;
struct ExplainSource;

// How a scan is explained; the defaults are molvane-cli's, so that a scan
// opened with them explains as `molvane-cli --explain FILE` does.
struct ScanSettings : ExplainSettings {
    int scan = 0;  // which scan of a file with several, from 1; 0: the last complete one
    // By ions alone (the command line's --ions); otherwise by the gas
    // library's gases first, then the ions they leave.
    bool byIons = false;
    friend bool operator==(const ScanSettings&, const ScanSettings&) = default;
};

// A scan file and its explanation: the model behind a Scan window. The
// explanation runs on a worker thread whenever the settings or the shared
// element selection change; until a new one is complete the last complete
// one stays, and a stopped one is dropped.
class CScanDoc : public QObject {
    Q_OBJECT

public:
    CScanDoc(SharedElementTable& elements, PlatformServices& services);
    ~CScanDoc() override;

    // How a read that Open started ended.
    // Trend: the file is a trend record, which the scan readers refuse
    // without a word, since it is no fault: it opens as a trend instead.
    enum class OpenOutcome { Read, Failed, Stopped, Trend };

    // Starts reading the scan at path (named as the user gave it, which the
    // report repeats) with the settings' scan on the worker thread; once it
    // is read it is explained. The path is the document's at once, so that
    // its window is titled with it. A file that cannot be read, or a trend
    // file, is refused with the reader's message naming the line, a stopped
    // read silently; either way the document is as it was. opened() says
    // how it ended.
    void Open(const std::string& path);
    // New settings; a new scan number reads the file again on the worker
    // while the scan shown stays. A scan that cannot be read is refused with
    // the reader's message, and the settings stay as they were. The
    // explanation starts again unless nothing changed.
    void SetSettings(const ScanSettings& settings);
    // The settings asked for last: while a scan is read, those it will be explained with.
    const ScanSettings& Settings() const { return reading_ ? *reading_ : settings_; }
    // The gas library the scan is explained with: the built-in one until
    // another is given (the program's choice, as molvane-cli --library
    // gives one); a new one explains the scan again.
    void SetGasLibrary(std::shared_ptr<const GasLibrary> library);
    const std::shared_ptr<const GasLibrary>& GasLibraryInUse() const { return library_; }
    // A scan is being read; and the document holds one, which it shows meanwhile.
    bool Reading() const { return reading_.has_value(); }
    bool HasScan() const { return hasScan_; }

    const std::string& Path() const { return path_; }
    const MeasuredSpectrum& Spectrum() const { return spectrum_; }
    // "air.txt", or "air.txt (scan 2 of 5)" for a file of several scans.
    QString Title() const;
    // The last complete explanation, with the settings and selection it
    // answers; nothing until the first one is done.
    const std::optional<ScanExplanation>& Explanation() const { return explanation_; }
    const ScanSettings& ExplainedWith() const;
    // The copy of the element table the explanation was made with, for its
    // formulas; nullptr while there is no explanation.
    const ElementTable* ExplainedTable() const;
    // The explanation was made with the default selection (none given):
    // its leftover ions from the elements vacuum systems hold.
    bool ExplainedWithDefaultElements() const;

    // How a scan is explained with settings: its gases and default
    // selection set up in table, the explanation's own copy. A Scan window
    // and the series of its file explain by this one rule.
    static ExplainSource ExplanationSource(ElementTable& table, const ScanSettings& settings, const GasLibrary* library);

    // The text report of the explanation, as molvane-cli --explain writes
    // it (with --ions when explained by ions); empty while there is none.
    std::string Report() const;

    // Options, Select Elements: the dialog on the shared selection, which
    // then explains every scan again.
    void OnSelectElements();

    // File, Save: writes the report to the file it was last saved to, or
    // asks for a name first. File, Save As: always asks. The scan file
    // itself is never written: choosing it asks for another name. True when
    // the report was written; on failure the user is told why, an existing
    // file is kept and the report keeps its old name.
    bool OnFileSave();
    bool OnFileSaveAs();
    // Where the report was last saved; empty until it is.
    const std::string& ReportPath() const { return reportPath_; }
    // The scan file the user opened, as the file system resolves it.
    bool IsScanFile(const std::string& path) const;
    // A name beside the scan, after it: "air.csv" and "-plot.png" give ".../air-plot.png".
    std::string NameBesideScan(const std::string& ending) const;
    // A save dialog for a file made from the scan, offering initialName
    // first. The scan itself is refused with "<path> is the scan being
    // explained.\n" and retry, before any question about replacing it, and
    // the dialog asked again. Nothing when the user cancels.
    std::optional<std::string> ChooseOutputFile(const std::string& initialName, const std::string& extension,
                                                const std::string& filter, const std::string& retry);

    bool Busy() const { return work_.Busy(); }
    WorkProgress Progress() const { return work_.Progress(); }
    void OnCancelWork() { work_.Cancel(); }
    // Waits for the work in progress and what it starts: a read, then its explanation.
    void WaitForWork();
    // Waits for the read in progress only; the explanation it starts goes on.
    void WaitForRead();

    SharedElementTable& elements;
    PlatformServices& services;

Q_SIGNALS:
    // The scan or its explanation changed.
    void changed();
    // A read or an explanation started, went on or ended.
    void workChanged();
    // The read that Open started ended.
    void opened(molvane::CScanDoc::OpenOutcome outcome);

private:
    struct Job;
    struct ReadJob;
    // Reads the scan of settings from path on the worker; opening: the
    // read of Open, which a failure undoes.
    void Read(const std::string& path, const ScanSettings& settings, bool opening);
    bool DoSave(bool askForName);
    void Explain();

    std::string path_;
    std::string scanPath_;  // the file of the scan shown; path_ differs while another is opened
    std::string reportPath_;
    int showUnused_ = 0;  // the Select Elements dialog's choice for this window
    std::shared_ptr<const GasLibrary> library_;
    ScanSettings settings_;  // those of the scan shown and its explanation
    std::optional<ScanSettings> reading_;  // while a scan is read: the settings asked for
    bool hasScan_ = false;
    bool explainAfterRead_ = false;  // the read stands in for an explanation still to be made
    MeasuredSpectrum spectrum_;
    std::optional<ScanExplanation> explanation_;
    // What the explanation was made from (element table, scan, settings):
    // the report names them, and the user may change them meanwhile.
    std::shared_ptr<const Job> explainedJob_;
    BackgroundWork work_;
};

}  // namespace molvane
