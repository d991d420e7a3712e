/*
 * Lets the user edit the jukebox playlist in one dialog and follow its playback in a small
 * floating window. Both work on the shared CJukebox: the playlist dialog changes its entries and
 * pause length, then refills its list box from it. The floating window starts playback when it is
 * shown, updates its texts as messages arrive, and stops playback when it is cancelled. A single
 * slot holds the floating window, so at most one is registered at a time. The playlist dialog
 * registers as a playback listener once initialised and must unregister before it goes away.
 */
#include "JukeboxDialogs.h"

#include "ui_CJukeboxDialog.h"
#include "ui_CJukeboxFloating.h"

#include "BVQtActionManager.h"
#include "CommonDialogs.h"
#include "DataExchange.h"
#include "MIDI/Dialogs/MidiDialogSupport.h"
#include "WinApi/WindowFunctions.h"

#include <QAbstractButton>
#include <QCursor>
#include <QDialogButtonBox>
#include <QEvent>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <utility>

namespace bv {

namespace jukebox_detail {

// Score files, MIDI files and all files, score files first.
constexpr DWORD kPlaylistFilters = 2 | 4 | 1;
constexpr DWORD kPlaylistSelected = 2;
constexpr UINT kStringResume = 57355;
constexpr UINT kStringPause = 24615;
constexpr UINT kKeySpace = 0x20;

// Returns the slot by reference, so callers both read and replace the registered window through
// it. Null means that none is registered.
CJukeboxFloating*& Floating()
{
    static CJukeboxFloating* s_pWindow = nullptr;
    return s_pWindow;
}

CString ResourceText(UINT nID, const char* pszFallback)
{
    // The fallback is used both when the string resource fails to load and when it loads but is
    // empty.
    CString str;
    if (!str.LoadString(nID) || str.IsEmpty())
        str = pszFallback;
    return str;
}

} // namespace jukebox_detail

// ---------------------------------------------------------------------------
// Playlist dialog

IMPLEMENT_DYNAMIC(CJukeboxDialog, CDialog)

BEGIN_MESSAGE_MAP(CJukeboxDialog, CDialog)
    ON_COMMAND(CJukeboxDialog::IDC_REMOVE, OnRemove)
    ON_COMMAND(CJukeboxDialog::IDC_ADD, OnAddFiles)
    ON_COMMAND(CJukeboxDialog::IDC_MOVE_UP, OnMoveUp)
    ON_COMMAND(CJukeboxDialog::IDC_MOVE_DOWN, OnMoveDown)
    ON_MESSAGE_VOID(0x0400, OnPlaybackStartMessage)
    ON_MESSAGE_VOID(0x0401, OnPlaybackStopMessage)
END_MESSAGE_MAP()

CJukeboxDialog::CJukeboxDialog(CWnd* pParent) : CDialog(IDD, pParent)
{
    // Asks for the jukebox to be created if needed; the other methods here pass false and accept
    // null. The member starts from the jukebox's own pause so that the first data exchange shows
    // the current setting.
    if (CJukebox* pJukebox = CJukebox::Instance(true))
        m_pauseSeconds = pJukebox->GetPauseSeconds();
    m_btnPlay.m_nKind = ControlKind::Bton;
    RegisterDataExchange();
    mididlg::EnsureControlMap("CJukeboxDialog", {{"add", IDC_ADD, ControlKind::Bton},
                                                 {"listWidget", IDC_PLAYLIST, ControlKind::LBox},
                                                 {"moveup", IDC_MOVE_UP, ControlKind::Bton},
                                                 {"movedown", IDC_MOVE_DOWN, ControlKind::Bton},
                                                 {"remove", IDC_REMOVE, ControlKind::Bton},
                                                 {"pauseSlider", IDC_PAUSE, ControlKind::Slid}});
    // The factory runs when the widget is built, not here, so it captures this. If the form cannot
    // be obtained, the bare widget is returned with no buttons connected.
    RegisterUIFactory([this]() {
        BVQtDialog* pWidget = CreateFormDialog<Ui::CJukeboxDialog>(this);
        auto* pUI = mididlg::FormOf<Ui::CJukeboxDialog>(pWidget);
        if (!pUI)
            return pWidget;
        if (QPushButton* pOk = pUI->buttonBox->button(QDialogButtonBox::Ok))
            pOk->setText(QCoreApplication::translate("CJukeboxDialog", "Play this list"));
        if (QPushButton* pCancel = pUI->buttonBox->button(QDialogButtonBox::Cancel))
            pCancel->setText(QCoreApplication::translate("CJukeboxDialog", "Close Jukebox"));
        connect(pUI->add, &QAbstractButton::clicked, this, [this]() { OnAddFiles(); });
        connect(pUI->remove, &QAbstractButton::clicked, this, [this]() { OnRemove(); });
        connect(pUI->moveup, &QAbstractButton::clicked, this, [this]() { OnMoveUp(); });
        connect(pUI->movedown, &QAbstractButton::clicked, this, [this]() { OnMoveDown(); });
        return pWidget;
    });
}

CJukeboxDialog::~CJukeboxDialog()
{
    // Covers a dialog destroyed without OnOK or OnCancel, so that the playback object keeps no
    // pointer to it. After either of those it does nothing.
    StopListening();
}

void CJukeboxDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PLAYLIST, m_list);
    // Filling has to follow the attachment of the list control, because FillPlaylist returns at
    // once without a window handle. It is done only when loading, so saving leaves the selection
    // alone.
    if (!pDX->m_bSaveAndValidate)
        FillPlaylist(-1);
    DDX_Control(pDX, 1, m_btnPlay);
    if (!pDX->m_bSaveAndValidate) {
        // The range is set before the slider exchange below, as a slider clamps its position to
        // its range. It matches the 0 to 5 check on the value.
        if (auto* pUI = mididlg::FormOf<Ui::CJukeboxDialog>(GetDialogWidget()))
            pUI->pauseSlider->setRange(0, 5);
    }
    DDX_Slider(pDX, IDC_PAUSE, m_pauseSeconds);
    DDV_MinMaxInt(pDX, m_pauseSeconds, 0, 5);
    // The jukebox gets the new pause only on a save, after the exchange and range check above.
    // Dragging the slider alone changes nothing in it.
    if (pDX->m_bSaveAndValidate) {
        if (CJukebox* pJukebox = CJukebox::Instance(false))
            pJukebox->SetPauseSeconds(m_pauseSeconds);
    }
}

