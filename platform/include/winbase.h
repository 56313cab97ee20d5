// The kernel: clock, sleeping, debugger output, strings, files, modules, resources, errors.
#pragma once

#include "windef.h"

#define INFINITE 0xFFFFFFFF
// The -1 is widened through LONG_PTR so that every bit of the pointer is set. It differs from
// null, so the result of CreateFile has to be compared with this value and not tested for null.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
// All bits are set, FILE_ATTRIBUTE_DIRECTORY included, so compare with this value before masking;
// otherwise a failed lookup passes for a directory.
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

#define GENERIC_READ 0x80000000L
#define GENERIC_WRITE 0x40000000L
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
// The creation modes are plain numbers, one per call, unlike the share flags above, which are bits
// to be combined.
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;
// The struct is declared without a body, so code including this header can pass a pointer or null
// but cannot create one.
typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

// Clock
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count);
// The 32-bit millisecond count wraps after about 49.7 days. Unsigned subtraction stays right
// across one wrap: 5 - 0xFFFFFFFB gives 10.
DWORD WINAPI GetTickCount();
void WINAPI Sleep(DWORD milliseconds);

// Debugger output and errors
void WINAPI OutputDebugStringA(LPCSTR text);
#define OutputDebugString OutputDebugStringA
DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD error);

// Arithmetic and strings
int WINAPI MulDiv(int number, int numerator, int denominator);
int WINAPI lstrlenA(LPCSTR text);
int WINAPI lstrcmpA(LPCSTR a, LPCSTR b);
int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b);
// By the Win32 contract maxLength counts the terminator: with 4, "abcdef" is copied as "abc".
LPSTR WINAPI lstrcpynA(LPSTR destination, LPCSTR source, int maxLength);
LPSTR WINAPI lstrcpyA(LPSTR destination, LPCSTR source);
LPSTR WINAPI lstrcatA(LPSTR destination, LPCSTR source);
#define lstrlen lstrlenA
#define lstrcmp lstrcmpA
#define lstrcmpi lstrcmpiA
#define lstrcpyn lstrcpynA
#define lstrcpy lstrcpyA
#define lstrcat lstrcatA

// Modules and the process
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
LPSTR WINAPI GetCommandLineA();
#define GetModuleHandle GetModuleHandleA

// Files
HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                          DWORD creation, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL WINAPI CloseHandle(HANDLE handle);
// Reaching the end of the file is a success with zero in bytesRead, so a read loop has to check
// the count as well as the result.
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped);
DWORD WINAPI GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
DWORD WINAPI GetFileAttributesA(LPCSTR fileName);
DWORD WINAPI GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart);
DWORD WINAPI GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);
BOOL WINAPI SetCurrentDirectoryA(LPCSTR path);
#define CreateFile CreateFileA
#define GetFullPathName GetFullPathNameA
#define GetCurrentDirectory GetCurrentDirectoryA

// Resources of a module
HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
// Takes the HRSRC from FindResource; LockResource then turns the result into a data pointer.
// SizeofResource wants the HRSRC again, not the loaded handle.
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
LPVOID WINAPI LockResource(HGLOBAL data);
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
#define FindResource FindResourceA

// The program's entry, called by the process entry with the module, no previous instance,
// the command line without the program's name, and SW_SHOWDEFAULT.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);
