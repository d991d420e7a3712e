// Ties: the links to their notes, the chain walk, the heights and the arc
// of each layout row, deleting with undo, pasting, following the notes'
// staff, the record, and reading damaged files (missing notes, self ties,
// rings of ties).
#include "ChunkTestSupport.h"
#include "StemNoteSupport.h"

#include "MIDI/MidiNote.h"
#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Chunks/TieChunk.h"
#include "Score/Model/Score.h"
#include "Score/Model/StaffRowLayout.h"

#include <memory>
#include <string>

namespace tietest {

using namespace bv;
using stemtest::Own;

class ArcRecorder : public chunktest::RecordingDrawContext
{
public:
    struct Arc
    {
        POINT points[4];
        int left;
        int right;
    };
    // The parameter is a plain pointer in spite of its [4], so the points are copied one by one;
    // the caller's array may be gone when a test looks at them.
    void DrawArc(const POINT points[4], int segmentLeft, int segmentRight) override
    {
        arcs.push_back(Arc{{points[0], points[1], points[2], points[3]}, segmentLeft, segmentRight});
    }
    std::vector<Arc> arcs;
};

// What ties hand to the MIDI side.
class RecordingTiedNotes : public ITiedMidiNotes
{
public:
    // Takes the place of the current receiver for its own lifetime, so a test has to create it
    // before the tie whose hand-over it wants to see.
    RecordingTiedNotes() { m_pPrevious = SetTiedMidiNotes(this); }
    ~RecordingTiedNotes() override { SetTiedMidiNotes(m_pPrevious); }
    void LinkTiedMidiNotes(CNoteChunk* pFirst, CNoteChunk* pSecond) override { links.emplace_back(pFirst, pSecond); }
    void UnlinkTiedMidiNote(CNoteChunk* pNote) override { unlinks.push_back(pNote); }
    std::vector<std::pair<CNoteChunk*, CNoteChunk*>> links;
    std::vector<CNoteChunk*> unlinks;

private:
    ITiedMidiNotes* m_pPrevious = nullptr;
};

class TieTest : public stemtest::StemScore
{
protected:
    CStaff* Staff(int n = 0) const { return m_pPart->GetManager()->GetStaff(n); }

    // Puts a stem at nAt in the bar and one note on it. Own(4) is the middle line: TieToNote bends
    // down from there and up from Own(5).
    CNoteChunk* NoteAt(int nBar, std::int32_t nAt, std::uint32_t nPosition = Own(4), int nStaff = 0)
    {
        return Note(Stem(Event(nBar, nStaff, nAt), 4, 0), nPosition);
    }

    // A tie of the staff between the notes, made without undo.
    CTieChunkData* Tie(CNoteChunk* pFirst, CNoteChunk* pSecond, int nStaff = 0)
    {
        // The tie is created on the staff and then found again by its id. The first note is added
        // before the second, which settles the sides. A null note is left out; a tie holding just
        // its second note needs SetNote(1, ...), as in TieHalvesTest.
        const std::uint32_t nId = NewId();
        EXPECT_TRUE(CreateLongChunkData(Staff(nStaff), EnfTag("tie-"), nId, 0));
        auto* pTie = dynamic_cast<CTieChunkData*>(Staff(nStaff)->FindLongChunkData(nId));
        if (pTie && pFirst)
            pTie->AddMember(nullptr, pFirst);
        if (pTie && pSecond)
            pTie->AddMember(nullptr, pSecond);
        return pTie;
    }

    // Lays out the given bars of staff 0 as one row. Pieces whose bars share a row draw one arc,
    // so the choice of bars decides where the system break lies.
    std::unique_ptr<StaffRowLayout> Row(std::initializer_list<int> bars)
    {
        auto pRow = std::make_unique<StaffRowLayout>(Staff(), nullptr, RowPools{});
        for (int b : bars)
            pRow->AddMeasure(Measure(b));
        return pRow;
    }

    // Every note of the staff in bar and event order.
    static std::vector<CNoteChunk*> NotesOf(CStaff* pStaff)
    {
        std::vector<CNoteChunk*> notes;
        for (int b = 0; b < pStaff->GetMeasureCount(); ++b) {
            for (CMeasureChunk* pChunk : pStaff->GetMeasure(b)->GetChunks()) {
                auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
                // Looks at voice 0 alone, where the notes made by NoteAt are found; chunks that
                // are not events are passed over.
                auto* pStem = pEvent ? dynamic_cast<CStemChunk*>(pEvent->GetVoiceChunk(0)) : nullptr;
                if (pStem)
                    notes.insert(notes.end(), pStem->GetNotes().begin(), pStem->GetNotes().end());
            }
        }
        return notes;
    }

    chunktest::Bytes ScoreFile()
    {
        EnfStreamWriter file;
        EXPECT_TRUE(m_doc.Score().WriteEnf(file));
        return chunktest::Bytes(file.GetData(), file.GetData() + file.GetSize());
    }

