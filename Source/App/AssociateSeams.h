// Pairings of score pages with image pages, and the services the Associate
// Image Files dialog needs from the score and the image library.
#pragma once

#include "AfxCollections.h"
#include "AfxString.h"
#include "AfxTypes.h"
#include "ImageEditor/PreviewWnd.h"

#include <functional>

namespace bv {

class CWnd;

// One score page and the image page it shows.
struct CImgItem
{
    CString m_strImageFile; // empty when the page has no image
    int m_nImagePage = 0;   // 1-based; 0 when none
    int m_nPageCount = 0;   // pages of the image file; 0 or less: no image
    int m_nPart = 0;
    int m_nScorePage = 0;   // 0-based page index inside the part
};

// An ordered list of owned items.
class CImgList : public CTypedPtrList<CPtrList, CImgItem*>
{
public:
    CImgList() : CTypedPtrList<CPtrList, CImgItem*>(10) {}
    ~CImgList() override;
    CImgList(const CImgList&) = delete;
    CImgList& operator=(const CImgList&) = delete;

    void AddItem(const CString& strImageFile, int nImagePage, int nPageCount, int nPart, int nScorePage);
    void DeleteAllItems();
};

// The score side of the pairings, registered by the score view's command.
class IImageAssociationTarget
{
public:
    virtual ~IImageAssociationTarget() = default;
    // Appends one item per page of every part, part by part.
    virtual void CollectImageAssociations(CImgList& list) = 0;
    // Stores the page image of a part's page; empty file and page 0 remove it.
    virtual void SetPageImage(int nPart, int nPage, const CString& strImageFile, int nImagePage) = 0;
};

// Writes every pairing with a page count above 0 into the target; answers
// how many were written.
int ApplyImageAssociations(const CImgList& list, IImageAssociationTarget& target);

// Pages of a TIFF or BMP file, read through the image library; -1 when the
// file cannot be read, -2040 for a compressed BMP.
int CountImageFilePages(const CString& strPath);

// PDF conversion into a multi-page TIFF. strTiff comes in as the path that
// ConvertedPdfTiffPath gave and goes out as the path really used. Without a
// registered converter the program's own one (PdfToTiff.h) runs.
using PdfToTiffConverter = std::function<bool(const CString& strPdf, CString& strTiff, CWnd* pParent)>;
// Returns the converter it replaces (empty for the program's own).
PdfToTiffConverter SetPdfToTiffConverter(PdfToTiffConverter converter);
bool ConvertPdfToTiff(const CString& strPdf, CString& strTiff, CWnd* pParent);

// Where a PDF's conversion goes: beside the PDF with its extension replaced
// by "tif" when that folder takes new files, else ConvertedPdfAppDataPath.
CString ConvertedPdfTiffPath(const CString& strPdf);
// A fresh file in the program's own folder for converted PDFs, named after
// the PDF with only its extension replaced by "tif" (a number is added when
// the name is taken). Empty when the folder cannot be made.
CString ConvertedPdfAppDataPath(const CString& strPdf);

} // namespace bv
