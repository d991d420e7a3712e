// Tempo lines: "accel.", "decel." and "rit." (or a free text) at the start
// of a stretch of a staff whose playback tempo changes gradually. The data
// ("acc-") sits between a begin and an end anchor ("acc[", "acc]"), keeps
// the vertical events between them as members (each event lists the lines
// that cover it) and owns a MIDI performance group that writes the tempo
// events; the MIDI side makes it through SetMidiAccelerandoFactory. The
// pieces ("acc~") draw the word and its dashed extension.
#pragma once

#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"

#include <functional>
#include <vector>

namespace bv {

class CMidiNoteGroup;
class CTempoChunkData;
class CVerticalEventChunk;

constexpr int kTempoLineKindAccelerando = 3;
constexpr int kTempoLineKindDecelerando = 4;
constexpr int kTempoLineKindRitardando = 9;


constexpr int kUndoInsertRitardando = 44056;
constexpr int kUndoDeleteRitardando = 44057;
constexpr int kUndoInsertAccelerando = 44058;
constexpr int kUndoDeleteAccelerando = 44059;
constexpr int kUndoInsertDecelerando = 44060;
constexpr int kUndoDeleteDecelerando = 44061;
constexpr int kUndoAccelerandoProperties = 44108;

// Settings: begin and end values (per cent) of a new line of each kind.
constexpr UINT kSettingAccelerandoBegin = 1047;
constexpr UINT kSettingAccelerandoEnd = 1048;
constexpr UINT kSettingDecelerandoBegin = 1049;
constexpr UINT kSettingDecelerandoEnd = 1050;
constexpr UINT kSettingRitardandoBegin = 1051;
constexpr UINT kSettingRitardandoEnd = 1052;

// Makes the MIDI performance group of a tempo line (registered by the MIDI
// performance groups; without a factory no group is made). Answers the
// factory it replaces; an empty one removes it.
using MidiAccelerandoFactory = std::function<CMidiNoteGroup*(CTempoChunkData* pData)>;
MidiAccelerandoFactory SetMidiAccelerandoFactory(MidiAccelerandoFactory factory);

// The base of the long elements that change the tempo.
class CTempoChunkData : public CLongChunkData
{
public:
    static constexpr std::int32_t kDefaultBasePitch = 0x8801000;

    CTempoChunkData(std::uint32_t tag, std::uint32_t id);
    // The members first, then the MIDI group.
    ~CTempoChunkData() override;

    void Read(EnfStreamReader& reader) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    bool SpansMeasures() const override;
    int GetBasePitch() const override;
    void SetBasePitch(int nPitch) override;
    // The group takes the notes of every member again.
    void UpdatePerformance() override;
    void MarkMembers(bool bMark) override;
    // The members leave; then every vertical event from the begin anchor to
    // the end anchor joins.
    void CollectMembers() override;

    virtual int GetBeginValue() const;
    virtual int GetEndValue() const;
    // Store the value; the group plays all its measures again.
    virtual void SetBeginValue(int nValue);
    virtual void SetEndValue(int nValue);

    // The event's side of the membership (CVerticalEventChunk::AddTempoData
    // and RemoveTempoData call these): the notes of its voices join or leave
    // the group, and its measure plays again.
    void AddMemberEvent(CVerticalEventChunk* pEvent);
    void RemoveMemberEvent(CVerticalEventChunk* pEvent);
    const std::vector<CVerticalEventChunk*>& GetMemberEvents() const { return m_events; }

    // Play time in ticks of the first member; 0 without members or a MIDI
    // system.
    std::int32_t GetStartTime() const;
    // Play time of the last member plus its longest duration; 0 likewise.
    std::int32_t GetEndTime() const;

    CMidiNoteGroup* GetMidiAccelerando() const { return m_pMidiAccelerando; }

protected:
    void RefreshPerformance();

    std::vector<CVerticalEventChunk*> m_events;
    std::int32_t m_nBasePitch = kDefaultBasePitch;
    std::int32_t m_nBeginValue = 100;
    std::int32_t m_nEndValue = 150;
    CMidiNoteGroup* m_pMidiAccelerando = nullptr;
};

class CAccelerandoChunkData : public CTempoChunkData
{
public:
    // Kinds 3, 4 and 9 take their values from the kind's settings; any other
    // kind becomes 3 with 100 and 150.
    CAccelerandoChunkData(std::uint32_t id, int nKind);

    void Read(EnfStreamReader& reader) override;
    void RebuildPieces() override;
    // The layout sums without a stored length.
    void Layout() override;
    bool IsComplete() const override;
    void AttachEnd(CLongChunkEnd* pAnchor) override;
    int GetKind() const override { return m_nKind; }
    // Undo group by kind; undo gives back the values, the height, the
    // visibility and the text.
    bool Delete(EditTransaction* pTransaction, int nFlag) override;
    void CollectPieces(std::vector<CMeasureChunk*>& segments) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    // Line spacing x 9 / 8.
    std::int32_t GetEndHandleOffset(std::int32_t nLineSpacing) const override;
    void PasteInto(CStaff* pStaff, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                   std::int32_t nShift) override;
    // The other line's height, text and values.
    void CopyFrom(EditTransaction* pTransaction, const CLongChunkData* pOther) override;
    CString GetUncommonName() const override { return m_strName; }
    void SetUncommonName(const CString& strName) override { m_strName = strName; }
    CLongChunk* CreatePiece(std::uint32_t nId) override;

    // Undo group "Accelerando/descelerando properties" with
    // COpAccelBeginEndValues; the setters without recording.
    void ChangeBeginEndValues(EditTransaction* pTransaction, int nBegin, int nEnd);
    // The palette tool of the kind (16527 for a kind outside the table).
    int GetKindTool() const;
    // The standard word of the kind, empty for a kind outside the table.
    CString GetWord() const;

private:
    std::int32_t m_nKind;
    CString m_strName;
};

class CAccelerandoChunk : public CLongChunk
{
public:
    CAccelerandoChunk(CAccelerandoChunkData* pData, std::uint32_t nPieceId);

    // The word (or the text) on the first piece, the extension line on every
    // piece while shape handles or hidden symbols are shown.
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    // The span (plus the end handle offset on the last piece), base pitch
    // - 256 to base pitch + 512.
    void BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int nFlags) override;
    bool IsAccelerandoPiece() const { return true; }
};

// A new line of the kind on the begin measure's staff with three new ids:
// the data, then its begin and end anchor; recorded with a recording
// transaction (the caller opens the insert group). Null when it could not be
// made.
CAccelerandoChunkData* InsertTempoLine(EditTransaction* pTransaction, int nKind, CMeasure* pBeginMeasure,
                                       std::int32_t nBeginPosition, CMeasure* pEndMeasure,
                                       std::int32_t nEndPosition);

} // namespace bv
