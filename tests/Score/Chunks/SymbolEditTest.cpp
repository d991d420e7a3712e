// Editing the positioned symbols: insertion, deletion and undo, paste,
// the text line operations, chord names, hit rectangles, drawing and the
// palette answers.
#include "Score/Chunks/ChunkTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace bv;
using namespace chunktest;

namespace {

// Exercises the positioned symbols of a measure through a score fixture that supplies measures, a
// transaction and an undo history. A typical test places or inserts chunks, edits them inside
// InGroup, and then steps the history back or forward to compare ids, positions and values. Chunks
// are found again by id after an undo, since the pointers from before the step are not relied on.
// Drawing and measuring go to a recording context, so the tests compare plain numbers and strings
// instead of pixels. The palette test and part of the drawing test use chunks built on the stack
// that belong to no measure.
class SymbolEditTest : public ChunkScore
{
protected:
    template <class Body>
    void InGroup(Body body)
    {
        // Whatever body records between Begin and End becomes one undo step, so the number of
        // InGroup calls in a test decides how many Undo calls take it back. An ASSERT failing
        // inside body would leave only the lambda, so the callers check their results after the
        // group has ended.
        T().Begin(44164);
        body();
        T().End();
    }
};

// The shared sample chord, named "Am7/G" in short form and "Amin7/G" in long form. Several
// expectations below depend on these values, such as start fret 2 and the first string code
// 0x0023, so a change here has to be carried through to them.
GuitarChordData AMinor7OverG()
{
    GuitarChordData chord;
    chord.root = 'A';
    chord.bass = 'G';
    // "min" and its terminator fill the four bytes of quality exactly. A longer text would make
    // strcpy write past the field.
    std::strcpy(chord.quality, "min");
    std::strcpy(chord.extension1, "7");
    chord.stringsAndFrets = 0x64;
    chord.startFret = 2;
    chord.strings[0] = 0x0023;
    chord.strings[1] = 0x0010;
    return chord;
}

} // namespace

TEST_F(SymbolEditTest, InsertionsAreUndoneAndRedoneUnderTheSameId)
{
    struct Case
    {
        const char* name;
        // The insertion is stored as a callable rather than run while the table is built, because
        // it has to happen later, between Begin and End of the case's own group.
        std::function<CMeasureChunk*()> insert;
        std::uint32_t tag;
    };
    // Each case inserts at position 800 in measure 1, so one set of checks serves the whole table.
    // The rehearsal mark is expected under the tag "fing".
    const std::vector<Case> cases = {
        {"text", [&] { return InsertText(&T(), Measure(1), 800); }, EnfTag("text")},
        {"rehearsal mark", [&] { return InsertRehearsalMark(&T(), Measure(1), 800); }, EnfTag("fing")},
        {"guitar chord", [&] { return InsertGuitarChord(&T(), Measure(1), 800); }, EnfTag("guch")},
        {"expression", [&] { return InsertExpression(&T(), Measure(1), 800); }, EnfTag("expr")},
        {"breath mark",
         [&] { return InsertSimpleMeasureChunk(&T(), Measure(1), EnfTag("brth"), 4, 800); },
         EnfTag("brth")},
    };
    for (const Case& c : cases) {
        CMeasureChunk* pChunk = nullptr;
        InGroup([&] { pChunk = c.insert(); });
        ASSERT_NE(pChunk, nullptr) << c.name;
        // The id is taken before the undo because it is the link between the inserted chunk and
        // the one that redo brings back. Links held by id would break if redo gave out a new one.
        const std::uint32_t nId = pChunk->GetId();
        EXPECT_EQ(pChunk->GetTag(), c.tag) << c.name;
        EXPECT_EQ(pChunk->GetPosition(), 800) << c.name;
        ASSERT_TRUE(History().Undo());
        EXPECT_EQ(Measure(1)->FindChunkById(nId), nullptr) << c.name;
        ASSERT_TRUE(History().Redo());
        // The lookup is repeated instead of reusing pChunk, so the test holds whether redo puts
        // back the same object or makes a new one.
        CChunk* pAgain = Measure(1)->FindChunkById(nId);
        ASSERT_NE(pAgain, nullptr) << c.name;
        EXPECT_EQ(pAgain->GetTag(), c.tag) << c.name;
    }
    // A tag the single-symbol table does not hold makes nothing.
    InGroup([&] { EXPECT_EQ(InsertSimpleMeasureChunk(&T(), Measure(1), EnfTag("text"), 0, 10), nullptr); });
}

