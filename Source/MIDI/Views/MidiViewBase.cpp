/*
 * Draws a part of a MIDI sequence as a grid of rows and bars between a time ruler and a row ruler,
 * and handles its scrolling, zooming, playback marker and commands. A rebuild turns the part's
 * systems into one cell per row and bar; each cell owns the event rectangles inside it and keeps
 * them linked to their events. Cells hold unscaled model coordinates, so scale and scroll are
 * applied only while drawing, hit testing or converting points. Document hints arrive in OnUpdate,
 * where hint 0 rebuilds the cells and other hints mostly repaint or scroll. Setters of scale and
 * band only raise flags for the fonts, which the next OnDraw remakes before it paints and then
 * clears the flags. Changes of scroll, part and mode are passed on to the parent frame when it is
 * a MIDI frame.
 */
#include "MIDI/Views/MidiViewBase.h"

#include "MIDI/Views/MidiControllersView.h"
#include "MIDI/Views/MidiEventList.h"
#include "MIDI/Views/MidiFrames.h"
#include "MIDI/Views/MidiKaraokeView.h"
#include "MIDI/Views/MidiOverView.h"
#include "MIDI/Views/MidiPianoRoll.h"

#include "BVQtActionManager.h"
#include "CmdUI.h"
#include "FrameWnd.h"
#include "GDI/DC.h"
#include "IO/Document/ScoreDocument.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiHints.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/MidiTrackEvent.h"
#include "MIDI/MidiTranscriber.h"
#include "MIDI/Playback/MidiPlayEngine.h"
#include "MainFrameServices.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Score.h"
#include "Score/Model/Properties.h"
#include "Score/Pagging/PaletteToolManager.h"
#include "StatusBar.h"
#include "WinApi/Cursors.h"
#include "WinApi/SystemFunctions.h"

#include <QCursor>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace bv {

IMPLEMENT_DYNAMIC(CMidiViewBase, CMidiScrView)

namespace midiviewbase_detail {

// These values are the system's stock cursor ids, so no resource of the application is needed for
// them.
constexpr UINT kCursorArrow = 32512;
constexpr UINT kCursorNwse = 32642;
constexpr UINT kCursorNesw = 32643;
constexpr UINT kCursorWe = 32644;
constexpr UINT kCursorNs = 32645;
constexpr UINT kCursorAll = 32646;

// One flag for the whole application: switching it in one view switches it for every view of this
// kind.
bool g_bShuttle = false;
// The palette's exclusive mode bits while the zoom tool is on.
DWORD g_nSavedModeBits = 0;


} // namespace midiviewbase_detail

using namespace midiviewbase_detail;

// The registry runs the drawn views' registrations among the modules'.
const bool g_bMidiViewBaseSlotsSet = [] {
    // Only function pointers are stored here, during static initialisation; the registrations
    // themselves run later, when the registry calls them. The bool exists so that the initialiser
    // runs.
    BVQtActionManager::SetRegistrationFunction(CommandRegistrationSlot::MidiViews5,
                                               &CMidiControllersView::RegisterCommands);
    BVQtActionManager::SetRegistrationFunction(CommandRegistrationSlot::MidiViews3, &CMidiViewBase::RegisterCommands);
    BVQtActionManager::SetRegistrationFunction(CommandRegistrationSlot::MidiViews4, &CMidiPianoRoll::RegisterCommands);
    BVQtActionManager::SetRegistrationFunction(CommandRegistrationSlot::MidiViews6, &CMidiOverView::RegisterCommands);
    BVQtActionManager::SetRegistrationFunction(CommandRegistrationSlot::MidiViews7, &CMidiEventList::RegisterCommands);
    BVQtActionManager::SetRegistrationFunction(CommandRegistrationSlot::MidiViews8,
                                               &CMidiKaraokeView::RegisterCommands);
    return true;
}();

// ===========================================================================
// CMidiMeasureRect

CMidiMeasureRect::CMidiMeasureRect(CMidiViewBase* pView, CMidiMeasure* pMeasure, const CRect& rect, int nOutline)
    : CRect(rect), m_nOutline(nOutline), m_pMeasure(pMeasure), m_pView(pView)
{
}

// Goes through ClearRects so that the events lose their links to the rectangles before these are
// deleted.
CMidiMeasureRect::~CMidiMeasureRect()
{
    ClearRects();
}

// The cell takes ownership of the rectangle. Its coordinates are relative to the cell's corner,
// which is stored with it, and its event learns which rectangle stands for it in this view.
void CMidiMeasureRect::AddRect(CMidiRect* pRect)
{
    pRect->m_pOwner = this;
    pRect->m_ptCell = CPoint(left, top);
    if (pRect->m_pEvent)
        pRect->m_pEvent->SetViewRect(m_pView, pRect);
    m_children.push_back(pRect);
}

void CMidiMeasureRect::ClearRects()
{
    for (CMidiRect* pRect : m_children) {
        // The link is removed only if it still points to this rectangle; an event that has since
        // been linked to another rectangle of the same view keeps that link.
        if (pRect->m_pEvent && pRect->m_pEvent->FindViewRect(m_pView) == pRect)
            pRect->m_pEvent->RemoveViewRect(m_pView);
        delete pRect;
    }
    m_children.clear();
}

// Each edge is scaled on its own instead of scaling a width, so the right edge of one bar and the
// left edge of the next give the same pixel and no gap or overlap appears between them.
CRect CMidiMeasureRect::ToPixels(double dHScale, double dVScale) const
{
    return CRect(MidiPixels(left * dHScale), MidiPixels(top * dVScale), MidiPixels(right * dHScale), MidiPixels(bottom * dVScale));
}

// Expects content pixels, that is, without bands and scroll offset. They are made relative to the
// cell first because the children are. Edges count as inside, and where children overlap the one
// added first is returned; null means no hit.
CMidiRect* CMidiMeasureRect::HitTest(int x, int y, double dHScale, double dVScale) const
{
    x -= MidiPixels(left * dHScale);
    y -= MidiPixels(top * dVScale);
    for (CMidiRect* pRect : m_children) {
        const CRect px = pRect->ToPixels(dHScale, dVScale);
        if (x >= px.left && x <= px.right && y >= px.top && y <= px.bottom)
            return pRect;
    }
    return nullptr;
}

