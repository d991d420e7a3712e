// The MDI child frames of the MIDI views: the plain MIDI frame (event list,
// overview), the piano-roll frame with its two-row splitter (piano roll on
// top, controller lanes below) that keeps both panes in step, and the
// karaoke frame that opens as a strip along the top of the MDI area.
#pragma once

#include "Controls/SplitterWnd.h"
#include "MDIFrameWnd.h"

#include <functional>

namespace bv {

class CDocument;
class CMidiViewBase;
class CRuntimeClass;

// Application setting: the MIDI-to-score conversion hint is shown.
constexpr UINT kSettingMidiConversionHint = 8345;

// The console rule of an activated MIDI frame: the document whose frame
// became active. Empty until the console registers.
using MidiFrameActivationHook = std::function<void(CFrameWnd* pFrame, CDocument* pDocument)>;
MidiFrameActivationHook SetMidiFrameActivationHook(MidiFrameActivationHook hook);

// The view class of the piano-roll frame's lower row, the controller lanes
// (CMidiControllersView); without one the frame has the piano roll alone.
CRuntimeClass* SetMidiLowerPaneClass(CRuntimeClass* pClass);
CRuntimeClass* GetMidiLowerPaneClass();

class CMidiBaseFrame : public CChildFrame
{
    DECLARE_DYNCREATE(CMidiBaseFrame)
    DECLARE_MESSAGE_MAP()

public:
    CMidiBaseFrame();
    ~CMidiBaseFrame() override;

    void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) override;
    void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible) override;
};

class CMidiSplitter : public CSplitterWnd
{
    DECLARE_DYNCREATE(CMidiSplitter)
    DECLARE_MESSAGE_MAP()

public:
    CMidiSplitter();
    ~CMidiSplitter() override;

    void OnSize(UINT nType, int cx, int cy) override;
    BOOL CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext) override;
    void SetScrollStyle(DWORD dwStyle) override;
    BOOL SplitRow(int cyBefore) override;
    void DeleteRow(int rowDelete) override;

    CRuntimeClass* m_topViewClass = nullptr;
    CRuntimeClass* m_lowerViewClass = nullptr;
};

class CMidiFrame : public CMidiBaseFrame
{
    DECLARE_DYNCREATE(CMidiFrame)
    DECLARE_MESSAGE_MAP()

public:
    CMidiFrame();
    ~CMidiFrame() override;

    void OnSize(UINT nType, int cx, int cy) override;
    void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible) override;
    // The framework's client creation: the splitter.
    BOOL CreateView(CREATESTRUCT& cs, CCreateContext* pContext) override;
    BOOL OnCreateClient(CREATESTRUCT& cs, CCreateContext* pContext);
    BOOL DestroyWindow() override;

    CMidiViewBase* GetOtherView(CMidiViewBase* pView);
    void SyncHorizontal(CMidiViewBase* pView);
    void SyncViews(CMidiViewBase* pView);
    void SyncMode(CMidiViewBase* pView);

    CMidiSplitter& GetSplitter() { return m_wndSplitter; }

    CMidiSplitter m_wndSplitter;
    bool m_bSyncing = false;
};

class CMidiKaraokeFrame : public CMidiBaseFrame
{
    DECLARE_DYNCREATE(CMidiKaraokeFrame)

public:
    CMidiKaraokeFrame();
    ~CMidiKaraokeFrame() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
};

} // namespace bv
