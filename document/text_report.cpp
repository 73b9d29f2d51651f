#include "document/text_report.h"

#include <algorithm>
#include <ostream>
#include <utility>

#include "analysis/isotope_pattern.h"
#include "analysis/number_format.h"
#include "document/match_text.h"
#include "document/peak_analysis.h"
#include "document/shown_rows.h"

namespace molvane {

namespace {

// The report as it is made; with an out, handed over in pieces of some
// 16 kB, so that the whole text never sits in memory.
class ReportText {
public:
    explicit ReportText(std::ostream* out) : out_(out) {}

    std::string text;

    void Pass(std::size_t atLeast = kPiece)
    {
        if (out_ && text.size() >= atLeast) {
            out_->write(text.data(), static_cast<std::streamsize>(text.size()));
            text.clear();
        }
    }

    static constexpr std::size_t kPiece = 16 * 1024;

private:
    std::ostream* out_;
};

// ElementRecord::SymbolText without a string of its own; two spaces for no element.
void AppendSymbol(std::string& text, const ElementRecord* element)
{
    const std::size_t length = element ? std::min<std::size_t>(2, element->symbol.Length()) : 0;
    for (std::size_t i = 0; i < 2; ++i)
        text += i < length ? element->symbol[i] : ' ';
}

void AppendElementList(const PeakAnalysis& document, ReportText& report)
{
    const ElementTable& table = document.table;
    std::string& text = report.text;
    for (const int slot : ShownElementSlots(document)) {
        const ElementRecord& element = table.Slot(slot);
        AppendInteger(text, element.atomicNumber, 3);
        text += "  ";
        AppendSymbol(text, &element);
        for (const IsotopeEntry& isotope : ShownIsotopes(element, document.accuracy)) {
            AppendInteger(text, isotope.massNumber, 5);
            AppendFixed(text, isotope.abundance, 5, document.accuracy);
            text += '%';
        }
        text += "\r\n";
        report.Pass();
    }
}

void AppendSolutions(const PeakAnalysis& document, ReportText& report)
{
    const ElementTable& table = document.table;
    const bool ranked = document.Ranked();
    std::string& text = report.text;
    for (int place = 0; place < document.results.resultCount; ++place) {
        const int row = document.ShownRow(place);
        AppendInteger(text, place + 1, 3);
        for (const AtomBlock& block : document.results.BlocksAt(row)) {
            text += "  ";
            AppendSymbol(text, block.slot < kSlotCount ? &table.Slot(block.slot) : nullptr);
            AppendInteger(text, block.count, 3);
        }
        if (ranked) {
            text += "  ";
            text += MatchScoreText(document, row);
        }
        text += "\r\n";

        AppendInteger(text, place + 1, 3);
        const ShownPatternRow shown = ShownPatternOf(document, row);
        for (const ShownBin& bin : shown.bins) {
            AppendInteger(text, bin.mass, 3);
            AppendFixed(text, bin.fraction * 100.0, 5, document.accuracy);
            text += '%';
        }
        // Molecules too heavy for the pattern are said, never dropped in silence.
        if (shown.beyond > 0.0) {
            text += kBeyondLabel;
            AppendFixed(text, shown.beyond * 100.0, 5, document.accuracy);
            text += '%';
        }
        text += "\r\n";
        report.Pass();
    }
    if (ranked)
        text += RankingNote(document) + "\r\n";
}

void AppendReport(const PeakAnalysis& document, ReportText& report)
{
    if (document.displayMode == kElementList)
        AppendElementList(document, report);
    else if (document.displayMode == kSolutions)
        AppendSolutions(document, report);
}

}  // namespace

std::string BuildTextReport(const PeakAnalysis& document)
{
    ReportText report(nullptr);
    // Room for a typical result's two lines up front, not grown by copying.
    report.text.reserve(256 + static_cast<std::size_t>(document.results.resultCount) * 192);
    AppendReport(document, report);
    return std::move(report.text);
}

bool WriteTextReport(const PeakAnalysis& document, std::ostream& out)
{
    ReportText report(&out);
    report.text.reserve(ReportText::kPiece + 4096);
    AppendReport(document, report);
    report.Pass(0);
    return static_cast<bool>(out);
}

}  // namespace molvane
