/*
 * Keeps arpeggios that each cover a range of staff positions at one vertical event and may be
 * linked to one above and one below. An edit that takes a transaction performs an operation object
 * while that transaction records, and otherwise calls the direct setter. SetVerticalEvent,
 * SetPitchRange and ConnectTo end by calling RebuildMidiSpread, because the spread notes depend on
 * what they change. Work on a whole chain runs over the snapshot from GetChain, ordered top down.
 * Loading has two stages: Read stores ids, and Link later turns the neighbour ids into pointers.
 */
#include "Score/Chunks/ArpeggioChunk.h"

#include "MIDI/MidiNote.h"
#include "MIDI/MidiNoteGroup.h"
#include "Score/Chunks/ChunkOperations.h"
#include "Score/Chunks/DurationOperations.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/PasteAssociations.h"
#include "Score/Model/StaffRowLayout.h"
#include "SettingsServices.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>
#include <unordered_set>

namespace bv {

namespace arpeggiochunk {

constexpr std::uint32_t kTagArpeggio = EnfTag("arpg");
// No chain is longer than this; walks stop there even on damaged links.
constexpr int kMaxChain = 4096;
// Application setting: the playback spread of a new arpeggio.
constexpr UINT kSettingSpread = 1062;

bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// Positions are scaled by 256 in 64 bits and brought back here, so an extreme value ends at the
// limit of the type instead of wrapping round.
std::int32_t ClampToInt(std::int64_t n)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
}

MidiArpeggioFactory& Factory()
{
    // Being local to the function, the factory is constructed at the first call, so code that
    // registers one during static initialisation finds it ready.
    static MidiArpeggioFactory factory;
    return factory;
}

// The arpeggio's rectangle in the line of the row (its first one when the
// row has no line), or null.
ChunkHitRect* RectInLine(const CArpeggioChunk* pArpeggio, const StaffRowLayout* pRow)
{
    const SystemLayout* pLine = pRow ? pRow->GetLine() : nullptr;
    HitRectPool* pPool = pArpeggio->GetHitRectPool();
    if (!pPool)
        return nullptr;
    for (std::int32_t nIndex : pArpeggio->GetHitRects()) {
        // The arpeggio stores indices into the pool, not pointers, so each rectangle has to be
        // looked up in the pool.
        ChunkHitRect& rect = (*pPool)[nIndex];
        if (!pLine || (rect.row && rect.row->GetLine() == pLine))
            return &rect;
    }
    return nullptr;
}

} // namespace arpeggiochunk

CArpeggioChunk::CArpeggioChunk(std::uint32_t id, int nKind) : CChunk(arpeggiochunk::kTagArpeggio, id), m_nKind(nKind)
{
    // The application's arpeggio spread; without settings the default.
    const int nSpread = GetAppSettingInt(arpeggiochunk::kSettingSpread);
    // A negative setting leaves the member's default of 32 in place. Larger values are cut to what
    // a byte holds, so 300 becomes 255.
    if (nSpread >= 0)
        m_nSpread = static_cast<std::uint8_t>(std::min(nSpread, 255));
    // The factory runs last, so it receives an arpeggio whose kind and spread are already set. The
    // group it returns belongs to this arpeggio, and the destructor deletes it.
    if (arpeggiochunk::Factory())
        m_pMidiArpeggio = arpeggiochunk::Factory()(this);
}

// Only arpeggios constructed after this call use the new factory; existing ones keep the
// counterpart they have, or have none.
MidiArpeggioFactory SetMidiArpeggioFactory(MidiArpeggioFactory factory)
{
    MidiArpeggioFactory previous = std::move(arpeggiochunk::Factory());
    arpeggiochunk::Factory() = std::move(factory);
    return previous;
}

CArpeggioChunk::~CArpeggioChunk()
{
    // Each back pointer is cleared only if it still names this arpeggio. The event or a neighbour
    // may have been given another partner meanwhile, and that link must survive.
    if (m_pEvent && m_pEvent->GetArpeggio() == this)
        m_pEvent->SetArpeggio(nullptr);
    if (m_pUpper && m_pUpper->m_pLower == this)
        m_pUpper->m_pLower = nullptr;
    if (m_pLower && m_pLower->m_pUpper == this)
        m_pLower->m_pUpper = nullptr;
    if (CMidiNoteGroup* pGroup = m_pMidiArpeggio) {
        // The member is cleared before the group is detached and deleted, so nothing called on the
        // way can reach a dying group through this arpeggio.
        m_pMidiArpeggio = nullptr;
        pGroup->Detach();
        delete pGroup;
    }
}

