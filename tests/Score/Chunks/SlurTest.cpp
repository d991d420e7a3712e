// Slurs: a new slur's shape and extension, the handles and their limits,
// the heights above or below the notes, the covered stems, copying,
// pasting, deleting with undo, the record and the MIDI partner.
#include "ChunkTestSupport.h"
#include "StemNoteSupport.h"

#include "MIDI/MidiNoteGroup.h"
#include "Score/Chunks/NoteEdits.h"
#include "Score/Chunks/SlurChunk.h"
#include "Score/Model/Properties.h"
#include "Score/Model/StaffRowLayout.h"
#include "SettingsServices.h"

#include <memory>

namespace slurtest {

using namespace bv;
using stemtest::Own;

// Application settings installed for the length of a test.
class ScopedAppSettings
{
public:
    // The previous application is saved before it is replaced, so the destructor can put it back
    // whether or not there was one.
    ScopedAppSettings()
    {
        m_owner.CreateSettingSet(false);
        m_pOld = GetGlobalApp();
        GetGlobalApp() = &m_owner;
    }
    // Runs before m_owner is destroyed, so neither the global pointer nor the provider is left
    // referring to it.
    ~ScopedAppSettings()
    {
        GetGlobalApp() = m_pOld;
        SetSettingsOwnerProvider(nullptr);
    }
    // A second copy would restore the old application too early and leave the global pointer on
    // the wrong owner.
    ScopedAppSettings(const ScopedAppSettings&) = delete;
    ScopedAppSettings& operator=(const ScopedAppSettings&) = delete;
    void SetInt(UINT nId, int nValue)
    {
        // The value is registered first and the framework is told afterwards. A slur reads the
        // setting when it is created, so this has to be called before that.
        m_owner.RegisterInt(nId, false, nValue);
        RegisterPropertiesWithFramework();
    }

private:
    IPropertiesOwner m_owner;
    IPropertiesOwner* m_pOld = nullptr;
};

// The arcs handed to the drawing.
class ArcRecorder : public chunktest::RecordingDrawContext
{
public:
    struct Arc
    {
        POINT points[4];
        int left;
        int right;
    };
    // The array parameter is just a pointer to the caller's points, so they are copied one by one
    // and stay valid after the call returns.
    void DrawArc(const POINT points[4], int segmentLeft, int segmentRight) override
    {
        Arc arc{{points[0], points[1], points[2], points[3]}, segmentLeft, segmentRight};
        arcs.push_back(arc);
    }
    std::vector<Arc> arcs;
};

// A MIDI slur that counts its render requests.
class FakeMidiSlur : public CMidiNoteGroup
{
public:
    // The counter is incremented on destruction and must outlive the slur that holds this partner.
    // The -1 is the id that the test reads back.
    explicit FakeMidiSlur(int* pDeleted) : CMidiNoteGroup(MIDIGROUP_SLUR, -1), m_pDeleted(pDeleted) {}
    ~FakeMidiSlur() override { ++*m_pDeleted; }
    void Render(CMidiMeasure*) override {}
    void QueueMeasures() override { ++queued; }
    int queued = 0;

private:
    int* m_pDeleted;
};

// The fixture adds slurs to the stem score. Slurs belong to a staff and are drawn as one piece per
// measure, so the helpers go from the shared data to its pieces.
class SlurTest : public stemtest::StemScore
{
protected:
    CStaff* Staff(int n = 0) const { return m_pPart->GetManager()->GetStaff(n); }

    // The transaction is a separate one that opens no group, so the Undo in a test acts on the
    // steps recorded through T() and leaves the slur in place.
    CSlurChunkData* NewSlur(int nBeginBar, std::int32_t nBegin, int nEndBar, std::int32_t nEnd, int nStaff = 0)
    {
        EditTransaction plain(m_doc.Document(), nullptr, &m_doc.Counter());
        return CreateSlur(&plain, Measure(nBeginBar, nStaff), nBegin, Measure(nEndBar, nStaff), nEnd);
    }

    static CSlurChunk* Piece(CSlurChunkData* pData, std::size_t i)
    {
        // An index past the last piece throws from at() instead of reading beyond the list. The
        // pieces are rebuilt when an end changes its measure, so they are looked up again after
        // such a move.
        return dynamic_cast<CSlurChunk*>(pData->GetPieces().at(i));
    }

