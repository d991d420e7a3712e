/*
 * Implements the three measure elements that set the tempo: metronome marks, rubatos and tempo
 * words. Each reports its tempo in quarter notes per minute: a mark converts from its beat unit, a
 * word falls back to the score's default when it stores 0, and a rubato scales the tempo in force
 * before it, found by a backward walk over the staves. Edits go through the transaction as
 * operations while it records, and otherwise straight to a setter, which refreshes the linked MIDI
 * tempo event once the fields are in place. Deletion while recording stores the element's values
 * before the removal, and the insert functions create an element by tag and then look it up by id.
 */
#include "Score/Chunks/TempoChunks.h"

#include "MIDI/MidiSeams.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/TempoConversion.h"
#include "Score/Chunks/ChunkOperations.h"
#include "Score/Chunks/SymbolValueOperations.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PasteAssociations.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Model/System.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <vector>

namespace bv {

namespace tempochunks {

// The constructors, the insert functions and the tempo search in RubatoBaseTempo share these tags,
// so an element has to be created under the same tag the search compares.
constexpr std::uint32_t kTagMark = EnfTag("temk");
constexpr std::uint32_t kTagRubato = EnfTag("temr");
constexpr std::uint32_t kTagWord = EnfTag("temp");

// The hidden flag and the shown flag of a metronome mark stand in its own
// body from this format on.
constexpr int kShownFlagVersion = 522;

// Height of the hit rectangle of marks and rubatos (fine positions).
constexpr int kMarkHeight = 1536;

// One row per tempo word kind. The row's place in kWords is the kind minus kFirstKind, so rows
// can't be reordered without changing what a stored kind means.
struct WordKind
{
    // Used by UpdateWidth only while the word has no name of its own.
    int width;
    int tool;
    // Id of the application setting that replaces the built-in tempo below when its value is 0 or
    // more.
    UINT setting;
    // Quarter notes per minute; 0 makes the word take the score's default tempo, as the last row
    // does.
    int tempo;
};

// Kinds 1 to 9.
constexpr WordKind kWords[] = {
    {5, 16518, 1053, 60},  {5, 16519, 1054, 70}, {6, 16520, 1055, 80},  {7, 16521, 1056, 90},  {6, 16522, 1057, 120},
    {8, 16523, 1058, 110}, {5, 16524, 1059, 180}, {10, 16525, 1060, 210}, {6, kToolATempo, 1067, 0},
};

// Null for a kind outside the table. Kind 5, for example, gives index 4, the row with tool 16522
// and tempo 120.
const WordKind* WordOf(int nKind)
{
    if (nKind < CTempoSymbolChunk::kFirstKind || nKind > CTempoSymbolChunk::kLastKind)
        return nullptr;
    return &kWords[nKind - CTempoSymbolChunk::kFirstKind];
}

// Decides between the two edit paths used throughout: an operation on the transaction, or a direct
// change. No transaction and one that isn't recording are treated alike.
bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// Positions are computed in 64 bits and brought back here, so an extreme value stops at the int
// limit instead of wrapping around.
int ClampToInt(std::int64_t n)
{
    return static_cast<int>(std::clamp<std::int64_t>(n, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// The score's default tempo in quarter notes per minute, or the fallback.
int ScoreDefaultTempo(const CMeasure* pMeasure)
{
    const CScore* pScore = pMeasure ? pMeasure->GetScore() : nullptr;
    return pScore ? pScore->GetDefaultTempoInQuarters().bpm : kFallbackQuarterTempo;
}

// Refreshes the element's MIDI tempo event through the score-to-MIDI
// synchroniser; nothing without event or synchroniser.
void RefreshMidiTempo(CScoreObject& element)
{
    // The cast also yields null when the element has no MIDI partner or the partner is of another
    // type; both cases end quietly below.
    auto* pEvent = dynamic_cast<CMidiTempo*>(element.GetMidiPartner());
    if (!pEvent)
        return;
    if (IScoreMidiSynchroniser* pSync = GetScoreMidiSynchroniser())
        pSync->UpdateEventFromScore(pEvent);
}

// The rectangle of marks and rubatos: x is the position in the row over the
// bar's whole width.
void AddMarkRect(CMeasureChunk& chunk, std::int32_t nPitch, HitRectPool& pool, int x0, int nSpacing,
                 PoolIndexList& list)
{
    const CMeasure* pMeasure = chunk.GetMeasure();
    // Without a measure the width is 0 and the rectangle stays at x0.
    const std::int64_t nWidth = pMeasure ? pMeasure->GetSystemWidth() : 0;
    // With x0 100, a bar width of 2000 and a position of half kMeasureFullPosition, x becomes
    // 1100. The multiplication comes before the division to keep the fraction, and it runs in 64
    // bits because the product can exceed an int.
    const int x = ClampToInt(std::int64_t(x0) + nWidth * chunk.GetPosition() / kMeasureFullPosition);
    const int nIndex = pool.Allocate();
    // The rectangle reaches half a spacing to the left of x and eight spacings to the right: for x
    // 1100 and spacing 20, from 1090 to 1260. The unshifted x is passed last, apart from the left
    // edge.
    pool[nIndex].Set(&chunk, ClampToInt(std::int64_t(x) - nSpacing / 2), nPitch,
                     ClampToInt(std::int64_t(x) + 8 * std::int64_t(nSpacing)),
                     ClampToInt(std::int64_t(nPitch) + kMarkHeight), x);
    list.push_back(nIndex);
}

// The tool answer shared by marks and words; nLastTool ends the range of
// the delete mode.
bool CanApplyTempoTool(std::uint32_t nEditFlags, int nToolId, bool bForce, int nLastTool)
{
    // Forcing, selecting and the properties mode accept every tool id; the tests further down
    // matter only for the other modes.
    if (bForce || (nEditFlags & (kToolModeSelect | kToolModeProperties)))
        return true;
    if ((nEditFlags & kToolModeInsert) && (nEditFlags & kToolModeHiddenShown) && nToolId == 0)
        return true;
    // Tool 0 and the a-tempo tool are named separately; the other ids must lie between the first
    // tempo word and nLastTool, both included.
    if (nEditFlags & kToolModeDelete)
        return nToolId == 0 || nToolId == kToolATempo || (nToolId >= kToolFirstTempoWord && nToolId <= nLastTool);
    return false;
}

// Moves the element into the bar of a MIDI system (the measure of its staff
// there) and to the position of the score time.
void MoveChunkToTime(CMeasureChunk& chunk, EditTransaction* pTransaction, CMidiSystem* pSystem, int nScoreTime)
{
    // The bar is settled before the position, because TimeToPosition is asked of the measure that
    // finally holds the element. Without a pSystem the element stays in its bar and only its
    // position changes.
    CMeasure* pMeasure = chunk.GetMeasure();
    if (!pMeasure)
        return;
    const CSystem* pOwnBar = pMeasure->GetSystem();
    // Only a bar with a different MIDI system causes a change of measure; an element without any
    // bar counts as different.
    if (pSystem && (!pOwnBar || pOwnBar->GetMidiSystem() != pSystem)) {
        const auto* pBar = dynamic_cast<const CSystem*>(pSystem->GetScorePartner());
        CMeasure* pTarget = pBar ? pBar->GetMeasure(pMeasure->GetStaffIndex()) : nullptr;
        // When the target bar has no measure for this staff, the element is left entirely as it
        // was, position included.
        if (!pTarget)
            return;
        chunk.ChangeMeasure(pTransaction, pTarget);
        // ChangeMeasure may have put the element elsewhere, so the measure is read again; the old
        // pointer would convert the time against the wrong bar.
        pMeasure = chunk.GetMeasure();
        if (!pMeasure)
            return;
    }
    const std::int32_t nPosition = pMeasure->TimeToPosition(nScoreTime);
    // An unchanged position makes no call, so nothing is added to the transaction for it.
    if (nPosition != chunk.GetPosition())
        chunk.SetPosition(pTransaction, nPosition);
}

// One staff's place in the backward walk: a measure and an index into its
// chunks.
struct WalkCursor
{
    // A default cursor points at nothing; LastChunkFrom must have filled it before Chunk or the
    // comparison is used.
    const CMeasure* measure = nullptr;
    int index = -1;
    int bar = 0;

    const CMeasureChunk* Chunk() const { return measure->GetChunks()[static_cast<std::size_t>(index)]; }
    // Ordering for std::priority_queue, which keeps the largest element on top. Chunks at the same
    // bar and position compare as equal, so which of them surfaces first is not defined.
    bool operator<(const WalkCursor& other) const
    {
        // The heap's top is the latest chunk: later bar, then later position.
        if (bar != other.bar)
            return bar < other.bar;
        return Chunk()->GetPosition() < other.Chunk()->GetPosition();
    }
};

// A measure without a system counts as bar 0.
int BarOf(const CMeasure* pMeasure)
{
    return pMeasure->GetSystem() ? pMeasure->GetSystem()->GetIndex() : 0;
}

// The last chunk of the measure or of the nearest earlier measure of its
// staff that holds chunks; false when there is none.
bool LastChunkFrom(const CMeasure* pMeasure, WalkCursor& cursor)
{
    // A null measure skips the loop and returns false, so callers may pass the result of
    // GetPreviousMeasure or GetMeasure unchecked.
    for (; pMeasure; pMeasure = pMeasure->GetPreviousMeasure()) {
        if (!pMeasure->GetChunks().empty()) {
            cursor.measure = pMeasure;
            // Starting at the last index gives the latest chunk only if a measure keeps its chunks
            // in ascending position; the whole backward walk depends on that order.
            cursor.index = static_cast<int>(pMeasure->GetChunks().size()) - 1;
            cursor.bar = BarOf(pMeasure);
            return true;
        }
    }
    return false;
}

// The cursor's predecessor on its staff; false at the staff's start.
bool StepBack(WalkCursor& cursor)
{
    // Goes down within the measure first, then on to the nearest earlier measure with chunks. On
    // false the cursor still names the staff's first chunk and must not be pushed again.
    if (cursor.index > 0) {
        --cursor.index;
        return true;
    }
    return LastChunkFrom(cursor.measure->GetPreviousMeasure(), cursor);
}

} // namespace tempochunks

// Maps a lane position linearly to a rubato value: kLaneTop gives -kRubatoLimit, the middle 0 and
// kLaneBottom +kRubatoLimit. Positions outside the lane are held at its ends, so the result never
// leaves that range.
int RubatoPercentFromPosition(int nPosition)
{
    const std::int64_t v = std::clamp(nPosition, kLaneTop, kLaneBottom);
    return static_cast<int>((v - kLaneTop) * 2 * kRubatoLimit / (kLaneBottom - kLaneTop) - kRubatoLimit);
}

// --- CTempoMarkChunk -------------------------------------------------------------------------------

CTempoMarkChunk::CTempoMarkChunk(std::uint32_t id)
    : CMeasureSimplePosChunk(id, tempochunks::kTagMark, kTempoDefaultPitch)
{
}

CTempoMarkChunk::~CTempoMarkChunk() = default;

// The order and widths of the fields have to match WriteBody, since the body carries no field
// names.
void CTempoMarkChunk::Read(EnfStreamReader& reader)
{
    CMeasureSimplePosChunk::Read(reader);
    m_nBeatUnit = reader.ReadU8();
    m_nDots = reader.ReadU8();
    m_nTempo = reader.ReadU16();
    m_bHidden = reader.ReadU8() != 0 ? 1 : 0;
    // Below format 522 this byte isn't read, so the reader stays in step with what follows and the
    // mark counts as shown.
    m_bShown = reader.GetVersion() >= tempochunks::kShownFlagVersion ? reader.ReadU8() != 0 : true;
}

void CTempoMarkChunk::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CMeasureSimplePosChunk::WriteBody(writer, bSelectionOnly);
    writer.WriteU8(static_cast<std::uint8_t>(m_nBeatUnit));
    writer.WriteU8(static_cast<std::uint8_t>(m_nDots));
    // Written in 16 bits, so only tempos from 0 to 65535 come back unchanged.
    writer.WriteU16(static_cast<std::uint16_t>(m_nTempo));
    writer.WriteU8(m_bHidden ? 1 : 0);
    writer.WriteU8(m_bShown ? 1 : 0);
}

void CTempoMarkChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int)
{
    if (!m_bShown)
        return;
    // Pushed and popped in pairs; the early return for a mark that isn't shown stands before the
    // push so that the colour stack stays balanced.
    context.PushObjectColors(nState, -1, 0);
    context.DrawTempoMark(rect.value, m_nPitch, m_nBeatUnit, m_nDots, m_nTempo);
    context.PopColors(1);
}

bool CTempoMarkChunk::Delete(EditTransaction* pTransaction)
{
    // Without recording there is nothing to give back later, so the mark is simply removed.
    if (!tempochunks::IsRecording(pTransaction)) {
        CMeasureSimplePosChunk::Delete(pTransaction);
        return true;
    }
    pTransaction->Begin(kUndoRemoveTempoMark);
    // Sets the values the mark already has. The point is to have them in the transaction ahead of
    // the removal, as the rubato's Delete does with its value.
    ChangeData(pTransaction, m_nBeatUnit, m_nDots, m_nTempo);
    ChangeVisibility(pTransaction, false);
    CMeasureSimplePosChunk::Delete(pTransaction);
    pTransaction->End();
    return true;
}

bool CTempoMarkChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool bForce)
{
    return tempochunks::CanApplyTempoTool(nEditFlags, nToolId, bForce, kToolTempoMark);
}

int CTempoMarkChunk::GetKindTool(const ChunkHitRect*)
{
    return kToolTempoMark;
}

void CTempoMarkChunk::BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int)
{
    // Follows the same flag as Draw, so a mark that isn't drawn leaves no rectangle behind.
    if (m_bShown)
        tempochunks::AddMarkRect(*this, m_nPitch, pool, x, nSpacing, list);
}

