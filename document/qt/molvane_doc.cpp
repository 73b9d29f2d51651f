#include "document/qt/molvane_doc.h"

#include <algorithm>

#include <QFileInfo>

#include "analysis/noise_floor.h"
#include "document/explain_setup.h"
#include "document/qt/platform_services.h"
#include "document/qt/shared_element_table.h"

namespace molvane {

// One analysis on the worker thread: its own copy of everything it reads.
struct CMolvaneDoc::Job {
    Job(const ElementTable& shared, AnalysisRequest asked)
        : table(shared.Snapshot()), analysis(table), request(std::move(asked))
    {
        if (request.vacuumByDefault)
            SelectVacuumElements(table);
        analysis.centralPeak = request.centralPeak;
        analysis.maxAtoms = request.maxAtoms;
        analysis.spectrum = request.spectrum;
        analysis.spectrumName = request.spectrumName;
        analysis.noiseFloor = request.noiseFloor;
        analysis.possibleOnly = request.possibleOnly;
        analysis.vacuumByDefault = request.vacuumByDefault;
        // With the work off the window's thread, every composition is
        // scored unless the user stops it.
        analysis.rankingLimits.timeBudget = kNoTimeBudget;
    }

    void Run(WorkControl& control)
    {
        analysis.rankingLimits.work = &control;
        analysis.RunAnalysis();
    }

