#include "document/qt/scan_doc.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include <QFileInfo>

#include "analysis/gas_library.h"
#include "document/explain_report.h"
#include "document/explain_setup.h"
#include "element_data/file_io.h"
#include "document/qt/platform_services.h"
#include "document/qt/shared_element_table.h"

namespace molvane {

// One explanation on the worker thread, with its own copies of what it reads.
struct CScanDoc::Job {
    Job(const ElementTable& shared, const MeasuredSpectrum& scan, const ScanSettings& asked,
        std::shared_ptr<const GasLibrary> gases)
        : table(shared.Snapshot()), spectrum(scan), settings(asked), library(std::move(gases))
    {
        source = ExplanationSource(table, settings, library.get());
    }

    void Run(WorkControl& control)
    {
        explanation = ExplainScan(table, spectrum, source.options, &control);
    }

    ElementTable table;
    MeasuredSpectrum spectrum;
    ScanSettings settings;
    std::shared_ptr<const GasLibrary> library;  // the report names it, after the user may have chosen another
    ExplainSource source;  // its file and spectrum are named when the report is made
    ScanExplanation explanation;
};

// One read of a scan file on the worker thread.
struct CScanDoc::ReadJob {
    std::string path;
    int scan = 0;
    MeasuredSpectrum spectrum;
    SpectrumReadResult result;
};

ExplainSource CScanDoc::ExplanationSource(ElementTable& table, const ScanSettings& settings, const GasLibrary* library)
{
    ExplainSource source;
    static_cast<ExplainSettings&>(source.options) = settings;
    SetUpExplanation(table, source, library, settings.byIons);
    return source;
}

CScanDoc::CScanDoc(SharedElementTable& elements, PlatformServices& services)
    // The built-in library lives as long as the program: it is shared, not owned.
    : elements(elements), services(services), library_(std::shared_ptr<const GasLibrary>(), &BuiltInGasLibrary())
{
    // A new selection explains the scan again; a scan being read is explained once it is in.
    connect(&elements, &SharedElementTable::changed, this, [this] {
        if (reading_)
            explainAfterRead_ = true;
        else if (hasScan_)
            Explain();
    });
    connect(&work_, &BackgroundWork::changed, this, &CScanDoc::workChanged);
}

CScanDoc::~CScanDoc() = default;

const ScanSettings& CScanDoc::ExplainedWith() const
{
    static const ScanSettings none;
    return explainedJob_ ? explainedJob_->settings : none;
}

const ElementTable* CScanDoc::ExplainedTable() const
{
    return explainedJob_ ? &explainedJob_->table : nullptr;
}

bool CScanDoc::ExplainedWithDefaultElements() const
{
    return explainedJob_ && explainedJob_->source.defaultElements;
}

void CScanDoc::Open(const std::string& path)
{
    Read(path, Settings(), true);
}

void CScanDoc::SetSettings(const ScanSettings& asked)
{
    ScanSettings settings = asked;
    // The scan shown, named by its number, is no new scan to read.
    if (hasScan_ && settings.scan == spectrum_.scanIndex)
        settings.scan = settings_.scan;
    if (settings == Settings())
        return;
    if (reading_ && settings.scan == reading_->scan) {
        // The scan being read is explained with these once it is in.
        *reading_ = settings;
        Q_EMIT changed();
        return;
    }
    const bool shownScan = hasScan_ && settings.scan == settings_.scan;
    if (!shownScan && (hasScan_ || reading_)) {
        Read(path_, settings, !hasScan_);
        return;
    }
    // Back to the scan shown (or no file yet): a read in progress is not wanted.
    if (reading_) {
        work_.Drop();
        reading_.reset();
    }
    settings_ = settings;
    Q_EMIT changed();
    if (hasScan_)
        Explain();
}

void CScanDoc::Read(const std::string& path, const ScanSettings& settings, bool opening)
{
    auto job = std::make_shared<ReadJob>();
    job->path = path;
    job->scan = settings.scan;
    // The window is titled with the file while it is read; a failure gives the old name back.
    path_ = path;
    // An explanation the read replaces is wanted again should the read fail.
    if (work_.Busy() && !reading_)
        explainAfterRead_ = true;
    reading_ = settings;
    work_.Start([job](WorkControl& control) {
                    job->result = ReadMeasuredSpectrumFile(job->path, job->spectrum, {job->scan}, &control);
                },
                [this, job, opening](bool cancelled) {
                    const ScanSettings asked = *reading_;
                    reading_.reset();
                    const bool explainAgain = std::exchange(explainAfterRead_, false);
                    if (cancelled || !job->result.ok) {
                        path_ = scanPath_;
                        Q_EMIT changed();
                        const bool stopped = cancelled || job->result.message == kReadStopped;
                        const bool trend = opening && job->result.message == kTrendRecord;
                        if (opening)
                            Q_EMIT opened(stopped ? OpenOutcome::Stopped : trend ? OpenOutcome::Trend : OpenOutcome::Failed);
                        if (stopped || trend)
                            return;
                        services.ShowMessage(job->path + " could not be read.\n" + job->result.message);
                        // Esc stops all the work; a failed read only the read.
                        if (explainAgain && hasScan_)
                            Explain();
                        return;
                    }
                    spectrum_ = std::move(job->spectrum);
                    scanPath_ = job->path;
                    settings_ = asked;
                    hasScan_ = true;
                    if (opening) {
                        explanation_.reset();
                        explainedJob_.reset();
                    }
                    Q_EMIT changed();
                    Explain();
                    if (opening)
                        Q_EMIT opened(OpenOutcome::Read);
                });
    Q_EMIT changed();
}

void CScanDoc::WaitForWork()
{
    while (work_.Busy())
        work_.Wait();
}

void CScanDoc::WaitForRead()
{
    while (reading_ && work_.Busy())
        work_.Wait();
}

void CScanDoc::SetGasLibrary(std::shared_ptr<const GasLibrary> library)
{
    if (library == nullptr || library == library_)
        return;
    library_ = std::move(library);
    if (reading_)
        explainAfterRead_ = true;
    else if (hasScan_)
        Explain();
}

void CScanDoc::Explain()
{
    auto job = std::make_shared<Job>(elements.table, spectrum_, settings_, library_);
    work_.Start([job](WorkControl& control) { job->Run(control); },
                [this, job](bool cancelled) {
                    // A stopped explanation is not the whole answer: the last complete one stays.
                    if (cancelled || job->explanation.cancelled)
                        return;
                    explanation_ = std::move(job->explanation);
                    explainedJob_ = job;
                    Q_EMIT changed();
                });
}

QString CScanDoc::Title() const
{
    return QString::fromStdString(spectrum_.NameWithScan(std::filesystem::path(path_).filename().string()));
}

std::string CScanDoc::Report() const
{
    if (!explanation_ || !explainedJob_)
        return {};
    ExplainSource source = explainedJob_->source;
    source.fileName = path_;
    source.spectrum = &explainedJob_->spectrum;
    return BuildExplainReport(explainedJob_->table, source, *explanation_);
}

bool CScanDoc::IsScanFile(const std::string& path) const
{
    const QString scan = QFileInfo(QString::fromStdString(path_)).canonicalFilePath();
    return !scan.isEmpty() && QFileInfo(QString::fromStdString(path)).canonicalFilePath() == scan;
}

void CScanDoc::OnSelectElements()
{
    (void)elements.OnSelectElements(showUnused_);
}

std::string CScanDoc::NameBesideScan(const std::string& ending) const
{
    std::error_code absoluteError;  // then the name as given
    const std::filesystem::path scan = std::filesystem::absolute(path_, absoluteError);
    return (scan.parent_path() / (scan.stem().string() + ending)).string();
}

std::optional<std::string> CScanDoc::ChooseOutputFile(const std::string& initialName, const std::string& extension,
                                                      const std::string& filter, const std::string& retry)
{
    const std::optional<FileChoice> choice = ChooseFileToSave(
        services, {FileDialogRequest::Mode::Save, extension, initialName, filter}, [this, &retry](const std::string& path) {
            return IsScanFile(path) ? path + " is the scan being explained.\n" + retry : std::string();
        });
    if (!choice)
        return std::nullopt;
    return choice->fullPath;
}

bool CScanDoc::OnFileSave()
{
    return DoSave(reportPath_.empty());
}

bool CScanDoc::OnFileSaveAs()
{
    return DoSave(true);
}

bool CScanDoc::DoSave(bool askForName)
{
    if (!explanation_)
        return false;
    std::string path = reportPath_;
    if (askForName) {
        const std::optional<std::string> chosen =
            ChooseOutputFile(reportPath_.empty() ? NameBesideScan("-explained.txt") : reportPath_, ".txt",
                             "Text report (*.txt)|*.txt|All files(*.*)|*.*||", "Choose another name for the report.");
        if (!chosen)
            return false;
        path = *chosen;
    }
    // Replaced atomically: a failed save leaves the previous file as it was.
    const WriteOutcome outcome = WriteFileReplacing(path, Report());
    if (!outcome.ok) {
        services.ShowMessage(path + " could not be saved.\n" + outcome.error);
        return false;
    }
    reportPath_ = path;
    return true;
}

}  // namespace molvane
