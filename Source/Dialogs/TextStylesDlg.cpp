/*
 * Lets the user edit a list of text styles, exchange styles with a library and apply the result to
 * a score. CTextStylesDlg changes only m_Work, its copy of the caller's list, and OnOK writes that
 * back. m_Work holds the caller's surviving styles first, up to m_nLastScoreStyle, and the added
 * ones after them; m_ScoreIndex gives the original index of each survivor and m_Deleted collects
 * the original indices of the deleted ones. EditScoreTextStyles runs the dialog on a copy of the
 * score's styles and then changes the score through the transaction.
 */
#include "TextStylesDlg.h"

#include "DialogForms.h"

#include "AfxGlobals.h"
#include "CommonDialogs.h"
#include "DataExchange.h"
#include "GDI/DC.h"
#include "GDI/GdiObjects.h"
#include "Score/Chunks/TextChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreTables.h"
#include "Score/Model/StructureOperations.h"
#include "UI/Drawing/TextDrawer.h"
#include "WinApi/WindowFunctions.h"

#include "ui_CTextStylesDlg.h"
#include "ui_CTextStylesLibDialog.h"
#include "ui_CTextStylesNewDlg.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

namespace bv {

namespace textstyles_detail {

constexpr UINT kSample = 45000;
constexpr UINT kCannotDelete = 34000;
constexpr UINT kTextsToDefault = 34001;
constexpr UINT kExistsCaption = 63061;
constexpr UINT kExistsQuestion = 63062;
constexpr UINT kAddedToLibrary = 63063;
constexpr UINT kUndoChangeTextStyles = 44128;
// Screen fonts, effects, TrueType fonts only.
constexpr DWORD kFontFlags = 0x40101;
// The notification code CreateDialogUI sends when the list's row changes. The message map entry
// for IDC_LIST has to use the same code, or OnStyleSelected is not reached.
constexpr UINT kSelChange = 1;

CString Formatted(UINT nID, const CString& strName)
{
    CString strFormat = elementdialogs::LoadText(nID);
    // Plain replacement, not printf formatting: each "%s" in the text becomes the name, and other
    // percent signs stay as they are.
    strFormat.Replace("%s", strName);
    return strFormat;
}

// The font dialog on the style's font; true and the chosen font on OK.
bool ChooseFont(const tagETextStyle& style, LOGFONT& chosen)
{
    // The output is filled before the dialog opens, so it holds the old font even after Cancel;
    // callers use it only when the result is true. They take the font alone, as the colour has its
    // own command in OnSelectColor.
    chosen = style.font;
    CFontDialog dialog(&chosen, kFontFlags);
    dialog.m_cf.rgbColors = style.colour;
    return dialog.DoModal() == IDOK;
}

} // namespace textstyles_detail

using namespace textstyles_detail;

// ---------------------------------------------------------------------------
// The preview

BEGIN_MESSAGE_MAP(CTextCtrl, CStatic)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CTextCtrl::CTextCtrl() = default;

CTextCtrl::~CTextCtrl() = default;

void CTextCtrl::OnDraw(CDC* pDC)
{
    // The list is also empty after CTextStylesDlg::OnOK has cleared m_Work, and a paint can still
    // arrive then.
    if (!pDC || !m_pStyles || m_pStyles->GetSize() == 0)
        return;
    CRect rect;
    GetClientRect(&rect);
    const tagETextStyle& style = m_pStyles->GetStyle(m_nStyle);
    CFont font;
    font.CreateFontIndirect(&style.font);
    CFont* pOldFont = pDC->SelectObject(&font);
    const int nOldMode = pDC->SetBkMode(TRANSPARENT);
    pDC->FillSolidRect(&rect, 0xFFFFFF);
    // Without a sample text the style shows its own name.
    const CString strText = m_strSample.IsEmpty() ? TextStyleName(style) : m_strSample;
    const TextData text(TextData::FromUtf8(std::string(strText.GetString(), static_cast<std::size_t>(strText.GetLength()))),
                        m_nStyle);
    CTextDataDrawer drawer(pDC, text.GetLines(), m_nStyle, m_pStyles, 1.0, false);
    drawer.Draw(8, 8);
    pDC->SetBkMode(nOldMode);
    // The old font goes back before the local font is destroyed at the end of the function,
    // because a GDI font must not be deleted while it is selected.
    pDC->SelectObject(pOldFont);
}

void CTextCtrl::OnPaint()
{
    CPaintDC dc(this);
    OnDraw(&dc);
}

// ---------------------------------------------------------------------------
// New style name

IMPLEMENT_DYNAMIC(CTextStylesNewDlg, CDialog)

BEGIN_MESSAGE_MAP(CTextStylesNewDlg, CDialog)
END_MESSAGE_MAP()

CTextStylesNewDlg::CTextStylesNewDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    elementdialogs::EnsureControlMap("CTextStylesNewDlg", {{"lineEdit", IDC_NAME, ControlKind::Edit}});
    RegisterDataExchange();
    RegisterUIFactory([this]() { return CreateFormDialog<Ui::CTextStylesNewDlg>(this); });
}

