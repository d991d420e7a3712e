// Lyric lines: the plain store and its trimming, line insertion and
// deletion, the record form, joining syllables, the MIDI text and where the
// hyphens and extenders go.
#include "Score/Chunks/ChunkTestSupport.h"

#include "Score/Chunks/LyricData.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EnfStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace bv;

namespace {

LyricLines LinesOf(std::initializer_list<const char*> texts)
{
    LyricLines lines;
    int n = 0;
    for (const char* text : texts) {
        lines.SetLyric(MakeLyric(text, ' ', n), n);
        ++n;
    }
    return lines;
}

// Shows the whole store as one string, so that a single comparison covers order, text and count.
// An empty entry becomes "()" and each entry ends with "|": "a|()|b|" is three lines with nothing
// in the middle, and a store without lines gives "".
std::string Texts(const LyricLines& lines)
{
    std::string joined;
    for (const LyricEntry& entry : lines.GetEntries())
        joined += std::string(entry.m_bEmpty ? "()" : entry.m_strText.GetString()) + "|";
    return joined;
}

// Carries out a plan from PlanInsertLine or PlanDeleteLine. The steps must run in the order given,
// since SetLyric may grow or trim the store and so change what the next step finds. An empty plan
// changes nothing.
void Apply(LyricLines& lines, const std::vector<std::pair<int, LyricEntry>>& steps)
{
    for (const auto& [nLine, entry] : steps)
        lines.SetLyric(entry, nLine);
}

} // namespace

TEST(LyricLinesTest, StoringGrowsForFilledEntriesAndTrimsAfterEmptyOnes)
{
    LyricLines two = LinesOf({"a", "b"});
    const LyricEntry past = two.GetLyric(5);
    EXPECT_TRUE(past.m_bEmpty);
    EXPECT_EQ(past.m_chKind, ' ');
    EXPECT_EQ(LyricLine(past), 0);

    LyricLines lines;
    // Starts as true so that the check for false below proves that SetLyric writes the flag even
    // when the size stays the same.
    bool bResized = true;
    // An empty entry past the end is accepted but adds no lines, as trailing empty lines are not
    // kept.
    EXPECT_TRUE(lines.SetLyric(EmptyLyric(), 3, &bResized));
    EXPECT_EQ(lines.GetCount(), 0);
    EXPECT_FALSE(bResized);
    // A filled entry at index 3 makes four lines and pads 0 to 2 with empty entries. GetCount then
    // answers 4, while CountLyrics counts the filled entries and answers 1.
    EXPECT_TRUE(lines.SetLyric(MakeLyric("la", ' ', 3), 3, &bResized));
    EXPECT_TRUE(bResized);
    EXPECT_EQ(Texts(lines), "()|()|()|la|");
    EXPECT_EQ(lines.CountLyrics(), 1);

    // Emptying the last of three lines with an empty middle leaves one.
    LyricLines three = LinesOf({"a", "", "c"});
    EXPECT_EQ(three.GetCount(), 3);
    three.SetLyric(EmptyLyric(), 2);
    EXPECT_EQ(Texts(three), "a|");

    // A line index that the one-byte count cannot hold is refused.
    EXPECT_FALSE(lines.SetLyric(MakeLyric("x", ' ', 255), 255));
    EXPECT_FALSE(lines.SetLyric(MakeLyric("x", ' ', 0), -1));
    // Both refusals leave the store as it was, with the four lines from above.
    EXPECT_EQ(lines.GetCount(), 4);
}

// Inserting and deleting are planned first and stored afterwards: the Plan methods answer pairs of
// line and entry, and the store changes when Apply passes these to SetLyric.
TEST(LyricLinesTest, InsertingAndDeletingLinesMoveTheEntries)
{
    struct Case
    {
        const char* name;
        bool insert;
        int line;
        const char* expected;
    };
    // Both start from "a|b|". An insertion at 2 stands directly behind the last line; the new line
    // would be an empty one at the end, which is trimmed, so the result looks unchanged. Deleting
    // at 2 finds no line there.
    const std::vector<Case> cases = {
        {"insert in the middle", true, 1, "a|()|b|"},
        {"insert at the top", true, 0, "()|a|b|"},
        {"insert past the end", true, 2, "a|b|"},
        {"delete the first", false, 0, "b|"},
        {"delete the last", false, 1, "a|"},
        {"delete past the end", false, 2, "a|b|"},
    };
    for (const Case& c : cases) {
        LyricLines lines = LinesOf({"a", "b"});
        Apply(lines, c.insert ? lines.PlanInsertLine(c.line) : lines.PlanDeleteLine(c.line));
        EXPECT_EQ(Texts(lines), c.expected) << c.name;
        for (int i = 0; i < lines.GetCount(); ++i) {
            if (!lines.GetLyric(i).m_bEmpty) {
                EXPECT_EQ(LyricLine(lines.GetLyric(i)), i) << c.name;
            }
        }
    }
    // 255 lines are the most the count byte holds.
    LyricLines full;
    // Index 254 is the highest one accepted and gives 255 lines. One more insertion would need
    // 256, so its plan is empty. In the last check the store has room, but the index 255 itself is
    // out of range.
    full.SetLyric(MakeLyric("z", ' ', 254), 254);
    EXPECT_EQ(full.GetCount(), 255);
    EXPECT_TRUE(full.PlanInsertLine(3).empty());
    EXPECT_TRUE(LinesOf({"a"}).PlanInsertLine(255).empty());
}

