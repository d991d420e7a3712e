// Opens generated scores of four staves and 1, 10 and 100 pages in a score
// window (offscreen platform) and prints, for the score pane, the
// milliseconds of a full paint of the visible page at "100 %" and "200 %",
// of a scroll by one page followed by its paint, and of a paint at the end
// of the score. The budget is 8 ms per visible page at "100 %", whatever the
// page count. The image has the window buffer's format.
// Usage: QT_QPA_PLATFORM=offscreen score_view_bench [passes]
#include "Score/Pagging/ScoreWindow/Brevisto4View.h"

#include "GDI/DC.h"
#include "IO/Document/ScoreDocument.h"
#include "MDIFrameWnd.h"
#include "BVQtWidgets.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"
#include "UI/Fonts/NotationFont.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace bv;

namespace {

constexpr int kStaves = 4;

class BenchMain : public CMDIFrameWnd
{
public:
    BenchMain()
    {
        m_pWindow = new QWidget;
        m_pWindow->resize(1200, 1000);
        m_pArea = new BVQtMdiArea(m_pWindow);
        m_pArea->setGeometry(0, 0, 1200, 1000);
        Attach(m_pWindow);
        m_bOwnsWidget = true;
    }
    QMdiArea* GetMDIClient() const override { return m_pArea; }
    QMdiArea* GetMDIArea() const override { return m_pArea; }

    QWidget* m_pWindow = nullptr;
    QMdiArea* m_pArea = nullptr;
};

// A score of four staves with enough bars for about nPages pages.
CScore* MakeScore(int nPages)
{
    auto* pScore = new CScore;
    CPart* pPart = pScore->InsertPartWithIds(0, 1, 2, 3, 4, 5, 6);
    CSystemManager* pManager = pPart->GetManager();
    while (pManager->GetStaffCount() < kStaves)
        pManager->InsertStaffUndoable(nullptr, OSSIA_NONE, pManager->GetStaffCount());
    const int nBars = nPages * 24;
    while (pManager->GetSystemCount() < nBars)
        pManager->AddSystem(nullptr, pManager->GetSystemCount(), true);
    for (CSystem* pBar : pManager->GetSystems())
        for (int s = 0; s < pBar->GetMeasureCount(); ++s)
            pBar->GetMeasure(s)->ApplyHidden(false);
    return pScore;
}

// CPU time of the calling thread in ms: on a busy machine it varies far
// less than the elapsed time.
double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct Timing
{
    double elapsed = 0.0;
    double cpu = 0.0;
};

Timing PaintMs(CBrevisto4View* pView, QImage& image, int nPasses)
{
    QElapsedTimer timer;
    const double dCpu = ThreadCpuMs();
    timer.start();
    for (int i = 0; i < nPasses; ++i) {
        CDC dc;
        dc.Attach(new QPainter(&image));
        pView->OnDraw(&dc);
        delete dc.Detach();
    }
    return Timing{static_cast<double>(timer.nsecsElapsed()) / 1e6 / nPasses, (ThreadCpuMs() - dCpu) / nPasses};
}

} // namespace

int main(int argc, char** argv)
{
    const int nPasses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QApplication app(argc, argv);
    RegisterNotationFonts();
    auto* pMain = new BenchMain;
    AfxGetModuleState()->m_pMainWnd = pMain;
    pMain->m_pWindow->show();

    for (int nPages : {1, 10, 100}) {
        auto pDoc = std::make_unique<CBrevisto4Doc>();
        pDoc->m_bAutoDelete = FALSE;
        pDoc->TakeScore(MakeScore(nPages));
        pDoc->GetScore()->Repaginate(nullptr);

        auto* pFrame = new CEMFFrame;
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(CBrevisto4View);
        context.m_pCurrentDoc = pDoc.get();
        if (!pFrame->LoadFrame(129, 0xCF8000, pMain, &context)) {
            std::fprintf(stderr, "the score window could not be made\n");
            return 1;
        }
        pMain->m_pArea->addSubWindow(qobject_cast<QMdiSubWindow*>(pFrame->m_hWnd));
        pFrame->InitialUpdateFrame(pDoc.get(), TRUE);
        QCoreApplication::processEvents();

        CBrevisto4View* pView = nullptr;
        for (int i = 0; i < pFrame->GetSplitter().GetPaneCount(); ++i) {
            auto* pPane = dynamic_cast<CBrevisto4View*>(pFrame->GetSplitter().GetPaneAt(i));
            if (pPane && pPane->IsScorePane())
                pView = pPane;
        }
        if (!pView || !pView->GetContext()) {
            std::fprintf(stderr, "no score pane\n");
            return 1;
        }
        CRect rect;
        pView->GetClientRect(&rect);
        QImage image(std::max(1, rect.Width()), std::max(1, rect.Height()), QImage::Format_RGB32);

        const int nScorePages = static_cast<int>(pDoc->GetScore()->GetPages().size());
        const Timing t100 = PaintMs(pView, image, nPasses);
        const double dZoom = pView->GetZoom();
        pView->SetZoom(dZoom * 2.0);
        const Timing t200 = PaintMs(pView, image, nPasses);
        pView->SetZoom(dZoom);

        QElapsedTimer timer;
        const double dCpu = ThreadCpuMs();
        timer.start();
        for (int i = 0; i < nPasses; ++i) {
            pView->OnScrollBy(CSize(0, (i % 2 == 0 ? 1 : -1) * rect.Height()), TRUE);
            PaintMs(pView, image, 1);
        }
        const Timing tScroll{static_cast<double>(timer.nsecsElapsed()) / 1e6 / nPasses, (ThreadCpuMs() - dCpu) / nPasses};

        // The last page: the pages before it must cost nothing.
        pView->OnScrollBy(pView->GetTotalSize(), TRUE);
        const Timing tEnd = PaintMs(pView, image, nPasses);
        std::printf("%3d pages (%d laid out), %dx%d client, ms elapsed (thread cpu): paint %.2f (%.2f) at 100 %%, "
                    "%.2f (%.2f) at 200 %%, scroll by a page and paint %.2f (%.2f), paint at the end %.2f (%.2f)\n",
                    nPages, nScorePages, rect.Width(), rect.Height(), t100.elapsed, t100.cpu, t200.elapsed, t200.cpu,
                    tScroll.elapsed, tScroll.cpu, tEnd.elapsed, tEnd.cpu);
        pFrame->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    AfxGetModuleState()->m_pMainWnd = nullptr;
    delete pMain;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