CTextStylesNewDlg::~CTextStylesNewDlg() = default;

void CTextStylesNewDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // The exchange runs both ways: the name goes into the edit when the dialog opens and comes
    // back on OK. OnAddStyle relies on this when it opens the same object again after refusing a
    // name.
    DDX_Text(pDX, IDC_NAME, m_strName);
}

// ---------------------------------------------------------------------------
// Library

IMPLEMENT_DYNAMIC(CTextStylesLibDialog, CDialog)

BEGIN_MESSAGE_MAP(CTextStylesLibDialog, CDialog)
    ON_COMMAND(IDC_REMOVE, OnRemove)
END_MESSAGE_MAP()

CTextStylesLibDialog::CTextStylesLibDialog(CETextStyleMgr* pLibrary, CWnd* pParent)
    : CDialog(IDD, pParent), m_pLibrary(pLibrary)
{
    elementdialogs::EnsureControlMap("CTextStylesLibDialog", {
                                                                 {"listWidget", IDC_LIST, ControlKind::LBox},
                                                                 {"btnRemove", IDC_REMOVE, ControlKind::Bton},
                                                             });
    RegisterDataExchange();
    RegisterUIFactory([this]() {
        BVQtDialog* pWidget = CreateFormDialog<Ui::CTextStylesLibDialog>(this);
        auto* pUI = pWidget && pWidget->GetUI() ? static_cast<Ui::CTextStylesLibDialog*>(pWidget->GetUI()->GetUi())
                                                : nullptr;
        // The click is sent as a command, so it reaches OnRemove through the message map.
        if (pUI)
            QObject::connect(pUI->btnRemove, &QPushButton::clicked, pWidget,
                             [this]() { OnCmdMsg(IDC_REMOVE, 0, nullptr, nullptr); });
        return pWidget;
    });
}

CTextStylesLibDialog::~CTextStylesLibDialog() = default;

void CTextStylesLibDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LIST, m_listStyles);
}

BOOL CTextStylesLibDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Both results start empty each time the dialog opens, so a second DoModal on the same object
    // does not carry over earlier choices.
    m_Chosen.RemoveAll();
    m_Removed.RemoveAll();
    FillList();
    return TRUE;
}

void CTextStylesLibDialog::FillList()
{
    m_listStyles.ResetContent();
    if (!m_pLibrary)
        return;
    for (int i = 0; i < m_pLibrary->GetSize(); ++i)
        m_listStyles.AddString(TextStyleName((*m_pLibrary)[i]));
}

// Rows carry no index, so a style is matched to its row by name and the first row with that name
// counts. The callers check m_pLibrary beforehand, as it is used here without a test.
int CTextStylesLibDialog::RowOfStyle(int nIndex) const
{
    const CString strName = TextStyleName((*m_pLibrary)[nIndex]);
    for (int nRow = 0; nRow < m_listStyles.GetCount(); ++nRow) {
        CString strRow;
        m_listStyles.GetText(nRow, strRow);
        if (strRow == strName)
            return nRow;
    }
    return -1;
}

