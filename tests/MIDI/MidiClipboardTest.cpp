// The MIDI clipboard on parts without score link: copy of part and track
// selections, content extent, paste modes and repetitions, cut and undo.
#include "MidiTestSupport.h"

#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiClipboard.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiTempoEvents.h"

#include <gtest/gtest.h>

using namespace bv;

namespace {

using Rows = std::vector<std::array<int, 3>>; // start, total duration, key

// One part of eight 4/4 systems (480 ticks), the conductor and two tracks.
class MidiClipboardTest : public ::testing::Test
{
protected:
    MidiClipboardTest() : doc(1, 8, 3)
    {
        m_pInstrument = doc.Instruments().CreateInstrument();
        m_pInstrument->SetChannel(0);
        m_pInstrument->SetProgram(0);
    }

    CMidiPart* Part() { return doc.Midi().GetPart(0); }
    CMidiTrack* Track(int n) { return Part()->GetTrack(n); }
    // The note is placed by its offset within the system found at nTime. It gets its duration once
    // it is in a measure, since a long note goes on as linked pieces in later measures: one at 900
    // lasting 200 has 60 ticks before the barline at 960 and 140 after it.
    CMidiNote* AddNote(int nTrack, int nTime, int nDuration, int nKey, bool bMarked = true)
    {
        CMidiSystem* pSystem = Part()->FindSystemAt(nTime, 0);
        auto* pNote = new CMidiNote(doc.Midi().NextObjectId(), nKey, 100, nTime - pSystem->GetStartTime(), 0);
        pNote->SetInstrument(m_pInstrument);
        pSystem->GetMeasureForTrack(Track(nTrack))->AddEvent(pNote);
        Track(nTrack)->SetNoteDuration(pNote, nDuration);
        // The whole chain gets the mark, not just its first piece.
        for (CMidiNote* p = pNote; p; p = p->GetNextPiece())
            p->SetMarked(bMarked);
        return pNote;
    }
    // Gives one row per note: pieces after the first are skipped, and the first reports the length
    // of the whole chain. Sorting by start, duration and key makes the rows independent of event
    // order.
    Rows Notes(CMidiTrack* pTrack)
    {
        Rows rows;
        for (CMidiMeasure* m = pTrack->GetFirstMeasure(); m; m = m->GetNext()) {
            for (CMidiTrackEvent* e : m->GetEvents()) {
                auto* n = dynamic_cast<CMidiNote*>(e);
                if (n && !n->GetPreviousPiece())
                    rows.push_back({n->GetPlayTime(), n->GetTotalDuration(0), n->GetKey()});
            }
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Wraps the paste in a transaction so that one undo takes it back; a paste that returns false
    // cancels the transaction instead.
    bool Paste(int nReps, int nTime, int nStartTrack, int nMode, bool bAllToOne = false, bool bCreate = false)
    {
        doc.Transaction().Begin(MIDIUNDO_PASTE);
        const bool bDone = clipboard.Paste(*Part(), nReps, nTime, nStartTrack, nMode, bAllToOne, bCreate);
        if (bDone)
            doc.Transaction().End();
        else
            doc.Transaction().Cancel();
        return bDone;
    }

    miditest::MidiModelFixtureDoc doc;
    CMidiInstrument* m_pInstrument = nullptr;
    CMidiClipboard clipboard;
};

} // namespace

TEST_F(MidiClipboardTest, AnEmptyClipboardPastesNothingWithoutATransaction)
{
    EXPECT_TRUE(clipboard.IsEmpty());
    // Calls the clipboard directly, since the fixture's Paste would open a transaction itself.
    EXPECT_FALSE(clipboard.Paste(*Part(), 1, 0, 1, MIDIPASTE_ADD, false, false));
    EXPECT_EQ(doc.Transaction().GetDepth(), 0);
    EXPECT_FALSE(doc.History().CanUndo());
    // Nothing marked: the copy fails and the clipboard stays as it was.
    AddNote(1, 0, 60, 60, false);
    EXPECT_FALSE(clipboard.CopyPartSelection(*Part()));
    EXPECT_FALSE(clipboard.CopyTrackSelection(*Track(1)));
    EXPECT_TRUE(clipboard.IsEmpty());
}

TEST_F(MidiClipboardTest, CopiesAPartSelectionWithItsExtent)
{
    AddNote(1, 500, 60, 60);
    AddNote(2, 600, 60, 64);
    AddNote(2, 700, 60, 65, false);
    // A note across the barline at 960 arrives as one chain.
    AddNote(2, 900, 200, 67);
    ASSERT_TRUE(clipboard.CopyPartSelection(*Part()));
    EXPECT_FALSE(clipboard.IsEmpty());
    EXPECT_EQ(clipboard.GetFirstTrackIndex(), 1);
    // Content times count from the first copied system (at 480).
    EXPECT_EQ(clipboard.GetContentStart(), 20);
    // The length runs from the first marked start to the last one, 900 - 500, and not to the end
    // of the last note at 1100.
    EXPECT_EQ(clipboard.GetContentLength(), 400);
    CMidiPart* pContent = clipboard.GetContent()->GetPart(0);
    EXPECT_EQ(pContent->GetTrackCount(), 3);
    // The long note's piece after 960 is marked too, and that brings in the second system.
    EXPECT_EQ(pContent->GetSystemCount(), 2) << "the systems from the first to the last with a marked event";
    // Less the 480 of the first copied system, starts 600 and 900 become 120 and 420. The unmarked
    // note at 700 stays behind.
    EXPECT_EQ(Notes(pContent->GetTrack(2)), (Rows{{120, 60, 64}, {420, 200, 67}}));
    // The content's instruments are copies of the used ones.
    CMidiNote* pCopied = nullptr;
    for (CMidiTrackEvent* e : pContent->GetTrack(1)->GetFirstMeasure()->GetEvents())
        pCopied = pCopied ? pCopied : dynamic_cast<CMidiNote*>(e);
    ASSERT_NE(pCopied, nullptr);
    ASSERT_NE(pCopied->GetInstrument(), nullptr);
    EXPECT_NE(pCopied->GetInstrument(), m_pInstrument);
    EXPECT_EQ(pCopied->GetInstrument()->GetChannel(), 0);
}

TEST_F(MidiClipboardTest, RepetitionsFollowEachOtherByTheContentLength)
{
    AddNote(1, 0, 60, 60);
    AddNote(1, 100, 60, 62);
    ASSERT_TRUE(clipboard.CopyPartSelection(*Part()));
    ASSERT_EQ(clipboard.GetContentLength(), 100);
    // The content length is the step, so the copies begin at 960, 1060 and 1160. At 1060 and 1160
    // the second note of one copy meets the first of the next, and MIDIPASTE_ADD keeps both.
    ASSERT_TRUE(Paste(3, 960, clipboard.GetFirstTrackIndex(), MIDIPASTE_ADD));
    EXPECT_EQ(Notes(Track(1)), (Rows{{0, 60, 60}, {100, 60, 62}, {960, 60, 60}, {1060, 60, 60}, {1060, 60, 62},
                                     {1160, 60, 60}, {1160, 60, 62}, {1260, 60, 62}}));
    EXPECT_FALSE(clipboard.GetTouchedMeasures().empty());
    // Undo takes the whole paste back.
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(Notes(Track(1)), (Rows{{0, 60, 60}, {100, 60, 62}}));
}

TEST_F(MidiClipboardTest, ReplaceSplitsANoteSpanningTheRange)
{
    AddNote(1, 0, 60, 60);
    AddNote(1, 200, 60, 62);
    ASSERT_TRUE(clipboard.CopyTrackSelection(*Track(1)));
    AddNote(2, 0, 960, 48, false);
    AddNote(2, 300, 40, 50, false);
    // The range is as long as the content, 200 ticks, so it ends where the last pasted note
    // starts, not where that note ends. Of the long note, 960 - 440 = 520 ticks remain behind it.
    ASSERT_TRUE(Paste(1, 240, 2, MIDIPASTE_REPLACE, true));
    // Range 240-440: the long note ends at 240 and starts again at 440; the
    // note inside goes; the pasted notes arrive.
    EXPECT_EQ(Notes(Track(2)), (Rows{{0, 240, 48}, {240, 60, 60}, {440, 60, 62}, {440, 520, 48}}));
    EXPECT_EQ(Notes(Track(1)), (Rows{{0, 60, 60}, {200, 60, 62}}));
}

TEST_F(MidiClipboardTest, MoveToMakeRoomShiftsLaterEventsAndSplitsAHeldNote)
{
    AddNote(1, 0, 60, 60);
    AddNote(1, 100, 60, 62);
    ASSERT_TRUE(clipboard.CopyTrackSelection(*Track(1)));
    AddNote(2, 0, 480, 48, false);
    AddNote(2, 600, 60, 50, false);
    // The content is 100 long, so what lies after 240 moves back by 100 and the note at 600 lands
    // on 700. The held note keeps its first 240 ticks; the other 240 resume at 340, where the
    // second pasted note starts as well. The shorter of the two sorts first.
    ASSERT_TRUE(Paste(1, 240, 2, MIDIPASTE_MAKE_ROOM, true));
    EXPECT_EQ(Notes(Track(2)), (Rows{{0, 240, 48}, {240, 60, 60}, {340, 60, 62}, {340, 240, 48}, {700, 60, 50}}));
}

TEST_F(MidiClipboardTest, CutRemovesTheSelectionAndUndoBringsItBack)
{
    AddNote(1, 0, 60, 60);
    AddNote(1, 400, 200, 62);
    AddNote(2, 50, 60, 64, false);
    doc.Transaction().Begin(MIDIUNDO_CUT);
    ASSERT_TRUE(clipboard.CutPartSelection(*Part()));
    doc.Transaction().End();
    EXPECT_EQ(Notes(Track(1)), Rows());
    EXPECT_EQ(Notes(Track(2)), (Rows{{50, 60, 64}}));
    EXPECT_FALSE(clipboard.IsEmpty());
    // Touched measures sorted by system, then track.
    const std::vector<CMidiMeasure*>& touched = clipboard.GetTouchedMeasures();
    // The note at 400 runs 120 ticks past the barline at 480, yet the measure where it starts is
    // the single one listed. Track 2 had nothing marked and does not appear.
    ASSERT_EQ(touched.size(), 1u);
    EXPECT_EQ(touched[0], Track(1)->GetMeasure(0));
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(Notes(Track(1)), (Rows{{0, 60, 60}, {400, 200, 62}}));

    // Delete without copying keeps the clipboard's content.
    CMidi* pContent = clipboard.GetContent();
    // Marks the restored notes so that there is a selection to delete. The same content pointer
    // afterwards shows that no new copy took its place.
    Track(1)->MarkAll(true, false);
    doc.Transaction().Begin(MIDIUNDO_CUT);
    ASSERT_TRUE(clipboard.DeleteTrackSelection(*Track(1)));
    doc.Transaction().End();
    EXPECT_TRUE(Notes(Track(1)).empty());
    EXPECT_EQ(clipboard.GetContent(), pContent);
}

TEST_F(MidiClipboardTest, ConductorEventsPasteIntoTheFirstTrackWithoutTimeSignatures)
{
    auto* pTempo = new CMidiTempo(doc.Midi().NextObjectId());
    pTempo->SetTimes(120, 120);
    Track(0)->GetFirstMeasure()->AddEvent(pTempo);
    pTempo->SetMarked(true);
    Part()->GetSystem(0)->SetTimeSignature(3, 4, 24, 8);
    // Marks the conductor's first measure after the signature is set. No note is marked, so the
    // content consists of the conductor track alone.
    Track(0)->GetFirstMeasure()->MarkAll(true, false);
    ASSERT_TRUE(clipboard.CopyPartSelection(*Part()));
    EXPECT_EQ(clipboard.GetContent()->GetPart(0)->GetTrackCount(), 1);
    // In 3/4 a measure has 3 * 120 = 360 ticks, so 1440 is a barline, four measures in. Track 1 is
    // named as the start, yet the tempo must arrive on track 0, where the count finds the old one
    // and the pasted one.
    ASSERT_TRUE(Paste(1, 1440, 1, MIDIPASTE_ADD));
    int nTempos = 0;
    for (CMidiMeasure* m = Track(0)->GetFirstMeasure(); m; m = m->GetNext()) {
        for (CMidiTrackEvent* e : m->GetEvents()) {
            if (dynamic_cast<CMidiTempo*>(e))
                ++nTempos;
        }
    }
    EXPECT_EQ(nTempos, 2);
    EXPECT_EQ(Part()->FindSystemAt(1440, 0)->GetNumerator(), 3) << "the signature in force is unchanged";
    EXPECT_EQ(Part()->GetSystem(0)->GetNumerator(), 3);
}

TEST_F(MidiClipboardTest, PasteIntoAnUneditableTrackPastesNothingThere)
{
    AddNote(1, 0, 60, 60);
    ASSERT_TRUE(clipboard.CopyTrackSelection(*Track(1)));
    Track(2)->SetEditable(false);
    // The paste still returns true and its transaction is ended, not cancelled, so a true result
    // doesn't prove that notes arrived.
    ASSERT_TRUE(Paste(1, 480, 2, MIDIPASTE_ADD, true));
    EXPECT_TRUE(Notes(Track(2)).empty());
}

TEST_F(MidiClipboardTest, CreateTracksAppendsANewTrack)
{
    AddNote(1, 0, 60, 60);
    ASSERT_TRUE(clipboard.CopyTrackSelection(*Track(1)));
    // With bCreate set the start track 1 is left alone: the notes go to a new track behind the
    // existing three, at index 3. Undo takes away the track itself, not just its notes.
    ASSERT_TRUE(Paste(1, 0, 1, MIDIPASTE_ADD, false, true));
    ASSERT_EQ(Part()->GetTrackCount(), 4);
    EXPECT_EQ(Notes(Track(3)), (Rows{{0, 60, 60}}));
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(Part()->GetTrackCount(), 3);
}
