// Note-head edits: accidentals along a tie chain, deleting by the
// accidental, spelling a MIDI pitch in the measure's key, moving a note
// with the beam end following, inserting, dragging, deleting with undo,
// pasting (staff fallback and re-spelling), the tie target search, the
// palette answers and the preview sound.
#include "Score/Chunks/StemNoteSupport.h"

#include "MIDI/MidiNote.h"
#include "MIDI/SpellPitch.h"
#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Chunks/NoteEdits.h"
#include "Score/Chunks/NoteOperations.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/StemEdits.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PasteAssociations.h"
#include "Score/Model/Staff.h"

#include <gtest/gtest.h>

#include <vector>

using namespace bv;
using namespace chunktest;
using namespace stemtest;

namespace {

// A hit rectangle with nothing set but its value, which is what tells the note methods that the
// accidental, not the head, was clicked. Passing nullptr in its place stands for the head itself.
ChunkHitRect AccidentalArea()
{
    ChunkHitRect rect;
    rect.value = kHitAccidental;
    return rect;
}

// A tie made through the long-element creator: the first note bound is its
// first note, the second its second.
class SpanTie : public TestLongData, public INoteSpan
{
public:
    // The glissando flag picks both the chunk tag and the pair of tie slots used on the notes, so
    // one class can play either kind of span. The two slots are fixed here, and every later SetTie
    // goes through them.
    explicit SpanTie(std::uint32_t id, bool bGlissando = false)
        : TestLongData(bGlissando ? "gli-" : "tie-", id), in(bGlissando ? kGlissandoIncoming : kTieIncoming),
          out(bGlissando ? kGlissandoOutgoing : kTieOutgoing)
    {
    }
    // The notes hold raw pointers back to this span, so both slots are cleared before it goes.
    // Without that a surviving note would keep a pointer to a destroyed object. An end that was
    // already detached is null and is skipped.
    ~SpanTie() override
    {
        if (second)
            second->SetTie(in, nullptr);
        if (first)
            first->SetTie(out, nullptr);
    }
    bool IsComplete() const override { return first && second; }
    // Releases both ends through DetachChunk, which clears the slots on the notes too. A missing
    // end is harmless, since DetachChunk answers false for null. The transaction is not used, so
    // nothing is recorded here.
    bool Delete(EditTransaction*, int) override
    {
        ++deletes;
        DetachChunk(second);
        DetachChunk(first);
        return true;
    }
    // Binds by order of arrival: the first accepted note gets the outgoing slot, the second the
    // incoming one. Anything that is not a note is refused, as is a third note, and a refusal
    // changes nothing. After DetachChunk frees the first end, the next note attached takes that
    // place even while the second is still bound.
    bool AttachChunk(CChunk* pChunk) override
    {
        auto* pNote = dynamic_cast<CNoteChunk*>(pChunk);
        if (!pNote || (first && second))
            return false;
        if (!first) {
            first = pNote;
            pNote->SetTie(out, this);
        } else {
            second = pNote;
            pNote->SetTie(in, this);
        }
        return true;
    }
    // Clears the slot on the note as well as the pointer here, so the two sides stay in step. A
    // chunk that is neither end, or null, gives false and leaves both ends alone.
    bool DetachChunk(CChunk* pChunk) override
    {
        if (pChunk && pChunk == second) {
            second->SetTie(in, nullptr);
            second = nullptr;
            return true;
        }
        if (pChunk && pChunk == first) {
            first->SetTie(out, nullptr);
            first = nullptr;
            return true;
        }
        return false;
    }
    // Stores just the bend side; any other index reads as 0 and is ignored on writing.
    int GetProperty(int nIndex) const override { return nIndex == kTiePropertyBelow ? below : 0; }
    void SetProperty(int nIndex, int nValue) override
    {
        if (nIndex == kTiePropertyBelow)
            below = nValue;
    }
    CNoteChunk* GetFirstNote() const override { return first; }
    CNoteChunk* GetSecondNote() const override { return second; }
    // Forgets the note without touching its tie slot, unlike DetachChunk. A caller that still
    // needs the slot cleared must do that itself.
    void DetachNote(CNoteChunk* pNote) override
    {
        if (first == pNote)
            first = nullptr;
        if (second == pNote)
            second = nullptr;
    }

    // The constructor's initializer list relies on these two being declared in this order, and
    // both must hold their slot before AttachChunk is called.
    int in;
    int out;
    CNoteChunk* first = nullptr;
    CNoteChunk* second = nullptr;
    int below = 0;
    static inline int deletes = 0;
};

// Adds two shortcuts to the stem fixture: a measure with a key of its own, and a single head on a
// stem at a given bar, staff and time.
class NoteEditTest : public StemScore
{
protected:
    // Reuses a key signature only if it starts in this very measure; otherwise a new one is
    // inserted, so that ChangeKey acts on a key belonging to this bar. ApplyClefs runs after the
    // change, and the chunk is read from the measure again for the return value.
    CKeySignatureChunk* KeyAt(int nBar, int nStaff, int nCount, int nFamily)
    {
        CMeasure* pMeasure = Measure(nBar, nStaff);
        CKeySignatureChunk* pKey = pMeasure->GetKeySignatureChunk();
        if (!pKey || !pKey->StartsIn(pMeasure))
            pKey = InsertKeySignature(nullptr, NewId(), pMeasure);
        pKey->ChangeKey(nullptr, nCount, nFamily, false);
        pMeasure->ApplyClefs();
        return pMeasure->GetKeySignatureChunk();
    }

