/*
 * Tests the file helpers: WriteFileReplacing, which replaces a file's whole content and reports an
 * error text when it fails; FileReader and TextSource, which hand out bytes one at a time with a
 * peek; and ReadFileAtMost, which reads a whole file only up to a size limit. The tests work in a
 * TemporaryFolder that is also the working directory and count the folder's entries to catch
 * leftover files. They use POSIX calls and the devices /dev/null, /dev/full and /dev/zero as well
 * as a named pipe.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <future>
#include <sys/stat.h>

#include "element_data/file_io.h"
#include "test_support.h"

namespace molvane {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TemporaryFolder;
using testing::WriteBytes;

std::size_t EntriesIn(const fs::path& folder)
{
    // Counts every entry, whether file, folder or link, without going into subfolders.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(WriteFileReplacing, CreatesAndReplacesRegularFiles)
{
    TemporaryFolder folder;
    ASSERT_TRUE(WriteFileReplacing("relative.txt", "one").ok);  // in the working directory
    EXPECT_EQ(ReadBytes(folder / "relative.txt"), "one");

    const std::string path = folder / "report.txt";
    WriteBytes(path, "a much longer old content");
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(WriteFileReplacing(path, "new").ok);
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
    // The two entries are relative.txt and report.txt, so no other file stayed behind after
    // writing.
    EXPECT_EQ(EntriesIn(folder.Path()), 2u);  // no temporary file left
}

TEST(WriteFileReplacing, FailuresLeaveTheOldFileAndNoLitter)
{
    TemporaryFolder folder;
    const std::string path = folder / "keep.txt";
    WriteBytes(path, "precious");

    // A missing parent folder fails with a non-empty error text.
    const WriteOutcome missingFolder = WriteFileReplacing(folder / "nope/keep.txt", "x");
    EXPECT_FALSE(missingFolder.ok);
    EXPECT_FALSE(missingFolder.error.empty());

    fs::create_directory(folder / "sub");
    EXPECT_FALSE(WriteFileReplacing(folder / "sub", "x").ok);
    EXPECT_FALSE(WriteFileReplacing("", "x").ok);

    // The link named loop points at itself, so following it never reaches a file.
    fs::create_symlink("loop", folder / "loop");
    EXPECT_FALSE(WriteFileReplacing(folder / "loop", "x").ok);

    EXPECT_EQ(ReadBytes(path), "precious");
    // keep.txt, sub and loop are all that remain, and keep.txt still holds its old content.
    EXPECT_EQ(EntriesIn(folder.Path()), 3u);
}

TEST(WriteFileReplacing, FollowsSymbolicLinks)
{
    TemporaryFolder folder;
    fs::create_directory(folder / "data");
    WriteBytes(folder / "data/target.txt", "old");
    fs::create_symlink("data/target.txt", folder / "link.txt");
    // Writing through a link changes the file it points to and leaves the link itself in place; a
    // dangling link gets its target created.
    ASSERT_TRUE(WriteFileReplacing(folder / "link.txt", "new").ok);
    EXPECT_TRUE(fs::is_symlink(folder / "link.txt"));
    EXPECT_EQ(ReadBytes(folder / "data/target.txt"), "new");

    fs::create_symlink("data/fresh.txt", folder / "dangling.txt");
    ASSERT_TRUE(WriteFileReplacing(folder / "dangling.txt", "made").ok);
    EXPECT_EQ(ReadBytes(folder / "data/fresh.txt"), "made");
}

TEST(WriteFileReplacing, WritesDevicesAndPipesInPlace)
{
    EXPECT_TRUE(WriteFileReplacing("/dev/null", "anything").ok);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // /dev/full can be opened but refuses every write, and the error text is the system's message
    // for a full device.
    const WriteOutcome full = WriteFileReplacing("/dev/full", "anything");
    EXPECT_FALSE(full.ok);
    EXPECT_EQ(full.error, "No space left on device");

    TemporaryFolder folder;
    const std::string pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Opening a named pipe for writing waits for a reader, so the read runs on another thread
    // first; afterwards the path must still be a pipe, not a regular file put in its place.
    auto reader = std::async(std::launch::async, [&] { return ReadBytes(pipe); });
    EXPECT_TRUE(WriteFileReplacing(pipe, "through the pipe").ok);
    EXPECT_EQ(reader.get(), "through the pipe");
    EXPECT_TRUE(fs::is_fifo(pipe));
}

TEST(FileReader, OpensFilesButNotFolders)
{
    TemporaryFolder folder;
    WriteBytes(folder / "a.txt", "x");
    FileReader file(folder / "a.txt");
    ASSERT_TRUE(file.IsOpen());
    // PeekByte does not consume the byte: the next NextByte returns the same byte, and -1 marks
    // the end.
    EXPECT_EQ(file.PeekByte(), 'x');
    EXPECT_EQ(file.NextByte(), 'x');
    EXPECT_EQ(file.NextByte(), -1);
    EXPECT_FALSE(FileReader(folder.Path().string()).IsOpen());
    EXPECT_FALSE(FileReader(folder / "missing").IsOpen());
}

TEST(FileReader, ReadsInBulkAfterAPeek)
{
    TemporaryFolder folder;
    WriteBytes(folder / "a.txt", "abcdef");
    FileReader file(folder / "a.txt");
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.PeekByte(), 'a');  // the byte peeked at is read again
    char bytes[8] = {};
    EXPECT_EQ(file.ReadBytes(bytes, 4), 4u);
    EXPECT_EQ(std::string_view(bytes, 4), "abcd");
    EXPECT_EQ(file.ReadBytes(bytes, sizeof bytes), 2u);  // fewer at the end
    EXPECT_EQ(std::string_view(bytes, 2), "ef");
    EXPECT_EQ(file.ReadBytes(bytes, sizeof bytes), 0u);
    FileReader folderReader(folder.Path().string());
    // A reader opened on a folder is not open and reads nothing.
    EXPECT_EQ(folderReader.ReadBytes(bytes, sizeof bytes), 0u);
}

TEST(ReadFileAtMost, ReadsWithinItsLimitAndSaysWhyNot)
{
    TemporaryFolder folder;
    const std::string small = folder / "small.txt";
    WriteBytes(small, "28,1e-9\n");
    const std::string exact = folder / "exact.txt";
    WriteBytes(exact, std::string(1 << 17, 'x'));  // past one piece, at the limit
    struct Case {
        std::string path;
        std::size_t limit;
        FileRead::Status status;
        int error;
        std::size_t bytes;
    };
    // The limit is inclusive: a file exactly at the limit is read, while one byte less gives
    // TooLarge; CannotOpen carries the errno, EISDIR for a folder and ENOENT for a missing file.
    const Case cases[] = {
        {small, 100, FileRead::Status::Read, 0, 8},
        {exact, 1 << 17, FileRead::Status::Read, 0, 1 << 17},
        {exact, (1 << 17) - 1, FileRead::Status::TooLarge, 0, 0},
        {folder.Path().string(), 100, FileRead::Status::CannotOpen, EISDIR, 0},
        {folder / "missing.txt", 100, FileRead::Status::CannotOpen, ENOENT, 0},
        {"/dev/zero", 1 << 20, FileRead::Status::TooLarge, 0, 1 << 20},  // endless: stops at the limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + ", limit " + std::to_string(c.limit));
        std::string bytes = "old";
        // bytes starts as "old", so after a successful read its size of 8 shows the content was
        // replaced rather than appended; the size is checked only for Read.
        const FileRead read = ReadFileAtMost(c.path, c.limit, bytes);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(read.error, c.error);
        if (c.status == FileRead::Status::Read) {
            EXPECT_EQ(bytes.size(), c.bytes);
        }
    }
}

TEST(TextSource, ReadsBytesAndPeeks)
{
    // Bytes come back as unsigned values, so 0xff reads as 255 and -1 stays free to mark the end.
    TextSource source("a\xff", 0);
    EXPECT_EQ(source.PeekByte(), 'a');
    EXPECT_EQ(source.NextByte(), 'a');
    EXPECT_EQ(source.NextByte(), 0xff);
    EXPECT_EQ(source.NextByte(), -1);
    EXPECT_EQ(source.PeekByte(), -1);
}

}  // namespace
}  // namespace molvane
