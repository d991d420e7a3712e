// CMidiTrackEvent, the base of every event of a MIDI track, and CMidiEvent,
// the channel events. An event lives in one CMidiMeasure, keeps its played
// and notated offsets from the start of that measure's system, writes its
// own bytes into a MIDI file, offers numbered parameters and performs its
// own undoable edits.
#pragma once

#include "AfxGeometry.h"
#include "AfxString.h"
#include "AfxTypes.h"
#include "MIDI/MidiObject.h"
#include "MIDI/MidiViewRect.h"

#include <cstddef>
#include <functional>
#include <iterator>
#include <list>
#include <map>
#include <memory>

namespace bv {

class CMidi;
class CMidiDurationEvent;
class CMidiEvent;
class CMidiInstrument;
class CMidiMeasure;
class CMidiNote;
class CMidiNoteGroup;
class CMidiParam;
class CMidiPart;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;
class CMidiViewBase;
class EditTransaction;
class IMidiEventChunk;
class MidiByteBuffer;

// The links of an event in its measure's event list; the list's head is one
// too.
struct MidiEventLink
{
    MidiEventLink* pPrevLink = nullptr;
    MidiEventLink* pNextLink = nullptr;
};

// The events of a measure in order, linked through the events themselves:
// no node of its own per event. Walks like a list of event pointers; an
// event is in one list at a time.
class MidiEventList
{
public:
    class const_iterator
    {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = CMidiTrackEvent*;
        using difference_type = std::ptrdiff_t;
        using pointer = CMidiTrackEvent* const*;
        using reference = CMidiTrackEvent*;

        const_iterator() = default;
        explicit const_iterator(const MidiEventLink* pLink) : m_pLink(pLink) {}

        CMidiTrackEvent* operator*() const { return EventOf(m_pLink); }
        const_iterator& operator++()
        {
            m_pLink = m_pLink->pNextLink;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            m_pLink = m_pLink->pNextLink;
            return old;
        }
        const_iterator& operator--()
        {
            m_pLink = m_pLink->pPrevLink;
            return *this;
        }
        const_iterator operator--(int)
        {
            const_iterator old = *this;
            m_pLink = m_pLink->pPrevLink;
            return old;
        }
        bool operator==(const const_iterator& other) const { return m_pLink == other.m_pLink; }
        bool operator!=(const const_iterator& other) const { return m_pLink != other.m_pLink; }

    private:
        friend class MidiEventList;
        const MidiEventLink* m_pLink = nullptr;
    };
    using iterator = const_iterator;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;
    using reverse_iterator = const_reverse_iterator;
    using value_type = CMidiTrackEvent*;
    using size_type = std::size_t;

    MidiEventList() { m_head.pPrevLink = m_head.pNextLink = &m_head; }
    MidiEventList(const MidiEventList&) = delete;
    MidiEventList& operator=(const MidiEventList&) = delete;
    ~MidiEventList() { clear(); }

