/*
 * Edits a table of instrument templates in an owner-drawn list with a separate colour column
 * beside it. A press on a cell places one of the form's hidden editors over it; OnOK writes the
 * editor's value to the table and EndCellEdit restores the list, while OnOK without an open editor
 * closes the dialog. Rows have the same index in table and list. Names, programs and
 * transpositions live in the table, but colours live in the list's item data until the final OnOK
 * copies them over, so code that rebuilds or replaces rows has to carry them along.
 */
#include "LayoutDialogs/InstrumentTemplatesDialog.h"

#include "IO/InstrumentNames.h"
#include "LayoutDialogs/EMFPrevNextDialog.h"

#include "BVQtEvents.h"
#include "BVQtWidgets.h"
#include "ColorDialog.h"
#include "DataExchange.h"
#include "GDI/DC.h"
#include "ThemeServices.h"
#include "WinApi/TextEncoding.h"
#include "WinApi/WindowFunctions.h"

#include "ui_CInstrumentTemplatesDlg.h"

#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace bv {

namespace instemplates_detail {

constexpr std::uint32_t kHeaderKind = KindTag("CTTS");
// One less than the field size, leaving room for the terminating zero.
constexpr int kNameLength = kTemplateNameSize - 1;
constexpr int kShortNameLength = kTemplateShortNameSize - 1;
// Drum schemes continue the numbering after melodic schemes 0 to 6, while combo indices start at
// 0. Scheme 9 is therefore index 2 of the drum combo, and this constant is the offset both ways.
constexpr int kFirstDrumScheme = 7;
constexpr int kLastDrumScheme = 12;
constexpr int kLastMelodicScheme = 6;
// A COLORREF holds red in its lowest byte, so this is pure red.
constexpr COLORREF kPercussionText = 0x0000FF;

Ui::CInstrumentTemplatesDlg* FormOf(const CDialog& dialog)
{
    BVQtDialog* pWidget = dialog.GetDialogWidget();
    return pWidget && pWidget->GetUI() ? static_cast<Ui::CInstrumentTemplatesDlg*>(pWidget->GetUI()->GetUi())
                                       : nullptr;
}

void EnsureControlMap()
{
    using D = CInstrumentTemplatesDialog;
    if (FindDialogControlMap(QStringLiteral("CInstrumentTemplatesDlg")))
        return;
    RegisterDialogControlMap(QStringLiteral("CInstrumentTemplatesDlg"),
                             {
                                 {"labelName", D::IDC_NAME_LABEL, kHeaderKind},
                                 {"labelAbbr", D::IDC_ABBR_LABEL, kHeaderKind},
                                 {"labelInstrument", D::IDC_INSTRUMENT_LABEL, kHeaderKind},
                                 {"labelTranspose", D::IDC_TRANSPOSE_LABEL, kHeaderKind},
                                 {"colorsFrame", D::IDC_COLORS, kHeaderKind},
                                 {"listWidget", D::IDC_LIST, ControlKind::LBox},
                                 {"btnAdd", D::IDC_ADD, ControlKind::Bton},
                                 {"btnDefault", D::IDC_DEFAULT, ControlKind::Bton},
                                 {"btnResetDefault", D::IDC_RESET_DEFAULT, ControlKind::Bton},
                                 {"checkBoxApplySettings", D::IDC_APPLY_SETTINGS, ControlKind::CBox},
                                 {"hiddenEdt2", D::IDC_TEXT_EDITOR, ControlKind::Edit},
                                 {"hiddenCmb2", D::IDC_MELODIC_EDITOR, ControlKind::Comb},
                                 {"hiddenCmb9", D::IDC_DRUM_EDITOR, ControlKind::Comb},
                                 {"hiddenCmb7", D::IDC_TRANSPOSE_EDITOR, ControlKind::Comb},
                                 {"comboBoxInstrument", D::IDC_MELODIC_SCHEME, ControlKind::Comb},
                                 {"hiddenCmb8", D::IDC_DRUM_SCHEME, ControlKind::Comb},
                             });
}

// Unpacks blue-green-red order: 0x0000FF becomes QColor(255, 0, 0).
QColor ToQColor(COLORREF c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

QString ToQt(const CString& text)
{
    return QString::fromUtf8(text.GetString(), text.GetLength());
}

// An instrument's name in a naming scheme; " - n - " (1-based) when empty.
CString InstrumentText(int nProgram, int nScheme, bool bDrum)
{
    CString name = bDrum ? instnames::GetInstrumentListEntry(nProgram, nScheme) : instnames::GetInstrumentName(nProgram, nScheme);
    if (name.IsEmpty())
        name.Format(" - %u - ", static_cast<unsigned>(nProgram + 1));
    return name;
}

} // namespace instemplates_detail

// ---------------------------------------------------------------------------
// List and colour column

BEGIN_MESSAGE_MAP(CVoiceColorsListBox, CListBox)
    ON_WM_VSCROLL()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CVoiceColorsStatic, CStatic)
    ON_WM_PAINT()
