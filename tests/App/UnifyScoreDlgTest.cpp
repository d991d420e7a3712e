// The Unify Score dialog (form, enabling rule, option 530) and the unify job
// over a recording score model.
#include "Progress.h"
#include "UnifyScoreDlg.h"
#include "UnifySeams.h"

#include "ui_CUnifyScoreDlg.h"

#include "Brevisto4/DocumentClasses.h"

#include "AfxExceptions.h"
#include "BVQtActionManager.h"
#include "BVQtWidgets.h"
#include "DialogControlMap.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Operation.h"
#include "Score/Model/Properties.h"
#include "WinApi/WindowFunctions.h"

#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpacerItem>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using bv::CUnifyScoreDlg;
using bv::INT_PTR;

namespace {

using UnifyForm = Ui::CUnifyScoreDlg;

// The cast is unchecked, so the dialog must be a CUnifyScoreDlg and its widget must exist. The
// tests call this only from inside an answer callback, while the dialog is up.
UnifyForm* UnifyFormOf(bv::CDialog& dlg)
{
    return static_cast<UnifyForm*>(dlg.GetDialogWidget()->GetUI()->GetUi());
}

// Clicks the real button, so the dialog ends through its own OK or Cancel handling and not through
// a direct call.
void UnifyPressButton(bv::CDialog& dlg, QDialogButtonBox::StandardButton which)
{
    UnifyFormOf(dlg)->buttonBox->button(which)->click();
}

// An atom that only records that it ran.
class UnifyTestAtom : public bv::CAtomOperation
{
public:
    // The log is borrowed, not owned. Several atoms and their inverses share one log, so its order
    // is the order of execution across all of them.
    explicit UnifyTestAtom(std::vector<std::string>* pLog, std::string name) : m_pLog(pLog), m_name(std::move(name)) {}
    // The inverse writes to the same log under a prefixed name: undoing "clefs" adds "undo clefs".
    // A rollback can thus be read from the log entry by entry.
    bv::COperation* CreateInverse() override { return new UnifyTestAtom(m_pLog, "undo " + m_name); }
    bool Execute() override
    {
        // The entry is made on execution, not on construction, so an inverse that is created but
        // never run leaves no trace.
        m_pLog->push_back(m_name);
        return true;
    }
    void SetContext(bv::CDocument*) override {}

private:
    std::vector<std::string>* m_pLog;
    std::string m_name;
};

// Records each operation with the state it found: the transaction's depth,
// the name of the open group and the progress position.
class RecordingUnifyModel : public bv::IUnifyScoreModel
{
public:
    // The transaction gets the address of m_history, which is declared before it. Swapping the two
    // members would hand over an object that is not yet constructed.
    RecordingUnifyModel() : m_transaction(nullptr, &m_history, nullptr) {}

    int GetPartCount() const override { return static_cast<int>(m_staffCounts.size()); }
    // at() throws for a part that does not exist, so a wrong part index fails loudly. An empty
    // m_staffCounts stands for a score without parts.
    int GetStaffCount(int nPart) const override { return m_staffCounts.at(static_cast<size_t>(nPart)); }
    // This call has no transaction, so it is logged directly. It adds a name to m_calls but no
    // entry to m_groupIds.
    void UpdateCursor() override { m_calls.push_back("cursor"); }
    int GetCurrentPart() const override { return m_nCurrentPart; }
    // A null transaction is how the model says that the score cannot be edited.
    bv::EditTransaction* GetTransaction() override { return m_bEditable ? &m_transaction : nullptr; }

    // Pass and part go into the name, as in "cleanup1 part0", so the order of passes and the
    // chosen part can be checked from m_calls alone.
    void CleanUpStaves(bv::EditTransaction& t, int nPart, int nPass, bv::CProgressInterface* p) override
    {
        Record(t, p, "cleanup" + std::to_string(nPass) + " part" + std::to_string(nPart));
    }
    // The steps from here on have no progress parameter and pass null, so m_positions gets entries
    // from the clean-up passes only.
    void UnifyKeySignaturesPerStaff(bv::EditTransaction& t, int) override { Record(t, nullptr, "keys per staff"); }
    void UnifyKeySignaturesPerSystem(bv::EditTransaction& t, int) override { Record(t, nullptr, "keys per system"); }
    void UnifyTimeSignatures(bv::EditTransaction& t, int) override { Record(t, nullptr, "times"); }
    void UnifyClefSigns(bv::EditTransaction& t, int, bool bParse) override
    {
        Record(t, nullptr, bParse ? "clefs parse" : "clefs");
        // The exception comes after Record has performed the atom, so the failing step itself also
        // leaves an edit that must be undone.
        if (m_nThrowInClefs == 1)
            throw std::runtime_error("clef step failed");
        if (m_nThrowInClefs == 2)
            bv::AfxThrowUserException();
    }
    // Seven is an arbitrary system number other than 0. It lets "spacing from 7" be told from
    // "spacing from 0", the result of the first-system basis.
    int GetCursorLineFirstSystem(int) const override { return 7; }
    void UnifySpacing(bv::EditTransaction& t, int, int nReference) override
    {
        Record(t, nullptr, "spacing from " + std::to_string(nReference));
    }
    void Repaginate(int nPart) override
    {
        m_calls.push_back("repaginate part" + std::to_string(nPart));
        // No transaction is passed in, so the depth is read from the model's own one. It shows
        // whether the edit group is still open at this point.
        m_depthAtRepaginate = m_transaction.GetDepth();
    }

