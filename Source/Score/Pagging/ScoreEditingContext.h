// The editing context of one score view: a cursor of four indices (part,
// page, line of music, staff row) over the score's laid-out pages, checked
// against the score's layout counter before every use; navigation between
// pages, parts and lines; the page queries of the view and its dialogs; and
// the frame every edit runs in. Score objects are kept only through the
// indices: the pointers are re-derived whenever the score was laid out
// again. It answers the layout's questions as its ScoreContext.
// GUI thread only.
#pragma once

#include "AfxGeometry.h"
#include "AfxString.h"
#include "Score/Model/LayoutSeams.h"
#include "Score/Model/PageImages.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/StaffVoiceTable.h"
#include "SelectionRect.h"
#include "UI/Drawing/InsertionCursor.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace bv {

class CChunk;
class CDurationChunk;
class CMidi;
class CMidiTrackEvent;
class CNoteChunk;
class CMeasure;
class CPart;
class CRestChunk;
class CStemChunk;
class CSimpleMeasureChunk;
class CTabulatureStemChunk;
class CTextEditor;
class CVerticalEventChunk;
class SelectionList;
class CScore;
class CTabulatureNoteChunk;
class EditTransaction;
class IScoreProgress;
struct StaffDialogValues;
struct ChunkHitRect;
class CStaff;
struct StaffSnapshot;

class ScoreEditingContext;

// What the context asks of its score view. Null answers nothing.
class IEditingContextView
{
public:
    virtual ~IEditingContextView() = default;
    // The zooming view's scroll to a point in view pixels (mode 2: the point
    // becomes the top-left of the visible area).
    virtual void ScrollToPoint(CPoint pt, int nMode, BOOL bRedraw) = 0;
    // The view follows the playback: the score is drawn as output.
    virtual bool IsFollowingPlayback() const { return false; }
    // Opens another window on the same document for a Go To that asks for
    // one; the new window's editing context, or null when none was opened.
    virtual ScoreEditingContext* OpenWindowForGoTo() { return nullptr; }
    // The pane that shows the laid-out score (the other one shows the page
    // images).
    virtual bool IsScorePane() const { return true; }
    // The visible score rectangle in view pixels: the client area offset by
    // the scroll position.
    virtual CRect GetVisibleRect() const { return CRect(); }
    virtual void RepaintView() {}
    virtual void StartViewTimer(UINT nId, UINT nElapse) { (void)nId, (void)nElapse; }
    virtual void StopViewTimer(UINT nId) { (void)nId; }
    // Every view of the document updates (hint 0).
    virtual void UpdateAllViews() {}
    // A progress job of an edit starts (true) or ends: meanwhile the
    // document is busy and the command states are not refreshed.
    virtual void SetJobRunning(bool bRunning) { (void)bRunning; }
    // The client rectangle, the scroll position and the largest scroll
    // position on each axis, in view pixels.
    virtual CRect GetClientArea() const { return CRect(); }
    virtual CPoint GetScrollOffset() const { return CPoint(); }
    virtual CPoint GetScrollMaximum() { return CPoint(); }
    // The view and its companion pane scroll by the offset.
    virtual void ScrollPanesBy(CSize offset) { (void)offset; }
    // The view's painter prepared like a paint (score pixels) and clipped to
    // the score area, for drawing between paints; null when there is none.
    // Give it back with ReleaseOverlayDC.
    virtual CDC* GetOverlayDC() { return nullptr; }
    virtual void ReleaseOverlayDC(CDC* pDC) { (void)pDC; }
    // The zooming view zooms to the band.
    virtual void ZoomToBand(const CSelectionRect& band) { (void)band; }
    // The view and its companion pane update their rulers and repaint.
    virtual void RefreshRulers() {}
    // The last pointer position in view pixels (score pixels of the
    // drawing), for the note cursor after a paint.
    virtual CPoint GetLastPointer() const { return CPoint(-1, -1); }
    // The document's MIDI model, or null.
    virtual CMidi* GetMidi() const { return nullptr; }
    // Posts a command to the view (the modifier tools of a pick-up).
    virtual void PostCommand(UINT nId) { (void)nId; }
    // Triggers the registered action of a command id.
    virtual void TriggerCommand(UINT nId) { (void)nId; }
    // The main window shows the symbol selection dialog.
    virtual void ShowPaletteSelector() {}
    // Format Score handed over to the page setup (or back): the view runs
    // the other dialog.
    virtual void SwitchLayoutDialogs() {}
    // The view redraws what changed at once.
    virtual void RedrawChanged() {}
    // The pointer position in the status bar.
    virtual void ShowPointerPosition(const ClickPoint& point) { (void)point; }
    // The zoom multiplied by the factor about the point (view pixels).
    virtual void ZoomAboutPoint(CPoint pt, double dFactor) { (void)pt, (void)dFactor; }
    // The palette chooses the tool cursor again and the view applies it.
    virtual void RefreshToolCursor() {}
};

