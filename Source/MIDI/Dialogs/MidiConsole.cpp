/*
 * Runs the modeless MIDI console, which shows and controls the playback of one CMidi at a time. A
 * single instance is registered in a static slot, and a view proxy added to the document turns
 * document updates into numbered notices that OnNotify answers with a partial or a full refresh.
 * User input travels the other way, to the CMidi, its play engine, the playback object or the
 * document's commands. The console deletes itself in OnClose, so tasks that are posted for later
 * and need it hold a weak pointer and do nothing once it is gone.
 */
#include "MidiConsole.h"

#include "ui_BVQtMidiConsoleChannelsWidget.h"
#include "ui_CMidiConsole.h"

#include "AfxGlobals.h"
#include "BVQtActionManager.h"
#include "BVQtEvents.h"
#include "BVQtWidgets.h"
#include "DataExchange.h"
#include "Document/Document.h"
#include "IO/Document/ScoreDocument.h"
#include "IO/Document/ScoreDocumentCommands.h"
#include "MIDI/Dialogs/ConsoleStripArea.h"
#include "MIDI/Dialogs/MidiDialogSupport.h"
#include "MIDI/Dialogs/MiniConsole.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/Playback/MidiPlayEngine.h"
#include "MIDI/Playback/MidiPlayback.h"
#include "MIDI/Playback/MidiPortManager.h"
#include "SettingsServices.h"
#include "Themes.h"
#include "WinApi/WindowFunctions.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>

#include <algorithm>
#include <bit>
#include <cstdio>

namespace bv {

namespace console_detail {

// Returns a reference, so the constructor and destructor can write the slot through it. The
// pointer does not own the console.
CMidiConsole*& Instance()
{
    static CMidiConsole* s_pInstance = nullptr;
    return s_pInstance;
}

// Window position settings, written by SavePosition and read back in OnInitDialog.
constexpr UINT kSettingLeft = 1280;
constexpr UINT kSettingTop = 1281;
constexpr int kFaderImages = 647969;
constexpr int kRewindIcon = 647971;
constexpr int kStopIcon = 647972;
constexpr int kPlayIcon = 647973;
constexpr UINT kCmdMidiDevices = 22433;
// Clears the bits 0x00C80000, which are WS_CAPTION and WS_SYSMENU, and leaves the other style bits
// alone.
constexpr DWORD kStyleMask = 0xFF37FFFF;
// Covers +24 down to -24 with zero included: 24 + 1 + 24 = 49.
constexpr int kTranspositionItems = 49;

// A negative setting gives 100, so -1 and -1200 both end up as 100, while a stored 0 is kept.
int SettingOr100(UINT nID)
{
    const int n = GetAppSettingInt(nID);
    return n < 0 ? 100 : n;
}

// Formats one or two integers. A format with a single %d ignores b, and snprintf cuts off text
// that would not fit in the 32 bytes.
QString Text(const char* pszFormat, int a, int b = 0)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, pszFormat, a, b);
    return QString::fromLatin1(buffer);
}

// Null for a null CMidi and also when the engine is of another class, so callers have to test the
// result. Seeking, resetting and the full refresh use this one.
CMidiPlayEngine* EngineOf(CMidi* pMidi)
{
    return pMidi ? dynamic_cast<CMidiPlayEngine*>(pMidi->GetPlayEngine(false)) : nullptr;
}

// The counterpart for the position and tempo updates, which only look at an engine that is already
// there.
CMidiPlayEngine* ExistingEngineOf(CMidi* pMidi)
{
    return pMidi ? dynamic_cast<CMidiPlayEngine*>(pMidi->GetExistingPlayEngine()) : nullptr;
}

// Holds the router set by SetMidiNotificationRouter. PreTranslateMessage asks it before doing
// anything else with a message.
MidiNotificationRouter& Router()
{
    static MidiNotificationRouter s_router;
    return s_router;
}

// With no playback object the command is dropped. The CMidi keeps its own copy of the volume and
// transposition, which callers set separately.
void SendCommand(DWORD dwWord)
{
    if (CMidiPlayback* pPlayback = CMidiPlayback::Get())
        pPlayback->SendCommand(dwWord);
}

} // namespace console_detail

using namespace console_detail;

// ---------------------------------------------------------------------------
// View proxy

IMPLEMENT_DYNAMIC(CMidiConsoleViewProxy, CView)

BEGIN_MESSAGE_MAP(CMidiConsoleViewProxy, CView)
    ON_WM_CREATE()
END_MESSAGE_MAP()

CMidiConsoleViewProxy::CMidiConsoleViewProxy() : QWidget(nullptr)
{
    // The last argument, the creation context, is null: the proxy starts without a document, and
    // AttachProxy adds it to one later.
    CView::Create(nullptr, "MidiConsoleViewProxy", 0, CRect(0, 0, 0, 0), AfxGetMainWnd(), 0, nullptr);
}

CMidiConsoleViewProxy::~CMidiConsoleViewProxy()
{
    // The document's view list must not keep a pointer to a deleted proxy, so the proxy takes
    // itself off before the window handle is let go.
    if (CDocument* pDoc = GetDocument())
        pDoc->RemoveView(this);
    if (m_hWnd == static_cast<QWidget*>(this))
        Detach();
}

int CMidiConsoleViewProxy::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    // The proxy is its own window: the handle is this very widget, which is why the destructor
    // compares m_hWnd with itself before detaching.
    m_hWnd = this;
    SetHandleBackPointer();
    // Only a creation context calls for the view's own OnCreate. The constructor passes none, so
    // its Create takes the plain window path below.
    if (lpCreateStruct && lpCreateStruct->lpCreateParams)
        return CView::OnCreate(lpCreateStruct);
    return CWnd::OnCreate(lpCreateStruct);
}

