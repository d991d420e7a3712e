// Properties mode through stand-in dialogs: which dialog an element opens
// with which values, and what an accepted answer records (one undo group,
// nothing on Cancel); the range dialogs' stored defaults; grand-staff
// partners and the played-as-written option; the note properties; the paste
// at a barline.
#include "ScoreEditingTestSupport.h"

#include "PaletteCustomDlgs.h"

#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Chunks/TempoLineChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Operation.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Staff.h"

#include "Dialog.h"
#include "WinApi/WindowFunctions.h"

#include <QtGlobal>

#include <string>

using namespace bv;
using namespace editingtest;

namespace {

// The application's settings and options the range dialogs keep.
class AppScope
{
public:
    AppScope() : m_pOld(GetGlobalApp())
    {
        // Each registration goes into the set made last.
        m_app.CreateSettingSet(false);
        for (UINT nId : {1047u, 1048u, 1049u, 1050u, 1051u, 1052u, 1027u, 1062u, 1064u, 1065u, 1066u, 1068u})
            m_app.RegisterInt(nId, false, 0);
        m_app.CreateOptionSet(false);
        for (UINT nId = 1023; nId <= 1046; ++nId)
            m_app.RegisterInt(nId, false, 0);
        GetGlobalApp() = &m_app;
    }
    ~AppScope() { GetGlobalApp() = m_pOld; }
    IPropertiesOwner& App() { return m_app; }

private:
    IPropertiesOwner m_app;
    IPropertiesOwner* m_pOld;
};

std::vector<std::string>& logLines()
{
    static std::vector<std::string> s_lines;
    return s_lines;
}

void collectLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    logLines().push_back(message.toStdString());
}

class PropertiesTest : public EditingFixture
{
protected:
    CMeasure* MeasureOf(int nBar, int nStaff = 0) { return m_pPart->GetManager()->GetSystem(nBar)->GetMeasure(nStaff); }

    CStemChunk* AddNote(UINT nTool, int nBar)
    {
        UseTool(nTool);
        m_pContext->InsertToolSymbol(ClickAt(0, nBar, 0.5, 0x8004), true);
        for (CMeasureChunk* pChunk : MeasureOf(nBar)->GetChunks())
            if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
                if (auto* pStem = dynamic_cast<CStemChunk*>(pEvent->GetVoiceChunk(0)))
                    return pStem;
        return nullptr;
    }

    void CheckWrongSubtype(bool bHairpin);
    void CheckTempoRangeReset(int nKind, UINT nSetting, int nEnd);
    void CheckPartnerDynamic(bool bOneStaff);
    void CheckBarlinePlayback(int nAsWritten);

    AppScope m_appScope;
};

} // namespace

TEST_F(PropertiesTest, ATempoMarkWithoutItsShownTempoIsUsedUpWithoutADialog)
{
    MakeScore(1, 4);
    CTempoMarkChunk* pMark = InsertTempoMark(nullptr, MeasureOf(1), 0x2000, 900);
    ASSERT_NE(pMark, nullptr);
    ASSERT_TRUE(ChunkOf(MeasureOf(1), "temk"));
    int nAsked = 0;
    EditingDialogHooks hooks;
    hooks.tempo = [&](int&, bool&, int&) {
        ++nAsked;
        return true;
    };
    const EditingDialogHooks previous = SetEditingDialogHooks(hooks);
    const ClickPoint click = ClickAt(0, 1, 0.5, 0x8004);
    ASSERT_TRUE(Hover(pMark));
    pMark->SetData(4, 0, 120, false);
    PropertiesMode();
    EXPECT_TRUE(m_pContext->EditElementProperties(click));
    EXPECT_EQ(nAsked, 0);

    // Shown again: the tempo dialog runs and its values are recorded.
    pMark->SetData(4, 0, 120, true);
    hooks.tempo = [&](int& nUnit, bool& bDotted, int& nTempo) {
        ++nAsked;
        EXPECT_EQ(nTempo, 120);
        nUnit = 3;
        bDotted = false;
        nTempo = 60;
        return true;
    };
    SetEditingDialogHooks(hooks);
    EXPECT_TRUE(m_pContext->EditElementProperties(click));
    SetEditingDialogHooks(previous);
    EXPECT_EQ(nAsked, 1);
    int nUnit = 0, nDots = 0, nTempo = 0;
    pMark->GetData(nUnit, nDots, nTempo);
    EXPECT_EQ(nUnit, 3);
    EXPECT_EQ(nTempo, 60);
    EXPECT_EQ(m_doc.History().UndoCount(), 1);
}

