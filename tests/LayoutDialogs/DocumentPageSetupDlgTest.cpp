// The document page setup: what each layout kind offers, the Edit and
// Remove rule, storing the choices, the library file on OK and Cancel, and
// the quiet centring of recognised pages.
#include "LayoutDialogs/DocumentPageSetupDlg.h"
#include "LayoutDialogs/PageLayoutDialogs.h"
#include "LayoutDialogs/PageLayoutLibrary.h"
#include "LayoutDialogs/PageTemplateSettings.h"

#include "PageLayoutFixture.h"
#include "Score/Pagging/ScoreEditDialogs.h"
#include "WinApi/WindowFunctions.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

namespace {

using namespace bv;
using pagelayouttest::PageLayoutTest;

// The name must be the widget's object name in the dialog. findChild gives null for an unknown
// one, and the callers use the result without a check, so a renamed combo box has to be renamed
// here too.
QComboBox* ComboOf(CDialog& d, const char* pszName)
{
    return d.GetDialogWidget()->findChild<QComboBox*>(QString::fromLatin1(pszName));
}

// Collects the entries in their order, so that one comparison with an expected list catches a
// missing, an extra and a misplaced entry alike.
QStringList Items(const QComboBox* pCombo)
{
    QStringList items;
    for (int i = 0; i < pCombo->count(); ++i)
        items << pCombo->itemText(i);
    return items;
}

// Builds a setup holding a single recognised page, with the page kind set to the recognition one.
// The first test lays out dialogs from it, and the quiet run varies its orientation and size.
PageFormatList RecognisedSetup(int nOrientation, int nWidth, int nHeight)
{
    PageFormatList formats;
    PageFormat page;
    page.width = nWidth;
    page.height = nHeight;
    page.orientation = nOrientation;
    formats.AddRecognizedPage(page);
    formats.SetPageType(PAGETYPE_FROM_RECOGNITION);
    return formats;
}

// A missing or unreadable file gives the same empty array as an empty file. That is why the
// library test first asserts that the bytes are not empty before it compares later contents with
// them.
QByteArray FileBytes()
{
    QFile file(GetPageLayoutsFilePath(false).ToQString());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(PageLayoutTest, EachLayoutKindOffersItsPaperTypesAndTemplateRows)
{
    if (!Started())
        return;
    const QStringList templateKinds = {"Loose Leaf", "Loose Leaf with Header Page", "Facing",
                                       "Facing with Header Page"};
    CDialogDocumentPageSetup dialog;
    dialog.m_formats = RecognisedSetup(ORIENTATION_PORTRAIT, kLetterWidth, kLetterHeight);
    // The hook stands in for the user: DoModal hands it the dialog, and it must end the dialog
    // itself through OnOK or OnCancel. It captures locals by reference, so it may only run while
    // this test body is alive.
    SetDoModalAnswerHook([&](CDialog& d) {
        QComboBox* pKinds = ComboOf(d, "comboBoxMargins");
        EXPECT_EQ(Items(pKinds), QStringList({"From Recognition", "Center on Page", "----- Custom Layouts -----"})
                                     + templateKinds);
        struct Row
        {
            const char* kind;
            const char* selected; // what the separator turns into
            QStringList papers;
            bool front, center, left, right;
        };
        const QStringList all = {"A4 (210 x 297 mm)", "Letter (8.5 x 11 in.)", "Legal (8.5 x 14 in.)", "Custom"};
        // The rows are applied in turn to one dialog, so each starts from the state the row before
        // it left. The separator comes right after From Recognition and is expected to leave that
        // kind chosen. Center on Page gets all.mid(0, 3), which is the paper list without Custom.
        const Row rows[] = {
            {"From Recognition", "From Recognition", {}, false, false, false, false},
            {"----- Custom Layouts -----", "From Recognition", {}, false, false, false, false},
            {"Center on Page", "Center on Page", all.mid(0, 3), false, false, false, false},
            {"Loose Leaf", "Loose Leaf", all, false, true, false, false},
            {"Loose Leaf with Header Page", "Loose Leaf with Header Page", all, true, true, false, false},
            {"Facing", "Facing", all, false, false, true, true},
            {"Facing with Header Page", "Facing with Header Page", all, true, false, true, true},
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(r.kind);
            pKinds->setCurrentText(QString::fromLatin1(r.kind));
            EXPECT_EQ(pKinds->currentText(), QString::fromLatin1(r.selected));
            EXPECT_EQ(Items(ComboOf(d, "comboBoxTypes")), r.papers);
            EXPECT_EQ(ComboOf(d, "comboBoxTypes")->isEnabled(), !r.papers.isEmpty());
            // isVisibleTo tells whether the row would show if the dialog were shown. Plain
            // isVisible would be false for every row of a dialog that is not on screen and would
            // prove nothing.
            EXPECT_EQ(ComboOf(d, "comboBoxFront")->isVisibleTo(d.GetDialogWidget()), r.front);
            EXPECT_EQ(ComboOf(d, "comboBoxCenter")->isVisibleTo(d.GetDialogWidget()), r.center);
            EXPECT_EQ(ComboOf(d, "comboBoxLeft")->isVisibleTo(d.GetDialogWidget()), r.left);
            EXPECT_EQ(ComboOf(d, "comboBoxRight")->isVisibleTo(d.GetDialogWidget()), r.right);
            // The list of layouts is usable only when some template row is offered. The right row
            // need not be asked, because left and right have equal values in each row of the
            // table.
            EXPECT_EQ(d.GetDialogWidget()->findChild<QListWidget*>("listWidget")->isEnabled(),
                      r.front || r.center || r.left);
        }
        d.OnCancel();
    });
    // 2 is the end code of OnCancel, the value of IDCANCEL.
    EXPECT_EQ(dialog.DoModal(), 2);
}

TEST_F(PageLayoutTest, ANewSetupStartsFromTheDefaultPaperAndEditsOnlyLaterLayouts)
{
    if (!Started())
        return;
    // The options are set before the dialog runs, since an empty setup has no paper of its own to
    // show. The checks below expect these two values to come out as A4 and Portrait.
    SetOption(kOptionDefaultPaper, 1);
    SetOption(kOptionDefaultOrientation, 0);
    CDialogDocumentPageSetup dialog;
    dialog.m_formats = PageFormatList();
    // A fifth A4 portrait layout.
    PageFormat mine;
    mine.LoadDefault(1);
    mine.name = "Mine";
    // The library holds the 24 built-in layouts and "Mine" as the 25th. The dialog lists only
    // those of the current paper and orientation, here four built-in ones and "Mine", hence the
    // five rows checked below.
    std::vector<PageFormat> library = BuildDefaultPageLayouts();
    library.push_back(mine);
    ASSERT_TRUE(WritePageLayouts(GetPageLayoutsFilePath(true), library));
    SetDoModalAnswerHook([&](CDialog& d) {
        EXPECT_EQ(ComboOf(d, "comboBoxMargins")->currentText(), QString("Loose Leaf"));
        EXPECT_EQ(ComboOf(d, "comboBoxTypes")->currentText(), QString("A4 (210 x 297 mm)"));
        EXPECT_EQ(ComboOf(d, "comboBoxOrientation")->currentText(), QString("Portrait"));
        EXPECT_EQ(ComboOf(d, "comboBoxCenter")->currentText(), QString("Default Centered (A4, Portrait)"));
        auto* pList = d.GetDialogWidget()->findChild<QListWidget*>("listWidget");
        // A failed ASSERT leaves only this lambda, not the test. The rest of the hook, including
        // OnOK, is then skipped and the checks after DoModal still run.
        ASSERT_EQ(pList->count(), 5);
        auto* pEdit = d.GetDialogWidget()->findChild<QPushButton*>("btnEdit");
        auto* pRemove = d.GetDialogWidget()->findChild<QPushButton*>("btnRemove");
        for (int row = 0; row < 5; ++row) {
            SCOPED_TRACE(row);
            pList->setCurrentRow(row);
            // Rows 0 to 3 are built-in layouts, which can be neither edited nor removed. Row 4 is
            // "Mine", the only one that enables both buttons.
            EXPECT_EQ(pEdit->isEnabled(), row == 4);
            EXPECT_EQ(pRemove->isEnabled(), row == 4);
        }
        // Facing with Header Page takes the header, left and right layouts.
        ComboOf(d, "comboBoxMargins")->setCurrentText("Facing with Header Page");
        EXPECT_EQ(ComboOf(d, "comboBoxFront")->currentText(), QString("Default Header Page (A4, Portrait)"));
        EXPECT_EQ(ComboOf(d, "comboBoxLeft")->currentText(), QString("Default Left (A4, Portrait)"));
        EXPECT_EQ(ComboOf(d, "comboBoxRight")->currentText(), QString("Default Right (A4, Portrait)"));
        d.OnOK();
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(dialog.m_formats.GetPageType(), PAGETYPE_FACING_HEADER);
    EXPECT_EQ(dialog.m_formats.GetDefaultPaperKind(), PAPER_A4);
    // The stored name lacks the "(A4, Portrait)" that the combo box adds for display. The slot is
    // checked as well, because a layout picked for the left row must be stored as a left page.
    EXPECT_EQ(dialog.m_formats.GetTemplate(PAGESLOT_LEFT).name, CString("Default Left"));
    EXPECT_EQ(dialog.m_formats.GetTemplate(PAGESLOT_LEFT).pageSlot, PAGESLOT_LEFT);

    // Back to Loose Leaf: the hidden left and right rows keep their layouts.
    const PageFormatList facing = dialog.m_formats;
    CDialogDocumentPageSetup again;
    again.m_formats = facing;
    SetDoModalAnswerHook([&](CDialog& d) {
        ComboOf(d, "comboBoxMargins")->setCurrentText("Loose Leaf");
        ComboOf(d, "comboBoxCenter")->setCurrentText("Mine (A4, Portrait)");
        d.OnOK();
    });
    EXPECT_EQ(again.DoModal(), 1);
    EXPECT_EQ(again.m_formats.GetPageType(), PAGETYPE_LOOSE_LEAF);
    EXPECT_EQ(again.m_formats.GetTemplate(PAGESLOT_PLAIN).name, CString("Mine"));
    // The header slot is compared too: Loose Leaf offers no header row either, so OK must not
    // reset what the facing setup had stored there.
    for (int nSlot : {PAGESLOT_LEFT, PAGESLOT_RIGHT, PAGESLOT_HEADER})
        EXPECT_TRUE(again.m_formats.GetTemplate(nSlot) == facing.GetTemplate(nSlot)) << nSlot;
}

TEST_F(PageLayoutTest, OkWritesTheLibraryAndCancelAfterAddAndRemoveLeavesItAsItWas)
{
    if (!Started())
        return;
    std::vector<QString> questions;
    // The hook writes into a local vector, so the former hook is kept and put back at the end,
    // before that vector goes out of scope.
    const MessageBoxAnswerHook oldBox = SetMessageBoxAnswerHook([&](QMessageBox& box) {
        questions.push_back(box.text());
        return static_cast<int>(QMessageBox::Ok);
    });
    // The margins editor answers OK with a name of its own.
    const auto answer = [&](const std::function<void(CDialog&)>& setup) {
        // The setup is captured by copy because the parameter refers to a temporary that is gone
        // once answer returns, while the hook runs later, inside DoModal.
        SetDoModalAnswerHook([&, setup](CDialog& d) {
            // The same hook answers nested dialogs. A click on Add inside setup opens the margins
            // editor, which comes back here before the click returns; the cast tells the two
            // apart, and without it setup would run on the editor.
            if (auto* pEditor = dynamic_cast<CPageTemplateSettings*>(&d)) {
                pEditor->GetDialogWidget()->findChild<QLineEdit*>("lineEditName")->setText("Added");
                pEditor->OnOK();
                return;
            }
            setup(d);
        });
    };
    // From an empty data folder OK writes the built-in layouts and the added one.
    CDialogDocumentPageSetup first;
    answer([](CDialog& d) {
        d.GetDialogWidget()->findChild<QPushButton*>("btnAdd")->click();
        d.OnOK();
    });
    EXPECT_EQ(first.DoModal(), 1);
    const QByteArray written = FileBytes();
    ASSERT_FALSE(written.isEmpty());
    // The length is given because the second byte is zero: built from the bare literal, the array
    // would end after one byte.
    EXPECT_EQ(written.left(11), QByteArray("\x03\x00\x07VER 008\x19", 11));
    const std::vector<PageFormat> read = ReadPageLayouts(GetPageLayoutsFilePath(false));
    // 24 built-in layouts and the added one make 25, with the added one last, at index 24.
    ASSERT_EQ(read.size(), 25u);
    EXPECT_EQ(read[24].name, CString("Added"));

    // Add, Remove (answered OK), then Cancel: the file is untouched.
    CDialogDocumentPageSetup second;
    answer([](CDialog& d) {
        auto* pList = d.GetDialogWidget()->findChild<QListWidget*>("listWidget");
        d.GetDialogWidget()->findChild<QPushButton*>("btnAdd")->click();
        // The new layout is the last row. It has to be selected first, as Remove acts on the
        // current row.
        pList->setCurrentRow(pList->count() - 1);
        d.GetDialogWidget()->findChild<QPushButton*>("btnRemove")->click();
        d.OnCancel();
    });
    EXPECT_EQ(second.DoModal(), 2);
    EXPECT_EQ(FileBytes(), written);
    // Only Remove asks a question; Cancel discards the changes without one. The assertion also
    // guards the index below.
    ASSERT_EQ(questions.size(), 1u);
    // Both copies of "Added" went.
    EXPECT_EQ(questions[0], QString("Do you want to remove the Added (Letter, Portrait) template?"));
    // The file gave 25 layouts and Add made 26. Removing the two named "Added" leaves the 24
    // built-in ones in the dialog, while the file still holds 25 after Cancel.
    EXPECT_EQ(second.m_layouts.size(), 24u);
    SetMessageBoxAnswerHook(oldBox);
}

TEST_F(PageLayoutTest, TheQuietRunCentresRecognisedPagesInTheirOrientation)
{
    if (!Started())
        return;
    // A quiet run must finish without a dialog, so any call of this hook is a failure.
    SetDoModalAnswerHook([](CDialog&) { ADD_FAILURE() << "a dialog was shown"; });
    struct Case
    {
        const char* what;
        int orientation, width, height;
        bool recognisedKind;
        INT_PTR answer;
        int expected;
    };
    // A recorded orientation wins over the size: the landscape page is 70000 by 100000 and still
    // expects landscape. With none recorded the size decides, and equal sides count as wide, as
    // 100000 by 100000 shows. An expected value of -1 means that there is no result to check.
    const Case cases[] = {
        {"portrait page", ORIENTATION_PORTRAIT, 70000, 100000, true, IDOK, ORIENTATION_PORTRAIT},
        {"landscape page", ORIENTATION_LANDSCAPE, 70000, 100000, true, IDOK, ORIENTATION_LANDSCAPE},
        {"unset, wide", ORIENTATION_UNSET, 100000, 100000, true, IDOK, ORIENTATION_LANDSCAPE},
        {"unset, tall", ORIENTATION_UNSET, 70000, 100000, true, IDOK, ORIENTATION_PORTRAIT},
        {"already laid out", ORIENTATION_PORTRAIT, 70000, 100000, false, IDCANCEL, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageSetupDialogValues values;
        values.formats = std::make_shared<PageFormatList>(RecognisedSetup(c.orientation, c.width, c.height));
        // A setup that is no longer of the recognition kind has nothing to centre, and the run
        // answers IDCANCEL.
        if (!c.recognisedKind)
            values.formats->SetPageType(PAGETYPE_LOOSE_LEAF);
        values.bQuiet = true;
        EXPECT_EQ(RunPageSetupDialog(values), c.answer);
        if (c.expected >= 0) {
            EXPECT_EQ(values.formats->GetPageType(), PAGETYPE_CENTER_ON_PAGE);
            EXPECT_EQ(values.formats->GetDefaultOrientation(), c.expected);
        }
    }
}

} // namespace
