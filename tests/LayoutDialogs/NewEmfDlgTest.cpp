// The New Score dialog: the remembered template, the numbers a template
// shows, the part-insert list, the page setup and tempo buttons, and File >
// New building a score from the answered dialog.
#include "LayoutDialogs/DocumentPageSetupDlg.h"
#include "LayoutDialogs/NewEmfDlg.h"
#include "LayoutDialogs/PageLayoutDialogs.h"

#include "IO/Document/DocumentSeams.h"
#include "IO/Document/ScoreDocument.h"
#include "IO/Document/ScoreDocumentCommands.h"
#include "PageLayoutFixture.h"
#include "ProgressDlg.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"
#include "Score/Pagging/ScoreEditDialogs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

using namespace bv;
using pagelayouttest::PageLayoutTest;

QComboBox* SystemTypes(CDialog& d)
{
    return d.GetDialogWidget()->findChild<QComboBox*>("systemTypeComboBox");
}

std::vector<int> ShownNumbers(CDialog& d)
{
    std::vector<int> numbers;
    for (const char* name : {"stavesPerSystemSpinBox", "numOfSystemsSpinBox", "measuresInSystemSpinBox",
                             "staffSpacingSpinBox", "systemSpacingSpinBox", "lineSpacingSpinBox"})
        numbers.push_back(d.GetDialogWidget()->findChild<QSpinBox*>(QString::fromLatin1(name))->value());
    return numbers;
}

