// The Associate Image Files dialog, run modally through the answering hook
// over an application with a temporary profile and a recording score.
#include "AssociateImagesDlg.h"
#include "PdfToTiff.h"
#include "Progress.h"

#include "ResourceStrings.h"

#include "BVQtWidgets.h"
#include "CommonDialogs.h"
#include "Controls/ListBox.h"
#include "Controls/ListCtrl.h"
#include "Score/Model/Properties.h"
#include "WinApi/WindowFunctions.h"
#include "WinApp.h"
#include "ui_CAssociateDlg.h"
#include "support/ProfileAppFixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QImage>
#include <QTemporaryDir>

#include <tiffio.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace bv;

namespace {

struct AssocTestApp : CWinApp
{
    AssocTestApp(int& argc, char** argv) : CWinApp("Brevisto Associate Test", argc, argv) {}
};

// A score of parts with page counts; records every page image written.
struct AssocRecordingScore : IImageAssociationTarget
{
    // A default Page stands for a score page with no image: empty file name, page 0 of 0. The
    // tests write it as {}.
    struct Page
    {
        std::string file;
        int imagePage = 0;
        int pageCount = 0;
    };
    // The outer index is the part and the inner one the page, both counted from 0. The same pair
    // comes back in SetPageImage.
    std::vector<std::vector<Page>> parts;
    // One tuple for each call, in call order: part, page, file, image page. A removed image shows
    // up as an empty file with image page 0.
    std::vector<std::tuple<int, int, std::string, int>> written;

    // Pages without an image are handed over too, since the dialog shows a row for each page of
    // the score.
    void CollectImageAssociations(CImgList& list) override
    {
        for (int part = 0; part < static_cast<int>(parts.size()); ++part)
            for (int page = 0; page < static_cast<int>(parts[part].size()); ++page) {
                const Page& p = parts[part][page];
                list.AddItem(CString(p.file.c_str()), p.imagePage, p.pageCount, part, page);
            }
    }
    // Only records the call and leaves parts alone, so a test can run the dialog over the same
    // score twice and start from the same pages.
    void SetPageImage(int nPart, int nPage, const CString& strFile, int nImagePage) override
    {
        written.emplace_back(nPart, nPage, std::string(static_cast<LPCSTR>(strFile)), nImagePage);
    }
};

// Returns false only when the file can't be opened for writing. Pages are 8 pixels wide with one
// 8-bit grey sample per pixel, so a row takes 8 bytes.
bool AssocWriteTiff(const QString& path, int nPages)
{
    TIFF* pTiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!pTiff)
        return false;
    unsigned char row[8] = {};
    // Page n is n rows high, so the preview tells which page it shows.
    for (int i = 0; i < nPages; ++i) {
        TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, 8);
        TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, i + 1);
        TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(pTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // Writes i + 1 rows, matching the length set above: the third page has i = 2 and gets rows
        // 0, 1 and 2.
        for (int y = 0; y <= i; ++y)
            TIFFWriteScanline(pTiff, row, static_cast<uint32_t>(y), 0);
        // Closes the current page and starts an empty directory, which is why all the tags are set
        // again on each turn.
        TIFFWriteDirectory(pTiff);
    }
    TIFFClose(pTiff);
    return true;
}

// The page the preview shows (see AssocWriteTiff); 0 for none.
int AssocShownPage(const CPreviewWnd& preview)
{
    // The height counts only while the bitmap is valid; after the preview is emptied the answer is
    // 0, whatever height is stored.
    return preview.BitmapValid ? preview.ImageHeight : 0;
}

// Returns the texts from top to bottom, so one comparison covers their number, wording and order.
std::vector<std::string> AssocListTexts(CListBox& list)
{
    std::vector<std::string> texts;
    for (int i = 0; i < list.GetCount(); ++i) {
        CString s;
        list.GetText(i, s);
        texts.emplace_back(static_cast<LPCSTR>(s));
    }
    return texts;
}

// Column 0 names the score page and column 1 the associated image. The buffer starts zeroed, so a
// cell with nothing written reads as an empty string.
std::string AssocCell(CListCtrl& table, int row, int col)
{
    char buffer[256] = {};
    table.GetItemText(row, col, buffer, sizeof buffer);
    return buffer;
}