    // The records of the slur and its anchors.
    static chunktest::Bytes Records(CSlurChunkData* pData)
    {
        // The slur and its two anchors go into one stream in a fixed order, so a byte comparison
        // covers the shape as well as both ends.
        EnfStreamWriter writer;
        pData->WriteChunk(writer, false);
        pData->GetBeginAnchor()->WriteChunk(writer, false);
        pData->GetEndAnchor()->WriteChunk(writer, false);
        return chunktest::Bytes(writer.GetData(), writer.GetData() + writer.GetSize());
    }
};

TEST_F(SlurTest, ANewSlurBendsUpOneSpaceAboveTheStaffWithTheSettingsExtension)
{
    {
        ScopedAppSettings settings;
        settings.SetInt(kSettingSlurExtension, 40);
        T().Begin(0);
        CSlurChunkData* pData = CreateSlur(&T(), Measure(0), 1000, Measure(1), 5000);
        T().End();
        ASSERT_NE(pData, nullptr);
        EXPECT_EQ(pData->GetControlPoint(0).y, 0x8800A00);
        EXPECT_EQ(pData->GetControlPoint(3).y, 0x8800A00);
        // The inner points are stored relative to the ends: x is the distance inwards from the
        // nearer end and y the height above it. The outer points hold absolute heights.
        EXPECT_EQ(pData->GetControlPoint(1), CPoint(600, 375));
        EXPECT_EQ(pData->GetControlPoint(2), CPoint(600, 375));
        EXPECT_FALSE(pData->IsArcBelow());
        EXPECT_EQ(pData->GetExtendValue(), 40);
        EXPECT_EQ(pData->GetExtendFlag(), 0);
        // Voice -1 means that the slur is not limited to one voice.
        EXPECT_EQ(pData->GetVoice(), -1);
        EXPECT_TRUE(pData->IsComplete());
        ASSERT_EQ(pData->GetPieces().size(), 2u);
        // The length is the sum of the pieces, kept as P3.x.
        const std::int32_t nBegin = chunktest::kInset + chunktest::kUsable * 1000 / 32768;
        const std::int32_t nEnd = chunktest::kInset + chunktest::kUsable * 5000 / 32768;
        // The first piece runs from the begin x to the bar's end and the second from the next
        // bar's start to the end x. The tolerance of 1 allows for rounding in the two divisions.
        EXPECT_NEAR(pData->GetControlPoint(3).x, chunktest::kBarWidth - nBegin + nEnd, 1);

        // Undoing the creation leaves nothing.
        ASSERT_TRUE(History().Undo());
        // The staff's list holds the slur and the measure's list its pieces and anchors, so both
        // have to be empty after the undo.
        EXPECT_TRUE(Staff()->GetLongChunks().empty());
        EXPECT_TRUE(Measure(0)->GetChunks().empty());
    }
    // Without settings the default percentage.
    CSlurChunkData* pDefault = NewSlur(0, 1000, 0, 9000);
    ASSERT_NE(pDefault, nullptr);
    EXPECT_EQ(pDefault->GetExtendValue(), kDefaultSlurExtension);
}

TEST_F(SlurTest, DraggedControlPointsKeepAMinimumHeight)
{
    CSlurChunkData* pData = NewSlur(0, 1000, 0, 20000);
    ASSERT_NE(pData, nullptr);
    CSlurChunk* pPiece = Piece(pData, 0);
    const std::int32_t nStart = pData->GetControlPoint(0).y;
    const std::int32_t nEnd = 0x8800400;
    // The two ends get different heights, so a control point measured from the wrong end would
    // give a wrong result in the cases below.
    pData->SetControlPoint(3, CPoint(pData->GetControlPoint(3).x, nEnd));
    struct Case
    {
        const char* what;
        int code;
        int dy; // from the height the point is measured from
        int dx;
        CPoint expected;
    };
    // The height is kept at least 256 away from the end: 100 becomes 256, -100 becomes -256 and a
    // plain 0 goes to -256, while 900 stays. The x stops at 0, so 600 - 5000 gives 0. P2 counts
    // its x back from the end, so a drag of 200 to the right leaves 400.
    const Case cases[] = {
        {"P1 at the start height", kArcHandleFirstControl, 0, 0, CPoint(600, -256)},
        {"P1 100 above", kArcHandleFirstControl, 100, 0, CPoint(600, 256)},
        {"P1 100 below", kArcHandleFirstControl, -100, 0, CPoint(600, -256)},
        {"P1 well above, dragged right", kArcHandleFirstControl, 900, 150, CPoint(750, 900)},
        {"P1 dragged far left", kArcHandleFirstControl, -700, -5000, CPoint(0, -700)},
        {"P2 at the end height", kArcHandleSecondControl, 0, 0, CPoint(600, -256)},
        {"P2 dragged right shortens it", kArcHandleSecondControl, 300, 200, CPoint(400, 300)},
    };
    for (const Case& c : cases) {
        const int i = c.code;
        // Each case starts from the same point, because a drag adds its x distance to the stored
        // value.
        pData->SetControlPoint(i, CPoint(600, 375));
        const std::int32_t nBase = i == kArcHandleFirstControl ? nStart : nEnd;
        // The x distance is the difference between the last x and the 5000 where the drag began.
        // The height is absolute and is compared with the end that the point belongs to.
        pPiece->DragArcHandle(c.code, 0, 5000, nullptr, 5000 + c.dx, nBase + c.dy, nullptr);
        EXPECT_EQ(pData->GetControlPoint(i), c.expected) << c.what;
    }

    // Changes of one point in one group fold into one atom; another point
    // keeps its own.
    pData->SetControlPoint(2, CPoint(600, 375));
    T().Begin(0);
    for (int dy : {1000, 1100, 1200, 1300})
        pPiece->DragArcHandle(kArcHandleSecondControl, 0, 5000, nullptr, 5000, nEnd + dy, &T());
    pPiece->DragArcHandle(kArcHandleFirstControl, 0, 5000, nullptr, 5000, nStart + 2000, &T());
    ASSERT_NE(T().GetOpenGroup(), nullptr);
    // Counted while the group is still open. Five drags leave two atoms: four on P2 fold into one
    // and P1 has its own.
    EXPECT_EQ(T().GetOpenGroup()->GetCount(), 2);
    T().End();
    EXPECT_EQ(pData->GetControlPoint(2).y, 1300);
    // The x of 0 is left over from the case that dragged P1 far left, and this drag had no
    // sideways movement. For the same reason the undo goes back to (0, -700) and not to the (600,
    // 375) that P2 returns to.
    EXPECT_EQ(pData->GetControlPoint(1), CPoint(0, 2000));
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pData->GetControlPoint(2), CPoint(600, 375));
    EXPECT_EQ(pData->GetControlPoint(1), CPoint(0, -700));
}

