/*
 * Builds the channel strips of the MIDI console and carries changes both ways between their
 * controls and the instruments. The container makes one strip for each pairing of a track with an
 * instrument it uses, in the order Init, then Connect. Init places the widgets in the strip area's
 * grid and fills them; Connect sends the Qt signals to OnControl, which changes the instrument or
 * the document and sends the result to the output. Afterwards the strips are refreshed through a
 * process-wide linked list, because several of them can show the same channel. Signals are blocked
 * during a refresh, so that written values do not come back as user input.
 */
#include "ConsoleStrips.h"

#include "ui_CTrPlayCtrls.h"

#include "AfxGlobals.h"
#include "BVQtWidgets.h"
#include "ColorDialog.h"
#include "Document/Document.h"
#include "IO/InstrumentNames.h"
#include "MIDI/Dialogs/ConsoleStripArea.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiEventOrder.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/Playback/MidiPortManager.h"
#include "IO/Document/ScoreDocument.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Part.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"
#include "Themes.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <cstdio>
#include <list>
#include <set>

namespace bv {

namespace strips_detail {

// One list serves the strips of all containers in the process. It is returned by reference so that
// the constructor and the destructor can relink the head itself.
CTrPlayCtrls*& Head()
{
    static CTrPlayCtrls* s_pHead = nullptr;
    return s_pHead;
}

constexpr int kOptionIcon = 647968;
constexpr int kFaderImages = 647997;
constexpr int kUndoChangeStaffName = 44133;
constexpr UINT kMessageVoiceColour = 126;
// Low two bits: 2 colours notes by part.
constexpr UINT kSettingColourMode = 160;
// The items run from 24 down to -24, which makes 49 entries with zero at index 24.
constexpr int kTranspositionItems = 49;

// Swallows the user's presses and keys: the lock box only shows the state.
class InputSwallower : public QObject
{
public:
    using QObject::QObject;

protected:
    // Returning true ends the handling of the event, so the box never toggles from a click or a
    // key. Other events, painting among them, pass through, and SetCheck from code still works.
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        switch (pEvent->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            pEvent->accept();
            return true;
        default:
            return QObject::eventFilter(pWatched, pEvent);
        }
    }
};

// The format has to consume exactly one int. A result longer than 31 characters is cut off by
// snprintf.
CString Format(const char* pszFormat, int n)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, pszFormat, n);
    return CString(buffer);
}

// Item i stands for 24 - i, so a selected value of 5 ends up at index 19. A value outside the list
// selects index 24, which is zero.
void FillTranspositions(CComboBox& combo, int nSelected)
{
    combo.ResetContent();
    int nFound = -1;
    for (int i = 0; i < kTranspositionItems; ++i) {
        const int t = 24 - i;
        combo.AddString(Format("%d", t));
        // The value is stored as one unsigned byte, so -3 becomes 253. Readers have to cast the
        // low byte back to int8_t to regain the sign.
        combo.SetItemData(i, static_cast<DWORD_PTR>(static_cast<std::uint8_t>(static_cast<std::int8_t>(t))));
        if (t == nSelected)
            nFound = i;
    }
    combo.SetCurSel(nFound >= 0 ? nFound : 24);
}

// The controller value of a 7-bit setting, in the upper seven of 14 bits.
int ControllerValue(int nValue)
{
    // Shifting by seven leaves the lower seven bits zero: 100 becomes 12800 and 127 becomes 16256.
    // The mask drops anything above seven bits first.
    return (nValue & 0x7F) << 7;
}

} // namespace strips_detail

using namespace strips_detail;

// ---------------------------------------------------------------------------
// Strip

CTrPlayCtrls::CTrPlayCtrls(int nRow, BVQtMidiConsoleChannelsWidget* pArea)
    : m_pForm(new Ui::CTrPlayCtrls), m_pHolder(std::make_unique<QWidget>()), m_pArea(pArea), m_nRow(nRow)
{
    // The widgets start out as children of the holder. Those that Init puts in the grid move to
    // the strip area, while the rest stay with the holder and go away with it.
    m_pForm->setupUi(m_pHolder.get());
    // Linked at the head of the process-wide list.
    m_pNext = Head();
    if (m_pNext)
        m_pNext->m_pPrevious = this;
    Head() = this;
    Ui::CTrPlayCtrls& f = *m_pForm;
    f.labelPartName->hide();
    for (BVQtStyledComboBox* pCombo : {f.cbChan, f.cbPort, f.cbInstrument, f.cbTransp})
        pCombo->SetShowArrow(FALSE);
    MakeComboEditTransparent(f.cbPartName);
    // The position in this array is the column number added to the base id, so the order must
    // agree with the column numbers used by Connect and the refresh calls.
    QWidget* widgets[kStripColumns] = {f.labelTrack,  f.btnVoice,      f.labelPartName, f.lineEditPartName,
                                       f.cbPartName,  f.cbChan,        f.cbPort,        f.checkBoxLock,
                                       f.cbInstrument, f.checkBoxMute, f.checkBoxSolo,  f.sliderVolume,
                                       f.labelVolume, f.sliderPan,     f.labelPan,      f.cbTransp};
    for (int k = 0; k < kStripColumns; ++k)
        CWnd::RegisterDlgItem(widgets[k], kBaseId + k, 0);
    // The filter is a child of the box and is deleted along with it.
    f.checkBoxLock->installEventFilter(new InputSwallower(f.checkBoxLock));
    m_trackLabel.Attach(f.labelTrack);
    m_voiceBox.Attach(f.btnVoice);
    m_nameLabel.Attach(f.labelPartName);
    m_nameEdit.Attach(f.lineEditPartName);
    m_nameSelector.Attach(f.cbPartName);
    m_channelSelector.Attach(f.cbChan);
    m_portSelector.Attach(f.cbPort);
    m_lock.Attach(f.checkBoxLock);
    m_programSelector.Attach(f.cbInstrument);
    m_mute.Attach(f.checkBoxMute);
    m_solo.Attach(f.checkBoxSolo);
    m_volumeBar.Attach(f.sliderVolume);
    m_volumeBar.OnWidgetAttached();
    m_volumeText.Attach(f.labelVolume);
    m_panBar.Attach(f.sliderPan);
    m_panBar.OnWidgetAttached();
    m_panText.Attach(f.labelPan);
    m_transpositionSelector.Attach(f.cbTransp);
}