END_MESSAGE_MAP()

void CVoiceColorsListBox::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    if (m_pDialog)
        m_pDialog->OnDrawItem(lpDrawItemStruct);
}

void CVoiceColorsListBox::OnVScroll(int nSBCode, int nPos, CWnd* pScrollBar)
{
    constexpr int kEndScroll = 8;
    // Asking for the repaint before the base handler scrolls is fine, as update() only schedules
    // it and painting happens afterwards. The end-of-scroll notice moves nothing and is left out.
    if (nSBCode != kEndScroll && m_pDialog)
        m_pDialog->RefreshColors();
    CListBox::OnVScroll(nSBCode, nPos, pScrollBar);
}

CVoiceColorsStatic::CVoiceColorsStatic()
{
    m_nKind = instemplates_detail::kHeaderKind;
}

void CVoiceColorsStatic::OnDraw(CDC* pDC)
{
    if (m_pDialog)
        m_pDialog->DrawColorColumn(pDC);
}

// ---------------------------------------------------------------------------
// The dialog

CInstrumentTemplatesDialog::CInstrumentTemplatesDialog(CWnd* pParent) : CDialog(IDD, pParent)
{
    for (CStatic& header : m_headers)
        header.m_nKind = instemplates_detail::kHeaderKind;
    // Both controls are members of the dialog and hand their drawing back to it through these
    // pointers.
    m_list.m_pDialog = this;
    m_colorColumn.m_pDialog = this;
    instemplates_detail::EnsureControlMap();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CInstrumentTemplatesDialog::~CInstrumentTemplatesDialog() = default;

CString CInstrumentTemplatesDialog::GetDefaultFilePath() const
{
    // A path set in m_defaultPath takes precedence over the file in the application data folder.
    return m_defaultPath.IsEmpty() ? GetAppDataPath(CString(kInstrumentTemplateFileName)) : m_defaultPath;
}

BVQtDialog* CInstrumentTemplatesDialog::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CInstrumentTemplatesDlg>(this);
    auto* pUI = pWidget && pWidget->GetUI() ? static_cast<Ui::CInstrumentTemplatesDlg*>(pWidget->GetUI()->GetUi())
                                            : nullptr;
    if (!pUI)
        return pWidget;
    InstallResizeFollower(pUI->listWidgetLayout, pUI->listWidget);
    // Clicks on the list are the dialog's own.
    pUI->listWidget->viewport()->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Visibility is the editing state, since IsEditing asks whether an editor is shown, so the
    // cell editors must start hidden. The two scheme combos are hidden as well but do not count as
    // editors.
    for (QWidget* pEditor : {static_cast<QWidget*>(pUI->hiddenEdt2), static_cast<QWidget*>(pUI->hiddenCmb2),
                             static_cast<QWidget*>(pUI->hiddenCmb9), static_cast<QWidget*>(pUI->hiddenCmb7),
                             static_cast<QWidget*>(pUI->comboBoxInstrument), static_cast<QWidget*>(pUI->hiddenCmb8)})
        pEditor->hide();
    // Fills +24 down to -24, so index = 24 - transposition: -12 sits at index 36. BeginCellEdit
    // and OnOK both convert with this formula and depend on the order.
    for (int t = 24; t >= -24; --t)
        pUI->hiddenCmb7->addItem(QString::number(t));
    // Builds a slot that runs a member function inside RunGuarded. The outer lambda copies fn and
    // pszWhere because it outlives this call; the inner one may use references, as it is finished
    // before the slot returns.
    auto guarded = [this](auto fn, const char* pszWhere) {
        return [this, fn, pszWhere]() { RunGuarded([&]() { (this->*fn)(); }, pszWhere); };
    };
    QObject::connect(pUI->btnAdd, &QPushButton::clicked, pWidget,
                     guarded(&CInstrumentTemplatesDialog::OnAdd, "templates add"));
    QObject::connect(pUI->btnDefault, &QPushButton::clicked, pWidget,
                     guarded(&CInstrumentTemplatesDialog::OnDefault, "templates default"));
    QObject::connect(pUI->btnResetDefault, &QPushButton::clicked, pWidget,
                     guarded(&CInstrumentTemplatesDialog::OnResetDefault, "templates reset"));
    QObject::connect(pUI->listWidget, &QListWidget::currentRowChanged, pWidget, [this]() { RefreshColors(); });
    QObject::connect(pUI->listWidget->verticalScrollBar(), &QScrollBar::valueChanged, pWidget,
                     [this]() { RefreshColors(); });
    QObject::connect(pUI->hiddenCmb8, &QComboBox::currentIndexChanged, pWidget,
                     guarded(&CInstrumentTemplatesDialog::OnDrumSchemeChanged, "templates drum scheme"));
    // A resize while a cell is edited commits the edit.
    auto* pResize = new LambdaEventFilter(pWidget);
    // The editor's geometry is set once when editing begins and would no longer match its cell
    // after a resize. OnOK with an open editor only commits, so the dialog stays open.
    pResize->SetHandler(QEvent::Resize, [this](QObject*, QEvent*) {
        if (IsEditing())
            RunGuarded([&]() { OnOK(); }, "templates resize");
        // False lets the widget handle the resize as usual.
        return false;
    });
    pWidget->installEventFilter(pResize);
    return pWidget;
}

