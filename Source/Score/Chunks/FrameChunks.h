// The elements that frame the music: barlines (shared by the bars they end
// and begin) with their jump symbols, time signatures (shared by a run of
// bars), key signatures (shared by a run of measures of a staff) and clefs.
// This is their model side: fields, records, and the bar and measure lists
// that the grid keeps consistent.
#pragma once

#include "Score/Chunks/Chunk.h"

#include <functional>
#include <vector>

namespace bv {

class CClefChunk;
class CJumpChunk;
class CVeBaseChunk;
class CPart;
class CSystem;

// Barline kinds.
enum BarlineKind : int {
    BARLINE_SINGLE = 1,
    BARLINE_DOUBLE = 2,
    BARLINE_FINAL = 3,
    BARLINE_BEGIN_REPEAT = 4,
    BARLINE_END_REPEAT = 5,
    BARLINE_END_BEGIN_REPEAT = 6,
    BARLINE_DOUBLE_BEGIN_REPEAT = 7,
    BARLINE_FINAL_BEGIN_REPEAT = 8,
};

class CBarlineChunk : public CChunk
{
public:
    // For reading: kind 1, no links, repeat count 2.
    explicit CBarlineChunk(std::uint32_t id);
    // For the grid: bound to the part.
    CBarlineChunk(std::uint32_t id, CPart* pPart, int nKind);
    // Deletes the jump symbols and clears the links of bars still naming it.
    ~CBarlineChunk() override;

    void Read(EnfStreamReader& reader) override;
    void Link(CScoreObject* pObject) override;
    void Gather(EnfObjectList& list) override;
    void WriteDependents(EnfStreamWriter& writer, bool bSelectionOnly) override;
    void SizeLinkLists() override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;

    // Makes the barline the bar's begin barline (and the bar the bar after
    // it) or its end barline (and the bar the bar before it); the barline
    // the bar held on that side is detached from the bar first.
    void AttachToSystem(CSystem* pBar, bool bAsBegin);
    // Takes the bar off the barline and the barline off the bar. A barline
    // that then belongs to no bar appends itself and its jump symbols to the
    // list (when given) and deletes itself; the answer is true then.
    bool DetachFromSystem(CSystem* pBar, ReleasedList* pReleased);
    // Endings or'ed, the larger repeat count, the ending-end flag of either,
    // and the other's jump symbols moved here.
    void MergeWith(CBarlineChunk* pOther);
    // Gives the target this barline's kind, ending marks (each followed by
    // the kind they ask for) and a copy of each jump symbol (a paste).
    virtual void CopyTo(CBarlineChunk* pTarget, EditTransaction* pTransaction);
    // Removes the barline: its jump symbols are deleted, its ending marks
    // cleared and its repeat count set to 2, the bar after it is merged into
    // the bar before it, which takes both widths, and the bar after it is
    // deleted (and the barline with it). False, changing nothing, when a bar
    // is missing.
    bool JoinBars(EditTransaction* pTransaction, bool bKeepPositions);
    // Moves the barline by x minus the dragged item's x: mode 2 (line end)
    // scales the line's bars, mode 4 resizes the bars on both sides, mode 3
    // the bar after it; both bars keep a width of at least 1.
    void DragTo(ChunkDragState& drag, int x, int y, EditTransaction* pTransaction) override;

    // 0 kind, 1 hidden flag, 2 line-break setting, 3 repeat count.
    int GetParameter(int nIndex) const;
    // COpBarlineParam when recording, else SetParameter.
    void ChangeParameters(EditTransaction* pTransaction, int nIndex, int nValue);
    // The ending-end flag and the set of endings starting here; each change
    // is followed by the kind the endings ask for.
    void ChangeAltRepeatEnd(EditTransaction* pTransaction, bool bEnd);
    void ChangeAltRepeatNumber(EditTransaction* pTransaction, std::uint32_t nEndings);
    // Where the endings that start here end: the first barline to the right
    // that ends an ending; null when a bar has no end barline, another
    // ending starts first, or after as many bars as the part has.
    CBarlineChunk* FindAltEndingEnd() const;

