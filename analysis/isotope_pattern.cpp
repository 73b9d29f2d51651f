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
    isotopeIndex_.fill(-1);
    isotopes_.reserve(kSlotCount);  // references to entries stay valid
}

BinSpan PatternBuilder::Build(const Composition& composition, IsotopePattern& row, BinSpan span)
{
    const double* bins = nullptr;
    const BinSpan result = BuildBins(composition, bins);
    if (!span.Empty())
        std::fill(row.begin() + span.first, row.begin() + span.last + 1, 0.0);
    if (!result.Empty())
        std::copy_n(bins, Width(result), row.begin() + result.first);
    return result;
}

BinSpan PatternBuilder::BuildBins(const Composition& composition, const double*& data)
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
    FoldUpTo(Adopt());
    const State& result = states_.back();
    data = arena_.data() + result.offset;
    return result.bins;
}

long long PatternBuilder::Adopt()
{
    const long long shared = std::min(SharedAtoms(blocks_), static_cast<long long>(states_.size()) - 1);
    states_.resize(static_cast<std::size_t>(shared) + 1);
    arena_.resize(states_.back().offset + static_cast<std::size_t>(Width(states_.back().bins)));
    std::swap(previous_, blocks_);
    long long atoms = 0;
    for (const Block& block : previous_)
        atoms += block.count;
    return atoms;
}

void PatternBuilder::FoldUpTo(long long atoms)
{
    if (static_cast<long long>(states_.size()) - 1 >= atoms)
        return;  // mostly so: the states are shared with the composition before
    long long atom = 0;  // atoms before the current block
    for (const Block& block : previous_) {
        if (states_.back().bins.Empty() || atom >= atoms)
            break;  // nothing left below 500, and nothing comes back
        const long long end = std::min(atom + block.count, atoms);
        for (long long next = std::max(atom, static_cast<long long>(states_.size()) - 1);
             next < end && !states_.back().bins.Empty(); ++next)
            FoldAtom(block.slot);
        atom += block.count;
    }
}

namespace {

// Bins first to first + count - 1 of a pattern after one more atom, from
// the bins of the pattern before it that lie within [from, from + fromCount):
// isotope after isotope, each bin starting from 0, as FoldAtom adds them, so
// the same doubles.
template <typename IsotopeList>
void FoldBins(const IsotopeList& isotopes, const double* before, int from, int fromCount, int first, int count,
              double* out)
{
    // Isotopes whose bins nothing reaches add nothing; the first that does
    // sets its bins (0 + x is x) and clears the rest.
    int e = 0;
    for (; e < isotopes.count; ++e) {
        const long long k = isotopes.mass[static_cast<std::size_t>(e)];
        const long long low = std::max<long long>(first, from + k);
        const long long high = std::min<long long>(first + count, from + fromCount + k);
        if (low >= high)
            continue;
        const double w = isotopes.weight[static_cast<std::size_t>(e)];
        std::fill(out, out + (low - first), 0.0);
        const double* __restrict source = before + (low - k - from);
        double* __restrict target = out + (low - first);
        const auto n = static_cast<int>(high - low);
        for (int j = 0; j < n; ++j)
            target[j] = w * source[j];
        std::fill(out + (high - first), out + count, 0.0);
        break;
    }
    if (e == isotopes.count) {
        std::fill(out, out + count, 0.0);
        return;
    }
    for (++e; e < isotopes.count; ++e) {
        const long long k = isotopes.mass[static_cast<std::size_t>(e)];
        const double w = isotopes.weight[static_cast<std::size_t>(e)];
        // Bins j with j - k within the pattern before.
        const long long low = std::max<long long>(first, from + k);
        const long long high = std::min<long long>(first + count, from + fromCount + k);
        if (low >= high)
            continue;
        const double* __restrict source = before + (low - k - from);
        double* __restrict target = out + (low - first);
        const auto n = static_cast<int>(high - low);
        for (int j = 0; j < n; ++j)
            target[j] += w * source[j];
    }
}

}  // namespace

long long PatternBuilder::AdoptBlocks(const AtomBlock* blocks, int blockCount)
{
    // The atoms shared with the previous composition, as Adopt counts them.
    long long shared = 0;
    const int common = std::min(blockCount, static_cast<int>(previous_.size()));
    for (int b = 0; b < common; ++b) {
        const Block& before = previous_[static_cast<std::size_t>(b)];
        if (blocks[b].slot != before.slot)
            break;
        shared += std::min(blocks[b].count, before.count);
        if (blocks[b].count != before.count)
            break;
    }
    shared = std::min(shared, static_cast<long long>(states_.size()) - 1);
    states_.resize(static_cast<std::size_t>(shared) + 1);
    arena_.resize(states_.back().offset + static_cast<std::size_t>(Width(states_.back().bins)));
    previous_.resize(static_cast<std::size_t>(blockCount));
    long long atoms = 0;
    for (int b = 0; b < blockCount; ++b) {
        previous_[static_cast<std::size_t>(b)] = {blocks[b].slot, blocks[b].count};
        atoms += blocks[b].count;
    }
    return atoms;
}

