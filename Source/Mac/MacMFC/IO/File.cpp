/*
 * Gives CFile its access to a C stream or, for names that begin with a colon, to a Qt device; at
 * most one of the two is set. Duplicates share it by reference count, with a common position, and
 * the last owner closes it. CMirrorFile writes replacement content to a temporary file beside the
 * target and renames it in Close, so that the old content stays until then. CFileFind walks
 * through matches with one record of look-ahead. Failed system calls become file exceptions
 * through the errno helpers at the top.
 */
#include "IO/File.h"

#include "WinApi/FileFunctions.h"
#include "WinApi/SystemFunctions.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bv {

namespace detail {

// One C stream shared by a file and its duplicates; closed by its last owner.
struct FileStreamShare
{
    // Set to null by code that closes the stream early, which keeps the destructor from closing it
    // again.
    std::FILE* fp = nullptr;

    explicit FileStreamShare(std::FILE* stream) : fp(stream) {}
    ~FileStreamShare()
    {
        if (fp)
            std::fclose(fp);
    }
    // A copy would close the same stream a second time.
    FileStreamShare(const FileStreamShare&) = delete;
    FileStreamShare& operator=(const FileStreamShare&) = delete;
};

} // namespace detail

IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CFileFind, CObject)

namespace bv_file_detail {

// File-exception cause of a C error number, for the numbers that have no
// Win32 counterpart.
int CauseFromErrno(int err, int fallback)
{
    switch (err) {
    case ENOENT:
        return CFileException::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return CFileException::badPath;
    case EMFILE:
    case ENFILE:
        return CFileException::tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
        return CFileException::accessDenied;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return CFileException::diskFull;
    case EIO:
        return CFileException::hardIO;
    case ESPIPE:
        return CFileException::badSeek;
    // A number without a clear cause takes the one the caller finds most likely, such as diskFull
    // after a failed write.
    default:
        return fallback;
    }
}

// Both values are taken together, so that they can be kept across later calls that change errno.
struct FailureInfo
{
    int cause;
    LONG osError;
};

// The cause and Win32-style error of the current errno; never "no error".
FailureInfo CurrentFailure(int fallbackCause)
{
    // GetLastError may change errno, so the number is kept aside and put back.
    const int err = errno;
    const LONG osError = static_cast<LONG>(GetLastError());
    errno = err;
    // A specific cause from the Win32 code wins. Otherwise errno decides, and if it says nothing
    // either, the result is the caller's fallback when there was no Win32 code, or
    // genericException when there was one.
    const int cause = osError != 0 ? CFileException::OsErrorToException(osError) : CFileException::none;
    if (cause != CFileException::none && cause != CFileException::genericException)
        return {cause, osError};
    // No Win32 code, or only a generic one: the C error number says more.
    return {CauseFromErrno(err, cause == CFileException::none ? fallbackCause : cause), osError != 0 ? osError : -1};
}

// The cause comes from errno, which still has to be that of the failing function when this is
// called.
[[noreturn]] void ThrowCurrentFailure(int fallbackCause, const CString& path)
{
    FailureInfo info = CurrentFailure(fallbackCause);
    AfxThrowFileException(info.cause, info.osError, path.GetString());
}

// pError may be null, for callers that only look at the result.
void FillError(CFileException* pError, const FailureInfo& info, LPCSTR path)
{
    if (!pError)
        return;
    pError->m_cause = info.cause;
    pError->m_lOsError = info.osError;
    pError->m_strFileName = path ? path : "";
}

// Absolute, lexically normalised form of a path; no length limit.
bool FullPathOf(LPCSTR path, std::string& out)
{
    if (!path || !*path)
        return false;
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec)
        return false;
    // Normalising works on the text alone: /a/b/../c.txt becomes /a/c.txt without a look at the
    // disk, so links are not resolved and the file need not exist.
    out = full.lexically_normal().string();
    return true;
}

struct OpenMode
{
    bool valid;
    int flags;
    const char* streamMode;
};

