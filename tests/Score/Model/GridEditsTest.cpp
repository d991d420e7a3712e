/*
 * Tests edits to a part's grid of staves and bars: time signatures, changes arriving from the MIDI
 * side, deleting a bar, and emptying a part down to one staff and one bar. Edits meant to be
 * undoable run between Begin and End of the document's transaction, which makes them one history
 * group; preparation passes a null transaction and stays out of the history, so a single Undo
 * returns to the prepared state. GridIds and SignatureOf reduce the grid to comparable values
 * taken before an edit, after it, and after Undo or Redo, while EXPECT_GRID_SOUND checks the
 * structure in between.
 */
#include "ScoreTestSupport.h"

#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Model/EnfStream.h"

#include <gtest/gtest.h>

namespace gridedits_test {

using namespace bv;
using scoretest::MakePart;
using scoretest::TestScoreDocument;

// Bars, cells and barlines by id, in grid order.
std::vector<std::uint32_t> GridIds(CPart* pPart)
{
    // Comparing ids rather than pointers lets a snapshot match after Undo even when bars were
    // created anew. A bar without a measure for some staff contributes 0, which keeps the later
    // positions aligned. The part needs at least one bar, because the last bar's end barline is
    // read without a check.
    std::vector<std::uint32_t> ids;
    CSystemManager* pManager = pPart->GetManager();
    for (CStaff* pStaff : pManager->GetStaves())
        ids.push_back(pStaff->GetId());
    for (CSystem* pBar : pManager->GetSystems()) {
        ids.push_back(pBar->GetId());
        ids.push_back(pBar->GetBeginBarline()->GetId());
        for (int s = 0; s < pBar->GetMeasureCount(); ++s)
            ids.push_back(pBar->GetMeasure(s) ? pBar->GetMeasure(s)->GetId() : 0);
    }
    ids.push_back(pManager->GetLastSystem()->GetEndBarline()->GetId());
    return ids;
}

// (numerator, denominator, owned) of a bar's signature; (0, 0, false) without.
struct Signature
{
    // The defaults stand for a bar with no signature in force, so a test can compare with
    // Signature{} instead of handling a null pointer.
    int numerator = 0;
    int denominator = 0;
    bool own = false;
    bool operator==(const Signature&) const = default;
};

// GoogleTest uses this operator to print the values of a failed comparison, for example "3/4 own";
// without it the output would be raw bytes.
std::ostream& operator<<(std::ostream& out, const Signature& s)
{
    return out << s.numerator << "/" << s.denominator << (s.own ? " own" : "");
}

Signature SignatureOf(CSystem* pBar)
{
    // GetTimeSignature gives the signature in force, which may belong to an earlier bar. The
    // ownership flag is what separates the bar where a signature starts from the bars that merely
    // follow it.
    CTimeSignatureChunk* p = pBar->GetTimeSignature();
    return p ? Signature{p->GetNumerator(), p->GetDenominator(), pBar->OwnsTimeSignature()} : Signature{};
}

// --- time signatures ----------------------------------------------------------------------------

TEST(BarTimeSignatureTest, ABarGetsItsOwnSignatureOnlyWhenTheValuesChange)
{
    TestScoreDocument doc;
    CSystemManager* pManager = MakePart(doc, 1, 4)->GetManager();
    auto bar = [pManager](int n) { return pManager->GetSystem(n); };
    EditTransaction& t = doc.Transaction();

    t.Begin(0);
    // Setting one bar affects the run after it: bar 1 owns 3/4, bar 3 reports the same values
    // without owning them, and bar 0, which lies before the change, still has none.
    bar(1)->SetTimeSignature(&t, 3, 4);
    t.End();
    EXPECT_EQ(SignatureOf(bar(0)), Signature{});
    EXPECT_EQ(SignatureOf(bar(1)), (Signature{3, 4, true}));
    EXPECT_EQ(SignatureOf(bar(3)), (Signature{3, 4, false}));
    const int nGroups = doc.History().Count();

    // The values in force already: nothing is recorded.
    t.Begin(0);
    bar(2)->SetTimeSignature(&t, 3, 4);
    t.End();
    // The group count must not move although Begin and End were called: a transaction in which
    // nothing changed leaves no empty step for the user to undo.
    EXPECT_EQ(doc.History().Count(), nGroups);
    EXPECT_EQ(SignatureOf(bar(2)), (Signature{3, 4, false}));

    // A bar that owns its signature changes it in place.
    CTimeSignatureChunk* pOwn = bar(1)->GetTimeSignature();
    bar(1)->SetTimeSignature(nullptr, 2, 4);
    // The pointer must be the same as before the change. Following bars refer to the owner's
    // signature, so editing it in place is what gives bar 3 the 2/4 as well.
    EXPECT_EQ(bar(1)->GetTimeSignature(), pOwn);
    EXPECT_EQ(SignatureOf(bar(3)), (Signature{2, 4, false}));

    // A bar inside the run takes over the rest of it.
    bar(2)->SetTimeSignature(nullptr, 6, 8);
    EXPECT_EQ(SignatureOf(bar(1)), (Signature{2, 4, true}));
    EXPECT_EQ(SignatureOf(bar(2)), (Signature{6, 8, true}));
    EXPECT_EQ(SignatureOf(bar(3)), (Signature{6, 8, false}));

    // The only recorded group is the first one, which gave bar 1 its 3/4; the 2/4 and 6/8 edits
    // had no transaction. Undo therefore takes the signature away from bar 1 altogether instead of
    // returning it to an earlier fraction.
    ASSERT_TRUE(doc.History().Undo());
    EXPECT_EQ(SignatureOf(bar(1)), Signature{});
    EXPECT_EQ(bar(1)->GetTimeSignature(), nullptr);
}

TEST(BarTimeSignatureTest, RefreshingSetsAnOwnedSignatureAgain)
{
    TestScoreDocument doc;
    CSystemManager* pManager = MakePart(doc, 1, 2)->GetManager();
    pManager->GetSystem(0)->SetTimeSignature(nullptr, 5, 4);
    EditTransaction& t = doc.Transaction();
    t.Begin(0);
    pManager->GetSystem(1)->RefreshTimeSignature(&t);
    t.End();
    EXPECT_EQ(doc.History().Count(), 0) << "a bar that does not own its signature refreshes nothing";
    t.Begin(0);
    // Refreshing differs from setting equal values: SetTimeSignature with the values in force
    // records nothing, but refreshing an owned 5/4 goes through the whole change again and leaves
    // one group in the history.
    pManager->GetSystem(0)->RefreshTimeSignature(&t);
    t.End();
    EXPECT_EQ(doc.History().Count(), 1);
    EXPECT_EQ(SignatureOf(pManager->GetSystem(1)), (Signature{5, 4, false}));
}

TEST(BarMidiSideTest, TheSequenceSetsSignaturesAndMultiRestsOfItsScoreBars)
{
    TestScoreDocument doc;
    doc.EnableMidi();
    CSystemManager* pManager = MakePart(doc, 1, 3)->GetManager();
    CSystem* pBar = pManager->GetSystem(1);
    CMidiSystem* pMidiSystem = pBar->GetMidiSystem();
    ASSERT_NE(pMidiSystem, nullptr);
    EditTransaction& t = doc.Transaction();

    t.Begin(0);
    MidiTimeSignatureRecord record;
    record.numerator = 3;
    record.denominator = 4;
    // The change enters through the MIDI bar and has to reach two places: the score bar, which
    // becomes the owner of a 3/4 signature, and the MIDI bar after it, whose record must follow.
    pMidiSystem->SetTimeSignatureRecord(&t, record);
    t.End();
    EXPECT_EQ(SignatureOf(pBar), (Signature{3, 4, true}));
    EXPECT_EQ(pManager->GetSystem(2)->GetMidiSystem()->GetTimeSignatureRecord().numerator, 3);

    EXPECT_FALSE(pMidiSystem->IsMultiRest());
    t.Begin(0);
    // As with the signature, the request is made on the MIDI bar and the value 4 is read back from
    // the score bar.
    pMidiSystem->MakeMultiRest(&t, 4);
    t.End();
    EXPECT_EQ(pBar->GetMultiRest(), 4);
    EXPECT_TRUE(pMidiSystem->IsMultiRest());
    EXPECT_GRID_SOUND(pBar->GetPart());
}

TEST(BarMidiSideTest, WithProperty8321TheMidiBarLastsAsLongAsTheScoreBarsContents)
{
    TestScoreDocument doc;
    doc.EnableMidi();
    CSystem* pBar = MakePart(doc, 1, 1)->GetManager()->GetSystem(0);
    pBar->SetTimeSignature(nullptr, 3, 4);
    CMidiSystem* pMidiSystem = pBar->GetMidiSystem();
    const int nFromSignature = pMidiSystem->GetMeasureLength();
    // A 3/4 bar lasts three quarters, and the division is the number of ticks in one quarter,
    // hence the factor 3.
    EXPECT_EQ(nFromSignature, pMidiSystem->GetDivision() * 3);
    doc.Properties().SetOptionInt(kPropLockToTimeSignature, 1);
    // SyncLockToMidi is called after each change of the option and before the length is read
    // again. Switching the option off has to bring back the length taken from the signature, so
    // the zero in between must not overwrite anything needed for that.
    pBar->SyncLockToMidi();
    EXPECT_EQ(pMidiSystem->GetMeasureLength(), 0) << "an empty bar has no contents to last";
    doc.Properties().SetOptionInt(kPropLockToTimeSignature, 0);
    pBar->SyncLockToMidi();
    EXPECT_EQ(pMidiSystem->GetMeasureLength(), nFromSignature);
}

// --- deleting bars and emptying a part ----------------------------------------------------

TEST(BarDeleteTest, ADeletedBarHandsItsSignatureKeyAndClefOnAndComesBackWithUndo)
{
    TestScoreDocument doc;
    doc.EnableMidi();
    CPart* pPart = MakePart(doc, 2, 3);
    CSystemManager* pManager = pPart->GetManager();
    CSystem* pBar = pManager->GetSystem(1);
    // All preparation up to the snapshot passes null transactions, leaving the deletion as the
    // only history group. The signature, key and clef all start in the bar about to go, and the
    // width and indent are unusual values that a newly made default bar would not show.
    pBar->SetTimeSignature(nullptr, 3, 4);
    CMeasure* pMeasure = pBar->GetMeasure(0);
    pMeasure->SetKeySignature(nullptr, 2, kKeySharps, false);
    InsertClef(nullptr, pMeasure, 0, pManager->NewId())->ChangeClef(nullptr, kClefBass);
    pBar->SetWidth(12345);
    pBar->SetParam(SYSPARAM_LEFT_INDENT, 77);
    const std::vector<std::uint32_t> before = GridIds(pPart);
    EditTransaction& t = doc.Transaction();

    t.Begin(0);
    EXPECT_TRUE(pBar->Delete(&t));
    t.End();
    ASSERT_EQ(pManager->GetSystemCount(), 2);
    // Index 1 now means the former third bar. It followed the 3/4 before without owning it and
    // must now be the owner, since the bar that carried the signature is gone; key and clef pass
    // to its first measure in the same way.
    CSystem* pNext = pManager->GetSystem(1);
    EXPECT_EQ(SignatureOf(pNext), (Signature{3, 4, true}));
    CMeasure* pHeir = pNext->GetMeasure(0);
    ASSERT_NE(pHeir->GetKeySignatureChunk(), nullptr);
    EXPECT_TRUE(pHeir->GetKeySignatureChunk()->StartsIn(pHeir));
    EXPECT_EQ(pHeir->GetKeySignatureChunk()->GetCount(), 2);
    ASSERT_NE(pHeir->FindLeadingClef(), nullptr);
    EXPECT_EQ(pHeir->FindLeadingClef()->GetKind(), kClefBass);
    EXPECT_GRID_SOUND(pPart);
    const std::vector<std::uint32_t> after = GridIds(pPart);

    ASSERT_TRUE(doc.History().Undo());
    EXPECT_EQ(GridIds(pPart), before);
    // The bar is fetched again because the old pointer refers to the bar that was deleted. Undo
    // must also take the inherited signature back from the following bar, which returns to sharing
    // it.
    pBar = pManager->GetSystem(1);
    EXPECT_EQ(SignatureOf(pBar), (Signature{3, 4, true}));
    EXPECT_EQ(SignatureOf(pManager->GetSystem(2)), (Signature{3, 4, false}));
    EXPECT_EQ(pBar->GetNominalWidth(), 12345);
    EXPECT_EQ(pBar->GetParam(SYSPARAM_LEFT_INDENT), 77);
    EXPECT_TRUE(pBar->GetMeasure(0)->GetKeySignatureChunk()->StartsIn(pBar->GetMeasure(0)));
    EXPECT_EQ(pBar->GetMeasure(0)->FindLeadingClef()->GetKind(), kClefBass);
    EXPECT_GRID_SOUND(pPart);

    ASSERT_TRUE(doc.History().Redo());
    // Redo has to give the same ids as the first deletion, not merely a grid of the same shape,
    // because later history steps may refer to objects by id.
    EXPECT_EQ(GridIds(pPart), after);
    EXPECT_GRID_SOUND(pPart);
}

TEST(BarDeleteTest, ASignatureGoesWithItsBarWhenTheNextBarHasItsOwn)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 3);
    CSystemManager* pManager = pPart->GetManager();
    pManager->GetSystem(1)->SetTimeSignature(nullptr, 3, 4);
    pManager->GetSystem(2)->SetTimeSignature(nullptr, 6, 8);
    // The following bar already owns 6/8, so the 3/4 has no bar left to govern and disappears.
    // Handing it on here would overwrite the neighbour's own signature.
    EXPECT_TRUE(pManager->GetSystem(1)->Delete(nullptr));
    ASSERT_EQ(pManager->GetSystemCount(), 2);
    EXPECT_EQ(SignatureOf(pManager->GetSystem(0)), Signature{});
    EXPECT_EQ(SignatureOf(pManager->GetSystem(1)), (Signature{6, 8, true}));
    EXPECT_GRID_SOUND(pPart);

    CSystem free(999, 1, nullptr, -1);
    EXPECT_FALSE(free.Delete(nullptr)) << "a bar in no grid is not deleted";
}

