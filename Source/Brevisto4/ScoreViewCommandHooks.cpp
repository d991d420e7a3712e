/*
 * Fills the command entries of the score view's hook table with lambdas that lead to dialogs, the
 * main window, the document templates and the clipboard. Entries that need the application or its
 * main window look it up when they run, so the table can be filled before that window exists. If a
 * link in such a lookup is null, the entry does nothing or returns a neutral result. Two small
 * adapters translate between interfaces: one shows a score as image pairings, the other passes the
 * sound layer's progress on to the export dialog. Both borrow what they wrap and live only for one
 * call.
 */
#include "ScoreViewCommandHooks.h"

#include "App/AssociateImagesDlg.h"
#include "BlueTabBar.h"
#include "Brevisto4App.h"
#include "DocTemplates.h"
#include "IO/Clipboard/ScoreClipboard.h"
#include "IO/Document/ScoreDocument.h"
#include "LayoutDialogs/LayoutDialogCommands.h"
#include "ImageEditor/ImageInfoDlg.h"
#include "MIDI/NativeSounds/AudioExport.h"
#include "MIDI/NativeSounds/AudioFileWriter.h"
#include "MainFrame.h"
#include "Score/Model/ScoreServices.h"
#include "Score/Model/Score.h"
#include "Score/Pagging/BVToolBtn.h"

#include <algorithm>
#include <vector>

