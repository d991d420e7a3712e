// What every MIDI editor view shares: the interfaces through which frames,
// dialogs and other views talk to a MIDI view without knowing its class
// (CMidiView, CMidiPerPartView, CMidiPerTrackView), the two bases of the
// drawn views and of the form views, the hint with which the views of one
// document follow each other in time, the snap helpers, the deletion of one
// event and the clipboard commands of the per-track views.
#pragma once

#include "AfxObject.h"
#include "AfxTypes.h"
#include "ScrollView.h"
#include "UI/View/ScrView.h"

#include <functional>
#include <vector>

namespace bv {

class CBrevisto4Doc;
class CCmdUI;
class CMidi;
class CMidiClipboard;
class CMidiInstrument;
class CMidiMeasure;
class CMidiPart;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;
class CWnd;
class EditTransaction;

// View modes: notated times (the default) or played times.
constexpr int kMidiViewModePlayed = 0;
constexpr int kMidiViewModeNotated = 1;

// Commands every MIDI view base registers.
constexpr UINT kCmdMidiActualPlayback = 33216;
constexpr UINT kCmdMidiSynchronize = 22400;
constexpr UINT kCmdMidiSnapFirst = 22401;
constexpr UINT kCmdMidiSnapLast = 22410;
constexpr UINT kCmdMidiSelectRange = 22458;
// Application setting: all MIDI views of a document show the same time range.
constexpr UINT kSettingMidiSynchronize = 1444;
// View hint: follow a time (CSynchronizeHint).
constexpr int kMidiHintSynchronize = 11;

class CMidiView
{
public:
    CMidiView();
    virtual ~CMidiView();

    // The sequence of the view's document; null without one.
    virtual CMidi* GetMidi() = 0;
    // Forwards to the view's OnUpdate.
    virtual void Update(CView* pSender, LPARAM lHint, CObject* pHint) = 0;
    virtual void SetMode(int nMode);

    int GetMode() const { return m_nMode; }
    bool IsNotatedMode() const { return m_nMode == kMidiViewModeNotated; }

    // The snap grid in ticks; 1 without a sequence.
    int GetSnapTicks();
    // The time on the grid, or nOther when that lies strictly nearer.
    int SnapTime(int nTime, int nOther);
    bool IsEventShown(CMidiTrackEvent* pEvent);

    // The event dialog on the view's sequence (see EditMidiEventDialog).
    INT_PTR EditEvent(CMidiTrackEvent* pEvent, CWnd* pParent, EditTransaction* pTransaction, bool bOfferDelete);
    // Runs "File Settings" for the part and applies it in one group; the
    // key goes to the track's measure of the first system when a track is
    // given, else to every measure of it.
    void EditFileSettings(CMidiPart* pPart, CMidiTrack* pTrack);
    // Runs "Measure Properties" for the system and applies it in one
    // group: time signature, key (on the track's measure when a track is
    // given) and the tempo at the system's start.
    void EditSystemProperties(CMidiSystem* pSystem, CMidiTrack* pTrack);
    // A new view takes its part and track: a per-part view the given part,
    // else the track's, else part 0; a per-track view the track when one is
    // given. Then the view rebuilds (hint 0).
    void AttachPartAndTrack(CMidiPart* pPart, CMidiTrack* pTrack);

protected:
    int m_nMode = kMidiViewModeNotated;
};

class CMidiPerPartView
{
public:
    virtual ~CMidiPerPartView();
    virtual CMidiPart* GetPart() { return m_pPart; }
    virtual void SetPart(CMidiPart* pPart) = 0;

protected:
    CMidiPart* m_pPart = nullptr;
};

class CMidiPerTrackView
{
public:
    virtual ~CMidiPerTrackView();
    virtual CMidiTrack* GetTrack() { return m_pTrack; }
    virtual void SetTrack(CMidiTrack* pTrack) = 0;
    // Marks the track's range as copied and copies it to the MIDI clipboard.
    virtual bool CopySelection();
    // The voice given to inserted notes and program changes.
    virtual int GetVoice() { return 0; }
    // The instrument events inserted by the view get (the staff's of the
    // voice, else the channel's, made when needed); null without a track.
    CMidiInstrument* GetInstrument();