    // A drag handle on the top line, except at a line's very start and for
    // the repeat copy after a line's clef and key.
    void BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect) override;
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    // The rectangles the barline adds on the last row of a line: those of
    // its jump symbols.
    virtual void AddLowerHitRects(HitRectPool& pool, int x, PoolIndexList& list, int nSpacing, bool bAtLineStart,
                                  bool bAtLineEnd);
    void SetParameter(int nIndex, int nValue);

    CJumpChunk* FindJumpSymbol(std::uint32_t nId) const;
    // The first jump symbol of the kind, or null.
    CJumpChunk* FindJumpSymbolOfKind(int nKind) const;
    // Sets pFlags[kind] for every attached kind from 0 to nCount - 1.
    void MarkJumpKinds(bool* pFlags, int nCount) const;
    bool HasJumpSymbol(int nKind) const;
    int GetJumpCount() const { return static_cast<int>(m_jumps.size()); }
    CJumpChunk* GetJumpSymbol(int nIndex) const;
    void AddJumpSymbol(CJumpChunk* pJump);
    void RemoveJumpSymbol(CJumpChunk* pJump);
    // Clears the marks of the barline and of its jump symbols.
    void UnmarkAll();

    CSystem* GetSystemBefore() const { return m_pBefore; }
    CSystem* GetSystemAfter() const { return m_pAfter; }
    const std::vector<CSystem*>& GetSystems() const { return m_bars; }
    CPart* GetPart() const { return m_pPart; }
    void SetPart(CPart* pPart) { m_pPart = pPart; }
    std::int32_t GetBarNumber() const { return m_nBarNumber; }
    void SetBarNumber(std::int32_t nNumber) { m_nBarNumber = nNumber; }
    int GetKind() const { return m_nKind; }
    std::uint32_t GetAltEndings() const { return m_nAltEndings; }
    void SetAltEndings(std::uint32_t nEndings) { m_nAltEndings = nEndings; }
    bool IsAltEnd() const { return m_bAltEnd != 0; }
    void SetAltEnd(bool bEnd) { m_bAltEnd = bEnd ? 1 : 0; }
    // Old-file conversion: the ids Link binds (a zero bar id leaves its id).
    void SetLinkIds(std::uint32_t nPartId, std::uint32_t nBeforeId, std::uint32_t nAfterId);

private:
    // The kind the ending marks ask for.
    void NormaliseKind(EditTransaction* pTransaction);

    CSystem* m_pBefore = nullptr;
    CSystem* m_pAfter = nullptr;
    CPart* m_pPart = nullptr;
    std::int32_t m_nBarNumber = 0;
    std::int32_t m_nKind = BARLINE_SINGLE;
    std::uint32_t m_nAltEndings = 0;
    std::int32_t m_nRepeatCount = 2;
    std::uint8_t m_bAltEnd = 0;
    std::int32_t m_nPageLayout = 0;
    std::vector<CJumpChunk*> m_jumps;
    // The bars that use the barline.
    std::vector<CSystem*> m_bars;
};

// BarlineKindFromSymbol: the barline kind of a barline symbol code (128-146).
int BarlineKindFromSymbol(int nCode);

class CJumpChunk : public CChunk
{
public:
    static constexpr std::int32_t kDefaultPosition = 0x8800E00;

    CJumpChunk(std::uint32_t id, int nKind);
    ~CJumpChunk() override;

    void Read(EnfStreamReader& reader) override;
    void Link(CScoreObject* pObject) override;
    void SizeLinkLists() override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;

