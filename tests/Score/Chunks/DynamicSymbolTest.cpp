// Dynamic symbols: volumes from the options, drawing, the measures they
// govern and their MIDI measures, undoable volume, delete and paste.
#include "Score/Chunks/ChunkTestSupport.h"

#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiPart.h"
#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/SymbolValueOperations.h"
#include "Score/Chunks/VerticalEventChunk.h"

#include <gtest/gtest.h>

using namespace bv;
using namespace chunktest;

namespace {

// Installs an application whose dynamics options hold 100 + kind, so that
// a volume read from the option can be told from the kind's standard one.
class ScopedDynamicsOptions
{
public:
    // The options are registered before the object is made the global application, so a symbol
    // built afterwards finds them complete. Kind k is stored at kFirstVolumeOption + k with the
    // value 100 + k: kind 7 reads 107 here, against its standard volume of 80.
    ScopedDynamicsOptions()
    {
        m_owner.CreateOptionSet(false);
        for (int k = 0; k < CDynaSymbolChunk::kKindCount; ++k)
            m_owner.RegisterInt(CDynaSymbolChunk::kFirstVolumeOption + k, false, 100 + k);
        // The previous application is kept so that the destructor can put it back. Nested scopes
        // must therefore end in reverse order, which local variables do by themselves. The object
        // must outlive whatever reads an option through the global pointer, because that pointer
        // leads into m_owner.
        m_pOld = GetGlobalApp();
        GetGlobalApp() = &m_owner;
    }
    ~ScopedDynamicsOptions() { GetGlobalApp() = m_pOld; }
    // The global pointer refers to the m_owner inside this very object. A copy would have its own
    // m_owner that nobody points to, and its destructor would reset the global pointer while the
    // first object was still in use.
    ScopedDynamicsOptions(const ScopedDynamicsOptions&) = delete;
    ScopedDynamicsOptions& operator=(const ScopedDynamicsOptions&) = delete;

private:
    IPropertiesOwner m_owner;
    IPropertiesOwner* m_pOld = nullptr;
};

// Turns the two ways a dynamic can be drawn into recorded calls, told apart by "letters" and
// "text". The fine position lands in the record's pitch field. The kind goes into style for
// letters, while a text call leaves style at 0 and fills the text.
class DynamicDrawContext : public RecordingDrawContext
{
public:
    void DrawDynamicSymbol(int x, int finePosition, int kind) override
    {
        calls.push_back({"letters", x, finePosition, {}, kind});
    }
    void DrawDynamicSymbolText(int x, int finePosition, const CString& text) override
    {
        calls.push_back({"text", x, finePosition, text.GetString(), 0});
    }
};

// A vertical event that holds the dynamic in force and drops it when told.
class HoldingEvent : public CMeasureChunk, public IDynamicInForce
{
public:
    explicit HoldingEvent(std::uint32_t id) : CMeasureChunk(id, EnfTag("vert")) {}
    void SetDynamic(CDynaSymbolChunk* pDynamic) override
    {
        // The old symbol is told before the pointer is overwritten, since afterwards nobody could
        // reach it to take this event off its list. Passing null unregisters the event and
        // registers it nowhere. Passing the symbol already held skips the removal but calls
        // AddVerticalEvent again.
        if (m_pDynamic && m_pDynamic != pDynamic)
            m_pDynamic->RemoveVerticalEvent(this);
        m_pDynamic = pDynamic;
        if (pDynamic)
            pDynamic->AddVerticalEvent(this);
    }
    CDynaSymbolChunk* Dynamic() const { return m_pDynamic; }

private:
    CDynaSymbolChunk* m_pDynamic = nullptr;
};

class DynamicSymbolTest : public ChunkScore
{
protected:
    // What the body records between Begin and End forms one undo group, so a single Undo
    // afterwards takes it back as a whole.
    template <class Body>
    void InGroup(Body body)
    {
        T().Begin(44164);
        body();
        T().End();
    }
};

} // namespace

