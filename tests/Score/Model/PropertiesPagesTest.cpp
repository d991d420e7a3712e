/*
 * Checks how properties are laid out on pages and how their values travel between items and
 * controls. Registration calls build a set of pages, groups and items, and an added control goes
 * to the item registered last. An item holds a current and a pending value: controls exchange with
 * the pending one, and a commit moves pending to current, or current back to pending on cancel.
 * The last test replaces the global dialog factory and string provider and resets both before it
 * ends.
 */
#include "Score/Model/Properties.h"

#include "Controls/Button.h"
#include "Controls/ComboBox.h"
#include "Controls/ListBox.h"
#include "Wnd.h"
#include "WinApi/WindowFunctions.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QStackedWidget>
#include <QWidget>

namespace {

using namespace bv;

const CRect kPagesRect(0, 0, 10, 10);

TEST(PropertyPagesTest, PagesAndGroupsShareOneSequenceCounter)
{
    IPropertiesOwner owner;
    owner.CreateOptionSet(false);
    // No item yet: the control is not stored anywhere.
    owner.AddCheckBoxText("orphan", kPagesRect, 1);

    owner.BeginPropertyPage(100);
    owner.BeginPropertyGroupText("first", kPagesRect);
    owner.RegisterInt(10, false, 0);
    owner.BeginPropertyGroupText("second", kPagesRect);
    owner.RegisterBool(11, false, false);
    owner.AddCheckBoxText("check", kPagesRect, 1);
    // Page 100 took number 0 and its two groups 1 and 2, so this page gets 3. Items and controls
    // use up no number: the check box carries 2, that of the group it lies in.
    owner.BeginPropertyPage(200);

    PropertySet* pSet = owner.GetOptionSet();
    ASSERT_EQ(pSet->GetPages().size(), 2u);
    auto pageIt = pSet->GetPages().begin();
    EXPECT_EQ(pageIt->first, 0);
    EXPECT_EQ(pageIt->second->GetCaptionId(), 100);
    std::vector<int> groupNumbers;
    for (const auto& [seq, group] : pageIt->second->GetGroups())
        groupNumbers.push_back(seq);
    EXPECT_EQ(groupNumbers, (std::vector<int>{1, 2}));
    EXPECT_EQ(std::next(pageIt)->first, 3);

    CPropertyItem* pBool = pSet->Find(11);
    ASSERT_EQ(pBool->GetControls().size(), 1u);
    EXPECT_EQ(pBool->GetControls()[0]->m_nSequence, 2);
    EXPECT_EQ(pBool->GetControls()[0]->m_nControlId, 11);
    EXPECT_EQ(pBool->GetBoundKind(), PROPCTRL_CHECKBOX);
    EXPECT_EQ(pBool->GetGroup(), pageIt->second->GetGroups().at(2).get());
    EXPECT_TRUE(pSet->Find(10)->GetControls().empty());

    // A new option set starts over.
    owner.CreateOptionSet(false);
    owner.BeginPropertyPage(300);
    EXPECT_EQ(owner.GetOptionSet()->GetPages().begin()->first, 0);
}

TEST(PropertyPagesTest, BindingsGiveControlIds)
{
    IPropertiesOwner owner;
    owner.CreateOptionSet(false);
    owner.BeginPropertyPage(1);
    owner.RegisterDword(0x200, false, 0xff);
    // The argument after the rectangle is the binding: 0 gives control id 0, 1 gives the item's
    // own id 0x200, and 2 gives that id plus 0x4000, here 0x4200.
    owner.AddPushButtonText("caption", kPagesRect, 0, 7, 8);
    owner.AddStaticText(0, kPagesRect, 1);
    owner.AddPushButtonText("", kPagesRect, 2, 0, 0);
    owner.AddRadioButton(0, kPagesRect, 2, 3);
    owner.AddSpin(kPagesRect, 5, 0, 10);
    const auto& controls = owner.GetOptionSet()->Find(0x200)->GetControls();
    ASSERT_EQ(controls.size(), 5u);
    EXPECT_EQ(controls[0]->m_nControlId, 0);
    EXPECT_EQ(controls[0]->m_nParam1, 7);
    EXPECT_EQ(controls[1]->m_nControlId, 0x200);
    EXPECT_EQ(controls[2]->m_nControlId, 0x4200);
    EXPECT_EQ(controls[3]->m_nControlId, 0xffff) << "a radio button with binding 2";
    EXPECT_EQ(controls[4]->m_nControlId, 0xffff);
    // The bound kind comes from the control with binding 1, the static text, although a push
    // button was added first.
    EXPECT_EQ(owner.GetOptionSet()->Find(0x200)->GetBoundKind(), PROPCTRL_STATIC);
}

// A form with four radio buttons (ids 112-115) and a combo box (id 120),
// wrapped as a dialog window.
class PropertyExchangeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 4; ++i) {
            auto* pRadio = new QRadioButton(&m_form);
            CWnd::RegisterDlgItem(pRadio, 112 + i, ControlKind::RBut);
            m_radios.push_back(pRadio);
        }
        m_pCombo = new QComboBox(&m_form);
        CWnd::RegisterDlgItem(m_pCombo, 120, 0);
        m_dialog.Attach(&m_form);

        m_owner.CreateOptionSet(false);
        m_owner.BeginPropertyPage(1);
        m_owner.RegisterInt(112, false, 2);
        // With binding 1 the last argument is added to the item id, giving 112 to 115, the ids
        // registered for the buttons above.
        for (int i = 0; i < 4; ++i)
            m_owner.AddRadioButton(0, kPagesRect, 1, i);
        m_owner.RegisterString(120, false, CString("two"), false);
        m_owner.AddComboBoxText({CString("one"), CString("two"), CString("three")}, kPagesRect, 1, 0);
    }
    // The form is a member of the fixture, so the wrapper has to let go of it before the members
    // are destroyed.
    void TearDown() override { m_dialog.Detach(); }

    PropertySet* Set() { return m_owner.GetOptionSet(); }

    // What the dialog does at initialisation.
    void Initialise()
    {
        // The order matters: the commit with false copies current values to pending, SetupControls
        // readies the controls in the dialog, and only then can the exchange show the pending
        // values in them.
        Set()->CommitAll(false);
        for (const auto& [id, item] : Set()->GetItems())
            item->SetupControls(&m_dialog);
        Set()->ExchangeControls(&m_dialog, false);
    }

    // Declared first, so it is built before the widgets and outlives them; Qt needs its
    // application object before any QWidget is made.
    bvtest::ScopedGuiApp m_app;
    QWidget m_form;
    std::vector<QRadioButton*> m_radios;
    QComboBox* m_pCombo = nullptr;
    CWnd m_dialog;
    IPropertiesOwner m_owner;
};

