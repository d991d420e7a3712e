// The MIDI console: the mixer window of a score document's sequence, with
// one channel strip per (track, instrument) pair, the master volume, the
// global transposition, the tempo, the play position and the transport.
// At most one exists; a hidden view on the shown document brings it the
// document's updates.
#pragma once

#include "Controls/Button.h"
#include "Controls/ComboBox.h"
#include "Controls/ScrollBar.h"
#include "Controls/Static.h"
#include "Dialog.h"
#include "MIDI/Dialogs/ConsoleControls.h"
#include "MIDI/Dialogs/ConsoleStrips.h"
#include "MIDI/Views/MidiView.h"
#include "View.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class CMidiConsole;
}

namespace bv {

class CBrevisto4Doc;
class CMidi;
struct ScoreDocumentCommandHooks;
class CMidiConsole;
class IMidiDocument;

// The hidden view through which the console hears of its document.
class CMidiConsoleViewProxy : public QWidget, public CView, public CMidiView
{
    Q_OBJECT
    DECLARE_DYNAMIC(CMidiConsoleViewProxy)
    DECLARE_MESSAGE_MAP()

public:
    CMidiConsoleViewProxy();
    ~CMidiConsoleViewProxy() override;

    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnDraw(CDC* pDC) override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    CMidi* GetMidi() override;
    void Update(CView* pSender, LPARAM lHint, CObject* pHint) override;
};

class CMidiConsole : public CDialog
{
    Q_OBJECT

public:
    static constexpr UINT IDD = 20609;
    static constexpr int IDC_MUTE_HEADER = 21031;
    static constexpr int IDC_CHANNEL_HEADER = 1129;
    static constexpr int IDC_POSITION_TEXT = 1128;
    static constexpr int IDC_VOLUME_TEXT = 1118;
    static constexpr int IDC_TEMPO = 2109;
    static constexpr int IDC_TEMPO_TEXT = 1125;
    static constexpr int IDC_RESTORE = 20994;
    static constexpr int IDC_REWIND = 20983;
    static constexpr int IDC_STOP = 20984;
    static constexpr int IDC_PLAY = 20985;
    static constexpr int IDC_VOLUME = 20888;
    static constexpr int IDC_POSITION = 21103;
    static constexpr int IDC_TRANSPOSE = 21129;
    static constexpr int IDC_LOCK = 21033;
    // The scroll bars' ids once their faders doubled them.
    static constexpr int kVolumeFaderId = 2 * IDC_VOLUME;
    static constexpr int kPositionFaderId = 2 * IDC_POSITION;

    explicit CMidiConsole(CMidi* pMidi = nullptr, CWnd* pParent = nullptr);
    ~CMidiConsole() override;

    // The console, or null.
    static CMidiConsole* GetInstance();
    // Forwards a notification to the console, if any.
    static void Notify(IMidiDocument* pDoc, int nCode, LPARAM lData);
    // A console over the document's sequence, created and shown (the
    // document's console command).
    static void Open(CBrevisto4Doc* pDoc);
    // A frame of the document became active: a following console that is
    // hidden or shows another sequence closes and opens again on it.
    static void FollowDocument(CBrevisto4Doc* pDoc);
    // The positions skipped after a seek (process-wide).
    static int& PositionSkipCount();

    void SetMidi(CMidi* pMidi);
    CMidi* GetMidi() const { return m_pMidi; }
    // The view proxy belongs to the document (never while it is being
    // added or moved).
    bool IsProxyOf(const CDocument* pDoc) const;
    // The proxy's document goes away: the console never keeps its sequence.
    static void OnProxyDocumentGone(CDocument* pDoc);
    CMidiConsoleViewProxy* GetViewProxy() const { return m_pViewProxy; }
    CTrPlDlg& GetStripContainer() { return m_strips; }
    BVQtMidiConsoleChannelsWidget* GetChannelsWidget() const;
    Ui::CMidiConsole* Form() const;
    int GetMasterVolumePort() const;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnClose() override;
    void OnDestroy() override;
    void OnMove(int x, int y) override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    void OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // Escape closes the console through the document's console command.
    void OnCancel() override;

    void OnNotify(IMidiDocument* pDoc, int nCode, LPARAM lData);
    void RefreshAll();
    void UpdateTransportButtons();
    void UpdatePlayPosition();
    BOOL UpdateTempo();
    BOOL UpdateMasterVolume();
    BOOL SetMasterVolume(int nPercent);
    void ShowTempo(double dTempo);

    virtual void OnPlay();
    virtual void OnRewind();
    virtual void OnStop();
    virtual void Close();
    virtual void OnTransposeAll();
    virtual void OnRestoreDefaults();
    virtual void OnSetDefaultTempo();
    virtual void OnLockChannels();

    CStatic m_muteHeader;
    CStatic m_channelHeader;
    CStatic m_positionText;
    CStatic m_volumeText;
    CButton m_tempoButton;
    CStatic m_tempoText;
    CMCButton m_stopButton;
    CMCButton m_rewindButton;
    CMCButton m_playButton;
    CLScroll m_positionFader;
    CScrollBar m_volumeBar;
    CMCScrollBar m_volumeFader;
    CScrollBar m_positionBar;
    CComboBox m_transposition;
    CButton m_lockButton;
    std::uint8_t m_bFollowActiveDocument = 1;

private:
    BVQtDialog* CreateDialogUI();
    CBrevisto4Doc* Document() const;
    void SavePosition();
    void ShowPosition(int nTime);
    void PostSizeConstraints();

    void AttachProxy();

    CMidi* m_pMidi = nullptr;
    bool m_bAttaching = false;
    bool m_bClosing = false;
    CTrPlDlg m_strips;
    int m_bDragging = 0;
    double m_dMasterVolume = 100.0;
    double m_dTempo = 120.0;
    int m_bReady = 0;
    CMidiConsoleViewProxy* m_pViewProxy = nullptr;
    std::shared_ptr<CMidiConsole> m_self;
};

// The application's routing of the sequencer's notification messages; the
// console hands every message to it first. Returns the router it replaces.
using MidiNotificationRouter = std::function<LRESULT(MSG* pMsg)>;
MidiNotificationRouter SetMidiNotificationRouter(MidiNotificationRouter router);

// Fills the document's console entries with the console.
void RegisterMidiConsoleHooks(ScoreDocumentCommandHooks& hooks);

} // namespace bv
