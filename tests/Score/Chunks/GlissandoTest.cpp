// Glissandi: binding to the two notes, the pieces from stem to stem and the
// line they draw, deletion with undo, following the notes' staff, pasting
// with and without the end note, the record through a score file (a
// glissando that lost a note is written with 0 and dropped on reading), and
// what the MIDI performance group is handed.
#include "StemNoteSupport.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiNoteGroup.h"
#include "Score/Chunks/GlissandoChunk.h"
#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Model/Score.h"

#include <algorithm>
#include <memory>

namespace glissandotest {

using namespace bv;
using namespace stemtest;

// What the pieces hand to the line routine.
class LineRecorder : public chunktest::RecordingDrawContext
{
public:
    // The fields stand in the order in which DrawGlissando receives its arguments, because the
    // override fills them by position. Reordering them would swap values without a compile error.
    struct Line
    {
        int startX, startY, endX, endY, left, right;
    };
    void DrawGlissando(int startX, int startFinePosition, int endX, int endFinePosition, int segmentLeft,
                       int segmentRight) override
    {
        lines.push_back({startX, startFinePosition, endX, endFinePosition, segmentLeft, segmentRight});
    }
    // Grows by one entry for each call and is not emptied between draws, so a test that wants to
    // see the effect of a later draw clears it first.
    std::vector<Line> lines;
};

// Puts single notes on events of their own and joins two of them by a glissando. The notes, stems
// and staves belong to the score that the base fixture sets up, so the pointers handed out here
// are not owned by the tests.
class GlissandoTest : public StemScore
{
protected:
    CStaff* Staff(int n = 0) const { return m_pPart->GetManager()->GetStaff(n); }

    // A note on a new stem of its own event.
    CNoteChunk* NoteAt(int nBar, int nStaff, std::int32_t nPosition, std::uint32_t nPitch)
    {
        // Works from the inside out: the event fixes bar, staff and position, the stem hangs on it
        // and the note on the stem. Separate events give the two ends of a glissando different x
        // positions.
        return Note(Stem(Event(nBar, nStaff, nPosition)), nPitch);
    }

    // A glissando from one note to the other, made without undo.
    CGlissChunkData* Join(CNoteChunk* pStart, CNoteChunk* pEnd, CStaff* pStaff = nullptr)
    {
        // The id is drawn first because the creating call reports just success or failure. The new
        // element is then fetched from the same staff by that id.
        const std::uint32_t nId = NewId();
        EXPECT_TRUE(CreateLongChunkData(pStaff ? pStaff : Staff(), EnfTag("gli-"), nId, 0));
        auto* pData = dynamic_cast<CGlissChunkData*>((pStaff ? pStaff : Staff())->FindLongChunkData(nId));
        // A fatal assertion cannot be used in a function that returns a value, so the check is a
        // plain expectation and the pointer is tested again before use. Callers can therefore get
        // null.
        EXPECT_NE(pData, nullptr);
        if (pData) {
            // Neither call names a role, so the order counts: the start note goes in first and the
            // end note second. The tests that use Join expect exactly these roles.
            pData->AddMember(nullptr, pStart);
            pData->AddMember(nullptr, pEnd);
        }
        return pData;
    }

