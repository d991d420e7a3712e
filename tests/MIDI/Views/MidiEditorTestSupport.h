// MIDI editor tests: a MIDI document made as "New MIDI file" makes it (one
// part with its conductor track, one track and one system), a small
// per-track view on it, and the names of the groups its history records.
#pragma once

#include "IO/Document/ScoreDocumentTestSupport.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiClipboard.h"
#include "MIDI/MidiMetaEvents.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiEventInsertion.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/MidiTrackEvent.h"
#include "MIDI/Views/MidiView.h"
#include "Score/Model/Operation.h"
#include "Themes.h"

#include <functional>
#include <memory>
#include <vector>

namespace miditesteditor {

// The smallest per-track view: a sequence and a track given by the test.
class TestTrackView : public bv::CMidiView, public bv::CMidiPerTrackView
{
public:
    bv::CMidi* GetMidi() override { return m_pMidi; }
    void Update(bv::CView*, bv::LPARAM, bv::CObject*) override { ++m_nUpdates; }
    void SetTrack(bv::CMidiTrack* pTrack) override { m_pTrack = pTrack; }

    bv::CMidi* m_pMidi = nullptr;
    int m_nUpdates = 0;
};

class MidiEditorTest : public scoredoctest::ScoreDocumentTest
{
protected:
    void SetUp() override
    {
        ScoreDocumentTest::SetUp();
        if (!Started())
            return;
        // More program settings: the MIDI editor's.
        m_props.GetRegistrar().Reset(m_props.GetSettingSet());
        m_props.RegisterBool(bv::kSettingMidiSynchronize, false, false);
        m_props.RegisterInt(1282, false, 1); // times as plain ticks
        m_props.RegisterInt(1283, false, 1);
        for (bv::UINT n = 0; n < 16; ++n)
            m_props.RegisterDword(1284 + n, false, 0x010101 * n);
        for (bv::UINT n = 0; n < 4; ++n)
            m_props.RegisterDword(1554 + n, false, 0x000040 * n);
        m_flags = bv::kLaunchNewMidi;
        m_pDoc = std::make_unique<bv::CBrevisto4Doc>();
        ASSERT_TRUE(m_pDoc->OnNewDocument());
        // The test owns it: removing a test's view leaves it.
        m_pDoc->m_bAutoDelete = FALSE;
        ASSERT_NE(Midi(), nullptr);
        Midi()->SetDivision(120);
        m_view.m_pMidi = Midi();
        m_view.SetTrack(Track());
        m_oldClipboard = bv::SetMidiClipboardAccessor([this] { return &m_clipboard; });
    }
    void TearDown() override
    {
        if (Started()) {
            bv::SetMidiClipboardAccessor(m_oldClipboard);
            m_pDoc.reset();
        }
        ScoreDocumentTest::TearDown();
    }

    bv::CMidi* Midi() const { return m_pDoc->GetMidi(); }
    bv::CMidiTrack* Track() const { return Midi()->GetPart(0)->GetTrack(1); }
    bv::CMidiMeasure* Measure() const { return Track()->GetFirstMeasure(); }
    bv::EditTransaction* T() const { return m_pDoc->GetTransaction(); }
    bv::OperationHistory& History() const { return m_pDoc->GetHistory(); }

    // The name ids of the recorded groups, oldest first.
    std::vector<int> Groups() const
    {
        std::vector<int> names;
        for (int i = 0; i < History().UndoCount(); ++i)
            names.push_back(History().GetGroup(i)->GetNameId());
        return names;
    }
    // The notes and program changes of the track, in measure order.
    std::vector<bv::CMidiTrackEvent*> Events() const
    {
        std::vector<bv::CMidiTrackEvent*> events;
        for (bv::CMidiMeasure* pMeasure = Track()->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
            for (bv::CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
                if (pEvent->GetStatus() == bv::MIDI_STATUS_NOTE_ON || pEvent->GetStatus() == bv::MIDI_STATUS_PROGRAM)
                    events.push_back(pEvent);
            }
        }
        return events;
    }
    // A note of the piano on channel 1.
    bv::CMidiNote* InsertNote(bv::EditTransaction* t, int nTime, int nDuration, int nKey)
    {
        bv::CMidiInstrument* pPiano = Midi()->GetInstrumentList()->GetChannelInstrument(t, Track(), 0, 0, false);
        return bv::MidiInsertNote(t, Measure(), pPiano, nTime, nDuration, nKey, 90);
    }
    // Runs the insertion in one recorded group of its own.
    template <class Fn>
    auto Recorded(int nName, Fn fn)
    {
        T()->Begin(nName);
        auto result = fn(T());
        T()->End();
        return result;
    }

