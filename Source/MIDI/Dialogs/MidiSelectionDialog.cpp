/*
 * Selects a time span in chosen tracks and voices of a sequence. OnInitDialog fills the lists, the
 * handlers keep the span, the track list and the check boxes in step, and OnOK replaces the
 * sequence's selection and updates the views. Two handlers enforce the link between span and
 * tracks from opposite sides: SyncControls adapts the tracks to a changed span, OnTracksSelChanged
 * the span to changed tracks. Both, like the other code that sets controls, raise m_nQuiet so that
 * their own changes don't come back as user input.
 */
#include "MIDI/Dialogs/MidiSelectionDialog.h"

#include "MIDI/Dialogs/MidiDialogSupport.h"

#include "DataExchange.h"
#include "Document/Document.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiParams.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/Views/MidiView.h"
#include "Score/Model/Properties.h"
#include "WinApi/WindowFunctions.h"
#include "ui_CMidiSelectionDialog.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

namespace bv {

namespace midiseldlg_detail {

constexpr UINT kClicked = 0x0000;
constexpr UINT kSelChange = 0x0001;
constexpr UINT kBeep = 16;
constexpr LPARAM kHintRangeSelection = 10;
constexpr int kHide = 0;
constexpr int kShow = 5;

void EnsureControlMap()
{
    using D = CMidiSelectionDialog;
    mididlg::EnsureControlMap("CMidiSelectionDialog", {
                                                          {"checkBoxTracksAll", D::IDC_TRACKS_ALL, ControlKind::CBox},
                                                          {"listWidgetTracks", D::IDC_TRACKS, ControlKind::LBox},
                                                          {"btnAll", D::IDC_ALL, ControlKind::Bton},
                                                          {"checkBoxVoicesAll", D::IDC_VOICES_ALL, ControlKind::CBox},
                                                          {"listWidgetVoices", D::IDC_VOICES, ControlKind::LBox},
                                                          {"checkBoxFullTime", D::IDC_FULL_TIME, ControlKind::CBox},
                                                          {"lineEditTimeFrom", D::IDC_FROM, ControlKind::Edit},
                                                          {"scrollBarTimeFrom", D::IDC_FROM_BAR, ControlKind::Scrl},
                                                          {"lineEditTimeTo", D::IDC_TO, ControlKind::Edit},
                                                          {"scrollBarTimeTo", D::IDC_TO_BAR, ControlKind::Scrl},
                                                      });
}

// Gives 0 when there is no application object to ask.
DWORD ReadOptionDword(UINT nId)
{
    IPropertiesOwner* pOwner = GetGlobalApp();
    return pOwner ? pOwner->GetSettingDword(nId) : 0;
}

// Mutes the notifications for the length of a block. It counts instead of setting a flag because
// scopes nest: SyncControls raises the counter to 1, SelectAllTracks inside it to 2, and leaving
// the inner one must not unmute the outer.
class QuietScope
{
public:
    explicit QuietScope(int& nQuiet) : m_nQuiet(nQuiet) { ++m_nQuiet; }
    ~QuietScope() { --m_nQuiet; }

private:
    int& m_nQuiet;
};

} // namespace midiseldlg_detail

BEGIN_MESSAGE_MAP(CMidiSelectionDialog, CDialog)
    ON_CONTROL(midiseldlg_detail::kClicked, CMidiSelectionDialog::IDC_ALL, OnSelectAll)
    ON_CONTROL(midiseldlg_detail::kClicked, CMidiSelectionDialog::IDC_FULL_TIME, OnFullTimeToggled)
    ON_CONTROL(midiseldlg_detail::kClicked, CMidiSelectionDialog::IDC_TRACKS_ALL, OnTracksAllToggled)
    ON_CONTROL(midiseldlg_detail::kClicked, CMidiSelectionDialog::IDC_VOICES_ALL, OnVoicesAllToggled)
    ON_CONTROL(midiseldlg_detail::kSelChange, CMidiSelectionDialog::IDC_TRACKS, OnTracksSelChanged)
    ON_CONTROL(midiseldlg_detail::kSelChange, CMidiSelectionDialog::IDC_VOICES, OnVoicesSelChanged)
    ON_CONTROL(mididlg::kEditUpdate, CMidiSelectionDialog::IDC_FROM, OnFromChanged)
    ON_CONTROL(mididlg::kEditUpdate, CMidiSelectionDialog::IDC_TO, OnToChanged)
    ON_CONTROL(mididlg::kEditSetFocus, CMidiSelectionDialog::IDC_FROM, OnFromFocusIn)
    ON_CONTROL(mididlg::kEditSetFocus, CMidiSelectionDialog::IDC_TO, OnToFocusIn)
    ON_CONTROL(mididlg::kEditKillFocus, CMidiSelectionDialog::IDC_FROM, OnFromFocusOut)
    ON_CONTROL(mididlg::kEditKillFocus, CMidiSelectionDialog::IDC_TO, OnToFocusOut)
    ON_WM_VSCROLL()
END_MESSAGE_MAP()

CMidiSelectionDialog::CMidiSelectionDialog(CMidi* pMidi, CWnd* pParent)
    : CDialog(IDD, pParent), m_pMidi(pMidi), m_pParentView(dynamic_cast<CMidiView*>(pParent))
{
    // The kind is set here, before DDX_Control attaches the three boxes.
    for (CButton* pCheck : {&m_checkVoicesAll, &m_checkTracksAll, &m_checkFullTime})
        pCheck->m_nKind = ControlKind::CBox;
    RegisterDataExchange();
    midiseldlg_detail::EnsureControlMap();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CMidiSelectionDialog::~CMidiSelectionDialog() = default;

BVQtDialog* CMidiSelectionDialog::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CMidiSelectionDialog>(this);
    auto* pUI = mididlg::FormOf<Ui::CMidiSelectionDialog>(pWidget);
    if (!pUI)
        return pWidget;
    // The handlers change controls themselves; only the user's changes
    // reach the map.
    auto notify = [this](int nID, UINT nCode) {
        if (m_nQuiet == 0)
            OnCmdMsg(static_cast<UINT>(nID), static_cast<int>(nCode), nullptr, nullptr);
    };
    using midiseldlg_detail::kClicked;
    using midiseldlg_detail::kSelChange;
    QObject::connect(pUI->checkBoxFullTime, &QCheckBox::toggled, pWidget,
                     [notify]() { notify(IDC_FULL_TIME, kClicked); });
    QObject::connect(pUI->checkBoxVoicesAll, &QCheckBox::toggled, pWidget,
                     [notify]() { notify(IDC_VOICES_ALL, kClicked); });
    QObject::connect(pUI->checkBoxTracksAll, &QCheckBox::toggled, pWidget,
                     [notify]() { notify(IDC_TRACKS_ALL, kClicked); });
    QObject::connect(pUI->btnAll, &QPushButton::clicked, pWidget, [notify]() { notify(IDC_ALL, kClicked); });
    QObject::connect(pUI->listWidgetTracks, &QListWidget::itemSelectionChanged, pWidget,
                     [notify]() { notify(IDC_TRACKS, kSelChange); });
    QObject::connect(pUI->listWidgetVoices, &QListWidget::itemSelectionChanged, pWidget,
                     [notify]() { notify(IDC_VOICES, kSelChange); });
    // The edits take their own route and do not pass through notify.
    mididlg::RouteEditNotifications(this, pUI->lineEditTimeFrom, IDC_FROM);
    mididlg::RouteEditNotifications(this, pUI->lineEditTimeTo, IDC_TO);
    // The voice list is hidden while all voices are chosen; keeping its space stops the layout
    // from jumping.
    QSizePolicy policy = pUI->listWidgetVoices->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    pUI->listWidgetVoices->setSizePolicy(policy);
    return pWidget;
}

void CMidiSelectionDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_VOICES_ALL, m_checkVoicesAll);
    DDX_Control(pDX, IDC_VOICES, m_listVoices);
    DDX_Control(pDX, IDC_FROM_BAR, m_scrollFrom);
    DDX_Control(pDX, IDC_TO_BAR, m_scrollTo);
    DDX_Control(pDX, IDC_TRACKS_ALL, m_checkTracksAll);
    DDX_Control(pDX, IDC_FULL_TIME, m_checkFullTime);
    DDX_Control(pDX, IDC_FROM, m_editFrom);
    DDX_Control(pDX, IDC_TO, m_editTo);
    // These strings only mirror the edits; OnOK works from m_nFrom and m_nTo.
    DDX_Text(pDX, IDC_FROM, m_strFrom);
    DDX_Text(pDX, IDC_TO, m_strTo);
    DDX_Control(pDX, IDC_TRACKS, m_listTracks);
    DDX_Check(pDX, IDC_TRACKS_ALL, m_bTracksAll);
    DDX_Check(pDX, IDC_FULL_TIME, m_bFullTime);
    DDX_Check(pDX, IDC_VOICES_ALL, m_bVoicesAll);
}