TEST_F(SlurTest, EndHandlesMoveTheHeightAndTheAnchor)
{
    CSlurChunkData* pData = NewSlur(0, 4000, 1, 16384);
    // The row turns an x into a measure and a position. All three bars are added, since the second
    // drag ends in bar 2.
    auto pRow = std::make_unique<StaffRowLayout>(Staff(), nullptr, RowPools{});
    for (int b = 0; b < 3; ++b)
        pRow->AddMeasure(Measure(b));
    CSlurChunk* pLast = Piece(pData, 1);
    // The end handle dragged to a quarter of bar 1 at the top line; the
    // handle's offset is taken off the x.
    const int x = chunktest::kBarWidth + chunktest::kInset + chunktest::kUsable / 4;
    // The handle was grabbed 100 beside its anchor, so 100 is added to the mouse x here and has to
    // be taken off again. A quarter of the usable width is then 32768 / 4 = 8192.
    pLast->DragArcHandle(kArcHandleEnd, 100, 0, pRow.get(), x + 100, 0x8800800, nullptr);
    EXPECT_EQ(pData->GetControlPoint(3).y, 0x8800800);
    EXPECT_EQ(pData->GetEndAnchor()->GetMeasure(), Measure(1));
    EXPECT_EQ(pData->GetEndAnchor()->GetPosition(), 8192);
    // Dragged past the bar's end it goes into the next measure.
    pLast->DragArcHandle(kArcHandleEnd, 0, 0, pRow.get(), 2 * chunktest::kBarWidth + 2000, 0x8800800, nullptr);
    EXPECT_EQ(pData->GetEndAnchor()->GetMeasure(), Measure(2));
    // The end now lies in bar 2, so the slur covers bars 0 to 2 and needs a piece in each.
    EXPECT_EQ(pData->GetPieces().size(), 3u);
    // The start handle moves the begin anchor and P0's height.
    Piece(pData, 0)->DragArcHandle(kArcHandleStart, 0, 0, pRow.get(), chunktest::kInset, 0x8800200, nullptr);
    EXPECT_EQ(pData->GetControlPoint(0).y, 0x8800200);
    EXPECT_EQ(pData->GetBeginAnchor()->GetPosition(), 0);
}

TEST_F(SlurTest, NormalizedHeightsFollowTheSlopeOfTheEnds)
{
    struct Case
    {
        const char* what;
        std::int32_t start;
        std::int32_t end;
        std::int32_t p1;
        std::int32_t p2;
        std::int32_t expected1;
        std::int32_t expected2;
    };
    const std::int32_t h = 0x8800000;
    // A difference of 300 counts as level and gives 512 at both points. A difference of 2000 gives
    // 1500 at one point, three quarters, and 375 at the other, three sixteenths. The direction of
    // the slope and the side of the arc decide which point gets the larger one.
    const Case cases[] = {
        {"level, bending down", h, h + 300, -100, -900, -512, -512},
        {"level, bending up", h, h - 300, 100, 900, 512, 512},
        {"falling, below", h + 2000, h, -100, -100, -1500, -375},
        {"falling, above", h + 2000, h, 100, 100, 375, 1500},
        {"rising, above", h, h + 2000, 100, 100, 1500, 375},
        {"rising, below", h, h + 2000, -100, -100, -375, -1500},
    };
    CSlurChunkData* pData = NewSlur(0, 1000, 0, 20000);
    for (const Case& c : cases) {
        pData->SetControlPoint(0, CPoint(0, c.start));
        pData->SetControlPoint(3, CPoint(0, c.end));
        pData->SetControlPoint(1, CPoint(600, c.p1));
        // The old heights contribute their sign alone: -100 and -900 both become -512. The x
        // values 600 and 700 must come through unchanged.
        pData->SetControlPoint(2, CPoint(700, c.p2));
        pData->NormalizeHeights(nullptr);
        EXPECT_EQ(pData->GetControlPoint(1), CPoint(600, c.expected1)) << c.what;
        EXPECT_EQ(pData->GetControlPoint(2), CPoint(700, c.expected2)) << c.what;
    }
}

