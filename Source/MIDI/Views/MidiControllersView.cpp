/*
 * Draws and edits one lane of MIDI data for a single track: note velocities, tempo, or one
 * controller, picked in an owner-drawn combo box in the view's corner. The combo's index is the
 * lane number, and a change of lane, track or document leads to a rebuild of the cell rectangles.
 * The rebuild walks the bars from left to right and carries each bar's last value into the next
 * through m_barValues, which drawing then reads for the level after a bar's last event. Mouse
 * edits turn model points into values, as 127 minus y or through the tempo mapping, and write them
 * inside a transaction that opens on button down and closes on button up. Other views are told of
 * changes through document update hints.
 */
#include "MIDI/Views/MidiControllersView.h"

#include "MIDI/Views/MidiFrames.h"
#include "MIDI/Views/MidiPianoRoll.h"

#include "BVQtActionManager.h"
#include "BVQtWidgets.h"
#include "CmdUI.h"
#include "GDI/DC.h"
#include "IO/Document/ScoreDocument.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiEventInsertion.h"
#include "MIDI/MidiHints.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiMetaEvents.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTrack.h"
#include "Score/Model/EditTransaction.h"
#include "WinApi/Cursors.h"

#include <QComboBox>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace bv {

IMPLEMENT_DYNAMIC(CGrCtControllerCmb, CComboBox)
IMPLEMENT_DYNCREATE(CMidiControllersView, CMidiViewBase)

BEGIN_MESSAGE_MAP(CGrCtControllerCmb, CWnd)
    ON_WM_CREATE()
    ON_WM_SETCURSOR()
    ON_WM_PAINT()
END_MESSAGE_MAP()

namespace lanes_detail {

constexpr UINT kStrVelocity = 33128;
constexpr UINT kStrTempo = 33129;
// The name of controller n is the string at this base plus n, so controller 7 uses 33007. Numbers
// 1 to 127 end at 33127, just below the velocity and tempo strings.
constexpr UINT kStrControllerBase = 33000;
constexpr DWORD kSelectorStyle = 0x50200013;
constexpr int kDefaultTempo = 120;
constexpr int kDefaultValue = 85;

CString loadString(UINT nId)
{
    CString text;
    text.LoadString(nId);
    return text;
}

} // namespace lanes_detail

using namespace lanes_detail;


// ===========================================================================
// CGrCtControllerCmb

CGrCtControllerCmb::CGrCtControllerCmb() : m_cursor(LoadCursorA(nullptr, 32512)) {}
CGrCtControllerCmb::~CGrCtControllerCmb() = default;

// Stores the view before Create, because an owner-drawn combo can ask for its item size during
// creation and MeasureItem chooses that size by m_view. The height given to Create covers the open
// list as well as the closed field.
BOOL CGrCtControllerCmb::CreateInView(CMidiControllersView* pView, int nWidth, int nHeight)
{
    m_view = pView;
    return Create(kSelectorStyle, CRect(0, 0, nWidth, 18 * nHeight), pView, kLaneSelectorId);
}

// Picks the closed field's height from the band's bottom edge: 16 gives 15, 19 gives 17, and from
// 20 upwards it stays at 20.
int CGrCtControllerCmb::FieldHeight(int nBottom)
{
    return nBottom <= 16 ? 15 : nBottom < 20 ? 17 : 20;
}

// Aligns the field's lower edge with nBottom and stretches it from its present left edge to
// nRight. With nBottom 18 the height is 17 and the top lands at 1; with nBottom 30 the height is
// 20 and the top lands at 10.
void CGrCtControllerCmb::PlaceInCorner(int nRight, int nBottom)
{
    const int h = FieldHeight(nBottom);
    SetItemHeight(-1, static_cast<UINT>(h));
    CRect rect;
    // GetWindowRect gives screen coordinates while MoveWindow on a child expects the parent's
    // client coordinates, so the left edge must be converted first.
    GetWindowRect(&rect);
    if (CWnd* pParent = GetParent())
        pParent->ScreenToClient(&rect);
    MoveWindow(rect.left, nBottom - h, nRight - rect.left, h);
}

int CGrCtControllerCmb::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CComboBox::OnCreate(lpCreateStruct) == -1)
        return -1;
    // The order of insertion is a contract with the view: index 0 is velocity, 1 is tempo, and
    // controller n sits at n + 1. The view gets the controller number back as m_nLane - 1, so an
    // entry added or moved here shifts that mapping.
    ResetContent();
    // The item data tells DrawItem which string to load. 255 and 254 lie outside the controller
    // range 1 to 127, and no entry uses 0, which DrawItem treats as nothing to write.
    SetItemData(AddString(loadString(kStrVelocity)), 255);
    SetItemData(AddString(loadString(kStrTempo)), 254);
    for (int n = 1; n <= 127; ++n)
        SetItemData(AddString(loadString(kStrControllerBase + static_cast<UINT>(n))), static_cast<DWORD_PTR>(n));
    return 0;
}

void CGrCtControllerCmb::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    if (!lpMeasureItemStruct)
        return;
    lpMeasureItemStruct->itemWidth = m_view ? 167 : 64;
    lpMeasureItemStruct->itemHeight = m_view ? 15 : 12;
}

