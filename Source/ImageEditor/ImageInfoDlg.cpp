/*
 * Shows the name, size, resolution and bit depth of one page of an image file, beside a preview,
 * in pixels, inches or millimetres. ShowImageFileInfo reads the page, reduces a gray or colour one
 * to bilevel for the preview, fills the dialog and runs it. The image and file details have to be
 * set before DoModal, because OnInitDialog fills the controls from them and stops early without an
 * image. Each change of unit goes through OnUnitChanged to UpdateValues, which works out the
 * figures afresh from the bitmap header.
 */
#include "ImageEditor/ImageInfoDlg.h"

#include "DataExchange.h"
#include "DialogControlMap.h"
#include "IO/File.h"
#include "ImageEditor/ImageEditorHost.h"
#include "ImageEditor/ImageFiles.h"
#include "WinApi/WindowFunctions.h"

#include "ui_CImageInfoDlg.h"

#include <QButtonGroup>

#include <cmath>
#include <memory>

namespace bv {

namespace imageinfo_detail {

constexpr UINT kSettingUnit = 193;

// The cast is unchecked, so the widget must be one built from this dialog's own form, as
// CreateDialogUI does.
Ui::CImageInfoDlg* FormOf(BVQtDialog* pWidget)
{
    return pWidget && pWidget->GetUI() ? static_cast<Ui::CImageInfoDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
}

CString Text(UINT nID)
{
    CString text;
    text.LoadString(nID);
    return text;
}

CString Number(int n)
{
    CString text;
    text.Format("%d", n);
    return text;
}

// folder, title and type of a path.
void SplitPath(const CString& path, CString& folder, CString& title, CString& type)
{
    folder = path;
    title = path;
    // Only the last slash and the last dot count: "/scans/old/a.b.tif" gives folder "/scans/old",
    // title "a.b" and type "TIF".
    const int nSlash = path.ReverseFind('/');
    if (nSlash <= 0) {
        folder = "";
    } else {
        title = path.Mid(nSlash + 1);
        folder = path.Left(nSlash);
    }
    // A dot in first place starts a name, not a type, so ".scan" stays whole with an empty type.
    const int nDot = title.ReverseFind('.');
    if (nDot <= 0) {
        type = "";
    } else {
        type = title.Mid(nDot + 1);
        type.MakeUpper();
        title = title.Left(nDot);
    }
}

} // namespace imageinfo_detail

IMPLEMENT_DYNAMIC(CImageInfoDlg, CDialog)

BEGIN_MESSAGE_MAP(CImageInfoDlg, CDialog)
    ON_COMMAND_RANGE(1056, 1058, OnUnitChanged)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CImageInfoDlg::CImageInfoDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    static const QString s_form = QStringLiteral("CImageInfoDlg");
    // The map is kept under the form's name, so it is registered for the first dialog and found
    // again by later ones.
    if (!FindDialogControlMap(s_form))
        RegisterDialogControlMap(s_form, {
                                             {"labelTitle", IDC_TITLE, ControlKind::STTC},
                                             {"labelPage", IDC_PAGE, ControlKind::STTC},
                                             {"labelType", IDC_TYPE, ControlKind::STTC},
                                             {"labelFolder", IDC_FOLDER, ControlKind::STTC},
                                             {"labelBitsPerPixel", IDC_BITS, ControlKind::STTC},
                                             {"labelWidth", IDC_WIDTH, ControlKind::STTC},
                                             {"labelWidthUnit", IDC_WIDTH_UNIT, ControlKind::STTC},
                                             {"labelHeight", IDC_HEIGHT, ControlKind::STTC},
                                             {"labelHeightUnit", IDC_HEIGHT_UNIT, ControlKind::STTC},
                                             {"labelHorizontalResolution", IDC_XRES, ControlKind::STTC},
                                             {"labelHorizontalResolutionUnit", IDC_XRES_UNIT, ControlKind::STTC},
                                             {"labelVerticalResolution", IDC_YRES, ControlKind::STTC},
                                             {"labelVerticalResolutionUnit", IDC_YRES_UNIT, ControlKind::STTC},
                                             {"radioButtonPixel", IDC_UNIT, ControlKind::GBut},
                                         });
    RegisterDataExchange();
    // The factory captures this, so it must not be run once the dialog object is gone.
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CImageInfoDlg::~CImageInfoDlg() = default;

BVQtDialog* CImageInfoDlg::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CImageInfoDlg>(this);
    Ui::CImageInfoDlg* pUI = imageinfo_detail::FormOf(pWidget);
    if (!pUI)
        return pWidget;
    RegisterDlgItem(pUI->framePreview, IDC_PREVIEW, 0);
    // One connection serves the whole button group. The button's id can be ignored because
    // OnUnitChanged reads the selection itself, and with pWidget as context the connection ends
    // when the widget is destroyed.
    if (pUI->buttonGroup)
        QObject::connect(pUI->buttonGroup, &QButtonGroup::idClicked, pWidget,
                         [this](int) { OnUnitChanged(static_cast<UINT>(IDC_UNIT)); });
    return pWidget;
}