// Converted to quarter notes, so that marks with different beat units can be compared with each
// other and serve as a rubato's base.
int CTempoMarkChunk::GetTempo() const
{
    return TempoToQuarterTempo(m_nBeatUnit, m_nDots, m_nTempo);
}

// Keeps the beat unit and dots and converts the requested quarter tempo into them, so the mark
// keeps its written form and only its number changes.
void CTempoMarkChunk::ChangeTempo(EditTransaction* pTransaction, int nQuarterTempo)
{
    ChangeData(pTransaction, m_nBeatUnit, m_nDots, QuarterTempoToTempo(nQuarterTempo, m_nBeatUnit, m_nDots));
}

void CTempoMarkChunk::MoveToTime(EditTransaction* pTransaction, CMidiSystem* pSystem, int nScoreTime)
{
    tempochunks::MoveChunkToTime(*this, pTransaction, pSystem, nScoreTime);
}

// The shown flag is passed along unchanged, because both the operation and SetData take the
// complete set of values.
void CTempoMarkChunk::ChangeData(EditTransaction* pTransaction, int nBeatUnit, int nDots, int nTempo)
{
    if (!tempochunks::IsRecording(pTransaction)) {
        SetData(nBeatUnit, nDots, nTempo, m_bShown);
        return;
    }
    pTransaction->Begin(kUndoTempoMarkProperties);
    pTransaction->Perform(new COpTempoMarkData(this, nBeatUnit, nDots, nTempo, m_bShown));
    pTransaction->End();
}