    // Writes the whole score and copies the bytes out, since the writer and its buffer end with
    // this function.
    chunktest::Bytes ScoreBytes()
    {
        EnfStreamWriter file;
        EXPECT_TRUE(m_doc.Score().WriteEnf(file));
        return chunktest::Bytes(file.GetData(), file.GetData() + file.GetSize());
    }
};

TEST_F(GlissandoTest, TheNotesRecordTheGlissandoAndThePiecesRunFromStemToStem)
{
    // The notes lie in bars 0 and 1, so the glissando crosses a bar line and needs two pieces, one
    // for each measure.
    CNoteChunk* pStart = NoteAt(0, 0, 8000, Own(2));
    CNoteChunk* pEnd = NoteAt(1, 0, 20000, Own(6));
    CGlissChunkData* pData = Join(pStart, pEnd);
    ASSERT_NE(pData, nullptr);
    EXPECT_EQ(pData->GetStartNote(), pStart);
    EXPECT_EQ(pData->GetEndNote(), pEnd);
    // The link is held on both sides: the element knows its notes, and each note keeps the element
    // under the tie side of its role, outgoing at the start and incoming at the end.
    EXPECT_EQ(pStart->GetTie(kGlissandoOutgoing), pData);
    EXPECT_EQ(pEnd->GetTie(kGlissandoIncoming), pData);
    EXPECT_TRUE(pData->IsComplete());

    ASSERT_EQ(pData->GetPieces().size(), 2u);
    CLongChunk* pFirst = pData->GetPieces()[0];
    CLongChunk* pLast = pData->GetPieces()[1];
    EXPECT_EQ(pFirst->GetId(), pData->GetId());
    EXPECT_EQ(pLast->GetId(), pData->GetId());
    // The outer edges of the pieces are the x positions of the two stems, not of the heads. The
    // room for the heads is taken off later, when the line is drawn.
    EXPECT_EQ(pFirst->GetStartX(), pStart->GetChordStem()->GetX(-1));
    EXPECT_EQ(pLast->GetEndX(), pEnd->GetChordStem()->GetX(-1));
    EXPECT_EQ(pFirst->GetRawSpanAfter(), pLast->GetEndX());
    // The last piece counts from the left edge of its own measure, so its end x is its whole
    // share. With a first piece from 30 to 100 and a last one ending at 40, the length is 70 + 40
    // = 110.
    EXPECT_EQ(pData->GetLength(), pFirst->GetEndX() - pFirst->GetStartX() + pLast->GetEndX());

    // A glissando has no handles and takes no tool.
    EXPECT_FALSE(pFirst->CanApplyTool(nullptr, kToolModeSelect | kToolModeDelete, 0, true));
    EXPECT_EQ(pFirst->GetKindTool(nullptr), 0);
    DisplayItemPool items;
    PoolIndexList list;
    pFirst->BuildDisplayItems(items, list, ChunkHitRect{});
    EXPECT_TRUE(list.empty());
    // Selecting a piece selects the element.
    pLast->Select();
    EXPECT_TRUE(pData->IsSelected());
}

TEST_F(GlissandoTest, OnReadingANoteSideTakesOneGlissandoAndNoneThatDoesNotListIt)
{
    // Both ends go through the same steps in mirror image: the start uses the outgoing tie and
    // entry 0 of the element's row, the end uses the incoming tie and entry 1.
    for (const bool bStart : {true, false}) {
        SCOPED_TRACE(bStart ? "start" : "end");
        CNoteChunk* pNote = NoteAt(0, 0, 2000, Own(4));
        const int nSide = bStart ? kGlissandoOutgoing : kGlissandoIncoming;
        // Two records list the note at the same end; the note's own record
        // names a third, which does not list it.
        auto first = std::make_unique<CGlissChunkData>(NewId());
        auto second = std::make_unique<CGlissChunkData>(NewId());
        auto unlisting = std::make_unique<CGlissChunkData>(NewId());
        for (CGlissChunkData* pData : {first.get(), second.get(), unlisting.get()})
            pData->LinkedIdRow(2).assign(2, 0);
        // The row was sized to two zero entries before this, since writing by index needs the
        // entries to exist. The third element keeps both zeros and so names no note at all.
        for (CGlissChunkData* pData : {first.get(), second.get()})
            pData->LinkedIdRow(2)[bStart ? 0 : 1] = pNote->GetId();
        // The note's row holds four entries and is indexed by tie side, so it is sized before the
        // one entry for this side is set. The other three stay 0.
        pNote->LinkedIdRow(1).assign(4, 0);
        pNote->LinkedIdRow(1)[static_cast<std::size_t>(nSide)] = unlisting->GetId();
        for (CGlissChunkData* pData : {first.get(), second.get(), unlisting.get()}) {
            // Links are offered in both directions, with the element first in the list going
            // first. That order decides the outcome: the first element that lists the note takes
            // the side, and later ones find it occupied.
            pNote->Link(pData);
            pData->Link(pNote);
        }
        EXPECT_EQ(pNote->GetTie(nSide), first.get());
        EXPECT_EQ(bStart ? first->GetStartNote() : first->GetEndNote(), pNote);
        // The second element does list the note but came too late, so its end must stay empty. If
        // it kept the note, two elements would claim one tie side.
        EXPECT_EQ(bStart ? second->GetStartNote() : second->GetEndNote(), nullptr);
        // Deleting any of them leaves nothing pointing at it.
        unlisting.reset();
        // Neither of the two elements destroyed so far was bound to the note, so their going must
        // not clear the tie that belongs to the first.
        second.reset();
        EXPECT_EQ(pNote->GetTie(nSide), first.get());
        // This one is bound, so its destructor has to clear the note's tie. The note lives on in
        // the score and would otherwise point at freed memory.
        first.reset();
        EXPECT_EQ(pNote->GetTie(nSide), nullptr);
    }
}

TEST_F(GlissandoTest, TheLineRunsFromHeadToHeadAcrossThePieces)
{
    CNoteChunk* pStart = NoteAt(0, 0, 8000, Own(2));
    CNoteChunk* pEnd = NoteAt(1, 0, 20000, Own(6));
    CGlissChunkData* pData = Join(pStart, pEnd);
    ASSERT_EQ(pData->GetPieces().size(), 2u);
    // Offset factors by the heads' sides of their stems.
    struct FactorCase
    {
        bool startLeft, endLeft;
        double start, end;
    };
    // A start head left of its stem ends at the stem, so the line begins 0.3 head widths after it.
    // A head on the right adds its own width, giving 1.3. At the end note the two values change
    // places.
    for (const FactorCase& c : {FactorCase{true, true, 0.3, 1.3}, FactorCase{false, false, 1.3, 0.3}}) {
        pStart->SetLeftOfStem(c.startLeft);
        pEnd->SetLeftOfStem(c.endLeft);
        // The factors are read after a new layout, which takes in the sides just set on the notes.
        pData->Layout();
        EXPECT_DOUBLE_EQ(pData->GetStartFactor(), c.start);
        EXPECT_DOUBLE_EQ(pData->GetEndFactor(), c.end);
    }
    // The last case of the loop left both heads on the right. The positions checked below assume
    // 0.3 at the start and 1.3 at the end, so both heads go back to the left.
    pStart->SetLeftOfStem(true);
    pEnd->SetLeftOfStem(true);
    pData->Layout();

    const std::int32_t h = GlissandoHeadWidth(pStart);
    // With a head width of 0 the factors would drop out of the sums below, and wrong ones would go
    // unnoticed.
    ASSERT_GT(h, 0);
    const std::int32_t nLength = pData->GetLength();
    LineRecorder context;
    const std::int32_t nFirstLeft = 1000;
    const std::int32_t nSecondLeft = 5000;
    ChunkHitRect rect;
    // The value field carries the x at which the piece's left edge is drawn. The two pieces get
    // unrelated values, 1000 and 5000, to show that each works out the line from its own edge.
    rect.value = nFirstLeft;
    pData->GetPieces()[0]->Draw(context, rect, 0, 0);
    rect.value = nSecondLeft;
    pData->GetPieces()[1]->Draw(context, rect, 0, 0);
    ASSERT_EQ(context.lines.size(), 2u);
    const auto& first = context.lines[0];
    const auto& second = context.lines[1];
    // The whole element's line, each piece clipped to its own span.
    EXPECT_EQ(first.startX, std::lround(nFirstLeft + h * 0.3));
    // With a head width of 100 and a length of 900, the line runs from 1000 + 30 = 1030 to 1000 +
    // 900 - 130 = 1770. That is past the right edge of the first piece, which is why the clip
    // bounds are passed along.
    EXPECT_EQ(first.endX, std::lround(nFirstLeft + nLength - h * 1.3));
    EXPECT_EQ(first.left, nFirstLeft);
    EXPECT_EQ(first.right, nFirstLeft + pData->GetPieces()[0]->GetEndX() - pData->GetPieces()[0]->GetStartX());
    // The second piece steps back by the span that lies before it. With 300 before it and a head
    // width of 100, the line starts at 5000 + 30 - 300 = 4730, left of the piece's own edge.
    EXPECT_EQ(second.startX, std::lround(nSecondLeft + h * 0.3 - pData->GetPieces()[1]->GetRawSpanBefore()));
    // Compares the ends relative to the right edges, as the pieces have different origins. If 400
    // follow the first piece, its line ends 270 past its edge, and the second one's ends 270 - 400
    // = -130, which is 1.3 widths of 100 before the stem.
    EXPECT_EQ(second.endX - second.right, first.endX - first.right - pData->GetPieces()[0]->GetRawSpanAfter());
    // Heights are counted in 256 units to a staff position and lie 256 below the position's
    // multiple. Both pieces pass the same two heights, so the slope does not break at the bar
    // line.
    EXPECT_EQ(first.startY, static_cast<int>(Own(2)) * 256 - 256);
    EXPECT_EQ(first.endY, static_cast<int>(Own(6)) * 256 - 256);
    EXPECT_EQ(second.startY, first.startY);
    EXPECT_EQ(second.endY, first.endY);

    // The hit rectangle: the span at 0x801000 without height.
    HitRectPool pool;
    PoolIndexList rects;
    pData->GetPieces()[0]->BuildHitRect(pool, 100, 0, rects, 0);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(pool[rects[0]].left, 100 + pData->GetPieces()[0]->GetStartX());
    EXPECT_EQ(pool[rects[0]].top, 0x801000);
    EXPECT_EQ(pool[rects[0]].bottom, 0x801000);
    // The pool is a local of this test while the piece lives on in the score, so the piece gives
    // its rectangles back while the pool still exists.
    pData->GetPieces()[0]->ReleaseHitRects();

    // Without its end note a piece draws nothing.
    pData->DetachNote(pEnd);
    // The recorder still holds the two lines from above. Without clearing it, the check for an
    // empty list would fail whatever the piece does.
    context.lines.clear();
    pData->GetPieces()[0]->Draw(context, rect, 0, 0);
    EXPECT_TRUE(context.lines.empty());
}

TEST_F(GlissandoTest, DeletingAndUndoingRestoresBothNotesInTheirRoles)
{
    CNoteChunk* pStart = NoteAt(0, 0, 8000, Own(2));
    CNoteChunk* pEnd = NoteAt(0, 0, 20000, Own(-3));
    CGlissChunkData* pData = Join(pStart, pEnd);
    // The element is found again through its id after the deletion and after the undo. The old
    // pointer is not used once Delete has run.
    const std::uint32_t nId = pData->GetId();

    // No undo group is opened here, so Delete makes its own. That is why the history holds exactly
    // one group, carrying the name of a glissando deletion.
    EXPECT_TRUE(pData->Delete(&T(), 0));
    ASSERT_EQ(History().Count(), 1);
    EXPECT_EQ(History().GetGroup(0)->GetNameId(), kUndoDeleteGlissando);
    EXPECT_EQ(Staff()->FindLongChunkData(nId), nullptr);
    EXPECT_EQ(pStart->GetTie(kGlissandoOutgoing), nullptr);
    EXPECT_EQ(pEnd->GetTie(kGlissandoIncoming), nullptr);

    ASSERT_TRUE(History().Undo());
    auto* pBack = dynamic_cast<CGlissChunkData*>(Staff()->FindLongChunkData(nId));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetStartNote(), pStart);
    EXPECT_EQ(pBack->GetEndNote(), pEnd);
    EXPECT_EQ(pStart->GetTie(kGlissandoOutgoing), pBack);
    EXPECT_EQ(pEnd->GetTie(kGlissandoIncoming), pBack);
    // Both notes lie in bar 0, so the restored element has one piece, unlike the glissandi across
    // a bar line in the other tests.
    EXPECT_EQ(pBack->GetPieces().size(), 1u);

