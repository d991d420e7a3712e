/*
 * Tests what a bar (CSystem) stores, writes to a stream record, and passes on to its barlines'
 * line-break chain and its MIDI bar. Most tests build a small part with MakePart, whose two
 * numbers are the staves and the bars, and then change one bar fetched from the part's manager.
 * The record tests write that bar and pass the writer to ReadBack, which rebuilds the objects in
 * the order written, so the bar is first and its measures follow. Time signatures and other new
 * objects take their ids from the document's counter.
 */
#include "ScoreTestSupport.h"

#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"

#include <gtest/gtest.h>

namespace {

using namespace bv;
using scoretest::MakePart;
using scoretest::TestScoreDocument;

// The objects a writer's records read back into.
std::vector<std::unique_ptr<CScoreObject>> ReadBack(const EnfStreamWriter& writer)
{
    // Registering on each call lets a test read records back without any set-up of its own.
    RegisterScoreModelClasses();
    auto reader = EnfStreamReader::FromWriter(writer);
    EnfObjectList list;
    EXPECT_TRUE(EnfObjectFactory::ReadObjects(list, *reader));
    std::vector<std::unique_ptr<CScoreObject>> objects;
    // The unique pointers take over the objects the list points to, so everything read back dies
    // with the caller's vector.
    for (CScoreObject* pObject : list)
        objects.emplace_back(pObject);
    return objects;
}

TEST(SystemRecordTest, TheLineMarginKeepsItsLowSixteenBitsSignExtended)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 2, 1);
    CSystem* pBar = pPart->GetManager()->GetSystem(0);
    // Only the low sixteen bits survive, read as a signed number: 70000 - 65536 = 4464, and 40000
    // has bit 15 set, so it becomes 40000 - 65536 = -25536. Values from -32768 to 32767 come back
    // unchanged.
    const struct
    {
        std::int32_t written;
        std::int32_t read;
    } cases[] = {{70000, 4464}, {40000, -25536}, {-5, -5}, {32767, 32767}, {0, 0}};
    for (const auto& c : cases) {
        pBar->SetParam(SYSPARAM_LINE_MARGIN, c.written);
        EnfStreamWriter writer;
        pBar->WriteEnf(writer, false);
        auto objects = ReadBack(writer);
        ASSERT_EQ(objects.size(), 3u) << "the bar, then its two measures";
        auto* pCopy = dynamic_cast<CSystem*>(objects[0].get());
        ASSERT_NE(pCopy, nullptr);
        EXPECT_EQ(pCopy->GetParam(SYSPARAM_LINE_MARGIN), c.read) << c.written;
    }
}

TEST(SystemRecordTest, FieldsAndLinkRowsRoundTrip)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 2, 2);
    CSystem* pBar = pPart->GetManager()->GetSystem(1);
    // The first bar added to a signature becomes its owner, which is why the record below holds a
    // fourth object.
    auto* pSignature = new CTimeSignatureChunk(++doc.Counter());
    pSignature->AddSystem(pBar, true);
    pBar->SetWidth(12345);
    pBar->SetMultiRest(3);
    // Each parameter gets a different value, so two fields swapped in the record would show up.
    for (int k = SYSPARAM_LEFT_INDENT; k <= SYSPARAM_SPACE_ABOVE; ++k)
        pBar->SetParam(k, 100 * k);
    // A new bar is locked, so only the value 0 proves that the flag really travels through the
    // record.
    pBar->SetParam(SYSPARAM_LOCKED, 0);

    EnfStreamWriter writer;
    pBar->WriteEnf(writer, false);
    auto objects = ReadBack(writer);
    ASSERT_EQ(objects.size(), 4u) << "the bar, its two measures and the time signature it owns";
    auto* pCopy = dynamic_cast<CSystem*>(objects[0].get());
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetNominalWidth(), 12345);
    EXPECT_EQ(pCopy->GetMultiRest(), 3);
    for (int k = SYSPARAM_LEFT_INDENT; k <= SYSPARAM_SPACE_ABOVE; ++k)
        EXPECT_EQ(pCopy->GetParam(k), 100 * k);
    EXPECT_FALSE(pCopy->IsLockedToTimeSignature());
    const auto& rows = pCopy->GetLinkedIdRows();
    // The rows hold ids, not pointers, in a fixed order: the measures from the top staff down, the
    // part, the begin and end barlines, then the time signature.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (std::vector<std::uint32_t>{pBar->GetMeasure(0)->GetId(), pBar->GetMeasure(1)->GetId()}));
    EXPECT_EQ(rows[1], std::vector<std::uint32_t>{pPart->GetId()});
    EXPECT_EQ(rows[2], (std::vector<std::uint32_t>{pBar->GetBeginBarline()->GetId(), pBar->GetEndBarline()->GetId()}));
    EXPECT_EQ(rows[3], std::vector<std::uint32_t>{pSignature->GetId()});
    EXPECT_TRUE(pCopy->HasTimeSignatureId());
    EXPECT_EQ(pCopy->GetMeasureCount(), 2);

    // Linking the copy with the signature read beside it shares it.
    pCopy->Link(objects[3].get());
    EXPECT_EQ(pCopy->GetTimeSignature(), objects[3].get());
    // The vector owns both the copy and the signature, so the link between them is undone before
    // either is destroyed.
    static_cast<CTimeSignatureChunk*>(objects[3].get())->RemoveSystem(pCopy, false);
}

