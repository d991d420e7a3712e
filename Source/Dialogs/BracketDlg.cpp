#include "BracketDlg.h"

#include "DialogForms.h"

#include "AfxGlobals.h"
#include "DataExchange.h"
#include "GDI/DC.h"
#include "GDI/GdiObjects.h"
#include "Score/Model/BracketSnapshot.h"
#include "ThemeServices.h"
#include "WinApi/WindowFunctions.h"

#include "ui_CBracketDlg.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

namespace bv {

namespace bracketdlg_detail {

constexpr UINT kClicked = 0;
constexpr UINT kSelChange = 1;
constexpr UINT kErrorAtPart = 118;

// One marker column: a band with its outline, open where the group goes on.
void DrawMarker(CDC* pDC, const CRect& row, int nLeft, std::uint32_t bits, std::uint32_t member,
                COLORREF crFill)
{
    if (!(bits & member))
        return;
    const bool bFirst = (bits & (member << 1)) != 0;
    const bool bLast = (bits & (member << 2)) != 0;
    const int nRight = nLeft + 4;
    const int nMiddle = (row.top + row.bottom) / 2;
    int nTop = row.top;
    int nBottom = row.bottom;
    if (bFirst && !bLast)
        nTop = nMiddle;
    else if (bLast && !bFirst)
        nBottom = nMiddle;
    else if (bFirst && bLast) {
        nTop = row.top + 3;
        nBottom = row.bottom - 3;
    }
    pDC->FillSolidRect(nLeft, nTop, nRight - nLeft, nBottom - nTop, crFill);
    pDC->MoveTo(nLeft, nTop);
    pDC->LineTo(nLeft, nBottom);
    pDC->MoveTo(nRight, nTop);
    pDC->LineTo(nRight, nBottom);
    if (bFirst) {
        pDC->MoveTo(nLeft, nTop);
        pDC->LineTo(nRight + 1, nTop);
    }
    if (bLast) {
        pDC->MoveTo(nLeft, nBottom - 1);
        pDC->LineTo(nRight + 1, nBottom - 1);
    }
}

} // namespace bracketdlg_detail

IMPLEMENT_DYNAMIC(CBracketDlg, CDialog)

BEGIN_MESSAGE_MAP(CBracketDlg, CDialog)
    ON_COMMAND(IDC_BRACE_SET, OnBraceSet)
    ON_COMMAND(IDC_BRACE_CLEAR, OnBraceClear)
    ON_COMMAND(IDC_CLEAR_SELECTED, OnClearSelected)
    ON_COMMAND(IDC_BARLINE_SET, OnBarlineSet)
    ON_COMMAND(IDC_BARLINE_CLEAR, OnBarlineClear)
    ON_COMMAND(IDC_GRAND_SET, OnGrandSet)
    ON_COMMAND(IDC_GRAND_CLEAR, OnGrandClear)
    ON_COMMAND(IDC_GROUPS_CORRECTION, OnGroupsCorrection)
    ON_COMMAND(IDC_BY_BRACKETS, OnByBrackets)
    ON_COMMAND(IDC_BREAK_BY_STAFF, OnBreakByStaff)
    ON_CONTROL(bracketdlg_detail::kSelChange, IDC_LIST, OnSelChange)
    ON_WM_MEASUREITEM()
    ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CBracketDlg::CBracketDlg(StaffBracketSnapshot* pSnapshot, CWnd* pParent) : CDialog(IDD, pParent), m_pSnapshot(pSnapshot)
{
    elementdialogs::EnsureControlMap("CBracketDlg", {
                                                        {"listWidget", IDC_LIST, ControlKind::LBox},
                                                        {"btnGrandStaffSet", IDC_GRAND_SET, ControlKind::Bton},
                                                        {"btnGrandStaffClear", IDC_GRAND_CLEAR, ControlKind::Bton},
                                                        {"btnBarlineSet", IDC_BARLINE_SET, ControlKind::Bton},
                                                        {"btnBarlineClear", IDC_BARLINE_CLEAR, ControlKind::Bton},
                                                        {"checkBoxByBrackets", IDC_BY_BRACKETS, ControlKind::CBox},
                                                        {"btnBraceSet", IDC_BRACE_SET, ControlKind::Bton},
                                                        {"btnBraceClear", IDC_BRACE_CLEAR, ControlKind::Bton},
                                                        {"checkBoxGroupsCorrection", IDC_GROUPS_CORRECTION, ControlKind::CBox},
                                                        {"btnClearSelectedParts", IDC_CLEAR_SELECTED, ControlKind::Bton},
                                                        {"btnBreakBarlinesByStaff", IDC_BREAK_BY_STAFF, ControlKind::Bton},
                                                    });
    RegisterDataExchange();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CBracketDlg::~CBracketDlg() = default;

BVQtDialog* CBracketDlg::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CBracketDlg>(this);
    auto* pUI = pWidget && pWidget->GetUI() ? static_cast<Ui::CBracketDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
    if (!pUI)
        return pWidget;
    auto notify = [this](int nID, UINT nCode) { OnCmdMsg(static_cast<UINT>(nID), static_cast<int>(nCode), nullptr, nullptr); };
    const std::pair<QAbstractButton*, int> buttons[] = {
        {pUI->btnGrandStaffSet, IDC_GRAND_SET},       {pUI->btnGrandStaffClear, IDC_GRAND_CLEAR},
        {pUI->btnBarlineSet, IDC_BARLINE_SET},        {pUI->btnBarlineClear, IDC_BARLINE_CLEAR},
        {pUI->checkBoxByBrackets, IDC_BY_BRACKETS},   {pUI->btnBraceSet, IDC_BRACE_SET},
        {pUI->btnBraceClear, IDC_BRACE_CLEAR},        {pUI->checkBoxGroupsCorrection, IDC_GROUPS_CORRECTION},
        {pUI->btnClearSelectedParts, IDC_CLEAR_SELECTED}, {pUI->btnBreakBarlinesByStaff, IDC_BREAK_BY_STAFF},
    };
    for (const auto& [pButton, nID] : buttons) {
        const int id = nID;
        QObject::connect(pButton, &QAbstractButton::clicked, pWidget,
                         [notify, id]() { notify(id, bracketdlg_detail::kClicked); });
    }
    QObject::connect(pUI->listWidget, &QListWidget::itemSelectionChanged, pWidget,
                     [notify]() { notify(IDC_LIST, bracketdlg_detail::kSelChange); });
    return pWidget;
}

void CBracketDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LIST, m_list);
}

