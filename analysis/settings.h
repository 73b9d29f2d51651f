#pragma once

#include <array>
#include <string_view>

namespace molvane {

// The settings a user gives an analysis, with their defaults, held once:
// the documents, the Scan window and molvane-cli start from these, and the
// help texts and reports are built from the same constants.

// Most atoms in a composition, for the search of one peak and for the
// explanation of a scan.
inline constexpr int kDefaultMaxAtoms = 10;

// How a whole scan is explained, as the user sets it.
struct ExplainSettings {
    int maxAtoms = kDefaultMaxAtoms;
    // Above 0 (and finite): the user's floor; otherwise the rule
    // kExplainNoiseFloor finds it (analysis/noise_floor.h).
    double noiseFloor = 0.0;
    // Also try ions of charge 2, a composition of mass 2m seen at m.
    bool doublyCharged = false;

    friend bool operator==(const ExplainSettings&, const ExplainSettings&) = default;
};

// The most atoms of a doubly charged ion an explanation tries. The doubly
// charged ions residual-gas scans show are of atoms and small molecules
// (Ar++, Kr++, Xe++, N2++, NO++, CO2++ in published 70 eV spectra); a larger
// one splits apart before a second electron leaves it, and CN2O++ at 28
// would otherwise stand beside N2.
inline constexpr int kMaxDoublyChargedAtoms = 3;

// Peaks with more compositions than this keep only their best this many:
// half by match score against the scan, half by how much of the peak an ion
// can explain without predicting more than the scan holds.
inline constexpr int kCandidatesPerPeak = 12;
// Compositions scored at most for one peak (and charge), the first in
// search order: a heavy peak with every element selected has hundreds of
// millions, and the answer must come in seconds, the same on any machine.
inline constexpr long long kMaxScoredPerPeak = 100'000;

// The elements vacuum systems hold: the selection when the user gives none,
// for the leftover ions of an explanation.
inline constexpr std::array<std::string_view, 14> kVacuumElements = {"H", "He", "C", "N", "O", "F", "Ne",
                                                                     "Si", "P", "S", "Cl", "Ar", "Kr", "Xe"};

}  // namespace molvane
