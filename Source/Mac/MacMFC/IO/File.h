// Binary files (C stdio streams, or QFile for paths inside the resource
// bundle, which begin with ':'), safe-save files and folder searches.
#pragma once

#include "AfxExceptions.h"
#include "AfxGlobals.h"
#include "AfxObject.h"
#include "AfxString.h"
#include "AfxTypes.h"

#include <cstdio>
#include <memory>

class QFile;
class QDateTime;

namespace bv {

namespace detail {
struct FileStreamShare;
}

struct CFileStatus
{
    CTime m_ctime;      // creation
    CTime m_mtime;      // last modification
    CTime m_atime;      // last access
    ULONGLONG m_size = 0;
    BYTE m_attribute = 0;
    BYTE m_padding = 0;
    char m_szFullName[MAX_PATH] = {};
};

class CFile : public CObject
{
    DECLARE_DYNAMIC(CFile)
public:
    enum OpenFlags : UINT
    {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000
    };

    enum Attribute : BYTE
    {
        normal = 0x00,
        readOnly = 0x01,
        hidden = 0x02,
        system = 0x04,
        volume = 0x08,
        directory = 0x10,
        archive = 0x20
    };

    enum SeekPosition : UINT
    {
        begin = 0,
        current = 1,
        end = 2
    };

    CFile();
    // Opens the file or throws the CFileException of the failure.
    CFile(LPCSTR lpszFileName, UINT nOpenFlags);
    ~CFile() override;

    virtual ULONGLONG GetPosition() const;
    virtual CString GetFileName() const;   // always empty
    virtual CString GetFileTitle() const;  // always empty
    virtual CString GetFilePath() const;
    virtual void SetFilePath(LPCSTR lpszNewName);
    // Never throws; on failure fills *pError when given.
    virtual BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
    // A second owner of the same stream or device; the stream is closed
    // when its last owner closes it.
    virtual CFile* Duplicate() const;
    // Returns the offset as given, not the resulting position.
    virtual LONGLONG Seek(LONGLONG lOff, UINT nFrom);
    virtual void SetLength(ULONGLONG dwNewLen);
    virtual ULONGLONG GetLength() const;
    // Never throws; a short count signals the end or an error.
    virtual UINT Read(void* lpBuf, UINT nCount);
    virtual void Write(const void* lpBuf, UINT nCount);
    virtual void LockRange(ULONGLONG dwPos, ULONGLONG dwCount);
    virtual void UnlockRange(ULONGLONG dwPos, ULONGLONG dwCount);
    virtual void Abort();
    virtual void Flush();
    virtual void Close();
    // No direct buffer access: always 0.
    virtual UINT GetBufferPtr(UINT nCommand, UINT nCount = 0, void** ppBufStart = nullptr,
                              void** ppBufMax = nullptr);
    // Big-endian helpers: the bytes arrive (or leave) in reverse order.
    virtual UINT ReadReversed(void* lpBuf, UINT nCount);
    virtual void WriteReversed(const void* lpBuf, UINT nCount);

    BOOL GetStatus(CFileStatus& rStatus) const;
    static BOOL GetStatus(LPCSTR lpszFileName, CFileStatus& rStatus);
    static void Remove(LPCSTR lpszFileName);
    static void Rename(LPCSTR lpszOldName, LPCSTR lpszNewName);

    BOOL IsOpen() const;
    FILE* GetStream() const;

    BOOL m_bCloseOnDelete = FALSE;

protected:
    // Opens with extra open(2) flags.
    BOOL OpenWithFlags(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError, int extraFlags);

    std::shared_ptr<detail::FileStreamShare> m_stream;
    CString m_strFileName;
    std::shared_ptr<QFile> m_device;
};

// A file that, when created over an existing file, writes a temporary file
// beside it and replaces the target only in Close.
class CMirrorFile : public CFile
{
public:
    CMirrorFile() = default;
    // An open mirror that was neither closed nor aborted is discarded.
    ~CMirrorFile() override;

    BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
    void Abort() override;
    void Close() override;

    const CString& GetMirrorName() const { return m_strMirrorName; }

protected:
    CString m_strMirrorName;
};

class CFileFind : public CObject
{
    DECLARE_DYNAMIC(CFileFind)
public:
    CFileFind();
    ~CFileFind() override;

    virtual CString GetFileName() const;
    virtual CString GetFilePath() const;
    virtual CString GetFileTitle() const;  // always empty
    virtual CString GetFileUrl() const;
    virtual CString GetRootFolder() const;
    virtual BOOL GetLastWriteTime(CTime& refTime) const;
    virtual BOOL GetLastWriteTime(QDateTime* pTime) const;
    virtual BOOL GetLastAccessTime(CTime& refTime) const;
    virtual BOOL GetLastAccessTime(QDateTime* pTime) const;
    virtual BOOL GetCreationTime(CTime& refTime) const;
    virtual BOOL GetCreationTime(QDateTime* pTime) const;
    virtual BOOL HasAttributes(DWORD dwAttributes) const;
    virtual BOOL IsDotEntry() const;
    virtual BOOL FindFile(LPCSTR pstrName = nullptr, DWORD dwUnused = 0);
    // Makes the next entry current; the result tells whether another follows.
    virtual BOOL FindNextFile();
    virtual void CloseSearch();

    BOOL IsFolder() const;

protected:
    void ResetSearch();
    CString EntryPath() const;

    void* m_pFoundInfo = nullptr;
    void* m_pNextInfo = nullptr;
    HANDLE m_hContext = nullptr;
    CString m_strRoot;
    char m_chDirSeparator = '/';
};

} // namespace bv
