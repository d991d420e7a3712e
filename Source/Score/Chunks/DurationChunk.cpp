/*
 * Carries the rhythmic elements' common behaviour: their voice slot, written and played length,
 * fermata, tuplet membership and MIDI performers. Undoable edits perform an operation when the
 * transaction is recording and otherwise change the element directly; the direct setters also
 * refresh layout, tremolo partner and performers. Measure and position are reached through the
 * vertical event, so without an event there is no measure and much of the work is skipped. Voice
 * changes spread to beam, tuplets and tied stems, and end at elements that already hold the voice.
 * The element owns its fermata performer, velocity modifier and articulation groups and deletes
 * them with itself.
 */
#include "Score/Chunks/DurationChunk.h"

#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNoteGroup.h"
#include "Score/Chunks/BeamChunk.h"
#include "Score/Chunks/DurationOperations.h"
#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "SettingsServices.h"

#include <algorithm>

namespace bv {

namespace durationchunk {

// A null transaction counts as not recording, so callers may pass none to get the direct change
// without undo.
bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

} // namespace durationchunk

namespace durationperformers {

constexpr UINT kSettingVelocityAsModulation = 1825;
constexpr UINT kSettingFermataTempo = 1066;
constexpr int kDefaultFermataTempo = 50;

// The application's fermata tempo; without settings the default.
std::int8_t DefaultFermataTempo()
{
    const int nTempo = GetAppSettingInt(kSettingFermataTempo);
    // A negative setting selects the default of 50; zero is a value of its own and is kept.
    return static_cast<std::int8_t>(nTempo >= 0 ? std::min(nTempo, 255) : kDefaultFermataTempo);
}

MidiPerformerFactory& FermataFactory()
{
    // Built on the first call, so a factory can be registered during static initialization in any
    // order.
    static MidiPerformerFactory factory;
    return factory;
}

MidiPerformerFactory& ModifierFactory()
{
    static MidiPerformerFactory factory;
    return factory;
}

void Destroy(CMidiNoteGroup*& pGroup)
{
    // The caller's pointer is cleared before Detach, so code that Detach runs back into the
    // element no longer finds the group. Null is accepted.
    if (CMidiNoteGroup* p = pGroup) {
        pGroup = nullptr;
        p->Detach();
        delete p;
    }
}

// Render order of the articulation groups.
bool RendersBefore(const CMidiNoteGroup* a, const CMidiNoteGroup* b)
{
    const int nClassA = CMidiNoteGroup::PrecedenceClass(a->GetKind());
    const int nClassB = CMidiNoteGroup::PrecedenceClass(b->GetKind());
    // Two groups of the same class and kind compare as neither before the other, as a sort
    // requires.
    return nClassA != nClassB ? nClassA < nClassB : a->GetKind() < b->GetKind();
}

} // namespace durationperformers

// The fermata tempo comes from the application setting and replaces the member's initial 50. The
// kind is stored unchecked, while the dots are held to 0 to 6.
CDurationChunk::CDurationChunk(std::uint32_t tag, std::uint32_t id, int nKind, int nDots)
    : CChunk(tag, id), m_nKind(nKind), m_nDots(std::clamp(nDots, 0, kMaxDots)),
      m_nFermataTempo(durationperformers::DefaultFermataTempo())
{
}

// The previous factory is returned so that the caller can put it back. Performers already made
// stay; the factory is next asked when SetFermata needs a new one.
MidiPerformerFactory SetMidiFermataFactory(MidiPerformerFactory factory)
{
    MidiPerformerFactory previous = std::move(durationperformers::FermataFactory());
    durationperformers::FermataFactory() = std::move(factory);
    return previous;
}

MidiPerformerFactory SetMidiVelocityModifierFactory(MidiPerformerFactory factory)
{
    MidiPerformerFactory previous = std::move(durationperformers::ModifierFactory());
    durationperformers::ModifierFactory() = std::move(factory);
    return previous;
}

CDurationChunk::~CDurationChunk()
{
    // Every tuplet forgets the element.
    const std::vector<ITupletRatio*> tuplets = std::move(m_tuplets);
    // The list was moved out first, so a RemoveTuplet call coming back from RemoveMember cannot
    // disturb this walk. The vertical event is not told here; Detach(true) leaves the slot before
    // it deletes.
    for (ITupletRatio* pTuplet : tuplets) {
        if (auto* pData = dynamic_cast<CLongChunkData*>(pTuplet))
            pData->RemoveMember(this);
    }
    durationperformers::Destroy(m_pMidiFermata);
    durationperformers::Destroy(m_pVelocityModifier);
    RemoveAllArticulationGroups();
}

void CDurationChunk::AddArticulationGroup(CMidiNoteGroup* pGroup)
{
    if (!pGroup || std::find(m_articulationGroups.begin(), m_articulationGroups.end(), pGroup)
                       != m_articulationGroups.end())
        return;
    m_articulationGroups.push_back(pGroup);
    // Stable, so groups that compare equal keep the order in which they were added.
    std::stable_sort(m_articulationGroups.begin(), m_articulationGroups.end(), durationperformers::RendersBefore);
}

void CDurationChunk::RemoveArticulationGroup(CMidiNoteGroup* pGroup)
{
    const auto it = std::find(m_articulationGroups.begin(), m_articulationGroups.end(), pGroup);
    if (it != m_articulationGroups.end())
        m_articulationGroups.erase(it);
}

void CDurationChunk::RemoveAllArticulationGroups()
{
    std::vector<CMidiNoteGroup*> groups;
    // The member list is empty before the first group is destroyed, so a RemoveArticulationGroup
    // call made during Detach finds nothing and cannot upset the loop.
    groups.swap(m_articulationGroups);
    for (CMidiNoteGroup*& pGroup : groups)
        durationperformers::Destroy(pGroup);
}

void CDurationChunk::UpdatePerformers()
{
    // The velocity modifier is not queued here; UpdateVelocityModifier does that.
    for (CMidiNoteGroup* pGroup : m_articulationGroups)
        pGroup->QueueMeasures();
    if (m_pMidiFermata)
        m_pMidiFermata->QueueMeasures();
}

bool CDurationChunk::IsFirstInBeam() const
{
    const CLongChunkData* pBeam = GetBeam();
    return pBeam && pBeam->GetFirstMember() == this;
}

void CDurationChunk::UpdateVelocityModifier()
{
    if (GetTag() != EnfTag("stem"))
        return;
    // Zero and negative answers both count as off, and a modifier made earlier is then deleted.
    if (GetAppSettingInt(durationperformers::kSettingVelocityAsModulation) <= 0) {
        RemoveVelocityModifier();
        return;
    }
    // Made once and kept. Without a registered factory the stem simply has none.
    if (!m_pVelocityModifier && durationperformers::ModifierFactory())
        m_pVelocityModifier = durationperformers::ModifierFactory()(this);
    // An existing modifier is queued again too, so calling this also refreshes it.
    if (m_pVelocityModifier)
        m_pVelocityModifier->QueueMeasures();
}

void CDurationChunk::RemoveVelocityModifier()
{
    durationperformers::Destroy(m_pVelocityModifier);
}

bool CDurationChunk::IsMarked() const
{
    // Marking the vertical event marks its elements as well.
    return CChunk::IsMarked() || (m_pEvent && m_pEvent->IsMarked());
}

void CDurationChunk::SizeLinkLists()
{
    CChunk::SizeLinkLists();
    // Row 0 has exactly one entry, the id of the vertical event: Read fills it and Link compares
    // against it.
    m_linkedIds[0].resize(1);
}

void CDurationChunk::Read(EnfStreamReader& reader)
{
    // The order and widths must match WriteBody field for field; a change in one alone shifts
    // whatever is read after it.
    CChunk::Read(reader);
    LinkedIdRow(0)[0] = reader.ReadU32();
    m_nVoice = reader.ReadI8();
    m_nPermanentVoice = reader.ReadI8();
    m_nKind = reader.ReadU16();
    // Dots beyond the largest count are clamped: the duration arithmetic
    // walks them.
    m_nDots = std::min<int>(reader.ReadU8(), kMaxDots);
    m_nDisplayVoice = reader.ReadU8();
    m_nFermata = static_cast<std::int8_t>(reader.ReadU8());
    m_nFermataTempo = static_cast<std::int8_t>(reader.ReadU8());
    m_bHidden = reader.ReadU8() != 0 ? 1 : 0;
    m_recog.Read(reader);
    // The voice serves as a slot index, so a value out of range becomes -1, which lets the event
    // choose any free slot.
    if (m_nVoice < -1 || m_nVoice >= kVoiceSlots)
        m_nVoice = -1;
}

void CDurationChunk::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CChunk::WriteBody(writer, bSelectionOnly);
    // An element without an event writes id 0.
    writer.WriteU32(m_pEvent ? m_pEvent->GetId() : 0);
    writer.WriteI8(static_cast<std::int8_t>(m_nVoice));
    writer.WriteI8(static_cast<std::int8_t>(m_nPermanentVoice));
    writer.WriteU16(static_cast<std::uint16_t>(m_nKind));
    writer.WriteU8(static_cast<std::uint8_t>(m_nDots));
    writer.WriteU8(m_nDisplayVoice);
    writer.WriteU8(static_cast<std::uint8_t>(m_nFermata));
    writer.WriteU8(static_cast<std::uint8_t>(m_nFermataTempo));
    writer.WriteU8(m_bHidden ? 1 : 0);
    m_recog.Write(writer);
}