// The application's score clipboard takes the selected content of a part
// (both of its trimming flags set). Empty until the application registers
// it; then Copy and Cut put nothing on the score clipboard.
using ScoreClipboardCopier = std::function<void(CPart* pPart)>;
ScoreClipboardCopier SetScoreClipboardCopier(ScoreClipboardCopier copier);
// The application's score clipboard pastes: its bars into the part at the
// bar index, or its objects into the measure at the time position, with the
// paste mode (0 insert, 1 replace) inside the caller's transaction. Empty
// until the application registers it; then a paste does nothing.
struct ScoreClipboardPaster
{
    std::function<void(CPart* pPart, int nBarIndex, EditTransaction& transaction, int nMode)> bars;
    std::function<void(CMeasure* pMeasure, std::int32_t nTime, EditTransaction& transaction, int nMode)> objects;
};
ScoreClipboardPaster SetScoreClipboardPaster(ScoreClipboardPaster paster);

// Dialogs of insertion that belong to other windows. Each answers IDOK or
// IDCANCEL; the defaults answer IDCANCEL with a log line.
struct EditingDialogHooks
{
    // The MIDI event dialog on a program change, inside the caller's open
    // group, which it closes: OK ends it, Cancel cancels it, Delete (offered
    // with bOfferDelete) cancels it and deletes the event in a group of its
    // own. Empty: the caller cancels its group.
    std::function<INT_PTR(CMidiTrackEvent* pEvent, EditTransaction* pTransaction, bool bOfferDelete)> editMidiEvent;
    // The "Expression" dialog on the free text (changed in place on OK).
    std::function<INT_PTR(CString& strText)> expression;
    // The "Repeats" dialog on an alternative ending number.
    std::function<INT_PTR(int& nEnding)> repeats;
    // The "Tempo" dialog of a metronome mark: beat unit, dotted, tempo; true
    // on OK. The application forwards it to the document's tempo dialog.
    std::function<bool(int& nBeatUnit, bool& bDotted, int& nTempo)> tempo;
    // "Dynamic Markings for Piano": answers whether "Don't show this message
    // again." was ticked. Empty: the notice is not shown.
    std::function<bool()> pianoDynamicsNotice;
};
// Returns the hooks they replace.
EditingDialogHooks SetEditingDialogHooks(EditingDialogHooks hooks);
const EditingDialogHooks& GetEditingDialogHooks();
// Application setting: show the grand-staff dynamics notice.
constexpr UINT kSettingPianoDynamicsNotice = 8365;
// The notice after a dynamic was inserted, while setting 8365 is on; a
// ticked box clears the setting.
void ShowPianoDynamicsNotice();
// Document option: a dynamic's change or deletion leaves the partner on the
// other staff of a grand staff alone.
constexpr UINT kOptionDynamicsOnOneStaff = 8388;

// The partner of a dynamic symbol ("dyns") or of a crescendo or hairpin
// start on the other staves of a grand staff in the same bar: the last
// match in staff order, or null.
CChunk* FindGrandStaffPartner(CChunk* pChunk);

// Where the context puts its margin and staff markers: the view's two
// rulers.
class IRulerMarkerSink
{
public:
    virtual ~IRulerMarkerSink() = default;
    virtual void RemoveAllMarkers() = 0;
    virtual void AddMarker(int nPosition, int nId, BYTE side, BYTE simple) = 0;
    virtual void AddColouredMarker(int nPosition, int nId, BYTE side, BYTE simple, COLORREF fill, COLORREF dark,
                                   COLORREF light) = 0;
};

// Ruler marker ids.
constexpr int kMarkerLineLeft = 256;
constexpr int kMarkerLineRight = 512;
constexpr int kMarkerPartNameIndent = 768;
constexpr int kMarkerLineTop = 1024;
constexpr int kMarkerRowTop = 1280;
constexpr int kMarkerRowBottom = 1536;
constexpr int kMarkerRowGap = 1792;
constexpr int kMarkerTopMargin = 2560;
constexpr int kMarkerBottomMargin = 2816;
// Ruler drag codes of the page format and the part's offsets.
constexpr int kDragPageTopMargin = 0x800;
constexpr int kDragPageBottomMargin = 0x900;
constexpr int kDragPartTopOffset = 0xA00;
constexpr int kDragPartBottomOffset = 0xB00;
constexpr int kDragPageLeftMargin = 0xC00;
constexpr int kDragPageRightMargin = 0xD00;

// View timers the context handles.
constexpr UINT kTimerAutoScroll = 2;
constexpr UINT kTimerDeferredUpdate = 4;
constexpr UINT kTimerEndNumberEntry = 7;
// Application option: seconds after which fret entry ends (0 never).
constexpr UINT kOptionFretEntrySeconds = 70;

// What the Go To dialog shows and what the user chose in it.
struct GoToRequest
{
    enum Kind
    {
        kPart = 0,
        kPage = 1,
        kBar = 2
    };
    // Shown: 1-based part and score page of the cursor, the first bar of its
    // line, the counts and the current part's bar range.
    int nPartNumber = 0;
    int nPageNumber = 0;
    int nBarNumber = 0;
    int nPartCount = 0;
    int nPageCount = 0;
    int nFirstBar = 0;
    int nLastBar = 0;
    // Chosen.
    int nKind = kPage;
    int nTarget = 1;
    bool bNewWindow = false;
};
// The Go To dialog: fills the choice and answers its modal result (1 OK).
// Empty until the dialog registers; then Go To does nothing.
using GoToDialogHook = std::function<int(GoToRequest& request)>;
// Returns the hook it replaces.
GoToDialogHook SetGoToDialogHook(GoToDialogHook hook);

