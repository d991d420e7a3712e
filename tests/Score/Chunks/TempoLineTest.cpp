// Tempo lines (accel., decel., rit.): values from the kind's settings, the
// member vertical events and their two-sided links, deletion and value
// changes with undo, copying and pasting, the record, the word and its
// extension line, the MIDI performance group's notes and times, and the
// anchors that follow a moved vertical event.
#include "StemNoteSupport.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiNoteGroup.h"
#include "MIDI/MidiSystem.h"
#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Chunks/TempoLineChunk.h"
#include "Score/Chunks/TempoLineOperations.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Model/System.h"

#include <algorithm>

namespace tempolinetest {

using namespace bv;
using namespace stemtest;

// The settings of the three kinds, with values that tell them apart.
class ScopedLineSettings
{
public:
    // Six consecutive settings from 1047 on are registered as begin/end pairs: 111 and 160 are
    // what kind 3 reads, 90 and 40 kind 4, 100 and 50 kind 9. No two begin values and no two end
    // values agree, so a line reading another kind's pair shows up at once.
    ScopedLineSettings()
    {
        m_owner.CreateSettingSet(false);
        const int values[] = {111, 160, 90, 40, 100, 50};
        for (int i = 0; i < 6; ++i)
            m_owner.RegisterInt(static_cast<UINT>(1047 + i), false, values[i]);
        // GetGlobalApp() hands out a reference to the pointer, so it can be assigned. The old
        // pointer is kept first, because the assignment overwrites it.
        m_pOld = GetGlobalApp();
        GetGlobalApp() = &m_owner;
    }
    // The body runs before m_owner is destroyed, so the global pointer leaves this object while it
    // still exists.
    ~ScopedLineSettings() { GetGlobalApp() = m_pOld; }
    // A copy would put the old pointer back a second time and leave the global pointing at the
    // first object's owner, hence no copying or assigning.
    ScopedLineSettings(const ScopedLineSettings&) = delete;
    ScopedLineSettings& operator=(const ScopedLineSettings&) = delete;

private:
    IPropertiesOwner m_owner;
    IPropertiesOwner* m_pOld = nullptr;
};

// What the pieces hand to the word routines.
class WordRecorder : public chunktest::RecordingDrawContext
{
public:
    // One call as a piece made it. The kind is -1 when the piece passed its own text instead of a
    // kind, and wordDrawn is derived here, not passed in: it is true when the segment starts where
    // the whole element starts.
    struct Word
    {
        int kind;
        std::string text;
        bool wordDrawn;
        bool line;
        int start, left, right, end, pitch;
    };
    void DrawTempoChangeText(int x, int finePosition, int kind, int, bool showLine, int elementStart,
                             int segmentLeft, int segmentRight, int elementEnd) override
    {
        // Each piece has to pass the start of the whole element as x, even when its own segment
        // begins in a later measure.
        EXPECT_EQ(x, elementStart);
        words.push_back({kind, {}, elementStart == segmentLeft, showLine, elementStart, segmentLeft, segmentRight,
                         elementEnd, finePosition});
    }
    // The counterpart for a line with its own text. It records the same geometry, so tests can
    // treat both sorts of entry alike.
    void DrawTempoChangeWord(int x, int finePosition, const CString& text, int, bool showLine, int elementStart,
                             int segmentLeft, int segmentRight, int elementEnd) override
    {
        EXPECT_EQ(x, elementStart);
        words.push_back({-1, text.GetString(), elementStart == segmentLeft, showLine, elementStart, segmentLeft,
                         segmentRight, elementEnd, finePosition});
    }
    // Entries stand in call order, so index 0 is the first piece as long as the pieces are drawn
    // from left to right.
    std::vector<Word> words;
};

class TempoLineTest : public StemScore
{
protected:
    CStaff* Staff(int n = 0) const { return m_pPart->GetManager()->GetStaff(n); }

