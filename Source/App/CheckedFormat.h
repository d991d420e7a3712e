// Loaded texts used as printf formats with integer values. A translated
// string is checked before printf reads it: a wrong or extra marker could
// otherwise make printf read arguments that were never passed.
#pragma once

#include "AfxString.h"

#include <initializer_list>

namespace bv {

// True when the format's only conversions are integer ones (d, i, u, o, x,
// X, with flags, digit width and precision and the h or hh length), exactly
// nValues of them, besides any "%%".
bool IsIntegerFormat(const char* pszFormat, int nValues);

// Resource string nId formatted with the values (at most four). When the
// string is missing or does not fit the values, the fallback format (the
// English text) is used instead. Carriage returns are kept as they are.
CString FormatIntegers(UINT nId, const char* pszFallback, std::initializer_list<int> values);

} // namespace bv
