/*
 * Carries out Win32-style file, temporary-file, clipboard and shell calls with Qt, POSIX and the
 * C++ library. A file search takes a snapshot of the matching names in a heap object;
 * FindNextFileA walks it and FindClose frees it. Temporary names are built in two steps:
 * GetTempPathA gives a private folder without a trailing slash, and GetTempFileNameA adds the
 * slash and creates the file. The clipboard calls share one lazily made state object, so
 * OpenClipboard or IsClipboardFormatAvailable has to succeed before data can be read, set or
 * cleared.
 */
#include "WinApi/FileFunctions.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPixmap>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace bv {

namespace filefn_detail {

// One running search, made by FindFirstFileA. The names are fixed at that moment, so files added
// later are not reported; next is the index of the first name not yet looked at.
struct FindHandle
{
    std::string folder; // with its trailing '/'
    std::vector<std::string> names;
    std::size_t next = 0;
};

bool isSearchHandle(HANDLE h)
{
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}

// Copies src into a buffer of size bytes, always zero-terminated.
void copyBounded(char* dest, std::size_t size, const char* src, std::size_t len)
{
    if (!dest || size == 0)
        return;
    // One byte is held back for the terminator: with size 4, "abcdef" is stored as "abc".
    const std::size_t n = len < size - 1 ? len : size - 1;
    if (n)
        std::memcpy(dest, src, n);
    dest[n] = '\0';
}

// Read-only when the user cannot write it, or when it carries no write
// permission at all (as for a privileged user).
bool isReadOnly(const QFileInfo& info)
{
    const auto anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return !info.isWritable() || !(info.permissions() & anyWrite);
}

// Matches a whole name against a pattern with * and ?, comparing bytes, so case matters.
// Characters are compared in step up to the first star; then each place where the character after
// the star occurs is tried by recursion. For "a.txt.txt" and "*.txt" the first dot fails, because
// the pattern ends before the name; the search resumes at "txt.txt" and the second dot matches. A
// null argument, "." and ".." match nothing.
bool matchSpec(const char* name, const char* pattern)
{
    while (name && pattern && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
        std::size_t i = 0;
        for (;;) {
            if (name[i] == '\0') {
                // The name is used up, so what is left of the pattern may only be stars: "abc"
                // matches "abc**".
                std::size_t j = i;
                while (pattern[j] == '*')
                    ++j;
                return pattern[j] == '\0';
            }
            if (pattern[i] == '\0')
                return false;
            if (pattern[i] == '*')
                break;
            // In this run a ? accepts one byte, so a letter of two UTF-8 bytes takes two of them.
            if (pattern[i] != '?' && pattern[i] != name[i])
                return false;
            ++i;
        }
        // Name and pattern have advanced equally so far, so p is the position of the star in the
        // pattern and also where its text starts in the name.
        const std::size_t p = i;
        std::size_t q = p;
        while (pattern[q] == '*')
            ++q;
        if (pattern[q] == '\0')
            return true;
        const char c = pattern[q];
        std::size_t a = p;
        if (name[a] != c) {
            const char* hit = std::strchr(name + p, c);
            if (!hit)
                return false;
            a = static_cast<std::size_t>(hit - name);
        }
        if (matchSpec(name + a, pattern + q))
            return true;
        if (name[a + 1] == '\0')
            return false;
        // Steps back to the last star, so the next round starts with it and looks for c beyond the
        // place that just failed. Both pointers move forward, which leaves the earlier text out of
        // the new attempt.
        pattern += q - 1;
        name += a + 1;
    }
    return false;
}

// A folder that only the current user can reach: a real directory (not a
// link) owned by the user and closed to group and others. Made with 0700
// when missing.
bool ensurePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    // lstat describes a link itself rather than its target, so a link fails the directory test
    // below. Errors other than a missing entry refuse the folder.
    if (::lstat(native.constData(), &st) != 0) {
        if (errno != ENOENT)
            return false;
        QFileInfo info(path);
        if (!QDir().mkpath(info.absolutePath()))
            return false;
        // EEXIST is accepted because another process may have made the folder since the first
        // lstat. The second lstat then checks whatever is there, whoever made it.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (::lstat(native.constData(), &st) != 0)
            return false;
    }
    // An existing folder is tested but never repaired: mode 0700 passes, while 0755 leaves 055
    // under the mask and is refused.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Picks the folder for temporary files. With application name Draw and user id 501 it tries Draw,
// then Draw-501, below the system's temporary location. An empty string means that neither could
// be used.
QString privateTempFolder()
{
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::TempLocation);
    if (locations.isEmpty() || locations.first().isEmpty())
        return QString();
    const QString base = locations.first();
    const QString app = QCoreApplication::applicationName();
    const QString first = QDir::cleanPath(base + QLatin1Char('/') + app);
    if (first != QDir::cleanPath(base) && ensurePrivateFolder(first))
        return first;
    // Someone else holds that name (or it is the shared folder itself):
    // use one marked with the user id.
    const QString second = QDir::cleanPath(base + QLatin1Char('/') + app + QLatin1Char('-')
                                           + QString::number(::geteuid()));
    if (ensurePrivateFolder(second))
        return second;
    return QString();
}