void CDurationChunk::Link(CScoreObject* pObject)
{
    // The tag is tested before the static cast, and the first match stays. Only the pointer is
    // stored: the event's slot is still unfilled until SetVerticalEvent runs.
    if (pObject && pObject->GetTag() == EnfTag("vert") && !m_linkedIds.empty() && !m_linkedIds[0].empty()
        && pObject->GetId() == m_linkedIds[0][0] && !m_pEvent)
        m_pEvent = static_cast<CVerticalEventChunk*>(pObject);
}

void CDurationChunk::SetVoice(int nVoice)
{
    m_nVoice = nVoice;
    // 0 means unset. Voice 2 gives display voice 3, and later voice changes leave it alone; voice
    // -1 gives 0, so it stays unset.
    if (m_nDisplayVoice == 0)
        m_nDisplayVoice = static_cast<std::uint8_t>(nVoice + 1);
}

void CDurationChunk::ChangeVoice(EditTransaction* pTransaction, int nVoice)
{
    // Both voices must already match. This test is also what ends the recursion through beams,
    // tuplets and ties.
    if (nVoice == m_nVoice && nVoice == m_nPermanentVoice)
        return;
    // Without an event there is no slot to move between, and a voice out of range is ignored.
    if (!m_pEvent || nVoice < 0 || nVoice >= kVoiceSlots)
        return;
    if (durationchunk::IsRecording(pTransaction))
        pTransaction->Perform(new COpDurationChunkVoice(this, nVoice));
    else
        m_pEvent->MoveVoice(this, nVoice, m_nVoice);
    // Tested again because the operation or the move ran in between and may have changed the link.
    if (m_pEvent)
        m_pEvent->RevoiceForChange(nVoice, pTransaction);
    // The others follow only once this one holds the voice, so that a beam
    // or a tie chain that leads back here ends the walk.
    if (m_nVoice != nVoice || m_nPermanentVoice != nVoice)
        return;
    if (auto* pRealBeam = dynamic_cast<CBeamChunkData*>(GetBeam())) {
        pRealBeam->ChangeMembersVoice(pTransaction, nVoice);
    } else if (const CLongChunkData* pBeam = GetBeam()) {
        // Walked on a copy, since the calls below can change the beam. Members that name another
        // beam are left out.
        const std::vector<CChunk*> members = pBeam->GetMembers();
        for (CChunk* pMember : members) {
            if (pMember != this && pMember->GetBeam() == pBeam)
                pMember->ChangeVoice(pTransaction, nVoice);
        }
    }
    // A tuplet this element begins takes its voice.
    const std::vector<ITupletRatio*> tuplets = m_tuplets;
    for (ITupletRatio* pTuplet : tuplets) {
        auto* pData = dynamic_cast<CLongChunkData*>(pTuplet);
        // A tuplet that already has the voice is skipped, so a call coming back from it ends here.
        if (pData && pData->GetFirstMember() == this && pData->GetVoice() != nVoice)
            pData->ChangeVoice(pTransaction, nVoice);
    }
    if (const auto* pStem = dynamic_cast<const CStemChunk*>(this)) {
        CStemChunk* pBefore = pStem->GetTiedStem(0);
        CStemChunk* pAfter = pStem->GetTiedStem(1);
        // Each tied stem passes the change on along its own chain. With A, B and C tied and B
        // changed first, A calls B again, which returns at once because it already holds the
        // voice.
        for (CStemChunk* pTied : {pBefore, pAfter}) {
            if (pTied && pTied != this)
                pTied->ChangeVoice(pTransaction, nVoice);
        }
    }
}