    // A note that goes leaves the glissando without a dangling link.
    pEnd->DeleteNow();
    EXPECT_EQ(pBack->GetEndNote(), nullptr);
    EXPECT_FALSE(pBack->IsComplete());
    // An element that has lost an end must still be deletable, here without undo, and must free
    // the note that remains.
    EXPECT_TRUE(pBack->Delete(nullptr, 0));
    EXPECT_TRUE(Staff()->GetLongChunks().empty());
    EXPECT_EQ(pStart->GetTie(kGlissandoOutgoing), nullptr);
}

TEST_F(GlissandoTest, FollowingTheStaffMovesTheElementWithBothNotesOrDeletesItWhenTheyPart)
{
    struct Case
    {
        const char* what;
        bool moveStart;
        bool moveEnd;
        bool kept;
        // Read just for the cases that keep the element; the -1 entries are placeholders for those
        // that delete it.
        int staff;
    };
    const Case cases[] = {
        {"both notes stay", false, false, true, 0},
        {"the end note moves to another staff", false, true, false, -1},
        {"the start note moves to another staff", true, false, false, -1},
        {"both notes move to the other staff", true, true, true, 1},
    };
    std::int32_t nAt = 1000;
    for (const Case& c : cases) {
        // Each case on events of its own.
        nAt += 6000;
        CNoteChunk* pStart = NoteAt(0, 0, nAt, Own(2));
        CNoteChunk* pEnd = NoteAt(0, 0, nAt + 3000, Own(4));
        CGlissChunkData* pData = Join(pStart, pEnd);
        const std::uint32_t nId = pData->GetId();
        // The moves of the notes and the reaction of the glissando share one undo group, so the
        // single Undo below takes all of them back together.
        T().Begin(0);
        if (c.moveStart)
            pStart->ChangeStem(&T(), Stem(Event(0, 1, nAt)));
        if (c.moveEnd)
            pEnd->ChangeStem(&T(), Stem(Event(0, 1, nAt + 3000)));
        // Has to run after the stems have changed, because it compares the staves on which the two
        // notes now stand.
        pData->FollowStaff(&T());
        T().End();
        CLongChunkData* pOn0 = Staff(0)->FindLongChunkData(nId);
        CLongChunkData* pOn1 = Staff(1)->FindLongChunkData(nId);
        EXPECT_EQ(pOn0 != nullptr || pOn1 != nullptr, c.kept) << c.what;
        // The pointer is compared, not just the id: an element that changes staff stays the same
        // object and is handed from one staff's list to the other.
        if (c.kept)
            EXPECT_EQ(c.staff == 0 ? pOn0 : pOn1, pData) << c.what;
        else
            EXPECT_EQ(pStart->GetTie(kGlissandoOutgoing), nullptr) << c.what;

        // Undo brings the glissando back on the first staff.
        if (c.moveStart || c.moveEnd) {
            ASSERT_TRUE(History().Undo()) << c.what;
            auto* pBack = dynamic_cast<CGlissChunkData*>(Staff(0)->FindLongChunkData(nId));
            ASSERT_NE(pBack, nullptr) << c.what;
            EXPECT_EQ(pBack->GetStartNote(), pStart) << c.what;
            EXPECT_EQ(pBack->GetEndNote(), pEnd) << c.what;
            EXPECT_EQ(Staff(1)->FindLongChunkData(nId), nullptr) << c.what;
        }
        // Clears the staff without undo so that the next case starts with no glissando on it.
        Staff(0)->DeleteLongChunks(nullptr);
    }
}

