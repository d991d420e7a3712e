// Owner-drawn pickers of the MIDI editor whose rows carry a colour: a
// drop-down list (CColorCombo, the base of the channel editor) and a list
// box (CColorListBox) with a swatch before each row's text.
#pragma once

#include "AfxString.h"
#include "Controls/ComboBox.h"
#include "Controls/ListBox.h"

#include <memory>
#include <vector>

namespace bv {

class CColorCombo : public CComboBox
{
    DECLARE_MESSAGE_MAP()

public:
    // An entry: a square of its colour before its text.
    class ColorComboItem : public BVQtComboBoxItem
    {
    public:
        ColorComboItem(COLORREF color, const CString& text) : m_color(color), m_text(text) {}
        void InsertInto(QComboBox* pCombo, int nIndex) override;

        COLORREF m_color;
        CString m_text;
    };

    CColorCombo();
    ~CColorCombo() override;

    // Appends an entry; answers its index or CB_ERR.
    int AddColorString(COLORREF color, const CString& text);
    // The entry's colour; 0 for a bad index.
    COLORREF GetItemColor(int nIndex) const;
    // Height of the list entries (0: the style's).
    void SetEntryHeight(int nHeight);
    int GetEntryHeight() const { return m_nEntryHeight; }

    // Owner-draw fixed drop-down list whose entries are objects, not texts.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // Height the font's, width the height + the text's + 3.
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;

    std::vector<ColorComboItem*> m_items;

private:
    int m_nEntryHeight = 0;
};

class CColorListBox : public CListBox
{
    DECLARE_MESSAGE_MAP()

public:
    CColorListBox();
    ~CColorListBox() override;

    // Appends a row of the colour and text; answers its index or LB_ERR.
    int AddColorString(COLORREF color, const CString& text);
    // The row's colour; 0 for a row without one.
    COLORREF GetItemColor(int nIndex) const;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
    // Background and text in the theme's colours (selected rows in the
    // selection roles), a square swatch of the row's colour, then the text.
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    // Frees the rows' records, empties the list.
    void OnDestroy() override;

    bool m_useArialFont = false;

private:
    struct Row
    {
        COLORREF color = 0;
        CString text;
    };
    const Row* RowAt(int nIndex) const;
    void FreeRows();

    // The rows' records, which the rows' item data point to.
    std::vector<std::unique_ptr<Row>> m_rows;
};

} // namespace bv
