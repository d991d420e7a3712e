// Spin controls: CSpinButtonCtrl over a QSpinBox (its value optionally
// mirrored into a buddy window's text) and CDoubleSpinButtonCtrl over a
// QDoubleSpinBox.
#pragma once

#include "Wnd.h"

class QSpinBox;
class QDoubleSpinBox;

namespace bv {

// Commands that step a spin control up and down.
constexpr UINT ID_SPIN_STEP_UP = 11024;
constexpr UINT ID_SPIN_STEP_DOWN = 11025;

class CSpinButtonCtrl : public CWnd
{
    DECLARE_DYNCREATE(CSpinButtonCtrl)
    DECLARE_MESSAGE_MAP()

public:
    CSpinButtonCtrl();
    // Clears the buddy, then destroys the window.
    ~CSpinButtonCtrl() override;

    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    virtual BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    CWnd* GetBuddy() const { return m_pBuddy; }
    // Returns the previous buddy.
    CWnd* SetBuddy(CWnd* pWndBuddy);

    // With a buddy: the buddy's text read as a decimal integer, which the
    // spin box then takes.
    int GetPos();
    // Returns the previous value.
    int SetPos(int nPos);
    void GetRange(int& lower, int& upper) const;
    void GetRange32(int& lower, int& upper) const { GetRange(lower, upper); }
    // Both taken as 16-bit signed numbers.
    void SetRange(int nLower, int nUpper);
    // upper < lower runs the control backwards (a step up lowers the value).
    void SetRange32(int nLower, int nUpper);

    void OnStepUp();
    void OnStepDown();

    BOOL CreateWidget(QWidget* pParentWidget, const CRect& rect, DWORD dwStyle, LPCSTR lpszWindowName,
                      UINT nID) override;

    static void RegisterControlClass();

    CWnd* m_pBuddy = nullptr;

private:
    QSpinBox* SpinBox() const;
};

class CDoubleSpinButtonCtrl : public CWnd
{
    DECLARE_DYNCREATE(CDoubleSpinButtonCtrl)

public:
    CDoubleSpinButtonCtrl();
    ~CDoubleSpinButtonCtrl() override;

    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    virtual BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    double GetValue() const;
    // Returns the previous value truncated toward zero.
    double SetValue(double value);
    void SetRange(double lower, double upper);

    BOOL CreateWidget(QWidget* pParentWidget, const CRect& rect, DWORD dwStyle, LPCSTR lpszWindowName,
                      UINT nID) override;

private:
    QDoubleSpinBox* SpinBox() const;
};

} // namespace bv
