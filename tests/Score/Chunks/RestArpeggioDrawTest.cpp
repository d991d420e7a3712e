// What rests and arpeggios draw, their handles and their drags: the dots
// and fermata of a rest, the rest's position handle, the chain of
// arpeggios drawn once by its bottom member, and the handles at the chain's
// free ends.
#include "Score/Chunks/ChunkTestSupport.h"
#include "ArpeggioChainSupport.h"

#include "Score/Chunks/ArpeggioChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "MIDI/MidiNoteGroup.h"
#include "Score/Model/Properties.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace bv;
using namespace chunktest;

namespace {

// Records the arpeggio lines.
class ArpeggioDrawContext : public ScoreDrawContext
{
public:
    struct Line
    {
        int x;
        LayoutKey first;
        int top;
        LayoutKey second;
        int bottom;
        bool arrow;
    };
    // Stores the arguments unchanged, so a test can check both how many lines were drawn and where
    // their ends lie.
    void DrawArpeggio(int x, LayoutKey first, int top, LayoutKey second, int bottom, bool arrow) override
    {
        lines.push_back({x, first, top, second, bottom, arrow});
    }
    std::vector<Line> lines;
};

// The fixture keeps the hit rectangle pool as a member. Chunks that built rectangles in it have to
// release them before the test ends.
class RestArpeggioDrawTest : public ChunkScore
{
protected:
    CVerticalEventChunk* NewEvent(CMeasure* pMeasure, std::int32_t nPosition)
    {
        return InsertVerticalEvent(nullptr, pMeasure, nPosition);
    }

    std::vector<CArpeggioChunk*> MakeChain(int nStaves) { return MakeArpeggioChain(m_doc, nStaves); }