// Shared by the whole process and never reset, so each attempt at a temporary name gets a new
// number, on any thread.
std::atomic<int>& tempNameCounter()
{
    static std::atomic<int> counter{0};
    return counter;
}

QGuiApplication* guiApp()
{
    // Null without an application object and also for a console-only QCoreApplication, which has
    // no clipboard.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

struct ClipboardState
{
    bool hasText = false;
    bool hasImage = false;
};

// Returns a reference to the pointer so that ensureClipboardState can fill it in. Null means that
// the clipboard has not been opened or queried yet.
ClipboardState*& clipboardState()
{
    static ClipboardState* state = nullptr;
    return state;
}

// Other programs can change the clipboard at any time, so the flags hold only for the moment;
// readers call this again before using them.
void refreshClipboardFlags(ClipboardState& state)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    state.hasText = data && data->hasText();
    state.hasImage = data && data->hasImage();
}

ClipboardState* ensureClipboardState()
{
    if (!guiApp())
        return nullptr;
    ClipboardState*& state = clipboardState();
    if (!state) {
        state = new ClipboardState;
        refreshClipboardFlags(*state);
    }
    return state;
}

} // namespace filefn_detail

// ---------------------------------------------------------------------------
// Files and folders

BOOL CreateDirectoryA(LPCSTR lpPathName, void*)
{
    if (!lpPathName)
        return FALSE;
    std::error_code ec;
    // Gives FALSE for a folder that already exists, because create_directory reports only one it
    // has made. Missing parents are not created and make it fail.
    return std::filesystem::create_directory(std::filesystem::path(lpPathName), ec) && !ec;
}

BOOL DeleteFileA(LPCSTR lpFileName)
{
    if (!lpFileName)
        return FALSE;
    // The status is taken of the link itself, so a link to a folder passes the test below and only
    // the link is removed.
    const std::filesystem::path path(lpFileName);
    std::error_code ec;
    // Only files: a folder is never removed here.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) {
        // Lets a caller that looks at errno see that the path was a folder.
        errno = EISDIR;
        return FALSE;
    }
    return std::filesystem::remove(path) ? TRUE : FALSE;
}

bool MatchFileSpec(const char* name, const char* pattern)
{
    return filefn_detail::matchSpec(name, pattern);
}

HANDLE FindFirstFileA(LPCSTR lpFileName, WIN32_FIND_DATAA* lpFindFileData)
{
    if (!lpFileName)
        return INVALID_HANDLE_VALUE;
    const char* slash = std::strrchr(lpFileName, '/');
    if (!slash)
        return INVALID_HANDLE_VALUE;
    auto* handle = new filefn_detail::FindHandle;
    // The slash stays with the folder: "/tmp/a*.txt" splits into "/tmp/" and "a*.txt". Wildcards
    // therefore work only in the last part of the path.
    handle->folder.assign(lpFileName, static_cast<std::size_t>(slash - lpFileName) + 1);
    const std::string pattern(slash + 1);
    const QStringList entries = QDir(QString::fromUtf8(handle->folder.c_str())).entryList();
    for (const QString& entry : entries) {
        const QByteArray name = entry.toUtf8();
        if (filefn_detail::matchSpec(name.constData(), pattern.c_str()))
            handle->names.emplace_back(name.constData(), static_cast<std::size_t>(name.size()));
    }
    // The first result comes through the same code as later ones. If there is none, or no record
    // to fill, the handle is freed here and the caller has nothing to close.
    if (FindNextFileA(handle, lpFindFileData))
        return handle;
    delete handle;
    return INVALID_HANDLE_VALUE;
}

