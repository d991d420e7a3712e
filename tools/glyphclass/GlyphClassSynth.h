// Synthetic labelled pictures for the recognizer's three-class glyph
// classifiers, drawn in the notation font on staff fragments at staff
// spaces of 10 to 30 pixels, half of them degraded like a scan, and cut the
// way the recognizer cuts them:
// - large glyphs (labels 'C', 'S', '0'): the glyph's box with the staff
//   lines through it; 'C' the common-time sign, 'S' the cut-time sign, '0'
//   clefs, stacked time-signature digits, accidentals, rests and notes;
// - grace notes (labels '0', '1', '2'): a strip 1.3 spaces wide around a
//   short stem, from its top to its foot; '1' a small note whose stem
//   carries a slash, '2' a small note with a flag and no slash, '0' the
//   strokes of accidentals and the stems of ordinary notes.
// Pictures have ink as set bits, as the classifier reads them. Needs a
// QGuiApplication with the notation fonts registered.
#pragma once

#include "ImageEditor/ImageHolders.h"

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace glyphclass {

enum class Set
{
    LargeGlyphs,
    GraceNotes,
};

struct Picture
{
    int label = 0; // class index 0 to 2 of the set
    std::unique_ptr<bv::CImage> image;
};

// nPerClass pictures of each class of the set, in class order, from the
// seed.
std::vector<Picture> MakePictures(Set set, int nPerClass, std::uint32_t seed);

} // namespace glyphclass
