#include "analysis/isotope_pattern.h"

#include <algorithm>

namespace molvane {

void ClearPattern(IsotopePattern& pattern)
{
    pattern.fill(0.0);
}

void ConvolveIsotope(const IsotopePattern& source, IsotopePattern& target, int k, double w)
{
    if (k < 0)
        return;
    for (int j = 0; j + k < kPatternBins; ++j)
        target[static_cast<std::size_t>(j + k)] += w * source[static_cast<std::size_t>(j)];
}

namespace {

// The bins from first to last (inclusive) may be non-zero; all others are 0.
struct BinRange {
    int first = 0;
    int last = -1;
    bool Empty() const { return last < first; }
};

BinRange TrimZeros(const IsotopePattern& pattern, BinRange range)
{
    while (!range.Empty() && pattern[static_cast<std::size_t>(range.first)] == 0.0)
        ++range.first;
    while (!range.Empty() && pattern[static_cast<std::size_t>(range.last)] == 0.0)
        --range.last;
    return range;
}

}  // namespace

IsotopePattern ComputeIsotopePattern(const ElementTable& table, const Composition& composition)
{
    IsotopePattern current{};
    IsotopePattern next{};
    current[0] = 1.0;
    BinRange range{0, 0};

    for (int slot = 0; slot < kCompositionSlots && !range.Empty(); ++slot) {
        const int atoms = composition[static_cast<std::size_t>(slot)];
        if (atoms <= 0)
            continue;
        // Slots past the table's end hold no isotopes; an atom there empties the pattern.
        const IsotopeEntry* isotopes = slot < kSlotCount ? table.Slot(slot).isotopes.data() : nullptr;
        int isotopeCount = 0;
        while (isotopes && isotopeCount < kIsotopeCapacity && isotopes[isotopeCount].massNumber > 0)
            ++isotopeCount;

        for (int atom = 0; atom < atoms && !range.Empty(); ++atom) {
            // Clear only what the previous use of this buffer may have left.
            std::fill(next.begin(), next.end(), 0.0);
            BinRange reached{kPatternBins, -1};
            for (int e = 0; e < isotopeCount; ++e) {
                const int k = isotopes[e].massNumber;
                const double w = isotopes[e].abundance * 0.01;
                const int last = std::min(range.last, kPatternBins - 1 - k);
                for (int j = range.first; j <= last; ++j)
                    next[static_cast<std::size_t>(j + k)] += w * current[static_cast<std::size_t>(j)];
                if (range.first <= last) {
                    reached.first = std::min(reached.first, range.first + k);
                    reached.last = std::max(reached.last, last + k);
                }
            }
            std::swap(current, next);
            range = TrimZeros(current, reached);
        }
    }
    if (range.Empty())
        ClearPattern(current);
    return current;
}

void ComputeIsotopePattern(const ElementTable& table, ResultStore& store, int i)
{
    if (i < 0 || i >= store.resultCount)
        return;
    store.patterns[static_cast<std::size_t>(i)] =
        ComputeIsotopePattern(table, store.compositions[static_cast<std::size_t>(i)]);
}

}  // namespace molvane