    // Both ways.
    void AttachToBarline(CBarlineChunk* pBarline);
    // The rectangle at one appearance of the barline at x: written
    // instructions only at a line end, signs only at a line start.
    using CChunk::BuildHitRect;
    void BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, bool bLineStart, bool bLineEnd);
    void BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect) override;
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    // Leaves the barline's list and, with bDelete, deletes itself.
    void DetachFromBarline(bool bDelete);
    // Undo group "Delete jump symbol": the placement and visibility are
    // recorded, then the deletion; without recording it goes at once.
    bool Delete(EditTransaction* pTransaction) override;
    // A new symbol of this kind on the target barline with this one's
    // hidden flag and the default placement; the copy, or null.
    CJumpChunk* CopyTo(CBarlineChunk* pTarget, EditTransaction* pTransaction);
    // Undo group "Change chunk visibility" with COpHideJumpSymbol.
    void ChangeVisibility(EditTransaction* pTransaction, bool bHidden);
    // The new vertical position y; the offset moves by x minus the x of the
    // dragged item.
    void DragTo(ChunkDragState& drag, int x, int y, EditTransaction* pTransaction) override;
    void SetBarlineId(std::uint32_t nId);

    CBarlineChunk* GetBarline() const { return m_pBarline; }
    int GetKind() const { return m_nKind; }
    // Recognition: the kind changed in place, without undo.
    void ApplyKind(int nKind) { m_nKind = nKind; }
    std::int32_t GetVerticalPosition() const { return m_nPosition; }
    std::int32_t GetOffset() const { return m_nOffset; }
    void SetPlacement(std::int32_t nPosition, std::int32_t nOffset)
    {
        m_nPosition = nPosition;
        m_nOffset = nOffset;
    }

private:
    friend class CBarlineChunk;
    CBarlineChunk* m_pBarline = nullptr;
    std::int32_t m_nKind;
    std::int32_t m_nPosition = kDefaultPosition;
    std::int32_t m_nOffset = 0;
};

class CTimeSignatureChunk : public CChunk
{
public:
    // A whole note in duration units.
    static constexpr std::int32_t kWholeNote = 0x2A000;

    // C: 4 over 0, courtesy set.
    explicit CTimeSignatureChunk(std::uint32_t id);
    // The bars are detached by their own operations, not here.
    ~CTimeSignatureChunk() override;

    void Read(EnfStreamReader& reader) override;
    void AfterLoad() override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;

    // The bar uses this signature from now on: it joins the list, the bar
    // stores it and its MIDI bar takes it; with bSort the list is sorted by
    // bar index.
    void AddSystem(CSystem* pBar, bool bSort);
    // The bar keeps no time signature and leaves the list; with
    // bDeleteWhenEmpty a signature left without bars deletes itself (answer
    // true: do not touch it afterwards).
    bool RemoveSystem(CSystem* pBar, bool bDeleteWhenEmpty);
    // Stores the values and updates the MIDI bar of every bar of the list.
    void SetSignature(int nNumerator, int nDenominator, bool bCourtesy);

    // Numerator x whole note / denominator; a whole note for denominator 0
    // and for damaged values whose length is not positive or too large.
    std::int32_t GetMeasureLength() const;
    void BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int nFlags) override;
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    // The denominator reads as the numerator when it is 0.
    void GetValues(int& nNumerator, int& nDenominator) const;
    int GetNumerator() const { return m_nNumerator; }
    int GetDenominator() const { return m_nDenominator; }
    bool GetCourtesy() const { return m_bCourtesy != 0; }
    // The bar where the signature is written (the first of its list).
    bool IsFirstSystem(const CSystem* pBar) const;
    CSystem* GetFirstSystem() const { return m_bars.empty() ? nullptr : m_bars.front(); }
    const std::vector<CSystem*>& GetSystems() const { return m_bars; }
    void SortSystems();
    // A copy of this signature's values starts in the target bar (a paste):
    // the target's own signature when one is written there, else a new one.
    virtual void PasteInto(CSystem* pTarget, EditTransaction* pTransaction, CPasteAssociationsMap& associations);
    // Undo group "Change chunk visibility" with COpHideTimeSignature.
    void ChangeVisibility(EditTransaction* pTransaction, bool bHidden);
    // Undo group "Change time signature": the values are recorded, then the
    // deletion, which hands the bars back to the signature before.
    bool Delete(EditTransaction* pTransaction) override;

private:
    std::vector<CSystem*> m_bars;
    std::uint8_t m_bCourtesy = 1;
    std::int32_t m_nNumerator = 4;
    std::int32_t m_nDenominator = 0;
};

// Accidental families of key signatures.
constexpr int kKeySharps = 0x80;
constexpr int kKeyFlats = 0x20;

class CKeySignatureChunk : public CChunk
{
public:
    // C major: no accidentals, courtesy 0.
    explicit CKeySignatureChunk(std::uint32_t id);
    // Unlinks the neighbours and leaves every measure (without deleting).
    ~CKeySignatureChunk() override;

