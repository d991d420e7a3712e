// Hairpins and textual crescendo lines: default and stored levels with their
// velocities, the covered stems and the MIDI crescendo handed to the seam,
// the aperture handles and drag, what the pieces draw, deletion with undo,
// pasting and the hidden copy on the other staff of a brace.
#include "StemNoteSupport.h"

#include "MIDI/MidiNoteGroup.h"
#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/SystemManager.h"

namespace hairpintest {

using namespace bv;

// Stands in for the MIDI crescendo: counts what the element asks of it.
class RecordingCrescendo : public CMidiNoteGroup
{
public:
    // The counter goes up here and down in the destructor, so its value is the number of groups
    // alive. A test can read it after the group itself is gone.
    explicit RecordingCrescendo(std::shared_ptr<int> pAlive)
        : CMidiNoteGroup(MIDIGROUP_CRESCENDO, 0), m_pAlive(std::move(pAlive))
    {
        ++*m_pAlive;
    }
    ~RecordingCrescendo() override { --*m_pAlive; }
    void Render(CMidiMeasure*) override {}
    void QueueMeasures() override { ++queued; }
    void QueueAffectedMeasures(CMidiMeasure*) override { ++affected; }

    // Running totals that nothing resets. A test notes the value before an action and checks the
    // difference.
    int queued = 0;
    int affected = 0;

private:
    // Shared, since the score (and its elements) outlive the fixture's members.
    std::shared_ptr<int> m_pAlive;
};

// An application whose level options hold the given per-cent values.
class ScopedLevelOptions
{
public:
    // The options are registered first and the application pointer is switched last, so code that
    // asks the global application finds all four values present.
    ScopedLevelOptions(int nCrescendoStart, int nCrescendoEnd, int nDecrescendoStart, int nDecrescendoEnd)
    {
        m_owner.CreateOptionSet(false);
        m_owner.RegisterInt(kOptionCrescendoStart, false, nCrescendoStart);
        m_owner.RegisterInt(kOptionCrescendoEnd, false, nCrescendoEnd);
        m_owner.RegisterInt(kOptionDecrescendoStart, false, nDecrescendoStart);
        m_owner.RegisterInt(kOptionDecrescendoEnd, false, nDecrescendoEnd);
        m_pOld = GetGlobalApp();
        // The accessor returns a reference, so the pointer itself can be replaced. The old one was
        // kept just before and is put back by the destructor.
        GetGlobalApp() = &m_owner;
    }
    ~ScopedLevelOptions() { GetGlobalApp() = m_pOld; }
    // A copy would also restore the global pointer when it is destroyed, possibly while the first
    // object is still in use, so copying is ruled out.
    ScopedLevelOptions(const ScopedLevelOptions&) = delete;
    ScopedLevelOptions& operator=(const ScopedLevelOptions&) = delete;

private:
    IPropertiesOwner m_owner;
    IPropertiesOwner* m_pOld = nullptr;
};

// What the pieces hand to the drawing primitives of long dynamics.
class DynamicDrawContext : public chunktest::RecordingDrawContext
{
public:
    // One shape for three kinds of call. Fields that a call does not supply are filled with false
    // or an empty text, and a call with a single height stores it as both upper and lower.
    struct Piece
    {
        std::string what;
        int elementStart, left, right, elementEnd;
        bool crescendo;
        bool line;
        std::string text;
        int upper, lower;
    };

    void DrawCrescendoText(int, int finePosition, bool crescendo, int, bool showLine, int elementStart,
                           int segmentLeft, int segmentRight, int elementEnd) override
    {
        pieces.push_back({"word", elementStart, segmentLeft, segmentRight, elementEnd, crescendo, showLine, {},
                          finePosition, finePosition});
    }
    // This call carries no direction, so false is recorded; it says nothing about whether the
    // element rises or falls.
    void DrawDynamicText(int, int finePosition, const CString& text, int, bool showLine, int elementStart,
                         int segmentLeft, int segmentRight, int elementEnd) override
    {
        pieces.push_back({"text", elementStart, segmentLeft, segmentRight, elementEnd, false, showLine,
                          text.GetString(), finePosition, finePosition});
    }
    void DrawHairpin(int elementStart, int segmentLeft, int segmentRight, int elementEnd, bool crescendo, int upper,
                     int lower) override
    {
        pieces.push_back(
            {"wedge", elementStart, segmentLeft, segmentRight, elementEnd, crescendo, false, {}, upper, lower});
    }

    std::vector<Piece> pieces;
};

class HairpinTest : public stemtest::StemScore
{
protected:
    // The factory captures the shared counter by value and not the fixture. Groups that are
    // destroyed late, with the score, can therefore still count down.
    void SetUp() override
    {
        StemScore::SetUp();
        m_previousFactory = SetMidiCrescendoFactory(
            [pAlive = m_pGroupsAlive](CDynamicCommonChunkData*) { return new RecordingCrescendo(pAlive); });
    }
    void TearDown() override
    {
        // The former factory goes back in before the base fixture is taken down, so no later test
        // gets recording groups by accident.
        SetMidiCrescendoFactory(std::move(m_previousFactory));
        StemScore::TearDown();
    }

    CStaff* Staff(int n = 0) const { return m_pPart->GetManager()->GetStaff(n); }

    // A row of three bars whose left edge is at 1000 and not at 0, so a conversion from view x to
    // position that forgets the row's origin gives a wrong result.
    std::unique_ptr<StaffRowLayout> MakeRow(int nStaff = 0)
    {
        auto pRow = std::make_unique<StaffRowLayout>(Staff(nStaff), nullptr, RowPools{});
        for (int b = 0; b < 3; ++b)
            pRow->AddMeasure(Measure(b, nStaff));
        pRow->SetExtent(CRect(1000, 0, 1000 + 3 * chunktest::kBarWidth, 100));
        return pRow;
    }

    // The element's record and its anchors' records.
    static chunktest::Bytes Records(CLongChunkData* pData)
    {
        EnfStreamWriter writer;
        pData->WriteChunk(writer, false);
        pData->GetBeginAnchor()->WriteChunk(writer, false);
        pData->GetEndAnchor()->WriteChunk(writer, false);
        return chunktest::Bytes(writer.GetData(), writer.GetData() + writer.GetSize());
    }

    // Null if the element has no group or one of another class.
    static RecordingCrescendo* GroupOf(const CDynamicCommonChunkData* pData)
    {
        return dynamic_cast<RecordingCrescendo*>(pData->GetMidiCrescendo());
    }