TEST_F(SymbolEditTest, DeletingAndUndoingRestoresEveryValue)
{
    // The count is taken before the three insertions, so the later comparison shows that the
    // deletions took away exactly what was added.
    const int nBefore = Measure(0)->GetChunkCount();
    // A null transaction keeps the set-up out of the groups: the insertion and the setters that
    // follow leave no step of their own for this test to undo.
    CTextChunk* pText = InsertText(nullptr, Measure(0), 1000);
    pText->SetTextData(TextData(U32("rit."), 2));
    pText->StorePitch(0x8800800);
    pText->SetHidden(true);
    const std::uint32_t nText = pText->GetId();

    CGuitarChordChunk* pChord = InsertGuitarChord(nullptr, Measure(0), 2000);
    pChord->SetChordData(AMinor7OverG(), 3);
    pChord->StorePitch(0x8801400);
    const std::uint32_t nChord = pChord->GetId();

    CExpressionChunk* pExpression = InsertExpression(nullptr, Measure(0), 3000);
    pExpression->SetUncommonName("dolce");
    pExpression->StorePitch(0x87FF000);
    const std::uint32_t nExpression = pExpression->GetId();
    // The width is the byte length of the name, five for "dolce". It is checked before the
    // deletion so that the same check after the undo compares with a known state.
    ASSERT_EQ(pExpression->GetWidth(), 5);

    // Each deletion gets its own group, which is why three Undo calls follow. With one group
    // around the loop, the second and third Undo would have no deletion left to take back.
    for (CChunk* pChunk : std::vector<CChunk*>{pText, pChord, pExpression}) {
        InGroup([&] { EXPECT_TRUE(pChunk->Delete(&T())); });
    }
    EXPECT_EQ(Measure(0)->GetChunkCount(), nBefore);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(History().Undo());

    // The cast checks the class as well as the presence of the id: a restored chunk of another
    // type gives null here and stops the test before its values are read.
    auto* pText2 = dynamic_cast<CTextChunk*>(Measure(0)->FindChunkById(nText));
    ASSERT_NE(pText2, nullptr);
    EXPECT_EQ(pText2->GetTextData(), TextData(U32("rit."), 2));
    EXPECT_EQ(pText2->GetPitch(), 0x8800800);
    EXPECT_TRUE(pText2->IsHidden());
    EXPECT_EQ(pText2->GetPosition(), 1000);

    auto* pChord2 = dynamic_cast<CGuitarChordChunk*>(Measure(0)->FindChunkById(nChord));
    ASSERT_NE(pChord2, nullptr);
    // The chord is compared as a whole structure, so texts, diagram bytes and string codes have to
    // come back along with the separately stored display mode and pitch.
    EXPECT_EQ(pChord2->GetChord(), AMinor7OverG());
    EXPECT_EQ(pChord2->GetDisplayMode(), 3);
    EXPECT_EQ(pChord2->GetPitch(), 0x8801400);

    auto* pExpression2 = dynamic_cast<CExpressionChunk*>(Measure(0)->FindChunkById(nExpression));
    ASSERT_NE(pExpression2, nullptr);
    EXPECT_EQ(pExpression2->GetUncommonName(), "dolce");
    EXPECT_EQ(pExpression2->GetWidth(), 5);
    EXPECT_EQ(pExpression2->GetPitch(), 0x87FF000);
}

