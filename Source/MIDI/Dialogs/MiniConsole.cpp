/*
 * Keeps a floating window and a set of embedded widgets showing the same playback position, and
 * turns their input into seeks, tempo words and transport calls on the active document. A widget
 * re-emits the signals of its sliders and spin box, and they land in the controller's slots, which
 * act on the bound sequence m_pMidi. Playback notices run the other way, through OnPositionChanged
 * into SetPosition, which writes to the widgets without emitting their change signals.
 * ApplyPlayRange has to bind a sequence before seeks or position notices have an effect. The free
 * functions at the end reach the controller through a registered locator.
 */
#include "MiniConsole.h"

#include "ui_CBVMiniConsole.h"
#include "ui_CBVMiniConsoleWidget.h"

#include "BVQtActionManager.h"
#include "CmdUI.h"
#include "IO/Document/ScoreDocument.h"
#include "MIDI/Midi.h"
#include "MIDI/Playback/MidiPlayEngine.h"
#include "MIDI/Playback/MidiPlayback.h"
#include "Score/Model/Properties.h"

#include <QEvent>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <utility>

namespace bv {

namespace miniconsole_detail {

// Command ids given to the buttons and sliders; kCmdPlay also finds the action whose checked state
// follows playback.
constexpr UINT kCmdRewind = 1171;
constexpr UINT kCmdStop = 1172;
constexpr UINT kCmdPlay = 1173;
constexpr UINT kCmdTempo = 1175;
constexpr UINT kCmdMeasure = 64712;
constexpr UINT kSettingGeometry = 8361;
constexpr int kCodePlayback = 13;

// Function-local, so the locator is constructed on first use and can be set even during static
// initialisation elsewhere.
MiniConsoleLocator& Locator()
{
    static MiniConsoleLocator s_locator;
    return s_locator;
}

// Null when no document is active or it is of another type; the transport commands then do
// nothing.
CBrevisto4Doc* ActiveScoreDocument()
{
    return dynamic_cast<CBrevisto4Doc*>(BVQtActionManager::CurrentTargets().pDocument);
}

CMidiPlayEngine* ExistingEngine(CMidi* pMidi)
{
    return pMidi ? dynamic_cast<CMidiPlayEngine*>(pMidi->GetExistingPlayEngine()) : nullptr;
}

// Zero-based, and 0 for a null sequence. The spin box shows the result plus one.
int MeasureOf(const CMidi* pMidi, int nTime)
{
    int nMeasure = 0, nBeat = 0, nTick = 0;
    if (pMidi)
        pMidi->TimeToMeasureBeat(nTime, nMeasure, nBeat, nTick);
    return nMeasure;
}

} // namespace miniconsole_detail

// ---------------------------------------------------------------------------
// CBVMiniConsoleSlider

void CBVMiniConsoleSlider::OnLButtonUp(UINT nFlags, CPoint point)
{
    // Replaces the last dragged tempo: with bounds 0 and 100 the value becomes 50 and, not being
    // silent, is signalled, so the tempo word for 100/100 goes out. A slider already at 50 signals
    // nothing.
    SetValue((m_nMinimum + m_nMaximum) / 2, false);
    CBVToolBoxSlider::OnLButtonUp(nFlags, point);
}

// ---------------------------------------------------------------------------
// CBVMiniConsoleWidget

CBVMiniConsoleWidget::CBVMiniConsoleWidget(QWidget* pParent)
    : BVQtFormWidget(new BVQtDialogUIImpl<Ui::CBVMiniConsoleWidget>(), pParent)
{
    using namespace miniconsole_detail;
    Ui::CBVMiniConsoleWidget& form = Form();
    const std::pair<CBVToolBtn*, UINT> buttons[] = {
        {form.btnRewind, kCmdRewind}, {form.btnPlay, kCmdPlay}, {form.btnStop, kCmdStop}};
    for (const auto& [pButton, nID] : buttons) {
        pButton->setFixedSize(29, 27);
        pButton->setIconSize(QSize(29, 27));
        pButton->SetCommand(nID);
    }
    form.sliderTempo->Init(kCmdTempo, CSize(29, 20), CSize(120, 26));
    // The bounds come before the value because SetValue clamps to them; 50 is the midpoint, which
    // MiniConsoleTempoWord takes as unchanged tempo.
    form.sliderTempo->m_nMinimum = 0;
    form.sliderTempo->m_nMaximum = 100;
    form.sliderTempo->SetValue(50, true);
    form.sliderMeasure->Init(kCmdMeasure, CSize(14, 14), CSize(180, 14));
    setFixedSize(240, 45);
    connect(form.sliderTempo, &CBVToolBoxSlider::ValueChanged, this,
            [this](int, int nNew) { emit tempoChanged(nNew); });
    connect(form.sliderMeasure, &CBVToolBoxSlider::ValueChanged, this,
            [this](int, int nNew) { emit measureTimeChanged(nNew); });
    connect(form.spinBox, &QSpinBox::valueChanged, this, [this](int nValue) { emit measureNumberChanged(nValue); });
}

CBVMiniConsoleWidget::~CBVMiniConsoleWidget() = default;

// The cast holds because the constructor hands the base exactly this UI type; the two have to
// change together.
Ui::CBVMiniConsoleWidget& CBVMiniConsoleWidget::Form()
{
    return static_cast<BVQtDialogUIImpl<Ui::CBVMiniConsoleWidget>*>(GetUI())->GetForm();
}

CBVToolBoxSlider* CBVMiniConsoleWidget::TempoSlider()
{
    return Form().sliderTempo;
}

CBVToolBoxSlider* CBVMiniConsoleWidget::MeasureSlider()
{
    return Form().sliderMeasure;
}

QSpinBox* CBVMiniConsoleWidget::MeasureSpin()
{
    return Form().spinBox;
}

void CBVMiniConsoleWidget::SetPosition(int nTime, int nMeasureNumber)
{
    MeasureSlider()->SetValue(nTime, true);
    // Without the blocker setValue would emit measureNumberChanged and turn a mere position
    // display into a seek.
    const QSignalBlocker blocker(MeasureSpin());
    MeasureSpin()->setValue(nMeasureNumber);
}

void CBVMiniConsoleWidget::SetMeasureRange(int nFirstTime, int nEndTime)
{
    MeasureSlider()->m_nMinimum = nFirstTime;
    MeasureSlider()->m_nMaximum = nEndTime;
}

void CBVMiniConsoleWidget::SetMeasureSpinRange(int nFirstNumber, int nLastNumber)
{
    MeasureSpin()->setRange(nFirstNumber, nLastNumber);
}

// ---------------------------------------------------------------------------
// CBVMiniConsole

CBVMiniConsole::CBVMiniConsole(CWnd* pParent) : CDialog(pParent)
{
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CBVMiniConsole::~CBVMiniConsole() = default;

// Runs as the registered UI factory. The enabled state is applied here because SetControlsEnabled
// may have been called before this widget existed.
BVQtDialog* CBVMiniConsole::CreateDialogUI()
{
    auto* pUI = new BVQtDialogUIImpl<Ui::CBVMiniConsole>();
    CWnd* pParent = GetParentOrMainWnd(GetDialogParent());
    auto* pWidget = new BVQtDialog(pUI, pParent ? pParent->m_hWnd : nullptr, this);
    if (CBVMiniConsoleWidget* pOwn = pUI->GetForm().widget) {
        pOwn->setEnabled(m_bControlsEnabled != 0);
        ConnectWidget(pOwn);
    }
    return pWidget;
}

CBVMiniConsoleWidget* CBVMiniConsole::GetWindowWidget() const
{
    auto* pDialog = qobject_cast<BVQtDialog*>(m_hWnd);
    if (!pDialog || !pDialog->GetUI())
        return nullptr;
    return static_cast<Ui::CBVMiniConsole*>(pDialog->GetUI()->GetUi())->widget;
}

// An embedded widget can be destroyed along with its parent; its QPointer then turns null and the
// entry is skipped, though it stays in the list.
std::vector<CBVMiniConsoleWidget*> CBVMiniConsole::AllWidgets() const
{
    std::vector<CBVMiniConsoleWidget*> widgets;
    for (const QPointer<CBVMiniConsoleWidget>& p : m_widgets) {
        if (p)
            widgets.push_back(p.data());
    }
    if (CBVMiniConsoleWidget* pOwn = GetWindowWidget())
        widgets.push_back(pOwn);
    return widgets;
}

std::vector<QWidget*> CBVMiniConsole::GetConsoleWidgets() const
{
    std::vector<CBVMiniConsoleWidget*> all = AllWidgets();
    return std::vector<QWidget*>(all.begin(), all.end());
}

CBVMiniConsoleWidget* CBVMiniConsole::CreateConsoleWidget(QWidget* pParent)
{
    auto* pWidget = new CBVMiniConsoleWidget(pParent);
    pWidget->setEnabled(m_bControlsEnabled != 0);
    ConnectWidget(pWidget);
    m_widgets.emplace_back(pWidget);
    return pWidget;
}

// Direct connections run the slot inside the emit, so a slider being dragged still has its guard
// set when SeekToTime comes round to SetPosition. Its own SetValue is then dropped, while the
// sliders of the other widgets follow.
void CBVMiniConsole::ConnectWidget(CBVMiniConsoleWidget* pWidget)
{
    connect(pWidget, &CBVMiniConsoleWidget::tempoChanged, this, &CBVMiniConsole::OnTempoChanged,
            Qt::DirectConnection);
    connect(pWidget, &CBVMiniConsoleWidget::measureTimeChanged, this, &CBVMiniConsole::SeekToTime,
            Qt::DirectConnection);
    connect(pWidget, &CBVMiniConsoleWidget::measureNumberChanged, this, &CBVMiniConsole::OnMeasureNumberChanged,
            Qt::DirectConnection);
}

BOOL CBVMiniConsole::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_hWnd)
        m_hWnd->setWindowFlag(Qt::Tool, true);
    SetSizeConstraints(1, 1);
    InstallEventFilter({static_cast<int>(QEvent::Show), static_cast<int>(QEvent::Hide)});
    return TRUE;
}

