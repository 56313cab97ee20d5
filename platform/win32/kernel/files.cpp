// File handles over POSIX descriptors, enough for probing and reading files; the full-path
// function and the current directory with Windows path rules.
#include "log/log.h"
#include "win32/kernel/kernel.h"
#include "win32/kernel/path_rules.h"

#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace glow::kernel {
namespace {

// Handles are slot numbers with a generation, so a closed handle fails instead of reaching
// a descriptor that was reused.
struct FileSlot {
    int fd = -1;
    // Runs from 1 to 0xFFF and stays with the slot after a close, to tell its next handle from the
    // last.
    uint16_t generation = 1;
};

// The lock guards the slots and their descriptors. Slots are reused but never removed, so an index
// stays valid once it has been handed out.
struct FileTable {
    std::mutex lock;
    std::vector<FileSlot> slots;
};

FileTable& files()
{
    static FileTable table;
    return table;
}

constexpr uintptr_t kFileTag = 0x46000000;  // keeps file handles apart from other handles

// Packs the tag in the top byte, the generation in bits 12 to 23 and the index in bits 0 to 11.
// Slot 0 at generation 1 gives 0x46001000. Both fields must stay within 12 bits or they would
// spill into their neighbours.
HANDLE encode(size_t index, uint16_t generation)
{
    return reinterpret_cast<HANDLE>(kFileTag | (uintptr_t(generation) << 12) | uintptr_t(index));
}

// Returns the slot of a valid handle, or null.
FileSlot* lookup(FileTable& table, HANDLE handle)
{
    // The caller must hold the table's lock and keep it while using the result: the pointer leads
    // into a vector that CreateFileA may grow and move.
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    // Null and INVALID_HANDLE_VALUE fail this test, since their top bytes here are 0x00 and 0xFF.
    if ((value & 0xFF000000) != kFileTag)
        return nullptr;
    size_t index = value & 0xFFF;
    uint16_t generation = uint16_t((value >> 12) & 0xFFF);
    if (index >= table.slots.size() || table.slots[index].fd < 0 || table.slots[index].generation != generation)
        return nullptr;
    return &table.slots[index];
}

// Unlisted errors become ERROR_INVALID_FUNCTION, so a failed call still leaves a nonzero last
// error.
DWORD errorFromErrno(int error)
{
    switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return 80;  // ERROR_FILE_EXISTS
    default: return ERROR_INVALID_FUNCTION;
    }
}

std::string currentDirectory()
{
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer))
        return "/";
    return buffer;
}

}  // namespace
}  // namespace glow::kernel

using namespace glow;

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES, DWORD creation,
                          DWORD, HANDLE)
{
    (void)shareMode;  // one process: sharing modes cannot conflict
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        glow::logFailure(glow::Area::Kernel, glow::Reason::InvalidCall, "CreateFileA: null or empty file name");
        return INVALID_HANDLE_VALUE;
    }
    int flags = 0;
    bool reads = access & GENERIC_READ, writes = access & GENERIC_WRITE;
    // Access with neither bit set opens the file read-only.
    flags = reads && writes ? O_RDWR : (writes ? O_WRONLY : O_RDONLY);
    switch (creation) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        glow::logFailure(glow::Area::Kernel, glow::Reason::InvalidCall,
                         "CreateFileA: unknown creation disposition " + std::to_string(creation));
        return INVALID_HANDLE_VALUE;
    }
    std::string path = kernel::posixPath(fileName);
    // Opening a FIFO waits for its other end unless the open does not block; reads and
    // writes block as usual afterwards.
    int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        // A file that can't be opened sets the last error without a log line, unlike a misused
        // call.
        SetLastError(kernel::errorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    struct stat info{};
    // A read-only open of a directory succeeds on POSIX, so it is caught here; a writing open has
    // already failed above with EISDIR, which maps to the same error.
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);  // directories are not files to open
        return INVALID_HANDLE_VALUE;
    }
    kernel::FileTable& table = kernel::files();
    std::lock_guard guard(table.lock);
    size_t index = 0;
    // Takes the lowest free slot, so the table grows only when every slot is in use.
    while (index < table.slots.size() && table.slots[index].fd >= 0)
        ++index;
    // The index has 12 bits in the handle, which allows 4096 slots.
    if (index >= 0x1000) {
        close(fd);
        SetLastError(4);  // ERROR_TOO_MANY_OPEN_FILES
        glow::logFailure(glow::Area::Kernel, glow::Reason::LimitExceeded, "CreateFileA: too many open files");
        return INVALID_HANDLE_VALUE;
    }
    if (index == table.slots.size())
        table.slots.push_back({});
    table.slots[index].fd = fd;
    SetLastError(ERROR_SUCCESS);
    return kernel::encode(index, table.slots[index].generation);
}

