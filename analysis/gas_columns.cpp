#include "analysis/gas_columns.h"

#include <algorithm>
#include <cmath>

#include "analysis/isotope_pattern.h"

namespace molvane {

namespace {

std::optional<GasColumn> Build(const ElementTable& table, const GasEntry& gas, PatternBuilder& builder)
{
    {
        std::array<double, kPatternBins> values{};
        std::array<double, kPatternBins> variance{};
        GasColumn column;
        column.gas = &gas;
        bool usable = true;
        for (const GasFragment& fragment : gas.fragments) {
            const std::optional<Composition> composition = ResolveAtoms(table, fragment.atoms);
            if (!composition) {
                usable = false;
                break;
            }
            // The pattern's non-zero bins by mass, then by m/z: a charge 2
            // fragment's mass 2k at k, its odd masses left out.
            const double* bins = nullptr;
            const BinSpan span = builder.BuildBins(*composition, bins);
            std::vector<double> seen;
            const int charge = fragment.charge;
            const int lo = span.Empty() ? 0 : (span.first + charge - 1) / charge;
            for (int u = lo; !span.Empty() && u * charge <= span.last; ++u)
                seen.push_back(bins[u * charge - span.first]);
            const auto top = std::max_element(seen.begin(), seen.end());
            const double tallest = seen.empty() ? 0.0 : *top;
            column.fragmentMz.push_back(tallest > 0.0 ? lo + static_cast<int>(top - seen.begin()) : 0);
            if (!(tallest > 0.0))
                continue;  // heavier than the patterns reach, or between whole m/z
            const double scale = fragment.intensity / 100.0 / tallest;
            const double uncertain = fragment.intensity >= 100.0 ? 0.0
                                     : charge > 1                ? kMultiplyChargedUncertainty
                                                                 : kFragmentUncertainty;
            for (std::size_t i = 0; i < seen.size(); ++i) {
                const std::size_t m = static_cast<std::size_t>(lo) + i;
                const double v = seen[i] * scale;
                values[m] += v;
                variance[m] += (uncertain * v) * (uncertain * v);
                if (seen[i] < tallest)
                    variance[m] += (kIsotopePeakUncertainty * v) * (kIsotopePeakUncertainty * v);
            }
            column.fragments.push_back(*composition);
        }
        if (!usable || column.fragments.empty())
            return std::nullopt;
        int first = 0;
        int last = kPatternBins - 1;
        while (first < last && values[static_cast<std::size_t>(first)] == 0.0)
            ++first;
        while (last > first && values[static_cast<std::size_t>(last)] == 0.0)
            --last;
        column.column.first = first;
        column.mz = first;
        for (int m = first; m <= last; ++m) {
            const auto u = static_cast<std::size_t>(m);
            column.column.values.push_back(values[u]);
            column.column.uncertainty.push_back(std::sqrt(variance[u]));
            column.total += values[u];
            if (values[u] > values[static_cast<std::size_t>(column.mz)])
                column.mz = m;
        }
        return column;
    }
}

}  // namespace

std::optional<GasColumn> BuildGasColumn(const ElementTable& table, const GasEntry& gas)
{
    PatternBuilder builder(table);
    return Build(table, gas, builder);
}

std::vector<GasColumn> BuildGasColumns(const ElementTable& table, const GasLibrary& library)
{
    std::vector<GasColumn> columns;
    PatternBuilder builder(table);
    for (const GasEntry& gas : library.gases) {
        if (std::optional<GasColumn> column = Build(table, gas, builder))
            columns.push_back(std::move(*column));
    }
    return columns;
}

PreparedGases PrepareGases(const ElementTable& table, const GasLibrary& library)
{
    PreparedGases prepared;
    prepared.library = &library;
    prepared.columns = BuildGasColumns(table, library);
    prepared.n2Share = NitrogenPeakShare(prepared.columns);
    for (const GasColumn& gas : prepared.columns)
        prepared.fragments.insert(prepared.fragments.end(), gas.fragments.begin(), gas.fragments.end());
    return prepared;
}

bool UsesSelectedElements(const ElementTable& table, const GasColumn& column)
{
    for (const Composition& fragment : column.fragments)
        for (int slot = 1; slot < kCompositionSlots && slot < kSlotCount; ++slot)
            if (fragment[static_cast<std::size_t>(slot)] > 0 && !table.records[static_cast<std::size_t>(slot)].selected)
                return false;
    return true;
}

double NitrogenPeakShare(const std::vector<GasColumn>& columns)
{
    for (const GasColumn& column : columns)
        if (column.gas->formula == "N2" && column.total > 0.0)
            return column.column.At(column.mz) / column.total;
    return 1.0;
}


bool IsPressureUnit(std::string_view unit)
{
    return unit == "Torr" || unit == "mbar" || unit == "Pa";
}

}  // namespace molvane
