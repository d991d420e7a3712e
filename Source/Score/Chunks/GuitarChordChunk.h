// Guitar chords: a chord symbol above a staff, with a name (root, quality,
// extensions, slash bass) and a fretboard diagram, kept as one fixed record.
#pragma once

#include "Score/Chunks/Chunk.h"

#include <cstddef>

namespace bv {

struct GuitarChordDrawing;

// Undo group names of guitar chords.
constexpr int kUndoInsertGuitarChord = 44066;
constexpr int kUndoDeleteGuitarChord = 44067;
constexpr int kUndoChangeGuitarChord = 44188;

constexpr int kToolGuitarChord = 16531;

// Score options of guitar chords.
constexpr UINT kOptionChordRowColour = 8193;
constexpr UINT kOptionChordDisplayMode = 8194;
constexpr UINT kOptionChordLongNames = 8196;
constexpr UINT kOptionChordFontFace = 8197;
constexpr UINT kOptionChordItalic = 8198;
constexpr UINT kOptionChordBold = 8200;
constexpr UINT kOptionChordFontSize = 8201;
constexpr UINT kOptionChordScale = 8203;

// The 56-byte chord record, copied whole.
struct GuitarChordData
{
    static constexpr std::uint8_t kNewStringsAndFrets = 0x65;

    std::uint8_t root = 0;          // a letter such as 'C'; 0 none
    std::uint8_t bass = 0;          // slash bass letter; 0 none
    char quality[4] = {};           // NUL-terminated within the field
    char extension1[6] = {};
    char extension2[10] = {};
    std::uint8_t stringsAndFrets = 0; // strings in the high nibble, frets in the low
    std::uint8_t startFret = 0;     // low nibble
    std::uint16_t strings[16] = {}; // one code per string

    bool operator==(const GuitarChordData& other) const = default;

    // All zeros.
    void Clear();
    // Strings and frets as drawn: 0 draws 6 strings and 5 frets.
    int GetStringCount() const;
    int GetFretCount() const;
    int GetStartFret() const { return startFret & 0x0F; }
    // The strings the record stores codes for (the high nibble).
    int GetStoredStringCount() const { return stringsAndFrets >> 4; }
};

static_assert(sizeof(GuitarChordData) == 56, "the chord record is 56 bytes");
static_assert(offsetof(GuitarChordData, quality) == 2);
static_assert(offsetof(GuitarChordData, extension1) == 6);
static_assert(offsetof(GuitarChordData, extension2) == 12);
static_assert(offsetof(GuitarChordData, stringsAndFrets) == 22);
static_assert(offsetof(GuitarChordData, strings) == 24);

// With long names "maj", "ma" and "M" read "maj", "min", "mi" and "m" read
// "min"; without, "M" and "m"; any other text is kept.
CString ChordQualityText(const CString& strQuality, bool bLongNames);
// Root, quality, extensions and "/" with the bass; fields are read only up
// to their ends.
CString FormatChordName(const GuitarChordData& chord, bool bLongNames);

class CGuitarChordChunk : public CMeasureSimplePosChunk
{
public:
    // 12 half spaces above the bottom line of the own staff.
    static constexpr std::int32_t kDefaultPitch = 0x8800C00;

    explicit CGuitarChordChunk(std::uint32_t id);

    void Read(EnfStreamReader& reader) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    void BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect) override;
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    // Undo group "Delete guitar chord"; undo gives back record, mode and pitch.
    bool Delete(EditTransaction* pTransaction) override;
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    void BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int nFlags) override;
    // A copy with the whole record, the display mode and the pitch.
    void PasteInto(CMeasure* pTarget, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                   const PasteOptions* pOptions, std::int32_t nOffset) override;
    // The measure's document, else the one set for a chord outside a score.
    CDocument* GetDocument() const override;

    // Half spaces the rectangle reaches above and below the diagram's body.
    int GetUpperExtent() const { return 2; }
    int GetLowerExtent() const { return 0; }

    const GuitarChordData& GetChord() const { return m_chord; }
    // 0 follows the score option; else the display mode + 1.
    int GetDisplayMode() const { return m_nDisplayMode; }
    // Direct form of the change operation.
    void SetChordData(const GuitarChordData& chord, int nDisplayMode);
    // COpGuitarChordChunkChange under "Change guitar chord"; directly
    // without a recording transaction.
    void ChangeChord(EditTransaction* pTransaction, const GuitarChordData& chord, int nDisplayMode);
    void SetOwnerDocument(CDocument* pDoc) { m_pDocument = pDoc; }
    // The chord's own mode - 1 when set, else the score option (0 without).
    int GetDisplayModeInForce() const;
    // The name with the score's long-names option.
    CString GetChordName() const;
    // What the chord drawer gets (name, diagram, font, scale, mode).
    void FillDrawing(GuitarChordDrawing& drawing) const;

private:
    int OptionInt(UINT nId, int nDefault) const;

    std::int32_t m_nDisplayMode = 0;
    GuitarChordData m_chord;
    CDocument* m_pDocument = nullptr;
};

// A new chord under a new id (COpGuitarChordChunkIns with a recording
// transaction, inside its open group); the chord, or null.
CGuitarChordChunk* InsertGuitarChord(EditTransaction* pTransaction, CMeasure* pMeasure, std::int32_t nPosition);

} // namespace bv
