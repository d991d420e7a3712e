// Trill lines: the record by format version, members by voice, the snap of
// the begin anchor onto a near event, the accidental and value edits, delete
// and undo, what the MIDI group receives and what the pieces draw.
#include "Score/Chunks/StemNoteSupport.h"

#include "MIDI/MidiNote.h"
#include "MIDI/MidiNoteGroup.h"
#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Chunks/TrillChunk.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

using namespace bv;
using namespace stemtest;

namespace trilltest {

// What the pieces hand to the trill primitive.
class TrillContext : public chunktest::RecordingDrawContext
{
public:
    // The fields stand in the order of DrawTrill's arguments, because the override below fills
    // them by position in a braced list. Moving a field here without moving the argument there
    // would silently mix up the integers.
    struct Line
    {
        bool sign;
        int start, left, right, end, pitch, accidental;
    };
    void DrawTrill(bool startsHere, int elementStart, int segmentLeft, int segmentRight, int elementEnd,
                   int finePosition, int accidental) override
    {
        lines.push_back({startsHere, elementStart, segmentLeft, segmentRight, elementEnd, finePosition, accidental});
    }
    std::vector<Line> lines;
};

// The MIDI group in the test: it keeps the notes given.
class TrillGroup : public CMidiNoteGroup
{
public:
    // Every group is built with the trill kind. Render does nothing, so what the tests see in
    // GetNotes comes from the calls the trill makes on the group.
    TrillGroup() : CMidiNoteGroup(MIDIGROUP_TRILL, -1) {}
    void Render(CMidiMeasure*) override {}
};

// The data's record as written.
chunktest::Bytes DataRecord(CLongChunkData& data)
{
    EnfStreamWriter writer;
    data.WriteChunk(writer, false);
    // The bytes are copied out because the writer and its buffer end with this function.
    return chunktest::Bytes(writer.GetData(), writer.GetData() + writer.GetSize());
}

class TrillTest : public StemScore
{
protected:
    CStaff* Staff() const { return m_pPart->GetManager()->GetStaff(0); }
    // Gives null both when the staff has no long chunk under the id and when the chunk found is
    // not a trill, so a null result after a delete means the trill is gone from the staff.
    CTrillChunkData* Find(std::uint32_t nId) const
    {
        return dynamic_cast<CTrillChunkData*>(Staff()->FindLongChunkData(nId));
    }
};

} // namespace trilltest

using namespace trilltest;

TEST_F(TrillTest, TheRecordReadsByFormatVersion)
{
    struct Case
    {
        int version;
        int voice;
        int accidental;
        int pitch;
    };
    // The versions sit on both sides of each change in the format. Voice and base pitch are read
    // from 529 on, and at 528 they fall back to 0 and kTrillBasePitch. The accidental is read from
    // 520 on, and at 519 it is 0.
    const Case cases[] = {
        {586, 2, 32, 0x8800800},
        {529, 2, 32, 0x8800800},
        {528, 0, 32, kTrillBasePitch},
        {520, 0, 32, kTrillBasePitch},
        {519, 0, 0, kTrillBasePitch},
    };
    for (const Case& c : cases) {
        const chunktest::Bytes record = chunktest::MakeRecord("tri-", 700, [&](EnfStreamWriter& writer) {
            writer.WriteU32(5);
            writer.WriteU32(6);
            writer.WriteU32(7);
            // This byte is the hidden flag, written for each version. It comes before the voice,
            // so a reader that took a voice byte from version 528 would read every later field one
            // byte off.
            writer.WriteU8(1);
            if (c.version >= 529)
                writer.WriteI8(2);
            // 0x48 is 64 + 8. The low six bits give the speed 8, and the bit above them has to
            // survive in the raw value.
            writer.WriteU16(0x48);
            if (c.version >= 520)
                writer.WriteU8(32);
            if (c.version >= 529)
                writer.WriteI32(0x8800800);
        });
        auto objects = chunktest::ReadRecords(record, c.version);
        ASSERT_EQ(objects.size(), 1u) << c.version;
        auto* pTrill = dynamic_cast<CTrillChunkData*>(objects[0].get());
        ASSERT_NE(pTrill, nullptr) << c.version;
        EXPECT_EQ(pTrill->GetVoice(), c.voice) << c.version;
        EXPECT_EQ(pTrill->GetAccidental(), c.accidental) << c.version;
        EXPECT_EQ(pTrill->GetBasePitch(), c.pitch) << c.version;
        EXPECT_TRUE(pTrill->IsHidden()) << c.version;
        // The speed is the low six bits; the whole word is kept.
        EXPECT_EQ(pTrill->GetValue(), 8) << c.version;
        EXPECT_EQ(pTrill->GetRawValue(), 0x48) << c.version;
        // The draw option has no field of its own in this record. It is expected on where an
        // accidental of 32 was read, and off for version 519, where the accidental is 0.
        EXPECT_EQ(pTrill->GetDrawOption(), c.accidental != 0) << c.version;
        if (c.version == 586) {
            // Unlinked, the copy names no staff or anchors; its own
            // fields are written as read.
            const chunktest::Bytes again = DataRecord(*pTrill);
            EXPECT_EQ(chunktest::Bytes(again.begin() + 23, again.end()),
                      chunktest::Bytes(record.begin() + 23, record.end()));
        }
    }
}