    // Null stands for a file that did not open or has no part. The staff belongs to other, so
    // other must outlive the pointer.
    static CStaff* ReadStaff(scoretest::TestScoreDocument& other, const chunktest::Bytes& bytes)
    {
        auto pReader = EnfStreamReader::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
        if (!other.Score().OpenEnf(other.Document(), *pReader))
            return nullptr;
        CPart* pPart = other.Score().GetPart(0);
        return pPart ? pPart->GetManager()->GetStaff(0) : nullptr;
    }
};

// The height grows in steps of the length measured in s. With s = 609 the limits are 609, 2436,
// 4872 and 9744. The first two already belong to the higher step (2436 gives 256), the last two
// still to the lower one (4872 gives 256, 4873 gives 512). The sign is the direction: negative for
// below, the default of a new tie.
TEST_F(TieTest, TheHeightGrowsWithTheLengthAndPointsDownBelow)
{
    CTieChunkData tie(NewId());
    const std::int32_t s = 609;
    struct Case
    {
        std::int32_t length;
        std::int32_t height;
    };
    const Case cases[] = {{s - 1, 48}, {s, 128}, {4 * s - 1, 128}, {4 * s, 256}, {8 * s, 256},
                          {8 * s + 1, 512}, {10 * s, 512}, {16 * s, 512}, {16 * s + 1, 768}, {20 * s, 768}};
    for (const Case& c : cases)
        EXPECT_EQ(tie.TieHeight(s, c.length), -c.height) << c.length;
    tie.SetProperty(kTiePropertyBelow, 0);
    EXPECT_EQ(tie.GetProperty(kTiePropertyBelow), 0);
    for (const Case& c : cases)
        EXPECT_EQ(tie.TieHeight(s, c.length), c.height) << c.length;
}

// A, B, C and D are tied in a row and the walk starts from the middle tie. Direction 1 goes on
// through the second notes, -1 back through the first notes, and 0 does both, so A is found with 0
// and -1 but not with 1.
TEST_F(TieTest, NotesAndTiesNameEachOtherAndTheChainIsWalkedBothWays)
{
    CNoteChunk* pA = NoteAt(0, 2000);
    CNoteChunk* pB = NoteAt(0, 9000);
    CNoteChunk* pC = NoteAt(1, 2000);
    CNoteChunk* pD = NoteAt(1, 9000);
    CNoteChunk* pLoose = NoteAt(2, 2000);
    CTieChunkData* pAB = Tie(pA, pB);
    CTieChunkData* pBC = Tie(pB, pC);
    CTieChunkData* pCD = Tie(pC, pD);
    EXPECT_EQ(pAB->GetFirstNote(), pA);
    EXPECT_EQ(pAB->GetSecondNote(), pB);
    EXPECT_EQ(pA->GetTie(kTieOutgoing), pAB);
    EXPECT_EQ(pB->GetTie(kTieIncoming), pAB);
    EXPECT_EQ(pB->GetTiedNext(), pC);
    EXPECT_EQ(pD->GetTiedPrevious(), pC);
    EXPECT_EQ(pA->GetChordStem()->GetTiedStem(1), pB->GetChordStem());

    struct Case
    {
        const CNoteChunk* note;
        int direction;
        bool expected;
    };
    const Case cases[] = {{pB, 0, true}, {pC, 0, true}, {pA, 0, true},  {pD, 0, true},  {pA, 1, false},
                          {pD, 1, true}, {pA, -1, true}, {pD, -1, false}, {pLoose, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(pBC->IsInTieChain(c.note, c.direction), c.expected) << c.direction;

    // Removing a note clears its link; setting another releases the old.
    pCD->RemoveNote(pD);
    EXPECT_EQ(pD->GetTie(kTieIncoming), nullptr);
    EXPECT_FALSE(pCD->IsComplete());
    // Side 1 is the second note. SetNote releases the note held before, as the switch from pLoose
    // back to pD shows.
    pCD->SetNote(1, pLoose);
    EXPECT_EQ(pLoose->GetTie(kTieIncoming), pCD);
    pCD->SetNote(1, pD);
    EXPECT_EQ(pLoose->GetTie(kTieIncoming), nullptr);
    EXPECT_EQ(pD->GetTie(kTieIncoming), pCD);

    // A note that goes leaves its ties incomplete, not dangling.
    pD->GetChordStem()->GetVerticalEvent()->DetachMeasure(Measure(1), true, nullptr);
    // The tie lives on without its second note and is hidden. A walk from the middle tie still
    // reaches C and ends at the open tie, and writing the tie has to work in this state as well.
    EXPECT_EQ(pCD->GetSecondNote(), nullptr);
    EXPECT_TRUE(pCD->IsHidden());
    EXPECT_TRUE(pBC->IsInTieChain(pC, 1));
    EnfStreamWriter writer;
    pCD->WriteChunk(writer, false);
    EXPECT_GT(writer.GetSize(), 0);
}

// Reading leaves ids that are resolved object by object. A link comes about only when both records
// agree; if one alone names the other, both sides stay empty. The six cases run for the first and
// for the second note.
TEST_F(TieTest, OnReadingATieAndANoteLinkOnlyWhereBothRecordsNameEachOther)
{
    // Which record names the other: the tie names the note, the note names
    // the tie on the side of its record.
    struct Case {
        const char* what;
        bool bTieNamesNote;
        bool bNoteNamesTie;
        bool bNoteFirst; // the note resolves its ids before the tie
        bool bLinked;
    };
    const Case cases[] = {
        {"both, tie first", true, true, false, true},
        {"both, note first", true, true, true, true},
        {"the tie alone", true, false, false, false},
        {"the tie alone, note first", true, false, true, false},
        {"the note alone", false, true, false, false},
        {"the note alone, note first", false, true, true, false},
    };
    for (const Case& c : cases) {
        for (const bool bFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (bFirst ? ", first note" : ", second note"));
            CNoteChunk* pNote = NoteAt(0, 2000);
            auto tie = std::make_unique<CTieChunkData>(NewId());
            // A fresh NewId() belongs to no object, so it stands for a record that names something
            // else.
            tie->SetLinkNoteId(bFirst, c.bTieNamesNote ? pNote->GetId() : NewId());
            const int nSide = bFirst ? kTieOutgoing : kTieIncoming;
            pNote->SetTieLinkId(nSide == kTieIncoming, c.bNoteNamesTie ? tie->GetId() : NewId());
            // The outcome must not depend on whether the note or the tie resolves its ids first,
            // so both orders run.
            if (c.bNoteFirst)
                pNote->Link(tie.get());
            tie->Link(pNote);
            if (!c.bNoteFirst)
                pNote->Link(tie.get());
            CNoteChunk* pHeld = bFirst ? tie->GetFirstNote() : tie->GetSecondNote();
            EXPECT_EQ(pHeld, c.bLinked ? pNote : nullptr);
            EXPECT_EQ(pNote->GetTie(nSide), c.bLinked ? tie.get() : nullptr);
            EXPECT_EQ(pNote->GetTie(bFirst ? kTieIncoming : kTieOutgoing), nullptr);
            // Neither side may hold the other alone: deleting one must leave
            // nothing pointing at it.
            tie.reset();
            EXPECT_EQ(pNote->GetTie(nSide), nullptr);
        }
    }
}

// The MIDI side hears of a pair when the tie has both notes and they have MIDI partners. Removing
// the second note reports that note alone, since it is the one that continued the first.
TEST_F(TieTest, TheSecondNoteOfATieContinuesTheFirstOnTheMidiSide)
{
    RecordingTiedNotes midi;
    CNoteChunk* pA = NoteAt(0, 2000);
    CNoteChunk* pB = NoteAt(0, 9000);
    CMidiNote first(1, 71, 80, 0, 100);
    CMidiNote second(2, 71, 80, 100, 100);
    pA->SetMidiPartner(&first);
    pB->SetMidiPartner(&second);
    CTieChunkData* pTie = Tie(pA, pB);
    ASSERT_EQ(midi.links.size(), 1u);
    EXPECT_EQ(midi.links[0], std::make_pair(pA, pB));
    pTie->RemoveNote(pB);
    EXPECT_EQ(midi.unlinks, std::vector<CNoteChunk*>{pB});
    // Without a MIDI note nothing is handed over.
    pB->SetMidiPartner(nullptr);
    // The link in the score is made again, but without a partner for pB the count of hand-overs
    // stays at one.
    pTie->AddNote(pB);
    EXPECT_EQ(midi.links.size(), 1u);
    // The MIDI notes are locals while the score notes live on in the fixture, so no score note may
    // keep a pointer to them.
    pA->SetMidiPartner(nullptr);
}

TEST_F(TieTest, LayoutSpansTheStemsAndSetsInsetsHeightsAndPoints)
{
    CNoteChunk* pA = NoteAt(0, 20000, Own(3));
    CNoteChunk* pB = NoteAt(1, 3000, Own(3));
    CTieChunkData* pTie = Tie(pA, pB);
    ASSERT_EQ(pTie->GetPieces().size(), 2u);
    const std::int32_t nStart = pA->GetChordStem()->GetX(-1);
    const std::int32_t nEnd = pB->GetChordStem()->GetX(-1);
    EXPECT_EQ(pTie->GetPieces()[0]->GetStartX(), nStart);
    EXPECT_EQ(pTie->GetPieces()[1]->GetEndX(), nEnd);
    // What is left of bar 0 after A plus the way into bar 1 up to B. Both inner points lie at a
    // third of it.
    const std::int32_t nLength = chunktest::kBarWidth - nStart + nEnd;
    EXPECT_EQ(pTie->GetControlPoint(3).x, nLength);
    EXPECT_EQ(pTie->GetControlPoint(1).x, nLength / 3);
    EXPECT_EQ(pTie->GetControlPoint(2).x, nLength / 3);
    EXPECT_TRUE(pTie->IsBelow());
    // Points 0 and 3 hold absolute heights, 256 units per position with a gap of 288 to the note.
    // Point 1 holds its height relative to them, which is why it equals TieHeight itself.
    EXPECT_EQ(pTie->GetControlPoint(0).y, static_cast<std::int32_t>(Own(3)) * 256 - 288);
    EXPECT_EQ(pTie->GetControlPoint(3).y, static_cast<std::int32_t>(Own(3)) * 256 - 288);
    EXPECT_EQ(pTie->GetControlPoint(1).y, pTie->TieHeight(609, nLength));
    // Insets are counted in s: at 609, 0.2 shifts an end by 122 and 1.2 by 731. The two ends
    // mirror each other, so a head left of its stem gives the small inset at the start and the
    // large one at the end.
    EXPECT_EQ(pTie->GetFirstInset(), pA->IsLeftOfStem() ? 0.2 : 1.2);
    EXPECT_EQ(pTie->GetSecondInset(), pB->IsLeftOfStem() ? 1.2 : 0.2);

    // Above: the ends lie above the heads and the arc bends up.
    pTie->SetProperty(kTiePropertyBelow, 0);
    EXPECT_EQ(pTie->GetControlPoint(0).y, static_cast<std::int32_t>(Own(3)) * 256 + 288);
    EXPECT_GT(pTie->GetControlPoint(1).y, 0);
    EXPECT_EQ(pTie->GetVoice(), pA->GetVoice());
}

TEST_F(TieTest, ATieAcrossASystemBreakDrawsTwoArcsWithoutTheInsetsAtTheBreak)
{
    CNoteChunk* pA = NoteAt(0, 20000);
    CNoteChunk* pB = NoteAt(1, 3000);
    CTieChunkData* pTie = Tie(pA, pB);
    ASSERT_EQ(pTie->GetPieces().size(), 2u);
    auto* pFirst = dynamic_cast<CTieChunk*>(pTie->GetPieces()[0]);
    auto* pSecond = dynamic_cast<CTieChunk*>(pTie->GetPieces()[1]);
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);
    const std::int32_t s = 609;
    // The order matters: the rectangles are built and given their rows before the first Draw,
    // because the row decides whether the arc is whole or cut at the break. They are released
    // before the local pool goes.
    auto drawIn = [&](std::vector<std::pair<CTieChunk*, StaffRowLayout*>> pieces, std::vector<int> xs) {
        ArcRecorder context;
        HitRectPool pool;
        PoolIndexList list;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            pieces[i].first->BuildHitRect(pool, xs[i], s, list, 0);
            pool[list.back()].SetRow(pieces[i].second);
            EXPECT_EQ(pool[list.back()].extra, ~std::uint64_t(0));
        }
        for (std::int32_t nIndex : list)
            pool[nIndex].chunk->Draw(context, pool[nIndex], 0, 0);
        for (std::int32_t nIndex : list)
            pool[nIndex].Release();
        return context.arcs;
    };
    const std::int32_t nStart = pFirst->GetStartX();
    const std::int32_t nEnd = pSecond->GetEndX();
    const double dFirst = pTie->GetFirstInset();
    const double dSecond = pTie->GetSecondInset();

