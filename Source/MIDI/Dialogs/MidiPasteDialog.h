// "Paste Special": how the MIDI clipboard is pasted into a part (added,
// replacing, making room or into a new track), into which track, how many
// times and from which time. It pastes nothing itself.
#pragma once

#include "Controls/Button.h"
#include "Controls/ComboBox.h"
#include "Controls/Edit.h"
#include "Controls/ScrollBar.h"
#include "Dialog.h"

namespace Ui {
class CMidiPasteDialog;
} // namespace Ui

namespace bv {

class CMidiPart;
class CMidiTrack;
class CMidiView;

class CMidiPasteDialog : public CDialog
{
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 20610;
    static constexpr int IDC_START_TIME = 20993;
    static constexpr int IDC_START_FROM = 20994;
    static constexpr int IDC_ALL_TO_TRACK = 20995;
    static constexpr int IDC_TRACK = 20996;
    static constexpr int IDC_ADD = 20997;
    static constexpr int IDC_REPLACE = 20998;
    static constexpr int IDC_MOVE = 20999;
    static constexpr int IDC_START_TIME_BAR = 21000;
    static constexpr int IDC_REPETITIONS = 21001;
    static constexpr int IDC_REPETITIONS_BAR = 21002;
    static constexpr int IDC_NEW = 21007;
    static constexpr UINT kMaxRepetitions = 100;

    CMidiPasteDialog(CMidiPart* pPart, CWnd* pParent);
    ~CMidiPasteDialog() override;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnVScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;

    void OnTrackModeClicked(UINT nID);
    void OnStartTimeEdited();
    void OnRepetitionsEdited();
    void OnRepetitionsFocusIn();
    void OnStartTimeFocusIn();
    void OnStartTimeFocusOut();

    CScrollBar m_scrollStartTime;
    CScrollBar m_scrollRepetitions;
    CButton m_radioStartFrom;
    CButton m_radioMode;
    CEdit m_editStartTime;
    CEdit m_editRepetitions;
    CComboBox m_comboTrack;

    CString m_startTimeText;
    UINT m_repetitions = 1;
    int m_startTime = 0;
    int m_initialStartTime = 0;
    // 0 new track, 1 add, 2 replace, 3 make room.
    int m_pasteMode = 1;
    // 0 "Start from track:", 1 "All to track:".
    int m_allToTrack = 0;
    BOOL m_trackChoiceEnabled = TRUE;
    // The preselected track; after OK the chosen one (null without one).
    CMidiTrack* m_track = nullptr;
    CMidiPart* m_part;

private:
    BVQtDialog* CreateDialogUI();
    void ShowStartTime();
    void ShowRepetitions(UINT nValue);

    CMidiView* m_pParentView;
};

} // namespace bv
