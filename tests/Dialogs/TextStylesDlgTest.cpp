// The text styles dialog on a score's table through the text-style hook:
// what it lists, adding, deleting and choosing styles, the library, and
// the one undo group of its OK.
#include "ElementDialogsTestSupport.h"

#include "UI/ScoreDrawTestSupport.h"
#include "UI/View/ScoreEditingTestSupport.h"

#include "Dialogs/ElementDialogServices.h"
#include "Dialogs/TextStylesDlg.h"

#include "AfxGlobals.h"
#include "CommonDialogs.h"
#include "IO/TextStyles.h"
#include "Score/Chunks/TextChunk.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreTables.h"
#include "Score/Pagging/ScoreEditDialogs.h"

#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace bv;
using namespace elementdialogtest;

namespace {

// Only name and colour are set on top of default style 0, so equal arguments give identical styles
// and another colour is enough to make two differ. The library test relies on this.
tagETextStyle NamedStyle(const char* pszName, COLORREF colour = 0)
{
    tagETextStyle style = CETextStyleMgr::DefaultStyle(0);
    SetTextStyleName(style, pszName);
    style.colour = colour;
    return style;
}

// Fixture with one score of ten styles. XDG_DATA_HOME points into m_dir for the length of a test,
// so the style library is made there and not among the user's own data.
class TextStylesDlgTest : public editingtest::EditingFixture
{
protected:
    void SetUp() override
    {
        UseStringTable();
        InstallElementDialogs();
        // The value and whether it was set are kept apart, since qgetenv() returns an empty array
        // both for an unset and for an empty variable. TearDown() needs the difference to restore
        // the environment.
        m_oldXdg = qgetenv("XDG_DATA_HOME");
        m_bHadXdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
        // In test mode QStandardPaths would use a test directory of its own instead of
        // XDG_DATA_HOME, so the mode must be off before the library path is asked for.
        QStandardPaths::setTestModeEnabled(false);
        QDir().mkpath(QFileInfo(CETextStyleLib::GetLibraryPath().ToQString()).absolutePath());
        m_oldBox = AfxGetMessageBoxHandler();
        // Message boxes sent through this handler are answered with IDOK at once, so no test waits
        // for a user there.
        AfxSetMessageBoxHandler([](LPCSTR, UINT, UINT) { return IDOK; });
        MakeScore(1, 2);
        // Ten styles: the six standard ones and "S6" to "S9".
        auto pList = std::make_unique<ScoreTextStyleList>();
        // Added after the six standard styles, "S6" to "S9" get the index in their name and the
        // same number as colour. The tests count on both.
        for (int i = 6; i < 10; ++i) {
            const std::string name = "S" + std::to_string(i);
            pList->Styles().Add(NamedStyle(name.c_str(), static_cast<COLORREF>(i)));
        }
        m_doc.Score().SetTextStyles(std::move(pList));
    }
    void TearDown() override
    {
        AfxSetMessageBoxHandler(m_oldBox);
        if (m_bHadXdg)
            qputenv("XDG_DATA_HOME", m_oldXdg);
        else
            qunsetenv("XDG_DATA_HOME");
        editingtest::EditingFixture::TearDown();
    }

    CETextStyleMgr& Styles() { return dynamic_cast<ScoreTextStyleList*>(m_doc.Score().GetTextStyles())->Styles(); }

    CTextChunk* AddText(int nStyle, bool bSelected = false)
    {
        EditTransaction& t = m_doc.Transaction();
        t.Begin(44126);
        // The position depends on the style, 0x1000 * (nStyle + 1), so texts of different styles
        // do not share a place: style 7 lands at 0x8000.
        CTextChunk* pText = InsertText(&t, m_pPart->GetManager()->GetSystem(0)->GetMeasure(0), 0x1000 * (nStyle + 1));
        t.End();
        pText->SetTextData(TextData(U"x", nStyle));
        if (bSelected)
            pText->Select();
        return pText;
    }

    // Runs the hook; the action answers the text styles dialog, every other
    // dialog (name, library) is answered by the nested action.
    int Run(const std::function<void(CTextStylesDlg&)>& action,
            const std::function<void(CDialog&)>& nested = nullptr, int nStyle = 0)
    {
        // Dialogs opened from the styles dialog reach this same handler while the action is still
        // running, so the type decides who answers.
        AnswerScope answer([&](CDialog& dialog) {
            if (auto* pStyles = dynamic_cast<CTextStylesDlg*>(&dialog)) {
                action(*pStyles);
                return;
            }
            if (nested)
                nested(dialog);
            else
                Press(dialog, QDialogButtonBox::Cancel);
        });
        // The result is the index of the chosen style, or -1 after Cancel.
        return GetScoreEditDialogs().textStyles(&m_doc.Score(), &m_doc.Transaction(), nStyle, 0);
    }

    static void Choose(CDialog& dialog, const char* pszName)
    {
        // The loop does not stop at a hit, so of two rows with the same name the last is chosen.
        auto* pList = Child<QListWidget>(dialog, "listWidget");
        for (int i = 0; i < pList->count(); ++i)
            if (pList->item(i)->text() == pszName)
                pList->setCurrentRow(i);
    }