BOOL FindNextFileA(HANDLE hFindFile, WIN32_FIND_DATAA* lpFindFileData)
{
    if (!filefn_detail::isSearchHandle(hFindFile) || !lpFindFileData)
        return FALSE;
    auto* handle = static_cast<filefn_detail::FindHandle*>(hFindFile);
    // Entries that vanished since the listing are passed over, so that one
    // removed file does not end the search.
    while (handle->next < handle->names.size()) {
        const std::string& name = handle->names[handle->next];
        // The full path is rebuilt and queried now, so attributes, times and size are those of
        // this call, not of the listing. A link whose target is gone counts as not existing.
        const QFileInfo info(QString::fromUtf8((handle->folder + name).c_str()));
        if (!info.exists()) {
            ++handle->next;
            continue;
        }
        DWORD attributes = info.isDir() ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        if (info.isHidden())
            attributes |= FILE_ATTRIBUTE_HIDDEN;
        if (filefn_detail::isReadOnly(info))
            attributes |= FILE_ATTRIBUTE_READONLY;
        lpFindFileData->dwFileAttributes = attributes;
        // The creation field receives the time of the last metadata change, as in GetFileTime, so
        // a change of permissions moves it.
        lpFindFileData->ftCreationTime = info.fileTime(QFileDevice::FileMetadataChangeTime).toUTC();
        lpFindFileData->ftLastAccessTime = info.fileTime(QFileDevice::FileAccessTime).toUTC();
        lpFindFileData->ftLastWriteTime = info.fileTime(QFileDevice::FileModificationTime).toUTC();
        lpFindFileData->nFileSize = info.isDir() ? 0 : static_cast<ULONGLONG>(info.size());
        lpFindFileData->dwReserved = 0;
        filefn_detail::copyBounded(lpFindFileData->cFileName, sizeof(lpFindFileData->cFileName),
                                   name.c_str(), name.size());
        lpFindFileData->cAlternateFileName[0] = '\0';
        // Advanced only after the record is filled, so the next call starts with the following
        // name.
        ++handle->next;
        return TRUE;
    }
    return FALSE;
}

BOOL FindClose(HANDLE hFindFile)
{
    if (!filefn_detail::isSearchHandle(hFindFile))
        return FALSE;
    // The handle is dead after this; a second FindClose on it would free it twice.
    delete static_cast<filefn_detail::FindHandle*>(hFindFile);
    return TRUE;
}

DWORD GetFileAttributesA(LPCSTR lpFileName)
{
    if (!lpFileName)
        return INVALID_FILE_ATTRIBUTES;
    const QFileInfo info(QString::fromUtf8(lpFileName));
    // A file that exists but that the user cannot read is reported like a missing one.
    if (!info.exists() || !info.permission(QFileDevice::ReadUser))
        return INVALID_FILE_ATTRIBUTES;
    // Read-only is the only flag given here; folder and hidden marks come from the search
    // functions.
    return filefn_detail::isReadOnly(info) ? FILE_ATTRIBUTE_READONLY : 0;
}

DWORD GetFileSize(std::FILE* pFile, DWORD* lpFileSizeHigh)
{
    if (lpFileSizeHigh)
        *lpFileSizeHigh = 0;
    if (!pFile)
        return INVALID_FILE_SIZE;
    // The size is found by seeking to the end, so the caller's position is saved first and put
    // back afterwards.
    const off_t pos = ::ftello(pFile);
    if (pos < 0 || ::fseeko(pFile, 0, SEEK_END) != 0)
        return INVALID_FILE_SIZE;
    const off_t size = ::ftello(pFile);
    // The seek back stands first in the test so that it runs even when the size could not be read.
    if (::fseeko(pFile, pos, SEEK_SET) != 0 || size < 0)
        return INVALID_FILE_SIZE;
    const auto value = static_cast<std::uint64_t>(size);
    // The size is split into two 32-bit halves: 5368709120 bytes (5 GiB) give high 1 and low
    // 1073741824.
    if (lpFileSizeHigh)
        *lpFileSizeHigh = static_cast<DWORD>(value >> 32);
    return static_cast<DWORD>(value & 0xFFFFFFFFu);
}

