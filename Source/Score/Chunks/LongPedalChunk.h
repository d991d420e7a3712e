// Long pedal lines: a bracket under a piano staff from the press to the
// release of the sustain pedal, notched at every change. The data record
// ("ped-") keeps the steps ("ped^") sorted by bar and position; the first
// step presses, the middle ones change, the last releases. Each step drives
// sustain-controller events and places invisible copies ("lpv~") in the
// other staves of its brace group. The pieces ("ped~") show the line's share
// of every measure it crosses.
#pragma once

#include "Score/Chunks/ControlChangeSource.h"
#include "Score/Chunks/LongChunk.h"

#include <vector>

namespace bv {

class CLongPedalChunk;
class CLongPedalStepChunk;
class CLongPedalStepVisitingChunk;

constexpr int kLongPedalKindWedge = 7;
constexpr int kLongPedalKindBracket = 8;
constexpr int kToolLongPedalBracket = 16534;
constexpr int kToolLongPedalWedge = 16535;
constexpr int kUndoDeletePedal = 44132;

class CLongPedalChunkData : public CLongChunkData
{
public:
    static constexpr int kDefaultBasePitch = 0x87FF000;
    static constexpr int kDefaultHeight = 2304;

    CLongPedalChunkData(std::uint32_t id, int nKind);
    ~CLongPedalChunkData() override;

    void Read(EnfStreamReader& reader) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    // A step named in the stored id list joins the steps.
    void Link(CScoreObject* pObject) override;
    bool UpdateChanged() override;

    void RebuildPieces() override;
    void Layout() override;
    // At least two steps.
    bool IsComplete() const override;
    void AttachEnd(CLongChunkEnd* pAnchor) override;
    void ForgetChunk(CChunk* pChunk) override;
    int GetKind() const override { return m_nKind; }
    bool Delete(EditTransaction* pTransaction, int nFlag) override;
    void CollectPieces(std::vector<CMeasureChunk*>& segments) override;
    bool SpansMeasures() const override;
    int GetBasePitch() const override { return m_nBasePitch; }
    void SetBasePitch(int nPitch) override { m_nBasePitch = nPitch; }
    // Property 0 is the height of the end hooks.
    bool HasProperty() const override;
    int GetProperty0() const override { return m_nHeight; }
    void SetProperty0(int nValue) override { m_nHeight = nValue; }
    void PasteInto(CStaff* pStaff, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                   std::int32_t nShift) override;
    void CopyFrom(EditTransaction* pTransaction, const CLongChunkData* pOther) override;
    // Steps join and leave; every step whose place in the chain changed
    // gets its events again.
    bool AttachChunk(CChunk* pChunk) override;
    bool DetachChunk(CChunk* pChunk) override;
    CLongChunk* CreatePiece(std::uint32_t nId) override;

    // The steps in bar and position order.
    std::vector<CLongPedalStepChunk*> GetSteps() const;
    void SortSteps();

private:
    void ResyncChangedRoles(const std::vector<std::pair<CLongPedalStepChunk*, int>>& before);
    std::vector<std::pair<CLongPedalStepChunk*, int>> Roles() const;

    std::uint16_t m_nKind;
    std::int32_t m_nBasePitch = kDefaultBasePitch;
    std::int32_t m_nHeight = kDefaultHeight;
};

class CLongPedalChunk : public CLongChunk
{
public:
    CLongPedalChunk(CLongPedalChunkData* pData, std::uint32_t nPieceId);

    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    void BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int nFlags) override;
    // Each step of the piece gives its handles.
    void BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect) override;

    const std::vector<CLongPedalStepChunk*>& GetPieceSteps() const { return m_steps; }
    void SetPieceSteps(std::vector<CLongPedalStepChunk*> steps) { m_steps = std::move(steps); }

private:
    std::vector<CLongPedalStepChunk*> m_steps;
};

// The step's place in its line.
enum class PedalStepRole { None, First, Middle, Last };

class CLongPedalStepChunk : public CLongChunkEnd, public CControlChangeSource
{
public:
    explicit CLongPedalStepChunk(std::uint32_t id);
    ~CLongPedalStepChunk() override;

