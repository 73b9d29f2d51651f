#include "document/qt/scan_doc.h"

#include <algorithm>
#include <filesystem>

#include <QFileInfo>

#include "document/explain_report.h"
#include "element_data/file_io.h"
#include "document/qt/platform_services.h"
#include "document/qt/shared_element_table.h"

namespace molvane {

// One explanation on the worker thread, with its own copies of what it reads.
struct CScanDoc::Job {
    Job(const ElementTable& shared, const MeasuredSpectrum& scan, const ScanSettings& asked)
        : table(shared.Snapshot()), spectrum(scan), settings(asked)
    {
        static_cast<ExplainSettings&>(options) = settings;
    }

    void Run(WorkControl& control)
    {
        explanation = ExplainScan(table, spectrum, options, &control);
    }

    ElementTable table;
    MeasuredSpectrum spectrum;
    ScanSettings settings;
    ExplainOptions options;
    ScanExplanation explanation;
};

CScanDoc::CScanDoc(SharedElementTable& elements, PlatformServices& services)
    : elements(elements), services(services)
{
    // A new selection explains the scan again.
    connect(&elements, &SharedElementTable::changed, this, [this] {
        if (!path_.empty())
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

bool CScanDoc::Read(const std::string& path, int scan, MeasuredSpectrum& spectrum)
{
    SpectrumReadResult read;
    {
        WaitCursor wait(services);
        read = ReadMeasuredSpectrumFile(path, spectrum, {scan});
    }
    if (!read.ok) {
        services.ShowMessage(path + " could not be read.\n" + read.message);
        return false;
    }
    return true;
}

bool CScanDoc::Open(const std::string& path)
{
    MeasuredSpectrum spectrum;
    if (!Read(path, settings_.scan, spectrum))
        return false;
    path_ = path;
    spectrum_ = std::move(spectrum);
    explanation_.reset();
    explainedJob_.reset();
    Q_EMIT changed();
    Explain();
    return true;
}

bool CScanDoc::SetSettings(const ScanSettings& settings)
{
    if (settings == settings_)
        return true;
    if (settings.scan != settings_.scan && !path_.empty()) {
        MeasuredSpectrum spectrum;
        if (!Read(path_, settings.scan, spectrum))
            return false;
        spectrum_ = std::move(spectrum);
    }
    settings_ = settings;
    Q_EMIT changed();
    if (!path_.empty())
        Explain();
    return true;
}

void CScanDoc::Explain()
{
    auto job = std::make_shared<Job>(elements.table, spectrum_, settings_);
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
    ExplainSource source;
    source.fileName = path_;
    source.spectrum = &explainedJob_->spectrum;
    source.options = explainedJob_->options;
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
