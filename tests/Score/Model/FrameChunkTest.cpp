/*
 * Exercises barline, clef, key, time signature, dynamics, long-element and text chunks, partly as
 * free-standing objects and partly inside a small document. The record tests write a chunk with
 * WriteChunk into an EnfStreamWriter and pass that writer to ReadRecords, which can claim an older
 * stream version so that the reading of old layouts is checked against the same bytes. Objects
 * read back are not connected to one another; a test that needs the connection calls Link itself.
 * The document tests build a part with MakePart and look at what a chunk does to its bar, staff or
 * MIDI counterpart. Expected numbers are literals, so a change of format or default shows up here
 * first.
 */
#include "ScoreTestSupport.h"

#include "MIDI/MidiTempoEvents.h"
#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/MidiChunks.h"
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"

#include <gtest/gtest.h>

namespace {

using namespace bv;
using scoretest::MakePart;
using scoretest::TestScoreDocument;

// Reads the writer's records (as a stream of the version) into objects.
std::vector<std::unique_ptr<CScoreObject>> ReadRecords(const EnfStreamWriter& writer, int nVersion = kEnfCurrentVersion)
{
    // Registration has to come before reading, because the factory makes objects from the classes
    // it knows and passes over records of other tags. It runs on every call, so registering
    // repeatedly must stay harmless.
    RegisterScoreModelClasses();
    auto reader = EnfStreamReader::FromWriter(writer);
    // The version must be set before ReadObjects, since chunks consult it while parsing to decide
    // which fields the record holds. The writer's bytes are the same whatever version is claimed
    // here.
    reader->SetVersion(static_cast<std::uint16_t>(nVersion));
    EnfObjectList list;
    EXPECT_TRUE(EnfObjectFactory::ReadObjects(list, *reader));
    std::vector<std::unique_ptr<CScoreObject>> objects;
    // The list holds plain pointers. Wrapping them hands ownership to the caller, so a test that
    // gives one of the objects to another owner must release it from the vector first.
    for (CScoreObject* pObject : list)
        objects.emplace_back(pObject);
    return objects;
}

TEST(BarlineChunkTest, TheRecordCarriesTheJumpSymbolsAndOldStreamsKeepTheRepeatCount)
{
    // The barline lives on the stack while its jump symbol is allocated with new: once attached,
    // the symbol belongs to the barline, and a second owner would delete it twice.
    CBarlineChunk barline(10, nullptr, BARLINE_END_REPEAT);
    barline.SetParameter(3, 4);
    barline.SetParameter(2, 1);
    barline.SetAltEndings(3);
    barline.SetAltEnd(true);
    auto* pJump = new CJumpChunk(11, 8);
    pJump->AttachToBarline(&barline);
    pJump->SetPlacement(0x8801000, -20);

    EnfStreamWriter writer;
    // One WriteChunk call on the barline is enough to write both records. The jump symbol is never
    // written separately, which is why two objects are expected below, the barline first.
    barline.WriteChunk(writer, false);
    auto objects = ReadRecords(writer);
    ASSERT_EQ(objects.size(), 2u) << "the jump symbol's record follows the barline's";
    auto* pCopy = dynamic_cast<CBarlineChunk*>(objects[0].get());
    auto* pJumpCopy = dynamic_cast<CJumpChunk*>(objects[1].get());
    ASSERT_TRUE(pCopy && pJumpCopy);
    EXPECT_EQ(pCopy->GetKind(), BARLINE_END_REPEAT);
    EXPECT_EQ(pCopy->GetParameter(3), 4);
    EXPECT_EQ(pCopy->GetParameter(2), 1);
    EXPECT_EQ(pCopy->GetAltEndings(), 3u);
    EXPECT_TRUE(pCopy->IsAltEnd());
    // Reading yields two separate objects, so the connection is made here from both sides. The
    // count of 1 afterwards shows that linking in both directions does not enter the symbol twice.
    pCopy->Link(pJumpCopy);
    pJumpCopy->Link(pCopy);
    EXPECT_EQ(pCopy->GetJumpCount(), 1);
    EXPECT_EQ(pCopy->FindJumpSymbol(11), pJumpCopy);
    EXPECT_TRUE(pCopy->HasJumpSymbol(8));
    EXPECT_EQ(pJumpCopy->GetVerticalPosition(), 0x8801000);
    EXPECT_EQ(pJumpCopy->GetOffset(), -20);
    objects[1].release(); // the barline owns its jump symbol now

    // A stream of version 517 has no repeat-count byte.
    EnfStreamWriter old;
    // The old record is written by hand, field by field, because WriteChunk produces the current
    // layout. The payload is 4 + 12 + 2 + 4 + 3 = 25 bytes, and its order and widths have to match
    // what the reader takes for version 517; one wrong width would shift the fields behind it.
    old.BeginObject(EnfTag("brln"), 12);
    old.WriteI32(BARLINE_DOUBLE);
    for (int i = 0; i < 3; ++i)
        old.WriteU32(0);
    old.WriteU16(0);
    old.WriteU32(0);
    old.WriteU8(0);
    old.WriteU8(2);
    old.WriteU8(0);
    old.EndObject();
    auto oldObjects = ReadRecords(old, 517);
    ASSERT_EQ(oldObjects.size(), 1u);
    auto* pOld = static_cast<CBarlineChunk*>(oldObjects[0].get());
    // Apart from the kind, the record contains a single nonzero value, the byte 2. Parameters 2
    // and 3 are nevertheless both expected to be 2, so parameter 3 must get a usable value without
    // a byte of its own.
    EXPECT_EQ(pOld->GetParameter(3), 2);
    EXPECT_EQ(pOld->GetParameter(2), 2);
}

TEST(BarlineChunkTest, ABarlineLeftWithoutBarsGoesWithItsJumpSymbols)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 1);
    CSystem* pBar = pPart->GetManager()->GetSystem(0);
    CBarlineChunk* pEnd = pBar->GetEndBarline();
    auto* pJump = new CJumpChunk(++doc.Counter(), 5);
    pJump->AttachToBarline(pEnd);
    ReleasedList released;
    // The part has one bar, so its end barline loses its last bar here and the call reports true.
    // The list comparison also fixes the order: the jump symbol is released before the barline
    // that held it.
    EXPECT_TRUE(pEnd->DetachFromSystem(pBar, &released));
    EXPECT_EQ(released, (ReleasedList{pJump, pEnd}));
    EXPECT_EQ(pBar->GetEndBarline(), nullptr);
}