    // The records of the line and its anchors.
    static chunktest::Bytes Records(CAccelerandoChunkData* pData)
    {
        // The line and both anchors go into one buffer, so a single comparison of two results
        // covers the line's values as well as the places of its ends.
        EnfStreamWriter writer;
        pData->WriteChunk(writer, false);
        pData->GetBeginAnchor()->WriteChunk(writer, false);
        pData->GetEndAnchor()->WriteChunk(writer, false);
        return chunktest::Bytes(writer.GetData(), writer.GetData() + writer.GetSize());
    }
};

TEST_F(TempoLineTest, ANewLineTakesItsValuesFromTheKindsSettings)
{
    // The settings have to be in place before a line is constructed, since the constructor is
    // where the begin and end values are taken.
    ScopedLineSettings settings;
    struct Case
    {
        int kind;
        int storedKind;
        int begin;
        int end;
        int tool;
    };
    // Columns are the requested kind, the kind kept, begin, end and tool. Requested kind 7, for
    // example, is kept as 3 but gets 100 and 150, not the 111 and 160 that the settings give to a
    // real kind 3.
    const Case cases[] = {
        {9, 9, 100, 50, 16526},
        {3, 3, 111, 160, 16527},
        {4, 4, 90, 40, 16552},
        // Any other kind is an accelerando with fixed values.
        {7, 3, 100, 150, 16527},
        {0, 3, 100, 150, 16527},
    };
    for (const Case& c : cases) {
        CAccelerandoChunkData data(1, c.kind);
        EXPECT_EQ(data.GetKind(), c.storedKind) << c.kind;
        EXPECT_EQ(data.GetBeginValue(), c.begin) << c.kind;
        EXPECT_EQ(data.GetEndValue(), c.end) << c.kind;
        EXPECT_EQ(data.GetKindTool(), c.tool) << c.kind;
        EXPECT_EQ(data.GetBasePitch(), 0x8801000);
        EXPECT_TRUE(data.SpansMeasures());
        // The same pair appears in the drawing test: a hit rectangle built with 80 reaches 90
        // beyond the end of the last piece.
        EXPECT_EQ(data.GetEndHandleOffset(80), 90);
    }
}

TEST_F(TempoLineTest, DeletingARitardandoUndoesWithItsValuesHeightVisibilityAndText)
{
    ScopedLineSettings settings;
    CAccelerandoChunkData* pData = InsertTempoLine(nullptr, 9, Measure(0), 4000, Measure(1), 20000);
    ASSERT_NE(pData, nullptr);
    EXPECT_EQ(pData->GetBeginValue(), 100);
    EXPECT_EQ(pData->GetEndValue(), 50);
    // The id is kept because the pointer is not to be used after the deletion; the line that undo
    // brings back is looked up by id.
    const std::uint32_t nId = pData->GetId();
    // Passing no transaction changes the line without an undo step, which is why the history holds
    // just the deletion further down. The new values differ from the settings' 100 and 50, so a
    // restored line that merely took its defaults again would be noticed.
    pData->ChangeBeginEndValues(nullptr, 80, 30);
    pData->ChangeBasePitch(nullptr, 0x8800400);
    pData->SetHidden(true);
    pData->SetUncommonName(CString("poco rit."));
    // Taken after all changes, so the comparison after undo covers the changed state and not the
    // one at insertion.
    const chunktest::Bytes before = Records(pData);

    EXPECT_TRUE(pData->Delete(&T(), 0));
    ASSERT_EQ(History().Count(), 1);
    EXPECT_EQ(History().GetGroup(0)->GetNameId(), kUndoDeleteRitardando);
    EXPECT_EQ(Staff()->FindLongChunkData(nId), nullptr);
    // Deleting removes the piece from the measure as well as the line from the staff.
    EXPECT_TRUE(Measure(0)->GetChunks().empty());

    ASSERT_TRUE(History().Undo());
    auto* pBack = dynamic_cast<CAccelerandoChunkData*>(Staff()->FindLongChunkData(nId));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetBeginValue(), 80);
    EXPECT_EQ(pBack->GetEndValue(), 30);
    EXPECT_EQ(pBack->GetBasePitch(), 0x8800400);
    EXPECT_TRUE(pBack->IsHidden());
    EXPECT_EQ(pBack->GetUncommonName(), CString("poco rit."));
    // The byte comparison also covers the two anchors, which the single checks above do not look
    // at.
    EXPECT_EQ(Records(pBack), before);
    // One piece for each measure touched: the line runs from measure 0 into measure 1.
    EXPECT_EQ(pBack->GetPieces().size(), 2u);

