/*
 * Builds the texts shown with a PeakAnalysis's results: score lines, the note on how the ranking
 * was made, the settings line, ion gas names, formulas, and the measured intensities laid over a
 * result's pattern. Misfits are read from document.ranking by row, turned into noise floors by
 * NoiseMisfit and compared with the best through FitsAsWellAsBest. LeadingTiesOf walks rankOrder
 * from its head to find the results that tie with the best; PreferLibraryIons reorders that group
 * in place, while IndistinguishableFromBest and RankingNote read it to mark rows. PeakWithinNoise
 * gates both the marking and the reordering, and rows outside the results give "n/a", empty text
 * or an empty list.
 */
#include "document/match_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "analysis/noise_floor.h"
#include "analysis/number_format.h"
#include "analysis/spectrum_match.h"
#include "document/explain_report.h"
#include "document/explain_setup.h"
#include "document/peak_analysis.h"
#include "document/shown_rows.h"

namespace molvane {

std::string MatchScoreText(double misfit)
{
    // NaN is caught first so that MatchScore is never given it, and the n/a text is padded to line
    // up with scored ones.
    if (std::isnan(misfit))
        return "Match    n/a";
    return "Match" + FormatFixed(MatchScore(misfit), 3, 2) + "%";
}

namespace {

// The row's misfit in noise floors; NaN when it cannot be said.
double RowNoiseMisfit(const PeakAnalysis& document, int row)
{
    const Ranking& ranking = document.ranking;
    // Any of these gives NaN: no active ranking, no spectrum, or a row past the misfits. Callers
    // test the result with std::isfinite or pass it on to FitsAsWellAsBest.
    if (!ranking.active || !document.spectrum || row < 0 || static_cast<std::size_t>(row) >= ranking.misfits.size())
        return std::nan("");
    return NoiseMisfit(ranking.misfits[static_cast<std::size_t>(row)], document.spectrum->At(document.centralPeak),
                       ranking.noiseFloor);
}

// "7.4", "183": enough digits to compare with the threshold of two floors,
// and no locale's decimal comma.
std::string NoiseMultipleText(double noiseMisfit)
{
    std::array<char, 64> text{};
    char* const end = text.data() + text.size();
    // The cut at 99.95 keeps values that would round up to "100.0" out of the one-decimal form:
    // 99.96 prints as "100", not "100.0". Up to 1e7 whole numbers follow; from there the
    // scientific form with one decimal keeps the text short, so 2.5e8 prints as "2.5e+08".
    const auto result = noiseMisfit < 99.95 ? std::to_chars(text.data(), end, noiseMisfit, std::chars_format::fixed, 1)
                        : noiseMisfit < 1e7 ? std::to_chars(text.data(), end, noiseMisfit, std::chars_format::fixed, 0)
                                            : std::to_chars(text.data(), end, noiseMisfit, std::chars_format::scientific, 1);
    return std::string(text.data(), result.ptr);
}

}  // namespace

bool PeakWithinNoise(const PeakAnalysis& document)
{
    const Ranking& ranking = document.ranking;
    if (!ranking.active || !document.spectrum)
        return false;
    const double reading = document.spectrum->At(document.centralPeak);
    // A reading of 0 or below is not "within noise"; RankingNote gives that case a sentence of its
    // own. Written as !(x > y), the test is also true when the product is NaN.
    return reading > 0.0 && !(reading > kNoiseFloorsClear * ranking.noiseFloor);
}

namespace {

// The results at the head of the ranked order that fit as well as the best
// (FitsAsWellAsBest), and the best one's noise misfit. The order is by
// misfit, save that these may be ordered among themselves
// (PreferLibraryIons), so the best is the least of them.
struct LeadingTies {
    std::size_t count = 0;
    double best = 0.0;
};

LeadingTies LeadingTiesOf(const PeakAnalysis& document)
{
    const std::vector<int>& order = document.ranking.rankOrder;
    LeadingTies ties;
    if (order.empty())
        return ties;
    ties.best = RowNoiseMisfit(document, order[0]);
    // The head always counts, so any non-empty order gives a count of at least 1; the loop stops
    // at the first row that does not fit.
    ties.count = 1;
    while (ties.count < order.size()) {
        const double misfit = RowNoiseMisfit(document, order[ties.count]);
        if (!FitsAsWellAsBest(misfit, ties.best))
            break;
        // The least is kept rather than the head's value, as PreferLibraryIons may have moved a
        // worse-fitting library ion to the head.
        ties.best = std::min(ties.best, misfit);
        ++ties.count;
    }
    return ties;
}

}  // namespace

bool IndistinguishableFromBest(const PeakAnalysis& document, int row)
{
    // Where the peak itself is noise, the whole list is: the note says so
    // once rather than every row.
    if (PeakWithinNoise(document))
        return false;
    const LeadingTies ties = LeadingTiesOf(document);
    // A peer is needed, so a lone best is never marked. The row itself is tested against the
    // best's misfit, so any row that fits is marked, not only those counted.
    return ties.count >= 2 && FitsAsWellAsBest(RowNoiseMisfit(document, row), ties.best);
}

void PreferLibraryIons(PeakAnalysis& document)
{
    if (!document.ionGases || PeakWithinNoise(document))
        return;
    const LeadingTies ties = LeadingTiesOf(document);
    if (ties.count < 2)
        return;
    std::vector<int>& order = document.ranking.rankOrder;
    // Only the leading tied entries are partitioned: rows whose ion a library gas gives move to
    // the front, both sides keep their order, and rows past the group stay where they were.
    std::stable_partition(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(ties.count),
                          [&document](int row) { return !IonGasesOf(document, row).Empty(); });
}

std::string MatchScoreText(const PeakAnalysis& document, int row)
{
    const std::vector<double>& misfits = document.ranking.misfits;
    // A row outside the misfits yields "Match    n/a", the same as an unscored one.
    if (row < 0 || static_cast<std::size_t>(row) >= misfits.size())
        return MatchScoreText(std::nan(""));
    std::string text = MatchScoreText(misfits[static_cast<std::size_t>(row)]);
    const double noise = RowNoiseMisfit(document, row);
    // Without a finite misfit in noise floors (no active ranking, no spectrum, or no usable floor)
    // the score stands alone.
    if (!std::isfinite(noise))
        return text;
    text += "  misfit " + NoiseMultipleText(noise) + " x noise";
    if (IndistinguishableFromBest(document, row))
        text += "  indistinguishable";
    return text;
}

std::string RankingNote(const PeakAnalysis& document)
{
    const Ranking& ranking = document.ranking;
    if (!ranking.active)
        return {};
    const int kept = document.results.resultCount;
    std::string note = "Ranked against " + document.spectrumName + ": ";
    // When the total number of compositions is not known, the sentences say "of more".
    const std::string count = ranking.existing ? std::to_string(*ranking.existing) : std::string("more");
    // This test comes before PeakWithinNoise, which needs a reading above 0. It also covers a peak
    // beyond the pattern bins, where At gives nothing above 0.
    if (document.spectrum && !(document.spectrum->At(document.centralPeak) > 0.0)) {
        // Patterns and spectra stop at the last pattern bin.
        note += document.centralPeak >= kPatternBins
                    ? "isotope patterns end at mass " + std::to_string(kPatternBins - 1) +
                          ", so no composition could be scored."
                    : "the spectrum has nothing at mass " + std::to_string(document.centralPeak) +
                          ", so no composition could be scored.";
        if (document.results.resultsCut)
            note += " The first " + std::to_string(kept) + " of " + count + " are listed.";
        return note;
    }
    if (PeakWithinNoise(document)) {
        note += "the spectrum's reading at mass " + std::to_string(document.centralPeak) +
                " lies within its noise, so it cannot tell these compositions apart; the order is no evidence.";
        return note;
    }
    // Scoring six of six gives "all 6 compositions scored."; 5000 scored with 1023 kept adds ";
    // the best 1023 are listed.".
    if (ranking.complete) {
        note += "all " + std::to_string(ranking.scored) + (ranking.scored == 1 ? " composition" : " compositions") +
                " scored";
        note += ranking.scored > kept ? "; the best " + std::to_string(kept) + " are listed." : std::string(".");
    } else {
        // Cancellation is named ahead of running out of time; when neither happened, the ranking
        // stopped at its limit on the number scored.
        note += std::to_string(ranking.scored) + " of " + count +
                (ranking.cancelled   ? " compositions scored before the ranking was cancelled; the best "
                 : ranking.outOfTime ? " compositions scored in the time allowed; the best "
                                     : " compositions scored, the first in search order; the best ") +
                std::to_string(kept) + " of them are listed.";
    }
    // The sentence names two floors; if the constant changes, this stops the build until the text
    // is changed to match.
    static_assert(kIndistinguishableNoise == 2.0, "the sentence below names the threshold");
    // Only the front row is tested: when it is marked, its group has at least two members, so the
    // note appears exactly when some row carries the mark.
    if (!ranking.rankOrder.empty() && IndistinguishableFromBest(document, ranking.rankOrder.front()))
        note += " Results marked indistinguishable fit as well as the best, to within two noise floors.";
    return note;
}

std::string SettingsLine(const PeakAnalysis& document)
{
    // More symbols than this make the line run past a window's width.
    constexpr int kListedElements = 12;
    const ElementTable& table = document.table;
    std::string line = "Mass " + std::to_string(document.centralPeak) + ", at most " +
                       std::to_string(document.maxAtoms) + (document.maxAtoms == 1 ? " atom" : " atoms") +
                       "; elements: ";
    const int selected = table.SelectedCount();
    // Without a given selection, vacuumByDefault lists the elements the default stands for;
    // otherwise a long selection is given only as a count.
    if (!table.selectionGiven && document.vacuumByDefault) {
        line += "default selection (";
        for (const std::string& symbol : VacuumElements(table))
            line += (line.back() == '(' ? "" : " ") + symbol;
        line += ")";
    } else if (!table.selectionGiven)
        line += "default selection";
    else if (selected > kListedElements)
        line += std::to_string(selected) + " selected";
    else
        line += SelectedSymbols(table);
    line += std::string("; chemically possible only: ") + (document.possibleOnly ? "on" : "off");
    if (const std::optional<MeasuredSpectrum>& spectrum = document.spectrum) {
        // A file of one scan is named without its number; the line gives it all the same.
        line += "; scan: " + document.spectrumName;
        if (spectrum->scanCount <= 1)
            line += " (scan 1 of 1)";
        // A ranked document shows the floor its ranking used; otherwise the same rule RunAnalysis
        // applies computes the floor the ranking would use.
        const double floor = document.Ranked() ? document.ranking.noiseFloor
                                               : NoiseFloor(*spectrum, document.noiseFloor, kRankingNoiseFloor);
        line += "; noise floor " + ScientificText(floor) + UnitSuffix(&*spectrum);
    }
    return line;
}

std::string IonGasesText(const IonGases& gases)
{
    if (gases.Empty())
        return {};
    const auto join = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names)
            text += (text.empty() ? "" : ", ") + name;
        return text;
    };
    std::string text = gases.ion + " (" + join(gases.parents);
    if (!gases.fragmentOf.empty())
        text += (gases.parents.empty() ? "fragment of " : "; fragment of ") + join(gases.fragmentOf);
    return text + ")";
}

