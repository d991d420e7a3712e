/*
 * Lets the user collect image files, order them, group them into parts and set recognition
 * options, then writes the choice into the caller's CRecogList. Each list row holds a pointer to
 * its own CRecogPage as item data, and this dialog deletes it. Qt signals are turned into window
 * messages, so the handlers are reached through the message map. Handlers that change the rows
 * finish with UpdateControls, which works out the button states afresh. OnOK copies the rows to
 * the output and saves the options; the entries must be deleted while the list still has its
 * window.
 */
#include "RecognitionDlg.h"

#include "AssociateSeams.h"
#include "BVQtEvents.h"
#include "BVQtWidgets.h"
#include "Brevisto4App.h"
#include "CheckedMessageBox.h"
#include "CommonDialogs.h"
#include "Controls/ListBox.h"
#include "ImageEditor/ImageFiles.h"
#include "DataExchange.h"
#include "Dialogs/AddEmptyPagesDlg.h"
#include "ImageEditor/PreviewWnd.h"
#include "Recognition/Job/RecogJob.h"
#include "Recognition/Job/RecogList.h"
#include "Score/Model/Properties.h"
#include "WinApi/WindowFunctions.h"

#include "ui_CRecognitionDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace bv {

namespace recogdlg_detail {

// Settings of the options.
constexpr UINT kSettingFretboard = 513;
constexpr UINT kSettingText = 515;
constexpr UINT kSettingTuplets = 517;
constexpr UINT kSettingHymnal = 520;
constexpr UINT kSettingPedals = 522;
constexpr UINT kSettingBowings = 523;
constexpr UINT kSettingLinking = 524;
constexpr UINT kSettingVoices = 525;
constexpr UINT kSettingOssias = 529;
constexpr UINT kSettingTriplets = 533;
constexpr UINT kSettingConvert4Line = 547;
constexpr UINT kSettingFingerings = 8391;
// The folder of the last files added.
constexpr UINT kSettingImageFolder = 269;
// Converted PDF pages: open in the image editor, ask.
constexpr UINT kSettingOpenConverted = 544;
constexpr UINT kSettingAskOpenConverted = 545;
// Resource strings.
constexpr UINT kStrPartPrefix = 24620;
constexpr UINT kStrUnsupported = 63041;
constexpr UINT kStrCompressedBmp = 63057;
constexpr UINT kStrAskOpenConverted = 63069;
constexpr UINT kStrDoNotAsk = 63070;
constexpr UINT kStrOpenInEditor = 63071;
constexpr UINT kStrReminder = 63072;
// File dialog filters.
constexpr DWORD kFilterImages = 8;
constexpr DWORD kFilterTiffNone = 1024;
constexpr DWORD kFilterTiffG4 = 4096;
// Notification codes: a click, the list's selection change and double click.
constexpr UINT kClicked = 0;
constexpr UINT kSelChange = 1;
constexpr UINT kDoubleClick = 2;
// The message map and the header built in CreateDialogUI must use the same code, or OnTabChanged
// is not reached.
constexpr UINT kTabSelChange = 0xFDD9;
// Both indices must follow the order of the tabs in the form.
constexpr int kPreviewTab = 0;
constexpr int kOptionsTab = 1;

// The cast is unchecked, so pass only this dialog's widget. The result is null before the form
// exists, and callers test for that.
Ui::CRecognitionDlg* FormOf(BVQtDialog* pWidget)
{
    return pWidget && pWidget->GetUI() ? static_cast<Ui::CRecognitionDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
}

// May be null when there is no application object, so callers check before reading or writing a
// setting.
IPropertiesOwner* settings()
{
    return GetGlobalApp();
}

// "/scans/score.tif" gives "score.tif"; a path without a slash comes back whole.
CString fileNameOf(const CString& strPath)
{
    const int nSlash = strPath.ReverseFind('/');
    return nSlash < 0 ? strPath : strPath.Mid(nSlash + 1);
}

CString loadString(UINT nID)
{
    CString text;
    text.LoadString(nID);
    return text;
}

// Files dropped on the dialog become its WM_DROPFILES.
class DropFilter : public QObject
{
public:
    explicit DropFilter(CRecognitionDlg* pDialog, QObject* pParent) : QObject(pParent), m_pDialog(pDialog) {}

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        // Qt delivers a Drop only after the drag was accepted on entering, so both events have to
        // be handled here.
        if (pEvent->type() == QEvent::DragEnter) {
            auto* pDrag = static_cast<QDragEnterEvent*>(pEvent);
            if (pDrag->mimeData() && pDrag->mimeData()->hasUrls()) {
                pDrag->acceptProposedAction();
                return true;
            }
        } else if (pEvent->type() == QEvent::Drop) {
            auto* pDrop = static_cast<QDropEvent*>(pEvent);
            if (pDrop->mimeData() && pDrop->mimeData()->hasUrls()) {
                // The message sent below carries no data, so the paths wait in m_droppedFiles
                // until OnDropFiles takes them. URLs that are not local files are skipped.
                for (const QUrl& url : pDrop->mimeData()->urls())
                    if (url.isLocalFile())
                        m_pDialog->m_droppedFiles.push_back(url.toLocalFile());
                pDrop->acceptProposedAction();
                // An exception must not travel through Qt's event delivery, so the handler runs
                // guarded.
                RunGuarded([this]() { m_pDialog->WindowProc(WM_DROPFILES, 0, 0); }, "Begin Recognition drop");
                return true;
            }
        }
        return QObject::eventFilter(pWatched, pEvent);
    }

private:
    CRecognitionDlg* m_pDialog;
};

} // namespace recogdlg_detail

