// Tablature stems and notes: pitch from string and fret, fret digit entry,
// strings refused outside the staff, placing a pitch, string moves and
// swaps, voice changes, the delete rules, records with their version tests,
// paste between ordinary and tablature staves, the fingering's view of the
// notes, and what is drawn on screen and in print.
#include "Score/Chunks/StemNoteSupport.h"

#include "GDI/DC.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/TabNoteChunk.h"
#include "Score/Chunks/BeamChunk.h"
#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Chunks/TabStemChunk.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Operation.h"
#include "Score/Model/PasteAssociations.h"
#include "Score/Model/VoiceColumns.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace bv;
using namespace chunktest;
using namespace stemtest;

namespace tablaturetest {

// The layout tests derive their expected widths from this size with integer arithmetic, for
// example 800 * 9 / 16 = 450 for half of a stem's hit rectangle.
constexpr int kSymbolSize = 800;

// Links the objects read among themselves and runs the after-load step.
void LinkAll(const std::vector<std::unique_ptr<CScoreObject>>& objects)
{
    // The three passes must stay separate. A stem's record names notes that are read after it, so
    // the map has to be complete before an id is resolved, and the after-load step may count on
    // the links of the whole set.
    EnfIdMap map;
    for (const auto& p : objects)
        map[p->GetId()] = p.get();
    for (const auto& p : objects)
        p->ResolveIds(map);
    for (const auto& p : objects)
        p->AfterLoad();
}

// Returns null both when no object has the id and when the object found is of another type, so
// callers assert on the result before using it.
template <class T>
T* Find(const std::vector<std::unique_ptr<CScoreObject>>& objects, std::uint32_t nId)
{
    for (const auto& p : objects) {
        if (p->GetId() == nId)
            return dynamic_cast<T*>(p.get());
    }
    return nullptr;
}

// The duration-element part of a record: event, voice 0, kind 4, no dots.
void WriteDurationBody(EnfStreamWriter& writer, std::uint32_t nEvent)
{
    // Order and width of these fields form the record layout, 15 bytes in all. A changed width
    // would shift the id lists that the callers write directly behind it.
    writer.WriteU32(nEvent);
    writer.WriteI8(0);
    writer.WriteI8(-1);
    writer.WriteU16(4);
    writer.WriteU8(0);
    writer.WriteU8(1);
    writer.WriteU8(0);
    writer.WriteU8(50);
    writer.WriteU8(0);
    writer.WriteI16(-1);
}

// Records the tablature primitives.
class TabDrawContext : public ScoreDrawContext
{
public:
    struct Rhythm
    {
        int x, kind, dots;
        bool up;
    };
    struct Fret
    {
        int x, position, fret;
    };
    struct Box
    {
        int left, top, right, bottom;
    };
    void DrawTabRhythm(int x, int kind, int dotCount, bool above) override
    {
        rhythms.push_back({x, kind, dotCount, above});
    }
    void DrawTabNote(int x, int position, int fret) override { frets.push_back({x, position, fret}); }
    void DrawTabNoteBox(int left, int top, int right, int bottom) override { boxes.push_back({left, top, right, bottom}); }

    std::vector<Rhythm> rhythms;
    std::vector<Fret> frets;
    std::vector<Box> boxes;
};

// Staff 0 is a six-line tablature in all three bars, while staff 1 keeps the ordinary staff of the
// base fixture for the paste tests. The helpers build stems and notes without a transaction, so
// the undo history is still empty when a test starts its own edit.
class TablatureTest : public StemScore
{
protected:
    void SetUp() override
    {
        StemScore::SetUp();
        SetClefKind(0, kClefTablature);
        for (int b = 0; b < 3; ++b)
            Measure(b, 0)->SetStaffLines(6);
    }
    void TearDown() override
    {
        // Hit rectangles and display items are given back while the pool member still exists. The
        // list holds plain pointers, so a stem that was laid out must not be deleted before the
        // test ends.
        for (CTabulatureStemChunk* pStem : m_laidOut) {
            for (CTabulatureNoteChunk* pNote : pStem->GetNotes()) {
                pNote->ReleaseDisplayItems();
                pNote->ReleaseHitRects();
            }
            pStem->ReleaseHitRects();
        }
    }

    CTabulatureStemChunk* TabStem(CVerticalEventChunk* pEvent, int nKind = 4, int nSlot = -1)
    {
        // The new stem is looked up by its own id because the call that adds it reports only
        // success. An event that already has a stem in another voice therefore still gives back
        // the new one.
        const std::uint32_t nId = NewId();
        EXPECT_TRUE(pEvent->AddNewDurationChunk(nSlot, EnfTag("tstm"), nKind, nId));
        return dynamic_cast<CTabulatureStemChunk*>(pEvent->FindChildById(nId));
    }

    // A refused string fails the test and returns null. An accepted one starts at fret 0, and the
    // parameter setter then stores the wanted fret, which must lie in 0 to 99 or it is ignored.
    CTabulatureNoteChunk* TabNote(CTabulatureStemChunk* pStem, int nString, int nFret)
    {
        CTabulatureNoteChunk* pNote = InsertTabNote(nullptr, pStem, nString);
        EXPECT_NE(pNote, nullptr);
        if (pNote)
            pNote->SetParam(kNoteParamFret, nFret);
        return pNote;
    }

    // A tablature chord of (string, fret) pairs in a new event of bar 0.
    CTabulatureStemChunk* TabChord(std::int32_t nAt, std::initializer_list<std::pair<int, int>> notes, int nKind = 4)
    {
        CTabulatureStemChunk* pStem = TabStem(Event(0, 0, nAt), nKind);
        for (const auto& [s, f] : notes)
            TabNote(pStem, s, f);
        return pStem;
    }

    // The staff position of a string's line (own-staff bits included).
    std::int32_t Line(int nString) const
    {
        // Neighbouring lines are two half-spaces apart, so string 2 lies 4 above the first line.
        // The value is read from bar 0 on each call and follows a changed first line. Multiplied
        // by 256 it gives the finer unit used by drags and rectangles.
        return (Measure(0, 0)->GetParam(MEASUREPARAM_FIRST_LINE) | 0x80000) + 2 * nString;
    }

    void LayOut(CTabulatureStemChunk* pStem)
    {
        // The index list is emptied so that it names the rectangles of this stem alone, while the
        // pool keeps those of stems laid out earlier. The stem is remembered for the release in
        // TearDown.
        m_list.clear();
        pStem->BuildVoiceHitRects(m_pool, -1, kSymbolSize, 0, m_list);
        m_laidOut.push_back(pStem);
    }

    std::vector<std::pair<int, int>> Strings(const CTabulatureStemChunk* pStem) const
    {
        std::vector<std::pair<int, int>> out;
        for (const CTabulatureNoteChunk* pNote : pStem->GetNotes())
            out.emplace_back(pNote->GetString(), pNote->GetFret());
        return out;
    }

    // Measures can hold chunks of other kinds, so only those tagged as vertical events are
    // counted.
    static int CountEvents(const CMeasure* pMeasure)
    {
        int n = 0;
        for (const CMeasureChunk* pChunk : pMeasure->GetChunks())
            n += pChunk->GetTag() == EnfTag("vert") ? 1 : 0;
        return n;
    }