    // The group is named by the kind; every kind but 3 and 9 as "decel.".
    struct GroupCase
    {
        int kind;
        int group;
    };
    // Each deletion adds its own group, so the name is read from the last one in the history.
    for (const GroupCase& c : {GroupCase{3, kUndoDeleteAccelerando}, GroupCase{4, kUndoDeleteDecelerando}}) {
        CAccelerandoChunkData* pLine = InsertTempoLine(nullptr, c.kind, Measure(2), 1000, Measure(2), 9000);
        EXPECT_TRUE(pLine->Delete(&T(), 0));
        EXPECT_EQ(History().GetGroup(History().Count() - 1)->GetNameId(), c.group);
    }
}

TEST_F(TempoLineTest, ValueChangesUndoAndTheAtomRefusesALineThatIsGone)
{
    CAccelerandoChunkData* pData = InsertTempoLine(nullptr, 3, Measure(0), 1000, Measure(0), 9000);
    // With a transaction the change forms an undo group by itself; no Begin or End is needed
    // around the call.
    pData->ChangeBeginEndValues(&T(), 120, 200);
    EXPECT_EQ(History().GetGroup(0)->GetNameId(), kUndoAccelerandoProperties);
    EXPECT_EQ(pData->GetBeginValue(), 120);
    EXPECT_EQ(pData->GetEndValue(), 200);
    ASSERT_TRUE(History().Undo());
    // No settings are installed in this test, so a kind 3 line starts with 100 and 150, and undo
    // has to return to exactly these.
    EXPECT_EQ(pData->GetBeginValue(), 100);
    EXPECT_EQ(pData->GetEndValue(), 150);
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(pData->GetEndValue(), 200);

    // The operation is built while the line exists but run after the line is deleted. It is
    // executed by hand, so it needs its document set here, and it must report failure by returning
    // false.
    COpAccelBeginEndValues op(pData, 1, 2);
    op.SetContext(m_doc.Document());
    pData->Delete(nullptr, 0);
    EXPECT_FALSE(op.Execute());
}

TEST_F(TempoLineTest, TheMembersAreTheVerticalEventsBetweenTheAnchors)
{
    // The line will run from 8000 in measure 0 to 20000 in measure 1. In measure 0, 2000 lies
    // before it and 12000 inside; in measure 1, 4000 is inside and 24000 beyond. The event on
    // staff 1 shares measure and position with a member, yet belongs to another staff.
    CVerticalEventChunk* pBefore = Event(0, 0, 2000);
    CVerticalEventChunk* pFirst = Event(0, 0, 12000);
    CVerticalEventChunk* pSecond = Event(1, 0, 4000);
    CVerticalEventChunk* pAfter = Event(1, 0, 24000);
    CVerticalEventChunk* pOtherStaff = Event(0, 1, 12000);
    for (CVerticalEventChunk* pEvent : {pBefore, pFirst, pSecond, pAfter, pOtherStaff})
        Note(Stem(pEvent), Own(2));

    CAccelerandoChunkData* pData = InsertTempoLine(nullptr, 9, Measure(0), 8000, Measure(1), 20000);
    // The second member's position, 4000, is smaller than the begin anchor's 8000. It still
    // belongs, because the measure counts before the position, and the list runs in score order.
    EXPECT_EQ(pData->GetMemberEvents(), (std::vector<CVerticalEventChunk*>{pFirst, pSecond}));
    // The link is checked from the event's side too: both sides must name each other, or later
    // removals would leave one of them stale.
    for (CVerticalEventChunk* pEvent : {pFirst, pSecond})
        EXPECT_EQ(pEvent->GetTempoData(), (std::vector<CTempoChunkData*>{pData}));
    for (CVerticalEventChunk* pEvent : {pBefore, pAfter, pOtherStaff})
        EXPECT_TRUE(pEvent->GetTempoData().empty());

    // A rebuild collects again without doubling.
    pData->RebuildPieces();
    EXPECT_EQ(pData->GetMemberEvents().size(), 2u);
    // The event's list must not grow either; a second entry for the same line would survive a
    // single removal.
    EXPECT_EQ(pFirst->GetTempoData().size(), 1u);

    // Marking marks the member events only.
    pData->MarkMembers(true);
    EXPECT_TRUE(pFirst->IsMarked());
    EXPECT_FALSE(pBefore->IsMarked());
    pData->MarkMembers(false);
    EXPECT_FALSE(pFirst->IsMarked());

    // An event that goes leaves the line.
    pFirst->DetachMeasure(Measure(0), true, nullptr);
    EXPECT_EQ(pData->GetMemberEvents(), (std::vector<CVerticalEventChunk*>{pSecond}));

    // A line that encloses no event has none; one that goes leaves the
    // events' lists.
    CAccelerandoChunkData* pEmpty = InsertTempoLine(nullptr, 3, Measure(2), 1000, Measure(2), 30000);
    EXPECT_TRUE(pEmpty->GetMemberEvents().empty());
    // Without a first and last member there is nothing to take a time from, so both times are 0.
    EXPECT_EQ(pEmpty->GetStartTime(), 0);
    EXPECT_EQ(pEmpty->GetEndTime(), 0);
    // The remaining member outlives the line, so its list has to drop the pointer to it.
    pData->Delete(nullptr, 0);
    EXPECT_TRUE(pSecond->GetTempoData().empty());
}