class AssociateImagesDlgTest : public bvtest::ProfileAppFixture<AssocTestApp>
{
protected:
    // The base goes first because it starts the application. If that fails, nothing below is
    // replaced, and TearDown has a matching guard.
    void SetUp() override
    {
        ProfileAppFixture::SetUp();
        if (!Started())
            return;
        res::RegisterResourceStringTable();
        // This owner stands in for the global settings during a test. Bool 96 is the state of the
        // preview box: the dialog reads it when it opens and stores it on OK. It starts as true
        // here.
        m_owner = std::make_unique<IPropertiesOwner>();
        m_owner->CreateSettingSet(false);
        m_owner->RegisterBool(96, false, true);
        // GetGlobalApp gives a reference, so the pointer itself is swapped. The earlier one is
        // kept for TearDown.
        m_pPreviousOwner = GetGlobalApp();
        GetGlobalApp() = m_owner.get();
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override
    {
        if (m_app) {
            SetDoModalAnswerHook(m_previousModal);
            SetFileDialogAnswerHook(m_previousFiles);
            // m_owner is freed with the fixture, so the global pointer must stop naming it before
            // then.
            GetGlobalApp() = m_pPreviousOwner;
        }
        ProfileAppFixture::TearDown();
    }

    // Runs the dialog over the score; the action acts on the live dialog.
    INT_PTR Run(AssocRecordingScore& score, int nParts, std::function<void(CAssociateDlg&)> action)
    {
        // The hook is called with the live dialog instead of waiting for a user. The action has to
        // end the dialog itself, through OnOK, OnCancel or a click, and its expectations run while
        // the controls still exist.
        m_previousModal = SetDoModalAnswerHook([&](CDialog& dialog) { action(static_cast<CAssociateDlg&>(dialog)); });
        return RunAssociateImagesDialog(score, nParts);
    }
    void AnswerFiles(QStringList files)
    {
        // The list is captured by value because the hook runs only later, when the dialog asks for
        // files. The hook also checks the request, so each test that loads images covers the
        // filter texts and the empty start folder.
        m_previousFiles = SetFileDialogAnswerHook([files](FileDialogRequest& request) {
            EXPECT_EQ(request.kind, FileDialogRequest::OpenMany);
            EXPECT_EQ(request.selectedFilter, QStringLiteral("Image Files (*.tif *.tiff *.pdf *.bmp)"));
            EXPECT_EQ(request.filters, QStringLiteral("Image Files (*.tif *.tiff *.pdf *.bmp);;All Files (*.*, *)"));
            EXPECT_TRUE(request.startPath.isEmpty());
            request.chosen = files;
        });
    }
    QString Tiff(const QString& name, int nPages)
    {
        const QString path = m_dir.filePath(name);
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(AssocWriteTiff(path, nPages));
        return path;
    }

    std::unique_ptr<IPropertiesOwner> m_owner;
    // Not owned, only remembered so that it can be put back.
    IPropertiesOwner* m_pPreviousOwner = nullptr;
    DoModalAnswerHook m_previousModal;
    FileDialogAnswerHook m_previousFiles;
    // Deletes the folder and the files written in it when the fixture is destroyed.
    QTemporaryDir m_dir;
};

TEST_F(AssociateImagesDlgTest, RowsNamePagesOrPartsAndShowStoredImages)
{
    struct Case
    {
        int parts;
        std::vector<std::string> rows;
    };
    // With a single part the rows leave the part out; with two parts each row names part and page,
    // both counted from 1.
    const std::vector<Case> cases = {{1, {"page 1", "page 2"}}, {2, {"part 1, page 1", "part 1, page 2", "part 2, page 1", "part 2, page 2"}}};
    for (const Case& c : cases) {
        AssocRecordingScore score;
        // Gives every part the same two pages: one showing page 2 of a three-page file, and one
        // without an image. Two parts therefore make four rows.
        score.parts.assign(c.parts, {{"/x/scan.tif", 2, 3}, {}});
        std::vector<std::string> rows, cells;
        Run(score, c.parts, [&](CAssociateDlg& dlg) {
            CListCtrl& table = dlg.GetTable();
            for (int r = 0; r < table.GetItemCount(); ++r) {
                rows.push_back(AssocCell(table, r, 0));
                cells.push_back(AssocCell(table, r, 1));
            }
            // The dialog opens with the first row selected. Other tests rely on that when they
            // associate without choosing a row.
            EXPECT_EQ(table.GetNextItem(-1, LVNI_SELECTED), 0);
            dlg.OnCancel();
        });
        EXPECT_EQ(rows, c.rows);
        ASSERT_EQ(cells.size(), c.rows.size());
        // The folder is dropped, and the page number appears because the stored page count is 3.
        EXPECT_EQ(cells[0], "scan.tif, p. 2");
        EXPECT_EQ(cells[1], "");
        EXPECT_TRUE(score.written.empty());
    }
}

TEST_F(AssociateImagesDlgTest, RowTextsWithAWrongTranslatedMarkerStayReadable)
{
    // Translations whose markers do not fit the page and part numbers.
    SetResourceStringProvider([](UINT id) {
        // 24731 is the text for part and page and 24732 the one for the page alone. One
        // translation asks for a string where a number is passed, the other for two strings where
        // there is one number. Formatting them as they stand would read a number as a pointer, so
        // the expected rows are the built-in English ones.
        if (id == 24731)
            return CString("Teil %s, Seite %d");
        if (id == 24732)
            return CString("Seite %s %s");
        // All other texts still come from the normal table, so only the two row texts differ.
        return res::ResourceStringTable(id);
    });
    struct Case
    {
        int parts;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {1, {"page 1", "page 2"}}, {2, {"part 1, page 1", "part 1, page 2", "part 2, page 1", "part 2, page 2"}}};
    for (const Case& c : cases) {
        AssocRecordingScore score;
        score.parts.assign(c.parts, {{}, {}});
        std::vector<std::string> rows;
        Run(score, c.parts, [&](CAssociateDlg& dlg) {
            CListCtrl& table = dlg.GetTable();
            for (int r = 0; r < table.GetItemCount(); ++r)
                rows.push_back(AssocCell(table, r, 0));
            dlg.OnCancel();
        });
        EXPECT_EQ(rows, c.rows);
    }
    // The provider is global, so the normal table is put back for whatever runs next.
    res::RegisterResourceStringTable();
}

TEST_F(AssociateImagesDlgTest, LoadListsEveryPageAndSkipsUnreadableFiles)
{
    const QString three = Tiff("x.tif", 3);
    const QString one = Tiff("y.tif", 1);
    const QString junk = m_dir.filePath("junk.tif");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length is given because the data holds a zero byte: 4 bytes of a valid little-endian
        // TIFF signature and 7 of text. The file passes for a TIFF at first sight, but its
        // directory can't be read.
        f.write("II*\0garbage", 11);
    }
    // The unreadable file sits between two good ones, so the test also shows that loading goes on
    // after it.
    AnswerFiles({three, junk, one});
    AssocRecordingScore score;
    score.parts = {{{}, {}}};
    std::vector<std::string> texts;
    // -2 is neither a row nor the -1 that means no selection, so a value that was never set can't
    // pass.
    int nCur = -2;
    Run(score, 1, [&](CAssociateDlg& dlg) {
        dlg.OnLoadImage();
        texts = AssocListTexts(dlg.GetImagePageList());
        nCur = dlg.GetImagePageList().GetCurSel();
        dlg.OnCancel();
    });
    // Page numbers are added only for files of several pages; the one-page file is listed by its
    // name alone.
    EXPECT_EQ(texts, (std::vector<std::string>{"x.tif, p. 1", "x.tif, p. 2", "x.tif, p. 3", "y.tif"}));
    EXPECT_EQ(nCur, 0);
    // An unreadable file and a missing one give the same answer, -1.
    EXPECT_EQ(CountImageFilePages(CString(junk.toUtf8().constData())), -1);
    EXPECT_EQ(CountImageFilePages(CString(m_dir.filePath("missing.tif").toUtf8().constData())), -1);
}

