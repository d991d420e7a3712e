// The mini console: transport buttons, a spring-loaded tempo slider and the
// measure slider with its number field, as a floating tool window and as
// widgets embedded on the main window's tab-bar pages. One controller drives
// them all and follows the playback of the sequence it is handed.
#pragma once

#include "Dialog.h"
#include "FormWidget.h"
#include "MIDI/Dialogs/ToolBoxSlider.h"

#include <QPointer>

#include <functional>
#include <vector>

class QSpinBox;

namespace Ui {
class CBVMiniConsoleWidget;
} // namespace Ui

namespace bv {

class CCmdUI;
class CMidi;
class IMidiDocument;

// The tempo slider: springs back to the middle when released.
class CBVMiniConsoleSlider : public CBVToolBoxSlider
{
    Q_OBJECT

public:
    using CBVToolBoxSlider::CBVToolBoxSlider;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
};

class CBVMiniConsoleWidget : public BVQtFormWidget
{
    Q_OBJECT

public:
    explicit CBVMiniConsoleWidget(QWidget* pParent = nullptr);
    ~CBVMiniConsoleWidget() override;

    Ui::CBVMiniConsoleWidget& Form();
    CBVToolBoxSlider* TempoSlider();
    CBVToolBoxSlider* MeasureSlider();
    QSpinBox* MeasureSpin();

    // Measure slider to the time (silently), number field to the 1-based
    // measure (signals blocked).
    void SetPosition(int nTime, int nMeasureNumber);
    // Writes the measure slider's bounds as they are.
    void SetMeasureRange(int nFirstTime, int nEndTime);
    void SetMeasureSpinRange(int nFirstNumber, int nLastNumber);

signals:
    void tempoChanged(int value);
    void measureTimeChanged(int value);
    void measureNumberChanged(int value);
};

class CBVMiniConsole : public CDialog
{
    Q_OBJECT

public:
    explicit CBVMiniConsole(CWnd* pParent = nullptr);
    ~CBVMiniConsole() override;

    // A new embedded widget under the parent, connected and listed.
    CBVMiniConsoleWidget* CreateConsoleWidget(QWidget* pParent);
    void ConnectWidget(CBVMiniConsoleWidget* pWidget);
    // The floating window's own widget (null before the window exists).
    CBVMiniConsoleWidget* GetWindowWidget() const;
    // The embedded widgets still alive, in creation order, then the floating
    // window's own.
    std::vector<QWidget*> GetConsoleWidgets() const;

    BOOL OnInitDialog() override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;

    void ShowConsole(bool bShow);
    bool IsConsoleShown() const { return m_bShown; }
    void SetControlsEnabled(int bEnabled);
    bool GetControlsEnabled() const { return m_bControlsEnabled != 0; }

    // Transport on the active view's score document.
    virtual void OnRewind();
    virtual void OnStop();
    virtual void OnPlay();
    void OnUpdatePlaybackCommand(CCmdUI* pCmdUI);

    // Following playback.
    void OnPlaybackUpdate(IMidiDocument* pDoc, int nCode);
    void OnPositionChanged(CMidi* pMidi);
    // The sequence whose range the controls show; null keeps the controls.
    void ApplyPlayRange(CMidi* pMidi);
    CMidi* GetMidi() const { return m_pMidi; }
    int GetCurrentMeasure() const { return m_nCurrentMeasure; }

    void SetPosition(int nTime);
    void SeekToTime(int nTime);
    void OnTempoChanged(int nValue);
    void OnMeasureNumberChanged(int nValue);

private:
    BVQtDialog* CreateDialogUI();
    // Every embedded widget, then the window's own.
    std::vector<CBVMiniConsoleWidget*> AllWidgets() const;

    std::vector<QPointer<CBVMiniConsoleWidget>> m_widgets;
    bool m_bShown = false;
    CMidi* m_pMidi = nullptr;
    int m_nCurrentMeasure = 0;
    int m_bControlsEnabled = FALSE;
};

// The main window's mini console, as the application registers it.
using MiniConsoleLocator = std::function<CBVMiniConsole*()>;
MiniConsoleLocator SetMiniConsoleLocator(MiniConsoleLocator locator);
CBVMiniConsole* GetMiniConsole();

// Shows the sequence's play range on the main window's mini console; null
// only drops the sequence.
void UpdatePlaybackRangeControls(CMidi* pMidi);
// The mini console's sequence (null without a main window).
CMidi* GetConsoleMidi();

// What the application registers as the console notifier's hook: the MIDI
// console hears every notice, the mini console follows the play-state and
// position reports (code 13).
void RouteMidiConsoleNotice(IMidiDocument* pDoc, int nCode, LPARAM lData);

// The 0x9D word of the tempo slider's value over its range.
DWORD MiniConsoleTempoWord(int nValue, int nMinimum, int nMaximum);

} // namespace bv
