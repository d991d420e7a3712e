// "Select": marks the events of chosen tracks, time span and voices (or
// channels) of a sequence as its range selection. OK applies it.
#pragma once

#include "Controls/Button.h"
#include "Controls/Edit.h"
#include "Controls/ListBox.h"
#include "Controls/ScrollBar.h"
#include "Dialog.h"
#include "MIDI/ColorPickers.h"

namespace Ui {
class CMidiSelectionDialog;
} // namespace Ui

namespace bv {

class CMidi;
class CMidiTrack;
class CMidiView;

class CMidiSelectionDialog : public CDialog
{
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 20611;
    static constexpr int IDC_ALL = 20483;
    static constexpr int IDC_FROM = 21006;
    static constexpr int IDC_TO = 21007;
    static constexpr int IDC_FROM_BAR = 21008;
    static constexpr int IDC_TO_BAR = 21009;
    static constexpr int IDC_TRACKS = 21010;
    static constexpr int IDC_FULL_TIME = 21011;
    static constexpr int IDC_TRACKS_ALL = 21012;
    static constexpr int IDC_VOICES_ALL = 21013;
    static constexpr int IDC_VOICES = 21014;

    CMidiSelectionDialog(CMidi* pMidi, CWnd* pParent);
    ~CMidiSelectionDialog() override;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnVScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;

    virtual void OnSelectAll();
    virtual void OnFromFocusIn();
    virtual void OnFromChanged();
    virtual void OnFromFocusOut();
    virtual void OnToFocusIn();
    virtual void OnToChanged();
    virtual void OnToFocusOut();
    virtual void OnFullTimeToggled();
    virtual void OnTracksAllToggled();
    virtual void OnTracksSelChanged();
    virtual void OnVoicesSelChanged();
    virtual void OnVoicesAllToggled();

    void ShowFrom();
    void ShowTo();
    void SyncControls();

    CButton m_checkVoicesAll;
    CColorListBox m_listVoices;
    CScrollBar m_scrollFrom;
    CScrollBar m_scrollTo;
    CButton m_checkTracksAll;
    CButton m_checkFullTime;
    CEdit m_editFrom;
    CEdit m_editTo;
    CString m_strFrom;
    CString m_strTo;
    CListBox m_listTracks;
    BOOL m_bTracksAll = FALSE;
    BOOL m_bFullTime = FALSE;
    BOOL m_bVoicesAll = FALSE;
    CMidi* m_pMidi;
    CMidiTrack* m_pInitialTrack = nullptr;
    int m_nFrom = -1;
    int m_nTo = -1;
    int m_nEarliest = -1;
    int m_nLatest = -1;
    int m_nVoiceMask = -1;

private:
    BVQtDialog* CreateDialogUI();
    CMidiView* ParentMidiView() const;
    // The typed text: a valid time is taken, else the keystroke is undone.
    void TakeTyped(CEdit& edit, int& nTime);
    // Leaving an edit: the parsed time, snapped and clamped; -1 when invalid.
    int LeftTime(CEdit& edit);
    int Clamp(int nTime) const;
    void ShowTime(CEdit& edit, int nTime);
    // Sets from or to; the other follows when the span would turn round.
    void SetSpanEnd(bool bFrom, int nTime);
    void SelectAllTracks(bool bSelect);

    // Set while the handlers change controls, so the controls' own
    // change signals do not run the handlers again.
    int m_nQuiet = 0;
    CMidiView* m_pParentView;
};

} // namespace bv