void CGrCtControllerCmb::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    if (!lpDrawItemStruct || !lpDrawItemStruct->hDC)
        return;
    CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
    CBrush white(RGB(255, 255, 255));
    CBrush* pOldBrush = pDC->SelectBrush(&white);
    // A selected item is shown in white text only while the list is open. In the closed field the
    // current choice is also flagged as selected, yet it keeps black text.
    const bool bHighlighted = (lpDrawItemStruct->itemState & ODS_SELECTED) != 0 && GetDroppedState();
    const int nOldRop = pDC->SetROP2(bHighlighted ? R2_NOTCOPYPEN : R2_COPYPEN);
    const DWORD_PTR nData = lpDrawItemStruct->itemData;
    if (nData > 0) {
        const CRect item(lpDrawItemStruct->rcItem);
        CFont font;
        font.CreateFont(std::min(item.Height(), item.Width()), 0, 0, 0, 300, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
        CFont* pOldFont = pDC->SelectFont(&font);
        const int nOldMode = pDC->SetBkMode(TRANSPARENT);
        const COLORREF crOld = pDC->SetTextColor(bHighlighted ? RGB(255, 255, 255) : RGB(0, 0, 0));
        const CString text = loadString(nData == 255   ? kStrVelocity
                                        : nData == 254 ? kStrTempo
                                                       : kStrControllerBase + static_cast<UINT>(nData));
        CRect rect(item.left + 5, item.top, item.right, item.bottom);
        pDC->DrawText(text, &rect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
        // The old text colour, mode and font go back before the local font is destroyed, since a
        // GDI object must not be deleted while it is selected into a device context.
        pDC->SetTextColor(crOld);
        pDC->SetBkMode(nOldMode);
        pDC->SelectFont(pOldFont);
    }
    pDC->SetROP2(nOldRop);
    pDC->SelectBrush(pOldBrush);
}

// Returning TRUE ends the handling of the message, so no parent window replaces the cursor set
// here.
BOOL CGrCtControllerCmb::OnSetCursor(CWnd*, UINT, UINT)
{
    if (m_hWnd)
        bv::SetCursor(m_cursor, m_hWnd);
    return TRUE;
}

// ===========================================================================
// CMidiControllersView

CMidiControllersView::CMidiControllersView()
{
    m_dHScale = 0.25;
    m_dVScale = 1.0;
    m_dVMin = 0.01;
    m_crDataArea = RGB(255, 255, 255);
    SetBands(m_nTopBand, 100);
}

// The view owns the combo object and deletes it here; OnCreate deletes any earlier one before it
// makes a new one.
CMidiControllersView::~CMidiControllersView()
{
    delete m_pLaneCombo;
    m_pLaneCombo = nullptr;
}

int CMidiControllersView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CMidiViewBase::OnCreate(lpCreateStruct) == -1)
        return -1;
    delete m_pLaneCombo;
    m_pLaneCombo = new CGrCtControllerCmb;
    // If the combo cannot be created, the pointer is reset so the destructor does not delete it
    // twice, and -1 makes the creation of the view's window fail.
    if (!m_pLaneCombo->CreateInView(this, m_nLeftBand, m_nTopBand)) {
        delete m_pLaneCombo;
        m_pLaneCombo = nullptr;
        return -1;
    }
    // The first selection is made before the signal is connected, so it does not run OnLaneChanged
    // while the view is still being created.
    m_pLaneCombo->SetCurSel(m_nLane);
    if (QComboBox* pCombo = m_pLaneCombo->GetComboWidget()) {
        // The combo widget serves as the context object, so Qt drops the connection when the
        // widget is destroyed and the captured view pointer is not used through it afterwards.
        QObject::connect(pCombo, qOverload<int>(&QComboBox::currentIndexChanged), pCombo,
                         [this](int) { OnLaneChanged(); });
    }
    PlaceLaneCombo();
    return 0;
}

// Can be called at any time: the band setters may run before the combo or its window exists, and
// then nothing happens. OnCreate makes the call again once the combo is there.
void CMidiControllersView::PlaceLaneCombo()
{
    if (m_pLaneCombo && m_pLaneCombo->m_hWnd)
        m_pLaneCombo->PlaceInCorner(m_nLeftBand, m_nTopBand);
}

// The vertical scale depends on the client height, so each resize has to recompute it along with
// the scroll range.
void CMidiControllersView::OnSize(UINT nType, int cx, int cy)
{
    CMidiViewBase::OnSize(nType, cx, cy);
    UpdateScrollSizes();
}

void CMidiControllersView::SetTopBand(int nHeight)
{
    CMidiViewBase::SetTopBand(nHeight);
    PlaceLaneCombo();
}

void CMidiControllersView::SetLeftBand(int nWidth)
{
    CMidiViewBase::SetLeftBand(nWidth);
    PlaceLaneCombo();
}

void CMidiControllersView::UpdateScrollSizes()
{
    CMidi* pMidi = GetMidi();
    if (!pMidi)
        return;
    // The scrollable length follows the part being shown and falls back to the whole MIDI document
    // when there is none.
    m_nContentLength = m_pPart ? m_pPart->GetEndTime() : pMidi->GetEndTime();
    CRect client;
    GetClientRect(&client);
    // Scales the lane so that its kRowUnits fill the space below the top band. When the window
    // leaves no such space, the previous scale stays, which keeps a zero or negative scale out.
    if (client.Height() - m_nTopBand > 0)
        SetVScale(static_cast<double>(client.Height() - m_nTopBand) / kRowUnits);
    if (m_hWnd)
        UpdateScrollRange(CSize(MidiPixels(m_nContentLength * m_dHScale), MidiPixels(m_dVScale * kRowUnits)),
                          CSize(std::max(1, static_cast<int>(std::ceil(m_dHScale))), 1));
}

// ---- track --------------------------------------------------------------------------

void CMidiControllersView::SetPart(CMidiPart* pPart)
{
    // The old track may belong to another part, so it is dropped before the base class switches
    // parts.
    m_pTrack = nullptr;
    CMidiViewBase::SetPart(pPart);
    CMidiTrack* pTrack = nullptr;
    if (pPart && pPart->GetTrackCount() > 0) {
        // A format 0 file keeps everything in one track, so index 0 is taken. Otherwise the choice
        // is index 1, as the first track of a multi-track file conventionally holds the tempo map;
        // a part with fewer than two tracks then leaves the view without a track.
        CMidi* pMidi = GetMidi();
        if (pMidi && pMidi->GetFileFormat() == 0)
            pTrack = pPart->GetTrack(0);
        else if (pPart->GetTrackCount() >= 2)
            pTrack = pPart->GetTrack(1);
    }
    SetTrack(pTrack);
}