TEST_F(PropertyExchangeTest, RadioButtonsAreBoundToTheItemIdPlusTheirIndex)
{
    CPropertyItem* pItem = Set()->Find(112);
    ASSERT_EQ(pItem->GetControls().size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pItem->GetControls()[static_cast<size_t>(i)]->m_nControlId, 112 + i);
    EXPECT_EQ(pItem->GetBoundKind(), PROPCTRL_RADIO);

    Initialise();
    EXPECT_TRUE(m_radios[2]->isChecked()) << "pending 2 shown";
    m_radios[1]->setChecked(true);
    // True reads the controls into the pending values, so the checked index 1 reaches the current
    // value only with the commit that follows.
    Set()->ExchangeControls(&m_dialog, true);
    Set()->CommitAll(true);
    EXPECT_EQ(m_owner.GetOptionInt(112), 1);

    // None checked: the count of radio buttons.
    m_radios[1]->setAutoExclusive(false);
    // Qt does not let the checked button of an exclusive group be unchecked, which is why
    // exclusivity is switched off first. The result 4 is one past the last index, 3.
    m_radios[1]->setChecked(false);
    EXPECT_EQ(pItem->GetCheckedRadioIndex(), 4);
    Set()->ReleaseControlWindows();
    EXPECT_TRUE(pItem->GetControlWindows().empty());
}

