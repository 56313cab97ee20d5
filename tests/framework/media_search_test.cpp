/*
 * Checks how a media file is looked up: first under the name as given, then under its bare name in
 * the current folder, then in the SDK's media folder named by the registry. Each test gets its own
 * folder tree, with "work" as the current folder and "sdk" as a pretend installation. Files and
 * the registry key are added by the test itself, so each place can be present or missing on its
 * own. The helper that copies text into bounded buffers is tested at the end.
 */
#include <gtest/gtest.h>

#include "render_app.h"

#include "win32/kernel/kernel.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh folder holding "ufo.x", with a registry of the test's choosing.
class MediaSearch : public testing::Test {
protected:
    void SetUp() override
    {
        previous = fs::current_path();
        root = fs::temp_directory_path() / ("glow_media_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clear what an interrupted earlier run may have left, since a stray file would be found
        // by the search.
        fs::remove_all(root);
        fs::create_directories(root / "work");
        fs::create_directories(root / "sdk" / "Media");
        fs::current_path(root / "work");
        glow::kernel::loadRegistryText("");
    }
    void TearDown() override
    {
        // Leave the folder before deleting it, as Windows does not remove a folder that is some
        // process's current one.
        fs::current_path(previous);
        fs::remove_all(root);
        glow::kernel::resetRegistry();
    }
    static void touch(const fs::path& file) { std::ofstream(file) << "xof 0303txt 0032\n"; }
    void installSdkKey()
    {
        std::string sdk = (root / "sdk").string();
        // Registry text needs each backslash doubled, so C:\Temp is written as C:\\Temp.
        std::string escaped;
        for (char c : sdk)
            escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        glow::kernel::loadRegistryText("[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\DirectX SDK]\n"
                                       "\"DX9SDK Samples Path\"=\"" + escaped + "\"\n");
    }

    fs::path previous;
    fs::path root;
    char path[MAX_PATH] = {};
};

TEST_F(MediaSearch, FindsTheNameAsGivenAsAFullPath)
{
    touch("ufo.x");
    ASSERT_EQ(LocateMediaFile(path, MAX_PATH, "ufo.x"), S_OK);
    // The result is longer than the name, so a folder was put in front of it.
    EXPECT_GT(strlen(path), strlen("ufo.x"));
    EXPECT_EQ(std::string(path).substr(strlen(path) - 5), "ufo.x");
}

TEST_F(MediaSearch, FallsBackToTheBareNameInTheCurrentFolder)
{
    touch("ufo.x");
    // The folder in the name does not exist. The search drops it, and the result is the bare name
    // without a full path.
    ASSERT_EQ(LocateMediaFile(path, MAX_PATH, "no_such_folder\\ufo.x"), S_OK);
    EXPECT_STREQ(path, "ufo.x");
}

TEST_F(MediaSearch, FallsBackToTheSdkMediaFolder)
{
    installSdkKey();
    touch(root / "sdk" / "Media" / "ufo.x");
    ASSERT_EQ(LocateMediaFile(path, MAX_PATH, "ufo.x"), S_OK);
    EXPECT_EQ(std::string(path), (root / "sdk").string() + "\\Media\\ufo.x");
}

TEST_F(MediaSearch, MissingEverywhere)
{
    // The result tells the cases apart: without the key the buffer is left empty, while with it
    // the search ends in "file not found" and the buffer holds the name asked for.
    EXPECT_EQ(LocateMediaFile(path, MAX_PATH, "ufo.x"), E_FAIL);  // no SDK key
    EXPECT_STREQ(path, "");
    installSdkKey();
    EXPECT_EQ(LocateMediaFile(path, MAX_PATH, "ufo.x"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_STREQ(path, "ufo.x");
}

TEST_F(MediaSearch, RefusesBadArgumentsAndShortBuffers)
{
    touch("ufo.x");
    EXPECT_EQ(LocateMediaFile(nullptr, MAX_PATH, "ufo.x"), E_INVALIDARG);
    EXPECT_EQ(LocateMediaFile(path, 0, "ufo.x"), E_INVALIDARG);
    EXPECT_EQ(LocateMediaFile(path, MAX_PATH, nullptr), E_INVALIDARG);
    // "ufo.x" with its terminator needs six bytes, so four cannot hold even the bare name.
    EXPECT_EQ(LocateMediaFile(path, 4, "ufo.x"), E_FAIL);
}

TEST_F(MediaSearch, SampleFolderEndsInMedia)
{
    char folder[MAX_PATH];
    EXPECT_EQ(querySampleMediaFolder(folder, MAX_PATH), E_FAIL);
    installSdkKey();
    ASSERT_EQ(querySampleMediaFolder(folder, MAX_PATH), S_OK);
    EXPECT_EQ(std::string(folder), (root / "sdk").string() + "\\Media\\");
    // "\Media\" and the terminator need eight bytes beyond the SDK path. With room for three the
    // call is refused instead of returning a shortened folder.
    EXPECT_EQ(querySampleMediaFolder(folder, (int)(root / "sdk").string().size() + 3), E_INVALIDARG);
}

TEST(CopyTextBounded, CutsTerminatesAndZeroFills)
{
    char buffer[8];
    // Filling the buffer first shows that the zeros after the text come from the copy.
    memset(buffer, 'x', sizeof(buffer));
    ASSERT_EQ(copyTextBounded(buffer, "abc", sizeof(buffer)), S_OK);
    EXPECT_STREQ(buffer, "abc");
    for (size_t i = 3; i < sizeof(buffer); i++)
        EXPECT_EQ(buffer[i], '\0');
    // Seven characters and the terminator fill the eight bytes. Cutting still counts as success,
    // so the result does not tell a caller that text was lost.
    ASSERT_EQ(copyTextBounded(buffer, "abcdefghijk", sizeof(buffer)), S_OK);
    EXPECT_STREQ(buffer, "abcdefg");
    // A size of 1 leaves room for the terminator alone.
    ASSERT_EQ(copyTextBounded(buffer, "abc", 1), S_OK);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(copyTextBounded(nullptr, "abc", 4), E_INVALIDARG);
    EXPECT_EQ(copyTextBounded(buffer, nullptr, 4), E_INVALIDARG);
    EXPECT_EQ(copyTextBounded(buffer, "abc", 0), E_INVALIDARG);
}

}  // namespace
