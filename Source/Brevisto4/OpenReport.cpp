// A check of the road a user takes to a score, for the end-to-end test: with
// "--report-open=FILE" the program waits until the file named on the command
// line (or, with "--answer-open=PATH", the file that File > Open's dialog is
// answered with) has been opened through the ordinary path, then writes what
// the workspace shows into FILE (JSON) and a grab of the score view into
// FILE.png, and quits. Modal dialogs shown meanwhile (progress windows aside)
// are listed in the report and closed as with Cancel. With "--press-space" as
// well, Space is then pressed twice as a user presses it, on the focused
// window, and the report says whether the opened document played after each
// press. Without the switch nothing of this runs.
#include "OpenReport.h"

#include "BVQtActionManager.h"
#include "BVQtEvents.h"
#include "Brevisto4App.h"
#include "CommonDialogs.h"
#include "Dialog.h"
#include "ProgressDlg.h"
#include "Document/Document.h"
#include "FrameWnd.h"
#include "IO/Document/ScoreDocument.h"
#include "MIDI/Midi.h"
#include "ImageEditor/ImageView.h"
#include "MainFrame.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Score.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Pagging/ScoreWindow/Brevisto4View.h"
#include "StatusBar.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMdiArea>
#include <QToolButton>
#include <QMdiSubWindow>
#include <QTimer>

#include <functional>

