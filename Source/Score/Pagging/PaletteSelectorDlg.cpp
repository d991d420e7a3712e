/*
 * Fills a tool window's category pages with notation buttons from one static table and turns the
 * window to the page that holds a given command. GetPaletteCategories supplies the button runs,
 * OnInitDialog hands each run to the page of the same index, and the page lays the buttons out
 * from a grid position that carries over from run to run. List rows, stacked pages and table
 * entries are matched by index alone, so their order must agree. The dialog reaches its controls
 * through FormOf and copes with a missing form. The window geometry is kept in the application's
 * settings between showings.
 */
#include "PaletteSelectorDlg.h"

#include "BVToolBtn.h"
#include "PaletteToolManager.h"

#include "BVQtWidgets.h"
#include "Score/Model/Properties.h"

#include "ui_BVQtPaletteSelectorPage.h"
#include "ui_CPaletteSelectorDlg.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QStackedWidget>

#include <cmath>

namespace bv {

namespace palselector_detail {

// The static cast holds because CreateDialogUI builds the dialog with exactly this form type, so a
// dialog with another form must not be passed. Null comes back while the dialog has no widget or
// the widget has no form, and the callers test for it.
Ui::CPaletteSelectorDlg* FormOf(const CDialog& dialog)
{
    BVQtDialog* pWidget = dialog.GetDialogWidget();
    return pWidget && pWidget->GetUI() ? static_cast<Ui::CPaletteSelectorDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
}

// Grid cells a button side takes: 31 gives 1, 46 and 69 give 2.
int CellSpan(int nSide, int nSpacing)
{
    // A cell counts as 31 pixels plus the spacing, 37 with the spacing of 6, and a started cell
    // counts as a whole one: 46 / 37 is about 1.24 and takes 2. The division is done in float
    // because an integer division would drop the part that ceil has to round up.
    return static_cast<int>(std::ceil(static_cast<float>(nSide) /
                                      static_cast<float>(BVQtPageWidget::kCellSide + nSpacing)));
}

} // namespace palselector_detail

const std::vector<PaletteCategory>& GetPaletteCategories()
{
    // An entry's position is its page index and its list row, so entries cannot be reordered here
    // alone. A second run goes on where the first stopped: the 8 barline buttons of 31 x 46 fill
    // grid rows 0 and 1, and the 69 x 31 run starts at column 0 of row 2. The -1 among the key
    // signatures is the ninth item, so it leaves the first place of the second line free and 16490
    // stands in column 1.
    static const std::vector<PaletteCategory> s_categories = {
        {QT_TRANSLATE_NOOP("CPaletteSelectorDlg", "Accidentals"), "pageAccidentals",
         {{31, 31, {16416, 16417, 16418, 16419, 16420, 16421}}}},
        {QT_TRANSLATE_NOOP("CPaletteSelectorDlg", "Articulations"), "pageArticulations",
         {{31, 31, {16436, 16548, 16439, 16434, 16435, 16437, 16438, 16440, 16441, 16442,
                    16443, 16444, 16445, 16446, 16564, 16565, 16566, 16567, 16556, 16557}}}},
        {QT_TRANSLATE_NOOP("CPaletteSelectorDlg", "Barlines & Repeats"), "pageBarlinesAndRepeats",
         {{31, 46, {16456, 16457, 16459, 16460, 16461, 16458, 16468, 16469}},
          {69, 31, {16473, 16465, 16463, 16470, 16462, 16464, 16559, 16560, 16467, 16466, 16471, 16472}}}},
        {QT_TRANSLATE_NOOP("CPaletteSelectorDlg", "Clefs"), "pageClefs",
         {{31, 46, {16447, 16452, 16453, 16448, 16454, 16455, 16578, 16449, 16450, 16451}}}},
        {QT_TRANSLATE_NOOP("CPaletteSelectorDlg", "Dynamics"), "pageDynamics",
         {{69, 31, {16504, 16505, 16506, 16507, 16555, 16515, 16514, 16513, 16512,
                    16558, 16511, 16510, 16509, 16508, 16554, 16516, 16517}}}},
        {QT_TRANSLATE_NOOP("CPaletteSelectorDlg", "Expressions"), "pageExpressions",
         {{31, 31, {16563, 16534, 16535, 16532, 16533, 16549, 16550}}}},
        {QT_TRANSLATE_NOOP("CPaletteSelectorDlg", "Key Signatures"), "pageKeySignatures",
         {{31, 46, {16482, 16483, 16484, 16485, 16486, 16487, 16488, 16489, -1,
                    16490, 16491, 16492, 16493, 16494, 16495, 16496}}}},
        {QT_TRANSLATE_NOOP("CPaletteSelectorDlg", "Notes"), "pageNotes",
         {{31, 31, {16400, 16401, 16402, 16403, 16404, 16405, 16406, 16407, 16408, 16409, 16414, 16415, 16432,
                    16433, 16575, 16574, 16416, 16417, 16418, 16419, 16420, 16410, 16412, 16411, 16421}}}},
        {QT_TRANSLATE_NOOP("CPaletteSelectorDlg", "Ottavas"), "pageOttavas", {{31, 46, {16546, 16547}}}},
        {QT_TRANSLATE_NOOP("CPaletteSelectorDlg", "Rests"), "pageRests",
         {{31, 31, {16422, 16423, 16424, 16425, 16426, 16427, 16428, 16429, 16430, 16431}}}},
        {QT_TRANSLATE_NOOP("CPaletteSelectorDlg", "Tempo"), "pageTempo",
         {{69, 31, {16528, 16518, 16519, 16520, 16521, 16522, 16523, 16524, 16525, 16562, 16527, 16552, 16526}}}},
        {QT_TRANSLATE_NOOP("CPaletteSelectorDlg", "Text & Tools"), "pageTextAndTools", {{31, 31, {16551, 32957}}}},
        {QT_TRANSLATE_NOOP("CPaletteSelectorDlg", "Time Signatures"), "pageTimeSignatures",
         {{31, 46, {16474, 16475, 16476, 16477, 16478, 16479, 16480, 16481, 16497}}}},
        {QT_TRANSLATE_NOOP("CPaletteSelectorDlg", "Tuplets"), "pageTuplets",
         {{31, 31, {16498, 16499, 16500, 16501, 16502, 16561, 16503}}}},
    };
    return s_categories;
}

// ---------------------------------------------------------------------------
// BVQtPageWidget

BVQtPageWidget::BVQtPageWidget(QWidget* pParent)
    : QWidget(pParent), BVQtFormWidgetBase(new BVQtDialogUIImpl<Ui::BVQtPaletteSelectorPage>(), this)
{
}

BVQtPageWidget::~BVQtPageWidget() = default;

Ui::BVQtPaletteSelectorPage* BVQtPageWidget::Form() const
{
    // The cast matches the form type that the constructor passes to the base class; the two must
    // change together.
    return m_pUI ? static_cast<Ui::BVQtPaletteSelectorPage*>(m_pUI->GetUi()) : nullptr;
}

QWidget* BVQtPageWidget::GetInnerWidget() const
{
    Ui::BVQtPaletteSelectorPage* pForm = Form();
    return pForm ? pForm->widget : nullptr;
}

QGridLayout* BVQtPageWidget::GetGrid() const
{
    Ui::BVQtPaletteSelectorPage* pForm = Form();
    return pForm ? pForm->gridLayout : nullptr;
}

// The next free position is kept in m_nRow and m_nColumn between calls, so runs must be added in
// display order. The buttons are children of the inner widget, which deletes them along with
// itself.
void BVQtPageWidget::AddToolButtons(const std::vector<int>& ids, const QSize& size)
{
    QGridLayout* pGrid = GetGrid();
    QWidget* pInner = GetInnerWidget();
    if (!pGrid || !pInner)
        return;
    const int nSpacing = 6;
    const int nColumnSpan = palselector_detail::CellSpan(size.width(), nSpacing);
    const int nRowSpan = palselector_detail::CellSpan(size.height(), nSpacing);
    for (int nID : ids) {
        if (nID != -1) {
            auto* pButton = new CBVToolBtn(size, static_cast<UINT>(nID), pInner, nullptr, 1, 1);
            pGrid->addWidget(pButton, m_nRow, m_nColumn, nRowSpan, nColumnSpan);
        }
        m_nColumn += nColumnSpan;
        // A full line moves down by the row span of the current run, so that two-row buttons do
        // not overlap the next line. With a column span of 2 the column goes 0, 2, 4, 6 and then
        // wraps, which gives four buttons to a line.
        if (m_nColumn >= kRowLength) {
            m_nColumn = 0;
            m_nRow += nRowSpan;
        }
    }
}

// ---------------------------------------------------------------------------
// CPaletteSelectorDlg

IMPLEMENT_DYNAMIC(CPaletteSelectorDlg, CDialog)

CPaletteSelectorDlg::CPaletteSelectorDlg(CWnd* pParentWnd) : CDialog(pParentWnd)
{
    // The lambda captures this, so the factory must not be called once the dialog is gone.
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CPaletteSelectorDlg::~CPaletteSelectorDlg() = default;

BVQtDialog* CPaletteSelectorDlg::CreateDialogUI()
{
    return CreateFormDialog<Ui::CPaletteSelectorDlg>(this);
}

BOOL CPaletteSelectorDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (QWidget* pWidget = GetDialogWidget())
        pWidget->setWindowFlag(Qt::Tool, true);
    SetSizeConstraints(DLG_SIZE_FIXED, DLG_SIZE_FIXED);
    InstallEventFilter({static_cast<int>(QEvent::Show), static_cast<int>(QEvent::Hide)});

    Ui::CPaletteSelectorDlg* pUI = palselector_detail::FormOf(*this);
    if (!pUI)
        return TRUE;
    pUI->listWidget->SetRowLimit(pUI->listWidget->count());
    // A row that is already current is kept; otherwise the first category is chosen, so that the
    // window does not open without one.
    if (pUI->listWidget->currentRow() < 0)
        pUI->listWidget->setCurrentRow(0);

    const std::vector<PaletteCategory>& categories = GetPaletteCategories();
    for (size_t nPage = 0; nPage < categories.size(); ++nPage) {
        for (const PaletteButtonRun& run : categories[nPage].runs)
            AddToolButtons(static_cast<int>(nPage), run.ids, QSize(run.nWidth, run.nHeight));
    }
    return TRUE;
}

void CPaletteSelectorDlg::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDialog::OnShowWindow(bShow, nStatus);
    IPropertiesOwner* pSettings = GetGlobalApp();
    if (!pSettings)
        return;
    if (bShow) {
        // An empty value means there is nothing to restore, and the window keeps the geometry it
        // has. The settings hold unsigned bytes while RestoreGeometry takes char, hence the copy.
        const std::vector<std::uint8_t>& stored = pSettings->GetSettingBinary(kSettingSelectorGeometry);
        if (!stored.empty())
            RestoreGeometry(std::vector<char>(stored.begin(), stored.end()));
        return;
    }
    const std::vector<char> geometry = SaveGeometry();
    pSettings->SetSettingBinary(kSettingSelectorGeometry, std::vector<std::uint8_t>(geometry.begin(), geometry.end()));
}