// Geometry is restored on show and stored on hide; with nothing stored the window keeps its place.
// A hide also brings the embedded widgets back, so the controls stay reachable when the floating
// window goes away.
void CBVMiniConsole::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDialog::OnShowWindow(bShow, nStatus);
    IPropertiesOwner* pSettings = GetGlobalApp();
    if (bShow) {
        if (pSettings) {
            const std::vector<std::uint8_t>& stored = pSettings->GetSettingBinary(miniconsole_detail::kSettingGeometry);
            if (!stored.empty())
                RestoreGeometry(std::vector<char>(stored.begin(), stored.end()));
        }
        return;
    }
    if (pSettings) {
        const std::vector<char> geometry = SaveGeometry();
        pSettings->SetSettingBinary(miniconsole_detail::kSettingGeometry,
                                    std::vector<std::uint8_t>(geometry.begin(), geometry.end()));
    }
    m_bShown = false;
    for (const QPointer<CBVMiniConsoleWidget>& p : m_widgets) {
        if (p)
            p->setVisible(true);
    }
}

// The floating window and the embedded widgets take turns: showing one hides the other. The flag
// and the embedded widgets are set even if the window does not exist yet.
void CBVMiniConsole::ShowConsole(bool bShow)
{
    m_bShown = bShow;
    if (m_hWnd)
        ShowWindow(bShow ? 5 : 0);
    // ShowWindow's hide clears the flag; the caller's word stands.
    m_bShown = bShow;
    for (const QPointer<CBVMiniConsoleWidget>& p : m_widgets) {
        if (p)
            p->setVisible(!bShow);
    }
}

