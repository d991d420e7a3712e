// Tuplets: a group of notes and rests of one voice played in the time of a
// different number of notes. An anchored long element: the data record
// ("tup-") holds the ratio, the number text, the voice and the heights of
// the bracket ends; the anchors "tup[" and "tup]" fix the extent; one piece
// ("tup~") per measure draws the bracket. The members (the duration chunks
// of the voice between the anchors) list the tuplet, and their durations
// scale by its ratio.
#pragma once

#include "AfxString.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/LongChunk.h"

#include <utility>
#include <vector>

namespace bv {

class CTupletChunk;
class IPropertiesOwner;

// Score options of the bracket.
constexpr UINT kOptionTripletAngle = 8208;
constexpr UINT kOptionTripletInsideBracket = 8209;
// Values of option 8208.
enum TupletBracketStyle : int {
    kTupletStyleFlat = 0,
    kTupletStyleBeamed = 1,
    kTupletStyleRound = 2,
    kTupletStyleNone = 3,
};

// The default height of both bracket ends.
constexpr std::int32_t kTupletDefaultHeight = 0x8801000;
// Below this sum of the two heights the mean lies at or below the middle
// line, and the bracket goes under the notes.
constexpr std::int64_t kTupletBelowSum = 285214722;
// Three staff spaces below the bottom line and above the top line.
constexpr std::int32_t kTupletLowestAbove = 0x8800E00;
constexpr std::int32_t kTupletHighestBelow = 0x87FFA00;
constexpr std::int32_t kTupletClearance = 768;

constexpr int kUndoDeleteTuplet = 44082;

// Palette tools of the standard ratios.
constexpr int kToolDuplet = 16498;
constexpr int kToolTriplet = 16499;
constexpr int kToolQuadruplet = 16500;
constexpr int kToolQuintuplet = 16501;
constexpr int kToolSextuplet = 16502;
constexpr int kToolCustomRhythmicGroup = 16503;
constexpr int kToolSeptuplet = 16561;

// (normal, actual): notes of the normal count whose time the actual count
// takes.
using TupletRatioPair = std::pair<int, int>;

// The number shown for a ratio: the plain count for the standard ratios,
// else "actual:normal".
CString FormatTupletText(int nActual, int nNormal);
// The standard ratios offered by the MIDI-to-score conversion.
const std::vector<TupletRatioPair>& GetStandardRatios();
// value x actual / normal (value unchanged for a normal count of 0).
std::int32_t ScaleByRatio(const TupletRatioPair& ratio, std::int32_t nValue);
// The palette tool of a ratio.
int TupletKindTool(int nActual, int nNormal);

class CTupletChunkData : public CLongChunkData, public ITupletRatio
{
public:
    explicit CTupletChunkData(std::uint32_t id);
    // Clears the members (the data's pieces and anchors go with the base).
    ~CTupletChunkData() override;

    void Read(EnfStreamReader& reader) override;
    void RebuildPieces() override;
    // The layout sums from the begin anchor to the end anchor.
    void Layout() override;
    bool IsComplete() const override;
    void AttachEnd(CLongChunkEnd* pAnchor) override;
    // "Delete tuplet": with recording, first the settings back to their
    // defaults (so that undo gives them back), then the anchors and the data.
    bool Delete(EditTransaction* pTransaction, int nFlag) override;
    void CollectPieces(std::vector<CMeasureChunk*>& segments) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    int GetVoice() const override { return m_nVoice; }
    void SetVoice(int nVoice) override { m_nVoice = nVoice; }
    std::int32_t GetEndHandleOffset(std::int32_t nLineSpacing) const override;
    void PasteInto(CStaff* pStaff, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                   std::int32_t nShift) override;
    // The ratio with its text, then the voice.
    void CopyFrom(EditTransaction* pTransaction, const CLongChunkData* pOther) override;
    // The duration chunks of the voice (all four with voice -1) from the
    // begin anchor up to the end anchor; each lists the tuplet.
    void CollectMembers() override;
    // After a voice change: the members of the new voice.
    void Refresh() override;
    CLongChunk* CreatePiece(std::uint32_t nId) override;

