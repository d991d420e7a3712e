// CString: a reference-counted, copy-on-write buffer of 8-bit characters.
// Text is UTF-8 wherever it meets Qt; the buffer may hold any bytes up to
// its stored length.
#pragma once

#include "AfxTypes.h"

#include <QMetaType>
#include <QString>

#include <atomic>
#include <cstdarg>
#include <functional>
#include <string>

namespace bv {

// The plain integer AppendChar throws on length overflow (the same value is
// thrown for bad dates).
constexpr unsigned int BV_E_INVALIDARG = 0x80000003u;

// Header in front of every string buffer; the characters follow it, then a
// terminating zero. The shared empty buffer has the count -1 and is never
// counted.
struct CStringData
{
    std::atomic<std::int32_t> nRefs;
    std::int32_t nDataLength;
    std::int32_t nAllocLength;

    char* data() { return reinterpret_cast<char*>(this + 1); }
};
static_assert(sizeof(CStringData) == 12, "string header is three 32-bit ints");

class CString
{
public:
    CString();
    CString(const CString& src);
    CString(CString&& src) noexcept;
    CString(const char* psz);
    CString(const char* pch, int nLength);
    CString(char ch, int nRepeat = 1);
    CString(const std::string& str);
    CString(const QString& str);
    CString(const wchar_t* psz);
    ~CString();

    QString ToQString() const;
    std::string ToStdString() const;
    std::wstring ToWideString() const;

    int GetLength() const { return GetData()->nDataLength; }
    int GetAllocLength() const { return GetData()->nAllocLength; }
    BOOL IsEmpty() const { return GetData()->nDataLength == 0; }
    char GetAt(int nIndex) const { return m_pchData[nIndex]; }
    char operator[](int nIndex) const { return m_pchData[nIndex]; }
    operator const char*() const { return m_pchData; }
    const char* GetString() const { return m_pchData; }

    CString& operator=(const CString& src);
    CString& operator=(CString&& src) noexcept;
    CString& operator=(const char* psz);
    CString& operator=(char ch);
    CString& operator=(const std::string& str) { return *this = CString(str); }
    CString& operator=(const QString& str) { return *this = CString(str); }

    CString& operator+=(const CString& str);
    CString& operator+=(const char* psz);
    CString& operator+=(char ch);

    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, const char* b);
    friend CString operator+(const char* a, const CString& b);
    friend CString operator+(const CString& a, char b);
    friend CString operator+(char a, const CString& b);

    // strcmp order up to the first zero.
    int Compare(const char* psz) const;
    // Case-insensitive: ASCII letters fold, stops at the first zero.
    int CompareNoCase(const char* psz) const;

    int Find(char ch) const;
    int Find(char ch, int nStart) const;
    int Find(const char* pszSub, int nStart = 0) const;
    int ReverseFind(char ch) const;
    int FindOneOf(const char* pszCharSet) const;

    CString Left(int nCount) const;
    CString Right(int nCount) const;
    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;
    CString SpanIncluding(const char* pszCharSet) const;
    CString Tokenize(const char* pszTokens, int& iStart) const;

    void MakeUpper();
    void MakeLower();
    void TrimLeft();
    void TrimRight();
    void TrimLeft(char chTarget);
    void TrimRight(char chTarget);
    int Replace(char chOld, char chNew);
    int Replace(const char* pszOld, const char* pszNew);
    int Delete(int nIndex, int nCount = 1);
    void SetAt(int nIndex, char ch);
    void AppendChar(char ch);
    void Empty();

    char* GetBuffer(int nMinBufLength);
    char* GetBuffer();
    char* GetBufferSetLength(int nNewLength);
    void ReleaseBuffer(int nNewLength = -1);

    // printf-style; every carriage return in the result becomes a line feed.
    void Format(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    void Format(UINT nFormatID, ...);
    void FormatV(const char* pszFormat, va_list args);

    // 1 and the text of the resource string, or 0 with the text unchanged.
    BOOL LoadString(UINT nID);

    CStringData* GetData() const { return reinterpret_cast<CStringData*>(m_pchData) - 1; }
    // True when the string uses the one shared empty buffer.
    bool IsSharedEmpty() const;

private:
    void AllocBuffer(int nLen);
    void AssignCopy(const char* pch, int nLen);
    void ConcatCopy(const char* a, int na, const char* b, int nb);
    void ConcatInPlace(const char* pch, int nLen);
    void CopyBeforeWrite();
    void AllocBeforeWrite(int nLen);
    void Release();
    static void Release(CStringData* pData);
    void Init();

    char* m_pchData;
};

bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, const char* b);
bool operator==(const char* a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator!=(const CString& a, const char* b);
bool operator!=(const char* a, const CString& b);
bool operator<(const CString& a, const CString& b);
bool operator>(const CString& a, const CString& b);
bool operator<=(const CString& a, const CString& b);
bool operator>=(const CString& a, const CString& b);

// Resource strings. Ids other than 128, 500 and 502-507 go to the provider
// that the resource subsystem registers; without one they yield empty text.
using ResourceStringProvider = std::function<CString(UINT)>;
void SetResourceStringProvider(ResourceStringProvider provider);
// The registered provider's text for the id (empty without a provider).
CString ResourceStringTable(UINT nID);

} // namespace bv

Q_DECLARE_METATYPE(bv::CString)
