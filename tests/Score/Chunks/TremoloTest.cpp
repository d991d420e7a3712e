// Two-note tremolos: pieces and strokes across a barline, the element
// length, creation with and without history, delete and undo, the MIDI
// group, the record and what reading makes of an incomplete tremolo.
#include "Score/Chunks/StemNoteSupport.h"

#include "MIDI/MidiNote.h"
#include "MIDI/MidiNoteGroup.h"
#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Chunks/TremoloChunk.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

using namespace bv;
using namespace stemtest;

namespace tremolotest {

// The strokes handed to the drawing context.
class StrokeContext : public chunktest::RecordingDrawContext
{
public:
    // Members stand in the order of the DrawTremoloBeams parameters, because the override fills
    // them by position. Reordering the ints would still compile and would swap values between
    // checks.
    struct Strokes
    {
        int count, length, rise, startX, clipLeft, clipRight, startPosition;
        bool down;
    };
    void DrawTremoloBeams(int count, int length, int rise, int startX, int clipLeft, int clipRight,
                          int startPosition, bool stemsDown) override
    {
        strokes.push_back({count, length, rise, startX, clipLeft, clipRight, startPosition, stemsDown});
    }
    std::vector<Strokes> strokes;
};

// The MIDI group in the test: it keeps the notes given.
class AltGroup : public CMidiNoteGroup
{
public:
    AltGroup() : CMidiNoteGroup(14, -1) {}
    // Nothing is rendered, since the tests look only at which notes the group holds.
    void Render(CMidiMeasure*) override {}
};

// The fixture adds lookups on the staff to the stem score. Tests hold an element by id rather than
// by pointer once it may have been deleted and restored.
class TremoloTest : public StemScore
{
protected:
    CStaff* Staff(int n = 0) const { return m_pPart->GetManager()->GetStaff(n); }
    CLongTremoloChunkData* Find(std::uint32_t nId) const
    {
        // The result is null both for an unknown id and for a long element of another type, so a
        // null here does not tell the two apart.
        return dynamic_cast<CLongTremoloChunkData*>(Staff()->FindLongChunkData(nId));
    }
    // The record without its frame's id.
    static chunktest::Bytes Body(CLongChunkData* pData)
    {
        EnfStreamWriter writer;
        pData->WriteChunk(writer, false);
        chunktest::Bytes bytes(writer.GetData(), writer.GetData() + writer.GetSize());
        // Bytes 6 to 9 are cut out, so two records that differ only in their own id compare equal.
        // The record must be at least ten bytes long for this.
        bytes.erase(bytes.begin() + 6, bytes.begin() + 10);
        return bytes;
    }
};

} // namespace tremolotest

using namespace tremolotest;

