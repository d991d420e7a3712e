/*
 * Shows the events of one MIDI track as a list form with row editors, filters and edit commands.
 * The first initial update builds the Qt form, registers its widgets under control ids, and lets
 * the data exchange bind the control members to them. The shown track and time mode are held by
 * the view and copied into the list box, so both must agree before a refill. Edits prepare the
 * list, suspend its redraw and then call the shared track operations, while changes made elsewhere
 * arrive as hints in OnUpdate.
 */
#include "MIDI/Views/MidiEventList.h"

#include "BVQtActionManager.h"
#include "BVQtEvents.h"
#include "CmdUI.h"
#include "DataExchange.h"
#include "FrameWnd.h"
#include "GDI/DC.h"
#include "IO/Document/ScoreDocument.h"
#include "MainFrameServices.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiClipboard.h"
#include "MIDI/MidiHints.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiQuantize.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/MidiTrackEvent.h"
#include "MIDI/Playback/MidiPlayEngine.h"
#include "MIDI/Views/MidiViewBase.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Score.h"
#include "Score/Model/Properties.h"
#include "WinApi/FileFunctions.h"
#include "WinApi/SystemFunctions.h"
#include "WinApi/WindowFunctions.h"
#include "ui_CMidiEventList.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

namespace bv {

// Lets the framework create the view from its runtime class, which needs a constructor without
// arguments.
IMPLEMENT_DYNCREATE(CMidiEventList, CMidiFormView)

namespace eventlistview_detail {

// Posted by the form's left arrow button and handled through RegisterCommands, so the button and
// the registration have to use the same id.
constexpr UINT kCmdPrevTrack = 32807;
constexpr UINT kCmdNextTrack = 32808;
constexpr UINT kCmdCopy = 57634;
constexpr UINT kCmdPaste = 57637;
constexpr UINT kCmdPasteSpecial = 22457;
constexpr UINT kCmdSelectAll = 57642;
constexpr UINT kCmdDeleteTrack = 22460;
constexpr UINT kCmdCut = 57635;
constexpr UINT kCmdErase = 57632;
constexpr UINT kCmdVelocityDuration = 22465;
constexpr UINT kCmdUndo = 57643;
constexpr UINT kCmdUndoList = 34110;
constexpr UINT kCmdRedo = 57644;
constexpr UINT kCmdRedoList = 34111;
constexpr UINT kCmdFileSettings = 22418;
constexpr int kUndoSnapNotes = 44198;
// A COLORREF stores blue in the high byte, then green, then red: 0xF5EBFF is red 255, green 235,
// blue 245, a pale pink. Reading it as RRGGBB would swap red and blue, which is why the palette
// code below takes it apart with GetRValue and its siblings.
constexpr COLORREF kViewBackground = 0xF5EBFF;
// The value of Win32's CTLCOLOR_STATIC, compared in OnCtlColor.
constexpr UINT kCtlColorStatic = 6;

// The list's redraw is suspended while a grouped edit runs.
class RedrawSuspended
{
public:
    // Works on the Qt widget behind the list box, which may be null before the control is bound;
    // both ends then do nothing.
    explicit RedrawSuspended(CListBox& list) : m_pList(list.GetListWidget())
    {
        if (m_pList)
            m_pList->setUpdatesEnabled(false);
    }
    // Runs on every way out of the scope, so an early return in an edit can't leave the list
    // frozen. The switch is a plain flag and not a counter: with two nested guards on one list,
    // the inner one's end would turn drawing on again while the outer still runs.
    ~RedrawSuspended()
    {
        if (m_pList)
            m_pList->setUpdatesEnabled(true);
    }
    // A copy would enable updates at its own end, while the first guard is still meant to hold
    // them off.
    RedrawSuspended(const RedrawSuspended&) = delete;
    RedrawSuspended& operator=(const RedrawSuspended&) = delete;

private:
    QListWidget* m_pList;
};

} // namespace eventlistview_detail

using namespace eventlistview_detail;

// Control ids of the column headings, indexed by column. The ids have gaps (20912 is followed by
// 20927), so a column's id must be looked up here and can't be computed from the first. The order
// has to match the label entries in OnInitialUpdate and the array in LabelRect.
const std::array<int, CMidiEventListBox::kColumns> CMidiEventList::kLabelIds = {20907, 20908, 20909, 20910, 20911,
                                                                                20912, 20927, 20929, 20931, 20933};

// The heading objects are allocated here, before any window exists, because DoDataExchange
// dereferences each entry of m_labels. The loop variable is a reference to the pointer so that the
// new object lands in the array.
CMidiEventList::CMidiEventList() : CMidiFormView(IDD)
{
    for (CStatic*& pLabel : m_labels)
        pLabel = new CStatic;
    for (CButton* pCheck : {&m_chkNotesOn, &m_chkNotesOff, &m_chkControl, &m_chkMeta, &m_chkSysEx, &m_chkScroll})
        pCheck->m_nKind = ControlKind::CBox;
    m_list.SetView(this);
}

CMidiEventList::~CMidiEventList()
{
    // The list gives up its pointer to this view before its editors are closed, so that closing
    // them can't call back into a view that is being destroyed.
    m_list.SetView(nullptr);
    m_list.CloseEditors(false);
    for (CStatic*& pLabel : m_labels) {
        delete pLabel;
        pLabel = nullptr;
    }
    // Frees the struct of widget pointers alone. The widgets themselves are children of the form
    // widget, which Qt deletes along with the viewport.
    delete m_form;
}

// Binds the members to widgets by control id. The ids are registered while OnInitialUpdate builds
// the form, so the exchange must not run before that.
void CMidiEventList::DoDataExchange(CDataExchange* pDX)
{
    CMidiFormView::DoDataExchange(pDX);
    for (size_t i = 0; i < m_labels.size(); ++i)
        DDX_Control(pDX, kLabelIds[i], *m_labels[i]);
    DDX_Control(pDX, IDC_LIST, m_list);
    DDX_Control(pDX, IDC_NEW, m_btnNew);
    DDX_Control(pDX, IDC_DELETE, m_btnDelete);
    DDX_Control(pDX, IDC_APPLY, m_btnApply);
    DDX_Control(pDX, IDC_CANCEL, m_btnCancel);
    DDX_Control(pDX, IDC_NOTES_ON, m_chkNotesOn);
    DDX_Control(pDX, IDC_NOTES_OFF, m_chkNotesOff);
    DDX_Control(pDX, IDC_CONTROL, m_chkControl);
    DDX_Control(pDX, IDC_META, m_chkMeta);
    DDX_Control(pDX, IDC_SYSEX, m_chkSysEx);
    DDX_Control(pDX, IDC_SCROLL, m_chkScroll);
}

// The order matters throughout: build the form and register its ids, settle snap and time mode,
// hand mode and track to the list, bind the controls, and only then initialise and fill the list.
void CMidiEventList::OnInitialUpdate()
{
    auto* pArea = qobject_cast<QAbstractScrollArea*>(m_hWnd);
    // A non-null m_form means that the widgets exist already, so another initial update skips the
    // building and doesn't connect the signals twice.
    if (pArea && !m_form) {
        pArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        pArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QWidget* pViewport = pArea->viewport();
        m_pFormWidget = new QWidget(pViewport);
        m_form = new Ui::CMidiEventList;
        m_form->setupUi(m_pFormWidget);
        auto* pLayout = new QVBoxLayout(pViewport);
        pLayout->setContentsMargins(0, 0, 0, 0);
        pLayout->addWidget(m_pFormWidget);
        QPalette palette = m_pFormWidget->palette();
        palette.setColor(QPalette::Window,
                         QColor(GetRValue(kViewBackground), GetGValue(kViewBackground), GetBValue(kViewBackground)));
        m_pFormWidget->setPalette(palette);
        m_pFormWidget->setAutoFillBackground(true);
        m_form->listWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
        Ui::CMidiEventList& f = *m_form;
        // Pairs each widget with the id that DoDataExchange asks for. A control added to the
        // exchange needs an entry here too, or there is no widget registered for its id.
        const std::pair<QWidget*, int> items[] = {
            {f.listWidget, IDC_LIST},        {f.btnNew, IDC_NEW},
            {f.btnDelete, IDC_DELETE},       {f.btnApply, IDC_APPLY},
            {f.btnCancel, IDC_CANCEL},       {f.checkBoxNotesOn, IDC_NOTES_ON},
            {f.checkBoxNotesOff, IDC_NOTES_OFF}, {f.checkBoxControl, IDC_CONTROL},
            {f.checkBoxMeta, IDC_META},      {f.checkBoxSysEx, IDC_SYSEX},
            {f.checkBoxScroll, IDC_SCROLL},  {f.labelType, kLabelIds[0]},
            {f.labelChannel, kLabelIds[1]},  {f.labelTime, kLabelIds[2]},
            {f.labelDuration, kLabelIds[3]}, {f.labelPitch, kLabelIds[4]},
            {f.labelP1, kLabelIds[5]},       {f.labelP2, kLabelIds[6]},
            {f.labelP3, kLabelIds[7]},       {f.labelP4, kLabelIds[8]},
            {f.labelP5, kLabelIds[9]},
        };
        for (const auto& [pWidget, nId] : items)
            CWnd::RegisterDlgItem(pWidget, nId, 0);
        // The arrows send the track commands through the action manager instead of calling the
        // handlers directly. The form widget is the connection's context object, so Qt drops the
        // connection when that widget is destroyed.
        QObject::connect(f.btnLeft, &QPushButton::clicked, m_pFormWidget, [] {
            if (BVQtActionManager* pManager = BVQtActionManager::Instance())
                pManager->PostCommand(static_cast<int>(kCmdPrevTrack));
        });
        QObject::connect(f.btnRight, &QPushButton::clicked, m_pFormWidget, [] {
            if (BVQtActionManager* pManager = BVQtActionManager::Instance())
                pManager->PostCommand(static_cast<int>(kCmdNextTrack));
        });
        QObject::connect(f.btnNew, &QPushButton::clicked, m_pFormWidget, [this] { OnBtnNew(); });
        QObject::connect(f.btnDelete, &QPushButton::clicked, m_pFormWidget, [this] { OnBtnDelete(); });
        QObject::connect(f.btnApply, &QPushButton::clicked, m_pFormWidget, [this] { OnBtnApply(); });
        QObject::connect(f.btnCancel, &QPushButton::clicked, m_pFormWidget, [this] { OnBtnCancel(); });
        QObject::connect(f.checkBoxNotesOn, &QCheckBox::stateChanged, m_pFormWidget, [this] { OnFilterNotesOn(); });
        QObject::connect(f.checkBoxNotesOff, &QCheckBox::stateChanged, m_pFormWidget, [this] { OnFilterNotesOff(); });
        QObject::connect(f.checkBoxControl, &QCheckBox::stateChanged, m_pFormWidget, [this] { OnFilterControl(); });
        QObject::connect(f.checkBoxMeta, &QCheckBox::stateChanged, m_pFormWidget, [this] { OnFilterMeta(); });
        QObject::connect(f.checkBoxSysEx, &QCheckBox::stateChanged, m_pFormWidget, [this] { OnFilterSysEx(); });
        QObject::connect(f.checkBoxScroll, &QCheckBox::stateChanged, m_pFormWidget, [this] { OnScrollWhenPlaying(); });
        // Queued: the caret row and the selection have both moved by then.
        QObject::connect(
            f.listWidget, &QListWidget::itemSelectionChanged, m_pFormWidget,
            [this] {
                m_list.OnSelChange();
                OnListSelChanged();
            },
            Qt::QueuedConnection);
        // A click on the one selected row changes no selection but opens its
        // editors again.
        QObject::connect(
            f.listWidget, &QListWidget::itemClicked, m_pFormWidget, [this](QListWidgetItem*) { m_list.OnSelChange(); },
            Qt::QueuedConnection);
        QObject::connect(f.listWidget, &QListWidget::itemDoubleClicked, m_pFormWidget,
                         [this](QListWidgetItem*) { m_list.OnDblClk(); });
    }
    if (CMidi* pMidi = GetMidi()) {
        OnSnap(static_cast<UINT>(pMidi->GetSnapCommand()));
        // Without a score behind the MIDI data the view goes to notated mode. This comes before
        // the mode is copied to the list below, so the first fill already uses the final mode.
        if (!pMidi->GetScore())
            SetMode(kMidiViewModeNotated);
    }
    m_list.m_timeMode = m_nMode;
    m_list.m_track = m_pTrack;
    UpdateData(FALSE);
    // Releases the brush of an earlier initial update, since a GDI object must be empty before a
    // new handle is created in it.
    m_backBrush.DeleteObject();
    m_backBrush.CreateSolidBrush(kViewBackground);
    m_initialized = true;
    m_list.InitControl();
    if (m_form) {
        const WORD f = m_list.m_filter;
        const std::pair<QCheckBox*, bool> checks[] = {
            {m_form->checkBoxNotesOn, (f & kMidiFilterNoteOn) != 0},
            {m_form->checkBoxNotesOff, (f & kMidiFilterNoteOff) != 0},
            {m_form->checkBoxControl, (f & kMidiFilterControlGroup) != 0},
            {m_form->checkBoxMeta, (f & kMidiFilterMeta) != 0},
            {m_form->checkBoxSysEx, (f & kMidiFilterSysEx) != 0},
            {m_form->checkBoxScroll, m_scrollWhenPlaying},
        };
        for (const auto& [pBox, bOn] : checks) {
            // Setting a check box emits stateChanged, whose filter handlers refill the list.
            // Blocking the signals leaves the single fill below instead of one for each box that
            // changes.
            SignalBlocker blocker(pBox);
            pBox->setChecked(bOn);
        }
    }
    m_list.FillList();
    m_list.InstallItemDelegate();
}

// Gives a heading's rectangle in the coordinates of another widget, going through global
// coordinates because the two needn't share a parent. A missing form or target, or a column
// outside 0 to kColumns - 1, gives an empty rectangle.
QRect CMidiEventList::LabelRect(int nColumn, QWidget* pInto) const
{
    if (!m_form || !pInto || nColumn < 0 || nColumn >= CMidiEventListBox::kColumns)
        return QRect();
    QLabel* labels[] = {m_form->labelType, m_form->labelChannel, m_form->labelTime, m_form->labelDuration,
                        m_form->labelPitch, m_form->labelP1,   m_form->labelP2,   m_form->labelP3,
                        m_form->labelP4,    m_form->labelP5};
    QLabel* pLabel = labels[nColumn];
    const QPoint topLeft = pInto->mapFromGlobal(pLabel->mapToGlobal(QPoint(0, 0)));
    return QRect(topLeft, pLabel->size());
}

// Returns an empty string for a column out of range or a heading that isn't bound to a window yet.
CString CMidiEventList::LabelText(int nColumn) const
{
    CStatic* pLabel = nColumn >= 0 && nColumn < CMidiEventListBox::kColumns ? m_labels[static_cast<size_t>(nColumn)]
                                                                            : nullptr;
    CString strText;
    if (pLabel && pLabel->m_hWnd)
        pLabel->GetWindowText(strText);
    return strText;
}

// ---- track --------------------------------------------------------------------------------

void CMidiEventList::SetTrack(CMidiTrack* pTrack)
{
    // The editors are closed before the list gets its new track, because they may still be open on
    // an event of the old one. A null track is allowed: the title suffix becomes empty. The direct
    // call with hint 0 then refills the list.
    m_pTrack = pTrack;
    m_list.CloseEditors(false);
    m_list.m_track = pTrack;
    UpdateTitle();
    OnUpdate(nullptr, 0, nullptr);
}

void CMidiEventList::UpdateTitle()
{
    CBrevisto4Doc::SetChildFrameTitleSuffix(this, m_pTrack ? m_pTrack->GetDisplayName(false) : CString());
}

void CMidiEventList::CloseOwnFrame()
{
    // Posted and not closed on the spot: callers such as OnUpdate are still running inside this
    // view, which closing the frame would destroy beneath them.
    if (CWnd* pFrame = GetParentFrame())
        pFrame->PostMessage(WM_CLOSE, 0, 0);
}

// Dispatches on the hint number. Hint objects are cast with dynamic_cast, so a missing or
// differently typed object makes the play time, track removal and synchronize cases do nothing.
void CMidiEventList::OnUpdate(CView*, LPARAM lHint, CObject* pHint)
{
    switch (static_cast<int>(lHint)) {
    case 0:
        m_list.m_timeMode = m_nMode;
        m_list.FillList();
        break;
    case MIDIHINT_PLAY_TIME: {
        auto* pTime = dynamic_cast<CPlayTimeHint*>(pHint);
        CMidiPart* pPart = m_pTrack ? m_pTrack->GetPart() : nullptr;
        // Follows playback only while the scroll box is checked. The hint holds a position for
        // each part, so the part's index picks the one that belongs to the shown track.
        if (pTime && m_scrollWhenPlaying && pPart)
            m_list.ScrollToTime(pTime->GetPartPosition(pPart->GetIndex()));
        break;
    }
    case MIDIHINT_TRACK_REMOVING: {
        auto* pRemove = dynamic_cast<CMidiTrackRemoveHint*>(pHint);
        if (!pRemove || !m_pTrack || pRemove->m_pTrack != m_pTrack)
            break;
        CMidi* pMidi = GetMidi();
        // The track is about to go, so the view moves to a neighbour while the chain can still be
        // walked from it: the next track, else the previous one. With tracks A, B and C, removing
        // B shows C and removing C shows B.
        CMidiTrack* pOther = pMidi ? pMidi->GetNextTrack(m_pTrack) : nullptr;
        if (!pOther && pMidi)
            pOther = pMidi->GetPreviousTrack(m_pTrack);
        // The removed track was the last one left. View and list both drop their pointers before
        // the refill, so nothing keeps pointing at the dying track until the posted close arrives.
        if (!pOther) {
            m_list.CloseEditors(false);
            m_pTrack = nullptr;
            m_list.m_track = nullptr;
            m_list.FillList();
            CloseOwnFrame();
            break;
        }
        SetTrack(pOther);
        break;
    }
    case MIDIHINT_TRACK_REMOVED:
    case MIDIHINT_TRACK_INSERTED:
        UpdateTitle();
        break;
    case MIDIHINT_SELECTION:
        // The list takes over the model's selection before it is refilled.
        m_list.SyncSelectionFromModel();
        m_list.m_timeMode = m_nMode;
        m_list.FillList();
        break;
    case kMidiHintSynchronize: {
        auto* pSync = dynamic_cast<CSynchronizeHint*>(pHint);
        CMidiPart* pPart = m_pTrack ? m_pTrack->GetPart() : nullptr;
        // A negative time or the time of another part is ignored, since ticks of one part don't
        // place anything in the list of another.
        if (pSync && pPart && pSync->m_nTime >= 0 && pSync->m_nPart == pPart->GetIndex())
            m_list.ScrollToTime(pSync->m_nTime);
        break;
    }
    default:
        break;
    }
}

// Tells the document's other views to move to a time in this track's part, provided that the
// synchronize setting is on. Passing this view as the sender keeps UpdateAllViews from sending the
// hint back here.
void CMidiEventList::SendSynchronize(int nTime)
{
    IPropertiesOwner* pApp = GetGlobalApp();
    CMidiPart* pPart = m_pTrack ? m_pTrack->GetPart() : nullptr;
    if (!pPart || !pApp || !pApp->GetSettingBool(kSettingMidiSynchronize) || !m_pDocument)
        return;
    CSynchronizeHint hint(pPart->GetIndex(), nTime);
    m_pDocument->UpdateAllViews(this, kMidiHintSynchronize, &hint);
}

void CMidiEventList::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    CMidiFormView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

BOOL CMidiEventList::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // Copy, cut and paste are offered to the focused control first, so that in a text editor they
    // act on its text and not on the selected events. This view and its parent are left out
    // because they could route the command back here without end. If the control doesn't take it,
    // the normal routing follows.
    if (nID == kCmdCopy || nID == kCmdCut || nID == kCmdPaste) {
        QWidget* pFocus = QApplication::focusWidget();
        CWnd* pFocusWnd = pFocus ? CWnd::FromHandlePermanent(pFocus) : nullptr;
        if (pFocusWnd && pFocusWnd != this && pFocusWnd != GetParent() &&
            pFocusWnd->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return TRUE;
    }
    return CMidiFormView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

HBRUSH CMidiEventList::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    if (nCtlColor == kCtlColorStatic && pDC) {
        // Headings are drawn without a background of their own, and the returned brush fills
        // behind them in the form's colour.
        pDC->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(m_backBrush.GetSafeHandle());
    }
    return CMidiFormView::OnCtlColor(pDC, pWnd, nCtlColor);
}

BOOL CMidiEventList::OnEraseBkgnd(CDC* pDC)
{
    if (!pDC)
        return FALSE;
    CRect clip;
    pDC->GetClipBox(&clip);
    pDC->FillRect(&clip, &m_backBrush);
    // Reports the background as erased, so no default erase paints over the colour.
    return TRUE;
}

void CMidiEventList::OnDestroy()
{
    // The editors go while the list's window still exists, before the base class handles the
    // destruction.
    m_list.CloseEditors(false);
    CMidiFormView::OnDestroy();
}

void CMidiEventList::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (CMidi* pMidi = GetMidi())
        pMidi->ClearRange(true);
    CMidiFormView::OnLButtonDown(nFlags, point);
}