namespace bv {

// A page without an image is still listed, with page 0 and count 0, so its part and slot keep
// their place and can be given an image.
void ScoreImageAssociation::CollectImageAssociations(CImgList& list)
{
    m_score.ListPageImages([&list](const CString& strPath, int nPageNumber, int nPageCount, int nPart, int nSlot) {
        if (strPath.IsEmpty()) {
            list.AddItem(strPath, 0, 0, nPart, nSlot);
            return;
        }
        // The model learns the count only when it loads the image; a file
        // that cannot be read now still stays a pairing that can be removed.
        if (nPageCount <= 0)
            nPageCount = CountImageFilePages(strPath);
        // Last resort when counting gave nothing: page 3 of such a file is listed with count 3,
        // and page 0 with count 1, so the count is at least 1 and not below the page in use.
        if (nPageCount <= 0)
            nPageCount = std::max(nPageNumber, 1);
        list.AddItem(strPath, nPageNumber, nPageCount, nPart, nSlot);
    });
}

void ScoreImageAssociation::SetPageImage(int nPart, int nPage, const CString& strImageFile, int nImagePage)
{
    m_score.SetPageImage(nPart, nPage, strImageFile, nImagePage);
}

namespace scoreviewhooks_detail {

// Null while there is no application object or no main window, so callers test the result each
// time and do not keep it.
CMainFrame* MainFrame()
{
    CBrevisto4App* pApp = GetBrevistoApp();
    return pApp ? pApp->GetMainFrame() : nullptr;
}

// The export dialog's progress as the sound layer reports to it.
class ExportProgress : public IAudioExportProgress
{
public:
    // A null pointer is allowed: steps and cancelling are then still tracked here, but nothing is
    // forwarded.
    explicit ExportProgress(IScoreProgress* pProgress) : m_pProgress(pProgress) {}
    void BeginSubRange(int nParts) override
    {
        m_steps.push_back(0);
        if (m_pProgress)
            m_pProgress->BeginSubRange(nParts);
    }
    void SetStep(int nPart) override
    {
        // Turns an absolute position into the relative step the dialog expects. With 3 parts done,
        // SetStep(5) forwards Step(2); a following SetStep(4) is ignored, so progress does not run
        // backwards.
        const int nDone = m_steps.empty() ? 0 : m_steps.back();
        if (nPart > nDone) {
            Step(nPart - nDone);
        }
    }
    void Step(int nParts) override
    {
        // SetStep also comes through here, so the count stays right when a caller mixes absolute
        // and relative steps.
        if (!m_steps.empty())
            m_steps.back() += nParts;
        if (m_pProgress)
            m_pProgress->Step(nParts);
    }
    void EndSubRange() override
    {
        // The enclosing range's count becomes current again, with the value it had when the inner
        // range began.
        if (!m_steps.empty())
            m_steps.pop_back();
        if (m_pProgress)
            m_pProgress->EndSubRange();
    }
    bool IsCancelled() const override { return m_bCancelled || (m_pProgress && m_pProgress->IsCancelled()); }
    // Sets only the local flag; the dialog's progress object is not told. The flag is not reset,
    // so an adapter serves one export.
    void Cancel() override { m_bCancelled = true; }

private:
    // Not owned; it must outlive the adapter.
    IScoreProgress* m_pProgress;
    // Parts done in each open sub-range, innermost last.
    std::vector<int> m_steps;
    bool m_bCancelled = false;
};

} // namespace scoreviewhooks_detail

void InstallScoreViewCommandHooks(ScoreViewHooks& hooks)
{
    using scoreviewhooks_detail::MainFrame;
    hooks.showImageInfo = [](const CString& strPath, int nPage) { ShowImageFileInfo(strPath, nPage); };
    hooks.spacingDialog = [](ScoreEditingContext& context) { return RunSpacingDialog(context); };
    hooks.relinkDialog = [](ScoreEditingContext& context) { return RunRelinkDialog(context); };
    // The unnamed int is not passed on. The function object goes through by reference, so the
    // dialog can fill it for the caller.
    hooks.systemManager = [](ScoreEditingContext& context, int,
                             std::function<void(CPart*, EditTransaction&)>& apply) {
        return RunSystemManagerDialog(context, apply);
    };
    hooks.exportMp3 = [](CBrevisto4Doc* pDoc, const CString& strMp3Path, IScoreProgress* pProgress) {
        // Lives on the stack, so the export must be finished with it on return. A null document
        // gives false without starting an export.
        scoreviewhooks_detail::ExportProgress progress(pProgress);
        return pDoc && ExportSongToMp3(pDoc->GetMidi(), strMp3Path, &progress);
    };
    hooks.associateImages = [](CBrevisto4Doc* pDoc) -> INT_PTR {
        CScore* pScore = pDoc ? pDoc->GetScore() : nullptr;
        // Without a score the caller sees the same result as when the user cancels the dialog.
        if (!pScore)
            return IDCANCEL;
        ScoreImageAssociation target(*pScore);
        return RunAssociateImagesDialog(target, pScore->GetPartCount(), AfxGetMainWnd());
    };
    hooks.createDocumentFromPart = [](CBrevisto4Doc* pSource, int nPart) -> CBrevisto4Doc* {
        CBrevisto4App* pApp = GetBrevistoApp();
        // The cast gives null for a missing template as well as for one of another class, so a
        // single test below covers both.
        auto* pTemplate =
            pApp ? dynamic_cast<CBrevistoMultiDocTemplate*>(pApp->GetDocTemplate(kTemplateScore)) : nullptr;
        return pTemplate ? pTemplate->CreateDocumentFromPart(pSource, nPart) : nullptr;
    };
    hooks.updateVoiceButtons = [](int nVoice, bool bColoured) {
        if (CMainFrame* pMain = MainFrame())
            pMain->UpdateVoiceButtons(nVoice, bColoured);
    };
    hooks.voiceButtonRect = []() {
        CMainFrame* pMain = MainFrame();
        return pMain ? pMain->GetVoiceButtonRect() : CRect(0, 0, 0, 0);
    };
    hooks.showUndoRedoList = [](UINT nCommand, CView* pView) {
        if (CMainFrame* pMain = MainFrame())
            pMain->ShowUndoRedoList(static_cast<int>(nCommand), pView);
    };
    hooks.setTabButtonIcon = [](UINT nPageBit, UINT nCommand, UINT nIconCommand) {
        CMainFrame* pMain = MainFrame();
        CBlueTabBar* pBar = pMain ? pMain->GetTabBar() : nullptr;
        // Only the icon key changes; the button's present variant is read back and passed in again
        // so that it survives.
        if (CBVToolBtn* pButton = pBar ? pBar->FindToolButton(nPageBit, nCommand) : nullptr)
            pButton->SetIconKey(static_cast<int>(nIconCommand), pButton->GetIconVariant());
    };
    hooks.armClipboardPaste = [] {
        CBrevisto4App* pApp = GetBrevistoApp();
        if (ScoreClipboard* pClipboard = pApp ? pApp->GetScoreClipboard() : nullptr)
            pClipboard->SetShowOptions(true);
    };
}

} // namespace bv
