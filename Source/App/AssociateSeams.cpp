/*
 * Holds the owned list of pairings, writes pairings back to the score, and finds, converts and
 * counts image files for the dialog. A PDF first gets a target path, beside itself or in the
 * application data folder, and then goes to the registered converter or, without one, to the
 * built-in conversion. The registered converter is a single object shared by the whole program.
 */
#include "AssociateSeams.h"

#include "AfxGlobals.h"
#include "ImageEditor/ImageFiles.h"
#include "PdfToTiff.h"
#include "WinApi/WindowFunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <utility>

namespace bv {

namespace assocseams_detail {

// Created on first use; SetPdfToTiffConverter and ConvertPdfToTiff both work on this one object.
PdfToTiffConverter& Converter()
{
    static PdfToTiffConverter converter;
    return converter;
}

QString ToQString(const CString& s)
{
    return QString::fromUtf8(static_cast<LPCSTR>(s));
}

} // namespace assocseams_detail

CImgList::~CImgList()
{
    DeleteAllItems();
}

void CImgList::AddItem(const CString& strImageFile, int nImagePage, int nPageCount, int nPart, int nScorePage)
{
    auto* pItem = new CImgItem;
    pItem->m_strImageFile = strImageFile;
    pItem->m_nImagePage = nImagePage;
    pItem->m_nPageCount = nPageCount;
    pItem->m_nPart = nPart;
    pItem->m_nScorePage = nScorePage;
    AddTail(pItem);
}

// Each item leaves the list before it is deleted, so the list ends empty and the destructor can
// safely repeat the call.
void CImgList::DeleteAllItems()
{
    while (!IsEmpty())
        delete RemoveHead();
}

int ApplyImageAssociations(const CImgList& list, IImageAssociationTarget& target)
{
    int nWritten = 0;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        const CImgItem* pItem = list.GetNext(pos);
        if (!pItem || pItem->m_nPageCount <= 0)
            continue;
        target.SetPageImage(pItem->m_nPart, pItem->m_nScorePage, pItem->m_strImageFile, pItem->m_nImagePage);
        ++nWritten;
    }
    return nWritten;
}

int CountImageFilePages(const CString& strPath)
{
    int nCount = 0;
    const int nResult = CountImageFilePages(strPath.GetString(), &nCount);
    // A negative result is an error code and is passed on; the count is used only on success.
    return nResult < 0 ? nResult : nCount;
}

PdfToTiffConverter SetPdfToTiffConverter(PdfToTiffConverter converter)
{
    return std::exchange(assocseams_detail::Converter(), std::move(converter));
}

bool ConvertPdfToTiff(const CString& strPdf, CString& strTiff, CWnd* pParent)
{
    if (const PdfToTiffConverter& converter = assocseams_detail::Converter())
        return converter(strPdf, strTiff, pParent);
    return ConvertPdfFileToTiff(strPdf, strTiff, pParent);
}

CString ConvertedPdfTiffPath(const CString& strPdf)
{
    const QFileInfo pdf(assocseams_detail::ToQString(strPdf));
    // Only the last extension is replaced: "suite.v2.pdf" becomes "suite.v2.tif".
    const QString beside = pdf.absolutePath() + QLatin1Char('/') + pdf.completeBaseName() + QStringLiteral(".tif");
    // The folder takes new files when a probe file can be made there.
    QTemporaryFile probe(pdf.absolutePath() + QStringLiteral("/.probe-XXXXXX"));
    // The probe file is removed again when probe goes out of scope.
    if (!pdf.fileName().isEmpty() && probe.open())
        return CString(beside.toUtf8().constData());
    return ConvertedPdfAppDataPath(strPdf);
}

CString ConvertedPdfAppDataPath(const CString& strPdf)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        return CString();
    QDir dir(base);
    if (!dir.mkpath(QStringLiteral("Converted PDF")) || !dir.cd(QStringLiteral("Converted PDF")))
        return CString();

    QString name = QFileInfo(assocseams_detail::ToQString(strPdf)).fileName();
    const int nDot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = nDot >= 0 ? name.left(nDot) : name;
    // Tries "suite.tif", then "suite-2.tif" up to "suite-9999.tif". If all are taken the path is
    // empty, which AddImageFile treats as a failed conversion.
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = n == 1 ? stem + QStringLiteral(".tif") : QStringLiteral("%1-%2.tif").arg(stem).arg(n);
        const QString path = dir.filePath(candidate);
        if (!QFileInfo::exists(path))
            return CString(path.toUtf8().constData());
    }
    return CString();
}

} // namespace bv