    HitRectPool m_pool;
    PoolIndexList m_list;
    std::vector<CTabulatureStemChunk*> m_laidOut;
};

TEST_F(TablatureTest, OnReadingANoteGoesOnlyToTheStemThatListsIt)
{
    // Each note's record names the stem; the stem's lists only the first.
    auto stem = std::make_unique<CTabulatureStemChunk>(NewId(), 4, 0);
    auto listed = std::make_unique<CTabulatureNoteChunk>(NewId());
    auto unlisted = std::make_unique<CTabulatureNoteChunk>(NewId());
    // Row 2 of a stem lists its notes and row 0 of a note names its stem. Only one of the two
    // notes is entered on the stem's side, though both name the stem.
    stem->LinkedIdRow(2).assign(1, listed->GetId());
    for (CTabulatureNoteChunk* pNote : {listed.get(), unlisted.get()}) {
        pNote->LinkedIdRow(0).assign(1, stem->GetId());
        // Linking is offered in both directions, as it would be after a read, and has to check the
        // stem's list each time. Accepting the note's word alone would give the second note a stem
        // that does not hold it.
        pNote->Link(stem.get());
        stem->Link(pNote);
    }
    EXPECT_EQ(stem->GetNotes(), (std::vector<CTabulatureNoteChunk*>{listed.get()}));
    EXPECT_EQ(listed->GetTabStem(), stem.get());
    EXPECT_EQ(unlisted->GetTabStem(), nullptr) << "held on one side alone";
    // The stem deletes the notes it holds; the other is left to its owner.
    listed.release();
    stem.reset();
}

// --- pitch, strings and frets ------------------------------------------------------------------

TEST_F(TablatureTest, APitchIsTheOpenStringPlusTheFret)
{
    ASSERT_TRUE(Measure(0)->IsTablatureStaff());
    struct Case
    {
        int string, fret, pitch;
    };
    // The open strings follow from the cases: 65 - 3 = 62 for string 2, 52 for string 0, 88 - 12 =
    // 76 for string 5 and 156 - 99 = 57 for string 1. The last case also shows that the pitch is
    // not cut off at 127.
    const Case cases[] = {{2, 3, 65}, {0, 0, 52}, {5, 12, 88}, {1, 99, 156}};
    for (const Case& c : cases) {
        // The distance of the reference from the start of the array is the case number, so the
        // loop must run by reference. It places each chord in an event of its own, 3000 apart.
        CTabulatureStemChunk* pStem = TabChord(1000 + 3000 * (&c - cases), {{c.string, c.fret}});
        const CTabulatureNoteChunk* pNote = pStem->GetFirstNote();
        EXPECT_EQ(pNote->GetPitch(false), c.pitch) << c.string << "/" << c.fret;
        EXPECT_EQ(pNote->GetCachedMidiPitch(), c.pitch) << "the setter keeps the pitch";
    }
}

TEST_F(TablatureTest, FretDigitsReplaceAFreshEntryAndAppendAfterwards)
{
    // The entry state decides what a digit does. In a started entry 1 replaces the fret, in a
    // running one 2 makes 1 * 10 + 2 = 12, and 3 then makes 123, of which 23 remains. Erasing
    // drops the last digit, leaving 2.
    CTabulatureNoteChunk* pNote = TabChord(1000, {{2, 0}})->GetFirstNote();
    pNote->SetFretEntry(kFretEntryStarted);
    pNote->TypeFretDigit(nullptr, 1);
    EXPECT_EQ(pNote->GetFret(), 1);
    pNote->SetFretEntry(kFretEntryRunning);
    pNote->TypeFretDigit(nullptr, 2);
    EXPECT_EQ(pNote->GetFret(), 12);
    pNote->TypeFretDigit(nullptr, 3);
    EXPECT_EQ(pNote->GetFret(), 23) << "only two digits are kept";
    pNote->EraseFretDigit(nullptr);
    EXPECT_EQ(pNote->GetFret(), 2);

    struct Case
    {
        int entry, fret, digit, result;
    };
    // Only the started state replaces: 12 and 7 give 7 there but 127 % 100 = 27 while running. The
    // idle state appends as well, so 9 and 9 give 99, the highest fret.
    const Case cases[] = {{kFretEntryRunning, 12, 7, 27}, {kFretEntryStarted, 12, 7, 7}, {kFretEntryIdle, 9, 9, 99}};
    for (const Case& c : cases) {
        pNote->SetParam(kNoteParamFret, c.fret);
        pNote->SetFretEntry(c.entry);
        pNote->TypeFretDigit(nullptr, c.digit);
        EXPECT_EQ(pNote->GetFret(), c.result) << c.entry << " " << c.fret << " " << c.digit;
    }
}

TEST_F(TablatureTest, ATypedDigitIsOneUndoStepThatChangesThePitch)
{
    CTabulatureNoteChunk* pNote = TabChord(1000, {{2, 1}})->GetFirstNote();
    pNote->SetFretEntry(kFretEntryRunning);
    // No step is opened by the test, so the typing method has to open and close one itself, and
    // that step carries the name id 0. The pitch goes from 62 + 1 = 63 to 62 + 12 = 74, and undo
    // must restore the cached pitch along with the fret.
    pNote->TypeFretDigit(&T(), 2);
    EXPECT_EQ(pNote->GetFret(), 12);
    EXPECT_EQ(pNote->GetPitch(false), 74);
    ASSERT_EQ(History().Count(), 1);
    EXPECT_EQ(History().GetGroup(0)->GetNameId(), 0);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pNote->GetFret(), 1);
    EXPECT_EQ(pNote->GetCachedMidiPitch(), 63);
}

TEST_F(TablatureTest, StringsOutsideTheStaffLinesAreRefused)
{
    CTabulatureStemChunk* pStem = TabStem(Event(0, 0, 1000));
    // With six lines the valid strings are 0 to 5. Each bad value is tried with and without a
    // transaction, because a refusal must also leave no empty step in the history.
    for (int nString : {-1, 6, 200}) {
        EXPECT_EQ(InsertTabNote(nullptr, pStem, nString), nullptr) << nString;
        EXPECT_EQ(InsertTabNote(&T(), pStem, nString), nullptr) << nString;
    }
    EXPECT_EQ(pStem->GetNoteCount(), 0);
    EXPECT_EQ(History().Count(), 0);
    // Positions: below the bottom line and above the top line find no string.
    EXPECT_EQ(InsertTabNoteAtPosition(nullptr, pStem, Line(0) - 1), nullptr);
    EXPECT_EQ(InsertTabNoteAtPosition(nullptr, pStem, Line(6)), nullptr);
    // One half-space above the top line still finds string 5, whereas Line(6), two above it, finds
    // none.
    CTabulatureNoteChunk* pTop = InsertTabNoteAtPosition(nullptr, pStem, Line(5) + 1);
    ASSERT_NE(pTop, nullptr);
    EXPECT_EQ(pTop->GetString(), 5);

    // The parameter setter keeps the note where it was.
    for (int nString : {-1, 6})
        pTop->SetParam(kNoteParamString, nString);
    // Frets run from 0 to 99, and a value outside is ignored, not clamped. The note therefore
    // still sounds the open top string, 76 + 0.
    for (int nFret : {-1, 100})
        pTop->SetParam(kNoteParamFret, nFret);
    EXPECT_EQ(pTop->GetString(), 5);
    EXPECT_EQ(pTop->GetFret(), 0);
    EXPECT_EQ(pTop->GetPitch(false), 76);
}

TEST_F(TablatureTest, AnInsertedNoteIsUndoneWithItsString)
{
    CTabulatureStemChunk* pStem = TabStem(Event(0, 0, 1000));
    // InsertTabNote only records into a step that is already open, so the test brackets it with
    // Begin and End to get one undo step.
    T().Begin(44164);
    CTabulatureNoteChunk* pNote = InsertTabNote(&T(), pStem, 3);
    T().End();
    ASSERT_NE(pNote, nullptr);
    EXPECT_EQ(pNote->GetString(), 3);
    EXPECT_EQ(pNote->GetFret(), 0);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pStem->GetNoteCount(), 0);
    ASSERT_TRUE(History().Redo());
    ASSERT_EQ(pStem->GetNoteCount(), 1);
    // After the redo the note is fetched from the stem again, since the pointer from before the
    // undo need not name the restored object.
    EXPECT_EQ(pStem->GetFirstNote()->GetString(), 3);
}