TEST_F(SymbolEditTest, SymbolsPasteAtPositionPlusOffsetWithTheirValues)
{
    // The four sources share position 30000, so one expected position serves for the copies: 30000
    // plus the paste offset 5000 gives 35000.
    CBreathChunk* pBreath = Place(new CBreathChunk(NewId()), Measure(0), 30000);
    pBreath->StorePitch(0x8800200);
    CExpressionChunk* pExpression = Place(new CExpressionChunk(NewId()), Measure(0), 30000);
    // The name has three characters but four bytes in UTF-8, as the middle one takes two. The
    // copy's expected width of 4 therefore tells bytes from characters.
    pExpression->SetUncommonName("f\xC3\xBCr");
    CGuitarChordChunk* pChord = Place(new CGuitarChordChunk(NewId()), Measure(0), 30000);
    pChord->SetChordData(AMinor7OverG(), 2);
    // The number passed to the constructor counts from zero: 1 gives the text "2", in style 5.
    CRehearsalChunk* pMark = Place(new CRehearsalChunk(NewId(), 1), Measure(0), 30000);

    CPasteAssociationsMap associations;
    PasteOptions options;
    const int nBefore = Measure(2, 1)->GetChunkCount();
    // The four pastes share one group, so a single Undo has to empty the target measure of all of
    // them.
    InGroup([&] {
        for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>{pBreath, pExpression, pChord, pMark})
            pChunk->PasteInto(Measure(2, 1), &T(), associations, &options, 5000);
    });
    // The association map is keyed by the id of the source and yields its copy. This is how a
    // caller gets from an original to the pasted chunk, which has an id of its own.
    auto* pBreathCopy = dynamic_cast<CBreathChunk*>(associations.Find(pBreath->GetId()));
    auto* pExpressionCopy = dynamic_cast<CExpressionChunk*>(associations.Find(pExpression->GetId()));
    auto* pChordCopy = dynamic_cast<CGuitarChordChunk*>(associations.Find(pChord->GetId()));
    auto* pMarkCopy = dynamic_cast<CRehearsalChunk*>(associations.Find(pMark->GetId()));
    ASSERT_NE(pBreathCopy, nullptr);
    ASSERT_NE(pExpressionCopy, nullptr);
    ASSERT_NE(pChordCopy, nullptr);
    ASSERT_NE(pMarkCopy, nullptr);
    for (CMeasureChunk* pCopy : std::vector<CMeasureChunk*>{pBreathCopy, pExpressionCopy, pChordCopy, pMarkCopy}) {
        EXPECT_EQ(pCopy->GetMeasure(), Measure(2, 1));
        EXPECT_EQ(pCopy->GetPosition(), 35000);
    }
    EXPECT_EQ(pBreathCopy->GetPitch(), 0x8800200);
    EXPECT_EQ(pExpressionCopy->GetUncommonName(), "f\xC3\xBCr");
    EXPECT_EQ(pExpressionCopy->GetWidth(), 4);
    EXPECT_EQ(pChordCopy->GetChord(), AMinor7OverG());
    EXPECT_EQ(pChordCopy->GetDisplayMode(), 2);
    EXPECT_EQ(pMarkCopy->GetTextData(), TextData(U"2", 5));

    ASSERT_TRUE(History().Undo());
    // Comparing with the earlier count, not with zero, keeps the check valid for a measure that
    // already holds other chunks.
    EXPECT_EQ(Measure(2, 1)->GetChunkCount(), nBefore);
}