void CMidiMeasureRect::Draw(CDC* pDC, double dHScale, double dVScale)
{
    CPen pen(PS_SOLID, 0, RGB(255, 255, 255));
    CPen* pOldPen = pDC->SelectPen(&pen);
    const CRect px = ToPixels(dHScale, dVScale);
    // A bar that repeats the previous one shows only the sign; its event rectangles are not drawn.
    if (m_pMeasure && m_pMeasure->IsRepeatLast()) {
        // The repeat-last-measure sign in the music font, centred.
        CFont font;
        LOGFONT lf{};
        // The integer division comes first, so the size moves in steps of 4: a cell of 100 pixels
        // gives 100 / 16 * 4 = 24. Below 16 pixels the result would be 0, which asks for a default
        // size, hence the minimum of 1.
        lf.lfHeight = -std::max(1, px.Height() / 16 * 4);
        std::strncpy(lf.lfFaceName, "Brevisto", LF_FACESIZE - 1);
        font.CreateFontIndirect(&lf);
        CFont* pOldFont = pDC->SelectFont(&font);
        const UINT nOldAlign = pDC->SetTextAlign(TA_CENTER | TA_BASELINE);
        const char glyph[2] = {static_cast<char>(0x8B), 0};
        pDC->TextOut(px.CenterPoint().x, px.CenterPoint().y, glyph, 1);
        pDC->SetTextAlign(nOldAlign);
        pDC->SelectFont(pOldFont);
    } else {
        // The origin moves to the cell's corner because the children draw in cell coordinates. It
        // is put back afterwards so that the next cell starts from the view's origin and not from
        // this one.
        const CPoint org = pDC->GetViewportOrg();
        pDC->OffsetViewportOrg(px.left, px.top);
        for (CMidiRect* pRect : m_children)
            pRect->Draw(pDC, dHScale, dVScale, m_nOutline);
        pDC->SetViewportOrg(org.x, org.y);
    }
    pDC->SelectPen(pOldPen);
}

// ===========================================================================
// CMidiViewBase

CMidiViewBase::CMidiViewBase()
{
    SetBands(20, 50);
    m_markerPen.CreatePen(PS_SOLID, 1, RGB(0, 160, 128));
    m_beatPen.CreatePen(PS_SOLID, 1, RGB(128, 128, 224));
    m_barPen.CreatePen(PS_SOLID, 1, RGB(160, 0, 0));
    m_framePen.CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    m_startPen.CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    m_rowFont.CreateStockObject(DEFAULT_GUI_FONT);
    m_timeFont.CreateStockObject(DEFAULT_GUI_FONT);
    // The descriptions of the stock fonts are kept so that RemakeFont has to change nothing but
    // the height.
    m_rowFont.GetLogFont(&m_rowLog);
    m_timeFont.GetLogFont(&m_timeLog);
}

// The events belong to the sequence and not to the view, so their links to this view's rectangles
// must be taken away here.
CMidiViewBase::~CMidiViewBase()
{
    ClearRows();
}

// The hover pointers refer to rectangles that are about to be deleted, so they are dropped first.
// The row list keeps its size and only its rows become empty, which is why the code that reads a
// row tests it for being empty.
void CMidiViewBase::ClearRows()
{
    ForgetHover();
    for (MidiCellList& row : m_rows) {
        for (CMidiMeasureRect* pCell : row)
            delete pCell;
        row.clear();
    }
}

// Drops the pointers without touching the rectangles' highlight, so it can be used when the
// rectangles are about to go.
void CMidiViewBase::ForgetHover()
{
    m_pHover = nullptr;
    m_pPrevHover = nullptr;
    m_nHoverEdges = 0;
}

// ---- coordinates -------------------------------------------------------------

CPoint CMidiViewBase::ModelToClient(CPoint pt) const
{
    // Scale first, then add the band and take off the scroll offset. With scale 0.5, a left band
    // of 50 and a scroll of 100, time 1000 lands at 500 + 50 - 100 = 450.
    const CPoint s = GetScrollPosition();
    return CPoint(MidiPixels(pt.x * m_dHScale) + m_nLeftBand - s.x, MidiPixels(pt.y * m_dVScale) + m_nTopBand - s.y);
}

// The inverse of ModelToClient: with the same numbers, client x 450 gives (450 + 100 - 50) / 0.5 =
// 1000. At small scales many times share one pixel, so a round trip need not return the exact
// time.
CPoint CMidiViewBase::ClientToModel(CPoint pt) const
{
    const CPoint s = GetScrollPosition();
    return CPoint(MidiPixels((pt.x + s.x - m_nLeftBand) / m_dHScale), MidiPixels((pt.y + s.y - m_nTopBand) / m_dVScale));
}

CRect CMidiViewBase::ModelRectToClient(const CRect& rect) const
{
    const CPoint a = ModelToClient(CPoint(rect.left, rect.top));
    const CPoint b = ModelToClient(CPoint(rect.right, rect.bottom));
    return CRect(a.x, a.y, b.x, b.y);
}

CRect CMidiViewBase::ClientRectToModel(const CRect& rect) const
{
    const CPoint a = ClientToModel(CPoint(rect.left, rect.top));
    const CPoint b = ClientToModel(CPoint(rect.right, rect.bottom));
    return CRect(a.x, a.y, b.x, b.y);
}

// The client area without the two ruler bands, in client pixels. In a window smaller than the
// bands the rectangle has a negative width or height.
CRect CMidiViewBase::GetDataArea() const
{
    CRect rect;
    GetClientRect(&rect);
    rect.left = m_nLeftBand;
    rect.top = m_nTopBand;
    return rect;
}

// The result is in scaled content pixels and not in model units: the drawing code compares it with
// coordinates already multiplied by the scales. A window smaller than its bands gives an empty
// size instead of a negative one.
CRect CMidiViewBase::VisibleModelPixels() const
{
    CRect rect;
    GetClientRect(&rect);
    const CPoint s = GetScrollPosition();
    return CRect(s.x, s.y, s.x + std::max(0, rect.Width() - m_nLeftBand), s.y + std::max(0, rect.Height() - m_nTopBand));
}

// The sum is in model units; callers multiply it by the vertical scale.
int CMidiViewBase::GetTotalHeight()
{
    int nTotal = 0;
    for (int r = GetFirstRow(); r < GetRowEnd(); ++r)
        nTotal += GetRowHeight(r);
    return nTotal;
}

// Whether an event is placed at its written or its played time depends on the view's mode alone.
int CMidiViewBase::EventTime(CMidiTrackEvent* pEvent) const
{
    return pEvent->GetTime(IsNotatedMode() ? MIDI_MODE_NOTATED : MIDI_MODE_PLAYED);
}

// ---- frame coupling ----------------------------------------------------------

void CMidiViewBase::SyncHorizontal()
{
    // The cast gives null when there is no parent frame or it is of another kind, and the view
    // then simply works alone.
    if (auto* pFrame = dynamic_cast<CMidiFrame*>(GetParentFrame()))
        pFrame->SyncHorizontal(this);
}

void CMidiViewBase::SyncViews()
{
    if (auto* pFrame = dynamic_cast<CMidiFrame*>(GetParentFrame()))
        pFrame->SyncViews(this);
}

void CMidiViewBase::SyncMode()
{
    if (auto* pFrame = dynamic_cast<CMidiFrame*>(GetParentFrame()))
        pFrame->SyncMode(this);
}

// Setting the current mode again stops here, so the frame is told about real changes only. The
// cells are not rebuilt by this method.
void CMidiViewBase::SetMode(int nMode)
{
    if (nMode == m_nMode)
        return;
    m_nMode = nMode;
    SyncMode();
}

// The cells still show the former part after this call; a hint 0 update has to follow, as in
// OnInitialUpdate and in the part removal case of OnUpdate.
void CMidiViewBase::SetPart(CMidiPart* pPart)
{
    m_pPart = pPart;
    UpdateTitle();
    SyncViews();
}

