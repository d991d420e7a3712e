// "Header": the first character typed shows its line, the font and colour
// dialogs, and the header command with the real dialog.
#include "ElementDialogsTestSupport.h"

#include "UI/View/ScoreEditingTestSupport.h"

#include "Dialogs/ElementDialogServices.h"
#include "Dialogs/FirstPageDlg.h"

#include "CommonDialogs.h"
#include "IO/TextStyles.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreTables.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QLineEdit>

#include <cstring>

using namespace bv;
using namespace elementdialogtest;

namespace {

// Drives the header dialog through the answering hook, first on its own and then through the
// score's header command. Each test prepares dialog members or a score, lets the hook act on the
// widgets and press a button, and checks the members or the document once the modal call has
// returned. Widget states have to be read inside the hook, while members such as m_bComposer are
// checked after OK.
class FirstPageDlgTest : public editingtest::EditingFixture
{
protected:
    void SetUp() override
    {
        UseStringTable();
        InstallElementDialogs();
    }
};

} // namespace

TEST_F(FirstPageDlgTest, TheFirstCharacterTypedShowsTheLine)
{
    struct Case
    {
        // Printed with a failing expectation, since the cases share one loop.
        const char* name;
        const char* start;
        // Texts set one after another, each replacing the whole field: {"B", "Ba"} is typing,
        // while {"Ba"} alone jumps from zero to two characters and leaves the box unchecked.
        std::vector<const char*> typed;
        bool checked;
    };
    const Case cases[] = {
        {"typing into an empty field", "", {"B", "Ba"}, true},
        {"pasting two characters", "", {"Ba"}, false},
        {"a first letter outside ASCII", "", {"\xc3\x9c"}, true},
        {"clearing keeps it as it was", "Bach", {""}, false},
    };
    for (const Case& c : cases) {
        bool bChecked = false;
        AnswerScope answer([&](CDialog& dialog) {
            auto* pEdit = Child<QLineEdit>(dialog, "lineEditComposer");
            for (const char* pszText : c.typed)
                pEdit->setText(QString::fromUtf8(pszText));
            bChecked = Child<QCheckBox>(dialog, "checkBoxComposer")->isChecked();
            Press(dialog, QDialogButtonBox::Ok);
        });
        CFirstPageDlg dialog;
        dialog.m_strComposer = c.start;
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(bChecked, c.checked) << c.name;
        EXPECT_EQ(dialog.m_bComposer, c.checked ? 1 : 0) << c.name;
        EXPECT_EQ(dialog.m_bPartName, 1) << c.name;
    }
}

TEST_F(FirstPageDlgTest, CancellingTheFontDialogKeepsFontAndColour)
{
    CFirstPageDlg dialog;
    std::strcpy(dialog.m_fontTitle.lfFaceName, "Serif");
    dialog.m_clrTitle = 0x0000FF;
    int nAsked = 0;
    // Rejects whichever common dialog opens and counts it, so the expected 2 proves that both
    // buttons really asked.
    CommonAnswerScope common([&](QDialog&) {
        ++nAsked;
        return static_cast<int>(QDialog::Rejected);
    });
    AnswerScope answer([](CDialog& d) {
        Click(d, "btnTitleFont");
        Click(d, "btnTitleColor");
        Press(d, QDialogButtonBox::Ok);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(nAsked, 2);
    EXPECT_STREQ(dialog.m_fontTitle.lfFaceName, "Serif");
    EXPECT_EQ(dialog.m_clrTitle, 0x0000FFu);
}

TEST_F(FirstPageDlgTest, TheHeaderCommandWritesTextsHeadingsAndStylesInOneStep)
{
    MakeScore(1, 1);
    // Two styles only: the title and composer lines both use style 0.
    auto pList = std::make_unique<ScoreTextStyleList>();
    pList->Styles().SetSize(2);
    // A marker colour in the style that the command should leave alone.
    pList->Styles()[1].colour = 0x00FF00;
    m_doc.Score().SetTextStyles(std::move(pList));
    m_doc.Score().SetTitle("Sonata");
    // Taken after the direct setup calls, so the difference at the end belongs to the command
    // alone.
    const int nUndo = m_doc.History().UndoCount();
    CommonAnswerScope common([](QDialog& dialog) {
        if (auto* pColour = dynamic_cast<QColorDialog*>(&dialog))
            pColour->setCurrentColor(QColor(0, 0, 255));
        return static_cast<int>(QDialog::Accepted);
    });
    AnswerScope answer([](CDialog& d) {
        EXPECT_EQ(Child<QLineEdit>(d, "lineEditTitle")->text(), QString("Sonata"));
        Child<QLineEdit>(d, "lineEditComposer")->setText("B");
        // Two steps on purpose: going from empty to "B" checks the composer's box, which the
        // heading parameter needs. Setting "Brahms" at once would count as a paste and leave it
        // unchecked.
        Child<QLineEdit>(d, "lineEditComposer")->setText("Brahms");
        Click(d, "btnTitleColor");
        Press(d, QDialogButtonBox::Ok);
    });
    m_pContext->EditScoreHeader();
    EXPECT_EQ(CString(m_doc.Score().GetSubtitle()), CString("Brahms"));
    EXPECT_EQ(m_pPart->GetParam(PARTPARAM_HEADING1), 1);
    auto* pStyles = dynamic_cast<ScoreTextStyleList*>(m_doc.Score().GetTextStyles());
    ASSERT_NE(pStyles, nullptr);
    ASSERT_EQ(pStyles->Styles().GetSize(), 2);
    // Colours are stored as 0x00BBGGRR, so the blue QColor(0, 0, 255) reads back as 0xFF0000.
    EXPECT_EQ(pStyles->Styles()[0].colour, 0xFF0000u) << "the title's colour lands in style 0";
    EXPECT_EQ(pStyles->Styles()[1].colour, 0x00FF00u);
    EXPECT_EQ(m_doc.History().UndoCount(), nUndo + 1);
    EXPECT_EQ(LastUndoName(), 44103);
}