    HitRectPool m_pool;
};

// --- rests ------------------------------------------------------------------------------------

TEST_F(RestArpeggioDrawTest, RestDotsSitBesideTheGlyphByKind)
{
    // The expected gaps are fractions of this spacing: 150 is three quarters, 100 a half, 50 a
    // quarter and 200 the whole. A kind 4 rest with its right edge at 1400 thus has its dot at
    // 1500.
    const int nSpacing = 200;
    const struct
    {
        int kind;
        int dotAbove; // half spaces above the rest's position
        int dotGap;   // from the glyph's right edge
    } cases[] = {
        {1, 1, 150}, {3, 1, 150}, {4, 1, 100}, {6, 1, 100}, {7, 3, 0}, {8, 3, 50}, {9, 3, 50}, {12, 3, 200},
    };
    for (const auto& c : cases) {
        // The last argument is the number of dots. With one dot the drawing has to fill in the
        // dot's x and position.
        CRestChunk rest(1, c.kind, 1);
        ChunkHitRect rect;
        rect.left = 1000;
        rect.right = 1400;
        const RestDrawing drawing = rest.GetDrawing(rect, 0, nSpacing, false);
        ASSERT_TRUE(drawing.drawn) << c.kind;
        EXPECT_FALSE(drawing.tablature);
        EXPECT_EQ(drawing.x, 1000);
        EXPECT_EQ(drawing.dotPosition, CRestChunk::kDefaultPosition + c.dotAbove) << c.kind;
        EXPECT_EQ(drawing.dotX, 1400 + c.dotGap) << c.kind;
    }
}

TEST_F(RestArpeggioDrawTest, RestFermataIsPlacedAgainstItsExtentsAndItsRectangleDrawsNothing)
{
    CRestChunk rest(1, 4, 0);
    rest.SetFermata(-1);
    rest.SetHidden(true);
    ChunkHitRect rect;
    rect.left = 1000;
    rect.right = 1400;
    const RestDrawing drawing = rest.GetDrawing(rect, 8, 200, false);
    ASSERT_TRUE(drawing.drawn);
    // The caller's state bits are kept and the hidden bit is added to them, so 8 is still there in
    // the result.
    EXPECT_EQ(drawing.state, 8 | kDrawHidden);
    // The fermata is centred on the glyph: halfway between 1000 and 1400 is 1200.
    EXPECT_EQ(drawing.fermataX, 1200);
    // The two sides are not symmetrical. For this kind the upper fermata sits 5 above the rest's
    // position and the lower one 6 below it.
    EXPECT_EQ(drawing.fermataTop, CRestChunk::kDefaultPosition + 3 + 2);
    EXPECT_EQ(drawing.fermataBottom, CRestChunk::kDefaultPosition - 2 - 4);

    // A fermata has a hit rectangle of its own, told apart by its value. The rest's own rectangle
    // already yields the fermata positions, so drawing from this one too would paint the rest
    // again.
    for (int nFlag : {kHitFermataAbove, kHitFermataBelow}) {
        ChunkHitRect fermata = rect;
        fermata.value = nFlag;
        EXPECT_FALSE(rest.GetDrawing(fermata, 0, 200, false).drawn) << nFlag;
    }
}

TEST_F(RestArpeggioDrawTest, TablatureRestsShowGreyedOnScreenOnlyWhenAskedAndHaveNoHandle)
{
    CClefChunk* pClef = InsertClef(nullptr, Measure(0), 0, NewId());
    ASSERT_NE(pClef, nullptr);
    pClef->ChangeClef(nullptr, kClefTablature);
    Measure(0)->GetStaff()->UpdateClefs();
    // The clef is inserted, changed to tablature and then spread over the staff by UpdateClefs.
    // This check makes sure that the measure sees the result, since the expectations below hold on
    // a tablature staff alone.
    ASSERT_TRUE(Measure(0)->IsTablatureStaff());
    CVerticalEventChunk* pEvent = NewEvent(Measure(0), 2000);
    CRestChunk* pRest = InsertRest(nullptr, pEvent, 0, 4);
    ASSERT_NE(pRest, nullptr);
    pRest->SetFermata(-1);
    ChunkHitRect rect;
    rect.left = 600;
    rect.right = 1000;
    // State 0 draws nothing and state 8 draws the rest, but the last argument, true for printing,
    // suppresses it even with state 8.
    EXPECT_FALSE(pRest->GetDrawing(rect, 0, 200, false).drawn);
    EXPECT_FALSE(pRest->GetDrawing(rect, 8, 200, true).drawn) << "never in print";
    const RestDrawing drawing = pRest->GetDrawing(rect, 8, 200, false);
    ASSERT_TRUE(drawing.drawn);
    EXPECT_TRUE(drawing.tablature);
    // The rest itself is not hidden. The hidden bit is added here to get the greyed look.
    EXPECT_EQ(drawing.state, 8 | kDrawHidden);
    EXPECT_EQ(drawing.x, 600);

    DisplayItemPool items;
    PoolIndexList list;
    pRest->BuildDisplayItems(items, list, rect);
    EXPECT_TRUE(list.empty());
}

TEST_F(RestArpeggioDrawTest, RestHandleDragsItsPositionWithUndo)
{
    CVerticalEventChunk* pEvent = NewEvent(Measure(0), 2000);
    CRestChunk* pRest = InsertRest(nullptr, pEvent, 0, 4);
    ASSERT_NE(pRest, nullptr);
    ChunkHitRect rect;
    rect.left = 600;
    rect.right = 1000;
    DisplayItemPool items;
    PoolIndexList list;
    pRest->BuildDisplayItems(items, list, rect);
    ASSERT_EQ(list.size(), 1u);
    // The handle sits in the middle of the rectangle, (600 + 1000) / 2 = 800. Its height is the
    // rest's position times 256, the scale that DragTo takes as well.
    EXPECT_EQ(items[list[0]].anchorX, 800);
    EXPECT_EQ(items[list[0]].anchorY, CRestChunk::kDefaultPosition * 256);
    EXPECT_EQ(items[list[0]].kind, 1);
    // This code is what comes back as the drag mode: DragTo below moves the rest for mode 6 and
    // ignores mode 1, although 1 is the handle's kind.
    EXPECT_EQ(items[list[0]].code, 6);
    pRest->ReleaseDisplayItems();

    ChunkHitRect fermata = rect;
    fermata.value = kHitFermataAbove;
    list.clear();
    pRest->BuildDisplayItems(items, list, fermata);
    EXPECT_TRUE(list.empty()) << "no handle on the fermata";

    ChunkDragState drag;
    drag.mode = 1;
    pRest->DragTo(drag, 0, 0x88008 * 256, &T());
    EXPECT_EQ(pRest->GetPosition(), CRestChunk::kDefaultPosition) << "only the rest's own handle moves it";
    drag.mode = 6;
    T().Begin(44164);
    // The extra 100 is less than one position step of 256, so it is dropped and the rest lands
    // exactly on 0x88008.
    pRest->DragTo(drag, 0, 0x88008 * 256 + 100, &T());
    T().End();
    EXPECT_EQ(pRest->GetPosition(), 0x88008);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pRest->GetPosition(), CRestChunk::kDefaultPosition);
}

