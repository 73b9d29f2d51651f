#pragma once

#include <string>

#include "analysis/measured_spectrum.h"
#include "analysis/scan_explain.h"
#include "element_data/element_table.h"

namespace molvane {

// How a scan is explained, for the help texts.
inline constexpr const char* kExplainMethod =
    "Every whole mass above three noise floors is a peak. The floor is estimated\n"
    "from the quiet masses (the lower half of the intensities: their median plus\n"
    "three robust standard deviations) unless --noise-floor sets it. A peak's\n"
    "candidates are the compositions at its mass with at most --max-atoms atoms\n"
    "(with --doubly-charged also those at twice its mass); where there are more\n"
    "than 12, the best 12 are tried. Ions are added one at a time, each the one\n"
    "that lowers the weighted residual most, and all amounts are refitted, never\n"
    "negative, after each step; each mass's noise is the floor plus 2% of its\n"
    "intensity, so small peaks count. The fit stops when the residuals are within\n"
    "the noise. An ion's alternatives fit the scan as well within the noise when\n"
    "swapped in for it. Isotope peaks go to their parents. Limits: unit mass\n"
    "resolution, isotope patterns only, no fragmentation library.";

// What a whole-scan explanation was made from, as its report names it.
struct ExplainSource {
    std::string fileName;  // the scan file as the user named it
    const MeasuredSpectrum* spectrum = nullptr;
    ExplainOptions options;
};

// The selected elements' symbols, "H C N O Ar", or "none".
std::string SelectedSymbols(const ElementTable& table);

// The spectrum's unit as it follows a number, " Torr"; empty without a unit.
std::string UnitSuffix(const MeasuredSpectrum* spectrum);

// "N2" for a singly charged ion, "Ar++" for a doubly charged one.
std::string IonText(const ElementTable& table, const Ion& ion);

// A number in the report's scientific notation, locale-free: "7.51E-07",
// "-1.20E-11", "0.00E+00".
std::string ScientificText(double value);

// How one mass is explained, for the report and the desktop program's
// tables: each species' part of the fitted intensity there, in per cent,
// marked "(isotope)" where the mass is not the species' own m/z:
//   "N2 (isotope) 100%", "CO 62%, N2 38%"
// Empty when nothing was fitted at the mass.
std::string ExplainedByText(const ElementTable& table, const ScanExplanation& explanation, const ExplainedMass& mass);

// The text report of an explanation, as molvane-cli --explain writes it and
// the desktop program saves it: a header naming the scan, the elements and
// the noise floor; the species, strongest first, with their alternatives;
// every explained mass with measured, fitted and residual intensity and what
// explains it; the unexplained masses. Every line ends in CR LF.
std::string BuildExplainReport(const ElementTable& table, const ExplainSource& source,
                               const ScanExplanation& explanation);

}  // namespace molvane
