// The end-to-end driver of Brevisto-e2e, the program built for the
// end-to-end tests: the program's own main and libraries with this file,
// which registers itself as the start-up hook (see the end of the file). The
// program users start holds none of it.
//
// A check of the road a user takes to a score: with
// "--report-open=FILE" the program waits until the file named on the command
// line (or, with "--answer-open=PATH", the file that File > Open's dialog is
// answered with) has been opened through the ordinary path, then writes what
// the workspace shows into FILE (JSON) and a grab of the score view into
// FILE.png, and quits. Modal dialogs shown meanwhile (progress windows aside)
// are listed in the report and closed as with Cancel. With "--press-space" as
// well, Space is then pressed twice as a user presses it, on the focused
// window, and the report says whether the opened document played after each
// press. With "--play-to-end" Space is pressed once and the program waits
// until the piece has played to its end; the report lists the notes of the
// document's sequence. With "--save-mp3=PATH" the score view's "Save as
// MP3" runs with its file dialog answered with PATH. With "--click-pane=N"
// the status bar's pane N of the active frame is clicked once the file is
// open. With "--fit-to-page" Format Score runs on the active score view and
// its dialog is answered with "Fit to page"; the report gives the undo
// entries, the part's page set-up, the pages' usable sizes and the scaled
// lengths of the first bar, with the windows shown meanwhile, then the same
// after one Undo. With "--open-midi-view=ID" the document command ID (the
// event list or the overview) runs once the file is open, with the "MIDI
// Views" dialog answered OK; the report gives each MIDI view's rows (the
// event list's cell texts, the overview's note bars) and a grab of it.
// With "--choose-menu=MENU/ENTRY" the entry of the main window's menu bar
// (texts as the menus show them, "&" included) is chosen once the file is
// open; the report says whether it was found and enabled.
// With "--answer-print=PDF" the print dialog is answered with printing into
// the PDF file PDF.
// With "--begin-recognition=IMAGE" Begin Recognition runs
// and its dialog is answered with IMAGE's pages and "Begin Recognition",
// before any playing.
// Message boxes are listed and closed. Without the switch nothing of this
// runs.
#include "BVQtActionManager.h"
#include "BVQtEvents.h"
#include "Brevisto4App.h"
#include "RecognitionDlg.h"
#include "CommonDialogs.h"
#include "Dialog.h"
#include "ProgressDlg.h"
#include "Document/Document.h"
#include "FrameWnd.h"
#include "IO/Document/ScoreDocument.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/Views/MidiEventList.h"
#include "MIDI/Views/MidiOverView.h"
#include "Score/Pagging/ScoreWindow/Brevisto4ViewCommands.h"
#include "WinApi/WindowFunctions.h"
#include "ImageEditor/ImageView.h"
#include "MainFrame.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Score.h"
#include "Score/Model/PageFormat.h"
#include "Score/Model/Part.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"
#include "Score/Model/Operation.h"
#include "AfxString.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Pagging/ScoreWindow/Brevisto4View.h"
#include "StatusBar.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace bv {