void CBVMiniConsole::SetControlsEnabled(int bEnabled)
{
    m_bControlsEnabled = bEnabled;
    for (CBVMiniConsoleWidget* p : AllWidgets())
        p->setEnabled(bEnabled != 0);
}

void CBVMiniConsole::OnRewind()
{
    if (CBrevisto4Doc* pDoc = miniconsole_detail::ActiveScoreDocument())
        pDoc->OnRewind();
}

void CBVMiniConsole::OnStop()
{
    if (CBrevisto4Doc* pDoc = miniconsole_detail::ActiveScoreDocument())
        pDoc->OnStop();
}

void CBVMiniConsole::OnPlay()
{
    if (CBrevisto4Doc* pDoc = miniconsole_detail::ActiveScoreDocument())
        pDoc->OnPlayPause();
}

void CBVMiniConsole::OnUpdatePlaybackCommand(CCmdUI* pCmdUI)
{
    if (!pCmdUI)
        return;
    pCmdUI->Enable(miniconsole_detail::ActiveScoreDocument() && m_bControlsEnabled ? TRUE : FALSE);
}

// Besides updating the widgets this keeps the zero-based measure, which SeekToTime reads right
// afterwards.
void CBVMiniConsole::SetPosition(int nTime)
{
    const int nMeasure = miniconsole_detail::MeasureOf(m_pMidi, nTime);
    for (CBVMiniConsoleWidget* p : AllWidgets())
        p->SetPosition(nTime, nMeasure + 1);
    m_nCurrentMeasure = nMeasure;
}

