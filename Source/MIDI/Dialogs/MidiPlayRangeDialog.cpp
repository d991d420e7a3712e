/*
 * Lets the user set which measures a sequence plays and whether playback loops, in one modeless
 * window tracked by a static pointer. Load copies the sequence's zero-based range into one-based
 * members and then into the controls; ApplyRange takes the way back, and a score document is
 * rewound after each change. Closing goes through OnClose, which detaches the object from the
 * static pointer and the sequence before its deferred deletion. Pointers obtained from GetInstance
 * should therefore not be kept across events.
 */
#include "MidiPlayRangeDialog.h"

#include "ui_CMidiPlayRangeDialog.h"

#include "DataExchange.h"
#include "IO/Document/ScoreDocument.h"
#include "MIDI/Dialogs/MidiDialogSupport.h"
#include "MIDI/Midi.h"

#include <QAbstractButton>

#include <algorithm>

namespace bv {

namespace playrange_detail {

// Returns a reference, so the constructor, destructor and OnClose can assign the pointer through
// it.
CMidiPlayRangeDialog*& Instance()
{
    static CMidiPlayRangeDialog* s_pInstance = nullptr;
    return s_pInstance;
}

// Null for a missing sequence and for a document of another type; callers then skip the rewind or
// the play command.
CBrevisto4Doc* DocumentOf(CMidi* pMidi)
{
    return pMidi ? dynamic_cast<CBrevisto4Doc*>(pMidi->GetDocument()) : nullptr;
}

} // namespace playrange_detail

// Command 1 is the standard IDOK, so OK starts playback here instead of ending the dialog.
BEGIN_MESSAGE_MAP(CMidiPlayRangeDialog, CDialog)
    ON_WM_CLOSE()
    ON_COMMAND(CMidiPlayRangeDialog::IDC_CLOSE, OnApplyAndClose)
    ON_COMMAND(CMidiPlayRangeDialog::IDC_CANCEL_RANGE, OnCancelRange)
    ON_COMMAND(1, OnPlay)
    ON_COMMAND(CMidiPlayRangeDialog::IDC_FROM_FIRST, OnFromFirst)
    ON_COMMAND(CMidiPlayRangeDialog::IDC_TO_LAST, OnToLast)
END_MESSAGE_MAP()

CMidiPlayRangeDialog::CMidiPlayRangeDialog(CMidi* pMidi, CWnd* pParent) : CDialog(IDD, pParent), m_pMidi(pMidi)
{
    m_spinTo.m_nKind = ControlKind::Spin;
    m_spinFrom.m_nKind = ControlKind::Spin;
    playrange_detail::Instance() = this;
    RegisterDataExchange();
    mididlg::EnsureControlMap("CMidiPlayRangeDialog", {{"scrollBar1", IDC_FROM_SPIN, ControlKind::Spin},
                                                       {"scrollBar2", IDC_TO_SPIN, ControlKind::Spin},
                                                       {"toolButton1", IDC_FROM_FIRST, ControlKind::Bton},
                                                       {"toolButton2", IDC_TO_LAST, ControlKind::Bton},
                                                       {"checkBox1", IDC_LOOP, ControlKind::CBox},
                                                       {"pushButton3", IDC_CLOSE, ControlKind::Bton},
                                                       {"pushButton4", IDC_CANCEL_RANGE, ControlKind::Bton}});
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CMidiPlayRangeDialog::~CMidiPlayRangeDialog()
{
    // The comparison keeps a dialog that is no longer the registered one from clearing the pointer
    // to its successor.
    if (playrange_detail::Instance() == this)
        playrange_detail::Instance() = nullptr;
}

CMidiPlayRangeDialog* CMidiPlayRangeDialog::GetInstance()
{
    return playrange_detail::Instance();
}

// The result tells whether a dialog was open, not whether it still is: a null sequence closes it
// and true still comes back.
bool CMidiPlayRangeDialog::PointInstance(CMidi* pMidi)
{
    CMidiPlayRangeDialog* pDialog = GetInstance();
    if (!pDialog)
        return false;
    pDialog->SetMidi(pMidi);
    return true;
}

void CMidiPlayRangeDialog::OpenInstance(CMidi* pMidi)
{
    // No owner is kept here: the dialog deletes itself through OnClose. That deletion is deferred,
    // so comparing pDialog after Create is valid even when OnInitDialog has already closed it.
    auto* pDialog = new CMidiPlayRangeDialog(pMidi, nullptr);
    // Without a sequence it closes itself while it is created.
    if (pDialog->Create(IDD, nullptr) && GetInstance() == pDialog)
        pDialog->ShowWindow(5);
}

void CMidiPlayRangeDialog::CloseInstance()
{
    if (CMidiPlayRangeDialog* pDialog = GetInstance())
        pDialog->OnClose();
}

BVQtDialog* CMidiPlayRangeDialog::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CMidiPlayRangeDialog>(this);
    auto* pUI = mididlg::FormOf<Ui::CMidiPlayRangeDialog>(pWidget);
    if (!pUI)
        return pWidget;
    // The edits belong to the two spin widgets, so they are registered by hand under their own
    // ids; DDX_Text, GetDlgItem and SetDlgItemInt address the numbers by these.
    CWnd::RegisterDlgItem(pUI->scrollBar1->GetMirrorEdit(), IDC_FROM, ControlKind::Edit);
    CWnd::RegisterDlgItem(pUI->scrollBar2->GetMirrorEdit(), IDC_TO, ControlKind::Edit);
    connect(pUI->pushButton3, &QAbstractButton::clicked, this, [this]() { OnApplyAndClose(); });
    connect(pUI->pushButton4, &QAbstractButton::clicked, this, [this]() { OnCancelRange(); });
    connect(pUI->pushButtonPlay, &QAbstractButton::clicked, this, [this]() { OnPlay(); });
    connect(pUI->toolButton1, &QAbstractButton::clicked, this, [this]() { OnFromFirst(); });
    connect(pUI->toolButton2, &QAbstractButton::clicked, this, [this]() { OnToLast(); });
    return pWidget;
}

void CMidiPlayRangeDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TO_SPIN, m_spinTo);
    DDX_Control(pDX, IDC_FROM_SPIN, m_spinFrom);
    // The first measure must be read before the last one, because it is the lower bound of the
    // second check. With 8 measures and 3 typed as the first, the last must lie in 3 to 8.
    DDX_Text(pDX, IDC_FROM, m_nFrom);
    DDV_MinMaxInt(pDX, m_nFrom, m_nLowest, m_nHighest);
    DDX_Text(pDX, IDC_TO, m_nTo);
    DDV_MinMaxInt(pDX, m_nTo, m_nFrom, m_nHighest);
    DDX_Check(pDX, IDC_LOOP, m_bLoop);
}

