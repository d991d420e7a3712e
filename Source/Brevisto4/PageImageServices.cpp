#include "PageImageServices.h"

#include "AssociateSeams.h"
#include "Brevisto4App.h"
#include "ImageEditor/DibImage.h"
#include "ImageEditor/ImageEditorHost.h"
#include "ImageEditor/ImageFiles.h"
#include "Logging.h"
#include "MainFrame.h"
#include "Score/Pagging/BVToolBtn.h"
#include "TaskDlg.h"
#include "Recognition/Job/RecogList.h"
#include "Score/Model/PageImages.h"
#include "Score/Model/Properties.h"

#include <cstring>
#include <memory>

namespace bv {

namespace pageimageservices_detail {

struct DibDeleter
{
    void operator()(DibImage* pImage) const { FreeDibImage(pImage); }
};
using DibPtr = std::unique_ptr<DibImage, DibDeleter>;

int TypeOfDepth(int nBits)
{
    switch (nBits) {
    case 1: return DIB_BILEVEL;
    case 8: return DIB_GRAY8;
    case 16: return DIB_16BIT;
    case 24: return DIB_RGB24;
    case 32: return DIB_RGB32;
    default: return -1;
    }
}

void ToPixels(const DibImage* pImage, PageImagePixels& page)
{
    page.width = GetImageWidth(pImage);
    page.height = GetImageHeight(pImage);
    page.bitsPerPixel = GetImageBitCount(pImage);
    page.xPixelsPerMetre = pImage->header->biXPelsPerMeter;
    const size_t nBytes = size_t(pImage->stride) * size_t(page.height);
    page.bits.assign(pImage->bits, pImage->bits + nBytes);
}

// The page as a library record; null when its layout is not one.
DibPtr ToDib(const PageImagePixels& page)
{
    const int nType = TypeOfDepth(page.bitsPerPixel);
    DibPtr pImage(NewDibImage());
    if (nType < 0 || !pImage || AllocDibHeader(pImage.get(), page.height, page.width, nType) != 0)
        return nullptr;
    const size_t nBytes = size_t(pImage->stride) * size_t(page.height);
    if (page.bits.size() < nBytes)
        return nullptr;
    std::memcpy(pImage->bits, page.bits.data(), nBytes);
    pImage->header->biXPelsPerMeter = page.xPixelsPerMetre;
    pImage->header->biYPelsPerMeter = page.xPixelsPerMetre;
    return pImage;
}

class ShellFile : public IPageImageFile
{
public:
    explicit ShellFile(ImageShell* pShell) : m_pShell(pShell) {}
    ~ShellFile() override { FreeImageShell(m_pShell); }
    ShellFile(const ShellFile&) = delete;
    ShellFile& operator=(const ShellFile&) = delete;

    int GetPageCount() const override { return GetShellPageCount(m_pShell); }
    bool GetPage(int nIndex, PageImagePixels& page) const override
    {
        const DibImage* pPage = GetShellPage(m_pShell, nIndex);
        if (!pPage || !pPage->header || !pPage->bits)
            return false;
        ToPixels(pPage, page);
        return true;
    }

private:
    ImageShell* m_pShell;
};

// A TIFF file whose pages are decoded one at a time, when asked for.
class TiffPagesFile : public IPageImageFile
{
public:
    TiffPagesFile(const CString& strPath, int nCount) : m_strPath(strPath), m_nCount(nCount) {}