// Widget signals do not call these handlers directly. SendControlCommand, the tab lambda and
// DropFilter send the messages that are matched here by id and notification code.
BEGIN_MESSAGE_MAP(CRecognitionDlg, CDialog)
    ON_COMMAND(IDC_ADD_FILES, OnAddFiles)
    ON_COMMAND(IDC_REMOVE_FILES, OnRemoveFiles)
    ON_COMMAND(IDC_MOVE_UP, OnMoveUp)
    ON_COMMAND(IDC_MOVE_DOWN, OnMoveDown)
    ON_COMMAND(IDC_SAVE_AS, OnSaveAs)
    ON_COMMAND(IDC_GROUP_TO_PART, OnGroupToPart)
    ON_COMMAND(IDC_ABOUT, OnAbout)
    ON_COMMAND(IDC_OPTIONS_CHANGED, OnOptionClicked)
    ON_COMMAND(IDC_TEXT, OnTextClicked)
    ON_COMMAND(IDC_TUPLETS, OnTupletsClicked)
    ON_COMMAND(IDC_NONSTANDARD_STAFF, OnNonstandardClicked)
    ON_CONTROL(recogdlg_detail::kSelChange, IDC_FILE_LIST, OnSelChange)
    ON_CONTROL(recogdlg_detail::kDoubleClick, IDC_FILE_LIST, OnDoubleClick)
    BV_WND_ENTRY(::bv::WM_DROPFILES, 17, pfn_u, void(::bv::UINT), OnDropFiles)
    ON_NOTIFY(recogdlg_detail::kTabSelChange, IDC_TABS, OnTabChanged)
END_MESSAGE_MAP()