void CMidiConsoleViewProxy::OnDraw(CDC*) {}

void CMidiConsoleViewProxy::OnUpdate(CView*, LPARAM lHint, CObject* pHint)
{
    // The update hint becomes the notice code and the hint object its data. Notify sends them to
    // the registered console, and a document that is no IMidiDocument arrives as null.
    auto* pDoc = dynamic_cast<IMidiDocument*>(GetDocument());
    CMidiConsole::Notify(pDoc, static_cast<int>(lHint), reinterpret_cast<LPARAM>(pHint));
}

CMidi* CMidiConsoleViewProxy::GetMidi()
{
    auto* pDoc = dynamic_cast<IMidiDocument*>(GetDocument());
    return pDoc ? pDoc->GetMidi() : nullptr;
}

void CMidiConsoleViewProxy::Update(CView* pSender, LPARAM lHint, CObject* pHint)
{
    OnUpdate(pSender, lHint, pHint);
}

// ---------------------------------------------------------------------------
// Console

CMidiConsole::CMidiConsole(CMidi* pMidi, CWnd* pParent)
    : CDialog(IDD, pParent), m_pMidi(pMidi), m_self(this, [](CMidiConsole*) {})
{
    // The newest console takes the slot even if another was registered, so the destructor and Open
    // both check whether the slot still holds their own object.
    Instance() = this;
    RegisterDataExchange();
    // Has to exist before AttachProxy runs, since that returns at once without a proxy.
    m_pViewProxy = new CMidiConsoleViewProxy;
    if (m_pMidi) {
        m_pMidi->AssignChannelsIfNeeded();
        AttachProxy();
    }
    // Ties object names in the Qt form to the control ids that DoDataExchange and SubclassDlgItem
    // look up. A widget renamed in the form has to be renamed here too.
    mididlg::EnsureControlMap("CMidiConsole", {{"labelMute", IDC_MUTE_HEADER, 0},
                                               {"labelChannel", IDC_CHANNEL_HEADER, 0},
                                               {"labelMeasureBeatValue", IDC_POSITION_TEXT, 0},
                                               {"labelVolValue", IDC_VOLUME_TEXT, 0},
                                               {"btnTempo", IDC_TEMPO, 0},
                                               {"labelTempoValue", IDC_TEMPO_TEXT, 0},
                                               {"btnRestoreDefault", IDC_RESTORE, 0},
                                               {"btnRewind", IDC_REWIND, 0},
                                               {"btnStop", IDC_STOP, 0},
                                               {"btnPlay", IDC_PLAY, 0},
                                               {"sliderVol", IDC_VOLUME, ControlKind::Scrl},
                                               {"sliderFastFrwd", IDC_POSITION, ControlKind::Scrl},
                                               {"comboBoxTransposition", IDC_TRANSPOSE, 0},
                                               {"btnLock", IDC_LOCK, 0}});
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CMidiConsole::~CMidiConsole()
{
    // A console made later may already hold the slot, and it must not be unregistered by the end
    // of an older one.
    if (Instance() == this)
        Instance() = nullptr;
    // The member is cleared before the delete because the proxy's destructor calls RemoveView. If
    // that leads back to OnProxyDocumentGone, IsProxyOf finds no proxy and no second Close starts.
    CMidiConsoleViewProxy* pProxy = std::exchange(m_pViewProxy, nullptr);
    delete pProxy;
    // m_self has a deleter that does nothing and serves only to hand out weak pointers. Resetting
    // it makes tasks that are still queued fail their lock().
    m_self.reset();
    m_strips.OnDestroy();
    m_strips.Detach();
}

CMidiConsole* CMidiConsole::GetInstance()
{
    return Instance();
}

// Number of position updates still to be skipped after a drag. It is static, so it outlives a
// console that is closed and opened again.
int& CMidiConsole::PositionSkipCount()
{
    static int s_nSkip = 0;
    return s_nSkip;
}

// Without a console the notice is simply dropped, so callers need not check for one.
void CMidiConsole::Notify(IMidiDocument* pDoc, int nCode, LPARAM lData)
{
    if (CMidiConsole* pConsole = GetInstance())
        pConsole->OnNotify(pDoc, nCode, lData);
}

void CMidiConsole::Open(CBrevisto4Doc* pDoc)
{
    // No caller keeps this pointer: the console frees itself in OnClose. It is shown only if
    // Create succeeds and the slot still holds it afterwards.
    auto* pConsole = new CMidiConsole(pDoc ? pDoc->GetMidi() : nullptr, nullptr);
    if (pConsole->Create(IDD, nullptr) && GetInstance() == pConsole)
        pConsole->ShowWindow(5);
}

// Moves the console to the document that became active, if following is switched on. A visible
// console that already shows this document's CMidi is left alone, while a hidden one is replaced
// even then.
void CMidiConsole::FollowDocument(CBrevisto4Doc* pDoc)
{
    CMidiConsole* pConsole = GetInstance();
    if (!pConsole || !pDoc || !pConsole->m_bFollowActiveDocument)
        return;
    const bool bHidden = !pConsole->GetDialogWidget() || !pConsole->GetDialogWidget()->isVisible();
    if (!bHidden && pConsole->m_pMidi == pDoc->GetMidi())
        return;
    // Close deletes the console, so pConsole must not be used after this line. The document's
    // console command then runs with that console gone.
    pConsole->Close();
    pDoc->OnPlaybackConsole();
}

// Null without a CMidi, and also when its document is of another class. The button handlers rely
// on that and then do nothing.
CBrevisto4Doc* CMidiConsole::Document() const
{
    IMidiDocument* pDoc = m_pMidi ? m_pMidi->GetDocument() : nullptr;
    return dynamic_cast<CBrevisto4Doc*>(pDoc);
}

Ui::CMidiConsole* CMidiConsole::Form() const
{
    return mididlg::FormOf<Ui::CMidiConsole>(GetDialogWidget());
}

BVQtMidiConsoleChannelsWidget* CMidiConsole::GetChannelsWidget() const
{
    Ui::CMidiConsole* pForm = Form();
    return pForm ? pForm->channelsWidget : nullptr;
}

BVQtDialog* CMidiConsole::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CMidiConsole>(this);
    return pWidget;
}