    // Sets the velocity directly on the note, without undo. The velocity of the first covered note
    // is what the level tests scale.
    CStemChunk* StemWithNote(int nBar, std::int32_t nPosition, int nSlot, int nVelocity)
    {
        CStemChunk* pStem = Stem(Event(nBar, 0, nPosition), 4, nSlot);
        CNoteChunk* pNote = Note(pStem, stemtest::Own(4));
        pNote->SetVelocity(nullptr, nVelocity);
        return pStem;
    }

    std::shared_ptr<int> m_pGroupsAlive = std::make_shared<int>(0);
    MidiCrescendoFactory m_previousFactory;
};

// --- levels ---------------------------------------------------------------------------------------------------------

TEST_F(HairpinTest, NewElementsTakeTheirLevelsFromTheOptionsAndTheirFamilysTags)
{
    struct Case
    {
        bool hairpin;
        int kind;
        int begin, end;
        int pitch;
        const char* dataTag;
        const char* pieceTag;
    };
    // Kind 1 rises from 700 to 1300 per mille and kind 2 runs the other way. The two families
    // differ in their tags and in height: a wedge lies 0x300, or 768 units, above a word.
    const Case defaults[] = {
        {false, 1, 700, 1300, 0x8801000, "cre-", "cre~"},
        {false, 2, 1300, 700, 0x8801000, "cre-", "cre~"},
        {true, 1, 700, 1300, 0x8801300, "dyn-", "dyn~"},
        {true, 2, 1300, 700, 0x8801300, "dyn-", "dyn~"},
    };
    for (const Case& c : defaults) {
        // The cast gives both branches the common base type; the two family classes are different
        // types, and the conditional needs one result type.
        const CDynamicCommonChunkData::ChunkTypes& types =
            c.hairpin ? static_cast<const CDynamicCommonChunkData::ChunkTypes&>(CHairpinTypes::Instance())
                      : CCrescendoTypes::Instance();
        CDynamicCommonChunkData* pData = InsertDynamicElement(nullptr, Measure(0), 0, Measure(1), 0, types, c.kind);
        ASSERT_NE(pData, nullptr);
        auto* pRelative = dynamic_cast<CRelativeDynamicChunkData*>(pData);
        EXPECT_EQ(pRelative->GetBeginPermill(), c.begin) << c.dataTag << c.kind;
        EXPECT_EQ(pRelative->GetEndPermill(), c.end) << c.dataTag << c.kind;
        EXPECT_EQ(pData->GetBasePitch(), c.pitch);
        EXPECT_EQ(pData->GetVoice(), -1);
        EXPECT_EQ(pData->GetTag(), EnfTag(c.dataTag));
        EXPECT_EQ(pData->GetBeginAnchor()->GetTag(), pData->GetTypes().GetBeginTag());
        ASSERT_EQ(pData->GetPieces().size(), 2u);
        EXPECT_EQ(pData->GetPieces()[0]->GetTag(), EnfTag(c.pieceTag));
        // Removes the element without undo, so each default is checked on an otherwise empty
        // staff.
        pData->Delete(nullptr, 0);
    }
    // One shared list per family.
    EXPECT_EQ(&CHairpinTypes::Instance(), &CHairpinTypes::Instance());
    EXPECT_EQ(CHairpinTypes::Instance().GetEndTag(), EnfTag("dyn]"));
    EXPECT_EQ(CCrescendoTypes::Instance().GetPieceTag(), EnfTag("cre~"));

    // The options are given in per cent and stored in per mille, so 50 becomes 500. Kind 1 takes
    // the first pair and kind 2 the second. They must be in place before the elements are
    // inserted.
    ScopedLevelOptions options(50, 150, 120, 40);
    CHairpinChunkData* pCrescendo = InsertHairpin(nullptr, Measure(0), 0, Measure(0), 100, 1);
    CCrescendoChunkData* pDecrescendo = InsertCrescendo(nullptr, Measure(0), 0, Measure(0), 100, 2);
    EXPECT_EQ(pCrescendo->GetBeginPermill(), 500);
    EXPECT_EQ(pCrescendo->GetEndPermill(), 1500);
    EXPECT_EQ(pDecrescendo->GetBeginPermill(), 1200);
    EXPECT_EQ(pDecrescendo->GetEndPermill(), 400);
}

TEST_F(HairpinTest, StoredVelocitiesAndMissingFieldsOfOlderFilesAreRead)
{
    struct Case
    {
        const char* tag;
        int version;
        int voice;
        int begin, end;
        const char* name;
    };
    // The rows stand on both sides of each change in the format: a voice from 524, a name from 577
    // and 16-bit levels from 586. A missing voice is read as -1 and a missing name as empty.
    const Case cases[] = {
        {"dyn-", 586, 2, 1000, 1494, ""},     {"dyn-", 585, 2, 1000, 1494, ""},
        {"dyn-", 523, -1, 1000, 1494, ""},    {"cre-", 586, 3, 600, 1400, "cresc. poco"},
        {"cre-", 577, 3, 1000, 1494, "cresc. poco"}, {"cre-", 576, 3, 1000, 1494, ""},
        {"cre-", 523, -1, 1000, 1494, ""},
    };
    for (const Case& c : cases) {
        const bool bHairpin = std::string(c.tag) == "dyn-";
        // Builds a record as a file of the given version would hold it. The fields are written in
        // reading order, and each version check leaves out what that version did not have.
        const chunktest::Bytes bytes = chunktest::MakeRecord(c.tag, 50, [&](EnfStreamWriter& w) {
            w.WriteU32(7);
            w.WriteU32(51);
            w.WriteU32(52);
            // This byte is the hidden flag that IsHidden reports below.
            w.WriteU8(1);
            if (c.version >= 524)
                w.WriteI8(static_cast<std::int8_t>(c.voice));
            w.WriteI32(2);
            w.WriteI32(0x8801234);
            if (c.version >= 586) {
                w.WriteU16(static_cast<std::uint16_t>(c.begin));
                w.WriteU16(static_cast<std::uint16_t>(c.end));
            } else {
                // Velocities: 85 is the whole level.
                w.WriteU8(85);
                // The old form holds velocities, and the reader turns them into levels relative to
                // 85. So 127 becomes 127 x 1000 / 85 = 1494 with the fraction dropped, and the 85
                // before it becomes 1000.
                w.WriteU8(127);
            }
            if (bHairpin) {
                w.WriteI32(700);
            } else if (c.version >= 583) {
                w.WriteString(CString("cresc. poco"));
            } else if (c.version >= 577) {
                // Before 583 a string has no encoding byte.
                const std::string text = "cresc. poco";
                w.WriteU16(static_cast<std::uint16_t>(text.size()));
                for (char ch : text)
                    w.WriteU8(static_cast<std::uint8_t>(ch));
            }
        });
        // The version is passed from outside, since the bytes alone do not tell which fields are
        // present. Reading with the wrong one would shift everything after the first difference.
        auto objects = chunktest::ReadRecords(bytes, c.version);
        ASSERT_EQ(objects.size(), 1u) << c.tag << c.version;
        auto* pData = dynamic_cast<CRelativeDynamicChunkData*>(objects[0].get());
        ASSERT_NE(pData, nullptr);
        EXPECT_EQ(pData->GetVoice(), c.voice) << c.tag << c.version;
        EXPECT_EQ(pData->GetKind(), 2);
        EXPECT_EQ(pData->GetBasePitch(), 0x8801234) << c.tag << c.version;
        EXPECT_TRUE(pData->IsHidden());
        EXPECT_EQ(pData->GetBeginPermill(), c.begin) << c.tag << c.version;
        EXPECT_EQ(pData->GetEndPermill(), c.end) << c.tag << c.version;
        if (bHairpin) {
            EXPECT_EQ(pData->GetProperty0(), 700) << c.version;
        } else {
            EXPECT_EQ(std::string(pData->GetUncommonName().GetString()), c.name) << c.version;
        }

        // Written again in the current form: the levels as 16-bit per mille
        // after the common body, the voice, the kind and the height.
        EnfStreamWriter writer;
        pData->WriteChunk(writer, false);
        const chunktest::Bytes written(writer.GetData(), writer.GetData() + writer.GetSize());
        // Gives offset 32. The 10 bytes are the part in front of the body, followed by 13 of
        // common body, one of voice and four each of kind and height.
        const std::size_t nLevels = 10 + 13 + 1 + 4 + 4;
        ASSERT_GT(written.size(), nLevels + 4);
        // The high byte comes first: 1494 is stored as 5 and 214, and 5 x 256 + 214 gives it back.
        EXPECT_EQ(written[nLevels] * 256 + written[nLevels + 1], c.begin);
        EXPECT_EQ(written[nLevels + 2] * 256 + written[nLevels + 3], c.end);
        // Read as version 586 whatever version the case began with, because writing uses the
        // current form. A level converted once must not be converted again.
        auto again = chunktest::ReadRecords(written, 586);
        auto* pAgain = dynamic_cast<CRelativeDynamicChunkData*>(again[0].get());
        ASSERT_NE(pAgain, nullptr);
        EXPECT_EQ(pAgain->GetEndPermill(), c.end);
        EXPECT_EQ(pAgain->GetUncommonName(), pData->GetUncommonName());
        EXPECT_EQ(pAgain->GetProperty0(), pData->GetProperty0());
    }
}

TEST_F(HairpinTest, VelocitiesScaleTheFirstMemberNoteOrEightyFive)
{
    CHairpinChunkData* pData = InsertHairpin(nullptr, Measure(0), 0, Measure(1), 32000, 1);
    ASSERT_NE(pData, nullptr);
    // A member without notes gives no base.
    Stem(Event(0, 0, 4000), 4, 0);
    // The stem was added after the hairpin, so the pieces are rebuilt to make the element collect
    // its members anew.
    pData->RebuildPieces();
    EXPECT_EQ(pData->GetMembers().size(), 1u);
    // With base 85 the start is (700 x 85 + 500) / 1000 = 60 and the end (1300 x 85 + 500) / 1000
    // = 111. The 500 makes the integer division round to the nearest value.
    EXPECT_EQ(pData->GetBeginVelocity(), 60);
    EXPECT_EQ(pData->GetEndVelocity(), 111);

    // The first member, in bar 0, still has no note. The base must come from the first member that
    // has one, here 100 from bar 1.
    StemWithNote(1, 8000, 0, 100);
    pData->RebuildPieces();
    struct Case
    {
        int begin, end;
        int beginVelocity, endVelocity;
    };
    const Case cases[] = {
        {700, 1300, 70, 127},  // 130 is clamped
        {1000, 1000, 100, 100},
        {0, 65535, 0, 127},
        {5, 4, 1, 0},  // (5 x 100 + 500) / 1000 rounds up, 4 does not
    };
    for (const Case& c : cases) {
        // The levels themselves are stored unclamped; the limit of 127 applies when a velocity is
        // worked out. Thus 65535, the largest 16-bit level, gives 6554 before the limit.
        pData->SetBeginPermill(c.begin);
        pData->SetEndPermill(c.end);
        EXPECT_EQ(pData->GetBeginVelocity(), c.beginVelocity) << c.begin;
        EXPECT_EQ(pData->GetEndVelocity(), c.endVelocity) << c.end;
    }
}

// --- members and the MIDI crescendo ---------------------------------------------------------------------------------

TEST_F(HairpinTest, TheElementCoversTheStemsOfItsVoiceBetweenItsAnchors)
{
    // Three stems lie between the anchors, two of them on one event in different voices. One stem
    // lies before position 1000 of bar 0 and one after 16000 of bar 1.
    CStemChunk* pVoice0 = StemWithNote(0, 8000, 0, 80);
    CVerticalEventChunk* pEvent = pVoice0->GetVerticalEvent();
    CStemChunk* pVoice2 = Stem(pEvent, 4, 2);
    CStemChunk* pLater = StemWithNote(1, 4000, 0, 80);
    CStemChunk* pBefore = StemWithNote(0, 500, 0, 80);
    CStemChunk* pAfter = StemWithNote(1, 20000, 0, 80);

    CCrescendoChunkData* pData = InsertCrescendo(nullptr, Measure(0), 1000, Measure(1), 16000, 1);
    ASSERT_NE(pData, nullptr);
    std::vector<CStemChunk*> stems;
    pData->GetMemberStems(stems);
    // The voice is still the default -1, which covers every voice. The members come in order of
    // time and, on one event, in order of their voice slot.
    EXPECT_EQ(stems, (std::vector<CStemChunk*>{pVoice0, pVoice2, pLater}));
    // The stems keep a list of the dynamics that cover them. It has to follow each change of the
    // members, which is why both sides are checked throughout this test.
    EXPECT_EQ(pVoice2->GetDynamics(), std::vector<CLongChunkData*>{pData});
    EXPECT_TRUE(pBefore->GetDynamics().empty());
    EXPECT_TRUE(pAfter->GetDynamics().empty());

    // Voice 2 keeps only the voice-2 stem; the others forget the element.
    pData->ChangeVoice(nullptr, 2);
    stems.clear();
    pData->GetMemberStems(stems);
    EXPECT_EQ(stems, std::vector<CStemChunk*>{pVoice2});
    EXPECT_TRUE(pVoice0->GetDynamics().empty());
    EXPECT_TRUE(pLater->GetDynamics().empty());

    // A voice outside the four slots (a damaged record) covers nothing.
    pData->ChangeVoice(nullptr, 9);
    EXPECT_TRUE(pData->GetMembers().empty());
    EXPECT_TRUE(pVoice2->GetDynamics().empty());
    // Back to a voice that has a stem, so that the deletion below has a link to clear.
    pData->ChangeVoice(nullptr, 2);

    // A line between two anchors with no event between has no members.
    CCrescendoChunkData* pEmpty = InsertCrescendo(nullptr, Measure(2), 1000, Measure(2), 30000, 2);
    EXPECT_TRUE(pEmpty->GetMembers().empty());

    // The stems let go of an element that goes.
    pData->Delete(nullptr, 0);
    EXPECT_TRUE(pVoice2->GetDynamics().empty());
    // Deleting one element must not take the other one on the same staff with it.
    EXPECT_TRUE(Staff()->FindLongChunkData(pEmpty->GetId()) != nullptr);
}

TEST_F(HairpinTest, TheMidiCrescendoIsLinkedQueuedOnChangesAndGoesWithTheElement)
{
    CHairpinChunkData* pData = InsertHairpin(nullptr, Measure(0), 1000, Measure(1), 1000, 1);
    ASSERT_NE(pData, nullptr);
    RecordingCrescendo* pGroup = GroupOf(pData);
    ASSERT_NE(pGroup, nullptr);
    // The link runs both ways: the element finds the group it asks for updates, and the group
    // finds the element whose velocities it reads.
    EXPECT_EQ(pData->GetMidiPartner(), pGroup);
    EXPECT_EQ(pGroup->GetScorePartner(), pData);
    EXPECT_EQ(*m_pGroupsAlive, 1);

    // A stem joining asks for its measure; a level change for all of them.
    StemWithNote(0, 8000, 0, 90);
    pData->RebuildPieces();
    EXPECT_EQ(pGroup->affected, 1);
    // Creating and rebuilding may already have queued measures, so the checks below count from
    // this value.
    const int nQueued = pGroup->queued;
    pData->ChangeBeginEndPermill(nullptr, 400, 1600);
    // One call that changes both levels queues the measures twice.
    EXPECT_EQ(pGroup->queued, nQueued + 2);
    EXPECT_EQ(pData->GetBeginPermill(), 400);
    // What the crescendo reads of its element: the note's 90 scaled.
    auto* pPartner = dynamic_cast<CDynamicCommonChunkData*>(pGroup->GetScorePartner());
    ASSERT_NE(pPartner, nullptr);
    // The start is (400 x 90 + 500) / 1000 = 36. The end would be 144 and is limited to 127.
    EXPECT_EQ(pPartner->GetBeginVelocity(), 36);
    EXPECT_EQ(pPartner->GetEndVelocity(), 127);
    pData->UpdatePerformance();
    EXPECT_EQ(pGroup->queued, nQueued + 3);

    pData->Delete(nullptr, 0);
    // The element's deletion destroys the group as well, so the group pointer must not be used
    // after this.
    EXPECT_EQ(*m_pGroupsAlive, 0);
}

TEST_F(HairpinTest, TheVelocityLaneSeesTheVelocitiesAndTheCoveredEventsOnce)
{
    CStemChunk* pFirst = StemWithNote(0, 16384, 0, 85);
    // A second voice on the same event. The hairpin covers both stems, but the lane must list
    // their event once.
    Stem(pFirst->GetVerticalEvent(), 4, 1);
    CStemChunk* pSecond = StemWithNote(1, 0, 0, 85);
    CHairpinChunkData* pData = InsertHairpin(nullptr, Measure(0), 100, Measure(1), 30000, 1);
    ASSERT_NE(pData, nullptr);
    // The interface is reached from the second piece, yet it reports the velocities and events of
    // the whole hairpin, including the event in the first bar.
    auto* pPiece = dynamic_cast<IHairpinVelocity*>(pData->GetPieces()[1]);
    ASSERT_NE(pPiece, nullptr);
    EXPECT_EQ(pPiece->GetBeginLevel(), 60);
    EXPECT_EQ(pPiece->GetEndLevel(), 111);
    const auto events = pPiece->GetCoveredEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event, pFirst->GetVerticalEvent());
    // Position 16384 is half of a bar's 32768, so the x is the inset plus half the usable width.
    // The event at position 0 of the next bar sits right at the inset.
    EXPECT_EQ(events[0].x, chunktest::kInset + chunktest::kUsable / 2);
    EXPECT_FALSE(events[0].newMeasure);
    EXPECT_EQ(events[1].event, pSecond->GetVerticalEvent());
    EXPECT_EQ(events[1].x, chunktest::kInset);
    // The x values start again in each bar. This flag and the width of the bar before let the
    // reader of the list carry the distance across the bar line.
    EXPECT_TRUE(events[1].newMeasure);
    EXPECT_EQ(events[1].previousMeasureWidth, chunktest::kBarWidth);
}

