#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "analysis/composition_search.h"
#include "analysis/fit.h"
#include "analysis/gas_library.h"
#include "element_data/element_table.h"

namespace molvane {

// How far a minor fragment's relative intensity may be off: published
// tables differ by this much and more, and every instrument cracks a little
// differently. The strongest fragment sets the scale and is exact; so are
// the isotope peaks of each fragment relative to its own.
inline constexpr double kFragmentUncertainty = 0.3;
// A doubly charged fragment's share depends on the electron energy and the
// source far more than a singly charged one's: Ar++ needs 43 eV where Ar+
// needs 16, and RGAs read Ar++/Ar+ from 2% (a real air scan at 20/40) to
// above 15% (the NIST 70 eV spectrum). Taken as 30% off, a 3% reading of a
// 15% fragment set argon's amount from 20 against its own 40.
inline constexpr double kMultiplyChargedUncertainty = 0.8;
// How far an RGA reads a fragment's isotope peaks off their natural ratio to
// its tallest: a quadrupole's transmission and a multiplier's gain change
// with mass, and one air scan reads 29/28 of N2 at 0.66% for 0.73%. Without
// this a small isotope peak, measured to 2%, would set the whole gas.
inline constexpr double kIsotopePeakUncertainty = 0.15;

// A library gas as the fit sees it: its fragments' isotope patterns at m/z
// (a charge 2 fragment of mass 2k at k; an odd mass falls between whole m/z
// and is left out), each scaled so that its tallest isotope peak is its
// relative intensity / 100, summed.
struct GasColumn {
    const GasEntry* gas = nullptr;
    FitColumn column;   // with the uncertainty of the minor fragments
    int mz = 0;         // its strongest m/z
    double total = 0.0;  // what the column holds over all m/z
    std::vector<Composition> fragments;  // the fragments' compositions
    // For each of the gas's fragments, in its order: the m/z of its tallest
    // isotope peak ("CO2++" at 22); 0 for one heavier than the patterns reach.
    std::vector<int> fragmentMz;
};

// The column of one gas; none when the table cannot make one of its fragments.
std::optional<GasColumn> BuildGasColumn(const ElementTable& table, const GasEntry& gas);
// The columns of every gas of library the table can make, in library order.
std::vector<GasColumn> BuildGasColumns(const ElementTable& table, const GasLibrary& library);

// A library's columns for one table, built once for any number of scans:
// the patterns of a series are computed once, not once a scan.
struct PreparedGases {
    const GasLibrary* library = nullptr;
    std::vector<GasColumn> columns;      // BuildGasColumns
    double n2Share = 1.0;                // NitrogenPeakShare of columns
    std::vector<Composition> fragments;  // every column's fragments, in order
};
PreparedGases PrepareGases(const ElementTable& table, const GasLibrary& library);

// Whether every element of the column's fragments is selected.
bool UsesSelectedElements(const ElementTable& table, const GasColumn& column);
// Of a gas's summed signal, the share its pressure reading (N2-equivalent)
// stands for: N2's mass-28 share of its own summed signal, so that pure N2
// reads its mass-28 value as its pressure. 1 without an N2 column.
double NitrogenPeakShare(const std::vector<GasColumn>& columns);

// Whether unit (as the readers spell it) is a pressure: Torr, mbar or Pa.
bool IsPressureUnit(std::string_view unit);

}  // namespace molvane
