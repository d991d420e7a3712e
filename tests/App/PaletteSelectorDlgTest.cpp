// The symbol selection dialog: its form, the buttons of the 14 category
// pages and their grid places, the category a chosen tool turns it to, the
// commands that show and hide it, and its stored geometry.
#include "PaletteFixture.h"

#include "BVToolBtn.h"
#include "PaletteSelectorDlg.h"

#include "BVQtWidgets.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QPushButton>
#include <QStackedWidget>

#include <map>
#include <string>
#include <vector>

using namespace bv;

namespace {

// A button's cell in a page's grid, with row and column counted from 0. The defaulted comparison
// covers all four numbers, so a wrong span fails a test just as a wrong cell does.
struct GridPlace
{
    int nRow;
    int nColumn;
    int nRowSpan;
    int nColumnSpan;
    bool operator==(const GridPlace&) const = default;
};

// The main window is loaded but never shown by this fixture; the dialog comes with it, and the
// tests reach it through the frame.
class PaletteSelectorTest : public bvtest::PaletteFixture
{
protected:
    void SetUp() override
    {
        PaletteFixture::SetUp();
        if (!Started())
            return;
        MakeFrame();
    }

    CPaletteSelectorDlg& Selector() { return *m_pFrame->GetPaletteSelectorDlg(); }
    bool Visible() { return Selector().IsWindowVisible() != FALSE; }

    // The page's buttons in layout order with their places.
    std::vector<std::pair<UINT, GridPlace>> Buttons(int nPage)
    {
        std::vector<std::pair<UINT, GridPlace>> buttons;
        QGridLayout* pGrid = Selector().GetPage(nPage)->GetGrid();
        for (int i = 0; i < pGrid->count(); ++i) {
            // Layout items that hold no tool button are passed over, so the result lists buttons
            // only, in the order the grid counts its items.
            auto* pButton = qobject_cast<CBVToolBtn*>(pGrid->itemAt(i)->widget());
            if (!pButton)
                continue;
            GridPlace place{};
            pGrid->getItemPosition(i, &place.nRow, &place.nColumn, &place.nRowSpan, &place.nColumnSpan);
            buttons.emplace_back(pButton->GetCommandID(), place);
        }
        return buttons;
    }

    GridPlace PlaceOf(int nPage, UINT nID)
    {
        for (const auto& [nButton, place] : Buttons(nPage)) {
            if (nButton == nID)
                return place;
        }
        // The zero place returned after this failure has spans of 0 and so matches no place in the
        // tests' table.
        ADD_FAILURE() << nID << " is not on page " << nPage;
        return {};
    }