// --- handles, drag and tools ----------------------------------------------------------------------------------------

TEST_F(HairpinTest, TheApexEndCarriesThePlainHandleAndTheOpenEndTheApertureHandles)
{
    struct Expected
    {
        int piece;
        int code;
        int pitchOffset;
    };
    struct Case
    {
        int kind;
        std::vector<Expected> handles;
    };
    // Kind 1 opens to the right, so its single handle sits on the first piece and the pair, 512
    // above and below the centre, on the last. Kind 2 is the mirror image. The middle piece has no
    // handle in either case.
    const Case cases[] = {
        {1, {{0, 5, 0}, {2, 26, 512}, {2, 42, -512}}},
        {2, {{0, 25, 512}, {0, 41, -512}, {2, 6, 0}}},
    };
    for (const Case& c : cases) {
        CHairpinChunkData* pData = InsertHairpin(nullptr, Measure(0), 1000, Measure(2), 1000, c.kind);
        ASSERT_EQ(pData->GetPieces().size(), 3u);
        DisplayItemPool pool;
        std::vector<Expected> found;
        for (int p = 0; p < 3; ++p) {
            PoolIndexList list;
            ChunkHitRect rect;
            // Each piece gets a rectangle of its own, 0 to 50, 100 to 150 and 200 to 250, so a
            // handle's x shows which piece and which edge it belongs to.
            rect.left = 100 * p;
            rect.right = 100 * p + 50;
            pData->GetPieces()[static_cast<std::size_t>(p)]->BuildDisplayItems(pool, list, rect);
            for (std::int32_t n : list) {
                const DisplayItem& item = pool[n];
                // Handles of the first piece sit on its left edge and those of the last on its
                // right edge, which are the two ends of the element.
                EXPECT_EQ(item.anchorX, p == 0 ? rect.left : rect.right) << c.kind << " " << item.code;
                found.push_back({p, item.code, item.anchorY - pData->GetBasePitch()});
            }
        }
        // The sizes must agree before the loop reads both lists by the same index.
        ASSERT_EQ(found.size(), c.handles.size()) << c.kind;
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].piece, c.handles[i].piece) << c.kind << " " << i;
            EXPECT_EQ(found[i].code, c.handles[i].code) << c.kind << " " << i;
            EXPECT_EQ(found[i].pitchOffset, c.handles[i].pitchOffset) << c.kind << " " << i;
        }
        for (CLongChunk* pPiece : pData->GetPieces())
            pPiece->ReleaseDisplayItems();
        pData->Delete(nullptr, 0);
    }
}