// Moves the view to the part of the given track. The base version of SetPart is called by name
// because this class's own SetPart would choose a default track and call back into SetTrack. Null
// is allowed and leaves the part as it is, with no track and an empty title suffix.
void CMidiControllersView::SetTrack(CMidiTrack* pTrack)
{
    m_pTrack = nullptr;
    if (pTrack)
        CMidiViewBase::SetPart(pTrack->GetPart());
    m_pTrack = pTrack;
    UpdateTitle();
    SyncViews();
}

void CMidiControllersView::UpdateTitle()
{
    CBrevisto4Doc::SetChildFrameTitleSuffix(this, m_pTrack ? m_pTrack->GetDisplayName(false) : CString());
}

// The row index is ignored because the lane always shows m_pTrack. Without a track or a system
// there is no measure, and the cell stays empty.
CMidiMeasure* CMidiControllersView::GetRowMeasure(CMidiSystem* pSystem, int)
{
    return pSystem && m_pTrack ? pSystem->GetMeasureForTrack(m_pTrack) : nullptr;
}

void CMidiControllersView::OnSnap(UINT nID)
{
    // Inside a CMidiFrame the snap command belongs to the other view, and this view does nothing
    // itself, even when there is no other view. Only outside such a frame does the base class
    // handle it.
    if (auto* pFrame = dynamic_cast<CMidiFrame*>(GetParentFrame())) {
        if (CMidiViewBase* pOther = pFrame->GetOtherView(this))
            pOther->OnSnap(nID);
        return;
    }
    CMidiViewBase::OnSnap(nID);
}

// ---- bar values and rectangles ----------------------------------------------------------

void CMidiControllersView::ResetBarValues()
{
    // Counts bars and not systems, because one system can hold several measures. FillBarCell uses
    // the same count for its index, so the two must stay in step.
    int nBars = 0;
    for (CMidiSystem* pSystem = m_pPart ? m_pPart->GetFirstSystem() : nullptr; pSystem; pSystem = pSystem->GetNext())
        nBars += pSystem->GetMeasureCount();
    // The seed value is what a bar shows until an event sets it: 120 in the tempo lane and 85
    // elsewhere. Bar 0 keeps it when it has no event of the lane, and later bars without events
    // inherit it.
    m_barValues.assign(static_cast<size_t>(nBars), m_nLane == kLaneTempo ? kDefaultTempo : kDefaultValue);
}

// The reset has to come before the base rebuild, because FillBarCell checks its index against the
// size of m_barValues and reads the entry of the bar before. Leftovers from another lane or part
// would otherwise be carried on.
void CMidiControllersView::RebuildRects()
{
    // One value per bar of the part before every rebuild.
    ResetBarValues();
    CMidiViewBase::RebuildRects();
}

// Reduces a stored value to the 0 to 127 scale of the lane. Controllers below 32 hold their value
// in the upper seven bits, so 12800 gives 100; those from 32 to 63 use the lower seven bits, and
// the rest are returned unchanged. The event must be a control event, since the cast is not
// checked.
int CMidiControllersView::ControllerValue(CMidiTrackEvent* pEvent) const
{
    auto* pControl = static_cast<CMidiControlEvent*>(pEvent);
    const int nController = pControl->GetController();
    const int nValue = pControl->GetControlValue();
    if (nController < 32)
        return (nValue >> 7) & 0x7F;
    if (nController < 64)
        return nValue & 0x7F;
    return nValue;
}

