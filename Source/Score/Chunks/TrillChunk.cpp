/*
 * Keeps a trill as a voice line between two anchors, with the stems it covers as members, and
 * draws it piece by piece. The data object holds the voice, value, accidental and base pitch, and
 * its pieces read them from there when they draw. A change goes through an operation when a
 * transaction is recording and straight to the setter otherwise. All notes of the member stems
 * feed a MIDI group, if a registered factory made one, and its measures are queued again after a
 * change to the stems or the value.
 */
#include "Score/Chunks/TrillChunk.h"

#include "MIDI/MidiNoteGroup.h"
#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TrillOperations.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Staff.h"
#include "SettingsServices.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <cstdlib>

namespace bv {

namespace trillchunk {

const std::uint32_t kTagData = EnfTag("tri-");
const std::uint32_t kTagPiece = EnfTag("tri~");
// Format versions of the optional fields.
constexpr int kAccidentalVersion = 520;
constexpr int kVoiceVersion = 529;

MidiTrillFactory& Factory()
{
    static MidiTrillFactory factory;
    return factory;
}

// No transaction and one that is not recording count alike, and both lead to the direct setters.
bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// The MIDI measure of the stem, null when there is none.
CMidiMeasure* MidiMeasureOf(const CStemChunk* pStem)
{
    CMeasure* pMeasure = pStem ? pStem->GetMeasure() : nullptr;
    return pMeasure ? pMeasure->GetMidiMeasure() : nullptr;
}

} // namespace trillchunk

MidiTrillFactory SetMidiTrillFactory(MidiTrillFactory factory)
{
    // Only trills made after this call use the new factory, since the constructor alone asks for
    // it.
    MidiTrillFactory previous = std::move(trillchunk::Factory());
    trillchunk::Factory() = std::move(factory);
    return previous;
}

// --- CTrillChunkData ----------------------------------------------------------------

CTrillChunkData::CTrillChunkData(std::uint32_t id) : CVoiceLineChunkData(trillchunk::kTagData, id, 0, kTrillBasePitch)
{
    const int nSpeed = GetAppSettingInt(kSettingTrillSpeed);
    // A negative setting leaves the value that the base class gave.
    if (nSpeed >= 0)
        m_nValue = nSpeed;
    if (trillchunk::Factory()) {
        m_pMidiTrill = trillchunk::Factory()(this);
        if (m_pMidiTrill)
            SetMidiPartner(m_pMidiTrill);
    }
}

CTrillChunkData::~CTrillChunkData()
{
    // The members are released here rather than left to the base destructor, because by then this
    // class's overrides could no longer be reached.
    ReleaseMembers();
    if (CMidiNoteGroup* pGroup = m_pMidiTrill) {
        m_pMidiTrill = nullptr;
        pGroup->Detach();
        delete pGroup;
    }
}

void CTrillChunkData::Read(EnfStreamReader& reader)
{
    CLongChunkData::Read(reader);
    const int nVersion = reader.GetVersion();
    // The fields stand in a fixed order, but older streams lack some of them. A stream of version
    // 525 has the value and the accidental only, so the voice becomes 0 and the base pitch
    // kTrillBasePitch.
    m_nVoice = nVersion >= trillchunk::kVoiceVersion ? reader.ReadI8() : 0;
    m_nValue = reader.ReadU16();
    m_nAccidental = nVersion >= trillchunk::kAccidentalVersion ? reader.ReadU8() : 0;
    m_nBasePitch = nVersion >= trillchunk::kVoiceVersion ? reader.ReadI32() : kTrillBasePitch;
}

void CTrillChunkData::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CLongChunkData::WriteBody(writer, bSelectionOnly);
    // All four fields are written without a version test, so Read gets them back only from a
    // stream marked 529 or later.
    writer.WriteI8(m_nVoice);
    // The value is cut to 16 bits here, so only 0 to 65535 come back unchanged.
    writer.WriteU16(static_cast<std::uint16_t>(m_nValue));
    writer.WriteU8(m_nAccidental);
    writer.WriteI32(m_nBasePitch);
}

bool CTrillChunkData::GetDrawOption() const
{
    return m_nAccidental != 0;
}

bool CTrillChunkData::Delete(EditTransaction* pTransaction, int)
{
    return DeleteLine(pTransaction, kUndoDeleteTrill);
}

void CTrillChunkData::RecordResets(EditTransaction* pTransaction)
{
    ChangeAccidental(pTransaction, 0);
    CVoiceLineChunkData::RecordResets(pTransaction);
}