// The walk begins with pStart itself, so an arpeggio reaches itself in both directions. Callers
// that want strict neighbours must exclude that case.
bool CArpeggioChunk::Reaches(const CArpeggioChunk* pStart, bool bUp, const CArpeggioChunk* pTarget)
{
    const CArpeggioChunk* p = pStart;
    for (int i = 0; p && i < arpeggiochunk::kMaxChain; ++i) {
        if (p == pTarget)
            return true;
        p = bUp ? p->m_pUpper : p->m_pLower;
    }
    return false;
}

std::vector<CArpeggioChunk*> CArpeggioChunk::GetChain() const
{
    // The set of visited members ends both walks on a loop. If two arpeggios name each other as
    // upper, the climb stops at the second one instead of running on.
    std::unordered_set<const CArpeggioChunk*> seen;
    auto* pTop = const_cast<CArpeggioChunk*>(this);
    seen.insert(pTop);
    while (pTop->m_pUpper && seen.insert(pTop->m_pUpper).second)
        pTop = pTop->m_pUpper;
    std::vector<CArpeggioChunk*> chain;
    seen.clear();
    for (CArpeggioChunk* p = pTop; p && seen.insert(p).second; p = p->m_pLower)
        chain.push_back(p);
    return chain;
}

void CArpeggioChunk::Select()
{
    // The own state changes before the neighbours are asked. The call spreads along the chain in
    // both directions, and the IsSelected tests keep it from bouncing back to a member already
    // done.
    CChunk::Select();
    if (m_pUpper && !m_pUpper->IsSelected())
        m_pUpper->Select();
    if (m_pLower && !m_pLower->IsSelected())
        m_pLower->Select();
}

void CArpeggioChunk::Deselect()
{
    // This mirrors Select: the own state first, then only those neighbours that are still
    // selected.
    CChunk::Deselect();
    if (m_pUpper && m_pUpper->IsSelected())
        m_pUpper->Deselect();
    if (m_pLower && m_pLower->IsSelected())
        m_pLower->Deselect();
}

void CArpeggioChunk::SizeLinkLists()
{
    CChunk::SizeLinkLists();
    // Row 0 holds three ids in fixed order: the event, the upper arpeggio and the lower arpeggio.
    // Link relies on these positions.
    m_linkedIds[0].resize(3);
}

void CArpeggioChunk::Read(EnfStreamReader& reader)
{
    CChunk::Read(reader);
    IdRow& ids = LinkedIdRow(0);
    ids.resize(3);
    // The fields must be read in exactly the order WriteBody writes them. The neighbours stay bare
    // ids until Link is given the matching objects.
    ids[0] = reader.ReadU32();
    ids[1] = reader.ReadU32();
    ids[2] = reader.ReadU32();
    m_nKind = reader.ReadU8();
    m_nTop = reader.ReadI32();
    m_nBottom = reader.ReadI32();
    m_nSpread = reader.ReadU8();
}

void CArpeggioChunk::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CChunk::WriteBody(writer, bSelectionOnly);
    // An absent partner is written as id 0. The kind takes a single byte, so only its low eight
    // bits are kept.
    writer.WriteU32(m_pEvent ? m_pEvent->GetId() : 0);
    writer.WriteU32(m_pUpper ? m_pUpper->GetId() : 0);
    writer.WriteU32(m_pLower ? m_pLower->GetId() : 0);
    writer.WriteU8(static_cast<std::uint8_t>(m_nKind));
    writer.WriteI32(m_nTop);
    writer.WriteI32(m_nBottom);
    writer.WriteU8(m_nSpread);
}