void CTextStylesLibDialog::OnRemove()
{
    if (!m_pLibrary)
        return;
    int i = 0;
    // The rows stay unchanged during the loop and are refilled only at the end, so the names of
    // the remaining styles can still be found. With A, B and C in the library and A and B
    // selected, A goes at index 0, then B, which has moved to index 0, and C is passed over.
    while (i < m_pLibrary->GetSize()) {
        const int nRow = RowOfStyle(i);
        if (nRow < 0)
            break;
        if (m_listStyles.GetSel(nRow) > 0) {
            // Kept so that OnCancel can put the style back.
            m_Removed.Add((*m_pLibrary)[i]);
            m_pLibrary->RemoveAt(i);
            // The same row may name the next style too: deselect it once used.
            m_listStyles.SetSel(nRow, FALSE);
        } else {
            // Only a kept style advances the index; after a removal the next style already sits at
            // i.
            ++i;
        }
    }
    FillList();
}

void CTextStylesLibDialog::OnOK()
{
    // Removals made by OnRemove remain in the library on this path; only OnCancel reverses them.
    if (m_pLibrary) {
        for (int i = 0; i < m_pLibrary->GetSize(); ++i) {
            const int nRow = RowOfStyle(i);
            if (nRow < 0)
                break;
            if (m_listStyles.GetSel(nRow) > 0)
                m_Chosen.Add((*m_pLibrary)[i]);
        }
    }
    CDialog::OnOK();
}

void CTextStylesLibDialog::OnCancel()
{
    if (m_pLibrary) {
        // The styles are added again in the order of removal. Their former positions were not
        // recorded, so they need not return to them.
        for (int i = 0; i < m_Removed.GetSize(); ++i)
            m_pLibrary->Add(m_Removed[i]);
    }
    CDialog::OnCancel();
}

// ---------------------------------------------------------------------------
// Text styles

IMPLEMENT_DYNAMIC(CTextStylesDlg, CDialog)

BEGIN_MESSAGE_MAP(CTextStylesDlg, CDialog)
    ON_COMMAND(IDC_ADD, OnAddStyle)
    ON_COMMAND(IDC_FONT, OnSelectFont)
    ON_COMMAND(IDC_DELETE, OnDeleteStyle)
    ON_COMMAND(IDC_COLOR, OnSelectColor)
    ON_COMMAND(IDC_SAVE, OnSaveStyle)
    ON_COMMAND(IDC_LOAD, OnLoadStyles)
    ON_CONTROL(kSelChange, IDC_LIST, OnStyleSelected)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CTextStylesDlg::CTextStylesDlg(CETextStyleMgr* pStyles, const CString& strSample, CWnd* pParent)
    : CDialog(IDD, pParent), m_pStyles(pStyles), m_strSample(strSample)
{
    // m_Work must start empty so that its indices equal those of the caller's list; m_ScoreIndex
    // therefore starts as 0, 1, 2 and so on.
    m_Work.RemoveAll();
    if (m_pStyles) {
        for (int i = 0; i < m_pStyles->GetSize(); ++i) {
            m_Work.Add((*m_pStyles)[i]);
            m_ScoreIndex.Add(i);
        }
    }
    // The frame check box and the frame type combo have no control ID. Their signals are connected
    // in CreateDialogUI, and the code reaches them through the form itself.
    elementdialogs::EnsureControlMap("CTextStylesDlg", {
                                                           {"listWidget", IDC_LIST, ControlKind::LBox},
                                                           {"frameTextStyle", IDC_PREVIEW, ControlKind::STTC},
                                                           {"btnAddStyle", IDC_ADD, ControlKind::Bton},
                                                           {"btnDeleteStyle", IDC_DELETE, ControlKind::Bton},
                                                           {"btnSaveStyle", IDC_SAVE, ControlKind::Bton},
                                                           {"btnLoadStyles", IDC_LOAD, ControlKind::Bton},
                                                           {"btnModifyStyle", IDC_FONT, ControlKind::Bton},
                                                           {"btnSelectColor", IDC_COLOR, ControlKind::Bton},
                                                       });
    RegisterDataExchange();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CTextStylesDlg::~CTextStylesDlg() = default;

BVQtDialog* CTextStylesDlg::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CTextStylesDlg>(this);
    auto* pUI = pWidget && pWidget->GetUI() ? static_cast<Ui::CTextStylesDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
    if (!pUI)
        return pWidget;
    // Sends widget signals through OnCmdMsg, so the handlers stay listed in the message map. A
    // code of 0 is a button command.
    auto command = [this](int nID, UINT nCode) { OnCmdMsg(static_cast<UINT>(nID), static_cast<int>(nCode), nullptr, nullptr); };
    const std::pair<QAbstractButton*, int> buttons[] = {
        {pUI->btnAddStyle, IDC_ADD},   {pUI->btnDeleteStyle, IDC_DELETE},  {pUI->btnSaveStyle, IDC_SAVE},
        {pUI->btnLoadStyles, IDC_LOAD}, {pUI->btnModifyStyle, IDC_FONT}, {pUI->btnSelectColor, IDC_COLOR},
    };
    for (const auto& [pButton, nID] : buttons) {
        // Copied into a plain variable because a lambda cannot capture a structured binding before
        // C++20.
        const int id = nID;
        QObject::connect(pButton, &QAbstractButton::clicked, pWidget, [command, id]() { command(id, 0); });
    }
    QObject::connect(pUI->listWidget, &QListWidget::currentRowChanged, pWidget,
                     [command]() { command(IDC_LIST, kSelChange); });
    QObject::connect(pUI->checkBoxFrame, &QCheckBox::clicked, pWidget, [this]() { OnAttributesChanged(); });
    QObject::connect(pUI->cbFrameType, &QComboBox::currentIndexChanged, pWidget, [this]() { OnAttributesChanged(); });
    return pWidget;
}

