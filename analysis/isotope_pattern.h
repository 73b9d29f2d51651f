#pragma once

#include "analysis/composition_search.h"
#include "element_data/element_table.h"

namespace molvane {

void ClearPattern(IsotopePattern& pattern);

// For every j from 0 to 499 - k: target[j + k] += w * source[j]. Nothing for
// k < 0 or k >= 500.
void ConvolveIsotope(const IsotopePattern& source, IsotopePattern& target, int k, double w);

// The isotope pattern of one composition: starting from one molecule of mass
// 0, each atom is folded in (slots ascending, atom after atom, the element's
// isotopes in stored order while their mass number is above 0, each weighted
// by its abundance / 100). Variants heavier than 499 are lost, so a
// composition of 500 or more gets an empty pattern.
//   Water with the built-in list: 18: 0.997321, 19: 0.000679, 20: 0.002, ...
// Only the non-zero part of the running pattern is convolved, and folding
// stops once nothing is left below 500; every bin is still the same double
// as a full convolution in that order gives.
IsotopePattern ComputeIsotopePattern(const ElementTable& table, const Composition& composition);

// Fills patterns row i of the store from compositions row i; nothing when i
// is not a valid row.
void ComputeIsotopePattern(const ElementTable& table, ResultStore& store, int i);

// Fills the pattern rows of every result, with the same doubles as
// ComputeIsotopePattern row by row. Results in search order share long
// prefixes of atoms, so the running pattern after each atom of the previous
// result is kept and only the atoms after the common prefix are folded in.
void ComputeAllPatterns(const ElementTable& table, ResultStore& store);

}  // namespace molvane