void CMidiViewBase::UpdateTitle()
{
    CBrevisto4Doc::SetChildFrameTitleSuffix(this, m_pPart ? m_pPart->GetDisplayName(false) : CString());
}

// ---- geometry -------------------------------------------------------------------

void CMidiViewBase::SetTopBand(int nHeight)
{
    // The band never gets thinner than 5 pixels. The flag makes the next OnDraw fit the ruler font
    // to the new height.
    m_nTopBand = std::max(5, nHeight);
    m_bTopBandChanged = true;
}

// Unlike the top band, the left band shifts the time axis, so the scroll range and the views
// coupled through the frame are brought up to date at once.
void CMidiViewBase::SetLeftBand(int nWidth)
{
    m_nLeftBand = std::max(5, nWidth);
    m_bLeftBandChanged = true;
    UpdateScrollSizes();
    SyncHorizontal();
}

// The scale is held between the view's limits, and the flag is raised only by a real change. The
// scroll range and the frame are refreshed in either case.
void CMidiViewBase::SetHScale(double dScale)
{
    dScale = std::clamp(dScale, m_dHMin, m_dHMax);
    if (dScale != m_dHScale)
        m_bHScaleChanged = true;
    m_dHScale = dScale;
    UpdateScrollSizes();
    SyncHorizontal();
}

// Returns the former scale. The scroll range is left as it was, so callers follow with
// UpdateScrollSizes.
double CMidiViewBase::SetVScale(double dScale)
{
    dScale = std::clamp(dScale, m_dVMin, m_dVMax);
    if (dScale != m_dVScale)
        m_bVScaleChanged = true;
    const double dOld = m_dVScale;
    m_dVScale = dScale;
    return dOld;
}

void CMidiViewBase::SetScales(double dH, double dV)
{
    SetHScale(dH);
    SetVScale(dV);
    // SetHScale has already updated the range, but with the old vertical scale, so it must be
    // computed again.
    UpdateScrollSizes();
    Invalidate(FALSE);
}

// The content ends with the part, or with the whole sequence while no part is set, and is empty
// without either. One vertical line step is half the first row: a row of 40 at scale 0.5 gives 40
// * 0.5 * 0.5 = 10 pixels. Both steps are at least 1, so scrolling by a line moves the view at any
// scale.
void CMidiViewBase::UpdateScrollSizes()
{
    if (m_pPart)
        m_nContentLength = m_pPart->GetEndTime();
    else if (CMidi* pMidi = GetMidi())
        m_nContentLength = pMidi->GetEndTime();
    else
        m_nContentLength = 0;
    const int nFirst = GetFirstRow();
    const int nFirstHeight = nFirst < GetRowEnd() ? GetRowHeight(nFirst) : 0;
    const CSize total(MidiPixels(m_nContentLength * m_dHScale), MidiPixels(GetTotalHeight() * m_dVScale));
    const CSize line(std::max(1, static_cast<int>(std::ceil(m_dHScale))),
                     std::max(1, static_cast<int>(std::ceil(nFirstHeight * m_dVScale * 0.5))));
    // Before the window exists only the content length is recorded.
    if (m_hWnd)
        UpdateScrollRange(total, line);
}

// Zooms so that the content under the given client point moves to the centre of the data area.
void CMidiViewBase::ZoomTo(double dH, double dV, CPoint point)
{
    const CRect data = GetDataArea();
    const CPoint c(data.Width() / 2, data.Height() / 2);
    const CPoint s = GetScrollPosition();
    // The model point must be taken before the scales change, since both the old scale and the old
    // scroll position are needed to find it.
    const double mx = (point.x + s.x - m_nLeftBand) / m_dHScale;
    const double my = (point.y + s.y - m_nTopBand) / m_dVScale;
    SetHScale(dH);
    SetVScale(dV);
    UpdateScrollSizes();
    // The new offset puts the point in the middle: for model x 1000, new scale 1 and a data area
    // 800 wide it is 1000 - 400 = 600.
    ScrollHorz(5, MidiPixels(mx * m_dHScale) - c.x);
    ScrollVert(5, MidiPixels(my * m_dVScale) - c.y);
    SyncHorizontal();
    Invalidate(FALSE);
}

// The wheel arguments are not used: the zoom is about the middle of the window, not the pointer.
// SetHScale and SetVScale stop the doubling at the limits.
void CMidiViewBase::WheelZoomIn(UINT, short, CPoint)
{
    CRect rect;
    GetClientRect(&rect);
    ZoomTo(m_dHScale * 2, m_dVScale * 2, rect.CenterPoint());
}

void CMidiViewBase::WheelZoomOut(UINT, short, CPoint)
{
    CRect rect;
    GetClientRect(&rect);
    ZoomTo(m_dHScale / 2, m_dVScale / 2, rect.CenterPoint());
}

// Rows have no scale of their own, so resizing one changes the scale of the whole view. The growth
// is shared among the rows down to this one, which for equal rows puts its lower edge where the
// user dragged it. Second row, height 40 to 60, scale 1: (20 / 2 + 40) * 1 / 40 = 1.25, so two
// rows take 100 instead of 80, the 20 asked for.
void CMidiViewBase::ResizeRow(int nRow, int nHeight)
{
    const int h0 = GetRowHeight(nRow);
    const int n = nRow - GetFirstRow() + 1;
    if (h0 <= 0 || n <= 0)
        return;
    m_dVScale = ((static_cast<double>(nHeight - h0) / n) + h0) * m_dVScale / h0;
}

// The cells of a row share their top and bottom, so the first one stands for the row. Both edges
// count as inside; on the line between two rows the upper one wins because it is tested first.
// Outside the rows the answer is -1.
int CMidiViewBase::RowFromPoint(int y)
{
    const int my = ClientToModel(CPoint(0, y)).y;
    for (int r = std::max(0, GetFirstRow()); r < static_cast<int>(m_rows.size()); ++r) {
        if (m_rows[r].empty())
            continue;
        const CMidiMeasureRect* pCell = m_rows[r].front();
        if (my >= pCell->top && my <= pCell->bottom)
            return r;
    }
    return -1;
}

// ---- rebuilding -------------------------------------------------------------------

void CMidiViewBase::RebuildRects()
{
    // The old cells go even when there is no part, which leaves the view empty.
    ClearRows();
    if (!m_pPart)
        return;
    // Rows are stored under their own number, not counted from the first row, so entries below
    // GetFirstRow stay empty. A shrinking list loses no cells, as ClearRows has already deleted
    // them.
    m_rows.resize(static_cast<size_t>(std::max(0, GetRowEnd())));
    int c = 0;
    for (CMidiSystem* pSystem = m_pPart->GetFirstSystem(); pSystem; pSystem = pSystem->GetNext()) {
        // A system may span several bars of equal length, and every bar gets its own cell for the
        // same measure object. With 4 bars of 1920 from time 0, the cells of a row run 0-1920,
        // 1920-3840, 3840-5760 and 5760-7680.
        for (int b = 0; b < pSystem->GetMeasureCount(); ++b) {
            const int e = c + pSystem->GetMeasureLength();
            int y = 0;
            for (int r = GetFirstRow(); r < GetRowEnd(); ++r) {
                const int h = GetRowHeight(r);
                CMidiMeasure* pMeasure = GetRowMeasure(pSystem, r);
                auto* pCell = new CMidiMeasureRect(this, pMeasure, CRect(c, y, e, y + h), 0);
                m_rows[static_cast<size_t>(r)].push_back(pCell);
                // A row without a measure still gets its cell, without children, because rulers,
                // grid and row lookup take their geometry from the cells.
                if (pMeasure)
                    FillBarCell(pCell, pMeasure, r);
                y += h;
            }
            c = e;
        }
    }
}

