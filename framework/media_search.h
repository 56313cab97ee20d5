// Finding media files by bare or relative name, and the bounded text copy used wherever a
// fixed-size text buffer is filled. Sizes count characters including the terminator.
#pragma once

#include <windows.h>

// Tries the name as given, then its last component in the current folder, then that component
// in the installed SDK's media folder. On the file-not-found result `path` holds `fileName`.
HRESULT LocateMediaFile(char* path, int pathSize, const char* fileName);

// The SDK samples folder from the registry with "\Media\" appended.
HRESULT querySampleMediaFolder(char* folder, int folderSize);

// Copies at most destinationSize - 1 characters, zero-fills the rest, always terminates.
HRESULT copyTextBounded(char* destination, const char* source, int destinationSize);