TEST_F(SymbolEditTest, PastedTextsTakeTheMappedStyle)
{
    CTextChunk* pText = Place(new CTextChunk(NewId()), Measure(0), 100);
    pText->SetTextData(TextData(U32("a tempo"), 3));
    pText->StorePitch(0x8800A00);
    struct Case
    {
        const char* name;
        // Maps a source style to the style in the target. The text is in style 3, so {3, 7}
        // applies to it, while {1, 1} has no entry for it.
        std::map<std::int32_t, std::int32_t> styles;
        TextData expected;
        // The key under which the use is counted: the target style 7 when the map has an entry,
        // the source style 3 when it has none.
        std::int32_t used;
    };
    // Without a mapping the paste still makes a text chunk and keeps its pitch, but the copy
    // carries default text data instead of "a tempo".
    const std::vector<Case> cases = {
        {"mapped", {{3, 7}}, TextData(U32("a tempo"), 7), 7},
        {"not mapped", {{1, 1}}, TextData(), 3},
    };
    for (const Case& c : cases) {
        // The options hold pointers to both maps, so these locals must outlive the paste. Fresh
        // maps for each case keep the use count at 1 instead of adding up over the loop.
        std::map<std::int32_t, std::int32_t> styles = c.styles;
        std::map<std::int32_t, std::int32_t> used;
        PasteOptions options;
        options.textStyleMap = &styles;
        options.usedTextStyles = &used;
        CPasteAssociationsMap associations;
        InGroup([&] { pText->PasteInto(Measure(1), &T(), associations, &options, 0); });
        auto* pCopy = dynamic_cast<CTextChunk*>(associations.Find(pText->GetId()));
        ASSERT_NE(pCopy, nullptr) << c.name;
        EXPECT_EQ(pCopy->GetTag(), EnfTag("text"));
        EXPECT_EQ(pCopy->GetTextData(), c.expected) << c.name;
        EXPECT_EQ(pCopy->GetPitch(), 0x8800A00) << c.name;
        EXPECT_EQ(used, (std::map<std::int32_t, std::int32_t>{{c.used, 1}})) << c.name;
    }
}

TEST_F(SymbolEditTest, TextLineOperationsReportPositionsOutsideTheText)
{
    struct Case
    {
        const char* name;
        std::function<bool(TextData&)> edit;
        bool ok;
        std::vector<std::u32string> lines;
    };
    // The two ends are treated differently. A position before the start is moved to 0, so -3
    // inserts in front of "ab", while 3 lies past the length 2 and fails. Removing at position 2,
    // just behind the last character, reports success yet changes nothing; position 5 fails. A
    // failed edit leaves both lines as they were.
    const std::vector<Case> cases = {
        {"insert inside", [](TextData& t) { return t.InsertChar(1, 0, U'x'); }, true, {U"axb", U"cd"}},
        {"insert at the end", [](TextData& t) { return t.InsertChar(2, 1, U'!'); }, true, {U"ab", U"cd!"}},
        {"insert before the start", [](TextData& t) { return t.InsertChar(-3, 0, U'x'); }, true, {U"xab", U"cd"}},
        {"insert past the end", [](TextData& t) { return t.InsertChar(3, 0, U'x'); }, false, {U"ab", U"cd"}},
        {"insert into no line", [](TextData& t) { return t.InsertChar(0, 2, U'x'); }, false, {U"ab", U"cd"}},
        {"remove", [](TextData& t) { return t.RemoveChar(0, 1); }, true, {U"ab", U"d"}},
        {"remove at the end", [](TextData& t) { return t.RemoveChar(2, 0); }, true, {U"ab", U"cd"}},
        {"remove past the end", [](TextData& t) { return t.RemoveChar(5, 0); }, false, {U"ab", U"cd"}},
        {"join", [](TextData& t) { return t.JoinLines(0); }, true, {U"abcd"}},
        {"join the last line", [](TextData& t) { return t.JoinLines(1); }, false, {U"ab", U"cd"}},
        {"split", [](TextData& t) { return t.SplitLine(1, 1); }, true, {U"ab", U"c", U"d"}},
        {"split past the end", [](TextData& t) { return t.SplitLine(9, 0); }, false, {U"ab", U"cd"}},
    };
    for (const Case& c : cases) {
        TextData text;
        // The text is rebuilt for each case, because the edits change it in place and one case
        // would otherwise start from the result of the one before.
        text.SetLines({U"ab", U"cd"});
        EXPECT_EQ(c.edit(text), c.ok) << c.name;
        EXPECT_EQ(text.GetLines(), c.lines) << c.name;
    }
    TextData none;
    // With no lines, GetLine answers an empty text for any index tried here, including 0, so a
    // caller need not test for an empty list first.
    none.SetLines({});
    EXPECT_EQ(none.GetLine(0), U"");
    EXPECT_EQ(none.GetLine(7), U"");
    EXPECT_TRUE(none.IsEmpty());
    TextData two;
    two.SetLines({U"ab", U"cd"});
    // An index past the end is answered with the last line: 5 on two lines gives "cd".
    EXPECT_EQ(two.GetLine(5), U"cd");
    TextData split(U"abcd", 0);
    ASSERT_TRUE(split.SplitLine(2, 0));
    EXPECT_EQ(split.GetLines(), (std::vector<std::u32string>{U"ab", U"cd"}));
    // Each malformed byte becomes one replacement character: 0xFF cannot occur in UTF-8, and 0xC3
    // opens a two-byte sequence that the string's end cuts off.
    EXPECT_EQ(TextData::FromUtf8("a\xFF\xC3"), U"a\uFFFD\uFFFD");
}

