// Clefs, key signatures and time signatures as elements: the clef's pitch
// tables, tablature tuning, records, widths, hit rectangles, drawing,
// palette answers, moves, paste and undo; the key signature's naturals,
// widths, drawing and tools; the time signature's lengths, tools and drawing.
#include "Score/Chunks/ChunkTestSupport.h"
#include "Score/Model/LayoutTestSupport.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/SignatureOperations.h"
#include "Score/Chunks/VerticalEventChunk.h"

#include <gtest/gtest.h>

#include <climits>

#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiTempoEvents.h"

using namespace bv;
using namespace chunktest;

namespace {

// Places clefs, key signatures and time signatures on a small score, or creates them alone, and
// compares their answers with tables of literal numbers. Drawing is tested in two steps: the
// element builds hit rectangles into a pool, then draws through one of them into SignDrawContext,
// which stores the call instead of painting. Edits that get the document's transaction can be
// undone, and an element that was removed and restored is fetched again from its bar, since the
// old pointer may be gone. Staff positions in the tables count half-spaces from the bottom line,
// and this constant is added to reach the positions the elements use.
constexpr int kBias = kStaffPositionBias;

// Records the clef, key and time signature calls.
class SignDrawContext : public ScoreDrawContext
{
public:
    // The meaning of a and b depends on what. For a clef they are symbol and position, for a
    // tuning letter a is the position and b stays 0, for a key a is the family code, and for a
    // time signature they are numerator and denominator. The flag means small for a clef and on
    // tablature for a time signature; first and second hold a key's naturals and accidentals.
    struct Call
    {
        std::string what;
        int x = 0;
        int a = 0;
        int b = 0;
        bool flag = false;
        std::string text;
        std::vector<int> first;
        std::vector<int> second;
    };

    void DrawClef(int glyphKind, int x, int position, bool small) override
    {
        calls.push_back({"clef", x, glyphKind, position, small, {}, {}, {}});
    }
    void DrawTabTuning(int x, int position, const CString& name) override
    {
        calls.push_back({"tuning", x, position, 0, false, name.GetString(), {}, {}});
    }
    void DrawKeySignature(int x, int code, int naturalCount, const int* naturalPositions, int accidentalCount,
                          const int* accidentalPositions) override
    {
        Call call{"key", x, code, 0, false, {}, {}, {}};
        // The positions are copied during the call, so the record does not depend on how long the
        // caller's arrays live. A count of 0 leaves the vector empty, which is how the tests see
        // that no naturals were drawn.
        call.first.assign(naturalPositions, naturalPositions + naturalCount);
        call.second.assign(accidentalPositions, accidentalPositions + accidentalCount);
        calls.push_back(call);
    }
    void DrawTimeSignature(int x, int numerator, int denominator, bool onTablature) override
    {
        calls.push_back({"time", x, numerator, denominator, onTablature, {}, {}, {}});
    }

    std::vector<Call> calls;
};

// The calls of one drawing.
struct Drawn
{
    std::vector<SignDrawContext::Call> calls;
};

class FrameElementTest : public ChunkScore
{
protected:
    // A clef of the kind placed without undo.
    CClefChunk* NewClef(int nKind, CMeasure* pMeasure, std::int32_t nPosition)
    {
        // Neither the placing nor the kind goes through a transaction, so a clef made here adds
        // nothing to the undo history.
        auto* pClef = Place(new CClefChunk(NewId()), pMeasure, nPosition);
        pClef->ApplyKind(nKind);
        return pClef;
    }

    // Draws the element through its first rectangle built at x.
    template <class Build>
    Drawn DrawBuilt(CChunk& chunk, Build build)
    {
        // The caller passes the building step because clefs use BuildHitRect while keys use
        // BuildKeyHitRect with a clef. When the step adds no rectangle, Draw is not called and the
        // result has no calls, which tests use to show that an element is not drawn. The
        // rectangles are released while the local pool still exists.
        HitRectPool pool;
        PoolIndexList list;
        build(pool, list);
        SignDrawContext context;
        if (!list.empty())
            chunk.Draw(context, pool[list.front()], 0, 0);
        chunk.ReleaseHitRects();
        return Drawn{context.calls};
    }

    // The staff's key signature at the bar, inserted without undo when the
    // bar has none of its own.
    CKeySignatureChunk* KeyAt(int nBar, int nCount, int nFamily)
    {
        // A bar without its own key signature refers to the one that began in an earlier bar.
        // StartsIn tells the two apart: changing an inherited key would change the earlier bars
        // too. After KeyAt(0, 2, kKeySharps), a call for bar 1 therefore inserts a new key before
        // setting its count and family.
        CMeasure* pMeasure = Measure(nBar);
        CKeySignatureChunk* pKey = pMeasure->GetKeySignatureChunk();
        if (!pKey || !pKey->StartsIn(pMeasure))
            pKey = InsertKeySignature(nullptr, NewId(), pMeasure);
        pKey->ChangeKey(nullptr, nCount, nFamily, false);
        return pMeasure->GetKeySignatureChunk();
    }
};

// --- clef tables -------------------------------------------------------------------------

TEST(ClefTables, StaffLinesNameTheRightNotes)
{
    // Kind, staff position (half-spaces above the bottom line), step
    // (35 = middle C, C = 0 ... B = 6 per octave).
    const struct
    {
        int kind;
        int position;
        int step;
    } cases[] = {
        {1, 0, 37},  // treble: bottom line E4
        {1, 2, 39},  // G4 on the second line
        {2, 8, 33},  // bass: top line A3
        {2, 6, 31},  // F3 on the fourth line
        {3, 2, 35},  // mezzosoprano: C4 on the second line
        {4, 4, 35},  // alto: C4 on the middle line
        {5, 6, 35},  // tenor: C4 on the fourth line
        {6, 0, 44},  // treble an octave up: bottom line E5
        {7, 0, 30},  // treble an octave down: E3
        {8, 8, 40},  // bass an octave up: A4
        {9, 8, 26},  // bass an octave down: A2
        {12, 0, 35}, // soprano: C4 on the bottom line
        {0, 0, 37},  // unknown kinds read as treble
        {13, 0, 37},
        {-4, 0, 37},
    };
    // Both directions are checked, so the two conversions must be inverses. StepToPosition takes
    // the step within the octave and the octave apart: 37 is split into 37 % 7 = 2, an E, and 37 /
    // 7 = 5, and must lead back to the bottom line of the treble clef.
    for (const auto& c : cases) {
        CClefChunk clef(1);
        clef.ApplyKind(c.kind);
        EXPECT_EQ(clef.PositionToStep(kBias + c.position), c.step) << "kind " << c.kind;
        EXPECT_EQ(clef.StepToPosition(c.step % 7, c.step / 7), kBias + c.position) << "kind " << c.kind;
    }
}

TEST(ClefTables, MiddleCIsStep35ForEveryPitchedKind)
{
    // Kinds 10 and 11 are left out because only pitched kinds have a middle C line. Step 35 is 5 *
    // 7 + 0, which is why the reverse call passes step 0 and octave 5.
    for (int nKind : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12}) {
        CClefChunk clef(1);
        clef.ApplyKind(nKind);
        EXPECT_EQ(clef.PositionToStep(kBias + ClefMiddleC(nKind)), 35) << nKind;
        EXPECT_EQ(clef.StepToPosition(0, 5), kBias + ClefMiddleC(nKind)) << nKind;
    }
}

TEST(ClefTables, KeySignatureLinesCarryTheirAccidentalsSteps)
{
    // The steps stand in the order in which accidentals are added to a key: F, C, G, D, A, E, B
    // for sharps, and the reverse for flats. KeySignatureLines must list its positions in this
    // same order, since a key with n accidentals uses the first n.
    const int sharps[7] = {3, 0, 4, 1, 5, 2, 6};
    const int flats[7] = {6, 2, 5, 1, 4, 0, 3};
    for (int nKind : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12}) {
        CClefChunk clef(1);
        clef.ApplyKind(nKind);
        for (int nFamily = 0; nFamily < 2; ++nFamily) {
            const int* pLines = KeySignatureLines(nKind, nFamily);
            for (int i = 0; i < 7; ++i) {
                // The remainder of a negative number is negative in C++, so 7 is added before the
                // second remainder. A step of -1 becomes 6, a B, instead of an index outside the
                // octave.
                const int nStep = ((clef.PositionToStep(kBias + pLines[i]) % 7) + 7) % 7;
                EXPECT_EQ(nStep, (nFamily == 0 ? sharps : flats)[i]) << "kind " << nKind << " family " << nFamily
                                                                     << " entry " << i;
                // Every accidental sits on the staff or one step off it.
                EXPECT_GE(pLines[i], -1);
                EXPECT_LE(pLines[i], 9);
            }
        }
    }
    // Kinds outside the table use the treble lines.
    EXPECT_EQ(KeySignatureLines(40, 1), KeySignatureLines(1, 1));
    EXPECT_EQ(KeySignatureLines(0, 0), KeySignatureLines(1, 0));
}

