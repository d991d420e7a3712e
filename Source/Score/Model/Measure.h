// CMeasure: one staff's cell of one bar. The bar owns it and the staff lists
// it again; it owns the notation elements placed in the cell, ordered by
// position, and knows the clef, key signature and dynamic in force.
#pragma once

#include "Score/Chunks/Chunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/ScoreMidiSides.h"
#include "Score/Model/ScoreObject.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace bv {

class CBarlineChunk;
class CClefChunk;
class CDynaSymbolChunk;
class CKeySignatureChunk;
class CMidiMeasure;
class CMidiSystem;
class CNoteBaseChunk;
class CScore;
class CStaff;
class CSystem;
class CSystemManager;
class CTimeSignatureChunk;
class CPasteAssociationsMap;
class CRestChunk;
class CDurationChunk;
class CVerticalEventChunk;
class CNoteChunk;
struct ChordRecord;
struct LyricEntry;
struct PasteOptions;
struct RecognisedCurve;
class EditTransaction;
namespace measurerecords {
struct LinkIndex;
}
class ScoreDrawContext;
class StaffRowLayout;
struct BarSlot;

// Layout value kinds of GetParam and SetParam.
enum MeasureParamKind : int {
    MEASUREPARAM_SPACE_ABOVE = 0,
    MEASUREPARAM_SPACE_BELOW = 1,
    MEASUREPARAM_STAFF_SPACE = 2,
    MEASUREPARAM_VALUE3 = 3,
    MEASUREPARAM_LINE_COUNT = 4,
    MEASUREPARAM_FIRST_LINE = 5,
    MEASUREPARAM_HIDDEN_LINES = 6,
};

constexpr int kUndoShowHideMeasure = 44000;
constexpr int kUndoInsertRepeatLast = 44086;

class CMeasure : public CScoreObject, public CMeasureMidiSide
{
public:
    explicit CMeasure(std::uint32_t id);
    // Deletes every chunk, leaves the clefs', key signature's and
    // dynamics' lists.
    ~CMeasure() override;

    void SetChanged(bool bValue) override;
    bool UpdateChanged() override;
    // Sorts the chunks and lays the measure out.
    void AfterLoad() override;
    // Every chunk, then the key signature when it starts here.
    void Gather(EnfObjectList& list) override;

    // --- the "meas" record and pasting (MeasureRecords.cpp) ---
    // The fields after the record head; the ids go into the link rows
    // (0 bar, 1 staff, 2 chunks, 3 key signature).
    void Read(EnfStreamReader& reader) override;
    void ReadEnf(EnfStreamReader& reader) { Read(reader); }
    // The record, then the chunks' records and the key signature's when it
    // starts here. With bCopyMode only the chunks whose changed flag is set
    // (never a "meta" chunk), the measure's own start clef always.
    void WriteEnf(EnfStreamWriter& writer, bool bCopyMode);
    // Bar, staff, key signature and the chunks named in the rows.
    void Link(CScoreObject* pObject) override;
    // Links as the base does; a long chunk row is searched once, not per id.
    void ResolveIds(const EnfIdMap& map) override;
    void PrepareLinkRows();
    void AddLinkedChunkId(std::uint32_t nId);
    void RemoveLinkedChunkId(std::uint32_t nId);
    void SetLinkedKeySignatureId(std::uint32_t nId);
    void SetLinkedIds(std::uint32_t nKeySignatureId, std::uint32_t nBarId);
    // Pastes this clipboard measure into the target at the offset (1/32768
    // of a bar from the target's start; whole bars move on along the
    // staff); registers the target measures in the associations.
    virtual void PasteInto(CMeasure* pTarget, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                           const PasteOptions* pOptions, std::int32_t nOffset);

    bool IsWholeSelected() const override { return m_bWholeSelected; }
    virtual void SelectWhole() { m_bWholeSelected = true; }
    virtual void DeselectWhole() { m_bWholeSelected = false; }
    virtual bool IsWholeMarked() const { return m_bWholeMarked; }
    virtual void MarkWhole() { m_bWholeMarked = true; }
    virtual void UnmarkWhole() { m_bWholeMarked = false; }

    // --- life cycle ---
    // Binds a new measure into the bar's and the staff's slots; it takes the
    // key signature and start clef of the staff's previous measure and gets
    // its MIDI measure.
    void Attach(CSystem* pBar, CStaff* pStaff);
    void BindToSystem(CSystem* pBar, bool bShown);
    void SetSystem(CSystem* pBar) { m_pSystem = pBar; }
    void SetStaff(CStaff* pStaff) { m_pStaff = pStaff; }
    // Takes the measure out of the grid with its MIDI measure and deletes it.
    void Unlink(ReleasedList* pReleased);
    // The second half of Unlink, used alone when the bar goes away; deletes
    // the measure.
    void ReleaseFromBar(ReleasedList* pReleased);
    // Creates and links the MIDI measure in the staff's track at the bar's
    // index.
    CMidiMeasure* CreateMidiMeasure(CMidiSystem* pMidiSystem);

