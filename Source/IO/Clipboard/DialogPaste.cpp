#include "IO/Clipboard/DialogPaste.h"

#include "DialogControlMap.h"
#include "IO/Clipboard/ScoreClipboard.h"

#include "ui_CDialogPaste.h"

#include <QAbstractButton>

namespace bv {

namespace dialogpaste {

const QString& FormName()
{
    static const QString name = QStringLiteral("CDialogPaste");
    return name;
}

void EnsureControlMap()
{
    if (FindDialogControlMap(FormName()))
        return;
    RegisterDialogControlMap(FormName(), {
                                             {"showOptionsCheckBox", CDialogPaste::IDC_SHOW_OPTIONS, 0},
                                             {"beforeBarlineRadioButton", CDialogPaste::IDC_BEFORE_BARLINE, 0},
                                             {"afterBarlineRadioButton", CDialogPaste::IDC_AFTER_BARLINE, 0},
                                             {"insertRadioButton", CDialogPaste::IDC_INSERT, 0},
                                             {"mergeRadioButton", CDialogPaste::IDC_MERGE, 0},
                                             {"replaceRadioButton", CDialogPaste::IDC_REPLACE, 0},
                                         });
}

Ui::CDialogPaste* FormOf(BVQtDialog* pWidget)
{
    return pWidget && pWidget->GetUI() ? static_cast<Ui::CDialogPaste*>(pWidget->GetUI()->GetUi()) : nullptr;
}

} // namespace dialogpaste

CDialogPaste::CDialogPaste(ScoreClipboard& clipboard, CWnd* pParent) : CDialog(IDD, pParent), m_clipboard(clipboard)
{
    dialogpaste::EnsureControlMap();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CDialogPaste::~CDialogPaste() = default;

BVQtDialog* CDialogPaste::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CDialogPaste>(this);
    SetSizeConstraints(DLG_SIZE_FIXED, DLG_SIZE_FIXED);
    Ui::CDialogPaste* pUI = dialogpaste::FormOf(pWidget);
    if (!pUI || !pUI->showOptionsCheckBox)
        return pWidget;
    auto bind = [this, pWidget](QAbstractButton* pButton, void (CDialogPaste::*handler)()) {
        QObject::connect(pButton, &QAbstractButton::clicked, pWidget, [this, handler]() { (this->*handler)(); });
    };
    bind(pUI->showOptionsCheckBox, &CDialogPaste::OnShowOptionsClicked);
    bind(pUI->beforeBarlineRadioButton, &CDialogPaste::OnBeforeBarlineClicked);
    bind(pUI->afterBarlineRadioButton, &CDialogPaste::OnAfterBarlineClicked);
    bind(pUI->insertRadioButton, &CDialogPaste::OnInsertClicked);
    bind(pUI->mergeRadioButton, &CDialogPaste::OnMergeClicked);
    bind(pUI->replaceRadioButton, &CDialogPaste::OnReplaceClicked);
    return pWidget;
}

BOOL CDialogPaste::OnInitDialog()
{
    CDialog::OnInitDialog();
    const PasteOptions& options = m_clipboard.GetPasteOptions();
    const int nMode = options.Has(PasteOptions::INSERT_NEW_BARS)             ? IDC_INSERT
        : options.Has(PasteOptions::REPLACE_EXISTING_BARS) ? IDC_REPLACE
                                                           : IDC_MERGE;
    CheckOnly(nMode, {IDC_INSERT, IDC_MERGE, IDC_REPLACE});
    CheckOnly(options.Has(PasteOptions::BEFORE_BARLINE) ? IDC_BEFORE_BARLINE : IDC_AFTER_BARLINE,
              {IDC_BEFORE_BARLINE, IDC_AFTER_BARLINE});
    EnableBarlineRadios(nMode == IDC_INSERT);
    CheckDlgButton(IDC_SHOW_OPTIONS, 1);
    return TRUE;
}

void CDialogPaste::CheckOnly(int nChecked, std::initializer_list<int> group)
{
    for (const int nID : group)
        CheckDlgButton(nID, nID == nChecked ? 1 : 0);
}

void CDialogPaste::EnableBarlineRadios(bool bEnable)
{
    for (const int nID : {IDC_BEFORE_BARLINE, IDC_AFTER_BARLINE}) {
        if (CWnd* pItem = GetDlgItem(nID))
            pItem->EnableWindow(bEnable ? TRUE : FALSE);
    }
}

void CDialogPaste::OnBarlineSideChanged()
{
    m_clipboard.GetPasteOptions().Set(PasteOptions::BEFORE_BARLINE, IsDlgButtonChecked(IDC_BEFORE_BARLINE) == 1);
}

void CDialogPaste::OnModeChanged()
{
    const bool bInsert = IsDlgButtonChecked(IDC_INSERT) == 1;
    EnableBarlineRadios(bInsert);
    PasteOptions& options = m_clipboard.GetPasteOptions();
    options.Set(PasteOptions::INSERT_NEW_BARS, bInsert);
    options.Set(PasteOptions::REPLACE_EXISTING_BARS, IsDlgButtonChecked(IDC_REPLACE) == 1);
}

void CDialogPaste::OnShowOptionsClicked()
{
    m_clipboard.SetShowOptions(IsDlgButtonChecked(IDC_SHOW_OPTIONS) == 1);
}

void CDialogPaste::OnBeforeBarlineClicked()
{
    CheckOnly(IDC_BEFORE_BARLINE, {IDC_BEFORE_BARLINE, IDC_AFTER_BARLINE});
    OnBarlineSideChanged();
}

void CDialogPaste::OnAfterBarlineClicked()
{
    CheckOnly(IDC_AFTER_BARLINE, {IDC_BEFORE_BARLINE, IDC_AFTER_BARLINE});
    OnBarlineSideChanged();
}

void CDialogPaste::OnInsertClicked()
{
    CheckOnly(IDC_INSERT, {IDC_INSERT, IDC_MERGE, IDC_REPLACE});
    OnModeChanged();
}

void CDialogPaste::OnMergeClicked()
{
    CheckOnly(IDC_MERGE, {IDC_INSERT, IDC_MERGE, IDC_REPLACE});
    OnModeChanged();
}

void CDialogPaste::OnReplaceClicked()
{
    CheckOnly(IDC_REPLACE, {IDC_INSERT, IDC_MERGE, IDC_REPLACE});
    OnModeChanged();
}

} // namespace bv