// Takes the strip out of the process-wide list first, so that a later refresh cannot reach it.
// Without a predecessor the strip is the head, and the head moves on to the next one.
CTrPlayCtrls::~CTrPlayCtrls()
{
    if (m_pPrevious)
        m_pPrevious->m_pNext = m_pNext;
    else if (Head() == this)
        Head() = m_pNext;
    if (m_pNext)
        m_pNext->m_pPrevious = m_pPrevious;
    // The wrappers are members of the strip while the widgets belong to Qt parents, so the ties
    // are cut before the wrappers are destroyed.
    for (CWnd* pControl : std::initializer_list<CWnd*>{
             &m_trackLabel, &m_voiceBox, &m_nameLabel, &m_nameEdit, &m_nameSelector, &m_channelSelector,
             &m_portSelector, &m_lock, &m_programSelector, &m_mute, &m_solo, &m_volumeBar, &m_volumeText, &m_panBar,
             &m_panText, &m_transpositionSelector})
        pControl->Detach();
    delete m_pForm;
}

CTrPlayCtrls* CTrPlayCtrls::First()
{
    return Head();
}

// Null when there is no track, or when the track has no part; callers have to check.
CMidi* CTrPlayCtrls::Sequence() const
{
    CMidiPart* pPart = m_pTrack ? m_pTrack->GetPart() : nullptr;
    return pPart ? pPart->GetMidi() : nullptr;
}

// Decides the shape of the strip: with a score the name comes from the selector and the lock box
// is shown, without one the name is a plain edit field and there is no lock box.
bool CTrPlayCtrls::IsScoreLinked() const
{
    CMidi* pMidi = Sequence();
    return pMidi && pMidi->GetScore();
}

bool CTrPlayCtrls::IsPlaying() const
{
    CMidi* pMidi = Sequence();
    return pMidi && pMidi->IsPlaying();
}

void CTrPlayCtrls::SetOptionImages(CMCCheckBox& box, bool bSolo)
{
    const res::CTheme* pTheme = res::GetCurrentTheme();
    if (!pTheme)
        return;
    auto icon = [&](int nState) { return pTheme->GetCommandIcon(kOptionIcon, nState, 0, false); };
    const int nOff = icon(res::ThemeStateNormal);
    const int nOn = icon(res::ThemeStateOn);
    const int nHover = icon(res::ThemeStateHover);
    // The solo box keeps its normal picture when disabled; the others get the disabled icon of the
    // theme.
    const int nDisabled = bSolo ? nOff : icon(res::ThemeStateDisabled);
    box.SetImages(nOff, nOn, nOff, nOn, nOff, nOn);
    box.SetHoverImages(nHover, nHover, nHover);
    box.SetDisabledImages(nDisabled, nDisabled, nDisabled);
}