void CDurationChunk::ChangePermanentVoice(EditTransaction* pTransaction, int nVoice)
{
    if (nVoice == m_nPermanentVoice)
        return;
    // Only the preference changes; the element stays in its slot. -1 stands for none and is
    // accepted here.
    if (durationchunk::IsRecording(pTransaction))
        pTransaction->Perform(new COpDurationChunkPermanentVoice(this, nVoice));
    else
        m_nPermanentVoice = nVoice;
    // The whole beam keeps one permanent voice (once this one holds it, so
    // that the walk ends).
    if (auto* pBeam = dynamic_cast<CBeamChunkData*>(GetBeam()); pBeam && m_nPermanentVoice == nVoice)
        pBeam->ChangeMembersPermanentVoice(pTransaction, nVoice);
}

void CDurationChunk::ClearPermanentVoice(EditTransaction* pTransaction)
{
    if (m_nPermanentVoice != -1)
        ChangePermanentVoice(pTransaction, -1);
}

std::int32_t CDurationChunk::GetEventPosition() const
{
    // Without an event the answer is 0, which is also a valid position.
    return m_pEvent ? m_pEvent->GetPosition() : 0;
}

int CDurationChunk::GetParam(int nIndex) const
{
    switch (nIndex) {
    case kParamDots:
        return m_nDots;
    case kParamDisplayVoice:
        return m_nDisplayVoice;
    case kParamDurationKind:
        return m_nKind;
    case kParamFermata:
        return m_nFermata;
    case kParamFermataTempo:
        return m_nFermataTempo;
    default:
        return 0;
    }
}