int CPaletteSelectorDlg::GetCategory() const
{
    Ui::CPaletteSelectorDlg* pUI = palselector_detail::FormOf(*this);
    return pUI ? pUI->listWidget->currentRow() : -1;
}

void CPaletteSelectorDlg::SetCategory(int nIndex)
{
    if (Ui::CPaletteSelectorDlg* pUI = palselector_detail::FormOf(*this))
        pUI->listWidget->setCurrentRow(nIndex);
}

BVQtPageWidget* CPaletteSelectorDlg::GetPage(int nIndex) const
{
    Ui::CPaletteSelectorDlg* pUI = palselector_detail::FormOf(*this);
    if (!pUI || nIndex < 0 || nIndex >= pUI->stackedWidget->count())
        return nullptr;
    // The cast gives null for a page of another class, so callers have a single null case to test.
    return qobject_cast<BVQtPageWidget*>(pUI->stackedWidget->widget(nIndex));
}

void CPaletteSelectorDlg::AddToolButtons(int nPage, const std::vector<int>& ids, const QSize& size)
{
    if (BVQtPageWidget* pPage = GetPage(nPage))
        pPage->AddToolButtons(ids, size);
}

// The search runs from the first category and stops at the first hit. The accidentals 16416 to
// 16421 stand on the Accidentals page and again on the Notes page, so 16418 turns to Accidentals
// even while Notes is open.
void CPaletteSelectorDlg::ShowToolCategory(UINT nID)
{
    for (int nIndex = 0; nIndex < static_cast<int>(GetPaletteCategories().size()); ++nIndex) {
        BVQtPageWidget* pPage = GetPage(nIndex);
        QGridLayout* pGrid = pPage ? pPage->GetGrid() : nullptr;
        if (!pGrid)
            continue;
        for (int nItem = 0; nItem < pGrid->count(); ++nItem) {
            // A layout item without a widget gives null, and the cast passes the null on, so only
            // tool buttons are compared. Gaps do not turn up here, as AddToolButtons adds no item
            // for them.
            auto* pButton = qobject_cast<CBVToolBtn*>(pGrid->itemAt(nItem)->widget());
            if (pButton && pButton->GetCommandID() == nID) {
                SetCategory(nIndex);
                return;
            }
        }
    }
}

} // namespace bv