void CTextStylesDlg::PreSubclassWidget()
{
    if (auto* pUI = elementdialogs::FormOf<Ui::CTextStylesDlg>(*this); pUI && pUI->frameTextStyle)
        pUI->frameTextStyle->SetOwner(&m_wndPreview);
    CDialog::PreSubclassWidget();
}

void CTextStylesDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LIST, m_listStyles);
    DDX_Control(pDX, IDC_PREVIEW, m_wndPreview);
}

void CTextStylesDlg::AddRow(int nStyle)
{
    const int nRow = m_listStyles.AddString(TextStyleName(m_Work.GetStyle(nStyle)));
    // The row remembers the index in m_Work. The two differ because style 1 has no row: row 1
    // already stands for style 2.
    if (nRow >= 0)
        m_listStyles.SetItemData(nRow, static_cast<DWORD_PTR>(nStyle));
}

int CTextStylesDlg::RowOfStyle(int nStyle) const
{
    for (int nRow = 0; nRow < m_listStyles.GetCount(); ++nRow)
        if (static_cast<int>(m_listStyles.GetItemData(nRow)) == nStyle)
            return nRow;
    return -1;
}

BOOL CTextStylesDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_nStyleCount = m_Work.GetSize();
    // The last index in m_Work that came from the caller. Styles added later lie above it, and
    // OnDeleteStyle lowers it when one of the caller's styles goes.
    m_nLastScoreStyle = m_nStyleCount - 1;
    // "Lyric" is never offered.
    for (int i = 0; i < m_nStyleCount; ++i)
        if (i != 1)
            AddRow(i);
    // The style set by the caller may have no row, for example style 1 or an index out of range;
    // the first row is used then.
    int nRow = RowOfStyle(m_nCurStyle);
    if (nRow < 0)
        nRow = 0;
    m_wndPreview.m_nStyle = static_cast<int>(m_listStyles.GetItemData(nRow));
    m_wndPreview.m_strSample = m_strSample;
    m_wndPreview.m_pStyles = &m_Work;
    elementdialogs::EnableItem(*this, IDC_DELETE, m_nCurStyle >= kFirstUserStyle);
    elementdialogs::EnableItem(*this, IDC_SAVE, m_nCurStyle >= kFirstUserStyle);
    m_listStyles.SetCurSel(nRow);
    // With the style locked the user can change its look but not pick, add or delete a style.
    // UpdateEnables tests the flag again for the delete button, since it runs after this.
    if (m_bLockStyle) {
        for (int nID : {IDC_LIST, IDC_ADD, IDC_DELETE})
            elementdialogs::EnableItem(*this, nID, false);
    }
    // Called directly so that m_nCurStyle and the buttons match the row even if selecting it
    // reported no change.
    OnStyleSelected();
    return TRUE;
}