void CDurationChunk::SetParam(int nIndex, int nValue, int)
{
    // Dots, kind and fermata go through their setters, because those also update the tremolo
    // partner, the layout or the performer.
    switch (nIndex) {
    case kParamDots:
        SetDotCount(nValue);
        break;
    case kParamDisplayVoice:
        m_nDisplayVoice = static_cast<std::uint8_t>(nValue);
        if (m_pEvent)
            m_pEvent->RelayoutVoices();
        break;
    case kParamDurationKind:
        SetDurationKind(nValue);
        break;
    case kParamFermata:
        SetFermata(nValue);
        break;
    case kParamFermataTempo:
        m_nFermataTempo = static_cast<std::int8_t>(nValue);
        if (m_pMidiFermata) {
            // Queued before the flush; the other way round, the flush would run before the
            // fermata's measures are in the queue.
            m_pMidiFermata->QueueMeasures();
            if (CMeasure* pMeasure = GetMeasure(); pMeasure && pMeasure->GetMidiMeasure())
                pMeasure->GetMidiMeasure()->FlushPendingUpdates(false);
        }
        break;
    default:
        break;
    }
}

void CDurationChunk::ChangeDurationVisibility(EditTransaction* pTransaction, bool bHidden)
{
    if (!durationchunk::IsRecording(pTransaction)) {
        SetHidden(bHidden);
        return;
    }
    // Begin and End make the change an undo step of its own.
    pTransaction->Begin(kUndoChangeChunkVisibility);
    pTransaction->Perform(new COpHideDurationChunk(this, bHidden));
    pTransaction->End();
}

std::int64_t CDurationChunk::GetWrittenDuration() const
{
    // Each kind halves the one before: 1 is the breve at 344064, 2 the whole at 172032, 4 the
    // quarter at 43008. The mask keeps the shift count within 0 to 31, so kind 0 shifts by 31 and
    // yields 0.
    std::int64_t base = kBreveDuration >> ((m_nKind - 1) & 31);
    std::int64_t d = base;
    std::int64_t added = 0;
    // Adds two dots per pass and leaves d at the value of the second. A quarter with two dots adds
    // 21504 + 10752 and lasts 75264.
    for (int i = 0; i < m_nDots / 2; ++i) {
        added += d / 2;
        d /= 4;
        added += d;
    }
    // An odd last dot is half of d: the third dot of a quarter adds 5376, for 80640 in all.
    if (m_nDots % 2 != 0)
        added += d / 2;
    std::int64_t value = base + added;
    for (const ITupletRatio* pTuplet : m_tuplets) {
        const int nActual = pTuplet ? pTuplet->GetActualCount() : 0;
        // Nested tuplets multiply up. A quarter in a 3:2 triplet is 43008 x 2 / 3 = 28672, and
        // inside a further 5:4 it is 22937, rounded down. Multiplying first keeps precision, and
        // an actual count of 0 is skipped to avoid dividing by it.
        if (nActual > 0)
            value = value * pTuplet->GetNormalCount() / nActual;
    }
    // A tremolo element counts half its value: a half note of 86016 becomes 43008.
    if (IsTremolo())
        value /= 2;
    return value;
}