    // ITupletRatio
    int GetNormalCount() const override { return m_nNormal; }
    int GetActualCount() const override { return m_nActual; }
    CLongChunkData* GetLongElement() override { return this; }

    void SetRatio(int nActual, int nNormal, const CString& strText);
    // COpTupletSetData when recording, else SetRatio at once.
    void ChangeRatio(EditTransaction* pTransaction, int nActual, int nNormal, const CString& strText);
    void ChangeRatioFromPair(EditTransaction* pTransaction, const TupletRatioPair& ratio);
    // The ratio of a plain count (2 to 10) with the count as text; other
    // counts change nothing.
    void SetStandardRatio(int nCount);
    const CString& GetTupletText() const { return m_strText; }
    void GetText(CString& strText) const override { strText = m_strText; }

    // Parameter 0 the left height, 1 the right height; others 0.
    int GetParam(int nIndex) const;
    void SetParam(int nIndex, int nValue);
    // COpTupletParam when recording, else SetParam at once.
    void ChangeParam(EditTransaction* pTransaction, int nIndex, int nValue);
    std::int32_t GetLeftHeight() const { return m_nLeftHeight; }
    std::int32_t GetRightHeight() const { return m_nRightHeight; }

    // Both bracket ends clear of the members: three spaces outside the
    // staff at least, 768 beyond the farthest member.
    void PlaceNumber(EditTransaction* pTransaction);
    // Snaps the extent to the beams of the members (anchors moved without
    // undo), then places the number; the staff's tidy step after a score
    // was built.
    void AlignToBeams();
    void Recompute() { AlignToBeams(); }
    // Every member forgets the tuplet.
    void ClearMembers();
    // Two characters per member: the duration letter and the dots.
    void GetRhythmCode(CString& strCode) const;

    // The score options of the bracket (the catalogue's defaults, "Flat"
    // and outside, without options).
    static int GetBracketStyle(IPropertiesOwner* pOptions);
    static bool GetInsideBracket(IPropertiesOwner* pOptions);
    // "Flat" and "None" use the left height for both ends.
    static bool SharesHeight(int nStyle) { return nStyle == kTupletStyleFlat || nStyle == kTupletStyleNone; }
    std::int32_t GetEffectiveRightHeight(int nStyle) const
    {
        return SharesHeight(nStyle) ? m_nLeftHeight : m_nRightHeight;
    }

protected:
    CTupletChunkData* TupletSelf() override { return this; }

private:
    // The bracket lies under the notes (the mean height at or below the
    // middle line).
    bool IsBelow() const;
    void MoveAnchor(CLongChunkEnd* pAnchor, std::int32_t nPosition);

    std::int32_t m_nActual = 3;
    std::int32_t m_nNormal = 2;
    CString m_strText;
    std::int32_t m_nVoice = -1;
    std::int32_t m_nLeftHeight = kTupletDefaultHeight;
    std::int32_t m_nRightHeight = kTupletDefaultHeight;
};

class CTupletChunk : public CLongChunk
{
public:
    CTupletChunk(CTupletChunkData* pData, std::uint32_t nPieceId);

    // The heights the handle names (both with "Flat" and "None"), then the
    // anchor.
    void DragTo(ChunkDragState& drag, int x, int y, EditTransaction* pTransaction) override;
    void MoveByHandle(DisplayItem& item, int position, int finePosition, EditTransaction* pTransaction) override;
    // The begin handle (code 1) at the left height on the first piece, the
    // end handle (code 2) on the last.
    void BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect) override;
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    int GetVoice() const override;
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    void BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int nFlags) override;

    CTupletChunkData* GetTupletData() const;
    // Option 8208 of the piece's score.
    int GetBracketStyle() const;

private:
    void ChangeHeights(int nCode, int y, EditTransaction* pTransaction);
};

// A new tuplet on the begin measure's staff with its two anchors; recorded
// with a recording transaction. The ratio is the default; callers set
// theirs afterwards. Null when it could not be made.
CTupletChunkData* CreateLongChunk(EditTransaction* pTransaction, CMeasure* pBeginMeasure, std::int32_t nBeginPosition,
                                  CMeasure* pEndMeasure, std::int32_t nEndPosition);

} // namespace bv