// Runs before Connect. It stores what the strip stands for, makes room in the grid, fills one
// control per column entry, and finally lets RefreshColumns write the current values. Without an
// area the controls are filled but not placed.
BOOL CTrPlayCtrls::Init(int nBaseId, CTrPlDlg* pContainer, CMidiTrack* pTrack, CMidiInstrument* pInstrument,
                        const StripColumnEntry* pColumns, int nColumns)
{
    for (StripColumnEntry& entry : m_columns)
        entry = StripColumnEntry{};
    m_pTrack = pTrack;
    m_pInstrument = pInstrument;
    m_pContainer = pContainer;
    m_nBaseId = nBaseId;
    Ui::CTrPlayCtrls& f = *m_pForm;
    const bool bLinked = IsScoreLinked();
    std::vector<QWidget*> placed;
    if (m_pArea) {
        // The row has to exist first, since AddWidget ignores a row at or beyond the current
        // count.
        m_pArea->InsertRow(m_nRow);
        auto place = [&](QWidget* pWidget, int nColumn, Qt::Alignment alignment = Qt::AlignCenter) {
            m_pArea->AddWidget(pWidget, m_nRow, nColumn, alignment);
            placed.push_back(pWidget);
        };
        place(f.labelTrack, 0);
        place(f.btnVoice, 1);
        // Both name widgets share column 2, so one is placed and the other is hidden and stays
        // with the holder.
        if (bLinked) {
            place(f.cbPartName, 2);
            f.lineEditPartName->hide();
        } else {
            place(f.lineEditPartName, 2);
            f.cbPartName->hide();
        }
        place(f.cbChan, 3);
        place(f.cbPort, 4);
        // An unlinked strip leaves column 5 empty.
        if (bLinked)
            place(f.checkBoxLock, 5);
        place(f.cbInstrument, 6);
        place(f.checkBoxMute, 7);
        place(f.checkBoxSolo, 8);
        place(f.widgetVolume, 9, Qt::AlignLeft | Qt::AlignVCenter);
        place(f.widgetPanorama, 10, Qt::AlignLeft | Qt::AlignVCenter);
        place(f.cbTransp, 11);
    }
    // Filling a combo or moving a slider emits the same signals as the user does. The blockers
    // hold until the method returns, and so cover the final RefreshColumns too.
    const QSignalBlocker blockers[] = {QSignalBlocker(f.cbPartName), QSignalBlocker(f.cbChan),
                                       QSignalBlocker(f.cbPort),     QSignalBlocker(f.cbInstrument),
                                       QSignalBlocker(f.cbTransp),   QSignalBlocker(f.sliderVolume),
                                       QSignalBlocker(f.sliderPan),  QSignalBlocker(f.lineEditPartName)};
    for (int i = 0; i < nColumns && i < kStripColumns && pColumns; ++i) {
        const int nKind = pColumns[i].nKind;
        // Cleared for an unknown kind, so that its entry is not recorded in m_columns.
        bool bTaken = true;
        switch (nKind) {
        case kStripTrack:
        case kStripVolumeText:
        case kStripPanText:
            break;
        case kStripVoice:
            // A white placeholder; the refresh at the end writes the number and colour when there
            // is an instrument.
            m_voiceBox.SetNumberAndColor(-1, 0xFFFFFF);
            break;
        case kStripNameLabel:
            // The name label is hidden in the constructor, yet it is needed: it remembers the last
            // applied name, and OnControl compares new text with it to see whether anything
            // changed.
            m_nameLabel.SetWindowText(m_pTrack ? m_pTrack->GetName() : CString());
            break;
        case kStripNameEdit:
            if (!bLinked)
                m_nameEdit.SetWindowText(m_pTrack ? m_pTrack->GetName() : CString());
            break;
        case kStripNameSelector:
            if (bLinked) {
                FillPartNames();
                if (m_pTrack)
                    m_nameSelector.SetCurSel(m_nameSelector.FindStringExact(-1, m_pTrack->GetName()));
            }
            break;
        case kStripChannel:
            m_channelSelector.ResetContent();
            // The item index is the zero-based channel and the text is one higher, so channel 9
            // reads "10". Selection and read-back use the index directly.
            for (int c = 0; c < 16; ++c)
                m_channelSelector.AddString(Format("%2d", c + 1));
            if (m_pInstrument)
                m_channelSelector.SetCurSel(m_pInstrument->GetChannel());
            break;
        case kStripPort:
            m_portSelector.ResetContent();
            if (MidiPortManager* pManager = MidiPortManager::Get()) {
                for (const MidiOutputDevice& device : pManager->GetDevices()) {
                    if (device.id == -1)
                        continue;
                    // Adding 64 turns port 1 into "A" and port 3 into "C". The port number is kept
                    // as item data because devices are skipped above, so the index does not give
                    // the port.
                    const int nIndex = m_portSelector.AddString(Format("%c", device.GetPort() + 64));
                    m_portSelector.SetItemData(nIndex, static_cast<DWORD_PTR>(device.GetPort()));
                    m_portSelector.EnableItem(nIndex, device.IsEnabledIn(pManager->GetPortMask()));
                }
            }
            break;
        case kStripLock:
            if (bLinked) {
                SetOptionImages(m_lock, false);
                m_lock.SetCheck(m_pInstrument && m_pInstrument->IsFixedChannel() ? 1 : 0);
            } else {
                f.checkBoxLock->hide();
            }
            break;
        case kStripProgram:
            FillPrograms();
            if (m_pInstrument)
                m_programSelector.SetCurSel(m_pInstrument->GetCurrentProgram());
            break;
        case kStripMute:
            SetOptionImages(m_mute, false);
            m_mute.SetCheck(m_pInstrument && m_pInstrument->IsMuted() ? 1 : 0);
            break;
        case kStripSolo:
            SetOptionImages(m_solo, true);
            m_solo.SetCheck(m_pInstrument && m_pInstrument->GetList() &&
                                    m_pInstrument->GetList()->GetSolo() == m_pInstrument
                                ? 1
                                : 0);
            break;
        case kStripVolume:
        case kStripPan: {
            CMCScrollBar& fader = nKind == kStripVolume ? m_volumeFader : m_panFader;
            fader.Attach(nKind == kStripVolume ? &m_volumeBar : &m_panBar);
            if (const res::CTheme* pTheme = res::GetCurrentTheme()) {
                auto image = [&](int nIndex) { return pTheme->MapImageResource(kFaderImages, nIndex); };
                fader.SetImages(image(0), image(2), image(4), image(3), image(5));
            }
            // The range is set before the position, so that the position is taken on the 0 to 127
            // scale.
            fader.SetRange(0, 127);
            if (m_pInstrument)
                fader.SetPos(nKind == kStripVolume ? m_pInstrument->GetVolume() : m_pInstrument->GetPan());
            break;
        }
        case kStripTransposition:
            FillTranspositions(m_transpositionSelector, m_pInstrument ? m_pInstrument->GetTransposition() : 0);
            break;
        default:
            bTaken = false;
            break;
        }
        // Entries are stored by kind and not by their place in pColumns, because RefreshColumns
        // looks up column k at index k.
        if (bTaken)
            m_columns[nKind] = pColumns[i];
    }
    // Has to follow the loop, as it passes over columns that have not been recorded. It also
    // writes the track number and the volume and pan texts, which the loop leaves alone.
    RefreshColumns(0, kStripColumns - 1);
    // Widgets are shown last, once they hold their values.
    for (QWidget* pWidget : placed)
        pWidget->show();
    return TRUE;
}

// Ties the user's actions to OnControl, passing the column kind and a code for the sort of change.
// Buttons use clicked, which Qt does not emit when code sets the check state. The lock box has no
// connection, since it is for display.
void CTrPlayCtrls::Connect()
{
    Ui::CTrPlayCtrls& f = *m_pForm;
    // The lambdas capture this, and placed widgets have the area as their parent. With the holder
    // as context, the connections end when the strip is destroyed even if the widgets live on.
    QObject* pContext = m_pHolder.get();
    QObject::connect(f.btnVoice, &QAbstractButton::clicked, pContext, [this] { OnControl(1, 0, 0, TRUE); });
    QObject::connect(f.lineEditPartName, &QLineEdit::textChanged, pContext,
                     [this] { OnControl(3, 0x200, 0, TRUE); });
    QObject::connect(f.cbPartName, &QComboBox::editTextChanged, pContext, [this] { OnControl(4, 5, 0, TRUE); });
    QObject::connect(f.cbPartName, &QComboBox::currentTextChanged, pContext, [this](const QString& text) {
        // Emptying the list also changes the current text, and that must not count as choosing an
        // empty name.
        if (text.isEmpty())
            return;
        {
            // The line edit follows the chosen name silently; unblocked, its textChanged would
            // start a second call of OnControl for the name edit column.
            const QSignalBlocker blocker(m_pForm->lineEditPartName);
            m_pForm->lineEditPartName->setText(text);
        }
        OnControl(4, 9, 0, TRUE);
    });
    QObject::connect(f.cbChan, &QComboBox::currentTextChanged, pContext, [this] { OnControl(5, 9, 0, TRUE); });
    QObject::connect(f.cbPort, &QComboBox::currentTextChanged, pContext, [this] { OnControl(6, 9, 0, TRUE); });
    QObject::connect(f.cbInstrument, &QComboBox::currentTextChanged, pContext,
                     [this] { OnControl(8, 9, 0, TRUE); });
    QObject::connect(f.checkBoxMute, &QAbstractButton::clicked, pContext, [this] { OnControl(9, 0, 0, TRUE); });
    QObject::connect(f.checkBoxSolo, &QAbstractButton::clicked, pContext, [this] { OnControl(10, 0, 0, TRUE); });
    QObject::connect(f.sliderVolume, &QAbstractSlider::valueChanged, pContext,
                     [this](int nValue) { OnControl(11, 4, nValue, TRUE); });
    QObject::connect(f.sliderPan, &QAbstractSlider::valueChanged, pContext,
                     [this](int nValue) { OnControl(13, 4, nValue, TRUE); });
    QObject::connect(f.cbTransp, &QComboBox::currentTextChanged, pContext, [this] { OnControl(15, 1, 0, TRUE); });
}