void CMidiConsole::SetMidi(CMidi* pMidi)
{
    // The old document is asked for through the proxy, before m_pMidi changes. The flag makes
    // IsProxyOf answer false during RemoveView, so switching documents is not taken for the loss
    // of the document, which would close the console.
    if (CDocument* pOld = m_pViewProxy ? m_pViewProxy->GetDocument() : nullptr) {
        m_bAttaching = true;
        pOld->RemoveView(m_pViewProxy);
        m_bAttaching = false;
    }
    m_pMidi = pMidi;
    // A null CMidi is allowed: the proxy stays detached and the window stays open with nothing to
    // control.
    if (m_pMidi) {
        m_pMidi->AssignChannelsIfNeeded();
        AttachProxy();
    }
    // Before the window exists there are no controls to fill, and OnInitDialog calls RefreshAll
    // itself.
    if (m_hWnd)
        RefreshAll();
}

void CMidiConsole::AttachProxy()
{
    CDocument* pDoc = Document();
    if (!pDoc || !m_pViewProxy)
        return;
    m_bAttaching = true;
    pDoc->AddView(m_pViewProxy);
    m_bAttaching = false;
}

// Answers false while SetMidi or AttachProxy is changing the view list, even if the proxy belongs
// to this document at that moment.
bool CMidiConsole::IsProxyOf(const CDocument* pDoc) const
{
    return !m_bAttaching && pDoc && m_pViewProxy && m_pViewProxy->GetDocument() == pDoc;
}

// Closes the console only if its proxy is on the given document, so the closing of some other
// document leaves it open.
void CMidiConsole::OnProxyDocumentGone(CDocument* pDoc)
{
    CMidiConsole* pConsole = GetInstance();
    if (pConsole && pConsole->IsProxyOf(pDoc))
        pConsole->Close();
}

void CMidiConsole::Close()
{
    OnClose();
}

BOOL CMidiConsole::PreCreateWindow(CREATESTRUCT& cs)
{
    // Removes the caption bits before the window is made. OnInitDialog applies the same mask again
    // to the live window.
    cs.style = static_cast<LONG>(static_cast<DWORD>(cs.style) & kStyleMask);
    return TRUE;
}

void CMidiConsole::DoDataExchange(CDataExchange* pDX)
{
    // The rewind, stop and play buttons are not in this list, because OnInitDialog subclasses them
    // itself.
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MUTE_HEADER, m_muteHeader);
    DDX_Control(pDX, IDC_CHANNEL_HEADER, m_channelHeader);
    DDX_Control(pDX, IDC_POSITION_TEXT, m_positionText);
    DDX_Control(pDX, IDC_VOLUME_TEXT, m_volumeText);
    DDX_Control(pDX, IDC_TEMPO, m_tempoButton);
    DDX_Control(pDX, IDC_TEMPO_TEXT, m_tempoText);
    DDX_Control(pDX, IDC_VOLUME, m_volumeBar);
    DDX_Control(pDX, IDC_POSITION, m_positionBar);
    DDX_Control(pDX, IDC_TRANSPOSE, m_transposition);
    DDX_Control(pDX, IDC_LOCK, m_lockButton);
}

