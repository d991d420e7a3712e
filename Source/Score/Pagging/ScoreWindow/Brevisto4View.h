// The score view: one pane of the score frame's splitter. The pane with a
// non-zero index shows and edits the laid-out score; pane 0 shows the
// scanned page images at the same zoom. Each pane makes its editing context
// on its first update that finds a score. GUI thread only.
#pragma once

#include "Score/Pagging/ScoreEditingContext.h"
#include "UI/View/EMFFrame.h"
#include "UI/View/ScanViewWindow.h"
#include "UI/View/ScrollZoomView.h"
#include "UI/View/ViewRuler.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;

namespace bv {

class CBrevisto4Doc;
class CBrevisto4View;
class CEMFSplitter;
class CPart;
class CPlayHighlight;
class CScore;
class EditTransaction;
class IScoreProgress;

// Update hints of the score views.
constexpr LPARAM kHintAll = 0;
constexpr LPARAM kHintPlayHighlight = 1;
constexpr LPARAM kHintPageImages = 3;
constexpr LPARAM kHintPageLines = 14;

// View timers.
constexpr UINT kTimerAutosave = 1;
constexpr UINT kTimerRepaint = 3;
constexpr UINT kTimerPostOpen = 5;
constexpr UINT kTimerBusy = 6;

constexpr UINT kIdsPageOfPages = 24695;      // " Page %d / %d"
constexpr UINT kIdsPleaseWait = 63056;       // "Please Wait..."
constexpr UINT kIdsRetrievedFile = 50036;    // the save question of a recovery document
constexpr UINT kOptionInitialPanes = 8373;   // 0 both, 1 image only, 2 score only
constexpr UINT kOptionOpenMidiConsole = 83;
constexpr UINT kCmdZoom100 = 40279;
// The workspace tab bar's page of the score tools.
constexpr UINT kWorkspacePageScore = 2;
// Scan View Window: zoom 100, 50 and 25 percent, show or hide; image or
// score shown in it.
constexpr UINT kCmdScanZoomFirst = 285;
constexpr UINT kCmdScanToggle = 288;
constexpr UINT kCmdScanImageView = 64776;
constexpr UINT kCmdScanScoreView = 64777;
// The drum-pattern banner's commands: percussion map, automatic drum track
// pattern.
constexpr UINT kCmdPercussionMap = 22446;
constexpr UINT kCmdCreateDrumPattern = 22466;
// "Unify Signatures".
constexpr UINT kCmdUnifyScore = 32853;
// Options of the steps after a recognition: the System Report, Unify Score
// and the Save As offer.
constexpr UINT kOptionShowRecognitionReport = 8249;
constexpr UINT kOptionUnifyAfterRecognition = 530;
constexpr UINT kOptionSaveAsAfterRecognition = 8250;
// The System Report's result when it opened the page images.
constexpr int kReportOpenedImageEditor = 3;

// What the score view reports upwards; the application registers it.
struct ScoreViewHooks
{
    // A score view became active (true, with the splitter's stacking) or
    // none is (false).
    std::function<void(bool bActive, bool bStacked)> viewActivated;
    // After the post-open work of a recovery document: offer the next
    // recovery file.
    std::function<void()> offerNextRecovery;
    // The System Report after a recognition; answers the dialog's result
    // (3: the page images were opened in the image editor).
    std::function<int(CBrevisto4Doc* pDoc)> afterRecognitionReport;
    // The save question; answers true for Yes. Empty: a message box.
    std::function<bool(const CString& strQuestion)> askYesNo;
    // Closes the Task Window when one is open (first thing of the post-open
    // timer).
    std::function<void()> closeTaskWindow;
    // The main frame's record of its current score view: the view that got
    // the focus or became active; null from a destroyed view.
    std::function<void(CBrevisto4View* pView)> recordCurrentView;