    // --- the chunk list ---
    bool AddChunk(CMeasureChunk* pChunk);
    // Direct form of COpSimpleMeasureChunkIns: creates the symbol, stores its
    // position and attaches it; a dynamic symbol re-carries the staff's
    // dynamics. False (nothing created) for a tag without creator.
    bool AddNewSimpleChunk(std::uint32_t tag, int nKind, std::uint32_t nId, std::int32_t nPosition);
    bool RemoveChunk(CMeasureChunk* pChunk, bool bDeleteChunk, ReleasedList* pReleased);
    // Stable: equal positions keep the order of adding.
    void SortChunks();
    void HandChunksTo(CMeasure* pOther);
    void CollectObjects(std::vector<CScoreObject*>& objects);
    void CollectVerticalEvents(std::vector<CMeasureChunk*>& events) const;
    void CountChunkTags(std::map<std::uint32_t, int>& counts) const;
    bool HasChunkWithTag(std::uint32_t tag) const;
    int CountVerticalEvents() const;
    // Whether a clef chunk is listed; counted again only after the list
    // gained or lost chunks.
    bool HasClefChunk() const;
    // Holds nothing but clefs, meta events, long-element starts and ends.
    bool IsEmpty() const;
    const std::vector<CMeasureChunk*>& GetChunks() const { return m_chunks; }
    int GetChunkCount() const { return static_cast<int>(m_chunks.size()); }

    // --- lookups (tag 0 matches every chunk) ---
    CChunk* FindChunkById(std::uint32_t nId) const;
    CMeasureChunk* FindChunkByTag(std::uint32_t tag) const;
    CMeasureChunk* FindLastChunkByTag(std::uint32_t tag) const;
    CMeasureChunk* FindChunkAfter(const CMeasureChunk* pChunk, std::uint32_t tag) const;
    CMeasureChunk* FindChunkBefore(const CMeasureChunk* pChunk, std::uint32_t tag) const;
    CMeasureChunk* FindChunkByTagSkippingClefs(std::uint32_t tag) const;
    CClefChunk* FindLeadingClef() const;
    // The clef in force at the position.
    CClefChunk* GetClefAt(std::int32_t nPosition) const;
    // (MeasureLookups.cpp) From the start or after the chunk: the first
    // MIDI element with the tag whose MIDI event has the channel (any
    // channel for -1).
    CMeasureChunk* FindMidiChunk(const CMeasureChunk* pAfter, std::uint32_t tag, int nChannel) const;
    // The vertical event nearest to the position: direction < 0 only at or
    // before it, > 0 only at or after it, 0 both; the earlier of two equally
    // near ones.
    CMeasureChunk* FindVerticalEventNear(std::int32_t nPosition, int nDirection) const;
    // The first vertical event after the chunk (from the start for null).
    CMeasureChunk* FindNextVerticalEvent(const CMeasureChunk* pChunk) const;
    // A selected chunk with the tag (any for 0), a vertical event with a
    // selected duration element of the tag, or the selected key signature
    // (for the tags 0 and "kysg").
    bool HasSelectedContent(std::uint32_t tag) const;
    // The first (with bFromEnd the last) vertical event at exactly the
    // position; with bSkipGrace grace events are passed over.
    CVerticalEventChunk* FindVerticalEventAtPosition(std::int32_t nPosition, bool bSkipGrace, bool bFromEnd) const;
    // The first event that is not a grace event after the chunk (from the
    // start for null); null when the chunk is not in the list.
    CVerticalEventChunk* FindNextMainEvent(const CMeasureChunk* pChunk) const;
    // The element in the voice slot of the first later (earlier) event that
    // has one, searching from the start (end) for null; null for a voice
    // outside 0-3 and for an element of another measure.
    CDurationChunk* NextVoiceChunk(const CDurationChunk* pChunk, int nVoice) const;
    CDurationChunk* PreviousVoiceChunk(const CDurationChunk* pChunk, int nVoice) const;
    // The next occupied slot of the element's event, else the first
    // occupied slot of the next event only; for null the first of the first
    // event.
    CDurationChunk* NextDurationChunk(const CDurationChunk* pChunk) const;
    // Every event's lyric at the line is empty (a missing line is).
    bool IsLyricLineEmpty(int nLine) const;
    // The voice's elements in the nearest earlier and later events around
    // the element's event; null when absent.
    void FindNeighbourDurations(const CDurationChunk* pStem, int nVoice, CDurationChunk*& pBefore,
                                CDurationChunk*& pAfter) const;
    // The smallest stored value (IChunkValueServices; 0 without them) of
    // the chunks with the tag, only the selected ones with bSelectedOnly;
    // INT32_MAX when there is none.
    std::int32_t GetMinOfChunks(std::uint32_t tag, bool bSelectedOnly) const;