TEST_F(GlissandoTest, APastedGlissandoBindsTheCopiesOfTheNotesThatWerePasted)
{
    CNoteChunk* pStart = NoteAt(0, 0, 4000, Own(2));
    CNoteChunk* pEnd = NoteAt(0, 0, 12000, Own(4));
    CGlissChunkData* pSource = Join(pStart, pEnd);
    // The copies are made by hand in bar 1 of the second staff. PasteInto does not copy notes
    // itself here; it finds them through the map that links a source id to its copy.
    CNoteChunk* pStartCopy = NoteAt(1, 1, 4000, Own(2));
    CNoteChunk* pEndCopy = NoteAt(1, 1, 12000, Own(4));

    struct Case
    {
        const char* what;
        bool withEnd;
    };
    for (const Case& c : {Case{"only the start note pasted", false}, Case{"both notes pasted", true}}) {
        // A fresh map for each case, as the paste adds entries to it. An end note left over from
        // another case would hide the missing one.
        CPasteAssociationsMap associations;
        associations.Register(pStart->GetId(), pStartCopy);
        if (c.withEnd)
            associations.Register(pEnd->GetId(), pEndCopy);
        T().Begin(0);
        pSource->PasteInto(Staff(1), &T(), associations, 0);
        T().End();
        ASSERT_EQ(Staff(1)->GetLongChunks().size(), 1u) << c.what;
        auto* pCopy = dynamic_cast<CGlissChunkData*>(Staff(1)->GetLongChunks()[0]);
        ASSERT_NE(pCopy, nullptr) << c.what;
        EXPECT_NE(pCopy->GetId(), pSource->GetId());
        // The paste enters the new element in the map under the source's id, so it can be looked
        // up in the same way as the copied notes.
        EXPECT_EQ(associations.Find(pSource->GetId()), pCopy) << c.what;
        EXPECT_EQ(pCopy->GetStartNote(), pStartCopy) << c.what;
        // Without a registered end note the copy is still made, but with an empty end. It must not
        // fall back on the source's end note.
        EXPECT_EQ(pCopy->GetEndNote(), c.withEnd ? pEndCopy : nullptr) << c.what;
        EXPECT_EQ(pCopy->IsComplete(), c.withEnd) << c.what;
        EXPECT_EQ(pStartCopy->GetTie(kGlissandoOutgoing), pCopy) << c.what;
        // The source keeps its notes.
        EXPECT_EQ(pStart->GetTie(kGlissandoOutgoing), pSource);

        // Undoing the paste leaves the copied notes free.
        ASSERT_TRUE(History().Undo()) << c.what;
        EXPECT_TRUE(Staff(1)->GetLongChunks().empty()) << c.what;
        EXPECT_EQ(pStartCopy->GetTie(kGlissandoOutgoing), nullptr) << c.what;
        EXPECT_EQ(pEndCopy->GetTie(kGlissandoIncoming), nullptr) << c.what;
    }
}

