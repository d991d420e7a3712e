// "Format Score": indent of the first line, bars per line, staff and line
// spacing, spacing of every bar and the scale of the whole score, collected
// for the editing context to apply. Also run hidden to find the scale that
// fits the pages.
#pragma once

#include "Controls/SpinButtonCtrl.h"
#include "Dialog.h"

#include <cstdint>

namespace bv {

class CDataExchange;

class CFormatScoreDlg : public CDialog
{
    DECLARE_DYNAMIC(CFormatScoreDlg)

public:
    static constexpr UINT IDD = 346;
    static constexpr int kEndFitToPage = 10;

    explicit CFormatScoreDlg(CWnd* pParent = nullptr);
    ~CFormatScoreDlg() override;

    BOOL OnInitDialog() override;
    // Refuses a scale whose lengths would leave the 32-bit range.
    void OnOK() override;

    void UpdateControls();
    void OnCheckChanged();
    void OnFindOptimal();
    // Scale checked at the optimal percent, as the hidden run needs.
    void PrepareAutoScale();

    int m_measuresPerSystem = 0;
    int m_setMeasures = 0;
    int m_applyPunctuation = 0;
    int m_setupIndents = 0;
    int m_setupSpacing = 0;
    int m_scaleScore = 0;
    CString m_unitText = "mm";
    double m_betweenSystems = 0;
    double m_belowStaff = 0;
    double m_overStaff = 0;
    double m_indent = 0;
    int m_scalePercent = 100;
    int m_optimalPercent = 100;
    // The largest length the scale multiplies; 0 when unknown.
    std::int64_t m_nLargestLength = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    BVQtDialog* CreateDialogUI();

    CSpinButtonCtrl m_spinMeasures;
    CSpinButtonCtrl m_spinScale;
};

} // namespace bv
