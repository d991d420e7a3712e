/*
 * Checks staves: their shown and stored names, the versions of their stored record, grouping,
 * ossia staves, deletion, voice instruments and the linking of ids. The name tests share a fixture
 * whose score has two instrument templates, Flute at index 0 and Oboe at 1. The record tests write
 * bytes by hand for a chosen version, tell the reader that version and inspect the staff it
 * returns, or write a real staff and read it back. The other tests build a small part and call the
 * staff directly or inside a transaction that is then undone.
 */
#include "ScoreTestSupport.h"
#include "InertLongData.h"

#include "ResourceStrings.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/MidiChunks.h"
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace bv;
using scoretest::MakePart;
using scoretest::TestScoreDocument;
using scoretest::TestTemplates;

// Each row starts with the name, the short name and the program, so program 73 belongs to Flute.
// There are two rows, which makes 2 the first index outside the table.
std::unique_ptr<TestTemplates> FluteAndOboe()
{
    return std::make_unique<TestTemplates>(
        std::vector<TestTemplates::Row>{{"Flute", "Fl", 73, 0}, {"Oboe", "Ob", 68, 0}});
}

// Walks the measures from the first and returns the first match, or null if the staff has no name
// event. Tag and sub-kind are both compared before the cast, because other meta events can share
// the tag.
CMetaEvChunk* NameEventOf(CStaff* pStaff)
{
    for (int i = 0; i < pStaff->GetMeasureCount(); ++i) {
        for (CMeasureChunk* pChunk : pStaff->GetMeasure(i)->GetChunks()) {
            if (pChunk->GetTag() == EnfTag("meta") && pChunk->GetSubKind() == kMetaTrackName)
                return static_cast<CMetaEvChunk*>(pChunk);
        }
    }
    return nullptr;
}

class StaffNameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        res::RegisterResourceStringTable();
        // The templates are set before the part is made, and the tests rely on its staves starting
        // at template 0.
        m_doc.Score().SetInstrumentTemplates(FluteAndOboe());
        m_pPart = MakePart(m_doc, 2, 2);
        m_pStaff = m_pPart->GetManager()->GetStaff(0);
    }

    TestScoreDocument m_doc;
    CPart* m_pPart = nullptr;
    CStaff* m_pStaff = nullptr;
};

TEST_F(StaffNameTest, AnEmptyOwnNameShowsTheTemplateAndANameEqualToItIsStoredEmpty)
{
    EXPECT_STREQ(m_pStaff->GetName(), "Flute");
    EXPECT_STREQ(m_pStaff->GetShortName(), "Fl");

    // Both names equal those of template 0, so they are stored empty. A stored copy would keep
    // showing Flute after the change of template below.
    m_pStaff->SetNames(nullptr, "Flute", "Fl");
    EXPECT_STREQ(m_pStaff->GetOwnName(), "");
    EXPECT_STREQ(m_pStaff->GetOwnShortName(), "");
    m_pStaff->ApplyTemplate(nullptr, 1);
    EXPECT_STREQ(m_pStaff->GetName(), "Oboe") << "the shown name follows the template";
    EXPECT_STREQ(m_pStaff->GetShortName(), "Ob");

    // Each name is compared by itself: Piccolo differs from Oboe and is stored, while Ob equals
    // the short name of template 1 and is not.
    m_pStaff->SetNames(nullptr, "Piccolo", "Ob");
    EXPECT_STREQ(m_pStaff->GetOwnName(), "Piccolo");
    EXPECT_STREQ(m_pStaff->GetOwnShortName(), "") << "compared with the current template";
    EXPECT_STREQ(m_pStaff->GetName(), "Piccolo");

    m_pStaff->ApplyTemplate(nullptr, 2);
    EXPECT_EQ(m_pStaff->GetTemplateIndex(), 1) << "an index outside the table is ignored";
}