    // --- navigation ---
    CMeasure* GetNextMeasure() const;
    CMeasure* GetPreviousMeasure() const;
    CMeasure* GetMeasureBelow(bool bSkipHidden) const;
    CMeasure* GetMeasureAbove(bool bSkipHidden) const;
    int GetIndex() const;
    // The staff's index, else the bar's slot of the measure; -1 when neither.
    int GetStaffIndex() const;
    CSystem* GetSystem() const { return m_pSystem; }
    CStaff* GetStaff() const { return m_pStaff; }
    CScore* GetScore() const;
    CSystemManager* GetSystemManager() const;
    CTimeSignatureChunk* GetTimeSignature() const;
    std::int32_t GetSystemWidth() const;
    std::int32_t GetSystemNominalWidth() const;
    // The bar's left inset and its justified width minus both insets: the
    // span of the positions 0 to 32,768.
    std::int32_t GetSystemLeftPadding() const;
    std::int32_t GetSystemUsableWidth() const;
    // The measure's left x in its staff row (row units, as the element
    // rectangles), set when the row builds its rectangles.
    std::int32_t GetLeftX() const { return m_nDrawX; }
    void SetLeftX(std::int32_t x) { m_nDrawX = x; }
    // x (row units) as a position in 1/32768 of the measure's width,
    // truncated; 0 for a measure without width.
    std::int32_t XToRelative(std::int32_t x) const;
    CBarlineChunk* GetBarline(bool bAtStart) const;
    CMidiMeasure* GetMidiMeasure() const;
    UINT* GetIdCounter() const;
    bool IsOssiaStaff() const;
    bool IsTablatureStaff() const;
    int CountOssiasAbove() const;
    int CountOssiasBelow() const;
    // The staff's measure of the earliest (latest) bar that a tie starting
    // here ("tie~") reaches with its first (last) member; null when no tie
    // reaches beyond this bar.
    CMeasure* FirstMeasureOfTies() const;
    CMeasure* LastMeasureOfTies() const;
    // The first and last measures of the chain of measures joined by ties.
    void GetTieChainRange(CMeasure*& pFirst, CMeasure*& pLast);

    // --- clef, key signature and dynamic links ---
    void SetClefChunk(CClefChunk* pClef);
    void SetEndClefChunk(CClefChunk* pClef);
    void SetDynamicChunk(CDynaSymbolChunk* pDynamic);
    void SetEndDynamicChunk(CDynaSymbolChunk* pDynamic);
    void SetKeySignatureChunk(CKeySignatureChunk* pKey);
    CClefChunk* GetClefChunk() const { return m_pClefAtStart; }
    CClefChunk* GetEndClefChunk() const { return m_pClefAtEnd; }
    CDynaSymbolChunk* GetDynamicChunk() const { return m_pDynamicAtStart; }
    CDynaSymbolChunk* GetEndDynamicChunk() const { return m_pDynamicAtEnd; }
    CKeySignatureChunk* GetKeySignatureChunk() const { return m_pKeySignature; }
    // Returns the new clef at the end.
    CClefChunk* UpdateClefs(CClefChunk* pStartClef);
    CDynaSymbolChunk* UpdateDynamics(CDynaSymbolChunk* pStartDynamic);
    void ApplyClefs();
    // True when a clef pass here reads and writes this measure only and
    // asks for no MIDI update: no hold or memo of the passes, no visiting
    // event, no note written on another staff, no MIDI measure.
    bool AppliesClefsAlone() const;
    void ApplyDynamics();
    // Held while a pass moves the measure's chunks: applying the clefs and
    // the timing pass (without kept grace times) are skipped when the chunks
    // stand in the order of their last run, which gives the same result;
    // the last release runs each skipped one once.
    class LayoutHold
    {
    public:
        explicit LayoutHold(CMeasure* pMeasure);
        ~LayoutHold();
        LayoutHold(const LayoutHold&) = delete;
        LayoutHold& operator=(const LayoutHold&) = delete;

    private:
        CMeasure* m_pMeasure;
    };
    // Held while a bar is filled: the timing pass of each held measure only
    // notes that it is due, and the last release runs it once (a pass that
    // keeps the grace times runs at once, after the one due).
    class TimingHold
    {
    public:
        explicit TimingHold(std::vector<CMeasure*> measures);
        ~TimingHold();
        TimingHold(const TimingHold&) = delete;
        TimingHold& operator=(const TimingHold&) = delete;
        // Runs the due passes now; the hold stays.
        void RunDue();
        // Forgets the due passes: only for passes asked for after RunDue
        // while nothing they read has changed, whose result is in place.
        void DropDue();
        // While suspended, a measure held by this hold alone is timed at
        // once (suspending runs the due passes first).
        void Suspend(bool bSuspend);

    private:
        friend class CMeasure;
        std::vector<CMeasure*> m_measures;
        // The hold each measure answered to before this one.
        std::vector<TimingHold*> m_outer;
        // The measures whose pass fell due under this hold, in that order.
        std::vector<CMeasure*> m_due;
        bool m_bSuspended = false;
    };
    // A clef of the template's kind at position 0.
    CClefChunk* InsertClef(const CClefChunk* pTemplate, std::uint32_t nId);
    void RemoveRedundantClefs(EditTransaction* pTransaction);

