#include "analysis/isotope_pattern.h"

#include <algorithm>
#include <cmath>
#include <vector>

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

PatternBuilder::PatternBuilder(const ElementTable& table) : table_(table)
{
    arena_.push_back(1.0);  // one molecule of mass 0, before any atom
    states_.push_back({{0, 0}, 0});
}

BinSpan PatternBuilder::Build(const Composition& composition, IsotopePattern& row, BinSpan span)
{
    blocks_.clear();
    // Most counts are 0: test eight at a time, look closer where one is not.
    constexpr int kGroup = 8;
    static_assert(kCompositionSlots % kGroup == 0);
    for (int group = 0; group < kCompositionSlots; group += kGroup) {
        int any = 0;
        for (int slot = group; slot < group + kGroup; ++slot)
            any |= composition[static_cast<std::size_t>(slot)];
        if (any == 0)
            continue;
        for (int slot = group; slot < group + kGroup; ++slot) {
            if (const int count = composition[static_cast<std::size_t>(slot)]; count > 0)
                blocks_.push_back({slot, count});
        }
    }
    const long long shared = std::min(SharedAtoms(blocks_), static_cast<long long>(states_.size()) - 1);
    states_.resize(static_cast<std::size_t>(shared) + 1);
    arena_.resize(states_.back().offset + static_cast<std::size_t>(Width(states_.back().bins)));
    std::swap(previous_, blocks_);

    long long atom = 0;  // atoms before the current block
    for (const Block& block : previous_) {
        if (states_.back().bins.Empty())
            break;  // nothing left below 500, and nothing comes back
        const long long end = atom + block.count;
        for (long long next = std::max(atom, shared); next < end && !states_.back().bins.Empty(); ++next)
            FoldAtom(block.slot);
        atom = end;
    }

    const State& result = states_.back();
    if (!span.Empty())
        std::fill(row.begin() + span.first, row.begin() + span.last + 1, 0.0);
    if (!result.bins.Empty())
        std::copy_n(arena_.begin() + static_cast<std::ptrdiff_t>(result.offset), Width(result.bins),
                    row.begin() + result.bins.first);
    return result.bins;
}

long long PatternBuilder::SharedAtoms(const std::vector<Block>& blocks) const
{
    long long shared = 0;
    for (std::size_t i = 0; i < blocks.size() && i < previous_.size(); ++i) {
        if (blocks[i].slot != previous_[i].slot)
            break;
        shared += std::min(blocks[i].count, previous_[i].count);
        if (blocks[i].count != previous_[i].count)
            break;
    }
    return shared;
}

// Isotopes in stored order, so that each bin sums its terms in the same
// order as a full convolution.
void PatternBuilder::FoldAtom(int slot)
{
    const State source = states_.back();
    const IsotopeEntry* isotopes = slot < kSlotCount ? table_.Slot(slot).isotopes.data() : nullptr;
    int isotopeCount = 0;
    int lightest = kPatternBins;
    int heaviest = 0;
    while (isotopes && isotopeCount < kIsotopeCapacity && isotopes[isotopeCount].massNumber > 0) {
        lightest = std::min(lightest, isotopes[isotopeCount].massNumber);
        // Anything from 500 up falls off the end; the cap keeps the sums below in range.
        heaviest = std::max(heaviest, std::min(isotopes[isotopeCount].massNumber, kPatternBins));
        ++isotopeCount;
    }
    BinSpan reach{source.bins.first + lightest, std::min(kPatternBins - 1, source.bins.last + heaviest)};
    if (isotopeCount == 0 || reach.Empty()) {
        states_.push_back({{}, arena_.size()});
        return;
    }

    const std::size_t offset = arena_.size();
    arena_.resize(offset + static_cast<std::size_t>(Width(reach)), 0.0);
    // The new state lies behind the source in the arena: they never overlap.
    const double* __restrict from = arena_.data() + source.offset;
    double* __restrict to = arena_.data() + offset;
    for (int e = 0; e < isotopeCount; ++e) {
        const int k = isotopes[e].massNumber;
        const double w = isotopes[e].abundance * 0.01;
        const int count = std::min(source.bins.last, kPatternBins - 1 - k) - source.bins.first + 1;
        if (count <= 0)
            continue;  // this isotope lands past the last bin
        double* __restrict shifted = to + (source.bins.first + k - reach.first);
        for (int j = 0; j < count; ++j)
            shifted[j] += w * from[j];
    }

    // Trim zeros at both ends; what stays in the arena past the end is ignored.
    State state{reach, offset};
    while (!state.bins.Empty() && arena_[state.offset] == 0.0) {
        ++state.bins.first;
        ++state.offset;
    }
    while (!state.bins.Empty() && arena_[state.offset + static_cast<std::size_t>(Width(state.bins)) - 1] == 0.0)
        --state.bins.last;
    arena_.resize(state.offset + static_cast<std::size_t>(Width(state.bins)));
    states_.push_back(state);
}

IsotopePattern ComputeIsotopePattern(const ElementTable& table, const Composition& composition)
{
    IsotopePattern pattern{};
    PatternBuilder(table).Build(composition, pattern, {});
    return pattern;
}

double PatternBeyond(const ElementTable& table, const Composition& composition, const IsotopePattern& pattern)
{
    long long heaviest = 0;
    double total = 1.0;
    for (int slot = 0; slot < kCompositionSlots; ++slot) {
        const int count = composition[static_cast<std::size_t>(slot)];
        if (count <= 0)
            continue;
        if (slot >= kSlotCount)
            return 0.0;  // no such element: no molecule at all, so none is lost
        int isotopeHeaviest = 0;
        double abundance = 0.0;
        for (const IsotopeEntry& isotope : table.Slot(slot).isotopes) {
            if (isotope.massNumber <= 0)
                break;  // the same isotopes the pattern folds in
            if (isotope.abundance > 0.0)
                isotopeHeaviest = std::max(isotopeHeaviest, isotope.massNumber);
            abundance += isotope.abundance * 0.01;
        }
        heaviest += static_cast<long long>(isotopeHeaviest) * count;
        total *= std::pow(abundance, count);
    }
    if (heaviest < kPatternBins)
        return 0.0;
    double held = 0.0;
    for (const double bin : pattern)
        held += bin;
    return std::max(0.0, total - held);
}

void ComputeIsotopePattern(const ElementTable& table, ResultStore& store, int i)
{
    if (i < 0 || i >= store.resultCount)
        return;
    const auto row = static_cast<std::size_t>(i);
    store.patternSpans[row] = PatternBuilder(table).Build(store.compositions[row], store.patterns[row],
                                                          store.patternSpans[row]);
}

void ComputeAllPatterns(const ElementTable& table, ResultStore& store)
{
    PatternBuilder builder(table);
    for (std::size_t row = 0; row < static_cast<std::size_t>(store.resultCount); ++row)
        store.patternSpans[row] = builder.Build(store.compositions[row], store.patterns[row], store.patternSpans[row]);
}

}  // namespace molvane