BOOL CMidiSelectionDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    for (CScrollBar* pBar : {&m_scrollFrom, &m_scrollTo}) {
        QObject::connect(pBar, &CScrollBar::scrollActionTriggered, GetDialogWidget(),
                         [this](UINT nCode, UINT nPos, CScrollBar* pSender) {
                             OnVScroll(static_cast<int>(nCode), static_cast<int>(nPos), pSender);
                         });
    }
    // Without a sequence the lists stay empty, and OnOK merely closes the dialog.
    if (!m_pMidi)
        return TRUE;
    // Selecting rows while the list is being filled would otherwise run OnTracksSelChanged on a
    // partial list.
    midiseldlg_detail::QuietScope quiet(m_nQuiet);
    m_listVoices.InstallItemDelegate();
    m_nEarliest = 0;
    m_nLatest = m_pMidi->GetEndTime();

    for (CMidiTrack* pTrack = m_pMidi->GetNextTrack(nullptr); pTrack; pTrack = m_pMidi->GetNextTrack(pTrack)) {
        const int nRow = m_listTracks.AddString(pTrack->GetDisplayName(false));
        if (nRow < 0)
            continue;
        // The row carries a plain pointer that OnOK casts back, so the tracks must outlive the
        // dialog and must not be replaced while it is open.
        m_listTracks.SetItemData(nRow, reinterpret_cast<DWORD_PTR>(pTrack));
        m_listTracks.SetSel(nRow, pTrack->IsInRange() ? TRUE : FALSE);
        if (pTrack == m_pInitialTrack)
            m_listTracks.SetCaretIndex(nRow);
    }

    // Voices of a score-linked sequence, else channels, each drawn with
    // its colour.
    const bool bVoices = m_pMidi->GetScore() != nullptr;
    // The row number is also the bit number in the mask built by OnOK and the offset to the row's
    // colour setting, so the rows must stay in this order.
    const int nRows = bVoices ? 4 : 16;
    const UINT nColorBase = bVoices ? kMidiSettingVoiceColor : kMidiSettingChannelColor;
    for (int n = 0; n < nRows; ++n) {
        CString strText;
        strText.Format(" %2u", static_cast<unsigned>(n + 1));
        m_listVoices.AddColorString(midiseldlg_detail::ReadOptionDword(nColorBase + static_cast<UINT>(n)), strText);
    }

    m_checkVoicesAll.SetCheck(1);
    // Called directly because SetCheck is muted here. It hides the voice list to match the checked
    // box.
    OnVoicesAllToggled();
    return TRUE;
}

