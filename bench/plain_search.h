#pragma once

#include <cstdint>
#include <vector>

#include "analysis/composition_search.h"
#include "element_data/element_table.h"

namespace molvane::bench {

// The yardstick the core search is measured against: one atom per recursion
// level, no pruning beyond "the next atom still fits". Deliberately shares no
// code with CompositionSearch, so that agreement between the two means something.
struct PlainResults {
    PlainResults();

    long long count = 0;      // every result found, kept or not
    bool cut = false;         // more than the first 1023 exist (or, capped, a 1024th was found)
    std::uint64_t steps = 0;  // recursion calls, to show how much work was done
    std::vector<Composition> kept;  // the first min(count, 1023) results; allocated once
};

// capped: stop at the 1024th result, as the core does; otherwise run to the
// end and count every result.
void PlainSearch(const ElementTable& table, int centralPeak, int maxAtoms, bool capped, PlainResults& results);

}  // namespace molvane::bench
