// "Go To ...": the kind of location (page or measure; the score-part kind
// exists but is never offered) and its number within the caller's range,
// optionally in a new view. The chosen kind is kept for the process.
#pragma once

#include "Controls/Static.h"
#include "Dialog.h"

#include <functional>

namespace bv {

class CDataExchange;

// Draws the line from the number towards the chosen location button.
class CGoToCtrl : public CStatic
{
    DECLARE_MESSAGE_MAP()

public:
    CGoToCtrl();
    ~CGoToCtrl() override;

    void OnDraw(CDC* pDC) override;

    int m_nSelected;
    // The connector of the dialog, drawn in this control's coordinates.
    std::function<void(CDC*)> m_drawConnector;
};

class CGotoDlg : public CDialog
{
    DECLARE_DYNAMIC(CGotoDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 158;
    static constexpr int IDC_PART = 1056;
    static constexpr int IDC_PAGE = 1057;
    static constexpr int IDC_MEASURE = 1058;
    static constexpr int IDC_FRAME = 1090;
    static constexpr int IDC_NUMBER_LABEL = 1088;
    static constexpr int IDC_RANGE = 1089;
    static constexpr int IDC_SPIN = 1168;
    static constexpr int IDC_NUMBER = 1152;
    static constexpr int IDC_NEW_VIEW = 1040;

    explicit CGotoDlg(CWnd* pParent = nullptr);
    ~CGotoDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnLocationClicked(UINT nID);
    void OnPaint() override;

    int m_nMax[3];
    int m_nMin[3];
    int m_nNumber[3];
    int m_bNewView;
    CGoToCtrl m_goToCtrl;

    // The kind last chosen: 0 score part, 1 page, 2 measure.
    static int s_nLastKind;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void PreSubclassWidget() override;

private:
    BVQtDialog* CreateDialogUI();
    void BindPaintFrame();
    void ShowRange(int nKind);
    void StoreNumber();
    void ShowNumber(int nKind);
    // The connector from the checked button to the number label, in the
    // paint frame's coordinates.
    void DrawConnector(CDC* pDC);
};

} // namespace bv