namespace openreport_detail {

constexpr int kCmdFileOpen = 57601;
constexpr int kCmdBeginRecognition = 32863;
constexpr int kPollMs = 50;
// Polls of the playing state after a press before it counts as unchanged.
constexpr int kSpacePolls = 100;
// Polls before a piece that plays on counts as never ending (60 s).
constexpr int kPlayPolls = 1200;

// The modal dialogs shown since the switch was read, in order.
QJsonArray& shownDialogs()
{
    static QJsonArray dialogs;
    return dialogs;
}

// The status-bar pane to click once the file is open (--click-pane); 0 none.
int& paneToClick()
{
    static int nPane = 0;
    return nPane;
}

// What the presses of Space did (--press-space).
QJsonObject& spaceResult()
{
    static QJsonObject result;
    return result;
}

// What --play-to-end and --save-mp3 did, and the message boxes shown.
QJsonObject& playResult()
{
    static QJsonObject result;
    return result;
}

QJsonArray& shownMessages()
{
    static QJsonArray messages;
    return messages;
}

// What --fit-to-page did.
QJsonObject& fitResult()
{
    static QJsonObject result;
    return result;
}

// While the MIDI view command runs, the "MIDI Views" dialog is answered OK.
bool& openingMidiView()
{
    static bool bOpening = false;
    return bOpening;
}

// While the fit runs: the Format Score dialog is answered with "Fit to
// page", and every window that shows is noted.
bool& fitting()
{
    static bool bFitting = false;
    return bFitting;
}

QJsonArray& windowsShown()
{
    static QJsonArray windows;
    return windows;
}

// What the program does after the opening, besides reporting.
struct AfterOpening
{
    bool bSpace = false;
    bool bPlayToEnd = false;
    bool bFit = false;
    QString mp3;
    int nMidiCommand = 0;
    QString recognise;
    QString menuEntry;
};

// Jobs whose progress window is being waited for.
int& jobsRunning()
{
    static int n = 0;
    return n;
}

// The page image the Begin Recognition dialog is answered with.
QString& recognitionImage()
{
    static QString s_path;
    return s_path;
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

QJsonArray rectJson(const QRect& rect)
{
    return QJsonArray{rect.left(), rect.top(), rect.width(), rect.height()};
}

// A MIDI view as the user sees it: its title, rows and a grab.
void addMidiView(QJsonObject& frame, CView* pView, QMdiSubWindow* pSub, const QString& grabBase)
{
    if (auto* pList = dynamic_cast<CMidiEventList*>(pView)) {
        QListWidget* pWidget = pList->GetList().GetListWidget();
        if (!pWidget)
            return;
        frame.insert("title", pSub->windowTitle());
        QJsonArray rows;
        for (int i = 0; i < pWidget->count() && i < 20; ++i) {
            CMidiTrackEvent* pEvent = pList->GetList().GetRowEvent(i);
            QJsonObject row;
            QJsonArray cells;
            for (int c = 0; pEvent && c < std::min(CMidiEventListBox::kColumns, pEvent->GetParamCount()); ++c) {
                cells.append(QString::fromUtf8(pEvent->GetParamText(c, pList->GetList().m_timeMode).GetString()));
                const QRect label = pList->LabelRect(c, pWidget->viewport());
                if (i == 0)
                    row.insert("column" + QString::number(c), QJsonArray{label.left(), label.right()});
            }
            row.insert("cells", cells);
            row.insert("rect", rectJson(pWidget->visualItemRect(pWidget->item(i))));
            rows.append(row);
        }
        frame.insert("rows", rows);
        const QString grab = grabBase + QStringLiteral(".list.png");
        pWidget->viewport()->grab().toImage().save(grab);
        frame.insert("grab", grab);
        return;
    }
    if (auto* pOver = dynamic_cast<CMidiOverView*>(pView)) {
        auto* pScroll = qobject_cast<QAbstractScrollArea*>(pOver->m_hWnd);
        QWidget* pPainted = pScroll ? pScroll->viewport() : pOver->m_hWnd;
        if (!pPainted)
            return;
        frame.insert("title", pSub->windowTitle());
        QJsonArray bars;
        CMidiPart* pPart = pOver->GetPart();
        for (int r = pOver->GetFirstRow(); pPart && r < pOver->GetRowEnd(); ++r) {
            CMidiTrack* pTrack = pPart->GetTrack(r);
            for (CMidiMeasure* pMeasure = pTrack ? pTrack->GetFirstMeasure() : nullptr; pMeasure;
                 pMeasure = pMeasure->GetNext()) {
                for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
                    CMidiRect* pRect = pEvent->FindViewRect(pOver);
                    if (!pRect || bars.size() >= 50)
                        continue;
                    const CRect cell = pRect->GetCellBounds();
                    const CRect client = pOver->ModelRectToClient(cell);
                    QJsonObject bar;
                    bar.insert("row", r);
                    bar.insert("rect", rectJson(QRect(client.left, client.top, client.Width(), client.Height())));
                    bar.insert("colour", static_cast<qint64>(pRect->m_crNormal));
                    bars.append(bar);
                }
            }
        }
        frame.insert("bars", bars);
        const QString grab = grabBase + QStringLiteral(".overview.png");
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
            addMidiView(frame, pView, pSub, path + QStringLiteral(".") + QString::number(frames.size()));
            frames.append(frame);
            if (!pShown && pScoreView && pScoreView->GetContext())
                pShown = pScoreView;
        }
    }
    report.insert("frames", frames);
    report.insert("dialogs", shownDialogs());
    if (!spaceResult().isEmpty())
        report.insert("space", spaceResult());
    if (!playResult().isEmpty())
        report.insert("play", playResult());
    if (!fitResult().isEmpty())
        report.insert("fit", fitResult());
    report.insert("messages", shownMessages());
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

// The notes of the sequence in time order (parts in order at equal times):
// time, port, channel, key and velocity as the sequence plays them.
QJsonArray sequenceNotes(CMidi* pMidi)
{
    struct Note
    {
        int time, order, port, channel, key, velocity;
    };
    std::vector<Note> notes;
    for (int p = 0; pMidi && p < pMidi->GetPartCount(); ++p) {
        const CMidiPart* pPart = pMidi->GetPart(p);
        for (int t = 0; pPart && t < pPart->GetTrackCount(); ++t) {
            const CMidiTrack* pTrack = pPart->GetTrack(t);
            for (int m = 0; pTrack && m < pTrack->GetMeasureCount(); ++m) {
                const CMidiMeasure* pMeasure = pTrack->GetMeasure(m);
                if (!pMeasure)
                    continue;
                for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
                    auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
                    if (!pNote)
                        continue;
                    const CMidiInstrument* pInstrument = pNote->GetInstrument();
                    notes.push_back({pNote->GetPlayTime(), int(notes.size()), pInstrument ? pInstrument->GetPort() : -1,
                                     pNote->GetChannel(), pNote->GetKey(), pNote->GetOnVelocity()});
                }
            }
        }
    }
    std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.time < b.time; });
    QJsonArray list;
    for (const Note& n : notes)
        list.append(QJsonObject{{"time", n.time}, {"port", n.port}, {"channel", n.channel}, {"key", n.key},
                                {"velocity", n.velocity}});
    return list;
}