TEST_F(SymbolEditTest, RehearsalMarksKeepTheirStyle)
{
    CRehearsalChunk* pMark = Place(new CRehearsalChunk(NewId(), 0), Measure(0), 0);
    CTextChunk* pText = Place(new CTextChunk(NewId()), Measure(0), 10);
    pText->SetTextData(TextData(U"x", 3));
    // Style 0 is asked for, but the mark keeps style 5 and takes over the text alone.
    pMark->SetTextData(TextData(U"A", 0));
    EXPECT_EQ(pMark->GetTextData(), TextData(U"A", 5));

    // Removing style 3 (and style 5) resets the texts only.
    InGroup([&] {
        ResetTextStyleInMeasure(Measure(0), &T(), 3);
        ResetTextStyleInMeasure(Measure(0), &T(), 5);
    });
    EXPECT_EQ(pText->GetTextData().GetStyle(), 0);
    EXPECT_EQ(pMark->GetTextData().GetStyle(), 5);
    // Both resets were made in one group, so one Undo brings the text back from style 0 to 3.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pText->GetTextData().GetStyle(), 3);

    // Of the two chunks only the text is selected here, so style 8 reaches it while the mark stays
    // in style 5.
    pText->Select();
    InGroup([&] { ApplyTextStyleToSelection(Measure(0), &T(), 8); });
    EXPECT_EQ(pText->GetTextData().GetStyle(), 8);
    EXPECT_EQ(pMark->GetTextData().GetStyle(), 5);
}

TEST_F(SymbolEditTest, ChordNamesWithShortAndLongQualities)
{
    // Each quality has several accepted spellings that lead to one short and one long form: "maj",
    // "ma" and "M" all give "M" or "maj". "dim" and the empty quality read the same in both forms.
    const struct
    {
        const char* quality;
        const char* shortName;
        const char* longName;
    } qualities[] = {{"maj", "M", "maj"}, {"ma", "M", "maj"}, {"M", "M", "maj"}, {"min", "m", "min"},
                     {"mi", "m", "min"}, {"m", "m", "min"}, {"dim", "dim", "dim"}, {"", "", ""}};
    for (const auto& q : qualities) {
        EXPECT_EQ(ChordQualityText(q.quality, false), q.shortName) << q.quality;
        EXPECT_EQ(ChordQualityText(q.quality, true), q.longName) << q.quality;
    }
    // The name is joined from root, quality, extension and, after a slash, the bass: A + m + 7 +
    // /G. The long form differs only in the quality.
    EXPECT_EQ(FormatChordName(AMinor7OverG(), false), "Am7/G");
    EXPECT_EQ(FormatChordName(AMinor7OverG(), true), "Amin7/G");

    CGuitarChordChunk* pChord = Place(new CGuitarChordChunk(NewId()), Measure(0), 0);
    pChord->SetChordData(AMinor7OverG(), 0);
    EXPECT_EQ(pChord->GetChordName(), "Am7/G");
    // The option is changed without touching the chord. The next GetChordName has to follow it, so
    // a name kept from the earlier call would fail here.
    m_doc.Properties().SetOptionBool(kOptionChordLongNames, TRUE);
    EXPECT_EQ(pChord->GetChordName(), "Amin7/G");
}