TEST_F(TremoloTest, StemsInTwoMeasuresGiveTwoPiecesWithTheStrokesAcrossTheBarline)
{
    // The first stem stands late in measure 0 and the second early in measure 1, so the line
    // between them has to cross one barline.
    CStemChunk* pFirst = Stem(Event(0, 0, 24000), 3);
    CStemChunk* pSecond = Stem(Event(1, 0, 6000), 3);
    // A null transaction creates the element directly, with no undo step.
    CLongTremoloChunkData* pData = CreateTremolo(nullptr, pFirst, pSecond);
    ASSERT_NE(pData, nullptr);
    EXPECT_EQ(pData->GetStrokes(), 1);
    EXPECT_EQ(pFirst->GetTremolo(), pData);
    EXPECT_EQ(pSecond->GetTremoloPartner(), pFirst);
    EXPECT_TRUE(pFirst->IsFirstInTremolo());
    ASSERT_EQ(pData->GetPieces().size(), 2u);
    CLongChunk* pLeft = pData->GetPieces()[0];
    CLongChunk* pRight = pData->GetPieces()[1];
    EXPECT_EQ(pLeft->GetMeasure(), Measure(0));
    EXPECT_EQ(pRight->GetMeasure(), Measure(1));
    EXPECT_EQ(pLeft->GetId(), pData->GetId());
    EXPECT_EQ(pRight->GetId(), pData->GetId());

    const std::int32_t x1 = pFirst->GetX(-1);
    const std::int32_t x2 = pSecond->GetX(-1);
    // Piece coordinates count from the left edge of the piece's own measure. The left piece
    // therefore ends at the bar width and the right one starts again at 0.
    EXPECT_EQ(pLeft->GetStartX(), x1);
    EXPECT_EQ(pLeft->GetEndX(), chunktest::kBarWidth);
    EXPECT_EQ(pRight->GetStartX(), 0);
    EXPECT_EQ(pRight->GetEndX(), x2);
    // The length joins what is left of the first bar to the way into the second. With a bar width
    // of 30000, x1 at 24000 and x2 at 6000 it would be 6000 + 6000 = 12000.
    EXPECT_EQ(pData->GetLength(), chunktest::kBarWidth - x1 + x2);
    EXPECT_EQ(pData->GetFirstEnd(), pFirst->GetTopExtent(true));
    EXPECT_EQ(pData->GetSecondEnd(), pSecond->GetTopExtent(true));

    // Each piece draws the whole line from the first stem, clipped to
    // itself: the strokes run on across the barline.
    pData->SetProperty(kTremoloPropertyStrokes, 3);
    StrokeContext context;
    for (CLongChunk* pPiece : {pLeft, pRight}) {
        ChunkHitRect rect;
        rect.chunk = pPiece;
        // The value is the drawn x of the piece's own left edge, so both measures are drawn as if
        // they began at 50000. That origin is what the expected numbers below are built on.
        rect.value = 50000 + pPiece->GetStartX();
        pPiece->Draw(context, rect, 0, 0);
    }
    ASSERT_EQ(context.strokes.size(), 2u);
    const auto& a = context.strokes[0];
    const auto& b = context.strokes[1];
    EXPECT_EQ(a.count, 3);
    // The left piece passes the length of the whole line, not of its own part; only the clip range
    // narrows it.
    EXPECT_EQ(a.length, pData->GetLength());
    EXPECT_EQ(a.startX, 50000 + x1);
    EXPECT_EQ(a.clipLeft, 50000 + x1);
    EXPECT_EQ(a.clipRight, 50000 + chunktest::kBarWidth);
    // Seen from the second measure, the first stem lies left of the origin by the rest of the
    // first bar. With the same sample numbers the line starts at 50000 - 6000 = 44000, while the
    // clip starts at 50000.
    EXPECT_EQ(b.startX, 50000 - (chunktest::kBarWidth - x1));
    EXPECT_EQ(b.clipLeft, 50000);
    EXPECT_EQ(b.clipRight, 50000 + x2);
    // The rise is also that of the whole line. A rise per piece would change the slope and break
    // the strokes at the barline.
    EXPECT_EQ(b.rise, pData->GetSecondEnd() - pData->GetFirstEnd());
    EXPECT_EQ(b.startPosition, pData->GetFirstEnd());
    EXPECT_FALSE(b.down);

    // No handles, no tool, no voice of the piece; the hit band is fixed.
    HitRectPool pool;
    PoolIndexList list;
    pRight->BuildHitRect(pool, 1000, 0, list, 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(pool[list[0]].left, 1000);
    EXPECT_EQ(pool[list[0]].right, 1000 + x2);
    EXPECT_EQ(pool[list[0]].bottom, 0x801000);
    // The piece lives on after this local pool, so its rectangles are given back before the pool
    // goes out of scope.
    pRight->ReleaseHitRects();
    EXPECT_EQ(pRight->GetKindTool(nullptr), 0);
    EXPECT_EQ(pRight->GetVoice(), -1);
}

TEST_F(TremoloTest, InOneMeasureTheLengthIsTheDistanceButAtLeastOne)
{
    struct Case
    {
        const char* what;
        std::int32_t first;
        std::int32_t second;
    };
    // The second case puts both stems at the same x, which gives a distance of 0 and tests the
    // lower limit.
    const Case cases[] = {{"apart", 3000, 20000}, {"at one x", 9000, 9000}};
    for (const Case& c : cases) {
        CStemChunk* pFirst = Stem(Event(2, 0, c.first), 3);
        // For equal positions the second stem is made on the first stem's own vertical event
        // instead of asking for another event at that x.
        CStemChunk* pSecond = Stem(c.first == c.second ? pFirst->GetVerticalEvent() : Event(2, 0, c.second), 3);
        ASSERT_NE(pSecond, nullptr) << c.what;
        CLongTremoloChunkData* pData = CreateTremolo(nullptr, pFirst, pSecond);
        ASSERT_NE(pData, nullptr) << c.what;
        ASSERT_EQ(pData->GetPieces().size(), 1u) << c.what;
        const CLongChunk* pPiece = pData->GetPieces()[0];
        EXPECT_EQ(pPiece->GetRawSpanBefore(), 0) << c.what;
        EXPECT_EQ(pPiece->GetRawSpanAfter(), 0) << c.what;
        const std::int32_t nDistance = pSecond->GetX(-1) - pFirst->GetX(-1);
        // Distances below 2 all expect 1: a distance of 0 gives 1, and so does 1 itself. Larger
        // distances are taken unchanged.
        EXPECT_EQ(pData->GetLength(), nDistance < 2 ? 1 : nDistance) << c.what;
        // Deleting the element leaves the stems in the measure, so they can still be asked for
        // their links afterwards.
        ASSERT_TRUE(pData->Delete(nullptr, 0)) << c.what;
        EXPECT_EQ(pFirst->GetTremolo(), nullptr) << c.what;
        EXPECT_EQ(pSecond->GetTremolo(), nullptr) << c.what;
    }
}

TEST_F(TremoloTest, DeletingATremoloAndUndoingRestoresItsStemsAndStrokeCount)
{
    CStemChunk* pFirst = Stem(Event(0, 0, 4000), 3);
    CStemChunk* pSecond = Stem(Event(0, 0, 20000), 3);
    // Each Begin and End pair makes one undo step. This test records three, in the order creation,
    // stroke change, deletion, and the undo calls further down rely on that order.
    T().Begin(0);
    CLongTremoloChunkData* pData = CreateTremolo(&T(), pFirst, pSecond);
    T().End();
    ASSERT_NE(pData, nullptr);
    const std::uint32_t nId = pData->GetId();
    T().Begin(0);
    pData->ChangePropertyAt(&T(), kTremoloPropertyStrokes, 3);
    T().End();
    EXPECT_EQ(pData->GetProperty(kTremoloPropertyStrokes), 3);

    T().Begin(0);
    EXPECT_TRUE(pData->Delete(&T(), 0));
    T().End();
    EXPECT_EQ(Find(nId), nullptr);
    EXPECT_EQ(pFirst->GetTremolo(), nullptr);
    EXPECT_EQ(pSecond->GetTremolo(), nullptr);
    // The element is gone from the staff by now; this checks that its piece has left the measure
    // too.
    EXPECT_EQ(Measure(0)->FindChunkByTag(EnfTag("tre~")), nullptr);

    ASSERT_TRUE(History().Undo());
    // The element is looked up again by id, since the pointer from before the deletion is no
    // longer used. The stems were never deleted, so their old pointers still serve for comparison.
    CLongTremoloChunkData* pBack = Find(nId);
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetStrokes(), 3);
    EXPECT_EQ(pBack->GetFirstStem(), pFirst);
    EXPECT_EQ(pBack->GetSecondStem(), pSecond);
    EXPECT_EQ(pFirst->GetTremolo(), pBack);
    EXPECT_EQ(pBack->GetPieces().size(), 1u);

    // Undoing the creation leaves neither the element nor the links.
    ASSERT_TRUE(History().Redo());
    // The redo has deleted the element again, so three undos follow: the first restores it with 3
    // strokes, the second takes the count back to 1, the third removes the creation.
    ASSERT_TRUE(History().Undo());
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(Find(nId)->GetStrokes(), 1);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(Find(nId), nullptr);
    EXPECT_EQ(pSecond->GetTremolo(), nullptr);
}