TEST(ClefTables, DefaultTuningAndKeyLetters)
{
    // String 0 is the lowest, and the values are MIDI key numbers. Four and five strings use the
    // same row one octave down, so string 0 is 40 instead of 52.
    const int six[6] = {52, 57, 62, 67, 71, 76};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(DefaultTabStringPitch(6, i), six[i]);
        EXPECT_EQ(DefaultTabStringPitch(4, i), six[i] - 12);
        EXPECT_EQ(DefaultTabStringPitch(5, i), six[i] - 12);
    }
    EXPECT_EQ(DefaultTabStringPitch(6, 6), 0);
    EXPECT_EQ(DefaultTabStringPitch(6, -1), 0);
    EXPECT_EQ(MidiKeyLetter(60), CString("C"));
    EXPECT_EQ(MidiKeyLetter(61), CString("C#"));
    EXPECT_EQ(MidiKeyLetter(71), CString("B"));
    // Keys below 0 wrap round within the octave: -1 is one semitone under a C and reads as B.
    EXPECT_EQ(MidiKeyLetter(-1), CString("B"));
}

// --- tablature tuning ------------------------------------------------------------------------

TEST_F(FrameElementTest, TabStringPitchFallsBackToTheStaffsDefaultTuning)
{
    // Only strings 0 to 2 get a pitch of their own, 40 to 42. String 4 has none, so the answer
    // comes from the default tuning for the measure's line count: 71 with six lines, and 71 - 12 =
    // 59 with four. Strings outside the tuning and the defaults give 0.
    CClefChunk* pClef = NewClef(kClefTablature, Measure(1), 100);
    for (int i = 0; i < 3; ++i)
        pClef->StoreTabStringPitch(i, 40 + i);
    Measure(1)->SetParam(MEASUREPARAM_LINE_COUNT, 6);
    EXPECT_EQ(pClef->GetTabStringPitch(1), 41);
    EXPECT_EQ(pClef->GetTabStringPitch(4), 71);
    Measure(1)->SetParam(MEASUREPARAM_LINE_COUNT, 4);
    EXPECT_EQ(pClef->GetTabStringPitch(4), 59);
    EXPECT_EQ(pClef->GetTabStringPitch(-1), 0);
    EXPECT_EQ(pClef->GetTabStringPitch(9), 0);
}

TEST(ClefTuning, SettingAStringGrowsTheTuningAndRefusesOutOfRangeStrings)
{
    CClefChunk clef(1);
    // Storing string 7 in an empty tuning makes eight entries, and the seven skipped ones read as
    // 0. This clef stands in no measure, so no line count supplies defaults for them.
    clef.StoreTabStringPitch(7, 64);
    ASSERT_EQ(clef.GetTabStringCount(), 8);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(clef.GetTabStringPitch(i), 0) << i;
    EXPECT_EQ(clef.GetTabStringPitch(7), 64);
    clef.StoreTabStringPitch(-1, 50);
    // String indices run from 0 to 254. Index 255 is refused and leaves the count at 8, while 254
    // is accepted and gives 255 strings, the largest count that fits one byte.
    clef.StoreTabStringPitch(255, 50);
    EXPECT_EQ(clef.GetTabStringCount(), 8);
    clef.StoreTabStringPitch(254, 50);
    EXPECT_EQ(clef.GetTabStringCount(), 255);
}

// --- records ---------------------------------------------------------------------------------------

TEST(ClefRecord, ClefsAreAlwaysMarkedChangedForSelectionRecords)
{
    CClefChunk clef(1);
    // UpdateChanged returns whether the clef is selected, but IsChanged stays true in both states.
    // Code that needs the selection has to use the return value, not the flag.
    EXPECT_FALSE(clef.UpdateChanged());
    EXPECT_TRUE(clef.IsChanged());
    clef.Select();
    EXPECT_TRUE(clef.UpdateChanged());
    EXPECT_TRUE(clef.IsChanged());
}

TEST(ClefRecord, TuningIsReadFromVersion585AndRewrittenEmptyBefore)
{
    RegisterScoreModelClasses();
    // The fields are written in the order the reader expects: after the first word come the
    // position, the kind, the hidden byte and the number of strings.
    const Bytes old = MakeRecord("clef", 77, [](EnfStreamWriter& w) {
        w.WriteU32(0);
        w.WriteI32(4000);
        w.WriteU8(kClefTablature);
        w.WriteU8(5); // any non-zero byte is hidden
        w.WriteU8(2); // the tuning of a newer file: not read in 584
    });
    // Read as version 584, the last byte is not taken as a string count, so the tuning is empty
    // rather than two strings long.
    auto objects = ReadRecords(old, 584);
    ASSERT_FALSE(objects.empty());
    auto* pClef = dynamic_cast<CClefChunk*>(objects.front().get());
    ASSERT_NE(pClef, nullptr);
    EXPECT_EQ(pClef->GetKind(), kClefTablature);
    EXPECT_TRUE(pClef->IsHidden());
    EXPECT_EQ(pClef->GetPosition(), 4000);
    EXPECT_EQ(pClef->GetTabStringCount(), 0);
    // Rewritten with a string count of 0 and read again as 585.
    const Bytes rewritten = RecordOf(*pClef);
    auto again = ReadRecords(rewritten, 585);
    ASSERT_FALSE(again.empty());
    auto* pAgain = dynamic_cast<CClefChunk*>(again.front().get());
    ASSERT_NE(pAgain, nullptr);
    EXPECT_EQ(pAgain->GetTabStringCount(), 0);
    // Writing the clef once more must give the same bytes, so a file stops changing after its
    // first conversion.
    EXPECT_EQ(RecordOf(*pAgain), rewritten);
}

TEST(ClefRecord, TuningRoundTrips)
{
    RegisterScoreModelClasses();
    CClefChunk clef(12);
    clef.ApplyKind(kClefTablature);
    // These pitches differ from the defaults for four strings, which start at 40, so a tuning lost
    // on the way could not pass unnoticed.
    const int pitches[4] = {28, 33, 38, 43};
    for (int i = 0; i < 4; ++i)
        clef.StoreTabStringPitch(i, pitches[i]);
    const Bytes bytes = RecordOf(clef);
    auto objects = ReadRecords(bytes, 600);
    ASSERT_FALSE(objects.empty());
    auto* pClef = dynamic_cast<CClefChunk*>(objects.front().get());
    ASSERT_NE(pClef, nullptr);
    ASSERT_EQ(pClef->GetTabStringCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pClef->GetTabStringPitch(i), pitches[i]);
    EXPECT_EQ(RecordOf(*pClef), bytes);
}

// --- clef widths, rectangles and drawing -------------------------------------------------------------