    // ---- commands of the score view (Brevisto4ViewCommands*.cpp) ----
    // Save as MP3, filled by the sound layer. Renders the document's
    // performance and encodes it into the MP3 file in one job, the encoding
    // running while the render proceeds; false on failure or cancel (the
    // file is then incomplete).
    std::function<bool(CBrevisto4Doc* pDoc, const CString& strMp3Path, IScoreProgress* pProgress)> exportMp3;
    // "Image Info": the image library's information dialog on a page
    // (0-based) of an image file.
    std::function<void(const CString& strPath, int nPage)> showImageInfo;
    // "Associate Image Files" over the document's score: runs the dialog and
    // stores the chosen pairings; answers the dialog's result (1 OK).
    std::function<INT_PTR(CBrevisto4Doc* pDoc)> associateImages;
    // The layout dialogs on the editing context, each answering its modal
    // result: Line/Staff Spacing and Re-link parts.
    std::function<INT_PTR(ScoreEditingContext& context)> spacingDialog;
    std::function<INT_PTR(ScoreEditingContext& context)> relinkDialog;
    // The System Manager from a start page; for 6 ("OK-New") it sets apply,
    // which writes its changes into the new document's first part.
    std::function<INT_PTR(ScoreEditingContext& context, int nStartPage,
                          std::function<void(CPart* pPart, EditTransaction& transaction)>& apply)>
        systemManager;
    // A new document and frame made from a part of the document; null on
    // failure.
    std::function<CBrevisto4Doc*(CBrevisto4Doc* pSource, int nPart)> createDocumentFromPart;
    // The main frame's voice buttons (change-voice target, colour by voice
    // or part) and the screen rectangle of its Voice Color button.
    std::function<void(int nVoice, bool bColoured)> updateVoiceButtons;
    std::function<CRect()> voiceButtonRect;
    // The main frame drops down its undo (57643) or redo (57644) list.
    std::function<void(UINT nCommand, CView* pView)> showUndoRedoList;
    // The workspace tab bar: the button of nCommand on the page (bit) shows
    // the icon of nIconCommand.
    std::function<void(UINT nPageBit, UINT nCommand, UINT nIconCommand)> setTabButtonIcon;
    // The score clipboard's paste flag: the next paste may offer its
    // options.
    std::function<void()> armClipboardPaste;
};
// Returns the hooks it replaces.
ScoreViewHooks SetScoreViewHooks(ScoreViewHooks hooks);

// The "Score Properties" context menu (popup 22502) at a point of the view
// (client pixels); nothing when the menu table has no such popup.
void ShowScoreContextMenu(CBrevisto4View* pView, CPoint pt);
const ScoreViewHooks& GetScoreViewHooks();

class CBrevisto4View : public CScrollZoomView,
                       public ScorePaneIndex,
                       public IEditingContextView,
                       public IRulerDragSink,
                       public IScanViewPainter
{
    DECLARE_DYNCREATE(CBrevisto4View)

public:
    static constexpr int kBandSize = 20;
    static constexpr COLORREF kBackground = 0xCCCCCC;

    CBrevisto4View();
    ~CBrevisto4View() override;

    CBrevisto4Doc* GetDocument() const;
    CScore* GetScore() const;
    ScoreEditingContext* GetContext() const { return m_pContext.get(); }

    // ---- framework slots -------------------------------------------------------
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnDestroy() override;
    // Closes an open in-place text editor, then destroys the window.
    void OnClose() override;
    void OnInitialUpdate() override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    void OnSetFocus(CWnd* pOldWnd) override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnDraw(CDC* pDC) override;
    void OnTimer(UINT_PTR nIDEvent) override;

    // ---- printing (Brevisto4ViewPrint.cpp) ------------------------------------------
    // The pages of the current part; the printer takes the first page's
    // paper, orientation and margins, then the print dialog runs.
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
    // Each page prints on its own paper and orientation.
    void OnPreparePrintPage(CPrintInfo* pInfo) override;
    // Page m_nCurPage - 1 of the current part through the score drawing,
    // scaled so that its paper fills the printer's page: no editing marks,
    // no rulers.
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override;

    // ---- input (Brevisto4ViewInput.cpp) -------------------------------------------
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnRButtonUp(UINT nFlags, CPoint point) override;
    void OnRButtonDblClk(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnMouseLeave() override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    void OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;
    void OnVScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
    // The Scan View Window shows the region under the pointer (client
    // point) while it is open and follows the pointer.
    void FollowInScanView(CPoint point);
    // After releases: playback that stopped since the press opens the Scan
    // View Window; an open play-range dialog takes the model again.
    void RunPlaybackCheck();
    // The last left press in client pixels.
    CPoint GetLastPressPoint() const { return m_ptLastPress; }

    // ---- zooming view ------------------------------------------------------------
    CPoint GetPageSize() override;
    CPoint GetPageOrigin(int nFlag) override;
    // Sets the zoom, hands it to the editing context, updates all views.
    void SetZoom(double dZoom) override;
    // With the partner flag the companion pane zooms (or scrolls) the same
    // way, its own partner flag clear.
    void ZoomAbout(double dZoom, CPoint ptCentre, int nMode, BOOL bPartner) override;

    // ---- IEditingContextView ----------------------------------------------------
    void ScrollToPoint(CPoint pt, int nMode, BOOL bPartner) override;
    bool IsScorePane() const override { return m_nPaneIndex != 0; }
    CRect GetVisibleRect() const override;
    void RepaintView() override;
    void StartViewTimer(UINT nId, UINT nElapse) override;
    void StopViewTimer(UINT nId) override;
    void UpdateAllViews() override;
    void SetJobRunning(bool bRunning) override;
    CRect GetClientArea() const override;
    CPoint GetScrollOffset() const override { return GetScrollPosition(); }
    CPoint GetScrollMaximum() override;
    void ScrollPanesBy(CSize offset) override;
    CDC* GetOverlayDC() override { return GetClippedDC(); }
    void ReleaseOverlayDC(CDC* pDC) override { ReleaseDC(pDC); }
    void ZoomToBand(const CSelectionRect& band) override { ZoomToRect(band, 0); }
    // A second window on the document (the template makes a frame like this
    // view's and runs its initial update); its score pane's context.
    ScoreEditingContext* OpenWindowForGoTo() override;
    void RefreshRulers() override;
    void PostCommand(UINT nId) override;
    void TriggerCommand(UINT nId) override;
    // Format Score handed to the page setup or back: the page setup, then
    // Format Score without its dialog; every view updates.
    void SwitchLayoutDialogs() override;

    // ---- helpers of the commands (Brevisto4ViewHelpers.cpp) --------------------
    // The main frame's voice buttons from the change-voice target and the
    // colour mode of setting 160.
    void UpdateVoiceButtons();
    // The System Manager from the start page (the image pane hands it to
    // the score pane).
    void RunSystemManager(int nStartPage);

    // ---- services ------------------------------------------------------------------
    // The companion pane; this view when it is alone.
    CBrevisto4View* GetOtherPane() const;
    // Ruler units per step at a zoom (3600 x z / 100 per centimetre, 9144 x z
    // / 100 per inch, else 1).
    static double GetRulerScale(double dZoom);
    // Runs fn on the GUI thread later, only while the view still exists.
    void PostDeferredCall(std::function<void(CBrevisto4View&)> fn);
    // A finished ruler drag: the context applies it, every view updates.
    void OnRulerDragEnd(int nID, int nPosition) override;
    // Sets both rulers' markers from the editing context.
    void RefreshRulerMarkers();
    ViewRuler& GetHorizontalRuler() { return m_hRuler; }
    ViewRuler& GetVerticalRuler() { return m_vRuler; }
    int GetScanImageIndex() const { return m_nScanImage; }
    bool IsDrawing() const { return m_pDrawingDC != nullptr; }
    bool IsTimerRunning(UINT nId) const;

    // ---- Scan View Window ----------------------------------------------------------
    // Paints the window's region: the score rendered at the image's scale
    // (score view flag) or the page image. Nothing while a drag holds the
    // mouse or the window is hidden.
    void DrawScanView(CDC* pDC, int nTag) override;
    bool DrawScanViewContent(CDC* pDC);
    // The window is open, shows something and has an image loaded.
    bool ScanViewShowsScore(bool bFlag) const;
    // 285-287 set the zoom mode (opening a hidden window), 288 shows or
    // hides it; the image pane passes them to the score pane while both
    // panes show.
    void OnScanViewCommand(UINT nID);
    void OnUpdateScanViewCommand(CCmdUI* pCmdUI, UINT nID);
    // 64776 the page image, 64777 the score.
    void OnScanViewMode(UINT nID);
    void OnUpdateScanViewMode(CCmdUI* pCmdUI, UINT nID);
    void SetScanImageIndex(int nIndex) { m_nScanImage = nIndex; }
    // Long View opens the window when both panes show and it is closed,
    // marking both panes; another page view clears the marks and closes
    // the window again when the mark opened it (Brevisto4ViewScan.cpp).
    void OpenScanViewForLongView();
    void CloseScanViewAfterLongView();
    bool IsScanViewReopenMarked() const { return m_bScanViewReopen; }
    // Registers the view's commands with the command registry (once).
    static void RegisterCommands();
    // What RegisterCommands hands to the registry.
    static std::vector<CommandRegistration> GetCommandRegistrations();

    // ---- Unify Score and the steps after a recognition (Brevisto4ViewUnify.cpp)
    // The context's Unify Score, then every view of the document updates.
    void OnUnifyScore(UINT nID = kCmdUnifyScore);
    void OnUpdateUnifyScore(CCmdUI* pCmdUI, UINT nID);
    // Once per recognised document, each behind its option: the System
    // Report, Unify Score, then a posted Save As (not after the report
    // opened the page images); marks the document's report as done.
    void RunAfterRecognitionSteps();

    // The main frame's active score view, null when there is none.
    static CBrevisto4View* GetActiveScoreView();

    // ---- painting outside OnDraw -----------------------------------------------------
    // The window's device context, prepared like a paint and clipped to the
    // client area less the ruler bands; null without a window. Give it back
    // with ReleaseDC.
    CDC* GetClippedDC();
    // Draws the visible score at once (after undo and redo, before the
    // whole view updates).
    void RedrawChanged() override;
    // Pane 2 of the status bar: the point's position from the current page's
    // origin in the measurement unit of application option 48.
    void ShowPointerPosition(const ClickPoint& point) override;
    void ZoomAboutPoint(CPoint pt, double dFactor) override { ZoomByFactor(pt, dFactor); }
    void RefreshToolCursor() override { RefreshPaletteState(false); }
    CMidi* GetMidi() const override;

    // The palette chooses the cursor again (its special flags while the
    // velocity or tempo controllers are edited) and the view applies it.
    void RefreshPaletteState(bool bFromMouse);
    // The button triggers the command's action and follows its enabled
    // state; nothing when the command has no action.
    static void BindButtonToCommand(QAbstractButton* pButton, UINT nID);
    // The banner over a drum-pattern score; null until shown.
    QWidget* GetDrumPatternBanner() const { return m_pDrumBanner; }
    // Whether the key of a shortcut-override event should go to the view
    // (an open text editor or fret entry) instead of a menu shortcut.
    bool WantsShortcutKey(int nKey, int nModifiers);
    // After a paint: the note cursor, the hot highlight, the band and the
    // selection rebuilt from the marks.
    void RefreshEditingPreview(CDC* pDC);

private:
    friend class ScoreViewCommands;
    // The frame's splitter holding this pane; null outside a score frame.
    CEMFSplitter* GetSplitter() const;
    // The status bar panes 1, 3 and 9 (page, page name, zoom).
    void WriteStatusBar();
    // Update hint 1: the played note's chain is highlighted (scrolled to
    // when it starts) or loses its highlight.
    void ShowPlayHighlight(const CPlayHighlight& hint);
    void ShowDrumPatternBanner();
    // Client point to score pixels: plus the scroll, less the bands.
    CPoint ClientToScore(CPoint pt) const;
    // The context gets mouse input: the score pane, or hand or zoom mode.
    bool IsEditingAllowed() const;
    bool IsDocumentPlaying() const;
    // The synchronised scroll of one axis.
    void ScrollBothPanes(bool bHorizontal, int nSBCode, int nPos, CWnd* pScrollBar);

    // Fields, in order (the pane index and count are ScorePaneIndex's).
    bool m_bScrollSync = false;
    CPoint m_ptLastPress;
    ViewRuler m_hRuler{FALSE};
    ViewRuler m_vRuler{TRUE};
    int m_nScanImage = -1;
    bool m_bScanViewReopen = false;
    bool m_bPlayingAtPress = false;
    std::unique_ptr<ScoreEditingContext> m_pContext;
    bool m_bSkipPreviewRefresh = false;
    // Busy flag and command-state refresh before a progress job began.
    bool m_bBusyBeforeJob = false;
    bool m_bUpdatesBeforeJob = true;
    CDC* m_pDrawingDC = nullptr;
    std::shared_ptr<CBrevisto4View> m_self;
    std::weak_ptr<CBrevisto4View> m_weakSelf;
    unsigned m_nTimers = 0;
    // Children of the view's widget: they may go with it.
    QPointer<QWidget> m_pDrumBanner;
    QPointer<QObject> m_pShortcutFilter;
};

} // namespace bv