BinSpan PatternBuilder::BuildBlocks(const AtomBlock* blocks, int blockCount, const double*& data)
{
    FoldUpTo(AdoptBlocks(blocks, blockCount));
    const State& result = states_.back();
    data = arena_.data() + result.offset;
    return result.bins;
}

void PatternBuilder::WindowBins(const AtomBlock* blocks, int blockCount, int first, int last, double* bins)
{
    atoms_ = AdoptBlocks(blocks, blockCount);
    MoreWindowBins(first, last, bins);
}

void PatternBuilder::MoreWindowBins(int first, int last, double* bins)
{
    const long long atoms = atoms_;
    // Whole patterns up to two atoms before the end; those states are what
    // the next composition most likely shares.
    FoldUpTo(atoms - 2);
    const State state = states_.back();
    const long long done = static_cast<long long>(states_.size()) - 1;
    const int windowWidth = last - first + 1;
    if (state.bins.Empty() && done < atoms) {
        std::fill(bins, bins + windowWidth, 0.0);
        return;
    }
    const double* base = arena_.data() + state.offset;
    if (done >= atoms) {
        for (int j = first; j <= last; ++j)
            bins[j - first] = j >= state.bins.first && j <= state.bins.last ? base[j - state.bins.first] : 0.0;
        return;
    }
    const int lastSlot = previous_.back().slot;
    const Isotopes& lastAtom = IsotopesOf(lastSlot);
    if (done + 1 == atoms) {
        FoldBins(lastAtom, base, state.bins.first, Width(state.bins), first, windowWidth, bins);
        return;
    }
    // Two atoms to go: of the pattern before the last atom only the bins the
    // window draws on.
    const int beforeLastSlot = previous_.back().count > 1 ? lastSlot : previous_[previous_.size() - 2].slot;
    const Isotopes& beforeLast = IsotopesOf(beforeLastSlot);
    const int bandFirst = std::max(0, first - lastAtom.heaviest);
    const int bandLast = std::min(kPatternBins - 1, last - std::min(lastAtom.lightest, last));
    const int bandCount = std::max(0, bandLast - bandFirst + 1);
    std::array<double, kMaxWindow + kPatternBins> band;
    FoldBins(beforeLast, base, state.bins.first, Width(state.bins), bandFirst, bandCount, band.data());
    FoldBins(lastAtom, band.data(), bandFirst, bandCount, first, windowWidth, bins);
}

