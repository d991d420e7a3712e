// What the application object uses of subsystems that register themselves
// later: the playback object and the sound devices, the MIDI port manager,
// the scanner device manager and its dialogs, the score and MIDI clipboards, the drum-pattern style holder, the
// user instrument names, the autosave folder and the page-layout library.
// Each item answers as documented until its subsystem registers the real one.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"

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

// Sequencer notifications (1286-1289 and 1291).
bool IsSequencerNotification(UINT message);

// The global playback object: a hidden window that receives the sequencer
// notifications. Constructing one makes it the global one. Without the
// playback subsystem it handles no notification and never plays.
class CMidiPlayback
{
public:
    CMidiPlayback();
    virtual ~CMidiPlayback();
    CMidiPlayback(const CMidiPlayback&) = delete;
    CMidiPlayback& operator=(const CMidiPlayback&) = delete;

    // TRUE when it handled a sequencer notification.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // Stops playback when playing.
    virtual void Stop();
    virtual BOOL IsPlaying() const;
    // Starts sound output with the given window (registers the software
    // devices' output procedures and initialises the sequencer with it).
    // The base starts the framework's sequencer (InitializeSequencer).
    virtual BOOL StartSoundOutput(CWnd* pWnd);

    // The global object, or null.
    static CMidiPlayback* Get();
    // The global object, made through the registered factory when there is
    // none yet.
    static CMidiPlayback* GetOrCreate();
    // Deletes the global object when it exists.
    static void DeleteGlobal();

    // The playback subsystem's maker of its own object; an empty function
    // restores the base class. Returns the factory it replaces.
    using Factory = std::function<CMidiPlayback*()>;
    static Factory SetFactory(Factory factory);
};

// MIDI thru to the enabled output ports / stop it; all sounding notes off.
// Each does nothing until the playback subsystem registers them.
struct MidiEchoHooks
{
    std::function<void()> start;
    std::function<void()> stop;
    std::function<void()> allNotesOff;
};
MidiEchoHooks SetMidiEchoHooks(MidiEchoHooks hooks);
void StartMidiEcho();
void StopMidiEcho();
void AllNotesOff();

// A software output device (FluidSynth or VST).
class CNativeSoundsDevice
{
public:
    virtual ~CNativeSoundsDevice() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
};

// The five software-device slots (0-3 synthesizer devices, 4 the VST device).
class NativeSoundsPlayer
{
public:
    static constexpr int kSlotCount = 5;
    // Null for an empty slot or an index out of range.
    static CNativeSoundsDevice* GetDevice(int nSlot);
    // Takes the device; a device already in the slot is stopped and deleted.
    // FALSE (and the device deleted) for an index out of range.
    static BOOL SetDevice(int nSlot, CNativeSoundsDevice* pDevice);
    // Stops and deletes every device and empties the table.
    static void StopAndDeleteAll();
};

// ---------------------------------------------------------------------------
// MIDI port manager

// The port-manager singleton behind a global pointer.
class MidiPortManager
{
public:
    virtual ~MidiPortManager() = default;
    // The singleton, or null.
    static MidiPortManager* Get();
    // Takes the object; an earlier one is deleted.
    static void Set(MidiPortManager* pManager);
    // Deletes the singleton when it exists.
    static void DeleteInstance();
};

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
// Clipboards and the drum-pattern style holder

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

// Drum-pattern style copied in by the score-side commands before a new
// score or piano roll with an automatic drum track.
class CDrumData
{
public:
    CDrumData() = default;

    std::vector<CString> m_patterns;
    CString m_strName;
    int m_nCounter1 = 1;
    int m_nCounter2 = 1;
    int m_nFirstMeasure = 0;
    int m_nLastMeasure = INT_MAX;
};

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

// The application data folder's "Pages/pages.bvp"; the folder is created
// (with its parents) when asked.
CString GetPageLayoutsFilePath(bool bCreateFolder);

} // namespace bv