std::int32_t CDurationChunk::GetDuration(bool bNotated) const
{
    const std::int64_t value = GetWrittenDuration();
    // Grace notes answer the same with or without bNotated and ignore lead-in and time shift. From
    // an eighth of 21504, kind 1 plays two fifths, 8601, and kind 2 a third, 7168.
    switch (GetGraceKind()) {
    case 1:
        return static_cast<std::int32_t>(value * 6 / 15);
    case 2:
        return static_cast<std::int32_t>(value / 3);
    default:
        break;
    }
    if (bNotated)
        return static_cast<std::int32_t>(value);
    // A quarter of 43008 whose event has a grace lead-in of 8601 plays 34407. A positive time
    // shift shortens it further.
    const std::int64_t nLeadIn = m_pEvent ? m_pEvent->GetGraceLeadIn() : 0;
    return static_cast<std::int32_t>(value - (nLeadIn + m_nTimeShift));
}

void CDurationChunk::SetDots(EditTransaction* pTransaction, int nCount, bool bRelative)
{
    // Clamped after adding, so 5 dots plus 3 gives 6. The operation receives this absolute count,
    // not the difference.
    const int nResult = std::clamp(bRelative ? m_nDots + nCount : nCount, 0, kMaxDots);
    if (!durationchunk::IsRecording(pTransaction)) {
        SetParam(kParamDots, nResult, 0);
        return;
    }
    pTransaction->Begin(kUndoChangeDots);
    pTransaction->Perform(new COpStemParamChg(this, kParamDots, nResult));
    pTransaction->End();
}

void CDurationChunk::ChangeDisplayVoice(EditTransaction* pTransaction, int nValue)
{
    // The value is cut to a byte before it is recorded, so the operation carries what SetParam
    // would store.
    if (durationchunk::IsRecording(pTransaction))
        pTransaction->Perform(new COpStemParamChg(this, kParamDisplayVoice, static_cast<std::uint8_t>(nValue)));
    else
        SetParam(kParamDisplayVoice, nValue, 0);
}

void CDurationChunk::ChangeDurationKind(EditTransaction* pTransaction, int nKind)
{
    ChangeParameter(pTransaction, kParamDurationKind, nKind);
}

void CDurationChunk::ChangeFlagParameter(EditTransaction* pTransaction, int nValue)
{
    // The parameter set here is the fermata byte; 0 makes SetFermata delete the performer.
    ChangeParameter(pTransaction, kParamFermata, static_cast<std::int8_t>(nValue));
}

void CDurationChunk::ChangeParameter(EditTransaction* pTransaction, int nIndex, int nValue)
{
    // Opens no undo group, unlike SetDots; a caller that wants one brackets the call itself.
    if (durationchunk::IsRecording(pTransaction))
        pTransaction->Perform(new COpStemParamChg(this, static_cast<unsigned int>(nIndex), nValue));
    else
        SetParam(nIndex, nValue, 0);
}

void CDurationChunk::SetDotCount(int nCount)
{
    m_nDots = std::clamp(nCount, 0, kMaxDots);
    // The partner's count is written directly, not through its SetDotCount, which would call back
    // here.
    if (CDurationChunk* pPartner = GetTremoloPartner(); pPartner && pPartner != this
        && pPartner->m_nDots != m_nDots)
        pPartner->m_nDots = m_nDots;
    if (CMeasure* pMeasure = GetMeasure())
        pMeasure->UpdateLayout(false);
}

void CDurationChunk::SetDurationKind(int nKind)
{
    m_nKind = nKind;
    if (m_pEvent)
        m_pEvent->RelayoutVoices();
    // Both stems of a two-note tremolo take the kind; the walk is bounded.
    CDurationChunk* pPartner = GetTremoloPartner();
    // Stops at a partner that already has the kind. When the partner names this element in return,
    // the second step ends on it.
    for (int i = 0; i < 2 && pPartner && pPartner != this && pPartner->m_nKind != nKind; ++i) {
        pPartner->m_nKind = nKind;
        if (pPartner->m_pEvent)
            pPartner->m_pEvent->RelayoutVoices();
        pPartner = pPartner->GetTremoloPartner();
    }
}

