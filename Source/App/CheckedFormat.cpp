/*
 * Turns a printf format and up to four ints into a text. FormatIntegers has IsIntegerFormat check
 * each candidate first, the resource string before the fallback, and hands printf only one that
 * passed. When neither passes, the result is an empty string.
 */
#include "CheckedFormat.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace bv {

namespace checkedformat_detail {

constexpr std::size_t kMaxValues = 4;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace checkedformat_detail

bool IsIntegerFormat(const char* pszFormat, int nValues)
{
    using checkedformat_detail::IsDigit;
    if (!pszFormat)
        return false;
    int nConversions = 0;
    for (const char* p = pszFormat; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        // strchr also finds the terminating zero, so *p is tested first; otherwise the scan would
        // run past the end of the string.
        while (*p && std::strchr("-+ #0", *p))
            ++p;
        while (IsDigit(*p))
            ++p;
        if (*p == '.') {
            ++p;
            while (IsDigit(*p))
                ++p;
        }
        if (*p == 'h') {
            ++p;
            if (*p == 'h')
                ++p;
        }
        // A format that ends inside a marker fails here, as do a '*' width, which would take an
        // extra argument, and the length l, which expects a long.
        if (!*p || !std::strchr("diuoxX", *p))
            return false;
        ++nConversions;
    }
    return nConversions == nValues;
}

CString FormatIntegers(UINT nId, const char* pszFallback, std::initializer_list<int> values)
{
    const int nValues = static_cast<int>(values.size());
    if (values.size() > checkedformat_detail::kMaxValues)
        return CString();
    CString format;
    const char* pszFormat = nullptr;
    if (format.LoadString(nId) && IsIntegerFormat(format.GetString(), nValues))
        pszFormat = format.GetString();
    else if (IsIntegerFormat(pszFallback, nValues))
        pszFormat = pszFallback;
    else
        return CString();

    // Every value slot is passed; printf reads only as many as the format
    // holds, which was checked to be the number of values given.
    int v[checkedformat_detail::kMaxValues] = {};
    std::size_t i = 0;
    for (int value : values)
        v[i++] = value;
    // The first call only measures: "%d of %d" with 3 and 12 gives 7, so the buffer gets 8 bytes,
    // one for the final zero.
    const int nLength = std::snprintf(nullptr, 0, pszFormat, v[0], v[1], v[2], v[3]);
    if (nLength <= 0)
        return CString();
    std::string buffer(static_cast<std::size_t>(nLength) + 1, '\0');
    std::snprintf(buffer.data(), buffer.size(), pszFormat, v[0], v[1], v[2], v[3]);
    return CString(buffer.c_str());
}

} // namespace bv
