// The Begin Recognition dialog: the list of page images to recognise (one
// row per page of every file added; PDF files are converted first), a
// preview of the selected page, the writing of all listed pages into one
// multi-page TIFF file, and the recognition options as settings.
#pragma once

#include "Dialog.h"

#include <QStringList>

namespace bv {

class CListBox;
class CPreviewWnd;
class CRecogList;
class CRecogPage;

class CRecognitionDlg : public CDialog
{
    Q_OBJECT
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 11007;
    // Control ids.
    static constexpr UINT IDC_ADD_FILES = 1024;
    static constexpr UINT IDC_REMOVE_FILES = 1025;
    static constexpr UINT IDC_MOVE_UP = 1026;
    static constexpr UINT IDC_MOVE_DOWN = 1027;
    static constexpr UINT IDC_SAVE_AS = 1028;
    static constexpr UINT IDC_GROUP_TO_PART = 1029;
    static constexpr UINT IDC_ABOUT = 1031;
    static constexpr UINT IDC_OPTIONS_CHANGED = 1040;
    static constexpr UINT IDC_TEXT = 1041;
    static constexpr UINT IDC_SUPPRESS_FINGERINGS = 1042;
    static constexpr UINT IDC_TUPLETS = 1043;
    static constexpr UINT IDC_HYMNAL_FONTS = 1046;
    static constexpr UINT IDC_PEDALS = 1048;
    static constexpr UINT IDC_BOWINGS = 1049;
    static constexpr UINT IDC_LYRICS = 1051;
    static constexpr UINT IDC_OSSIAS = 1055;
    static constexpr UINT IDC_PREVIEW = 1088;
    static constexpr UINT IDC_FILE_LIST = 1120;
    static constexpr UINT IDC_VOICES = 1138;
    static constexpr UINT IDC_LINKING = 1139;
    static constexpr UINT IDC_FRETBOARD = 1140;
    static constexpr UINT IDC_OCR_ENGINE = 1141;
    static constexpr UINT IDC_NONSTANDARD_STAFF = 1158;
    static constexpr UINT IDC_TABS = 1167;
    static constexpr UINT IDC_FRETBOARD_LABEL = 1173;
    static constexpr UINT IDC_DICTIONARY = 2123;
    static constexpr UINT IDC_TRIPLETS = 2127;
    static constexpr UINT IDC_SUPPRESS_LYRICS = 2144;
    static constexpr UINT IDC_SUPPRESS_CHORDS = 2145;
    static constexpr UINT IDC_CONVERT_4LINE = 2192;

    // The output list is the document's; OK fills it.
    explicit CRecognitionDlg(CRecogList* pOutput, CWnd* pParent = nullptr);
    ~CRecognitionDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void PreSubclassWidget() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL DestroyWindow() override;

    // Adds one row per page of the file (a PDF converted first); the page
    // count reported, 0 or less when nothing was added.
    int AddImageFile(const CString& strPath);
    void UpdateControls();
    // 0 loads the options from the settings, 1 stores them.
    void ExchangeOptions(int bSave);
    // Exchanges two rows; false when a < 0 or b is past the last row.
    bool SwapEntries(int a, int b);
    // Writes every listed page into one TIFF file (uncompressed or Group 4)
    // and lists the new file's pages instead; false when nothing was
    // written.
    bool SavePagesAs(const CString& strTarget, bool bGroup4);

    // Handlers.
    void OnAddFiles();
    void OnRemoveFiles();
    void OnMoveUp();
    void OnMoveDown();
    void OnSaveAs();
    void OnGroupToPart();
    void OnAbout();
    void OnOptionClicked();
    // Text, Tuplets and the tablature box: the boxes that follow them.
    void OnTextClicked();
    void OnTupletsClicked();
    void OnNonstandardClicked();
    void OnSelChange();
    void OnDoubleClick();
    void OnDropFiles(UINT nDrop);
    void OnTabChanged(NMHDR* pNotify, LRESULT* pResult);

    CListBox& GetFileList() { return *m_pFiles; }
    CPreviewWnd& GetPreview() { return *m_pPreview; }
    // The entry of a row; null outside the rows.
    CRecogPage* EntryAt(int nRow) const;
    // Files a drop brought; taken by OnDropFiles.
    QStringList m_droppedFiles;

private:
    BVQtDialog* CreateDialogUI();
    void SendControlCommand(UINT nID, UINT nCode);
    void DeleteEntries();
    void UpdatePreview();
    std::vector<int> SelectedRows() const;
    int AddEntry(CRecogPage* pPage, const CString& strLabel);

    CRecogList* m_pOutput = nullptr;
    CListBox* m_pFiles;
    CPreviewWnd* m_pPreview;
};

// Registers the dialog as the one recognition starts with.
void InstallRecognitionDialog();

} // namespace bv
