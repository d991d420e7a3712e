#include "FirstPageDlg.h"

#include "DialogForms.h"

#include "CommonDialogs.h"
#include "DataExchange.h"
#include "Score/Model/ScoreTables.h"
#include "Score/Pagging/ScoreEditDialogs.h"

#include "ui_CFirstPageDlg.h"

#include <QLineEdit>
#include <QPushButton>

#include <cstring>

namespace bv {

namespace firstpagedlg_detail {

// Screen fonts, effects, TrueType fonts only.
constexpr DWORD kFontFlags = 0x40101;
// The check box of an edit: its id less 112.
constexpr int kEditToCheck = 112;

} // namespace firstpagedlg_detail

IMPLEMENT_DYNAMIC(CFirstPageDlg, CDialog)

CFirstPageDlg::CFirstPageDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    elementdialogs::EnsureControlMap("CFirstPageDlg", {
                                                          {"checkBoxTitle", IDC_SHOW_TITLE, ControlKind::CBox},
                                                          {"checkBoxComposer", IDC_SHOW_COMPOSER, ControlKind::CBox},
                                                          {"checkBoxPartName", IDC_SHOW_PART_NAME, ControlKind::CBox},
                                                          {"lineEditTitle", IDC_TITLE, ControlKind::Edit},
                                                          {"lineEditComposer", IDC_COMPOSER, ControlKind::Edit},
                                                          {"lineEditPartName", IDC_PART_NAME, ControlKind::Edit},
                                                          {"btnTitleFont", IDC_TITLE_FONT, ControlKind::Bton},
                                                          {"btnTitleColor", IDC_TITLE_COLOR, ControlKind::Bton},
                                                          {"btnComposerFont", IDC_COMPOSER_FONT, ControlKind::Bton},
                                                          {"btnComposerColor", IDC_COMPOSER_COLOR, ControlKind::Bton},
                                                      });
    RegisterDataExchange();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CFirstPageDlg::~CFirstPageDlg() = default;

BVQtDialog* CFirstPageDlg::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CFirstPageDlg>(this);
    auto* pUI = pWidget && pWidget->GetUI() ? static_cast<Ui::CFirstPageDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
    if (!pUI)
        return pWidget;
    const std::pair<QLineEdit*, int> edits[] = {
        {pUI->lineEditTitle, IDC_TITLE}, {pUI->lineEditComposer, IDC_COMPOSER}, {pUI->lineEditPartName, IDC_PART_NAME}};
    for (const auto& [pEdit, nID] : edits) {
        const int id = nID;
        QObject::connect(pEdit, &QLineEdit::textChanged, pWidget, [this, id]() { OnTextChanged(id); });
    }
    QObject::connect(pUI->btnTitleFont, &QPushButton::clicked, pWidget, [this]() { OnTitleFont(); });
    QObject::connect(pUI->btnTitleColor, &QPushButton::clicked, pWidget, [this]() { OnTitleColor(); });
    QObject::connect(pUI->btnComposerFont, &QPushButton::clicked, pWidget, [this]() { OnComposerFont(); });
    QObject::connect(pUI->btnComposerColor, &QPushButton::clicked, pWidget, [this]() { OnComposerColor(); });
    return pWidget;
}

void CFirstPageDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_TITLE, m_strTitle);
    DDX_Text(pDX, IDC_COMPOSER, m_strComposer);
    DDX_Text(pDX, IDC_PART_NAME, m_strPartName);
    DDX_Check(pDX, IDC_SHOW_TITLE, m_bTitle);
    DDX_Check(pDX, IDC_SHOW_COMPOSER, m_bComposer);
    DDX_Check(pDX, IDC_SHOW_PART_NAME, m_bPartName);
}

