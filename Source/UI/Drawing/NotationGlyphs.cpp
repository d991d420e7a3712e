/*
 * Checks a glyph number against the table's range before it indexes the codes.
 */
#include "UI/Drawing/NotationGlyphs.h"

#include "NotationGlyphCodes.h"

namespace bv {

unsigned char NotationGlyphCode(int glyph)
{
    if (glyph < 0 || glyph >= kNotationGlyphCount)
        return 0;
    return glyph_codes::kCodes[glyph];
}

} // namespace bv