TEST_F(TablatureTest, ChangePitchPicksAStringWhereTheFretFitsElseLeavesTheNote)
{
    struct Case
    {
        int pitch, string, fret;
    };
    // From string 0, fret 0; the event's fingering settles the choice.
    const Case cases[] = {{40, 0, 0}, {65, 2, 3}, {100, 5, 24}, {101, 0, 0}, {52, 0, 0}};
    for (const Case& c : cases) {
        CTabulatureNoteChunk* pNote = TabChord(1000 + 2000 * (&c - cases), {{0, 0}})->GetFirstNote();
        pNote->ChangePitch(c.pitch, nullptr);
        EXPECT_EQ(pNote->GetString(), c.string) << c.pitch;
        EXPECT_EQ(pNote->GetFret(), c.fret) << c.pitch;
    }
}

TEST_F(TablatureTest, ChangePitchIsOneUndoStepWithTheFingeringAfterIt)
{
    // Fret 7 on the current string fits, but the fingering prefers fret 2
    // on the string above.
    CTabulatureNoteChunk* pNote = TabChord(1000, {{1, 0}})->GetFirstNote();
    T().Begin(44164);
    // Pitch 64 is fret 7 on string 1, 57 + 7, and fret 2 on string 2, 62 + 2. The move made by the
    // fingering has to land in the same step as the pitch change, or a single undo would leave the
    // note on string 2.
    pNote->ChangePitch(64, &T());
    T().End();
    EXPECT_EQ(pNote->GetString(), 2);
    EXPECT_EQ(pNote->GetFret(), 2);
    ASSERT_EQ(History().Count(), 1);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pNote->GetString(), 1);
    EXPECT_EQ(pNote->GetFret(), 0);
}

// --- string moves --------------------------------------------------------------------------

TEST_F(TablatureTest, DraggingOntoAnOccupiedStringSwapsAndRecomputesBothFrets)
{
    // The moved note sounds 57 + 7 = 64 and the other 62 + 1 = 63. Each keeps its pitch across the
    // swap, which gives the frets 64 - 62 = 2 on string 2 and 63 - 57 = 6 on string 1.
    CTabulatureStemChunk* pStem = TabChord(1000, {{1, 7}, {2, 1}});
    CTabulatureNoteChunk* pMoved = pStem->GetFirstNote();
    CTabulatureNoteChunk* pOther = pStem->GetLastNote();
    ChunkDragState drag;
    drag.mode = kDragTabNote;
    T().Begin(44164);
    // The drop position is given in 256ths of a half-space, hence the factor on the line's
    // position.
    pMoved->DragTo(drag, 0, Line(2) * 256, &T());
    T().End();
    EXPECT_EQ(pMoved->GetString(), 2);
    EXPECT_EQ(pMoved->GetFret(), 2);
    EXPECT_EQ(pOther->GetString(), 1);
    EXPECT_EQ(pOther->GetFret(), 6);
    EXPECT_EQ(pMoved->GetPitch(false), 64);
    EXPECT_EQ(pOther->GetPitch(false), 63);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(Strings(pStem), (std::vector<std::pair<int, int>>{{1, 7}, {2, 1}}));
}

TEST_F(TablatureTest, AStringMoveNeedsTwoHalfSpacesAndAFretInRange)
{
    struct Case
    {
        int string, fret, mode;
        std::int32_t drop; // half-spaces from the note's line
        int newString, newFret;
    };
    // A note that moves keeps its pitch. From string 1, fret 7, pitch 64, one string down gives 64
    // - 52 = fret 12 and one string up gives 64 - 62 = fret 2. An open string 1 cannot go up, as
    // 57 - 62 is negative.
    const Case cases[] = {
        {1, 7, kDragTabNote, 1, 1, 7},   // not far enough
        {1, 7, kDragTabNote, -2, 0, 12}, // one string down
        {1, 7, kDragTabNote, 9, 2, 2},   // never more than one string
        {1, 0, kDragTabNote, 2, 1, 0},   // fret -5 on the string above
        {0, 3, kDragTabNote, -4, 0, 3},  // nothing below string 0
        {5, 3, kDragTabNote, 4, 5, 3},   // nothing above the top string
        {1, 7, 5, 2, 1, 7},              // a stem-end drag
    };
    for (const Case& c : cases) {
        CTabulatureNoteChunk* pNote = TabChord(1000 + 1000 * (&c - cases), {{c.string, c.fret}})->GetFirstNote();
        ChunkDragState drag;
        drag.mode = c.mode;
        pNote->DragTo(drag, 0, (Line(c.string) + c.drop) * 256, nullptr);
        EXPECT_EQ(pNote->GetString(), c.newString) << (&c - cases);
        EXPECT_EQ(pNote->GetFret(), c.newFret) << (&c - cases);
    }
}

// --- voices --------------------------------------------------------------------------------

TEST_F(TablatureTest, AVoiceRequestIsTakenModuloTwo)
{
    CTabulatureStemChunk* pStem = TabChord(1000, {{0, 3}, {2, 0}}, 5);
    pStem->SetDots(nullptr, 1, false);
    CVerticalEventChunk* pEvent = pStem->GetVerticalEvent();
    CTabulatureNoteChunk* pNote = pStem->GetFirstNote();
    // Voice 3 becomes 3 % 2 = 1. The stem has a second note that must stay behind, so a new stem
    // is made in voice 1 with the same duration kind and dots, and only this note goes over to it.
    pNote->ChangeVoice(&T(), 3);
    auto* pMoved = dynamic_cast<CTabulatureStemChunk*>(pEvent->GetVoiceChunk(1));
    ASSERT_NE(pMoved, nullptr);
    EXPECT_EQ(pNote->GetTabStem(), pMoved);
    EXPECT_EQ(pMoved->GetDurationKind(), 5);
    EXPECT_EQ(pMoved->GetDots(), 1);
    EXPECT_EQ(pStem->GetNoteCount(), 1);
    ASSERT_EQ(History().Count(), 1);
    EXPECT_EQ(History().GetGroup(0)->GetNameId(), kUndoChangeVoice);

    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pEvent->GetVoiceChunk(1), nullptr);
    EXPECT_EQ(pStem->GetNoteCount(), 2);

    // Voice 2 is voice 0, the note's own: nothing.
    pNote->ChangeVoice(&T(), 2);
    EXPECT_EQ(History().Count(), 1);
    EXPECT_EQ(History().UndoCount(), 0);
}

TEST_F(TablatureTest, TheOnlyNoteTakesItsStemAlongAndARestBlocksTheVoice)
{
    CTabulatureStemChunk* pStem = TabChord(1000, {{4, 2}});
    CVerticalEventChunk* pEvent = pStem->GetVerticalEvent();
    // No second stem is needed when the note is alone. The same stem object changes its slot, and
    // its direction follows the new voice.
    pStem->GetFirstNote()->ChangeVoice(nullptr, 1);
    EXPECT_EQ(pEvent->GetVoiceChunk(1), pStem);
    EXPECT_EQ(pEvent->GetVoiceChunk(0), nullptr);
    EXPECT_TRUE(pStem->IsStemDown());

    CTabulatureStemChunk* pBlocked = TabChord(5000, {{4, 2}});
    CVerticalEventChunk* pOther = pBlocked->GetVerticalEvent();
    // A rest in the target voice cannot take in a note, so the request is dropped before anything
    // is recorded and the stem stays in voice 0.
    ASSERT_NE(InsertRest(nullptr, pOther, 1, 4), nullptr);
    pBlocked->GetFirstNote()->ChangeVoice(&T(), 1);
    EXPECT_EQ(pOther->GetVoiceChunk(0), pBlocked);
    EXPECT_EQ(History().Count(), 0);
}