TEST_F(FrameElementTest, ClefWidthAndRectangleFollowTheLineStartFlag)
{
    CClefChunk* pClef = NewClef(kClefBass, Measure(0), 16384);
    // With a unit of 10 the full clef is 35 wide and the small one 17, half of 35 with the
    // fraction dropped. Left out, the second argument means the full size.
    EXPECT_EQ(pClef->GetWidth(10, false), 35);
    EXPECT_EQ(pClef->GetWidth(10, true), 17);
    EXPECT_EQ(pClef->GetWidth(10), 35);

    HitRectPool pool;
    PoolIndexList list;
    pClef->BuildHitRect(pool, 1000, 10, list, 1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(pool[list[0]].left, 1000);
    EXPECT_EQ(pool[list[0]].right, 1035);
    // The rectangle reaches from one half-space below the bottom line, -1, to one above the top
    // line of a five-line staff, 9. Vertical values are positions times 256.
    EXPECT_EQ(pool[list[0]].top, (kBias - 1) * 256);
    EXPECT_EQ(pool[list[0]].bottom, (kBias + 9) * 256);
    // Mid-bar: the position along the usable width, small.
    pClef->BuildHitRect(pool, 1000, 10, list, 0);
    ASSERT_EQ(list.size(), 2u);
    // A position of 32768 is a whole bar, so 16384 lies halfway along the usable width. The left
    // edge is 1000 + 300 + 4500 = 5800 and the small clef ends at 5817. At a line start the
    // position is ignored and the rectangle begins at x. The second build adds to the list, so the
    // line-start rectangle keeps index 0.
    EXPECT_EQ(pool[list[1]].left, 1000 + kInset + kUsable / 2);
    EXPECT_EQ(pool[list[1]].right, 1000 + kInset + kUsable / 2 + 17);
    pClef->ReleaseHitRects();

    // Flag 2 skips a clef at position 0 of a row's first measure.
    CClefChunk* pStart = NewClef(kClefTreble, Measure(2), 0);
    PoolIndexList skipped;
    pStart->BuildHitRect(pool, 0, 10, skipped, 2);
    EXPECT_TRUE(skipped.empty());
}

TEST_F(FrameElementTest, ClefsDrawTheirSymbolOnTheAnchorLine)
{
    const struct
    {
        int kind;
        int symbol;
        // The anchor is the staff position on which the symbol is centred or hung. Alto, tenor and
        // soprano share symbol 4 and differ only in their anchors of 4, 6 and 0, whereas the
        // octave clefs 7 and 9 have their own symbols on the treble and bass anchors. Kind 99 is
        // unknown and is drawn as treble.
        int anchor;
    } cases[] = {{1, 1, 2}, {2, 2, 6}, {4, 4, 4}, {5, 4, 6}, {7, 7, 2}, {9, 9, 6}, {10, 10, 4}, {12, 4, 0}, {99, 1, 2}};
    for (const auto& c : cases) {
        CClefChunk* pClef = NewClef(c.kind, Measure(0), 8000);
        for (int nFlags : {1, 0}) {
            Drawn drawn = DrawBuilt(*pClef, [&](HitRectPool& pool, PoolIndexList& list) {
                pClef->BuildHitRect(pool, 500, 10, list, nFlags);
            });
            ASSERT_EQ(drawn.calls.size(), 1u) << c.kind;
            EXPECT_EQ(drawn.calls[0].what, "clef");
            EXPECT_EQ(drawn.calls[0].a, c.symbol) << c.kind;
            EXPECT_EQ(drawn.calls[0].b, kBias + c.anchor) << c.kind;
            EXPECT_EQ(drawn.calls[0].flag, nFlags == 0) << "small only inside the line";
        }
        // The clef is taken out of the bar without undo, so the next kind does not find another
        // clef at the same position 8000.
        pClef->DetachMeasure(Measure(0), true, nullptr);
    }
}

TEST_F(FrameElementTest, TabClefDrawsItsTuningLettersBottomUpOrTheStackedLetters)
{
    Measure(0)->SetStaffLines(6);
    CClefChunk* pClef = NewClef(kClefTablature, Measure(0), 8000);
    auto draw = [&] {
        return DrawBuilt(*pClef, [&](HitRectPool& pool, PoolIndexList& list) {
            pClef->BuildHitRect(pool, 500, 10, list, 1);
        });
    };
    // With no pitch stored the clef draws its single symbol, even though six lines have a default
    // tuning that GetTabStringPitch would answer with.
    Drawn plain = draw();
    ASSERT_EQ(plain.calls.size(), 1u);
    EXPECT_EQ(plain.calls[0].what, "clef");
    EXPECT_EQ(plain.calls[0].a, 11);

    const int tuning[6] = {52, 57, 62, 67, 71, 76};
    for (int i = 0; i < 6; ++i)
        pClef->StoreTabStringPitch(i, tuning[i]);
    Drawn letters = draw();
    const char* names[6] = {"E", "A", "D", "G", "B", "E"};
    // Letters start on the staff's first line and go up by two, since neighbouring lines are two
    // half-spaces apart. String 0 has pitch 52, which gives E on the bottom line; string 5 stands
    // ten half-spaces higher.
    const int nBottom = Measure(0)->GetParam(MEASUREPARAM_FIRST_LINE);
    ASSERT_EQ(letters.calls.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(letters.calls[i].what, "tuning");
        EXPECT_EQ(letters.calls[i].text, names[i]) << i;
        EXPECT_EQ(letters.calls[i].a, nBottom + 2 * i) << i;
    }
}

TEST_F(FrameElementTest, ClefDisplayItemOnlyInsideTheLine)
{
    CClefChunk* pClef = NewClef(kClefTreble, Measure(0), 8000);
    HitRectPool rects;
    PoolIndexList rectList;
    // The two calls fix the order used below: rectangle 0 is the line-start form and rectangle 1
    // the one inside the line. Only the second yields a display item, whose horizontal anchor is
    // taken from the rectangle's own value field.
    pClef->BuildHitRect(rects, 0, 10, rectList, 1);
    pClef->BuildHitRect(rects, 0, 10, rectList, 0);
    DisplayItemPool items;
    PoolIndexList itemList;
    pClef->BuildDisplayItems(items, itemList, rects[rectList[0]]);
    EXPECT_TRUE(itemList.empty());
    pClef->BuildDisplayItems(items, itemList, rects[rectList[1]]);
    ASSERT_EQ(itemList.size(), 1u);
    EXPECT_EQ(items[itemList[0]].anchorY, 0x800400);
    EXPECT_EQ(items[itemList[0]].kind, 2);
    EXPECT_EQ(items[itemList[0]].anchorX, rects[rectList[1]].value);
    pClef->ReleaseDisplayItems();
    pClef->ReleaseHitRects();
}

// --- clef tools, moves, paste and undo ------------------------------------------------------------------

TEST(ClefTools, PercussionAndTablatureClefsAreNeverPicked)
{
    // The loops combine these modes with tool 0, the treble tool and 16553, which is the tool
    // GetKindTool reports for kind 10. Neither a matching tool nor the force flag makes these two
    // kinds answer yes.
    const std::uint32_t modes[] = {0, kToolModeInsert, kToolModeDelete, kToolModeSelect, kToolModeProperties,
                                   kToolModeInsert | kToolModeHiddenShown};
    for (int nKind : {kClefPercussion, kClefTablature}) {
        CClefChunk clef(1);
        clef.ApplyKind(nKind);
        for (std::uint32_t mode : modes)
            for (int nTool : {0, 16447, 16553})
                for (bool bForce : {false, true})
                    EXPECT_FALSE(clef.CanApplyTool(nullptr, mode, nTool, bForce)) << nKind << " " << mode;
    }
}

TEST(ClefTools, PitchedClefsAnswerByModeAndTool)
{
    CClefChunk clef(1);
    const struct
    {
        // Inserting needs a clef tool such as 16447 or 16578, unless the hidden-shown bit is set,
        // which also admits tool 0. Deleting takes tool 0 or a clef tool but not 16482, a key
        // signature tool. Selecting accepts even that one, properties are refused, and force wins
        // even with mode 0.
        std::uint32_t mode;
        int tool;
        bool force;
        bool expected;
    } cases[] = {
        {kToolModeInsert, 16447, false, true},
        {kToolModeInsert, 16578, false, true},
        {kToolModeInsert, 16456, false, false},
        {kToolModeInsert, 0, false, false},
        {kToolModeInsert | kToolModeHiddenShown, 0, false, true},
        {kToolModeDelete, 0, false, true},
        {kToolModeDelete, 16455, false, true},
        {kToolModeDelete, 16482, false, false},
        {kToolModeSelect, 16482, false, true},
        {kToolModeProperties, 0, false, false},
        {0, 0, true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clef.CanApplyTool(nullptr, c.mode, c.tool, c.force), c.expected) << c.mode << " " << c.tool;

    // Entry n - 1 belongs to kind n. Kinds 1 to 9 follow one another, while 10 and 12 have tools
    // away from that run. Kind 11 reports the treble tool, as does the unknown kind 0 below.
    const int tools[] = {16447, 16448, 16449, 16450, 16451, 16452, 16453, 16454, 16455, 16553, 16447, 16578};
    for (int nKind = 1; nKind <= 12; ++nKind) {
        clef.ApplyKind(nKind);
        EXPECT_EQ(clef.GetKindTool(nullptr), tools[nKind - 1]) << nKind;
    }
    clef.ApplyKind(0);
    EXPECT_EQ(clef.GetKindTool(nullptr), 16447);
}

TEST_F(FrameElementTest, MidBarClefNeverMovesToTheBarStart)
{
    CClefChunk* pMid = NewClef(kClefBass, Measure(1), 9000);
    // Position 0 belongs to the clef that opens the bar. A clef from further in is held at 1 when
    // it is moved to 0 or below, so it does not turn into the opening clef; one already at 0 may
    // stay there.
    pMid->SetPosition(nullptr, 0);
    EXPECT_EQ(pMid->GetPosition(), 1);
    pMid->SetPosition(nullptr, -50);
    EXPECT_EQ(pMid->GetPosition(), 1);
    CClefChunk* pStart = NewClef(kClefBass, Measure(2), 0);
    pStart->SetPosition(nullptr, 0);
    EXPECT_EQ(pStart->GetPosition(), 0);
}

TEST_F(FrameElementTest, ClefKeepsItsMarginToNeighbouringEventsAndClefs)
{
    // Element margin 800: the clef keeps 1,000 away.
    ElementMarginSource previous = SetElementMarginSource([](const CMeasure*) { return 800; });
    CMeasure* pMeasure = Measure(1);
    // The bar is filled as event 5000, clef 10000, event 15000, clef 17000. With 1,000 to keep,
    // the first clef may stand from 6000 to 14000. The later one may stand from 16000 up and has
    // no neighbour above it.
    Place(new TimedEvent(NewId(), 0), pMeasure, 5000);
    CClefChunk* pClef = NewClef(kClefBass, pMeasure, 10000);
    Place(new TimedEvent(NewId(), 0), pMeasure, 15000);
    CClefChunk* pLater = NewClef(kClefTreble, pMeasure, 17000);
    const struct
    {
        CClefChunk* clef;
        std::int32_t to;
        bool allowed;
        std::int32_t nearest;
    } cases[] = {
        {pClef, 13000, true, -1},  {pClef, 14000, true, -1}, {pClef, 14001, false, 14000},
        {pClef, 6000, true, -1},   {pClef, 5999, false, 6000}, {pClef, 10000, true, -1},
        {pLater, 16000, true, -1}, {pLater, 15999, false, 16000}, {pLater, 20000, true, -1},
    };
    for (const auto& c : cases) {
        // The marker -1 shows when the output is written: an allowed move leaves it alone, and a
        // refused one stores the closest allowed position. Moving the first clef to 14001 is
        // refused and gives 14000.
        std::int32_t nNearest = -1;
        EXPECT_EQ(c.clef->CanMoveTo(c.to, &nNearest), c.allowed) << c.to;
        EXPECT_EQ(nNearest, c.nearest) << c.to;
    }
    // Without the event between them, each clef limits the other.
    ASSERT_EQ(pMeasure->GetChunks()[2]->GetPosition(), 15000);
    // The bar's elements are sorted by position, so index 2 is the event at 15000. With it gone,
    // the first clef may go up to 17000 - 1000 = 16000 and the later one down to 10000 + 1000 =
    // 11000.
    pMeasure->RemoveChunk(pMeasure->GetChunks()[2], true, nullptr);
    std::int32_t nNearest = -1;
    EXPECT_FALSE(pClef->CanMoveTo(16500, &nNearest));
    EXPECT_EQ(nNearest, 16000);
    EXPECT_FALSE(pLater->CanMoveTo(10500, &nNearest));
    EXPECT_EQ(nNearest, 11000);
    EXPECT_TRUE(pLater->CanMoveTo(11000, &nNearest));
    SetElementMarginSource(std::move(previous));
}

TEST_F(FrameElementTest, PastedClefStepsIntoLaterMeasuresOrIsDropped)
{
    // The source clef stands in no measure, as pasted elements do. Its id, 500, is the key under
    // which the map later gives the new clef, so that other pasted elements could find their
    // counterpart.
    CClefChunk source(500);
    source.ApplyKind(4);
    source.StoreTabStringPitch(0, 45);
    source.StoreTabStringPitch(1, 50);
    auto clefsAt = [](CMeasure* pMeasure, std::int32_t nPosition) {
        std::vector<CClefChunk*> found;
        for (CMeasureChunk* pChunk : pMeasure->GetChunks())
            if (auto* pClef = dynamic_cast<CClefChunk*>(pChunk); pClef && pClef->GetPosition() == nPosition)
                found.push_back(pClef);
        return found;
    };

    CPasteAssociationsMap map;
    T().Begin(44164);
    // An offset past the end of a bar moves on by 32768 per bar. From bar 0, 70000 passes two bars
    // and leaves 70000 - 65536 = 4464 in bar 2.
    source.PasteInto(Measure(0), &T(), map, nullptr, 70000);
    T().End();
    const auto pasted = clefsAt(Measure(2), 70000 - 2 * 32768);
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0]->GetKind(), 4);
    EXPECT_EQ(pasted[0]->GetTabStringCount(), 2);
    EXPECT_EQ(pasted[0]->GetTabStringPitch(1), 50);
    EXPECT_EQ(map.GetMap()[500], pasted[0]);
    ASSERT_TRUE(History().Undo());
    EXPECT_TRUE(clefsAt(Measure(2), 4464).empty());

    // No measure two bars after the last but one: nothing is pasted.
    const int nBefore = Measure(2)->GetChunkCount();
    T().Begin(44164);
    // The same offset from bar 1 would end in a fourth bar. The score has three, so the clef is
    // dropped and not put at the end of the last one.
    source.PasteInto(Measure(1), &T(), map, nullptr, 70000);
    // A full bar's offset stays in the target at its end.
    source.PasteInto(Measure(0), &T(), map, nullptr, 32768);
    // Only bar pastes that insert bars take clefs along.
    PasteOptions options;
    // The options decide here, not their absence: with no options the clef was pasted, with
    // options lacking the insert flag it is left out, and with the flag set it is pasted into bar
    // 2. That last paste is the one extra element counted below.
    source.PasteInto(Measure(1), &T(), map, &options, 100);
    options.Set(PasteOptions::INSERT_NEW_BARS, true);
    source.PasteInto(Measure(2), &T(), map, &options, 100);
    T().End();
    EXPECT_EQ(Measure(2)->GetChunkCount(), nBefore + 1);
    EXPECT_EQ(clefsAt(Measure(0), 32768).size(), 1u);
    EXPECT_TRUE(clefsAt(Measure(1), 100).empty());
    EXPECT_EQ(clefsAt(Measure(2), 100).size(), 1u);
}