    const_iterator begin() const { return const_iterator(m_head.pNextLink); }
    const_iterator end() const { return const_iterator(&m_head); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
    bool empty() const { return m_nSize == 0; }
    size_type size() const { return m_nSize; }
    CMidiTrackEvent* front() const { return EventOf(m_head.pNextLink); }
    CMidiTrackEvent* back() const { return EventOf(m_head.pPrevLink); }

    // The place of an event of this list.
    static const_iterator PlaceOf(const CMidiTrackEvent* pEvent);
    // Links an event that is in no list before pos; answers its place.
    const_iterator insert(const_iterator pos, CMidiTrackEvent* pEvent)
    {
        MidiEventLink* pLink = LinkOf(pEvent);
        MidiEventLink* pBefore = const_cast<MidiEventLink*>(pos.m_pLink);
        pLink->pNextLink = pBefore;
        pLink->pPrevLink = pBefore->pPrevLink;
        pBefore->pPrevLink->pNextLink = pLink;
        pBefore->pPrevLink = pLink;
        ++m_nSize;
        return const_iterator(pLink);
    }
    void push_back(CMidiTrackEvent* pEvent) { insert(end(), pEvent); }
    // Unlinks the event at pos; answers the place after it.
    const_iterator erase(const_iterator pos)
    {
        MidiEventLink* pLink = const_cast<MidiEventLink*>(pos.m_pLink);
        MidiEventLink* pNext = pLink->pNextLink;
        pLink->pPrevLink->pNextLink = pNext;
        pNext->pPrevLink = pLink->pPrevLink;
        pLink->pPrevLink = pLink->pNextLink = nullptr;
        --m_nSize;
        return const_iterator(pNext);
    }
    void pop_front() { erase(begin()); }
    // Moves the event at from, of this list, before pos.
    void splice(const_iterator pos, MidiEventList& self, const_iterator from)
    {
        if (pos == from || pos.m_pLink == from.m_pLink->pNextLink)
            return;
        CMidiTrackEvent* pEvent = *from;
        self.erase(from);
        insert(pos, pEvent);
    }
    void clear()
    {
        for (MidiEventLink* pLink = m_head.pNextLink; pLink != &m_head;) {
            MidiEventLink* pNext = pLink->pNextLink;
            pLink->pPrevLink = pLink->pNextLink = nullptr;
            pLink = pNext;
        }
        m_head.pPrevLink = m_head.pNextLink = &m_head;
        m_nSize = 0;
    }
    // The stable merge sort of std::list, step for step: the same-time
    // rules are not a strict weak order, so another stable sort could
    // leave another order.
    template <class Compare>
    void sort(Compare comp)
    {
        if (m_nSize < 2)
            return;
        std::list<CMidiTrackEvent*> sorted(begin(), end());
        sorted.sort(comp);
        clear();
        for (CMidiTrackEvent* pEvent : sorted)
            push_back(pEvent);
    }

private:
    static CMidiTrackEvent* EventOf(const MidiEventLink* pLink);
    static MidiEventLink* LinkOf(CMidiTrackEvent* pEvent);

    MidiEventLink m_head;
    size_type m_nSize = 0;
};

// Status values without channel.
enum MidiStatus : int {
    MIDI_STATUS_NOTE_OFF = 0x80,
    MIDI_STATUS_NOTE_ON = 0x90,
    MIDI_STATUS_KEY_PRESSURE = 0xA0,
    MIDI_STATUS_CONTROL = 0xB0,
    MIDI_STATUS_PROGRAM = 0xC0,
    MIDI_STATUS_CHANNEL_PRESSURE = 0xD0,
    MIDI_STATUS_PITCH_BEND = 0xE0,
    MIDI_STATUS_SYSEX = 0xF0,
    MIDI_STATUS_SYSCOMMON = 0xF7,
    MIDI_STATUS_META = 0xFF,
};

// File modes of WriteSmf and IsIncluded; time modes of the parameters.
enum MidiWriteMode : int {
    MIDI_MODE_PLAYED = 0,
    MIDI_MODE_NOTATED = 1,
};

// Names (resource string ids) of the undo groups of event edits.
enum MidiEventUndoName : int {
    MIDIUNDO_CHANGE_TIME_SIGNATURE = 44167,
    MIDIUNDO_CHANGE_KEY_SIGNATURE = 44120,
    MIDIUNDO_CHANGE_VOICE = 44095,
    MIDIUNDO_TEMPO_PROPERTIES = 44111,
    MIDIUNDO_CHANGE_TEXT = 44126,
    MIDIUNDO_CHANGE_MIDI_CHANNEL = 44140,
    MIDIUNDO_CHANGE_NOTE_VELOCITY = 44143,
    MIDIUNDO_CHANGE_INSTRUMENT = 44144,
    MIDIUNDO_CHANGE_CONTROLLER_VALUE = 44147,
    MIDIUNDO_CHANGE_MIDI_EVENT = 44149,
    MIDIUNDO_CHANGE_NOTE_START_TIME = 44152,
    MIDIUNDO_CHANGE_NOTE_DURATION = 44153,
    MIDIUNDO_MOVE_NOTE_PITCH_TIME = 44154,
    MIDIUNDO_INSERT_MIDI_EVENT = 44181,
    MIDIUNDO_DELETE_MIDI_EVENT = 44182,
    // Edits whose own names the string table does not hold yet.
    MIDIUNDO_CHANGE_CHANNEL_PRESSURE = MIDIUNDO_CHANGE_MIDI_EVENT,
    MIDIUNDO_CHANGE_KEY_PRESSURE = MIDIUNDO_CHANGE_MIDI_EVENT,
    MIDIUNDO_CHANGE_PITCH_BEND = MIDIUNDO_CHANGE_MIDI_EVENT,
    MIDIUNDO_CHANGE_SMPTE_OFFSET = MIDIUNDO_CHANGE_MIDI_EVENT,
    MIDIUNDO_EDIT_NOTE_PITCH = MIDIUNDO_CHANGE_MIDI_EVENT,
};

// The status text of a status value; empty for an unknown one.
CString MidiStatusName(int nStatus);

class CMidiTrackEvent : public CMidiObject, private MidiEventLink
{
public:
    CMidiTrackEvent(int nId, int nStatus) : CMidiObject(nId), m_nStatus(nStatus) {}
    ~CMidiTrackEvent() override;

