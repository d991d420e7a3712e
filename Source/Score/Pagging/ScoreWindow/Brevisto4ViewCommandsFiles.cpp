// The score view's commands on files, the undo history, the clipboard and
// the export to MP3.
#include "Brevisto4ViewCommands.h"

#include "AfxGlobals.h"
#include "CommonDialogs.h"
#include "CmdUI.h"
#include "IO/Document/ScoreDocument.h"
#include "PaletteToolManager.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreServices.h"
#include "Score/Pagging/TextEditor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace bv {

namespace viewfiles_detail {

// Handlers take the document or the editing context from the view, return quietly when it is
// missing, let that object do the work and then refresh what is on screen. The matching update
// handlers only set the state of the command's user interface item. Work that needs an encoder or
// a further dialog goes through the hooks of GetScoreViewHooks, which are tested before use
// because they may be unset. The MP3 export has the longest path: a dialog yields the target, the
// encoder hook fills a partial file beside it, and a rename moves that file into place. An open
// text editor takes precedence: paste and delete go to it, while save and print close it first.
constexpr DWORD kFilterMp3 = 0x20000;
// Matches no entry of the filter table: the dialog shows no filter.
constexpr DWORD kFilterNone = 32;
constexpr UINT kIdsUnnamedEnf = 63527;
constexpr UINT kKeyDelete = 46;

// Used before saving and printing, so that neither runs with a text editor still open. Without a
// context or an open editor it does nothing.
void CloseTextEditor(CBrevisto4View& view)
{
    if (ScoreEditingContext* pContext = view.GetContext(); pContext && pContext->HasTextEditor())
        pContext->CloseTextEditor();
}

// Everything from the file name's last '.' on goes.
CString CutExtension(const CString& strPath)
{
    // The last slash is compared so that a dot in a folder name is left alone. In "/a.b/song" the
    // last dot is at 2 and the last slash at 4, so the path stays whole; "/a/song.enf" becomes
    // "/a/song". A path without a dot gives -1 and is returned unchanged.
    const int nSlash = strPath.ReverseFind('/');
    const int nDot = strPath.ReverseFind('.');
    return nDot >= 0 && nDot > nSlash ? strPath.Left(nDot) : strPath;
}

// The result of the removal is dropped, so a file that cannot be deleted stays behind without an
// error.
void RemoveFile(const CString& strPath)
{
    if (!strPath.IsEmpty())
        QFile::remove(strPath.ToQString());
}

} // namespace viewfiles_detail

// ---------------------------------------------------------------------------
// MP3 export

CString Mp3ExportDefaultPath(CBrevisto4Doc* pDoc)
{
    // Without a document the path is empty.
    if (!pDoc)
        return CString();
    return pDoc->GetExportPath(pDoc->GetPathName(), "mp3") + ".mp3";
}

// Tries the document's path, then the score's title, then a name from the resources, and cuts the
// extension from whichever it got.
CString MusicXmlExportDefaultPath(CBrevisto4Doc* pDoc)
{
    if (!pDoc)
        return CString();
    CString strName = pDoc->GetPathName();
    if (strName.IsEmpty()) {
        CScore* pScore = pDoc->GetScore();
        // The ".xml" added to the title protects a dot of its own from CutExtension: "Op. 9"
        // becomes "Op. 9.xml" and is cut back to "Op. 9", where the bare title would have shrunk
        // to "Op".
        if (pScore && !pScore->GetTitle().IsEmpty()) {
            strName = pScore->GetTitle() + ".xml";
        } else {
            strName.LoadString(viewfiles_detail::kIdsUnnamedEnf);
            // A string missing from the resources leaves the name empty; the literal then makes
            // sure the dialog is offered some name.
            if (strName.IsEmpty())
                strName = "Unnamed.enf";
        }
    }
    return viewfiles_detail::CutExtension(strName);
}

