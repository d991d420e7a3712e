// The staff grouping rules of the bracketing commands and dialog, on the
// flag words of a part's staves (row i is staff i): setting and clearing
// groups on rows, correcting half-open groups, finding the first
// inconsistent row and deriving barline groups.
#pragma once

#include <cstdint>
#include <vector>

namespace bv {

class StaffBracketSnapshot;

namespace brackets {

using Flags = std::vector<std::uint32_t>;

// Kinds of ApplyBracket: the member bits; 0 is brackets and braces together.
constexpr int kKindAllBrackets = 0;
constexpr int kKindBarline = 0x1;
constexpr int kKindBracket = 0x10;
constexpr int kKindBrace = 0x100;

// Sets (add) or clears the kind's group on the listed rows, in the order
// given; returns the number of listed rows. Rows outside the table are
// ignored.
int ApplyBracket(Flags& flags, int nKind, const std::vector<int>& rows, bool bAdd);
// Every row, top to bottom.
std::vector<int> AllRows(const Flags& flags);

// Closes bracket and brace groups that are left open or begin inside an
// open group; a brace group is cut where a bracket group starts or ends.
void CorrectGroups(Flags& flags);
// The first row CorrectGroups would change, or -1.
int FindGroupError(const Flags& flags);
// Barline groups follow the bracket and brace groups.
void BreakBarlinesByBrackets(Flags& flags);
// Runs of barline members become whole groups; other rows stand alone.
void RegroupBarlines(Flags& flags);
// Every row its own barline group.
void BreakBarlinesByStaff(Flags& flags);

Flags FlagsOf(const StaffBracketSnapshot& snapshot);
void StoreFlags(StaffBracketSnapshot& snapshot, const Flags& flags);

} // namespace brackets
} // namespace bv
