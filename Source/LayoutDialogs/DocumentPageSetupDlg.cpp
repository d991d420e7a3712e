/*
 * Runs the page setup dialog for a score: layout kind, paper, orientation and up to four page
 * templates, picked from a layout library that can be edited in place. The layout kind drives the
 * rest: changing it rebuilds the paper and orientation combos, and those three choices together
 * filter the library into the list and the template combos. Combos are filled and set with their
 * signals blocked, so code that changes one by hand must call the matching handler or refill
 * afterwards. Choices are read back by comparing displayed text with the resource strings, not by
 * row. Edits stay in m_layouts, and the document's formats stay untouched, until OK or Help stores
 * and saves both.
 */
#include "LayoutDialogs/DocumentPageSetupDlg.h"

#include "LayoutDialogs/PageLayoutLibrary.h"
#include "LayoutDialogs/PageTemplateSettings.h"

#include "AfxGlobals.h"
#include "DataExchange.h"
#include "DialogControlMap.h"
#include "Score/Model/Properties.h"
#include "WinApi/WindowFunctions.h"

#include "ui_CDialogDocumentPageSetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

namespace bv {

namespace pagesetup_detail {

// The values match the Win32 codes BN_CLICKED (0) and, for both combo boxes and list boxes, the
// selection change code (1), so kSelChange serves the combos and IDC_LIST alike.
constexpr UINT kClicked = 0;
constexpr UINT kSelChange = 1;

constexpr UINT kStringTitle = 46027;
constexpr UINT kStringSeparator = 46036;
constexpr UINT kStringRemoveQuestion = 46026;
constexpr UINT kStringNewLayout = 46034;
constexpr UINT kStringCustom = 46021;
constexpr UINT kStringAvailable = 46019;

// Paper types in the order of the combo box: kind and text.
struct PaperRow
{
    int nKind;
    UINT nText;
    // Title of the available-layouts group box while this paper is selected.
    UINT nAvailable;
};
// The row index is also what OnPaperOrOrientationChanged writes to the application settings, so
// reordering the rows changes the meaning of a stored value. Custom comes last, so leaving it out
// for centred pages does not move the other rows.
constexpr PaperRow kPapers[] = {{PAPER_A4, 46007, 46022},
                                {PAPER_LETTER, 46008, 46023},
                                {PAPER_LEGAL, 46009, 46024},
                                {PAPER_CUSTOM, kStringCustom, 46025}};

// Layout kinds in the order of the combo box (the first two only with
// recognised pages).
constexpr int kKindOrder[] = {PAGETYPE_FROM_RECOGNITION, PAGETYPE_CENTER_ON_PAGE, PAGETYPE_LOOSE_LEAF,
                              PAGETYPE_LOOSE_LEAF_HEADER, PAGETYPE_FACING, PAGETYPE_FACING_HEADER};

// The returned text serves as a label and also as the key by which a combo's choice is recognised
// later, so the texts within one combo must differ from each other.
CString LoadText(UINT nId)
{
    CString s;
    s.LoadString(nId);
    return s;
}

// Kinds map to consecutive string IDs from kStringPageTypeFirst, except centring, which has its
// own ID. A new kind therefore needs its string at the matching offset or a case here.
CString KindText(int nKind)
{
    return nKind == PAGETYPE_CENTER_ON_PAGE ? LoadText(kStringCenterOnPage)
                                            : LoadText(kStringPageTypeFirst + static_cast<UINT>(nKind));
}

// Application-wide fallback for a document without its own default; 0 when there is no application
// object.
int SetupOption(UINT nId)
{
    IPropertiesOwner* pApp = GetGlobalApp();
    return pApp ? pApp->GetOptionInt(nId) : 0;
}

void EnsureSetupControlMap()
{
    const QString form = QStringLiteral("CDialogDocumentPageSetup");
    // The map is kept per form name and each dialog construction comes through here, so a map that
    // is already registered is left alone.
    if (FindDialogControlMap(form))
        return;
    using C = CDialogDocumentPageSetup;
    // Ties the form's widget names to the numeric control IDs that the message map and the data
    // exchange use. A widget renamed in the form has to be renamed here too.
    RegisterDialogControlMap(form, {
                                       {"groupBoxMargins", 2063, ControlKind::STTC},
                                       {"comboBoxMargins", C::IDC_MARGINS, ControlKind::Comb},
                                       {"groupBoxTypes", 2064, ControlKind::STTC},
                                       {"comboBoxTypes", C::IDC_TYPES, ControlKind::Comb},
                                       {"groupBoxOrientation", 2074, ControlKind::STTC},
                                       {"comboBoxOrientation", C::IDC_ORIENTATION, ControlKind::Comb},
                                       {"groupBoxLayoutsForDocument", 2066, ControlKind::STTC},
                                       {"labelFront", 2067, ControlKind::STTC},
                                       {"comboBoxFront", C::IDC_FRONT, ControlKind::Comb},
                                       {"labelLeft", 2071, ControlKind::STTC},
                                       {"comboBoxLeft", C::IDC_LEFT, ControlKind::Comb},
                                       {"labelRight", 2072, ControlKind::STTC},
                                       {"comboBoxRight", C::IDC_RIGHT, ControlKind::Comb},
                                       {"labelCenter", 2068, ControlKind::STTC},
                                       {"comboBoxCenter", C::IDC_CENTER, ControlKind::Comb},
                                       {"groupBoxAvailableLayouts", 2065, ControlKind::STTC},
                                       {"listWidget", C::IDC_LIST, 0},
                                       {"btnAdd", C::IDC_ADD, ControlKind::Bton},
                                       {"btnEdit", C::IDC_EDIT, ControlKind::Bton},
                                       {"btnRemove", C::IDC_REMOVE, ControlKind::Bton},
                                       {"checkBoxAllParts", C::IDC_ALL_PARTS, ControlKind::CBox},
                                       {"btnFitToPage", C::IDC_FIT_TO_PAGE, ControlKind::Bton},
                                       {"btnFormatScore", C::IDC_FORMAT_SCORE, ControlKind::Bton},
                                   });
}

// Null until the widget and its form exist, so callers test the result before use. The cast is
// unchecked: the widget must have been created by CreateDialogUI with this form.
Ui::CDialogDocumentPageSetup* SetupForm(BVQtDialog* pWidget)
{
    return pWidget && pWidget->GetUI() ? static_cast<Ui::CDialogDocumentPageSetup*>(pWidget->GetUI()->GetUi())
                                       : nullptr;
}

// Selects the item with the text; false (selection unchanged) when absent.
bool SelectText(QComboBox* pCombo, const CString& strText)
{
    // A null combo counts as text not found, which lets callers pass the result of Combo()
    // straight in.
    const int n = pCombo ? pCombo->findText(strText.ToQString(), Qt::MatchExactly | Qt::MatchCaseSensitive) : -1;
    if (n < 0)
        return false;
    // Without the blocker the index change would run the connected handler, which refills the
    // lists and would discard template selections made just before. Callers that need the
    // handler's effect call it themselves.
    const QSignalBlocker block(pCombo);
    pCombo->setCurrentIndex(n);
    return true;
}

// Empty for a null combo and for one without a current row. The callers treat empty text as no
// choice.
CString CurrentText(const QComboBox* pCombo)
{
    return pCombo && pCombo->currentIndex() >= 0 ? CString(pCombo->currentText()) : CString();
}

} // namespace pagesetup_detail

using namespace pagesetup_detail;

IMPLEMENT_DYNAMIC(CDialogDocumentPageSetup, CDialog)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-local-typedefs"
BEGIN_MESSAGE_MAP(CDialogDocumentPageSetup, CDialog)
    ON_CONTROL(pagesetup_detail::kClicked, CDialogDocumentPageSetup::IDC_FIT_TO_PAGE, OnFitToPage)
    ON_CONTROL(pagesetup_detail::kClicked, CDialogDocumentPageSetup::IDC_ADD, OnAdd)
    ON_CONTROL(pagesetup_detail::kClicked, CDialogDocumentPageSetup::IDC_EDIT, OnEdit)
    ON_CONTROL(pagesetup_detail::kClicked, CDialogDocumentPageSetup::IDC_REMOVE, OnRemove)
    ON_CONTROL(pagesetup_detail::kClicked, CDialogDocumentPageSetup::IDC_FORMAT_SCORE, OnFormatScore)
    ON_CONTROL(pagesetup_detail::kSelChange, CDialogDocumentPageSetup::IDC_TYPES, OnPaperOrOrientationChanged)
    ON_CONTROL(pagesetup_detail::kSelChange, CDialogDocumentPageSetup::IDC_MARGINS, OnLayoutKindChanged)
    ON_CONTROL(pagesetup_detail::kSelChange, CDialogDocumentPageSetup::IDC_ORIENTATION, OnOrientationSelected)
    ON_CONTROL(pagesetup_detail::kSelChange, CDialogDocumentPageSetup::IDC_LIST, OnListSelectionChanged)
END_MESSAGE_MAP()
#pragma GCC diagnostic pop

CDialogDocumentPageSetup::CDialogDocumentPageSetup(CWnd* pParent) : CDialog(IDD, pParent)
{
    // The control map is registered first, and the widget is built later, when the factory is
    // called.
    EnsureSetupControlMap();
    RegisterDataExchange();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CDialogDocumentPageSetup::~CDialogDocumentPageSetup() = default;

BVQtDialog* CDialogDocumentPageSetup::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CDialogDocumentPageSetup>(this);
    Ui::CDialogDocumentPageSetup* pUI = SetupForm(pWidget);
    if (!pUI)
        return pWidget;
    // The widget is the context object of every connection, so the connections end with it. The
    // lambdas use this dialog, which must therefore exist as long as the widget can emit signals.
    // They are in place before OnInitDialog fills the controls, hence the signal blockers in the
    // fill methods.
    QObject::connect(pUI->comboBoxMargins, qOverload<int>(&QComboBox::currentIndexChanged), pWidget,
                     [this]() { OnLayoutKindChanged(); });
    QObject::connect(pUI->comboBoxTypes, qOverload<int>(&QComboBox::currentIndexChanged), pWidget,
                     [this]() { OnPaperOrOrientationChanged(); });
    QObject::connect(pUI->comboBoxOrientation, qOverload<int>(&QComboBox::currentIndexChanged), pWidget,
                     [this]() { OnOrientationSelected(); });
    QObject::connect(pUI->listWidget, &QListWidget::currentRowChanged, pWidget,
                     [this]() { OnListSelectionChanged(); });
    QObject::connect(pUI->btnAdd, &QPushButton::clicked, pWidget, [this]() { OnAdd(); });
    QObject::connect(pUI->btnEdit, &QPushButton::clicked, pWidget, [this]() { OnEdit(); });
    QObject::connect(pUI->btnRemove, &QPushButton::clicked, pWidget, [this]() { OnRemove(); });
    QObject::connect(pUI->btnFitToPage, &QPushButton::clicked, pWidget, [this]() { OnFitToPage(); });
    QObject::connect(pUI->btnFormatScore, &QPushButton::clicked, pWidget, [this]() { OnFormatScore(); });
    // The Help button does more than show help: it confirms the choices and closes the dialog with
    // its own result.
    QObject::connect(pUI->buttonBox, &QDialogButtonBox::helpRequested, pWidget, [this]() { OnHelpConfirm(); });
    return pWidget;
}

void CDialogDocumentPageSetup::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // The check box is the one control transferred by data exchange; the combos are read in
    // StoreChoices.
    DDX_Check(pDX, IDC_ALL_PARTS, m_bAllParts);
}