// ---- buttons and filters -----------------------------------------------------------------

void CMidiEventList::OnBtnNew()
{
    m_list.OnNewEvent();
}

void CMidiEventList::OnBtnDelete()
{
    // Like the preparation, nothing for played times or a track that may
    // not be edited.
    if (!IsNotatedMode() || !m_pTrack || !m_pTrack->IsEditable())
        return;
    m_list.PrepareDelete();
    DeleteSelection();
}

void CMidiEventList::OnBtnApply()
{
    m_list.OnApplyEdit();
}

void CMidiEventList::OnBtnCancel()
{
    m_list.OnCancelEdit();
}

// Sets or clears the given bits and leaves the other filters alone. For example, with a filter of
// binary 0101, switching off 0100 leaves 0001, and switching on 0010 gives 0111. The list is
// refilled each time.
void CMidiEventList::ApplyFilter(WORD nBits, bool bOn)
{
    m_list.m_filter = static_cast<WORD>(bOn ? (m_list.m_filter | nBits) : (m_list.m_filter & ~nBits));
    m_list.FillList();
}

void CMidiEventList::OnFilterNotesOn()
{
    ApplyFilter(kMidiFilterNoteOn, m_form && m_form->checkBoxNotesOn->isChecked());
}

void CMidiEventList::OnFilterNotesOff()
{
    ApplyFilter(kMidiFilterNoteOff, m_form && m_form->checkBoxNotesOff->isChecked());
}