TEST_F(TremoloTest, ATremoloMadeWithoutHistoryEqualsARecordedOne)
{
    CStemChunk* pFirst = Stem(Event(0, 0, 4000), 3);
    CStemChunk* pSecond = Stem(Event(1, 0, 2000), 3);
    // The id counter is saved so that the second creation can start from the same value and draw
    // the same ids.
    const UINT nStart = m_doc.Counter();
    T().Begin(0);
    CLongTremoloChunkData* pRecorded = CreateTremolo(&T(), pFirst, pSecond);
    T().End();
    ASSERT_NE(pRecorded, nullptr);
    // The bytes, id, piece count and length are copied out now, because the undo below removes the
    // recorded element.
    const chunktest::Bytes recorded = Body(pRecorded);
    // Pieces are never stored.
    EXPECT_TRUE(chunktest::RecordOf(*pRecorded->GetFirstPiece()).empty());
    const std::uint32_t nRecordedId = pRecorded->GetId();
    const std::size_t nPieces = pRecorded->GetPieces().size();
    const std::int32_t nLength = pRecorded->GetLength();
    // The undo frees the stems, so the same pair can be joined a second time.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pFirst->GetTremolo(), nullptr);

    m_doc.Counter() = nStart;
    // This transaction has no history but still draws ids from the document's counter, which was
    // just set back. Without that reset the ids would differ.
    EditTransaction plain(m_doc.Document(), nullptr, &m_doc.Counter());
    CLongTremoloChunkData* pDirect = CreateTremolo(&plain, pFirst, pSecond);
    ASSERT_NE(pDirect, nullptr);
    EXPECT_EQ(pDirect->GetId(), nRecordedId);
    EXPECT_EQ(Body(pDirect), recorded);
    EXPECT_EQ(pDirect->GetFirstStem(), pFirst);
    EXPECT_EQ(pDirect->GetSecondStem(), pSecond);
    // Pieces are not part of the record, so equal bytes say nothing about them; their count and
    // the length are compared separately.
    EXPECT_EQ(pDirect->GetPieces().size(), nPieces);
    EXPECT_EQ(pDirect->GetLength(), nLength);
    EXPECT_EQ(pSecond->GetTremolo(), pDirect);
}