void CArpeggioChunk::Link(CScoreObject* pObject)
{
    // Without a full id row nothing can be matched, for instance when Read has not filled it.
    if (!pObject || m_linkedIds.empty() || m_linkedIds[0].size() < 3)
        return;
    const IdRow& ids = m_linkedIds[0];
    if (pObject->GetTag() == EnfTag("vert") && pObject->GetId() == ids[0]) {
        // The event itself takes the arpeggio (one owner).
        return;
    }
    if (pObject->GetTag() != arpeggiochunk::kTagArpeggio || pObject == this)
        return;
    auto* pOther = static_cast<CArpeggioChunk*>(pObject);
    // A link holds only when both records name each other; it is set on both
    // sides at once, so that neither side keeps a link the other forgot.
    auto names = [](const CArpeggioChunk* p, std::size_t nIndex, std::uint32_t nId) {
        // The other record is checked at the opposite slot: an upper neighbour must name this
        // arpeggio in slot 2, a lower one in slot 1.
        const auto& rows = p->GetLinkedIdRows();
        return !rows.empty() && rows[0].size() > nIndex && rows[0][nIndex] == nId;
    };
    // Both ends must still be free, and neither may already lie on the wrong side of the other.
    // That last test keeps a chain from closing into a loop.
    if (pOther->GetId() == ids[1] && !m_pUpper && !pOther->m_pLower && names(pOther, 2, GetId())
        && !Reaches(this, false, pOther) && !Reaches(pOther, true, this)) {
        m_pUpper = pOther;
        pOther->m_pLower = this;
        return;
    }
    if (pOther->GetId() == ids[2] && !m_pLower && !pOther->m_pUpper && names(pOther, 1, GetId())
        && !Reaches(this, true, pOther) && !Reaches(pOther, false, this)) {
        m_pLower = pOther;
        pOther->m_pUpper = this;
    }
}

bool CArpeggioChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool bForce)
{
    if (bForce)
        return true;
    // Deleting accepts either no particular tool or the arpeggio tool; any other tool id leaves
    // the decision to the tests below.
    if ((nEditFlags & kToolModeDelete) && (nToolId == 0 || nToolId == kToolArpeggio))
        return true;
    if (nEditFlags & (kToolModeSelect | kToolModeProperties))
        return true;
    return (nEditFlags & kToolModeInsert) && (nEditFlags & kToolModeHiddenShown) && nToolId == 0;
}

int CArpeggioChunk::GetKindTool(const ChunkHitRect*)
{
    return kToolArpeggio;
}

void CArpeggioChunk::BuildHitRect(HitRectPool& pool, int x, int s, PoolIndexList& list, int)
{
    // The largest left space in the chain decides the distance for every member, so the rectangles
    // of all staves line up in one column.
    std::int64_t c = 0;
    for (const CArpeggioChunk* p : GetChain()) {
        if (p->m_pEvent)
            c = std::max<std::int64_t>(c, p->m_pEvent->GetMaxLeftSpace() + 2);
    }
    const std::int64_t w = static_cast<std::int64_t>(s) * 9 / 8;
    // With s = 64 and a largest left space of 2, c is 4, w is 72 and e is 72, so the rectangle
    // runs from x - 144 to x - 72.
    const std::int64_t e = w * c / 4;
    // The range is widened by one position at each end: a range from 8 down to 0 gives 2304 and
    // -256. The sum is formed in 64 bits because a new arpeggio's top is INT32_MAX, where adding
    // one would overflow.
    const std::int32_t top = arpeggiochunk::ClampToInt((static_cast<std::int64_t>(m_nTop) + 1) * 256);
    const std::int32_t bottom = arpeggiochunk::ClampToInt((static_cast<std::int64_t>(m_nBottom) - 1) * 256);
    const int nIndex = pool.Allocate();
    pool[nIndex].Set(this, arpeggiochunk::ClampToInt(x - w - e), bottom, arpeggiochunk::ClampToInt(x - e), top, 0);
    list.push_back(nIndex);
}

void CArpeggioChunk::BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect)
{
    const int x = static_cast<int>((std::int64_t(rect.left) + rect.right) / 2);
    auto handle = [&](std::int32_t nEnd, int nCode) {
        const int nIndex = pool.Allocate();
        DisplayItem& item = pool[nIndex];
        item.ownerIndex = rect.index;
        item.Assign(x, arpeggiochunk::ClampToInt(std::int64_t(nEnd) * 256), 1, this, nCode);
        list.push_back(nIndex);
    };
    // A lone arpeggio gets both handles, a member in the middle of a chain gets none.
    if (!m_pUpper)
        handle(m_nTop, 0);
    if (!m_pLower)
        handle(m_nBottom, 1);
}

