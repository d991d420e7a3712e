// The horizontal columns of the voices of a vertical event, so that the
// voices and their accidentals do not collide, and the strings and frets of
// the notes of its tablature stems.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace bv {

class CDurationChunk;
class CMeasure;
class CNoteBaseChunk;
class CNoteChunk;
class CVerticalEventChunk;
class EditTransaction;

// A note head as the column layout sees it.
struct ColumnNote
{
    // Staff position (half spaces, with the staff code bits).
    std::int32_t nPosition = 0;
    // The head stands on the side of the stem opposite its normal side.
    bool bDisplaced = false;
    // Written accidental kind, 0 for none; its reach above and below the
    // position and its width.
    int nAccidental = 0;
    int nAccidentalAbove = 0;
    int nAccidentalBelow = 0;
    int nAccidentalWidth = 0;
    // Result: the accidental's column (only with an accidental).
    std::int32_t nAccidentalColumn = 0;
    CNoteChunk* pSource = nullptr;
};

// A duration element of the event as the column layout sees it.
struct ColumnChunk
{
    enum Kind : int { KIND_STEM, KIND_REST, KIND_OTHER };

    Kind nKind = KIND_OTHER;
    // The element's order byte (duration parameter 1).
    int nOrder = 0;
    bool bUp = true;
    // Outer staff positions.
    std::int32_t nLow = 0;
    std::int32_t nHigh = 0;
    // The stem carries a two-note tremolo or notes on another staff.
    bool bMarks = false;
    int nDurationKind = 4;
    bool bBeamed = false;
    // Staff position the stem reaches upwards (limits an up stem's flag).
    std::int32_t nUpwardEnd = 0x7FFFFFFF;
    std::vector<ColumnNote> notes;
    // Result.
    std::int32_t nColumn = 0;
    CDurationChunk* pSource = nullptr;
};

class VoiceColumnSolver
{
public:
    // The staff ± 256 half spaces.
    static constexpr std::int32_t kLowestPosition = 0x87F00;
    static constexpr std::int32_t kHighestPosition = 0x88100;

    // Lays the event's stems and rests out into columns and stores the
    // columns of the elements and of the shown accidentals.
    static void Run(CVerticalEventChunk& event);

    // The layout on the elements given in voice order; the results go into
    // the elements' and notes' result fields.
    void Solve(std::vector<ColumnChunk>& chunks);

    // Whether a head of another voice at the same position is the same head
    // (a shared unison); by default same position and accidental.
    std::function<bool(const ColumnNote&, const ColumnNote&)> m_sameNote;

    // Horizontal room of a rest by its duration kind.
    static int RestWidth(int nDurationKind);

private:
    struct Slot
    {
        const ColumnNote* pNote = nullptr;
        std::int32_t nColumn = 0;
    };
    struct AccidentalEntry
    {
        std::int32_t nPosition = 0;
        std::int32_t nColumn = 0;
        int nOrder = -1;
        std::int32_t nHeadColumn = 0;
        int nA = 0;
        int nB = 0;
        int nWidth = 0;
        int nDisplaced = 0;
        bool bPlaced = false;
    };

    bool SameNote(const ColumnNote& a, const ColumnNote& b) const;
    Slot* SlotAt(std::int64_t nPosition);
    void PlaceStem(ColumnChunk& stem);
    void PlaceRest(ColumnChunk& rest);
    void PlaceAccidentals();
    std::int32_t OccupiedColumn(std::int64_t nPosition) const;

    std::vector<ColumnChunk*> m_chunks;
    std::vector<Slot> m_slots;
    std::vector<AccidentalEntry> m_accidentals;
    std::int64_t m_nLow = 0;
    std::int64_t m_nHigh = 0;
};

// A note of a tablature stem as the fingering sees it.
struct TabFingeringNote
{
    int nPitch = 0;
    // The chunk order value; on equal pitches the larger sorts first.
    int nOrder = 0;
};

struct TabFingeringResult
{
    // Input indexes of the notes to delete, the first to go first.
    std::vector<int> deleted;
    // Per input note: string and fret, -1 for a deleted note.
    std::vector<int> strings;
    std::vector<int> frets;
    int nCost = 0;
};

// What the fingering needs of the tablature notes. The tablature stems
// install it; until they do, Run finds no notes and changes nothing.
class ITabFingeringNotes
{
public:
    virtual ~ITabFingeringNotes() = default;
    struct Note
    {
        CNoteBaseChunk* pNote = nullptr;
        int nPitch = 0;
        int nOrder = 0;
        int nFret = 0;
    };
    // The notes of the event's tablature stems, in voice order.
    virtual void CollectNotes(CVerticalEventChunk& event, std::vector<Note>& notes) = 0;
    // Parameters 5 (fret) and 6 (string index), undoable when recording.
    virtual void StoreFingering(EditTransaction* pTransaction, CNoteBaseChunk* pNote, int nFret, int nString) = 0;
};

// Installs the tablature side; answers the previous one.
ITabFingeringNotes* SetTabFingeringNotes(ITabFingeringNotes* pNotes);

class TabFingeringSolver
{
public:
    // Strings considered at most, whatever line count a file gives.
    static constexpr int kMaxStrings = 16;

    // Chooses strings and frets for the event's tablature notes with the
    // hand position (−1: from the previous event); deletes surplus notes.
    static void Run(EditTransaction* pTransaction, CVerticalEventChunk& event, int nHand);

    // The choice for notes on strings of the given open pitches (string 0
    // the lowest).
    static TabFingeringResult Solve(const std::vector<TabFingeringNote>& notes, const std::vector<int>& openPitches,
                                    int nHand);
    // Cost of placing notes on the strings with the frets (one entry per
    // note in each).
    static int Cost(const std::vector<int>& strings, const std::vector<int>& frets, int nHand);
    // The open pitches of the measure's strings, bounded by its tuning.
    static std::vector<int> OpenPitches(const CMeasure& measure);
};

} // namespace bv