BOOL CJukeboxDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (CMidiPlayback* pPlayback = CMidiPlayback::Get()) {
        pPlayback->AddListener(this);
        m_bListening = true;
    }
    // The listener callbacks report only later changes, so the state at opening has to be read
    // once here.
    UpdatePlayButton();
    return TRUE;
}

void CJukeboxDialog::StopListening()
{
    // The flag makes repeated calls harmless: OnOK or OnCancel removes the listener, and the
    // destructor's later call returns here.
    if (!m_bListening)
        return;
    if (CMidiPlayback* pPlayback = CMidiPlayback::Get())
        pPlayback->RemoveListener(this);
    m_bListening = false;
}

void CJukeboxDialog::OnOK()
{
    StopListening();
    CDialog::OnOK();
}

void CJukeboxDialog::OnCancel()
{
    StopListening();
    CDialog::OnCancel();
}

void CJukeboxDialog::OnPlaybackStarted(bool bStarted)
{
    (void)bStarted;
    UpdatePlayButton();
}

void CJukeboxDialog::OnPlaybackStopped()
{
    UpdatePlayButton();
}

void CJukeboxDialog::OnPlaybackStartMessage()
{
    UpdatePlayButton();
}

void CJukeboxDialog::OnPlaybackStopMessage()
{
    UpdatePlayButton();
}

// The start and stop callbacks and messages all end here. The state is read afresh from the
// playback object instead of being taken from the notification, so repeated or late notifications
// do no harm.
void CJukeboxDialog::UpdatePlayButton()
{
    const CMidiPlayback* pPlayback = CMidiPlayback::Get();
    // Without a playback object nothing can be playing, so the button is enabled.
    if (m_btnPlay.m_hWnd)
        m_btnPlay.EnableWindow(pPlayback && pPlayback->IsPlaying() ? FALSE : TRUE);
}

