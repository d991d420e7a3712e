// The instrument templates dialog on tables of its own: the in-place cell
// editors, Add, Default and Reset Default, "instemp.def", and the painting
// of its rows.
#include "PreferencesFixture.h"

#include "LayoutDialogs/InstrumentTemplatesDialog.h"

#include "ThemeServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

namespace {

using namespace bv;

// Gives each test a built-in table with two altered rows and a default file path in a temporary
// folder, so that saving defaults touches no file outside it. The tests open dialogs on m_table
// and compare the results with it afterwards.
class InstrumentTemplatesTest : public prefstest::PreferencesTest
{
protected:
    // When the base did not start, the table stays unfilled. Each test therefore repeats the
    // Started check before it uses the rows.
    void SetUp() override
    {
        PreferencesTest::SetUp();
        if (!Started())
            return;
        ASSERT_TRUE(m_folder.isValid());
        m_path = CString((m_folder.path() + "/instemp.def").toUtf8().constData());
        ASSERT_TRUE(m_table.ResetToBuiltIn());
        // Rows 1 and 2 are changed below, which needs at least three rows. A fatal failure here
        // also keeps the test body from running.
        ASSERT_GE(m_table.GetCount(), 3);
        // Row 1 a percussion template, row 2 a transposing one.
        m_table.GetRow(1)->flag = 1;
        m_table.GetRow(1)->program = 5;
        m_table.GetRow(2)->flag = 0;
        m_table.GetRow(2)->transposition = -3;
    }

    // The table and the path are set before Create, so the controls are built for them. The widget
    // is shown and its events processed because the tests rely on isVisible and on item positions,
    // which need a shown, laid-out dialog.
    std::unique_ptr<CInstrumentTemplatesDialog> Open(const InstrumentTemplateTable& table)
    {
        auto pDialog = std::make_unique<CInstrumentTemplatesDialog>();
        pDialog->GetTable() = table;
        pDialog->SetDefaultFilePath(m_path);
        // EXPECT is used since ASSERT returns without a value and cannot stand in a function that
        // returns a pointer.
        EXPECT_TRUE(pDialog->Create(CInstrumentTemplatesDialog::IDD));
        if (QWidget* pWidget = pDialog->GetDialogWidget()) {
            pWidget->show();
            QCoreApplication::processEvents();
        }
        return pDialog;
    }

    // Gives null for an unknown ID, and a qobject_cast of that is null as well.
    static QWidget* Item(CDialog& dialog, int nID)
    {
        CWnd* pItem = dialog.GetDlgItem(nID);
        return pItem ? pItem->m_hWnd : nullptr;
    }

    // A press on a cell (column 0 name ... 3 transposition) of a row.
    static void PressCell(CInstrumentTemplatesDialog& dialog, int nRow, int nColumn)
    {
        QListWidget* pList = dialog.GetList().GetListWidget();
        // Scrolling comes first, because visualItemRect gives the row's place for the current
        // scroll position.
        pList->scrollToItem(pList->item(nRow));
        const QRect item = pList->visualItemRect(pList->item(nRow));
        // Column 0 begins at the left edge, and column n at stop n - 1. The extra 4 pixels put the
        // press inside the cell instead of on its border.
        const int x = nColumn == 0 ? 4 : dialog.GetColumnStops()[nColumn - 1] + 4;
        // The row is measured in the list's viewport, while OnLButtonDown is called directly and
        // expects a point of the dialog.
        const QPoint at = pList->viewport()->mapTo(dialog.GetDialogWidget(), QPoint(x, item.center().y()));
        dialog.OnLButtonDown(0, CPoint(at.x(), at.y()));
    }

    // The point of the colour column beside a row.
    static CPoint ColorPoint(CInstrumentTemplatesDialog& dialog, int nRow)
    {
        QListWidget* pList = dialog.GetList().GetListWidget();
        QWidget* pColumn = Item(dialog, CInstrumentTemplatesDialog::IDC_COLORS);
        const QRect item = pList->visualItemRect(pList->item(nRow));
        const int y = pList->viewport()->mapTo(dialog.GetDialogWidget(), item.center()).y();
        const int x = pColumn->mapTo(dialog.GetDialogWidget(), QPoint(pColumn->width() / 2, 0)).x();
        return CPoint(x, y);
    }

