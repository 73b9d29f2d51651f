/*
 * Turns scan explanations into text. BuildExplainReport writes one scan's header lines, then the
 * gas table and verdicts from AppendGases when gases were tried, then the ion table, then the
 * per-mass table with ExplainedByText's attribution, and last the closing notes. BuildSeriesReport
 * and BuildSeriesCsv write a series as one row per scan, with one column per series gas in the
 * order of series.gases. Numbers are written by PercentText, ScientificText and ShortestNumber,
 * and each returns "n/a" when to_chars fails. ExplainMethodText builds its description from the
 * named fit constants, so its wording follows their values.
 */
#include "document/explain_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "analysis/gas_columns.h"
#include "analysis/number_format.h"
#include "document/match_text.h"
#include "document/report_text.h"
#include "document/trend_report.h"

namespace molvane {

namespace {



// Joins masses with commas, as in "28, 32, 44". An empty list gives an empty string, and the
// callers check for empty before using it.
std::string MassList(const std::vector<int>& masses)
{
    std::string list;
    for (const int mass : masses) {
        if (!list.empty())
            list += ", ";
        list += std::to_string(mass);
    }
    return list;
}


}  // namespace

// Shares between 0% and 1% get two significant digits, so they do not print as 0.0%. Every other
// value gets one decimal: a share of 0.0042 gives "0.42%", 0.5 gives "50.0%" and 0 gives "0.0%".
std::string PercentText(double share)
{
    const double percent = share * 100.0;
    char buffer[32];
    const auto [end, error] = percent > 0.0 && percent < 1.0
                                  ? std::to_chars(buffer, buffer + sizeof buffer, percent, std::chars_format::general, 2)
                                  : std::to_chars(buffer, buffer + sizeof buffer, percent, std::chars_format::fixed, 1);
    return error == std::errc() ? std::string(buffer, end) + "%" : std::string("n/a");
}

namespace {

// "a, b and c"
std::string MassWords(const std::vector<int>& masses)
{
    // One mass gives "28", and two give "28 and 32".
    std::string text;
    for (std::size_t i = 0; i < masses.size(); ++i) {
        if (i > 0)
            text += i + 1 == masses.size() ? " and " : ", ";
        text += std::to_string(masses[i]);
    }
    return text;
}

// The gases, largest pressure share first, each with what told it from
// its rival or the gases it cannot be told from; then the verdicts.
void AppendGases(std::string& report, const ScanExplanation& explanation)
{
    // With a pressure unit, the last column is the gas's N2-equivalent pressure in that unit;
    // without one, it is the gas's share of the signal.
    const bool pressure = !explanation.pressureUnit.empty();
    AppendLine(report, std::string("   #  Gas                        Formula     m/z   ") +
                           (pressure ? "Pressure share      Pressure (N2-equivalent)" : "Pressure share      Signal share"));
    for (std::size_t i = 0; i < explanation.gases.size(); ++i) {
        const ExplainedGas& gas = explanation.gases[i];
        // A gas that is a lower bound shows "≥ " and no ± sigma, in both the share column and the
        // pressure column.
        const std::string bound = gas.lowerBound ? "≥ " : "";
        std::string line = Right(std::to_string(i + 1), 4) + "  " + Left(gas.name, 27) + Left(gas.formula.value_or("-"), 10) +
                           Right(std::to_string(gas.mz), 5) + "   ";
        std::string share = bound + PercentText(gas.pressureShare);
        if (!gas.lowerBound)
            share += " \u00b1 " + PercentText(gas.pressureShareSigma);
        // Pads the share cell to 20 bytes, or adds one space when the cell is already longer.
        line += share + std::string(share.size() < 20 ? 20 - share.size() : 1, ' ');
        if (pressure) {
            line += bound + ScientificText(gas.pressure);
            if (!gas.lowerBound)
                line += " \u00b1 " + ScientificText(gas.pressureSigma);
            line += " " + explanation.pressureUnit;
        } else {
            line += PercentText(gas.share);
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        AppendLine(report, line);
        // The evidence, when there is any, goes on its own line indented under the gas.
        if (const std::string evidence = GasEvidenceText(gas); !evidence.empty())
            AppendLine(report, "      " + evidence);
    }
    if (explanation.gases.empty())
        AppendLine(report, "   No library gas explains the scan.");
    report += kLineEnd;
    if (explanation.verdicts.empty()) {
        AppendLine(report, "Verdicts: none");
    } else {
        AppendLine(report, "Verdicts:");
        for (const Verdict& verdict : explanation.verdicts)
            AppendLine(report, "   " + verdict.text);
    }
    report += kLineEnd;
}

// Greedy word wrap at width columns, lines joined by line feeds.
std::string Wrapped(std::string_view text, std::size_t width)
{
    // Splits words at single spaces. A run of spaces yields empty words, which are skipped. A word
    // longer than width stays whole on its own line. At width 10, "aaaa bbbb cccc" becomes "aaaa
    // bbbb" (9 columns), then "cccc", because 9+1+4 = 14 exceeds 10.
    std::string wrapped;
    std::size_t lineLength = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        const std::string_view word = text.substr(start, end - start);
        if (!word.empty()) {
            if (lineLength > 0 && lineLength + 1 + word.size() > width) {
                wrapped += '\n';
                lineLength = 0;
            } else if (lineLength > 0) {
                wrapped += ' ';
                ++lineLength;
            }
            wrapped += word;
            lineLength += word.size();
        }
        // After the last word, start passes the end, and the loop condition stops.
        start = end + 1;
    }
    return wrapped;
}

// "three" for 3: the texts say small counts in words.
std::string CountWord(double count)
{
    static constexpr std::string_view kWords[] = {"zero", "one", "two", "three", "four", "five",
                                                  "six",  "seven", "eight", "nine", "ten"};
    // Only whole numbers from 0 to 10 become words. 2.5 rounds to 3, but 3 differs from 2.5, so
    // the result is "3".
    const long rounded = std::lround(count);
    if (rounded >= 0 && rounded <= 10 && static_cast<double>(rounded) == count)
        return std::string(kWords[rounded]);
    return std::to_string(rounded);
}

}  // namespace

// Each uncertainty constant is turned into a whole percentage; a constant of 0.25 reads as "25%".
std::string ExplainMethodText()
{
    const std::string clear = CountWord(kNoiseFloorsClear);
    const std::string candidates = std::to_string(kCandidatesPerPeak);
    const std::string text =
        "Gases first: the library's gases whose strongest mass stands out are fitted by their cracking patterns, "
        "each fragment's isotope pattern computed, minor fragments taken as " +
        std::to_string(std::lround(kFragmentUncertainty * 100.0)) + "% uncertain (doubly charged ones " +
        std::to_string(std::lround(kMultiplyChargedUncertainty * 100.0)) +
        "%); pressures are N2-equivalent, with one standard deviation. The peaks they leave are explained "
        "by chemically possible ions (--ions: by ions alone). Every whole mass above " + clear +
        " noise floors is a peak. The floor is " +
        NoiseFloorRuleText(kExplainNoiseFloor) + " (the lower half of the intensities: their median plus " + clear +
        " robust standard deviations) unless --noise-floor sets it. A peak's candidates are the compositions at its "
        "mass with at most --max-atoms atoms (with --doubly-charged also those of at most " +
        std::to_string(kMaxDoublyChargedAtoms) + " atoms at twice its mass); where there are "
        "more than " + candidates + ", the best " + candidates +
        " are tried. Ions are added one at a time, each the one that lowers the weighted residual most, and all "
        "amounts are refitted, never negative, after each step; each mass's noise is the floor plus " +
        std::to_string(std::lround(kRelativeNoise * 100.0)) +
        "% of its intensity, so small peaks count. The fit stops when the residuals are within the noise. An ion's "
        "alternatives fit the scan as well within the noise when swapped in for it. Isotope peaks go to their "
        "parents. Limits: unit mass resolution; cracking patterns from 70 eV tables, not your instrument's.";
    return Wrapped(text, 78);
}

// Returns an empty string for a null spectrum or an unnamed unit; otherwise it returns the unit
// with a leading space, ready to follow a number.
std::string UnitSuffix(const MeasuredSpectrum* spectrum)
{
    return spectrum && !spectrum->unit.empty() ? " " + spectrum->unit : std::string();
}

// Slot 0 is skipped, and slots 1 to elementCount-1 are read. The result is "none" when nothing is
// selected.
std::string SelectedSymbols(const ElementTable& table)
{
    std::string symbols;
    for (int slot = 1; slot < table.elementCount; ++slot) {
        if (!table.Slot(slot).selected)
            continue;
        if (!symbols.empty())
            symbols += ' ';
        symbols += TrimmedSymbol(table.Slot(slot));
    }
    return symbols.empty() ? std::string("none") : symbols;
}

std::string GasLabel(const ExplainedGas& gas)
{
    return gas.formula ? *gas.formula : gas.name;
}

// The cases are checked in order. Alternatives come first; then a rival that some masses speak
// for; then a rival ruled out by deciding masses. Anything else gives an empty text, and
// AppendGases then prints no evidence line. For example, label N2 with alternative CO and
// undecidedBy {28} gives "N2 or CO: 28 is within the noise".
std::string GasEvidenceText(const ExplainedGas& gas)
{
    const std::string label = GasLabel(gas);
    if (!gas.alternatives.empty()) {
        std::string names = label;
        for (const std::string& alternative : gas.alternatives)
            names += " or " + alternative;
        return names + ": " +
               (gas.undecidedBy.empty() ? std::string("no mass tells them apart")
                                        : MassWords(gas.undecidedBy) + (gas.undecidedBy.size() == 1 ? " is" : " are") +
                                              " within the noise");
    }
    if (gas.rival.empty())
        return {};
    // Masses that speak for the rival leave the choice open, whatever the fit preferred.
    if (!gas.contradictedBy.empty()) {
        std::string text = label + " rather than " + gas.rival + ", not decided: ";
        if (!gas.decidedBy.empty())
            text += MassWords(gas.decidedBy) + (gas.decidedBy.size() == 1 ? " speaks" : " speak") + " for " + label + ", ";
        return text + MassWords(gas.contradictedBy) + (gas.contradictedBy.size() == 1 ? " speaks" : " speak") + " for " +
               gas.rival;
    }
    if (!gas.decidedBy.empty())
        return label + ", not " + gas.rival + ": decided by " + MassWords(gas.decidedBy);
    return {};
}

std::string IonText(const ElementTable& table, const Ion& ion)
{
    std::string text = FormulaText(table, ion.composition);
    // A charge of 2 or more appends that many '+' signs, at most 9. A singly charged ion gets none
    // here.
    if (ion.charge >= 2)
        text.append(static_cast<std::size_t>(std::min(ion.charge, 9)), '+');
    return text;
}

std::string SpeciesLabel(const ElementTable& table, const ScanExplanation& explanation, const ExplainedSpecies& species)
{
    // A single '+' is added to singly charged ions only when gases were tried, so in those reports
    // the leftover ions read as, for example, N2+ beside plain gas formulas.
    return IonText(table, species.ion) + (explanation.gasesTried && species.ion.charge == 1 ? "+" : "");
}

std::string ScientificText(double value)
{
    // Writes a two-decimal mantissa with an upper-case E: 0.000123 gives "1.23E-04". NaN and the
    // infinities get words, because to_chars would spell them differently.
    if (!std::isfinite(value))
        return std::isnan(value) ? "n/a" : (value > 0 ? "inf" : "-inf");
    // -0.0 compares equal to 0.0, so this assignment drops the sign.
    if (value == 0.0)
        value = 0.0;  // no "-0.00E+00"
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 2);
    if (error != std::errc())
        return "n/a";
    std::string text(buffer, end);
    for (char& c : text) {
        if (c == 'e')
            c = 'E';
    }
    return text;
}