    // Leaves the line first (recorded), then the measure.
    bool Delete(EditTransaction* pTransaction) override;
    bool SetMeasure(CMeasure* pMeasure) override;
    bool DetachMeasure(CMeasure* pMeasure, bool bDelete, ReleasedList* pReleased) override;
    void StorePosition(std::int32_t nPosition) override;
    // Handles at x (page units from the row's start): the first and last
    // step one at the base pitch (code 3) and one at the hook end (code 5),
    // a middle step one halfway (code 1).
    void AddHandles(DisplayItemPool& pool, PoolIndexList& list, int nOwnerIndex, int x);
    // Code bit 2 the base pitch, bit 4 the height, bit 1 the step's place.
    void DragTo(ChunkDragState& drag, int x, int y, EditTransaction* pTransaction) override;
    void MoveByHandle(DisplayItem& item, int position, int finePosition, EditTransaction* pTransaction) override;
    void DragHandle(int nCode, StaffRowLayout* pRow, int x, int y, EditTransaction* pTransaction);

    PedalStepRole GetRole() const;
    int GetEventCount() const override;
    int GetEventVoice(int nIndex) const override;
    int GetController(int nIndex) const override;
    int GetValue(int nIndex) const override;
    void ChangeValue(EditTransaction* pTransaction, int nIndex, int nValue) override;
    std::int32_t GetEventTime(int nIndex) const override;
    void MoveToTime(EditTransaction* pTransaction, CMidiSystem* pSystem, int nIndex, std::int32_t nTime) override;

    // Stores the line and lets the conversion make the step's events (and
    // those of its copies) again.
    void SetPedalData(CLongPedalChunkData* pData);
    CLongPedalChunkData* GetPedalData() const;
    // The events follow the step's present place in its line.
    void ResyncEvents();

    void UpdateVisitingSteps();
    CLongPedalStepVisitingChunk* CreateVisitingStep(CStaff* pStaff);
    const std::vector<CLongPedalStepVisitingChunk*>& GetVisitingSteps() const { return m_visiting; }

private:
    friend class CLongPedalStepVisitingChunk;
    void DestroyVisiting(CLongPedalStepVisitingChunk* pVisiting);
    void DestroyAllVisiting();

    std::vector<CLongPedalStepVisitingChunk*> m_visiting;
};

// Never written or read; answers for its home step.
class CLongPedalStepVisitingChunk : public CMeasureChunk, public CControlChangeSource
{
public:
    CLongPedalStepVisitingChunk(std::uint32_t id, CLongPedalStepChunk* pHome);
    ~CLongPedalStepVisitingChunk() override;

    void Read(EnfStreamReader& reader) override;
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    void WriteChunk(EnfStreamWriter& writer, bool bSelectionOnly) override;

    int GetEventCount() const override;
    int GetEventVoice(int nIndex) const override;
    int GetController(int nIndex) const override;
    int GetValue(int nIndex) const override;
    void ChangeValue(EditTransaction* pTransaction, int nIndex, int nValue) override;
    std::int32_t GetEventTime(int nIndex) const override;
    void MoveToTime(EditTransaction* pTransaction, CMidiSystem* pSystem, int nIndex, std::int32_t nTime) override;

    CLongPedalStepChunk* GetHome() const { return m_pHome; }

private:
    friend class CLongPedalStepChunk;
    CLongPedalStepChunk* m_pHome;
};

// A new line of the kind on the start measure's staff with a step at each
// end; null when it could not be made.
CLongPedalChunkData* InsertLongPedal(EditTransaction* pTransaction, int nKind, CMeasure* pStartMeasure,
                                     std::int32_t nStartPosition, CMeasure* pEndMeasure, std::int32_t nEndPosition);
// A new step of the line (a pedal change); null when none was made.
CLongPedalStepChunk* InsertPedalStep(EditTransaction* pTransaction, CMeasure* pMeasure, std::int32_t nPosition,
                                     CLongPedalChunkData* pData);

} // namespace bv