// open(2) flags and the matching stream mode. Read-and-write access opens
// for update, never for appending.
OpenMode OpenModeOf(UINT nOpenFlags)
{
    // The low two bits are the access; the value 3 is turned down before modeCreate is even
    // considered.
    const UINT access = nOpenFlags & 3;
    if (access == 3)
        return {false, 0, ""};
    // Creating opens for reading and writing whatever access was asked for. Emptying the file is
    // the work of O_TRUNC; fdopen does not truncate, so the stream mode only has to agree with the
    // descriptor's access.
    if (nOpenFlags & CFile::modeCreate) {
        if (nOpenFlags & CFile::modeNoTruncate)
            return {true, O_RDWR | O_CREAT, "r+b"};
        return {true, O_RDWR | O_CREAT | O_TRUNC, "w+b"};
    }
    switch (access) {
    case 0:
        return {true, O_RDONLY, "rb"};
    case 1:
        // Access 1 creates the file and empties an existing one even without modeCreate, while the
        // other two need a file that exists.
        return {true, O_WRONLY | O_CREAT | O_TRUNC, "wb"};
    default:
        return {true, O_RDWR, "r+b"};
    }
}

QIODevice::OpenMode DeviceModeOf(UINT nOpenFlags)
{
    switch (nOpenFlags & 3) {
    case 0:
        return QIODevice::ReadOnly;
    case 1:
        return QIODevice::WriteOnly;
    case 2:
        return QIODevice::ReadWrite;
    // NotOpen makes OpenWithFlags report a failure.
    default:
        return QIODevice::NotOpen;
    }
}

// The conversion to CTime can throw an unsigned. It is caught here, so that one unusable time does
// not make the whole of GetStatus fail.
CTime TimeOrZero(const QDateTime& time)
{
    try {
        return CTime(time);
    } catch (unsigned) {
        return CTime();
    }
}

// A rename changes the folder, so the folder has to be synced for the new name to survive a power
// loss. This is a best effort: the file is already in place, so a failure is not reported. A bare
// file name has an empty parent, which stands for the current folder.
void SyncFolderOf(const std::string& path)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const char* folder = parent.empty() ? "." : parent.c_str();
    int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace bv_file_detail

using namespace bv_file_detail;

// ---------------------------------------------------------------------------
// CFile

CFile::CFile() = default;

// A constructor has no result, so a failed Open becomes an exception with the same cause, system
// error and path.
CFile::CFile(LPCSTR lpszFileName, UINT nOpenFlags)
{
    CFileException error(CFileException::none, -1, nullptr);
    if (!Open(lpszFileName, nOpenFlags, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName.GetString());
}

CFile::~CFile()
{
    // Closing here must not throw: the share closes the stream with its last
    // owner and any error is dropped.
    m_stream.reset();
    m_device.reset();
}

BOOL CFile::IsOpen() const
{
    return (m_stream && m_stream->fp) || m_device;
}

std::FILE* CFile::GetStream() const
{
    return m_stream ? m_stream->fp : nullptr;
}

// For a stream this is the logical position, which includes bytes still in the stream's buffer. A
// closed file gives 0.
ULONGLONG CFile::GetPosition() const
{
    if (m_device)
        return static_cast<ULONGLONG>(m_device->pos());
    std::FILE* fp = GetStream();
    if (!fp)
        return 0;
    const off_t pos = ::ftello(fp);
    if (pos < 0)
        ThrowCurrentFailure(CFileException::badSeek, m_strFileName);
    return static_cast<ULONGLONG>(pos);
}

CString CFile::GetFileName() const
{
    return CString();
}

CString CFile::GetFileTitle() const
{
    return CString();
}

CString CFile::GetFilePath() const
{
    return m_strFileName;
}

// Changes the recorded name only, not the open stream. CMirrorFile::Close takes this name as the
// target of its rename.
void CFile::SetFilePath(LPCSTR lpszNewName)
{
    if (lpszNewName)
        m_strFileName = lpszNewName;
}

BOOL CFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    return OpenWithFlags(lpszFileName, nOpenFlags, pError, 0);
}