TEST_F(StaffNameTest, OssiaStavesShowTheirOwnNamesAndCarryNoNameEvent)
{
    CStaff* pOssia = m_pPart->GetManager()->GetStaff(1);
    pOssia->SetNames(nullptr, "Cello", "Vc");
    // The staff is still a regular one here and must own an event, otherwise the check for its
    // removal would prove nothing.
    ASSERT_NE(NameEventOf(pOssia), nullptr);
    struct Case
    {
        int nKind;
        const char* name;
    } cases[] = {{OSSIA_ABOVE, "Ossia (top)"}, {OSSIA_BELOW, "Ossia (bottom)"}};
    for (const Case& c : cases) {
        pOssia->SetOssiaKind(c.nKind);
        EXPECT_STREQ(pOssia->GetName(), c.name);
        EXPECT_STREQ(pOssia->GetShortName(), "");
        // An ossia staff gets null from this call, and an event left from its time as a regular
        // staff is gone afterwards. In the second case there is none left, so that round checks
        // that none is made.
        EXPECT_EQ(pOssia->UpdateNameEvent(nullptr), nullptr);
        EXPECT_EQ(NameEventOf(pOssia), nullptr) << "the name event is removed";
    }
}

TEST_F(StaffNameTest, TheNameEventFollowsTheNameAndItsCreationIsUndoable)
{
    EditTransaction& t = m_doc.Transaction();
    t.Begin(0);
    m_pStaff->SetNames(&t, "Piccolo", "Picc");
    t.End();
    CMetaEvChunk* pEvent = NameEventOf(m_pStaff);
    ASSERT_NE(pEvent, nullptr);
    EXPECT_EQ(pEvent->GetMeasure(), m_pStaff->GetMeasure(0));
    EXPECT_EQ(pEvent->GetPosition(), 0);
    EXPECT_STREQ(pEvent->GetText(), "Piccolo");

    // This change is not recorded, but it reuses the event the transaction created. The undo below
    // therefore goes back past both names to the empty one, and the redo gives Piccolo, not Alto
    // Flute.
    m_pStaff->SetNames(nullptr, "Alto Flute", "");
    EXPECT_EQ(NameEventOf(m_pStaff), pEvent);
    EXPECT_STREQ(pEvent->GetText(), "Alto Flute");

    m_doc.History().Undo();
    EXPECT_EQ(NameEventOf(m_pStaff), nullptr);
    EXPECT_STREQ(m_pStaff->GetOwnName(), "");
    m_doc.History().Redo();
    // The event is searched for again, since undo removed the one pEvent pointed to.
    ASSERT_NE(NameEventOf(m_pStaff), nullptr);
    EXPECT_STREQ(m_pStaff->GetOwnName(), "Piccolo");
}

// --- the staff record -------------------------------------------------------------------------

struct VoiceEntry
{
    std::uint32_t port = 0;
    int channel = 255;
    int fixed = 0;
    // The value 100 means that the voice has no transposition of its own; the reader does not
    // apply it.
    std::int32_t transposition = 100;
    // Likewise 255 means no program of its own, so the voice keeps following the staff.
    int program = 255;
    // Only layouts from version 530 on can leave the value out. For 527 to 529 the -1 would be
    // written as the byte 255, so those versions need a real volume and pan.
    int volume = -1; // -1: absent
    int pan = -1;
    int mute = 0;
    int solo = 0;
};

