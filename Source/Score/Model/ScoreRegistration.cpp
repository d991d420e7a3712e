// The score model's answers to the undo engine's id lookups, and the record
// classes it registers with the object factory.
#include "Score/Chunks/ArpeggioChunk.h"
#include "Score/Chunks/BeamChunk.h"
#include "Score/Chunks/BreathChunk.h"
#include "Score/Chunks/ChunkOperations.h"
#include "Score/Chunks/NoteOperations.h"
#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/ExpressionChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/GlissandoChunk.h"
#include "Score/Chunks/GuitarChordChunk.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Chunks/LongPedalChunk.h"
#include "Score/Chunks/MidiChunks.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/OssiaChunk.h"
#include "Score/Chunks/OttavaChunk.h"
#include "Score/Chunks/TupletChunk.h"
#include "Score/Chunks/PedalChunks.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/SlurChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TabNoteChunk.h"
#include "Score/Chunks/TabStemChunk.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Chunks/TempoLineChunk.h"
#include "Score/Chunks/TextChunk.h"
#include "Score/Chunks/TremoloChunk.h"
#include "Score/Chunks/TrillChunk.h"
#include "Score/Chunks/TieChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/ChunkValueSeam.h"
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Operation.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"

#include <mutex>

namespace bv {

namespace scorelookup {

// Connects the score model to the shared services that other code reaches through installed
// pointers and tag tables. ScoreOpPathLookup answers the undo engine's searches by id, going down
// from score to chunk and up again to the owner, and EnsureScoreOpPathLookup installs one instance
// of it under a lock. ElementPitchValues gives the alignments their view of an element's pitch.
// RegisterScoreModelClasses runs once: it installs those values, then ties four-character tags to
// constructors. The factory table serves records read from a file, while the creator tables serve
// elements made by tag, where a kind may be passed along.
class ScoreOpPathLookup : public IScoreOpPathLookup
{
public:
    // The score arrives with its own type, so a null test is enough here. The other lookups
    // receive a plain CScoreObject and have to check its class first.
    CScoreObject* FindPart(CScore* pScore, UINT nId) override { return pScore ? pScore->FindPart(nId) : nullptr; }
    CScoreObject* FindStaffById(CScoreObject* pPart, UINT nId) override
    {
        // dynamic_cast answers null both for a null pointer and for an object of another class. A
        // path can thus be followed step by step without checks in between: if FindPart finds
        // nothing, its null comes in here and goes out as null again.
        auto* p = dynamic_cast<CPart*>(pPart);
        return p ? p->FindStaffById(nId) : nullptr;
    }
    CScoreObject* FindSystemById(CScoreObject* pPart, UINT nId) override
    {
        auto* p = dynamic_cast<CPart*>(pPart);
        return p ? p->FindSystemById(nId) : nullptr;
    }
    CScoreObject* FindMeasureById(CScoreObject* pSystem, UINT nId) override
    {
        auto* p = dynamic_cast<CSystem*>(pSystem);
        return p ? p->FindMeasureById(nId) : nullptr;
    }
    CScoreObject* FindChunkById(CScoreObject* pMeasure, UINT nId) override
    {
        // A chunk is searched for in its measure only. Chunks nested inside another chunk are
        // reached by a further step, FindChildById, which starts from the chunk found here.
        auto* p = dynamic_cast<CMeasure*>(pMeasure);
        return p ? p->FindChunkById(nId) : nullptr;
    }
    CScoreObject* FindChildById(CScoreObject* pChunk, UINT nId) override
    {
        auto* p = dynamic_cast<CChunk*>(pChunk);
        return p ? p->FindChildById(nId) : nullptr;
    }
    // From here on the lookups go upwards, from an object to its owner. A measure has two owners,
    // its staff and its system, so it has two lookups, and either one leads on to the part.
    CScoreObject* GetStaffPart(CScoreObject* pStaff) override
    {
        auto* p = dynamic_cast<CStaff*>(pStaff);
        return p ? p->GetPart() : nullptr;
    }
    CScoreObject* GetSystemPart(CScoreObject* pSystem) override
    {
        auto* p = dynamic_cast<CSystem*>(pSystem);
        return p ? p->GetPart() : nullptr;
    }
    CScoreObject* GetMeasureStaff(CScoreObject* pMeasure) override
    {
        auto* p = dynamic_cast<CMeasure*>(pMeasure);
        return p ? p->GetStaff() : nullptr;
    }
    CScoreObject* GetMeasureSystem(CScoreObject* pMeasure) override
    {
        auto* p = dynamic_cast<CMeasure*>(pMeasure);
        return p ? p->GetSystem() : nullptr;
    }
};

} // namespace scorelookup

// Installs the lookup if none is there yet. It can be called any number of times and from several
// threads; a lookup that is already installed stays in place.
void EnsureScoreOpPathLookup()
{
    // Recognition workers build their first scores at the same time.
    static std::mutex mutex;
    // Only the address is handed over, so the object must outlive this call. As a static it is
    // built once, even when threads arrive together, and lasts until the program ends.
    static scorelookup::ScoreOpPathLookup lookup;
    // The test and the installation must happen as one step. Without the lock two threads could
    // both find no lookup and both write the pointer.
    const std::lock_guard<std::mutex> lock(mutex);
    if (!GetScoreOpPathLookup())
        SetScoreOpPathLookup(&lookup);
}

namespace scorevalues {

// The value an element gives to the alignments is its vertical position
// (the pitch word), so the smallest is the lowest. An element placed on
// another staff neither gives nor takes it.
class ElementPitchValues final : public IChunkValueServices
{
public:
    std::int32_t GetValue(const CMeasureChunk& chunk) const override { return chunk.GetPitch(); }
    // An element has a value only when none of the other-staff bits is set in its pitch word. For
    // example, 0x00000005 has a value, while 0x01000005 has none because bit 24 is in the mask.
    bool HasValue(const CMeasureChunk& chunk) const override
    {
        return (static_cast<std::uint32_t>(chunk.GetPitch()) & kOtherStaffBits) == 0;
    }
    // Changes the pitch only when the element takes part in alignments and the value really
    // differs, so an element already in place causes no ChangePitch call. HasValue looks at the
    // word before the change. The new value is passed on whole, without masking, so the caller
    // must supply a complete pitch word.
    void ChangeValue(EditTransaction* pTransaction, CMeasureChunk& chunk, std::int32_t nValue) override
    {
        if (HasValue(chunk) && chunk.GetPitch() != nValue)
            chunk.ChangePitch(pTransaction, nValue);
    }

private:
    // Clearing 0x8000000 from 0x2F000000 leaves 0x27000000, that is bits 24, 25, 26 and 29. Bit 27
    // is left out on purpose of the test: a word such as 0x08000005 still counts as having a
    // value.
    static constexpr std::uint32_t kOtherStaffBits = 0x2F000000u & ~0x8000000u;
};

} // namespace scorevalues

// Declared ahead because the public function below passes it to call_once before its body appears.
static void RegisterScoreModelClassesOnce();

// May be called from any place that needs the classes. Callers that arrive while the first one is
// still registering wait until it is done, so none of them goes on with half-filled tables.
void RegisterScoreModelClasses()
{
    // The flag has to be static so that all calls share it. If the registration throws, the flag
    // stays unset and the next call runs the whole function again.
    static std::once_flag once;
    std::call_once(once, RegisterScoreModelClassesOnce);
}

static void RegisterScoreModelClassesOnce()
{
    RegisterMeasureStemServices();
    // The services keep a pointer to this object after the function returns, so it must not be an
    // ordinary local.
    static scorevalues::ElementPitchValues values;
    SetChunkValueServices(&values);
    // The staff's tidy pass snaps each trill's begin onto its event.
    SetTrillTidyStep([](CLongChunkData* pData) {
        // The step is handed long-element data of the general type. Data of other classes, or a
        // null pointer, fails the cast and is left alone.
        if (auto* pTrill = dynamic_cast<CTrillChunkData*>(pData))
            pTrill->SnapToEvent();
    });
    // Shortens the entries below: it turns the text into a tag value and hands the constructor to
    // the factory. Each constructor receives the record's id and tag. Where a class belongs to a
    // single tag the second argument is ignored.
    auto add = [](const char* tag, EnfObjectFactory::Constructor constructor) {
        EnfObjectFactory::RegisterConstructor(EnfTag(tag), std::move(constructor));
    };
    add("part", [](std::uint32_t id, std::uint32_t) { return new CPart(id); });
    add("staf", [](std::uint32_t id, std::uint32_t) { return new CStaff(id); });
    add("meas", [](std::uint32_t id, std::uint32_t) { return new CMeasure(id); });
    // The factory supplies nothing but id and tag, so the remaining constructor arguments are
    // fixed starting values here, with a null pointer and -1 among them. The same holds for the
    // zeros passed to other classes below.
    add("syst", [](std::uint32_t id, std::uint32_t) { return new CSystem(id, 0, nullptr, -1); });
    add("brln", [](std::uint32_t id, std::uint32_t) { return new CBarlineChunk(id); });
    add("repe", [](std::uint32_t id, std::uint32_t) { return new CJumpChunk(id, 0); });
    add("tmsg", [](std::uint32_t id, std::uint32_t) { return new CTimeSignatureChunk(id); });
    add("kysg", [](std::uint32_t id, std::uint32_t) { return new CKeySignatureChunk(id); });
    add("clef", [](std::uint32_t id, std::uint32_t) { return new CClefChunk(id); });
    add("meta", [](std::uint32_t id, std::uint32_t) { return new CMetaEvChunk(id, 0); });
    add("dyns", [](std::uint32_t id, std::uint32_t) { return new CDynaSymbolChunk(id, 0); });
    // Registers the two anchors of a long element, eight stems with two brackets each, so 16 tags
    // from "slu[" and "slu]" to "oss[" and "oss]". A new long element whose anchors are stored in
    // this form needs its stem added to this list.
    for (const char* stem : {"slu", "dyn", "cre", "acc", "al8", "tri", "tup", "oss"}) {
        for (const char end : {'[', ']'}) {
            const std::string tag = std::string(stem) + end;
            // All these tags share one class, so the tag value must be passed on: it is what tells
            // a beginning from an end and a slur from a trill.
            add(tag.c_str(), [](std::uint32_t id, std::uint32_t tagValue) { return new CLongChunkEnd(id, tagValue); });
        }
    }
    // Long-element data records: read from files and created by tag.
    add("oss-", [](std::uint32_t id, std::uint32_t) { return new COssiaChunkData(id); });
    // The factory entry and the creator are separate tables with different signatures, so a data
    // class needs both calls, under the same tag. With only the first it could be read but not
    // created by tag; with only the second, the reverse.
    RegisterLongChunkDataCreator(EnfTag("oss-"), [](std::uint32_t id, int) { return new COssiaChunkData(id); });
    add("tre-", [](std::uint32_t id, std::uint32_t) { return new CLongTremoloChunkData(id); });
    RegisterLongChunkDataCreator(EnfTag("tre-"), [](std::uint32_t id, int) { return new CLongTremoloChunkData(id); });
    // A record starts with kind 0 because the factory has no kind to give, whereas the creator
    // below passes on the kind it is asked for. The hairpin, crescendo, accelerando and long pedal
    // entries follow the same pattern.
    add("al8-", [](std::uint32_t id, std::uint32_t) { return new CAll8ChunkData(id, 0); });
    RegisterLongChunkDataCreator(EnfTag("al8-"),
                                 [](std::uint32_t id, int nKind) { return new CAll8ChunkData(id, nKind); });
    add("tri-", [](std::uint32_t id, std::uint32_t) { return new CTrillChunkData(id); });
    RegisterLongChunkDataCreator(EnfTag("tri-"), [](std::uint32_t id, int) { return new CTrillChunkData(id); });
    // Hairpins and crescendos have a tag and a class each, although both take a kind. Keep each
    // tag with its class in the factory entries and in the two creators that follow.
    add("dyn-", [](std::uint32_t id, std::uint32_t) { return new CHairpinChunkData(id, 0); });
    add("cre-", [](std::uint32_t id, std::uint32_t) { return new CCrescendoChunkData(id, 0); });
    RegisterLongChunkDataCreator(EnfTag("dyn-"),
                                 [](std::uint32_t id, int nKind) { return new CHairpinChunkData(id, nKind); });
    RegisterLongChunkDataCreator(EnfTag("cre-"),
                                 [](std::uint32_t id, int nKind) { return new CCrescendoChunkData(id, nKind); });
    add("gli-", [](std::uint32_t id, std::uint32_t) { return new CGlissChunkData(id); });
    RegisterLongChunkDataCreator(EnfTag("gli-"), [](std::uint32_t id, int) { return new CGlissChunkData(id); });
    add("acc-", [](std::uint32_t id, std::uint32_t) { return new CAccelerandoChunkData(id, 0); });
    RegisterLongChunkDataCreator(EnfTag("acc-"),
                                 [](std::uint32_t id, int nKind) { return new CAccelerandoChunkData(id, nKind); });
    add("bea-", [](std::uint32_t id, std::uint32_t) { return new CBeamChunkData(id); });
    RegisterLongChunkDataCreator(EnfTag("bea-"), [](std::uint32_t id, int) { return new CBeamChunkData(id); });
    add("tup-", [](std::uint32_t id, std::uint32_t) { return new CTupletChunkData(id); });
    RegisterLongChunkDataCreator(EnfTag("tup-"), [](std::uint32_t id, int) { return new CTupletChunkData(id); });
    // Slurs and ties; their pieces ("slu~", "tie~") are never read.
    add("slu-", [](std::uint32_t id, std::uint32_t) { return new CSlurChunkData(id); });
    RegisterLongChunkDataCreator(EnfTag("slu-"), [](std::uint32_t id, int) { return new CSlurChunkData(id); });
    add("tie-", [](std::uint32_t id, std::uint32_t) { return new CTieChunkData(id); });
    RegisterLongChunkDataCreator(EnfTag("tie-"), [](std::uint32_t id, int) { return new CTieChunkData(id); });
    // Positioned symbols: their records, their creation by tag
    // (COpMeasureChunkIns) and as single symbols (COpSimpleMeasureChunkIns).
    add("text", [](std::uint32_t id, std::uint32_t) { return new CTextChunk(id); });
    // The tag "fing" belongs to CRehearsalChunk, whatever its letters suggest. The creator for
    // this tag further down names the same class, and the two must stay in step.
    add("fing", [](std::uint32_t id, std::uint32_t) { return new CRehearsalChunk(id); });
    add("guch", [](std::uint32_t id, std::uint32_t) { return new CGuitarChordChunk(id); });
    add("brth", [](std::uint32_t id, std::uint32_t) { return new CBreathChunk(id); });
    add("expr", [](std::uint32_t id, std::uint32_t) { return new CExpressionChunk(id); });
    RegisterMeasureChunkCreator(EnfTag("text"), [](std::uint32_t id, int) { return new CTextChunk(id); });
    RegisterMeasureChunkCreator(EnfTag("fing"), [](std::uint32_t id, int) { return new CRehearsalChunk(id); });
    // Breath and expression marks go to the table of single symbols, text and "fing" to the one
    // for creation by tag. A tag entered in the wrong table would not be found by the operation
    // that uses the other.
    RegisterSimpleMeasureChunkCreator(EnfTag("brth"), [](std::uint32_t id, int) { return new CBreathChunk(id); });
    RegisterSimpleMeasureChunkCreator(EnfTag("expr"), [](std::uint32_t id, int) { return new CExpressionChunk(id); });
    // Pedal marks; their visiting copies ("pdv~") are never read.
    add("pedl", [](std::uint32_t id, std::uint32_t) { return new CPedalChunk(id, kPedalKindRelease); });
    RegisterSimpleMeasureChunkCreator(EnfTag("pedl"),
                                      [](std::uint32_t id, int nKind) { return new CPedalChunk(id, nKind); });
    // MIDI event elements: records, creation by tag (the value is the
    // subtype) and the values COpMidiChunkChg changes.
    add("chpr", [](std::uint32_t id, std::uint32_t) { return new CChanPressureChunk(id); });
    add("kepr", [](std::uint32_t id, std::uint32_t) { return new CKeyPressureChunk(id); });
    add("ctrl", [](std::uint32_t id, std::uint32_t) { return new CControlEvChunk(id); });
    add("bend", [](std::uint32_t id, std::uint32_t) { return new CPitchBendChunk(id); });
    add("pchg", [](std::uint32_t id, std::uint32_t) { return new CProgramChangeChunk(id); });
    // 0xF0 is the MIDI status byte that opens a system exclusive message, and a record starts with
    // it. The creator for this tag receives the status from its caller.
    add("sysx", [](std::uint32_t id, std::uint32_t) { return new CSysExEvChunk(id, 0xF0); });
    // Of the six MIDI creators only the one for "sysx" uses the value it is given. The other five
    // drop it, since their constructors take just an id.
    RegisterMeasureChunkCreator(EnfTag("chpr"), [](std::uint32_t id, int) { return new CChanPressureChunk(id); });
    RegisterMeasureChunkCreator(EnfTag("kepr"), [](std::uint32_t id, int) { return new CKeyPressureChunk(id); });
    RegisterMeasureChunkCreator(EnfTag("ctrl"), [](std::uint32_t id, int) { return new CControlEvChunk(id); });
    RegisterMeasureChunkCreator(EnfTag("bend"), [](std::uint32_t id, int) { return new CPitchBendChunk(id); });
    RegisterMeasureChunkCreator(EnfTag("pchg"), [](std::uint32_t id, int) { return new CProgramChangeChunk(id); });
    RegisterMeasureChunkCreator(EnfTag("sysx"),
                                [](std::uint32_t id, int nStatus) { return new CSysExEvChunk(id, nStatus); });
    RegisterMidiChunkServices();
    // Long pedal lines: the data and its steps; pieces ("ped~") and visiting
    // steps ("lpv~") are never read.
    add("ped-", [](std::uint32_t id, std::uint32_t) { return new CLongPedalChunkData(id, 0); });
    RegisterLongChunkDataCreator(EnfTag("ped-"),
                                 [](std::uint32_t id, int nKind) { return new CLongPedalChunkData(id, nKind); });
    // The steps of a pedal line are elements of their own, so this tag is entered among the
    // measure chunk creators, not with the long-element data like "ped-".
    add("ped^", [](std::uint32_t id, std::uint32_t) { return new CLongPedalStepChunk(id); });
    RegisterMeasureChunkCreator(EnfTag("ped^"), [](std::uint32_t id, int) { return new CLongPedalStepChunk(id); });
    // Vertical events and their voices; a rest record starts as a quarter.
    add("vert", [](std::uint32_t id, std::uint32_t) { return new CVerticalEventChunk(id); });
    // Rests, arpeggios, stems, notes and their tablature forms are entered for reading only in
    // this function. Of this group just the vertical event also gets a creator by tag, further
    // down.
    add("rest", [](std::uint32_t id, std::uint32_t) { return new CRestChunk(id, 4, 0); });
    add("arpg", [](std::uint32_t id, std::uint32_t) { return new CArpeggioChunk(id, 0); });
    // A stem record starts as a quarter, a note head at position 0 without
    // accidental; visiting events ("vis~") are never read.
    add("stem", [](std::uint32_t id, std::uint32_t) { return new CStemChunk(id, 4, 0); });
    add("note", [](std::uint32_t id, std::uint32_t) { return new CNoteChunk(id, 0, 0); });
    // Tablature stems (a record starts as a quarter) and notes; the
    // fingering of an event's tablature notes works on them.
    add("tstm", [](std::uint32_t id, std::uint32_t) { return new CTabulatureStemChunk(id, 4, 0); });
    add("tnot", [](std::uint32_t id, std::uint32_t) { return new CTabulatureNoteChunk(id); });
    RegisterTabFingeringNotes();
    RegisterMeasureChunkCreator(EnfTag("vert"), [](std::uint32_t id, int) { return new CVerticalEventChunk(id); });
    // The record constructor for "dyns" is entered near the top with kind 0; this is its
    // counterpart for single symbols, which keeps the kind asked for.
    RegisterSimpleMeasureChunkCreator(EnfTag("dyns"),
                                      [](std::uint32_t id, int nKind) { return new CDynaSymbolChunk(id, nKind); });
    // Tempo elements; a tempo word record starts as kind 1.
    add("temk", [](std::uint32_t id, std::uint32_t) { return new CTempoMarkChunk(id); });
    add("temr", [](std::uint32_t id, std::uint32_t) { return new CTempoRubatoChunk(id); });
    add("temp", [](std::uint32_t id, std::uint32_t) { return new CTempoSymbolChunk(id, 1); });
    RegisterMeasureChunkCreator(EnfTag("temk"), [](std::uint32_t id, int) { return new CTempoMarkChunk(id); });
    RegisterMeasureChunkCreator(EnfTag("temr"), [](std::uint32_t id, int) { return new CTempoRubatoChunk(id); });
    // Unlike a record, which begins as kind 1, a tempo word made here has the kind its caller
    // chose. The two creators above ignore theirs.
    RegisterSimpleMeasureChunkCreator(EnfTag("temp"),
                                      [](std::uint32_t id, int nKind) { return new CTempoSymbolChunk(id, nKind); });
}

} // namespace bv