    // Builds from the outside in, since a head needs a stem and a stem needs an event. Tests that
    // want a second head on the same chord reach the stem through GetChordStem.
    CNoteChunk* NoteAt(int nBar, int nStaff, std::int32_t nAt, std::uint32_t nPosition, int nAccidental = 0)
    {
        return Note(Stem(Event(nBar, nStaff, nAt)), nPosition, nAccidental);
    }
};

// --- accidentals ----------------------------------------------------------------------------------

TEST_F(NoteEditTest, AClickOnTheAccidentalRemovesOnlyItUnderInsertAccidental)
{
    CNoteChunk* pNote = NoteAt(0, 0, 1000, Own(3), kAccidentalFlat);
    CStemChunk* pStem = pNote->GetChordStem();
    EditTransaction& t = T();
    const ChunkHitRect rect = AccidentalArea();
    // The hit rectangle turns a delete into an accidental change. The head, its position and the
    // stem's note count stay as they were, and the undo group therefore carries the accidental
    // name, not the notehead one.
    EXPECT_TRUE(pNote->DeleteAt(&t, &rect));
    EXPECT_EQ(pNote->GetAccidental(), 0);
    EXPECT_EQ(pStem->GetNoteCount(), 1);
    EXPECT_EQ(pNote->GetPosition(), Own(3));
    ASSERT_EQ(History().Count(), 1);
    EXPECT_EQ(History().GetGroup(0)->GetNameId(), kUndoInsertAccidental);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pNote->GetAccidental(), kAccidentalFlat);
}

TEST_F(NoteEditTest, SetAccidentalOnATiedNoteRecordsANoChangeOnTheNext)
{
    CNoteChunk* pFirst = NoteAt(0, 0, 1000, Own(1));
    // The parentheses bit differs from the plain sharp set on the first note. If the new code were
    // copied along the tie, this bit would be lost and the checks below would show it.
    CNoteChunk* pSecond = NoteAt(0, 0, 5000, Own(1), kAccidentalParentheses | kAccidentalSharp);
    CTieChunkData tie(NewId());
    Join(tie, pFirst, pSecond);
    EditTransaction& t = T();
    pFirst->SetAccidental(&t, kAccidentalSharp);
    EXPECT_EQ(pFirst->GetAccidental(), kAccidentalSharp);
    EXPECT_EQ(pSecond->GetAccidental(), kAccidentalParentheses | kAccidentalSharp);
    ASSERT_EQ(History().Count(), 1);
    const CMultiOperation* pGroup = History().GetGroup(0);
    EXPECT_EQ(pGroup->GetNameId(), kUndoInsertAccidental);
    // The second entry holds the same code before and after. It is still recorded, so the group
    // has two entries although one note changed.
    ASSERT_EQ(pGroup->GetCount(), 2) << "one change on each note of the pair";
    // Undoing the no-change keeps the second note's code.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pFirst->GetAccidental(), 0);
    EXPECT_EQ(pSecond->GetAccidental(), kAccidentalParentheses | kAccidentalSharp);
}

// --- spelling a pitch -----------------------------------------------------------------------------

TEST(SpellPitchTest, StepsAndSignsFollowTheKey)
{
    // Octaves count twelves from pitch 0, so 60 is octave 5, and steps run from 0 for C to 6 for
    // B. In the accidental column 32 is a flat, 48 a double flat, 128 a sharp and 192 a double
    // sharp.
    struct Case
    {
        int pitch, family, count;
        int octave, step, accidental;
    };
    // The octave belongs to the written step, not to the sounding pitch. With seven flats 71 is
    // written as C flat, so it gets octave 6 although 71 / 12 is 5; with seven sharps 72 becomes B
    // sharp in octave 5. The last row needs rounding downwards: -1 is the B just below pitch 0, so
    // octave -1 and step 6, not octave 0.
    const Case cases[] = {
        {60, 0, 0, 5, 0, 0},
        {61, 0, 0, 5, 1, 32},                 // D flat without signature
        {66, 0, 0, 5, 3, 128},                // F sharp without signature
        {66, kKeyFamilySharps, 1, 5, 3, 128},
        {65, kKeyFamilySharps, 1, 5, 3, 0},
        {70, kKeyFamilyFlats, 1, 5, 6, 32},
        {61, kKeyFamilyFlats, 2, 5, 1, 32},
        {63, kKeyFamilyFlats, 3, 5, 2, 32},   // E flat
        {64, kKeyFamilyFlats, 3, 5, 3, 32},   // F flat under three flats
        {77, kKeyFamilySharps, 6, 6, 2, 128}, // E sharp in F sharp major
        {71, kKeyFamilyFlats, 7, 6, 0, 32},   // C flat, written an octave up
        {72, kKeyFamilySharps, 7, 5, 6, 128}, // B sharp, written an octave down
        {60, kKeyFamilyFlats, 7, 5, 1, 48},   // D double flat
        {62, kKeyFamilySharps, 6, 5, 0, 192}, // C double sharp
        {-1, 0, 0, -1, 6, 0},
    };
    for (const Case& c : cases) {
        // 99 is no valid answer for any of the three, so an output that SpellPitch leaves
        // unwritten fails the comparison.
        int nOctave = 99, nStep = 99, nAccidental = 99;
        SpellPitch(c.pitch, c.family, c.count, nOctave, nStep, nAccidental);
        EXPECT_EQ(nOctave, c.octave) << c.pitch << " " << c.count;
        EXPECT_EQ(nStep, c.step) << c.pitch << " " << c.count;
        EXPECT_EQ(nAccidental, c.accidental) << c.pitch << " " << c.count;
    }
}

TEST_F(NoteEditTest, SetToMidiPitchWritesOnlyTheSignsTheKeyDoesNotGive)
{
    // One sharp puts F sharp in the key. Pitch 66 then needs no sign on Own(1), while 65 sits on
    // the same position and needs a natural.
    KeyAt(0, 0, 1, kKeySharps);
    struct Case
    {
        const char* what;
        int pitch;
        std::uint32_t position;
        int accidental;
    };
    // Own(0) is the bottom line, E in the default clef, so F is Own(1), G is Own(2) and B is
    // Own(4). Pitch 54 is twelve below 66 and lands seven steps lower, 1 - 7 = -6, where the key's
    // sharp holds as well.
    const Case cases[] = {
        {"the key's F sharp", 66, Own(1), 0},
        {"F natural against the key", 65, Own(1), kAccidentalNatural},
        {"G", 67, Own(2), 0},
        {"B flat, as the table spells it in G major", 70, Own(4), kAccidentalFlat},
        {"the octave below", 54, Own(-6), 0},
    };
    std::int32_t nAt = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from Own(8), which no case expects, means a call that does nothing cannot pass.
        CNoteChunk* pNote = NoteAt(0, 0, nAt, Own(8));
        nAt += 2000;
        pNote->SetToMidiPitch(c.pitch, nullptr);
        EXPECT_EQ(pNote->GetPosition(), c.position);
        EXPECT_EQ(pNote->GetAccidental(), c.accidental);
        // Reading the pitch back closes the circle: position, written sign and key together must
        // give the number that was put in, even where the written sign is 0.
        EXPECT_EQ(pNote->GetPitch(false), c.pitch);
    }
}