void CInstrumentTemplatesDialog::AttachColorColumn()
{
    if (Ui::CInstrumentTemplatesDlg* pUI = instemplates_detail::FormOf(*this))
        pUI->colorsFrame->SetOwner(&m_colorColumn);
}

void CInstrumentTemplatesDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NAME_LABEL, m_headers[0]);
    DDX_Control(pDX, IDC_ABBR_LABEL, m_headers[1]);
    DDX_Control(pDX, IDC_INSTRUMENT_LABEL, m_headers[2]);
    DDX_Control(pDX, IDC_TRANSPOSE_LABEL, m_headers[3]);
    DDX_Control(pDX, IDC_COLORS, m_colorColumn);
    DDX_Control(pDX, IDC_LIST, m_list);
}

BOOL CInstrumentTemplatesDialog::OnInitDialog()
{
    using namespace instemplates_detail;
    CDialog::OnInitDialog();
    AttachColorColumn();
    InstallEventFilter({QEvent::MouseButtonPress, QEvent::MouseButtonDblClick});
    Ui::CInstrumentTemplatesDlg* pUI = FormOf(*this);
    if (!pUI)
        return TRUE;
    {
        // Setting the drum combo would otherwise start OnDrumSchemeChanged in the middle of the
        // setup. Both scheme handlers are called explicitly further down, once the list has been
        // filled.
        SignalBlocker blocker({pUI->comboBoxInstrument, pUI->hiddenCmb8});
        pUI->comboBoxInstrument->clear();
        for (int nKind = 0; nKind <= kLastMelodicScheme; ++nKind)
            pUI->comboBoxInstrument->addItem(ToQt(instnames::GetInstrumentKindName(nKind)));
        m_list.InstallItemDelegate();
        pUI->hiddenEdt2->setMaxLength(kShortNameLength);
        // A stored scheme outside its range falls back to the first one: melodic 9 becomes 0, and
        // drum 3 becomes 7.
        int nMelodic = m_table.GetInstrumentNameKind();
        if (nMelodic < 0 || nMelodic > kLastMelodicScheme)
            nMelodic = 0;
        int nDrum = m_table.GetDrumNameKind();
        if (nDrum < kFirstDrumScheme || nDrum > kLastDrumScheme)
            nDrum = kFirstDrumScheme;
        pUI->comboBoxInstrument->setCurrentIndex(nMelodic);
        pUI->hiddenCmb8->setCurrentIndex(nDrum - kFirstDrumScheme);
    }
    UpdateAddButton();
    // The list holds no colours yet, so this first fill takes them from the table. The two scheme
    // handlers below rebuild again and keep what is in the list.
    RebuildList(false, true);
    OnMelodicSchemeChanged();
    OnDrumSchemeChanged();
    m_list.SetCurSel(0);
    return TRUE;
}

void CInstrumentTemplatesDialog::UpdateAddButton()
{
    // Adding opens an editor on the new row, so the button is off while another cell is being
    // edited as well as when the table is full.
    if (CWnd* pAdd = GetDlgItem(IDC_ADD))
        pAdd->EnableWindow(m_table.GetCount() < kMaxTemplates && !IsEditing());
}

