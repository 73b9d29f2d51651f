/*
 * Builds a reference list of compositions for search tests. It counts atoms of each selected
 * element that has a positive first-isotope mass number. It keeps every count vector whose summed
 * mass numbers equal the peak and whose atom total is between 1 and maxAtoms, and sorts the result
 * so a test can compare it with the search output.
 */
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/composition_search.h"
#include "element_data/element_table.h"

namespace molvane::testing {

// Every composition, by brute force over the counts of each element; shares
// no code with the search. Sorted as non-decreasing slot sequences.
inline std::vector<Composition> EveryComposition(const ElementTable& table, int peak, int maxAtoms)
{
    // Slot 0 is never considered, and neither is a selected element whose first isotope has no
    // positive mass number.
    std::vector<int> usable;
    for (int slot = 1; slot < table.elementCount; ++slot) {
        if (table.Slot(slot).selected && table.Slot(slot).isotopes[0].massNumber > 0)
            usable.push_back(slot);
    }
    std::vector<Composition> result;
    Composition counts{};
    // The lambda takes itself as self so it can recurse. Here i indexes usable, and mass and atoms
    // are the running totals of the choices made for usable[0..i).
    const auto visit = [&](auto& self, std::size_t i, int mass, int atoms) -> void {
        if (i == usable.size()) {
            // Reached once every usable element has a count; the all-zero vector is rejected by
            // atoms >= 1.
            if (mass == peak && atoms >= 1 && atoms <= maxAtoms)
                result.push_back(counts);
            return;
        }
        const int elementMass = table.Slot(usable[i]).isotopes[0].massNumber;
        // The product is taken in long long so n * elementMass is compared without int overflow.
        // For example, with peak 18 and an element of mass 16, n runs over 0 and 1 only.
        for (int n = 0; mass + static_cast<long long>(n) * elementMass <= peak && atoms + n <= maxAtoms; ++n) {
            counts[static_cast<std::size_t>(usable[i])] = n;
            self(self, i + 1, mass + n * elementMass, atoms + n);
        }
        counts[static_cast<std::size_t>(usable[i])] = 0;
    };
    // With maxAtoms of 0 or less nothing is visited and the result stays empty.
    if (maxAtoms > 0)
        visit(visit, 0, 0, 0);

    // Expands a composition into slot numbers repeated by count. Two of slot 1 and one of slot 8
    // give {1, 1, 8}, and vectors of these compare lexicographically.
    const auto sequence = [](const Composition& c) {
        std::vector<int> s;
        for (int slot = 0; slot < kCompositionSlots; ++slot)
            s.insert(s.end(), static_cast<std::size_t>(c[static_cast<std::size_t>(slot)]), slot);
        return s;
    };
    std::sort(result.begin(), result.end(),
              [&](const Composition& a, const Composition& b) { return sequence(a) < sequence(b); });
    return result;
}

// Selects exactly these elements, by symbol as written ("H", "Cl").
inline bool SelectOnly(ElementTable& table, const std::vector<std::string>& symbols)
{
    // Returns SelectSymbols' own result unchanged.
    return table.SelectSymbols(symbols);
}

}  // namespace molvane::testing