TEST(LyricLinesTest, TheRecordKeepsTheLowByteOfTheLineAndSkipsEmptyFields)
{
    LyricLines lines;
    LyricEntry wide = MakeLyric("gl\xC3\xBC", '-', 300);
    // The entries are set directly, not through SetLyric, so that index 0 can hold an entry with a
    // line number that differs from its index.
    lines.Entries() = {wide, EmptyLyric(), MakeLyric("ck", '_', 2)};
    EnfStreamWriter writer;
    lines.Write(writer);
    const std::vector<std::uint8_t> bytes(writer.GetData(), writer.GetData() + writer.GetSize());
    // Stops the test here if the record is too short, since the next lines index the first four
    // bytes. They are the count 3, then for the first entry a 0, the line's low byte and the kind.
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 44);
    EXPECT_EQ(bytes[3], '-');

    auto reader = EnfStreamReader::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
    reader->SetVersion(static_cast<std::uint16_t>(kEnfCurrentVersion));
    LyricLines back;
    // Write puts the count into the stream itself, but Read expects the caller to have taken it
    // out already and to hand it over as an argument.
    back.Read(*reader, reader->ReadU8());
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_STREQ(back.GetLyric(0).m_strText, "gl\xC3\xBC");
    EXPECT_EQ(back.GetLyric(0).m_chKind, '-');
    // The upper byte of the line is lost in the record: 300 went in and 44 comes back.
    EXPECT_EQ(LyricLine(back.GetLyric(0)), 44);
    EXPECT_TRUE(back.GetLyric(1).m_bEmpty);
    EXPECT_EQ(back.GetLyric(2).m_chKind, '_');
    EXPECT_FALSE(reader->HasError());

    // A record that ends early leaves no garbage behind.
    auto shortReader = EnfStreamReader::FromBytes(bytes.data(), 3);
    LyricLines cut;
    cut.Read(*shortReader, shortReader->ReadU8());
    EXPECT_LE(cut.GetCount(), 3);

    // No lines (or a count below zero) over lines read before: none left,
    // and nothing taken from the stream.
    for (const int nCount : {0, -4}) {
        // A fresh copy with three lines for both counts, so that an empty result shows that Read
        // dropped the old entries.
        LyricLines again = back;
        auto rest = EnfStreamReader::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
        again.Read(*rest, nCount);
        EXPECT_EQ(again.GetCount(), 0) << nCount;
        // The count is passed in directly here, without ReadU8, so any movement of the position
        // would come from Read itself.
        EXPECT_EQ(rest->GetPosition(), 0) << nCount;
        EXPECT_FALSE(rest->HasError()) << nCount;
    }
}

TEST(LyricLinesTest, AppendingJoinsSyllables)
{
    struct Case
    {
        LyricEntry first;
        LyricEntry second;
        bool answer;
        const char* text;
        char kind;
    };
    // The joined entry takes the kind of the second syllable, as that one now ends the text: "mo"
    // with a space and "ly" with a hyphen give "moly" with a hyphen. An empty second syllable
    // leaves text and kind alone. The answer is false when both are empty.
    const std::vector<Case> cases = {
        {MakeLyric("mo", ' ', 0), MakeLyric("ly", '-', 0), true, "moly", '-'},
        {EmptyLyric(), MakeLyric("ly", '-', 0), true, "ly", '-'},
        {MakeLyric("mo", ' ', 0), EmptyLyric(), true, "mo", ' '},
        {EmptyLyric(), EmptyLyric(), false, "", ' '},
    };
    for (const Case& c : cases) {
        // AppendLyric changes its first argument in place, hence the copy of the constant case.
        LyricEntry entry = c.first;
        EXPECT_EQ(AppendLyric(entry, c.second), c.answer) << c.text;
        EXPECT_STREQ(entry.m_strText, c.text);
        EXPECT_EQ(entry.m_chKind, c.kind) << c.text;
    }
}