TEST(DynamicSymbolVolume, TheVolumeComesFromTheKindsOptionElseTheStandardVolume)
{
    const struct
    {
        int kind;
        int standard;
    } cases[] = {{0, 0}, {2, 0}, {3, 40}, {7, 80}, {12, 110}, {13, 30}, {15, 75}};
    // Each pass checks the standard volume first and installs the options second. They go out of
    // scope at the end of the pass, so the next kind starts without them again. Kind 3 gives 40
    // and then 103.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(CDynaSymbolChunk(1, c.kind).GetVolume(), c.standard) << "no application";
        ScopedDynamicsOptions options;
        EXPECT_EQ(CDynaSymbolChunk(2, c.kind).GetVolume(), 100 + c.kind);
    }
    ScopedDynamicsOptions options;
    EXPECT_EQ(CDynaSymbolChunk(3, -1).GetVolume(), 100) << "clamped to kind 0 before the option is read";
    // Kind 16 lies one past the last kind and is clamped to 15, hence 100 + 15 = 115. Without the
    // clamp the symbol would ask for an option beyond the registered ones.
    EXPECT_EQ(CDynaSymbolChunk(4, 16).GetVolume(), 115);
}

TEST(DynamicSymbolDrawing, LettersByKindUnlessATextIsSet)
{
    struct Case
    {
        int kind;
        const char* text;
        const char* drawn; // null: nothing
    };
    // Kinds 0, 1 and 2 have no letters to draw, so without a text they leave the context
    // untouched. A text wins in both directions: it replaces the letters of kind 7 and makes kind
    // 0 visible.
    const Case cases[] = {{0, "", nullptr}, {1, "", nullptr}, {2, "", nullptr}, {7, "", "letters"},
                          {11, "", "letters"}, {7, "subito!", "text"}, {0, "fz", "text"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CDynaSymbolChunk symbol(1, c.kind);
        symbol.SetUncommonName(c.text);
        symbol.StorePitch(0x8800400);
        ChunkHitRect rect;
        // The rectangle's value supplies the x of the drawing call, and the pitch stored in the
        // symbol supplies the fine position. Both are unusual numbers so that a mix-up with a
        // default or with each other shows.
        rect.value = 1234;
        DynamicDrawContext context;
        symbol.Draw(context, rect, 0, 0);
        if (!c.drawn) {
            EXPECT_TRUE(context.calls.empty());
            continue;
        }
        // The checks below index calls[0], so the test has to stop here when nothing was recorded.
        ASSERT_EQ(context.calls.size(), 1u);
        EXPECT_EQ(context.calls[0].what, c.drawn);
        EXPECT_EQ(context.calls[0].x, 1234);
        EXPECT_EQ(context.calls[0].pitch, 0x8800400);
        if (std::string(c.drawn) == "letters")
            EXPECT_EQ(context.calls[0].style, c.kind);
        else
            EXPECT_EQ(context.calls[0].text, c.text);
    }
    // Seven bytes of text give width 7 whatever the kind; emptying it gives
    // back the width of the kinds that have one.
    for (const auto& [kind, width] : {std::pair{7, 3}, std::pair{5, 1}, std::pair{0, 7}, std::pair{12, 7}}) {
        // Kinds 7 and 5 fall back to 3 and 1 once the text is emptied. Kinds 0 and 12 have no
        // width of their own, so the 7 that came from the text stays.
        CDynaSymbolChunk symbol(1, kind);
        symbol.SetUncommonName("subito!");
        EXPECT_EQ(symbol.GetWidth(), 7) << kind;
        symbol.SetUncommonName("");
        EXPECT_EQ(symbol.GetWidth(), width) << kind;
    }
}

TEST(DynamicSymbolTools, KindToolsAndToolAnswers)
{
    // The tool does not identify the kind: 0 and 12 both answer 16513. Code that goes from a tool
    // back to a kind cannot rely on this mapping alone.
    const std::pair<int, int> tools[] = {{0, 16513}, {3, 16508}, {7, 16512}, {10, 16515},
                                         {12, 16513}, {13, 16554}, {14, 16555}, {15, 16558}};
    for (const auto& [kind, tool] : tools)
        EXPECT_EQ(CDynaSymbolChunk(1, kind).GetKindTool(nullptr), tool) << kind;

    CDynaSymbolChunk symbol(1, 7);
    // Delete and insert modes look at the tool number, and delete also accepts 0, meaning no
    // particular tool is needed. Select and properties accept a number that belongs to no dynamic,
    // such as 12345. The hidden-shown mode is refused.
    const struct
    {
        std::uint32_t flags;
        int tool;
        bool answer;
    } cases[] = {{kToolModeDelete, 0, true},         {kToolModeDelete, 16508, true},
                 {kToolModeInsert, 16515, true},      {kToolModeInsert, 16551, true},
                 {kToolModeInsert, 16554, true},      {kToolModeDelete, 16516, false},
                 {kToolModeDelete, 16555, false},     {kToolModeSelect, 12345, true},
                 {kToolModeProperties, 12345, true},  {kToolModeHiddenShown, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(symbol.CanApplyTool(nullptr, c.flags, c.tool, false), c.answer) << c.flags << " " << c.tool;
    // With the last argument true the answer is yes even without any mode flag and with an
    // unrelated tool, so that argument overrides the checks in the table.
    EXPECT_TRUE(symbol.CanApplyTool(nullptr, 0, 999, true));
}

TEST(DynamicSymbolMidi, ChangingTheVolumeQueuesEveryMeasureItGoverns)
{
    scoretest::TestScoreDocument doc;
    doc.EnableMidi();
    CPart* pPart = scoretest::MakePart(doc, 1, 4);
    auto measure = [pPart](int nBar) { return pPart->GetManager()->GetSystem(nBar)->GetMeasure(0); };
    // The symbol sits in bar 1 of bars 0 to 3, at position 8000. GetMeasures(0) gives the bars
    // after its own, 2 and 3, and GetMeasures(1) puts its own bar in front. Bar 0 lies before the
    // symbol and belongs to neither answer.
    CDynaSymbolChunk* pForte = InsertDynamicSymbol(nullptr, measure(1), 7, 8000);
    ASSERT_NE(pForte, nullptr);
    EXPECT_EQ(pForte->GetMeasures(0), (std::vector<CMeasure*>{measure(2), measure(3)}));
    EXPECT_EQ(pForte->GetMeasures(1), (std::vector<CMeasure*>{measure(1), measure(2), measure(3)}));

    CMidiPart* pMidiPart = pPart->GetMidiPart();
    ASSERT_NE(pMidiPart, nullptr);
    // Building the part and inserting the symbol may have queued measures already. Flushing first
    // makes sure that what is queued later comes from the volume change.
    pMidiPart->FlushPendingUpdates(false);
    for (int b = 0; b < 4; ++b)
        ASSERT_FALSE(pMidiPart->IsQueued(measure(b)->GetMidiMeasure())) << b;

    // No group is opened here: ChangeVolume makes its own, which is why the history holds exactly
    // one group with the properties name. The insertion above ran without a transaction and left
    // nothing in it.
    pForte->ChangeVolume(&doc.Transaction(), 95);
    EXPECT_EQ(pForte->GetVolume(), 95);
    EXPECT_FALSE(pMidiPart->IsQueued(measure(0)->GetMidiMeasure())) << "before the symbol";
    for (int b = 1; b < 4; ++b)
        EXPECT_TRUE(pMidiPart->IsQueued(measure(b)->GetMidiMeasure())) << b;

    ASSERT_EQ(doc.History().Count(), 1);
    EXPECT_EQ(doc.History().GetGroup(0)->GetNameId(), kUndoDynamicSymbolProperties);
    ASSERT_EQ(doc.History().GetGroup(0)->GetCount(), 1);
    EXPECT_NE(dynamic_cast<COpDynamicsSymbolVolume*>(doc.History().GetGroup(0)->GetAt(0)), nullptr);
    // The queue is emptied once more, otherwise the measures queued by the change would still be
    // there and hide an undo that queued nothing.
    pMidiPart->FlushPendingUpdates(false);
    ASSERT_TRUE(doc.History().Undo());
    EXPECT_EQ(pForte->GetVolume(), 80);
    EXPECT_TRUE(pMidiPart->IsQueued(measure(3)->GetMidiMeasure())) << "undo queues as well";
}

TEST_F(DynamicSymbolTest, DeletingAndUndoingRestoresPitchVisibilityVolumeAndText)
{
    // Inserted without a transaction, so the deletion below is the first group in the history. The
    // four properties are set before deleting because the deletion has to record them for undo.
    CDynaSymbolChunk* pSymbol = InsertDynamicSymbol(nullptr, Measure(1), 4, 5000);
    ASSERT_NE(pSymbol, nullptr);
    pSymbol->StorePitch(0x8800200);
    pSymbol->SetHidden(true);
    pSymbol->SetVolume(66);
    pSymbol->SetUncommonName("pp sub.");
    const std::uint32_t nId = pSymbol->GetId();
    ASSERT_EQ(Measure(2)->GetDynamicChunk(), pSymbol);

    // From here on the symbol is looked up by its id. The old pointer must not be used once Delete
    // has run.
    InGroup([&] { EXPECT_TRUE(pSymbol->Delete(&T())); });
    EXPECT_EQ(Measure(1)->FindChunkById(nId), nullptr);
    EXPECT_EQ(Measure(2)->GetDynamicChunk(), nullptr) << "the staff forgets the symbol";

    ASSERT_TRUE(History().Undo());
    auto* pBack = dynamic_cast<CDynaSymbolChunk*>(Measure(1)->FindChunkById(nId));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetKind(), 4);
    EXPECT_EQ(pBack->GetPosition(), 5000);
    EXPECT_EQ(pBack->GetPitch(), 0x8800200);
    EXPECT_TRUE(pBack->IsHidden());
    EXPECT_EQ(pBack->GetVolume(), 66);
    EXPECT_STREQ(pBack->GetUncommonName(), "pp sub.");
    // "pp sub." has seven bytes, so the width shows that restoring the text also restored the size
    // that follows from it.
    EXPECT_EQ(pBack->GetWidth(), 7);
    EXPECT_EQ(Measure(2)->GetDynamicChunk(), pBack);

    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(Measure(1)->FindChunkById(nId), nullptr);

    // Without undo history the symbol simply goes.
    CDynaSymbolChunk* pOther = InsertDynamicSymbol(nullptr, Measure(0), 9, 100);
    EXPECT_TRUE(pOther->Delete(nullptr));
    EXPECT_EQ(Measure(2)->GetDynamicChunk(), nullptr);
}

TEST_F(DynamicSymbolTest, PasteCopiesPitchTextAndVolume)
{
    CDynaSymbolChunk* pSymbol = Place(new CDynaSymbolChunk(NewId(), 15), Measure(0), 3000);
    pSymbol->StorePitch(0x87FF800);
    pSymbol->SetVolume(71);
    pSymbol->SetUncommonName("fp!");
    CPasteAssociationsMap associations;
    PasteOptions options;
    // The last argument is an offset added to the source position: 3000 + 2000 = 5000. The target
    // is bar 1 of the second staff, so the copy must become the dynamic of that staff's later
    // bars.
    InGroup([&] { pSymbol->PasteInto(Measure(1, 1), &T(), associations, &options, 2000); });
    // The map is keyed by the id of the source and leads to the copy, which has an id of its own.
    auto* pCopy = dynamic_cast<CDynaSymbolChunk*>(associations.Find(pSymbol->GetId()));
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetMeasure(), Measure(1, 1));
    EXPECT_EQ(pCopy->GetPosition(), 5000);
    EXPECT_EQ(pCopy->GetKind(), 15);
    EXPECT_EQ(pCopy->GetPitch(), 0x87FF800);
    EXPECT_EQ(pCopy->GetVolume(), 71);
    EXPECT_STREQ(pCopy->GetUncommonName(), "fp!");
    EXPECT_EQ(Measure(2, 1)->GetDynamicChunk(), pCopy) << "the target staff carries the copy";
    const std::uint32_t nCopy = pCopy->GetId();
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(Measure(1, 1)->FindChunkById(nCopy), nullptr);
    EXPECT_EQ(Measure(2, 1)->GetDynamicChunk(), nullptr);
}

TEST_F(DynamicSymbolTest, DestroyingASymbolLeavesNoMeasureOrEventPointingAtIt)
{
    CDynaSymbolChunk* pSymbol = InsertDynamicSymbol(nullptr, Measure(0), 8, 0);
    ASSERT_EQ(Measure(2)->GetEndDynamicChunk(), pSymbol);
    // Both events are locals that outlive the symbol, so a link left in them would dangle. Their
    // pointer changes through SetDynamic alone, which calls RemoveVerticalEvent on the symbol. The
    // symbol's list therefore shrinks while it is being cleared, and two entries are needed to
    // notice a loop that skips one.
    HoldingEvent first(NewId());
    HoldingEvent second(NewId());
    first.SetDynamic(pSymbol);
    second.SetDynamic(pSymbol);
    ASSERT_EQ(pSymbol->GetVerticalEvents().size(), 2u);

    ASSERT_TRUE(Measure(0)->RemoveChunk(pSymbol, true, nullptr));
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(Measure(b)->GetDynamicChunk(), nullptr) << b;
        EXPECT_EQ(Measure(b)->GetEndDynamicChunk(), nullptr) << b;
    }
    EXPECT_EQ(first.Dynamic(), nullptr);
    EXPECT_EQ(second.Dynamic(), nullptr);
}

