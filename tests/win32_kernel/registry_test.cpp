/*
 * Tests a read-only registry whose content comes from text in the style of a .reg file, either
 * passed in directly or read from the file that GLOW_REGISTRY names. The tests load text, then
 * read it back through the Win32 calls by opening a key, querying a value and closing the key. The
 * loaded content is shared by the whole process, so the fixture resets it after each test.
 * Malformed lines are reported with their numbers while the good ones stay usable.
 */
#include "log/failure_recorder.h"
#include "win32/kernel/kernel.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class Registry : public ::testing::Test {
protected:
    void TearDown() override { glow::kernel::resetRegistry(); }

    // Opens, reads and closes in one step. A failure to open and a failure to read both give an
    // empty string, so callers that must tell an error from an empty value pass status.
    static std::string query(const char* key, const char* value, LONG* status = nullptr)
    {
        HKEY opened = nullptr;
        LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &opened);
        if (result == ERROR_SUCCESS) {
            char buffer[64] = {};
            // On input size is the room in the buffer; the call replaces it with the size of the
            // value.
            DWORD size = sizeof buffer, type = 0;
            result = RegQueryValueExA(opened, value, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
            RegCloseKey(opened);
            if (status)
                *status = result;
            return result == ERROR_SUCCESS ? std::string(buffer) : std::string();
        }
        if (status)
            *status = result;
        return {};
    }
};

// A raw string, so the parser sees the backslashes just as they would stand in a file: a doubled
// one means one, and \" means a quote. The @ line sets the unnamed value, which is read with a
// null name.
constexpr const char* kSdk = R"(; the SDK's sample folder
[HKEY_LOCAL_MACHINE\Software\Microsoft\DirectX SDK]
"DX9SDK Samples Path"="C:\\DXSDK\\Samples"
"Quoted"="say \"hi\""
@="unnamed"
)";

TEST_F(Registry, ReadsKeysAndValuesWithoutLetterCase)
{
    EXPECT_TRUE(glow::kernel::loadRegistryText(kSdk).empty());
    EXPECT_EQ(query("Software\\Microsoft\\DirectX SDK", "DX9SDK Samples Path"), "C:\\DXSDK\\Samples");
    EXPECT_EQ(query("software\\microsoft\\directx sdk", "dx9sdk samples path"), "C:\\DXSDK\\Samples");
    EXPECT_EQ(query("Software\\Microsoft\\DirectX SDK", "Quoted"), "say \"hi\"");
    EXPECT_EQ(query("Software\\Microsoft\\DirectX SDK", nullptr), "unnamed");
    LONG status = 0;
    // Naming the longer key is enough to make its parents exist, so here the open succeeds and the
    // query fails.
    query("Software\\Microsoft", "anything", &status);  // a parent key exists, its value does not
    EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
    query("Software\\Nobody", "x", &status);
    EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, ValueSizesFollowTheCallingRules)
{
    glow::kernel::loadRegistryText(kSdk);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\DirectX SDK", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD size = 0, type = 0;
    // A null buffer asks for the size alone and counts as success.
    EXPECT_EQ(RegQueryValueExA(key, "DX9SDK Samples Path", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 17u);  // text and terminator
    EXPECT_EQ(type, DWORD(REG_SZ));
    char small[4];
    size = sizeof small;
    // With a buffer that is too small the call fails but still stores the full size, so the caller
    // can retry.
    EXPECT_EQ(RegQueryValueExA(key, "DX9SDK Samples Path", nullptr, nullptr, reinterpret_cast<LPBYTE>(small), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 17u);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // Once closed, the handle is refused by a second close and by a query.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExA(key, "DX9SDK Samples Path", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, WritesAreRefused)
{
    glow::kernel::loadRegistryText(kSdk);
    HKEY key = nullptr;
    // The key exists as a parent, so the refusal comes from the requested access and not from a
    // missing key.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(key, nullptr);
}

TEST_F(Registry, BadLinesAreReportedWithTheirNumbers)
{
    auto errors = glow::kernel::loadRegistryText(
        "\"early\"=\"x\"\n[HKEY_LOCAL_MACHINE\\Good]\n\"n\"=dword:00000001\nno equals\n[broken\n\"ok\"=\"yes\"\n");
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0].line, 1);
    EXPECT_EQ(errors[1].line, 3);
    EXPECT_EQ(errors[2].line, 4);
    EXPECT_EQ(errors[3].line, 5);
    EXPECT_EQ(query("Good", "ok"), "yes");  // good lines still count
}

}  // namespace

namespace {

TEST_F(Registry, IsReadFromTheFileNamedByGlowRegistryOnFirstUse)
{
    std::string path = testing::TempDir() + "glow_registry_test.ini";
    {
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(kSdk, file);
        std::fputs("bad line\n", file);
        std::fclose(file);
    }
    setenv("GLOW_REGISTRY", path.c_str(), 1);
    // Forgets what was loaded, so the next query counts as first use and looks at the variable,
    // which must be set by then.
    glow::kernel::resetRegistry();
    glow::FailureRecorder failures;
    std::string value = query("Software\\Microsoft\\DirectX SDK", "DX9SDK Samples Path");
    unsetenv("GLOW_REGISTRY");
    std::remove(path.c_str());
    EXPECT_EQ(value, "C:\\DXSDK\\Samples");
    // The sample text fills five lines, its leading comment included, so the appended bad line is
    // number 6.
    EXPECT_TRUE(failures.logged(glow::Area::Kernel, glow::Reason::MalformedInput, "glow_registry_test.ini:6:"));

    setenv("GLOW_REGISTRY", "/nonexistent/registry.ini", 1);
    // Without this reset the values from the first file would still answer the query.
    glow::kernel::resetRegistry();
    LONG status = 0;
    query("Software\\Microsoft\\DirectX SDK", "DX9SDK Samples Path", &status);
    unsetenv("GLOW_REGISTRY");
    EXPECT_EQ(status, ERROR_FILE_NOT_FOUND) << "no file: an empty registry";
}

}  // namespace
