// "Create New Event" on the real controls: the types the filter allows,
// the controller and meta-type lists, and the choice OK returns.
#include "MIDI/Views/MidiDialogTestSupport.h"

#include "MIDI/Dialogs/NewEventDialog.h"

#include <gtest/gtest.h>

#include <QComboBox>

using namespace bv;

namespace miditesteditor {

namespace {

std::vector<std::string> Texts(QComboBox* pCombo)
{
    std::vector<std::string> texts;
    for (int i = 0; i < pCombo->count(); ++i)
        texts.push_back(pCombo->itemText(i).toStdString());
    return texts;
}

// The rows' item data (the status, controller or meta type).
std::vector<int> Data(CComboBox& combo)
{
    // The rows are compared by their data and not by their text, because two rows can carry the
    // same label.
    std::vector<int> data;
    for (int i = 0; i < combo.GetCount(); ++i)
        data.push_back(static_cast<int>(combo.GetItemData(i)));
    return data;
}

QComboBox* Types(CDialog& d)
{
    return FormChild<QComboBox>(d, "comboBoxEventType");
}

QComboBox* Subtypes(CDialog& d)
{
    return FormChild<QComboBox>(d, "comboBoxEventSubtype");
}

} // namespace

using NewEventDialogTest = MidiEditorTest;

TEST_F(NewEventDialogTest, TheFilterDecidesTheTypesOffered)
{
    // The mask's bits select the rows: 0x0002 leaves the note alone, 0x0024 has two bits set and
    // gives 0xB0 and 0xC0. Masking with 0x01ED takes away just 0xF0 and 0xF7. Where the
    // preselected type is not offered, the first row is taken, so 0x90 under 0x0024 becomes 0xB0.
    struct Case
    {
        WORD mask;
        int preselect;
        std::vector<int> statuses;
        int selected;
    };
    const Case cases[] = {
        {0x7FFD, 0x90, {0x90, 0xB0, 0xF0, 0xF7, 0xC0, 0xA0, 0xD0, 0xE0, 0xFF}, 0x90},
        {0x7FFD & 0x01ED, 0xC0, {0x90, 0xB0, 0xC0, 0xA0, 0xD0, 0xE0, 0xFF}, 0xC0},
        {0x0002, 0x90, {0x90}, 0x90},
        {0x0024, 0x90, {0xB0, 0xC0}, 0xB0},
        {0x0000, 0x90, {}, 0},
    };
    for (const Case& c : cases) {
        CNewEventDialog dialog(nullptr);
        // Filter and preselection are set before the dialog runs, since it fills its lists from
        // them.
        dialog.m_allowedKinds = c.mask;
        dialog.m_type = c.preselect;
        RunDialog<CNewEventDialog>(dialog, [&c](CNewEventDialog& d) {
            EXPECT_EQ(Data(d.m_typeCombo), c.statuses) << std::hex << c.mask;
        });
        // With no row to choose from, the type comes back as 0 and not as the preselected 0x90.
        EXPECT_EQ(dialog.m_type, c.selected) << std::hex << c.mask;
    }
    CNewEventDialog dialog(nullptr);
    RunDialog<CNewEventDialog>(dialog, [](CNewEventDialog& d) {
        const std::vector<std::string> texts = Texts(Types(d));
        EXPECT_EQ(texts.front(), "Note On");
        EXPECT_EQ(texts.back(), "Meta Event");
        // 0xF0 and 0xF7 share this label, so only their item data tells them apart.
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "System Exclusive"), 2);
        // A note has no subtype.
        EXPECT_FALSE(Subtypes(d)->isEnabled());
        EXPECT_EQ(Subtypes(d)->count(), 0);
    });
}

TEST_F(NewEventDialogTest, ControlChangesOfferTheNamedControllers)
{
    CNewEventDialog dialog(nullptr);
    dialog.m_type = 0xB0;
    RunDialog<CNewEventDialog>(dialog, [](CNewEventDialog& d) {
        EXPECT_TRUE(Subtypes(d)->isEnabled());
        std::vector<int> expected;
        // Both ends of a run are included, and the numbers between the runs are not offered. As 3
        // is missing, the rows begin 0, 1, 2, 4, 5, and row 4 stands for controller 5.
        const std::pair<int, int> runs[] = {{0, 2},   {4, 8},   {10, 13}, {16, 19}, {32, 34}, {36, 40},
                                            {42, 45}, {48, 51}, {64, 84}, {91, 101}, {120, 127}};
        for (const auto& [first, last] : runs) {
            for (int n = first; n <= last; ++n)
                expected.push_back(n);
        }
        EXPECT_EQ(Data(d.m_subtypeCombo), expected);
        EXPECT_EQ(Subtypes(d)->currentText().toStdString(), "@ Bank");
        EXPECT_EQ(Texts(Subtypes(d)).back(), "~ Poly Mode On");
        Subtypes(d)->setCurrentIndex(4); // controller 5
    });
    EXPECT_EQ(dialog.m_type, 0xB0);
    // The result is the row's data and not its index, which would be 4 here.
    EXPECT_EQ(dialog.m_subtype, 5);
}

TEST_F(NewEventDialogTest, MetaEventsOfferTheirTypesOrOnlyTempoAndTimeSignature)
{
    CNewEventDialog dialog(nullptr);
    dialog.m_allowedKinds = 0x0008;
    RunDialog<CNewEventDialog>(dialog, [](CNewEventDialog& d) {
        EXPECT_EQ(Texts(Types(d)), (std::vector<std::string>{"Meta Event"}));
        EXPECT_EQ(Data(d.m_subtypeCombo),
                  (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 32, 33, 81, 84, 88, 89, 127}));
        EXPECT_EQ(Texts(Subtypes(d)).front(), "# Number");
    });
    // Meta Event is the only row, so it is the type returned, along with the first subtype, 0.
    EXPECT_EQ(dialog.m_type, 0xFF);
    EXPECT_EQ(dialog.m_subtype, 0);

    CNewEventDialog conductor(nullptr);
    conductor.m_allowedKinds = 0x0008;
    // The list is cut down to two rows with both flags set. Row 1 then returns 88, the meta type
    // of a time signature, just as it would from the full list.
    conductor.m_scoreLinked = true;
    conductor.m_conductorTrack = true;
    RunDialog<CNewEventDialog>(conductor, [](CNewEventDialog& d) {
        EXPECT_EQ(Texts(Subtypes(d)), (std::vector<std::string>{"# Tempo", "# Time Signature"}));
        Subtypes(d)->setCurrentIndex(1);
    });
    EXPECT_EQ(conductor.m_subtype, 88);
}

} // namespace miditesteditor
