// Chord stems: the duration element of one voice at one vertical event that
// owns the note heads sounding together. It keeps its heads sorted by staff
// position, decides on which side of the stem each head goes, holds the
// stem's direction and length and the marks written at the chord, and links
// to the beam, the two-note tremolo and the long elements covering it.
#pragma once

#include "Score/Chunks/AccidentalState.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"

#include <array>
#include <cstdint>
#include <vector>

namespace bv {

class CMidiInstrument;

class CLongChunk;
class CNoteChunk;
struct RecognisedCurve;

// Stem parameter beside those of every duration element.
constexpr int kParamHalfBeamSide = 5;
constexpr int kParamStaccatoLength = 6;
constexpr int kParamTenutoLength = 7;
constexpr int kParamAccentStrength = 8;

// Document option: style of the line joining a chord written on another
// staff to its neighbours (0 solid, 1 dotted).
constexpr UINT kOptionCrossStaffLineStyle = 8248;
// Application settings of the playback percentages.
constexpr UINT kSettingTenutoLength = 1064;
constexpr UINT kSettingAccentStrength = 1065;
constexpr UINT kSettingStaccatoLength = 1068;

// Hit-rectangle flags of the marks areas (the accidental area of a note
// head is 0x100).
constexpr int kHitMarksAbove = 0x200;
constexpr int kHitMarksBelow = 0x400;
constexpr int kHitAccidental = 0x100;

// The marks written at a chord, 15 bytes: 0 staccato, 1 accent, 2 soft
// accent, 3 turn, 4 tenuto, 5 mordent, 6 inverted mordent (each negative
// above, positive below), 7 tremolo strokes, 8 bowing, 9 sforzando, 10-12
// the staccato, tenuto and accent percentages, 13 and 14 the ornament
// accidentals.
struct StemMarks
{
    static constexpr int kSize = 15;

    // Stored in file order: 0-8, 9 (from version 513), 12, 10, 11, then 13
    // and 14 (from version 517); absent bytes stay 0.
    void Read(EnfStreamReader& reader);
    void Write(EnfStreamWriter& writer) const;
    bool AnyAbove() const;
    bool AnyBelow() const;
    int GetTremoloStrokes() const { return bytes[7]; }

    std::array<std::int8_t, kSize> bytes{};
};

// A new stem's marks: nothing written, the percentages from the settings.
StemMarks InitStemArticulations();

// The ledger-line extremes of one staff: positions without staff bits.
struct LedgerExtremes
{
    std::int32_t lowestLeft = 0x7FFFFFFF;
    std::int32_t highestLeft = 0;
    std::int32_t lowestRight = 0x7FFFFFFF;
    std::int32_t highestRight = 0;
};

class CStemChunk : public CDurationChunk
{
public:
    static constexpr std::int32_t kDefaultStemLength = 1792;
    static constexpr std::int32_t kLengthUnset = 0x7FFFFFFF;

    // Direct form of COpNoteIns: a new note head with the id; gives back the
    // instrument whose fixed-channel mark it set (null for none).
    CNoteBaseChunk* AddNewNote(std::uint32_t nId, CMidiInstrument** ppInstrument);

    CStemChunk(std::uint32_t id, int nKind, int nDots);
    // Leaves the long elements covering it and deletes its notes.
    ~CStemChunk() override;

    // --- element interface ---
    void Select() override;
    void Deselect() override;
    void SetChanged(bool value) override;
    void Read(EnfStreamReader& reader) override;
    void Link(CScoreObject* pObject) override;
    void AfterLoad() override;
    void Gather(EnfObjectList& list) override;
    void SizeLinkLists() override;
    void BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect) override;
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    bool HasContent() const override { return !m_notes.empty(); }
    CChunk* FindChildById(std::uint32_t nId) override;
    void WriteDependents(EnfStreamWriter& writer, bool bSelectionOnly) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    CLongChunkData* GetBeam() const override { return m_pBeam; }