TEST_F(FrameElementTest, ClefKindTuningAndDeletionAreUndone)
{
    // Insertion, kind and string pitch share one transaction, so a single Undo removes the clef
    // altogether and a single Redo has to bring back the kind and the pitch as well.
    T().Begin(44164);
    CClefChunk* pClef = InsertClef(&T(), Measure(1), 12000, NewId());
    ASSERT_NE(pClef, nullptr);
    const std::uint32_t nId = pClef->GetId();
    pClef->ChangeClef(&T(), kClefTablature);
    pClef->ChangeTabStringPitch(&T(), 2, 66);
    T().End();
    EXPECT_EQ(pClef->GetKind(), kClefTablature);
    EXPECT_EQ(pClef->GetTabStringPitch(2), 66);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(Measure(1)->FindChunkById(nId), nullptr);
    ASSERT_TRUE(History().Redo());
    // Undo removed the clef from the bar, so the pointer from before must not be used after Redo.
    // The id stays the same and leads to the current object.
    pClef = dynamic_cast<CClefChunk*>(Measure(1)->FindChunkById(nId));
    ASSERT_NE(pClef, nullptr);
    EXPECT_EQ(pClef->GetKind(), kClefTablature);
    EXPECT_EQ(pClef->GetTabStringPitch(2), 66);
    T().Begin(44164);
    pClef->ChangeClef(&T(), kClefBass);
    T().End();
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pClef->GetKind(), kClefTablature);

    // Hiding is done without a transaction. The hidden state after Undo can therefore only come
    // from what Delete recorded about the clef.
    pClef->SetHidden(true);
    EXPECT_TRUE(pClef->Delete(&T()));
    EXPECT_EQ(Measure(1)->FindChunkById(nId), nullptr);
    ASSERT_TRUE(History().Undo());
    auto* pBack = dynamic_cast<CClefChunk*>(Measure(1)->FindChunkById(nId));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetKind(), kClefTablature);
    EXPECT_EQ(pBack->GetPosition(), 12000);
    EXPECT_TRUE(pBack->IsHidden());
    // Setting string 2 alone made a tuning of three entries, and the restored clef has that full
    // length, not just the one pitch that was set.
    ASSERT_EQ(pBack->GetTabStringCount(), 3);
    EXPECT_EQ(pBack->GetTabStringPitch(2), 66);
}