    // Two rows: the first arc runs to the row's end, the second comes in
    // from before the second row's bar start.
    auto pRow1 = Row({0});
    auto pRow2 = Row({1});
    // Both pieces are built at x 0, since each stands in the first bar of its own row.
    const auto broken = drawIn({{pFirst, pRow1.get()}, {pSecond, pRow2.get()}}, {0, 0});
    ASSERT_EQ(broken.size(), 2u);
    const auto& a = broken[0];
    const auto& b = broken[1];
    EXPECT_EQ(a.points[0].x, nStart + std::lround(dFirst * s));
    EXPECT_EQ(a.points[3].x, chunktest::kBarWidth);
    EXPECT_EQ(a.right, chunktest::kBarWidth);
    // The second arc starts this far before the bar, 609 / 2 = 304 less kInset, while the segment
    // to be drawn begins at 0.
    const std::int32_t nBefore = s / 2 - chunktest::kInset;
    EXPECT_EQ(b.points[0].x, -nBefore);
    EXPECT_EQ(b.points[3].x, nEnd - std::lround(dSecond * s));
    EXPECT_EQ(b.left, 0);
    // Each arc has the height of its own length.
    const std::int32_t nFirstLength = chunktest::kBarWidth - nStart;
    // Measured from -nBefore to nEnd, before the inset is taken off; the first length leaves out
    // its inset in the same way.
    const std::int32_t nSecondLength = nEnd + nBefore;
    EXPECT_EQ(a.points[1].y - a.points[0].y, pTie->TieHeight(s, nFirstLength));
    EXPECT_EQ(b.points[1].y - b.points[0].y, pTie->TieHeight(s, nSecondLength));
    EXPECT_EQ(a.points[1].x, a.points[0].x + (nFirstLength) / 3);

