// Test support for the score model: a small score document (framework
// document, undo history, id counter, document properties, instrument list,
// optional MIDI sequence and the score), a small instrument-template table,
// and a checker of the grid's invariants.
#pragma once

#include "MIDI/Midi.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Operation.h"
#include "Score/Model/Part.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreModelDocument.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include "Document/Document.h"

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace scoretest {

// Entries (name, short name, program, transposition).
class TestTemplates : public bv::IInstrumentTemplateTable
{
public:
    // The names are bare pointers that the table does not own. The text must outlive the table and
    // its clones; string literals do.
    struct Row
    {
        const char* name;
        const char* shortName;
        int program;
        int transposition;
    };

    explicit TestTemplates(std::vector<Row> rows) : m_rows(std::move(rows)) {}
    // The clone has its own copy of the rows and belongs to the caller, but shares the text the
    // names point to.
    std::unique_ptr<bv::IInstrumentTemplateTable> Clone() const override
    {
        return std::make_unique<TestTemplates>(m_rows);
    }
    int GetEntryCount() const override { return static_cast<int>(m_rows.size()); }
    // An index outside the table throws std::out_of_range. That includes a negative one, which the
    // cast turns into a very large unsigned value.
    bv::CString GetName(int n) const override { return m_rows.at(static_cast<std::size_t>(n)).name; }
    bv::CString GetShortName(int n) const override { return m_rows.at(static_cast<std::size_t>(n)).shortName; }
    int GetProgram(int n) const override { return m_rows.at(static_cast<std::size_t>(n)).program; }
    int GetTransposition(int n) const override { return m_rows.at(static_cast<std::size_t>(n)).transposition; }

private:
    std::vector<Row> m_rows;
};

// Adds no behaviour. Its address identifies the document: the lookups below that take a document
// compare against it and answer null for any other.
class TestFrameworkDoc : public bv::CDocument
{
public:
    ~TestFrameworkDoc() override = default;
};

// A score document: registers itself as the score model's document, the
// operations' document services and the MIDI model's document for its
// lifetime.
class TestScoreDocument : public bv::IScoreModelDocument,
                          public bv::IOperationDocumentServices,
                          public bv::IMidiDocument
{
public:
    // The transaction is given the addresses of the document, history and counter, all declared
    // before it and so already constructed.
    explicit TestScoreDocument(int nFirstBarNumber = 1)
        : m_transaction(&m_doc, &m_history, &m_nCounter), m_instruments(this)
    {
        m_history.SetDocument(&m_doc);
        m_properties.CreateOptionSet(false);
        // This number is where the bar count starts, and GridProblems reads it back through the
        // same option.
        m_properties.RegisterInt(bv::kOptionFirstBarNumber, false, nFirstBarNumber);
        m_properties.RegisterInt(bv::kPropLockToTimeSignature, false, 0);
        // Each setter returns the document registered before, which is kept so that the destructor
        // can put it back.
        m_pOldModel = bv::SetScoreModelDocument(this);
        m_pOldServices = bv::SetOperationDocumentServices(this);
        // The score is created only after both registrations, so any lookup it makes through them
        // reaches this document.
        m_score = std::make_unique<bv::CScore>();
        m_score->SetDocument(&m_doc);
    }
    ~TestScoreDocument() override
    {
        // Members would otherwise be destroyed after this body, when the previous services are
        // back in place. Resetting the score and the sequence here lets them go while this
        // document still answers for them. Because each document restores what it found, nested
        // ones must end in reverse order: if A is made, then B, B has to go first.
        m_score.reset();
        m_midi.reset();
        bv::SetOperationDocumentServices(m_pOldServices);
        bv::SetScoreModelDocument(m_pOldModel);
    }
    // Other objects hold pointers to this document and its members, so a copy would be registered
    // nowhere and would have a transaction tied to the original.
    TestScoreDocument(const TestScoreDocument&) = delete;
    TestScoreDocument& operator=(const TestScoreDocument&) = delete;

    // The score gets a MIDI sequence; parts made afterwards get MIDI parts.
    bv::CMidi& EnableMidi()
    {
        // A second call returns the existing sequence and leaves its contents and its link to the
        // score alone.
        if (!m_midi) {
            m_midi = std::make_unique<bv::CMidi>();
            m_midi->ResetForDocument(this);
            m_score->SetMidiPartner(m_midi.get());
        }
        return *m_midi;
    }

    // A new part at the end with fresh ids.
    bv::CPart* AddPart()
    {
        auto id = [this] { return ++m_nCounter; };
        // The initialisers of one declaration run from left to right, so the first part of a new
        // document gets ids 1 to 6 in this order. Calling id() directly in the argument list below
        // would leave the order to the compiler.
        const bv::UINT nPart = id(), nStaff = id(), nBar = id(), nMeasure = id(), nBegin = id(), nEnd = id();
        return m_score->InsertPartWithIds(m_score->GetPartCount(), nPart, nStaff, nBar, nMeasure, nBegin, nEnd);
    }

    // IScoreModelDocument
    bv::UINT* GetObjectIdCounter(bv::CDocument* pDoc) override { return pDoc == &m_doc ? &m_nCounter : nullptr; }
    bv::IPropertiesOwner* GetDocumentProperties(bv::CDocument* pDoc) override
    {
        return pDoc == &m_doc ? &m_properties : nullptr;
    }
    bv::MidiInstrumentList* GetInstrumentList(bv::CDocument* pDoc) override
    {
        return pDoc == &m_doc ? &m_instruments : nullptr;
    }
    // Answers null whatever is passed, as the test document is never reached through this type.
    bv::CDocument* GetFrameworkDocument(bv::CBrevisto4Doc*) override { return nullptr; }
    bv::IMidiDocument* GetMidiDocument(bv::CDocument* pDoc) override { return pDoc == &m_doc ? this : nullptr; }

    // IOperationDocumentServices
    bv::CScore* GetScore(bv::CDocument* pDoc) override { return pDoc == &m_doc ? m_score.get() : nullptr; }
    // Null until EnableMidi has been called, even for the right document.
    bv::CMidi* GetMidi(bv::CDocument* pDoc) override { return pDoc == &m_doc ? m_midi.get() : nullptr; }
    void OnEdit(bv::CDocument*) override {}

    // IMidiDocument
    bv::CDocument* GetFrameworkDocument() override { return &m_doc; }
    bv::CMidi* GetMidi() override { return m_midi.get(); }
    bv::UINT* GetObjectIdCounter() override { return &m_nCounter; }
    bv::EditTransaction* GetTransaction() override { return &m_transaction; }
    bv::MidiInstrumentList* GetInstrumentList() override { return &m_instruments; }
    void UpdateMidiViews(int, bv::CObject*) override {}
    bool HasTrackView() override { return false; }

    bv::CScore& Score() { return *m_score; }
    bv::EditTransaction& Transaction() { return m_transaction; }
    bv::OperationHistory& History() { return m_history; }
    bv::IPropertiesOwner& Properties() { return m_properties; }
    bv::MidiInstrumentList& Instruments() { return m_instruments; }
    bv::CDocument* Document() { return &m_doc; }
    // The counter holds the last id given out. Callers must raise it before use, as in
    // ++doc.Counter(); taking the value first would repeat an id.
    bv::UINT& Counter() { return m_nCounter; }

private:
    // The order of declaration matters: members are built from top to bottom and destroyed in
    // reverse, so the transaction never outlives the document, history and counter it points to.
    TestFrameworkDoc m_doc;
    bv::OperationHistory m_history;
    bv::UINT m_nCounter = 0;
    bv::EditTransaction m_transaction;
    bv::IPropertiesOwner m_properties;
    bv::MidiInstrumentList m_instruments;
    std::unique_ptr<bv::CMidi> m_midi;
    std::unique_ptr<bv::CScore> m_score;
    bv::IScoreModelDocument* m_pOldModel = nullptr;
    bv::IOperationDocumentServices* m_pOldServices = nullptr;
};

// A part of nStaves staves and nBars bars at the end of the score, made
// without undo.
inline bv::CPart* MakePart(TestScoreDocument& doc, int nStaves, int nBars)
{
    bv::CPart* pPart = doc.AddPart();
    bv::CSystemManager* pManager = pPart->GetManager();
    // Staves and bars are only ever appended, up to the requested count. A request below what
    // AddPart already made leaves the part as it is.
    while (pManager->GetStaffCount() < nStaves)
        pManager->InsertStaffUndoable(nullptr, bv::OSSIA_NONE, pManager->GetStaffCount());
    while (pManager->GetSystemCount() < nBars)
        pManager->AddSystem(nullptr, pManager->GetSystemCount(), true);
    return pPart;
}

// Every invariant of a complete grid that fails, one line each; empty when
// the grid is sound.
inline std::vector<std::string> GridProblems(bv::CPart* pPart)
{
    std::vector<std::string> problems;
    auto fail = [&problems](const std::string& text) { problems.push_back(text); };
    bv::CSystemManager* pManager = pPart ? pPart->GetManager() : nullptr;
    // Without a manager there is nothing to walk, so this is the one problem reported. A null part
    // ends here too.
    if (!pManager) {
        fail("no manager");
        return problems;
    }
    const int nStaves = pManager->GetStaffCount();
    const int nBars = pManager->GetSystemCount();
    // One set serves every kind of object, so a staff and a measure with the same id are reported
    // as well as two staves.
    std::set<std::uint32_t> ids;
    // Null is passed over because the callers report missing objects themselves.
    auto uniqueId = [&](const bv::CScoreObject* p, const char* what) {
        if (p && !ids.insert(p->GetId()).second)
            fail(std::string("duplicate id of ") + what + " " + std::to_string(p->GetId()));
    };
    uniqueId(pPart, "part");
    for (int s = 0; s < nStaves; ++s) {
        bv::CStaff* pStaff = pManager->GetStaff(s);
        if (!pStaff) {
            fail("empty staff slot " + std::to_string(s));
            continue;
        }
        uniqueId(pStaff, "staff");
        if (pStaff->GetStoredIndex() != s)
            fail("staff " + std::to_string(s) + " stores index " + std::to_string(pStaff->GetStoredIndex()));
        if (pStaff->GetMeasureCount() != nBars)
            fail("staff " + std::to_string(s) + " has " + std::to_string(pStaff->GetMeasureCount()) + " slots");
    }
    // The number expected at the next barline, carried from bar to bar. It starts at 0 if the
    // document has no properties.
    int nNumber = 0;
    if (bv::IPropertiesOwner* pProperties = pPart->GetDocumentProperties())
        nNumber = pProperties->GetOptionInt(bv::kOptionFirstBarNumber);
    for (int b = 0; b < nBars; ++b) {
        bv::CSystem* pBar = pManager->GetSystem(b);
        const std::string at = "bar " + std::to_string(b);
        if (!pBar) {
            fail("empty bar slot " + std::to_string(b));
            continue;
        }
        uniqueId(pBar, "bar");
        if (pBar->GetStoredIndex() != b)
            fail(at + " stores index " + std::to_string(pBar->GetStoredIndex()));
        if (pBar->GetMeasureCount() != nStaves)
            fail(at + " has " + std::to_string(pBar->GetMeasureCount()) + " slots");
        for (int s = 0; s < nStaves; ++s) {
            bv::CMeasure* pMeasure = pBar->GetMeasure(s);
            bv::CStaff* pStaff = pManager->GetStaff(s);
            const std::string cell = at + " staff " + std::to_string(s);
            if (!pMeasure) {
                fail(cell + ": no measure");
                continue;
            }
            uniqueId(pMeasure, "measure");
            // Each cell is reached by two routes, slot s of the bar and slot b of the staff, and
            // both must lead to the same measure. The measure's own links must then lead back to
            // that bar and staff.
            if (!pStaff || pStaff->GetMeasure(b) != pMeasure)
                fail(cell + ": staff slot differs");
            if (pMeasure->GetSystem() != pBar || pMeasure->GetStaff() != pStaff)
                fail(cell + ": measure links differ");
        }
        bv::CBarlineChunk* pBegin = pBar->GetBeginBarline();
        bv::CBarlineChunk* pEnd = pBar->GetEndBarline();
        // The rest of the bar is skipped and the expected number is not advanced, so a missing
        // barline can also bring number complaints about later bars.
        if (!pBegin || !pEnd) {
            fail(at + ": missing barline");
            continue;
        }
        if (pBegin->GetSystemAfter() != pBar || pEnd->GetSystemBefore() != pBar)
            fail(at + ": barline links differ");
        // For the first bar this asks for index -1 and relies on getting null. Neighbouring bars
        // share one barline object: the end of one is the beginning of the next, and only the
        // first begin barline has no bar before it.
        bv::CSystem* pPrevious = pManager->GetSystem(b - 1);
        if (pPrevious ? pPrevious->GetEndBarline() != pBegin : pBegin->GetSystemBefore() != nullptr)
            fail(at + ": begin barline is not the end barline before it");
        if (b + 1 == nBars && pEnd->GetSystemAfter() != nullptr)
            fail(at + ": last end barline begins a bar");
        // Later begin barlines were already entered as the end of the bar before, so registering
        // them again would report a false duplicate.
        if (b == 0) {
            uniqueId(pBegin, "barline");
            if (pBegin->GetBarNumber() != nNumber)
                fail("first bar number " + std::to_string(pBegin->GetBarNumber()));
        }
        uniqueId(pEnd, "barline");
        // A multi-bar rest of two or more counts as that many bars. Starting from 1, a plain bar
        // ends at 2 and a following rest of 4 bars ends at 6; values below 2 count as one.
        nNumber += pBar->GetMultiRest() >= 2 ? pBar->GetMultiRest() : 1;
        if (pEnd->GetBarNumber() != nNumber)
            fail(at + ": end barline number " + std::to_string(pEnd->GetBarNumber()));
        // A signature must list each bar that refers to it. Bars at the start may have none, but
        // once a bar has one, the next bar must have one as well: none, some, none fails at the
        // third bar.
        if (bv::CTimeSignatureChunk* pSignature = pBar->GetTimeSignature()) {
            const auto& bars = pSignature->GetSystems();
            if (std::find(bars.begin(), bars.end(), pBar) == bars.end())
                fail(at + ": time signature does not list the bar");
        } else if (pPrevious && pPrevious->GetTimeSignature()) {
            fail(at + ": does not share the time signature before it");
        }
    }
    bv::CMidiPart* pMidiPart = pPart->GetMidiPart();
    // A part without a MIDI side is complete as it stands, so the remaining checks do not apply.
    if (!pMidiPart)
        return problems;
    if (pMidiPart->GetSystemCount() != nBars)
        fail("MIDI part has " + std::to_string(pMidiPart->GetSystemCount()) + " systems");
    for (int b = 0; b < nBars; ++b) {
        bv::CSystem* pBar = pManager->GetSystem(b);
        bv::CMidiSystem* pMidiSystem = pBar ? pBar->GetMidiSystem() : nullptr;
        if (!pMidiSystem || pMidiPart->GetSystem(b) != pMidiSystem)
            fail("bar " + std::to_string(b) + ": MIDI system missing or misplaced");
    }
    for (int s = 0; s < nStaves; ++s) {
        bv::CStaff* pStaff = pManager->GetStaff(s);
        if (!pStaff)
            continue;
        bv::CMidiTrack* pTrack = pStaff->GetMidiTrack();
        // An ossia staff must not have a track, and having none is correct, so its measures are
        // not checked either.
        if (pStaff->IsOssia()) {
            if (pTrack)
                fail("ossia staff " + std::to_string(s) + " has a track");
            continue;
        }
        // Tracks are counted over the regular staves with an offset of one: regular staff 0
        // belongs to track 1. Ossia staves do not use up a number.
        if (!pTrack || pMidiPart->GetTrackIndex(pTrack) != pStaff->GetRegularIndex() + 1) {
            fail("staff " + std::to_string(s) + ": track missing or misplaced");
            continue;
        }
        for (int b = 0; b < nBars; ++b) {
            bv::CMeasure* pMeasure = pStaff->GetMeasure(b);
            // The MIDI measure has to agree with its track, with the track's slot for this bar and
            // with the bar's MIDI system. Null is tested first, so the later conditions can use
            // the pointer.
            bv::CMidiMeasure* pMidiMeasure = pMeasure ? pMeasure->GetMidiMeasure() : nullptr;
            if (!pMidiMeasure || pMidiMeasure->GetTrack() != pTrack || pTrack->GetMeasure(b) != pMidiMeasure
                || pMidiMeasure->GetSystem() != pManager->GetSystem(b)->GetMidiSystem())
                fail("staff " + std::to_string(s) + " bar " + std::to_string(b) + ": MIDI measure wrong");
        }
    }
    return problems;
}

// Puts each problem on its own line for the failure message; an empty list gives an empty string.
inline std::string Describe(const std::vector<std::string>& problems)
{
    std::ostringstream out;
    for (const std::string& line : problems)
        out << line << "\n";
    return out.str();
}

} // namespace scoretest

// The grid of the part holds every invariant.
#define EXPECT_GRID_SOUND(pPart)                                                                                      \
    do {                                                                                                              \
        const auto gridProblems = scoretest::GridProblems(pPart);                                                    \
        EXPECT_TRUE(gridProblems.empty()) << scoretest::Describe(gridProblems);                                       \
    } while (0)