namespace bv {

namespace openreport_detail {

constexpr int kCmdFileOpen = 57601;
constexpr int kPollMs = 50;
// Polls of the playing state after a press before it counts as unchanged.
constexpr int kSpacePolls = 100;

// The modal dialogs shown since the switch was read, in order.
QJsonArray& shownDialogs()
{
    static QJsonArray dialogs;
    return dialogs;
}

// What the presses of Space did (--press-space).
QJsonObject& spaceResult()
{
    static QJsonObject result;
    return result;
}

QString optionValue(const QStringList& args, const QString& name)
{
    const QString prefix = name + QLatin1Char('=');
    for (const QString& arg : args) {
        if (arg.startsWith(prefix))
            return arg.mid(prefix.size());
    }
    return QString();
}

// The staff lines of the first line of music on the current page, in the
// coordinates of the view's painted area.
QJsonArray staffLines(CBrevisto4View& view, ScoreEditingContext& context)
{
    QJsonArray staves;
    PageLayout* pPage = context.GetCurrentPage();
    if (!context.EnsureCursor() || !pPage || pPage->GetLines().empty() || !pPage->GetLines().front())
        return staves;
    SystemLayout* pLine = pPage->GetLines().front();
    ScoreDrawContext& draw = context.GetDrawContext();
    const CPoint ptScroll = view.GetScrollPosition();
    const int dx = view.GetLeftBand() - ptScroll.x;
    const int dy = view.GetTopBand() - ptScroll.y;
    const int nWidth = draw.Scaled(pLine->GetContentWidth());
    for (StaffRowLayout* pRow : pLine->GetRows()) {
        if (!pRow)
            continue;
        draw.SetCurrentObject(pRow);
        const StaffGeometry* pStaff = draw.GetCurrentStaffGeometry();
        if (!pStaff)
            continue;
        const int nLeft = draw.Scaled(pStaff->horizontalStart);
        QJsonArray ys;
        const int nLines = (pStaff->topPosition - pStaff->bottomPosition) / 2 + 1;
        for (int i = 0; i < nLines; ++i)
            ys.append(pStaff->topLineY + i * pStaff->lineSpacing + dy);
        QJsonObject staff;
        staff.insert("x0", nLeft + dx);
        staff.insert("x1", nLeft + nWidth + dx);
        staff.insert("lines", ys);
        staff.insert("spacing", pStaff->lineSpacing);
        staves.append(staff);
    }
    return staves;
}

// The rectangle of the current page in the coordinates of the view's painted
// area.
QJsonObject pageRect(CBrevisto4View& view, ScoreEditingContext& context)
{
    QJsonObject page;
    PageLayout* pPage = context.GetCurrentPage();
    if (!context.EnsureCursor() || !pPage || pPage->GetLines().empty() || !pPage->GetLines().front() ||
        pPage->GetLines().front()->GetRows().empty())
        return page;
    // A row of the page makes the page current.
    ScoreDrawContext& draw = context.GetDrawContext();
    draw.SetCurrentObject(pPage->GetLines().front()->GetRows().front());
    const CRect rect = draw.GetPageRect(draw.GetCurrentPage());
    const CPoint ptScroll = view.GetScrollPosition();
    const int dx = view.GetLeftBand() - ptScroll.x;
    const int dy = view.GetTopBand() - ptScroll.y;
    page.insert("x0", rect.left + dx);
    page.insert("y0", rect.top + dy);
    page.insert("x1", rect.right + dx);
    page.insert("y1", rect.bottom + dy);
    page.insert("leftBand", view.GetLeftBand());
    page.insert("topBand", view.GetTopBand());
    return page;
}

// The image editor's view: its document's pages, the status panes and a
// grab of the painted page (FILE.image.png).
void addImageView(QJsonObject& frame, CImageView& view, const QString& path)
{
    CImageDoc* pDoc = view.GetDocument();
    frame.insert("pages", pDoc ? pDoc->GetPageCount() : 0);
    frame.insert("currentPage", pDoc ? pDoc->GetCurrentPageIndex() : -1);
    frame.insert("zoom", view.GetZoomPercent());
    auto* pFrame = dynamic_cast<CFrameWnd*>(view.GetParentFrame());
    QJsonObject panes;
    if (CStatusBarMac* pBar = pFrame ? pFrame->m_pStatusBar : nullptr) {
        for (int i : {1, 2, 3, 9})
            if (QToolButton* pButton = pBar->GetPaneButton(i))
                panes.insert(QString::number(i), pButton->text());
    }
    frame.insert("panes", panes);
    auto* pScroll = qobject_cast<QAbstractScrollArea*>(view.m_hWnd);
    QWidget* pPainted = pScroll ? pScroll->viewport() : view.m_hWnd;
    if (pPainted) {
        const QString grab = path + QStringLiteral(".image.png");
        pPainted->grab().toImage().save(grab);
        frame.insert("grab", grab);
    }
}

void writeReport(const QString& path)
{
    QJsonObject report;
    CBrevisto4App* pApp = GetBrevistoApp();
    CMainFrame* pMain = pApp ? pApp->GetMainFrame() : nullptr;
    QMdiArea* pArea = pMain ? pMain->GetMDIClient() : nullptr;
    QJsonArray frames;
    CBrevisto4View* pShown = nullptr;
    if (pArea) {
        for (QMdiSubWindow* pSub : pArea->subWindowList()) {
            QJsonObject frame;
            auto* pFrame = dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(pSub));
            CView* pView = pFrame ? pFrame->GetActiveView() : nullptr;
            auto* pScoreView = dynamic_cast<CBrevisto4View*>(pView);
            if (pScoreView && !pScoreView->IsScorePane())
                pScoreView = pScoreView->GetOtherPane();
            frame.insert("frame", pFrame ? QString::fromLatin1(pFrame->GetRuntimeClass()->m_lpszClassName) : QString());
            frame.insert("view", pView ? QString::fromLatin1(pView->GetRuntimeClass()->m_lpszClassName) : QString());
            frame.insert("visible", pSub->isVisible());
            CDocument* pDoc = pView ? pView->GetDocument() : nullptr;
            frame.insert("document", pDoc ? QString::fromUtf8(pDoc->GetPathName().GetString()) : QString());
            auto* pScoreDoc = dynamic_cast<CBrevisto4Doc*>(pDoc);
            frame.insert("parts", pScoreDoc && pScoreDoc->GetScore() ? pScoreDoc->GetScore()->GetPartCount() : 0);
            if (auto* pImageView = dynamic_cast<CImageView*>(pView))
                addImageView(frame, *pImageView, path);
            frames.append(frame);
            if (!pShown && pScoreView && pScoreView->GetContext())
                pShown = pScoreView;
        }
    }
    report.insert("frames", frames);
    report.insert("dialogs", shownDialogs());
    if (!spaceResult().isEmpty())
        report.insert("space", spaceResult());
    if (pShown && pShown->m_hWnd) {
        auto* pScroll = qobject_cast<QAbstractScrollArea*>(pShown->m_hWnd);
        QWidget* pPainted = pScroll ? pScroll->viewport() : pShown->m_hWnd;
        const QImage grab = pPainted->grab().toImage();
        grab.save(path + QStringLiteral(".png"));
        report.insert("grab", path + QStringLiteral(".png"));
        report.insert("zoom", pShown->GetZoom());
        report.insert("staves", staffLines(*pShown, *pShown->GetContext()));
        report.insert("page", pageRect(*pShown, *pShown->GetContext()));
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(report).toJson());
}

// The active frame (else the first) and its active view.
struct ActiveFrame
{
    CMainFrame* pMain = nullptr;
    QMdiArea* pArea = nullptr;
    QMdiSubWindow* pSub = nullptr;
    CView* pView = nullptr;
};

ActiveFrame activeFrame()
{
    ActiveFrame active;
    CBrevisto4App* pApp = GetBrevistoApp();
    active.pMain = pApp ? pApp->GetMainFrame() : nullptr;
    active.pArea = active.pMain ? active.pMain->GetMDIClient() : nullptr;
    active.pSub = active.pArea ? active.pArea->activeSubWindow() : nullptr;
    if (!active.pSub && active.pArea && !active.pArea->subWindowList().isEmpty())
        active.pSub = active.pArea->subWindowList().front();
    auto* pFrame = active.pSub ? dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(active.pSub)) : nullptr;
    active.pView = pFrame ? pFrame->GetActiveView() : nullptr;
    return active;
}