    // One row: both pieces draw the same arc with both insets.
    auto pRow = Row({0, 1});
    // The second bar now begins at kBarWidth in the same row. Both pieces work out the full arc,
    // so their points agree, and the segment bounds say which part belongs to which piece.
    const auto whole = drawIn({{pFirst, pRow.get()}, {pSecond, pRow.get()}}, {0, chunktest::kBarWidth});
    ASSERT_EQ(whole.size(), 2u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(whole[0].points[i].x, whole[1].points[i].x) << i;
        EXPECT_EQ(whole[0].points[i].y, whole[1].points[i].y) << i;
    }
    EXPECT_EQ(whole[0].points[0].x, nStart + std::lround(dFirst * s));
    EXPECT_EQ(whole[0].points[3].x, chunktest::kBarWidth + nEnd - std::lround(dSecond * s));
    EXPECT_EQ(whole[1].left, chunktest::kBarWidth);
}

TEST_F(TieTest, UndoingDeleteTieRestoresDirectionPointsAndNotes)
{
    CNoteChunk* pA = NoteAt(0, 2000, Own(6));
    CNoteChunk* pB = NoteAt(0, 16000, Own(6));
    CTieChunkData* pTie = Tie(pA, pB);
    // Set to above because below is the default: a restored tie that had lost its direction would
    // otherwise pass unnoticed.
    pTie->ChangePropertyAt(nullptr, kTiePropertyBelow, 0);
    const std::uint32_t nId = pTie->GetId();
    CPoint points[4];
    for (int i = 0; i < 4; ++i)
        points[i] = pTie->GetControlPoint(i);

    T().Begin(kUndoDeleteSymbol);
    EXPECT_TRUE(pA->GetTie(kTieOutgoing)->Delete(&T(), 0));
    T().End();
    EXPECT_EQ(Staff()->FindLongChunkData(nId), nullptr);
    EXPECT_EQ(pA->GetTie(kTieOutgoing), nullptr);
    EXPECT_EQ(pB->GetTie(kTieIncoming), nullptr);

    ASSERT_TRUE(History().Undo());
    // The tie comes back under its old id but need not be the same object, so it is looked up
    // instead of going on with pTie.
    auto* pBack = dynamic_cast<CTieChunkData*>(Staff()->FindLongChunkData(nId));
    ASSERT_NE(pBack, nullptr);
    EXPECT_FALSE(pBack->IsBelow());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pBack->GetControlPoint(i), points[i]) << i;
    EXPECT_EQ(pBack->GetFirstNote(), pA);
    EXPECT_EQ(pBack->GetSecondNote(), pB);
    EXPECT_EQ(pA->GetTie(kTieOutgoing), pBack);
    EXPECT_EQ(pBack->GetPieces().size(), 1u);
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(pA->GetTie(kTieOutgoing), nullptr);
}