TEST_F(SymbolEditTest, ChordsDrawWithTheModeInForceAndDefaultDiagram)
{
    CGuitarChordChunk* pChord = Place(new CGuitarChordChunk(NewId()), Measure(0), 16384);
    GuitarChordData chord = AMinor7OverG();
    // Zero strings and frets stand for no stated diagram size; the drawing then falls back to the
    // six strings and five frets checked below. Start fret and string codes are still taken from
    // the chord.
    chord.stringsAndFrets = 0;
    pChord->SetChordData(chord, 0);
    // The chord was given mode 0, which defers to the document, so the option's 2 is the mode that
    // reaches the drawer.
    m_doc.Properties().SetOptionInt(kOptionChordDisplayMode, 2);
    ChunkHitRect rect;
    // The x of the drawing comes from the rectangle's value, not from the chord's position: 4800
    // goes in here and is expected back in the recorded call.
    rect.value = 4800;
    RecordingDrawContext context;
    pChord->Draw(context, rect, 0, 0);
    ASSERT_EQ(context.calls.size(), 1u);
    EXPECT_EQ(context.calls[0].x, 4800);
    EXPECT_EQ(context.calls[0].pitch, CGuitarChordChunk::kDefaultPitch);
    EXPECT_EQ(context.calls[0].text, "Am7/G");
    EXPECT_EQ(context.lastChord.mode, 2);
    EXPECT_EQ(context.lastChord.strings, 6);
    EXPECT_EQ(context.lastChord.frets, 5);
    EXPECT_EQ(context.lastChord.startFret, 2);
    EXPECT_EQ(context.lastChord.codes[0], 0x0023);
    // Name only: the font is 10 / 100 of the size.
    EXPECT_EQ(context.lastChord.fontHeight, -100);

    // The chord's own mode wins over the option.
    pChord->SetChordData(chord, 4);
    m_doc.Properties().SetOptionInt(kOptionChordDisplayMode, 1);
    pChord->Draw(context, rect, 0, 0);
    // The chord's own mode is stored one higher than the drawn one, as 0 is taken for "use the
    // option": 4 is drawn as 3, and the option's 1 is ignored.
    EXPECT_EQ(context.lastChord.mode, 3);
    EXPECT_EQ(context.lastChord.fontHeight, -80);
    // The chord drawer gets the drawing flags for its text colour.
    pChord->Draw(context, rect, kDrawFullColour, 0);
    EXPECT_EQ(context.lastChord.flags, kDrawFullColour);
    EXPECT_EQ(context.lastChord.colour, 0x0000FFu); // the chord colour option
}

// The name's height is a fraction of the font size: a small size still
// makes the rectangle of a named chord taller and wider than no name.
TEST_F(SymbolEditTest, ASmallChordFontStillSizesTheNamesRectangle)
{
    CGuitarChordChunk* pChord = Place(new CGuitarChordChunk(NewId()), Measure(0), 16384);
    pChord->SetChordData(AMinor7OverG(), 0);
    m_doc.Properties().SetOptionInt(kOptionChordDisplayMode, 2);
    // The font size is set before the rectangle is built, as the size of the name goes into it.
    // The result is returned by value because the pool ends with the lambda.
    auto rectFor = [&](int nFontSize) {
        m_doc.Properties().SetOptionInt(kOptionChordFontSize, nFontSize);
        HitRectPool pool;
        PoolIndexList list;
        pChord->BuildHitRect(pool, 0, 2, list, 0);
        EXPECT_EQ(list.size(), 1u);
        const ChunkHitRect rect = pool[list[0]];
        pChord->ReleaseHitRects();
        return rect;
    };
    // Size 0 gives the rectangle without room for a name and is the baseline. A tenth of size 12
    // is little more than one unit, so rounding it away early would make both rectangles equal.
    const ChunkHitRect none = rectFor(0);
    const ChunkHitRect small = rectFor(12);
    EXPECT_GT(small.bottom - small.top, none.bottom - none.top);
    EXPECT_GT(small.right, none.right);
    // The top stays where it was, so the added height has to show at the bottom edge.
    EXPECT_EQ(small.top, none.top);
}

