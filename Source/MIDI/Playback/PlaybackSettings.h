// The metronome and MIDI-thru settings of the application, read and written
// one by one (the metronome dialog, the main window's thru command and the
// document's recording options use them).
#pragma once

namespace bv {

enum PlaybackSetting : unsigned {
    kSettingMidiThru = 1429,
    kSettingExternalTimer = 1430,
    kSettingMetronomeOn = 1431,
    kSettingMetronomePrimaryOn = 1432,
    kSettingMetronomeSecondaryOn = 1433,
    kSettingMetronomePrimaryKey = 1434,
    kSettingMetronomeSecondaryKey = 1435,
    kSettingMetronomePrimaryVelocity = 1436,
    kSettingMetronomeSecondaryVelocity = 1437,
    kSettingMetronomePort = 1438,
    kSettingMetronomeChannel = 1439,
    kSettingMetronomeSynchro = 1440,
    kSettingMetronomeLeadIn = 1441,
};

// The lead-in read for playback in this mode is always 0.
inline constexpr int kLeadInModeNone = 2;

// A bool or int setting of the table above; false / the registered default
// when the application has no settings.
bool GetPlaybackSettingBool(PlaybackSetting setting);
void SetPlaybackSettingBool(PlaybackSetting setting, bool bValue);
int GetPlaybackSettingInt(PlaybackSetting setting);
void SetPlaybackSettingInt(PlaybackSetting setting, int nValue);

inline bool GetMidiThru() { return GetPlaybackSettingBool(kSettingMidiThru); }
inline void SetMidiThru(bool bOn) { SetPlaybackSettingBool(kSettingMidiThru, bOn); }
inline bool GetMetronomeOn() { return GetPlaybackSettingBool(kSettingMetronomeOn); }
inline void SetMetronomeOn(bool bOn) { SetPlaybackSettingBool(kSettingMetronomeOn, bOn); }
inline bool GetMetronomeSynchro() { return GetPlaybackSettingBool(kSettingMetronomeSynchro); }
inline void SetMetronomeSynchro(bool bOn) { SetPlaybackSettingBool(kSettingMetronomeSynchro, bOn); }
// Lead-in measures; 0 in mode kLeadInModeNone or while synchro start is on.
int GetMetronomeLeadIn(int nMode);
inline void SetMetronomeLeadIn(int nMeasures) { SetPlaybackSettingInt(kSettingMetronomeLeadIn, nMeasures); }

} // namespace bv
