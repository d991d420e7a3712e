// The Begin Recognition dialog, run modally through the answering hook over
// an application with a temporary profile: rows per page, the enabling
// rules, moving rows, OK's list, Save As into one TIFF file, and the
// options as settings.
#include "RecognitionDlg.h"

#include "AssociateSeams.h"
#include "Brevisto4App.h"

#include "ResourceStrings.h"

#include "CommonDialogs.h"
#include "Dialogs/AddEmptyPagesDlg.h"
#include "Controls/ListBox.h"
#include "ImageEditor/DibImage.h"
#include "ImageEditor/ImageFiles.h"
#include "Recognition/Job/RecogJob.h"
#include "Recognition/Job/RecogList.h"
#include "Score/Model/Properties.h"
#include "WinApi/WindowFunctions.h"
#include "WinApp.h"
#include "ui_CRecognitionDlg.h"
#include "support/ProfileAppFixture.h"
#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace bv;

namespace {

struct RecogDlgTestApp : CWinApp
{
    RecogDlgTestApp(int& argc, char** argv) : CWinApp("Brevisto Recognition Dialog Test", argc, argv) {}
};

Ui::CRecognitionDlg* RecogDlgForm(CRecognitionDlg& dlg)
{
    BVQtDialog* pWidget = dlg.GetDialogWidget();
    return pWidget && pWidget->GetUI() ? static_cast<Ui::CRecognitionDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
}

QPushButton* RecogDlgBegin(Ui::CRecognitionDlg& ui)
{
    for (QAbstractButton* pButton : ui.buttonBox->buttons())
        if (ui.buttonBox->buttonRole(pButton) == QDialogButtonBox::AcceptRole)
            return qobject_cast<QPushButton*>(pButton);
    return nullptr;
}

std::vector<std::string> RecogDlgRows(CListBox& list)
{
    std::vector<std::string> rows;
    for (int i = 0; i < list.GetCount(); ++i) {
        CString text;
        list.GetText(i, text);
        rows.emplace_back(text.GetString());
    }
    return rows;
}

class RecognitionDlgTest : public bvtest::ProfileAppFixture<RecogDlgTestApp>
{
protected:
    void SetUp() override
    {
        ProfileAppFixture::SetUp();
        if (!Started())
            return;
        res::RegisterResourceStringTable();
        m_owner = std::make_unique<IPropertiesOwner>();
        m_owner->CreateSettingSet(false);
        for (UINT nID : {515u, 517u, 520u, 522u, 523u, 529u, 533u, 544u, 545u, 547u, 8391u})
            m_owner->RegisterBool(nID, false, false);
        m_owner->RegisterInt(513, false, 6);
        m_owner->RegisterInt(524, false, 0);
        m_owner->RegisterInt(525, false, 0);
        m_owner->RegisterString(269, false, CString(), false);
        m_pPreviousOwner = GetGlobalApp();
        GetGlobalApp() = m_owner.get();
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override
    {
        if (m_app) {
            SetDoModalAnswerHook(m_previousModal);
            SetFileDialogAnswerHook(m_previousFiles);
            GetGlobalApp() = m_pPreviousOwner;
        }
        ProfileAppFixture::TearDown();
    }

    // Runs the dialog into the list; the action acts on the live dialog.
    INT_PTR Run(CRecogList& list, std::function<void(CRecognitionDlg&)> action)
    {
        m_previousModal =
            SetDoModalAnswerHook([&](CDialog& dialog) { action(static_cast<CRecognitionDlg&>(dialog)); });
        CRecognitionDlg dlg(&list);
        return dlg.DoModal();
    }
    void AnswerFiles(QStringList files)
    {
        m_previousFiles = SetFileDialogAnswerHook([files](FileDialogRequest& request) { request.chosen = files; });
    }
    // A bilevel TIFF of that many pages, page n n + 8 rows high.
    QString Tiff(const QString& name, int nPages)
    {
        const QString path = m_dir.filePath(name);
        std::vector<DibImage*> pages;
        for (int i = 0; i < nPages; ++i) {
            DibImage* pPage = NewBilevelImage(i + 9, 64);
            FillImageRect(pPage, 0, 0, 64, i + 9, 1);
            FillImageRect(pPage, 4, 2, 20, 3, 0);
            pages.push_back(pPage);
        }
        EXPECT_EQ(SaveImagePages(path.toUtf8().constData(), pages.data(), nPages, kImageFormatSaveNone), 0);
        for (DibImage* pPage : pages)
            FreeDibImage(pPage);
        return path;
    }

    std::unique_ptr<IPropertiesOwner> m_owner;
    IPropertiesOwner* m_pPreviousOwner = nullptr;
    DoModalAnswerHook m_previousModal;
    FileDialogAnswerHook m_previousFiles;
    QTemporaryDir m_dir;
};

TEST_F(RecognitionDlgTest, PagesAreListedAndOkHandsOnASeparatorAndThePages)
{
    const QString three = Tiff("x.tif", 3);
    const QString one = Tiff("y.tif", 1);
    AnswerFiles({three, one});
    CRecogList list;
    std::vector<std::string> rows;
    bool bBeginAtFirst = true;
    bool bBeginAfter = false;
    const INT_PTR nResult = Run(list, [&](CRecognitionDlg& dlg) {
        Ui::CRecognitionDlg* pUI = RecogDlgForm(dlg);
        ASSERT_NE(pUI, nullptr);
        EXPECT_EQ(pUI->tabWidget->currentIndex(), 1) << "the Options tab shows first";
        EXPECT_TRUE(pUI->groupToScorePartButton->isHidden());
        bBeginAtFirst = RecogDlgBegin(*pUI)->isEnabled();
        EXPECT_FALSE(pUI->saveAsButton->isEnabled());
        dlg.OnAddFiles();
        rows = RecogDlgRows(dlg.GetFileList());
        bBeginAfter = RecogDlgBegin(*pUI)->isEnabled();
        dlg.OnOK();
    });
    EXPECT_FALSE(bBeginAtFirst) << "an empty list cannot be recognised";
    EXPECT_TRUE(bBeginAfter);
    EXPECT_EQ(rows, (std::vector<std::string>{"x.tif p   1", "x.tif p   2", "x.tif p   3", "y.tif"}));
    EXPECT_EQ(nResult, IDOK);
    ASSERT_EQ(list.GetCount(), 5);
    EXPECT_TRUE(list.GetAt(0)->IsGroup());
    EXPECT_EQ(std::string(list.GetAt(0)->GetPath().GetString()), "x") << "the first row's label cut at its last '.'";
    EXPECT_EQ(list.GetAt(0)->GetNestedList()->GetCount(), 0);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(std::string(list.GetAt(i)->GetPath().GetString()), three.toStdString());
        EXPECT_EQ(list.GetAt(i)->GetPageNumber(), i);
    }
    EXPECT_EQ(list.GetAt(4)->GetPageNumber(), 1);
}

TEST_F(RecognitionDlgTest, UnreadableFilesAddNothingAndCancelHandsOnNothing)
{
    const QString junk = m_dir.filePath("junk.tif");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("II*\0garbage", 11);
    }
    std::vector<std::string> messages;
    SetMessageBoxAnswerHook([&messages](QMessageBox& box) {
        messages.push_back(box.text().toStdString());
        return static_cast<int>(QMessageBox::Ok);
    });
    CRecogList list;
    int nAdded = 1;
    const INT_PTR nResult = Run(list, [&](CRecognitionDlg& dlg) {
        nAdded = dlg.AddImageFile(CString(junk.toUtf8().constData()));
        EXPECT_EQ(dlg.GetFileList().GetCount(), 0);
        dlg.AddImageFile(CString(Tiff("z.tif", 2).toUtf8().constData()));
        dlg.OnCancel();
    });
    SetMessageBoxAnswerHook({});
    EXPECT_LE(nAdded, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("unsupported format"), std::string::npos) << messages[0];
    EXPECT_EQ(nResult, IDCANCEL);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(RecognitionDlgTest, MovingRowsStopsAtTheFirstSwapThatFails)
{
    const QString path = Tiff("m.tif", 4);
    struct Case
    {
        const char* name;
        bool up;
        std::vector<int> selected;
        std::vector<int> order; // page numbers after the move
    };
    const Case cases[] = {
        {"up from rows 0 and 2 stops at once", true, {0, 2}, {1, 2, 3, 4}},
        {"up from rows 1 and 3", true, {1, 3}, {2, 1, 4, 3}},
        {"down from rows 1 and 3 stops at once", false, {1, 3}, {1, 2, 3, 4}},
        {"down from rows 0 and 2", false, {0, 2}, {2, 1, 4, 3}},
    };
    for (const Case& c : cases) {
        CRecogList list;
        std::vector<int> order;
        Run(list, [&](CRecognitionDlg& dlg) {
            dlg.AddImageFile(CString(path.toUtf8().constData()));
            for (int nRow : c.selected)
                dlg.GetFileList().SetSel(nRow, TRUE);
            if (c.up)
                dlg.OnMoveUp();
            else
                dlg.OnMoveDown();
            for (int i = 0; i < dlg.GetFileList().GetCount(); ++i)
                order.push_back(dlg.EntryAt(i)->GetPageNumber());
            EXPECT_FALSE(dlg.SwapEntries(-1, 0));
            EXPECT_FALSE(dlg.SwapEntries(2, 4));
            dlg.OnCancel();
        });
        EXPECT_EQ(order, c.order) << c.name;
    }
}

TEST_F(RecognitionDlgTest, GroupingAsksForThePartNameAndOkNamesTheGroup)
{
    const QString path = Tiff("m.tif", 3);
    struct Case
    {
        const char* name;
        bool accept;
        QString typed; // empty: the offered name is kept
        std::string partName;
    };
    const Case cases[] = {
        {"a typed name", true, "Violin", "Violin"},
        {"the offered name", true, QString(), "m"},
        {"cancel", false, "Violin", ""},
    };
    for (const Case& c : cases) {
        CRecogList list;
        std::string offered;
        std::vector<std::string> rows;
        int nAsked = 0;
        m_previousModal = SetDoModalAnswerHook([&](CDialog& dialog) {
            if (dynamic_cast<CPartNameDlg*>(&dialog)) {
                ++nAsked;
                auto* pEdit = dialog.GetDialogWidget()->findChild<QLineEdit*>("lineEdit");
                auto* pButtons = dialog.GetDialogWidget()->findChild<QDialogButtonBox*>("buttonBox");
                ASSERT_TRUE(pEdit && pButtons);
                offered = pEdit->text().toStdString();
                if (!c.typed.isEmpty())
                    pEdit->setText(c.typed);
                pButtons->button(c.accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
                return;
            }
            auto& dlg = static_cast<CRecognitionDlg&>(dialog);
            dlg.AddImageFile(CString(path.toUtf8().constData()));
            dlg.GetFileList().SetSel(1, TRUE);
            dlg.GetFileList().SetSel(2, TRUE);
            dlg.OnGroupToPart();
            rows = RecogDlgRows(dlg.GetFileList());
            // The page left alone makes a part of its own, so that every row
            // is a part and OK hands on the parts.
            for (int i = 0; i < dlg.GetFileList().GetCount(); ++i)
                dlg.GetFileList().SetSel(i, dlg.EntryAt(i)->IsGroup() ? FALSE : TRUE);
            if (c.accept)
                dlg.OnGroupToPart();
            dlg.OnOK();
        });
        CRecognitionDlg dlg(&list);
        const INT_PTR nResult = dlg.DoModal();
        SCOPED_TRACE(c.name);
        EXPECT_EQ(offered, "m") << "the first selected row's label without its extension";
        if (!c.accept) {
            EXPECT_EQ(nAsked, 1);
            EXPECT_EQ(rows, (std::vector<std::string>{"m.tif p   1", "m.tif p   2", "m.tif p   3"}));
            // Pages only: OK hands on a separator and the three pages.
            EXPECT_EQ(nResult, IDOK);
            ASSERT_EQ(list.GetCount(), 4);
            EXPECT_EQ(list.GetAt(0)->GetNestedList()->GetCount(), 0);
            continue;
        }
        EXPECT_EQ(nAsked, 2);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_NE(std::find(rows.begin(), rows.end(), "PART: " + c.partName), rows.end());
        EXPECT_NE(std::find(rows.begin(), rows.end(), "m.tif p   1"), rows.end());
        EXPECT_EQ(nResult, IDOK);
        // Each part entry is followed by its pages; the grouped pages 2 and
        // 3 go into the part with the name the dialog gave.
        bool bFound = false;
        for (int i = 0; i < list.GetCount(); ++i) {
            const CRecogPage* pEntry = list.GetAt(i);
            if (!pEntry->IsGroup() || std::string(pEntry->GetPath().GetString()) != c.partName)
                continue;
            if (pEntry->GetNestedList()->GetCount() != 0)
                continue;
            if (i + 2 < list.GetCount() && list.GetAt(i + 1)->GetPageNumber() == 2 &&
                list.GetAt(i + 2)->GetPageNumber() == 3)
                bFound = true;
        }
        EXPECT_TRUE(bFound);
    }
}

TEST_F(RecognitionDlgTest, SaveAsWritesEveryListedPageIntoOneFileAndListsIt)
{
    const QString first = Tiff("a.tif", 2);
    const QString second = Tiff("b.tif", 1);
    const QString target = m_dir.filePath("all.tiff");
    const QString written = m_dir.filePath("all.tif");
    {
        QFile old(written);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older file");
    }
    for (const bool bGroup4 : {true, false}) {
        m_previousFiles = SetFileDialogAnswerHook([&](FileDialogRequest& request) {
            EXPECT_EQ(request.kind, FileDialogRequest::SaveAs);
            EXPECT_EQ(request.selectedFilter, QStringLiteral("Tiff CCITT G4 (*.tif *.tiff)"));
            request.chosen = {target};
            request.chosenFilter =
                bGroup4 ? QStringLiteral("Tiff CCITT G4 (*.tif *.tiff)") : QStringLiteral("Tiff Uncompressed (*.tif *.tiff)");
        });
        CRecogList list;
        std::vector<std::string> rows;
        Run(list, [&](CRecognitionDlg& dlg) {
            dlg.AddImageFile(CString(first.toUtf8().constData()));
            dlg.AddImageFile(CString(second.toUtf8().constData()));
            dlg.OnSaveAs();
            rows = RecogDlgRows(dlg.GetFileList());
            dlg.OnCancel();
        });
        EXPECT_EQ(rows, (std::vector<std::string>{"all.tif p   1", "all.tif p   2", "all.tif p   3"})) << bGroup4;
        int nCode = 0;
        ImageShell* pShell = ReadImageFile(written.toUtf8().constData(), &nCode);
        ASSERT_NE(pShell, nullptr);
        EXPECT_EQ(GetShellPageCount(pShell), 3);
        EXPECT_EQ(nCode, bGroup4 ? kImageFormatTiffG4 : kImageFormatTiffNone);
        EXPECT_EQ(GetImageHeight(GetShellPage(pShell, 2)), 9) << "b.tif's page comes last";
        FreeImageShell(pShell);
        EXPECT_EQ(QDir(m_dir.path()).entryList({"tif*.tif"}).size(), 0) << "no temporary file is left";
    }
}

TEST_F(RecognitionDlgTest, OptionsComeFromTheSettingsAndGoBackToThem)
{
    m_owner->SetSettingBool(515, TRUE);
    m_owner->SetSettingBool(529, TRUE);
    m_owner->SetSettingInt(525, 3);
    m_owner->SetSettingInt(513, 5);
    CRecogList list;
    bool bFingeringsEnabled = false;
    bool bTripletsEnabled = true;
    Run(list, [&](CRecognitionDlg& dlg) {
        Ui::CRecognitionDlg* pUI = RecogDlgForm(dlg);
        ASSERT_NE(pUI, nullptr);
        EXPECT_TRUE(pUI->textCheckBox->isChecked());
        EXPECT_TRUE(pUI->ossiasCheckBox->isChecked());
        EXPECT_FALSE(pUI->pedalsCheckBox->isChecked());
        EXPECT_EQ(pUI->voicesComboBox->currentIndex(), 3);
        EXPECT_EQ(pUI->fretboardComboBox->currentText(), "5");
        EXPECT_EQ(pUI->dictionaryComboBox->currentText(), "No Dictionary");
        EXPECT_FALSE(pUI->lyricsCheckBox->isEnabled());
        bFingeringsEnabled = pUI->checkSupressFingerings->isEnabled();
        bTripletsEnabled = pUI->tripletsCheckBox->isEnabled();
        pUI->pedalsCheckBox->setChecked(true);
        pUI->ossiasCheckBox->setChecked(false);
        pUI->linkingComboBox->setCurrentIndex(1);
        pUI->fretboardComboBox->setCurrentIndex(0);
        dlg.OnCancel();
    });
    EXPECT_TRUE(bFingeringsEnabled) << "Supress Fingerings follows Text";
    EXPECT_FALSE(bTripletsEnabled) << "Limit to Triplets follows Tuplets";
    EXPECT_TRUE(m_owner->GetSettingBool(522));
    EXPECT_FALSE(m_owner->GetSettingBool(529));
    EXPECT_TRUE(m_owner->GetSettingBool(515));
    EXPECT_EQ(m_owner->GetSettingInt(524), 1);
    EXPECT_EQ(m_owner->GetSettingInt(513), 10);
}

TEST_F(RecognitionDlgTest, APdfIsListedAsTheConvertedTiffOrOpenedInTheImageEditor)
{
    const QString pdf = m_dir.filePath("Score.pdf");
    {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4");
    }
    const QString converted = m_dir.filePath("converted/Score.tif");
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("converted")));
    PdfToTiffConverter previous = SetPdfToTiffConverter([&](const CString&, CString& strTiff, CWnd*) {
        // The converter chose a TIFF of its own.
        QFile::remove(converted);
        QFile::copy(Tiff("made.tif", 2), converted);
        strTiff = CString(converted.toUtf8().constData());
        return true;
    });
    struct Case
    {
        const char* name;
        bool openInEditor;
        INT_PTR result;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"listed", false, IDOK, {"Score.tif p   1", "Score.tif p   2"}},
        {"remembered: open in the image editor", true, IDCANCEL, {}},
    };
    for (const Case& c : cases) {
        m_owner->SetSettingBool(544, c.openInEditor ? TRUE : FALSE);
        m_owner->SetSettingBool(545, FALSE);
        CRecogList list;
        std::vector<std::string> rows;
        const INT_PTR nResult = Run(list, [&](CRecognitionDlg& dlg) {
            dlg.AddImageFile(CString(pdf.toUtf8().constData()));
            rows = RecogDlgRows(dlg.GetFileList());
            if (!c.openInEditor)
                dlg.OnOK();
        });
        EXPECT_EQ(nResult, c.result) << c.name;
        EXPECT_EQ(rows, c.rows) << c.name;
        if (c.openInEditor) {
            EXPECT_EQ(list.GetCount(), 0) << c.name;
        } else {
            ASSERT_EQ(list.GetCount(), 3) << c.name;
            EXPECT_EQ(std::string(list.GetAt(1)->GetPath().GetString()), converted.toStdString())
                << "the TIFF's path replaces the PDF's";
        }
    }
    SetPdfToTiffConverter(std::move(previous));
}