TEST(ClefEventLink, BothSidesForgetTheOtherWhenOneGoes)
{
    // The clef goes first: the event's link is cleared, not left dangling.
    // (The shared fallback clef is made before, so it cannot take the freed clef's address.)
    CVerticalEventChunk event(1);
    const CClefChunk* pFallback = event.GetClef();
    auto* pClef = new CClefChunk(2);
    event.SetClef(pClef);
    // The link has two sides: SetClef stores the clef in the event and lists the event in the
    // clef. Whichever is destroyed first has to clear the other's side, because neither owns the
    // other.
    ASSERT_EQ(pClef->GetVerticalEvents(), std::vector<CVeBaseChunk*>{&event});
    delete pClef;
    EXPECT_EQ(event.GetClef(), pFallback);
    EXPECT_EQ(event.GetClef()->GetKind(), kClefTreble) << "the static treble clef outside a staff";

    // The event goes first: it leaves the clef's list.
    CClefChunk clef(3);
    auto* pEvent = new CVerticalEventChunk(4);
    pEvent->SetClef(&clef);
    delete pEvent;
    EXPECT_TRUE(clef.GetVerticalEvents().empty());

    // Moving the link leaves the old list and joins the new one once.
    CClefChunk other(5);
    event.SetClef(&clef);
    event.SetClef(&other);
    // Setting the same clef again must not list the event twice, or a single removal would leave a
    // pointer behind in the list.
    event.SetClef(&other);
    EXPECT_TRUE(clef.GetVerticalEvents().empty());
    EXPECT_EQ(other.GetVerticalEvents().size(), 1u);
    event.SetClef(nullptr);
    EXPECT_TRUE(other.GetVerticalEvents().empty());
}

TEST_F(FrameElementTest, EventsAfterAMidBarClefFallBackToTheBarsClefWhenItIsDeleted)
{
    CMeasure* pMeasure = Measure(1);
    // The events exist before the clef and stand on both sides of its position, 12000. Inserting
    // the clef must therefore relink the one at 20000 and leave the one at 5000 on the bar's clef.
    CVerticalEventChunk* pBefore = InsertVerticalEvent(nullptr, pMeasure, 5000);
    CVerticalEventChunk* pAfter = InsertVerticalEvent(nullptr, pMeasure, 20000);
    T().Begin(44164);
    CClefChunk* pClef = InsertClef(&T(), pMeasure, 12000, NewId());
    ASSERT_NE(pClef, nullptr);
    const std::uint32_t nId = pClef->GetId();
    pClef->ChangeClef(&T(), kClefBass);
    T().End();
    CClefChunk* pBarClef = pBefore->GetClef();
    ASSERT_NE(pBarClef, pClef);
    EXPECT_EQ(pAfter->GetClef(), pClef);
    EXPECT_EQ(pClef->GetVerticalEvents(), std::vector<CVeBaseChunk*>{pAfter});

    // The deletion destroys the clef; the event falls back to the bar's clef.
    EXPECT_TRUE(pClef->Delete(&T()));
    EXPECT_EQ(pAfter->GetClef(), pBarClef);
    // Undo has to restore the link along with the clef. The pointer is fetched by id first because
    // the deletion destroyed the earlier object.
    ASSERT_TRUE(History().Undo());
    pClef = dynamic_cast<CClefChunk*>(pMeasure->FindChunkById(nId));
    ASSERT_NE(pClef, nullptr);
    EXPECT_EQ(pAfter->GetClef(), pClef);
    EXPECT_EQ(pClef->GetKind(), kClefBass);

    // Without undo, and with the staff's passes not run again.
    pClef->DetachMeasure(pMeasure, true, nullptr);
    EXPECT_EQ(pAfter->GetClef(), pBarClef);
    EXPECT_EQ(pBefore->GetClef(), pBarClef);
}

// --- key signatures ---------------------------------------------------------------------------------

TEST_F(FrameElementTest, KeyChangesDrawCancellingNaturalsOnThePreviousKeysLines)
{
    const int* sharpLines = KeySignatureLines(kClefTreble, 0);
    const int* flatLines = KeySignatureLines(kClefTreble, 1);
    const struct
    {
        // Naturals cancel what the new key does not keep. From three sharps to one, the second and
        // third sharp are cancelled; from flats to sharps, each old flat is; from two flats to
        // four, none is, because the first two stay.
        int fromCount, fromFamily, toCount, toFamily;
        std::vector<int> naturals;
        std::vector<int> accidentals;
        int code;
    } cases[] = {
        {3, kKeySharps, 1, kKeySharps, {sharpLines[1], sharpLines[2]}, {sharpLines[0]}, kKeySharps},
        {2, kKeyFlats, 3, kKeySharps, {flatLines[0], flatLines[1]}, {sharpLines[0], sharpLines[1], sharpLines[2]},
         kKeySharps},
        {1, kKeySharps, 2, kKeyFlats, {sharpLines[0]}, {flatLines[0], flatLines[1]}, kKeyFlats},
        {2, kKeyFlats, 4, kKeyFlats, {}, {flatLines[0], flatLines[1], flatLines[2], flatLines[3]}, kKeyFlats},
    };
    for (const auto& c : cases) {
        // Bar 0 is set first, since the naturals of bar 1 are worked out from the key before it.
        // From the second case on, both bars have their own keys and KeyAt only changes them.
        KeyAt(0, c.fromCount, c.fromFamily);
        CKeySignatureChunk* pKey = KeyAt(1, c.toCount, c.toFamily);
        ASSERT_NE(pKey->GetPrevious(), nullptr);
        const int nCancel = static_cast<int>(c.naturals.size());
        EXPECT_EQ(pKey->GetCancelCount(), nCancel);
        // Each sign takes one unit and half a unit is added at the end. Three sharps to one gives
        // 10 * (2 + 1) + 5 = 35 with the naturals and 15 without them.
        EXPECT_EQ(pKey->GetWidth(10, true), 10 * (nCancel + c.toCount) + 5);
        EXPECT_EQ(pKey->GetWidth(10, false), 10 * c.toCount + 5);
        CClefChunk* pClef = Measure(1)->GetClefChunk();
        Drawn drawn = DrawBuilt(*pKey, [&](HitRectPool& pool, PoolIndexList& list) {
            pKey->BuildKeyHitRect(pool, 700, 10, list, 0, pClef);
        });
        ASSERT_EQ(drawn.calls.size(), 1u);
        const auto& call = drawn.calls[0];
        EXPECT_EQ(call.x, 700);
        EXPECT_EQ(call.a, c.code);
        std::vector<int> naturals, accidentals;
        for (int n : c.naturals)
            naturals.push_back(kBias + n);
        for (int n : c.accidentals)
            accidentals.push_back(kBias + n);
        EXPECT_EQ(call.first, naturals) << c.fromCount << " to " << c.toCount;
        EXPECT_EQ(call.second, accidentals) << c.fromCount << " to " << c.toCount;
        // At a line start no naturals.
        Drawn start = DrawBuilt(*pKey, [&](HitRectPool& pool, PoolIndexList& list) {
            pKey->BuildKeyHitRect(pool, 700, 10, list, 1, pClef);
        });
        ASSERT_EQ(start.calls.size(), 1u);
        EXPECT_TRUE(start.calls[0].first.empty());
    }
}

