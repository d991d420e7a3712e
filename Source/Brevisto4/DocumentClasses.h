// The frame and view classes of the six document templates; the score
// document is CBrevisto4Doc (IO/Document), the page-image document, frame and
// view are the image editor's (ImageEditor/ImageView.h). Until the MIDI views
// are part of the build, their classes give an empty window.
#pragma once

#include "AfxTypes.h"
#include "Document/Document.h"
#include "IO/Document/DocumentSeams.h"
#include "IO/Document/ScoreDocument.h"
#include "MDIFrameWnd.h"
#include "Score/Pagging/ScoreWindow/Brevisto4View.h"
#include "UI/View/EMFFrame.h"
#include "ImageEditor/ImageView.h"
#include "View.h"

#include <vector>

namespace bv {

// ---- Score document: IO/Document/ScoreDocument.h ----------------------------
// Its frame is CEMFFrame (UI/View/EMFFrame.h) and its view CBrevisto4View
// (Score/Pagging/ScoreWindow/Brevisto4View.h).

// Connects the score view's reports to the application (once).
void InstallScoreViewHooks();

// ---- MIDI windows -----------------------------------------------------------

class CMidiBaseFrame : public CChildFrame
{
    DECLARE_DYNCREATE(CMidiBaseFrame)

public:
    CMidiBaseFrame();
    ~CMidiBaseFrame() override;
};

// Piano-roll frame.
class CMidiFrame : public CMidiBaseFrame
{
    DECLARE_DYNCREATE(CMidiFrame)

public:
    CMidiFrame();
    ~CMidiFrame() override;
};

class CMidiKaraokeFrame : public CMidiBaseFrame
{
    DECLARE_DYNCREATE(CMidiKaraokeFrame)

public:
    CMidiKaraokeFrame();
    ~CMidiKaraokeFrame() override;
};

// What every MIDI view is: a view of a score document that reports itself as
// a MIDI view (kind 30) when it becomes active.
class CMidiView : public CView
{
    DECLARE_DYNAMIC(CMidiView)

public:
    ~CMidiView() override;

    CBrevisto4Doc* GetDocument() const;

    void OnDraw(CDC* pDC) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;

protected:
    CMidiView();
};

class CMidiOverView : public CMidiView
{
    DECLARE_DYNCREATE(CMidiOverView)

public:
    CMidiOverView();
    ~CMidiOverView() override;
};

class CMidiPianoRoll : public CMidiView
{
    DECLARE_DYNCREATE(CMidiPianoRoll)

public:
    CMidiPianoRoll();
    ~CMidiPianoRoll() override;
};

class CMidiEventList : public CMidiView
{
    DECLARE_DYNCREATE(CMidiEventList)

public:
    CMidiEventList();
    ~CMidiEventList() override;
};

class CMidiKaraokeView : public CMidiView
{
    DECLARE_DYNCREATE(CMidiKaraokeView)

public:
    CMidiKaraokeView();
    ~CMidiKaraokeView() override;
};

// View kinds the views report to the application.
inline constexpr int kViewKindNone = 0;
inline constexpr int kViewKindScore = 1;
inline constexpr int kViewKindMidi = 30;
inline constexpr int kViewKindPageImage = 32;

} // namespace bv