// A "staf" record laid out as the given version stores it.
std::unique_ptr<EnfStreamReader> StaffRecord(int nVersion, const std::vector<VoiceEntry>& voices,
                                             const DrumSetTable* pDrums, const std::vector<std::uint32_t>& measures)
{
    // The order of the writes below is the format itself: the reader takes the fields in the same
    // sequence, so a write that is moved or left out shifts everything after it.
    EnfStreamWriter writer;
    writer.BeginObject(EnfTag("staf"), 77);
    writer.WriteU32(5);
    writer.WriteI32(0);
    for (const char* text : {"Solo", "S"}) {
        // Older versions store a 16-bit length and then the bare characters, without a terminating
        // zero: "Solo" becomes the length 4 and four bytes.
        if (nVersion >= kEnfEncodingByteVersion) {
            writer.WriteString(text);
        } else {
            writer.WriteU16(static_cast<std::uint16_t>(std::strlen(text)));
            writer.WriteRaw(text, static_cast<int>(std::strlen(text)));
        }
    }
    writer.WriteU32(0x13);
    writer.WriteI32(1);
    writer.WriteU8(0);
    if (nVersion >= 521) {
        // No count is written before the entries, so the caller has to pass one for each of the
        // four voices of a staff.
        for (const VoiceEntry& v : voices) {
            writer.WriteU32(v.port);
            writer.WriteU8(static_cast<std::uint8_t>(v.channel));
            writer.WriteU8(static_cast<std::uint8_t>(v.fixed));
            writer.WriteI32(v.transposition);
            writer.WriteU8(static_cast<std::uint8_t>(v.program));
            if (nVersion >= 527) {
                // From 527 to 529 volume and pan are two plain bytes. Later versions write a
                // presence byte first and then only the values that are set.
                if (nVersion < 530) {
                    writer.WriteU8(static_cast<std::uint8_t>(v.volume));
                    writer.WriteU8(static_cast<std::uint8_t>(v.pan));
                } else {
                    // Bit 1 announces a volume and bit 2 a pan. A volume of 90 without a pan gives
                    // the byte 1 followed by 90; with neither, the byte 0 stands alone.
                    writer.WriteU8(static_cast<std::uint8_t>((v.volume >= 0 ? 1 : 0) | (v.pan >= 0 ? 2 : 0)));
                    if (v.volume >= 0)
                        writer.WriteU8(static_cast<std::uint8_t>(v.volume));
                    if (v.pan >= 0)
                        writer.WriteU8(static_cast<std::uint8_t>(v.pan));
                }
                writer.WriteU8(static_cast<std::uint8_t>(v.mute));
                writer.WriteU8(static_cast<std::uint8_t>(v.solo));
            }
        }
    }
    // A null table leaves the block out altogether, so a caller that asks for version 576 or later
    // has to pass a table even when it is empty.
    if (nVersion >= 576 && pDrums)
        pDrums->Write(writer);
    // These ids come back as row 1 of the staff's linked ids and the fixed pair 900, 901 as row 2.
    writer.WriteIdList(measures);
    writer.WriteIdList({900, 901});
    writer.EndObject();
    auto reader = EnfStreamReader::FromWriter(writer);
    // The reader chooses its branches by this number, so it must be the version the bytes were
    // laid out for.
    reader->SetVersion(static_cast<std::uint16_t>(nVersion));
    return reader;
}

// Reads exactly one object and hands it to the caller. The model classes are registered first so
// that the factory can create the staff. The result is null when the list is empty or its object
// is no CStaff, which is why callers assert it before use.
std::unique_ptr<CStaff> ReadStaff(EnfStreamReader& reader)
{
    RegisterScoreModelClasses();
    EnfObjectList list;
    EXPECT_TRUE(EnfObjectFactory::ReadObjects(list, reader));
    EXPECT_EQ(list.GetCount(), 1);
    return std::unique_ptr<CStaff>(list.IsEmpty() ? nullptr : dynamic_cast<CStaff*>(list.GetAt(0)));
}

