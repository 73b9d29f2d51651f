#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "document/peak_analysis.h"
#include "document/qt/background_work.h"

namespace molvane {

class CMolvaneView;
class PlatformServices;
class SharedElementTable;

// The parameters an analysis runs with.
struct AnalysisRequest {
    int centralPeak = 0;
    int maxAtoms = 0;
    std::optional<MeasuredSpectrum> spectrum;
    std::string spectrumName;
    double noiseFloor = 0.0;
    bool possibleOnly = false;  // only chemically possible compositions
    bool vacuumByDefault = false;  // PeakAnalysis::vacuumByDefault
};

// The desktop program's document: the analysis state of PeakAnalysis (its
// fields are the document's public fields), the commands that change it,
// and the views that show it. It lives as long as one of its views does;
// the views share its ownership. Every change is announced by changed();
// the views, the status bar and the Pattern panel draw again from it.
//
// The search and the ranking run on a worker thread, on copies of the
// parameters and of the element table, so the windows stay responsive and
// the user may go on changing the selection. The document's fields always
// describe the results on show: the parameters of an analysis in progress
// become the document's, with its results, when the work ends, so that
// scores, notes and overlays never mix one analysis with another.
class CMolvaneDoc : public QObject, public PeakAnalysis {
    Q_OBJECT

public:
    CMolvaneDoc(SharedElementTable& elements, PlatformServices& services, QString title);
    ~CMolvaneDoc() override;
    CMolvaneDoc(const CMolvaneDoc&) = delete;
    CMolvaneDoc& operator=(const CMolvaneDoc&) = delete;

    // Options, Set Center: the Central Peak dialog, then the search and the
    // isotope patterns when the peak is above zero.
    void OnSetCenter();
    // Options, Select Elements: the Select elements dialog, then the element list.
    void OnSelectElements();
    // File, Load Measured Spectrum: reads a spectrum and ranks the results
    // against it. A file that cannot be read is named with its bad line, and
    // the spectrum in use stays.
    void OnLoadSpectrum();
    // File, Forget Measured Spectrum: the results go back to search order.
    void OnForgetSpectrum();
    // The compositions at peak with at most maxAtoms atoms, ranked against
    // spectrum (named name) and listed best match first; the Scan window's
    // Candidates at This Mass. A noise floor of 0 keeps the document's.
    void RankAgainst(int peak, int maxAtoms, MeasuredSpectrum spectrum, std::string name, double noiseFloor);
    // Options, Chemically Possible Only: lists (or ranks) only compositions
    // a chemist accepts (no noble gas bound, valences satisfied), or every
    // combination again; the results are worked out again.
    void SetPossibleOnly(bool possible);
    bool PossibleOnlyRequested() const { return Requested().possibleOnly; }
    // The windows' title for a document without a file, in place of its
    // name ("m/z 28 – air.txt (scan 1 of 1)"); its name stays the one Save
    // offers.
    void SetCaption(QString caption);
    // Options, Noise Floor: the Noise Floor dialog; ranked results are scored again.
    void OnNoiseFloor();
    // View, Sort by Match: ranked results best first, or in search order.
    void OnSortByMatch();
    // View, Show Elements in Use and Show Possible Compositions.
    void OnShowElements();
    void OnShowCompositions();
    // Options, Accuracy: the Accuracy dialog.
    void OnAccuracy();
    // The element table's commands; the document then shows the element list.
    void OnLoadInternalIsotopes();
    void OnLoadSpecialIsotopes();
    void OnReadElementFile();
    void OnSaveElementSelection();

    // File, Save: writes the text report to the document's file, or asks
    // for a name first when it has none. File, Save As: always asks. True
    // when the report was written; on failure the user is told why and the
    // document keeps its name.
    bool OnFileSave();
    bool OnFileSaveAs();
    // Writes the text report of the current display mode to path.
    bool OnSaveDocument(const QString& path);

    // The analysis in progress.
    WorkProgress Progress() const;
    // What the solutions say while an analysis works out the results that
    // will replace them: "Ranking mass 300, 10 atoms…", "Searching mass 28,
    // 4 atoms…"; empty when none runs or the element list is shown.
    std::string RunningText() const;
    bool Busy() const { return work_.Busy(); }
    // Stops the analysis in progress. A ranking keeps what it scored, with
    // its note saying so; a plain search leaves the results as they were.
    void OnCancelWork();
    // Waits for the analysis in progress and takes its results at once.
    void WaitForWork();
    // The parameters the user asked for last: those of the analysis in
    // progress, or else the document's.
    AnalysisRequest Requested() const;
    // The spectrum of that request, and its name, without copying it.
    const std::optional<MeasuredSpectrum>& RequestedSpectrum() const;
    const std::string& RequestedSpectrumName() const;

    const QString& GetTitle() const { return title_; }
    // The file the document was opened from or last saved to; empty while untitled.
    const QString& GetPathName() const { return pathName_; }
    // Names the document after its file: the title becomes the file's name.
    void SetPathName(const QString& path);
    const std::vector<CMolvaneView*>& Views() const { return views_; }
    // The title of a window on the document: "MLV_1" while it has one
    // window, "MLV_1:1", "MLV_1:2" while it has several.
    QString ViewTitle(const CMolvaneView* view) const;

    // Called by the views as they come and go.
    void AddView(CMolvaneView* view);
    void RemoveView(CMolvaneView* view);

    // Says that the document changed, for changes made to its fields directly.
    void NotifyChanged() { Q_EMIT changed(); }

    SharedElementTable& elements;
    PlatformServices& services;

Q_SIGNALS:
    // Something the views show changed.
    void changed();
    // The title, or the number of windows on the document, changed.
    void titleChanged();
    // An analysis started, went on or ended.
    void workChanged();

private:
    struct Job;

    bool DoSave(bool askForName);
    // Starts the analysis of the current parameters on the worker thread,
    // after stopping any analysis in progress; tells the user when the peak
    // is too large, and then starts nothing.
    void StartAnalysis(AnalysisRequest request);
    // Takes the results of a finished job, with the parameters they answer.
    void FinishWork(Job& job, bool cancelled);

    QString title_;
    QString caption_;
    QString pathName_;
    std::vector<CMolvaneView*> views_;

    std::shared_ptr<Job> job_;  // the analysis in progress, with the request it serves
    BackgroundWork work_;
};

}  // namespace molvane
