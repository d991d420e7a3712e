// The edit transaction handed to every editing method, and the undo history
// of a document.
#pragma once

#include "AfxTypes.h"
#include "NeighbourServices.h"

#include <vector>

namespace bv {

class CAtomOperation;
class CDocument;
class CListBox;
class CMultiOperation;
class CScore;
class OperationHistory;

class EditTransaction
{
public:
    // A null counter makes the transaction create and own one, starting at 0.
    EditTransaction(CDocument* pDoc, OperationHistory* pHistory, UINT* pIdCounter);
    ~EditTransaction();
    EditTransaction(const EditTransaction&) = delete;
    EditTransaction& operator=(const EditTransaction&) = delete;

    bool IsRecording() const { return m_pHistory != nullptr; }
    // Opens a transaction or a nested level; nested name ids are ignored.
    void Begin(int nNameId);
    // Executes the atom and keeps it in the open group. Takes the atom in
    // every case: one that is not kept is deleted here.
    bool Perform(CAtomOperation* pAtom);
    void End();
    // Reverts and discards the open group and closes every level.
    void Cancel();
    UINT NewObjectId();

    int GetDepth() const { return m_nDepth; }
    CDocument* GetDocument() const { return m_pDoc; }
    CScore* GetScore() const { return m_pScore; }
    // Score operations address this score instead of the document's.
    void SetScore(CScore* pScore) { m_pScore = pScore; }
    OperationHistory* GetHistory() const { return m_pHistory; }
    UINT* GetIdCounter() const { return m_pIdCounter; }
    const CMultiOperation* GetOpenGroup() const { return m_pGroup; }

private:
    int m_nDepth = 0;
    CDocument* m_pDoc = nullptr;
    CScore* m_pScore = nullptr;
    CMultiOperation* m_pGroup = nullptr;
    OperationHistory* m_pHistory = nullptr;
    UINT* m_pIdCounter = nullptr;
    bool m_bOwnsCounter = false;
};

class OperationHistory
{
public:
    OperationHistory() = default;
    ~OperationHistory();
    OperationHistory(const OperationHistory&) = delete;
    OperationHistory& operator=(const OperationHistory&) = delete;

    // Takes a closed, executed group; drops the redo tail.
    void Push(CMultiOperation* pGroup);
    bool Undo();
    bool Redo();
    bool CanUndo() const { return Count() > 0 && m_nDone > 0; }
    bool CanRedo() const { return Count() > 0 && m_nDone < Count(); }
    int UndoCount() const { return m_nDone; }
    int RedoCount() const { return Count() - m_nDone; }
    // Fills the drop-down list of the undo (57643) or redo (57644) button.
    void FillUndoRedoList(CListBox* pList, UINT nCommandId) const;

    int Count() const { return static_cast<int>(m_groups.size()); }
    const CMultiOperation* GetGroup(int nIndex) const { return m_groups[static_cast<size_t>(nIndex)]; }
    CDocument* GetDocument() const { return m_pDoc; }
    void SetDocument(CDocument* pDoc) { m_pDoc = pDoc; }

    // Most names either list shows.
    static constexpr int kMaxListNames = 1000;

    // The history as the window layer's undo and redo commands see it.
    IOperationHistory* GetFrameworkHistory() { return &m_frameworkSide; }

private:
    class FrameworkSide : public IOperationHistory
    {
    public:
        explicit FrameworkSide(OperationHistory* pHistory) : m_pHistory(pHistory) {}
        void Undo() override { m_pHistory->Undo(); }
        void Redo() override { m_pHistory->Redo(); }
        int GetGroupCount(UINT nCommand) override;
        void FillUndoRedoList(CListBox* pList, UINT nCommand) override { m_pHistory->FillUndoRedoList(pList, nCommand); }

    private:
        OperationHistory* m_pHistory;
    };

    void NotifyEdit();

    std::vector<CMultiOperation*> m_groups;
    int m_nDone = 0; // groups from the first up to the cursor
    CDocument* m_pDoc = nullptr;
    FrameworkSide m_frameworkSide{this};
};

// Opens a named group on the transaction (when there is one) for its own
// lifetime.
class ScopedEditGroup
{
public:
    ScopedEditGroup(EditTransaction* pTransaction, int nNameId) : m_pTransaction(pTransaction)
    {
        if (m_pTransaction)
            m_pTransaction->Begin(nNameId);
    }
    ~ScopedEditGroup()
    {
        if (m_pTransaction)
            m_pTransaction->End();
    }
    ScopedEditGroup(const ScopedEditGroup&) = delete;
    ScopedEditGroup& operator=(const ScopedEditGroup&) = delete;

private:
    EditTransaction* m_pTransaction;
};

} // namespace bv
