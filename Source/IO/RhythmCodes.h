// Rhythm codes of beamed groups: two characters per note or rest, the
// duration letter ('A' + kind - 1 for notes, 'a' + kind - 1 for rests, kinds
// 1 breve to 9 128th) and the number of dots ('0' to '2'); and the words that
// describe a group in the auto-tuplet question.
#pragma once

#include "AfxString.h"

namespace bv {

inline constexpr int kRhythmWordBaseId = 25100; // + duration kind
inline constexpr int kRhythmNoteId = 25110;
inline constexpr int kRhythmNotesId = 25111;
inline constexpr int kRhythmRestId = 25112;
inline constexpr int kRhythmRestsId = 25113;
inline constexpr int kRhythmDottedId = 25114;
inline constexpr int kRhythmAndId = 25129;

// Appends the code of one note group or rest.
void AppendRhythmCodeFor(CString& text, bool bRest, int nDurationKind, int nDots);

// The description of a group code, e.g. "quarter dotted note and eighth
// note"; empty for a code shorter than one symbol.
CString DescribeRhythmGroup(const CString& code);

} // namespace bv