// Rebuilds the list box in playlist order, so a row number is also a playlist index; the remove
// and move handlers rely on this. Passing -1 leaves no row selected.
void CJukeboxDialog::FillPlaylist(int nRow)
{
    if (!m_list.m_hWnd)
        return;
    m_list.ResetContent();
    if (CJukebox* pJukebox = CJukebox::Instance(false)) {
        for (const std::string& strPath : pJukebox->Playlist())
            m_list.AddString(strPath.c_str());
    }
    if (nRow != -1)
        m_list.SetCurSel(nRow);
}

void CJukeboxDialog::OnAddFiles()
{
    CJukebox* pJukebox = CJukebox::Instance(false);
    if (!pJukebox)
        return;
    const QStringList chosen =
        ShowOpenFilesDialog(jukebox_detail::kPlaylistFilters, jukebox_detail::kPlaylistSelected, QString());
    for (const QString& strPath : chosen)
        pJukebox->Playlist().push_back(strPath.toStdString());
    // New entries go at the end, so existing row numbers stay valid and the old selection can be
    // restored.
    FillPlaylist(m_list.m_hWnd ? m_list.GetCurSel() : -1);
}

void CJukeboxDialog::OnRemove()
{
    CJukebox* pJukebox = CJukebox::Instance(false);
    const int nRow = m_list.m_hWnd ? m_list.GetCurSel() : -1;
    if (!pJukebox || nRow < 0 || nRow >= static_cast<int>(pJukebox->Playlist().size()))
        return;
    // A reference, not a copy: the edit acts directly on the jukebox's own list.
    std::vector<std::string>& playlist = pJukebox->Playlist();
    const std::string strEntry = playlist[static_cast<size_t>(nRow)];
    playlist.erase(std::find(playlist.begin(), playlist.end(), strEntry));
    FillPlaylist(-1);
}

void CJukeboxDialog::OnMoveUp()
{
    CJukebox* pJukebox = CJukebox::Instance(false);
    const int nRow = m_list.m_hWnd ? m_list.GetCurSel() : -1;
    // The test against 0 rejects both no selection (-1) and the top row, which has nothing above
    // it. Row 2 swaps with row 1, and row 1 is then selected so that repeated clicks keep moving
    // the same entry.
    if (!pJukebox || nRow <= 0 || nRow >= static_cast<int>(pJukebox->Playlist().size()))
        return;
    std::vector<std::string>& playlist = pJukebox->Playlist();
    std::swap(playlist[static_cast<size_t>(nRow)], playlist[static_cast<size_t>(nRow) - 1]);
    FillPlaylist(nRow - 1);
}

void CJukeboxDialog::OnMoveDown()
{
    CJukebox* pJukebox = CJukebox::Instance(false);
    const int nRow = m_list.m_hWnd ? m_list.GetCurSel() : -1;
    // The last row cannot move down: with three entries, row 2 gives 3 >= 3 and returns. No
    // selection is rejected separately, since -1 + 1 would pass the size test.
    if (!pJukebox || nRow < 0 || nRow + 1 >= static_cast<int>(pJukebox->Playlist().size()))
        return;
    std::vector<std::string>& playlist = pJukebox->Playlist();
    std::swap(playlist[static_cast<size_t>(nRow)], playlist[static_cast<size_t>(nRow) + 1]);
    FillPlaylist(nRow + 1);
}

// ---------------------------------------------------------------------------
// Pause and Cancel buttons

IMPLEMENT_DYNAMIC(CJukeboxButton, CButton)

BEGIN_MESSAGE_MAP(CJukeboxButton, CWnd)
    ON_WM_KEYDOWN()
END_MESSAGE_MAP()

void CJukeboxButton::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // Space goes to the parent window instead of pressing the focused button, so it toggles the
    // pause even when Cancel has the focus. The repeat count and flags are packed as the low and
    // high words of the message parameter.
    if (nChar == jukebox_detail::kKeySpace) {
        if (CWnd* pParent = GetParent())
            pParent->SendMessage(WM_KEYDOWN, nChar, MAKELPARAM(nRepCnt, nFlags));
        return;
    }
    CButton::OnKeyDown(nChar, nRepCnt, nFlags);
}

// ---------------------------------------------------------------------------
// Now-playing window