    static void Trigger(UINT nID)
    {
        BVQtAction* pAction = BVQtActionManager::Instance()->FindAction(static_cast<int>(nID));
        // A fatal assertion needs a function returning void, and it leaves only this function: the
        // calling test goes on after a missing action.
        ASSERT_NE(pAction, nullptr) << nID;
        pAction->trigger();
    }
};

TEST_F(PaletteSelectorTest, FormMadeHiddenWithTheMainWindow)
{
    BVQtDialog* pWidget = Selector().GetDialogWidget();
    ASSERT_NE(pWidget, nullptr);
    EXPECT_FALSE(Visible());
    EXPECT_EQ(pWidget->objectName(), QStringLiteral("CPaletteSelectorDlg"));
    EXPECT_EQ(pWidget->windowTitle(), QStringLiteral("Symbol Selection"));
    EXPECT_TRUE(pWidget->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(pWidget->parentWidget(), static_cast<QWidget*>(m_pFrame));

    auto* pList = pWidget->findChild<BVQtAutoSizeListWidget*>(QStringLiteral("listWidget"));
    auto* pStack = pWidget->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    auto* pBox = pWidget->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    // The pointers are used without further checks from here on, so the test stops if one of them
    // is missing.
    ASSERT_TRUE(pList && pStack && pBox);
    EXPECT_EQ(pBox->standardButtons(), QDialogButtonBox::Close);
    EXPECT_EQ(pList->count(), 14);
    EXPECT_EQ(pList->GetRowLimit(), 14);
    EXPECT_EQ(pList->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(pStack->count(), 14);
    EXPECT_EQ(Selector().GetCategory(), 0);
    EXPECT_EQ(pStack->currentIndex(), 0);

    const std::vector<PaletteCategory>& categories = GetPaletteCategories();
    ASSERT_EQ(categories.size(), 14u);
    for (int i = 0; i < 14; ++i) {
        // List row, stacked page and category table share one index, which is why a row number can
        // serve as a category number throughout these tests.
        EXPECT_EQ(pList->item(i)->text().toStdString(), categories[static_cast<size_t>(i)].pszEntry);
        EXPECT_EQ(pStack->widget(i)->objectName().toStdString(), categories[static_cast<size_t>(i)].pszPage);
    }

    // Changing the row shows that page; Close hides the dialog.
    Selector().ShowWindow(5);
    // The dialog was shown first, so that its being hidden after Close is the button's doing. Row
    // 6 is away from the starting row 0, so the page has to change.
    pList->setCurrentRow(6);
    EXPECT_EQ(pStack->currentIndex(), 6);
    pBox->button(QDialogButtonBox::Close)->click();
    EXPECT_FALSE(Visible());
}

// Every page holds its table's commands in order, sized and spanned by
// their button size, 8 cells to a row.
TEST_F(PaletteSelectorTest, PagesHoldTheirTablesButtons)
{
    const std::vector<PaletteCategory>& categories = GetPaletteCategories();
    for (int nPage = 0; nPage < 14; ++nPage) {
        const PaletteCategory& category = categories[static_cast<size_t>(nPage)];
        SCOPED_TRACE(category.pszPage);
        std::vector<UINT> expected;
        std::map<UINT, QSize> sizes;
        for (const PaletteButtonRun& run : category.runs) {
            for (int nID : run.ids) {
                // An id of -1 marks a gap in the table. It takes a place in the grid but has no
                // button, so it is left out of the expected commands.
                if (nID != -1) {
                    expected.push_back(static_cast<UINT>(nID));
                    sizes[static_cast<UINT>(nID)] = QSize(run.nWidth, run.nHeight);
                }
            }
        }
        std::vector<UINT> actual;
        for (const auto& [nID, place] : Buttons(nPage)) {
            actual.push_back(nID);
            const QSize size = sizes[nID];
            // A side of 31 pixels takes one cell, any other size two: a button of 69 by 31 spans
            // one row and two columns. With 8 columns, such a button can start at column 6 at the
            // latest.
            EXPECT_EQ(place.nRowSpan, size.height() == 31 ? 1 : 2) << nID;
            EXPECT_EQ(place.nColumnSpan, size.width() == 31 ? 1 : 2) << nID;
            EXPECT_LE(place.nColumn + place.nColumnSpan, 8) << nID;
        }
        // The vectors are compared whole, so a missing, extra or misplaced button fails.
        EXPECT_EQ(actual, expected);
    }
    // The button itself: its size, palette icons and kept tool tip.
    auto* pButton = qobject_cast<CBVToolBtn*>(Selector().GetPage(4)->GetGrid()->itemAt(0)->widget());
    ASSERT_NE(pButton, nullptr);
    EXPECT_EQ(pButton->size(), QSize(69, 31));
    EXPECT_EQ(pButton->GetIconVariant(), 1);
    EXPECT_EQ(pButton->GetKeepToolTip(), 1);
}

TEST_F(PaletteSelectorTest, GridPlacesOfTallWideAndGap)
{
    struct Row
    {
        const char* pszWhat;
        int nPage;
        UINT nID;
        GridPlace place;
    };
    // Eight tall buttons of one column fill columns 0 to 7 of rows 0 and 1, so the next key
    // signatures start in row 2. The gap takes column 0 there, which puts F major at column 1 and
    // Cb major at column 7. Jump texts are two columns wide, four to a row at columns 0, 2, 4 and
    // 6, so the fifth drops to row 3.
    const Row rows[] = {
        {"C major, first of the tall key signatures", 6, 16482, {0, 0, 2, 1}},
        {"C# major ends the first row", 6, 16489, {0, 7, 2, 1}},
        {"F major after the gap, under G major", 6, 16490, {2, 1, 2, 1}},
        {"Cb major", 6, 16496, {2, 7, 2, 1}},
        {"the last barline ends the tall row", 2, 16469, {0, 7, 2, 1}},
        {"the first jump text under the barlines", 2, 16473, {2, 0, 1, 2}},
        {"the fourth jump text ends its row", 2, 16470, {2, 6, 1, 2}},
        {"the fifth jump text starts the next", 2, 16462, {3, 0, 1, 2}},
        {"the last jump text", 2, 16472, {4, 6, 1, 2}},
        {"ninth note in the second row", 7, 16408, {1, 0, 1, 1}},
        {"a single wide button", 10, 16528, {0, 0, 1, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszWhat);
        EXPECT_EQ(PlaceOf(row.nPage, row.nID), row.place);
    }
    // The gap holds nothing.
    QGridLayout* pKeys = Selector().GetPage(6)->GetGrid();
    EXPECT_EQ(pKeys->itemAtPosition(2, 0), nullptr);
}

TEST_F(PaletteSelectorTest, ChosenToolTurnsTheCategory)
{
    struct Row
    {
        UINT nTool;
        int nCategory;
    };
    // Sharp is on Accidentals and Notes: the first wins. Text is on no page.
    const Row rows[] = {{16505, 4}, {16416, 0}, {16529, 0}, {16403, 7}, {16546, 8}, {16497, 12}, {16529, 12}};
    for (const Row& row : rows) {
        Trigger(row.nTool);
        EXPECT_EQ(Selector().GetCategory(), row.nCategory) << row.nTool;
    }
    EXPECT_FALSE(Visible()) << "the category turns while the dialog is hidden";
    // Here the category is turned by a direct call instead of a command.
    Selector().ShowToolCategory(32957);
    EXPECT_EQ(Selector().GetCategory(), 11);
}

// The state expected after one command. Visibility and category carry over to the next row.
struct CategoryCommandRow
{
    UINT nCommand;
    bool bVisible;
    int nCategory;
};

TEST_F(PaletteSelectorTest, CategoryAndSymbolSelectionCommands)
{
    // F4 twice, F4 then F2 (commands 64763 and 64759), then Symbol Selection.
    const CategoryCommandRow rows[] = {
        {64763, true, 4}, {64763, false, 4}, {64763, true, 4}, {64759, true, 0},
        {64349, false, 0}, {64349, true, 0}, {64772, true, 13}, {64772, false, 13},
    };
    BVQtAction* pSymbolSelection = BVQtActionManager::Instance()->FindAction(64349);
    ASSERT_NE(pSymbolSelection, nullptr);
    for (const CategoryCommandRow& row : rows) {
        SCOPED_TRACE(row.nCommand);
        Trigger(row.nCommand);
        EXPECT_EQ(Visible(), row.bVisible);
        EXPECT_EQ(Selector().GetCategory(), row.nCategory);
        // The action is brought up to date by hand before its check mark is read; the mark has to
        // follow the dialog's visibility after every row.
        pSymbolSelection->UpdateState();
        EXPECT_EQ(pSymbolSelection->isChecked(), row.bVisible);
        EXPECT_TRUE(pSymbolSelection->isEnabled());
    }
    // One command for each of the 14 categories, in category order: 64763 lies 4 above 64759 and
    // opens category 4, and 64772 opens category 13.
    for (UINT nID = 64759; nID <= 64772; ++nID)
        EXPECT_NE(BVQtActionManager::Instance()->FindAction(static_cast<int>(nID)), nullptr) << nID;
}

TEST_F(PaletteSelectorTest, GeometryIsKeptInSetting8378)
{
    // The setting must be empty at the start, so that the data found after hiding comes from this
    // run's ShowWindow(0).
    ASSERT_TRUE(Settings().GetSettingBinary(kSettingSelectorGeometry).empty());
    Selector().ShowWindow(5);
    QWidget* pWidget = Selector().GetDialogWidget();
    pWidget->move(140, 90);
    const QRect geometry = pWidget->geometry();
    Selector().ShowWindow(0);
    EXPECT_FALSE(Settings().GetSettingBinary(kSettingSelectorGeometry).empty());

    // The widget is moved while hidden, so the old position can return only from what was stored
    // when it was hidden.
    pWidget->move(500, 400);
    Selector().ShowWindow(5);
    EXPECT_EQ(pWidget->geometry(), geometry);
}

// tests/App/data/symbol_categories.tsv, row by row: the entry, the page
// and every run of buttons with its size and commands.
TEST(PaletteCategoryTable, EveryCategoryMatchesTheCommittedTable)
{
    const std::vector<PaletteCategory>& categories = GetPaletteCategories();
    std::size_t nRow = 0;
    // If the table can't be opened, ReadDataTable records a failure and returns no rows; the loop
    // is skipped and the counts at the end fail too.
    for (const QStringList& cells : bvtest::ReadDataTable("tests/App/data/symbol_categories.tsv")) {
        const std::string line = cells.join(QLatin1Char('\t')).toStdString();
        ASSERT_EQ(cells.size(), 4) << line;
        // This stops a table longer than the code's list before the index is used; the count after
        // the loop catches one that is shorter.
        ASSERT_LT(nRow, categories.size());
        const PaletteCategory& category = categories[nRow];
        SCOPED_TRACE(line);
        EXPECT_EQ(cells[0].toUInt(), nRow);
        EXPECT_EQ(cells[1].toStdString(), category.pszEntry);
        EXPECT_EQ(cells[2].toStdString(), category.pszPage);
        const QStringList runs = cells[3].split(QStringLiteral(" | "));
        // The loop below runs over the code's runs and indexes the file's, so the counts must
        // agree first.
        ASSERT_EQ(static_cast<std::size_t>(runs.size()), category.runs.size());
        for (std::size_t r = 0; r < category.runs.size(); ++r) {
            // A run is a size and its commands with one space between: "69x31 1,2,3" would mean
            // three buttons 69 wide and 31 high.
            const QStringList parts = runs[static_cast<int>(r)].split(QLatin1Char(' '));
            ASSERT_EQ(parts.size(), 2);
            const QStringList size = parts[0].split(QLatin1Char('x'));
            ASSERT_EQ(size.size(), 2);
            EXPECT_EQ(size[0].toInt(), category.runs[r].nWidth) << r;
            EXPECT_EQ(size[1].toInt(), category.runs[r].nHeight) << r;
            std::vector<int> ids;
            for (const QString& id : parts[1].split(QLatin1Char(',')))
                ids.push_back(id.toInt());
            // Gaps count here as well: a -1 must stand at the same place in both lists.
            EXPECT_EQ(ids, category.runs[r].ids) << r;
        }
        ++nRow;
    }
    EXPECT_EQ(nRow, categories.size());
    // The fixed number is needed beside the comparison above, which would still pass if the file
    // and the code had both lost the same category.
    EXPECT_EQ(nRow, 14u);
}

} // namespace