TEST_F(TrillTest, ANewTrillCoversVoiceZeroOnly)
{
    CVerticalEventChunk* pEvent = Event(0, 0, 6000);
    CStemChunk* pVoice0 = Stem(pEvent, 4, 0);
    CStemChunk* pVoice1 = Stem(pEvent, 4, 1);
    CStemChunk* pLater0 = Stem(Event(1, 0, 3000), 4, 0);
    CStemChunk* pBeyond0 = Stem(Event(1, 0, 20000), 4, 0);
    // The range runs from 1000 in bar 0 to 10000 in bar 1. It covers both stems at 6000 and the
    // one at 3000 in the next bar, while the stem at 20000 lies past the end anchor. Voice 0 then
    // leaves two members.
    CTrillChunkData* pTrill = InsertTrill(nullptr, Measure(0), 1000, Measure(1), 10000);
    ASSERT_NE(pTrill, nullptr);
    EXPECT_EQ(pTrill->GetVoice(), 0);
    EXPECT_EQ(pTrill->GetValue(), kDefaultTrillSpeed);
    EXPECT_EQ(pTrill->GetAccidental(), 0);
    EXPECT_EQ(pTrill->GetBasePitch(), kTrillBasePitch);
    EXPECT_EQ(pTrill->GetMembers(), (std::vector<CChunk*>{pVoice0, pLater0}));
    EXPECT_EQ(pVoice0->GetTrills(), (std::vector<CLongChunkData*>{pTrill}));
    EXPECT_TRUE(pVoice1->GetTrills().empty());
    EXPECT_TRUE(pBeyond0->GetTrills().empty());

    // Voice -1 stands for every voice. The voice 1 stem at 6000 joins the two members, which makes
    // three, and the stem at 20000 stays out because the range has not changed.
    pTrill->ChangeVoice(nullptr, -1);
    EXPECT_EQ(pTrill->GetMemberCount(), 3);
    EXPECT_EQ(pVoice1->GetTrills(), (std::vector<CLongChunkData*>{pTrill}));
    ASSERT_TRUE(pTrill->Delete(nullptr, 0));
    // Each former member must drop its own pointer to the trill, or the stems would keep a link to
    // data that has been deleted.
    for (CStemChunk* pStem : {pVoice0, pVoice1, pLater0})
        EXPECT_TRUE(pStem->GetTrills().empty());
}

