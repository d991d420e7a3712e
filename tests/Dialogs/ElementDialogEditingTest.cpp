// The element dialogs as the editing context runs them in properties mode:
// what the real dialogs, answered through the modal hook, leave in the
// score, the settings and the undo history.
#include "ElementDialogsTestSupport.h"

#include "UI/View/ScoreEditingTestSupport.h"

#include "Dialogs/ElementDialogServices.h"

#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TempoLineChunk.h"
#include "Score/Chunks/TrillChunk.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

using namespace bv;
using namespace elementdialogtest;

namespace {

class ElementDialogEditingTest : public editingtest::EditingFixture
{
protected:
    void SetUp() override
    {
        UseStringTable();
        InstallElementDialogs();
        m_app.CreateSettingSet(false);
        for (UINT nId : {1030u, 1047u, 1048u, 1049u, 1050u, 1051u, 1052u, 1062u})
            m_app.RegisterInt(nId, false, 0);
        m_pOldApp = GetGlobalApp();
        GetGlobalApp() = &m_app;
    }
    void TearDown() override
    {
        GetGlobalApp() = m_pOldApp;
        editingtest::EditingFixture::TearDown();
    }

    CMeasure* MeasureOf(int nBar, int nStaff = 0) { return m_pPart->GetManager()->GetSystem(nBar)->GetMeasure(nStaff); }

    IPropertiesOwner m_app;
    IPropertiesOwner* m_pOldApp = nullptr;
};

} // namespace