// Notices about other sequences are ignored. Without an existing engine the position stays as it
// is, and a negative play time is shown as 0.
void CBVMiniConsole::OnPositionChanged(CMidi* pMidi)
{
    if (!pMidi || pMidi != m_pMidi)
        return;
    if (CMidiPlayEngine* pEngine = miniconsole_detail::ExistingEngine(pMidi))
        SetPosition(std::max(0, pEngine->GetPlayTime()));
}

void CBVMiniConsole::OnPlaybackUpdate(IMidiDocument* pDoc, int nCode)
{
    CMidi* pMidi = pDoc ? pDoc->GetMidi() : nullptr;
    if (!pMidi || nCode != miniconsole_detail::kCodePlayback || pMidi != m_pMidi)
        return;
    OnPositionChanged(pMidi);
    if (BVQtAction* pAction = BVQtActionManager::Instance()->FindAction(static_cast<int>(miniconsole_detail::kCmdPlay))) {
        // Qt ignores setChecked on an action that is not checkable, hence the order. setChecked
        // emits toggled but not triggered, so mirroring the state does not issue the play command.
        pAction->setCheckable(true);
        pAction->setChecked(pMidi->IsPlaying() && !pMidi->IsPaused());
    }
}

// The sequence is held as a plain pointer, so it has to be replaced or set to null before it is
// destroyed. It is stored ahead of the ranges because a spin box that must clamp its number to a
// new range signals the change, which arrives in OnMeasureNumberChanged and reads m_pMidi. A range
// from measure 0 to measure 11 gives spin limits 1 and 12.
void CBVMiniConsole::ApplyPlayRange(CMidi* pMidi)
{
    m_pMidi = pMidi;
    if (!pMidi)
        return;
    const int nStart = pMidi->GetPlayRangeStart();
    const int nEnd = pMidi->GetPlayRangeEnd();
    const int nFirst = miniconsole_detail::MeasureOf(pMidi, nStart);
    const int nLast = miniconsole_detail::MeasureOf(pMidi, nEnd);
    for (CBVMiniConsoleWidget* p : AllWidgets()) {
        p->SetMeasureRange(nStart, nEnd);
        p->SetMeasureSpinRange(nFirst + 1, nLast + 1);
    }
}