void CTextStylesDlg::UpdateEnables()
{
    if (m_nCurStyle < 0 || m_nCurStyle >= m_Work.GetSize())
        return;
    // Bit 0 switches the frame on and bits 1 and 2 hold its shape, so 3 means a frame of shape 1.
    const DWORD dwFrame = m_Work[m_nCurStyle].frame;
    if (auto* pUI = elementdialogs::FormOf<Ui::CTextStylesDlg>(*this)) {
        const QSignalBlocker blockCheck(pUI->checkBoxFrame);
        // Setting the combo would otherwise emit currentIndexChanged, and OnAttributesChanged
        // would write the controls back into the style. A frame value of 5 (on, shape 2) is shown
        // as index 1 and would turn into 3 merely by being selected.
        const QSignalBlocker blockCombo(pUI->cbFrameType);
        pUI->checkBoxFrame->setChecked((dwFrame & 1) != 0);
        pUI->cbFrameType->setCurrentIndex(static_cast<int>((dwFrame >> 1) & 3) > 1 ? 1 : static_cast<int>((dwFrame >> 1) & 3));
        pUI->cbFrameType->setEnabled((dwFrame & 1) != 0);
    }
    const bool bUser = m_nCurStyle >= kFirstUserStyle;
    elementdialogs::EnableItem(*this, IDC_DELETE, bUser && !m_bLockStyle);
    elementdialogs::EnableItem(*this, IDC_SAVE, bUser);
    m_wndPreview.m_nStyle = m_nCurStyle;
    m_wndPreview.Invalidate();
}

void CTextStylesDlg::OnStyleSelected()
{
    const int nRow = m_listStyles.GetCurSel();
    // Without a selected row the previous style stays current.
    if (nRow >= 0)
        m_nCurStyle = static_cast<int>(m_listStyles.GetItemData(nRow));
    UpdateEnables();
}

void CTextStylesDlg::OnAttributesChanged()
{
    auto* pUI = elementdialogs::FormOf<Ui::CTextStylesDlg>(*this);
    if (!pUI || m_nCurStyle < 0 || m_nCurStyle >= m_Work.GetSize())
        return;
    tagETextStyle style = m_Work[m_nCurStyle];
    const DWORD dwShape = static_cast<DWORD>(std::max(0, pUI->cbFrameType->currentIndex()));
    // Only the low three bits are replaced; the others keep their value. A checked box with combo
    // index 1 gives 2 | 1 = 3. An index of -1, no selection, was raised to 0 above.
    style.frame = (style.frame & ~7u) | ((dwShape << 1) & 6u) | (pUI->checkBoxFrame->isChecked() ? 1u : 0u);
    pUI->cbFrameType->setEnabled(pUI->checkBoxFrame->isChecked());
    m_Work.SetAt(m_nCurStyle, style);
    m_wndPreview.Invalidate();
}

void CTextStylesDlg::OnSelectFont()
{
    if (m_nCurStyle < 0 || m_nCurStyle >= m_Work.GetSize())
        return;
    LOGFONT chosen{};
    if (!ChooseFont(m_Work[m_nCurStyle], chosen))
        return;
    // Only the working copy changes, so the caller's list stays as it was until OnOK.
    // UpdateEnables then repaints the preview.
    m_Work[m_nCurStyle].font = chosen;
    UpdateEnables();
}

void CTextStylesDlg::OnSelectColor()
{
    if (m_nCurStyle < 0 || m_nCurStyle >= m_Work.GetSize())
        return;
    CColorDialog dialog(m_Work[m_nCurStyle].colour);
    if (dialog.DoModal() != IDOK)
        return;
    m_Work[m_nCurStyle].colour = dialog.GetColor();
    UpdateEnables();
}

bool CTextStylesDlg::IsNameTaken(const CString& strName) const
{
    // Looks through the styles rather than the rows, so the name of the unlisted style 1 is
    // refused too. Upper and lower case count as equal.
    for (int i = 0; i < m_Work.GetSize(); ++i)
        if (TextStyleName(m_Work[i]).CompareNoCase(strName) == 0)
            return true;
    return false;
}

