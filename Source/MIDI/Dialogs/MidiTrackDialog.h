// "Track Properties" of one MIDI track: its name, and deleting it,
// appending a new track to its part, or opening a piano roll or an event
// list on it. Every change is applied (undoably) before the dialog ends.
#pragma once

#include "Controls/Button.h"
#include "Controls/Edit.h"
#include "Dialog.h"

namespace Ui {
class CMidiTrackDialog;
} // namespace Ui

namespace bv {

class CMidiTrack;
class EditTransaction;

class CMidiTrackDialog : public CDialog
{
public:
    static constexpr UINT IDD = 20594;
    static constexpr int IDC_NEW_TRACK = 20484;
    static constexpr int IDC_DELETE_TRACK = 20485;
    static constexpr int IDC_PIANO_ROLL = 20486;
    static constexpr int IDC_EVENT_LIST = 20487;
    static constexpr int IDC_NAME = 20928;
    static constexpr int IDC_NAME_LABEL = 20929;

    explicit CMidiTrackDialog(CWnd* pParent);
    ~CMidiTrackDialog() override;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    virtual void OnDeleteTrack();
    virtual void OnNewTrack();
    virtual void OnPianoRoll();
    virtual void OnEventList();
    virtual void SelectAllName();

    CButton m_btnPianoRoll;
    CButton m_btnNewTrack;
    CButton m_btnEventList;
    CButton m_btnDeleteTrack;
    CEdit m_editName;
    CString m_strName;
    CMidiTrack* m_pTrack = nullptr;
    EditTransaction* m_pTransaction = nullptr;

private:
    BVQtDialog* CreateDialogUI();
    void OpenTrackView(int nKind);
};

} // namespace bv
