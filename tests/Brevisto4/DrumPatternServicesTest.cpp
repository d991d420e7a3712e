// The editing context's drum-track command through the dialog the program
// registers: OK applies the dialog's list and part in one undo group,
// Cancel changes nothing.
#include "DrumPatternServices.h"

#include "Dialog.h"
#include "MIDI/DrumTrackStyleList.h"
#include "ResourceStrings.h"
#include "Score/Model/Operation.h"
#include "Score/Model/ScoreTestSupport.h"
#include "Score/Pagging/ScoreEditDialogs.h"
#include "Score/Pagging/ScoreEditingContext.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

namespace drumpatternservicestest {

using namespace bv;

class NoView : public IEditingContextView
{
public:
    void ScrollToPoint(CPoint, int, BOOL) override {}
};

class DrumPatternServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        res::RegisterResourceStringTable();
        RegisterScoreModelClasses();
        m_oldDialogs = GetScoreEditDialogs();
        InstallDrumPatternServices();
        m_pFirst = scoretest::MakePart(m_doc, 1, 4);
        m_pSecond = scoretest::MakePart(m_doc, 1, 4);
        m_pContext = std::make_unique<ScoreEditingContext>(&m_doc.Score(), &m_doc.Transaction(), &m_view);
    }
    void TearDown() override
    {
        m_pContext.reset();
        SetDoModalAnswerHook(m_oldHook);
        SetScoreEditDialogs(m_oldDialogs);
    }

    bvtest::ScopedGuiApp m_app;
    scoretest::TestScoreDocument m_doc;
    NoView m_view;
    CPart* m_pFirst = nullptr;
    CPart* m_pSecond = nullptr;
    std::unique_ptr<ScoreEditingContext> m_pContext;
    ScoreEditDialogs m_oldDialogs;
    DoModalAnswerHook m_oldHook;
};

TEST_F(DrumPatternServicesTest, TheDrumTrackCommandAppliesTheDialogsListUnderOneUndoGroup)
{
    bool bOk = false;
    m_oldHook = SetDoModalAnswerHook([&bOk](CDialog& dialog) {
        QWidget* pWidget = dialog.GetDialogWidget();
        auto* pTable = pWidget->findChild<QTableWidget*>("tableWidgetDrum");
        pTable->selectRow(pTable->findItems("Straight 8ths", Qt::MatchExactly).front()->row());
        pWidget->findChild<QSpinBox*>("spinBoxMeasureNo")->setValue(3);
        pWidget->findChild<QAbstractButton*>("btnInsert")->click();
        pWidget->findChild<QComboBox*>("comboBoxPart")->setCurrentIndex(1);
        pWidget->findChild<QDialogButtonBox*>("buttonBox")
            ->button(bOk ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
            ->click();
    });
    const DrumTrackStyleList before = m_doc.Score().GetDrumTrackStyles();
    m_pContext->EditDrumTrack();
    EXPECT_EQ(m_doc.Score().GetDrumTrackStyles(), before) << "Cancel";
    EXPECT_EQ(m_doc.History().Count(), 0);

    bOk = true;
    m_pContext->EditDrumTrack();
    const DrumTrackStyleList& list = m_doc.Score().GetDrumTrackStyles();
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_TRUE(list.GetEntry(0).GetName().IsEmpty());
    EXPECT_STREQ(list.GetEntry(1).GetName().GetString(), "Straight 8ths");
    EXPECT_EQ(list.GetEntry(1).firstMeasure, 2);
    EXPECT_EQ(m_doc.Score().GetCurrentPart(), m_pSecond);
    ASSERT_EQ(m_doc.History().Count(), 1);
    EXPECT_EQ(m_doc.History().GetGroup(0)->GetNameId(), 44156);

    ASSERT_TRUE(m_doc.History().Undo());
    EXPECT_EQ(m_doc.Score().GetDrumTrackStyles(), before);
    EXPECT_NE(m_doc.Score().GetCurrentPart(), m_pSecond);
}

} // namespace drumpatternservicestest
