// The MIDI overview: one part as a grid of tracks by bars, one row of 256
// units per track, each note a small bar at its pitch within the track's key
// range. Part-wide clipboard, snap and velocity/duration commands, and note
// drags in time and pitch (no velocity drag).
#pragma once

#include "MIDI/Views/MidiViewBase.h"

#include <functional>
#include <vector>

namespace bv {

class CMidiNote;

// Commands of the overview.
constexpr UINT kCmdOverShowTrack0 = 32940;
constexpr UINT kCmdOverNextPart = 32808;
constexpr UINT kCmdOverPrevPart = 32807;
// Undo name of a velocity/duration scaling.
constexpr int kMidiUndoScaleNotes = 44200;

// Closes the Task Window when one is open; the application registers it.
using MidiTaskWindowCloser = std::function<void()>;
MidiTaskWindowCloser SetMidiTaskWindowCloser(MidiTaskWindowCloser closer);

class CMidiOverView : public CMidiViewBase
{
    DECLARE_DYNCREATE(CMidiOverView)

public:
    static constexpr int kRowUnits = 256;

    // The vertical mapping of one row.
    struct RowScale
    {
        double units = 0.0; // per semitone
        int lo = 0;
        int hi = 0;
    };

    CMidiOverView();
    ~CMidiOverView() override;

    // The row's lowest and highest shown key and units per semitone for a
    // track whose notes span the keys (-1: no notes).
    static RowScale ScaleForKeys(int nLowest, int nHighest);

    // ---- framework slots, in order ---------------------------------------------
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    void OnRButtonUp(UINT nFlags, CPoint point) override;
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnSnap(UINT nID) override;

    // ---- of the view base ----------------------------------------------------------
    int GetFirstRow() override;
    int GetRowEnd() override;
    int GetRulerRowHeight() override { return kRowUnits / 2; }
    int GetRowHeight(int) override { return kRowUnits; }
    CMidiMeasure* GetRowMeasure(CMidiSystem* pSystem, int nRow) override;
    CString GetRectTip(CMidiRect* pRect) override;
    void FillBarCell(CMidiMeasureRect* pCell, CMidiMeasure* pMeasure, int nRow) override;
    void RebuildRects() override;
    void DrawRowLabel(CDC* pDC, int nTop, int nBottom, int nRow) override;
    void SelectInRect(const CRect& rectBand) override;
    bool IsTracking() const override;

    // ---- own command operations, in order ---------------------------------------------
    virtual void OnShowTrack0();
    virtual void OnUpdateShowTrack0(CCmdUI* pCmdUI);
    virtual void OnNextPart();
    virtual void OnPreviousPart();
    virtual void OnUpdateNextPart(CCmdUI* pCmdUI);
    virtual void OnUpdatePreviousPart(CCmdUI* pCmdUI);
    virtual void OnDeleteTrack();
    virtual void OnUpdateDeleteTrack(CCmdUI* pCmdUI);
    virtual void OnPasteSpecial();
    virtual void OnCopy();
    virtual void OnPaste();
    virtual void OnCut();
    virtual void OnErase();
    virtual void OnSelectAll();
    virtual void OnVelocityDuration();
    virtual void OnUpdateCopy(CCmdUI* pCmdUI);
    virtual void OnUpdateEdit(CCmdUI* pCmdUI);
    virtual void OnUpdatePaste(CCmdUI* pCmdUI);

    void SetPart(CMidiPart* pPart) override;

    // ---- part-wide edits ------------------------------------------------------------------
    bool CopyPartSelection();
    bool CutPartSelection();
    bool DeletePartSelection();
    bool RemovePartSelection(bool bCut);
    bool PastePartAt(int nTime);
    bool PastePartSpecial(int nTime, int nTrack, CView* pView);
    bool EditPartVelocityDuration(CView* pView);

    // The one track shown that is marked in the range selection, else null.
    CMidiTrack* GetSelectedTrack();
    int KeyToClientY(int nKey, int nRow);
    const std::vector<RowScale>& GetRowScales() const { return m_rowScales; }
    bool IsShowingTrack0() const { return m_bShowTrack0; }
    bool IsNoteDragging() const { return m_bNoteDrag; }

    static void RegisterCommands();

private:
    // The part's track under a point of the left band, else null.
    CMidiTrack* TrackAtLabel(CPoint point);
    int PlayPositionOrZero();
    // After a successful part-wide edit inside the open group.
    void FinishPartEdit(EditTransaction* pTransaction, bool bWholePart);
    void EndNoteDrag();
    void NoteDragMove(CPoint point);

    std::vector<RowScale> m_rowScales;
    bool m_bNoteDrag = false;
    CMidiNote* m_pDragNote = nullptr;
    int m_nDragKind = 0;
    int m_nDragStart = 0;
    int m_nDragCurrent = 0;
    int m_nDragOther = 0;
    CPoint m_ptGrab;
    int m_nMinHalfHeight = 3;
    bool m_bShowTrack0 = false;
};

} // namespace bv
