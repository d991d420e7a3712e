// "Repeats": on which passes (1-8) of a repeated section an alternative
// ending is played.
#pragma once

#include "Dialog.h"

#include <cstdint>

namespace bv {

class CDataExchange;

class CAltEndRepDlg : public CDialog
{
    DECLARE_DYNAMIC(CAltEndRepDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 215;
    // Check boxes 1040-1047 for passes 1-8.
    static constexpr int IDC_FIRST_PASS = 1040;

    explicit CAltEndRepDlg(CWnd* pParent = nullptr);
    ~CAltEndRepDlg() override;

    // Bit i: played on pass i + 1; bits above 7 are kept.
    std::uint32_t m_nPasses = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

} // namespace bv
