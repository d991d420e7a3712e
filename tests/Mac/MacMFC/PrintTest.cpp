// The print loop: page order, page count of the output, the continue flag
// and the print dialog through the common dialogs' answering hook.
#include "CommonDialogs.h"
#include "GDI/DC.h"
#include "Print.h"
#include "View.h"

#include "support/ScopedGuiApp.h"

#include <QDialog>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace bv;

namespace {

// A view that prints into a file without the dialog and records its pages.
class PrintTestView : public CView
{
public:
    void OnDraw(CDC*) override {}
    // Fills in the range before DoPreparePrinting, so the later steps work with the test's values.
    // From and to may be left at 0, which ends up as the whole range.
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override
    {
        pInfo->SetMinPage(1);
        pInfo->SetMaxPage(m_nMaxPage);
        pInfo->SetFromPage(m_nFrom);
        pInfo->SetToPage(m_nTo);
        return DoPreparePrinting(pInfo);
    }
    BOOL SkipPrintDialog(CPrintInfo*) override { return m_bSkipDialog; }
    CString GetPrintFileName() override { return m_strFile; }
    void OnBeginPrinting(CDC* pDC, CPrintInfo*) override
    {
        ++m_nBegins;
        // Taken here because the DC belongs to the running print job and cannot be asked after
        // OnFilePrint has returned.
        m_bPrintingSeen = pDC && pDC->IsPrinting();
    }
    // Records the page number instead of drawing, so m_pages holds the order in which the loop
    // asked for pages.
    void OnPrint(CDC*, CPrintInfo* pInfo) override { m_pages.push_back(pInfo->m_nCurPage); }
    void OnEndPrinting(CDC*, CPrintInfo*) override { ++m_nEnds; }

    UINT m_nMaxPage = 3;
    UINT m_nFrom = 0;
    UINT m_nTo = 0;
    BOOL m_bSkipDialog = TRUE;
    CString m_strFile;
    std::vector<UINT> m_pages;
    int m_nBegins = 0;
    int m_nEnds = 0;
    bool m_bPrintingSeen = false;
};

// Pages of a PDF written by Qt ("/Type /Page" objects, not "/Pages").
int PrintTestPdfPageCount(const QString& path)
{
    QFile file(path);
    // The caller gets -1 for a file that cannot be opened, which differs from a readable file
    // without pages.
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray data = file.readAll();
    int nCount = 0;
    for (qsizetype at = data.indexOf("/Type /Page"); at >= 0; at = data.indexOf("/Type /Page", at + 1)) {
        // The search text is 11 bytes long and also begins "/Type /Pages", the node that groups
        // pages. Comparing 12 bytes drops those hits, so three pages under one node count as 3,
        // not 4.
        if (data.mid(at, 12) != "/Type /Pages")
            ++nCount;
    }
    return nCount;
}

} // namespace

TEST(PrintLoopTest, BackwardRangePrintsThreeTwoOneIntoThreePdfPages)
{
    // Qt's printing needs an application object, so it is made first and, as the first local,
    // destroyed last.
    bvtest::ScopedGuiApp app;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("out.pdf");
    PrintTestView view;
    view.m_nFrom = 3;
    view.m_nTo = 1;
    view.m_strFile = path.toUtf8().constData();
    view.OnFilePrint();
    EXPECT_EQ(view.m_pages, (std::vector<UINT>{3, 2, 1}));
    EXPECT_EQ(view.m_nBegins, 1);
    EXPECT_TRUE(view.m_bPrintingSeen);
    EXPECT_EQ(view.m_nEnds, 1);
    EXPECT_EQ(PrintTestPdfPageCount(path), 3);
}

