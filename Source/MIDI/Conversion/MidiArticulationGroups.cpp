#include "MIDI/Conversion/MidiArticulationGroups.h"

#include "MIDI/MidiEventOrder.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiTrack.h"
#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/StemMarks.h"
#include "Score/Model/Measure.h"

#include <algorithm>

namespace bv {

namespace articulations {

constexpr int kPercentOff = 0x80;

CMidiNote* MidiNoteOf(const CNoteChunk* pHead)
{
    return pHead ? dynamic_cast<CMidiNote*>(pHead->GetMidiPartner()) : nullptr;
}

int PercentByte(const CStemChunk* pStem, int nIndex)
{
    return static_cast<std::uint8_t>(pStem->GetMarks().bytes[static_cast<size_t>(nIndex)]);
}

} // namespace articulations

// --- CMidiArticulationGroup -------------------------------------------------------------------

CMidiArticulationGroup::~CMidiArticulationGroup()
{
    if (CDurationChunk* pChunk = m_pChunk) {
        CMidiMeasure* pMeasure = ChunkMeasure();
        m_pChunk = nullptr;
        pChunk->RemoveArticulationGroup(this);
        if (pMeasure)
            DetachMeasure(pMeasure);
    }
    RemoveAllNotes();
}

CMidiMeasure* CMidiArticulationGroup::ChunkMeasure() const
{
    CMeasure* pMeasure = m_pChunk ? m_pChunk->GetMeasure() : nullptr;
    return pMeasure ? pMeasure->GetMidiMeasure() : nullptr;
}

CStemChunk* CMidiArticulationGroup::Stem() const
{
    return dynamic_cast<CStemChunk*>(m_pChunk);
}

void CMidiArticulationGroup::SetChunk(CDurationChunk* pChunk)
{
    if (pChunk != m_pChunk) {
        if (m_pChunk) {
            CMidiMeasure* pOld = ChunkMeasure();
            m_pChunk->RemoveArticulationGroup(this);
            if (pOld)
                DetachMeasure(pOld);
        }
        m_pChunk = pChunk;
        if (m_pChunk) {
            m_pChunk->AddArticulationGroup(this);
            if (CMidiMeasure* pNew = ChunkMeasure())
                AddMeasure(pNew);
        }
    }
    RemoveAllNotes();
    if (CStemChunk* pStem = Stem()) {
        for (CNoteChunk* pHead : pStem->GetNotes()) {
            if (CMidiNote* pNote = articulations::MidiNoteOf(pHead))
                AddNote(pNote);
        }
    }
}

bool CMidiArticulationGroup::AddNote(CMidiNote* pNote)
{
    if (!pNote)
        return false;
    if (pNote->AddGroup(this))
        return true;
    if (std::find(m_notes.begin(), m_notes.end(), pNote) != m_notes.end())
        return false;
    m_notes.push_back(pNote);
    m_notes.sort([](CMidiNote* a, CMidiNote* b) { return MidiEventSystemOrder(a, b); });
    return false;
}

bool CMidiArticulationGroup::RemoveNote(CMidiNote* pNote)
{
    if (!pNote)
        return true;
    if (pNote->RemoveGroup(this))
        return true;
    m_notes.remove(pNote);
    if (m_notes.empty() && !m_pChunk) {
        if (CMidiMeasure* pMeasure = pNote->GetMeasure())
            DetachMeasure(pMeasure);
        else
            PruneMeasures();
    }
    return true;
}

void CMidiArticulationGroup::GetMeasures(std::vector<CMidiMeasure*>& measures) const
{
    measures.clear();
    if (m_notes.empty())
        return;
    if (CMidiMeasure* pMeasure = ChunkMeasure())
        measures.push_back(pMeasure);
}

void CMidiArticulationGroup::RegisterMeasures()
{
    PruneMeasures();
    if (!m_notes.empty()) {
        if (CMidiMeasure* pMeasure = m_notes.front()->GetMeasure())
            AddMeasure(pMeasure);
    }
}

int CMidiArticulationGroup::GetStartTime() const
{
    if (const CStemChunk* pStem = Stem()) {
        for (const CNoteChunk* pHead : pStem->GetNotes()) {
            if (const CMidiNote* pNote = articulations::MidiNoteOf(pHead))
                return pNote->GetPlayTime();
        }
    }
    return 0;
}

// --- CMidiArticulationNoteAddingGroup ---------------------------------------------------------

CMidiArticulationNoteAddingGroup::~CMidiArticulationNoteAddingGroup()
{
    DeleteAll(true);
}

void CMidiArticulationNoteAddingGroup::OnEventDeleted(CMidiTrackEvent* pEvent)
{
    Forget(pEvent, true);
}

// --- CMidiAccent ------------------------------------------------------------------------------

void CMidiAccent::Render(CMidiMeasure* pMeasure)
{
    const CStemChunk* pStem = Stem();
    if (!pStem)
        return;
    const bool bSforzando = m_nKind == kAccentSforzato || m_nKind == kAccentSforzando;
    if (!bSforzando && (articulations::PercentByte(pStem, 12) & articulations::kPercentOff))
        return;
    for (const CNoteChunk* pHead : pStem->GetNotes()) {
        CMidiNote* pNote = articulations::MidiNoteOf(pHead);
        if (!pNote || pNote->GetMeasure() != pMeasure || !pNote->IsInGroup(this))
            continue;
        pNote->SetOnVelocity(AccentedVelocity(pHead->GetVelocity(), pStem->GetMarks(), m_nKind), true);
    }
}

// --- CMidiStaccatoTenuto ----------------------------------------------------------------------

bool CMidiStaccatoTenuto::RemoveNote(CMidiNote* pNote)
{
    // The pieces the group gave the note go with it.
    std::vector<CMidiTrackEvent*> pieces;
    for (CMidiNote* p = pNote ? pNote->GetNextPiece() : nullptr; p; p = p->GetNextPiece()) {
        if (p->GetGeneratingGroup() == this)
            pieces.push_back(p);
    }
    const bool bResult = CMidiNoteGroup::RemoveNote(pNote);
    if (!pieces.empty())
        DeleteEvents(std::move(pieces), false);
    return bResult;
}

void CMidiStaccatoTenuto::Render(CMidiMeasure* pMeasure)
{
    const CStemChunk* pStem = Stem();
    const bool bTenuto = m_nKind == MIDIGROUP_TENUTO;
    if (!pStem || !pMeasure || (articulations::PercentByte(pStem, bTenuto ? 11 : 10) & articulations::kPercentOff))
        return;
    CMidiTrack* pTrack = pMeasure->GetTrack();
    if (!pTrack)
        return;
    const bool bLast = !pMeasure->GetNext();
    for (const CNoteChunk* pHead : pStem->GetNotes()) {
        CMidiNote* pNote = articulations::MidiNoteOf(pHead);
        if (!pNote || pNote->GetMeasure() != pMeasure || pNote->GetNextPiece() || !pNote->IsInGroup(this))
            continue;
        int nLength = ArticulatedLength(pNote->GetPlayedDuration(), pStem->GetMarks(), bTenuto);
        if (bLast)
            nLength = std::min(nLength, pMeasure->GetLength() - pNote->GetPlayedOffset());
        if (nLength <= 0)
            continue;
        const int nNotated = pNote->GetNotatedDuration();
        pTrack->SetNoteDuration(pNote, nLength);
        pNote->SetNotatedDuration(nNotated);
        for (CMidiNote* p = pNote->GetNextPiece(); p; p = p->GetNextPiece()) {
            p->SetGeneratingGroup(this);
            Adopt(p);
        }
    }
    SortGenerated();
}

// --- CMidiCrescendo ---------------------------------------------------------------------------

void CMidiCrescendo::Render(CMidiMeasure* pMeasure)
{
    const auto* pData = dynamic_cast<const CDynamicCommonChunkData*>(GetScorePartner());
    if (!pData || m_notes.empty())
        return;
    const int a = pData->GetBeginVelocity();
    const int b = pData->GetEndVelocity();
    if (a == b)
        return;
    const std::int64_t c = m_notes.front()->GetPlayTime();
    const std::int64_t d = m_notes.back()->GetPlayTime();
    for (CMidiNote* pNote : m_notes) {
        if (pNote->GetMeasure() != pMeasure || !pNote->IsInGroup(this))
            continue;
        const int v = d > c ? static_cast<int>(a + (pNote->GetPlayTime() - c) * (b - a) / (d - c)) : a;
        pNote->SetVelocities(v, v);
        pNote->SetOffVelocities(v, v);
    }
}

} // namespace bv