TEST(LyricLinesTest, TheMidiTextEndsWithAWordEndOnly)
{
    // Kind space ends a word and adds a space to the text. The kinds '-' and '_' carry the
    // syllable on and add none. A bare "_" is a continuation mark without words, so it gives an
    // empty text even with kind space.
    EXPECT_STREQ(LyricMidiText(MakeLyric("Sing", ' ', 0)), "Sing ");
    EXPECT_STREQ(LyricMidiText(MakeLyric("Sing", '-', 0)), "Sing");
    EXPECT_STREQ(LyricMidiText(MakeLyric("Sing", '_', 0)), "Sing");
    EXPECT_STREQ(LyricMidiText(MakeLyric("_", ' ', 0)), "");
}

TEST(LyricLinesTest, HyphensAndExtendersAreSpacedBetweenTheNeighbours)
{
    LyricEntry glo = MakeLyric("glo", '-', 0);
    // The width of the syllable. The text is centred on its x, so half of it, 100, lies to the
    // right: at x 1000 the syllable ends at 1100.
    glo.m_nValue1 = 200;
    LyricNeighbour none;
    // A neighbour at x 2000 with width 300, which therefore starts at 2000 - 150 = 1850.
    LyricNeighbour next{true, 2000, true, 300, "ri"};
    // Hyphen halfway between this syllable's end and the next one's start.
    LyricMarks marks = PlaceLyricMarks(glo, 1000, none, next, 9000, nullptr);
    EXPECT_TRUE(marks.text);
    ASSERT_TRUE(marks.hyphen);
    // Between 1100 and 1850 the middle is 1475.
    EXPECT_EQ(marks.hyphenX, ((1000 + 100) + (2000 - 150)) / 2);
    // Before a bare "-" no hyphen is drawn.
    LyricNeighbour bare{true, 2000, true, 0, "-"};
    EXPECT_FALSE(PlaceLyricMarks(glo, 1000, none, bare, 9000, nullptr).hyphen);
    // At the end of the row the hyphen goes halfway to the row's end.
    marks = PlaceLyricMarks(glo, 1000, none, none, 9000, nullptr);
    // Halfway to the row's end is 1000 + (9000 - 1000) / 2 = 5000, and the hyphen stands in the
    // middle between 1100 and that, at 3050.
    EXPECT_EQ(marks.hyphenX, ((1000 + 100) + (1000 + 4000)) / 2);

    // A continuation draws from the previous syllable's end to its x.
    const LyricEntry cont = MakeLyric("_", ' ', 0);
    // The syllable before ends at 500 + 200 / 2 = 600, where the line of the continuation begins.
    LyricNeighbour previous{true, 500, true, 200, "a"};
    marks = PlaceLyricMarks(cont, 1500, previous, next, 9000, nullptr);
    EXPECT_FALSE(marks.text);
    ASSERT_TRUE(marks.fill);
    EXPECT_EQ(marks.fillFrom, 600);
    EXPECT_EQ(marks.fillTo, 1500);
    // The last argument is optional: a start handed in through it replaces the 600 worked out from
    // the previous syllable.
    const int nEarlier = 300;
    EXPECT_EQ(PlaceLyricMarks(cont, 1500, previous, next, 9000, &nEarlier).fillFrom, 300);

    // An extender kind at the row's end runs on to halfway to the row's end.
    LyricEntry held = MakeLyric("ah", '_', 0);
    // Half of this width puts the start of the extender at 1000 + 50 = 1050. With a following
    // neighbour in the row there is no trailing line, as the last check shows.
    held.m_nValue1 = 100;
    marks = PlaceLyricMarks(held, 1000, none, none, 9000, nullptr);
    ASSERT_TRUE(marks.trailingFill);
    EXPECT_EQ(marks.trailingFrom, 1050);
    EXPECT_EQ(marks.trailingTo, 5000);
    EXPECT_FALSE(PlaceLyricMarks(held, 1000, none, next, 9000, nullptr).trailingFill);
}

// --- the lyric lines of a vertical event --------------------------------------------

namespace {

class EventLyricTest : public chunktest::ChunkScore
{
protected:
    // Inserts the event in an undo group of its own, closed before the lyric edits begin, so that
    // these form later steps. The result can be null, and callers check it first.
    CVerticalEventChunk* Event(int nBar, std::int32_t nPosition)
    {
        T().Begin(44164);
        CVerticalEventChunk* pEvent = InsertVerticalEvent(&T(), Measure(nBar), nPosition);
        T().End();
        return pEvent;
    }
    // The leading :: is needed: inside the class the plain name finds this member first, which
    // takes an event and not LyricLines.
    static std::string Texts(const CVerticalEventChunk& event) { return ::Texts(event.GetLyricLines()); }
};

} // namespace