void CTempoMarkChunk::SetData(int nBeatUnit, int nDots, int nTempo, bool bShown)
{
    m_nBeatUnit = nBeatUnit;
    m_nDots = nDots;
    m_nTempo = nTempo;
    m_bShown = bShown;
    // Comes last because the synchroniser updates the MIDI event from the score element and must
    // find the new values there.
    tempochunks::RefreshMidiTempo(*this);
}

void CTempoMarkChunk::GetData(int& nBeatUnit, int& nDots, int& nTempo) const
{
    nBeatUnit = m_nBeatUnit;
    nDots = m_nDots;
    nTempo = m_nTempo;
}

// --- CTempoRubatoChunk -----------------------------------------------------------------------------

CTempoRubatoChunk::CTempoRubatoChunk(std::uint32_t id)
    : CMeasureSimplePosChunk(id, tempochunks::kTagRubato, kTempoDefaultPitch)
{
}

CTempoRubatoChunk::~CTempoRubatoChunk() = default;

void CTempoRubatoChunk::Read(EnfStreamReader& reader)
{
    CMeasureSimplePosChunk::Read(reader);
    m_nValue = reader.ReadI32();
}

void CTempoRubatoChunk::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CMeasureSimplePosChunk::WriteBody(writer, bSelectionOnly);
    writer.WriteI32(m_nValue);
}

void CTempoRubatoChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int)
{
    context.PushObjectColors(nState, -1, 0);
    context.DrawTempoRubato(rect.value, m_nPitch, m_nValue);
    context.PopColors(1);
}

bool CTempoRubatoChunk::Delete(EditTransaction* pTransaction)
{
    // The value is recorded first so that undo gives it back to the rubato
    // the removal's undo re-creates.
    if (m_pMeasure && tempochunks::IsRecording(pTransaction))
        pTransaction->Perform(new COpTempoRubatoData(this, m_nValue));
    return CMeasureSimplePosChunk::Delete(pTransaction);
}

int CTempoRubatoChunk::GetKindTool(const ChunkHitRect*)
{
    // Tool 0: unlike marks and words, a rubato names no palette tool of its own.
    return 0;
}

void CTempoRubatoChunk::BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int)
{
    tempochunks::AddMarkRect(*this, m_nPitch, pool, x, nSpacing, list);
}

// The value counts thousandths of the base tempo, with 500 added for rounding. Base 120 and value
// 100 give 120 + (12000 + 500) / 1000 = 132; value 0 gives the base itself.
int CTempoRubatoChunk::GetTempo() const
{
    const std::int64_t nBase = RubatoBaseTempo();
    return tempochunks::ClampToInt(nBase + (nBase * m_nValue + 500) / 1000);
}