TEST_F(FrameElementTest, UnchangedKeyTakesNoRoomInsideALineButIsDrawnAtItsStart)
{
    KeyAt(0, 2, kKeySharps);
    CKeySignatureChunk* pKey = KeyAt(1, 2, kKeySharps);
    // A key equal to the one before it has nothing to announce inside a line, so its width is 0
    // and no rectangle is built. At a line start the same element draws both sharps, since each
    // line shows its key again.
    EXPECT_EQ(pKey->GetWidth(10, true), 0);
    HitRectPool pool;
    PoolIndexList list;
    pKey->BuildKeyHitRect(pool, 0, 10, list, 0, nullptr);
    EXPECT_TRUE(list.empty());
    Drawn start = DrawBuilt(*pKey, [&](HitRectPool& p, PoolIndexList& l) {
        pKey->BuildKeyHitRect(p, 0, 10, l, 1, nullptr);
    });
    ASSERT_EQ(start.calls.size(), 1u);
    EXPECT_EQ(start.calls[0].second.size(), 2u);

    // C major after C major at a line start: no width, no rectangle.
    KeyAt(0, 0, 0);
    pKey = KeyAt(1, 0, 0);
    PoolIndexList none;
    pKey->BuildKeyHitRect(pool, 0, 10, none, 1, nullptr);
    EXPECT_EQ(none.size(), 1u) << "a line-start C major keeps its half-space";
    pKey->ReleaseHitRects();
}

TEST_F(FrameElementTest, KeyUnderPercussionOrTablatureClefIsNotDrawn)
{
    CKeySignatureChunk* pKey = KeyAt(0, 3, kKeySharps);
    for (int nKind : {kClefPercussion, kClefTablature}) {
        // The clef is handed to the builder and need not stand in the bar, so one key can be tried
        // under several clefs. Percussion and tablature give no lines to put accidentals on, and
        // nothing is drawn.
        CClefChunk clef(900);
        clef.ApplyKind(nKind);
        Drawn drawn = DrawBuilt(*pKey, [&](HitRectPool& pool, PoolIndexList& list) {
            pKey->BuildKeyHitRect(pool, 0, 10, list, 1, &clef);
        });
        EXPECT_TRUE(drawn.calls.empty()) << nKind;
    }
    // Under the bass clef the bass lines are used.
    CClefChunk bass(901);
    bass.ApplyKind(kClefBass);
    Drawn drawn = DrawBuilt(*pKey, [&](HitRectPool& pool, PoolIndexList& list) {
        pKey->BuildKeyHitRect(pool, 0, 10, list, 1, &bass);
    });
    ASSERT_EQ(drawn.calls.size(), 1u);
    const int* pLines = KeySignatureLines(kClefBass, 0);
    // The key itself is unchanged; the same three sharps now take their positions from the bass
    // row of the table.
    EXPECT_EQ(drawn.calls[0].second, (std::vector<int>{kBias + pLines[0], kBias + pLines[1], kBias + pLines[2]}));
}

TEST_F(FrameElementTest, KeyUnderAPercussionClefIsNotDrawnYetTheMidiMeasureHasIt)
{
    // MIDI is switched on before the part is made, because this test needs a bar with a MIDI
    // measure attached. The fixture's own part was made earlier, so a separate one is used.
    m_doc.EnableMidi();
    CMeasure* pMeasure = scoretest::MakePart(m_doc, 1, 1)->GetManager()->GetSystem(0)->GetMeasure(0);
    ASSERT_NE(pMeasure->GetMidiMeasure(), nullptr);
    CClefChunk* pClef = InsertClef(nullptr, pMeasure, 0, NewId());
    ASSERT_NE(pClef, nullptr);
    pClef->ChangeClef(nullptr, kClefPercussion);
    // The staff's clef pass runs first, so that the bar's current clef is the percussion clef when
    // the key asks for it.
    pMeasure->GetStaff()->UpdateClefs();
    ASSERT_EQ(pMeasure->GetClefChunk()->GetKind(), kClefPercussion);
    CKeySignatureChunk* pKey = pMeasure->GetKeySignatureChunk();
    if (!pKey || !pKey->StartsIn(pMeasure))
        pKey = InsertKeySignature(nullptr, NewId(), pMeasure);
    ASSERT_NE(pKey, nullptr);
    pKey->ChangeKey(nullptr, 3, kKeyFlats, false);

    Drawn drawn = DrawBuilt(*pKey, [&](HitRectPool& pool, PoolIndexList& list) {
        pKey->BuildKeyHitRect(pool, 0, 10, list, 1, pMeasure->GetClefChunk());
    });
    EXPECT_TRUE(drawn.calls.empty());
    const CMidiMetaKeySignature* pMidiKey = pMeasure->GetMidiMeasure()->GetKeySignature(false);
    ASSERT_NE(pMidiKey, nullptr);
    // The MIDI key counts sharps upwards and flats downwards from 0, so three flats are -3. Not
    // drawing the key on the staff must not keep it out of the MIDI data.
    EXPECT_EQ(pMidiKey->GetKey(), -3);
}

TEST_F(FrameElementTest, AKeySignatureGoesWithItsLastMeasureOnlyWhenDeletionIsAsked)
{
    CPart* pPart = scoretest::MakePart(m_doc, 1, 2);
    CMeasure* pFirst = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
    CMeasure* pSecond = pPart->GetManager()->GetSystem(1)->GetMeasure(0);
    auto* pKey = new CKeySignatureChunk(NewId());
    // One key serves several bars, and each AddMeasure also makes the bar refer to it. The key is
    // created with new and belongs to no other object, so the last call in this test is what
    // destroys it.
    pKey->AddMeasure(pFirst);
    pKey->AddMeasure(pSecond);
    ASSERT_EQ(pSecond->GetKeySignatureChunk(), pKey);

    ReleasedList released;
    // The return value tells whether the key was destroyed. It is false while a bar remains, even
    // when deletion is asked for, so the caller may go on using the pointer.
    EXPECT_FALSE(pKey->RemoveMeasure(pFirst, true, &released)) << "a measure is left";
    EXPECT_EQ(pFirst->GetKeySignatureChunk(), nullptr);
    EXPECT_EQ(pKey->GetMeasures(), std::vector<CMeasure*>{pSecond});
    EXPECT_FALSE(pKey->RemoveMeasure(pSecond, false, &released)) << "not asked to delete";
    // With no bar left and no deletion asked, the key lives on and can be given a bar again. A
    // caller that detaches it this way has to deal with the object itself.
    EXPECT_TRUE(pKey->GetMeasures().empty());
    EXPECT_TRUE(released.empty());
    // Asked with no measure left: listed and destroyed.
    pKey->AddMeasure(pSecond);
    EXPECT_TRUE(pKey->RemoveMeasure(pSecond, true, &released));
    ASSERT_EQ(released.size(), 1u);
    // The key no longer exists here. The list holds plain addresses, so the pointer is only
    // compared and never followed.
    EXPECT_EQ(released[0], static_cast<const void*>(pKey));
    EXPECT_EQ(pSecond->GetKeySignatureChunk(), nullptr);
}

TEST(KeySignatureState, AccidentalStateOfFlatsSharpsAndOddFamilies)
{
    const struct
    {
        int count;
        int family;
        std::vector<int> steps;
        int sign;
    } cases[] = {
        {4, kKeyFlats, {6, 2, 5, 1}, -1},
        {2, 48, {6, 2}, -1},
        {3, kKeySharps, {3, 0, 4}, 1},
        {12, kKeySharps, {3, 0, 4, 1, 5, 2, 6}, 1},
        {0, kKeySharps, {}, 1},
    };
    for (const auto& c : cases) {
        CKeySignatureChunk key(1);
        key.SetKey(c.count, c.family, false);
        // The table has one entry for each of 7 steps in 11 octaves, 77 in all. It is filled with
        // 7, which is no accidental, so the test also proves that FillAccidentals leaves the
        // unaltered steps alone rather than writing 0. With four flats, B, E, A and D become -1 in
        // each octave.
        std::int32_t table[77];
        std::fill(std::begin(table), std::end(table), 7);
        key.FillAccidentals(table);
        for (int octave = 0; octave < 11; ++octave)
            for (int step = 0; step < 7; ++step) {
                const bool bAltered = std::find(c.steps.begin(), c.steps.end(), step) != c.steps.end();
                EXPECT_EQ(table[step + 7 * octave], bAltered ? c.sign : 7)
                    << "count " << c.count << " family " << c.family << " step " << step << " octave " << octave;
            }
    }
}

