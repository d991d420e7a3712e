/*
 * Edits and repairs staff groups held as bits in one flag word per row. Each grouping has a
 * member, a first and a last bit: barlines from bit 0, brackets from bit 4, braces from bit 8.
 * FlagsOf copies the words out of a snapshot, the rule functions change that copy, and StoreFlags
 * puts it back. CorrectGroups and FindGroupError share one walk, so they judge rows by the same
 * rules. BreakBarlinesByBrackets reads the bracket and brace bits, so settle those first.
 */
#include "Score/Model/BracketGroups.h"

#include "Score/Model/BracketSnapshot.h"

#include <optional>
#include <utility>

namespace bv::brackets {

namespace {

constexpr std::uint32_t kBarlineBits = 0x7;
constexpr std::uint32_t kBracketAndBraceBits = 0x770;

// One row's rule for the group whose member bit is at the shift; returns
// whether the rule changes something. With bApply the change is made.
bool StepGroup(Flags& flags, int nRow, int nShift, bool& bOpen, bool bApply)
{
    // A shift of 4 gives 0x10, 0x20 and 0x40 for brackets; a shift of 8 gives 0x100, 0x200 and
    // 0x400 for braces.
    const std::uint32_t member = 0x1u << nShift;
    const std::uint32_t first = 0x2u << nShift;
    const std::uint32_t last = 0x4u << nShift;
    const std::uint32_t bits = flags[static_cast<std::size_t>(nRow)] & (member | first | last);
    auto setOn = [&](int nAt, std::uint32_t bit) {
        if (bApply && nAt >= 0)
            flags[static_cast<std::size_t>(nAt)] |= bit;
    };
    if (bits == member) {
        if (bOpen)
            return false;
        setOn(nRow, first);
        bOpen = true;
        return true;
    }
    if (bits == (member | first)) {
        if (!bOpen) {
            bOpen = true;
            return false;
        }
        // A new group begins while one is open, so the row above becomes the old group's last.
        // bOpen stays true, now for the new group.
        setOn(nRow - 1, last);
        return true;
    }
    if (bits == (member | last)) {
        if (bOpen) {
            bOpen = false;
            return false;
        }
        setOn(nRow, first);
        bOpen = true;
        return true;
    }
    // Rows outside the group land here, and so do one-row groups with all three bits; either one
    // ends a group still open above.
    if (!bOpen)
        return false;
    setOn(nRow - 1, last);
    bOpen = false;
    return true;
}

// A brace member that begins or ends a bracket group begins or ends its
// brace group too.
bool CutBrace(std::uint32_t& row, bool bApply)
{
    bool bChanged = false;
    // Tests bracket first, brace member and brace first together: 0x120 means a bracket starts on
    // a brace member that lacks its own first bit.
    if ((row & 0x320) == 0x120) {
        bChanged = true;
        if (bApply)
            row |= 0x200;
    }
    if ((row & 0x540) == 0x140) {
        bChanged = true;
        if (bApply)
            row |= 0x400;
    }
    return bChanged;
}

// Walks all rows with the correction rules; returns the first row a rule
// changes (or would change), or -1.
int WalkGroups(Flags& flags, bool bApply)
{
    bool bBracketOpen = false;
    bool bBraceOpen = false;
    int nFirst = -1;
    for (int i = 0; i < static_cast<int>(flags.size()); ++i) {
        bool bChanged = StepGroup(flags, i, 4, bBracketOpen, bApply);
        // Runs between the two steps because it reads the bracket bits just set, and the brace
        // step must see the cut. The call stands left of || so that it is never short-circuited.
        bChanged = CutBrace(flags[static_cast<std::size_t>(i)], bApply) || bChanged;
        bChanged = StepGroup(flags, i, 8, bBraceOpen, bApply) || bChanged;
        if (bChanged && nFirst < 0) {
            nFirst = i;
            // Without applying, later rows would be judged against uncorrected flags, so only the
            // first hit is meaningful.
            if (!bApply)
                return nFirst;
        }
    }
    return nFirst;
}

} // namespace

std::vector<int> AllRows(const Flags& flags)
{
    std::vector<int> rows;
    rows.reserve(flags.size());
    for (int i = 0; i < static_cast<int>(flags.size()); ++i)
        rows.push_back(i);
    return rows;
}

int ApplyBracket(Flags& flags, int nKind, const std::vector<int>& rows, bool bAdd)
{
    std::vector<std::size_t> listed;
    listed.reserve(rows.size());
    for (int nRow : rows) {
        if (nRow >= 0 && nRow < static_cast<int>(flags.size()))
            listed.push_back(static_cast<std::size_t>(nRow));
    }
    if (listed.empty())
        return 0;
    // These are the ends in the caller's order, not the lowest and highest row, so rows should be
    // passed top to bottom.
    const std::size_t first = listed.front();
    const std::size_t last = listed.back();

    // Clears whatever bAdd says, and leaves the barline bits alone.
    if (nKind == kKindAllBrackets) {
        for (std::size_t row : listed)
            flags[row] &= ~kBracketAndBraceBits;
        return static_cast<int>(listed.size());
    }
    int nShift = 0;
    if (nKind == kKindBracket)
        nShift = 4;
    else if (nKind == kKindBrace)
        nShift = 8;
    else if (nKind != kKindBarline)
        return static_cast<int>(listed.size());

    const std::uint32_t member = 0x1u << nShift;
    const std::uint32_t top = 0x2u << nShift;
    const std::uint32_t bottom = 0x4u << nShift;
    const std::uint32_t all = member | top | bottom;
    if (bAdd) {
        if (listed.size() == 1) {
            flags[first] |= all;
        } else {
            // Inner rows lose old edge bits so that the list becomes one group: brackets on rows
            // 2, 3 and 4 end as 0x30, 0x10 and 0x50.
            for (std::size_t i = 1; i + 1 < listed.size(); ++i)
                flags[listed[i]] = (flags[listed[i]] & ~(top | bottom)) | member;
            flags[first] = (flags[first] & ~bottom) | member | top;
            flags[last] = (flags[last] & ~top) | member | bottom;
        }
    } else {
        for (std::size_t row : listed)
            flags[row] &= ~all;
        if (nKind == kKindBarline) {
            // The group above ends at the first row; the last begins the
            // group of the rows below.
            flags[first] = (flags[first] & ~top) | member | bottom;
            flags[last] = (flags[last] & ~bottom) | member | top;
        }
    }
    return static_cast<int>(listed.size());
}

void CorrectGroups(Flags& flags)
{
    WalkGroups(flags, true);
}

int FindGroupError(const Flags& flags)
{
    // The walk takes a mutable reference, so a const caller needs a copy even though nothing is
    // written.
    Flags copy = flags;
    return WalkGroups(copy, false);
}

void BreakBarlinesByBrackets(Flags& flags)
{
    std::optional<std::pair<bool, bool>> previous;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        const std::pair<bool, bool> pair{(flags[i] & 0x10) != 0, (flags[i] & 0x100) != 0};
        // A barline group starts on the first row, where bracket or brace membership changes, or
        // at a first bit. Rows 0x30, 0x50, 0x0 become 0x33, 0x55, 0x7.
        const bool bStart = !previous || *previous != pair || (flags[i] & 0x220) != 0;
        if (bStart && i > 0)
            flags[i - 1] |= 0x4;
        flags[i] = (flags[i] & ~kBarlineBits) | (bStart ? 0x3u : 0x1u);
        previous = pair;
    }
    if (!flags.empty())
        flags.back() |= 0x4;
}

