// The piano roll: one track of a part, one row of 256 units per MIDI key
// (high keys on top), notes as bars whose height grows with the velocity,
// program changes as triangles hanging from the time ruler, a keyboard in
// the left band, and the drags that move, stretch, draw and re-pitch notes.
#pragma once

#include "MIDI/Views/MidiViewBase.h"

namespace bv {

class CMidiNote;
class CMidiProgramChange;

// Commands of the piano roll.
constexpr UINT kCmdPianoNextTrack = 32808;
constexpr UINT kCmdPianoPrevTrack = 32807;
constexpr UINT kCmdPianoPasteSpecial = 22457;
constexpr UINT kCmdPianoCopy = 57634;
constexpr UINT kCmdPianoPaste = 57637;
constexpr UINT kCmdPianoCut = 57635;
constexpr UINT kCmdPianoDelete = 57632;
constexpr UINT kCmdPianoSelectAll = 57642;
constexpr UINT kCmdPianoDeleteTrack = 22460;
constexpr UINT kCmdPianoProgramChange = 22464;
constexpr UINT kCmdPianoVelocityDuration = 22465;
constexpr UINT kCmdPianoRecord = 22442;
// Undo names of the piano roll's own edits.
constexpr int kMidiUndoAddNote = 44186;
constexpr int kMidiUndoSnapNotes = 44198;

class CMidiPianoRoll : public CMidiViewBase, public CMidiPerTrackView
{
    // Dynamic creation lets the framework build the view from its runtime class alone, which is
    // why a constructor without arguments has to stay.
    DECLARE_DYNCREATE(CMidiPianoRoll)

public:
    // All rows together are 128 * 256 = 32768 units high, one more than a signed 16-bit coordinate
    // can hold, so keep vertical positions in int.
    static constexpr int kRowUnits = 256;
    static constexpr int kKeys = 128;
    static constexpr int kMinHalfHeight = 3;

    CMidiPianoRoll();
    ~CMidiPianoRoll() override;

    // ---- rows ----------------------------------------------------------------
    int GetFirstRow() override { return 0; }
    // The end is exclusive: with a track the rows run from 0 to 127. Without one the end equals
    // GetFirstRow(), so the range is empty and a loop over the rows does nothing.
    int GetRowEnd() override { return m_pTrack ? kKeys : 0; }
    int GetRulerRowHeight() override { return kRowUnits; }
    // The row number is ignored because every key has the same height. Row tops can therefore be
    // found by multiplication, for example row 10 starts 2560 units below row 0.
    int GetRowHeight(int) override { return kRowUnits; }
    CString GetRectTip(CMidiRect* pRect) override;
    void RebuildRects() override;
    void DrawRowLabel(CDC* pDC, int nTop, int nBottom, int nRow) override;
    void DrawRowRuler(CDC* pDC) override;
    void DrawRangeBackground(CDC* pDC) override;
    void DrawView(CDC* pDC) override;
    void UpdateTitle() override;
    void SelectInRect(const CRect& rectBand) override;

    // ---- own virtual operations, in slot order --------------------------------
    virtual void DrawProgramChanges(CDC* pDC);
    virtual void OnNextTrack();
    virtual void OnPrevTrack();
    virtual void OnUpdateNextTrack(CCmdUI* pCmdUI);
    virtual void OnUpdatePrevTrack(CCmdUI* pCmdUI);
    virtual void OnRecord();
    virtual void OnUpdateRecord(CCmdUI* pCmdUI);
    virtual void OnDeleteTrack();
    virtual void OnUpdateDeleteTrack(CCmdUI* pCmdUI);
    virtual void OnPasteSpecial();
    virtual void OnCopy();
    virtual void OnPaste();
    virtual void OnCut();
    virtual void OnDelete();
    virtual void OnSelectAll();
    virtual void OnProgramChange();
    virtual void OnUpdateProgramChange(CCmdUI* pCmdUI);
    virtual void OnVelocityDuration();
    virtual void OnUpdateCopy(CCmdUI* pCmdUI);
    virtual void OnUpdateCut(CCmdUI* pCmdUI);
    virtual void OnUpdatePasteAvailable(CCmdUI* pCmdUI);
    virtual void OnUpdatePaste(CCmdUI* pCmdUI);

    // ---- framework and base slots ------------------------------------------------
    void SetPart(CMidiPart* pPart) override;
    // AttachPartAndTrack calls this after its SetPart step and only with a track that is not null,
    // so the part is already in place when the track arrives.
    void SetTrack(CMidiTrack* pTrack) override;
    CMidiPart* GetPart() override { return m_pPart; }
    // Being a virtual override, this version also runs when the command was bound to the base's
    // OnSnap through a member pointer.
    void OnSnap(UINT nID) override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnInitialUpdate() override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnRButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    // The horizontal wheel scrolls 20 line steps a notch.
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;

    // ---- operations --------------------------------------------------------------
    int KeyFromY(int y) const;
    void PreviewKey(CPoint point);
    // Static, so it works on the sequence and track passed in and needs no view. The transaction
    // pointer is taken by reference, so the caller's own pointer may differ after the call;
    // bCreated carries a second answer back beside the returned event.
    static CMidiProgramChange* InsertOrFindProgramChange(CMidi* pMidi, CMidiTrack* pTrack, int nVoice,
                                                         EditTransaction*& pTransaction, int nTime, bool& bCreated);

    int GetDragKind() const { return m_nDragKind; }
    bool IsDragging() const { return m_bDragging; }
    // Hands out a reference to the member itself, not a copy, so it must not outlive the view.
    const MidiCellList& GetProgramCells() const { return m_programCells; }

    // Static, so that its address can be stored as a plain function pointer, as the two base views
    // do in MidiView.cpp.
    static void RegisterCommands();

private:
    CMidiRect* AddNoteRect(CMidiMeasureRect* pCell, CMidiNote* pNote, int nOffset, int nDuration);
    void FillCells(CMidiMeasureRect* pNotes, CMidiMeasureRect* pPrograms, CMidiMeasure* pMeasure);
    void EndEventDrag();
    void DragMove(CPoint point);
    void InsertDrawnNote();
    int SnapDrag(int nTicks);
    int CurrentPlayPosition();

    MidiCellList m_programCells;
    bool m_bPreview = false;
    // -1 lies outside the keys 0 to 127. With 0 as the start value, key 0 could not be told apart
    // from no key at all.
    int m_nLastPreviewKey = -1;
    // The fields from here to m_nDragEdges carry a drag across separate mouse messages: press,
    // moves and release arrive as independent calls, so nothing about the drag can live in local
    // variables.
    bool m_bDragging = false;
    CMidiTrackEvent* m_pDragEvent = nullptr;
    CMidiNote* m_pDragNote = nullptr;
    int m_nDragKind = 0;
    int m_nDragStart = 0;
    int m_nDragCurrent = 0;
    int m_nDragKept = 0;
    CPoint m_ptGrab;
    CPoint m_ptDragPress;
    int m_nDrawKey = 0;
    int m_nDragEdges = 0;
};

} // namespace bv