TEST_F(PropertiesTest, AKeySignatureOfThreeFlatsIsIndexFourAndIndexTenRecordsThreeSharps)
{
    MakeScore(1, 4);
    CKeySignatureChunk* pKey = MeasureOf(1)->SetKeySignature(nullptr, 3, kKeyFlats, false);
    ASSERT_NE(pKey, nullptr);
    m_pPart->Repaginate();
    Paint();
    int nOffered = -1;
    ScoreEditDialogs dialogs;
    dialogs.keySignature = [&](KeySignatureDialogValues& values) {
        nOffered = values.nIndex;
        values.nIndex = 10;
        return static_cast<INT_PTR>(IDOK);
    };
    DialogsScope scope(dialogs);
    EXPECT_TRUE(ClickOn(pKey));
    EXPECT_EQ(nOffered, 4);
    CKeySignatureChunk* pNow = MeasureOf(1)->GetKeySignatureChunk();
    ASSERT_NE(pNow, nullptr);
    EXPECT_EQ(pNow->GetCount(), 3);
    EXPECT_EQ(pNow->GetFamily(), 128);
    EXPECT_EQ(m_doc.History().UndoCount(), 1);
    EXPECT_EQ(LastUndoName(), 44164);
}

TEST_F(PropertiesTest, CancelOfAnElementDialogChangesNothingAndLeavesNoUndoEntry)
{
    MakeScore(1, 4);
    CDynaSymbolChunk* pDynamic = InsertDynamicSymbol(nullptr, MeasureOf(1), 8, 0x2000);
    ASSERT_NE(pDynamic, nullptr);
    m_pPart->Repaginate();
    Paint();
    const std::vector<std::uint8_t> before = Bytes();
    // The default hooks answer Cancel.
    EXPECT_TRUE(ClickOn(pDynamic));
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(m_doc.History().UndoCount(), 0);
}

TEST_F(PropertiesTest, AClickBesideElementsInAMultiRestBarOpensTheRestDialogFromOneBelowTheStaff)
{
    MakeScore(1, 4);
    CSystem* pBar = m_pPart->GetManager()->GetSystem(1);
    pBar->MakeMultiRest(nullptr, 5);
    m_pPart->Repaginate();
    Paint();
    const int f = MeasureOf(1)->GetParam(MEASUREPARAM_FIRST_LINE);
    int nOpened = 0;
    int nPreset = 0;
    const DoModalAnswerHook previous = SetDoModalAnswerHook([&](CDialog& dialog) {
        if (auto* pRest = dynamic_cast<CPalCustomRestDlg*>(&dialog)) {
            ++nOpened;
            nPreset = pRest->m_nCount;
            pRest->m_nCount = 9;
            dialog.EndDialog(IDOK);
        }
    });
    PropertiesMode();
    const ClickPoint below = ClickAt(0, 1, 0.5, f - 2);
    m_pContext->SetHotObject(nullptr);
    EXPECT_FALSE(m_pContext->EditElementProperties(below));
    EXPECT_EQ(nOpened, 0);
    const ClickPoint edge = ClickAt(0, 1, 0.5, f - 1);
    m_pContext->SetHotObject(nullptr);
    EXPECT_FALSE(m_pContext->EditElementProperties(edge));
    SetDoModalAnswerHook(previous);
    EXPECT_EQ(nOpened, 1);
    EXPECT_EQ(nPreset, 5);
}