TEST_F(TablatureTest, ANoteMovesToAnExistingStemOfTheOtherVoiceAndTheEmptyStemGoes)
{
    CTabulatureStemChunk* pUpper = TabChord(1000, {{0, 3}});
    CVerticalEventChunk* pEvent = pUpper->GetVerticalEvent();
    CTabulatureStemChunk* pLower = TabStem(pEvent, 4, 1);
    TabNote(pLower, 2, 0);
    CTabulatureNoteChunk* pNote = pUpper->GetFirstNote();
    // Voice 1 already has a tablature stem, so the note joins it. The stem left without notes is
    // removed in the same step, and pUpper must not be used from here on.
    pNote->ChangeVoice(&T(), 1);
    EXPECT_EQ(pNote->GetTabStem(), pLower);
    EXPECT_EQ(pEvent->GetVoiceChunk(0), nullptr);
    ASSERT_TRUE(History().Undo());
    // Undo has to bring back the removed stem as well as the note, so the stem is fetched again by
    // its voice instead of through the old pointer.
    auto* pBack = dynamic_cast<CTabulatureStemChunk*>(pEvent->GetVoiceChunk(0));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(Strings(pBack), (std::vector<std::pair<int, int>>{{0, 3}}));
    EXPECT_EQ(pLower->GetNoteCount(), 1);
}

// --- deleting ------------------------------------------------------------------------------

TEST_F(TablatureTest, DeletingANoteRestoresStringAndFretOnUndo)
{
    CTabulatureStemChunk* pStem = TabChord(1000, {{1, 4}, {3, 9}});
    CTabulatureNoteChunk* pNote = pStem->GetLastNote();
    // The clicked rectangle names the note itself. Another note remains on the stem, so this
    // counts as deleting a notehead and the stem stays.
    ChunkHitRect clicked;
    clicked.chunk = pNote;
    EXPECT_TRUE(pNote->DeleteAt(&T(), &clicked));
    EXPECT_EQ(Strings(pStem), (std::vector<std::pair<int, int>>{{1, 4}}));
    ASSERT_EQ(History().Count(), 1);
    EXPECT_EQ(History().GetGroup(0)->GetNameId(), kUndoDeleteNotehead);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(Strings(pStem), (std::vector<std::pair<int, int>>{{1, 4}, {3, 9}}));
}

TEST_F(TablatureTest, TheOnlyNoteClickedDeletesItsStemOrItsEvent)
{
    // The stem is the event's only element: the event goes.
    CTabulatureStemChunk* pAlone = TabChord(1000, {{1, 4}});
    ChunkHitRect clicked;
    clicked.chunk = pAlone->GetFirstNote();
    // The note, its stem and its event go in one cascade here, because removing the last note on a
    // click would leave an empty stem and then an empty event. None of the three pointers is valid
    // afterwards.
    pAlone->GetFirstNote()->DeleteAt(nullptr, &clicked);
    EXPECT_EQ(CountEvents(Measure(0)), 0);

    // With a second voice only the stem goes.
    CTabulatureStemChunk* pUpper = TabChord(3000, {{1, 4}});
    CVerticalEventChunk* pEvent = pUpper->GetVerticalEvent();
    TabNote(TabStem(pEvent, 4, 1), 0, 0);
    clicked.chunk = pUpper->GetFirstNote();
    pUpper->GetFirstNote()->DeleteAt(nullptr, &clicked);
    EXPECT_EQ(pEvent->GetVoiceChunk(0), nullptr);
    EXPECT_NE(pEvent->GetVoiceChunk(1), nullptr);

    // Not clicked (the fingering's deletions): the note alone goes.
    CTabulatureStemChunk* pKept = TabChord(6000, {{2, 2}});
    // Delete has no clicked rectangle and does not cascade, so the stem is left empty. The two
    // events counted are this one and the one at 3000, whose second voice survived.
    pKept->GetFirstNote()->Delete(nullptr);
    EXPECT_EQ(pKept->GetNoteCount(), 0);
    EXPECT_EQ(CountEvents(Measure(0)), 2);
}

TEST_F(TablatureTest, DeletingAStemIsUndoneWithItsNotesDotsAndVisibility)
{
    CTabulatureStemChunk* pUpper = TabChord(1000, {{1, 4}, {4, 0}}, 6);
    CVerticalEventChunk* pEvent = pUpper->GetVerticalEvent();
    // The stem in voice 1 keeps the event from becoming empty. The deletion and its undo then
    // concern the upper stem alone, and the event pointer stays valid throughout.
    TabStem(pEvent, 4, 1);
    pUpper->SetDots(nullptr, 2, false);
    pUpper->SetHidden(true);
    const std::uint32_t nId = pUpper->GetId();
    EXPECT_TRUE(pUpper->Delete(&T()));
    EXPECT_EQ(pEvent->GetVoiceChunk(0), nullptr);
    EXPECT_EQ(History().GetGroup(0)->GetNameId(), kUndoDeleteNote);
    ASSERT_TRUE(History().Undo());
    // The restored stem is compared by id, since other objects refer to it by that number, while
    // its address may differ from pUpper.
    auto* pBack = dynamic_cast<CTabulatureStemChunk*>(pEvent->GetVoiceChunk(0));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetId(), nId);
    EXPECT_EQ(pBack->GetDurationKind(), 6);
    EXPECT_EQ(pBack->GetDots(), 2);
    EXPECT_TRUE(pBack->IsHidden());
    EXPECT_EQ(Strings(pBack), (std::vector<std::pair<int, int>>{{1, 4}, {4, 0}}));

    // The only element clicked on its own rectangle: the event goes.
    CTabulatureStemChunk* pAlone = TabChord(6000, {{0, 1}});
    ChunkHitRect clicked;
    clicked.chunk = pAlone;
    pAlone->DeleteAt(nullptr, &clicked);
    EXPECT_EQ(CountEvents(Measure(0)), 1);
}

// --- records -------------------------------------------------------------------------------

TEST_F(TablatureTest, AnEventWithATablatureChordIsWrittenAndReadBackByteForByte)
{
    // The event belongs to no measure, so the record has to come from the objects alone. Ids are
    // fixed numbers here to let the test find each object again after reading.
    CVerticalEventChunk event(500);
    int nSlot = 1;
    ASSERT_TRUE(event.AddNewDurationChunk(nSlot, EnfTag("tstm"), 5, 501));
    auto* pStem = dynamic_cast<CTabulatureStemChunk*>(event.GetVoiceChunk(1));
    ASSERT_NE(pStem, nullptr);
    pStem->SetDots(nullptr, 1, false);
    // Insertion order is kept: the higher string first.
    CTabulatureNoteChunk* pFirst = pStem->CreateNote(510);
    pFirst->StoreStringAndFret(4, 7);
    pFirst->SetParam(kNoteParamVelocity, 90);
    pStem->CreateNote(511)->StoreStringAndFret(1, 12);
    const Bytes original = RecordOf(event);

    auto objects = ReadRecords(original, 586);
    // One event, one stem and two notes, each an object of its own in the stream. They know each
    // other only by id until LinkAll has run.
    ASSERT_EQ(objects.size(), 4u);
    LinkAll(objects);
    auto* pRead = Find<CVerticalEventChunk>(objects, 500);
    ASSERT_NE(pRead, nullptr);
    auto* pReadStem = dynamic_cast<CTabulatureStemChunk*>(pRead->GetVoiceChunk(1));
    ASSERT_NE(pReadStem, nullptr);
    EXPECT_EQ(pReadStem->GetDurationKind(), 5);
    EXPECT_EQ(Strings(pReadStem), (std::vector<std::pair<int, int>>{{4, 7}, {1, 12}}));
    EXPECT_EQ(pReadStem->GetFirstNote()->GetStoredVelocity(), 90);
    EXPECT_TRUE(pReadStem->IsStemDown());
    // After linking, the event owns the stem and the stem owns the notes. All pointers but the
    // event's are released so that each object is deleted once, through its owner.
    for (auto& p : objects) {
        if (p.get() != pRead)
            p.release();
    }
    EXPECT_EQ(RecordOf(*pRead), original);
}

