#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "analysis/scan_explain.h"
#include "document/qt/pattern_plot.h"
#include "document/qt/scan_plot.h"

namespace molvane {

class CScanDoc;

// A table of the Scan window as it is shown and exported: each cell's text,
// and the number behind it where it has one, which sorting and the CSV use
// at full precision.
struct ScanTable {
    struct Cell {
        QString text;
        std::optional<double> value;
        friend bool operator==(const Cell&, const Cell&) = default;
    };
    QStringList header;
    std::vector<std::vector<Cell>> rows;
    // The mass each row stands for: the species' m/z, or the peak's mass.
    std::vector<int> masses;
};

// The species of the shown explanation, strongest first: number, ion,
// charge, mass, m/z, intensity, share, and the ions the data cannot tell
// from it ("H3C2 (indistinguishable)").
ScanTable SpeciesTable(const CScanDoc& document);
// The gases of the shown explanation, largest pressure share first:
// number, name, formula, m/z, the partial pressure with its standard
// deviation and unit where the scan's unit is a pressure ("7.67E-07 ±
// 1.54E-08 Torr"), the pressure share ("76.1% ± 0.36%"), "≥" and no
// deviation on a lower bound, and the gases it cannot be told from
// ("NO or N2O: 28 and 30 are within the noise") or what told it from the
// nearest. Empty by ions alone.
ScanTable GasesTable(const CScanDoc& document);
// The verdicts of the shown explanation with their numbers, on one line:
// "Verdicts: Air leak: N2/O2 3.7, Ar/N2 0.011", "Verdicts: none"; empty
// by ions alone.
QString VerdictLine(const CScanDoc& document);
// Every explained mass: measured, fitted and residual intensity and what
// explains it ("N2 (isotope) 100%"). A mass the file gives no value for
// shows "-" and has no number.
ScanTable PeaksTable(const CScanDoc& document);

// The table as CSV: a header line, then one line per row, numbers at full
// precision (the shortest text that reads back as the same double), texts
// quoted where they must be. Lines end in CR LF.
std::string TableCsv(const ScanTable& table);

// What the scan plot shows of the document: every mass the file reports,
// the shown explanation stacked over it (none until there is one), each
// gas's part and then each leftover ion's in its own colour.
ScanPlotData ScanPlotDataOf(const CScanDoc& document, bool logScale);
// The plot's entry (ScanPlotData::Part::species) for a gas's or an ion's
// part of the fit: the gases first, then the ions.
int PlotPartOf(const ScanExplanation& explanation, const Contribution& contribution);

// The isotope pattern of a species of the shown explanation, where it is
// seen (m/z), with the scan's intensities scaled onto it, for the Pattern panel.
PatternPlotData PatternPlotForSpecies(const CScanDoc& document, int species);

// The cracking pattern of a library gas as the fit sees it (BuildGasColumn):
// its fragments' isotope patterns at m/z, summed, in per cent of the
// tallest; titled by its formula (its name for a family). A plot that says
// why when the table cannot make one of its fragments.
PatternPlotData PatternPlotForGas(const ElementTable& table, const GasEntry& gas);

}  // namespace molvane