    void Read(EnfStreamReader& reader) override;
    void AfterLoad() override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;

    // The key signature becomes the measure's, the measure joins the list
    // (kept in bar order) and its MIDI measure takes the key.
    void AddMeasure(CMeasure* pMeasure);
    // The measure leaves the list and keeps no key signature; its MIDI
    // measure loses the key. With bDeleteWhenUnused a key signature left
    // without measures is appended to the list and deleted (answer true:
    // do not touch it afterwards).
    bool RemoveMeasure(CMeasure* pMeasure, bool bDeleteWhenUnused, ReleasedList* pReleased);
    // Stores the values; the first measure's MIDI measure takes the key.
    void SetKey(int nCount, int nFamily, bool bCourtesy);
    // The measure is the first of the list.
    bool StartsIn(const CMeasure* pMeasure) const;
    // Width at a staff spacing, with the naturals that cancel the previous
    // key (bChange) or without; 0 for an unchanged key with naturals.
    virtual std::int32_t GetWidth(std::int32_t nSpacing, bool bChange) const;
    // Its rectangles with the clef in force; flags 1 at a line start.
    virtual void BuildKeyHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int nFlags,
                                 CClefChunk* pClef);
    // Naturals needed to cancel the previous key signature.
    int GetCancelCount() const;
    // The count used for the tables (a damaged count above 7 reads as 7).
    int GetTableCount() const;
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    // Undo group "Change chunk visibility" with COpHideKeySignature.
    void ChangeVisibility(EditTransaction* pTransaction, bool bHidden);
    // +1 (sharps) or -1 (flats) at the altered steps of all 11 octaves of a
    // table of 11 x 7 entries (index step + 7 x octave).
    void FillAccidentals(std::int32_t* pTable) const;

    int GetCount() const { return m_nCount; }
    int GetFamily() const { return m_nFamily; }
    bool GetCourtesy() const { return m_bCourtesy != 0; }
    // Sharps positive, flats negative, as the MIDI key signature counts.
    int GetMidiKey() const;
    CMeasure* GetFirstMeasure() const { return m_measures.empty() ? nullptr : m_measures.front(); }
    const std::vector<CMeasure*>& GetMeasures() const { return m_measures; }
    CKeySignatureChunk* GetNext() const { return m_pNext; }
    CKeySignatureChunk* GetPrevious() const { return m_pPrevious; }
    void SetNext(CKeySignatureChunk* pNext) { m_pNext = pNext; }
    void SetPrevious(CKeySignatureChunk* pPrevious) { m_pPrevious = pPrevious; }
    void SortMeasures();

    // Undo group "Change key signature": the values and the visibility are
    // recorded, then the deletion; without recording it is deleted directly.
    bool Delete(EditTransaction* pTransaction) override;
    // COpKeySignatureChg when recording, else the values are applied and the
    // staff carries its key signatures again.
    void ChangeKey(EditTransaction* pTransaction, int nCount, int nFamily, bool bCourtesy);
    // Direct form of COpKeySignatureChg.
    void ApplyKey(int nCount, int nFamily, bool bCourtesy);

private:
    std::vector<CMeasure*> m_measures;
    std::uint8_t m_nFamily = 0;
    std::uint8_t m_nCount = 0;
    std::uint8_t m_bCourtesy = 0;
    CKeySignatureChunk* m_pNext = nullptr;
    CKeySignatureChunk* m_pPrevious = nullptr;
};

// Clef kinds used by the grid.
constexpr int kClefTreble = 1;
constexpr int kClefBass = 2;
constexpr int kClefPercussion = 10;
constexpr int kClefTablature = 11;
constexpr int kClefSoprano = 12;

// Staff positions in the clef tables count half-spaces above the bottom
// line; the model stores them biased by this value.
constexpr int kStaffPositionBias = 0x8000;