TEST_F(TrillTest, SnapToEventMovesTheBeginAnchorOntoANearEventOnly)
{
    CMeasure* pMeasure = Measure(0);
    const std::int32_t nTolerance = pMeasure->GetPositionTolerance();
    ASSERT_GT(nTolerance, 0);
    const std::int32_t nEvent = 12000;
    Stem(Event(0, 0, nEvent));
    struct Case
    {
        const char* what;
        std::int32_t begin;
        int endBar;
        std::int32_t end;
        std::int32_t expectedBegin;
        std::int32_t expectedEnd;
    };
    // The tolerance is inclusive: a begin exactly nTolerance away snaps, one unit further does
    // not. A snap puts the begin at 11999 and an end in the same bar at 12001, so the trill closes
    // tightly around the event. The third row needs a tolerance of at least 10.
    const Case cases[] = {
        {"just before, within", nEvent - nTolerance, 0, 20000, nEvent - 1, nEvent + 1},
        {"just after, within", nEvent + nTolerance, 0, 20000, nEvent - 1, nEvent + 1},
        {"end in another bar stays", nEvent + 10, 1, 5000, nEvent - 1, 5000},
        {"beyond the tolerance", nEvent - nTolerance - 1, 0, 20000, nEvent - nTolerance - 1, 20000},
    };
    for (const Case& c : cases) {
        CTrillChunkData* pTrill = InsertTrill(nullptr, pMeasure, c.begin, Measure(c.endBar), c.end);
        ASSERT_NE(pTrill, nullptr) << c.what;
        pTrill->SnapToEvent();
        EXPECT_EQ(pTrill->GetBeginAnchor()->GetPosition(), c.expectedBegin) << c.what;
        EXPECT_EQ(pTrill->GetEndAnchor()->GetPosition(), c.expectedEnd) << c.what;
        // The measure's order follows: the begin anchor stands before the
        // event it snapped to.
        const auto& chunks = pMeasure->GetChunks();
        EXPECT_TRUE(std::is_sorted(chunks.begin(), chunks.end(), [](const CMeasureChunk* a, const CMeasureChunk* b) {
            return a->GetPosition() < b->GetPosition();
        })) << c.what;
        // The tidy pass's name does the same.
        pTrill->Recompute();
        EXPECT_EQ(pTrill->GetBeginAnchor()->GetPosition(), c.expectedBegin) << c.what;
        // The stem at 12000 must be covered in each row. This matters most where the begin started
        // after the event, since only the move to 11999 brings the stem into the range.
        EXPECT_EQ(pTrill->GetMemberCount(), c.expectedBegin < nEvent ? 1 : 0) << c.what;
        // The trill goes before the next row, so that each row starts with just the stem's event
        // in the bar.
        ASSERT_TRUE(pTrill->Delete(nullptr, 0)) << c.what;
    }
    // A measure without events leaves the anchors alone.
    CTrillChunkData* pEmpty = InsertTrill(nullptr, Measure(2), 100, Measure(2), 300);
    ASSERT_NE(pEmpty, nullptr);
    pEmpty->SnapToEvent();
    EXPECT_EQ(pEmpty->GetBeginAnchor()->GetPosition(), 100);
}

// The staff's tidy pass (as the program registers it) snaps a real trill.
TEST_F(TrillTest, TheStaffsTidyPassSnapsATrillOntoItsEvent)
{
    CMeasure* pMeasure = Measure(0);
    const std::int32_t nEvent = 12000;
    Stem(Event(0, 0, nEvent));
    CTrillChunkData* pTrill =
        InsertTrill(nullptr, pMeasure, nEvent - pMeasure->GetPositionTolerance(), Measure(0), 20000);
    ASSERT_NE(pTrill, nullptr);
    // The call goes through the staff and not through the trill, so it also shows that the staff
    // finds the trill and that a trill step is registered. The test sets no step of its own.
    pMeasure->GetStaff()->TidyTupletsAndTrills();
    EXPECT_EQ(pTrill->GetBeginAnchor()->GetPosition(), nEvent - 1);
    EXPECT_EQ(pTrill->GetEndAnchor()->GetPosition(), nEvent + 1);
    ASSERT_TRUE(pTrill->Delete(nullptr, 0));
}