TEST_F(GlissandoTest, TheRecordSurvivesAScoreFileAndAGlissandoMissingANoteIsDropped)
{
    CNoteChunk* pStart = NoteAt(0, 0, 8000, Own(2));
    CNoteChunk* pEnd = NoteAt(1, 0, 20000, Own(6));
    CGlissChunkData* pData = Join(pStart, pEnd);
    pData->SetHidden(true);

    // Common body, then the start and end note ids.
    const chunktest::Bytes record = [&] {
        EnfStreamWriter writer;
        pData->WriteChunk(writer, false);
        return chunktest::Bytes(writer.GetData(), writer.GetData() + writer.GetSize());
    }();
    // The sizes add up to 31 bytes: 10 in front of the body, 13 of common body and two ids of four
    // bytes. The body thus starts at offset 10 and the note ids at 23 and 27.
    ASSERT_EQ(record.size(), 4u + 2u + 4u + 13u + 8u);
    auto u32At = [&record](std::size_t n) {
        // The most significant byte comes first. Each byte is widened before the shift, since a
        // byte promoted to int could overflow the sign bit when moved up by 24.
        return std::uint32_t(record[n]) << 24 | std::uint32_t(record[n + 1]) << 16 |
               std::uint32_t(record[n + 2]) << 8 | record[n + 3];
    };
    EXPECT_EQ(u32At(10), Staff()->GetId());
    EXPECT_EQ(u32At(14), 0u);
    EXPECT_EQ(u32At(18), 0u);
    EXPECT_EQ(u32At(23), pStart->GetId());
    EXPECT_EQ(u32At(27), pEnd->GetId());

    const chunktest::Bytes bytes = ScoreBytes();
    // A second, empty document makes sure that all links found below come from the file and not
    // from objects still in memory.
    scoretest::TestScoreDocument other;
    auto pReader = EnfStreamReader::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_TRUE(other.Score().OpenEnf(other.Document(), *pReader));
    CStaff* pStaff = other.Score().GetPart(0)->GetManager()->GetStaff(0);
    ASSERT_EQ(pStaff->GetLongChunks().size(), 1u);
    auto* pCopy = dynamic_cast<CGlissChunkData*>(pStaff->GetLongChunks()[0]);
    ASSERT_NE(pCopy, nullptr);
    // Stops the test here if an end is missing, because the following lines dereference both
    // notes.
    ASSERT_TRUE(pCopy->IsComplete());
    EXPECT_TRUE(pCopy->IsHidden());
    EXPECT_EQ(pCopy->GetStartNote()->GetPosition(), Own(2));
    EXPECT_EQ(pCopy->GetEndNote()->GetPosition(), Own(6));
    EXPECT_EQ(pCopy->GetStartNote()->GetTie(kGlissandoOutgoing), pCopy);
    EXPECT_EQ(pCopy->GetEndNote()->GetTie(kGlissandoIncoming), pCopy);
    EXPECT_EQ(pCopy->GetEndNote()->GetChordStem()->GetMeasure(), pStaff->GetMeasure(1));
    EXPECT_EQ(pCopy->GetPieces().size(), 2u);

    // The end note goes: the record names 0 for it, and reading drops it.
    pEnd->DeleteNow();
    EXPECT_EQ(pData->GetEndNote(), nullptr);
    {
        EnfStreamWriter writer;
        pData->WriteChunk(writer, false);
        chunktest::Bytes lost(writer.GetData(), writer.GetData() + writer.GetSize());
        // The length of the record does not depend on the notes present. A lost end shows just as
        // four zero bytes at the close, where the end note's id was.
        ASSERT_EQ(lost.size(), record.size());
        EXPECT_TRUE(std::equal(lost.end() - 4, lost.end(), chunktest::Bytes(4, 0).begin()));
    }
    const chunktest::Bytes damaged = ScoreBytes();
    scoretest::TestScoreDocument third;
    auto pDamaged = EnfStreamReader::FromBytes(damaged.data(), static_cast<int>(damaged.size()));
    ASSERT_TRUE(third.Score().OpenEnf(third.Document(), *pDamaged));
    CStaff* pThirdStaff = third.Score().GetPart(0)->GetManager()->GetStaff(0);
    EXPECT_TRUE(pThirdStaff->GetLongChunks().empty());
    // The start note read is left without a glissando.
    bool bFound = false;
    // Walks through the staff's events one after the other; the search resumes from the chunk
    // found last and ends on null.
    for (CMeasureChunk* pChunk = pThirdStaff->FindNextChunk(nullptr, EnfTag("vert")); pChunk;
         pChunk = pThirdStaff->FindNextChunk(pChunk, EnfTag("vert"))) {
        auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
        auto* pStem = pEvent ? dynamic_cast<CStemChunk*>(pEvent->GetVoiceChunk(0)) : nullptr;
        // An event without a stem in voice 0 yields an empty list, so the loop body is skipped and
        // no null stem is used.
        for (CNoteChunk* pNote : pStem ? pStem->GetNotes() : std::vector<CNoteChunk*>{}) {
            bFound = true;
            EXPECT_EQ(pNote->GetTie(kGlissandoOutgoing), nullptr);
        }
    }
    // Proves that the loop met at least one note. Without it the test would pass on a staff that
    // was read with no notes.
    EXPECT_TRUE(bFound);
}

