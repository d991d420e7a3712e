// Vertical events: the column of one staff's measure in which the notes and
// rests that start at one moment stand, with up to four voice slots.
#pragma once

#include "MIDI/MidiEventLinks.h"
#include "Score/Chunks/AccidentalState.h"
#include "Score/Chunks/Chunk.h"
#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/LyricData.h"
#include "Score/Model/LayoutSeams.h"

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace bv {

class CArpeggioChunk;
class CClefChunk;
class CDurationChunk;
class CNoteBaseChunk;
class CNoteChunk;
class CTabulatureNoteChunk;
struct RecognisedCurve;
class CTempoChunkData;
class CVerticalEventChunk;
class CVisitingVe;

// Notes with the MIDI key they sound at.
using NotePitchList = std::vector<std::pair<CNoteBaseChunk*, int>>;

constexpr int kVoiceSlots = 4;
constexpr int kUndoDeleteVerticalEvent = 44044;

// Palette tools the vertical event answers in insert mode.
constexpr int kToolNoteFirst = 16400;  // "Note 2/1"
constexpr int kToolNoteLast = 16408;   // "Note 1/128"
constexpr int kToolGraceNoteFirst = 16404;
constexpr int kToolGraceNoteLast = 16406;
constexpr int kToolRestFirst = 16422;  // "Rest 2/1"
constexpr int kToolRestLast = 16430;   // "Rest 1/128"
constexpr int kToolRitenuto = 16526;
constexpr int kToolAccelerando = 16527;
constexpr int kToolLyricText = 16530;  // the palette's Lyric tool
constexpr int kToolDecelerando = 16552;
constexpr std::uint32_t kToolModeDragA = 0x1000;
constexpr std::uint32_t kToolModeDragB = 0x2000;

class CVeBaseChunk : public CMeasureChunk
{
public:
    CVeBaseChunk(std::uint32_t id, std::uint32_t tag);
    // Leaves its clef's list of vertical events.
    ~CVeBaseChunk() override;

    // The clef link, else the measure's clef, else one static treble clef.
    CClefChunk* GetClef() const;
    // Two-sided: leaves the old clef's list of events, then joins the new
    // one's (null clears).
    void SetClef(CClefChunk* pClef);
    // The clef is going away or leaving its measure; it empties its list
    // itself.
    void ForgetClef(const CClefChunk* pClef);
    AccidentalState& GetAccidentalsAfter() { return m_after; }
    AccidentalState& GetAccidentalsBefore() { return m_before; }

    // The accidental step of the event's staff: the incoming state becomes
    // the before-state, the notes apply their accidentals to it, and the
    // result is the after-state.
    virtual void ApplyAccidentals(AccidentalState& state);
    // The ledger lines of the notes written on a staff (side 0 own, -1
    // above, +1 below).
    virtual void DrawLedgerLines(ScoreDrawContext& context, int nSide);
    virtual void CollectNotePitches(NotePitchList& list);

protected:
    CVeBaseChunk* EventBaseSelf() override { return this; }
    CClefChunk* m_pClef = nullptr;
    AccidentalState m_after;
    AccidentalState m_before;
};

// Spacing margin of vertical events and clefs in bar positions (9/8 of the
// measure's note-head spacing, CMeasure::HeadWidthInUsableUnits). Tests may
// install another source; an empty one gives 0.
using ElementMarginSource = std::function<std::int32_t(const CMeasure*)>;
ElementMarginSource SetElementMarginSource(ElementMarginSource source);
std::int32_t GetElementMargin(const CMeasure* pMeasure);

class CVerticalEventChunk : public CVeBaseChunk,
                            public IMidiLyricChunk,
                            public IEventTimeOffset,
                            public IDynamicInForce,
                            public IVerticalEventLayout
{
public:
    explicit CVerticalEventChunk(std::uint32_t id);
    ~CVerticalEventChunk() override;

    // --- element interface ---
    void Deselect() override;
    // The long elements the voices begin and end here keep their anchors
    // one position before and after the event, then the event moves.
    bool SetPosition(EditTransaction* pTransaction, std::int32_t nPosition) override;
    // Each voice chunk's MoveLongStarts / MoveLongEnds to the position: with
    // bSameMeasure only anchors in the event's measure, with bForce also an
    // anchor that already lies beyond the position.
    void MoveLongStartsTo(EditTransaction* pTransaction, std::int32_t nPosition, bool bSameMeasure, bool bForce);
    void MoveLongEndsTo(EditTransaction* pTransaction, std::int32_t nPosition, bool bSameMeasure, bool bForce);
    // Both steps for the present position.
    void MoveLinkedAroundPosition(EditTransaction* pTransaction);
    void SetChanged(bool value) override;
    bool UpdateChanged() override;
    void Read(EnfStreamReader& reader) override;
    void Link(CScoreObject* pObject) override;
    // Leaves its measure and answers true when no voice is left.
    bool DiscardIfIncomplete(EnfObjectList* list) override;
    void Gather(EnfObjectList& list) override;
    bool Delete(EditTransaction* pTransaction) override;
    bool HasContent() const override;
    // Draws the voices (only with nMode set); the arpeggio and the lyrics
    // are drawn by their own callers.
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    CChunk* FindChildById(std::uint32_t nId) override;
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    void WriteDependents(EnfStreamWriter& writer, bool bSelectionOnly) override;
    void SizeLinkLists() override;
    bool IsAnySelected() const override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    void UnmarkAll() override;
    // Attaches, then the new measure applies its clefs to its events.
    bool SetMeasure(CMeasure* pMeasure) override;
    // The voices and the arpeggio join the released list with the event.
    bool DetachMeasure(CMeasure* pMeasure, bool bDelete, ReleasedList* pReleased) override;
    bool CanMoveTo(std::int32_t nPosition, std::int32_t* pNearest) const override;
    // The column's rectangle over the whole staff, the voices' rectangles,
    // and the column widened to width x 9/8 (x 9/16 for a grace column).
    void BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int nFlags) override;
    // A copy at offset + position (carried into the following measures),
    // merged into a near event of the same grace state when it can be.
    void PasteInto(CMeasure* pTarget, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                   const PasteOptions* pOptions, std::int32_t nOffset) override;
    void StorePosition(std::int32_t nPosition) override;
    void UpdateNoteRanges() override;
    bool IsSelectedOfKind(std::uint32_t tag) const override;
    std::int32_t GetTimeOffset() const override { return m_nTimeOffset; }
    void ApplyAccidentals(AccidentalState& state) override;
    void DrawLedgerLines(ScoreDrawContext& context, int nSide) override;
    void CollectNotePitches(NotePitchList& list) override;

    // --- cross-staff notes ---
    // The visiting event of the staff above (0x200000) or below (0x10000),
    // made in the adjacent measure of the bar when missing; null for any
    // other code and when there is no such measure.
    CVisitingVe* GetVisitingEvent(std::int32_t nStaffCode);
    // The stored visiting event of a side only.
    CVisitingVe* FindVisitingEvent(std::int32_t nStaffCode) const;
    // The clef in force on the staff of the code (the own clef when there
    // is no visiting event for it).
    CClefChunk* GetClefForStaff(std::int32_t nStaffCode);
    // The accidentals in force after this event on the staff of the code.
    const AccidentalState& GetAccidentalState(std::int32_t nStaffCode);
    void ForgetVisitingEvent(const CVisitingVe* pVisiting);
    // The accidental step of one staff code with the stems of this event.
    void ApplyAccidentalsForStaff(AccidentalState& state, std::int32_t nStaffCode, AccidentalState& after,
                                  AccidentalState& before);
    // Clefs and accidentals again in this measure and in those of the
    // visiting events.
    void RefreshCrossStaff();
    // Every voice derives the MIDI keys of its notes again.
    void RefreshVoicePitches();
    // The tablature notes get their strings and frets again (the fingering
    // from the previous event's hand), then the cross-staff refresh.
    void RebuildAfterTabChange(EditTransaction* pTransaction);

    // --- voice slots ---
    // nSlot −1 asks for the first free slot and receives the one used.
    bool AttachDurationChunk(CDurationChunk* pChunk, int& nSlot);
    void DetachDurationChunk(CDurationChunk* pChunk);
    // The chunk goes to slot A; what stood there goes to slot B.
    void MoveVoice(CDurationChunk* pChunk, int nSlotA, int nSlotB);
    // New slot i receives the chunk of old slot order[i].
    void ReorderVoices(const int order[kVoiceSlots]);
    // After a voice change: the chunk in the slot keeps that voice as its
    // permanent one; other fixed voices that differ from their slot go.
    void RevoiceForChange(int nSlot, EditTransaction* pTransaction = nullptr);
    // Direct form of COpStemIns: a new chunk of the tag with the id in the
    // slot (−1 the first free one); nSlot receives the slot it got.
    bool AddNewDurationChunk(int& nSlot, std::uint32_t tag, int nKind, std::uint32_t nId);
    CDurationChunk* GetVoiceChunk(int nSlot) const
    {
        return nSlot >= 0 && nSlot < kVoiceSlots ? m_voices[static_cast<std::size_t>(nSlot)] : nullptr;
    }

    // The next or previous "vert" chunk (any chunk with bAnyKind) of the
    // measure; without bInMeasure the walk goes on along the staff's
    // measures. Null when there is none.
    CMeasureChunk* GetNext(bool bInMeasure, bool bAnyKind) const;
    CMeasureChunk* GetPrevious(bool bInMeasure, bool bAnyKind) const;

    // --- the dynamic in force at the event ---
    // Two-sided: the event stands in the symbol's list exactly while the link
    // names it (the measure's dynamics pass sets it; null clears).
    void SetDynamic(CDynaSymbolChunk* pDynamic) override;
    CDynaSymbolChunk* GetDynamicInForce() const { return m_pDynamic; }

    // --- tempo-change lines whose range covers the event ---
    // The event's side of the link; the tempo-line data then registers the
    // event on its own side (and its MIDI group takes the notes).
    void AddTempoData(CTempoChunkData* pData);
    // Every entry of the data leaves the list; the data forgets the event.
    void RemoveTempoData(CTempoChunkData* pData);
    const std::vector<CTempoChunkData*>& GetTempoData() const { return m_tempoData; }

    // --- queries ---
    bool IsVoiceFree(int nSlot) const;
    int FindFreeVoice() const;
    int CountVoices(bool bStemsOnly) const;
    bool HasAnyVoice() const;
    CDurationChunk* NextVoiceChunk(const CDurationChunk* pAfter) const;
    std::int32_t GetVoiceDuration(int nSlot) const;
    std::int32_t GetLongestDuration() const;
    std::int32_t GetShortestDuration() const;
    std::int32_t GetLeftExtent() const;
    std::int32_t GetRightExtent() const;
    std::int32_t GetMaxLeftSpace() const;
    std::int32_t GetMaxRightSpace() const;
    // Smallest recognised top (INT_MAX when empty) / largest bottom (0).
    std::int32_t GetMinTop() const;
    std::int32_t GetMaxBottom() const;
    // Largest top extent (0 when empty) / smallest bottom extent (INT_MAX).
    std::int32_t GetHighestPosition() const;
    std::int32_t GetLowestPosition() const;
    // Notes of every voice.
    int CountNotes() const;
    // The notes of every voice (chord and tablature stems), lowest pitch
    // first.
    void CollectNotes(std::vector<CNoteBaseChunk*>& list) const;
    // Integer means of the stored / played velocities, 0 without notes.
    int GetAverageVelocity() const override;
    int GetAveragePlayedVelocity() const;
    // The chord note the curve hits nearest, with its squared distance
    // (null and INT_MAX when none).
    CNoteChunk* FindNearestNote(const RecognisedCurve& curve, int nSide, std::int64_t& nDistance) const;
    // The notes of the tablature stems; the smallest fret among them
    // (INT_MAX without tablature stems).
    void CollectTabNotes(std::vector<CTabulatureNoteChunk*>& list) const;
    int GetLowestFret() const;

    // --- group operations ---
    // Appends every voice chunk to the list.
    void SelectVoices(std::vector<CChunk*>& selection) const;
    // Deletes every voice chunk without content.
    void DeleteEmptyVoices(EditTransaction* pTransaction);
    // The arpeggio takes its notes again and the MIDI measure plays the
    // pending updates; nothing without an arpeggio.
    void RefreshArpeggio();
    // Shifts the voices sideways into their columns.
    void RelayoutVoices();
    void ClearTimeShift();
    void MarkVoices(const int* pSlots, int nCount, bool bClearOthers);
    void NumberVoicesByPosition();
    // The first two selected voices exchange their display voices (equal
    // ones: the one further left moves aside by 4).
    void SwapDisplayVoices(EditTransaction* pTransaction);
    // Each selected voice moves into a new event of its own, spread between
    // a third of the way to the neighbouring events on either side.
    void SpreadVoices(EditTransaction* pTransaction);
    // Deletes the selected voices and a selected arpeggio; the event goes
    // too when no voice is left. The first slot still occupied, else -1.
    int DeleteSelected(EditTransaction* pTransaction);
    void DeleteAllVoices(EditTransaction* pTransaction);
    // Reorders the slots as the measure's voice analysis proposes (undoably).
    // With bRevoiceLongs the long elements that start at a voice and name
    // another voice take its new one; a beam's members follow its stem.
    // Whether the voices were reordered (false: nothing changed).
    bool NormalizeVoiceOrder(EditTransaction* pTransaction, bool bRevoiceLongs);
    // The selected voices move by the steps and to the staff (delta -1 up,
    // +1 down; rests by the steps only).
    void MoveSelectedVoices(EditTransaction* pTransaction, int nSteps, int nStaffDelta);
    // Every note's own velocity becomes v.
    void SetNoteVelocities(EditTransaction* pTransaction, int nVelocity) override;
    // Every note's velocity becomes v x 100 / the volume of its stem's
    // dynamic (v itself without a dynamic).
    void SetPlayedVelocities(EditTransaction* pTransaction, int nVelocity);
    // Edits of the selected chord stems.
    void ToggleSelectedHalfBeamSide(EditTransaction* pTransaction);
    void ChangeSelectedArticulation(EditTransaction* pTransaction, int nKind, bool bAbove);
    // The marks back to a new stem's and the outgoing ties deleted.
    void ResetSelectedArticulations(EditTransaction* pTransaction);
    // The head shape for the notes matching the note (every stem) / for all
    // notes of the selected stems.
    void ChangeMatchingNotes(EditTransaction* pTransaction, const CNoteChunk* pNote, int nShape);
    void ChangeSelectedNotes(EditTransaction* pTransaction, int nShape);
    bool CanMergeWith(const CVerticalEventChunk& other) const;
    // This event's voices move into the other event while it has room.
    void MergeVoicesInto(EditTransaction* pTransaction, CVerticalEventChunk* pOther);
    // The selected voices are deselected, shown as voice + 4 and, unless
    // they share a beam with a voice there, move into the other event.
    void MoveSelectedVoicesInto(EditTransaction* pTransaction, CVerticalEventChunk* pOther);
    // Clamps a wished position between the neighbouring events (and
    // clefs); false with the nearest allowed position when it had to.
    bool LimitPosition(std::int32_t nPosition, std::int32_t* pNearest) const;

    // --- own values ---
    int GetGraceKind() const { return m_nGraceKind; }
    void SetGraceKind(int nKind) { m_nGraceKind = static_cast<std::uint8_t>(nKind); }
    void ChangeGrace(EditTransaction* pTransaction, int nKind);
    void SetTimeOffset(std::int32_t nOffset) { m_nTimeOffset = nOffset; }
    std::int32_t GetGraceLeadIn() const { return m_nGraceLeadIn; }
    void SetGraceLeadIn(std::int32_t nLeadIn) { m_nGraceLeadIn = nLeadIn; }
    CArpeggioChunk* GetArpeggio() const { return m_pArpeggio; }
    // Set by the arpeggio itself.
    void SetArpeggio(CArpeggioChunk* pArpeggio) { m_pArpeggio = pArpeggio; }
    // Number of lyric lines.
    int GetLyricCount() const { return m_lyrics.GetCount(); }

    // --- lyric lines (VerticalEventLyrics.cpp) ---
    LyricEntry GetLyric(int nLine) const { return m_lyrics.GetLyric(nLine); }
    // --- IMidiLyricChunk ---
    LyricEntry GetLyric(int nLine) override { return m_lyrics.GetLyric(nLine); }
    // The longest notated voice duration (score units).
    std::uint32_t GetLongestDuration() override;
    int CountLyrics() const { return m_lyrics.CountLyrics(); }
    const LyricLines& GetLyricLines() const { return m_lyrics; }
    // The plain store (COpVeLyric): grows for a filled entry, trims after
    // an empty one, refreshes the MIDI lyric for line 0. False for a line
    // outside 0-254.
    bool SetLyric(const LyricEntry& entry, int nLine);
    void TrimLyrics() { m_lyrics.TrimLyrics(); }
    // Undo group "Set lyric" with COpVeLyric; without a recording
    // transaction the entry is stored at once.
    void ChangeLyric(EditTransaction* pTransaction, int nLine, const LyricEntry& entry) override;
    void ChangeLyricText(EditTransaction* pTransaction, int nLine, const CString& strText, char chKind);
    void InsertLyricLine(EditTransaction* pTransaction, int nLine);
    void DeleteLyricLine(EditTransaction* pTransaction, int nLine);
    // The MIDI partner follows line 0.
    void UpdateMidiLyric();
    // Every entry's drawn width at 100 % in the lyric text style; 0 for a
    // bare "_" or "-".
    void MeasureLyricWidths(ScoreDrawContext& context);
    std::int32_t GetEditedLyricLine() const { return m_nEditedLyricLine; }
    void SetEditedLyricLine(std::int32_t nLine) { m_nEditedLyricLine = nLine; }
    // The syllables, hyphens and extenders of every lyric line but the one
    // being edited, the event standing at thisItem's x and its neighbours
    // of the row's lyric list at theirs (VerticalEventRow.cpp).
    void DrawLyrics(ScoreDrawContext& context, const ChunkHitRect& thisItem, const ChunkHitRect* pPrevious,
                    const ChunkHitRect* pNext);
    // The fine position of lyric line 0 in the event's measure.
    std::int32_t GetLyricBase() const;
    // With lyric lines, a rectangle of the row's lyric list at x.
    void AddLyricRect(HitRectPool& pool, int x, PoolIndexList& list);

    // --- IVerticalEventLayout (VerticalEventRow.cpp) ---
    int GetNoteCount() const override;
    // DrawLyrics for the event's rectangle of the row's lyric list.
    void DrawLyricLinks(ScoreDrawContext& context, const ChunkHitRect* pPrevious, const ChunkHitRect* pNext) override;
    void BuildLyricDisplayItems(StaffRowLayout& row) override;
    // The ledger lines of the notes on the own staff.
    void DrawVoiceExtras(ScoreDrawContext& context) override;
    // Delete: every line recorded so that undoing restores it. Paste: every
    // line copied onto the copy.
    void RecordLyricsForDelete(EditTransaction* pTransaction);
    void PasteLyricsInto(CVerticalEventChunk* pCopy, EditTransaction* pTransaction) const;

protected:
    CVerticalEventChunk* VerticalEventSelf() override { return this; }

private:
    void RefreshAfterVoiceChange();

    std::array<CDurationChunk*, kVoiceSlots> m_voices{};
    CArpeggioChunk* m_pArpeggio = nullptr;
    CDynaSymbolChunk* m_pDynamic = nullptr;
    std::int32_t m_nTimeOffset = 0;
    std::int32_t m_nGraceLeadIn = 0;
    std::uint8_t m_nGraceKind = 0;
    std::int32_t m_nEditedLyricLine = -1;
    LyricLines m_lyrics;
    CVisitingVe* m_pVisitingAbove = nullptr;
    CVisitingVe* m_pVisitingBelow = nullptr;
    std::vector<CTempoChunkData*> m_tempoData;
};

// A new vertical event under a new id: COpMeasureChunkIns with a recording
// transaction, else made directly. The measure's event with that id.
CVerticalEventChunk* InsertVerticalEvent(EditTransaction* pTransaction, CMeasure* pMeasure, std::int32_t nPosition);

} // namespace bv
