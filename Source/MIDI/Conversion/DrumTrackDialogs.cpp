/*
 * Arranges drum styles into a score's list, copies and deletes style files, and turns played
 * percussion notes into new ones. In both larger dialogs control changes run handlers that update
 * member data and then write corrected values back to the controls; m_bUpdating is set during that
 * writing so that guarded handlers ignore their own changes. The style list is edited through its
 * current entry, so a row must be chosen before an edit, and the rows are rebuilt after each one.
 * Measures are 1-based in the controls and 0-based in list entries and pattern events.
 */
#include "MIDI/Conversion/DrumTrackDialogs.h"

#include "AfxGlobals.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/StructureOperations.h"
#include "WinApi/WindowFunctions.h"

#include "ui_CDrumTrackCreateDialog.h"
#include "ui_CNewPatternNameDlg.h"
#include "ui_CSelectAutoDrumPtrn.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTableWidget>

#include <algorithm>
#include <cstring>
#include <set>

namespace bv {

namespace drumdlg {

constexpr UINT kMsgEnterName = 61467;
constexpr UINT kMsgOverwrite = 61468;
constexpr UINT kMsgNoEvents = 61469;
constexpr UINT kStrAll = 61478;
// Notification codes shared by the message map and CreateDialogUI. Both sides must use the same
// code for a control, or its handler is not reached.
constexpr UINT kSelChange = 1;
constexpr UINT kEditChange = 0x300;

CString FromQ(const QString& s)
{
    // The length passed on counts bytes, not characters: a name of one "ä" gives 2.
    const QByteArray bytes = s.toUtf8();
    return CString(bytes.constData(), static_cast<int>(bytes.size()));
}

template <class Form>
Form* FormOf(BVQtDialog* pWidget)
{
    // The cast is not checked at run time, so Form must be the class the widget was created with.
    // Null while there is no widget or form, which is why callers test the result.
    return pWidget && pWidget->GetUI() ? static_cast<Form*>(pWidget->GetUI()->GetUi()) : nullptr;
}

template <class Owner, class Button>
void Bind(BVQtDialog* pWidget, Button* pButton, Owner* pOwner, void (Owner::*handler)())
{
    // pWidget is the connection's context object: when it is destroyed Qt drops the connection, so
    // a click can't reach the owner through a dead widget.
    QObject::connect(pButton, &QAbstractButton::clicked, pWidget, [pOwner, handler]() { (pOwner->*handler)(); });
}

// Measures of a part: the measure counts of its systems.
int PartMeasureCount(const CMidiPart* pPart)
{
    CMidiSystem* pLast = pPart ? pPart->GetLastSystem() : nullptr;
    // The last system counts as at least one measure. With 7 measures before it and a count of 0
    // the result is 8. A part without systems gives 0, which UpdateRanges raises to 1.
    return pLast ? pPart->GetMeasuresBefore(pLast) + std::max(1, pLast->GetMeasureCount()) : 0;
}

struct TimedNote
{
    int nTime;
    CMidiNote* pNote;
};

// The first pieces of the percussion notes of the tracks, played in
// [nStart, nEnd), in time order.
std::vector<TimedNote> CollectPercussionNotes(const std::vector<CMidiTrack*>& tracks, int nStart, int nEnd)
{
    std::vector<TimedNote> notes;
    for (CMidiTrack* pTrack : tracks) {
        for (CMidiMeasure* pMeasure = pTrack->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
            for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
                auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
                // A note with a previous piece continues an earlier one; taking it too would
                // strike the drum twice. Its length is not lost, since the style maker asks the
                // first piece for the total duration.
                if (!pNote || pNote->GetPreviousPiece() || !pNote->GetInstrument() ||
                    !pNote->GetInstrument()->IsPercussion())
                    continue;
                const int nTime = pNote->GetPlayTime();
                // The end is exclusive, so a note on the first tick after the range belongs to the
                // next measure and stays out.
                if (nTime >= nStart && nTime < nEnd)
                    notes.push_back({nTime, pNote});
            }
        }
    }
    // The stable sort keeps notes played at the same time in the order of the tracks.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const TimedNote& a, const TimedNote& b) { return a.nTime < b.nTime; });
    return notes;
}

// Style rows: more beats first, equal beats by name in descending byte order.
bool RecordBefore(const CSelectAutoDrumPtrn::StyleRecord& a, const CSelectAutoDrumPtrn::StyleRecord& b)
{
    // Both comparisons are strict, as std::stable_sort requires: equal records must compare false
    // both ways. A 4-beat "Rock" comes before a 4-beat "Ballad", and both before any 3-beat style.
    if (a.beats != b.beats)
        return a.beats > b.beats;
    return std::strcmp(a.name.GetString(), b.name.GetString()) > 0;
}

} // namespace drumdlg

// ---------------------------------------------------------------------------
// Making a style from tracks