void CMidiEventList::OnFilterControl()
{
    ApplyFilter(kMidiFilterControlGroup, m_form && m_form->checkBoxControl->isChecked());
}

void CMidiEventList::OnFilterMeta()
{
    ApplyFilter(kMidiFilterMeta, m_form && m_form->checkBoxMeta->isChecked());
}

void CMidiEventList::OnFilterSysEx()
{
    ApplyFilter(kMidiFilterSysEx, m_form && m_form->checkBoxSysEx->isChecked());
}

void CMidiEventList::OnScrollWhenPlaying()
{
    m_scrollWhenPlaying = m_form && m_form->checkBoxScroll->isChecked();
}

void CMidiEventList::OnListSelChanged()
{
    if (CBrevisto4Doc* pDoc = GetDocument())
        pDoc->UpdateMidiViews(this, MIDIHINT_SELECTION, nullptr);
}

// ---- edit commands ----------------------------------------------------------------------------

bool CMidiEventList::CopySelection()
{
    if (!CMidiPerTrackView::CopySelection())
        return false;
    const int nSelected = m_list.GetSelCount();
    if (nSelected <= 0)
        return false;
    // GetSelItems writes into this buffer, so it is sized from the selection count beforehand.
    std::vector<int> rows(static_cast<size_t>(nSelected));
    m_list.GetSelItems(nSelected, rows.data());
    CString strText;
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            strText += "\t";
        strText += LabelText(i);
    }
    strText += "\r";
    for (int nRow : rows) {
        CMidiTrackEvent* pEvent = m_list.GetRowEvent(nRow);
        if (!pEvent)
            continue;
        for (int i = 0; i < CMidiEventListBox::kColumns; ++i) {
            if (i > 0)
                strText += "\t";
            // Uses the notated values even while the list shows played times.
            strText += pEvent->GetParamText(i, MIDI_MODE_NOTATED);
        }
        strText += "\r";
    }
    // One byte more than the text, because CF_TEXT data must end in a zero byte.
    const SIZE_T nBytes = static_cast<SIZE_T>(strText.GetLength()) + 1;
    HGLOBAL hMem = GlobalAlloc(GMEM_MOVEABLE, nBytes);
    if (!hMem)
        return false;
    std::memcpy(GlobalBlock(hMem), strText.GetString(), nBytes);
    if (bv::OpenClipboard(m_hWnd)) {
        bv::EmptyClipboard();
        bv::SetClipboardData(CF_TEXT, hMem);
    }
    GlobalFree(hMem);
    return true;
}