TEST_F(HairpinTest, ADraggedApertureIsTheDistanceFromTheCentreButAtLeast128)
{
    // Kind 2 is open at its start, so the aperture handle belongs to the first piece.
    CHairpinChunkData* pData = InsertHairpin(nullptr, Measure(0), 1000, Measure(1), 1000, 2);
    const int nCentre = pData->GetBasePitch();
    struct Case
    {
        int offset;
        int expected;
    };
    // The result is the larger of 128 and the distance without its sign: -127 gives 128, 129 stays
    // 129 and -700 gives 700.
    const Case cases[] = {{100, 128}, {-127, 128}, {0, 128}, {128, 128}, {129, 129}, {-700, 700}};
    for (const Case& c : cases) {
        ChunkDragState drag;
        // The mode names the upper handle for every case, also for drags below the centre.
        // Crossing the centre line must therefore not give a negative aperture.
        drag.mode = CHarpinChunk::kHandleAperture | CHarpinChunk::kHandleUpper;
        T().Begin(0);
        pData->GetPieces()[0]->DragTo(drag, 0, nCentre + c.offset, &T());
        T().End();
        EXPECT_EQ(pData->GetAperture(), c.expected) << c.offset;
        // Neither the height nor an anchor moved.
        EXPECT_EQ(pData->GetBasePitch(), nCentre);
        EXPECT_EQ(pData->GetBeginAnchor()->GetPosition(), 1000);
        // Each drag is a group of its own, so undoing it brings back the default aperture and
        // every case starts from the same shape.
        ASSERT_TRUE(History().Undo());
        EXPECT_EQ(pData->GetAperture(), CHairpinChunkData::kDefaultAperture);
    }

    // The view's handle: the aperture and then the end anchor.
    auto pRow = MakeRow();
    DisplayItemPool pool;
    PoolIndexList list;
    ChunkHitRect rect;
    // The row is needed to turn a view x into a bar and a position; the drags above changed the
    // height alone and did without it.
    rect.row = pRow.get();
    rect.right = 2 * chunktest::kBarWidth;
    CHairpinChunkData* pCrescendo = InsertHairpin(nullptr, Measure(0), 1000, Measure(1), 1000, 1);
    pCrescendo->GetLastPiece()->BuildDisplayItems(pool, list, rect);
    // The upper and the lower handle of the open end, with the upper one first.
    ASSERT_EQ(list.size(), 2u);
    DisplayItem& item = pool[list[0]];
    EXPECT_EQ(item.code, 26);
    // The row is entered as owner before the drag, which starts from a view x and has to end at a
    // place in a bar.
    item.owner = pRow.get();
    // Aims at the middle of bar 1: the row's left edge, one whole bar, the inset and half the
    // usable width. The item's extent is added so that the anchor itself lands there.
    const int x = pRow->GetExtent().left + chunktest::kBarWidth + chunktest::kInset + chunktest::kUsable / 2 +
                  item.extent;
    T().Begin(0);
    item.DragTo(x, pCrescendo->GetBasePitch() - 40, &T());
    T().End();
    // The drag ends 40 units from the centre, so the lower limit of 128 applies. The same movement
    // also carries the end anchor along.
    EXPECT_EQ(pCrescendo->GetAperture(), 128);
    EXPECT_EQ(pCrescendo->GetEndAnchor()->GetMeasure(), Measure(1));
    // Whole view units are coarser than positions in a bar, so a small deviation from 16384 is
    // allowed.
    EXPECT_NEAR(pCrescendo->GetEndAnchor()->GetPosition(), 16384, 4);
    for (CLongChunk* pPiece : pCrescendo->GetPieces())
        pPiece->ReleaseDisplayItems();
}