TEST_F(TieTest, APastedPairGetsADownwardTieAndAHalfPastedPairATieWithOneNote)
{
    CNoteChunk* pA = NoteAt(0, 2000);
    CNoteChunk* pB = NoteAt(0, 16000);
    CTieChunkData* pTie = Tie(pA, pB);
    // The source points up, which proves that a copy gets the downward direction of a new tie
    // instead of taking over that of the source.
    pTie->SetProperty(kTiePropertyBelow, 0);
    CNoteChunk* pA2 = NoteAt(1, 2000, Own(4), 1);
    CNoteChunk* pB2 = NoteAt(1, 16000, Own(4), 1);

    // The map leads from the id of a copied note to its counterpart. PasteInto ties the
    // counterparts, so they have to be registered before the call.
    CPasteAssociationsMap map;
    map.Register(pA->GetId(), pA2);
    map.Register(pB->GetId(), pB2);
    pTie->PasteInto(Staff(1), nullptr, map, 0);
    ASSERT_EQ(Staff(1)->GetLongChunks().size(), 1u);
    auto* pCopy = dynamic_cast<CTieChunkData*>(Staff(1)->GetLongChunks()[0]);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetFirstNote(), pA2);
    EXPECT_EQ(pCopy->GetSecondNote(), pB2);
    EXPECT_TRUE(pCopy->IsBelow());
    EXPECT_LT(pCopy->GetControlPoint(1).y, 0);
    EXPECT_EQ(pCopy->GetPieces().size(), 1u);

    // Only the first note pasted: a tie with that note alone.
    CNoteChunk* pA3 = NoteAt(2, 2000, Own(4), 1);
    CPasteAssociationsMap half;
    half.Register(pA->GetId(), pA3);
    pTie->PasteInto(Staff(1), nullptr, half, 0);
    ASSERT_EQ(Staff(1)->GetLongChunks().size(), 2u);
    auto* pHalf = dynamic_cast<CTieChunkData*>(Staff(1)->GetLongChunks()[1]);
    ASSERT_NE(pHalf, nullptr);
    EXPECT_EQ(pHalf->GetFirstNote(), pA3);
    EXPECT_EQ(pHalf->GetSecondNote(), nullptr);
    EXPECT_FALSE(pHalf->IsComplete());
    EXPECT_TRUE(pHalf->GetPieces().empty());

    // Recorded: undo takes the copy and its links away.
    CNoteChunk* pA4 = NoteAt(2, 9000, Own(4), 1);
    CNoteChunk* pB4 = NoteAt(2, 20000, Own(4), 1);
    CPasteAssociationsMap recorded;
    recorded.Register(pA->GetId(), pA4);
    recorded.Register(pB->GetId(), pB4);
    T().Begin(0);
    pTie->PasteInto(Staff(1), &T(), recorded, 0);
    T().End();
    EXPECT_NE(pB4->GetTie(kTieIncoming), nullptr);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pA4->GetTie(kTieOutgoing), nullptr);
    EXPECT_EQ(pB4->GetTie(kTieIncoming), nullptr);
    // The two ties pasted earlier without history are untouched by the undo, hence two and not
    // none.
    EXPECT_EQ(Staff(1)->GetLongChunks().size(), 2u);

    // Nothing on tablature.
    SetClefKind(1, kClefTablature);
    pTie->PasteInto(Staff(1), nullptr, map, 0);
    EXPECT_EQ(Staff(1)->GetLongChunks().size(), 2u);
}

