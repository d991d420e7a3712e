// "Unify Score": the option block the dialog fills, the score model's side
// of the job (an interface implemented over the score view's editing
// context), the job and the runner that shows the dialog and runs the job.
#pragma once

#include "AfxTypes.h"

namespace bv {

class BVQtActionManager;
class CBrevisto4Doc;
class CProgressInterface;
class EditTransaction;
class IPropertiesOwner;

// What to unify and on what basis. The job reads the block by position.
struct UnifyOptionBlock
{
    int nUnifyKeySignatures = 1;
    int nUnifyTimeSignatures = 0;
    int nUnifyClefSigns = 0;
    int nUnifySpacing = 0;
    int nKeySignatureBasis = 1; // 0 topmost staff line (per system), 1 first measure (per staff)
    int nSpacingBasis = 0;      // 0 active system, 1 first system
    int nParseForChanges = 0;
};

// The score model's unify operations on one part. Every editing operation
// runs inside the caller's open edit transaction.
class IUnifyScoreModel
{
public:
    virtual ~IUnifyScoreModel() = default;

    virtual int GetPartCount() const = 0;
    // Staves of the part's system manager.
    virtual int GetStaffCount(int nPart) const = 0;
    // Brings the cursor up to date with the score.
    virtual void UpdateCursor() = 0;
    // The part the cursor is in.
    virtual int GetCurrentPart() const = 0;
    // The document's edit transaction; null when the score cannot be edited.
    virtual EditTransaction* GetTransaction() = 0;

    // Clean-up pass 0 or 1 over all staves of the part; divides the current
    // progress step into one step per staff.
    virtual void CleanUpStaves(EditTransaction& transaction, int nPart, int nPass, CProgressInterface* pProgress) = 0;
    virtual void UnifyKeySignaturesPerStaff(EditTransaction& transaction, int nPart) = 0;
    virtual void UnifyKeySignaturesPerSystem(EditTransaction& transaction, int nPart) = 0;
    virtual void UnifyTimeSignatures(EditTransaction& transaction, int nPart) = 0;
    virtual void UnifyClefSigns(EditTransaction& transaction, int nPart, bool bParseForChanges) = 0;
    // Index of the first system of the layout line that holds the cursor.
    virtual int GetCursorLineFirstSystem(int nPart) const = 0;
    // Copies the spacing of the reference system (and its staves) to every
    // other system of the part.
    virtual void UnifySpacing(EditTransaction& transaction, int nPart, int nReferenceSystem) = 0;
    // Lays out the pages of the part again.
    virtual void Repaginate(int nPart) = 0;
};

// Name of the undo group of the job ("Unify Score").
constexpr int IDS_UNIFY_SCORE_GROUP = 44157;
// Application option "Launch Unify Score after Recognition".
constexpr UINT IDO_LAUNCH_UNIFY_AFTER_RECOGNITION = 530;

// The job: on the current part, in one edit group, six progress steps (two
// clean-up passes, key signatures, time signatures, clef signs, spacing, each
// of the last four only when chosen), then the part's pages are laid out
// again. Returns 0.
int UnifyScoreJob(CProgressInterface* pProgress, IUnifyScoreModel& model, const UnifyOptionBlock& options);

// Where the runner reads option 530 and switches the command-state refresh;
// null members take the application's owner and the process registry.
struct UnifyScoreEnvironment
{
    IPropertiesOwner* pOptions = nullptr;
    BVQtActionManager* pCommands = nullptr;
};

// Shows the dialog (preset from option 530 and the largest staff count) and
// on OK runs the job behind a progress dialog, with the document's busy flag
// set and the command-state refresh off; afterwards, on OK and Cancel alike,
// option 530 := not "do not launch". Answers the dialog's result.
INT_PTR RunUnifyScore(IUnifyScoreModel& model, CBrevisto4Doc* pDoc,
                      const UnifyScoreEnvironment& environment = UnifyScoreEnvironment());

} // namespace bv
