// The primary screen's work area and profile values addressed by resource
// strings ("section\nkey\ndefault").
#pragma once

#include "AfxGeometry.h"
#include "AfxString.h"
#include "AfxTypes.h"

namespace bv {

// The available geometry of the first screen; (0, 0, 0, 0) without one.
void GetPrimaryScreenWorkArea(LPRECT lpRect);

// The three parts of a profile address string.
struct ProfileAddress
{
    CString strSection;
    CString strKey;
    CString strDefault;
};

// Splits the text at line feeds; a part without a further line feed is
// taken whole and also becomes the next part.
ProfileAddress SplitProfileAddress(const CString& strText);
// The resource string of the id, split.
ProfileAddress LoadProfileAddress(UINT nID);
// Decimal digits read from the last to the first; a '-' negates the sum so
// far and ends the parsing. Empty text is 0.
int ParseProfileDefault(const CString& strDefault);

int GetProfileIntById(UINT nID);
BOOL WriteProfileIntById(UINT nID, int nValue);
// Four signed 16-bit coordinates (8 bytes, native order); FALSE when the
// value is missing.
BOOL GetProfileRectById(UINT nID, LPRECT lpRect);
BOOL WriteProfileRectById(UINT nID, const RECT& rect);

} // namespace bv
