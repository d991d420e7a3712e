// CBrevisto4Doc: the document behind the score template and the four MIDI
// templates. It holds a score with its MIDI model, or a MIDI model alone,
// and owns the undo history, the object-id counter, the edit transaction,
// the document properties and the autosave state. Files are opened by their
// extension (ENF, Standard MIDI File, MusicXML) and saved by save type.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"
#include "Document/Document.h"
#include "IO/Document/Autosave.h"
#include "MIDI/DrumData.h"
#include "MIDI/MidiSeams.h"
#include "Recognition/Job/RecogJob.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Operation.h"
#include "Score/Model/Properties.h"

#include <climits>
#include <functional>
#include <memory>
#include <vector>

namespace bv {

class CMidi;
class CMidiPart;
class CMidiTrack;
class CScore;
class CView;
class EditTransaction;
class MidiInstrumentList;
class CRecogList;
class CCmdUI;
class BVQtActionManager;
class IRecogWorkerProgress;

// Save types.
inline constexpr int kSaveTypeEnf = 0;
inline constexpr int kSaveTypeMidi0 = 1;
inline constexpr int kSaveTypeMidi1 = 2;

// Settings and options of opening and saving.
inline constexpr UINT kSettingLastScorePath = 265;
inline constexpr UINT kSettingScoreFolder = 266;
inline constexpr UINT kSettingMidiFolder = 267;
inline constexpr UINT kSettingRecognitionRuns = 144;
inline constexpr UINT kOptionMidiArticulations = 1442;
inline constexpr UINT kOptionAskMidiFormat = 1443;

// String ids.
inline constexpr UINT kIdsUnnamedEnf = 63527;
inline constexpr UINT kIdsMidiOpenError = 313;
inline constexpr UINT kIdsMidiFileCaption = 314;
inline constexpr UINT kIdsMidiErrorPosition = 315;
inline constexpr UINT kIdsMidiWriteFailed = 317;
inline constexpr UINT kIdsSearchingImages = 318;
inline constexpr UINT kIdsSearchFailed = 319;
inline constexpr UINT kIdsArticulationQuestion = 303;
inline constexpr UINT kIdsRemoveArticulations = 304;
inline constexpr UINT kIdsLeaveArticulations = 305;
inline constexpr UINT kIdsDoNotShowAgain = 30;
inline constexpr UINT kIdsRetrieveQuestion = 36;
inline constexpr UINT kIdsProductTitle = 0xE000;

class CBrevisto4Doc : public CDocument, public IPropertiesOwner, public IMidiDocument
{
    DECLARE_DYNCREATE(CBrevisto4Doc)

public:
    CBrevisto4Doc();
    ~CBrevisto4Doc() override;

    // --- CDocument ---
    void OnChangedViewList() override;
    // Empty: the document never clears its contents this way.
    void DeleteContents() override;
    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCSTR lpszPathName) override;
    BOOL OnSaveDocument(LPCSTR lpszPathName) override;
    void OnCloseDocument() override;
    BOOL SaveModified() override;
    void OnFileSave() override;
    void OnFileSaveAs() override;

    // --- document commands (ScoreDocumentCommands.cpp) ---
    virtual void StartPlayback();
    virtual void StopPlayback();
    virtual void OnStop();
    virtual void OnRewind();
    virtual void OnPlayPause();
    virtual void OnPlaybackConsole();
    virtual void OnRecord();
    virtual void OnUpdateRecord(CCmdUI*);
    virtual void OnRecordNewTrack();
    virtual void OnUpdateRecordNewTrack(CCmdUI*);
    virtual void FinishRecording();
    virtual void OnStepTimeRecording();
    virtual void OnUpdateStepTimeRecording(CCmdUI*);
    virtual void OnExternalTimer();
    virtual void OnSynchroStart();
    virtual void OnRecordMetronome();
    virtual void OnMetronomeSettings();
    virtual void OnCreateDrumTrack();
    virtual void OnEmptyHandler1();
    virtual void OnDefaultTempo();
    virtual void OnEmptySlot();
    virtual void OnUpdateMidiCommand(CCmdUI*);
    virtual void OnUpdatePlaybackConsole(CCmdUI*);
    virtual void OnPlayRange();
    virtual void OnOpenOverview();
    virtual void OnKaraokeView();
    virtual void OnUpdateKaraokeView(CCmdUI*);
    virtual void OnOpenPianoRoll();
    virtual void OnOpenEventList();
    virtual void OnNewMidiView();
    virtual void OnUpdateExternalTimer(CCmdUI*);
    virtual void OnUpdateSynchroStart(CCmdUI*);
    virtual void OnUpdateRecordMetronome(CCmdUI*);
    virtual void OnUpdateCreateDrumTrack(CCmdUI*);
    virtual void OnRandomizer();
    virtual void OnUpdateRandomizer(CCmdUI*);
    virtual void OnSwing();
    virtual void OnUpdateSwing(CCmdUI*);

    // Registers the commands with the process's action registry (once).
    static void RegisterCommands();
    // The same rows and shortcuts on a given registry.
    static void RegisterCommandsWith(BVQtActionManager* pManager);
    // Swing and randomizer styles from the document options.
    void ApplyPlaybackStyles();
    // Switches the document option of a playback style and applies the styles.
    void TogglePlaybackStyle(UINT nOption);
    void StartRecordingPlayback(CMidiTrack* pTrack, UINT nChannel, CMidiTrack* pTrack2, UINT nChannel2,
                                UINT nRecordChannel);
    // Shows the MIDI console for this document (never closing it); without
    // the flag a later toggle is posted when the console exists.
    void ShowMidiConsole(bool bShow);
    CView* GetRecordView() const { return m_pRecordView; }
    // The view that records on Play (the piano roll's record command).
    void SetRecordView(CView* pView) { m_pRecordView = pView; }
    void ClearRecordView() { m_pRecordView = nullptr; }
    CView* GetSecondRecordView() const { return m_pRecordView2; }
    bool IsStepTimeRecording() const { return m_bStepTime; }
    bool IsNewTrackRecording() const { return m_bNewTrack; }

