// The paste options dialog before a bar paste: when it is shown, what each
// click stores into the clipboard, Cancel, and its German texts.
#include "ClipboardTestSupport.h"

#include "IO/Clipboard/DialogPaste.h"
#include "support/FormTexts.h"
#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTranslator>

namespace cliptest {

using namespace bv;
using Positions = std::vector<std::int32_t>;

// Searches the dialog's widget tree by Qt object name and yields null when no button has it. The
// callers use the result unchecked, so the names here must match those in the form.
QAbstractButton* Button(CDialog& dialog, const char* pszName)
{
    return dialog.GetDialogWidget()->findChild<QAbstractButton*>(pszName);
}

// Picks the button by its standard role, so a translated caption makes no difference. click() runs
// the connected slots before it returns.
void Press(CDialog& dialog, QDialogButtonBox::StandardButton which)
{
    dialog.GetDialogWidget()->findChild<QDialogButtonBox*>()->button(which)->click();
}

// A clipboard of one bar with a rest at 0x2000; a target of two bars with
// a rest at 0x6000 of bar 1.
class DialogPasteTest : public OneRestBarTest
{
protected:
    void SetUp() override
    {
        OneRestBarTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so the state is
        // asked for again before a target is built.
        if (!Started())
            return;
        m_pTarget = MakeScore(1, 2);
        // The position differs from the clipboard's 0x2000, so the outcomes can be told apart: a
        // merge leaves both rests in bar 1, a replace leaves 0x2000 alone.
        AddRest(MeasureOf(m_pTarget, 0, 1), 0x6000);
    }

    // Mode 0 leaves the choice to the stored options and the dialog; the hook answers the dialog
    // inside this call.
    void PasteAtBar1() { m_clipboard->Paste(GridOf(m_pTarget), 1, m_pTarget->GetTransaction(), 0); }