    // --- layout values, shown and repeat-last ---
    std::int32_t GetParam(int nKind) const;
    void SetParam(int nKind, std::int32_t nValue);
    void ChangeParam(EditTransaction* pTransaction, int nKind, std::int32_t nValue);
    void SetLayoutValues(EditTransaction* pTransaction, std::int32_t nAbove, std::int32_t nBelow,
                         std::int32_t nStaffSpace);
    void SetStaffLines(int nLines);
    // The layout values (and, unless bLayoutOnly, the line shape; with
    // bWithVisibility the shown and repeat-last flags) go to the target.
    void CopySettingsTo(CMeasure* pTarget, EditTransaction* pTransaction, bool bWithVisibility, bool bLayoutOnly);
    bool IsShown() const { return m_bShown; }
    bool IsRowShown() const { return m_bRowShown; }
    void SetRowShown(bool bShown) { m_bRowShown = bShown; }
    // Undo group "Show / hide measure"; the transaction is required.
    void SetShown(EditTransaction* pTransaction, bool bShown);
    // Direct form of the hide operation.
    void ApplyHidden(bool bHidden) { m_bShown = !bHidden; }
    bool IsRepeatLast() const { return m_bRepeatLast; }
    // Mirrored into the MIDI measure.
    void SetRepeatLast(bool bFlag);
    void MakeRepeatLast(EditTransaction* pTransaction, bool bFlag) override;
    bool HasDurationError() const { return m_bDurationError; }
    void SetDurationError(bool bError) { m_bDurationError = bError; }
    std::uint32_t GetFilledLength() const { return m_nFilledLength; }
    const RecogRect& GetRecogRect() const { return m_recogRect; }
    void SetRecogRect(const RecogRect& rect) { m_recogRect = rect; }
    // Recognition: the width at the measure's start taken by clef, key and
    // time signature, and that width before the time signature (-1 unset).
    std::int32_t GetLeadingWidth() const { return m_nLeadingWidth; }
    void SetLeadingWidth(std::int32_t nWidth) { m_nLeadingWidth = nWidth; }
    std::int32_t GetLeadingWidthBeforeTime() const { return m_nLeadingWidthBeforeTime; }
    void SetLeadingWidthBeforeTime(std::int32_t nWidth) { m_nLeadingWidthBeforeTime = nWidth; }

    // Kinds 0-2 x percent / 100.
    void ScaleLayout(EditTransaction* pTransaction, int nPercent);
    int GetVisibleLineCount() const;
    // base + the pitch of the string: the tablature clef's tuning, else the
    // default six strings (an octave lower unless the staff has six lines).
    int GetStringPitch(int nString, int nBase) const;
    // Undo group "Insert 'Repeat last measure' symbol".
    void InsertRepeatLastSymbol(EditTransaction* pTransaction);
    std::int32_t GetDefaultStaffSpace() const { return m_nDefaultStaffSpace; }
    void SetDefaultStaffSpace(std::int32_t nSpace) { m_nDefaultStaffSpace = nSpace; }

    // --- the measure in a staff row ---
    // The element rectangles at x (row units) into the main and lyric lists.
    void BuildHitRects(HitRectPool& pool, int x, int nSpacing, PoolIndexList& mainList, PoolIndexList& lyricList,
                       bool bFirstInRow, bool bLastInRow, const BarSlot& slot);
    // The begin (bAtStart) or end barline's rectangles.
    void BuildBarlineHitRects(HitRectPool& pool, bool bAtStart, int x, int nSpacing, PoolIndexList& mainList,
                              PoolIndexList& spanningList, bool bLastRow, bool bAtLineStart, bool bAtLineEnd,
                              const BarSlot& slot);
    // 0 without a clef and for a carried clef while "Show clefs" is "in first system only.".
    std::int32_t GetClefWidth(std::int32_t nSpacing) const;
    std::int32_t GetKeySignatureWidth(std::int32_t nSpacing, bool bAtLineStart) const;
    // The key signature that starts here as a shown key change, or null.
    CKeySignatureChunk* GetCourtesyKey() const;
    std::int32_t GetCourtesyKeyWidth(std::int32_t nSpacing) const;
    // Staff lines and multi-measure rest count; flags 0x80 draws plain.
    void DrawStaff(ScoreDrawContext& context, int nFlags, StaffRowLayout* pRow, bool bFillBackground);
    // The second layer: the extras of the events' voice chunks.
    void DrawEventExtras(ScoreDrawContext& context);
    // The notes of every stem of the vertical and visiting events, each with
    // its pitch (taken before a pitch change over a chain of tied measures).
    void CollectStemLinks(std::vector<std::pair<CNoteBaseChunk*, int>>& list);

    // --- selection and marks ---
    void DeselectAll();
    void UnmarkAll();
    // A wholly selected measure adds everything (CollectAll); otherwise the
    // selected time signature, the events' selected voices and the other
    // selected chunks.
    void CollectSelected(std::vector<CScoreObject*>& selection) const;
    // The bar's time signature, every occupied voice of every event, every
    // other chunk, then the measure itself.
    void CollectAll(std::vector<CScoreObject*>& selection) const;