// Does the work for both Open functions; extraFlags are added to the flags of open(2). Whatever
// was open before is let go first, without a report of errors, and on failure the object is left
// closed with an empty name.
BOOL CFile::OpenWithFlags(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError, int extraFlags)
{
    m_bCloseOnDelete = FALSE;
    m_stream.reset();
    m_device.reset();
    m_strFileName.Empty();

    // A leading colon marks a path in Qt's resource system, which the C functions cannot open.
    if (lpszFileName && lpszFileName[0] == ':') {
        auto device = std::make_shared<QFile>(QString::fromUtf8(lpszFileName));
        const QIODevice::OpenMode mode = DeviceModeOf(nOpenFlags);
        if (mode == QIODevice::NotOpen || !device->open(mode)) {
            // The cause is derived from existence alone: a resource that is there but was not
            // opened counts as access denied.
            const int cause = device->exists() ? CFileException::accessDenied : CFileException::fileNotFound;
            FillError(pError, {cause, -1}, lpszFileName);
            return FALSE;
        }
        m_device = std::move(device);
        m_strFileName = lpszFileName;
        return TRUE;
    }

    std::string fullPath;
    if (!FullPathOf(lpszFileName, fullPath)) {
        FillError(pError, {CFileException::badPath, 3}, lpszFileName);
        return FALSE;
    }

    const OpenMode mode = OpenModeOf(nOpenFlags);
    if (!mode.valid) {
        FillError(pError, {CFileException::genericException, 87}, lpszFileName);
        return FALSE;
    }
    // The mode 0666 is narrowed by the process's umask, and O_CLOEXEC keeps the descriptor out of
    // programs started through exec.
    const int fd = ::open(fullPath.c_str(), mode.flags | extraFlags | O_CLOEXEC, 0666);
    if (fd < 0) {
        FillError(pError, CurrentFailure(CFileException::genericException), lpszFileName);
        return FALSE;
    }
    std::FILE* fp = ::fdopen(fd, mode.streamMode);
    if (!fp) {
        // Taken before the descriptor is closed, because close may change errno.
        FailureInfo info = CurrentFailure(CFileException::genericException);
        ::close(fd);
        FillError(pError, info, lpszFileName);
        return FALSE;
    }
    std::rewind(fp);
    // From here on the share owns the stream, and the stream owns the descriptor, so neither is
    // closed separately.
    m_stream = std::make_shared<detail::FileStreamShare>(fp);
    m_bCloseOnDelete = TRUE;
    // The absolute path is recorded, so that later lookups by name do not depend on the current
    // folder.
    m_strFileName = CString(fullPath.data(), static_cast<int>(fullPath.size()));
    return TRUE;
}

// The copy works on the same stream or device, so reading through one moves the position of the
// other. It gets no path, and the caller has to delete it.
CFile* CFile::Duplicate() const
{
    auto* copy = new CFile();
    copy->m_stream = m_stream;
    copy->m_device = m_device;
    copy->m_bCloseOnDelete = m_bCloseOnDelete;
    return copy;
}

LONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom)
{
    if (m_device) {
        // QFile::seek takes an absolute position, so the other origins are converted: with a
        // length of 100, an offset of -10 from the end becomes 90.
        qint64 target = lOff;
        if (nFrom == current)
            target = static_cast<qint64>(GetPosition()) + lOff;
        else if (nFrom == end)
            target = static_cast<qint64>(GetLength()) + lOff;
        if (!m_device->seek(target))
            AfxThrowFileException(CFileException::badSeek, -1, m_strFileName.GetString());
        return lOff;
    }
    std::FILE* fp = GetStream();
    if (!fp)
        AfxThrowFileException(CFileException::invalidFile, 6, m_strFileName.GetString());
    const int whence = nFrom == begin ? SEEK_SET : (nFrom == end ? SEEK_END : SEEK_CUR);
    if (::fseeko(fp, static_cast<off_t>(lOff), whence) != 0)
        ThrowCurrentFailure(CFileException::badSeek, m_strFileName);
    return lOff;
}

void CFile::SetLength(ULONGLONG)
{
}