// Writes the current values of track and instrument into the columns nFirst to nLast, both
// included and cut to the valid range. It leaves the sequence alone, and a column whose source is
// absent keeps what it shows.
BOOL CTrPlayCtrls::RefreshColumns(int nFirst, int nLast)
{
    Ui::CTrPlayCtrls& f = *m_pForm;
    // Without these, each written value would reach OnControl as if the user had entered it, and
    // OnControl would refresh again.
    const QSignalBlocker blockers[] = {QSignalBlocker(f.cbPartName), QSignalBlocker(f.cbChan),
                                       QSignalBlocker(f.cbPort),     QSignalBlocker(f.cbInstrument),
                                       QSignalBlocker(f.cbTransp),   QSignalBlocker(f.sliderVolume),
                                       QSignalBlocker(f.sliderPan),  QSignalBlocker(f.lineEditPartName),
                                       QSignalBlocker(f.checkBoxMute), QSignalBlocker(f.checkBoxSolo),
                                       QSignalBlocker(f.checkBoxLock)};
    const bool bLinked = IsScoreLinked();
    CMidi* pMidi = Sequence();
    for (int k = std::max(nFirst, 0); k <= nLast && k < kStripColumns; ++k) {
        // Passes over columns that Init was not given.
        if (m_columns[k].nKind != k)
            continue;
        switch (k) {
        case kStripTrack:
            if (m_pTrack && pMidi) {
                // Cannot be null here, as Sequence() reached pMidi through this same part.
                CMidiPart* pPart = m_pTrack->GetPart();
                const int n = pPart->GetTrackIndex(m_pTrack);
                // With more than two parts the part number goes in front: the second part and
                // track index 3 give "2:3", while otherwise the label reads "3".
                if (pMidi->GetPartCount() <= 2) {
                    m_trackLabel.SetWindowText(Format("%d", n));
                } else {
                    char buffer[32];
                    std::snprintf(buffer, sizeof buffer, "%d:%d", pMidi->GetPartIndex(pPart) + 1, n);
                    m_trackLabel.SetWindowText(buffer);
                }
            }
            break;
        case kStripVoice:
            if (m_pInstrument)
                m_voiceBox.SetNumberAndColor(m_pInstrument->GetVoiceOrChannel(), m_pInstrument->GetColour());
            break;
        case kStripNameLabel:
            if (m_pTrack)
                m_nameLabel.SetWindowText(m_pTrack->GetName());
            break;
        case kStripNameEdit:
            if (!bLinked && m_pTrack)
                m_nameEdit.SetWindowText(m_pTrack->GetName());
            break;
        case kStripNameSelector:
            if (bLinked && m_pTrack) {
                // The list is rebuilt each time, because a rename elsewhere in the score can
                // change the names on offer.
                FillPartNames();
                m_nameSelector.SetCurSel(m_nameSelector.FindStringExact(-1, m_pTrack->GetName()));
            }
            break;
        case kStripChannel:
            if (m_pInstrument)
                m_channelSelector.SetCurSel(m_pInstrument->GetChannel());
            break;
        case kStripPort: {
            MidiPortManager* pManager = MidiPortManager::Get();
            if (!pManager || !m_pInstrument)
                break;
            const std::uint32_t mask = pManager->GetPortMask();
            // If the instrument's port is disabled, the first enabled port listed before it is
            // shown. With ports 1, 2, 3 and only bits 1 and 3 set, an instrument on port 2 shows
            // port 1. With no enabled port before it, its own port stays selected. The instrument
            // itself keeps its port.
            int nFirstEnabled = -1;
            for (int i = 0; i < m_portSelector.GetCount(); ++i) {
                const int nPort = static_cast<int>(m_portSelector.GetItemData(i));
                // Bit p of the mask stands for port p. The range check comes first, because
                // shifting a 32-bit value by a negative amount or by 32 and more is undefined.
                const bool bEnabled = nPort >= 0 && nPort < 32 && ((mask >> nPort) & 1u);
                m_portSelector.EnableItem(i, bEnabled);
                if (nPort == m_pInstrument->GetPort())
                    m_portSelector.SetCurSel(bEnabled || nFirstEnabled < 0 ? i : nFirstEnabled);
                if (bEnabled && nFirstEnabled < 0)
                    nFirstEnabled = i;
            }
            break;
        }
        case kStripLock:
            if (m_pInstrument)
                m_lock.SetCheck(m_pInstrument->IsFixedChannel() ? 1 : 0);
            break;
        case kStripProgram:
            if (m_pInstrument)
                m_programSelector.SetCurSel(m_pInstrument->GetCurrentProgram());
            break;
        case kStripMute:
            if (m_pInstrument)
                m_mute.SetCheck(m_pInstrument->IsMuted() ? 1 : 0);
            break;
        case kStripSolo:
            if (m_pInstrument)
                m_solo.SetCheck(m_pInstrument->IsSolo() ? 1 : 0);
            break;
        case kStripVolume:
            if (m_pInstrument)
                m_volumeFader.SetPos(m_pInstrument->GetVolume());
            break;
        case kStripVolumeText:
            if (m_pInstrument)
                m_volumeText.SetWindowText(Format("%d", m_pInstrument->GetVolume()));
            break;
        case kStripPan:
            if (m_pInstrument)
                m_panFader.SetPos(m_pInstrument->GetPan());
            break;
        case kStripPanText:
            if (m_pInstrument)
                m_panText.SetWindowText(Format("%d", m_pInstrument->GetPan() - 64));
            break;
        case kStripTransposition:
            if (m_pInstrument) {
                // Looks for the item whose signed byte equals the transposition. A value that is
                // not in the list leaves the selection as it was.
                for (int i = 0; i < m_transpositionSelector.GetCount(); ++i) {
                    const auto t = static_cast<std::int8_t>(m_transpositionSelector.GetItemData(i) & 0xFF);
                    if (t == m_pInstrument->GetTransposition()) {
                        m_transpositionSelector.SetCurSel(i);
                        break;
                    }
                }
            }
            break;
        default:
            break;
        }
    }
    return TRUE;
}