// Refills the list from the table. bTableColours takes the colours from the table, as needed after
// a load; otherwise rows already listed keep their item data, which may hold picks not yet in the
// table. bKeepTop restores the scroll position, while the selection is restored whenever its row
// still exists.
void CInstrumentTemplatesDialog::RebuildList(bool bKeepTop, bool bTableColours)
{
    // Collected before ResetContent, which discards the item data along with the rows.
    std::vector<COLORREF> colours;
    for (int i = 0; i < m_table.GetCount(); ++i) {
        // Rows the list does not have yet take their colour from the table.
        const bool bKnown = !bTableColours && i < m_list.GetCount();
        colours.push_back(bKnown ? static_cast<COLORREF>(m_list.GetItemData(i))
                                 : static_cast<COLORREF>(m_table.GetRow(i)->colour));
    }
    const int nCurrent = m_list.GetCurSel();
    const int nTop = m_list.GetTopIndex();
    m_list.ResetContent();
    for (int i = 0; i < m_table.GetCount(); ++i) {
        const int nRow = m_list.AddString(m_table.GetName(i));
        m_list.SetItemData(nRow, colours[static_cast<std::size_t>(i)]);
    }
    if (nCurrent >= 0 && nCurrent < m_list.GetCount())
        m_list.SetCurSel(nCurrent);
    if (bKeepTop && nTop >= 0)
        m_list.SetTopIndex(nTop);
    RefreshColors();
}

void CInstrumentTemplatesDialog::OnMelodicSchemeChanged()
{
    using namespace instemplates_detail;
    // Commits the open cell first, because its value may sit in the combo that is cleared below.
    // OnOK returns without closing the dialog in this case.
    if (IsEditing())
        OnOK();
    Ui::CInstrumentTemplatesDlg* pUI = FormOf(*this);
    if (!pUI)
        return;
    // An empty combo reports index -1, which becomes scheme 0.
    m_table.SetInstrumentNameKind(std::max(0, pUI->comboBoxInstrument->currentIndex()));
    RebuildList(true, false);
    pUI->hiddenCmb2->clear();
    // The position in the combo is the program number, 0 to 127; BeginCellEdit and OnOK use the
    // index as such, so the entries must not be sorted or filtered.
    for (int n = 0; n < 128; ++n)
        pUI->hiddenCmb2->addItem(ToQt(InstrumentText(n, m_table.GetInstrumentNameKind(), false)));
}

void CInstrumentTemplatesDialog::OnDrumSchemeChanged()
{
    using namespace instemplates_detail;
    if (IsEditing())
        OnOK();
    Ui::CInstrumentTemplatesDlg* pUI = FormOf(*this);
    if (!pUI)
        return;
    // Index 2 selects scheme 9, and no selection (-1) gives the first drum scheme, 7.
    m_table.SetDrumNameKind(std::max(0, pUI->hiddenCmb8->currentIndex()) + kFirstDrumScheme);
    RebuildList(false, false);
    pUI->hiddenCmb9->clear();
    // As with the melodic combo, the index of an entry is its program number.
    for (int n = 0; n < 128; ++n)
        pUI->hiddenCmb9->addItem(ToQt(InstrumentText(n, m_table.GetDrumNameKind(), true)));
}

// Takes the column starts from the header labels, relative to the list's left edge: a label at
// global x 260 over a list starting at 100 gives stop 160. They are measured again before each row
// is drawn and before a click is matched to a column, so they follow the layout.
void CInstrumentTemplatesDialog::UpdateColumnStops()
{
    Ui::CInstrumentTemplatesDlg* pUI = instemplates_detail::FormOf(*this);
    if (!pUI)
        return;
    const int nListLeft = pUI->listWidget->viewport()->mapToGlobal(QPoint(0, 0)).x();
    QWidget* labels[3] = {pUI->labelAbbr, pUI->labelInstrument, pUI->labelTranspose};
    for (int i = 0; i < 3; ++i)
        m_stops[i] = labels[i]->mapToGlobal(QPoint(0, 0)).x() - nListLeft;
}