TEST_F(NoteEditTest, APitchThatWouldSpellOutsideTheStateIsLeftUnchanged)
{
    CNoteChunk* pNote = NoteAt(0, 0, 1000, Own(3), kAccidentalSharp);
    // Counted in twelves, -5 falls in octave -1, and 132 is the start of octave 11. Such pitches
    // must leave both position and accidental alone, not just one of them.
    for (int nPitch : {-5, 132, 500}) {
        pNote->SetToMidiPitch(nPitch, nullptr);
        EXPECT_EQ(pNote->GetPosition(), Own(3)) << nPitch;
        EXPECT_EQ(pNote->GetAccidental(), kAccidentalSharp) << nPitch;
    }
}

TEST_F(NoteEditTest, ChangePitchMovesTheWholeTieChain)
{
    CNoteChunk* pFirst = NoteAt(0, 0, 1000, Own(2));
    CNoteChunk* pSecond = NoteAt(0, 0, 5000, Own(2));
    CNoteChunk* pThird = NoteAt(1, 0, 1000, Own(2));
    // An untied control note on the same staff; it shows that the change follows the ties and not
    // the staff or the bar.
    CNoteChunk* pOther = NoteAt(0, 0, 9000, Own(5));
    CTieChunkData a(NewId());
    CTieChunkData b(NewId());
    Join(a, pFirst, pSecond);
    Join(b, pSecond, pThird);
    // The call starts at the middle note, so the chain has to be followed backwards to the first
    // note and forwards over the bar line to the third. Pitch 69 is A, which is Own(3) with no
    // sign.
    pSecond->ChangePitch(69, nullptr);
    for (CNoteChunk* pNote : {pFirst, pSecond, pThird}) {
        EXPECT_EQ(pNote->GetPosition(), Own(3));
        EXPECT_EQ(pNote->GetAccidental(), 0);
    }
    EXPECT_EQ(pOther->GetPosition(), Own(5));
    EXPECT_EQ(pOther->GetAccidental(), 0);
}

// --- position -------------------------------------------------------------------------------------

TEST_F(NoteEditTest, ChangePositionMovesTheBeamEndOfItsStem)
{
    CStemChunk* pFirst = Chord(1000, {Own(2)}, 5);
    CStemChunk* pMiddle = Chord(2000, {Own(2)}, 5);
    CStemChunk* pLast = Chord(3000, {Own(2)}, 5);
    CBeamChunkData* pBeam = CBeamChunkData::Create(nullptr, pFirst->GetMeasure()->GetStaff());
    ASSERT_NE(pBeam, nullptr);
    for (CStemChunk* pStem : {pFirst, pMiddle, pLast})
        pBeam->AddStem(pStem);
    // Beam ends are kept in 256ths of a step, so a head that moves n steps shifts its end by n *
    // 256. Start and end get different values to make it visible which of the two moved.
    pBeam->SetStart(nullptr, 0x8801000);
    pBeam->SetEnd(nullptr, 0x8802000);

    pFirst->GetFirstNote()->ChangePosition(nullptr, Own(5), false);
    // From Own(2) to Own(5) is three steps up, so the start rises by 768. The end stays, because
    // this stem is not the last one of the beam.
    EXPECT_EQ(pBeam->GetStartPosition(), 0x8801000 + 3 * 256);
    EXPECT_EQ(pBeam->GetEndPosition(), 0x8802000);
    // A stem inside the beam owns neither end, so its move changes no beam position.
    pMiddle->GetFirstNote()->ChangePosition(nullptr, Own(0), false);
    EXPECT_EQ(pBeam->GetStartPosition(), 0x8801000 + 3 * 256);
    EXPECT_EQ(pBeam->GetEndPosition(), 0x8802000);
    pLast->GetFirstNote()->ChangePosition(nullptr, Own(1), true);
    EXPECT_EQ(pBeam->GetEndPosition(), 0x8802000 - 256);
    // A move to another staff leaves the beam.
    pLast->GetFirstNote()->ChangePosition(nullptr, Below(1), true);
    EXPECT_EQ(pBeam->GetEndPosition(), 0x8802000 - 256);

    // Recorded: the beam end comes back with the note.
    T().Begin(0);
    pFirst->GetFirstNote()->ChangePosition(&T(), Own(7), false);
    T().End();
    // Two more steps, from Own(5) to Own(7), add to the three made before, giving 5 * 256 from the
    // original start. Undo takes back just those two.
    EXPECT_EQ(pBeam->GetStartPosition(), 0x8801000 + 5 * 256);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pFirst->GetFirstNote()->GetPosition(), Own(5));
    EXPECT_EQ(pBeam->GetStartPosition(), 0x8801000 + 3 * 256);
}

TEST_F(NoteEditTest, InsertNoteComesAndGoesWithUndo)
{
    CStemChunk* pStem = Chord(1000, {Own(2)});
    EditTransaction& t = T();
    t.Begin(0);
    auto* pNote = dynamic_cast<CNoteChunk*>(InsertNote(&t, pStem, Own(6)));
    t.End();
    ASSERT_NE(pNote, nullptr);
    EXPECT_EQ(pNote->GetPosition(), Own(6));
    EXPECT_EQ(pStem->GetNoteCount(), 2);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pStem->GetNoteCount(), 1);
    ASSERT_TRUE(History().Redo());
    ASSERT_EQ(pStem->GetNoteCount(), 2);
    // The head is looked up through the stem instead of through pNote, so the check does not
    // depend on redo bringing back the same object.
    EXPECT_EQ(pStem->GetLastNote()->GetPosition(), Own(6));
}