// The sequence of the document in the active frame.
CMidi* activeMidi()
{
    CView* pView = activeFrame().pView;
    auto* pDoc = pView ? dynamic_cast<CBrevisto4Doc*>(pView->GetDocument()) : nullptr;
    return pDoc ? pDoc->GetMidi() : nullptr;
}

// Without a window manager (the virtual X server) no window is activated:
// the active frame's view takes the focus as a click into it gives it.
bool focusActiveView()
{
    if (QApplication::focusWidget())
        return false;
    const ActiveFrame active = activeFrame();
    QWidget* pTarget = active.pView && active.pView->m_hWnd ? active.pView->m_hWnd
                                                            : (active.pSub ? active.pSub->widget() : nullptr);
    if (!pTarget || !active.pMain->m_hWnd)
        return false;
    active.pMain->m_hWnd->activateWindow();
    QApplication::setActiveWindow(active.pMain->m_hWnd);
    active.pArea->setActiveSubWindow(active.pSub);
    if (pTarget->focusPolicy() == Qt::NoFocus)
        pTarget->setFocusPolicy(Qt::ClickFocus);
    pTarget->setFocus(Qt::MouseFocusReason);
    return true;
}

// The class of the window that holds the keyboard focus.
QString focusedWindowClass()
{
    for (QWidget* pWidget = QApplication::focusWidget(); pWidget; pWidget = pWidget->parentWidget()) {
        if (CWnd* pWnd = CWnd::FromHandlePermanent(pWidget))
            return QString::fromLatin1(pWnd->GetRuntimeClass()->m_lpszClassName);
    }
    return QString();
}

// A press and release of Space on the focused widget, as the keyboard sends
// it: the application's shortcuts see the press first.
void pressSpace()
{
    QWidget* pTarget = QApplication::focusWidget();
    if (!pTarget)
        return;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(pTarget, &press);
    if (QWidget* pStill = QApplication::focusWidget()) {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(pStill, &release);
    }
}

bool activeIsPlaying()
{
    const CMidi* pMidi = activeMidi();
    return pMidi && pMidi->IsPlaying();
}