    // --- duration element ---
    void UnmarkAll() override;
    bool AddNote(CNoteBaseChunk* pNote) override;
    void RemoveNote(CNoteBaseChunk* pNote) override;
    bool IsStem() const override { return true; }
    std::int32_t GetLeft() const override;
    std::int32_t GetRight() const override;
    std::int32_t GetTop() const override;
    std::int32_t GetBottom() const override;
    // The stem's recognition rectangle united with its notes' (rectangles
    // without a page are skipped).
    RecogRect GetRect() const;
    void CollectNotePitches(std::vector<int>& pitches) const override;
    std::int32_t GetLeftSpace() const override;
    std::int32_t GetRightSpace() const override;
    void Relayout() override;
    // Headwidth = nSymbolSize; x the row offset of the measure.
    void BuildVoiceHitRects(HitRectPool& pool, int nEventRect, int nSymbolSize, int x, PoolIndexList& list) override;
    int GetParam(int nIndex) const override;
    void SetParam(int nIndex, int nValue, int nExtra) override;
    std::int32_t GetTopExtent(bool bOwnLength) const override;
    std::int32_t GetBottomExtent(bool bOwnLength) const override;
    std::int32_t GetTopPosition() const override { return m_nTopPosition; }
    std::int32_t GetBottomPosition() const override { return m_nBottomPosition; }
    int GetGraceKind() const override;
    bool IsTremolo() const override { return m_pTremolo != nullptr; }
    CDurationChunk* GetTremoloPartner() const override;
    bool IsStemDown() const override;
    void DrawLedgerLines(ScoreDrawContext& context, int nStaffOffset) override;
    void UpdateNoteRange() override;
    void RefreshPitches() override;
    // The duration element's performers, then the two-note tremolo's.
    void UpdatePerformers() override;
    // Into a tablature staff: a tablature chord of the same pitches
    // (PasteChordIntoTab); else PasteIntoStandardEvent.
    void PasteIntoEvent(CVerticalEventChunk* pEvent, int nVoice, EditTransaction* pTransaction,
                        CPasteAssociationsMap& associations) override;

    // --- the notes ---
    const std::vector<CNoteChunk*>& GetNotes() const { return m_notes; }
    int GetNoteCount() const { return static_cast<int>(m_notes.size()); }
    CNoteChunk* GetFirstNote() const;
    CNoteChunk* GetLastNote() const;
    // The note after the given one (the first for null); null after the last.
    CNoteChunk* GetNextNote(const CNoteChunk* pNote) const;
    CNoteChunk* GetNoteAt(int nIndex) const;
    int IndexOfNote(const CNoteChunk* pNote) const;
    CNoteChunk* FindNoteByPosition(std::uint32_t nPosition) const;
    CNoteChunk* FindNoteByMidiPitch(int nPitch) const;
    CNoteChunk* FindNoteNear(const RecognisedCurve& curve, int nSide, std::int64_t& nDistance) const;
    // A new note with the id, position 0 and no accidental, in this stem;
    // its MIDI note is made when the measure has a MIDI measure.
    CNoteChunk* CreateNote(std::uint32_t nId);
    void SortNotes();
    // Takes a note out of the list without any layout (a note that is
    // destroyed while still listed).
    void DropNote(const CNoteChunk* pNote);
    // Sort, arrange the heads and lay the chord out again.
    void RefreshNoteLayout();
    // Decides the side of every head and the per-staff side extremes.
    void ArrangeNoteHeads();
    bool HasDisplacedHeads() const { return m_bDisplacedHeads != 0; }
    // nStaff 0 above, 1 own, 2 below.
    std::int32_t GetLeftHighest(int nStaff) const { return m_leftHighest[Clamp(nStaff)]; }
    std::int32_t GetLeftLowest(int nStaff) const { return m_leftLowest[Clamp(nStaff)]; }
    std::int32_t GetRightHighest(int nStaff) const { return m_rightHighest[Clamp(nStaff)]; }
    std::int32_t GetRightLowest(int nStaff) const { return m_rightLowest[Clamp(nStaff)]; }
    bool HasHeadLeftOfStem() const;
    bool HasHeadRightOfStem() const;

    // --- geometry ---
    // x of the stem line; nHeadWidth below 0 takes the measure's.
    std::int32_t GetX(int nHeadWidth) const;
    std::int32_t GetStemLength() const;
    // Direct form of COpStemHeight: the stem length (up when above 0), then
    // the heads are arranged again.
    void ApplyHeight(std::int32_t nLength);
    std::int32_t GetBeamedLength() const { return m_nBeamedLength; }
    std::int32_t GetEffectiveStemLength() const;
    std::int32_t GetStemEnd() const;
    // The beam layout's stem end (a shifted position).
    void SetStemEnd(std::int32_t nPosition);
    std::int32_t GetFlagLimit() const;
    std::int32_t GetMiddlePosition() const { return (m_nBottomPosition + m_nTopPosition) / 2; }
    // Low byte 1 when the whole chord lies on that staff; other bytes the
    // deciding note's staff bits.
    int IsOnStaffAbove() const;
    int IsOnStaffBelow() const;
    int IsOnOwnStaff() const;

