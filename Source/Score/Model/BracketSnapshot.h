// StaffBracketSnapshot: the grouping flags of every staff of a part, edited
// together (for example when a staff joins a bracketed group) and applied as
// one undo group.
#pragma once

#include "AfxString.h"

#include <cstdint>
#include <vector>

namespace bv {

class CPart;
class CStaff;
class EditTransaction;

constexpr int kUndoChangeBracketing = 44106;

class StaffBracketSnapshot
{
public:
    struct Entry
    {
        CStaff* staff = nullptr;
        std::uint32_t flags = 0;
    };

    // One entry per staff of the part, with its current flags.
    explicit StaffBracketSnapshot(CPart* pPart);

    CString GetStaffName(int nIndex) const;
    // Tops and bottoms of the three groupings recomputed from the members.
    void NormaliseAll();
    void NormaliseKind(std::uint32_t nMember, std::uint32_t nTop, std::uint32_t nBottom);
    // The new staff joins at the index; with a reference staff it joins the
    // reference's groups.
    void InsertStaff(int nIndex, CStaff* pStaff, CStaff* pReference);
    void JoinWithNext(int nIndex, std::uint32_t nMember, std::uint32_t nTop, std::uint32_t nBottom);
    void JoinWithPrevious(int nIndex, std::uint32_t nMember, std::uint32_t nTop, std::uint32_t nBottom);
    // Undo group "Change bracketing": every entry whose flags differ from
    // its staff's.
    void Apply(EditTransaction* pTransaction);

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    const Entry& GetEntry(int nIndex) const { return m_entries.at(static_cast<std::size_t>(nIndex)); }
    void SetFlags(int nIndex, std::uint32_t nFlags) { m_entries.at(static_cast<std::size_t>(nIndex)).flags = nFlags; }

private:
    bool IsIndex(int nIndex) const { return nIndex >= 0 && nIndex < GetCount(); }

    CPart* m_pPart;
    std::vector<Entry> m_entries;
};

} // namespace bv