TEST_F(TrillTest, AccidentalAndValueEditsUndoAndDeleteUndoesEveryValue)
{
    // The stem is in voice 1 while a new trill covers voice 0, so the stem becomes a member only
    // after the change of voice further down.
    CStemChunk* pStem = Stem(Event(0, 0, 6000), 4, 1);
    T().Begin(kUndoInsertTrill);
    CTrillChunkData* pTrill = InsertTrill(&T(), Measure(0), 1000, Measure(0), 20000);
    T().End();
    ASSERT_NE(pTrill, nullptr);
    const std::uint32_t nId = pTrill->GetId();

    pTrill->ChangeAccidental(&T(), 128);
    EXPECT_EQ(pTrill->GetAccidental(), 128);
    pTrill->ChangeValue(&T(), 12);
    EXPECT_EQ(pTrill->GetValue(), 12);
    // One undo takes the speed from 12 back to the default. The redo that follows is needed for
    // the later checks, which expect 12 after the trill has been deleted and restored.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pTrill->GetValue(), kDefaultTrillSpeed);
    ASSERT_TRUE(History().Redo());

    // Voice, hidden flag and base pitch are set here without the transaction. The undo of the
    // delete can therefore bring them back only if Delete records the current values itself.
    pTrill->ChangeVoice(nullptr, 1);
    pTrill->SetHidden(true);
    pTrill->SetBasePitch(0x8801400);
    ASSERT_EQ(pStem->GetTrills().size(), 1u);
    T().Begin(0);
    EXPECT_TRUE(pTrill->Delete(&T(), 0));
    T().End();
    EXPECT_EQ(Find(nId), nullptr);
    EXPECT_TRUE(pStem->GetTrills().empty());
    EXPECT_EQ(Measure(0)->FindChunkByTag(EnfTag("tri]")), nullptr);

    ASSERT_TRUE(History().Undo());
    // The trill is looked up again by its id, which stays the same through delete and undo. The
    // old pointer is not used after the delete, since the restored trill may be another object.
    CTrillChunkData* pBack = Find(nId);
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetAccidental(), 128);
    EXPECT_EQ(pBack->GetValue(), 12);
    EXPECT_EQ(pBack->GetVoice(), 1);
    EXPECT_TRUE(pBack->IsHidden());
    EXPECT_EQ(pBack->GetBasePitch(), 0x8801400);
    ASSERT_NE(pBack->GetEndAnchor(), nullptr);
    EXPECT_EQ(pBack->GetEndAnchor()->GetPosition(), 20000);
    EXPECT_EQ(pStem->GetTrills(), (std::vector<CLongChunkData*>{pBack}));

    // A copy takes voice and speed, not accidental or height.
    CTrillChunkData* pOther = InsertTrill(nullptr, Measure(1), 100, Measure(1), 900);
    ASSERT_NE(pOther, nullptr);
    // The target has its own accidental 0 and the default pitch, while the source has 128 and
    // 0x8801400, so a copy that took too much would show in the checks below.
    pOther->CopyFrom(nullptr, pBack);
    EXPECT_EQ(pOther->GetVoice(), 1);
    EXPECT_EQ(pOther->GetValue(), 12);
    EXPECT_EQ(pOther->GetAccidental(), 0);
    EXPECT_EQ(pOther->GetBasePitch(), kTrillBasePitch);
}

TEST_F(TrillTest, TheMidiGroupGetsTheNotesOfTheCoveredStems)
{
    std::vector<TrillGroup*> groups;
    // The factory is shared by the whole program, so the previous one is kept and put back at the
    // end. The lambda refers to the local vector and must not stay in place once the test has
    // returned.
    const MidiTrillFactory previous = SetMidiTrillFactory([&groups](CTrillChunkData*) {
        groups.push_back(new TrillGroup());
        return groups.back();
    });
    // MIDI is switched on before the part is made, and the new part's measure is then expected to
    // have a MIDI measure. The notes below are attached to it.
    m_doc.EnableMidi();
    CPart* pPart = scoretest::MakePart(m_doc, 1, 1);
    CMeasure* pMeasure = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
    ASSERT_NE(pMeasure->GetMidiMeasure(), nullptr);
    // Gives the note a MIDI partner only if it has none yet, so a partner made when the note was
    // inserted is used as it is.
    auto midiOf = [pMeasure](CNoteChunk* pNote) {
        if (!pNote->GetMidiNote()) {
            auto* pMidiNote = new CMidiNote(-1, 60, 85, 0, 120);
            pMidiNote->AttachToMeasure(pMeasure->GetMidiMeasure());
            pNote->SetMidiPartner(pMidiNote);
        }
        return pNote->GetMidiNote();
    };
    CStemChunk* pChord = Stem(InsertVerticalEvent(nullptr, pMeasure, 3000), 4, 0);
    CMidiNote* pLow = midiOf(Note(pChord, Own(0)));
    CMidiNote* pHigh = midiOf(Note(pChord, Own(4)));
    CStemChunk* pOther = Stem(InsertVerticalEvent(nullptr, pMeasure, 9000), 4, 1);
    // This note has a MIDI partner and lies inside the range, but its stem is in voice 1. It must
    // not reach the group of a trill that covers voice 0.
    midiOf(Note(pOther, Own(2)));

    CTrillChunkData* pTrill = InsertTrill(nullptr, pMeasure, 1000, pMeasure, 20000);
    ASSERT_NE(pTrill, nullptr);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(pTrill->GetMidiTrill(), groups[0]);
    // Both sides are sorted by pointer, so the comparison does not depend on the order in which
    // the group holds its notes. A note added twice would still show up as a longer list.
    auto notes = [&groups] {
        std::vector<CMidiNote*> v(groups[0]->GetNotes().begin(), groups[0]->GetNotes().end());
        std::sort(v.begin(), v.end());
        return v;
    };
    std::vector<CMidiNote*> chord{pLow, pHigh};
    std::sort(chord.begin(), chord.end());
    EXPECT_EQ(notes(), chord);
    // A second update must leave the same two notes and not add them again.
    pTrill->UpdatePerformance();
    EXPECT_EQ(notes(), chord);
    pTrill->RemoveMemberStem(pChord);
    EXPECT_TRUE(notes().empty());
    ASSERT_TRUE(pTrill->Delete(nullptr, 0));
    SetMidiTrillFactory(previous);
}