// Polls (bounded) until the active document's playing state is bPlaying,
// then calls done with the state seen.
void waitForPlaying(bool bPlaying, int nPolls, std::function<void(bool)> done)
{
    const bool bNow = activeIsPlaying();
    if (bNow == bPlaying || nPolls <= 0) {
        done(bNow);
        return;
    }
    QTimer::singleShot(kPollMs, [bPlaying, nPolls, done]() { waitForPlaying(bPlaying, nPolls - 1, done); });
}

// Space twice on the focused window; the states seen go to the report.
void pressSpaceTwice(std::function<void(QJsonObject)> done)
{
    QJsonObject space;
    space.insert("focusGiven", focusActiveView());
    space.insert("focus", focusedWindowClass());
    QWidget* pFocus = QApplication::focusWidget();
    space.insert("focusWidget", pFocus ? QString::fromLatin1(pFocus->metaObject()->className()) : QString());
    space.insert("sequence", activeMidi() != nullptr);
    space.insert("playingBefore", activeIsPlaying());
    pressSpace();
    waitForPlaying(true, kSpacePolls, [space, done](bool bFirst) mutable {
        space.insert("playingAfterFirst", bFirst);
        pressSpace();
        waitForPlaying(false, kSpacePolls, [space, done](bool bSecond) mutable {
            space.insert("playingAfterSecond", bSecond);
            done(space);
        });
    });
}

// Waits (without blocking) until no file is being read, lets the windows
// settle, then reports and quits.
void reportWhenIdle(const QString& path, int nSettle, bool bSpace)
{
    CBrevisto4App* pApp = GetBrevistoApp();
    if (pApp && pApp->Busy) {
        QTimer::singleShot(kPollMs, [path, bSpace]() { reportWhenIdle(path, 2, bSpace); });
        return;
    }
    if (nSettle > 0) {
        QTimer::singleShot(kPollMs, [path, nSettle, bSpace]() { reportWhenIdle(path, nSettle - 1, bSpace); });
        return;
    }
    if (bSpace) {
        pressSpaceTwice([path](QJsonObject space) {
            spaceResult() = std::move(space);
            reportWhenIdle(path, 0, false);
        });
        return;
    }
    writeReport(path);
    // The main window closes as when the user closes it.
    CMainFrame* pMain = pApp ? pApp->GetMainFrame() : nullptr;
    if (pMain && pMain->m_hWnd)
        pMain->m_hWnd->close();
    else
        QCoreApplication::exit(0);
}

} // namespace openreport_detail

void InstallOpenReport(const QStringList& args)
{
    using namespace openreport_detail;
    const QString report = optionValue(args, QStringLiteral("--report-open"));
    if (report.isEmpty())
        return;
    const QString answer = optionValue(args, QStringLiteral("--answer-open"));
    const bool bSpace = args.contains(QStringLiteral("--press-space"));
    // Before the command line's open runs: a dialog it asks is noted, and
    // left open, which ends it as Cancel does.
    SetDoModalAnswerHook([](CDialog& dialog) {
        // A job's own window is no question: it ends when the job does.
        if (auto* pProgress = dynamic_cast<CProgressDlg*>(&dialog)) {
            while (!pProgress->m_bDone.load())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            return;
        }
        QJsonObject shown;
        shown.insert("class", QString::fromLatin1(dialog.GetRuntimeClass()->m_lpszClassName));
        QWidget* pWidget = dialog.GetDialogWidget();
        shown.insert("title", pWidget ? pWidget->windowTitle() : QString());
        shownDialogs().append(shown);
    });
    // Posted after the command line's own open: the tasks run in order.
    PostTask([report, answer, bSpace]() {
        if (!answer.isEmpty()) {
            SetFileDialogAnswerHook([answer](FileDialogRequest& request) { request.chosen = QStringList{answer}; });
            if (BVQtAction* pAction = BVQtActionManager::Instance()->FindAction(kCmdFileOpen))
                pAction->trigger();
            SetFileDialogAnswerHook({});
        }
        reportWhenIdle(report, 4, bSpace);
    });
}

} // namespace bv