TEST(StaffRecordTest, FieldsAreReadAsTheirVersionStoresThem)
{
    // The four entries are alike: port 3, channel 9, volume 90, pan 20, muted and not solo.
    // Transposition 100 and program 255 are the values that must not be applied.
    const std::vector<VoiceEntry> voices(4, VoiceEntry{3, 9, 1, 100, 255, 90, 20, 1, 0});
    DrumSetTable drums;
    // One note is enough to tell this table from an empty one.
    drums.SetNote(2, DrumSetTable::kFirstPosition + 3, 51);

    {
        SCOPED_TRACE("version 520: no voice entries");
        // Version 520 lies just below the first one with voice entries, so StaffRecord drops the
        // voices passed here and the staff ends up without instruments.
        auto reader = StaffRecord(520, voices, nullptr, {10, 11, 12});
        auto staff = ReadStaff(*reader);
        ASSERT_TRUE(staff);
        for (int v = 0; v < kStaffVoiceCount; ++v)
            EXPECT_EQ(staff->GetVoiceInstrument(v), nullptr);
        EXPECT_STREQ(staff->GetOwnName(), "Solo");
        EXPECT_EQ(staff->GetMeasureCount(), 3);
        // The rows come after the names and flags, so reading these exact ids also shows that the
        // earlier fields were taken at their proper width.
        EXPECT_EQ(staff->GetLinkedIdRows()[1], (std::vector<std::uint32_t>{10, 11, 12}));
        EXPECT_EQ(staff->GetLinkedIdRows()[2], (std::vector<std::uint32_t>{900, 901}));
    }
    {
        SCOPED_TRACE("version 528: volume and pan without a presence byte");
        auto reader = StaffRecord(528, voices, nullptr, {10});
        auto staff = ReadStaff(*reader);
        ASSERT_TRUE(staff);
        // Voice 2 is read after two other entries. A wrong entry length for this version would
        // shift its fields and fail the checks below.
        CMidiInstrument* pInstrument = staff->GetVoiceInstrument(2);
        ASSERT_NE(pInstrument, nullptr);
        EXPECT_EQ(pInstrument->GetVolume(), 90);
        EXPECT_EQ(pInstrument->GetPan(), 20);
        EXPECT_TRUE(pInstrument->IsVolumeSet());
        EXPECT_EQ(pInstrument->GetPort(), 3);
        EXPECT_EQ(pInstrument->GetChannel(), 9);
        EXPECT_TRUE(pInstrument->GetOwnMute());
        EXPECT_FALSE(pInstrument->HasOwnProgram()) << "255 is not applied";
        EXPECT_FALSE(pInstrument->HasOwnTransposition()) << "100 is not applied";
        EXPECT_EQ(staff->GetLinkedIdRows()[1], std::vector<std::uint32_t>{10});
    }
    {
        SCOPED_TRACE("version 575: the drum sets of the reader");
        auto reader = StaffRecord(575, voices, nullptr, {10});
        // Version 575 stores no drum sets in the staff, so the staff takes those of the reader.
        // They have to be set before the staff is read.
        reader->GetDrumSets() = drums;
        auto staff = ReadStaff(*reader);
        ASSERT_TRUE(staff);
        EXPECT_EQ(staff->GetDrumSets(), drums);
    }
    {
        SCOPED_TRACE("version 576: the staff's own drum sets");
        // Here the reader's own table is left alone, so the note can only come from the record.
        auto reader = StaffRecord(576, voices, &drums, {10});
        auto staff = ReadStaff(*reader);
        ASSERT_TRUE(staff);
        EXPECT_EQ(staff->GetDrumSets(), drums);
        EXPECT_EQ(staff->GetVoiceInstrument(0)->GetVolume(), 90);
    }
}

TEST(StaffRecordTest, AVoicePortOutsideTheOutputPortsIsTakenAsPortZero)
{
    std::vector<VoiceEntry> voices(4);
    // Ports 0 to 31 are kept: 31 is the last one and 32 the first to become 0. The largest 32-bit
    // value checks that it does not pass the range test as a negative number.
    voices[0].port = 31;
    voices[1].port = 32;
    voices[2].port = 0xFFFFFFFF;
    voices[3].port = 7;
    // An empty table, but it still has to be passed, because the layout of version 586 contains
    // the drum set block.
    const DrumSetTable drums;
    auto reader = StaffRecord(586, voices, &drums, {});
    auto staff = ReadStaff(*reader);
    ASSERT_TRUE(staff);
    const int expected[] = {31, 0, 0, 7};
    for (int v = 0; v < kStaffVoiceCount; ++v)
        EXPECT_EQ(staff->GetVoiceInstrument(v)->GetPort(), expected[v]) << "voice " << v;
}