CRecognitionDlg::CRecognitionDlg(CRecogList* pOutput, CWnd* pParent)
    : CDialog(IDD, pParent), m_pOutput(pOutput), m_pFiles(new CListBox), m_pPreview(new CPreviewWnd)
{
    // The form is not built here; the factory only records how to build it when the dialog asks
    // for its widget.
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

// The entries are reached through m_pFiles, so they go first. When the list has no window any
// more, DeleteEntries returns at once, which is why DestroyWindow deletes them earlier.
CRecognitionDlg::~CRecognitionDlg()
{
    DeleteEntries();
    delete m_pPreview;
    delete m_pFiles;
}

// Builds the form, ties its widgets to control ids and connects their signals. If the form or its
// list is missing, the bare widget is returned without any of this.
BVQtDialog* CRecognitionDlg::CreateDialogUI()
{
    using namespace recogdlg_detail;
    BVQtDialog* pWidget = CreateFormDialog<Ui::CRecognitionDlg>(this);
    Ui::CRecognitionDlg* pUI = FormOf(pWidget);
    if (!pUI || !pUI->listWidget)
        return pWidget;
    // DoDataExchange and the message map refer to controls by these ids, so a widget added to the
    // form needs its line here before they can use it.
    RegisterDlgItem(pUI->tabWidget, IDC_TABS, 0);
    RegisterDlgItem(pUI->previewLabel, IDC_PREVIEW, 0);
    RegisterDlgItem(pUI->listWidget, IDC_FILE_LIST, 0);
    RegisterDlgItem(pUI->addFilesButton, IDC_ADD_FILES, 0);
    RegisterDlgItem(pUI->removeFilesButton, IDC_REMOVE_FILES, 0);
    RegisterDlgItem(pUI->moveUpButton, IDC_MOVE_UP, 0);
    RegisterDlgItem(pUI->moveDownButton, IDC_MOVE_DOWN, 0);
    RegisterDlgItem(pUI->saveAsButton, IDC_SAVE_AS, 0);
    RegisterDlgItem(pUI->groupToScorePartButton, IDC_GROUP_TO_PART, 0);
    RegisterDlgItem(pUI->textCheckBox, IDC_TEXT, 0);
    RegisterDlgItem(pUI->dictionaryComboBox, IDC_DICTIONARY, 0);
    RegisterDlgItem(pUI->lyricsCheckBox, IDC_LYRICS, 0);
    RegisterDlgItem(pUI->suppressChordCheckBox, IDC_SUPPRESS_CHORDS, 0);
    RegisterDlgItem(pUI->suppressLyricsCheckBox, IDC_SUPPRESS_LYRICS, 0);
    RegisterDlgItem(pUI->checkSupressFingerings, IDC_SUPPRESS_FINGERINGS, 0);
    RegisterDlgItem(pUI->tupletsCheckBox, IDC_TUPLETS, 0);
    RegisterDlgItem(pUI->tripletsCheckBox, IDC_TRIPLETS, 0);
    RegisterDlgItem(pUI->pedalsCheckBox, IDC_PEDALS, 0);
    RegisterDlgItem(pUI->bowingsCheckBox, IDC_BOWINGS, 0);
    RegisterDlgItem(pUI->hymnalFontsCheckBox, IDC_HYMNAL_FONTS, 0);
    RegisterDlgItem(pUI->ossiasCheckBox, IDC_OSSIAS, 0);
    RegisterDlgItem(pUI->nonstandardStaffCheckBox, IDC_NONSTANDARD_STAFF, 0);
    RegisterDlgItem(pUI->convert4StaffToPercCheckBox, IDC_CONVERT_4LINE, 0);
    RegisterDlgItem(pUI->voicesComboBox, IDC_VOICES, 0);
    RegisterDlgItem(pUI->linkingComboBox, IDC_LINKING, 0);
    RegisterDlgItem(pUI->fretboardLabel, IDC_FRETBOARD_LABEL, 0);
    RegisterDlgItem(pUI->fretboardComboBox, IDC_FRETBOARD, 0);
    RegisterDlgItem(pUI->ocrComboBox, IDC_OCR_ENGINE, 0);

    // The default button, id 1.
    QPushButton* pBegin = pUI->buttonBox->addButton(QCoreApplication::translate("CRecognitionDlg", "Begin Recognition"), QDialogButtonBox::AcceptRole);
    // UpdateControls finds this button again by its AcceptRole, so the role has to stay if the
    // button changes.
    pBegin->setDefault(true);
    RegisterDlgItem(pBegin, IDOK, 0);

    // The smaller options.
    for (QWidget* pSmall : std::initializer_list<QWidget*>{pUI->lyricsCheckBox, pUI->suppressChordCheckBox,
                                                          pUI->suppressLyricsCheckBox, pUI->checkSupressFingerings,
                                                          pUI->tripletsCheckBox, pUI->convert4StaffToPercCheckBox}) {
        // The size is relative to the dialog's own font: 10 points become 9.
        QFont font = pWidget->font();
        font.setPointSizeF(font.pointSizeF() * 0.9);
        pSmall->setFont(font);
    }

    const std::pair<QPushButton*, UINT> buttons[] = {
        {pUI->addFilesButton, IDC_ADD_FILES},   {pUI->removeFilesButton, IDC_REMOVE_FILES},
        {pUI->moveUpButton, IDC_MOVE_UP},       {pUI->moveDownButton, IDC_MOVE_DOWN},
        {pUI->saveAsButton, IDC_SAVE_AS},       {pUI->groupToScorePartButton, IDC_GROUP_TO_PART},
    };
    // The init capture nID = nID is needed because C++17 does not let a lambda capture a
    // structured binding directly. With pWidget as context, the connection ends when the widget is
    // destroyed.
    for (const auto& [pButton, nID] : buttons)
        QObject::connect(pButton, &QPushButton::clicked, pWidget, [this, nID = nID]() { SendControlCommand(nID, kClicked); });
    const std::pair<QCheckBox*, UINT> boxes[] = {
        {pUI->textCheckBox, IDC_TEXT},
        {pUI->tupletsCheckBox, IDC_TUPLETS},
        {pUI->nonstandardStaffCheckBox, IDC_NONSTANDARD_STAFF},
    };
    // Other controls are enabled according to these three boxes. The clicked signal comes from the
    // user and not from setChecked, so loading the options sends no commands.
    for (const auto& [pBox, nID] : boxes)
        QObject::connect(pBox, &QCheckBox::clicked, pWidget, [this, nID = nID]() { SendControlCommand(nID, kClicked); });
    QObject::connect(pUI->listWidget, &QListWidget::itemSelectionChanged, pWidget,
                     [this]() { SendControlCommand(IDC_FILE_LIST, kSelChange); });
    QObject::connect(pUI->listWidget, &QListWidget::itemDoubleClicked, pWidget,
                     [this]() { SendControlCommand(IDC_FILE_LIST, kDoubleClick); });
    QObject::connect(pUI->tabWidget, &QTabWidget::currentChanged, pWidget, [this]() {
        RunGuarded(
            [this]() {
                // A header on the stack is enough, because WindowProc runs the handler before it
                // returns and OnTabChanged reads nothing from the header.
                NMHDR header;
                header.idFrom = IDC_TABS;
                header.code = kTabSelChange;
                WindowProc(WM_NOTIFY, IDC_TABS, reinterpret_cast<LPARAM>(&header));
            },
            "Begin Recognition tabs");
    });
    pWidget->setAcceptDrops(true);
    // The filter is a child of the widget, which deletes it.
    pWidget->installEventFilter(new DropFilter(this, pWidget));
    return pWidget;
}

// The id goes into the low word and the code into the high word, so both must fit 16 bits. A
// double click on the list is sent as IDC_FILE_LIST with code 2 and ends in OnDoubleClick.
void CRecognitionDlg::SendControlCommand(UINT nID, UINT nCode)
{
    RunGuarded(
        [&]() {
            WindowProc(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(nID), static_cast<WORD>(nCode)), 0);
        },
        "Begin Recognition control");
}

// m_pPreview exists from the constructor on, so the label can be given its owner here whether or
// not the preview has a window yet.
void CRecognitionDlg::PreSubclassWidget()
{
    if (Ui::CRecognitionDlg* pUI = recogdlg_detail::FormOf(GetDialogWidget())) {
        if (pUI->previewLabel)
            pUI->previewLabel->SetOwner(m_pPreview);
    }
    CDialog::PreSubclassWidget();
}

// DDX_Control gives m_pFiles its window. Until then EntryAt, SelectedRows, UpdateControls and
// DeleteEntries see no m_hWnd and do nothing or return an empty answer.
void CRecognitionDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PREVIEW, *m_pPreview);
    DDX_Control(pDX, IDC_FILE_LIST, *m_pFiles);
}