// Middle C of a clef kind (half-spaces above the bottom line); kinds outside
// 1-12 read as kind 1; kinds 10 and 11 have no pitch and answer 0.
int ClefMiddleC(int nKind);
// The seven lines (half-spaces above the bottom line) of a key signature's
// accidentals under a clef kind, in the order they are added; family 0
// sharps, 1 flats. Kinds outside 1-12 read as kind 1.
const int* KeySignatureLines(int nKind, int nFamily);
// The default tablature tuning: E A D G B E on six lines, an octave lower on
// any other line count, 0 from string 6 on and for negative strings.
int DefaultTabStringPitch(int nLineCount, int nString);
// The letter name of a MIDI key without octave: "C", "C#", "D", ...
CString MidiKeyLetter(int nKey);

class CClefChunk : public CMeasureChunk
{
public:
    // A treble clef (kind 1) with no tuning.
    explicit CClefChunk(std::uint32_t id);
    // Clears the clef links of the measures and vertical events that still
    // name it.
    ~CClefChunk() override;

    void Read(EnfStreamReader& reader) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;

    // List 0: measures that begin under the clef; list 1: that end under it.
    // Kept in bar order.
    void AddMeasure(CMeasure* pMeasure, int nList);
    void RemoveMeasure(CMeasure* pMeasure, int nList);
    const std::vector<CMeasure*>& GetMeasures(int nList) const { return nList == 0 ? m_starting : m_ending; }
    // The vertical events whose clef this is; kept by CVeBaseChunk::SetClef.
    void AddVerticalEvent(CVeBaseChunk* pEvent);
    void RemoveVerticalEvent(CVeBaseChunk* pEvent);
    const std::vector<CVeBaseChunk*>& GetVerticalEvents() const { return m_events; }
    // Leaving the measure releases the events: until the measure applies its
    // clefs again they fall back to the measure's clef.
    bool DetachMeasure(CMeasure* pMeasure, bool bDelete, ReleasedList* pReleased) override;

    int GetKind() const { return m_nKind; }
    // The line-start (full-size) width: size x 7 / 2.
    virtual std::int32_t GetWidth(std::int32_t nSpacing) const;
    // Size x 7 / 2 at full size, size x 7 / 4 small.
    std::int32_t GetWidth(std::int32_t nSize, bool bSmall) const;
    // Staff positions biased by kStaffPositionBias; step 35 is middle C.
    int PositionToStep(int nPosition) const;
    int StepToPosition(int nStep, int nOctave) const;
    // COpClefTabStringPitch when recording, else stored directly.
    void ChangeTabStringPitch(EditTransaction* pTransaction, int nString, int nPitch);

    // Answers the selection flag; the changed flag is always set, so that
    // a selection's records keep the clefs.
    bool UpdateChanged() override;
    void BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int nFlags) override;
    void BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect) override;
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    // A clef off position 0 never moves to 0 or before it (it goes to 1).
    bool SetPosition(EditTransaction* pTransaction, std::int32_t nPosition) override;
    // Keeps 5/4 of the element margin to the neighbouring vertical event,
    // else to the neighbouring clef, on the side it moves to.
    bool CanMoveTo(std::int32_t nPosition, std::int32_t* pNearest) const override;
    void PasteInto(CMeasure* pTarget, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                   const PasteOptions* pOptions, std::int32_t nOffset) override;
    // Direct form of the kind change: stores the kind.
    void ApplyKind(int nKind) { m_nKind = nKind; }
    // The tuning's pitch of the string, else the default six-string tuning
    // for the staff's line count; 0 from string 6 on.
    int GetTabStringPitch(int nString) const;
    // Grows the tuning to nString + 1 strings (new strings 0).
    void StoreTabStringPitch(int nString, int nPitch);
    int GetTabStringCount() const { return static_cast<int>(m_stringPitches.size()); }

    // Undo group "Delete clef": kind, visibility and tuning are recorded,
    // then the deletion; without recording it is detached directly.
    bool Delete(EditTransaction* pTransaction) override;
    // COpClefChg when recording, else the kind is stored.
    void ChangeClef(EditTransaction* pTransaction, int nKind);

private:
    // Every listed event forgets this clef and the list is emptied.
    void ReleaseVerticalEvents();

    std::vector<CMeasure*> m_starting;
    std::vector<CMeasure*> m_ending;
    std::vector<CVeBaseChunk*> m_events;
    std::int32_t m_nKind = kClefTreble;
    std::vector<std::int32_t> m_stringPitches;
};

} // namespace bv
