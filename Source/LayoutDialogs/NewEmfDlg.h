// The New Score dialog: title, composer, first part name, system template,
// page setup and tempo of a new score; with a score it sets up a new part
// (fewer templates, no title, composer or tempo). Values only.
#pragma once

#include "Controls/SpinButtonCtrl.h"
#include "Dialog.h"
#include "IO/Document/SystemTemplates.h"
#include "Score/Model/PageFormat.h"
#include "Score/Model/ScoreServices.h"

#include <array>
#include <vector>

namespace bv {

class CDataExchange;
class CScore;

class CNewEmfDlg : public CDialog
{
    DECLARE_DYNAMIC(CNewEmfDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 153;
    static constexpr int IDC_PAGE_SETUP = 1024;
    static constexpr int IDC_TEMPO = 1025;
    static constexpr int IDC_SYSTEM_TYPE = 1136;
    static constexpr int kEntryCount = 18;
    // Part-insert mode offers only marked entries among the first ones.
    static constexpr int kInsertCandidates = 14;
    static constexpr int kMaxStaves = 16;
    // Application settings.
    static constexpr UINT kSettingSystemType = 224;
    // The spins: spin id, edit id, range.
    struct SpinRow
    {
        int nSpin;
        int nEdit;
        int nMin;
        int nMax;
    };
    static constexpr std::array<SpinRow, 6> kSpins = {{{1168, 1152, 1, kMaxStaves},
                                                       {1169, 1153, 1, 32},
                                                       {1173, 1157, 1, 16},
                                                       {1170, 1154, 72, 720},
                                                       {1171, 1155, 120, 1200},
                                                       {1172, 1156, 18, 180}}};

    explicit CNewEmfDlg(CWnd* pParent = nullptr);
    ~CNewEmfDlg() override;

    // New-score mode.
    INT_PTR DoModal() override;
    // Part-insert mode; a score gives the title and composer.
    INT_PTR SetFromScore(CScore* pScore);

    BOOL OnInitDialog() override;
    void OnOK() override;

    // The template index of a list position.
    int TemplateOfPosition(int nPosition) const;
    void SelectSystemType(int nTemplate, bool bRefreshAll);
    bool IsNewScoreMode() const { return m_bNewScore; }

    // Results.
    SystemTemplateLibrary m_library;
    PageFormat m_format;
    StaffSetup m_staffSetup;
    SystemTemplate m_settings;
    std::vector<SystemTemplateStaff> m_staves;
    PageFormatList m_formats;
    // Shown values of the six spins, in the order of kSpins.
    std::array<int, 6> m_values{};

    // Handlers of the controls.
    void OnPageSetup();
    void OnTempo();
    void OnSelchangeSystemType();

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    BVQtDialog* CreateDialogUI();

    bool m_bNewScore = true;
    std::array<int, kEntryCount> m_offered{};
    std::array<CSpinButtonCtrl, 6> m_spins;
};

} // namespace bv
