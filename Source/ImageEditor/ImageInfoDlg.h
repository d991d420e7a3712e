// The "Image Info" dialog: a reduced picture of one page beside its file
// title, page number, type and folder, its bits per pixel, and its size and
// resolution in the unit the user picks (kept in setting 193).
#pragma once

#include "Dialog.h"
#include "ImageEditor/DibImage.h"
#include "ImageEditor/PreviewWnd.h"

namespace bv {

class CDataExchange;

class CImageInfoDlg : public CDialog
{
    DECLARE_DYNAMIC(CImageInfoDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 136;
    static constexpr int IDC_PREVIEW = 1119;
    static constexpr int IDC_TITLE = 1088;
    static constexpr int IDC_PAGE = 1089;
    static constexpr int IDC_TYPE = 1090;
    static constexpr int IDC_FOLDER = 1091;
    static constexpr int IDC_BITS = 1093;
    static constexpr int IDC_WIDTH = 1094;
    static constexpr int IDC_WIDTH_UNIT = 1095;
    static constexpr int IDC_HEIGHT = 1096;
    static constexpr int IDC_HEIGHT_UNIT = 1097;
    static constexpr int IDC_XRES = 1098;
    static constexpr int IDC_XRES_UNIT = 1099;
    static constexpr int IDC_YRES = 1100;
    static constexpr int IDC_YRES_UNIT = 1101;
    static constexpr int IDC_UNIT = 1056;

    explicit CImageInfoDlg(CWnd* pParent = nullptr);
    ~CImageInfoDlg() override;

    // The image shown and measured (1 bit per pixel); the caller keeps it.
    void SetImage(DibImage* pImage) { m_pImage = pImage; }
    void SetFileInfo(const CString& path, int nPage);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnPaint() override;
    void PreSubclassWidget() override;
    virtual void OnUnitChanged(UINT nID);

    CPreviewWnd m_preview;
    CString m_strTitle;
    int m_nPage = 0;
    CString m_strType;
    CString m_strFolder;
    int m_nUnit = 0;
    DibImage* m_pImage = nullptr;
    // Bits per pixel shown; 0: the image's own.
    int m_nShownBitCount = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    BVQtDialog* CreateDialogUI();
    void UpdateValues();
};

// Shows the dialog for one page (0-based) of an image file; nothing when the
// file cannot be read or has no such page.
void ShowImageFileInfo(const CString& path, int nPageIndex);

} // namespace bv