TEST(BarlineChunkTest, MergingCombinesEndingsRepeatsAndJumps)
{
    CBarlineChunk keep(1, nullptr, BARLINE_SINGLE);
    CBarlineChunk other(2, nullptr, BARLINE_SINGLE);
    keep.SetAltEndings(1);
    keep.SetParameter(3, 2);
    other.SetAltEndings(4);
    other.SetParameter(3, 3);
    other.SetAltEnd(true);
    auto* pJump = new CJumpChunk(3, 6);
    pJump->AttachToBarline(&other);
    // Each property merges by its own rule. Endings 1 and 4 combine to 5, parameter 3 becomes 3,
    // the larger of 3 and 2 rather than their sum, and the end flag carries over although only the
    // other barline had it. The jump symbol moves instead of being copied, so the source must end
    // with none; otherwise both barlines would hold the same object when they are destroyed.
    keep.MergeWith(&other);
    EXPECT_EQ(keep.GetAltEndings(), 5u);
    EXPECT_EQ(keep.GetParameter(3), 3);
    EXPECT_TRUE(keep.IsAltEnd());
    EXPECT_EQ(keep.FindJumpSymbol(3), pJump);
    EXPECT_EQ(other.GetJumpCount(), 0);
    EXPECT_EQ(pJump->GetBarline(), &keep);
}

