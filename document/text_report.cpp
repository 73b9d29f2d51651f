#include "document/text_report.h"

#include "analysis/isotope_pattern.h"
#include "analysis/number_format.h"
#include "document/match_text.h"
#include "document/peak_analysis.h"
#include "document/shown_rows.h"

namespace molvane {

namespace {

void AppendElementList(const PeakAnalysis& document, std::string& report)
{
    const ElementTable& table = document.table;
    for (const int slot : ShownElementSlots(document)) {
        const ElementRecord& element = table.Slot(slot);
        report += FormatInteger(element.atomicNumber, 3);
        report += "  ";
        report += element.SymbolText();
        for (const IsotopeEntry& isotope : ShownIsotopes(element, document.accuracy)) {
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
        const ShownPatternRow shown = ShownPatternOf(document, row);
        for (const ShownBin& bin : shown.bins) {
            report += FormatInteger(bin.mass, 3);
            report += FormatFixed(bin.fraction * 100.0, 5, document.accuracy);
            report += '%';
        }
        // Molecules too heavy for the pattern are said, never dropped in silence.
        if (shown.beyond > 0.0) {
            report += kBeyondLabel;
            report += FormatFixed(shown.beyond * 100.0, 5, document.accuracy);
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
    // Room for a typical result's two lines up front, not grown by copying.
    report.reserve(256 + static_cast<std::size_t>(document.results.resultCount) * 192);
    if (document.displayMode == kElementList)
        AppendElementList(document, report);
    else if (document.displayMode == kSolutions)
        AppendSolutions(document, report);
    return report;
}

}  // namespace molvane