TEST_F(SlurTest, CollectedStemsFollowTheVoiceAndTheEndAnchorFollowsTheLastStem)
{
    CStemChunk* pA = Stem(Event(0, 0, 2000), 4, 0);
    CStemChunk* pB = Stem(Event(0, 0, 9000), 4, 0);
    CStemChunk* pC = Stem(Event(0, 0, 16000), 4, 0);
    CStemChunk* pOther = Stem(Event(0, 0, 12000), 4, 1);
    for (CStemChunk* pStem : {pA, pB, pC, pOther})
        Note(pStem, Own(4));
    // This stem lies past the slur's end at 25000, so it must stay out of the members although its
    // voice would fit.
    CStemChunk* pOutside = Stem(Event(0, 0, 30000), 4, 0);
    Note(pOutside, Own(4));

    CSlurChunkData* pData = NewSlur(0, 1000, 0, 25000);
    ASSERT_NE(pData, nullptr);
    // Ordered by position, so the second voice's stem at 12000 comes between those at 9000 and
    // 16000, even though it was made last of the four.
    EXPECT_EQ(pData->GetMembers(), (std::vector<CChunk*>{pA, pB, pOther, pC}));
    // The end was asked for at 25000 but is pulled back to just behind the last covered stem:
    // 16000 + 1.
    EXPECT_EQ(pData->GetEndAnchor()->GetPosition(), 16001);
    // The link goes both ways: the slur lists its stems and each stem lists its slurs. The steps
    // below check that both sides are cleared together.
    EXPECT_EQ(pA->GetSlurs(), (std::vector<CLongChunkData*>{pData}));
    EXPECT_TRUE(pData->StartsInMeasure(Measure(0)));
    EXPECT_FALSE(pData->EndsInMeasure(Measure(1)));

    // Voice 0 only: the stem of the second voice leaves.
    pData->ChangeVoice(nullptr, 0);
    EXPECT_EQ(pData->GetMembers(), (std::vector<CChunk*>{pA, pB, pC}));
    EXPECT_TRUE(pOther->GetSlurs().empty());

    // A stem that goes leaves the slur; the slur's going clears the stems.
    pB->GetVerticalEvent()->DetachMeasure(Measure(0), true, nullptr);
    EXPECT_EQ(pData->GetMembers(), (std::vector<CChunk*>{pA, pC}));
    pData->Delete(nullptr, 0);
    EXPECT_TRUE(pA->GetSlurs().empty());
    EXPECT_TRUE(pC->GetSlurs().empty());
}

TEST_F(SlurTest, PlacedBelowTheNotesItBendsDownUnderTheLowestHeads)
{
    CStemChunk* pA = Stem(Event(0, 0, 2000), 4, 0);
    Note(pA, Own(2));
    CStemChunk* pB = Stem(Event(0, 0, 16000), 4, 0);
    Note(pB, Own(2));
    CSlurChunkData* pData = NewSlur(0, 1000, 0, 20000);
    pData->PlaceAboveOrBelow(nullptr, true);
    // One step is 256, so the slur's end stands two steps under the lowest point of the event. The
    // first stem sets the begin height and the last one the end height.
    const std::int32_t nLowA = pA->GetVerticalEvent()->GetLowestPosition() - 512;
    EXPECT_EQ(pData->GetControlPoint(0).y, nLowA);
    EXPECT_EQ(pData->GetControlPoint(3).y, pB->GetVerticalEvent()->GetLowestPosition() - 512);
    EXPECT_TRUE(pData->IsArcBelow());
    // Ends at one height: the control heights become -512.
    EXPECT_EQ(pData->GetControlPoint(1).y, -512);
    EXPECT_EQ(pData->GetControlPoint(2).y, -512);

    // The other side mirrors this: 512 above the highest point, and the control heights change
    // sign with the arc.
    pData->PlaceAboveOrBelow(nullptr, false);
    EXPECT_EQ(pData->GetControlPoint(0).y, pA->GetVerticalEvent()->GetHighestPosition() + 512);
    EXPECT_EQ(pData->GetControlPoint(1).y, 512);
    EXPECT_GT(pData->GetControlPoint(0).y, nLowA);
}