TEST_F(DynamicSymbolTest, TheVolumeAtomSwapsOnInverseAndFailsWhenTheSymbolIsGone)
{
    CDynaSymbolChunk* pSymbol = Place(new CDynaSymbolChunk(NewId(), 5), Measure(0), 100);
    pSymbol->SetVolume(60);
    COpDynamicsSymbolVolume op(pSymbol, 90);
    op.SetContext(m_doc.Document());
    ASSERT_TRUE(op.Execute());
    EXPECT_EQ(pSymbol->GetVolume(), 90);
    // The inverse is taken after Execute and carries the earlier volume, 60. Both atoms run
    // outside a transaction, so the test has to give each its document context before executing
    // it.
    std::unique_ptr<COperation> pInverse(op.CreateInverse());
    auto* pAtom = dynamic_cast<CScoreAtomOperation*>(pInverse.get());
    ASSERT_NE(pAtom, nullptr);
    pAtom->SetContext(m_doc.Document());
    ASSERT_TRUE(pAtom->Execute());
    EXPECT_EQ(pSymbol->GetVolume(), 60);

    const std::uint32_t nId = pSymbol->GetId();
    ASSERT_TRUE(pSymbol->Delete(nullptr));
    ASSERT_EQ(Measure(0)->FindChunkById(nId), nullptr);
    // The atom has already run once against the live symbol. Resetting what it resolved makes it
    // search again, and the search must fail now instead of reaching the deleted object.
    pAtom->ResetResolved();
    EXPECT_FALSE(pAtom->Execute());
}