BOOL CMidiPlayRangeDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (QWidget* pWidget = GetDialogWidget())
        pWidget->setWindowFlag(Qt::Tool, true);
    // Closing during creation clears the instance pointer, which is how OpenInstance knows not to
    // show the window.
    if (!m_pMidi) {
        OnClose();
        return TRUE;
    }
    Load();
    return TRUE;
}

BOOL CMidiPlayRangeDialog::SetMidi(CMidi* pMidi)
{
    m_pMidi = pMidi;
    if (!pMidi) {
        OnClose();
        return FALSE;
    }
    Load();
    return TRUE;
}

// Needs a non-null m_pMidi, which both callers check. The order of the clamps guarantees 1 <=
// m_nFrom <= m_nTo <= m_nHighest, even for a stored range that lies beyond the end.
void CMidiPlayRangeDialog::Load()
{
    m_nLowest = 1;
    // A sequence without measures still gets the valid range 1 to 1.
    m_nHighest = std::max(m_pMidi->GetMeasureCount(), 1);
    const bool bWhole = m_pMidi->m_bWholePiece != 0;
    // Stored measures count from 0, shown ones from 1. With 8 measures, a stored 2 to 5 shows as 3
    // to 6, and a stored first measure of 20 is cut to 8.
    m_nFrom = std::min(bWhole ? 1 : m_pMidi->m_nRangeFirstMeasure + 1, m_nHighest);
    m_nFrom = std::max(m_nFrom, m_nLowest);
    m_nTo = bWhole ? m_nHighest : std::min(m_pMidi->m_nRangeLastMeasure + 1, m_nHighest);
    m_nTo = std::max(m_nTo, m_nFrom);
    m_bLoop = m_pMidi->m_bLoop != 0 ? TRUE : FALSE;
    if (!m_hWnd)
        return;
    // The controls first, so the spins know their buddies and bounds.
    UpdateData(FALSE);
    for (auto [pSpin, nEdit] : {std::pair{&m_spinFrom, IDC_FROM}, std::pair{&m_spinTo, IDC_TO}}) {
        if (!pSpin->m_hWnd)
            continue;
        pSpin->SetBuddy(GetDlgItem(nEdit));
        pSpin->SetRange(m_nLowest, m_nHighest);
    }
    // Written again once buddies and ranges are set, so the edits end up showing the members'
    // values.
    UpdateData(FALSE);
}