TEST_F(PropertyExchangeTest, ComboOfTextsKeepsSelectionAndPendingWhenNothingMatches)
{
    Initialise();
    EXPECT_EQ(m_pCombo->count(), 3);
    EXPECT_EQ(m_pCombo->currentIndex(), 1);

    auto* pItem = static_cast<CPropertyItem_string*>(Set()->Find(120));
    pItem->m_strPending = "none of them";
    Set()->ExchangeControls(&m_dialog, false);
    EXPECT_EQ(m_pCombo->currentIndex(), 1) << "no entry matches: selection kept";

    m_pCombo->setCurrentIndex(-1);
    Set()->ExchangeControls(&m_dialog, true);
    EXPECT_STREQ(pItem->m_strPending, "none of them") << "nothing selected: pending kept";

    // Cancel: nothing committed; the next run starts from current values.
    EXPECT_STREQ(m_owner.GetOptionString(120), "two");
    Set()->CommitAll(false);
    EXPECT_STREQ(pItem->m_strPending, "two");
}

TEST(PropertyManagerTest, RunsThroughTheRegisteredDialogAndFillsPagesInOrder)
{
    bvtest::ScopedGuiApp app;
    IPropertiesOwner owner;
    owner.CreateOptionSet(false);
    owner.SetOptionSetTitle("Program Preferences");
    owner.BeginPropertyPage(501);
    owner.RegisterInt(1, false, 4);
    owner.BeginPropertyPage(502);

    // Without a dialog: Cancel, nothing changed.
    PropertiesManagerDialogFactory old = SetPropertiesManagerDialogFactory(nullptr);
    // 2 is the Windows code IDCANCEL; 1, expected further down, is IDOK.
    EXPECT_EQ(owner.ShowPropertiesManager(nullptr, false, -1), 2);

    struct Recording : IPropertiesManagerDialog
    {
        PropertySet* pSet = nullptr;
        CString caption;
        void SetPropertySet(PropertySet* p) override { pSet = p; }
        void SetView(CView*) override {}
        void SetCaption(const CString& s) override { caption = s; }
        int DoModal() override
        {
            // OK: pending 9 committed.
            static_cast<CPropertyItem_int*>(pSet->Find(1))->m_nPending = 9;
            // Does the work of an OK button: the pending 9 reaches GetOptionInt only through this
            // commit.
            pSet->CommitAll(true);
            pSet->SaveAllToRegistry();
            return 1;
        }
    };
    CString seenCaption;
    SetPropertiesManagerDialogFactory([&seenCaption](bool, int) {
        auto dlg = std::make_unique<Recording>();
        // The factory gives the dialog away, so the test keeps no pointer to ask for the caption
        // afterwards. This wrapper writes the caption to a local of the test and passes the other
        // calls on.
        struct Forward : IPropertiesManagerDialog
        {
            std::unique_ptr<Recording> inner;
            CString* out;
            void SetPropertySet(PropertySet* p) override { inner->SetPropertySet(p); }
            void SetView(CView* v) override { inner->SetView(v); }
            void SetCaption(const CString& s) override { *out = s; }
            int DoModal() override { return inner->DoModal(); }
        };
        auto fwd = std::make_unique<Forward>();
        fwd->inner = std::move(dlg);
        fwd->out = &seenCaption;
        return std::unique_ptr<IPropertiesManagerDialog>(std::move(fwd));
    });
    EXPECT_EQ(owner.ShowPropertiesManager(nullptr, false, -1), 1);
    EXPECT_EQ(owner.GetOptionInt(1), 9);
    EXPECT_STREQ(seenCaption, "Program Preferences");
    SetPropertiesManagerDialogFactory(std::move(old));

    SetResourceStringProvider([](UINT nID) {
        CString s;
        s.Format("page %u", nID);
        return s;
    });
    QListWidget listWidget;
    CListBox list;
    list.Attach(&listWidget);
    QStackedWidget stack;
    // Adding a widget to a QStackedWidget makes the stack its parent, and a Qt parent deletes its
    // children. As form is declared after stack, it is destroyed first and leaves its parent in
    // time.
    QWidget form;
    // Only page 502 is given a widget, yet the stack ends up with two: page 501 still gets an
    // entry, so list rows and stack indexes stay in step.
    FillManagerPages(*owner.GetOptionSet(), &list, &stack, {{502, &form}});
    ASSERT_EQ(list.GetCount(), 2);
    CString first;
    list.GetText(0, first);
    EXPECT_STREQ(first, "page 501");
    EXPECT_EQ(stack.count(), 2);
    EXPECT_EQ(stack.widget(1), &form);
    stack.removeWidget(&form);
    list.Detach();
    SetResourceStringProvider(nullptr);
}

} // namespace