    // --- texts (MeasureTexts.cpp) ---
    // Recounts the lyric lines; texts and fingerings keep their size at
    // 100 %, the events their lyric widths.
    void MeasureTexts(ScoreDrawContext& context);
    // The largest lyric line count over the vertical events (0 without).
    void UpdateLyricLineCount();
    std::int32_t GetLyricLineCount() const { return m_nLyricLines; }

    // --- edits of the whole measure ---
    // Deletes the first chunk until none is left, clears repeat-last and
    // the MIDI measure; with bHide the measure is hidden.
    void ClearContent(EditTransaction* pTransaction, bool bHide);
    // A wholly selected measure is emptied and hidden; otherwise the bar's
    // selected time signature, the events' selected voices and the other
    // selected chunks are deleted.
    void DeleteSelected(EditTransaction* pTransaction);
    // Marks changed every chunk but the vertical events and the old-style
    // long-element markers, and the key signature. Filter bit 0: the events
    // mark the listed voices (clearing the others with bClearOthers); bit 1:
    // tuplet markers, bits 1 or 2: ottava, crescendo, dynamic and slur
    // markers mark themselves when their voice is listed.
    void MarkVoices(const int* pVoices, int nCount, bool bClearOthers, int nFilter);
    // Without undo: every chunk detaches with deletion.
    void DetachContent(ReleasedList* pReleased, bool bHide);
    void DeleteVerticalEvents(EditTransaction* pTransaction);
    // Hands an own key signature and a clef change on to the next measure,
    // empties the measure and deletes it.
    void Delete(EditTransaction* pTransaction);

    // --- moving and deleting content (MeasureContentEdits.cpp) ---
    // Every chunk but the long-element end markers moves to
    // from + (to - from) x position / 32768; the events lay out again.
    void RescalePositions(std::int32_t nFrom, std::int32_t nTo, EditTransaction* pTransaction);
    // x in the bar's coordinates: what lies beyond x goes to the new measure,
    // both parts spread over the whole measure; the recognition rectangle
    // is divided at x.
    void SplitAt(std::int32_t x, CMeasure* pNew, EditTransaction* pTransaction);
    // The other measure (of the following bar) is emptied into this one.
    void JoinWith(CMeasure* pOther, EditTransaction* pTransaction, bool bKeepPositions);
    void ChangeRecogRect(EditTransaction* pTransaction, const RecogRect& rect);
    // Tag 0 means any tag; unless bDeleteAll the long-element markers and
    // starts stay.
    void DeleteChunksInRange(EditTransaction* pTransaction, std::uint32_t tag, std::int32_t nFrom, std::int32_t nTo,
                             bool bDeleteAll, bool bAtStartOnly);
    void DeleteChunksByTag(EditTransaction* pTransaction, std::uint32_t tag, bool bDeleteAll);
    void DeleteChunksExcept(EditTransaction* pTransaction, const std::vector<std::uint32_t>& tags);
    bool DeleteRubatoMarks(EditTransaction* pTransaction);
    void DeleteEmptyVerticalEvents(EditTransaction* pTransaction);
    // Every event loses its chunk in the voice slot, and goes when empty.
    void DeleteVoice(EditTransaction* pTransaction, int nVoice);
    void MoveTextsAndTempoTo(EditTransaction* pTransaction, CMeasure* pOther);
    void UnmakeMultiRest(EditTransaction* pTransaction);
    // Invalid stems and rests of the events go, then every invalid chunk;
    // the walk resumes after the last valid symbol or event.
    void CleanUp(EditTransaction* pTransaction);
    // Every beam starting here with at most one member goes (grace beams
    // stay); true when one went (MeasureBeams.cpp).
    bool RemoveDegenerateBeams(EditTransaction* pTransaction);
    // Texts whose style is a key of the map take the mapped style.
    void ReplaceTextStyles(EditTransaction* pTransaction, const std::map<std::int32_t, std::int32_t>& styles);
    // The text-style passes: every text of the style goes to style 0 (a
    // style being removed); every selected text takes the style.
    void ChangeTexts(EditTransaction* pTransaction, int nStyle);
    void ChangeSelectedTexts(EditTransaction* pTransaction, int nStyle);

