// A staff's Refresh over a score with its MIDI sequence: holding the bars'
// timing while the long elements are rebuilt gives the times and MIDI notes
// that re-timing at every piece placed gives.
#include "ConversionTestSupport.h"

#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/TupletChunk.h"
#include "Score/Model/Staff.h"

#include <tuple>
#include <vector>

namespace staffrefreshtiming {

using namespace bv;

constexpr int kEighthCode = 64;
constexpr int kQuarterCode = 128;

// What the timing pass and the MIDI side show: each event's time offset
// per bar, then each MIDI note's key, start and length.
using Times = std::vector<std::tuple<int, int, int, int>>;

class StaffRefreshTiming : public convtest::ConversionTest, public ::testing::WithParamInterface<int>
{
protected:
    void TearDown() override { CStaff::HoldTimingInRefresh(true); }

    static std::int32_t At(CNoteChunk* pNote) { return pNote->GetStem()->GetVerticalEvent()->GetPosition(); }

    Times Snapshot(int nStaff) const
    {
        Times times;
        for (int b = 0; b < 3; ++b) {
            for (CMeasureChunk* pChunk : Measure(b, nStaff)->GetChunks()) {
                if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
                    times.emplace_back(0, b, pEvent->GetTimeOffset(), 0);
            }
            for (CMidiNote* pNote : Notes(MidiMeasure(b, nStaff)))
                times.emplace_back(1, pNote->GetKey(), pNote->GetPlayTime(), pNote->GetPlayedDuration());
        }
        return times;
    }

public:
    // Eight eighths in bar 0 and bar 1 (keys as given), quarters in bar 2.
    std::vector<CNoteChunk*> Eighths(int nStaff, const std::vector<int>& keys)
    {
        std::vector<CNoteChunk*> notes;
        for (int b = 0; b < 2; ++b) {
            for (int i = 0; i < 8; ++i)
                notes.push_back(Note(b, 0.125 * i, kEighthCode, keys[static_cast<std::size_t>(b * 8 + i)], 0, nStaff));
        }
        for (int i = 0; i < 4; ++i)
            Note(2, 0.25 * i, kQuarterCode, 72 + i, 0, nStaff);
        return notes;
    }

    bool Triplet(const std::vector<CNoteChunk*>& notes, int nFirst)
    {
        CMeasure* pMeasure = notes[static_cast<std::size_t>(nFirst)]->GetStem()->GetVerticalEvent()->GetMeasure();
        return CreateLongChunk(nullptr, pMeasure, At(notes[static_cast<std::size_t>(nFirst)]) - 1, pMeasure,
                               At(notes[static_cast<std::size_t>(nFirst + 2)]) + 1) != nullptr;
    }

    bool Tie(CNoteChunk* pFirst, CNoteChunk* pSecond)
    {
        T().Begin(0);
        const bool bTied = pFirst->TieToNote(&T(), pSecond, false) != nullptr;
        T().End();
        return bTied;
    }

    // The staff's elements lose their pieces and the triplets their
    // members, so that Refresh places and collects them again (as for
    // elements just made); the bars are timed as an edit leaves them.
    void Unplace(int nStaff)
    {
        for (CLongChunkData* pData : Measure(0, nStaff)->GetStaff()->GetLongChunks()) {
            if (auto* pTuplet = dynamic_cast<CTupletChunkData*>(pData))
                pTuplet->ClearMembers();
            for (CLongChunk* pPiece : std::vector<CLongChunk*>(pData->GetPieces()))
                pPiece->DetachMeasure(pPiece->GetMeasure(), true, nullptr);
            ASSERT_TRUE(pData->GetPieces().empty());
        }
    }
};

struct Case {
    const char* name;
    bool (*build)(StaffRefreshTiming& t, const std::vector<CNoteChunk*>& notes);
};

// A triplet's members change the times of the bar the next triplet places
// its piece in; a tie placed after a triplet owes its bar a pass that the
// next triplet (in another bar) must not drop.
const Case kCases[] = {
    {"TwoTripletsInABar",
     [](StaffRefreshTiming& t, const std::vector<CNoteChunk*>& n) { return t.Triplet(n, 0) && t.Triplet(n, 3); }},
    {"TripletTieAndTripletInTheNextBar",
     [](StaffRefreshTiming& t, const std::vector<CNoteChunk*>& n) {
         return t.Triplet(n, 0) && t.Tie(n[6], n[7]) && t.Triplet(n, 8);
     }},
};

// Two staves of the same music: the first refreshed re-timing at every
// piece placed, the second with the hold.
TEST_P(StaffRefreshTiming, HeldRefreshGivesTheTimesAndMidiNotesOfTheUnheld)
{
    std::vector<int> keys(16);
    for (int i = 0; i < 16; ++i)
        keys[static_cast<std::size_t>(i)] = 60 + i;
    keys[7] = keys[6];
    const Case& c = kCases[GetParam()];
    for (int nStaff = 0; nStaff < 2; ++nStaff)
        ASSERT_TRUE(c.build(*this, Eighths(nStaff, keys)));
    Attach();
    Unplace(0);
    Unplace(1);
    Measure(0)->GetSystem()->UpdateLayout();
    Measure(1)->GetSystem()->UpdateLayout();
    m_doc.EnableMidi().FlushPendingUpdates(true);
    const Times before = Snapshot(0);

    // The held refresh of the second staff times the bars of both staves:
    // the first one's times are taken before it.
    CStaff::HoldTimingInRefresh(false);
    Measure(0, 0)->GetStaff()->Refresh();
    CStaff::HoldTimingInRefresh(true);
    const Times unheld = Snapshot(0);
    Measure(0, 1)->GetStaff()->Refresh();

    EXPECT_NE(unheld, before);
    EXPECT_EQ(Snapshot(1), unheld);
}

INSTANTIATE_TEST_SUITE_P(Layouts, StaffRefreshTiming, ::testing::Range(0, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return kCases[info.param].name; });

} // namespace staffrefreshtiming
