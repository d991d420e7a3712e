// Pedal marks: the press sign and the release star under a piano staff. A
// mark drives sustain-controller events on the channels of its staff's four
// voices and places an invisible copy in every other staff of its brace
// group, so that each staff's track receives the same pedalling.
#pragma once

#include "Score/Chunks/Chunk.h"
#include "Score/Chunks/ControlChangeSource.h"

#include <algorithm>
#include <vector>

namespace bv {

class CStaff;
class CVisitingPedalChunk;

constexpr int kToolPedalPress = 16532;
constexpr int kToolPedalRelease = 16533;
constexpr int kPedalKindRelease = 0;
constexpr int kPedalKindPress = 1;
constexpr int kSustainController = 64;

// Whether two staves belong to one brace group (the same staff counts).
bool IsInSameBraceGroup(const CStaff* pStaff, const CStaff* pOther);

// The visiting copies of a pedal mark or step that stand in the home
// measure's bar on the other staves of its brace group: which of the given
// copies no longer belong (stale), and which staves of the group have none
// yet (missing, above the home staff first, then below).
void PlanBraceVisitors(const CMeasure* pHome, const std::vector<CMeasureChunk*>& visiting,
                       std::vector<CMeasureChunk*>& stale, std::vector<CStaff*>& missing);

// Brings a home's copies in line with its brace group: the stale ones are
// destroyed, the others take the home's position and each missing staff
// gets a new one.
template <class Visiting, class Destroy, class Create>
void SyncBraceVisitors(const CMeasure* pHome, const std::vector<Visiting*>& visiting, std::int32_t nPosition,
                       Destroy destroy, Create create)
{
    std::vector<CMeasureChunk*> stale;
    std::vector<CStaff*> missing;
    PlanBraceVisitors(pHome, std::vector<CMeasureChunk*>(visiting.begin(), visiting.end()), stale, missing);
    for (CMeasureChunk* pVisiting : stale)
        destroy(static_cast<Visiting*>(pVisiting));
    for (Visiting* pVisiting : visiting)
        pVisiting->StorePosition(nPosition);
    for (CStaff* pStaff : missing)
        create(pStaff);
}

// Takes a copy out of its home's list and frees it, through its measure
// when it stands in one.
template <class Visiting>
void ReleaseBraceVisitor(std::vector<Visiting*>& visiting, Visiting* pVisiting)
{
    visiting.erase(std::remove(visiting.begin(), visiting.end(), pVisiting), visiting.end());
    if (auto* pMeasure = pVisiting->GetMeasure())
        pVisiting->DetachMeasure(pMeasure, true, nullptr);
    else
        delete pVisiting;
}

class CPedalBaseChunk : public CSimpleMeasureChunk, public CControlChangeSource
{
public:
    // 7 half spaces below the bottom line of the own staff.
    static constexpr std::int32_t kDefaultPitch = 0x87FF900;

    CPedalBaseChunk(std::uint32_t id, std::uint32_t tag, int nKind);

    // Press: release and press per voice (8 events); release: one per voice.
    int GetEventCount() const override;
    int GetEventVoice(int nIndex) const override;
    int GetController(int nIndex) const override;
    int GetValue(int nIndex) const override;
    // The values follow from the kind.
    void ChangeValue(EditTransaction* pTransaction, int nIndex, int nValue) override;
    std::int32_t GetEventTime(int nIndex) const override;
};

class CPedalChunk : public CPedalBaseChunk
{
public:
    CPedalChunk(std::uint32_t id, int nKind);
    ~CPedalChunk() override;

    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    bool SetMeasure(CMeasure* pMeasure) override;
    // The copies leave with the mark.
    bool DetachMeasure(CMeasure* pMeasure, bool bDelete, ReleasedList* pReleased) override;
    void StorePosition(std::int32_t nPosition) override;
    void UpdateWidth() override;
    void MoveToTime(EditTransaction* pTransaction, CMidiSystem* pSystem, int nIndex, std::int32_t nTime) override;

    // Drops copies outside the brace group or the bar, moves the others to
    // the mark's position and adds the missing ones.
    void UpdateVisitingPedals();
    CVisitingPedalChunk* CreateVisitingPedal(CStaff* pStaff);
    const std::vector<CVisitingPedalChunk*>& GetVisitingPedals() const { return m_visiting; }

private:
    friend class CVisitingPedalChunk;
    void DestroyVisiting(CVisitingPedalChunk* pVisiting);
    void DestroyAllVisiting();

    std::vector<CVisitingPedalChunk*> m_visiting;
};

// Never written, never read, never drawn.
class CVisitingPedalChunk : public CPedalBaseChunk
{
public:
    CVisitingPedalChunk(std::uint32_t id, int nKind, CPedalChunk* pHome);
    ~CVisitingPedalChunk() override;

    void Read(EnfStreamReader& reader) override;
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    void WriteChunk(EnfStreamWriter& writer, bool bSelectionOnly) override;
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    void UpdateWidth() override;
    // Forwarded to the home mark.
    void MoveToTime(EditTransaction* pTransaction, CMidiSystem* pSystem, int nIndex, std::int32_t nTime) override;

    CPedalChunk* GetHome() const { return m_pHome; }

private:
    friend class CPedalChunk;
    CPedalChunk* m_pHome;
};

// A new pedal mark (recorded with a recording transaction); null when none
// was made.
CPedalChunk* InsertPedal(EditTransaction* pTransaction, CMeasure* pMeasure, int nKind, std::int32_t nPosition);

} // namespace bv