TEST_F(HairpinTest, ToolsAndKindToolsFollowTheKindAndTheFamily)
{
    CHairpinChunkData* pUp = InsertHairpin(nullptr, Measure(0), 0, Measure(1), 100, 1);
    CHairpinChunkData* pDown = InsertHairpin(nullptr, Measure(0), 0, Measure(0), 100, 2);
    CCrescendoChunkData* pWordUp = InsertCrescendo(nullptr, Measure(0), 0, Measure(0), 100, 1);
    CCrescendoChunkData* pWordDown = InsertCrescendo(nullptr, Measure(0), 0, Measure(0), 100, 2);
    // The four tools follow on each other: wedges before words, and kind 1 before kind 2 in each
    // family. A word of kind 2 gives 16504 + 2 + 1 = 16507.
    EXPECT_EQ(pUp->GetFirstPiece()->GetKindTool(nullptr), 16504);
    EXPECT_EQ(pDown->GetFirstPiece()->GetKindTool(nullptr), 16505);
    EXPECT_EQ(pWordUp->GetFirstPiece()->GetKindTool(nullptr), 16506);
    EXPECT_EQ(pWordDown->GetFirstPiece()->GetKindTool(nullptr), 16507);
    // Selecting a piece selects the element.
    ASSERT_EQ(pUp->GetPieces().size(), 2u);
    pUp->GetLastPiece()->Select();
    EXPECT_TRUE(pUp->IsSelected());
    EXPECT_TRUE(pUp->GetFirstPiece()->IsSelected());

    struct Case
    {
        std::uint32_t flags;
        int tool;
        bool force;
        bool expected;
    };
    // Under flag 0x40 the tools 16504 to 16507 are accepted for either family, and 16508 just
    // beyond them is refused. Flag 0x10 needs 0x10000 beside it and tool 0. With force set, no
    // flag is needed.
    const Case cases[] = {
        {0, 0, true, true},          {0x40, 16504, false, true},   {0x40, 16507, false, true},
        {0x40, 16508, false, false}, {0x40, 0, false, false},      {0x100, 1, false, true},
        {0x400, 1, false, true},     {0x100000, 1, false, true},   {0x10 | 0x10000, 0, false, true},
        {0x10, 0, false, false},     {0x10 | 0x10000, 5, false, false},
    };
    for (const Case& c : cases) {
        for (CDynamicCommonChunkData* pData : {static_cast<CDynamicCommonChunkData*>(pUp),
                                               static_cast<CDynamicCommonChunkData*>(pWordDown)})
            EXPECT_EQ(pData->GetFirstPiece()->CanApplyTool(nullptr, c.flags, c.tool, c.force), c.expected)
                << c.flags << " " << c.tool;
    }
}

