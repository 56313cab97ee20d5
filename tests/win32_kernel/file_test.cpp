/*
 * Exercises the Win32 path and file calls against a real folder on a POSIX file system. The
 * fixture builds a small tree, makes it the current directory and removes it afterwards, so
 * relative names resolve to known places. The tests then check how Windows names become native
 * paths, which files can be opened, and how the calls report lengths, small buffers and bad
 * handles.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// A scratch folder that is the current directory for the test.
class ScratchDirectory : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before anything changes, because TearDown needs it to leave the scratch folder.
        previous_ = std::filesystem::current_path();
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        root_ = std::filesystem::temp_directory_path() / ("glow_kernel_" + std::to_string(getpid()));
        std::filesystem::create_directories(root_ / "media");
        // The text is 17 bytes with its newline, the size the probe test expects. The temporary
        // stream closes at the end of the statement, so the content is on disk before a test reads
        // it.
        std::ofstream(root_ / "media" / "ufo.x") << "xof 0303txt 0032\n";
        std::filesystem::current_path(root_);
    }
    void TearDown() override
    {
        // Leave the folder first, so that the process is not left with a deleted current
        // directory.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(root_);
    }
    std::string root() const { return root_.string(); }

    std::filesystem::path previous_, root_;
};

TEST_F(ScratchDirectory, FullPathFollowsWindowsRules)
{
    struct Case {
        const char* name;
        std::string expected;
        const char* filePart;  // null: the path ends in a separator
    };
    // Backslashes become slashes, a drive letter is dropped, "." and ".." are folded by text alone
    // so missing folders are fine, and surplus ".." steps stop at the root.
    const Case cases[] = {
        {"ufo.x", root() + "/ufo.x", "ufo.x"},
        {"media\\ufo.x", root() + "/media/ufo.x", "ufo.x"},
        {"media/../media/./ufo.x", root() + "/media/ufo.x", "ufo.x"},
        {"nowhere\\deeper\\ufo.x", root() + "/nowhere/deeper/ufo.x", "ufo.x"},
        {"\\abs\\file.txt", "/abs/file.txt", "file.txt"},
        {"C:\\abs\\file.txt", "/abs/file.txt", "file.txt"},
        {"media\\", root() + "/media/", nullptr},
        {"..\\..\\..\\..\\..\\..\\..\\..\\x", "/x", "x"},
    };
    for (const Case& c : cases) {
        char buffer[MAX_PATH];
        // A non-null marker: the null check below passes only if the call itself stored null.
        LPSTR filePart = reinterpret_cast<LPSTR>(1);
        DWORD length = GetFullPathNameA(c.name, MAX_PATH, buffer, &filePart);
        EXPECT_EQ(std::string(buffer), c.expected) << c.name;
        // On success the length leaves out the terminator.
        EXPECT_EQ(length, c.expected.size()) << c.name;
        if (c.filePart)
            EXPECT_STREQ(filePart, c.filePart) << c.name;
        else
            EXPECT_EQ(filePart, nullptr) << c.name;
    }
}

TEST_F(ScratchDirectory, FullPathTooLongForTheBufferReturnsTheNeededSize)
{
    std::string expected = root() + "/ufo.x";
    char small[4] = "old";
    // On failure the result counts the terminator, so it is one more than the length a successful
    // call returns.
    EXPECT_EQ(GetFullPathNameA("ufo.x", sizeof small, small, nullptr), expected.size() + 1);
    // One short of enough: the text alone would fit, its terminator would not.
    EXPECT_EQ(GetFullPathNameA("ufo.x", DWORD(expected.size()), small, nullptr), expected.size() + 1);
    // An empty name is an error, shown by 0 rather than by a needed size.
    EXPECT_EQ(GetFullPathNameA("", MAX_PATH, small, nullptr), 0u);
}

TEST_F(ScratchDirectory, ProbeOpensExistingFilesOnlyAndMapsBackslashes)
{
    HANDLE found = CreateFileA("media\\ufo.x", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(found, INVALID_HANDLE_VALUE);
    char head[4] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(found, head, 3, &read, nullptr));
    // Built from the returned count, so a short read would show up here.
    EXPECT_EQ(std::string(head, read), "xof");
    EXPECT_EQ(GetFileSize(found, nullptr), 17u);
    EXPECT_TRUE(CloseHandle(found));
    EXPECT_FALSE(CloseHandle(found));  // a closed handle is refused, not reused
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

    EXPECT_EQ(CreateFileA("ufo.x", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // The folder exists, but opening it as a file must still fail.
    EXPECT_EQ(CreateFileA("media", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_FALSE(CloseHandle(nullptr));
}

TEST_F(ScratchDirectory, CurrentDirectoryReportsSizeWhenTheBufferIsSmall)
{
    char buffer[MAX_PATH];
    EXPECT_EQ(GetCurrentDirectoryA(MAX_PATH, buffer), root().size());
    EXPECT_EQ(std::string(buffer), root());
    // Same rule as for full paths: the length without terminator when it fits, the needed size
    // with it when it does not.
    EXPECT_EQ(GetCurrentDirectoryA(2, buffer), root().size() + 1);
}

}  // namespace
