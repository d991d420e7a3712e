// The controller lanes under the piano roll: one lane of one track (note
// velocities, tempo or one controller) drawn as bars or steps over the bars
// of the part and edited by drawing on it, with the lane selector in the
// corner between the rulers.
#pragma once

#include "Controls/ComboBox.h"
#include "MIDI/Views/MidiViewBase.h"
#include "WinApi/Cursors.h"

#include <vector>

namespace bv {

class CMidiControllersView;

// Undo names of the lane edits.
constexpr int kMidiUndoEditTempo = 63503;
// The lane selector's control id and the view hint of a tempo change.
constexpr UINT kLaneSelectorId = 32972;
constexpr int kMidiHintTempoChanged = 14;

// The lane selector: "VELOCITY", "TEMPO" and the 127 controllers.
class CGrCtControllerCmb : public CComboBox
{
    DECLARE_DYNAMIC(CGrCtControllerCmb)
    DECLARE_MESSAGE_MAP()

public:
    CGrCtControllerCmb();
    ~CGrCtControllerCmb() override;

    BOOL CreateInView(CMidiControllersView* pView, int nWidth, int nHeight);
    // The selection field's height from the corner's bottom: 15, 17 or 20.
    void PlaceInCorner(int nRight, int nBottom);
    static int FieldHeight(int nBottom);

    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;

    CMidiControllersView* m_view = nullptr;
    HCURSOR m_cursor = nullptr;
};

class CMidiControllerRect : public CMidiRect
{
public:
    CMidiControllerRect(const CRect& rect, CMidiTrackEvent* pEvent) : CMidiRect(rect, pEvent) {}
    // The view draws the lanes itself.
    void Draw(CDC*, double, double, int) override {}
};

class CMidiControllersView : public CMidiViewBase, public CMidiPerTrackView
{
    DECLARE_DYNCREATE(CMidiControllersView)

public:
    static constexpr int kRowUnits = 128;
    static constexpr int kLaneVelocity = 0;
    static constexpr int kLaneTempo = 1;

    CMidiControllersView();
    ~CMidiControllersView() override;

    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnSnap(UINT nID) override;

    int GetRowEnd() override { return m_pTrack ? 1 : 0; }
    int GetRulerRowHeight() override { return kRowUnits; }
    int GetRowHeight(int) override { return kRowUnits; }
    CMidiMeasure* GetRowMeasure(CMidiSystem* pSystem, int nRow) override;
    void FillBarCell(CMidiMeasureRect* pCell, CMidiMeasure* pMeasure, int nRow) override;
    void RebuildRects() override;
    void DrawRowLabel(CDC* pDC, int nTop, int nBottom, int nRow) override;
    void DrawRangeBackground(CDC*) override {}
    void DrawView(CDC* pDC) override;
    void UpdateTitle() override;
    void SetTopBand(int nHeight) override;
    void SetLeftBand(int nWidth) override;
    void UpdateScrollSizes() override;

    virtual void OnLaneChanged();
    virtual void OnNextTrack();
    virtual void OnPreviousTrack();
    virtual void OnUpdateNextTrack(CCmdUI* pCmdUI);
    virtual void OnUpdatePreviousTrack(CCmdUI* pCmdUI);

    void SetPart(CMidiPart* pPart) override;
    CMidiPart* GetPart() override { return m_pPart; }
    void SetTrack(CMidiTrack* pTrack) override;

    // Lane edits at model points (ticks, units).
    void SetControllerAt(CPoint q);
    void SetTempoAt(CPoint q);
    bool DeleteControllerRange(CPoint e, CPoint f);
    bool DeleteTempoRange(CPoint e, CPoint f);
    void SetVelocityLine(CPoint l, CPoint c);

    void SetLane(int nLane);
    int GetLane() const { return m_nLane; }
    CGrCtControllerCmb* GetLaneCombo() const { return m_pLaneCombo; }
    const std::vector<int>& GetBarValues() const { return m_barValues; }
    // Value to row units and back, by lane.
    static int TempoToY(int nBpm) { return (20 - nBpm) * 127 / 280 + 127; }
    static int YToTempo(int y) { return (127 - y) * 280 / 127 + 20; }
    // The values labelled in the left band for a lane of a pixel height:
    // multiples of the first step of 1, 2, 5 ... 100 that keeps them 15
    // pixels apart.
    static std::vector<int> LaneLabels(int nLane, int nHeight);

    static void RegisterCommands();

private:
    void ResetBarValues();
    void PlaceLaneCombo();
    int ControllerValue(CMidiTrackEvent* pEvent) const;
    CMidiMeasureRect* CellAt(CPoint q) const;
    bool DeleteRange(CPoint e, CPoint f, bool bTempo);
    void EndAllLevels();

    CGrCtControllerCmb* m_pLaneCombo = nullptr;
    bool m_bDragging = false;
    CPoint m_ptLast;
    std::vector<int> m_barValues;
    int m_nLane = 0;
    int m_nPressValue = 0;
};

} // namespace bv