TEST(PrintLoopTest, RangesAreClampedAndZeroMeansWholeRange)
{
    bvtest::ScopedGuiApp app;
    QTemporaryDir dir;
    struct Case
    {
        UINT nFrom;
        UINT nTo;
        std::vector<UINT> expected;
    };
    // With the maximum of 3, 0 to 0 becomes 1 to 3, 2 to 9 is cut to 2 to 3, and equal ends print
    // a single page.
    const Case cases[] = {
        {0, 0, {1, 2, 3}},
        {2, 9, {2, 3}},
        {3, 3, {3}},
    };
    int n = 0;
    for (const Case& c : cases) {
        PrintTestView view;
        view.m_nFrom = c.nFrom;
        view.m_nTo = c.nTo;
        // Each case gets its own file, so no case writes over the output of an earlier one.
        view.m_strFile = dir.filePath(QString("range%1.pdf").arg(n++)).toUtf8().constData();
        view.OnFilePrint();
        EXPECT_EQ(view.m_pages, c.expected) << "from " << c.nFrom << " to " << c.nTo;
    }
}

TEST(PrintLoopTest, UnknownPageCountPrintsOnlyTheFirstPage)
{
    bvtest::ScopedGuiApp app;
    QTemporaryDir dir;
    PrintTestView view;
    // 0xFFFF is also the maximum of a fresh CPrintInfo and stands for an unknown count. The loop
    // must not run on to it; OnPrepareDC clears the continue flag on page 2.
    view.m_nMaxPage = 0xFFFF;
    view.m_strFile = dir.filePath("unknown.pdf").toUtf8().constData();
    view.OnFilePrint();
    EXPECT_EQ(view.m_pages, (std::vector<UINT>{1}));
    EXPECT_EQ(view.m_nEnds, 1);
}

TEST(PrintLoopTest, NoFileNameMeansNoPrinting)
{
    bvtest::ScopedGuiApp app;
    PrintTestView view;
    // The dialog is skipped and m_strFile is still empty, so there is no target. Begin and end
    // must both stay uncalled.
    view.OnFilePrint();
    EXPECT_TRUE(view.m_pages.empty());
    EXPECT_EQ(view.m_nBegins, 0);
    EXPECT_EQ(view.m_nEnds, 0);
}

TEST(PrintLoopTest, CancelledDialogStopsBeforeAnyPage)
{
    bvtest::ScopedGuiApp app;
    int nAsked = 0;
    // The hook answers in place of the user. It refers to the local nAsked, so it has to be
    // replaced before this test returns.
    CommonDialogAnswerHook previous = SetCommonDialogAnswerHook([&nAsked](QDialog&) {
        ++nAsked;
        return static_cast<int>(QDialog::Rejected);
    });
    PrintTestView view;
    view.m_bSkipDialog = FALSE;
    view.OnFilePrint();
    // Put back before the checks, so that a failing one cannot leave the hook in place.
    SetCommonDialogAnswerHook(previous);
    EXPECT_EQ(nAsked, 1);
    EXPECT_TRUE(view.m_pages.empty());
    EXPECT_EQ(view.m_nEnds, 0);
}

TEST(PrintLoopTest, PrintRecordStartsWithWholeRangeOnPageOne)
{
    bvtest::ScopedGuiApp app;
    CPrintInfo info;
    EXPECT_EQ(info.GetMinPage(), 1u);
    EXPECT_EQ(info.GetMaxPage(), 0xFFFFu);
    EXPECT_EQ(info.m_nCurPage, 1u);
    EXPECT_TRUE(info.m_bContinuePrinting);
    ASSERT_NE(info.GetPrinter(), nullptr);
    // The view's prepare step keeps printing only on page 1 while the page
    // count is unknown.
    PrintTestView view;
    CDC dc;
    info.m_nCurPage = 2;
    // The qualified call runs CView's own step, whatever the test class may override. Page 2 with
    // an unknown maximum clears the flag.
    view.CView::OnPrepareDC(&dc, &info);
    EXPECT_FALSE(info.m_bContinuePrinting);
    info.SetMaxPage(5);
    // The flag is worked out anew on each call, not just cleared: page 2 lies within the known 5
    // pages, so it goes back to TRUE.
    view.CView::OnPrepareDC(&dc, &info);
    EXPECT_TRUE(info.m_bContinuePrinting);
}
