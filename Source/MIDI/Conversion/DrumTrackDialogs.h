// The drum-track dialogs: "Automatic Drum Track" builds a score's style
// list and manages the user's style files; "Generate Automatic Drumtrack
// Pattern" turns the percussion notes of a range of measures into a new
// style file.
#pragma once

#include "Dialog.h"
#include "MIDI/DrumData.h"
#include "MIDI/DrumTrackStyleList.h"

#include <cstdint>
#include <vector>

namespace Ui {
class CSelectAutoDrumPtrn;
class CDrumTrackCreateDialog;
class CNewPatternNameDlg;
} // namespace Ui

namespace bv {

class CMidi;
class CMidiTrack;
class CPart;
class CScore;

// Answers of CSelectAutoDrumPtrn besides OK and Cancel.
inline constexpr INT_PTR kDrumAnswerModify = 2125;
inline constexpr INT_PTR kDrumAnswerNewPattern = 2126;

// Makes a style from the percussion notes of the tracks (null: every track
// of the sequence) from the 1-based first measure over the length; the
// measures count in the reference part (the track's part, or the first).
CDrumData MakeDrumStyleFromTracks(CMidi* pMidi, CMidiTrack* pTrack, int nFirstMeasure, int nLength, int nCategory);

class CDrumTrackCreateDialog : public CDialog
{
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 274;
    // Control ids of the track box and the two measure fields.
    static constexpr int IDC_TRACK = 20996;
    static constexpr int IDC_FIRST_MEASURE = 1167;
    static constexpr int IDC_LENGTH = 1169;

    CDrumTrackCreateDialog(CMidi* pMidi, CWnd* pParent = nullptr);
    ~CDrumTrackCreateDialog() override;

    BOOL OnInitDialog() override;
    // "Generate >>>": checks the name, makes and saves the style.
    void OnOK() override;
    // The track, first measure or length changed: the ranges follow.
    void OnTrackChanged();
    void OnFirstMeasureChanged();
    void OnLengthChanged();

    CMidi* m_pMidi;
    int m_nFirstMeasure = 1;
    int m_nLength = 1;
    int m_nTrackIndex = -1;
    CString m_strName;
    int m_nCategory = 0;

private:
    BVQtDialog* CreateDialogUI();
    Ui::CDrumTrackCreateDialog* Form() const;
    // The chosen track; null for "All".
    CMidiTrack* ChosenTrack() const;
    // Limits first measure and length to the source's measures.
    void UpdateRanges();
    void ReadControls();

    bool m_bUpdating = false;
};

class CSelectAutoDrumPtrn : public CDialog
{
public:
    static constexpr UINT IDD = 275;

    // One style file found.
    struct StyleRecord
    {
        CString name;
        std::int32_t beats = 1;
        std::int32_t measures = 1;
        std::int32_t category = 0;
        std::uint8_t builtIn = 0;
    };

    CSelectAutoDrumPtrn(CScore* pScore, CWnd* pParent = nullptr);
    ~CSelectAutoDrumPtrn() override;

    BOOL OnInitDialog() override;

    CScore* m_pScore;
    DrumTrackStyleList m_list;
    CPart* m_pTargetPart = nullptr;
    std::vector<StyleRecord> m_records;
    int m_nInsertMeasure = 1;
    int m_nBegin = 1;
    int m_nEnd = 1;
    // The style chosen with "Modify".
    CDrumData m_pattern;

    // Every style file of the three folders, sorted for the table.
    static std::vector<StyleRecord> GatherStyleRecords();

private:
    BVQtDialog* CreateDialogUI();
    Ui::CSelectAutoDrumPtrn* Form() const;

    void FillStyleTable();
    void AddStyleRow(const StyleRecord& record);
    // The selected style row's name; empty for none.
    CString SelectedStyleName() const;
    StyleRecord* SelectedRecord();
    // Rebuilds the entry rows keeping the selection, moved by the offset.
    void ListEntries(int nOffset);
    // Rebuilds the entry rows and chooses the row (kept within the list).
    void ShowEntries(int nRow);
    void ChooseEntry(int nRow);
    void UpdateEntryControls();

    void OnStyleSelected();
    void OnSortColumn(int nColumn);
    void OnInsert();
    void OnInsertSilents();
    void OnRemoveEntry();
    void OnDeleteAll();
    void OnSwap(bool bNext);
    void OnBeginChanged(int nValue);
    void OnEndChanged(int nValue);
    void OnClone();
    void OnDeleteStyle();
    void OnModify();
    void OnPartChanged(int nIndex);

    bool m_bUpdating = false;
};

// Asks "New pattern name:"; OK with the typed name.
class CNewPatternNameDlg : public CDialog
{
public:
    explicit CNewPatternNameDlg(CWnd* pParent = nullptr);
    ~CNewPatternNameDlg() override;

    void OnOK() override;

    CString m_strName;
};

} // namespace bv