    // --- ties and long elements ---
    // The stem every tie of that side (0 incoming, 1 outgoing) leads to;
    // null when the ties lead to several stems, one has no partner, or
    // there is none.
    CStemChunk* GetTiedStem(int nSide) const;
    bool HasOutgoingTie() const;
    // Octaves added by the covering ottavas (kind 5 up, others down).
    int GetOttavaShift() const;
    void AddSlur(CLongChunkData* pData);
    void AddDynamic(CLongChunkData* pData);
    void AddOttava(CLongChunkData* pData);
    void AddTrill(CLongChunkData* pData);
    void RemoveSlur(CLongChunkData* pData);
    void RemoveDynamic(CLongChunkData* pData);
    void RemoveOttava(CLongChunkData* pData);
    void RemoveTrill(CLongChunkData* pData);
    const std::vector<CLongChunkData*>& GetSlurs() const { return m_slurs; }
    // Every covering slur goes to the side opposite the stem.
    void UpdateSlurDirections(EditTransaction* pTransaction);
    const std::vector<CLongChunkData*>& GetDynamics() const { return m_dynamics; }
    const std::vector<CLongChunkData*>& GetOttavas() const { return m_ottavas; }
    const std::vector<CLongChunkData*>& GetTrills() const { return m_trills; }
    void SetTremolo(CLongChunkData* pData) { m_pTremolo = pData; }
    CLongChunkData* GetTremolo() const { return m_pTremolo; }
    bool IsFirstInTremolo() const;
    // The beam link; the beam data sets it when the stem joins or leaves.
    void SetBeamLink(CLongChunkData* pBeam) { m_pBeam = pBeam; }
    // Stores the beam: the beam it named before lets it go, a new beam
    // lists it; the heads are arranged again.
    bool AttachToLongData(CLongChunkData* pBeam) override;
    // The beam piece of the stem's measure, set by the piece.
    void SetBeamPiece(CLongChunk* pPiece) { m_pBeamPiece = pPiece; }
    CLongChunk* GetBeamPiece() const { return m_pBeamPiece; }

    // --- accidentals and pitches ---
    void UpdateNoteSteps(std::int32_t nStaffCode);
    // The written accidentals of the notes on that staff go into the state.
    void ApplyAccidentals(AccidentalState& state, std::int32_t nStaffCode);
    void CollectNotesWithPitch(NotePitchList& list) const;
    void AccumulateNoteWidths(std::int64_t& nSum, int& nCount) const;
    // The other stem points the other way and the chords hold the same
    // heads pairwise from where they start to overlap.
    bool MatchesOppositeStem(const CStemChunk& other) const;

    // --- marks ---
    const StemMarks& GetMarks() const { return m_marks; }
    void SetMarks(const StemMarks& marks) { m_marks = marks; }
    int GetHalfBeamSide() const { return m_nHalfBeamSide; }

    // --- mark edits (StemMarks.cpp) ---
    // Group "Change articulation": the marks changed by the kind (1-15).
    void SetArticulation(EditTransaction* pTransaction, int nKind, bool bAbove);
    // COpStemArticulationChg, or SetArticulations without recording.
    void ChangeArticulations(EditTransaction* pTransaction, const StemMarks& marks);
    // Stores the record and rebuilds the performance groups.
    void SetArticulations(const StemMarks& marks);
    // One MIDI performance group per mark present (where the measure has a
    // MIDI measure), then the MIDI measure plays the change.
    void RebuildArticulationGroups();
    void ToggleHalfBeamSide(EditTransaction* pTransaction);
    // The negative bytes 0-6 and the bowing and sforzando bytes become 0.
    static void ClearMarksAbove(StemMarks& marks);
    // The positive bytes 0-6 become 0.
    static void ClearMarksBelow(StemMarks& marks);