// Draws one row as four cells: name, abbreviation, instrument and transposition. The texts come
// from the table, so a changed value shows at the next repaint without touching the list item.
void CInstrumentTemplatesDialog::OnDrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    using namespace instemplates_detail;
    QPainter* pPainter = lpDrawItemStruct ? lpDrawItemStruct->hDC : nullptr;
    const int nRow = lpDrawItemStruct ? static_cast<int>(lpDrawItemStruct->itemID) : -1;
    const InstrumentTemplate* pTemplate = m_table.GetRow(nRow);
    Ui::CInstrumentTemplatesDlg* pUI = FormOf(*this);
    if (!pPainter || !pTemplate || nRow >= m_table.GetCount() || !pUI)
        return;
    UpdateColumnStops();
    const QRect row(QPoint(lpDrawItemStruct->rcItem.left, lpDrawItemStruct->rcItem.top),
                    QPoint(lpDrawItemStruct->rcItem.right, lpDrawItemStruct->rcItem.bottom));
    // Paired with restore() below, so this row's clip and pen do not carry over to whatever the
    // painter draws next.
    pPainter->save();
    if (pUI->hiddenEdt2->isVisible()) {
        // The editor is not painted over.
        const QRect editor(pUI->listWidget->viewport()->mapFrom(pUI->listWidgetLayout, pUI->hiddenEdt2->pos()),
                           pUI->hiddenEdt2->size());
        // The editor's position is relative to listWidgetLayout and is mapped to the viewport
        // first, where the row's rectangle lies.
        pPainter->setClipRegion(QRegion(row).subtracted(QRegion(editor)));
    }
    const bool bSelected = (lpDrawItemStruct->itemState & ODS_SELECTED) != 0;
    pPainter->fillRect(row, ToQColor(GetThemeColor(bSelected ? BV_THEME_HIGHLIGHT : BV_THEME_LIST_BACKGROUND)));
    // A nonzero flag marks a percussion row: its text is red even when selected, its instrument
    // comes from the drum scheme and its transposition stays blank.
    const bool bDrum = pTemplate->flag != 0;
    const COLORREF text = bDrum ? kPercussionText : GetThemeColor(bSelected ? BV_THEME_HIGHLIGHTED_TEXT : BV_THEME_TEXT);
    pPainter->setPen(ToQColor(text));
    const QString cells[4] = {
        ToQt(m_table.GetName(nRow)), ToQt(m_table.GetShortName(nRow)),
        ToQt(InstrumentText(pTemplate->program,
                            bDrum ? m_table.GetDrumNameKind() : m_table.GetInstrumentNameKind(), bDrum)),
        bDrum ? QString() : QString::number(pTemplate->transposition)};
    // Each cell runs from one stop to the next with a 2 pixel margin: with stops 160 and 220 in a
    // row starting at 0, the abbreviation gets 162 to 218.
    const int lefts[4] = {0, m_stops[0], m_stops[1], m_stops[2]};
    const int rights[4] = {m_stops[0], m_stops[1], m_stops[2], row.right()};
    for (int c = 0; c < 4; ++c) {
        const QRect cell(QPoint(row.left() + lefts[c] + 2, row.top() + 2), QPoint(row.left() + rights[c] - 2, row.bottom()));
        pPainter->drawText(cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, cells[c]);
    }
    pPainter->restore();
}

void CInstrumentTemplatesDialog::DrawColorColumn(CDC* pDC)
{
    QPainter* pPainter = pDC ? pDC->GetSafeHdc() : nullptr;
    QListWidget* pList = m_list.GetListWidget();
    Ui::CInstrumentTemplatesDlg* pUI = instemplates_detail::FormOf(*this);
    if (!pPainter || !pList || !pUI)
        return;
    QWidget* pColumn = pUI->colorsFrame;
    // Column and list are different widgets, so the vertical shift between their tops is found
    // through global coordinates and added to each row's position.
    const int nOffset = pColumn->mapFromGlobal(pList->viewport()->mapToGlobal(QPoint(0, 0))).y();
    // Starts at the first visible row and stops at the first one whose bottom would pass the end
    // of the column.
    for (int nRow = std::max(0, m_list.GetTopIndex()); nRow < pList->count(); ++nRow) {
        const QRect item = pList->visualItemRect(pList->item(nRow));
        if (item.bottom() + nOffset > pColumn->height())
            break;
        const QRect swatch(QPoint(4, item.top() + nOffset + 2), QPoint(pColumn->width() - 4, item.bottom() + nOffset));
        // Item data rather than the table, so a colour just picked shows before it is saved.
        pPainter->fillRect(swatch, instemplates_detail::ToQColor(static_cast<COLORREF>(m_list.GetItemData(nRow))));
    }
}

void CInstrumentTemplatesDialog::RefreshColors()
{
    if (Ui::CInstrumentTemplatesDlg* pUI = instemplates_detail::FormOf(*this))
        pUI->colorsFrame->update();
}

// Maps a point in dialog coordinates to the row of the swatch under it, or -1 when it lies outside
// the column, below the last row or the list is empty.
int CInstrumentTemplatesDialog::RowFromColorPoint(CPoint point) const
{
    Ui::CInstrumentTemplatesDlg* pUI = instemplates_detail::FormOf(*this);
    QListWidget* pList = m_list.GetListWidget();
    if (!pUI || !pList || pList->count() == 0)
        return -1;
    QWidget* pColumn = pUI->colorsFrame;
    const QRect column(pColumn->mapTo(GetDialogWidget(), QPoint(0, 0)), pColumn->size());
    if (!column.contains(QPoint(point.x, point.y)))
        return -1;
    const QRect first = pList->visualItemRect(pList->item(0));
    const float h = static_cast<float>(first.height());
    float gap = 0;
    if (pList->count() >= 2) {
        const QRect second = pList->visualItemRect(pList->item(1));
        // QRect::bottom() is top + height - 1, hence the extra 1: rows 20 high at 0 and 20 give 20
        // - 19 - 1 = 0, no gap.
        gap = std::max(0.0f, static_cast<float>(second.top() - first.bottom() - 1));
    }
    // The list's rows are aligned with the column.
    const int nTop = pList->viewport()->mapTo(GetDialogWidget(), QPoint(0, 0)).y();
    // Guards the division below against rows without height.
    if (h + gap <= 0)
        return -1;
    // With rows 20 high, no gap and top row 3, a point 45 below the list's top gives 44.9 / 20 =
    // 2, so row 5. The 0.1 assigns an exact multiple to the row above: 40 gives 1, not 2.
    int nRow = static_cast<int>((static_cast<float>(point.y - nTop) - 0.1f) / (h + gap)) + m_list.GetTopIndex();
    if (nRow <= 0)
        nRow = 0;
    return nRow >= pList->count() ? -1 : nRow;
}