    // "Snap notes" on a quarter grid (120 ticks): starts go to the nearest
    // line, lengths round up, and only the range selection (ticks 0-300)
    // moves.
    struct SnapCase
    {
        int nTime, nDuration, nKey;
        int nSnappedTime, nSnappedDuration;
    };
    static constexpr SnapCase kSnapCases[] = {
        {61, 121, 60, 120, 240}, // past half a grid: the next line; a length just over one grid: two
        {60, 120, 62, 0, 120},   // exactly half: the line before; a whole grid stays
        {181, 1, 64, 240, 120},  // one tick long: one grid, not removed
        {361, 50, 65, 361, 50},  // outside the range selection: kept
    };
    // The cases' notes in one recorded group, the range 0-300 selected in
    // every track of the part and the quarter grid chosen.
    std::vector<bv::CMidiNote*> InsertSnapCases()
    {
        std::vector<bv::CMidiNote*> notes;
        Recorded(bv::MIDIUNDO_INSERT_MIDI_EVENT, [&](bv::EditTransaction* t) {
            for (const SnapCase& c : kSnapCases)
                notes.push_back(InsertNote(t, c.nTime, c.nDuration, c.nKey));
            return 0;
        });
        Midi()->GetPart(0)->SelectRange(0, 300, 0xFFFFFFFFu);
        Midi()->SetSnapCommand(bv::MIDISNAP_QUARTER);
        return notes;
    }
    // The view's "Snap notes" on the quarter grid after the cases were
    // inserted and the view's range chosen: one "Snap notes" group and each
    // case's note by its key at its snapped start and length.
    template <class View>
    void SnapCasesIn(View& view, const std::function<void()>& chooseRange = {})
    {
        InsertSnapCases();
        if (chooseRange)
            chooseRange();
        const int nGroupsBefore = static_cast<int>(Groups().size());
        view.OnSnap(bv::MIDISNAP_QUARTER);
        ASSERT_EQ(static_cast<int>(Groups().size()), nGroupsBefore + 1);
        EXPECT_EQ(Groups().back(), 44198);
        for (const SnapCase& c : kSnapCases) {
            SCOPED_TRACE(c.nKey);
            bv::CMidiNote* pFound = nullptr;
            for (bv::CMidiTrackEvent* pEvent : Events())
                if (auto* pNote = dynamic_cast<bv::CMidiNote*>(pEvent); pNote && pNote->GetKey() == c.nKey)
                    pFound = pNote;
            ASSERT_NE(pFound, nullptr);
            EXPECT_EQ(pFound->GetPlayTime(), c.nSnappedTime);
            EXPECT_EQ(pFound->GetTotalDuration(bv::MIDI_MODE_PLAYED), c.nSnappedDuration);
        }
    }

    std::unique_ptr<bv::CBrevisto4Doc> m_pDoc;
    bv::CMidiClipboard m_clipboard;
    bv::MidiClipboardAccessor m_oldClipboard;
    TestTrackView m_view;
};

// Windows that paint in theme colours: the light theme is the current one.
class ThemedMidiEditorTest : public MidiEditorTest
{
protected:
    void SetUp() override
    {
        MidiEditorTest::SetUp();
        if (!Started())
            return;
        bv::res::RegisterCurrentTheme(&m_theme);
    }
    void TearDown() override
    {
        if (Started())
            bv::res::RegisterCurrentTheme(nullptr);
        MidiEditorTest::TearDown();
    }

    bv::res::CLightTheme m_theme;
};

} // namespace miditesteditor
