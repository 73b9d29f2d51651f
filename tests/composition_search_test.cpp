/*
 * Checks the search that lists every composition (a count per element slot) whose nominal masses
 * sum to a peak within an atom limit. It also checks the SearchSpace walk, split and count that
 * the search builds on, and the ResultStore that keeps the results. Fixed cases pin exact answers
 * and their order; random tables are checked against testing::EveryComposition, a brute-force list
 * whose order the stored rows must match row by row up to the kMaxResults cut. The visitors
 * Collected and Passing plug into SearchSpace::Walk to see each composition or branch it offers,
 * and ResultStore rows are rewritten at random and compared with plain vectors, in the store and
 * in copies.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/composition_search.h"
#include "element_data/element_table.h"
#include "search_oracle.h"

namespace molvane {
namespace {

// "H2CN": symbols in slot order, each followed by its count when above 1.
std::string Formula(const ElementTable& table, const Composition& composition)
{
    std::string formula;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const int count = composition[static_cast<std::size_t>(slot)];
        if (count == 0)
            continue;
        // Symbol text is padded with trailing spaces, as FindBySymbol("C ") below shows, so they
        // are cut off before the symbol is added.
        std::string symbol = table.Slot(slot).SymbolText();
        symbol.erase(symbol.find_last_not_of(' ') + 1);
        formula += symbol;
        if (count != 1)
            formula += std::to_string(count);
    }
    return formula;
}

// One formula per stored row in row order, so comparisons check the order of the results as well.
std::vector<std::string> Formulas(const ElementTable& table, const ResultStore& store)
{
    std::vector<std::string> formulas;
    for (int row = 0; row < store.resultCount; ++row)
        formulas.push_back(Formula(table, store.CompositionAt(row)));
    return formulas;
}

// One table and one store serve every search in a test, so each search must replace what the last
// one left.
class BuiltInSearch : public ::testing::Test {
protected:
    // Selects exactly these symbols; the assertion sits in a void helper because gtest's fatal
    // assertions need a void return.
    void Select(const std::vector<std::string>& symbols) { ASSERT_TRUE(testing::SelectOnly(table, symbols)); }
    std::vector<std::string> Search(int peak, int maxAtoms)
    {
        EXPECT_EQ(CompositionSearch::SearchCompositions(table, peak, maxAtoms, store), SearchStatus::Done);
        return Formulas(table, store);
    }

    RecordingMessageSink messages;
    ElementTable table{messages};
    ResultStore store;
};

TEST_F(BuiltInSearch, FindsEveryCompositionInOrder)
{
    using Names = std::vector<std::string>;
    struct Case {
        Names elements;
        int peak;
        int maxAtoms;
        Names expected;
    };
    // Traced: with H, C, N and O at peak 28, H2CN is 2 + 12 + 14 in four atoms, while H4C2 needs
    // six atoms and only appears once the limit is 10; H5 at peak 5 needs five atoms, so a limit
    // of 4 finds nothing.
    const Case cases[] = {
        {{"H", "C", "N", "O"}, 28, 4, {"H2CN", "CO", "N2"}},
        {{"H", "C", "N", "O"}, 28, 10, {"H4C2", "H2CN", "CO", "N2"}},
        {{"H", "C", "N", "O"}, 44, 8, {"H4C2O", "H4CN2", "H2CNO", "H2N3", "CO2", "N2O"}},
        {{"H", "C", "N", "O", "Ar"}, 40, 3, {"C2O", "CN2", "Ar"}},
        {{"H", "O"}, 18, 3, {"H2O"}},
        {{"H"}, 5, 4, {}},
        {{"H"}, 5, 5, {"H5"}},
        {{"K"}, 78, 5, {"K2"}},
        {{"Ni"}, 116, 5, {"Ni2"}},
        // Lighter elements behind heavier ones, and ties, are all found.
        {{"K"}, 39, 10, {"K"}},
        {{"Ni"}, 58, 10, {"Ni"}},
        {{"Ar", "Ca"}, 40, 10, {"Ar", "Ca"}},
        {{"Ar", "Ca"}, 80, 2, {"Ar2", "ArCa", "Ca2"}},
        {{"Se", "Br"}, 159, 2, {"SeBr"}},
        {{"Bi", "Po"}, 418, 2, {"Bi2", "BiPo", "Po2"}},
        {{"H", "C", "N", "O"}, 28, 0, {}},
        {{"H", "C", "N", "O"}, 28, -3, {}},
        {{}, 28, 10, {}},
        {{"He"}, 3, 10, {}},
        {{"U", "Pu"}, 482, 2, {"UPu"}},
    };
    for (const Case& c : cases) {
        // The same fixture is reselected for each case, so every case also shows a new selection
        // replacing the old one.
        Select(c.elements);
        EXPECT_EQ(Search(c.peak, c.maxAtoms), c.expected) << "peak " << c.peak << ", atoms " << c.maxAtoms;
        // None of these cases reaches the result limit.
        EXPECT_FALSE(store.resultsCut);
    }
}

TEST_F(BuiltInSearch, PeakZeroOrNegativeFindsNothing)
{
    // No selection is made here, so the table's own starting selection is used; a peak of zero or
    // below finds nothing whatever is selected.
    EXPECT_TRUE(Search(0, 10).empty());
    EXPECT_TRUE(Search(-40, 10).empty());
}

TEST_F(BuiltInSearch, RefusesAPeakBeyondItsLimit)
{
    Select({"H"});
    Search(28, 10);
    // kMaxCentralPeak is the largest peak served; one above it is refused with PeakTooLarge and
    // leaves no rows.
    EXPECT_EQ(CompositionSearch::SearchCompositions(table, kMaxCentralPeak + 1, 10, store),
              SearchStatus::PeakTooLarge);
    EXPECT_EQ(store.resultCount, 0);
}

TEST_F(BuiltInSearch, ServesTheLargestPeakWithoutDeepRecursion)
{
    Select({"H"});
    // With hydrogen alone the only answer is one atom per unit of mass, 100000 of them, so a
    // search that went one level deeper per atom would nest that deep; the largest int as atom
    // limit must give the same, and one atom short gives nothing.
    EXPECT_EQ(Search(kMaxCentralPeak, kMaxCentralPeak), std::vector<std::string>{"H100000"});
    EXPECT_EQ(Search(kMaxCentralPeak, 2147483647), std::vector<std::string>{"H100000"});
    EXPECT_TRUE(Search(kMaxCentralPeak, kMaxCentralPeak - 1).empty());
}

TEST_F(BuiltInSearch, IgnoresElementsWithoutIsotopeData)
{
    Select({"H", "C"});
    // A mass number of zero takes carbon out of the search, leaving H4 at peak 4; a negative one
    // on slot 1 then removes hydrogen as well, so nothing is left.
    table.Slot(table.FindBySymbol("C ")).isotopes[0].massNumber = 0;
    EXPECT_EQ(Search(4, 10), std::vector<std::string>{"H4"});
    table.Slot(1).isotopes[0].massNumber = -2;
    EXPECT_TRUE(Search(4, 10).empty());
}

TEST_F(BuiltInSearch, KeepsTheFirst1023AndSaysTheListWasCut)
{
    // Every element with a positive nominal mass is selected, so peak 200 with up to six atoms has
    // more answers than the store keeps.
    for (ElementRecord& slot : table.records)
        slot.selected = slot.NominalMass() > 0;  // all 91 elements
    const std::vector<std::string> all = Search(200, 6);
    // The store keeps exactly kMaxResults rows, the first ones in search order, and marks the cut.
    ASSERT_EQ(store.resultCount, kMaxResults);
    EXPECT_TRUE(store.resultsCut);
    EXPECT_EQ(all.front(), "H5Pt");  // the most hydrogen first

    // A second search replaces everything, the cut mark included.
    Select({"H", "C", "N", "O"});
    EXPECT_EQ(Search(28, 4).size(), 3u);
    EXPECT_FALSE(store.resultsCut);
}

TEST(CompositionSearchProperty, MatchesBruteForceOnRandomTables)
{
    std::mt19937 random(20261212);  // fixed: a failure names its case
    RecordingMessageSink messages;
    ElementTable table(messages);
    ResultStore store;
    int cutCases = 0;
    for (int trial = 0; trial < 400; ++trial) {
        // Every tenth case has light elements and many atoms, to reach the cut.
        const bool crowded = trial % 10 == 9;
        // Crowded trials take four to six elements of mass 3 to 5 and up to 40 atoms, so the
        // number of answers can pass kMaxResults.
        const int elements = std::uniform_int_distribution<int>(crowded ? 4 : 1, crowded ? 6 : 8)(random);
        const int maxMass = std::uniform_int_distribution<int>(3, crowded ? 5 : 30)(random);
        std::ostringstream description;
        description << "trial " << trial << ":";
        table.ClearSlots();
        // Slots run from 1 to elements, so the count is one more than the filled slots.
        table.elementCount = elements + 1;
        for (int slot = 1; slot <= elements; ++slot) {
            ElementRecord& element = table.Slot(slot);
            // Masses in any order, with ties; now and then no isotope data.
            element.isotopes[0].massNumber = std::uniform_int_distribution<int>(random() % 10 == 0 ? -1 : 1, maxMass)(random);
            element.isotopes[0].abundance = 100.0;
            element.selected = random() % 5 != 0;
            description << ' ' << element.isotopes[0].massNumber << (element.selected ? "" : "(off)");
        }
        const int peak = std::uniform_int_distribution<int>(1, crowded ? 40 : 4 * maxMass)(random);
        const int maxAtoms = std::uniform_int_distribution<int>(0, crowded ? 40 : 14)(random);
        description << " peak " << peak << " atoms " << maxAtoms;

        // The brute-force list, in the order the search must store its rows.
        const std::vector<Composition> oracle = testing::EveryComposition(table, peak, maxAtoms);
        ASSERT_EQ(CompositionSearch::SearchCompositions(table, peak, maxAtoms, store), SearchStatus::Done);
        // Rows expected are the whole list when it fits and kMaxResults when it does not, with the
        // cut mark set exactly when rows were lost.
        const auto expectedCount = static_cast<int>(std::min<std::size_t>(oracle.size(), kMaxResults));
        ASSERT_EQ(store.resultCount, expectedCount) << description.str();
        EXPECT_EQ(store.resultsCut, oracle.size() > kMaxResults) << description.str();
        cutCases += store.resultsCut ? 1 : 0;
        for (int row = 0; row < store.resultCount; ++row)
            ASSERT_EQ(store.CompositionAt(row), oracle[static_cast<std::size_t>(row)])
                << description.str() << " row " << row;
    }
    EXPECT_GT(cutCases, 0);  // the random cases reached the cut now and then
}

TEST(CompositionSearchProperty, CutsExactlyAtTheStoreSize)
{
    RecordingMessageSink messages;
    ElementTable table(messages);
    ResultStore store;
    table.ClearSlots();
    table.elementCount = 3;
    table.Slot(1).isotopes[0] = {1, 100.0};
    table.Slot(2).isotopes[0] = {1, 100.0};
    table.Slot(1).selected = table.Slot(2).selected = true;
    // Two elements of mass 1 make peak + 1 compositions of each peak.
    for (const auto& [peak, count, cut] : {std::tuple{1021, 1022, false}, {1022, 1023, false}, {1023, 1023, true}}) {
        CompositionSearch::SearchCompositions(table, peak, peak, store);
        EXPECT_EQ(store.resultCount, count) << peak;
        EXPECT_EQ(store.resultsCut, cut) << peak;
    }
}

}  // namespace
}  // namespace molvane

namespace molvane {
namespace {

// Collects what a walk hands over, with a check that the blocks say the same
// as the counts.
struct Collected final : BlockVisitor {
    std::vector<Composition> all;
    bool blocksAgree = true;
    // Rebuilds the counts from the blocks, which must name slots in strictly rising order, and
    // returns true so the walk goes on.
    bool Visit(const Composition& composition, const AtomBlock* blocks, int blockCount) override
    {
        Composition fromBlocks{};
        for (int b = 0; b < blockCount; ++b) {
            fromBlocks[static_cast<std::size_t>(blocks[b].slot)] = blocks[b].count;
            if (b > 0 && blocks[b].slot <= blocks[b - 1].slot)
                blocksAgree = false;
        }
        blocksAgree = blocksAgree && fromBlocks == composition;
        all.push_back(composition);
        return true;
    }
};

// Passes by every third branch it is offered, counting its compositions by
// the table; checks that each composition handed over or passed by is the
// one at its place in the oracle's order.
struct Passing final : BlockVisitor {
    const SearchSpace* space = nullptr;
    const std::vector<Composition>* oracle = nullptr;
    // Counts compositions handed over plus those passed by, so it always points at the next
    // expected row of the oracle.
    std::size_t place = 0;
    int offered = 0;
    int passed = 0;
    bool agree = true;
    bool Visit(const Composition& composition, const AtomBlock*, int) override
    {
        agree = agree && place < oracle->size() && (*oracle)[place] == composition;
        ++place;
        return true;
    }
    Branch Enter(const AtomBlock* blocks, int blockCount, int atomsLeft, int massLeft, int next) override
    {
        if (++offered % 3 != 0)
            return Branch::Enter;
        // Every third branch is passed by; its size comes from the count table, which
        // PrepareCounts must have filled, with next, atoms left and mass left fixing the branch.
        const std::uint64_t count = space->CountFrom(next, atomsLeft, massLeft);
        // A branch offered is never empty, and its compositions must fit in the rows still ahead.
        agree = agree && count > 0 && place + count <= oracle->size();
        // Each of those rows must already hold the counts fixed by the blocks of the branch.
        for (std::size_t i = place; agree && i < place + count; ++i) {
            for (int b = 0; b < blockCount; ++b)
                agree = agree && (*oracle)[i][static_cast<std::size_t>(blocks[b].slot)] == blocks[b].count;
        }
        place += count;
        ++passed;
        // Pass makes the walk skip the branch, so place moves on by its count instead.
        return Branch::Pass;
    }
};

// The walk the ranking takes: with the endings of two atoms listed, and cut
// into parts (one and two levels deep) that are walked one after another and
// counted without walking. Random tables as above, against brute force.
TEST(SearchSpaceProperty, PartsAndEndingsWalkWhatTheSearchFinds)
{
    RecordingMessageSink messages;
    ElementTable table(messages);
    std::mt19937 random(20261212);
    bool passedSome = false;
    for (int trial = 0; trial < 300; ++trial) {
        const int elements = std::uniform_int_distribution<int>(1, 7)(random);
        const int maxMass = std::uniform_int_distribution<int>(3, 20)(random);
        table.ClearSlots();
        table.elementCount = elements + 1;
        for (int slot = 1; slot <= elements; ++slot) {
            ElementRecord& element = table.Slot(slot);
            element.isotopes[0].massNumber = std::uniform_int_distribution<int>(random() % 10 == 0 ? -1 : 1, maxMass)(random);
            element.isotopes[0].abundance = 100.0;
            element.selected = random() % 5 != 0;
        }
        const int peak = std::uniform_int_distribution<int>(1, 3 * maxMass)(random);
        const int maxAtoms = std::uniform_int_distribution<int>(0, 12)(random);
        const std::string description = "trial " + std::to_string(trial) + " peak " + std::to_string(peak) +
                                        " atoms " + std::to_string(maxAtoms);
        const std::vector<Composition> oracle = testing::EveryComposition(table, peak, maxAtoms);

        SearchSpace space(table, peak, maxAtoms);
        // The root is missing exactly when no composition exists.
        ASSERT_EQ(space.Root().has_value(), !oracle.empty()) << description;
        if (!space.Root())
            continue;
        // The two-atom endings are listed before any walk of this space.
        space.PrepareLastTwoAtoms();
        Collected whole;
        ASSERT_TRUE(space.Walk(*space.Root(), whole));
        EXPECT_TRUE(whole.blocksAgree) << description;
        // The whole walk must hand over every composition once, in the brute-force order.
        ASSERT_EQ(whole.all, oracle) << description;

        std::vector<SearchNode> parts;
        space.Split(*space.Root(), parts);
        std::vector<SearchNode> finer;
        for (const SearchNode& part : parts) {
            const std::size_t before = finer.size();
            space.Split(part, finer);
            // A part that does not split further stands for itself, so the finer list still covers
            // every composition.
            if (finer.size() == before)
                finer.push_back(part);
        }
        for (const std::vector<SearchNode>* level : {&parts, &finer}) {
            // Count sizes every part at once; walking the parts in list order must give those
            // sizes and, joined up, the brute-force list, so parts neither overlap nor leave gaps.
            const std::optional<std::vector<std::uint64_t>> sizes = space.Count(*level);
            ASSERT_TRUE(sizes.has_value());
            Collected inParts;
            for (std::size_t i = 0; i < level->size(); ++i) {
                const std::size_t before = inParts.all.size();
                ASSERT_TRUE(space.Walk((*level)[i], inParts));
                EXPECT_EQ(inParts.all.size() - before, (*sizes)[i]) << description << " part " << i;
            }
            EXPECT_TRUE(inParts.blocksAgree) << description;
            ASSERT_EQ(inParts.all, oracle) << description;
        }
        const std::optional<std::vector<std::uint64_t>> total = space.Count({*space.Root()});
        ASSERT_TRUE(total.has_value());
        EXPECT_EQ(total->front(), oracle.size()) << description;

        // Branches passed by, whole parts among them, and counted by the table.
        ASSERT_TRUE(space.PrepareCounts()) << description;
        Passing passing;
        passing.space = &space;
        passing.oracle = &oracle;
        for (const SearchNode& part : finer)
            ASSERT_TRUE(space.Walk(part, passing));
        EXPECT_TRUE(passing.agree) << description;
        EXPECT_EQ(passing.place, oracle.size()) << description;
        passedSome = passedSome || passing.passed > 0;
    }
    // At least one trial must actually pass a branch by, or the checks in Enter would prove
    // nothing.
    EXPECT_TRUE(passedSome);
}

// Rows written in any order, grown, shrunk, emptied, set from another row's
// values and from a copy of the store read back as written, against a plain
// list of rows; enough rewrites to pack the storage again many times.
TEST(ResultStoreRows, ReadBackWhatWasWrittenHoweverOften)
{
    std::mt19937 random(20261213);
    ResultStore store;
    // Plain shadow lists, one per row, hold what each row should read back.
    std::vector<std::vector<AtomBlock>> blocks(kResultRows);
    std::vector<std::vector<double>> bins(kResultRows);
    std::vector<BinSpan> spans(kResultRows);
    const auto check = [&](const ResultStore& s, const char* when) {
        for (int row = 0; row < kResultRows; ++row) {
            const std::span<const AtomBlock> read = s.BlocksAt(row);
            ASSERT_EQ(std::vector<AtomBlock>(read.begin(), read.end()), blocks[static_cast<std::size_t>(row)])
                << when << " row " << row;
            IsotopePattern pattern{};
            // The expected pattern is zero outside the row's span; an empty row has no bins, and
            // the max keeps the start in range for whatever start an empty span holds.
            std::copy(bins[static_cast<std::size_t>(row)].begin(), bins[static_cast<std::size_t>(row)].end(),
                      pattern.begin() + std::max(0, spans[static_cast<std::size_t>(row)].first));
            ASSERT_EQ(s.PatternAt(row), pattern) << when << " row " << row;
        }
    };
    check(store, "new");
    for (int step = 0; step < 20000; ++step) {
        const auto row = static_cast<std::size_t>(std::uniform_int_distribution<int>(0, kResultRows - 1)(random));
        const int what = std::uniform_int_distribution<int>(0, 9)(random);
        if (what < 4) {
            std::vector<AtomBlock> written;
            // One write in four of these may hold up to 256 blocks, so rows keep outgrowing their
            // room and the storage must be packed again.
            const int count = std::uniform_int_distribution<int>(0, what == 0 ? 256 : 8)(random);
            for (int b = 0; b < count; ++b)
                written.push_back({b, std::uniform_int_distribution<int>(1, 99)(random)});
            store.SetComposition(static_cast<int>(row), written.data(), count);
            blocks[row] = written;
        } else if (what < 8) {
            const int first = std::uniform_int_distribution<int>(0, kPatternBins - 1)(random);
            // The last bin may fall one below the first, giving an empty span; when what is 4 the
            // span may reach the final bin, otherwise it runs at most 21 bins, clipped at the end.
            const int last = std::uniform_int_distribution<int>(first - 1, what == 4 ? kPatternBins - 1 : first + 20)(random);
            const BinSpan span{first, std::min(last, kPatternBins - 1)};
            std::vector<double> written;
            for (int m = span.first; m <= span.last; ++m)
                written.push_back(std::uniform_real_distribution<double>(0.0, 1.0)(random));
            store.SetPattern(static_cast<int>(row), written.data(), span);
            // An empty span clears the row's pattern in the shadow lists.
            bins[row] = span.Empty() ? std::vector<double>{} : written;
            spans[row] = span.Empty() ? BinSpan{} : span;
        } else {
            // Another row's values, read straight from the store.
            const auto other = static_cast<std::size_t>(std::uniform_int_distribution<int>(0, kResultRows - 1)(random));
            // The source points into the store being written, at times at the very row written, so
            // the write copies from the store's own storage.
            const std::span<const AtomBlock> source = store.BlocksAt(static_cast<int>(other));
            store.SetComposition(static_cast<int>(row), source.data(), static_cast<int>(source.size()));
            blocks[row] = blocks[other];
        }
        // Every 5000 steps the store and a copy of it are checked against the shadow lists.
        if (step % 5000 == 4999) {
            check(store, "rewritten");
            const ResultStore copy = store;
            check(copy, "copied");
        }
    }
    // Rows that outgrow their room at every write, over and over, while the
    // others keep what they hold.
    for (int count = 1; count <= 256; ++count) {
        // On each pass rows 0 to 19 get one block more than before, so each write outgrows the
        // last.
        for (std::size_t row = 0; row < 20; ++row) {
            std::vector<AtomBlock> written;
            for (int b = 0; b < count; ++b)
                written.push_back({b, count + static_cast<int>(row)});
            store.SetComposition(static_cast<int>(row), written.data(), count);
            blocks[row] = written;
        }
    }
    check(store, "grown");
    ResultStore copy = store;
    const AtomBlock more[] = {{1, 2}, {3, 4}};
    // A write to the copy must show in the copy exactly as written.
    copy.SetComposition(0, more, 2);
    blocks[0] = {more[0], more[1]};
    check(copy, "copied and written");
}

// The table of branch sizes agrees with counting the parts one by one, both
// where every count fits 32 bits and where some do not.
TEST(SearchSpaceCounts, BranchSizesAgreeWithCountingTheParts)
{
    RecordingMessageSink messages;
    ElementTable table(messages);
    // The table's starting selection is used; at peak 499 with 30 atoms some branch holds more
    // compositions than 32 bits can count, while at peak 150 with 8 atoms none does.
    for (const auto& [peak, atoms, beyond32Bits] : {std::tuple{150, 8, false}, std::tuple{499, 30, true}}) {
        SearchSpace space(table, peak, atoms);
        ASSERT_TRUE(space.Root().has_value());
        ASSERT_TRUE(space.PrepareCounts()) << peak;
        std::vector<SearchNode> parts;
        space.Split(*space.Root(), parts);
        std::vector<SearchNode> finer;
        for (const SearchNode& part : parts)
            space.Split(part, finer);
        // The root goes in too, so the whole space is counted alongside its parts.
        finer.push_back(*space.Root());
        const std::optional<std::vector<std::uint64_t>> sizes = space.Count(finer);
        ASSERT_TRUE(sizes.has_value());
        std::uint64_t largest = 0;
        for (std::size_t i = 0; i < finer.size(); ++i) {
            const SearchNode& node = finer[i];
            // Parts with no mass left are not compared with CountFrom.
            if (node.massLeft == 0)
                continue;
            EXPECT_EQ(space.CountFrom(node.next, node.atomsLeft, node.massLeft), (*sizes)[i]) << peak << " part " << i;
            largest = std::max(largest, (*sizes)[i]);
        }
        EXPECT_EQ(largest > std::numeric_limits<std::uint32_t>::max(), beyond32Bits) << peak;
    }
}

// A visitor that says stop when offered a branch ends the walk there.
TEST(SearchSpaceProperty, StopsWhenABranchSaysSo)
{
    RecordingMessageSink messages;
    ElementTable table(messages);
    struct StopAtBranch final : BlockVisitor {
        int visited = 0;
        bool Visit(const Composition&, const AtomBlock*, int) override
        {
            ++visited;
            return true;
        }
        Branch Enter(const AtomBlock*, int, int, int, int) override { return Branch::Stop; }
    } stop;
    ASSERT_TRUE(testing::SelectOnly(table, {"H", "C", "N", "O"}));
    const SearchSpace space(table, 28, 4);
    ASSERT_TRUE(space.Root().has_value());
    // At peak 28 a branch is offered before the first composition, so Stop there ends the walk
    // with false and nothing handed over.
    EXPECT_FALSE(space.Walk(*space.Root(), stop));
    EXPECT_EQ(stop.visited, 0);
}

}  // namespace
}  // namespace molvane
