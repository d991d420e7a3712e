// Undo atoms of the notation elements as a whole: every atom's inverse
// gives the written records back and its redo the edited ones, the
// factories by tag know exactly their tags, repeated edits fold by their
// merge keys, value atoms record what undo needs, and the refusals that keep
// a failed atom from losing or orphaning an element.
#include "StemNoteSupport.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiTrack.h"
#include "Score/Chunks/ArcChunk.h"
#include "Score/Chunks/ArpeggioChunk.h"
#include "Score/Chunks/BeamChunk.h"
#include "Score/Chunks/DurationOperations.h"
#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Chunks/LyricOperations.h"
#include "Score/Chunks/MidiChunks.h"
#include "Score/Chunks/NoteOperations.h"
#include "Score/Chunks/SlurChunk.h"
#include "Score/Chunks/StemMarks.h"
#include "Score/Chunks/SymbolValueOperations.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Chunks/TrillChunk.h"
#include "Score/Chunks/TrillOperations.h"
#include "Score/Chunks/TupletChunk.h"
#include "Score/Chunks/TupletOperations.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"

#include <functional>
#include <string>
#include <tuple>

namespace elementundotest {

using namespace bv;
using chunktest::Bytes;
using stemtest::Own;

// The tests compare the written form of the whole part before an edit, after it, after undo and
// after redo. Elements needed beforehand are made directly, without history, so the groups counted
// contain just the edits under test.
class ElementUndoTest : public stemtest::StemScore
{
protected:
    CStaff* Staff(int n) const { return m_pPart->GetManager()->GetStaff(n); }

    // The written records of every staff (with its long elements) and every
    // measure of the part.
    Bytes PartBytes() const
    {
        // One writer takes the staves first and then the measures bar by bar, so two results can
        // be compared byte for byte. Whatever is not written to the records, such as MIDI
        // partners, goes unnoticed by this comparison.
        EnfStreamWriter writer;
        CSystemManager* pManager = m_pPart->GetManager();
        for (CStaff* pStaff : pManager->GetStaves())
            pStaff->WriteEnf(writer, false);
        for (int b = 0; b < pManager->GetSystemCount(); ++b) {
            for (int s = 0; s < pManager->GetStaffCount(); ++s)
                pManager->GetSystem(b)->GetMeasure(s)->WriteEnf(writer, false);
        }
        return Bytes(writer.GetData(), writer.GetData() + writer.GetSize());
    }

    // Runs the edit as one undo group. If no atom succeeds, the history keeps no group, so a
    // caller that goes on to Undo must know that something was recorded.
    void Group(const std::function<void()>& edit)
    {
        T().Begin(44000);
        edit();
        T().End();
    }
    // Looks at the newest group in the history and answers 0 when there is none. After an edit
    // that recorded nothing this is the size of the previous group.
    int LastGroupSize()
    {
        return History().Count() ? History().GetGroup(History().Count() - 1)->GetCount() : 0;
    }

    // Creates the long element directly on the staff, leaving no undo entry, and finds it again by
    // id. The result is null when the object made for the tag is not a Data, so the tag and the
    // template argument have to fit together.
    template <class Data>
    Data* NewLong(const char* tag, int nStaff = 0, int nKind = 0)
    {
        const std::uint32_t nId = NewId();
        EXPECT_TRUE(CreateLongChunkData(Staff(nStaff), EnfTag(tag), nId, nKind)) << tag;
        return dynamic_cast<Data*>(Staff(nStaff)->FindLongChunkData(nId));
    }