void CArpeggioChunk::DragTo(ChunkDragState& drag, int, int y, EditTransaction* pTransaction)
{
    // The drag mode is passed on as the end to move, with the same numbers BuildDisplayItems gives
    // its handles.
    if (drag.mode == 0 || drag.mode == 1)
        DragEnd(pTransaction, drag.mode, y);
}

void CArpeggioChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode)
{
    const std::vector<CArpeggioChunk*> chain = GetChain();
    if (m_pLower) {
        // Only the bottom of the chain draws; a damaged chain whose last
        // member still names a lower arpeggio draws nothing.
        CArpeggioChunk* pBottom = chain.empty() ? nullptr : chain.back();
        // In mode 0 an upper member stays silent, since the bottom one draws the line in its own
        // call. Otherwise the call goes on to the bottom member with mode 0, and as that one has
        // no lower neighbour it cannot be handed on again.
        if (nMode == 0 || !pBottom || pBottom == this || pBottom->m_pLower)
            return;
        if (ChunkHitRect* pRect = arpeggiochunk::RectInLine(pBottom, rect.row))
            pBottom->Draw(context, *pRect, nState, 0);
        return;
    }
    const CArpeggioChunk* pTop = chain.empty() ? this : chain.front();
    const ChunkHitRect* pTopRect = pTop == this ? &rect : arpeggiochunk::RectInLine(pTop, rect.row);
    // When the top member has no rectangle in this line, the drawing falls back to this arpeggio's
    // own extent.
    if (!pTopRect)
        pTopRect = &rect;
    context.PushObjectColors(nState | (m_pUpper ? 8 : 0), -1, 0);
    // The rectangles keep the higher staff position in bottom.
    context.DrawArpeggio(rect.right, pTopRect->row, pTopRect->bottom, rect.row, rect.top, m_nKind == 1);
    context.PopColors(1);
}

void CArpeggioChunk::DragEnd(EditTransaction* pTransaction, int nEnd, int y)
{
    // The end that was not dragged is pushed along, so top never falls below bottom. Dragging the
    // top of the range 8 to 0 to y = -512 gives p = -2 and the range -2 to -2.
    const std::int32_t p = y >> 8;
    if (nEnd == 0)
        ChangePitchRange(pTransaction, p, std::min(m_nBottom, p));
    else if (nEnd == 1)
        ChangePitchRange(pTransaction, std::max(m_nTop, p), p);
}

void CArpeggioChunk::SetVerticalEvent(CVerticalEventChunk* pEvent)
{
    // The pointer is stored before the event is told and before the notes are collected, so both
    // steps already see the new event.
    m_pEvent = pEvent;
    if (pEvent)
        pEvent->SetArpeggio(this);
    RebuildMidiSpread();
}

void CArpeggioChunk::RebuildMidiSpread()
{
    if (!m_pMidiArpeggio)
        return;
    // This has to be read before the notes are removed. When the last note leaves the spread, the
    // measures must still be queued so that the old effect disappears from playback.
    const bool bHadNotes = !m_pMidiArpeggio->GetNotes().empty();
    m_pMidiArpeggio->RemoveAllNotes();
    for (CNoteChunk* pNote : CollectArpeggioNotes(*this)) {
        if (CMidiNote* pMidiNote = pNote->GetMidiNote())
            m_pMidiArpeggio->AddNote(pMidiNote);
    }
    // Nothing to play anew when no note was or is spread.
    if (bHadNotes || !m_pMidiArpeggio->GetNotes().empty())
        m_pMidiArpeggio->QueueMeasures();
}

void CArpeggioChunk::Detach(bool bDestroy)
{
    CVerticalEventChunk* pEvent = m_pEvent;
    // The own pointer is cleared first, so whatever SetArpeggio sets off finds an arpeggio without
    // an event. The links to the neighbours stay; only the destructor takes them away.
    m_pEvent = nullptr;
    if (pEvent && pEvent->GetArpeggio() == this)
        pEvent->SetArpeggio(nullptr);
    if (m_pMidiArpeggio)
        m_pMidiArpeggio->RemoveAllNotes();
    // After a call with bDestroy the caller must not use the arpeggio again.
    if (bDestroy)
        delete this;
}