// Space once, then the piece plays to its end (bounded wait).
void playToEnd(std::function<void()> done)
{
    focusActiveView();
    playResult().insert("notes", sequenceNotes(activeMidi()));
    pressSpace();
    waitForPlaying(true, kSpacePolls, [done](bool bStarted) {
        playResult().insert("started", bStarted);
        waitForPlaying(false, kPlayPolls, [done](bool bStill) {
            playResult().insert("ended", !bStill);
            done();
        });
    });
}

// "Save as MP3" of the active score view with its file dialog answered.
void saveMp3(const QString& path)
{
    focusActiveView();
    SetFileDialogAnswerHook([path](FileDialogRequest& request) { request.chosen = QStringList{path}; });
    BVQtAction* pAction = BVQtActionManager::Instance()->FindAction(kCmdSaveMp3);
    if (pAction)
        pAction->trigger();
    SetFileDialogAnswerHook({});
    playResult().insert("mp3Command", pAction != nullptr);
}

constexpr UINT kCmdFormatScore = 32947;
constexpr UINT kCmdUndo = 57643;

// Notes every top-level window that shows while the fit runs.
class ShownWindowFilter : public QObject
{
public:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        auto* pWidget = qobject_cast<QWidget*>(pObject);
        if (fitting() && pEvent->type() == QEvent::Show && pWidget && pWidget->isWindow()) {
            CWnd* pWnd = CWnd::FromHandlePermanent(pWidget);
            windowsShown().append(pWnd ? QString::fromLatin1(pWnd->GetRuntimeClass()->m_lpszClassName)
                                       : QString::fromLatin1(pWidget->metaObject()->className()));
        }
        return QObject::eventFilter(pObject, pEvent);
    }
};

