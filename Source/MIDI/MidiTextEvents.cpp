/*
 * Holds the text of MIDI meta events and keeps it in step with other places that carry the same
 * text: a track name with its track or staff, an instrument name with the linked instrument, a
 * lyric with its lyric chunk in the score. Reading goes through the virtual GetMetaText, and
 * writing through SetText or, under a transaction, ChangeText. The base methods for writing,
 * cloning and parameter edits call these virtuals, so a subclass overrides just the part that
 * differs. The insertion functions wrap their work in BeginInsertion and EndInsertion, or hand it
 * to the score.
 */
#include "MIDI/MidiTextEvents.h"

#include "MIDI/MidiEventHelpers.h"
#include "MIDI/MidiEventInsertion.h"
#include "MIDI/MidiEventLinks.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiOperations.h"
#include "MIDI/MidiParams.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"

#include "Score/Model/EditTransaction.h"

namespace bv {

namespace {

// Takes GetLength() characters as that many bytes, so the text must use one-byte characters. The
// terminating zero is left out, and an empty text gives an empty vector.
MidiByteVector TextBytes(const CString& str)
{
    const auto* p = reinterpret_cast<const BYTE*>(str.GetString());
    return MidiByteVector(p, p + str.GetLength());
}

} // namespace

// --- CMidiMetaText -----------------------------------------------------------

CMidiTrackEvent* CMidiMetaText::Clone() const
{
    // The clone carries the same id as this event, so it stands for the same object; InsertCopy is
    // the way to a new event in a measure.
    return CloneTextInto(new CMidiMetaText(m_nId, m_nMetaType));
}

bool CMidiMetaText::WriteSmf(MidiByteBuffer& buffer, int) const
{
    // The local copy has to outlive the WriteMeta call, because the byte pointer passed below
    // points into it.
    const CString strText = GetMetaText();
    return WriteMeta(buffer, strText.GetLength(), reinterpret_cast<const BYTE*>(strText.GetString()));
}

bool CMidiMetaText::ReadData(int nLength, MidiByteBuffer& reader)
{
    if (nLength < 0)
        return false;
    // SetText is virtual, so reading a track name into an event that already has a track can
    // rename the track as well.
    SetText(reader.ReadString(nLength));
    return true;
}

MidiByteVector CMidiMetaText::GetDataBytes() const
{
    return TextBytes(GetMetaText());
}

CString CMidiMetaText::GetMetaText() const
{
    return m_strText;
}

void CMidiMetaText::SetText(const CString& strText)
{
    m_strText = strText;
}

void CMidiMetaText::ChangeText(EditTransaction* pTransaction, const CString& strText)
{
    if (!pTransaction)
        return;
    // UpdateMetaChunk is not given the text, so the event has to hold it first. Without a chunk
    // the change runs as an operation on this event instead.
    if (GetMetaChunk()) {
        SetText(strText);
        UpdateMetaChunk(pTransaction);
        return;
    }
    MidiPerform(pTransaction, new COpMidiTextChg(this, strText));
}

CMidiParam* CMidiMetaText::CreateParam(int nIndex)
{
    if (nIndex == MIDIPARAM_P1)
        return new CMidiStringParam(GetMetaText(), this, MIDIPARAM_P1, CString());
    return CMidiMetaEvent::CreateParam(nIndex);
}

bool CMidiMetaText::ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam)
{
    // A null parameter also goes to the base class, as does one with another index.
    if (!pParam || pParam->GetIndex() != MIDIPARAM_P1)
        return CMidiMetaEvent::ApplyParam(pTransaction, pParam);
    auto* pString = dynamic_cast<CMidiStringParam*>(pParam);
    if (!pString || !pTransaction)
        return false;
    const CString strText = pString->GetText();
    // An unchanged text reports false before a group is opened, so confirming a dialog value
    // without editing it leaves no undo step.
    if (strText == GetMetaText())
        return false;
    return MidiChangeInGroup(pTransaction, MIDIUNDO_CHANGE_TEXT, [&] { ChangeText(pTransaction, strText); });
}

CString CMidiMetaText::GetParamText(int nIndex, int nMode) const
{
    if (nIndex == MIDIPARAM_P1)
        return GetMetaText();
    return CMidiMetaEvent::GetParamText(nIndex, nMode);
}

