/*
 * Pairs score pages, shown as table rows, with image pages, shown in a list box. Two sets of
 * CImgItem are in play: the rows point to items owned by m_imgList, while the list-box entries
 * hold items that AddImageFile allocates and this dialog must free. OnAssociate copies an image
 * item into a score item and frees the source; DeleteImagePageItems frees those left over when the
 * dialog ends. Control signals travel as WM_COMMAND through the message map to the handlers. The
 * score itself changes only in RunAssociateImagesDialog, after DoModal answers 1.
 */
#include "AssociateImagesDlg.h"

#include "BVQtEvents.h"
#include "BVQtWidgets.h"
#include "CheckedFormat.h"
#include "CommonDialogs.h"
#include "Controls/ListBox.h"
#include "Controls/ListCtrl.h"
#include "DataExchange.h"
#include "Score/Model/Properties.h"

#include "ui_CAssociateDlg.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

namespace bv {

namespace assocdlg_detail {

constexpr UINT kSettingShowPreview = 96;
// Notification codes: a button's click, the list box's selection change.
constexpr UINT kClicked = 0;
constexpr UINT kSelChange = 1;

Ui::CAssociateDlg* FormOf(BVQtDialog* pWidget)
{
    return pWidget && pWidget->GetUI() ? static_cast<Ui::CAssociateDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
}

// "name" for a one-page file, else "name, p. n".
CString ImagePageText(const CImgItem& item)
{
    const QString name = QFileInfo(QString::fromUtf8(static_cast<LPCSTR>(item.m_strImageFile))).fileName();
    const QByteArray bytes = name.toUtf8();
    CString text;
    if (item.m_nPageCount == 1)
        text.Format("%s", bytes.constData());
    else
        text.Format("%s, p. %hd", bytes.constData(), static_cast<short>(item.m_nImagePage));
    return text;
}

// The stored indices are 0-based and get 1 added for display. With these texts, part 1 and score
// page 0 read "part 2, page 1" in a score of three parts, and just "page 1" when there are fewer
// than two parts.
CString RowText(const CImgItem& item, int nPartCount)
{
    if (nPartCount < 2)
        return FormatIntegers(24732, "page %d", {item.m_nScorePage + 1});
    return FormatIntegers(24731, "part %d, page %d", {item.m_nPart + 1, item.m_nScorePage + 1});
}

} // namespace assocdlg_detail

BEGIN_MESSAGE_MAP(CAssociateDlg, CDialog)
    ON_CONTROL(assocdlg_detail::kSelChange, IDC_IMAGE_PAGES, UpdatePreview)
    ON_COMMAND(IDC_SHOW_PREVIEW, OnPreviewToggled)
    ON_COMMAND(IDC_LOAD_IMAGE, OnLoadImage)
    ON_COMMAND_DROPPING_RESULT(IDC_ASSOCIATE, pfn_i_v, int(), OnAssociate)
    ON_COMMAND(IDC_DISASSOCIATE, OnDisassociate)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CAssociateDlg::CAssociateDlg(CWnd* pParent)
    : CDialog(IDD, pParent), m_pTable(new CListCtrl), m_pPreview(new CPreviewWnd), m_pImagePages(new CListBox)
{
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CAssociateDlg::~CAssociateDlg()
{
    m_imgList.DeleteAllItems();
    delete m_pImagePages;
    delete m_pPreview;
    delete m_pTable;
}

BVQtDialog* CAssociateDlg::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CAssociateDlg>(this);
    Ui::CAssociateDlg* pUI = assocdlg_detail::FormOf(pWidget);
    if (!pUI || !pUI->tableWidget1)
        return pWidget;
    // These ids are the link to the message map and to DoDataExchange, which name the controls by
    // the same constants.
    RegisterDlgItem(pUI->pushButton2, IDC_ASSOCIATE, 0);
    RegisterDlgItem(pUI->pushButton1, IDC_LOAD_IMAGE, 0);
    RegisterDlgItem(pUI->checkBox1, IDC_SHOW_PREVIEW, 0);
    RegisterDlgItem(pUI->previewFrame, IDC_PREVIEW, 0);
    RegisterDlgItem(pUI->pushButton3, IDC_DISASSOCIATE, 0);
    RegisterDlgItem(pUI->listWidget1, IDC_IMAGE_PAGES, 0);
    RegisterDlgItem(pUI->tableWidget1, IDC_TABLE, 0);

    // Each signal becomes the control's notification; the map calls the handler.
    QObject::connect(pUI->checkBox1, &QCheckBox::toggled, pWidget,
                     [this]() { SendControlCommand(IDC_SHOW_PREVIEW, assocdlg_detail::kClicked, nullptr); });
    QObject::connect(pUI->pushButton1, &QPushButton::clicked, pWidget,
                     [this]() { SendControlCommand(IDC_LOAD_IMAGE, assocdlg_detail::kClicked, nullptr); });
    QObject::connect(pUI->pushButton2, &QPushButton::clicked, pWidget,
                     [this]() { SendControlCommand(IDC_ASSOCIATE, assocdlg_detail::kClicked, nullptr); });
    QObject::connect(pUI->pushButton3, &QPushButton::clicked, pWidget,
                     [this]() { SendControlCommand(IDC_DISASSOCIATE, assocdlg_detail::kClicked, nullptr); });
    QListWidget* pList = pUI->listWidget1;
    QObject::connect(pList, &QListWidget::itemSelectionChanged, pWidget, [this, pList]() {
        SendControlCommand(IDC_IMAGE_PAGES, assocdlg_detail::kSelChange, pList);
    });
    return pWidget;
}

void CAssociateDlg::SendControlCommand(UINT nID, UINT nCode, QWidget* pControl)
{
    // A click comes as a command (no control window: the buttons have no
    // window object); the list's notification carries the list, whose window
    // object lets the code through. Nothing happens before the list is bound
    // or after the dialog has let it go.
    RunGuarded(
        [&]() {
            // The id goes into the low word and the code into the high word: a selection change in
            // the list (id 1120, code 1) gives 0x00010460.
            WindowProc(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(nID), static_cast<WORD>(nCode)),
                       reinterpret_cast<LPARAM>(pControl));
        },
        "Associate Image Files control");
}

