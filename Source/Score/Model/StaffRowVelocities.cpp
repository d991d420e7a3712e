// Setting note velocities along a line drawn in a row's velocity lane.
#include "Score/Model/StaffRowLayout.h"

#include "Score/Chunks/Chunk.h"
#include "Score/Model/LayoutSeams.h"

#include <algorithm>

namespace bv {

namespace rowvelocities {

// Flag bits a lane value may carry.
constexpr std::int32_t kLaneFlags = 0x2F000000;
// A lane value drops by whole steps to a level: an offset of 0 to 43 from kLaneTop is level 0 and
// 44 to 87 is level 1.
constexpr std::int32_t kLevelStep = 44;
// The lane's value of velocity 128 (level 0 stands at kLaneTop).
constexpr std::int32_t kLaneLowest = kLaneTop + kLevelStep * 128;

} // namespace rowvelocities

bool StaffRowLayout::SetVelocitiesAlongLine(EditTransaction* pTransaction, int x1, int y1, int x2, int y2)
{
    using namespace rowvelocities;
    // A vertical line has no slope, and the interpolation below divides by x2 - x1.
    if (x1 == x2)
        return false;
    // Both coordinates are swapped together, so the line keeps its shape while the range test can
    // rely on x1 < x2.
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (!m_bVelocityBuilt)
        BuildVelocityRects();
    HitRectPool* pPool = m_pools.velocityRects;
    if (!pPool)
        return false;
    // The flag bits come off first, otherwise they would swamp the interpolated height.
    const double dFrom = y1 & ~kLaneFlags;
    const double dTo = y2 & ~kLaneFlags;
    bool bChanged = false;
    for (std::int32_t nIndex : m_velocityList) {
        const ChunkHitRect& rect = (*pPool)[nIndex];
        const int x = rect.left + 2;
        if (x < x1 || x > x2)
            continue;
        auto* pEvent = dynamic_cast<IVerticalEventLayout*>(rect.chunk);
        if (!pEvent)
            continue;
        // For a line from x 100 at kLaneTop to x 200 at kLaneTop + 4400, an event at x 150 gets
        // kLaneTop + 2200, which is level 50.
        std::int64_t y = static_cast<std::int64_t>(dFrom + (dTo - dFrom) / (x2 - x1) * (x - x1));
        if (y > kLaneLowest)
            y = kLaneLowest;
        else if (y < kLaneTop)
            y = kLaneTop;
        const int nLevel = static_cast<int>((y - kLaneTop) / kLevelStep);
        // Events already at the level are left alone, so the result is true only when an edit was
        // made.
        if (nLevel == pEvent->GetAverageVelocity())
            continue;
        pEvent->SetNoteVelocities(pTransaction, nLevel);
        bChanged = true;
    }
    return bChanged;
}

} // namespace bv
