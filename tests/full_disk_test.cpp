#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "element_data/element_table.h"
#include "element_data/file_io.h"
#include "test_support.h"

// These run only inside a tiny file system of their own (tests/full_disk.sh
// mounts one and names it in MOLVANE_FULL_DISK); elsewhere they are skipped.

namespace molvane {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::WriteBytes;

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* folder = std::getenv("MOLVANE_FULL_DISK");
        if (folder == nullptr)
            GTEST_SKIP() << "needs a tiny file system: run tests/full_disk.sh";
        root = folder;
        fs::remove_all(root / "case");
        fs::create_directory(root / "case");
        WriteBytes((root / "case/ElementsUsed.dat").string(), "1\r\n6\r\n7\r\n8\r\n");
        // Fill what is left, so that no new data block can be had.
        std::ofstream filler(root / "case/filler", std::ios::binary);
        const std::string block(512, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())))
            filler.flush();
    }
    void TearDown() override
    {
        if (!root.empty())
            fs::remove_all(root / "case");
    }

    fs::path root;
};

TEST_F(FullDisk, ASelectionFileThatCannotBeWrittenSurvives)
{
    RecordingMessageSink messages;
    ElementTable table(messages);
    const std::string path = (root / "case/ElementsUsed.dat").string();
    table.selectionChanged = true;
    EXPECT_FALSE(table.WriteSelectionFile(path));  // all 91 elements do not fit
    EXPECT_EQ(messages.messages, (std::vector<std::string>{path + " could not be made."}));
    EXPECT_TRUE(table.selectionChanged);
    EXPECT_EQ(ReadBytes(path), "1\r\n6\r\n7\r\n8\r\n");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root / "case"))
        ++entries;
    EXPECT_EQ(entries, 2u);  // no temporary file left behind
}

TEST_F(FullDisk, WriteFileReplacingSaysWhy)
{
    const WriteOutcome outcome = WriteFileReplacing((root / "case/report.txt").string(), std::string(4096, 'r'));
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, std::strerror(ENOSPC));
    EXPECT_FALSE(fs::exists(root / "case/report.txt"));
}

}  // namespace
}  // namespace molvane
