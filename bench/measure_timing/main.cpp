// Times the timing and spacing of measures: the relayout of the first
// measure of a staff of 1,000 measures with four voices (which ripples
// through every following measure) and the automatic spacing of every bar of
// a 500-bar part of two staves. Prints the time per pass.
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <chrono>
#include <cstdio>

namespace {

using namespace bv;
using Clock = std::chrono::steady_clock;

constexpr int kPasses = 3;

double Milliseconds(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A part of nStaves staves and nBars bars in 4/4; every measure holds four
// events of four rests each, quarters and eighths alternating by voice and
// event so that the voice analysis has orders to weigh.
CPart* MakePart(CScore& score, int nStaves, int nBars, std::uint32_t& nId)
{
    CPart* pPart = score.InsertPartWithIds(score.GetPartCount(), nId + 1, nId + 2, nId + 3, nId + 4, nId + 5, nId + 6);
    nId += 6;
    CSystemManager* pManager = pPart->GetManager();
    while (pManager->GetStaffCount() < nStaves)
        pManager->InsertStaffUndoable(nullptr, OSSIA_NONE, pManager->GetStaffCount());
    while (pManager->GetSystemCount() < nBars)
        pManager->AddSystem(nullptr, pManager->GetSystemCount(), true);
    pManager->GetSystem(0)->SetTimeSignature(nullptr, 4, 4);
    for (CSystem* pBar : pManager->GetSystems()) {
        for (int s = 0; s < nStaves; ++s) {
            CMeasure* pMeasure = pBar->GetMeasure(s);
            for (int e = 0; e < 4; ++e) {
                auto* pEvent = new CVerticalEventChunk(++nId);
                pEvent->StorePosition(1000 + e * 7000);
                pMeasure->AddChunk(pEvent);
                for (int v = 0; v < kVoiceSlots; ++v) {
                    int nSlot = (v + e) % kVoiceSlots;
                    pEvent->AddNewDurationChunk(nSlot, EnfTag("rest"), 4 + (v + e) % 2, ++nId);
                }
            }
        }
    }
    return pPart;
}

} // namespace

int main()
{
    CScore score;
    std::uint32_t nId = 0;
    CPart* pLong = MakePart(score, 1, 1000, nId);
    CMeasure* pFirst = pLong->GetManager()->GetSystem(0)->GetMeasure(0);
    for (int i = 0; i < kPasses; ++i) {
        const Clock::time_point start = Clock::now();
        pFirst->Relayout(nullptr, false, false);
        std::printf("relayout ripple, 1,000 measures x 4 voices: %.1f ms\n", Milliseconds(start));
    }

    CPart* pSpaced = MakePart(score, 2, 500, nId);
    for (int i = 0; i < kPasses; ++i) {
        const Clock::time_point start = Clock::now();
        for (CSystem* pBar : pSpaced->GetManager()->GetSystems())
            pBar->AutoSpace(nullptr);
        std::printf("auto-spacing, 500 bars x 2 staves: %.1f ms\n", Milliseconds(start));
    }
    return 0;
}
