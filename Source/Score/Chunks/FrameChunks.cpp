/*
 * Reads, writes and links barlines, jump symbols, time signatures, key signatures and clefs, and
 * keeps the two-way pointers between them and the bars and measures they apply to. Read stores
 * plain ids in rows of linked ids; Link later compares each offered object with those ids and
 * attaches the matches. AfterLoad then sorts the bars of time signatures and the measures of key
 * signatures, because the front entry is taken as the place where the signature starts. Removing
 * the last user of a barline or signature can delete the object from inside its own method, so the
 * returned flag must be checked before it is used again. Destructors clear the pointers that still
 * name the object.
 */
#include "Score/Chunks/FrameChunks.h"

#include "MIDI/MidiMeasure.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/System.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace bv {

namespace framechunks {

// Compares addresses only and never follows p, so a null or an object in the middle of its
// destruction can be passed; nothing happens when p is not listed.
template <class T> void EraseAll(std::vector<T*>& list, const T* p)
{
    list.erase(std::remove(list.begin(), list.end(), p), list.end());
}

// Attaching may be repeated, for example from both ends of a link, so a second append of the same
// pointer must change nothing.
template <class T> void AppendOnce(std::vector<T*>& list, T* p)
{
    if (std::find(list.begin(), list.end(), p) == list.end())
        list.push_back(p);
}

// A missing bar gets the largest index, so it sorts behind every real bar and cannot become the
// front entry while a real bar is listed.
int BarIndex(const CSystem* pBar)
{
    return pBar ? pBar->GetIndex() : std::numeric_limits<int>::max();
}

int MeasureBarIndex(const CMeasure* pMeasure)
{
    return pMeasure ? BarIndex(pMeasure->GetSystem()) : std::numeric_limits<int>::max();
}

// Stable by the key; each element's key is taken once (a bar's index is a
// search of its part's bars).
template <class T, class Key>
void SortByKey(std::vector<T*>& list, Key key)
{
    // Keys are computed once into pairs, because calling key inside the comparison would repeat
    // the bar search for every comparison.
    std::vector<std::pair<int, T*>> keyed;
    keyed.reserve(list.size());
    for (T* p : list)
        keyed.emplace_back(key(p), p);
    // Only the first member is compared: comparing whole pairs would order equal keys by address
    // and lose the existing order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const std::pair<int, T*>& a, const std::pair<int, T*>& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        list[i] = keyed[i].second;
}

// Appends p, known not to be in the list, and keeps the list in key order;
// an element that follows the last one in order is appended without sorting.
template <class T, class Key>
void AppendNewInOrder(std::vector<T*>& list, T* p, Key key)
{
    // Only the last element is compared, which is enough when the list is already sorted. With
    // keys 1, 4, 6, adding 8 just appends, while adding 5 appends and then sorts to 1, 4, 5, 6.
    const bool bInOrder = list.empty() || key(list.back()) <= key(p);
    list.push_back(p);
    if (!bInOrder)
        SortByKey(list, key);
}

// The same, once.
template <class T, class Key>
void AppendInOrder(std::vector<T*>& list, T* p, Key key)
{
    // An element that is already listed stays where it is; the list is not sorted again even if
    // its key has changed since.
    if (std::find(list.begin(), list.end(), p) == list.end())
        AppendNewInOrder(list, p, key);
}

void SortByBar(std::vector<CMeasure*>& measures)
{
    SortByKey(measures, MeasureBarIndex);
}

} // namespace framechunks

// --- CBarlineChunk -------------------------------------------------------------------

CBarlineChunk::CBarlineChunk(std::uint32_t id) : CChunk(EnfTag("brln"), id) {}

CBarlineChunk::CBarlineChunk(std::uint32_t id, CPart* pPart, int nKind)
    : CChunk(EnfTag("brln"), id), m_pPart(pPart), m_nKind(nKind)
{
}

CBarlineChunk::~CBarlineChunk()
{
    // DetachFromBarline takes the symbol out of m_jumps before deleting it, so the front changes
    // on each pass and the loop ends. Walking the vector with an iterator would break here.
    while (!m_jumps.empty())
        m_jumps.front()->DetachFromBarline(true);
    // Bars still naming the barline forget it.
    const std::vector<CSystem*> bars = m_bars;
    // The loop works on the copy and m_bars is already empty, so a change to the list while the
    // bars are updated cannot disturb it.
    m_bars.clear();
    for (CSystem* pBar : bars) {
        // Each side is tested separately, since one barline may be stored on both sides of a bar,
        // and a side that already holds another barline must keep it.
        if (pBar->GetBeginBarline() == this)
            pBar->StoreBarline(true, nullptr);
        if (pBar->GetEndBarline() == this)
            pBar->StoreBarline(false, nullptr);
    }
}

