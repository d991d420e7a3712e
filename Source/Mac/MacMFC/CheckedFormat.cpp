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

// The kinds a loaded format must have for a text (optional) and n integers.
std::string KindsFor(bool bText, std::size_t nValues)
{
    return std::string(bText ? "s" : "") + std::string(nValues, 'i');
}

// The checked format (the loaded text or the fallback); null when neither
// fits the kinds.
const char* CheckedFormat(UINT nId, const char* pszFallback, const std::string& kinds, CString& loaded)
{
    if (loaded.LoadString(nId) && IsFormatOfKinds(loaded.GetString(), kinds.c_str()))
        return loaded.GetString();
    if (IsFormatOfKinds(pszFallback, kinds.c_str()))
        return pszFallback;
    return nullptr;
}

template <typename... Args>
CString Print(const char* pszFormat, Args... args)
{
    const int nLength = std::snprintf(nullptr, 0, pszFormat, args...);
    if (nLength <= 0)
        return CString();
    std::string buffer(static_cast<std::size_t>(nLength) + 1, '\0');
    std::snprintf(buffer.data(), buffer.size(), pszFormat, args...);
    return CString(buffer.c_str());
}

} // namespace checkedformat_detail

bool IsFormatOfKinds(const char* pszFormat, const char* pszKinds)
{
    using checkedformat_detail::IsDigit;
    if (!pszFormat || !pszKinds)
        return false;
    const char* pKind = pszKinds;
    for (const char* p = pszFormat; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (*p && std::strchr("-+ #0", *p))
            ++p;
        while (IsDigit(*p))
            ++p;
        if (*p == '.') {
            ++p;
            while (IsDigit(*p))
                ++p;
        }
        if (*pKind == 's') {
            if (*p != 's')
                return false;
        } else if (*pKind == 'i') {
            if (*p == 'h') {
                ++p;
                if (*p == 'h')
                    ++p;
            }
            if (!*p || !std::strchr("diuoxX", *p))
                return false;
        } else {
            return false; // more markers than kinds
        }
        ++pKind;
    }
    return *pKind == '\0';
}

bool IsIntegerFormat(const char* pszFormat, int nValues)
{
    if (nValues < 0)
        return false;
    return IsFormatOfKinds(pszFormat, std::string(static_cast<std::size_t>(nValues), 'i').c_str());
}

namespace checkedformat_detail {

// The checked format of nId (or the fallback) filled with the text (when
// given) and the values; empty when neither format fits.
CString FormatChecked(UINT nId, const char* pszFallback, const char* pszText, bool bText,
                      std::initializer_list<int> values)
{
    if (values.size() > kMaxValues)
        return CString();
    CString loaded;
    const char* pszFormat = CheckedFormat(nId, pszFallback, KindsFor(bText, values.size()), loaded);
    if (!pszFormat)
        return CString();
    // Every value slot is passed; printf reads only as many as the format
    // holds, which was checked to be the number of values given.
    int v[kMaxValues] = {};
    std::size_t i = 0;
    for (int value : values)
        v[i++] = value;
    if (bText)
        return Print(pszFormat, pszText ? pszText : "", v[0], v[1], v[2], v[3]);
    return Print(pszFormat, v[0], v[1], v[2], v[3]);
}

} // namespace checkedformat_detail

CString FormatIntegers(UINT nId, const char* pszFallback, std::initializer_list<int> values)
{
    return checkedformat_detail::FormatChecked(nId, pszFallback, nullptr, false, values);
}

CString FormatTextAndIntegers(UINT nId, const char* pszFallback, const char* pszText,
                              std::initializer_list<int> values)
{
    return checkedformat_detail::FormatChecked(nId, pszFallback, pszText, true, values);
}

} // namespace bv