// The application's "Unify Score": its dialog and the job on the context's
// score; answers the dialog's result. Empty until the application registers
// it; then Unify Score does nothing.
using UnifyScoreRunner = std::function<INT_PTR(ScoreEditingContext& context)>;
// Returns the runner it replaces.
UnifyScoreRunner SetUnifyScoreRunner(UnifyScoreRunner runner);

// What a crescendo or hairpin range edit reads and offers: the application
// options of the stored begin and end, their defaults, the apply-to-all
// question and the title.
struct VelocityRangeRequest
{
    UINT nBeginOption = 0;
    UINT nEndOption = 0;
    int nBeginDefault = 0;
    int nEndDefault = 0;
    int nQuestionId = 0;
    int nTitleId = 0;
};

// The pointer position text of a point relative to the page origin (score
// units): " 1.0,2.0 cm", " 1.00,0.00 inches", empty for another unit.
CString FormatPointerPosition(int x, int y, int nUnit);

// Controller display (low nibble of the controller flags) and the edited
// controllers (high nibble).
constexpr BYTE kControllersInvisible = 0;
constexpr BYTE kControllersBackground = 1;
constexpr BYTE kControllersFilled = 2;
constexpr BYTE kControllersLines = 3;
constexpr BYTE kControllersVelocity = 0x10;
constexpr BYTE kControllersTempo = 0x20;

class ScoreEditingContext : public ScoreContext
{
public:
    // Voice given to objects by the Change Voice tool at the start.
    static constexpr int kInitialChangeVoiceTarget = 2;

    ScoreEditingContext(CScore* pScore, EditTransaction* pTransaction, IEditingContextView* pView);
    ~ScoreEditingContext() override;
    ScoreEditingContext(const ScoreEditingContext&) = delete;
    ScoreEditingContext& operator=(const ScoreEditingContext&) = delete;

    // ---- cursor ----------------------------------------------------------------
    // Re-derives part, page, line and row from the indices (clamping them
    // to the last page, line and row). FALSE for a score without pages or a
    // page without lines: the cursor then points at nothing and every entry
    // point returns until a later validation succeeds.
    BOOL ValidateIndices();
    // Validates when the score was laid out since the last validation; FALSE
    // while the cursor cannot be validated.
    BOOL EnsureCursor();
    // Lays the current part out again, then validates when needed.
    void SyncWithScore();
    BOOL IsCursorValid() const { return m_pPage != nullptr; }

    int GetPartIndex();
    int GetPageIndex() const { return m_nPageIndex; }
    int GetLineIndex() const { return m_nLineIndex; }
    int GetRowIndex() const { return m_nRowIndex; }
    // Sets the indices (negative values count as 0); the next use validates.
    void SetCursor(int nPageIndex, int nLineIndex, int nRowIndex);
    CPart* GetCurrentPart() const { return m_pPart; }

    // ---- navigation --------------------------------------------------------------
    BOOL HasNextPart();
    BOOL HasNextPage();
    BOOL HasNextLine();
    BOOL HasPreviousPart();
    BOOL HasPreviousPage();
    BOOL HasPreviousLine();
    void GoToNextPage();
    void GoToNextPart();
    void GoToNextLine();
    void GoToPreviousPage();
    void GoToPreviousPart();
    void GoToPreviousLine();

    // Asks the Go To dialog and jumps to the chosen part, page or bar.
    void GoTo();
    // The jump itself: part n (1-based) to its first page, score page n
    // (1-based), or the line of the current part holding bar number n; then
    // the scroll. FALSE (cursor unchanged) for a target that does not exist.
    BOOL JumpTo(int nKind, int nTarget);

    // ---- queries -----------------------------------------------------------------
    // 0 without a score; no validation.
    int GetPartCount() const;
    int GetPageCountOfPart();
    // The current page's number within its part, from 0; -1 without a cursor.
    int GetPageNumber();
    BOOL HasSeveralParts() const { return GetPartCount() > 1; }
    // Width and height in score units; (0, 0) without a page.
    CSize GetPageSize();
    CString GetPageDescription();
    // The current page's origin in the page table, in score units or scaled
    // by the zoom; (0, 0) when the cursor cannot be validated.
    CPoint GetPageOrigin(BOOL bScaled);
    // The scaled origin of the page at the cursor's page index, without
    // validating.
    CPoint GetCursorPageOriginScaled() const;
    // The page table's total extent times zoom / 100.
    CSize GetLayoutExtent();
    // The current page's page image (file and page in it); FALSE when it
    // has none.
    BOOL GetCurrentPageImage(CString& strPath, int& nPageNumber);
    BOOL HasCurrentPageImage();

    // Where a view point lies on the scanned page the current row was
    // recognised from: the point itself and image -1 when the row has no
    // measure there.
    struct ScanPosition
    {
        CPoint point;
        int image = -1;
    };
    ScanPosition GetScanPosition(CPoint ptView);

    // ---- staff commands --------------------------------------------------------------
    // The current row's staff is an ossia staff.
    BOOL IsOssiaRow();
    // The current line has more than one non-ossia row.
    BOOL CanRemoveStaff();
    // Voices in use, four per staff of the part: over the whole part, or
    // (bLine) over the measures of the current line's rows. False when the
    // cursor is invalid (the table is left empty).
    bool GetVoiceTable(StaffVoiceTable& table, bool bLine);
    // Fewer than 4 regular staves, or the regular staff next to the current
    // row's (above or below) exists and is not shown on the current line.
    BOOL CanInsertStaffAbove();
    BOOL CanInsertStaffBelow();