const IonGases& IonGasesOf(const PeakAnalysis& document, int row)
{
    // A static empty value lets the function return a reference on every path; it lives as long as
    // the program.
    static const IonGases none;
    if (!document.ionGases || row < 0 || row >= document.results.resultCount)
        return none;
    SymbolCounts atoms;
    for (const AtomBlock& block : document.results.BlocksAt(row)) {
        // A slot outside the table ends the lookup with no gases rather than reading past it.
        if (block.slot >= kSlotCount)
            return none;
        atoms.emplace_back(TrimmedSymbol(document.table.Slot(block.slot)), block.count);
    }
    // The symbols and counts of the row are looked up as an ion of charge 1.
    return document.ionGases->Find(std::move(atoms), 1);
}

std::string IonGasesText(const PeakAnalysis& document, int row)
{
    return IonGasesText(IonGasesOf(document, row));
}

std::vector<MassValue> ShownPattern(const PeakAnalysis& document, int row)
{
    std::vector<MassValue> shown;
    for (const ShownBin& bin : ShownPatternOf(document, row).bins)
        shown.push_back({bin.mass, bin.fraction * 100.0});
    return shown;
}

std::vector<MassValue> MeasuredOverlay(const PeakAnalysis& document, int row)
{
    std::vector<MassValue> overlay;
    if (!document.spectrum || row < 0 || row >= document.results.resultCount)
        return overlay;
    const MeasuredSpectrum& spectrum = *document.spectrum;
    const int peak = document.centralPeak;
    // A peak outside the pattern bins would index past the row's pattern.
    if (peak < 0 || peak >= kPatternBins)
        return overlay;
    const double patternPeak = document.results.PatternAt(row)[static_cast<std::size_t>(peak)];
    const double measuredPeak = spectrum.At(peak);
    // Both readings must be above 0; the negated form also rejects NaN, so the scale below never
    // divides by 0.
    if (!(patternPeak > 0.0) || !(measuredPeak > 0.0))
        return overlay;

    // The window starts at kMatchNeighbours on either side of the peak and widens to the same
    // margin around every bin the view shows.
    int first = peak - kMatchNeighbours;
    int last = peak + kMatchNeighbours;
    for (const MassValue& bin : ShownPattern(document, row)) {
        first = std::min(first, bin.mass - kMatchNeighbours);
        last = std::max(last, bin.mass + kMatchNeighbours);
    }
    // With this scale the measured peak lands on the pattern's peak in per cent: measuredPeak
    // times scale is patternPeak times 100.
    const double scale = patternPeak * 100.0 / measuredPeak;
    // The window is clipped to mass 0 and the last pattern bin; only reported masses are given,
    // and negative readings are lifted to 0.
    for (int mass = std::max(0, first); mass <= last && mass < kPatternBins; ++mass) {
        if (spectrum.Reported(mass))
            overlay.push_back({mass, std::max(0.0, spectrum.At(mass)) * scale});
    }
    return overlay;
}

std::string TrimmedSymbol(const ElementRecord& element)
{
    std::string symbol = element.SymbolText();
    // Only trailing blanks are removed, which turns a padded "C " into "C".
    while (!symbol.empty() && symbol.back() == ' ')
        symbol.pop_back();
    return symbol;
}

std::string FormulaText(const ElementTable& table, const Composition& composition)
{
    std::string formula;
    // Slot 0 is skipped, and slots stop at whichever of the table's element count and the
    // composition's size is smaller.
    for (int slot = 1; slot < table.elementCount && slot < kCompositionSlots; ++slot) {
        const int count = composition[static_cast<std::size_t>(slot)];
        if (count <= 0)
            continue;
        formula += TrimmedSymbol(table.Slot(slot));
        // A count of 1 is left out, so H 2, C 1 and N 1 give "H2CN".
        if (count > 1)
            formula += std::to_string(count);
    }
    return formula;
}

std::string CompositionFormula(const PeakAnalysis& document, int row)
{
    // A row outside the results gives an empty formula rather than reading beyond them.
    if (row < 0 || row >= document.results.resultCount)
        return {};
    return FormulaText(document.table, document.results.CompositionAt(row));
}

}  // namespace molvane