    // --- chord edits (StemEdits.cpp) ---
    std::int32_t GetTopNotePosition() const { return m_nTopPosition; }
    std::int32_t GetBottomNotePosition() const { return m_nBottomPosition; }
    // COpStemHeight, or the length stored without recording.
    void ChangeHeight(EditTransaction* pTransaction, std::int32_t nLength);
    // Turns the stem the other way (not a beamed stem unless forced).
    void FlipStem(EditTransaction* pTransaction, bool bForce);
    bool Delete(EditTransaction* pTransaction) override;
    // Delete as clicked: the marks areas remove the marks of their side.
    bool DeleteAt(EditTransaction* pTransaction, const ChunkHitRect* pRect);
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    int GetBeamTool(const ChunkHitRect* pRect) override;
    int GetGraceTool(const ChunkHitRect* pRect) override;
    int GetDotTool(const ChunkHitRect* pRect) override;
    int GetHeadTool(const ChunkHitRect* pRect) override;
    // Into a standard staff: a copy with its length, display voice,
    // fermata, dots, marks and notes in the event's slot (not its beam,
    // tremolo or half-beam side).
    void PasteIntoStandardEvent(CVerticalEventChunk* pEvent, int nVoice, EditTransaction* pTransaction,
                                CPasteAssociationsMap& associations);
    // Every note moves by the steps and to the staff (delta -1 up, +1 down).
    void MoveVertically(EditTransaction* pTransaction, int nSteps, int nStaffDelta);
    void UpdateVoiceForPosition(EditTransaction* pTransaction, std::uint32_t nOld, std::uint32_t nNew);
    // The lower half of the notes go to a new flipped stem in a free slot.
    void SplitChord(EditTransaction* pTransaction);
    // The next stem of the voice that a two-note tremolo can join, or null.
    CStemChunk* FindTremoloCandidate() const;
    // Every note, or with a note those that match it, take the head shape.
    void ChangeHeadShape(EditTransaction* pTransaction, const CNoteChunk* pNote, int nShape);
    // Group "Insert multiple tie": every note that can be tied gets a tie to
    // its next note; with bFlip each new tie bends the other way.
    void InsertMultipleTie(EditTransaction* pTransaction, bool bFlip);
    // Group "Delete multiple tie": every outgoing tie is deleted.
    void DeleteMultipleTie(EditTransaction* pTransaction);
    // After the chord changed: incomplete ties take the note before or
    // after at the same position (or go), then the stems concerned tie
    // every note that can be tied.
    void ReconnectTies(EditTransaction* pTransaction);
    // The palette's beam tools: the stem starts a beam to the right, ends
    // the beam from the left, or joins the beams on both sides.
    void BeamRight(EditTransaction* pTransaction);
    void BeamLeft(EditTransaction* pTransaction);
    void BeamBoth(EditTransaction* pTransaction);
    // The tuplets' anchors, then those of the slurs, hairpins, ottavas and
    // trills (a trill also with fewer than two members).
    void MoveLongEnds(EditTransaction* pTransaction, std::int32_t nPosition, bool bAnyMeasure,
                      bool bExtendOnly) override;
    void MoveLongStarts(EditTransaction* pTransaction, std::int32_t nPosition, bool bAnyMeasure,
                        bool bExtendOnly) override;
    // The duration element of the voice before and after the event in its
    // measure, or null.
    CDurationChunk* FindPreviousInVoice() const;
    CDurationChunk* FindNextInVoice() const;

    // --- drawing decisions ---
    // The dot column: each position moved up to the next space when on a
    // line, equal neighbours once.
    std::vector<int> GetDotPositions() const;
    // x of the dot column from the anchor.
    std::int32_t GetDotColumnX(std::int32_t nAnchor, int nHeadWidth) const;
    // The side extremes of one staff (-1 above, 0 own, 1 below).
    LedgerExtremes GetLedgerExtremes(int nStaffOffset) const;
    // Ledger-line type: 1 grace, 2 breve and whole, 0 others.
    int GetLedgerType() const;
    // An unbeamed chord written wholly on the staff above or below is
    // joined to its voice neighbours by a line.
    bool NeedsCrossStaffLine() const;

protected:
    CStemChunk* StemSelf() override { return this; }

private:
    static int Clamp(int nStaff) { return nStaff < 0 ? 0 : (nStaff > 2 ? 2 : nStaff); }
    // The head width of a grace or ordinary chord: 9/16 or 9/8.
    std::int32_t DrawnHeadWidth(int nHeadWidth) const;
    void InsertSorted(CNoteChunk* pNote);
    void AfterNoteChange();

    std::vector<CNoteChunk*> m_notes;
    std::int32_t m_nTopPosition = 0;
    std::int32_t m_nBottomPosition = 0;
    std::array<std::int32_t, 3> m_leftHighest{};
    std::array<std::int32_t, 3> m_leftLowest{};
    std::array<std::int32_t, 3> m_rightHighest{};
    std::array<std::int32_t, 3> m_rightLowest{};
    StemMarks m_marks;
    std::uint8_t m_bDisplacedHeads = 0;
    std::int32_t m_nStemLength;
    std::int32_t m_nBeamedLength = kLengthUnset;
    std::vector<CLongChunkData*> m_slurs;
    std::vector<CLongChunkData*> m_dynamics;
    std::vector<CLongChunkData*> m_ottavas;
    std::vector<CLongChunkData*> m_trills;
    CLongChunkData* m_pTremolo = nullptr;
    CLongChunkData* m_pBeam = nullptr;
    CLongChunk* m_pBeamPiece = nullptr;
};

class CArpeggioChunk;

// The notes an arpeggio spreads when played: those of the ordinary stems of
// its event whose position lies within its range; a range end with a
// neighbouring arpeggio in the chain is open.
std::vector<CNoteChunk*> CollectArpeggioNotes(const CArpeggioChunk& arpeggio);

} // namespace bv