TEST_F(NoteEditTest, DraggingAHeadMovesItOrEverySelectedChord)
{
    CNoteChunk* pNote = NoteAt(0, 0, 1000, Own(2));
    ChunkDragState drag;
    drag.mode = kNoteDragMode;
    // The drag reaches selected chords through this list of measures. Bar 1 is in it, which is why
    // a chord there can follow a drag begun in bar 0.
    drag.rowMeasures = {Measure(0), Measure(1)};
    EditTransaction& t = T();
    t.Begin(0);
    // The vertical target is a position shifted left by 8 bits, that is, in 256ths of a step. The
    // chord is not selected, so its head moves alone.
    pNote->DragTo(drag, 0, static_cast<int>(Own(5) << 8), &t);
    t.End();
    EXPECT_EQ(pNote->GetPosition(), Own(5));
    EXPECT_TRUE(pNote->GetChordStem()->IsStemDown()) << "the head crossed the middle line";
    // Another drag mode is not the head's.
    drag.mode = 5;
    // The target differs from the present position, so a drag that ignored the mode would be
    // caught by the next line.
    pNote->DragTo(drag, 0, static_cast<int>(Own(0) << 8), &t);
    EXPECT_EQ(pNote->GetPosition(), Own(5));

    // Selected chords of the listed measures all move by the steps.
    drag.mode = kNoteDragMode;
    CStemChunk* pA = Chord(3000, {Own(0), Own(2)});
    CStemChunk* pB = Stem(Event(1, 0, 3000));
    Note(pB, Own(1));
    CStemChunk* pLeft = Chord(6000, {Own(1)});
    pA->Select();
    pB->Select();
    t.Begin(0);
    // The grabbed head goes from Own(0) to Own(2), and this difference of two steps is what the
    // others get, not the target itself. So Own(2) becomes Own(4) in the same chord, and Own(1)
    // becomes Own(3) in the selected chord of bar 1. The unselected chord keeps Own(1).
    pA->GetFirstNote()->DragTo(drag, 0, static_cast<int>(Own(2) << 8), &t);
    t.End();
    EXPECT_EQ(pA->GetFirstNote()->GetPosition(), Own(2));
    EXPECT_EQ(pA->GetLastNote()->GetPosition(), Own(4));
    EXPECT_EQ(pB->GetFirstNote()->GetPosition(), Own(3));
    EXPECT_EQ(pLeft->GetFirstNote()->GetPosition(), Own(1));
}

// --- deleting -------------------------------------------------------------------------------------

TEST_F(NoteEditTest, DeletingAHeadAndUndoingRestoresItsValues)
{
    CNoteChunk* pNote = NoteAt(0, 0, 1000, Own(3), kAccidentalNatural);
    CStemChunk* pStem = pNote->GetChordStem();
    // A second head keeps the chord from becoming empty, so the delete concerns one head and not
    // the whole stem.
    Note(pStem, Own(7));
    const std::uint32_t nId = pNote->GetId();
    pNote->SetStoredVelocity(101);
    pNote->SetParam(kNoteParamHeadShape, 4);
    EditTransaction& t = T();
    EXPECT_TRUE(pNote->Delete(&t));
    EXPECT_EQ(pStem->FindChildById(nId), nullptr);
    ASSERT_EQ(History().Count(), 1);
    EXPECT_EQ(History().GetGroup(0)->GetNameId(), kUndoDeleteNotehead);
    ASSERT_TRUE(History().Undo());
    // The restored head is found by its id, because the old pointer must not be used once the
    // delete has been done. The id therefore has to survive delete and undo, along with the
    // position, sign, velocity and head shape.
    auto* pBack = dynamic_cast<CNoteChunk*>(pStem->FindChildById(nId));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetPosition(), Own(3));
    EXPECT_EQ(pBack->GetAccidental(), kAccidentalNatural);
    EXPECT_EQ(pBack->GetStoredVelocity(), 101);
    EXPECT_EQ(pBack->GetHeadShape(), 4);
    // Without undo history the head goes at once.
    EXPECT_TRUE(pBack->Delete(nullptr));
    EXPECT_EQ(pStem->GetNoteCount(), 1);
}

// --- pasting --------------------------------------------------------------------------------------

TEST_F(NoteEditTest, ANoteFromTheStaffAbovePastedWhereThereIsNoneLandsOnTheOwnStaff)
{
    CStemChunk* pSource = Chord(1000, {Above(3)});
    CNoteChunk* pNote = pSource->GetFirstNote();
    pNote->SetStoredVelocity(90);
    // The first target is on the top staff, where no staff lies above; the second is one staff
    // down, where there is one. The same source note therefore has to give two different
    // positions.
    CStemChunk* pTop = Stem(Event(1, 0, 1000));
    CStemChunk* pLower = Stem(Event(1, 1, 1000));
    CPasteAssociationsMap map;
    CNoteChunk* pOnTop = pNote->PasteInto(pTop, nullptr, map, false);
    ASSERT_NE(pOnTop, nullptr);
    EXPECT_EQ(pOnTop->GetPosition(), Own(3));
    EXPECT_EQ(pOnTop->GetStoredVelocity(), 90);
    // The map leads from the id of the source note to its copy, so that other pasted objects can
    // find the new note.
    EXPECT_EQ(map.Find(pNote->GetId()), pOnTop);
    CNoteChunk* pOnLower = pNote->PasteInto(pLower, nullptr, map, false);
    ASSERT_NE(pOnLower, nullptr);
    EXPECT_EQ(pOnLower->GetPosition(), Above(3)) << "the lower staff has a staff above";
}

