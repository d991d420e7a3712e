// The score editor reaches the real MIDI event dialog through the hook the
// application registers: Delete there cancels the editor's open group and
// leaves one "Delete midi event" step.
#include "DocumentClasses.h"

#include "MIDI/Dialogs/MidiEventDialog.h"
#include "MIDI/Views/MidiEditorTestSupport.h"
#include "Score/Pagging/ScoreEditingContext.h"

#include <gtest/gtest.h>

#include <QPushButton>

using namespace bv;

namespace miditesteditor {

TEST_F(MidiEditorTest, TheScoreEditorsHookOpensTheRealEventDialog)
{
    InstallScoreViewHooks();
    const EditingDialogHooks& hooks = GetEditingDialogHooks();
    ASSERT_TRUE(hooks.editMidiEvent);
    CMidiProgramChange* pProgram = Recorded(MIDIUNDO_INSERT_MIDI_EVENT, [&](EditTransaction* t) {
        return MidiInsertProgramChange(t, Measure(), nullptr, 0, false, 5);
    });
    ASSERT_NE(pProgram, nullptr);
    const int nId = pProgram->GetId();
    int nDialogs = 0;
    SetDoModalAnswerHook([&](CDialog& dialog) {
        ++nDialogs;
        auto* pDelete = dialog.GetDialogWidget()->findChild<QPushButton*>("deleteBtn");
        ASSERT_NE(pDelete, nullptr);
        EXPECT_FALSE(pDelete->isHidden());
        pDelete->click();
    });
    T()->Begin(44164); // the editor's properties group
    EXPECT_EQ(hooks.editMidiEvent(pProgram, T(), true), kMidiEventDialogDelete);
    SetDoModalAnswerHook({});
    EXPECT_EQ(nDialogs, 1);
    EXPECT_EQ(T()->GetDepth(), 0);
    EXPECT_EQ(Groups(), (std::vector<int>{MIDIUNDO_INSERT_MIDI_EVENT, MIDIUNDO_DELETE_MIDI_EVENT}));
    EXPECT_EQ(FindMidiEventById(Midi(), nId), nullptr);
}

} // namespace miditesteditor
