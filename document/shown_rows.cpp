/*
 * Decides which elements, isotopes and pattern bins a document lists, so the view, the text report
 * and the JSON agree. Element slots are filtered by selection unless unused ones are shown;
 * isotopes are cut at the accuracy's display threshold; a pattern row keeps only bins above a
 * hundredth of that threshold and keeps the share past its last bin, shown when that too is above
 * it.
 */
#include "document/shown_rows.h"

#include <algorithm>

#include "analysis/isotope_pattern.h"
#include "analysis/number_format.h"
#include "document/peak_analysis.h"

namespace molvane {

std::vector<int> ShownElementSlots(const PeakAnalysis& document)
{
    std::vector<int> slots;
    const ElementTable& table = document.table;
    // Slot 0 is never listed; slots start at 1.
    for (int slot = 1; slot < table.elementCount; ++slot) {
        if (table.Slot(slot).selected || document.showUnused != 0)
            slots.push_back(slot);
    }
    return slots;
}

std::vector<IsotopeEntry> ShownIsotopes(const ElementRecord& element, int accuracy)
{
    const double threshold = DisplayThreshold(accuracy);
    std::vector<IsotopeEntry> shown;
    // Isotopes are stored most abundant first: the first one at or below
    // the threshold ends the row.
    for (const IsotopeEntry& isotope : element.isotopes) {
        // Written as a negation so a NaN abundance also ends the list.
        if (!(isotope.abundance > threshold))
            break;
        shown.push_back(isotope);
    }
    return shown;
}

ShownPatternRow ShownPatternOf(const PeakAnalysis& document, int row)
{
    return ShownPatternOf(document, row, PatternRows(document.table, document.results).Row(row));
}

ShownPatternRow ShownPatternOf(const PeakAnalysis& document, int row, const RowPattern& pattern)
{
    ShownPatternRow shown;
    const ResultStore& results = document.results;
    // An out-of-range row gives no bins and 0 for both beyond and past.
    if (row < 0 || row >= results.resultCount)
        return shown;
    // The threshold is in per cent, as isotope abundances are compared; bins are fractions, hence
    // the factor 0.01.
    const double threshold = DisplayThreshold(document.accuracy) * 0.01;
    // Outside its span a row is 0 throughout.
    for (std::size_t i = 0; i < pattern.bins.size(); ++i) {
        // Bins are stored from the span's start: with span.first 28, the third bin, i = 2, is mass
        // 30.
        const int bin = pattern.span.first + static_cast<int>(i);
        if (bin >= 0 && bin < kPatternBins && pattern.bins[i] > threshold)
            shown.bins.push_back({bin, pattern.bins[i]});
    }
    // Past is kept however small; beyond is set only when it clears the threshold.
    shown.past = PatternBeyond(document.table, results.BlocksAt(row), pattern.bins);
    if (shown.past > threshold)
        shown.beyond = shown.past;
    return shown;
}

}  // namespace molvane