// Null when the parent window is not a CMidiView; times are then not snapped.
CMidiView* CMidiSelectionDialog::ParentMidiView() const
{
    return m_pParentView;
}

// A negative bound counts as no bound. With bounds 0 and 7680, a time of 9000 becomes 7680.
int CMidiSelectionDialog::Clamp(int nTime) const
{
    if (m_nEarliest >= 0 && nTime < m_nEarliest)
        nTime = m_nEarliest;
    if (m_nLatest >= 0 && nTime > m_nLatest)
        nTime = m_nLatest;
    return nTime;
}

// Ends in SyncControls, which reads both ends of the span, so callers must set m_nFrom and m_nTo
// before showing either.
void CMidiSelectionDialog::ShowTime(CEdit& edit, int nTime)
{
    {
        midiseldlg_detail::QuietScope quiet(m_nQuiet);
        const CString strText = m_pMidi ? m_pMidi->FormatTime(nTime) : CString();
        edit.SetWindowText(strText);
        // Keeps a later Undo in TakeTyped from going back behind the text set here.
        edit.EmptyUndoBuffer();
    }
    SyncControls();
}

void CMidiSelectionDialog::ShowFrom()
{
    ShowTime(m_editFrom, m_nFrom);
}

void CMidiSelectionDialog::ShowTo()
{
    ShowTime(m_editTo, m_nTo);
}