TEST(ClefChunkTest, TheTuningIsReadFromVersion585AndDefaultsByLineCount)
{
    CClefChunk clef(20);
    clef.ApplyKind(kClefTablature);
    // Storing a pitch for string 1 makes the tuning two strings long, 0 and 1, which is where the
    // count of 2 for version 585 comes from.
    clef.StoreTabStringPitch(1, 50);
    clef.SetHidden(true);
    EnfStreamWriter writer;
    clef.WriteChunk(writer, false);
    // The same bytes are read under both versions. With 584 the tuning data is still in the record
    // but must be ignored, and reading must still succeed with exactly one object.
    for (int nVersion : {584, 585}) {
        auto objects = ReadRecords(writer, nVersion);
        ASSERT_EQ(objects.size(), 1u);
        auto* pCopy = static_cast<CClefChunk*>(objects[0].get());
        EXPECT_EQ(pCopy->GetKind(), kClefTablature);
        EXPECT_TRUE(pCopy->IsHidden());
        EXPECT_EQ(pCopy->GetTabStringCount(), nVersion >= 585 ? 2 : 0) << nVersion;
    }

    TestScoreDocument doc;
    CMeasure* pMeasure = MakePart(doc, 1, 1)->GetManager()->GetSystem(0)->GetMeasure(0);
    CClefChunk* pClef = AddNewClef(pMeasure, 0, 21);
    EXPECT_EQ(pClef->GetTabStringPitch(0), 40) << "five lines: the tuning an octave lower";
    // No pitch has been stored in this clef, so its answers are defaults. Changing the staff from
    // five to six lines after the clef exists must change them, so they cannot be fixed at
    // creation. With six lines the valid strings are 0 to 5, and string 6 gives 0.
    pMeasure->SetStaffLines(6);
    EXPECT_EQ(pClef->GetTabStringPitch(5), 76);
    EXPECT_EQ(pClef->GetTabStringPitch(6), 0);
    // Storing beyond the end grows the tuning to index 7, hence eight strings. String 6 was
    // skipped over and reads as 0.
    pClef->StoreTabStringPitch(7, 30);
    EXPECT_EQ(pClef->GetTabStringCount(), 8);
    EXPECT_EQ(pClef->GetTabStringPitch(6), 0);
    EXPECT_EQ(pClef->GetTabStringPitch(7), 30);
}

TEST(KeySignatureChunkTest, AccidentalsFollowTheFamilyInEveryOctave)
{
    // The altered steps are listed in the order in which accidentals are added: four flats are B,
    // E, A, D, that is 6, 2, 5, 1. Family 48 is expected to behave like flats, with sign -1.
    const struct
    {
        int family;
        int count;
        std::vector<int> altered; // steps C = 0 ... B = 6
        int sign;
    } cases[] = {{kKeyFlats, 4, {6, 2, 5, 1}, -1}, {48, 2, {6, 2}, -1}, {kKeySharps, 3, {3, 0, 4}, 1}};
    for (const auto& c : cases) {
        CKeySignatureChunk key(1);
        key.SetKey(c.count, c.family, false);
        // The 77 entries are 11 octaves of 7 steps, indexed as step + 7 * octave. With three
        // sharps, F (step 3) in octave 2 is entry 3 + 14 = 17 and must hold 1. Starting from zeros
        // lets a step that FillAccidentals leaves untouched compare as 0.
        std::int32_t table[77] = {};
        key.FillAccidentals(table);
        for (int octave = 0; octave < 11; ++octave) {
            for (int step = 0; step < 7; ++step) {
                const bool bAltered = std::find(c.altered.begin(), c.altered.end(), step) != c.altered.end();
                EXPECT_EQ(table[step + 7 * octave], bAltered ? c.sign : 0) << c.family << " step " << step;
            }
        }
    }
}

TEST(KeySignatureChunkTest, TheRecordRoundTripsAndTheMidiMeasureTakesTheKey)
{
    CKeySignatureChunk key(30);
    key.SetKey(5, kKeySharps, true);
    EnfStreamWriter writer;
    key.WriteChunk(writer, false);
    auto objects = ReadRecords(writer);
    ASSERT_EQ(objects.size(), 1u);
    auto* pCopy = static_cast<CKeySignatureChunk*>(objects[0].get());
    EXPECT_EQ(pCopy->GetCount(), 5);
    EXPECT_EQ(pCopy->GetFamily(), kKeySharps);
    EXPECT_TRUE(pCopy->GetCourtesy());

    TestScoreDocument doc;
    // MIDI is enabled before the part is made, so that the new measure has a MIDI measure;
    // GetMidiMeasure is dereferenced below without a check.
    doc.EnableMidi();
    CMeasure* pMeasure = MakePart(doc, 1, 1)->GetManager()->GetSystem(0)->GetMeasure(0);
    CKeySignatureChunk* pKey = AddNewKeySignature(pMeasure, 31);
    pKey->SetKey(3, kKeyFlats, false);
    CMidiMetaKeySignature* pMidiKey = pMeasure->GetMidiMeasure()->GetKeySignature(false);
    ASSERT_NE(pMidiKey, nullptr);
    // Three flats give -3: flats count downwards and sharps upwards from 0, the convention of the
    // MIDI key signature event.
    EXPECT_EQ(pKey->GetMidiKey(), -3);
}

