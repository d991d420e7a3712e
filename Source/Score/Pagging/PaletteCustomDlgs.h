// The custom pop-ups of the palettes: small tool windows that give the
// Multiple-measure Rest its measure count, the custom Time Signature its
// numerator and denominator and the Custom Rhythmic Group its divisions and
// value. Each change reaches the palette tool manager's custom values at
// once.
#pragma once

#include "Controls/SpinButtonCtrl.h"
#include "Dialog.h"

class QSpinBox;

namespace bv {

class CDataExchange;

// Control ids of the pop-ups: the spin boxes' line edits and the spin boxes.
inline constexpr int kPopupFirstEdit = 1152;
inline constexpr int kPopupSecondEdit = 1153;
inline constexpr int kPopupFirstSpin = 1168;
inline constexpr int kPopupSecondSpin = 1169;

class CPalCustomRestDlg : public CDialog
{
    Q_OBJECT
    DECLARE_DYNAMIC(CPalCustomRestDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 146;

    explicit CPalCustomRestDlg(CWnd* pParent = nullptr);
    ~CPalCustomRestDlg() override;

    // Tool window; the spin runs from 1 to 127 with its line edit as buddy.
    BOOL OnInitDialog() override;
    // Reads the controls back and, for the manager's pop-up, updates the
    // custom values.
    void OnValueChanged(int nValue);

    QSpinBox* GetSpinBox() const;

    int m_nCount = 0;
    CSpinButtonCtrl m_spinCount;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

class CPalCustomTimeSignatureDlg : public CDialog
{
    Q_OBJECT
    DECLARE_DYNAMIC(CPalCustomTimeSignatureDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 147;

    explicit CPalCustomTimeSignatureDlg(CWnd* pParent = nullptr);
    ~CPalCustomTimeSignatureDlg() override;

    // Tool window; both spins run from 1 to 64.
    BOOL OnInitDialog() override;
    // nSpin 0 numerator, 1 denominator. An odd denominator other than 1
    // moves on to the next even value in the direction it went.
    void OnValueChanged(int nSpin, int nValue);

    QSpinBox* GetSpinBox(int nSpin) const;

    int m_nNumerator = 0;
    int m_nDenominator = 0;
    CSpinButtonCtrl m_spinNumerator;
    CSpinButtonCtrl m_spinDenominator;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

class CPalCustomRhytmicGroupDlg : public CDialog
{
    Q_OBJECT
    DECLARE_DYNAMIC(CPalCustomRhytmicGroupDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 148;

    explicit CPalCustomRhytmicGroupDlg(CWnd* pParent = nullptr);
    ~CPalCustomRhytmicGroupDlg() override;

    // Tool window; both spins run from 1 to 64.
    BOOL OnInitDialog() override;
    void OnValueChanged(int nValue);

    QSpinBox* GetSpinBox(int nSpin) const;

    int m_nDivisions = 0;
    int m_nValue = 0;
    CSpinButtonCtrl m_spinDivisions;
    CSpinButtonCtrl m_spinValue;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

} // namespace bv
