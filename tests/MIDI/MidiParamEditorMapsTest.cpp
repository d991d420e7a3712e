// The maps of the parameters' in-place editors compared with the committed
// listing, and their reflected notifications at work: focus loss and
// selection change confirm a value to the owner window.
#include "MIDI/MidiParams.h"
#include "MIDI/MidiNote.h"

#include "BVQtEvents.h"
#include "Controls/Edit.h"
#include "Score/Model/Properties.h"

#include "support/MessageMapListing.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace bv;
using namespace bvtest::maps;

namespace midi_editor_maps_test {

MapChecks MidiChecks()
{
    MapChecks checks;
    AddMapCheck<CMidiParamEdit, CWnd>(
        checks, "CMidiParamEdit", "CWnd",
        {BV_OWN(WM_REFLECT_COMMAND, 0x200, 0, CMidiParamEdit, pfn, void(), OnKillFocus)});
    AddMapCheck<CMidiParamCombo, CWnd>(
        checks, "CMidiParamCombo", "CWnd",
        {BV_OWN(WM_REFLECT_COMMAND, 0x200, 0, CMidiParamCombo, pfn, void(), OnKillFocus),
         BV_OWN(WM_REFLECT_COMMAND, 1, 0, CMidiParamCombo, pfn, void(), OnSelChange)});
    AddMapCheck<CMidiColorParamCombo, CColorCombo>(
        checks, "CMidiColorParamCombo", "CColorCombo",
        {BV_OWN(WM_REFLECT_COMMAND, 0x200, 0, CMidiColorParamCombo, pfn, void(), OnKillFocus),
         BV_OWN(WM_REFLECT_COMMAND, 1, 0, CMidiColorParamCombo, pfn, void(), OnSelChange)});
    AddMapCheck<CColorCombo, CWnd>(checks, "CColorCombo", "CWnd", {});
    AddMapCheck<CColorListBox, CWnd>(checks, "CColorListBox", "CWnd", {});
    return checks;
}

TEST(MidiMessageMapListing, TheChecksCoverTheMidiClasses)
{
    std::set<std::string> checked;
    for (const auto& [cls, check] : MidiChecks())
        checked.insert(cls);
    EXPECT_EQ(checked, MidiClasses());
}

TEST(MidiMessageMapListing, MidiMapsMatchTheListing)
{
    const std::vector<ListedEntry> rows = ReadListing();
    for (const auto& [cls, check] : MidiChecks()) {
        SCOPED_TRACE(cls);
        check(rows);
    }
}

// The owner of the editors: records the confirmations it receives.
class RecordingOwner : public CWnd
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_MIDIPARAM_CHANGED)
            confirmed.push_back(reinterpret_cast<CMidiParam*>(lParam));
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<CMidiParam*> confirmed;
};

class MidiEditorNotifications : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterEditControls();
        m_owner.CreateSettingSet(false);
        m_owner.RegisterInt(kMidiSettingTimeDisplay, false, 0);
        m_owner.RegisterInt(kMidiSettingVelocityDisplay, false, 1);
        for (UINT n = 0; n < 16; ++n)
            m_owner.RegisterDword(kMidiSettingChannelColor + n, false, 0x010000 * n + 1);
        for (UINT n = 0; n < 4; ++n)
            m_owner.RegisterDword(kMidiSettingVoiceColor + n, false, 0x0000CC * n + 2);
        m_pOldOwner = GetGlobalApp();
        GetGlobalApp() = &m_owner;
        qApp->installEventFilter(&tasks);
        form = std::make_unique<QWidget>();
        ASSERT_TRUE(parent.Attach(form.get()));
    }
    void TearDown() override
    {
        qApp->removeEventFilter(&tasks);
        parent.DestroyChildren();
        parent.Detach();
        GetGlobalApp() = m_pOldOwner;
    }
    // The control's notification as its parent receives it.
    void Notify(CWnd& control, UINT nCode)
    {
        parent.WindowProc(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control.GetDlgCtrlID()), static_cast<WORD>(nCode)),
                          reinterpret_cast<LPARAM>(control.m_hWnd));
    }
    static void RunPosted() { QCoreApplication::sendPostedEvents(nullptr, BVQtTaskEventType); }

    bvtest::ScopedGuiApp app;
    GlobalEventFilter tasks; // runs the posted tasks
    IPropertiesOwner m_owner;
    IPropertiesOwner* m_pOldOwner = nullptr;
    std::unique_ptr<QWidget> form;
    RecordingOwner parent;
    const CRect rect{0, 0, 80, 20};
};