bool CBracketDlg::IsChecked(int nID) const
{
    return GetDialogWidget() && IsDlgButtonChecked(nID) != 0;
}

std::vector<int> CBracketDlg::SelectedRows() const
{
    // Every selected row, however many.
    const int nCount = m_list.GetListWidget() ? m_list.GetSelCount() : 0;
    if (nCount <= 0)
        return {};
    std::vector<int> rows(static_cast<std::size_t>(nCount));
    const int nRead = m_list.GetSelItems(nCount, rows.data());
    rows.resize(static_cast<std::size_t>(nRead > 0 ? nRead : 0));
    return rows;
}

void CBracketDlg::Repaint()
{
    if (!GetDialogWidget())
        return;
    Invalidate();
    if (QListWidget* pList = m_list.GetListWidget())
        pList->viewport()->update();
}

int CBracketDlg::ApplyBracket(int nKind, BOOL bUseSelection, BOOL bAdd)
{
    if (!m_pSnapshot)
        return 0;
    brackets::Flags flags = brackets::FlagsOf(*m_pSnapshot);
    const std::vector<int> rows = bUseSelection ? SelectedRows() : brackets::AllRows(flags);
    const int nCount = brackets::ApplyBracket(flags, nKind, rows, bAdd != FALSE);
    if (nCount == 0)
        return 0;
    if (GetDialogWidget()) {
        if (bUseSelection && IsChecked(IDC_GROUPS_CORRECTION))
            brackets::CorrectGroups(flags);
        if (IsChecked(IDC_BY_BRACKETS))
            brackets::BreakBarlinesByBrackets(flags);
        else if (nKind == brackets::kKindBarline)
            brackets::RegroupBarlines(flags);
    }
    brackets::StoreFlags(*m_pSnapshot, flags);
    Repaint();
    return nCount;
}

void CBracketDlg::OnBarlineClear()
{
    ApplyBracket(brackets::kKindBarline, TRUE, FALSE);
    Repaint();
}

void CBracketDlg::OnGroupsCorrection()
{
    if (!m_pSnapshot || !IsChecked(IDC_GROUPS_CORRECTION))
        return;
    brackets::Flags flags = brackets::FlagsOf(*m_pSnapshot);
    brackets::CorrectGroups(flags);
    brackets::StoreFlags(*m_pSnapshot, flags);
    Repaint();
}

void CBracketDlg::OnByBrackets()
{
    if (m_pSnapshot && IsChecked(IDC_BY_BRACKETS)) {
        brackets::Flags flags = brackets::FlagsOf(*m_pSnapshot);
        brackets::BreakBarlinesByBrackets(flags);
        brackets::StoreFlags(*m_pSnapshot, flags);
    }
    Repaint();
    UpdateEnables();
}