    // ---- controller display ------------------------------------------------------------
    // Low nibble := mode. Modes 2 and 3 remember the palette's tool and mode
    // and leave no tool selected; modes 0 and 1 bring them back.
    void SetControllerView(int nMode);
    void ShowVelocityControllers();
    void ShowTempoControllers();
    int GetControllerView() const { return m_nControllerFlags & 0x0F; }
    bool EditsVelocityControllers() const { return (m_nControllerFlags & 0xF0) == kControllersVelocity; }
    bool EditsTempoControllers() const { return (m_nControllerFlags & 0xF0) == kControllersTempo; }

    // ---- drawing -------------------------------------------------------------------------
    // Draws every page that meets the clip rectangle (view pixels; null for
    // all) with the drawing context bound to the device.
    void DrawScore(CDC* pDC, const RECT* pClip);

    // ---- page images (image pane) ------------------------------------------------
    // Draws, for every part, the pages that meet the clip with their scanned
    // images (rendered once per page and zoom) or their placeholders.
    void DrawPageImages(CDC* pDC, const RECT* pClip);
    // Drops the cache and, in the image pane, gives every part an empty
    // entry per page image again.
    void RefreshPageImages();
    void DropPageImages();
    int CountCachedPageImages() const;

    // ---- page tracking and scrolling -------------------------------------------------
    // Every line of the current page recomputes its rows.
    void RefreshPageLines();
    // The page under a view point becomes the current one.
    void TrackPage(CPoint ptView);
    // Scrolls the current line into the visible rectangle (view pixels): the
    // whole line when it fits, else the current row (ScrollToLine), or
    // always the line's first row (ScrollToLineTop). Without a rectangle the
    // view scrolls at once.
    void ScrollToLine(int nHitX, const CRect* pVisible);
    void ScrollToLineTop(int nHitX, const CRect* pVisible);
    // The cursor moves to the hit record's page, line and row; the record
    // becomes the hot object.
    void SetCursorToHit(ChunkHitRect* pHit);
    // Moves the cursor to the record and scrolls its line into view (its
    // first row with bFirstRow); nothing with bSamePart when the record's
    // page belongs to another part. ScrollToHit measures the visible
    // rectangle itself.
    void ScrollToHit(ChunkHitRect* pHit, bool bSamePart, bool bFirstRow);
    void ScrollToObject(ChunkHitRect* pHit, bool bSamePart, const CRect* pVisible, bool bFirstRow);
    // Every view of the document updates.
    void UpdateViews();
    // Margin and staff markers of the current page and line.
    void PlaceRulerMarkers(IRulerMarkerSink& vertical, IRulerMarkerSink& horizontal);
    // A finished drag of ruler marker nCode to nValue (score units from the
    // page's left or top edge), as one undoable edit: line indents (256,
    // 512, behind a progress dialog), part-name indent (768), top gap of
    // the line (1024), for staff row i the gap above (1280 + i), line
    // spacing (1536 + i) and gap below (1792 + i), the current page
    // format's margins (0x800 top, 0x900 bottom, 0xC00 left, 0xD00 right)
    // and the part's top and bottom offsets (0xA00, 0xB00). FALSE (nothing
    // changed) for other codes.
    BOOL ApplyRulerDrag(int nCode, int nValue);
    // The view's timers that belong to editing (2, 4 and 7; others
    // nothing).
    void OnTimer(UINT nTimerId);

    // ---- mouse and rubber band -----------------------------------------------------
    // Left press, move and release at a point in score pixels (client point
    // plus scroll, less the ruler bands); key flags 1 left, 2 right, 4
    // Shift, 8 Control, 0x4000 Meta. A press in zoom-rectangle mode starts
    // a band; moves drag it (timer 2 scrolls while the pointer is outside
    // the client area); the release zooms to it.
    BOOL OnLButtonDown(CPoint pt, UINT nFlags);
    BOOL OnMouseMove(CPoint pt, UINT nFlags);
    void OnLButtonUp(CPoint pt);
    // The pointer left the pane: the hot object loses its highlight and the
    // move goes to (-1, -1).
    void OnMouseLeave();
    // The current page index plus or minus one (not below 0); the cursor is
    // validated again on its next use.
    void NextPage();
    void PreviousPage();
    // The right button (ScoreEditingRightButton.cpp): the press inserts
    // the tool's right-button form, starts a zoom-out or a selection band;
    // the release zooms out, selects the band's measures, or over an open
    // text editor runs the text-style dialog (outside its box it commits).
    void OnRButtonDown(CPoint pt, UINT nFlags);
    void OnRButtonUp(CPoint pt);
    // The band's next drawing erases nothing (after a repaint or a press).
    void ResetRubberBandDrawing();
    // The band's moving corner follows the position, kept 1 pixel inside
    // the visible rectangle's left and top and 2 inside its right and
    // bottom, and the band is drawn.
    void DragRubberBand(const ClickPoint& position, const CRect& visible);
    // Draws the band over a fresh paint (the device context in score
    // pixels).
    void RedrawRubberBand(CDC* pDC);
    CSelectionRect* GetRubberBand() const { return m_pRubberBand.get(); }
    // The last press or move point of the running drag.
    const ClickPoint& GetDragPoint() const { return m_dragPoint; }