    int GetPageCount() const override { return m_nCount; }
    bool GetPage(int nIndex, PageImagePixels& page) const override
    {
        if (nIndex < 0 || nIndex >= m_nCount)
            return false;
        DibPtr pPage(NewDibImage());
        if (!pPage || ReadTiffPageAt(m_strPath.GetString(), nIndex, pPage.get()) != 0 || !pPage->header
            || !pPage->bits)
            return false;
        ToPixels(pPage.get(), page);
        return true;
    }
    // From the page's directory alone.
    bool GetPageInfo(int nIndex, PageImagePixels& page) const override
    {
        int nWidth = 0;
        int nHeight = 0;
        int nXPels = 0;
        int nBitCount = 0;
        if (nIndex < 0 || nIndex >= m_nCount
            || !ReadImagePageHeader(m_strPath.GetString(), nIndex + 1, &nWidth, &nHeight, &nXPels, nullptr,
                                    &nBitCount))
            return false;
        page.width = nWidth;
        page.height = nHeight;
        page.bitsPerPixel = nBitCount;
        page.xPixelsPerMetre = nXPels;
        page.bits.clear();
        return true;
    }

private:
    CString m_strPath;
    int m_nCount;
};

class Library : public IPageImageLibrary
{
public:
    std::unique_ptr<IPageImageFile> OpenImageFile(const CString& strPath) override
    {
        int nCode = 0;
        if (ImageShell* pShell = ReadBmpFile(strPath.GetString(), &nCode))
            return std::make_unique<ShellFile>(pShell);
        const int nCount = CountTiffPages(strPath.GetString());
        if (nCount <= 0)
            return nullptr;
        return std::make_unique<TiffPagesFile>(strPath, nCount);
    }
    int ComputeGrayThreshold(const PageImagePixels& page) override
    {
        const DibPtr pImage = ToDib(page);
        return ComputeGrayPageLevel(pImage.get());
    }
    bool ConvertToBilevel(PageImagePixels& page, int nThreshold) override
    {
        DibPtr pImage = ToDib(page);
        DibImage* pRaw = pImage.get();
        if (!pRaw || ConvertImageType(&pRaw, nThreshold) != 0 || GetImageBitCount(pRaw) != 1)
            return false;
        ToPixels(pRaw, page);
        return true;
    }
    void NormaliseBilevel(PageImagePixels& page) override
    {
        DibPtr pImage = ToDib(page);
        DibImage* pRaw = pImage.get();
        if (pRaw && NormalizeBilevelImage(&pRaw, nullptr) == 0)
            ToPixels(pRaw, page);
    }
    void InvertImage(PageImagePixels& page) override
    {
        DibPtr pImage = ToDib(page);
        if (pImage && InvertDibImage(pImage.get()) == 0)
            ToPixels(pImage.get(), page);
    }
};

// Out of memory and the like: logged; the reader that met it returns its
// failure, the program goes on.
void LogImageError(const char* lpszRoutine, const char* lpszMessage)
{
    BV_LOG(ERROR) << "image library: " << lpszRoutine << ": " << lpszMessage;
}

void LogImageMessage(const char* lpszRoutine, int nLevel, const char* lpszMessage)
{
    BV_LOG(WARNING) << "image library (" << nLevel << "): " << (lpszRoutine && *lpszRoutine ? lpszRoutine : "-")
                    << ": " << lpszMessage;
}

} // namespace pageimageservices_detail

namespace pageimageservices_detail {

IPropertiesOwner* settings()
{
    return GetGlobalApp();
}

// The image editor's calls up into the application.
ImageEditorHost MakeImageEditorHost()
{
    ImageEditorHost host;
    host.getSettingInt = [](UINT nID, int nDefault) {
        IPropertiesOwner* pSettings = settings();
        return pSettings ? pSettings->GetSettingInt(nID) : nDefault;
    };
    host.setSettingInt = [](UINT nID, int nValue) {
        if (IPropertiesOwner* pSettings = settings())
            pSettings->SetSettingInt(nID, nValue);
    };
    host.getSettingDword = [](UINT nID, DWORD dwDefault) {
        IPropertiesOwner* pSettings = settings();
        return pSettings ? pSettings->GetSettingDword(nID) : dwDefault;
    };
    host.setSettingDword = [](UINT nID, DWORD dwValue) {
        if (IPropertiesOwner* pSettings = settings())
            pSettings->SetSettingDword(nID, dwValue);
    };
    host.getSettingString = [](UINT nID) {
        IPropertiesOwner* pSettings = settings();
        return pSettings ? pSettings->GetSettingString(nID) : CString();
    };
    host.setSettingString = [](UINT nID, const CString& value) {
        if (IPropertiesOwner* pSettings = settings())
            pSettings->SetSettingString(nID, value);
    };
    host.convertPdfToTiff = [](const CString& pdf, CString& tiff) { return ConvertPdfToTiff(pdf, tiff, nullptr); };
    host.convertedPdfTiffPath = [](const CString& pdf) { return ConvertedPdfTiffPath(pdf); };
    host.openDocumentFile = [](const CString& path) -> void* {
        CBrevisto4App* pApp = GetBrevistoApp();
        return pApp ? pApp->OpenDocumentFile(path) : nullptr;
    };
    host.notifyViewActivated = [](int nKind, BYTE bFlag) {
        if (CBrevisto4App* pApp = GetBrevistoApp())
            pApp->NotifyViewActivated(nKind, bFlag);
    };
    host.beginRecognition = [](const CString& path) {
        CBrevisto4App* pApp = GetBrevistoApp();
        if (!pApp)
            return;
        pApp->m_strRecognitionImagePath = path;
        pApp->OnBeginRecognition();
        pApp->m_strRecognitionImagePath.Empty();
    };
    host.closeTaskWindow = []() { CTaskDlg::CloseIfOpen(); };
    host.lineWidthButtonRect = []() {
        CBrevisto4App* pApp = GetBrevistoApp();
        CMainFrame* pMain = pApp ? pApp->GetMainFrame() : nullptr;
        CBVToolBtn* pButton = pMain ? pMain->GetLineWidthButton() : nullptr;
        if (!pButton || !pButton->isVisible())
            return QRect();
        return QRect(pButton->mapToGlobal(QPoint(0, 0)), pButton->size());
    };
    host.pressLineWidthButton = [](bool bPressed) {
        CBrevisto4App* pApp = GetBrevistoApp();
        CMainFrame* pMain = pApp ? pApp->GetMainFrame() : nullptr;
        if (CBVToolBtn* pButton = pMain ? pMain->GetLineWidthButton() : nullptr) {
            pButton->setDown(bPressed);
            pButton->repaint();
        }
    };
    return host;
}

} // namespace pageimageservices_detail

void InstallPageImageServices()
{
    SetImageEditorHost(pageimageservices_detail::MakeImageEditorHost());
    using namespace pageimageservices_detail;
    static Library library;
    SetImageErrorHandler(&LogImageError);
    SetImageMessageHandler(&LogImageMessage);
    SetPageImageLibrary(&library);
}

} // namespace bv
