// The start of the playback sequencer. The playback layer registers its
// start-up, which makes the MIDI system (CreateMidiSystem in MidiPorts.h),
// keeps it until application end and starts the sequencer. Until it does,
// InitializeSequencer does nothing and the MIDI port functions answer as
// without a MIDI system.
#pragma once

class QWidget;

namespace bv {

using InitializeSequencerHook = void (*)(QWidget* pMainWnd);

// Answers the hook it replaces.
InitializeSequencerHook SetInitializeSequencerHook(InitializeSequencerHook hook);

// Called once at application start with the main window's widget.
void InitializeSequencer(QWidget* pMainWnd);

} // namespace bv