TEST_F(DynamicSymbolTest, VerticalEventsHoldTheDynamicInForceAtTheirPositionOnBothSides)
{
    // The events exist before the dynamics, so inserting a symbol has to relink events already in
    // place. The start symbol first governs both. The one at 10000 in bar 1 then takes over the
    // event at 20000 and leaves the one at 1000 alone.
    auto* pEarly = Place(new CVerticalEventChunk(NewId()), Measure(1), 1000);
    auto* pLate = Place(new CVerticalEventChunk(NewId()), Measure(1), 20000);
    CDynaSymbolChunk* pStart = InsertDynamicSymbol(nullptr, Measure(0), 8, 0);
    CDynaSymbolChunk* pMiddle = InsertDynamicSymbol(nullptr, Measure(1), 3, 10000);
    ASSERT_NE(pMiddle, nullptr);
    EXPECT_EQ(pEarly->GetDynamicInForce(), pStart);
    EXPECT_EQ(pLate->GetDynamicInForce(), pMiddle);
    EXPECT_EQ(pStart->GetVerticalEvents(), std::vector<CChunk*>{pEarly});
    EXPECT_EQ(pMiddle->GetVerticalEvents(), std::vector<CChunk*>{pLate});

    // A deleted event leaves the symbol's list; a deleted symbol clears the events' links.
    ASSERT_TRUE(Measure(1)->RemoveChunk(pLate, true, nullptr));
    EXPECT_TRUE(pMiddle->GetVerticalEvents().empty());
    // No dynamic stands before the early event any more, so its link becomes null. The symbol at
    // 10000 comes later and is no substitute.
    ASSERT_TRUE(Measure(0)->RemoveChunk(pStart, true, nullptr));
    EXPECT_EQ(pEarly->GetDynamicInForce(), nullptr);
}
