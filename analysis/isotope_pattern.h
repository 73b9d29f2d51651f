#pragma once

#include <optional>
#include <span>
#include <vector>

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

// The fraction of the composition's molecules heavier than the last bin,
// which its pattern cannot hold: 0 when its heaviest isotopologue is at 499
// or below, so a pattern that fits never reads as cut. Otherwise what the
// isotopes' abundances add up to over the composition, less what the bins
// hold (C2Br6: about 0.983; any composition of 500 or more: about 1).
double PatternBeyond(const ElementTable& table, const Composition& composition, const IsotopePattern& pattern);
// The same from a row as the result store keeps it: its elements, slot
// ascending, and the bins of its span; nothing is copied.
double PatternBeyond(const ElementTable& table, std::span<const AtomBlock> blocks, std::span<const double> bins);

// Fills patterns row i of the store from compositions row i; nothing when i
// is not a valid row.
void ComputeIsotopePattern(const ElementTable& table, ResultStore& store, int i);

// Fills the pattern rows of every result, with the same doubles as
// ComputeIsotopePattern row by row. Results in search order share long
// prefixes of atoms, so the running pattern after each atom of the previous
// result is kept and only the atoms after the common prefix are folded in.
void ComputeAllPatterns(const ElementTable& table, ResultStore& store);

// Builds the patterns of compositions one after another. The running
// patterns after 0, 1, 2, ... atoms of the composition last built are kept,
// each as its non-zero bins only, stacked in one arena, so a composition
// that shares its first atoms with the one before starts from there.
class PatternBuilder {
public:
    explicit PatternBuilder(const ElementTable& table);

    // Writes the pattern of composition into row, whose non-zero bins were
    // those of span, and returns the row's new span.
    BinSpan Build(const Composition& composition, IsotopePattern& row, BinSpan span);
    // The same pattern as its non-zero bins, bins.first at *data; valid
    // until the next call.
    BinSpan BuildBins(const Composition& composition, const double*& data);

    // For ranking, a pattern in two steps, so that a composition that cannot
    // rank is told from a few bins. First bins first to last (at most
    // kMaxWindow, within 0 to 499) of the pattern of the composition of
    // blocks (slot ascending, counts above 0), into bins: the same doubles
    // Build gives, computed without folding the last two atoms into whole
    // patterns.
    static constexpr int kMaxWindow = 8;
    void WindowBins(const AtomBlock* blocks, int blockCount, int first, int last, double* bins);
    // Further bins of the composition of the last WindowBins call.
    void MoreWindowBins(int first, int last, double* bins);
    // Then, for the composition of the last WindowBins call, the whole
    // pattern: its non-zero bins, bins.first at *data.
    BinSpan Finish(const double*& data);
    // The whole pattern of the composition of blocks at once, as Finish gives it.
    BinSpan BuildBlocks(const AtomBlock* blocks, int blockCount, const double*& data);

private:
    struct Block {
        int slot;
        int count;
    };
    struct State {
        BinSpan bins;        // trimmed to non-zero bins at both ends
        std::size_t offset;  // where bins.first is in the arena
    };
    // An element's isotopes as folding uses them, those before the first
    // mass number of 0 or less, in stored order.
    struct Isotopes {
        int count = 0;
        int lightest = kPatternBins;
        int heaviest = 0;  // at most kPatternBins
        std::array<int, kIsotopeCapacity> mass{};
        std::array<double, kIsotopeCapacity> weight{};  // abundance / 100
    };

    static int Width(BinSpan span) { return span.Empty() ? 0 : span.last - span.first + 1; }
    // Atoms at the front that blocks has in common with the previous composition.
    long long SharedAtoms(const std::vector<Block>& blocks) const;
    // Makes blocks_ the current composition, keeping the states it shares
    // with the previous one; returns its atom count.
    long long Adopt();
    // The same for a composition given by its blocks.
    long long AdoptBlocks(const AtomBlock* blocks, int blockCount);
    // Folds atoms of the current composition until the states reach atoms
    // (or nothing is left below 500).
    void FoldUpTo(long long atoms);
    const Isotopes& IsotopesOf(int slot);
    const Isotopes& ReadIsotopes(int slot);  // the first time a slot is met
    // Pushes the state after one more atom of slot.
    void FoldAtom(int slot);

    const ElementTable& table_;
    std::vector<double> arena_;
    std::vector<State> states_;  // states_[t]: after t atoms of previous_
    std::vector<Block> previous_;
    std::vector<Block> blocks_;  // the composition being built; kept to reuse its storage
    long long atoms_ = 0;        // atoms of the composition of the last WindowBins call
    // The isotopes of the slots met so far: isotopes_[isotopeIndex_[slot]], -1 for none yet.
    std::array<int, kSlotCount> isotopeIndex_;
    std::vector<Isotopes> isotopes_;
};

// The rows' patterns for a writer that goes through the rows once: read
// from the store, or, where the store left them out, built as they are
// asked for and never kept; rows asked for in search order share the work
// of common prefixes. Either way the same doubles ComputeAllPatterns keeps.
// A built row's bins are valid until the next call.
class PatternRows {
public:
    PatternRows(const ElementTable& table, const ResultStore& store) : table_(table), store_(store) {}
    RowPattern Row(int row);

private:
    const ElementTable& table_;
    const ResultStore& store_;
    std::optional<PatternBuilder> builder_;  // made when the first row is built
};

}  // namespace molvane