TEST_F(NoteEditTest, AnObjectPasteSpellsTheNoteAnewInTheTargetClef)
{
    CNoteChunk* pNote = NoteAt(0, 0, 1000, Own(1), kAccidentalSharp);
    EnfStreamWriter writer;
    pNote->WriteBody(writer, true); // step and alteration as a selection write stores them
    ASSERT_EQ(pNote->GetPitch(false), 66);
    // The clef is changed on the target staff alone, so the source keeps reading as 66 while the
    // same position below it means another pitch.
    SetClefKind(1, kClefBass);
    CStemChunk* pTarget = Stem(Event(1, 1, 1000));
    CPasteAssociationsMap map;
    // With the last argument false the position is copied as it stands, whatever the target clef
    // makes of it.
    CNoteChunk* pPlain = pNote->PasteInto(pTarget, nullptr, map, false);
    ASSERT_NE(pPlain, nullptr);
    EXPECT_EQ(pPlain->GetPosition(), Own(1));
    CStemChunk* pOther = Stem(Event(2, 1, 1000));
    // With the last argument true the pitch is kept and the position gives way. F sharp 66 is
    // Own(1) in the source clef, but in the bass clef, whose bottom line is G, that F lies
    // thirteen steps above the line.
    CNoteChunk* pSpelled = pNote->PasteInto(pOther, nullptr, map, true);
    ASSERT_NE(pSpelled, nullptr);
    EXPECT_EQ(pSpelled->GetPitch(false), 66);
    EXPECT_EQ(pSpelled->GetAccidental(), kAccidentalSharp);
    EXPECT_NE(pSpelled->GetPosition(), Own(1));
}

// --- ties -----------------------------------------------------------------------------------------

TEST_F(NoteEditTest, TieTargetIsTheNearestSamePositionNoteAtMostTwoBarsOn)
{
    // Own voice (slot 1) and voice 0 at the same event: the own voice wins.
    CVerticalEventChunk* pFrom = Event(0, 0, 1000);
    CStemChunk* pVoice1 = Stem(pFrom, 4, 1);
    CNoteChunk* pNote = Note(pVoice1, Own(4));
    CVerticalEventChunk* pNext = Event(0, 0, 5000);
    CNoteChunk* pInVoice0 = Note(Stem(pNext, 4, 0), Own(4));
    CNoteChunk* pInVoice1 = Note(Stem(pNext, 4, 1), Own(4));
    // Both candidates share event and position, so the voice alone decides between them.
    EXPECT_EQ(pNote->FindTieTarget(), pInVoice1);
    EXPECT_NE(pInVoice0, nullptr);
    // A target that already has its incoming tie cannot be tied.
    CTieChunkData tie(NewId());
    Join(tie, NoteAt(0, 0, 3000, Own(0)), pInVoice1);
    // The free note in voice 0 at the same event does not stand in for the taken one: the search
    // gives no target, and the tie tool is refused with it.
    EXPECT_EQ(pNote->FindTieTarget(), nullptr);
    EXPECT_FALSE(pNote->CanTieToNext());
    EXPECT_FALSE(pNote->CanApplyTool(nullptr, kToolModeInsert, kNoteToolTie, false));

    // Two bars on: only up to the own position (voice 0 on the lower staff
    // for the late note, voice 1 for the early one).
    CNoteChunk* pLate = Note(Stem(Event(0, 1, 25000), 4, 0), Own(6));
    CNoteChunk* pTooFar = Note(Stem(Event(2, 1, 26000), 4, 0), Own(6));
    EXPECT_EQ(pLate->FindTieTarget(), nullptr);
    CNoteChunk* pEarly = Note(Stem(Event(0, 1, 20000), 4, 1), Own(2));
    CNoteChunk* pInReach = Note(Stem(Event(2, 1, 12000), 4, 1), Own(2));
    EXPECT_EQ(pEarly->FindTieTarget(), pInReach);
    EXPECT_TRUE(pEarly->CanApplyTool(nullptr, kToolModeInsert, kNoteToolTie, false));
    EXPECT_NE(pTooFar, nullptr);
}

// --- palette answers and preview ------------------------------------------------------------------

TEST_F(NoteEditTest, PaletteAnswersOfTheHeadAndItsAccidental)
{
    // Two codes are combined on purpose: the kind answer must drop the parentheses and name the
    // double flat, while the parentheses are reported through the beam answer.
    CNoteChunk* pNote = NoteAt(0, 0, 1000, Own(3), kAccidentalParentheses | kAccidentalDoubleFlat);
    pNote->GetChordStem()->SetDots(nullptr, 1, false);
    const ChunkHitRect sign = AccidentalArea();
    EXPECT_EQ(pNote->GetKindTool(&sign), kNoteToolDoubleFlat);
    EXPECT_EQ(pNote->GetKindTool(nullptr), 16403);
    EXPECT_EQ(pNote->GetBeamTool(&sign), kNoteToolParenthesis);
    // The chord does have a dot, yet the answer over the sign is 0. Dot and head shape belong to
    // the head, so the same questions with nullptr give the real values.
    EXPECT_EQ(pNote->GetDotTool(&sign), 0);
    EXPECT_EQ(pNote->GetDotTool(nullptr), kToolAugmentationDot);
    EXPECT_EQ(pNote->GetHeadTool(&sign), 0);
    pNote->SetParam(kNoteParamHeadShape, 5);
    EXPECT_EQ(pNote->GetHeadTool(nullptr), kNoteToolHeadShapeFirst + 5);

    EXPECT_TRUE(pNote->CanApplyTool(&sign, 0, 0, true));
    EXPECT_FALSE(pNote->CanApplyTool(nullptr, 0, 0, true));
    EXPECT_TRUE(pNote->CanApplyTool(nullptr, kToolModeInsert, kNoteToolSharp, false));
    EXPECT_TRUE(pNote->CanApplyTool(nullptr, kToolModeInsert, kToolArpeggio, false));
    // A glissando needs a following chord to end on. The chord added next at 4000 is enough to
    // turn the same question into a yes.
    EXPECT_FALSE(pNote->CanApplyTool(nullptr, kToolModeInsert, kNoteToolGlissando, false)) << "no next chord";
    Note(Stem(Event(0, 0, 4000)), Own(0));
    EXPECT_TRUE(pNote->CanApplyTool(nullptr, kToolModeInsert, kNoteToolGlissando, false));
    // Deleting without a particular tool is offered over the accidental but not over the head.
    // With a tool named, the answer depends on that tool: the tie is refused here because the note
    // has none.
    EXPECT_TRUE(pNote->CanApplyTool(&sign, kToolModeDelete, 0, false));
    EXPECT_FALSE(pNote->CanApplyTool(nullptr, kToolModeDelete, 0, false));
    EXPECT_TRUE(pNote->CanApplyTool(nullptr, kToolModeDelete, kStemToolCluster, false));
    EXPECT_FALSE(pNote->CanApplyTool(nullptr, kToolModeDelete, kNoteToolTie, false));
    EXPECT_TRUE(pNote->CanApplyTool(nullptr, kToolModeProperties, 16999, false));
    EXPECT_FALSE(pNote->CanApplyTool(nullptr, kToolModeSelect, 16999, false));
}