    // --- clean-up passes (MeasurePasses.cpp) ---
    // Timing reset, merging of close main events (distance from setting
    // 525 and the note heads' recognised widths), lyric compaction, timing.
    void ApplySpacingPass(EditTransaction* pTransaction);
    // Later main events at most nDistance right of the anchor event share
    // its column when they can; events left without a voice go.
    void MergeCloseEvents(std::int32_t nDistance, EditTransaction* pTransaction);
    // Empty lyric lines close up; a single remaining line moves to line 0.
    void CompactLyrics();
    // Old-style long-element markers before the first (after the last)
    // vertical event move next to it, or into the next (previous) measure,
    // or their element goes.
    void RepairLeadingLongMarkers(EditTransaction* pTransaction, ReleasedList* pReleased);
    void RepairTrailingLongMarkers(EditTransaction* pTransaction, ReleasedList* pReleased);
    // Stems of each voice in the time spans of the model measure's beams
    // are beamed alike (runs of two or more unbeamed eighths or shorter).
    void BeamLike(EditTransaction* pTransaction, const CMeasure* pModel);
    // Values move towards the middle of their range by the factor (0 < f <
    // 1); true when one changed.
    bool CompressTempoMarks(EditTransaction* pTransaction, double dFactor);
    bool CompressEventValues(EditTransaction* pTransaction, double dFactor);
    // Events whose notes' mean velocity is not the default take it; true
    // when one changed.
    bool ResetNoteVelocities(EditTransaction* pTransaction);
    void RelayoutPedals();
    // Every stem of every event lays itself out again.
    void ForStems(EditTransaction* pTransaction);
    // Every stem and rest prepares for a change of the staff kind (notes
    // record their sounding keys).
    void ResetVoiceChunks();
    // Every stem, tablature stem and rest of every event goes with its
    // notes; the events stay (StaffMeasureForms.cpp).
    void DeleteVoiceChunks(EditTransaction* pTransaction);
    // The events holding a selected chunk.
    int CountSelectedEvents() const;
    // An event has the voice slot (0-3) occupied.
    bool HasVoice(int nVoice) const;

    // --- per-event operations (MeasureEventTable.cpp), in list order ---
    using VoiceChunkOperation = std::function<void(EditTransaction*, CDurationChunk&)>;
    using VoicePairOperation = std::function<void(EditTransaction*, CDurationChunk&, CDurationChunk&)>;
    // The arpeggio of every event takes the style.
    void ChangeArpeggios(EditTransaction* pTransaction, int nStyle);
    // Every dynamic symbol (tempo word) of the kind takes the value.
    void ChangeDynamicVolumes(EditTransaction* pTransaction, int nVolume, int nKind);
    void ChangeTempoValues(EditTransaction* pTransaction, int nTempo, int nKind);
    // The parameter of every stem (with bStems) and rest (with bRests).
    void ChangeVoiceChunks(EditTransaction* pTransaction, int nParameter, int nValue, bool bStems, bool bRests);
    // The operation on the selected stems; on the selected stems and rests;
    // on every stem.
    void ForSelectedStems(EditTransaction* pTransaction, const VoiceChunkOperation& operation);
    void ForVoiceChunks(EditTransaction* pTransaction, const VoiceChunkOperation& operation);
    void ForStemsWith(EditTransaction* pTransaction, const VoiceChunkOperation& operation);
    // The operation on the first two selected voices of each event that
    // has two.
    void ForSelectedVoicePairs(EditTransaction* pTransaction, const VoicePairOperation& operation);
    // Every event holding a selected chunk takes the default articulations
    // on its selected stems (PartRoutingRows.cpp).
    void ApplyArticulations(EditTransaction* pTransaction);
    // The stems in slots 1 and 3 turn the other way (beamed ones stay).
    void FlipEvenVoiceStems(EditTransaction* pTransaction);
    // An event with a selected voice and fewer than four voices takes the
    // voices of the next event while that one has a selected voice too.
    void MergeSelectedEvents(EditTransaction* pTransaction);
    // Each event with a selected voice and more than one voice spreads its
    // selected voices into events of their own; an emptied event goes.
    void SplitSelectedEvents(EditTransaction* pTransaction);
    // Every event drops its lyric lines from nCount on, the last first.
    void TruncateLyrics(EditTransaction* pTransaction, int nCount);
    // The stored value (IChunkValueServices) of every chunk with the tag,
    // only the selected ones with bSelectedOnly.
    void SetChunkProperty(EditTransaction* pTransaction, std::uint32_t tag, bool bSelectedOnly, std::int32_t nValue);
    // Every event's lyric on the entry's own line becomes the entry.
    void ChangeLyrics(EditTransaction* pTransaction, const LyricEntry& entry);
    // Every event arranges its voices side by side again.
    void RefreshVerticalEvents();
    // Appends the record every event builds of itself (ChordRecords.cpp).
    void CollectEventRecords(std::vector<ChordRecord>& list) const;

    // --- recognised curves (MeasureNearestNote.cpp) ---
    // The chord note the curve's end (side nSide) hits nearest, with its
    // squared distance (null and INT_MAX when none); with bSearchNeighbours
    // the next and previous measures of the staff are searched too. When
    // exactly one competing curve also lands on that note, the two curves
    // share the notes of its stem so that their distances sum least.
    CNoteChunk* FindNearestNote(const RecognisedCurve& curve, int nSide, bool bSearchNeighbours,
                                std::int64_t& nDistance, const std::vector<RecognisedCurve>& competitors) const;

