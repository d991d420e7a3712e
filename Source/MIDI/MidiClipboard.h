// CMidiClipboard: the application-wide holder of copied MIDI material, a
// private sequence of one part with its own instrument list. The MIDI views
// copy, cut and delete the marked events of a part or a track and paste the
// material into a part, once or repeated, adding to, replacing or making
// room for the events there. It never reaches the system clipboard.
// Transcription of touched score-linked measures is the callers' next step.
#pragma once

#include <map>
#include <memory>
#include <vector>

namespace bv {

class CMidi;
class CMidiInstrument;
class CMidiMeasure;
class CMidiNote;
class CMidiPart;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;
class EditTransaction;
class MidiInstrumentList;

// Names of the undo groups the callers open around the calls.
enum MidiClipboardUndoName : int {
    MIDIUNDO_PASTE = 44093,
    MIDIUNDO_CUT = 44183,
};

// Paste modes.
enum MidiPasteMode : int {
    MIDIPASTE_ADD = 0,
    MIDIPASTE_REPLACE = 1,
    MIDIPASTE_MAKE_ROOM = 2,
};

class CMidiClipboard
{
public:
    CMidiClipboard();
    ~CMidiClipboard();
    CMidiClipboard(const CMidiClipboard&) = delete;
    CMidiClipboard& operator=(const CMidiClipboard&) = delete;

    // Replace the content by the marked events; false (old content kept)
    // when nothing is marked.
    bool CopyPartSelection(CMidiPart& part);
    bool CopyTrackSelection(CMidiTrack& track);
    // Copy, then delete the marked events.
    bool CutPartSelection(CMidiPart& part);
    bool CutTrackSelection(CMidiTrack& track);
    bool DeletePartSelection(CMidiPart& part);
    bool DeleteTrackSelection(CMidiTrack& track);
    // nTime in absolute ticks; nMode a MidiPasteMode. False (nothing
    // changed) for an empty clipboard or a target that cannot be prepared.
    bool Paste(CMidiPart& part, int nRepetitions, int nTime, int nStartTrack, int nMode, bool bAllToOneTrack,
               bool bCreateTracks);
    bool IsEmpty() const;

    int GetFirstTrackIndex() const { return m_nFirstTrackIndex; }
    // The measures the last cut, delete or paste touched.
    const std::vector<CMidiMeasure*>& GetTouchedMeasures() const { return m_touched; }
    // The content (null before the first copy).
    CMidi* GetContent() const { return m_pContent; }
    int GetContentStart() const { return m_nContentStart; }
    int GetContentLength() const { return m_nContentLength; }

private:
    struct Copy;

    bool FinishCopy(Copy& copy, bool bNeedsEvent);
    void CopyMeasureEvents(CMidiMeasure& source, CMidiMeasure& target, int& nCopied);
    void ComputeExtent();
    bool DeleteSelection(CMidiPart& part, CMidiTrack* pOnly, bool bCopy);
    void DeleteTrackEvents(CMidiTrack& track);
    void BeginTransactions(CMidi* pMidi, bool bLinked, int nNameId);
    void EndTransactions(bool bCommit);
    void MapInstruments(CMidiPart& part);
    void PasteAt(int nTime);
    void ReplaceRange(CMidiTrack& track, int nFrom, int nLength);
    void MakeRoom(CMidiTrack& track, int nFrom, int nLength);
    CMidiTrackEvent* InsertImage(CMidiTrackEvent* pEvent, CMidiMeasure* pMeasure, int nOffset);

    CMidi* m_pContent = nullptr;
    MidiInstrumentList* m_pInstruments = nullptr;
    std::map<CMidiInstrument*, CMidiInstrument*> m_instrumentMap;
    std::map<CMidiTrack*, CMidiTrack*> m_trackMap;
    int m_nFirstTrackIndex = 0;
    int m_nContentStart = 0;
    int m_nContentLength = 0;
    EditTransaction* m_pDocTransaction = nullptr;
    EditTransaction* m_pNoteTransaction = nullptr;
    std::unique_ptr<EditTransaction> m_pLocalTransaction;
    std::vector<CMidiMeasure*> m_touched;
};

} // namespace bv
