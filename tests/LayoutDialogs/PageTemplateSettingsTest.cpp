// The page margins editor: units, typing, paper changes and dragging the
// margin lines of the preview.
#include "LayoutDialogs/PageTemplateSettings.h"

#include "PageLayoutFixture.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

namespace {

using namespace bv;
using pagelayouttest::Child;
using pagelayouttest::PageLayoutTest;

TEST_F(PageLayoutTest, MarginFieldsShowAndReadTheUnit)
{
    if (!Started())
        return;
    SetOption(kOptionDisplayUnits, 1);
    CPageTemplateSettings dialog;
    dialog.m_format.LoadDefault(1); // margins 6858
    struct Typed
    {
        const char* text;
        std::int32_t stored;
        int spin;
    };
    const Typed typed[] = {{"2", 7200, 20}, {"abc", 0, 0}, {"1.27", 4572, 13}, {"-1", -3600, 0}};
    SetDoModalAnswerHook([&](CDialog& d) {
        auto* pLeft = Child<QLineEdit>(d, "lineEditLeftMargin");
        auto* pSpin = Child<QSpinBox>(d, "spinBoxLeftMargin");
        EXPECT_EQ(pLeft->text(), QString("1.9"));
        EXPECT_EQ(pSpin->value(), 19);
        EXPECT_EQ(Child<QLabel>(d, "labelUnitLeftMargin")->text(), QString("cm"));
        for (const Typed& t : typed) {
            SCOPED_TRACE(t.text);
            pLeft->setText(QString::fromLatin1(t.text));
            EXPECT_EQ(dialog.m_format.leftMargin, t.stored);
            EXPECT_EQ(pSpin->value(), t.spin);
            EXPECT_EQ(dialog.m_preview.GetMargins().left, t.stored);
        }
        // A step of the arrow box writes the tenth and stores it.
        pSpin->setValue(25);
        EXPECT_EQ(pLeft->text(), QString("2.5"));
        EXPECT_EQ(dialog.m_format.leftMargin, 9000);
        d.EndDialog(1);
    });
    EXPECT_EQ(dialog.DoModal(), 1);
}

TEST_F(PageLayoutTest, PaperTypeAndOrientationSetTheSizeAndEnableItOnlyForCustom)
{
    if (!Started())
        return;
    CPageTemplateSettings dialog;
    dialog.m_format.paperKind = PAPER_A4;
    dialog.m_format.orientation = ORIENTATION_LANDSCAPE;
    dialog.ApplyPaperSize();
    EXPECT_EQ(dialog.m_format.width, 106920);
    EXPECT_EQ(dialog.m_format.height, 75600);
    SetDoModalAnswerHook([&](CDialog& d) {
        auto* pWidth = Child<QLineEdit>(d, "lineEditPageWidth");
        EXPECT_FALSE(pWidth->isEnabled());
        EXPECT_FALSE(Child<QSpinBox>(d, "spinBoxPageHeight")->isEnabled());
        Child<QComboBox>(d, "comboBoxOrientation")->setCurrentIndex(0);
        Child<QComboBox>(d, "comboBoxType")->setCurrentIndex(2); // Legal
        EXPECT_EQ(pWidth->text(), QString("8.5"));
        EXPECT_EQ(Child<QLineEdit>(d, "lineEditPageHeight")->text(), QString("14.0"));
        EXPECT_EQ(dialog.m_format.leftMargin, 4572);
        Child<QComboBox>(d, "comboBoxType")->setCurrentIndex(3); // Custom keeps the size
        EXPECT_TRUE(pWidth->isEnabled());
        EXPECT_EQ(dialog.m_format.height, kLegalHeight);
        // The arrow box stops at 16 inches; typing goes beyond.
        auto* pSpin = Child<QSpinBox>(d, "spinBoxPageWidth");
        EXPECT_EQ(pSpin->maximum(), 160);
        pWidth->setText("20");
        EXPECT_EQ(dialog.m_format.width, 20 * 9144);
        Child<QLineEdit>(d, "lineEditName")->setText("Mine");
        d.OnOK();
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(dialog.m_strName, CString("Mine"));
}

TEST_F(PageLayoutTest, DraggingTheLeftMarginLineMovesTheMarginItsFieldAndThePreview)
{
    if (!Started())
        return;
    CPageTemplateSettings dialog;
    dialog.m_format.LoadDefault(5); // Letter portrait, 0.75 in margins
    SetDoModalAnswerHook([&](CDialog& d) {
        auto* pFrame = Child<QFrame>(d, "framePagePreview");
        CRect client;
        dialog.m_preview.GetClientRect(&client);
        double dScale = 0;
        const CRect page = dialog.m_preview.GetPageRect(client, dScale);
        ASSERT_GT(dScale, 0);
        const auto at = [&](int x, int y) {
            return QPoint(page.left + int(x * dScale) + 1, page.top + int(y * dScale) + 1);
        };
        // Over the top-left corner of the margin frame: the diagonal cursor.
        QTest::mouseMove(pFrame, at(6858, 6858));
        EXPECT_EQ(dialog.GetHotBits(), CPageTemplateSettings::kHotLeft | CPageTemplateSettings::kHotTop);
        EXPECT_EQ(dialog.GetCursorId(), 32642);
        // Near the left line halfway down: west-east, then drag it.
        QTest::mouseMove(pFrame, at(6858 + 500, 50000));
        EXPECT_EQ(dialog.GetCursorId(), 32644);
        QImage before = pFrame->grab().toImage();
        QTest::mousePress(pFrame, Qt::LeftButton, Qt::NoModifier, at(6858 + 500, 50000));
        QMouseEvent move(QEvent::MouseMove, QPointF(at(20000, 50000)), pFrame->mapToGlobal(QPointF(at(20000, 50000))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(pFrame, &move);
        QTest::mouseRelease(pFrame, Qt::LeftButton, Qt::NoModifier, at(20000, 50000));
        EXPECT_NEAR(dialog.m_format.leftMargin, 20000, 2 / dScale);
        EXPECT_EQ(dialog.m_format.topMargin, 6858);
        EXPECT_EQ(dialog.m_preview.GetMargins().left, dialog.m_format.leftMargin);
        EXPECT_EQ(Child<QLineEdit>(d, "lineEditLeftMargin")->text(),
                  CPageTemplateSettings::FormatLength(dialog.m_format.leftMargin, 9144).ToQString());
        // The preview draws the moved line.
        const QImage after = pFrame->grab().toImage();
        const int xLine = page.left + int(dialog.m_format.leftMargin * dScale);
        EXPECT_EQ(after.pixelColor(xLine, page.top + page.Height() / 2), QColor(0xDC, 0xDC, 0xDC));
        EXPECT_NE(before, after);
        d.EndDialog(2);
    });
    EXPECT_EQ(dialog.DoModal(), 2);
}

} // namespace