TEST_F(NoteEditTest, PreviewSoundPlaysHalfTheNotatedDurationOfTheMidiNote)
{
    struct Played
    {
        int key, duration;
        CMidiInstrument* instrument;
        bool force;
    };
    std::vector<Played> played;
    // The player is shared beyond this test, so the one replaced is kept and put back at the end.
    // The lambda writes to a local vector and must not stay installed after the test returns.
    const PreviewNotePlayer previous = SetPreviewNotePlayer(
        [&played](int nKey, int nDuration, CMidiInstrument* pInstrument, bool bForce) {
            played.push_back({nKey, nDuration, pInstrument, bForce});
        });
    CNoteChunk* pNote = NoteAt(0, 0, 1000, Own(2));
    pNote->PreviewSound();
    EXPECT_TRUE(played.empty()) << "no MIDI note";

    m_doc.EnableMidi();
    CPart* pPart = scoretest::MakePart(m_doc, 1, 1);
    CMeasure* pMeasure = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
    // The event is inserted through the measure directly, because that measure belongs to the part
    // just made and not to the bars the fixture's helpers count.
    CNoteChunk* pSounding = Note(Stem(InsertVerticalEvent(nullptr, pMeasure, 1000)), Own(2));
    CMidiNote* pMidiNote = pSounding->GetMidiNote();
    // A partner may already exist once MIDI is enabled; one is made only if it does not. The
    // expectations below read key and duration from the partner, so they hold in both cases.
    if (!pMidiNote) {
        pMidiNote = new CMidiNote(-1, 64, 85, 0, 480);
        pMidiNote->AttachToMeasure(pMeasure->GetMidiMeasure());
        pSounding->SetMidiPartner(pMidiNote);
    }
    pSounding->PreviewSound();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].key, pMidiNote->GetKey());
    EXPECT_EQ(played[0].duration, pMidiNote->GetNotatedDuration() / 2);
    EXPECT_FALSE(played[0].force);
    SetPreviewNotePlayer(previous);
}


// --- creating and deleting ties -------------------------------------------------------------------

class NoteTieTest : public NoteEditTest
{
protected:
    void SetUp() override
    {
        NoteEditTest::SetUp();
        // The registration outlives the fixture object, so the creator it replaces is remembered
        // here and registered again in TearDown. Otherwise later tests would get the SpanTie as
        // well.
        m_previousGlissando =
            RegisterLongChunkDataCreator(EnfTag("gli-"), [](std::uint32_t id, int) { return new SpanTie(id, true); });
        SpanTie::deletes = 0;
    }
    void TearDown() override
    {
        RegisterLongChunkDataCreator(EnfTag("gli-"), m_previousGlissando);
        NoteEditTest::TearDown();
    }
    // Gives null both for an empty slot and for a span of another type, so a comparison with
    // nullptr covers either.
    static CTieChunkData* Tie(CNoteChunk* pNote, int nSide)
    {
        return dynamic_cast<CTieChunkData*>(pNote->GetTie(nSide));
    }
    // Needs an outgoing tie on the note; the result of Tie is used without a check, so tests
    // assert the tie first.
    static int Below(CNoteChunk* pNote) { return Tie(pNote, kTieOutgoing)->GetProperty(kTiePropertyBelow); }

private:
    LongChunkDataCreator m_previousGlissando;
};

TEST_F(NoteTieTest, ATieBendsBelowFromTheMiddleLineDownAndComesAndGoesWithUndo)
{
    // Own(4) is the middle line itself and counts as the lower half, so its tie gets 1 for below.
    // Own(5), one step higher, is the first position that bends above and gives 0.
    CNoteChunk* pMiddle = NoteAt(0, 0, 1000, Own(4));
    CNoteChunk* pMiddleNext = NoteAt(0, 0, 5000, Own(4));
    CNoteChunk* pHigh = NoteAt(1, 0, 1000, Own(5));
    CNoteChunk* pHighNext = NoteAt(1, 0, 5000, Own(5));
    EditTransaction& t = T();
    CLongChunkData* pTie = pMiddle->TieToNext(&t, false);
    ASSERT_NE(pTie, nullptr);
    EXPECT_EQ(History().GetGroup(0)->GetNameId(), kUndoInsertTie);
    ASSERT_EQ(Tie(pMiddle, kTieOutgoing), pTie);
    EXPECT_EQ(Tie(pMiddleNext, kTieIncoming), pTie);
    EXPECT_EQ(Below(pMiddle), 1);
    EXPECT_FALSE(pTie->IsHidden());
    CLongChunkData* pOther = pHigh->TieToNote(&t, pHighNext, true);
    ASSERT_NE(pOther, nullptr);
    EXPECT_EQ(Below(pHigh), 0);
    EXPECT_TRUE(pOther->IsHidden());
    // Neither side may have its partner already.
    EXPECT_EQ(pMiddle->CreateTie(&t, pMiddleNext, false, false), nullptr);
    EXPECT_EQ(pHigh->CreateTie(&t, pMiddleNext, false, false), nullptr);
    EXPECT_EQ(pHigh->CreateTie(&t, pHigh, false, false), nullptr);
    EXPECT_EQ(History().Count(), 2) << "refused ties open no group";
    // Takes back the later tie alone. Redo must then restore the hidden state as well as both
    // ends.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pHigh->GetTie(kTieOutgoing), nullptr);
    EXPECT_EQ(pHighNext->GetTie(kTieIncoming), nullptr);
    ASSERT_TRUE(History().Redo());
    ASSERT_NE(Tie(pHigh, kTieOutgoing), nullptr);
    EXPECT_EQ(Tie(pHigh, kTieOutgoing)->GetSecondNote(), pHighNext);
    EXPECT_TRUE(Tie(pHigh, kTieOutgoing)->IsHidden());
}