BOOL GetFileTime(LPCSTR lpFileName, FILETIME* lpCreationTime, FILETIME* lpLastAccessTime,
                 FILETIME* lpLastWriteTime)
{
    if (!lpFileName)
        return FALSE;
    const QFileInfo info(QString::fromUtf8(lpFileName));
    if (!info.exists())
        return FALSE;
    // Each output is optional, and a null pointer skips it. The times are in UTC, so local display
    // needs FileTimeToLocalFileTime.
    if (lpCreationTime)
        *lpCreationTime = info.fileTime(QFileDevice::FileMetadataChangeTime).toUTC();
    if (lpLastAccessTime)
        *lpLastAccessTime = info.fileTime(QFileDevice::FileAccessTime).toUTC();
    if (lpLastWriteTime)
        *lpLastWriteTime = info.fileTime(QFileDevice::FileModificationTime).toUTC();
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, FILETIME* lpLocalFileTime)
{
    if (!lpFileTime || !lpLocalFileTime)
        return FALSE;
    *lpLocalFileTime = lpFileTime->toLocalTime();
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, SYSTEMTIME* lpSystemTime)
{
    if (!lpFileTime || !lpSystemTime || !lpFileTime->isValid())
        return FALSE;
    // The fields are read in whatever zone the value carries: UTC straight from GetFileTime, local
    // time after FileTimeToLocalFileTime.
    const QDate date = lpFileTime->date();
    const QTime time = lpFileTime->time();
    lpSystemTime->wYear = static_cast<WORD>(date.year());
    lpSystemTime->wMonth = static_cast<WORD>(date.month());
    // Qt counts Monday as 1 to Sunday as 7, while SYSTEMTIME wants Sunday as 0; the remainder
    // turns 7 into 0 and keeps the rest.
    lpSystemTime->wDayOfWeek = static_cast<WORD>(date.dayOfWeek() % 7);
    lpSystemTime->wDay = static_cast<WORD>(date.day());
    lpSystemTime->wHour = static_cast<WORD>(time.hour());
    lpSystemTime->wMinute = static_cast<WORD>(time.minute());
    lpSystemTime->wSecond = static_cast<WORD>(time.second());
    lpSystemTime->wMilliseconds = static_cast<WORD>(time.msec());
    return TRUE;
}

DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer)
{
    if (!lpBuffer || nBufferLength == 0)
        return 0;
    lpBuffer[0] = '\0';
    const QString folder = filefn_detail::privateTempFolder();
    if (folder.isEmpty())
        return 0;
    const QByteArray path = QFile::encodeName(folder);
    // A cut path would name another folder: refuse instead.
    if (static_cast<DWORD>(path.size()) >= nBufferLength)
        return 0;
    filefn_detail::copyBounded(lpBuffer, nBufferLength, path.constData(),
                               static_cast<std::size_t>(path.size()));
    // The length leaves out the terminator, so a 20-byte path needs a buffer of at least 21. Zero
    // means failure, with an empty string in the buffer.
    return static_cast<DWORD>(path.size());
}

// Creates an empty file under a new name and returns 1, not the unique number; the file stays on
// disk for the caller to use and delete. With prefix abc, counter 7 and drawn value 42 the name is
// the folder followed by "/abc7_42".
UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique,
                      LPSTR lpTempFileName, DWORD nBufferLength)
{
    if (!lpTempFileName || nBufferLength == 0)
        return 0;
    lpTempFileName[0] = '\0';
    if (!lpPathName)
        return 0;
    const char* prefix = lpPrefixString ? lpPrefixString : "";
    // A generator of our own: the program's C generator is left alone. A
    // given unique number always draws the same value.
    std::mt19937 seeded(uUnique);
    // The mask keeps 31 bits, so the number is never negative when printed with %i.
    const int drawn = uUnique != 0 ? static_cast<int>(seeded() & 0x7FFFFFFFu) : 0;

    constexpr int kMaxAttempts = 1000;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        // Raised on each attempt, so a retry gets another name even when uUnique fixes the second
        // number.
        const int counter = ++filefn_detail::tempNameCounter();
        const int r = uUnique != 0 ? drawn : static_cast<int>(QRandomGenerator::global()->bounded(0x7FFFFFFF));
        // A first pass only measures. The result leaves out the terminator, so a length equal to
        // the buffer size is already too long.
        const int needed = std::snprintf(nullptr, 0, "%s/%s%i_%i", lpPathName, prefix, counter, r);
        if (needed < 0 || static_cast<DWORD>(needed) >= nBufferLength)
            return 0;
        std::snprintf(lpTempFileName, nBufferLength, "%s/%s%i_%i", lpPathName, prefix, counter, r);
        // Created exclusively: the name is the caller's alone.
        const int fd = ::open(lpTempFileName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return 1;
        }
        // Only a name already taken is worth another try; an error such as a missing folder would
        // come back each time.
        if (errno != EEXIST)
            break;
    }
    // Wipes the last name tried, which was not created by this call.
    lpTempFileName[0] = '\0';
    return 0;
}