TEST_F(FrameElementTest, DamagedKeyCountStaysInsideTheTables)
{
    KeyAt(0, 2, kKeyFlats);
    // The count is kept as given but limited where it is used as an index or a width. Seven
    // accidentals are drawn and the width is 10 * 7 + 5 = 75, while the two flats before are still
    // cancelled in full.
    CKeySignatureChunk* pKey = KeyAt(1, 200, kKeySharps);
    EXPECT_EQ(pKey->GetCount(), 200);
    EXPECT_EQ(pKey->GetCancelCount(), 2);
    EXPECT_EQ(pKey->GetWidth(10, false), 75);
    Drawn drawn = DrawBuilt(*pKey, [&](HitRectPool& pool, PoolIndexList& list) {
        pKey->BuildKeyHitRect(pool, 0, 10, list, 0, nullptr);
    });
    ASSERT_EQ(drawn.calls.size(), 1u);
    EXPECT_EQ(drawn.calls[0].second.size(), 7u);
    // No palette tool stands for 200 sharps, so the tool of the key without accidentals is
    // reported.
    EXPECT_EQ(pKey->GetKindTool(nullptr), 16482);
    // The stored byte is written back.
    const Bytes bytes = RecordOf(*pKey);
    EXPECT_NE(std::find(bytes.begin(), bytes.end(), std::uint8_t(200)), bytes.end());
}

TEST(KeySignatureTools, ToolsByKeyAndModes)
{
    CKeySignatureChunk key(1);
    const struct
    {
        int count;
        int family;
        // Sharps use 16482 + n, so seven give 16489, and flats use 16489 + n, so one gives 16490
        // and seven give 16496. A count of 0 or above 7 gives 16482.
        int tool;
    } tools[] = {{0, kKeySharps, 16482}, {1, kKeySharps, 16483}, {7, kKeySharps, 16489}, {1, kKeyFlats, 16490},
                 {7, kKeyFlats, 16496},  {3, 0, 16485},          {3, 48, 16485},         {8, kKeyFlats, 16482}};
    for (const auto& t : tools) {
        key.SetKey(t.count, t.family, false);
        EXPECT_EQ(key.GetKindTool(nullptr), t.tool) << t.count << " " << t.family;
    }
    // Inserting accepts a key tool but neither the time signature tool 16474 nor tool 0, unless
    // the hidden-shown bit is set. Deleting accepts tool 0 but not the treble clef tool 16447.
    // Properties and selection answer yes, unlike a clef, which refuses properties.
    EXPECT_TRUE(key.CanApplyTool(nullptr, kToolModeInsert, 16490, false));
    EXPECT_FALSE(key.CanApplyTool(nullptr, kToolModeInsert, 16474, false));
    EXPECT_TRUE(key.CanApplyTool(nullptr, kToolModeDelete, 0, false));
    EXPECT_FALSE(key.CanApplyTool(nullptr, kToolModeDelete, 16447, false));
    EXPECT_TRUE(key.CanApplyTool(nullptr, kToolModeProperties, 0, false));
    EXPECT_TRUE(key.CanApplyTool(nullptr, kToolModeSelect, 0, false));
    EXPECT_TRUE(key.CanApplyTool(nullptr, kToolModeInsert | kToolModeHiddenShown, 0, false));
    EXPECT_FALSE(key.CanApplyTool(nullptr, kToolModeInsert, 0, false));
    EXPECT_TRUE(key.CanApplyTool(nullptr, 0, 0, true));
}

TEST_F(FrameElementTest, KeyVisibilityAndDeletionAreUndone)
{
    KeyAt(0, 1, kKeyFlats);
    CKeySignatureChunk* pKey = KeyAt(1, 4, kKeySharps);
    const std::uint32_t nId = pKey->GetId();
    pKey->ChangeVisibility(&T(), true);
    EXPECT_TRUE(pKey->IsHidden());
    ASSERT_TRUE(History().Undo());
    EXPECT_FALSE(pKey->IsHidden());
    ASSERT_TRUE(History().Redo());

    EXPECT_TRUE(pKey->Delete(&T()));
    // When its own key is deleted, bar 1 takes over the key of bar 0, which has one flat. The bar
    // is never left without a key signature here.
    EXPECT_EQ(Measure(1)->GetKeySignatureChunk()->GetCount(), 1);
    ASSERT_TRUE(History().Undo());
    CKeySignatureChunk* pBack = Measure(1)->GetKeySignatureChunk();
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetId(), nId);
    EXPECT_EQ(pBack->GetCount(), 4);
    EXPECT_EQ(pBack->GetFamily(), kKeySharps);
    EXPECT_TRUE(pBack->IsHidden());
    // The link to the key before it has to be restored too: four sharps after one flat cancel
    // exactly that flat.
    EXPECT_EQ(pBack->GetCancelCount(), 1);
}

// --- time signatures --------------------------------------------------------------------------------

TEST(TimeSignatureValues, LengthsFractionsAndTools)
{
    const struct
    {
        // The length is 172032, a whole note, times numerator over denominator: 12/8 gives 258048
        // and 3/4 gives 129024. Denominator 0 marks the symbol form, which lasts a whole note and
        // reports its numerator twice, so 3 and 0 read as 3/3. Signatures without a palette tool
        // of their own get 16497.
        int numerator, denominator;
        std::int32_t length;
        int shownNumerator, shownDenominator;
        int tool;
    } cases[] = {
        {4, 0, 172032, 4, 4, 16474},
        {2, 0, 172032, 2, 2, 16475},
        {3, 0, 172032, 3, 3, 16497},
        {12, 8, 258048, 12, 8, 16497},
        {3, 4, 129024, 3, 4, 16478},
        {6, 8, 129024, 6, 8, 16481},
        {2, 2, 172032, 2, 2, 16476},
        {2, 4, 86016, 2, 4, 16477},
        {4, 4, 172032, 4, 4, 16479},
        {3, 8, 64512, 3, 8, 16480},
        // Damaged values fall back to a whole note.
        {-3, 4, 172032, -3, 4, 16497},
        {INT_MAX, 1, 172032, INT_MAX, 1, 16497},
        {1, 1000000, 172032, 1, 1000000, 16497},
        {INT_MIN, -1, 172032, INT_MIN, -1, 16497},
    };
    for (const auto& c : cases) {
        CTimeSignatureChunk signature(1);
        // Damaged values are stored and reported unchanged; only the length falls back. INT_MAX
        // over 1 would not fit 32 bits, and 1 over 1000000 would round to 0, which would leave a
        // bar without length.
        signature.SetSignature(c.numerator, c.denominator, true);
        EXPECT_EQ(signature.GetMeasureLength(), c.length) << c.numerator << "/" << c.denominator;
        int n = 0, d = 0;
        signature.GetValues(n, d);
        EXPECT_EQ(n, c.shownNumerator);
        EXPECT_EQ(d, c.shownDenominator);
        EXPECT_EQ(signature.GetKindTool(nullptr), c.tool) << c.numerator << "/" << c.denominator;
    }
    CTimeSignatureChunk fresh(2);
    // A new signature equals the 4 and 0 row of the table: a whole note long and shown as the
    // symbol.
    EXPECT_EQ(fresh.GetMeasureLength(), 172032);
    EXPECT_EQ(fresh.GetKindTool(nullptr), 16474);
    EXPECT_TRUE(fresh.GetCourtesy());
}