TEST_F(SlurTest, ACopyTakesTheShapeAndTheExtensionEvenWhenItIsOff)
{
    CSlurChunkData* pSource = NewSlur(0, 1000, 0, 20000);
    CSlurChunkData* pCopy = NewSlur(1, 1000, 1, 20000);
    pSource->ChangeExtension(nullptr, 30, false);
    // The low seven bits hold the percentage and the top bit is set when the extension is off, so
    // 30 switched off is stored as 0x9E. GetExtendFlag gives 1 for off.
    EXPECT_EQ(pSource->GetExtensionByte(), 0x80 | 30);
    pSource->SetControlPoint(1, CPoint(450, -700));
    pSource->SetControlPoint(0, CPoint(0, 0x8800200));
    pSource->SetFlag(1);

    T().Begin(0);
    // Shape, extension and flag are copied in one group, so the single Undo below has to bring all
    // of them back.
    pCopy->CopyFrom(&T(), pSource);
    T().End();
    EXPECT_EQ(pCopy->GetExtendValue(), 30);
    EXPECT_EQ(pCopy->GetExtendFlag(), 1);
    EXPECT_EQ(pCopy->GetControlPoint(1), CPoint(450, -700));
    // P0's height is absolute and is taken over as it is, though the copy lies in another bar.
    EXPECT_EQ(pCopy->GetControlPoint(0).y, 0x8800200);
    EXPECT_EQ(pCopy->GetFlag(), 1);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pCopy->GetExtendFlag(), 0);
    EXPECT_EQ(pCopy->GetExtendValue(), kDefaultSlurExtension);
    EXPECT_EQ(pCopy->GetControlPoint(1), CPoint(600, 375));

    // The properties group sets and undoes the extension alone.
    T().Begin(0);
    pCopy->ChangeExtension(&T(), 5, false);
    T().End();
    // The byte is the off bit plus the new value: 0x80 + 5. After the undo it is the bare default
    // again, with the off bit clear.
    EXPECT_EQ(pCopy->GetExtensionByte(), 0x85);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pCopy->GetExtensionByte(), kDefaultSlurExtension);
}

TEST_F(SlurTest, PastingCopiesOntoAStandardStaffAndNothingOntoTablature)
{
    CStemChunk* pSourceStem = Stem(Event(0, 0, 2000), 4, 0);
    Note(pSourceStem, Own(2));
    Stem(Event(0, 0, 9000), 4, 0);
    CSlurChunkData* pData = NewSlur(0, 1000, 0, 12000);
    pData->ChangeExtension(nullptr, 12, false);
    pData->ChangeEndPoint(nullptr, true, 0x8800300);
    pData->ChangeEndPoint(nullptr, false, 0x8800700);
    // The pasted first note stands two steps higher.
    CStemChunk* pTargetStem = Stem(Event(1, 1, 2500), 4, 0);
    Note(pTargetStem, Own(4));

    CPasteAssociationsMap map;
    // The map tells PasteInto which measure stands for the source's one, so both anchors end up in
    // bar 1 of the other staff.
    map.RegisterMeasure(Measure(0, 0)->GetId(), 0, Measure(1, 1));
    pData->PasteInto(Staff(1), nullptr, map, 500);
    ASSERT_EQ(Staff(1)->GetLongChunks().size(), 1u);
    auto* pCopy = dynamic_cast<CSlurChunkData*>(Staff(1)->GetLongChunks()[0]);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetBeginAnchor()->GetMeasure(), Measure(1, 1));
    // The begin anchor shifts by the same offset: 1000 + 500.
    EXPECT_EQ(pCopy->GetBeginAnchor()->GetPosition(), 1500);
    EXPECT_EQ(pCopy->GetExtendFlag(), 1);
    EXPECT_EQ(pCopy->GetExtendValue(), 12);
    EXPECT_EQ(pCopy->GetMembers(), (std::vector<CChunk*>{pTargetStem}));
    // Both ends move by the difference between the first notes: from step 2 to step 4 is two steps
    // of 256. The slur keeps its distance from the notes and the slope between its ends.
    EXPECT_EQ(pCopy->GetControlPoint(0).y, 0x8800300 + 2 * 256);
    EXPECT_EQ(pCopy->GetControlPoint(3).y, 0x8800700 + 2 * 256);
    EXPECT_EQ(map.Find(pData->GetId()), pCopy);

    // Onto a tablature staff nothing.
    pCopy->Delete(nullptr, 0);
    SetClefKind(1, kClefTablature);
    ASSERT_TRUE(Staff(1)->IsTablature());
    pData->PasteInto(Staff(1), nullptr, map, 0);
    EXPECT_TRUE(Staff(1)->GetLongChunks().empty());
    // A refused paste must not leave anchors behind either, so every bar of the staff is searched
    // for long ends.
    for (int b = 0; b < 3; ++b) {
        for (CMeasureChunk* pChunk : Measure(b, 1)->GetChunks())
            EXPECT_FALSE(pChunk->IsLongEnd()) << "bar " << b;
    }
}