// ---- drawing -------------------------------------------------------------------------

BOOL CMidiViewBase::OnEraseBkgnd(CDC*)
{
    // Claims the background as erased, because DrawView fills the whole client area itself;
    // erasing first would only cause flicker.
    return TRUE;
}

// Limits a font height in pixels to a size in points. At 96 dpi 40 pixels are 30 points; with a
// limit of 12 the result is 12 * 96 / 72 = 16 pixels. Without a device context 96 dpi is assumed.
int CMidiViewBase::CapFontHeight(CDC* pDC, int nHeight, int nMaxPoints)
{
    const int nDpi = pDC ? std::max(1, pDC->GetDeviceCaps(LOGPIXELSY)) : 96;
    if (MulDiv(nHeight, 72, nDpi) > nMaxPoints)
        nHeight = MulDiv(nMaxPoints, nDpi, 72);
    return nHeight;
}

// Works only for the two ruler fonts: whatever is not the row font is built from the time font's
// description. The font must not be selected into a device context at that moment, so OnDraw calls
// this before DrawView. The negative height asks for the character height without internal
// leading.
void CMidiViewBase::RemakeFont(CFont& font, int nHeight)
{
    LOGFONT& lf = &font == &m_rowFont ? m_rowLog : m_timeLog;
    lf.lfHeight = -nHeight;
    font.DeleteObject();
    font.CreateFontIndirect(&lf);
}

void CMidiViewBase::OnDraw(CDC* pDC)
{
    if (m_bVScaleChanged) {
        // Two pixels are kept free in the ruler row, so a scaled row of 30 gives a font of 28
        // before the point limit. The font is remade only if the height differs, which spares most
        // repaints the work.
        const int nHeight =
            CapFontHeight(pDC, std::max(1, MidiPixels(GetRulerRowHeight() * m_dVScale) - 2), m_nMaxRulerPoints);
        if (nHeight != m_nRowFontHeight) {
            m_nRowFontHeight = nHeight;
            RemakeFont(m_rowFont, nHeight);
        }
    }
    if (m_bTopBandChanged) {
        // The time font takes two thirds of the band: 30 pixels give 20.
        const int nHeight = CapFontHeight(pDC, std::max(1, 2 * m_nTopBand / 3));
        if (nHeight != m_nTimeFontHeight) {
            m_nTimeFontHeight = nHeight;
            RemakeFont(m_timeFont, nHeight);
        }
    }
    DrawView(pDC);
    // DrawView leaves its scrolled origin behind; what follows is drawn in client coordinates, on
    // top of the content.
    pDC->SetViewportOrg(0, 0);
    pDC->SelectClipRgn(nullptr);
    // Guide lines of a band resize or a rubber band.
    if (m_bBandResize || m_bRubberBand) {
        const CSize step = AutoScrollStep(m_ptLastMouse);
        CRect client;
        GetClientRect(&client);
        CPen grey(PS_SOLID, 0, RGB(128, 128, 128));
        CPen* pOld = pDC->SelectPen(&grey);
        if (m_bRubberBand) {
            const CRect data = GetDataArea();
            pDC->IntersectClipRect(&data);
            // Drawing moves the anchor of the rubber band by the auto-scroll step, so that it
            // stays with the content while the view scrolls under the mouse.
            m_ptPress -= CPoint(step.cx, step.cy);
            CRect band(m_ptPress, m_ptLastMouse);
            // The user may drag up or to the left, which would give a rectangle with swapped
            // edges.
            band.NormalizeRect();
            pDC->DrawDragRect(&band);
        } else if (m_nColumnTarget >= 0) {
            pDC->MoveTo(m_ptCurrent.x, 0);
            pDC->LineTo(m_ptCurrent.x, client.bottom);
            if (!m_bFirstMove) {
                pDC->MoveTo(m_ptPrevCurrent.x, 0);
                pDC->LineTo(m_ptPrevCurrent.x, client.bottom);
            }
        } else if (m_nRowTarget >= 0) {
            pDC->MoveTo(0, m_ptCurrent.y);
            pDC->LineTo(client.right, m_ptCurrent.y);
        }
        pDC->SelectPen(pOld);
        pDC->SelectClipRgn(nullptr);
    }
    // A pending drag rectangle is painted once: the flag is cleared here, and whoever wants it in
    // the next paint must set it again.
    if (m_bPendingDrag) {
        pDC->IntersectClipRect(&m_rectPendingClip);
        if (m_sizePendingStep.cx || m_sizePendingStep.cy)
            m_rectPendingDrag.OffsetRect(-m_sizePendingStep.cx, -m_sizePendingStep.cy);
        pDC->DrawDragRect(&m_rectPendingDrag);
        m_bPendingDrag = false;
        pDC->SelectClipRgn(nullptr);
    }
    // A negative time means no marker. It is drawn last, only inside the data area, and ends with
    // the content when the rows do not fill the window.
    if (m_nPlayMarker >= 0) {
        const int x = ModelToClient(CPoint(m_nPlayMarker, 0)).x;
        const CRect data = GetDataArea();
        if (x >= data.left && x < data.right) {
            CPen* pOld = pDC->SelectPen(&m_markerPen);
            pDC->MoveTo(x, m_nTopBand);
            pDC->LineTo(x, m_nTopBand + std::min(data.Height(), MidiPixels(GetTotalHeight() * m_dVScale)) - 1);
            pDC->SelectPen(pOld);
        }
    }
    // The flags may be cleared only after the whole paint, when the fonts have been fitted to the
    // new sizes.
    m_bLeftBandChanged = m_bTopBandChanged = m_bHScaleChanged = m_bVScaleChanged = false;
}