class TestLongData : public CLongChunkData
{
public:
    explicit TestLongData(std::uint32_t id) : CLongChunkData(EnfTag("slu-"), id) {}
    void RebuildPieces() override {}
    void Layout() override {}
    bool IsComplete() const override { return true; }
    void AttachEnd(CLongChunkEnd*) override {}
    bool Delete(EditTransaction*, int) override
    {
        Unlink(nullptr);
        return true;
    }
    void CollectPieces(std::vector<CMeasureChunk*>&) override {}
};

TEST(DeleteAllButOneTest, APartIsEmptiedToOneStaffAndOneBarAndUndoRestoresIt)
{
    TestScoreDocument doc;
    doc.EnableMidi();
    CPart* pPart = MakePart(doc, 2, 3);
    CSystemManager* pManager = pPart->GetManager();
    // The part gets something of each sort that emptying must deal with: an ossia staff, a long
    // element on the first staff, a selected measure, and a signature starting in the last bar.
    pManager->InsertStaffUndoable(nullptr, OSSIA_BELOW, 1);
    (new TestLongData(pManager->NewId()))->SetStaff(pManager->GetStaff(0));
    pManager->GetSystem(0)->GetMeasure(0)->SelectWhole();
    pManager->GetSystem(2)->SetTimeSignature(nullptr, 3, 4);
    EXPECT_GRID_SOUND(pPart);
    const std::vector<std::uint32_t> before = GridIds(pPart);
    EditTransaction& t = doc.Transaction();

    t.Begin(0);
    pManager->DeleteAllButOne(&t);
    t.End();
    EXPECT_EQ(pManager->GetStaffCount(), 1);
    EXPECT_EQ(pManager->GetSystemCount(), 1);
    EXPECT_TRUE(pManager->GetStaff(0)->GetLongChunks().empty());
    // The surviving measure must lose its selection and the surviving staff its long elements;
    // reducing the counts to one is not enough.
    EXPECT_FALSE(pManager->GetSystem(0)->GetMeasure(0)->IsWholeSelected());
    EXPECT_EQ(pManager->GetSystem(0)->GetTimeSignature(), nullptr);
    EXPECT_GRID_SOUND(pPart);

    ASSERT_TRUE(doc.History().Undo());
    EXPECT_EQ(GridIds(pPart), before);
    // The signature must come back as owned by the third bar, which shows that Undo restores who
    // owns it along with its values.
    EXPECT_EQ(SignatureOf(pManager->GetSystem(2)), (Signature{3, 4, true}));
    EXPECT_GRID_SOUND(pPart);
}

TEST(DeleteAllButOneTest, AStaffStaysWhenTheLastStaffTakesItsOssiaStavesAlong)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 2);
    CSystemManager* pManager = pPart->GetManager();
    // The ossia staff is inserted above staff 0, which pushes the regular staff to index 1. Its id
    // is therefore read after the insertion.
    pManager->InsertStaffUndoable(nullptr, OSSIA_ABOVE, 0);
    const std::uint32_t nRegular = pManager->GetStaff(1)->GetId();
    pManager->DeleteAllButOne(nullptr);
    ASSERT_EQ(pManager->GetStaffCount(), 1);
    // A regular staff takes its ossia staves along when it is deleted, so removing this one would
    // leave the part with no staff at all. The survivor must be the regular staff, and the ossia
    // the one that goes.
    EXPECT_EQ(pManager->GetStaff(0)->GetId(), nRegular);
    EXPECT_EQ(pManager->GetSystemCount(), 1);
    EXPECT_GRID_SOUND(pPart);
}

} // namespace gridedits_test
