// The measure's event list, linked through the events: every operation
// leaves the same order as a std::list of the same pointers would.
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiMeasure.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <vector>

using namespace bv;

namespace midi_event_list_test {

class MidiEventListTest : public ::testing::Test
{
protected:
    MidiEventListTest()
    {
        for (int i = 0; i < 5; ++i) {
            m_events.push_back(std::make_unique<CMidiControlEvent>(i + 1));
            m_events.back()->SetController(i % 3);
        }
    }
    ~MidiEventListTest() override { m_list.clear(); }

    CMidiTrackEvent* At(size_t n) const { return m_events[n].get(); }
    static std::vector<CMidiTrackEvent*> Forward(const MidiEventList& list)
    {
        return {list.begin(), list.end()};
    }
    static std::vector<CMidiTrackEvent*> Backward(const MidiEventList& list)
    {
        return {list.rbegin(), list.rend()};
    }
    static std::list<CMidiTrackEvent*>::iterator Nth(std::list<CMidiTrackEvent*>& list, size_t n)
    {
        return std::next(list.begin(), static_cast<std::ptrdiff_t>(n));
    }
    static MidiEventList::const_iterator Nth(const MidiEventList& list, size_t n)
    {
        return std::next(list.begin(), static_cast<std::ptrdiff_t>(n));
    }

    std::vector<std::unique_ptr<CMidiControlEvent>> m_events;
    MidiEventList m_list;
};

// Moving one event before each place, its own and the one after it included
// (both leave the list as it is).
TEST_F(MidiEventListTest, SpliceMovesOneEventAsTheStandardListDoes)
{
    struct Case
    {
        size_t nFrom, nBefore;
    };
    const Case cases[] = {{0, 0}, {0, 1}, {0, 2}, {0, 4}, {3, 0}, {3, 3}, {3, 4}, {2, 1}, {3, 1}, {1, 1}, {1, 4}};
    for (const Case& c : cases) {
        m_list.clear();
        std::list<CMidiTrackEvent*> expected;
        for (size_t i = 0; i < 4; ++i) {
            m_list.push_back(At(i));
            expected.push_back(At(i));
        }
        expected.splice(Nth(expected, c.nBefore), expected, Nth(expected, c.nFrom));
        m_list.splice(Nth(m_list, c.nBefore), m_list, Nth(m_list, c.nFrom));
        const std::vector<CMidiTrackEvent*> want(expected.begin(), expected.end());
        EXPECT_EQ(Forward(m_list), want) << c.nFrom << " before " << c.nBefore;
        EXPECT_EQ(Backward(m_list), std::vector<CMidiTrackEvent*>(want.rbegin(), want.rend()));
        EXPECT_EQ(m_list.size(), 4u);
    }
}

TEST_F(MidiEventListTest, InsertEraseAndPopKeepBothDirectionsAndTheSize)
{
    m_list.push_back(At(0));
    m_list.push_back(At(2));
    const auto placed = m_list.insert(Nth(m_list, 1), At(1));
    EXPECT_EQ(*placed, At(1));
    m_list.insert(m_list.begin(), At(3));
    EXPECT_EQ(Forward(m_list), (std::vector<CMidiTrackEvent*>{At(3), At(0), At(1), At(2)}));
    EXPECT_EQ(m_list.front(), At(3));
    EXPECT_EQ(m_list.back(), At(2));

    const auto after = m_list.erase(MidiEventList::PlaceOf(At(1)));
    EXPECT_EQ(*after, At(2));
    m_list.pop_front();
    EXPECT_EQ(Forward(m_list), (std::vector<CMidiTrackEvent*>{At(0), At(2)}));
    EXPECT_EQ(Backward(m_list), (std::vector<CMidiTrackEvent*>{At(2), At(0)}));
    EXPECT_EQ(m_list.size(), 2u);

    // An erased event can join again.
    m_list.push_back(At(1));
    EXPECT_EQ(Forward(m_list), (std::vector<CMidiTrackEvent*>{At(0), At(2), At(1)}));
    m_list.clear();
    EXPECT_TRUE(m_list.empty());
    EXPECT_EQ(m_list.begin(), m_list.end());
}

// The same-time rules are not a strict weak order; the sort must still
// leave what the standard list's sort leaves. The rule here goes round
// (0 before 1, 1 before 2, 2 before 0) like such rules can.
TEST_F(MidiEventListTest, SortLeavesTheStandardListsOrderUnderARuleThatGoesRound)
{
    auto before = [](const CMidiTrackEvent* a, const CMidiTrackEvent* b) {
        return (a->GetSubType() + 1) % 3 == b->GetSubType();
    };
    const std::vector<std::vector<size_t>> orders = {
        {0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {2, 0, 4, 1, 3}, {1, 4, 0, 3, 2}, {3, 1, 2, 4, 0}};
    for (const std::vector<size_t>& order : orders) {
        m_list.clear();
        std::list<CMidiTrackEvent*> expected;
        for (size_t n : order) {
            m_list.push_back(At(n));
            expected.push_back(At(n));
        }
        expected.sort(before);
        m_list.sort(before);
        EXPECT_EQ(Forward(m_list), std::vector<CMidiTrackEvent*>(expected.begin(), expected.end()));
        EXPECT_EQ(Backward(m_list), std::vector<CMidiTrackEvent*>(expected.rbegin(), expected.rend()));
    }
}

} // namespace midi_event_list_test