// Walks the whole process-wide list, across containers. A null instrument means every strip;
// otherwise those whose instrument shares the given one's channel are refreshed, since they show
// the same settings.
BOOL CTrPlayCtrls::RefreshStrips(CMidiInstrument* pInstrument, int nFirst, int nLast)
{
    for (CTrPlayCtrls* pStrip = Head(); pStrip; pStrip = pStrip->m_pNext) {
        if (!pInstrument || (pStrip->m_pInstrument && pStrip->m_pInstrument->SharesChannel(pInstrument)))
            pStrip->RefreshColumns(nFirst, nLast);
    }
    return TRUE;
}

// The same choice of strips as RefreshStrips, limited to those of one track.
BOOL CTrPlayCtrls::RefreshTrackStrips(CMidiTrack* pTrack, CMidiInstrument* pInstrument, int nFirst, int nLast)
{
    for (CTrPlayCtrls* pStrip = Head(); pStrip; pStrip = pStrip->m_pNext) {
        if (pStrip->m_pTrack != pTrack)
            continue;
        if (!pInstrument || (pStrip->m_pInstrument && pStrip->m_pInstrument->SharesChannel(pInstrument)))
            pStrip->RefreshColumns(nFirst, nLast);
    }
    return TRUE;
}

// The argument is the disable flag: FALSE makes the selector usable, TRUE greys it out.
void CTrPlayCtrls::EnableTransposition(BOOL bDisable)
{
    m_transpositionSelector.EnableWindow(bDisable ? FALSE : TRUE);
}

// Writes a controller value into the sequence at the given time through the document's
// transaction. It returns false with nothing written when instrument, track or transaction is
// missing, and callers use that to drop the rest of their change.
bool CTrPlayCtrls::SetController(int nTime, int nController, int nValue)
{
    CMidi* pMidi = Sequence();
    IMidiDocument* pDoc = pMidi ? pMidi->GetDocument() : nullptr;
    EditTransaction* pTransaction = pDoc ? pDoc->GetTransaction() : nullptr;
    if (!m_pInstrument || !m_pTrack || !pTransaction)
        return false;
    m_pInstrument->SetControllerAt(pTransaction, nTime, nController, nValue);
    return true;
}

void CTrPlayCtrls::OnVoiceBox()
{
    // Only the part colours of a score are edited here.
    IMidiScoreStaff* pStaff = m_pInstrument ? m_pInstrument->GetStaff() : nullptr;
    IMidiScore* pScore = pStaff && IsScoreLinked() ? pStaff->GetScore() : nullptr;
    IPropertiesOwner* pApp = GetGlobalApp();
    if (!pScore || !pApp || (pApp->GetSettingDword(kSettingColourMode) & 3) != 2) {
        AfxMessageBox(kMessageVoiceColour, 0x10);
        return;
    }
    const COLORREF clrBefore = m_pInstrument->GetColour();
    CBVColorDlg dialog(clrBefore);
    // 1: OK.
    if (dialog.DoModal() != 1 || dialog.GetColor() == clrBefore)
        return;
    pScore->SetStaffColour(pStaff, dialog.GetColor());
    UpdateDocumentViews();
    // The colour belongs to the staff, so strips on other channels may show it as well; hence the
    // null instrument.
    RefreshStrips(nullptr, kStripVoice, kStripVoice);
}

void CTrPlayCtrls::UpdateDocumentViews()
{
    CMidi* pMidi = Sequence();
    IMidiDocument* pDoc = pMidi ? pMidi->GetDocument() : nullptr;
    // The null sender means that no view is left out of the update.
    if (CDocument* pDocument = pDoc ? pDoc->GetFrameworkDocument() : nullptr)
        pDocument->UpdateAllViews(nullptr, 0, nullptr);
}

// Refills the list with drum or melodic names, the item index being the program number. The
// selected index survives the refill. This method does not block signals itself, so the caller has
// to block cbInstrument, or the refill would arrive in OnControl as a program change.
void CTrPlayCtrls::FillPrograms()
{
    const int nKept = m_programSelector.GetCurSel();
    m_programSelector.ResetContent();
    MidiInstrumentList* pList = m_pInstrument ? m_pInstrument->GetList() : nullptr;
    const int nMelodic = pList ? pList->GetNameKind() : 0;
    const bool bDrums = m_pInstrument && m_pInstrument->IsPercussion();
    for (int n = 0; n < 128; ++n)
        m_programSelector.AddString(bDrums ? instnames::GetInstrumentListEntry(n, instnames::kDrumKindGm)
                                           : instnames::GetInstrumentName(n, nMelodic));
    if (nKept != -1)
        m_programSelector.SetCurSel(nKept);
}

namespace strips_detail {

// Null unless the document is of the score type and the sequence is linked to a score.
CScore* ScoreOf(CMidi* pMidi)
{
    auto* pDoc = pMidi ? dynamic_cast<CBrevisto4Doc*>(pMidi->GetDocument()) : nullptr;
    return pDoc && pMidi->GetScore() ? pDoc->GetScore() : nullptr;
}

// Every staff of the score with a name of its own, part by part.
template <class Fn>
void ForEachNamedStaff(CScore* pScore, Fn fn)
{
    // The callback returns true to go on and false to end the whole walk, not just the current
    // part. A null score visits nothing.
    for (int p = 0; pScore && p < pScore->GetPartCount(); ++p) {
        CPart* pPart = pScore->GetPart(p);
        CSystemManager* pManager = pPart ? pPart->GetManager() : nullptr;
        for (int s = 0; pManager && s < pManager->GetStaffCount(); ++s) {
            CStaff* pStaff = pManager->GetStaff(s);
            if (pStaff && !pStaff->GetOwnName().IsEmpty() && !fn(pStaff))
                return;
        }
    }
}

} // namespace strips_detail

