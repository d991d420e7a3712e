// Chord stems and note heads: head arrangement, stem geometry, records with
// their version tests, linking, pitch (ties, clefs, ottavas, accidentals),
// velocity (also set and undone as an edit), moving heads between stems,
// tied stems, hit rectangles and the drawing decisions.
#include "Score/Chunks/StemNoteSupport.h"

#include "MIDI/MidiNote.h"
#include "MIDI/MidiNoteGroup.h"
#include "Score/Chunks/ArpeggioChunk.h"
#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Model/EnfStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>

using namespace bv;
using namespace chunktest;
using namespace stemtest;

namespace {

// The duration-element part of a record (event, voices, kind, flags and
// an empty recognition rectangle).
void WriteDurationBody(EnfStreamWriter& writer, std::uint32_t nEvent, int nKind)
{
    // The reader takes these fields by position and width, so their order and sizes must stay in
    // step with it. The closing -1 is the rectangle's page; with that page no coordinates follow,
    // just as a chord without recognised heads answers page -1.
    writer.WriteU32(nEvent);
    writer.WriteI8(0);
    writer.WriteI8(-1);
    writer.WriteU16(static_cast<std::uint16_t>(nKind));
    writer.WriteU8(0);
    writer.WriteU8(1);
    writer.WriteU8(0);
    writer.WriteU8(50);
    writer.WriteU8(0);
    writer.WriteI16(-1);
}

// A stem record: nMarks bytes of marks 1, 2, 3 ..., the stem length, the
// half-beam side when bHalfBeam, and the note ids.
Bytes StemRecord(std::uint32_t nId, int nMarks, bool bHalfBeam, std::int32_t nLength,
                 const std::vector<std::uint32_t>& notes)
{
    // The event id is written as 0 because these records hold stems without an event around them;
    // the kind is 4, a quarter.
    return MakeRecord("stem", nId, [&](EnfStreamWriter& w) {
        WriteDurationBody(w, 0, 4);
        // Each mark byte holds its own place in the file, counted from 1, so a test can tell from
        // a value which stored byte landed in which entry. With nMarks 13 the bytes are 1 to 13.
        for (int i = 0; i < nMarks; ++i)
            w.WriteU8(static_cast<std::uint8_t>(i + 1));
        // The length comes directly after the marks. If the reader takes one mark byte too many or
        // too few, the length comes out wrong, which makes it a check on the alignment of the
        // whole block.
        w.WriteI32(nLength);
        // The side is written as 0 because a stem read without this byte answers 1; the two cases
        // can then be told apart.
        if (bHalfBeam)
            w.WriteU8(0);
        w.WriteIdList(notes);
        // A second id list, left empty here, closes the record. It has to be written even when
        // empty, since the reader expects it after the notes.
        w.WriteIdList({});
    });
}

// A note record as a file of the version holds it.
Bytes NoteRecord(std::uint32_t nId, std::uint32_t nStem, std::uint32_t nPosition, bool bMidiPitch)
{
    // The stem id comes first and is what a note uses to name its owner. LinkAll resolves it
    // later, so 0 gives a note that belongs to no stem.
    return MakeRecord("note", nId, [&](EnfStreamWriter& w) {
        w.WriteU32(nStem);
        w.WriteU32(nPosition);
        w.WriteU8(0);
        w.WriteU8(0);
        w.WriteU8(0);
        // The stored key is a value that matches none of the positions used with it, so a test can
        // see whether a pitch was taken from the file (99) or worked out from the position.
        if (bMidiPitch)
            w.WriteU8(99);
        w.WriteIdList({0, 0, 0, 0});
        // Velocity 77 and head shape 3 differ from each other and from the key before them. A
        // reader that wrongly expects or skips the key byte would shift these two and show other
        // values.
        w.WriteU8(77);
        w.WriteU8(3);
        w.WriteI16(-1);
    });
}

// Joins records end to end. ReadRecords gives back one object per record in the same order, and
// some tests rely on that by indexing: the first record given here becomes objects[0].
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Links the objects read among themselves and runs the after-load step.
void LinkAll(const std::vector<std::unique_ptr<CScoreObject>>& objects)
{
    // Three separate passes are needed. The map must hold every object before any id is resolved,
    // because a stem may list notes that come later in the file, and the after-load step must see
    // links that are already complete in both directions.
    EnfIdMap map;
    for (const auto& p : objects)
        map[p->GetId()] = p.get();
    for (const auto& p : objects)
        p->ResolveIds(map);
    for (const auto& p : objects)
        p->AfterLoad();
}

// Looks an object up by id and casts it; the answer is null both when no object has the id and
// when it is of another type. The pointers in the list are used without a check, so call it before
// any of them is released.
template <class T>
T* Find(const std::vector<std::unique_ptr<CScoreObject>>& objects, std::uint32_t nId)
{
    for (const auto& p : objects) {
        if (p->GetId() == nId)
            return dynamic_cast<T*>(p.get());
    }
    return nullptr;
}

// Adds nothing to StemScore; it gives the tests of this file a suite name of their own.
class StemNoteTest : public StemScore
{
};

// --- head arrangement -----------------------------------------------------------------------

TEST_F(StemNoteTest, SecondsAlternateSidesFromTheEndWhereTheStemIsAttached)
{
    // The sign of the length sets the direction, and the length of 1792 is 7 half-spaces of 256
    // units. The expected sides are listed from the lowest note up, whatever the direction.
    struct Case
    {
        std::int32_t length;
        bool left[3]; // for the notes 2, 3, 4 half-spaces above the bottom line
    };
    const Case cases[] = {
        {1792, {true, false, true}},  // up: 2 normal (left), 3 displaced, 4 normal again
        {-1792, {false, true, false}}, // down: from 4 down: 4 right, 3 left, 2 right
    };
    for (const Case& c : cases) {
        // The heads are given out of order (4, 2, 3) so that the indexes used below also depend on
        // the chord sorting itself from the bottom up. The two directions use different times, so
        // each chord gets an event of its own.
        CStemChunk* pStem = Chord(c.length > 0 ? 1000 : 20000, {Own(4), Own(2), Own(3)});
        pStem->ApplyHeight(c.length);
        ASSERT_EQ(pStem->GetNoteCount(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(pStem->GetNoteAt(i)->IsLeftOfStem(), c.left[i]) << c.length << " note " << i;
        EXPECT_TRUE(pStem->HasDisplacedHeads());
        // The side extremes of the own staff, without staff bits.
        if (c.length > 0) {
            // Index 1 is the own staff here, with 0 and 2 for its neighbours. With the stem up,
            // heads 2 and 4 stand left and 3 stands right, so left spans 0x8002 to 0x8004 and both
            // right extremes are 0x8003.
            EXPECT_EQ(pStem->GetLeftLowest(1), 0x8002);
            EXPECT_EQ(pStem->GetLeftHighest(1), 0x8004);
            EXPECT_EQ(pStem->GetRightLowest(1), 0x8003);
            EXPECT_EQ(pStem->GetRightHighest(1), 0x8003);
            // A side without heads answers 0 as its highest and 0x7FFFFFFF as its lowest. These
            // are the neutral start values of a maximum and a minimum, so callers must not take
            // them for positions.
            EXPECT_EQ(pStem->GetRightHighest(0), 0);
            EXPECT_EQ(pStem->GetLeftLowest(2), 0x7FFFFFFF);
        }
    }
}

TEST_F(StemNoteTest, AHeadOnTheStaffBelowSortsFirstAndIsNeverDisplaced)
{
    // Adjacent as bare positions, far apart as whole values.
    for (std::int32_t nLength : {1792, -1792}) {
        // Own(0) is 0x88000 and Below(1) is 0x18001. Without the staff bits they are 0x8000 and
        // 0x8001, a second apart that would push one head aside; as whole values the head below is
        // far lower, so it sorts first and no head is displaced.
        CStemChunk* pStem = Chord(nLength > 0 ? 1000 : 20000, {Own(0), Below(1)});
        pStem->ApplyHeight(nLength);
        ASSERT_EQ(pStem->GetFirstNote()->GetPosition(), Below(1));
        EXPECT_FALSE(pStem->HasDisplacedHeads());
        // With no displaced head, both heads stand on the normal side: left of an up stem, right
        // of a down stem.
        const bool bNormalLeft = nLength > 0;
        EXPECT_EQ(pStem->GetFirstNote()->IsLeftOfStem(), bNormalLeft);
        EXPECT_EQ(pStem->GetLastNote()->IsLeftOfStem(), bNormalLeft);
        EXPECT_EQ(pStem->IsOnStaffBelow() & 0xFF, 0);
        // The top head is on the own staff: the bottom head answers (staff below).
        EXPECT_EQ(pStem->IsOnOwnStaff(), 0x100);
    }
}

// --- geometry -------------------------------------------------------------------------------

TEST_F(StemNoteTest, StemEndAndExtentsFollowTheDirection)
{
    CStemChunk* pStem = Chord(1000, {Own(2), Own(8)});
    // Stem ends and extents are in 1/256 of a half-space and keep the staff bits, so a position is
    // multiplied by 256 to compare. Own(8) is 0x88008, giving 0x8800800, which fits a signed
    // 32-bit value.
    const std::int32_t top = static_cast<std::int32_t>(Own(8)) * 256;
    const std::int32_t bottom = static_cast<std::int32_t>(Own(2)) * 256;
    ASSERT_EQ(pStem->GetStemLength(), 1792);
    EXPECT_FALSE(pStem->IsStemDown());
    // An up stem is measured from the top head: 8 half-spaces plus 1792 / 256 = 7 puts its end 15
    // half-spaces above the bottom line. The bottom extent stays at the lowest head.
    EXPECT_EQ(pStem->GetStemEnd(), top + 1792);
    EXPECT_EQ(pStem->GetTopExtent(false), top + 1792);
    EXPECT_EQ(pStem->GetBottomExtent(false), bottom);

    // Negating the length turns the stem over and keeps its size. It is then measured from the
    // bottom head, so the end lies at 2 - 7 = -5 half-spaces and the top extent falls back to the
    // highest head.
    pStem->ApplyHeight(-pStem->GetStemLength());
    EXPECT_TRUE(pStem->IsStemDown());
    EXPECT_EQ(pStem->GetStemLength(), -1792);
    EXPECT_EQ(pStem->GetStemEnd(), bottom - 1792);
    EXPECT_EQ(pStem->GetBottomExtent(false), bottom - 1792);
    EXPECT_EQ(pStem->GetTopExtent(false), top);
    EXPECT_EQ(pStem->GetTopExtent(true), top);
    EXPECT_EQ(pStem->GetBottomExtent(true), bottom - 1792);
}

TEST_F(StemNoteTest, BreveAndWholeNotesHaveNoStem)
{
    // Kinds 1 and 2 are the breve and the whole note. Their length is 0, and a length of 0 counts
    // as stem down, so code that asks for the direction must not conclude that a stem exists. Both
    // extents end at the outer heads.
    for (int nKind : {1, 2}) {
        CStemChunk* pStem = Chord(1000 + nKind * 3000, {Own(2), Own(6)}, nKind);
        EXPECT_TRUE(pStem->IsStemDown());
        EXPECT_EQ(pStem->GetStemLength(), 0);
        EXPECT_EQ(pStem->GetEffectiveStemLength(), 0);
        EXPECT_EQ(pStem->GetTopExtent(false), static_cast<std::int32_t>(Own(6)) * 256);
        EXPECT_EQ(pStem->GetBottomExtent(false), static_cast<std::int32_t>(Own(2)) * 256);
        EXPECT_EQ(pStem->GetLedgerType(), 2);
    }
}

TEST_F(StemNoteTest, FlagsReachDownFromTheEndOfAnUpStem)
{
    // The limit is the lowest point the flags of an up stem reach, measured here from the top
    // head. An eighth (kind 5) gives 1792 - 1536 = 256, one half-space above that head; kinds 7
    // and 8 both give 1792 - 256 - 1536 = 0, level with it.
    struct Case
    {
        int kind;
        std::int32_t length;
        std::int32_t limitFromTop; // 0: none
    };
    const Case cases[] = {{4, 1792, 0}, {5, 1792, 1792 - 1536}, {7, 1792, 1792 - 256 - 1536}, {8, 1792, 1792 - 256 - 1536}};
    std::int32_t nAt = 1000;
    for (const Case& c : cases) {
        CStemChunk* pStem = Chord(nAt, {Own(2), Own(4)}, c.kind);
        nAt += 3000;
        const std::int32_t top = static_cast<std::int32_t>(Own(4)) * 256;
        // A quarter has no flags and answers a plain 0, not a position, so it is compared on its
        // own and not relative to the top head.
        EXPECT_EQ(pStem->GetFlagLimit(), c.kind < 5 ? 0 : top + c.limitFromTop) << c.kind;
    }
    // On a down stem the limit is simply the stem's end: the one head at 2 half-spaces, less 2000
    // units.
    CStemChunk* pDown = Chord(20000, {Own(2)}, 6);
    pDown->ApplyHeight(-2000);
    EXPECT_EQ(pDown->GetFlagLimit(), static_cast<std::int32_t>(Own(2)) * 256 - 2000);
}

TEST_F(StemNoteTest, RecognisedRectanglesOfTheHeadsMakeTheChordsRectangle)
{
    CStemChunk* pStem = Chord(3000, {Own(2), Own(4), Own(6)});
    // Before any head has a rectangle, the left edge is the neutral start of a minimum, the right
    // edge that of a maximum, and page -1 marks the whole rectangle as empty.
    EXPECT_EQ(pStem->GetLeft(), 0x7FFFFFFF);
    EXPECT_EQ(pStem->GetRight(), 0);
    EXPECT_EQ(pStem->GetRect().page, -1);
    // The middle head is left without a rectangle on purpose: it must neither widen the union nor
    // be counted. The union of the other two takes the smaller left and top (100, 180) and the
    // larger right and bottom (135, 210), and their common page 3.
    pStem->GetNoteAt(0)->SetRecogRect(RecogRect(CRect(100, 200, 120, 210), 3));
    pStem->GetNoteAt(2)->SetRecogRect(RecogRect(CRect(110, 180, 135, 190), 3));
    EXPECT_EQ(pStem->GetLeft(), 100);
    EXPECT_EQ(pStem->GetRight(), 135);
    EXPECT_EQ(pStem->GetTop(), 180);
    EXPECT_EQ(pStem->GetBottom(), 210);
    const RecogRect rect = pStem->GetRect();
    EXPECT_EQ(rect.page, 3);
    EXPECT_EQ(rect.rect, CRect(100, 180, 135, 210));
    // The sum and the count are added to, not set, so the caller starts both at 0 and can run
    // through several chords. Here the widths are 20 and 25, giving 45 over two heads.
    std::int64_t nSum = 0;
    int nCount = 0;
    pStem->AccumulateNoteWidths(nSum, nCount);
    EXPECT_EQ(nCount, 2);
    EXPECT_EQ(nSum, 45);
}

TEST_F(StemNoteTest, SetStemEndReachesTheFarSideOfABeamThatStartsTheOtherWay)
{
    // The expected additions follow the number of beams: a quarter gives -188, an eighth 187 and a
    // sixteenth 562, a step of 375 for each further beam. A grace chord takes half, 187 / 2 = 93
    // after truncation. When the first stem points the same way nothing is added.
    struct Case
    {
        int kind;
        int grace;
        bool firstDown; // the direction of the beam's first stem
        std::int32_t added;
    };
    const Case cases[] = {
        {5, 0, true, 187}, {5, 1, true, 93}, {5, 0, false, 0}, {6, 0, true, 562}, {4, 0, true, -188},
    };
    int nAt = 1000;
    for (const Case& c : cases) {
        // The beam lives for one round of the loop while the chords stay in the score. Its
        // destructor clears the stems' links, so no chord keeps a pointer to a beam that has gone.
        TestBeam beam(NewId());
        CStemChunk* pFirst = Chord(nAt, {Own(0)}, c.kind);
        CStemChunk* pStem = Chord(nAt + 2000, {Own(4)}, c.kind);
        nAt += 4000;
        pStem->GetVerticalEvent()->SetGraceKind(c.grace);
        // The first stem gets its direction before the beam is used, because SetStemEnd of the
        // second stem compares its own direction with that of the beam's first member.
        pFirst->ApplyHeight(c.firstDown ? -1792 : 1792);
        beam.Add(pFirst);
        beam.Add(pStem);
        // The end lies 2000 units above the single head, so the beamed length starts from 2000 and
        // c.added is what the beam's far side contributes.
        const std::int32_t nEnd = static_cast<std::int32_t>(Own(4)) * 256 + 2000;
        pStem->SetStemEnd(nEnd);
        EXPECT_FALSE(pStem->IsStemDown()) << c.kind;
        EXPECT_EQ(pStem->GetBeamedLength(), 2000 + c.added) << c.kind << " grace " << c.grace;
        EXPECT_EQ(pStem->GetEffectiveStemLength(), pStem->GetBeamedLength());
        // The stem's own length is kept for the unbeamed state.
        EXPECT_EQ(pStem->GetStemLength(), 1792);
    }
}

// --- records --------------------------------------------------------------------------------

TEST_F(StemNoteTest, StemMarksAreReadWithTheirVersionTests)
{
    // Which optional bytes a record holds depends on the file version, so each case pairs a
    // version with the number of mark bytes such a file stores. A reader that tests the wrong
    // version would shift everything after the marks.
    struct Case
    {
        int version;
        int bytes;       // marks bytes in the record
        bool halfBeam;   // the half-beam side byte is present
        int sforzando;   // byte 9 as read
        int ornaments;   // bytes 13 and 14 as read
    };
    // Bytes in file order: 0-8, [9], 12, 10, 11, [13, 14] hold 1, 2, 3 ...
    const Case cases[] = {
        {512, 12, false, 0, 0},
        {516, 13, false, 10, 0},
        {518, 15, false, 10, 14},
        {586, 15, true, 10, 14},
    };
    for (const Case& c : cases) {
        // The negative length sits behind the marks and serves as the alignment check. In version
        // 512 the twelve bytes fill entries 0 to 8, then 12, 10 and 11, so entry 12 gets the tenth
        // byte; from 516 on entry 9 takes the tenth and entry 12 the eleventh.
        const Bytes bytes = StemRecord(41, c.bytes, c.halfBeam, -1234, {});
        auto objects = ReadRecords(bytes, c.version);
        ASSERT_EQ(objects.size(), 1u) << c.version;
        auto* pStem = dynamic_cast<CStemChunk*>(objects[0].get());
        ASSERT_NE(pStem, nullptr);
        const auto& marks = pStem->GetMarks().bytes;
        EXPECT_EQ(marks[0], 1) << c.version;
        EXPECT_EQ(marks[9], c.sforzando) << c.version;
        // The ornaments field serves as a yes or no here: where the version stores them, entry 13
        // holds the fourteenth byte and entry 14 the fifteenth; otherwise both stay 0.
        EXPECT_EQ(marks[13], c.ornaments ? 14 : 0) << c.version;
        EXPECT_EQ(marks[14], c.ornaments ? 15 : 0) << c.version;
        // The percentages come after the optional sforzando byte.
        EXPECT_EQ(marks[12], c.bytes >= 13 ? 11 : 10) << c.version;
        EXPECT_EQ(pStem->GetStemLength(), -1234) << c.version;
        // The record stores 0 when it has the byte. A 1 is the value the stem keeps for itself
        // when the file is too old to hold a side.
        EXPECT_EQ(pStem->GetHalfBeamSide(), c.halfBeam ? 0 : 1) << c.version;
    }
}

// Marks cut short by the end of the data keep what was there, leave the
// rest 0 and flag the error, at every cut and in every version.
TEST(StemMarksRead, ACutBlockKeepsWhatWasThere)
{
    // The order list maps file places to entries. For version 512 its tenth element is 12, so the
    // tenth stored byte belongs in entry 12.
    struct Case
    {
        int version;
        std::vector<int> order; // the entry of each stored byte
    };
    const Case cases[] = {
        {512, {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 10, 11}},
        {516, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 10, 11}},
        {586, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 10, 11, 13, 14}},
    };
    for (const Case& c : cases) {
        const int nStored = static_cast<int>(c.order.size());
        std::vector<std::uint8_t> data;
        // The values start at 0x80, so as signed bytes they are all negative and cannot be
        // mistaken for the 0 of an unread entry or for the 99 the block is filled with beforehand.
        for (int i = 0; i < nStored; ++i)
            data.push_back(static_cast<std::uint8_t>(0x80 + i));
        data.push_back(0x55); // what follows the block
        // The cuts run from no data at all to one byte past the block. The last round includes the
        // following byte and shows that a full read does not swallow it.
        for (int nCut = 0; nCut <= nStored + 1; ++nCut) {
            SCOPED_TRACE(testing::Message() << c.version << " cut at " << nCut);
            auto reader = EnfStreamReader::FromBytes(data.data(), nCut);
            reader->SetVersion(static_cast<std::uint16_t>(c.version));
            StemMarks marks;
            // The block is filled with 99 first, so an entry that Read leaves untouched would
            // show. Entries that the version does not store, or that lie behind the cut, have to
            // come out as 0.
            marks.bytes.fill(99);
            marks.Read(*reader);
            std::array<std::int8_t, StemMarks::kSize> expected{};
            // Version 516 cut at 10, for example, fills entries 0 to 9 with 0x80 to 0x89 and
            // leaves 10 to 14 at 0; the reader then stands at 10 with its error flag set.
            for (int i = 0; i < std::min(nCut, nStored); ++i)
                expected[static_cast<std::size_t>(c.order[static_cast<std::size_t>(i)])] =
                    static_cast<std::int8_t>(data[static_cast<std::size_t>(i)]);
            EXPECT_EQ(marks.bytes, expected);
            EXPECT_EQ(reader->HasError(), nCut < nStored);
            EXPECT_EQ(reader->GetPosition(), std::min(nCut, nStored));
            // This read comes last, because it goes beyond the block and would disturb the checks
            // of error flag and position above. At or before the end of the block no data is left
            // and the read gives 0.
            EXPECT_EQ(reader->ReadU8(), nCut > nStored ? 0x55 : 0);
        }
    }
}

TEST_F(StemNoteTest, ANoteOfAnOldFileGetsItsMidiKeyAtTheNextRefresh)
{
    // 578 is the last version without the stored key and 579 the first with it, so the two rounds
    // stand on either side of the version test.
    for (int nVersion : {578, 579}) {
        const Bytes bytes = NoteRecord(7, 0, Own(4), nVersion > 578);
        auto objects = ReadRecords(bytes, nVersion);
        ASSERT_EQ(objects.size(), 1u);
        auto* pNote = dynamic_cast<CNoteChunk*>(objects[0].get());
        ASSERT_NE(pNote, nullptr);
        // The fields after the key are read from their own bytes.
        EXPECT_EQ(pNote->GetStoredVelocity(), 77) << nVersion;
        EXPECT_EQ(pNote->GetHeadShape(), 3) << nVersion;
        // The key shown before a refresh is what the file gave, or 0 where it gave none.
        // RefreshMidiPitch does not trust it: both rounds end at the 71 worked out from the
        // position, even where 99 was stored.
        EXPECT_EQ(pNote->GetCachedMidiPitch(), nVersion > 578 ? 99 : 0);
        // B4 on the middle line of a treble staff.
        EXPECT_EQ(pNote->RefreshMidiPitch(), 71);
        EXPECT_EQ(pNote->GetCachedMidiPitch(), 71);
    }
}

TEST_F(StemNoteTest, AnEventWithAChordIsWrittenAndReadBackByteForByte)
{
    // The event is built outside any measure, with ids chosen by hand, so the record depends on
    // nothing from the score fixture.
    CVerticalEventChunk event(500);
    int nSlot = 1;
    ASSERT_TRUE(event.AddNewDurationChunk(nSlot, EnfTag("stem"), 5, 501));
    auto* pStem = dynamic_cast<CStemChunk*>(event.GetVoiceChunk(1));
    ASSERT_NE(pStem, nullptr);
    pStem->SetDots(nullptr, 1, false);
    pStem->SetParam(kParamStaccatoLength, 0x80 | 40, 0);
    pStem->ApplyHeight(-1500);
    // The positions are given unsorted. The chord keeps them in order, so afterwards index 0 is
    // the note at -3, created second with id 511, and it is the one that gets the flat below.
    const std::uint32_t positions[] = {Own(4), Own(-3), Own(5)};
    std::uint32_t nId = 510;
    for (std::uint32_t p : positions) {
        CNoteChunk* pNote = pStem->CreateNote(nId++);
        pNote->SetParam(kNoteParamPosition, static_cast<int>(p));
        pNote->SetParam(kNoteParamHeadShape, 2);
        pNote->SetParam(kNoteParamVelocity, 90);
    }
    pStem->GetNoteAt(0)->SetParam(kNoteParamAccidental, kAccidentalFlat);
    const Bytes original = RecordOf(event);

    auto objects = ReadRecords(original, 586);
    // Five objects are expected: the event, its stem and three notes.
    ASSERT_EQ(objects.size(), 5u);
    LinkAll(objects);
    auto* pRead = Find<CVerticalEventChunk>(objects, 500);
    ASSERT_NE(pRead, nullptr);
    auto* pReadStem = dynamic_cast<CStemChunk*>(pRead->GetVoiceChunk(1));
    ASSERT_NE(pReadStem, nullptr);
    ASSERT_EQ(pReadStem->GetNoteCount(), 3);
    EXPECT_EQ(pReadStem->GetNoteAt(0)->GetPosition(), Own(-3));
    EXPECT_TRUE(pReadStem->IsStemDown());
    // The event owns the rest now.
    for (auto& p : objects) {
        if (p.get() != pRead)
            p.release();
    }
    // Comparing the bytes of a second write covers every stored field at once, including those
    // that have no check of their own above.
    EXPECT_EQ(RecordOf(*pRead), original);
}

TEST_F(StemNoteTest, ANoteJoinsOnlyTheStemItNamesAndOnlyOnce)
{
    // Stem 1 lists note 10 twice and note 11, stem 2 lists note 10 too; note
    // 10 names stem 1, note 11 names stem 2.
    const Bytes bytes = Concat({StemRecord(1, 15, true, 1792, {10, 10, 11}), StemRecord(2, 15, true, 1792, {10}),
                                NoteRecord(10, 1, Own(2), true), NoteRecord(11, 2, Own(4), true)});
    auto objects = ReadRecords(bytes, 586);
    ASSERT_EQ(objects.size(), 4u);
    LinkAll(objects);
    auto* pStem1 = Find<CStemChunk>(objects, 1);
    auto* pStem2 = Find<CStemChunk>(objects, 2);
    auto* pNote10 = Find<CNoteChunk>(objects, 10);
    auto* pNote11 = Find<CNoteChunk>(objects, 11);
    ASSERT_TRUE(pStem1 && pStem2 && pNote10 && pNote11);
    // A note joins when both sides agree: the stem lists it and the note names that stem. Stem 1
    // therefore holds note 10 once in spite of the repeated entry, and stem 2 stays empty although
    // it lists note 10.
    EXPECT_EQ(pStem1->GetNoteCount(), 1);
    EXPECT_EQ(pStem1->GetFirstNote(), pNote10);
    EXPECT_EQ(pStem2->GetNoteCount(), 0);
    EXPECT_EQ(pNote10->GetStem(), pStem1);
    // Note 11 names a stem that does not list it: it leaves after loading.
    EXPECT_EQ(pStem2->IndexOfNote(pNote11), -1);
    // The list gives up note 11 first, because DiscardIfIncomplete removes the note when it
    // answers true; the list would otherwise destroy it a second time.
    objects[3].release();
    EXPECT_TRUE(pNote11->DiscardIfIncomplete(nullptr));
    objects[2].release(); // held by stem 1
}

// A head that moves re-sorts the chord by position; heads at one position
// keep the order they had.
TEST_F(StemNoteTest, AMovedHeadResortsTheChordStably)
{
    // Every case starts from notes 10, 11 and 12 at 2, 4 and 6 half-spaces. Moving 12 onto 2 gives
    // 10, 12, 11: it passes note 11 at 4 but stops behind note 10, which was already at 2.
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::uint32_t, int>> moves;
        std::vector<std::uint32_t> order;
    };
    const Case cases[] = {
        {"read in order", {}, {10, 11, 12}},
        {"lowest to the top", {{10, 8}}, {11, 12, 10}},
        {"highest to the bottom", {{12, 0}}, {12, 10, 11}},
        {"onto the one below", {{11, 2}}, {10, 11, 12}},
        {"onto the one two below", {{12, 2}}, {10, 12, 11}},
        {"two moves", {{10, 8}, {11, 9}}, {12, 10, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = Concat({StemRecord(1, 15, true, 1792, {10, 11, 12}), NoteRecord(10, 1, Own(2), true),
                                    NoteRecord(11, 1, Own(4), true), NoteRecord(12, 1, Own(6), true)});
        auto objects = ReadRecords(bytes, 586);
        ASSERT_EQ(objects.size(), 4u);
        LinkAll(objects);
        auto* pStem = Find<CStemChunk>(objects, 1);
        ASSERT_TRUE(pStem);
        // The moves are made one after another and the chord sorts again after each. In the last
        // case 10 goes to 8 (order 11, 12, 10), then 11 to 9 (order 12, 10, 11).
        for (const auto& [nId, nPosition] : c.moves)
            Find<CNoteChunk>(objects, nId)->SetPosition(Own(nPosition));
        std::vector<std::uint32_t> order;
        for (const CNoteChunk* pNote : pStem->GetNotes())
            order.push_back(pNote->GetId());
        EXPECT_EQ(order, c.order);
        // The outer positions are checked too, since they must follow the new first and last notes
        // and not the ones from before the move.
        EXPECT_EQ(pStem->GetBottomPosition(), static_cast<std::int32_t>(pStem->GetNotes().front()->GetPosition()));
        EXPECT_EQ(pStem->GetTopPosition(), static_cast<std::int32_t>(pStem->GetNotes().back()->GetPosition()));
        // The loop starts at 1: objects[0] is the stem, which stays with the list and takes its
        // notes with it when it is destroyed.
        for (std::size_t i = 1; i < objects.size(); ++i)
            objects[i].release(); // held by the stem
    }
}

// --- pitch ----------------------------------------------------------------------------------

TEST_F(StemNoteTest, MiddleCSoundsSixtyUnderEveryPitchedClef)
{
    CStemChunk* pStem = Chord(3000, {Own(0)});
    CNoteChunk* pNote = pStem->GetFirstNote();
    // The percussion and tablature clefs are left out because a staff position has no fixed pitch
    // under them; tablature is checked after the loop and sounds 0.
    for (int nKind = 1; nKind <= 12; ++nKind) {
        if (nKind == kClefPercussion || nKind == kClefTablature)
            continue;
        SetClefKind(0, nKind);
        // ClefMiddleC gives the place of middle C in half-spaces from the bottom line, so the
        // expression builds the same value as Own(). The head is moved for each clef, and step and
        // pitch must come out the same every time.
        pNote->SetParam(kNoteParamPosition, static_cast<int>(0x80000 | (0x8000 + ClefMiddleC(nKind))));
        EXPECT_EQ(pNote->UpdateStep(), kMiddleCStep) << nKind;
        EXPECT_EQ(pNote->GetPitch(false), 60) << nKind;
    }
    SetClefKind(0, kClefTablature);
    EXPECT_EQ(pNote->GetPitch(false), 0);
}

TEST_F(StemNoteTest, ANoteBelowTheLowestStepSoundsNothing)
{
    // The bottom line of the treble staff is E4, step 37, so 40 half-spaces lower is step -3.
    // Steps below 0 have no pitch and answer 0.
    CNoteChunk* pNote = Chord(3000, {Own(-40)})->GetFirstNote();
    EXPECT_EQ(pNote->UpdateStep(), -3);
    EXPECT_EQ(pNote->GetPitch(false), 0);
    // The accidental step leaves the state alone for it.
    pNote->SetParam(kNoteParamAccidental, kAccidentalSharp);
    // ApplyClefs runs the accidentals through the bar. The state is an array indexed by step, so a
    // sharp on step -3 must not be entered; all entries staying 0 shows that it was left out.
    Measure(0)->ApplyClefs();
    const AccidentalState& after = pNote->GetVerticalEvent()->GetAccidentalsAfter();
    EXPECT_TRUE(std::all_of(after.steps.begin(), after.steps.end(), [](std::int32_t v) { return v == 0; }));
}

TEST_F(StemNoteTest, OttavasAddOrTakeOctaves)
{
    // Two half-spaces below the bottom line E4 is C4, key 60, from which the octaves are counted.
    CStemChunk* pStem = Chord(3000, {Own(-2)});
    CNoteChunk* pNote = pStem->GetFirstNote();
    ASSERT_EQ(pNote->GetPitch(false), 60);
    {
        // The inner scope ends the ottava's life. Its destructor takes it off the stem, and the
        // shift must be back at 0 before the next lines are added.
        TestOttava up(NewId(), 5);
        pStem->AddOttava(&up);
        EXPECT_EQ(pNote->GetPitch(false), 72);
    }
    EXPECT_EQ(pStem->GetOttavaShift(), 0);
    TestOttava down1(NewId(), 6);
    TestOttava down2(NewId(), 7);
    // Shifts of several ottavas add up: kinds 6 and 7 together take 24 semitones, 60 - 24 = 36.
    pStem->AddOttava(&down1);
    pStem->AddOttava(&down2);
    EXPECT_EQ(pNote->GetPitch(false), 36);
}

TEST_F(StemNoteTest, ATiedNoteSoundsAtThePitchOfTheFirstNoteOfItsChain)
{
    CNoteChunk* pFirst = Chord(2000, {Own(2)})->GetFirstNote(); // G4
    CNoteChunk* pSecond = Chord(9000, {Own(4)})->GetFirstNote(); // B4
    CNoteChunk* pThird = Chord(16000, {Own(5)})->GetFirstNote(); // C5
    CTieChunkData a(NewId());
    CTieChunkData b(NewId());
    // The ties are local to the test and the notes belong to the score. Each Join sets the
    // outgoing tie of one note and the incoming tie of the next, so the second note has both.
    Join(a, pFirst, pSecond);
    Join(b, pSecond, pThird);
    // With false the pitch is looked up back along the ties, so the third note answers G4, 67.
    // With true the ties are ignored and its own place counts, C5, 72.
    EXPECT_EQ(pThird->GetPitch(false), 67);
    EXPECT_EQ(pThird->GetPitch(true), 72);
    EXPECT_EQ(pSecond->GetTiedPrevious(), pFirst);
    EXPECT_EQ(pSecond->GetTiedNext(), pThird);

    // Parameter 1 moves the whole chain, parameter 2 the note only.
    pSecond->SetParam(kNoteParamPositionWithTies, static_cast<int>(Own(1)));
    EXPECT_EQ(pFirst->GetPosition(), Own(1));
    EXPECT_EQ(pThird->GetPosition(), Own(1));
    pSecond->SetParam(kNoteParamPosition, static_cast<int>(Own(6)));
    EXPECT_EQ(pFirst->GetPosition(), Own(1));
    EXPECT_EQ(pSecond->GetPosition(), Own(6));
}

TEST_F(StemNoteTest, LoopingAndSelfTiesEndEveryWalk)
{
    CNoteChunk* pA = Chord(2000, {Own(2)})->GetFirstNote();
    CNoteChunk* pB = Chord(9000, {Own(4)})->GetFirstNote();
    CNoteChunk* pC = Chord(16000, {Own(5)})->GetFirstNote();
    CTieChunkData ab(NewId());
    CTieChunkData ba(NewId());
    // A is tied to B and B back to A, so a walk in either direction comes round again and has to
    // stop by itself. C is the shortest loop, with both ends of its tie on one note.
    Join(ab, pA, pB);
    Join(ba, pB, pA);
    CTieChunkData self(NewId());
    Join(self, pC, pC);

    // Each answers some pitch of its loop instead of recursing.
    EXPECT_EQ(pA->GetPitch(false), 71);
    EXPECT_EQ(pB->GetPitch(false), 67);
    EXPECT_EQ(pC->GetPitch(false), 72);
    pA->SetPositionWithTies(Own(3));
    EXPECT_EQ(pB->GetPosition(), Own(3));
    pC->SetPositionWithTies(Own(7));
    EXPECT_EQ(pC->GetPosition(), Own(7));
    // The selection write looks along the chain for the alteration.
    EnfStreamWriter writer;
    pA->WriteChunk(writer, true);
    pC->WriteChunk(writer, true);
    EXPECT_GT(writer.GetSize(), 0);
}

TEST_F(StemNoteTest, ASelectionWriteTakesTheAlterationFromTheTieChain)
{
    // F#4 in bar 1 tied over the barline to F4 in bar 2, which has no sign.
    CNoteChunk* pFirst = Chord(20000, {Own(1)})->GetFirstNote();
    pFirst->SetParam(kNoteParamAccidental, kAccidentalSharp);
    CNoteChunk* pSecond = Note(Stem(Event(1, 0, 1000)), Own(1));
    CTieChunkData tie(NewId());
    Join(tie, pFirst, pSecond);
    // F sharp is 66 through the tie, while the note by itself is a plain F, 65. The difference
    // shows that the bar's own state holds no sharp.
    EXPECT_EQ(pSecond->GetPitch(false), 66);
    EXPECT_EQ(pSecond->GetPitch(true), 65);
    EnfStreamWriter writer;
    // Writing with true also updates the note: it stores the alteration found along the tie chain,
    // which the getters then show. Step 38 is F4, one above the E4 of the bottom line.
    pSecond->WriteChunk(writer, true);
    EXPECT_EQ(pSecond->GetAlteration(), 1);
    EXPECT_EQ(pSecond->GetStep(), 38);
    // A written natural keeps the 0 of the state.
    pSecond->SetParam(kNoteParamAccidental, kAccidentalNatural);
    pSecond->WriteChunk(writer, true);
    EXPECT_EQ(pSecond->GetAlteration(), 0);
}

TEST_F(StemNoteTest, ACourtesySignSoundsLikeNoSign)
{
    CNoteChunk* pSharp = Chord(2000, {Own(1)})->GetFirstNote();
    pSharp->SetParam(kNoteParamAccidental, kAccidentalSharp);
    CNoteChunk* pCourtesy = Chord(9000, {Own(1)})->GetFirstNote();
    CNoteChunk* pFlatCourtesy = Chord(16000, {Own(1)})->GetFirstNote();
    // Parentheses make a sign a reminder, so it leaves the state of the bar alone. The
    // parenthesised flat therefore still sounds 66 under the earlier sharp.
    pCourtesy->SetParam(kNoteParamAccidental, kAccidentalSharp | kAccidentalParentheses);
    pFlatCourtesy->SetParam(kNoteParamAccidental, kAccidentalFlat | kAccidentalParentheses);
    EXPECT_EQ(pSharp->GetPitch(false), 66);
    EXPECT_EQ(pCourtesy->GetPitch(false), 66);
    EXPECT_EQ(pFlatCourtesy->GetPitch(false), 66);
    // Taking the real sharp away brings the note with the parenthesised sharp down to 65, which
    // shows that it never carried the alteration itself.
    pSharp->SetParam(kNoteParamAccidental, 0);
    EXPECT_EQ(pCourtesy->GetPitch(false), 65);
}

TEST_F(StemNoteTest, APercussionNoteSoundsItsDrumSetNote)
{
    SetClefKind(0, kClefPercussion);
    CNoteChunk* pNote = Chord(3000, {Own(4)})->GetFirstNote();
    const CMeasure* pMeasure = Measure(0);
    // The expected key is looked up in the staff's drum sets and not written as a number, because
    // it depends on the visible lines as well as on the position. The check against 0 below keeps
    // two silent answers from passing as equal.
    const int nExpected = pMeasure->GetStaff()->GetDrumSets().GetNote(pMeasure->GetVisibleLineCount(),
                                                                       static_cast<int>(Own(4)));
    EXPECT_EQ(pNote->GetPitch(false), nExpected);
    EXPECT_NE(nExpected, 0);
}

// --- velocity -------------------------------------------------------------------------------

TEST_F(StemNoteTest, PlayedVelocityFollowsTheDynamicAndTheGraceFactor)
{
    CStemChunk* pStem = Chord(9000, {Own(2)});
    CNoteChunk* pNote = pStem->GetFirstNote();
    // 85 is the velocity a new note stores and also the neutral volume: the played value is stored
    // * volume / 85, so without a dynamic the note plays what it stores, and under volume 100 it
    // plays 100.
    EXPECT_EQ(pNote->GetVelocity(), 85);
    auto* pDynamic = Place(new CDynaSymbolChunk(NewId(), 3), Measure(0), 1000);
    pDynamic->SetVolume(100);
    EXPECT_EQ(pNote->GetVelocity(), 100);
    EXPECT_EQ(pNote->GetParam(kNoteParamVelocity), 100);
    // A dynamic after the event is not in force at it.
    pDynamic->SetPosition(nullptr, 12000);
    EXPECT_EQ(pNote->GetVelocity(), 85);

    CStemChunk* pGrace = Chord(20000, {Own(2)});
    pGrace->GetVerticalEvent()->SetGraceKind(1);
    // The dynamic is moved behind the grace chord, so the grace factor is seen alone: the stored
    // 80 plays at 80 * 5 / 4 = 100.
    pDynamic->SetPosition(nullptr, 25000);
    pGrace->GetFirstNote()->SetParam(kNoteParamVelocity, 80);
    EXPECT_EQ(pGrace->GetFirstNote()->GetStoredVelocity(), 80);
    EXPECT_EQ(pGrace->GetFirstNote()->GetVelocity(), 100);
}

// --- ties across chords ---------------------------------------------------------------------

TEST_F(StemNoteTest, TiedStemIsTheOneEveryTieLeadsTo)
{
    CStemChunk* pFrom = Chord(2000, {Own(0), Own(2), Own(4)});
    CStemChunk* pTo = Chord(9000, {Own(0), Own(2), Own(4)});
    CStemChunk* pOther = Chord(16000, {Own(4)});
    CTieChunkData t0(NewId());
    CTieChunkData t1(NewId());
    CTieChunkData t2(NewId());
    Join(t0, pFrom->GetNoteAt(0), pTo->GetNoteAt(0));
    Join(t1, pFrom->GetNoteAt(1), pTo->GetNoteAt(1));
    // The argument picks the side: 1 follows the outgoing ties, 0 the incoming ones. The third
    // head has no tie yet and is passed over, so two ties that agree are enough.
    EXPECT_EQ(pFrom->GetTiedStem(1), pTo);
    EXPECT_EQ(pTo->GetTiedStem(0), pFrom);
    EXPECT_EQ(pFrom->GetTiedStem(0), nullptr);
    // As soon as one tie leads to another chord there is no single partner, and the answer is null
    // although two of the three ties still agree. HasOutgoingTie is not affected by this.
    Join(t2, pFrom->GetNoteAt(2), pOther->GetNoteAt(0));
    EXPECT_EQ(pFrom->GetTiedStem(1), nullptr);
    EXPECT_TRUE(pFrom->HasOutgoingTie());
    EXPECT_FALSE(pTo->HasOutgoingTie());
}

// --- hit rectangles and drawing decisions ---------------------------------------------------

TEST_F(StemNoteTest, HitRectanglesOfChordHeadsAccidentalAndMarks)
{
    CStemChunk* pStem = Chord(0, {Own(2), Own(3)});
    pStem->GetNoteAt(0)->SetParam(kNoteParamAccidental, kAccidentalFlat);
    // The offset is in quarters of a head width, so -4 puts the sign one full head to the left.
    pStem->GetNoteAt(0)->SetAccidentalOffset(-4);
    StemMarks marks = pStem->GetMarks();
    marks.bytes[0] = -1; // staccato above
    pStem->SetMarks(marks);
    HitRectPool pool;
    PoolIndexList list;
    const int nEvent = pool.Allocate();
    // The event's rectangle starts as a tiny square near the origin, so it can hold the chord at
    // the end only if BuildVoiceHitRects enlarged it.
    pool[nEvent].left = pool[nEvent].top = 0;
    pool[nEvent].right = pool[nEvent].bottom = 1;
    const int w = 800;
    pStem->BuildVoiceHitRects(pool, nEvent, w, 100, list);
    // A head is 9/8 of the given width: 800 gives 900. Both the stem line and the head rectangles
    // below are counted in this h.
    const int h = w * 9 / 8;
    // The event's x is the bar's left inset; the low head stands left of
    // the up stem, so the stem line is one head further right.
    const int e = 100 + kInset + h;
    ASSERT_EQ(pStem->GetX(w), kInset + h);
    // Pointers into the pool are collected here, after all rectangles have been built. The
    // rectangles are told apart by owner and value; what matches none of the tests is taken for a
    // head, and the heads arrive from the lowest up.
    std::vector<const ChunkHitRect*> heads;
    const ChunkHitRect* pChord = nullptr;
    const ChunkHitRect* pSign = nullptr;
    const ChunkHitRect* pMarks = nullptr;
    for (int i : list) {
        const ChunkHitRect& r = pool[i];
        if (r.chunk == pStem && r.value == 0)
            pChord = &r;
        else if (r.chunk == pStem && r.value == kHitMarksAbove)
            pMarks = &r;
        else if (r.value == kHitAccidental)
            pSign = &r;
        else
            heads.push_back(&r);
    }
    ASSERT_TRUE(pChord && pSign && pMarks);
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(pChord->left, e - h);
    EXPECT_EQ(pChord->right, e + h);
    // Rectangles keep the lower staff position in top.
    EXPECT_EQ(pChord->top, pStem->GetBottomExtent(false));
    EXPECT_EQ(pChord->bottom, pStem->GetTopExtent(false));
    EXPECT_EQ(heads[0]->right, e); // left of the stem: ends at the stem line
    EXPECT_EQ(heads[0]->left, e - h);
    EXPECT_EQ(heads[1]->left, e);
    EXPECT_EQ(heads[1]->right, e + h);
    EXPECT_EQ(heads[0]->top, static_cast<int>(Own(2)) * 256 - 256);
    // The accidental ends at the event's x + offset quarters of a head.
    EXPECT_EQ(pSign->right, 100 + kInset - h);
    // The flat reaches 768 units, three half-spaces, below its head. The marks start 512 units,
    // two half-spaces, above the top extent, so they stay clear of the stem's end.
    EXPECT_EQ(pSign->top, static_cast<int>(Own(2)) * 256 - 768);
    EXPECT_EQ(pMarks->top, pStem->GetTopExtent(false) + 512);
    // The event's rectangle grew to hold the chord.
    EXPECT_LE(pool[nEvent].left, pChord->left);
    EXPECT_GE(pool[nEvent].bottom, pChord->bottom);
    // Handles: the stem end of an unbeamed chord and the middle of each head.
    DisplayItemPool items;
    PoolIndexList itemList;
    // The rectangles of marks and accidentals give no handles, which is why the list is still
    // empty after these two calls.
    pStem->BuildDisplayItems(items, itemList, *pMarks);
    pStem->GetNoteAt(0)->BuildDisplayItems(items, itemList, *pSign);
    EXPECT_TRUE(itemList.empty());
    pStem->BuildDisplayItems(items, itemList, *pChord);
    pStem->GetNoteAt(1)->BuildDisplayItems(items, itemList, *heads[1]);
    ASSERT_EQ(itemList.size(), 2u);
    EXPECT_EQ(items[itemList[0]].anchorX, e);
    EXPECT_EQ(items[itemList[0]].anchorY, pStem->GetStemEnd());
    EXPECT_EQ(items[itemList[0]].kind, 1);
    EXPECT_EQ(items[itemList[1]].anchorX, e + h / 2);
    EXPECT_EQ(items[itemList[1]].anchorY, static_cast<int>(Own(3)) * 256);
    // Under a beam the chord no longer offers its stem end as a handle, so the same call adds
    // nothing and the count stays at 2.
    TestBeam beam(NewId());
    beam.Add(pStem);
    pStem->BuildDisplayItems(items, itemList, *pChord);
    EXPECT_EQ(itemList.size(), 2u);
    // The chord lives on in the score after this test, while the pools end with it. What the chord
    // holds in them has to be given back while they still exist.
    ReleaseLayout(pStem);
}

TEST_F(StemNoteTest, AGraceHeadIsHalfAsWide)
{
    CStemChunk* pStem = Chord(0, {Own(2)});
    pStem->GetVerticalEvent()->SetGraceKind(2);
    HitRectPool pool;
    PoolIndexList list;
    // The rectangle ends at the given x of 1000. An ordinary head would be 900 wide; the grace
    // head is 450 wide and so starts at 550.
    pStem->GetFirstNote()->BuildHitRect(pool, 800, 1000, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(pool[list[0]].left, 1000 - 800 * 9 / 16);
    EXPECT_EQ(pool[list[0]].right, 1000);
    ReleaseLayout(pStem);
}

TEST_F(StemNoteTest, DrawingDecisionsOfDotsLedgerLinesAndCrossStaffLines)
{
    CStemChunk* pStem = Chord(3000, {Own(-4), Own(-3), Own(0), Own(10)});
    // A head on a line has its dot moved up into the space above, and a place is used once: -4
    // moves to -3, where the dot of the head at -3 already stands, 0 moves to 1 and 10 to 11. Four
    // heads give three dots.
    const std::vector<int> dots = pStem->GetDotPositions();
    EXPECT_EQ(dots, (std::vector<int>{static_cast<int>(Own(-3)), static_cast<int>(Own(1)),
                                      static_cast<int>(Own(11))}));
    // A head right of the stem moves the column one head further.
    EXPECT_EQ(pStem->GetDotColumnX(1000, 800), 1000 + 600 + 800);
    // The argument counts differently from that of GetLeftLowest: 0 is the own staff here and 1
    // the staff below. The positions come without staff bits, and a side without heads has 0 as
    // its highest.
    const LedgerExtremes own = pStem->GetLedgerExtremes(0);
    EXPECT_EQ(own.lowestLeft, 0x8000 - 4);
    EXPECT_EQ(own.highestLeft, 0x8000 + 10);
    EXPECT_EQ(own.lowestRight, 0x8000 - 3);
    EXPECT_EQ(pStem->GetLedgerExtremes(1).highestLeft, 0);
    EXPECT_FALSE(pStem->NeedsCrossStaffLine());
    CStemChunk* pBelow = Chord(9000, {Below(2), Below(4)});
    // A chord with all its heads on the staff below needs the line that ties it to its own staff;
    // once it hangs from a beam the line is dropped.
    EXPECT_TRUE(pBelow->NeedsCrossStaffLine());
    EXPECT_EQ(pBelow->GetLedgerExtremes(1).lowestLeft, 0x8002);
    TestBeam beam(NewId());
    beam.Add(pBelow);
    EXPECT_FALSE(pBelow->NeedsCrossStaffLine());
}

TEST_F(StemNoteTest, HeadsOfTwoVoicesAreSharedOnlyWhereTheValuesAllowIt)
{
    m_doc.Properties().RegisterBool(kOptionOverlapNotes, false, true);
    struct Case
    {
        // The cases follow one pattern: the dots must be equal, and the kinds must both be 4 or
        // shorter, or both be halves (3). Filled and open heads cannot share, and breves and whole
        // notes do not share at all.
        int kindA, dotsA, kindB, dotsB;
        bool same;
    };
    const Case cases[] = {
        {4, 0, 5, 0, true},  {3, 0, 3, 0, true},  {3, 0, 4, 0, false}, {2, 0, 2, 0, false},
        {4, 1, 4, 0, false}, {6, 1, 4, 1, true},  {1, 0, 4, 0, false},
    };
    std::int32_t nAt = 1000;
    for (const Case& c : cases) {
        CVerticalEventChunk* pEvent = Event(0, 0, nAt);
        nAt += 2000;
        // Both stems ask for slot -1 and so leave the choice of voice to the event, which puts
        // them into two different voices.
        CStemChunk* pA = Stem(pEvent, c.kindA);
        CStemChunk* pB = Stem(pEvent, c.kindB);
        pA->SetDots(nullptr, c.dotsA, false);
        pB->SetDots(nullptr, c.dotsB, false);
        CNoteChunk* pNoteA = Note(pA, Own(4));
        CNoteChunk* pNoteB = Note(pB, Own(4));
        EXPECT_EQ(pNoteA->SameAs(*pNoteB), c.same) << c.kindA << "/" << c.kindB;
    }
    // With the option off no heads are shared.
    m_doc.Properties().SetOptionBool(kOptionOverlapNotes, FALSE);
    CVerticalEventChunk* pEvent = Event(0, 0, 30000);
    CNoteChunk* pNoteA = Note(Stem(pEvent, 4), Own(4));
    CNoteChunk* pNoteB = Note(Stem(pEvent, 4), Own(4));
    EXPECT_FALSE(pNoteA->SameAs(*pNoteB));
}

TEST_F(StemNoteTest, OppositeStemsMatchWhereTheirHeadsOverlap)
{
    m_doc.Properties().RegisterBool(kOptionOverlapNotes, false, true);
    CVerticalEventChunk* pEvent = Event(0, 0, 3000);
    CStemChunk* pUp = Stem(pEvent, 4);
    CStemChunk* pDown = Stem(pEvent, 4);
    for (std::uint32_t p : {Own(4), Own(6)})
        Note(pUp, p);
    for (std::uint32_t p : {Own(0), Own(4), Own(6)})
        Note(pDown, p);
    pDown->ApplyHeight(-1792);
    // The chords overlap from 4 to 6, and both have heads at 4 and 6. The head at 0 of the down
    // chord lies outside the overlap and is ignored. The answer is the same from either side.
    EXPECT_TRUE(pUp->MatchesOppositeStem(*pDown));
    EXPECT_TRUE(pDown->MatchesOppositeStem(*pUp));
    // A head inside the overlap that the other chord lacks.
    Note(pUp, Own(5));
    EXPECT_FALSE(pUp->MatchesOppositeStem(*pDown));
    pDown->ApplyHeight(1792);
    EXPECT_FALSE(pUp->MatchesOppositeStem(*pDown));
}

TEST_F(StemNoteTest, RecognisedCurvesEndNearTheHeadTheyTie)
{
    CStemChunk* pStem = Chord(3000, {Own(2), Own(6)});
    CNoteChunk* pNote = pStem->GetFirstNote();
    // Head found at 100-120 x 100-110 on the page (y grows downward).
    pNote->SetRecogRect(RecogRect(CRect(100, 100, 120, 110), 0));
    struct Case
    {
        int side;
        CPoint end; // the tested end point
        int bend;
        bool hit;
        std::int64_t distance;
    };
    const Case cases[] = {
        {0, CPoint(110, 105), 0, true, 0},
        {0, CPoint(180, 105), 0, true, 70 * 70},   // R + 3W, the farthest right
        {0, CPoint(181, 105), 0, false, 0},
        {1, CPoint(39, 105), 0, false, 0},         // left of L - 3W
        {0, CPoint(110, 94), 1, false, 0},         // above T - H/2 for a downward bend
        {0, CPoint(110, 122), 1, true, 17 * 17 * 4}, // below the centre counts double
        {0, CPoint(110, 88), 0, true, 17 * 17 * 4},  // above the centre for an upward bend
        {0, CPoint(110, 116), 0, false, 0},        // below B + H/2 for an upward bend
    };
    for (const Case& c : cases) {
        RecognisedCurve curve;
        // Side 0 tests the curve's second point and side 1 its first. The other point stays at (0,
        // 0), far outside the reach of the head, so testing the wrong end would show as a miss.
        curve.first = c.side == 1 ? c.end : CPoint(0, 0);
        curve.second = c.side == 0 ? c.end : CPoint(0, 0);
        curve.bend = c.bend;
        // The distance is compared for hits alone. It is a square: the horizontal part counts
        // once, while a vertical distance on the unfavourable side is doubled before squaring, so
        // 17 becomes 17 * 17 * 4.
        std::int64_t d = -1;
        EXPECT_EQ(pNote->HitTest(curve, c.side, d), c.hit) << c.end.x << "," << c.end.y;
        if (c.hit) {
            EXPECT_EQ(d, c.distance) << c.end.x << "," << c.end.y;
        }
    }
    // A head without a recognised rectangle is never hit; the stem picks the
    // nearest head that is.
    RecognisedCurve curve;
    curve.second = CPoint(112, 104);
    std::int64_t d = 0;
    EXPECT_FALSE(pStem->GetLastNote()->HitTest(curve, 0, d));
    // The upper head now has a rectangle too, from 80 to 90. For an upward bend it accepts y up to
    // 95, so the end at 104 misses it and the lower head is the one found.
    pStem->GetLastNote()->SetRecogRect(RecogRect(CRect(100, 80, 120, 90), 0));
    EXPECT_EQ(pStem->FindNoteNear(curve, 0, d), pNote);
    // The end is 2 right of the centre and 1 above it, the doubled side for an upward bend: 4 + 4
    // = 8.
    EXPECT_EQ(d, 2 * 2 + 1 * 1 * 4);
}

TEST_F(StemNoteTest, ANewNoteGetsItsMidiNoteWhereTheMeasureHasAMidiMeasure)
{
    // MIDI is switched on before the part is made, so that its measures come with MIDI measures;
    // the assertion below makes sure of it.
    m_doc.EnableMidi();
    CPart* pPart = scoretest::MakePart(m_doc, 1, 1);
    CMeasure* pMeasure = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
    ASSERT_NE(pMeasure->GetMidiMeasure(), nullptr);
    RecordingMidiConversion conversion;
    CStemChunk* pStem = Stem(InsertVerticalEvent(nullptr, pMeasure, 3000));
    CNoteChunk* pNote = pStem->CreateNote(NewId());
    EXPECT_EQ(pNote->GetStem(), pStem);
    EXPECT_EQ(pStem->GetNoteCount(), 1);
    // Looks for the pair of this note and the MIDI measure of its own measure, and counts it, so a
    // second conversion of the same note would fail as well.
    const auto made = std::count_if(conversion.created.begin(), conversion.created.end(), [&](const auto& entry) {
        return entry.first == pNote && entry.second == pMeasure->GetMidiMeasure();
    });
    EXPECT_EQ(made, 1);
    // A stem outside any measure makes none.
    CStemChunk loose(NewId(), 4, 0);
    CNoteChunk* pLoose = loose.CreateNote(NewId());
    EXPECT_EQ(std::count_if(conversion.created.begin(), conversion.created.end(),
                            [pLoose](const auto& entry) { return entry.first == pLoose; }),
              0);
}

TEST_F(StemNoteTest, AnArpeggioSpreadsTheNotesOfItsRangeAndOpensTowardsItsNeighbours)
{
    // One chord per staff under a chain of two arpeggios.
    CVerticalEventChunk* pUpperEvent = Event(0, 0, 3000);
    CVerticalEventChunk* pLowerEvent = Event(0, 1, 3000);
    CStemChunk* pUpperStem = Stem(pUpperEvent);
    CStemChunk* pSecondVoice = Stem(pUpperEvent);
    // The range set below goes from 0 to 6, so -4 lies under it and 12 above it, with 2 and 6
    // inside.
    for (int n : {-4, 2, 6, 12})
        Note(pUpperStem, Own(n));
    Note(pSecondVoice, Own(0));
    CStemChunk* pLowerStem = Stem(pLowerEvent);
    for (int n : {-6, 0, 8})
        Note(pLowerStem, Own(n));
    // The rest takes a voice of the lower event without having any heads, so collecting has to
    // pass over voices that hold no stem.
    InsertRest(nullptr, pLowerEvent, 2, 4);
    CArpeggioChunk* pUpper = InsertArpeggio(nullptr, pUpperEvent, 0);
    CArpeggioChunk* pLower = InsertArpeggio(nullptr, pLowerEvent, 0);
    pUpper->SetPitchRange(static_cast<std::int32_t>(Own(6)), static_cast<std::int32_t>(Own(0)));
    pLower->SetPitchRange(static_cast<std::int32_t>(Own(8)), static_cast<std::int32_t>(Own(0)));
    const auto positions = [](const std::vector<CNoteChunk*>& notes) {
        std::vector<int> out;
        for (const CNoteChunk* pNote : notes)
            out.push_back(static_cast<int>(pNote->GetBarePosition()) - 0x8000);
        return out;
    };
    // Alone: both ends close the range, every voice's stem counts.
    EXPECT_EQ(positions(CollectArpeggioNotes(*pUpper)), (std::vector<int>{2, 6, 0}));
    // A link opens the range on the side of the neighbour: the upper arpeggio now takes -4 as well
    // but still leaves out 12, and the lower one still leaves out -6 at its closed bottom end.
    ASSERT_TRUE(pUpper->ConnectTo(pLower, true));
    // The top one is open downwards, the bottom one upwards.
    EXPECT_EQ(positions(CollectArpeggioNotes(*pUpper)), (std::vector<int>{-4, 2, 6, 0}));
    EXPECT_EQ(positions(CollectArpeggioNotes(*pLower)), (std::vector<int>{0, 8}));
}

TEST(LedgerLines, LengthByHeadType)
{
    EXPECT_EQ(LedgerLineLength(100, 1), 75);
    EXPECT_EQ(LedgerLineLength(100, 2), 175);
    EXPECT_EQ(LedgerLineLength(100, 0), 150);
    // 3 * 3 / 2 gives 4 in whole numbers, while dividing first would give 3.
    EXPECT_EQ(LedgerLineLength(3, 0), 4); // multiply first
}

TEST(AccidentalMetrics, TableAndUnknownCodes)
{
    struct Case
    {
        int code, above, below, width;
    };
    const Case cases[] = {{8, 3, 3, 3},   {36, 4, 3, 6}, {48, 4, 2, 6}, {132, 3, 3, 6},
                          {192, 1, 1, 4}, {0, 0, 0, 0},  {129, 0, 0, 0}};
    for (const Case& c : cases) {
        // The outputs start at -1, so the zeros expected for unknown codes show that the function
        // writes all three values in that case too.
        int a = -1, b = -1, w = -1;
        CNoteChunk::AccidentalMetrics(c.code, a, b, w);
        EXPECT_EQ(a, c.above) << c.code;
        EXPECT_EQ(b, c.below) << c.code;
        EXPECT_EQ(w, c.width) << c.code;
    }
}

TEST_F(StemNoteTest, LeftSpaceRightSpaceAndHeadShift)
{
    CStemChunk* pStem = Chord(3000, {Own(2), Own(3)});
    EXPECT_EQ(pStem->GetLeftSpace(), 0);
    pStem->GetNoteAt(0)->SetParam(kNoteParamAccidental, kAccidentalDoubleFlat);
    pStem->GetNoteAt(0)->SetAccidentalOffset(-2);
    EXPECT_EQ(pStem->GetLeftSpace(), 8);
    // Heads on both sides of a quarter.
    EXPECT_EQ(pStem->GetRightSpace(), 8);
    EXPECT_EQ(pStem->GetNoteAt(1)->GetHeadShift(), 4);
    EXPECT_EQ(pStem->GetNoteAt(0)->GetHeadShift(), 0);
    // An unbeamed eighth with one head has room for its flag.
    CStemChunk* pEighth = Chord(9000, {Own(2)}, 5);
    // The eighth's single head needs 4 like that of the quarter below; its flag brings the space
    // to 8.
    EXPECT_EQ(pEighth->GetRightSpace(), 8);
    CStemChunk* pQuarter = Chord(16000, {Own(2)}, 4);
    EXPECT_EQ(pQuarter->GetRightSpace(), 4);
}

TEST_F(StemNoteTest, RemovingANoteRearrangesTheChord)
{
    CStemChunk* pStem = Chord(3000, {Own(2), Own(3), Own(9)});
    ASSERT_TRUE(pStem->HasDisplacedHeads());
    CNoteChunk* pMiddle = pStem->GetNoteAt(1);
    // The note is gone after this call, so pMiddle must not be used again. Without the 3 the heads
    // at 2 and 9 are no longer a second apart, and neither is displaced.
    pMiddle->DeleteNow();
    EXPECT_EQ(pStem->GetNoteCount(), 2);
    EXPECT_FALSE(pStem->HasDisplacedHeads());
    EXPECT_EQ(pStem->GetTopPosition(), static_cast<std::int32_t>(Own(9)));
    EXPECT_EQ(pStem->GetBottomPosition(), static_cast<std::int32_t>(Own(2)));
    EXPECT_EQ(pStem->FindNoteByPosition(Own(9)), pStem->GetLastNote());
    // The search by key finds the head at 2, which is G4, 67, in the treble clef.
    EXPECT_EQ(pStem->FindNoteByMidiPitch(67), pStem->GetFirstNote());
}

} // namespace

namespace {

// The MIDI counterpart of an arpeggio in the test: it keeps the notes given.
class SpreadGroup : public CMidiNoteGroup
{
public:
    SpreadGroup() : CMidiNoteGroup(11, -1) {}
    // Rendering is left empty; the test looks at the list of notes that the base class keeps and
    // needs no sound.
    void Render(CMidiMeasure*) override {}
};

TEST_F(StemNoteTest, TheArpeggiosMidiCounterpartTakesTheNotesItSpreadsWhenRangeOrLinksChange)
{
    // The factory is a global setting. It is put in place before any arpeggio is inserted, since
    // the counterpart exists right after insertion, and the previous one is set again at the end
    // of the test.
    const MidiArpeggioFactory previous =
        SetMidiArpeggioFactory([](CArpeggioChunk*) -> CMidiNoteGroup* { return new SpreadGroup(); });
    m_doc.EnableMidi();
    CPart* pPart = scoretest::MakePart(m_doc, 2, 1);
    CMeasure* pTop = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
    CMeasure* pBottom = pPart->GetManager()->GetSystem(0)->GetMeasure(1);
    ASSERT_NE(pTop->GetMidiMeasure(), nullptr);
    CVerticalEventChunk* pUpperEvent = InsertVerticalEvent(nullptr, pTop, 3000);
    CVerticalEventChunk* pLowerEvent = InsertVerticalEvent(nullptr, pBottom, 3000);
    CStemChunk* pUpperStem = Stem(pUpperEvent);
    CStemChunk* pLowerStem = Stem(pLowerEvent);
    // Ties each MIDI note to a key chosen by the test. The spread can then be compared as plain
    // numbers, independent of the pitch that the staff position would give.
    std::map<const CMidiNote*, int> keys;
    auto addNote = [this, &keys](CStemChunk* pStem, std::uint32_t nPosition, int nKey) {
        CNoteChunk* pNote = Note(pStem, nPosition);
        // The note's own MIDI note, in its measure's MIDI measure.
        if (CMidiNote* pOld = pNote->GetMidiNote()) {
            keys[pOld] = nKey;
            return;
        }
        auto* pMidiNote = new CMidiNote(-1, nKey, 85, 0, 120);
        pMidiNote->AttachToMeasure(pStem->GetVerticalEvent()->GetMeasure()->GetMidiMeasure());
        pNote->SetMidiPartner(pMidiNote);
        keys[pMidiNote] = nKey;
    };
    addNote(pUpperStem, Own(-4), 60);
    addNote(pUpperStem, Own(2), 64);
    addNote(pUpperStem, Own(6), 67);
    addNote(pLowerStem, Own(0), 48);
    CArpeggioChunk* pUpper = InsertArpeggio(nullptr, pUpperEvent, 0);
    CArpeggioChunk* pLower = InsertArpeggio(nullptr, pLowerEvent, 0);
    ASSERT_NE(pUpper->GetMidiArpeggio(), nullptr);
    // Reads the keys of the notes the counterpart holds. They are sorted because the order in the
    // group does not matter here, and at() throws for a MIDI note the test has not entered.
    auto spread = [&keys](const CArpeggioChunk* pArpeggio) {
        std::vector<int> out;
        for (const CMidiNote* pNote : pArpeggio->GetMidiArpeggio()->GetNotes())
            out.push_back(keys.at(pNote));
        std::sort(out.begin(), out.end());
        return out;
    };
    pUpper->SetPitchRange(static_cast<std::int32_t>(Own(6)), static_cast<std::int32_t>(Own(0)));
    // Heads 2 and 6 lie in the range 0 to 6 and carry keys 64 and 67; the head at -4 with key 60
    // comes in as soon as the link opens the lower end, and leaves again when the link is cut.
    EXPECT_EQ(spread(pUpper), (std::vector<int>{64, 67}));
    // Linked below, the upper one is open downwards.
    ASSERT_TRUE(pUpper->ConnectTo(pLower, true));
    EXPECT_EQ(spread(pUpper), (std::vector<int>{60, 64, 67}));
    ASSERT_TRUE(pUpper->ConnectTo(nullptr, true));
    EXPECT_EQ(spread(pUpper), (std::vector<int>{64, 67}));

    // Changes of the chord itself reach the spread at once.
    CNoteChunk* pLowNote = pUpperStem->GetFirstNote();
    CNoteChunk* pTopNote = pUpperStem->GetLastNote();
    // The changes build on each other, so their order matters: each expected list includes what
    // the earlier steps did.
    const struct
    {
        const char* what;
        std::function<void()> change;
        std::vector<int> expected;
    } changes[] = {
        {"a note added inside the range",
         [&] {
             auto* pAdded = new CNoteChunk(NewId(), Own(4), 0);
             auto* pMidiNote = new CMidiNote(-1, 65, 85, 0, 120);
             pMidiNote->AttachToMeasure(pTop->GetMidiMeasure());
             // The MIDI partner is set before the note joins the chord, because joining already
             // updates the spread and a note without a partner could not be in it.
             pAdded->SetMidiPartner(pMidiNote);
             keys[pMidiNote] = 65;
             EXPECT_TRUE(pUpperStem->AddNote(pAdded));
         },
         {64, 65, 67}},
        {"a note moved into the range",
         [&] { pLowNote->SetParam(kNoteParamPosition, static_cast<int>(Own(1))); },
         {60, 64, 65, 67}},
        {"a note moved out of the range",
         [&] { pTopNote->SetParam(kNoteParamPosition, static_cast<int>(Own(10))); },
         {60, 64, 65}},
    };
    for (const auto& c : changes) {
        c.change();
        EXPECT_EQ(spread(pUpper), c.expected) << c.what;
    }
    SetMidiArpeggioFactory(previous);
}

} // namespace

namespace {

TEST_F(StemNoteTest, ANoteInsertedByDurationCodeMakesItsStemAndComesAndGoesWithUndo)
{
    CMeasure* pMeasure = Measure(0);
    EditTransaction& t = T();
    t.Begin(0);
    // Both notes go to the same time and voice. The first call makes the event and the stem, the
    // second finds them and adds its head, so one event with one chord results. Duration code 128
    // gives kind 4, a quarter.
    CChunk* pFirst = pMeasure->InsertNoteAt(&t, static_cast<std::int32_t>(Own(2)), 0.0, 128, 0);
    CChunk* pSecond = pMeasure->InsertNoteAt(&t, static_cast<std::int32_t>(Own(6)), 0.0, 128, 0);
    t.End();
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);
    ASSERT_EQ(pMeasure->CountVerticalEvents(), 1);
    auto* pEvent = static_cast<CVerticalEventChunk*>(pMeasure->FindChunkByTag(EnfTag("vert")));
    auto* pStem = dynamic_cast<CStemChunk*>(pEvent->GetVoiceChunk(0));
    ASSERT_NE(pStem, nullptr);
    EXPECT_EQ(pStem->GetDurationKind(), 4);
    ASSERT_EQ(pStem->GetNoteCount(), 2);
    EXPECT_EQ(static_cast<int>(static_cast<CNoteChunk*>(pFirst)->GetBarePosition()) - 0x8000, 2);
    EXPECT_EQ(static_cast<int>(static_cast<CNoteChunk*>(pSecond)->GetBarePosition()) - 0x8000, 6);
    // A rest in the slot of an existing event is not replaced.
    t.Begin(0);
    InsertRest(&t, pEvent, 1, 4);
    // Voice 1 is taken by the rest, so the insertion answers null and must leave the event as it
    // is.
    EXPECT_EQ(pMeasure->InsertNoteAt(&t, static_cast<std::int32_t>(Own(0)), 0.0, 128, 1), nullptr);
    t.End();

    // Two undos for two transactions: the first takes back the rest, the second the notes together
    // with the stem and event made for them.
    ASSERT_TRUE(History().Undo());
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pMeasure->CountVerticalEvents(), 0);
    ASSERT_TRUE(History().Redo());
    // Event and stem are looked up again after the redo, since the earlier pointers may not refer
    // to the objects that are in the measure now. One redo brings back the notes but not the rest.
    pEvent = static_cast<CVerticalEventChunk*>(pMeasure->FindChunkByTag(EnfTag("vert")));
    ASSERT_NE(pEvent, nullptr);
    pStem = dynamic_cast<CStemChunk*>(pEvent->GetVoiceChunk(0));
    ASSERT_NE(pStem, nullptr);
    ASSERT_EQ(pStem->GetNoteCount(), 2);
    std::vector<int> positions;
    for (const CNoteChunk* pNote : pStem->GetNotes())
        positions.push_back(static_cast<int>(pNote->GetBarePosition()) - 0x8000);
    std::sort(positions.begin(), positions.end());
    EXPECT_EQ(positions, (std::vector<int>{2, 6}));
}

} // namespace

