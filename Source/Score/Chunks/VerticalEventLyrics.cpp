// The lyric lines of a vertical event: the plain store, the undoable edits
// and their parts in deleting and pasting the event.
#include "Score/Chunks/LyricOperations.h"
#include "Score/Chunks/VerticalEventChunk.h"

#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/TextChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Measure.h"
#include "Score/Model/ModelServices.h"
#include "UI/Drawing/ScoreDrawContext.h"

namespace bv {

namespace velyrics {

bool IsRecording(EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

} // namespace velyrics

// The old entry is read from the event here, so the operation has to be built before the line is
// changed. Without an event the old entry is the empty lyric.
COpVeLyric::COpVeLyric(CVerticalEventChunk* pEvent, int nLine, const LyricEntry& entry)
    : m_new(entry), m_old(pEvent ? pEvent->GetLyric(nLine) : EmptyLyric()), m_nLine(nLine)
{
    SetEventTarget(pEvent);
}

COperation* COpVeLyric::CreateInverse()
{
    // The inverse keeps the path and the line and exchanges the two entries, so inverting it again
    // gives the first operation back.
    auto* pInverse = new COpVeLyric();
    CopyPathTo(pInverse);
    pInverse->m_nLine = m_nLine;
    pInverse->m_new = m_old;
    pInverse->m_old = m_new;
    return pInverse;
}

bool COpVeLyric::Execute()
{
    // The event is looked up through its path at each run; when it is not found the operation
    // fails without a change.
    CVerticalEventChunk* pEvent = ResolvedEvent();
    if (!pEvent)
        return false;
    return pEvent->SetLyric(m_new, m_nLine);
}

bool CVerticalEventChunk::SetLyric(const LyricEntry& entry, int nLine)
{
    // When the store refuses the entry, the MIDI lyric and the measure's line count stay as they
    // were.
    if (!m_lyrics.SetLyric(entry, nLine))
        return false;
    if (nLine == 0)
        UpdateMidiLyric();
    if (m_pMeasure)
        m_pMeasure->UpdateLyricLineCount();
    return true;
}

void CVerticalEventChunk::UpdateMidiLyric()
{
    // The conversion makes, refreshes or drops the lyric event of line 0
    // (its text is LyricMidiText of the entry).
    CMidiMeasure* pMidiMeasure = m_pMeasure ? m_pMeasure->GetMidiMeasure() : nullptr;
    if (pMidiMeasure)
        GetScoreToMidiConversion().CreateMidiPartner(this, pMidiMeasure, GetMidiPartner());
}

void CVerticalEventChunk::MeasureLyricWidths(ScoreDrawContext& context)
{
    constexpr int kLyricTextStyle = 1;
    for (LyricEntry& entry : m_lyrics.Entries()) {
        // Empty entries and the two continuation marks get width 0, so just real syllables are
        // measured.
        if (entry.m_bEmpty || entry.m_strText == "_" || entry.m_strText == "-") {
            entry.m_nValue1 = 0;
            continue;
        }
        const std::vector<std::u32string> lines = {TextData::FromUtf8(entry.m_strText.GetString())};
        entry.m_nValue1 = context.MeasureTextBlock(lines, kLyricTextStyle, 100).cx;
    }
}

void CVerticalEventChunk::ChangeLyric(EditTransaction* pTransaction, int nLine, const LyricEntry& entry)
{
    // Checked before the transaction is touched, so a line out of range leaves no empty undo group
    // behind.
    if (nLine < 0 || nLine >= kMaxLyricLines)
        return;
    if (!velyrics::IsRecording(pTransaction)) {
        SetLyric(entry, nLine);
        return;
    }
    pTransaction->Begin(kUndoSetLyric);
    pTransaction->Perform(new COpVeLyric(this, nLine, entry));
    pTransaction->End();
}

void CVerticalEventChunk::ChangeLyricText(EditTransaction* pTransaction, int nLine, const CString& strText,
                                          char chKind)
{
    ChangeLyric(pTransaction, nLine, MakeLyric(strText, chKind, nLine));
}

void CVerticalEventChunk::InsertLyricLine(EditTransaction* pTransaction, int nLine)
{
    // The store only plans the lines with their new entries. Sending them through ChangeLyric
    // records each one and drops those outside the allowed lines.
    for (const auto& [nAt, entry] : m_lyrics.PlanInsertLine(nLine))
        ChangeLyric(pTransaction, nAt, entry);
}

void CVerticalEventChunk::DeleteLyricLine(EditTransaction* pTransaction, int nLine)
{
    for (const auto& [nAt, entry] : m_lyrics.PlanDeleteLine(nLine))
        ChangeLyric(pTransaction, nAt, entry);
}

void CVerticalEventChunk::RecordLyricsForDelete(EditTransaction* pTransaction)
{
    if (!velyrics::IsRecording(pTransaction))
        return;
    // Each operation sets a line to the entry it already has. What counts is the inverse: it
    // carries the same entry, so undo can put the text back on the restored event.
    for (int i = 0; i < m_lyrics.GetCount(); ++i) {
        pTransaction->Begin(kUndoSetLyric);
        pTransaction->Perform(new COpVeLyric(this, i, m_lyrics.GetLyric(i)));
        pTransaction->End();
    }
}

void CVerticalEventChunk::PasteLyricsInto(CVerticalEventChunk* pCopy, EditTransaction* pTransaction) const
{
    if (!pCopy)
        return;
    for (int i = 0; i < m_lyrics.GetCount(); ++i) {
        const LyricEntry entry = m_lyrics.GetLyric(i);
        // A blank line of the source does not wipe a line that the target already has.
        if (!entry.m_bEmpty)
            pCopy->ChangeLyric(pTransaction, i, entry);
    }
}

std::uint32_t CVerticalEventChunk::GetLongestDuration()
{
    // Starting at 0 gives 0 for an event without voices and keeps a negative duration from
    // wrapping in the unsigned result. Voices of 480 and 960 give 960.
    std::int64_t nLongest = 0;
    for (int nSlot = 0; nSlot < kVoiceSlots; ++nSlot) {
        if (const CDurationChunk* pVoice = GetVoiceChunk(nSlot))
            nLongest = std::max<std::int64_t>(nLongest, pVoice->GetDuration(true));
    }
    return static_cast<std::uint32_t>(nLongest);
}

} // namespace bv
