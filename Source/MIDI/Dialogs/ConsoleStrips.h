// The channel strips of the MIDI console: one row of controls per (track,
// instrument) pair of a sequence, and the container that builds them into
// the console's strip area and passes state changes to them.
#pragma once

#include "Controls/ComboBox.h"
#include "Controls/Edit.h"
#include "Controls/ScrollBar.h"
#include "Controls/Static.h"
#include "MIDI/Dialogs/ConsoleControls.h"
#include "Wnd.h"

#include <memory>
#include <vector>

class QWidget;

namespace Ui {
class CTrPlayCtrls;
}

namespace bv {

class BVQtMidiConsoleChannelsWidget;
class CMidi;
class CMidiInstrument;
class CMidiTrack;
class CTrPlDlg;

// Column kinds of a strip.
enum StripColumn : int
{
    kStripTrack = 0,
    kStripVoice = 1,
    kStripNameLabel = 2,
    kStripNameEdit = 3,
    kStripNameSelector = 4,
    kStripChannel = 5,
    kStripPort = 6,
    kStripLock = 7,
    kStripProgram = 8,
    kStripMute = 9,
    kStripSolo = 10,
    kStripVolume = 11,
    kStripVolumeText = 12,
    kStripPan = 13,
    kStripPanText = 14,
    kStripTransposition = 15,
    kStripColumns = 16
};

struct StripColumnEntry
{
    int nKind = -1;
    int nOffset = 0;
};

class CTrPlayCtrls
{
public:
    static constexpr int kBaseId = 21200;

    CTrPlayCtrls(int nRow, BVQtMidiConsoleChannelsWidget* pArea);
    ~CTrPlayCtrls();
    CTrPlayCtrls(const CTrPlayCtrls&) = delete;
    CTrPlayCtrls& operator=(const CTrPlayCtrls&) = delete;

    BOOL Init(int nBaseId, CTrPlDlg* pContainer, CMidiTrack* pTrack, CMidiInstrument* pInstrument,
              const StripColumnEntry* pColumns, int nColumns);
    void Connect();
    BOOL RefreshColumns(int nFirst, int nLast);
    // Every strip whose instrument shares the channel and port (all when
    // null) refreshes the columns.
    static BOOL RefreshStrips(CMidiInstrument* pInstrument, int nFirst, int nLast);
    static BOOL RefreshTrackStrips(CMidiTrack* pTrack, CMidiInstrument* pInstrument, int nFirst, int nLast);
    BOOL OnControl(int nKind, int nCode, int nPosition, BOOL bApply);
    void EnableTransposition(BOOL bDisable);

    // The strips of the process, newest first.
    static CTrPlayCtrls* First();
    CTrPlayCtrls* Next() const { return m_pNext; }

    CMidiTrack* GetTrack() const { return m_pTrack; }
    CMidiInstrument* GetInstrument() const { return m_pInstrument; }
    int GetRow() const { return m_nRow; }
    bool IsScoreLinked() const;
    Ui::CTrPlayCtrls& Form() { return *m_pForm; }

    bool SetController(int nTime, int nController, int nValue);
    void UpdateDocumentViews();
    void OnVoiceBox();
    void FillPrograms();
    void FillPartNames();
    bool ApplyPartName(const CString& strText);

private:
    void SetOptionImages(CMCCheckBox& box, bool bSolo);
    CMidi* Sequence() const;
    bool IsPlaying() const;
    void AfterOutputChange(bool bWasPercussion);
    // Sends all notes off and the lock bits to the muted instruments in use,
    // the set-up to the others when asked.
    void ResendMutes(bool bSetupOthers);

    CTrPlayCtrls* m_pNext = nullptr;
    CTrPlayCtrls* m_pPrevious = nullptr;
    CMidiTrack* m_pTrack = nullptr;
    CMidiInstrument* m_pInstrument = nullptr;
    CTrPlDlg* m_pContainer = nullptr;
    StripColumnEntry m_columns[kStripColumns];
    int m_nBaseId = kBaseId;
    CStatic m_trackLabel;
    CChanBox m_voiceBox;
    CStatic m_nameLabel;
    CEdit m_nameEdit;
    CComboBox m_nameSelector;
    CMCCheckBox m_mute;
    CMCCheckBox m_solo;
    CMCCheckBox m_lock;
    CScrollBar m_volumeBar;
    CMCScrollBar m_volumeFader;
    CScrollBar m_panBar;
    CMCScrollBar m_panFader;
    CStatic m_volumeText;
    CStatic m_panText;
    CComboBox m_portSelector;
    CComboBox m_channelSelector;
    CComboBox m_programSelector;
    CComboBox m_transpositionSelector;
    Ui::CTrPlayCtrls* m_pForm = nullptr;
    // Holds the form's widgets until they move into the grid; the ones never
    // placed go with it.
    std::unique_ptr<QWidget> m_pHolder;
    BVQtMidiConsoleChannelsWidget* m_pArea = nullptr;
    int m_nRow = 0;
};

class CTrPlDlg : public CWnd
{
    DECLARE_DYNAMIC(CTrPlDlg)

public:
    explicit CTrPlDlg(CMidi* pMidi = nullptr);
    ~CTrPlDlg() override;

    void SetMidi(CMidi* pMidi) { m_pMidi = pMidi; }
    CMidi* GetMidi() const { return m_pMidi; }
    virtual BOOL BuildStrips();
    void OnDestroy() override;
    void SetPlayRecording(BOOL bFlag);

    const std::vector<CTrPlayCtrls*>& GetStrips() const { return m_strips; }
    BVQtMidiConsoleChannelsWidget* GetArea() const;

private:
    CMidi* m_pMidi = nullptr;
    std::vector<CTrPlayCtrls*> m_strips;
    StripColumnEntry m_columns[kStripColumns];
    BOOL m_bPlayRecording = FALSE;
};

} // namespace bv