IMPLEMENT_DYNAMIC(CJukeboxFloating, CDialog)

BEGIN_MESSAGE_MAP(CJukeboxFloating, CDialog)
    ON_COMMAND(CJukeboxFloating::IDC_PAUSE_BUTTON, OnPauseClicked)
    ON_WM_KEYDOWN()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_SHOWWINDOW()
    ON_MESSAGE_VOID(1029, OnEntryChanged)
    ON_MESSAGE_VOID(1030, OnLoadingStarted)
    ON_MESSAGE_VOID(1031, OnLoadingFinished)
END_MESSAGE_MAP()

CJukeboxFloating::CJukeboxFloating(CWnd* pParent) : CDialog(IDD, pParent)
{
    m_btnPause.m_nKind = ControlKind::Bton;
    m_btnCancel.m_nKind = ControlKind::Bton;
    m_loading.m_nKind = ControlKind::STTC;
    RegisterDataExchange();
    mididlg::EnsureControlMap("CJukeboxFloating", {{"current", IDC_CURRENT, ControlKind::Edit},
                                                   {"next", IDC_NEXT, ControlKind::Edit},
                                                   {"loadingStatic", IDC_LOADING, ControlKind::STTC},
                                                   {"pause", IDC_PAUSE_BUTTON, ControlKind::Bton}});
    RegisterUIFactory([this]() {
        BVQtDialog* pWidget = CreateFormDialog<Ui::CJukeboxFloating>(this);
        if (auto* pUI = mididlg::FormOf<Ui::CJukeboxFloating>(pWidget))
            connect(pUI->pause, &QAbstractButton::clicked, this, [this]() { OnPauseClicked(); });
        return pWidget;
    });
}

CJukeboxFloating::~CJukeboxFloating()
{
    // Deletion is deferred after a cancel, so a newer window may already hold the slot. Only the
    // window's own registration is cleared.
    if (jukebox_detail::Floating() == this)
        jukebox_detail::Floating() = nullptr;
}

CJukeboxFloating* CJukeboxFloating::Instance(bool bCreate, CWnd* pParent)
{
    CJukeboxFloating*& pWindow = jukebox_detail::Floating();
    if (pWindow || !bCreate)
        return pWindow;
    auto* pNew = new CJukeboxFloating(pParent);
    // Registered before Create, so code that runs during creation already finds this window
    // through Instance. If Create fails, the destructor empties the slot again.
    pWindow = pNew;
    if (!pNew->Create(IDD, pParent)) {
        delete pNew;
        return nullptr;
    }
    return pWindow;
}

void CJukeboxFloating::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_CURRENT, m_nowPlaying);
    DDX_Text(pDX, IDC_NEXT, m_nextUp);
    DDX_Control(pDX, IDC_LOADING, m_loading);
    DDX_Control(pDX, IDC_PAUSE_BUTTON, m_btnPause);
    DDX_Control(pDX, 2, m_btnCancel);
}

BOOL CJukeboxFloating::OnInitDialog()
{
    CDialog::OnInitDialog();
    InstallEventFilter({static_cast<int>(QEvent::KeyPress), static_cast<int>(QEvent::MouseButtonPress),
                        static_cast<int>(QEvent::MouseButtonRelease), static_cast<int>(QEvent::MouseMove),
                        static_cast<int>(QEvent::Show), static_cast<int>(QEvent::Hide)});
    // A focused button receives the key presses itself, so each one needs its own filter for its
    // Space handling to run.
    for (CJukeboxButton* pButton : {&m_btnPause, &m_btnCancel}) {
        if (pButton->m_hWnd)
            pButton->InstallEventFilter({static_cast<int>(QEvent::KeyPress)});
    }
    // The loading label stays hidden until OnLoadingStarted shows it.
    m_loading.ShowWindow(0);
    return TRUE;
}

void CJukeboxFloating::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDialog::OnShowWindow(bShow, nStatus);
    CJukebox* pJukebox = CJukebox::Instance(false);
    // Showing the window is what starts the jukebox. The playing test keeps a hide and show during
    // playback from starting it again.
    if (bShow && pJukebox && !CJukebox::IsPlaying())
        pJukebox->AddListenerAndStart(this);
}