    // --- layout and timing (MeasureTiming.cpp) ---
    // The timing pass: the times of the vertical events from their voices'
    // durations, the filled length, the grace events' times (unless
    // bKeepGraceTimes) and the duration check.
    void UpdateLayout(bool bKeepGraceTimes);
    // After a chunk moved: sorts the chunks, applies the clefs and runs the
    // timing pass.
    void RefreshAfterMove();
    // True when the voices do not fit the bar; bBarFlag comes back true when
    // a bar that is not locked to its time signature should flag all its
    // measures.
    bool CheckVoiceDurations(bool& bBarFlag);
    // Places the grace event (with its beamed group) just before the next
    // main event, which moves back by the group's length.
    void DistributeGraceChain(CVerticalEventChunk* pGrace);
    // The events lay themselves out again (main events unless
    // bSkipMainEvents, then the grace events); unless bNoNeighbours the
    // change ripples through the following measures of the staff.
    void Relayout(EditTransaction* pTransaction, bool bSkipMainEvents, bool bNoNeighbours);
    void RelayoutWithoutNeighbours(EditTransaction* pTransaction) { Relayout(pTransaction, false, true); }
    // Every vertical event moves to the place its time has in the other
    // measure (undoable).
    void AlignTo(EditTransaction* pTransaction, const CMeasure* pOther);

    // --- time and position ---
    // The bar length in duration units: the time signature's, else a whole
    // note.
    std::int32_t GetLengthTicks() const;
    std::int32_t PositionToTicks(std::int32_t nPosition) const;
    std::int32_t TimeToPositionLinear(std::int32_t nTime) const;
    // Interpolated between the vertical events around the time.
    std::int32_t TimeToPosition(std::int32_t nTime) const;
    std::int32_t TimeToPositionBetweenEvents(std::int32_t nTime) const;
    // A note head's width in positions of the usable width (default staff
    // space) and of the nominal width (staff space); 0 for a width of 0 or
    // less.
    std::int32_t HeadWidthInUsableUnits() const;
    // How near an event counts as standing at a position: 9/8 of the line
    // spacing in positions (the note head's width in usable units).
    std::int32_t GetPositionTolerance() const { return HeadWidthInUsableUnits(); }
    std::int32_t HeadWidthInNominalUnits() const;
    CVerticalEventChunk* FindVerticalEventAtTime(std::int32_t nTime, bool bFromEnd) const;
    CVerticalEventChunk* FindVerticalEventAtFraction(double dFraction, bool bFromEnd) const;
    // The previous vertical event that is not a grace event (the last one
    // for null).
    CVerticalEventChunk* FindPreviousMainEvent(const CMeasureChunk* pChunk) const;
    // The rest of a measure whose only event holds only a whole rest.
    CRestChunk* GetWholeMeasureRest() const;

    // --- inserts by duration code (bit 10 a breve ... bit 2 a 128th, the
    // bits below the highest set one its dots) ---
    static void DecodeDurationCode(int nCode, int& nKind, int& nDots);
    // The new note head at the fraction of the bar in the voice, or null
    // when the voice holds something else there.
    CChunk* InsertNoteAt(EditTransaction* pTransaction, std::int32_t nPitch, double dFraction, int nCode, int nVoice);
    CChunk* InsertTabNoteAt(EditTransaction* pTransaction, std::int32_t nString, double dFraction, int nCode,
                            int nVoice);
    CRestChunk* InsertRestAt(EditTransaction* pTransaction, double dFraction, int nCode, int nVoice);
    // A whole rest in the middle of the bar in voice 0.
    CRestChunk* InsertMeasureRest(EditTransaction* pTransaction);

    // --- key signature and carried symbols (MeasureKeys.cpp) ---
    // The measure starts with the key (COpKeySignatureIns when its key
    // signature begins elsewhere, then COpKeySignatureChg); nothing when its
    // key signature has these values. With bKeepNext the next measure keeps
    // the key it had. Returns the measure's key signature.
    CKeySignatureChunk* SetKeySignature(EditTransaction* pTransaction, int nCount, int nKind, bool bKeepNext);
    // An own key signature and an own clef at position 0 move to the other
    // measure unless it has its own.
    void CarryKeyAndClefTo(EditTransaction* pTransaction, CMeasure* pOther);

    // --- IMidiScoreMeasure ---
    // Relayout with both flags off.
    void Relayout(EditTransaction* pTransaction) override;
    // One column per vertical event in list order: its time, its shortest
    // non-zero voice duration and its lyric lines (the karaoke view's).
    std::vector<MidiScoreNoteColumn> GetNoteColumns() override;

protected:
    void SetKeySignatureForMidi(EditTransaction* pTransaction, int nCount, int nKind, bool bKeepNext) override
    {
        SetKeySignature(pTransaction, nCount, nKind, bKeepNext);
    }

private:
    // The timing pass on chunks that stand in order.
    void UpdateLayoutInOrder(bool bKeepGraceTimes);
    // CheckVoiceDurations with the notated voice durations the timing pass
    // just took (kVoiceSlots per main event, in list order); null: taken
    // from the chunks.
    bool CheckVoiceDurationsOf(bool& bBarFlag, const std::int32_t* pPassDurations, std::size_t nPassEvents);
    // A new object id from the document's counter (the transaction's
    // without a manager).
    std::uint32_t NewObjectId(EditTransaction* pTransaction) const;

