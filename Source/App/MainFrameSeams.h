// Pieces of the main window that belong to subsystems not part of this build
// yet: the mini console, the jukebox, the MIDI device and playback set-up
// dialogs, the MIDI console and the VST device. Each answers harmlessly until
// its subsystem registers the real thing; dialogs that do not exist answer
// Cancel without showing anything and log that they are not available.
#pragma once

#include "AfxTypes.h"
#include "AppServices.h"
#include "Dialog.h"

#include <QPointer>

#include <functional>
#include <vector>

class QWidget;

namespace bv {

class CCmdUI;
class CDocument;
class CWnd;

// The floating mini console: its own window and the console widgets on the
// tab-bar pages (tempo and measure sliders, transport buttons 1171, 1173,
// 1172). Until the MIDI console lands the widgets hold only the transport
// buttons, which trigger their commands.
class CBVMiniConsole : public CDialog
{
    Q_OBJECT

public:
    CBVMiniConsole();
    ~CBVMiniConsole() override;

    // A console widget under the parent, kept in the widget list.
    QWidget* CreateConsoleWidget(QWidget* pParent);
    // Enables or disables every console widget and the console's window.
    void SetControlsEnabled(bool bEnabled);
    bool GetControlsEnabled() const { return m_bControlsEnabled; }
    bool IsShown() const { return m_bShown; }
    // Stores the flag, shows (5) or hides (0) the console window and sets
    // each console widget's visibility to it.
    void SetShown(bool bShown);
    // The live console widgets, in creation order.
    std::vector<QWidget*> GetConsoleWidgets() const;

    // Transport: each runs the active score document's operation (play or
    // pause, stop, rewind); nothing without one.
    void PlayPause();
    void Stop();
    void ToBeginning();
    // Disabled unless the active view's document is a score document.
    void UpdateTransport(CCmdUI* pCmdUI);

private:
    std::vector<QPointer<QWidget>> m_widgets;
    bool m_bShown = false;
    bool m_bControlsEnabled = true;
};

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
    // CMidiConsole::Notify: forwards to the open MIDI console, if any.
    std::function<void(CDocument* pDoc, int nCode, LPARAM lData)> notifyMidiConsole;
};

// Returns the hooks it replaces.
MainFrameDialogHooks SetMainFrameDialogHooks(MainFrameDialogHooks hooks);
const MainFrameDialogHooks& GetMainFrameDialogHooks();

INT_PTR RunMidiDeviceDialog();
INT_PTR RunPlaybackSetupDialog();
INT_PTR RunJukeboxDialog(CWnd* pParent);
CWnd* GetFloatingJukebox(CWnd* pParent, bool bCreate);
void NotifyMidiConsole(CDocument* pDoc, int nCode, LPARAM lData);

// The slot of the VST device in the native-sounds device table.
inline constexpr int kVstDeviceSlot = 4;

// The VST device (slot 4) with its plug-in editor windows; null when it is
// not open.
CNativeSoundsDevice* GetVstEditorHost();

} // namespace bv