    // Shared by all editing steps. It notes the surroundings first and then performs an atom
    // through the transaction, so that the group has real content to commit or to roll back.
    void Record(bv::EditTransaction& t, bv::CProgressInterface* pProgress, const std::string& name)
    {
        m_calls.push_back(name);
        // The name id counts only at depth 1 with an open group. Any other state is noted as -1,
        // which no expected list contains.
        m_groupIds.push_back(t.GetDepth() == 1 && t.GetOpenGroup() ? t.GetOpenGroup()->GetNameId() : -1);
        if (pProgress)
            m_positions.push_back(pProgress->GetWorkingPosition());
        t.Perform(new UnifyTestAtom(&m_executed, name));
        // The document and the command manager are optional. A test that sets neither leaves both
        // flags at their initial values.
        if (m_pDoc)
            m_busyDuringJob = m_pDoc->IsBusy();
        if (m_pCommands)
            m_updatesDuringJob = m_pCommands->GetUpdatesEnabled();
    }

    std::vector<int> m_staffCounts{4};
    int m_nCurrentPart = 0;
    bool m_bEditable = true;
    int m_nThrowInClefs = 0; // 1 standard exception, 2 framework exception
    bv::OperationHistory m_history;
    bv::EditTransaction m_transaction;
    std::vector<std::string> m_calls;
    std::vector<std::string> m_executed;
    std::vector<int> m_groupIds;
    std::vector<double> m_positions;
    // Stays -1 when Repaginate is not called, which differs from every real depth.
    int m_depthAtRepaginate = -1;
    bv::CBrevisto4Doc* m_pDoc = nullptr;
    bv::BVQtActionManager* m_pCommands = nullptr;
    // These two start with the opposite of what the job test expects, so a step that never looked
    // cannot make the test pass.
    bool m_busyDuringJob = false;
    bool m_updatesDuringJob = true;
};

class UnifyScoreDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_owner.CreateOptionSet(false);
        m_owner.RegisterBool(bv::IDO_LAUNCH_UNIFY_AFTER_RECOGNITION, false, true);
        // The flag is static and outlives the fixture, so its former value is kept here and put
        // back in TearDown.
        m_previousInline = bv::CProgressInterface::s_bRunInline;
        bv::CProgressInterface::s_bRunInline = true;
        // The environment only points to members of the fixture. Both are declared before it and
        // so are destroyed after it.
        m_environment.pOptions = &m_owner;
        m_environment.pCommands = &m_commands;
        m_model.m_pCommands = &m_commands;
    }
    void TearDown() override
    {
        // After a normal run m_previousHook is empty. If an exception left Run or RunUnify early,
        // it still holds the earlier hook, and this line puts that back.
        bv::SetDoModalAnswerHook(m_previousHook);
        bv::CProgressInterface::s_bRunInline = m_previousInline;
    }

    // The hook takes the user's place: DoModal hands it the live dialog, and the callback clicks
    // and reads the widgets. The hook is removed again afterwards, so a later dialog does not meet
    // a callback whose captured locals are gone.
    INT_PTR Run(bv::CDialog& dlg, std::function<void(bv::CDialog&)> answer)
    {
        m_previousHook = bv::SetDoModalAnswerHook(std::move(answer));
        const INT_PTR result = dlg.DoModal();
        bv::SetDoModalAnswerHook(m_previousHook);
        m_previousHook = {};
        return result;
    }

    // Works like Run, but goes through RunUnifyScore, which builds the dialog itself, presets it
    // from the model and the options, and starts the job after OK. The caller therefore sees the
    // dialog only inside the callback.
    INT_PTR RunUnify(std::function<void(bv::CDialog&)> answer, bv::CBrevisto4Doc* pDoc = nullptr)
    {
        m_previousHook = bv::SetDoModalAnswerHook(std::move(answer));
        const INT_PTR result = bv::RunUnifyScore(m_model, pDoc, m_environment);
        bv::SetDoModalAnswerHook(m_previousHook);
        m_previousHook = {};
        return result;
    }

    // The application object has to exist before any widget and must go last, so it is the first
    // member.
    bvtest::ScopedGuiApp m_gui;
    bv::IPropertiesOwner m_owner;
    bv::BVQtActionManager m_commands{nullptr};
    bv::UnifyScoreEnvironment m_environment;
    RecordingUnifyModel m_model;
    bv::DoModalAnswerHook m_previousHook;
    bool m_previousInline = false;
};

