/*
 * Turns a CScanDoc's last complete explanation and its spectrum into what the Scan window shows
 * and exports: species, gases and peaks tables, a verdict line, CSV text, the scan plot and the
 * pattern plots. The species and peaks tables, the scan plot and the species pattern read
 * Explanation() and ExplainedTable() together, so ion formulas come from the table copy that the
 * explanation was made with; without both they return only headers, an empty plot or a
 * placeholder. Each cell pairs display text with an optional full-precision number, and
 * ScanTable::masses runs parallel to the rows. Plot part indices put gases first, then ions, the
 * same order that ScanPlotDataOf gives speciesNames.
 */
#include "document/qt/scan_model.h"

#include <algorithm>
#include <charconv>

#include "analysis/gas_columns.h"
#include "analysis/isotope_pattern.h"
#include "analysis/noise_floor.h"
#include "analysis/number_format.h"
#include "document/explain_report.h"
#include "document/qt/result_plot.h"
#include "document/qt/scan_doc.h"
#include "document/report_text.h"

namespace molvane {

namespace {

using Cell = ScanTable::Cell;

// A cell without a number, so sorting and the CSV take it as text.
Cell Text(const std::string& text)
{
    return {QString::fromStdString(text), std::nullopt};
}

Cell Number(double value, const std::string& text)
{
    return {QString::fromStdString(text), value};
}

// The exact decimal text, with the value as a double for sorting and the CSV.
Cell Integer(long long value)
{
    return Number(static_cast<double>(value), std::to_string(value));
}

// Shown in scientific form, while the unrounded intensity stays behind it.
Cell Intensity(double value)
{
    return Number(value, ScientificText(value));
}

// With unit "A", "Intensity" becomes "Intensity [A]"; an empty unit leaves the bare name.
QString WithUnit(const QString& name, const std::string& unit)
{
    return unit.empty() ? name : name + " [" + QString::fromStdString(unit) + "]";
}

std::string ShortestText(double value)
{
    char buffer[32];
    // With no format argument, to_chars writes the shortest text that reads back as the same
    // double; on any error the result is empty, which gives an empty CSV field.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

// A share as the report writes it, "98.6%", without the report's padding.
std::string Percent(double share)
{
    std::string text = FormatFixed(share * 100.0, 3, 1);
    // Strips the padding that the fixed-width format adds in front; text made only of spaces is
    // cleared entirely, since find_first_not_of then returns npos.
    text.erase(0, text.find_first_not_of(' '));
    return text + "%";
}


}  // namespace

ScanTable SpeciesTable(const CScanDoc& document)
{
    ScanTable table;
    const std::string& unit = document.Spectrum().unit;
    // The header is set even when there is no explanation, so the view keeps its columns while the
    // first explanation runs.
    table.header = {"#", "Ion", "Charge", "Mass", "m/z", WithUnit("Intensity", unit), "Share", "Alternatives"};
    const ElementTable* elements = document.ExplainedTable();
    if (!document.Explanation() || elements == nullptr)
        return table;
    const std::vector<ExplainedSpecies>& species = document.Explanation()->species;
    for (std::size_t i = 0; i < species.size(); ++i) {
        const ExplainedSpecies& ion = species[i];
        std::string alternatives;
        for (const Ion& alternative : ion.alternatives) {
            if (!alternatives.empty())
                alternatives += ", ";
            alternatives += IonText(*elements, alternative);
        }
        if (!alternatives.empty())
            alternatives += " (indistinguishable)";
        // Rows are numbered from 1. The share cell's number is in per cent, so 0.986 is stored as
        // 98.6 and shown as "98.6%".
        table.rows.push_back({Integer(static_cast<long long>(i + 1)), Text(IonText(*elements, ion.ion)),
                              Integer(ion.ion.charge), Integer(ion.mass), Integer(ion.mz), Intensity(ion.intensity),
                              Number(ion.share * 100.0, Percent(ion.share)),
                              Text(alternatives)});
        // Kept parallel to rows: row i stands for masses[i].
        table.masses.push_back(ion.mz);
    }
    return table;
}

ScanTable GasesTable(const CScanDoc& document)
{
    ScanTable table;
    const std::optional<ScanExplanation>& explanation = document.Explanation();
    // The pressure column exists only when the explanation gives a pressure unit. The header and
    // every row decide by this one flag, so their column counts match.
    const bool pressure = explanation && !explanation->pressureUnit.empty();
    table.header = {"#", "Gas", "Formula", "m/z"};
    if (pressure)
        table.header << "Partial pressure (N2-equivalent)";
    table.header << "Pressure share" << "Alternatives, or what told it apart";
    if (!explanation)
        return table;
    for (std::size_t i = 0; i < explanation->gases.size(); ++i) {
        const ExplainedGas& gas = explanation->gases[i];
        // A lower bound has no uncertainty to give: it is at least this much.
        const auto figure = [&gas](const std::string& value, const std::string& sigma) {
            // A lower bound reads "≥ value"; anything else reads "value ± sigma".
            return gas.lowerBound ? "\u2265 " + value : value + " \u00b1 " + sigma;
        };
        std::vector<Cell> row = {Integer(static_cast<long long>(i + 1)), Text(gas.name),
                                 Text(gas.formula.value_or("-")), Integer(gas.mz)};
        if (pressure)
            row.push_back(Number(gas.pressure, figure(ScientificText(gas.pressure), ScientificText(gas.pressureSigma)) +
                                                   " " + explanation->pressureUnit));
        row.push_back(Number(gas.pressureShare * 100.0,
                             figure(PercentText(gas.pressureShare), PercentText(gas.pressureShareSigma))));
        row.push_back(Text(GasEvidenceText(gas)));
        table.rows.push_back(std::move(row));
        table.masses.push_back(gas.mz);
    }
    return table;
}

QString VerdictLine(const CScanDoc& document)
{
    const std::optional<ScanExplanation>& explanation = document.Explanation();
    // By ions alone (gases not tried) the line is empty, unlike "Verdicts: none", which means
    // gases were tried and none gave a verdict.
    if (!explanation || !explanation->gasesTried)
        return {};
    QStringList verdicts;
    for (const Verdict& verdict : explanation->verdicts)
        verdicts << QString::fromStdString(verdict.text);
    return "Verdicts: " + (verdicts.isEmpty() ? QString("none") : verdicts.join("; "));
}

ScanTable PeaksTable(const CScanDoc& document)
{
    ScanTable table;
    const std::string& unit = document.Spectrum().unit;
    table.header = {"m/z", WithUnit("Measured", unit), WithUnit("Fitted", unit), WithUnit("Residual", unit),
                    "Explained by"};
    const ElementTable* elements = document.ExplainedTable();
    if (!document.Explanation() || elements == nullptr)
        return table;
    const ScanExplanation& explanation = *document.Explanation();
    for (const ExplainedMass& mass : explanation.masses) {
        // A mass the file gives no value for was not measured, not measured as 0.
        const bool measured = document.Spectrum().Reported(mass.mass);
        // Measured and residual become "-" with no number for an unreported mass; the fitted value
        // is always given.
        table.rows.push_back({Integer(mass.mass), measured ? Intensity(mass.measured) : Text("-"),
                              Intensity(mass.fitted), measured ? Intensity(mass.residual) : Text("-"),
                              Text(ExplainedByText(*elements, explanation, mass))});
        table.masses.push_back(mass.mass);
    }
    return table;
}

std::string TableCsv(const ScanTable& table)
{
    std::string csv;
    const auto endLine = [&csv] { csv += "\r\n"; };
    for (qsizetype i = 0; i < table.header.size(); ++i) {
        if (i > 0)
            csv += ',';
        // Header names go through CsvField; numbers and texts are written differently below.
        csv += CsvField(table.header[i].toStdString());
    }
    endLine();
    for (const std::vector<Cell>& row : table.rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0)
                csv += ',';
            // A missing measurement stays an empty field: no number to read.
            if (row[i].value)
                csv += ShortestText(*row[i].value);
            else if (row[i].text != "-")
                csv += CsvField(row[i].text.toStdString());
        }
        endLine();
    }
    return csv;
}