TEST(StaffRecordTest, TheWriterStoresTheCurrentLayoutAndReadsBack)
{
    TestScoreDocument doc;
    doc.Score().SetInstrumentTemplates(FluteAndOboe());
    CPart* pPart = MakePart(doc, 1, 2);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    pStaff->SetNames(nullptr, "Solo", "S");
    pStaff->ApplyBracketing(0x117);
    pStaff->ApplyTemplate(nullptr, 1);
    CMidiInstrument* pInstrument = pStaff->GetInstrument(1, nullptr);
    pInstrument->SetPort(4);
    pInstrument->SetProgram(12);
    // Only the pan is set and the volume is left alone, so the record has to keep the two apart:
    // after reading, pan is set and volume is not.
    pInstrument->SetPan(30);
    DrumSetTable drums;
    drums.SetNote(5, DrumSetTable::kLastPosition, 60);
    pStaff->SetDrumSets(drums);

    EnfStreamWriter writer;
    pStaff->WriteEnf(writer, false);
    // No version is set on this reader, because the bytes are those of the current writer and not
    // of an older layout.
    auto reader = EnfStreamReader::FromWriter(writer);
    auto copy = ReadStaff(*reader);
    ASSERT_TRUE(copy);
    EXPECT_STREQ(copy->GetOwnName(), "Solo");
    EXPECT_STREQ(copy->GetOwnShortName(), "S");
    EXPECT_EQ(copy->GetGroupingFlags(), 0x117u);
    EXPECT_EQ(copy->GetTemplateIndex(), 1);
    EXPECT_EQ(copy->GetDrumSets(), drums);
    // Row 0 holds the id of the part and row 1 the ids of the measures in bar order. The copy has
    // only ids so far, since nothing has resolved them.
    EXPECT_EQ(copy->GetLinkedIdRows()[0], std::vector<std::uint32_t>{pPart->GetId()});
    EXPECT_EQ(copy->GetLinkedIdRows()[1],
              (std::vector<std::uint32_t>{pStaff->GetMeasure(0)->GetId(), pStaff->GetMeasure(1)->GetId()}));
    CMidiInstrument* pRead = copy->GetVoiceInstrument(1);
    EXPECT_EQ(pRead->GetPort(), 4);
    EXPECT_EQ(pRead->GetOwnProgram(), 12);
    EXPECT_TRUE(pRead->IsPanSet());
    EXPECT_EQ(pRead->GetPan(), 30);
    EXPECT_FALSE(pRead->IsVolumeSet());
}

// --- grouping, ossia staves and instruments ------------------------------------------------------

TEST(StaffGroupingTest, BracesGroupTheStavesBetweenTheirFirstAndLastStaff)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 4, 1);
    CSystemManager* pManager = pPart->GetManager();
    // Staves 0 to 2 share the bit 0x100, which staff 3 lacks. Staff 0 adds 0x200 and staff 2 adds
    // 0x400, and these two turn out to be the ends of the group.
    const std::uint32_t flags[] = {0x307, 0x107, 0x507, 0x7};
    for (int s = 0; s < 4; ++s)
        pManager->GetStaff(s)->ApplyBracketing(flags[s]);
    struct Case
    {
        int from, to;
        bool grouped;
    } cases[] = {{0, 2, true}, {2, 0, true}, {1, 1, true}, {0, 3, false}, {3, 0, false}, {1, 2, true}, {2, 3, false}};
    // The order of the two staves does not matter: 0 with 2 and 2 with 0 both hold. Staff 1 has
    // neither end bit and is grouped by lying between them, while staff 3 is outside from either
    // side.
    for (const Case& c : cases) {
        EXPECT_EQ(pManager->GetStaff(c.from)->IsGroupedWith(pManager->GetStaff(c.to)), c.grouped)
            << c.from << " with " << c.to;
    }
}

