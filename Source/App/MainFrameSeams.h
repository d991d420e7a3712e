// Pieces of the main window that belong to the MIDI subsystems, which lie
// above it: the jukebox, the MIDI device and playback set-up dialogs, the
// MIDI console's notices and the VST device. Each answers harmlessly until
// its subsystem registers the real thing; dialogs that do not exist answer
// Cancel without showing anything and log that they are not available.
#pragma once

#include "AfxTypes.h"
#include "AppServices.h"
#include "Dialog.h"

#include <functional>
#include <vector>

class QWidget;

namespace bv {

class CCmdUI;
class CDocument;
class CWnd;

// The MIDI subsystems' dialogs and windows the main window runs. Empty
// members mean "not available": the dialog answers Cancel (2) and a log line
// says so.
struct MainFrameDialogHooks
{
    // CMidiDeviceDialog, modal, no parent.
    std::function<INT_PTR()> runMidiDeviceDialog;
    // CVstPlaybackSetupDialog, modal, no parent; 1 on OK.
    std::function<INT_PTR()> runPlaybackSetupDialog;
    // CJukeboxDialog, modal with the parent; 1 on OK.
    std::function<INT_PTR(CWnd* pParent)> runJukeboxDialog;
    // The floating jukebox window; created (with the parent) only when
    // bCreate is set. Null when it does not exist.
    std::function<CWnd*(CWnd* pParent, bool bCreate)> floatingJukebox;
};

// Returns the hooks it replaces.
MainFrameDialogHooks SetMainFrameDialogHooks(MainFrameDialogHooks hooks);
const MainFrameDialogHooks& GetMainFrameDialogHooks();

INT_PTR RunMidiDeviceDialog();
INT_PTR RunPlaybackSetupDialog();
INT_PTR RunJukeboxDialog(CWnd* pParent);
CWnd* GetFloatingJukebox(CWnd* pParent, bool bCreate);
// Tells the open MIDI console (MidiConsoleNotifier::Notify).
void NotifyMidiConsole(CDocument* pDoc, int nCode, LPARAM lData);

// The slot of the VST device in the native-sounds device table.
inline constexpr int kVstDeviceSlot = 4;

// The VST device (slot 4) with its plug-in editor windows; null when it is
// not open.
CNativeSoundsDevice* GetVstEditorHost();

} // namespace bv