void CMidiEventList::OnEditCopy()
{
    CopySelection();
}

void CMidiEventList::OnEditPaste()
{
    if (!IsNotatedMode() || !m_pTrack)
        return;
    // The preparation comes before the current event is read, and the time is read before pasting
    // changes the track. Without a current event the paste goes to tick 0.
    m_list.PrepareDelete();
    CMidiTrackEvent* pEvent = m_list.GetCurrentEvent();
    const int nTime = pEvent ? pEvent->GetNotatedTime() : 0;
    RedrawSuspended suspended(m_list);
    PasteAt(nTime);
}

void CMidiEventList::OnEditPasteSpecial()
{
    if (!IsNotatedMode() || !m_pTrack)
        return;
    m_list.PrepareDelete();
    CMidiTrackEvent* pEvent = m_list.GetCurrentEvent();
    const int nTime = pEvent ? pEvent->GetNotatedTime() : 0;
    // Declared after the early returns and just before the edit, so it lasts until the function
    // ends.
    RedrawSuspended suspended(m_list);
    PasteSpecial(nTime, this);
}

void CMidiEventList::OnEditCut()
{
    if (!IsNotatedMode() || !m_pTrack)
        return;
    m_list.PrepareDelete();
    RedrawSuspended suspended(m_list);
    CutSelection();
}