void CAssociateDlg::AttachPreviewFrame()
{
    if (Ui::CAssociateDlg* pUI = assocdlg_detail::FormOf(GetDialogWidget())) {
        if (pUI->previewFrame)
            pUI->previewFrame->SetOwner(m_pPreview);
    }
    CDialog::PreSubclassWidget();
}

void CAssociateDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TABLE, *m_pTable);
    DDX_Control(pDX, IDC_PREVIEW, *m_pPreview);
    DDX_Control(pDX, IDC_IMAGE_PAGES, *m_pImagePages);
}

bool CAssociateDlg::PreviewTicked() const
{
    Ui::CAssociateDlg* pUI = assocdlg_detail::FormOf(GetDialogWidget());
    // Without a form the answer is false, so the preview counts as switched off.
    return pUI && pUI->checkBox1 && pUI->checkBox1->isChecked();
}

BOOL CAssociateDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    Ui::CAssociateDlg* pUI = assocdlg_detail::FormOf(GetDialogWidget());
    if (pUI && pUI->checkBox1) {
        IPropertiesOwner* pSettings = GetGlobalApp();
        // Setting the saved state would otherwise emit toggled, which sends IDC_SHOW_PREVIEW and
        // runs UpdatePreview in the middle of the set-up.
        const QSignalBlocker block(pUI->checkBox1);
        pUI->checkBox1->setChecked(pSettings && pSettings->GetSettingBool(assocdlg_detail::kSettingShowPreview));
    }

    int nRow = 0;
    for (POSITION pos = m_imgList.GetHeadPosition(); pos;) {
        CImgItem* pItem = m_imgList.GetNext(pos);
        if (!pItem)
            break;
        const CString text = assocdlg_detail::RowText(*pItem, m_nPartCount);
        // The index the control answers is the one used from here on, and the next row goes right
        // after it. A failed insert or store ends the filling, because OnAssociate and
        // OnDisassociate find their item through the row's data. The pointer is only lent:
        // m_imgList keeps ownership.
        const int nInserted = m_pTable->InsertItem(nRow, static_cast<LPCSTR>(text));
        if (nInserted < 0 || !m_pTable->SetItemData(nInserted, reinterpret_cast<DWORD_PTR>(pItem)))
            break;
        FillImageCell(nInserted, pItem);
        nRow = nInserted + 1;
    }
    // OnAssociate takes its target from the first selected row, so the first click pairs the first
    // score page.
    m_pTable->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    return TRUE;
}