// Row 0 holds the id of the bar before and then of the bar after, row 1 the part id. Row 2 holds
// the jump symbol ids and gets its length in Read.
void CBarlineChunk::SizeLinkLists()
{
    CChunk::SizeLinkLists();
    m_linkedIds[0].resize(2);
    m_linkedIds[1].resize(1);
}

// The order and widths of the fields must match WriteBody. The id rows are indexed directly, so
// SizeLinkLists must have run before the first id is stored.
void CBarlineChunk::Read(EnfStreamReader& reader)
{
    CChunk::Read(reader);
    m_nKind = reader.ReadI32();
    m_linkedIds[0][0] = reader.ReadU32();
    m_linkedIds[0][1] = reader.ReadU32();
    m_linkedIds[1][0] = reader.ReadU32();
    const int nJumps = reader.ReadU16();
    IdRow& jumps = m_linkedIds[2];
    jumps.clear();
    // The error test stops the loop on a truncated stream instead of adding up to 65535
    // meaningless ids.
    for (int i = 0; i < nJumps && !reader.HasError(); ++i)
        jumps.push_back(reader.ReadU32());
    m_nAltEndings = reader.ReadU32();
    m_bAltEnd = reader.ReadU8() != 0 ? 1 : 0;
    // Records up to version 517 have no repeat count byte; reading one would shift every later
    // field. A newly made barline keeps its default of 2 then.
    if (reader.GetVersion() > 517)
        m_nRepeatCount = reader.ReadU8();
    m_nPageLayout = reader.ReadU8();
    m_bHidden = reader.ReadU8() != 0 ? 1 : 0;
}

void CBarlineChunk::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CChunk::WriteBody(writer, bSelectionOnly);
    writer.WriteI32(m_nKind);
    writer.WriteU32(m_pBefore ? m_pBefore->GetId() : 0);
    writer.WriteU32(m_pAfter ? m_pAfter->GetId() : 0);
    writer.WriteU32(m_pPart ? m_pPart->GetId() : 0);
    // The symbols are filtered into a separate list first, because their count precedes the ids
    // and must match the number of ids that follow.
    std::vector<CJumpChunk*> jumps;
    for (CJumpChunk* pJump : m_jumps) {
        if (!bSelectionOnly || pJump->IsChanged())
            jumps.push_back(pJump);
    }
    // The count has 16 bits, so the count and the loop below both stop at 65535; otherwise a
    // reader would take surplus ids for the next fields.
    writer.WriteU16(static_cast<std::uint16_t>(std::min<std::size_t>(jumps.size(), 0xFFFF)));
    for (std::size_t i = 0; i < jumps.size() && i < 0xFFFF; ++i)
        writer.WriteU32(jumps[i]->GetId());
    writer.WriteU32(m_nAltEndings);
    writer.WriteU8(m_bAltEnd ? 1 : 0);
    writer.WriteU8(static_cast<std::uint8_t>(m_nRepeatCount));
    writer.WriteU8(static_cast<std::uint8_t>(m_nPageLayout));
    writer.WriteU8(m_bHidden ? 1 : 0);
}

void CBarlineChunk::WriteDependents(EnfStreamWriter& writer, bool bSelectionOnly)
{
    for (CJumpChunk* pJump : m_jumps) {
        // This is the same condition as in WriteBody, so a selection's symbol records agree with
        // the ids its barline lists.
        if (!bSelectionOnly || pJump->IsChanged())
            pJump->WriteChunk(writer, bSelectionOnly);
    }
}

