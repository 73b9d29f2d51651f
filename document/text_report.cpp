#include "document/text_report.h"

#include "analysis/isotope_pattern.h"
#include "analysis/number_format.h"
#include "document/match_text.h"
#include "document/peak_analysis.h"

namespace molvane {

namespace {

void AppendElementList(const PeakAnalysis& document, std::string& report)
{
    const ElementTable& table = document.table;
    const double threshold = DisplayThreshold(document.accuracy);
    for (int slot = 1; slot < table.elementCount; ++slot) {
        const ElementRecord& element = table.Slot(slot);
        if (!element.selected && document.showUnused == 0)
            continue;
        report += FormatInteger(element.atomicNumber, 3);
        report += "  ";
        report += element.SymbolText();
        // Isotopes are in descending abundance: the first one at or below the
        // threshold ends the list.
        for (const IsotopeEntry& isotope : element.isotopes) {
            if (!(isotope.abundance > threshold))
                break;
            report += FormatInteger(isotope.massNumber, 5);
            report += FormatFixed(isotope.abundance, 5, document.accuracy);
            report += '%';
        }
        report += "\r\n";
    }
}

void AppendSolutions(const PeakAnalysis& document, std::string& report)
{
    const ElementTable& table = document.table;
    const double binThreshold = DisplayThreshold(document.accuracy) * 0.01;
    const bool ranked = document.Ranked();
    for (int place = 0; place < document.results.resultCount; ++place) {
        const int row = document.ShownRow(place);
        const Composition& composition = document.results.CompositionAt(row);
        const std::string number = FormatInteger(place + 1, 3);
        report += number;
        for (int slot = 0; slot < kCompositionSlots; ++slot) {
            const int count = composition[static_cast<std::size_t>(slot)];
            if (count == 0)
                continue;
            report += "  ";
            report += slot < kSlotCount ? table.Slot(slot).SymbolText() : std::string("  ");
            report += FormatInteger(count, 3);
        }
        if (ranked) {
            report += "  ";
            report += MatchScoreText(document, row);
        }
        report += "\r\n";

        report += number;
        const IsotopePattern& pattern = document.results.PatternAt(row);
        for (int bin = 0; bin < kPatternBins; ++bin) {
            const double fraction = pattern[static_cast<std::size_t>(bin)];
            if (!(fraction > binThreshold))
                continue;
            report += FormatInteger(bin, 3);
            report += FormatFixed(fraction * 100.0, 5, document.accuracy);
            report += '%';
        }
        // Molecules too heavy for the pattern are said, never dropped in silence.
        if (const double beyond = PatternBeyond(table, composition, pattern); beyond > binThreshold) {
            report += kBeyondLabel;
            report += FormatFixed(beyond * 100.0, 5, document.accuracy);
            report += '%';
        }
        report += "\r\n";
    }
    if (ranked)
        report += RankingNote(document) + "\r\n";
}

}  // namespace

std::string BuildTextReport(const PeakAnalysis& document)
{
    std::string report;
    if (document.displayMode == kElementList)
        AppendElementList(document, report);
    else if (document.displayMode == kSolutions)
        AppendSolutions(document, report);
    return report;
}

}  // namespace molvane