CBrevisto4Doc* activeScoreDocument()
{
    CView* pView = activeFrame().pView;
    return pView ? dynamic_cast<CBrevisto4Doc*>(pView->GetDocument()) : nullptr;
}

// The undo entries, the first part's page set-up and pages, and the scaled
// lengths of its first bar.
QJsonObject scoreLayout(CBrevisto4Doc* pDoc)
{
    QJsonObject layout;
    CScore* pScore = pDoc ? pDoc->GetScore() : nullptr;
    if (!pScore)
        return layout;
    QJsonArray undo;
    OperationHistory& history = pDoc->GetHistory();
    for (int i = 0; i < history.UndoCount(); ++i) {
        CString strName;
        strName.LoadString(static_cast<UINT>(history.GetGroup(i)->GetNameId()));
        undo.append(QString::fromUtf8(strName.GetString()));
    }
    layout.insert("undo", undo);
    CPart* pPart = pScore->GetPartCount() > 0 ? pScore->GetPart(0) : nullptr;
    if (!pPart)
        return layout;
    if (const PageFormatList* pFormats = pPart->GetPageFormatList()) {
        layout.insert("pageType", pFormats->GetPageType());
        layout.insert("recognised", pFormats->GetRecognizedCount());
        const PageFormat format = pFormats->GetPageFormat(0);
        layout.insert("orientation", format.orientation);
        layout.insert("paper", format.paperKind);
        layout.insert("width", format.width);
        layout.insert("height", format.height);
    }
    std::int64_t nUsableWidth = 0;
    std::int64_t nUsableHeight = 0;
    for (int p = 0; p < pScore->GetPartCount(); ++p) {
        CPart* pEach = pScore->GetPart(p);
        for (int i = 0; pEach && i < pEach->GetPageCount(); ++i) {
            nUsableWidth = std::max<std::int64_t>(nUsableWidth, pEach->GetPage(i)->GetUsableWidth());
            nUsableHeight = std::max<std::int64_t>(nUsableHeight, pEach->GetPage(i)->GetUsableHeight());
        }
    }
    layout.insert("pages", pPart->GetPageCount());
    layout.insert("usableWidth", static_cast<qint64>(nUsableWidth));
    layout.insert("usableHeight", static_cast<qint64>(nUsableHeight));
    CSystemManager* pGrid = pPart->GetManager();
    if (CSystem* pBar = pGrid && pGrid->GetSystemCount() > 0 ? pGrid->GetSystem(0) : nullptr) {
        layout.insert("barWidth", pBar->GetNominalWidth());
        layout.insert("lineMargin", pBar->GetParam(SYSPARAM_LINE_MARGIN));
    }
    return layout;
}

bool triggerCommand(UINT nID)
{
    focusActiveView();
    BVQtAction* pAction = BVQtActionManager::Instance()->FindAction(static_cast<int>(nID));
    if (!pAction || !pAction->isEnabled())
        return false;
    pAction->trigger();
    return true;
}

// Chooses "MENU/ENTRY" of the main window's menu bar as a user does: the
// entry's action is triggered when it is there and enabled.
bool chooseMenuEntry(const QString& entry)
{
    const QStringList path = entry.split(QLatin1Char('/'));
    CBrevisto4App* pApp = GetBrevistoApp();
    CMainFrame* pMain = pApp ? pApp->GetMainFrame() : nullptr;
    if (path.size() != 2 || !pMain)
        return false;
    focusActiveView();
    for (QAction* pTop : pMain->menuBar()->actions()) {
        if (!pTop->menu() || pTop->text() != path.at(0))
            continue;
        // The menu updates its entries' states before it shows them.
        emit pTop->menu()->aboutToShow();
        for (QAction* pItem : pTop->menu()->actions()) {
            if (pItem->text().section(QLatin1Char('\t'), 0, 0) != path.at(1))
                continue;
            if (!pItem->isEnabled())
                return false;
            pItem->trigger();
            return true;
        }
    }
    return false;
}

