#include "MIDI/Dialogs/MidiNewViewDialog.h"

#include "MIDI/Dialogs/MidiDialogSupport.h"

#include "AfxGlobals.h"
#include "BVQtWidgets.h"
#include "DataExchange.h"
#include "IO/Document/ScoreDocument.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiTrack.h"
#include "WinApi/WindowFunctions.h"
#include "ui_CMidiNewView.h"

#include <QComboBox>

#include <algorithm>

namespace bv {

namespace newviewdlg_detail {

constexpr UINT kSelChange = 0x0001;
constexpr int kKindPianoRoll = 0;
constexpr int kKindOverview = 2;
constexpr int kKindKaraoke = 3;

void EnsureControlMap()
{
    using D = CMidiNewView;
    mididlg::EnsureControlMap("CMidiNewView", {
                                                  {"comboBox", D::IDC_KIND, ControlKind::Comb},
                                                  {"listWidget", D::IDC_TRACKS, ControlKind::LBox},
                                              });
}

CMidi* MidiOf(CBrevisto4Doc* pDoc)
{
    return pDoc ? pDoc->GetMidi() : nullptr;
}

// The first track in sequence order; for the piano roll the first that is
// not a conductor track.
CMidiTrack* DefaultTrack(CMidi* pMidi, int nKind)
{
    if (!pMidi)
        return nullptr;
    for (CMidiTrack* pTrack = pMidi->GetFirstTrack(); pTrack; pTrack = pMidi->GetNextTrack(pTrack)) {
        if (nKind != kKindPianoRoll || !pTrack->IsConductor())
            return pTrack;
    }
    return nullptr;
}

} // namespace newviewdlg_detail

IMPLEMENT_DYNAMIC(CMidiNewView, CDialog)

BEGIN_MESSAGE_MAP(CMidiNewView, CDialog)
    ON_CONTROL(newviewdlg_detail::kSelChange, CMidiNewView::IDC_KIND, OnKindChanged)
END_MESSAGE_MAP()

CMidiNewView::CMidiNewView(CBrevisto4Doc* pDoc, CWnd* pParent) : CDialog(IDD, pParent), m_pDoc(pDoc)
{
    RegisterDataExchange();
    newviewdlg_detail::EnsureControlMap();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CMidiNewView::~CMidiNewView() = default;

BVQtDialog* CMidiNewView::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CMidiNewView>(this);
    if (auto* pUI = mididlg::FormOf<Ui::CMidiNewView>(pWidget)) {
        QObject::connect(pUI->comboBox, &QComboBox::currentIndexChanged, pWidget, [this]() {
            OnCmdMsg(static_cast<UINT>(IDC_KIND), static_cast<int>(newviewdlg_detail::kSelChange), nullptr, nullptr);
        });
    }
    return pWidget;
}

void CMidiNewView::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TRACKS, m_listTracks);
    DDX_Control(pDX, IDC_KIND, m_comboKind);
}

BOOL CMidiNewView::OnInitDialog()
{
    CDialog::OnInitDialog();
    {
        // The handler runs once below, not on these changes.
        SignalBlocker blocker(m_comboKind.m_hWnd);
        m_comboKind.DeleteString(newviewdlg_detail::kKindKaraoke);
        m_comboKind.SetCurSel(m_nKind);
    }
    OnKindChanged();
    return TRUE;
}

void CMidiNewView::ReadSelection()
{
    m_nKind = std::max(m_comboKind.GetCurSel(), 0);
    m_nRow = m_listTracks.GetCurSel();
    if (m_nRow >= 0)
        m_pTrack = reinterpret_cast<CMidiTrack*>(m_listTracks.GetItemData(m_nRow));
}

void CMidiNewView::OnKindChanged()
{
    ReadSelection();
    m_pTrack = newviewdlg_detail::DefaultTrack(newviewdlg_detail::MidiOf(m_pDoc), m_nKind);
    FillList();
}

void CMidiNewView::FillList()
{
    using namespace newviewdlg_detail;
    m_listTracks.ResetContent();
    m_nRow = -1;
    CMidi* pMidi = MidiOf(m_pDoc);
    const int nParts = pMidi ? pMidi->GetPartCount() : 0;
    for (int nPart = 0; nPart < nParts; ++nPart) {
        CMidiPart* pPart = pMidi->GetPart(nPart);
        if (!pPart)
            continue;
        if (m_nKind == kKindOverview) {
            if (pPart->GetTrackCount() == 0)
                continue;
            CMidiTrack* pFirst = pPart->GetTrack(0);
            const int nRow = m_listTracks.AddString(pPart->GetDisplayName(false));
            if (nRow < 0)
                continue;
            m_listTracks.SetItemData(nRow, reinterpret_cast<DWORD_PTR>(pFirst));
            if (pFirst == m_pTrack && m_nRow < 0)
                m_nRow = nRow;
            continue;
        }
        const bool bConductorShown = nPart == 0 && (m_nKind != kKindPianoRoll || pMidi->GetFileFormat() == 0);
        for (int nTrack = 0; nTrack < pPart->GetTrackCount(); ++nTrack) {
            CMidiTrack* pTrack = pPart->GetTrack(nTrack);
            if (!pTrack || (pTrack->IsConductor() && !bConductorShown))
                continue;
            const int nRow = m_listTracks.AddString(pTrack->GetDisplayName(false));
            if (nRow < 0)
                continue;
            m_listTracks.SetItemData(nRow, reinterpret_cast<DWORD_PTR>(pTrack));
            if (pTrack == m_pTrack && m_nRow < 0)
                m_nRow = nRow;
        }
    }
    if (m_nRow < 0 && m_listTracks.GetCount() > 0)
        m_nRow = 0;
    {
        SignalBlocker blocker(m_comboKind.m_hWnd);
        m_listTracks.SetCurSel(m_nRow);
        m_comboKind.SetCurSel(m_nKind);
    }
    if (m_nRow >= 0)
        m_pTrack = reinterpret_cast<CMidiTrack*>(m_listTracks.GetItemData(m_nRow));
    m_listTracks.EnableWindow(m_nKind != kKindKaraoke ? TRUE : FALSE);
}

void CMidiNewView::OnOK()
{
    ReadSelection();
    CDialog::OnOK();
}

bool RunMidiNewViewDialog(CBrevisto4Doc* pDoc, int nPreset, int& nKind, CMidiTrack*& pTrack)
{
    CMidiNewView dialog(pDoc, AfxGetMainWnd());
    dialog.m_nKind = nPreset >= 0 ? nPreset : 0;
    if (dialog.DoModal() != IDOK)
        return false;
    nKind = dialog.m_nKind;
    pTrack = dialog.m_pTrack;
    return true;
}

} // namespace bv
