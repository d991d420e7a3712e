/*
 * Fills a type list from the caller's filter mask, refills the subtype list when the type changes,
 * and on OK writes the chosen numbers into m_type and m_subtype. The caller sets m_allowedKinds,
 * m_type and the two track flags before running the dialog, as the lists are built from them. Rows
 * carry their MIDI number as item data, and the code works with that number rather than with the
 * row index.
 */
#include "MIDI/Dialogs/NewEventDialog.h"

#include "MIDI/Dialogs/MidiDialogSupport.h"

#include "DataExchange.h"
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiEventHelpers.h"
#include "MIDI/MidiMetaEvents.h"
#include "MIDI/MidiTrackEvent.h"
#include "ui_CNewEventDialog.h"

#include <QComboBox>

namespace bv {

namespace neweventdlg_detail {

// The notification code that links the Qt signal to the message map: CreateDialogUI sends it and
// ON_CONTROL matches it, so both must use this constant.
constexpr UINT kSelChange = 0x0001;
constexpr int kStatusControl = 0xB0;
constexpr int kStatusMeta = 0xFF;
constexpr int kMetaEndOfTrack = 47;
constexpr int kMetaTempo = 81;
constexpr int kMetaTimeSignature = 88;
// Texts that the name lookups return for numbers without a name; OnTypeChanged compares against
// them to leave those numbers out.
constexpr UINT kTextUndefinedController = 20583;
constexpr UINT kTextUndefinedMeta = 20521;

// The offered types in list order: the filter bits that allow each.
struct TypeRow
{
    WORD bits;
    int status;
};
// A row is offered if it shares at least one bit with m_allowedKinds, so 0x000C offers 0xB0 and
// 0xFF. The rows 0xF0 and 0xF7 share one bit and appear together.
constexpr TypeRow kTypes[] = {
    {0x0003, 0x90}, {0x0004, 0xB0}, {0x0010, 0xF0}, {0x0010, 0xF7}, {0x0020, 0xC0},
    {0x0040, 0xA0}, {0x0080, 0xD0}, {0x0100, 0xE0}, {0x0008, 0xFF},
};

void EnsureControlMap()
{
    using D = CNewEventDialog;
    mididlg::EnsureControlMap("CNewEventDialog", {
                                                     {"labelEventType", D::IDC_TYPE_LABEL, ControlKind::STTC},
                                                     {"comboBoxEventType", D::IDC_TYPE, ControlKind::Comb},
                                                     {"labelEventSubtype", D::IDC_SUBTYPE_LABEL, ControlKind::STTC},
                                                     {"comboBoxEventSubtype", D::IDC_SUBTYPE, ControlKind::Comb},
                                                 });
}

// Returns 0 when no row is selected, which OnOK passes on as "none".
int SelectedData(const CComboBox& combo)
{
    const int nRow = combo.GetCurSel();
    return nRow >= 0 ? static_cast<int>(combo.GetItemData(nRow)) : 0;
}

} // namespace neweventdlg_detail

BEGIN_MESSAGE_MAP(CNewEventDialog, CDialog)
    ON_CONTROL(neweventdlg_detail::kSelChange, CNewEventDialog::IDC_TYPE, OnTypeChanged)
END_MESSAGE_MAP()

CNewEventDialog::CNewEventDialog(CWnd* pParent) : CDialog(IDD, pParent)
{
    m_subtypeLabel.m_nKind = ControlKind::STTC;
    RegisterDataExchange();
    neweventdlg_detail::EnsureControlMap();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CNewEventDialog::~CNewEventDialog() = default;

BVQtDialog* CNewEventDialog::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CNewEventDialog>(this);
    if (auto* pUI = mididlg::FormOf<Ui::CNewEventDialog>(pWidget)) {
        // Qt's signal is sent through OnCmdMsg so that the message map calls OnTypeChanged. With
        // pWidget as context the connection ends when the widget is destroyed.
        QObject::connect(pUI->comboBoxEventType, &QComboBox::currentIndexChanged, pWidget, [this]() {
            OnCmdMsg(static_cast<UINT>(IDC_TYPE), static_cast<int>(neweventdlg_detail::kSelChange), nullptr, nullptr);
        });
    }
    return pWidget;
}

void CNewEventDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SUBTYPE_LABEL, m_subtypeLabel);
    DDX_Control(pDX, IDC_TYPE, m_typeCombo);
    DDX_Control(pDX, IDC_SUBTYPE, m_subtypeCombo);
}