// Builds the rectangles of one bar and records the value the bar ends on. Bars must be filled from
// left to right, because a bar starts from the final value of the one before it.
void CMidiControllersView::FillBarCell(CMidiMeasureRect* pCell, CMidiMeasure* pMeasure, int)
{
    pCell->ClearRects();
    if (!pMeasure)
        return;
    CMidiSystem* pSystem = pMeasure->GetSystem();
    if (!pSystem)
        return;
    // The bar's index in the part.
    int m = 0;
    for (CMidiSystem* p = m_pPart->GetFirstSystem(); p && p != pSystem; p = p->GetNext())
        m += p->GetMeasureCount();
    // Adds the bar's place within its system to the bars of all earlier systems. In a system that
    // starts at 7680 with bars of 1920, a cell whose left is 11520 adds 2. The divisor is held at
    // 1 or more in case the length is zero.
    m += (pCell->left - pSystem->GetStartTime()) / std::max(1, pSystem->GetMeasureLength());
    if (m < 0 || m >= static_cast<int>(m_barValues.size()))
        return;
    const int len = pSystem->GetMeasureLength();
    // Event offsets count from the start of the system, so s, the bar's own distance from that
    // start, is subtracted to place events within the bar. It is zero for the first bar of a
    // system.
    const int s = pCell->left - pSystem->GetStartTime();
    const bool bNotated = IsNotatedMode();
    auto offsetOf = [bNotated](CMidiTrackEvent* pEvent) {
        return bNotated ? pEvent->GetNotatedOffset() : pEvent->GetPlayedOffset();
    };
    if (m_nLane == kLaneVelocity) {
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
            // Continuation pieces of a split note are passed over, so a note gets one velocity
            // bar, at its first piece.
            if (!pNote || pEvent->GetStatus() != MIDI_STATUS_NOTE_ON || pNote->GetPreviousPiece() || !IsEventShown(pEvent))
                continue;
            const int x = offsetOf(pEvent) - s;
            const int d = pNote->GetDuration(bNotated ? MIDI_MODE_NOTATED : MIDI_MODE_PLAYED);
            // A negative x means the event lies in an earlier bar of the same system. Past the end
            // of the bar the loop stops, which relies on the events being ordered by offset.
            if (x < 0)
                continue;
            if (x >= len || d <= 0)
                break;
            const int nVelocity = pNote->GetVelocity(bNotated ? MIDI_MODE_NOTATED : MIDI_MODE_PLAYED);
            // The bar is centred on the note's start and runs from 127 minus the velocity down to
            // the lane's bottom, so velocity 100 has its top at 27. SetVelocityLine adds 1 to the
            // left edge to get the start time back.
            pCell->AddRect(new CMidiControllerRect(CRect(x - 1, 127 - nVelocity, x + 1, kRowUnits), pEvent));
        }
        return;
    }
    const bool bTempo = m_nLane == kLaneTempo;
    // Tempo applies to all tracks, so its events are read from the system's first measure and not
    // from the measure of the track on show.
    CMidiMeasure* pSource = bTempo ? pSystem->GetFirstMeasure() : pMeasure;
    if (!pSource)
        return;
    auto mapY = [bTempo](int nValue) { return bTempo ? TempoToY(nValue) : 127 - nValue; };
    int nPrevX = 0;
    // Each event adds a flat rectangle that ends at the event and has the height of the value
    // before it. If the last bar ended on 64 and events set 100 at 480 and 20 at 960, the pieces
    // are 0 to 480 at y 63 and 480 to 960 at y 27. The stretch after 960 has no rectangle;
    // DrawView draws it from m_barValues, here at y 107.
    bool bFirst = true;
    int nPrev = 0;
    bool bAny = false;
    for (CMidiTrackEvent* pEvent : pSource->GetEvents()) {
        int nValue = 0;
        if (bTempo) {
            auto* pTempo = dynamic_cast<CMidiTempo*>(pEvent);
            if (!pTempo || !IsEventShown(pEvent))
                continue;
            nValue = pTempo->GetBpm();
        } else {
            if (pEvent->GetStatus() != MIDI_STATUS_CONTROL || !IsEventShown(pEvent) ||
                static_cast<CMidiControlEvent*>(pEvent)->GetController() != m_nLane - 1)
                continue;
            nValue = ControllerValue(pEvent);
        }
        const int x = offsetOf(pEvent) - s;
        if (x < 0)
            continue;
        // An event exactly on the end of the bar still counts, so it can set the bar's final
        // value.
        if (x > len)
            break;
        // The first bar has no predecessor. Tempo starts there from 120, while a controller starts
        // from its own first value, so the line is level up to that event.
        if (bFirst)
            nPrev = m == 0 ? (bTempo ? kDefaultTempo : nValue) : m_barValues[m - 1];
        bFirst = false;
        pCell->AddRect(new CMidiControllerRect(CRect(nPrevX, mapY(nPrev), x, mapY(nPrev)), pEvent));
        m_barValues[m] = nValue;
        nPrev = nValue;
        nPrevX = x;
        bAny = true;
    }
    // A bar without events hands on its predecessor's value, so the level survives any number of
    // empty bars.
    if (!bAny && m >= 1)
        m_barValues[m] = m_barValues[m - 1];
}

// ---- drawing ------------------------------------------------------------------------------

void CMidiControllersView::DrawView(CDC* pDC)
{
    // The base class draws first, so the lane's lines end up on top of the grid and background.
    if (m_rows.empty())
        return;
    CMidiViewBase::DrawView(pDC);
    const bool bVelocity = m_nLane == kLaneVelocity;
    const bool bTempo = m_nLane == kLaneTempo;
    CPen pen(PS_SOLID, 3, bVelocity ? RGB(0, 170, 0) : RGB(255, 128, 0));
    CPen* pOld = pDC->SelectPen(&pen);
    const double h = m_dHScale;
    const double v = m_dVScale;
    int m = -1;
    for (CMidiMeasureRect* pCell : m_rows[0]) {
        // The counter goes up before the measure is checked, so it keeps matching the bar index in
        // m_barValues when a cell without a measure is skipped.
        ++m;
        if (!pCell->GetMeasure())
            continue;
        const int X = MidiPixels(pCell->left * h);
        const std::vector<CMidiRect*>& rects = pCell->GetRects();
        if (bVelocity) {
            for (CMidiRect* pRect : rects) {
                const int x = X + MidiPixels(pRect->left * h);
                pDC->MoveTo(x, MidiPixels(pRect->top * v));
                pDC->LineTo(x, MidiPixels(pRect->bottom * v));
            }
            continue;
        }
        const int nFinal = m < static_cast<int>(m_barValues.size()) ? m_barValues[m] : 0;
        const int yFinal = MidiPixels((bTempo ? TempoToY(nFinal) : 127 - nFinal) * v);
        const int xEnd = MidiPixels(pCell->right * h);
        // With no events the bar is one level line at the value it inherited or was seeded with.
        if (rects.empty()) {
            pDC->MoveTo(X, yFinal);
            pDC->LineTo(xEnd, yFinal);
            continue;
        }
        for (size_t i = 0; i < rects.size(); ++i) {
            const CMidiRect* pRect = rects[i];
            pDC->MoveTo(X + MidiPixels(pRect->left * h), MidiPixels(pRect->top * v));
            pDC->LineTo(X + MidiPixels(pRect->right * h), MidiPixels(pRect->bottom * v));
            // The next piece starts at the x where this one ends but at another height, so this
            // line draws the vertical step between them.
            if (i + 1 < rects.size())
                pDC->LineTo(X + MidiPixels(rects[i + 1]->left * h), MidiPixels(rects[i + 1]->top * v));
        }
        const int xLast = X + MidiPixels(rects.back()->right * h);
        // Steps from the last event to the bar's final value and holds it to the right edge. This
        // is the stretch for which FillBarCell stores no rectangle.
        pDC->LineTo(xLast, yFinal);
        pDC->LineTo(xEnd, yFinal);
    }
    pDC->SelectPen(pOld);
}

