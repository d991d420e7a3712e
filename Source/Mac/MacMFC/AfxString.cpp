/*
 * Implements a string class whose copies share one heap block until one of them is about to
 * change. The characters sit directly behind a header with the reference count, length and
 * capacity, and m_pchData points at the characters, so GetData() steps back to the header.
 * Modifying methods first make the buffer private, then edit the bytes, and finally store the new
 * length and terminator. Empty strings can all point to one static block whose negative count
 * marks it as uncounted and never to be written. Resource texts come from a registered provider
 * held under a mutex.
 */
#include "AfxString.h"

#include "WinApi/TextEncoding.h"

#include <QByteArray>

#include <climits>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <locale>
#include <memory>
#include <mutex>
#include <new>

namespace bv {

namespace string_impl {

// The one shared empty buffer: count -1, never counted, never freed.
struct EmptyBlock
{
    CStringData header;
    char terminator;
};
// Constant initialisation makes the block ready before any dynamic initialiser runs, so global
// CString objects in other files can be constructed in any order. Its capacity of 0 also matters:
// every "does it fit" test fails for a positive length, which sends writers to AllocBuffer instead
// of into this block.
constinit EmptyBlock g_emptyBlock = {{-1, 0, 0}, '\0'};

// The address just behind the 12-byte header is the terminator member, so the result has the same
// layout as a heap buffer and GetData() works on it unchanged.
char* EmptyChars()
{
    return reinterpret_cast<char*>(&g_emptyBlock.header + 1);
}

// Length of a zero-terminated text, 0 for null.
int SafeLength(const char* psz)
{
    if (!psz)
        return 0;
    const std::size_t n = std::strlen(psz);
    // Lengths are stored as 32-bit ints, so a longer text would be cut by the cast below.
    if (n > static_cast<std::size_t>(INT_MAX))
        throw std::bad_alloc();
    return static_cast<int>(n);
}

// Adds in 64 bits so that the sum cannot wrap before it is tested. With the limit of INT_MAX - 16,
// header, text and terminator together take at most 12 + 2147483631 + 1 = 2147483644 bytes, which
// still fits an int.
int CheckedSum(int a, int b)
{
    const long long sum = static_cast<long long>(a) + static_cast<long long>(b);
    if (sum > INT_MAX - 16)
        throw std::bad_alloc();
    return static_cast<int>(sum);
}

const char* const kProductTitle = "Brevisto 64 Ostrel";

// Guards g_provider only; it is held just long enough to copy or swap the pointer.
std::mutex g_providerMutex;
std::shared_ptr<ResourceStringProvider> g_provider;

// Dynamic initialisation of this constant registers the type with Qt under its qualified name,
// which lets Qt look the type up by that name at run time.
const int g_metaTypeId = qRegisterMetaType<bv::CString>("bv::CString");

} // namespace string_impl

// --- buffer management -----------------------------------------------------

void CString::Init()
{
    m_pchData = string_impl::EmptyChars();
}

bool CString::IsSharedEmpty() const
{
    return m_pchData == string_impl::EmptyChars();
}

// Points the string at a new block with count 1 and length and capacity both nLen; the characters
// are still uninitialised. The previous block is not released, so a caller that owns one must save
// GetData() first and release it afterwards. Since m_pchData is assigned last, a failed allocation
// leaves the string as it was.
void CString::AllocBuffer(int nLen)
{
    if (nLen <= 0) {
        Init();
        return;
    }
    if (nLen > INT_MAX - 16)
        throw std::bad_alloc();
    void* block = ::operator new(sizeof(CStringData) + static_cast<std::size_t>(nLen) + 1);
    CStringData* pData = ::new (block) CStringData;
    pData->nRefs.store(1, std::memory_order_relaxed);
    pData->nDataLength = nLen;
    pData->nAllocLength = nLen;
    pData->data()[nLen] = '\0';
    m_pchData = pData->data();
}

// Drops one reference and frees the block with the last one. fetch_sub returns the count before
// the subtraction, so 1 means this was the last owner. The acquire-release order makes the other
// owners' accesses complete before the memory is freed.
void CString::Release(CStringData* pData)
{
    // The static empty block did not come from operator new and must not reach the delete below.
    if (pData->nRefs.load(std::memory_order_relaxed) < 0)
        return;
    if (pData->nRefs.fetch_sub(1, std::memory_order_acq_rel) <= 1) {
        pData->~CStringData();
        ::operator delete(static_cast<void*>(pData));
    }
}

void CString::Release()
{
    CStringData* pData = GetData();
    // The string is moved to the empty block first, so it does not point at freed memory once the
    // reference is gone.
    Init();
    Release(pData);
}

// Gives this string its own block if others share the current one; the copy has exactly the text's
// length as capacity. A shared block of length 0 turns into the static empty block, so callers
// must not write to the buffer without checking the length or IsSharedEmpty() afterwards.
void CString::CopyBeforeWrite()
{
    CStringData* pData = GetData();
    if (pData->nRefs.load(std::memory_order_acquire) > 1) {
        const int nLen = pData->nDataLength;
        AllocBuffer(nLen);
        std::memcpy(m_pchData, pData->data(), static_cast<std::size_t>(nLen));
        Release(pData);
    }
}

void CString::AllocBeforeWrite(int nLen)
{
    CStringData* pData = GetData();
    if (pData->nRefs.load(std::memory_order_acquire) > 1 || nLen > pData->nAllocLength) {
        Release();
        AllocBuffer(nLen);
    }
}

// Replaces the text with nLen bytes from pch, reusing the buffer when it is private and large
// enough. With nLen 0 or less pch is not read, so a null pointer is fine there.
void CString::AssignCopy(const char* pch, int nLen)
{
    if (nLen <= 0) {
        // A private buffer is kept with length 0; a shared one is dropped.
        if (GetData()->nRefs.load(std::memory_order_acquire) == 1) {
            GetData()->nDataLength = 0;
            m_pchData[0] = '\0';
        } else {
            Release();
        }
        return;
    }
    CStringData* pData = GetData();
    if (pData->nRefs.load(std::memory_order_acquire) > 1 || nLen > pData->nAllocLength) {
        // The source may lie in the old buffer: copy before releasing it.
        CStringData* pOld = pData;
        AllocBuffer(nLen);
        std::memcpy(m_pchData, pch, static_cast<std::size_t>(nLen));
        Release(pOld);
        return;
    }
    // The source may overlap the buffer, as in s = s.GetString() + 2, where "abcdef" becomes
    // "cdef" in place. memcpy would be undefined for that.
    std::memmove(m_pchData, pch, static_cast<std::size_t>(nLen));
    pData->nDataLength = nLen;
    m_pchData[nLen] = '\0';
}

// Builds a + b in a new block and does not release the old one. It therefore suits a string on the
// uncounted empty block, or a caller such as ConcatInPlace that keeps the old header and releases
// it itself.
void CString::ConcatCopy(const char* a, int na, const char* b, int nb)
{
    const int nNew = string_impl::CheckedSum(na, nb);
    if (nNew == 0) {
        Init();
        return;
    }
    AllocBuffer(nNew);
    if (na > 0)
        std::memcpy(m_pchData, a, static_cast<std::size_t>(na));
    if (nb > 0)
        std::memcpy(m_pchData + na, b, static_cast<std::size_t>(nb));
}

// Appends in place when the block is private and has room; otherwise it builds a new block of
// exactly the joined length. Appending "cd" to "ab" with capacity 2 needs 4, so a new block with
// capacity 4 is made. No spare room is added, so the next append allocates again.
void CString::ConcatInPlace(const char* pch, int nLen)
{
    if (nLen <= 0)
        return;
    CStringData* pData = GetData();
    const int nOld = pData->nDataLength;
    const int nNew = string_impl::CheckedSum(nOld, nLen);
    if (pData->nRefs.load(std::memory_order_acquire) > 1 || nNew > pData->nAllocLength) {
        ConcatCopy(pData->data(), nOld, pch, nLen);
        // Released only after the copy, because pch may point into this same block, as in s += s.
        Release(pData);
        return;
    }
    std::memmove(m_pchData + nOld, pch, static_cast<std::size_t>(nLen));
    pData->nDataLength = nNew;
    m_pchData[nNew] = '\0';
}

// --- construction ------------------------------------------------------------

CString::CString()
{
    Init();
}

// Copying only raises the count. Relaxed order is enough because src already holds a reference
// that keeps the block alive. The count is atomic but m_pchData is a plain pointer: threads may
// own separate copies of one text, yet must synchronise access to a single object.
CString::CString(const CString& src)
{
    CStringData* pData = src.GetData();
    if (pData->nRefs.load(std::memory_order_relaxed) >= 0) {
        pData->nRefs.fetch_add(1, std::memory_order_relaxed);
        m_pchData = src.m_pchData;
    } else {
        Init();
    }
}

// Takes over the reference without touching the count and leaves src as a usable empty string.
CString::CString(CString&& src) noexcept
    : m_pchData(src.m_pchData)
{
    src.Init();
}

CString::CString(const char* psz)
{
    Init();
    const int n = string_impl::SafeLength(psz);
    if (n > 0) {
        AllocBuffer(n);
        std::memcpy(m_pchData, psz, static_cast<std::size_t>(n));
    }
}

// Copies exactly nLength bytes and does not look for a terminator, so embedded zeros are kept and
// pch must have that many readable bytes. A null pointer or a length of 0 or less gives an empty
// string.
CString::CString(const char* pch, int nLength)
{
    Init();
    if (pch && nLength > 0) {
        AllocBuffer(nLength);
        std::memcpy(m_pchData, pch, static_cast<std::size_t>(nLength));
    }
}

CString::CString(char ch, int nRepeat)
{
    Init();
    if (nRepeat > 0) {
        AllocBuffer(nRepeat);
        std::memset(m_pchData, ch, static_cast<std::size_t>(nRepeat));
    }
}

// Takes the text only up to the first zero byte, even if str is longer. Text over the length limit
// is cut to INT_MAX - 16 bytes here rather than causing an exception.
CString::CString(const std::string& str)
    : CString(str.c_str(), static_cast<int>(std::min<std::size_t>(std::strlen(str.c_str()), INT_MAX - 16)))
{
}

CString::CString(const QString& str)
{
    Init();
    const QByteArray utf8 = str.toUtf8();
    // strlen stops at the first zero byte, so a QString with an embedded null character is cut
    // there.
    const int n = static_cast<int>(std::strlen(utf8.constData()));
    if (n > 0) {
        AllocBuffer(n);
        std::memcpy(m_pchData, utf8.constData(), static_cast<std::size_t>(n));
    }
}

CString::CString(const wchar_t* psz)
    : CString(psz ? QString::fromWCharArray(psz) : QString())
{
}

CString::~CString()
{
    Release(GetData());
}

// Passes the stored length, so embedded zeros survive the conversion. ToStdString below instead
// stops at the first zero, while ToWideString also uses the full length.
QString CString::ToQString() const
{
    return QString::fromUtf8(m_pchData, GetLength());
}

std::string CString::ToStdString() const
{
    return std::string(m_pchData);
}

std::wstring CString::ToWideString() const
{
    return Utf8ToWide(std::string(m_pchData, static_cast<std::size_t>(GetLength())));
}

// --- assignment and concatenation ------------------------------------------

CString& CString::operator=(const CString& src)
{
    // Equal pointers cover self-assignment as well as two strings that already share a block;
    // neither needs a change.
    if (m_pchData == src.m_pchData)
        return *this;
    CStringData* pSrc = src.GetData();
    if (pSrc->nRefs.load(std::memory_order_relaxed) < 0) {
        AssignCopy(nullptr, 0);
        return *this;
    }
    // The new reference is taken before the old one is dropped. Dropping the old block first could
    // free it while the source is still needed.
    pSrc->nRefs.fetch_add(1, std::memory_order_relaxed);
    CStringData* pOld = GetData();
    m_pchData = src.m_pchData;
    Release(pOld);
    return *this;
}

// Neither path allocates, which the noexcept relies on. If both objects already share one block,
// the pointer stays the same and releasing pOld removes the one reference that src gave up, so a
// count of 2 becomes 1.
CString& CString::operator=(CString&& src) noexcept
{
    if (src.IsSharedEmpty()) {
        // Same as copying an empty string: a private buffer is kept.
        AssignCopy(nullptr, 0);
    } else if (this != &src) {
        CStringData* pOld = GetData();
        m_pchData = src.m_pchData;
        src.Init();
        Release(pOld);
    }
    return *this;
}

CString& CString::operator=(const char* psz)
{
    AssignCopy(psz, string_impl::SafeLength(psz));
    return *this;
}

CString& CString::operator=(char ch)
{
    AssignCopy(&ch, 1);
    return *this;
}

CString& CString::operator+=(const CString& str)
{
    ConcatInPlace(str.m_pchData, str.GetLength());
    return *this;
}

CString& CString::operator+=(const char* psz)
{
    ConcatInPlace(psz, string_impl::SafeLength(psz));
    return *this;
}

CString& CString::operator+=(char ch)
{
    ConcatInPlace(&ch, 1);
    return *this;
}

// The sum starts as an empty string, so ConcatCopy has no counted block to lose when it overwrites
// the pointer. The other operator+ forms depend on this too; a null const char* operand counts as
// empty text.
CString operator+(const CString& a, const CString& b)
{
    CString s;
    s.ConcatCopy(a.m_pchData, a.GetLength(), b.m_pchData, b.GetLength());
    return s;
}

CString operator+(const CString& a, const char* b)
{
    CString s;
    s.ConcatCopy(a.m_pchData, a.GetLength(), b, string_impl::SafeLength(b));
    return s;
}

CString operator+(const char* a, const CString& b)
{
    CString s;
    s.ConcatCopy(a, string_impl::SafeLength(a), b.m_pchData, b.GetLength());
    return s;
}

CString operator+(const CString& a, char b)
{
    CString s;
    s.ConcatCopy(a.m_pchData, a.GetLength(), &b, 1);
    return s;
}

CString operator+(char a, const CString& b)
{
    CString s;
    s.ConcatCopy(&a, 1, b.m_pchData, b.GetLength());
    return s;
}

// --- comparison --------------------------------------------------------------

int CString::Compare(const char* psz) const
{
    return std::strcmp(m_pchData, psz ? psz : "");
}

// Reads bytes as unsigned so that UTF-8 bytes above 127 sort after ASCII. Both sides fold to lower
// case, which affects the order as well: "_" (95) compared with "A" (folded to 97) gives -2, so
// the underscore sorts before letters.
int CString::CompareNoCase(const char* psz) const
{
    const unsigned char* p1 = reinterpret_cast<const unsigned char*>(m_pchData);
    const unsigned char* p2 = reinterpret_cast<const unsigned char*>(psz ? psz : "");
    for (;; ++p1, ++p2) {
        int c1 = *p1;
        int c2 = *p2;
        if (c1 >= 'A' && c1 <= 'Z')
            c1 += 'a' - 'A';
        if (c2 >= 'A' && c2 <= 'Z')
            c2 += 'a' - 'A';
        if (c1 != c2 || c1 == 0)
            return c1 - c2;
    }
}

// CString operands convert to const char* for Compare, so these operators ignore stored lengths:
// two strings that differ only after an embedded zero compare equal.
bool operator==(const CString& a, const CString& b) { return a.Compare(b) == 0; }
bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
bool operator!=(const CString& a, const CString& b) { return a.Compare(b) != 0; }
bool operator!=(const CString& a, const char* b) { return a.Compare(b) != 0; }
bool operator!=(const char* a, const CString& b) { return b.Compare(a) != 0; }
bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
bool operator<=(const CString& a, const CString& b) { return a.Compare(b) <= 0; }
bool operator>=(const CString& a, const CString& b) { return a.Compare(b) >= 0; }

// --- searching ---------------------------------------------------------------

int CString::Find(char ch) const
{
    const char* p = std::strchr(m_pchData, ch);
    return p ? static_cast<int>(p - m_pchData) : -1;
}

int CString::Find(char ch, int nStart) const
{
    if (nStart < 0 || nStart >= GetLength())
        return -1;
    const char* p = std::strchr(m_pchData + nStart, ch);
    return p ? static_cast<int>(p - m_pchData) : -1;
}

// Unlike the single-character search, nStart may equal the length; an empty pszSub then matches at
// the end. The result is counted from the start of the string, not from nStart.
int CString::Find(const char* pszSub, int nStart) const
{
    if (!pszSub || nStart < 0 || nStart > GetLength())
        return -1;
    const char* p = std::strstr(m_pchData + nStart, pszSub);
    return p ? static_cast<int>(p - m_pchData) : -1;
}

int CString::ReverseFind(char ch) const
{
    const char* p = std::strrchr(m_pchData, ch);
    return p ? static_cast<int>(p - m_pchData) : -1;
}

int CString::FindOneOf(const char* pszCharSet) const
{
    if (!pszCharSet)
        return -1;
    const char* p = std::strpbrk(m_pchData, pszCharSet);
    return p ? static_cast<int>(p - m_pchData) : -1;
}

// --- extraction --------------------------------------------------------------

CString CString::Left(int nCount) const
{
    if (nCount <= 0)
        return CString();
    if (nCount >= GetLength())
        return *this;
    return CString(m_pchData, nCount);
}

CString CString::Right(int nCount) const
{
    if (nCount <= 0)
        return CString();
    const int nLen = GetLength();
    if (nCount >= nLen)
        return *this;
    // For "abcdef" and a count of 2 the copy starts at offset 6 - 2 = 4 and yields "ef".
    return CString(m_pchData + nLen - nCount, nCount);
}

CString CString::Mid(int nFirst) const
{
    if (nFirst < 0)
        nFirst = 0;
    if (nFirst >= GetLength())
        return CString();
    return Mid(nFirst, GetLength() - nFirst);
}

// Out-of-range arguments are clamped, not rejected. A negative nFirst becomes 0 without shortening
// nCount, so Mid(-2, 3) of "abcdef" gives "abc".
CString CString::Mid(int nFirst, int nCount) const
{
    const int nLen = GetLength();
    if (nFirst < 0)
        nFirst = 0;
    if (nCount < 0)
        nCount = 0;
    if (nFirst >= nLen || nCount == 0)
        return CString();
    // Compared by subtraction because nFirst + nCount could overflow for a large count. Mid(4,
    // INT_MAX) of "abcdef" becomes a count of 2.
    if (nCount > nLen - nFirst)
        nCount = nLen - nFirst;
    if (nFirst == 0 && nCount == nLen)
        return *this;
    return CString(m_pchData + nFirst, nCount);
}

CString CString::SpanIncluding(const char* pszCharSet) const
{
    if (!pszCharSet)
        return CString();
    return Left(static_cast<int>(std::strspn(m_pchData, pszCharSet)));
}

// Returns the next token and moves iStart behind the delimiter that ended it; iStart becomes -1
// once no token is left. Runs of delimiters are skipped, so no empty tokens appear between them.
// For "a,,b" with ",", the first call from 0 returns "a" and sets 2, the second returns "b" and
// sets 5, and the third returns empty text and sets -1. A null pszTokens returns the whole string
// and leaves iStart alone.
CString CString::Tokenize(const char* pszTokens, int& iStart) const
{
    if (!pszTokens)
        return *this;
    const int nLen = GetLength();
    if (iStart >= 0 && iStart < nLen) {
        const char* pPlace = m_pchData + iStart;
        const int nIncluding = static_cast<int>(std::strspn(pPlace, pszTokens));
        if (iStart + nIncluding < nLen) {
            pPlace += nIncluding;
            const int nExcluding = static_cast<int>(std::strcspn(pPlace, pszTokens));
            const int iFrom = iStart + nIncluding;
            // The result may lie past the end of the text; the range test at the next call turns
            // that into -1.
            iStart = iFrom + nExcluding + 1;
            return Mid(iFrom, nExcluding);
        }
    }
    iStart = -1;
    return CString();
}

// --- modification ------------------------------------------------------------

void CString::MakeUpper()
{
    CopyBeforeWrite();
    if (IsEmpty())
        return;
    const auto& facet = std::use_facet<std::ctype<char>>(std::locale());
    facet.toupper(m_pchData, m_pchData + GetLength());
}

void CString::MakeLower()
{
    CopyBeforeWrite();
    if (IsEmpty())
        return;
    const auto& facet = std::use_facet<std::ctype<char>>(std::locale());
    facet.tolower(m_pchData, m_pchData + GetLength());
}

// Shifts the remaining text to the front and shortens the stored length; the capacity stays. For "
// ab", i ends at 2, two bytes move, and the length becomes 2. A string that shares its block gets
// its own copy even when there is nothing to trim.
void CString::TrimLeft()
{
    CopyBeforeWrite();
    const int nLen = GetLength();
    int i = 0;
    // isspace is undefined for negative values, which bytes above 127 would be where char is
    // signed.
    while (i < nLen && std::isspace(static_cast<unsigned char>(m_pchData[i])))
        ++i;
    if (i > 0) {
        std::memmove(m_pchData, m_pchData + i, static_cast<std::size_t>(nLen - i));
        GetData()->nDataLength = nLen - i;
        m_pchData[nLen - i] = '\0';
    }
}

void CString::TrimRight()
{
    CopyBeforeWrite();
    int nLen = GetLength();
    const int nOld = nLen;
    while (nLen > 0 && std::isspace(static_cast<unsigned char>(m_pchData[nLen - 1])))
        --nLen;
    // Writing only on a change also keeps the terminator write away from the static empty block,
    // whose length is 0.
    if (nLen != nOld) {
        GetData()->nDataLength = nLen;
        m_pchData[nLen] = '\0';
    }
}

void CString::TrimLeft(char chTarget)
{
    CopyBeforeWrite();
    const int nLen = GetLength();
    int i = 0;
    while (i < nLen && m_pchData[i] == chTarget)
        ++i;
    if (i > 0) {
        std::memmove(m_pchData, m_pchData + i, static_cast<std::size_t>(nLen - i));
        GetData()->nDataLength = nLen - i;
        m_pchData[nLen - i] = '\0';
    }
}

void CString::TrimRight(char chTarget)
{
    CopyBeforeWrite();
    int nLen = GetLength();
    const int nOld = nLen;
    while (nLen > 0 && m_pchData[nLen - 1] == chTarget)
        --nLen;
    if (nLen != nOld) {
        GetData()->nDataLength = nLen;
        m_pchData[nLen] = '\0';
    }
}

// Runs over the stored length, so characters behind an embedded zero are replaced too. Equal
// characters return 0 even if the character occurs.
int CString::Replace(char chOld, char chNew)
{
    if (chOld == chNew)
        return 0;
    CopyBeforeWrite();
    int nCount = 0;
    const int nLen = GetLength();
    for (int i = 0; i < nLen; ++i) {
        if (m_pchData[i] == chOld) {
            m_pchData[i] = chNew;
            ++nCount;
        }
    }
    return nCount;
}

// Counts the matches, builds the result apart, then stores it, and returns the number of
// replacements. Matches are found left to right in the original text, so inserted text is not
// searched again. A null or empty pszOld changes nothing; a null pszNew deletes the matches.
int CString::Replace(const char* pszOld, const char* pszNew)
{
    const int nSourceLen = string_impl::SafeLength(pszOld);
    if (nSourceLen == 0)
        return 0;
    const int nReplacementLen = string_impl::SafeLength(pszNew);
    const int nOldLength = GetLength();

    // Count non-overlapping occurrences in every zero-terminated segment.
    int nCount = 0;
    {
        const char* pStart = m_pchData;
        const char* pEnd = m_pchData + nOldLength;
        while (pStart < pEnd) {
            const char* pTarget;
            while ((pTarget = std::strstr(pStart, pszOld)) != nullptr) {
                ++nCount;
                pStart = pTarget + nSourceLen;
            }
            // strstr stops at a zero, so this steps over it to the segment behind. At the last
            // segment it moves past pEnd and ends the loop.
            pStart += std::strlen(pStart) + 1;
        }
    }
    if (nCount == 0)
        return 0;

    // Replacing "--" by "+" in "a--b" gives 4 + 1 * (1 - 2) = 3. The 64-bit arithmetic keeps many
    // long replacements from wrapping before the limit is tested.
    const long long nNewLength64 = static_cast<long long>(nOldLength)
        + static_cast<long long>(nCount) * (nReplacementLen - nSourceLen);
    if (nNewLength64 > INT_MAX - 16)
        throw std::bad_alloc();
    const int nNewLength = static_cast<int>(nNewLength64);

    // Build the result, then put it into a private buffer that fits exactly
    // when the current one is shared or too small.
    std::string result;
    result.reserve(static_cast<std::size_t>(nNewLength));
    {
        const char* p = m_pchData;
        const char* pEnd = m_pchData + nOldLength;
        while (p < pEnd) {
            const char* pSeg = p;
            const char* pTarget;
            while ((pTarget = std::strstr(pSeg, pszOld)) != nullptr) {
                result.append(pSeg, static_cast<std::size_t>(pTarget - pSeg));
                result.append(pszNew ? pszNew : "", static_cast<std::size_t>(nReplacementLen));
                pSeg = pTarget + nSourceLen;
            }
            const std::size_t nRest = std::strlen(pSeg);
            result.append(pSeg, nRest);
            p = pSeg + nRest;
            // Only zeros inside the stored length are copied; the terminator at pEnd is not part
            // of the text.
            if (p < pEnd) {
                result.push_back('\0');
                ++p;
            }
        }
    }

    CStringData* pData = GetData();
    if (pData->nRefs.load(std::memory_order_acquire) > 1 || nNewLength > pData->nAllocLength) {
        AllocBuffer(nNewLength);
        Release(pData);
    }
    // If everything was removed from a shared block, AllocBuffer(0) has switched to the static
    // empty block, which must not be written.
    if (nNewLength > 0 || !IsSharedEmpty()) {
        std::memcpy(m_pchData, result.data(), static_cast<std::size_t>(nNewLength));
        GetData()->nDataLength = nNewLength;
        m_pchData[nNewLength] = '\0';
    }
    return nCount;
}

// Removes up to nCount characters and returns the length from before the removal. A negative index
// counts as 0, and a count past the end is cut to what is there.
int CString::Delete(int nIndex, int nCount)
{
    if (nIndex < 0)
        nIndex = 0;
    const int nOldLength = GetLength();
    if (nCount > 0 && nIndex < nOldLength) {
        if (nCount > nOldLength - nIndex)
            nCount = nOldLength - nIndex;
        CopyBeforeWrite();
        // The extra byte moves the terminator along with the tail. Deleting 2 characters at index
        // 1 of "abcdef" moves 6 - 3 + 1 = 4 bytes: "def" and its zero.
        const int nBytesToCopy = nOldLength - (nIndex + nCount) + 1;
        std::memmove(m_pchData + nIndex, m_pchData + nIndex + nCount, static_cast<std::size_t>(nBytesToCopy));
        GetData()->nDataLength = nOldLength - nCount;
    }
    return nOldLength;
}

// An index outside the text is ignored, so the terminator cannot be overwritten. Storing '\0'
// leaves the length unchanged.
void CString::SetAt(int nIndex, char ch)
{
    if (nIndex < 0 || nIndex >= GetLength())
        return;
    CopyBeforeWrite();
    m_pchData[nIndex] = ch;
}

// Grows the buffer to exactly the new length when it is full, so a long run of appends is cheaper
// after a GetBuffer call with the expected size. Overflow throws an unsigned int, not
// std::bad_alloc as elsewhere in this class.
void CString::AppendChar(char ch)
{
    const int nOldLength = GetLength();
    if (nOldLength >= INT_MAX - 16)
        throw BV_E_INVALIDARG;
    const int nNewLength = nOldLength + 1;
    char* pBuffer = GetBuffer(nNewLength);
    pBuffer[nOldLength] = ch;
    GetData()->nDataLength = nNewLength;
    pBuffer[nNewLength] = '\0';
}

// Gives up the buffer and its capacity, whereas assigning empty text keeps a private buffer for
// reuse.
void CString::Empty()
{
    Release();
}

// --- direct buffer access ------------------------------------------------------

char* CString::GetBuffer(int nMinBufLength)
{
    if (nMinBufLength < 0)
        nMinBufLength = 0;
    CStringData* pData = GetData();
    if (pData->nRefs.load(std::memory_order_acquire) > 1 || nMinBufLength > pData->nAllocLength) {
        const int nOldLen = pData->nDataLength;
        AllocBuffer(std::max(nMinBufLength, nOldLen));
        if (!IsSharedEmpty()) {
            std::memcpy(m_pchData, pData->data(), static_cast<std::size_t>(nOldLen));
            // AllocBuffer has set the length to the full capacity; this restores the length of the
            // text actually held.
            GetData()->nDataLength = nOldLen;
            m_pchData[nOldLen] = '\0';
        }
        Release(pData);
    }
    return m_pchData;
}

char* CString::GetBuffer()
{
    return GetBuffer(GetLength());
}

// Sets the length at once, so no ReleaseBuffer is needed. When the string grows, the characters
// between the old and the new end are uninitialised and must be filled in by the caller.
char* CString::GetBufferSetLength(int nNewLength)
{
    if (nNewLength < 0)
        nNewLength = 0;
    GetBuffer(nNewLength);
    if (!IsSharedEmpty()) {
        GetData()->nDataLength = nNewLength;
        m_pchData[nNewLength] = '\0';
    }
    return m_pchData;
}

void CString::ReleaseBuffer(int nNewLength)
{
    CopyBeforeWrite();
    if (IsSharedEmpty())
        return;
    const int nAlloc = GetData()->nAllocLength;
    // A negative or too large length means "measure it". The search is bounded by the capacity; if
    // no zero is found the length becomes nAlloc, and the terminator goes into the extra byte that
    // AllocBuffer reserves.
    if (nNewLength < 0 || nNewLength > nAlloc)
        nNewLength = static_cast<int>(strnlen(m_pchData, static_cast<std::size_t>(nAlloc)));
    GetData()->nDataLength = nNewLength;
    m_pchData[nNewLength] = '\0';
}

// --- formatting ----------------------------------------------------------------

void CString::FormatV(const char* pszFormat, va_list args)
{
    if (!pszFormat)
        pszFormat = "";
    // Measure first, then format into a buffer that is known to fit.
    va_list measure;
    // vsnprintf uses up its argument list, so the measuring pass needs its own copy; args is still
    // untouched for the second pass.
    va_copy(measure, args);
    const int nNeeded = std::vsnprintf(nullptr, 0, pszFormat, measure);
    va_end(measure);
    // A negative value reports a formatting error; it empties the string just as an empty result
    // does.
    if (nNeeded <= 0) {
        AssignCopy(nullptr, 0);
        return;
    }
    if (nNeeded > INT_MAX - 16)
        throw std::bad_alloc();
    char* pBuffer = GetBuffer(nNeeded);
    // The measured length excludes the terminator, hence the + 1. ReleaseBuffer then measures
    // again, so output containing a zero character ends at that zero.
    std::vsnprintf(pBuffer, static_cast<std::size_t>(nNeeded) + 1, pszFormat, args);
    ReleaseBuffer();
}

namespace string_impl {

void CarriageReturnsToLineFeeds(CString& s)
{
    s.Replace('\r', '\n');
}

} // namespace string_impl

// The conversion runs on the finished text and so also affects carriage returns that came from
// arguments. FormatV on its own does not convert them.
void CString::Format(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
    string_impl::CarriageReturnsToLineFeeds(*this);
}

void CString::Format(UINT nFormatID, ...)
{
    CString strFormat;
    // If LoadString refuses the id, strFormat stays empty and the result is an empty string.
    strFormat.LoadString(nFormatID);
    va_list args;
    va_start(args, nFormatID);
    FormatV(strFormat, args);
    va_end(args);
    string_impl::CarriageReturnsToLineFeeds(*this);
}

// --- resource strings ----------------------------------------------------------

void SetResourceStringProvider(ResourceStringProvider provider)
{
    auto shared = provider ? std::make_shared<ResourceStringProvider>(std::move(provider)) : nullptr;
    // The new holder is allocated before the lock is taken, so the mutex covers only the pointer
    // assignment. An empty provider clears the registration.
    std::lock_guard<std::mutex> lock(string_impl::g_providerMutex);
    string_impl::g_provider = std::move(shared);
}

// Copies the shared pointer under the lock and calls the provider outside it. The provider may
// therefore load strings or register a successor without deadlock, and it stays alive during the
// call even if another thread replaces it.
CString ResourceStringTable(UINT nID)
{
    std::shared_ptr<ResourceStringProvider> provider;
    {
        std::lock_guard<std::mutex> lock(string_impl::g_providerMutex);
        provider = string_impl::g_provider;
    }
    if (!provider)
        return CString();
    return (*provider)(nID);
}

BOOL CString::LoadString(UINT nID)
{
    if (nID == 128) {
        *this = string_impl::kProductTitle;
        return TRUE;
    }
    // These ids are refused before the provider is asked, and the current text stays. 501 is not
    // among them and goes to the provider. Any id that gets that far returns TRUE, even if the
    // provider's text is empty.
    if (nID == 500 || (nID >= 502 && nID <= 507))
        return FALSE;
    *this = ResourceStringTable(nID);
    return TRUE;
}

} // namespace bv