CDrumData MakeDrumStyleFromTracks(CMidi* pMidi, CMidiTrack* pTrack, int nFirstMeasure, int nLength, int nCategory)
{
    // Notes are collected by play time over all chosen tracks, then each is placed in a measure of
    // one reference part. Without a usable part or system the style comes back with its category
    // set and no events added, which OnOK catches with HasEvents.
    CDrumData style;
    style.SetCategory(nCategory);
    if (!pMidi || pMidi->GetPartCount() < 1)
        return style;
    CMidiPart* pPart = pTrack ? pTrack->GetPart() : pMidi->GetPart(0);
    if (!pPart || pPart->GetSystemCount() < 1)
        return style;
    // Both ends are kept within the part's systems. First measure 3 and length 4 in a part of 5
    // systems give nFirst 2 and nLast 4, since 2 + 4 - 1 = 5 is cut to the last index.
    const int nFirst = std::clamp(nFirstMeasure - 1, 0, pPart->GetSystemCount() - 1);
    const int nLast = std::clamp(nFirst + std::max(1, nLength) - 1, nFirst, pPart->GetSystemCount() - 1);
    CMidiSystem* pFirst = pPart->GetSystem(nFirst);
    CMidiSystem* pLast = pPart->GetSystem(nLast);
    // The beats come from the first system alone; a different numerator later in the range doesn't
    // change them.
    style.SetBeats(pFirst->GetNumerator());
    // Measures before the range, subtracted below so that the pattern starts at measure 0.
    const int f0 = pPart->GetMeasuresBefore(pFirst);

    std::vector<CMidiTrack*> tracks;
    if (pTrack) {
        tracks.push_back(pTrack);
    } else {
        for (int p = 0; p < pMidi->GetPartCount(); ++p) {
            CMidiPart* pEach = pMidi->GetPart(p);
            for (int t = 0; pEach && t < pEach->GetTrackCount(); ++t)
                tracks.push_back(pEach->GetTrack(t));
        }
    }
    const int nEnd = pLast->GetStartTime() + pLast->GetLength();
    for (const drumdlg::TimedNote& timed : drumdlg::CollectPercussionNotes(tracks, pFirst->GetStartTime(), nEnd)) {
        CMidiNote* pNote = timed.pNote;
        // A note of another part has its own systems, so its play time is looked up in the
        // reference part instead. Otherwise measure numbers of different parts would be mixed in
        // one pattern.
        CMidiSystem* pSystem = pNote->GetPart() == pPart ? pNote->GetSystem() : pPart->FindSystemAt(timed.nTime, 0);
        if (!pSystem)
            continue;
        DrumPatternEvent event;
        // With 4 measures before the range and 6 before the note's system, the event lands in
        // pattern measure 2. The lower limit keeps a negative difference from wrapping to a huge
        // unsigned value.
        event.measure = static_cast<std::uint16_t>(std::max(0, pPart->GetMeasuresBefore(pSystem) - f0));
        event.key = static_cast<std::uint8_t>(pNote->GetKey());
        event.velocity = static_cast<std::uint8_t>(pNote->GetOnVelocity());
        // The position is counted from the start of the system, not of the sequence, because the
        // measure is already held apart in the event.
        event.SetFromTicks(timed.nTime - pSystem->GetStartTime(), pNote->GetTotalDuration(0), pSystem->GetLength(),
                           std::max(1, pSystem->GetNumerator()));
        style.AddPatternEvent(event);
    }
    style.RaiseMeasureCount(nLength);
    return style;
}

// ---------------------------------------------------------------------------
// CDrumTrackCreateDialog

BEGIN_MESSAGE_MAP(CDrumTrackCreateDialog, CDialog)
    ON_CONTROL(drumdlg::kSelChange, CDrumTrackCreateDialog::IDC_TRACK, OnTrackChanged)
    ON_CONTROL(drumdlg::kEditChange, CDrumTrackCreateDialog::IDC_FIRST_MEASURE, OnFirstMeasureChanged)
    ON_CONTROL(drumdlg::kEditChange, CDrumTrackCreateDialog::IDC_LENGTH, OnLengthChanged)
END_MESSAGE_MAP()

CDrumTrackCreateDialog::CDrumTrackCreateDialog(CMidi* pMidi, CWnd* pParent) : CDialog(IDD, pParent), m_pMidi(pMidi)
{
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CDrumTrackCreateDialog::~CDrumTrackCreateDialog() = default;

Ui::CDrumTrackCreateDialog* CDrumTrackCreateDialog::Form() const
{
    return drumdlg::FormOf<Ui::CDrumTrackCreateDialog>(GetDialogWidget());
}

BVQtDialog* CDrumTrackCreateDialog::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CDrumTrackCreateDialog>(this);
    Ui::CDrumTrackCreateDialog* pUI = drumdlg::FormOf<Ui::CDrumTrackCreateDialog>(pWidget);
    if (!pUI)
        return pWidget;
    // The button runs OnOK directly, so the dialog stays open unless OnOK reaches EndDialog.
    drumdlg::Bind(pWidget, pUI->btnGenerate, this, &CDrumTrackCreateDialog::OnOK);
    // Each change becomes the control's notification; the map calls the handler.
    auto notify = [this](int nID, UINT nCode) {
        // The id and code are captured by value, as the outer call's parameters are gone when the
        // signal arrives. Qt emits these signals for changes made by code too; without the flag
        // UpdateRanges would call itself through its own setRange and setValue.
        return [this, nID, nCode]() {
            if (!m_bUpdating)
                OnCmdMsg(static_cast<UINT>(nID), static_cast<int>(nCode), nullptr, nullptr);
        };
    };
    QObject::connect(pUI->spinBoxBegMeasure, &QSpinBox::valueChanged, pWidget,
                     notify(IDC_FIRST_MEASURE, drumdlg::kEditChange));
    QObject::connect(pUI->spinBoxLength, &QSpinBox::valueChanged, pWidget, notify(IDC_LENGTH, drumdlg::kEditChange));
    QObject::connect(pUI->comboBoxTrack, &QComboBox::currentIndexChanged, pWidget,
                     notify(IDC_TRACK, drumdlg::kSelChange));
    return pWidget;
}