void CBarlineChunk::Link(CScoreObject* pObject)
{
    if (!pObject)
        return;
    const auto& rows = GetLinkedIdRows();
    // Link uses rows 0 to 2, so nothing is bound until all three exist.
    if (rows.size() < 3)
        return;
    const std::uint32_t tag = pObject->GetTag();
    const std::uint32_t id = pObject->GetId();
    if (tag == EnfTag("syst")) {
        auto* pBar = static_cast<CSystem*>(pObject);
        // The two tests are independent: a bar whose id stands in both slots is attached on both
        // sides.
        if (rows[0].size() > 0 && rows[0][0] == id)
            AttachToSystem(pBar, false);
        if (rows[0].size() > 1 && rows[0][1] == id)
            AttachToSystem(pBar, true);
    } else if (tag == EnfTag("part")) {
        if (!rows[1].empty() && rows[1][0] == id)
            m_pPart = static_cast<CPart*>(pObject);
    } else if (tag == EnfTag("repe")) {
        // The symbol sets both directions of the link. CJumpChunk::Link may make the same
        // connection from its side, which is harmless because attaching twice adds no duplicate.
        if (std::find(rows[2].begin(), rows[2].end(), id) != rows[2].end())
            static_cast<CJumpChunk*>(pObject)->AttachToBarline(this);
    }
}

void CBarlineChunk::Gather(EnfObjectList& list)
{
    for (CJumpChunk* pJump : m_jumps)
        pJump->Gather(list);
    CChunk::Gather(list);
}

void CBarlineChunk::AttachToSystem(CSystem* pBar, bool bAsBegin)
{
    if (!pBar)
        return;
    CBarlineChunk* pOld = bAsBegin ? pBar->GetBeginBarline() : pBar->GetEndBarline();
    // DetachFromSystem drops the bar from the old barline on both sides, not just the one being
    // replaced. It may also delete the old barline, so pOld must not be used after this call.
    if (pOld && pOld != this)
        pOld->DetachFromSystem(pBar, nullptr);
    pBar->StoreBarline(bAsBegin, this);
    if (bAsBegin)
        m_pAfter = pBar;
    else
        m_pBefore = pBar;
    framechunks::AppendOnce(m_bars, pBar);
}

bool CBarlineChunk::DetachFromSystem(CSystem* pBar, ReleasedList* pReleased)
{
    if (!pBar)
        return false;
    framechunks::EraseAll(m_bars, pBar);
    if (m_pBefore == pBar)
        m_pBefore = nullptr;
    if (m_pAfter == pBar)
        m_pAfter = nullptr;
    if (pBar->GetBeginBarline() == this)
        pBar->StoreBarline(true, nullptr);
    if (pBar->GetEndBarline() == this)
        pBar->StoreBarline(false, nullptr);
    // The barline lives as long as a bar uses it: a barline between two bars survives losing the
    // first and goes with the second.
    if (!m_bars.empty() || m_pBefore || m_pAfter)
        return false;
    // The symbols are listed here because the destructor deletes them along with the barline. The
    // entries must be added before the delete, and afterwards they name objects that no longer
    // exist.
    if (pReleased) {
        for (CJumpChunk* pJump : m_jumps)
            pReleased->push_back(pJump);
        pReleased->push_back(this);
    }
    delete this;
    return true;
}

void CBarlineChunk::MergeWith(CBarlineChunk* pOther)
{
    if (!pOther || pOther == this)
        return;
    // The endings are a bit set: 1 merged with 2 gives 3. The kind, the hidden flag and the bar
    // links of this barline stay as they are.
    m_nAltEndings |= pOther->m_nAltEndings;
    m_nRepeatCount = std::max(m_nRepeatCount, pOther->m_nRepeatCount);
    if (pOther->m_bAltEnd)
        m_bAltEnd = 1;
    // Each AttachToBarline removes the symbol from the other barline's list, which is what ends
    // this loop. The other barline itself is left alive, without symbols.
    while (!pOther->m_jumps.empty())
        pOther->m_jumps.front()->AttachToBarline(this);
}

int CBarlineChunk::GetParameter(int nIndex) const
{
    switch (nIndex) {
    case 0:
        return m_nKind;
    case 1:
        return IsHidden() ? 1 : 0;
    case 2:
        return m_nPageLayout;
    case 3:
        return m_nRepeatCount;
    default:
        return 0;
    }
}

void CBarlineChunk::SetParameter(int nIndex, int nValue)
{
    switch (nIndex) {
    case 0:
        m_nKind = nValue;
        break;
    case 1:
        SetHidden(nValue != 0);
        break;
    case 2:
        // The setting is kept to the one byte that its record has room for, so memory and file
        // agree: 300 is stored as 44. The repeat count below follows the same rule.
        m_nPageLayout = nValue & 0xFF;
        break;
    case 3:
        m_nRepeatCount = nValue & 0xFF;
        break;
    default:
        break;
    }
}