// Writes column 1 for an item that has an image; otherwise the cell is left as it was and the
// answer is false.
bool CAssociateDlg::FillImageCell(int nRow, const CImgItem* pItem)
{
    if (!pItem || pItem->m_nPageCount <= 0)
        return false;
    const CString text = assocdlg_detail::ImagePageText(*pItem);
    m_pTable->SetItemText(nRow, 1, static_cast<LPCSTR>(text));
    return true;
}

// Adds one list-box entry per page of the file, converting a PDF to TIFF first. Answers the page
// count of the file, or 0 when the conversion fails or the file cannot be read.
int CAssociateDlg::AddImageFile(const CString& strPath)
{
    CString strImageFile = strPath;
    const int nDot = strPath.ReverseFind('.');
    // The extension is compared without regard to case, so "Suite.PDF" is converted too. A path
    // without a dot gives -1 and is taken as an image file.
    if (nDot >= 0 && strPath.Mid(nDot + 1).CompareNoCase("pdf") == 0) {
        // The converter may choose another TIFF than the one proposed.
        strImageFile = ConvertedPdfTiffPath(strPath);
        if (strImageFile.IsEmpty() || !ConvertPdfToTiff(strPath, strImageFile, this))
            return 0;
    }

    const int nCount = CountImageFilePages(strImageFile);
    for (int i = 1; i <= nCount; ++i) {
        // Image pages count from 1. Part and score page stay 0 until OnAssociate fills them from
        // the target row.
        auto* pItem = new CImgItem{strImageFile, i, nCount, 0, 0};
        const CString text = assocdlg_detail::ImagePageText(*pItem);
        const int nIndex = m_pImagePages->AddString(static_cast<LPCSTR>(text));
        // No entry exists to carry the pointer, so the item has to be freed here.
        if (nIndex < 0) {
            delete pItem;
            continue;
        }
        m_pImagePages->SetItemData(nIndex, reinterpret_cast<DWORD_PTR>(pItem));
    }
    return nCount > 0 ? nCount : 0;
}

void CAssociateDlg::OnLoadImage()
{
    const QStringList chosen = ShowOpenFilesDialog(9, 8, QString());
    if (chosen.isEmpty())
        return;
    // The count before loading is the index of the first new entry when entries are appended: with
    // 4 entries present, entry 4 is selected afterwards. If no file yields a page, the old
    // selection stays.
    const int nFirst = m_pImagePages->GetCount();
    for (const QString& path : chosen)
        AddImageFile(CString(path.toUtf8().constData()));
    if (m_pImagePages->GetCount() > nFirst)
        m_pImagePages->SetCurSel(nFirst);
    UpdatePreview();
}

// The preview follows the list box, not the table. No selection, a page count of 0 or an unticked
// check box all lead to the call with a null path and page 0.
void CAssociateDlg::UpdatePreview()
{
    const int nCur = m_pImagePages->GetCurSel();
    const auto* pItem = nCur >= 0 ? reinterpret_cast<const CImgItem*>(m_pImagePages->GetItemData(nCur)) : nullptr;
    if (pItem && pItem->m_nPageCount != 0 && PreviewTicked())
        m_pPreview->ShowImageFile(&pItem->m_strImageFile, pItem->m_nImagePage);
    else
        m_pPreview->ShowImageFile(nullptr, 0);
}

void CAssociateDlg::OnPreviewToggled()
{
    UpdatePreview();
}