TEST_F(TremoloTest, AChordAgainstASingleNoteSendsTheChordsLastNoteToTheMidiGroup)
{
    std::vector<AltGroup*> groups;
    // The factory gives each tremolo a test group and remembers it. The call returns the factory
    // that was set before, which is kept to be put back at the end.
    const MidiAltTremoloFactory previous = SetMidiAltTremoloFactory([&groups](CLongTremoloChunkData*) {
        groups.push_back(new AltGroup());
        return groups.back();
    });
    // MIDI is switched on before the part is made, and the measure is then required to have a MIDI
    // measure for the notes to attach to.
    m_doc.EnableMidi();
    CPart* pPart = scoretest::MakePart(m_doc, 1, 1);
    CMeasure* pMeasure = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
    ASSERT_NE(pMeasure->GetMidiMeasure(), nullptr);
    auto midiOf = [pMeasure](CNoteChunk* pNote) {
        // A note that already has a MIDI partner keeps it; a new one is made only where none
        // exists.
        if (!pNote->GetMidiNote()) {
            auto* pMidiNote = new CMidiNote(-1, 60, 85, 0, 120);
            pMidiNote->AttachToMeasure(pMeasure->GetMidiMeasure());
            pNote->SetMidiPartner(pMidiNote);
        }
        return pNote->GetMidiNote();
    };
    CStemChunk* pChord = Stem(InsertVerticalEvent(nullptr, pMeasure, 3000), 3);
    CMidiNote* pLow = midiOf(Note(pChord, Own(0)));
    CMidiNote* pTop = midiOf(Note(pChord, Own(4)));
    // The expectations below depend on the note at Own(4) being the chord's last, so this is
    // settled first.
    ASSERT_EQ(pChord->GetLastNote()->GetMidiNote(), pTop);
    CStemChunk* pSingle = Stem(InsertVerticalEvent(nullptr, pMeasure, 20000), 3);
    CMidiNote* pOne = midiOf(Note(pSingle, Own(2)));

    CLongTremoloChunkData* pData = CreateTremolo(nullptr, pChord, pSingle);
    ASSERT_NE(pData, nullptr);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(pData->GetMidiAltTremolo(), groups[0]);
    // The group's notes are copied into a vector on each call, so every check sees the current
    // state and can compare order as well as content.
    auto notes = [&groups] {
        return std::vector<CMidiNote*>(groups[0]->GetNotes().begin(), groups[0]->GetNotes().end());
    };
    // One note per stem is expected, first stem before second; the chord's lower note stays out.
    EXPECT_EQ(notes(), (std::vector<CMidiNote*>{pTop, pOne}));
    // The stems' performance update sends the same pair again.
    pData->UpdatePerformance();
    EXPECT_EQ(notes(), (std::vector<CMidiNote*>{pTop, pOne}));
    const std::vector<CMidiNote*> sent = notes();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), pLow), 0);
    // A detached stem takes all its notes out of the group.
    ASSERT_TRUE(pData->DetachChunk(pChord));
    EXPECT_EQ(notes(), (std::vector<CMidiNote*>{pOne}));
    // With only one stem left there is no pair to play, so the update also removes the remaining
    // stem's note.
    pData->UpdatePerformance();
    EXPECT_TRUE(notes().empty());
    // The installed factory refers to the local list of groups, so it must not stay set after this
    // test.
    SetMidiAltTremoloFactory(previous);
}

