/*
 * Tests how isotope lists are read: the built-in list text, the splitting of a line into tokens,
 * the parsing of leading numbers, and the loading of a list into an ElementTable. The IsotopeFile
 * fixture writes text into a temporary folder, loads it through LoadIsotopeList, and then inspects
 * the table's slots, counts and the messages its RecordingMessageSink caught. In these tests the
 * element count is one above the number of element lines, and the lowest atomic number lands in
 * slot 1. Failed loads are expected to leave the earlier table, its path and its selection as they
 * were.
 */
#include <gtest/gtest.h>

#include <vector>

#include "element_data/element_table.h"
#include "element_data/isotope_list.h"
#include "test_support.h"

namespace molvane {
namespace {

using testing::TemporaryFolder;
using testing::WriteBytes;

// ReadToken advances position and returns false while it still finds a token, so the loop ends on
// the first true, when nothing is left.
std::vector<std::string> Tokens(std::string_view line)
{
    std::vector<std::string> tokens;
    std::size_t position = 0;
    Token token;
    while (!ReadToken(line, position, token))
        tokens.emplace_back(token.View());
    return tokens;
}

TEST(BuiltInText, HasTheStoredLayout)
{
    const std::string text = BuildBuiltInIsotopeText();
    EXPECT_EQ(text.size(), 3274u);
    // One-digit atomic numbers are followed by two tabs and two-digit ones by one, as the
    // magnesium line shows; symbols are padded with blanks.
    EXPECT_EQ(text.substr(0, 24), "1\t\tH \t1\t99.985\t2\t0.015\r\n");
    EXPECT_NE(text.find("\r\n8\t\tO  \t16\t99.762\t17\t0.038\t18\t0.2\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n12\tMg\t24\t78.99\t26\t11.01\t25\t10.00\r\n"), std::string::npos);
    EXPECT_NE(text.find("\t94\t9.230\r\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 12), "Cm\t247\t100\r\n");
    EXPECT_EQ(text.find("\t\r\n"), std::string::npos);  // no line ends in a tab
    // The text has 91 lines, each ended by CR LF.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 91);
}

TEST(ReadToken, SplitsAtSeparators)
{
    struct Case {
        std::string_view line;
        std::vector<std::string> tokens;
    };
    // A run longer than 11 characters is cut after 11, and the next token starts again at the 11th
    // character, so "ABCDEFGHIJKLM" gives "ABCDEFGHIJK" and then "KLM", which share the K.
    const Case cases[] = {
        {"8\t\tO  \t16\t99.762", {"8", "O", "16", "99.762"}},
        {"   12 Mg  24 78.99%  ", {"12", "Mg", "24", "78.99%"}},
        {"", {}},
        {" \t\r\n", {}},
        {"a\x01" "b\x7f" "c", {"a", "b\x7f" "c"}},   // control characters separate, DEL does not
        {"a\xc3\xa9" "b", {"a", "b"}},               // bytes of 128 and above separate
        {"ABCDEFGHIJKLM", {"ABCDEFGHIJK", "KLM"}},  // 13 characters: 1-11, then 11-13
        {"ABCDEFGHIJ x", {"ABCDEFGHIJ", "x"}},      // 10 characters fit
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tokens(c.line), c.tokens) << '"' << c.line << '"';
}

TEST(ParseNumbers, ReadTheLeadingNumber)
{
    // Leading blanks and a sign are taken, reading stops at the first non-digit, no digit gives 0,
    // and values beyond int are clamped to its limits.
    EXPECT_EQ(ParseLeadingInteger("42"), 42);
    EXPECT_EQ(ParseLeadingInteger("  -7x"), -7);
    EXPECT_EQ(ParseLeadingInteger("+3"), 3);
    EXPECT_EQ(ParseLeadingInteger("Fe"), 0);
    EXPECT_EQ(ParseLeadingInteger(""), 0);
    EXPECT_EQ(ParseLeadingInteger("99999999999999999999"), 2147483647);
    EXPECT_EQ(ParseLeadingInteger("-99999999999999999999"), -2147483647 - 1);

    EXPECT_DOUBLE_EQ(ParseLeadingDecimal("99.985"), 99.985);
    EXPECT_DOUBLE_EQ(ParseLeadingDecimal("0.2%"), 0.2);
    EXPECT_DOUBLE_EQ(ParseLeadingDecimal("100."), 100.0);
    EXPECT_DOUBLE_EQ(ParseLeadingDecimal(".5"), 0.5);
    EXPECT_DOUBLE_EQ(ParseLeadingDecimal("-1.5e1"), -15.0);
    EXPECT_DOUBLE_EQ(ParseLeadingDecimal("abc"), 0.0);
    // Infinite, NaN and overflowing results all read as 0, as does a lone point.
    EXPECT_DOUBLE_EQ(ParseLeadingDecimal("inf"), 0.0);
    EXPECT_DOUBLE_EQ(ParseLeadingDecimal("nan"), 0.0);
    EXPECT_DOUBLE_EQ(ParseLeadingDecimal("1e999"), 0.0);
    EXPECT_DOUBLE_EQ(ParseLeadingDecimal("."), 0.0);
}

class IsotopeFile : public ::testing::Test {
protected:
    // Loads text as an isotope list file and checks that it loaded.
    void Load(std::string_view text)
    {
        WriteBytes(path, text);
        // A failed ASSERT here ends only Load, not the calling test.
        ASSERT_TRUE(table.LoadIsotopeList(path));
    }
    // Lists a slot's non-zero mass numbers in stored order; entries with mass number 0 are unused
    // positions.
    std::vector<int> Masses(int slot) const
    {
        std::vector<int> masses;
        for (const IsotopeEntry& entry : table.Slot(slot).isotopes) {
            if (entry.massNumber != 0)
                masses.push_back(entry.massNumber);
        }
        return masses;
    }

    TemporaryFolder folder;
    // Members are built in declaration order, so folder exists before path uses it, and messages
    // exists before table is given it.
    std::string path = folder / "isotopes.txt";
    RecordingMessageSink messages;
    ElementTable table{messages};
};

TEST_F(IsotopeFile, ReadsAnyMixOfBlanksTabsAndPercentSigns)
{
    Load("  8 \t O \t16  99.762%\t\t17 0.038%  18\t0.2%\r\n1 H 1 99.985 2 0.015\r\n");
    EXPECT_EQ(table.elementCount, 3);
    EXPECT_EQ(table.isotopeListPath, path);
    EXPECT_EQ(table.maxIsotopeCount, 3);
    EXPECT_EQ(table.Slot(1).symbol.View(), "H ");  // sorted by atomic number
    EXPECT_EQ(table.Slot(2).symbol.View(), "O ");
    // The file lists 16, 17, 18, but the abundances 99.762, 0.2 and 0.038 put them in the order
    // 16, 18, 17.
    EXPECT_EQ(Masses(2), (std::vector<int>{16, 18, 17}));
    EXPECT_DOUBLE_EQ(table.Slot(2).isotopes[1].abundance, 0.2);
    EXPECT_EQ(table.SelectedCount(), 2);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(IsotopeFile, AcceptsEveryLineEnd)
{
    for (std::string_view end : {"\r\n", "\n", "\r"}) {
        std::string text;
        for (std::string_view line : {"1 H 1 100", "6 C 12 98.9 13 1.1", "8 O 16 100"})
            (text += line) += end;
        Load(text);
        // Three lines make a count of 4, whichever line end is used.
        EXPECT_EQ(table.elementCount, 4) << "line end of " << end.size() << " characters";
        EXPECT_EQ(Masses(2), (std::vector<int>{12, 13}));
    }
}

TEST_F(IsotopeFile, UsesALastLineWithoutLineEnd)
{
    Load("1 H 1 100\r\n6 C 12 100");
    EXPECT_EQ(table.elementCount, 3);
    EXPECT_EQ(table.Slot(2).NominalMass(), 12);
}

TEST_F(IsotopeFile, BlankLinesMakeNoElement)
{
    Load("\r\n1 H 1 100\r\n\r\n   \t\r\n6 C 12 100\r\n\r\n");
    EXPECT_EQ(table.elementCount, 3);
    EXPECT_EQ(table.Slot(1).atomicNumber, 1);
    EXPECT_EQ(table.SelectedCount(), 2);
}

TEST_F(IsotopeFile, ReadsAtMostTwentyPairs)
{
    std::string line = "50 Sn";
    // Masses 100 to 120 get abundances 1 to 21, one pair for each mass.
    for (int mass = 100; mass < 121; ++mass) {  // 21 pairs
        (line += ' ') += std::to_string(mass);
        (line += ' ') += std::to_string(mass - 99);
    }
    Load(line + "\r\n");
    EXPECT_EQ(table.maxIsotopeCount, 20);
    // Of the 20 pairs kept, mass 119 has the largest abundance (20), so it is the nominal mass.
    EXPECT_EQ(table.Slot(1).NominalMass(), 119);  // the 21st pair (120, 21 %) is ignored
    EXPECT_EQ(Masses(1).size(), 20u);
}

TEST_F(IsotopeFile, KeepsALoneMassNumberWithoutCountingIt)
{
    Load("5 B 11 80.1 10\r\n");
    // The unpaired 10 is stored with abundance 0 but is not counted, so the widest entry stays at
    // one isotope.
    EXPECT_EQ(table.maxIsotopeCount, 1);
    EXPECT_EQ(Masses(1), (std::vector<int>{11, 10}));
    EXPECT_DOUBLE_EQ(table.Slot(1).isotopes[1].abundance, 0.0);
}

TEST_F(IsotopeFile, ALineWithOnlyAnAtomicNumberIsAnElementWithoutData)
{
    Load("7\r\n");
    EXPECT_EQ(table.elementCount, 2);
    EXPECT_EQ(table.Slot(1).atomicNumber, 7);
    EXPECT_EQ(table.Slot(1).symbol.View(), "");
    // An empty symbol is shown as two blanks.
    EXPECT_EQ(table.Slot(1).SymbolText(), "  ");
    EXPECT_EQ(table.Slot(1).NominalMass(), 0);
    EXPECT_TRUE(table.Slot(1).selected);  // selected until a selection is read or written
}

TEST_F(IsotopeFile, CutsLongTokensSymbolsAndLinesSafely)
{
    // A 13-character run makes two tokens; a long symbol keeps three characters.
    Load("1 Hydrogenium 1 100\r\n2 He 4 1234567890123\r\n");
    EXPECT_EQ(table.Slot(1).symbol.View(), "Hyd");
    // The two characters "Hy" still find the element stored as "Hyd".
    EXPECT_EQ(table.FindBySymbol("Hy"), 1);
    // "12345678901" then "123" as the next mass number.
    EXPECT_DOUBLE_EQ(table.Slot(2).isotopes[0].abundance, 12345678901.0);

    std::string longLine = "3 Li";
    while (longLine.size() < 5000)
        longLine += " 7 92.5";
    Load(longLine + "\r\n4 Be 9 100\r\n");
    // A line of about 5000 characters still makes one element, and the Be line after it is read as
    // its own line.
    EXPECT_EQ(table.elementCount, 3);
    EXPECT_EQ(table.Slot(2).symbol.View(), "Be");
}

TEST_F(IsotopeFile, LoadsTheFirst119ElementsAndSaysSo)
{
    std::string text;
    for (int z = 1; z <= 130; ++z)
        text += std::to_string(z) + " X" + std::to_string(z % 10) + " " + std::to_string(2 * z) + " 100\r\n";
    Load(text);
    EXPECT_EQ(table.elementCount, 120);
    EXPECT_EQ(table.Slot(119).atomicNumber, 119);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_NE(messages.messages[0].find(path), std::string::npos);
    EXPECT_NE(messages.messages[0].find("119"), std::string::npos);

    messages.messages.clear();
    text.clear();
    // Exactly 119 elements, with blank lines between them, fill the table without a message.
    for (int z = 1; z <= 119; ++z)
        text += std::to_string(z) + " X 1 100\r\n\r\n";
    Load(text);
    EXPECT_EQ(table.elementCount, 120);
    EXPECT_TRUE(messages.messages.empty());  // exactly full is not too many
}

TEST_F(IsotopeFile, MissingFileLeavesTheTableAsItWas)
{
    Load("1 H 1 100\r\n6 C 12 100\r\n");
    table.Slot(1).selected = false;
    const auto slotsBefore = table.Slot(2).isotopes;
    const std::string missing = folder / "no such file.txt";

    EXPECT_FALSE(table.LoadIsotopeList(missing));
    EXPECT_EQ(messages.messages, (std::vector<std::string>{missing + " not found."}));
    EXPECT_EQ(table.elementCount, 3);
    EXPECT_EQ(table.maxIsotopeCount, 1);
    EXPECT_EQ(table.isotopeListPath, path);
    EXPECT_FALSE(table.Slot(1).selected);
    EXPECT_TRUE(table.Slot(2).selected);
    EXPECT_EQ(table.Slot(2).isotopes[0].massNumber, slotsBefore[0].massNumber);

    // A folder is no isotope list either.
    EXPECT_FALSE(table.LoadIsotopeList(folder.Path().string()));
    EXPECT_EQ(table.elementCount, 3);
    EXPECT_EQ(table.isotopeListPath, path);
}

TEST_F(IsotopeFile, BuiltInListLoadsAgainAfterAFile)
{
    Load("1 H 1 100\r\n");
    // An empty path loads the built-in list: 91 lines give a count of 92, and its widest entry has
    // 10 isotopes.
    ASSERT_TRUE(table.LoadIsotopeList({}));
    EXPECT_EQ(table.elementCount, 92);
    EXPECT_TRUE(table.isotopeListPath.empty());
    EXPECT_EQ(table.maxIsotopeCount, 10);
}

TEST_F(IsotopeFile, LoadingLeavesSelectionChangedAlone)
{
    table.selectionChanged = false;
    Load("1 H 1 100\r\n");
    EXPECT_FALSE(table.selectionChanged);
}

TEST_F(IsotopeFile, EqualAtomicNumbersKeepTheirFileOrder)
{
    // Equal atomic numbers keep their file order, so C stays before Cx while H moves to the front.
    Load("6 C 12 100\r\n6 Cx 13 100\r\n1 H 1 100\r\n");
    EXPECT_EQ(table.Slot(2).symbol.View(), "C ");
    EXPECT_EQ(table.Slot(3).symbol.View(), "Cx");
}

// A source that never ends, like a device or a pipe that keeps writing.
class EndlessSource final : public ByteSource {
public:
    explicit EndlessSource(int byte) : byte_(byte) {}
    // Both calls return the same byte forever, so no end of input is ever seen and only a byte
    // limit can stop a load from this source.
    int NextByte() override { return byte_; }
    int PeekByte() override { return byte_; }

private:
    int byte_;
};

TEST_F(IsotopeFile, RefusesAnEndlessOrHugeSourceAndKeepsTheTable)
{
    Load("1 H 1 100\r\n6 C 12 100\r\n");
    // Blank lines make no element, so only the byte limit stops this file.
    std::string text = "8 O 16 100\r\n";
    // One byte over the limit; the padding is line ends, which make no element.
    text.resize(kMaxIsotopeListBytes + 1, '\n');
    const std::string huge = folder / "huge.txt";
    WriteBytes(huge, text);

    // /dev/zero never ends either and gets the same size message as the oversized file.
    for (const std::string& source : {huge, std::string("/dev/zero")}) {
        SCOPED_TRACE(source);
        messages.messages.clear();
        EXPECT_FALSE(table.LoadIsotopeList(source));
        EXPECT_EQ(messages.messages,
                  (std::vector<std::string>{source + " is larger than 16 MiB, too large for an isotope list."}));
        EXPECT_EQ(table.elementCount, 3);
        EXPECT_EQ(table.isotopeListPath, path);
    }
    // An endless digit makes one endless token, while endless blanks or line ends make nothing;
    // each must still be refused.
    for (const int byte : {'7', ' ', '\n'}) {
        EndlessSource endless(byte);
        EXPECT_FALSE(table.LoadIsotopeList(endless, "endless"));
        EXPECT_EQ(table.elementCount, 3);
    }

    // Up to the limit a file is read as ever.
    text.resize(kMaxIsotopeListBytes);
    // A file of exactly the limit loads, and the O line becomes slot 1 with a count of 2.
    WriteBytes(huge, text);
    messages.messages.clear();
    EXPECT_TRUE(table.LoadIsotopeList(huge));
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(table.elementCount, 2);
    EXPECT_EQ(table.Slot(1).atomicNumber, 8);
}

}  // namespace
}  // namespace molvane