BOOL CRecognitionDlg::OnInitDialog()
{
    using namespace recogdlg_detail;
    CDialog::OnInitDialog();
    // With sorting on, AddString chooses the row itself, so AddEntry must use the index it
    // returns. InsertString ignores the order, which lets SwapEntries move rows freely.
    m_pFiles->ModifyStyle(0, LBS_SORT);
    // The options are loaded before UpdateControls, because the state of the dependent boxes
    // follows from the checked ones.
    ExchangeOptions(0);
    UpdateControls();
    if (Ui::CRecognitionDlg* pUI = FormOf(GetDialogWidget())) {
        // The blocked signal keeps OnTabChanged from running during set-up, so the preview label
        // is hidden by hand below.
        const QSignalBlocker block(pUI->tabWidget);
        pUI->tabWidget->setCurrentIndex(kOptionsTab);
        pUI->previewLabel->hide();
        pUI->groupToScorePartButton->hide();
    }
    // The page set the image editor or the scanner left for recognition.
    if (CBrevisto4App* pApp = GetBrevistoApp()) {
        if (!pApp->m_strRecognitionImagePath.IsEmpty()) {
            AddImageFile(pApp->m_strRecognitionImagePath);
            // The first call saw an empty list and left the buttons off, so the states are worked
            // out again with the new rows.
            UpdateControls();
        }
    }
    return TRUE;
}

// The row keeps ownership of the page. Null means a row out of range, a list without a window, or
// an entry that DeleteEntries has already cleared.
CRecogPage* CRecognitionDlg::EntryAt(int nRow) const
{
    if (!m_pFiles->m_hWnd || nRow < 0 || nRow >= m_pFiles->GetCount())
        return nullptr;
    return reinterpret_cast<CRecogPage*>(m_pFiles->GetItemData(nRow));
}

// Takes ownership of pPage: when the row cannot be added, the page is deleted here and -1
// returned, so the caller must not use the pointer afterwards.
int CRecognitionDlg::AddEntry(CRecogPage* pPage, const CString& strLabel)
{
    const int nIndex = m_pFiles->AddString(strLabel.GetString());
    if (nIndex < 0) {
        delete pPage;
        return -1;
    }
    m_pFiles->SetItemData(nIndex, reinterpret_cast<DWORD_PTR>(pPage));
    return nIndex;
}

// The rows come back in ascending order. Callers rely on this: front and back are the outermost
// rows, and walking backwards lets them delete rows without shifting those still to come.
std::vector<int> CRecognitionDlg::SelectedRows() const
{
    std::vector<int> rows;
    const int nCount = m_pFiles->m_hWnd ? m_pFiles->GetSelCount() : 0;
    if (nCount > 0) {
        rows.resize(static_cast<size_t>(nCount));
        // The vector is first made large enough and then cut to the number really delivered; a
        // negative error value becomes 0.
        rows.resize(static_cast<size_t>(std::max(0, m_pFiles->GetSelItems(nCount, rows.data()))));
        std::sort(rows.begin(), rows.end());
    }
    return rows;
}

// Returns the number of pages found, or the zero or negative count of a file that could not be
// used. Zero also stands for a PDF that was not converted or that went to the editor instead.
// OnAddFiles treats only negative values as failure.
int CRecognitionDlg::AddImageFile(const CString& strPath)
{
    using namespace recogdlg_detail;
    CString strImage = strPath;
    const int nDot = strPath.ReverseFind('.');
    // The comparison ignores case, so "Score.PDF" is converted as well. From here on the TIFF
    // takes the place of the PDF.
    if (nDot >= 0 && strPath.Mid(nDot + 1).CompareNoCase("pdf") == 0) {
        CString strTiff = ConvertedPdfTiffPath(strPath);
        if (strTiff.IsEmpty() || !ConvertPdfToTiff(strPath, strTiff, this))
            return 0;
        IPropertiesOwner* pSettings = settings();
        // When opening is already set, no question is asked. The question appears only when
        // opening is off and asking is on; with both off the pages go straight into the list.
        bool bOpenInEditor = pSettings && pSettings->GetSettingBool(kSettingOpenConverted);
        if (!bOpenInEditor && pSettings && pSettings->GetSettingBool(kSettingAskOpenConverted)) {
            int nCheck = 0;
            const INT_PTR nAnswer = ShowCheckedMessageBox(kStrOpenInEditor, kStrAskOpenConverted, kStrDoNotAsk,
                                                          MB_YESNO | MB_ICONQUESTION, &nCheck, this);
            // A ticked box makes the answer permanent: Yes stores open on and ask off, No stores
            // both off and shows the reminder. Without the tick the answer holds for this file
            // alone.
            if (nCheck) {
                pSettings->SetSettingBool(kSettingOpenConverted, nAnswer == IDYES ? TRUE : FALSE);
                pSettings->SetSettingBool(kSettingAskOpenConverted, FALSE);
                if (nAnswer != IDYES)
                    MessageBox(loadString(kStrReminder).GetString(), loadString(kStrOpenInEditor).GetString(),
                               MB_OK | MB_ICONINFORMATION);
            }
            bOpenInEditor = nAnswer == IDYES;
        }
        if (bOpenInEditor) {
            if (CWinApp* pApp = AfxGetApp())
                pApp->OpenDocumentFile(strTiff.GetString());
            // The converted file is now a document of its own, so the dialog ends as cancelled and
            // no recognition starts from it.
            EndDialog(IDCANCEL);
            return 0;
        }
        strImage = strTiff;
    }

    const int nCount = CountImageFilePages(strImage);
    if (nCount <= 0) {
        const UINT nText = nCount == kErrorCompressedBmp ? kStrCompressedBmp : kStrUnsupported;
        MessageBox(loadString(nText).GetString(), strImage.GetString(), MB_OK | MB_ICONEXCLAMATION);
        return nCount;
    }
    const CString strName = fileNameOf(strImage);
    // Pages count from 1. In a file of 12 pages, page 3 is labelled "score.tif p   3"; the padding
    // to three places keeps page 2 ahead of page 10 in the sorted list.
    for (int nPage = 1; nPage <= nCount; ++nPage) {
        CString strLabel = strName;
        if (nCount > 1) {
            CString strPage;
            strPage.Format(" p %3d", nPage);
            strLabel += strPage;
        }
        AddEntry(new CRecogPage(strImage, nPage), strLabel);
    }
    return nCount;
}

