// Win32-style file, shell and clipboard functions. File names are UTF-8 with
// '/' as separator; file times are QDateTime values.
#pragma once

#include "AfxTypes.h"
#include "WinApi/SystemFunctions.h"

#include <QDateTime>

#include <cstdio>

namespace bv {

using FILETIME = QDateTime;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

struct WIN32_FIND_DATAA
{
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;   // metadata-change time, UTC
    FILETIME ftLastAccessTime; // UTC
    FILETIME ftLastWriteTime;  // UTC
    ULONGLONG nFileSize;
    ULONGLONG dwReserved;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;

struct SYSTEMTIME
{
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek; // 0 Sunday .. 6 Saturday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

// ---------------------------------------------------------------------------
// Files and folders

// 1 only when a new folder was made (one level).
BOOL CreateDirectoryA(LPCSTR lpPathName, void* lpSecurityAttributes = nullptr);
// 1 when a file was deleted, 0 when there was none; other failures raise
// std::filesystem::filesystem_error.
BOOL DeleteFileA(LPCSTR lpFileName);

// Case-sensitive wildcard match: '?' any one character, '*' any run.
// "." and ".." never match.
bool MatchFileSpec(const char* name, const char* pattern);

// A search handle, or INVALID_HANDLE_VALUE. The path is folder/pattern.
HANDLE FindFirstFileA(LPCSTR lpFileName, WIN32_FIND_DATAA* lpFindFileData);
BOOL FindNextFileA(HANDLE hFindFile, WIN32_FIND_DATAA* lpFindFileData);
BOOL FindClose(HANDLE hFindFile);

// INVALID_FILE_ATTRIBUTES for a missing or unreadable entry, else 1 when it
// is not writable, else 0.
DWORD GetFileAttributesA(LPCSTR lpFileName);
// Size of an open stream; the high part goes to lpFileSizeHigh.
DWORD GetFileSize(std::FILE* pFile, DWORD* lpFileSizeHigh);
// The three times of a path (UTC); 0 when the path does not exist.
BOOL GetFileTime(LPCSTR lpFileName, FILETIME* lpCreationTime, FILETIME* lpLastAccessTime,
                 FILETIME* lpLastWriteTime);
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, FILETIME* lpLocalFileTime);
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, SYSTEMTIME* lpSystemTime);

// The per-user temporary folder (no trailing '/'), created when missing;
// the number of characters copied, 0 on failure.
DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer);
// Writes "<folder>/<prefix><counter>_<random>" into the buffer (which holds
// nBufferLength bytes) and creates that file exclusively, so the name is
// reserved for the caller. 1 on success, 0 when the name does not fit or
// no file can be created.
UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique,
                      LPSTR lpTempFileName, DWORD nBufferLength = MAX_PATH);
// Not available: empty string and 0.
DWORD GetModuleFileNameA(void* hModule, LPSTR lpFilename, DWORD nSize);

// ---------------------------------------------------------------------------
// Clipboard (GUI thread only; needs a QGuiApplication)

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_DIB = 8;

BOOL OpenClipboard(HWND hWndNewOwner);
BOOL EmptyClipboard();
BOOL IsClipboardFormatAvailable(UINT format);
// CF_TEXT: a new memory handle with zero-terminated UTF-8 text.
// CF_DIB: a new heap QPixmap. The caller owns the result.
HANDLE GetClipboardData(UINT uFormat);
// The handle stays the caller's; returns it on success.
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem);

} // namespace bv

// ---------------------------------------------------------------------------
// Shell functions, under their plain names.

struct BROWSEINFOA;
using LPBROWSEINFOA = BROWSEINFOA*;
// The item list is a path string.
using LPCITEMIDLIST = const char*;
using PIDLIST_ABSOLUTE = char*;

bv::BOOL SHGetPathFromIDListA(LPCITEMIDLIST pidl, char* pszPath);
PIDLIST_ABSOLUTE SHBrowseForFolderA(LPBROWSEINFOA lpbi);
int SHCreateDirectory(bv::HWND hwnd, const wchar_t* pszPath);
