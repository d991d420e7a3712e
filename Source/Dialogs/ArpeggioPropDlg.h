// "Arpeggio properties": how much of the notes' duration the roll takes in
// playback, for this arpeggio, all of them and future files.
#pragma once

#include "Controls/SliderCtrl.h"
#include "Dialog.h"

namespace bv {

class CDataExchange;

// Application setting: the playback value new arpeggios take.
constexpr UINT kSettingArpeggioPlayback = 1062;

class CArpeggioPropDlg : public CDialog
{
    DECLARE_DYNAMIC(CArpeggioPropDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 340;
    static constexpr int IDC_SLIDER = 1156;
    static constexpr int IDC_APPLY_ALL = 1158;
    static constexpr int IDC_BACK_TO_DEFAULT = 1164;
    static constexpr int IDC_APPLY_TO_LIB = 1178;
    static constexpr int IDC_RESET_DEFAULTS = 1165;

    explicit CArpeggioPropDlg(CWnd* pParent = nullptr);
    ~CArpeggioPropDlg() override;

    BOOL OnInitDialog() override;
    virtual void OnBackToDefault();
    virtual void OnResetDefaults();

    // Playback values 0, 32, 64, 96, 128 and slider positions 0-4.
    void SetPlaybackValue(int nValue);
    int GetPlaybackValue() const;
    static int PositionOfValue(int nValue);
    static int ValueOfPosition(int nPosition);

    int m_nPosition = 0;
    int m_bApplyAll = 0;
    int m_bApplyToLib = 0;
    CSliderCtrl m_slider;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

} // namespace bv