BOOL WINAPI CloseHandle(HANDLE handle)
{
    kernel::FileTable& table = kernel::files();
    std::lock_guard guard(table.lock);
    kernel::FileSlot* slot = kernel::lookup(table, handle);
    if (!slot) {
        SetLastError(ERROR_INVALID_HANDLE);
        glow::logFailure(glow::Area::Kernel, glow::Reason::InvalidHandle, "CloseHandle: invalid or closed handle");
        return FALSE;
    }
    close(slot->fd);
    slot->fd = -1;
    // Makes the handle just closed stale: 1 becomes 2, and 0xFFF wraps to 1, which keeps the value
    // within 12 bits and never 0.
    slot->generation = uint16_t((slot->generation % 0xFFF) + 1);
    return TRUE;
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped)
{
    // Cleared first, so the failing returns below report 0 bytes, even when an error follows a
    // partial read.
    if (bytesRead)
        *bytesRead = 0;
    if (overlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        glow::logFailure(glow::Area::Kernel, glow::Reason::Unsupported, "ReadFile: overlapped reads are not supported");
        return FALSE;
    }
    int fd;
    {
        kernel::FileTable& table = kernel::files();
        std::lock_guard guard(table.lock);
        kernel::FileSlot* slot = kernel::lookup(table, file);
        if (!slot || (!buffer && bytesToRead)) {
            SetLastError(ERROR_INVALID_HANDLE);
            glow::logFailure(glow::Area::Kernel, glow::Reason::InvalidHandle,
                             "ReadFile: invalid handle or null buffer");
            return FALSE;
        }
        fd = slot->fd;
    }
    size_t total = 0;
    // read may deliver less than asked, so the loop goes on until the request is filled, the file
    // ends or an error comes. Reaching the end is a success: asking for 100 bytes with 30 left
    // returns TRUE and a count of 30.
    while (total < bytesToRead) {
        ssize_t got = read(fd, static_cast<char*>(buffer) + total, bytesToRead - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            SetLastError(kernel::errorFromErrno(errno));
            return FALSE;
        }
        if (got == 0)
            break;
        total += size_t(got);
    }
    if (bytesRead)
        *bytesRead = DWORD(total);
    return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE file, LPDWORD fileSizeHigh)
{
    kernel::FileTable& table = kernel::files();
    std::lock_guard guard(table.lock);
    kernel::FileSlot* slot = kernel::lookup(table, file);
    struct stat info{};
    if (!slot || fstat(slot->fd, &info) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        glow::logFailure(glow::Area::Kernel, glow::Reason::InvalidHandle, "GetFileSize: invalid handle");
        return INVALID_FILE_SIZE;
    }
    if (fileSizeHigh)
        *fileSizeHigh = DWORD(uint64_t(info.st_size) >> 32);
    // The low half of the 64-bit size: 5 GiB gives 0x40000000 here and 1 in the high half. A
    // caller that passes no fileSizeHigh gets only this part.
    return DWORD(uint64_t(info.st_size));
}

DWORD WINAPI GetFileAttributesA(LPCSTR fileName)
{
    struct stat info{};
    if (!fileName || stat(kernel::posixPath(fileName).c_str(), &info) != 0) {
        SetLastError(fileName ? kernel::errorFromErrno(errno) : ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if (access(kernel::posixPath(fileName).c_str(), W_OK) != 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    // NORMAL stands alone: it is returned only when neither the directory nor the read-only bit is
    // set.
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// Returns the length without the terminator when it fits, else the size needed with it.
DWORD WINAPI GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart)
{
    if (filePart)
        *filePart = nullptr;
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        glow::logFailure(glow::Area::Kernel, glow::Reason::InvalidCall, "GetFullPathNameA: null or empty file name");
        return 0;
    }
    std::string full = kernel::fullPath(fileName, kernel::currentDirectory());
    // The terminator needs a byte of its own: for "/a/b.txt", 8 characters, a buffer of 8 returns
    // 9 and stays untouched, while one of 9 is filled and returns 8.
    if (full.size() >= bufferLength || !buffer)
        return DWORD(full.size() + 1);
    std::memcpy(buffer, full.c_str(), full.size() + 1);
    // In "/a/b.txt" the last slash is at 2, so the file part starts at 3, "b.txt". A path ending
    // in a slash names no file and leaves the pointer null.
    if (filePart && full.back() != '/')
        *filePart = buffer + full.rfind('/') + 1;
    return DWORD(full.size());
}

DWORD WINAPI GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer)
{
    std::string directory = kernel::currentDirectory();
    // Same length rule as in GetFullPathNameA.
    if (directory.size() >= bufferLength || !buffer)
        return DWORD(directory.size() + 1);
    std::memcpy(buffer, directory.c_str(), directory.size() + 1);
    return DWORD(directory.size());
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR path)
{
    // chdir changes the directory of the whole process, so later GetCurrentDirectoryA and relative
    // GetFullPathNameA calls start from it.
    if (!path || chdir(kernel::posixPath(path).c_str()) != 0) {
        SetLastError(path ? kernel::errorFromErrno(errno) : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}