CJumpChunk* CBarlineChunk::FindJumpSymbol(std::uint32_t nId) const
{
    for (CJumpChunk* pJump : m_jumps) {
        if (pJump->GetId() == nId)
            return pJump;
    }
    return nullptr;
}

bool CBarlineChunk::HasJumpSymbol(int nKind) const
{
    return std::any_of(m_jumps.begin(), m_jumps.end(), [nKind](const CJumpChunk* p) { return p->GetKind() == nKind; });
}

CJumpChunk* CBarlineChunk::GetJumpSymbol(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetJumpCount() ? m_jumps[static_cast<std::size_t>(nIndex)] : nullptr;
}

// Changes the list only and leaves the symbol's own barline pointer alone; AttachToBarline is the
// call that sets both directions.
void CBarlineChunk::AddJumpSymbol(CJumpChunk* pJump)
{
    if (pJump)
        framechunks::AppendOnce(m_jumps, pJump);
}

void CBarlineChunk::RemoveJumpSymbol(CJumpChunk* pJump)
{
    framechunks::EraseAll(m_jumps, pJump);
}

void CBarlineChunk::UnmarkAll()
{
    Unmark();
    for (CJumpChunk* pJump : m_jumps)
        pJump->Unmark();
}

void CBarlineChunk::SetLinkIds(std::uint32_t nPartId, std::uint32_t nBeforeId, std::uint32_t nAfterId)
{
    // A barline that was not read from a stream may not have its id rows yet, so they are sized
    // before being indexed.
    if (m_linkedIds.size() != 3 || m_linkedIds[0].size() < 2 || m_linkedIds[1].empty())
        SizeLinkLists();
    m_linkedIds[1][0] = nPartId;
    // A zero keeps the id from an earlier call, so the two bars can be given in separate calls.
    // The part id above is overwritten each time, even by zero.
    if (nBeforeId != 0)
        m_linkedIds[0][0] = nBeforeId;
    if (nAfterId != 0)
        m_linkedIds[0][1] = nAfterId;
}

// Several codes share one kind. Codes without a case, such as 128 to 130 and 141, give a single
// barline, and the two kinds that combine a double or final line with a begin repeat are never
// returned.
int BarlineKindFromSymbol(int nCode)
{
    switch (nCode) {
    case 131:
    case 146:
        return BARLINE_DOUBLE;
    case 132:
    case 133:
    case 142:
        return BARLINE_FINAL;
    case 134:
    case 136:
    case 143:
        return BARLINE_BEGIN_REPEAT;
    case 135:
    case 137:
    case 144:
        return BARLINE_END_REPEAT;
    case 138:
    case 139:
    case 140:
    case 145:
        return BARLINE_END_BEGIN_REPEAT;
    default:
        return BARLINE_SINGLE;
    }
}

// --- CJumpChunk -------------------------------------------------------------------------

CJumpChunk::CJumpChunk(std::uint32_t id, int nKind) : CChunk(EnfTag("repe"), id), m_nKind(nKind) {}

CJumpChunk::~CJumpChunk()
{
    // Without this the barline would keep a dangling pointer. When DetachFromBarline does the
    // deleting, m_pBarline is already null and this step is skipped.
    if (m_pBarline)
        m_pBarline->RemoveJumpSymbol(this);
}

void CJumpChunk::SizeLinkLists()
{
    CChunk::SizeLinkLists();
    m_linkedIds[0].resize(1);
}

void CJumpChunk::Read(EnfStreamReader& reader)
{
    CChunk::Read(reader);
    m_nKind = reader.ReadU8();
    // Only the id is known here; m_pBarline stays unset until Link is offered the barline that has
    // it.
    m_linkedIds[0][0] = reader.ReadU32();
    m_nOffset = reader.ReadI32();
    m_nPosition = reader.ReadI32();
    m_bHidden = reader.ReadU8() != 0 ? 1 : 0;
}

void CJumpChunk::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CChunk::WriteBody(writer, bSelectionOnly);
    writer.WriteU8(static_cast<std::uint8_t>(m_nKind));
    writer.WriteU32(m_pBarline ? m_pBarline->GetId() : 0);
    writer.WriteI32(m_nOffset);
    writer.WriteI32(m_nPosition);
    writer.WriteU8(m_bHidden ? 1 : 0);
}