// Callers check the transaction and open the undo group first. An event with a chunk in the score
// goes by way of that chunk, and its own deletion below is not run. Otherwise the effective text
// passes through the virtual ChangeText while the event is still in its track, and then the event
// is deleted.
void CMidiMetaText::DeleteText(EditTransaction* pTransaction)
{
    if (IMidiEventChunk* pChunk = GetMetaChunk()) {
        pChunk->DeleteChunk(pTransaction);
        return;
    }
    ChangeText(pTransaction, GetMetaText());
    DeleteEvent(pTransaction);
}

void CMidiMetaText::Delete(EditTransaction* pTransaction)
{
    if (!pTransaction)
        return;
    pTransaction->Begin(MIDIUNDO_DELETE_MIDI_EVENT);
    DeleteText(pTransaction);
    pTransaction->End();
}

CMidiTrackEvent* CMidiMetaText::InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime)
{
    return MidiInsertMetaText(pTransaction, pMeasure, nTime, m_nMetaType, GetMetaText());
}

// --- CMidiCopyrightText ------------------------------------------------------

CMidiCopyrightText::CMidiCopyrightText(int nId) : CMidiMetaText(nId, MIDI_META_COPYRIGHT) {}

CMidiTrackEvent* CMidiCopyrightText::Clone() const
{
    return CloneTextInto(new CMidiCopyrightText(m_nId));
}

// --- CMidiTrackNameText ------------------------------------------------------

CMidiTrackNameText::CMidiTrackNameText(int nId) : CMidiMetaText(nId, MIDI_META_TRACK_NAME) {}

CMidiTrackEvent* CMidiTrackNameText::Clone() const
{
    return CloneTextInto(new CMidiTrackNameText(m_nId));
}

// The base class attaches first, because GetTrack needs the measure. The track then reads its
// first name event, so attaching a second one further on leaves the name as it was.
bool CMidiTrackNameText::AttachToMeasure(CMidiMeasure* pMeasure)
{
    if (!CMidiMetaText::AttachToMeasure(pMeasure))
        return false;
    if (CMidiTrack* pTrack = GetTrack())
        pTrack->UpdateNameFromEvent();
    return true;
}

bool CMidiTrackNameText::DetachFromMeasure(CMidiMeasure* pMeasure, bool bDelete)
{
    // The track is looked up before the base class detaches the event, since it can't be reached
    // through the event afterwards. With bDelete false, or a measure that isn't this event's, the
    // track keeps its name.
    CMidiTrack* pTrack = (bDelete && pMeasure && pMeasure == m_pMeasure) ? pMeasure->GetTrack() : nullptr;
    if (!CMidiMetaText::DetachFromMeasure(pMeasure, bDelete))
        return false;
    // Taken after the event has left, so the name comes from the remaining ones.
    if (pTrack)
        pTrack->UpdateNameFromEvent();
    return true;
}

CString CMidiTrackNameText::GetMetaText() const
{
    // With a staff the name comes from the staff, and m_strText may differ from it.
    // UpdateNameFromEvent therefore reads the stored text and not this one.
    CMidiTrack* pTrack = GetTrack();
    if (pTrack && pTrack->GetStaff())
        return pTrack->GetName();
    return m_strText;
}

void CMidiTrackNameText::SetText(const CString& strText)
{
    m_strText = strText;
    CMidiTrack* pTrack = GetTrack();
    if (!pTrack)
        return;
    if (pTrack->GetStaff() || !pTrack->FindNextEvent(this, MIDI_STATUS_META, MIDI_META_TRACK_NAME))
        pTrack->SetName(strText);
}

void CMidiTrackNameText::ChangeText(EditTransaction* pTransaction, const CString& strText)
{
    if (!pTransaction)
        return;
    // The staff is renamed under the same transaction, with the text used for both of its names,
    // before the event's own text changes.
    if (CMidiTrack* pTrack = GetTrack()) {
        if (IMidiScoreStaff* pStaff = pTrack->GetStaff())
            pStaff->SetNames(pTransaction, strText, strText);
    }
    CMidiMetaText::ChangeText(pTransaction, strText);
}

// --- CMidiInstrumentNameText -------------------------------------------------

CMidiInstrumentNameText::CMidiInstrumentNameText(int nId) : CMidiMetaText(nId, MIDI_META_INSTRUMENT_NAME) {}