TEST_F(TieTest, ATieFollowsItsNotesToTheirStaffAndGoesWhenTheyPart)
{
    CNoteChunk* pA = NoteAt(0, 2000, Own(4), 1);
    CNoteChunk* pB = NoteAt(0, 16000, Own(4), 1);
    CTieChunkData* pTie = Tie(pA, pB, 0);
    EXPECT_EQ(pTie->GetStaff(), Staff(0));
    // Both notes are on staff 1 while the tie was made on staff 0. FollowStaff moves the same
    // object over, so pTie stays valid.
    pTie->FollowStaff(nullptr);
    EXPECT_EQ(pTie->GetStaff(), Staff(1));
    EXPECT_EQ(Staff(1)->FindLongChunkData(pTie->GetId()), pTie);
    EXPECT_EQ(Staff(0)->FindLongChunkData(pTie->GetId()), nullptr);

    CNoteChunk* pC = NoteAt(1, 2000, Own(4), 0);
    // C is on staff 0 and A on staff 1, so there is no common staff left for the tie to follow and
    // the next call removes it.
    pTie->SetNote(1, pC);
    // Read before FollowStaff, which removes the tie; afterwards pTie must not be touched.
    const std::uint32_t nId = pTie->GetId();
    pTie->FollowStaff(nullptr);
    EXPECT_EQ(Staff(1)->FindLongChunkData(nId), nullptr);
    EXPECT_EQ(pA->GetTie(kTieOutgoing), nullptr);
    EXPECT_EQ(pC->GetTie(kTieIncoming), nullptr);
}

TEST_F(TieTest, TheRecordCarriesNotesAndDirectionAndATieWithoutItsSecondNoteIsDroppedOnRead)
{
    CNoteChunk* pA = NoteAt(0, 2000);
    CNoteChunk* pB = NoteAt(1, 2000);
    CTieChunkData* pTie = Tie(pA, pB);
    pTie->SetProperty(kTiePropertyBelow, 0);
    // The record has 64 bytes: 10 for the frame, 13 for the base body, four points of 8 bytes, two
    // ids of 4 and one direction byte.
    EnfStreamWriter writer;
    pTie->WriteChunk(writer, false);
    // Frame, base body, four points, two note ids and the direction.
    EXPECT_EQ(writer.GetSize(), 10u + 13u + 32u + 9u);
    chunktest::Bytes record(writer.GetData(), writer.GetData() + writer.GetSize());
    auto objects = chunktest::ReadRecords(record, 586);
    ASSERT_EQ(objects.size(), 1u);
    auto* pRead = dynamic_cast<CTieChunkData*>(objects[0].get());
    ASSERT_NE(pRead, nullptr);
    EXPECT_FALSE(pRead->IsBelow());
    // Row 2 of the id rows holds the first note, then the second. They are still plain ids here,
    // since the record was read without its score.
    ASSERT_GE(pRead->GetLinkedIdRows().size(), 3u);
    EXPECT_EQ(pRead->GetLinkedIdRows()[2], (std::vector<std::uint32_t>{pA->GetId(), pB->GetId()}));

    // Through a whole file the tie comes back between the notes.
    const chunktest::Bytes bytes = ScoreFile();
    {
        scoretest::TestScoreDocument other;
        CStaff* pStaff = ReadStaff(other, bytes);
        ASSERT_NE(pStaff, nullptr);
        ASSERT_EQ(pStaff->GetLongChunks().size(), 1u);
        auto* pCopy = dynamic_cast<CTieChunkData*>(pStaff->GetLongChunks()[0]);
        ASSERT_NE(pCopy, nullptr);
        const std::vector<CNoteChunk*> notes = NotesOf(pStaff);
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_EQ(pCopy->GetFirstNote(), notes[0]);
        EXPECT_EQ(pCopy->GetSecondNote(), notes[1]);
        EXPECT_EQ(notes[1]->GetTie(kTieIncoming), pCopy);
        EXPECT_FALSE(pCopy->IsBelow());
        EXPECT_EQ(pCopy->GetPieces().size(), 2u);
    }

    // The second note id names nothing: the tie is dropped.
    chunktest::Bytes damaged = bytes;
    const chunktest::Bytes tag = {'t', 'i', 'e', '-'};
    const auto it = std::search(damaged.begin(), damaged.end(), tag.begin(), tag.end());
    ASSERT_NE(it, damaged.end());
    // The frame opens with the tag, so the second note id starts at tag + 10 + 13 + 32 + 4 = tag +
    // 59; the last 4 steps over the first id. The direction byte at 63 keeps its value.
    const std::size_t nSecond = static_cast<std::size_t>(it - damaged.begin()) + 10 + 13 + 32 + 4;
    // The same byte four times makes the id 0xEEEEEEEE in either byte order, and no note of the
    // file has it.
    for (std::size_t i = 0; i < 4; ++i)
        damaged[nSecond + i] = 0xEE;
    scoretest::TestScoreDocument other;
    CStaff* pStaff = ReadStaff(other, damaged);
    ASSERT_NE(pStaff, nullptr);
    EXPECT_TRUE(pStaff->GetLongChunks().empty());
    const std::vector<CNoteChunk*> notes = NotesOf(pStaff);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0]->GetTie(kTieOutgoing), nullptr);
}

