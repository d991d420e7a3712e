// The About box: banner, version and the maker's contact block. Opened at
// start-up it closes itself after 15 seconds (window timer 19).
#pragma once

#include "Dialog.h"

#include <QString>

namespace bv {

class CAboutDlg : public CDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 100;
    static constexpr UINT_PTR ID_AUTOCLOSE_TIMER = 19;
    static constexpr UINT AUTOCLOSE_MS = 15000;

    explicit CAboutDlg(BOOL bAutoClose = FALSE, CWnd* pParent = nullptr);
    ~CAboutDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnTimer(UINT_PTR nIDEvent) override;

    bool IsAutoClose() const { return m_bAutoClose; }

    // ":/logo/AboutBanner_<code>.png" for the current interface language;
    // empty when the language has no code.
    static QString BannerPath();

private:
    BVQtDialog* CreateDialogUI();

    bool m_bAutoClose;
};

} // namespace bv
