// The score view: both panes of a score window on a real score document,
// their editing contexts, the status bar, drawing, the busy and post-open
// timers and deferred calls.
#include "Score/Pagging/ScoreWindow/Brevisto4View.h"
#include "Score/Pagging/ScoreWindow/ScoreViewTestSupport.h"
#include "Score/Pagging/ScoreWindow/ScoreWindowFixture.h"

#include "IO/Document/ScoreDocumentTestSupport.h"
#include "Score/Model/ScoreFileTestSupport.h"
#include "IO/TextStyles.h"
#include "Score/Chunks/LyricData.h"
#include "UI/Drawing/TextDrawer.h"
#include "Document/DocTemplate.h"
#include "UI/View/ViewTestSupport.h"

#include "GDI/DC.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TextChunk.h"
#include "Score/Pagging/TextEditor.h"
#include "Score/Chunks/TabNoteChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PageImages.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"
#include "MIDI/MidiHints.h"
#include "Score/Pagging/PaletteToolManager.h"
#include "AfxExceptions.h"
#include "BVQtActionManager.h"
#include "Score/Model/ScoreServices.h"
#include "StatusBar.h"
#include "BVQtWidgets.h"
#include "Dialogs/ElementDialogServices.h"
#include "Dialogs/GotoDlg.h"
#include <QAbstractButton>
#include <QLineEdit>
#include "Score/Pagging/PaletteMainWindow.h"
#include "UI/Fonts/NotationFont.h"

#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

#include <QImage>
#include <QToolButton>

#include <cmath>
#include <memory>
#include <string>
#include <QPainter>

using namespace bv;

namespace {

using scoreviewtest::AddSpaceNotes;
using scoreviewtest::kSpaceNotes;
using scoreviewtest::NoteChunks;
using scoreviewtest::NoteRects;
using ScoreViewTest = scoreviewtest::ScoreWindowTest;

bool IsInk(QRgb pixel)
{
    return qRed(pixel) < 96 && qGreen(pixel) < 96 && qBlue(pixel) < 96;
}

int CountColour(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF) ? 1 : 0;
    return n;
}

} // namespace

TEST_F(ScoreViewTest, BothPanesMakeTheirContextsAndTheScorePaneWritesTheStatusBar)
{
    if (!Started())
        return;
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
    ASSERT_TRUE(pDoc);
    CEMFFrame* pFrame = Open(pDoc.get());
    ASSERT_TRUE(pFrame);
    CBrevisto4View* pImage = Pane(pFrame, 0);
    CBrevisto4View* pScore = Pane(pFrame, 1);
    ASSERT_TRUE(pImage);
    ASSERT_TRUE(pScore);
    EXPECT_FALSE(pImage->IsScorePane());
    EXPECT_TRUE(pScore->IsScorePane());
    EXPECT_EQ(pImage->GetOtherPane(), pScore);
    EXPECT_EQ(pScore->GetOtherPane(), pImage);
    ASSERT_TRUE(pScore->GetContext());
    ASSERT_TRUE(pImage->GetContext());
    EXPECT_EQ(pScore->GetContext()->GetScore(), pDoc->GetScore());
    // Both panes start at "100 %" and share the zoom.
    EXPECT_GT(pScore->GetZoom(), 0.0);
    EXPECT_DOUBLE_EQ(pImage->GetZoom(), pScore->GetZoom());
    EXPECT_DOUBLE_EQ(pScore->GetContext()->GetZoom(), pScore->GetZoom());
    EXPECT_EQ(pScore->GetTopBand(), 20);
    EXPECT_EQ(pScore->GetLeftBand(), 20);
    EXPECT_TRUE(pScore->IsTimerRunning(kTimerAutosave));

    CStatusBarMac* pBar = pFrame->m_pStatusBar;
    ASSERT_TRUE(pBar);
    ASSERT_TRUE(pBar->GetPaneButton(1) && pBar->GetPaneButton(9));
    const int nPages = pScore->GetContext()->GetPageCountOfPart();
    EXPECT_EQ(pBar->GetPaneButton(1)->text().toStdString(), " Page 1 / " + std::to_string(nPages));
    EXPECT_EQ(pBar->GetPaneButton(9)->text().trimmed().toStdString(),
              std::to_string(static_cast<int>(std::ceil(pScore->GetZoomPercent()))) + "%");
    // The score pane placed the line's markers on its rulers.
    EXPECT_FALSE(pScore->GetVerticalRuler().GetMarkers().empty());
    EXPECT_TRUE(pImage->GetVerticalRuler().GetMarkers().empty());
    pFrame->DestroyWindow();
}

TEST_F(ScoreViewTest, TheScorePaneDrawsThePagesAndTheImagePaneTheirPlaceholders)
{
    if (!Started())
        return;
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
    ASSERT_TRUE(pDoc);
    CEMFFrame* pFrame = Open(pDoc.get());
    ASSERT_TRUE(pFrame);
    CBrevisto4View* pScore = Pane(pFrame, 1);
    CBrevisto4View* pImage = Pane(pFrame, 0);
    ASSERT_TRUE(pScore && pImage);
    pFrame->OnViewBoth();
    QCoreApplication::processEvents();

    const QImage score = Paint(pScore);
    // Grey around the page, white paper and black ink on it.
    EXPECT_GT(CountColour(score, 0xCCCCCC), 0);
    EXPECT_GT(CountColour(score, 0xFFFFFF), 0);
    EXPECT_GT(CountColour(score, 0x000000), 0);
    EXPECT_FALSE(pScore->IsDrawing());

    // The image pane has no images to show: the pages' placeholders.
    const QImage image = Paint(pImage);
    EXPECT_GT(CountColour(image, 0xCCCCCC), 0);
    EXPECT_GT(CountColour(image, 0xFFFFFF), 0);
    EXPECT_NE(image, score);
    pFrame->DestroyWindow();
}

TEST_F(ScoreViewTest, ADocumentWithoutAScoreGetsNoContextAndOnlyItsBackground)
{
    if (!Started())
        return;
    CBrevisto4Doc doc;
    CEMFFrame* pFrame = Open(&doc);
    ASSERT_TRUE(pFrame);
    CBrevisto4View* pScore = Pane(pFrame, 1);
    ASSERT_TRUE(pScore);
    EXPECT_EQ(pScore->GetContext(), nullptr);
    const QImage image = Paint(pScore);
    EXPECT_EQ(CountColour(image, 0xFFFFFF), image.width() * image.height());
    EXPECT_EQ(pScore->GetPageSize(), CPoint(0, 0));
    pFrame->DestroyWindow();
}