void CImageInfoDlg::PreSubclassWidget()
{
    // Ties the form's preview frame to m_preview, the same object OnInitDialog later gives the
    // page to.
    if (Ui::CImageInfoDlg* pUI = imageinfo_detail::FormOf(GetDialogWidget()))
        if (pUI->framePreview)
            pUI->framePreview->SetOwner(&m_preview);
    CDialog::PreSubclassWidget();
}

void CImageInfoDlg::SetFileInfo(const CString& path, int nPage)
{
    imageinfo_detail::SplitPath(path, m_strFolder, m_strTitle, m_strType);
    m_nPage = nPage;
}

void CImageInfoDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PREVIEW, m_preview);
    DDX_Text(pDX, IDC_TITLE, m_strTitle);
    DDX_Text(pDX, IDC_PAGE, m_nPage);
    DDX_Text(pDX, IDC_TYPE, m_strType);
    DDX_Text(pDX, IDC_FOLDER, m_strFolder);
    DDX_Radio(pDX, IDC_UNIT, m_nUnit);
}

BOOL CImageInfoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!m_pImage)
        return TRUE;
    m_preview.ShowDibImage(m_pImage);
    m_nUnit = imagehost::SettingInt(imageinfo_detail::kSettingUnit, 0);
    // A stored unit the dialog cannot show reads as pixels.
    if (m_nUnit < 0 || m_nUnit > 2)
        m_nUnit = 0;
    // m_nUnit has just been loaded, so it is sent to the radio buttons before the figures are
    // worked out for it.
    UpdateData(FALSE);
    UpdateValues();
    return TRUE;
}

void CImageInfoDlg::OnUnitChanged(UINT)
{
    // The selection must be read into m_nUnit first, or UpdateValues would show the figures for
    // the previous unit.
    UpdateData(TRUE);
    UpdateValues();
}

void CImageInfoDlg::OnOK()
{
    // The unit is stored on OK only; a dialog closed any other way leaves the setting as it was.
    imagehost::SetSettingInt(imageinfo_detail::kSettingUnit, m_nUnit);
    CDialog::OnOK();
}

void CImageInfoDlg::OnPaint() {}

