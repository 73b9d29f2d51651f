#pragma once

#include <memory>
#include <optional>
#include <string>

#include "analysis/composition_search.h"
#include "analysis/gas_library.h"
#include "analysis/measured_spectrum.h"
#include "analysis/ranked_search.h"
#include "analysis/settings.h"
#include "element_data/element_table.h"
#include "element_data/file_io.h"

namespace molvane {

// What a document shows, in its view and in its text report.
enum DisplayMode : int {
    kElementList = 1,  // the elements with their isotope abundances
    kSolutions = 2,    // the compositions found, with their isotope patterns
};

// One analysis: the parameters the user sets and the results of the last
// Set Center. Plain C++, so that the desktop program and the command line
// run the same analysis and write the same report. All documents share the
// program's one ElementTable.
class PeakAnalysis {
public:
    explicit PeakAnalysis(ElementTable& table) : table(table) {}

    // The analysis that Set Center runs once the user has confirmed the
    // dialog: with a peak above zero, the search and every result's pattern,
    // then the solutions are shown. With a measured spectrum every
    // composition found is scored against it and the best are kept. A peak
    // of zero or less changes nothing. Returns PeakTooLarge (and changes
    // nothing) for a peak the search cannot serve.
    SearchStatus RunAnalysis();

    // Ranks against this spectrum from now on; once an analysis has run, it
    // runs again at once, ranked, and the solutions are shown.
    void SetSpectrum(MeasuredSpectrum measured, std::string name);
    // Forgets the spectrum; results already shown go back to search order.
    void ClearSpectrum();
    // The same two without the analysis they call for: they return whether
    // it must run again, for callers that run it elsewhere.
    [[nodiscard]] bool AdoptSpectrum(MeasuredSpectrum measured, std::string name);
    [[nodiscard]] bool DropSpectrum();
    bool Ranked() const { return ranking.active; }
    // Results in the order the view and the report list them: best first
    // when ranked and sorted by match, search order otherwise.
    int ShownRow(int place) const;

    SearchStatus SearchCompositions();
    void ComputeIsotopePattern(int i);

    // The text report of the current display mode, every line ending in CR LF.
    std::string TextReport() const;

    // Applies a file opened as a document: it is read as a selection file.
    bool ReadSelection(ByteSource& source) { return table.ReadSelection(source); }

    ElementTable& table;

    int fontHeight = 15;  // hundredths of an inch
    int displayMode = kElementList;
    int centralPeak = 20;
    int accuracy = 1;  // digits after the point; 0 to 4
    int maxAtoms = kDefaultMaxAtoms;
    int showUnused = 0;      // non-zero: the element list shows unselected elements too
    ResultStore results;     // resultCount, compositions, patterns
    // False: a search without a spectrum leaves the patterns out of the
    // store, and the report and the JSON build each row's as they write it.
    // For the command line, which writes its list once: the memory 1023
    // patterns touch was a fifth of a short run.
    bool keepPatterns = true;
    // Lists (or ranks) only chemically possible compositions (ValenceRule).
    // Off: every composition, as the list always was.
    bool possibleOnly = false;
    // The candidates of a scan's peak (the Scan window's Candidates at This
    // Mass): the solutions open with SettingsLine in the view, the text
    // report and the printout. Off, as molvane-cli writes its report.
    bool settingsLine = false;
    // While no selection was given, a search of the desktop program takes
    // only the elements vacuum systems hold (SelectVacuumElements), as a
    // scan's explanation does: for the candidates of a scan's peak, which
    // would otherwise rank Li2N and HAl beside CO at 28.
    bool vacuumByDefault = false;
    // Names the library gases that give each result's ion (IonGasesText)
    // in the view and the text report; none, as molvane-cli writes it.
    std::shared_ptr<const IonGasIndex> ionGases;

    std::optional<MeasuredSpectrum> spectrum;  // what the results are ranked against
    std::string spectrumName;                  // its file's name
    double noiseFloor = 0.0;  // the user's noise floor; 0: the spectrum's smallest reported intensity
    bool sortByMatch = true;  // ranked results listed best first
    RankingLimits rankingLimits;
    Ranking ranking;          // the scores of results, when ranked
    int resultsVersion = 0;   // grows with every analysis, so that a selection can tell it is stale
};

}  // namespace molvane