void CJumpChunk::Link(CScoreObject* pObject)
{
    const auto& rows = GetLinkedIdRows();
    if (pObject && pObject->GetTag() == EnfTag("brln") && !rows.empty() && !rows[0].empty()
        && rows[0][0] == pObject->GetId())
        AttachToBarline(static_cast<CBarlineChunk*>(pObject));
}

void CJumpChunk::AttachToBarline(CBarlineChunk* pBarline)
{
    // The symbol leaves its old barline first, so it is never in two lists. Passing null just
    // detaches it, and passing the current barline leaves the list unchanged.
    if (m_pBarline && m_pBarline != pBarline)
        m_pBarline->RemoveJumpSymbol(this);
    m_pBarline = pBarline;
    if (pBarline)
        pBarline->AddJumpSymbol(this);
}

void CJumpChunk::DetachFromBarline(bool bDelete)
{
    if (m_pBarline) {
        m_pBarline->RemoveJumpSymbol(this);
        m_pBarline = nullptr;
    }
    // With bDelete the object is gone on return, so callers must not touch it again.
    if (bDelete)
        delete this;
}

void CJumpChunk::SetBarlineId(std::uint32_t nId)
{
    if (m_linkedIds.size() != 3 || m_linkedIds[0].empty())
        SizeLinkLists();
    m_linkedIds[0][0] = nId;
}

// --- CTimeSignatureChunk -------------------------------------------------------------------

CTimeSignatureChunk::CTimeSignatureChunk(std::uint32_t id) : CChunk(EnfTag("tmsg"), id) {}

CTimeSignatureChunk::~CTimeSignatureChunk()
{
    // Bars still naming the signature forget it.
    for (CSystem* pBar : m_bars) {
        // A bar that has since taken another signature keeps it. Unlike RemoveSystem, this does
        // not sync the bars' MIDI side.
        if (pBar->GetTimeSignature() == this)
            pBar->StoreTimeSignature(nullptr);
    }
}

void CTimeSignatureChunk::Read(EnfStreamReader& reader)
{
    CChunk::Read(reader);
    m_nNumerator = reader.ReadI32();
    m_nDenominator = reader.ReadI32();
    m_bCourtesy = reader.ReadU8() != 0 ? 1 : 0;
    m_bHidden = reader.ReadU8() != 0 ? 1 : 0;
}

void CTimeSignatureChunk::AfterLoad()
{
    // Bars added without sorting stand in order of arrival, but IsFirstSystem and GetFirstSystem
    // rely on the lowest bar being at the front.
    SortSystems();
}

void CTimeSignatureChunk::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CChunk::WriteBody(writer, bSelectionOnly);
    writer.WriteI32(m_nNumerator);
    writer.WriteI32(m_nDenominator);
    writer.WriteU8(m_bCourtesy ? 1 : 0);
    writer.WriteU8(m_bHidden ? 1 : 0);
}

void CTimeSignatureChunk::AddSystem(CSystem* pBar, bool bSort)
{
    if (!pBar)
        return;
    // Without bSort the bar is simply put last, so a caller adding many bars this way has to call
    // SortSystems afterwards.
    if (bSort)
        framechunks::AppendInOrder(m_bars, pBar, framechunks::BarIndex);
    else
        framechunks::AppendOnce(m_bars, pBar);
    pBar->AttachTimeSignature(this);
    // The MIDI side is synced last, once the bar has been given the new signature.
    pBar->SyncMidiSystem();
}

bool CTimeSignatureChunk::RemoveSystem(CSystem* pBar, bool bDeleteWhenEmpty)
{
    // A null bar skips straight to the test below, so the call can also be used to delete a
    // signature that no bar uses.
    if (pBar) {
        framechunks::EraseAll(m_bars, pBar);
        if (pBar->GetTimeSignature() == this)
            pBar->StoreTimeSignature(nullptr);
        pBar->SyncMidiSystem();
    }
    if (bDeleteWhenEmpty && m_bars.empty()) {
        delete this;
        return true;
    }
    return false;
}

void CTimeSignatureChunk::SetSignature(int nNumerator, int nDenominator, bool bCourtesy)
{
    m_nNumerator = nNumerator;
    m_nDenominator = nDenominator;
    m_bCourtesy = bCourtesy ? 1 : 0;
    // The new values must be stored before this loop, since each bar is synced while the signature
    // already holds them.
    for (CSystem* pBar : m_bars)
        pBar->SyncMidiSystem();
}

