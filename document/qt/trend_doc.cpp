/*
 * Reads a trend file, or explains every scan of a scan file as a series, on a worker thread and
 * keeps the result for a Trend window. Open and OpenSeries copy their inputs into a shared job,
 * hand BackgroundWork a worker step and a completion step, and emit changed() at once so the
 * window can show that it is reading. The completion step clears reading_, then either stores the
 * trend in set_ and emits opened(Read), or emits opened(Stopped) or opened(Failed), with a message
 * only for Failed. PlotData, Csv and ScanAt read set_ afterwards, and the output-name helpers work
 * from path_.
 */
#include "document/qt/trend_doc.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include <QFileInfo>

#include "analysis/scan_layouts.h"
#include "analysis/scan_series.h"
#include "document/qt/platform_services.h"
#include "document/trend_report.h"

namespace molvane {

CTrendDoc::CTrendDoc(PlatformServices& services) : services(services)
{
    // Progress and state changes of the worker reach listeners as this document's workChanged
    // signal.
    connect(&work_, &BackgroundWork::changed, this, &CTrendDoc::workChanged);
}

CTrendDoc::~CTrendDoc() = default;

void CTrendDoc::Open(const std::string& path)
{
    struct Job {
        std::string path;
        TrendSet set;
        SpectrumReadResult result;
    };
    // Held by shared_ptr in both lambdas, so the worker can fill it and the completion step can
    // read it after Open has returned.
    auto job = std::make_shared<Job>();
    job->path = path;
    // Set before the work starts so Title and PlotData already show "Reading <name>..." while the
    // file is read.
    path_ = path;
    reading_ = true;
    // The worker lambda captures only the job and touches no member of the document; only the
    // completion step, which captures this, changes the document.
    work_.Start([job](WorkControl& control) { job->result = ReadTrendFile(job->path, job->set, {}, &control); },
                [this, job](bool cancelled) {
                    reading_ = false;
                    // A read counts as stopped when the work was cancelled or when the reader
                    // itself returned kReadStopped; either way opened() says Stopped and no
                    // message is shown.
                    const bool stopped = cancelled || job->result.message == kReadStopped;
                    if (stopped || !job->result.ok) {
                        Q_EMIT changed();
                        Q_EMIT opened(stopped ? OpenOutcome::Stopped : OpenOutcome::Failed);
                        if (!stopped)
                            services.ShowMessage(job->path + " could not be read.\n" + job->result.message);
                        return;
                    }
                    // Moved into a shared const set so the plot columns made by PlotData can share
                    // it and keep it alive.
                    set_ = std::make_shared<const TrendSet>(std::move(job->set));
                    Q_EMIT changed();
                    Q_EMIT opened(OpenOutcome::Read);
                });
    Q_EMIT changed();
}

void CTrendDoc::OpenSeries(const std::string& path, const ElementTable& table, const ExplainOptions& options,
                           std::shared_ptr<const void> keepAlive)
{
    struct Job {
        // The worker explains against its own snapshot of the table, so changes made to the shared
        // table meanwhile do not reach this run.
        Job(std::string file, const ElementTable& shared, const ExplainOptions& asked)
            : path(std::move(file)), table(shared.Snapshot()), options(asked)
        {
        }
        std::string path;
        ElementTable table;
        ExplainOptions options;
        SeriesTrend trend;
        SpectrumReadResult result;
        bool stopped = false;
        std::shared_ptr<const void> keepAlive;
    };
    auto job = std::make_shared<Job>(path, table, options);
    // Stored in the job so what options point to lives as long as the job, which both lambdas
    // hold.
    job->keepAlive = std::move(keepAlive);
    path_ = path;
    series_ = true;
    reading_ = true;
    work_.Start(
        [job](WorkControl& control) {
            ScanSet scans;
            job->result = ReadScanSetFile(job->path, scans, &control);
            // A failed read ends the worker early; the completion step sees result.ok false and
            // reports Failed with the reader's message.
            if (!job->result.ok)
                return;
            const SeriesExplanation series = ExplainSeries(job->table, scans, job->options, {}, &control);
            // Cancelling ExplainSeries shows in its result, not in the read message, so it is
            // carried to the completion step in stopped.
            job->stopped = series.cancelled;
            job->trend = SeriesAsTrend(series, scans.layout);
        },
        [this, job](bool cancelled) {
            reading_ = false;
            const bool stopped = cancelled || job->stopped || job->result.message == kReadStopped;
            if (stopped || !job->result.ok) {
                Q_EMIT changed();
                Q_EMIT opened(stopped ? OpenOutcome::Stopped : OpenOutcome::Failed);
                if (!stopped)
                    services.ShowMessage(job->path + " could not be read.\n" + job->result.message);
                return;
            }
            // Besides the trend, a series fills scanOfRow_ for ScanAt and scanNumbers_ for
            // PlotData.
            set_ = std::make_shared<const TrendSet>(std::move(job->trend.set));
            scanOfRow_ = std::move(job->trend.scanOfRow);
            scanNumbers_ = job->trend.scanNumbers;
            Q_EMIT changed();
            Q_EMIT opened(OpenOutcome::Read);
        });
    Q_EMIT changed();
}

std::optional<int> CTrendDoc::ScanAt(double time) const
{
    // Needs one scan per row; a trend file has no scanOfRow_ and so gives none.
    if (!set_ || scanOfRow_.empty() || set_->times.size() != scanOfRow_.size())
        return std::nullopt;
    const std::vector<double>& times = set_->times;
    const auto after = std::lower_bound(times.begin(), times.end(), time);
    std::size_t i = static_cast<std::size_t>(after - times.begin());
    // Picks the nearer neighbour: with times {0, 10, 20} and time 14, lower_bound gives 2, and 14
    // - 10 = 4 < 20 - 14 = 6 steps back to row 1; a time past the end steps back to the last row,
    // and a tie keeps the later row.
    if (i == times.size() || (i > 0 && time - times[i - 1] < times[i] - time))
        --i;
    return scanOfRow_[i];
}

QString CTrendDoc::Title() const
{
    const QString name = QString::fromStdString(std::filesystem::path(path_).filename().string());
    return IsSeries() ? name + " \u2013 series" : name;
}

TrendPlotData CTrendDoc::PlotData() const
{
    TrendPlotData data;
    // While nothing has been read, the plot shows this text: the reading notice during a read, "No
    // trend" after a failure.
    data.emptyText = reading_ ? "Reading " + Title() + "..." : QString("No trend");
    if (!set_)
        return data;
    data.unit = QString::fromStdString(set_->unit);
    data.scanNumbers = scanNumbers_;
    // Without a clock start, times are shown counted from the start of the trend.
    if (set_->start && set_->start->clock)
        data.clockStart = set_->start->seconds;
    for (const TrendChannel& channel : set_->channels) {
        TrendPlotData::Channel shown;
        shown.name = QString::fromStdString(channel.label);
        if (!channel.unit.empty())
            shown.name += " [" + QString::fromStdString(channel.unit) + "]";
        // Views into the trend the document holds, which they keep alive.
        shown.times = TrendPlotData::Column(set_, &set_->TimesOf(channel));
        shown.values = TrendPlotData::Column(set_, &channel.values);
        data.channels.push_back(std::move(shown));
    }
    return data;
}

std::string CTrendDoc::Csv(const TrendPlotData& shown) const
{
    if (!set_)
        return {};
    TrendCsvView view;
    // One flag per plotted channel, in channel order, so the CSV keeps only the channels visible
    // in the plot and only its window.
    for (const TrendPlotData::Channel& channel : shown.channels)
        view.shown.push_back(channel.visible);
    view.window = shown.window;
    std::ostringstream out;
    WriteTrendCsv(*set_, out, view);
    return out.str();
}

std::string CTrendDoc::NameBesideTrend(const std::string& ending) const
{
    // The error_code overload does not throw; on failure it gives an empty path, and the result is
    // just ending. With path_ "data/leak-check.txt" and "-plot.png" the result is "<working
    // dir>/data/leak-check-plot.png".
    std::error_code absoluteError;
    const std::filesystem::path trend = std::filesystem::absolute(path_, absoluteError);
    return (trend.parent_path() / (trend.stem().string() + ending)).string();
}

std::optional<std::string> CTrendDoc::ChooseOutputFile(const std::string& initialName, const std::string& extension,
                                                       const std::string& filter)
{
    // Canonical paths match the same file reached by another spelling or a link; for a file that
    // does not exist canonicalFilePath is empty, which turns the check off.
    const QString trend = QFileInfo(QString::fromStdString(path_)).canonicalFilePath();
    const std::optional<FileChoice> choice = ChooseFileToSave(
        services, {FileDialogRequest::Mode::Save, extension, initialName, filter}, [&trend](const std::string& path) {
            const bool same = !trend.isEmpty() && QFileInfo(QString::fromStdString(path)).canonicalFilePath() == trend;
            return same ? path + " is the trend being shown.\nChoose another name." : std::string();
        });
    if (!choice)
        return std::nullopt;
    return choice->fullPath;
}

void CTrendDoc::WaitForWork()
{
    // Busy is asked again after each Wait, so this returns only once no work is running.
    while (work_.Busy())
        work_.Wait();
}

}  // namespace molvane