void CMidiSelectionDialog::SelectAllTracks(bool bSelect)
{
    midiseldlg_detail::QuietScope quiet(m_nQuiet);
    const int nCount = m_listTracks.GetCount();
    // The count check matters because an empty list would give -1 as the last row.
    if (nCount > 0)
        m_listTracks.SelItemRange(bSelect ? TRUE : FALSE, 0, nCount - 1);
}

// Lets the check box and the tracks follow the span. A non-empty span needs a track: the initial
// one if it is listed, or all of them if no initial track was given. An empty span clears the
// track selection. Everything runs muted, otherwise OnTracksSelChanged would answer by changing
// the span again.
void CMidiSelectionDialog::SyncControls()
{
    midiseldlg_detail::QuietScope quiet(m_nQuiet);
    m_checkFullTime.SetCheck(m_nFrom == m_nEarliest && m_nTo == m_nLatest ? 1 : 0);
    const int nSelected = m_listTracks.GetSelCount();
    if (m_nFrom < m_nTo && nSelected <= 0) {
        int nInitial = -1;
        for (int n = 0; m_pInitialTrack && n < m_listTracks.GetCount(); ++n) {
            if (reinterpret_cast<CMidiTrack*>(m_listTracks.GetItemData(n)) == m_pInitialTrack)
                nInitial = n;
        }
        if (nInitial >= 0)
            m_listTracks.SetSel(nInitial, TRUE);
        else if (!m_pInitialTrack)
            SelectAllTracks(true);
    } else if (m_nFrom >= m_nTo && nSelected > 0) {
        SelectAllTracks(false);
    }
}

// Runs on each update of the edit. Text that parses is taken as it is, without snapping or
// clamping, which wait until the focus leaves; text that doesn't is undone, with a beep and the
// whole text selected.
void CMidiSelectionDialog::TakeTyped(CEdit& edit, int& nTime)
{
    if (!m_pMidi)
        return;
    CString strText;
    edit.GetWindowText(strText);
    const int nParsed = m_pMidi->ParseTime(strText);
    if (nParsed < 0) {
        midiseldlg_detail::QuietScope quiet(m_nQuiet);
        if (edit.CanUndo())
            edit.Undo();
        MessageBeep(midiseldlg_detail::kBeep);
        edit.SetSel(0, -1);
    } else {
        nTime = nParsed;
    }
    // Emptied after every update, so Undo takes back just the latest change and lands on the text
    // before it.
    edit.EmptyUndoBuffer();
}

// Gives the final time for an edit that loses the focus, or -1 without a sequence or a readable
// time; the callers then leave the span alone.
int CMidiSelectionDialog::LeftTime(CEdit& edit)
{
    if (!m_pMidi)
        return -1;
    CString strText;
    edit.GetWindowText(strText);
    int nTime = m_pMidi->ParseTime(strText);
    if (nTime < 0)
        return -1;
    if (CMidiView* pView = ParentMidiView())
        nTime = pView->SnapTime(nTime, 0);
    // Clamped after snapping, since snapping may move the time past an end of the sequence.
    return Clamp(nTime);
}

void CMidiSelectionDialog::OnFromFocusIn()
{
    m_editFrom.SetSel(0, -1);
}

void CMidiSelectionDialog::OnToFocusIn()
{
    m_editTo.SetSel(0, -1);
}