void CMidiEventList::OnEditErase()
{
    if (!IsNotatedMode() || !m_pTrack)
        return;
    m_list.PrepareDelete();
    RedrawSuspended suspended(m_list);
    DeleteSelection();
}

void CMidiEventList::OnVelocityDuration()
{
    if (!m_pTrack)
        return;
    m_list.PrepareDelete();
    RedrawSuspended suspended(m_list);
    EditVelocityDuration(this);
}

void CMidiEventList::OnEditSelectAll()
{
    m_list.SelectAll();
    if (CBrevisto4Doc* pDoc = GetDocument())
        pDoc->UpdateMidiViews(this, MIDIHINT_SELECTION, nullptr);
}

void CMidiEventList::OnDeleteTrack()
{
    CMidi* pMidi = GetMidi();
    EditTransaction* t = pMidi ? pMidi->GetDocumentTransaction() : nullptr;
    if (!m_pTrack || !t)
        return;
    // Closes the editors while the track and its events still exist.
    m_list.CloseEditors(false);
    CMidiTrack* pTrack = m_pTrack;
    pTrack->Delete(t);
    // With no sender given, this view receives hint 0 as well and refills its list.
    if (m_pDocument)
        m_pDocument->UpdateAllViews(nullptr, 0, nullptr);
    CloseOwnFrame();
}

