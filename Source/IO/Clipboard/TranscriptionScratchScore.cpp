/*
 * Supplies MIDI transcription with a throwaway score to work on. The registered maker copies the
 * given staff into a private clipboard, then hands out the copied staff together with a
 * transaction bound to the clipboard's own document, so edits never reach the source score. A null
 * staff, a staff without a part or an incomplete copy yields null instead of a scratch score.
 */
#include "IO/Clipboard/TranscriptionScratchScore.h"

#include "IO/Clipboard/ScoreClipboard.h"
#include "IO/Document/ScoreDocument.h"
#include "MIDI/Conversion/TranscriptionScratch.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Part.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"

#include <memory>

namespace bv {

namespace {

// A whole copy of one staff in a private clipboard, edited without history.
class ClipboardScratchScore : public ITranscriptionScratchScore
{
public:
    bool Copy(CStaff* pStaff)
    {
        CPart* pPart = pStaff ? pStaff->GetPart() : nullptr;
        if (!pPart)
            return false;
        m_clipboard.CopyStaff(pPart, false, pStaff->GetIndex(), true);
        CPart* pCopy = m_clipboard.GetPart();
        CSystemManager* pGrid = pCopy ? pCopy->GetManager() : nullptr;
        m_pStaff = pGrid ? pGrid->GetStaff(0) : nullptr;
        CBrevisto4Doc* pDocument = m_clipboard.GetDocument();
        // Equal measure counts are the test that the whole staff arrived; a shorter copy is
        // refused.
        if (!m_pStaff || !pDocument || m_pStaff->GetMeasureCount() != pStaff->GetMeasureCount())
            return false;
        // The null history means edits leave nothing to undo, and new object ids come from the
        // clipboard document's counter.
        m_pTransaction = std::make_unique<EditTransaction>(pDocument, nullptr, pDocument->GetObjectIdCounter());
        return true;
    }

    CStaff* GetStaff() const override { return m_pStaff; }
    EditTransaction* GetTransaction() override { return m_pTransaction.get(); }

private:
    ScoreClipboard m_clipboard;
    CStaff* m_pStaff = nullptr;
    // Declared last: it goes before the clipboard's score.
    std::unique_ptr<EditTransaction> m_pTransaction;
};

std::unique_ptr<ITranscriptionScratchScore> MakeScratchScore(CStaff* pStaff)
{
    auto pScratch = std::make_unique<ClipboardScratchScore>();
    if (!pScratch->Copy(pStaff))
        return nullptr;
    return pScratch;
}

} // namespace

void RegisterTranscriptionScratchScore()
{
    SetTranscriptionScratchMaker(&MakeScratchScore);
}

} // namespace bv