std::string ExplainedByText(const ElementTable& table, const ScanExplanation& explanation, const ExplainedMass& mass)
{
    // The negated test also catches zero, negative and NaN fits, for which the percentages below
    // would be meaningless.
    if (!(mass.fitted > 0.0))
        return {};
    std::string text;
    for (const Contribution& part : mass.contributions) {
        // Who it is: a gas by its formula (or family name), an ion marked
        // where this mass is only its isotope peak.
        std::string who;
        // part.gas decides whether part.species indexes gases or species. An index out of range
        // skips that contribution.
        if (part.gas) {
            if (part.species < 0 || part.species >= static_cast<int>(explanation.gases.size()))
                continue;
            who = GasLabel(explanation.gases[static_cast<std::size_t>(part.species)]);
        } else {
            if (part.species < 0 || part.species >= static_cast<int>(explanation.species.size()))
                continue;
            const ExplainedSpecies& species = explanation.species[static_cast<std::size_t>(part.species)];
            // When the ion's own m/z differs from this mass, its contribution here is an isotope
            // peak.
            who = SpeciesLabel(table, explanation, species) + (species.mz != mass.mass ? " (isotope)" : "");
        }
        const double percent = 100.0 * part.intensity / mass.fitted;
        if (!text.empty())
            text += ", ";
        text += who + ' ';
        // Percentages under 0.5 print as "<1%", and the rest are rounded: 3 out of a fitted 1000
        // gives "<1%", and 12.5% gives "13%".
        text += percent >= 0.5 ? std::to_string(std::lround(percent)) + "%" : std::string("<1%");
    }
    return text;
}