DWORD GetModuleFileNameA(void*, LPSTR lpFilename, DWORD nSize)
{
    if (lpFilename && nSize > 0)
        lpFilename[0] = '\0';
    BV_NOT_IMPLEMENTED_WARN_HERE();
    return 0;
}

// ---------------------------------------------------------------------------
// Clipboard

BOOL OpenClipboard(HWND)
{
    // The window is ignored and nothing is locked; success means that a GUI application exists and
    // the shared state is ready.
    return filefn_detail::ensureClipboardState() != nullptr;
}

BOOL EmptyClipboard()
{
    if (!filefn_detail::clipboardState() || !filefn_detail::guiApp())
        return FALSE;
    // The flags are left as they are, since both readers refresh them before looking.
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    return TRUE;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    filefn_detail::ClipboardState* state = filefn_detail::ensureClipboardState();
    if (!state)
        return FALSE;
    filefn_detail::refreshClipboardFlags(*state);
    if (format == CF_TEXT)
        return state->hasText;
    if (format == CF_DIB)
        return state->hasImage;
    return FALSE;
}

// Returns a new object on each call and keeps no reference to it, so releasing it falls to the
// caller. CF_TEXT gives a global memory block with zero-terminated UTF-8, CF_DIB a heap QPixmap
// and not a block of bitmap bytes.
HANDLE GetClipboardData(UINT uFormat)
{
    filefn_detail::ClipboardState* state = filefn_detail::clipboardState();
    if (!state || !filefn_detail::guiApp())
        return nullptr;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (uFormat == CF_TEXT) {
        filefn_detail::refreshClipboardFlags(*state);
        if (!state->hasText)
            return nullptr;
        const QByteArray text = clipboard->text(QClipboard::Clipboard).toUtf8();
        // One extra byte for the terminator, which the QByteArray size does not count.
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(text.size()) + 1);
        if (!mem)
            return nullptr;
        char* block = static_cast<char*>(GlobalBlock(mem));
        std::memcpy(block, text.constData(), static_cast<std::size_t>(text.size()));
        block[text.size()] = '\0';
        return mem;
    }
    if (uFormat == CF_DIB) {
        filefn_detail::refreshClipboardFlags(*state);
        if (!state->hasImage)
            return nullptr;
        return new QPixmap(clipboard->pixmap(QClipboard::Clipboard));
    }
    return nullptr;
}

// Copies the data to the clipboard and returns hMem as the sign of success, without freeing it.
// For CF_DIB the handle must point to a QPixmap, the same form GetClipboardData returns.
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem)
{
    filefn_detail::ClipboardState* state = filefn_detail::clipboardState();
    if (!hMem || !state || !filefn_detail::guiApp())
        return nullptr;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (uFormat == CF_TEXT) {
        // Read no further than the block, whether or not it holds a zero.
        const char* block = static_cast<const char*>(GlobalBlock(hMem));
        const auto size = static_cast<std::size_t>(GlobalBlockSize(hMem));
        if (!block)
            return nullptr;
        const void* zero = std::memchr(block, '\0', size);
        // An 8-byte block holding "abc" and a zero gives 3; one with no zero gives all 8.
        const std::size_t len = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - block) : size;
        clipboard->setText(QString::fromUtf8(block, static_cast<qsizetype>(len)), QClipboard::Clipboard);
        state->hasText = true;
        return hMem;
    }
    if (uFormat == CF_DIB) {
        clipboard->setPixmap(*static_cast<const QPixmap*>(hMem), QClipboard::Clipboard);
        state->hasImage = true;
        return hMem;
    }
    return nullptr;
}

} // namespace bv

// ---------------------------------------------------------------------------
// Shell functions

bv::BOOL SHGetPathFromIDListA(LPCITEMIDLIST pidl, char* pszPath)
{
    if (!pidl || !pszPath)
        return FALSE;
    // The item list is treated as a plain zero-terminated path. The target must have room for
    // MAX_PATH bytes, since its real size is not passed in; a longer path is cut.
    bv::filefn_detail::copyBounded(pszPath, bv::MAX_PATH, pidl, std::strlen(pidl));
    return TRUE;
}

PIDLIST_ABSOLUTE SHBrowseForFolderA(LPBROWSEINFOA)
{
    return nullptr;
}

int SHCreateDirectory(bv::HWND, const wchar_t*)
{
    return 0;
}
