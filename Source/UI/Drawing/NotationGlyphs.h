// The glyph table of the notation font: glyph numbers 0-151 of the drawing
// code and the one-byte codes the font draws them with (U+F000 + code).
#pragma once

namespace bv {

inline constexpr int kNotationGlyphCount = 152;

// Code of a glyph number; 0 (nothing to draw) for numbers the font has no
// glyph for and for numbers outside the table.
unsigned char NotationGlyphCode(int glyph);

// Codes the metronome mark takes directly, not from the glyph table.
inline constexpr unsigned char kMetronomeQuarterCode = 0x3E;
inline constexpr unsigned char kMetronomeHalfCode = 0x40;

} // namespace bv