BOOL CMidiConsole::OnInitDialog()
{
    // Keeps OnMove from saving the positions the window passes through while it is being set up.
    m_bReady = 0;
    CDialog::OnInitDialog();
    Ui::CMidiConsole* pForm = Form();
    BVQtDialog* pWidget = GetDialogWidget();
    if (!pForm || !pWidget)
        return TRUE;
    // Done before Open shows the window, since Qt hides a visible widget when its window flags
    // change.
    pWidget->setWindowFlag(Qt::Tool);
    if (const res::CTheme* pTheme = res::GetCurrentTheme()) {
        if (pTheme->HasColor(res::ThemeRoleDark))
            pForm->frame->setStyleSheet(QStringLiteral("color: %1").arg(pTheme->GetColor(res::ThemeRoleDark).name()));
        pForm->btnTempo->setStyleSheet(pTheme->ToolButtonStyleSheet());
        pForm->btnRestoreDefault->setStyleSheet(pTheme->ToolButtonStyleSheet());
    }
    InstallEventFilter({13, 17});

    // For the tasks posted below, which may run after the console has deleted itself. The direct
    // connections can capture this, because Qt drops them together with their context object.
    std::weak_ptr<CMidiConsole> weak = m_self;
    connect(pForm->btnPlay, &QAbstractButton::clicked, this, [this] { OnPlay(); });
    connect(pForm->btnRewind, &QAbstractButton::clicked, this, [this] { OnRewind(); });
    connect(pForm->btnStop, &QAbstractButton::clicked, this, [this] { OnStop(); });
    connect(pForm->btnTempo, &QAbstractButton::clicked, this, [this] { OnSetDefaultTempo(); });
    connect(pForm->btnRestoreDefault, &QAbstractButton::clicked, this, [this] { OnRestoreDefaults(); });
    if (BVQtMidiConsoleChannelsWidget* pArea = pForm->channelsWidget) {
        connect(pArea->LockButton(), &QAbstractButton::clicked, this, [this] { OnLockChannels(); });
        // Captures nothing and posts the command through the action manager, so it does not depend
        // on the console still being there.
        connect(pArea->PortButton(), &QAbstractButton::clicked, this, [] {
            if (BVQtActionManager* pManager = BVQtActionManager::Instance())
                pManager->PostCommand(static_cast<int>(kCmdMidiDevices));
        });
    }
    // The change is handled in a posted task, after the combo box has finished its own signal.
    // OnTransposeAll then reads the selection current at that time, not the one at the moment of
    // the signal.
    connect(pForm->comboBoxTransposition, &QComboBox::currentIndexChanged, this, [weak] {
        PostTask([weak] {
            if (std::shared_ptr<CMidiConsole> pConsole = weak.lock())
                pConsole->OnTransposeAll();
        });
    });
    // Both bars feed the one OnHScroll, which tells them apart by control id.
    for (CScrollBar* pBar : {&m_positionBar, &m_volumeBar}) {
        connect(pBar, &CScrollBar::scrollActionTriggered, this,
                [this](UINT nCode, UINT nPos, CScrollBar* pSource) {
                    OnHScroll(static_cast<int>(nCode), static_cast<int>(nPos), pSource);
                });
    }
    SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_STYLE)) & kStyleMask));

    CRect rect;
    GetWindowRect(&rect);
    // Restores the saved corner and keeps the width, with one pixel less in height. The flags
    // 0x000C are SWP_NOZORDER and SWP_NOREDRAW.
    SetWindowPos(nullptr, SettingOr100(kSettingLeft), SettingOr100(kSettingTop), rect.Width(), rect.Height() - 1,
                 0x000C);

    // The faders wrap the scroll bars bound by the data exchange and have to be attached before
    // RefreshAll sets their ranges and positions.
    m_volumeFader.Attach(&m_volumeBar);
    m_positionFader.Attach(&m_positionBar);
    if (const res::CTheme* pTheme = res::GetCurrentTheme()) {
        auto image = [&](int nIndex) { return pTheme->MapImageResource(kFaderImages, nIndex); };
        m_volumeFader.SetImages(image(0), image(2), image(4), image(3), image(5));
        m_positionFader.SetImages(image(0), image(2), image(4), image(3), image(5));
    }

    m_rewindButton.SubclassDlgItem(IDC_REWIND, this);
    m_stopButton.SubclassDlgItem(IDC_STOP, this);
    m_playButton.SubclassDlgItem(IDC_PLAY, this);
    if (const res::CTheme* pTheme = res::GetCurrentTheme()) {
        auto icon = [&](int nKey, int nState) { return pTheme->GetCommandIcon(nKey, nState, 0, false); };
        const int up = res::ThemeStateNormal, hover = res::ThemeStateHover, down = res::ThemeStateOn,
                  grey = res::ThemeStateDisabled;
        // The pictures go in pairs, normal and pressed, one pair for each state that
        // UpdateTransportButtons sets. Stop is grey in state 0 and live in state 1. Play has three
        // pairs, for idle, paused and playing.
        m_rewindButton.SetImages(icon(kRewindIcon, up), icon(kRewindIcon, down), 0, 0, 0, 0);
        m_rewindButton.SetHoverImages(icon(kRewindIcon, hover), 0, 0);
        m_stopButton.SetImages(icon(kStopIcon, grey), icon(kStopIcon, grey), icon(kStopIcon, up),
                               icon(kStopIcon, down), 0, 0);
        m_stopButton.SetHoverImages(0, icon(kStopIcon, hover), 0);
        m_playButton.SetImages(icon(kPlayIcon, up), icon(kPlayIcon, down), icon(kPlayIcon, hover),
                               icon(kPlayIcon, down), icon(kPlayIcon, down), icon(kPlayIcon, down));
        m_playButton.SetHoverImages(icon(kPlayIcon, hover), 0, 0);
    }

    // Comes after the faders, buttons and pictures are in place, because it sets values and states
    // on them.
    RefreshAll();
    m_bReady = 1;
    CTrPlayCtrls::RefreshStrips(nullptr, kStripVolume, kStripVolumeText);
    SetHorizontalSizeConstraint(1);
    SetVerticalSizeConstraint(3);
    PostTask([weak] {
        if (std::shared_ptr<CMidiConsole> pConsole = weak.lock()) {
            if (BVQtMidiConsoleChannelsWidget* pArea = pConsole->GetChannelsWidget())
                pArea->SyncHeaderWidths();
        }
    });
    return TRUE;
}

// Idle gives stop 0 and play 0, paused gives 1 and 1, playing gives 1 and 2. Playing is tested
// first, so it wins if both flags are set. The strips count as recording only while playback runs
// and the document has a record view.
void CMidiConsole::UpdateTransportButtons()
{
    const bool bPlaying = m_pMidi && m_pMidi->IsPlaying();
    const bool bPaused = m_pMidi && m_pMidi->IsPaused();
    CBrevisto4Doc* pDoc = Document();
    const bool bRecording = pDoc && pDoc->GetRecordView() != nullptr;
    m_stopButton.SetState(bPlaying || bPaused ? 1 : 0);
    m_playButton.SetState(bPlaying ? 2 : bPaused ? 1 : 0);
    m_strips.SetPlayRecording(bPlaying && bRecording ? TRUE : FALSE);
}

void CMidiConsole::ShowPosition(int nTime)
{
    if (!m_pMidi || !m_positionText.m_hWnd)
        return;
    int nMeasure = 0, nBeat = 0, nTick = 0;
    m_pMidi->TimeToMeasureBeat(nTime, nMeasure, nBeat, nTick);
    // Measure and beat count from zero in the CMidi, so the very start, 0 and 0, reads "1:1". The
    // tick is not shown.
    m_positionText.SetWindowText(CString(Text("%d:%d", nMeasure + 1, nBeat + 1)));
}