BOOL CDrumTrackCreateDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    Ui::CDrumTrackCreateDialog* pUI = Form();
    if (!pUI)
        return TRUE;
    // Filling the boxes emits change signals, and handling one halfway would read controls that
    // aren't set yet into the members.
    m_bUpdating = true;
    pUI->comboBoxTrack->clear();
    for (int p = 0; m_pMidi && p < m_pMidi->GetPartCount(); ++p) {
        CMidiPart* pPart = m_pMidi->GetPart(p);
        for (int t = 0; pPart && t < pPart->GetTrackCount(); ++t) {
            CMidiTrack* pTrack = pPart->GetTrack(t);
            // Each row carries its track as a raw pointer, which ChosenTrack casts back. The
            // tracks must therefore outlive the open dialog.
            pUI->comboBoxTrack->addItem(pTrack->GetDisplayName(false).ToQString(),
                                        QVariant::fromValue(static_cast<void*>(pTrack)));
        }
    }
    CString all;
    all.LoadString(drumdlg::kStrAll);
    // The row for all tracks stands last with a null pointer and is the one chosen at the start.
    pUI->comboBoxTrack->addItem(all.ToQString(), QVariant::fromValue(static_cast<void*>(nullptr)));
    pUI->comboBoxTrack->setCurrentIndex(pUI->comboBoxTrack->count() - 1);
    pUI->comboBoxStyle->clear();
    // Categories are added in numeric order, so the row index is the category number. ReadControls
    // relies on that.
    for (int i = 0; i < kDrumStyleCategoryCount; ++i)
        pUI->comboBoxStyle->addItem(GetDrumStyleCategoryName(i).ToQString(), i);
    pUI->comboBoxStyle->setCurrentIndex(std::clamp(m_nCategory, 0, kDrumStyleCategoryCount - 1));
    pUI->lineEditName->setText(m_strName.ToQString());
    // The maximum is raised before the value is set, because a spin box cuts values to its range.
    // A first measure of 120 in a box ending at 99 would become 99, and UpdateRanges would read
    // that back as the user's choice.
    pUI->spinBoxBegMeasure->setMaximum(std::max(1, m_nFirstMeasure));
    pUI->spinBoxBegMeasure->setValue(m_nFirstMeasure);
    pUI->spinBoxLength->setMaximum(std::max(1, m_nLength));
    pUI->spinBoxLength->setValue(m_nLength);
    m_bUpdating = false;
    // Called after the flag is cleared, since UpdateRanges sets and clears it itself. It replaces
    // the provisional maximums with the real limits.
    UpdateRanges();
    return TRUE;
}

CMidiTrack* CDrumTrackCreateDialog::ChosenTrack() const
{
    // Null means the row for all tracks, but also a missing form.
    Ui::CDrumTrackCreateDialog* pUI = Form();
    return pUI ? static_cast<CMidiTrack*>(pUI->comboBoxTrack->currentData().value<void*>()) : nullptr;
}

void CDrumTrackCreateDialog::ReadControls()
{
    Ui::CDrumTrackCreateDialog* pUI = Form();
    if (!pUI)
        return;
    // Without a form the members keep their values, so a preset made by the caller survives.
    m_nFirstMeasure = pUI->spinBoxBegMeasure->value();
    m_nLength = pUI->spinBoxLength->value();
    m_nTrackIndex = pUI->comboBoxTrack->currentIndex();
    m_strName = drumdlg::FromQ(pUI->lineEditName->text().trimmed());
    // An empty selection has index -1 and is read as category 0.
    m_nCategory = std::max(0, pUI->comboBoxStyle->currentIndex());
}

void CDrumTrackCreateDialog::OnTrackChanged()
{
    // Track, first measure and length depend on each other, so a change of any one recalculates
    // all the limits.
    UpdateRanges();
}

void CDrumTrackCreateDialog::OnFirstMeasureChanged()
{
    UpdateRanges();
}

void CDrumTrackCreateDialog::OnLengthChanged()
{
    UpdateRanges();
}

