/*
 * Implements the score document: creating, opening, saving and closing it, and owning its score,
 * MIDI model, instruments and edit transaction. Launch flags choose how a new document is filled,
 * and the file extension chooses the loader. Score loaders then attach a MIDI model, while a MIDI
 * file is read straight into one and has no score. Saving goes the same way round: a score of its
 * own is written as ENF, otherwise the MIDI model is written. Application services are reached
 * through hooks that may be empty, and edit notifications feed both the MIDI refresh and the
 * autosave counter.
 */
#include "IO/Document/ScoreDocument.h"

#include "AfxGlobals.h"
#include "CheckedMessageBox.h"
#include "CommonDialogs.h"
#include "IO/DocumentProperties.h"
#include "IO/Document/DocumentSeams.h"
#include "IO/Document/ScoreDocumentCommands.h"
#include "IO/Document/SystemTemplates.h"
#include "IO/TextStyles.h"
#include "MDIFrameWnd.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreModelDocument.h"
#include "Score/Model/ScoreServices.h"
#include "View.h"
#include "WinApi/WindowFunctions.h"
#include "WinApp.h"

#include <QString>

#include <algorithm>

// Stands outside the namespace because Q_INIT_RESOURCE declares an external function and doesn't
// work inside one.
static void ScoreDocumentInitResources()
{
    Q_INIT_RESOURCE(ScoreDocument);
}

namespace bv {

IMPLEMENT_DYNCREATE(CBrevisto4Doc, CDocument)

void InitScoreDocumentResources()
{
    // The static's initialiser runs the call exactly once, however many documents are constructed.
    static const bool s_bDone = (ScoreDocumentInitResources(), true);
    (void)s_bDone;
}

namespace scoredoc_detail {

constexpr int kIdYes = 6;
constexpr UINT kMbStop = 0x10;
constexpr UINT kMbYesNoQuestion = 0x24;
constexpr DWORD kFilterEnf = 2;
constexpr DWORD kFilterMidi0 = 256;
constexpr DWORD kFilterMidi1 = 512;
constexpr DWORD kPaletteRecognised = 0x800000;
constexpr DWORD kPaletteEditing = 0x400000;
constexpr DWORD kPaletteNewScore = 0xB0BF58;
constexpr DWORD kPaletteNewScoreSecond = 0x30BF58;
constexpr UINT kAutosaveTimer = 1;

ApplicationDrumStyleHook& drumStyleHook()
{
    static ApplicationDrumStyleHook s_hook;
    return s_hook;
}

IPropertiesOwner* app()
{
    return GetGlobalApp();
}

DWORD launchFlags()
{
    const ScoreDocumentAppHooks& hooks = GetScoreDocumentAppHooks();
    return hooks.getLaunchFlags ? hooks.getLaunchFlags() : 0;
}

void setLaunchFlags(DWORD dwFlags)
{
    const ScoreDocumentAppHooks& hooks = GetScoreDocumentAppHooks();
    if (hooks.setLaunchFlags)
        hooks.setLaunchFlags(dwFlags);
}

void clearLaunchFlags(DWORD dwBits)
{
    // Other bits survive: clearing 0x20000 from 0x60000 leaves 0x40000.
    setLaunchFlags(launchFlags() & ~dwBits);
}

CString settingString(UINT nId)
{
    IPropertiesOwner* pApp = app();
    return pApp ? pApp->GetSettingString(nId) : CString();
}

void setSettingString(UINT nId, const CString& strValue)
{
    if (IPropertiesOwner* pApp = app())
        pApp->SetSettingString(nId, strValue);
}

// Folder of a path with its final "/"; empty without one.
CString folderWithSlash(const CString& strPath)
{
    const int nSlash = strPath.ReverseFind('/');
    // The slash is kept so that a file name can be appended directly: "/scores/a.enf" gives
    // "/scores/", and "a.enf" gives an empty string.
    return nSlash < 0 ? CString() : strPath.Left(nSlash + 1);
}

CString extensionOf(const CString& strPath)
{
    const int nSlash = strPath.ReverseFind('/');
    const int nDot = strPath.ReverseFind('.');
    // A dot in a folder name doesn't count: "/my.scores/take" has no extension, while
    // "/scores/Take.MID" gives "mid".
    if (nDot < 0 || nDot < nSlash)
        return CString();
    CString strExt = strPath.Mid(nDot + 1);
    strExt.MakeLower();
    return strExt;
}

CString loadString(UINT nId)
{
    CString strText;
    strText.LoadString(nId);
    return strText;
}

// Clears the ready flag for its life and restores the previous value.
class ReadyScope
{
public:
    // Restoring in the destructor covers every early return. Scopes may nest: an inner one saves
    // false and puts false back, and the outermost restores the first value.
    explicit ReadyScope(bool& bReady) : m_bReady(bReady), m_bSaved(bReady) { m_bReady = false; }
    ~ReadyScope() { m_bReady = m_bSaved; }
    ReadyScope(const ReadyScope&) = delete;
    ReadyScope& operator=(const ReadyScope&) = delete;

private:
    bool& m_bReady;
    bool m_bSaved;
};

// The score model's and the undo engine's view of every score document.
class DocumentServices : public IScoreModelDocument, public IOperationDocumentServices
{
public:
    // The cast gives null for a null pointer and for documents of another type, and the services
    // below pass that on as a null answer.
    static CBrevisto4Doc* Of(CDocument* pDoc) { return dynamic_cast<CBrevisto4Doc*>(pDoc); }