    static QStringList Rows(CDialog& dialog)
    {
        QStringList rows;
        auto* pList = Child<QListWidget>(dialog, "listWidget");
        for (int i = 0; i < pList->count(); ++i)
            rows << pList->item(i)->text();
        return rows;
    }

    QTemporaryDir m_dir;
    QByteArray m_oldXdg;
    bool m_bHadXdg = false;
    AfxMessageBoxHandler m_oldBox = nullptr;
};

} // namespace

TEST_F(TextStylesDlgTest, LyricIsNeverListedAndStandardStylesCannotBeDeletedOrSaved)
{
    QStringList rows;
    bool bDeleteStandard = true;
    bool bSaveStandard = true;
    bool bDeleteUser = false;
    ASSERT_EQ(Run([&](CTextStylesDlg& dialog) {
                  rows = Rows(dialog);
                  // The preview draws the sample in the style's font.
                  const QImage shown = Child<QWidget>(dialog, "frameTextStyle")->grab().toImage();
                  const QRect ink = bvtest::InkBox(shown, shown.rect());
                  EXPECT_FALSE(ink.isEmpty());
                  EXPECT_GE(ink.left(), 8);
                  EXPECT_GT(ink.width(), 40);
                  // The dialog opens on style 0, a standard style, so both buttons must be off
                  // here. Choosing "S7" then turns deletion on.
                  bDeleteStandard = Child<QPushButton>(dialog, "btnDeleteStyle")->isEnabled();
                  bSaveStandard = Child<QPushButton>(dialog, "btnSaveStyle")->isEnabled();
                  Choose(dialog, "S7");
                  bDeleteUser = Child<QPushButton>(dialog, "btnDeleteStyle")->isEnabled();
                  Press(dialog, QDialogButtonBox::Cancel);
              }),
              -1);
    EXPECT_FALSE(rows.contains("Lyric"));
    EXPECT_EQ(rows.size(), 9);
    EXPECT_FALSE(bDeleteStandard);
    EXPECT_FALSE(bSaveStandard);
    EXPECT_TRUE(bDeleteUser);
}

TEST_F(TextStylesDlgTest, NewStyleNamesMustDifferIgnoringCaseAndAreCutAtACharacter)
{
    CommonAnswerScope font([](QDialog&) { return static_cast<int>(QDialog::Accepted); });
    // 62 letters and a two-byte character make 64 bytes before the tail. A cut at 63 would split
    // that character, so just the 62 letters may remain.
    const std::string longName = std::string(62, 'a') + "\xc3\xa9" + "tail";
    struct Case
    {
        std::vector<std::string> names; // typed, in turn; the last is cancelled when refused
        const char* stored;             // null: nothing added
    };
    // "DEFAULT" and "s6" differ from existing names only in case and are refused, as is the empty
    // name. The two long names carry null as well and are told apart by their size in the checks.
    const Case cases[] = {
        {{"title"}, "title"},
        {{"DEFAULT"}, nullptr},
        {{"", "s6"}, nullptr},
        {{std::string(70, 'n')}, nullptr},
        {{longName}, nullptr},
    };
    for (const Case& c : cases) {
        std::size_t nAsked = 0;
        int nCount = 0;
        QString added;
        Run(
            [&](CTextStylesDlg& dialog) {
                Click(dialog, "btnAddStyle");
                // Read from the dialog's working copy before Cancel closes it. With nothing added
                // the last entry is an old style, so the name is compared only where a style was
                // added.
                nCount = dialog.m_nStyleCount;
                added = QString::fromUtf8(TextStyleName(dialog.m_Work[dialog.m_Work.GetSize() - 1]).GetString());
                Press(dialog, QDialogButtonBox::Cancel);
            },
            [&](CDialog& name) {
                // Each refusal opens the name dialog again and takes the next entry. Once the
                // entries are spent, Cancel ends the asking.
                if (nAsked < c.names.size()) {
                    Child<QLineEdit>(name, "lineEdit")->setText(QString::fromStdString(c.names[nAsked++]));
                    Press(name, QDialogButtonBox::Ok);
                } else {
                    Press(name, QDialogButtonBox::Cancel);
                }
            });
        const std::string first = c.names.front();
        if (c.stored) {
            EXPECT_EQ(nCount, 11) << first;
            EXPECT_EQ(added, QString(c.stored)) << first;
        } else if (first.size() > 63) {
            // Accepted and cut: 63 bytes, or fewer where a character would split.
            EXPECT_EQ(nCount, 11) << first;
            const std::string expected = first == longName ? std::string(62, 'a') : std::string(63, 'n');
            EXPECT_EQ(added.toStdString(), expected);
        } else {
            EXPECT_EQ(nCount, 10) << first;
            EXPECT_EQ(nAsked, c.names.size()) << "asked again without a message";
        }
    }
}