TEST_F(SlurTest, UndoingADeletionRestoresShapeExtensionVoiceAndAnchors)
{
    T().Begin(0);
    CSlurChunkData* pData = CreateSlur(&T(), Measure(0), 2000, Measure(1), 7000);
    T().End();
    const std::uint32_t nId = pData->GetId();
    T().Begin(0);
    pData->ChangeVoice(&T(), 2);
    pData->ChangeExtension(&T(), 60, false);
    pData->SetArcDirection(&T(), false);
    pData->ChangeEndPoint(&T(), false, 0x8800100);
    T().End();
    // Taken after all the edits and before the deletion, so it describes the state that the undo
    // has to reproduce.
    const chunktest::Bytes before = Records(pData);

    T().Begin(kUndoDeleteSymbol);
    // Deleting one piece, here the second, removes the whole slur with its other piece and both
    // anchors.
    EXPECT_TRUE(Piece(pData, 1)->Delete(&T()));
    T().End();
    EXPECT_EQ(Staff()->FindLongChunkData(nId), nullptr);
    EXPECT_TRUE(Measure(0)->GetChunks().empty());
    EXPECT_TRUE(Measure(1)->GetChunks().empty());

    ASSERT_TRUE(History().Undo());
    // Looked up by id, as the old pointer must not be used after the deletion.
    auto* pBack = dynamic_cast<CSlurChunkData*>(Staff()->FindLongChunkData(nId));
    ASSERT_NE(pBack, nullptr);
    // Equal bytes cover the heights and the anchors too. The checks after it name the voice, the
    // extension and the direction, so a failure is easier to place.
    EXPECT_EQ(Records(pBack), before);
    EXPECT_EQ(pBack->GetVoice(), 2);
    EXPECT_EQ(pBack->GetExtensionByte(), 0x80 | 60);
    EXPECT_TRUE(pBack->IsArcBelow());
}

TEST_F(SlurTest, TheRecordKeepsEverythingAndAnEndWithoutStaffBitsGetsTheOwnStaff)
{
    CSlurChunkData* pData = NewSlur(0, 1000, 1, 3000);
    pData->SetVoice(3);
    pData->SetFlag(1);
    pData->SetExtend(17, false);
    pData->SetControlPoint(1, CPoint(321, -654));
    EnfStreamWriter writer;
    pData->WriteChunk(writer, false);
    const chunktest::Bytes record(writer.GetData(), writer.GetData() + writer.GetSize());
    // Frame, base body (13), four points (32), voice, extension and flag.
    EXPECT_EQ(record.size(), 10u + 13u + 32u + 3u);
    auto objects = chunktest::ReadRecords(record, 586);
    ASSERT_EQ(objects.size(), 1u);
    auto* pRead = dynamic_cast<CSlurChunkData*>(objects[0].get());
    ASSERT_NE(pRead, nullptr);
    EXPECT_EQ(pRead->GetVoice(), 3);
    EXPECT_EQ(pRead->GetFlag(), 1);
    EXPECT_EQ(pRead->GetExtensionByte(), 0x80 | 17);
    for (int i = 0; i < kArcPointCount; ++i)
        EXPECT_EQ(pRead->GetControlPoint(i), pData->GetControlPoint(i)) << i;

    // Heights without staff bits are put on the own staff.
    const chunktest::Bytes bare = chunktest::MakeRecord("slu-", 77, [](EnfStreamWriter& w) {
        for (std::uint32_t n : {0u, 0u, 0u})
            w.WriteU32(n);
        w.WriteU8(0);
        // P0's height comes without staff bits and should become 0x800A00 + 0x8000000 = 0x8800A00.
        // P3 already has its bits and must stay 0x20800A00, so the staff may be added just where
        // it is missing.
        const std::int32_t points[8] = {0, 0x800A00, 600, 375, 600, 375, 5000, 0x20800A00};
        for (std::int32_t n : points)
            w.WriteI32(n);
        // The voice is a signed byte in the record, so 0xFF reads back as -1.
        w.WriteU8(0xFF);
        w.WriteU8(25);
        w.WriteU8(0);
    });
    auto bareObjects = chunktest::ReadRecords(bare, 586);
    ASSERT_EQ(bareObjects.size(), 1u);
    auto* pBare = dynamic_cast<CSlurChunkData*>(bareObjects[0].get());
    ASSERT_NE(pBare, nullptr);
    EXPECT_EQ(pBare->GetControlPoint(0).y, 0x8800A00);
    EXPECT_EQ(pBare->GetControlPoint(3).y, 0x20800A00);
    EXPECT_EQ(pBare->GetVoice(), -1);
    // The slur was read on its own and has no anchors to connect to, so it must not count as
    // complete.
    EXPECT_FALSE(pBare->IsComplete());

    // A truncated record reads without running past its end.
    chunktest::Bytes cut(bare.begin(), bare.begin() + 20);
    cut[4] = 0;
    cut[5] = 10;
    auto pReader = EnfStreamReader::FromBytes(cut.data(), static_cast<int>(cut.size()));
    pReader->SetVersion(586);
    EnfObjectList list;
    EnfObjectFactory::ReadObjects(list, *pReader);
    // The reader may have put an object into the list before the data ran out, so the list is
    // cleared explicitly.
    list.DeleteAll();
}