TEST(StaffOssiaTest, OssiaStavesAreCountedAndMadeNextToTheirStaff)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 2);
    CSystemManager* pManager = pPart->GetManager();
    CStaff* pStaff = pManager->GetStaff(0);
    // The index may equal the present count, which makes a new staff at the end of that side. With
    // no ossia below yet, 0 creates the first; after that, 1 would create the next and 2 leaves a
    // gap and gives null.
    CStaff* pBelow0 = pStaff->GetOrCreateOssiaBelow(nullptr, 0, pStaff);
    ASSERT_NE(pBelow0, nullptr);
    EXPECT_EQ(pStaff->GetOrCreateOssiaBelow(nullptr, 2, pStaff), nullptr) << "n above the count";
    CStaff* pBelow1 = pStaff->GetOrCreateOssiaBelow(nullptr, 1, pStaff);
    CStaff* pAbove0 = pStaff->GetOrCreateOssiaAbove(nullptr, 0, pStaff);
    // Indexes above run downwards from the top, so number 1 is placed between number 0 and the
    // staff. Below they run downwards as well, and a higher index is farther from the staff.
    CStaff* pAbove1 = pStaff->GetOrCreateOssiaAbove(nullptr, 1, pStaff);
    EXPECT_EQ(pManager->GetStaves(), (std::vector<CStaff*>{pAbove0, pAbove1, pStaff, pBelow0, pBelow1}));
    EXPECT_EQ(pStaff->CountOssiasAbove(), 2);
    EXPECT_EQ(pStaff->CountOssiasBelow(), 2);
    EXPECT_EQ(pStaff->GetOssiaAbove(0), pAbove0) << "counted from the topmost";
    EXPECT_EQ(pStaff->GetOssiaBelow(1), pBelow1);
    // The index exists already, so the staff made earlier is returned and the count stays at 2.
    EXPECT_EQ(pStaff->GetOrCreateOssiaBelow(nullptr, 0, pStaff), pBelow0);
    // An ossia staff is left out of the numbering of regular staves and answers -1; it also counts
    // no ossias of its own.
    EXPECT_EQ(pBelow0->GetRegularIndex(), -1);
    EXPECT_EQ(pBelow0->CountOssiasBelow(), 0);
    EXPECT_GRID_SOUND(pPart);
}

TEST(StaffDeleteTest, DeletingARegularStaffTakesItsOssiasAndUndoRestoresFlagsAndDrumSets)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 2, 2);
    CSystemManager* pManager = pPart->GetManager();
    CStaff* pStaff = pManager->GetStaff(0);
    CStaff* pAbove = pStaff->GetOrCreateOssiaAbove(nullptr, 0, pStaff);
    pStaff->GetOrCreateOssiaBelow(nullptr, 0, pStaff);
    DrumSetTable drums;
    drums.SetNote(1, DrumSetTable::kFirstPosition, 35);
    pStaff->SetDrumSets(drums);
    pStaff->ApplyBracketing(0x13);
    pAbove->ApplyBracketing(0x11);
    // Taken before the deletion, because the deleted staves must not be used afterwards and the
    // restored ones are recognised by id. The order is the ossia above, the staff, the ossia below
    // and the second regular staff.
    const std::vector<std::uint32_t> ids = [&] {
        std::vector<std::uint32_t> v;
        for (CStaff* p : pManager->GetStaves())
            v.push_back(p->GetId());
        return v;
    }();
    ASSERT_EQ(ids.size(), 4u);

    EditTransaction& t = doc.Transaction();
    t.Begin(0);
    pStaff->Delete(&t);
    t.End();
    ASSERT_EQ(pManager->GetStaffCount(), 1);
    // Of the four staves only the last, a regular one, remains and moves up to index 0.
    EXPECT_EQ(pManager->GetStaff(0)->GetId(), ids[3]);
    EXPECT_GRID_SOUND(pPart);

    doc.History().Undo();
    ASSERT_EQ(pManager->GetStaffCount(), 4);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(pManager->GetStaff(s)->GetId(), ids[static_cast<std::size_t>(s)]);
    // The staff is back at index 1, behind its ossia above, and is fetched anew instead of using
    // pStaff.
    CStaff* pBack = pManager->GetStaff(1);
    EXPECT_EQ(pBack->GetDrumSets(), drums);
    EXPECT_EQ(pBack->GetGroupingFlags(), 0x13u);
    // The ossia had flags different from its staff's, so a mix-up between the two during the undo
    // would show here.
    EXPECT_EQ(pManager->GetStaff(0)->GetGroupingFlags(), 0x11u);
    EXPECT_EQ(pManager->GetStaff(0)->GetOssiaKind(), OSSIA_ABOVE);
    EXPECT_EQ(pManager->GetStaff(2)->GetOssiaKind(), OSSIA_BELOW);
    EXPECT_GRID_SOUND(pPart);
}