void RegroupBarlines(Flags& flags)
{
    std::size_t i = 0;
    while (i < flags.size()) {
        if (!(flags[i] & 0x1)) {
            flags[i] |= kBarlineBits;
            ++i;
            continue;
        }
        std::size_t end = i; // last row of the run
        // A run ends at its own last bit, before a non-member or before a row marked first. Rows
        // 0x1, 0x1, 0x0 become 0x3, 0x5, 0x7.
        while (!(flags[end] & 0x4) && end + 1 < flags.size() && (flags[end + 1] & 0x1) &&
               !(flags[end + 1] & 0x2))
            ++end;
        for (std::size_t row = i; row <= end; ++row)
            flags[row] |= 0x1;
        flags[i] |= 0x2;
        flags[end] |= 0x4;
        i = end + 1;
    }
}

void BreakBarlinesByStaff(Flags& flags)
{
    for (std::uint32_t& row : flags)
        row |= kBarlineBits;
}

Flags FlagsOf(const StaffBracketSnapshot& snapshot)
{
    Flags flags;
    flags.reserve(static_cast<std::size_t>(snapshot.GetCount()));
    for (int i = 0; i < snapshot.GetCount(); ++i)
        flags.push_back(snapshot.GetEntry(i).flags);
    return flags;
}

void StoreFlags(StaffBracketSnapshot& snapshot, const Flags& flags)
{
    // Stops at the shorter of the two tables. Only the snapshot changes here; the staves follow
    // when it is applied.
    for (int i = 0; i < snapshot.GetCount() && i < static_cast<int>(flags.size()); ++i)
        snapshot.SetFlags(i, flags[static_cast<std::size_t>(i)]);
}

} // namespace bv::brackets