    // A new detached event of the same class and values; null in the base.
    virtual CMidiTrackEvent* Clone() const;
    // Controller number, system message type or meta type; 0 otherwise.
    virtual int GetSubType() const;
    virtual bool IsDurationEvent() const;
    // The event as its class, null when it is not one: cheaper than a
    // dynamic_cast where every event passes.
    virtual CMidiEvent* AsChannelEvent() { return nullptr; }
    virtual CMidiDurationEvent* AsDurationEvent() { return nullptr; }
    virtual CMidiNote* AsNote() { return nullptr; }
    virtual CMidiTrackEvent* GetOriginEvent();
    virtual bool SetPlayedOffset(int nOffset);
    virtual bool SetNotatedOffset(int nOffset);
    // Mutual with CMidiMeasure::AddEvent: false when already attached there.
    virtual bool AttachToMeasure(CMidiMeasure* pMeasure);
    // Mutual with CMidiMeasure::RemoveEvent: false when the measure is not
    // the event's. With bDelete the event is destroyed (do not touch it
    // afterwards when the answer is true).
    virtual bool DetachFromMeasure(CMidiMeasure* pMeasure, bool bDelete);
    virtual int GetMessageCount() const;
    virtual DWORD GetStatusWord(int nIndex) const;
    virtual DWORD GetShortMessage(int nIndex) const = 0;
    virtual CString GetText() const;
    // The event's file bytes (no delta time); false when the buffer cannot grow.
    virtual bool WriteSmf(MidiByteBuffer& buffer, int nMode) const = 0;
    virtual bool IsIncluded(int nMode) const;
    virtual int GetParamCount() const;
    // A new parameter the caller owns, or null.
    virtual CMidiParam* CreateParam(int nIndex);
    virtual bool ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam);
    virtual CString GetParamLabel(int nIndex) const;
    virtual CString GetParamText(int nIndex, int nMode) const;
    virtual void OnMoved(EditTransaction* pTransaction);
    // nTime is an absolute played time; 0 when a linked event has no system
    // at the time, else 1.
    virtual int MoveToTime(EditTransaction* pTransaction, int nTime);
    virtual void Delete(EditTransaction* pTransaction);
    // nTime is an offset from the start of the measure's system.
    virtual CMidiTrackEvent* InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime);
    // The main value without undo (tempo, pressure, bend; the controller
    // number of a controller); the base ignores it and reads 0.
    virtual void SetValue(int nValue);
    virtual int GetValue() const;

    int GetStatus() const { return m_nStatus; }
    int GetPlayedOffset() const { return m_nPlayedOffset; }
    int GetNotatedOffset() const { return m_nNotatedOffset; }
    // Absolute times: the system's start plus the offset. The played time
    // of a detached event is its offset; the notated time is 0.
    int GetPlayTime() const;
    int GetNotatedTime() const;
    // The time in a mode (0 played, 1 notated).
    int GetTime(int nMode) const { return nMode == MIDI_MODE_NOTATED ? GetNotatedTime() : GetPlayTime(); }
    bool SetTimes(int nPlayedOffset, int nNotatedOffset);

    CMidiMeasure* GetMeasure() const { return m_pMeasure; }
    CMidiSystem* GetSystem() const;
    CMidiTrack* GetTrack() const;
    CMidiPart* GetPart() const;
    CMidi* GetMidi() const;
    // The measure is linked to a score measure.
    bool IsInScoreMeasure() const;

    CMidiNoteGroup* GetGeneratingGroup() const { return m_pGeneratingGroup; }
    void SetGeneratingGroup(CMidiNoteGroup* pGroup) { m_pGeneratingGroup = pGroup; }