// The page set the image editor or the scanner leaves with the application.
class RecognitionDlgAppTest : public bvtest::ProfileAppFixture<CBrevisto4App>
{
protected:
    void TearDown() override
    {
        if (m_app)
            SetDoModalAnswerHook({});
        ProfileAppFixture::TearDown();
    }
};

TEST_F(RecognitionDlgAppTest, ThePendingRecognitionImageIsListedWhileItIsSet)
{
    if (!Started())
        return;
    res::RegisterResourceStringTable();
    QTemporaryDir dir;
    const QString path = dir.filePath("scan.tif");
    DibImage* pages[2] = {NewBilevelImage(20, 64), NewBilevelImage(30, 64)};
    for (DibImage* pPage : pages)
        FillImageRect(pPage, 0, 0, 64, GetImageHeight(pPage), 1);
    ASSERT_EQ(SaveImagePages(path.toUtf8().constData(), pages, 2, kImageFormatSaveNone), 0);
    for (DibImage* pPage : pages)
        FreeDibImage(pPage);
    std::vector<std::vector<std::string>> shown;
    SetDoModalAnswerHook([&shown](CDialog& dialog) {
        auto& dlg = static_cast<CRecognitionDlg&>(dialog);
        shown.push_back(RecogDlgRows(dlg.GetFileList()));
        dlg.OnCancel();
    });
    for (const bool bPending : {true, false}) {
        m_app->m_strRecognitionImagePath = bPending ? CString(path.toUtf8().constData()) : CString();
        CRecogList list;
        CRecognitionDlg dlg(&list);
        dlg.DoModal();
    }
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], (std::vector<std::string>{"scan.tif p   1", "scan.tif p   2"}));
    EXPECT_TRUE(shown[1].empty()) << "a later Begin Recognition lists nothing";
}

TEST(RecognitionDlgTexts, TheTextsMadeInCodeAreGerman)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(bv::test::BuildPath("Source/Brevisto4/translations/Brevisto_de.qm")));
    for (const char* text : {"Begin Recognition", "The pages could not be written.",
                             "%1 pages could not be read and were left out."})
        EXPECT_FALSE(translator.translate("CRecognitionDlg", text).isEmpty()) << text;
}

} // namespace