namespace {

// The shortest text that reads back as the same number: "1", "0.5".
std::string ShortestNumber(double value)
{
    // to_chars with no format writes the shortest text that reads back as the same double.
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("n/a");
}

// A series figure stands as a reading above this many standard deviations.
constexpr double kSeriesClaimed = 2.0;

// Right-aligned in width columns, counted in characters, not bytes ("≥" is three).
std::string RightColumns(const std::string& text, std::size_t width)
{
    // Counts every byte that is not a UTF-8 continuation byte. "≥1.00E-06" is 9 columns, so at
    // width 12 it gets 3 spaces.
    const auto columns = static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    return std::string(columns < width ? width - columns : 1, ' ') + text;
}

std::string TimeText(const std::optional<ReadingTime>& time)
{
    if (!time)
        return {};
    // An absent time gives an empty text, which the series report shows as "-" and the CSV writes
    // as an empty field.
    return time->clock ? ClockText(time->seconds) : ShortestNumber(time->seconds);
}

std::string ElementsLine(const ElementTable& table, const ExplainSource& source)
{
    return std::string(source.defaultElements ? "Elements (none selected: those vacuum systems hold): " : "Elements: ") +
           SelectedSymbols(table) + "; at most " + std::to_string(source.options.maxAtoms) +
           (source.options.maxAtoms == 1 ? " atom; " : " atoms; ") +
           (source.options.doublyCharged ? "singly and doubly charged ions" : "singly charged ions");
}

std::string LibraryLine(const ExplainSource& source)
{
    const GasLibrary* library = source.options.gases;
    // A null library reads "none, 0 gases". All gases are allowed when allGases is set or the
    // default elements are used.
    return "Gas library: " + (library ? library->origin : std::string("none")) + ", " +
           std::to_string(library ? library->gases.size() : 0) + " gases" +
           (source.options.allGases || source.defaultElements ? ", all allowed" : ", those of the selected elements");
}

void AppendBackground(std::string& report, const ExplainSource& source)
{
    if (source.backgroundFile.empty())
        return;
    std::string line = "Background taken off: " + source.backgroundFile + ", scaled by " +
                       ShortestNumber(source.backgroundScale);
    if (source.backgroundMassesLeftOut > 0)
        line += "; " + std::to_string(source.backgroundMassesLeftOut) +
                (source.backgroundMassesLeftOut == 1 ? " mass it does not read is" : " masses it does not read are") +
                " left out";
    AppendLine(report, line);
}

}  // namespace