void CMidiConsole::RefreshAll()
{
    // The move further down would otherwise reach OnMove and store the clipped position as the
    // user's own.
    m_bReady = 0;
    UpdateTransportButtons();
    if (m_transposition.m_hWnd) {
        // Refilling the list changes the current index. Without the blocker each refresh would
        // queue an OnTransposeAll.
        const QSignalBlocker blocker(m_transposition.m_hWnd);
        m_transposition.ResetContent();
        int nFound = -1;
        for (int i = 0; i < kTranspositionItems; ++i) {
            // Index 0 is +24, index 24 is 0 and index 48 is -24.
            const int t = 24 - i;
            m_transposition.AddString(CString(Text("%d", t)));
            // Stored as 32 unsigned bits, so -5 becomes 4294967291. OnTransposeAll casts back
            // through a signed 32-bit type to recover -5.
            m_transposition.SetItemData(i, static_cast<DWORD_PTR>(static_cast<std::uint32_t>(t)));
            if (m_pMidi && t == m_pMidi->GetTransposition())
                nFound = i;
        }
        // Without a CMidi, or with a transposition outside the list, entry 24 is chosen, which is
        // transposition 0.
        m_transposition.SetCurSel(nFound >= 0 ? nFound : 24);
    }
    if (m_pMidi) {
        // At least 1, so the step sizes never become zero. A division of 480 gives a line of 480
        // and a page of 3840.
        const int nDivision = std::max(m_pMidi->GetDivision(), 1);
        m_positionFader.SetRange(m_pMidi->GetPlayRangeStart(), m_pMidi->GetPlayRangeEnd());
        m_positionFader.SetLineSize(nDivision);
        m_positionFader.SetPageSize(8 * nDivision);
        CMidiPlayEngine* pEngine = EngineOf(m_pMidi);
        const int nTime = pEngine ? std::max(pEngine->GetPlayTime(), 0) : 0;
        m_positionFader.SetPos(nTime);
        ShowPosition(nTime);
    }
    UpdateTempo();
    m_volumeFader.SetRange(0, 100);
    m_volumeFader.SetPageSize(1);
    UpdateMasterVolume();

    Ui::CMidiConsole* pForm = Form();
    if (pForm) {
        // The strips are rebuilt from nothing: the old ones go first, then the new CMidi is set
        // before BuildStrips runs.
        if (m_strips.m_hWnd) {
            m_strips.Detach();
            m_strips.OnDestroy();
        }
        m_strips.SetMidi(m_pMidi);
        m_strips.Attach(pForm->channelsWidget);
        m_strips.BuildStrips();
    }

    if (m_hWnd) {
        CRect rect;
        GetWindowRect(&rect);
        RECT work{};
        // Action 48 is SPI_GETWORKAREA. Each edge is limited separately, so a window that sticks
        // out is cut, not shifted: 1500 to 2100 on a work area ending at 1920 becomes 1500 to
        // 1920.
        if (SystemParametersInfoA(48, 0, &work, 0)) {
            rect.left = std::max(rect.left, work.left);
            rect.top = std::max(rect.top, work.top);
            rect.right = std::min(rect.right, work.right);
            rect.bottom = std::min(rect.bottom, work.bottom);
            MoveWindow(&rect, FALSE);
        }
    }
    m_bReady = 1;

    if (pForm) {
        BVQtMidiConsoleChannelsWidget* pArea = pForm->channelsWidget;
        // Locking channels is offered only for a CMidi that has a score. Otherwise the button and
        // its frame are hidden and the columns are laid out without them.
        if (m_pMidi && m_pMidi->GetScore()) {
            pArea->Form().frameLock->show();
            pArea->LockButton()->show();
            // Qt ignores setChecked on a button that is not checkable, so this has to come first.
            pArea->LockButton()->setCheckable(true);
            pArea->LockButton()->setChecked(m_pMidi->GetFixedChannels());
            pArea->SetColumnWidths(true);
        } else {
            pArea->LockButton()->hide();
            pArea->Form().frameLock->hide();
            pArea->SetColumnWidths(false);
        }
        pArea->UpdateScrollGeometry();
        PostSizeConstraints();
    }
}

// Posted, so the constraints are worked out after the current refresh has returned, and not at all
// if the console is gone by then.
void CMidiConsole::PostSizeConstraints()
{
    std::weak_ptr<CMidiConsole> weak = m_self;
    PostTask([weak] {
        if (std::shared_ptr<CMidiConsole> pConsole = weak.lock())
            pConsole->ApplySizeConstraints();
    });
}

// Uses the code alone and ignores the document and data. The last two arguments of RefreshStrips
// are the first and last column to redraw, and codes not listed here do nothing.
void CMidiConsole::OnNotify(IMidiDocument*, int nCode, LPARAM)
{
    switch (nCode) {
    case 0:
        if (BVQtMidiConsoleChannelsWidget* pArea = GetChannelsWidget()) {
            pArea->LockButton()->setCheckable(true);
            pArea->LockButton()->setChecked(m_pMidi && m_pMidi->GetFixedChannels());
        }
        CTrPlayCtrls::RefreshStrips(nullptr, 0, kStripColumns - 1);
        break;
    case 5:
    case 6:
    case 8:
    case 9:
    case 19:
        // The costly path: it rebuilds the strips and refills the transposition list.
        RefreshAll();
        break;
    case 13:
        // Redraws the columns that codes 15 to 18 cover one group at a time, 11 to 15 and 5 to 8,
        // along with the transport state, but builds no strips anew.
        UpdateTransportButtons();
        UpdatePlayPosition();
        UpdateTempo();
        CTrPlayCtrls::RefreshStrips(nullptr, 11, 15);
        CTrPlayCtrls::RefreshStrips(nullptr, 5, 8);
        break;
    case 14:
        UpdateTempo();
        break;
    case 15:
        CTrPlayCtrls::RefreshStrips(nullptr, 11, 12);
        break;
    case 16:
        CTrPlayCtrls::RefreshStrips(nullptr, 13, 14);
        break;
    case 17:
        CTrPlayCtrls::RefreshStrips(nullptr, 15, 15);
        break;
    case 18:
        CTrPlayCtrls::RefreshStrips(nullptr, 5, 8);
        break;
    default:
        break;
    }
}