    // ---- keys and typed characters (ScoreEditingKeys.cpp) ----------------------------
    // Win32 key codes and characters offered by the view before it handles
    // them itself; true when used: fret digits, the lyric editor's moves
    // between syllables and lines, else the open text editor.
    bool OnKeyDown(UINT nKey, UINT nKeyData);
    bool OnChar(UINT nChar, UINT nKeyData);
    // Every selected stem and rest of the part moves by (a, b) as one undo
    // step.
    void NudgeSelection(int a, int b);
    // The paste command goes to the open text editor (nothing without one).
    void PasteIntoText();

    // ---- range inserts over a rubber band (ScoreEditingRange.cpp) ----------------------
    // The release of a range band: the selected range tool applies to the
    // selection of the current row, one undo step each.
    void ApplyRangeTools(SelectionList& selection);
    void InsertSlurOverSelection(SelectionList& selection, bool bHidden);
    void InsertHairpin(SelectionList& selection, UINT nTool, bool bHidden);
    void InsertDynamicWords(SelectionList& selection, UINT nTool, bool bHidden);
    void InsertTempoChange(SelectionList& selection, UINT nTool, bool bHidden);
    // nFirst in the time of nSecond: used by the custom group only.
    void InsertTuplet(SelectionList& selection, UINT nTool, int nFirst, int nSecond, bool bHidden);
    void InsertTrillOverSelection(SelectionList& selection, bool bHidden);
    void InsertPedalLine(SelectionList& selection, UINT nTool, bool bHidden);
    void InsertOttavaOverSelection(SelectionList& selection, UINT nTool, bool bHidden);
    void InsertArpeggiosOverSelection(SelectionList& selection);

    // ---- fret entry of tablature notes ---------------------------------------------
    // The note receives typed fret digits: the next one replaces the fret
    // (bFirst) or is appended. A previous target ends first. Timer 7 ends
    // the entry after application option 70 seconds (never at 0).
    void BeginNumberEntry(CTabulatureNoteChunk* pNote, bool bFirst);
    void EndNumberEntry();
    // The note receiving digits; null when there is none or it is no longer
    // laid out (deleted since).
    CTabulatureNoteChunk* GetNumberTarget();

    // ---- highlight of single objects ------------------------------------------------
    // The hit's chunk gets (bOn) or loses the highlight mark and is drawn
    // again at once (the current row drawn active with bUseRow).
    void SetHighlight(ChunkHitRect* pHit, bool bOn, bool bUseRow = false);
    // The first rectangle of a laid-out row that describes the chunk; null
    // when none does. The chunk is only compared, never used.
    ChunkHitRect* FindHitRectOf(const CChunk* pChunk) const;
    // Every laid-out row builds its rectangles and display items again.
    void RebuildDisplayLists();

    // ---- selection --------------------------------------------------------------------
    SelectionList* GetSelection() const { return m_pSelection.get(); }
    SelectionList* GetPendingSelection() const { return m_pPendingSelection.get(); }
    void SetPendingSelection(std::unique_ptr<SelectionList> pList);
    // The measures of the current part's pages that meet the list's band,
    // expanded to their block; FALSE.
    BOOL CollectMeasures(SelectionList& list);
    // The drawn items inside the list's band whose chunk takes the mode and
    // tool; FALSE.
    BOOL CollectHits(SelectionList& list, DWORD nMode, UINT nTool);
    void HighlightMeasure(CMeasure* pMeasure, bool bOn);
    void DropPendingSelection();
    // Copy (57634), Cut (57635) and Delete (57632) of the selection; Copy
    // and Cut act on the text editor's text while one is open.
    void Copy();
    void Cut();
    void EraseSelection();
    // The score under the corners (view pixels) as a picture; CopyPicture
    // puts it on the system clipboard.
    QImage RenderPicture(const CRect& corners);
    void CopyPicture(const CRect& corners);
    // Clears the selection: with bRedraw the pending list's highlights and
    // the part's marks go and both lists are deleted; always the band goes.
    void EndRubberBand(bool bRedraw);
    // The selection's band rectangle := the current page's rectangle.
    void SetBandToPage();
    // Bars first to last (-1: from the first, to the last) of the current
    // part (SelectRange, staff c, -1 every staff) or of the current row's
    // staff (SelectBars) become the selection.
    void SelectRange(int nFirstBar, int nLastBar, int c);
    void SelectAll();
    void SelectBars(int nFirstBar, int nLastBar);
    void RebuildSelectionFromMarks();
    void RebuildSelectionFromBand(bool bHits, bool bMeasures);

    // ---- hover and the note cursor ---------------------------------------------------
    // Tracks the row and the object under the position; true when the row
    // changed.
    bool UpdateHover(const ClickPoint& position, bool bNearest, int nExtra);
    void RestoreHotHighlight();
    void UpdateInsertionCursor(CPoint ptView);
    InsertionCursor& GetNoteCursor() { return m_noteCursor; }
    // Draws the editing overlays of a paint: the text editors.
    void DrawEditingOverlays(CDC* pDC);