    UINT* GetObjectIdCounter(CDocument* pDoc) override
    {
        CBrevisto4Doc* p = Of(pDoc);
        return p ? p->GetObjectIdCounter() : nullptr;
    }
    IPropertiesOwner* GetDocumentProperties(CDocument* pDoc) override { return Of(pDoc); }
    MidiInstrumentList* GetInstrumentList(CDocument* pDoc) override
    {
        CBrevisto4Doc* p = Of(pDoc);
        return p ? p->GetInstrumentList() : nullptr;
    }
    CDocument* GetFrameworkDocument(CBrevisto4Doc* pDoc) override { return pDoc; }

    CScore* GetScore(CDocument* pDoc) override
    {
        CBrevisto4Doc* p = Of(pDoc);
        return p ? p->GetScore() : nullptr;
    }
    CMidi* GetMidi(CDocument* pDoc) override
    {
        CBrevisto4Doc* p = Of(pDoc);
        return p ? p->GetMidi() : nullptr;
    }
    void OnEdit(CDocument* pDoc) override
    {
        if (CBrevisto4Doc* p = Of(pDoc)) {
            // The MIDI measures the edit queued refresh and play their
            // performance groups again.
            if (CMidi* pMidi = p->GetMidi())
                pMidi->FlushPendingUpdates(true);
            // The count comes after the flush, and a recovery copy that falls due is written right
            // here, within the edit's notification.
            p->GetAutosave().OnEdit();
        }
    }
};

DocumentServices& services()
{
    static DocumentServices s_services;
    return s_services;
}

void reportMidiWriteFailure(const CString& strPath)
{
    CString strText = loadString(kIdsMidiWriteFailed);
    // Without the resource text the message is reduced to the bare path.
    if (strText.IsEmpty())
        strText = "%s";
    strText.Replace("%s", strPath.GetString());
    MessageBoxA(nullptr, strText.GetString(), loadString(kIdsMidiFileCaption).GetString(), kMbStop);
}

} // namespace scoredoc_detail

void InstallScoreDocumentServices()
{
    // Only empty slots are filled. Each document's constructor may therefore call this again
    // without displacing services set by someone else.
    if (!GetScoreModelDocument())
        SetScoreModelDocument(&scoredoc_detail::services());
    if (!GetOperationDocumentServices())
        SetOperationDocumentServices(&scoredoc_detail::services());
}

ApplicationDrumStyleHook SetApplicationDrumStyleHook(ApplicationDrumStyleHook hook)
{
    return std::exchange(scoredoc_detail::drumStyleHook(), std::move(hook));
}

// ---- construction ---------------------------------------------------------------------------

CBrevisto4Doc::CBrevisto4Doc() : m_self(this, [](CBrevisto4Doc*) {})
{
    // The m_self pointer initialised above owns nothing, as its deleter is empty. It exists so
    // that weak pointers taken from it can tell whether the document is still alive.
    InitScoreDocumentResources();
    InstallScoreDocumentServices();
    RegisterDocumentOptions(*this);
    m_history.SetDocument(this);
    m_autosave.SetDocument(this);
    const ScoreDocumentAppHooks& hooks = GetScoreDocumentAppHooks();
    if (hooks.documentsChanged)
        hooks.documentsChanged();
}

// Outside windows are detached first, while the model pointers can still be compared; only then
// are the models deleted. Each hook is tested before it is called, since none need be registered.
CBrevisto4Doc::~CBrevisto4Doc()
{
    const ScoreDocumentCommandHooks& h = GetScoreDocumentCommandHooks();
    if (m_pMidi) {
        // Nothing that outlives the document may keep showing its model.
        if (h.consoleExists && h.consoleExists() && h.consoleMidi && h.consoleMidi() == m_pMidi && h.closeConsole)
            h.closeConsole();
        if (h.playbackRangeMidi && h.playbackRangeMidi() == m_pMidi && h.updatePlaybackRangeControls)
            h.updatePlaybackRangeControls(nullptr);
    }
    // The play-range dialog never keeps this document's model.
    const bool bRangeShowsThis = m_pMidi && h.playRangeDialogMidi && h.playRangeDialogMidi() == m_pMidi;
    // The dialog closes when it shows this document's model, and also when no view is active. A
    // missing hasActiveView hook counts as no active view.
    if (h.isPlayRangeDialogOpen && h.isPlayRangeDialogOpen() && h.closePlayRangeDialog &&
        (bRangeShowsThis || !(h.hasActiveView && h.hasActiveView())))
        h.closePlayRangeDialog();
    // These deletions must stay in the body. The transaction was given the addresses of m_history
    // and m_nIdCounter, and members are destroyed only after the body has ended.
    delete m_pScore;
    m_pScore = nullptr;
    delete m_pMidi;
    m_pMidi = nullptr;
    delete m_pTransaction;
    m_pTransaction = nullptr;
    delete m_pInstruments;
    m_pInstruments = nullptr;
    // From here on weak pointers to the document report it as expired.
    m_self.reset();
    // The autosave state goes with its members (its file is deleted then).
}

bool CBrevisto4Doc::HasOwnScore() const
{
    // A score that names another document as its owner doesn't count. The save routines rely on
    // this to choose between ENF and MIDI.
    return m_pScore && m_pScore->GetDocument() == this;
}

bool CBrevisto4Doc::HasOwnMidi() const
{
    // The document is compared as its IMidiDocument base, the type under which the MIDI model
    // knows it.
    return m_pMidi && m_pMidi->GetDocument() == static_cast<const IMidiDocument*>(this);
}

bool CBrevisto4Doc::IsBusy() const
{
    if (m_bBusy)
        return true;
    const ScoreDocumentAppHooks& hooks = GetScoreDocumentAppHooks();
    return hooks.isApplicationBusy && hooks.isApplicationBusy();
}

void CBrevisto4Doc::UpdateMidiViews(int nHint, CObject* pHint)
{
    UpdateMidiViews(nullptr, nHint, pHint);
}

void CBrevisto4Doc::UpdateMidiViews(CView* pSender, int nHint, CObject* pHint)
{
    const ScoreDocumentAppHooks& hooks = GetScoreDocumentAppHooks();
    if (hooks.updateMidiViews)
        hooks.updateMidiViews(this, pSender, nHint, pHint);
}

void CBrevisto4Doc::DeleteContents() {}

void CBrevisto4Doc::RemoveConsoleProxyView()
{
    const ScoreDocumentCommandHooks& h = GetScoreDocumentCommandHooks();
    if (h.consoleProxyViewOf && h.removeConsoleProxyView && h.consoleProxyViewOf(this))
        h.removeConsoleProxyView(this);
}

void CBrevisto4Doc::OnChangedViewList()
{
    // The views are counted before the base call because the document may be gone after it. With
    // one view left, that view may be the console's proxy, which is removed so that it doesn't
    // keep the document open by itself.
    int nViews = 0;
    for (POSITION pos = GetFirstViewPosition(); pos; GetNextView(pos))
        ++nViews;
    // The framework may close and delete the document here: nothing of it
    // is read afterwards but through a check that it is still alive.
    std::weak_ptr<CBrevisto4Doc> alive = m_self;
    CDocument::OnChangedViewList();
    if (nViews == 1 && !alive.expired())
        RemoveConsoleProxyView();
}

void CBrevisto4Doc::OnCloseDocument()
{
    // Playback is rewound and the proxy view removed while the document still exists; the base
    // call below deletes it.
    OnRewind();
    RemoveConsoleProxyView();
    // The framework deletes the document: nothing of it is touched after.
    CDocument::OnCloseDocument();
    const ScoreDocumentAppHooks& hooks = GetScoreDocumentAppHooks();
    // Asked after the base call, so that the document just closed is no longer counted. Only the
    // global hooks are used here, no members.
    if (hooks.countDocuments && hooks.lastScoreDocumentClosed && hooks.countDocuments(1) == 0)
        hooks.lastScoreDocumentClosed();
}

BOOL CBrevisto4Doc::SaveModified()
{
    return CDocument::SaveModified();
}

// ---- helpers --------------------------------------------------------------------------------

void CBrevisto4Doc::ClearRecordState()
{
    m_pRecordView = nullptr;
    m_pRecordView2 = nullptr;
    m_nRecordChannel = 0;
    m_bStepTime = false;
    m_bNewTrack = false;
}

void CBrevisto4Doc::AttachNewMidi()
{
    // Needs a score and never replaces an existing MIDI model, so loaders can call it without
    // checking first. The new model is bound to the document before it is attached to the score.
    if (!m_pScore || m_pMidi)
        return;
    m_pMidi = new CMidi();
    m_pMidi->ResetForDocument(this);
    m_pMidi->AttachToScore(m_pScore);
    ClearRecordState();
}

void CBrevisto4Doc::StoreFolder(UINT nSetting, const CString& strPath)
{
    scoredoc_detail::setSettingString(nSetting, scoredoc_detail::folderWithSlash(strPath));
}

CString CBrevisto4Doc::GetExportPath(const CString& strPath, const CString& strExtension) const
{
    CString strResult = strPath;
    if (strResult.IsEmpty() && m_pScore) {
        strResult = scoredoc_detail::settingString(kSettingScoreFolder);
        if (!strResult.IsEmpty() && strResult.Right(1) != "/")
            strResult += "/";
        const CString& strTitle = m_pScore->GetTitle();
        // The extension is added only to be cut off again below, which protects dots in the title.
        // A title "Op. 9" in "/scores" becomes "/scores/Op. 9.enf" and then "/scores/Op. 9";
        // without the added part the cut would leave "/scores/Op".
        strResult += strTitle.IsEmpty() ? scoredoc_detail::loadString(kIdsUnnamedEnf) : strTitle;
        strResult += ".";
        strResult += strExtension;
    }
    // The extension is cut only inside the file name.
    const int nSlash = strResult.ReverseFind('/');
    const int nDot = strResult.ReverseFind('.');
    if (nDot >= 0 && nDot > nSlash)
        strResult = strResult.Left(nDot);
    return strResult;
}

CView* CBrevisto4Doc::OpenView(int nIndex, CMidiPart* pPart, CMidiTrack* pTrack)
{
    const ScoreDocumentAppHooks& hooks = GetScoreDocumentAppHooks();
    return hooks.openMidiView ? hooks.openMidiView(this, nIndex, pPart, pTrack) : nullptr;
}

int CBrevisto4Doc::CreateEmptyMidi(bool bOpenView)
{
    // An existing model is kept as it is. The notifications and the clearing of the launch flags
    // below happen in either case, and the result is always 1.
    if (!m_pMidi) {
        m_pMidi = new CMidi();
        m_pMidi->ResetForDocument(this);
        CMidiPart* pPart = m_pMidi->InsertNewPart(0);
        CMidiTrack* pTrack = nullptr;
        if (pPart) {
            pTrack = new CMidiTrack(m_pMidi->NextObjectId(), pPart, false);
            // Position 1 is tried first, then the end of the part. The part owns the track once
            // either call succeeds; if both refuse, it is still ours and must be deleted.
            if (!pPart->InsertTrack(1, pTrack) && !pPart->AppendTrack(pTrack)) {
                delete pTrack;
                pTrack = nullptr;
            }
            pPart->AppendNewSystem(true);
        }
        if (bOpenView && pPart && pTrack) {
            m_pRecordView = OpenView(0, pPart, pTrack);
            m_pRecordView2 = nullptr;
        }
    }
    const ScoreDocumentCommandHooks& h = GetScoreDocumentCommandHooks();
    if (h.notifyMiniConsole)
        h.notifyMiniConsole(this, kHintRecordState);
    MidiConsoleNotifier::Notify(this, kHintRecordState, 0);
    scoredoc_detail::clearLaunchFlags(kLaunchNewMidi | kLaunchNewMidiWithView);
    return 1;
}

bool CBrevisto4Doc::WriteRecoveryFile(const CString& strPath)
{
    if (!m_pScore)
        return false;
    // Unlike a normal save, this leaves the path, the modified flag and the stored folder alone,
    // so an autosave doesn't make the document look saved. A document without a score writes
    // nothing.
    EnfStreamWriter writer(strPath);
    if (!m_pScore->WriteEnf(writer))
        return false;
    return writer.SaveToFile();
}

void CBrevisto4Doc::OnViewTimer(UINT nTimerId)
{
    if (nTimerId == scoredoc_detail::kAutosaveTimer)
        m_autosave.OnTimerTick();
}

void CBrevisto4Doc::ApplyPlaybackSetup(bool bVstOpen)
{
    if (m_pInstruments)
        m_pInstruments->MarkAllForAllocation();
    if (m_pMidi)
        m_pMidi->SetFixedChannels(bVstOpen);
}

void CBrevisto4Doc::SetChildFrameTitleSuffix(CView* pView, const CString& strText)
{
    if (!pView)
        return;
    auto* pFrame = dynamic_cast<CChildFrame*>(pView->GetParentFrame());
    if (!pFrame)
        return;
    // A text "Piano" becomes " : Piano"; an empty text removes the suffix, separator included.
    pFrame->m_strTitleSuffix = strText.IsEmpty() ? CString() : CString(" : ") + strText;
    pFrame->OnUpdateFrameTitle(TRUE);
}

// ---- new documents --------------------------------------------------------------------------

BOOL CBrevisto4Doc::OnNewDocument()
{
    using namespace scoredoc_detail;
    ReadyScope ready(m_bReady);
    if (!CDocument::OnNewDocument())
        return FALSE;
    if (!m_pInstruments)
        m_pInstruments = new MidiInstrumentList(this);
    // The transaction works with this document's undo history and id counter. An existing one is
    // kept, and the open routines repeat this test because they don't pass through here.
    if (!m_pTransaction)
        m_pTransaction = new EditTransaction(this, &m_history, &m_nIdCounter);

    const ScoreDocumentAppHooks& hooks = GetScoreDocumentAppHooks();
    // The flags are read once and tested in a fixed order, so the first matching branch wins when
    // several bits are set. The copy also keeps bits that a branch clears on its way.
    const DWORD dwFlags = launchFlags();
    BOOL bResult = FALSE;
    if (dwFlags & kLaunchBeginRecognition) {
        clearLaunchFlags(kLaunchBeginRecognition);
        const bool bRecognised = StartRecognition() != 0;
        // Recognised music has no file of its own yet, so the first save has to ask for a name.
        m_bForceSaveAs = true;
        // The hook clears the mask's bits and then sets the others: a mode of 0x400000 becomes
        // 0x800000.
        if (hooks.setPaletteMode)
            hooks.setPaletteMode(kPaletteRecognised | kPaletteEditing, kPaletteRecognised);
        if (!bRecognised)
            return FALSE;
        m_bMadeByRecognition = true;
        if (IPropertiesOwner* pApp = app())
            pApp->SetSettingInt(kSettingRecognitionRuns, pApp->GetSettingInt(kSettingRecognitionRuns) + 1);
        bResult = TRUE;
    } else if (dwFlags & (kLaunchNoContent | kLaunchNoContent2)) {
        return FALSE;
    } else if (dwFlags & kLaunchRecoveryFile) {
        // The recovered score opens as a document of its own. This one only carries the launch
        // flag, so the branch returns FALSE whether or not the file opens.
        const CString strPath = GetPendingRecoveryPath();
        CDocument* pOpened = hooks.openDocumentFile ? hooks.openDocumentFile(strPath) : nullptr;
        if (pOpened) {
            // The stored path only: the title keeps the recovery file's name.
            pOpened->m_strPathName.Empty();
            // Marked as modified because the recovery file is about to be deleted, so closing must
            // offer to save. The emptied path sends a plain Save to Save As.
            pOpened->SetModifiedFlag(TRUE);
            // Cleared only after the file is open, since OnOpenDocument reads the flag to mark the
            // document as retrieved.
            clearLaunchFlags(kLaunchRecoveryFile);
        } else {
            clearLaunchFlags(kLaunchRecoveryFile);
            // A file that doesn't open passes the turn to the next one. The call is posted because
            // this code runs inside RecoverNextAutosaveFile, which still has to delete the current
            // file.
            PostRecoverNext();
        }
        return FALSE;
    } else if (dwFlags & kLaunchNewMidi) {
        CreateEmptyMidi((dwFlags & kLaunchNewMidiWithView) != 0);
        bResult = TRUE;
    } else if (dwFlags & kLaunchNewMidiWithDrums) {
        NewFromDrumStyle();
        return TRUE;
    } else {
        bResult = NewFromDialog();
    }
    // Covers scores from recognition and from the dialog; a document that already has a MIDI model
    // keeps it.
    if (bResult && m_pScore && !m_pMidi)
        AttachNewMidi();
    return bResult;
}

void CBrevisto4Doc::NewFromDrumStyle()
{
    using namespace scoredoc_detail;
    setLaunchFlags(launchFlags() | kLaunchNewMidi);
    CreateEmptyMidi(false);
    clearLaunchFlags(kLaunchNewMidi | kLaunchNewMidiWithDrums);
    if (const ApplicationDrumStyleHook& hook = drumStyleHook()) {
        if (const CDrumData* pStyle = hook())
            m_drumStyle = *pStyle;
    }
    CMidiPart* pPart = m_pMidi && m_pMidi->GetPartCount() > 0 ? m_pMidi->GetPart(0) : nullptr;
    if (pPart) {
        // Grows the part to the length of the style: with one system present and a style of 4
        // measures, three are appended. A refused append ends the loop.
        while (pPart->GetSystemCount() < m_drumStyle.GetMeasures() && pPart->AppendNewSystem(true)) {
        }
        for (int i = 0; i < pPart->GetSystemCount(); ++i) {
            if (CMidiSystem* pSystem = pPart->GetSystem(i))
                pSystem->SetTimeSignature(m_drumStyle.GetBeats(), 4, 120, 8);
        }
        // Track 1 shows the pattern, its measure k the pattern measure k.
        if (pPart->GetTrackCount() > 1) {
            CDrumData pattern = m_drumStyle;
            // Changed in a copy, so the document's own drum style keeps its first measure.
            pattern.firstMeasure = 0;
            for (CMidiMeasure* pMeasure = pPart->GetTrack(1)->GetMeasure(0); pMeasure; pMeasure = pMeasure->GetNext())
                pMeasure->FillFromDrumPattern(pattern);
        }
    }
    clearLaunchFlags(kLaunchNewScoreWithDrums);
}

BOOL CBrevisto4Doc::NewFromDialog()
{
    using namespace scoredoc_detail;
    const NewScoreDialog& dialog = GetNewScoreDialog();
    NewScoreRequest request;
    // A missing dialog counts as Cancel.
    if (!dialog || !dialog(request))
        return FALSE;
    SystemTemplateLibrary library;
    library.Load();
    auto* pScore = new CScore();
    pScore->SetDocument(this);
    m_pScore = pScore;
    if (!pScore->CreateFromTemplate(this, request.format, request.choices, request.systemTemplate, request.formats,
                                    library)) {
        // The member already points to the score while it is being built. It must be cleared on
        // failure, or the destructor would delete the same score again.
        m_pScore = nullptr;
        delete pScore;
        return FALSE;
    }
    ResetAllToDefaults();
    LoadAllFromRegistry();
    if (CETextStyleMgr* pStyles = pScore->GetTextStyleMgr())
        pStyles->SetDefaults();
    const ScoreDocumentAppHooks& hooks = GetScoreDocumentAppHooks();
    if (hooks.setPaletteMode) {
        // Mask 0 only adds bits; the second call then drops 0x400000. Starting from a mode of
        // 0x400000, the first call gives 0xF0BF58 and the second 0xB0BF58.
        hooks.setPaletteMode(0, kPaletteNewScore);
        hooks.setPaletteMode(kPaletteEditing, kPaletteNewScoreSecond);
    }
    return TRUE;
}

BOOL CBrevisto4Doc::InitFromScore(CBrevisto4Doc* pSource, int nPart)
{
    scoredoc_detail::ReadyScope ready(m_bReady);
    // The target must not have a score yet, since the clone below would overwrite the pointer
    // without deleting the old one.
    if (!pSource || !pSource->m_pScore || m_pScore)
        return FALSE;
    CPart* pPart = nullptr;
    // A negative number leaves the part null, which asks for the whole score; a number without a
    // part is refused.
    if (nPart >= 0) {
        pPart = pSource->m_pScore->GetPart(nPart);
        if (!pPart)
            return FALSE;
    }
    if (!m_pInstruments)
        m_pInstruments = new MidiInstrumentList(this);
    m_pScore = pSource->m_pScore->CloneScore(this, pPart);
    if (!m_pScore)
        return FALSE;
    {
        // The properties travel through a stream in memory, written by the source and read back
        // with this document as the owner, so no property has to be copied by name.
        EnfStreamWriter writer;
        pSource->WriteProperties(writer);
        std::unique_ptr<EnfStreamReader> pReader = EnfStreamReader::FromWriter(writer, this);
        if (pReader)
            ReadProperties(*pReader);
    }
    AttachNewMidi();
    if (!m_pTransaction)
        m_pTransaction = new EditTransaction(this, &m_history, &m_nIdCounter);
    // Calls the base class directly. This class's own OnNewDocument would act on the launch flags
    // and could open the New Score dialog over the cloned score.
    return CDocument::OnNewDocument();
}

// ---- opening --------------------------------------------------------------------------------

BOOL CBrevisto4Doc::OnOpenDocument(LPCSTR lpszPathName)
{
    using namespace scoredoc_detail;
    ReadyScope ready(m_bReady);
    if (!lpszPathName)
        return FALSE;
    const CString strPath(lpszPathName);
    const CString strExt = extensionOf(strPath);
    // A MIDI file without its reader is refused before anything is read.
    if ((strExt == "mid" || strExt == "midi" || strExt == "rmi") && !GetMidiFileReaderFactory())
        return ReportUnreadableFile(lpszPathName);
    if (!CDocument::OnOpenDocument(lpszPathName))
        return FALSE;
    const ScoreDocumentAppHooks& hooks = GetScoreDocumentAppHooks();
    if (hooks.showDocumentView)
        hooks.showDocumentView(this);
    if (!m_pInstruments)
        m_pInstruments = new MidiInstrumentList(this);
    // The flag is still set at this point when the recovery branch of OnNewDocument opened the
    // file.
    if (launchFlags() & kLaunchRecoveryFile)
        m_bRetrieved = true;

    if (strExt == "mid" || strExt == "midi" || strExt == "rmi")
        return OpenMidiFile(strPath);
    if (strExt == "enf")
        return OpenEnfFile(strPath);
    // ".musicxml" is the format's own extension for uncompressed files.
    if (strExt == "xml" || strExt == "musicxml")
        return OpenMusicXmlFile(strPath);
    return FALSE;
}

BOOL CBrevisto4Doc::OpenMidiFile(const CString& strPath)
{
    using namespace scoredoc_detail;
    // The factory must be registered, which OnOpenDocument has checked; calling an empty
    // std::function throws.
    std::unique_ptr<IMidiFileReader> pReader = GetMidiFileReaderFactory()(strPath);
    if (!m_pTransaction)
        m_pTransaction = new EditTransaction(this, &m_history, &m_nIdCounter);
    delete m_pMidi;
    m_pMidi = new CMidi();
    m_pMidi->ResetForDocument(this);
    if (pReader && pReader->Read(*m_pMidi)) {
        ClearRecordState();
        // The playback controls are set up only when the document already has a view.
        if (GetFirstViewPosition()) {
            const ScoreDocumentCommandHooks& h = GetScoreDocumentCommandHooks();
            if (h.updatePlaybackRangeControls)
                h.updatePlaybackRangeControls(m_pMidi);
            OnPlaybackConsole();
        }
        return TRUE;
    }
    CString strText = pReader ? pReader->GetErrorText() : CString();
    if (strText.IsEmpty())
        strText = loadString(kIdsMidiOpenError);
    CString strPosition;
    // The offset is appended to whichever text was chosen, the reader's own or the general one,
    // and is 0 when no reader could be made.
    strPosition.Format(loadString(kIdsMidiErrorPosition), pReader ? pReader->GetErrorOffset() : 0);
    strText += strPosition;
    MessageBoxA(nullptr, strText.GetString(), loadString(kIdsMidiFileCaption).GetString(), kMbStop);
    return FALSE;
}

BOOL CBrevisto4Doc::OpenEnfFile(const CString& strPath)
{
    using namespace scoredoc_detail;
    if (!m_pTransaction)
        m_pTransaction = new EditTransaction(this, &m_history, &m_nIdCounter);
    delete m_pScore;
    m_pScore = new CScore();
    m_pScore->SetDocument(this);
    EnfStreamReader reader(strPath, this);
    // The file is loaded before the score is parsed from it, and a failed load skips the parsing.
    // Nothing is remembered about the path until both have succeeded.
    if (!reader.LoadFile() || !m_pScore->OpenEnf(this, reader))
        return FALSE;
    setSettingString(kSettingLastScorePath, strPath);
    // A quiet launch skips the check, which may put up a dialog.
    if (!(launchFlags() & kLaunchQuiet))
        CheckPageImages();
    AttachNewMidi();
    // The layouts are updated with the MIDI model already attached, and the updates queued in that
    // model are flushed afterwards.
    m_pScore->UpdateAllLayouts();
    if (m_pMidi)
        m_pMidi->FlushPendingUpdates(true);
    const ScoreDocumentAppHooks& hooks = GetScoreDocumentAppHooks();
    if (hooks.notifyViewActivated)
        hooks.notifyViewActivated(1, 0);
    StoreFolder(kSettingScoreFolder, strPath);
    ClearRecordState();
    return TRUE;
}

void CBrevisto4Doc::CheckPageImages()
{
    using namespace scoredoc_detail;
    if (!m_pScore || !m_pScore->HasPageImages() || m_pScore->AllPageImagesFound())
        return;
    const ImageAssociateNotFoundDialog& dialog = GetImageAssociateNotFoundDialog();
    // No choice has this value, so a dialog that returns IDOK without setting one leads to neither
    // action.
    int nChoice = -1;
    if (!dialog || dialog(this, nChoice) != IDOK)
        return;
    if (nChoice == 0) {
        const CString strProgress = loadString(kIdsSearchingImages);
        CScore* pScore = m_pScore;
        const bool bFound =
            RunScoreProgressJob(strProgress, [pScore](IScoreProgress* pProgress) {
                bool bAll = true;
                if (pProgress)
                    pProgress->BeginSubRange(std::max(1, pScore->GetPartCount()));
                for (int i = 0; i < pScore->GetPartCount(); ++i) {
                    // Cancelling gives the same result as a failed search, so the message below
                    // appears then too.
                    if (pProgress && pProgress->IsCancelled())
                        return false;
                    CPart* pPart = pScore->GetPart(i);
                    // One miss doesn't stop the loop: the remaining parts are still searched, and
                    // the final result is true only if none failed.
                    if (pPart && !pPart->GetPageImages().FindMissing(nullptr))
                        bAll = false;
                    if (pProgress)
                        pProgress->Step(1);
                }
                if (pProgress)
                    pProgress->EndSubRange();
                return bAll;
            });
        if (!bFound) {
            AfxMessageBox(loadString(kIdsSearchFailed).GetString(), 48);
        }
    } else if (nChoice == 1) {
        // Posted rather than sent, so the command is handled after the opening has returned to the
        // message loop.
        if (CWnd* pMain = AfxGetMainWnd())
            pMain->PostMessage(273, 32814);
    }
}

BOOL CBrevisto4Doc::OpenMusicXmlFile(const CString& strPath)
{
    using namespace scoredoc_detail;
    if (!m_pTransaction)
        m_pTransaction = new EditTransaction(this, &m_history, &m_nIdCounter);
    delete m_pScore;
    m_pScore = new CScore();
    m_pScore->SetDocument(this);
    // The importer fills a score that already belongs to this document. The last score path and
    // score folder stay unchanged, unlike after opening an ENF file.
    if (!m_pScore->ImportMusicXml(this, strPath))
        return FALSE;
    AttachNewMidi();
    const ScoreDocumentAppHooks& hooks = GetScoreDocumentAppHooks();
    if (hooks.notifyViewActivated)
        hooks.notifyViewActivated(1, 0);
    ClearRecordState();
    return TRUE;
}

// ---- saving ---------------------------------------------------------------------------------

bool CBrevisto4Doc::WriteEnf(const CString& strPath)
{
    if (!m_pScore)
        return false;
    EnfStreamWriter writer(strPath);
    // The file is saved only when the whole score went into the writer without failure.
    return m_pScore->WriteEnf(writer) && writer.SaveToFile();
}

BOOL CBrevisto4Doc::OnSaveDocument(LPCSTR lpszPathName)
{
    using namespace scoredoc_detail;
    if (!lpszPathName)
        return FALSE;
    const CString strPath(lpszPathName);
    // A score takes precedence over the MIDI model, so a document with both is saved as ENF
    // whatever extension the path has.
    if (HasOwnScore()) {
        if (!WriteEnf(strPath))
            return FALSE;
        SetPathName(lpszPathName, TRUE);
        StoreFolder(kSettingScoreFolder, strPath);
        return TRUE;
    }
    if (HasOwnMidi()) {
        // Format 1 stays format 1; any other format is saved as type 0.
        const int nType = m_pMidi->GetFileFormat() == 1 ? kSaveTypeMidi1 : kSaveTypeMidi0;
        // A failed write is reported by SaveAs and leaves everything as it was.
        return SaveAs(strPath, nType, false) ? TRUE : FALSE;
    }
    return FALSE;
}

void CBrevisto4Doc::OnFileSave()
{
    const CString strPath = GetPathName();
    // A document without a path, or one that must be named first, goes to Save As even if it has a
    // score.
    if (strPath.IsEmpty() || m_bForceSaveAs) {
        OnFileSaveAs();
        return;
    }
    if (HasOwnScore())
        SaveAs(strPath, kSaveTypeEnf, false);
    else if (m_pMidi)
        SaveAs(strPath, m_pMidi->GetFileFormat() == 1 ? kSaveTypeMidi1 : kSaveTypeMidi0, false);
}

void CBrevisto4Doc::OnFileSaveAs()
{
    using namespace scoredoc_detail;
    // The extension passed here is cut off again, so the dialog gets a name without one and the
    // chosen filter decides the type.
    const CString strDefault = GetExportPath(GetPathName(), "enf");
    const bool bScore = HasOwnScore();
    const DWORD dwFilters = bScore ? (kFilterEnf | kFilterMidi0 | kFilterMidi1) : (kFilterMidi0 | kFilterMidi1);
    DWORD dwChosen = 0;
    const QString chosen =
        ShowSaveAsDialog(dwFilters, bScore ? kFilterEnf : kFilterMidi0, strDefault.ToQString(), &dwChosen);
    if (chosen.isEmpty())
        return;
    // Without a recognised MIDI filter a score is saved as ENF. A document without its own score
    // can't be, so it falls back to MIDI type 0.
    int nType = kSaveTypeEnf;
    if (dwChosen == kFilterMidi0)
        nType = kSaveTypeMidi0;
    else if (dwChosen == kFilterMidi1)
        nType = kSaveTypeMidi1;
    else if (!bScore)
        nType = kSaveTypeMidi0;
    // Only a write that succeeded ends the forced Save As.
    if (SaveAs(CString(chosen), nType, false))
        m_bForceSaveAs = false;
}

bool CBrevisto4Doc::SaveAs(const CString& strPath, int nType, bool bSilent)
{
    using namespace scoredoc_detail;
    ReadyScope ready(m_bReady);
    if (nType == kSaveTypeEnf) {
        if (!WriteEnf(strPath))
            return false;
        // The modified flag, the path and the settings change only after a successful write.
        SetModifiedFlag(FALSE);
        // FALSE leaves the recent-file list alone here, since the path is added to it explicitly
        // below.
        SetPathName(strPath.GetString(), FALSE);
        setSettingString(kSettingLastScorePath, strPath);
        if (CWinApp* pApp = AfxGetApp())
            pApp->AddToRecentFileList(strPath.GetString());
        StoreFolder(kSettingScoreFolder, strPath);
        return true;
    }
    if (nType == kSaveTypeMidi0 || nType == kSaveTypeMidi1)
        return SaveAsMidi(strPath, nType, bSilent);
    MessageBoxA(nullptr, "Not Implemented!", "", 0);
    return false;
}

bool CBrevisto4Doc::SaveAsMidi(const CString& strPath, int nType, bool bSilent)
{
    using namespace scoredoc_detail;
    if (!m_pMidi)
        return false;
    IPropertiesOwner* pApp = app();
    // 0 removes the articulations and any other value leaves them in, which is also the choice
    // when there is no application object.
    int nArticulations = pApp ? pApp->GetOptionInt(kOptionMidiArticulations) : 1;
    bool bNotationForm = false;
    // The question makes sense only for a model tied to a score; a plain MIDI document is written
    // with its played times.
    if (m_pMidi->GetScorePartner()) {
        if (!bSilent && pApp && pApp->GetOptionBool(kOptionAskMidiFormat)) {
            CCheckedMessageBox box;
            const INT_PTR nAnswer = box.ShowWithButtons(CMB_PRODUCT_TITLE_ID, kIdsArticulationQuestion,
                                                        kIdsDoNotShowAgain, kIdsRemoveArticulations,
                                                        kIdsLeaveArticulations, 0, kMbYesNoQuestion, 0,
                                                        nArticulations == 0 ? 1 : 2);
            // Any answer but Yes leaves the articulations in. The answer is stored even if the
            // question stays enabled, so it shapes the next prompt.
            nArticulations = nAnswer == kIdYes ? 0 : 1;
            pApp->SetOptionInt(kOptionMidiArticulations, nArticulations);
            if (box.m_nCheck)
                pApp->SetOptionBool(kOptionAskMidiFormat, FALSE);
        }
        // A silent save ignores the stored option and uses played times.
        bNotationForm = !bSilent && nArticulations == 0;
    }
    // The writer takes the format from the model, so it is changed just for the call and restored
    // whether or not the write succeeds. Exporting a format 1 document as type 0 sets 0 for the
    // write and then 1 again.
    const int nSavedFormat = m_pMidi->GetFileFormat();
    m_pMidi->SetFileFormat(nType == kSaveTypeMidi0 ? 0 : 1);
    const MidiFileWriterHook& writer = GetMidiFileWriter();
    // A missing writer counts as a failed write and is reported the same way.
    const bool bWritten = writer && writer(*m_pMidi, bNotationForm, strPath);
    m_pMidi->SetFileFormat(nSavedFormat);
    if (!bWritten) {
        reportMidiWriteFailure(strPath);
        return false;
    }
    if (!(launchFlags() & kLaunchQuiet)) {
        if (CWinApp* pWinApp = AfxGetApp())
            pWinApp->AddToRecentFileList(strPath.GetString());
    }
    // For a document with its own score this is an export: its path and modified flag still belong
    // to the ENF file.
    if (!HasOwnScore()) {
        SetModifiedFlag(FALSE);
        SetPathName(strPath.GetString(), FALSE);
    }
    StoreFolder(kSettingMidiFolder, strPath);
    return true;
}

void CBrevisto4Doc::TakeScore(CScore* pScore)
{
    // The document takes ownership of the score. Handing in the one it already holds must do
    // nothing, or the deletion below would destroy it. A null pointer just drops the current
    // score.
    if (pScore == m_pScore)
        return;
    delete m_pScore;
    m_pScore = pScore;
    if (m_pScore)
        m_pScore->SetDocument(this);
    if (!m_pTransaction)
        m_pTransaction = new EditTransaction(this, &m_history, &m_nIdCounter);
}

} // namespace bv