void CMidiViewBase::DrawView(CDC* pDC)
{
    CRect client;
    GetClientRect(&client);
    const CPoint s = GetScrollPosition();
    const int L = m_nLeftBand;
    const int T = m_nTopBand;
    const int nTotal = MidiPixels(GetTotalHeight() * m_dVScale);
    const int nContentWidth = MidiPixels(m_nContentLength * m_dHScale);
    pDC->SetViewportOrg(0, 0);
    pDC->FillSolidRect(&client, RGB(255, 255, 255));
    // The lower end of the rows in the window: with a top band of 20, rows of 300 pixels and a
    // scroll of 100 it is 220, but never below the client area. Where it is used, the maximum with
    // the band height keeps the area from turning upside down.
    const int nDataBottom = std::min(T + nTotal - s.y, client.bottom);
    pDC->FillSolidRect(CRect(L, T, client.right, std::max(T, nDataBottom)), m_crDataArea);
    pDC->FillSolidRect(CRect(0, 0, L, client.bottom), RGB(255, 255, 255));
    pDC->FillSolidRect(CRect(0, 0, client.right, T), RGB(255, 255, 255));
    CPen* pOldPen = pDC->SelectPen(&m_framePen);
    CBrush* pOldBrush = pDC->SelectBrush(nullptr);
    auto frame = [pDC](int l, int t, int r, int b) {
        pDC->MoveTo(l, t);
        pDC->LineTo(r, t);
        pDC->LineTo(r, b);
        pDC->LineTo(l, b);
        pDC->LineTo(l, t);
    };
    frame(0, 0, std::max(nContentWidth + L, client.right) + 1, T);
    frame(0, 0, L, T + nTotal + 1);
    // The time ruler follows only the horizontal scroll and the row ruler below only the vertical
    // one, so each stays at its edge of the window.
    pDC->SetViewportOrg(L - s.x, 0);
    CFont* pOldFont = pDC->SelectFont(&m_timeFont);
    // Clip rectangles are given in logical coordinates, so the moved origin is taken off again.
    // With a band of 50, a scroll of 100 and a window 800 wide the origin is -50 and the clip runs
    // from 100 to 850, which is 50 to 800 in the window.
    pDC->IntersectClipRect(L - (L - s.x), 0, client.right - (L - s.x), T);
    DrawTimeRuler(pDC);
    pDC->SelectClipRgn(nullptr);
    pDC->SetViewportOrg(0, T - s.y);
    pDC->SelectFont(&m_rowFont);
    pDC->IntersectClipRect(0, s.y, L, s.y + client.bottom - T);
    DrawRowRuler(pDC);
    pDC->SelectClipRgn(nullptr);
    pDC->SelectFont(pOldFont);
    pDC->SetViewportOrg(0, 0);
    frame(0, 0, L, T);
    pDC->SelectPen(pOldPen);
    pDC->SelectBrush(pOldBrush);
    // This clip is set while the origin is still 0 and thus in client coordinates. The region is
    // kept in device units, so moving the origin afterwards does not shift it.
    pDC->IntersectClipRect(L, T, client.right, std::max(T, nDataBottom));
    pDC->SetViewportOrg(L - s.x, T - s.y);
    // The order matters: the grid must lie over the grey range, and the events over both.
    DrawRangeBackground(pDC);
    DrawGrid(pDC);
    DrawEvents(pDC);
    pDC->SelectClipRgn(nullptr);
}

