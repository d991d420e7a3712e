// Attaching stems to beams in long scores: the bar index behind the beam's
// member order is answered without walking the grid, so the work per stem
// does not grow with the score.
#include "Score/Chunks/StemNoteSupport.h"

#include "Score/Chunks/BeamChunk.h"
#include "Score/Model/Part.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace beamscaletest {

using namespace bv;

namespace {

constexpr int kEighth = 5;
constexpr int kStemsPerBeam = 8;

class BeamScale : public stemtest::StemScore
{
protected:
    // Index look-ups per stem attached, over nBars bars of one beam each.
    double VisitsPerStem(int nBars)
    {
        CSystemManager* pManager = m_pPart->GetManager();
        while (pManager->GetSystemCount() < nBars)
            pManager->InsertSystemWithWidth(pManager->GetSystemCount(), kBarWidth, 0);
        std::vector<std::vector<CStemChunk*>> bars;
        for (int b = 0; b < nBars; ++b) {
            bars.emplace_back();
            for (int i = 0; i < kStemsPerBeam; ++i) {
                CStemChunk* pStem = Stem(Event(b, 0, 2000 + i * 3000), kEighth);
                Note(pStem, 0x8004);
                bars.back().push_back(pStem);
            }
        }
        CStaff* pStaff = pManager->GetStaff(0);
        // The grid is complete: one look-up notes every bar's slot.
        EXPECT_EQ(pManager->IndexOfSystem(pManager->GetLastSystem()), nBars - 1);
        const long long nBefore = CSystemManager::IndexVisitCount();
        // Last bar first and the stems of a beam backwards, so every member
        // is sorted in among the others.
        for (int b = nBars - 1; b >= 0; --b) {
            CBeamChunkData* pBeam = CBeamChunkData::Create(nullptr, pStaff);
            for (int i = kStemsPerBeam - 1; i >= 0; --i)
                pBeam->AddStem(bars[static_cast<std::size_t>(b)][static_cast<std::size_t>(i)]);
            EXPECT_EQ(pBeam->GetMembers().front(), bars[static_cast<std::size_t>(b)].front());
        }
        return double(CSystemManager::IndexVisitCount() - nBefore) / (double(nBars) * kStemsPerBeam);
    }
};

// One score of its own per size.
class ScoreOfBars : public BeamScale
{
public:
    explicit ScoreOfBars(int nBars) {
        SetUp();
        m_nVisits = VisitsPerStem(nBars);
    }
    void TestBody() override {}
    double m_nVisits = 0;
};

} // namespace

TEST(BeamScaleTest, AttachingAStemCostsTheSameInAScoreTwiceAsLong)
{
    const double nSmall = ScoreOfBars(1000).m_nVisits;
    const double nLarge = ScoreOfBars(2000).m_nVisits;
    EXPECT_GT(nSmall, 0.0);
    EXPECT_EQ(nLarge, nSmall);
}

} // namespace beamscaletest