TEST_F(PageLayoutTest, TheRememberedSystemTypeIsSelectedAndATemplateShowsItsNumbers)
{
    if (!Started())
        return;
    struct Case
    {
        int stored;
        const char* selected;
        int staves;
    };
    const Case cases[] = {{7, "SA, TB, Piano", 4}, {-1, "Solo / Part", 1}, {18, "Solo / Part", 1}, {15, "Orchestra", 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        m_app->SetSettingInt(CNewEmfDlg::kSettingSystemType, c.stored);
        CNewEmfDlg dialog;
        SetDoModalAnswerHook([&](CDialog& d) {
            EXPECT_EQ(SystemTypes(d)->count(), 18);
            EXPECT_EQ(SystemTypes(d)->currentText(), QString::fromLatin1(c.selected));
            EXPECT_EQ(ShownNumbers(d)[0], c.staves);
            d.OnCancel();
        });
        EXPECT_EQ(dialog.DoModal(), 2);
    }
    // "Piano" on Letter; the numbers stay fixed.
    CNewEmfDlg dialog;
    SetDoModalAnswerHook([&](CDialog& d) {
        SystemTypes(d)->setCurrentIndex(1);
        EXPECT_EQ(ShownNumbers(d), std::vector<int>({2, 4, 4, 316, 392, 43}));
        EXPECT_FALSE(d.GetDialogWidget()->findChild<QSpinBox*>("staffSpacingSpinBox")->isEnabled());
        // "Quartet": the system spacing is its fourth staff's spacing.
        SystemTypes(d)->setCurrentIndex(12);
        EXPECT_EQ(ShownNumbers(d)[4], 373);
        SystemTypes(d)->setCurrentIndex(1);
        d.OnOK();
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(m_app->GetSettingInt(CNewEmfDlg::kSettingSystemType), 1);
    EXPECT_EQ(dialog.m_settings.kind, 1);
    EXPECT_EQ(dialog.m_settings.staffCount, 2);
    EXPECT_EQ(dialog.m_format.width, kLetterWidth);
    EXPECT_EQ(dialog.m_format.paperKind, PAPER_UNSET);
}

TEST_F(PageLayoutTest, APartToInsertChoosesAmongFourTemplates)
{
    if (!Started())
        return;
    m_app->SetSettingInt(CNewEmfDlg::kSettingSystemType, 7);
    SetDoModalAnswerHook([](CDialog& d) {
        QStringList items;
        for (int i = 0; i < SystemTypes(d)->count(); ++i)
            items << SystemTypes(d)->itemText(i);
        EXPECT_EQ(items, QStringList({"Solo / Part", "Piano", "Duet", "Organ"}));
        EXPECT_EQ(SystemTypes(d)->currentIndex(), 0);
        EXPECT_FALSE(d.GetDialogWidget()->findChild<QLineEdit*>("titleLineEdit")->isEnabled());
        EXPECT_FALSE(d.GetDialogWidget()->findChild<QPushButton*>("tempoPushButton")->isEnabled());
        EXPECT_EQ(d.GetDialogWidget()->windowTitle(), QString("New Part Settings"));
        SystemTypes(d)->setCurrentIndex(3);
        d.OnOK();
    });
    NewPartDialogValues values;
    EXPECT_EQ(RunNewPartDialog(values), IDOK);
    EXPECT_EQ(values.systemTemplate.kind, 11);
    EXPECT_EQ(values.choices.templateIndex, 11);
    EXPECT_EQ(values.choices.staves.size(), 3u);
    EXPECT_EQ(m_app->GetSettingInt(CNewEmfDlg::kSettingSystemType), 11);
}

TEST_F(PageLayoutTest, PageSetupAndTempoChangeTheNewScoreOnlyWhenConfirmed)
{
    if (!Started())
        return;
    int nTempoRuns = 0;
    ScoreDocumentCommandHooks hooks;
    hooks.runTempoDialog = [&](int& nBeatUnit, bool& bDotted, int& nBpm) {
        // The tempo dialog starts from its defaults each time.
        EXPECT_EQ(nBeatUnit, 4);
        EXPECT_FALSE(bDotted);
        EXPECT_EQ(nBpm, 120);
        ++nTempoRuns;
        nBeatUnit = 8;
        bDotted = true;
        nBpm = nTempoRuns == 1 ? 66 : 99;
        return nTempoRuns == 1; // the second run is cancelled
    };
    const ScoreDocumentCommandHooks oldHooks = SetScoreDocumentCommandHooks(hooks);
    int nSetups = 0;
    CNewEmfDlg dialog;
    SetDoModalAnswerHook([&](CDialog& d) {
        if (auto* pSetup = dynamic_cast<CDialogDocumentPageSetup*>(&d)) {
            ++nSetups;
            // No score to format from here.
            EXPECT_FALSE(d.GetDialogWidget()->findChild<QPushButton*>("btnFormatScore")->isEnabled());
            d.GetDialogWidget()->findChild<QComboBox*>("comboBoxMargins")->setCurrentText("Facing");
            if (nSetups == 1)
                pSetup->OnOK();
            else
                d.OnCancel();
            return;
        }
        for (int i = 0; i < 2; ++i) {
            d.GetDialogWidget()->findChild<QPushButton*>("pageSetupPushButton")->click();
            d.GetDialogWidget()->findChild<QPushButton*>("tempoPushButton")->click();
        }
        d.OnOK();
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(nSetups, 2);
    EXPECT_EQ(dialog.m_formats.GetPageType(), PAGETYPE_FACING);
    EXPECT_EQ(dialog.m_settings.tempoBeatUnit, 8);
    EXPECT_EQ(dialog.m_settings.tempoDots, 1);
    EXPECT_EQ(dialog.m_settings.tempoBpm, 66);
    SetScoreDocumentCommandHooks(oldHooks);
}

TEST_F(PageLayoutTest, FileNewBuildsTheScoreOfTheAnsweredDialog)
{
    if (!Started())
        return;
    const NewScoreDialog oldDialog = SetNewScoreDialog(&RunNewScoreDialog);
    SetDoModalAnswerHook([](CDialog& d) {
        // Building the score runs behind a progress dialog: let it finish.
        if (auto* pProgress = dynamic_cast<CProgressDlg*>(&d)) {
            while (!pProgress->m_bDone.load())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            pProgress->OnProgressTimer();
            return;
        }
        ASSERT_NE(dynamic_cast<CNewEmfDlg*>(&d), nullptr) << d.GetDialogWidget()->objectName().toStdString();
        SystemTypes(d)->setCurrentIndex(1);
        d.GetDialogWidget()->findChild<QLineEdit*>("titleLineEdit")->setText("Etude");
        d.OnOK();
    });
    {
        CBrevisto4Doc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        CScore* pScore = doc.GetScore();
        ASSERT_NE(pScore, nullptr);
        ASSERT_GE(pScore->GetPartCount(), 1);
        EXPECT_EQ(pScore->GetPart(0)->GetManager()->GetStaffCount(), 2);
        EXPECT_EQ(pScore->GetTitle(), CString("Etude"));
    }
    SetDoModalAnswerHook([](CDialog& d) { d.OnCancel(); });
    {
        CBrevisto4Doc doc;
        EXPECT_FALSE(doc.OnNewDocument());
        EXPECT_EQ(doc.GetScore(), nullptr);
    }
    SetNewScoreDialog(oldDialog);
}

} // namespace