TEST_F(TempoLineTest, MovingTheFirstOrLastMemberCarriesTheAnchorAlong)
{
    CVerticalEventChunk* pFirst = Event(0, 0, 10000);
    CVerticalEventChunk* pLast = Event(0, 0, 20000);
    CAccelerandoChunkData* pData = InsertTempoLine(nullptr, 9, Measure(0), 8000, Measure(0), 24000);
    ASSERT_EQ(pData->GetMemberEvents().size(), 2u);
    // With two members the anchors keep their distance of one position.
    pFirst->SetPosition(nullptr, 12000);
    // The begin anchor stood 2000 before the event, at 8000. It does not keep that gap but lands
    // directly before the new place: 12000 - 1 = 11999.
    EXPECT_EQ(pData->GetBeginAnchor()->GetPosition(), 11999);
    pLast->SetPosition(nullptr, 18000);
    // The end anchor mirrors this and moves back from 24000 to 18000 + 1 = 18001.
    EXPECT_EQ(pData->GetEndAnchor()->GetPosition(), 18001);

    // A single member pulls the anchor only when it passes it.
    CVerticalEventChunk* pOnly = Event(2, 0, 10000);
    CAccelerandoChunkData* pSingle = InsertTempoLine(nullptr, 3, Measure(2), 8000, Measure(2), 16000);
    ASSERT_EQ(pSingle->GetMemberEvents().size(), 1u);
    pOnly->SetPosition(nullptr, 12000);
    // At 12000 the event still lies between 8000 and 16000, so neither anchor moves.
    EXPECT_EQ(pSingle->GetBeginAnchor()->GetPosition(), 8000);
    EXPECT_EQ(pSingle->GetEndAnchor()->GetPosition(), 16000);
    pOnly->SetPosition(nullptr, 6000);
    // At 6000 the event has passed the begin anchor at 8000, which follows to 6000 - 1 = 5999. The
    // end anchor is not passed and stays.
    EXPECT_EQ(pSingle->GetBeginAnchor()->GetPosition(), 5999);
    EXPECT_EQ(pSingle->GetEndAnchor()->GetPosition(), 16000);
}