    // One "Cut" group each; failure cancels it.
    bool CutSelection();
    bool DeleteSelection();
    // One "Paste" group: one repetition at the time on the track's index.
    bool PasteAt(int nTime);
    // "Paste Special" into the track from the time, one "Paste" group;
    // cancelling the dialog changes nothing and answers true.
    bool PasteSpecial(int nTime, CView* pView);
    // "Velocity and Duration" on the track's selected notes, one group.
    bool EditVelocityDuration(CView* pView);

protected:
    CMidiTrack* m_pTrack = nullptr;
};

// View hint 11: follow the sender to a time of a part.
class CSynchronizeHint : public CObject
{
    DECLARE_DYNAMIC(CSynchronizeHint)

public:
    CSynchronizeHint(int nPart, int nTime);

    int m_nHint = kMidiHintSynchronize;
    // Negative: no position (receivers ignore the hint).
    int m_nTime;
    int m_nPart;
};

// The drawn MIDI views' base.
class CMidiScrView : public CScrView, public CMidiView
{
    DECLARE_DYNCREATE(CMidiScrView)

public:
    CMidiScrView();
    ~CMidiScrView() override;

    CBrevisto4Doc* GetDocument() const;
    CMidi* GetMidi() override;
    void Update(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;

    virtual void OnViewActualPlayback();
    virtual void OnUpdateViewActualPlayback(CCmdUI* pCmdUI);
    virtual void OnSnap(UINT nID);
    virtual void OnUpdateSnap(CCmdUI* pCmdUI, UINT nID);
    virtual void OnSynchronize();
    virtual void OnUpdateSynchronize(CCmdUI* pCmdUI);
    virtual void OnSelectRange();

    static void RegisterCommands();
};

// The form views' base (the event list).
class CMidiFormView : public CFormView, public CMidiView
{
    DECLARE_DYNAMIC(CMidiFormView)

public:
    explicit CMidiFormView(UINT nIDTemplate);
    ~CMidiFormView() override;

    CBrevisto4Doc* GetDocument() const;
    CMidi* GetMidi() override;
    void Update(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;

    virtual void OnViewActualPlayback();
    virtual void OnUpdateViewActualPlayback(CCmdUI* pCmdUI);
    virtual void OnSnap(UINT nID);
    virtual void OnUpdateSnap(CCmdUI* pCmdUI, UINT nID);
    virtual void OnSynchronize();
    virtual void OnUpdateSynchronize(CCmdUI* pCmdUI);
    virtual void OnSelectRange();

    static void RegisterCommands();
};

// Deletes one event in a "Delete midi event" group: the given open
// transaction is cancelled and reused, else the document's is taken
// (nothing without one). The document's views get hint 0.
void DeleteMidiEvent(CMidi* pMidi, CMidiTrackEvent* pEvent, EditTransaction* pTransaction);
// The event of the sequence with the id, or null.
CMidiTrackEvent* FindMidiEventById(CMidi* pMidi, int nId);

// The application's MIDI clipboard, which the views reach through the
// accessor the application registers (null without one).
using MidiClipboardAccessor = std::function<CMidiClipboard*()>;
MidiClipboardAccessor SetMidiClipboardAccessor(MidiClipboardAccessor accessor);
CMidiClipboard* GetAppMidiClipboard();

// After an edit of a track's notes inside pTransaction's open group: a
// staff-linked track transcribes the touched measures (the whole track when
// pTouched is null) and lays out its score part twice; an unlinked track
// re-applies its channels. Then the group ends and the views get hint 0.
void FinishTrackEdit(CMidiTrack* pTrack, EditTransaction* pTransaction, const std::vector<CMidiMeasure*>* pTouched);

// Hint 0 to every view of the sequence's document.
void UpdateMidiDocumentViews(CMidi* pMidi);

} // namespace bv
