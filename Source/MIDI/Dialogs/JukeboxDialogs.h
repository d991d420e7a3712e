// The jukebox's windows: the modal playlist dialog and the small
// now-playing window with Pause and Cancel, of which at most one exists.
#pragma once

#include "Controls/Button.h"
#include "Controls/ListBox.h"
#include "Controls/Static.h"
#include "Dialog.h"
#include "MIDI/Jukebox/Jukebox.h"
#include "MIDI/Playback/MidiPlayback.h"

namespace bv {

// Playback start and stop can reach this dialog in two ways, through the CMidiPlaybackListener
// overrides and through the message handlers further down, so a change to one route has to be
// checked against the other.
class CJukeboxDialog : public CDialog, public CMidiPlaybackListener
{
    Q_OBJECT
    DECLARE_DYNAMIC(CJukeboxDialog)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 364;
    static constexpr int IDC_ADD = 2012;
    static constexpr int IDC_MOVE_UP = 2017;
    static constexpr int IDC_MOVE_DOWN = 2018;
    // Has the same value as the Win32 IDABORT, so code that compares a bare command id with 3
    // cannot tell the two apart.
    static constexpr int IDC_REMOVE = 3;
    static constexpr int IDC_PLAYLIST = 2039;
    static constexpr int IDC_PAUSE = 2174;

    explicit CJukeboxDialog(CWnd* pParent);
    ~CJukeboxDialog() override;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnPlaybackStarted(bool bStarted) override;
    void OnPlaybackStopped() override;

    virtual void OnAddFiles();
    virtual void OnRemove();
    virtual void OnMoveUp();
    virtual void OnMoveDown();
    // The playback object's start and stop messages.
    void OnPlaybackStartMessage();
    void OnPlaybackStopMessage();
    void UpdatePlayButton();
    void FillPlaylist(int nRow);

    CListBox m_list;
    CButton m_btnPlay;
    int m_pauseSeconds = 2;

private:
    void StopListening();
    // False from construction, so StopListening can be reached before this dialog has ever been
    // registered as a listener.
    bool m_bListening = false;
};

// Space goes to the window that holds the button instead of pressing it.
class CJukeboxButton : public CButton
{
    DECLARE_DYNAMIC(CJukeboxButton)
    DECLARE_MESSAGE_MAP()

public:
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
};

class CJukeboxFloating : public CDialog, public CJukeboxListener
{
    Q_OBJECT
    DECLARE_DYNAMIC(CJukeboxFloating)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 365;
    static constexpr int IDC_PAUSE_BUTTON = 4;
    static constexpr int IDC_NEXT = 2141;
    static constexpr int IDC_CURRENT = 2142;
    static constexpr int IDC_LOADING = 2143;
    static constexpr UINT kCmdJukebox = 22445;

    // The window; made (on the heap, modeless) when missing and bCreate is
    // set, else null.
    static CJukeboxFloating* Instance(bool bCreate, CWnd* pParent);
    ~CJukeboxFloating() override;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;

    // The listener interface names its events by number. These overrides only forward: 1029 is a
    // change of entry, 1030 the start of loading and 1031 its end. The work stays in named
    // handlers that can also be called directly.
    void OnJukebox1029() override { OnEntryChanged(); }
    void OnJukebox1030() override { OnLoadingStarted(); }
    void OnJukebox1031() override { OnLoadingFinished(); }

    virtual void OnPauseClicked();
    void OnEntryChanged();
    void OnLoadingStarted();
    void OnLoadingFinished();
    void UpdateEntries();

    // Both texts begin as dashes, so the window has something to show before the first entry is
    // known.
    CString m_nowPlaying = "----";
    CString m_nextUp = "----";
    // These use CJukeboxButton instead of CButton so that Space still reaches the window's own
    // OnKeyDown while a button has the focus.
    CJukeboxButton m_btnPause;
    CJukeboxButton m_btnCancel;
    CStatic m_loading;

private:
    // Private, so outside code has to go through Instance(), which keeps a second window from
    // being made.
    explicit CJukeboxFloating(CWnd* pParent);
    QPoint m_lastCursor;
};

} // namespace bv