// --- drawing --------------------------------------------------------------------------------------------------------

TEST_F(HairpinTest, AThreeMeasureLineWritesItsWordOnceAndAHairpinDrawsOneWedge)
{
    auto pRow = MakeRow();
    const std::int32_t nSpacing = pRow->GetSpacing();
    // Draws the element piece by piece as a view would: build the rectangle at the bar's left
    // edge, give it the row, draw, then release it while the pool exists. The recorded calls are
    // returned by value, since the context is a local.
    auto draw = [&](CDynamicCommonChunkData* pData, int nState) {
        DynamicDrawContext context;
        HitRectPool pool;
        for (std::size_t p = 0; p < pData->GetPieces().size(); ++p) {
            CLongChunk* pPiece = pData->GetPieces()[p];
            PoolIndexList list;
            pPiece->BuildHitRect(pool, static_cast<int>(p) * chunktest::kBarWidth, nSpacing, list, 0);
            EXPECT_EQ(list.size(), 1u);
            ChunkHitRect& rect = pool[list[0]];
            rect.row = pRow.get();
            pPiece->Draw(context, rect, nState, 0);
            pPiece->ReleaseHitRects();
        }
        return context.pieces;
    };
    // Position 8192 is a quarter of a bar and 16384 half of one. The end is moved on by 9/8 of the
    // row's spacing, so a spacing of 80 adds 90.
    const int nStart = chunktest::kInset + chunktest::kUsable / 4;
    const int nEnd = 2 * chunktest::kBarWidth + chunktest::kInset + chunktest::kUsable / 2 +
                     static_cast<int>(nSpacing * 9 / 8);

    CCrescendoChunkData* pLine = InsertCrescendo(nullptr, Measure(0), 8192, Measure(2), 16384, 2);
    for (int nState : {0, kDrawHiddenShown, kDrawShapeHandles}) {
        const auto pieces = draw(pLine, nState);
        ASSERT_EQ(pieces.size(), 3u);
        int nWords = 0;
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            EXPECT_EQ(pieces[p].what, "word");
            EXPECT_FALSE(pieces[p].crescendo);
            // The line beside the word is shown just when the draw state is not 0, that is, with
            // hidden items or shape handles on display.
            EXPECT_EQ(pieces[p].line, nState != 0);
            // Every piece passes the start and end of the whole element and adds its own left and
            // right. This lets the drawing routine continue one shape across the bars.
            EXPECT_EQ(pieces[p].elementStart, nStart) << p;
            EXPECT_EQ(pieces[p].elementEnd, nEnd) << p;
            EXPECT_EQ(pieces[p].upper, pLine->GetBasePitch());
            nWords += pieces[p].elementStart == pieces[p].left ? 1 : 0;
            if (p > 0) {
                EXPECT_EQ(pieces[p].left, pieces[p - 1].right) << p;
            }
        }
        // The context writes the word where the element starts: once.
        EXPECT_EQ(nWords, 1);
        EXPECT_EQ(pieces[0].left, nStart);
    }
    // A name of its own turns the element from the built-in word to the routine that takes a text.
    pLine->SetUncommonName(CString("dim."));
    const auto named = draw(pLine, 0);
    ASSERT_EQ(named.size(), 3u);
    EXPECT_EQ(named[0].what, "text");
    EXPECT_EQ(named[0].text, "dim.");

    CHairpinChunkData* pWedge = InsertHairpin(nullptr, Measure(0), 8192, Measure(2), 16384, 1);
    pWedge->SetProperty0(300);
    const auto wedges = draw(pWedge, 0);
    ASSERT_EQ(wedges.size(), 3u);
    for (std::size_t p = 0; p < wedges.size(); ++p) {
        EXPECT_EQ(wedges[p].what, "wedge");
        EXPECT_TRUE(wedges[p].crescendo);
        EXPECT_EQ(wedges[p].elementStart, nStart) << p;
        EXPECT_EQ(wedges[p].elementEnd, nEnd) << p;
        // The wedge's edges lie one aperture above and below its height, here 300 each way, and
        // all pieces pass the same pair so that the bars draw one shape.
        EXPECT_EQ(wedges[p].upper, pWedge->GetBasePitch() + 300);
        EXPECT_EQ(wedges[p].lower, pWedge->GetBasePitch() - 300);
    }
    // The middle piece begins at the edge of its bar, without the inset, and the last one stops at
    // the element's end and not at the bar line.
    EXPECT_EQ(wedges[1].left, chunktest::kBarWidth);
    EXPECT_EQ(wedges[2].right, nEnd);
}