TEST_F(SlurTest, PiecesDrawOneArcClippedToThemselvesAndAnswerTheLegatoTool)
{
    CSlurChunkData* pData = NewSlur(0, 1000, 1, 16384);
    auto pRow = std::make_unique<StaffRowLayout>(Staff(), nullptr, RowPools{});
    pRow->AddMeasure(Measure(0));
    pRow->AddMeasure(Measure(1));
    const std::int32_t nSpacing = pRow->GetSpacing();
    HitRectPool pool;
    PoolIndexList list;
    Piece(pData, 0)->BuildHitRect(pool, 0, nSpacing, list, 0);
    Piece(pData, 1)->BuildHitRect(pool, chunktest::kBarWidth, nSpacing, list, 0);
    ASSERT_EQ(list.size(), 2u);
    ArcRecorder context;
    for (std::int32_t nIndex : list) {
        // The row is set before drawing, since a piece needs it to reach the measures outside its
        // own rectangle and work out the whole arc.
        pool[nIndex].SetRow(pRow.get());
        pool[nIndex].chunk->Draw(context, pool[nIndex], 0, 0);
    }
    ASSERT_EQ(context.arcs.size(), 2u);
    // Both pieces compute the same whole arc.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(context.arcs[0].points[i].x, context.arcs[1].points[i].x) << i;
        EXPECT_EQ(context.arcs[0].points[i].y, context.arcs[1].points[i].y) << i;
    }
    // The drawn arc begins a little right of its anchor, by nine sixteenths of the spacing: a
    // spacing of 160 would give 90.
    const std::int32_t nStartOffset = nSpacing * 9 / 16;
    const std::int32_t nBegin = chunktest::kInset + static_cast<std::int32_t>(chunktest::kUsable * 1000LL / 32768);
    EXPECT_EQ(context.arcs[0].points[0].x, nBegin + nStartOffset);
    // The arc is the same for both pieces. What differs is the segment, which follows the piece's
    // own rectangle so that the two parts meet without being drawn twice.
    EXPECT_EQ(context.arcs[0].left, pool[list[0]].left);
    EXPECT_EQ(context.arcs[1].right, pool[list[1]].right);
    // The stored y is relative, so the start height is added to it for drawing.
    EXPECT_EQ(context.arcs[0].points[1].y, 0x8800A00 + 375);
    // Heights grow upwards here, so the top field holds the smaller number, the ends of the arc,
    // and the bottom field the larger one, the control points.
    EXPECT_EQ(pool[list[0]].top, 0x8800A00);
    EXPECT_EQ(pool[list[0]].bottom, 0x8800A00 + 375);

    // Handles: P0 and P1 on the first piece, P2 and P3 on the last.
    DisplayItemPool items;
    PoolIndexList handles;
    Piece(pData, 0)->BuildDisplayItems(items, handles, pool[list[0]]);
    Piece(pData, 1)->BuildDisplayItems(items, handles, pool[list[1]]);
    ASSERT_EQ(handles.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(items[handles[static_cast<std::size_t>(i)]].code, i);
    // The partner is the pool index of the other handle on the same piece: P1 refers to P0, and P3
    // to P2.
    EXPECT_EQ(items[handles[1]].partner, handles[0]);
    EXPECT_EQ(items[handles[3]].partner, handles[2]);
    EXPECT_EQ(items[handles[0]].extent, -nStartOffset);
    // Handles and hit rectangles are given back to their pools while the pools and the row still
    // exist.
    for (std::int32_t nIndex : handles)
        items[nIndex].Free();
    for (std::int32_t nIndex : list)
        pool[nIndex].Release();

    CSlurChunk* pPiece = Piece(pData, 0);
    EXPECT_EQ(pPiece->GetKindTool(nullptr), kToolLegato);
    struct ToolCase
    {
        std::uint32_t flags;
        int tool;
        bool force;
        bool expected;
    };
    // Force is enough without a mode. Deleting needs the slur's own tool, selecting takes any
    // number such as 99, and insert mode needs the hidden-shown flag too.
    const ToolCase tools[] = {
        {0, 0, true, true},
        {kToolModeDelete, kToolLegato, false, true},
        {kToolModeDelete, 16437, false, false},
        {kToolModeSelect, 99, false, true},
        {kToolModeInsert | kToolModeHiddenShown, 0, false, true},
        {kToolModeInsert, 0, false, false},
    };
    for (const ToolCase& c : tools)
        EXPECT_EQ(pPiece->CanApplyTool(nullptr, c.flags, c.tool, c.force), c.expected) << c.flags << " " << c.tool;
    // Selecting a piece selects the slur.
    pPiece->Select();
    // The selection belongs to the shared data, so the second piece answers for it although just
    // the first was selected.
    EXPECT_TRUE(Piece(pData, 1)->IsSelected());
}