TEST_F(TremoloTest, TheRecordReadsBackAndAnIncompleteTremoloIsDroppedOnLoad)
{
    CStemChunk* pFirst = Stem(Event(0, 0, 4000), 3);
    CStemChunk* pSecond = Stem(Event(1, 0, 2000), 3);
    CStemChunk* pLone = Stem(Event(2, 0, 2000), 3);
    CLongTremoloChunkData* pData = CreateTremolo(nullptr, pFirst, pSecond);
    ASSERT_NE(pData, nullptr);
    pData->SetProperty(kTremoloPropertyStrokes, 4);
    // One stem only, as after pasting one stem of a tremolo.
    const std::uint32_t nHalfId = NewId();
    // The element is made bare on the staff and given a single stem by hand, because CreateTremolo
    // takes two stems.
    ASSERT_TRUE(CreateLongChunkData(Staff(), EnfTag("tre-"), nHalfId, 0));
    CLongTremoloChunkData* pHalf = Find(nHalfId);
    ASSERT_NE(pHalf, nullptr);
    ASSERT_TRUE(pHalf->AttachChunk(pLone));
    EXPECT_FALSE(pHalf->IsComplete());
    EXPECT_TRUE(pHalf->IsHidden());
    {
        // The missing stem is written as id 0.
        EnfStreamWriter writer;
        pHalf->WriteChunk(writer, false);
        auto objects = chunktest::ReadRecords(
            chunktest::Bytes(writer.GetData(), writer.GetData() + writer.GetSize()), 586);
        ASSERT_EQ(objects.size(), 1u);
        const auto& rows = objects[0]->GetLinkedIdRows();
        ASSERT_GT(rows.size(), 2u);
        // The row holds the two stem ids in order, so a lone stem fills the first place and leaves
        // 0 in the second.
        EXPECT_EQ(rows[2], (CScoreObject::IdRow{pLone->GetId(), 0}));
    }

    EnfStreamWriter file;
    ASSERT_TRUE(m_doc.Score().WriteEnf(file));
    chunktest::Bytes bytes(file.GetData(), file.GetData() + file.GetSize());
    // The score is read into a separate document, so everything found there is a new object and
    // has to be reached through the staff, not through the old pointers.
    scoretest::TestScoreDocument other;
    auto pReader = EnfStreamReader::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_TRUE(other.Score().OpenEnf(other.Document(), *pReader));
    CStaff* pStaff = other.Score().GetPart(0)->GetManager()->GetStaff(0);
    // The source staff holds two tremolos, the full one and the half one; only one may remain
    // after loading.
    ASSERT_EQ(pStaff->GetLongChunks().size(), 1u);
    auto* pCopy = dynamic_cast<CLongTremoloChunkData*>(pStaff->GetLongChunks()[0]);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetStrokes(), 4);
    ASSERT_NE(pCopy->GetFirstStem(), nullptr);
    ASSERT_NE(pCopy->GetSecondStem(), nullptr);
    EXPECT_EQ(pCopy->GetFirstStem()->GetTremolo(), pCopy);
    EXPECT_EQ(pCopy->GetFirstStem()->GetMeasure(), pStaff->GetMeasure(0));
    EXPECT_EQ(pCopy->GetSecondStem()->GetMeasure(), pStaff->GetMeasure(1));
    // Since pieces are not stored, these two were built during loading from the measures of the
    // two stems.
    EXPECT_EQ(pCopy->GetPieces().size(), 2u);
    // The lone stem of the dropped tremolo is left without one.
    std::vector<CMeasureChunk*> events;
    // The lone stem has no pointer in the new document, so it is found through the single event of
    // measure 2 and the voice it had in the source.
    pStaff->GetMeasure(2)->CollectVerticalEvents(events);
    ASSERT_EQ(events.size(), 1u);
    auto* pEvent = dynamic_cast<CVerticalEventChunk*>(events[0]);
    ASSERT_NE(pEvent, nullptr);
    auto* pLoneCopy = dynamic_cast<CStemChunk*>(pEvent->GetVoiceChunk(pLone->GetVoice()));
    ASSERT_NE(pLoneCopy, nullptr);
    EXPECT_EQ(pLoneCopy->GetTremolo(), nullptr);
}