// Puts the staff names first, each of them once, followed by the template names of the score. For
// a sequence without a score the list is left empty.
void CTrPlayCtrls::FillPartNames()
{
    m_nameSelector.ResetContent();
    CScore* pScore = IsScoreLinked() ? ScoreOf(Sequence()) : nullptr;
    if (!pScore)
        return;
    ForEachNamedStaff(pScore, [this](CStaff* pStaff) {
        const CString name = pStaff->GetName();
        // Several staves may carry one name, so a name already in the list is not added again.
        if (m_nameSelector.FindStringExact(-1, name) < 0)
            m_nameSelector.AddString(name);
        return true;
    });
    if (IInstrumentTemplateTable* pTemplates = pScore->GetInstrumentTemplates()) {
        for (int i = 0; i < pTemplates->GetEntryCount(); ++i)
            m_nameSelector.AddString(pTemplates->GetName(i));
    }
}

// Gives the staff a new name and, where the name is known, the sound that goes with it. A template
// name wins over the name of another staff; a name that matches neither just renames. It returns
// false before any change when staff, transaction or score is missing.
bool CTrPlayCtrls::ApplyPartName(const CString& strGiven)
{
    CMidi* pMidi = Sequence();
    IMidiDocument* pDoc = pMidi ? pMidi->GetDocument() : nullptr;
    EditTransaction* pTransaction = pDoc ? pDoc->GetTransaction() : nullptr;
    auto* pStaff = m_pTrack ? dynamic_cast<CStaff*>(m_pTrack->GetStaff()) : nullptr;
    CScore* pScore = ScoreOf(pMidi);
    if (!pStaff || !pTransaction || !pScore)
        return false;
    CString strText = strGiven;
    IInstrumentTemplateTable* pTemplates = pScore->GetInstrumentTemplates();
    int nTemplate = -1;
    for (int i = 0; pTemplates && i < pTemplates->GetEntryCount(); ++i) {
        if (pTemplates->GetName(i).CompareNoCase(strText) == 0) {
            nTemplate = i;
            // The match ignores case, and the template's spelling replaces what was typed: "piano"
            // turns into "Piano" if the template is written that way.
            strText = pTemplates->GetName(i);
            break;
        }
    }
    // Instrument changes and the rename lie between one Begin and End, so they form a single undo
    // step.
    pTransaction->Begin(kUndoChangeStaffName);
    if (nTemplate >= 0) {
        pStaff->ApplyTemplate(pTransaction, nTemplate);
        for (int v = 0; v < 4; ++v) {
            pStaff->ChangeVoiceInstrument(pTransaction, v, pTemplates->GetProgram(nTemplate));
            if (CMidiInstrument* pInstrument = pStaff->GetVoiceInstrument(v)) {
                pInstrument->SetTransposition(kMidiStaffTransposition);
                pInstrument->UpdateCurrentProgram(nullptr, 0);
            }
        }
    } else {
        CStaff* pSource = nullptr;
        // Stops at the first staff whose name matches regardless of case. Unlike with a template,
        // the text keeps the spelling the user gave.
        ForEachNamedStaff(pScore, [&](CStaff* pOther) {
            if (pOther->GetName().CompareNoCase(strText) != 0)
                return true;
            pSource = pOther;
            return false;
        });
        // Copies program and transposition voice by voice. If no staff matched, pSource is null
        // and the loop does not run.
        for (int v = 0; pSource && v < 4; ++v) {
            pStaff->ChangeVoiceInstrument(pTransaction, v, pSource->GetVoiceProgram(v));
            CMidiInstrument* pMine = pStaff->GetVoiceInstrument(v);
            CMidiInstrument* pTheirs = pSource->GetVoiceInstrument(v);
            if (pMine && pTheirs)
                pMine->SetTransposition(pTheirs->GetTransposition());
        }
    }
    m_pTrack->Rename(pTransaction, strText);
    pTransaction->End();
    // Remembers the applied spelling, so that a further signal with the same text finds nothing to
    // do.
    m_nameLabel.SetWindowText(strText);
    return true;
}

// Needs an instrument. The caller reads the percussion state before the change and passes it in,
// since by now the old state is gone.
void CTrPlayCtrls::AfterOutputChange(bool bWasPercussion)
{
    UpdateDocumentViews();
    RefreshTrackStrips(m_pTrack, m_pInstrument, 2, 15);
    // Drum and melodic programs have different names, so the list is refilled when the kind has
    // changed. FillPrograms keeps the selection that the refresh above has just written.
    if (m_pInstrument->IsPercussion() != bWasPercussion) {
        const QSignalBlocker blocker(m_pForm->cbInstrument);
        FillPrograms();
    }
    // Mute and solo displays of other strips depend on which of them share the solo channel, so
    // all strips are refreshed.
    if (m_pInstrument->IsSolo())
        RefreshStrips(nullptr, 9, 10);
}

// Brings the output in line with the mute states during playback. Muted instruments get notes off
// and their lock bits; the audible ones get their setup again if bSetupOthers is set. Instruments
// with no uses are left out.
void CTrPlayCtrls::ResendMutes(bool bSetupOthers)
{
    MidiInstrumentList* pList = m_pInstrument ? m_pInstrument->GetList() : nullptr;
    if (!pList)
        return;
    for (CMidiInstrument* pOther : pList->GetInstruments()) {
        if (pOther->GetUseCount() <= 0)
            continue;
        if (pOther->IsMuted()) {
            pOther->SendAllNotesOff();
            pOther->SendLockBits();
        } else if (bSetupOthers) {
            pOther->SendSetup();
        }
    }
    // Sent even without bSetupOthers, so that an instrument that has just been unmuted gets its
    // settings back.
    if (!m_pInstrument->IsMuted())
        m_pInstrument->SendSetup();
}

