// Symbol-encoded text: each byte of a text in a symbol font (character set
// 2) stands for one glyph of the font's private-use block.
#pragma once

#include <QChar>

namespace bv {

// The character for byte c: c + 0xF000, unless the score-drawing code has
// registered its own mapping.
QChar SymbolFontChar(unsigned char c);

using SymbolFontCharMapper = QChar (*)(unsigned char c);
// Registers the mapping of the notation fonts; null restores c + 0xF000.
void SetSymbolFontCharMapper(SymbolFontCharMapper mapper);

} // namespace bv