// --- arpeggios --------------------------------------------------------------------------------

TEST_F(RestArpeggioDrawTest, AChainIsDrawnOnceByItsBottomOverTheWholeRange)
{
    // MakeChain returns the members from top to bottom, so index 0 is the top, index 2 the bottom,
    // and the rectangles in the list follow the same order.
    std::vector<CArpeggioChunk*> chain = MakeChain(3);
    PoolIndexList list;
    for (CArpeggioChunk* pArpeggio : chain)
        pArpeggio->BuildHitRect(m_pool, 5000, 100, list, 0);
    ASSERT_EQ(list.size(), 3u);
    ChunkHitRect& top = m_pool[list[0]];
    ChunkHitRect& bottom = m_pool[list[2]];

    for (int i = 0; i < 3; ++i) {
        ArpeggioDrawContext context;
        // Without the whole-chain flag each member is asked to draw itself. The upper two stay
        // silent, as otherwise the same line would be painted three times.
        chain[static_cast<std::size_t>(i)]->Draw(context, m_pool[list[static_cast<std::size_t>(i)]], 0, 0);
        EXPECT_EQ(context.lines.size(), i == 2 ? 1u : 0u) << i;
    }
    // With the whole-chain flag the top hands the call to the bottom.
    ArpeggioDrawContext context;
    chain[0]->Draw(context, top, 0, 1);
    ASSERT_EQ(context.lines.size(), 1u);
    const ArpeggioDrawContext::Line& line = context.lines[0];
    // The x comes from the bottom member's rectangle although the top's was passed in, so the
    // bottom must still find its own rectangle when the call is handed on.
    EXPECT_EQ(line.x, bottom.right);
    // The line reaches one step past the chain's range at both ends: 0x8008 becomes 0x8009 and
    // 0x8002 becomes 0x8001, each times 256.
    EXPECT_EQ(line.top, (0x8008 + 1) * 256) << "the top member's upper end";
    EXPECT_EQ(line.bottom, (0x8002 - 1) * 256) << "the bottom member's lower end";
    EXPECT_TRUE(line.arrow);
    for (CArpeggioChunk* pArpeggio : chain)
        pArpeggio->ReleaseHitRects();
}