int PlotPartOf(const ScanExplanation& explanation, const Contribution& contribution)
{
    // A gas's contribution uses its own index; an ion's is shifted past all the gases. With 3
    // gases, ion 1 becomes entry 4.
    return contribution.gas ? contribution.species
                            : static_cast<int>(explanation.gases.size()) + contribution.species;
}

ScanPlotData ScanPlotDataOf(const CScanDoc& document, bool logScale)
{
    ScanPlotData data;
    data.logScale = logScale;
    const MeasuredSpectrum& spectrum = document.Spectrum();
    data.unit = QString::fromStdString(spectrum.unit);
    const std::optional<ScanExplanation>& explanation = document.Explanation();
    const ElementTable* elements = document.ExplainedTable();
    const bool explained = explanation.has_value() && elements != nullptr;
    // Before any explanation, the floor is estimated from the spectrum with Settings(), which are
    // the requested settings while a read is in progress.
    data.noiseFloor =
        explained ? explanation->noiseFloor : NoiseFloor(spectrum, document.Settings().noiseFloor, kExplainNoiseFloor);
    const std::string unit = UnitSuffix(&spectrum);
    if (explained) {
        for (const ExplainedGas& gas : explanation->gases)
            data.speciesNames.push_back(QString::fromStdString(GasLabel(gas)));
        for (const ExplainedSpecies& species : explanation->species)
            data.speciesNames.push_back(QString::fromStdString(SpeciesLabel(*elements, *explanation, species)));
    }
    // Walks every bin once. The lower_bound and binary_search calls below need masses, flanks and
    // unexplained sorted by mass.
    for (int mass = 0; mass < kPatternBins; ++mass) {
        const ExplainedMass* fit = nullptr;
        if (explained) {
            const auto found = std::lower_bound(explanation->masses.begin(), explanation->masses.end(), mass,
                                                [](const ExplainedMass& m, int wanted) { return m.mass < wanted; });
            if (found != explanation->masses.end() && found->mass == mass)
                fit = &*found;
        }
        // A mass that is neither reported nor fitted gets no column; a fitted mass the file lacks
        // still gets one, marked as predicted.
        if (!spectrum.Reported(mass) && fit == nullptr)
            continue;
        ScanPlotData::Column column;
        column.mass = mass;
        // Read even when the mass is unreported; column.read tells the plot whether to trust it.
        column.measured = spectrum.At(mass);
        column.saturated = spectrum.Overflowed(mass);
        column.read = spectrum.Reported(mass);
        if (explained) {
            const auto flank = std::lower_bound(explanation->flanks.begin(), explanation->flanks.end(), mass,
                                                [](const ExplainedFlank& f, int wanted) { return f.mass < wanted; });
            if (flank != explanation->flanks.end() && flank->mass == mass)
                column.flankOf = flank->of;
        }
        if (fit != nullptr) {
            for (const Contribution& part : fit->contributions)
                column.parts.push_back({PlotPartOf(*explanation, part), part.intensity});
            column.unexplained = std::binary_search(explanation->unexplained.begin(), explanation->unexplained.end(), mass);
        }
        // "29: 5.70E-11 A measured, 5.68E-11 A fitted\nN2 (isotope) 100%"
        std::string note = std::to_string(mass) + ": " +
                           (column.read ? ScientificText(column.measured) + unit + " measured" : "not measured");
        if (fit != nullptr) {
            note += ", " + ScientificText(fit->fitted) + unit + " fitted";
            const std::string by = ExplainedByText(*elements, *explanation, *fit);
            if (!by.empty())
                note += "\n" + by;
            if (column.unexplained)
                note += "\nUnexplained: the residual stands clear of the noise";
            if (!column.read)
                note += "\nPredicted: the file gives no value at this mass";
        }
        if (column.flankOf)
            note += "\nOn the flank of the peak at " + std::to_string(*column.flankOf) + ": no peak of its own";
        if (column.saturated)
            note += "\nSaturated: read past the detector's range, so at least this much";
        column.note = QString::fromStdString(note);
        data.columns.push_back(std::move(column));
    }
    return data;
}