void CMidiControllersView::DrawRowLabel(CDC* pDC, int a, int b, int)
{
    const int L = m_nLeftBand;
    pDC->MoveTo(0, b);
    pDC->LineTo(L - 1, b);
    LOGFONT lf = m_rowLog;
    lf.lfHeight = 14;
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* pOldFont = pDC->SelectFont(&font);
    const bool bTempo = m_nLane == kLaneTempo;
    const int nMin = bTempo ? 20 : 0;
    const int nMax = bTempo ? 300 : 128;
    const int nOldMode = pDC->SetBkMode(TRANSPARENT);
    for (int g : LaneLabels(m_nLane, b - a)) {
        // Maps the label's value from the lane's range to the pixels between a at the top and b at
        // the bottom. A tempo label of 160 lies (160 - 20) / 280 = 0.5 of the way up. The limits
        // must match those in LaneLabels, or labels would fall outside the row.
        const int y = b - static_cast<int>(static_cast<double>(g - nMin) / (nMax - nMin) * (b - a));
        pDC->MoveTo(0, y);
        pDC->LineTo(L - 30, y);
        CString text;
        text.Format("%d", g);
        CRect rect(L - 30, y - 10, L - 5, y + 10);
        pDC->DrawText(text, &rect, 32806);
    }
    pDC->SetBkMode(nOldMode);
    pDC->SelectFont(pOldFont);
}

// Chooses the smallest listed step that leaves about 15 pixels per label. A velocity lane 128
// pixels high needs 15, takes 20 and gets 0, 20 up to 120. A tempo lane 140 pixels high needs 30,
// takes 50 and gets 50 up to 250. The first label is the range's minimum rounded up to a multiple
// of the step, and the maximum itself is left out.
std::vector<int> CMidiControllersView::LaneLabels(int nLane, int nHeight)
{
    const bool bTempo = nLane == kLaneTempo;
    const int nMin = bTempo ? 20 : 0;
    const int nMax = bTempo ? 300 : 128;
    const int nNeed =
        static_cast<int>(std::ceil(static_cast<double>(nMax - nMin) / std::max(1, nHeight) * 15));
    int nStep = 100;
    for (int nCandidate : {1, 2, 5, 10, 20, 50, 100}) {
        if (nCandidate >= nNeed) {
            nStep = nCandidate;
            break;
        }
    }
    std::vector<int> labels;
    for (int g = (nMin + nStep - 1) / nStep * nStep; g < nMax; g += nStep)
        labels.push_back(g);
    return labels;
}

// ---- updates and commands --------------------------------------------------------------

void CMidiControllersView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    if (!m_pTrack)
        return;
    switch (static_cast<int>(lHint)) {
    // Playback hints go straight to the base class, so the rectangles are not rebuilt for each
    // movement of the play position.
    case MIDIHINT_PLAY_HIGHLIGHT:
    case MIDIHINT_PLAY_TIME:
        CMidiViewBase::OnUpdate(pSender, lHint, pHint);
        return;
    case MIDIHINT_TRACK_REMOVED:
    case MIDIHINT_TRACK_INSERTED:
        UpdateTitle();
        return;
    case MIDIHINT_TRACK_REMOVING: {
        auto* pRemove = dynamic_cast<CMidiTrackRemoveHint*>(pHint);
        if (pRemove && pRemove->m_pTrack == m_pTrack) {
            CMidi* pMidi = GetMidi();
            // The shown track is about to go, so the view moves to the next track, or to the
            // previous one if there is no next. This has to happen while the track is still in the
            // document, because the neighbours are looked up from it.
            CMidiTrack* pOther = pMidi ? pMidi->GetNextTrack(m_pTrack) : nullptr;
            if (!pOther && pMidi)
                pOther = pMidi->GetPreviousTrack(m_pTrack);
            if (!pOther) {
                // With no track left, the rows are cleared before the track pointer. The close
                // message is posted and not sent, so the frame closes only after this update has
                // returned.
                ClearRows();
                m_pTrack = nullptr;
                if (CWnd* pFrame = GetParentFrame())
                    pFrame->PostMessage(WM_CLOSE, 0, 0);
                return;
            }
            SetTrack(pOther);
        }
        break;
    }
    default:
        break;
    }
    PlaceLaneCombo();
    // Every remaining hint, including 0, rebuilds the cells, because an edit in any view may have
    // changed events that the rectangles point to.
    if (!m_rows.empty()) {
        RebuildRects();
        Invalidate(FALSE);
    }
    CMidiViewBase::OnUpdate(pSender, lHint, pHint);
}

void CMidiControllersView::SetLane(int nLane)
{
    if (m_pLaneCombo && m_pLaneCombo->m_hWnd)
        m_pLaneCombo->SetCurSel(nLane);
    // Set here as well as through the combo, so the lane also changes when the combo has no window
    // yet.
    m_nLane = nLane;
    RebuildRects();
    Invalidate(FALSE);
}

void CMidiControllersView::OnLaneChanged()
{
    if (!m_pLaneCombo || !m_pLaneCombo->m_hWnd)
        return;
    // GetCurSel returns -1 when nothing is selected; the clamp turns that into index 0, the
    // velocity lane.
    m_nLane = std::max(0, m_pLaneCombo->GetCurSel());
    RebuildRects();
    Invalidate(FALSE);
}

// After the switch, an update with hint 0 rebuilds and repaints the cells for the new track. If
// there is no next track, the view stays as it is.
void CMidiControllersView::OnNextTrack()
{
    if (CMidiTrack* pTrack = NeighbourMidiTrack(GetMidi(), m_pTrack, true)) {
        SetTrack(pTrack);
        OnUpdate(nullptr, 0, nullptr);
    }
}

