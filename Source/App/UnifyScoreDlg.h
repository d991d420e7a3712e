// The dialog that chooses what "Unify Score" unifies and on what basis.
#pragma once

#include "Controls/Button.h"
#include "Dialog.h"
#include "UnifySeams.h"

namespace bv {

class CDataExchange;

class CUnifyScoreDlg : public CDialog
{
    DECLARE_DYNAMIC(CUnifyScoreDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 157;

    // Control ids.
    static constexpr int IDC_UNIFY_KEYS = 1040;
    static constexpr int IDC_UNIFY_TIMES = 1041;
    static constexpr int IDC_UNIFY_CLEFS = 1042;
    static constexpr int IDC_UNIFY_SPACING = 1043;
    static constexpr int IDC_KEY_BASIS = 1056;
    static constexpr int IDC_SPACING_BASIS = 1058;
    static constexpr int IDC_PARSE_FOR_CHANGES = 1158;
    static constexpr int IDC_DO_NOT_LAUNCH = 1182;

    explicit CUnifyScoreDlg(CWnd* pParent = nullptr);
    ~CUnifyScoreDlg() override;

    BOOL OnInitDialog() override;
    virtual void OnUnifyOptionClicked();
    virtual void OnDoNotLaunchClicked();

    // Check boxes 1040, 1042, 1043 and the two radio pairs follow the flags.
    void ApplyEnablingRule();

    int m_nDoNotLaunch = 0;
    UnifyOptionBlock m_options;
    CButton m_btnKeyBasis;
    CButton m_btnSpacingBasis;
    CButton m_btnParseForChanges;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    BVQtDialog* CreateDialogUI();
};

} // namespace bv