TEST(TimeSignatureDrawing, DrawsItsValuesAtTheCentreOfItsRectangle)
{
    for (int denominator : {0, 8}) {
        CTimeSignatureChunk signature(1);
        signature.SetSignature(2, denominator, false);
        HitRectPool pool;
        PoolIndexList list;
        signature.BuildHitRect(pool, 400, 10, list, 0);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(pool[list[0]].left, 400);
        // The width is two units, 20, so the centre passed to the drawing is 400 + 10 = 410. The
        // signature belongs to no bar and the rectangle to no staff row, which is why the
        // tablature flag is false below.
        EXPECT_EQ(pool[list[0]].right, 420);
        EXPECT_EQ(pool[list[0]].top, (kBias - 1) * 256);
        EXPECT_EQ(pool[list[0]].bottom, (kBias + 9) * 256);
        SignDrawContext context;
        signature.Draw(context, pool[list[0]], 0, 0);
        ASSERT_EQ(context.calls.size(), 1u);
        EXPECT_EQ(context.calls[0].what, "time");
        EXPECT_EQ(context.calls[0].x, 410);
        EXPECT_EQ(context.calls[0].a, 2);
        EXPECT_EQ(context.calls[0].b, denominator) << "the symbol form is drawn with denominator 0";
        EXPECT_FALSE(context.calls[0].flag);
        signature.ReleaseHitRects();
    }
}

TEST(TimeSignatureTools, ModesAndTools)
{
    CTimeSignatureChunk signature(1);
    // 16497 is the general tool for values without their own, and 16481 is the one for 6/8. 16482
    // is the first key signature tool and is refused, so the two palettes do not answer for each
    // other.
    EXPECT_TRUE(signature.CanApplyTool(nullptr, kToolModeInsert, 16497, false));
    EXPECT_TRUE(signature.CanApplyTool(nullptr, kToolModeInsert, 16481, false));
    EXPECT_FALSE(signature.CanApplyTool(nullptr, kToolModeInsert, 16482, false));
    EXPECT_TRUE(signature.CanApplyTool(nullptr, kToolModeDelete, 0, false));
    EXPECT_FALSE(signature.CanApplyTool(nullptr, kToolModeDelete, 16447, false));
    EXPECT_TRUE(signature.CanApplyTool(nullptr, kToolModeProperties, 0, false));
    EXPECT_FALSE(signature.CanApplyTool(nullptr, 0, 0, false));
    EXPECT_TRUE(signature.CanApplyTool(nullptr, 0, 0, true));
}

TEST_F(FrameElementTest, TimeSignatureInsertionDeletionAndUndoHandBarsOn)
{
    CPart* pPart = scoretest::MakePart(m_doc, 1, 7);
    CSystemManager* pManager = pPart->GetManager();
    auto bar = [&](int i) { return pManager->GetSystem(i); };
    // One signature serves each bar from where it starts up to the next signature. With none after
    // it, the first one reaches the last bar.
    CTimeSignatureChunk* pFirst = InsertTimeSignature(nullptr, bar(0), NewId());
    ASSERT_NE(pFirst, nullptr);
    ASSERT_EQ(bar(6)->GetTimeSignature(), pFirst);
    T().Begin(44164);
    CTimeSignatureChunk* pLate = InsertTimeSignature(&T(), bar(4), NewId());
    // The later signature is inserted before the middle one on purpose. The middle one must then
    // stop at bar 4 and take only bars 2 and 3, instead of running to the end of the part.
    CTimeSignatureChunk* pMiddle = InsertTimeSignature(&T(), bar(2), NewId());
    T().End();
    ASSERT_TRUE(pLate && pMiddle);
    const CTimeSignatureChunk* expected[7] = {pFirst, pFirst, pMiddle, pMiddle, pLate, pLate, pLate};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(bar(i)->GetTimeSignature(), expected[i]) << i;
    const std::uint32_t nId = pMiddle->GetId();
    T().Begin(44164);
    // 3/4 without courtesy differs from a new signature in both length and flag, so the checks
    // after Undo would notice a signature that came back with default values.
    ChangeTimeSignature(&T(), pMiddle, 3, 4, false);
    T().End();

    EXPECT_TRUE(pMiddle->Delete(&T()));
    // The bars of the deleted signature go to the one before it, not to the one after: bars 2 and
    // 3 join the first, and bar 4 keeps its own.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bar(i)->GetTimeSignature(), pFirst) << i;
    EXPECT_EQ(bar(4)->GetTimeSignature(), pLate);
    ASSERT_TRUE(History().Undo());
    CTimeSignatureChunk* pBack = bar(2)->GetTimeSignature();
    ASSERT_NE(pBack, pFirst);
    EXPECT_EQ(pBack->GetId(), nId);
    EXPECT_EQ(bar(3)->GetTimeSignature(), pBack);
    EXPECT_EQ(pBack->GetMeasureLength(), 129024);
    EXPECT_FALSE(pBack->GetCourtesy());
    EXPECT_EQ(bar(1)->GetTimeSignature(), pFirst);
}

TEST_F(FrameElementTest, PastedTimeSignatureStartsAtTheTargetBar)
{
    CTimeSignatureChunk source(800);
    source.SetSignature(6, 8, false);
    CSystemManager* pManager = m_pPart->GetManager();
    CTimeSignatureChunk* pFirst = InsertTimeSignature(nullptr, pManager->GetSystem(0), NewId());
    ASSERT_NE(pFirst, nullptr);
    CPasteAssociationsMap map;
    T().Begin(44164);
    // Bar 1 only inherits its signature, so the paste makes a new one there that also takes over
    // bar 2. Changing the inherited one instead would have altered bar 0.
    source.PasteInto(pManager->GetSystem(1), &T(), map);
    T().End();
    CTimeSignatureChunk* pPasted = pManager->GetSystem(1)->GetTimeSignature();
    ASSERT_NE(pPasted, pFirst);
    EXPECT_TRUE(pPasted->IsFirstSystem(pManager->GetSystem(1)));
    EXPECT_EQ(pManager->GetSystem(2)->GetTimeSignature(), pPasted);
    EXPECT_EQ(pPasted->GetMeasureLength(), 129024);
    EXPECT_EQ(map.GetMap()[800], pPasted);
    // Into the bar where a signature is written: that one takes the values.
    T().Begin(44164);
    source.PasteInto(pManager->GetSystem(0), &T(), map);
    T().End();
    // The signature of bar 0 starts in that bar, so the object stays and just takes the new
    // values. Pointers to it remain valid.
    EXPECT_EQ(pManager->GetSystem(0)->GetTimeSignature(), pFirst);
    EXPECT_EQ(pFirst->GetMeasureLength(), 129024);
    ASSERT_TRUE(History().Undo());
    // Each paste had its own transaction, so it takes two steps back: the first restores the
    // values in bar 0, the second removes the signature of bar 1 and returns that bar to the first
    // one.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pManager->GetSystem(1)->GetTimeSignature(), pFirst);
    EXPECT_EQ(pFirst->GetMeasureLength(), 172032);
}

TEST(TimeSignatureDrawing, TablatureStavesShowItOnlyWhenAsked)
{
    layouttest::LayoutFixture part(1, 2);
    CClefChunk* pClef = InsertClef(nullptr, part.Measure(0, 0), 0, part.NewId());
    ASSERT_NE(pClef, nullptr);
    pClef->ChangeClef(nullptr, kClefTablature);
    // Whether a staff is a tablature is read from its clefs, so the clef pass has to run after the
    // kind is changed and before the layout is made.
    part.Manager()->GetStaff(0)->UpdateClefs();
    ASSERT_TRUE(part.Manager()->GetStaff(0)->IsTablature());
    part.UsePages(52000, 1000000, 1000);
    part.Layout();
    StaffRowLayout* pRow = part.Line(0, 0)->GetRows().at(0);
    CTimeSignatureChunk signature(1);
    signature.SetSignature(3, 4, false);
    HitRectPool pool;
    PoolIndexList list;
    signature.BuildHitRect(pool, 0, 10, list, 0);
    ChunkHitRect& rect = pool[list[0]];
    // The signature is not part of the laid-out score, so its rectangle is tied to a staff row by
    // hand. Draw finds out through this row that it stands on a tablature.
    rect.row = pRow;
    for (int nState : {0, 8}) {
        SignDrawContext context;
        signature.Draw(context, rect, nState, 0);
        // On a tablature the signature is left out with state 0 and drawn with state 8. On other
        // staves state 0 is enough, as the drawing test above shows.
        ASSERT_EQ(context.calls.size(), nState == 8 ? 1u : 0u) << nState;
        if (nState == 8) {
            EXPECT_TRUE(context.calls[0].flag) << "half size above the tablature";
        }
    }
    signature.ReleaseHitRects();
}

} // namespace