TEST(TimeSignatureChunkTest, MeasureLengthsAndFractions)
{
    // A whole note is 172032 units, so a quarter is 43008 and an eighth 21504; 3/4 and 6/8 both
    // come to 129024. Denominator 0 is a special case: the length is a whole note for numerator 4
    // as well as 2, and GetValues reports 4/4 and 2/2 by repeating the numerator.
    const struct
    {
        int numerator, denominator;
        std::int32_t length;
        int shownDenominator;
    } cases[] = {{4, 0, 172032, 4}, {2, 0, 172032, 2}, {3, 4, 129024, 4}, {6, 8, 129024, 8}, {12, 8, 258048, 8}};
    for (const auto& c : cases) {
        CTimeSignatureChunk signature(1);
        signature.SetSignature(c.numerator, c.denominator, true);
        EXPECT_EQ(signature.GetMeasureLength(), c.length) << c.numerator << "/" << c.denominator;
        int n = 0;
        int d = 0;
        signature.GetValues(n, d);
        EXPECT_EQ(n, c.numerator);
        EXPECT_EQ(d, c.shownDenominator);
    }
    // A new signature starts in the special form, with the stored denominator 0. GetDenominator
    // returns that raw value, so code that needs a real fraction has to go through GetValues.
    CTimeSignatureChunk fresh(2);
    EXPECT_EQ(fresh.GetNumerator(), 4);
    EXPECT_EQ(fresh.GetDenominator(), 0);
    EXPECT_TRUE(fresh.GetCourtesy());
}

TEST(DynaSymbolChunkTest, KindsAreClampedAndTheNameSetsTheWidth)
{
    // Kinds outside 0 to 15 are moved to the nearer end: -4 becomes 0, while 16 and 99 become 15.
    // The width belongs to the clamped kind, so those last two agree on 2.
    const struct
    {
        int kind;
        int clamped;
        std::int32_t width;
    } cases[] = {{-4, 0, 2}, {5, 5, 1}, {13, 13, 4}, {16, 15, 2}, {99, 15, 2}};
    for (const auto& c : cases) {
        CDynaSymbolChunk symbol(1, c.kind);
        EXPECT_EQ(symbol.GetKind(), c.clamped);
        EXPECT_EQ(symbol.GetWidth(), c.width) << c.kind;
    }
    // Kind 11 takes its text from the uncommon name, and the width is the number of characters:
    // "subito p" has eight, counting the space.
    CDynaSymbolChunk symbol(2, 11);
    symbol.SetUncommonName("subito p");
    EXPECT_EQ(symbol.GetWidth(), 8);
    symbol.SetUncommonName("");
    EXPECT_EQ(symbol.GetWidth(), 8) << "kind 11 keeps the width it had";

    symbol.SetVolume(77);
    symbol.SetUncommonName("sfp");
    EnfStreamWriter writer;
    symbol.WriteChunk(writer, false);
    auto objects = ReadRecords(writer);
    ASSERT_EQ(objects.size(), 1u);
    auto* pCopy = static_cast<CDynaSymbolChunk*>(objects[0].get());
    EXPECT_EQ(pCopy->GetKind(), 11);
    EXPECT_EQ(pCopy->GetVolume(), 77);
    EXPECT_STREQ(pCopy->GetUncommonName(), "sfp");
    // The pitch is never set in this test, so the copy has to come back with the class default.
    EXPECT_EQ(pCopy->GetPitch(), CDynaSymbolChunk::kDefaultPitch);
}

