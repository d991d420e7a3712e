// "Create New Event": which kind of MIDI event to insert, from the kinds
// the caller allows, and for control changes and meta events which
// controller or meta type. It only collects the choice.
#pragma once

#include "Controls/ComboBox.h"
#include "Controls/Static.h"
#include "Dialog.h"

namespace Ui {
class CNewEventDialog;
} // namespace Ui

namespace bv {

class CNewEventDialog : public CDialog
{
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 20591;
    static constexpr int IDC_TYPE_LABEL = 20878;
    static constexpr int IDC_TYPE = 20906;
    static constexpr int IDC_SUBTYPE = 20926;
    static constexpr int IDC_SUBTYPE_LABEL = 20927;

    explicit CNewEventDialog(CWnd* pParent);
    ~CNewEventDialog() override;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    virtual void OnTypeChanged();

    CStatic m_subtypeLabel;
    CComboBox m_typeCombo;
    CComboBox m_subtypeCombo;
    // Kinds that may be offered, in the bits of the event filter mask.
    WORD m_allowedKinds = 0x7FFF;
    // In: the status to preselect; out: the chosen status, 0 for none.
    int m_type = 0;
    // Out: the controller number or meta type, 0 for none.
    int m_subtype = 0;
    bool m_scoreLinked = false;
    bool m_conductorTrack = false;

private:
    BVQtDialog* CreateDialogUI();
    void EnableSubtype(bool bEnable);
};

} // namespace bv
