// Tablature notes: one string of a tablature stem with the fret played on
// it. The pitch is always the open pitch of the string plus the fret.
#pragma once

#include "Score/Chunks/ChunkUndoIds.h"
#include "Score/Chunks/NoteChunk.h"

#include <cstdint>
#include <functional>

namespace bv {

class CPasteAssociationsMap;
class CTabulatureStemChunk;
struct ChunkDragState;

// Note parameters beside those of every note (GetParam / SetParam).
constexpr int kNoteParamFret = 5;
constexpr int kNoteParamString = 6;

// Fret ranges: what a string move may reach, and what placing a pitch picks.
constexpr int kMaxFret = 99;
constexpr int kMaxPlacedFret = 24;

// Fret entry states (kept in memory only).
constexpr int kFretEntryIdle = 0;
constexpr int kFretEntryStarted = 1;
constexpr int kFretEntryRunning = 2;

// Drag mode of a tablature note's handle.
constexpr int kDragTabNote = 6;

constexpr int kUndoChangeVoice = 44095;

// Half-width of the fret entry's frame beyond the note's rectangle, in
// fine staff positions.
constexpr int kFretEntryFrame = 170;

// What a tablature note hands to the drawing primitives.
struct TabNoteDrawing
{
    bool drawn = false;
    int state = 0;
    int x = 0;
    // The string's line (a staff position with the own-staff bits).
    int position = 0;
    int fret = 0;
    // The entry frame while a fret entry is active.
    bool frame = false;
    int frameLeft = 0;
    int frameTop = 0;
    int frameRight = 0;
    int frameBottom = 0;
};

class CTabulatureNoteChunk : public CNoteBaseChunk
{
public:
    explicit CTabulatureNoteChunk(std::uint32_t id);
    // A stem that still lists the note drops it without a layout.
    ~CTabulatureNoteChunk() override;

    void Read(EnfStreamReader& reader) override;
    void Link(CScoreObject* pObject) override;
    // A note that no stem holds leaves after loading.
    bool DiscardIfIncomplete(EnfObjectList* list) override;
    // Drag mode 6 moves the note one string up or down (the pitch stays).
    void DragTo(ChunkDragState& drag, int x, int y, EditTransaction* pTransaction) override;
    void BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect) override;
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    bool Delete(EditTransaction* pTransaction) override;
    // Delete as clicked: the note's own rectangle on a stem holding only
    // this note deletes the stem (or the whole event) instead.
    bool DeleteAt(EditTransaction* pTransaction, const ChunkHitRect* pClicked);
    // The note moves between voices 0 and 1 (the voice modulo 2).
    void ChangeVoice(EditTransaction* pTransaction, int nVoice) override;
    // Does not consult the force flag.
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect*) override { return 0; }
    void SizeLinkLists() override;
    bool IsAnySelected() const override { return false; }
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;

    CDurationChunk* GetStem() const override;
    void SetStem(CDurationChunk* pStem) override;
    CTabulatureStemChunk* GetTabStem() const { return m_pStem; }
    // 5 the fret (0-99), 6 the string (0 to the line count − 1); a value
    // outside its range is refused. Setting either lays the stem out again
    // and gives the MIDI note the new pitch.
    int GetParam(int nIndex) const override;
    void SetParam(int nIndex, int nValue) override;
    // Open pitch of the string + fret; without a measure the kept pitch.
    int GetPitch(bool bIgnoreTie) const override;

    // The pitch on the current string when its fret fits 0-24, else on the
    // first string from the lowest where it fits; nothing when none fits.
    // The event's tablature notes are assigned again in either case.
    void ChangePitch(int nPitch, EditTransaction* pTransaction);
    // A copy of this note on a tablature stem, with this string and fret.
    CTabulatureNoteChunk* PasteInto(CTabulatureStemChunk* pStem, EditTransaction* pTransaction,
                                    CPasteAssociationsMap& associations) const;
    // A copy as an ordinary note on an ordinary stem, sounding this pitch.
    CNoteBaseChunk* PasteTies(CStemChunk* pStem, EditTransaction* pTransaction,
                              CPasteAssociationsMap& associations) const;

    // One typed digit: replaces the fret when the entry just started, else
    // is appended (modulo 100).
    void TypeFretDigit(EditTransaction* pTransaction, int nDigit);
    // The fret's last digit goes.
    void EraseFretDigit(EditTransaction* pTransaction);

    // The note's rectangle at the stem's x (symbol size nSymbolSize).
    void BuildHitRect(HitRectPool& pool, int nSymbolSize, int x, PoolIndexList& list);
    // What Draw draws for the state.
    TabNoteDrawing GetDrawing(int nState) const;

    int GetString() const { return m_nString; }
    int GetFret() const { return m_nFret; }
    int GetFretEntry() const { return m_nFretEntry; }
    void SetFretEntry(int nState) { m_nFretEntry = nState; }
    // The measure's line count (6 without a measure) and the open pitch of a
    // string of the note's measure (0 without one).
    int GetLineCount() const;
    int GetOpenPitch(int nString) const;
    // The staff position of the string's line, with the own-staff bits.
    std::int32_t GetStringPosition(int nString) const;
    // Direct stores for reading and tests; no layout.
    void StoreStringAndFret(int nString, int nFret)
    {
        m_nString = nString;
        m_nFret = nFret;
    }

private:
    bool IsValidString(int nString) const;
    void AfterPitchChange();

    CTabulatureStemChunk* m_pStem = nullptr;
    std::int32_t m_nString = 0;
    std::int32_t m_nFret = 0;
    std::int32_t m_nFretEntry = kFretEntryIdle;
};

} // namespace bv