BOOL CNewEventDialog::OnInitDialog()
{
    // Has to come before the combos are used, since the data exchange attaches them to their
    // widgets.
    CDialog::OnInitDialog();
    {
        // Filling the list changes its selection; the handler runs once below.
        SignalBlocker blocker(m_typeCombo.m_hWnd);
        m_typeCombo.ResetContent();
        m_subtypeCombo.ResetContent();
        int nPreselect = -1;
        for (const neweventdlg_detail::TypeRow& row : neweventdlg_detail::kTypes) {
            if ((m_allowedKinds & row.bits) == 0)
                continue;
            const int nRow = m_typeCombo.AddString(MidiStatusName(row.status));
            if (nRow < 0)
                continue;
            m_typeCombo.SetItemData(nRow, static_cast<DWORD_PTR>(row.status));
            // The row index comes from AddString because filtered types leave no fixed relation
            // between table and list. If m_type is 0 or not offered, the first row is selected.
            if (row.status == m_type && nPreselect < 0)
                nPreselect = nRow;
        }
        m_typeCombo.SetCurSel(nPreselect >= 0 ? nPreselect : 0);
    }
    OnTypeChanged();
    return TRUE;
}

void CNewEventDialog::EnableSubtype(bool bEnable)
{
    m_subtypeCombo.EnableWindow(bEnable ? TRUE : FALSE);
    m_subtypeLabel.EnableWindow(bEnable ? TRUE : FALSE);
}

// Rebuilds the subtype list from scratch for control changes and meta events; for other types, or
// no selection, it stays empty and disabled.
void CNewEventDialog::OnTypeChanged()
{
    using namespace neweventdlg_detail;
    m_subtypeCombo.ResetContent();
    const int nType = m_typeCombo.GetCurSel() >= 0 ? SelectedData(m_typeCombo) : -1;
    if (nType == kStatusControl) {
        EnableSubtype(true);
        const CString strUndefined = MidiLoadText(kTextUndefinedController);
        for (int n = 0; n <= 127; ++n) {
            const CString strName = MidiControllerName(n);
            if (strName == strUndefined)
                continue;
            const int nRow = m_subtypeCombo.AddString(strName);
            // Skipped numbers make row and controller number drift apart, so the number is stored
            // with the row.
            if (nRow >= 0)
                m_subtypeCombo.SetItemData(nRow, static_cast<DWORD_PTR>(n));
        }
        m_subtypeCombo.SetCurSel(0);
    } else if (nType == kStatusMeta) {
        EnableSubtype(true);
        const CString strUndefined = MidiLoadText(kTextUndefinedMeta);
        // A score-linked conductor track takes only tempo and time signature.
        const bool bConductorOnly = m_scoreLinked && m_conductorTrack;
        for (int n = 0; n <= 127; ++n) {
            // End of track is left out for every track, whatever the flags say.
            if (n == kMetaEndOfTrack || (bConductorOnly && n != kMetaTempo && n != kMetaTimeSignature))
                continue;
            const CString strName = MidiMetaTypeName(n);
            if (strName == strUndefined)
                continue;
            const int nRow = m_subtypeCombo.AddString(strName);
            if (nRow >= 0)
                m_subtypeCombo.SetItemData(nRow, static_cast<DWORD_PTR>(n));
        }
        m_subtypeCombo.SetCurSel(0);
    } else {
        EnableSubtype(false);
    }
}

void CNewEventDialog::OnOK()
{
    using namespace neweventdlg_detail;
    m_type = SelectedData(m_typeCombo);
    // For other types the subtype is 0 whatever the combo holds. For these two, 0 may also be the
    // chosen number itself, so m_type has to be read along with it.
    m_subtype = m_type == kStatusControl || m_type == kStatusMeta ? SelectedData(m_subtypeCombo) : 0;
    CDialog::OnOK();
}

} // namespace bv
