// Test support for the MIDI model: a document with an undo history, an
// object-id counter, an instrument list and a sequence, and builders for a
// sequence with parts, systems and tracks.
#pragma once

#include "MIDI/Midi.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiIterators.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"

#include "Document/Document.h"
#include "ResourceStrings.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Operation.h"
#include "Score/Model/Properties.h"

#include <memory>
#include <utility>
#include <vector>

namespace miditest {

// A framework document nothing shows.
class TestFrameworkDoc : public bv::CDocument
{
public:
    ~TestFrameworkDoc() override = default;
};

// One recorded view hint.
struct RecordedHint
{
    int code = 0;
    bv::CObject* object = nullptr;
};

// A score document as the MIDI model sees it: framework document, undo
// history, id counter, edit transaction (recording), instrument list and
// the sequence (reset for the document). Registers itself as the
// operations' document services for its lifetime.
class TestMidiDocument : public bv::IMidiDocument, public bv::IOperationDocumentServices
{
public:
    TestMidiDocument()
        : m_transaction(&m_doc, &m_history, &m_nCounter), m_instruments(this)
    {
        m_history.SetDocument(&m_doc);
        m_pOldServices = bv::SetOperationDocumentServices(this);
        m_midi = std::make_unique<bv::CMidi>();
        m_midi->ResetForDocument(this);
    }
    ~TestMidiDocument() override
    {
        m_midi.reset();
        bv::SetOperationDocumentServices(m_pOldServices);
    }
    TestMidiDocument(const TestMidiDocument&) = delete;
    TestMidiDocument& operator=(const TestMidiDocument&) = delete;

    // IMidiDocument
    bv::CDocument* GetFrameworkDocument() override { return &m_doc; }
    bv::CMidi* GetMidi() override { return m_midi.get(); }
    bv::UINT* GetObjectIdCounter() override { return &m_nCounter; }
    bv::EditTransaction* GetTransaction() override { return &m_transaction; }
    bv::MidiInstrumentList* GetInstrumentList() override { return &m_instruments; }
    void UpdateMidiViews(int nHint, bv::CObject* pHint) override { m_hints.push_back({nHint, pHint}); }
    bool HasTrackView() override { return false; }

    // IOperationDocumentServices
    bv::CScore* GetScore(bv::CDocument*) override { return nullptr; }
    bv::CMidi* GetMidi(bv::CDocument* pDoc) override { return pDoc == &m_doc ? m_midi.get() : nullptr; }
    void OnEdit(bv::CDocument*) override {}

    bv::CMidi& Midi() { return *m_midi; }
    bv::EditTransaction& Transaction() { return m_transaction; }
    bv::OperationHistory& History() { return m_history; }
    bv::MidiInstrumentList& Instruments() { return m_instruments; }
    std::vector<RecordedHint>& Hints() { return m_hints; }
    std::vector<int> HintCodes() const
    {
        std::vector<int> codes;
        for (const RecordedHint& h : m_hints)
            codes.push_back(h.code);
        return codes;
    }

