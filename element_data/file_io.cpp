#include "element_data/file_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace molvane {

int TextSource::NextByte()
{
    if (position_ >= text_.size())
        return -1;
    return static_cast<unsigned char>(text_[position_++]);
}

int TextSource::PeekByte()
{
    if (position_ >= text_.size())
        return -1;
    return static_cast<unsigned char>(text_[position_]);
}

FileReader::FileReader(const std::string& path) : file_(std::fopen(path.c_str(), "rb"))
{
    // A folder opens, but reads nothing: it is no file to load.
    struct stat info {};
    if (file_ && ::fstat(::fileno(file_.get()), &info) == 0 && S_ISDIR(info.st_mode))
        file_.reset();
}

int FileReader::NextByte()
{
    if (!file_)
        return -1;
    const int c = std::getc(file_.get());
    return c == EOF ? -1 : c;
}

int FileReader::PeekByte()
{
    if (!file_)
        return -1;
    const int c = std::getc(file_.get());
    if (c == EOF)
        return -1;
    std::ungetc(c, file_.get());
    return c;
}

std::size_t FileReader::ReadBytes(char* data, std::size_t size)
{
    if (!file_ || size == 0)
        return 0;
    return std::fread(data, 1, size, file_.get());
}

bool ReadAtMost(ByteSource& source, std::size_t limit, std::string& bytes)
{
    bytes.clear();
    for (;;) {
        const int byte = source.NextByte();
        if (byte < 0)
            return true;
        if (bytes.size() == limit)
            return false;
        bytes.push_back(static_cast<char>(byte));
    }
}

namespace {

std::string SystemError(int error)
{
    return std::strerror(error);
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the file they finally name, which need not exist
// yet. Gives up after as many hops as the kernel allows.
bool ResolveLinks(std::string path, std::string& resolved, int& error)
{
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            resolved = path;
            return true;
        }
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4096), '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) {
            error = errno;
            return false;
        }
        target.resize(static_cast<std::size_t>(length));
        path = (!target.empty() && target.front() == '/') ? target : FolderOf(path) + "/" + target;
    }
    error = ELOOP;
    return false;
}

bool WriteAll(int fd, std::string_view contents, int& error)
{
    while (!contents.empty()) {
        const ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

WriteOutcome Failed(int error)
{
    return {false, SystemError(error)};
}

WriteOutcome WriteInPlace(const std::string& path, std::string_view contents)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Failed(errno);
    int error = 0;
    const bool written = WriteAll(fd, contents, error);
    if (::close(fd) != 0 && written)
        return Failed(errno);
    return written ? WriteOutcome{true, {}} : Failed(error);
}

mode_t NewFileMode()
{
    // umask can only be read by setting it; this program has one thread.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

WriteOutcome WriteFileReplacing(const std::string& path, std::string_view contents)
{
    if (path.empty())
        return Failed(ENOENT);
    std::string target;
    int error = 0;
    if (!ResolveLinks(path, target, error))
        return Failed(error);

    struct stat info {};
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode))
        return Failed(EISDIR);
    if (exists && !S_ISREG(info.st_mode))
        return WriteInPlace(target, contents);

    std::string temporary = FolderOf(target) + "/." + NameOf(target) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return Failed(errno);

    bool ok = WriteAll(fd, contents, error);
    if (ok) {
        // Keep the permissions and, where allowed, the owner of the file we replace.
        if (exists) {
            ::fchmod(fd, info.st_mode & 07777);
            [[maybe_unused]] const int ignored = ::fchown(fd, info.st_uid, info.st_gid);
        } else {
            ::fchmod(fd, NewFileMode());
        }
        // Some file systems report a full disk only when the data are flushed.
        if (::fsync(fd) != 0) {
            error = errno;
            ok = false;
        }
    }
    if (::close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return Failed(error);
    }
    return {true, {}};
}

}  // namespace molvane