TEST(StaffInstrumentTest, APercussionStaffAnswersTheDocumentsPercussionInstrumentForEveryVoice)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 1);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    // Remembered before the clef is added, to show later that the voices still have the same
    // instruments.
    CMidiInstrument* own[kStaffVoiceCount];
    for (int v = 0; v < kStaffVoiceCount; ++v) {
        own[v] = pStaff->GetVoiceInstrument(v);
        ASSERT_NE(own[v], nullptr) << "the staff made its four voices";
        EXPECT_EQ(own[v]->GetStaff(), static_cast<IMidiScoreStaff*>(pStaff));
        EXPECT_TRUE(doc.Instruments().Contains(own[v]));
    }
    AddNewClef(pStaff->GetMeasure(0), 0, ++doc.Counter())->ApplyKind(kClefPercussion);
    // The new clef was added directly, so the staff is told to look at its clefs again before it
    // is asked whether it is a percussion staff.
    pStaff->UpdateClefs();
    ASSERT_TRUE(pStaff->IsPercussion());
    CMidiInstrument* pPercussion = doc.Instruments().GetPercussionInstrument();
    for (int v = 0; v < kStaffVoiceCount; ++v) {
        // The two getters part here: GetInstrument gives the document's shared percussion
        // instrument for each voice, while GetVoiceInstrument still gives the voice's own one.
        EXPECT_EQ(pStaff->GetInstrument(v, nullptr), pPercussion);
        EXPECT_EQ(pStaff->GetVoiceInstrument(v), own[v]);
    }
}

TEST(StaffInstrumentTest, AVoiceProgramEqualToTheTemplateFollowsTheStaff)
{
    TestScoreDocument doc;
    doc.Score().SetInstrumentTemplates(FluteAndOboe());
    CPart* pPart = MakePart(doc, 1, 1);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    EditTransaction& t = doc.Transaction();
    t.Begin(0);
    // Template 0 has program 73. The 40 differs and becomes the voice's own program; the 73 for
    // voice 2 is the same and is not stored as its own.
    pStaff->ChangeVoiceInstrument(&t, 1, 40);
    pStaff->ChangeVoiceInstrument(&t, 2, 73);
    t.End();
    EXPECT_EQ(pStaff->GetVoiceProgram(1), 40);
    EXPECT_FALSE(pStaff->VoiceFollowsStaff(1));
    EXPECT_TRUE(pStaff->VoiceFollowsStaff(2)) << "the template's program is stored as following the staff";
    // The voice stores no program, so this 73 is the one of the template.
    EXPECT_EQ(pStaff->GetVoiceProgram(2), 73);
    doc.History().Undo();
    EXPECT_TRUE(pStaff->VoiceFollowsStaff(1));
}

} // namespace

