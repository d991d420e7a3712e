// Loaded texts used as printf formats. A translated string is checked before
// printf reads it: a wrong or extra marker could otherwise make printf read
// arguments that were never passed, or read a number as a text.
#pragma once

#include "AfxString.h"

#include <initializer_list>

namespace bv {

// True when the format's conversions are, in order, the kinds given: 'i'
// an integer one (d, i, u, o, x, X, with flags, digit width and precision
// and the h or hh length), 's' a text (s, with flags, digit width and
// precision); besides any "%%".
bool IsFormatOfKinds(const char* pszFormat, const char* pszKinds);

// True when the format's only conversions are integer ones, exactly nValues
// of them, besides any "%%".
bool IsIntegerFormat(const char* pszFormat, int nValues);

// Resource string nId formatted with the values (at most four). When the
// string is missing or does not fit the values, the fallback format (the
// English text) is used instead. Carriage returns are kept as they are.
CString FormatIntegers(UINT nId, const char* pszFallback, std::initializer_list<int> values);

// The same for a format of one text followed by the integers (at most
// four): "%s" first, then the integer markers.
CString FormatTextAndIntegers(UINT nId, const char* pszFallback, const char* pszText,
                              std::initializer_list<int> values);

} // namespace bv
