// Shared parts of the score-window tests: the application options the views
// read, a main MDI window, a zooming view with a document of a given logical
// size, and a command state that records what the update handlers set.
#pragma once

#include "UI/View/EMFFrame.h"
#include "UI/View/ScrollZoomView.h"
#include "UI/View/ViewRuler.h"

#include "AfxGlobals.h"
#include "BVQtWidgets.h"
#include "CmdUI.h"
#include "MDIFrameWnd.h"
#include "Score/Model/Properties.h"

#include "support/ScopedGuiApp.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace bvtest {

// Options 48 (display units), 49 (zoom calibration), 73 (overlay) and
// setting 1809 (ask about the overlay), installed as the application's.
class ViewOptionsScope
{
public:
    explicit ViewOptionsScope(int nUnits = 0, double dCalibration = 4.3, bool bAskOverlay = true)
    {
        m_owner.CreateOptionSet(false);
        m_owner.RegisterInt(bv::kOptionDisplayUnits, false, nUnits);
        m_owner.RegisterDouble(bv::kOptionZoomCalibration, false, dCalibration);
        m_owner.RegisterBool(bv::kOptionAlwaysOverlay, false, true);
        m_owner.CreateSettingSet(false);
        m_owner.RegisterBool(bv::kSettingAskOverlay, false, bAskOverlay);
        m_pOld = bv::GetGlobalApp();
        bv::GetGlobalApp() = &m_owner;
    }
    ~ViewOptionsScope() { bv::GetGlobalApp() = m_pOld; }
    ViewOptionsScope(const ViewOptionsScope&) = delete;
    ViewOptionsScope& operator=(const ViewOptionsScope&) = delete;

    bv::IPropertiesOwner& Owner() { return m_owner; }

private:
    bv::IPropertiesOwner m_owner;
    bv::IPropertiesOwner* m_pOld = nullptr;
};

// What an update handler set on its command.
class RecordingCmdUI : public bv::CCmdUI
{
public:
    explicit RecordingCmdUI(bv::UINT nID) { m_nID = nID; }
    void Enable(bv::BOOL bOn) override { enabled = bOn ? 1 : 0; }
    void SetCheck(int nCheck) override { checked = nCheck; }
    void SetRadio(bv::BOOL bOn) override { radio = bOn ? 1 : 0; }
    int enabled = -1;
    int checked = -1;
    int radio = -1;
};

// A zooming view over a document of a fixed logical size; its update sets
// the scroll sizes for the current zoom, as a derived view must. It also
// holds the pane index of a score-window pane.
class TestZoomView : public bv::CScrollZoomView, public bv::ScorePaneIndex, public bv::IRulerDragSink
{
    DECLARE_DYNCREATE(TestZoomView)
public:
    TestZoomView();
    void OnUpdate(bv::CView*, bv::LPARAM, bv::CObject*) override;
    bv::CPoint GetPageSize() override { return m_pageSize; }
    bv::CPoint GetPageOrigin(int nFlag) override;
    void WheelZoomIn(bv::UINT nFlags, short zDelta, bv::CPoint pt) override;
    void WheelZoomOut(bv::UINT nFlags, short zDelta, bv::CPoint pt) override;
    void OnRulerDragEnd(int nID, int nPosition) override { drags.emplace_back(nID, nPosition); }

    void SetBandsForTest(int nTop, int nLeft) { SetBands(nTop, nLeft); }
    void SetZoomRaw(double dZoom) { m_dZoom = dZoom; }
    // Document pixels of the logical document at the current zoom.
    bv::CSize DocumentPixels() const;

    bv::CSize m_logicalSize{20000, 30000};
    bv::CPoint m_pageSize{20000, 30000};
    bv::CPoint m_pageOrigin{0, 0};
    bv::CSize m_line{10, 10};
    int wheelIns = 0;
    int wheelOuts = 0;
    bool recordWheelOnly = false;
    std::vector<std::pair<int, int>> drags;
};

// A main MDI window with an area of a fixed size.
class TestMdiMain : public bv::CMDIFrameWnd
{
public:
    TestMdiMain()
    {
        m_pWindow = new QWidget;
        m_pWindow->resize(800, 600);
        m_pArea = new bv::BVQtMdiArea(m_pWindow);
        m_pArea->setGeometry(0, 0, 800, 600);
        Attach(m_pWindow);
        m_bOwnsWidget = true;
    }
    QMdiArea* GetMDIClient() const override { return m_pArea; }
    QMdiArea* GetMDIArea() const override { return m_pArea; }

    QPointer<QWidget> m_pWindow;
    QPointer<QMdiArea> m_pArea;
};

// The main window installed as the application's for one test.
class MainWindowScope
{
public:
    MainWindowScope()
    {
        setenv("BV_NOT_IMPLEMENTED", "ignore", 1);
        m_pPrevious = bv::AfxGetModuleState()->m_pMainWnd;
        m_pMain = new TestMdiMain;
        bv::AfxGetModuleState()->m_pMainWnd = m_pMain;
        m_pMain->m_pWindow->show();
    }
    ~MainWindowScope()
    {
        for (QMdiSubWindow* pSub : m_pMain->m_pArea->subWindowList()) {
            if (auto* pChild = dynamic_cast<bv::CMDIChildWnd*>(bv::CFrameWnd::FromWidget(pSub)))
                pChild->DestroyWindow();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bv::AfxGetModuleState()->m_pMainWnd = m_pPrevious;
        delete m_pMain;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        unsetenv("BV_NOT_IMPLEMENTED");
    }
    MainWindowScope(const MainWindowScope&) = delete;
    MainWindowScope& operator=(const MainWindowScope&) = delete;

    TestMdiMain* Main() const { return m_pMain; }

    // A score window as the score template makes it: loaded, put into the
    // area, initially updated.
    bv::CEMFFrame* OpenScoreFrame(bv::CRuntimeClass* pViewClass)
    {
        auto* pFrame = new bv::CEMFFrame;
        bv::CCreateContext context;
        context.m_pNewViewClass = pViewClass;
        if (!pFrame->LoadFrame(129, 0xCF8000, m_pMain, &context))
            return nullptr;
        m_pMain->m_pArea->addSubWindow(qobject_cast<QMdiSubWindow*>(pFrame->m_hWnd));
        pFrame->InitialUpdateFrame(nullptr, TRUE);
        QCoreApplication::processEvents();
        return pFrame;
    }

private:
    TestMdiMain* m_pMain = nullptr;
    bv::CWnd* m_pPrevious = nullptr;
};

} // namespace bvtest