// Leaving a list with a choice, or choosing an entry, confirms the value to
// the owner once, after the notification; leaving it without a choice
// confirms nothing and keeps the value.
TEST_F(MidiEditorNotifications, ListConfirmsAChoiceToItsOwner)
{
    CMidiKeySignatureParam key(-3, nullptr, 5, "");
    std::unique_ptr<CWnd> pWnd(key.CreateEditor(rect, &parent, 310));
    auto* pCombo = dynamic_cast<CMidiParamCombo*>(pWnd.get());
    ASSERT_NE(pCombo, nullptr);

    struct Case
    {
        const char* what;
        UINT code;
        int select;
        int value;
        size_t confirmations;
    };
    const Case cases[] = {
        {"focus lost with a choice", 0x200, 9, 2, 1},
        {"selection changed", 1, 3, -4, 1},
        {"focus lost without a choice", 0x200, -1, -4, 0},
        {"selection changed to nothing", 1, -1, -4, 0},
        {"another notification", 2, 10, -4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        parent.confirmed.clear();
        pCombo->SetCurSel(c.select);
        Notify(*pCombo, c.code);
        EXPECT_TRUE(parent.confirmed.empty()) << "confirmed before the notification returned";
        RunPosted();
        EXPECT_EQ(key.GetValue(), c.value);
        EXPECT_EQ(parent.confirmed.size(), c.confirmations);
        for (CMidiParam* pConfirmed : parent.confirmed)
            EXPECT_EQ(pConfirmed, &key);
    }

    // The colour list is a list too.
    CMidiChannelParam channel(2, nullptr, 1, "");
    std::unique_ptr<CWnd> pChannelWnd(channel.CreateEditor(rect, &parent, 320));
    auto* pChannels = dynamic_cast<CMidiColorParamCombo*>(pChannelWnd.get());
    ASSERT_NE(pChannels, nullptr);
    parent.confirmed.clear();
    pChannels->SetCurSel(5);
    Notify(*pChannels, 1);
    RunPosted();
    EXPECT_EQ(channel.GetValue(), 5);
    EXPECT_EQ(parent.confirmed, std::vector<CMidiParam*>{&channel});
}

// A confirmation whose owner has gone before it is delivered reaches nobody.
TEST_F(MidiEditorNotifications, ConfirmationForAGoneOwnerIsDropped)
{
    QWidget otherForm;
    auto pOther = std::make_unique<RecordingOwner>();
    ASSERT_TRUE(pOther->Attach(&otherForm));
    CMidiTonalityParam tonality(0, nullptr, 6, "");
    std::unique_ptr<CWnd> pWnd(tonality.CreateEditor(rect, pOther.get(), 330));
    ASSERT_NE(pWnd, nullptr);
    auto* pCombo = dynamic_cast<CComboBox*>(pWnd.get());
    ASSERT_NE(pCombo, nullptr);
    pCombo->SetCurSel(1);
    pOther->WindowProc(WM_COMMAND, MAKEWPARAM(330, 1), reinterpret_cast<LPARAM>(pWnd->m_hWnd));
    EXPECT_EQ(tonality.GetValue(), 1);
    pWnd.reset();
    pOther->DestroyChildren();
    pOther->Detach();
    pOther.reset();
    RunPosted(); // nothing to deliver to
}

// Leaving the edit keeps a valid value in the parameter and confirms
// nothing (the host applies it later); an invalid text leaves the value.
TEST_F(MidiEditorNotifications, EditKeepsAValidValueWithoutConfirming)
{
    CMidiNumericBoundParam value(42, 0, 127, nullptr, 6, "");
    std::unique_ptr<CWnd> pWnd(value.CreateEditor(rect, &parent, 300));
    auto* pEdit = dynamic_cast<CMidiParamEdit*>(pWnd.get());
    ASSERT_NE(pEdit, nullptr);
    auto* pLine = qobject_cast<QLineEdit*>(pEdit->m_hWnd);
    ASSERT_NE(pLine, nullptr);

    const std::pair<const char*, int> cases[] = {{"99", 99}, {"abc", 99}, {"7", 7}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        pLine->setText(text);
        Notify(*pEdit, 0x200);
        RunPosted();
        EXPECT_EQ(value.GetValue(), expected);
        EXPECT_TRUE(parent.confirmed.empty());
    }
}

// Enter in a list confirms the shown entry once; Escape forgets the value
// not yet applied, and leaving the list afterwards confirms the shown entry.
TEST_F(MidiEditorNotifications, EnterConfirmsAndEscapeForgetsInAList)
{
    CMidiNote note(1, 60, 100, 0, 120);
    CMidiPitchParam pitch(&note, 4, "");
    std::unique_ptr<CWnd> pWnd(pitch.CreateEditor(rect, &parent, 340));
    auto* pCombo = dynamic_cast<CMidiParamCombo*>(pWnd.get());
    ASSERT_NE(pCombo, nullptr);

    pCombo->SetCurSel(127 - 64);
    QTest::keyClick(pCombo->m_hWnd, Qt::Key_Return);
    RunPosted();
    EXPECT_EQ(pitch.GetValue(), 64);
    EXPECT_EQ(parent.confirmed, std::vector<CMidiParam*>{&pitch});

    parent.confirmed.clear();
    pCombo->SetCurSel(127 - 67);
    QTest::keyClick(pCombo->m_hWnd, Qt::Key_Escape);
    RunPosted();
    EXPECT_EQ(pitch.GetValue(), 60) << "Escape reloads the event's pitch";
    EXPECT_TRUE(parent.confirmed.empty());
    EXPECT_EQ(pCombo->GetCurSel(), 127 - 67) << "the list keeps the shown entry";
    Notify(*pCombo, 0x200);
    RunPosted();
    EXPECT_EQ(pitch.GetValue(), 67);
    EXPECT_EQ(parent.confirmed, std::vector<CMidiParam*>{&pitch});

    // Other keys are the list's own.
    parent.confirmed.clear();
    MSG msg;
    msg.hwnd = pCombo->m_hWnd;
    msg.message = WM_KEYDOWN;
    msg.wParam = 'A';
    EXPECT_FALSE(pCombo->PreTranslateMessage(&msg));
}

} // namespace midi_editor_maps_test