    CBrevisto4Doc* m_pTarget = nullptr;
};

TEST_F(DialogPasteTest, WithOption80OffTheDialogIsNeverShown)
{
    m_props.SetOptionBool(kOptionShowPasteOptions, FALSE);
    PasteAtBar1();
    EXPECT_EQ(m_dialogs, 0);
    EXPECT_EQ(EventPositions(MeasureOf(m_pTarget, 0, 1)), (Positions{0x2000, 0x6000})) << "merged as stored";
}

TEST_F(DialogPasteTest, TheDialogShowsTheStoredChoices)
{
    struct Case
    {
        bool insert;
        bool replace;
        bool before;
        const char* checked;
        bool barlinesEnabled;
    };
    // Merge has no flag of its own: it is the state with insert and replace both off. The barline
    // pair is enabled for insert alone, though its stored choice is shown in all three cases.
    for (const Case& c : {Case{true, false, false, "insertRadioButton", true},
                          Case{false, true, true, "replaceRadioButton", false},
                          Case{false, false, true, "mergeRadioButton", false}}) {
        SCOPED_TRACE(c.checked);
        PasteOptions& options = m_clipboard->GetPasteOptions();
        options.Set(PasteOptions::INSERT_NEW_BARS, c.insert);
        options.Set(PasteOptions::REPLACE_EXISTING_BARS, c.replace);
        options.Set(PasteOptions::BEFORE_BARLINE, c.before);
        // The hook calls this during the paste of the same pass, while the captured case is still
        // alive.
        m_answer = [&c](CDialog& dialog) {
            for (const char* pszName : {"insertRadioButton", "replaceRadioButton", "mergeRadioButton"})
                EXPECT_EQ(Button(dialog, pszName)->isChecked(), std::string(pszName) == c.checked) << pszName;
            EXPECT_EQ(Button(dialog, "beforeBarlineRadioButton")->isChecked(), c.before);
            EXPECT_EQ(Button(dialog, "afterBarlineRadioButton")->isChecked(), !c.before);
            EXPECT_EQ(Button(dialog, "beforeBarlineRadioButton")->isEnabled(), c.barlinesEnabled);
            EXPECT_EQ(Button(dialog, "afterBarlineRadioButton")->isEnabled(), c.barlinesEnabled);
            EXPECT_TRUE(Button(dialog, "showOptionsCheckBox")->isChecked());
            EXPECT_EQ(dialog.GetDialogWidget()->windowTitle(), QStringLiteral("Paste options dialog"));
        };
        PasteAtBar1();
    }
    // The checks above sit in the callback and would be skipped silently if no dialog came up; the
    // count proves one run per case.
    EXPECT_EQ(m_dialogs, 3);
}

TEST_F(DialogPasteTest, EveryClickIsStoredAtOnce)
{
    PasteOptions& options = m_clipboard->GetPasteOptions();
    options.Set(PasteOptions::INSERT_NEW_BARS, true);
    // The reference reaches the clipboard's own options, so the checks see what a click stored
    // while the dialog is still open.
    m_answer = [&options](CDialog& dialog) {
        Button(dialog, "replaceRadioButton")->click();
        EXPECT_FALSE(Button(dialog, "beforeBarlineRadioButton")->isEnabled());
        EXPECT_FALSE(Button(dialog, "afterBarlineRadioButton")->isEnabled());
        EXPECT_FALSE(Button(dialog, "insertRadioButton")->isChecked());
        EXPECT_EQ(options.flags[PasteOptions::REPLACE_EXISTING_BARS], 1);
        EXPECT_EQ(options.flags[PasteOptions::INSERT_NEW_BARS], 0);

        Button(dialog, "insertRadioButton")->click();
        EXPECT_TRUE(Button(dialog, "afterBarlineRadioButton")->isEnabled());
        EXPECT_FALSE(Button(dialog, "replaceRadioButton")->isChecked());
        EXPECT_EQ(options.flags[PasteOptions::INSERT_NEW_BARS], 1);
        EXPECT_EQ(options.flags[PasteOptions::REPLACE_EXISTING_BARS], 0);

        // Needs the insert click before it: Qt ignores click() on a disabled button, and replace
        // had disabled this pair.
        Button(dialog, "afterBarlineRadioButton")->click();
        EXPECT_FALSE(Button(dialog, "beforeBarlineRadioButton")->isChecked());
        EXPECT_EQ(options.flags[PasteOptions::BEFORE_BARLINE], 0);

        Button(dialog, "mergeRadioButton")->click();
        Button(dialog, "mergeRadioButton")->click(); // a second click keeps it chosen
        EXPECT_TRUE(Button(dialog, "mergeRadioButton")->isChecked());
        EXPECT_EQ(options.flags[PasteOptions::INSERT_NEW_BARS], 0);
        EXPECT_EQ(options.flags[PasteOptions::REPLACE_EXISTING_BARS], 0);

        Button(dialog, "replaceRadioButton")->click();
        // Cancel: the choices stay stored all the same.
        Press(dialog, QDialogButtonBox::Cancel);
    };
    PasteAtBar1();
    // Replace was the last mode clicked, and the barline choice made under insert survives the
    // later merge and replace clicks.
    EXPECT_EQ(options.flags[PasteOptions::REPLACE_EXISTING_BARS], 1);
    EXPECT_EQ(options.flags[PasteOptions::INSERT_NEW_BARS], 0);
    EXPECT_EQ(options.flags[PasteOptions::BEFORE_BARLINE], 0);
}

TEST_F(DialogPasteTest, ReplaceChosenInTheDialogReplacesTheTargetBar)
{
    m_answer = [](CDialog& dialog) {
        Button(dialog, "replaceRadioButton")->click();
        Press(dialog, QDialogButtonBox::Ok);
    };
    PasteAtBar1();
    EXPECT_EQ(EventPositions(MeasureOf(m_pTarget, 0, 1)), Positions{0x2000});
    EXPECT_EQ(m_pTarget->GetHistory().Count(), 1);
}

TEST_F(DialogPasteTest, CancelLeavesTheTargetUntouchedAndOpensNoGroup)
{
    const std::string before = ScoreBytes(m_pTarget);
    m_answer = [](CDialog& dialog) { Press(dialog, QDialogButtonBox::Cancel); };
    PasteAtBar1();
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_EQ(ScoreBytes(m_pTarget), before);
    EXPECT_EQ(m_pTarget->GetHistory().Count(), 0);
    // A group left open would show as a depth above 0, and later edits would fall into it.
    EXPECT_EQ(m_pTarget->GetTransaction()->GetDepth(), 0);
}

TEST_F(DialogPasteTest, ClearingTheCheckBoxStopsTheDialogForTheRestOfTheRun)
{
    m_answer = [](CDialog& dialog) {
        Button(dialog, "showOptionsCheckBox")->click();
        Press(dialog, QDialogButtonBox::Cancel);
    };
    PasteAtBar1();
    EXPECT_FALSE(m_clipboard->GetShowOptions());
    EXPECT_EQ(m_pTarget->GetHistory().Count(), 0);

    // The answer still in place presses Cancel, so two recorded pastes are possible only if no
    // dialog came up.
    PasteAtBar1();
    PasteAtBar1();
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_EQ(m_pTarget->GetHistory().Count(), 2);
}

TEST(DialogPasteForm, EveryTextHasAGermanTranslationInTheFormsContext)
{
    QTranslator translator;
    // Fatal, because without the loaded file translate() returns an empty string for each text and
    // the loop would report them all.
    ASSERT_TRUE(translator.load(bv::test::BuildPath("Source/Brevisto4/translations/Brevisto_de.qm")));
    const auto texts = bv::test::ReadFormTexts(bv::test::SourcePath("Source/IO/Clipboard/Forms/CDialogPaste.ui"));
    for (const bv::test::FormText& t : texts) {
        EXPECT_EQ(t.context, QLatin1String("CDialogPaste"));
        EXPECT_FALSE(translator.translate("CDialogPaste", t.text.toUtf8().constData()).isEmpty())
            << t.text.toStdString();
    }
    // An empty list would pass the loop without one check, so the number of texts is fixed too.
    EXPECT_EQ(texts.size(), 7u);
}

} // namespace cliptest