bool CInstrumentTemplatesDialog::IsEditing() const
{
    Ui::CInstrumentTemplatesDlg* pUI = instemplates_detail::FormOf(*this);
    // No separate flag is kept. isVisible() is also false while a parent is hidden, so nothing
    // counts as being edited when the dialog is not shown.
    return pUI && (pUI->hiddenEdt2->isVisible() || pUI->hiddenCmb2->isVisible() || pUI->hiddenCmb7->isVisible() ||
                   pUI->hiddenCmb9->isVisible());
}

// Chooses the editor the same way as the switch in BeginCellEdit, and the two must stay in step:
// OnOK and OnCancel find the open editor through this function.
QWidget* CInstrumentTemplatesDialog::EditorOfColumn(int nColumn, int nRow) const
{
    Ui::CInstrumentTemplatesDlg* pUI = instemplates_detail::FormOf(*this);
    const InstrumentTemplate* pTemplate = m_table.GetRow(nRow);
    if (!pUI)
        return nullptr;
    switch (nColumn) {
    case 0:
    case 1: return pUI->hiddenEdt2;
    case 2: return pTemplate && pTemplate->flag ? static_cast<QWidget*>(pUI->hiddenCmb9) : pUI->hiddenCmb2;
    case 3: return pUI->hiddenCmb7;
    default: return nullptr;
    }
}

// Opens an editor on the selected row. With bByClick the column follows from the last press and
// the cell is remembered for the commit; without it the caller must have selected the row and set
// m_nEditColumn and m_nEditRow beforehand.
void CInstrumentTemplatesDialog::BeginCellEdit(bool bByClick)
{
    Ui::CInstrumentTemplatesDlg* pUI = instemplates_detail::FormOf(*this);
    QListWidget* pList = m_list.GetListWidget();
    const int nRow = m_list.GetCurSel();
    InstrumentTemplate* pTemplate = m_table.GetRow(nRow);
    if (!pUI || !pList || nRow < 0 || nRow >= m_table.GetCount() || !pTemplate)
        return;
    const QRect item = pList->visualItemRect(pList->item(nRow));
    int nColumn = m_nEditColumn;
    if (bByClick) {
        UpdateColumnStops();
        // A stored press is in dialog coordinates; a negative x means there is none, and the
        // cursor's position is used.
        const QPoint at = m_ptPress.x >= 0
                              ? pList->viewport()->mapFrom(GetDialogWidget(), QPoint(m_ptPress.x, m_ptPress.y))
                              : pList->viewport()->mapFromGlobal(QCursor::pos());
        nColumn = 0;
        // The last stop at or left of the point wins: with stops 160, 220 and 400, x = 250 gives
        // column 2, and x = 100 stays in column 0.
        for (int i = 0; i < 3; ++i)
            if (at.x() >= m_stops[i])
                nColumn = i + 1;
        m_nEditColumn = nColumn;
        m_nEditRow = nRow;
    }
    const int lefts[4] = {0, m_stops[0], m_stops[1], m_stops[2]};
    const int rights[4] = {m_stops[0], m_stops[1], m_stops[2], item.right()};
    QWidget* pEditor = nullptr;
    switch (nColumn) {
    case 0:
    case 1:
        // Name and abbreviation share this edit. The limit has to be set before the text, or a
        // long name would be cut to the limit left by an abbreviation.
        pUI->hiddenEdt2->setMaxLength(nColumn == 0 ? instemplates_detail::kNameLength
                                                    : instemplates_detail::kShortNameLength);
        pUI->hiddenEdt2->setText(instemplates_detail::ToQt(nColumn == 0 ? m_table.GetName(nRow) : m_table.GetShortName(nRow)));
        pEditor = pUI->hiddenEdt2;
        break;
    case 2: {
        auto* pCombo = pTemplate->flag ? pUI->hiddenCmb9 : pUI->hiddenCmb2;
        // Keeps a stored program outside 0 to 127 from selecting no entry.
        pCombo->setCurrentIndex(std::clamp<int>(pTemplate->program, 0, 127));
        pEditor = pCombo;
        break;
    }
    case 3:
        // Percussion rows have no transposition to edit. Leaving here is harmless to the state, as
        // no control has been changed yet.
        if (pTemplate->flag)
            return;
        pUI->hiddenCmb7->setCurrentIndex(std::clamp(24 - pTemplate->transposition, 0, 48));
        pEditor = pUI->hiddenCmb7;
        break;
    default: return;
    }
    // Disabled directly, because UpdateAddButton relies on IsEditing and no editor is visible at
    // this point.
    if (CWnd* pAdd = GetDlgItem(IDC_ADD))
        pAdd->EnableWindow(FALSE);
    // The editor is placed in listWidgetLayout's coordinates, so the cell is mapped there from the
    // viewport.
    const QPoint topLeft = pList->viewport()->mapTo(pUI->listWidgetLayout, QPoint(item.left() + lefts[nColumn], item.top()));
    pEditor->setGeometry(QRect(topLeft, QSize(rights[nColumn] - lefts[nColumn], item.height() + 3)));
    pEditor->show();
    pEditor->raise();
    if (auto* pEdit = qobject_cast<QLineEdit*>(pEditor))
        pEdit->selectAll();
    pEditor->setFocus();
    pEditor->update();
    // The list stays disabled while the editor is open, and EndCellEdit enables it again. From
    // here on m_nEditRow, not the selection, tells which row is edited.
    pList->setEnabled(false);
    pList->clearSelection();
}