std::int32_t CTimeSignatureChunk::GetMeasureLength() const
{
    // The default signature, 4 over 0, takes this path and gets a whole note, 172032 units.
    if (m_nDenominator == 0)
        return kWholeNote;
    // Only damaged values give a length that is not positive or too large.
    const std::int64_t nLength = static_cast<std::int64_t>(m_nNumerator) * kWholeNote / m_nDenominator;
    if (nLength <= 0 || nLength > std::numeric_limits<std::int32_t>::max())
        return kWholeNote;
    return static_cast<std::int32_t>(nLength);
}

void CTimeSignatureChunk::GetValues(int& nNumerator, int& nDenominator) const
{
    nNumerator = m_nNumerator;
    // So 4 over 0 reads as 4/4 and 2 over 0 as 2/2.
    nDenominator = m_nDenominator != 0 ? m_nDenominator : m_nNumerator;
}

bool CTimeSignatureChunk::IsFirstSystem(const CSystem* pBar) const
{
    return pBar && !m_bars.empty() && m_bars.front() == pBar;
}

void CTimeSignatureChunk::SortSystems()
{
    framechunks::SortByKey(m_bars, framechunks::BarIndex);
}

// --- CKeySignatureChunk ----------------------------------------------------------------------

CKeySignatureChunk::CKeySignatureChunk(std::uint32_t id) : CChunk(EnfTag("kysg"), id) {}

CKeySignatureChunk::~CKeySignatureChunk()
{
    // A neighbour is changed only if it still points back here. The two neighbours are not joined
    // to each other, so whoever keeps the chain has to relink them.
    if (m_pPrevious && m_pPrevious->m_pNext == this)
        m_pPrevious->m_pNext = nullptr;
    if (m_pNext && m_pNext->m_pPrevious == this)
        m_pNext->m_pPrevious = nullptr;
    // The measures are visited through a copy and the member is emptied first, so a list change
    // caused by updating a measure cannot upset the loop.
    const std::vector<CMeasure*> measures = m_measures;
    m_measures.clear();
    for (CMeasure* pMeasure : measures) {
        if (pMeasure->GetKeySignatureChunk() == this)
            pMeasure->SetKeySignatureChunk(nullptr);
        if (CMidiMeasure* pMidiMeasure = pMeasure->GetMidiMeasure())
            pMidiMeasure->RemoveKeySignature();
    }
}

void CKeySignatureChunk::Read(EnfStreamReader& reader)
{
    CChunk::Read(reader);
    m_nFamily = reader.ReadU8();
    m_nCount = reader.ReadU8();
    m_bCourtesy = reader.ReadU8() != 0 ? 1 : 0;
    m_bHidden = reader.ReadU8() != 0 ? 1 : 0;
}

void CKeySignatureChunk::AfterLoad()
{
    SortMeasures();
}

void CKeySignatureChunk::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CChunk::WriteBody(writer, bSelectionOnly);
    writer.WriteU8(m_nFamily);
    writer.WriteU8(m_nCount);
    writer.WriteU8(m_bCourtesy ? 1 : 0);
    writer.WriteU8(m_bHidden ? 1 : 0);
}

void CKeySignatureChunk::AddMeasure(CMeasure* pMeasure)
{
    if (!pMeasure)
        return;
    // A measure in the list points at this key (it leaves the list whenever
    // it points elsewhere), so one that does not is not listed.
    const bool bMaybeListed = pMeasure->GetKeySignatureChunk() == this;
    // The test above has to come before this call, because afterwards the measure names this key
    // in every case and the test would tell nothing.
    pMeasure->SetKeySignatureChunk(this);
    if (bMaybeListed)
        framechunks::AppendInOrder(m_measures, pMeasure, framechunks::MeasureBarIndex);
    else
        framechunks::AppendNewInOrder(m_measures, pMeasure, framechunks::MeasureBarIndex);
    if (CMidiMeasure* pMidiMeasure = pMeasure->GetMidiMeasure())
        pMidiMeasure->SetKeySignature(GetMidiKey(), 0);
}