// A stream is moved to its end, asked for the position there and moved back. The move flushes
// pending output, so bytes just written are counted. The position is shared with duplicates, so
// none of them may use the stream meanwhile.
ULONGLONG CFile::GetLength() const
{
    if (m_device)
        return static_cast<ULONGLONG>(m_device->size());
    std::FILE* fp = GetStream();
    if (!fp)
        return 0;
    const off_t saved = ::ftello(fp);
    if (saved < 0 || ::fseeko(fp, 0, SEEK_END) != 0)
        ThrowCurrentFailure(CFileException::badSeek, m_strFileName);
    const off_t length = ::ftello(fp);
    if (length < 0 || ::fseeko(fp, saved, SEEK_SET) != 0)
        ThrowCurrentFailure(CFileException::badSeek, m_strFileName);
    return static_cast<ULONGLONG>(length);
}

// fread goes on until it has nCount bytes or cannot get more, so a smaller result means the end of
// the file or an error. Neither throws, and a closed file simply gives 0.
UINT CFile::Read(void* lpBuf, UINT nCount)
{
    if (nCount == 0 || !lpBuf)
        return 0;
    if (m_device) {
        const qint64 got = m_device->read(static_cast<char*>(lpBuf), nCount);
        // QFile reports an error as -1, which must not be turned into a huge unsigned count.
        return got > 0 ? static_cast<UINT>(got) : 0;
    }
    std::FILE* fp = GetStream();
    if (!fp)
        return 0;
    return static_cast<UINT>(std::fread(lpBuf, 1, nCount, fp));
}

void CFile::Write(const void* lpBuf, UINT nCount)
{
    if (nCount == 0)
        return;
    if (m_device) {
        if (m_device->write(static_cast<const char*>(lpBuf), nCount) != static_cast<qint64>(nCount))
            AfxThrowFileException(CFileException::accessDenied, -1, m_strFileName.GetString());
        return;
    }
    std::FILE* fp = GetStream();
    if (!fp)
        AfxThrowFileException(CFileException::invalidFile, 6, m_strFileName.GetString());
    // Cleared so that an older error number is not reported for this call. Success only means that
    // the stream took the bytes; a full disk may show up as late as Flush or Close.
    errno = 0;
    if (std::fwrite(lpBuf, 1, nCount, fp) != nCount)
        ThrowCurrentFailure(CFileException::diskFull, m_strFileName);
}

void CFile::LockRange(ULONGLONG, ULONGLONG)
{
}

void CFile::UnlockRange(ULONGLONG, ULONGLONG)
{
}

// Lets go of the file without throwing. Closing still writes what is buffered, so written content
// is not undone; only an error goes unnoticed. While other owners are left, the stream stays open
// for them.
void CFile::Abort()
{
    if (m_device) {
        if (m_device.use_count() == 1)
            m_device->close();
        m_device.reset();
        return;
    }
    if (m_stream) {
        if (m_stream.use_count() == 1 && m_stream->fp) {
            std::fclose(m_stream->fp);
            // The share is destroyed just below and would otherwise close the stream again.
            m_stream->fp = nullptr;
        }
        m_stream.reset();
        m_bCloseOnDelete = FALSE;
        m_strFileName.Empty();
    }
}

// Hands buffered bytes to the system but does not force them onto the disk; CMirrorFile::Close
// adds fsync for that.
void CFile::Flush()
{
    if (m_device) {
        m_device->flush();
        return;
    }
    std::FILE* fp = GetStream();
    if (fp && std::fflush(fp) != 0)
        ThrowCurrentFailure(CFileException::genericException, m_strFileName);
}

void CFile::Close()
{
    if (m_device) {
        if (m_device.use_count() == 1)
            m_device->close();
        m_device.reset();
        return;
    }
    // The member is emptied before the exception is thrown, so its path is kept here.
    const CString path = m_strFileName;
    // Stays true when there is no open stream, so closing such a file throws.
    bool failed = true;
    if (m_stream && m_stream->fp) {
        errno = 0;
        if (m_stream.use_count() == 1) {
            // The stream is gone even when fclose fails, so the pointer is cleared in either case.
            failed = std::fclose(m_stream->fp) != 0;
            m_stream->fp = nullptr;
        } else {
            // Another owner keeps the stream open; hand over what is buffered.
            failed = std::fflush(m_stream->fp) != 0;
        }
    }
    // Everything is reset before the throw, so after a failure the object is closed and can be
    // opened again.
    m_stream.reset();
    m_bCloseOnDelete = FALSE;
    m_strFileName.Empty();
    if (failed)
        ThrowCurrentFailure(CFileException::invalidFile, path);
}