// The positions are content pixels, and the dividing line stands at the bar's right end. After the
// shrink by one pixel per side more than one must remain, so a bar under 4 pixels wide gets no
// number.
void CMidiViewBase::DrawBarLabel(CDC* pDC, CMidiSystem*, int xFrom, int xTo, int nBar)
{
    pDC->MoveTo(xTo, 0);
    pDC->LineTo(xTo, m_nTopBand - 1);
    CRect rect(xFrom, 0, xTo, m_nTopBand);
    rect.DeflateRect(1, 1);
    if (rect.Width() > 1) {
        CString text;
        text.Format("%d", nBar);
        const int nOldMode = pDC->SetBkMode(TRANSPARENT);
        pDC->DrawText(text, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        pDC->SetBkMode(nOldMode);
    }
}

// The first row serves as the source of bar positions, since all rows are built with the same bar
// limits.
void CMidiViewBase::DrawTimeRuler(CDC* pDC)
{
    const int nFirst = GetFirstRow();
    if (nFirst < 0 || nFirst >= static_cast<int>(m_rows.size()) || m_rows[nFirst].empty())
        return;
    const CRect vis = VisibleModelPixels();
    CPen* pOld = pDC->SelectPen(&m_framePen);
    int n = 0;
    CMidiMeasureRect* pLast = nullptr;
    bool bStopped = false;
    for (CMidiMeasureRect* pCell : m_rows[nFirst]) {
        // Bars left of the window are counted too, or the first visible bar would start at 1.
        ++n;
        pLast = pCell;
        const int x0 = MidiPixels(pCell->left * m_dHScale);
        const int x1 = MidiPixels(pCell->right * m_dHScale);
        if (x0 > vis.right) {
            bStopped = true;
            break;
        }
        if (x1 < vis.left)
            continue;
        DrawBarLabel(pDC, pCell->GetMeasure() ? pCell->GetMeasure()->GetSystem() : nullptr, x0, x1, n);
    }
    // Behind the last bar the ruler goes on with bars of the same width until the window is
    // filled: after four bars ending at 7680, bar 5 runs from 7680 to 9600. If the loop above
    // stopped early the window is already full. A width of 0 would never advance, hence the test.
    if (!bStopped && pLast && pLast->Width() > 0) {
        const int w = pLast->Width();
        for (int t = pLast->right; MidiPixels(t * m_dHScale) <= vis.right; t += w) {
            ++n;
            if (MidiPixels((t + w) * m_dHScale) >= vis.left)
                DrawBarLabel(pDC, nullptr, MidiPixels(t * m_dHScale), MidiPixels((t + w) * m_dHScale), n);
        }
    }
    pDC->SelectPen(pOld);
}

void CMidiViewBase::DrawRowRuler(CDC* pDC)
{
    const CRect vis = VisibleModelPixels();
    for (int r = std::max(0, GetFirstRow()); r < GetRowEnd() && r < static_cast<int>(m_rows.size()); ++r) {
        if (m_rows[r].empty())
            continue;
        const CMidiMeasureRect* pCell = m_rows[r].front();
        const int t = MidiPixels(pCell->top * m_dVScale);
        const int b = MidiPixels(pCell->bottom * m_dVScale);
        // Rows run from top to bottom, so nothing after this one can be visible.
        if (t > vis.bottom)
            break;
        if (b >= vis.top)
            DrawRowLabel(pDC, t, b, r);
    }
}

void CMidiViewBase::DrawGrid(CDC* pDC)
{
    const CRect vis = VisibleModelPixels();
    const int nTotal = MidiPixels(GetTotalHeight() * m_dVScale);
    const int nContentWidth = MidiPixels(m_nContentLength * m_dHScale);
    CPen* pOld = pDC->SelectPen(&m_framePen);
    int nSum = 0;
    for (int r = GetFirstRow(); r < GetRowEnd(); ++r) {
        // Rows above the window are still added up, because each line's position is the sum of the
        // heights before it.
        nSum += GetRowHeight(r);
        const int y = MidiPixels(nSum * m_dVScale);
        if (y > vis.bottom)
            break;
        if (y >= vis.top) {
            pDC->MoveTo(-1, y);
            pDC->LineTo(std::max(nContentWidth, vis.right), y);
        }
    }
    auto drawBar = [&](int nStart, int nEnd, int nBeat) {
        pDC->SelectPen(&m_beatPen);
        // A beat of 0 would make the loop endless. The time advances before the line is drawn, so
        // the bar's start is left to the previous bar's line: for 0-1920 and a beat of 480 the
        // lines are at 480, 960, 1440 and 1920, and the bar line then covers the last.
        if (nBeat > 0) {
            int t = nStart;
            while (t < nEnd) {
                t += nBeat;
                const int x = MidiPixels(t * m_dHScale);
                pDC->MoveTo(x, 0);
                pDC->LineTo(x, nTotal);
            }
        }
        pDC->SelectPen(&m_barPen);
        const int x = MidiPixels(nEnd * m_dHScale);
        pDC->MoveTo(x, 0);
        pDC->LineTo(x, nTotal);
    };
    const int nFirst = GetFirstRow();
    CMidiMeasureRect* pLast = nullptr;
    int nLastBeat = 0;
    bool bStopped = false;
    if (nFirst >= 0 && nFirst < static_cast<int>(m_rows.size())) {
        for (CMidiMeasureRect* pCell : m_rows[nFirst]) {
            if (MidiPixels(pCell->left * m_dHScale) > vis.right) {
                bStopped = true;
                break;
            }
            CMidiSystem* pSystem = pCell->GetMeasure() ? pCell->GetMeasure()->GetSystem() : nullptr;
            // A cell without a measure finds its system by time; if that fails too, the beat of
            // the bar before is kept.
            if (!pSystem)
                pSystem = m_pPart ? m_pPart->FindSystemAt(pCell->left, 0) : nullptr;
            nLastBeat = pSystem ? pSystem->GetTicksPerBeat() : nLastBeat;
            // Recorded before bars left of the window are skipped, so the bars continued behind
            // the end have a width and a beat to go by.
            pLast = pCell;
            if (MidiPixels(pCell->right * m_dHScale) < vis.left)
                continue;
            drawBar(pCell->left, pCell->right, nLastBeat);
        }
    }
    if (!bStopped && pLast && pLast->Width() > 0) {
        const int w = pLast->Width();
        for (int t = pLast->right; MidiPixels(t * m_dHScale) <= vis.right; t += w)
            drawBar(t, t + w, nLastBeat);
    }
    CMidi* pMidi = GetMidi();
    // The position where playback starts; a negative value means that none is set.
    if (pMidi && pMidi->GetPlayPosition() >= 0) {
        pDC->SelectPen(&m_startPen);
        const int x = MidiPixels(pMidi->GetPlayPosition() * m_dHScale);
        pDC->MoveTo(x, 0);
        pDC->LineTo(x, nTotal);
    }
    pDC->SelectPen(pOld);
}

void CMidiViewBase::DrawRangeBackground(CDC* pDC)
{
    const CRect vis = VisibleModelPixels();
    for (int r = std::max(0, GetFirstRow()); r < GetRowEnd() && r < static_cast<int>(m_rows.size()); ++r) {
        const MidiCellList& row = m_rows[r];
        if (row.empty())
            continue;
        if (MidiPixels(row.front()->top * m_dVScale) > vis.bottom)
            break;
        for (CMidiMeasureRect* pCell : row) {
            if (MidiPixels(pCell->left * m_dHScale) > vis.right)
                break;
            CMidiMeasure* pMeasure = pCell->GetMeasure();
            if (!pMeasure || !pMeasure->IsInRange() || MidiPixels(pCell->right * m_dHScale) < vis.left)
                continue;
            // A measure's range is counted from the start of its system, while cells use the time
            // of the part. With a system at 1920 and a range of 480 to 960, the cell 1920-3840 is
            // shaded from 2400 to 2880.
            const int nSystemStart = pMeasure->GetSystem() ? pMeasure->GetSystem()->GetStartTime() : 0;
            int a = pCell->left;
            int b = pCell->right;
            // A negative limit means open on that side, so the cell's own edge is used.
            if (pMeasure->GetRangeStart() >= 0)
                a = std::max(a, nSystemStart + pMeasure->GetRangeStart());
            if (pMeasure->GetRangeEnd() >= 0)
                b = std::min(b, nSystemStart + pMeasure->GetRangeEnd());
            // The bars of one system share a measure and so its range; a bar that the range does
            // not reach ends up empty here.
            if (a >= b)
                continue;
            pDC->FillSolidRect(CRect(MidiPixels(a * m_dHScale), MidiPixels(pCell->top * m_dVScale), MidiPixels(b * m_dHScale),
                                     MidiPixels(pCell->bottom * m_dVScale)),
                               RGB(180, 180, 180));
        }
    }
}

void CMidiViewBase::DrawEvents(CDC* pDC)
{
    const CRect vis = VisibleModelPixels();
    for (int r = std::max(0, GetFirstRow()); r < GetRowEnd() && r < static_cast<int>(m_rows.size()); ++r) {
        const MidiCellList& row = m_rows[r];
        if (row.empty())
            continue;
        if (MidiPixels(row.front()->top * m_dVScale) > vis.bottom)
            break;
        // Cells are in time order, so the first one right of the window ends the row, while those
        // left of it are merely skipped.
        for (CMidiMeasureRect* pCell : row) {
            if (MidiPixels(pCell->left * m_dHScale) > vis.right)
                break;
            if (MidiPixels(pCell->right * m_dHScale) >= vis.left)
                pCell->Draw(pDC, m_dHScale, m_dVScale);
        }
    }
}

// Repaints an event together with the rectangles chained to it. The two extra pixels cover
// outlines, and the cut to the data area spares the rulers.
void CMidiViewBase::InvalidateChain(CMidiRect* pRect)
{
    if (!pRect || !m_hWnd)
        return;
    CRect rect = ModelRectToClient(pRect->GetChainBounds());
    rect.InflateRect(2, 2);
    const CRect data = GetDataArea();
    rect.IntersectRect(&rect, &data);
    if (!rect.IsRectEmpty())
        InvalidateRect(&rect, FALSE);
}

// ---- playback marker ---------------------------------------------------------------

void CMidiViewBase::ShowPlayMarker(int nTime, bool bForward, int nMode)
{
    CRect client;
    GetClientRect(&client);
    // A negative time takes the marker away, and mode 0 moves it without scrolling. Otherwise the
    // view scrolls only when the marker leaves the data area, with a tenth of its width as margin.
    if (nTime >= 0 && nMode != 0) {
        const int x = ModelToClient(CPoint(nTime, 0)).x;
        if (x >= client.right || x < m_nLeftBand)
            ScrollToTime(nTime, bForward, nMode, (client.Width() - m_nLeftBand) / 10);
    }
    m_nPlayMarker = nTime;
    Invalidate(FALSE);
}

void CMidiViewBase::ScrollToTime(int nTime, bool bForward, int nMode, int nMargin)
{
    CRect client;
    GetClientRect(&client);
    const int R = client.right;
    const int L = m_nLeftBand;
    const int tx = MidiPixels(nTime * m_dHScale);
    int x = 0;
    // Mode 1 puts the time at the left edge going forward and at the right edge going back. Other
    // modes keep the margin instead. For a time at pixel 2000, a right edge of 850, a band of 50
    // and a margin of 80, forward gives 2000 in mode 1, else 2000 - 850 + 50 + 80 = 1280, which
    // shows the time 720 pixels into the 800 visible.
    if (nMode == 1)
        x = bForward ? tx : tx - R + L;
    else
        x = bForward ? tx - R + L + nMargin : tx - nMargin;
    ScrollHorz(5, std::max(0, x));
    Invalidate(FALSE);
    // Paints at once instead of waiting for the message queue.
    UpdateWindow();
    SyncHorizontal();
}

void CMidiViewBase::SetPlayPositionAt(int nTicks)
{
    CMidi* pMidi = GetMidi();
    if (!pMidi)
        return;
    // The time goes to the snap grid, or to 0 when that is nearer, so the very start can be hit
    // with a coarse grid.
    pMidi->SetPlayPosition(SnapTime(nTicks, 0));
    if (auto* pDoc = GetDocument())
        pDoc->UpdateMidiViews(this, kMidiHintPlayPosition, nullptr);
}

// ---- updates -------------------------------------------------------------------------

void CMidiViewBase::OnInitialUpdate()
{
    if (CMidi* pMidi = GetMidi()) {
        // The view takes over the sequence's snap setting before it first draws, and shows the
        // first part unless one was set earlier.
        OnSnap(static_cast<UINT>(pMidi->GetSnapCommand()));
        if (!m_pPart && pMidi->GetPartCount() > 0)
            SetPart(pMidi->GetPart(0));
        // A sequence without a score is shown in notated mode. The member is set directly, so the
        // frame is not told as it would be by SetMode.
        if (!pMidi->GetScore())
            m_nMode = kMidiViewModeNotated;
    }
    // Hint 0 builds the cells for the first time; SetPart alone would leave the view empty.
    OnUpdate(nullptr, 0, nullptr);
}

void CMidiViewBase::OnUpdate(CView*, LPARAM lHint, CObject* pHint)
{
    // Without a part no hint has an effect, not even a rebuild.
    if (!m_pPart)
        return;
    switch (static_cast<int>(lHint)) {
    case 0: {
        UpdateScrollSizes();
        // The rebuild deletes the rectangle under the mouse, so the event is remembered in its
        // place. Its new rectangle is then looked up and highlighted again, as it starts without
        // the old one's state.
        CMidiTrackEvent* pHoverEvent = m_pHover ? m_pHover->m_pEvent : nullptr;
        RebuildRects();
        if (pHoverEvent) {
            m_pHover = pHoverEvent->FindViewRect(this);
            CMidiRect::AddHighlight(m_pHover, true);
        }
        Invalidate(FALSE);
        break;
    }
    case MIDIHINT_PLAY_HIGHLIGHT: {
        auto* pPlay = dynamic_cast<CPlayHighlight*>(pHint);
        CMidiTrackEvent* pEvent = pPlay ? pPlay->event : nullptr;
        if (!pEvent || pEvent->GetPart() != m_pPart)
            break;
        // A note is represented by its first piece, so switching on and switching off reach the
        // same rectangle, and the repaint covers the chain.
        if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent))
            pEvent = pNote->GetFirstPiece();
        if (CMidiRect* pRect = pEvent->FindViewRect(this)) {
            CMidiRect::AddHighlight(pRect, pPlay->IsOn());
            InvalidateChain(pRect);
        }
        break;
    }
    case MIDIHINT_PLAY_TIME: {
        // The time is converted to a position in this view's part. While playing, the view scrolls
        // in mode 2, which keeps a margin; otherwise mode 1 puts the time at the left edge.
        auto* pTime = dynamic_cast<CPlayTimeHint*>(pHint);
        // The engine's position reports; it plays forward only.
        if (pTime && pTime->playTime >= 0)
            ShowPlayMarker(pTime->GetPartPosition(m_pPart->GetIndex()), true, pTime->playing ? 2 : 1);
        Invalidate(FALSE);
        break;
    }
    case MIDIHINT_TRACK_REMOVING:
    case MIDIHINT_TRACK_REMOVED:
    case MIDIHINT_SELECTION:
    case kMidiHintPlayPosition:
        Invalidate(FALSE);
        break;
    case MIDIHINT_PART_REMOVING: {
        auto* pRemove = dynamic_cast<CMidiPartRemoveHint*>(pHint);
        if (!pRemove || pRemove->m_pPart != m_pPart)
            break;
        // The part is still in the sequence at this point, so its index is valid. The next higher
        // part takes its place, else the nearest lower one: of parts 0, 1 and 2, removing 1 leads
        // to 2 and removing 2 leads to 1.
        CMidi* pMidi = GetMidi();
        CMidiPart* pOther = nullptr;
        const int nIndex = m_pPart->GetIndex();
        if (pMidi) {
            for (int i = 0; i < pMidi->GetPartCount() && !pOther; ++i) {
                if (pMidi->GetPart(i) != m_pPart && i > nIndex)
                    pOther = pMidi->GetPart(i);
            }
            for (int i = pMidi->GetPartCount() - 1; i >= 0 && !pOther; --i) {
                if (pMidi->GetPart(i) != m_pPart && i < nIndex)
                    pOther = pMidi->GetPart(i);
            }
        }
        if (!pOther) {
            // With no part left, the cells are dropped while the part's events still exist and can
            // be unlinked. The close is posted, not sent, so that the window is not destroyed in
            // the middle of this update.
            ClearRows();
            m_pPart = nullptr;
            if (CWnd* pFrame = GetParentFrame())
                pFrame->PostMessage(WM_CLOSE, 0, 0);
            break;
        }
        SetPart(pOther);
        OnUpdate(nullptr, 0, nullptr);
        break;
    }
    case MIDIHINT_PART_REMOVED:
    case MIDIHINT_PART_INSERTED:
        UpdateTitle();
        break;
    case kMidiHintSynchronize: {
        // Only a view on the part with the same index follows. It scrolls with ScrollHorz and not
        // through OnHScroll, which is where the hint is sent, so the views do not answer each
        // other.
        auto* pSync = dynamic_cast<CSynchronizeHint*>(pHint);
        if (pSync && pSync->m_nTime >= 0 && pSync->m_nPart == m_pPart->GetIndex()) {
            ScrollHorz(5, MidiPixels(pSync->m_nTime * m_dHScale));
            Invalidate(FALSE);
            UpdateWindow();
            SyncHorizontal();
        }
        break;
    }
    case kMidiHintPlaybackState: {
        CMidi* pMidi = GetMidi();
        // A pause keeps the marker in place; only a full stop removes it.
        if (!pMidi || (!pMidi->IsPaused() && !pMidi->IsPlaying())) {
            m_nPlayMarker = -1;
            Invalidate(FALSE);
        }
        break;
    }
    default:
        break;
    }
}