namespace stafflinkrows {

using namespace bv;

// Resolving a staff's rows in one go places the measures and lists the long
// elements as linking each id does: a measure at the first slot of its id,
// each element once, ids of other kinds or unknown ones skipped.
TEST(StaffLinkRows, ResolvingTheRowsGivesWhatLinkingEachIdGives)
{
    // The staff goes first: it deletes the elements it lists and lets go of
    // the measures.
    struct Linked {
        std::vector<std::unique_ptr<CMeasure>> measures;
        // Plain pointers, because the staff deletes the elements it lists. Each id from 50 to 52
        // must therefore appear in a row, or its element would never be freed.
        std::vector<CLongChunkData*> elements;
        EnfIdMap map;
        // Has to stay the last member: members are destroyed in reverse order, and the staff needs
        // its measures and elements alive when it goes.
        std::unique_ptr<CStaff> pStaff = std::make_unique<CStaff>(900);
    };
    auto make = []() {
        auto pLinked = std::make_unique<Linked>();
        pLinked->pStaff->EnsureLinkRows();
        // Mixes the cases on purpose: 10 and 11 are repeated, 51 is an element among measures, and
        // 99 is in no map. The next row does the same with 12 among the elements.
        pLinked->pStaff->LinkedIdRow(1) = {10, 11, 10, 12, 51, 13, 11, 99};
        pLinked->pStaff->LinkedIdRow(2) = {50, 51, 50, 52, 12, 99, 52};
        for (std::uint32_t nId = 10; nId < 14; ++nId) {
            pLinked->measures.push_back(std::make_unique<CMeasure>(nId));
            pLinked->map.emplace(nId, pLinked->measures.back().get());
        }
        for (std::uint32_t nId = 50; nId < 53; ++nId) {
            pLinked->elements.push_back(new scoretest::InertLongData(EnfTag("tie-"), nId));
            pLinked->map.emplace(nId, pLinked->elements.back());
        }
        return pLinked;
    };
    // Flattens the result into one list for comparison: the measure slots with 0 for an empty one,
    // then 0xFFFF as a divider, then the elements in their listed order.
    auto placed = [](const Linked& linked) {
        std::vector<std::uint32_t> ids;
        for (int i = 0; i < linked.pStaff->GetMeasureCount(); ++i)
            ids.push_back(linked.pStaff->GetMeasure(i) ? linked.pStaff->GetMeasure(i)->GetId() : 0);
        ids.push_back(0xFFFF);
        for (const CLongChunkData* pData : linked.pStaff->GetLongChunks())
            ids.push_back(pData->GetId());
        return ids;
    };
    auto resolved = make();
    resolved->pStaff->ResolveIds(resolved->map);
    auto oneByOne = make();
    // Walks a copy of the rows, so the loop does not depend on what Link does to the staff
    // meanwhile.
    for (const auto& row : std::vector<CScoreObject::IdRow>(oneByOne->pStaff->GetLinkedIdRows())) {
        for (const std::uint32_t nId : row) {
            const auto it = oneByOne->map.find(nId);
            if (it != oneByOne->map.end())
                oneByOne->pStaff->Link(it->second);
        }
    }
    EXPECT_EQ(placed(*resolved), placed(*oneByOne));
    // Slots 2 and 4 are empty: 10 already sits in slot 0, and 51 is no measure. The trailing 11
    // and 99 place nothing and add no slots, which leaves six. Element 51 comes first because row
    // 1 is handled before row 2.
    EXPECT_EQ(placed(*resolved), (std::vector<std::uint32_t>{10, 11, 0, 12, 0, 13, 0xFFFF, 51, 50, 52}));
    for (Linked* pLinked : {resolved.get(), oneByOne.get()}) {
        // Both ways must also set the link back from measure and element to the staff, which the
        // id lists above do not show.
        EXPECT_EQ(pLinked->measures[0]->GetStaff(), pLinked->pStaff.get());
        for (CLongChunkData* pData : pLinked->elements)
            EXPECT_EQ(pData->GetStaff(), pLinked->pStaff.get());
    }
}

} // namespace stafflinkrows
