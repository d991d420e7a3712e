// The fret entry of a tablature note in the score view: one note at a time,
// and the timer that ends the entry after the seconds of its setting.
#include "ScoreEditingContext.h"

#include "Score/Chunks/TabNoteChunk.h"
#include "SettingsServices.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace bv;

namespace {

class TimerView : public IEditingContextView
{
public:
    void ScrollToPoint(CPoint, int, BOOL) override {}
    void StartViewTimer(UINT nId, UINT nElapse) override { started.emplace_back(nId, nElapse); }
    void StopViewTimer(UINT nId) override { stopped.push_back(nId); }
    void RepaintView() override { ++repaints; }
    std::vector<std::pair<UINT, UINT>> started;
    std::vector<UINT> stopped;
    int repaints = 0;
};

class IntSettings : public ISettingsOwner
{
public:
    int GetSettingInt(UINT nID) override
    {
        auto it = values.find(nID);
        return it == values.end() ? -1 : it->second;
    }
    void SetSettingInt(UINT nID, int nValue) override { values[nID] = nValue; }
    BOOL GetSettingBool(UINT) override { return FALSE; }
    void SetSettingBool(UINT, BOOL) override {}
    std::map<UINT, int> values;
};

class FretEntryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = SetSettingsOwnerProvider([this]() -> ISettingsOwner* { return &m_settings; });
    }
    void TearDown() override
    {
        CTabulatureNoteChunk::SetEditedNote(nullptr, false);
        SetSettingsOwnerProvider(std::move(m_previous));
    }

    IntSettings m_settings;
    TimerView m_view;
    SettingsOwnerProvider m_previous;
};

} // namespace

TEST_F(FretEntryTest, TheEntryPassesFromNoteToNoteAndEndsWithItsTimer)
{
    m_settings.values[70] = 3;
    ScoreEditingContext context(nullptr, nullptr, &m_view);
    CTabulatureNoteChunk first(1);
    CTabulatureNoteChunk second(2);

    context.SetEditedTabNote(&first, true);
    EXPECT_EQ(first.GetFretEntry(), kFretEntryStarted);
    ASSERT_EQ(m_view.started.size(), 1u);
    EXPECT_EQ(m_view.started[0], std::make_pair(kTimerEndNumberEntry, 3000u));
    context.SetEditedTabNote(&first, false);
    EXPECT_EQ(first.GetFretEntry(), kFretEntryRunning);
    EXPECT_EQ(m_view.started.size(), 2u) << "each digit starts the timeout again";

    context.SetEditedTabNote(&second, true);
    EXPECT_EQ(first.GetFretEntry(), kFretEntryIdle);
    EXPECT_EQ(second.GetFretEntry(), kFretEntryStarted);

    const int nRepaints = m_view.repaints;
    m_view.stopped.clear();
    context.OnTimer(kTimerEndNumberEntry);
    EXPECT_EQ(second.GetFretEntry(), kFretEntryIdle);
    EXPECT_EQ(CTabulatureNoteChunk::GetEditedNote(), nullptr);
    EXPECT_EQ(m_view.stopped, std::vector<UINT>{kTimerEndNumberEntry});
    EXPECT_EQ(m_view.repaints, nRepaints + 1);
}

TEST_F(FretEntryTest, WithoutATimeoutTheEntryStaysUntilTheNextNote)
{
    for (int nSeconds : {0, -1}) {
        m_settings.values[70] = nSeconds;
        m_view.started.clear();
        ScoreEditingContext context(nullptr, nullptr, &m_view);
        CTabulatureNoteChunk note(1);
        context.SetEditedTabNote(&note, true);
        EXPECT_TRUE(m_view.started.empty()) << nSeconds;
        EXPECT_EQ(note.GetFretEntry(), kFretEntryStarted);
        context.SetEditedTabNote(nullptr, false);
        EXPECT_EQ(note.GetFretEntry(), kFretEntryIdle);
    }
}
