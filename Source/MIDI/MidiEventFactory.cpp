/*
 * Turns a status, and for meta events a type, into a newly allocated event object of the matching
 * class. CreateMidiTrackEvent handles the channel and system statuses itself and passes meta
 * events on to CreateMidiMetaEvent, with the sub-type as the meta type. The caller gets a plain
 * pointer to an event that is in no measure yet, and has to set its values and place it.
 */
#include "MIDI/MidiEventFactory.h"

#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiMetaEvents.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiSysExEvents.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTextEvents.h"

namespace bv {

CMidiMetaEvent* CreateMidiMetaEvent(int nId, int nMetaType)
{
    switch (nMetaType) {
    case MIDI_META_SEQUENCE_NUMBER:
    case MIDI_META_CHANNEL_PREFIX:
    case MIDI_META_PORT_PREFIX: return new CMidiMetaNumber(nId, nMetaType, -1);
    case MIDI_META_TEXT:
    case MIDI_META_MARKER:
    case MIDI_META_CUE_POINT:
    case MIDI_META_PROGRAM_NAME:
    case MIDI_META_DEVICE_NAME: return new CMidiMetaText(nId, nMetaType);
    case MIDI_META_COPYRIGHT: return new CMidiCopyrightText(nId);
    case MIDI_META_TRACK_NAME: return new CMidiTrackNameText(nId);
    case MIDI_META_INSTRUMENT_NAME: return new CMidiInstrumentNameText(nId);
    case MIDI_META_LYRIC: return new CMidiLyricText(nId);
    case MIDI_META_END_OF_TRACK: return new CMidiMetaEOT(nId);
    case MIDI_META_TEMPO: return new CMidiTempo(nId);
    case MIDI_META_SMPTE: return new CMidiMetaSMPTE(nId);
    case MIDI_META_TIME_SIGNATURE: return new CMidiTimeSignature(nId);
    case MIDI_META_KEY_SIGNATURE: return new CMidiMetaKeySignature(nId);
    // An unlisted meta type still gets an object that keeps its type number, so this function does
    // not return null for it.
    default: return new CMidiMetaData(nId, nMetaType);
    }
}

CMidiTrackEvent* CreateMidiTrackEvent(int nId, int nStatus, int nSubType)
{
    // The status is compared as a whole, so the channel number must be stripped before the call.
    // The sub-type matters only for system-common and meta events.
    switch (nStatus) {
    case MIDI_STATUS_NOTE_ON: return new CMidiNote(nId, MIDI_STATUS_NOTE_ON);
    case MIDI_STATUS_KEY_PRESSURE: return new CMidiKeyPressure(nId);
    case MIDI_STATUS_CONTROL: return new CMidiControlEvent(nId);
    case MIDI_STATUS_PROGRAM: return new CMidiProgramChange(nId);
    case MIDI_STATUS_CHANNEL_PRESSURE: return new CMidiChannelPressure(nId);
    case MIDI_STATUS_PITCH_BEND: return new CMidiPitchBend(nId);
    case MIDI_STATUS_SYSEX: return new CMidiSysExEvent(nId);
    case MIDI_STATUS_SYSCOMMON: return new CMidiSysCommon(nId, nSubType);
    case MIDI_STATUS_META: return CreateMidiMetaEvent(nId, nSubType);
    default: return nullptr;
    }
}

} // namespace bv