    ElementTable table;
    PeakAnalysis analysis;
    const AnalysisRequest request;
};

CMolvaneDoc::CMolvaneDoc(SharedElementTable& elements, PlatformServices& services, QString title)
    : PeakAnalysis(elements.table), elements(elements), services(services), title_(std::move(title))
{
    // The shared table is part of what every document shows.
    connect(&elements, &SharedElementTable::changed, this, &CMolvaneDoc::changed);
    connect(&work_, &BackgroundWork::changed, this, &CMolvaneDoc::workChanged);
}

// The work is stopped and its thread joined as work_ goes, before the document.
CMolvaneDoc::~CMolvaneDoc() = default;

AnalysisRequest CMolvaneDoc::Requested() const
{
    if (job_)
        return job_->request;
    return {centralPeak, maxAtoms, spectrum, spectrumName, noiseFloor, possibleOnly, vacuumByDefault};
}

const std::optional<MeasuredSpectrum>& CMolvaneDoc::RequestedSpectrum() const
{
    return job_ ? job_->request.spectrum : spectrum;
}

const std::string& CMolvaneDoc::RequestedSpectrumName() const
{
    return job_ ? job_->request.spectrumName : spectrumName;
}

void CMolvaneDoc::StartAnalysis(AnalysisRequest request)
{
    // The search's working table grows with the peak; past the limit it
    // does not run, and the user must know that nothing was searched.
    if (request.centralPeak > kMaxCentralPeak) {
        services.ShowMessage("Central peak " + std::to_string(request.centralPeak) + " is too large.\nThe largest is " +
                             std::to_string(kMaxCentralPeak) + ".");
        return;
    }
    const bool ranking = request.spectrum.has_value();
    auto job = std::make_shared<Job>(table, std::move(request));
    // The ranking orders what the scan cannot tell apart by the library's ions, as it runs.
    job->analysis.ionGases = ionGases;
    job_ = job;
    // The work holds the job until its thread is joined; the finish step
    // runs only for the job still in progress.
    work_.Start([job](WorkControl& control) { job->Run(control); },
                [this, job](bool cancelled) { FinishWork(*job, cancelled); }, ranking);
}

void CMolvaneDoc::FinishWork(Job& job, bool cancelled)
{
    job_.reset();
    PeakAnalysis& done = job.analysis;
    // A stopped ranking keeps what it scored; a stopped plain search keeps
    // nothing, so that the list never looks complete when it is not.
    if (cancelled && !done.ranking.cancelled)
        return;
    // The results and the parameters they answer become the document's together.
    centralPeak = job.request.centralPeak;
    maxAtoms = job.request.maxAtoms;
    spectrum = job.request.spectrum;
    spectrumName = job.request.spectrumName;
    noiseFloor = job.request.noiseFloor;
    possibleOnly = job.request.possibleOnly;
    vacuumByDefault = job.request.vacuumByDefault;
    results = std::move(done.results);
    ranking = std::move(done.ranking);
    displayMode = kSolutions;
    ++resultsVersion;
    Q_EMIT changed();
}

void CMolvaneDoc::OnCancelWork()
{
    work_.Cancel();
}

void CMolvaneDoc::WaitForWork()
{
    work_.Wait();
}

WorkProgress CMolvaneDoc::Progress() const
{
    return work_.Progress();
}

std::string CMolvaneDoc::RunningText() const
{
    if (!job_ || displayMode != kSolutions)
        return {};
    const AnalysisRequest& request = job_->request;
    return std::string(request.spectrum ? "Ranking" : "Searching") + " mass " + std::to_string(request.centralPeak) +
           ", " + std::to_string(request.maxAtoms) + (request.maxAtoms == 1 ? " atom" : " atoms") + "\u2026";
}

void CMolvaneDoc::OnSetCenter()
{
    AnalysisRequest request = Requested();
    if (!services.RunCentralPeakDialog(request.centralPeak, request.maxAtoms))
        return;
    if (request.centralPeak > 0) {
        StartAnalysis(std::move(request));
    } else {
        // No search: the values are kept, and the results stay as they are.
        centralPeak = request.centralPeak;
        maxAtoms = request.maxAtoms;
    }
    Q_EMIT changed();
}

void CMolvaneDoc::OnLoadSpectrum()
{
    const std::optional<FileChoice> choice = services.ChooseFile(
        {FileDialogRequest::Mode::Open, ".csv", "",
         "Measured spectrum (*.csv;*.txt;*.tsv;*.dat;*.asc;*.sac)|*.csv;*.txt;*.tsv;*.dat;*.asc;*.sac|"
         "All files(*.*)|*.*||"});
    if (!choice)
        return;
    MeasuredSpectrum measured;
    SpectrumReadResult read;
    {
        WaitCursor wait(services);
        read = ReadMeasuredSpectrumFile(choice->fullPath, measured);
    }
    if (!read.ok) {
        services.ShowMessage(choice->fullPath + " could not be read.\n" + read.message);
        return;
    }
    AnalysisRequest request = Requested();
    request.spectrum = std::move(measured);
    sortByMatch = true;
    // A file of several scans gives its last complete one; the name says which.
    request.spectrumName = request.spectrum->NameWithScan(choice->fileName);
    // Results of an earlier analysis are ranked at once, as Set Center
    // would, and an analysis under way is started again, so that it ranks too.
    if ((resultsVersion > 0 && request.centralPeak > 0) || Busy()) {
        StartAnalysis(std::move(request));
    } else {
        // Nothing to rank yet: the spectrum waits for the next analysis.
        (void)AdoptSpectrum(std::move(*request.spectrum), std::move(request.spectrumName));
    }
    Q_EMIT changed();
}

void CMolvaneDoc::RankAgainst(int peak, int maxAtoms, MeasuredSpectrum spectrum, std::string name, double noiseFloor)
{
    AnalysisRequest request = Requested();
    request.centralPeak = peak;
    request.maxAtoms = maxAtoms;
    request.spectrum = std::move(spectrum);
    request.spectrumName = std::move(name);
    if (IsUserNoiseFloor(noiseFloor))
        request.noiseFloor = noiseFloor;
    sortByMatch = true;
    StartAnalysis(std::move(request));
    Q_EMIT changed();
}

void CMolvaneDoc::SetPossibleOnly(bool possible)
{
    AnalysisRequest request = Requested();
    if (request.possibleOnly == possible)
        return;
    request.possibleOnly = possible;
    if (request.centralPeak > 0 && (displayMode == kSolutions || Busy())) {
        StartAnalysis(std::move(request));
    } else {
        possibleOnly = possible;  // for the next search
    }
    Q_EMIT changed();
}

void CMolvaneDoc::SetCaption(QString caption)
{
    caption_ = std::move(caption);
    Q_EMIT titleChanged();
}

void CMolvaneDoc::OnForgetSpectrum()
{
    AnalysisRequest request = Requested();
    if (!request.spectrum)
        return;
    request.spectrum.reset();
    request.spectrumName.clear();
    // Ranked results go back to search order, by a search of their own.
    if ((displayMode == kSolutions && request.centralPeak > 0 && ranking.active) || Busy())
        StartAnalysis(std::move(request));
    else
        (void)DropSpectrum();
    Q_EMIT changed();
}

void CMolvaneDoc::OnNoiseFloor()
{
    AnalysisRequest request = Requested();
    const NoiseFloorQuestion question{kRankingNoiseFloor, request.spectrum ? request.spectrum->unit : std::string()};
    if (!services.RunNoiseFloorDialog(request.noiseFloor, question))
        return;
    // Ranked results are scored again against the new floor.
    if ((Ranked() && request.centralPeak > 0) || (Busy() && request.spectrum))
        StartAnalysis(std::move(request));
    else
        noiseFloor = request.noiseFloor;
    Q_EMIT changed();
}

void CMolvaneDoc::OnSortByMatch()
{
    sortByMatch = !sortByMatch;
    Q_EMIT changed();
}

void CMolvaneDoc::OnShowElements()
{
    displayMode = kElementList;
    Q_EMIT changed();
}

void CMolvaneDoc::OnShowCompositions()
{
    displayMode = kSolutions;
    Q_EMIT changed();
}

void CMolvaneDoc::OnAccuracy()
{
    if (services.RunAccuracyDialog(accuracy))
        Q_EMIT changed();
}

void CMolvaneDoc::OnSelectElements()
{
    if (!elements.OnSelectElements(showUnused))
        return;
    OnShowElements();
}

void CMolvaneDoc::OnLoadInternalIsotopes()
{
    if (elements.OnLoadInternalIsotopes())
        OnShowElements();
}

void CMolvaneDoc::OnLoadSpecialIsotopes()
{
    if (elements.OnLoadSpecialIsotopes())
        OnShowElements();
}

void CMolvaneDoc::OnReadElementFile()
{
    if (elements.OnReadElementFile())
        OnShowElements();
}

void CMolvaneDoc::OnSaveElementSelection()
{
    if (elements.OnSaveElementSelection())
        OnShowElements();
}

bool CMolvaneDoc::OnFileSave()
{
    return DoSave(pathName_.isEmpty());
}

bool CMolvaneDoc::OnFileSaveAs()
{
    return DoSave(true);
}

bool CMolvaneDoc::DoSave(bool askForName)
{
    QString path = pathName_;
    if (askForName) {
        // No extension filter of the program's own: any name, none appended.
        const std::optional<FileChoice> choice = ChooseFileToSave(
            services, {FileDialogRequest::Mode::Save, "", (pathName_.isEmpty() ? title_ : pathName_).toStdString(),
                       "All Files (*.*)|*.*||"});
        if (!choice)
            return false;
        path = QString::fromStdString(choice->fullPath);
    }
    if (!OnSaveDocument(path))
        return false;
    SetPathName(path);
    return true;
}

bool CMolvaneDoc::OnSaveDocument(const QString& path)
{
    // Replaced atomically: a failed save leaves the previous file as it was.
    const WriteOutcome outcome = WriteFileReplacing(path.toStdString(), TextReport());
    if (!outcome.ok) {
        services.ShowMessage(path.toStdString() + " could not be saved.\n" + outcome.error);
        return false;
    }
    return true;
}

void CMolvaneDoc::SetPathName(const QString& path)
{
    pathName_ = QFileInfo(path).absoluteFilePath();
    title_ = QFileInfo(path).fileName();
    Q_EMIT titleChanged();
}

QString CMolvaneDoc::ViewTitle(const CMolvaneView* view) const
{
    const QString& title = pathName_.isEmpty() && !caption_.isEmpty() ? caption_ : title_;
    if (views_.size() <= 1)
        return title;
    const auto found = std::find(views_.begin(), views_.end(), view);
    return title + ':' + QString::number(found - views_.begin() + 1);
}

void CMolvaneDoc::AddView(CMolvaneView* view)
{
    views_.push_back(view);
    Q_EMIT titleChanged();
}

void CMolvaneDoc::RemoveView(CMolvaneView* view)
{
    views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
    Q_EMIT titleChanged();
}

}  // namespace molvane
