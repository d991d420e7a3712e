/*
 * Edits a page template's paper, orientation, size, margins and name beside a preview whose margin
 * lines can be dragged. m_format is the one store of the lengths: typing, arrow boxes, combo boxes
 * and dragging change it, then the affected controls are rewritten from it and UpdatePreview
 * passes the numbers to the preview. Signal blockers, m_bWritingText and m_bSettingCombos keep
 * those rewrites from coming back as user input. For dragging, a move without a button records the
 * margin lines near the cursor in m_nHotBits, a press starts the drag, later moves change the
 * margins, and the release ends it.
 */
#include "LayoutDialogs/PageTemplateSettings.h"

#include "BVQtEvents.h"
#include "BVQtWidgets.h"
#include "DataExchange.h"
#include "DialogControlMap.h"
#include "GDI/DC.h"
#include "GDI/GdiObjects.h"
#include "WinApi/WindowFunctions.h"
#include "Score/Model/Properties.h"

#include "ui_CPageTemplateSettings.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace bv {

namespace pagetemplate_detail {

constexpr COLORREF kShadowColor = 0xDCDCDC;
constexpr UINT kSelChange = 1;
constexpr UINT kEditChange = 0x300;
constexpr UINT kDeltaPos = 0xFD2E;
// Win32 standard cursor numbers; ShapeOf translates them to Qt shapes.
constexpr int kCursorArrow = 32512;
constexpr int kCursorNwSe = 32642;
constexpr int kCursorNeSw = 32643;
constexpr int kCursorWestEast = 32644;
constexpr int kCursorNorthSouth = 32645;
constexpr UINT kStringInches = 52000;
constexpr UINT kStringCentimetres = 52001;

// The names must match the form's object names, because the widgets are looked up by them at run
// time.
struct LengthControl
{
    const char* pszEdit;
    const char* pszSpin;
    const char* pszUnit;
    int nEditId;
    int nUnitId;
};

// Each row ties one length to its edit, arrow box and unit label. The arrow box id is not stored
// but is the edit id plus kSpinOffset. The message map handles edits and arrow boxes as id ranges,
// so the edit ids must stay consecutive.
constexpr LengthControl kLengths[] = {
    {"lineEditPageWidth", "spinBoxPageWidth", "labelUnitPageWidth", 1152, 1094},
    {"lineEditPageHeight", "spinBoxPageHeight", "labelUnitPageHeight", 1153, 1090},
    {"lineEditLeftMargin", "spinBoxLeftMargin", "labelUnitLeftMargin", 1154, 1093},
    {"lineEditRightMargin", "spinBoxRightMargin", "labelUnitRightMargin", 1155, 1089},
    {"lineEditTopMargin", "spinBoxTopMargin", "labelUnitTopMargin", 1156, 1088},
    {"lineEditBottomMargin", "spinBoxBottomMargin", "labelUnitBottomMargin", 1157, 1092},
};

void EnsureTemplateControlMap()
{
    const QString form = QStringLiteral("CPageTemplateSettings");
    if (FindDialogControlMap(form))
        return;
    std::vector<DialogControlEntry> entries;
    for (const LengthControl& c : kLengths) {
        entries.push_back({c.pszEdit, c.nEditId, ControlKind::Edit});
        entries.push_back({c.pszSpin, c.nEditId + CPageTemplateSettings::kSpinOffset, ControlKind::Spin});
        entries.push_back({c.pszUnit, c.nUnitId, ControlKind::STTC});
    }
    entries.push_back({"framePagePreview", CPageTemplateSettings::IDC_PREVIEW, ControlKind::STTC});
    entries.push_back({"lineEditName", CPageTemplateSettings::IDC_NAME, ControlKind::Edit});
    entries.push_back({"comboBoxType", CPageTemplateSettings::IDC_TYPE, ControlKind::Comb});
    entries.push_back({"comboBoxOrientation", CPageTemplateSettings::IDC_ORIENTATION, ControlKind::Comb});
    RegisterDialogControlMap(form, std::move(entries));
}

Ui::CPageTemplateSettings* TemplateForm(BVQtDialog* pWidget)
{
    return pWidget && pWidget->GetUI() ? static_cast<Ui::CPageTemplateSettings*>(pWidget->GetUI()->GetUi())
                                       : nullptr;
}

Qt::CursorShape ShapeOf(int nCursorId)
{
    switch (nCursorId) {
    case kCursorNwSe:
        return Qt::SizeFDiagCursor;
    case kCursorNeSw:
        return Qt::SizeBDiagCursor;
    case kCursorWestEast:
        return Qt::SizeHorCursor;
    case kCursorNorthSouth:
        return Qt::SizeVerCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// The left and right margin lines are vertical and move sideways, so they get the west-east
// cursor; top and bottom get north-south. Two bits mean a corner: left with top gives the falling
// diagonal, right with top the rising one.
int CursorFor(int nBits)
{
    const bool bVertical = (nBits & (CPageTemplateSettings::kHotLeft | CPageTemplateSettings::kHotRight)) != 0;
    const bool bHorizontal = (nBits & (CPageTemplateSettings::kHotTop | CPageTemplateSettings::kHotBottom)) != 0;
    if (bVertical && bHorizontal) {
        // Comparing for equality is enough because OnMouseMove sets at most one of left and right
        // and at most one of top and bottom.
        const bool bFalling = nBits == (CPageTemplateSettings::kHotLeft | CPageTemplateSettings::kHotTop)
                              || nBits == (CPageTemplateSettings::kHotRight | CPageTemplateSettings::kHotBottom);
        return bFalling ? kCursorNwSe : kCursorNeSw;
    }
    if (bHorizontal)
        return kCursorNorthSouth;
    if (bVertical)
        return kCursorWestEast;
    return kCursorArrow;
}

} // namespace pagetemplate_detail

using namespace pagetemplate_detail;

// ---------------------------------------------------------------------------
// Preview

BEGIN_MESSAGE_MAP(CPagePreviewWnd, CStatic)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CPagePreviewWnd::CPagePreviewWnd() = default;
CPagePreviewWnd::~CPagePreviewWnd() = default;

// The margins rectangle carries four margin widths, each measured from its own page edge, not the
// corners of an area. Before a window is attached the values are just kept for the first paint.
void CPagePreviewWnd::SetPage(int nWidth, int nHeight, const CRect& margins, bool bShadow)
{
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_margins = margins;
    m_bShadow = bShadow;
    if (m_hWnd)
        Invalidate();
}

// Fits the page into the client area with 5 percent to spare and centres it. A 100 by 200 page in
// a 200 by 400 client at the origin gets scale 0.95 * 2 = 1.9, so it is 190 by 380 pixels and
// starts at (5, 10). A page without a positive size gives scale 0, which callers must test before
// dividing by it.
CRect CPagePreviewWnd::GetPageRect(const CRect& client, double& dScale) const
{
    dScale = 0;
    if (m_nWidth <= 0 || m_nHeight <= 0)
        return CRect(client.left, client.top, client.left, client.top);
    dScale = 0.95 * std::min(double(client.Width()) / m_nWidth, double(client.Height()) / m_nHeight);
    const int cx = static_cast<int>(m_nWidth * dScale);
    const int cy = static_cast<int>(m_nHeight * dScale);
    const int x = client.left + ((client.Width() - cx) >> 1);
    const int y = client.top + ((client.Height() - cy) >> 1);
    return CRect(x, y, x + cx, y + cy);
}

// Without a window the rectangle is empty, which makes the scale 0 and stops drawing and
// conversion.
CRect CPagePreviewWnd::ClientRect() const
{
    CRect client(0, 0, 0, 0);
    if (m_hWnd)
        GetClientRect(&client);
    return client;
}

// Uses the same rectangle as Draw, so the mouse and the picture agree. Points beside the page are
// not clamped: left of it x is negative, right of it x exceeds the page width.
CPoint CPagePreviewWnd::ClientToPage(CPoint point) const
{
    double dScale = 0;
    const CRect page = GetPageRect(ClientRect(), dScale);
    if (dScale <= 0)
        return CPoint(0, 0);
    return CPoint(static_cast<int>((point.x - page.left) / dScale), static_cast<int>((point.y - page.top) / dScale));
}

void CPagePreviewWnd::OnDraw(CDC* pDC)
{
    if (pDC)
        Draw(pDC, ClientRect());
}

void CPagePreviewWnd::Draw(CDC* pDC, const CRect& client)
{
    double dScale = 0;
    const CRect page = GetPageRect(client, dScale);
    if (dScale <= 0)
        return;
    // The shadow goes first so that the page rectangle covers all but its offset edge.
    if (m_bShadow) {
        CRect shadow = page;
        shadow.OffsetRect(4, 4);
        pDC->FillSolidRect(&shadow, kShadowColor);
    }
    CBrush white(static_cast<COLORREF>(0xFFFFFF));
    CBrush* pOldBrush = pDC->SelectObject(&white);
    pDC->Rectangle(&page);
    // The previous brush goes back before the local one is destroyed, since GDI does not delete an
    // object that is still selected. The pen below follows the same rule.
    pDC->SelectObject(pOldBrush);
    CPen pen(PS_SOLID, 0, kShadowColor);
    CPen* pOldPen = pDC->SelectObject(&pen);
    // Margins larger than the page, or negative ones, would put lines outside it; clamping holds
    // them on the page edges. The right and bottom margins are measured inwards from the far
    // edges.
    const auto clampX = [&page](double x) { return std::clamp(static_cast<int>(x), int(page.left), int(page.right)); };
    const auto clampY = [&page](double y) { return std::clamp(static_cast<int>(y), int(page.top), int(page.bottom)); };
    const int xLeft = clampX(page.left + std::trunc(m_margins.left * dScale));
    const int xRight = clampX(page.right - std::trunc(m_margins.right * dScale));
    const int yTop = clampY(page.top + std::trunc(m_margins.top * dScale));
    const int yBottom = clampY(page.bottom - std::trunc(m_margins.bottom * dScale));
    for (int x : {xLeft, xRight}) {
        pDC->MoveTo(x, page.top);
        pDC->LineTo(x, page.bottom);
    }
    for (int y : {yTop, yBottom}) {
        pDC->MoveTo(page.left, y);
        pDC->LineTo(page.right, y);
    }
    pDC->SelectObject(pOldPen);
}

// ---------------------------------------------------------------------------
// Dialog

IMPLEMENT_DYNAMIC(CPageTemplateSettings, CDialog)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-local-typedefs"
BEGIN_MESSAGE_MAP(CPageTemplateSettings, CDialog)
    ON_CONTROL(pagetemplate_detail::kSelChange, CPageTemplateSettings::IDC_TYPE, OnPaperTypeChanged)
    ON_CONTROL(pagetemplate_detail::kSelChange, CPageTemplateSettings::IDC_ORIENTATION, OnOrientationChanged)
    ON_CONTROL_RANGE(pagetemplate_detail::kEditChange, CPageTemplateSettings::IDC_PAGE_WIDTH, CPageTemplateSettings::IDC_BOTTOM,
                     OnLengthTextChanged)
    ON_WM_MOUSEMOVE()
    ON_WM_SETCURSOR()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDOWN()
    ON_NOTIFY_RANGE(pagetemplate_detail::kDeltaPos, CPageTemplateSettings::IDC_PAGE_WIDTH + CPageTemplateSettings::kSpinOffset,
                    CPageTemplateSettings::IDC_BOTTOM + CPageTemplateSettings::kSpinOffset, OnLengthSpinChanged)
END_MESSAGE_MAP()
#pragma GCC diagnostic pop

CPageTemplateSettings::CPageTemplateSettings(CWnd* pParent) : CDialog(IDD, pParent)
{
    EnsureTemplateControlMap();
    RegisterDataExchange();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CPageTemplateSettings::~CPageTemplateSettings() = default;

BVQtDialog* CPageTemplateSettings::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CPageTemplateSettings>(this);
    Ui::CPageTemplateSettings* pUI = TemplateForm(pWidget);
    if (!pUI)
        return pWidget;
    for (const LengthControl& c : kLengths) {
        auto* pEdit = pWidget->findChild<QLineEdit*>(QString::fromLatin1(c.pszEdit));
        auto* pSpin = pWidget->findChild<QSpinBox*>(QString::fromLatin1(c.pszSpin));
        if (!pEdit || !pSpin)
            continue;
        // Copied so that each lambda keeps its own row's id, which lets one handler serve all six
        // lengths.
        const int nEditId = c.nEditId;
        QObject::connect(pEdit, &QLineEdit::textChanged, pWidget, [this, nEditId]() { OnLengthTextChanged(nEditId); });
        QObject::connect(pSpin, qOverload<int>(&QSpinBox::valueChanged), pWidget,
                         [this, nEditId]() { OnLengthSpinChanged(nEditId + kSpinOffset, nullptr, nullptr); });
        // Up, Down and the wheel in the field step its arrow box.
        pEdit->installEventFilter(new BVQtStepSpinFilter(pSpin, pEdit));
    }
    QObject::connect(pUI->comboBoxType, qOverload<int>(&QComboBox::currentIndexChanged), pWidget,
                     [this]() { OnPaperTypeChanged(); });
    QObject::connect(pUI->comboBoxOrientation, qOverload<int>(&QComboBox::currentIndexChanged), pWidget,
                     [this]() { OnOrientationChanged(); });
    // Moves are seen without a button held; the preview's mouse events
    // reach the dialog's handlers in dialog coordinates.
    pUI->framePagePreview->SetOwner(&m_preview);
    for (QWidget* pTracked : {static_cast<QWidget*>(pWidget), static_cast<QWidget*>(pUI->groupBox),
                              static_cast<QWidget*>(pUI->framePagePreview)})
        pTracked->setMouseTracking(true);
    auto* pFilter = new LambdaEventFilter(pUI->framePagePreview);
    QWidget* pFrame = pUI->framePagePreview;
    // Builds one handler per event type. Positions are mapped from the frame to the dialog because
    // the mouse handlers expect dialog coordinates; PreviewPoint maps them back. Moves are passed
    // with no button flags, so during a drag OnMouseMove depends on m_bDragging.
    const auto route = [this, pFrame, pWidget](QEvent::Type type) {
        return [this, pFrame, pWidget, type](QObject*, QEvent* pEvent) {
            const QPoint at = pFrame->mapTo(pWidget, static_cast<QMouseEvent*>(pEvent)->position().toPoint());
            const CPoint point(at.x(), at.y());
            if (type == QEvent::MouseMove)
                OnMouseMove(0, point);
            else if (type == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(pEvent)->button() == Qt::LeftButton)
                OnLButtonDown(MK_LBUTTON, point);
            else if (type == QEvent::MouseButtonRelease
                     && static_cast<QMouseEvent*>(pEvent)->button() == Qt::LeftButton)
                OnLButtonUp(0, point);
            // Runs after the handler so that the cursor follows the hot bits this event has just
            // set. Returning false then lets the frame process the event as usual.
            OnSetCursor(this, 0, 0);
            return false;
        };
    };
    // Only mouse event types may be added here, because the handler casts the event to QMouseEvent
    // unchecked.
    for (QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        pFilter->SetHandler(type, route(type));
    pFrame->installEventFilter(pFilter);
    return pWidget;
}

// Only the preview and the name are exchanged here. The lengths and combo boxes are moved by
// ShowLength, LoadControls and the change handlers, so UpdateData does not carry them.
void CPageTemplateSettings::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PREVIEW, m_preview);
    DDX_Text(pDX, IDC_NAME, m_strName);
}

// Stored length per shown unit: 3600 for a centimetre and 9144 for an inch. Their ratio is 2.54,
// so stored values mean the same size whichever unit is shown.
double CPageTemplateSettings::Unit() const
{
    return UsesMetricUnits() ? 3600.0 : 9144.0;
}

std::int32_t CPageTemplateSettings::ParseLength(const CString& strText, double dUnit)
{
    bool bOk = false;
    const double d = strText.ToQString().trimmed().toDouble(&bOk);
    if (!bOk || !std::isfinite(d))
        return 0;
    return static_cast<std::int32_t>(std::clamp(std::trunc(d * dUnit), -2147483647.0, 2147483647.0));
}

// Showing one decimal loses precision: 9100 in centimetres is about 2.53 and appears as "2.5",
// which would parse back as 9000. Text written by the program must therefore not be parsed again.
CString CPageTemplateSettings::FormatLength(std::int32_t nValue, double dUnit)
{
    CString s;
    s.Format("%.1f", nValue / dUnit);
    return s;
}

// Arrow boxes count tenths of the shown unit, and adding 0.5 rounds to the nearest: 22860 in
// inches is 2.5, computed as 25.5 and cut to 25.
int CPageTemplateSettings::ToSpinPosition(std::int32_t nValue, double dUnit)
{
    return static_cast<int>(std::clamp(nValue / dUnit * 10 + 0.5, -2147483647.0, 2147483647.0));
}

QSpinBox* CPageTemplateSettings::SpinOf(int nSpinId) const
{
    BVQtDialog* pWidget = GetDialogWidget();
    for (const LengthControl& c : kLengths)
        if (pWidget && c.nEditId + kSpinOffset == nSpinId)
            return pWidget->findChild<QSpinBox*>(QString::fromLatin1(c.pszSpin));
    return nullptr;
}

// The pointer leads into m_format, so writing through it changes the template at once. Ids that
// belong to no length give null, which callers check.
std::int32_t* CPageTemplateSettings::LengthOf(int nEditId)
{
    switch (nEditId) {
    case IDC_PAGE_WIDTH:
        return &m_format.width;
    case IDC_PAGE_HEIGHT:
        return &m_format.height;
    case IDC_LEFT:
        return &m_format.leftMargin;
    case IDC_RIGHT:
        return &m_format.rightMargin;
    case IDC_TOP:
        return &m_format.topMargin;
    case IDC_BOTTOM:
        return &m_format.bottomMargin;
    default:
        return nullptr;
    }
}

void CPageTemplateSettings::ShowLength(int nEditId)
{
    const std::int32_t* pValue = LengthOf(nEditId);
    CWnd* pEdit = GetDlgItem(nEditId);
    QSpinBox* pSpin = SpinOf(nEditId + kSpinOffset);
    if (!pValue || !pEdit)
        return;
    // SetWindowText triggers textChanged, and without the flag OnLengthTextChanged would replace
    // the exact length with the rounded one just shown.
    m_bWritingText = true;
    pEdit->SetWindowText(FormatLength(*pValue, Unit()));
    m_bWritingText = false;
    if (pSpin) {
        // Blocked for the same reason: the handler of the arrow box would write its tenths,
        // possibly clamped to the range, back into m_format.
        const QSignalBlocker block(pSpin);
        pSpin->setValue(ToSpinPosition(*pValue, Unit()));
    }
}

// Known paper kinds replace the size, while a custom kind keeps the current one. Orientation then
// only orders the two sides: a custom 300 by 200 page in portrait becomes 200 by 300. The margins
// are not touched.
void CPageTemplateSettings::ApplyPaperSize()
{
    std::int32_t w = m_format.width;
    std::int32_t h = m_format.height;
    if (m_format.paperKind <= PAPER_LETTER) {
        w = kLetterWidth;
        h = kLetterHeight;
    } else if (m_format.paperKind == PAPER_A4) {
        w = kA4Width;
        h = kA4Height;
    } else if (m_format.paperKind == PAPER_LEGAL) {
        w = kLetterWidth;
        h = kLegalHeight;
    }
    if (m_format.orientation == ORIENTATION_LANDSCAPE) {
        m_format.width = std::max(w, h);
        m_format.height = std::min(w, h);
    } else {
        m_format.width = std::min(w, h);
        m_format.height = std::max(w, h);
    }
}

// Rewrites the controls from m_format. Ranges are set before values because QSpinBox clamps a
// value to the range in force when it arrives.
void CPageTemplateSettings::LoadControls()
{
    BVQtDialog* pWidget = GetDialogWidget();
    Ui::CPageTemplateSettings* pUI = TemplateForm(pWidget);
    if (!pUI)
        return;
    const bool bMetric = UsesMetricUnits();
    for (const LengthControl& c : kLengths) {
        auto* pSpin = pWidget->findChild<QSpinBox*>(QString::fromLatin1(c.pszSpin));
        if (!pSpin)
            continue;
        // Narrowing a range can change the value and emit valueChanged, which would overwrite the
        // length in m_format.
        const QSignalBlocker block(pSpin);
        const bool bSize = c.nEditId == IDC_PAGE_WIDTH || c.nEditId == IDC_PAGE_HEIGHT;
        // Limits are in tenths: page sides run from 10.0 to 40.0 centimetres or 4.0 to 16.0
        // inches, margins from 0 to the same upper limit. They bind the arrow boxes only; a typed
        // length may lie outside.
        pSpin->setRange(bSize ? (bMetric ? 100 : 40) : 0, bMetric ? 400 : 160);
    }
    for (const LengthControl& c : kLengths)
        ShowLength(c.nEditId);
    {
        const QSignalBlocker blockType(pUI->comboBoxType);
        const QSignalBlocker blockOrientation(pUI->comboBoxOrientation);
        m_bSettingCombos = true;
        // The paper kind doubles as the list index, and OnPaperTypeChanged stores the index
        // straight back. Values outside 0 to 3 are shown as the nearest entry without changing
        // m_format.
        pUI->comboBoxType->setCurrentIndex(std::clamp(int(m_format.paperKind), 0, 3));
        pUI->comboBoxOrientation->setCurrentIndex(m_format.orientation == ORIENTATION_LANDSCAPE ? 1 : 0);
        m_bSettingCombos = false;
    }
    m_strName = m_format.name;
    m_strName.TrimLeft();
    m_strName.TrimRight();
    {
        const QSignalBlocker block(pUI->lineEditName);
        pUI->lineEditName->setText(m_strName.ToQString());
    }
    // A named paper fixes its width and height, so those fields open only for the custom kind; the
    // margins stay editable for all kinds.
    const bool bCustom = m_format.paperKind == PAPER_CUSTOM;
    for (QWidget* p : {static_cast<QWidget*>(pUI->lineEditPageWidth), static_cast<QWidget*>(pUI->spinBoxPageWidth),
                       static_cast<QWidget*>(pUI->lineEditPageHeight), static_cast<QWidget*>(pUI->spinBoxPageHeight)})
        p->setEnabled(bCustom);
}

void CPageTemplateSettings::UpdatePreview()
{
    m_preview.SetPage(m_format.width, m_format.height,
                      CRect(m_format.leftMargin, m_format.topMargin, m_format.rightMargin, m_format.bottomMargin),
                      true);
}

// The controls are filled from m_format here, so the template to edit has to be in it before the
// dialog runs.
BOOL CPageTemplateSettings::OnInitDialog()
{
    CDialog::OnInitDialog();
    const CString unit = [] {
        CString s;
        s.LoadString(UsesMetricUnits() ? kStringCentimetres : kStringInches);
        return s;
    }();
    for (const LengthControl& c : kLengths)
        if (CWnd* pLabel = GetDlgItem(c.nUnitId))
            pLabel->SetWindowText(unit);
    UpdatePreview();
    LoadControls();
    return TRUE;
}

// Takes over typed text on each change. The field itself is not rewritten, since that would
// reformat the number while the user is still typing; only the arrow box and the preview follow.
void CPageTemplateSettings::OnLengthTextChanged(UINT nID)
{
    if (m_bWritingText)
        return;
    std::int32_t* pValue = LengthOf(static_cast<int>(nID));
    CWnd* pEdit = GetDlgItem(static_cast<int>(nID));
    if (!pValue || !pEdit)
        return;
    CString text;
    pEdit->GetWindowText(text);
    *pValue = ParseLength(text, Unit());
    if (QSpinBox* pSpin = SpinOf(static_cast<int>(nID) + kSpinOffset)) {
        const QSignalBlocker block(pSpin);
        pSpin->setValue(ToSpinPosition(*pValue, Unit()));
    }
    UpdatePreview();
}

// Goes by way of the text so that stepping and typing give the same length: position 25 writes
// "2.5", which parses to 22860 in inches. It finds the control from the id, so no notification
// data is needed.
void CPageTemplateSettings::OnLengthSpinChanged(UINT nID, NMHDR* /*pNotify*/, LRESULT* pResult)
{
    const int nEditId = static_cast<int>(nID) - kSpinOffset;
    QSpinBox* pSpin = SpinOf(static_cast<int>(nID));
    std::int32_t* pValue = LengthOf(nEditId);
    CWnd* pEdit = GetDlgItem(nEditId);
    if (pSpin && pValue && pEdit) {
        const int p = pSpin->value();
        if (p >= pSpin->minimum() && p <= pSpin->maximum()) {
            CString text;
            text.Format("%.1f", p / 10.0);
            // Keeps OnLengthTextChanged from handling this text as well; the length is parsed just
            // below.
            m_bWritingText = true;
            pEdit->SetWindowText(text);
            m_bWritingText = false;
            *pValue = ParseLength(text, Unit());
        }
    }
    UpdatePreview();
    // The Qt connection passes null here, so the result is written only for callers that supply
    // one.
    if (pResult)
        *pResult = 0;
}

void CPageTemplateSettings::OnPaperTypeChanged()
{
    if (m_bSettingCombos)
        return;
    Ui::CPageTemplateSettings* pUI = TemplateForm(GetDialogWidget());
    if (!pUI)
        return;
    m_format.paperKind = pUI->comboBoxType->currentIndex();
    // The size must follow the new kind before the preview and controls are refreshed, because
    // both read it from m_format.
    ApplyPaperSize();
    UpdatePreview();
    LoadControls();
}

void CPageTemplateSettings::OnOrientationChanged()
{
    if (m_bSettingCombos)
        return;
    Ui::CPageTemplateSettings* pUI = TemplateForm(GetDialogWidget());
    if (!pUI)
        return;
    m_format.orientation = pUI->comboBoxOrientation->currentIndex();
    // Sorting the sides instead of swapping them makes repeated calls harmless: 200 by 300 becomes
    // 300 by 200 in landscape and stays so. Each margin remains with its own side.
    const std::int32_t a = std::min(m_format.width, m_format.height);
    const std::int32_t b = std::max(m_format.width, m_format.height);
    m_format.width = m_format.orientation == ORIENTATION_LANDSCAPE ? b : a;
    m_format.height = m_format.orientation == ORIENTATION_LANDSCAPE ? a : b;
    UpdatePreview();
    LoadControls();
}

QWidget* CPageTemplateSettings::PreviewWidget() const
{
    Ui::CPageTemplateSettings* pUI = TemplateForm(GetDialogWidget());
    return pUI ? pUI->framePagePreview : nullptr;
}

// The result tells whether the point lies in the preview frame. When the widgets exist, client is
// filled even for a point outside.
bool CPageTemplateSettings::PreviewPoint(CPoint point, CPoint& client) const
{
    QWidget* pFrame = PreviewWidget();
    BVQtDialog* pWidget = GetDialogWidget();
    if (!pFrame || !pWidget)
        return false;
    const QPoint at = pFrame->mapFrom(pWidget, QPoint(point.x, point.y));
    client = CPoint(at.x(), at.y());
    return pFrame->rect().contains(at);
}

void CPageTemplateSettings::SetCursorId(int nId)
{
    m_nCursorId = nId;
    if (QWidget* pFrame = PreviewWidget())
        pFrame->setCursor(ShapeOf(nId));
}

void CPageTemplateSettings::OnMouseMove(UINT nFlags, CPoint point)
{
    CPoint client;
    // Leaving the frame clears the hot lines, but not during a drag, so the grabbed line is still
    // known when the cursor returns. Margins do not change while the cursor is outside.
    if (!PreviewPoint(point, client)) {
        if (!m_bDragging)
            m_nHotBits = 0;
        CDialog::OnMouseMove(nFlags, point);
        return;
    }
    const CPoint at = m_preview.ClientToPage(client);
    const PageFormat& f = m_format;
    if (m_bDragging || (nFlags & MK_LBUTTON)) {
        // A held button without a drag started here must not pick up a line on the way, so the hot
        // bits stay as they were.
        if (!m_bDragging || m_nHotBits == 0)
            return;
        // The two directions are handled separately, so dragging a corner changes two margins at
        // once. Bottom and right are distances from the far edge: at y 1900 on a page 2000 high,
        // the bottom margin becomes 100.
        if (m_nHotBits & kHotTop) {
            m_format.topMargin = at.y;
            ShowLength(IDC_TOP);
        } else if (m_nHotBits & kHotBottom) {
            m_format.bottomMargin = f.height - at.y;
            ShowLength(IDC_BOTTOM);
        }
        if (m_nHotBits & kHotLeft) {
            m_format.leftMargin = at.x;
            ShowLength(IDC_LEFT);
        } else if (m_nHotBits & kHotRight) {
            m_format.rightMargin = f.width - at.x;
            ShowLength(IDC_RIGHT);
        }
        UpdatePreview();
        return;
    }
    // The grab distance is an eighth of the page width in both directions. With width 800 and a
    // left margin of 100, x from 0 up to but not including 200 catches the left line. The sums use
    // 64 bits because a typed margin can be near the 32-bit limit.
    const std::int64_t t = f.width / 8;
    const std::int64_t x = at.x;
    const std::int64_t y = at.y;
    const std::int64_t left = f.leftMargin;
    const std::int64_t right = std::int64_t(f.width) - f.rightMargin;
    const std::int64_t top = f.topMargin;
    const std::int64_t bottom = std::int64_t(f.height) - f.bottomMargin;
    int nBits = 0;
    // A side line can be grabbed only along the stretch between the top and bottom lines, widened
    // by the grab distance at both ends. Where the zones of opposite lines overlap, left wins over
    // right and top over bottom.
    const bool bInSideSpan = y >= top - t && y < bottom + t;
    if (x >= left - t && x < left + t && bInSideSpan)
        nBits |= kHotLeft;
    else if (x >= right - t && x < right + t && bInSideSpan)
        nBits |= kHotRight;
    const bool bInTopSpan = x >= left - t && x < right + t;
    if (bInTopSpan && y >= top - t && y < top + t)
        nBits |= kHotTop;
    else if (bInTopSpan && y >= bottom - t && y < bottom + t)
        nBits |= kHotBottom;
    m_nHotBits = nBits;
}

// Ignores its arguments and goes by the hot bits alone, so they must be up to date before the
// call. TRUE means the cursor has been dealt with.
BOOL CPageTemplateSettings::OnSetCursor(CWnd* /*pWnd*/, UINT /*nHitTest*/, UINT /*message*/)
{
    SetCursorId(CursorFor(m_nHotBits));
    return TRUE;
}

void CPageTemplateSettings::OnLButtonDown(UINT nFlags, CPoint point)
{
    CPoint client;
    // A drag needs a line found by an earlier move; the press itself does not look for one.
    if (m_nHotBits != 0 && PreviewPoint(point, client)) {
        // With the capture held, moves and the release still arrive when the cursor leaves the
        // window.
        SetCapture();
        m_bDragging = true;
        return;
    }
    CDialog::OnLButtonDown(nFlags, point);
}

void CPageTemplateSettings::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (!m_bDragging) {
        CDialog::OnLButtonUp(nFlags, point);
        return;
    }
    m_bDragging = false;
    ReleaseCapture();
    CPoint client;
    // A release outside the preview drops the line and restores the arrow. Inside, the hot bits
    // stay until the next move works them out again.
    if (!PreviewPoint(point, client)) {
        m_nHotBits = 0;
        SetCursorId(kCursorArrow);
    }
}

} // namespace bv