TEST_F(TieTest, AFileWithASelfTieAndARingOfTwoTiesLoadsWithoutThem)
{
    CNoteChunk* pA = NoteAt(0, 2000);
    CNoteChunk* pB = NoteAt(0, 16000);
    CNoteChunk* pC = NoteAt(1, 2000);
    // A to B and B back to A form a ring, and the third tie joins C to itself. The helper builds
    // them directly, as TieToNote refuses to tie a note to itself.
    CTieChunkData* pAB = Tie(pA, pB);
    CTieChunkData* pBA = Tie(pB, pA);
    CTieChunkData* pSelf = Tie(pC, pC);
    ASSERT_NE(pBA, nullptr);
    ASSERT_NE(pSelf, nullptr);
    // The walks end in memory too.
    EXPECT_FALSE(pAB->IsInTieChain(pC, 0));
    // A walk that followed the links without noticing its return would not end on these shapes.
    EXPECT_FALSE(pSelf->IsInTieChain(pA, 0));
    EXPECT_TRUE(pBA->IsInTieChain(pB, 1));
    const chunktest::Bytes bytes = ScoreFile();

    scoretest::TestScoreDocument other;
    CStaff* pStaff = ReadStaff(other, bytes);
    ASSERT_NE(pStaff, nullptr);
    const std::vector<CNoteChunk*> notes = NotesOf(pStaff);
    ASSERT_EQ(notes.size(), 3u);
    CNoteChunk* pA2 = notes[0];
    CNoteChunk* pB2 = notes[1];
    CNoteChunk* pC2 = notes[2];
    // The self tie and the tie read second in the ring are gone.
    ASSERT_EQ(pStaff->GetLongChunks().size(), 1u);
    auto* pKept = dynamic_cast<CTieChunkData*>(pStaff->GetLongChunks()[0]);
    ASSERT_NE(pKept, nullptr);
    // The tie from A to B was made first and stays; the one that would close the ring is dropped.
    EXPECT_EQ(pKept->GetFirstNote(), pA2);
    EXPECT_EQ(pKept->GetSecondNote(), pB2);
    EXPECT_EQ(pA2->GetTie(kTieOutgoing), pKept);
    EXPECT_EQ(pA2->GetTie(kTieIncoming), nullptr);
    EXPECT_EQ(pB2->GetTie(kTieOutgoing), nullptr);
    EXPECT_EQ(pC2->GetTie(kTieIncoming), nullptr);
    EXPECT_EQ(pC2->GetTie(kTieOutgoing), nullptr);
    for (CNoteChunk* pNote : {pA2, pB2, pC2})
        EXPECT_EQ(pKept->IsInTieChain(pNote, 0), pNote != pC2);
    EXPECT_EQ(pB2->GetPitch(false), pA2->GetPitch(true));
}