TEST_F(RestArpeggioDrawTest, HandlesSitAtTheFreeEndsOfTheChainAndDragThem)
{
    std::vector<CArpeggioChunk*> chain = MakeChain(3);
    ChunkHitRect rect;
    rect.left = 400;
    rect.right = 600;
    // Code 0 is the upper handle and 1 the lower. The top member offers the upper one, the bottom
    // member the lower one, and the middle member, linked on both sides, has none.
    const struct
    {
        std::size_t member;
        std::vector<int> codes;
    } cases[] = {{0, {0}}, {1, {}}, {2, {1}}};
    for (const auto& c : cases) {
        CArpeggioChunk* pArpeggio = chain[c.member];
        DisplayItemPool items;
        PoolIndexList list;
        pArpeggio->BuildDisplayItems(items, list, rect);
        ASSERT_EQ(list.size(), c.codes.size()) << c.member;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const DisplayItem& item = items[list[i]];
            EXPECT_EQ(item.code, c.codes[i]);
            EXPECT_EQ(item.anchorX, 500);
            // The anchor follows the member's own range, scaled by 256, and not the range of the
            // whole chain.
            EXPECT_EQ(item.anchorY, (item.code == 0 ? pArpeggio->GetTop() : pArpeggio->GetBottom()) * 256);
        }
        pArpeggio->ReleaseDisplayItems();
    }

    // Dragging the top handle below the bottom takes the bottom along.
    CArpeggioChunk* pTop = chain[0];
    ChunkDragState drag;
    drag.mode = 0;
    T().Begin(44164);
    // The member spans 0x8008 down to 0x8000. The target 0x7FFC lies below that range, so both
    // ends become 0x7FFC and the top never falls under the bottom.
    pTop->DragTo(drag, 500, 0x7FFC * 256, &T());
    T().End();
    EXPECT_EQ(pTop->GetTop(), 0x7FFC);
    EXPECT_EQ(pTop->GetBottom(), 0x7FFC);
    ASSERT_TRUE(History().Undo());
    // Moving both ends was one undo step, so a single Undo restores the whole range.
    EXPECT_EQ(pTop->GetTop(), 0x8008);
    EXPECT_EQ(pTop->GetBottom(), 0x8000);
    // Modes 0 and 1 match the two handle codes. A 2 belongs to neither, so the range must stay as
    // it is.
    drag.mode = 2;
    pTop->DragTo(drag, 500, 0x7FFC * 256, &T());
    EXPECT_EQ(pTop->GetTop(), 0x8008) << "no other handle";
}

// --- pasting and tools -------------------------------------------------------------------------

TEST_F(RestArpeggioDrawTest, PastedChainIsRelinkedThroughThePasteMapInEitherOrder)
{
    std::vector<CArpeggioChunk*> chain = MakeChain(3);
    // The spread is set on the top member, but the copies of all three are expected to have 70, so
    // it has to reach the chain before the paste.
    chain[0]->SetStyle(70);
    // Each staff's event is pasted 10,000 further right in its own measure.
    auto paste = [&](std::initializer_list<int> order, CPasteAssociationsMap& map) {
        // All members are pasted within one undo group, so one Undo later removes all the copies
        // together.
        T().Begin(44164);
        for (int s : order)
            chain[static_cast<std::size_t>(s)]->GetVerticalEvent()->PasteInto(
                chain[static_cast<std::size_t>(s)]->GetVerticalEvent()->GetMeasure(), &T(), map, nullptr, 10000);
        T().End();
        std::vector<CArpeggioChunk*> copies;
        // The copies are looked up by the ids of their sources, so the result is in chain order
        // whatever the paste order was. A member that was not pasted has no usable entry here.
        for (CArpeggioChunk* pSource : chain)
            copies.push_back(dynamic_cast<CArpeggioChunk*>(map.Find(pSource->GetId())));
        return copies;
    };
    for (auto order : {std::initializer_list<int>{0, 1, 2}, std::initializer_list<int>{2, 1, 0}}) {
        // Each run gets a new map. An old one would still lead from the source ids to the copies
        // that the previous Undo removed.
        CPasteAssociationsMap map;
        const std::vector<CArpeggioChunk*> copies = paste(order, map);
        for (std::size_t i = 0; i < 3; ++i) {
            ASSERT_NE(copies[i], nullptr) << i;
            EXPECT_NE(copies[i], chain[i]);
            ASSERT_NE(copies[i]->GetVerticalEvent(), nullptr);
            // The sources stand at 8000, and the paste offset of 10000 brings the copies to 18000.
            EXPECT_EQ(copies[i]->GetVerticalEvent()->GetPosition(), 18000);
            EXPECT_EQ(copies[i]->GetKind(), chain[i]->GetKind());
            EXPECT_EQ(copies[i]->GetTop(), chain[i]->GetTop());
            EXPECT_EQ(copies[i]->GetBottom(), chain[i]->GetBottom());
            EXPECT_EQ(copies[i]->GetSpread(), 70);
        }
        // Whichever neighbour is pasted first can't link yet, because the other copy doesn't
        // exist. The link has to be made when the second one finds its partner in the map, in both
        // orders and in both directions.
        EXPECT_EQ(copies[0]->GetUpper(), nullptr);
        EXPECT_EQ(copies[0]->GetLower(), copies[1]);
        EXPECT_EQ(copies[1]->GetLower(), copies[2]);
        EXPECT_EQ(copies[2]->GetUpper(), copies[1]);
        EXPECT_EQ(copies[2]->GetLower(), nullptr);
        EXPECT_EQ(chain[0]->GetLower(), chain[1]) << "the source chain is untouched";
        ASSERT_TRUE(History().Undo());
        // The count drops back to the source event alone, so neither the copy nor its event is
        // left in the measure.
        EXPECT_EQ(chain[1]->GetVerticalEvent()->GetMeasure()->CountVerticalEvents(), 1);
    }
    // A member pasted alone finds no neighbour to link to.
    CPasteAssociationsMap map;
    const std::vector<CArpeggioChunk*> copies = paste({1}, map);
    ASSERT_NE(copies[1], nullptr);
    // The copy must not keep its source's neighbours, or the source chain and the copy would point
    // into each other.
    EXPECT_EQ(copies[1]->GetUpper(), nullptr);
    EXPECT_EQ(copies[1]->GetLower(), nullptr);
    EXPECT_EQ(chain[1]->GetUpper(), chain[0]);
}