    static QComboBox* Combo(CDialog& dialog, int nID) { return qobject_cast<QComboBox*>(Item(dialog, nID)); }

    // The folder and its files are deleted together with the fixture, so no default file passes
    // from one test to the next.
    QTemporaryDir m_folder;
    CString m_path;
    InstrumentTemplateTable m_table;
};

TEST_F(InstrumentTemplatesTest, EachCellOpensItsEditor)
{
    if (!Started())
        return;
    auto pDialog = Open(m_table);
    using D = CInstrumentTemplatesDialog;

    PressCell(*pDialog, 1, 3);
    EXPECT_FALSE(pDialog->IsEditing()) << "a percussion template has no transposition to edit";

    PressCell(*pDialog, 1, 2);
    QComboBox* pDrums = Combo(*pDialog, D::IDC_DRUM_EDITOR);
    ASSERT_TRUE(pDrums->isVisible());
    EXPECT_FALSE(Combo(*pDialog, D::IDC_MELODIC_EDITOR)->isVisible());
    // The entry index is the program number itself: SetUp gave row 1 program 5, and entry 9,
    // chosen below, is stored as 9.
    EXPECT_EQ(pDrums->currentIndex(), 5);
    EXPECT_EQ(pDrums->count(), 128);
    // Add is blocked while a cell is being edited.
    EXPECT_FALSE(Item(*pDialog, D::IDC_ADD)->isEnabled());
    pDrums->setCurrentIndex(9);
    pDialog->OnOK();
    EXPECT_FALSE(pDialog->IsEditing());
    EXPECT_TRUE(pDialog->GetDialogWidget()->isVisible()) << "OK while editing stays open";
    EXPECT_EQ(pDialog->GetTable().GetRow(1)->program, 9);

    PressCell(*pDialog, 2, 3);
    QComboBox* pTranspose = Combo(*pDialog, D::IDC_TRANSPOSE_EDITOR);
    ASSERT_TRUE(pTranspose->isVisible());
    // The entries run downwards from 24, so an index means 24 minus itself: 27 is -3, and 20,
    // chosen below, is stored as 4.
    EXPECT_EQ(pTranspose->currentIndex(), 27);
    EXPECT_EQ(pTranspose->currentText().toStdString(), "-3");
    pTranspose->setCurrentIndex(20);
    pDialog->OnOK();
    EXPECT_EQ(pDialog->GetTable().GetRow(2)->transposition, 4);

    // A click elsewhere commits too; Cancel while editing drops the edit.
    PressCell(*pDialog, 0, 1);
    auto* pText = qobject_cast<QLineEdit*>(Item(*pDialog, D::IDC_TEXT_EDITOR));
    ASSERT_TRUE(pText->isVisible());
    // The cell is given as column, then row: the short name of row 0.
    EXPECT_EQ(pDialog->GetEditCell(), CPoint(1, 0));
    pText->setText("Xy");
    pDialog->OnCancel();
    EXPECT_TRUE(pDialog->GetDialogWidget()->isVisible());
    EXPECT_STREQ(pDialog->GetTable().GetShortName(0), m_table.GetShortName(0));

    // With no editor open, OnOK now ends the dialog instead of committing a cell.
    pDialog->OnOK();
    EXPECT_EQ(pDialog->GetEndCode(), 1);
}

TEST_F(InstrumentTemplatesTest, NamesAreCutToTheirFieldsAtACharacterBoundary)
{
    if (!Started())
        return;
    auto pDialog = Open(m_table);
    PressCell(*pDialog, 0, 0);
    auto* pText = qobject_cast<QLineEdit*>(Item(*pDialog, CInstrumentTemplatesDialog::IDC_TEXT_EDITOR));
    ASSERT_TRUE(pText->isVisible());
    pText->setText(QString::fromUtf8("Flöte Flöte Flöte Flöte Flöte"));
    pDialog->OnOK();
    const char* pszName = pDialog->GetTable().GetRow(0)->name;
    EXPECT_LE(std::strlen(pszName), 25u);
    const QString stored = QString::fromUtf8(pszName);
    EXPECT_TRUE(QString::fromUtf8("Flöte Flöte Flöte Flöte Flöte").startsWith(stored)) << pszName;
    // Decoding a name cut in the middle of the two-byte "ö" would yield a replacement character.
    EXPECT_FALSE(stored.contains(QChar::ReplacementCharacter));
    // Three words with their spaces take 21 bytes and "Flö" another 4, so 25 bytes hold 21
    // characters. The bound of 20 allows one character less and catches a name cut far too short.
    EXPECT_GE(stored.size(), 20);
}

TEST_F(InstrumentTemplatesTest, AddFillsTheLastFreeRowAndEditsItsName)
{
    if (!Started())
        return;
    // Leaves exactly one of the 256 rows free. The assertion also ends the loop if a row cannot be
    // added, as the count would then never reach 255.
    while (m_table.GetCount() < 255)
        ASSERT_GE(m_table.AddDefaultRow(), 0);
    auto pDialog = Open(m_table);
    using D = CInstrumentTemplatesDialog;
    ASSERT_TRUE(Item(*pDialog, D::IDC_ADD)->isEnabled());
    qobject_cast<QPushButton*>(Item(*pDialog, D::IDC_ADD))->click();
    ASSERT_EQ(pDialog->GetTable().GetCount(), 256);
    EXPECT_STREQ(pDialog->GetTable().GetName(255), "Piano");
    EXPECT_STREQ(pDialog->GetTable().GetShortName(255), "Pia");
    EXPECT_TRUE(Item(*pDialog, D::IDC_TEXT_EDITOR)->isVisible());
    // Add goes straight on to editing the name, column 0, of the new last row.
    EXPECT_EQ(pDialog->GetEditCell(), CPoint(0, 255));
    pDialog->OnOK();
    EXPECT_FALSE(pDialog->IsEditing());
    EXPECT_FALSE(Item(*pDialog, D::IDC_ADD)->isEnabled()) << "the table is full";
}

TEST_F(InstrumentTemplatesTest, ColoursReachTheTableOnlyOnOk)
{
    if (!Started())
        return;
    m_chosenColor = QColor(10, 20, 30);
    // A COLORREF keeps red in its lowest byte, then green, then blue, unlike Qt's QRgb.
    const COLORREF chosen = 10 | (20 << 8) | (30 << 16);
    const std::string opener = m_table.SaveText();
    {
        auto pDialog = Open(m_table);
        pDialog->OnLButtonDblClk(0, ColorPoint(*pDialog, 1));
        // The picked colour is held in the list's item data. It is copied to the table on OK, so
        // after Cancel the table must still have its old one.
        EXPECT_EQ(pDialog->GetList().GetItemData(1), chosen);
        pDialog->OnCancel();
        EXPECT_EQ(pDialog->GetEndCode(), 2);
        EXPECT_NE(static_cast<COLORREF>(pDialog->GetTable().GetRow(1)->colour), chosen);
    }
    EXPECT_EQ(m_table.SaveText(), opener);
    auto pDialog = Open(m_table);
    pDialog->OnLButtonDblClk(0, ColorPoint(*pDialog, 1));
    pDialog->OnOK();
    EXPECT_EQ(static_cast<COLORREF>(pDialog->GetTable().GetRow(1)->colour), chosen);
    EXPECT_FALSE(QFile::exists(m_path.ToQString())) << "no file without the check box";
}

TEST_F(InstrumentTemplatesTest, DefaultFilesAreWrittenAndReadBack)
{
    if (!Started())
        return;
    // SetUp altered rows 1 and 2 of m_table, so it differs from this table and the comparisons can
    // tell which of the two was loaded or saved.
    InstrumentTemplateTable builtIn;
    ASSERT_TRUE(builtIn.ResetToBuiltIn());
    {
        auto pDialog = Open(m_table);
        qobject_cast<QPushButton*>(Item(*pDialog, CInstrumentTemplatesDialog::IDC_DEFAULT))->click();
        EXPECT_EQ(pDialog->GetTable().SaveText(), builtIn.SaveText()) << "no file: the built-in table";
        EXPECT_EQ(pDialog->GetList().GetCount(), builtIn.GetCount());
        // Default also creates the missing file, and does so at once: the Cancel that follows does
        // not take it back.
        EXPECT_TRUE(QFile::exists(m_path.ToQString()));
        pDialog->OnCancel();
    }
    // OK with the check box stores the table as the default.
    auto pDialog = Open(m_table);
    qobject_cast<QCheckBox*>(Item(*pDialog, CInstrumentTemplatesDialog::IDC_APPLY_SETTINGS))->setChecked(true);
    pDialog->OnOK();
    InstrumentTemplateTable read;
    ASSERT_TRUE(read.LoadFile(m_path));
    EXPECT_EQ(read.SaveText(), pDialog->GetTable().SaveText());
    // The altered transposition shows that OK replaced the built-in table which the first dialog
    // had written.
    EXPECT_EQ(read.GetRow(2)->transposition, -3);

    // Reset Default brings the built-in table back into the file.
    auto pAgain = Open(m_table);
    qobject_cast<QPushButton*>(Item(*pAgain, CInstrumentTemplatesDialog::IDC_RESET_DEFAULT))->click();
    // The file is read without any OnOK, since Reset Default writes it immediately.
    ASSERT_TRUE(read.LoadFile(m_path));
    EXPECT_EQ(read.SaveText(), builtIn.SaveText());
}

TEST_F(InstrumentTemplatesTest, RowsArePaintedInThemeColoursAndPercussionInRed)
{
    if (!Started())
        return;
    auto pDialog = Open(m_table);
    QListWidget* pList = pDialog->GetList().GetListWidget();
    pDialog->GetList().SetCurSel(0);
    // Lets the list repaint with the new selection before the picture is taken.
    QCoreApplication::processEvents();
    const QImage image = pList->viewport()->grab().toImage();
    // Swaps the byte order from COLORREF to QRgb. The masks in the comparisons drop the alpha
    // byte, which says nothing about the colour.
    auto rgbOf = [](COLORREF c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); };
    const QRect selected = pList->visualItemRect(pList->item(0));
    // A pixel near the right end and top edge of the row, where background rather than text is
    // expected.
    EXPECT_EQ(image.pixel(selected.right() - 2, selected.top() + 1) & 0xFFFFFF,
              rgbOf(GetThemeColor(BV_THEME_HIGHLIGHT)) & 0xFFFFFF);
    // One pixel of the exact text colour is enough, since smoothed glyph edges blend with the
    // background and match neither colour.
    bool bSelectedText = false;
    for (int x = selected.left(); x < selected.right() && !bSelectedText; ++x)
        for (int y = selected.top(); y <= selected.bottom() && !bSelectedText; ++y)
            bSelectedText = (image.pixel(x, y) & 0xFFFFFF) == (rgbOf(GetThemeColor(BV_THEME_HIGHLIGHTED_TEXT)) & 0xFFFFFF);
    EXPECT_TRUE(bSelectedText);

    const QRect drum = pList->visualItemRect(pList->item(1));
    EXPECT_EQ(image.pixel(drum.right() - 2, drum.top() + 1) & 0xFFFFFF,
              rgbOf(GetThemeColor(BV_THEME_LIST_BACKGROUND)) & 0xFFFFFF);
    // Row 1 was made a percussion template in SetUp. Nearly red pixels are counted instead of
    // exact ones because of smoothed edges, and more than five are asked for so that a stray one
    // does not pass as text.
    int nRed = 0;
    for (int x = drum.left(); x < drum.right(); ++x)
        for (int y = drum.top(); y <= drum.bottom(); ++y) {
            const QColor c(image.pixel(x, y));
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                ++nRed;
        }
    EXPECT_GT(nRed, 5) << "the percussion row is written in red";
}

} // namespace