    CStemChunk* BareStem(int nBar = 0, std::int32_t nAt = 4000)
    {
        return Stem(Event(nBar, 0, nAt));
    }
};

// --- every atom: undo gives the records back, redo the edited ones ---------------------------

TEST_F(ElementUndoTest, EveryAtomUndoesToTheWrittenRecordsAndRedoesToTheEditedOnes)
{
    struct Case
    {
        const char* name;
        // Builds what the edit needs (no undo) and answers the recorded edit.
        std::function<std::function<void()>()> prepare;
    };
    // The cases run on one score that is not cleared, so each starts with what the earlier ones
    // left after their redo. The inner lambdas capture by value because the locals of prepare are
    // gone by the time the edit runs.
    const Case cases[] = {
        {"stem insert",
         [&] {
             CVerticalEventChunk* pEvent = Event(0, 0, 4000);
             return std::function<void()>([=, this] {
                 EXPECT_TRUE(T().Perform(new COpStemIns(pEvent, -1, EnfTag("stem"), 5, NewId())));
             });
         }},
        {"rest delete",
         [&] {
             CVerticalEventChunk* pEvent = Event(0, 0, 4000);
             // The slot is passed as a variable because AddNewDurationChunk can write back the one
             // it used. The rest is made here without history, so the deletion is the only atom in
             // the group.
             int nSlot = 1;
             const std::uint32_t nId = NewId();
             EXPECT_TRUE(pEvent->AddNewDurationChunk(nSlot, EnfTag("rest"), 4, nId));
             auto* pRest = dynamic_cast<CDurationChunk*>(pEvent->FindChildById(nId));
             return std::function<void()>([=, this] { EXPECT_TRUE(T().Perform(new COpStemDel(pRest))); });
         }},
        {"note insert",
         [&] {
             CStemChunk* pStem = BareStem();
             return std::function<void()>(
                 [=, this] { EXPECT_TRUE(T().Perform(new COpNoteIns(pStem, NewId()))); });
         }},
        {"note delete",
         [&] {
             CStemChunk* pStem = BareStem();
             // Of two notes the later one is deleted. The stem keeps a note, and undo has to bring
             // the other back in its old place for the bytes to match.
             pStem->CreateNote(NewId());
             CNoteChunk* pNote = pStem->CreateNote(NewId());
             return std::function<void()>([=, this] { EXPECT_TRUE(T().Perform(new COpNoteDel(pNote))); });
         }},
        {"note parameter",
         [&] {
             CNoteChunk* pNote = Note(BareStem(), Own(2));
             return std::function<void()>(
                 [=, this] { EXPECT_TRUE(T().Perform(new COpNoteParam(pNote, kNoteParamPosition, Own(5)))); });
         }},
        {"stem length",
         [&] {
             CStemChunk* pStem = BareStem();
             return std::function<void()>([=, this] { EXPECT_TRUE(T().Perform(new COpStemHeight(pStem, 2345))); });
         }},
        {"arpeggio insert and delete",
         [&] {
             CVerticalEventChunk* pFirst = Event(0, 0, 4000);
             Stem(pFirst);
             CVerticalEventChunk* pSecond = Event(0, 0, 9000);
             Stem(pSecond);
             auto* pOld = new CArpeggioChunk(NewId(), 0);
             pOld->SetVerticalEvent(pSecond);
             return std::function<void()>([=, this] {
                 // Two atoms on different events share a group. Undo has to take them back
                 // together, removing the new arpeggio and restoring the old one on the second
                 // event.
                 EXPECT_TRUE(T().Perform(new COpArpeggioIns(pFirst, NewId(), 1)));
                 EXPECT_TRUE(T().Perform(new COpArpeggioDel(pOld)));
             });
         }},
        {"lyric of a new verse",
         [&] {
             CVerticalEventChunk* pEvent = Event(0, 0, 4000);
             Stem(pEvent);
             return std::function<void()>([=, this] {
                 // The verse index is 2 and no lyric has been set on this event, so undo must also
                 // take away whatever was added to reach that verse.
                 EXPECT_TRUE(T().Perform(new COpVeLyric(pEvent, 2, MakeLyric("la", ' ', 2))));
             });
         }},
        {"tie created with both notes",
         [&] {
             CNoteChunk* pFirst = Note(BareStem(0, 4000), Own(2));
             CNoteChunk* pSecond = Note(BareStem(0, 12000), Own(2));
             return std::function<void()>([=, this] {
                 // The tie exists only once its creating atom has run, so it is looked up by id
                 // before the notes are attached. The id is drawn once, when the edit runs; redo
                 // repeats the recorded atoms and must use the same one.
                 const std::uint32_t nId = NewId();
                 EXPECT_TRUE(T().Perform(new COpLongChunkCreate(Staff(0), EnfTag("tie-"), nId, 0)));
                 CLongChunkData* pTie = Staff(0)->FindLongChunkData(nId);
                 ASSERT_NE(pTie, nullptr);
                 EXPECT_TRUE(T().Perform(new COpLongChunkAssociate(pTie, pFirst)));
                 EXPECT_TRUE(T().Perform(new COpLongChunkAssociate(pTie, pSecond)));
             });
         }},
        {"slur point",
         [&] {
             auto* pSlur = NewLong<CSlurChunkData>("slu-");
             return std::function<void()>([=, this] {
                 EXPECT_TRUE(T().Perform(new COpArcChangePoint(pSlur, 2, CPoint(40, -70))));
             });
         }},
        {"slur voice",
         [&] {
             auto* pSlur = NewLong<CSlurChunkData>("slu-");
             // Refreshing belongs to the preparation. It happens before the first snapshot, so a
             // change it makes to the records is not taken for part of the edit.
             pSlur->Refresh();
             return std::function<void()>([=, this] {
                 EXPECT_TRUE(T().Perform(new COpLongChunkVoice(pSlur, 1)));
             });
         }},
        {"slur visibility",
         [&] {
             auto* pSlur = NewLong<CSlurChunkData>("slu-");
             return std::function<void()>([=, this] {
                 EXPECT_TRUE(T().Perform(new COpHideLongChunk(pSlur, true)));
             });
         }},
        {"chunk moved in its bar",
         [&] {
             // The text moves from 100 past its neighbour at 5000 to 9000. The order in the
             // measure changes along with the position, and undo has to restore both.
             auto* pText = Place(new CTextChunk(NewId()), Measure(1), 100);
             Place(new CTextChunk(NewId()), Measure(1), 5000);
             return std::function<void()>(
                 [=, this] { EXPECT_TRUE(T().Perform(new COpMeasureChunkMove(pText, 9000))); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::function<void()> edit = c.prepare();
        const Bytes before = PartBytes();
        const int nGroups = History().Count();
        Group(edit);
        ASSERT_EQ(History().Count(), nGroups + 1);
        const Bytes after = PartBytes();
        // Guards the comparisons below: an edit that changed nothing would pass undo and redo
        // trivially.
        EXPECT_NE(after, before);
        ASSERT_TRUE(History().Undo());
        EXPECT_EQ(PartBytes(), before);
        ASSERT_TRUE(History().Redo());
        EXPECT_EQ(PartBytes(), after);
    }
}

// --- factories by tag ------------------------------------------------------------------------

TEST_F(ElementUndoTest, FactoriesCreateExactlyTheirTags)
{
    const char* measureTags[] = {"bend", "chpr", "ctrl", "fing", "kepr", "meta", "pchg",
                                 "ped^", "sysx", "temk", "temr", "text", "vert"};
    for (const char* tag : measureTags) {
        const std::uint32_t nId = NewId();
        EXPECT_TRUE(CreateMeasureChunk(EnfTag(tag), nId, Measure(0), 100, 0)) << tag;
        CChunk* pChunk = Measure(0)->FindChunkById(nId);
        ASSERT_NE(pChunk, nullptr) << tag;
        EXPECT_EQ(pChunk->GetTag(), EnfTag(tag));
    }
    const char* simpleTags[] = {"brth", "dyns", "expr", "pedl", "temp"};
    for (const char* tag : simpleTags) {
        const std::uint32_t nId = NewId();
        // Positioned single symbols are made through the measure's own function, which takes a
        // kind as well. The general factory above does not know these tags, and the refusals
        // further down hold it to that.
        EXPECT_TRUE(Measure(1)->AddNewSimpleChunk(EnfTag(tag), 1, nId, 100)) << tag;
        ASSERT_NE(Measure(1)->FindChunkById(nId), nullptr) << tag;
    }
    const char* longTags[] = {"acc-", "al8-", "bea-", "cre-", "dyn-", "gli-", "oss-",
                              "ped-", "slu-", "tie-", "tre-", "tri-", "tup-"};
    for (const char* tag : longTags) {
        const std::uint32_t nId = NewId();
        EXPECT_TRUE(CreateLongChunkData(Staff(1), EnfTag(tag), nId, 0)) << tag;
        ASSERT_NE(Staff(1)->FindLongChunkData(nId), nullptr) << tag;
    }
    const char* stemTags[] = {"stem", "tstm", "rest"};
    for (const char* tag : stemTags) {
        CVerticalEventChunk* pEvent = Event(2, 0, 1000);
        const std::uint32_t nId = NewId();
        // Stems and rests are created by performing the insertion atom, so these go through the
        // history. Voice -1 leaves the choice of a free slot to the event.
        Group([&] { EXPECT_TRUE(T().Perform(new COpStemIns(pEvent, -1, EnfTag(tag), 4, nId))) << tag; });
        ASSERT_NE(pEvent->FindChildById(nId), nullptr) << tag;
    }

    // Other tags create nothing, each factory refusing the tags of the others.
    CVerticalEventChunk* pEvent = Event(2, 1, 500);
    // The snapshot is taken after the event for the stem refusals has been created, so that event
    // does not count as a change.
    const Bytes before = PartBytes();
    const int nGroups = History().Count();
    Group([&] {
        for (const char* tag : {"brth", "stem", "clef", "slu-"})
            EXPECT_FALSE(T().Perform(new COpMeasureChunkIns(Measure(0), EnfTag(tag), 100, NewId(), 0))) << tag;
        for (const char* tag : {"text", "dynt"})
            EXPECT_FALSE(T().Perform(new COpSimpleMeasureChunkIns(Measure(0), EnfTag(tag), 1, NewId(), 100)))
                << tag;
        for (const char* tag : {"note", "vert"})
            EXPECT_FALSE(T().Perform(new COpStemIns(pEvent, -1, EnfTag(tag), 4, NewId()))) << tag;
        for (const char* tag : {"slu[", "lyr-"})
            EXPECT_FALSE(T().Perform(new COpLongChunkCreate(Staff(0), EnfTag(tag), NewId(), 0))) << tag;
    });
    EXPECT_EQ(History().Count(), nGroups); // an empty group is not kept
    EXPECT_EQ(PartBytes(), before);
}

TEST_F(ElementUndoTest, InsertedAndDeletedChunksComeBackUnderTheirIds)
{
    // A metronome mark with its constructor's values.
    const std::uint32_t nMark = NewId();
    Group([&] { EXPECT_TRUE(T().Perform(new COpMeasureChunkIns(Measure(0), EnfTag("temk"), 2000, nMark, 0))); });
    auto* pMark = dynamic_cast<CTempoMarkChunk*>(Measure(0)->FindChunkById(nMark));
    ASSERT_NE(pMark, nullptr);
    CTempoMarkChunk fresh(1);
    // The two records can differ in id and position, so their sizes are compared here and the
    // values one by one below.
    EXPECT_EQ(chunktest::RecordOf(*pMark).size(), chunktest::RecordOf(fresh).size());
    int nUnit = 0, nDots = 0, nTempo = 0, nFreshUnit = 0, nFreshDots = 0, nFreshTempo = 0;
    pMark->GetData(nUnit, nDots, nTempo);
    fresh.GetData(nFreshUnit, nFreshDots, nFreshTempo);
    EXPECT_EQ(std::tie(nUnit, nDots, nTempo), std::tie(nFreshUnit, nFreshDots, nFreshTempo));
    EXPECT_EQ(pMark->GetPosition(), 2000);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(Measure(0)->FindChunkById(nMark), nullptr);
    ASSERT_TRUE(History().Redo());
    ASSERT_NE(dynamic_cast<CTempoMarkChunk*>(Measure(0)->FindChunkById(nMark)), nullptr);

    // A meta event keeps its type through deletion and undo.
    auto* pMeta = Place(new CMetaEvChunk(NewId(), 5), Measure(1), 3000);
    const std::uint32_t nMeta = pMeta->GetId();
    Group([&] { EXPECT_TRUE(T().Perform(new COpMeasureChunkDel(pMeta))); });
    EXPECT_EQ(Measure(1)->FindChunkById(nMeta), nullptr);
    ASSERT_TRUE(History().Undo());
    auto* pBack = dynamic_cast<CMetaEvChunk*>(Measure(1)->FindChunkById(nMeta));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetSubKind(), 5);
    EXPECT_EQ(pBack->GetPosition(), 3000);

    // A breath mark is a positioned single symbol: the general insertion
    // refuses it and leaves the measure as it was.
    const Bytes before = PartBytes();
    Group([&] {
        EXPECT_FALSE(T().Perform(new COpMeasureChunkIns(Measure(2), EnfTag("brth"), 100, NewId(), 0)));
    });
    EXPECT_EQ(PartBytes(), before);
}

// --- merges ---------------------------------------------------------------------------------------

TEST_F(ElementUndoTest, RepeatedEditsOfOneValueFoldAndOthersStayApart)
{
    auto* pText = Place(new CTextChunk(NewId()), Measure(0), 100);
    CStemChunk* pStem = BareStem(1, 4000);
    CNoteChunk* pNote = Note(pStem, Own(2));
    auto* pSlur = NewLong<CSlurChunkData>("slu-");
    auto* pBeam = NewLong<CBeamChunkData>("bea-");
    // Gives the stem a known length outside the history. It is the value that undoing the folded
    // length edits must return to.
    pStem->ApplyHeight(1792);
    // The starting values are read before any case runs. Each case is undone before the next
    // begins, so they stay valid for the whole table.
    const CPoint point1 = pSlur->GetControlPoint(1);
    const CPoint point2 = pSlur->GetControlPoint(2);
    const std::int32_t nBeamStart = pBeam->GetStartPosition();

    struct Case
    {
        const char* name;
        std::function<void()> edit;
        int atoms;
        std::function<void()> checkUndone;
    };
    const Case cases[] = {
        {"moves 100, 200, 300, 250",
         [&] {
             // Three moves become one atom that keeps the first old position and the last new one.
             // Undo goes from 250 straight to 100; an atom that kept the latest old value would
             // stop at 300.
             for (std::int32_t n : {200, 300, 250})
                 T().Perform(new COpMeasureChunkMove(pText, n));
         },
         1, [&] { EXPECT_EQ(pText->GetPosition(), 100); }},
        {"stem lengths",
         [&] {
             T().Perform(new COpStemHeight(pStem, 2000));
             T().Perform(new COpStemHeight(pStem, 2200));
         },
         1, [&] { EXPECT_EQ(pStem->GetStemLength(), 1792); }},
        {"note parameters of two indexes",
         [&] {
             // The parameter index is part of what decides about folding. Two different parameters
             // of the same note remain two atoms, each with its own old value.
             T().Perform(new COpNoteParam(pNote, kNoteParamAccidental, 2));
             T().Perform(new COpNoteParam(pNote, kNoteParamPosition, static_cast<int>(Own(4))));
         },
         2, [&] { EXPECT_EQ(pNote->GetParam(kNoteParamPosition), static_cast<int>(Own(2))); }},
        {"point 2 four times, point 1 between",
         [&] {
             T().Perform(new COpArcChangePoint(pSlur, 2, CPoint(10, 10)));
             T().Perform(new COpArcChangePoint(pSlur, 2, CPoint(20, 10)));
             // The edit of point 1 does not end the folding of point 2. The later two edits of
             // point 2 join the atom made before it, giving two atoms; folding neighbours alone
             // would give three.
             T().Perform(new COpArcChangePoint(pSlur, 1, CPoint(5, 5)));
             T().Perform(new COpArcChangePoint(pSlur, 2, CPoint(30, 10)));
             T().Perform(new COpArcChangePoint(pSlur, 2, CPoint(40, 10)));
         },
         2,
         [&] {
             EXPECT_EQ(pSlur->GetControlPoint(2), point2);
             EXPECT_EQ(pSlur->GetControlPoint(1), point1);
         }},
        {"beam start then end",
         [&] {
             // The start and the end of the beam are told apart by the flag. If they folded
             // together, one old position would be lost.
             T().Perform(new COpBeamPitchEx(pBeam, true, nBeamStart + 4));
             T().Perform(new COpBeamPitchEx(pBeam, false, nBeamStart + 6));
         },
         2, [&] { EXPECT_EQ(pBeam->GetStartPosition(), nBeamStart); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Group(c.edit);
        EXPECT_EQ(LastGroupSize(), c.atoms);
        ASSERT_TRUE(History().Undo());
        c.checkUndone();
    }
    // The folded point ends at the last value.
    Group([&] {
        T().Perform(new COpArcChangePoint(pSlur, 2, CPoint(10, 10)));
        T().Perform(new COpArcChangePoint(pSlur, 2, CPoint(40, 10)));
    });
    EXPECT_EQ(pSlur->GetControlPoint(2), CPoint(40, 10));
}

// --- values that undo needs -------------------------------------------------------------------------

TEST_F(ElementUndoTest, ValueAtomsRecordWhatUndoGivesBack)
{
    // A slur's extension 5 switched off is stored with bit 7.
    auto* pSlur = NewLong<CSlurChunkData>("slu-");
    // The value 5 goes into the low bits and bit 7 marks it as off: 0x80 + 0x05 = 0x85. Switching
    // the extension off therefore keeps its length.
    Group([&] { T().Perform(new COpSlurExtendDurationValue(pSlur, 5, false)); });
    EXPECT_EQ(pSlur->GetExtensionByte(), 0x85);
    // This atom is built but not performed. It has read the old state from the slur in its
    // constructor: length 5, switched off.
    COpSlurExtendDurationValue later(pSlur, 20, true);
    EXPECT_EQ(later.GetOldValue(), 5);
    EXPECT_FALSE(later.GetOldOn());

    // A trill keeps only the low six bits as its old value.
    auto* pTrill = NewLong<CTrillChunkData>("tri-");
    // 0xC5 has its two top bits set. The low six bits are 0x05, so undo gives back 5 and not the
    // full 0xC5.
    pTrill->SetValue(0xC5);
    Group([&] { T().Perform(new COpTrillChangeValue(pTrill, 9)); });
    EXPECT_EQ(pTrill->GetRawValue(), 9);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pTrill->GetRawValue(), 5);

    // Tuplet parameter 2 does not exist: old value 0, nothing changed.
    auto* pTuplet = NewLong<CTupletChunkData>("tup-");
    const Bytes tupletBefore = PartBytes();
    Group([&] { T().Perform(new COpTupletParam(pTuplet, 2, 77)); });
    EXPECT_EQ(pTuplet->GetParam(2), 0);
    EXPECT_EQ(PartBytes(), tupletBefore);

    // A rehearsal mark keeps text style 5 whatever the data says.
    auto* pMark = Place(new CRehearsalChunk(NewId()), Measure(1), 100);
    Group([&] { T().Perform(new COpTextChangeData(pMark, TextData(chunktest::U32("B"), 2))); });
    EXPECT_EQ(pMark->GetTextData().GetStyle(), 5);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pMark->GetTextData().GetStyle(), 5);

    // A metronome mark gets all four values back.
    auto* pTempo = Place(new CTempoMarkChunk(NewId()), Measure(2), 100);
    pTempo->SetData(4, 0, 120, false);
    // The edit changes dots, tempo and the shown flag but passes the same unit. Undo has to
    // restore the flag too, although GetData does not return it.
    Group([&] { T().Perform(new COpTempoMarkData(pTempo, 4, 1, 80, true)); });
    ASSERT_TRUE(History().Undo());
    int nUnit = 0, nDots = 0, nTempo = 0;
    pTempo->GetData(nUnit, nDots, nTempo);
    EXPECT_EQ(nUnit, 4);
    EXPECT_EQ(nDots, 0);
    EXPECT_EQ(nTempo, 120);
    EXPECT_FALSE(pTempo->IsShown());

    // Verse 3 of a one-verse event: the old entry is an empty one and undo
    // leaves one verse.
    CVerticalEventChunk* pEvent = Event(0, 1, 4000);
    Stem(pEvent);
    ASSERT_TRUE(pEvent->SetLyric(MakeLyric("one", ' ', 0), 0));
    ASSERT_EQ(pEvent->GetLyricCount(), 1);
    // Verses count from 0, so setting verse 3 raises the count from 1 to 4. Emptying the entry on
    // undo would not be enough; the count has to go back to 1.
    Group([&] { T().Perform(new COpVeLyric(pEvent, 3, MakeLyric("four", ' ', 3))); });
    EXPECT_EQ(pEvent->GetLyricCount(), 4);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pEvent->GetLyricCount(), 1);
}

// --- long elements ---------------------------------------------------------------------------------

TEST_F(ElementUndoTest, ATieCreatedWithItsNotesUndoesToNothingAndRedoesByPaths)
{
    CNoteChunk* pFirst = Note(BareStem(0, 4000), Own(2));
    CNoteChunk* pSecond = Note(BareStem(1, 4000), Own(2));
    const std::uint32_t nId = NewId();
    Group([&] {
        // An ASSERT inside the lambda leaves just the lambda, not the test. The check after the
        // group stops the test if the tie was not made.
        ASSERT_TRUE(T().Perform(new COpLongChunkCreate(Staff(0), EnfTag("tie-"), nId, 0)));
        CLongChunkData* pTie = Staff(0)->FindLongChunkData(nId);
        ASSERT_NE(pTie, nullptr);
        EXPECT_TRUE(T().Perform(new COpLongChunkAssociate(pTie, pFirst)));
        EXPECT_TRUE(T().Perform(new COpLongChunkAssociate(pTie, pSecond)));
    });
    ASSERT_NE(pFirst->GetTie(kTieOutgoing), nullptr);

    // The inverse of an attachment is the detaching class of the pair.
    std::unique_ptr<COperation> pInverse(History().GetGroup(History().Count() - 1)->GetAt(1)->CreateInverse());
    EXPECT_NE(dynamic_cast<COpLongChunkDeassociate*>(pInverse.get()), nullptr);

    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(Staff(0)->FindLongChunkData(nId), nullptr);
    EXPECT_EQ(pFirst->GetTie(kTieOutgoing), nullptr);
    EXPECT_EQ(pSecond->GetTie(kTieIncoming), nullptr);

    // Undo has removed the tie, so redo cannot rely on a pointer to it. The attachments must find
    // the newly created tie by its id and the notes by their paths. The notes were not removed,
    // which is why their pointers can still be compared.
    ASSERT_TRUE(History().Redo());
    auto* pTie = dynamic_cast<CTieChunkData*>(Staff(0)->FindLongChunkData(nId));
    ASSERT_NE(pTie, nullptr);
    EXPECT_EQ(pTie->GetFirstNote(), pFirst);
    EXPECT_EQ(pTie->GetSecondNote(), pSecond);
    EXPECT_EQ(pFirst->GetTie(kTieOutgoing), pTie);
    EXPECT_EQ(pSecond->GetTie(kTieIncoming), pTie);
}

TEST_F(ElementUndoTest, MemberAtomsFromRecordedPathsTakeTheDepthOfTheDeepestLevel)
{
    CStemChunk* pStem = BareStem();
    CNoteChunk* pNote = Note(pStem, Own(2));
    auto* pGliss = NewLong<CLongChunkData>("gli-");
    auto* pBeam = NewLong<CLongChunkData>("bea-");
    ASSERT_NE(pGliss, nullptr);
    ASSERT_NE(pBeam, nullptr);

    // The note's path, as an attachment records it.
    COpLongChunkAssociate live(pGliss, pNote);
    UINT ids[SCOREPATH_LEVELS];
    std::copy(live.GetPath().m_ids, live.GetPath().m_ids + SCOREPATH_LEVELS, ids);
    // The depth is the deepest chunk level with an id. The note at level 3 and its stem at level 2
    // give 3; setting the third id to 0 leaves the stem as the target and gives 2.
    EXPECT_EQ(live.GetChunkDepth(), 3);
    EXPECT_EQ(ids[SCOREPATH_CHUNK3], pNote->GetId());
    EXPECT_EQ(ids[SCOREPATH_CHUNK2], pStem->GetId());

    struct Case
    {
        const char* name;
        bool withNote;
        CLongChunkData* pData;
        int depth;
        bool attaches;
    };
    // A resolved path is not enough for an attachment. The same stem is refused by the glissando,
    // which needs a note, and taken by the beam.
    const Case cases[] = {
        {"note path to a glissando", true, pGliss, 3, true},
        {"stem path to a glissando", false, pGliss, 2, false},
        {"stem path to a beam", false, pBeam, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UINT path[SCOREPATH_LEVELS];
        std::copy(ids, ids + SCOREPATH_LEVELS, path);
        if (!c.withNote)
            path[SCOREPATH_CHUNK3] = 0;
        auto* pAtom = new COpLongChunkAssociate(path, c.pData->GetId());
        // The depth follows from the path alone, so it can be read before the atom has resolved
        // anything. It is read ahead of Perform, which takes over the atom and may refuse it.
        EXPECT_EQ(pAtom->GetChunkDepth(), c.depth);
        const Bytes before = PartBytes();
        Group([&] { EXPECT_EQ(T().Perform(pAtom), c.attaches); });
        if (!c.attaches) {
            EXPECT_EQ(PartBytes(), before);
        }
    }
}

// --- refusals that lose or orphan nothing ---------------------------------------------------------

TEST_F(ElementUndoTest, AMoveToAnEventThatRefusesTheChunkLeavesItWhereItWas)
{
    CVerticalEventChunk* pSource = Event(0, 0, 2000);
    CStemChunk* pStem = Stem(pSource, 4, 0);
    CVerticalEventChunk* pDestination = Event(0, 0, 6000);
    CStemChunk* pTaken = Stem(pDestination, 4, 1);
    const Bytes before = PartBytes();
    // Voice 1 of the destination is taken. The stem must not be left without an event when the
    // destination turns it down, so both events, both voices and the written part are checked
    // afterwards.
    Group([&] { EXPECT_FALSE(T().Perform(new COpDurationChunkChangeVe(pStem, pDestination, 1))); });
    EXPECT_EQ(pSource->GetVoiceChunk(0), pStem);
    EXPECT_EQ(pStem->GetVerticalEvent(), pSource);
    EXPECT_EQ(pDestination->GetVoiceChunk(1), pTaken);
    EXPECT_EQ(PartBytes(), before);

    // A free slot takes it; undo brings it back into its first slot.
    Group([&] { EXPECT_TRUE(T().Perform(new COpDurationChunkChangeVe(pStem, pDestination, 2))); });
    // The move changes the event and the voice at once, from 0 to 2. Undo has to remember the old
    // voice as well as the old event.
    EXPECT_EQ(pDestination->GetVoiceChunk(2), pStem);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pSource->GetVoiceChunk(0), pStem);
    EXPECT_EQ(pDestination->GetVoiceChunk(2), nullptr);
}

TEST_F(ElementUndoTest, AStemInsertIntoATakenSlotFailsWithoutAChunk)
{
    CVerticalEventChunk* pEvent = Event(0, 0, 2000);
    CStemChunk* pStem = Stem(pEvent, 4, 0);
    const std::uint32_t nId = NewId();
    const Bytes before = PartBytes();
    // Slot 0 is asked for by number, so no other slot may be used in its place. A chunk made for
    // the attempt must not stay in the event; the same id is used again below and has to be free.
    Group([&] { EXPECT_FALSE(T().Perform(new COpStemIns(pEvent, 0, EnfTag("stem"), 4, nId))); });
    EXPECT_EQ(pEvent->FindChildById(nId), nullptr);
    EXPECT_EQ(pEvent->GetVoiceChunk(0), pStem);
    EXPECT_EQ(PartBytes(), before);

    // Voice -1 with slots 0 and 1 taken lands in 2; the inverse and the
    // redo use slot 2.
    Stem(pEvent, 4, 1);
    auto* pAtom = new COpStemIns(pEvent, -1, EnfTag("stem"), 4, nId);
    Group([&] { EXPECT_TRUE(T().Perform(pAtom)); });
    // The atom replaces -1 with the slot it found. If it kept -1, a redo would search again and
    // might choose another slot once the others had changed. The pointer is still valid because
    // the history holds the performed atom.
    EXPECT_EQ(pAtom->GetVoice(), 2);
    std::unique_ptr<COperation> pInverse(pAtom->CreateInverse());
    ASSERT_NE(dynamic_cast<COpStemDel*>(pInverse.get()), nullptr);
    EXPECT_EQ(static_cast<COpStemDel*>(pInverse.get())->GetVoice(), 2);
    ASSERT_TRUE(History().Undo());
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(pEvent->GetVoiceChunk(2), pEvent->FindChildById(nId));
}

TEST_F(ElementUndoTest, AnArcPointOutsideTheFourIsRefused)
{
    auto* pSlur = NewLong<CSlurChunkData>("slu-");
    const Bytes before = PartBytes();
    Group([&] {
        // The four points are numbered 0 to 3, so 4 and -1 are the nearest values outside on
        // either side.
        EXPECT_FALSE(T().Perform(new COpArcChangePoint(pSlur, 4, CPoint(1, 1))));
        EXPECT_FALSE(T().Perform(new COpArcChangePoint(pSlur, -1, CPoint(1, 1))));
    });
    EXPECT_EQ(PartBytes(), before);
}

// A conversion that gives every note a MIDI note in its measure's MIDI
// measure.
class NoteMidiConversion : public IScoreToMidiConversion
{
public:
    // Installs itself as the global conversion and keeps the previous one for the destructor. It
    // has to be created before the document, as in the test below, so that it is still installed
    // while the document is being destroyed.
    NoteMidiConversion() { m_pPrevious = SetScoreToMidiConversion(this); }
    ~NoteMidiConversion() override { SetScoreToMidiConversion(m_pPrevious); }
    void CreateMidiPartner(CScoreObject* pElement, CMidiMeasure* pMidiMeasure, CMidiSyncObject*) override
    {
        auto* pNote = dynamic_cast<CNoteBaseChunk*>(pElement);
        // Elements other than notes are ignored, as are calls without a MIDI measure. A note that
        // already has a MIDI note keeps it, so repeated calls do not add a second one.
        if (!pNote || !pMidiMeasure || pNote->GetMidiNote())
            return;
        auto* pMidiNote = new CMidiNote(-1, 60, 80, 0, 120);
        pMidiNote->AttachToMeasure(pMidiMeasure);
        pNote->SetMidiPartner(pMidiNote);
    }
    void DetachControlEvents(CScoreObject*, bool) override {}

private:
    IScoreToMidiConversion* m_pPrevious = nullptr;
};

TEST(ElementUndoMidi, TheFixedChannelMarkIsClearedOnTheInstrumentFoundByItsId)
{
    // This test does not use the score fixture, so it registers the model classes itself.
    RegisterScoreModelClasses();
    NoteMidiConversion conversion;
    scoretest::TestScoreDocument doc;
    CMidi& midi = doc.EnableMidi();
    CPart* pPart = scoretest::MakePart(doc, 1, 1);
    CMeasure* pMeasure = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
    ASSERT_NE(pMeasure->GetMidiMeasure(), nullptr);
    CMidiTrack* pTrack = pMeasure->GetMidiMeasure()->GetTrack();
    ASSERT_NE(pTrack, nullptr);
    CVerticalEventChunk* pEvent = InsertVerticalEvent(nullptr, pMeasure, 4000);
    int nSlot = -1;
    const std::uint32_t nStemId = ++doc.Counter();
    ASSERT_TRUE(pEvent->AddNewDurationChunk(nSlot, EnfTag("stem"), 4, nStemId));
    auto* pStem = dynamic_cast<CStemChunk*>(pEvent->FindChildById(nStemId));
    ASSERT_NE(pStem, nullptr);

    MidiInstrumentList& instruments = doc.Instruments();
    CMidiInstrument* pInstrument = instruments.CreateInstrument();
    ASSERT_NE(pInstrument, nullptr);
    // The id is kept as a number because the instrument object is removed further down, while the
    // id is what has to find its successor.
    const int nInstrumentId = pInstrument->GetId();
    // The starting state has fixed channels switched on for the MIDI document but not yet marked
    // on the instrument. Inserting the note then has something to mark, and the atom has something
    // to record.
    midi.SetFixedChannels(true);
    pInstrument->SetFixedChannel(false);
    // Ties the instrument to the track, through which inserting a note reaches it. The
    // registration is taken back below before the instrument is removed, so the track does not
    // keep a pointer to it.
    pTrack->RegisterEventInstrument(pInstrument);

    auto* pAtom = new COpNoteIns(pStem, ++doc.Counter());
    doc.Transaction().Begin(44000);
    ASSERT_TRUE(doc.Transaction().Perform(pAtom));
    doc.Transaction().End();
    EXPECT_TRUE(pInstrument->IsFixedChannel());
    EXPECT_EQ(pAtom->GetMarkedInstrumentId(), nInstrumentId);

    // The instrument goes and comes back under its id (as a MIDI undo
    // would make it); the note's undo clears the mark of the new one.
    pTrack->UnregisterEventInstrument(pInstrument);
    instruments.Remove(pInstrument);
    auto* pAgain = new CMidiInstrument(nInstrumentId, &instruments);
    // The new object starts with its mark set, so a cleared mark can only come from the undo. It
    // is not registered with the track, which leaves the id in the instrument list as the way to
    // find it.
    pAgain->SetFixedChannel(true);
    instruments.Add(pAgain);
    ASSERT_TRUE(doc.History().Undo());
    EXPECT_TRUE(pStem->GetNotes().empty());
    EXPECT_FALSE(pAgain->IsFixedChannel());

    // A note deleted from the live model clears no mark.
    pAgain->SetFixedChannel(true);
    CNoteChunk* pNote = pStem->CreateNote(++doc.Counter());
    ASSERT_NE(pNote, nullptr);
    doc.Transaction().Begin(44000);
    ASSERT_TRUE(doc.Transaction().Perform(new COpNoteDel(pNote)));
    doc.Transaction().End();
    EXPECT_TRUE(pAgain->IsFixedChannel());
}

// --- direct forms --------------------------------------------------------------------------------------

TEST_F(ElementUndoTest, DirectFormsWriteWhatTheAtomsWrite)
{
    // Each edit once by its atoms and, after undo, once by the direct forms
    // under the same ids: the part is written the same.
    CVerticalEventChunk* pEvent = Event(0, 0, 4000);
    auto* pText = Place(new CTextChunk(NewId()), Measure(1), 100);
    Place(new CTextChunk(NewId()), Measure(1), 5000);
    // The ids are drawn once and used by both ways of editing. They are part of the written
    // records, so separate ids would make the two results differ even if the edits agreed.
    const std::uint32_t nStem = NewId();
    const std::uint32_t nNote = NewId();
    struct Case
    {
        const char* name;
        std::function<void()> atoms;
        std::function<void()> direct;
    };
    const Case cases[] = {
        {"stem, note and length",
         [&] {
             EXPECT_TRUE(T().Perform(new COpStemIns(pEvent, -1, EnfTag("stem"), 5, nStem)));
             auto* pStem = dynamic_cast<CStemChunk*>(pEvent->FindChildById(nStem));
             ASSERT_NE(pStem, nullptr);
             EXPECT_TRUE(T().Perform(new COpNoteIns(pStem, nNote)));
             EXPECT_TRUE(T().Perform(new COpStemHeight(pStem, 2100)));
         },
         [&] {
             // As with voice -1 in the atom, the event picks the slot. The undo before this has
             // freed the slot the atom used, so both ways arrive at the same one.
             int nSlot = -1;
             ASSERT_TRUE(pEvent->AddNewDurationChunk(nSlot, EnfTag("stem"), 5, nStem));
             auto* pStem = dynamic_cast<CStemChunk*>(pEvent->FindChildById(nStem));
             ASSERT_NE(pStem, nullptr);
             ASSERT_NE(pStem->AddNewNote(nNote, nullptr), nullptr);
             pStem->ApplyHeight(2100);
         }},
        {"move in the bar",
         [&] { EXPECT_TRUE(T().Perform(new COpMeasureChunkMove(pText, 7000))); },
         [&] { pText->ApplyPosition(7000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes before = PartBytes();
        Group(c.atoms);
        const Bytes byAtoms = PartBytes();
        ASSERT_TRUE(History().Undo());
        // The direct form has to start from the same bytes as the atoms did, otherwise a
        // difference at the end could not be put down to the edit.
        ASSERT_EQ(PartBytes(), before);
        // The direct edit leaves no entry in the history and is not undone, so its result stays in
        // the score and the next case takes its own snapshot from there.
        c.direct();
        EXPECT_EQ(PartBytes(), byAtoms);
    }
}

} // namespace elementundotest