TEST_F(TempoLineTest, ThePastedCopyTakesHeightTextAndValues)
{
    CAccelerandoChunkData* pData = InsertTempoLine(nullptr, 4, Measure(0), 4000, Measure(1), 8000);
    pData->ChangeBeginEndValues(nullptr, 95, 45);
    pData->ChangeBasePitch(nullptr, 0x8800800);
    pData->SetUncommonName(CString("slower"));
    // The map tells the paste where each source measure goes: 0 to 1 and 1 to 2, both on staff 1.
    // Both measures that hold an anchor need an entry.
    CPasteAssociationsMap associations;
    associations.RegisterMeasure(Measure(0)->GetId(), 0, Measure(1, 1));
    associations.RegisterMeasure(Measure(1)->GetId(), 0, Measure(2, 1));
    // The paste works inside a transaction that the caller opens and closes, so the whole copy
    // becomes one undo step.
    T().Begin(0);
    pData->PasteInto(Staff(1), &T(), associations, 0);
    T().End();
    ASSERT_EQ(Staff(1)->GetLongChunks().size(), 1u);
    auto* pCopy = dynamic_cast<CAccelerandoChunkData*>(Staff(1)->GetLongChunks()[0]);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetKind(), 4);
    EXPECT_EQ(pCopy->GetBeginValue(), 95);
    EXPECT_EQ(pCopy->GetEndValue(), 45);
    EXPECT_EQ(pCopy->GetBasePitch(), 0x8800800);
    EXPECT_EQ(pCopy->GetUncommonName(), CString("slower"));
    // The anchors must sit in the mapped measures; keeping the source measures would tie the copy
    // to staff 0.
    EXPECT_EQ(pCopy->GetBeginAnchor()->GetMeasure(), Measure(1, 1));
    EXPECT_EQ(pCopy->GetEndAnchor()->GetMeasure(), Measure(2, 1));
    ASSERT_TRUE(History().Undo());
    EXPECT_TRUE(Staff(1)->GetLongChunks().empty());
}

TEST_F(TempoLineTest, TheRecordKeepsTheStoredKindAndReadsTheTextFrom577On)
{
    CAccelerandoChunkData* pData = InsertTempoLine(nullptr, 9, Measure(0), 4000, Measure(1), 8000);
    pData->ChangeBeginEndValues(nullptr, 90, 60);
    pData->SetUncommonName(CString("allarg."));
    EnfStreamWriter writer;
    pData->WriteChunk(writer, false);
    const chunktest::Bytes record(writer.GetData(), writer.GetData() + writer.GetSize());
    // Only the line itself was written, without its anchors, so exactly one object comes back.
    // Version 586 lies above 577, so the text is part of what is read.
    auto objects = chunktest::ReadRecords(record, 586);
    ASSERT_EQ(objects.size(), 1u);
    auto* pRead = dynamic_cast<CAccelerandoChunkData*>(objects[0].get());
    ASSERT_NE(pRead, nullptr);
    EXPECT_EQ(pRead->GetKind(), 9);
    EXPECT_EQ(pRead->GetBeginValue(), 90);
    EXPECT_EQ(pRead->GetEndValue(), 60);
    EXPECT_EQ(pRead->GetBasePitch(), 0x8801000);
    EXPECT_EQ(pRead->GetUncommonName(), CString("allarg."));

    // Before 577 there is no text; a kind outside the table stays as stored.
    const chunktest::Bytes old = chunktest::MakeRecord("acc-", 50, [](EnfStreamWriter& w) {
        // The fields after the three leading zeros are, in order, the hidden flag, the base pitch,
        // the kind, the begin value and the end value. The record ends there, with no text.
        w.WriteU32(0);
        w.WriteU32(0);
        w.WriteU32(0);
        w.WriteU8(1);
        w.WriteI32(0x8800C00);
        w.WriteU16(7);
        w.WriteU16(100);
        w.WriteU16(70);
    });
    auto oldObjects = chunktest::ReadRecords(old, 576);
    ASSERT_EQ(oldObjects.size(), 1u);
    auto* pOld = dynamic_cast<CAccelerandoChunkData*>(oldObjects[0].get());
    ASSERT_NE(pOld, nullptr);
    // Reading differs from constructing: the constructor would turn 7 into 3, while a stored 7 is
    // kept.
    EXPECT_EQ(pOld->GetKind(), 7);
    EXPECT_EQ(pOld->GetEndValue(), 70);
    EXPECT_EQ(pOld->GetBasePitch(), 0x8800C00);
    EXPECT_TRUE(pOld->IsHidden());
    EXPECT_TRUE(pOld->GetUncommonName().IsEmpty());

    // Through a whole score file the line comes back with its pieces.
    EnfStreamWriter file;
    ASSERT_TRUE(m_doc.Score().WriteEnf(file));
    chunktest::Bytes bytes(file.GetData(), file.GetData() + file.GetSize());
    // A second document makes sure that what is checked comes from the bytes and not from objects
    // of the first score.
    scoretest::TestScoreDocument other;
    auto pReader = EnfStreamReader::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_TRUE(other.Score().OpenEnf(other.Document(), *pReader));
    CStaff* pStaff = other.Score().GetPart(0)->GetManager()->GetStaff(0);
    ASSERT_EQ(pStaff->GetLongChunks().size(), 1u);
    auto* pCopy = dynamic_cast<CAccelerandoChunkData*>(pStaff->GetLongChunks()[0]);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetEndValue(), 60);
    EXPECT_EQ(pCopy->GetUncommonName(), CString("allarg."));
    // Here the anchors are written too, so the begin position survives and the pieces can be built
    // again in both measures.
    EXPECT_EQ(pCopy->GetBeginAnchor()->GetPosition(), 4000);
    EXPECT_EQ(pCopy->GetPieces().size(), 2u);
}

