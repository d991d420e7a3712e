// "Properties" of a note or rest: duration and dots, note head, half-beam
// side, ornament accidentals, and one page per playback mark (staccato,
// tenuto, accents, fermata) with its amount and choices. The dialog changes
// no score data; only its settings buttons write application settings.
#pragma once

#include "Controls/SliderCtrl.h"
#include "Dialog.h"

#include <array>
#include <cstdint>

namespace bv {

class CDataExchange;
class CDurationChunk;
class CNoteChunk;
class CStemChunk;
struct NoteDialogValues;

class CStemPropDlg : public CDialog
{
    DECLARE_DYNAMIC(CStemPropDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 298;
    static constexpr int IDC_APPLY_SIMILAR = 1158;
    static constexpr int IDC_APPLY_SELECTED = 1182;
    static constexpr int IDC_SLIDER = 1156;
    static constexpr int IDC_AMOUNT = 1185;
    static constexpr int IDC_TABS = 2007;
    static constexpr int IDC_BACK_TO_DEFAULT = 2012;
    static constexpr int IDC_DONT_USE = 2013;
    static constexpr int IDC_APPLY_ALL = 2014;
    static constexpr int IDC_FUTURE_FILES = 2015;
    static constexpr int IDC_RESET_DEFAULTS = 2016;
    static constexpr int IDC_INFO = 2017;
    static constexpr int IDC_PERCENT = 2018;
    static constexpr int IDC_NOTE_HEAD = 2036;
    static constexpr int IDC_BEAM_SIDE = 2037;
    static constexpr int IDC_DURATION = 2038;
    static constexpr int IDC_DOTS = 2039;
    static constexpr int IDC_UP_ACCIDENTAL = 2040;
    static constexpr int IDC_DOWN_ACCIDENTAL = 2041;
    static constexpr int IDC_HEAD_GROUP = 2091;
    static constexpr int IDC_BEAM_LABEL = 2092;
    static constexpr int IDC_ORNAMENT_GROUP = 2095;
    static constexpr int IDC_UP_LABEL = 2096;
    static constexpr int IDC_DOWN_LABEL = 2097;

    // Page kinds.
    static constexpr int kStaccato = 0;
    static constexpr int kTenuto = 1;
    static constexpr int kFermata = 2;
    static constexpr int kAccents = 3;
    // Page flags.
    static constexpr int kDontUse = 0;
    static constexpr int kApplyAll = 1;
    static constexpr int kFutureFiles = 2;

    explicit CStemPropDlg(CWnd* pParent = nullptr);
    ~CStemPropDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;
    void OnSelChangeTab(NMHDR* pNMHDR, LRESULT* pResult);
    void OnBackToDefault();
    void OnResetDefaults();
    void OnDontUse();
    void OnSliderMoved(int nPosition);
    void OnSpinChanged(int nValue);
    // Stores the shown page and shows page i.
    void ShowPage(int nIndex);

    int GetPageFlag(int nKind, int nWhich) const;
    static std::uint8_t AccidentalCode(int nIndex);
    // The setting holding the value new marks of the kind receive.
    static UINT SettingOfKind(int nKind);

    CDurationChunk* m_pDurationChunk = nullptr;
    CStemChunk* m_pStem = nullptr;
    CNoteChunk* m_pNote = nullptr;
    int m_nNoteHead = 0;
    int m_nBeamSide = 0;
    int m_nDuration = 0;
    int m_nDots = 0;
    int m_nUpAccidental = 0;
    int m_nDownAccidental = 0;
    int m_bApplyToSimilar = FALSE;
    int m_bApplyToSelected = FALSE;
    CString m_strOrnamentTitle;
    BOOL m_bStaccato = FALSE;
    BOOL m_bTenuto = FALSE;
    BOOL m_bFermata = FALSE;
    BOOL m_bAccent = FALSE;
    std::uint8_t m_byStaccato = 0;
    std::uint8_t m_byTenuto = 0;
    std::uint8_t m_byFermata = 0;
    std::uint8_t m_byAccent = 0;
    CSliderCtrl m_slider;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    struct Page
    {
        int kind = 0;
        int value = 0;
        int min = 0;
        int max = 0;
        std::array<int, 3> flags{};
        bool present = false;
    };

    BVQtDialog* CreateDialogUI();
    void AddPage(int nKind, std::uint8_t byValue, bool bPresent);
    void StoreShownPage();
    void EnablePageControls();
    void ShowItem(int nID, bool bShow);

    std::array<Page, 4> m_pages{};
    int m_nPageCount = 0;
    int m_nShownPage = -1;
    // The shown page's controls.
    CString m_strInfo;
    int m_nSliderValue = 0;
    int m_nSpinValue = 0;
    int m_bPageDontUse = 0;
    int m_bPageApplyAll = 0;
    int m_bPageFuture = 0;
};

// The dialog on the element of the values; after OK the values hold the
// edits the note-properties command applies. Its answer.
INT_PTR RunNoteDialog(NoteDialogValues& values);

} // namespace bv
