// The System Report as the score view's step after a recognition runs it:
// the document's statistics in the dialog, the do-not-show choice, and the
// page-image files the image editor gets.
#include "RecognitionReport.h"
#include "SystemReportDlg.h"

#include "ui_CSummaryAfterRecogDlg.h"

#include "IO/Document/ScoreDocumentTestSupport.h"

#include "Score/Model/Part.h"
#include "Score/Model/Score.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace recogreport_test {

using namespace bv;

class RecognitionReportTest : public scoredoctest::ScoreDocumentTest
{
protected:
    void SetUp() override
    {
        scoredoctest::ScoreDocumentTest::SetUp();
        if (Started())
            m_props.RegisterBool(CSummaryAfterRecogDlg::OPTION_SHOW_REPORT, false, true);
    }

    static Ui::CSummaryAfterRecogDlg* FormOfReport(CDialog& dlg)
    {
        return static_cast<Ui::CSummaryAfterRecogDlg*>(dlg.GetDialogWidget()->GetUI()->GetUi());
    }

    static void Press(CDialog& dlg, const QString& caption)
    {
        for (QPushButton* pButton : dlg.GetDialogWidget()->findChildren<QPushButton*>()) {
            if (pButton->text() == caption) {
                QTest::mouseClick(pButton, Qt::LeftButton);
                return;
            }
        }
        ADD_FAILURE() << "no button " << caption.toStdString();
    }
};

TEST_F(RecognitionReportTest, TheReportShowsTheDocumentsStatisticsAndStoresDoNotShowOnlyOnOk)
{
    if (!Started())
        return;
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_TRUE(pDoc);
    pDoc->m_stats = {12, 3, 4, 1, 2, 2, 5, 0};
    const struct
    {
        const char* button;
        int nResult;
        bool bShowAfter;
    } cases[] = {
        {"Open Brevisto file", IDOK, false},
        {"Open Image Editor", 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        m_props.SetOptionBool(CSummaryAfterRecogDlg::OPTION_SHOW_REPORT, TRUE);
        std::string summary;
        const DoModalAnswerHook previous = SetDoModalAnswerHook([&](CDialog& dlg) {
            summary = FormOfReport(dlg)->summaryLabel->text().toStdString();
            FormOfReport(dlg)->checkBox->setChecked(true);
            Press(dlg, c.button);
        });
        EXPECT_EQ(RunRecognitionReport(pDoc.get()), c.nResult);
        SetDoModalAnswerHook(previous);
        EXPECT_EQ(summary.rfind("Number of Systems Found = 12 system(s) found on 3 pages", 0), 0u) << summary;
        EXPECT_EQ(m_props.GetOptionBool(CSummaryAfterRecogDlg::OPTION_SHOW_REPORT) != FALSE, c.bShowAfter);
    }
    EXPECT_EQ(RunRecognitionReport(nullptr), IDCANCEL);
}

// Pages of one multi-page file open the file once; a file that comes back
// after another one is listed again; empty slots are left out.
TEST_F(RecognitionReportTest, EachRunOfPagesFromOneFileListsTheFileOnce)
{
    if (!Started())
        return;
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_TRUE(pDoc);
    PageImageList& images = pDoc->GetScore()->GetPart(0)->GetPageImages();
    const struct
    {
        const char* path;
        int nPage;
    } pageSlots[] = {{"/scans/a.tif", 0}, {"/scans/a.tif", 1}, {"", 0}, {"/scans/a.tif", 2}, {"/scans/b.tif", 0},
                 {"/scans/a.tif", 3}};
    for (int i = 0; i < static_cast<int>(std::size(pageSlots)); ++i)
        images.Set(i, pageSlots[i].path, pageSlots[i].nPage, "", "");
    std::vector<std::string> files;
    for (const CString& strPath : ListPageImageFiles(*pDoc->GetScore()))
        files.emplace_back(strPath.GetString());
    EXPECT_EQ(files, (std::vector<std::string>{"/scans/a.tif", "/scans/b.tif", "/scans/a.tif"}));
    // Without the page-image template nothing opens.
    EXPECT_EQ(OpenPageImagesInEditor({CString("/scans/a.tif")}), 0);
}

} // namespace recogreport_test