namespace viewfiles_detail {

// An empty file of its own beside the target, for the encoder to write.
CString MakePartialMp3(const CString& strTarget)
{
    const QFileInfo target(strTarget.ToQString());
    // For "/m/song.mp3" the template is "/m/.song.mp3.XXXXXX.part", and Qt replaces the X's with
    // characters that make the name unique. Staying in the target's folder keeps the later rename
    // within one directory.
    QTemporaryFile partial(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX.part").arg(target.fileName())));
    // Otherwise the file would be deleted as soon as this object goes out of scope, before the
    // encoder gets to write it.
    partial.setAutoRemove(false);
    // Fails, for example, when the folder cannot be written; the empty path tells the caller to
    // give up before encoding.
    if (!partial.open())
        return CString();
    // The unique name exists only once the file has been opened, so it is read after open().
    const CString strPartial(partial.fileName());
    partial.close();
    return strPartial;
}

// A complete MP3 replaces the target; anything else goes.
bool PlacePartialMp3(const CString& strPartial, const CString& strTarget, bool bEncoded)
{
    bool bDone = false;
    if (bEncoded) {
        // Temporary files are created for the owner alone. The rename carries the permissions
        // along, so they are widened here to owner read and write, group and others read (0644).
        QFile::setPermissions(strPartial.ToQString(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ReadGroup | QFileDevice::ReadOther);
        std::error_code error;
        // Replaces an existing target, which QFile::rename would refuse to do. The error_code
        // overload reports a failure through the variable instead of throwing.
        std::filesystem::rename(std::filesystem::path(strPartial.GetString()),
                                std::filesystem::path(strTarget.GetString()), error);
        bDone = !error;
    }
    // Covers both a failed or cancelled encoding and a failed rename, so no partial file is left
    // on purpose and an earlier target keeps its content.
    if (!bDone)
        RemoveFile(strPartial);
    return bDone;
}

} // namespace viewfiles_detail

// Returns true only when the finished file stands at the target. A null document, an empty target,
// an unset hook or a partial file that cannot be created ends it before any encoding starts.
bool ExportScoreToMp3(CBrevisto4Doc* pDoc, const CString& strTarget)
{
    using namespace viewfiles_detail;
    const ScoreViewHooks& hooks = GetScoreViewHooks();
    if (!pDoc || strTarget.IsEmpty() || !hooks.exportMp3)
        return false;
    // The encoder writes a file of its own beside the target; only a
    // complete file replaces the target.
    const CString strPartial = MakePartialMp3(strTarget);
    if (strPartial.IsEmpty())
        return false;
    // The lambda captures the locals by reference, so the job has to be over when this call
    // returns; its result decides at once what happens to the partial file.
    const bool bExported = RunScoreProgressJob(Mp3ExportProgressText(), [&](IScoreProgress* pProgress) {
        // A cancelled run counts as not exported even if the encoder returned true, because its
        // file may be incomplete. The progress pointer may be null.
        return hooks.exportMp3(pDoc, strPartial, pProgress) && !(pProgress && pProgress->IsCancelled());
    });
    return PlacePartialMp3(strPartial, strTarget, bExported);
}

void ScoreViewCommands::SaveMp3(CBrevisto4View& view, UINT)
{
    CBrevisto4Doc* pDoc = view.GetDocument();
    if (!pDoc)
        return;
    const QString chosen = ShowSaveAsDialog(viewfiles_detail::kFilterMp3, viewfiles_detail::kFilterMp3,
                                            Mp3ExportDefaultPath(pDoc).ToQString(), nullptr);
    // Nothing chosen means no export and no message; the failure text is kept for an export that
    // was really tried.
    if (chosen.isEmpty())
        return;
    if (!ExportScoreToMp3(pDoc, CString(chosen)))
        AfxMessageBox(Mp3ExportFailedText(), MB_OK);
}

// The score pane prints, also when the image pane has the focus.
void ScoreViewCommands::Print(CBrevisto4View& view, UINT)
{
    CBrevisto4View* pScore = view.IsScorePane() ? &view : view.GetOtherPane();
    // The other pane may be absent or not a score pane, so it is checked again after the switch.
    if (!pScore || !pScore->IsScorePane())
        return;
    viewfiles_detail::CloseTextEditor(*pScore);
    pScore->OnFilePrint();
}

void ScoreViewCommands::UpdatePrint(CBrevisto4View& view, CCmdUI* pCmdUI, UINT)
{
    ScoreEditingContext* pContext = view.GetContext();
    // Disabled without a context or when the part has no pages.
    pCmdUI->Enable(pContext && pContext->GetPageCountOfPart() > 0 ? TRUE : FALSE);
}

void ScoreViewCommands::SaveMusicXml(CBrevisto4View& view, UINT)
{
    CBrevisto4Doc* pDoc = view.GetDocument();
    if (!pDoc)
        return;
    const QString chosen = ShowSaveAsDialog(viewfiles_detail::kFilterNone, viewfiles_detail::kFilterNone,
                                            MusicXmlExportDefaultPath(pDoc).ToQString(), nullptr);
    // No writer: say so instead of ending silently; nothing is written.
    if (!chosen.isEmpty())
        AfxMessageBox(MusicXmlUnavailableText(), MB_OK);
}

// ---------------------------------------------------------------------------
// Save, images

void ScoreViewCommands::Save(CBrevisto4View& view, UINT nID)
{
    // Comes first, so that the document is written with no text editor open.
    viewfiles_detail::CloseTextEditor(view);
    CBrevisto4Doc* pDoc = view.GetDocument();
    if (!pDoc)
        return;
    // An ID other than kCmdSave is taken as a request to save under a new name.
    if (nID == kCmdSave)
        pDoc->OnFileSave();
    else
        pDoc->OnFileSaveAs();
}

void ScoreViewCommands::AssociateImages(CBrevisto4View& view, UINT)
{
    CBrevisto4Doc* pDoc = view.GetDocument();
    const auto& associate = GetScoreViewHooks().associateImages;
    // The hook runs the dialog; a result other than IDOK leaves the document unmodified and the
    // views untouched.
    if (!pDoc || !associate || associate(pDoc) != IDOK)
        return;
    pDoc->SetModifiedFlag(TRUE);
    CScore* pScore = pDoc->GetScore();
    if (pScore && pScore->HasPageImages()) {
        if (CEMFSplitter* pSplitter = view.GetSplitter()) {
            CRect rect;
            view.GetClientRect(&rect);
            // Splits the view in halves to make room for the images: a client height of 600 puts
            // the divider at 300.
            pSplitter->SplitAt(rect.Height() / 2);
        }
    }
    // With no sender named, this view receives the hint along with the others.
    pDoc->UpdateAllViews(nullptr, kHintPageImages);
}

void ScoreViewCommands::ImageInfo(CBrevisto4View& view, UINT)
{
    ScoreEditingContext* pContext = view.GetContext();
    CString strPath;
    int nPage = 0;
    const auto& show = GetScoreViewHooks().showImageInfo;
    // The context fills the path and the page number through its reference arguments, so it must
    // be asked, and succeed, before the values are shown.
    if (pContext && show && pContext->GetCurrentPageImage(strPath, nPage))
        show(strPath, nPage);
}

void ScoreViewCommands::UpdateImageInfo(CBrevisto4View& view, CCmdUI* pCmdUI, UINT)
{
    ScoreEditingContext* pContext = view.GetContext();
    pCmdUI->Enable(pContext && pContext->HasCurrentPageImage() ? TRUE : FALSE);
}

// ---------------------------------------------------------------------------
// Undo history

void ScoreViewCommands::History(CBrevisto4View& view, UINT nID)
{
    CBrevisto4Doc* pDoc = view.GetDocument();
    if (!pDoc)
        return;
    // 57643 is undo; other IDs are taken as redo. When there is no step to take, the handler ends
    // without redrawing.
    const bool bDone = nID == 57643 ? pDoc->GetHistory().Undo() : pDoc->GetHistory().Redo();
    if (!bDone)
        return;
    // The step has changed the score beneath the context, so the context is synced before
    // something is redrawn from it.
    if (ScoreEditingContext* pContext = view.GetContext())
        pContext->SyncWithScore();
    view.RedrawChanged();
    if (CScore* pScore = view.GetScore()) {
        pScore->Repaginate(nullptr);
        pScore->Repaginate(nullptr);
        // Layouts follow the pagination, and the views come last so that they show the final
        // pages.
        pScore->UpdateAllLayouts();
    }
    view.UpdateAllViews();
}

void ScoreViewCommands::HistoryList(CBrevisto4View& view, UINT nID)
{
    // Translates the list command into the plain one that the hook expects: 34110 is passed on as
    // 57643, other IDs as 57644.
    if (const auto& show = GetScoreViewHooks().showUndoRedoList)
        show(nID == 34110 ? 57643 : 57644, &view);
}

void ScoreViewCommands::UpdateHistory(CBrevisto4View& view, CCmdUI* pCmdUI, UINT nID)
{
    CBrevisto4Doc* pDoc = view.GetDocument();
    // A plain command and its list share one state, so 57643 and 34110 both ask CanUndo, and the
    // remaining IDs ask CanRedo.
    const bool bUndo = nID == 57643 || nID == 34110;
    const bool bCan = pDoc && (bUndo ? pDoc->GetHistory().CanUndo() : pDoc->GetHistory().CanRedo());
    pCmdUI->Enable(bCan ? TRUE : FALSE);
}

// ---------------------------------------------------------------------------
// Clipboard and selection

void ScoreViewCommands::Copy(CBrevisto4View& view, UINT)
{
    if (ScoreEditingContext* pContext = view.GetContext())
        pContext->Copy();
}

void ScoreViewCommands::Cut(CBrevisto4View& view, UINT)
{
    ScoreEditingContext* pContext = view.GetContext();
    if (!pContext)
        return;
    pContext->Cut();
    view.UpdateAllViews();
}

void ScoreViewCommands::Paste(CBrevisto4View& view, UINT nID)
{
    ScoreEditingContext* pContext = view.GetContext();
    if (!pContext)
        return;
    // An open text editor takes the paste itself, and the tool mode stays as it was.
    if (CTextEditor* pEditor = pContext->GetTextEditor()) {
        pEditor->Paste();
        view.UpdateAllViews();
        return;
    }
    if (const auto& arm = GetScoreViewHooks().armClipboardPaste)
        arm();
    // Without an editor nothing is inserted here; the command only switches the palette to a paste
    // mode. 57637 selects plain paste, other IDs the replacing one.
    const DWORD nBit = nID == 57637 ? kModePaste : kModePasteReplace;
    PaletteToolManager* pTools = PaletteToolManager::Instance();
    // Choosing the command again while its mode is on keeps the mode instead of toggling it off.
    if (!(pTools->GetMode() & nBit)) {
        pTools->SetMode(kExclusiveModes, nBit);
        view.RefreshPaletteState(false);
    }
    view.UpdateAllViews();
}

void ScoreViewCommands::Erase(CBrevisto4View& view, UINT)
{
    ScoreEditingContext* pContext = view.GetContext();
    if (!pContext)
        return;
    // The Delete key goes to an open text editor first.
    if (CTextEditor* pEditor = pContext->GetTextEditor()) {
        pEditor->OnKey(viewfiles_detail::kKeyDelete, false);
        view.RepaintView();
        return;
    }
    // Erasing can change what fits on the pages, so the score is repaginated next, and only then
    // is the cursor checked against the result.
    pContext->EraseSelection();
    if (CScore* pScore = view.GetScore())
        pScore->Repaginate(nullptr);
    pContext->EnsureCursor();
    view.UpdateAllViews();
}

void ScoreViewCommands::SelectAll(CBrevisto4View& view, UINT)
{
    if (ScoreEditingContext* pContext = view.GetContext())
        pContext->SelectAll();
    view.UpdateAllViews();
}

void ScoreViewCommands::DefaultVoices(CBrevisto4View& view, UINT)
{
    if (ScoreEditingContext* pContext = view.GetContext())
        pContext->SetDefaultVoices();
    view.RepaintView();
}

} // namespace bv
