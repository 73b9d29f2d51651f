#pragma once

#include <iosfwd>
#include <string>

namespace molvane {

class PeakAnalysis;

// The plain text report of what the document's view shows, as Save writes it.
//
// Element list, one line per listed element: FormatInteger(atomic number, 3),
// two spaces, the two symbol characters, then for each isotope whose
// abundance is above the display threshold FormatInteger(mass, 5) and
// FormatFixed(abundance, 5, accuracy) + "%":
//   "   8  O     16    99.8%    18     0.2%"
// Solutions, two lines per result: the result number, then "  ", symbol and
// FormatInteger(count, 3) for each element; the result number again, then
// FormatInteger(mass, 3) and FormatFixed(percent, 5, accuracy) + "%" for
// each pattern bin above a hundredth of the threshold:
//   "   2  C    1  O    1"
//   "   2  28    98.7%  29     1.1%  30     0.2%"
// A composition with molecules heavier than the last pattern bin (499) ends
// its pattern line with ">499" and the share of those molecules:
//   "   1  28     1.7%  ...>499    98.3%"
// Every line ends in CR LF; no header, nothing else.
// Results ranked against a measured spectrum come in the order the view
// lists them, each composition line ending in its score, and a last line
// says what they were ranked against:
//   "   1  C    1  O    2  Match  99.98%"
//   "Ranked against co2.csv: all 4 compositions scored."
// The candidates of a scan's peak (PeakAnalysis::settingsLine, ionGases)
// open with their settings (SettingsLine), and a composition line whose ion
// a library gas gives ends in the gases' names (IonGasesText):
//   "   1  C    1  O    1  Match  99.98%  misfit 0.4 x noise  CO+ (carbon monoxide; fragment of CO2)"
inline constexpr const char* kBeyondLabel = ">499";

std::string BuildTextReport(const PeakAnalysis& document);

// The same report written to out as it is made, in pieces, so that the
// whole text never sits in memory; false when out failed.
bool WriteTextReport(const PeakAnalysis& document, std::ostream& out);

}  // namespace molvane