bool CArpeggioChunk::ConnectTo(CArpeggioChunk* pLower, bool bBothSides)
{
    // Loops are refused before anything changes, so a false result leaves every link as it was. A
    // null pLower passes and cuts the link.
    if (pLower == this || (pLower && (Reaches(this, true, pLower) || Reaches(pLower, false, this))))
        return false;
    if (bBothSides && m_pLower && m_pLower != pLower && m_pLower->m_pUpper == this)
        m_pLower->m_pUpper = nullptr;
    CArpeggioChunk* pOldLower = m_pLower;
    m_pLower = pLower;
    if (pLower && bBothSides) {
        // A lower arpeggio can have only one upper. Its former upper gives up its link before this
        // one takes its place.
        if (pLower->m_pUpper && pLower->m_pUpper != this && pLower->m_pUpper->m_pLower == pLower)
            pLower->m_pUpper->m_pLower = nullptr;
        pLower->m_pUpper = this;
    }
    // Which notes an arpeggio spreads depends on its neighbours.
    RebuildMidiSpread();
    if (pLower)
        pLower->RebuildMidiSpread();
    if (pOldLower && pOldLower != pLower)
        pOldLower->RebuildMidiSpread();
    return true;
}

void CArpeggioChunk::Connect(EditTransaction* pTransaction, CArpeggioChunk* pLower)
{
    if (arpeggiochunk::IsRecording(pTransaction))
        pTransaction->Perform(new COpArpeggioConnect(this, pLower, true));
    else
        ConnectTo(pLower, true);
}

void CArpeggioChunk::Disconnect(EditTransaction* pTransaction, CArpeggioChunk* pNeighbour)
{
    if (!pNeighbour)
        return;
    // A link is stored as the lower link of its upper member, so that member is found first. For A
    // above B, B.Disconnect(A) and A.Disconnect(B) both end as a change to A. An arpeggio that is
    // no direct neighbour is ignored.
    CArpeggioChunk* pUpper = pNeighbour == m_pUpper ? pNeighbour : (pNeighbour == m_pLower ? this : nullptr);
    if (!pUpper)
        return;
    CArpeggioChunk* pLower = pUpper == this ? m_pLower : this;
    if (arpeggiochunk::IsRecording(pTransaction))
        pTransaction->Perform(new COpArpeggioConnect(pUpper, pLower, false));
    else
        pUpper->ConnectTo(nullptr, true);
}

void CArpeggioChunk::SetPitchRange(std::int32_t nTop, std::int32_t nBottom)
{
    m_nTop = nTop;
    m_nBottom = nBottom;
    RebuildMidiSpread();
}

void CArpeggioChunk::ChangePitchRange(EditTransaction* pTransaction, std::int32_t nTop, std::int32_t nBottom)
{
    if (arpeggiochunk::IsRecording(pTransaction))
        pTransaction->Perform(new COpArpeggioChangePitches(this, nTop, nBottom));
    else
        SetPitchRange(nTop, nBottom);
}

void CArpeggioChunk::SetStyle(int nSpread)
{
    const std::vector<CArpeggioChunk*> chain = GetChain();
    for (CArpeggioChunk* p : chain)
        p->m_nSpread = static_cast<std::uint8_t>(nSpread);
    // Only the top member's counterpart is queued, although the spread is stored in every member.
    if (!chain.empty() && chain.front()->m_pMidiArpeggio)
        chain.front()->m_pMidiArpeggio->QueueMeasures();
}

void CArpeggioChunk::ChangeProperty(EditTransaction* pTransaction, int nSpread)
{
    if (arpeggiochunk::IsRecording(pTransaction))
        pTransaction->Perform(new COpArpeggioProperty(this, nSpread));
    else
        SetStyle(nSpread);
}

