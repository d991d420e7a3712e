// What the application object uses of subsystems that register themselves
// later: the playback object and the sound devices, the MIDI port manager,
// the scanner device manager and its dialogs, the score and MIDI clipboards, the drum-pattern style holder, the
// user instrument names, the autosave folder and the page-layout library.
// Each item answers as documented until its subsystem registers the real one.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"
#include "MIDI/Playback/MidiPlayback.h"
#include "MIDI/NativeSounds/NativeSoundsPlayer.h"
#include "MIDI/Playback/MidiPortManager.h"

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bv {

class CWnd;
struct MSG;
struct DibImage;

// ---------------------------------------------------------------------------
// Playback

// The playback object, MIDI thru, all notes off and the port manager live
// with playback (MIDI/Playback).

// The software sound devices live in MIDI/NativeSounds.

// ---------------------------------------------------------------------------
// Scanning

// The scanning layer, which registers itself here. Without it no scanner is
// available: the source selection answers false, the Scan dialog 2 (cancel,
// no pages) and the Post Scan dialog 2.
struct ScanDialogHooks
{
    // Whether the scanner service answered (asked once at start-up).
    std::function<bool()> isAvailable;
    // At exit: ends the scanner service for good.
    std::function<void()> release;
    std::function<bool()> selectSource;
    // Fills the pages (the caller owns them) and answers the end code.
    std::function<int(CWnd* pParent, std::vector<DibImage*>& pages)> scan;
    // Answers 1 (recognise), 1024 (image editor) or another code.
    std::function<int(CWnd* pParent, std::vector<DibImage*>& pages)> postScan;
};
ScanDialogHooks SetScanDialogHooks(ScanDialogHooks hooks);
bool AskScanningAvailable();
void ReleaseScanning();
bool RunSelectSourceDialog();
int RunScanDialog(CWnd* pParent, std::vector<DibImage*>& pages);
int RunPostScanDialog(CWnd* pParent, std::vector<DibImage*>& pages);
// Frees the pages and empties the vector.
void DeleteScannedPages(std::vector<DibImage*>& pages);
// The scanning side's name of the last scanned file.
CString& LastScannedFilePath();

// ---------------------------------------------------------------------------
// Clipboards

// The score clipboard (IO/Clipboard/ScoreClipboard.h).
class ScoreClipboard;

// The MIDI clipboard (MIDI/MidiClipboard.h).
class CMidiClipboard;

// The clipboards the application creates; the score and MIDI subsystems
// may register makers of their own. Empty functions restore the plain ones
// (a score clipboard and a MIDI clipboard made here).
using ScoreClipboardFactory = std::function<ScoreClipboard*()>;
using MidiClipboardFactory = std::function<CMidiClipboard*()>;
ScoreClipboardFactory SetScoreClipboardFactory(ScoreClipboardFactory factory);
MidiClipboardFactory SetMidiClipboardFactory(MidiClipboardFactory factory);
ScoreClipboard* CreateScoreClipboard();
CMidiClipboard* CreateMidiClipboard();

// ---------------------------------------------------------------------------
// Files of the score side

// Reads the user instrument-names file (setting 147), else the built-in
// names. Nothing until the score subsystem registers its loader.
using InstrumentNamesLoader = std::function<void()>;
InstrumentNamesLoader SetInstrumentNamesLoader(InstrumentNamesLoader loader);
void LoadUserInstrumentNames();

// TEMP + "/Autosave/" when TEMP is set, else the application data folder's
// "Autosave/"; the folder is created (with its parents). Ends in '/'.
CString GetAutosaveFolder();
// True when the autosave folder holds a recovery file ("recover" + four
// digits + ".enf") whose lock no running instance holds.
bool HasAutosaveFiles();
// Offers the recovery of the files left in the autosave folder; nothing
// until the score document registers its offer.
using AutosaveRecoveryOffer = std::function<void()>;
AutosaveRecoveryOffer SetAutosaveRecoveryOffer(AutosaveRecoveryOffer offer);
void OfferAutosaveRecovery();

} // namespace bv