TEST_F(SlurTest, TheMidiPartnerIsMadeThroughTheSeamAndReRendersOnExtensionChanges)
{
    int nDeleted = 0;
    FakeMidiSlur* pMade = nullptr;
    const MidiSlurFactory previous = SetMidiSlurFactory([&](CSlurChunkData*) {
        pMade = new FakeMidiSlur(&nDeleted);
        return pMade;
    });
    CSlurChunkData* pData = NewSlur(0, 1000, 0, 9000);
    // Restored as soon as the slur exists. The lambda refers to locals of this test and must not
    // be called after they are gone.
    SetMidiSlurFactory(previous);
    ASSERT_NE(pMade, nullptr);
    EXPECT_EQ(pData->GetMidiSlur(), pMade);
    EXPECT_EQ(pData->GetMidiPartner(), pMade);
    EXPECT_EQ(pMade->GetScorePartner(), pData);
    EXPECT_EQ(pMade->GetId(), -1);
    // Creating the slur may already have queued a render, so the test compares with this count.
    const int nQueued = pMade->queued;
    pData->SetExtend(10, true);
    EXPECT_GT(pMade->queued, nQueued);
    pData->Delete(nullptr, 0);
    // The slur owns its partner and deletes it exactly once. The counter can be a plain local,
    // because this happens inside the test body.
    EXPECT_EQ(nDeleted, 1);
}

TEST_F(SlurTest, ASlurGoesToTheSideOppositeItsStems)
{
    CStemChunk* pA = Stem(Event(0, 0, 2000), 4, 0);
    Note(pA, Own(1));
    CStemChunk* pB = Stem(Event(0, 0, 16000), 4, 0);
    Note(pB, Own(1));
    CSlurChunkData* pData = NewSlur(0, 1000, 0, 20000);
    // The note is low, so the stem points up and the slur is expected underneath. The check guards
    // the setup, as the rest of the test depends on it.
    ASSERT_FALSE(pA->IsStemDown());
    T().Begin(0);
    pA->UpdateSlurDirections(&T());
    T().End();
    EXPECT_TRUE(pData->IsArcBelow());
    EXPECT_EQ(pData->GetControlPoint(0).y, pA->GetVerticalEvent()->GetLowestPosition() - 512);
    // Turning the slur changed its heights and its direction, and one Undo has to restore both,
    // back to the height it was created with.
    ASSERT_TRUE(History().Undo());
    EXPECT_FALSE(pData->IsArcBelow());
    EXPECT_EQ(pData->GetControlPoint(0).y, 0x8800A00);

    CStemChunk* pHigh = Stem(Event(1, 0, 2000), 4, 0);
    Note(pHigh, Own(9));
    CSlurChunkData* pOver = NewSlur(1, 1000, 1, 9000);
    // Starts the slur on the wrong side on purpose: false means below, so the update has something
    // to change.
    pOver->SetArcDirection(nullptr, false);
    // The negative height turns the stem down, which the next line confirms before the slur is
    // asked to go above.
    pHigh->ApplyHeight(-2000);
    ASSERT_TRUE(pHigh->IsStemDown());
    pHigh->UpdateSlurDirections(nullptr);
    EXPECT_FALSE(pOver->IsArcBelow());
    EXPECT_EQ(pOver->GetControlPoint(0).y, pHigh->GetVerticalEvent()->GetHighestPosition() + 512);
}

// Moving a slurred chord across the middle line turns its stem, and the
// slur goes to the other side; so does dragging one of its heads.
TEST_F(SlurTest, MovingASlurredChordAcrossTheMiddleLineTurnsTheSlur)
{
    CStemChunk* pA = Stem(Event(0, 0, 2000), 4, 0);
    Note(pA, Own(1));
    CStemChunk* pB = Stem(Event(0, 0, 16000), 4, 0);
    Note(pB, Own(1));
    CSlurChunkData* pData = NewSlur(0, 1000, 0, 20000);
    pA->UpdateSlurDirections(nullptr);
    ASSERT_TRUE(pData->IsArcBelow());

    T().Begin(0);
    // Eight steps up take the note from step 1 to step 9, across the middle line. The stem turns
    // and the slur follows within the same group, so the Undo below takes back both.
    pA->MoveVertically(&T(), 8, 0);
    T().End();
    EXPECT_TRUE(pA->IsStemDown());
    EXPECT_FALSE(pData->IsArcBelow());
    ASSERT_TRUE(History().Undo());
    EXPECT_FALSE(pA->IsStemDown());
    EXPECT_TRUE(pData->IsArcBelow());

    ChunkDragState drag;
    drag.mode = kNoteDragMode;
    drag.rowMeasures = {Measure(0)};
    T().Begin(0);
    // The drag takes a height scaled by 256, hence the shift by 8. It aims at step 9, the same
    // place as the move above, but goes through the note instead of the stem.
    pA->GetFirstNote()->DragTo(drag, 0, static_cast<int>(Own(9) << 8), &T());
    T().End();
    EXPECT_TRUE(pA->IsStemDown());
    EXPECT_FALSE(pData->IsArcBelow());
}

} // namespace slurtest
