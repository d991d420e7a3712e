// "Unify Score" on a score view's editing context: the score model's unify
// operations on the context's score, and the runner the contexts call.
#pragma once

#include "UnifySeams.h"

namespace bv {

class CSystemManager;
class ScoreEditingContext;

class CEditingContextUnifyModel : public IUnifyScoreModel
{
public:
    explicit CEditingContextUnifyModel(ScoreEditingContext& context) : m_context(context) {}

    int GetPartCount() const override;
    int GetStaffCount(int nPart) const override;
    void UpdateCursor() override;
    int GetCurrentPart() const override;
    // Null while the cursor points at nothing.
    EditTransaction* GetTransaction() override;

    // Pass 0 drops repeated key signatures, pass 1 the clefs that repeat the
    // clef in force; other passes do nothing.
    void CleanUpStaves(EditTransaction& transaction, int nPart, int nPass, CProgressInterface* pProgress) override;
    void UnifyKeySignaturesPerStaff(EditTransaction& transaction, int nPart) override;
    void UnifyKeySignaturesPerSystem(EditTransaction& transaction, int nPart) override;
    void UnifyTimeSignatures(EditTransaction& transaction, int nPart) override;
    void UnifyClefSigns(EditTransaction& transaction, int nPart, bool bParseForChanges) override;
    // 0 when the cursor is in another part or on no line.
    int GetCursorLineFirstSystem(int nPart) const override;
    // Nothing for a reference bar the part does not have.
    void UnifySpacing(EditTransaction& transaction, int nPart, int nReferenceSystem) override;
    void Repaginate(int nPart) override;

private:
    CSystemManager* GridOf(int nPart) const;

    ScoreEditingContext& m_context;
};

// The dialog and the job on the context's current part, with the context's
// document; answers the dialog's result.
INT_PTR RunUnifyScoreOnContext(ScoreEditingContext& context);
// Makes RunUnifyScoreOnContext the editing contexts' runner.
void InstallUnifyScoreRunner();

} // namespace bv
