// The marks of a chord stacked outward from the notes: where each mark, its
// ornament accidentals and the sforzando text stand (staff positions), and
// where the running top and bottom end. The drawing context draws from it;
// the stem's tests read it.
#pragma once

#include <vector>

namespace bv {

struct ArticulationMark
{
    enum What : int {
        kGlyph = 0,      // a mark glyph (codes 0-9)
        kAccidental = 1, // a small ornament accidental (an accidental code)
        kText = 2,       // a sforzando word (11 sforzato, 12 sforzando)
    };
    int what = kGlyph;
    int position = 0;
    int code = 0;
    bool above = false;
};

struct ArticulationStack
{
    std::vector<ArticulationMark> marks;
    int top = 0;
    int bottom = 0;
};

// record: the 15 mark bytes of a stem, or null (a rest: only the fermata).
// top and bottom are the running positions up from the top and down from
// the bottom (positions with staff bits).
ArticulationStack StackArticulations(const signed char* record, int fermata, int top, int bottom);

} // namespace bv