void CMidiConsole::UpdatePlayPosition()
{
    if (!m_hWnd)
        return;
    int& nSkip = PositionSkipCount();
    // During a drag the thumb belongs to the user. After the release the next two updates only
    // count down, 2 to 1 and 1 to 0, and the third moves the fader again, so a stale time does not
    // pull it back.
    if (m_bDragging) {
        nSkip = 2;
        return;
    }
    if (nSkip > 0) {
        --nSkip;
        return;
    }
    CMidiPlayEngine* pEngine = ExistingEngineOf(m_pMidi);
    if (!pEngine)
        return;
    const int nTime = std::max(pEngine->GetPlayTime(), 0);
    m_positionFader.SetPos(nTime);
    ShowPosition(nTime);
}

// Gives the one port the master volume acts on, or -1 for every port in the mask. Two or more bits
// set, as in binary 101, give -1, and so do a missing manager and a mask with no enabled device.
int CMidiConsole::GetMasterVolumePort() const
{
    MidiPortManager* pManager = MidiPortManager::Get();
    if (!pManager)
        return -1;
    const std::uint32_t mask = pManager->GetPortMask();
    if (std::popcount(mask) > 1)
        return -1;
    for (const MidiOutputDevice& device : pManager->GetDevices()) {
        if (device.IsEnabledIn(mask))
            return device.GetPort();
    }
    return -1;
}

// Copies the port volumes from the CMidi to the devices and shows the loudest side of them as the
// master. With no manager or CMidi it shows 0%.
BOOL CMidiConsole::UpdateMasterVolume()
{
    MidiPortManager* pManager = MidiPortManager::Get();
    const int nPort = GetMasterVolumePort();
    std::uint32_t v = 0;
    if (pManager && m_pMidi) {
        const std::uint32_t mask = pManager->GetPortMask();
        for (int i = 0; i < kMidiPortCount && i < int(pManager->GetDevices().size()); ++i) {
            // With -1, ports outside the mask are skipped. With a single port, every other index
            // is skipped.
            if (nPort == -1 ? !((mask >> i) & 1u) : i != nPort)
                continue;
            MidiOutputDevice* pDevice = pManager->GetDevice(i);
            if (!pDevice)
                continue;
            pDevice->leftVolume = static_cast<std::uint32_t>(m_pMidi->GetPortLeftVolume(i));
            pDevice->rightVolume = static_cast<std::uint32_t>(m_pMidi->GetPortRightVolume(i));
            v = std::max({v, pDevice->leftVolume, pDevice->rightVolume});
        }
    }
    m_dMasterVolume = v * 100.0 / 65535;
    // Rounding matters for the way back from SetMasterVolume: 50% is stored as 32767, which reads
    // as 49.999 and would be shown as 49 if cut off.
    const int nPercent = static_cast<int>(m_dMasterVolume + 0.5);
    m_volumeFader.SetPos(nPercent);
    if (m_volumeText.m_hWnd)
        m_volumeText.SetWindowText(CString(Text("%d%%", nPercent)));
    return TRUE;
}

// Expects 0 to 100, which OnHScroll ensures by clamping. 100 maps to 65535, and integer division
// drops the fraction, so 50 gives 32767.
BOOL CMidiConsole::SetMasterVolume(int nPercent)
{
    MidiPortManager* pManager = MidiPortManager::Get();
    const int nPort = GetMasterVolumePort();
    const int v = nPercent * 65535 / 100;
    if (pManager && m_pMidi) {
        const std::uint32_t mask = pManager->GetPortMask();
        for (int i = 0; i < kMidiPortCount && i < int(pManager->GetDevices().size()); ++i) {
            if (nPort == -1 ? !((mask >> i) & 1u) : i != nPort)
                continue;
            MidiOutputDevice* pDevice = pManager->GetDevice(i);
            if (!pDevice)
                continue;
            pDevice->leftVolume = static_cast<std::uint32_t>(v);
            pDevice->rightVolume = static_cast<std::uint32_t>(v);
            m_pMidi->SetPortLeftVolume(i, v);
            m_pMidi->SetPortRightVolume(i, v);
            // Technology 1 is a plain MIDI hardware port, which is left out. The low two bits of
            // dwSupport are MIDICAPS_VOLUME and MIDICAPS_LRVOLUME, so devices that report neither
            // are skipped as well.
            if (pDevice->caps.wTechnology >= 2 && (pDevice->caps.dwSupport & 3))
                pDevice->SendVolume();
            // The port number -1, meaning all of them, is sent as 0x7F.
            SendCommand(MakeSequencerCommand16(0x85, nPort == -1 ? 0x7F : nPort, static_cast<DWORD>(nPercent)));
        }
    }
    // Reads the stored values back, so the fader and the text show what was kept and
    // m_dMasterVolume is ready for the next step.
    UpdateMasterVolume();
    return TRUE;
}

