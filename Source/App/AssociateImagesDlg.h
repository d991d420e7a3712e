// The Associate Image Files dialog: pairs the pages of loaded image files
// with the pages of the score, one click at a time.
#pragma once

#include "AssociateSeams.h"
#include "Dialog.h"

namespace bv {

class CListBox;
class CListCtrl;

class CAssociateDlg : public CDialog
{
    Q_OBJECT
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 207;
    // Control ids.
    static constexpr UINT IDC_LOAD_IMAGE = 1024;
    static constexpr UINT IDC_ASSOCIATE = 1025;
    static constexpr UINT IDC_DISASSOCIATE = 1026;
    static constexpr UINT IDC_SHOW_PREVIEW = 1040;
    static constexpr UINT IDC_PREVIEW = 1119;
    static constexpr UINT IDC_IMAGE_PAGES = 1120;
    static constexpr UINT IDC_TABLE = 1121;

    explicit CAssociateDlg(CWnd* pParent = nullptr);
    ~CAssociateDlg() override;

    // Virtual operations after CDialog's.
    virtual void UpdatePreview();
    virtual void OnPreviewToggled();
    virtual void OnLoadImage();
    virtual int OnAssociate();
    virtual void OnDisassociate();

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void PreSubclassWidget() override { AttachPreviewFrame(); }
    void DoDataExchange(CDataExchange* pDX) override;
    // Frees the unused image pages however the dialog ends.
    BOOL DestroyWindow() override;

    int AddImageFile(const CString& strPath);
    bool FillImageCell(int nRow, const CImgItem* pItem);
    int DeleteImagePageItems();

    // Filled by the caller before the dialog runs, read afterwards.
    CImgList m_imgList;
    int m_nPartCount = 0;

    CListCtrl& GetTable() { return *m_pTable; }
    CListBox& GetImagePageList() { return *m_pImagePages; }
    CPreviewWnd& GetPreview() { return *m_pPreview; }

private:
    BVQtDialog* CreateDialogUI();
    // Sends a control's notification to the dialog as WM_COMMAND, where the
    // message map takes it.
    void SendControlCommand(UINT nID, UINT nCode, QWidget* pControl);
    void AttachPreviewFrame();
    bool PreviewTicked() const;

    CListCtrl* m_pTable;
    CPreviewWnd* m_pPreview;
    CListBox* m_pImagePages;
};

// Fills the dialog from the score, runs it and, after OK, writes the
// pairings back; answers the dialog's result.
INT_PTR RunAssociateImagesDialog(IImageAssociationTarget& score, int nPartCount, CWnd* pParent = nullptr);

} // namespace bv
