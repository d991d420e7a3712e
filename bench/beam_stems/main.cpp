// Beaming long scores: each bar holds eight eighth stems that one beam
// takes, attached last bar first and each beam's stems backwards so every
// member is sorted in among the others. Prints the time per stem and the
// bar records visited by index look-ups per stem at 1,000 and 2,000 bars;
// both should stay flat as the score grows.
#include "../BenchDocument.h"
#include "Score/Chunks/BeamChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace bv;
using Clock = std::chrono::steady_clock;

constexpr int kEighth = 5;
constexpr int kStemsPerBeam = 8;
constexpr std::int32_t kBarWidth = 40000;

struct Figures
{
    double dMicrosPerStem = 0;
    double dVisitsPerStem = 0;
};

// Builds a fresh score of nBars bars with unbeamed stems, then times only the creation of the
// beams and the attaching. The document is local, so each run starts with new counters and an
// empty score.
Figures AttachStems(int nBars)
{
    benchsupport::BenchDocument doc;
    UINT& counter = doc.Counter();
    UINT ids[6];
    for (UINT& nId : ids)
        nId = ++counter;
    CPart* pPart = doc.Score().InsertPartWithIds(0, ids[0], ids[1], ids[2], ids[3], ids[4], ids[5]);
    CSystemManager* pManager = pPart->GetManager();
    while (pManager->GetStaffCount() < 1)
        pManager->InsertStaffUndoable(nullptr, OSSIA_NONE, pManager->GetStaffCount());
    while (pManager->GetSystemCount() < nBars)
        pManager->InsertSystemWithWidth(pManager->GetSystemCount(), kBarWidth, 0);

    // Stems by bar, in ascending position; the timed loop walks both levels backwards.
    std::vector<std::vector<CStemChunk*>> bars(static_cast<std::size_t>(nBars));
    for (int b = 0; b < nBars; ++b) {
        CMeasure* pMeasure = pManager->GetSystem(b)->GetMeasure(0);
        for (int i = 0; i < kStemsPerBeam; ++i) {
            // Positions run from 2000 to 2000 + 7 x 3000 = 23000, inside the bar width of 40000.
            CVerticalEventChunk* pEvent = InsertVerticalEvent(nullptr, pMeasure, 2000 + i * 3000);
            const UINT nId = ++counter;
            int nSlot = -1;
            // A stem that can't be made is left out of its bar; the figures divide by the stems
            // really attached, so they stay averages.
            if (!pEvent || !pEvent->AddNewDurationChunk(nSlot, EnfTag("stem"), kEighth, nId))
                continue;
            // Found by the id just given to it, which is why the slot isn't needed afterwards.
            auto* pStem = dynamic_cast<CStemChunk*>(pEvent->FindChildById(nId));
            if (!pStem)
                continue;
            CNoteChunk* pNote = pStem->CreateNote(++counter);
            pNote->SetParam(kNoteParamPosition, 0x8004);
            bars[static_cast<std::size_t>(b)].push_back(pStem);
        }
    }
    CStaff* pStaff = pManager->GetStaff(0);
    // The result is dropped. Bar records visited by this look-up are counted before nVisitsBefore
    // is read, so they stay out of the figure.
    pManager->IndexOfSystem(pManager->GetLastSystem());

    long long nStems = 0;
    // The count belongs to the class and runs on from one score to the next, so only the
    // difference over the timed loop is used.
    const long long nVisitsBefore = CSystemManager::IndexVisitCount();
    const auto start = Clock::now();
    for (int b = nBars - 1; b >= 0; --b) {
        CBeamChunkData* pBeam = CBeamChunkData::Create(nullptr, pStaff);
        if (!pBeam)
            continue;
        const auto& stems = bars[static_cast<std::size_t>(b)];
        // nStems goes up with the iterator, so it counts exactly the AddStem calls.
        for (auto it = stems.rbegin(); it != stems.rend(); ++it, ++nStems)
            pBeam->AddStem(*it);
    }
    const double dSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    Figures figures;
    if (nStems > 0) {
        // With 1,000 bars and 8 stems each, 0.04 seconds becomes 40,000 / 8,000 = 5 microseconds
        // per stem.
        figures.dMicrosPerStem = dSeconds * 1e6 / double(nStems);
        figures.dVisitsPerStem = double(CSystemManager::IndexVisitCount() - nVisitsBefore) / double(nStems);
    }
    return figures;
}

} // namespace

int main()
{
    // Done once, before the first score is built.
    RegisterScoreModelClasses();
    for (int nBars : {1000, 2000}) {
        const Figures figures = AttachStems(nBars);
        std::printf("%d bars: %.2f us per stem, %.2f bar records visited per stem\n", nBars,
                    figures.dMicrosPerStem, figures.dVisitsPerStem);
    }
    return 0;
}