void CDurationChunk::SetFermata(int nValue)
{
    m_nFermata = static_cast<std::int8_t>(nValue);
    // The value is stored first, so the element already reads 0 while the performer detaches.
    if (m_nFermata == 0) {
        durationperformers::Destroy(m_pMidiFermata);
        return;
    }
    const CMeasure* pMeasure = m_pEvent ? m_pEvent->GetMeasure() : nullptr;
    // A performer is made only when there is none, so going from one nonzero value to another
    // keeps it and just queues it again below.
    if (!m_pMidiFermata && pMeasure && pMeasure->GetMidiMeasure() && durationperformers::FermataFactory())
        m_pMidiFermata = durationperformers::FermataFactory()(this);
    if (m_pMidiFermata)
        m_pMidiFermata->QueueMeasures();
}

void CDurationChunk::RemoveTuplet(ITupletRatio* pTuplet)
{
    // Takes out every occurrence, since AddTuplet does not check for duplicates. The tuplet's own
    // member list is not touched.
    m_tuplets.erase(std::remove(m_tuplets.begin(), m_tuplets.end(), pTuplet), m_tuplets.end());
}

void CDurationChunk::MoveLongAnchors(EditTransaction* pTransaction, const std::vector<CLongChunkData*>& list,
                                     std::int32_t nPosition, bool bAnyMeasure, bool bExtendOnly, bool bStarts,
                                     bool bFewStay)
{
    // Anchors move to this element's measure, so without one there is nowhere to put them.
    CMeasure* pMeasure = GetMeasure();
    if (!pMeasure || list.empty())
        return;
    // Walked on a copy: a move may change the list it came from.
    const std::vector<CLongChunkData*> elements = list;
    for (CLongChunkData* pData : elements) {
        if (!pData)
            continue;
        const auto* pMember =
            ChunkCast<const CDurationChunk>(bStarts ? pData->GetFirstMember() : pData->GetLastMember());
        CLongChunkEnd* pAnchor = bStarts ? pData->GetBeginAnchor() : pData->GetEndAnchor();
        // Only an element that begins (or ends) in this very event is handled; the comparison is
        // by event, so another voice of the same event counts too.
        if (!pMember || pMember->GetVerticalEvent() != m_pEvent || !pAnchor)
            continue;
        const bool bSameMeasure = pAnchor->GetMeasure() == pMeasure;
        if (!bAnyMeasure && !bSameMeasure)
            continue;
        // Beyond means outward: before the position for begin anchors, after it for end anchors,
        // the position itself included.
        const bool bBeyond = bStarts ? pAnchor->GetPosition() <= nPosition : pAnchor->GetPosition() >= nPosition;
        // With bExtendOnly and position 16384, an end anchor at 20000 stays, while one at 12000
        // moves out to 16384. An anchor in another measure is not held back by this test.
        if (bSameMeasure && bBeyond && (bExtendOnly || (bFewStay && pData->GetMembers().size() < 2)))
            continue;
        pAnchor->MoveToMeasure(pTransaction, pMeasure, nPosition);
    }
}

namespace durationchunk {
std::vector<CLongChunkData*> TupletData(const std::vector<ITupletRatio*>& tuplets)
{
    std::vector<CLongChunkData*> elements;
    // A ratio without a long element leaves a null entry, which MoveLongAnchors skips.
    for (ITupletRatio* pTuplet : tuplets)
        elements.push_back(LongElementOf(pTuplet));
    return elements;
}
} // namespace durationchunk

void CDurationChunk::MoveLongStarts(EditTransaction* pTransaction, std::int32_t nPosition, bool bAnyMeasure,
                                    bool bExtendOnly)
{
    if (m_tuplets.empty())
        return;
    // bFewStay is on for begin anchors: a tuplet of one member whose begin anchor already lies
    // before the position keeps it even without bExtendOnly.
    MoveLongAnchors(pTransaction, durationchunk::TupletData(m_tuplets), nPosition, bAnyMeasure, bExtendOnly, true,
                    true);
}