TEST_F(AssociateImagesDlgTest, AssociateAdvancesBothSelectionsAndOkWritesPairings)
{
    const QString three = Tiff("x.tif", 3);
    AnswerFiles({three});
    AssocRecordingScore score;
    score.parts = {{{}, {}, {}, {}, {}}};
    Run(score, 1, [&](CAssociateDlg& dlg) {
        // -1 means that no image page is chosen, as opposed to 0 when the score page is missing.
        EXPECT_EQ(dlg.OnAssociate(), -1); // no image page yet
        dlg.OnLoadImage();
        CListCtrl& table = dlg.GetTable();
        // The state is 0 and the mask is the selected bit, which deselects the opening row. Row 2
        // is then the only choice.
        table.SetItemState(0, 0, LVIS_SELECTED);
        table.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
        EXPECT_EQ(dlg.OnAssociate(), 1);
        EXPECT_EQ(AssocCell(table, 2, 1), "x.tif, p. 1");
        // An associated image page leaves the list and the next one moves to the top and is
        // selected. Together with the step to score row 3, this lets repeated calls pair
        // consecutive pages.
        EXPECT_EQ(AssocListTexts(dlg.GetImagePageList()), (std::vector<std::string>{"x.tif, p. 2", "x.tif, p. 3"}));
        EXPECT_EQ(dlg.GetImagePageList().GetCurSel(), 0);
        EXPECT_EQ(table.GetSelectedCount(), 1u);
        EXPECT_EQ(table.GetNextItem(-1, LVNI_SELECTED), 3);
        EXPECT_EQ(dlg.OnAssociate(), 1);
        EXPECT_EQ(AssocCell(table, 3, 1), "x.tif, p. 2");
        dlg.OnOK();
    });
    const std::string file = three.toStdString();
    // Score parts and pages count from 0 and image pages from 1: row 2 got image page 1 and row 3
    // image page 2. The three rows without a pairing are not written.
    EXPECT_EQ(score.written, (std::vector<std::tuple<int, int, std::string, int>>{{0, 2, file, 1}, {0, 3, file, 2}}));
}

TEST_F(AssociateImagesDlgTest, DisassociateEmptiesCellsAndOkRemovesImages)
{
    AssocRecordingScore score;
    score.parts = {{{"/x/a.tif", 1, 1}, {}, {"/x/b.tif", 2, 2}}};
    Run(score, 1, [&](CAssociateDlg& dlg) {
        // One call empties all three rows, although the test selects none of them. Disassociating
        // works on the whole table and not on the selected row.
        dlg.OnDisassociate();
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(AssocCell(dlg.GetTable(), r, 1), "");
        dlg.OnOK();
    });
    // Only pages 0 and 2 had an image to remove. Page 1 was empty before and after, so nothing is
    // written for it.
    EXPECT_EQ(score.written, (std::vector<std::tuple<int, int, std::string, int>>{{0, 0, "", 0}, {0, 2, "", 0}}));
}