CMidiTrackEvent* CMidiInstrumentNameText::Clone() const
{
    // The clone shares the instrument; it is not copied. The instrument's current name goes into
    // m_strText, so the clone still has a text if the link is cleared later.
    auto* pClone = WithOffsets(new CMidiInstrumentNameText(m_nId));
    pClone->m_strText = GetMetaText();
    pClone->m_pInstrument = m_pInstrument;
    return pClone;
}

bool CMidiInstrumentNameText::WriteSmf(MidiByteBuffer& buffer, int nMode) const
{
    if (m_pInstrument) {
        // The prefix is a meta event of its own: status, type, data length 1 and the channel. In a
        // MIDI file a delta time stands before each event, so the zero written after the prefix
        // belongs to the name event and puts both at the same time.
        const BYTE prefix[4] = {MIDI_STATUS_META, MIDI_META_CHANNEL_PREFIX, 1,
                                static_cast<BYTE>(m_pInstrument->GetChannel())};
        if (!buffer.WriteBytes(4, prefix) || !buffer.WriteVarLen(0))
            return false;
    }
    return CMidiMetaText::WriteSmf(buffer, nMode);
}

CString CMidiInstrumentNameText::GetMetaText() const
{
    return m_pInstrument ? m_pInstrument->GetName() : m_strText;
}

void CMidiInstrumentNameText::SetText(const CString& strText)
{
    // This renames the instrument itself, so other name events linked to it show the new text too.
    // The stored copy takes over once the link is gone.
    if (m_pInstrument)
        m_pInstrument->SetName(strText);
    m_strText = strText;
}

void CMidiInstrumentNameText::Delete(EditTransaction* pTransaction)
{
    if (!pTransaction)
        return;
    pTransaction->Begin(MIDIUNDO_DELETE_MIDI_EVENT);
    // The link has to go before DeleteText, which writes the text back through ChangeText: with
    // the link still set, that would rename the instrument. While recording, an operation clears
    // the link so that undo can restore it.
    if (m_pInstrument) {
        if (pTransaction->IsRecording())
            MidiPerform(pTransaction, new COpMidiTextInstrChg(this, nullptr));
        else
            SetInstrument(nullptr);
    }
    DeleteText(pTransaction);
    pTransaction->End();
}

CMidiTrackEvent* CMidiInstrumentNameText::InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime)
{
    return MidiInsertInstrumentName(pTransaction, pMeasure, nTime, m_pInstrument);
}

// --- CMidiLyricText ----------------------------------------------------------

CMidiLyricText::CMidiLyricText(int nId) : CMidiMetaText(nId, MIDI_META_LYRIC) {}

CMidiTrackEvent* CMidiLyricText::Clone() const
{
    return CloneTextInto(new CMidiLyricText(m_nId));
}

CMidiParam* CMidiLyricText::CreateParam(int nIndex)
{
    // The score decides the time of a lyric it holds, so there is no time parameter to edit, and
    // callers have to accept null.
    if (nIndex == MIDIPARAM_TIME && dynamic_cast<IMidiLyricChunk*>(GetScorePartner()))
        return nullptr;
    return CMidiMetaText::CreateParam(nIndex);
}

CMidiTrackEvent* CMidiLyricText::InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime)
{
    return MidiInsertLyric(pTransaction, pMeasure, nTime, GetMetaText());
}

void CMidiLyricText::ChangeText(EditTransaction* pTransaction, const CString& strText)
{
    if (!pTransaction)
        return;
    // A lyric held by the score is changed in its chunk, and this event's stored text is not
    // touched here. A final space marks the end of a word: "la " gives kind ' ', "la" gives '-'.
    // An empty text is passed on as "_".
    if (auto* pChunk = dynamic_cast<IMidiLyricChunk*>(GetScorePartner())) {
        LyricEntry syllable;
        syllable.m_strText = strText.IsEmpty() ? CString("_") : strText;
        syllable.m_chKind = (!strText.IsEmpty() && strText[strText.GetLength() - 1] == ' ') ? ' ' : '-';
        pChunk->ChangeLyric(pTransaction, 0, syllable);
        return;
    }
    CMidiMetaText::ChangeText(pTransaction, strText);
}

// The last character is read as the separator and cut off: "la " gives "la" with ' ', and "la-"
// gives "la" with '-'. A single character is kept whole so that the syllable doesn't become empty,
// and an empty text becomes "_" at the end of a word.
LyricEntry CMidiLyricText::SyllableFromText(const CString& strText)
{
    LyricEntry syllable;
    const int nLength = strText.GetLength();
    syllable.m_chKind = (nLength == 0 || strText[nLength - 1] == ' ') ? ' ' : '-';
    if (nLength > 1)
        syllable.m_strText = strText.Left(nLength - 1);
    else if (nLength == 1)
        syllable.m_strText = strText;
    else
        syllable.m_strText = "_";
    return syllable;
}