    // Undo and redo of the history.
    bool Undo() { return m_history.Undo(); }
    bool Redo() { return m_history.Redo(); }

private:
    TestFrameworkDoc m_doc;
    bv::OperationHistory m_history;
    bv::UINT m_nCounter = 0;
    bv::EditTransaction m_transaction;
    bv::MidiInstrumentList m_instruments;
    std::unique_ptr<bv::CMidi> m_midi;
    std::vector<RecordedHint> m_hints;
    bv::IOperationDocumentServices* m_pOldServices = nullptr;
};

// Fills a sequence with nParts parts, each with nSystems systems of 4/4
// (measures for every track) and nTracks tracks (the conductor included).
inline void BuildParts(bv::CMidi& midi, int nParts, int nSystems, int nTracks)
{
    for (int p = 0; p < nParts; ++p) {
        bv::CMidiPart* pPart = midi.InsertNewPart(midi.GetPartCount());
        for (int t = pPart->GetTrackCount(); t < nTracks; ++t)
            pPart->InsertTrack(t, new bv::CMidiTrack(midi.NextObjectId(), pPart, false));
        for (int s = 0; s < nSystems; ++s)
            pPart->AppendNewSystem(true);
    }
}

// A test document whose sequence already holds parts, systems and tracks.
class MidiModelFixtureDoc : public TestMidiDocument
{
public:
    MidiModelFixtureDoc(int nParts, int nSystems, int nTracks) { BuildParts(Midi(), nParts, nSystems, nTracks); }
};

// A score part that only answers its play order: the given systems.
class PlayOrderScorePart : public bv::CScoreSyncObject, public bv::IMidiScorePart
{
public:
    explicit PlayOrderScorePart(std::vector<bv::CMidiSystem*> systems) : m_systems(std::move(systems)) {}
    int GetIndexInScore() override { return 0; }
    bv::CString GetName() override { return bv::CString(); }
    int CountRegularStaves() override { return 1; }
    bv::CMidiTrack* CreateStaffAfter(bv::EditTransaction*, bv::CMidiTrack*, const bv::CString&) override
    {
        return nullptr;
    }
    bv::CMidiSystem* AddSystem(bv::EditTransaction*, int) override { return nullptr; }
    bv::SystemPlayOrder* BuildPlayOrder() override
    {
        auto* pOrder = new bv::SystemPlayOrder;
        for (size_t i = 0; i < m_systems.size(); ++i)
            pOrder->Append(static_cast<int>(i), m_systems[i]);
        return pOrder;
    }
    void Repaginate() override {}

private:
    std::vector<bv::CMidiSystem*> m_systems;
};

// Records what reaches the playback object's send functions.
class RecordingMessageSink : public bv::IMidiMessageSink
{
public:
    RecordingMessageSink() { m_pOld = bv::SetMidiMessageSink(this); }
    ~RecordingMessageSink() override { bv::SetMidiMessageSink(m_pOld); }
    void SendMessage(bv::DWORD dwWord) override { m_words.push_back({false, dwWord}); }
    void SendCommand(bv::DWORD dwWord) override { m_words.push_back({true, dwWord}); }

    struct Word
    {
        bool command;
        bv::DWORD word;
        bool operator==(const Word&) const = default;
    };
    std::vector<Word> m_words;

private:
    bv::IMidiMessageSink* m_pOld = nullptr;
};

// An application settings owner for one test: registers the MIDI time
// display setting (1282) and restores the previous owner afterwards.
class ScopedMidiSettings
{
public:
    ScopedMidiSettings()
    {
        m_owner.CreateSettingSet(false);
        m_owner.RegisterInt(bv::kSettingMidiTimeDisplay, false, 0);
        m_pOld = bv::GetGlobalApp();
        bv::GetGlobalApp() = &m_owner;
    }
    ~ScopedMidiSettings() { bv::GetGlobalApp() = m_pOld; }
    ScopedMidiSettings(const ScopedMidiSettings&) = delete;
    ScopedMidiSettings& operator=(const ScopedMidiSettings&) = delete;

    bv::IPropertiesOwner& Owner() { return m_owner; }

private:
    bv::IPropertiesOwner m_owner;
    bv::IPropertiesOwner* m_pOld = nullptr;
};

// A score staff that keeps what it is told: its name, the instruments of
// its four voice slots and the instrument settings a test sets directly.
class FakeStaff : public bv::CScoreSyncObject, public bv::IMidiScoreStaff
{
public:
    bv::CString GetName() override { return m_strName; }
    void SetName(const bv::CString& strName) override { m_strName = strName; }
    void SetNames(bv::EditTransaction*, const bv::CString& strName, const bv::CString&) override
    {
        m_strName = strName;
    }
    bv::CMidiInstrument* GetInstrument(int nVoice) override { return m_voices[nVoice & 3]; }
    void SetInstrument(bv::CMidiInstrument* pInstrument, int nVoice) override { m_voices[nVoice & 3] = pInstrument; }
    int GetProgram() override { return m_nProgram; }
    int GetTransposition() override { return m_nTransposition; }
    bool IsPercussion() override { return m_bPercussion; }
    void ChangeVoiceInstrument(bv::EditTransaction*, int, int nProgram) override { m_nProgram = nProgram; }
    void Delete(bv::EditTransaction*) override {}
    int GetPartIndex() override { return 0; }
    int GetStaffIndex() override { return 0; }
    bv::IMidiScore* GetScore() override { return nullptr; }

    bv::CString m_strName;
    bv::CMidiInstrument* m_voices[4] = {};
    int m_nProgram = 0;
    int m_nTransposition = 0;
    bool m_bPercussion = false;
};

// Makes CString::LoadString answer from the program's string table.
inline void UseResourceStrings()
{
    bv::res::RegisterResourceStringTable();
}

} // namespace miditest