// Handles all user changes of a strip. nKind is the column, nCode tells the sort of change as
// passed by Connect, and nPosition matters for the two sliders alone. Each case first checks that
// a change is possible and real, then applies it, and then refreshes the strips concerned.
BOOL CTrPlayCtrls::OnControl(int nKind, int nCode, int nPosition, BOOL)
{
    const bool bPlaying = IsPlaying();
    switch (nKind) {
    case kStripVoice:
        OnVoiceBox();
        break;
    case kStripNameEdit: {
        if (IsScoreLinked() || nCode != 0x200 || !m_pTrack)
            break;
        CString strEdit;
        CString strLabel;
        m_nameEdit.GetWindowText(strEdit);
        m_nameLabel.GetWindowText(strLabel);
        CMidi* pMidi = Sequence();
        IMidiDocument* pDoc = pMidi ? pMidi->GetDocument() : nullptr;
        EditTransaction* pTransaction = pDoc ? pDoc->GetTransaction() : nullptr;
        // Text equal to the hidden label means nothing new, and stopping here avoids an empty undo
        // step.
        if (strEdit == strLabel || !pTransaction)
            break;
        pTransaction->Begin(kUndoChangeStaffName);
        m_pTrack->Rename(pTransaction, strEdit);
        pTransaction->End();
        m_nameLabel.SetWindowText(strEdit);
        RefreshStrips(nullptr, 2, 4);
        UpdateDocumentViews();
        break;
    }
    case kStripNameSelector: {
        if (!IsScoreLinked())
            break;
        CString strText(m_pForm->cbPartName->currentText());
        // While text is being edited, the matching list entry is selected at most; the document
        // stays as it is until a choice arrives with the other codes.
        if (nCode == 5) {
            m_nameSelector.SelectStringExact(-1, strText);
            break;
        }
        CString strLabel;
        m_nameLabel.GetWindowText(strLabel);
        if ((nCode == 4 || nCode == 9) && strText != strLabel && ApplyPartName(strText)) {
            // Reaches up to the program column, because a template or a staff of the same name can
            // bring other programs with it.
            RefreshStrips(nullptr, 2, 8);
            UpdateDocumentViews();
        }
        break;
    }
    case kStripChannel:
    case kStripPort: {
        if (!m_pInstrument)
            break;
        MidiPortManager* pManager = MidiPortManager::Get();
        // Port and channel are set together, so the one the user did not touch keeps the
        // instrument's present value.
        int nPort = m_pInstrument->GetPort();
        int nChannel = m_pInstrument->GetChannel();
        if (nKind == kStripChannel) {
            nChannel = m_channelSelector.GetCurSel();
            if (nChannel == m_pInstrument->GetChannel())
                break;
        } else {
            const int nIndex = m_portSelector.GetCurSel();
            if (nIndex < 0)
                break;
            nPort = static_cast<int>(m_portSelector.GetItemData(nIndex));
            if (nPort == m_pInstrument->GetPort())
                break;
        }
        // Has to be read before SetInstrumentOutput, as a new port or channel can change it.
        const bool bWasPercussion = m_pInstrument->IsPercussion();
        if (!pManager || !pManager->SetInstrumentOutput(m_pInstrument, nPort, nChannel))
            break;
        AfterOutputChange(bWasPercussion);
        break;
    }
    case kStripProgram: {
        const int n = m_programSelector.GetCurSel();
        CMidi* pMidi = Sequence();
        IMidiDocument* pDoc = pMidi ? pMidi->GetDocument() : nullptr;
        EditTransaction* pTransaction = pDoc ? pDoc->GetTransaction() : nullptr;
        if (!m_pInstrument || n < 0 || !pTransaction)
            break;
        m_pInstrument->ChangeProgram(pTransaction, n);
        // During playback the program is switched at once: sounding notes are ended first, and
        // then the setup goes out with the new program. Otherwise the current program is worked
        // out for this track at time 0.
        if (bPlaying) {
            m_pInstrument->SetCurrentProgram(n);
            m_pInstrument->SendAllNotesOff();
            m_pInstrument->SendSetup();
        } else {
            m_pInstrument->UpdateCurrentProgram(m_pTrack, 0);
        }
        RefreshStrips(m_pInstrument, 5, 8);
        UpdateDocumentViews();
        break;
    }
    case kStripMute: {
        // Controller 7 is channel volume in MIDI. The present volume is written at the start of
        // the sequence, and if that fails the mute is not changed either.
        if (!m_pInstrument || !SetController(0, 7, ControllerValue(m_pInstrument->GetVolume())))
            break;
        const bool bChecked = m_mute.GetCheck() != 0;
        m_pInstrument->SetMute(bChecked);
        MidiInstrumentList* pList = m_pInstrument->GetList();
        // Muting by hand ends a solo but keeps what is heard. With A on solo, ticking mute on B
        // leaves A audible, turns the silence of the others into ordinary mutes, and gives B the
        // state of its box.
        if (CMidiInstrument* pSolo = pList ? pList->GetSolo() : nullptr) {
            pList->SetSolo(nullptr);
            for (CMidiInstrument* pOther : pList->GetInstruments()) {
                if (pOther->GetUseCount() > 0)
                    pOther->SetMute(!pOther->SharesChannel(pSolo));
            }
            // Set again because the loop above has overwritten it.
            m_pInstrument->SetMute(bChecked);
        }
        if (bPlaying)
            ResendMutes(false);
        RefreshStrips(nullptr, 9, 10);
        break;
    }
    case kStripSolo: {
        if (!m_pInstrument)
            break;
        const bool bChecked = m_solo.GetCheck() != 0;
        m_pInstrument->SetSolo(bChecked);
        for (CTrPlayCtrls* pStrip = Head(); pStrip; pStrip = pStrip->m_pNext) {
            // Strips on the channel of the soloed instrument need no volume written here.
            if (pStrip->m_pInstrument && pStrip->m_pInstrument->SharesChannel(m_pInstrument))
                continue;
            if (!pStrip->m_pInstrument ||
                !pStrip->SetController(0, 7, ControllerValue(pStrip->m_pInstrument->GetVolume())))
                break;
        }
        // When solo is switched off the other instruments become audible again and need their
        // setup; when it is switched on, silencing the muted ones is enough.
        if (bPlaying)
            ResendMutes(!bChecked);
        RefreshStrips(nullptr, 9, 10);
        break;
    }
    case kStripVolume:
    case kStripPan: {
        // Fader and text follow the slider first, whether or not the document accepts the change.
        // For pan a position of 64 is shown as "0".
        const int v = nPosition;
        const bool bVolume = nKind == kStripVolume;
        (bVolume ? m_volumeFader : m_panFader).SetPos(v);
        (bVolume ? m_volumeText : m_panText).SetWindowText(Format("%d", bVolume ? v : v - 64));
        // Controller 7 is volume and 10 is pan in MIDI. A slider at 100 is stored as 12800.
        if (!m_pInstrument || !SetController(0, bVolume ? 7 : 10, ControllerValue(v)))
            break;
        if (bVolume)
            m_pInstrument->SetVolume(v);
        else
            m_pInstrument->SetPan(v);
        // Sent whether or not the sequence is playing, so the new level reaches the output
        // straight away.
        m_pInstrument->SendSetup();
        // The text column follows its slider column, so 11 also covers 12 and 13 covers 14. The
        // instrument must hold the new value by now, because the refresh reads it from there.
        RefreshStrips(m_pInstrument, nKind, nKind + 1);
        UpdateDocumentViews();
        break;
    }
    case kStripTransposition: {
        const int nIndex = m_transpositionSelector.GetCurSel();
        if (!m_pInstrument || nCode != 1 || nIndex < 0)
            break;
        // Restores the sign from the stored byte: 253 becomes -3.
        const int t = static_cast<std::int8_t>(m_transpositionSelector.GetItemData(nIndex) & 0xFF);
        m_pInstrument->SetTransposition(t);
        if (bPlaying) {
            // Notes started at the old transposition are ended before the new one is sent.
            m_pInstrument->SendAllNotesOff();
            m_pInstrument->SendSetup();
        }
        RefreshStrips(m_pInstrument, 15, 15);
        break;
    }
    default:
        break;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// Container

IMPLEMENT_DYNAMIC(CTrPlDlg, CWnd)

CTrPlDlg::CTrPlDlg(CMidi* pMidi) : m_pMidi(pMidi) {}

// The strips are deleted while the container still exists, as they hold a pointer to it, and then
// the window is let go.
CTrPlDlg::~CTrPlDlg()
{
    for (CTrPlayCtrls* pStrip : m_strips)
        delete pStrip;
    m_strips.clear();
    Detach();
}

// Null when the attached window is not a strip area; strips are then built without being placed in
// a grid.
BVQtMidiConsoleChannelsWidget* CTrPlDlg::GetArea() const
{
    return qobject_cast<BVQtMidiConsoleChannelsWidget*>(m_hWnd);
}

void CTrPlDlg::OnDestroy()
{
    for (CTrPlayCtrls* pStrip : m_strips)
        delete pStrip;
    // Emptying the list keeps the destructor from deleting the same strips again.
    m_strips.clear();
}

// Throws away the present strips and makes new ones, part by part and track by track. A track gets
// one strip for each instrument it uses, and rows are numbered through all parts. Without a
// sequence the area is left empty.
BOOL CTrPlDlg::BuildStrips()
{
    for (int k = 0; k < kStripColumns; ++k)
        m_columns[k] = StripColumnEntry{k, k};
    BVQtMidiConsoleChannelsWidget* pArea = GetArea();
    // Resets the row count to zero, so that the strips numbered from 0 below each append one row.
    if (pArea)
        pArea->ClearRows();
    for (CTrPlayCtrls* pStrip : m_strips)
        delete pStrip;
    m_strips.clear();
    if (!m_pMidi)
        return TRUE;
    int n = 0;
    int nBaseId = CTrPlayCtrls::kBaseId;
    for (int p = 0; p < m_pMidi->GetPartCount(); ++p) {
        CMidiPart* pPart = m_pMidi->GetPart(p);
        for (int t = 0; t < pPart->GetTrackCount(false); ++t) {
            CMidiTrack* pTrack = pPart->GetTrack(t);
            std::list<CMidiInstrument*> used;
            // Keeps an instrument from getting two strips in a track when both searches find it.
            std::set<CMidiInstrument*> seen;
            for (const auto& [pInstrument, nCount] : pTrack->GetInstrumentUses()) {
                if (pInstrument && nCount > 0 && seen.insert(pInstrument).second)
                    used.push_back(pInstrument);
            }
            // Instruments used by notes only.
            if (MidiInstrumentList* pList = m_pMidi->GetInstrumentList()) {
                for (CMidiInstrument* pInstrument : pList->GetInstruments()) {
                    if (pTrack->GetNoteUseCount(pInstrument) > 0 && seen.insert(pInstrument).second)
                        used.push_back(pInstrument);
                }
            }
            // The sort is stable, so instruments that compare equal stay in the order they were
            // found.
            used.sort([](const CMidiInstrument* x, const CMidiInstrument* y) { return CompareInstruments(x, y); });
            for (CMidiInstrument* pInstrument : used) {
                auto* pStrip = new CTrPlayCtrls(n++, pArea);
                pStrip->Init(nBaseId, this, pTrack, pInstrument, m_columns, kStripColumns);
                // Follows Init, so the first filling of the controls has no listener.
                pStrip->Connect();
                m_strips.push_back(pStrip);
                // Every strip takes a block of kStripColumns ids, one per column, so the blocks do
                // not overlap.
                nBaseId += kStripColumns;
            }
        }
    }
    return TRUE;
}

// Acts when the flag really changes. Going back to FALSE makes the transposition selectors usable
// again, FALSE being the argument that enables them; going to TRUE just stores the flag.
void CTrPlDlg::SetPlayRecording(BOOL bFlag)
{
    if (bFlag == m_bPlayRecording)
        return;
    m_bPlayRecording = bFlag;
    if (m_pMidi && !bFlag) {
        for (CTrPlayCtrls* pStrip : m_strips)
            pStrip->EnableTransposition(FALSE);
    }
}

} // namespace bv