// Derives the state of the buttons and dependent boxes from the list and the check boxes, keeping
// nothing between calls. Call it after each change of rows, selection or options.
void CRecognitionDlg::UpdateControls()
{
    Ui::CRecognitionDlg* pUI = recogdlg_detail::FormOf(GetDialogWidget());
    if (!pUI || !m_pFiles->m_hWnd)
        return;
    const std::vector<int> rows = SelectedRows();
    const int nRows = m_pFiles->GetCount();
    int nParts = 0;
    for (int i = 0; i < nRows; ++i)
        if (CRecogPage* pPage = EntryAt(i); pPage && pPage->IsGroup())
            ++nParts;
    // One group among the selected rows is enough to turn grouping off, so a part is built from
    // plain pages and does not contain another part.
    bool bSelectedPages = !rows.empty();
    for (int nRow : rows)
        if (CRecogPage* pPage = EntryAt(nRow); !pPage || pPage->IsGroup())
            bSelectedPages = false;
    pUI->removeFilesButton->setEnabled(!rows.empty());
    // The rows are sorted, so the outermost ones decide. With rows 1 and 2 selected out of 4, both
    // directions are possible, since 1 > 0 and 2 < 3.
    pUI->moveUpButton->setEnabled(!rows.empty() && rows.front() > 0);
    pUI->moveDownButton->setEnabled(!rows.empty() && rows.back() < nRows - 1);
    pUI->saveAsButton->setEnabled(nRows > 0);
    pUI->groupToScorePartButton->setEnabled(bSelectedPages);
    // The first button is just a starting value; the loop replaces it with the one that has the
    // accept role, whatever order the platform gives the button box.
    if (QPushButton* pBegin = qobject_cast<QPushButton*>(pUI->buttonBox->buttons().value(0))) {
        for (QAbstractButton* pButton : pUI->buttonBox->buttons())
            if (pUI->buttonBox->buttonRole(pButton) == QDialogButtonBox::AcceptRole)
                pBegin = qobject_cast<QPushButton*>(pButton);
        // The list must hold only parts or only pages. Three rows with one part among them keep
        // the button off; OnOK applies the same rule.
        pBegin->setEnabled(nRows > 0 && (nParts == nRows || nParts == 0));
    }
    pUI->checkSupressFingerings->setEnabled(pUI->textCheckBox->isChecked());
    pUI->tripletsCheckBox->setEnabled(pUI->tupletsCheckBox->isChecked());
    pUI->convert4StaffToPercCheckBox->setEnabled(pUI->nonstandardStaffCheckBox->isChecked());
    for (QWidget* pOff : std::initializer_list<QWidget*>{pUI->lyricsCheckBox, pUI->suppressChordCheckBox,
                                                        pUI->suppressLyricsCheckBox, pUI->dictionaryComboBox,
                                                        pUI->nonstandardStaffCheckBox})
        pOff->setEnabled(false);
    pUI->dictionaryComboBox->setCurrentIndex(pUI->dictionaryComboBox->count() - 1);
}

// An image is shown only when the preview tab is in front and exactly one plain page is selected.
// In the other cases the null path takes the old image away.
void CRecognitionDlg::UpdatePreview()
{
    Ui::CRecognitionDlg* pUI = recogdlg_detail::FormOf(GetDialogWidget());
    if (!pUI)
        return;
    const std::vector<int> rows = SelectedRows();
    CRecogPage* pPage = rows.size() == 1 ? EntryAt(rows.front()) : nullptr;
    if (pUI->tabWidget->currentIndex() == recogdlg_detail::kPreviewTab && pPage && !pPage->IsGroup()) {
        const CString strPath = pPage->GetPath();
        m_pPreview->ShowImageFile(&strPath, pPage->GetPageNumber());
    } else {
        m_pPreview->ShowImageFile(nullptr, 0);
    }
}