// The codes are the Win32 scroll codes: 0 and 1 step a line, 2 and 3 a page, 4 is the released
// thumb, 5 the moving thumb, 6 and 7 the two ends.
void CMidiConsole::OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar)
{
    if (!m_pMidi || !pScrollBar)
        return;
    const int nId = pScrollBar->GetDlgCtrlID();
    if (nId == kPositionFaderId) {
        // Positions snap down to a multiple of the division: with 480, a thumb at 1000 gives 960.
        const int nDivision = m_pMidi->GetDivision();
        // A division of 0 leaves the position as reported.
        const int nRounded = nDivision > 0 ? nPos / nDivision * nDivision : nPos;
        int nMin = 0, nMax = 0;
        m_positionFader.GetRange(nMin, nMax);
        int nTime = 0;
        switch (nSBCode) {
        case 4:
            // Rounding down can fall below the start of the range: with a start of 500 and a
            // division of 480, 700 rounds to 480 and is raised to 500.
            nTime = std::max(nRounded, nMin);
            break;
        case 5:
            // While the thumb moves only the text follows. Playback seeks once, on release, and
            // the flag keeps UpdatePlayPosition away until then.
            m_bDragging = 1;
            ShowPosition(nRounded);
            return;
        case 6:
            nTime = nMin;
            break;
        case 7:
            nTime = nMax;
            break;
        // Line and page steps end here too, so the position fader reacts only to the thumb and the
        // two ends.
        default:
            return;
        }
        nTime = std::min(nTime, nMax);
        m_positionFader.SetPos(nTime);
        ShowPosition(nTime);
        if (CMidiPlayEngine* pEngine = EngineOf(m_pMidi))
            pEngine->SeekToTime(nTime);
        if (nSBCode == 4)
            m_bDragging = 0;
        return;
    }
    if (nId == kVolumeFaderId) {
        // Steps start from the rounded percentage on display, so a line step from 49.999 goes to
        // 51 or 49.
        int nValue = static_cast<int>(m_dMasterVolume + 0.5);
        int nMin = 0, nMax = 100;
        m_volumeFader.GetRange(nMin, nMax);
        switch (nSBCode) {
        case 0:
            nValue -= 1;
            break;
        case 1:
            nValue += 1;
            break;
        case 2:
            nValue -= 10;
            break;
        case 3:
            nValue += 10;
            break;
        // Unlike the position, the volume is applied while the thumb is still moving.
        case 4:
        case 5:
            nValue = nPos;
            break;
        case 6:
            nValue = nMin;
            break;
        case 7:
            nValue = nMax;
            break;
        default:
            return;
        }
        // Steps may leave the range: 95 plus a page of 10 is 105 and becomes 100.
        SetMasterVolume(std::clamp(nValue, nMin, nMax));
    }
}

void CMidiConsole::OnTransposeAll()
{
    if (!m_pMidi)
        return;
    const int nIndex = m_transposition.GetCurSel();
    // No selection, so there is no item data to read.
    if (nIndex < 0)
        return;
    const int t = static_cast<int>(static_cast<std::int32_t>(m_transposition.GetItemData(nIndex)));
    // Both are needed: the CMidi keeps the value, which RefreshAll later looks up in the list, and
    // the command carries it to the playback object.
    m_pMidi->SetTransposition(t);
    SendCommand(MakeSequencerCommand12(0x82, static_cast<DWORD>(-1), static_cast<DWORD>(t)));
}

BOOL CMidiConsole::UpdateTempo()
{
    if (!m_pMidi)
        return FALSE;
    // A tempo reported by the engine wins and is cut to whole beats per minute: 410000
    // microseconds per quarter is 146.34 and becomes 146. Otherwise the CMidi's own tempo is used,
    // and with neither the last value stays.
    if (CMidiPlayEngine* pEngine = ExistingEngineOf(m_pMidi); pEngine && pEngine->GetTempo() > 0)
        m_dTempo = static_cast<int>(MicrosecondsPerQuarterToBpm(pEngine->GetTempo()));
    else if (CMidiTempo* pTempo = m_pMidi->GetTempo())
        m_dTempo = pTempo->GetBpm();
    ShowTempo(m_dTempo);
    return TRUE;
}

void CMidiConsole::ShowTempo(double dTempo)
{
    if (m_tempoText.m_hWnd)
        m_tempoText.SetWindowText(CString(Text("%3d", static_cast<int>(dTempo + 0.5))));
}

void CMidiConsole::SavePosition()
{
    // OnMove and OnRestoreDefaults also come here, so a missing window leaves the stored corner as
    // it was.
    if (!m_hWnd)
        return;
    CRect rect;
    GetWindowRect(&rect);
    SetAppSettingInt(kSettingLeft, rect.left);
    SetAppSettingInt(kSettingTop, rect.top);
}

void CMidiConsole::OnRestoreDefaults()
{
    SavePosition();
    if (!m_pMidi)
        return;
    // Read before StopPlayback, since afterwards it could no longer tell whether to start again.
    const bool bWasPlaying = m_pMidi->IsPlaying();
    // Playback stands still while channels are assigned anew and the sequencer is reset, and only
    // then resumes.
    m_pMidi->StopPlayback();
    if (MidiPortManager* pManager = MidiPortManager::Get())
        pManager->AssignChannels(m_pMidi);
    if (CMidiPlayEngine* pEngine = EngineOf(m_pMidi))
        pEngine->ResetSequencer();
    UpdateTempo();
    if (bWasPlaying)
        m_pMidi->StartPlayback();
    // Notice 0 updates the lock button and redraws all strip columns without rebuilding them.
    OnNotify(nullptr, 0, 0);
}

void CMidiConsole::OnLockChannels()
{
    BVQtMidiConsoleChannelsWidget* pArea = GetChannelsWidget();
    if (!m_pMidi || !pArea)
        return;
    // Qt toggles a checkable button before it emits clicked, so this already reads the new state.
    m_pMidi->SetFixedChannels(pArea->LockButton()->isChecked());
    CTrPlayCtrls::RefreshStrips(nullptr, kStripLock, kStripLock);
}