TEST_F(UnifyScoreDlgTest, FormHasItsTextsIdsAndFixedSize)
{
    CUnifyScoreDlg dlg;
    EXPECT_EQ(dlg.GetRuntimeClass()->m_lpszClassName, std::string("CUnifyScoreDlg"));
    const bv::UnifyOptionBlock& block = dlg.m_options;
    // The differences count elements, not bytes. They pin the option block as consecutive fields,
    // with the parse flag six places after the key signature flag, so a field must not be inserted
    // or moved in between.
    EXPECT_EQ(&block.nUnifyTimeSignatures - &block.nUnifyKeySignatures, 1);
    EXPECT_EQ(&block.nParseForChanges - &block.nUnifyKeySignatures, 6);
    // Each radio pair is one control of kind GBut, bound to a single number, while a check box is
    // a CBox.
    EXPECT_EQ(dlg.m_btnKeyBasis.m_nKind, bv::ControlKind::GBut);
    EXPECT_EQ(dlg.m_btnSpacingBasis.m_nKind, bv::ControlKind::GBut);
    EXPECT_EQ(dlg.m_btnParseForChanges.m_nKind, bv::ControlKind::CBox);

    // The values are copied out in the callback and compared after the dialog has ended, so no
    // widget is used beyond its life.
    QString title, name;
    QSize size, hint, minimum;
    bool fixed = false;
    std::vector<std::pair<QString, QString>> texts;
    std::vector<std::pair<QString, int>> ids;
    Run(dlg, [&](bv::CDialog& live) {
        QWidget* w = live.GetDialogWidget();
        UnifyForm* f = UnifyFormOf(live);
        title = w->windowTitle();
        name = w->objectName();
        size = w->size();
        hint = w->sizeHint();
        minimum = w->minimumSize();
        fixed = w->minimumSize() == w->maximumSize();
        // The explicit element type is needed because the list mixes check boxes and radio
        // buttons, which share only QAbstractButton.
        for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
                 f->unifyKeySignaturesCheckBox, f->topMostStaffLineRadioButton, f->firstMeasureRadioButton,
                 f->unifyTimeSignaturesCheckBox, f->unifyClefSignsCheckBox, f->parseForChangesCheckBox,
                 f->unifySystemCheckBox, f->activeSystemRadioButton, f->firstSystemRadioButton,
                 f->doNotLaunchCheckBox})
            texts.emplace_back(b->objectName(), b->text());
        // The label is no button, so it is added by hand and stands last in the expected list.
        texts.emplace_back(f->label->objectName(), f->label->text());
        // Of each radio pair only the first button is looked up here, 1056 and 1058; the second
        // ones have no entry in the expected list.
        for (const char* object : {"unifyKeySignaturesCheckBox", "unifyTimeSignaturesCheckBox", "unifyClefSignsCheckBox",
                                   "unifySystemCheckBox", "topMostStaffLineRadioButton", "activeSystemRadioButton",
                                   "parseForChangesCheckBox", "doNotLaunchCheckBox"})
            ids.emplace_back(object, bv::FindDialogControlId("CUnifyScoreDlg", object));
    });
    EXPECT_EQ(title, "Unify Score");
    EXPECT_EQ(name, "CUnifyScoreDlg");
    // Fixed at the size the form's layout asks for.
    EXPECT_EQ(size, hint);
    EXPECT_EQ(minimum, size);
    // Minimum and maximum size are equal, so the user cannot resize the dialog.
    EXPECT_TRUE(fixed);
    const std::vector<std::pair<QString, QString>> expectedTexts{
        {"unifyKeySignaturesCheckBox", "Unify Key Signatures"},
        {"topMostStaffLineRadioButton", "Based on Topmost Staffline"},
        {"firstMeasureRadioButton", "Based on First Measure"},
        {"unifyTimeSignaturesCheckBox", "Unify Time Signatures"},
        {"unifyClefSignsCheckBox", "Unify Clef Signs"},
        {"parseForChangesCheckBox", "Parse for changes"},
        {"unifySystemCheckBox", "Unify System, Staff and Line Spacing"},
        {"activeSystemRadioButton", "Based on active System"},
        {"firstSystemRadioButton", "Based on 1st System"},
        {"doNotLaunchCheckBox", "Do not launch Unify Score after Recognition"},
        {"label", "Note: Uncheck Unify Key Signatures if this is an orchestral score with transposed instruments"},
    };
    EXPECT_EQ(texts, expectedTexts);
    const std::vector<std::pair<QString, int>> expectedIds{
        {"unifyKeySignaturesCheckBox", 1040}, {"unifyTimeSignaturesCheckBox", 1041}, {"unifyClefSignsCheckBox", 1042},
        {"unifySystemCheckBox", 1043},        {"topMostStaffLineRadioButton", 1056}, {"activeSystemRadioButton", 1058},
        {"parseForChangesCheckBox", 1158},    {"doNotLaunchCheckBox", 1182},
    };
    EXPECT_EQ(ids, expectedIds);
}