void CJukeboxFloating::OnCancel()
{
    CJukebox* pJukebox = CJukebox::Instance(false);
    if (!pJukebox)
        return;
    // Playback is stopped and the listener removed while the window still exists, so no
    // notification reaches a destroyed one.
    pJukebox->RemoveListenerAndStop(this);
    BVQtActionManager::Instance()->PostCommand(static_cast<int>(kCmdJukebox));
    CDialog::OnCancel();
    DestroyWindow();
    // The slot is emptied now because deleteLater only deletes once control returns to the event
    // loop. Until then Instance would hand out the destroyed window.
    if (jukebox_detail::Floating() == this)
        jukebox_detail::Floating() = nullptr;
    deleteLater();
}

void CJukeboxFloating::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (nChar == jukebox_detail::kKeySpace) {
        OnPauseClicked();
        return;
    }
    CDialog::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CJukeboxFloating::OnPauseClicked()
{
    CJukebox* pJukebox = CJukebox::Instance(false);
    if (!pJukebox)
        return;
    const bool bNowPausing = pJukebox->RequestPause();
    // The caption names the action that the next click performs: Resume while pausing, Pause
    // otherwise.
    if (m_btnPause.m_hWnd)
        m_btnPause.SetWindowText(bNowPausing ? jukebox_detail::ResourceText(jukebox_detail::kStringResume, "Resume")
                                             : jukebox_detail::ResourceText(jukebox_detail::kStringPause, "Pause"));
    // Ends a window drag in progress, since OnMouseMove moves the window only while it holds the
    // capture.
    ReleaseCapture();
}

void CJukeboxFloating::UpdateEntries()
{
    CJukebox* pJukebox = CJukebox::Instance(false);
    // The dashes are set first, so they remain for a missing jukebox or an index past the end.
    // With three entries and current index 2, the current name is filled in, but 3 < 3 fails and
    // the next one stays "----".
    m_nowPlaying = "----";
    m_nextUp = "----";
    if (!pJukebox)
        return;
    const std::uint32_t nIndex = pJukebox->GetCurrentIndex();
    const std::uint32_t nCount = static_cast<std::uint32_t>(pJukebox->Playlist().size());
    if (nIndex < nCount)
        m_nowPlaying = pJukebox->GetEntryName(nIndex).c_str();
    if (nIndex + 1 < nCount)
        m_nextUp = pJukebox->GetEntryName(nIndex + 1).c_str();
}

void CJukeboxFloating::OnEntryChanged()
{
    UpdateEntries();
    // Copies the two strings into the edit fields; without a window they are only stored.
    if (m_hWnd)
        UpdateData(FALSE);
}

void CJukeboxFloating::OnLoadingStarted()
{
    if (m_loading.m_hWnd)
        m_loading.ShowWindow(5);
}

void CJukeboxFloating::OnLoadingFinished()
{
    if (m_loading.m_hWnd)
        m_loading.ShowWindow(0);
}

void CJukeboxFloating::OnLButtonDown(UINT nFlags, CPoint point)
{
    // A drag starts only if no window holds the capture, so one already under way keeps its start
    // position.
    if (!CWnd::GetCapture()) {
        m_lastCursor = QCursor::pos();
        SetCapture();
    }
    CDialog::OnLButtonDown(nFlags, point);
}

void CJukeboxFloating::OnMouseMove(UINT nFlags, CPoint point)
{
    if (CWnd::GetCapture() == this && m_hWnd) {
        const QPoint cursor = QCursor::pos();
        // Screen positions are used because coordinates relative to the window would shift as it
        // moves. A cursor going from (100, 100) to (110, 95) moves the window by 10 and -5, and
        // the stored position then advances so that the next step counts only new movement.
        m_hWnd->move(m_hWnd->pos() + (cursor - m_lastCursor));
        m_lastCursor = cursor;
    }
    CDialog::OnMouseMove(nFlags, point);
}

void CJukeboxFloating::OnLButtonUp(UINT nFlags, CPoint point)
{
    // Releases only this window's own capture, leaving one held by another window untouched.
    if (CWnd::GetCapture() == this)
        ReleaseCapture();
    CDialog::OnLButtonUp(nFlags, point);
}

} // namespace bv