    // ---- insertion (ScoreEditingInsert.cpp) --------------------------------------------
    void InsertToolSymbol(const ClickPoint& click, bool bPrimary);
    void InsertNoteIntoEvent(CVerticalEventChunk* pEvent, int nDuration, int nPosition, int nDots, bool bReversed,
                             bool bHidden);
    void InsertRestIntoEvent(CVerticalEventChunk* pEvent, int nDuration, int nPosition, int nDots, bool bHidden,
                             int nSlot);
    CChunk* AddNoteHead(CStemChunk* pStem, int nPosition);
    void InsertTabNote(CVerticalEventChunk* pEvent, int nDuration, int nPosition, int nDots, int nSlot);
    void AddTabFret(CTabulatureStemChunk* pStem, int nPosition);
    void InsertKeySignature(int x, UINT nTool, bool bHidden);
    void InsertTimeSignature(int x, UINT nTool, int nNumerator, int nDenominator, bool bHidden);
    void InsertPositionedSymbol(UINT nTool, int x, int nFine, bool bHidden, ChunkHitRect* pHot);
    void EditExpression(int x, CChunk* pExpression);
    void InsertProgramChange(int x);

    // ---- note, rest and dot changes (ScoreEditingNotes.cpp) ----------------------------
    void ChangeDots(CDurationChunk* pChunk, int nDelta);
    void ChangeRest(CRestChunk* pRest, int nKind, int nDots, bool bHidden);
    void ChangeNote(CDurationChunk* pStem, int nKind, int nDots);
    void ChangeNoteOrAddHead(CStemChunk* pStem, int nKind, int nPosition, int nDots, bool bFlip, bool bHidden);
    void DeleteNote(CDurationChunk* pStem);

    // ---- erasing (ScoreEditingErase.cpp) ------------------------------------------------
    void Erase(const ClickPoint& click);
    void DeleteBarline(ChunkHitRect* pHit);

    // ---- text editor, pick-up and commit (ScoreEditingText.cpp) --------------------------
    void BeginNewText(const ClickPoint& click, int nKind);
    bool BeginTextEdit(const ClickPoint& click, ChunkHitRect* pHot, int nKind);
    void BeginLyricEdit(ChunkHitRect* pHot, int nKind);
    // Closes the editor and applies its text as one undo group.
    void CommitTextEntry(bool bRelayout);
    bool HasTextEditor() const { return m_pTextEditor != nullptr; }
    void CloseTextEditor() { CommitTextEntry(true); }
    CTextEditor* GetTextEditor() const { return m_pTextEditor.get(); }
    int GetTextEntryKind() const { return m_nTextEntryKind; }
    void PickToolFromObject(const ClickPoint& click);

    // ---- zoom and drawing context -------------------------------------------------
    // Zoom in percent; the cursor is validated again on the next use and the
    // page-image cache is dropped (and prepared again in the image pane).
    void SetZoom(double dZoom);
    double GetZoom() const { return m_drawContext.GetScale(); }
    ScoreDrawContext& GetDrawContext() { return m_drawContext; }

    // ---- the frame of every edit ----------------------------------------------------
    // Ensures the cursor, begins the undo group named by the string id, runs
    // the edit with the transaction, ends the group, lays out the current
    // part (every part with bAllParts) and ensures the cursor again. FALSE
    // (nothing run) while the cursor is invalid.
    BOOL RunEdit(int nUndoNameId, const std::function<void(EditTransaction&)>& edit, bool bAllParts = false);
    // "Unify Score" through the registered runner (ScoreEditingUnify.cpp);
    // IDCANCEL when none is registered or there is no score.
    INT_PTR RunUnifyScore();
    // Index of the first bar of the line holding the cursor in its part's
    // grid; -1 while the cursor is invalid.
    int GetCursorLineFirstBar();
    // The document's transaction every edit runs in.
    EditTransaction* GetTransaction() const { return m_pTransaction; }
    // A long edit behind the progress dialog: meanwhile the document is busy
    // and command states are not refreshed; both come back on every path.
    bool RunProgressJob(const CString& strText, const std::function<bool(IScoreProgress*)>& job);

    // ---- properties by element kind (ScoreEditingProperties.cpp) ---------------------
    // A properties-mode click: the hot object's dialog, a staff label or a
    // multi-measure rest. True when the click was used up.
    BOOL EditElementProperties(const ClickPoint& click);
    void EditTempoRangeProperties();
    void EditDynamicRangeProperties(const VelocityRangeRequest& request);
    void EditDynamicProperties();
    void EditBarlineProperties();
    void EditSlurProperties();
    void EditTempoWordProperties();
    void EditTupletProperties();
    void EditNoteProperties();
    // Paste modes: 0 for the insert-paste bit 0x1000, 1 for 0x2000.
    void PasteAtChunk(CChunk* pChunk, int nMode);
    void PasteAtPoint(const ClickPoint& click, int nMode);

