/*
 * Throws the framework's exceptions and produces their message texts. The throw helpers allocate
 * the object with new and throw the pointer, so whoever catches it must release it through Delete.
 * An operating-system error passes through ThrowOsError and a lookup table to become a cause, and
 * the exception carries both numbers with the file name. CFileException later turns the cause into
 * a resource id and formats the text, CSimpleException copies text held in the object, and the
 * base and archive classes report no message.
 */
#include "AfxExceptions.h"

#include "AfxGlobals.h"

#include <algorithm>
#include <cstring>

namespace bv {

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)
IMPLEMENT_DYNAMIC(CSimpleException, CException)
IMPLEMENT_DYNAMIC(CUserException, CSimpleException)

namespace afx_exceptions_detail {

// Copies at most nMax - 1 characters and terminates.
void CopyBounded(LPSTR target, UINT nMax, const char* text)
{
    // nMax must be at least 1, since 0 would wrap to a huge length; both callers reject 0 first.
    // With nMax 4, "abcdef" becomes "abc" and its terminator.
    const std::size_t length = std::min<std::size_t>(std::strlen(text), nMax - 1);
    std::memcpy(target, text, length);
    target[length] = '\0';
}

struct OsErrorCause
{
    LONG error;
    int cause;
};

// Maps system error codes to CFileException causes. Entries are grouped by cause, not sorted by
// code, so the lookup scans from the start and the first match wins.
constexpr OsErrorCause kOsErrorCauses[] = {
    {0, 0},
    {2, 2}, {6, 2}, {18, 2}, {107, 2},
    {3, 3}, {15, 3}, {17, 3}, {34, 3}, {52, 3}, {53, 3}, {55, 3}, {67, 3}, {70, 3}, {85, 3},
    {111, 3}, {123, 3}, {124, 3}, {125, 3}, {144, 3}, {154, 3}, {161, 3}, {206, 3}, {208, 3}, {267, 3},
    {4, 4}, {36, 4}, {68, 4}, {113, 4},
    {5, 5}, {12, 5}, {19, 5}, {29, 5}, {54, 5}, {58, 5}, {64, 5}, {65, 5}, {71, 5}, {80, 5},
    {82, 5}, {86, 5}, {170, 5}, {183, 5}, {999, 5},
    {11, 6}, {26, 6}, {60, 6}, {66, 6}, {114, 6}, {182, 6}, {191, 6}, {193, 6},
    {16, 7}, {145, 7},
    {62, 8},
    {24, 9}, {25, 9}, {27, 9}, {30, 9}, {131, 9}, {132, 9},
    {20, 10}, {21, 10}, {22, 10}, {23, 10}, {57, 10}, {59, 10}, {88, 10}, {117, 10}, {995, 10},
    {996, 10}, {997, 10},
    {32, 11},
    {33, 12}, {108, 12}, {167, 12},
    {39, 13}, {112, 13},
    {38, 14},
};

} // namespace afx_exceptions_detail

using namespace afx_exceptions_detail;

// ---------------------------------------------------------------------------
// CException

CException::~CException() = default;

void CException::Delete()
{
    // The object must come from new if the flag is positive. One that lives elsewhere needs the
    // flag cleared before Delete is called.
    if (m_bAutoDelete > 0)
        delete this;
}

BOOL CException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext)
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    // The buffer is emptied even though the call fails, so a caller that ignores the result reads
    // an empty string.
    if (lpszError && nMaxError)
        *lpszError = '\0';
    return FALSE;
}

int CException::ReportError(UINT, UINT)
{
    return 0;
}

// ---------------------------------------------------------------------------
// CFileException

CFileException::CFileException(int cause, LONG lOsError, LPCSTR lpszArchiveName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszArchiveName ? lpszArchiveName : "")
{
}

CFileException::~CFileException() = default;

BOOL CFileException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext)
{
    // Returns before the help context is written, so without a usable buffer that output keeps its
    // old value.
    if (!lpszError || nMaxError == 0)
        return FALSE;
    // The cause is the offset from the base id: fileNotFound, 2, gives 61858.
    const UINT id = AFX_IDP_FILE_NONE + static_cast<UINT>(m_cause);
    if (pnHelpContext)
        *pnHelpContext = id;

    CString fileName = m_strFileName;
    // The placeholder name is loaded into the copy, so m_strFileName stays empty; if loading
    // fails, the message is formatted with an empty name.
    if (fileName.IsEmpty() && !fileName.LoadString(AFX_IDS_UNNAMED_FILE))
        fileName.Empty();
    CString message;
    AfxFormatString1(message, id, fileName.GetString());
    CopyBounded(lpszError, nMaxError, message.GetString());
    return TRUE;
}

void CFileException::ThrowOsError(LONG lOsError, LPCSTR lpszFileName)
{
    if (lOsError != 0)
        AfxThrowFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

int CFileException::OsErrorToException(LONG lOsError)
{
    for (const OsErrorCause& entry : kOsErrorCauses) {
        if (entry.error == lOsError)
            return entry.cause;
    }
    // Codes absent from the table count as generic: 5 gives accessDenied, while 1 has no entry and
    // ends here.
    return genericException;
}

// ---------------------------------------------------------------------------
// CArchiveException

CArchiveException::CArchiveException(int cause, LPCSTR lpszArchiveName)
    : m_cause(cause), m_strFileName(lpszArchiveName ? lpszArchiveName : "")
{
}

CArchiveException::~CArchiveException() = default;

BOOL CArchiveException::GetErrorMessage(LPSTR, UINT, UINT*)
{
    // Unlike the base version, this leaves the buffer and help context untouched, so the caller
    // must not read them after FALSE.
    return FALSE;
}

// ---------------------------------------------------------------------------
// CSimpleException, CUserException

CSimpleException::~CSimpleException() = default;

BOOL CSimpleException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext)
{
    if (!lpszError || nMaxError == 0)
        return FALSE;
    if (pnHelpContext)
        *pnHelpContext = 0;
    if (m_bLoaded) {
        // The stored text may fill its array without a terminator. Copying it into a zeroed buffer
        // one byte longer guarantees that CopyBounded's strlen stops.
        char message[sizeof(m_szMessage) + 1] = {};
        std::memcpy(message, m_szMessage, sizeof(m_szMessage));
        CopyBounded(lpszError, nMaxError, message);
    } else {
        *lpszError = '\0';
    }
    return m_bLoaded;
}

CUserException::~CUserException() = default;

// ---------------------------------------------------------------------------
// Throwing

void AfxThrowFileException(int cause, LONG lOsError, LPCSTR lpszFileName)
{
    throw new CFileException(cause, lOsError, lpszFileName);
}

void AfxThrowArchiveException(int cause, LPCSTR lpszArchiveName)
{
    throw new CArchiveException(cause, lpszArchiveName);
}

void AfxThrowUserException()
{
    // A default-constructed object has no loaded text, so its GetErrorMessage yields an empty
    // string and FALSE.
    throw new CUserException();
}

} // namespace bv