TEST_F(NoteTieTest, TheSourceOfATieIsTheSamePositionInThePreviousEvent)
{
    CNoteChunk* pBefore = NoteAt(0, 0, 1000, Own(3));
    CNoteChunk* pNote = NoteAt(0, 0, 5000, Own(3));
    CNoteChunk* pOther = NoteAt(0, 0, 9000, Own(2));
    EXPECT_EQ(pNote->FindTieSource(), pBefore);
    EXPECT_EQ(pOther->FindTieSource(), nullptr) << "no note at that position";
    // Made without a transaction; it gives the note at 1000 an outgoing tie, which the last check
    // of this test needs.
    ASSERT_NE(pBefore->TieToNext(nullptr, false), nullptr);
    CNoteChunk* pLater = NoteAt(1, 0, 1000, Own(3));
    EXPECT_EQ(pLater->FindTieSource(), nullptr) << "the previous event holds another position";
    // Moving the head at 9000 to the position searched for is enough to make it the source, which
    // shows that the refusal just before came from the position alone.
    pOther->SetParam(kNoteParamPosition, static_cast<int>(Own(3)));
    EXPECT_EQ(pLater->FindTieSource(), pOther);
    // The new note stands between 1000 and 5000, so the event before it holds the right position.
    // That note is already tied to the one at 5000, however, and an outgoing slot takes one tie.
    EXPECT_EQ(NoteAt(0, 0, 3000, Own(3))->FindTieSource(), nullptr) << "the source already ties on";
}

TEST_F(NoteTieTest, MultipleTiesJoinEveryNoteThatCanBeTiedAndGoTogether)
{
    // The third head has no partner at Own(9) in the next chord and has to be passed over without
    // stopping the other two.
    CStemChunk* pChord = Chord(1000, {Own(2), Own(6), Own(9)});
    CStemChunk* pNext = Chord(5000, {Own(2), Own(6)});
    EditTransaction& t = T();
    pChord->InsertMultipleTie(&t, true);
    EXPECT_EQ(History().GetGroup(0)->GetNameId(), kUndoInsertMultipleTie);
    ASSERT_NE(Tie(pChord->GetNoteAt(0), kTieOutgoing), nullptr);
    ASSERT_NE(Tie(pChord->GetNoteAt(1), kTieOutgoing), nullptr);
    EXPECT_EQ(pChord->GetNoteAt(2)->GetTie(kTieOutgoing), nullptr);
    // The flag reverses the usual side: Own(2) lies under the middle line and would get 1, so it
    // gets 0; Own(6) would get 0 and gets 1.
    EXPECT_EQ(Below(pChord->GetNoteAt(0)), 0) << "below, flipped";
    EXPECT_EQ(Below(pChord->GetNoteAt(1)), 1) << "above, flipped";
    EXPECT_EQ(Tie(pNext->GetNoteAt(1), kTieIncoming), Tie(pChord->GetNoteAt(1), kTieOutgoing));
    EXPECT_TRUE(pChord->CanApplyTool(nullptr, kToolModeDelete, kStemToolMultipleTie, false));
    // One head is still untied, but it has no target, so there is nothing left to insert and the
    // tool is refused.
    EXPECT_FALSE(pChord->CanApplyTool(nullptr, kToolModeInsert, kStemToolMultipleTie, false));
    pChord->DeleteMultipleTie(&t);
    EXPECT_FALSE(pChord->HasOutgoingTie());
    EXPECT_EQ(pNext->GetNoteAt(0)->GetTie(kTieIncoming), nullptr);
    EXPECT_EQ(pNext->GetNoteAt(1)->GetTie(kTieIncoming), nullptr);
}