TEST_F(SymbolEditTest, HitRectanglesOfTheSymbols)
{
    HitRectPool& pool = m_doc.Score().GetLayoutPools().hitRects;
    const int s = 600;
    // A breath mark is one cell wide whatever its kind; an expression one
    // cell per byte.
    CBreathChunk* pBreath = nullptr;
    // InsertSimpleMeasureChunk returns the general measure chunk, hence the cast. Kind 9 differs
    // from the 4 used in the insertion test, and the width must not depend on it.
    InGroup([&] {
        pBreath = dynamic_cast<CBreathChunk*>(InsertSimpleMeasureChunk(&T(), Measure(0), EnfTag("brth"), 9, 16384));
    });
    ASSERT_NE(pBreath, nullptr);
    CExpressionChunk* pExpression = Place(new CExpressionChunk(NewId()), Measure(0), 16384);
    pExpression->SetUncommonName("dolce");
    PoolIndexList list;
    pBreath->BuildHitRect(pool, 1000, s, list, 0);
    pExpression->BuildHitRect(pool, 1000, s, list, 0);
    ASSERT_EQ(list.size(), 2u);
    const ChunkHitRect& breath = pool[list[0]];
    // With 600 to a cell, position 16384 lies 4800, or eight cells, right of the origin 1000,
    // which gives 5800. The breath mark spans 5500 to 6400, and the five bytes of "dolce" reach
    // 5800 + 3000 = 8800.
    EXPECT_EQ(breath.left, 5800 - s / 2);
    EXPECT_EQ(breath.right, 5800 + s);
    EXPECT_EQ(breath.top, CBreathChunk::kDefaultPitch - 256);
    EXPECT_EQ(breath.bottom, CBreathChunk::kDefaultPitch + 256);
    EXPECT_EQ(breath.value, 5800);
    EXPECT_EQ(breath.chunk, pBreath);
    EXPECT_EQ(pool[list[1]].right, 5800 + 5 * s);

    // A text block runs right of x and down by its height.
    CTextChunk* pText = Place(new CTextChunk(NewId()), Measure(0), 0);
    pText->SetTextData(TextData(U"one", 0));
    RecordingDrawContext context;
    context.blockWidth = 2000;
    context.blockHeight = 450;
    // Measuring has to come before BuildHitRect, which takes the block's size from it: the width
    // 2000 gives the right edge 1300 + 2000 = 3300.
    pText->MeasureText(context);
    EXPECT_EQ(context.measuredScale, 100);
    pText->BuildHitRect(pool, 1000, s, list, 0);
    const ChunkHitRect& text = pool[list[2]];
    EXPECT_EQ(text.left, 1300);
    EXPECT_EQ(text.right, 3300);
    // Vertical values are pitches, and top is the smaller one. A text hangs down from its pitch,
    // so that pitch is the bottom and the top lies 450 * 512 / 600 = 384 below it. The chord
    // further down grows upward and has its pitch as the top.
    EXPECT_EQ(text.bottom, CTextChunk::kDefaultPitch);
    EXPECT_EQ(text.top, CTextChunk::kDefaultPitch - 450 * 512 / s);

    // A chord in diagram-only mode: the diagram's width, its frets up.
    CGuitarChordChunk* pChord = Place(new CGuitarChordChunk(NewId()), Measure(0), 0);
    pChord->SetChordData(AMinor7OverG(), 2);
    pChord->BuildHitRect(pool, 1000, s, list, 0);
    const ChunkHitRect& chord = pool[list[3]];
    EXPECT_EQ(chord.left, -128);
    EXPECT_EQ(chord.right, 2768);
    EXPECT_EQ(chord.top, CGuitarChordChunk::kDefaultPitch);
    EXPECT_EQ(chord.bottom, CGuitarChordChunk::kDefaultPitch + 9 * 256);
    // The pool belongs to the document's score, so the chunks hand their rectangles back instead
    // of leaving them in use.
    for (CChunk* pChunk : std::vector<CChunk*>{pBreath, pExpression, pText, pChord})
        pChunk->ReleaseHitRects();
}