void CMidiEventList::OnUpdateDeleteTrack(CCmdUI* pCmdUI)
{
    CMidiPart* pPart = m_pTrack ? m_pTrack->GetPart() : nullptr;
    pCmdUI->Enable(pPart && pPart->CanDeleteTrack(m_pTrack) ? TRUE : FALSE);
}

void CMidiEventList::OnUpdateEditCopy(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pTrack && m_list.GetSelCount() > 0 ? TRUE : FALSE);
}

void CMidiEventList::OnUpdateEditCut(CCmdUI* pCmdUI)
{
    // Stricter than copying, which needs no notated mode. RegisterCommands uses this check for
    // erase and for velocity and duration too.
    pCmdUI->Enable(IsNotatedMode() && m_pTrack && m_list.GetSelCount() > 0 ? TRUE : FALSE);
}

void CMidiEventList::OnUpdateClipboardNotEmpty(CCmdUI* pCmdUI)
{
    CMidiClipboard* pClipboard = GetAppMidiClipboard();
    pCmdUI->Enable(pClipboard && !pClipboard->IsEmpty() ? TRUE : FALSE);
}

void CMidiEventList::OnUpdateEditPaste(CCmdUI* pCmdUI)
{
    CMidiClipboard* pClipboard = GetAppMidiClipboard();
    pCmdUI->Enable(IsNotatedMode() && m_pTrack && pClipboard && !pClipboard->IsEmpty() ? TRUE : FALSE);
}