UINT CFile::GetBufferPtr(UINT, UINT, void**, void**)
{
    // The answer 0 has none of the bits that CArchive tests, so an archive on such a file uses
    // neither blocking nor direct mode.
    return 0;
}

// Turns the byte order around while reading: 01 02 03 04 in the file arrive as 04 03 02 01. The
// first byte read goes to the last place, so if only 01 02 of four bytes can be read, the buffer
// holds 00 00 02 01 and the result is 2.
UINT CFile::ReadReversed(void* lpBuf, UINT nCount)
{
    if (nCount == 0 || !lpBuf)
        return 0;
    std::vector<BYTE> block(nCount);
    const UINT got = Read(block.data(), nCount);
    // Bytes that were not read are left zero.
    auto* out = static_cast<BYTE*>(lpBuf);
    std::memset(out, 0, nCount);
    for (UINT i = 0; i < got; ++i)
        out[nCount - 1 - i] = block[i];
    return got;
}

// Counterpart of ReadReversed. It reverses a copy, because the caller's bytes must stay as they
// are.
void CFile::WriteReversed(const void* lpBuf, UINT nCount)
{
    if (nCount == 0)
        return;
    const auto* in = static_cast<const BYTE*>(lpBuf);
    std::vector<BYTE> block(in, in + nCount);
    std::reverse(block.begin(), block.end());
    Write(block.data(), nCount);
}

// The size comes from the open file itself, times and attributes from a lookup by the recorded
// name. A file that is not open succeeds with the name alone, and the other fields keep their
// defaults.
BOOL CFile::GetStatus(CFileStatus& rStatus) const
{
    rStatus = CFileStatus();
    // One character is reserved for the terminating zero, so a path of MAX_PATH or more characters
    // is cut.
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(m_strFileName.GetLength()), MAX_PATH - 1);
    std::memcpy(rStatus.m_szFullName, m_strFileName.GetString(), length);
    rStatus.m_szFullName[length] = '\0';

    std::FILE* fp = GetStream();
    if (!fp && !m_device)
        return TRUE;

    QDateTime created, accessed, written;
    if (!GetFileTime(m_strFileName.GetString(), &created, &accessed, &written))
        return FALSE;

    if (m_device) {
        rStatus.m_size = static_cast<ULONGLONG>(QFileInfo(*m_device).size());
    } else {
        struct stat st {};
        if (::fstat(::fileno(fp), &st) != 0)
            return FALSE;
        rStatus.m_size = static_cast<ULONGLONG>(st.st_size);
    }

    if (!m_strFileName.IsEmpty()) {
        const DWORD attributes = GetFileAttributesA(m_strFileName.GetString());
        rStatus.m_attribute = attributes == INVALID_FILE_ATTRIBUTES ? 0 : static_cast<BYTE>(attributes);
    }

    rStatus.m_mtime = TimeOrZero(written);
    rStatus.m_ctime = TimeOrZero(created);
    rStatus.m_atime = TimeOrZero(accessed);
    // A missing creation or access time is replaced by the time of the last write.
    if (rStatus.m_ctime.GetTime() == 0)
        rStatus.m_ctime = rStatus.m_mtime;
    if (rStatus.m_atime.GetTime() == 0)
        rStatus.m_atime = rStatus.m_mtime;
    return TRUE;
}

// Asks about a file by name, through a search, without opening it. A name of MAX_PATH or more
// characters is refused, not cut.
BOOL CFile::GetStatus(LPCSTR lpszFileName, CFileStatus& rStatus)
{
    if (!lpszFileName || std::strlen(lpszFileName) >= static_cast<std::size_t>(MAX_PATH))
        return FALSE;
    if (!AfxFullPath(rStatus.m_szFullName, lpszFileName)) {
        rStatus.m_szFullName[0] = '\0';
        return FALSE;
    }
    // The search needs a folder, so it runs on the full path.
    auto data = std::make_unique<WIN32_FIND_DATAA>();
    HANDLE search = FindFirstFileA(rStatus.m_szFullName, data.get());
    if (!search || search == INVALID_HANDLE_VALUE)
        return FALSE;
    // One match is enough, and its data is already in the record, so the search can end at once.
    FindClose(search);
    rStatus.m_attribute = static_cast<BYTE>(data->dwFileAttributes & 0x7F);
    rStatus.m_size = data->nFileSize;
    return TRUE;
}