QComboBox* CDialogDocumentPageSetup::Combo(int nId) const
{
    Ui::CDialogDocumentPageSetup* pUI = SetupForm(GetDialogWidget());
    if (!pUI)
        return nullptr;
    switch (nId) {
    case IDC_MARGINS:
        return pUI->comboBoxMargins;
    case IDC_TYPES:
        return pUI->comboBoxTypes;
    case IDC_ORIENTATION:
        return pUI->comboBoxOrientation;
    case IDC_FRONT:
        return pUI->comboBoxFront;
    case IDC_LEFT:
        return pUI->comboBoxLeft;
    case IDC_RIGHT:
        return pUI->comboBoxRight;
    case IDC_CENTER:
        return pUI->comboBoxCenter;
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Library

void CDialogDocumentPageSetup::LoadLayouts()
{
    // Replaces the library in memory, including edits not yet saved.
    m_layouts = ReadPageLayouts(GetPageLayoutsFilePath(true));
}

void CDialogDocumentPageSetup::SaveLayouts()
{
    // A failed write leaves the previous file; nothing is reported.
    WritePageLayouts(GetPageLayoutsFilePath(true), m_layouts);
}

void CDialogDocumentPageSetup::BuildDefaultLayouts()
{
    // Changes the library in memory; the file keeps its contents until SaveLayouts.
    m_layouts = BuildDefaultPageLayouts();
}

int CDialogDocumentPageSetup::FindLayout(const CString& strDescription) const
{
    for (std::size_t i = 0; i < m_layouts.size(); ++i)
        if (m_layouts[i].GetDescription() == strDescription)
            return static_cast<int>(i);
    return -1;
}

int CDialogDocumentPageSetup::GetRecognizedState() const
{
    return m_formats.GetRecognizedCount() > 0 ? 2 : 1;
}

// ---------------------------------------------------------------------------
// Initialisation and the handlers

BOOL CDialogDocumentPageSetup::OnInitDialog()
{
    CDialog::OnInitDialog();
    Ui::CDialogDocumentPageSetup* pUI = SetupForm(GetDialogWidget());
    if (!pUI)
        return TRUE;
    SetWindowText(LoadText(kStringTitle));
    pUI->groupBoxMargins->setTitle(LoadText(46017).ToQString());
    pUI->groupBoxTypes->setTitle(LoadText(46018).ToQString());
    pUI->groupBoxLayoutsForDocument->setTitle(LoadText(46020).ToQString());
    pUI->groupBoxAvailableLayouts->setTitle(LoadText(kStringAvailable).ToQString());
    pUI->labelFront->setText(LoadText(46013).ToQString());
    pUI->labelLeft->setText(LoadText(46015).ToQString());
    pUI->labelRight->setText(LoadText(46016).ToQString());
    pUI->labelCenter->setText(LoadText(46014).ToQString());
    // Applying the setup to all parts is a choice only when there are at least two.
    pUI->checkBoxAllParts->setVisible(m_nPartCount >= 2);
    pUI->btnFormatScore->setEnabled(m_bFormatScoreEnabled);
    // This already fills the lists once, before the library is read, so they are filled again
    // after LoadLayouts. SelectPartTemplates has to follow both, since it can select only
    // templates that the combos contain.
    FillLayoutKinds();
    LoadLayouts();
    FillLayoutLists();
    SelectPartTemplates();
    UpdateEditButtons();
    return TRUE;
}

void CDialogDocumentPageSetup::FillLayoutKinds()
{
    QComboBox* pKinds = Combo(IDC_MARGINS);
    if (!pKinds)
        return;
    {
        // Adding the first item to an empty combo moves its index from -1 to 0, which would start
        // OnLayoutKindChanged on a half-filled list.
        const QSignalBlocker block(pKinds);
        pKinds->clear();
        const bool bRecognized = m_formats.GetRecognizedCount() > 0;
        for (int nKind : kKindOrder) {
            // Both kinds place recognised pages, so they are left out without any. Loose leaf is
            // then row 0; with recognised pages it is row 3, after the two kinds and the
            // separator. This shift is why kinds are compared by text.
            if (!bRecognized && (nKind == PAGETYPE_FROM_RECOGNITION || nKind == PAGETYPE_CENTER_ON_PAGE))
                continue;
            pKinds->addItem(KindText(nKind).ToQString());
            if (bRecognized && nKind == PAGETYPE_CENTER_ON_PAGE)
                pKinds->addItem(LoadText(kStringSeparator).ToQString());
        }
        pKinds->setCurrentIndex(0);
    }
    // When the document's kind is not on offer, for example from recognition without recognised
    // pages, row 0 stays selected. The selection is made silently, so the handler is called next
    // to bring the other controls in line.
    SelectText(pKinds, KindText(m_formats.GetPageType()));
    OnLayoutKindChanged();
}

void CDialogDocumentPageSetup::OnLayoutKindChanged()
{
    Ui::CDialogDocumentPageSetup* pUI = SetupForm(GetDialogWidget());
    if (!pUI)
        return;
    QComboBox* pKinds = pUI->comboBoxMargins;
    // The separator is an ordinary item that the user can pick. It falls back to the first row, so
    // the code below and StoreChoices meet a real kind.
    if (CurrentText(pKinds) == LoadText(kStringSeparator)) {
        const QSignalBlocker block(pKinds);
        pKinds->setCurrentIndex(0);
    }
    const CString kind = CurrentText(pKinds);
    const bool bRecognition = kind == KindText(PAGETYPE_FROM_RECOGNITION);
    const bool bCenter = kind == KindText(PAGETYPE_CENTER_ON_PAGE);
    {
        const QSignalBlocker blockTypes(pUI->comboBoxTypes);
        const QSignalBlocker blockOrientation(pUI->comboBoxOrientation);
        pUI->comboBoxTypes->clear();
        pUI->comboBoxOrientation->clear();
        // Pages from recognition keep their own size, so both combos stay empty. SelectedPaperKind
        // and SelectedOrientation then return -1, and StoreChoices leaves the document's defaults
        // alone.
        if (!bRecognition) {
            // Centred pages go on standard paper, so Custom is not offered for them.
            for (const PaperRow& row : kPapers)
                if (!(bCenter && row.nKind == PAPER_CUSTOM))
                    pUI->comboBoxTypes->addItem(LoadText(row.nText).ToQString());
            pUI->comboBoxOrientation->addItem(LoadText(kStringPortrait).ToQString());
            pUI->comboBoxOrientation->addItem(LoadText(kStringLandscape).ToQString());
        }
    }
    // The rebuilt combos start from the document's default, or from the application's option where
    // the document has none.
    int nPaper = m_formats.GetDefaultPaperKind();
    if (nPaper == PAPER_UNSET)
        nPaper = SetupOption(kOptionDefaultPaper);
    int nOrientation = m_formats.GetDefaultOrientation();
    if (nOrientation == ORIENTATION_UNSET)
        nOrientation = SetupOption(kOptionDefaultOrientation);
    // SelectText runs just for the matching row. It fails when that paper is not offered: Custom
    // with centring falls back to row 0, which is A4, and an empty combo gets -1.
    for (const PaperRow& row : kPapers)
        if (row.nKind == nPaper && !SelectText(pUI->comboBoxTypes, LoadText(row.nText))) {
            const QSignalBlocker block(pUI->comboBoxTypes);
            pUI->comboBoxTypes->setCurrentIndex(pUI->comboBoxTypes->count() > 0 ? 0 : -1);
        }
    if (!SelectText(pUI->comboBoxOrientation, LoadText(nOrientation == ORIENTATION_LANDSCAPE ? kStringLandscape
                                                                                           : kStringPortrait))) {
        const QSignalBlocker block(pUI->comboBoxOrientation);
        pUI->comboBoxOrientation->setCurrentIndex(pUI->comboBoxOrientation->count() > 0 ? 0 : -1);
    }

    // Page templates apply to the loose leaf and facing kinds; the other two disable the whole
    // library side.
    const bool bTemplates = !bRecognition && !bCenter;
    const bool bLooseLeaf = kind == KindText(PAGETYPE_LOOSE_LEAF);
    const bool bLooseHeader = kind == KindText(PAGETYPE_LOOSE_LEAF_HEADER);
    const bool bFacing = kind == KindText(PAGETYPE_FACING);
    const bool bFacingHeader = kind == KindText(PAGETYPE_FACING_HEADER);
    const auto showRow = [](QLabel* pLabel, QComboBox* pCombo, bool bShow) {
        pLabel->setVisible(bShow);
        pCombo->setVisible(bShow);
    };
    // Loose leaf shows the centre combo, and facing shows left and right; the header variants add
    // the front combo. StoreChoices relies on this visibility to decide which slots to write.
    showRow(pUI->labelFront, pUI->comboBoxFront, bLooseHeader || bFacingHeader);
    showRow(pUI->labelCenter, pUI->comboBoxCenter, bLooseLeaf || bLooseHeader);
    showRow(pUI->labelLeft, pUI->comboBoxLeft, bFacing || bFacingHeader);
    showRow(pUI->labelRight, pUI->comboBoxRight, bFacing || bFacingHeader);
    for (QWidget* p : {static_cast<QWidget*>(pUI->comboBoxTypes), static_cast<QWidget*>(pUI->groupBoxTypes),
                       static_cast<QWidget*>(pUI->comboBoxOrientation),
                       static_cast<QWidget*>(pUI->groupBoxOrientation)})
        p->setEnabled(!bRecognition);
    for (QWidget* p : {static_cast<QWidget*>(pUI->listWidget), static_cast<QWidget*>(pUI->groupBoxAvailableLayouts),
                       static_cast<QWidget*>(pUI->groupBoxLayoutsForDocument), static_cast<QWidget*>(pUI->btnAdd),
                       static_cast<QWidget*>(pUI->btnEdit), static_cast<QWidget*>(pUI->btnRemove)})
        p->setEnabled(bTemplates);
    // Both calls come after the enabling above: UpdateEditButtons reads whether the list is
    // enabled and overrides the plain on/off state the buttons were just given.
    FillLayoutLists();
    UpdateEditButtons();
}

void CDialogDocumentPageSetup::OnOrientationSelected()
{
    OnPaperOrOrientationChanged();
}

void CDialogDocumentPageSetup::OnPaperOrOrientationChanged()
{
    QComboBox* pTypes = Combo(IDC_TYPES);
    // Stores the row, not the paper constant: Legal is saved as 2. This also happens when only the
    // orientation changed or when the handler is called from code.
    if (IPropertiesOwner* pApp = GetGlobalApp(); pApp && pTypes)
        pApp->SetSettingInt(kSettingPaperType, pTypes->currentIndex());
    FillLayoutLists();
    UpdateEditButtons();
}

int CDialogDocumentPageSetup::SelectedPaperKind() const
{
    const CString text = CurrentText(Combo(IDC_TYPES));
    // An empty text must match no row, so that an empty combo gives -1 instead of a paper.
    for (const PaperRow& row : kPapers)
        if (!text.IsEmpty() && text == LoadText(row.nText))
            return row.nKind;
    return -1;
}

int CDialogDocumentPageSetup::SelectedOrientation() const
{
    const CString text = CurrentText(Combo(IDC_ORIENTATION));
    if (text.IsEmpty())
        return -1;
    if (text == LoadText(kStringPortrait))
        return ORIENTATION_PORTRAIT;
    return text == LoadText(kStringLandscape) ? ORIENTATION_LANDSCAPE : -1;
}

// Rebuilds the list and the four template combos from the library for the current kind, paper and
// orientation. The list's signals are blocked, so the Edit and Remove buttons do not follow by
// themselves; callers run UpdateEditButtons afterwards. Earlier template selections are lost.
void CDialogDocumentPageSetup::FillLayoutLists()
{
    Ui::CDialogDocumentPageSetup* pUI = SetupForm(GetDialogWidget());
    if (!pUI)
        return;
    QComboBox* const templates[] = {pUI->comboBoxFront, pUI->comboBoxCenter, pUI->comboBoxLeft, pUI->comboBoxRight};
    const QSignalBlocker blockList(pUI->listWidget);
    pUI->listWidget->clear();
    for (QComboBox* pCombo : templates) {
        const QSignalBlocker block(pCombo);
        pCombo->clear();
    }
    const CString kind = CurrentText(pUI->comboBoxMargins);
    // Leaves the list and combos empty for kinds that use no templates.
    if (kind.IsEmpty() || kind == KindText(PAGETYPE_FROM_RECOGNITION) || kind == KindText(PAGETYPE_CENTER_ON_PAGE))
        return;
    const int nPaper = SelectedPaperKind();
    const int nOrientation = SelectedOrientation();
    if (nPaper < 0 || nOrientation < 0)
        return;
    for (const PaperRow& row : kPapers)
        if (row.nKind == nPaper)
            pUI->groupBoxAvailableLayouts->setTitle(LoadText(row.nAvailable).ToQString());
    for (const PageFormat& f : m_layouts) {
        // The list holds a filtered subset, so a list row is not an index into m_layouts. OnEdit
        // and OnRemove look the layout up by its description.
        if (f.paperKind != nPaper || f.orientation != nOrientation)
            continue;
        const QString text = f.GetDescription().ToQString();
        pUI->listWidget->addItem(text);
        for (QComboBox* pCombo : templates) {
            const QSignalBlocker block(pCombo);
            pCombo->addItem(text);
        }
    }
    // Preselects a different layout in each combo, in the order front, centre, left, right, as far
    // as there are enough. With three matches they get rows 0, 1 and 2, and the right one falls
    // back to row 0; with none, all get -1.
    for (int i = 0; i < 4; ++i) {
        const QSignalBlocker block(templates[i]);
        templates[i]->setCurrentIndex(templates[i]->count() > i ? i : (templates[i]->count() > 0 ? 0 : -1));
    }
}

// Shows the document's stored kind and templates. Both handlers refill the template combos, so the
// templates are selected last.
void CDialogDocumentPageSetup::SelectPartTemplates()
{
    QComboBox* pKinds = Combo(IDC_MARGINS);
    if (!pKinds)
        return;
    const int nKind = m_formats.GetPageType();
    // The check relies on the kind constants being consecutive from recognition to facing with
    // header; a value outside leaves the current kind selected.
    if (nKind >= PAGETYPE_FROM_RECOGNITION && nKind <= PAGETYPE_FACING_HEADER)
        SelectText(pKinds, KindText(nKind));
    OnLayoutKindChanged();
    OnPaperOrOrientationChanged();
    const std::pair<int, int> templateSlots[] = {
        {IDC_FRONT, PAGESLOT_HEADER}, {IDC_CENTER, PAGESLOT_PLAIN}, {IDC_LEFT, PAGESLOT_LEFT}, {IDC_RIGHT, PAGESLOT_RIGHT}};
    // A template that the library does not hold for the selected paper and orientation is not
    // found, and its combo keeps the preselection from FillLayoutLists.
    for (const auto& [nId, nSlot] : templateSlots)
        SelectText(Combo(nId), m_formats.GetTemplate(nSlot).GetDescription());
}

void CDialogDocumentPageSetup::UpdateEditButtons()
{
    Ui::CDialogDocumentPageSetup* pUI = SetupForm(GetDialogWidget());
    if (!pUI)
        return;
    const int nRow = pUI->listWidget->currentRow();
    // The first four rows listed for a standard paper are protected: row 3 cannot be edited or
    // removed, row 4 can. Custom paper has no protected rows. After a refill the current row is
    // -1, which disables both buttons.
    const bool bEnable = pUI->listWidget->isEnabled() && nRow >= 0
                         && (nRow >= 4 || SelectedPaperKind() == PAPER_CUSTOM);
    pUI->btnEdit->setEnabled(bEnable);
    pUI->btnRemove->setEnabled(bEnable);
    // The file counts its layouts in one byte.
    pUI->btnAdd->setEnabled(pUI->listWidget->isEnabled()
                            && m_layouts.size() < static_cast<std::size_t>(kPageLayoutLibraryCapacity));
}

void CDialogDocumentPageSetup::OnListSelectionChanged()
{
    UpdateEditButtons();
}

bool CDialogDocumentPageSetup::EditLayout(PageFormat& format)
{
    CPageTemplateSettings editor;
    // The editor works on its own copy, so the caller's layout is unchanged on Cancel. The name is
    // kept apart from the format there and has to be copied back separately.
    editor.m_format = format;
    if (editor.DoModal() != IDOK)
        return false;
    format = editor.m_format;
    format.name = editor.m_strName;
    return true;
}

void CDialogDocumentPageSetup::OnAdd()
{
    const int nPaper = SelectedPaperKind();
    const int nOrientation = SelectedOrientation();
    if (m_layouts.size() >= static_cast<std::size_t>(kPageLayoutLibraryCapacity))
        return;
    PageFormat format;
    // Without a selection the new layout starts as Letter, portrait.
    format.paperKind = nPaper < 0 ? PAPER_LETTER : nPaper;
    format.orientation = nOrientation < 0 ? ORIENTATION_PORTRAIT : nOrientation;
    // This editor object is never shown. It is used to run ApplyPaperSize on the format, so that
    // the real editor opens with the result.
    CPageTemplateSettings sizing;
    sizing.m_format = format;
    sizing.ApplyPaperSize();
    format = sizing.m_format;
    format.name = LoadText(kStringNewLayout);
    if (EditLayout(format)) {
        m_layouts.push_back(format);
        // The user may have changed paper or orientation in the editor. Showing the new layout's
        // values makes the refill below list it.
        SelectKindsOf(format);
    }
    FillLayoutLists();
    UpdateEditButtons();
}

// Handlers do not run for these changes, so the caller has to refill the lists.
void CDialogDocumentPageSetup::SelectKindsOf(const PageFormat& format)
{
    for (const PaperRow& row : kPapers)
        if (row.nKind == format.paperKind)
            SelectText(Combo(IDC_TYPES), LoadText(row.nText));
    SelectText(Combo(IDC_ORIENTATION),
               LoadText(format.orientation == ORIENTATION_LANDSCAPE ? kStringLandscape : kStringPortrait));
}

void CDialogDocumentPageSetup::OnEdit()
{
    Ui::CDialogDocumentPageSetup* pUI = SetupForm(GetDialogWidget());
    QListWidgetItem* pItem = pUI ? pUI->listWidget->currentItem() : nullptr;
    if (!pItem)
        return;
    const int n = FindLayout(CString(pItem->text()));
    if (n < 0)
        return;
    // Edits a copy, so the library entry changes only after OK.
    PageFormat copy = m_layouts[static_cast<std::size_t>(n)];
    if (EditLayout(copy)) {
        SelectKindsOf(copy);
        m_layouts[static_cast<std::size_t>(n)] = copy;
    }
    FillLayoutLists();
    UpdateEditButtons();
}

void CDialogDocumentPageSetup::OnRemove()
{
    Ui::CDialogDocumentPageSetup* pUI = SetupForm(GetDialogWidget());
    QListWidgetItem* pItem = pUI ? pUI->listWidget->currentItem() : nullptr;
    if (!pItem)
        return;
    const CString description(pItem->text());
    const int n = FindLayout(description);
    if (n < 0)
        return;
    CString question;
    question.Format(LoadText(kStringRemoveQuestion).GetString(), description.GetString());
    if (MessageBox(question, LoadText(kStringTitle), MB_OKCANCEL) == IDOK) {
        // A copy, not a reference: erase_if moves elements within the vector while it compares,
        // and a reference into it could change under the comparison.
        const PageFormat removed = m_layouts[static_cast<std::size_t>(n)];
        // Equal in everything but the template slot.
        std::erase_if(m_layouts, [&removed](const PageFormat& f) { return f == removed && f.name == removed.name; });
    }
    FillLayoutLists();
    UpdateEditButtons();
}

// Writes the dialog's choices into m_formats. A combo without a selection leaves the matching
// value as it was.
void CDialogDocumentPageSetup::StoreChoices()
{
    const std::pair<int, int> templateSlots[] = {
        {IDC_CENTER, PAGESLOT_PLAIN}, {IDC_FRONT, PAGESLOT_HEADER}, {IDC_LEFT, PAGESLOT_LEFT}, {IDC_RIGHT, PAGESLOT_RIGHT}};
    for (const auto& [nId, nSlot] : templateSlots) {
        QComboBox* pCombo = Combo(nId);
        // isHidden tells whether the combo itself was hidden by showRow. Unlike isVisible, it does
        // not depend on the window being on screen, which matters when AutoCenterOnPage confirms
        // an unshown dialog.
        if (!pCombo || pCombo->isHidden() || pCombo->currentIndex() < 0)
            continue;
        const int n = FindLayout(CurrentText(pCombo));
        if (n < 0)
            continue;
        // The slot is set on a copy, so the library's own entry keeps its slot, and one layout can
        // serve several slots.
        PageFormat format = m_layouts[static_cast<std::size_t>(n)];
        format.pageSlot = nSlot;
        m_formats.SetTemplate(nSlot, format);
    }
    const CString kind = CurrentText(Combo(IDC_MARGINS));
    for (int nKind : kKindOrder)
        if (kind == KindText(nKind))
            m_formats.SetPageType(nKind);
    if (const int nPaper = SelectedPaperKind(); nPaper >= 0)
        m_formats.SetDefaultPaperKind(nPaper);
    if (const int nOrientation = SelectedOrientation(); nOrientation >= 0)
        m_formats.SetDefaultOrientation(nOrientation);
}

void CDialogDocumentPageSetup::OnOK()
{
    // Choices are stored before the base class closes the dialog, while the combos can still be
    // read.
    StoreChoices();
    SaveLayouts();
    CDialog::OnOK();
}

void CDialogDocumentPageSetup::OnHelpConfirm()
{
    StoreChoices();
    SaveLayouts();
    // The check box is transferred here, as the base OnOK is not used on this path. If the
    // transfer fails the dialog stays open, with the choices already stored and saved.
    if (UpdateData(TRUE))
        EndDialog(kEndHelp);
}

void CDialogDocumentPageSetup::OnFormatScore()
{
    if (!m_bFormatScoreEnabled)
        return;
    // The command is posted, not sent, so it waits in the queue while this handler goes on to
    // close the dialog.
    if (CWnd* pMain = AfxGetMainWnd())
        pMain->PostMessage(WM_COMMAND, kFormatScoreCommand);
    // Ends as Cancel: choices and library edits made in the dialog are not stored.
    OnCancel();
}

void CDialogDocumentPageSetup::OnFitToPage()
{
    // Closes with its own result for the caller to act on; neither StoreChoices nor SaveLayouts
    // runs.
    EndDialog(kEndFitToPage);
}

// Does by code what a user would do by hand, so the form must exist and its kinds must be filled.
// The centring kind is listed only with recognised pages.
int CDialogDocumentPageSetup::AutoCenterOnPage()
{
    const PageFormat page = m_formats.GetPageFormat(0);
    SelectText(Combo(IDC_MARGINS), KindText(PAGETYPE_CENTER_ON_PAGE));
    // Rebuilds the orientation combo, so it must run before an orientation is selected below.
    // SelectText is silent and would not trigger it.
    OnLayoutKindChanged();
    bool bLandscape = page.orientation != ORIENTATION_PORTRAIT;
    // Without a stored orientation the first page's shape decides: 3000 by 2000 is landscape, and
    // so is a square page.
    if (page.orientation == ORIENTATION_UNSET)
        bLandscape = page.width >= page.height;
    SelectText(Combo(IDC_ORIENTATION), LoadText(bLandscape ? kStringLandscape : kStringPortrait));
    OnPaperOrOrientationChanged();
    OnOK();
    return 1;
}

} // namespace bv
