// Framework exceptions: heap objects thrown by pointer, caught as
// CException*, released with Delete.
#pragma once

#include "AfxObject.h"
#include "AfxString.h"
#include "AfxTypes.h"

namespace bv {

class CException : public CObject
{
    DECLARE_DYNAMIC(CException)
public:
    CException() = default;
    // Pure virtual to keep the class abstract, yet it still needs a body, because every derived
    // destructor calls it.
    ~CException() override = 0;

    // Destroys the object unless its auto-delete flag is 0 or below.
    void Delete();

    // nMaxError counts the terminator. A non-zero result means message text was supplied;
    // overrides differ in what they write when they return FALSE.
    virtual BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr);
    virtual int ReportError(UINT nType = 0, UINT nMessageID = 0);

    BOOL m_bAutoDelete = TRUE;
};

class CFileException : public CException
{
    DECLARE_DYNAMIC(CFileException)
public:
    // The numbers are used outside this enum: the error table stores them and the message id is
    // the base id plus the cause. Renumbering one means changing the table and the texts too.
    enum
    {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14
    };

    // A null name is stored as an empty string.
    explicit CFileException(int cause = none, LONG lOsError = -1, LPCSTR lpszArchiveName = nullptr);
    ~CFileException() override;

    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) override;

    // Nothing for 0; otherwise throws the matching file exception.
    static void ThrowOsError(LONG lOsError, LPCSTR lpszFileName = nullptr);
    static int OsErrorToException(LONG lOsError);

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;
};

class CArchiveException : public CException
{
    DECLARE_DYNAMIC(CArchiveException)
public:
    // Numbered separately from the file causes: endOfFile is 3 here but 14 in CFileException, so a
    // cause has meaning only together with its class.
    enum
    {
        none = 0,
        genericException = 1,
        readOnly = 2,
        endOfFile = 3,
        writeOnly = 4,
        badIndex = 5,
        badClass = 6,
        badSchema = 7
    };

    explicit CArchiveException(int cause = none, LPCSTR lpszArchiveName = nullptr);
    ~CArchiveException() override;

    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) override;

    int m_cause;
    CString m_strFileName;
};

class CSimpleException : public CException
{
    DECLARE_DYNAMIC(CSimpleException)
public:
    CSimpleException() = default;
    ~CSimpleException() override;

    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) override;

    BOOL m_bInitialized = FALSE;
    // GetErrorMessage uses the text only when this is set, and returns this flag as its result.
    BOOL m_bLoaded = FALSE;
    // May be filled to the last byte without a terminator; GetErrorMessage allows for that.
    char m_szMessage[128] = {};
};

// Adds no data or behaviour, only a distinct type that handlers can tell apart.
class CUserException : public CSimpleException
{
    DECLARE_DYNAMIC(CUserException)
public:
    CUserException() = default;
    ~CUserException() override;
};

// Resource ids of the file-error texts: 61856 + cause; 61446 names an
// unnamed file.
constexpr UINT AFX_IDP_FILE_NONE = 61856;
constexpr UINT AFX_IDS_UNNAMED_FILE = 61446;

// These never return, so a caller needs no return value or fallback after them.
[[noreturn]] void AfxThrowFileException(int cause, LONG lOsError = -1, LPCSTR lpszFileName = nullptr);
[[noreturn]] void AfxThrowArchiveException(int cause, LPCSTR lpszArchiveName = nullptr);
[[noreturn]] void AfxThrowUserException();

} // namespace bv