TEST_F(TablatureTest, OlderRecordsHaveNoBeamPartVelocityOrPitch)
{
    // Version 579 is the first with the beam id list in the stem and with velocity and pitch in
    // the note. Testing 578 and 579 side by side pins that border, and 586 shows that the layout
    // still holds later.
    for (int nVersion : {578, 579, 586}) {
        const bool bNew = nVersion > 578;
        const Bytes stem = MakeRecord("tstm", 20, [&](EnfStreamWriter& w) {
            WriteDurationBody(w, 0);
            w.WriteIdList({21});
            if (bNew)
                w.WriteIdList({77});
        });
        const Bytes note = MakeRecord("tnot", 21, [&](EnfStreamWriter& w) {
            w.WriteU32(20);
            w.WriteU8(3);
            w.WriteU8(14);
            if (bNew) {
                w.WriteU8(70);
                w.WriteI8(81);
            }
        });
        // The stem is placed before the note it lists, so the read also covers an id that points
        // forward in the stream.
        Bytes both = stem;
        both.insert(both.end(), note.begin(), note.end());
        auto objects = ReadRecords(both, nVersion);
        ASSERT_EQ(objects.size(), 2u) << nVersion;
        auto* pStem = Find<CTabulatureStemChunk>(objects, 20);
        auto* pNote = Find<CTabulatureNoteChunk>(objects, 21);
        ASSERT_TRUE(pStem && pNote) << nVersion;
        // Row 1 holds the beam ids and row 2 the notes. A reader that looked for the beam list in
        // an old record would run past the end of the stem's data, and one that skipped it in a
        // new record would take 77 for a note.
        EXPECT_EQ(pStem->GetLinkedIdRows()[1], bNew ? std::vector<std::uint32_t>{77} : std::vector<std::uint32_t>{}) << nVersion;
        EXPECT_EQ(pStem->GetLinkedIdRows()[2], std::vector<std::uint32_t>{21}) << nVersion;
        EXPECT_EQ(pNote->GetString(), 3);
        EXPECT_EQ(pNote->GetFret(), 14);
        // Fields the old note lacks get fixed values: the default velocity, and 0 for the cached
        // pitch. From 579 on the cached pitch is taken from the record, here 81, before a link to
        // a stem exists.
        EXPECT_EQ(pNote->GetStoredVelocity(), bNew ? 70 : kDefaultNoteVelocity) << nVersion;
        EXPECT_EQ(pNote->GetCachedMidiPitch(), bNew ? 81 : 0) << nVersion;
        LinkAll(objects);
        EXPECT_EQ(pStem->GetFirstNote(), pNote);
        EXPECT_EQ(pNote->GetTabStem(), pStem);
        objects[1].release(); // the stem owns the note
    }
}

TEST_F(TablatureTest, AStemRecordWithADamagedNoteCountReadsNoNotes)
{
    const Bytes stem = MakeRecord("tstm", 20, [&](EnfStreamWriter& w) {
        WriteDurationBody(w, 0);
        w.WriteU16(5000); // far more ids than the record holds
        w.WriteU32(21);
    });
    auto reader = EnfStreamReader::FromBytes(stem.data(), static_cast<int>(stem.size()));
    reader->SetVersion(586);
    EnfObjectList list;
    const bool bRead = EnfObjectFactory::ReadObjects(list, *reader);
    // The failure may show on the reader or in the return value, and either will do. What matters
    // is that no partly read id list reaches the stem.
    EXPECT_TRUE(reader->HasError() || !bRead);
    // The list holds plain pointers and leaves deletion to the caller. It may be empty after a
    // failed read, in which case the loop checks nothing.
    for (CScoreObject* pObject : list) {
        auto* pStem = dynamic_cast<CTabulatureStemChunk*>(pObject);
        if (pStem) {
            EXPECT_TRUE(pStem->GetLinkedIdRows()[2].empty());
        }
        delete pObject;
    }
}

// --- paste ---------------------------------------------------------------------------------

TEST_F(TablatureTest, ATablatureChordPastesAsTablatureAndAsOrdinaryNotes)
{
    CTabulatureStemChunk* pSource = TabChord(1000, {{4, 2}, {0, 5}}, 5);
    pSource->SetDots(nullptr, 1, false);

    // Onto the tablature staff: strings and frets.
    CPasteAssociationsMap map;
    CVerticalEventChunk* pTarget = Event(1, 0, 2000);
    T().Begin(44164);
    // The kind of staff the target event stands on decides what is made, so the same call gives a
    // tablature stem here and an ordinary stem further down.
    pSource->PasteIntoEvent(pTarget, 0, &T(), map);
    T().End();
    auto* pTab = dynamic_cast<CTabulatureStemChunk*>(pTarget->GetVoiceChunk(0));
    ASSERT_NE(pTab, nullptr);
    EXPECT_EQ(Strings(pTab), (std::vector<std::pair<int, int>>{{4, 2}, {0, 5}}));
    EXPECT_EQ(pTab->GetDots(), 1);
    // The paste enters each source id with its copy, for the stem and for its notes, so that
    // things attached to the originals can later be attached to the copies.
    EXPECT_EQ(map.Find(pSource->GetId()), pTab);
    EXPECT_EQ(map.Find(pSource->GetFirstNote()->GetId()), pTab->GetFirstNote());

    // Onto the ordinary staff: an ordinary chord sounding the same pitches.
    CVerticalEventChunk* pOrdinary = Event(1, 1, 2000);
    T().Begin(44164);
    pSource->PasteIntoEvent(pOrdinary, 0, &T(), map);
    T().End();
    auto* pStem = dynamic_cast<CStemChunk*>(pOrdinary->GetVoiceChunk(0));
    ASSERT_NE(pStem, nullptr);
    EXPECT_EQ(pStem->GetDurationKind(), 5);
    EXPECT_EQ(pStem->GetDots(), 1);
    ASSERT_EQ(pStem->GetNoteCount(), 2);
    std::vector<int> pitches;
    for (const CNoteChunk* pNote : pStem->GetNotes())
        pitches.push_back(pNote->GetPitch(true));
    std::sort(pitches.begin(), pitches.end());
    // String 0, fret 5 sounds 52 + 5 = 57 and string 4, fret 2 sounds 71 + 2 = 73. The pitches are
    // sorted because the order of notes in the new chord is not under test.
    EXPECT_EQ(pitches, (std::vector<int>{57, 73}));
}

// Pasted within the margin of a tablature event, a tablature chord joins
// its stem: free strings only, the shorter duration kind; undo separates
// them. A note whose string is taken keeps an event of its own.
TEST_F(TablatureTest, AChordPastedNearATablatureEventJoinsItsStem)
{
    CTabulatureStemChunk* pSource = TabChord(1000, {{4, 2}, {0, 5}}, 5);
    CTabulatureStemChunk* pTaken = TabChord(5000, {{1, 9}});
    CTabulatureStemChunk* pTarget = TabStem(Event(1, 0, 2000), 4);
    TabNote(pTarget, 1, 3);
    TabNote(pTarget, 2, 7);
    const std::int32_t nNear = GetElementMargin(Measure(1)) / 2;
    ASSERT_GT(nNear, 0);
    auto sorted = [this](const CTabulatureStemChunk* pStem) {
        std::vector<std::pair<int, int>> strings = Strings(pStem);
        std::sort(strings.begin(), strings.end());
        return strings;
    };
    CPasteAssociationsMap map;
    T().Begin(44164);
    // The last argument is a shift in time. The source at 1000 lands at 2000 plus half the margin,
    // close enough to the event at 2000 to join it. Strings 4 and 0 are free beside 1 and 2, and
    // kind 5, being shorter than 4, becomes the kind of the joint stem.
    pSource->GetVerticalEvent()->PasteInto(Measure(1), &T(), map, nullptr, 1000 + nNear);
    T().End();
    EXPECT_EQ(CountEvents(Measure(1)), 1);
    EXPECT_EQ(pTarget->GetVerticalEvent()->CountVoices(false), 1);
    EXPECT_EQ(sorted(pTarget), (std::vector<std::pair<int, int>>{{0, 5}, {1, 3}, {2, 7}, {4, 2}}));
    EXPECT_EQ(pTarget->GetDurationKind(), 5);
    ASSERT_TRUE(History().Undo());
    // Undo has to take out the joined notes and also give the target its longer kind back, as the
    // join changed a stem that existed before the paste.
    EXPECT_EQ(sorted(pTarget), (std::vector<std::pair<int, int>>{{1, 3}, {2, 7}}));
    EXPECT_EQ(pTarget->GetDurationKind(), 4);
    EXPECT_EQ(CountEvents(Measure(1)), 1);

    T().Begin(44164);
    // The event at 5000 is shifted to the same near spot, 2000 plus half the margin. Its only note
    // needs string 1, where fret 3 already sits, so the target stays as it was and a second event
    // appears.
    pTaken->GetVerticalEvent()->PasteInto(Measure(1), &T(), map, nullptr, -3000 + nNear);
    T().End();
    EXPECT_EQ(CountEvents(Measure(1)), 2) << "string 1 is taken";
    EXPECT_EQ(sorted(pTarget), (std::vector<std::pair<int, int>>{{1, 3}, {2, 7}}));
}

