// The welcome dialog shown at start-up: a banner, links to the online help
// and "Don't show this window again".
#pragma once

#include "Dialog.h"

#include <QString>

namespace bv {

class CWelcomeDlg : public CDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 648006;

    explicit CWelcomeDlg(CWnd* pParent = nullptr);
    ~CWelcomeDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;

    // False once the user ticked the check box and pressed OK.
    bool GetShowAgain() const { return m_bShowAgain; }

    // ":/logo/WelcomeBanner_<code>.svg" for the current interface language;
    // empty when the language has no code.
    static QString BannerPath();

private:
    BVQtDialog* CreateDialogUI();

    bool m_bShowAgain = true;
};

} // namespace bv
