#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "analysis/composition_search.h"
#include "analysis/isotope_pattern.h"
#include "element_data/element_table.h"

namespace molvane {
namespace {

class Patterns : public ::testing::Test {
protected:
    Composition Make(std::initializer_list<std::pair<std::string_view, int>> atoms) const
    {
        Composition c{};
        for (const auto& [symbol, count] : atoms)
            c[static_cast<std::size_t>(table.FindBySymbol(symbol))] = count;
        return c;
    }

    RecordingMessageSink messages;
    ElementTable table{messages};
};

// The straightforward computation: every atom convolves all 500 bins. Shares
// nothing with the ranged computation but ConvolveIsotope.
IsotopePattern PlainPattern(const ElementTable& table, const Composition& c)
{
    IsotopePattern p{};
    p[0] = 1.0;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        for (int atom = 0; atom < c[static_cast<std::size_t>(slot)]; ++atom) {
            IsotopePattern q;
            ClearPattern(q);
            for (const IsotopeEntry& isotope : table.Slot(slot).isotopes) {
                if (isotope.massNumber <= 0)
                    break;
                ConvolveIsotope(p, q, isotope.massNumber, isotope.abundance * 0.01);
            }
            p = q;
        }
    }
    return p;
}

TEST_F(Patterns, WorkedExamples)
{
    // Percent, rounded to 4 decimals, from the built-in abundances.
    struct Case {
        Composition composition;
        std::map<int, double> percent;
    };
    const Case cases[] = {
        {Make({{"H ", 2}, {"O ", 1}}), {{18, 99.7321}, {19, 0.0679}, {20, 0.2000}, {21, 0.0001}, {22, 0.0}}},
        {Make({{"C ", 1}, {"O ", 1}}), {{28, 98.6646}, {29, 1.1350}, {30, 0.1982}, {31, 0.0022}}},
        {Make({{"N ", 2}}), {{28, 99.2693}, {29, 0.7293}, {30, 0.0013}}},
        {Make({{"Cl", 2}}), {{70, 57.4109}, {72, 36.7181}, {74, 5.8709}}},
        {Make({{"F ", 1}}), {{19, 100.0}}},
    };
    for (const Case& c : cases) {
        const IsotopePattern pattern = ComputeIsotopePattern(table, c.composition);
        double sum = 0.0;
        for (int bin = 0; bin < kPatternBins; ++bin) {
            const double value = pattern[static_cast<std::size_t>(bin)];
            EXPECT_GE(value, 0.0);
            sum += value;
            const auto expected = c.percent.find(bin);
            if (expected == c.percent.end())
                EXPECT_EQ(value, 0.0) << "bin " << bin;
            else
                EXPECT_NEAR(value * 100.0, expected->second, 0.00005) << "bin " << bin;
        }
        EXPECT_NEAR(sum, 1.0, 1e-12);
    }
    const IsotopePattern water = ComputeIsotopePattern(table, Make({{"H ", 2}, {"O ", 1}}));
    EXPECT_NEAR(water[22], 4.5e-11, 0.05e-11);  // 4.5e-9 percent
}

TEST_F(Patterns, SameDoublesAsTheFullConvolution)
{
    ResultStore store;
    struct Case {
        std::vector<std::string_view> elements;
        int peak;
        int maxAtoms;
    };
    const Case cases[] = {
        {{"H ", "C ", "N ", "O "}, 100, 10},
        {{"H ", "C ", "N ", "O ", "S ", "Cl"}, 200, 8},
        {{"H ", "Sn", "Xe", "Hg"}, 498, 30},  // variants lost past 499
        {{"H ", "Hg", "Pb"}, 620, 20},        // nothing below 500 is left
        {{"Mo", "Ru", "Cd"}, 310, 3},
    };
    for (const Case& c : cases) {
        for (ElementRecord& slot : table.records)
            slot.selected = false;
        for (std::string_view symbol : c.elements)
            table.Slot(table.FindBySymbol(symbol)).selected = true;
        CompositionSearch::SearchCompositions(table, c.peak, c.maxAtoms, store);
        ASSERT_GT(store.resultCount, 0) << c.peak;
        // All rows at once (sharing prefixes), over whatever the previous case left.
        ComputeAllPatterns(table, store);
        for (int row = 0; row < store.resultCount; ++row) {
            const IsotopePattern expected = PlainPattern(table, store.CompositionAt(row));
            ASSERT_EQ(store.PatternAt(row), expected) << "peak " << c.peak << " row " << row;
            const BinSpan span = store.patternSpans[static_cast<std::size_t>(row)];
            for (int bin = 0; bin < kPatternBins; ++bin) {
                if (bin < span.first || bin > span.last) {
                    ASSERT_EQ(expected[static_cast<std::size_t>(bin)], 0.0) << "row " << row << " bin " << bin;
                }
            }
            store.SetPattern(row, nullptr, {});
            ComputeIsotopePattern(table, store, row);
            ASSERT_EQ(store.PatternAt(row), expected) << "peak " << c.peak << " row " << row;
        }
    }
}

// A list written once builds each row's pattern as it is written; it must
// be the very pattern the store would have kept, in whatever order the rows
// are asked for (ranked lists go best first).
TEST_F(Patterns, PatternsBuiltAsWrittenAreTheKeptOnes)
{
    struct Case {
        std::vector<std::string_view> elements;  // empty: every element
        int peak;
        int maxAtoms;
    };
    const Case cases[] = {
        {{"H ", "C ", "N ", "O "}, 28, 4},
        {{}, 300, 10},                         // a full store of 1023 rows
        {{"C ", "Br", "Sn", "Xe"}, 498, 12},   // molecules past 499
        {{"H ", "Hg", "Pb"}, 620, 20},         // nothing below 500 is left
    };
    for (const Case& c : cases) {
        for (int slot = 1; slot < table.elementCount; ++slot)
            table.Slot(slot).selected = c.elements.empty();
        for (std::string_view symbol : c.elements)
            table.Slot(table.FindBySymbol(symbol)).selected = true;
        ResultStore store;
        CompositionSearch::SearchCompositions(table, c.peak, c.maxAtoms, store);
        ASSERT_GT(store.resultCount, 0) << c.peak;
        if (c.elements.empty()) {
            ASSERT_EQ(store.resultCount, kMaxResults);
        }
        // A count below 0 takes the other way through the builder.
        const AtomBlock odd[] = {{1, -1}, {store.BlocksAt(0).back().slot, 2}};
        store.SetComposition(0, odd, 2);
        ComputeAllPatterns(table, store);
        std::vector<std::pair<BinSpan, std::vector<double>>> kept;
        for (int row = 0; row < store.resultCount; ++row) {
            const RowPattern pattern = store.KeptPatternAt(row);
            kept.emplace_back(pattern.span, std::vector<double>(pattern.bins.begin(), pattern.bins.end()));
        }
        store.patternsLeftOut = true;
        std::vector<int> order(static_cast<std::size_t>(store.resultCount));
        std::iota(order.begin(), order.end(), 0);
        for (const bool reversed : {false, true}) {
            if (reversed)
                std::reverse(order.begin(), order.end());
            PatternRows patterns(table, store);
            for (const int row : order) {
                const RowPattern built = patterns.Row(row);
                const auto& [span, bins] = kept[static_cast<std::size_t>(row)];
                ASSERT_EQ(built.span.first, span.first) << "peak " << c.peak << " row " << row;
                ASSERT_EQ(built.span.last, span.last) << "peak " << c.peak << " row " << row;
                ASSERT_TRUE(std::equal(built.bins.begin(), built.bins.end(), bins.begin(), bins.end()))
                    << "peak " << c.peak << " row " << row << (reversed ? ", rows backwards" : "");
            }
        }
        EXPECT_TRUE(PatternRows(table, store).Row(store.resultCount).bins.empty());
        // Computing them all keeps them again.
        ComputeAllPatterns(table, store);
        EXPECT_FALSE(store.patternsLeftOut);
    }
}

TEST_F(Patterns, MassesAtTheTopOfTheRange)
{
    // Tin at 498: only bins 498 and 499 of the lightest variants survive... and
    // here tin-120 times 4 plus hydrogen-1 times 18 is 498.
    const IsotopePattern near = ComputeIsotopePattern(table, Make({{"H ", 18}, {"Sn", 4}}));
    EXPECT_GT(near[498], 0.0);
    EXPECT_GT(near[499], 0.0);
    EXPECT_LT(std::accumulate(near.begin(), near.end(), 0.0), 1.0);

    const IsotopePattern heavy = ComputeIsotopePattern(table, Make({{"Pb", 3}}));
    EXPECT_TRUE(std::all_of(heavy.begin(), heavy.end(), [](double v) { return v == 0.0; }));

    const IsotopePattern huge = ComputeIsotopePattern(table, Make({{"H ", 100000}}));
    EXPECT_TRUE(std::all_of(huge.begin(), huge.end(), [](double v) { return v == 0.0; }));
}

TEST_F(Patterns, BeyondTheLastBinIsSaidNotLost)
{
    struct Case {
        Composition composition;
        double beyond;  // the fraction of molecules past 499
        double tolerance;
    };
    const Case cases[] = {
        // Fits: its heaviest isotopologue (13C 37Cl4, 153) is far below 499.
        {Make({{"C ", 1}, {"Cl", 4}}), 0.0, 0.0},
        // Bromine's isotopes are 79 and 81 at about half each: of C2Br6 at 498
        // only 79Br6 and one 81Br (with 12C2) reach no further than 499.
        {Make({{"C ", 2}, {"Br", 6}}), 0.983, 0.001},
        // Wholly past the end: the empty pattern holds none of its molecules.
        {Make({{"Pb", 3}}), 1.0, 1e-9},
        {Make({{"H ", 100000}}), 1.0, 1e-9},
        // Nominal 496, yet tin's heavy isotopes carry a few per cent past 499.
        {Make({{"H ", 16}, {"Sn", 4}}), 0.036, 0.001},
    };
    for (const Case& c : cases) {
        const IsotopePattern pattern = ComputeIsotopePattern(table, c.composition);
        const double beyond = PatternBeyond(table, c.composition, pattern);
        EXPECT_NEAR(beyond, c.beyond, c.tolerance) << "nominal mass " << NominalMass(table, c.composition);
        // What the bins hold and what lies beyond make the whole.
        if (c.beyond > 0.0) {
            EXPECT_NEAR(std::accumulate(pattern.begin(), pattern.end(), 0.0) + beyond, 1.0, 1e-3);
        }
    }
    // Bins that merely read 0 somewhere do not make a fitting pattern look cut.
    const Composition water = Make({{"H ", 2}, {"O ", 1}});
    EXPECT_EQ(PatternBeyond(table, water, ComputeIsotopePattern(table, water)), 0.0);
}

TEST_F(Patterns, IsotopeListEndsAtTheFirstMassNumberOfZero)
{
    ElementRecord& boron = table.Slot(table.FindBySymbol("B "));
    boron.isotopes[1] = {0, 19.9};
    boron.isotopes[2] = {12, 50.0};  // behind the end: ignored
    const IsotopePattern pattern = ComputeIsotopePattern(table, Make({{"B ", 1}}));
    EXPECT_DOUBLE_EQ(pattern[11], 0.801);
    EXPECT_EQ(pattern[12], 0.0);
    EXPECT_EQ(pattern[10], 0.0);
}

TEST_F(Patterns, HugeMassNumbersFallOffTheEnd)
{
    ElementRecord& boron = table.Slot(table.FindBySymbol("B "));
    boron.isotopes[1] = {2147483647, 19.9};
    const IsotopePattern pattern = ComputeIsotopePattern(table, Make({{"B ", 3}}));
    EXPECT_DOUBLE_EQ(pattern[33], 0.801 * 0.801 * 0.801);
    EXPECT_EQ(std::count_if(pattern.begin(), pattern.end(), [](double v) { return v != 0.0; }), 1);
}

TEST_F(Patterns, StoreRowsOutsideTheResultsAreLeftAlone)
{
    ResultStore store;
    store.resultCount = 1;
    store.SetComposition(0, Make({{"F ", 1}}));
    const double quarter = 0.25;
    store.SetPattern(1, &quarter, {7, 7});
    ComputeIsotopePattern(table, store, 1);
    ComputeIsotopePattern(table, store, -1);
    EXPECT_EQ(store.PatternAt(1)[7], 0.25);
    ComputeIsotopePattern(table, store, 0);
    EXPECT_EQ(store.PatternAt(0)[19], 1.0);
}

TEST(ConvolveIsotope, ShiftsAndWeighs)
{
    IsotopePattern source{};
    source[0] = 1.0;
    source[498] = 0.5;
    IsotopePattern target{};
    ConvolveIsotope(source, target, 2, 0.25);
    EXPECT_EQ(target[2], 0.25);
    EXPECT_EQ(target[499], 0.0);  // 498 + 2 is past the last bin
    ConvolveIsotope(source, target, -1, 1.0);
    ConvolveIsotope(source, target, 500, 1.0);
    EXPECT_EQ(std::accumulate(target.begin(), target.end(), 0.0), 0.25);
    ConvolveIsotope(source, target, 1, 1.0);
    EXPECT_EQ(target[499], 0.5);
}

}  // namespace
}  // namespace molvane
