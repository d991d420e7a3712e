// Tablature stems: the duration element of one voice of a vertical event on
// a tablature staff. It holds tablature notes (string and fret) in the order
// they were added and carries the rhythm, which it draws only on screen as
// an editing aid.
#pragma once

#include "Score/Chunks/DurationChunk.h"
#include "Score/Model/VoiceColumns.h"

#include <climits>
#include <cstdint>
#include <vector>

namespace bv {

class CNoteChunk;
class CPasteAssociationsMap;
class CStemChunk;
class CTabulatureNoteChunk;

// Palette tools a tablature stem answers.
constexpr int kToolTabCluster = 16409;
constexpr int kToolTabRightBeam = 16410;
constexpr int kToolTabMiddleBeam = 16411;
constexpr int kToolTabLeftBeam = 16412;
constexpr int kToolTabDot = 16432;
constexpr int kToolTabDoubleDot = 16433;
constexpr int kToolTabLegato = 16436;
constexpr int kToolTabGroupFirst = 16498;
constexpr int kToolTabGroupLast = 16507;
constexpr int kToolTabSeptuplet = 16561;

// State bit of the rectangles of the row drawn as the current one.
constexpr int kDrawCurrentRow = 8;

// What a tablature stem hands to the rhythm primitive.
struct TabStemDrawing
{
    // False: no rhythm (print or export output, another row, no rectangle).
    bool rhythm = false;
    int state = 0;
    int x = 0;
    int kind = 0;
    int dots = 0;
    bool up = false;
};

class CTabulatureStemChunk : public CDurationChunk
{
public:
    CTabulatureStemChunk(std::uint32_t id, int nKind, int nDots);
    // Destroys every note and leaves its beam.
    ~CTabulatureStemChunk() override;

    // --- element interface ---
    void Select() override;
    void Deselect() override;
    void SetChanged(bool value) override;
    void Read(EnfStreamReader& reader) override;
    void Link(CScoreObject* pObject) override;
    void Gather(EnfObjectList& list) override;
    void SizeLinkLists() override;
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    bool Delete(EditTransaction* pTransaction) override;
    // Delete as clicked: the stem's own rectangle when it is the event's
    // only duration element deletes the event.
    bool DeleteAt(EditTransaction* pTransaction, const ChunkHitRect* pClicked);
    bool HasContent() const override { return !m_notes.empty(); }
    CChunk* FindChildById(std::uint32_t nId) override;
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    int GetBeamTool(const ChunkHitRect* pRect) override;
    int GetGraceTool(const ChunkHitRect* pRect) override;
    void WriteDependents(EnfStreamWriter& writer, bool bSelectionOnly) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    CLongChunkData* GetBeam() const override { return m_pBeam; }
    // Joins the beam (leaving the one named before); false when it is the
    // beam already named.
    bool AttachToLongData(CLongChunkData* pBeam) override;

    // --- duration element ---
    void UnmarkAll() override;
    // Only tablature notes join or leave.
    bool AddNote(CNoteBaseChunk* pNote) override;
    void RemoveNote(CNoteBaseChunk* pNote) override;
    bool IsStem() const override { return true; }
    void CollectNotePitches(std::vector<int>& pitches) const override;
    std::int32_t GetLeftSpace() const override { return 0; }
    std::int32_t GetRightSpace() const override { return 0; }
    // The clefs of the measure again and the event's cross-staff state.
    void Relayout() override;
    void BuildVoiceHitRects(HitRectPool& pool, int nEventRect, int nSymbolSize, int x, PoolIndexList& list) override;
    // The own staff's top and bottom lines.
    std::int32_t GetTopExtent(bool bOwnLength) const override;
    std::int32_t GetBottomExtent(bool bOwnLength) const override;
    std::int32_t GetTopPosition() const override;
    std::int32_t GetBottomPosition() const override;
    bool IsStemDown() const override { return m_nVoice == 1; }
    void RefreshPitches() override;
    // On an ordinary staff: an ordinary stem with ordinary notes of the same
    // pitches; on a tablature staff: a tablature stem with the same strings
    // and frets.
    void PasteIntoEvent(CVerticalEventChunk* pEvent, int nVoice, EditTransaction* pTransaction,
                        CPasteAssociationsMap& associations) override;
    // Tablature stems do not move vertically.
    void MoveVertically(EditTransaction*, int) {}