TEST_F(TablatureTest, AnOrdinaryChordPastesIntoATablatureStaffAtItsPitches)
{
    CStemChunk* pSource = Stem(Event(0, 1, 1000), 6);
    // Treble clef of staff 1: E4 on the bottom line, A4 two spaces up.
    Note(pSource, Own(0))->SetParam(kNoteParamVelocity, 70);
    Note(pSource, Own(3));
    // The notes were placed by staff position, so their pitches are brought up to date before the
    // paste turns them into strings and frets.
    pSource->RefreshPitches();
    CPasteAssociationsMap map;
    CVerticalEventChunk* pTarget = Event(1, 0, 2000);
    pSource->PasteIntoEvent(pTarget, 1, nullptr, map);
    auto* pTab = dynamic_cast<CTabulatureStemChunk*>(pTarget->GetVoiceChunk(1));
    ASSERT_NE(pTab, nullptr);
    EXPECT_EQ(pTab->GetDurationKind(), 6);
    std::vector<int> pitches;
    pTab->CollectNotePitches(pitches);
    // Only pitches are compared, since the choice of strings is left to the fingering. The first
    // note's velocity must come across with it.
    EXPECT_EQ(pitches, (std::vector<int>{64, 69}));
    EXPECT_EQ(pTab->GetFirstNote()->GetStoredVelocity(), 70);
    // Voices 2 and 3 are no tablature voices.
    CVerticalEventChunk* pOther = Event(2, 0, 2000);
    pSource->PasteIntoEvent(pOther, 2, nullptr, map);
    EXPECT_FALSE(pOther->HasAnyVoice());
}

// --- the fingering -------------------------------------------------------------------------

