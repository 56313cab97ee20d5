// Whole-file reads of outside input with a size limit per kind of file. The file is opened
// without blocking and looked at before a byte is read, so a directory, a device or a FIFO
// (which may never end) is refused at once, and so is a file above its kind's limit.
#include "win32/kernel/kernel.h"

#include <winerror.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace glow::kernel {
namespace {

// A descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

const char* fileTypeName(mode_t mode)
{
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

std::string quoted(const InputFileKind& kind, std::string_view path)
{
    return std::string(kind.name) + " '" + std::string(path) + "'";
}

InputFile refused(InputFile::Refusal refusal, std::string reason)
{
    InputFile file;
    file.refusal = refusal;
    file.reason = std::move(reason);
    return file;
}

// Reads to the end, or until one byte past the limit shows the file is too large.
bool readAll(int fd, std::size_t expected, std::size_t limit, std::string& bytes, int& error)
{
    bytes.resize(std::min(expected, limit) + 1);  // one more byte: finding the end needs no regrowth
    std::size_t total = 0;
    for (;;) {
        if (total == bytes.size()) {
            if (total > limit)
                break;
            bytes.resize(std::min(bytes.size() * 2, limit + 1));
        }
        const ssize_t got = read(fd, bytes.data() + total, bytes.size() - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = errno;
            return false;
        }
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    bytes.resize(total);
    return true;
}

}  // namespace

DWORD InputFile::win32Error() const
{
    switch (refusal) {
    case Refusal::None: return ERROR_SUCCESS;
    case Refusal::Missing: return ERROR_FILE_NOT_FOUND;
    case Refusal::NotAFile: return ERROR_ACCESS_DENIED;
    case Refusal::TooLarge: return ERROR_FILE_TOO_LARGE;
    case Refusal::Unreadable: return ERROR_READ_FAULT;
    }
    return ERROR_READ_FAULT;
}

InputFile readInputFile(std::string_view path, const InputFileKind& kind)
{
    if (path.empty())
        return refused(InputFile::Refusal::Missing, std::string("no ") + std::string(kind.name) + " named (empty file name)");
    const std::string name(path);
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one.
    Descriptor fd(open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        const int error = errno;
        const auto refusal = error == ENOENT || error == ENOTDIR ? InputFile::Refusal::Missing
                                                                 : InputFile::Refusal::Unreadable;
        return refused(refusal, "cannot open " + quoted(kind, path) + ": " + std::strerror(error));
    }
    struct stat info{};
    if (fstat(fd.get(), &info) != 0)
        return refused(InputFile::Refusal::Unreadable,
                       "cannot examine " + quoted(kind, path) + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return refused(InputFile::Refusal::NotAFile,
                       quoted(kind, path) + " is " + fileTypeName(info.st_mode) + ", not a regular file");
    const auto tooLarge = [&] {
        return refused(InputFile::Refusal::TooLarge, quoted(kind, path) + " is larger than " +
                                                         describeByteCount(kind.limit) + ", the " +
                                                         std::string(kind.name) + " limit");
    };
    if (static_cast<std::uintmax_t>(info.st_size) > kind.limit)
        return tooLarge();
    InputFile file;
    int error = 0;
    if (!readAll(fd.get(), static_cast<std::size_t>(info.st_size), kind.limit, file.bytes, error))
        return refused(InputFile::Refusal::Unreadable, "cannot read " + quoted(kind, path) + ": " + std::strerror(error));
    if (file.bytes.size() > kind.limit)  // it grew while we read
        return tooLarge();
    return file;
}

std::string describeByteCount(std::size_t bytes)
{
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace glow::kernel
