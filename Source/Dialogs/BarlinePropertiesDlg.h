// "Measure Properties" of a barline: invisible, page layout, repeat passes,
// playback count and splitting the system there. Values only.
#pragma once

#include "Controls/Button.h"
#include "Controls/ComboBox.h"
#include "Controls/Static.h"
#include "Dialog.h"

namespace bv {

class CDataExchange;

class CBarlinePropertiesDlg : public CDialog
{
    DECLARE_DYNAMIC(CBarlinePropertiesDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 342;
    static constexpr int IDC_INVISIBLE = 1158;
    static constexpr int IDC_PAGE_LAYOUT = 2037;
    static constexpr int IDC_REPEAT_LABEL = 2091;
    static constexpr int IDC_REPEAT = 2047;
    static constexpr int IDC_PLAYBACK_LABEL = 2092;
    static constexpr int IDC_PLAYBACK = 2036;
    static constexpr int IDC_BEATS_LABEL = 2093;
    static constexpr int IDC_SPLIT = 1182;

    explicit CBarlinePropertiesDlg(CWnd* pParent = nullptr);
    ~CBarlinePropertiesDlg() override;

    BOOL OnInitDialog() override;

    int m_nPlayback = 0;
    int m_nPageLayout = 0;
    int m_bInvisible = 0;
    int m_bSplitSystems = 0;
    int m_bCanSplit = 1;
    int m_bIsRepeat = 0;
    int m_bCanSetPlayback = 1;
    int m_nRepeatIndex = 0;

    CButton m_btnSplitSystems;
    CComboBox m_comboRepeat;
    CStatic m_staticRepeat;
    CStatic m_staticPlayback;
    CComboBox m_comboPlayback;
    CStatic m_staticBeats;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

} // namespace bv
