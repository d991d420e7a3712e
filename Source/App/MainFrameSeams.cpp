/*
 * Routes the main window's requests for MIDI dialogs and the jukebox to one program-wide set of
 * callbacks. Each request looks up its callback when called, so hooks can be registered late or
 * only in part. Console notices and the VST device lookup bypass the hooks and go straight to the
 * MIDI classes.
 */
#include "MainFrameSeams.h"

#include "Logging.h"
#include "MIDI/MidiSeams.h"

#include <utility>

namespace bv {

namespace mfseams_detail {

// Function-local, so the set exists on first use, even from another file's static initialiser.
MainFrameDialogHooks& Hooks()
{
    static MainFrameDialogHooks s_hooks;
    return s_hooks;
}

} // namespace mfseams_detail

// ---------------------------------------------------------------------------
// Dialog hooks

MainFrameDialogHooks SetMainFrameDialogHooks(MainFrameDialogHooks hooks)
{
    // Replaces the whole set: a member left empty in the new hooks becomes unavailable. Passing
    // the returned set back restores the earlier state.
    return std::exchange(mfseams_detail::Hooks(), std::move(hooks));
}

const MainFrameDialogHooks& GetMainFrameDialogHooks()
{
    return mfseams_detail::Hooks();
}

INT_PTR RunMidiDeviceDialog()
{
    if (const auto& fn = mfseams_detail::Hooks().runMidiDeviceDialog)
        return fn();
    BV_LOG(INFO) << "MIDI device dialog is not available in this build";
    return 2;
}

INT_PTR RunPlaybackSetupDialog()
{
    if (const auto& fn = mfseams_detail::Hooks().runPlaybackSetupDialog)
        return fn();
    BV_LOG(INFO) << "playback set-up dialog is not available in this build";
    return 2;
}

INT_PTR RunJukeboxDialog(CWnd* pParent)
{
    if (const auto& fn = mfseams_detail::Hooks().runJukeboxDialog)
        return fn(pParent);
    BV_LOG(INFO) << "jukebox is not available in this build";
    return 2;
}

CWnd* GetFloatingJukebox(CWnd* pParent, bool bCreate)
{
    if (const auto& fn = mfseams_detail::Hooks().floatingJukebox)
        return fn(pParent, bCreate);
    // Null is an ordinary answer here, so nothing is logged.
    return nullptr;
}

void NotifyMidiConsole(CDocument* pDoc, int nCode, LPARAM lData)
{
    // The cast yields null for a null document or one that is not an IMidiDocument, and the notice
    // is sent all the same.
    MidiConsoleNotifier::Notify(dynamic_cast<IMidiDocument*>(pDoc), nCode, lData);
}

// ---------------------------------------------------------------------------
// VST device

CNativeSoundsDevice* GetVstEditorHost()
{
    return NativeSoundsPlayer::GetDevice(kVstDeviceSlot);
}

} // namespace bv