// With bSave 0 the settings are loaded into the widgets, otherwise the widgets are written to the
// settings. Both directions use the same two tables, so an option added to a table is loaded and
// saved alike.
void CRecognitionDlg::ExchangeOptions(int bSave)
{
    using namespace recogdlg_detail;
    Ui::CRecognitionDlg* pUI = FormOf(GetDialogWidget());
    IPropertiesOwner* pSettings = settings();
    if (!pUI || !pSettings)
        return;
    const std::pair<QCheckBox*, UINT> boxes[] = {
        {pUI->textCheckBox, kSettingText},         {pUI->checkSupressFingerings, kSettingFingerings},
        {pUI->tupletsCheckBox, kSettingTuplets},   {pUI->tripletsCheckBox, kSettingTriplets},
        {pUI->pedalsCheckBox, kSettingPedals},     {pUI->bowingsCheckBox, kSettingBowings},
        {pUI->hymnalFontsCheckBox, kSettingHymnal}, {pUI->ossiasCheckBox, kSettingOssias},
        {pUI->convert4StaffToPercCheckBox, kSettingConvert4Line},
    };
    const std::pair<QComboBox*, UINT> combos[] = {{pUI->voicesComboBox, kSettingVoices},
                                                  {pUI->linkingComboBox, kSettingLinking}};
    if (bSave) {
        for (const auto& [pBox, nID] : boxes)
            pSettings->SetSettingBool(nID, pBox->isChecked() ? TRUE : FALSE);
        // A combo box without a selection reports -1, which is stored as 0.
        for (const auto& [pCombo, nID] : combos)
            pSettings->SetSettingInt(nID, std::max(0, pCombo->currentIndex()));
        // toInt gives 0 for text that is not a number, and then the stored setting stays as it
        // was.
        const int nStrings = pUI->fretboardComboBox->currentText().toInt();
        if (nStrings >= 1)
            pSettings->SetSettingInt(kSettingFretboard, nStrings);
        return;
    }
    for (const auto& [pBox, nID] : boxes) {
        const QSignalBlocker block(pBox);
        pBox->setChecked(pSettings->GetSettingBool(nID) != FALSE);
    }
    for (const auto& [pCombo, nID] : combos) {
        // A stored index outside the box's items is ignored, and the box keeps its current choice.
        const int nIndex = pSettings->GetSettingInt(nID);
        if (nIndex >= 0 && nIndex < pCombo->count())
            pCombo->setCurrentIndex(nIndex);
    }
    const int nStrings = pSettings->GetSettingInt(kSettingFretboard);
    if (nStrings < 1) {
        pUI->fretboardLabel->setEnabled(false);
        pUI->fretboardComboBox->setEnabled(false);
    } else {
        // The setting holds the number itself and not an index: 6 looks for the item "6". Without
        // such an item the choice stays.
        const int nIndex = pUI->fretboardComboBox->findText(QString::asprintf("%i", nStrings));
        if (nIndex >= 0)
            pUI->fretboardComboBox->setCurrentIndex(nIndex);
    }
}

// Expects a < b, since a is checked only against the start of the list and b only against its end.
// A false answer tells the move handlers that they have reached the edge.
bool CRecognitionDlg::SwapEntries(int a, int b)
{
    if (a < 0 || !m_pFiles->m_hWnd || b >= m_pFiles->GetCount() || a == b)
        return false;
    CString strA;
    CString strB;
    m_pFiles->GetText(a, strA);
    m_pFiles->GetText(b, strB);
    const DWORD_PTR dataA = m_pFiles->GetItemData(a);
    const DWORD_PTR dataB = m_pFiles->GetItemData(b);
    // Each row is deleted and inserted again at the same index, so the other rows keep their
    // places. The pages only change rows and are not deleted. The new rows come without selection,
    // so the callers select them again.
    m_pFiles->DeleteString(static_cast<UINT>(b));
    m_pFiles->InsertString(b, strA.GetString());
    m_pFiles->SetItemData(b, dataA);
    m_pFiles->DeleteString(static_cast<UINT>(a));
    m_pFiles->InsertString(a, strB.GetString());
    m_pFiles->SetItemData(a, dataB);
    return true;
}

void CRecognitionDlg::OnAddFiles()
{
    using namespace recogdlg_detail;
    IPropertiesOwner* pSettings = settings();
    QString strFolder = pSettings ? QString::fromUtf8(pSettings->GetSettingString(kSettingImageFolder).GetString())
                                  : QString();
    // With Shift and Ctrl both held, the remembered folder is dropped for this call and the beep
    // confirms it. The stored setting is not cleared.
    if ((QGuiApplication::queryKeyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier))
        == (Qt::ShiftModifier | Qt::ControlModifier)) {
        MessageBeep(0);
        strFolder.clear();
    }
    const QStringList chosen = ShowOpenFilesDialog(kFilterImages, kFilterImages, strFolder);
    for (const QString& path : chosen) {
        const CString strPath(path.toUtf8().constData());
        if (AddImageFile(strPath) >= 0) {
            if (CWinApp* pApp = AfxGetApp())
                pApp->AddToRecentFileList(strPath.GetString());
        }
    }
    // The folder of the first chosen file is remembered, even when that file could not be added.
    if (!chosen.isEmpty() && pSettings)
        pSettings->SetSettingString(kSettingImageFolder, QFileInfo(chosen.front()).absolutePath().toUtf8().constData());
    UpdatePreview();
    UpdateControls();
}

void CRecognitionDlg::OnDropFiles(UINT)
{
    // The list is emptied before the files are added. AddImageFile can open message boxes, and a
    // drop that arrives meanwhile starts a list of its own.
    const QStringList files = std::exchange(m_droppedFiles, QStringList());
    for (const QString& path : files)
        AddImageFile(CString(path.toUtf8().constData()));
    UpdatePreview();
    UpdateControls();
}

void CRecognitionDlg::OnRemoveFiles()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    // Going from the bottom up keeps the remaining row numbers valid. The page is deleted first,
    // because its pointer is lost with the row.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        delete EntryAt(*it);
        m_pFiles->DeleteString(static_cast<UINT>(*it));
    }
    const int nCount = m_pFiles->GetCount();
    // The selection moves to the row that took the place of the first removed one, or to the last
    // row. Removing rows 3 and 4 of 5 leaves 3 rows, and min(3, 2) selects row 2.
    if (nCount > 0)
        m_pFiles->SetSel(std::min(rows.front(), nCount - 1), TRUE);
    UpdatePreview();
    UpdateControls();
}

// The topmost row goes first, so a selected block moves as a whole: for rows 1 and 2 the swaps are
// (0, 1) and (1, 2), and rows 0 and 1 are selected afterwards. When row 0 is selected, the first
// swap fails and nothing moves.
void CRecognitionDlg::OnMoveUp()
{
    const std::vector<int> rows = SelectedRows();
    std::vector<int> moved;
    for (int nRow : rows) {
        if (!SwapEntries(nRow - 1, nRow))
            break;
        moved.push_back(nRow - 1);
    }
    for (int nRow : moved)
        m_pFiles->SetSel(nRow, TRUE);
    UpdateControls();
}