void CDrumTrackCreateDialog::UpdateRanges()
{
    Ui::CDrumTrackCreateDialog* pUI = Form();
    if (!pUI)
        return;
    // Reads the controls first, then corrects the members, then writes them back. In the other
    // order the user's latest input would be overwritten.
    ReadControls();
    CMidiTrack* pTrack = ChosenTrack();
    // For a single track the limit is the length of its part; for all tracks it is that of the
    // whole sequence. At least 1 keeps the clamps below valid.
    const int nCount = std::max(1, pTrack ? drumdlg::PartMeasureCount(pTrack->GetPart())
                                          : (m_pMidi ? m_pMidi->GetMeasureCount() : 1));
    m_nFirstMeasure = std::clamp(m_nFirstMeasure, 1, nCount);
    // The length may reach just to the last measure. With 16 measures and first measure 10 the
    // most is 16 - 10 + 1 = 7, so a length of 12 becomes 7. This needs the first measure already
    // clamped.
    m_nLength = std::clamp(m_nLength, 1, nCount - m_nFirstMeasure + 1);
    m_bUpdating = true;
    pUI->spinBoxBegMeasure->setRange(1, nCount);
    pUI->spinBoxBegMeasure->setValue(m_nFirstMeasure);
    pUI->spinBoxLength->setRange(1, nCount - m_nFirstMeasure + 1);
    pUI->spinBoxLength->setValue(m_nLength);
    m_bUpdating = false;
}