BinSpan PatternBuilder::Finish(const double*& data)
{
    long long atoms = 0;
    for (const Block& block : previous_)
        atoms += block.count;
    FoldUpTo(atoms);
    const State& result = states_.back();
    data = arena_.data() + result.offset;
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

const PatternBuilder::Isotopes& PatternBuilder::IsotopesOf(int slot)
{
    if (slot >= 0 && slot < kSlotCount) {
        if (const int index = isotopeIndex_[static_cast<std::size_t>(slot)]; index >= 0)
            return isotopes_[static_cast<std::size_t>(index)];
    }
    return ReadIsotopes(slot);
}

const PatternBuilder::Isotopes& PatternBuilder::ReadIsotopes(int slot)
{
    static const Isotopes kNone{};
    if (slot < 0 || slot >= kSlotCount)
        return kNone;
    int& index = isotopeIndex_[static_cast<std::size_t>(slot)];
    if (index < 0) {
        Isotopes isotopes;
        const auto& entries = table_.Slot(slot).isotopes;
        while (isotopes.count < kIsotopeCapacity && entries[static_cast<std::size_t>(isotopes.count)].massNumber > 0) {
            const IsotopeEntry& entry = entries[static_cast<std::size_t>(isotopes.count)];
            isotopes.lightest = std::min(isotopes.lightest, entry.massNumber);
            // Anything from 500 up falls off the end; the cap keeps the sums below in range.
            isotopes.heaviest = std::max(isotopes.heaviest, std::min(entry.massNumber, kPatternBins));
            isotopes.mass[static_cast<std::size_t>(isotopes.count)] = entry.massNumber;
            isotopes.weight[static_cast<std::size_t>(isotopes.count)] = entry.abundance * 0.01;
            ++isotopes.count;
        }
        index = static_cast<int>(isotopes_.size());
        isotopes_.push_back(isotopes);
    }
    return isotopes_[static_cast<std::size_t>(index)];
}

// Isotopes in stored order, so that each bin sums its terms in the same
// order as a full convolution.
void PatternBuilder::FoldAtom(int slot)
{
    const State source = states_.back();
    const Isotopes& isotopes = IsotopesOf(slot);
    const BinSpan reach{source.bins.first + isotopes.lightest,
                        std::min(kPatternBins - 1, source.bins.last + isotopes.heaviest)};
    if (isotopes.count == 0 || reach.Empty()) {
        states_.push_back({{}, arena_.size()});
        return;
    }

    const std::size_t offset = arena_.size();
    arena_.resize(offset + static_cast<std::size_t>(Width(reach)), 0.0);
    // The new state lies behind the source in the arena: they never overlap.
    const double* __restrict from = arena_.data() + source.offset;
    double* __restrict to = arena_.data() + offset;
    for (int e = 0; e < isotopes.count; ++e) {
        const int k = isotopes.mass[static_cast<std::size_t>(e)];
        const double w = isotopes.weight[static_cast<std::size_t>(e)];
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
    std::array<AtomBlock, kCompositionSlots> blocks;
    std::size_t blockCount = 0;
    for (int slot = 0; slot < kCompositionSlots; ++slot) {
        if (const int count = composition[static_cast<std::size_t>(slot)]; count != 0)
            blocks[blockCount++] = {slot, count};
    }
    return PatternBeyond(table, std::span(blocks.data(), blockCount), pattern);
}

double PatternBeyond(const ElementTable& table, std::span<const AtomBlock> blocks, std::span<const double> bins)
{
    // The heaviest molecule first: mostly it fits, and nothing else is needed.
    long long heaviest = 0;
    for (const AtomBlock& block : blocks) {
        if (block.count <= 0)
            continue;
        if (block.slot >= kSlotCount)
            return 0.0;  // no such element: no molecule at all, so none is lost
        int isotopeHeaviest = 0;
        for (const IsotopeEntry& isotope : table.Slot(block.slot).isotopes) {
            if (isotope.massNumber <= 0)
                break;  // the same isotopes the pattern folds in
            if (isotope.abundance > 0.0)
                isotopeHeaviest = std::max(isotopeHeaviest, isotope.massNumber);
        }
        heaviest += static_cast<long long>(isotopeHeaviest) * block.count;
    }
    if (heaviest < kPatternBins)
        return 0.0;
    double total = 1.0;
    for (const AtomBlock& block : blocks) {
        if (block.count <= 0)
            continue;
        double abundance = 0.0;
        for (const IsotopeEntry& isotope : table.Slot(block.slot).isotopes) {
            if (isotope.massNumber <= 0)
                break;
            abundance += isotope.abundance * 0.01;
        }
        total *= std::pow(abundance, block.count);
    }
    // Bins outside a span are 0 and add nothing, so the sum is the same.
    double held = 0.0;
    for (const double bin : bins)
        held += bin;
    return std::max(0.0, total - held);
}

void ComputeIsotopePattern(const ElementTable& table, ResultStore& store, int i)
{
    if (i < 0 || i >= store.resultCount)
        return;
    PatternBuilder builder(table);
    const double* bins = nullptr;
    const BinSpan span = builder.BuildBins(store.CompositionAt(i), bins);
    store.SetPattern(i, bins, span);
}

namespace {

// Row row's pattern into builder, as ComputeIsotopePattern would fill it.
BinSpan BuildRow(PatternBuilder& builder, const ResultStore& store, int row, const double*& bins)
{
    const std::span<const AtomBlock> blocks = store.BlocksAt(row);
    // The row's elements as they are, unless a count below 0 has to be left out as BuildBins leaves it.
    return std::all_of(blocks.begin(), blocks.end(), [](const AtomBlock& block) { return block.count > 0; })
               ? builder.BuildBlocks(blocks.data(), static_cast<int>(blocks.size()), bins)
               : builder.BuildBins(store.CompositionAt(row), bins);
}

}  // namespace

void ComputeAllPatterns(const ElementTable& table, ResultStore& store)
{
    PatternBuilder builder(table);
    for (int row = 0; row < store.resultCount; ++row) {
        const double* bins = nullptr;
        const BinSpan span = BuildRow(builder, store, row, bins);
        store.SetPattern(row, bins, span);
    }
    store.patternsLeftOut = false;
}

RowPattern PatternRows::Row(int row)
{
    if (row < 0 || row >= store_.resultCount)
        return {};
    if (!store_.patternsLeftOut)
        return store_.KeptPatternAt(row);
    if (!builder_)
        builder_.emplace(table_);
    const double* bins = nullptr;
    const BinSpan span = BuildRow(*builder_, store_, row, bins);
    if (span.Empty())
        return {span, {}};
    return {span, {bins, static_cast<std::size_t>(span.last - span.first + 1)}};
}

}  // namespace molvane
