// Slurs: an arc between a begin and an end anchor ("slu[", "slu]") over the
// stems between them. The data record ("slu-") keeps the arc points, the
// covered stems, the voice it takes its stems from (-1 all), and the
// extension byte: bits 0-6 the percentage by which every slurred note is
// lengthened in playback, bit 7 set when that is off. Its MIDI partner, a
// performance group made through the MIDI seam, plays the extension.
#pragma once

#include "Score/Chunks/ArcChunk.h"

#include <functional>

namespace bv {

class CMidiNoteGroup;
class CSlurChunk;
class CStemChunk;

// Application setting: the extension percentage of a new slur.
constexpr UINT kSettingSlurExtension = 1027;
constexpr int kDefaultSlurExtension = 25;
constexpr int kToolLegato = 16436;
constexpr int kUndoDeleteLegato = 44055;
constexpr int kUndoSlurProperties = 44105;
// One staff space above the top line of a five-line staff.
constexpr std::int32_t kSlurDefaultHeight = 0x8800A00;
constexpr std::int32_t kSlurDefaultControlX = 600;
constexpr std::int32_t kSlurDefaultControlHeight = 375;
// Handle codes of an arc: its four points.
constexpr int kArcHandleStart = 0;
constexpr int kArcHandleFirstControl = 1;
constexpr int kArcHandleSecondControl = 2;
constexpr int kArcHandleEnd = 3;

// Makes the MIDI performance group of a slur (the MIDI performance code
// registers it); without it a slur has no MIDI partner.
using MidiSlurFactory = std::function<CMidiNoteGroup*(CSlurChunkData* pSlur)>;
// Answers the factory it replaces; an empty factory removes it.
MidiSlurFactory SetMidiSlurFactory(MidiSlurFactory factory);

class CSlurChunkData : public CArcChunkData
{
public:
    explicit CSlurChunkData(std::uint32_t id);
    // Clears the members and deletes the MIDI partner.
    ~CSlurChunkData() override;

    // The arc, then voice, extension and flag; an end height without staff
    // bits gets those of the own staff.
    void Read(EnfStreamReader& reader) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;

    void RebuildPieces() override;
    // The layout sums between the anchors; the length goes to P3.x.
    void Layout() override;
    bool IsComplete() const override;
    void AttachEnd(CLongChunkEnd* pAnchor) override;
    // Undo group "Delete legato".
    bool Delete(EditTransaction* pTransaction, int nFlag) override;
    void CollectPieces(std::vector<CMeasureChunk*>& segments) override;
    int GetVoice() const override { return m_nVoice; }
    void SetVoice(int nVoice) override { m_nVoice = nVoice; }
    std::int32_t GetStartHandleOffset(std::int32_t nLineSpacing) const override;
    std::int32_t GetEndHandleOffset(std::int32_t nLineSpacing) const override;
    // Nothing on a tablature staff.
    void PasteInto(CStaff* pStaff, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                   std::int32_t nShift) override;
    // The four points and the extension of the other slur.
    void CopyFrom(EditTransaction* pTransaction, const CLongChunkData* pOther) override;
    // The stems of the voice between the anchors; the end anchor moves to
    // one position after the last one's event when they share a measure.
    void CollectMembers() override;
    void UpdatePerformance() override;
    void MarkMembers(bool bMark) override;
    void Refresh() override;
    CLongChunk* CreatePiece(std::uint32_t nId) override;

    int GetExtendValue() const { return m_nExtension & 0x7F; }
    // 1 when the extension is off.
    int GetExtendFlag() const { return (m_nExtension & 0x80) ? 1 : 0; }
    std::uint8_t GetExtensionByte() const { return m_nExtension; }
    void SetExtend(int nValue, bool bOn);
    // Undo group "Slur properties".
    void ChangeExtension(EditTransaction* pTransaction, int nValue, bool bOn);
    std::uint8_t GetFlag() const { return m_nFlag; }
    void SetFlag(std::uint8_t nFlag) { m_nFlag = nFlag ? 1 : 0; }

    // The stem joins (leaves) the members with the MIDI notes of its heads.
    void AddMemberStem(CStemChunk* pStem);
    void RemoveMemberStem(CStemChunk* pStem);
    void ClearMembers();
    CStemChunk* GetFirstStem() const;
    CStemChunk* GetLastStem() const;

    // Above or below the covered events, then NormalizeHeights.
    void PlaceAboveOrBelow(EditTransaction* pTransaction, bool bBelow);
    void NormalizeHeights(EditTransaction* pTransaction);
    void SetArcDirection(EditTransaction* pTransaction, bool bAbove);
    void ChangeEndPoint(EditTransaction* pTransaction, bool bStart, std::int32_t nHeight);
    bool StartsInMeasure(const CMeasure* pMeasure) const;
    bool EndsInMeasure(const CMeasure* pMeasure) const;
    bool IsArcBelow() const { return m_points[1].y < 0; }

    CMidiNoteGroup* GetMidiSlur() const { return m_pMidiSlur; }

protected:
    CSlurChunkData* SlurSelf() override { return this; }

private:
    void AddMidiNotes(CStemChunk* pStem);
    void RemoveMidiNotes(CStemChunk* pStem);

    std::int32_t m_nVoice = -1;
    std::uint8_t m_nExtension = 0;
    std::uint8_t m_nFlag = 0;
    CMidiNoteGroup* m_pMidiSlur = nullptr;
};

class CSlurChunk : public CArcChunk
{
public:
    CSlurChunk(CSlurChunkData* pData, std::uint32_t nPieceId);

    int GetVoice() const override;
    // The handle code names the point.
    void DragTo(ChunkDragState& drag, int x, int y, EditTransaction* pTransaction) override;
    void MoveByHandle(DisplayItem& item, int position, int finePosition, EditTransaction* pTransaction) override;
    // P0 and P1 on the first piece, P2 and P3 on the last.
    void BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect) override;
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    void BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int nFlags) override;
    int GetBasePitch() const override;

    // A handle of the code dragged to (x, y); itemX is where it was.
    void DragArcHandle(int nCode, std::int32_t nOffset, std::int32_t nItemX, StaffRowLayout* pRow, int x, int y,
                       EditTransaction* pTransaction);

private:
    CSlurChunkData* GetSlurData() const;
};

// A new slur on the begin measure's staff: the data and its two anchors,
// each with a new transaction id. Null when it could not be made.
CSlurChunkData* CreateSlur(EditTransaction* pTransaction, CMeasure* pBeginMeasure, std::int32_t nBeginPosition,
                           CMeasure* pEndMeasure, std::int32_t nEndPosition);

} // namespace bv
