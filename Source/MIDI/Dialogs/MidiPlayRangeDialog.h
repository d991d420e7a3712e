// "Set Playback Range": the first and last measure playback covers and
// whether it loops, for the sequence of a score document. A modeless tool
// window; at most one is open.
#pragma once

#include "Controls/SpinButtonCtrl.h"
#include "Dialog.h"

namespace Ui {
class CMidiPlayRangeDialog;
} // namespace Ui

namespace bv {

class CMidi;

class CMidiPlayRangeDialog : public CDialog
{
    Q_OBJECT
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 168;
    static constexpr int IDC_FROM_FIRST = 1024;
    static constexpr int IDC_TO_LAST = 1025;
    static constexpr int IDC_CLOSE = 1026;
    static constexpr int IDC_CANCEL_RANGE = 1027;
    static constexpr int IDC_LOOP = 1040;
    static constexpr int IDC_FROM = 1152;
    static constexpr int IDC_TO = 1153;
    static constexpr int IDC_FROM_SPIN = 1168;
    static constexpr int IDC_TO_SPIN = 1169;

    CMidiPlayRangeDialog(CMidi* pMidi, CWnd* pParent);
    ~CMidiPlayRangeDialog() override;

    // The open dialog, or null.
    static CMidiPlayRangeDialog* GetInstance();
    // The document's play-range command: the open dialog follows the
    // sequence (true), or false when none is open.
    static bool PointInstance(CMidi* pMidi);
    // A new dialog on the heap over the sequence, created and shown.
    static void OpenInstance(CMidi* pMidi);
    static void CloseInstance();

    // Shows the sequence's range; null closes the dialog.
    BOOL SetMidi(CMidi* pMidi);
    CMidi* GetMidi() const { return m_pMidi; }

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnClose() override;
    // Escape closes the window like its close box.
    void OnCancel() override;

    virtual void OnPlay();
    virtual void OnApplyAndClose();
    virtual void OnCancelRange();
    virtual void OnFromFirst();
    virtual void OnToLast();

    // Reads the controls into the sequence's range and rewinds; FALSE with
    // nothing changed when a number is refused.
    BOOL ApplyRange();

    CMidi* m_pMidi;
    CSpinButtonCtrl m_spinTo;
    CSpinButtonCtrl m_spinFrom;
    int m_nFrom = 1;
    int m_nTo = 1;
    BOOL m_bLoop = FALSE;
    int m_nLowest = 1;
    int m_nHighest = 1;

private:
    BVQtDialog* CreateDialogUI();
    // From the sequence into the members, then the controls.
    void Load();
    void Rewind();
    bool m_bClosing = false;
};

} // namespace bv