void CTempoRubatoChunk::ChangeTempo(EditTransaction* pTransaction, int nQuarterTempo)
{
    // Asking for the tempo already in force leaves the stored value alone, so it isn't recomputed
    // through integer division and no undo step is made.
    if (nQuarterTempo == GetTempo())
        return;
    const std::int64_t nBase = RubatoBaseTempo();
    // A base of 0 (a metronome mark at tempo 0) gives no value to aim at.
    if (nBase < 1)
        return;
    const std::int64_t nValue = ((std::int64_t(nQuarterTempo) - nBase) * 1000 - 500) / nBase;
    // The value is limited to kRubatoLimit either way, so a request too far from the base ends at
    // the limit rather than at the requested tempo.
    const int nClamped = static_cast<int>(std::clamp<std::int64_t>(nValue, -kRubatoLimit, kRubatoLimit));
    if (!tempochunks::IsRecording(pTransaction)) {
        SetValue(nClamped);
        return;
    }
    pTransaction->Begin(kUndoTempoRubatoProperties);
    pTransaction->Perform(new COpTempoRubatoData(this, nClamped));
    pTransaction->End();
}

void CTempoRubatoChunk::MoveToTime(EditTransaction* pTransaction, CMidiSystem* pSystem, int nScoreTime)
{
    tempochunks::MoveChunkToTime(*this, pTransaction, pSystem, nScoreTime);
}