void CMidiEventList::OnNextTrack()
{
    CMidi* pMidi = GetMidi();
    if (!pMidi || !m_pTrack)
        return;
    CMidiTrack* pNext = pMidi->GetNextTrack(m_pTrack);
    // Goes round to the first track after the last, while the update handler enables the command
    // only if a next track exists.
    SetTrack(pNext ? pNext : pMidi->GetFirstTrack());
}

void CMidiEventList::OnUpdateNextTrack(CCmdUI* pCmdUI)
{
    CMidi* pMidi = GetMidi();
    pCmdUI->Enable(pMidi && m_pTrack && pMidi->GetNextTrack(m_pTrack) ? TRUE : FALSE);
}

void CMidiEventList::OnPrevTrack()
{
    CMidi* pMidi = GetMidi();
    if (!pMidi || !m_pTrack)
        return;
    CMidiTrack* pPrevious = pMidi->GetPreviousTrack(m_pTrack);
    // At the first track, walk the whole chain to find the last. With A, B and C and A shown, the
    // loop ends with C.
    if (!pPrevious) {
        for (CMidiTrack* p = pMidi->GetFirstTrack(); p; p = pMidi->GetNextTrack(p))
            pPrevious = p;
    }
    SetTrack(pPrevious);
}

void CMidiEventList::OnUpdatePrevTrack(CCmdUI* pCmdUI)
{
    CMidi* pMidi = GetMidi();
    pCmdUI->Enable(pMidi && m_pTrack && pMidi->GetPreviousTrack(m_pTrack) ? TRUE : FALSE);
}

void CMidiEventList::OnFileSettings()
{
    if (m_pTrack)
        EditFileSettings(m_pTrack->GetPart(), m_pTrack);
}