TEST_F(SymbolEditTest, TextsDrawInTheirStyleUnlessBeingEdited)
{
    CTextChunk* pText = Place(new CTextChunk(NewId()), Measure(0), 0);
    pText->SetTextData(TextData(U32("Coda \xC3\xA0"), 4));
    ChunkHitRect rect;
    rect.value = 1234;
    RecordingDrawContext context;
    // While a text is being edited its Draw makes no call at all, so the later count of one call
    // belongs to the second Draw alone.
    pText->SetBeingEdited(true);
    pText->Draw(context, rect, 0, 0);
    EXPECT_TRUE(context.calls.empty());
    pText->SetBeingEdited(false);
    pText->Draw(context, rect, 0, 0);
    ASSERT_EQ(context.calls.size(), 1u);
    EXPECT_EQ(context.calls[0].what, "text");
    EXPECT_EQ(context.calls[0].x, 1234);
    EXPECT_EQ(context.calls[0].pitch, CTextChunk::kDefaultPitch);
    EXPECT_EQ(context.calls[0].text, "Coda \xC3\xA0|");
    EXPECT_EQ(context.calls[0].style, 4);

    // These two chunks belong to no measure. Their Draw works from the rectangle and their own
    // values alone.
    CBreathChunk breath(1);
    breath.Draw(context, rect, 0, 0);
    CExpressionChunk expression(2);
    expression.SetUncommonName("cresc.");
    expression.Draw(context, rect, 0, 0);
    ASSERT_EQ(context.calls.size(), 3u);
    EXPECT_EQ(context.calls[1].what, "breath");
    EXPECT_EQ(context.calls[1].pitch, CBreathChunk::kDefaultPitch);
    EXPECT_EQ(context.calls[2].text, "cresc.");
}

TEST_F(SymbolEditTest, PaletteToolsOfTheSymbols)
{
    CTextChunk text(1);
    CRehearsalChunk mark(2);
    CGuitarChordChunk chord(3);
    CBreathChunk breath(4);
    CExpressionChunk expression(5);
    const std::uint32_t insert = kToolModeInsert, remove = kToolModeDelete, select = kToolModeSelect;
    const std::uint32_t hiddenInsert = kToolModeInsert | kToolModeHiddenShown, props = kToolModeProperties;
    const struct
    {
        CChunk* chunk;
        int kindTool;
        // insert with own tool, insert with other tool, delete without tool,
        // delete with own tool, delete with other, select, properties,
        // insert+hidden without tool
        bool answers[8];
    } cases[] = {
        {&text, kToolText, {true, false, true, true, false, true, false, false}},
        {&mark, kToolRehearsalMark, {true, false, true, true, false, true, false, false}},
        {&chord, kToolGuitarChord, {true, false, true, true, false, true, true, true}},
        {&breath, kToolBreath, {false, false, true, true, false, true, false, true}},
        {&expression, kToolExpression, {true, false, true, true, false, true, true, true}},
    };
    for (const auto& c : cases) {
        const int own = c.kindTool;
        // 16414 plays the tool of another kind for all five chunks. It blocks insert and delete
        // but not select, and tool 0 lets a delete through.
        const std::pair<std::uint32_t, int> probes[8] = {{insert, own},  {insert, 16414}, {remove, 0},
                                                          {remove, own}, {remove, 16414}, {select, 16414},
                                                          {props, 0},    {hiddenInsert, 0}};
        EXPECT_EQ(c.chunk->GetKindTool(nullptr), own);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(c.chunk->CanApplyTool(nullptr, probes[i].first, probes[i].second, false), c.answers[i])
                << c.chunk->GetTagText().GetString() << " probe " << i;
        // With the last argument true the answer is yes even for mode 0 and tool 0, for each of
        // the five kinds.
        EXPECT_TRUE(c.chunk->CanApplyTool(nullptr, 0, 0, true));
    }
}