bool CArpeggioChunk::Delete(EditTransaction* pTransaction)
{
    const bool bRecording = arpeggiochunk::IsRecording(pTransaction);
    if (pTransaction)
        pTransaction->Begin(kUndoDeleteArpeggio);
    // The whole chain goes, each member once, from the top down.
    const std::vector<CArpeggioChunk*> chain = GetChain();
    if (bRecording) {
        // Ranges and spreads are handled first, links second and the arpeggios last, so every step
        // still finds the members and the lower links it needs.
        for (CArpeggioChunk* p : chain) {
            p->ChangePitchRange(pTransaction, p->m_nTop, p->m_nBottom);
            p->ChangeProperty(pTransaction, kDefaultArpeggioSpread);
        }
        for (CArpeggioChunk* p : chain) {
            if (p->m_pLower)
                p->Disconnect(pTransaction, p->m_pLower);
        }
        for (CArpeggioChunk* p : chain)
            pTransaction->Perform(new COpArpeggioDel(p));
    } else {
        // This arpeggio is deleted somewhere in the loop, so from here on only locals and
        // parameters may be used. Each destructor unhooks its neighbours, which leaves the
        // remaining entries of the snapshot valid.
        for (CArpeggioChunk* p : chain)
            p->Detach(true);
    }
    if (pTransaction)
        pTransaction->End();
    return true;
}

bool CArpeggioChunk::ChainCanMoveTo(std::int32_t nPosition, bool bUp, bool bDown) const
{
    for (const CArpeggioChunk* p : GetChain()) {
        // Reaches also answers true for the start itself, hence the extra comparison.
        const bool bAbove = Reaches(this, true, p) && p != this;
        const bool bBelow = Reaches(this, false, p) && p != this;
        // This arpeggio is tested whatever the flags say. Members without an event have no
        // position to check and cannot object.
        if ((p == this || (bUp && bAbove) || (bDown && bBelow)) && p->m_pEvent
            && !p->m_pEvent->LimitPosition(nPosition, nullptr))
            return false;
    }
    return true;
}

void CArpeggioChunk::MoveChain(EditTransaction* pTransaction, std::int32_t nPosition, bool bUp, bool bDown)
{
    for (CArpeggioChunk* p : GetChain()) {
        const bool bAbove = Reaches(this, true, p) && p != this;
        const bool bBelow = Reaches(this, false, p) && p != this;
        // The condition selects the same members as ChainCanMoveTo, so a check and a move with
        // equal flags cover the same events. Change both together.
        if ((p == this || (bUp && bAbove) || (bDown && bBelow)) && p->m_pEvent)
            p->m_pEvent->CVeBaseChunk::SetPosition(pTransaction, nPosition);
    }
}

void CArpeggioChunk::PasteChain(CVerticalEventChunk* pTarget, EditTransaction* pTransaction,
                                CPasteAssociationsMap& associations)
{
    CArpeggioChunk* pCopy = InsertArpeggio(pTransaction, pTarget, m_nKind);
    if (!pCopy)
        return;
    pCopy->ChangePitchRange(pTransaction, m_nTop, m_nBottom);
    // The spread is set while the copy has no neighbours yet, so it does not reach other copies.
    pCopy->ChangeProperty(pTransaction, m_nSpread);
    // The copy is registered under the original's id, so the neighbour pasted later can find it.
    // If A stands above B and A is pasted first, A finds no copy of B; B then finds A's copy and
    // makes the link.
    associations.Register(GetId(), pCopy);
    if (m_pUpper) {
        if (auto* pUpperCopy = dynamic_cast<CArpeggioChunk*>(associations.Find(m_pUpper->GetId())))
            pUpperCopy->Connect(pTransaction, pCopy);
    }
    if (m_pLower) {
        if (auto* pLowerCopy = dynamic_cast<CArpeggioChunk*>(associations.Find(m_pLower->GetId())))
            pCopy->Connect(pTransaction, pLowerCopy);
    }
}

CArpeggioChunk* InsertArpeggio(EditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nKind)
{
    // An event carries at most one arpeggio, so a second insertion answers null and changes
    // nothing.
    if (!pEvent || pEvent->GetArpeggio())
        return nullptr;
    const std::uint32_t nId = NewChunkId(pTransaction, pEvent->GetMeasure());
    if (arpeggiochunk::IsRecording(pTransaction))
        pTransaction->Perform(new COpArpeggioIns(pEvent, nId, nKind));
    else
        (new CArpeggioChunk(nId, nKind))->SetVerticalEvent(pEvent);
    // The new arpeggio is fetched back from the event, because with a recording transaction the
    // operation creates it.
    return pEvent->GetArpeggio();
}

} // namespace bv