TEST(GlissandoRecord, ADamagedRecordNamingOneNoteTwiceBindsItOnceAndIsDropped)
{
    RegisterScoreModelClasses();
    // The body is three 32-bit values and one byte, followed by the two note ids. Both ids are 7,
    // so one note claims to be start and end at once.
    const chunktest::Bytes bytes = chunktest::MakeRecord("gli-", 40, [](EnfStreamWriter& w) {
        w.WriteU32(1);
        w.WriteU32(0);
        w.WriteU32(0);
        w.WriteU8(0);
        w.WriteU32(7);
        w.WriteU32(7);
    });
    auto objects = chunktest::ReadRecords(bytes, 586);
    ASSERT_EQ(objects.size(), 1u);
    auto* pData = dynamic_cast<CGlissChunkData*>(objects[0].get());
    ASSERT_NE(pData, nullptr);
    CNoteChunk note(7, 0x88004);
    // A single call offers the note. It matches both entries, but the start takes it and the end
    // stays empty, which leaves the element incomplete.
    pData->Link(&note);
    EXPECT_EQ(pData->GetStartNote(), &note);
    EXPECT_EQ(pData->GetEndNote(), nullptr);
    EXPECT_EQ(note.GetTie(kGlissandoOutgoing), pData);
    EXPECT_EQ(note.GetTie(kGlissandoIncoming), nullptr);
    // The drop step takes the incomplete element (the object deletes itself).
    CGlissChunkData* pRaw = static_cast<CGlissChunkData*>(objects[0].release());
    EXPECT_TRUE(pRaw->DiscardIfIncomplete(nullptr));
    EXPECT_EQ(note.GetTie(kGlissandoOutgoing), nullptr);
}