// A minimal anchored long element.
class TestLongData : public CLongChunkData
{
public:
    // The tag can be chosen so that a test can also build a record whose tag the factory does not
    // know.
    explicit TestLongData(std::uint32_t id, const char* tag = "slu-") : CLongChunkData(EnfTag(tag), id) {}
    void RebuildPieces() override {}
    void Layout() override {}
    bool IsComplete() const override { return m_pBegin && m_pEnd; }
    // The anchor's own tag decides its side: "slu[" becomes the begin anchor and any other tag the
    // end anchor, so the caller need not say which it is passing.
    void AttachEnd(CLongChunkEnd* pAnchor) override
    {
        if (pAnchor->GetTag() == EnfTag("slu["))
            SetBeginAnchor(pAnchor);
        else
            SetEndAnchor(pAnchor);
    }
    // Deleting here means unlinking from staff and anchors. The object's memory is not freed and
    // the transaction is ignored, so nothing can be undone.
    bool Delete(EditTransaction*, int) override
    {
        Unlink(nullptr);
        return true;
    }
    void CollectPieces(std::vector<CMeasureChunk*>&) override {}
};

TEST(LongChunkTest, AnchorsLinkToTheirDataAndForgetItWhenEitherGoes)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 2);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    auto* pData = new TestLongData(40);
    // Setting the staff enters the data in the staff's list of long elements; the lookups by id 40
    // through the staff and the part below depend on it.
    pData->SetStaff(pStaff);
    auto* pBegin = new CLongChunkEnd(41, EnfTag("slu["));
    auto* pEnd = new CLongChunkEnd(42, EnfTag("slu]"));
    pEnd->StorePosition(30000);
    pData->AttachEnd(pBegin);
    pData->AttachEnd(pEnd);
    pStaff->GetMeasure(0)->AddChunk(pBegin);
    pStaff->GetMeasure(1)->AddChunk(pEnd);
    EXPECT_EQ(pStaff->FindLongChunkData(40), pData);
    EXPECT_EQ(pPart->FindLongChunkData(40), pData);
    EXPECT_TRUE(pBegin->IsBeginAnchor());
    EXPECT_TRUE(pEnd->IsEndAnchor());

    // Slurs are a registered kind; a data record of a tag the factory does
    // not know stands in for the skipped record.
    EnfStreamWriter writer;
    pEnd->WriteChunk(writer, false);
    TestLongData unknown(44, "zzz-");
    unknown.WriteChunk(writer, false);
    auto objects = ReadRecords(writer);
    ASSERT_EQ(objects.size(), 1u) << "the unknown data record is not in the factory; the anchor is";
    auto* pAnchorCopy = static_cast<CLongChunkEnd*>(objects[0].get());
    EXPECT_EQ(pAnchorCopy->GetPosition(), 30000);
    // An anchor's record keeps its connections as ids, not pointers. Row 1 names the data, 40, and
    // the first linked id names the measure that holds the anchor, here that of the second bar.
    EXPECT_EQ(pAnchorCopy->GetLinkedIdRows()[1], std::vector<std::uint32_t>{40});
    EXPECT_EQ(pAnchorCopy->GetFirstLinkedId(), pStaff->GetMeasure(1)->GetId());

    // Deleting an anchor clears the data's link; deleting the data clears
    // the other anchor's.
    pEnd->DetachMeasure(pEnd->GetMeasure(), true, nullptr);
    EXPECT_EQ(pData->GetEndAnchor(), nullptr);
    pData->Unlink(nullptr);
    EXPECT_EQ(pBegin->GetData(), nullptr);
    EXPECT_EQ(pStaff->GetLongChunks().size(), 0u);

    // The staff's destructor unlinks what it still holds.
    auto* pKept = new TestLongData(43);
    pKept->SetStaff(pStaff);
    ASSERT_EQ(pStaff->GetLongChunks().size(), 1u);
}

TEST(MetaEventChunkTest, TheTextIsTheDataAndTheRecordKeepsTheType)
{
    CMetaEvChunk event(50, kMetaTrackName);
    event.SetText("Violin I");
    event.StorePosition(0);
    EXPECT_EQ(event.GetSubKind(), kMetaTrackName);
    EnfStreamWriter writer;
    event.WriteChunk(writer, false);
    auto objects = ReadRecords(writer);
    ASSERT_EQ(objects.size(), 1u);
    auto* pCopy = static_cast<CMetaEvChunk*>(objects[0].get());
    // The type was given to the original's constructor and is passed to nothing on the reading
    // side, so a match proves that the record itself carries it.
    EXPECT_EQ(pCopy->GetSubKind(), kMetaTrackName);
    EXPECT_STREQ(pCopy->GetText(), "Violin I");
    EXPECT_EQ(pCopy->GetVoice(), -1);
}

} // namespace