void CMidiControllersView::OnPreviousTrack()
{
    if (CMidiTrack* pTrack = NeighbourMidiTrack(GetMidi(), m_pTrack, false)) {
        SetTrack(pTrack);
        OnUpdate(nullptr, 0, nullptr);
    }
}

// Uses the same neighbour search as the command itself, so the command is enabled only when it
// would find a track.
void CMidiControllersView::OnUpdateNextTrack(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(NeighbourMidiTrack(GetMidi(), m_pTrack, true) ? TRUE : FALSE);
}

void CMidiControllersView::OnUpdatePreviousTrack(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(NeighbourMidiTrack(GetMidi(), m_pTrack, false) ? TRUE : FALSE);
}

void CMidiControllersView::RegisterCommands()
{
    CommandRegistrationsOf<CMidiControllersView> regs(CommandTargetView);
    regs.On(static_cast<int>(kCmdPianoNextTrack), &CMidiControllersView::OnNextTrack,
            &CMidiControllersView::OnUpdateNextTrack);
    regs.On(static_cast<int>(kCmdPianoPrevTrack), &CMidiControllersView::OnPreviousTrack,
            &CMidiControllersView::OnUpdatePreviousTrack);
}

// ---- lane edits ---------------------------------------------------------------------------------

CMidiMeasureRect* CMidiControllersView::CellAt(CPoint q) const
{
    // Clamping y lets a drag above or below the lane still hit a bar, at the value limit. Both
    // side edges count as inside, so a point on the border of two bars belongs to the left one;
    // null means the point lies beside all bars.
    if (m_rows.empty())
        return nullptr;
    q.y = std::clamp(static_cast<int>(q.y), 0, 127);
    for (CMidiMeasureRect* pCell : m_rows[0]) {
        if (q.x >= pCell->left && q.x <= pCell->right && q.y >= pCell->top && q.y <= pCell->bottom)
            return pCell;
    }
    return nullptr;
}

// Writes the value under q for the current controller, changing an event at the same offset or
// inserting a new one. It does nothing for the velocity and tempo lanes, or where the system
// combines several measures, since q could not be tied to a single measure there.
void CMidiControllersView::SetControllerAt(CPoint q)
{
    q.y = std::clamp(static_cast<int>(q.y), 0, 127);
    CMidiMeasureRect* pCell = CellAt(q);
    CMidiMeasure* pMeasure = pCell ? pCell->GetMeasure() : nullptr;
    CMidiSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
    CBrevisto4Doc* pDoc = GetDocument();
    EditTransaction* t = pDoc ? pDoc->GetTransaction() : nullptr;
    if (!pSystem || pSystem->GetMeasureCount() > 1 || !t || m_nLane < 2)
        return;
    const int nController = m_nLane - 1;
    int nValue = 127 - q.y;
    // Puts the value in the upper seven bits, the reverse of ControllerValue: y 27 gives 100,
    // stored as 12800.
    if (nController >= 1 && nController <= 31)
        nValue <<= 7;
    const int nLength = pSystem->GetMeasureLength();
    // Scales the position in the cell to the measure's own length. In a cell 960 wide for a
    // measure of 1920, a point 240 from the left gives offset 480.
    const int nOffset =
        static_cast<int>(static_cast<double>(q.x - pCell->left) / std::max(1, pCell->Width()) * nLength);
    CMidiInstrument* pInstrument = m_pTrack->GetMainInstrument();
    // For a track with a staff, the instrument chosen in the neighbouring piano roll takes
    // priority over the track's main one, and it may be null.
    if (m_pTrack->GetStaff()) {
        if (auto* pFrame = dynamic_cast<CMidiFrame*>(GetParentFrame())) {
            if (auto* pRoll = dynamic_cast<CMidiPianoRoll*>(pFrame->GetOtherView(this)))
                pInstrument = pRoll->GetInstrument();
        }
    }
    auto setWith = [&](CMidiInstrument* pWith) {
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            if (pEvent->GetNotatedOffset() > nLength)
                break;
            if (pEvent->GetStatus() == MIDI_STATUS_CONTROL && pEvent->GetNotatedOffset() == nOffset &&
                static_cast<CMidiControlEvent*>(pEvent)->GetController() == nController) {
                // An event already at this offset is changed in place, and the instrument passed
                // in is not used then.
                static_cast<CMidiControlEvent*>(pEvent)->ChangeControl(t, nController, nValue);
                return;
            }
        }
        t->Begin(MIDIUNDO_INSERT_MIDI_EVENT);
        MidiInsertControlEvent(t, pMeasure, pWith, nOffset, nController, nValue);
        t->End();
    };
    if (m_pTrack->GetStaff() && !pInstrument) {
        for (int nVoice = 0; nVoice < 4; ++nVoice)
            setWith(GetMidi()->GetInstrumentList()->GetChannelInstrument(t, m_pTrack, nVoice, 0, false));
    } else {
        setWith(pInstrument);
    }
    GetMidi()->AssignChannelsIfNeeded();
    if (m_pDocument)
        m_pDocument->UpdateAllViews(nullptr, 0, nullptr);
}