TEST_F(TextStylesDlgTest, DeletedStylesTextsGoToDefaultAndTheChosenStyleKeepsItsIndex)
{
    CTextChunk* pText7 = AddText(7);
    CTextChunk* pText8 = AddText(8);
    CTextChunk* pText9 = AddText(9);
    CTextChunk* pSelected = AddText(0, true);
    // Counted after the texts are inserted, so the one step expected later is the dialog's own.
    const int nUndo = m_doc.History().UndoCount();
    const int nChosen = Run([](CTextStylesDlg& dialog) {
        Choose(dialog, "S7");
        Click(dialog, "btnDeleteStyle");
        Choose(dialog, "S8");
        Click(dialog, "btnDeleteStyle");
        EXPECT_EQ(dialog.m_Deleted.GetSize(), 2);
        Choose(dialog, "S9");
        Press(dialog, QDialogButtonBox::Ok);
    });
    // Index 9 holds although "S7" and "S8" are gone from the list, because their places in the
    // score's table remain. Renumbering would have given 7 and left texts that use later styles
    // with a wrong index.
    EXPECT_EQ(nChosen, 9);
    EXPECT_EQ(pText7->GetTextData().GetStyle(), 0);
    EXPECT_EQ(pText8->GetTextData().GetStyle(), 0);
    EXPECT_EQ(pText9->GetTextData().GetStyle(), 9);
    EXPECT_EQ(pSelected->GetTextData().GetStyle(), 9) << "the chosen style on the selected text";
    EXPECT_EQ(Styles().GetSize(), 10) << "deleted score styles keep their places";
    EXPECT_EQ(m_doc.History().UndoCount(), nUndo + 1);
    EXPECT_EQ(LastUndoName(), 44128);

    // One Undo() brings back all three texts, which proves that the deletions and the restyled
    // selection share a group.
    m_doc.History().Undo();
    EXPECT_EQ(pText7->GetTextData().GetStyle(), 7);
    EXPECT_EQ(pText8->GetTextData().GetStyle(), 8);
    EXPECT_EQ(pSelected->GetTextData().GetStyle(), 0);
}

TEST_F(TextStylesDlgTest, AnAddedStyleIsAppendedAndChosenByItsNewIndex)
{
    CommonAnswerScope font([](QDialog&) { return static_cast<int>(QDialog::Accepted); });
    const int nChosen = Run(
        [](CTextStylesDlg& dialog) {
            Choose(dialog, "S7");
            // Deleting before adding shows that the freed place is not used again: the new style
            // goes to index 10, behind the ten old places.
            Click(dialog, "btnDeleteStyle");
            Click(dialog, "btnAddStyle");
            Press(dialog, QDialogButtonBox::Ok);
        },
        [](CDialog& name) {
            Child<QLineEdit>(name, "lineEdit")->setText("Added");
            Press(name, QDialogButtonBox::Ok);
        });
    EXPECT_EQ(nChosen, 10);
    ASSERT_EQ(Styles().GetSize(), 11);
    EXPECT_EQ(TextStyleName(Styles()[10]), CString("Added"));
}

TEST_F(TextStylesDlgTest, TheLibraryAddsNoIdenticalStyleAndCancelPutsRemovedStylesBack)
{
    {
        // The inner block ends this library object before the dialog runs. RemoveAll() makes the
        // three entries the whole content.
        CETextStyleLib library;
        library.RemoveAll();
        library.Add(NamedStyle("S6", 6));  // identical to the score's
        library.Add(NamedStyle("S6", 99)); // same name, other colour
        library.Add(NamedStyle("Extra", 5));
    }
    int nCount = 0;
    Run(
        [&](CTextStylesDlg& dialog) {
            Click(dialog, "btnLoadStyles");
            nCount = dialog.m_nStyleCount;
            Press(dialog, QDialogButtonBox::Cancel);
        },
        [](CDialog& library) {
            // All three entries are chosen. The S6 of colour 6 is already in the score, so two are
            // added to the ten.
            Child<QListWidget>(library, "listWidget")->selectAll();
            Press(library, QDialogButtonBox::Ok);
        });
    EXPECT_EQ(nCount, 12) << "the identical S6 is not loaded again";

    // Remove "Extra", then Cancel: it comes back at the end.
    Run(
        [](CTextStylesDlg& dialog) {
            Click(dialog, "btnLoadStyles");
            Press(dialog, QDialogButtonBox::Cancel);
        },
        [](CDialog& library) {
            auto* pList = Child<QListWidget>(library, "listWidget");
            // Row 0 is the S6 of colour 6, the first entry added above. Cancel puts it back behind
            // the others, so it is found at index 2 and the S6 of colour 99 moves up to index 0.
            pList->item(0)->setSelected(true);
            Click(library, "btnRemove");
            EXPECT_EQ(pList->count(), 2);
            Press(library, QDialogButtonBox::Cancel);
        });
    CETextStyleLib library;
    ASSERT_EQ(library.GetSize(), 3);
    EXPECT_EQ(TextStyleName(library[0]), CString("S6"));
    EXPECT_EQ(library[0].colour, 99u);
    EXPECT_EQ(TextStyleName(library[2]), CString("S6"));
    EXPECT_EQ(library[2].colour, 6u);
}