void CFile::Remove(LPCSTR lpszFileName)
{
    // A null name becomes an empty one, which remove turns down, so the caller gets the usual
    // exception.
    if (std::remove(lpszFileName ? lpszFileName : "") != 0)
        ThrowCurrentFailure(CFileException::genericException, CString(lpszFileName ? lpszFileName : ""));
}

void CFile::Rename(LPCSTR lpszOldName, LPCSTR lpszNewName)
{
    // An existing file with the new name is replaced in one step, on which CMirrorFile::Close
    // relies.
    if (std::rename(lpszOldName ? lpszOldName : "", lpszNewName ? lpszNewName : "") != 0)
        ThrowCurrentFailure(CFileException::genericException, CString(lpszOldName ? lpszOldName : ""));
}

// ---------------------------------------------------------------------------
// CMirrorFile

CMirrorFile::~CMirrorFile()
{
    // A mirror that is still open was never completed: drop it.
    if (!m_strMirrorName.IsEmpty() && IsOpen()) {
        // This empties m_strFileName but not m_strMirrorName, which the unlink still needs.
        CFile::Abort();
        ::unlink(m_strMirrorName.GetString());
    }
}

// Chooses between a plain open and a mirror. The mirror is used only when an existing regular file
// is to be emptied; a new file, a resource, a pipe or an open that keeps the content goes straight
// to CFile::Open. The mirror also takes on the target's permission bits.
BOOL CMirrorFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    m_strMirrorName.Empty();

    // Replacing an existing file goes through a temporary file beside it, so
    // that the old content stays until Close.
    const bool replaces = (nOpenFlags & modeCreate) && !(nOpenFlags & modeNoTruncate);
    std::string fullPath;
    struct stat targetStat {};
    if (!replaces || !lpszFileName || lpszFileName[0] == ':' || !FullPathOf(lpszFileName, fullPath) ||
        ::stat(fullPath.c_str(), &targetStat) != 0 || !S_ISREG(targetStat.st_mode))
        return CFile::Open(lpszFileName, nOpenFlags, pError);

    // The mirror lies in the target's own folder, because rename cannot move a file from one file
    // system to another.
    std::string folder = std::filesystem::path(fullPath).parent_path().string();
    // The extra 64 bytes leave room for the separator, the generated name and the terminating
    // zero.
    std::vector<char> mirror(folder.size() + 64, '\0');
    errno = 0;
    if (!GetTempFileNameA(folder.c_str(), "MFC", 0, mirror.data(), static_cast<DWORD>(mirror.size()))) {
        FillError(pError, CurrentFailure(CFileException::accessDenied), lpszFileName);
        return FALSE;
    }
    // The name was reserved by creating the file; never follow a link put
    // in its place.
    if (!OpenWithFlags(mirror.data(), nOpenFlags, pError, O_NOFOLLOW)) {
        ::unlink(mirror.data());
        // The caller asked for the target and does not know the mirror's name, so the error
        // carries the target's.
        if (pError)
            pError->m_strFileName = lpszFileName;
        return FALSE;
    }
    ::fchmod(::fileno(GetStream()), targetStat.st_mode & 07777);
    // A name here marks a mirror as pending, which Close, Abort and the destructor test. It is set
    // only after the open has succeeded.
    m_strMirrorName = mirror.data();
    // OpenWithFlags recorded the mirror's path. From now on the file goes by the target's, which
    // Close also needs for the rename.
    m_strFileName = CString(fullPath.data(), static_cast<int>(fullPath.size()));
    return TRUE;
}

// Gives up the new content; the target has not been touched and keeps the old one.
void CMirrorFile::Abort()
{
    CFile::Abort();
    if (!m_strMirrorName.IsEmpty()) {
        const CString mirror = m_strMirrorName;
        // Cleared before the unlink, so that an exception from it leaves no mirror marked as
        // pending.
        m_strMirrorName.Empty();
        // A mirror that is already gone needs no removing.
        if (::unlink(mirror.GetString()) != 0 && errno != ENOENT)
            ThrowCurrentFailure(CFileException::genericException, mirror);
    }
}