// Closes the editor after a commit and after a cancel alike. It writes nothing to the table; it
// only renews the list row from it, so after a cancel the old name returns.
void CInstrumentTemplatesDialog::EndCellEdit(QWidget* pEditor)
{
    QListWidget* pList = m_list.GetListWidget();
    const int nRow = m_nEditRow;
    if (pList && nRow >= 0 && nRow < m_list.GetCount()) {
        const int nTop = m_list.GetTopIndex();
        // Deleting the row discards its item data, so the colour is saved here and put back on the
        // new row.
        const DWORD_PTR colour = m_list.GetItemData(nRow);
        m_list.DeleteString(static_cast<UINT>(nRow));
        m_list.InsertString(nRow, m_table.GetName(nRow));
        m_list.SetItemData(nRow, colour);
        if (pEditor)
            pEditor->hide();
        m_list.SetTopIndex(nTop);
        m_list.SetCurSel(nRow);
    } else if (pEditor) {
        pEditor->hide();
    }
    if (pList)
        pList->setEnabled(true);
    // Has to follow hide(), since a visible editor would keep the Add button disabled.
    UpdateAddButton();
    RefreshColors();
}

// Serves two purposes. With an open editor it commits that cell and leaves the dialog open, which
// the scheme handlers, the resize filter and OnLButtonDown rely on; otherwise it finishes the
// dialog.
void CInstrumentTemplatesDialog::OnOK()
{
    Ui::CInstrumentTemplatesDlg* pUI = instemplates_detail::FormOf(*this);
    QWidget* pEditor = EditorOfColumn(m_nEditColumn, m_nEditRow);
    InstrumentTemplate* pTemplate = m_table.GetRow(m_nEditRow);
    if (pUI && pEditor && pEditor->isVisible() && pTemplate && m_nEditRow < m_table.GetCount()) {
        const QByteArray text = pUI->hiddenEdt2->text().toUtf8();
        // A view into the byte array above, which must stay alive until the setters have run.
        const std::string_view utf8(text.constData(), static_cast<std::size_t>(text.size()));
        switch (m_nEditColumn) {
        // Texts are cut to their fields at a character boundary.
        case 0: pTemplate->SetName(utf8); break;
        case 1: pTemplate->SetShortName(utf8); break;
        case 2:
            // The combo index is the program number; no selection counts as 0.
            pTemplate->program =
                static_cast<std::int16_t>(std::max(0, static_cast<QComboBox*>(pEditor)->currentIndex()));
            break;
        default:
            // Reverses the order of the combo: index 36 gives 24 - 36 = -12.
            pTemplate->transposition =
                static_cast<std::int16_t>(24 - std::max(0, static_cast<QComboBox*>(pEditor)->currentIndex()));
            break;
        }
        EndCellEdit(pEditor);
        return;
    }
    // The only place where colours go from the list to the table, so leaving through Cancel drops
    // the picked ones. It must come before Save for the file to contain them.
    for (int i = 0; i < m_table.GetCount() && i < m_list.GetCount(); ++i)
        m_table.GetRow(i)->colour = static_cast<std::int32_t>(m_list.GetItemData(i));
    if (IsDlgButtonChecked(IDC_APPLY_SETTINGS))
        m_table.Save(GetDefaultFilePath());
    EndDialog(IDOK);
}

