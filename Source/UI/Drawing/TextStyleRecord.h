// One text style of a score: the 356-byte record kept in the score's style
// list and in the user's style library (integers little-endian on disk).
#pragma once

#include "AfxCollections.h"
#include "AfxTypes.h"
#include "GDI/GdiObjects.h"

#include <cstddef>

namespace bv {

struct tagETextStyle
{
    char name[64];  // zero-terminated UTF-8
    LOGFONT font;   // the font description; a negative height is a character height
    COLORREF colour; // text colour
    DWORD frame;    // bit 0 frame; with bit 1 or 2 a rectangle, else an ellipse
};

static_assert(sizeof(tagETextStyle) == 356, "a text style is 356 bytes");
static_assert(offsetof(tagETextStyle, font) == 64);
static_assert(offsetof(tagETextStyle, font.lfWeight) == 80);
static_assert(offsetof(tagETextStyle, font.lfItalic) == 84);
static_assert(offsetof(tagETextStyle, font.lfCharSet) == 87);
static_assert(offsetof(tagETextStyle, font.lfFaceName) == 92);
static_assert(offsetof(tagETextStyle, colour) == 348);
static_assert(offsetof(tagETextStyle, frame) == 352);

// The style list a score keeps (its style manager derives from it).
using TextStyleArray = CArray<tagETextStyle, tagETextStyle>;

} // namespace bv