TEST_F(TrillTest, ThePiecesDrawTheSignOnceAndShareTheOttavaHitBand)
{
    CTrillChunkData* pTrill = InsertTrill(nullptr, Measure(0), 16384, Measure(1), 8192);
    ASSERT_NE(pTrill, nullptr);
    pTrill->SetAccidental(32);
    ASSERT_EQ(pTrill->GetPieces().size(), 2u);
    TrillContext context;
    for (CLongChunk* pPiece : pTrill->GetPieces()) {
        ChunkHitRect rect;
        // Each piece gets its own left edge, counted from a bar edge placed at 40000. The expected
        // values below can then be read as distances from the start of the piece's own bar.
        rect.value = 40000 + pPiece->GetStartX();
        pPiece->Draw(context, rect, 0, 0);
    }
    ASSERT_EQ(context.lines.size(), 2u);
    // Position 16384 lies half way through the bar's usable width, which begins after the inset.
    const std::int32_t x0 = chunktest::kInset + chunktest::kUsable / 2;
    EXPECT_TRUE(context.lines[0].sign);
    EXPECT_FALSE(context.lines[1].sign);
    EXPECT_EQ(context.lines[0].accidental, 32);
    EXPECT_EQ(context.lines[0].start, 40000 + x0);
    // The second piece still reports where the whole trill starts. That point lies in the bar
    // before, so it is the rest of that bar's width to the left of 40000.
    EXPECT_EQ(context.lines[1].start, 40000 - (chunktest::kBarWidth - x0));
    EXPECT_EQ(context.lines[0].end, 40000 + x0 + pTrill->GetLength());
    EXPECT_EQ(context.lines[1].pitch, kTrillBasePitch);

    HitRectPool pool;
    PoolIndexList list;
    pTrill->GetPieces()[1]->BuildHitRect(pool, 0, 800, list, 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(pool[list[0]].right, pTrill->GetPieces()[1]->GetEndX() + 900);
    EXPECT_EQ(pool[list[0]].top, kTrillBasePitch - 256);
    pTrill->GetPieces()[1]->ReleaseHitRects();

    CLongChunk* pPiece = pTrill->GetPieces()[0];
    // The accidental is 32 at this point, yet the kind is the plain trill tool, so the kind does
    // not depend on the accidental.
    EXPECT_EQ(pPiece->GetKindTool(nullptr), kToolTrill);
    struct Case
    {
        std::uint32_t flags;
        int tool;
        bool expected;
    };
    // Inserting with an accidental tool applies to an existing trill, while inserting the plain
    // trill does not. Deleting works with tool 0 and with the trill tools, but not with a tool of
    // another kind.
    const Case cases[] = {
        {kToolModeInsert, kToolTrillFlat, true},       {kToolModeInsert, kToolTrill, false},
        {kToolModeDelete, 0, true},                    {kToolModeDelete, kToolTrill, true},
        {kToolModeDelete, kToolTrillSharp, true},      {kToolModeDelete, 16547, false},
        {kToolModeChangeVoice, 0, true},               {kToolModeInsert | kToolModeHiddenShown, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pPiece->CanApplyTool(nullptr, c.flags, c.tool, false), c.expected) << c.flags << " " << c.tool;
    // The piece passes the change on to the data it shares with the other piece, so it is read
    // back from the data.
    static_cast<CTrillChunk*>(pPiece)->ChangeAccidental(nullptr, 8);
    EXPECT_EQ(pTrill->GetAccidental(), 8);
}