TEST_F(AssociateImagesDlgTest, CancelLeavesScoreUntouched)
{
    const QString three = Tiff("x.tif", 3);
    AnswerFiles({three});
    AssocRecordingScore score;
    score.parts = {{{"/x/a.tif", 1, 1}, {}}};
    const INT_PTR result = Run(score, 1, [&](CAssociateDlg& dlg) {
        dlg.OnLoadImage();
        // Loading and associating come first, so there is a real pairing for Cancel to drop.
        dlg.GetTable().SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
        dlg.OnAssociate();
        dlg.OnCancel();
    });
    // 2 is IDCANCEL.
    EXPECT_EQ(result, 2);
    EXPECT_TRUE(score.written.empty());
}

TEST_F(AssociateImagesDlgTest, PreviewBoxFollowsSettingAndIsStoredOnOk)
{
    const QString three = Tiff("x.tif", 3);
    AnswerFiles({three});
    AssocRecordingScore score;
    score.parts = {{{}}};
    Run(score, 1, [&](CAssociateDlg& dlg) {
        dlg.OnLoadImage();
        // The first page of the file is shown.
        EXPECT_TRUE(dlg.GetPreview().BitmapValid);
        // 8 by 1 is the first page as AssocWriteTiff draws it; page 2 would be 2 rows high.
        EXPECT_EQ(dlg.GetPreview().ImageWidth, 8);
        EXPECT_EQ(dlg.GetPreview().ImageHeight, 1);
        auto* pBox = dlg.GetDialogWidget()->findChild<QCheckBox*>("checkBox1");
        ASSERT_NE(pBox, nullptr);
        EXPECT_TRUE(pBox->isChecked());
        // Changing the check mark in code sends the same signal as a click, so the dialog's own
        // handler runs.
        pBox->setChecked(false); // the toggle empties the preview
        EXPECT_FALSE(dlg.GetPreview().BitmapValid);
        dlg.OnOK();
    });
    // The box was cleared before OK, which stored the new state in the setting.
    EXPECT_FALSE(m_owner->GetSettingBool(96));
    // Cancel keeps the stored state.
    Run(score, 1, [&](CAssociateDlg& dlg) {
        // The second dialog opens with the box clear, as it reads the state stored by the first.
        auto* pBox = dlg.GetDialogWidget()->findChild<QCheckBox*>("checkBox1");
        EXPECT_FALSE(pBox->isChecked());
        pBox->setChecked(true);
        dlg.OnCancel();
    });
    EXPECT_FALSE(m_owner->GetSettingBool(96));
}

// The converter is offered the TIFF beside the PDF and may answer with
// another path (a new conversion beside a TIFF already there); the dialog
// lists the pages of the file it answered.
TEST_F(AssociateImagesDlgTest, PdfListsThePagesOfTheTiffTheConverterUsed)
{
    // The upper-case ending checks that a PDF is recognised whatever the case of its extension.
    const QString pdf = m_dir.filePath("Score.PDF");
    const QString elsewhere = m_dir.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The content doesn't matter beyond this, since the converter set below never reads the
        // file.
        f.write("%PDF-1.4");
    }
    std::vector<QString> proposed;
    int nCall = 0;
    // strTiff goes both ways: it arrives as the proposed path and may leave as another one. The
    // first call writes 2 pages at the proposed path; the second writes 3 pages in another folder
    // and answers with that path.
    PdfToTiffConverter previous = SetPdfToTiffConverter([&](const CString& strPdf, CString& strTiff, CWnd*) {
        EXPECT_EQ(QString::fromUtf8(static_cast<LPCSTR>(strPdf)), pdf);
        proposed.push_back(QString::fromUtf8(static_cast<LPCSTR>(strTiff)));
        if (nCall++ == 0)
            return AssocWriteTiff(proposed.back(), 2);
        const QString other = elsewhere + QStringLiteral("/Score.tif");
        strTiff = CString(other.toUtf8().constData());
        return AssocWriteTiff(other, 3);
    });
    // The same PDF is chosen twice so that the converter is asked twice in one load.
    AnswerFiles({pdf, pdf});
    AssocRecordingScore score;
    score.parts = {{{}}};
    std::vector<std::string> texts;
    Run(score, 1, [&](CAssociateDlg& dlg) {
        dlg.OnLoadImage();
        texts = AssocListTexts(dlg.GetImagePageList());
        dlg.OnCancel();
    });
    // Put back before the assertions, because a failed ASSERT returns at once and would leave a
    // converter that refers to this test's locals.
    SetPdfToTiffConverter(std::move(previous));

    ASSERT_EQ(proposed.size(), 2u);
    // The proposal keeps folder and base name and swaps the extension for .tif.
    EXPECT_EQ(proposed[0], m_dir.filePath("Score.tif"));
    // Two entries from the first answer and three from the second. Only file names are shown, so
    // pages 1 and 2 appear twice although they come from different files.
    EXPECT_EQ(texts, (std::vector<std::string>{"Score.tif, p. 1", "Score.tif, p. 2", "Score.tif, p. 1", "Score.tif, p. 2",
                                               "Score.tif, p. 3"}));
}