void CMidiConsole::OnPlay()
{
    // Play and pause share this button, and the document decides between them.
    if (CBrevisto4Doc* pDoc = Document())
        pDoc->OnPlayPause();
}

void CMidiConsole::OnRewind()
{
    if (CBrevisto4Doc* pDoc = Document())
        pDoc->OnRewind();
}

void CMidiConsole::OnStop()
{
    if (CBrevisto4Doc* pDoc = Document())
        pDoc->OnStop();
}

void CMidiConsole::OnSetDefaultTempo()
{
    if (CBrevisto4Doc* pDoc = Document())
        pDoc->OnDefaultTempo();
}

void CMidiConsole::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDialog::OnShowWindow(bShow, nStatus);
    if (!bShow)
        return;
    // Showing the console takes the activation. The main window gets it back in a posted task,
    // after the show has finished, so keyboard commands keep going there.
    PostTask([] {
        if (CWnd* pMain = AfxGetMainWnd(); pMain && pMain->m_hWnd)
            pMain->m_hWnd->activateWindow();
    });
}

void CMidiConsole::OnMove(int x, int y)
{
    CDialog::OnMove(x, y);
    // Only moves outside setup and refresh are saved.
    if (m_bReady)
        SavePosition();
}

void CMidiConsole::OnDestroy()
{
    // Has to run while the window handle still exists, because SavePosition reads the rectangle
    // from it.
    SavePosition();
    m_transposition.Detach();
    m_strips.Detach();
    m_strips.OnDestroy();
    CDialog::OnDestroy();
}

void CMidiConsole::OnClose()
{
    // Destroying the window can lead back here or to OnCancel. The flag stops a second
    // DestroyWindow and a second delete.
    if (m_bClosing)
        return;
    m_bClosing = true;
    CDialog::OnClose();
    DestroyWindow();
    // No member may be touched from here on. The task below captures nothing for that reason, and
    // it refreshes the actions once the console has left the slot.
    delete this;
    PostTask([] {
        if (BVQtActionManager* pManager = BVQtActionManager::Instance())
            pManager->UpdateAllActions();
    });
}

// Hands back the previous router, so a caller can put it back later. An empty router switches the
// routing off.
MidiNotificationRouter SetMidiNotificationRouter(MidiNotificationRouter router)
{
    return std::exchange(Router(), std::move(router));
}

BOOL CMidiConsole::PreTranslateMessage(MSG* pMsg)
{
    // A router that returns true consumes the message, so neither the Esc handling nor the dialog
    // sees it.
    if (const MidiNotificationRouter& router = Router(); router && pMsg && router(pMsg))
        return TRUE;
    // WM_KEYDOWN with VK_ESCAPE goes to the document's console command instead of the dialog's own
    // cancel. The function returns straight after the call and uses no member, since the command
    // may close the console.
    if (pMsg && pMsg->message == 0x100 && pMsg->wParam == 27 && m_pMidi) {
        if (CBrevisto4Doc* pDoc = Document()) {
            pDoc->OnPlaybackConsole();
            return TRUE;
        }
    }
    return CDialog::PreTranslateMessage(pMsg);
}

void CMidiConsole::OnCancel()
{
    // Cancel arriving during OnClose goes to the base class alone, as the console is already on
    // its way out.
    if (m_bClosing) {
        CDialog::OnCancel();
        return;
    }
    CBrevisto4Doc* pDoc = m_pMidi ? Document() : nullptr;
    // Goes through the document only if this is the registered console. A console without a
    // document closes itself.
    if (pDoc && GetInstance() == this)
        pDoc->OnPlaybackConsole();
    else
        Close();
}

void RouteMidiConsoleNotice(IMidiDocument* pDoc, int nCode, LPARAM lData)
{
    CMidiConsole::Notify(pDoc, nCode, lData);
    // The mini console receives only notice 13, whereas the full console gets every code and sorts
    // them itself.
    if (CBVMiniConsole* pMini = GetMiniConsole(); pMini && nCode == 13)
        pMini->OnPlaybackUpdate(pDoc, nCode);
}

// Gives the document commands access to the console through callbacks. Each looks up the instance
// when it is called and stores no pointer, so the hooks stay valid while consoles come and go.
void RegisterMidiConsoleHooks(ScoreDocumentCommandHooks& hooks)
{
    hooks.consoleExists = []() { return CMidiConsole::GetInstance() != nullptr; };
    hooks.consoleMidi = []() -> CMidi* {
        CMidiConsole* pConsole = CMidiConsole::GetInstance();
        return pConsole ? pConsole->GetMidi() : nullptr;
    };
    hooks.closeConsole = []() {
        if (CMidiConsole* pConsole = CMidiConsole::GetInstance())
            pConsole->Close();
    };
    // A null document empties the console through SetMidi but does not close it.
    hooks.setConsoleDocument = [](CBrevisto4Doc* pDoc) {
        if (CMidiConsole* pConsole = CMidiConsole::GetInstance())
            pConsole->SetMidi(pDoc ? pDoc->GetMidi() : nullptr);
    };
    hooks.createConsole = &CMidiConsole::Open;
    hooks.showConsole = []() {
        if (CMidiConsole* pConsole = CMidiConsole::GetInstance())
            pConsole->ShowWindow(5);
    };
    // Also false while the proxy is being moved between documents, because IsProxyOf checks the
    // attaching flag.
    hooks.consoleProxyViewOf = [](CBrevisto4Doc* pDoc) {
        CMidiConsole* pConsole = CMidiConsole::GetInstance();
        return pConsole && pConsole->IsProxyOf(pDoc);
    };
    hooks.removeConsoleProxyView = [](CBrevisto4Doc* pDoc) { CMidiConsole::OnProxyDocumentGone(pDoc); };
}

} // namespace bv