void CMidiPlayRangeDialog::Rewind()
{
    if (CBrevisto4Doc* pDoc = playrange_detail::DocumentOf(m_pMidi))
        pDoc->OnRewind();
}

BOOL CMidiPlayRangeDialog::ApplyRange()
{
    // UpdateData fails when a number is refused; the sequence is written only after that, so it
    // never gets half a range.
    if (!m_pMidi || !UpdateData(TRUE))
        return FALSE;
    m_pMidi->m_nRangeFirstMeasure = m_nFrom - 1;
    m_pMidi->m_nRangeLastMeasure = m_nTo - 1;
    // A span over every measure is stored as the whole piece. Load then goes by the current
    // measure count, so the range follows the piece when measures are added.
    m_pMidi->m_bWholePiece = (m_nFrom == m_nLowest && m_nTo == m_nHighest) ? 1 : 0;
    m_pMidi->m_bLoop = m_bLoop ? 1 : 0;
    Rewind();
    return TRUE;
}

void CMidiPlayRangeDialog::OnPlay()
{
    if (!m_pMidi)
        return;
    // Read before ApplyRange, which rewinds the document. A sequence that was already playing only
    // gets the new range; OnPlayPause is called just for one that was not.
    const bool bWasPlaying = m_pMidi->IsPlaying();
    if (!ApplyRange() || bWasPlaying)
        return;
    if (CBrevisto4Doc* pDoc = playrange_detail::DocumentOf(m_pMidi))
        pDoc->OnPlayPause();
}

void CMidiPlayRangeDialog::OnApplyAndClose()
{
    // A refused number leaves the window open for correction.
    if (ApplyRange())
        OnClose();
}

// Resets to the whole piece without looping. The controls are not read, so an invalid number typed
// there cannot block it; the bounds are those of the last Load.
void CMidiPlayRangeDialog::OnCancelRange()
{
    if (m_pMidi) {
        m_pMidi->m_nRangeFirstMeasure = m_nLowest - 1;
        m_pMidi->m_nRangeLastMeasure = m_nHighest - 1;
        m_pMidi->m_bWholePiece = 1;
        m_pMidi->m_bLoop = 0;
        Rewind();
    }
    OnClose();
}

void CMidiPlayRangeDialog::OnFromFirst()
{
    m_nFrom = m_nLowest;
    // Only this edit is written. UpdateData(FALSE) would also overwrite a last measure or loop
    // choice that has not been read yet.
    SetDlgItemInt(IDC_FROM, static_cast<UINT>(m_nFrom), TRUE);
}

void CMidiPlayRangeDialog::OnToLast()
{
    m_nTo = m_nHighest;
    SetDlgItemInt(IDC_TO, static_cast<UINT>(m_nTo), TRUE);
}

void CMidiPlayRangeDialog::OnCancel()
{
    // The framework's close runs the cancel path: that ends the dialog.
    if (m_bClosing) {
        CDialog::OnCancel();
        return;
    }
    OnClose();
}

void CMidiPlayRangeDialog::OnClose()
{
    // CDialog::OnClose comes back through OnCancel, and the flag sends that call to the base class
    // instead of in here again.
    if (m_bClosing)
        return;
    m_bClosing = true;
    CDialog::OnClose();
    DestroyWindow();
    // The object goes once the current event is done; nobody finds it
    // from now on.
    if (playrange_detail::Instance() == this)
        playrange_detail::Instance() = nullptr;
    // From here until the deletion, OnPlay and ApplyRange find no sequence and do nothing.
    m_pMidi = nullptr;
    deleteLater();
}

} // namespace bv
