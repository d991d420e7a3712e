// "MIDI Views": which MIDI view to open for a score document (piano roll,
// event list or overview) and on which track or part. It only collects the
// choice; the document opens the view.
#pragma once

#include "Controls/ComboBox.h"
#include "Controls/ListBox.h"
#include "Dialog.h"

namespace Ui {
class CMidiNewView;
} // namespace Ui

namespace bv {

class CBrevisto4Doc;
class CMidiTrack;

class CMidiNewView : public CDialog
{
    DECLARE_DYNAMIC(CMidiNewView)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 20777;
    static constexpr int IDC_KIND = 20889;
    static constexpr int IDC_TRACKS = 20890;

    CMidiNewView(CBrevisto4Doc* pDoc, CWnd* pParent);
    ~CMidiNewView() override;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    virtual void OnKindChanged();

    CListBox m_listTracks;
    CComboBox m_comboKind;
    // 0 piano roll, 1 event list, 2 overview; set before DoModal.
    int m_nKind = 0;
    // The chosen track (for the overview the chosen part's track 0).
    CMidiTrack* m_pTrack = nullptr;
    CBrevisto4Doc* m_pDoc = nullptr;
    int m_nRow = -1;

private:
    BVQtDialog* CreateDialogUI();
    void ReadSelection();
    void FillList();
};

// Runs the dialog preset to a kind (negative: its own default); on OK the
// chosen kind and track.
bool RunMidiNewViewDialog(CBrevisto4Doc* pDoc, int nPreset, int& nKind, CMidiTrack*& pTrack);

} // namespace bv
