// Stems in the gap between two staves of a system, found by both staves,
// through the recognition job on a page the test draws: each stem stays
// with the stave its notes belong to. Nothing of the recognizer is set by
// the test.
#include "DrawnJob.h"

#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"

#include <algorithm>
#include <string>
#include <vector>

namespace sharedstemstest {

using namespace bv;
using drawnjob::kHeadW;
using drawnjob::Y;

// A note's position is its step above the bottom line plus this.
constexpr int kBottomLine = 0x88000;

struct Read
{
    int staff;
    int steps; // the head's position in half spaces above the bottom line
};

class SharedStemsTest : public drawnjob::DrawnJobTest
{
protected:
    // Every one-note stem of the recognised score, with its staff.
    std::vector<Read> Stems(const omrkit::PageSpec& spec)
    {
        CScore score;
        Recognize(spec, score);
        std::vector<Read> out;
        drawnjob::ForEachVoiceChunk(score, [&](const CMeasure& measure, const CDurationChunk& voice) {
            const auto* pStem = dynamic_cast<const CStemChunk*>(&voice);
            if (pStem && pStem->GetNoteCount() == 1)
                out.push_back({measure.GetStaffIndex(), int(pStem->GetNoteAt(0)->GetPosition()) - kBottomLine});
        });
        return out;
    }
};

// The lower voice of the upper stave stems down into the gap, the upper
// voice of the lower stave stands on ledger lines above its stave and
// stems up into the gap: both kinds are found by both staves. Every note
// is read once, on its own stave, also when the lower stave's stem passes
// close left of the upper stave's.
TEST_F(SharedStemsTest, StemsInTheGapStayWithTheirOwnStave)
{
    constexpr double kGap = 170;
    for (const double offset : {60.0, -64.0}) {
        drawnjob::Notes n(300);
        n.s.staves = 2;
        n.s.gap = kGap;
        n.s.mark = omrkit::GroupMark::Brace;
        n.s.barlines = {{1300, omrkit::BarKind::Single}, {2346, omrkit::BarKind::Final}};
        std::vector<Read> expected;
        for (int bar = 0; bar < 2; ++bar) {
            for (int i = 0; i < 4; ++i) {
                const double x = 400 + 1000 * bar + 200 * i;
                // Upper stave: a head in the lower spaces, its stem down.
                const double p = i % 2 ? 5 : 7;
                n.Head(x, p);
                n.StemDown(x, p, Y(p + 7));
                expected.push_back({0, 8 - int(p)});
                // Lower stave: a head on the first ledger line above, its stem up.
                const double hx = x + offset;
                n.Head(hx, -2);
                n.s.ink.back().stave = 1;
                n.s.ink.push_back(omrkit::InkSpec{1, hx - 8, Y(-2) - 1.2, kHeadW + 16, 2.4, false});
                n.StemUp(hx, -2, Y(-9));
                n.s.ink.back().stave = 1;
                expected.push_back({1, 10});
            }
        }
        omrkit::PageSpec page;
        page.name = "sharedstems";
        page.height = 1000;
        page.systems.push_back(n.s);

        const std::vector<Read> read = Stems(page);
        auto count = [](const std::vector<Read>& v, int staff, int steps) {
            return std::count_if(v.begin(), v.end(),
                                 [&](const Read& r) { return r.staff == staff && r.steps == steps; });
        };
        for (const auto& [staff, steps] : std::vector<std::pair<int, int>>{{0, 1}, {0, 3}, {1, 10}})
            EXPECT_EQ(count(read, staff, steps), count(expected, staff, steps))
                << "offset " << offset << ", staff " << staff << " steps " << steps;
        EXPECT_EQ(read.size(), expected.size()) << "offset " << offset;
    }
}

// The lower stave of a system ends in notes below its bottom line, their
// stems down into the space before the next system: a stem joins staves of
// one system only, so each note is read once, on the stave it belongs to,
// and the next system's upper stave keeps its own notes only.
TEST_F(SharedStemsTest, StemsTowardsTheNextSystemStayInTheirOwn)
{
    constexpr double kStaveGap = 90, kStaves = 2 * 88 + kStaveGap;
    for (const double systemGap : {150.0, 200.0}) {
        for (const double stemSpaces : {3.5, 4.5}) {
            drawnjob::Notes a(300), b(300 + kStaves + systemGap);
            for (drawnjob::Notes* n : {&a, &b}) {
                n->s.staves = 2;
                n->s.gap = kStaveGap;
                n->s.mark = omrkit::GroupMark::Brace;
                n->s.barlines = {{2346, omrkit::BarKind::Single}};
            }
            for (int i = 0; i < 4; ++i) {
                const double x = 500 + 400 * i;
                // The first system's lower stave: a head in the space below
                // the bottom line, its stem down.
                a.Head(x, 9);
                a.s.ink.back().stave = 1;
                a.StemDown(x, 9, drawnjob::Y(9) + stemSpaces * drawnjob::kSpace);
                a.s.ink.back().stave = 1;
                // The next system's upper stave: a quarter in the stave.
                b.Head(x, 5);
                b.StemUp(x, 5, drawnjob::Y(-2));
            }
            omrkit::PageSpec page;
            page.name = "systemstems";
            page.height = 1600;
            page.systems = {a.s, b.s};

            const std::vector<Read> read = Stems(page);
            auto count = [&](int staff, int steps) {
                return std::count_if(read.begin(), read.end(),
                                     [&](const Read& r) { return r.staff == staff && r.steps == steps; });
            };
            const std::string where =
                "system gap " + std::to_string(int(systemGap)) + ", stem " + std::to_string(stemSpaces);
            EXPECT_EQ(count(1, -1), 4) << where;
            EXPECT_EQ(count(0, 3), 4) << where;
            EXPECT_EQ(read.size(), 8u) << where;
        }
    }
}

} // namespace sharedstemstest