void CMidiSelectionDialog::OnFromChanged()
{
    TakeTyped(m_editFrom, m_nFrom);
}

void CMidiSelectionDialog::OnToChanged()
{
    TakeTyped(m_editTo, m_nTo);
}

// Moves one end and drags the other along when they would cross, so m_nFrom <= m_nTo holds
// afterwards. With 480 to 960, setting the start to 1920 makes both ends 1920; the span is then
// empty and SyncControls deselects the tracks.
void CMidiSelectionDialog::SetSpanEnd(bool bFrom, int nTime)
{
    int& nOwn = bFrom ? m_nFrom : m_nTo;
    int& nOther = bFrom ? m_nTo : m_nFrom;
    nOwn = nTime;
    const bool bPulled = m_nTo < m_nFrom;
    if (bPulled)
        nOther = nTime;
    // The end that was set is shown first; the other is rewritten only if it was dragged.
    bFrom ? ShowFrom() : ShowTo();
    if (bPulled)
        bFrom ? ShowTo() : ShowFrom();
}

void CMidiSelectionDialog::OnFromFocusOut()
{
    const int nTime = LeftTime(m_editFrom);
    if (nTime >= 0)
        SetSpanEnd(true, nTime);
}

void CMidiSelectionDialog::OnToFocusOut()
{
    const int nTime = LeftTime(m_editTo);
    if (nTime >= 0)
        SetSpanEnd(false, nTime);
}

void CMidiSelectionDialog::OnVScroll(int nSBCode, int nPos, CWnd* pScrollBar)
{
    const bool bFrom = pScrollBar && pScrollBar == &m_scrollFrom;
    const bool bTo = pScrollBar && pScrollBar == &m_scrollTo;
    if (!bFrom && !bTo) {
        CDialog::OnVScroll(nSBCode, nPos, pScrollBar);
        return;
    }
    CMidiView* pView = ParentMidiView();
    // One step is the view's snap distance, else the sequence's division, else a single tick.
    const int nStep = pView ? pView->GetSnapTicks() : (m_pMidi ? m_pMidi->GetDivision() : 1);
    const int nOld = bFrom ? m_nFrom : m_nTo;
    int nTime = nOld;
    // Code 0 is line up and moves to a later time, code 1 is line down and moves to an earlier
    // one, stopping at 0. With a step of 480, down from 100 gives 0. Other codes keep the old
    // time, which is still snapped and clamped below.
    if (nSBCode == 0)
        nTime = nOld + nStep;
    else if (nSBCode == 1)
        nTime = nOld - nStep > 0 ? nOld - nStep : 0;
    if (pView)
        nTime = pView->SnapTime(nTime, nOld);
    SetSpanEnd(bFrom, Clamp(nTime));
}

void CMidiSelectionDialog::OnFullTimeToggled()
{
    m_nFrom = m_nEarliest;
    // Unchecking leaves an empty span at the start, and the sync in ShowFrom then deselects every
    // track.
    m_nTo = m_checkFullTime.GetCheck() ? m_nLatest : m_nEarliest;
    ShowFrom();
    ShowTo();
}

void CMidiSelectionDialog::OnTracksAllToggled()
{
    SelectAllTracks(m_checkTracksAll.GetCheck() != 0);
    // SelectAllTracks is muted, so the follow-up is called by hand.
    OnTracksSelChanged();
}

void CMidiSelectionDialog::OnTracksSelChanged()
{
    const int nSelected = m_listTracks.GetSelCount();
    // Choosing a track while the span is empty extends the span to the full time; otherwise
    // nothing would be selected.
    if (nSelected > 0 && m_nFrom >= m_nTo) {
        m_nFrom = m_nEarliest;
        m_nTo = m_nLatest;
        ShowFrom();
        ShowTo();
    } else if (nSelected <= 0 && m_nFrom < m_nTo) {
        // Collapsed before anything is shown. SyncControls would otherwise meet a non-empty span
        // without tracks and select some again.
        m_nTo = m_nFrom;
        ShowFrom();
        ShowTo();
    }
    midiseldlg_detail::QuietScope quiet(m_nQuiet);
    const int nCount = m_listTracks.GetCount();
    // Counted afresh because the sync may have changed the selection: in a sequence with end time
    // 0 even the full span is empty, and the rows just chosen are deselected.
    m_checkTracksAll.SetCheck(nCount > 0 && m_listTracks.GetSelCount() == nCount ? 1 : 0);
}