    CMidiRect* FindViewRect(CMidiViewBase* pView) const;
    void SetViewRect(CMidiViewBase* pView, CMidiRect* pRect);
    void RemoveViewRect(CMidiViewBase* pView);

protected:
    // The score element standing for this event, when it is an event chunk;
    // else null.
    IMidiEventChunk* GetLinkedChunk() const;
    // The base Delete: the event is gone afterwards.
    void DeleteEvent(EditTransaction* pTransaction);
    // Delete of an event a score element may stand for, in a "Delete midi
    // event" group: the linked element deletes itself, or deleteOwn runs.
    void DeleteLinked(EditTransaction* pTransaction, const std::function<void()>& deleteOwn);
    // Gives the clone this event's played and notated offsets; answers it.
    template <class TEvent>
    TEvent* WithOffsets(TEvent* pClone) const
    {
        CMidiTrackEvent* pBase = pClone;
        pBase->m_nPlayedOffset = m_nPlayedOffset;
        pBase->m_nNotatedOffset = m_nNotatedOffset;
        return pClone;
    }
    // Called after the played offset, the status or a controller's number
    // or value changed: the measure listing the event checks its order anew.
    void OrderKeyChanged()
    {
        if (m_pListedIn)
            ForgetListOrder();
    }
    // Performs the move operation; the end-of-track adjustment follows.
    void PerformMove(EditTransaction* pTransaction, int nTime, int nEndTolerance);
    // Labels, texts, parameters and apply of the base indexes 0 and 2.
    bool ApplyTimeParam(EditTransaction* pTransaction, CMidiParam* pParam);

    int m_nStatus;
    int m_nPlayedOffset = 0;
    int m_nNotatedOffset = 0;
    CMidiNoteGroup* m_pGeneratingGroup = nullptr;
    // Made when a view first keeps a rectangle: most events never have one.
    std::unique_ptr<std::map<CMidiViewBase*, CMidiRect*>> m_pViewRects;
    CMidiMeasure* m_pMeasure = nullptr;

private:
    friend class CMidiMeasure;
    friend class MidiEventList;
    void ForgetListOrder();
    MidiEventList::const_iterator ListPosition() const { return MidiEventList::PlaceOf(this); }

    // The measure whose event list holds this event (its place there is
    // the event's own links).
    CMidiMeasure* m_pListedIn = nullptr;
};

inline CMidiTrackEvent* MidiEventList::EventOf(const MidiEventLink* pLink)
{
    return static_cast<CMidiTrackEvent*>(const_cast<MidiEventLink*>(pLink));
}

inline MidiEventLink* MidiEventList::LinkOf(CMidiTrackEvent* pEvent)
{
    return pEvent;
}

inline MidiEventList::const_iterator MidiEventList::PlaceOf(const CMidiTrackEvent* pEvent)
{
    return const_iterator(pEvent);
}

// Channel events: the instrument gives channel and port.
class CMidiEvent : public CMidiTrackEvent
{
public:
    CMidiEvent(int nId, int nStatus) : CMidiTrackEvent(nId, nStatus) {}
    ~CMidiEvent() override;

    CMidiEvent* AsChannelEvent() override { return this; }

    DWORD GetStatusWord(int nIndex) const override;
    // The messages of GetShortMessage, three bytes each.
    bool WriteSmf(MidiByteBuffer& buffer, int nMode) const override;
    CMidiParam* CreateParam(int nIndex) override;
    bool ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam) override;
    CString GetParamText(int nIndex, int nMode) const override;
    void OnMoved(EditTransaction* pTransaction) override;
    void Delete(EditTransaction* pTransaction) override;

    virtual void SetInstrument(CMidiInstrument* pInstrument);
    // The linked chunk's voice (0-3), else the instrument's channel; -1
    // without instrument.
    virtual int GetChannel() const;
    // The data bytes after the status byte.
    virtual bool ReadData(MidiByteBuffer& reader);
    virtual void ChangeVoice(EditTransaction* pTransaction, int nVoice);
    virtual void ChangeChannel(EditTransaction* pTransaction, int nChannel);
    virtual void ChangeInstrument(EditTransaction* pTransaction, CMidiInstrument* pInstrument);
    // Takes the instrument of the program change in force when it differs.
    virtual void RelinkInstrument(EditTransaction* pTransaction);

    CMidiInstrument* GetInstrument() const { return m_pInstrument; }
    // Has the linked score measure lay out again.
    void RelayoutScoreMeasure(EditTransaction* pTransaction);

protected:
    // Moves the instrument use from the current instrument to pNew: counts
    // on the instruments (notes also in the note counts), the track told.
    // No channel check.
    void SwitchInstrument(CMidiInstrument* pNew, bool bNote);
    // The sequence re-checks its channel assignment.
    void CheckChannels(CMidi* pMidi);
    // Index 1 applied: voice (linked) or channel.
    bool ApplyChannelParam(EditTransaction* pTransaction, CMidiParam* pParam, bool bLinked);

    CMidiInstrument* m_pInstrument = nullptr;
};

} // namespace bv
