// Articulation marks above and below one note (its stem and heads): the
// fermata, bowing, accent, wedge-accent, tenuto and staccato searches the
// stem record runs in that order, and the shape finders they use. Every
// finder works on run lookups of the run-length page only.
#pragma once

#include "Recognition/PageStructure/RleImage.h"

#include <cstdint>

namespace bv {

class CPageRecognizer;

// Articulation flag bits; bit i owns rectangle slot i.
enum ArticulationFlag : std::uint32_t
{
    kArtUpBowAbove = 0x1,
    kArtDownBowAbove = 0x2,
    kArtFermataAbove = 0x4,
    kArtFermataBelow = 0x8,
    kArtAccentAbove = 0x10,
    kArtAccentBelow = 0x20,
    kArtWedgeAbove = 0x40,
    kArtWedgeBelow = 0x80,
    kArtTenutoAbove = 0x100,
    kArtTenutoBelow = 0x200,
    kArtStaccatoAbove = 0x400,
    kArtStaccatoBelow = 0x800,
    kArtMordentAbove = 0x1000,
    kArtMordentBelow = 0x2000,
    kArtMordentStrokeAbove = 0x4000,
    kArtMordentStrokeBelow = 0x8000,
};
constexpr int kArticulationSlots = 16;

// What every search gets from the caller: the note box (stem and heads),
// the stave's column black count T, the running head width n, the ys of
// the stave's top and bottom line at the note and two work buffers.
struct NoteMarkInput
{
    ShortRect box{};
    int T = 0;
    int n = 0;
    int top = 0;
    int bottom = 0;
    std::int16_t* pBuffer4 = nullptr;
    std::int16_t* pBuffer5 = nullptr;
};

std::uint32_t SearchFermatas(const CPageRecognizer& rec, const NoteMarkInput& in, ShortRect* pRects);
std::uint32_t SearchBowings(const CPageRecognizer& rec, const NoteMarkInput& in, ShortRect* pRects);
std::uint32_t SearchAccents(const CPageRecognizer& rec, const NoteMarkInput& in, ShortRect* pRects);
std::uint32_t SearchWedgeAccents(const CPageRecognizer& rec, const NoteMarkInput& in, ShortRect* pRects);
std::uint32_t SearchTenutos(const CPageRecognizer& rec, const NoteMarkInput& in, ShortRect* pRects);
std::uint32_t SearchStaccatos(const CPageRecognizer& rec, const NoteMarkInput& in, ShortRect* pRects);

// The six searches in their order; bowings only when bBowings (the
// recognition setting), staccatos only when no fermata was found.
std::uint32_t SearchNoteMarks(const CPageRecognizer& rec, const NoteMarkInput& in, bool bBowings, ShortRect* pRects);

// Shape finders: non-zero when found, with the shape's rectangle in out.
// vertexAtBottom/openingUp: the arms meet at the bottom. Thicknesses of the
// two arms go to pThick1/pThick2 (-1 for a filled shape).
int FindArcWithDot(const CPageRecognizer& rec, const ShortRect& rect, int T, int n, std::int16_t* pBuffer4,
                   std::int16_t* pBuffer5, bool openingUp, ShortRect& out, int* pThick1, int* pThick2);
int FindWedgeShape(const CPageRecognizer& rec, const ShortRect& rect, int T, int n, std::int16_t* pBuffer4,
                   std::int16_t* pBuffer5, bool vertexAtBottom, ShortRect& out, int* pThick1, int* pThick2);
int FindDashShape(const CPageRecognizer& rec, const ShortRect& rect, int T, int n, std::int16_t* pBuffer4,
                  std::int16_t* pBuffer5, ShortRect& out, bool below);
int FindAccentShape(const CPageRecognizer& rec, const ShortRect& rect, int T, int n, std::int16_t* pBuffer4,
                    std::int16_t* pBuffer5, ShortRect& out);

// Among columns first..last whose black run through row is shorter than
// limit, the one reaching farthest below (above) the row; mode < 0 the
// first maximum, > 0 the last, 0 outwards from the middle. -1 when none.
int DeepestColumnBelow(const CPageRecognizer& rec, int first, int last, int row, int mode, int limit);
int DeepestColumnAbove(const CPageRecognizer& rec, int first, int last, int row, int mode, int limit);

} // namespace bv
