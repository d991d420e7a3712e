// Times the play order of a large part: 2,000 bars in sections of ten, each
// repeated once with first and second endings (every other section with a
// repeat nested in its second ending), with a segno near the start and a
// "D.S. al Fine" with a "Fine" at the end. Prints the time per pass and the
// length of the unfolded order.
#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/Part.h"
#include "Score/Model/PlayOrder.h"
#include "Score/Model/Score.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <chrono>
#include <cstdio>

namespace {

using namespace bv;
using Clock = std::chrono::steady_clock;

constexpr int kBars = 2000;
constexpr int kSection = 10;
constexpr int kPasses = 20;

double Milliseconds(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main()
{
    CScore score;
    CPart* pPart = score.InsertPartWithIds(0, 1, 2, 3, 4, 5, 6);
    CSystemManager* pManager = pPart->GetManager();
    while (pManager->GetSystemCount() < kBars)
        pManager->AddSystem(nullptr, pManager->GetSystemCount(), true);
    std::uint32_t nId = 1000;
    // Each section: a begin repeat, the first ending in its ninth bar with
    // the end repeat, the second ending in its tenth. In every other section
    // the first ending starts a bar earlier and the second ending opens a
    // repeat of its own (played twice), closed at the tenth bar.
    for (int nStart = 0; nStart + kSection <= kBars; nStart += kSection) {
        const bool bNested = (nStart / kSection) % 2 == 1;
        pManager->GetSystem(nStart)->GetBeginBarline()->SetParameter(0, BARLINE_BEGIN_REPEAT);
        const int nSecond = nStart + kSection - (bNested ? 2 : 1);
        pManager->GetSystem(nSecond - 1)->GetBeginBarline()->SetAltEndings(1);
        CBarlineChunk* pRepeat = pManager->GetSystem(nSecond)->GetBeginBarline();
        pRepeat->SetParameter(0, bNested ? BARLINE_END_BEGIN_REPEAT : BARLINE_END_REPEAT);
        pRepeat->SetAltEndings(2);
        if (bNested) {
            pRepeat->SetParameter(3, 2);
            pManager->GetSystem(nSecond + 1)->GetBeginBarline()->SetParameter(0, BARLINE_END_REPEAT);
        }
    }
    auto jump = [&](CBarlineChunk* pBarline, int nKind) {
        auto* pJump = new CJumpChunk(++nId, nKind);
        pJump->AttachToBarline(pBarline);
    };
    jump(pManager->GetSystem(1)->GetBeginBarline(), JUMP_SEGNO);
    jump(pManager->GetSystem(kBars / 2)->GetBeginBarline(), JUMP_FINE);
    jump(pManager->GetLastSystem()->GetEndBarline(), JUMP_DS_AL_FINE);

    SystemPlayOrder order;
    auto start = Clock::now();
    for (int i = 0; i < kPasses; ++i)
        pPart->GetPlayOrder(order);
    std::printf("part: %d bars, repeated sections of %d with two endings (nested repeats in every other), segno, "
                "fine, D.S. al Fine\n",
                kBars, kSection);
    std::printf("play order: %.3f ms per pass, %d entries\n", Milliseconds(start) / kPasses, order.GetCount());
    return order.GetCount() > kBars ? 0 : 1;
}
