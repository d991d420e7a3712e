/*
 * Shows the report over a document's statistics and acts on how it was left. DoModal must return
 * first; the page images go to the editor only for that one result and only if the document has a
 * score, and last the do-not-show choice is written to the given options or, without them, to the
 * application's.
 */
#include "RecognitionReport.h"

#include "DocTemplates.h"
#include "SystemReportDlg.h"

#include "IO/Document/ScoreDocument.h"
#include "Score/Model/Part.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "WinApi/WindowFunctions.h"
#include "WinApp.h"

namespace bv {

std::vector<CString> ListPageImageFiles(const CScore& score)
{
    std::vector<CString> files;
    for (int nPart = 0; nPart < score.GetPartCount(); ++nPart) {
        const CPart* pPart = score.GetPart(nPart);
        if (!pPart)
            continue;
        pPart->ListPageImages([&files](const CString& strPath, int, int, int, int) {
            // Only the last name kept is compared, and the list runs on across parts: a, a, b, a
            // gives a, b, a, and a part starting with the file the previous one ended on adds
            // nothing.
            if (strPath.IsEmpty() || (!files.empty() && files.back() == strPath))
                return;
            files.push_back(strPath);
        });
    }
    return files;
}

int OpenPageImagesInEditor(const std::vector<CString>& files)
{
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return 0;
    CDocTemplate* pImages = nullptr;
    for (POSITION pos = pApp->GetFirstDocTemplatePosition(); pos && !pImages;) {
        CDocTemplate* pTemplate = pApp->GetNextDocTemplate(pos);
        if (pTemplate && pTemplate->m_nIDResource == kIdrImageTemplate)
            pImages = pTemplate;
    }
    int nOpened = 0;
    for (const CString& strPath : files) {
        // Without the image template nothing is opened and the count stays 0.
        if (pImages && pImages->OpenDocumentFile(strPath.GetString(), TRUE))
            ++nOpened;
    }
    return nOpened;
}

int RunRecognitionReport(CBrevisto4Doc* pDoc, IPropertiesOwner* pOptions)
{
    if (!pDoc)
        return IDCANCEL;
    IPropertiesOwner* pOwner = pOptions ? pOptions : GetGlobalApp();
    CSummaryAfterRecogDlg dlg(nullptr);
    dlg.SetStatistics(pDoc->m_stats);
    const int nResult = static_cast<int>(dlg.DoModal());
    if (nResult == CSummaryAfterRecogDlg::RESULT_OPEN_IMAGE_EDITOR && pDoc->GetScore())
        OpenPageImagesInEditor(ListPageImageFiles(*pDoc->GetScore()));
    if (pOwner)
        CSummaryAfterRecogDlg::ApplyDoNotShow(dlg, *pOwner);
    return nResult;
}

} // namespace bv
