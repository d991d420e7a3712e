/*
 * Fills two kinds of list whose entries show a coloured square before a text. The combo hands Qt
 * an icon made from the colour and keeps the colour itself in the entry's item data. The list box
 * keeps a pointer to a heap record there and paints background, swatch and text from that record.
 * Both set their owner-draw styles before the window is created and take their row size from the
 * control's font. The list box owns its records through m_rows, so item data must be cleared
 * before they are freed.
 */
#include "MIDI/ColorPickers.h"

#include "BVQtWidgets.h"
#include "GDI/DC.h"
#include "GDI/GdiObjects.h"
#include "ThemeServices.h"

#include <QColor>
#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>

#include <cstdlib>

namespace bv {

namespace colorpickers_detail {

constexpr LONG kOwnerDrawFixedDropList = 0x13;
// Includes the bit for stored strings, so a combo created through PreCreateWindow takes the object
// branch of AddColorString.
constexpr LONG kComboVariableAndStrings = 0x220;
constexpr LONG kListOwnerDrawFixed = 0x10;
constexpr LONG kListVariableAndStrings = 0x60;
constexpr int kSwatchSize = 50;
constexpr UINT kFocused = 0x10;
// Theme roles: background and text, normal and selected.
constexpr int kRoleBackground = 0;
constexpr int kRoleText = 1;
constexpr int kRoleSelectedBackground = 23;
constexpr int kRoleSelectedText = 24;

QColor ToQColor(COLORREF color)
{
    // A COLORREF holds red in its lowest byte, then green and blue: 0x00336699 gives red 0x99,
    // green 0x66 and blue 0x33.
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

// The absolute height of the control's font; 0 without one.
int FontHeight(const CWnd& wnd)
{
    if (!wnd.m_pFont)
        return 0;
    LOGFONT lf{};
    if (!wnd.m_pFont->GetLogFont(&lf))
        return 0;
    // lfHeight is negative when it states the character height and positive for the cell height,
    // so -13 and 13 both give 13.
    return std::abs(static_cast<int>(lf.lfHeight));
}

int TextWidth(const CWnd& wnd, const CString& text)
{
    // Without a widget there are no font metrics, and the text counts as 0 wide.
    if (!wnd.m_hWnd)
        return 0;
    return wnd.m_hWnd->fontMetrics().horizontalAdvance(QString::fromUtf8(text.GetString()));
}

} // namespace colorpickers_detail

// ---- CColorCombo ----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CColorCombo, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

void CColorCombo::ColorComboItem::InsertInto(QComboBox* pCombo, int nIndex)
{
    if (!pCombo)
        return;
    // The size is that of the source picture only; Qt scales an icon down to the size the view
    // asks for.
    QImage image(colorpickers_detail::kSwatchSize, colorpickers_detail::kSwatchSize, QImage::Format_RGB32);
    image.fill(colorpickers_detail::ToQColor(m_color));
    pCombo->insertItem(nIndex, QIcon(QPixmap::fromImage(image)), QString::fromUtf8(m_text.GetString()));
}

CColorCombo::CColorCombo() = default;

CColorCombo::~CColorCombo()
{
    // The combo owns these objects; the list entries only received their addresses.
    for (ColorComboItem* pItem : m_items)
        delete pItem;
}

int CColorCombo::AddColorString(COLORREF color, const CString& text)
{
    auto* pItem = new ColorComboItem(color, text);
    m_items.push_back(pItem);
    // A combo made with texts takes the text; the item then paints the
    // swatch of the same row.
    int nIndex = CB_ERR;
    if (GetStyle() & CBS_HASSTRINGS) {
        nIndex = AddString(text);
        if (QComboBox* pCombo = nIndex >= 0 ? GetComboWidget() : nullptr) {
            QImage image(colorpickers_detail::kSwatchSize, colorpickers_detail::kSwatchSize, QImage::Format_RGB32);
            image.fill(colorpickers_detail::ToQColor(color));
            pCombo->setItemIcon(nIndex, QIcon(QPixmap::fromImage(image)));
        }
    } else {
        // The inner cast comes first because only a bare address gets through AddString: it must
        // be that of the BVQtComboBoxItem part, not merely of the derived object.
        nIndex = AddString(reinterpret_cast<LPCSTR>(static_cast<BVQtComboBoxItem*>(pItem)));
    }
    // Covers CB_ERR and the other negative error codes alike.
    if (nIndex < 0)
        return nIndex;
    SetItemData(nIndex, color);
    if (QComboBox* pCombo = GetComboWidget()) {
        // The width of 0 leaves only the height as a hint; an entry height of 0 sets no hint at
        // all.
        if (m_nEntryHeight > 0)
            pCombo->setItemData(nIndex, QSize(0, m_nEntryHeight), Qt::SizeHintRole);
    }
    return nIndex;
}

COLORREF CColorCombo::GetItemColor(int nIndex) const
{
    // 0 is also black, so the result alone does not tell a bad index from a black entry.
    if (nIndex < 0 || nIndex >= GetCount())
        return 0;
    return static_cast<COLORREF>(GetItemData(nIndex));
}

void CColorCombo::SetEntryHeight(int nHeight)
{
    // Kept for entries added later; the loop below brings those already present to the same
    // height.
    m_nEntryHeight = nHeight;
    if (QComboBox* pCombo = GetComboWidget()) {
        for (int i = 0; i < pCombo->count(); ++i)
            pCombo->setItemData(i, QSize(0, nHeight), Qt::SizeHintRole);
    }
}

BOOL CColorCombo::PreCreateWindow(CREATESTRUCT& cs)
{
    // The two masks share no bits, so clearing the second cannot undo the first.
    cs.style |= colorpickers_detail::kOwnerDrawFixedDropList;
    cs.style &= ~colorpickers_detail::kComboVariableAndStrings;
    return CComboBox::PreCreateWindow(cs);
}

void CColorCombo::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    if (!lpMeasureItemStruct)
        return;
    const int nHeight = colorpickers_detail::FontHeight(*this);
    if (nHeight <= 0) {
        CComboBox::MeasureItem(lpMeasureItemStruct);
        return;
    }
    const int nIndex = static_cast<int>(lpMeasureItemStruct->itemID);
    // An itemID of -1, which Windows uses for no particular item, fails the range test and is
    // measured with an empty text.
    const CString text = nIndex >= 0 && nIndex < static_cast<int>(m_items.size()) ? m_items[nIndex]->m_text : CString();
    lpMeasureItemStruct->itemHeight = static_cast<UINT>(nHeight);
    // The swatch is counted as wide as the row is high: font height 13 and a 40 pixel text give
    // 56.
    lpMeasureItemStruct->itemWidth = static_cast<UINT>(nHeight + colorpickers_detail::TextWidth(*this, text) + 3);
}

// ---- CColorListBox --------------------------------------------------------------

BEGIN_MESSAGE_MAP(CColorListBox, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CColorListBox::CColorListBox() = default;

CColorListBox::~CColorListBox() = default;

int CColorListBox::AddColorString(COLORREF color, const CString& text)
{
    const int nIndex = AddString(text);
    if (nIndex < 0)
        return nIndex;
    // Each record has its own heap allocation, so its address stays valid in the item data when
    // m_rows grows.
    auto pRow = std::make_unique<Row>(Row{color, text});
    if (SetItemData(nIndex, reinterpret_cast<DWORD_PTR>(pRow.get())) == LB_ERR)
        return LB_ERR;
    m_rows.push_back(std::move(pRow));
    return nIndex;
}

const CColorListBox::Row* CColorListBox::RowAt(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetCount())
        return nullptr;
    // The pointer is borrowed from m_rows and ends with FreeRows. Rows whose item data was reset
    // to 0 give null.
    return reinterpret_cast<const Row*>(GetItemData(nIndex));
}

COLORREF CColorListBox::GetItemColor(int nIndex) const
{
    const Row* pRow = RowAt(nIndex);
    return pRow ? pRow->color : 0;
}

BOOL CColorListBox::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.style |= colorpickers_detail::kListOwnerDrawFixed;
    cs.style &= ~colorpickers_detail::kListVariableAndStrings;
    return CListBox::PreCreateWindow(cs);
}