TEST_F(ScoreViewTest, ABusyDocumentPaintsPleaseWaitAndRechecksUntilItIsDone)
{
    if (!Started())
        return;
    Window w = OpenNew("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_TRUE(w.pDoc);
    ASSERT_TRUE(w.pFrame);
    ASSERT_TRUE(w.pScore);
    const std::unique_ptr<CBrevisto4Doc>& pDoc = w.pDoc;
    CEMFFrame* pFrame = w.pFrame;
    CBrevisto4View* pScore = w.pScore;
    const int nPaper = CountColour(Paint(pScore), 0xFFFFFF);
    pDoc->SetBusy(true);
    const QImage busy = Paint(pScore);
    EXPECT_TRUE(pScore->IsTimerRunning(kTimerBusy));
    // No page is drawn: grey and the text only.
    EXPECT_LT(CountColour(busy, 0xFFFFFF) * 4, nPaper);
    EXPECT_GT(CountColour(busy, 0xCCCCCC), busy.width() * busy.height() / 2);
    pScore->OnTimer(kTimerBusy);
    EXPECT_TRUE(pScore->IsTimerRunning(kTimerBusy));

    pDoc->SetBusy(false);
    pScore->OnTimer(kTimerBusy);
    EXPECT_FALSE(pScore->IsTimerRunning(kTimerBusy));
    EXPECT_EQ(CountColour(Paint(pScore), 0xFFFFFF), nPaper);
    pFrame->DestroyWindow();
}

TEST_F(ScoreViewTest, ARecoveredDocumentAsksTheSaveQuestionOnce)
{
    if (!Started())
        return;
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_TRUE(pDoc);
    pDoc->m_bRetrieved = true;
    int nAsked = 0;
    int nOffers = 0;
    int nReports = 0;
    ScoreViewHooks hooks;
    hooks.askYesNo = [&](const CString&) {
        ++nAsked;
        return false;
    };
    hooks.offerNextRecovery = [&] { ++nOffers; };
    hooks.afterRecognitionReport = [&](CBrevisto4Doc*) {
        ++nReports;
        return IDOK;
    };
    SetScoreViewHooks(hooks);

    CEMFFrame* pFrame = Open(pDoc.get());
    ASSERT_TRUE(pFrame);
    CBrevisto4View* pScore = Pane(pFrame, 1);
    CBrevisto4View* pImage = Pane(pFrame, 0);
    ASSERT_TRUE(pScore && pImage);
    // The image pane leaves the post-open work to the score pane.
    pImage->OnTimer(kTimerPostOpen);
    EXPECT_EQ(nAsked, 0);
    pScore->OnTimer(kTimerPostOpen);
    pDoc->m_bMadeByRecognition = true;
    pScore->OnTimer(kTimerPostOpen);
    EXPECT_EQ(nAsked, 1);
    EXPECT_FALSE(pDoc->m_bRetrieved);
    EXPECT_FALSE(pScore->IsTimerRunning(kTimerPostOpen));
    // The next recovery file is offered later, once; the second tick is
    // the report after recognition.
    QCoreApplication::processEvents();
    EXPECT_EQ(nOffers, 1);
    EXPECT_EQ(nReports, 1);
    pFrame->DestroyWindow();
}

TEST_F(ScoreViewTest, ADeferredCallToAClosedViewIsDropped)
{
    if (!Started())
        return;
    Window w = OpenNew("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_TRUE(w.pDoc);
    ASSERT_TRUE(w.pFrame);
    ASSERT_TRUE(w.pScore);
    const std::unique_ptr<CBrevisto4Doc>& pDoc = w.pDoc;
    CEMFFrame* pFrame = w.pFrame;
    CBrevisto4View* pScore = w.pScore;
    int nRuns = 0;
    pScore->PostDeferredCall([&](CBrevisto4View&) { ++nRuns; });
    QCoreApplication::processEvents();
    EXPECT_EQ(nRuns, 1);

    pScore->PostDeferredCall([&](CBrevisto4View&) { ++nRuns; });
    pFrame->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(nRuns, 1);
}

TEST_F(ScoreViewTest, TheRulerScaleFollowsTheUnitOption)
{
    if (!Started())
        return;
    struct Case
    {
        int units;
        double expected;
    };
    for (const Case& c : {Case{1, 36.0 * 1.5}, Case{0, 91.44 * 1.5}, Case{7, 1.0}}) {
        m_props.SetOptionInt(kOptionDisplayUnits, c.units);
        EXPECT_DOUBLE_EQ(CBrevisto4View::GetRulerScale(1.5), c.expected) << c.units;
    }
}

namespace {

// The Scan View Window as a record of what the view asked of it.
class FakeScanWindow : public IScanViewWindow
{
public:
    bool IsOpen() const override { return open; }
    void SetOpen(bool b) override { open = b; }
    bool IsVisible() const override { return visible; }
    void Show(bool b) override { visible = b; }
    unsigned GetFlags() const override { return flags; }
    void SetViewFlags(unsigned nClear, unsigned nSet) override { flags = (flags & ~nClear) | nSet; }
    void SetZoomMode(int n) override { mode = n; }
    bool IsZoomModeSet(int n) const override { return mode == n; }
    int GetZoomPercent() const override { return 100 >> mode; }
    CPoint GetRegion() const override { return CPoint(); }
    void SetRegion(CPoint, int) override {}
    CRect GetClientArea() const override { return CRect(0, 0, 100, 80); }
    void LoadImagePage(const char*, int) override {}
    void UnloadImage() override { ++unloads; }
    bool HasImage() const override { return false; }
    CBitmap* GetScaledBitmap(int) override { return nullptr; }
    void SetPainter(IScanViewPainter* p) override { painter = p; }
    IScanViewPainter* GetPainter() const override { return painter; }
    void Repaint() override { ++repaints; }

    bool open = false;
    bool visible = false;
    unsigned flags = kImageView;
    int mode = 0;
    int unloads = 0;
    int repaints = 0;
    IScanViewPainter* painter = nullptr;
};

} // namespace

TEST_F(ScoreViewTest, TheScanViewCommandsOpenCloseAndSwitchTheWindow)
{
    if (!Started())
        return;
    FakeScanWindow scan;
    IScanViewWindow* pOld = SetScanViewWindow(&scan);
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_TRUE(pDoc);
    CEMFFrame* pFrame = Open(pDoc.get());
    ASSERT_TRUE(pFrame);
    CBrevisto4View* pScore = Pane(pFrame, 1);
    CBrevisto4View* pImage = Pane(pFrame, 0);
    ASSERT_TRUE(pScore && pImage);
    pFrame->OnViewBoth();
    ASSERT_EQ(pFrame->GetSplitter().GetPaneVisibility(), 0);

    // Given to the image pane while both show: the score pane opens the
    // window and keeps only itself showing.
    pImage->OnScanViewCommand(kCmdScanToggle);
    EXPECT_TRUE(scan.visible);
    EXPECT_TRUE(scan.open);
    EXPECT_EQ(scan.painter, pScore);
    EXPECT_NE(pFrame->GetSplitter().GetPaneVisibility(), 0);

    // A zoom mode while visible only changes the mode.
    pScore->OnScanViewCommand(kCmdScanZoomFirst + 2);
    EXPECT_EQ(scan.mode, 2);
    EXPECT_TRUE(scan.visible);

    // Closing splits the frame again.
    pScore->OnScanViewCommand(kCmdScanToggle);
    EXPECT_FALSE(scan.visible);
    EXPECT_FALSE(scan.open);
    EXPECT_EQ(pFrame->GetSplitter().GetPaneVisibility(), 0);

    // A zoom mode while hidden opens it.
    pScore->OnScanViewCommand(kCmdScanZoomFirst + 1);
    EXPECT_EQ(scan.mode, 1);
    EXPECT_TRUE(scan.visible);

    pScore->OnScanViewMode(kCmdScanScoreView);
    EXPECT_EQ(scan.flags & 0x300u, 0x200u);
    pScore->OnScanViewMode(kCmdScanImageView);
    EXPECT_EQ(scan.flags & 0x300u, 0x100u);
    EXPECT_EQ(scan.repaints, 2);

    // Without an image the window gets the pale yellow background.
    QImage image(100, 80, QImage::Format_ARGB32);
    image.fill(Qt::white);
    CDC dc;
    dc.Attach(new QPainter(&image));
    EXPECT_TRUE(pScore->DrawScanViewContent(&dc));
    delete dc.Detach();
    EXPECT_EQ(image.pixel(50, 40) & 0xFFFFFF, 0xFFFFC0u);
    EXPECT_FALSE(pScore->ScanViewShowsScore(true));

    // The window forgets a destroyed view.
    pFrame->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(scan.painter, nullptr);
    EXPECT_EQ(scan.unloads, 1);
    SetScanViewWindow(pOld);
}

// A small score saved as ENF and opened through a document draws, in the
// score pane at "100 %", each note head's ink where its laid-out rectangle
// and staff position put it, and nothing between the heads.
TEST_F(ScoreViewTest, ASavedScoreDrawsItsNoteHeadsWhereTheyAreLaidOut)
{
    if (!Started())
        return;
    const QString path = TempPath("probes.enf");
    {
        std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
        ASSERT_TRUE(pDoc);
        ASSERT_EQ(AddSpaceNotes(*pDoc->GetScore()).size(), 4u);
        ASSERT_TRUE(pDoc->SaveAs(CString(path), kSaveTypeEnf, false));
    }
    CBrevisto4Doc doc;
    CEMFFrame* pFrame = MakeFrame(&doc);
    ASSERT_TRUE(pFrame);
    ASSERT_TRUE(doc.OnOpenDocument(path.toUtf8().constData()));
    ShowFrame(pFrame, &doc);
    CBrevisto4View* pScore = Pane(pFrame, 1);
    ASSERT_TRUE(pScore && pScore->GetContext());
    EXPECT_EQ(std::lround(pScore->GetZoomPercent()), 100);
    ASSERT_TRUE(RegisterNotationFonts());
    const QImage image = Paint(pScore);

    std::vector<ChunkHitRect*> rects = NoteRects(*doc.GetScore());
    ASSERT_EQ(rects.size(), 4u);
    std::sort(rects.begin(), rects.end(), [](const ChunkHitRect* a, const ChunkHitRect* b) { return a->left < b->left; });
    ScoreDrawContext& context = pScore->GetContext()->GetDrawContext();
    const CPoint ptScroll = pScore->GetScrollPosition();
    const int dx = pScore->GetLeftBand() - ptScroll.x;
    const int dy = pScore->GetTopBand() - ptScroll.y;
    int nPreviousRight = -1;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const ChunkHitRect* pHit = rects[i];
        SCOPED_TRACE(i);
        auto* pNote = static_cast<CNoteChunk*>(pHit->chunk);
        EXPECT_EQ(static_cast<std::uint32_t>(pNote->GetParam(kNoteParamPosition)), kSpaceNotes[i].position);
        context.SetCurrentObject(pHit->row);
        context.MoveToStaffX();
        const int left = context.DeviceX(pHit->left) + dx;
        const int right = context.DeviceX(pHit->right) + dx;
        const int y = context.PositionToY(pNote->GetParam(kNoteParamPosition)) + dy;
        ASSERT_GT(right, left);
        ASSERT_TRUE(image.rect().contains(left, y) && image.rect().contains(right, y));
        int nInk = 0;
        for (int x = left; x <= right; ++x)
            nInk += IsInk(image.pixel(x, y)) ? 1 : 0;
        // A head fills most of its rectangle's width on its own space.
        EXPECT_GE(nInk, (right - left) / 2);
        // Half-way from the previous head, the space is empty.
        if (nPreviousRight >= 0) {
            const int xGap = (nPreviousRight + left) / 2;
            EXPECT_FALSE(IsInk(image.pixel(xGap, y))) << xGap;
        }
        nPreviousRight = right;
    }
    pFrame->DestroyWindow();
}

// Update hint 1: a note that starts sounding is highlighted in the score
// pane (its rectangles built first when it has none), and loses the mark
// when it stops; the image pane ignores the hint.
TEST_F(ScoreViewTest, APlayHighlightMarksTheNoteAndBuildsMissingRectanglesFirst)
{
    if (!Started())
        return;
    Window w = OpenNew("IDR_ST_SYSTEM_PIANO", true);
    ASSERT_TRUE(w.IsOpen());
    CBrevisto4View* pScore = w.pScore;
    ScoreEditingContext& context = *pScore->GetContext();
    const std::vector<CNoteChunk*> notes = NoteChunks(*w.pDoc->GetScore());
    ASSERT_EQ(notes.size(), 4u);

    CNoteChunk* pNote = notes[1];
    pNote->ReleaseHitRects();
    ASSERT_EQ(context.FindHitRectOf(pNote), nullptr);
    CPlayHighlight on(pNote, true);
    w.pImage->OnUpdate(nullptr, kHintPlayHighlight, &on);
    EXPECT_FALSE(pNote->IsMarked());
    pScore->OnUpdate(nullptr, kHintPlayHighlight, &on);
    EXPECT_NE(context.FindHitRectOf(pNote), nullptr);
    EXPECT_TRUE(pNote->IsMarked());
    EXPECT_FALSE(notes[0]->IsMarked());
    EXPECT_FALSE(notes[2]->IsMarked());
    // The cursor moved to the note's row.
    ASSERT_TRUE(context.EnsureCursor());
    EXPECT_EQ(context.GetCurrentRow(), context.FindHitRectOf(pNote)->row);

    CPlayHighlight off(pNote, false);
    pScore->OnUpdate(nullptr, kHintPlayHighlight, &off);
    EXPECT_FALSE(pNote->IsMarked());
    // A hint without a note changes nothing.
    CPlayHighlight none(nullptr, true);
    pScore->OnUpdate(nullptr, kHintPlayHighlight, &none);
    w.pFrame->DestroyWindow();
}

// A zoom band dragged past the score pane's right and bottom edges: timer 2
// scrolls both panes by half the distance past the edges, and the release
// zooms to the band and stops the timer.
TEST_F(ScoreViewTest, ADraggedZoomBandScrollsBothPanesOnTimerTwo)
{
    if (!Started())
        return;
    Window w = OpenNew("IDR_ST_SYSTEM_PIANO");
    ASSERT_TRUE(w.IsOpen());
    CBrevisto4View* pScore = w.pScore;
    pScore->SetZoom(pScore->GetZoom() * 4);
    QCoreApplication::processEvents();
    CRect client;
    pScore->GetClientRect(&client);
    ASSERT_GT(client.Width(), 100);
    ASSERT_GT(client.Height(), 100);
    const CPoint scroll = pScore->GetScrollPosition();
    ASSERT_GT(pScore->GetScrollMaximum().x, scroll.x + 100);
    ASSERT_GT(pScore->GetScrollMaximum().y, scroll.y + 100);
    const CPoint imageScroll = w.pImage->GetScrollPosition();

    PaletteToolManager* pTools = PaletteToolManager::Instance();
    pTools->ResetState();
    pTools->SetMode(kModeZoom, kModeZoom);
    ScoreEditingContext& context = *pScore->GetContext();
    context.OnLButtonDown(CPoint(scroll.x + 50, scroll.y + 50), 1);
    context.OnMouseMove(CPoint(scroll.x + client.right + 60, scroll.y + client.bottom + 40), 1);
    EXPECT_TRUE(pScore->IsTimerRunning(kTimerAutoScroll));

    pScore->OnTimer(kTimerAutoScroll);
    EXPECT_EQ(pScore->GetScrollPosition(), CPoint(scroll.x + 30, scroll.y + 20));
    EXPECT_EQ(w.pImage->GetScrollPosition().x, imageScroll.x + 30);

    const double dZoom = pScore->GetZoom();
    context.OnLButtonUp(CPoint(scroll.x + client.right + 90, scroll.y + client.bottom + 60));
    EXPECT_FALSE(pScore->IsTimerRunning(kTimerAutoScroll));
    EXPECT_EQ(context.GetDragState(), 0);
    EXPECT_NE(pScore->GetZoom(), dZoom);
    pTools->ResetState();
    w.pFrame->DestroyWindow();
}

// While a tablature note takes typed digits, shortcut keys go to the view,
// except Cut, Copy and Paste; without fret entry every key stays a
// shortcut.
TEST_F(ScoreViewTest, FretEntryTakesShortcutKeysExceptCutCopyAndPaste)
{
    if (!Started())
        return;
    Window w = OpenNew("IDR_ST_SYSTEM_PIANO");
    ASSERT_TRUE(w.IsOpen() && w.pScore->m_hWnd);
    CBrevisto4View* pScore = w.pScore;
    auto overridden = [pScore](int nKey, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::ShortcutOverride, nKey, modifiers);
        event.ignore();
        QCoreApplication::sendEvent(pScore->m_hWnd, &event);
        return event.isAccepted();
    };
    EXPECT_FALSE(overridden(Qt::Key_5, Qt::NoModifier));
    CTabulatureNoteChunk note(1);
    pScore->GetContext()->BeginNumberEntry(&note, true);
    EXPECT_TRUE(overridden(Qt::Key_5, Qt::NoModifier));
    EXPECT_TRUE(overridden(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_FALSE(overridden(Qt::Key_C, Qt::ControlModifier));
    EXPECT_FALSE(overridden(Qt::Key_V, Qt::ControlModifier));
    EXPECT_FALSE(overridden(Qt::Key_X, Qt::ControlModifier));
    pScore->GetContext()->EndNumberEntry();
    EXPECT_FALSE(overridden(Qt::Key_5, Qt::NoModifier));
    EXPECT_EQ(note.GetFretEntry(), kFretEntryIdle);
    w.pFrame->DestroyWindow();
}

// A bound button triggers its command and follows the command's enabled
// state from the start.
TEST_F(ScoreViewTest, ABoundButtonTriggersItsCommandAndFollowsItsState)
{
    if (!Started())
        return;
    BVQtActionManager* pActions = BVQtActionManager::Instance();
    ASSERT_TRUE(pActions);
    // The registry outlives the test and refreshes its actions in later
    // tests: the command is this test's own, its handlers own what they
    // touch, and its action goes when the test ends.
    constexpr int kCommand = 39871;
    ASSERT_EQ(pActions->FindAction(kCommand), nullptr);
    struct State
    {
        int nRuns = 0;
        bool bEnabled = false;
    };
    const auto pState = std::make_shared<State>();
    CommandRegistration reg;
    reg.nID = kCommand;
    reg.nTargetKind = CommandTargetMainWindow;
    reg.accepts = [](CCmdTarget*) { return true; };
    reg.handler = [pState](CCmdTarget*) { ++pState->nRuns; };
    reg.update = [pState](CCmdTarget*, CCmdUI* pCmdUI) { pCmdUI->Enable(pState->bEnabled ? TRUE : FALSE); };
    pActions->Register(reg);
    BVQtAction* pAction = pActions->FindAction(kCommand);
    ASSERT_TRUE(pAction);
    struct RemoveAction
    {
        QPointer<BVQtAction> pAction;
        ~RemoveAction() { delete pAction.data(); }
    } removeAction{pAction};
    pAction->setEnabled(false);

    QPushButton button;
    CBrevisto4View::BindButtonToCommand(&button, kCommand);
    EXPECT_FALSE(button.isEnabled());
    pState->bEnabled = true;
    pAction->setEnabled(true);
    EXPECT_TRUE(button.isEnabled());
    button.click();
    EXPECT_EQ(pState->nRuns, 1);
    pAction->setEnabled(false);
    EXPECT_FALSE(button.isEnabled());
    // A command without an action leaves the button as it is.
    QPushButton loose;
    CBrevisto4View::BindButtonToCommand(&loose, 1);
    EXPECT_TRUE(loose.isEnabled());
}

// The image pane draws a page's scanned image over the page; a page whose
// image file is missing gets the "Image not found" note instead.
TEST_F(ScoreViewTest, TheImagePaneDrawsThePageImageOrItsNotFoundNote)
{
    if (!Started())
        return;
    scorefiletest::TiffLibrary library;
    const QString scan = TempPath("scan.tif");
    ASSERT_TRUE(scorefiletest::WriteTiff(scan, 1, 96, 128, 30, [](int, int, int) { return true; }));
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
    ASSERT_TRUE(pDoc);
    CPart* pPart = pDoc->GetScore()->GetPart(0);
    ASSERT_TRUE(pPart->SetPageImage(0, CString(scan), 1, CString()));
    CEMFFrame* pFrame = Open(pDoc.get());
    ASSERT_TRUE(pFrame);
    pFrame->OnViewImageOnly();
    QCoreApplication::processEvents();
    CBrevisto4View* pImage = Pane(pFrame, 0);
    ASSERT_TRUE(pImage && pImage->GetContext());
    pImage->OnUpdate(nullptr, kHintPageImages, nullptr);

    // The part of the first page inside the pane, in the pane's pixels.
    auto inkOnFirstPage = [pImage]() {
        const QImage image = Paint(pImage);
        CRect page = pImage->GetContext()->GetDrawContext().GetPageRect(0);
        const CPoint ptScroll = pImage->GetScrollPosition();
        page.OffsetRect(pImage->GetLeftBand() - ptScroll.x, pImage->GetTopBand() - ptScroll.y);
        const QRect area = QRect(page.left, page.top, page.Width(), page.Height()).intersected(image.rect());
        int nInk = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                nInk += IsInk(image.pixel(x, y)) ? 1 : 0;
        return std::make_pair(nInk, area.width() * area.height());
    };
    const auto [nScanInk, nArea] = inkOnFirstPage();
    ASSERT_GT(nArea, 10000);
    EXPECT_GT(nScanInk, nArea * 9 / 10) << "the all-black scan covers the page";
    EXPECT_GT(pImage->GetContext()->CountCachedPageImages(), 0);

    // The page now names a file that is not there (the entry is kept).
    EXPECT_FALSE(pPart->SetPageImage(0, CString(TempPath("gone.tif")), 1, CString()));
    pImage->OnUpdate(nullptr, kHintPageImages, nullptr);
    const auto [nNoteInk, nSameArea] = inkOnFirstPage();
    EXPECT_EQ(nSameArea, nArea);
    EXPECT_GT(nNoteInk, 0) << "the note's text";
    EXPECT_LT(nNoteInk, nArea / 20);
    EXPECT_EQ(pImage->GetContext()->CountCachedPageImages(), 0);
    pFrame->DestroyWindow();
}

// A drum-pattern score (one bar, a percussion staff first) shows the banner
// over its score pane; "Cancel" hides it. Other scores show none.
TEST_F(ScoreViewTest, ADrumPatternScoreShowsItsBanner)
{
    if (!Started())
        return;
    Window piano = OpenNew("IDR_ST_SYSTEM_PIANO");
    ASSERT_TRUE(piano.IsOpen());
    EXPECT_EQ(piano.pScore->GetDrumPatternBanner(), nullptr);
    piano.pFrame->DestroyWindow();

    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_DRUM");
    ASSERT_TRUE(pDoc);
    CSystemManager* pGrid = pDoc->GetScore()->GetPart(0)->GetManager();
    ASSERT_TRUE(pGrid->GetStaff(0) && pGrid->GetStaff(0)->IsPercussion());
    pGrid->DeleteAllButOne(nullptr);
    ASSERT_EQ(pGrid->GetSystemCount(), 1);
    // The bar kept starts with the percussion clef.
    CMeasure* pMeasure = pGrid->GetSystem(0)->GetMeasure(0);
    ASSERT_TRUE(pMeasure);
    if (!pMeasure->GetClefChunk()) {
        CClefChunk model(0);
        model.ApplyKind(kClefPercussion);
        pMeasure->InsertClef(&model, ++*pDoc->GetScore()->GetIdCounter());
        pMeasure->ApplyClefs();
    }
    ASSERT_TRUE(pGrid->GetStaff(0)->IsPercussion());
    pDoc->GetScore()->Repaginate(nullptr);
    CEMFFrame* pFrame = Open(pDoc.get());
    ASSERT_TRUE(pFrame);
    CBrevisto4View* pScore = Pane(pFrame, 1);
    ASSERT_TRUE(pScore);
    QWidget* pBanner = pScore->GetDrumPatternBanner();
    ASSERT_TRUE(pBanner);
    EXPECT_FALSE(pBanner->isHidden());
    EXPECT_EQ(Pane(pFrame, 0)->GetDrumPatternBanner(), nullptr);
    struct Button
    {
        const char* name;
        const char* text;
    };
    for (const Button& b : {Button{"btnOpenMap", "Open Map"}, Button{"btnSavePattern", "Save Pattern"},
                            Button{"btnCancel", "Cancel"}}) {
        auto* pButton = pBanner->findChild<QPushButton*>(b.name);
        ASSERT_TRUE(pButton) << b.name;
        EXPECT_EQ(pButton->text().toStdString(), b.text);
    }
    pBanner->findChild<QPushButton*>("btnCancel")->click();
    EXPECT_TRUE(pBanner->isHidden());
    pFrame->DestroyWindow();
}

namespace {

// The steps after a recognition, each behind its option: the System Report,
// Unify Score, then a posted Save As, which a report that opened the page
// images skips; once per recognised document.
TEST_F(ScoreViewTest, AfterARecognitionTheReportUnifyAndSaveAsFollowTheirOptions)
{
    if (!Started())
        return;
    const struct
    {
        bool bRecognised;
        bool bReport;
        bool bUnify;
        bool bSaveAs;
        int nReportResult;
        std::vector<std::string> steps;
    } cases[] = {
        {true, true, true, true, IDOK, {"report", "unify", "save as"}},
        {true, true, true, true, kReportOpenedImageEditor, {"report", "unify"}},
        {true, false, true, true, IDOK, {"unify", "save as"}},
        {true, true, false, false, IDCANCEL, {"report"}},
        {true, false, false, true, IDOK, {"save as"}},
        {false, true, true, true, IDOK, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bRecognised << c.bReport << c.bUnify << c.bSaveAs << " "
                                        << c.nReportResult);
        m_props.SetOptionBool(kOptionShowRecognitionReport, c.bReport);
        m_props.SetOptionBool(kOptionUnifyAfterRecognition, c.bUnify);
        m_props.SetOptionBool(kOptionSaveAsAfterRecognition, c.bSaveAs);
        Window w = OpenNew("IDR_ST_SYSTEM_SOLO_PART");
        ASSERT_TRUE(w.IsOpen());
        w.pDoc->m_bMadeByRecognition = c.bRecognised;
        std::vector<std::string> steps;
        ScoreViewHooks hooks;
        hooks.afterRecognitionReport = [&](CBrevisto4Doc* pDoc) {
            EXPECT_EQ(pDoc, w.pDoc.get());
            steps.push_back("report");
            return c.nReportResult;
        };
        SetScoreViewHooks(hooks);
        const UnifyScoreRunner oldRunner = SetUnifyScoreRunner([&](ScoreEditingContext& context) -> INT_PTR {
            EXPECT_EQ(&context, w.pScore->GetContext());
            steps.push_back("unify");
            return IDCANCEL;
        });
        const std::size_t nDialogs = m_fileDialogs.size();

        w.pScore->OnTimer(kTimerPostOpen);
        QCoreApplication::processEvents();
        if (m_fileDialogs.size() > nDialogs)
            steps.push_back("save as");
        // A second run finds the report done.
        w.pScore->OnTimer(kTimerPostOpen);
        QCoreApplication::processEvents();
        SetUnifyScoreRunner(oldRunner);

        EXPECT_EQ(steps, c.steps);
        EXPECT_LE(m_fileDialogs.size(), nDialogs + 1);
        EXPECT_EQ(w.pDoc->m_bRecognitionReportDone, c.bRecognised);
        w.pFrame->DestroyWindow();
    }
}

// Command 32853 reaches the view's context and every view of the document
// updates afterwards; without a registered runner nothing runs.
TEST_F(ScoreViewTest, UnifySignaturesRunsTheContextsRunnerThenUpdatesTheViews)
{
    if (!Started())
        return;
    Window w = OpenNew("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_TRUE(w.IsOpen());
    const UnifyScoreRunner oldRunner = SetUnifyScoreRunner({});
    EXPECT_EQ(w.pScore->GetContext()->RunUnifyScore(), IDCANCEL);

    int nRuns = 0;
    SetUnifyScoreRunner([&](ScoreEditingContext& context) -> INT_PTR {
        ++nRuns;
        EXPECT_EQ(&context, w.pScore->GetContext());
        // The job lays the part out again behind the views' backs.
        context.GetCurrentPart()->Repaginate();
        return IDOK;
    });
    ASSERT_TRUE(scoreviewtest::RunScoreViewCommand(w.pScore, kCmdUnifyScore));
    SetUnifyScoreRunner(oldRunner);
    EXPECT_EQ(nRuns, 1);
    // The update re-derived the cursor of the image pane too.
    EXPECT_EQ(w.pImage->GetContext()->GetLayoutStamp(),
              static_cast<std::uint32_t>(w.pDoc->GetScore()->GetLayoutCounter()));
    w.pFrame->DestroyWindow();
}

} // namespace

// Long View shows the scanned image in the Scan View Window instead of the
// image pane; another page view splits the frame again, but only when Long
// View opened the window.
TEST_F(ScoreViewTest, LongViewOpensTheScanWindowAndTheNextPageViewClosesIt)
{
    if (!Started())
        return;
    FakeScanWindow scan;
    IScanViewWindow* pOld = SetScanViewWindow(&scan);
    Window w = OpenNew("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_TRUE(w.IsOpen());
    CEMFSplitter& splitter = w.pFrame->GetSplitter();
    w.pFrame->OnViewBoth();
    ASSERT_EQ(splitter.GetPaneVisibility(), 0);

    w.pImage->OpenScanViewForLongView();
    EXPECT_TRUE(scan.open && scan.visible);
    EXPECT_EQ(scan.painter, w.pScore);
    EXPECT_NE(splitter.GetPaneVisibility(), 0);
    EXPECT_TRUE(w.pScore->IsScanViewReopenMarked());
    EXPECT_TRUE(w.pImage->IsScanViewReopenMarked());

    w.pScore->CloseScanViewAfterLongView();
    EXPECT_FALSE(scan.open || scan.visible);
    EXPECT_EQ(splitter.GetPaneVisibility(), 0);
    EXPECT_FALSE(w.pScore->IsScanViewReopenMarked());
    EXPECT_FALSE(w.pImage->IsScanViewReopenMarked());

    // A window the user opened stays open, and Long View marks nothing
    // while it is open.
    w.pScore->OnScanViewCommand(kCmdScanToggle);
    ASSERT_TRUE(scan.open);
    w.pScore->OpenScanViewForLongView();
    EXPECT_FALSE(w.pScore->IsScanViewReopenMarked());
    w.pScore->CloseScanViewAfterLongView();
    EXPECT_TRUE(scan.open && scan.visible);

    // An update of everything repaints the open window only.
    const int nRepaints = scan.repaints;
    w.pScore->OnUpdate(nullptr, kHintAll, nullptr);
    EXPECT_EQ(scan.repaints, nRepaints + 1);
    scan.open = false;
    w.pScore->OnUpdate(nullptr, kHintAll, nullptr);
    EXPECT_EQ(scan.repaints, nRepaints + 1);
    w.pFrame->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetScanViewWindow(pOld);
}

// The post-open work waits until the document is read.
TEST_F(ScoreViewTest, ThePostOpenTimerWaitsForADocumentBeingRead)
{
    if (!Started())
        return;
    int nAsked = 0;
    ScoreViewHooks hooks;
    hooks.askYesNo = [&](const CString&) {
        ++nAsked;
        return false;
    };
    SetScoreViewHooks(hooks);
    Window w = OpenNew("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_TRUE(w.IsOpen());
    w.pDoc->m_bRetrieved = true;
    w.pDoc->m_bReady = false;
    w.pScore->OnTimer(kTimerPostOpen);
    EXPECT_EQ(nAsked, 0);
    EXPECT_TRUE(w.pScore->IsTimerRunning(kTimerPostOpen));
    w.pDoc->m_bReady = true;
    w.pScore->OnTimer(kTimerPostOpen);
    EXPECT_EQ(nAsked, 1);
    EXPECT_FALSE(w.pScore->IsTimerRunning(kTimerPostOpen));
    w.pFrame->DestroyWindow();
}

// The status bar's view controls follow the activation of a score view.
TEST_F(ScoreViewTest, ActivationEnablesTheStatusBarViewControls)
{
    if (!Started())
        return;
    std::vector<CBrevisto4View*> recorded;
    ScoreViewHooks hooks;
    hooks.recordCurrentView = [&](CBrevisto4View* pView) { recorded.push_back(pView); };
    SetScoreViewHooks(hooks);
    Window w = OpenNew("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_TRUE(w.IsOpen());
    CStatusBarMac* pBar = w.pFrame->m_pStatusBar;
    ASSERT_TRUE(pBar);
    std::vector<QToolButton*> controls;
    pBar->EnableCommandButtons(FALSE, FALSE, FALSE, FALSE, FALSE);
    for (int i = 0; i < 10; ++i) {
        QToolButton* pButton = pBar->GetPaneButton(i);
        if (pButton && !pButton->isEnabled())
            controls.push_back(pButton);
    }
    ASSERT_EQ(controls.size(), 5u);
    w.pScore->OnActivateView(TRUE, w.pScore, nullptr);
    for (QToolButton* pButton : controls)
        EXPECT_TRUE(pButton->isEnabled());
    w.pScore->OnActivateView(FALSE, nullptr, w.pScore);
    for (QToolButton* pButton : controls)
        EXPECT_FALSE(pButton->isEnabled());
    // The activated view became the main frame's current one; destroyed
    // views clear the record.
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ(recorded.back(), w.pScore);
    w.pFrame->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(recorded.back(), nullptr);
}

namespace {

// The main window's workspace tab bar as a record of the pages shown.
class WorkspaceRecorder : public IPaletteMainWindow
{
public:
    CPaletteSelectorDlg* GetPaletteSelectorDlg() override { return nullptr; }
    void ShowPaletteSelector(bool) override {}
    void ShowWorkspacePage(UINT nPageBit) override { pages.push_back(nPageBit); }
    std::vector<UINT> pages;
};

} // namespace

// The active score view is found through the active child frame, and the
// workspace shows the score tools' page when there is one.
TEST_F(ScoreViewTest, TheActiveScoreViewBringsTheScoreToolsPageForward)
{
    if (!Started())
        return;
    WorkspaceRecorder workspace;
    IPaletteMainWindow* pOld = SetPaletteMainWindow(&workspace);
    EXPECT_EQ(CBrevisto4View::GetActiveScoreView(), nullptr);
    EXPECT_TRUE(workspace.pages.empty());
    Window w = OpenNew("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_TRUE(w.IsOpen());
    m_pMain->Main()->m_pArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(w.pFrame->m_hWnd));
    w.pFrame->SetActiveView(w.pScore);
    EXPECT_EQ(CBrevisto4View::GetActiveScoreView(), w.pScore);
    EXPECT_EQ(workspace.pages, std::vector<UINT>{kWorkspacePageScore});
    w.pFrame->DestroyWindow();
    SetPaletteMainWindow(pOld);
}

namespace {

// A device context that draws into an image and records its texts.
class TextRecordingDC : public CDC
{
public:
    struct Text
    {
        int y = 0;
        std::string bytes;
        LOGFONT font{};
        COLORREF colour = 0;
    };
    BOOL TextOut(int x, int y, const char* text, int count) override
    {
        Text t;
        t.y = y;
        if (text && count > 0)
            t.bytes.assign(text, static_cast<std::size_t>(count));
        if (const CFont* pFont = GetCurrentFont())
            t.font = pFont->m_logFont;
        t.colour = GetTextColor();
        texts.push_back(t);
        return CDC::TextOut(x, y, text, count);
    }
    const Text* Find(const std::string& bytes) const
    {
        for (const Text& t : texts)
            if (t.bytes == bytes)
                return &t;
        return nullptr;
    }
    std::vector<Text> texts;
};

// The score pane drawn on a recording device context.
void PaintRecording(CBrevisto4View* pView, TextRecordingDC& dc)
{
    CRect rect;
    pView->GetClientRect(&rect);
    QImage image(std::max(1, rect.Width()), std::max(1, rect.Height()), QImage::Format_ARGB32);
    image.fill(Qt::white);
    dc.Attach(new QPainter(&image));
    pView->OnDraw(&dc);
    delete dc.Detach();
}

} // namespace

// The title, the staff name and two lyric verses are drawn in the score's text
// styles at the view's zoom; after a file is read into the score, its styles
// are the ones drawn with.
TEST_F(ScoreViewTest, TextsAreDrawnInTheScoresTextStylesAtTheViewsZoom)
{
    if (!Started())
        return;
    Window w = OpenNew("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_TRUE(w.IsOpen());
    CScore* pScore = w.pDoc->GetScore();
    CPart* pPart = pScore->GetPart(0);
    pScore->SetTitle("Sonatina");
    pPart->SetParam(nullptr, PARTPARAM_HEADING0, 1);
    pPart->GetManager()->GetStaff(0)->SetName("Flute");
    CVerticalEventChunk* pEvent = InsertVerticalEvent(nullptr, pPart->GetManager()->GetSystem(0)->GetMeasure(0), 4000);
    ASSERT_NE(pEvent, nullptr);
    ASSERT_TRUE(pEvent->SetLyric(MakeLyric("first", ' ', 0), 0));
    ASSERT_TRUE(pEvent->SetLyric(MakeLyric("second", ' ', 1), 1));
    CETextStyleMgr* pStyles = pScore->GetTextStyleMgr();
    ASSERT_NE(pStyles, nullptr);
    ASSERT_GT(pStyles->GetSize(), 4);
    (*pStyles)[2].colour = RGB(200, 10, 20);
    (*pStyles)[2].font.lfHeight = 90;
    (*pStyles)[1].font.lfHeight = 40;
    pScore->UpdateAllLayouts();
    pScore->Repaginate(nullptr);
    w.pScore->SetZoom(150.0);
    w.pDoc->UpdateAllViews(nullptr, kHintAll);

    TextRecordingDC dc;
    PaintRecording(w.pScore, dc);
    const TextRecordingDC::Text* pTitle = dc.Find("Sonatina");
    ASSERT_NE(pTitle, nullptr);
    EXPECT_EQ(pTitle->font.lfHeight, CTextDataDrawer::LineHeightFor(90, w.pScore->GetZoom()));
    EXPECT_EQ(pTitle->colour, RGB(200, 10, 20));
    const TextRecordingDC::Text* pFirst = dc.Find("first");
    const TextRecordingDC::Text* pSecond = dc.Find("second");
    ASSERT_TRUE(pFirst && pSecond);
    EXPECT_EQ(pSecond->y - pFirst->y, std::abs(CTextDataDrawer::LineHeightFor(40, w.pScore->GetZoom())));

    // A file read into the score replaces its style list.
    std::unique_ptr<CBrevisto4Doc> pOther = NewScore("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_TRUE(pOther && pOther->GetScore()->GetTextStyleMgr());
    pOther->GetScore()->SetTitle("Sonatina");
    pOther->GetScore()->GetPart(0)->SetParam(nullptr, PARTPARAM_HEADING0, 1);
    (*pOther->GetScore()->GetTextStyleMgr())[2].colour = RGB(10, 120, 30);
    (*pOther->GetScore()->GetTextStyleMgr())[2].font.lfHeight = 60;
    const scorefiletest::Bytes bytes = scorefiletest::SaveScore(*pOther->GetScore());
    ASSERT_FALSE(bytes.empty());
    auto pReader = EnfStreamReader::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_TRUE(pReader && pScore->OpenEnf(w.pDoc.get(), *pReader));
    ASSERT_NE(pScore->GetTextStyleMgr(), pStyles);
    pScore->UpdateAllLayouts();
    pScore->Repaginate(nullptr);
    w.pDoc->UpdateAllViews(nullptr, kHintAll);
    TextRecordingDC again;
    PaintRecording(w.pScore, again);
    pTitle = again.Find("Sonatina");
    ASSERT_NE(pTitle, nullptr);
    EXPECT_EQ(pTitle->colour, RGB(10, 120, 30));
    EXPECT_EQ(pTitle->font.lfHeight, CTextDataDrawer::LineHeightFor(60, w.pScore->GetZoom()));
    w.pFrame->DestroyWindow();
}

// Go To with a new window opens a second score frame on the document and
// jumps there; closing a view destroys it.
TEST_F(ScoreViewTest, GoToInANewWindowLeavesTwoFramesOnTheDocument)
{
    if (!Started())
        return;
    Window w = OpenNew("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_TRUE(w.IsOpen());
    CMultiDocTemplate scoreTemplate(129, RUNTIME_CLASS(CBrevisto4Doc), RUNTIME_CLASS(CEMFFrame),
                                    RUNTIME_CLASS(CBrevisto4View));
    scoreTemplate.AddDocument(w.pDoc.get());
    // The real dialog: page 1 in a new view.
    GoToDialogHook old = SetGoToDialogHook(&RunGoToDialog);
    DoModalAnswerHook oldAnswer = SetDoModalAnswerHook([](CDialog& dialog) {
        QWidget* pWidget = dialog.GetDialogWidget();
        pWidget->findChild<QAbstractButton*>("radioButton2")->click();
        pWidget->findChild<BVQtSpinBox*>("scrollBar1")->GetMirrorEdit()->setText("1");
        pWidget->findChild<QAbstractButton*>("checkBox1")->click();
        dialog.OnOK();
    });
    w.pScore->GetContext()->GoTo();
    SetDoModalAnswerHook(std::move(oldAnswer));
    SetGoToDialogHook(std::move(old));
    QCoreApplication::processEvents();

    std::vector<CFrameWnd*> frames;
    for (POSITION pos = w.pDoc->GetFirstViewPosition(); pos;) {
        CView* pView = w.pDoc->GetNextView(pos);
        auto* pFrame = dynamic_cast<CEMFFrame*>(pView ? pView->GetParentFrame() : nullptr);
        if (pFrame && std::find(frames.begin(), frames.end(), pFrame) == frames.end())
            frames.push_back(pFrame);
    }
    EXPECT_EQ(frames.size(), 2u);
    EXPECT_EQ(m_pMain->Main()->m_pArea->subWindowList().size(), 2);

    // Closing the score pane of the new window destroys that view.
    CBrevisto4View* pNewScore = nullptr;
    for (CFrameWnd* pFrame : frames) {
        if (pFrame != w.pFrame)
            pNewScore = Pane(static_cast<CEMFFrame*>(pFrame), 1);
    }
    ASSERT_NE(pNewScore, nullptr);
    ASSERT_FALSE(pNewScore->GetContext()->HasTextEditor());
    QPointer<QWidget> pWidget(pNewScore->m_hWnd);
    ASSERT_FALSE(pWidget.isNull());
    pNewScore->OnClose();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pWidget.isNull());
    for (CFrameWnd* pFrame : frames)
        pFrame->DestroyWindow();
    scoreTemplate.RemoveDocument(w.pDoc.get());
}

// Closing a score pane whose in-place text editor is open commits the
// editor's text before the window goes.
TEST_F(ScoreViewTest, ClosingThePaneCommitsAnOpenTextEditorFirst)
{
    if (!Started())
        return;
    Window w = OpenNew("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_TRUE(w.IsOpen());
    ScoreEditingContext* pContext = w.pScore->GetContext();
    pContext->SetZoom(100.0);
    pContext->SetCursor(pContext->GetPageIndex(), 0, 0);
    pContext->EnsureCursor();
    StaffRowLayout* pRow = pContext->GetCurrentLine()->GetRows().front();
    const CMeasure* pMeasure = pRow->GetMeasure(0);
    const int x = pRow->GetExtent().left + pRow->GetMeasureOffset(0) + pMeasure->GetSystemLeftPadding() +
                  static_cast<int>(pMeasure->GetSystemUsableWidth() / 2);
    ScoreDrawContext& dc = pContext->GetDrawContext();
    dc.SetCurrentObject(pRow);
    const int y = dc.PositionToY(0x80000 | 0x800C);
    pContext->BeginNewText(ClickPoint::FromDevice(x, y, 100.0), 1);
    ASSERT_TRUE(pContext->HasTextEditor());
    for (char32_t ch : {U'H', U'i'})
        pContext->GetTextEditor()->InsertChar(ch, false);

    QPointer<QWidget> pWidget(w.pScore->m_hWnd);
    w.pScore->OnClose();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pWidget.isNull());
    int nTexts = 0;
    CStaff* pStaff = w.pDoc->GetScore()->GetPart(0)->GetManager()->GetStaff(0);
    for (int i = 0; i < pStaff->GetMeasureCount(); ++i) {
        for (CMeasureChunk* pChunk : pStaff->GetMeasure(i)->GetChunks())
            nTexts += dynamic_cast<CTextChunk*>(pChunk) != nullptr;
    }
    EXPECT_EQ(nTexts, 1);
}

// Activation hands the score's page view mode to the frame's status bar.
TEST_F(ScoreViewTest, ActivationHandsThePageViewModeToTheStatusBar)
{
    if (!Started())
        return;
    Window w = OpenNew("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_TRUE(w.IsOpen());
    CStatusBarMac* pBar = w.pFrame->m_pStatusBar;
    ASSERT_NE(pBar, nullptr);
    const int nMode = w.pDoc->GetScore()->GetViewMode() == 2 ? 1 : 2;
    w.pDoc->GetScore()->SetViewMode(nMode);
    w.pScore->OnActivateView(FALSE, nullptr, w.pScore);
    EXPECT_NE(pBar->GetPageViewMode(), nMode);
    w.pScore->OnActivateView(TRUE, w.pScore, nullptr);
    EXPECT_EQ(pBar->GetPageViewMode(), nMode);
    w.pFrame->DestroyWindow();
}

TEST_F(ScoreViewTest, AJobOfTheEditingContextKeepsTheDocumentBusyAndTheCommandRefreshOff)
{
    if (!Started())
        return;
    Window w = OpenNew("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_TRUE(w.pScore && w.pScore->GetContext());
    BVQtActionManager* pActions = BVQtActionManager::Instance();
    ASSERT_TRUE(pActions->GetUpdatesEnabled());
    ASSERT_FALSE(w.pDoc->IsBusy());
    ScoreEditingContext& context = *w.pScore->GetContext();
    bool bBusy = false;
    bool bRefresh = true;
    EXPECT_TRUE(context.RunProgressJob(CString(), [&](IScoreProgress*) {
        bBusy = w.pDoc->IsBusy();
        bRefresh = pActions->GetUpdatesEnabled();
        return true;
    }));
    EXPECT_TRUE(bBusy);
    EXPECT_FALSE(bRefresh);
    EXPECT_FALSE(w.pDoc->IsBusy());
    EXPECT_TRUE(pActions->GetUpdatesEnabled());

    // A step that throws a framework exception: both come back.
    EXPECT_FALSE(context.RunProgressJob(CString(), [&](IScoreProgress*) -> bool {
        throw new CFileException(CFileException::genericException);
    }));
    EXPECT_FALSE(w.pDoc->IsBusy());
    EXPECT_TRUE(pActions->GetUpdatesEnabled());
    w.pFrame->DestroyWindow();
}

// A click on the status bar's measure pane opens the real Go To dialog on
// "Measure", whatever kind was chosen last; the page pane on "Page".
TEST_F(ScoreViewTest, TheStatusBarPanesOpenGoToOnTheirKind)
{
    if (!Started())
        return;
    Window w = OpenNew("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_TRUE(w.pScore && w.pScore->GetContext());
    CStatusBarMac* pBar = w.pFrame->m_pStatusBar;
    ASSERT_TRUE(pBar && pBar->GetPaneButton(1) && pBar->GetPaneButton(2));
    GoToDialogHook old = SetGoToDialogHook(&RunGoToDialog);
    for (int nPane : {2, 1}) {
        CGotoDlg::s_nLastKind = nPane == 2 ? 1 : 2;
        int nOpened = 0;
        bool bMeasure = false;
        bool bPage = false;
        DoModalAnswerHook oldAnswer = SetDoModalAnswerHook([&](CDialog& dialog) {
            ++nOpened;
            QWidget* pWidget = dialog.GetDialogWidget();
            bPage = pWidget->findChild<QAbstractButton*>("radioButton2")->isChecked();
            bMeasure = pWidget->findChild<QAbstractButton*>("radioButton3")->isChecked();
            dialog.OnCancel();
        });
        pBar->GetPaneButton(nPane)->click();
        QCoreApplication::processEvents();
        SetDoModalAnswerHook(std::move(oldAnswer));
        EXPECT_EQ(nOpened, 1) << nPane;
        EXPECT_EQ(bMeasure, nPane == 2) << nPane;
        EXPECT_EQ(bPage, nPane == 1) << nPane;
    }
    SetGoToDialogHook(std::move(old));
    w.pFrame->DestroyWindow();
}

TEST_F(ScoreViewTest, ThePointerPositionGoesToPaneTwoFromThePageOrigin)
{
    if (!Started())
        return;
    Window w = OpenNew("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_TRUE(w.pScore && w.pScore->GetContext());
    CStatusBarMac* pBar = w.pFrame->m_pStatusBar;
    ASSERT_TRUE(pBar && pBar->GetPaneButton(2));
    const CPoint origin = w.pScore->GetContext()->GetPageOrigin(FALSE);
    ClickPoint point;
    point.scoreX = origin.x + 3600;
    point.scoreY = origin.y - 7200;
    m_props.SetOptionInt(kOptionDisplayUnits, 1);
    w.pScore->ShowPointerPosition(point);
    EXPECT_EQ(pBar->GetPaneButton(2)->text().toStdString(), " 1.0,2.0 cm");
    point.scoreX = origin.x + 9144;
    point.scoreY = origin.y;
    m_props.SetOptionInt(kOptionDisplayUnits, 0);
    w.pScore->ShowPointerPosition(point);
    EXPECT_EQ(pBar->GetPaneButton(2)->text().toStdString(), " 1.00,0.00 inches");
    w.pFrame->DestroyWindow();
}