namespace {

// --- velocity and stem changes as edits -----------------------------------------------------

TEST_F(StemNoteTest, SetVelocityIsUndoneToTheStoredVelocityAndReachesTheMidiNote)
{
    m_doc.EnableMidi();
    CPart* pPart = scoretest::MakePart(m_doc, 1, 1);
    CMeasure* pMeasure = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
    ASSERT_NE(pMeasure->GetMidiMeasure(), nullptr);
    CStemChunk* pStem = Stem(InsertVerticalEvent(nullptr, pMeasure, 9000));
    CNoteChunk* pNote = Note(pStem, Own(2));
    CMidiNote* pMidiNote = pNote->GetMidiNote();
    // The note may already have its MIDI note from its creation; one is made by hand if not, so
    // the checks below have a partner to look at in both cases.
    if (!pMidiNote) {
        pMidiNote = new CMidiNote(-1, 64, 85, 0, 120);
        pMidiNote->AttachToMeasure(pMeasure->GetMidiMeasure());
        pNote->SetMidiPartner(pMidiNote);
    }
    auto* pDynamic = Place(new CDynaSymbolChunk(NewId(), 3), pMeasure, 1000);
    pDynamic->SetVolume(100);
    ASSERT_EQ(pNote->GetVelocity(), 100);

    EditTransaction& t = T();
    t.Begin(0);
    pNote->SetVelocity(&t, 60);
    t.End();
    EXPECT_EQ(pNote->GetStoredVelocity(), 60);
    // The stored 60 is scaled by the dynamic: 60 * 100 / 85 = 70 in whole numbers. The MIDI note
    // gets this played value for both on and off, not the stored one.
    EXPECT_EQ(pNote->GetVelocity(), 60 * 100 / 85);
    EXPECT_EQ(pMidiNote->GetOnVelocity(), 60 * 100 / 85);
    EXPECT_EQ(pMidiNote->GetOffVelocity(), 60 * 100 / 85);
    // The undo gives back the stored 85, not the 100 it plays at.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pNote->GetStoredVelocity(), 85);
    EXPECT_EQ(pNote->GetVelocity(), 100);
    EXPECT_EQ(pMidiNote->GetOnVelocity(), 100);
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(pNote->GetStoredVelocity(), 60);
    // Without a transaction the value is stored directly.
    pNote->SetVelocity(nullptr, 70);
    EXPECT_EQ(pNote->GetStoredVelocity(), 70);
}

TEST_F(StemNoteTest, APlayedVelocityIsStoredSoThatTheNotePlaysIt)
{
    CStemChunk* pStem = Chord(9000, {Own(2)});
    CNoteChunk* pNote = pStem->GetFirstNote();
    auto* pDynamic = Place(new CDynaSymbolChunk(NewId(), 3), Measure(0), 1000);
    // Storing turns the playing formula round: stored = played * 85 / volume, after a grace
    // chord's value is taken times 4/5. Played 125 at volume 100 as a grace gives 100, then 85.
    // The result is kept within 0 to 127, as the last two cases show.
    const struct
    {
        int volume; // 0: the dynamic comes after the event
        int grace;
        int played;
        int stored;
    } cases[] = {
        {0, 0, 90, 90},   {100, 0, 100, 85}, {50, 0, 50, 85},  {170, 0, 100, 50},
        {0, 1, 100, 80},  {100, 1, 125, 85}, {1, 0, 127, 127}, {0, 0, -5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " " << c.grace << " " << c.played);
        // Volume 0 stands for no dynamic in force: the symbol is moved to 12000, behind the chord
        // at 9000.
        pDynamic->SetPosition(nullptr, c.volume ? 1000 : 12000);
        pDynamic->SetVolume(c.volume ? c.volume : 85);
        pStem->GetVerticalEvent()->SetGraceKind(c.grace);
        pNote->SetPlayedVelocity(nullptr, c.played);
        EXPECT_EQ(pNote->GetStoredVelocity(), c.stored);
        // The way back is checked where the stored value was not limited. With volume 1 the stored
        // 127 could not play at 127, since 127 * 1 / 85 is 1.
        if (c.stored > 0 && c.stored < 127) {
            EXPECT_EQ(pNote->GetVelocity(), c.played);
        }
    }
}

TEST_F(StemNoteTest, ChangeStemMovesAHeadToAnotherChordAndBackWithUndo)
{
    // Heads 2 and 3 form a second and 9 stands apart, so taking out the 3 also ends the
    // displacement. The target chord is in the next bar, so the head changes measure as well as
    // stem.
    CStemChunk* pFrom = Chord(3000, {Own(2), Own(3), Own(9)});
    CVerticalEventChunk* pOther = Event(1, 0, 3000);
    CStemChunk* pTo = Stem(pOther);
    Note(pTo, Own(-2));
    ASSERT_TRUE(pFrom->HasDisplacedHeads());
    CNoteChunk* pMoved = pFrom->GetNoteAt(1);
    const std::uint32_t nMovedId = pMoved->GetId();
    // The note is looked up by id in the chord that should hold it and not through pMoved, so the
    // check holds even if undo or redo puts another object in its place. Both chords are examined
    // each time, as a move has to change the two together.
    const auto check = [&](const char* what, CStemChunk* pHolder, int nFromCount, int nToCount) {
        SCOPED_TRACE(what);
        CNoteChunk* pNote = dynamic_cast<CNoteChunk*>(pHolder->FindChildById(nMovedId));
        ASSERT_NE(pNote, nullptr);
        EXPECT_EQ(pNote->GetStem(), pHolder);
        EXPECT_EQ(pFrom->GetNoteCount(), nFromCount);
        EXPECT_EQ(pTo->GetNoteCount(), nToCount);
        // Each chord is arranged again: the second leaves or returns.
        EXPECT_EQ(pFrom->HasDisplacedHeads(), nFromCount == 3);
        EXPECT_EQ(pTo->GetTopPosition(), static_cast<std::int32_t>(nToCount == 2 ? Own(3) : Own(-2)));
        EXPECT_EQ(pFrom->FindChildById(nMovedId) != nullptr, pHolder == pFrom);
    };
    EditTransaction& t = T();
    t.Begin(0);
    // Removal from one chord and insertion into the other form a single step in the history, so
    // one undo brings back both sides.
    pMoved->ChangeStem(&t, pTo);
    t.End();
    check("moved", pTo, 2, 2);
    ASSERT_TRUE(History().Undo());
    check("undone", pFrom, 3, 1);
    ASSERT_TRUE(History().Redo());
    check("redone", pTo, 2, 2);
    // Directly, and onto the stem it already has (nothing happens).
    auto* pBack = dynamic_cast<CNoteChunk*>(pTo->FindChildById(nMovedId));
    ASSERT_NE(pBack, nullptr);
    // Without a transaction the move is made at once and the history is not involved; the
    // arrangement of both chords must be the same as after the undo.
    pBack->ChangeStem(nullptr, pFrom);
    check("moved back directly", pFrom, 3, 1);
    // Moving a head to the stem it is on must not remove it or enter it twice, hence the unchanged
    // counts.
    pBack->ChangeStem(nullptr, pFrom);
    check("onto its own stem", pFrom, 3, 1);
}

} // namespace

namespace {

// A two-note tremolo that counts the performance updates asked of it.
class CountingTremolo : public TestLongData
{
public:
    explicit CountingTremolo(std::uint32_t id) : TestLongData("tre-", id) {}
    void UpdatePerformance() override { ++updates; }
    int updates = 0;
};

TEST_F(StemNoteTest, ANoteChangeInATremoloChordUpdatesTheTremolosPerformance)
{
    CStemChunk* pStem = Chord(3000, {Own(2)});
    CountingTremolo tremolo(NewId());
    // The tremolo is attached before the second note is added, so that the addition is a change
    // the tremolo must hear of.
    pStem->SetTremolo(&tremolo);
    Note(pStem, Own(6));
    // The checks ask for more updates than before and not for an exact number, because one change
    // may lead to several updates.
    EXPECT_GT(tremolo.updates, 0);
    const int nAfterAdd = tremolo.updates;
    pStem->GetLastNote()->DeleteNow();
    EXPECT_GT(tremolo.updates, nAfterAdd);
    // This type does not clear its link when it goes, unlike TestBeam. The stem outlives the
    // tremolo, so the link is taken off by hand.
    pStem->SetTremolo(nullptr);
}

} // namespace