void CTextStylesDlg::OnAddStyle()
{
    if (m_nCurStyle < 0 || m_nCurStyle >= m_Work.GetSize())
        return;
    LOGFONT chosen{};
    if (!ChooseFont(m_Work[m_nCurStyle], chosen))
        return;
    CTextStylesNewDlg nameDialog(this);
    // Asks again until the name is neither empty nor taken. Cancelling leaves the list unchanged,
    // as nothing has been added yet.
    for (;;) {
        if (nameDialog.DoModal() != IDOK)
            return;
        if (!nameDialog.m_strName.IsEmpty() && !IsNameTaken(nameDialog.m_strName))
            break;
    }
    // The new style inherits everything else, such as colour and frame, from the current one.
    tagETextStyle style = m_Work[m_nCurStyle];
    style.font = chosen;
    // At most 63 bytes, never splitting a character.
    SetTextStyleName(style, nameDialog.m_strName);
    // m_nLastScoreStyle is deliberately not raised: being above it is what makes OnOK append this
    // style instead of writing it over one of the caller's.
    m_Work.Add(style);
    ++m_nStyleCount;
    AddRow(m_nStyleCount - 1);
    if (!m_bLockStyle)
        m_listStyles.SetCurSel(m_listStyles.GetCount() - 1);
    OnStyleSelected();
}

