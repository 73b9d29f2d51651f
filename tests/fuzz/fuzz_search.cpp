// The search and the patterns on small random tables: the same compositions
// in the same order as brute force, the same cut at 1023, and patterns equal
// to a full convolution bin for bin.
#include <cstddef>
#include <cstdint>

#include "analysis/composition_search.h"
#include "analysis/isotope_pattern.h"
#include "element_data/element_table.h"
#include "fuzz_check.h"
#include "search_oracle.h"

using namespace molvane;

namespace {

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    int Next(int modulo) { return position_ < size_ ? data_[position_++] % modulo : 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

IsotopePattern FullConvolution(const ElementTable& table, const Composition& composition)
{
    IsotopePattern pattern{};
    pattern[0] = 1.0;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        for (int atom = 0; atom < composition[static_cast<std::size_t>(slot)]; ++atom) {
            IsotopePattern next{};
            for (const IsotopeEntry& isotope : table.Slot(slot).isotopes) {
                if (isotope.massNumber <= 0)
                    break;
                ConvolveIsotope(pattern, next, isotope.massNumber, isotope.abundance * 0.01);
            }
            pattern = next;
        }
    }
    return pattern;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes bytes(data, size);
    RecordingMessageSink messages;
    ElementTable table(messages);
    table.ClearSlots();
    // Few elements and atoms keep the brute force quick.
    table.elementCount = 1 + 1 + bytes.Next(6);
    for (int slot = 1; slot < table.elementCount; ++slot) {
        ElementRecord& element = table.Slot(slot);
        element.selected = bytes.Next(5) != 0;
        const int isotopes = bytes.Next(4);
        for (int i = 0; i < isotopes; ++i) {
            // Masses 1 to 200 with an odd 0, negative or huge one; any order of abundance.
            const int mass = bytes.Next(204) - 2;
            // 201 stands for the largest mass number a file can give.
            element.isotopes[static_cast<std::size_t>(i)] = {mass == 201 ? 2147483647 : mass, bytes.Next(101) * 1.0};
        }
    }
    // Now and then a peak near or past the last pattern bin.
    const int peak = (bytes.Next(121) - 5) * (1 + bytes.Next(5));
    const int maxAtoms = bytes.Next(15) - 2;

    static ResultStore store;  // large; every search replaces what counts
    Check(CompositionSearch::SearchCompositions(table, peak, maxAtoms, store) == SearchStatus::Done);
    const std::vector<Composition> expected = testing::EveryComposition(table, peak, maxAtoms);
    Check(store.resultCount == static_cast<int>(std::min<std::size_t>(expected.size(), kMaxResults)));
    Check(store.resultsCut == (expected.size() > kMaxResults));
    for (int row = 0; row < store.resultCount; ++row)
        Check(store.CompositionAt(row) == expected[static_cast<std::size_t>(row)]);

    ComputeAllPatterns(table, store);
    for (int row = 0; row < store.resultCount; ++row)
        Check(store.PatternAt(row) == FullConvolution(table, store.CompositionAt(row)));
    return 0;
}