TimedLyric CMidiLyricText::GetTimedLyric() const
{
    TimedLyric lyric;
    lyric.m_nTime = m_nPlayedOffset;
    // The score's syllable wins over the stored text. The duration stays 0 when there is no chunk
    // or no system to convert score time to ticks.
    if (auto* pChunk = dynamic_cast<IMidiLyricChunk*>(GetScorePartner())) {
        lyric.m_syllable = pChunk->GetLyric(0);
        if (CMidiSystem* pSystem = GetSystem())
            lyric.m_nDuration = static_cast<int>(pSystem->ScoreTimeToTicks(pChunk->GetLongestDuration()));
        return lyric;
    }
    lyric.m_syllable = SyllableFromText(m_strText);
    return lyric;
}

// --- insertion ---------------------------------------------------------------

CMidiMetaText* MidiInsertMetaText(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime, int nMetaType,
                                  const CString& strText)
{
    if (!pTransaction || !pMeasure)
        return nullptr;
    // In a measure linked to the score the text is inserted as a chunk through the score, without
    // the BeginInsertion pair used below.
    if (MidiMeasureIsScoreLinked(pMeasure))
        return dynamic_cast<CMidiMetaText*>(
            InsertMetaChunkForScore(pTransaction, pMeasure, nTime, nMetaType, TextBytes(strText)));
    auto* pEvent =
        dynamic_cast<CMidiMetaText*>(BeginInsertion(pTransaction, pMeasure, nTime, MIDI_STATUS_META, nMetaType));
    // ChangeText and not SetText, so that undo covers the text. EndInsertion runs even when no
    // event was made, to close what BeginInsertion opened.
    if (pEvent)
        pEvent->ChangeText(pTransaction, strText);
    EndInsertion(pTransaction);
    return pEvent;
}

CMidiInstrumentNameText* MidiInsertInstrumentName(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime,
                                                  CMidiInstrument* pInstrument)
{
    if (!pTransaction || !pMeasure)
        return nullptr;
    auto* pEvent = dynamic_cast<CMidiInstrumentNameText*>(
        BeginInsertion(pTransaction, pMeasure, nTime, MIDI_STATUS_META, MIDI_META_INSTRUMENT_NAME));
    if (pEvent) {
        // The link is an operation of its own while recording, so that undo takes it back along
        // with the insertion.
        if (pTransaction->IsRecording())
            MidiPerform(pTransaction, new COpMidiTextInstrChg(pEvent, pInstrument));
        else
            pEvent->SetInstrument(pInstrument);
    }
    EndInsertion(pTransaction);
    return pEvent;
}

CMidiLyricText* MidiInsertLyric(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime,
                                const CString& strText)
{
    if (!pTransaction || !pMeasure)
        return nullptr;
    auto* pEvent =
        dynamic_cast<CMidiLyricText*>(BeginInsertion(pTransaction, pMeasure, nTime, MIDI_STATUS_META, MIDI_META_LYRIC));
    if (pEvent)
        pEvent->ChangeText(pTransaction, strText);
    EndInsertion(pTransaction);
    return pEvent;
}

CMidiLyricText* MidiInsertScoreLyric(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime,
                                     const CString& strText)
{
    if (!pTransaction || !pMeasure)
        return nullptr;
    // Without a score measure the lyric becomes a plain event. MidiInsertLyric itself doesn't make
    // this choice.
    if (!pMeasure->GetScoreMeasure())
        return MidiInsertLyric(pTransaction, pMeasure, nTime, strText);
    const int nScoreTime = MidiScoreTimeIn(pMeasure, nTime);
    // The temporary event is never put into a measure. It serves to split the text, so "la "
    // reaches the score as "la" with kind ' '.
    CMidiLyricText temp(0);
    temp.SetText(strText);
    return dynamic_cast<CMidiLyricText*>(MidiInsertForScore(pTransaction, [&](IMidiScoreEventService& service) {
        return service.InsertLyric(pTransaction, pMeasure->GetScoreMeasure(), nScoreTime,
                                   temp.GetTimedLyric().m_syllable);
    }));
}

} // namespace bv