TEST(SystemRecordTest, ABarThatDoesNotOwnItsTimeSignatureWritesNoneAndLeavesItAlive)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 2);
    CSystemManager* pManager = pPart->GetManager();
    auto* pSignature = new CTimeSignatureChunk(++doc.Counter());
    pSignature->AddSystem(pManager->GetSystem(0), true);
    // The second bar shares the signature but does not own it; ownership stays with the bar added
    // first.
    pSignature->AddSystem(pManager->GetSystem(1), true);

    EnfStreamWriter writer;
    pManager->GetSystem(1)->WriteEnf(writer, false);
    EXPECT_EQ(ReadBack(writer).size(), 2u) << "the bar and its measure, no time signature";

    // Removing the sharing bar only takes it off the signature's list; the signature lives on with
    // its owner.
    pManager->GetSystem(1)->RemoveFromPart(1, nullptr);
    EXPECT_EQ(pManager->GetSystem(0)->GetTimeSignature(), pSignature);
    EXPECT_EQ(pSignature->GetSystems(), std::vector<CSystem*>{pManager->GetSystem(0)});
}

TEST(SystemTest, ANewBarHasTheDefaultWidthLockAndNoMultiRest)
{
    CSystem bar(1, 0, nullptr, 0);
    EXPECT_EQ(bar.GetNominalWidth(), 10668);
    EXPECT_TRUE(bar.IsLockedToTimeSignature());
    EXPECT_EQ(bar.GetMultiRest(), 0);
    EXPECT_EQ(bar.SetWidth(-3), 1) << "widths of 0 or less become 1";
    EXPECT_EQ(bar.GetParam(9), 0);
}

TEST(SystemTest, ABarThatGoesBeforeItsStaffLeavesTheStaffWithoutItsMeasure)
{
    auto pStaff = std::make_unique<CStaff>(1);
    auto* pBar = new CSystem(2, 1, nullptr, 0);
    auto* pMeasure = new CMeasure(3);
    pStaff->InsertMeasure(0, pMeasure);
    // The same measure now sits in two places, the staff's row and the bar's slot, and deleting
    // the bar has to settle both.
    pBar->SetMeasureSlot(0, pMeasure);
    ASSERT_EQ(pStaff->IndexOfMeasure(pMeasure), 0);
    delete pBar;
    // The staff's entry becomes null instead of being erased, so the indices of later measures
    // would not shift.
    EXPECT_EQ(pStaff->GetMeasure(0), nullptr);
    EXPECT_EQ(pStaff->GetMeasureCount(), 1) << "the slot stays";
    // The staff going afterwards reaches no freed measure.
    pStaff.reset();
}

TEST(SystemTest, BarsThatForbidALineBreakReportTheirChainAsUnbreakable)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 4);
    CSystemManager* pManager = pPart->GetManager();
    for (int b = 0; b < 4; ++b)
        pManager->GetSystem(b)->SetWidth(100 * (b + 1));
    // Parameter 2 with the value 2 on an end barline forbids a line break after that bar.
    pManager->GetSystem(0)->GetEndBarline()->SetParameter(2, 2);
    pManager->GetSystem(1)->GetEndBarline()->SetParameter(2, 2);
    pManager->GetSystem(3)->GetEndBarline()->SetParameter(2, 2);
    // Each bar reports the widths from itself to the end of its chain. Bars 0 and 1 forbid a
    // break, so bar 0 gives 100 + 200 + 300 = 600, bar 1 gives 500 and bar 2 only its own 300. Bar
    // 3 also forbids one, but no bar follows, so it stays at 400.
    const std::int32_t expected[] = {600, 500, 300, 400};
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(pManager->GetSystem(b)->GetUnbreakableWidth(), expected[b]) << "bar " << b;
    EXPECT_TRUE(pManager->GetSystem(1)->BeginsWithForcedBreak() == false);
}