PatternPlotData PatternPlotForSpecies(const CScanDoc& document, int index)
{
    const std::optional<ScanExplanation>& explanation = document.Explanation();
    const ElementTable* elements = document.ExplainedTable();
    // Any index outside the species list, including -1, gives the placeholder plot.
    if (!explanation || elements == nullptr || index < 0 || index >= static_cast<int>(explanation->species.size()))
        return EmptyPatternPlot("No species picked");
    const ExplainedSpecies& species = explanation->species[static_cast<std::size_t>(index)];
    PatternPlotData data;
    data.title = QString::fromStdString(IonText(*elements, species.ion));
    data.subtitle = QString("Species %1, %2 of the fit")
                        .arg(index + 1)
                        .arg(QString::fromStdString(Percent(species.share)));
    // Seen at m/z: a doubly charged ion's isotopologues of odd mass fall
    // between whole masses and are not shown, as the fit leaves them out.
    const IsotopePattern pattern = ComputeIsotopePattern(*elements, species.ion.composition);
    // Charge is taken as at least 1 so the division below is defined. With charge 2, mass 28 is
    // drawn at m/z 14 and mass 29 is skipped.
    const int charge = std::max(1, species.ion.charge);
    double atMz = 0.0;
    for (int mass = 0; mass < kPatternBins; ++mass) {
        const double fraction = pattern[static_cast<std::size_t>(mass)];
        if (fraction <= 0.0 || mass % charge != 0)
            continue;
        data.sticks.push_back({mass / charge, fraction * 100.0});
        // Remembers the stick's height at the species' own m/z; it is the anchor for scaling the
        // scan.
        if (mass / charge == species.mz)
            atMz = fraction * 100.0;
    }
    // The scan's intensities on the same scale: the species' m/z as high as its stick.
    const MeasuredSpectrum& spectrum = document.Spectrum();
    const double measuredAtMz = spectrum.At(species.mz);
    // Scaled so the scan's value at the species' m/z equals its stick. With a stick of 90 at that
    // m/z and 2E-9 measured there, a mass measured at 2E-11 is drawn at 0.9. Without a positive
    // value on both sides, no measured points are drawn.
    if (atMz > 0.0 && measuredAtMz > 0.0) {
        for (const PatternPlotData::Stick& stick : data.sticks) {
            if (spectrum.Reported(stick.mass))
                data.measured.push_back({stick.mass, spectrum.At(stick.mass) * atMz / measuredAtMz});
        }
    }
    return data;
}

PatternPlotData PatternPlotForGas(const ElementTable& table, const GasEntry& gas)
{
    const std::optional<GasColumn> column = BuildGasColumn(table, gas);
    // The negated comparison also refuses a NaN value at the gas's m/z, so the division below
    // never uses it.
    if (!column || !(column->column.At(column->mz) > 0.0))
        return EmptyPatternPlot(QString::fromStdString(gas.name) +
                                ": a fragment holds an element the isotope list lacks");
    PatternPlotData data;
    data.title = QString::fromStdString(gas.formula ? *gas.formula : gas.name);
    data.subtitle = QString::fromStdString(gas.name) + ", cracking pattern";
    // Per cent of the column's value at the gas's m/z: if that is 4 and another fragment is 1, the
    // other stick is drawn at 25.
    const double tallest = column->column.At(column->mz);
    // Both ends are included; zero bins between fragments draw no stick.
    for (int mz = column->column.first; mz <= column->column.Last(); ++mz) {
        if (const double value = column->column.At(mz); value > 0.0)
            data.sticks.push_back({mz, value / tallest * 100.0});
    }
    return data;
}

}  // namespace molvane