void CTextStylesDlg::OnDeleteStyle()
{
    if (m_nCurStyle < 0 || m_nCurStyle >= m_Work.GetSize())
        return;
    const CString strName = TextStyleName(m_Work[m_nCurStyle]);
    if (m_nCurStyle < kFirstUserStyle) {
        AfxMessageBox(Formatted(kCannotDelete, strName), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // This message has only an OK button; the deletion follows in any case.
    AfxMessageBox(Formatted(kTextsToDefault, strName), MB_OK | MB_ICONEXCLAMATION);
    // Deleting the row can move the selection and thereby change m_nCurStyle through the list's
    // signal, so the index is saved first.
    const int nDeleted = m_nCurStyle;
    if (nDeleted <= m_nLastScoreStyle) {
        --m_nLastScoreStyle;
        // Records the original index, not the current one. With 12 styles, deleting index 10 twice
        // records 10 and then 11, because m_ScoreIndex[10] is 11 after the first removal. A style
        // added in this dialog needs no record, as the caller never had it.
        m_Deleted.Add(m_ScoreIndex[nDeleted]);
        m_ScoreIndex.RemoveAt(nDeleted);
    }
    m_Work.RemoveAt(nDeleted);
    const int nRow = RowOfStyle(nDeleted);
    if (nRow >= 0)
        m_listStyles.DeleteString(static_cast<UINT>(nRow));
    --m_nStyleCount;
    // The styles above the deleted one moved down by one, so their rows must follow. The deleted
    // row has to be gone by now, or it would share its number with the next style.
    for (int r = 0; r < m_listStyles.GetCount(); ++r) {
        const int nData = static_cast<int>(m_listStyles.GetItemData(r));
        if (nData > nDeleted)
            m_listStyles.SetItemData(r, static_cast<DWORD_PTR>(nData - 1));
    }
    const int nCount = m_listStyles.GetCount();
    // The row that moved into the gap is selected, or the last row if the deleted one was at the
    // end: deleting row 4 of five selects row 3.
    if (nCount > 0)
        m_listStyles.SetCurSel(nRow >= 0 && nRow < nCount ? nRow : nCount - 1);
    OnStyleSelected();
}

void CTextStylesDlg::OnSaveStyle()
{
    if (m_nCurStyle < 0 || m_nCurStyle >= m_Work.GetSize())
        return;
    // The style goes out as it stands in m_Work, including edits that OnOK has not yet handed to
    // the caller.
    const tagETextStyle& style = m_Work[m_nCurStyle];
    const CString strName = TextStyleName(style);
    CETextStyleLib library;
    const int nFound = library.FindByName(strName);
    if (nFound < 0) {
        library.Add(style);
    } else {
        const CString strCaption = elementdialogs::LoadText(kExistsCaption);
        // An existing entry of the same name is overwritten only after a question; No leaves the
        // library as it is.
        if (MessageBoxA(nullptr, Formatted(kExistsQuestion, strName), strCaption, MB_YESNO | MB_ICONQUESTION) == IDNO)
            return;
        library.SetAt(nFound, style);
    }
    AfxMessageBox(Formatted(kAddedToLibrary, strName), MB_OK);
}

void CTextStylesDlg::OnLoadStyles()
{
    // Declared before the dialog, which keeps a pointer to it, so it outlives the dialog.
    CETextStyleLib library;
    CTextStylesLibDialog dialog(&library, this);
    if (dialog.DoModal() != IDOK)
        return;
    const int nRowBefore = m_listStyles.GetCurSel();
    for (int i = 0; i < dialog.m_Chosen.GetSize(); ++i) {
        const tagETextStyle& style = dialog.m_Chosen[i];
        // The search covers styles added earlier in this loop, so equal styles among the chosen
        // ones are added once.
        if (m_Work.FindEqual(style) >= 0)
            continue;
        m_Work.Add(style);
        ++m_nStyleCount;
        AddRow(m_nStyleCount - 1);
    }
    // The style selected before stays selected, unlike in OnAddStyle, which moves to the new one.
    if (!m_bLockStyle && nRowBefore >= 0)
        m_listStyles.SetCurSel(nRowBefore);
    OnStyleSelected();
}

void CTextStylesDlg::OnOK()
{
    if (m_pStyles) {
        const int nOldCount = m_pStyles->GetSize();
        int nChosen = m_nCurStyle;
        // Survivors return to their original places. The slot of a deleted style is neither
        // overwritten nor removed, so the other indices in the caller's list stay valid.
        for (int i = 0; i <= m_nLastScoreStyle && i < m_Work.GetSize(); ++i) {
            const int nTarget = m_ScoreIndex[i];
            if (nTarget >= 0 && nTarget < nOldCount)
                (*m_pStyles)[nTarget] = m_Work[i];
            // m_nCurStyle counts in m_Work and has to become an index in the caller's list. The
            // loop below does the same for added styles.
            if (i == m_nCurStyle)
                nChosen = nTarget;
        }
        for (int i = m_nLastScoreStyle + 1; i < m_Work.GetSize(); ++i) {
            m_pStyles->Add(m_Work[i]);
            // Added styles follow the old list, whose deleted slots still count. With 12 old
            // styles, one deleted and one added, the new style is at 11 in m_Work and ends up at
            // 12.
            if (i == m_nCurStyle)
                nChosen = nOldCount + (i - m_nLastScoreStyle - 1);
        }
        m_nCurStyle = nChosen;
    }
    // Done last, since the loops above still read it. From here on the handlers that check
    // m_nCurStyle against its size return early.
    m_Work.RemoveAll();
    CDialog::OnOK();
}

// ---------------------------------------------------------------------------
// The whole edit

int EditScoreTextStyles(CScore* pScore, EditTransaction* pTransaction, int nCurStyle, int bLockStyle)
{
    if (!pScore)
        return -1;
    auto* pList = dynamic_cast<ScoreTextStyleList*>(pScore->GetTextStyles());
    ScoreTextStyleList copy;
    // The dialog writes into this copy, so the score's own list is untouched if the user cancels.
    // The result is then -1, as it is without a score.
    if (pList)
        CopyTextStyles(copy.Styles(), pList->Styles());
    CTextStylesDlg dialog(&copy.Styles(), elementdialogs::LoadText(kSample), AfxGetMainWnd());
    dialog.m_nCurStyle = nCurStyle;
    dialog.m_bLockStyle = bLockStyle ? TRUE : FALSE;
    if (dialog.DoModal() != IDOK)
        return -1;
    const int nChosen = dialog.m_nCurStyle;
    // Without a transaction the caller only learns the chosen index; the edited copy is dropped
    // and the score stays unchanged.
    if (!pTransaction)
        return nChosen;
    pTransaction->Begin(kUndoChangeTextStyles);
    // The indices in m_Deleted are those of the list before the edit, so these texts are dealt
    // with before the new list is put in place.
    for (int i = 0; i < dialog.m_Deleted.GetSize(); ++i)
        pScore->ChangeTexts(pTransaction, dialog.m_Deleted[i]);
    pTransaction->Perform(new COpScoreTextStylesChange(pScore, &copy));
    // Has to follow the list change, because the chosen style may be one added in the dialog,
    // which the score does not have before.
    pScore->ChangeSelectedTexts(pTransaction, nChosen);
    pTransaction->End();
    return nChosen;
}

} // namespace bv