void CImageInfoDlg::UpdateValues()
{
    using imageinfo_detail::Number;
    using imageinfo_detail::Text;
    const BITMAPINFOHEADER* pHeader = m_pImage ? m_pImage->header : nullptr;
    if (!pHeader)
        return;
    const int w = pHeader->biWidth;
    const int h = pHeader->biHeight;
    const int px = pHeader->biXPelsPerMeter;
    const int py = pHeader->biYPelsPerMeter;
    const int dpiX = PelsPerMeterToDpi(px);
    const int dpiY = PelsPerMeterToDpi(py);
    // A page reduced for the preview has a 1-bit header, so the depth noted before the reduction
    // wins: an 8-bit gray page shows 8. Zero means none was noted.
    SetDlgItemText(IDC_BITS, Number(m_nShownBitCount != 0 ? m_nShownBitCount : pHeader->biBitCount));
    // Without a resolution no size in inches or millimetres exists: "-".
    auto ratio = [](double value, int per, const char* format) {
        CString text;
        if (per <= 0)
            text = "-";
        else
            text.Format(format, value / per);
        return text;
    };
    // Sizes and resolutions have separate captions. Inches change the size caption alone, since
    // resolution is shown in dots per inch for pixels too.
    UINT nSizeUnit = 24712;
    UINT nResUnit = 24713;
    switch (m_nUnit) {
    case 1:
        // 1700 pixels at 200 dpi read "8.5".
        SetDlgItemText(IDC_WIDTH, ratio(w, dpiX, "%.1f"));
        SetDlgItemText(IDC_HEIGHT, ratio(h, dpiY, "%.1f"));
        SetDlgItemText(IDC_XRES, Number(dpiX));
        SetDlgItemText(IDC_YRES, Number(dpiY));
        nSizeUnit = 24714;
        break;
    case 2: {
        // Works from pixels per metre, not from the whole-number dpi, and rounds to the nearest
        // millimetre: 1700 pixels at 7874 per metre are 215.9, shown as 216.
        auto mm = [](int n, int per) {
            return per > 0 ? Number(static_cast<int>(std::trunc(double(n) / per * 1000 + 0.5))) : CString("-");
        };
        SetDlgItemText(IDC_WIDTH, mm(w, px));
        SetDlgItemText(IDC_HEIGHT, mm(h, py));
        // Pixels per metre become pixels per millimetre, rounded to nearest: 7874 gives 8.
        SetDlgItemText(IDC_XRES, Number((px + 500) / 1000));
        SetDlgItemText(IDC_YRES, Number((py + 500) / 1000));
        nSizeUnit = 24715;
        nResUnit = 24716;
        break;
    }
    default:
        SetDlgItemText(IDC_WIDTH, Number(w));
        SetDlgItemText(IDC_HEIGHT, Number(h));
        SetDlgItemText(IDC_XRES, Number(dpiX));
        SetDlgItemText(IDC_YRES, Number(dpiY));
        break;
    }
    SetDlgItemText(IDC_WIDTH_UNIT, Text(nSizeUnit));
    SetDlgItemText(IDC_HEIGHT_UNIT, Text(nSizeUnit));
    SetDlgItemText(IDC_XRES_UNIT, Text(nResUnit));
    SetDlgItemText(IDC_YRES_UNIT, Text(nResUnit));
}

void ShowImageFileInfo(const CString& path, int nPageIndex)
{
    if (path.IsEmpty())
        return;
    // Declared before the dialog, so the image is destroyed after it and stays valid for as long
    // as the dialog shows it.
    std::unique_ptr<DibImage, void (*)(DibImage*)> image(nullptr, &FreeDibImage);
    try {
        // A file that cannot be opened throws here, and the function ends without a dialog. The
        // handle denies writing by others while the pages are read.
        CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
        int nCode = 0;
        if (ImageShell* pShell = ReadImageFile(path, &nCode)) {
            if (nPageIndex >= 0 && nPageIndex < GetShellPageCount(pShell)) {
                // The page belongs to the shell, which is freed below, so a copy is kept. An index
                // out of range copies nothing, and no dialog appears.
                const DibImage* pPage = GetShellPage(pShell, nPageIndex);
                if (pPage)
                    image.reset(CopyImageRect(pPage, 0, 0, GetImageWidth(pPage), GetImageHeight(pPage)));
            }
            FreeImageShell(pShell);
        }
        file.Close();
    } catch (CFileException* e) {
        // The exception arrives as a pointer, so the handler has to release it.
        e->Delete();
        return;
    }
    if (!image)
        return;
    CImageInfoDlg dlg;
    // Must be noted before the reduction below, which replaces the image with a 1-bit one.
    dlg.m_nShownBitCount = GetImageBitCount(image.get());
    if (GetImageBitCount(image.get()) > 1) {
        DibImage* pBilevel = NewDibImage();
        if (!pBilevel || ThresholdGrayPage(pBilevel, image.get(), kAutomaticGrayLevel) != 0) {
            FreeDibImage(pBilevel);
            return;
        }
        image.reset(pBilevel);
    }
    dlg.SetImage(image.get());
    // The index counts from 0, the page number shown from 1.
    dlg.SetFileInfo(path, nPageIndex + 1);
    dlg.DoModal();
}

} // namespace bv