TEST_F(UnifyScoreDlgTest, FormLayoutIndentsEachBasisUnderItsCheckBox)
{
    // Sets the form up on a plain QDialog, without the dialog class. The size checked next is the
    // form's own 493 x 655, not the fixed size the running dialog takes from its layout.
    QDialog plain;
    UnifyForm f;
    f.setupUi(&plain);
    EXPECT_EQ(plain.size(), QSize(493, 655));
    EXPECT_EQ(f.verticalLayout->spacing(), 15);
    EXPECT_EQ(f.verticalLayout->contentsMargins(), QMargins(15, 15, 15, 15));

    // Each indented column: left margin 30, followed by an expanding 40 x 20 spacer.
    const std::vector<std::pair<QHBoxLayout*, QVBoxLayout*>> rows{
        {f.horizontalLayout, f.verticalLayout_2}, {f.horizontalLayout_2, f.verticalLayout_3},
        {f.horizontalLayout_3, f.verticalLayout_4}};
    for (const auto& [row, column] : rows) {
        SCOPED_TRACE(row->objectName().toStdString());
        EXPECT_EQ(column->contentsMargins().left(), 30);
        // The two items are read by index below, so a different count must stop the test.
        ASSERT_EQ(row->count(), 2);
        EXPECT_EQ(row->itemAt(0)->layout(), column);
        QSpacerItem* spacer = row->itemAt(1)->spacerItem();
        ASSERT_NE(spacer, nullptr);
        EXPECT_EQ(spacer->sizeHint(), QSize(40, 20));
        EXPECT_EQ(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    }
    // "Parse for changes" is the first item of the indented column under the clef check box.
    EXPECT_EQ(f.verticalLayout_3->indexOf(f.parseForChangesCheckBox), 0);
    EXPECT_EQ(f.horizontalLayout_4->contentsMargins().top(), 10);
    EXPECT_EQ(f.horizontalLayout_4->contentsMargins().bottom(), 10);
    EXPECT_EQ(f.horizontalLayout_4->indexOf(f.buttonBox), 0);
    EXPECT_EQ(f.buttonBox->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(f.buttonBox->orientation(), Qt::Horizontal);
    EXPECT_TRUE(f.buttonBox->centerButtons());
    EXPECT_TRUE(f.label->wordWrap());

    // The first radio of each pair passes its enabled state on to the pair.
    EXPECT_NE(qobject_cast<bv::BVQtRadioButtonG*>(f.topMostStaffLineRadioButton), nullptr);
    EXPECT_NE(qobject_cast<bv::BVQtRadioButtonG*>(f.activeSystemRadioButton), nullptr);
    // Two buttons without a group would also compare equal, both null, so the group has to exist
    // before the comparison means anything. Its name is read through the pointer as well.
    ASSERT_NE(f.topMostStaffLineRadioButton->group(), nullptr);
    EXPECT_EQ(f.topMostStaffLineRadioButton->group(), f.firstMeasureRadioButton->group());
    EXPECT_EQ(f.topMostStaffLineRadioButton->group()->objectName(), "buttonGroup");
    ASSERT_NE(f.activeSystemRadioButton->group(), nullptr);
    EXPECT_EQ(f.activeSystemRadioButton->group(), f.firstSystemRadioButton->group());
    EXPECT_EQ(f.activeSystemRadioButton->group()->objectName(), "buttonGroup_2");

    // Top-level order.
    const std::vector<QObject*> order{f.unifyKeySignaturesCheckBox, f.horizontalLayout,   f.unifyTimeSignaturesCheckBox,
                                      f.unifyClefSignsCheckBox,     f.horizontalLayout_2, f.unifySystemCheckBox,
                                      f.horizontalLayout_3,         f.horizontalLayout_4, f.doNotLaunchCheckBox,
                                      f.label};
    // With equal counts the loop cannot read past the end of the order list.
    ASSERT_EQ(f.verticalLayout->count(), static_cast<int>(order.size()));
    for (int i = 0; i < f.verticalLayout->count(); ++i) {
        QLayoutItem* item = f.verticalLayout->itemAt(i);
        // A layout item holds either a widget or a nested layout. A spacer at this level would
        // give null for both and so fail the comparison.
        QObject* object = item->widget() ? static_cast<QObject*>(item->widget()) : item->layout();
        EXPECT_EQ(object, order[static_cast<size_t>(i)]) << i;
    }
}

// The clicks also reach the handlers as commands of the control ids.
TEST_F(UnifyScoreDlgTest, CommandsOfTheCheckBoxesRunTheirHandlers)
{
    CUnifyScoreDlg dlg;
    bool parseBefore = true, parseAfter = false, spacingAfter = false;
    int doNotLaunch = -1;
    Run(dlg, [&](bv::CDialog& live) {
        UnifyForm* f = UnifyFormOf(live);
        parseBefore = f->parseForChangesCheckBox->isEnabled();
        {
            // With signals blocked, setChecked changes the boxes without running any handler. The
            // commands sent below are then the only possible cause of the changes that are
            // checked. The inner block ends the blocking before they are sent.
            const QSignalBlocker b1(f->unifyClefSignsCheckBox);
            const QSignalBlocker b2(f->unifySystemCheckBox);
            const QSignalBlocker b3(f->doNotLaunchCheckBox);
            f->unifyClefSignsCheckBox->setChecked(true);
            f->unifySystemCheckBox->setChecked(true);
            f->doNotLaunchCheckBox->setChecked(true);
        }
        EXPECT_TRUE(live.OnCmdMsg(CUnifyScoreDlg::IDC_UNIFY_CLEFS, 0, nullptr, nullptr));
        parseAfter = f->parseForChangesCheckBox->isEnabled();
        // Only the clef command has been sent so far, yet the spacing radios are enabled too. The
        // handler therefore works from all check boxes, not just from the one its id names.
        spacingAfter = f->firstSystemRadioButton->isEnabled();
        EXPECT_TRUE(live.OnCmdMsg(CUnifyScoreDlg::IDC_DO_NOT_LAUNCH, 0, nullptr, nullptr));
        // The member is read while the dialog is still open, so its value comes from the command
        // and not from the closing.
        doNotLaunch = static_cast<CUnifyScoreDlg&>(live).m_nDoNotLaunch;
        UnifyPressButton(live, QDialogButtonBox::Cancel);
    });
    EXPECT_FALSE(parseBefore);
    EXPECT_TRUE(parseAfter);
    EXPECT_TRUE(spacingAfter);
    EXPECT_EQ(doNotLaunch, 1);
    // Cancel keeps the flags read by the command.
    EXPECT_EQ(dlg.m_options.nUnifyClefSigns, 1);
    // The spacing flag was also taken over by the commands. A caller must go by the result of
    // DoModal and not by the options to tell whether the user agreed.
    EXPECT_EQ(dlg.m_options.nUnifySpacing, 1);
}

// Enabled state of the key-basis pair, "Parse for changes" and the
// spacing-basis pair, after init and after clicks on 1040, 1042 and 1043.
struct UnifyEnablingCase
{
    const char* name;
    // The remaining options keep their defaults, since the enabling rule depends on these three
    // alone.
    int keys, clefs, spacing;         // flags the dialog opens with
    std::vector<int> clicks;          // check boxes clicked in the dialog
    bool keyPair, parse, spacingPair; // expected enabled states afterwards
};

// Each flag governs its own controls and no others. In "all three toggled" the flags 1, 0, 0
// become 0, 1, 1, and the expected states follow one for one. In the case with two clicks on 1043,
// spacing opens at 1, goes to 0 and returns to 1, so its pair ends enabled.
TEST_F(UnifyScoreDlgTest, EnablingRuleFollowsTheThreeFlags)
{
    const std::vector<UnifyEnablingCase> cases{
        {"initial values", 1, 0, 0, {}, true, false, false},
        {"all on", 1, 1, 1, {}, true, true, true},
        {"all off", 0, 0, 0, {}, false, false, false},
        {"untick keys", 1, 0, 0, {1040}, false, false, false},
        {"tick clefs", 1, 0, 0, {1042}, true, true, false},
        {"tick spacing", 1, 0, 0, {1043}, true, false, true},
        {"tick and untick spacing", 1, 0, 1, {1043, 1043}, true, false, true},
        {"all three toggled", 1, 0, 0, {1040, 1042, 1043}, false, true, true},
    };
    for (const UnifyEnablingCase& c : cases) {
        SCOPED_TRACE(c.name);
        CUnifyScoreDlg dlg;
        // The flags are set before DoModal, so the cases without clicks test the enabling done
        // when the dialog opens.
        dlg.m_options.nUnifyKeySignatures = c.keys;
        dlg.m_options.nUnifyClefSigns = c.clefs;
        dlg.m_options.nUnifySpacing = c.spacing;
        bool key1 = false, key2 = false, parse = false, space1 = false, space2 = false;
        Run(dlg, [&](bv::CDialog& live) {
            UnifyForm* f = UnifyFormOf(live);
            for (int id : c.clicks) {
                // The cast gives the branches of the conditional a common type. Any id other than
                // 1040 and 1042 is taken as the spacing box, so a new id in the table needs a
                // branch here.
                QAbstractButton* b = id == 1040 ? f->unifyKeySignaturesCheckBox
                                     : id == 1042 ? static_cast<QAbstractButton*>(f->unifyClefSignsCheckBox)
                                                  : f->unifySystemCheckBox;
                // click() toggles the box and emits its signals as a user's click would, so the
                // handlers run between the clicks.
                b->click();
            }
            key1 = f->topMostStaffLineRadioButton->isEnabled();
            key2 = f->firstMeasureRadioButton->isEnabled();
            parse = f->parseForChangesCheckBox->isEnabled();
            space1 = f->activeSystemRadioButton->isEnabled();
            space2 = f->firstSystemRadioButton->isEnabled();
        });
        EXPECT_EQ(key1, c.keyPair);
        EXPECT_EQ(key2, c.keyPair);
        EXPECT_EQ(parse, c.parse);
        EXPECT_EQ(space1, c.spacingPair);
        EXPECT_EQ(space2, c.spacingPair);
    }
}

TEST_F(UnifyScoreDlgTest, OkReadsEveryControlIntoTheOptionBlock)
{
    CUnifyScoreDlg dlg;
    const INT_PTR result = Run(dlg, [](bv::CDialog& live) {
        UnifyForm* f = UnifyFormOf(live);
        f->unifyKeySignaturesCheckBox->click(); // off: its basis is kept
        f->unifyTimeSignaturesCheckBox->click();
        f->unifyClefSignsCheckBox->click();
        // This must follow the click on the clef box. "Parse for changes" is disabled until then,
        // and click() does nothing on a disabled button.
        f->parseForChangesCheckBox->click();
        f->unifySystemCheckBox->click();
        // The same order holds here: the spacing box has to be ticked before its radios accept a
        // click.
        f->firstSystemRadioButton->click();
        UnifyPressButton(live, QDialogButtonBox::Ok);
    });
    // 1 is the OK result; Cancel gives 2.
    EXPECT_EQ(result, 1);
    const bv::UnifyOptionBlock& o = dlg.m_options;
    EXPECT_EQ(o.nUnifyKeySignatures, 0);
    EXPECT_EQ(o.nUnifyTimeSignatures, 1);
    EXPECT_EQ(o.nUnifyClefSigns, 1);
    EXPECT_EQ(o.nUnifySpacing, 1);
    // Both bases count the buttons of their pair from 0, so 1 stands for the second one. The key
    // basis was never clicked and keeps its default, although its check box is now off.
    EXPECT_EQ(o.nKeySignatureBasis, 1);
    EXPECT_EQ(o.nSpacingBasis, 1);
    EXPECT_EQ(o.nParseForChanges, 1);
}

TEST_F(UnifyScoreDlgTest, KeyBasisIsPresetFromTheLargestStaffCount)
{
    struct Case
    {
        std::vector<int> staves;
        bool firstMeasure;
    };
    // The largest count of a single part decides, not the sum. For {3, 6} it is 6 and "first
    // measure" is preset. For {5, 5, 2} it is 5, although the sum is 12, and the topmost staff
    // line is preset. A score without parts also gets the topmost one. The switch thus lies
    // between 5 and 6.
    for (const Case& c : {Case{{3, 6}, true}, Case{{5, 5, 2}, false}, Case{{}, false}}) {
        SCOPED_TRACE(c.staves.size());
        m_model.m_staffCounts = c.staves;
        // Both start with the opposite of the expected value, so a callback that never ran would
        // fail the test.
        bool firstMeasure = !c.firstMeasure, topmost = c.firstMeasure;
        const INT_PTR result = RunUnify([&](bv::CDialog& live) {
            firstMeasure = UnifyFormOf(live)->firstMeasureRadioButton->isChecked();
            topmost = UnifyFormOf(live)->topMostStaffLineRadioButton->isChecked();
            UnifyPressButton(live, QDialogButtonBox::Cancel);
        });
        EXPECT_EQ(result, 2);
        EXPECT_EQ(firstMeasure, c.firstMeasure);
        EXPECT_EQ(topmost, !c.firstMeasure);
    }
    // The calls pile up over the three runs. Each adds one "cursor", so the cursor is updated even
    // when the dialog is cancelled.
    EXPECT_EQ(m_model.m_calls, std::vector<std::string>(3, "cursor")); // Cancel runs no job
}

// Check box 1182 shows the stored option and writes it back on OK and on
// Cancel alike.
TEST_F(UnifyScoreDlgTest, DoNotLaunchBoxShowsAndStoresOption530)
{
    struct Case
    {
        const char* name;
        // The option says "launch" and the box says "do not launch", so the box shows the inverse.
        // A stored false opens with the box ticked; one click unticks it and the option becomes
        // true, even when Cancel follows.
        bool stored;
        int clicks;
        QDialogButtonBox::StandardButton button;
        bool shown;  // 1182 ticked when the dialog opens
        bool result; // option 530 afterwards
    };
    const std::vector<Case> cases{
        {"off, untouched, OK", false, 0, QDialogButtonBox::Ok, true, false},
        {"off, untouched, Cancel", false, 0, QDialogButtonBox::Cancel, true, false},
        {"off, unticked, Cancel", false, 1, QDialogButtonBox::Cancel, true, true},
        {"off, unticked and ticked, OK", false, 2, QDialogButtonBox::Ok, true, false},
        {"on, untouched, OK", true, 0, QDialogButtonBox::Ok, false, true},
        {"on, ticked, Cancel", true, 1, QDialogButtonBox::Cancel, false, false},
        {"on, ticked, OK", true, 1, QDialogButtonBox::Ok, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets the stored value itself, because the run before has written the option.
        m_owner.SetOptionBool(bv::IDO_LAUNCH_UNIFY_AFTER_RECOGNITION, c.stored);
        bool shown = !c.shown;
        RunUnify([&](bv::CDialog& live) {
            QCheckBox* box = UnifyFormOf(live)->doNotLaunchCheckBox;
            shown = box->isChecked();
            for (int i = 0; i < c.clicks; ++i)
                box->click();
            UnifyPressButton(live, c.button);
        });
        EXPECT_EQ(shown, c.shown);
        // The option value is an integer type, so it is compared with FALSE to get a bool for the
        // comparison.
        EXPECT_EQ(m_owner.GetOptionBool(bv::IDO_LAUNCH_UNIFY_AFTER_RECOGNITION) != FALSE, c.result);
    }
}

// Goes the whole way from the dialog to the finished job. It checks the order of the steps, the
// single undo group around them, and that the document and the command manager are back in their
// normal state afterwards.
TEST_F(UnifyScoreDlgTest, JobRunsItsStepsInOrderInOneEditGroup)
{
    bv::CBrevisto4Doc doc;
    m_model.m_pDoc = &doc;
    m_model.m_staffCounts = {2, 3};
    // Part 1 is current and not the first part, so the names ending in "part1" prove that the job
    // works on the current part.
    m_model.m_nCurrentPart = 1;
    const INT_PTR result = RunUnify(
        [](bv::CDialog& live) {
            UnifyForm* f = UnifyFormOf(live);
            // Picks the basis explicitly, so the expected "keys per system" does not rest on the
            // preset made from the staff counts.
            f->topMostStaffLineRadioButton->click();
            f->unifyTimeSignaturesCheckBox->click();
            f->unifyClefSignsCheckBox->click();
            // The box accepts this click only because the clef box above is already ticked.
            f->parseForChangesCheckBox->click();
            f->unifySystemCheckBox->click();
            UnifyPressButton(live, QDialogButtonBox::Ok);
        },
        &doc);
    EXPECT_EQ(result, 1);
    const std::vector<std::string> expected{"cursor",        "cleanup0 part1", "cleanup1 part1",  "keys per system",
                                            "times",         "clefs parse",    "spacing from 7", "repaginate part1"};
    EXPECT_EQ(m_model.m_calls, expected);
    // Of the eight calls, "cursor" and "repaginate part1" do not go through Record. The other six
    // are edits, and each one found the same open group.
    EXPECT_EQ(m_model.m_groupIds, std::vector<int>(6, 44157));
    // Only the two clean-up passes report a position. The second starts one sixth of the way
    // along, after a single step.
    EXPECT_EQ(m_model.m_positions, (std::vector<double>{0.0, 1.0 / 6}));
    // Repagination runs while the group is still open. The next check shows that the group is
    // closed by the time RunUnifyScore has returned.
    EXPECT_EQ(m_model.m_depthAtRepaginate, 1);
    EXPECT_EQ(m_model.m_transaction.GetDepth(), 0);
    ASSERT_EQ(m_model.m_history.Count(), 1);
    EXPECT_EQ(m_model.m_history.GetGroup(0)->GetNameId(), 44157);
    // One atom for each of the six edits, so a single undo takes back the whole job.
    EXPECT_EQ(m_model.m_history.GetGroup(0)->GetCount(), 6);
    // During the job the document was busy and command updates were off. The two checks after
    // these show that both are reset, without which the program would stay locked or its commands
    // stale.
    EXPECT_TRUE(m_model.m_busyDuringJob);
    EXPECT_FALSE(m_model.m_updatesDuringJob);
    EXPECT_FALSE(doc.IsBusy());
    EXPECT_TRUE(m_commands.GetUpdatesEnabled());
}

// Calls UnifyScoreJob directly, without the dialog. That is why no expected list begins with
// "cursor" and the part is the model's default 0.
TEST_F(UnifyScoreDlgTest, JobSkipsUnchosenStepsAndPicksItsBases)
{
    struct Case
    {
        bv::UnifyOptionBlock options;
        std::vector<std::string> calls;
    };
    // By default only the key signatures are unified, on basis 1, which gives "keys per staff".
    // Both clean-up passes and the repagination run whatever is chosen.
    bv::UnifyOptionBlock defaults;
    bv::UnifyOptionBlock noKeys;
    noKeys.nUnifyKeySignatures = 0;
    bv::UnifyOptionBlock firstSystem;
    firstSystem.nUnifySpacing = 1;
    // Basis 1 takes system 0 as the reference and does not use the cursor's system 7.
    firstSystem.nSpacingBasis = 1;
    firstSystem.nUnifyClefSigns = 1;
    const std::vector<Case> cases{
        {defaults, {"cleanup0 part0", "cleanup1 part0", "keys per staff", "repaginate part0"}},
        {noKeys, {"cleanup0 part0", "cleanup1 part0", "repaginate part0"}},
        {firstSystem,
         {"cleanup0 part0", "cleanup1 part0", "keys per staff", "clefs", "spacing from 0", "repaginate part0"}},
    };
    for (const Case& c : cases) {
        // A fresh model for each case keeps the calls apart and lets the history count of 1 stand
        // for this run alone.
        RecordingUnifyModel model;
        const bv::CProgressInterface::Job job = [&](bv::CProgressInterface* p) {
            return bv::UnifyScoreJob(p, model, c.options) == 0;
        };
        bv::CProgressInterface progress(job, true);
        progress.Run();
        EXPECT_EQ(model.m_calls, c.calls);
        EXPECT_DOUBLE_EQ(progress.GetWorkingPosition(), 0.0); // sub-range closed
        // Even with no step chosen the clean-up edits form one group in the history.
        EXPECT_EQ(model.m_history.Count(), 1);
    }
}

// An exception in a step must not leave the job. The edits made so far are rolled back, the
// transaction is closed and nothing enters the history, for standard and framework exceptions
// alike.
TEST_F(UnifyScoreDlgTest, FailedStepLeavesNoUndoGroupAndNoOpenTransaction)
{
    bv::UnifyOptionBlock options;
    options.nUnifyClefSigns = 1;
    for (const int kind : {1, 2}) {
        SCOPED_TRACE(kind == 1 ? "standard exception" : "framework exception");
        RecordingUnifyModel model;
        model.m_nThrowInClefs = kind;
        // Starts at -1, so the 0 checked below can only come from a job that returned normally
        // after the exception.
        int jobResult = -1;
        const bv::CProgressInterface::Job job = [&](bv::CProgressInterface* p) {
            jobResult = bv::UnifyScoreJob(p, model, options);
            return true;
        };
        bv::CProgressInterface progress(job, true);
        progress.Run();
        EXPECT_EQ(jobResult, 0);
        EXPECT_EQ(model.m_transaction.GetDepth(), 0);
        EXPECT_EQ(model.m_history.Count(), 0);
        // Repagination is skipped, as it would lay out a score whose edits are being taken back.
        EXPECT_EQ(std::find(model.m_calls.begin(), model.m_calls.end(), "repaginate part0"), model.m_calls.end());
        // Every executed atom was reverted, in reverse order.
        ASSERT_EQ(model.m_executed.size(), 8u);
        // Four atoms ran before the exception: two clean-up passes, the keys and the clefs, at
        // indices 0 to 3. Their inverses follow at 4 to 7, beginning with the last edit, so index
        // 4 undoes the clefs and index 7 the first clean-up.
        EXPECT_EQ(model.m_executed[4], "undo clefs");
        EXPECT_EQ(model.m_executed[7], "undo cleanup0 part0");
        // The job's sub-range is closed: a further step moves the outer range.
        EXPECT_DOUBLE_EQ(progress.Step(1), 1.0);
    }

    // Without a transaction the job ends before its first step. It makes no call on the model that
    // would be logged, returns 0 and accepts a null progress pointer on this path.
    RecordingUnifyModel readOnly;
    readOnly.m_bEditable = false;
    EXPECT_EQ(bv::UnifyScoreJob(nullptr, readOnly, options), 0);
    EXPECT_TRUE(readOnly.m_calls.empty());
}

} // namespace
