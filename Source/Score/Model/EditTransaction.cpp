/*
 * Runs edits as atoms, collects them into one group per outermost transaction and keeps finished
 * groups for undo and redo. Begin opens the group, Perform executes and stores atoms, and the End
 * that matches the first Begin hands the group to the history. The history owns its groups and
 * splits them with a cursor: those before it are done, those from it on can be redone.
 */
#include "Score/Model/EditTransaction.h"

#include "Score/Model/Operation.h"

#include "Controls/ListBox.h"
#include "Document/Document.h"

#include <memory>

namespace bv {

// --- EditTransaction -------------------------------------------------------

EditTransaction::EditTransaction(CDocument* pDoc, OperationHistory* pHistory, UINT* pIdCounter)
    : m_pDoc(pDoc), m_pHistory(pHistory), m_pIdCounter(pIdCounter)
{
    if (!m_pIdCounter) {
        m_pIdCounter = new UINT(0);
        m_bOwnsCounter = true;
    }
}

EditTransaction::~EditTransaction()
{
    delete m_pGroup;
    if (m_bOwnsCounter)
        delete m_pIdCounter;
}

// Only the outermost level creates a group; nested levels just raise the depth, so their atoms
// land in the same undo step.
void EditTransaction::Begin(int nNameId)
{
    ++m_nDepth;
    if (m_nDepth == 1) {
        delete m_pGroup;
        m_pGroup = new CMultiOperation(nNameId);
    }
}

bool EditTransaction::Perform(CAtomOperation* pAtom)
{
    std::unique_ptr<CAtomOperation> atom(pAtom);
    if (!atom || !m_pGroup)
        return false;
    // Document and score must be set before Execute, which may need them.
    atom->SetContext(m_pDoc);
    if (m_pScore) {
        if (auto* pScoreAtom = dynamic_cast<CScoreAtomOperation*>(atom.get()))
            pScoreAtom->SetRoot(m_pScore);
    }
    if (!atom->Execute())
        return false;
    // Ownership passes to the group only after success, so the group holds executed atoms only and
    // its inverse has nothing else to revert.
    m_pGroup->Add(atom.release());
    return true;
}

void EditTransaction::End()
{
    if (m_nDepth <= 0) {
        m_nDepth = 0;
        return;
    }
    --m_nDepth;
    if (m_nDepth != 0)
        return;
    CMultiOperation* pGroup = m_pGroup;
    m_pGroup = nullptr;
    // An empty group, or one without a history, is deleted and does not mark the document as
    // modified here.
    if (pGroup && pGroup->GetCount() > 0 && m_pHistory) {
        if (m_pDoc)
            m_pDoc->SetModifiedFlag(TRUE);
        m_pHistory->Push(pGroup);
    } else {
        delete pGroup;
    }
}

void EditTransaction::Cancel()
{
    if (!m_pGroup)
        return;
    std::unique_ptr<CMultiOperation> group(m_pGroup);
    m_pGroup = nullptr;
    std::unique_ptr<COperation> inverse(group->CreateInverse());
    if (inverse)
        inverse->Execute();
    // With depth 0, End calls still due from enclosing levels return without effect.
    m_nDepth = 0;
}

UINT EditTransaction::NewObjectId()
{
    // Increments first, so a counter at 0 gives id 1.
    return ++*m_pIdCounter;
}

// --- OperationHistory ------------------------------------------------------

OperationHistory::~OperationHistory()
{
    for (CMultiOperation* pGroup : m_groups)
        delete pGroup;
}

void OperationHistory::NotifyEdit()
{
    IOperationDocumentServices* pServices = GetOperationDocumentServices();
    if (m_pDoc && pServices && pServices->GetScore(m_pDoc))
        pServices->OnEdit(m_pDoc);
}

void OperationHistory::Push(CMultiOperation* pGroup)
{
    if (!pGroup)
        return;
    NotifyEdit();
    // Groups past the cursor go before the new one is added. With 5 groups and 3 done, the last
    // two are deleted and the new group becomes the fourth, with the cursor at 4.
    while (Count() > m_nDone) {
        delete m_groups.back();
        m_groups.pop_back();
    }
    m_groups.push_back(pGroup);
    m_nDone = Count();
}

bool OperationHistory::Undo()
{
    if (Count() == 0 || m_nDone == 0)
        return false;
    NotifyEdit();
    // The cursor counts done groups, so the latest is at m_nDone - 1. The group stays in the list
    // for Redo; only its temporary inverse is deleted.
    std::unique_ptr<COperation> inverse(m_groups[static_cast<size_t>(m_nDone - 1)]->CreateInverse());
    if (inverse)
        inverse->Execute();
    --m_nDone;
    return true;
}

bool OperationHistory::Redo()
{
    if (Count() == 0 || m_nDone == Count())
        return false;
    NotifyEdit();
    ++m_nDone;
    // Runs the stored group itself again, the one just behind the advanced cursor.
    m_groups[static_cast<size_t>(m_nDone - 1)]->Execute();
    return true;
}

int OperationHistory::FrameworkSide::GetGroupCount(UINT nCommand)
{
    if (nCommand == BV_ID_EDIT_UNDO)
        return m_pHistory->UndoCount();
    if (nCommand == BV_ID_EDIT_REDO)
        return m_pHistory->RedoCount();
    return 0;
}

void OperationHistory::FillUndoRedoList(CListBox* pList, UINT nCommandId) const
{
    if (!pList)
        return;
    pList->ResetContent();
    auto addName = [pList](const CMultiOperation* pGroup) {
        CString strName;
        strName.LoadString(static_cast<UINT>(pGroup->GetNameId()));
        pList->InsertString(-1, strName);
    };
    int nAdded = 0;
    if (nCommandId == BV_ID_EDIT_UNDO) {
        // Walks back from the cursor, so the group undone next is listed first; the redo list
        // walks forward for the same reason.
        for (int i = m_nDone - 1; i >= 0 && nAdded < kMaxListNames; --i, ++nAdded)
            addName(m_groups[static_cast<size_t>(i)]);
    } else if (nCommandId == BV_ID_EDIT_REDO) {
        for (int i = m_nDone; i < Count() && nAdded < kMaxListNames; ++i, ++nAdded)
            addName(m_groups[static_cast<size_t>(i)]);
    }
}

} // namespace bv