void CFirstPageDlg::OnTextChanged(int nID)
{
    CWnd* pEdit = GetDlgItem(nID);
    if (!pEdit)
        return;
    CString text;
    GetDlgItemText(nID, text);
    // One character, not one byte: a first letter outside ASCII counts too.
    if (QString::fromUtf8(static_cast<const char*>(text)).size() == 1)
        CheckDlgButton(nID - firstpagedlg_detail::kEditToCheck, 1);
}

void CFirstPageDlg::ChooseFont(LOGFONT& font, COLORREF& colour)
{
    LOGFONT chosen = font;
    CFontDialog dialog(&chosen, firstpagedlg_detail::kFontFlags);
    dialog.m_cf.rgbColors = colour;
    if (dialog.DoModal() != IDOK)
        return;
    font = chosen;
    colour = dialog.m_cf.rgbColors;
}

void CFirstPageDlg::ChooseColor(COLORREF& colour)
{
    CColorDialog dialog(colour);
    if (dialog.DoModal() == IDOK)
        colour = dialog.GetColor();
}

void CFirstPageDlg::OnTitleFont()
{
    ChooseFont(m_fontTitle, m_clrTitle);
}

void CFirstPageDlg::OnTitleColor()
{
    ChooseColor(m_clrTitle);
}

void CFirstPageDlg::OnComposerFont()
{
    ChooseFont(m_fontComposer, m_clrComposer);
}

void CFirstPageDlg::OnComposerColor()
{
    ChooseColor(m_clrComposer);
}

INT_PTR RunHeaderDialog(HeaderDialogValues& values)
{
    CFirstPageDlg dialog(AfxGetMainWnd());
    dialog.m_strTitle = values.strTitle;
    dialog.m_strComposer = values.strComposer;
    dialog.m_strPartName = values.strPartName;
    dialog.m_bTitle = values.nHeading0 != 0 ? 1 : 0;
    dialog.m_bComposer = values.nHeading1 != 0 ? 1 : 0;
    // Title: style 2, composer: style 3; the first in shorter lists.
    auto* pList = dynamic_cast<ScoreTextStyleList*>(values.styles.get());
    CETextStyleMgr* pStyles = pList ? &pList->Styles() : nullptr;
    const int nCount = pStyles ? static_cast<int>(pStyles->GetSize()) : 0;
    const int nTitle = nCount > 2 ? 2 : 0;
    const int nComposer = nCount > 3 ? 3 : 0;
    if (nCount > 0) {
        dialog.m_fontTitle = pStyles->ElementAt(nTitle).font;
        dialog.m_clrTitle = pStyles->ElementAt(nTitle).colour;
        dialog.m_fontComposer = pStyles->ElementAt(nComposer).font;
        dialog.m_clrComposer = pStyles->ElementAt(nComposer).colour;
    }
    const INT_PTR nAnswer = dialog.DoModal();
    if (nAnswer != IDOK)
        return nAnswer;
    values.strTitle = dialog.m_strTitle;
    values.strComposer = dialog.m_strComposer;
    values.strPartName = dialog.m_strPartName;
    values.nHeading0 = dialog.m_bTitle;
    values.nHeading1 = dialog.m_bComposer;
    if (nCount > 0) {
        // In a short list both lines share a style: only a line the user
        // changed writes it, so the other's unchanged values do not undo it.
        const tagETextStyle before[2] = {pStyles->ElementAt(nTitle), pStyles->ElementAt(nComposer)};
        auto store = [](tagETextStyle& style, const tagETextStyle& old, const LOGFONT& font, COLORREF colour) {
            if (std::memcmp(&old.font, &font, sizeof(LOGFONT)) != 0)
                style.font = font;
            if (old.colour != colour)
                style.colour = colour;
        };
        store(pStyles->ElementAt(nTitle), before[0], dialog.m_fontTitle, dialog.m_clrTitle);
        store(pStyles->ElementAt(nComposer), before[1], dialog.m_fontComposer, dialog.m_clrComposer);
    }
    return nAnswer;
}

} // namespace bv
