// The symbol selection dialog: the notation tools that do not fit on the
// palette bars, as tool buttons on 14 category pages. A modeless tool window
// of the main window; choosing a tool anywhere turns it to the tool's
// category.
#pragma once

#include "Dialog.h"

#include <QSize>
#include <QWidget>

#include <vector>

class QGridLayout;

namespace Ui {
class BVQtPaletteSelectorPage;
}

namespace bv {

// One run of buttons of a category page: their size and commands (-1 a gap).
struct PaletteButtonRun
{
    int nWidth;
    int nHeight;
    std::vector<int> ids;
};

struct PaletteCategory
{
    const char* pszEntry; // list text, translated in the context "CPaletteSelectorDlg"
    const char* pszPage;  // object name of the page
    std::vector<PaletteButtonRun> runs;
};

// The 14 categories in list order.
const std::vector<PaletteCategory>& GetPaletteCategories();

// A category page: a grid of tool buttons packed to the top left, 8 cells of
// 31 x 31 pixels to a row.
class BVQtPageWidget : public QWidget, public BVQtFormWidgetBase
{
    Q_OBJECT

public:
    static constexpr int kCellSide = 31;
    static constexpr int kRowLength = 8;

    explicit BVQtPageWidget(QWidget* pParent = nullptr);
    ~BVQtPageWidget() override;

    // The inner widget holding the buttons and its grid.
    QWidget* GetInnerWidget() const;
    QGridLayout* GetGrid() const;
    int GetNextRow() const { return m_nRow; }
    int GetNextColumn() const { return m_nColumn; }

    // Places buttons of the size at the next free grid positions; a tall
    // button takes two grid rows, a wide one two columns, a gap (-1) one
    // button's place.
    void AddToolButtons(const std::vector<int>& ids, const QSize& size);

private:
    Ui::BVQtPaletteSelectorPage* Form() const;

    int m_nRow = 0;
    int m_nColumn = 0;
};

class CPaletteSelectorDlg : public CDialog
{
    Q_OBJECT
    DECLARE_DYNAMIC(CPaletteSelectorDlg)

public:
    explicit CPaletteSelectorDlg(CWnd* pParentWnd);
    ~CPaletteSelectorDlg() override;

    // Tool window of fixed size; fills the 14 pages.
    BOOL OnInitDialog() override;
    // Shown: the geometry of setting 8378 comes back; hidden: it is saved.
    void OnShowWindow(BOOL bShow, UINT nStatus) override;

    // The list's current row.
    int GetCategory() const;
    // Makes the row current, which shows its page.
    void SetCategory(int nIndex);
    // The first category whose page has a button of the command becomes
    // current; nothing when no page has one.
    void ShowToolCategory(UINT nID);
    // Places buttons on a page (nothing for a page index outside 0-13).
    void AddToolButtons(int nPage, const std::vector<int>& ids, const QSize& size);

    BVQtPageWidget* GetPage(int nIndex) const;

private:
    BVQtDialog* CreateDialogUI();
};

} // namespace bv