TEST_F(TremoloTest, LinkingTakesEachStemOnceWhateverTheStoredIdsRepeat)
{
    CStemChunk* pStem = Stem(Event(0, 0, 4000), 3);
    // The record is written field by field in the order the reader expects. The same stem id
    // stands in both stem places, and the last byte is the stroke count, 2.
    const chunktest::Bytes record = chunktest::MakeRecord("tre-", 900, [&](EnfStreamWriter& writer) {
        writer.WriteU32(Staff()->GetId());
        writer.WriteU32(0);
        writer.WriteU32(0);
        writer.WriteU8(0);
        writer.WriteU32(pStem->GetId());
        writer.WriteU32(pStem->GetId());
        writer.WriteU8(2);
    });
    auto objects = chunktest::ReadRecords(record, 586);
    ASSERT_EQ(objects.size(), 1u);
    auto* pData = dynamic_cast<CLongTremoloChunkData*>(objects[0].get());
    ASSERT_NE(pData, nullptr);
    EXPECT_EQ(pData->GetStrokes(), 2);
    EnfIdMap ids{{pStem->GetId(), pStem}};
    // Reading leaves only ids; this call turns them into pointers through the map. The repeated id
    // is taken once, so the second place stays empty instead of pointing at the same stem.
    pData->ResolveIds(ids);
    EXPECT_EQ(pData->GetMembers(), (std::vector<CChunk*>{pStem}));
    EXPECT_EQ(pData->GetFirstStem(), pStem);
    EXPECT_EQ(pData->GetSecondStem(), nullptr);
    EXPECT_EQ(pStem->GetTremolo(), pData);
    // Incomplete: dropped like a tie without its second note; the stem
    // forgets it.
    objects[0].release();
    // The smart pointer has given up the object before this call, so it will not delete it as
    // well. Afterwards only the stem is read, not pData.
    EXPECT_TRUE(pData->DiscardIfIncomplete(nullptr));
    EXPECT_EQ(pStem->GetTremolo(), nullptr);
}