void CColorListBox::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    const int nHeight = colorpickers_detail::FontHeight(*this);
    if (!lpMeasureItemStruct || nHeight <= 0)
        return;
    const Row* pRow = RowAt(static_cast<int>(lpMeasureItemStruct->itemID));
    lpMeasureItemStruct->itemHeight = static_cast<UINT>(nHeight);
    lpMeasureItemStruct->itemWidth =
        static_cast<UINT>(nHeight + colorpickers_detail::TextWidth(*this, pRow ? pRow->text : CString()) + 3);
}

void CColorListBox::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    using namespace colorpickers_detail;
    if (!lpDrawItemStruct)
        return;
    CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
    const Row* pRow = RowAt(static_cast<int>(lpDrawItemStruct->itemID));
    if (!pDC || !pRow)
        return;
    // A focused row is drawn in the selection colours even when it is not selected.
    const bool bSelected = (lpDrawItemStruct->itemState & (ODS_SELECTED | kFocused)) != 0;
    const COLORREF background = GetThemeColor(bSelected ? kRoleSelectedBackground : kRoleBackground);
    const COLORREF textColor = GetThemeColor(bSelected ? kRoleSelectedText : kRoleText);
    const CRect rcItem(lpDrawItemStruct->rcItem);

    CPen backgroundPen;
    // Rectangle outlines with the current pen, so a pen of the background colour keeps the row
    // free of a visible frame.
    backgroundPen.CreatePen(PS_SOLID, 1, background);
    CBrush backgroundBrush;
    backgroundBrush.CreateSolidBrush(background);
    CPen* pOldPen = pDC->SelectObject(&backgroundPen);
    CBrush* pOldBrush = pDC->SelectObject(&backgroundBrush);
    pDC->Rectangle(&rcItem);

    // The swatch: the row shrunk by 2, made square, outlined with the
    // context's previous pen.
    CRect rcSwatch = rcItem;
    rcSwatch.DeflateRect(2, 2);
    // For a row from 0,0 to 100,20 the shrunken box is 2,2 to 98,18; its height of 16 sets the
    // right edge to 18, and the text starts at 19.
    rcSwatch.right = rcSwatch.left + rcSwatch.Height();
    CBrush swatchBrush;
    swatchBrush.CreateSolidBrush(pRow->color);
    pDC->SelectObject(pOldPen);
    pDC->SelectObject(&swatchBrush);
    pDC->Rectangle(&rcSwatch);

    CRect rcText(rcSwatch.right + 1, rcItem.top, rcItem.right, rcItem.bottom);
    CFont arial;
    CFont* pOldFont = nullptr;
    // The font is as high as the row. pOldFont stays null if none is selected, which the restore
    // below relies on.
    if (m_useArialFont && arial.CreateFont(rcText.Height(), 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial"))
        pOldFont = pDC->SelectObject(&arial);
    const COLORREF oldText = pDC->SetTextColor(textColor);
    // Otherwise the text would fill its cells with the context's own background colour over the
    // row's.
    const int nOldMode = pDC->SetBkMode(TRANSPARENT);
    pDC->DrawText(pRow->text, &rcText, DT_SINGLELINE | DT_VCENTER | DT_LEFT);

    pDC->SetBkMode(nOldMode);
    pDC->SetTextColor(oldText);
    if (pOldFont)
        pDC->SelectObject(pOldFont);
    // Puts the old brush back before swatchBrush is destroyed at the end of the scope, as a GDI
    // object must not be deleted while selected.
    pDC->SelectObject(pOldBrush);
}

void CColorListBox::FreeRows()
{
    // The pointers are reset before the records go, so no row refers to freed memory. Without a
    // window there are no rows to visit.
    for (int i = 0; m_hWnd && i < GetCount(); ++i)
        SetItemData(i, 0);
    m_rows.clear();
}

void CColorListBox::OnDestroy()
{
    // Runs while the window still exists, since clearing item data and content needs the control;
    // the base class follows last.
    FreeRows();
    ResetContent();
    CListBox::OnDestroy();
}

} // namespace bv