// A checked box clears and hides the list. An unchecked one shows it with just the first row
// selected, so the user starts from a valid choice instead of none.
void CMidiSelectionDialog::OnVoicesAllToggled()
{
    midiseldlg_detail::QuietScope quiet(m_nQuiet);
    const int nCount = m_listVoices.GetCount();
    if (m_checkVoicesAll.GetCheck()) {
        if (nCount > 0)
            m_listVoices.SelItemRange(FALSE, 0, nCount - 1);
        m_listVoices.ShowWindow(midiseldlg_detail::kHide);
    } else {
        if (nCount > 0) {
            m_listVoices.SelItemRange(FALSE, 0, nCount - 1);
            m_listVoices.SetSel(0, TRUE);
        }
        m_listVoices.ShowWindow(midiseldlg_detail::kShow);
    }
}

// Deselecting the last voice switches back to all voices, so an empty voice choice cannot remain.
void CMidiSelectionDialog::OnVoicesSelChanged()
{
    if (m_listVoices.GetSelCount() > 0)
        return;
    {
        midiseldlg_detail::QuietScope quiet(m_nQuiet);
        m_checkVoicesAll.SetCheck(1);
    }
    OnVoicesAllToggled();
}

// Checks the two boxes without running their handlers, since OnOK reads the boxes directly. The
// rows and the span members are still the old ones at that point.
void CMidiSelectionDialog::OnSelectAll()
{
    {
        midiseldlg_detail::QuietScope quiet(m_nQuiet);
        m_checkFullTime.SetCheck(1);
        m_checkTracksAll.SetCheck(1);
    }
    OnOK();
}

void CMidiSelectionDialog::OnOK()
{
    if (!m_pMidi) {
        CDialog::OnOK();
        return;
    }
    const bool bAllTracks = m_checkTracksAll.GetCheck() != 0;
    const bool bFull = m_checkFullTime.GetCheck() != 0;
    // The old selection goes first, so that tracks left out this time do not keep theirs.
    m_pMidi->ClearRange(true);
    // Needed after OnSelectAll, which checks the box without updating the span.
    if (bFull) {
        m_nFrom = m_nEarliest;
        m_nTo = m_nLatest;
    }
    // All bits set stands for every voice. Otherwise bit n stands for row n: rows 0 and 2 give 1 +
    // 4 = 5. The limit of 32 keeps the shift within the width of the mask.
    m_nVoiceMask = -1;
    if (!m_checkVoicesAll.GetCheck() && m_listVoices.GetSelCount() > 0) {
        m_nVoiceMask = 0;
        for (int n = 0; n < m_listVoices.GetCount() && n < 32; ++n) {
            if (m_listVoices.GetSel(n) > 0)
                m_nVoiceMask |= 1 << n;
        }
    }
    for (int n = 0; n < m_listTracks.GetCount(); ++n) {
        // A checked all-tracks box overrides the rows, which OnSelectAll leaves unselected.
        if (!bAllTracks && m_listTracks.GetSel(n) <= 0)
            continue;
        auto* pTrack = reinterpret_cast<CMidiTrack*>(m_listTracks.GetItemData(n));
        if (!pTrack)
            continue;
        if (bFull)
            pTrack->SelectWholeRange(true);
        else
            pTrack->SelectRange(m_nFrom, m_nTo, static_cast<std::uint32_t>(m_nVoiceMask));
    }
    if (IMidiDocument* pDoc = m_pMidi->GetDocument()) {
        // The null sender means that no view is left out, not even the one that opened the dialog.
        if (CDocument* pFramework = pDoc->GetFrameworkDocument())
            pFramework->UpdateAllViews(nullptr, midiseldlg_detail::kHintRangeSelection, nullptr);
    }
    CDialog::OnOK();
}

} // namespace bv