    // ---- part, layout and structure commands (ScoreEditingStructure.cpp) ---------------
    void BeamNotes();
    // False when no stem was flipped: the palette's natural stem direction
    // (edit-mode bits 1 and 2) toggles instead.
    bool FlipSelectedStems();
    void FlipHalfBeams();
    void SetDefaultVoices();
    void DeleteSelectedArticulations();
    void ApplyAutoBeams();
    void ApplyAutoSpace();
    // 32951 none, 32952 brace, 32953 grand staff.
    void SetBracketing(UINT nCommand);
    BOOL IsBracketingChecked(UINT nCommand);
    void AddEmptyPages();
    void RemovePart();
    void ResetVelocityControllers();
    void ResetTempoControllers();
    // The factor of the normalising commands 33140-33147 (0 for others).
    static double NormalizeFactor(UINT nCommand);
    void NormalizeVelocity(double dFactor);
    void NormalizeTempo(double dFactor);
    void InsertOssia(CPoint ptView, bool bAbove);
    // The new-part dialog; on OK a part at the index becomes current.
    // Either way the view scrolls to the current line.
    void InsertPart(int nIndex);
    void InsertPartAbove();
    void InsertPartBelow();
    // A dragged staff row: the gap above row k moves by the offset, shared
    // with the row above (inside the caller's group).
    void SetRowGap(int nRow, int nOffset);
    // After a tuplet was inserted, while document option 8253 is on: asks
    // whether similar beamed groupings (group code t, two characters per
    // symbol) take the tuplet n:m with the text s and beam test p; a ticked
    // box turns the option off (ScoreEditingTuplets.cpp).
    void OfferAutoTuplets(const CString& t, int n, int m, int k, const CString& s, int p);
    void InsertStaffAbove();
    void InsertStaffBelow();
    void InsertSystemBefore();
    void InsertSystemAfter();
    void RemoveSystem();
    void RemoveStaff();
    void RemoveOssiaAt(CPoint ptView);
    void SplitVoices();
    void SwapStems();
    void AlignVertically();
    // The tempo-curve drag: rubato marks of the current row between the
    // two x (the end inclusive, the start not) are replaced by marks at the
    // events there with the dragged position's value.
    bool SetTempoPointsInRange(int x1, int nPosition, int x2);

    // ---- header, format score, drum track (ScoreEditingHeader.cpp) ----------------------
    void EditScoreHeader();
    // Answers the dialog's result (10: the view runs the page setup).
    INT_PTR FormatScore(bool bDirect);
    void EditDrumTrack();
    // Staff properties (ScoreEditingStaff.cpp) of the staff under a view
    // point (commands 35027, and 33225 with the staff type preset), of a
    // row of the current line, or of a staff label entry of the line (its
    // staff may have no row there); an accepted dialog runs as a progress
    // job.
    void EditStaffPropertiesAt(CPoint ptView, bool bPreset);
    void EditStaffProperties(StaffRowLayout* pRow, bool bPreset);
    void EditStaffProperties(const StaffSnapshot& entry, bool bPreset);
    void ApplyStaffProperties(IScoreProgress* pProgress, CStaff* pEntryStaff, StaffRowLayout* pRow,
                              const StaffDialogValues& values);
    // The percussion map of the part's first percussion staff.
    void EditDrumSet();
    // False only when the dialog answered apply-and-stay (20900).
    bool EditPageSetup(bool bQuiet);

    // ---- state ------------------------------------------------------------------------
    int GetChangeVoiceTarget() const { return m_nChangeVoiceTarget; }
    void SetChangeVoiceTarget(int nVoice) { m_nChangeVoiceTarget = nVoice; }
    std::uint32_t GetLayoutStamp() const { return m_nLayoutStamp; }
    void SetMarkCurrentLine(bool b) { m_bMarkCurrentLine = b; }
    void SetMarkCurrentRow(bool b) { m_bMarkCurrentRow = b; }
    void SetRenderingPicture(bool b) { m_bRenderingPicture = b; }
    int GetDragState() const { return m_nDragState; }
    void SetDragState(int nState) { m_nDragState = nState; }
    BYTE GetControllerFlags() const { return m_nControllerFlags; }
    ChunkHitRect* GetHotObject() const { return m_pHotObject; }
    void SetHotObject(ChunkHitRect* pHot) { m_pHotObject = pHot; }
    UINT* GetIdCounter() const { return m_pIdCounter; }
    CScore* GetScore() const { return m_pScore; }

    // ---- what the layout asks (ScoreContext) ------------------------------------------
    PageLayout* GetCurrentPage() const override { return m_pPage; }
    SystemLayout* GetCurrentLine() const override { return m_pLine; }
    StaffRowLayout* GetCurrentRow() const override { return m_pRow; }
    CChunk* GetCurrentChunk() const override;
    bool ShowsLineFrame() const override { return m_bMarkCurrentLine && !m_bPrinting; }
    bool ShowsLineBracket() const override { return m_bMarkCurrentRow && !m_bPrinting; }
    bool ShowsVelocityLane() const override;
    bool ShowsTempoLane() const override;
    void ValidateCursor() override { EnsureCursor(); }
    bool IsShapeHandleMode() const override;
    bool ShowsHiddenObjects() const override;
    bool IsRenderingImage() const override { return m_bRenderingPicture; }
    // True while a pass draws for the printer.
    bool IsViewOutputMode() const override { return m_bPrinting; }
    bool IsRowActive(const StaffRowLayout* pRow) const override;

private:
    // The drawing context takes the score's current text styles.
    void BindTextStyles();
    BOOL CanInsertRegularStaff(int nStep);
    // Forced validation after a jump, then the scroll to the new line.
    void AfterJump();
    // The cursor points at nothing; indices stay at 0 or above.
    void ClearCursor();
    int LastPageIndexOfPart(const CPart* pPart) const;
    int FirstPageIndexOfPart(const CPart* pPart) const;