// Refused while the sequence plays. The sliders go to the exact time, but the engine is sent to
// the start of the measure containing it; SetPosition must run first, since it sets the
// m_nCurrentMeasure used for that.
void CBVMiniConsole::SeekToTime(int nTime)
{
    if (!m_pMidi || m_pMidi->IsPlaying())
        return;
    SetPosition(nTime);
    auto* pEngine = dynamic_cast<CMidiPlayEngine*>(m_pMidi->GetPlayEngine(false));
    if (pEngine)
        pEngine->SeekToTime(m_pMidi->MeasureBeatToTime(m_nCurrentMeasure, 0, 0));
}

// The number is 1-based: 5 seeks to the start of measure index 4.
void CBVMiniConsole::OnMeasureNumberChanged(int nValue)
{
    if (!m_pMidi)
        return;
    SeekToTime(m_pMidi->MeasureBeatToTime(nValue - 1, 0, 0));
}

// Without the floating window the bounds 0 and 100 stand, the same as the widget constructor sets.
void CBVMiniConsole::OnTempoChanged(int nValue)
{
    int nMinimum = 0;
    int nMaximum = 100;
    if (CBVMiniConsoleWidget* pOwn = GetWindowWidget()) {
        nMinimum = pOwn->TempoSlider()->m_nMinimum;
        nMaximum = pOwn->TempoSlider()->m_nMaximum;
    }
    const DWORD dwWord = MiniConsoleTempoWord(nValue, nMinimum, nMaximum);
    if (CMidiPlayback* pPlayback = CMidiPlayback::Get())
        pPlayback->SendCommand(dwWord);
}

// Packs two percentages: nFast in bits 12 to 23, nSlow in bits 0 to 11, at most one of them
// differing from 100. Over 0 to 100, a value of 75 gives nFast = 100 + 200 * 25 / 50 = 200 and the
// word 0x9D0C8064; 0 gives nSlow = 300 and 0x9D06412C.
DWORD MiniConsoleTempoWord(int nValue, int nMinimum, int nMaximum)
{
    const int nCentre = (nMinimum + nMaximum) / 2;
    const int nHalf = nCentre - nMinimum;
    int nSlow = 100;
    int nFast = 100;
    // A range without room keeps the notated tempo.
    if (nHalf > 0) {
        // Limiting to nCentre + nHalf makes both sides stop at 300: over 0 to 5, centre and half
        // are both 2, so 5 counts as 4.
        const int nClamped = std::clamp(nValue, nMinimum, nCentre + nHalf);
        if (nClamped < nCentre)
            nSlow = 100 + 200 * (nCentre - nClamped) / nHalf;
        else if (nClamped > nCentre)
            nFast = 100 + 200 * (nClamped - nCentre) / nHalf;
    }
    return 0x9D000000u | (DWORD(nFast & 0xFFF) << 12) | DWORD(nSlow & 0xFFF);
}

// ---------------------------------------------------------------------------
// The main window's console

MiniConsoleLocator SetMiniConsoleLocator(MiniConsoleLocator locator)
{
    // Hands back the previous locator, so a caller can restore it later.
    return std::exchange(miniconsole_detail::Locator(), std::move(locator));
}

CBVMiniConsole* GetMiniConsole()
{
    const MiniConsoleLocator& locator = miniconsole_detail::Locator();
    // Calling an empty std::function throws, so an unset locator is tested first and yields null.
    return locator ? locator() : nullptr;
}

void UpdatePlaybackRangeControls(CMidi* pMidi)
{
    if (CBVMiniConsole* pConsole = GetMiniConsole())
        pConsole->ApplyPlayRange(pMidi);
}

CMidi* GetConsoleMidi()
{
    CBVMiniConsole* pConsole = GetMiniConsole();
    return pConsole ? pConsole->GetMidi() : nullptr;
}

} // namespace bv