void CTrillChunkData::RecordBeforeRemoval(EditTransaction* pTransaction)
{
    // The transaction is used without a check, so the caller must pass one. The operation carries
    // the trill's own raw value, so the step serves the record and not a new setting.
    pTransaction->Perform(new COpTrillChangeValue(this, GetRawValue()));
}

void CTrillChunkData::CopyFrom(EditTransaction* pTransaction, const CLongChunkData* pOther)
{
    const auto* pTrill = dynamic_cast<const CTrillChunkData*>(pOther);
    if (!pTrill)
        return;
    ChangeVoice(pTransaction, pTrill->GetVoice());
    // The operation is performed without a Begin and End of its own, unlike in ChangeValue, so it
    // belongs to whatever step the caller has open.
    if (trillchunk::IsRecording(pTransaction))
        pTransaction->Perform(new COpTrillChangeValue(this, pTrill->GetValue()));
    else
        SetValue(pTrill->GetValue());
}

CLongChunk* CTrillChunkData::CreatePiece(std::uint32_t nId)
{
    return new CTrillChunk(this, nId);
}

void CTrillChunkData::SetValue(int nValue)
{
    m_nValue = nValue;
    // The value affects playback, so the group's measures are rendered again.
    if (m_pMidiTrill)
        m_pMidiTrill->QueueMeasures();
    RefreshStaffTrack();
}

void CTrillChunkData::ChangeAccidental(EditTransaction* pTransaction, int nAccidental)
{
    if (!trillchunk::IsRecording(pTransaction)) {
        SetAccidental(nAccidental);
        return;
    }
    // Begin and End make the change a step of its own under its own undo name.
    pTransaction->Begin(kUndoChangeTrillAccidental);
    pTransaction->Perform(new COpTrillChangeAccdt(this, nAccidental));
    pTransaction->End();
}

void CTrillChunkData::ChangeValue(EditTransaction* pTransaction, int nValue)
{
    if (!trillchunk::IsRecording(pTransaction)) {
        SetValue(nValue);
        return;
    }
    pTransaction->Begin(kUndoTrillProperties);
    pTransaction->Perform(new COpTrillChangeValue(this, nValue));
    pTransaction->End();
}

void CTrillChunkData::AddStem(CStemChunk* pStem)
{
    // The stem is used before AddMemberStem tests it for null, so a null stem is not allowed here.
    // The two calls set both sides of the link; AddMemberStem alone leaves the stem without its
    // pointer to the trill.
    pStem->AddTrill(this);
    AddMemberStem(pStem);
}

void CTrillChunkData::RemoveStem(CStemChunk* pStem)
{
    RemoveMemberStem(pStem);
    // RemoveMemberStem has already made this call, so RemoveTrill must accept a trill that the
    // stem no longer names.
    pStem->RemoveTrill(this);
}

void CTrillChunkData::AddMemberStem(CStemChunk* pStem)
{
    if (!pStem)
        return;
    // The stem becomes a member even without a MIDI group; only the note handling below depends on
    // one.
    InsertMember(pStem);
    if (!m_pMidiTrill)
        return;
    for (const CNoteChunk* pNote : pStem->GetNotes()) {
        if (CMidiNote* pMidiNote = pNote->GetMidiNote())
            m_pMidiTrill->AddNote(pMidiNote);
    }
    if (CMidiMeasure* pMidiMeasure = trillchunk::MidiMeasureOf(pStem))
        m_pMidiTrill->QueueAffectedMeasures(pMidiMeasure);
}

void CTrillChunkData::RemoveMemberStem(CStemChunk* pStem)
{
    if (!pStem)
        return;
    RemoveMember(pStem);
    // The stem lets go too, so that it never names a trill that is gone.
    pStem->RemoveTrill(this);
    if (!m_pMidiTrill)
        return;
    // The notes leave the group before its measures are queued, so that the new rendering no
    // longer contains them.
    for (const CNoteChunk* pNote : pStem->GetNotes()) {
        if (CMidiNote* pMidiNote = pNote->GetMidiNote())
            m_pMidiTrill->RemoveNote(pMidiNote);
    }
    if (CMidiMeasure* pMidiMeasure = trillchunk::MidiMeasureOf(pStem))
        m_pMidiTrill->QueueAffectedMeasures(pMidiMeasure);
}