TEST_F(ElementDialogEditingTest, ResettingTheRitenutoDefaultsStores100And50)
{
    MakeScore(1, 4);
    m_app.SetSettingInt(1051, 77);
    m_app.SetSettingInt(1052, 77);
    ASSERT_NE(InsertTempoLine(nullptr, 9, MeasureOf(1), 0x1000, MeasureOf(1), 0x6000), nullptr);
    CChunk* pLine = ChunkOf(MeasureOf(1), "acc~");
    ASSERT_NE(pLine, nullptr);
    QString title;
    AnswerScope answer([&](CDialog& dialog) {
        title = dialog.GetDialogWidget()->windowTitle();
        Click(dialog, "btnResetDefaults");
        Press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(ClickOn(pLine));
    EXPECT_EQ(title, QStringLiteral("Ritenuto Properties"));
    EXPECT_EQ(m_app.GetSettingInt(1051), 100);
    EXPECT_EQ(m_app.GetSettingInt(1052), 50);
    EXPECT_EQ(m_doc.History().UndoCount(), 1);
}

TEST_F(ElementDialogEditingTest, CancelOfTheRangeDialogLeavesScoreSettingsAndHistory)
{
    MakeScore(1, 4);
    m_app.SetSettingInt(1051, 77);
    ASSERT_NE(InsertTempoLine(nullptr, 9, MeasureOf(1), 0x1000, MeasureOf(1), 0x6000), nullptr);
    CChunk* pLine = ChunkOf(MeasureOf(1), "acc~");
    ASSERT_NE(pLine, nullptr);
    const std::vector<std::uint8_t> before = Bytes();
    AnswerScope answer([&](CDialog& dialog) {
        Click(dialog, "btnResetDefaults");
        Press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_TRUE(ClickOn(pLine));
    EXPECT_EQ(m_app.GetSettingInt(1051), 77);
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(m_doc.History().UndoCount(), 0);
}

TEST_F(ElementDialogEditingTest, ApplyingATrillLevelToAllTrillsIsOneTrillPropertiesStep)
{
    MakeScore(2, 4);
    CTrillChunkData* pFirst = InsertTrill(nullptr, MeasureOf(1, 0), 1000, MeasureOf(1, 0), 20000);
    CTrillChunkData* pSecond = InsertTrill(nullptr, MeasureOf(2, 1), 1000, MeasureOf(2, 1), 20000);
    ASSERT_TRUE(pFirst && pSecond);
    CChunk* pChunk = ChunkOf(MeasureOf(1, 0), "tri~");
    ASSERT_NE(pChunk, nullptr);
    AnswerScope answer([&](CDialog& dialog) {
        Child<QSpinBox>(dialog, "spinBox")->setValue(12);
        Click(dialog, "check2");
        Click(dialog, "applyToLib");
        Press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(ClickOn(pChunk));
    EXPECT_EQ(pFirst->GetValue(), 12);
    EXPECT_EQ(pSecond->GetValue(), 12);
    EXPECT_EQ(m_doc.History().UndoCount(), 1);
    EXPECT_EQ(LastUndoName(), kUndoTrillProperties);
    EXPECT_EQ(m_app.GetSettingInt(1030), 12) << "the level for future files";
}

TEST_F(ElementDialogEditingTest, ThreeFlatsOpenAtIndexFourAndTheDashLeavesNoAccidentals)
{
    MakeScore(1, 4);
    CKeySignatureChunk* pKey = MeasureOf(1)->SetKeySignature(nullptr, 3, kKeyFlats, false);
    ASSERT_NE(pKey, nullptr);
    m_pPart->Repaginate();
    Paint();
    QString shown;
    AnswerScope answer([&](CDialog& dialog) {
        auto* pCombo = Child<QComboBox>(dialog, "combo1");
        shown = pCombo->currentText();
        pCombo->setCurrentIndex(7);
        Press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(ClickOn(pKey));
    EXPECT_EQ(shown, QStringLiteral("3b"));
    CKeySignatureChunk* pNow = MeasureOf(1)->GetKeySignatureChunk();
    ASSERT_NE(pNow, nullptr);
    EXPECT_EQ(pNow->GetCount(), 0);
    EXPECT_EQ(pNow->GetFamily(), kKeySharps);
    EXPECT_EQ(m_doc.History().UndoCount(), 1);
}

TEST_F(ElementDialogEditingTest, APassCountOfFiveArrivesAsIndexThreeAndComesBackUnchanged)
{
    MakeScore(1, 4);
    CBarlineChunk* pBarline = m_pPart->GetManager()->GetSystem(1)->GetEndBarline();
    ASSERT_NE(pBarline, nullptr);
    pBarline->ChangeParameters(nullptr, 3, 5);
    QString shown;
    AnswerScope answer([&](CDialog& dialog) {
        shown = Child<QComboBox>(dialog, "combo2")->currentText();
        Click(dialog, "check1");
        Press(dialog, QDialogButtonBox::Ok);
    });
    const ClickPoint click = ClickAt(0, 1, 0.99, 0x8004);
    ASSERT_TRUE(Hover(pBarline));
    PropertiesMode();
    EXPECT_TRUE(m_pContext->EditElementProperties(click));
    EXPECT_EQ(shown, QStringLiteral("5"));
    EXPECT_EQ(pBarline->GetParameter(3), 5);
    EXPECT_EQ(pBarline->GetParameter(1), 1) << "made invisible";
    EXPECT_EQ(m_doc.History().UndoCount(), 1);
}

TEST_F(ElementDialogEditingTest, TheNotePropertiesDialogChangesTheDurationInOneStep)
{
    MakeScore(1, 4);
    UseTool(16402);
    m_pContext->InsertToolSymbol(ClickAt(0, 1, 0.5, 0x8004), true);
    CStemChunk* pStem = nullptr;
    for (CMeasureChunk* pChunk : MeasureOf(1)->GetChunks())
        if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
            if (auto* pVoice = dynamic_cast<CStemChunk*>(pEvent->GetVoiceChunk(0)))
                pStem = pVoice;
    ASSERT_NE(pStem, nullptr);
    ASSERT_EQ(pStem->GetDurationKind(), 3);
    const int nUndo = m_doc.History().UndoCount();
    QString title;
    AnswerScope answer([&](CDialog& dialog) {
        title = dialog.GetDialogWidget()->windowTitle();
        Child<QComboBox>(dialog, "combo7")->setCurrentIndex(3);
        Press(dialog, QDialogButtonBox::Ok);
    });
    m_pPart->Repaginate();
    ASSERT_TRUE(ClickOn(pStem->GetFirstNote()));
    EXPECT_EQ(title, QString("Properties"));
    EXPECT_EQ(pStem->GetDurationKind(), 4);
    EXPECT_EQ(m_doc.History().UndoCount(), nUndo + 1);
    EXPECT_EQ(LastUndoName(), 44164);
}