    // --- recognition start (ScoreDocumentRecognition.cpp) ---
    int StartRecognition();
    CRecogList* BuildRecognitionList();

    // --- IMidiDocument ---
    CDocument* GetFrameworkDocument() override { return this; }
    CMidi* GetMidi() override { return m_pMidi; }
    UINT* GetObjectIdCounter() override { return &m_nIdCounter; }
    EditTransaction* GetTransaction() override { return m_pTransaction; }
    MidiInstrumentList* GetInstrumentList() override { return m_pInstruments; }
    void UpdateMidiViews(int nHint, CObject* pHint) override;
    bool HasTrackView() override { return m_pRecordView != nullptr; }

    // --- ownership ---
    CScore* GetScore() const { return m_pScore; }
    bool HasOwnScore() const;
    bool HasOwnMidi() const;
    // The busy flag or the application's.
    bool IsBusy() const;
    void SetBusy(bool bBusy) { m_bBusy = bBusy; }
    OperationHistory& GetHistory() { return m_history; }
    AutosaveManager& GetAutosave() { return m_autosave; }
    std::weak_ptr<CBrevisto4Doc> GetWeakHandle() const { return m_self; }

    // A default name for save and export dialogs (see the .cpp).
    CString GetExportPath(const CString& strPath, const CString& strExtension) const;
    // Fills a freshly created document from one part of another (every part
    // for a negative index).
    virtual BOOL InitFromScore(CBrevisto4Doc* pSource, int nPart);
    // Takes a score built elsewhere (the clipboard's, or one made in code):
    // an earlier score of the document is deleted, the score's document
    // becomes this one, and the document gets its edit transaction.
    void TakeScore(CScore* pScore);
    // A new frame of the index-th MIDI view template (0 piano roll, 1 event
    // list, 2 overview, 3 karaoke); its view, or null.
    CView* OpenView(int nIndex, CMidiPart* pPart, CMidiTrack* pTrack);
    // A MIDI model with one part, track and system when there is none; 1.
    int CreateEmptyMidi(bool bOpenView);
    bool WriteRecoveryFile(const CString& strPath);
    // Timer 1 of a score view: the autosave minute.
    void OnViewTimer(UINT nTimerId);
    // After the playback set-up changed.
    void ApplyPlaybackSetup(bool bVstOpen);
    // The child frame of the view shows " : " and the text after its title
    // (an empty text removes the suffix).
    static void SetChildFrameTitleSuffix(CView* pView, const CString& strText);
    // The hint to every MIDI view of the document but the sender.
    void UpdateMidiViews(CView* pSender, int nHint, CObject* pHint);
    // Writes the document by save type; silent: no articulation question.
    bool SaveAs(const CString& strPath, int nType, bool bSilent);

    // --- fields, in order ---
    bool m_bBusy = false;
    bool m_bForceSaveAs = false;
    bool m_bRetrieved = false;
    bool m_bReady = true;

    // Made by a recognition run; its after-recognition steps have run.
    bool m_bMadeByRecognition = false;
    bool m_bRecognitionReportDone = false;

    // Recognition summary (filled by the recognition job).
    using RecognitionStats = RecogSummary;
    RecognitionStats m_stats;
    CRecogList* m_pRecogList = nullptr;
    CDrumData m_drumStyle;

private:
    friend bool RecognitionJob(IRecogWorkerProgress* pProgress, CBrevisto4Doc* pDoc);

    void AttachNewMidi();
    void ClearRecordState();
    // Removes the MIDI console's proxy view when it belongs to this document.
    void RemoveConsoleProxyView();
    void StoreFolder(UINT nSetting, const CString& strPath);
    BOOL OpenMidiFile(const CString& strPath);
    BOOL OpenEnfFile(const CString& strPath);
    BOOL OpenMusicXmlFile(const CString& strPath);
    void CheckPageImages();
    BOOL NewFromDialog();
    void NewFromDrumStyle();
    bool WriteEnf(const CString& strPath);
    bool SaveAsMidi(const CString& strPath, int nType, bool bSilent);

    CScore* m_pScore = nullptr;
    CMidi* m_pMidi = nullptr;
    MidiInstrumentList* m_pInstruments = nullptr;
    OperationHistory m_history;
    UINT m_nIdCounter = 0;
    EditTransaction* m_pTransaction = nullptr;
    CView* m_pRecordView = nullptr;
    CView* m_pRecordView2 = nullptr;
    UINT m_nRecordChannel = 0;
    bool m_bStepTime = false;
    bool m_bNewTrack = false;
    AutosaveManager m_autosave;
    std::shared_ptr<CBrevisto4Doc> m_self;
};

// Makes ":/SysTempl.dat" and ":/templates/" available (once).
void InitScoreDocumentResources();
// Registers the document with the score model's and the undo engine's
// document seams (once; a registration already in place stays).
void InstallScoreDocumentServices();
// The application's copy of the drum-pattern style for new documents; null
// without one.
using ApplicationDrumStyleHook = std::function<const CDrumData*()>;
ApplicationDrumStyleHook SetApplicationDrumStyleHook(ApplicationDrumStyleHook hook);

} // namespace bv
