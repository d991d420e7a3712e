// Times the page layout of a large part: 2,000 bars on 12 staves laid out
// into pages and as one continuous line, then the hit rectangles of every
// row built and released. Prints the time per pass and how the record pools
// grew.
#include "Score/Chunks/Chunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PageFormat.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"

#include <chrono>
#include <cstdio>

namespace {

using namespace bv;
using Clock = std::chrono::steady_clock;

// Staves and bars are targets that main fills the part up to, not amounts it adds.
constexpr int kStaves = 12;
constexpr int kBars = 2000;
constexpr int kPasses = 5;
constexpr int kElementsPerMeasure = 4;

// An element with one rectangle a quarter of a staff space wide at its place
// in the bar: enough for the rows to build, sort and release.
class BenchElement : public CMeasureChunk
{
public:
    explicit BenchElement(std::uint32_t id) : CMeasureChunk(id, EnfTag("bnch")) {}
    void BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int) override
    {
        // A position counts in 32768ths of the bar: in a bar 4096 wide, position 8000 lands 4096 *
        // 8000 / 32768 = 1000 right of x. The product is taken in 64 bits because at position
        // 22000 a width near 98,000 would already overflow 32.
        const int nLeft = x + static_cast<int>(std::int64_t(GetMeasure()->GetSystemWidth()) * GetPosition() / 32768);
        const int nIndex = pool.Allocate();
        // The remainders vary the top and right edges from element to element, so the rectangles
        // are not all alike. Position 1000 gives 1000 % 9 = 1, a top 256 below the base, and 1000
        // % 7 = 6, a width of nSpacing / 4 + 6.
        pool[nIndex].Set(this, nLeft, 0x8800000 + 256 * (GetPosition() % 9), nLeft + nSpacing / 4 + GetPosition() % 7,
                         0x8800000 + 256 * (GetPosition() % 9) + 512, nLeft);
        list.push_back(nIndex);
    }
};

double Milliseconds(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void PrintPools(const char* pszWhen, ScoreLayoutPools& pools)
{
    // The first growth is left out of the printed number: a growth count of 1 shows as 0.
    std::printf("  pools %s: hit rectangles %d of %d (grew %d times), snapshots %d of %d\n", pszWhen,
                pools.hitRects.GetUsedCount(), pools.hitRects.GetCapacity(), pools.hitRects.GetGrowthCount() - 1,
                pools.snapshots.GetUsedCount(), pools.snapshots.GetCapacity());
}

int CountLines(const std::vector<PageLayout*>& pages)
{
    int n = 0;
    for (const PageLayout* pPage : pages)
        n += pPage->GetLineCount();
    return n;
}

} // namespace

int main()
{
    CScore score;
    CPart* pPart = score.InsertPartWithIds(0, 1, 2, 3, 4, 5, 6);
    CSystemManager* pManager = pPart->GetManager();
    // The count is read again on each turn, so staves the new part already has count toward the
    // twelve.
    while (pManager->GetStaffCount() < kStaves)
        pManager->InsertStaffUndoable(nullptr, OSSIA_NONE, pManager->GetStaffCount());
    while (pManager->GetSystemCount() < kBars)
        pManager->AddSystem(nullptr, pManager->GetSystemCount(), true);
    // Elements are numbered from 1001 up, clear of the ids 1 to 6 given to the part above.
    std::uint32_t nId = 1000;
    for (CSystem* pBar : pManager->GetSystems()) {
        for (int s = 0; s < pBar->GetMeasureCount(); ++s) {
            CMeasure* pMeasure = pBar->GetMeasure(s);
            pMeasure->ApplyHidden(false);
            for (int e = 0; e < kElementsPerMeasure; ++e) {
                auto* pElement = new BenchElement(++nId);
                // Staff 0 gets 1000, 8000, 15000 and 22000; each further staff sits 13 later, so
                // elements of one bar do not line up across staves. Twelve staves reach 22143,
                // still inside the bar's 32768.
                pElement->StorePosition(1000 + e * 7000 + s * 13);
                pMeasure->AddChunk(pElement);
            }
        }
    }
    std::printf("part: %d bars x %d staves, %d elements per measure\n", pManager->GetSystemCount(),
                pManager->GetStaffCount(), kElementsPerMeasure);

    ScoreLayoutPools& pools = score.GetLayoutPools();
    // Both layouts use the same part and pools, so the continuous one starts with the pools as the
    // page layout left them.
    for (bool bContinuous : {false, true}) {
        std::printf("%s layout\n", bContinuous ? "continuous" : "page");
        auto start = Clock::now();
        for (int i = 0; i < kPasses; ++i)
            pPart->Layout(bContinuous);
        // This time is the mean of the passes, not the best one.
        std::printf("  layout pass: %.2f ms (%zu pages, %d lines)\n", Milliseconds(start) / kPasses,
                    pPart->GetPages().size(), CountLines(pPart->GetPages()));
        PrintPools("after layout", pools);

        for (int i = 0; i < kPasses; ++i) {
            start = Clock::now();
            // All rows are built before any is released, so the pool must hold the rectangles of
            // the whole layout at once.
            for (PageLayout* pPage : pPart->GetPages())
                for (SystemLayout* pLine : pPage->GetLines())
                    for (StaffRowLayout* pRow : pLine->GetRows())
                        pRow->BuildHitRects(false);
            // Taken before the pool report, so that printing does not count as build time; the
            // clock restarts after it for the release.
            const double dBuild = Milliseconds(start);
            if (i == 0)
                PrintPools("with every row's hit rectangles", pools);
            start = Clock::now();
            for (PageLayout* pPage : pPart->GetPages())
                for (SystemLayout* pLine : pPage->GetLines())
                    for (StaffRowLayout* pRow : pLine->GetRows())
                        pRow->ReleaseHitRects(false);
            if (i == 0)
                std::printf("  hit rectangles of every row: build %.2f ms, release %.2f ms\n", dBuild,
                            Milliseconds(start));
        }
        // Set against the figures after layout, the used count shows whether the build and release
        // rounds gave back all they took.
        PrintPools("after release", pools);
    }
    return 0;
}