TEST_F(TablatureTest, TheFingeringReadsAndStoresTheRealNotes)
{
    // A seven-note chord on six strings: the highest (beyond every string)
    // is deleted, the others take one string each.
    CTabulatureStemChunk* pStem = TabChord(1000, {{0, 0}, {0, 5}, {0, 10}, {0, 15}, {0, 19}, {0, 24}});
    CTabulatureNoteChunk* pHigh = InsertTabNote(nullptr, pStem, 5);
    pHigh->SetParam(kNoteParamFret, 40);
    T().Begin(44164);
    // The solver records its moves and the deletion into the step that is open, so the single undo
    // below brings back all seven notes.
    TabFingeringSolver::Run(&T(), *pStem->GetVerticalEvent(), 0);
    T().End();
    ASSERT_EQ(pStem->GetNoteCount(), 6);
    std::vector<int> strings;
    for (const CTabulatureNoteChunk* pNote : pStem->GetNotes())
        strings.push_back(pNote->GetString());
    EXPECT_EQ(strings, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    std::vector<int> pitches;
    for (const CTabulatureNoteChunk* pNote : pStem->GetNotes())
        pitches.push_back(pNote->GetPitch(false));
    EXPECT_EQ(pitches, (std::vector<int>{52, 57, 62, 67, 71, 76}));
    ASSERT_TRUE(History().Undo());
    ASSERT_EQ(pStem->GetNoteCount(), 7);
    // The deleted note returns to its place at the end of the list with its old string and fret,
    // 76 + 40 = 116, and the moved notes are back on string 0.
    EXPECT_EQ(pStem->GetLastNote()->GetPitch(false), 116);
    EXPECT_EQ(pStem->GetNotes()[3]->GetString(), 0);
}

// --- drawing -------------------------------------------------------------------------------

TEST_F(TablatureTest, FretsAreDrawnOnTheirLinesAndTheFrameOnlyDuringAnEntry)
{
    CTabulatureStemChunk* pStem = TabChord(1000, {{2, 12}, {5, 0}});
    LayOut(pStem);
    TabDrawContext context;
    ChunkHitRect none;
    // Without the current-row flag the stem passes on its frets but no rhythm. The stem must have
    // been laid out before, as drawing relies on the display data built then.
    pStem->Draw(context, none, 0, 1);
    ASSERT_EQ(context.frets.size(), 2u);
    const int x = pStem->GetX(kSymbolSize);
    EXPECT_EQ(context.frets[0].x, x);
    EXPECT_EQ(context.frets[0].position, Line(2));
    EXPECT_EQ(context.frets[0].fret, 12);
    EXPECT_EQ(context.frets[1].position, Line(5));
    EXPECT_TRUE(context.boxes.empty());
    EXPECT_TRUE(context.rhythms.empty()) << "not the current row";

    pStem->GetFirstNote()->SetFretEntry(kFretEntryRunning);
    // Clearing the list makes the final count of two belong to this draw alone.
    context.frets.clear();
    pStem->Draw(context, none, 0, 1);
    ASSERT_EQ(context.boxes.size(), 1u);
    // With the symbol size 800 this is 800 * 9 / 8 = 900 and then 900 * 3 / 4 = 675 to each side.
    // The order of the integer steps should match the drawing code, as rounding could differ for
    // other sizes.
    const int w = kSymbolSize * 9 / 8 * 3 / 4;
    EXPECT_EQ(context.boxes[0].left, x - w);
    EXPECT_EQ(context.boxes[0].right, x + w);
    // The frame is handed over with the upper edge as the larger value, since staff positions grow
    // upwards. This is the reverse of the hit rectangles, which are normalised.
    EXPECT_EQ(context.boxes[0].top, Line(2) * 256 + 256 + kFretEntryFrame);
    EXPECT_EQ(context.boxes[0].bottom, Line(2) * 256 - 256 - kFretEntryFrame);
    EXPECT_EQ(context.frets.size(), 2u);
}

TEST_F(TablatureTest, TheRhythmIsDrawnOnScreenForTheCurrentRowOnly)
{
    CTabulatureStemChunk* pUp = TabChord(1000, {{2, 1}}, 6);
    pUp->SetDots(nullptr, 2, false);
    LayOut(pUp);
    CTabulatureStemChunk* pDown = TabStem(pUp->GetVerticalEvent(), 3, 1);
    TabNote(pDown, 0, 0);
    LayOut(pDown);
    TabDrawContext context;
    ChunkHitRect none;
    // The direction of the rhythm sign comes from the voice: above the staff for slot 0, below it
    // for slot 1.
    pUp->Draw(context, none, kDrawCurrentRow, 1);
    pDown->Draw(context, none, kDrawCurrentRow, 1);
    ASSERT_EQ(context.rhythms.size(), 2u);
    EXPECT_EQ(context.rhythms[0].kind, 6);
    EXPECT_EQ(context.rhythms[0].dots, 2);
    EXPECT_TRUE(context.rhythms[0].up);
    EXPECT_EQ(context.rhythms[0].x, pUp->GetX(kSymbolSize));
    EXPECT_EQ(context.rhythms[1].kind, 3);
    EXPECT_FALSE(context.rhythms[1].up);
    EXPECT_EQ(pUp->GetDrawing(kDrawCurrentRow, false).state & kHitDrawHidden, kHitDrawHidden) << "greyed";

    // A beam of more than one member draws quarters.
    TestBeam beam(900);
    beam.InsertMember(pUp);
    beam.InsertMember(pDown);
    // Only the upper stem is given the link, so the lower one still answers that it has no beam,
    // although the beam lists both.
    pUp->SetBeamLink(&beam);
    EXPECT_EQ(pUp->GetDrawing(kDrawCurrentRow, false).kind, 4);
    EXPECT_EQ(pUp->GetBeamTool(nullptr), kToolTabRightBeam);
    EXPECT_EQ(pDown->GetBeamTool(nullptr), 0);
    // The beam is a local object, so the link has to go before the beam does. It would also change
    // the rhythm kind in later draws.
    pUp->SetBeamLink(nullptr);

    // Printed: frets without the rhythm.
    QImage image(64, 64, QImage::Format_ARGB32);
    CDC dc;
    dc.Attach(new QPainter(&image));
    TabDrawContext printer;
    printer.Attach(&dc, false, true);
    pUp->Draw(printer, none, kDrawCurrentRow, 1);
    printer.Detach();
    // The painter was handed to the device context and comes back from Detach. It must be deleted
    // before the image it paints on goes out of scope.
    delete dc.Detach();
    EXPECT_TRUE(printer.rhythms.empty());
    EXPECT_EQ(printer.frets.size(), 1u);
}

TEST_F(TablatureTest, TheStemIsHitOutsideTheStaffAndEachNoteOnItsLine)
{
    CTabulatureStemChunk* pUp = TabChord(1000, {{3, 1}});
    LayOut(pUp);
    // The stem's own rectangle comes first and those of its notes follow in note order, which is
    // what the two indices below rely on.
    ASSERT_EQ(m_list.size(), 2u);
    const ChunkHitRect& stem = m_pool[m_list[0]];
    const ChunkHitRect& note = m_pool[m_list[1]];
    EXPECT_EQ(stem.chunk, pUp);
    // Rectangles are normalised: top is the smaller value.
    EXPECT_EQ(stem.top, (Line(5) + 1) * 256);
    // The stem area is four half-spaces high and starts one half-space beyond the outer line, so
    // it does not overlap a note on that line, whose rectangle reaches exactly one half-space.
    EXPECT_EQ(stem.bottom, (Line(5) + 5) * 256);
    EXPECT_EQ(stem.right - stem.left, 2 * (kSymbolSize * 9 / 16));
    EXPECT_EQ(note.chunk, pUp->GetFirstNote());
    EXPECT_EQ(note.top, (Line(3) - 1) * 256);
    EXPECT_EQ(note.bottom, (Line(3) + 1) * 256);

    CTabulatureStemChunk* pDown = TabStem(pUp->GetVerticalEvent(), 4, 1);
    LayOut(pDown);
    // This stem has no notes and so gives one rectangle. For the lower voice it is mirrored below
    // string 0, from five half-spaces to one half-space under the line.
    ASSERT_EQ(m_list.size(), 1u);
    EXPECT_EQ(m_pool[m_list[0]].top, (Line(0) - 5) * 256);
    EXPECT_EQ(m_pool[m_list[0]].bottom, (Line(0) - 1) * 256);
}

// A rest on a tablature staff is hit over the measure's own lines (its
// base line and line count), reaching above for voice 0, below otherwise.
TEST_F(TablatureTest, ARestIsHitOverTheMeasuresTablatureLines)
{
    // The first line and the line count are changed before the cases are built, because Line reads
    // the measure's first line when it is called. With four lines the top one is Line(3), not
    // Line(5).
    Measure(0, 0)->SetParam(MEASUREPARAM_FIRST_LINE, 0x7FFB);
    Measure(0, 0)->SetParam(MEASUREPARAM_LINE_COUNT, 4);
    CVerticalEventChunk* pEvent = Event(0, 0, 1000);
    const std::uint32_t nUpper = NewId();
    const std::uint32_t nLower = NewId();
    int nSlot = 0;
    ASSERT_TRUE(pEvent->AddNewDurationChunk(nSlot, EnfTag("rest"), 4, nUpper));
    nSlot = 1;
    ASSERT_TRUE(pEvent->AddNewDurationChunk(nSlot, EnfTag("rest"), 4, nLower));
    struct Case
    {
        std::uint32_t id;
        std::int32_t top, bottom;
    };
    // The extra 1280 is 5 * 256, five half-spaces beyond the outer line. Voice 0 gets it at the
    // top and the other voice at the bottom, so the two rests of one event can be told apart by a
    // click.
    const Case cases[] = {
        {nUpper, Line(0) * 256, Line(3) * 256 + 1280},
        {nLower, Line(0) * 256 - 1280, Line(3) * 256},
    };
    for (const Case& c : cases) {
        auto* pRest = dynamic_cast<CRestChunk*>(pEvent->FindChildById(c.id));
        ASSERT_NE(pRest, nullptr);
        HitRectPool pool;
        PoolIndexList list;
        pRest->BuildVoiceHitRects(pool, -1, kSymbolSize, 0, list);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(pool[list[0]].top, c.top) << c.id;
        EXPECT_EQ(pool[list[0]].bottom, c.bottom) << c.id;
        // The pool is local to the loop, so the rest must give its rectangles back before the pool
        // is destroyed.
        pRest->ReleaseHitRects();
    }
}

// --- inserts by duration code --------------------------------------------------------------

TEST_F(TablatureTest, TheMeasureInsertsTablatureNotesByString)
{
    // A quarter (code 128) at the middle of the bar, string 2.
    CChunk* pChunk = Measure(0)->InsertTabNoteAt(nullptr, 2, 0.5, 128, 0);
    auto* pNote = dynamic_cast<CTabulatureNoteChunk*>(pChunk);
    ASSERT_NE(pNote, nullptr);
    EXPECT_EQ(pNote->GetString(), 2);
    // The measure makes the event and the stem on the way to the note. The duration code becomes
    // the stem's kind: 128 gives 4, and half of it, 64, gives 5.
    EXPECT_EQ(pNote->GetTabStem()->GetDurationKind(), 4);
    // A string beyond the lines makes no note.
    auto* pHigh = dynamic_cast<CTabulatureNoteChunk*>(Measure(1)->InsertTabNoteAt(nullptr, 5, 0.25, 64, 1));
    ASSERT_NE(pHigh, nullptr);
    EXPECT_EQ(pHigh->GetString(), 5);
    EXPECT_EQ(pHigh->GetTabStem()->GetDurationKind(), 5);
    // Bar 2 has strings 0 to 5, so string 6 yields null instead of a note on the nearest string.
    EXPECT_EQ(Measure(2)->InsertTabNoteAt(nullptr, 6, 0.5, 128, 0), nullptr);
}

TEST(TablatureMidi, ANewNoteAsksForItsMidiNoteWhenTheMeasureHasOne)
{
    // This test does not use the fixture, so it registers the model classes itself and builds its
    // own score of one bar on one staff.
    RegisterScoreModelClasses();
    scoretest::TestScoreDocument doc;
    // MIDI is switched on before the part is made, and the test insists on a MIDI measure below,
    // because without one a new note would have nothing to be converted into.
    doc.EnableMidi();
    CPart* pPart = scoretest::MakePart(doc, 1, 1);
    CMeasure* pMeasure = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
    ASSERT_NE(pMeasure->GetMidiMeasure(), nullptr);
    // The recorder has to exist before the note is inserted, as the request is made during the
    // insertion.
    RecordingMidiConversion conversion;
    CVerticalEventChunk* pEvent = InsertVerticalEvent(nullptr, pMeasure, 1000);
    auto* pStem = dynamic_cast<CTabulatureStemChunk*>(EnsureTabStem(nullptr, pEvent, 0, 4));
    ASSERT_NE(pStem, nullptr);
    CTabulatureNoteChunk* pNote = InsertTabNote(nullptr, pStem, 1);
    ASSERT_NE(pNote, nullptr);
    int nForNote = 0;
    // Requests for other elements are passed over. For this note there must be exactly one, since
    // a second would ask for the same MIDI note twice.
    for (const auto& [pElement, pMidiMeasure] : conversion.created) {
        if (pElement == pNote) {
            ++nForNote;
            EXPECT_EQ(pMidiMeasure, pMeasure->GetMidiMeasure());
        }
    }
    EXPECT_EQ(nForNote, 1);
}

// --- palette and small answers -------------------------------------------------------------

TEST_F(TablatureTest, PaletteAnswers)
{
    CTabulatureStemChunk* pStem = TabChord(1000, {{1, 1}}, 7);
    CTabulatureNoteChunk* pNote = pStem->GetFirstNote();
    EXPECT_EQ(pStem->GetKindTool(nullptr), 16406);
    EXPECT_EQ(pStem->GetGraceTool(nullptr), 0);
    pStem->SetDots(nullptr, 2, false);
    // The dot count is answered through the grace tool query, not through the dot tool query,
    // which stays 0 even with two dots set.
    EXPECT_EQ(pStem->GetGraceTool(nullptr), kToolTabDoubleDot);
    EXPECT_EQ(pStem->GetDotTool(nullptr), 0);
    EXPECT_TRUE(pStem->CanApplyTool(nullptr, kToolModeDelete, kToolTabDot, false));
    EXPECT_TRUE(pStem->CanApplyTool(nullptr, kToolModeInsert, kToolTabSeptuplet, false));
    EXPECT_FALSE(pStem->CanApplyTool(nullptr, kToolModeInsert, 16439, false));
    pStem->SetDots(nullptr, kMaxDots, false);
    // At the greatest number of dots this insert tool is refused, yet the force flag in the next
    // check makes the stem accept. A note ignores that flag.
    EXPECT_FALSE(pStem->CanApplyTool(nullptr, kToolModeInsert, 16400, false));
    EXPECT_TRUE(pStem->CanApplyTool(nullptr, 0, 0, true));

    EXPECT_TRUE(pNote->CanApplyTool(nullptr, 0x400, 0, false));
    EXPECT_TRUE(pNote->CanApplyTool(nullptr, kToolModeDelete, 16409, false));
    EXPECT_FALSE(pNote->CanApplyTool(nullptr, 0, 0, true)) << "the force flag is not consulted";
    EXPECT_EQ(pNote->GetKindTool(nullptr), 0);

    TabNote(pStem, 3, 0);
    TabNote(pStem, 4, 7);
    // The frets are 1, 0 and 7. The open string is left out of the comparison, so the answer is 1
    // and not 0.
    EXPECT_EQ(pStem->GetLowestFret(), 1);
    EXPECT_TRUE(pStem->HasNoteOnString(3));
    EXPECT_FALSE(pStem->HasNoteOnString(2));
}

} // namespace tablaturetest