TEST_F(EventLyricTest, LineEditsAreUndoneStepByStep)
{
    CVerticalEventChunk* pEvent = Event(0, 4000);
    ASSERT_NE(pEvent, nullptr);
    pEvent->ChangeLyricText(&T(), 0, "a", ' ');
    pEvent->ChangeLyricText(&T(), 1, "b", '-');
    EXPECT_EQ(Texts(*pEvent), "a|b|");

    // The call stands outside a Begin and End pair, so its stores are not joined into one step and
    // need one undo apiece.
    pEvent->DeleteLyricLine(&T(), 0);
    EXPECT_EQ(Texts(*pEvent), "b|");
    EXPECT_EQ(LyricLine(pEvent->GetLyric(0)), 0);
    EXPECT_EQ(pEvent->GetLyric(0).m_chKind, '-');
    // Two stores: the last line emptied, then line 0 taking line 1's entry.
    ASSERT_TRUE(History().Undo());
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(Texts(*pEvent), "a|b|");

    pEvent->InsertLyricLine(&T(), 1);
    EXPECT_EQ(Texts(*pEvent), "a|()|b|");
    // "b" moves from 1 to 2 and its own line number follows the index.
    EXPECT_EQ(LyricLine(pEvent->GetLyric(2)), 2);
    // A line the one-byte count cannot hold is refused without an undo step.
    const bool bCouldUndo = History().CanUndo();
    pEvent->ChangeLyricText(&T(), 255, "x", ' ');
    EXPECT_EQ(pEvent->GetLyricCount(), 3);
    EXPECT_EQ(History().CanUndo(), bCouldUndo);
}

TEST_F(EventLyricTest, TheEventRecordCarriesItsLinesAndDeletePasteKeepThem)
{
    CVerticalEventChunk* pEvent = Event(0, 8192);
    ASSERT_NE(pEvent, nullptr);
    pEvent->ChangeLyricText(nullptr, 0, "Sing", ' ');
    pEvent->ChangeLyricText(nullptr, 2, "glo", '-');

    auto objects = chunktest::ReadRecords(chunktest::RecordOf(*pEvent), kEnfCurrentVersion);
    ASSERT_FALSE(objects.empty());
    auto* pRead = dynamic_cast<CVerticalEventChunk*>(objects[0].get());
    ASSERT_NE(pRead, nullptr);
    EXPECT_EQ(Texts(*pRead), "Sing|()|glo|");
    EXPECT_EQ(pRead->GetLyric(2).m_chKind, '-');

    CPasteAssociationsMap associations;
    PasteOptions options;
    T().Begin(44164);
    pEvent->PasteInto(Measure(1), &T(), associations, &options, 0);
    T().End();
    // The associations map the id of a source element to its pasted copy, which is how the test
    // gets hold of the new event.
    auto* pCopy = dynamic_cast<CVerticalEventChunk*>(associations.Find(pEvent->GetId()));
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(Texts(*pCopy), "Sing|()|glo|");

    // The id is noted before deleting and the event is looked up again after the undo, so the test
    // does not rely on the old pointer.
    const std::uint32_t nId = pEvent->GetId();
    pEvent->Delete(&T());
    EXPECT_EQ(Measure(0)->FindChunkById(nId), nullptr);
    ASSERT_TRUE(History().Undo());
    auto* pBack = dynamic_cast<CVerticalEventChunk*>(Measure(0)->FindChunkById(nId));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(Texts(*pBack), "Sing|()|glo|");
}

TEST_F(EventLyricTest, WidthsAreMeasuredInTheLyricStyleExceptForBareMarks)
{
    CVerticalEventChunk* pEvent = Event(1, 2000);
    ASSERT_NE(pEvent, nullptr);
    pEvent->ChangeLyricText(nullptr, 0, "la", ' ');
    pEvent->ChangeLyricText(nullptr, 1, "_", ' ');
    pEvent->ChangeLyricText(nullptr, 2, "-", ' ');
    pEvent->ChangeLyricText(nullptr, 4, "lo", '_');
    chunktest::RecordingDrawContext context;
    // The recording context answers this width for a measured text, so 640 marks the lines that
    // were measured and 0 those that were not.
    context.blockWidth = 640;
    pEvent->MeasureLyricWidths(context);
    EXPECT_EQ(context.measuredScale, 100);
    EXPECT_EQ(LyricWidth(pEvent->GetLyric(0)), 640);
    EXPECT_EQ(LyricWidth(pEvent->GetLyric(1)), 0);
    EXPECT_EQ(LyricWidth(pEvent->GetLyric(2)), 0);
    EXPECT_EQ(LyricWidth(pEvent->GetLyric(3)), 0);
    EXPECT_EQ(LyricWidth(pEvent->GetLyric(4)), 640);
}