    // Fields, in order.
    CScore* m_pScore = nullptr;
    EditTransaction* m_pTransaction = nullptr;
    IEditingContextView* m_pView = nullptr;
    CPart* m_pPart = nullptr;
    PageLayout* m_pPage = nullptr;
    SystemLayout* m_pLine = nullptr;
    StaffRowLayout* m_pRow = nullptr;
    ChunkHitRect* m_pHotObject = nullptr;
    ScoreDrawContext m_drawContext;
    UINT* m_pIdCounter = nullptr;
    int m_nPartIndex = 0;
    int m_nPageIndex = 0;
    int m_nLineIndex = 0;
    int m_nRowIndex = 0;
    int m_nChangeVoiceTarget = kInitialChangeVoiceTarget;
    std::uint32_t m_nLayoutStamp = 0;
    bool m_bMarkCurrentLine = false;
    bool m_bMarkCurrentRow = false;
    bool m_bRenderingPicture = false;
    bool m_bPrinting = false;
    BYTE m_nControllerFlags = 0;
    int m_nDragState = 0;
    // Rendered page images, one list per part.
    std::vector<PageImageList::BitmapCache> m_pageImageCache;

    void ScrollToAnchor(bool bLineTop, int nHitX, const CRect* pVisible);
    // The indent drags: the current line's left (right) indent from the
    // dragged x, behind a progress dialog; with document option 8251 the
    // part's line breaks are kept.
    void RunIndentJob(EditTransaction& transaction, bool bLeft, std::int64_t nValue);

    // Fret entry: the note and the layout counter when it was set.
    CTabulatureNoteChunk* m_pNumberTarget = nullptr;
    std::int32_t m_nNumberTargetLayout = 0;

    // The press's shape handle: element id, handle mode, handle number.
    int m_handleKey[3] = {0, 0, 0};
    // The last tuplet inserted in each voice: its text, tool and numbers.
    struct RememberedTuplet
    {
        CString strText;
        UINT nTool = 0;
        int nFirst = 0;
        int nSecond = 0;
    };
    RememberedTuplet m_tuplets[4];
    // Mouse helpers (ScoreEditingMouse.cpp).
    bool IsPlaying() const;
    void DragShapeHandle(const ClickPoint& click, bool bAllRows);
    void CollectBand(const ClickPoint& click);
    void ScrollTimerForPoint(CPoint pt);
    // Key helpers (ScoreEditingKeys.cpp): the lyric editor moves to the
    // event's display item (drawn first when it has none).
    ChunkHitRect* LyricTarget(CChunk* pEvent);
    void ReopenLyric(ChunkHitRect* pHit, int nKind, bool bCaretAtEnd);

    // Timer 2: scrolls towards a band dragged outside the client area.
    void AutoScrollBand();
    // The rubber band and where the running drag is now (score pixels and
    // score units).
    std::unique_ptr<CSelectionRect> m_pRubberBand;
    ClickPoint m_dragPoint;

    // Selection: what commands act on and what is being collected.
    std::unique_ptr<SelectionList> m_pSelection;
    std::unique_ptr<SelectionList> m_pPendingSelection;
    // The common pattern of the rebuilds: collect into a new pending list
    // (dropped when empty) unless one exists.
    void CollectPending(const std::function<void(SelectionList&)>& collect);
    // Exactly one part holds selected content: it goes to the score
    // clipboard.
    void CopySelectionToClipboard();

    InsertionCursor m_noteCursor;
    // The row lock of the palette: edit-mode bit 8 with Shift, or Caps Lock.
    bool IsRowLocked() const;

    // Text entry.
    std::unique_ptr<CTextEditor> m_pTextEditor;
    int m_nTextEntryKind = 0;

    // Insertion helpers (ScoreEditingInsert.cpp).
    // A new vertical event at the score x of the current row (exact
    // search): the measure made visible and plain; null without a measure
    // or a usable width.
    CVerticalEventChunk* OpenEventAt(EditTransaction& transaction, int x);
    // The measure under x and the time position there (0..0x8000); null
    // when none or the bar has no usable width.
    CMeasure* MeasureAndTimeAt(int x, bool bClamp, std::int32_t& nTime);
    std::uint32_t NewObjectId();
    // Auto-beaming and auto-spacing of the measure as the mode asks.
    void RunAutoPasses(EditTransaction& transaction, CMeasure* pMeasure);
    void ApplyBeamTool(EditTransaction& transaction, CStemChunk* pStem);
    // A new dynamic goes hidden onto the other staves of its grand staff.
    void MirrorDynamicToGrandStaff(EditTransaction& transaction, CSimpleMeasureChunk* pDynamic);
    void InsertBarline(EditTransaction& transaction, const ClickPoint& click, ChunkHitRect* pHot);

    // Properties (ScoreEditingProperties.cpp): the common end of the key and
    // time signature edits, and the note heads of an apply-to-all.
    void FinishSignatureEdit();
    void ChangeSimilarNoteHeads(EditTransaction& t, CNoteChunk* pNote, int nHead);
    void ChangeSelectedNoteHeads(EditTransaction& t, CNoteChunk* pNote, int nHead);
};

} // namespace bv