TEST_F(HairpinTest, HitRectanglesCoverTheSpanAndTheShapesHeight)
{
    CCrescendoChunkData* pLine = InsertCrescendo(nullptr, Measure(0), 0, Measure(0), 16384, 1);
    CHairpinChunkData* pWedge = InsertHairpin(nullptr, Measure(0), 0, Measure(0), 16384, 1);
    // A negative aperture is set on purpose. The rectangle must use its size without the sign, or
    // top and bottom would change places.
    pWedge->SetProperty0(-400);
    HitRectPool pool;
    // With this spacing the end offset comes to 80 x 9 / 8 = 90, the amount added to the right
    // edge below.
    const int nSpacing = 80;
    for (CDynamicCommonChunkData* pData : {static_cast<CDynamicCommonChunkData*>(pLine),
                                           static_cast<CDynamicCommonChunkData*>(pWedge)}) {
        PoolIndexList list;
        pData->GetFirstPiece()->BuildHitRect(pool, 1000, nSpacing, list, 0);
        ASSERT_EQ(list.size(), 1u);
        const ChunkHitRect& rect = pool[list[0]];
        EXPECT_EQ(rect.left, 1000 + chunktest::kInset);
        // The last piece reaches on by the end offset.
        EXPECT_EQ(rect.right, 1000 + chunktest::kInset + chunktest::kUsable / 2 + 90);
        const bool bHairpin = pData == pWedge;
        // A word reaches 256 to one side of its height and 512 to the other, while a wedge reaches
        // its aperture, 400, to both sides.
        EXPECT_EQ(rect.top, pData->GetBasePitch() - (bHairpin ? 400 : 256));
        EXPECT_EQ(rect.bottom, pData->GetBasePitch() + (bHairpin ? 400 : 512));
        pData->GetFirstPiece()->ReleaseHitRects();
    }
}

// --- edits ----------------------------------------------------------------------------------------------------------

TEST_F(HairpinTest, DeletingUndoesWithEveryValue)
{
    for (const bool bHairpin : {true, false}) {
        // Runs all four pairs of family and kind, as the family decides which extra value is
        // stored and the kind decides the name of the undo group.
        for (const int nKind : {1, 2}) {
            T().Begin(bHairpin ? kUndoInsertCrescendo : kUndoInsertDecrescendo);
            CDynamicCommonChunkData* pData =
                InsertDynamicElement(&T(), Measure(0), 2000, Measure(2), 9000,
                                     bHairpin ? static_cast<const CDynamicCommonChunkData::ChunkTypes&>(
                                                    CHairpinTypes::Instance())
                                              : CCrescendoTypes::Instance(),
                                     nKind);
            T().End();
            ASSERT_NE(pData, nullptr);
            const std::uint32_t nId = pData->GetId();
            T().Begin(0);
            // Each value differs from its default, so an undo that creates a fresh element without
            // restoring its settings cannot pass.
            pData->ChangeBeginEndPermill(&T(), 450, 1550);
            pData->ChangeVoice(&T(), 1);
            pData->ChangeBasePitch(&T(), 0x8800E00);
            if (bHairpin)
                pData->ChangeProperty(&T(), 333);
            else
                pData->ChangeUncommonName(&T(), CString("poco a poco"));
            T().End();
            pData->ChangeVisibility(&T(), true);
            const chunktest::Bytes before = Records(pData);

            // Opens a group of its own, whose name depends on the kind alone and is the same for
            // wedges and words.
            EXPECT_TRUE(pData->Delete(&T(), 0));
            EXPECT_EQ(History().GetGroup(History().Count() - 1)->GetNameId(), nKind == 1 ? 44063 : 44065);
            EXPECT_EQ(Staff()->FindLongChunkData(nId), nullptr);
            for (int b = 0; b < 3; ++b)
                EXPECT_TRUE(Measure(b)->GetChunks().empty()) << b;

            ASSERT_TRUE(History().Undo());
            auto* pBack = dynamic_cast<CRelativeDynamicChunkData*>(Staff()->FindLongChunkData(nId));
            ASSERT_NE(pBack, nullptr);
            EXPECT_EQ(pBack->GetBeginPermill(), 450);
            EXPECT_EQ(pBack->GetEndPermill(), 1550);
            EXPECT_EQ(pBack->GetVoice(), 1);
            EXPECT_TRUE(pBack->IsHidden());
            // Comparing the bytes covers what the single checks leave out, such as the ids and the
            // places of both anchors.
            EXPECT_EQ(Records(pBack), before) << bHairpin << nKind;
            EXPECT_EQ(pBack->GetPieces().size(), 3u);
            pBack->Delete(nullptr, 0);
        }
    }
}

TEST_F(HairpinTest, ChangingTheLevelsIsOneUndoableGroup)
{
    CCrescendoChunkData* pData = InsertCrescendo(nullptr, Measure(0), 0, Measure(1), 0, 1);
    // No group is open, so the call makes its own. Both levels are in it, and one undo takes both
    // back.
    pData->ChangeBeginEndPermill(&T(), 200, 1800);
    EXPECT_EQ(History().GetGroup(History().Count() - 1)->GetNameId(), kUndoDynamicsProperties);
    EXPECT_EQ(pData->GetBeginPermill(), 200);
    EXPECT_EQ(pData->GetEndPermill(), 1800);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pData->GetBeginPermill(), 700);
    EXPECT_EQ(pData->GetEndPermill(), 1300);
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(pData->GetEndPermill(), 1800);

    // An operation whose element is gone refuses.
    COpDynamicsBeginEndPermill op(pData, 1, 2);
    pData->Delete(nullptr, 0);
    op.SetRoot(&m_doc.Score());
    EXPECT_FALSE(op.Execute());
}