TEST_F(TempoLineTest, AThreeMeasureLineDrawsItsWordOnceAndItsLineWhenAsked)
{
    CAccelerandoChunkData* pData = InsertTempoLine(nullptr, 9, Measure(0), 4000, Measure(2), 8000);
    ASSERT_EQ(pData->GetPieces().size(), 3u);
    // Lays the measures side by side, one bar width each, and hands every piece its absolute
    // start. Without the running x, pieces of different measures would overlap and the element's
    // start and end could not agree between them.
    auto drawAll = [pData](WordRecorder& context, int nState) {
        int x = 0;
        for (CLongChunk* pPiece : pData->GetPieces()) {
            ChunkHitRect rect;
            rect.value = x + pPiece->GetStartX();
            pPiece->Draw(context, rect, nState, 0);
            x += chunktest::kBarWidth;
        }
    };
    WordRecorder plain;
    drawAll(plain, 0);
    ASSERT_EQ(plain.words.size(), 3u);
    // Three calls arrive but only one carries the word: in the later pieces the segment starts to
    // the right of the element's start.
    EXPECT_EQ(std::count_if(plain.words.begin(), plain.words.end(), [](const auto& w) { return w.wordDrawn; }), 1);
    EXPECT_TRUE(plain.words[0].wordDrawn);
    for (const auto& w : plain.words) {
        EXPECT_EQ(w.kind, 9);
        EXPECT_FALSE(w.line);
        EXPECT_EQ(w.pitch, 0x8801000);
        // One element from the first piece's start to the last piece's end.
        EXPECT_EQ(w.start, plain.words[0].left);
        EXPECT_EQ(w.end, plain.words[2].right);
    }
    WordRecorder handles;
    // Showing the handles also asks for the extension line, even in the middle piece.
    drawAll(handles, kDrawShapeHandles);
    EXPECT_TRUE(handles.words[1].line);

    pData->SetUncommonName(CString("calando"));
    WordRecorder named;
    drawAll(named, kDrawHiddenShown);
    // With its own text the line goes through the other word routine, again once per piece.
    // Showing hidden elements turns on the extension line as well.
    ASSERT_EQ(named.words.size(), 3u);
    EXPECT_EQ(named.words[0].text, "calando");
    EXPECT_TRUE(named.words[2].line);

    // Hit rectangles: base pitch - 256 to + 512, the last piece reaching one
    // handle offset further.
    HitRectPool pool;
    PoolIndexList list;
    pData->GetPieces()[2]->BuildHitRect(pool, 0, 80, list, 0);
    ASSERT_EQ(list.size(), 1u);
    // With the default height the rectangle runs from 0x8800F00 to 0x8801200.
    EXPECT_EQ(pool[list[0]].top, 0x8801000 - 256);
    EXPECT_EQ(pool[list[0]].bottom, 0x8801000 + 512);
    EXPECT_EQ(pool[list[0]].right, pData->GetPieces()[2]->GetEndX() + 90);
    // The pool is local to this test while the piece lives on, so the piece gives up its
    // rectangles first.
    pData->GetPieces()[2]->ReleaseHitRects();

    // Tools: delete with the tempo-line tools, select and properties.
    CLongChunk* pPiece = pData->GetPieces()[0];
    struct ToolCase
    {
        std::uint32_t flags;
        int tool;
        bool expected;
    };
    // The tool number matters for deleting: 16526 is accepted and 16400 refused, although 16400
    // may select. Insert mode alone is refused and accepted once hidden elements are shown.
    for (const ToolCase& c : {ToolCase{kToolModeDelete, 16526, true}, ToolCase{kToolModeDelete, 16400, false},
                              ToolCase{kToolModeSelect, 16400, true}, ToolCase{kToolModeProperties, 0, true},
                              ToolCase{kToolModeInsert, 0, false},
                              ToolCase{kToolModeInsert | kToolModeHiddenShown, 0, true}})
        EXPECT_EQ(pPiece->CanApplyTool(nullptr, c.flags, c.tool, false), c.expected) << c.flags << " " << c.tool;
    EXPECT_EQ(pPiece->GetKindTool(nullptr), 16526);
}

