/*
 * Tests the element table's selection file: writing the selected atomic numbers one per CRLF line,
 * reading them back from any line-end style, and skipping lines it cannot use. They also cover the
 * behaviour on missing, unwritable, linked, piped, oversized and endless sources. Each test gets a
 * temporary folder, a sink that records the table's messages, and a table reporting to that sink.
 * The tests check the messages and selectionChanged, which the successful reads and writes shown
 * here clear and the failed ones shown leave set.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <sys/stat.h>

#include "element_data/element_table.h"
#include "test_support.h"

namespace molvane {
namespace {

using testing::ReadBytes;
using testing::TemporaryFolder;
using testing::WriteBytes;

class SelectionFile : public ::testing::Test {
protected:
    // Atomic numbers of the selected slots in slot order, from slot 1 up to but not including
    // elementCount.
    std::vector<int> SelectedAtomicNumbers() const
    {
        std::vector<int> numbers;
        for (int slot = 1; slot < table.elementCount; ++slot) {
            if (table.Slot(slot).selected)
                numbers.push_back(table.Slot(slot).atomicNumber);
        }
        return numbers;
    }
    // Clears every record, including any past elementCount, and then selects the given symbols. It
    // sets selectionChanged as an edit would. Symbols are given padded to two characters, as in "O
    // ".
    void Select(std::initializer_list<std::string_view> symbols)
    {
        for (ElementRecord& slot : table.records)
            slot.selected = false;
        for (std::string_view symbol : symbols)
            table.Slot(table.FindBySymbol(symbol)).selected = true;
        table.selectionChanged = true;
    }

    TemporaryFolder folder;
    std::string path = folder / "ElementsUsed.dat";
    RecordingMessageSink messages;
    // Declared after messages, so the sink the table refers to is constructed first.
    ElementTable table{messages};
};

TEST_F(SelectionFile, WritesTheSelectedAtomicNumbersWithCrLf)
{
    // Given out of order; the expected file text lists the atomic numbers ascending.
    Select({"O ", "H ", "N ", "C "});
    ASSERT_TRUE(table.WriteSelectionFile(path));
    EXPECT_EQ(ReadBytes(path), "1\r\n6\r\n7\r\n8\r\n");
    EXPECT_FALSE(table.selectionChanged);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(SelectionFile, RoundTripsASelection)
{
    Select({"H ", "Ar", "U ", "Cm"});
    ASSERT_TRUE(table.WriteSelectionFile(path));
    // The selection is changed to He so the read must replace it, not merely leave it in place.
    Select({"He"});
    ASSERT_TRUE(table.ReadSelectionFile(path));
    EXPECT_EQ(SelectedAtomicNumbers(), (std::vector<int>{1, 18, 92, 96}));
    EXPECT_FALSE(table.selectionChanged);
}

TEST_F(SelectionFile, ReadsEveryLineEndAndALastLineWithoutOne)
{
    struct Case {
        std::string_view text;
        std::vector<int> selected;
    };
    // Each case pairs file bytes with the atomic numbers expected selected. They show leading
    // spaces and trailing words accepted, blank lines skipped, and 0, negative, non-numeric and
    // 999 lines ignored. A repeated 26 selects it once.
    const Case cases[] = {
        {"1\r\n6\r\n7\r\n8\r\n", {1, 6, 7, 8}},
        {"1\n6\n7\n8\n", {1, 6, 7, 8}},  // written by a Linux editor
        {"1\r6\r7\r8\r", {1, 6, 7, 8}},
        {"1\r\n6\r\n8", {1, 6, 8}},  // last line without a line end
        {"  2\r\n10 neon\r\n\r\n", {2, 10}},
        {"", {}},
        {"1\r\n43\r\n6\r\n", {1, 6}},  // 43 is not in the built-in list
        {"0\r\n-5\r\nxyz\r\n999\r\n26\r\n26\r\n", {26}},
    };
    for (const Case& c : cases) {
        WriteBytes(path, c.text);
        // Set before every read so each case shows the read itself clearing the flag.
        table.selectionChanged = true;
        ASSERT_TRUE(table.ReadSelectionFile(path));
        EXPECT_EQ(SelectedAtomicNumbers(), c.selected) << '"' << c.text << '"';
        EXPECT_FALSE(table.selectionChanged);
    }
}

TEST_F(SelectionFile, MissingFileChangesNothing)
{
    Select({"H ", "C "});
    const std::string missing = folder / "missing.dat";
    // The missing file is reported, but the earlier selection and the still-set flag survive.
    EXPECT_FALSE(table.ReadSelectionFile(missing));
    EXPECT_EQ(messages.messages,
              (std::vector<std::string>{missing + " not found.\nAll available elements will be used"}));
    EXPECT_EQ(SelectedAtomicNumbers(), (std::vector<int>{1, 6}));
    EXPECT_TRUE(table.selectionChanged);
}

TEST_F(SelectionFile, ElementsWithoutIsotopeDataAreNotSelected)
{
    // The line "7" gives that element no isotope data, so the 7 in the selection file is not
    // selected.
    WriteBytes(folder / "list.txt", "1 H 1 100\r\n7\r\n8 O 16 100\r\n");
    ASSERT_TRUE(table.LoadIsotopeList(folder / "list.txt"));
    WriteBytes(path, "1\r\n7\r\n8\r\n");
    ASSERT_TRUE(table.ReadSelectionFile(path));
    EXPECT_EQ(SelectedAtomicNumbers(), (std::vector<int>{1, 8}));
}

TEST_F(SelectionFile, AppliesToAnotherListByAtomicNumber)
{
    WriteBytes(path, "1\r\n6\r\n26\r\n");
    // The loaded list holds 26 and 1 only. Matching is by atomic number, not position, so 6
    // matches nothing and is dropped.
    WriteBytes(folder / "list.txt", "26 Fe 56 100\r\n1 H 1 100\r\n");
    ASSERT_TRUE(table.LoadIsotopeList(folder / "list.txt"));
    ASSERT_TRUE(table.ReadSelectionFile(path));
    EXPECT_EQ(SelectedAtomicNumbers(), (std::vector<int>{1, 26}));
}

TEST_F(SelectionFile, WritesEvenWhenTheSelectionIsUnchanged)
{
    Select({"He"});
    // The second write runs with selectionChanged already false, so writing does not depend on the
    // flag.
    ASSERT_TRUE(table.WriteSelectionFile(path));
    ASSERT_FALSE(table.selectionChanged);
    const std::string other = folder / "copy.dat";
    ASSERT_TRUE(table.WriteSelectionFile(other));
    EXPECT_EQ(ReadBytes(other), "2\r\n");
}

TEST_F(SelectionFile, WritesOnlyLoadedSlots)
{
    WriteBytes(folder / "list.txt", "1 H 1 100\r\n");
    ASSERT_TRUE(table.LoadIsotopeList(folder / "list.txt"));
    // Slot 50 lies past the one-element list's elementCount. Marking it selected with a mass shows
    // the write looks only at slots below elementCount.
    table.Slot(50).selected = true;  // stale beyond elementCount
    table.Slot(50).isotopes[0].massNumber = 120;
    ASSERT_TRUE(table.WriteSelectionFile(path));
    EXPECT_EQ(ReadBytes(path), "1\r\n");
}

TEST_F(SelectionFile, FollowsLinksAndWritesPipesInPlace)
{
    Select({"H ", "He"});
    std::filesystem::create_directory(folder / "real");
    WriteBytes(folder / "real/ElementsUsed.dat", "8\r\n");
    // Writing through the link must replace the target's contents and keep the link itself.
    std::filesystem::create_symlink("real/ElementsUsed.dat", folder / "link.dat");
    ASSERT_TRUE(table.WriteSelectionFile(folder / "link.dat"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.dat"));
    EXPECT_EQ(ReadBytes(folder / "real/ElementsUsed.dat"), "1\r\n2\r\n");

    const std::string pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The reader runs on another thread because opening a FIFO for writing blocks until a reader
    // opens it.
    auto reader = std::async(std::launch::async, [&] { return ReadBytes(pipe); });
    EXPECT_TRUE(table.WriteSelectionFile(pipe));
    EXPECT_EQ(reader.get(), "1\r\n2\r\n");
    EXPECT_TRUE(table.WriteSelectionFile("/dev/null"));
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(SelectionFile, AFailedWriteKeepsTheOldFileAndSaysSo)
{
    WriteBytes(path, "8\r\n");
    Select({"H "});
    const std::string nowhere = folder / "no folder/ElementsUsed.dat";
    // A path inside a missing folder, /dev/full (where writes fail) and a directory all make the
    // write fail. The earlier file at path stays as it was and the flag stays set.
    EXPECT_FALSE(table.WriteSelectionFile(nowhere));
    EXPECT_EQ(messages.messages, (std::vector<std::string>{nowhere + " could not be made."}));
    EXPECT_TRUE(table.selectionChanged);

    messages.messages.clear();
    EXPECT_FALSE(table.WriteSelectionFile("/dev/full"));
    EXPECT_EQ(messages.messages, (std::vector<std::string>{"/dev/full could not be made."}));

    std::filesystem::create_directory(folder / "a folder");
    EXPECT_FALSE(table.WriteSelectionFile(folder / "a folder"));
    EXPECT_EQ(ReadBytes(path), "8\r\n");
    EXPECT_TRUE(table.selectionChanged);
}

TEST_F(SelectionFile, RefusesAnEndlessOrHugeSourceAndChangesNothing)
{
    Select({"H ", "C "});
    std::string text;
    // Grows in three-byte lines until the text exceeds kMaxSelectionBytes.
    while (text.size() <= kMaxSelectionBytes)
        text += "8\r\n";
    const std::string huge = folder / "huge.dat";
    WriteBytes(huge, text);

    // /dev/zero and /dev/urandom never end, so the read must stop at the byte limit rather than
    // wait for end of file.
    for (const std::string& source : {huge, std::string("/dev/zero"), std::string("/dev/urandom")}) {
        SCOPED_TRACE(source);
        messages.messages.clear();
        EXPECT_FALSE(table.ReadSelectionFile(source));
        EXPECT_EQ(messages.messages,
                  (std::vector<std::string>{source + " is larger than 1 MiB, too large for a selection file."}));
        EXPECT_EQ(SelectedAtomicNumbers(), (std::vector<int>{1, 6}));
        EXPECT_TRUE(table.selectionChanged);
    }

    // A source already open has the same bound: here a stream of "8" lines without end.
    class Endless final : public ByteSource {
    public:
        // Yields '8' and '\n' alternately without end; odd_ counts bytes taken, and PeekByte shows
        // the next byte without advancing.
        int NextByte() override { return "8\n"[odd_++ % 2]; }
        int PeekByte() override { return "8\n"[odd_ % 2]; }

    private:
        unsigned odd_ = 0;
    } endless;
    messages.messages.clear();
    // A source with no path is named "The selection file" in the message.
    EXPECT_FALSE(table.ReadSelection(endless));
    EXPECT_EQ(messages.messages,
              (std::vector<std::string>{"The selection file is larger than 1 MiB, too large for a selection file."}));
    EXPECT_EQ(SelectedAtomicNumbers(), (std::vector<int>{1, 6}));

    // Up to the limit a file is read as ever.
    text.resize(kMaxSelectionBytes);
    // The text is cut to exactly the limit. Wherever the cut falls inside a line, that line can
    // only be 8, so 8 alone is selected.
    WriteBytes(huge, text);
    messages.messages.clear();
    EXPECT_TRUE(table.ReadSelectionFile(huge));
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(SelectedAtomicNumbers(), (std::vector<int>{8}));
}

}  // namespace
}  // namespace molvane