bool CKeySignatureChunk::RemoveMeasure(CMeasure* pMeasure, bool bDeleteWhenUnused, ReleasedList* pReleased)
{
    if (pMeasure) {
        if (pMeasure->GetKeySignatureChunk() == this)
            pMeasure->SetKeySignatureChunk(nullptr);
        framechunks::EraseAll(m_measures, pMeasure);
        if (CMidiMeasure* pMidiMeasure = pMeasure->GetMidiMeasure())
            pMidiMeasure->RemoveKeySignature();
    }
    // A null measure with bDeleteWhenUnused deletes a key that no measure uses. The pointer goes
    // into the released list before the delete and serves only to identify the key after it.
    if (bDeleteWhenUnused && m_measures.empty()) {
        if (pReleased)
            pReleased->push_back(this);
        delete this;
        return true;
    }
    return false;
}

void CKeySignatureChunk::SetKey(int nCount, int nFamily, bool bCourtesy)
{
    // Count and family are cut to one byte each, as in the record, and are stored before
    // GetMidiKey is called below because it reads the fields.
    m_nCount = static_cast<std::uint8_t>(nCount);
    m_nFamily = static_cast<std::uint8_t>(nFamily);
    m_bCourtesy = bCourtesy ? 1 : 0;
    if (CMeasure* pFirst = GetFirstMeasure()) {
        if (CMidiMeasure* pMidiMeasure = pFirst->GetMidiMeasure())
            pMidiMeasure->SetKeySignature(GetMidiKey(), 0);
    }
}

bool CKeySignatureChunk::StartsIn(const CMeasure* pMeasure) const
{
    return pMeasure && !m_measures.empty() && m_measures.front() == pMeasure;
}

// Three sharps give 3 and three flats give -3; a family that is neither gives 0 whatever the
// count.
int CKeySignatureChunk::GetMidiKey() const
{
    if (m_nFamily == kKeySharps)
        return m_nCount;
    if (m_nFamily == kKeyFlats)
        return -static_cast<int>(m_nCount);
    return 0;
}

void CKeySignatureChunk::FillAccidentals(std::int32_t* pTable) const
{
    // Steps count from C = 0, in the order in which accidentals are added: sharps F C G D A E B,
    // flats the reverse.
    static const int sharps[7] = {3, 0, 4, 1, 5, 2, 6};
    static const int flats[7] = {6, 2, 5, 1, 4, 0, 3};
    if (!pTable)
        return;
    const bool bSharps = m_nFamily == kKeySharps;
    const int* pOrder = bSharps ? sharps : flats;
    // Both tables have seven entries, so a larger count from a record must not index beyond them.
    const int nCount = std::min<int>(m_nCount, 7);
    for (int i = 0; i < nCount; ++i) {
        // Two sharps set steps 3 and 0 in each octave: entries 3, 10, up to 73, and 0, 7, up to
        // 70. Other entries are not written, so the caller must have cleared the table.
        for (int octave = 0; octave < 11; ++octave)
            pTable[pOrder[i] + 7 * octave] = bSharps ? 1 : -1;
    }
}

void CKeySignatureChunk::SortMeasures()
{
    framechunks::SortByBar(m_measures);
}

// --- CClefChunk -------------------------------------------------------------------------------

CClefChunk::CClefChunk(std::uint32_t id) : CMeasureChunk(id, EnfTag("clef")) {}

CClefChunk::~CClefChunk()
{
    // Both lists are copied and emptied before any measure is changed, so a measure that comes
    // back to RemoveMeasure finds nothing and the loops stay valid.
    const std::vector<CMeasure*> starting = m_starting;
    const std::vector<CMeasure*> ending = m_ending;
    m_starting.clear();
    m_ending.clear();
    for (CMeasure* pMeasure : starting) {
        if (pMeasure->GetClefChunk() == this)
            pMeasure->SetClefChunk(nullptr);
    }
    for (CMeasure* pMeasure : ending) {
        if (pMeasure->GetEndClefChunk() == this)
            pMeasure->SetEndClefChunk(nullptr);
    }
    ReleaseVerticalEvents();
}

void CClefChunk::ReleaseVerticalEvents()
{
    std::vector<CVeBaseChunk*> events;
    // The swap empties m_events first, so an event that calls RemoveVerticalEvent while forgetting
    // the clef does not alter the vector being walked.
    events.swap(m_events);
    for (CVeBaseChunk* pEvent : events)
        pEvent->ForgetClef(this);
}