void PropertiesTest::CheckWrongSubtype(bool bHairpin)
{
    MakeScore(1, 4);
    CDynamicCommonChunkData* pData =
        bHairpin ? static_cast<CDynamicCommonChunkData*>(InsertHairpin(nullptr, MeasureOf(1), 0x1000, MeasureOf(1), 0x6000, 3))
                 : static_cast<CDynamicCommonChunkData*>(
                       InsertCrescendo(nullptr, MeasureOf(1), 0x1000, MeasureOf(1), 0x6000, 3));
    ASSERT_NE(pData, nullptr);
    ASSERT_EQ(pData->GetKind(), 3);
    CChunk* pStart = ChunkOf(MeasureOf(1), bHairpin ? "dyn~" : "cre~");
    ASSERT_NE(pStart, nullptr);
    int nAsked = 0;
    ScoreEditDialogs dialogs;
    dialogs.range = [&](RangeDialogValues&) {
        ++nAsked;
        return static_cast<INT_PTR>(IDOK);
    };
    DialogsScope scope(dialogs);
    const std::vector<std::uint8_t> before = Bytes();
    logLines().clear();
    const QtMessageHandler old = qInstallMessageHandler(collectLog);
    EXPECT_TRUE(ClickOn(pStart));
    qInstallMessageHandler(old);
    EXPECT_EQ(nAsked, 0);
    ASSERT_EQ(logLines().size(), 1u);
    EXPECT_EQ(logLines()[0], bHairpin ? "Wrong hairpin subtype" : "Wrong crescendo subtype");
    EXPECT_EQ(Bytes(), before);
}

TEST_F(PropertiesTest, ACrescendoSubtypeOtherThanOneAndTwoLogsAndChangesNothing)
{
    CheckWrongSubtype(false);
}

TEST_F(PropertiesTest, AHairpinSubtypeOtherThanOneAndTwoLogsAndChangesNothing)
{
    CheckWrongSubtype(true);
}

TEST_F(PropertiesTest, ACrescendoOpensItsRangeAndAcceptingChangesItInOneGroup)
{
    MakeScore(1, 4);
    ASSERT_NE(InsertCrescendo(nullptr, MeasureOf(1), 0x1000, MeasureOf(1), 0x6000, 1), nullptr);
    CChunk* pStart = ChunkOf(MeasureOf(1), "cre~");
    ASSERT_NE(pStart, nullptr);
    RangeDialogValues seen;
    ScoreEditDialogs dialogs;
    dialogs.range = [&](RangeDialogValues& values) {
        seen = values;
        values.nBegin = 60;
        values.nEnd = 140;
        values.bStoreDefault = true;
        return static_cast<INT_PTR>(IDOK);
    };
    DialogsScope scope(dialogs);
    EXPECT_TRUE(ClickOn(pStart));
    EXPECT_EQ(seen.nTitleId, 61453);
    EXPECT_EQ(seen.nApplyAllTextId, 61451);
    EXPECT_EQ(seen.nFactoryBegin, 70);
    EXPECT_EQ(seen.nFactoryEnd, 130);
    auto* pData = dynamic_cast<CRelativeDynamicChunkData*>(dynamic_cast<CDynamicCommonChunk*>(pStart)->GetDynamicData());
    ASSERT_NE(pData, nullptr);
    EXPECT_EQ(pData->GetBeginPermill(), 600);
    EXPECT_EQ(pData->GetEndPermill(), 1400);
    EXPECT_EQ(m_appScope.App().GetOptionInt(1028), 600);
    EXPECT_EQ(m_appScope.App().GetOptionInt(1029), 1400);
    EXPECT_EQ(m_doc.History().UndoCount(), 1);
}

void PropertiesTest::CheckTempoRangeReset(int nKind, UINT nSetting, int nEnd)
{
    MakeScore(1, 4);
    m_appScope.App().SetSettingInt(nSetting, 77);
    m_appScope.App().SetSettingInt(nSetting + 1, 77);
    ASSERT_NE(InsertTempoLine(nullptr, nKind, MeasureOf(1), 0x1000, MeasureOf(1), 0x6000), nullptr);
    CChunk* pLine = ChunkOf(MeasureOf(1), "acc~");
    ASSERT_NE(pLine, nullptr) << nKind;
    ScoreEditDialogs dialogs;
    dialogs.range = [](RangeDialogValues& values) {
        values.bReset = true;
        return static_cast<INT_PTR>(IDOK);
    };
    DialogsScope scope(dialogs);
    EXPECT_TRUE(ClickOn(pLine));
    EXPECT_EQ(m_appScope.App().GetSettingInt(nSetting), 100) << nKind;
    EXPECT_EQ(m_appScope.App().GetSettingInt(nSetting + 1), nEnd) << nKind;
    EXPECT_EQ(m_doc.History().UndoCount(), 1);
}

