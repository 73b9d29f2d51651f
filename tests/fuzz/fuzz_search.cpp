// The search and the patterns on small random tables: the same compositions
// in the same order as brute force, the same cut at 1023, and patterns equal
// to a full convolution bin for bin. Then ranking against a random spectrum
// keeps the best of those it scored, and the count matches brute force.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "analysis/composition_search.h"
#include "analysis/isotope_pattern.h"
#include "analysis/ranked_search.h"
#include "analysis/spectrum_match.h"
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

    Check(CountCompositions(table, peak, maxAtoms) == expected.size());

    // A spectrum around the peak, now and then with nothing at the peak.
    MeasuredSpectrum spectrum;
    for (int mass = std::max(0, peak - 4); mass <= peak + 4 && mass < kPatternBins; ++mass) {
        const int level = bytes.Next(8);
        if (level == 0)
            continue;
        spectrum.intensity[static_cast<std::size_t>(mass)] = level == 7 ? 0.0 : std::ldexp(1.0, -3 * level);
        spectrum.reported[static_cast<std::size_t>(mass)] = true;
    }
    const double floor = bytes.Next(3) == 0 ? 0.0 : std::ldexp(1.0, -bytes.Next(24));
    RankingLimits limits;
    limits.maxScored = bytes.Next(4) == 0 ? bytes.Next(8) : limits.maxScored;
    static ResultStore ranked;
    Ranking ranking;
    Check(RankCompositions(table, peak, maxAtoms, spectrum, floor, limits, ranked, ranking) == SearchStatus::Done);
    Check(ranking.existing == expected.size());
    const bool scorable = peak >= 0 && peak < kPatternBins && spectrum.At(peak) > 0.0;
    if (!scorable) {
        // The plain list, in search order.
        Check(ranked.resultCount == store.resultCount && ranking.scored == 0);
        for (int row = 0; row < ranked.resultCount; ++row)
            Check(ranked.CompositionAt(row) == store.CompositionAt(row));
        return 0;
    }
    const auto scored = static_cast<std::size_t>(std::min<long long>(limits.maxScored, static_cast<long long>(expected.size())));
    Check(ranking.scored == static_cast<long long>(scored));
    Check(ranking.complete == (scored == expected.size()));
    struct Entry {
        double misfit;
        std::size_t index;
    };
    std::vector<Entry> all;
    for (std::size_t i = 0; i < scored; ++i) {
        all.push_back({MatchMisfit(FullConvolution(table, expected[i]), {0, kPatternBins - 1}, peak, spectrum, floor), i});
    }
    std::stable_sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) {
        if (std::isnan(a.misfit) != std::isnan(b.misfit))
            return std::isnan(b.misfit);
        return !std::isnan(a.misfit) && a.misfit < b.misfit;
    });
    Check(ranked.resultCount == static_cast<int>(std::min<std::size_t>(scored, kMaxResults)));
    for (int place = 0; place < ranked.resultCount; ++place) {
        const int row = ranking.rankOrder[static_cast<std::size_t>(place)];
        Check(ranked.CompositionAt(row) == expected[all[static_cast<std::size_t>(place)].index]);
        Check(ranked.PatternAt(row) == FullConvolution(table, ranked.CompositionAt(row)));
    }
    return 0;
}