// The mirror of OnMoveUp, starting at the bottom: for rows 1 and 2 of 4 the swaps are (2, 3) and
// (1, 2). Started from the top, the first row would be carried along by the second swap.
void CRecognitionDlg::OnMoveDown()
{
    const std::vector<int> rows = SelectedRows();
    std::vector<int> moved;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (!SwapEntries(*it, *it + 1))
            break;
        moved.push_back(*it + 1);
    }
    for (int nRow : moved)
        m_pFiles->SetSel(nRow, TRUE);
    UpdateControls();
}

void CRecognitionDlg::OnSaveAs()
{
    using namespace recogdlg_detail;
    DWORD dwBit = 0;
    const QString chosen = ShowSaveAsDialog(kFilterTiffNone | kFilterTiffG4, kFilterTiffG4, QString(), &dwBit);
    if (chosen.isEmpty())
        return;
    CString strTarget(chosen.toUtf8().constData());
    // A dot counts as an extension only after the last slash: "/a/score.png" becomes
    // "/a/score.tif", while "/a.b/score" keeps its folder and becomes "/a.b/score.tif".
    const int nDot = strTarget.ReverseFind('.');
    if (nDot > strTarget.ReverseFind('/'))
        strTarget = strTarget.Left(nDot);
    strTarget += ".tif";
    SavePagesAs(strTarget, dwBit != kFilterTiffNone);
}