void CMidiViewBase::OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar)
{
    // The base class scrolls first, so the position read below is the new one.
    CMidiScrView::OnHScroll(nSBCode, nPos, pScrollBar);
    if (m_pPart) {
        IPropertiesOwner* pApp = GetGlobalApp();
        // The time at the left edge of the data area: a scroll of 500 at scale 0.5 is time 1000.
        const int nTime = MidiPixels(GetScrollPosition().x / m_dHScale);
        if (pApp && pApp->GetSettingBool(kSettingMidiSynchronize) && nTime >= 0 && m_pDocument) {
            // The hint can live on the stack because the views are updated before the call
            // returns. This view is the sender and is left out.
            CSynchronizeHint hint(m_pPart->GetIndex(), nTime);
            m_pDocument->UpdateAllViews(this, kMidiHintSynchronize, &hint);
        }
    }
    SyncHorizontal();
    Invalidate(FALSE);
}

int CMidiViewBase::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    const int nResult = CMidiScrView::OnCreate(lpCreateStruct);
    // After a failed creation the result is only passed on, and the frame's status bar stays as it
    // is.
    if (nResult == -1)
        return nResult;
    if (auto* pFrame = dynamic_cast<CFrameWnd*>(GetParentFrame())) {
        if (CStatusBarMac* pBar = pFrame->GetStatusBarMac(10)) {
            // Panes 1 to 3 get room for text, 4 to 8 are reduced to nothing and 9 is a narrow one.
            for (int i = 1; i <= 3; ++i)
                pBar->SetPaneWidth(i, 100);
            for (int i = 4; i <= 8; ++i)
                pBar->SetPaneWidth(i, 0);
            pBar->SetPaneWidth(9, 30);
        }
    }
    return nResult;
}