TEST_F(PropertiesTest, ResettingTheRitenutoDefaultsGives100And50)
{
    CheckTempoRangeReset(9, 1051, 50);
}

TEST_F(PropertiesTest, ResettingTheDecelerandoDefaultsGives100And35)
{
    CheckTempoRangeReset(4, 1049, 35);
}

TEST_F(PropertiesTest, ResettingTheAccelerandoDefaultsGives100And150)
{
    CheckTempoRangeReset(3, 1047, 150);
}

TEST_F(PropertiesTest, TheDynamicDialogOpensWithApplyToAllAndSetsEveryDynamicOfItsKind)
{
    MakeScore(1, 4);
    std::vector<CDynaSymbolChunk*> marks;
    for (int nBar = 0; nBar < 3; ++nBar)
        marks.push_back(InsertDynamicSymbol(nullptr, MeasureOf(nBar), 8, 0x2000));
    CDynaSymbolChunk* pOther = InsertDynamicSymbol(nullptr, MeasureOf(3), 5, 0x2000);
    ASSERT_NE(pOther, nullptr);
    const int nOtherVolume = pOther->GetVolume();
    m_pPart->Repaginate();
    Paint();
    bool bApplyAll = false;
    ScoreEditDialogs dialogs;
    dialogs.range = [&](RangeDialogValues& values) {
        bApplyAll = values.bApplyAll;
        values.nBegin = 99;
        return static_cast<INT_PTR>(IDOK);
    };
    DialogsScope scope(dialogs);
    EXPECT_TRUE(ClickOn(marks[1]));
    EXPECT_TRUE(bApplyAll);
    for (CDynaSymbolChunk* pMark : marks)
        EXPECT_EQ(pMark->GetVolume(), 99);
    EXPECT_EQ(pOther->GetVolume(), nOtherVolume);
    EXPECT_EQ(m_doc.History().UndoCount(), 1);
}

void PropertiesTest::CheckPartnerDynamic(bool bOneStaff)
{
    MakeScore(2, 4);
    for (int s = 0; s < 2; ++s)
        m_pPart->GetManager()->GetStaff(s)->ApplyBracketing(STAFFGROUP_BRACE);
    m_doc.Properties().RegisterBool(kOptionDynamicsOnOneStaff, false, bOneStaff);
    m_doc.Properties().SetOptionBool(kOptionDynamicsOnOneStaff, bOneStaff);
    CDynaSymbolChunk* pTop = InsertDynamicSymbol(nullptr, MeasureOf(1, 0), 8, 0x2000);
    CDynaSymbolChunk* pBottom = InsertDynamicSymbol(nullptr, MeasureOf(1, 1), 8, 0x2000);
    ASSERT_TRUE(pTop && pBottom);
    const int nVolume = pBottom->GetVolume();
    m_pPart->Repaginate();
    Paint();
    ScoreEditDialogs dialogs;
    dialogs.range = [](RangeDialogValues& values) {
        values.bApplyAll = false;
        values.nBegin = 33;
        return static_cast<INT_PTR>(IDOK);
    };
    DialogsScope scope(dialogs);
    EXPECT_TRUE(ClickOn(pTop));
    EXPECT_EQ(pTop->GetVolume(), 33);
    EXPECT_EQ(pBottom->GetVolume(), bOneStaff ? nVolume : 33);
}

TEST_F(PropertiesTest, ADynamicsChangeReachesItsGrandStaffPartner)
{
    CheckPartnerDynamic(false);
}

TEST_F(PropertiesTest, WithOption8388ThePartnerDynamicIsLeftAlone)
{
    CheckPartnerDynamic(true);
}