// The MIDI counterpart in the test: it keeps the notes it is given and
// counts the requests to play its measures again.
class AccelerandoGroup : public CMidiNoteGroup
{
public:
    AccelerandoGroup() : CMidiNoteGroup(MIDIGROUP_ACCELERANDO, -1) {}
    // Rendering does nothing, so the test sees just the notes held and the requests made.
    void Render(CMidiMeasure*) override {}
    void QueueMeasures() override
    {
        // Counted first and then passed on, so the base class still does its own work; the same
        // holds for the affected measures below.
        ++queued;
        CMidiNoteGroup::QueueMeasures();
    }
    void QueueAffectedMeasures(CMidiMeasure* pMeasure) override
    {
        affected.push_back(pMeasure);
        CMidiNoteGroup::QueueAffectedMeasures(pMeasure);
    }
    int queued = 0;
    std::vector<CMidiMeasure*> affected;
};

TEST(TempoLineMidi, TheGroupTakesTheMembersNotesAndReadsTheirPlayTimes)
{
    RegisterScoreModelClasses();
    // The factory must be set before the line is inserted, so that the line gets the recording
    // group. The previous one is kept to be put back at the end.
    const MidiAccelerandoFactory previous =
        SetMidiAccelerandoFactory([](CTempoChunkData*) -> CMidiNoteGroup* { return new AccelerandoGroup(); });
    scoretest::TestScoreDocument doc;
    doc.EnableMidi();
    CPart* pPart = scoretest::MakePart(doc, 1, 2);
    CMeasure* pMeasure = pPart->GetManager()->GetSystem(1)->GetMeasure(0);
    ASSERT_NE(pMeasure->GetMidiMeasure(), nullptr);
    std::vector<CMidiNote*> midiNotes;
    // Inserts an event with one stem and two notes at the given position and collects the notes'
    // MIDI partners. Two chords therefore give four notes in midiNotes.
    auto chord = [&](std::int32_t nAt) {
        CVerticalEventChunk* pEvent = InsertVerticalEvent(nullptr, pMeasure, nAt);
        const std::uint32_t nStemId = ++doc.Counter();
        int nSlot = -1;
        EXPECT_TRUE(pEvent->AddNewDurationChunk(nSlot, EnfTag("stem"), 4, nStemId));
        auto* pStem = dynamic_cast<CStemChunk*>(pEvent->FindChildById(nStemId));
        for (std::uint32_t nPosition : {Own(0), Own(4)}) {
            CNoteChunk* pNote = pStem->CreateNote(++doc.Counter());
            pNote->SetParam(kNoteParamPosition, static_cast<int>(nPosition));
            // A note that already has a partner keeps it. Otherwise one is made and attached to
            // the MIDI measure before the note takes it, so each collected pointer is valid.
            if (!pNote->GetMidiNote()) {
                auto* pMidiNote = new CMidiNote(-1, 60, 85, 0, 120);
                pMidiNote->AttachToMeasure(pMeasure->GetMidiMeasure());
                pNote->SetMidiPartner(pMidiNote);
            }
            midiNotes.push_back(pNote->GetMidiNote());
        }
        return pEvent;
    };
    CVerticalEventChunk* pFirst = chord(4000);
    CVerticalEventChunk* pLast = chord(20000);
    CAccelerandoChunkData* pData = InsertTempoLine(nullptr, 9, pMeasure, 1000, pMeasure, 30000);
    ASSERT_NE(pData, nullptr);
    auto* pGroup = dynamic_cast<AccelerandoGroup*>(pData->GetMidiAccelerando());
    ASSERT_NE(pGroup, nullptr);
    EXPECT_EQ(pData->GetMidiPartner(), pGroup);
    ASSERT_EQ(pData->GetMemberEvents().size(), 2u);
    std::vector<CMidiNote*> held(pGroup->GetNotes().begin(), pGroup->GetNotes().end());
    // Both lists are sorted by pointer, so the comparison asks for the same four notes and not for
    // the same order.
    std::sort(held.begin(), held.end());
    std::sort(midiNotes.begin(), midiNotes.end());
    EXPECT_EQ(held, midiNotes);
    EXPECT_FALSE(pGroup->affected.empty());
    EXPECT_EQ(pGroup->affected.back(), pMeasure->GetMidiMeasure());

    // Play times: the system's start plus the member's time in ticks; the
    // end adds the last member's longest duration.
    const CMidiSystem* pSystem = pMeasure->GetSystem()->GetMidiSystem();
    ASSERT_NE(pSystem, nullptr);
    const auto nFirstTime = static_cast<std::uint32_t>(pFirst->GetTimeOffset());
    const auto nLastTime = static_cast<std::uint32_t>(pLast->GetTimeOffset());
    const auto nLongest = static_cast<std::uint32_t>(pLast->GetLongestDuration());
    // These two conditions make sure that the times below really differ; with equal offsets or no
    // duration, a wrong end time could pass unnoticed.
    ASSERT_GT(nLastTime, nFirstTime);
    ASSERT_GT(nLongest, 0u);
    EXPECT_EQ(pData->GetStartTime(),
              static_cast<std::int32_t>(pSystem->GetStartTime() + pSystem->ScoreTimeToTicks(nFirstTime)));
    EXPECT_EQ(pData->GetEndTime(), static_cast<std::int32_t>(pSystem->GetStartTime() +
                                                             pSystem->ScoreTimeToTicks(nLastTime) +
                                                             pSystem->ScoreTimeToTicks(nLongest)));
    EXPECT_LT(pData->GetStartTime(), pData->GetEndTime());

    // New values ask the group to play its measures again.
    const int nQueued = pGroup->queued;
    pData->ChangeBeginEndValues(nullptr, 100, 40);
    EXPECT_GT(pGroup->queued, nQueued);

    // A member that leaves takes its notes out of the group.
    pFirst->RemoveTempoData(pData);
    EXPECT_EQ(pGroup->GetNotes().size(), 2u);
    EXPECT_EQ(pData->GetMemberEvents(), (std::vector<CVerticalEventChunk*>{pLast}));
    // An update collects from the current members and must not bring the removed chord's notes
    // back.
    pData->UpdatePerformance();
    EXPECT_EQ(pGroup->GetNotes().size(), 2u);

    pData->Delete(nullptr, 0);
    EXPECT_TRUE(pLast->GetTempoData().empty());
    // The factory is global, so the previous one is put back for the tests that run later.
    SetMidiAccelerandoFactory(previous);
}

} // namespace tempolinetest