// Sets the tempo at q, reusing a tempo event with the same offset if there is one. Systems that
// combine several measures are left alone, as in SetControllerAt.
void CMidiControllersView::SetTempoAt(CPoint q)
{
    q.y = std::clamp(static_cast<int>(q.y), 0, 127);
    CMidiMeasureRect* pCell = CellAt(q);
    CMidiMeasure* pMeasure = pCell ? pCell->GetMeasure() : nullptr;
    CMidiSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
    CBrevisto4Doc* pDoc = GetDocument();
    EditTransaction* t = pDoc ? pDoc->GetTransaction() : nullptr;
    if (!pSystem || pSystem->GetMeasureCount() > 1 || !t)
        return;
    const int b = YToTempo(q.y);
    const int nOffset = q.x - pCell->left;
    // The event stores microseconds per quarter note, so 120 beats per minute become 500000. The
    // lower limit of 1 prevents a division by zero.
    const int nMicroseconds = 60000000 / std::max(1, b);
    CMidiMeasure* pFirst = pSystem->GetFirstMeasure();
    bool bFound = false;
    if (pFirst) {
        for (CMidiTrackEvent* pEvent : pFirst->GetEvents()) {
            if (pEvent->GetNotatedOffset() > pSystem->GetMeasureLength())
                break;
            auto* pTempo = dynamic_cast<CMidiTempo*>(pEvent);
            if (pTempo && pEvent->GetNotatedOffset() == nOffset) {
                pTempo->SetTempo(t, nMicroseconds);
                bFound = true;
                break;
            }
        }
    }
    if (!bFound)
        MidiInsertTempo(t, pMeasure, nOffset, nMicroseconds);
    if (m_pDocument)
        m_pDocument->UpdateAllViews(nullptr, 0, nullptr);
}

// Deletes the lane's events after e up to and including f, with e to the left of f. Within one
// bar, a range from 480 to 960 keeps an event at 480 and removes one at 960. The result tells
// whether anything was deleted, and the tempo drag depends on it.
bool CMidiControllersView::DeleteRange(CPoint e, CPoint f, bool bTempo)
{
    if (m_rows.empty() || m_rows[0].empty())
        return false;
    CBrevisto4Doc* pDoc = GetDocument();
    EditTransaction* t = pDoc ? pDoc->GetTransaction() : nullptr;
    if (!t)
        return false;
    e.y = std::clamp(static_cast<int>(e.y), 0, 127);
    f.y = std::clamp(static_cast<int>(f.y), 0, 127);
    const MidiCellList& row = m_rows[0];
    auto offsetIn = [](const CMidiMeasureRect* pCell, int x) {
        CMidiSystem* pSystem = pCell->GetMeasure() ? pCell->GetMeasure()->GetSystem() : nullptr;
        const int nLength = pSystem ? pSystem->GetMeasureLength() : pCell->Width();
        return static_cast<int>(static_cast<double>(x - pCell->left) / std::max(1, pCell->Width()) * nLength);
    };
    auto lengthOf = [](const CMidiMeasureRect* pCell) {
        CMidiSystem* pSystem = pCell->GetMeasure() ? pCell->GetMeasure()->GetSystem() : nullptr;
        return pSystem ? pSystem->GetMeasureLength() : pCell->Width();
    };
    CMidiMeasureRect* pE = CellAt(e);
    CMidiMeasureRect* pF = CellAt(f);
    if (!pE && !pF)
        return false;
    size_t nFirst = 0;
    size_t nLast = row.size() - 1;
    int nEOffset = 0;
    int nFOffset = 0;
    if (pE) {
        nFirst = static_cast<size_t>(std::find(row.begin(), row.end(), pE) - row.begin());
        nEOffset = offsetIn(pE, e.x);
    } else {
        nEOffset = lengthOf(row.front());
    }
    if (pF) {
        nLast = static_cast<size_t>(std::find(row.begin(), row.end(), pF) - row.begin());
        nFOffset = offsetIn(pF, f.x);
    } else {
        nFOffset = lengthOf(row.front());
    }
    bool bDeleted = false;
    for (size_t i = nFirst; i <= nLast && i < row.size(); ++i) {
        CMidiMeasure* pMeasure = row[i]->GetMeasure();
        // Tempo events live in the system's first measure, the same place FillBarCell and
        // SetTempoAt use.
        if (bTempo && pMeasure && pMeasure->GetSystem())
            pMeasure = pMeasure->GetSystem()->GetFirstMeasure();
        if (!pMeasure)
            continue;
        // The events are collected first, so none is deleted while the loop is still walking the
        // measure's event list.
        std::vector<CMidiTrackEvent*> doomed;
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            const bool bLane = bTempo ? dynamic_cast<CMidiTempo*>(pEvent) != nullptr
                                      : pEvent->GetStatus() == MIDI_STATUS_CONTROL &&
                                            static_cast<CMidiControlEvent*>(pEvent)->GetController() == m_nLane - 1;
            if (!bLane)
                continue;
            const int o = pEvent->GetNotatedOffset();
            if (i == nFirst && o <= nEOffset)
                continue;
            if (i == nLast && o > nFOffset)
                continue;
            doomed.push_back(pEvent);
        }
        for (CMidiTrackEvent* pEvent : doomed) {
            pEvent->Delete(t);
            bDeleted = true;
        }
    }
    return bDeleted;
}

bool CMidiControllersView::DeleteControllerRange(CPoint e, CPoint f)
{
    return DeleteRange(e, f, false);
}

bool CMidiControllersView::DeleteTempoRange(CPoint e, CPoint f)
{
    return DeleteRange(e, f, true);
}

// Lays a straight line between two drag points and gives each note under it the velocity at its
// start. Only notes in the bar that holds the right-hand point are changed. Points with equal x
// are turned away, as the slope would divide by zero.
void CMidiControllersView::SetVelocityLine(CPoint l, CPoint c)
{
    if (l.x == c.x)
        return;
    CPoint e = l.x < c.x ? l : c;
    CPoint f = l.x < c.x ? c : l;
    e.y = std::clamp(static_cast<int>(e.y), 0, 127);
    f.y = std::clamp(static_cast<int>(f.y), 0, 127);
    CMidiMeasureRect* pCell = CellAt(f);
    CBrevisto4Doc* pDoc = GetDocument();
    EditTransaction* t = pDoc ? pDoc->GetTransaction() : nullptr;
    if (!pCell || !t)
        return;
    for (CMidiRect* pRect : pCell->GetRects()) {
        auto* pNote = dynamic_cast<CMidiNote*>(pRect->m_pEvent);
        const int nTime = pCell->left + pRect->left + 1;
        if (!pNote || nTime < e.x || nTime > f.x)
            continue;
        // Multiplies before dividing to keep the integer result exact as far as possible. From
        // (100, 27) to (200, 77), a note at 150 gets y 52 and so velocity 75.
        const int y = e.y + (f.y - e.y) * (nTime - e.x) / (f.x - e.x);
        pNote->ChangeVelocity(t, std::clamp(127 - y, 0, 127));
        // The rectangle is moved along with the note, so the new height shows at once without a
        // rebuild during the drag.
        pRect->top = y;
        Invalidate(FALSE);
    }
}

