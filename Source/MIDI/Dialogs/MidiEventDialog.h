// The MIDI event dialog: one in-place editor per parameter of the event,
// each under the label the event gives it; OK applies the values as one
// "Change midi event" step, Delete ends with 2016 for the caller to delete
// the event.
#pragma once

#include "Controls/Button.h"
#include "Controls/Static.h"
#include "Dialog.h"

#include <array>
#include <vector>

namespace Ui {
class CMidiEventDialog;
} // namespace Ui

namespace bv {

class CMidi;
class CMidiParam;
class CMidiTrackEvent;
class EditTransaction;

// End code of the Delete button.
inline constexpr INT_PTR kMidiEventDialogDelete = 2016;

class CMidiEventDialog : public CDialog
{
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 20600;
    static constexpr int IDC_DELETE = 2016;
    // Label and frame ids of the parameter indexes 1-9.
    static constexpr std::array<int, 9> kLabelIds = {20883, 20962, 20881, 20886, 20965, 20967, 20969, 20971, 20973};
    static constexpr std::array<int, 9> kFrameIds = {20960, 20961, 20963, 20964, 20966, 20968, 20970, 20972, 20974};
    static constexpr int kParamCount = 10;

    CMidiEventDialog(CMidiTrackEvent* pEvent, CWnd* pParent, BOOL bShowDelete);
    ~CMidiEventDialog() override;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDelete();

    // The editor of a parameter index (null where there is none).
    CWnd* GetEditor(int nIndex) const;

    CMidiTrackEvent* m_event;
    // 1 notated times, any other value played ones.
    int m_timeMode = 1;
    std::vector<CWnd*> m_editors;
    std::vector<CMidiParam*> m_params;
    BOOL m_showDelete;
    CButton m_btnDelete;
    std::array<CStatic, 9> m_labels;
    std::array<CStatic, 9> m_frames;

private:
    BVQtDialog* CreateDialogUI();
    void ReleaseEditors();
};

// Runs the event dialog on an event with the caller's open transaction, if
// any (for instance the one that has just inserted the event). OK ends
// that transaction and the views get hint 0; Cancel cancels it; Delete
// (offered only for a program change with its own program when
// bOfferDelete) cancels it and deletes the event in one "Delete midi event"
// group. Answers the dialog's end code.
INT_PTR EditMidiEventDialog(CMidi* pMidi, CMidiTrackEvent* pEvent, CWnd* pParent, EditTransaction* pTransaction,
                            bool bOfferDelete, int nTimeMode = 1);

} // namespace bv