// Finishes the replacement in a fixed order: flush, sync, close, rename, sync the folder. An
// earlier rename could leave the target's name on a file whose content is not yet on disk. Without
// a mirror this is a plain close.
void CMirrorFile::Close()
{
    if (m_strMirrorName.IsEmpty()) {
        CFile::Close();
        return;
    }
    // Copied because CFile::Close empties m_strFileName before the rename needs it.
    const CString target = m_strFileName;
    try {
        // The new content must be on disk before it takes the target's place.
        if (std::FILE* fp = GetStream()) {
            if (std::fflush(fp) != 0 || ::fsync(::fileno(fp)) != 0)
                ThrowCurrentFailure(CFileException::diskFull, target);
        }
        CFile::Close();
    } catch (CException*) {
        // An incomplete mirror is of no use; the target is still the old file.
        CFile::Abort();
        ::unlink(m_strMirrorName.GetString());
        // With the name gone, a further Abort does not look for the deleted mirror.
        m_strMirrorName.Empty();
        throw;
    }
    // One rename: the target is either the old or the new file, never gone.
    CFile::Rename(m_strMirrorName.GetString(), target.GetString());
    m_strMirrorName.Empty();
    SyncFolderOf(target.GetString());
}

// ---------------------------------------------------------------------------
// CFileFind

namespace bv_file_detail {

// The members are void pointers, so the real type has to be restored, above all before delete: the
// record holds QDateTime values whose destructors must run.
WIN32_FIND_DATAA* FindData(void* p)
{
    return static_cast<WIN32_FIND_DATAA*>(p);
}

} // namespace bv_file_detail

CFileFind::CFileFind() = default;

CFileFind::~CFileFind()
{
    ResetSearch();
}

// Frees both records and the search handle. It can be called repeatedly because the pointers are
// cleared, but it leaves m_strRoot as it is.
void CFileFind::ResetSearch()
{
    delete FindData(m_pFoundInfo);
    delete FindData(m_pNextInfo);
    m_pFoundInfo = nullptr;
    m_pNextInfo = nullptr;
    if (m_hContext && m_hContext != INVALID_HANDLE_VALUE)
        FindClose(m_hContext);
    m_hContext = nullptr;
}

// Empty until FindNextFile has made a record current.
CString CFileFind::GetFileName() const
{
    return m_pFoundInfo ? CString(FindData(m_pFoundInfo)->cFileName) : CString();
}

CString CFileFind::GetFilePath() const
{
    CString path = m_strRoot;
    const int length = path.GetLength();
    // A separator is added only when the root does not already end in one of either kind.
    if (length == 0 || (path[length - 1] != '\\' && path[length - 1] != '/'))
        path += m_chDirSeparator;
    path += GetFileName();
    return path;
}

CString CFileFind::GetFileTitle() const
{
    return CString();
}

CString CFileFind::GetFileUrl() const
{
    return CString("file://") + GetFilePath();
}

CString CFileFind::GetRootFolder() const
{
    return m_strRoot;
}

// The found entry's time field, or FALSE when there is no found entry.
static BOOL FileFindTime(void* pFoundInfo, QDateTime WIN32_FIND_DATAA::*field, QDateTime* pTime)
{
    if (!pFoundInfo || !pTime)
        return FALSE;
    *pTime = FindData(pFoundInfo)->*field;
    return TRUE;
}

// refTime keeps its value when no entry is current.
static BOOL FileFindTime(void* pFoundInfo, QDateTime WIN32_FIND_DATAA::*field, CTime& refTime)
{
    QDateTime time;
    if (!FileFindTime(pFoundInfo, field, &time))
        return FALSE;
    refTime = CTime(time);
    return TRUE;
}

BOOL CFileFind::GetLastWriteTime(CTime& refTime) const
{
    return FileFindTime(m_pFoundInfo, &WIN32_FIND_DATAA::ftLastWriteTime, refTime);
}