namespace tablaturetest {

// Tablature stems join and leave a real beam like chord stems: the beam
// lists them, and a beam that goes clears their link.
TEST_F(TablatureTest, ABeamTakesTablatureStemsAndClearsTheirLinkWhenItGoes)
{
    CTabulatureStemChunk* pFirst = TabChord(1000, {{0, 3}}, 5);
    CTabulatureStemChunk* pSecond = TabChord(5000, {{1, 2}}, 5);
    CStaff* pStaff = pFirst->GetMeasure()->GetStaff();
    CBeamChunkData* pBeam = CBeamChunkData::Create(nullptr, pStaff);
    ASSERT_NE(pBeam, nullptr);
    pBeam->AddStem(pFirst);
    pBeam->AddStem(pSecond);
    // Adding a member again must not list it twice, which the count of two confirms. A duplicate
    // would leave a second entry behind when the stem is removed.
    pBeam->AddStem(pSecond);
    EXPECT_EQ(pFirst->GetBeam(), pBeam);
    EXPECT_EQ(pSecond->GetBeam(), pBeam);
    EXPECT_EQ(pBeam->GetMembers().size(), 2u);

    // Removing a member works on both sides: the beam's list shrinks and the stem's link is
    // cleared.
    pBeam->RemoveMember(pSecond);
    EXPECT_EQ(pSecond->GetBeam(), nullptr);
    EXPECT_EQ(pBeam->GetMembers().size(), 1u);

    // Destroying the beam must clear the link of the stem still in it, as the stem lives on and
    // would otherwise point to a deleted object. The beam pointer is not used again.
    ASSERT_TRUE(DestroyLongChunkData(pBeam));
    EXPECT_EQ(pFirst->GetBeam(), nullptr);
}

// The heights of a beam over tablature stems are not taken from the notes.
TEST_F(TablatureTest, UpdateBeamEndsLeavesABeamOfTablatureStemsAlone)
{
    CTabulatureStemChunk* pFirst = TabChord(1000, {{0, 3}}, 5);
    CTabulatureStemChunk* pSecond = TabChord(5000, {{5, 2}}, 5);
    CBeamChunkData* pBeam = CBeamChunkData::Create(nullptr, pFirst->GetMeasure()->GetStaff());
    ASSERT_NE(pBeam, nullptr);
    pBeam->AddStem(pFirst);
    pBeam->AddStem(pSecond);
    // The two ends are given clearly different heights, so a recalculation from the notes on
    // strings 0 and 5 would show in at least one of them.
    pBeam->SetStart(nullptr, 0x8800400);
    pBeam->SetEnd(nullptr, 0x8801C00);
    // Both ways of calling are tried, because the version with a transaction must also refrain
    // from recording an unchanged height.
    for (EditTransaction* pTransaction : {static_cast<EditTransaction*>(nullptr), &T()}) {
        pBeam->UpdateBeamEnds(pTransaction);
        EXPECT_EQ(pBeam->GetStartPosition(), 0x8800400);
        EXPECT_EQ(pBeam->GetEndPosition(), 0x8801C00);
    }
    EXPECT_EQ(History().Count(), 0) << "nothing recorded";
}

TEST_F(TablatureTest, AnEventGathersTheNotesAndTheLowestFretOfItsTablatureStems)
{
    CVerticalEventChunk* pEvent = Event(0, 0, 3000);
    CTabulatureStemChunk* pFirst = TabStem(pEvent, 4, 0);
    TabNote(pFirst, 0, 5);
    TabNote(pFirst, 5, 0);
    // The event itself accepts a tablature stem in slot 2, although a paste into that voice makes
    // none. The gathering therefore has to look beyond the first two slots.
    CTabulatureStemChunk* pSecond = TabStem(pEvent, 4, 2);
    TabNote(pSecond, 3, 3);

    std::vector<CTabulatureNoteChunk*> tabNotes;
    pEvent->CollectTabNotes(tabNotes);
    EXPECT_EQ(tabNotes.size(), 3u);
    EXPECT_EQ(pEvent->GetLowestFret(), 3) << "open strings do not count";
    std::vector<CNoteBaseChunk*> notes;
    pEvent->CollectNotes(notes);
    ASSERT_EQ(notes.size(), 3u);
    // Stem by stem the pitches would be 57, 76 and 70. The test expects 57, 70, 76, so the notes
    // of all stems have to be put in order of pitch together and not merely joined.
    EXPECT_TRUE(std::is_sorted(notes.begin(), notes.end(), [](const CNoteBaseChunk* a, const CNoteBaseChunk* b) {
        return a->GetPitch(false) < b->GetPitch(false);
    }));
    EXPECT_LT(notes.front()->GetPitch(false), notes.back()->GetPitch(false));
}

} // namespace tablaturetest
