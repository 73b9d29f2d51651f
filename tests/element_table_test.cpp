/*
 * Tests the element table: the built-in slots with their isotopes, lookups by symbol and by atomic
 * number, the selection of elements, and how start-up, selection files and isotope lists set that
 * selection. Each BuiltInTable test starts from a freshly built table whose messages go to a
 * recording sink, so a test can check both the table's state and the exact messages it reported.
 * The StartUp and selection tests run in a TemporaryFolder, which is also the working directory
 * where StartUp looks for ElementsUsed.dat.
 */
#include <functional>

#include <gtest/gtest.h>

#include "element_data/element_table.h"
#include "element_data/isotope_list.h"
#include "test_support.h"

namespace molvane {
namespace {

using testing::TemporaryFolder;
using testing::WriteBytes;

class BuiltInTable : public ::testing::Test {
protected:
    RecordingMessageSink messages;
    // Built from the sink alone, the table already holds the built-in data: 92 slots, with slot 0
    // unselected and every other slot selected, as the first test checks.
    ElementTable table{messages};
};

TEST_F(BuiltInTable, LoadsNinetyOneElementsAllSelected)
{
    EXPECT_EQ(table.elementCount, 92);
    EXPECT_EQ(table.maxIsotopeCount, 10);  // tin
    EXPECT_TRUE(table.isotopeListPath.empty());
    EXPECT_EQ(table.SelectedCount(), 91);
    EXPECT_FALSE(table.Slot(0).selected);
    EXPECT_TRUE(messages.messages.empty());
    // Starting at 2 compares each pair from slots 1 and 2 onward, so slot 0 stays out of the
    // ascending atomic-number check.
    for (int slot = 2; slot < table.elementCount; ++slot)
        EXPECT_LT(table.Slot(slot - 1).atomicNumber, table.Slot(slot).atomicNumber) << "slot " << slot;
}

TEST_F(BuiltInTable, IsotopesAreSortedByDescendingAbundance)
{
    const auto massesOf = [&](std::string_view symbol) {
        std::vector<int> masses;
        for (const IsotopeEntry& entry : table.Slot(table.FindBySymbol(symbol)).isotopes) {
            // A mass number of 0 marks an entry without isotope data, as PruneSelection also
            // treats it, so only real isotopes are compared.
            if (entry.massNumber != 0)
                masses.push_back(entry.massNumber);
        }
        return masses;
    };
    EXPECT_EQ(massesOf("Ti"), (std::vector<int>{48, 46, 47, 49, 50}));  // listed 46 first
    // Oxygen's one-letter symbol is stored padded with a space, so the lookup passes "O ".
    EXPECT_EQ(massesOf("O "), (std::vector<int>{16, 18, 17}));
    EXPECT_EQ(table.Slot(table.FindBySymbol("Eu")).NominalMass(), 153);
    EXPECT_DOUBLE_EQ(table.Slot(table.FindBySymbol("Ti")).isotopes[0].abundance, 73.8);
    // Every slot from 1 must list abundances in non-increasing order; equal neighbours pass.
    for (int slot = 1; slot < table.elementCount; ++slot) {
        const auto& isotopes = table.Slot(slot).isotopes;
        for (std::size_t i = 1; i < isotopes.size(); ++i)
            EXPECT_GE(isotopes[i - 1].abundance, isotopes[i].abundance) << table.Slot(slot).SymbolText();
    }
}

TEST_F(BuiltInTable, SlotIndexAndAtomicNumberPartAtTechnetium)
{
    // Slot indices match atomic numbers up to 42; from slot 43 on, a slot's atomic number is
    // higher than its index, and atomic number 43 has no slot, so FindByAtomicNumber returns -1
    // for it just as for 0. The last slot, 91, holds atomic number 96.
    EXPECT_EQ(table.Slot(42).symbol.View(), "Mo");
    EXPECT_EQ(table.Slot(43).symbol.View(), "Ru");
    EXPECT_EQ(table.Slot(43).atomicNumber, 44);
    EXPECT_EQ(table.FindByAtomicNumber(44), 43);
    EXPECT_EQ(table.FindByAtomicNumber(43), -1);
    EXPECT_EQ(table.FindByAtomicNumber(0), -1);
    EXPECT_EQ(table.FindByAtomicNumber(96), 91);
}

TEST_F(BuiltInTable, FindBySymbolComparesTheStoredTwoCharacters)
{
    struct Case {
        std::string_view text;
        int atomicNumber;  // 0: not found
    };
    // A one-letter symbol matches only together with its padding space, so "H" and "N" find
    // nothing while "H " and "N " do; "He" and "Ne" show that neighbours sharing a first letter
    // stay apart.
    const Case cases[] = {
        {"H ", 1}, {"H", 0}, {"N ", 7}, {"N", 0}, {"Ne", 10}, {"He", 2},
        {"Ne extra text", 10},  // only the first two characters count
        {"", 0}, {"Xx", 0}, {"U ", 92},
    };
    for (const Case& c : cases) {
        const int slot = table.FindBySymbol(c.text);
        if (c.atomicNumber == 0)
            EXPECT_EQ(slot, -1) << '"' << c.text << '"';
        else
            EXPECT_EQ(table.Slot(slot).atomicNumber, c.atomicNumber) << '"' << c.text << '"';
    }
}

TEST_F(BuiltInTable, SymbolsAsUsersTypeThem)
{
    const struct {
        const char* typed;
        const char* stored;  // nullptr: no element
    } cases[] = {
        {"H", "H "}, {" C ", "C "}, {"Ne", "Ne"}, {"\tCl", "Cl"},
        {"", nullptr}, {"  ", nullptr}, {"Xx", nullptr}, {"Neon", nullptr}, {"Hg2", nullptr}, {"h", nullptr},
    };
    for (const auto& c : cases) {
        // The stored form is looked up with FindBySymbol for comparison: typed text has
        // surrounding spaces and tabs removed and a lone letter padded, but its case is kept, so
        // "h" finds nothing, and blank text, extra letters or digits find nothing either.
        const int slot = table.FindTypedSymbol(c.typed);
        if (c.stored == nullptr)
            EXPECT_EQ(slot, -1) << '"' << c.typed << '"';
        else
            EXPECT_EQ(slot, table.FindBySymbol(c.stored)) << '"' << c.typed << '"';
    }

    // SelectSymbols replaces the whole selection with the listed symbols, accepted as users type
    // them, so the 91 built-in selections drop to 3.
    ASSERT_TRUE(table.SelectSymbols({"N", "O", " Ar"}));
    EXPECT_EQ(table.SelectedCount(), 3);
    EXPECT_TRUE(table.Slot(table.FindBySymbol("Ar")).selected);
    // An unknown symbol changes nothing and is named as typed.
    std::string unknown;
    EXPECT_FALSE(table.SelectSymbols({"H", "Neon"}, &unknown));
    EXPECT_EQ(unknown, "Neon");
    EXPECT_EQ(table.SelectedCount(), 3);
    // H stays unselected although it came before the unknown symbol, so the call is all or
    // nothing.
    EXPECT_FALSE(table.Slot(table.FindBySymbol("H ")).selected);
}

TEST_F(BuiltInTable, PruneSelectionDropsElementsWithoutIsotopeData)
{
    // Zeroing the mass number of slot 5's first isotope is enough for PruneSelection to deselect
    // it; slot 6 is untouched and stays selected, leaving 90.
    table.Slot(5).isotopes[0].massNumber = 0;
    table.PruneSelection();
    EXPECT_FALSE(table.Slot(5).selected);
    EXPECT_TRUE(table.Slot(6).selected);
    EXPECT_EQ(table.SelectedCount(), 90);
}

TEST_F(BuiltInTable, ClearSlotsKeepsSymbolsAndCounters)
{
    // After ClearSlots, slot 43 reads atomic number 43 while its symbol stays "Ru", and no slot is
    // selected or has a nominal mass.
    table.ClearSlots();
    EXPECT_EQ(table.elementCount, 92);
    EXPECT_EQ(table.Slot(43).atomicNumber, 43);
    EXPECT_EQ(table.Slot(43).symbol.View(), "Ru");
    EXPECT_EQ(table.SelectedCount(), 0);
    EXPECT_EQ(table.Slot(1).NominalMass(), 0);
}

TEST(ElementNames, CoverAtomicNumbersZeroToNinetyNine)
{
    // ElementNames is indexed by atomic number with a placeholder at 0, while ElementName gives
    // empty text for 0, for 100 and for negative numbers.
    EXPECT_EQ(ElementNames[0], "--");
    EXPECT_EQ(ElementNames[1], "Hydrogen");
    EXPECT_EQ(ElementNames[43], "Technetium");
    EXPECT_EQ(ElementNames[59], "Praseodymium");
    EXPECT_EQ(ElementNames[99], "Einsteinium");
    EXPECT_EQ(ElementName(0), "");
    EXPECT_EQ(ElementName(100), "");
    EXPECT_EQ(ElementName(-3), "");
    EXPECT_EQ(ElementName(26), "Iron");
}

TEST(StartUp, WithoutSelectionFileKeepsEveryElementSelected)
{
    TemporaryFolder folder;
    RecordingMessageSink messages;
    ElementTable table(messages);
    // With no ElementsUsed.dat present, StartUp reports both the file it looked for and the
    // fallback, keeps all 91 elements selected and marks the selection as changed.
    table.StartUp();
    EXPECT_EQ(messages.messages, (std::vector<std::string>{
                                     "Element selection used read from file:\nElementsUsed.dat",
                                     "ElementsUsed.dat not found.\nAll available elements will be used",
                                 }));
    EXPECT_EQ(table.SelectedCount(), 91);
    EXPECT_EQ(table.elementCount, 92);
    EXPECT_EQ(table.maxIsotopeCount, 10);
    EXPECT_TRUE(table.selectionChanged);

    // Saving now writes all 91 atomic numbers.
    ASSERT_TRUE(table.WriteSelectionFile(folder / "all.dat"));
    // Each atomic number is written on its own line ending in CR LF, so 91 newlines mean 91
    // entries, starting with 1 and 2.
    const std::string written = testing::ReadBytes(folder / "all.dat");
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 91);
    EXPECT_EQ(written.substr(0, 6), "1\r\n2\r\n");
}

// Whether a selection was given, which decides an explanation's default
// elements: each step in turn, and what it leaves.
TEST(ElementTable, ASelectionIsGivenByAFileOrBySymbolsAndLoadingAListMakesItTheDefaultAgain)
{
    TemporaryFolder folder;
    WriteBytes(folder / "some.dat", "6\r\n8\r\n");
    RecordingMessageSink messages;
    ElementTable table(messages);
    EXPECT_FALSE(table.selectionGiven);
    const struct {
        const char* step;
        std::function<bool()> run;
        bool given;
    } steps[] = {
        {"start-up without ElementsUsed.dat", [&] { table.StartUp(); return true; }, false},
        {"an unknown symbol changes nothing", [&] { return !table.SelectSymbols({"Qq"}); }, false},
        {"a missing file changes nothing", [&] { return !table.ReadSelectionFile(folder / "missing.dat"); }, false},
        {"a selection file", [&] { return table.ReadSelectionFile(folder / "some.dat"); }, true},
        {"an isotope list loaded", [&] { return table.LoadIsotopeList(std::string()); }, false},
        {"symbols", [&] { return table.SelectSymbols({"H", "O"}); }, true},
        {"a copy", [&] { return table.Snapshot().selectionGiven; }, true},
    };
    // All steps share one table and run in order, so each expected flag depends on the steps
    // before it; run returns true when the step behaved as named, for example when an unknown
    // symbol is refused.
    for (const auto& s : steps) {
        EXPECT_TRUE(s.run()) << s.step;
        EXPECT_EQ(table.selectionGiven, s.given) << s.step;
    }
}

TEST(StartUp, WithSelectionFileAppliesIt)
{
    TemporaryFolder folder;
    // Atomic number 43 has no slot, so only four of the five listed numbers end up selected;
    // reading the file at start-up leaves selectionChanged false.
    WriteBytes(folder / "ElementsUsed.dat", "1\r\n6\r\n7\r\n8\r\n43\r\n");
    RecordingMessageSink messages;
    ElementTable table(messages);
    table.StartUp();
    EXPECT_EQ(messages.messages,
              (std::vector<std::string>{"Element selection used read from file:\nElementsUsed.dat"}));
    EXPECT_EQ(table.SelectedCount(), 4);
    EXPECT_TRUE(table.Slot(table.FindBySymbol("C ")).selected);
    EXPECT_FALSE(table.Slot(table.FindBySymbol("He")).selected);
    EXPECT_FALSE(table.selectionChanged);
}

TEST(StartUp, ResetsATableThatWasChanged)
{
    TemporaryFolder folder;
    WriteBytes(folder / "list.txt", "3 Li 7 100\r\n");
    RecordingMessageSink messages;
    ElementTable table(messages);
    // After a list has been loaded from a file, StartUp must bring back the built-in 92 slots,
    // forget the list's path and select all 91 elements again.
    ASSERT_TRUE(table.LoadIsotopeList(folder / "list.txt"));
    table.StartUp();
    EXPECT_EQ(table.elementCount, 92);
    EXPECT_TRUE(table.isotopeListPath.empty());
    EXPECT_EQ(table.SelectedCount(), 91);
}

}  // namespace
}  // namespace molvane