// The MIDI counterpart in the test: it keeps the notes it is given.
class GlissandoGroup : public CMidiNoteGroup
{
public:
    // Render does nothing because the test looks at the notes the group holds, not at any
    // performance made from them.
    GlissandoGroup() : CMidiNoteGroup(MIDIGROUP_GLISSANDO, -1) {}
    void Render(CMidiMeasure*) override {}
};

TEST(GlissandoMidi, TheGroupIsMadeThroughTheSeamAndHandedTheTwoNotes)
{
    RegisterScoreModelClasses();
    std::vector<CGlissChunkData*> made;
    // Installed before the element is created, since the group is asked for during creation. The
    // lambda refers to a local list, so the previous factory, returned here, must be put back
    // before the test ends.
    const MidiGlissandoFactory previous = SetMidiGlissandoFactory([&made](CGlissChunkData* pData) -> CMidiNoteGroup* {
        made.push_back(pData);
        return new GlissandoGroup();
    });
    scoretest::TestScoreDocument doc;
    doc.EnableMidi();
    CPart* pPart = scoretest::MakePart(doc, 1, 2);
    CMeasure* pMeasure = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
    ASSERT_NE(pMeasure->GetMidiMeasure(), nullptr);
    auto note = [&](std::int32_t nAt, std::uint32_t nPosition, int nKey) {
        CVerticalEventChunk* pEvent = InsertVerticalEvent(nullptr, pMeasure, nAt);
        const std::uint32_t nStemId = ++doc.Counter();
        int nSlot = -1;
        EXPECT_TRUE(pEvent->AddNewDurationChunk(nSlot, EnfTag("stem"), 4, nStemId));
        auto* pStem = dynamic_cast<CStemChunk*>(pEvent->FindChildById(nStemId));
        CNoteChunk* pNote = pStem->CreateNote(++doc.Counter());
        pNote->SetParam(kNoteParamPosition, static_cast<int>(nPosition));
        // The group is handed MIDI notes, not score notes. A note that has no MIDI partner yet
        // gets one in its bar, so the comparisons below deal with real pointers.
        if (!pNote->GetMidiNote()) {
            auto* pMidiNote = new CMidiNote(-1, nKey, 85, 0, 120);
            pMidiNote->AttachToMeasure(pMeasure->GetMidiMeasure());
            pNote->SetMidiPartner(pMidiNote);
        }
        return pNote;
    };
    CNoteChunk* pStart = note(4000, Own(0), 60);
    CNoteChunk* pEnd = note(20000, Own(2), 64);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    const std::uint32_t nId = ++doc.Counter();
    ASSERT_TRUE(CreateLongChunkData(pStaff, EnfTag("gli-"), nId, 0));
    auto* pData = dynamic_cast<CGlissChunkData*>(pStaff->FindLongChunkData(nId));
    ASSERT_NE(pData, nullptr);
    // The factory has run once although no note is bound yet: the group belongs to the element
    // from its creation, and the notes follow later.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0], pData);
    CMidiNoteGroup* pGroup = pData->GetMidiGlissando();
    ASSERT_NE(pGroup, nullptr);
    EXPECT_EQ(pData->GetMidiPartner(), pGroup);

    pData->AttachNote(pStart);
    pData->AttachNote(pEnd);
    // Copies the group's current notes on every call, so each comparison sees the state after the
    // latest change.
    auto notes = [pGroup] { return std::vector<CMidiNote*>(pGroup->GetNotes().begin(), pGroup->GetNotes().end()); };
    EXPECT_EQ(notes(), (std::vector<CMidiNote*>{pStart->GetMidiNote(), pEnd->GetMidiNote()}));
    pData->DetachNote(pEnd);
    EXPECT_EQ(notes(), (std::vector<CMidiNote*>{pStart->GetMidiNote()}));
    pData->AttachNote(pEnd);
    // The update must leave the two notes as they are. Handing them over again on top of the old
    // list would give four entries.
    pData->UpdatePerformance();
    EXPECT_EQ(notes(), (std::vector<CMidiNote*>{pStart->GetMidiNote(), pEnd->GetMidiNote()}));

    // Deleting the glissando takes away the grouping but must leave the MIDI notes tied to their
    // score notes.
    EXPECT_TRUE(pData->Delete(nullptr, 0));
    EXPECT_EQ(pStart->GetMidiNote()->GetScorePartner(), pStart);
    SetMidiGlissandoFactory(previous);
}

} // namespace glissandotest