TEST_F(TieTest, ANoteTiesToAnotherUndoablyAndBelowFromTheMiddleLineDown)
{
    CNoteChunk* pA = NoteAt(0, 2000, Own(4));
    CNoteChunk* pB = NoteAt(0, 16000, Own(4));
    const int nUndo = History().UndoCount();
    // TieToNote opens its own undo group, as none is open here. It takes the direction from the
    // height of the note: Own(4) gives below, Own(5) above.
    CTieChunkData* pTie = pA->TieToNote(&T(), pB, false);
    ASSERT_NE(pTie, nullptr);
    EXPECT_EQ(History().UndoCount(), nUndo + 1);
    EXPECT_TRUE(pTie->IsBelow());
    EXPECT_EQ(pTie->GetFirstNote(), pA);
    EXPECT_EQ(pB->GetTie(kTieIncoming), pTie);
    EXPECT_EQ(pTie->GetPieces().size(), 1u);
    EXPECT_FALSE(pTie->IsHidden());

    // A second tie from the same note or into the same note: nothing, and
    // no undo group.
    CNoteChunk* pC = NoteAt(1, 2000, Own(4));
    // A already has an outgoing tie and B an incoming one, and a note holds at most one of each.
    // Tying B to itself is refused too.
    EXPECT_EQ(pA->TieToNote(&T(), pC, false), nullptr);
    EXPECT_EQ(pC->TieToNote(&T(), pB, false), nullptr);
    EXPECT_EQ(pB->TieToNote(&T(), pB, false), nullptr);
    EXPECT_EQ(History().UndoCount(), nUndo + 1);

    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pA->GetTie(kTieOutgoing), nullptr);
    EXPECT_EQ(pB->GetTie(kTieIncoming), nullptr);
    EXPECT_TRUE(Staff()->GetLongChunks().empty());
    ASSERT_TRUE(History().Redo());
    ASSERT_NE(pA->GetTie(kTieOutgoing), nullptr);
    EXPECT_EQ(pA->GetTiedNext(), pB);

    // One position above the middle line the tie bends up; a hidden one
    // stays hidden.
    CNoteChunk* pD = NoteAt(1, 9000, Own(5));
    CNoteChunk* pE = NoteAt(1, 16000, Own(5));
    CTieChunkData* pUp = pD->TieToNote(&T(), pE, true);
    ASSERT_NE(pUp, nullptr);
    EXPECT_FALSE(pUp->IsBelow());
    EXPECT_TRUE(pUp->IsHidden());
    // Without history the same at once.
    CNoteChunk* pF = NoteAt(2, 2000, Own(1));
    CNoteChunk* pG = NoteAt(2, 9000, Own(1));
    // A transaction without a history: the edit takes effect at once and cannot be undone.
    EditTransaction plain(m_doc.Document(), nullptr, &m_doc.Counter());
    CTieChunkData* pDirect = pF->CreateTie(&plain, pG, false, false);
    ASSERT_NE(pDirect, nullptr);
    // Own(1) lies below the middle line and still the tie points up, so CreateTie leaves the
    // direction to its caller; the choice by height belongs to TieToNote.
    EXPECT_FALSE(pDirect->IsBelow());
    EXPECT_EQ(pG->GetTiedPrevious(), pF);
}

// A recognised page leaves a tie over a line break as two halves: one
// without its second note at the end of a line, one without its first at
// the start of the next. Finishing the score joins them into one tie;
// halves that do not meet stay as they are.
struct TieHalvesCase
{
    // Serves as the suffix of the test name, for which GoogleTest wants unique names without
    // spaces.
    const char* name;
    int secondBar;
    std::uint32_t secondPosition;
    bool joined;
};

class TieHalvesTest : public TieTest, public ::testing::WithParamInterface<TieHalvesCase>
{
};

TEST_P(TieHalvesTest, FinishingARecognisedScoreJoinsTheHalvesOfATieOverALineBreak)
{
    const TieHalvesCase& c = GetParam();
    CNoteChunk* pA = NoteAt(0, 9000);
    CNoteChunk* pB = NoteAt(c.secondBar, 2000, c.secondPosition);
    CTieChunkData* pEnd = Tie(pA, nullptr);
    // Made empty, because Tie would enter a lone note as the first; SetNote(1, ...) then puts B on
    // the second side.
    CTieChunkData* pStart = Tie(nullptr, nullptr);
    ASSERT_TRUE(pEnd && pStart);
    pStart->SetNote(1, pB);

    m_doc.Score().FinishRecognition(nullptr);

    const std::vector<CLongChunkData*>& ties = Staff()->GetLongChunks();
    if (c.joined) {
        ASSERT_EQ(ties.size(), 1u);
        // The half at the end of the line survives and takes over B. The other half is removed
        // from the staff, so pStart must not be used in this branch.
        EXPECT_EQ(ties[0], pEnd);
        EXPECT_EQ(pEnd->GetSecondNote(), pB);
        EXPECT_EQ(pB->GetTie(kTieIncoming), pEnd);
        EXPECT_TRUE(pEnd->IsComplete());
        EXPECT_EQ(pEnd->GetPieces().size(), 2u);
    } else {
        EXPECT_EQ(ties.size(), 2u);
        EXPECT_EQ(pEnd->GetSecondNote(), nullptr);
        EXPECT_EQ(pB->GetTie(kTieIncoming), pStart);
    }
}

// Joining needs the same height and the very next bar: Own(5) against Own(4) fails on the height,
// bar 2 after bar 0 on the distance.
INSTANTIATE_TEST_SUITE_P(Cases, TieHalvesTest,
                         ::testing::Values(TieHalvesCase{"NextBarSamePitch", 1, Own(4), true},
                                           TieHalvesCase{"NextBarOtherPitch", 1, Own(5), false},
                                           TieHalvesCase{"ABarLater", 2, Own(4), false}),
                         [](const ::testing::TestParamInfo<TieHalvesCase>& info) { return info.param.name; });

} // namespace tietest
