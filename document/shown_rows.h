#pragma once

#include <vector>

#include "analysis/composition_search.h"
#include "element_data/element_table.h"

namespace molvane {

class PeakAnalysis;

// What a document lists: one decision, taken here, of which elements,
// isotopes and pattern bins the view, the text report and the JSON show.

// The slots the element list shows, in table order: the selected elements,
// or every loaded one when unselected elements are shown too.
std::vector<int> ShownElementSlots(const PeakAnalysis& document);

// The isotopes of an element the element list shows, most abundant first:
// they end at the first one at or below the display threshold.
std::vector<IsotopeEntry> ShownIsotopes(const ElementRecord& element, int accuracy);

// One entry of a pattern row as shown: a nominal mass and its share of the
// molecules (a fraction, not per cent).
struct ShownBin {
    int mass = 0;
    double fraction = 0.0;
    friend bool operator==(const ShownBin&, const ShownBin&) = default;
};

// The pattern row of a result as shown: the bins above the display
// threshold, masses ascending, and the share past the last bin when it too
// is above the threshold (0 otherwise), so a cut pattern never passes for
// whole.
struct ShownPatternRow {
    std::vector<ShownBin> bins;
    double beyond = 0.0;
    double past = 0.0;  // the share past the last bin, however small (PatternBeyond)
};
ShownPatternRow ShownPatternOf(const PeakAnalysis& document, int row);
// The same from the row's pattern as a writer has it at hand (PatternRows).
ShownPatternRow ShownPatternOf(const PeakAnalysis& document, int row, const RowPattern& pattern);

}  // namespace molvane