void CInstrumentTemplatesDialog::OnCancel()
{
    // The first Cancel only discards the open editor's value; one without an open editor closes
    // the dialog. Cells committed earlier remain changed in m_table.
    if (IsEditing()) {
        EndCellEdit(EditorOfColumn(m_nEditColumn, m_nEditRow));
        return;
    }
    EndDialog(IDCANCEL);
}

int CInstrumentTemplatesDialog::CommitPendingEdit()
{
    if (IsEditing())
        OnOK();
    return 1;
}

void CInstrumentTemplatesDialog::OnLButtonDown(UINT nFlags, CPoint point)
{
    m_ptPress = point;
    // Commits the previous cell before another can be opened, since m_nEditRow and m_nEditColumn
    // describe a single cell.
    if (IsEditing())
        OnOK();
    const int nRow = ListRowAtDialogPoint(m_list, GetDialogWidget(), point);
    if (nRow >= 0) {
        if (m_list.GetCurSel() != nRow)
            m_list.SetCurSel(nRow);
        // Uses m_ptPress, stored above, to find the column.
        BeginCellEdit(true);
    }
    // A press in the colour column only selects the row; changing the colour takes a double click.
    const int nColorRow = RowFromColorPoint(point);
    if (QListWidget* pList = m_list.GetListWidget(); nColorRow >= 0 && pList) {
        pList->setFocus();
        m_list.SetCurSel(nColorRow);
    }
    CDialog::OnLButtonDown(nFlags, point);
}

void CInstrumentTemplatesDialog::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    const int nRow = RowFromColorPoint(point);
    if (nRow >= 0) {
        CBVColorDlg dialog(static_cast<COLORREF>(m_list.GetItemData(nRow)));
        if (dialog.DoModal() == IDOK) {
            // Stored in the list only, until OnOK copies it to the table.
            m_list.SetItemData(nRow, dialog.GetColor());
            RefreshColors();
        }
    }
    CDialog::OnLButtonDblClk(nFlags, point);
}

void CInstrumentTemplatesDialog::OnAdd()
{
    if (m_table.GetCount() >= kMaxTemplates)
        return;
    const int nIndex = m_table.AddDefaultRow();
    InstrumentTemplate* pTemplate = m_table.GetRow(nIndex);
    // A negative index means that no row was added.
    if (nIndex < 0 || !pTemplate)
        return;
    // The abbreviation: the name's first three characters.
    const QString name = QString::fromUtf8(pTemplate->name);
    // Cut on the decoded text, so a letter of two UTF-8 bytes counts once and is not split:
    // "Piano" gives "Pia".
    pTemplate->SetShortName(name.left(3).toUtf8().toStdString());
    pTemplate->colour = 0;
    // Appended at the end just as in the table, which keeps the row numbers of both equal.
    const int nRow = m_list.AddString(m_table.GetName(nIndex));
    m_list.SetItemData(nRow, 0);
    m_list.SetCurSel(nRow);
    RefreshColors();
    // BeginCellEdit(false) reads the column from here and the row from the selection made above;
    // m_nEditRow is what the commit uses. Editing starts in the name cell.
    m_nEditColumn = 0;
    m_nEditRow = nRow;
    BeginCellEdit(false);
}

void CInstrumentTemplatesDialog::AfterTableReload()
{
    const int nCurrent = m_list.GetCurSel();
    // Takes the colours from the reloaded table and thereby replaces picks held only in the list.
    RebuildList(false, true);
    // The selection stays on its row if that still exists: row 9 in a table reloaded with 5 rows
    // goes to row 0.
    m_list.SetCurSel(nCurrent >= 1 && nCurrent < m_list.GetCount() ? nCurrent : 0);
    UpdateAddButton();
    RefreshColors();
}

void CInstrumentTemplatesDialog::OnDefault()
{
    const CString path = GetDefaultFilePath();
    // If the default file cannot be loaded, the built-in templates are used and written to that
    // path, so a later load can find them.
    if (!m_table.LoadFile(path)) {
        m_table.ResetToBuiltIn();
        m_table.Save(path);
    }
    AfterTableReload();
}

void CInstrumentTemplatesDialog::OnResetDefault()
{
    // Unlike OnDefault this does not try the file first: the built-in templates replace both the
    // table and the stored defaults.
    m_table.ResetToBuiltIn();
    m_table.Save(GetDefaultFilePath());
    AfterTableReload();
}

} // namespace bv