// Finds the tempo in force just before this rubato, whichever staff it is written on. It merges
// the staves backward in time: the heap holds one cursor per staff, and each chunk taken off is
// replaced by its predecessor on the same staff, so chunks come out latest first and the first
// fitting one is the answer.
int CTempoRubatoChunk::RubatoBaseTempo() const
{
    const CSystem* pBar = m_pMeasure ? m_pMeasure->GetSystem() : nullptr;
    // A rubato outside a score has no staves to search.
    if (!pBar || !pBar->GetScore())
        return kFallbackQuarterTempo;
    const int nBar = pBar->GetIndex();
    // One cursor per staff, the latest chunk of all on top.
    std::priority_queue<tempochunks::WalkCursor> heap;
    for (int i = 0; i < pBar->GetMeasureCount(); ++i) {
        tempochunks::WalkCursor cursor;
        // A staff with no chunks up to this bar contributes no cursor.
        if (tempochunks::LastChunkFrom(pBar->GetMeasure(i), cursor))
            heap.push(cursor);
    }
    while (!heap.empty()) {
        tempochunks::WalkCursor cursor = heap.top();
        heap.pop();
        const CMeasureChunk* pChunk = cursor.Chunk();
        // The comparison is strict, so the rubato itself and a mark at exactly its position don't
        // count. For a rubato at 500 in bar 3, a mark at 300 in bar 3 wins over a word in bar 2,
        // even on another staff.
        const bool bBefore = cursor.bar < nBar || (cursor.bar == nBar && pChunk->GetPosition() < m_nPosition);
        const std::uint32_t tag = pChunk->GetTag();
        // Other rubatos are passed over by their tag: rubatos don't add up, each one scales the
        // last mark or word.
        if (bBefore && (tag == tempochunks::kTagMark || tag == tempochunks::kTagWord)) {
            if (const auto* pChange = dynamic_cast<const ITempoChange*>(pChunk))
                return pChange->GetTempo();
        }
        // Chunks that don't fit still have to be stepped past; a staff leaves the heap only when
        // its start is reached.
        if (tempochunks::StepBack(cursor))
            heap.push(cursor);
    }
    // No mark or word comes before the rubato on any staff.
    return tempochunks::ScoreDefaultTempo(m_pMeasure);
}

void CTempoRubatoChunk::SetValue(int nValue)
{
    m_nValue = nValue;
    tempochunks::RefreshMidiTempo(*this);
}

// --- CTempoSymbolChunk -----------------------------------------------------------------------------

CTempoSymbolChunk::CTempoSymbolChunk(std::uint32_t id, int nKind)
    : CSimpleMeasureChunk(id, tempochunks::kTagWord, kTempoDefaultPitch, std::clamp(nKind, kFirstKind, kLastKind))
{
    IPropertiesOwner* pApp = GetGlobalApp();
    // The result of WordOf is used unchecked here, which relies on the kind having been clamped to
    // the table's range in the initialiser list. Without an application, -1 selects the built-in
    // tempo.
    const int nSetting = pApp ? pApp->GetSettingInt(tempochunks::WordOf(m_nKind)->setting) : -1;
    // A setting of 0 is accepted too and makes the word follow the score's default tempo, see
    // GetTempo.
    m_nTempo = nSetting >= 0 ? nSetting : DefaultTempo(m_nKind);
    UpdateWidth();
}

CTempoSymbolChunk::~CTempoSymbolChunk() = default;

int CTempoSymbolChunk::DefaultTempo(int nKind)
{
    const tempochunks::WordKind* pWord = tempochunks::WordOf(nKind);
    return pWord ? pWord->tempo : 0;
}

void CTempoSymbolChunk::Read(EnfStreamReader& reader)
{
    CSimpleMeasureChunk::Read(reader);
    // Replaces the tempo the constructor took from the settings, so a stored word keeps its tempo
    // whatever the settings say now.
    m_nTempo = reader.ReadU16();
    reader.ReadString(m_strName);
    m_bHidden = reader.ReadU8() != 0 ? 1 : 0;
}

void CTempoSymbolChunk::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CSimpleMeasureChunk::WriteBody(writer, bSelectionOnly);
    writer.WriteU16(static_cast<std::uint16_t>(m_nTempo));
    writer.WriteString(m_strName);
    writer.WriteU8(m_bHidden ? 1 : 0);
}

void CTempoSymbolChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int)
{
    if (IsSelected())
        nState |= kDrawSelected;
    context.PushObjectColors(nState, GetVoice(), 0);
    // A name of its own takes the place of the kind's symbol; with neither a name nor a known kind
    // nothing is drawn.
    if (!m_strName.IsEmpty())
        context.DrawTempoSymbolText(rect.value, m_nPitch, m_strName);
    else if (tempochunks::WordOf(m_nKind))
        context.DrawTempoSymbol(rect.value, m_nPitch, m_nKind);
    context.PopColors(1);
}

bool CTempoSymbolChunk::Delete(EditTransaction* pTransaction)
{
    // A word that is in no measure can't be deleted, and the caller is told so.
    if (!m_pMeasure)
        return false;
    if (!tempochunks::IsRecording(pTransaction))
        return CSimpleMeasureChunk::Delete(pTransaction);
    pTransaction->Begin(kUndoDeleteSymbol);
    // Pitch, tempo, name and visibility go into the transaction before the removal. Undo works
    // backward, so the word is there again by the time these values are restored.
    ChangePitch(pTransaction, m_nPitch);
    pTransaction->Perform(new COpChangeTempo(this, m_nTempo));
    ChangeUncommonName(pTransaction, CString());
    ChangeVisibility(pTransaction, false);
    // The result reported is that of the removal alone, kept across End.
    const bool bDone = pTransaction->Perform(new COpSimpleMeasureChunkDel(this));
    pTransaction->End();
    return bDone;
}

bool CTempoSymbolChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool bForce)
{
    return tempochunks::CanApplyTempoTool(nEditFlags, nToolId, bForce, kToolLastTempoWord);
}

int CTempoSymbolChunk::GetKindTool(const ChunkHitRect*)
{
    const tempochunks::WordKind* pWord = tempochunks::WordOf(m_nKind);
    // An unknown kind answers with the tool of kind 5.
    return pWord ? pWord->tool : 16522;
}

// The width depends on the name, so both change together; an empty name brings back the symbol and
// its table width.
void CTempoSymbolChunk::SetUncommonName(const CString& strName)
{
    m_strName = strName;
    UpdateWidth();
}

CString CTempoSymbolChunk::GetUncommonName() const
{
    return m_strName;
}

void CTempoSymbolChunk::PasteInto(CMeasure* pTarget, EditTransaction* pTransaction,
                                  CPasteAssociationsMap& associations, const PasteOptions*, std::int32_t nOffset)
{
    if (!pTarget)
        return;
    // The offset is added in 64 bits, so a paste far to the right can't overflow the position.
    const std::int32_t nPosition = tempochunks::ClampToInt(std::int64_t(m_nPosition) + nOffset);
    CTempoSymbolChunk* pCopy =
        InsertTempoSymbol(pTransaction, pTarget, m_nKind, nPosition, NewChunkId(pTransaction, pTarget));
    if (!pCopy)
        return;
    // Links the source's id to the copy, so that whatever else is pasted in the same run can find
    // its counterpart.
    associations.Register(GetId(), pCopy);
    // A new word starts with default pitch, no name and a tempo from the settings, so the source's
    // values are set one by one, through the transaction to make undo cover them.
    pCopy->ChangePitch(pTransaction, m_nPitch);
    pCopy->ChangeUncommonName(pTransaction, m_strName);
    pCopy->ChangeTempo(pTransaction, m_nTempo);
}

void CTempoSymbolChunk::UpdateWidth()
{
    if (!m_strName.IsEmpty()) {
        // A name is measured by its number of characters: one of 12 characters gives width 12.
        m_nWidth = m_strName.GetLength();
        return;
    }
    // For an unknown kind the width stays as it was.
    if (const tempochunks::WordKind* pWord = tempochunks::WordOf(m_nKind))
        m_nWidth = pWord->width;
}

int CTempoSymbolChunk::GetTempo() const
{
    // The 0 is resolved at each call, so such a word follows later changes of the score's default
    // tempo.
    return m_nTempo != 0 ? m_nTempo : tempochunks::ScoreDefaultTempo(m_pMeasure);
}