// ---- commands ----------------------------------------------------------------------------

bool CMidiViewBase::IsShuttleOn()
{
    return g_bShuttle;
}

// The palette holds the tool's state, so it is the same for every view.
bool CMidiViewBase::IsZoomToolOn()
{
    return (PaletteToolManager::Instance()->GetMode() & kModeZoomTool) != 0;
}

void CMidiViewBase::OnShuttle()
{
    g_bShuttle = !g_bShuttle;
    // Switching off also removes the marker, but only in the view that received the command.
    if (!g_bShuttle) {
        m_nPlayMarker = -1;
        Invalidate(FALSE);
    }
}

void CMidiViewBase::OnUpdateShuttle(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(g_bShuttle ? 1 : 0);
}

// Makes one undo or redo step. When the history has nothing to do, the views are left alone.
void StepMidiDocumentHistory(CBrevisto4Doc* pDoc, bool bRedo)
{
    if (!pDoc || !(bRedo ? pDoc->GetHistory().Redo() : pDoc->GetHistory().Undo()))
        return;
    // The score is laid out again before the views hear of the change, so they do not draw from
    // the old layout.
    if (pDoc->HasOwnScore() && pDoc->GetScore())
        pDoc->GetScore()->Repaginate(nullptr);
    pDoc->UpdateAllViews(nullptr, 0, nullptr);
}

CMidiTrack* NeighbourMidiTrack(CMidi* pMidi, CMidiTrack* pTrack, bool bNext)
{
    if (!pMidi || !pTrack)
        return nullptr;
    return bNext ? pMidi->GetNextTrack(pTrack) : pMidi->GetPreviousTrack(pTrack);
}

void CMidiViewBase::OnEditUndo()
{
    StepMidiDocumentHistory(GetDocument(), false);
}

void CMidiViewBase::OnEditRedo()
{
    StepMidiDocumentHistory(GetDocument(), true);
}

void CMidiViewBase::OnUpdateEditUndo(CCmdUI* pCmdUI)
{
    CBrevisto4Doc* pDoc = GetDocument();
    pCmdUI->Enable(pDoc && pDoc->GetHistory().CanUndo() ? TRUE : FALSE);
}

void CMidiViewBase::OnUpdateEditRedo(CCmdUI* pCmdUI)
{
    CBrevisto4Doc* pDoc = GetDocument();
    pCmdUI->Enable(pDoc && pDoc->GetHistory().CanRedo() ? TRUE : FALSE);
}

// Undo and redo share one drop-down; the command id tells it which list to show.
void CMidiViewBase::OnUndoList()
{
    if (MainFrameServices* pServices = GetMainFrameServices())
        pServices->OpenUndoRedoDropDown(kCmdMidiUndo);
}

void CMidiViewBase::OnRedoList()
{
    if (MainFrameServices* pServices = GetMainFrameServices())
        pServices->OpenUndoRedoDropDown(kCmdMidiRedo);
}

void CMidiViewBase::OnZoomTool()
{
    PaletteToolManager* pTools = PaletteToolManager::Instance();
    if (!(pTools->GetMode() & kModeZoomTool)) {
        // The mode that the zoom tool replaces is remembered, so that the second use of the
        // command can bring it back.
        g_nSavedModeBits = pTools->GetMode() & kModeExclusiveMask;
        pTools->SetMode(kModeExclusiveMask, kModeZoomTool);
    } else {
        pTools->SetMode(kModeExclusiveMask, g_nSavedModeBits);
        // If the restored bits still hold the zoom tool, another exclusive mode is set, as the
        // command would otherwise not switch it off.
        if (pTools->GetMode() & kModeZoomTool)
            pTools->SetMode(kModeExclusiveMask, 0x100000);
    }
    // Shows the new cursor at once, without waiting for the mouse to move.
    OnSetCursor(this, kMidiHitClient, 0);
    // No sender is named, so this view is updated as well.
    if (m_pDocument)
        m_pDocument->UpdateAllViews(nullptr, 0, nullptr);
}

void CMidiViewBase::OnUpdateZoomTool(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetRadio(IsZoomToolOn() ? TRUE : FALSE);
}

// Without a track, a changed key goes to every measure of the first system.
void CMidiViewBase::OnFileSettings()
{
    EditFileSettings(m_pPart, nullptr);
}

// Reached through the slot set at the top of the file. Commands given without a second handler
// have no method here that updates their state.
void CMidiViewBase::RegisterCommands()
{
    CommandRegistrationsOf<CMidiViewBase> regs(CommandTargetView);
    regs.On(static_cast<int>(kCmdMidiShuttle), &CMidiViewBase::OnShuttle, &CMidiViewBase::OnUpdateShuttle);
    regs.On(static_cast<int>(kCmdMidiUndo), &CMidiViewBase::OnEditUndo, &CMidiViewBase::OnUpdateEditUndo);
    regs.On(static_cast<int>(kCmdMidiUndoList), &CMidiViewBase::OnUndoList);
    regs.On(static_cast<int>(kCmdMidiRedo), &CMidiViewBase::OnEditRedo, &CMidiViewBase::OnUpdateEditRedo);
    regs.On(static_cast<int>(kCmdMidiRedoList), &CMidiViewBase::OnRedoList);
    regs.On(static_cast<int>(kCmdMidiZoomTool), &CMidiViewBase::OnZoomTool, &CMidiViewBase::OnUpdateZoomTool);
    regs.On(static_cast<int>(kCmdMidiFileSettings), &CMidiViewBase::OnFileSettings);
}

} // namespace bv
