/*
 * Lets subsystems plug their operations into program-wide services without the callers knowing
 * them. Each setter stores a function object in a global and returns the one it replaces, so a
 * caller can put the old one back. The matching service calls the stored function or falls back to
 * a fixed answer, a plain object or nothing. The globals have no lock of their own. The autosave
 * folder and the freeing of scanned pages are handled here directly.
 */
#include "AppServices.h"

#include "IO/Clipboard/ScoreClipboard.h"
#include "IO/Document/Autosave.h"
#include "MIDI/MidiClipboard.h"

#include "AfxGlobals.h"
#include "ImageEditor/DibImage.h"
#include "Logging.h"
#include "Wnd.h"
#include "WinApi/SequencerServices.h"
#include "WinApi/TextEncoding.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <mutex>
#include <utility>

namespace bv {

namespace appsvc {

ScanDialogHooks g_scanHooks;
ScoreClipboardFactory g_scoreClipFactory;
MidiClipboardFactory g_midiClipFactory;
InstrumentNamesLoader g_instrumentNamesLoader;
AutosaveRecoveryOffer g_recoveryOffer;

// Makes the folder with its parents; a failure is logged.
bool MakeFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    // mkpath also succeeds when the folder already exists, so repeated calls log nothing.
    if (QDir().mkpath(path))
        return true;
    BV_LOG(ERROR) << "Cannot create the folder " << path.toStdString();
    return false;
}

} // namespace appsvc

// ---------------------------------------------------------------------------

ScanDialogHooks SetScanDialogHooks(ScanDialogHooks hooks)
{
    return std::exchange(appsvc::g_scanHooks, std::move(hooks));
}

bool AskScanningAvailable()
{
    return appsvc::g_scanHooks.isAvailable ? appsvc::g_scanHooks.isAvailable() : false;
}

void ReleaseScanning()
{
    if (appsvc::g_scanHooks.release)
        appsvc::g_scanHooks.release();
}

bool RunSelectSourceDialog()
{
    return appsvc::g_scanHooks.selectSource ? appsvc::g_scanHooks.selectSource() : false;
}

int RunScanDialog(CWnd* pParent, std::vector<DibImage*>& pages)
{
    // OnScan goes on only when the answer is 1, so the fallback 2 ends the scan with no pages.
    return appsvc::g_scanHooks.scan ? appsvc::g_scanHooks.scan(pParent, pages) : 2;
}

int RunPostScanDialog(CWnd* pParent, std::vector<DibImage*>& pages)
{
    return appsvc::g_scanHooks.postScan ? appsvc::g_scanHooks.postScan(pParent, pages) : 2;
}

void DeleteScannedPages(std::vector<DibImage*>& pages)
{
    for (DibImage* pPage : pages)
        FreeDibImage(pPage);
    // Emptying the vector keeps freed pointers out of reach and makes a second call harmless.
    pages.clear();
}

CString& LastScannedFilePath()
{
    // Callers get the stored string itself and may change it; OnScan empties it when a scan is not
    // completed.
    static CString s_path;
    return s_path;
}

// ---------------------------------------------------------------------------

ScoreClipboardFactory SetScoreClipboardFactory(ScoreClipboardFactory factory)
{
    return std::exchange(appsvc::g_scoreClipFactory, std::move(factory));
}

MidiClipboardFactory SetMidiClipboardFactory(MidiClipboardFactory factory)
{
    return std::exchange(appsvc::g_midiClipFactory, std::move(factory));
}

ScoreClipboard* CreateScoreClipboard()
{
    ScoreClipboard* p = appsvc::g_scoreClipFactory ? appsvc::g_scoreClipFactory() : nullptr;
    // A factory that returns null also leads to the plain clipboard, so the result is never null.
    // The caller owns it; the application object deletes it in its destructor.
    return p ? p : new ScoreClipboard;
}

CMidiClipboard* CreateMidiClipboard()
{
    CMidiClipboard* p = appsvc::g_midiClipFactory ? appsvc::g_midiClipFactory() : nullptr;
    return p ? p : new CMidiClipboard;
}

// ---------------------------------------------------------------------------

InstrumentNamesLoader SetInstrumentNamesLoader(InstrumentNamesLoader loader)
{
    return std::exchange(appsvc::g_instrumentNamesLoader, std::move(loader));
}

void LoadUserInstrumentNames()
{
    if (appsvc::g_instrumentNamesLoader)
        appsvc::g_instrumentNamesLoader();
}

CString GetAutosaveFolder()
{
    QString folder;
    const QByteArray temp = qgetenv("TEMP");
    if (!temp.isEmpty())
        folder = QString::fromLocal8Bit(temp) + "/Autosave";
    else
        folder = GetAppDataPath("Autosave").ToQString();
    // The folder is made on each call, and the path is returned even when that fails. TEMP set to
    // C:/Temp gives C:/Temp/Autosave/.
    appsvc::MakeFolder(folder);
    return CString(folder + "/");
}

bool HasAutosaveFiles()
{
    // Only recovery files that no running instance holds.
    return HasRecoveryFiles();
}

AutosaveRecoveryOffer SetAutosaveRecoveryOffer(AutosaveRecoveryOffer offer)
{
    return std::exchange(appsvc::g_recoveryOffer, std::move(offer));
}

void OfferAutosaveRecovery()
{
    if (appsvc::g_recoveryOffer)
        appsvc::g_recoveryOffer();
}

} // namespace bv
