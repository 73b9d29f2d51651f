#include "document/qt/scan_doc.h"

#include <filesystem>

#include "document/explain_report.h"
#include "document/qt/platform_services.h"
#include "document/qt/shared_element_table.h"

namespace molvane {

// One explanation on the worker thread, with its own copies of what it reads.
struct CScanDoc::Job {
    Job(const ElementTable& shared, const MeasuredSpectrum& scan, const ScanSettings& asked)
        : table(shared.Snapshot()), spectrum(scan), settings(asked)
    {
        options.maxAtoms = settings.maxAtoms;
        options.noiseFloor = settings.noiseFloor;
        options.doublyCharged = settings.doublyCharged;
    }

    void Run(WorkControl& control)
    {
        explanation = ExplainScan(table, spectrum, options, [&control](long long done, long long total) {
            control.total.store(static_cast<std::uint64_t>(std::max(0LL, total)), std::memory_order_relaxed);
            control.done.store(done, std::memory_order_relaxed);
            return !control.cancel.load(std::memory_order_relaxed);
        });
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

}  // namespace molvane