TEST(ArpeggioTools, ModesAndTools)
{
    CArpeggioChunk arpeggio(1, 0);
    // In delete mode, tool 0 and the arpeggio's own tool match, while the next number does not.
    // Insert mode needs the hidden-shown flag together with tool 0. Select and properties modes
    // accept it in the rows given here.
    const struct
    {
        std::uint32_t modes;
        int tool;
        bool force;
        bool expected;
    } cases[] = {
        {0, 0, true, true},
        {0, 0, false, false},
        {kToolModeDelete, 0, false, true},
        {kToolModeDelete, kToolArpeggio, false, true},
        {kToolModeDelete, kToolArpeggio + 1, false, false},
        {kToolModeSelect, 16400, false, true},
        {kToolModeProperties, 0, false, true},
        {kToolModeInsert | kToolModeHiddenShown, 0, false, true},
        {kToolModeInsert | kToolModeHiddenShown, kToolArpeggio, false, false},
        {kToolModeInsert, 0, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(arpeggio.CanApplyTool(nullptr, c.modes, c.tool, c.force), c.expected)
            << std::hex << c.modes << std::dec << " tool " << c.tool;
    EXPECT_EQ(arpeggio.GetKindTool(nullptr), kToolArpeggio);
}

TEST_F(RestArpeggioDrawTest, ASpreadChangeReachesTheWholeChainAndIsUndone)
{
    std::vector<CArpeggioChunk*> chain = MakeChain(3);
    const int nBefore = chain[0]->GetSpread();
    T().Begin(44164);
    // The change starts at the middle member, so it has to travel both up and down the chain. One
    // Undo must then take it back for every member.
    chain[1]->ChangeProperty(&T(), nBefore + 20);
    T().End();
    for (CArpeggioChunk* p : chain)
        EXPECT_EQ(p->GetSpread(), nBefore + 20);
    ASSERT_TRUE(History().Undo());
    for (CArpeggioChunk* p : chain)
        EXPECT_EQ(p->GetSpread(), nBefore);
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(chain[2]->GetSpread(), nBefore + 20);
}

// A MIDI arpeggio that counts what its arpeggio asks of it.
class CountingMidiArpeggio : public CMidiNoteGroup
{
public:
    // The counter belongs to the test and is written by the destructor, so it has to outlive every
    // counterpart that the score still holds.
    explicit CountingMidiArpeggio(int* pDeleted) : CMidiNoteGroup(MIDIGROUP_ARPEGGIO, -1), m_pDeleted(pDeleted) {}
    ~CountingMidiArpeggio() override { ++*m_pDeleted; }
    void Render(CMidiMeasure*) override {}
    void QueueMeasures() override { ++queued; }
    void RemoveAllNotes() override { ++cleared; }
    int queued = 0;
    int cleared = 0;

private:
    int* m_pDeleted;
};

TEST_F(RestArpeggioDrawTest, EachArpeggioOwnsItsMidiCounterpartAndTheTopQueuesTheSpread)
{
    // Static: the counterparts made by the undo go with the score after the
    // test body, when locals are gone.
    static int nDeleted;
    // A static keeps its value when the test is run again in the same process, so it starts from
    // zero here.
    nDeleted = 0;
    std::vector<CountingMidiArpeggio*> made;
    // The factory refers to the local vector, so the previous one has to be put back before the
    // test ends. It stays installed during the undo, which asks it for new counterparts.
    MidiArpeggioFactory previous = SetMidiArpeggioFactory([&](CArpeggioChunk* pArpeggio) {
        auto* pGroup = new CountingMidiArpeggio(&nDeleted);
        // Attaching sets the way back from the counterpart to its arpeggio, which the loop below
        // checks together with the forward pointer.
        pGroup->AttachScoreObject(pArpeggio);
        made.push_back(pGroup);
        return pGroup;
    });
    std::vector<CArpeggioChunk*> chain = MakeChain(3);
    ASSERT_EQ(made.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(chain[i]->GetMidiArpeggio(), made[i]);
        EXPECT_EQ(made[i]->GetScorePartner(), chain[i]);
    }
    chain[2]->SetStyle(64);
    // The style is set on the bottom member, yet its own counterpart stays at 0. The request goes
    // up to the top, so the chain is rendered once and not once per member.
    EXPECT_EQ(made[0]->queued, 1) << "the top renders for the whole chain";
    EXPECT_EQ(made[2]->queued, 0);

    // Deleting the chain deletes every counterpart once; undo makes new ones.
    EXPECT_TRUE(chain[1]->Delete(&T()));
    // Deleting the middle member takes the whole chain with it, so three counterparts go. After
    // that the first three entries of the vector are dead pointers and just its size may be used.
    EXPECT_EQ(nDeleted, 3);
    ASSERT_TRUE(History().Undo());
    // Three from building the chain and three more from the undo.
    EXPECT_EQ(made.size(), 6u);
    SetMidiArpeggioFactory(std::move(previous));
}

TEST_F(RestArpeggioDrawTest, RefreshingTheEventsArpeggioTakesItsNotesAgain)
{
    // Static: the score frees its performers after the test body, when locals are gone.
    static int nDeleted;
    nDeleted = 0;
    std::vector<CountingMidiArpeggio*> made;
    MidiArpeggioFactory previous = SetMidiArpeggioFactory([&](CArpeggioChunk*) {
        made.push_back(new CountingMidiArpeggio(&nDeleted));
        return made.back();
    });
    std::vector<CArpeggioChunk*> chain = MakeChain(2);
    ASSERT_EQ(made.size(), 2u);
    // Building the chain may already have cleared notes, so the counts are compared with these
    // starting values and not with zero.
    const int nClearedTop = made[0]->cleared;
    const int nCleared = made[1]->cleared;
    chain[1]->GetVerticalEvent()->RefreshArpeggio();
    EXPECT_EQ(made[1]->cleared, nCleared + 1);
    EXPECT_EQ(made[0]->cleared, nClearedTop) << "only the event's own arpeggio";
    CVerticalEventChunk* pPlain = NewEvent(Measure(0), 3000);
    // This event has no arpeggio, so the call has nothing to refresh and must simply return.
    pPlain->RefreshArpeggio();
    SetMidiArpeggioFactory(std::move(previous));
}

TEST(ArpeggioSpread, ANewArpeggioTakesTheApplicationsSpread)
{
    EXPECT_EQ(CArpeggioChunk(1, 0).GetSpread(), kDefaultArpeggioSpread) << "no settings";
    IPropertiesOwner owner;
    owner.CreateSettingSet(false);
    // The setting has to be registered before the owner is installed and the framework is told
    // about it. The 96 then shows up in an arpeggio built afterwards.
    owner.RegisterInt(1062, false, 96);
    IPropertiesOwner* pOld = GetGlobalApp();
    GetGlobalApp() = &owner;
    RegisterPropertiesWithFramework();
    EXPECT_EQ(CArpeggioChunk(2, 0).GetSpread(), 96);
    // The owner is a local, so the global pointer and the provider are reset before it goes away.
    // Later tests would otherwise read settings from a dead object.
    GetGlobalApp() = pOld;
    SetSettingsOwnerProvider(nullptr);
}

} // namespace