BOOL CFileFind::GetLastWriteTime(QDateTime* pTime) const
{
    return FileFindTime(m_pFoundInfo, &WIN32_FIND_DATAA::ftLastWriteTime, pTime);
}

BOOL CFileFind::GetLastAccessTime(CTime& refTime) const
{
    return FileFindTime(m_pFoundInfo, &WIN32_FIND_DATAA::ftLastAccessTime, refTime);
}

BOOL CFileFind::GetLastAccessTime(QDateTime* pTime) const
{
    return FileFindTime(m_pFoundInfo, &WIN32_FIND_DATAA::ftLastAccessTime, pTime);
}

BOOL CFileFind::GetCreationTime(CTime& refTime) const
{
    return FileFindTime(m_pFoundInfo, &WIN32_FIND_DATAA::ftCreationTime, refTime);
}

BOOL CFileFind::GetCreationTime(QDateTime* pTime) const
{
    return FileFindTime(m_pFoundInfo, &WIN32_FIND_DATAA::ftCreationTime, pTime);
}

BOOL CFileFind::HasAttributes(DWORD dwAttributes) const
{
    // One matching bit is enough; the entry need not have all of dwAttributes.
    return m_pFoundInfo && (FindData(m_pFoundInfo)->dwFileAttributes & dwAttributes) ? TRUE : FALSE;
}

CString CFileFind::EntryPath() const
{
    CString folder = m_strRoot.IsEmpty() ? CString("/") : m_strRoot;
    if (folder[folder.GetLength() - 1] != '/')
        folder += '/';
    return folder + GetFileName();
}

BOOL CFileFind::IsFolder() const
{
    if (!m_pFoundInfo)
        return FALSE;
    // Asks the disk instead of the record's attributes, so a link to a folder counts as a folder
    // too.
    return QFileInfo(EntryPath().ToQString()).isDir() ? TRUE : FALSE;
}

// Lets a walk through subfolders leave out the entries that lead back to the folder itself or to
// its parent.
BOOL CFileFind::IsDotEntry() const
{
    if (!IsFolder())
        return FALSE;
    const CString name = GetFileName();
    return name == "." || name == ".." ? TRUE : FALSE;
}

// Puts the first match into m_pNextInfo, not m_pFoundInfo, so FindNextFile has to be called once
// before an entry can be read. A null name searches for everything that *.* matches.
BOOL CFileFind::FindFile(LPCSTR pstrName, DWORD)
{
    ResetSearch();
    if (!pstrName)
        pstrName = "*.*";

    auto* next = new WIN32_FIND_DATAA();
    m_pNextInfo = next;
    const std::size_t length = std::min<std::size_t>(std::strlen(pstrName), MAX_PATH - 1);
    std::memcpy(next->cFileName, pstrName, length);
    next->cFileName[length] = '\0';

    HANDLE search = FindFirstFileA(pstrName, next);
    if (!search || search == INVALID_HANDLE_VALUE) {
        GetLastError();
        // m_hContext is still null here, so this only frees the record.
        ResetSearch();
        return FALSE;
    }
    m_hContext = search;

    const std::string pattern(pstrName);
    const std::size_t cut = pattern.find_last_of("/\\");
    m_strRoot = cut == std::string::npos ? CString(pstrName)
                                         : CString(pattern.data(), static_cast<int>(cut));
    return TRUE;
}

// Makes the look-ahead record current and fetches the one after it, so the result tells whether
// another entry follows, not whether there is a current one. With the files a and b, the first
// call returns TRUE with a current and the second FALSE with b current, so the entry that comes
// with the first FALSE still has to be handled.
BOOL CFileFind::FindNextFile()
{
    if (!m_hContext || m_hContext == INVALID_HANDLE_VALUE)
        return FALSE;
    // The two records change places instead of being copied; the first call has no former record
    // yet and makes one.
    void* former = m_pFoundInfo ? m_pFoundInfo : new WIN32_FIND_DATAA();
    m_pFoundInfo = m_pNextInfo;
    m_pNextInfo = former;
    return FindNextFileA(m_hContext, FindData(m_pNextInfo));
}

void CFileFind::CloseSearch()
{
}

} // namespace bv
