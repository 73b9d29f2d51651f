/*
 * A scratch folder per test that is also the working directory while it lives, plus helpers that
 * write and read whole files as raw bytes. The constructor makes the folder and moves into it; the
 * destructor moves back and deletes the folder with everything in it, so paths taken with
 * operator/ are valid only while the folder object lives.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>

#include <gtest/gtest.h>

namespace molvane::testing {

// A fresh folder for one test, made the working directory while the test
// runs (the program looks for its selection file there), removed afterwards.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "molvane-test-XXXXXX").string();
        // mkdtemp fills in the six X characters in place, which is why the pattern is a writable
        // std::string handed over through data().
        path_ = ::mkdtemp(pattern.data());
        // The old working directory is kept before switching, so the destructor can go back to it
        // before removing the folder.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~TemporaryFolder()
    {
        // The error_code overloads keep the destructor from throwing even if the old directory or
        // the folder is gone.
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::string operator/(std::string_view name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

inline void WriteBytes(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace molvane::testing