void PropertiesTest::CheckBarlinePlayback(int nAsWritten)
{
    MakeScore(1, 4);
    m_doc.Properties().RegisterInt(kPropLockToTimeSignature, false, nAsWritten);
    m_doc.Properties().SetOptionInt(kPropLockToTimeSignature, nAsWritten);
    CSystem* pNext = m_pPart->GetManager()->GetSystem(2);
    CBarlineChunk* pBarline = m_pPart->GetManager()->GetSystem(1)->GetEndBarline();
    ASSERT_NE(pBarline, nullptr);
    const std::int32_t nFlag = pNext->GetParam(SYSPARAM_LOCKED);
    bool bOffered = true;
    ScoreEditDialogs dialogs;
    dialogs.measure = [&](MeasureDialogValues& values) {
        bOffered = values.bPlaybackFlag;
        values.bPlayback = nFlag == 0;
        values.bPlaybackFlag = true;
        values.nRepeat = 1;
        return static_cast<INT_PTR>(IDOK);
    };
    DialogsScope scope(dialogs);
    const ClickPoint click = ClickAt(0, 1, 0.99, 0x8004);
    ASSERT_TRUE(Hover(pBarline));
    PropertiesMode();
    EXPECT_TRUE(m_pContext->EditElementProperties(click));
    EXPECT_EQ(bOffered, nAsWritten == 0);
    EXPECT_EQ(pNext->GetParam(SYSPARAM_LOCKED) != nFlag, nAsWritten == 0);
    EXPECT_EQ(pBarline->GetParameter(3), 3);
    EXPECT_EQ(m_doc.History().UndoCount(), 1);
}

TEST_F(PropertiesTest, TheBarlineDialogSetsTheNextBarsPlaybackFlag)
{
    CheckBarlinePlayback(0);
}

TEST_F(PropertiesTest, PlayedAsWrittenTheBarlineDialogLeavesTheBarsPlaybackFlag)
{
    CheckBarlinePlayback(1);
}

TEST_F(PropertiesTest, AHalfNotesPropertiesChangeItsHeadAWholeNotesDoNot)
{
    MakeScore(1, 4);
    ScoreEditDialogs dialogs;
    dialogs.note = [](NoteDialogValues& values) {
        values.nHead = 3;
        return static_cast<INT_PTR>(IDOK);
    };
    DialogsScope scope(dialogs);
    for (const auto& [nTool, bChanged] : {std::pair{16402u, true}, std::pair{16401u, false}}) {
        CStemChunk* pStem = AddNote(nTool, nTool == 16402u ? 1 : 2);
        ASSERT_NE(pStem, nullptr);
        CNoteChunk* pNote = pStem->GetFirstNote();
        ASSERT_NE(pNote, nullptr);
        const int nHead = pNote->GetHeadShape();
        m_pPart->Repaginate();
        const ClickPoint click = ClickAt(0, 1, 0.5, 0x8004);
        ASSERT_TRUE(Hover(pNote));
        PropertiesMode();
        EXPECT_TRUE(m_pContext->EditElementProperties(click));
        EXPECT_EQ(pNote->GetHeadShape(), bChanged ? 3 : nHead) << nTool;
    }
}

TEST_F(PropertiesTest, PastingAtTheFirstAndLastBarlineOfAPartTakesTheBarAfterOrPastTheLast)
{
    MakeScore(1, 4);
    std::vector<int> indices;
    ScoreClipboardPaster paster;
    paster.bars = [&](CPart* pPart, int nIndex, EditTransaction&, int nMode) {
        EXPECT_EQ(pPart, m_pPart);
        EXPECT_EQ(nMode, 1);
        indices.push_back(nIndex);
    };
    const ScoreClipboardPaster previous = SetScoreClipboardPaster(paster);
    CSystemManager* pGrid = m_pPart->GetManager();
    m_pContext->PasteAtChunk(pGrid->GetSystem(0)->GetBeginBarline(), 1);
    m_pContext->PasteAtChunk(pGrid->GetSystem(3)->GetEndBarline(), 1);
    m_pContext->PasteAtChunk(pGrid->GetSystem(1)->GetEndBarline(), 1);
    SetScoreClipboardPaster(previous);
    EXPECT_EQ(indices, (std::vector<int>{0, 4, 2}));
}