    // The chunk that DetachMeasure left in the list, taken out (re-entry of
    // RemoveChunk).
    void EraseChunk(CMeasureChunk* pChunk);
    // Voice order and layout of one event (Relayout).
    static void LayOutEvent(CVerticalEventChunk* pEvent, EditTransaction* pTransaction);
    // The events of one Relayout step: main events (unless bSkipMainEvents),
    // then the grace events from the last; then the bar and MIDI refresh.
    void LayOutEvents(EditTransaction* pTransaction, bool bSkipMainEvents);
    // The order of the events (and clefs and visiting events) a pass saw;
    // with the list's version and size when it was last checked.
    struct HeldOrder
    {
        std::vector<CMeasureChunk*> chunks;
        std::uint64_t version = 0;
        std::uint64_t eventOrderVersion = 0;
        std::size_t size = SIZE_MAX;
        void Forget()
        {
            chunks.clear();
            size = SIZE_MAX;
        }
    };
    // LayoutHold: true when the events (and with bClefs the clefs and
    // visiting events) stand in the order kept; keeps the current order.
    bool KeepHeldOrder(HeldOrder& kept, bool bClefs) const;
    CChunk* InsertNoteInto(EditTransaction* pTransaction, std::int32_t nPitch, double dFraction, int nCode,
                           int nVoice, bool bTablature);

    CSystem* m_pSystem = nullptr;
    CStaff* m_pStaff = nullptr;
    CClefChunk* m_pClefAtStart = nullptr;
    CClefChunk* m_pClefAtEnd = nullptr;
    CKeySignatureChunk* m_pKeySignature = nullptr;
    CDynaSymbolChunk* m_pDynamicAtStart = nullptr;
    CDynaSymbolChunk* m_pDynamicAtEnd = nullptr;
    std::int32_t m_nSpaceAbove = 2286;
    std::int32_t m_nSpaceBelow = 2286;
    std::int32_t m_nStaffSpace = 609;
    std::int32_t m_nDefaultStaffSpace = 609;
    std::int32_t m_nLayoutValue3 = 0x087FF900;
    std::int32_t m_nLyricLines = 0;
    std::int32_t m_nLineCount = 5;
    std::int32_t m_nFirstLinePosition = 0x8000;
    std::uint32_t m_nHiddenLines = 0;
    bool m_bShown = true;
    bool m_bRowShown = true;
    bool m_bRepeatLast = false;
    bool m_bWholeSelected = false;
    bool m_bWholeMarked = false;
    std::vector<CMeasureChunk*> m_chunks;
    // Rises when the list is sorted anew or loses or gains a chunk (a chunk
    // added while reading is seen by the size).
    std::uint64_t m_nChunksVersion = 0;
    // Rises with the version, except for a sort that kept the events, clefs
    // and visiting events in their order among themselves.
    std::uint64_t m_nEventOrderVersion = 0;
    // HasClefChunk: the answer and the list's event order version and size
    // it was counted at (every gain or loss moves one of them).
    mutable std::uint64_t m_nClefCountVersion = 0;
    mutable std::size_t m_nClefCountSize = SIZE_MAX;
    mutable bool m_bHasClefChunk = false;
    std::int32_t m_nDrawX = 0;
    std::uint32_t m_nFilledLength = 0;
    bool m_bDurationError = false;
    RecogRect m_recogRect;
    std::int32_t m_nLeadingWidth = 0;
    std::int32_t m_nLeadingWidthBeforeTime = -1;
    // LayoutHold: the order the last held runs saw and what was skipped.
    int m_nLayoutHolds = 0;
    bool m_bHeldClefsRun = false;
    bool m_bHeldTimingRun = false;
    bool m_bClefsSkipped = false;
    // Clef passes run under a layout hold.
    std::uint64_t m_nHeldClefRuns = 0;
    bool m_bTimingSkipped = false;
    HeldOrder m_heldClefsOrder;
    HeldOrder m_heldTimingOrder;
    // TimingHold: a timing pass (without kept grace times) is due.
    int m_nTimingHolds = 0;
    // While ResolveIds runs over a long chunk row: what Link looks up.
    measurerecords::LinkIndex* m_pLinkIndex = nullptr;
    bool m_bTimingDue = false;
    TimingHold* m_pTimingHold = nullptr;
    // LayOutEvents: a clef pass over what the last pass of the layout read
    // is not run again (its epoch is that of the last pass, 0 for none).
    int m_nClefMemos = 0;
    std::uint64_t m_nClefMemoEpoch = 0;
    HeldOrder m_memoClefsOrder;
    // What a clef pass reads may have changed: the remembered passes count
    // for nothing (any measure's).
    static void ForgetClefPasses();
    // While paused, clef passes run and are not remembered.
    static void PauseClefMemos(bool bPause);
    struct ClefMemoScope;
    struct ClefMemoPause;
};

} // namespace bv