    // --- the notes ---
    const std::vector<CTabulatureNoteChunk*>& GetNotes() const { return m_notes; }
    int GetNoteCount() const { return static_cast<int>(m_notes.size()); }
    CTabulatureNoteChunk* GetFirstNote() const;
    CTabulatureNoteChunk* GetLastNote() const;
    // The note after the given one (the first for null); null after the last.
    CTabulatureNoteChunk* GetNextNote(const CTabulatureNoteChunk* pNote) const;
    // A new note with the id (string 0, fret 0) on this stem; its MIDI note
    // is made when the measure has a MIDI measure.
    CTabulatureNoteChunk* CreateNote(std::uint32_t nId);
    // Takes a note out of the list without any layout.
    void DropNote(const CTabulatureNoteChunk* pNote);
    bool HasNoteOnString(int nString) const;
    // The note of the string, or null.
    CTabulatureNoteChunk* FindNoteOnString(int nString) const;
    // The smallest non-zero fret; INT_MAX without one.
    int GetLowestFret() const;
    void AppendNotes(std::vector<CTabulatureNoteChunk*>& list) const;
    // The notes of the other stem on strings free here move here; the
    // shorter duration kind and the other's beam come along.
    void MergeNotesFrom(EditTransaction* pTransaction, CTabulatureStemChunk* pOther);

    // --- geometry ---
    // The event's x, plus half the head width unless the stem points down;
    // nHeadWidth below 0 takes the measure's.
    std::int32_t GetX(int nHeadWidth) const;
    int IsOnStaffAbove() const { return 0; }
    int IsOnStaffBelow() const { return 0; }
    int IsOnOwnStaff() const { return 1; }
    // The bottom line's position of the own staff and its line count.
    std::int32_t GetBottomLine() const;
    int GetLineCount() const;

    // What Draw hands to the rhythm primitive.
    TabStemDrawing GetDrawing(int nState, bool bPrinting) const;

    // The beam link; the beam data sets and clears it.
    void SetBeamLink(CLongChunkData* pBeam) { m_pBeam = pBeam; }

private:
    void AfterNoteChange();

    std::vector<CTabulatureNoteChunk*> m_notes;
    CLongChunkData* m_pBeam = nullptr;
};

// The duration element of the voice: an existing non-rest element is kept,
// a rest is deleted first, else a new tablature stem of the kind is made.
CDurationChunk* EnsureTabStem(EditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nVoice, int nKind);
// A new note on the string (fret 0); null when the string lies outside the
// staff's lines or no note could be made.
CTabulatureNoteChunk* InsertTabNote(EditTransaction* pTransaction, CTabulatureStemChunk* pStem, int nString);
// The same with the string of a staff position (half-spaces above the
// bottom line / 2).
CTabulatureNoteChunk* InsertTabNoteAtPosition(EditTransaction* pTransaction, CTabulatureStemChunk* pStem,
                                              std::int32_t nPosition);

// An ordinary chord pasted into an event of a tablature staff (voices 0 and
// 1 only): a tablature stem of its kind and dots with a tablature note for
// each of its notes; null when none could be made.
CTabulatureStemChunk* PasteChordIntoTab(const CStemChunk& stem, CVerticalEventChunk* pEvent, int nVoice,
                                        EditTransaction* pTransaction, CPasteAssociationsMap& associations);
// An ordinary note pasted into a tablature chord: a note on string 0 with
// its stored velocity, then placed at its cached MIDI pitch.
CTabulatureNoteChunk* PasteNoteIntoTab(const CNoteChunk& note, CTabulatureStemChunk* pStem,
                                       EditTransaction* pTransaction, CPasteAssociationsMap& associations);

// The tablature notes of an event as the fingering sees them.
class TabFingeringNotes : public ITabFingeringNotes
{
public:
    void CollectNotes(CVerticalEventChunk& event, std::vector<Note>& notes) override;
    void StoreFingering(EditTransaction* pTransaction, CNoteBaseChunk* pNote, int nFret, int nString) override;
};

// Installs the tablature notes for the fingering (once).
void RegisterTabFingeringNotes();

} // namespace bv