// Format Score answered with "Fit to page", then one Undo.
void fitToPage()
{
    static ShownWindowFilter filter;
    qApp->installEventFilter(&filter);
    fitResult().insert("before", scoreLayout(activeScoreDocument()));
    fitting() = true;
    fitResult().insert("formatCommand", triggerCommand(kCmdFormatScore));
    fitting() = false;
    fitResult().insert("windows", windowsShown());
    fitResult().insert("after", scoreLayout(activeScoreDocument()));
    fitResult().insert("undoCommand", triggerCommand(kCmdUndo));
    fitResult().insert("afterUndo", scoreLayout(activeScoreDocument()));
    qApp->removeEventFilter(&filter);
}

// Waits (without blocking) until no file is being read, lets the windows
// settle, then reports and quits.
void reportWhenIdle(const QString& path, int nSettle, AfterOpening after)
{
    CBrevisto4App* pApp = GetBrevistoApp();
    // Also while a job's progress window runs (a recognition run): the
    // next step waits for what the job makes.
    if ((pApp && pApp->Busy) || jobsRunning() > 0) {
        QTimer::singleShot(kPollMs, [path, after]() { reportWhenIdle(path, 2, after); });
        return;
    }
    if (nSettle > 0) {
        QTimer::singleShot(kPollMs, [path, nSettle, after]() { reportWhenIdle(path, nSettle - 1, after); });
        return;
    }
    if (const int nPane = std::exchange(paneToClick(), 0)) {
        // The command goes to the active view, as after a click into it.
        focusActiveView();
        auto* pFrame = dynamic_cast<CFrameWnd*>(activeFrame().pSub ? CWnd::FromHandlePermanent(activeFrame().pSub)
                                                                    : nullptr);
        CStatusBarMac* pBar = pFrame ? pFrame->m_pStatusBar : nullptr;
        if (QToolButton* pButton = pBar ? pBar->GetPaneButton(nPane) : nullptr)
            pButton->click();
        QTimer::singleShot(kPollMs, [path, after]() { reportWhenIdle(path, 2, after); });
        return;
    }
    // Recognition first: the score it makes is the one played.
    if (!after.recognise.isEmpty()) {
        recognitionImage() = std::exchange(after.recognise, QString());
        if (BVQtAction* pAction = BVQtActionManager::Instance()->FindAction(kCmdBeginRecognition))
            pAction->trigger();
        reportWhenIdle(path, 4, after);
        return;
    }
    if (after.bSpace) {
        pressSpaceTwice([path](QJsonObject space) {
            spaceResult() = std::move(space);
            reportWhenIdle(path, 0, AfterOpening());
        });
        return;
    }
    if (after.bPlayToEnd) {
        after.bPlayToEnd = false;
        playToEnd([path, after]() { reportWhenIdle(path, 0, after); });
        return;
    }
    if (after.bFit) {
        after.bFit = false;
        fitToPage();
        reportWhenIdle(path, 2, after);
        return;
    }
    if (!after.menuEntry.isEmpty()) {
        playResult().insert("menuChosen", chooseMenuEntry(std::exchange(after.menuEntry, QString())));
        reportWhenIdle(path, 4, after);
        return;
    }
    if (const int nCommand = std::exchange(after.nMidiCommand, 0)) {
        openingMidiView() = true;
        playResult().insert("midiViewCommand", triggerCommand(static_cast<UINT>(nCommand)));
        openingMidiView() = false;
        reportWhenIdle(path, 4, after);
        return;
    }
    if (!after.mp3.isEmpty()) {
        saveMp3(after.mp3);
        after.mp3.clear();
        reportWhenIdle(path, 2, after);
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

void InstallOpenReport(const QStringList& args)
{
    const QString report = optionValue(args, QStringLiteral("--report-open"));
    if (report.isEmpty())
        return;
    const QString answer = optionValue(args, QStringLiteral("--answer-open"));
    AfterOpening after;
    after.bSpace = args.contains(QStringLiteral("--press-space"));
    after.bPlayToEnd = args.contains(QStringLiteral("--play-to-end"));
    after.bFit = args.contains(QStringLiteral("--fit-to-page"));
    after.mp3 = optionValue(args, QStringLiteral("--save-mp3"));
    after.nMidiCommand = optionValue(args, QStringLiteral("--open-midi-view")).toInt();
    after.recognise = optionValue(args, QStringLiteral("--begin-recognition"));
    after.menuEntry = optionValue(args, QStringLiteral("--choose-menu"));
    paneToClick() = optionValue(args, QStringLiteral("--click-pane")).toInt();
    if (const QString pdf = optionValue(args, QStringLiteral("--answer-print")); !pdf.isEmpty()) {
        SetCommonDialogAnswerHook([pdf](QDialog& dialog) {
            auto* pPrint = qobject_cast<QPrintDialog*>(&dialog);
            if (!pPrint)
                return int(QDialog::Rejected);
            pPrint->printer()->setOutputFormat(QPrinter::PdfFormat);
            pPrint->printer()->setOutputFileName(pdf);
            return int(QDialog::Accepted);
        });
    }
    SetMessageBoxAnswerHook([](QMessageBox& box) {
        shownMessages().append(box.text());
        return int(QMessageBox::Ok);
    });
    // Before the command line's open runs: a dialog it asks is noted, and
    // left open, which ends it as Cancel does.
    SetDoModalAnswerHook([](CDialog& dialog) {
        // A job's own window is no question: it ends when the job does.
        if (auto* pProgress = dynamic_cast<CProgressDlg*>(&dialog)) {
            ++jobsRunning();
            while (!pProgress->m_bDone.load())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            --jobsRunning();
            return;
        }
        QJsonObject shown;
        shown.insert("class", QString::fromLatin1(dialog.GetRuntimeClass()->m_lpszClassName));
        QWidget* pWidget = dialog.GetDialogWidget();
        shown.insert("title", pWidget ? pWidget->windowTitle() : QString());
        // The option the dialog opened on: its checked round button.
        if (pWidget) {
            for (QRadioButton* pRadio : pWidget->findChildren<QRadioButton*>())
                if (pRadio->isChecked() && !pRadio->isHidden())
                    shown.insert("checked", pRadio->text());
        }
        shownDialogs().append(shown);
        // The MIDI view's answer: OK in "MIDI Views".
        if (openingMidiView() && shown.value("class").toString() == QLatin1String("CMidiNewView") && pWidget) {
            if (auto* pBox = pWidget->findChild<QDialogButtonBox*>())
                if (QPushButton* pOk = pBox->button(QDialogButtonBox::Ok))
                    pOk->click();
        }
        // Begin Recognition: the image's pages unless the dialog lists the
        // open image's pages already, then "Begin Recognition".
        if (auto* pRecognition = dynamic_cast<CRecognitionDlg*>(&dialog)) {
            if (pRecognition->GetFileList().GetCount() <= 0)
                pRecognition->AddImageFile(CString(recognitionImage().toUtf8().constData()));
            pRecognition->OnOK();
            return;
        }
        // The fit's answer: "Fit to page" in Format Score.
        if (fitting() && shown.value("class").toString() == QLatin1String("CFormatScoreDlg") && pWidget) {
            if (auto* pButton = pWidget->findChild<QPushButton*>(QStringLiteral("btnFitToPage")))
                pButton->click();
        }
    });
    // Posted after the command line's own open: the tasks run in order.
    PostTask([report, answer, after]() {
        if (!answer.isEmpty()) {
            SetFileDialogAnswerHook([answer](FileDialogRequest& request) { request.chosen = QStringList{answer}; });
            if (BVQtAction* pAction = BVQtActionManager::Instance()->FindAction(kCmdFileOpen))
                pAction->trigger();
            SetFileDialogAnswerHook({});
        }
        reportWhenIdle(report, 4, after);
    });
}

// Registered before main: the application keeps its hook in a store made on
// first use, so the order of static initialisation does not matter. An object
// file of the executable is always linked, so the registration cannot be left
// out.
const bool g_bRegistered = (SetStartupHook(&InstallOpenReport), true);

} // namespace openreport_detail
} // namespace bv
