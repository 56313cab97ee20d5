/*
 * Resolves a media file name to a path that can be opened, by probing candidate places in turn.
 * LocateMediaFile uses the caller's buffer as its workspace: it holds the full path first, then
 * the SDK folder with the name appended.
 */
#include "media_search.h"

#include <cstring>

namespace {

const char sdkKeyName[] = "Software\\Microsoft\\DirectX SDK";
const char sdkValueName[] = "DX9SDK Samples Path";
const char mediaSuffix[] = "\\Media\\";

// A probe succeeds when the file can be opened for reading.
bool fileOpensForReading(const char* path)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

}  // namespace

HRESULT copyTextBounded(char* destination, const char* source, int destinationSize)
{
    if (destination == nullptr || source == nullptr || destinationSize < 1)
        return E_INVALIDARG;
    size_t size = (size_t)destinationSize;
    // The scan stops at `size`, so a longer source is cut. With size 4 and "abcdef", four
    // characters are copied and the last is then overwritten, leaving "abc".
    size_t length = strnlen(source, size);
    memcpy(destination, source, length);
    memset(destination + length, 0, size - length);
    destination[size - 1] = '\0';
    return S_OK;
}

HRESULT querySampleMediaFolder(char* folder, int folderSize)
{
    if (folder == nullptr || folderSize < 1)
        return E_INVALIDARG;
    folder[0] = '\0';

    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, sdkKeyName, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return E_FAIL;
    DWORD type = 0;
    DWORD size = (DWORD)folderSize;
    LONG result = RegQueryValueExA(key, sdkValueName, nullptr, &type, (LPBYTE)folder, &size);
    // Registry strings may be stored without a terminator, so one is forced before strlen runs
    // below.
    folder[folderSize - 1] = '\0';
    RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        return E_FAIL;

    // The strict comparison leaves room for the terminator: a 20-character folder plus the
    // 7-character suffix needs a buffer of at least 28.
    if (strlen(folder) + strlen(mediaSuffix) < (size_t)folderSize) {
        strcat(folder, mediaSuffix);
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT LocateMediaFile(char* path, int pathSize, const char* fileName)
{
    if (fileName == nullptr || path == nullptr || pathSize < 1)
        return E_INVALIDARG;
    path[0] = '\0';
    char namePart[MAX_PATH];
    namePart[0] = '\0';

    char* lastComponent = nullptr;
    DWORD length = GetFullPathNameA(fileName, (DWORD)pathSize, path, &lastComponent);
    // When the buffer is too small, the call returns the size it needs instead of a length, hence
    // the test against pathSize.
    if (length == 0 || length >= (DWORD)pathSize)
        return E_FAIL;
    // lastComponent points into `path`, which is overwritten further down, so the name is saved
    // first.
    if (lastComponent != nullptr)
        copyTextBounded(namePart, lastComponent, MAX_PATH);

    if (fileOpensForReading(path))
        return S_OK;

    if (fileOpensForReading(namePart)) {
        copyTextBounded(path, namePart, pathSize);
        return S_OK;
    }

    HRESULT hr = querySampleMediaFolder(path, pathSize);
    if (FAILED(hr))
        return hr;
    if (strlen(path) + strlen(namePart) >= (size_t)pathSize)
        return E_INVALIDARG;
    strcat(path, namePart);
    if (fileOpensForReading(path))
        return S_OK;

    copyTextBounded(path, fileName, pathSize);
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}
