#pragma once

#include <string>

#include "analysis/measured_spectrum.h"
#include "analysis/scan_explain.h"
#include "analysis/scan_layouts.h"
#include "analysis/scan_series.h"
#include "element_data/element_table.h"

namespace molvane {

// How a scan is explained, for the help texts: lines of at most 78
// characters, each ending in a line feed but the last.
std::string ExplainMethodText();

// What a whole-scan explanation was made from, as its report names it.
struct ExplainSource {
    std::string fileName;  // the scan file as the user named it
    const MeasuredSpectrum* spectrum = nullptr;
    ExplainOptions options;
    // No selection was given: the elements are the vacuum set (kVacuumElements).
    bool defaultElements = false;
    // A background taken off before the explanation: its file as the user
    // named it (empty: none), its scale, and the masses the scan reads that
    // it does not (SubtractBackground).
    std::string backgroundFile{};
    double backgroundScale = 1.0;
    int backgroundMassesLeftOut = 0;
};

// What the series of a file was made from: the settings as for one scan
// (its spectrum is none), and the file's scans.
struct SeriesSource {
    ExplainSource base;
    const ScanSet* set = nullptr;
};

// The selected elements' symbols, "H C N O Ar", or "none".
std::string SelectedSymbols(const ElementTable& table);

// The spectrum's unit as it follows a number, " Torr"; empty without a unit.
std::string UnitSuffix(const MeasuredSpectrum* spectrum);

// A gas as the report names it beside others: its formula, or for a family its name.
std::string GasLabel(const ExplainedGas& gas);

// What told a gas from the others, as the report's line under it says:
// "NO or N2O: 28, 30 and 44 are within the noise" for a gas the data cannot
// tell from others, "CO, not nitrogen: decided by 12, 14 and 28" for one it
// told from the gas that came nearest; empty otherwise.
std::string GasEvidenceText(const ExplainedGas& gas);

// A share as a per cent: one decimal, or two significant figures below 1%:
// "76.1%", "0.36%".
std::string PercentText(double share);

// "N2" for a singly charged ion, "Ar++" for a doubly charged one.
std::string IonText(const ElementTable& table, const Ion& ion);
// An ion of an explanation as it is named beside others: beside gases, a
// singly charged one is written as an ion, "N2+", so that the leftover ion
// and the gas nitrogen read apart; by ions alone as IonText.
std::string SpeciesLabel(const ElementTable& table, const ScanExplanation& explanation, const ExplainedSpecies& species);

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

// The text report of a series: a header naming the file, its scans, the
// elements, the library and any background; the fixed set of gases; then
// one line per scan with its number, time, whether complete, each gas's
// partial pressure (or pressure share where the unit is no pressure; "≥"
// on a lower bound, "-" where the scan read none of its masses) and the
// unexplained masses. CR LF line ends.
std::string BuildSeriesReport(const ElementTable& table, const SeriesSource& source, const SeriesExplanation& series);

// The series as CSV: "scan", "time", "complete", then one column per gas of
// the set headed by its formula (or family name), holding its partial
// pressure where the unit is one, else its pressure share; a cell is empty
// where the scan read none of the gas's masses. The time is the file's
// clock as "YYYY-MM-DDTHH:MM:SS.sss" or seconds from the start, empty where
// the file gives none. LF line ends, a header line first.
std::string BuildSeriesCsv(const SeriesExplanation& series);

}  // namespace molvane