void CClefChunk::AddVerticalEvent(CVeBaseChunk* pEvent)
{
    if (pEvent && std::find(m_events.begin(), m_events.end(), pEvent) == m_events.end())
        m_events.push_back(pEvent);
}

void CClefChunk::RemoveVerticalEvent(CVeBaseChunk* pEvent)
{
    framechunks::EraseAll(m_events, pEvent);
}

bool CClefChunk::DetachMeasure(CMeasure* pMeasure, bool bDelete, ReleasedList* pReleased)
{
    // The events are released before the base call because that call may delete the clef.
    // Detaching a measure other than the clef's own leaves them attached.
    if (pMeasure && pMeasure == m_pMeasure)
        ReleaseVerticalEvents();
    return CMeasureChunk::DetachMeasure(pMeasure, bDelete, pReleased);
}

void CClefChunk::Read(EnfStreamReader& reader)
{
    CMeasureChunk::Read(reader);
    m_nKind = reader.ReadU8();
    m_bHidden = reader.ReadU8() != 0 ? 1 : 0;
    m_stringPitches.clear();
    // Records before version 585 carry no tuning. The list then stays empty and GetTabStringPitch
    // answers with the default tuning.
    if (reader.GetVersion() >= 585) {
        const int nCount = reader.ReadU8();
        for (int i = 0; i < nCount && !reader.HasError(); ++i)
            m_stringPitches.push_back(reader.ReadU8());
    }
}

void CClefChunk::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CMeasureChunk::WriteBody(writer, bSelectionOnly);
    writer.WriteU8(static_cast<std::uint8_t>(m_nKind));
    writer.WriteU8(m_bHidden ? 1 : 0);
    // One byte is enough: Read takes at most 255 strings and StoreTabStringPitch refuses an index
    // above 254.
    writer.WriteU8(static_cast<std::uint8_t>(m_stringPitches.size()));
    for (std::int32_t nPitch : m_stringPitches)
        writer.WriteU8(static_cast<std::uint8_t>(nPitch));
}

// Only a measure taking this clef (its clef pointer changing to this one)
// comes here, so it is not listed yet and needs no search: a staff's
// clefs are set again bar by bar on every load.
void CClefChunk::AddMeasure(CMeasure* pMeasure, int nList)
{
    if (!pMeasure)
        return;
    std::vector<CMeasure*>& list = nList == 0 ? m_starting : m_ending;
    // Measures arriving in bar order are appended without a sort; only one whose bar lies before
    // the last entry's causes sorting.
    const bool bInOrder =
        list.empty() || framechunks::MeasureBarIndex(list.back()) <= framechunks::MeasureBarIndex(pMeasure);
    list.push_back(pMeasure);
    if (!bInOrder)
        framechunks::SortByBar(list);
}

// A measure is listed once: the match found from the end is the only one
// (a staff clearing its measures from the last one erases at the end).
void CClefChunk::RemoveMeasure(CMeasure* pMeasure, int nList)
{
    std::vector<CMeasure*>& list = nList == 0 ? m_starting : m_ending;
    const auto it = std::find(list.rbegin(), list.rend(), pMeasure);
    // A reverse iterator's base is the element after the one it refers to, so it is advanced once
    // to make base() name the match itself.
    if (it != list.rend())
        list.erase(std::next(it).base());
}

int CClefChunk::GetTabStringPitch(int nString) const
{
    if (nString < 0)
        return 0;
    // The fallback works per string: with a stored tuning of four strings, string 4 still comes
    // from the default. A clef without a measure counts as having five lines.
    if (nString < GetTabStringCount())
        return m_stringPitches[static_cast<std::size_t>(nString)];
    const int nLines = m_pMeasure ? m_pMeasure->GetParam(MEASUREPARAM_LINE_COUNT) : 5;
    return DefaultTabStringPitch(nLines, nString);
}

void CClefChunk::StoreTabStringPitch(int nString, int nPitch)
{
    // The record keeps the string count in one byte.
    if (nString < 0 || nString > 254)
        return;
    // Storing string 3 in an empty tuning creates four entries, with 0 for strings 0 to 2. Those
    // zeros then count as stored pitches and hide the default tuning for these strings.
    if (nString >= GetTabStringCount())
        m_stringPitches.resize(static_cast<std::size_t>(nString) + 1, 0);
    m_stringPitches[static_cast<std::size_t>(nString)] = nPitch;
}

} // namespace bv