void CDrumTrackCreateDialog::OnOK()
{
    // Every refused step returns without EndDialog, so the user can correct the input and try
    // again.
    ReadControls();
    // An empty name, or one that is no file name, is no name.
    if (!CDrumData::IsValidStyleName(m_strName)) {
        AfxMessageBox(drumdlg::kMsgEnterName, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CDrumData style = MakeDrumStyleFromTracks(m_pMidi, ChosenTrack(), m_nFirstMeasure, m_nLength, m_nCategory);
    // The name has to be set before the file check and Save, which take no name and work from the
    // style itself.
    style.SetName(m_strName);
    if (style.StyleFileExists() && AfxMessageBox(drumdlg::kMsgOverwrite, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (!style.HasEvents()) {
        AfxMessageBox(drumdlg::kMsgNoEvents, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (!style.Save())
        return;
    EndDialog(IDOK);
}

// ---------------------------------------------------------------------------
// CNewPatternNameDlg

CNewPatternNameDlg::CNewPatternNameDlg(CWnd* pParent) : CDialog(pParent)
{
    RegisterFormFactory<Ui::CNewPatternNameDlg>();
}

CNewPatternNameDlg::~CNewPatternNameDlg() = default;

void CNewPatternNameDlg::OnOK()
{
    // The text is taken before the base class closes the dialog. The name isn't checked here;
    // OnClone does that after DoModal.
    if (auto* pUI = drumdlg::FormOf<Ui::CNewPatternNameDlg>(GetDialogWidget()))
        m_strName = drumdlg::FromQ(pUI->lineEditName->text().trimmed());
    CDialog::OnOK();
}

// ---------------------------------------------------------------------------
// CSelectAutoDrumPtrn

CSelectAutoDrumPtrn::CSelectAutoDrumPtrn(CScore* pScore, CWnd* pParent) : CDialog(IDD, pParent), m_pScore(pScore)
{
    if (m_pScore) {
        // The buttons and fields change m_list, and nothing in this class hands it back to the
        // score; that is left to the caller.
        m_list = m_pScore->GetDrumTrackStyles();
        // The current part is preferred, then the first one; a score without parts leaves the
        // target null.
        m_pTargetPart = m_pScore->GetCurrentPart();
        if (!m_pTargetPart && m_pScore->GetPartCount() > 0)
            m_pTargetPart = m_pScore->GetPart(0);
    }
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CSelectAutoDrumPtrn::~CSelectAutoDrumPtrn() = default;

Ui::CSelectAutoDrumPtrn* CSelectAutoDrumPtrn::Form() const
{
    return drumdlg::FormOf<Ui::CSelectAutoDrumPtrn>(GetDialogWidget());
}

BVQtDialog* CSelectAutoDrumPtrn::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CSelectAutoDrumPtrn>(this);
    Ui::CSelectAutoDrumPtrn* pUI = drumdlg::FormOf<Ui::CSelectAutoDrumPtrn>(pWidget);
    if (!pUI)
        return pWidget;
    using D = CSelectAutoDrumPtrn;
    drumdlg::Bind(pWidget, pUI->btnInsert, this, &D::OnInsert);
    drumdlg::Bind(pWidget, pUI->btnInsertSilents, this, &D::OnInsertSilents);
    drumdlg::Bind(pWidget, pUI->btnX, this, &D::OnRemoveEntry);
    drumdlg::Bind(pWidget, pUI->btnDeleteAll, this, &D::OnDeleteAll);
    drumdlg::Bind(pWidget, pUI->btnClone, this, &D::OnClone);
    drumdlg::Bind(pWidget, pUI->btnDelete, this, &D::OnDeleteStyle);
    drumdlg::Bind(pWidget, pUI->btnModify, this, &D::OnModify);
    // The swap buttons need an argument, which Bind's handlers can't take.
    QObject::connect(pUI->btnSwapPrev, &QAbstractButton::clicked, pWidget, [this]() { OnSwap(false); });
    QObject::connect(pUI->btnSwapNext, &QAbstractButton::clicked, pWidget, [this]() { OnSwap(true); });
    QObject::connect(pUI->btnNewPattern, &QAbstractButton::clicked, pWidget,
                     [this]() { EndDialog(static_cast<int>(kDrumAnswerNewPattern)); });
    QObject::connect(pUI->tableWidgetDrum, &QTableWidget::itemSelectionChanged, pWidget, [this]() {
        if (!m_bUpdating)
            OnStyleSelected();
    });
    QObject::connect(pUI->tableWidgetDrum->horizontalHeader(), &QHeaderView::sectionClicked, pWidget,
                     [this](int nColumn) { OnSortColumn(nColumn); });
    QObject::connect(pUI->listWidgetSelected, &QListWidget::currentRowChanged, pWidget, [this](int nRow) {
        if (!m_bUpdating)
            ChooseEntry(nRow);
    });
    // No flag is needed here: the handler just stores the value and changes no control.
    QObject::connect(pUI->spinBoxMeasureNo, &QSpinBox::valueChanged, pWidget,
                     [this](int nValue) { m_nInsertMeasure = nValue; });
    QObject::connect(pUI->spinBoxBegin, &QSpinBox::valueChanged, pWidget, [this](int nValue) {
        if (!m_bUpdating)
            OnBeginChanged(nValue);
    });
    QObject::connect(pUI->spinBoxEnd, &QSpinBox::valueChanged, pWidget, [this](int nValue) {
        if (!m_bUpdating)
            OnEndChanged(nValue);
    });
    QObject::connect(pUI->comboBoxPart, &QComboBox::currentIndexChanged, pWidget, [this](int nIndex) {
        if (!m_bUpdating)
            OnPartChanged(nIndex);
    });
    return pWidget;
}

std::vector<CSelectAutoDrumPtrn::StyleRecord> CSelectAutoDrumPtrn::GatherStyleRecords()
{
    std::vector<StyleRecord> records;
    // One style name may be found in several folders and then gives several records. Just folder
    // kind 0 marks its records as built in, and these can be neither modified nor deleted from the
    // table.
    for (int nKind = 0; nKind <= 2; ++nKind) {
        const QDir folder(GetDrumStyleFolder(nKind).ToQString());
        const QStringList files = folder.entryList({QStringLiteral("*.bvd")}, QDir::Files, QDir::Name);
        for (const QString& file : files) {
            CDrumData style;
            style.SetNameFromFileName(drumdlg::FromQ(file));
            if (!CDrumData::IsValidStyleName(style.GetName()))
                continue;
            style.Load(false);
            records.push_back({style.GetName(), style.GetBeats(), style.GetMeasures(), style.GetCategory(),
                               static_cast<std::uint8_t>(nKind == 0 ? 1 : 0)});
        }
    }
    // The stable sort keeps records equal in beats and name in folder order, so the built-in one
    // comes first. FillStyleTable and SelectedRecord both take the first match.
    std::stable_sort(records.begin(), records.end(), drumdlg::RecordBefore);
    return records;
}

BOOL CSelectAutoDrumPtrn::OnInitDialog()
{
    CDialog::OnInitDialog();
    Ui::CSelectAutoDrumPtrn* pUI = Form();
    if (!pUI)
        return TRUE;
    m_bUpdating = true;
    pUI->spinBoxMeasureNo->setRange(1, 999);
    pUI->spinBoxMeasureNo->setValue(1);
    // Set by hand as well, because a spin box that already shows 1 emits no change signal for
    // setValue(1).
    m_nInsertMeasure = 1;
    pUI->btnNewPattern->hide();
    QHeaderView* pHeader = pUI->tableWidgetDrum->horizontalHeader();
    pHeader->setSectionResizeMode(0, QHeaderView::Stretch);
    pHeader->setSectionResizeMode(1, QHeaderView::Stretch);
    pHeader->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    pHeader->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    pHeader->setSectionsClickable(true);

    m_records = GatherStyleRecords();
    FillStyleTable();

    // Done before the first ListEntries, so that labels and limits come from the normalized list.
    m_list.Normalize(true);

    pUI->comboBoxPart->clear();
    const int nParts = m_pScore ? m_pScore->GetPartCount() : 0;
    // Stays -1, meaning no row chosen, when the target part isn't among the score's parts.
    int nTarget = -1;
    for (int i = 0; i < nParts; ++i) {
        CPart* pPart = m_pScore->GetPart(i);
        CString label;
        // The third part is labelled "3: Bass" if it has the name Bass of its own, and otherwise
        // "3".
        if (pPart && !pPart->GetOwnName().IsEmpty())
            label.Format("%u: %s", static_cast<unsigned>(i + 1), pPart->GetOwnName().GetString());
        else
            label.Format("%u", static_cast<unsigned>(i + 1));
        pUI->comboBoxPart->addItem(label.ToQString());
        if (pPart == m_pTargetPart)
            nTarget = i;
    }
    pUI->comboBoxPart->setCurrentIndex(nTarget);
    pUI->comboBoxPart->setEnabled(nParts >= 2);
    pUI->labelPart->setEnabled(nParts >= 2);
    pUI->btnModify->setEnabled(false);
    pUI->btnDelete->setEnabled(false);
    m_bUpdating = false;
    // Comes after the flag is cleared, because ShowEntries leaves it false in any case. It also
    // chooses the first entry and sets the entry controls.
    ListEntries(0);
    return TRUE;
}

void CSelectAutoDrumPtrn::AddStyleRow(const StyleRecord& record)
{
    // The form must exist here; callers have made sure of it. Column 0 must stay the name, which
    // SelectedStyleName reads back, and the column order must match the numbers in OnSortColumn.
    QTableWidget* pTable = Form()->tableWidgetDrum;
    const int nRow = pTable->rowCount();
    pTable->insertRow(nRow);
    CString beats;
    beats.Format("%i", record.beats);
    CString measures;
    measures.Format("%i", record.measures);
    const CString texts[4] = {record.name, GetDrumStyleCategoryName(record.category), beats, measures};
    for (int c = 0; c < 4; ++c)
        pTable->setItem(nRow, c, new QTableWidgetItem(texts[c].ToQString()));
}

void CSelectAutoDrumPtrn::FillStyleTable()
{
    Ui::CSelectAutoDrumPtrn* pUI = Form();
    if (!pUI)
        return;
    // The old state is restored rather than set to false: OnInitDialog calls this in the middle of
    // its own guarded filling, OnSortColumn outside of one.
    const bool bWasUpdating = m_bUpdating;
    m_bUpdating = true;
    pUI->tableWidgetDrum->clearSelection();
    pUI->tableWidgetDrum->setRowCount(0);
    std::set<CString> listed;
    for (const StyleRecord& record : m_records) {
        // The first record of a name gets the row; later ones stay in m_records without being
        // shown.
        if (listed.insert(record.name).second)
            AddStyleRow(record);
    }
    m_bUpdating = bWasUpdating;
}

CString CSelectAutoDrumPtrn::SelectedStyleName() const
{
    Ui::CSelectAutoDrumPtrn* pUI = Form();
    if (!pUI)
        return CString();
    const QList<QTableWidgetItem*> items = pUI->tableWidgetDrum->selectedItems();
    if (items.isEmpty())
        return CString();
    // The selected cell may be in any column, so the name is fetched from column 0 of its row.
    const QTableWidgetItem* pName = pUI->tableWidgetDrum->item(items.front()->row(), 0);
    return pName ? drumdlg::FromQ(pName->text()) : CString();
}

CSelectAutoDrumPtrn::StyleRecord* CSelectAutoDrumPtrn::SelectedRecord()
{
    const CString name = SelectedStyleName();
    if (name.IsEmpty())
        return nullptr;
    // The result points into m_records and goes stale as soon as that vector is sorted, grown or
    // erased from.
    auto it = std::find_if(m_records.begin(), m_records.end(), [&name](const StyleRecord& r) { return r.name == name; });
    return it == m_records.end() ? nullptr : &*it;
}

void CSelectAutoDrumPtrn::OnStyleSelected()
{
    Ui::CSelectAutoDrumPtrn* pUI = Form();
    const StyleRecord* pRecord = SelectedRecord();
    // Without a selection there is no record, and both buttons are switched off.
    const bool bUser = pRecord && pRecord->builtIn == 0;
    pUI->btnModify->setEnabled(bUser);
    pUI->btnDelete->setEnabled(bUser);
}

void CSelectAutoDrumPtrn::OnSortColumn(int nColumn)
{
    auto key = [nColumn](const StyleRecord& r) -> QString {
        return nColumn == 1 ? GetDrumStyleCategoryName(r.category).ToQString() : r.name.ToQString();
    };
    // The records are sorted, not the table, and the sort is stable: clicking the name column and
    // then the beats column leaves names in order within equal beats. Any column besides 1, 2 and
    // 3 sorts by name.
    std::stable_sort(m_records.begin(), m_records.end(), [&](const StyleRecord& a, const StyleRecord& b) {
        if (nColumn == 2)
            return a.beats < b.beats;
        if (nColumn == 3)
            return a.measures < b.measures;
        return QString::compare(key(a), key(b), Qt::CaseInsensitive) < 0;
    });
    FillStyleTable();
    // Refilling dropped the selection while the signals were ignored, so the buttons are updated
    // by hand.
    OnStyleSelected();
}

void CSelectAutoDrumPtrn::ListEntries(int nOffset)
{
    Ui::CSelectAutoDrumPtrn* pUI = Form();
    if (!pUI)
        return;
    // The row number is kept, not the entry: after an insertion above it the same row may show
    // another entry. No current row (-1) counts as row 0.
    ShowEntries(std::max(0, pUI->listWidgetSelected->currentRow()) + nOffset);
}

void CSelectAutoDrumPtrn::ShowEntries(int nRow)
{
    Ui::CSelectAutoDrumPtrn* pUI = Form();
    if (!pUI)
        return;
    QListWidget* pList = pUI->listWidgetSelected;
    // Clearing and adding rows emits row changes, which would move the list's current entry while
    // the rows are incomplete. ChooseEntry is called once at the end instead.
    m_bUpdating = true;
    pList->clear();
    for (const CString& label : m_list.FormatLabels())
        pList->addItem(label.ToQString());
    // Removing the last of 5 entries asks for row 4 of the remaining 4 and gets row 3. An empty
    // list gives -1.
    nRow = pList->count() > 0 ? std::clamp(nRow, 0, pList->count() - 1) : -1;
    pList->setCurrentRow(nRow);
    m_bUpdating = false;
    ChooseEntry(nRow);
}

void CSelectAutoDrumPtrn::ChooseEntry(int nRow)
{
    // This sets the entry that removing, swapping and the begin and end fields work on, so the
    // rows and m_list must agree on it.
    m_list.SelectEntry(nRow);
    UpdateEntryControls();
}

void CSelectAutoDrumPtrn::UpdateEntryControls()
{
    Ui::CSelectAutoDrumPtrn* pUI = Form();
    if (!pUI)
        return;
    m_bUpdating = true;
    const CDrumData* pEntry = m_list.GetCurrentEntry();
    // An entry without a name is a silent one, as added by OnInsertSilents; it has no begin or end
    // to edit.
    const bool bStyle = pEntry && !pEntry->GetName().IsEmpty();
    pUI->spinBoxBegin->setEnabled(bStyle);
    pUI->spinBoxBegin->setVisible(bStyle);
    // An open-ended entry has no last measure to show, so just its begin can be edited.
    const bool bEnd = bStyle && pEntry->lastMeasure != CDrumData::kOpenEnd;
    pUI->spinBoxEnd->setEnabled(bEnd);
    pUI->spinBoxEnd->setVisible(bEnd);
    if (bStyle) {
        // Measures are stored from 0 and shown from 1: a stored 4 appears as 5. Setting the range
        // can change the value, and the flag keeps that from being taken as an edit.
        pUI->spinBoxBegin->setRange(m_list.GetCurrentBeginLimit() + 1, m_list.GetCurrentEndLimit() + 1);
        pUI->spinBoxBegin->setValue(pEntry->firstMeasure + 1);
        m_nBegin = pEntry->firstMeasure + 1;
        if (bEnd) {
            // The end can't be set before the entry's own begin.
            pUI->spinBoxEnd->setRange(pEntry->firstMeasure + 1, m_list.GetCurrentEndLimit() + 1);
            pUI->spinBoxEnd->setValue(pEntry->lastMeasure + 1);
            m_nEnd = pEntry->lastMeasure + 1;
        }
    }
    pUI->btnSwapPrev->setEnabled(pEntry && !m_list.IsCurrentFirst());
    pUI->btnSwapNext->setEnabled(!m_list.IsCurrentLastOrNone());
    m_bUpdating = false;
}

void CSelectAutoDrumPtrn::OnInsert()
{
    const CString name = SelectedStyleName();
    if (name.IsEmpty())
        return;
    m_list.AddStyle(name, m_nInsertMeasure - 1);
    ListEntries(0);
}

void CSelectAutoDrumPtrn::OnInsertSilents()
{
    // The empty name makes the entry silent.
    m_list.AddStyle(CString(), m_nInsertMeasure - 1);
    ListEntries(0);
}

void CSelectAutoDrumPtrn::OnRemoveEntry()
{
    m_list.RemoveCurrentStyle();
    ListEntries(0);
}

void CSelectAutoDrumPtrn::OnDeleteAll()
{
    m_list.Clear();
    ListEntries(0);
}

void CSelectAutoDrumPtrn::OnSwap(bool bNext)
{
    const bool bSwapped = bNext ? m_list.SwapWithNext() : m_list.SwapWithPrevious();
    // The selection follows the moved entry: from row 2 it goes to 3 or 1. If nothing was swapped
    // it stays.
    ListEntries(bSwapped ? (bNext ? 1 : -1) : 0);
}

void CSelectAutoDrumPtrn::OnBeginChanged(int nValue)
{
    CDrumData* pEntry = m_list.GetCurrentEntry();
    if (!pEntry)
        return;
    m_nBegin = nValue;
    pEntry->firstMeasure = nValue - 1;
    // Moving the begin past the end pulls the end along, so the entry keeps at least one measure.
    pEntry->lastMeasure = std::max(pEntry->lastMeasure, nValue - 1);
    if (!m_list.IsCurrentLastOrNone()) {
        // If the new begin falls on the next entry's first measure, that entry moves on by one.
        // With the next one stored at 4 (shown as 5), entering 5 puts this entry at 4 and the next
        // at 5.
        CDrumData* pNext = m_list.GetNextEntryStyle();
        if (pNext && nValue == pNext->firstMeasure + 1)
            pNext->firstMeasure = nValue;
    }
    // Normalizing may change the list, so the edited entry is then found again by its first
    // measure instead of by its old row.
    m_list.Normalize(true);
    int nRow = 0;
    for (int i = 0; i < m_list.GetCount(); ++i) {
        if (m_list.GetEntry(i).firstMeasure == nValue - 1)
            nRow = i;
    }
    ShowEntries(nRow);
}

void CSelectAutoDrumPtrn::OnEndChanged(int nValue)
{
    CDrumData* pEntry = m_list.GetCurrentEntry();
    if (!pEntry)
        return;
    m_nEnd = nValue;
    // Compared before lastMeasure is overwritten, as the old end is needed to tell growing from
    // shrinking.
    const bool bExtended = nValue - 1 > pEntry->lastMeasure;
    pEntry->lastMeasure = nValue - 1;
    // Growing makes the next entry start right behind: entering 6 stores last measure 5 and moves
    // the next begin to 6. Shrinking leaves the next entry to Normalize.
    if (bExtended && !m_list.IsCurrentLastOrNone()) {
        if (CDrumData* pNext = m_list.GetNextEntryStyle())
            pNext->firstMeasure = nValue;
    }
    m_list.Normalize(true);
    ListEntries(0);
}

void CSelectAutoDrumPtrn::OnClone()
{
    const CString source = SelectedStyleName();
    if (source.IsEmpty())
        return;
    CNewPatternNameDlg ask(this);
    if (ask.DoModal() != IDOK)
        return;
    // A name that is no file name gets no file and no row.
    if (!CDrumData::IsValidStyleName(ask.m_strName))
        return;
    const QString builtIn = GetDrumStyleFolder(0).ToQString() + QLatin1Char('/') + source.ToQString() +
                            QStringLiteral(".bvd");
    if (QFileInfo::exists(builtIn)) {
        CDrumData copy;
        // The order matters: the pattern is loaded under the source's name and then renamed, so
        // Save writes it under the new one.
        copy.SetName(source);
        copy.Load(true);
        copy.SetName(ask.m_strName);
        copy.Save();
    }
    CDrumData header;
    header.SetName(ask.m_strName);
    header.Load(false);
    const StyleRecord record{ask.m_strName, header.GetBeats(), header.GetMeasures(), header.GetCategory(), 0};
    m_records.push_back(record);
    // The new record is already in the vector and counts itself, so more than 1 means the name was
    // there before. A new row goes at the end, whatever the sort order.
    const bool bListed = std::count_if(m_records.begin(), m_records.end(),
                                       [&record](const StyleRecord& r) { return r.name == record.name; }) > 1;
    if (!bListed)
        AddStyleRow(record);
}

void CSelectAutoDrumPtrn::OnDeleteStyle()
{
    Ui::CSelectAutoDrumPtrn* pUI = Form();
    StyleRecord* pRecord = SelectedRecord();
    if (!pUI || !pRecord || pRecord->builtIn)
        return;
    CDrumData style;
    style.SetName(pRecord->name);
    const QString path = style.BuildStylePath(false, true).ToQString();
    if (QFileInfo::exists(path))
        QFile::remove(path);
    // Copied because the erase below moves or destroys the record pRecord points to.
    const CString name = pRecord->name;
    // Just the user's records of this name go; a built-in one of the same name stays in m_records.
    m_records.erase(std::remove_if(m_records.begin(), m_records.end(),
                                   [&name](const StyleRecord& r) { return r.name == name && !r.builtIn; }),
                    m_records.end());
    const int nRow = pUI->tableWidgetDrum->currentRow();
    m_bUpdating = true;
    pUI->tableWidgetDrum->removeRow(nRow);
    pUI->tableWidgetDrum->clearSelection();
    m_bUpdating = false;
    // The signals of the removal were ignored, so the buttons are switched off here.
    OnStyleSelected();
}

void CSelectAutoDrumPtrn::OnModify()
{
    const CString name = SelectedStyleName();
    if (name.IsEmpty())
        return;
    // The style enters the list and is also loaded in full into m_pattern, for the caller to use
    // once the dialog ends with this answer.
    m_list.AddStyle(name, m_nInsertMeasure - 1);
    m_pattern = CDrumData();
    m_pattern.SetName(name);
    m_pattern.Load(true);
    // The pattern gets the same 0-based start as the list entry, so measure 5 in the field is
    // stored as 4.
    m_pattern.firstMeasure = m_nInsertMeasure - 1;
    EndDialog(static_cast<int>(kDrumAnswerModify));
}

void CSelectAutoDrumPtrn::OnPartChanged(int nIndex)
{
    // An index of -1, sent when the box has no selection, leaves the target part as it was.
    if (m_pScore && nIndex >= 0 && nIndex < m_pScore->GetPartCount())
        m_pTargetPart = m_pScore->GetPart(nIndex);
}

} // namespace bv