TEST(SystemTest, TheLockPropertyOverridesEveryBarsFlagForItsMidiBar)
{
    TestScoreDocument doc;
    doc.EnableMidi();
    CPart* pPart = MakePart(doc, 1, 2);
    CSystemManager* pManager = pPart->GetManager();
    CSystem* pLocked = pManager->GetSystem(0);
    CSystem* pFree = pManager->GetSystem(1);
    pFree->SetParam(SYSPARAM_LOCKED, 0);
    ASSERT_NE(pLocked->GetMidiSystem(), nullptr);
    EXPECT_TRUE(pLocked->GetMidiSystem()->IsLengthFromTimeSignature());
    EXPECT_FALSE(pFree->GetMidiSystem()->IsLengthFromTimeSignature());

    // The value 1 switches the lock off for the whole document, even for the bar whose own flag is
    // set.
    doc.Properties().SetOptionInt(kPropLockToTimeSignature, 1);
    for (CSystem* pBar : pManager->GetSystems())
        pBar->SyncLockToMidi();
    EXPECT_FALSE(pLocked->IsLockedToTimeSignature());
    EXPECT_FALSE(pLocked->GetMidiSystem()->IsLengthFromTimeSignature());

    // Back at 0 each bar answers with its own flag again, which shows that the property never
    // overwrote the flags.
    doc.Properties().SetOptionInt(kPropLockToTimeSignature, 0);
    for (CSystem* pBar : pManager->GetSystems())
        pBar->SyncLockToMidi();
    EXPECT_TRUE(pLocked->GetMidiSystem()->IsLengthFromTimeSignature());
    EXPECT_FALSE(pFree->GetMidiSystem()->IsLengthFromTimeSignature());
}

TEST(SystemTest, TheMidiBarTakesTheFractionOfTheTimeSignatureInForce)
{
    TestScoreDocument doc;
    doc.EnableMidi();
    CPart* pPart = MakePart(doc, 1, 2);
    CSystemManager* pManager = pPart->GetManager();
    auto* pSignature = new CTimeSignatureChunk(++doc.Counter());
    pSignature->AddSystem(pManager->GetSystem(0), true);
    pSignature->SetSignature(3, 4, true);
    // This bar joins after the fraction is set and the first one joined before, so both ways for a
    // fraction to reach a MIDI bar are covered.
    pSignature->AddSystem(pManager->GetSystem(1), true);
    for (CSystem* pBar : pManager->GetSystems()) {
        EXPECT_EQ(pBar->GetMidiSystem()->GetNumerator(), 3);
        EXPECT_EQ(pBar->GetMidiSystem()->GetDenominator(), 4);
    }
    pSignature->SetSignature(2, 0, true);
    EXPECT_EQ(pManager->GetSystem(1)->GetMidiSystem()->GetDenominator(), 2) << "cut time reads as 2/2";
    pManager->GetSystem(1)->SetMultiRest(4);
    EXPECT_EQ(pManager->GetSystem(1)->GetMidiSystem()->GetMeasureCount(), 4);
}

TEST(SystemTest, BarlineKindFromSymbolCoversTheCodesAndDefaultsToSingle)
{
    // The codes 0, 127 and 147 lie outside the run of barline codes and fall back to kind 1.
    const struct
    {
        int code;
        int kind;
    } cases[] = {{0, 1},   {127, 1}, {128, 1}, {141, 1}, {147, 1}, {131, 2}, {146, 2}, {132, 3}, {133, 3},
                 {142, 3}, {134, 4}, {136, 4}, {143, 4}, {135, 5}, {137, 5}, {144, 5}, {138, 6}, {145, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(BarlineKindFromSymbol(c.code), c.kind) << c.code;
}

TEST(SystemTest, AMultiRestDeletesNoStructureAndIsUndoable)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 2, 3);
    CSystem* pBar = pPart->GetManager()->GetSystem(0);
    EditTransaction& t = doc.Transaction();
    pBar->MakeMultiRest(&t, 8);
    EXPECT_EQ(pBar->GetMultiRest(), 8);
    // The rest counts as eight bars, so the last number rises by 7, from 4 to 11.
    EXPECT_EQ(pPart->GetManager()->GetLastBarNumber(), 11);
    EXPECT_EQ(doc.History().GetGroup(0)->GetNameId(), kUndoInsertMultiRest);
    doc.History().Undo();
    EXPECT_EQ(pBar->GetMultiRest(), 0);
    EXPECT_EQ(pPart->GetManager()->GetLastBarNumber(), 4);
    EXPECT_GRID_SOUND(pPart);
}

} // namespace