// ---- mouse ------------------------------------------------------------------------------------

void CMidiControllersView::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (m_pLaneCombo && m_pLaneCombo->m_hWnd) {
        CRect combo;
        m_pLaneCombo->GetWindowRect(&combo);
        ScreenToClient(&combo);
        // A press in the combo's corner skips CMidiViewBase and goes to the scroll view's handler,
        // so it starts no lane edit.
        if (point.x <= combo.right && point.y <= combo.bottom) {
            CMidiScrView::OnLButtonDown(nFlags, point);
            return;
        }
    }
    // A pending row or column target, or a mode other than notated, leaves the press to the base
    // class. Lane edits find and place events by notated offset, so they need that mode.
    if (m_nRowTarget >= 0 || m_nColumnTarget >= 0 || !IsNotatedMode()) {
        CMidiViewBase::OnLButtonDown(nFlags, point);
        return;
    }
    CBrevisto4Doc* pDoc = GetDocument();
    EditTransaction* t = pDoc ? pDoc->GetTransaction() : nullptr;
    if (!m_pTrack || !m_pTrack->IsEditable() || !m_pLaneCombo || !t)
        return;
    const CPoint q = ClientToModel(point);
    if (m_nLane == kLaneVelocity) {
        // Each lane type opens its own transaction level and leaves it open. OnLButtonUp closes
        // it, so all changes of one drag are gathered together.
        t->Begin(MIDIUNDO_CHANGE_NOTE_VELOCITY);
    } else if (m_nLane == kLaneTempo) {
        t->Begin(kMidiUndoEditTempo);
        // The height of the press is kept because a tempo drag to the left goes on using it,
        // whatever the pointer's later height.
        m_nPressValue = q.y;
        SetTempoAt(q);
        if (m_pDocument)
            m_pDocument->UpdateAllViews(nullptr, kMidiHintTempoChanged, nullptr);
    } else {
        t->Begin(MIDIUNDO_CHANGE_CONTROLLER_VALUE);
        SetControllerAt(q);
    }
    m_bDragging = true;
    m_ptLast = point;
    SetCapture();
}

void CMidiControllersView::OnMouseMove(UINT nFlags, CPoint point)
{
    CMidiViewBase::OnMouseMove(nFlags, point);
    if (!m_bDragging)
        return;
    CPoint c = ClientToModel(point);
    CPoint l = ClientToModel(m_ptLast);
    // Without horizontal movement there is no range to work on. m_ptLast stays as it was, so the
    // next sideways move still starts from there.
    if (c.x == l.x)
        return;
    if (m_nLane == kLaneVelocity) {
        SetVelocityLine(l, c);
    } else if (m_nLane == kLaneTempo) {
        // Dragging left moves the tempo change: the range includes its right end, so the event set
        // at the last point is removed and set again at the new one. Dragging right only deletes
        // the tempo events passed over, and if there were none the views are not refreshed.
        if (l.x >= c.x) {
            c.y = l.y = m_nPressValue;
            DeleteTempoRange(c, l);
            SetTempoAt(c);
        } else if (!DeleteTempoRange(l, c)) {
            m_ptLast = point;
            return;
        }
        if (m_pDocument) {
            m_pDocument->UpdateAllViews(nullptr, kMidiHintTempoChanged, nullptr);
            m_pDocument->UpdateAllViews(nullptr, 0, nullptr);
        }
    } else {
        const CPoint e = l.x < c.x ? l : c;
        const CPoint f = l.x < c.x ? c : l;
        // The deletion includes f, so it must come before the new value is written there. The
        // value goes to the right-hand end of the range in both drag directions.
        DeleteControllerRange(e, f);
        SetControllerAt(f);
    }
    m_ptLast = point;
}

void CMidiControllersView::EndAllLevels()
{
    CBrevisto4Doc* pDoc = GetDocument();
    EditTransaction* t = pDoc ? pDoc->GetTransaction() : nullptr;
    // Ends levels until the depth is zero, so nested ones still open from the drag are closed too.
    // Without a transaction the loop does not run.
    while (t && t->GetDepth() > 0)
        t->End();
}

void CMidiControllersView::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (!m_bDragging) {
        CMidiViewBase::OnLButtonUp(nFlags, point);
        return;
    }
    // The transaction is closed before the views are updated, so they rebuild from the finished
    // edit.
    m_bDragging = false;
    ReleaseCapture();
    EndAllLevels();
    if (m_pDocument)
        m_pDocument->UpdateAllViews(nullptr, 0, nullptr);
}

BOOL CMidiControllersView::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    const BOOL bResult = CMidiViewBase::OnSetCursor(pWnd, nHitTest, message);
    if (nHitTest != kMidiHitClient)
        return bResult;
    // After the base class has run, row targets above 0 and column target 0 are cancelled.
    // OnLButtonDown then treats a press there as a lane edit and not as work for the base class.
    if (m_nRowTarget > 0)
        m_nRowTarget = -1;
    if (m_nColumnTarget == 0)
        m_nColumnTarget = -1;
    if (m_nRowTarget < 0 && m_nColumnTarget < 0)
        SetCursorById(32512);
    return bResult;
}

} // namespace bv
