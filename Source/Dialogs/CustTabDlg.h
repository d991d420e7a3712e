// "Custom tabulature": the string count (1 to 20) and the open-string note
// of each string of a tablature staff, with tablature templates to load and
// save. Record in, record out: the dialog changes no score.
#pragma once

#include "AfxString.h"
#include "Controls/ComboBox.h"
#include "Controls/SpinButtonCtrl.h"
#include "Controls/Static.h"
#include "Dialog.h"
#include "IO/TabTemplateStore.h"
#include "TemplateDialogs.h"

#include <array>
#include <cstdint>

namespace bv {

class CDataExchange;

struct CustomTabTuning
{
    static constexpr int kMaxStrings = 20;
    // String 1 (the top tablature line) first.
    std::array<std::int32_t, kMaxStrings> notes{};
    // Strings in use, 1 to 20; notes beyond it are kept.
    std::int32_t nStringCount = 0;
};

// Six strings 76, 71, 67, 62, 57, 52; strings 7 to 20 at 64.
void InitDefaultTablatureTuning(CustomTabTuning& tuning);

class CCustTabLoadTemplateDlg : public CLoadTemplateDlg
{
public:
    explicit CCustTabLoadTemplateDlg(CWnd* pParentWnd = nullptr) : CLoadTemplateDlg(pParentWnd) {}
    BOOL OnInitDialog() override;

    TabTemplateStore m_store;
};

class CCustTabSaveTemplateDlg : public CSaveTemplateDlg
{
public:
    explicit CCustTabSaveTemplateDlg(CWnd* pParentWnd = nullptr) : CSaveTemplateDlg(pParentWnd) {}
    BOOL OnInitDialog() override;
};

class CCustTabDlg : public CDialog
{
    DECLARE_DYNAMIC(CCustTabDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 366;
    static constexpr int IDC_NAME = 1172;
    static constexpr int IDC_COUNT = 2172;
    static constexpr int IDC_SPIN = 2173;
    static constexpr int IDC_SAVE = 2174;
    static constexpr int IDC_LOAD = 2178;
    static constexpr int IDC_FIRST_COMBO = 12101;
    static constexpr int IDC_FIRST_LABEL = 12201;
    static constexpr UINT_PTR kNoteTimer = 1;
    static constexpr UINT kNoteTimerPeriod = 200;

    explicit CCustTabDlg(CWnd* pParent = nullptr);
    ~CCustTabDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnTimer(UINT_PTR nIDEvent) override;

    virtual void OnStringCountChanged();
    virtual void OnLoadTemplate();
    virtual void OnSaveTemplate();
    virtual void OnStringNoteChanged();

    // Names the template matching the count and notes (or none).
    void UpdateTemplateName();

    CustomTabTuning m_tuning;
    TabTemplateStore m_store;
    std::array<CComboBox, CustomTabTuning::kMaxStrings> m_comboStrings;
    std::array<CStatic, CustomTabTuning::kMaxStrings> m_labelStrings;
    CSpinButtonCtrl m_spinCount;
    CStatic m_labelName;
    bool m_bInitialized = false;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    BVQtDialog* CreateDialogUI();
    void ShowStrings();
};

} // namespace bv