void CTempoSymbolChunk::ChangeTempo(EditTransaction* pTransaction, int nQuarterTempo)
{
    if (tempochunks::IsRecording(pTransaction))
        pTransaction->Perform(new COpChangeTempo(this, nQuarterTempo));
    else
        SetTempo(nQuarterTempo);
}

void CTempoSymbolChunk::MoveToTime(EditTransaction* pTransaction, CMidiSystem* pSystem, int nScoreTime)
{
    tempochunks::MoveChunkToTime(*this, pTransaction, pSystem, nScoreTime);
}

void CTempoSymbolChunk::SetTempo(int nTempo)
{
    // Stored before the refresh, which updates the MIDI event from this element.
    m_nTempo = nTempo;
    tempochunks::RefreshMidiTempo(*this);
}

// --- insertion ----------------------------------------------------------------------------------------

CTempoMarkChunk* InsertTempoMark(EditTransaction* pTransaction, CMeasure* pMeasure, std::int32_t nPosition,
                                 std::uint32_t nId)
{
    if (!pMeasure)
        return nullptr;
    if (tempochunks::IsRecording(pTransaction))
        pTransaction->Perform(new COpMeasureChunkIns(pMeasure, tempochunks::kTagMark, nPosition, nId, 0));
    else
        CreateMeasureChunk(tempochunks::kTagMark, nId, pMeasure, nPosition, 0);
    // The element is fetched by its id after either path, so nId must be unique within the
    // measure. Null means that nothing was created or that the id belongs to another type.
    return dynamic_cast<CTempoMarkChunk*>(pMeasure->FindChunkById(nId));
}

CTempoRubatoChunk* InsertTempoRubato(EditTransaction* pTransaction, CMeasure* pMeasure, std::int32_t nPosition,
                                     std::uint32_t nId, double dValue)
{
    if (!pMeasure)
        return nullptr;
    if (tempochunks::IsRecording(pTransaction))
        pTransaction->Perform(new COpMeasureChunkIns(pMeasure, tempochunks::kTagRubato, nPosition, nId, 0));
    else
        CreateMeasureChunk(tempochunks::kTagRubato, nId, pMeasure, nPosition, 0);
    auto* pRubato = dynamic_cast<CTempoRubatoChunk*>(pMeasure->FindChunkById(nId));
    if (!pRubato)
        return nullptr;
    // Truncated toward zero; a value outside the int range (or not a number)
    // is held at the range's end (0).
    const double dLimit = std::numeric_limits<int>::max();
    // The NaN test has to come first, since clamping leaves NaN as it is and converting it to int
    // is undefined. Clamping before the conversion matters for the same reason: 12.9 becomes 12
    // and -12.9 becomes -12, while 1e12 stops at the int maximum.
    const int nValue = std::isnan(dValue) ? 0 : static_cast<int>(std::clamp(std::trunc(dValue), -dLimit, dLimit));
    // The insertion carries no value, so it is set in a second step once the rubato exists.
    if (tempochunks::IsRecording(pTransaction))
        pTransaction->Perform(new COpTempoRubatoData(pRubato, nValue));
    else
        pRubato->SetValue(nValue);
    return pRubato;
}

CTempoSymbolChunk* InsertTempoSymbol(EditTransaction* pTransaction, CMeasure* pMeasure, int nKind,
                                     std::int32_t nPosition, std::uint32_t nId)
{
    if (!pMeasure)
        return nullptr;
    // Words are made through the simple-chunk route, which also takes the kind; marks and rubatos
    // use the general one.
    if (tempochunks::IsRecording(pTransaction))
        pTransaction->Perform(
            new COpSimpleMeasureChunkIns(pMeasure, tempochunks::kTagWord, nKind, nId, nPosition));
    else
        pMeasure->AddNewSimpleChunk(tempochunks::kTagWord, nKind, nId, nPosition);
    return dynamic_cast<CTempoSymbolChunk*>(pMeasure->FindChunkById(nId));
}

} // namespace bv