void CTrillChunkData::UpdatePerformance()
{
    if (!m_pMidiTrill)
        return;
    // The group is emptied first, so that notes of stems which are no longer members disappear and
    // the others are not added twice.
    m_pMidiTrill->RemoveAllNotes();
    for (CChunk* pMember : m_members) {
        const auto* pStem = dynamic_cast<const CStemChunk*>(pMember);
        if (!pStem)
            continue;
        for (const CNoteChunk* pNote : pStem->GetNotes()) {
            if (CMidiNote* pMidiNote = pNote->GetMidiNote())
                m_pMidiTrill->AddNote(pMidiNote);
        }
    }
    m_pMidiTrill->QueueMeasures();
}

void CTrillChunkData::SnapToEvent()
{
    CMeasure* pMeasure = m_pBegin ? m_pBegin->GetMeasure() : nullptr;
    if (!pMeasure)
        return;
    const CMeasureChunk* pEvent = pMeasure->FindVerticalEventNear(m_pBegin->GetPosition(), 0);
    if (!pEvent)
        return;
    const std::int64_t nAt = pEvent->GetPosition();
    // An event further away than the measure's tolerance leaves the trill where it is. The
    // difference is taken in 64 bits, so it cannot overflow.
    if (std::llabs(nAt - m_pBegin->GetPosition()) > pMeasure->GetPositionTolerance())
        return;
    // The anchors are set one unit to either side of the event so that the line encloses it: with
    // an event at 480 the begin goes to 479 and the end to 481. An end in another measure stays
    // put.
    m_pBegin->StorePosition(static_cast<std::int32_t>(nAt - 1));
    if (m_pEnd && m_pEnd->GetMeasure() == pMeasure)
        m_pEnd->StorePosition(static_cast<std::int32_t>(nAt + 1));
    // The stored positions may break the order of the measure's chunks, so they are sorted before
    // the new layout.
    pMeasure->SortChunks();
    Relayout();
}

// --- CTrillChunk --------------------------------------------------------------------

CTrillChunk::CTrillChunk(CTrillChunkData* pData, std::uint32_t nPieceId)
    : CVoiceLineChunk(trillchunk::kTagPiece, pData, nPieceId)
{
}

void CTrillChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int)
{
    const auto* pData = dynamic_cast<const CTrillChunkData*>(GetData());
    if (!pData)
        return;
    context.PushObjectColors(DrawState(nState), pData->GetVoice(), 0);
    const LineExtent extent = GetLineExtent(rect);
    context.DrawTrill(IsFirstPiece(), extent.start, extent.left, extent.right, extent.end, pData->GetBasePitch(),
                      pData->GetAccidental());
    context.PopColors(1);
}

bool CTrillChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool bForce)
{
    const bool bAccidentalTool =
        nToolId == kToolTrillNatural || nToolId == kToolTrillFlat || nToolId == kToolTrillSharp;
    // Inserting accepts the three accidental tools, which can be applied to an existing trill. The
    // trill tool itself is accepted below, for deleting.
    if (bForce || ((nEditFlags & kToolModeInsert) && bAccidentalTool))
        return true;
    if ((nEditFlags & kToolModeDelete) && (nToolId == 0 || bAccidentalTool || nToolId == kToolTrill))
        return true;
    if (nEditFlags & (kToolModeSelect | kToolModeChangeVoice | kToolModeProperties))
        return true;
    return (nEditFlags & kToolModeInsert) && (nEditFlags & kToolModeHiddenShown) && nToolId == 0;
}

int CTrillChunk::GetKindTool(const ChunkHitRect*)
{
    return kToolTrill;
}

void CTrillChunk::ChangeAccidental(EditTransaction* pTransaction, int nAccidental)
{
    // The accidental belongs to the data, so a change made on one piece holds for the whole trill.
    if (auto* pData = dynamic_cast<CTrillChunkData*>(GetData()))
        pData->ChangeAccidental(pTransaction, nAccidental);
}

// --- insertion ----------------------------------------------------------------------

CTrillChunkData* InsertTrill(EditTransaction* pTransaction, CMeasure* pBeginMeasure, std::int32_t nBeginPosition,
                             CMeasure* pEndMeasure, std::int32_t nEndPosition)
{
    // A failed insertion gives null, and the cast passes it on as null, so callers need to test
    // the result.
    return dynamic_cast<CTrillChunkData*>(InsertAnchoredLine(pTransaction, trillchunk::kTagData, 0, pBeginMeasure,
                                                             nBeginPosition, pEndMeasure, nEndPosition));
}

} // namespace bv