// Writes the pages of the list into one TIFF and then shows that file in the list instead of the
// old rows. On failure it returns false, and the rows stay as they were.
bool CRecognitionDlg::SavePagesAs(const CString& strTarget, bool bGroup4)
{
    const int nFormat = bGroup4 ? kImageFormatSaveG4 : kImageFormatSaveNone;
    // The pages go into a new file beside the target, which they replace
    // only when every page could be written.
    const QFileInfo target(QString::fromUtf8(strTarget.GetString()));
    // The temporary file is in the target's folder because std::rename may fail between file
    // systems.
    QTemporaryFile temp(target.absolutePath() + "/tifXXXXXX.tif");
    if (!temp.open())
        return false;
    // The file has to outlast this object to be renamed, so the failure branch below must remove
    // it itself.
    temp.setAutoRemove(false);
    const QString tempPath = temp.fileName();
    temp.close();
    const QByteArray tempBytes = tempPath.toUtf8();

    // Groups are replaced by their pages, in list order. The pointers still belong to the rows, so
    // they must not be used after DeleteEntries.
    std::vector<CRecogPage*> pages;
    for (int i = 0; i < m_pFiles->GetCount(); ++i) {
        CRecogPage* pEntry = EntryAt(i);
        if (pEntry && pEntry->IsGroup()) {
            for (int k = 0; k < pEntry->GetNestedList()->GetCount(); ++k)
                pages.push_back(pEntry->GetNestedList()->GetAt(k));
        } else if (pEntry) {
            pages.push_back(pEntry);
        }
    }
    int nWritten = 0;
    int nLeftOut = 0;
    bool bFailed = false;
    for (CRecogPage* pPage : pages) {
        if (!pPage->LoadImages(0)) {
            ++nLeftOut;
            continue;
        }
        // The last argument is 0 for the first page written and 1 for those after it. It follows
        // nWritten and not the loop, so the first readable page still gets 0 when pages before it
        // were left out.
        const int nResult = pPage->GetSource().SaveImageFile(tempBytes.constData(), nFormat, nWritten > 0 ? 1 : 0);
        // Images are released page by page, so a long list does not keep all its images in memory.
        pPage->ReleaseImages();
        if (nResult != 0) {
            bFailed = true;
            break;
        }
        ++nWritten;
    }
    // The rename comes last in the condition, so it is tried only when no write failed and at
    // least one page was written.
    if (bFailed || nWritten == 0 || std::rename(tempBytes.constData(), strTarget.GetString()) != 0) {
        QFile::remove(tempPath);
        MessageBox(QCoreApplication::translate("CRecognitionDlg", "The pages could not be written.").toUtf8().constData(),
                   strTarget.GetString(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (nLeftOut > 0) {
        const QString text = QCoreApplication::translate("CRecognitionDlg", "%1 pages could not be read and were left out.")
                                 .arg(nLeftOut);
        MessageBox(text.toUtf8().constData(), strTarget.GetString(), MB_OK | MB_ICONEXCLAMATION);
    }
    // The entries go before ResetContent, which would drop the item data that points to them. The
    // list is then rebuilt from the new file, so former groups come back as plain pages.
    DeleteEntries();
    m_pFiles->ResetContent();
    AddImageFile(strTarget);
    if (CWinApp* pApp = AfxGetApp())
        pApp->AddToRecentFileList(strTarget.GetString());
    UpdatePreview();
    UpdateControls();
    return true;
}

void CRecognitionDlg::OnGroupToPart()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    CString strName;
    m_pFiles->GetText(rows.front(), strName);
    // The suggested name ends before the last dot, which also cuts off the page number: "score.tif
    // p   2" gives "score".
    const int nDot = strName.ReverseFind('.');
    if (nDot >= 0)
        strName = strName.Left(nDot);
    CPartNameDlg nameDlg(this);
    nameDlg.m_strPartName = strName;
    if (nameDlg.DoModal() != IDOK)
        return;
    strName = nameDlg.m_strPartName;
    auto* pGroup = new CRecogList;
    // Paths and page numbers go into new entries of the group, so the old pages can be deleted
    // with their rows below.
    for (int nRow : rows)
        if (CRecogPage* pPage = EntryAt(nRow); pPage && !pPage->IsGroup())
            pGroup->Append(pPage->GetPath(), pPage->GetPageNumber());
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        delete EntryAt(*it);
        m_pFiles->DeleteString(static_cast<UINT>(*it));
    }
    // The entry's path holds the part name without the prefix, which appears only in the label.
    // OnOK hands on this path as the name of the part.
    AddEntry(new CRecogPage(strName, 0, pGroup), recogdlg_detail::loadString(recogdlg_detail::kStrPartPrefix) + strName);
    UpdateControls();
}

void CRecognitionDlg::OnAbout()
{
    if (CBrevisto4App* pApp = GetBrevistoApp())
        pApp->ShowAboutDlg(this);
}

void CRecognitionDlg::OnOptionClicked()
{
    UpdateControls();
}

void CRecognitionDlg::OnTextClicked()
{
    UpdateControls();
}

void CRecognitionDlg::OnTupletsClicked()
{
    UpdateControls();
}

void CRecognitionDlg::OnNonstandardClicked()
{
    UpdateControls();
}

void CRecognitionDlg::OnSelChange()
{
    UpdatePreview();
    UpdateControls();
}

void CRecognitionDlg::OnDoubleClick()
{
    if (Ui::CRecognitionDlg* pUI = recogdlg_detail::FormOf(GetDialogWidget()))
        pUI->tabWidget->setCurrentIndex(recogdlg_detail::kPreviewTab);
    // When the preview tab was already in front, setCurrentIndex emits no signal, so the preview
    // has to be refreshed here as well.
    UpdatePreview();
}

void CRecognitionDlg::OnTabChanged(NMHDR*, LRESULT* pResult)
{
    if (Ui::CRecognitionDlg* pUI = recogdlg_detail::FormOf(GetDialogWidget()))
        pUI->previewLabel->setVisible(pUI->tabWidget->currentIndex() == recogdlg_detail::kPreviewTab);
    UpdatePreview();
    if (pResult)
        *pResult = 0;
}

// The item data is set to 0 after each deletion. OnOK, OnCancel, DestroyWindow and the destructor
// can all come here for one dialog, and a repeated call then deletes null pointers, which has no
// effect. The rows themselves stay.
void CRecognitionDlg::DeleteEntries()
{
    if (!m_pFiles->m_hWnd)
        return;
    for (int i = 0; i < m_pFiles->GetCount(); ++i) {
        delete EntryAt(i);
        m_pFiles->SetItemData(i, 0);
    }
}

BOOL CRecognitionDlg::DestroyWindow()
{
    // Must come before the base call, because the pointers are kept in the list and are out of
    // reach once its window is gone.
    DeleteEntries();
    return CDialog::DestroyWindow();
}

void CRecognitionDlg::OnOK()
{
    const int nRows = m_pFiles->GetCount();
    int nParts = 0;
    for (int i = 0; i < nRows; ++i)
        if (CRecogPage* pPage = EntryAt(i); pPage && pPage->IsGroup())
            ++nParts;
    // Without rows, with parts and pages mixed, or without an output list, the dialog stays open
    // and the output is not touched.
    if (nRows == 0 || (nParts != 0 && nParts != nRows) || !m_pOutput) {
        UpdateControls();
        return;
    }
    if (nParts == nRows) {
        for (int i = 0; i < nRows; ++i) {
            CRecogPage* pPart = EntryAt(i);
            // Each part becomes a heading entry with page 0 and a new list, followed by appends
            // for its pages. The headings must therefore be appended before their pages.
            m_pOutput->Append(pPart->GetPath(), 0, new CRecogList);
            const CRecogList* pGroup = pPart->GetNestedList();
            for (int k = 0; k < pGroup->GetCount(); ++k)
                m_pOutput->Append(pGroup->GetAt(k)->GetPath(), pGroup->GetAt(k)->GetPageNumber());
        }
    } else {
        CString strFirst;
        m_pFiles->GetText(0, strFirst);
        const int nDot = strFirst.ReverseFind('.');
        // Without parts, the whole list goes under a single heading named after the first row:
        // "score.tif p   1" gives "score".
        m_pOutput->Append(nDot >= 0 ? strFirst.Left(nDot) : strFirst, 0, new CRecogList);
        for (int i = 0; i < nRows; ++i)
            m_pOutput->Append(EntryAt(i)->GetPath(), EntryAt(i)->GetPageNumber());
    }
    // The options are read from the widgets, so this has to happen before the base class closes
    // the dialog. The output received paths and page numbers, not the entries, which can therefore
    // be deleted.
    ExchangeOptions(1);
    DeleteEntries();
    CDialog::OnOK();
}

// The options are saved on Cancel too; only the collected files are given up, and m_pOutput stays
// unchanged.
void CRecognitionDlg::OnCancel()
{
    DeleteEntries();
    ExchangeOptions(1);
    CDialog::OnCancel();
}

// Registers the function that shows this dialog for a given list. It answers true only after OnOK
// has filled the list; the dialog keeps just a pointer to it, which is valid because DoModal
// returns before the function does.
void InstallRecognitionDialog()
{
    SetRecognitionDialog([](CRecogList& list) {
        // A dialog needs the application's widgets: without them, Cancel.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return false;
        CRecognitionDlg dlg(&list, AfxGetMainWnd());
        return dlg.DoModal() == IDOK;
    });
}

} // namespace bv