void CMidiEventList::OnEditUndo()
{
    // The flag gives the direction: false steps back, true in OnEditRedo steps forward.
    StepMidiDocumentHistory(GetDocument(), false);
}

void CMidiEventList::OnEditRedo()
{
    StepMidiDocumentHistory(GetDocument(), true);
}

void CMidiEventList::OnUndoList()
{
    if (MainFrameServices* pServices = GetMainFrameServices())
        pServices->OpenUndoRedoDropDown(kCmdUndo);
}

void CMidiEventList::OnUpdateEditUndo(CCmdUI* pCmdUI)
{
    CBrevisto4Doc* pDoc = GetDocument();
    pCmdUI->Enable(pDoc && pDoc->GetHistory().CanUndo() ? TRUE : FALSE);
}

void CMidiEventList::OnUpdateEditRedo(CCmdUI* pCmdUI)
{
    CBrevisto4Doc* pDoc = GetDocument();
    pCmdUI->Enable(pDoc && pDoc->GetHistory().CanRedo() ? TRUE : FALSE);
}

// Takes over the new snap value and, in notated mode, also moves the selected notes to the new
// grid. OnInitialUpdate calls it too, with the stored snap command.
void CMidiEventList::OnSnap(UINT nID)
{
    // Runs before the checks, so the snap value changes even when there is nothing to quantize,
    // and before GetSnapTicks is read for the new grid.
    CMidiFormView::OnSnap(nID);
    CMidi* pMidi = GetMidi();
    EditTransaction* t = pMidi ? pMidi->GetDocumentTransaction() : nullptr;
    if (!m_pTrack || !IsNotatedMode() || !m_pTrack->HasSelection() || !t)
        return;
    m_list.PrepareDelete();
    RedrawSuspended suspended(m_list);
    // Opens the undo step before the notes are touched, so the whole quantization is recorded
    // under one name.
    t->Begin(kUndoSnapNotes);
    const int nGrid = GetSnapTicks();
    QuantizeTrack(SnapNotesOptions(t), *m_pTrack, nGrid, nGrid);
    FinishTrackEdit(m_pTrack, t, nullptr);
}

// Ties command ids to handlers, with an optional second handler that enables or disables the
// command. Entries without one, such as select all, have no enabling rule here, so their handlers
// must cope with a missing track or document themselves.
void CMidiEventList::RegisterCommands()
{
    CommandRegistrationsOf<CMidiEventList> regs(CommandTargetView);
    regs.On(static_cast<int>(kCmdFileSettings), &CMidiEventList::OnFileSettings);
    regs.On(static_cast<int>(kCmdCopy), &CMidiEventList::OnEditCopy, &CMidiEventList::OnUpdateEditCopy);
    regs.On(static_cast<int>(kCmdPaste), &CMidiEventList::OnEditPaste, &CMidiEventList::OnUpdateEditPaste);
    regs.On(static_cast<int>(kCmdPasteSpecial), &CMidiEventList::OnEditPasteSpecial,
            &CMidiEventList::OnUpdateEditPaste);
    regs.On(static_cast<int>(kCmdSelectAll), &CMidiEventList::OnEditSelectAll);
    regs.On(static_cast<int>(kCmdDeleteTrack), &CMidiEventList::OnDeleteTrack, &CMidiEventList::OnUpdateDeleteTrack);
    regs.On(static_cast<int>(kCmdCut), &CMidiEventList::OnEditCut, &CMidiEventList::OnUpdateEditCut);
    regs.On(static_cast<int>(kCmdErase), &CMidiEventList::OnEditErase, &CMidiEventList::OnUpdateEditCut);
    regs.On(static_cast<int>(kCmdVelocityDuration), &CMidiEventList::OnVelocityDuration,
            &CMidiEventList::OnUpdateEditCut);
    regs.On(static_cast<int>(kCmdNextTrack), &CMidiEventList::OnNextTrack, &CMidiEventList::OnUpdateNextTrack);
    regs.On(static_cast<int>(kCmdPrevTrack), &CMidiEventList::OnPrevTrack, &CMidiEventList::OnUpdatePrevTrack);
    regs.On(static_cast<int>(kCmdUndo), &CMidiEventList::OnEditUndo, &CMidiEventList::OnUpdateEditUndo);
    regs.On(static_cast<int>(kCmdUndoList), &CMidiEventList::OnUndoList);
    regs.On(static_cast<int>(kCmdRedo), &CMidiEventList::OnEditRedo, &CMidiEventList::OnUpdateEditRedo);
    regs.On(static_cast<int>(kCmdRedoList), &CMidiEventList::OnUndoList);
}

} // namespace bv