TEST_F(HairpinTest, APastedCopyLandsShiftedWithTheSettings)
{
    for (const bool bHairpin : {true, false}) {
        const CDynamicCommonChunkData::ChunkTypes& types =
            bHairpin ? static_cast<const CDynamicCommonChunkData::ChunkTypes&>(CHairpinTypes::Instance())
                     : CCrescendoTypes::Instance();
        // The source starts near the end of its bar, at 30000 of 32768, so the shift pushes the
        // copy over the bar line.
        CDynamicCommonChunkData* pSource =
            InsertDynamicElement(nullptr, Measure(0, 1), 30000, Measure(0, 1), 31000, types, 2);
        pSource->ChangeBeginEndPermill(nullptr, 300, 900);
        pSource->ChangeVoice(nullptr, 3);
        pSource->ChangeBasePitch(nullptr, 0x8800200);
        if (bHairpin)
            pSource->SetProperty0(640);
        else
            pSource->SetUncommonName(CString("smorz."));
        CPasteAssociationsMap map;
        // Tells the paste which measure stands for the source's measure. The shift is then counted
        // from there on the target staff.
        map.RegisterMeasure(Measure(0, 1)->GetId(), 0, Measure(0, 0));
        T().Begin(0);
        pSource->PasteInto(Staff(0), &T(), map, 8000);
        T().End();
        ASSERT_EQ(Staff(0)->GetLongChunks().size(), 1u);
        auto* pCopy = dynamic_cast<CRelativeDynamicChunkData*>(Staff(0)->GetLongChunks()[0]);
        ASSERT_NE(pCopy, nullptr);
        EXPECT_EQ(pCopy->GetTag(), pSource->GetTag());
        EXPECT_EQ(pCopy->GetKind(), 2);
        EXPECT_EQ(pCopy->GetBeginAnchor()->GetMeasure(), Measure(1));
        // 30000 + 8000 is 38000, which is more than a bar holds. The anchor moves on to bar 1 at
        // 38000 - 32768 = 5232.
        EXPECT_EQ(pCopy->GetBeginAnchor()->GetPosition(), 30000 + 8000 - 32768);
        EXPECT_EQ(pCopy->GetBeginPermill(), 300);
        EXPECT_EQ(pCopy->GetEndPermill(), 900);
        EXPECT_EQ(pCopy->GetVoice(), 3);
        EXPECT_EQ(pCopy->GetBasePitch(), 0x8800200);
        // The aperture belongs to wedges; a word reports 0 for it.
        EXPECT_EQ(pCopy->GetProperty0(), bHairpin ? 640 : 0);
        EXPECT_EQ(pCopy->GetUncommonName(), pSource->GetUncommonName());
        pCopy->Delete(nullptr, 0);
        pSource->Delete(nullptr, 0);
    }
}

TEST_F(HairpinTest, ABraceGetsAHiddenCopyOnThePartnerStaff)
{
    // The source lies on the lower staff, so the search for a partner has to look upwards.
    CHairpinChunkData* pData = InsertHairpin(nullptr, Measure(0, 1), 4000, Measure(2, 1), 8000, 2);
    pData->SetBeginPermill(900);
    pData->SetProperty0(256);
    // Without a brace nothing is copied.
    EXPECT_EQ(CopyLongDynamicToPartner(&T(), pData->GetBeginAnchor()), nullptr);
    EXPECT_TRUE(Staff(0)->GetLongChunks().empty());

    // Both staves have to carry the brace; the same call as before now finds a partner.
    for (int s = 0; s < 2; ++s)
        Staff(s)->ApplyBracketing(STAFFGROUP_BRACE);
    T().Begin(0);
    CDynamicCommonChunkData* pCopy = CopyLongDynamicToPartner(&T(), pData->GetBeginAnchor());
    T().End();
    ASSERT_NE(pCopy, nullptr);
    // The partner of the lower staff is the one above.
    EXPECT_EQ(pCopy->GetStaff(), Staff(0));
    auto* pHairpin = dynamic_cast<CHairpinChunkData*>(pCopy);
    ASSERT_NE(pHairpin, nullptr);
    // 900 differs from the 1300 that a new kind 2 hairpin would start with, so the level must come
    // from the source.
    EXPECT_EQ(pHairpin->GetBeginPermill(), 900);
    EXPECT_EQ(pHairpin->GetAperture(), 256);
    EXPECT_EQ(pHairpin->GetKind(), 2);
    EXPECT_TRUE(pHairpin->IsHidden());
    EXPECT_EQ(pHairpin->GetBeginAnchor()->GetMeasure(), Measure(0, 0));
    // The copy starts at the same position in the same bar, just on the other staff, and its
    // anchors are hidden along with it.
    EXPECT_EQ(pHairpin->GetBeginAnchor()->GetPosition(), 4000);
    EXPECT_EQ(pHairpin->GetEndAnchor()->GetMeasure(), Measure(2, 0));
    EXPECT_TRUE(pHairpin->GetBeginAnchor()->IsHidden());
    EXPECT_TRUE(pHairpin->GetEndAnchor()->IsHidden());
    ASSERT_TRUE(History().Undo());
    EXPECT_TRUE(Staff(0)->GetLongChunks().empty());

    // The part's pass after recognition makes the one copy; the hidden copy
    // is not copied back.
    T().Begin(0);
    m_pPart->GetManager()->RebuildGrandStaffDynamics(&T());
    T().End();
    // The undo above emptied this staff, so the pass starts with one visible hairpin below. One
    // element on each staff afterwards shows that the new hidden copy did not become a source
    // itself.
    ASSERT_EQ(Staff(0)->GetLongChunks().size(), 1u);
    EXPECT_EQ(Staff(1)->GetLongChunks().size(), 1u);
    EXPECT_TRUE(Staff(0)->GetLongChunks()[0]->IsHidden());
    EXPECT_EQ(Staff(0)->GetLongChunks()[0]->GetTag(), EnfTag("dyn-"));
}

TEST_F(HairpinTest, AHairpinSurvivesAScoreFileWithItsLevelsAndPieces)
{
    // The note's velocity is 70 and not 85, so the velocity checked at the end shows that the read
    // hairpin found its note again.
    StemWithNote(0, 8000, 0, 70);
    CHairpinChunkData* pData = InsertHairpin(nullptr, Measure(0), 1000, Measure(1), 9000, 1);
    // A level above the default, and one that needs both bytes of its 16-bit field in the file.
    pData->SetBeginPermill(1494);
    pData->SetProperty0(420);
    EnfStreamWriter file;
    ASSERT_TRUE(m_doc.Score().WriteEnf(file));
    chunktest::Bytes bytes(file.GetData(), file.GetData() + file.GetSize());

    scoretest::TestScoreDocument other;
    auto pReader = EnfStreamReader::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_TRUE(other.Score().OpenEnf(other.Document(), *pReader));
    CStaff* pStaff = other.Score().GetPart(0)->GetManager()->GetStaff(0);
    ASSERT_EQ(pStaff->GetLongChunks().size(), 1u);
    auto* pCopy = dynamic_cast<CHairpinChunkData*>(pStaff->GetLongChunks()[0]);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetBeginPermill(), 1494);
    EXPECT_EQ(pCopy->GetAperture(), 420);
    EXPECT_EQ(pCopy->GetPieces().size(), 2u);
    EXPECT_EQ(pCopy->GetMembers().size(), 1u);
    // Base 70: (1494 x 70 + 500) / 1000.
    EXPECT_EQ(pCopy->GetBeginVelocity(), 105);
}

} // namespace hairpintest
