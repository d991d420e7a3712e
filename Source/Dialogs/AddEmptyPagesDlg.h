// "Add empty pages" (how many empty systems of how many measures to append
// to the current part) and "Part Name". Values only.
#pragma once

#include "Controls/SpinButtonCtrl.h"
#include "Dialog.h"

namespace bv {

class CDataExchange;

class CAddEmptyPagesDlg : public CDialog
{
    DECLARE_DYNAMIC(CAddEmptyPagesDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 345;
    static constexpr int IDC_SYSTEMS_SPIN = 1168;
    static constexpr int IDC_SYSTEMS = 1185;
    static constexpr int IDC_MEASURES_SPIN = 1170;
    static constexpr int IDC_MEASURES = 1162;

    explicit CAddEmptyPagesDlg(CWnd* pParent = nullptr);
    ~CAddEmptyPagesDlg() override;

    BOOL OnInitDialog() override;

    int m_nSystems = 3;
    int m_nMeasures = 3;
    CSpinButtonCtrl m_spinSystems;
    CSpinButtonCtrl m_spinMeasures;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

class CPartNameDlg : public CDialog
{
    DECLARE_DYNAMIC(CPartNameDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 160;
    static constexpr int IDC_NAME = 1152;
    static constexpr int kMaxNameLength = 64;

    explicit CPartNameDlg(CWnd* pParent = nullptr);
    ~CPartNameDlg() override;

    CString m_strPartName;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

} // namespace bv