std::string BuildExplainReport(const ElementTable& table, const ExplainSource& source,
                               const ScanExplanation& explanation)
{
    std::string report;
    // spectrum may be null. The scan line then names only the file, and every mass counts as
    // measured.
    const MeasuredSpectrum* spectrum = source.spectrum;
    const std::string unit = UnitSuffix(spectrum);

    std::string scanLine = "Scan: " + source.fileName;
    if (spectrum) {
        if (!spectrum->format.empty())
            scanLine += ", " + spectrum->format;
        scanLine += ", scan " + std::to_string(spectrum->scanIndex) + " of " + std::to_string(spectrum->scanCount);
        scanLine += spectrum->unit.empty() ? ", no unit named" : ", unit " + spectrum->unit;
    }
    AppendLine(report, scanLine);
    AppendLine(report, ElementsLine(table, source));
    AppendBackground(report, source);
    AppendLine(report, "Noise floor: " + ScientificText(explanation.noiseFloor) + unit +
                           (explanation.noiseFloorEstimated ? std::string(", ") + NoiseFloorRuleText(kExplainNoiseFloor) : ", as set"));
    const std::size_t peakCount = explanation.peaks.size();
    const std::size_t ionCount = explanation.species.size();
    // When gases were tried, the summary also counts gases, and the ion table that follows is
    // headed "Leftover ions".
    if (explanation.gasesTried) {
        AppendLine(report, LibraryLine(source));
        const std::size_t gasCount = explanation.gases.size();
        AppendLine(report, std::to_string(peakCount) + (peakCount == 1 ? " mass stands" : " masses stand") +
                               " clear of the noise; " + std::to_string(gasCount) + (gasCount == 1 ? " gas" : " gases") +
                               " and " + std::to_string(ionCount) + (ionCount == 1 ? " ion explain" : " ions explain") +
                               " them.");
    } else {
        AppendLine(report, std::to_string(peakCount) + (peakCount == 1 ? " mass stands" : " masses stand") +
                               " clear of the noise; " + std::to_string(ionCount) +
                               (ionCount == 1 ? " ion explains" : " ions explain") + " them.");
    }
    if (explanation.cancelled)
        AppendLine(report, "The explanation was stopped before it was complete; this is what was found.");
    report += kLineEnd;

    if (explanation.gasesTried) {
        AppendGases(report, explanation);
        AppendLine(report, "Leftover ions:");
    }
    AppendLine(report, "   #  Ion             Mass   m/z     Intensity   Share  Alternatives");
    for (std::size_t i = 0; i < explanation.species.size(); ++i) {
        const ExplainedSpecies& species = explanation.species[i];
        std::string line = Right(std::to_string(i + 1), 4) + "  " + Left(IonText(table, species.ion), 15);
        line += Right(std::to_string(species.mass), 5) + Right(std::to_string(species.mz), 6);
        line += Right(ScientificText(species.intensity), 14);
        line += Right(FormatFixed(species.share * 100.0, 3, 1) + "%", 8);
        if (!species.alternatives.empty()) {
            std::string alternatives;
            for (const Ion& alternative : species.alternatives) {
                if (!alternatives.empty())
                    alternatives += ", ";
                alternatives += IonText(table, alternative);
            }
            line += "  " + alternatives + " (indistinguishable)";
        }
        // Trailing blanks help nobody reading or diffing the report.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        AppendLine(report, line);
    }
    report += kLineEnd;

    AppendLine(report, " m/z      Measured        Fitted      Residual  Explained by");
    for (const ExplainedMass& mass : explanation.masses) {
        // A mass the file gives no value for was not measured, not measured as 0.
        const bool measured = spectrum == nullptr || spectrum->Reported(mass.mass);
        std::string line = Right(std::to_string(mass.mass), 4);
        line += Right(measured ? ScientificText(mass.measured) : "-", 14) + Right(ScientificText(mass.fitted), 14) +
                Right(measured ? ScientificText(mass.residual) : "-", 14);
        const std::string explainedBy = ExplainedByText(table, explanation, mass);
        if (!explainedBy.empty())
            line += "  " + explainedBy;
        AppendLine(report, line);
    }
    report += kLineEnd;

    AppendLine(report, "Unexplained: " + (explanation.unexplained.empty() ? std::string("none")
                                                                          : MassList(explanation.unexplained)));
    if (!explanation.saturated.empty()) {
        AppendLine(report, "Saturated, past the detector's range (each at least what it reads): " +
                               MassList(explanation.saturated));
    }
    if (!explanation.belowBackground.empty()) {
        AppendLine(report, "Below the background (less there than in it): " + MassList(explanation.belowBackground));
    }
    if (!explanation.flanks.empty()) {
        std::string flanks;
        for (const ExplainedFlank& flank : explanation.flanks)
            flanks += (flanks.empty() ? "" : ", ") + std::to_string(flank.mass) + " (of " + std::to_string(flank.of) + ")";
        AppendLine(report, "On a neighbour's flank, not fitted: " + flanks);
    }
    if (explanation.speciesCapped) {
        AppendLine(report, "The ion fit stopped at its limit of " + std::to_string(explanation.speciesLimit) +
                               " ions with masses still unexplained; each of those may be explained on its own.");
    }
    if (!explanation.trimmedPeaks.empty()) {
        // Trimmed peaks had all their compositions scored, but only the best candidatesPerPeak
        // were fitted. Capped peaks, below, had only the first maxScoredPerPeak scored at all.
        AppendLine(report, "Too many compositions to try all at " + MassList(explanation.trimmedPeaks) + "; " +
                               std::to_string(source.options.candidatesPerPeak) +
                               " of each were tried: the best by match score and by how much of the peak they "
                               "explain alone.");
    }
    if (!explanation.cappedPeaks.empty()) {
        AppendLine(report, "Too many compositions to score all at " + MassList(explanation.cappedPeaks) +
                               "; the first " + std::to_string(source.options.maxScoredPerPeak) +
                               " of each in search order were scored. Select fewer elements or fewer atoms.");
    }
    return report;
}

