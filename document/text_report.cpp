#include "document/text_report.h"

#include <algorithm>
#include <ostream>
#include <string_view>
#include <vector>

#include "analysis/isotope_pattern.h"
#include "analysis/number_format.h"
#include "document/match_text.h"
#include "document/peak_analysis.h"
#include "document/shown_rows.h"

namespace molvane {

namespace {

// The report as it is made, in a buffer of its own that the numbers are
// written into in place; handed on in pieces of some 16 kB, to a stream or
// to the whole text, so that with a stream the whole text never sits in
// memory.
class ReportText {
public:
    static constexpr std::size_t kPiece = 16 * 1024;

    ReportText(std::ostream* out, std::string* whole) : out_(out), whole_(whole), buffer_(kPiece + 4096) {}

    // Room for n more characters at the cursor; Advance moves past what was written there.
    char* Room(std::size_t n)
    {
        if (used_ + n > buffer_.size()) {
            HandOn();
            if (n > buffer_.size())
                buffer_.resize(n);
        }
        return buffer_.data() + used_;
    }
    void Advance(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }

    void Text(std::string_view text) { Advance(std::copy(text.begin(), text.end(), Room(text.size()))); }
    void Integer(int value, int width) { Advance(WriteInteger(Room(FieldRoom(width, 0)), value, width)); }
    void Fixed(double value, int width, int decimals)
    {
        Advance(WriteFixed(Room(FieldRoom(width, decimals)), value, width, decimals));
    }
    // ElementRecord::SymbolText; two spaces for no element.
    void Symbol(const ElementRecord* element)
    {
        const std::size_t length = element ? std::min<std::size_t>(2, element->symbol.Length()) : 0;
        char* at = Room(2);
        for (std::size_t i = 0; i < 2; ++i)
            at[i] = i < length ? element->symbol[i] : ' ';
        Advance(at + 2);
    }

    // Hands on what has gathered once it makes a piece.
    void Pass()
    {
        if (used_ >= kPiece)
            HandOn();
    }
    void HandOn()
    {
        if (out_)
            out_->write(buffer_.data(), static_cast<std::streamsize>(used_));
        else
            whole_->append(buffer_.data(), used_);
        used_ = 0;
    }

private:
    std::ostream* out_;
    std::string* whole_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

void AppendElementList(const PeakAnalysis& document, ReportText& report)
{
    const ElementTable& table = document.table;
    for (const int slot : ShownElementSlots(document)) {
        const ElementRecord& element = table.Slot(slot);
        report.Integer(element.atomicNumber, 3);
        report.Text("  ");
        report.Symbol(&element);
        for (const IsotopeEntry& isotope : ShownIsotopes(element, document.accuracy)) {
            report.Integer(isotope.massNumber, 5);
            report.Fixed(isotope.abundance, 5, document.accuracy);
            report.Text("%");
        }
        report.Text("\r\n");
        report.Pass();
    }
}

void AppendSolutions(const PeakAnalysis& document, ReportText& report)
{
    const ElementTable& table = document.table;
    const bool ranked = document.Ranked();
    PatternRows patterns(table, document.results);
    if (document.settingsLine) {
        report.Text(SettingsLine(document));
        report.Text("\r\n");
    }
    for (int place = 0; place < document.results.resultCount; ++place) {
        const int row = document.ShownRow(place);
        report.Integer(place + 1, 3);
        for (const AtomBlock& block : document.results.BlocksAt(row)) {
            report.Text("  ");
            report.Symbol(block.slot < kSlotCount ? &table.Slot(block.slot) : nullptr);
            report.Integer(block.count, 3);
        }
        if (ranked) {
            report.Text("  ");
            report.Text(MatchScoreText(document, row));
        }
        if (const std::string gases = IonGasesText(document, row); !gases.empty()) {
            report.Text("  ");
            report.Text(gases);
        }
        report.Text("\r\n");

        report.Integer(place + 1, 3);
        const ShownPatternRow shown = ShownPatternOf(document, row, patterns.Row(row));
        for (const ShownBin& bin : shown.bins) {
            report.Integer(bin.mass, 3);
            report.Fixed(bin.fraction * 100.0, 5, document.accuracy);
            report.Text("%");
        }
        // Molecules too heavy for the pattern are said, never dropped in silence.
        if (shown.beyond > 0.0) {
            report.Text(kBeyondLabel);
            report.Fixed(shown.beyond * 100.0, 5, document.accuracy);
            report.Text("%");
        }
        report.Text("\r\n");
        report.Pass();
    }
    if (ranked) {
        report.Text(RankingNote(document));
        report.Text("\r\n");
    }
}

void AppendReport(const PeakAnalysis& document, ReportText& report)
{
    if (document.displayMode == kElementList)
        AppendElementList(document, report);
    else if (document.displayMode == kSolutions)
        AppendSolutions(document, report);
    report.HandOn();
}

}  // namespace

std::string BuildTextReport(const PeakAnalysis& document)
{
    std::string whole;
    // Room for a typical result's two lines up front, not grown by copying.
    whole.reserve(256 + static_cast<std::size_t>(document.results.resultCount) * 192);
    ReportText report(nullptr, &whole);
    AppendReport(document, report);
    return whole;
}

bool WriteTextReport(const PeakAnalysis& document, std::ostream& out)
{
    ReportText report(&out, nullptr);
    AppendReport(document, report);
    return static_cast<bool>(out);
}

}  // namespace molvane