// Answers -1 when no image page is selected, 0 when there is no target row or an item is missing,
// and 1 after a pairing.
int CAssociateDlg::OnAssociate()
{
    const int nCur = m_pImagePages->GetCurSel();
    if (nCur < 0)
        return -1;
    POSITION pos = m_pTable->GetFirstSelectedItemPosition();
    if (!pos)
        return 0;
    const int nRow = m_pTable->GetNextSelectedItem(pos);
    auto* pTarget = reinterpret_cast<CImgItem*>(m_pTable->GetItemData(nRow));
    auto* pSource = reinterpret_cast<CImgItem*>(m_pImagePages->GetItemData(nCur));
    if (!pTarget || !pSource)
        return 0;

    // The assignment below overwrites all fields of the target, so its place in the score is first
    // copied into the source. Source "scan.tif" page 2 of 5 and target part 1, score page 3 end as
    // part 1, score page 3 with "scan.tif" page 2 of 5.
    pSource->m_nPart = pTarget->m_nPart;
    pSource->m_nScorePage = pTarget->m_nScorePage;
    *pTarget = *pSource;
    FillImageCell(nRow, pTarget);

    // The entry goes before its item is freed, so that no entry is left with a pointer to freed
    // memory, even if the removal itself raises a selection change.
    m_pImagePages->DeleteString(static_cast<UINT>(nCur));
    delete pSource;
    // The following page moves up into index nCur, so the selection stays there. After removing
    // index 2 of 3 entries the count is 2, the test 2 < 2 fails and nothing is selected.
    m_pImagePages->SetCurSel(nCur < m_pImagePages->GetCount() ? nCur : -1);

    // The selection moves on to the next score page, so repeated clicks pair pages in order. After
    // the last row no row is selected.
    m_pTable->SetItemState(nRow, 0, LVIS_SELECTED);
    if (nRow + 1 < m_pTable->GetItemCount())
        m_pTable->SetItemState(nRow + 1, LVIS_SELECTED, LVIS_SELECTED);
    UpdatePreview();
    return 1;
}

// Clears the pairings of all rows, not just the selected one. Image pages already moved out of the
// list box do not return to it.
void CAssociateDlg::OnDisassociate()
{
    const int nRows = m_pTable->GetItemCount();
    for (int nRow = 0; nRow < nRows; ++nRow) {
        auto* pItem = reinterpret_cast<CImgItem*>(m_pTable->GetItemData(nRow));
        if (!pItem)
            continue;
        // The page count is kept on purpose: ApplyImageAssociations skips items with a count of 0
        // or less, and it has to write this empty file and page 0 for the score to drop its image.
        pItem->m_nImagePage = 0;
        pItem->m_strImageFile.Empty();
        if (pItem->m_nPageCount > 0)
            m_pTable->SetItemText(nRow, 1, "");
    }
    UpdatePreview();
}

// Must run while the list box still has its window, since the items are reachable only through the
// entries. Zeroing each entry makes a second call harmless: OnOK and OnCancel run this, and
// DestroyWindow may follow, where deleting null does nothing.
int CAssociateDlg::DeleteImagePageItems()
{
    if (!m_pImagePages->m_hWnd)
        return 0;
    const int nCount = m_pImagePages->GetCount();
    for (int i = 0; i < nCount; ++i) {
        delete reinterpret_cast<CImgItem*>(m_pImagePages->GetItemData(i));
        m_pImagePages->SetItemData(i, 0);
    }
    return nCount;
}

BOOL CAssociateDlg::DestroyWindow()
{
    DeleteImagePageItems();
    return CDialog::DestroyWindow();
}

void CAssociateDlg::OnOK()
{
    DeleteImagePageItems();
    if (IPropertiesOwner* pSettings = GetGlobalApp())
        pSettings->SetSettingBool(assocdlg_detail::kSettingShowPreview, PreviewTicked() ? TRUE : FALSE);
    CDialog::OnOK();
}

void CAssociateDlg::OnCancel()
{
    DeleteImagePageItems();
    CDialog::OnCancel();
}

// The list is filled before DoModal because OnInitDialog builds the rows from it. Edits stay in
// the dialog's own list, so any result other than 1 drops them.
INT_PTR RunAssociateImagesDialog(IImageAssociationTarget& score, int nPartCount, CWnd* pParent)
{
    CAssociateDlg dlg(pParent);
    dlg.m_nPartCount = nPartCount;
    score.CollectImageAssociations(dlg.m_imgList);
    const INT_PTR nResult = dlg.DoModal();
    if (nResult == 1)
        ApplyImageAssociations(dlg.m_imgList, score);
    return nResult;
}

} // namespace bv