void CDurationChunk::MoveLongEnds(EditTransaction* pTransaction, std::int32_t nPosition, bool bAnyMeasure,
                                  bool bExtendOnly)
{
    if (m_tuplets.empty())
        return;
    // bFewStay is off for end anchors: without bExtendOnly an end anchor beyond the position is
    // pulled back to it, however few members there are.
    MoveLongAnchors(pTransaction, durationchunk::TupletData(m_tuplets), nPosition, bAnyMeasure, bExtendOnly, false,
                    false);
}

ITupletRatio* CDurationChunk::GetTuplet(int nIndex) const
{
    return nIndex >= 0 && static_cast<std::size_t>(nIndex) < m_tuplets.size()
               ? m_tuplets[static_cast<std::size_t>(nIndex)]
               : nullptr;
}

bool CDurationChunk::SetVerticalEvent(CVerticalEventChunk* pEvent)
{
    // The same event is not enough: after Link the pointer is set but the slot may be empty, so
    // the slot must hold this element too. Otherwise the attach below still runs.
    if (pEvent == m_pEvent && (!pEvent || pEvent->GetVoiceChunk(m_nVoice) == this))
        return true;
    // The previous event is not told, so an element that sits in a slot must be detached first, as
    // ChangeVerticalEvent does.
    m_pEvent = pEvent;
    // Clearing a set event answers false, though the link is gone as asked.
    if (!pEvent)
        return false;
    int nSlot = m_nVoice;
    if (!pEvent->AttachDurationChunk(this, nSlot)) {
        m_pEvent = nullptr;
        return false;
    }
    if (IsStem())
        UpdateVelocityModifier();
    return true;
}

void CDurationChunk::Detach(bool bDestroy)
{
    // The event is told while the voice is still set; only afterwards does the voice drop to -1.
    if (m_pEvent)
        m_pEvent->DetachDurationChunk(this);
    m_pEvent = nullptr;
    m_nVoice = -1;
    // After this the caller must not touch the element, which has to come from new.
    if (bDestroy)
        delete this;
}

void CDurationChunk::ChangeVerticalEvent(EditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nWishedSlot)
{
    if (!pEvent || pEvent == m_pEvent)
        return;
    const bool bWished = nWishedSlot >= 0 && nWishedSlot < kVoiceSlots && pEvent->IsVoiceFree(nWishedSlot);
    // A wished slot that is taken or out of range is not an error; the event's free slot is used
    // instead.
    const int nSlot = bWished ? nWishedSlot : pEvent->FindFreeVoice();
    if (durationchunk::IsRecording(pTransaction)) {
        pTransaction->Perform(new COpDurationChunkChangeVe(this, pEvent, nSlot));
        return;
    }
    // Checked before Detach: a slot that is not free leaves the element in its old event, where a
    // later check would leave it in neither.
    if (!pEvent->IsVoiceFree(nSlot))
        return;
    Detach(false);
    // Detach resets the voice to -1 and SetVerticalEvent reads it, so the new slot has to be
    // stored between the two.
    SetVoice(nSlot);
    SetVerticalEvent(pEvent);
}

void CDurationChunk::PasteIntoEvent(CVerticalEventChunk*, int, EditTransaction*, CPasteAssociationsMap&) {}

CDynaSymbolChunk* CDurationChunk::GetDynamic() const
{
    CMeasure* pMeasure = GetMeasure();
    if (!pMeasure)
        return nullptr;
    const std::int32_t nAt = GetEventPosition();
    // The measure's own dynamic is the answer until a mark at or before the event replaces it.
    CDynaSymbolChunk* pFound = pMeasure->GetDynamicChunk();
    for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
        // The early exit relies on the chunks being in order of position. With marks at 0, 8192
        // and 24576, an event at 16384 gets the one at 8192.
        if (pChunk->GetPosition() > nAt)
            break;
        if (pChunk->GetTag() == EnfTag("dyns"))
            pFound = static_cast<CDynaSymbolChunk*>(pChunk);
    }
    return pFound;
}

void CDurationChunk::QueueMidiUpdate() const
{
    // Does nothing for a detached element or a measure without a MIDI measure.
    if (CMeasure* pMeasure = GetMeasure()) {
        if (CMidiMeasure* pMidiMeasure = pMeasure->GetMidiMeasure())
            CMidiMeasure::QueueUpdate(pMidiMeasure, false);
    }
}

CMeasure* CDurationChunk::GetMeasure() const
{
    // The measure is not stored, so it follows the event and is null once the element is detached.
    return m_pEvent ? m_pEvent->GetMeasure() : nullptr;
}

} // namespace bv
