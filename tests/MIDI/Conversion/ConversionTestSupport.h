// A small score (one part of two staves and three 4/4 bars) whose MIDI
// sequence is built by the real synchroniser, with helpers that write notes
// through the score model and read the MIDI side back.
#pragma once

#include "Score/Model/ScoreTestSupport.h"

#include "MIDI/Conversion/MidiPerformanceGroups.h"
#include "MIDI/Conversion/MidiTranscription.h"
#include "MIDI/Conversion/ScoreMidiSync.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiTextEvents.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/MidiChunks.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"

#include <gtest/gtest.h>

#include <vector>

namespace convtest {

// The middle line of the own staff; notes take their pitch afterwards.
constexpr std::int32_t kMiddleLine = 0x80000 | 0x8004;

class ConversionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bv::RegisterScoreModelClasses();
        bv::RegisterMidiChunkServices();
        bv::RegisterScoreMidiConversion();
        m_pPart = scoretest::MakePart(m_doc, 2, 3);
    }

    // Builds the sequence from the score as a document open does.
    bv::CMidi& Attach()
    {
        bv::CMidi& midi = m_doc.EnableMidi();
        midi.SetScorePartner(nullptr);
        midi.AttachToScore(&m_doc.Score());
        return midi;
    }

    bv::CMeasure* Measure(int nBar, int nStaff = 0) const
    {
        return m_pPart->GetManager()->GetSystem(nBar)->GetMeasure(nStaff);
    }
    bv::CMidiMeasure* MidiMeasure(int nBar, int nStaff = 0) const { return Measure(nBar, nStaff)->GetMidiMeasure(); }
    bv::EditTransaction& T() { return m_doc.Transaction(); }

    // The staff's measures start with a tablature clef.
    void MakeTablature(int nStaff)
    {
        bv::CClefChunk model(0);
        model.ApplyKind(bv::kClefTablature);
        for (int b = 0; b < m_pPart->GetManager()->GetSystemCount(); ++b) {
            bv::CMeasure* pMeasure = Measure(b, nStaff);
            if (bv::CClefChunk* pClef = pMeasure->GetClefChunk())
                pClef->ApplyKind(bv::kClefTablature);
            else
                pMeasure->InsertClef(&model, ++*m_doc.GetObjectIdCounter());
            pMeasure->ApplyClefs();
        }
    }

    // A note of the key at the fraction of the bar, in its own undo step.
    bv::CNoteChunk* Note(int nBar, double dFraction, int nCode, int nKey, int nVoice = 0, int nStaff = 0)
    {
        T().Begin(0);
        auto* pNote = dynamic_cast<bv::CNoteChunk*>(
            Measure(nBar, nStaff)->InsertNoteAt(&T(), kMiddleLine, dFraction, nCode, nVoice));
        if (pNote)
            pNote->SetToMidiPitch(nKey, &T());
        T().End();
        return pNote;
    }

    static std::vector<bv::CMidiNote*> Notes(const bv::CMidiMeasure* pMeasure)
    {
        std::vector<bv::CMidiNote*> notes;
        if (!pMeasure)
            return notes;
        for (bv::CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            if (pEvent->GetStatus() == bv::MIDI_STATUS_NOTE_ON)
                notes.push_back(dynamic_cast<bv::CMidiNote*>(pEvent));
        }
        return notes;
    }

    template <class Event>
    static std::vector<Event*> EventsOf(const bv::CMidiMeasure* pMeasure)
    {
        std::vector<Event*> events;
        for (bv::CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            if (auto* p = dynamic_cast<Event*>(pEvent))
                events.push_back(p);
        }
        return events;
    }

    scoretest::TestScoreDocument m_doc;
    bv::CPart* m_pPart = nullptr;
};

// The same score with the performance groups registered.
class PerformanceGroupTest : public ConversionTest
{
protected:
    void SetUp() override
    {
        ConversionTest::SetUp();
        bv::RegisterMidiPerformanceGroups();
    }
    void TearDown() override { bv::UnregisterMidiPerformanceGroups(); }

    static bv::CStemChunk* StemOf(bv::CNoteChunk* pNote) { return dynamic_cast<bv::CStemChunk*>(pNote->GetStem()); }
    static bv::CMidiNote* MidiOf(bv::CNoteChunk* pNote) { return pNote->GetMidiNote(); }
    // What the score document does after every edit, undo and redo: the
    // queued MIDI measures refresh and render their groups.
    void Edited() { m_doc.EnableMidi().FlushPendingUpdates(true); }
};

} // namespace convtest