TEST_F(NoteTieTest, ReconnectTiesGivesHalfTiesNewEndsOrDeletesThem)
{
    CStemChunk* pFirst = Chord(1000, {Own(2), Own(4), Own(6)});
    CStemChunk* pChord = Chord(9000, {Own(2), Own(4), Own(6)});
    CStemChunk* pLast = Chord(17000, {Own(4), Own(6)});
    auto at = [](CStemChunk* pStem, std::uint32_t nPosition) { return pStem->FindNoteByPosition(nPosition); };
    // Returns the id and not the pointer, because the ties are deleted and restored later and are
    // then looked up in the staff. A failed tie is reported here and gives 0, so the test can go
    // on.
    auto tie = [&](CStemChunk* pFrom, CStemChunk* pTo, std::uint32_t nPosition) {
        CTieChunkData* pTie = at(pFrom, nPosition)->CreateTie(&T(), at(pTo, nPosition), false, false);
        EXPECT_NE(pTie, nullptr);
        return pTie ? pTie->GetId() : 0u;
    };
    // Two ties come into the middle chord and two leave it. For each direction one will find a
    // replacement note and the other will not, so both outcomes are covered on both sides.
    const std::uint32_t nLow = tie(pFirst, pChord, Own(2));
    const std::uint32_t nMiddleIn = tie(pFirst, pChord, Own(4));
    const std::uint32_t nMiddleOut = tie(pChord, pLast, Own(4));
    const std::uint32_t nHighOut = tie(pChord, pLast, Own(6));
    CStaff* pStaff = pChord->GetMeasure()->GetStaff();

    // The notes at one end go; another note takes the place of two of them.
    at(pFirst, Own(2))->DeleteNow();
    at(pFirst, Own(4))->DeleteNow();
    at(pLast, Own(4))->DeleteNow();
    at(pLast, Own(6))->DeleteNow();
    CNoteChunk* pNewSource = Note(pFirst, Own(4));
    CNoteChunk* pNewTarget = Note(pLast, Own(6));
    // The tie outlives its lost note and stays in the slot of the remaining one as a half tie. The
    // new head at the same position is not bound on its own; ReconnectTies has to do that.
    ASSERT_FALSE(Tie(at(pChord, Own(4)), kTieIncoming)->IsComplete());

    T().Begin(0);
    pChord->ReconnectTies(&T());
    T().End();
    EXPECT_EQ(pStaff->FindLongChunkData(nLow), nullptr) << "no note before at that place";
    EXPECT_EQ(pStaff->FindLongChunkData(nMiddleOut), nullptr) << "no note after at that place";
    // The lookup by the old id shows that the existing tie was given a new end, not replaced by a
    // fresh one.
    EXPECT_EQ(Tie(at(pChord, Own(4)), kTieIncoming), pStaff->FindLongChunkData(nMiddleIn));
    EXPECT_EQ(Tie(at(pChord, Own(4)), kTieIncoming)->GetFirstNote(), pNewSource);
    EXPECT_EQ(Tie(at(pChord, Own(6)), kTieOutgoing), pStaff->FindLongChunkData(nHighOut));
    EXPECT_EQ(Tie(at(pChord, Own(6)), kTieOutgoing)->GetSecondNote(), pNewTarget);
    EXPECT_EQ(at(pChord, Own(2))->GetTie(kTieIncoming), nullptr);
    EXPECT_EQ(at(pChord, Own(4))->GetTie(kTieOutgoing), nullptr);
    // The stem of the new source ties its other notes too.
    ASSERT_NE(Tie(at(pFirst, Own(6)), kTieOutgoing), nullptr);
    // These two heads were not tied before the call, so this tie is an addition and not a repair.
    // Undo must therefore remove it again, as checked below.
    EXPECT_EQ(Tie(at(pFirst, Own(6)), kTieOutgoing)->GetSecondNote(), at(pChord, Own(6)));

    // One undo step: the new ends let go, the deleted ties come back.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pNewSource->GetTie(kTieOutgoing), nullptr);
    EXPECT_EQ(pNewTarget->GetTie(kTieIncoming), nullptr);
    EXPECT_EQ(at(pFirst, Own(6))->GetTie(kTieOutgoing), nullptr);
    EXPECT_NE(pStaff->FindLongChunkData(nLow), nullptr);
    EXPECT_NE(pStaff->FindLongChunkData(nMiddleOut), nullptr);
}

// Heads are paired by their index in the chord, not by position: index 1 is Own(4) here and Own(8)
// in the next chord. This differs from ties, which need the same position.
TEST_F(NoteTieTest, AGlissandoJoinsTheNoteOfTheSameIndexInTheNextChordOfTheVoice)
{
    CStemChunk* pChord = Chord(1000, {Own(0), Own(4)});
    CNoteChunk* pUpper = pChord->GetNoteAt(1);
    EXPECT_EQ(pUpper->FindGlissandoTarget(), nullptr) << "no next chord";
    EditTransaction& t = T();
    pUpper->InsertGlissando(&t);
    // The call without a target must leave the history untouched, so the later count of 1 belongs
    // to the real insertion alone.
    EXPECT_EQ(History().Count(), 0) << "no target opens no group";
    CStemChunk* pNext = Chord(5000, {Own(2), Own(8)});
    EXPECT_EQ(pUpper->FindGlissandoTarget(), pNext->GetNoteAt(1));
    pUpper->InsertGlissando(&t);
    ASSERT_EQ(History().Count(), 1);
    EXPECT_EQ(History().GetGroup(0)->GetNameId(), kUndoInsertGlissando);
    // The cast succeeds because the fixture registered SpanTie for glissandos, and it opens both
    // ends for checking.
    auto* pGlissando = dynamic_cast<SpanTie*>(pUpper->GetTie(kGlissandoOutgoing));
    ASSERT_NE(pGlissando, nullptr);
    EXPECT_EQ(pGlissando->first, pUpper);
    EXPECT_EQ(pGlissando->second, pNext->GetNoteAt(1));
    EXPECT_EQ(pNext->GetNoteAt(1)->GetTie(kGlissandoIncoming), pGlissando);
    // The outgoing slot now holds the glissando, so inserting is refused and deleting is offered;
    // the two answers swap with the state of the slot.
    EXPECT_FALSE(pUpper->CanApplyTool(nullptr, kToolModeInsert, kNoteToolGlissando, false));
    EXPECT_TRUE(pUpper->CanApplyTool(nullptr, kToolModeDelete, kNoteToolGlissando, false));
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pUpper->GetTie(kGlissandoOutgoing), nullptr);
    ASSERT_TRUE(History().Redo());
    ASSERT_NE(pUpper->GetTie(kGlissandoOutgoing), nullptr);
    pUpper->DeleteGlissando(&t);
    EXPECT_EQ(pUpper->GetTie(kGlissandoOutgoing), nullptr);
    // A shorter next chord has no note of that index.
    CStemChunk* pShort = Chord(9000, {Own(3)});
    // The next chord has one head, so index 1 finds nothing and there is no falling back to the
    // nearest head. Index 0 of the same chord still finds its target.
    EXPECT_EQ(pNext->GetNoteAt(1)->FindGlissandoTarget(), nullptr);
    EXPECT_EQ(pNext->GetNoteAt(0)->FindGlissandoTarget(), pShort->GetFirstNote());
}

} // namespace