void CBracketDlg::OnBreakByStaff()
{
    if (!m_pSnapshot)
        return;
    brackets::Flags flags = brackets::FlagsOf(*m_pSnapshot);
    brackets::BreakBarlinesByStaff(flags);
    brackets::StoreFlags(*m_pSnapshot, flags);
    Repaint();
}

void CBracketDlg::UpdateEnables()
{
    if (!GetDialogWidget())
        return;
    const bool bAny = !SelectedRows().empty();
    const bool bByBrackets = IsChecked(IDC_BY_BRACKETS);
    for (int nID : {IDC_BRACE_SET, IDC_BRACE_CLEAR, IDC_GRAND_SET, IDC_GRAND_CLEAR, IDC_CLEAR_SELECTED})
        elementdialogs::EnableItem(*this, nID, bAny);
    elementdialogs::EnableItem(*this, IDC_BARLINE_SET, bAny && !bByBrackets);
    elementdialogs::EnableItem(*this, IDC_BARLINE_CLEAR, !bByBrackets);
}

BOOL CBracketDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_list.InstallItemDelegate();
    if (m_pSnapshot) {
        for (int i = 0; i < m_pSnapshot->GetCount(); ++i) {
            const int nRow = m_list.AddString(m_pSnapshot->GetStaffName(i));
            if (nRow >= 0)
                m_list.SetItemHeight(nRow, kRowHeight);
        }
    }
    CheckDlgButton(IDC_GROUPS_CORRECTION, 1);
    UpdateEnables();
    return TRUE;
}

void CBracketDlg::OnOK()
{
    const int nRow = m_pSnapshot ? brackets::FindGroupError(brackets::FlagsOf(*m_pSnapshot)) : -1;
    if (nRow < 0) {
        CDialog::OnOK();
        return;
    }
    m_list.SetSel(-1, FALSE);
    m_list.SetSel(nRow, TRUE);
    UpdateEnables();
    CString strNumber;
    strNumber.Format("%d", nRow + 1);
    CString strMessage;
    AfxFormatString2(strMessage, bracketdlg_detail::kErrorAtPart, strNumber, m_pSnapshot->GetStaffName(nRow));
    if (AfxMessageBox(strMessage, MB_RETRYCANCEL | MB_ICONERROR) == IDCANCEL)
        EndDialog(IDCANCEL);
}

void CBracketDlg::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    if (nIDCtl != IDC_LIST || !lpMeasureItemStruct) {
        CDialog::OnMeasureItem(nIDCtl, lpMeasureItemStruct);
        return;
    }
    CRect rect;
    m_list.GetClientRect(&rect);
    lpMeasureItemStruct->itemWidth = static_cast<UINT>(rect.Width());
    lpMeasureItemStruct->itemHeight = kRowHeight;
}

void CBracketDlg::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    if (nIDCtl != IDC_LIST || !lpDrawItemStruct || !m_pSnapshot) {
        CDialog::OnDrawItem(nIDCtl, lpDrawItemStruct);
        return;
    }
    CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
    const int nIndex = static_cast<int>(lpDrawItemStruct->itemID);
    if (!pDC || nIndex < 0 || nIndex >= m_pSnapshot->GetCount())
        return;
    const CRect row(lpDrawItemStruct->rcItem);
    const bool bSelected = (lpDrawItemStruct->itemState & ODS_SELECTED) != 0;
    const COLORREF crHighlight = GetThemeColor(23);
    pDC->FillSolidRect(&row, bSelected ? crHighlight : pDC->GetBkColor());

    const std::uint32_t flags = m_pSnapshot->GetEntry(nIndex).flags;
    const struct
    {
        std::uint32_t member;
        int role;
    } columns[] = {{0x10, 25}, {0x100, 26}, {0x1, 27}};
    int nLeft = row.left + 1;
    for (const auto& column : columns) {
        bracketdlg_detail::DrawMarker(pDC, row, nLeft, flags, column.member,
                                      GetThemeColor(bSelected ? 23 : column.role));
        nLeft += 6;
    }

    CFont font;
    font.CreateFont(kRowHeight / 2, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Geneva");
    CFont* pOldFont = pDC->SelectObject(&font);
    const int nOldMode = pDC->SetBkMode(TRANSPARENT);
    CString strNumber;
    strNumber.Format("%d", nIndex + 1);
    CRect numberRect(row.left, row.top + 5, row.left + 32, row.bottom);
    pDC->DrawText(strNumber, &numberRect, DT_RIGHT);
    pDC->TextOut(row.left + 40, row.top + 5, m_pSnapshot->GetStaffName(nIndex));
    pDC->SetBkMode(nOldMode);
    pDC->SelectObject(pOldFont);
}

} // namespace bv
