/*
 * Holds a working copy of each staff's grouping flags, so that edits touching neighbouring staves
 * can be finished before any staff changes. The constructor reads the flags, the normalise and
 * join methods alter entries in memory, and Apply writes the differences back. Joining looks only
 * at the adjacent entry, so entries must stay in staff order. Entries hold plain staff pointers,
 * which must stay valid as long as the snapshot is used.
 */
#include "Score/Model/BracketSnapshot.h"

#include "Score/Model/EditTransaction.h"
#include "Score/Model/Part.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"

#include <algorithm>

namespace bv {

namespace bracketimpl {

struct Grouping
{
    std::uint32_t member;
    std::uint32_t top;
    std::uint32_t bottom;
};

constexpr Grouping kGroupings[3] = {
    {STAFFGROUP_BARLINE, STAFFGROUP_BARLINE_FIRST, STAFFGROUP_BARLINE_LAST},
    {STAFFGROUP_BRACKET, STAFFGROUP_BRACKET_FIRST, STAFFGROUP_BRACKET_LAST},
    {STAFFGROUP_BRACE, STAFFGROUP_BRACE_FIRST, STAFFGROUP_BRACE_LAST},
};

} // namespace bracketimpl

StaffBracketSnapshot::StaffBracketSnapshot(CPart* pPart) : m_pPart(pPart)
{
    // A null part or one without a manager leaves the snapshot empty, and the other methods then
    // find no entries.
    CSystemManager* pManager = pPart ? pPart->GetManager() : nullptr;
    if (!pManager)
        return;
    for (CStaff* pStaff : pManager->GetStaves()) {
        if (pStaff)
            m_entries.push_back({pStaff, pStaff->GetGroupingFlags()});
    }
}

CString StaffBracketSnapshot::GetStaffName(int nIndex) const
{
    return IsIndex(nIndex) ? m_entries[static_cast<std::size_t>(nIndex)].staff->GetName() : CString();
}

void StaffBracketSnapshot::NormaliseAll()
{
    for (const bracketimpl::Grouping& g : bracketimpl::kGroupings)
        NormaliseKind(g.member, g.top, g.bottom);
}

void StaffBracketSnapshot::NormaliseKind(std::uint32_t nMember, std::uint32_t nTop, std::uint32_t nBottom)
{
    const int nCount = GetCount();
    for (int i = 0; i < nCount; ++i) {
        std::uint32_t& flags = m_entries[static_cast<std::size_t>(i)].flags;
        if (!(flags & nMember))
            continue;
        const std::uint32_t previous = i > 0 ? m_entries[static_cast<std::size_t>(i - 1)].flags : 0;
        const std::uint32_t next = i + 1 < nCount ? m_entries[static_cast<std::size_t>(i + 1)].flags : 0;
        // An edge marked on one side of a boundary is completed on the other, so one downward pass
        // is enough. Bits are only added: bracket members 0x10, 0x10 above a non-member become
        // 0x30, 0x50.
        if (!(previous & nMember) || (previous & nBottom))
            flags |= nTop;
        if (!(next & nMember) || (next & nTop))
            flags |= nBottom;
    }
}

void StaffBracketSnapshot::InsertStaff(int nIndex, CStaff* pStaff, CStaff* pReference)
{
    if (!pStaff)
        return;
    // An index past the end appends and a negative one inserts at the front.
    const int nAt = std::clamp(nIndex, 0, GetCount());
    m_entries.insert(m_entries.begin() + nAt, Entry{pStaff, pStaff->GetGroupingFlags()});
    if (!pReference)
        return;
    // The reference only decides the side; the flags come from the entry directly above or below
    // the new one, so the index should place the staff next to its reference.
    const bool bReferenceAbove = pReference->GetIndex() < pStaff->GetIndex();
    for (const bracketimpl::Grouping& g : bracketimpl::kGroupings) {
        if (bReferenceAbove)
            JoinWithPrevious(nAt, g.member, g.top, g.bottom);
        else
            JoinWithNext(nAt, g.member, g.top, g.bottom);
    }
}

void StaffBracketSnapshot::JoinWithNext(int nIndex, std::uint32_t nMember, std::uint32_t nTop, std::uint32_t nBottom)
{
    // Without an entry below there is nothing to join: the entry keeps its flags.
    if (!IsIndex(nIndex) || !IsIndex(nIndex + 1))
        return;
    Entry& e = m_entries[static_cast<std::size_t>(nIndex)];
    Entry& n = m_entries[static_cast<std::size_t>(nIndex + 1)];
    if (!(n.flags & nMember)) {
        e.flags &= ~(nMember | nTop | nBottom);
        return;
    }
    // Edge bits the staff brought along are dropped, since its place in the neighbour's group
    // decides them anew.
    e.flags &= ~(nTop | nBottom);
    if (e.staff->IsOssia()) {
        // An ossia never takes over the top edge. Above an inner row it becomes a plain member;
        // above a group's top it stays outside, except that for barlines it forms a group of its
        // own.
        if (!(n.flags & nTop))
            e.flags |= nMember;
        else if (nMember == STAFFGROUP_BARLINE)
            e.flags |= nMember | nTop | nBottom;
        return;
    }
    e.flags |= nMember;
    // The new staff becomes the top and the old top an inner row: with brackets, 0x30 below turns
    // into 0x10 and the new entry gets 0x30.
    if (n.flags & nTop) {
        n.flags &= ~nTop;
        e.flags |= nTop;
    }
}

void StaffBracketSnapshot::JoinWithPrevious(int nIndex, std::uint32_t nMember, std::uint32_t nTop,
                                            std::uint32_t nBottom)
{
    // Without an entry above there is nothing to join: the entry keeps its flags.
    if (!IsIndex(nIndex) || !IsIndex(nIndex - 1))
        return;
    Entry& e = m_entries[static_cast<std::size_t>(nIndex)];
    Entry& p = m_entries[static_cast<std::size_t>(nIndex - 1)];
    if (!(p.flags & nMember)) {
        e.flags &= ~(nMember | nTop | nBottom);
        return;
    }
    e.flags &= ~(nTop | nBottom);
    if (e.staff->IsOssia()) {
        // Mirror of the rule for joining downwards: an ossia below a group's bottom does not
        // extend the group.
        if (!(p.flags & nBottom))
            e.flags |= nMember;
        else if (nMember == STAFFGROUP_BARLINE)
            e.flags |= nMember | nTop | nBottom;
        return;
    }
    e.flags |= nMember;
    // The bottom edge moves down to the new staff. A one-row bracket group of 0x70 above becomes
    // 0x30, and the new entry gets 0x50.
    if (p.flags & nBottom) {
        p.flags &= ~nBottom;
        e.flags |= nBottom;
    }
}

void StaffBracketSnapshot::Apply(EditTransaction* pTransaction)
{
    if (pTransaction)
        pTransaction->Begin(kUndoChangeBracketing);
    for (const Entry& entry : m_entries) {
        // Compares with the staff's flags as they are now, not as first read, so a change made to
        // a staff in the meantime is overwritten by the entry.
        if (entry.flags != entry.staff->GetGroupingFlags())
            entry.staff->SetBracketing(pTransaction, entry.flags);
    }
    // The pedal marks re-lay themselves out across the new groups when their
    // classes land.
    if (pTransaction)
        pTransaction->End();
}

} // namespace bv
