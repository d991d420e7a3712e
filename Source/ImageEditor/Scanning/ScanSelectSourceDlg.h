// The "Select Source" dialog: picks the scanner to remember; and the
// trailing-dots animation of the scanning dialogs' status texts.
#pragma once

#include "Dialog.h"

namespace bv {

class CScanSelectSourceDlg : public CDialog
{
    DECLARE_DYNAMIC(CScanSelectSourceDlg)

public:
    static constexpr UINT_PTR kAnimationTimer = 8;

    explicit CScanSelectSourceDlg(CWnd* pParent = nullptr);
    ~CScanSelectSourceDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnDestroy() override;

    void RefreshList();
    void FillDeviceList();
    void OnDeviceListRefreshed();

    // Asks 8 bits per pixel of the scanner and runs the dialog on the main
    // window; true when it ended with OK.
    static bool RunSelectSourceDialog();

private:
    BVQtDialog* CreateDialogUI();
};

// Moves every '.' of a text ending in '.' to its end, one more each call
// (modulo n, at least one).
CString CycleTrailingDots(const CString& text, int n);

// Whether the scanner service answered.
bool IsScanningAvailable();

// Registers the scanning layer with the application.
void RegisterScanningServices();

} // namespace bv