// set may be null; the scan line then names only the file. scan.gases is read by the same index as
// series.gases, and a scan with fewer entries shows "-" for the rest.
std::string BuildSeriesReport(const ElementTable& table, const SeriesSource& source, const SeriesExplanation& series)
{
    std::string report;
    const ScanSet* set = source.set;
    const std::size_t count = set != nullptr ? set->scans.size() : 0;
    std::string scanLine = "Scans: " + source.base.fileName;
    if (set != nullptr) {
        scanLine += std::string(", ") + ScanLayoutName(set->layout) + ", " + std::to_string(count) +
                    (count == 1 ? " scan" : " scans");
        scanLine += set->unit.empty() ? ", no unit named" : ", unit " + set->unit;
    }
    AppendLine(report, scanLine);
    AppendLine(report, ElementsLine(table, source.base));
    AppendBackground(report, source.base);
    // Each scan finds its own floor unless the user set one, and that one value then holds for
    // every scan.
    AppendLine(report, std::string("Noise floor: each scan's own, ") +
                           (IsUserNoiseFloor(source.base.options.noiseFloor)
                                ? "as set: " + ScientificText(source.base.options.noiseFloor)
                                : std::string(NoiseFloorRuleText(kExplainNoiseFloor))));
    AppendLine(report, LibraryLine(source.base));
    const bool pressure = !series.pressureUnit.empty();
    std::string gases;
    for (const GasEntry* gas : series.gases)
        gases += (gases.empty() ? "" : ", ") + gas->formula.value_or(gas->name);
    AppendLine(report, "Gases of the series (those of its complete scans, each fitted in every scan): " +
                           (gases.empty() ? std::string("none") : gases));
    AppendLine(report, (pressure ? "Partial pressures (N2-equivalent) in " + series.pressureUnit
                                 : std::string("Pressure shares")) +
                           "; ≥ a lower bound; ( ) within two standard deviations of none");
    if (series.cancelled)
        AppendLine(report, "The series was stopped before it was complete; these are the scans done.");
    report += kLineEnd;

    std::string header = "  Scan  Time                     ";
    for (const GasEntry* gas : series.gases)
        header += Right(gas->formula.value_or(gas->name), 12);
    header += "  Unexplained";
    AppendLine(report, header);
    for (const SeriesScan& scan : series.scans) {
        // An incomplete scan is marked with '*' after its index, and the footnote below explains
        // the mark.
        std::string line = Right(std::to_string(scan.scanIndex), 6) + (scan.complete ? "  " : "* ");
        line += Left(TimeText(scan.time).empty() ? "-" : TimeText(scan.time), 23);
        for (std::size_t g = 0; g < series.gases.size(); ++g) {
            const SeriesGas* gas = g < scan.gases.size() ? &scan.gases[g] : nullptr;
            std::string cell = "-";
            // The cell stays "-" when the scan was not explained, or when the gas is missing or
            // unreadable in it.
            if (scan.explained && gas != nullptr && gas->readable) {
                const double value = pressure ? gas->pressure : gas->pressureShare;
                const double sigma = pressure ? gas->pressureSigma : gas->pressureShareSigma;
                cell = (gas->lowerBound ? "≥" : "") + (pressure ? ScientificText(value) : PercentText(value));
                // What the scan cannot tell from none is not claimed as a reading.
                if (!gas->lowerBound && !(value > kSeriesClaimed * sigma))
                    cell = "(" + cell + ")";
            }
            line += RightColumns(cell, 12);
        }
        // A scan that was not explained shows "no values" instead of a list of masses.
        line += "  " + (scan.explained ? (scan.unexplained.empty() ? std::string("none") : MassList(scan.unexplained))
                                       : std::string("no values"));
        AppendLine(report, line);
    }
    report += kLineEnd;
    AppendLine(report, "* cut short: explained over the masses it holds.");
    AppendLine(report, "Each scan explained in full, with its leftover ions: --explain FILE --scan N.");
    return report;
}

// Uses the same gas columns as the report. Values are written in shortest form with no ≥ mark and
// no sigma, and cells are empty where the report shows "-". Rows end in '\n', the line ending
// JoinCsvTables reads.
std::string BuildSeriesCsv(const SeriesExplanation& series)
{
    const bool pressure = !series.pressureUnit.empty();
    std::string csv = "scan,time,complete";
    for (const GasEntry* gas : series.gases)
        csv += ',' + CsvField(gas->formula.value_or(gas->name));
    csv += '\n';
    for (const SeriesScan& scan : series.scans) {
        csv += std::to_string(scan.scanIndex) + ',' + CsvField(TimeText(scan.time)) + ',' +
               (scan.complete ? "true" : "false");
        for (std::size_t g = 0; g < series.gases.size(); ++g) {
            csv += ',';
            if (scan.explained && g < scan.gases.size() && scan.gases[g].readable)
                csv += ShortestNumber(pressure ? scan.gases[g].pressure : scan.gases[g].pressureShare);
        }
        csv += '\n';
    }
    return csv;
}

}  // namespace molvane
