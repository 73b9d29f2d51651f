#pragma once

#include <string>
#include <vector>

#include "analysis/composition_search.h"
#include "analysis/gas_library.h"

namespace molvane {

class PeakAnalysis;

// How a result is scored against a measured spectrum, for the help texts.
inline constexpr const char* kMatchExplanation =
    "Each composition's isotope pattern is scaled so that it predicts the measured\n"
    "intensity at the central peak. Over the masses from two below to two above the\n"
    "peak, and wherever else the scaled pattern reaches the noise floor, predicted\n"
    "and measured intensities below the floor are raised to it, and their\n"
    "differences are squared and added up. The misfit is the square root of that\n"
    "sum divided by the measured central peak; the match score is 100% less the\n"
    "misfit in per cent, and 0% at worst. A prediction too small to measure costs\n"
    "nothing; measured signal the pattern does not explain does. The noise floor is\n"
    "the smallest intensity in the spectrum unless one is set. The square root of\n"
    "the sum in noise floors is the misfit against the noise (\"misfit 7.4 x\n"
    "noise\"). A result within two floors of the best on that count fits as well as\n"
    "the best within the noise, as one reading off by one floor can swap the two;\n"
    "when the best has such company, each of them, the best included, is marked\n"
    "indistinguishable. Every composition found is scored, up to a limit, and the\n"
    "best 1023 are kept: the desktop program scores every one unless it is stopped\n"
    "(Esc), molvane-cli the first 30000000 in search order, so that its answer never\n"
    "depends on how busy the machine is.";

// How many compositions molvane-cli scores at most when ranking.
inline constexpr long long kCliMaxScored = 30'000'000;

// "Match  99.96%": the score of a misfit with two decimals; "Match    n/a"
// when it could not be scored.
std::string MatchScoreText(double misfit);

// Whether a result fits the spectrum as well as the best within the noise
// (FitsAsWellAsBest) while some other result does too, so that the spectrum
// cannot tell them apart: true for each of them, the best included. False
// for an unscored result, a best with no such peer, and when the noise
// floor or the measured peak is not above 0.
bool IndistinguishableFromBest(const PeakAnalysis& document, int row);
// Of the results the spectrum cannot tell from the best, those whose ion a
// library gas gives (PeakAnalysis::ionGases) are listed first: at 18 water's
// H2O before NH4, which no gas of the library gives. Their order is
// otherwise kept. Nothing changes without the library's ions.
void PreferLibraryIons(PeakAnalysis& document);
// The measured reading at the peak is above 0 but within kNoiseFloorsClear
// noise floors: no composition can be told from another there, and no row
// is marked as fitting as well as the best (the ranking note says why).
bool PeakWithinNoise(const PeakAnalysis& document);

// The score of a ranked result with its misfit against the noise, and a mark
// when IndistinguishableFromBest:
//   "Match  99.95%  misfit 5.0 x noise"
//   "Match  99.63%  misfit 0.8 x noise  indistinguishable"
//   "Match    n/a"
// One decimal below 100 noise floors, whole numbers from there. Without a
// noise floor above 0 the score stands alone.
std::string MatchScoreText(const PeakAnalysis& document, int row);

// The line under ranked results that says what they were ranked against and
// how much of the answer they are:
//   "Ranked against co2.csv: all 6 compositions scored."
//   "Ranked against air.csv: 250000 of 1843221 compositions scored before the ranking was cancelled; the best 1023 of them are listed."
//   "Ranked against air.csv: 30000000 of 98017531 compositions scored, the first in search order; the best 1023 of them are listed."
// When IndistinguishableFromBest marks results, a sentence says what the mark means:
//   " Results marked indistinguishable fit as well as the best, to within two noise floors."
// Empty when the document is not ranked.
std::string RankingNote(const PeakAnalysis& document);

// The settings that gave a document's results, on one line, for the
// candidates of a scan's peak (PeakAnalysis::settingsLine):
//   "Mass 28, at most 10 atoms; elements: H C N O Ar; chemically possible only: on; scan: air.csv (scan 1 of 1); noise floor 2.00E-13 A"
// "elements: default selection" while no selection was given (followed by
// the vacuum elements it stands for with vacuumByDefault), "elements: 40
// selected" past a dozen; the scan and the noise floor (the ranking's, or
// the rule's before one) only with a spectrum.
std::string SettingsLine(const PeakAnalysis& document);

// The ion as the library writes it and the gases that give it, the one
// whose parent ion it is first:
//   "N2+ (nitrogen; fragment of N2O)"
//   "CO+ (carbon monoxide; fragment of CO2, CH4O, C2H6O)"
//   "CH3+ (fragment of CH4, C2H6, CH4O)"
// Empty when no gas gives it.
std::string IonGasesText(const IonGases& gases);
// The gases that give a result row's ion, as an ion of charge 1, by the
// document's ionGases; Empty() without them or when no gas gives it.
const IonGases& IonGasesOf(const PeakAnalysis& document, int row);
// IonGasesText of the same.
std::string IonGasesText(const PeakAnalysis& document, int row);

// The measured intensities around a result, in the pattern's units: per
// cent of molecules, scaled so that the measured central peak stands as high
// as the result's own. Reported masses from two below the lightest to two
// above the heaviest bin the view shows, and the central peak's neighbours.
// Empty without a spectrum or when nothing was measured at the central peak.
struct MassValue {
    int mass = 0;
    double percent = 0.0;
    friend bool operator==(const MassValue&, const MassValue&) = default;
};
std::vector<MassValue> MeasuredOverlay(const PeakAnalysis& document, int row);

// The bins of row's pattern that the view and the report show, in per cent.
std::vector<MassValue> ShownPattern(const PeakAnalysis& document, int row);

// "H2CN": each element's symbol in slot order, the count after it when above 1.
std::string FormulaText(const ElementTable& table, const Composition& composition);
// The formula of a result row; empty for a row that holds none.
std::string CompositionFormula(const PeakAnalysis& document, int row);

// The symbol without the padding a one-letter symbol carries.
std::string TrimmedSymbol(const ElementRecord& element);

}  // namespace molvane