TEST_F(AssociateImagesDlgTest, PdfWithoutConverterReportsAndAddsNothing)
{
    const QString pdf = m_dir.filePath("a.pdf");
    {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    int nBoxes = 0;
    // Counts each message box and answers it with OK, so none waits for a user.
    MessageBoxAnswerHook previousBox = SetMessageBoxAnswerHook([&](QMessageBox&) {
        ++nBoxes;
        return IDOK;
    });
    // The program's converter runs; none lies beside this test.
    const QString previousFolder = SetPdfConverterFolder(m_dir.path());
    // The flag is a static shared by all progress runs, so its earlier value is kept and put back
    // after the dialog.
    const bool bWasInline = CProgressInterface::s_bRunInline;
    CProgressInterface::s_bRunInline = true;
    AnswerFiles({pdf});
    AssocRecordingScore score;
    score.parts = {{{}}};
    int nCount = -1;
    Run(score, 1, [&](CAssociateDlg& dlg) {
        dlg.OnLoadImage();
        nCount = dlg.GetImagePageList().GetCount();
        dlg.OnCancel();
    });
    CProgressInterface::s_bRunInline = bWasInline;
    SetPdfConverterFolder(previousFolder);
    SetMessageBoxAnswerHook(std::move(previousBox));
    EXPECT_EQ(nCount, 0);
    // One PDF that can't be converted gives exactly one message, and the list stays empty.
    EXPECT_EQ(nBoxes, 1);
}

TEST_F(AssociateImagesDlgTest, FormPlacesEveryControlWithItsId)
{
    struct Cell
    {
        const char* name;
        // Compared with the exact class name that Qt reports, namespace included, so a subclass of
        // the named widget would not match.
        const char* kind;
        // In the order in which QGridLayout::getItemPosition returns them: position first, then
        // the cells spanned.
        int row, column, rows, columns;
        const char* text; // label or button text; null for none
        int id;           // 0: no control id
    };
    const std::vector<Cell> cells = {
        {"static0", "QLabel", 0, 0, 1, 2, "Select ENF page to associate:", 0},
        {"checkBox1", "QCheckBox", 0, 3, 1, 1, "Preview", 1040},
        {"tableWidget1", "QTableWidget", 1, 0, 1, 3, nullptr, 1121},
        {"previewFrame", "bv::BVQtPaintFrame", 1, 3, 5, 1, nullptr, 1119},
        {"static1", "QLabel", 2, 1, 1, 1, "Select image page to associate:", 0},
        {"pushButton2", "QPushButton", 3, 0, 1, 1, "Associate", 1025},
        {"listWidget1", "QListWidget", 3, 1, 3, 2, nullptr, 1120},
        {"pushButton1", "QPushButton", 4, 0, 1, 1, "Load Image ->", 1024},
        {"pushButton3", "QPushButton", 6, 0, 1, 2, "Disassociate image to ENF", 1026},
        {"buttonBox", "QDialogButtonBox", 6, 3, 1, 1, nullptr, 0},
    };
    {
        // The form's own size, before the dialog fits it to its layout.
        QDialog bare;
        // Sets the form up on a plain QDialog, where the size is still the designed 932 by 518.
        Ui::CAssociateDlg form;
        form.setupUi(&bare);
        EXPECT_EQ(bare.size(), QSize(932, 518));
    }
    AssocRecordingScore score;
    score.parts = {{{}}};
    Run(score, 1, [&](CAssociateDlg& dlg) {
        QWidget* w = dlg.GetDialogWidget();
        // A failed ASSERT in here leaves only this lambda and not the whole test.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->objectName(), "CAssociateDlg");
        EXPECT_EQ(w->windowTitle(), "Associate Image Files");
        auto* grid = w->findChild<QGridLayout*>("gridLayout");
        ASSERT_NE(grid, nullptr);
        for (const Cell& c : cells) {
            SCOPED_TRACE(c.name);
            QWidget* child = w->findChild<QWidget*>(c.name);
            ASSERT_NE(child, nullptr);
            EXPECT_STREQ(child->metaObject()->className(), c.kind);
            // indexOf gives -1 for a widget that isn't placed directly in this grid, so a control
            // moved into a nested layout fails here.
            const int index = grid->indexOf(child);
            ASSERT_GE(index, 0);
            int row = -1, column = -1, rows = -1, columns = -1;
            grid->getItemPosition(index, &row, &column, &rows, &columns);
            EXPECT_EQ(std::make_tuple(row, column, rows, columns), std::make_tuple(c.row, c.column, c.rows, c.columns));
            if (c.text) {
                // Labels and buttons have no common text function, so the label cast is tried
                // first. A table row with a text must therefore name one of these two kinds.
                const QString text = qobject_cast<QLabel*>(child) ? qobject_cast<QLabel*>(child)->text()
                                                                  : qobject_cast<QAbstractButton*>(child)->text();
                EXPECT_EQ(text, QString::fromUtf8(c.text));
            }
            if (c.id) {
                // The id has to lead to this very widget: the window's handle is the widget
                // pointer itself.
                CWnd* item = dlg.GetDlgItem(c.id);
                ASSERT_NE(item, nullptr);
                EXPECT_EQ(item->m_hWnd, child);
            }
        }
        // The two spacers.
        std::vector<std::tuple<int, int, int, int>> spacers;
        // Spacers have no object name to look up, so the grid is walked and they come out in the
        // order they were added. Each tuple is row, column, width and height.
        for (int i = 0; i < grid->count(); ++i)
            if (QSpacerItem* spacer = grid->itemAt(i)->spacerItem()) {
                int row = -1, column = -1, rows = -1, columns = -1;
                grid->getItemPosition(i, &row, &column, &rows, &columns);
                spacers.emplace_back(row, column, spacer->sizeHint().width(), spacer->sizeHint().height());
            }
        EXPECT_EQ(spacers, (std::vector<std::tuple<int, int, int, int>>{{5, 0, 20, 40}, {6, 2, 40, 20}}));

        auto* table = w->findChild<QTableWidget*>("tableWidget1");
        ASSERT_EQ(table->columnCount(), 2);
        EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "ENF");
        EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "Associated Image");
        EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
        auto* frame = w->findChild<BVQtPaintFrame*>("previewFrame");
        EXPECT_EQ(frame->frameShape(), QFrame::StyledPanel);
        EXPECT_EQ(frame->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
        EXPECT_EQ(frame->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
        // The frame paints through the preview window.
        EXPECT_EQ(frame->GetOwner(), &dlg.GetPreview());
        auto* list = w->findChild<QListWidget*>("listWidget1");
        EXPECT_EQ(list->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
        EXPECT_EQ(list->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
        auto* box = w->findChild<QDialogButtonBox*>("buttonBox");
        EXPECT_EQ(box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        dlg.OnCancel();
    });
}

TEST_F(AssociateImagesDlgTest, ClickingTheControlsRunsEachHandlerOnce)
{
    const QString three = Tiff("x.tif", 3);
    AnswerFiles({three});
    AssocRecordingScore score;
    score.parts = {{{}, {}, {}}};
    const INT_PTR result = Run(score, 1, [&](CAssociateDlg& dlg) {
        QWidget* w = dlg.GetDialogWidget();
        // The controls are clicked here instead of calling the handlers, so the path from the Qt
        // signal to the handler is covered as well.
        w->findChild<QPushButton*>("pushButton1")->click();
        EXPECT_EQ(dlg.GetImagePageList().GetCount(), 3);
        EXPECT_EQ(AssocShownPage(dlg.GetPreview()), 1);

        // Uses the opening choices: score row 0 and the first image page loaded.
        w->findChild<QPushButton*>("pushButton2")->click();
        EXPECT_EQ(AssocCell(dlg.GetTable(), 0, 1), "x.tif, p. 1");
        EXPECT_EQ(AssocCell(dlg.GetTable(), 1, 1), "");
        EXPECT_EQ(AssocListTexts(dlg.GetImagePageList()), (std::vector<std::string>{"x.tif, p. 2", "x.tif, p. 3"}));
        EXPECT_EQ(dlg.GetTable().GetNextItem(-1, LVNI_SELECTED), 1);

        // Choosing an entry shows its page.
        w->findChild<QListWidget*>("listWidget1")->setCurrentRow(1);
        // Page 1 was taken off the list, so row 1 is now page 3, which is 3 rows high.
        EXPECT_EQ(AssocShownPage(dlg.GetPreview()), 3);
        w->findChild<QCheckBox*>("checkBox1")->click();
        EXPECT_FALSE(dlg.GetPreview().BitmapValid);
        w->findChild<QCheckBox*>("checkBox1")->click();
        // Switching the preview back on shows the entry still selected in the list and not the
        // first one.
        EXPECT_EQ(AssocShownPage(dlg.GetPreview()), 3);

        w->findChild<QPushButton*>("pushButton3")->click();
        EXPECT_EQ(AssocCell(dlg.GetTable(), 0, 1), "");
        w->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    // 1 is IDOK.
    EXPECT_EQ(result, 1);
    // The disassociated page is written back empty; untouched pages are not.
    EXPECT_EQ(score.written, (std::vector<std::tuple<int, int, std::string, int>>{{0, 0, "", 0}}));
}

// Counts the calls of each control handler and runs it.
struct AssocCountingDlg : CAssociateDlg
{
    int updates = 0, toggles = 0, loads = 0, associates = 0, disassociates = 0;
    // Being virtual, this also counts refreshes that the base class's other handlers ask for. A
    // single user action can thus raise two counters.
    void UpdatePreview() override
    {
        ++updates;
        CAssociateDlg::UpdatePreview();
    }
    void OnPreviewToggled() override
    {
        ++toggles;
        CAssociateDlg::OnPreviewToggled();
    }
    void OnLoadImage() override
    {
        ++loads;
        CAssociateDlg::OnLoadImage();
    }
    int OnAssociate() override
    {
        ++associates;
        // The result has to be passed on: callers tell from it whether a pairing was made.
        return CAssociateDlg::OnAssociate();
    }
    void OnDisassociate() override
    {
        ++disassociates;
        CAssociateDlg::OnDisassociate();
    }
};

// Every control reaches its handler through the message map exactly once,
// whether Qt reports the control's signal or a message names the control.
TEST_F(AssociateImagesDlgTest, ControlsReachTheirHandlersOnceThroughTheMessageMap)
{
    const QString three = Tiff("x.tif", 3);
    AnswerFiles({three});
    // RunAssociateImagesDialog would not create the counting class, so the dialog is built here,
    // and the test fills in the part count and the three empty score pages.
    AssocCountingDlg dlg;
    dlg.m_nPartCount = 1;
    for (int page = 0; page < 3; ++page)
        dlg.m_imgList.AddItem(CString(), 0, 0, 0, page);
    // The hook captures nothing and reaches the dialog through its argument. The cast holds
    // because the DoModal call at the end of the test is made on the counting dialog.
    m_previousModal = SetDoModalAnswerHook([](CDialog& dialog) {
        auto& live = static_cast<AssocCountingDlg&>(dialog);
        QWidget* w = live.GetDialogWidget();
        ASSERT_NE(w, nullptr);
        // The order is updates, toggles, loads, associates, disassociates. The indexes 2 and 3
        // used below depend on it.
        auto counts = [&live]() {
            return std::vector<int>{live.updates, live.toggles, live.loads, live.associates, live.disassociates};
        };
        // Subtracts an earlier snapshot, so each step is judged by its own calls. Taking {3, 0, 1,
        // 0, 0} from {4, 1, 1, 0, 0} leaves {1, 1, 0, 0, 0}.
        auto delta = [&](const std::vector<int>& before) {
            std::vector<int> now = counts();
            for (size_t i = 0; i < now.size(); ++i)
                now[i] -= before[i];
            return now;
        };

        std::vector<int> before = counts();
        w->findChild<QPushButton*>("pushButton1")->click();
        // Only the load counter is fixed here; how often loading refreshes the preview is left
        // open.
        EXPECT_EQ(delta(before)[2], 1) << "load";
        ASSERT_EQ(live.GetImagePageList().GetCount(), 3);

        before = counts();
        w->findChild<QListWidget*>("listWidget1")->setCurrentRow(2);
        EXPECT_EQ(delta(before), (std::vector<int>{1, 0, 0, 0, 0})) << "selection change";
        EXPECT_EQ(AssocShownPage(live.GetPreview()), 3);

        before = counts();
        w->findChild<QCheckBox*>("checkBox1")->click();
        // One click gives one toggle and one refresh. A second binding of the same control would
        // show up as a 2.
        EXPECT_EQ(delta(before), (std::vector<int>{1, 1, 0, 0, 0})) << "preview box";

        before = counts();
        w->findChild<QPushButton*>("pushButton2")->click();
        EXPECT_EQ(delta(before)[3], 1) << "associate";
        EXPECT_EQ(live.GetImagePageList().GetCount(), 2);

        before = counts();
        w->findChild<QPushButton*>("pushButton3")->click();
        EXPECT_EQ(delta(before), (std::vector<int>{1, 0, 0, 0, 1})) << "disassociate";

        // The same commands as messages: associating drops the handler's result.
        live.GetImagePageList().SetCurSel(0);
        // Associating needs an image page and a score row, so both are chosen by hand before the
        // message is sent.
        live.GetTable().SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
        before = counts();
        // The low word of WPARAM is the control id and the high word the notification code, so
        // this stands for a click on button 1025.
        EXPECT_EQ(live.WindowProc(WM_COMMAND, MAKEWPARAM(1025, 0), 0), 1);
        EXPECT_EQ(delta(before)[3], 1);
        // Two entries were left after the first association and one more goes now. Disassociating
        // in between did not bring an image page back to the list.
        EXPECT_EQ(live.GetImagePageList().GetCount(), 1);
        before = counts();
        live.WindowProc(WM_COMMAND, MAKEWPARAM(1120, 1), reinterpret_cast<LPARAM>(live.GetImagePageList().m_hWnd));
        EXPECT_EQ(delta(before), (std::vector<int>{1, 0, 0, 0, 0})) << "the list's selection change";
        // Another notification of the list is not a selection change.
        before = counts();
        // Code 2 is a list box's double click, for which the dialog's map has no entry, so no
        // counter may move.
        live.WindowProc(WM_COMMAND, MAKEWPARAM(1120, 2), reinterpret_cast<LPARAM>(live.GetImagePageList().m_hWnd));
        EXPECT_EQ(delta(before), (std::vector<int>{0, 0, 0, 0, 0})) << "a double click";
        live.OnCancel();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(AssociateImagesDlgTest, AssociateNeedsBothChoicesAndStopsAtTheEnds)
{
    const QString one = Tiff("y.tif", 1);
    AnswerFiles({one});
    AssocRecordingScore score;
    score.parts = {{{}, {}}};
    Run(score, 1, [&](CAssociateDlg& dlg) {
        dlg.OnLoadImage();
        CListCtrl& table = dlg.GetTable();
        table.SetItemState(0, 0, LVIS_SELECTED);
        // An image page is selected here but no score row, which gives 0 and leaves list and table
        // as they were.
        EXPECT_EQ(dlg.OnAssociate(), 0); // no score page chosen
        EXPECT_EQ(dlg.GetImagePageList().GetCount(), 1);
        EXPECT_EQ(AssocCell(table, 0, 1), "");

        // The last score row with the last image page.
        table.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
        EXPECT_EQ(dlg.OnAssociate(), 1);
        EXPECT_EQ(AssocCell(table, 1, 1), "y.tif");
        // Behind the last row there is nothing to move to, and the selection ends up empty instead
        // of wrapping round to the top.
        EXPECT_EQ(table.GetSelectedCount(), 0u);
        EXPECT_EQ(dlg.GetImagePageList().GetCount(), 0);
        EXPECT_EQ(dlg.GetImagePageList().GetCurSel(), -1);
        EXPECT_FALSE(dlg.GetPreview().BitmapValid);
        // Neither a score row nor an image page is chosen now. The answer is -1 and not 0, so the
        // missing image page takes precedence.
        EXPECT_EQ(dlg.OnAssociate(), -1);
        dlg.OnOK();
    });
    // Image page 1 is written although the cell showed only the file name.
    EXPECT_EQ(score.written, (std::vector<std::tuple<int, int, std::string, int>>{{0, 1, one.toStdString(), 1}}));
}

TEST_F(AssociateImagesDlgTest, ClosingFreesTheUnusedImagePages)
{
    const QString three = Tiff("x.tif", 3);
    AnswerFiles({three});
    AssocRecordingScore score;
    score.parts = {{{}}};
    Run(score, 1, [&](CAssociateDlg& dlg) {
        dlg.OnLoadImage();
        CListBox& list = dlg.GetImagePageList();
        ASSERT_EQ(list.GetCount(), 3);
        // A non-zero item value means the entry still holds its image page; freeing sets the value
        // to 0.
        EXPECT_NE(list.GetItemData(0), 0u);
        // The return value counts the entries visited and not those freed, which is why the second
        // pass gives 3 as well.
        EXPECT_EQ(dlg.DeleteImagePageItems(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(list.GetItemData(i), 0u);
        // The entries hold nothing now: a second pass frees nothing twice.
        EXPECT_EQ(dlg.DeleteImagePageItems(), 3);
        // The opening row is still selected, and so is an image entry. The 0 comes from that entry
        // holding no image page any more, and associating has to cope with this.
        EXPECT_EQ(dlg.OnAssociate(), 0);
        dlg.OnCancel();
    });
}

// Reads the image page list as its window goes away.
struct AssocEndedDlg : CAssociateDlg
{
    // -1 stays in place if OnDestroy never runs, so the test can tell that from an empty list.
    int entries = -1;
    int stillOwned = -1;
    void OnDestroy() override
    {
        // Read before the base handler is called, while the list box still exists.
        entries = GetImagePageList().GetCount();
        stillOwned = 0;
        // Adds 1 for each entry whose value is not 0, that is, each one still holding an image
        // page.
        for (int i = 0; i < entries; ++i)
            stillOwned += GetImagePageList().GetItemData(i) != 0;
        CAssociateDlg::OnDestroy();
    }
};

TEST_F(AssociateImagesDlgTest, EndingWithoutOkOrCancelStillFreesImagePages)
{
    const QString three = Tiff("x.tif", 3);
    AnswerFiles({three});
    // The dialog object outlives DoModal, so the numbers noted in OnDestroy can be read
    // afterwards.
    AssocEndedDlg dlg;
    dlg.m_imgList.AddItem(CString(), 0, 0, 0, 0);
    m_previousModal = SetDoModalAnswerHook([](CDialog& dialog) {
        auto& live = static_cast<AssocEndedDlg&>(dialog);
        live.OnLoadImage();
        // Ends the dialog directly, so neither OnOK nor OnCancel runs and the freeing can't depend
        // on them.
        live.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // The three entries were still in the list when the window went away, so the 0 below means
    // they were freed and not that the list was empty.
    EXPECT_EQ(dlg.entries, 3);
    EXPECT_EQ(dlg.stillOwned, 0);
}

TEST_F(AssociateImagesDlgTest, PageCountOfUnreadableFilesIsBelowOne)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    // The files range from no bytes at all to a full 8-byte TIFF header. The last one needs an
    // explicit length because of its zero byte; its big-endian directory offset, 0xFFFFFFFF,
    // points far beyond the end of the file.
    const std::vector<Case> cases = {
        {"empty.tif", QByteArray()},
        {"short.tif", QByteArray("II")},
        {"text.tif", QByteArray("hello world")},
        {"bad.bmp", QByteArray("BMgarbage")},
        {"badtiff.tif", QByteArray("MM\0*\xff\xff\xff\xff", 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_dir.filePath(c.name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        // Closing writes out the buffered bytes before the file is opened again by name.
        f.close();
        // Anything below 1 will do, so the test doesn't depend on whether a format reports 0 or
        // -1.
        EXPECT_LT(CountImageFilePages(CString(path.toUtf8().constData())), 1);
    }
    // A real black-and-white BMP is one page.
    const QString bmp = m_dir.filePath("one.bmp");
    // Format_Mono holds one bit per pixel, so the saved BMP is a true two-colour file.
    QImage image(4, 4, QImage::Format_Mono);
    image.fill(0);
    ASSERT_TRUE(image.save(bmp, "BMP"));
    EXPECT_EQ(CountImageFilePages(CString(bmp.toUtf8().constData())), 1);
    EXPECT_EQ(CountImageFilePages(CString(Tiff("five.tif", 5).toUtf8().constData())), 5);
}

} // namespace
