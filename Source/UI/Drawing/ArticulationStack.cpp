/*
 * Stacks a chord's marks outward from two running positions, t going up and b going down. Each
 * mark byte's sign picks the side: negative above, positive below, zero no mark. The blocks run in
 * a fixed order from the innermost mark to the outermost, and each one starts where the previous
 * one left t or b, so reordering them moves marks on the page.
 */
#include "UI/Drawing/ArticulationStack.h"

#include <algorithm>
#include <utility>

namespace bv {

namespace {

// Three half-spaces above the top line and below the bottom line of the own
// staff: the mordents stand at least that far out.
constexpr int kMordentHighest = 0x8800B;
constexpr int kMordentLowest = 0x87FFD;

} // namespace

ArticulationStack StackArticulations(const signed char* record, int fermata, int top, int bottom)
{
    ArticulationStack stack;
    // t and b are references into the result, so wherever they stop is what the caller reads as
    // top and bottom.
    int& t = stack.top;
    int& b = stack.bottom;
    t = top;
    b = bottom;
    auto glyph = [&stack](int position, int code, bool above) {
        stack.marks.push_back({ArticulationMark::kGlyph, position, code, above});
    };
    auto accidental = [&stack](int position, int code, bool above) {
        stack.marks.push_back({ArticulationMark::kAccidental, position, code, above});
    };

    if (record != nullptr) {
        const auto at = [record](int i) { return static_cast<int>(record[i]); };
        // Read unsigned, since these two are accidental codes and not side switches; 0 means no
        // accidental.
        const int upper = static_cast<unsigned char>(record[13]);
        const int lower = static_cast<unsigned char>(record[14]);
        // Tenuto, staccato.
        for (const auto& [index, code] : {std::pair{4, 1}, std::pair{0, 0}}) {
            if (at(index) < 0) {
                glyph(t, code, true);
                t += 2;
            } else if (at(index) > 0) {
                glyph(b, code, false);
                b -= 2;
            }
        }
        // Accent, soft accent.
        for (const auto& [index, code] : {std::pair{1, 2}, std::pair{2, 3}}) {
            if (at(index) < 0) {
                glyph(t, code, true);
                t += 2;
            } else if (at(index) > 0) {
                // Below, these glyphs stand one position further out and take 3 positions instead
                // of 2: with b at 0 the accent stands at -1 and the next mark starts from -3.
                glyph(b - 1, code, false);
                b -= 3;
            }
        }
        // Mordent with the upper accidental.
        if (at(5) < 0) {
            // Only pushes outward: a stack that already reaches past the limit keeps its position.
            t = std::max(t, kMordentHighest);
            glyph(t, 5, true);
            t += 2;
            if (upper != 0) {
                accidental(t + 1, upper, true);
                t += 3;
            }
        } else if (at(5) > 0) {
            b = std::min(b, kMordentLowest);
            if (upper != 0) {
                accidental(b, upper, false);
                b -= 2;
            }
            glyph(b - 1, 5, false);
            b -= 3;
        }
        // Inverted mordent with the lower accidental.
        if (at(6) < 0) {
            t = std::max(t, kMordentHighest);
            if (lower != 0) {
                accidental(t, lower, true);
                t += 2;
            }
            glyph(t, 4, true);
            t += 2;
        } else if (at(6) > 0) {
            b = std::min(b, kMordentLowest);
            glyph(b - 1, 4, false);
            b -= 3;
            if (lower != 0) {
                accidental(b, lower, false);
                b -= 2;
            }
        }
        // Turn between its two accidentals.
        if (at(3) < 0) {
            if (lower != 0) {
                accidental(t, lower, true);
                t += 2;
            }
            glyph(t, 8, true);
            if (upper != 0) {
                // With t at 20 and both accidentals, the lower one stands at 20, the turn at 22,
                // the upper one at 25, and t ends at 27.
                accidental(t + 3, upper, true);
                t += 5;
            } else {
                t += 3;
            }
        } else if (at(3) > 0) {
            if (upper != 0) {
                accidental(b, upper, false);
                b -= 2;
            }
            glyph(b - 1, 8, false);
            if (lower != 0) {
                accidental(b - 3, lower, false);
                b -= 5;
            } else {
                b -= 3;
            }
        }
        // Bowings.
        const int bowing = static_cast<unsigned char>(record[8]);
        // Read unsigned, 255 and 254 are the bytes -1 and -2. Here the value also picks the glyph,
        // so other values draw nothing.
        if (bowing == 255 || bowing == 254) {
            glyph(t, bowing == 255 ? 6 : 7, true);
            t += 2;
        } else if (bowing == 1 || bowing == 2) {
            glyph(b, bowing == 1 ? 6 : 7, false);
            b -= 2;
        }
    }
    if (fermata < 0) {
        // t stays put, so the returned top is the fermata's own position; below, b moves on by 4
        // to keep the text under it.
        glyph(t, 9, true);
    } else if (fermata > 0) {
        glyph(b - 2, 9, false);
        b -= 4;
    }
    // The text is placed below whatever the marks' sides, and b does not move for it.
    if (record != nullptr && (record[9] == 1 || record[9] == 2))
        stack.marks.push_back({ArticulationMark::kText, b - 2, record[9] == 1 ? 11 : 12, false});
    return stack;
}

} // namespace bv
