/*
 * Lets the user choose what to unify, then applies the choice to the current part as one edit
 * group. RunUnifyScore presets and shows the dialog and, on OK, passes a copy of the option block
 * to UnifyScoreJob through a progress object. In the dialog, data exchange moves values between
 * controls and m_options, and the enabling rule reads m_options, so the exchange must come first.
 * The launch choice travels separately in m_nDoNotLaunch.
 */
#include "UnifyScoreDlg.h"

#include "Brevisto4/DocumentClasses.h"
#include "Progress.h"

#include "AfxExceptions.h"
#include "BVQtActionManager.h"
#include "DataExchange.h"
#include "DialogControlMap.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Properties.h"
#include "WinApi/WindowFunctions.h"

#include "ui_CUnifyScoreDlg.h"

#include <QCheckBox>
#include <QSignalBlocker>

#include <algorithm>
#include <exception>
#include <functional>

namespace bv {

namespace unifydlg_detail {

const QString& FormName()
{
    static const QString name = QStringLiteral("CUnifyScoreDlg");
    return name;
}

// Runs for each dialog constructed but registers the map only once. Of each radio pair only the
// first button is listed, the one DDX_Radio counts as value 0.
void EnsureControlMap()
{
    if (FindDialogControlMap(FormName()))
        return;
    RegisterDialogControlMap(FormName(), {
                                             {"unifyKeySignaturesCheckBox", CUnifyScoreDlg::IDC_UNIFY_KEYS, ControlKind::CBox},
                                             {"topMostStaffLineRadioButton", CUnifyScoreDlg::IDC_KEY_BASIS, ControlKind::GBut},
                                             {"unifyTimeSignaturesCheckBox", CUnifyScoreDlg::IDC_UNIFY_TIMES, ControlKind::CBox},
                                             {"unifyClefSignsCheckBox", CUnifyScoreDlg::IDC_UNIFY_CLEFS, ControlKind::CBox},
                                             {"parseForChangesCheckBox", CUnifyScoreDlg::IDC_PARSE_FOR_CHANGES, ControlKind::CBox},
                                             {"unifySystemCheckBox", CUnifyScoreDlg::IDC_UNIFY_SPACING, ControlKind::CBox},
                                             {"activeSystemRadioButton", CUnifyScoreDlg::IDC_SPACING_BASIS, ControlKind::GBut},
                                             {"doNotLaunchCheckBox", CUnifyScoreDlg::IDC_DO_NOT_LAUNCH, ControlKind::CBox},
                                         });
}

Ui::CUnifyScoreDlg* FormOf(BVQtDialog* pWidget)
{
    return pWidget && pWidget->GetUI() ? static_cast<Ui::CUnifyScoreDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
}

// Restores the document's busy flag and the command-state refresh however
// the job ends.
class JobStateGuard
{
public:
    // Saves both states before changing them, so a job started while the document is already busy
    // leaves it busy afterwards. Either pointer may be null; that half is then skipped.
    JobStateGuard(CBrevisto4Doc* pDoc, BVQtActionManager* pCommands) : m_pDoc(pDoc), m_pCommands(pCommands)
    {
        if (m_pDoc) {
            m_bWasBusy = m_pDoc->m_bBusy;
            m_pDoc->SetBusy(true);
        }
        if (m_pCommands) {
            m_bUpdatesWereEnabled = m_pCommands->GetUpdatesEnabled();
            m_pCommands->SetUpdatesEnabled(false);
        }
    }
    ~JobStateGuard()
    {
        if (m_pCommands)
            m_pCommands->SetUpdatesEnabled(m_bUpdatesWereEnabled);
        if (m_pDoc)
            m_pDoc->SetBusy(m_bWasBusy != FALSE);
    }
    // A copy would restore the same states a second time, possibly after the job of another guard
    // had begun.
    JobStateGuard(const JobStateGuard&) = delete;
    JobStateGuard& operator=(const JobStateGuard&) = delete;

private:
    CBrevisto4Doc* m_pDoc;
    BVQtActionManager* m_pCommands;
    BOOL m_bWasBusy = FALSE;
    bool m_bUpdatesWereEnabled = true;
};

void StepProgress(CProgressInterface* pProgress)
{
    if (pProgress)
        pProgress->Step(1);
}

// Undoes what a failed job did and closes its progress range.
void AbandonJob(CProgressInterface* pProgress, EditTransaction& transaction)
{
    // The edits are rolled back first. The caller passes a null progress pointer when no range is
    // open, so a range that never began is not ended.
    transaction.Cancel();
    if (pProgress)
        pProgress->EndSubRange();
}

} // namespace unifydlg_detail

IMPLEMENT_DYNAMIC(CUnifyScoreDlg, CDialog)

BEGIN_MESSAGE_MAP(CUnifyScoreDlg, CDialog)
    ON_COMMAND(IDC_UNIFY_KEYS, OnUnifyOptionClicked)
    ON_COMMAND(IDC_UNIFY_CLEFS, OnUnifyOptionClicked)
    ON_COMMAND(IDC_UNIFY_SPACING, OnUnifyOptionClicked)
    ON_COMMAND(IDC_DO_NOT_LAUNCH, OnDoNotLaunchClicked)
END_MESSAGE_MAP()

CUnifyScoreDlg::CUnifyScoreDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    m_btnKeyBasis.m_nKind = ControlKind::GBut;
    m_btnSpacingBasis.m_nKind = ControlKind::GBut;
    m_btnParseForChanges.m_nKind = ControlKind::CBox;
    RegisterDataExchange();
    unifydlg_detail::EnsureControlMap();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

// The widget is reached through the base class, so nothing needs releasing here.
CUnifyScoreDlg::~CUnifyScoreDlg() = default;

BVQtDialog* CUnifyScoreDlg::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CUnifyScoreDlg>(this);
    Ui::CUnifyScoreDlg* pUI = unifydlg_detail::FormOf(pWidget);
    SetSizeConstraints(DLG_SIZE_FIXED, DLG_SIZE_FIXED);
    if (!pUI || !pUI->unifyKeySignaturesCheckBox)
        return pWidget;
    // These three boxes each govern a dependent control, so a click must refresh the enabling. The
    // time signature box governs none and is left out; its value is read with the next data
    // exchange.
    for (QCheckBox* pBox : {pUI->unifyKeySignaturesCheckBox, pUI->unifyClefSignsCheckBox, pUI->unifySystemCheckBox})
        QObject::connect(pBox, &QCheckBox::clicked, pWidget, [this]() { OnUnifyOptionClicked(); });
    QObject::connect(pUI->doNotLaunchCheckBox, &QCheckBox::clicked, pWidget, [this]() { OnDoNotLaunchClicked(); });
    return pWidget;
}

void CUnifyScoreDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_UNIFY_KEYS, m_options.nUnifyKeySignatures);
    DDX_Check(pDX, IDC_UNIFY_TIMES, m_options.nUnifyTimeSignatures);
    DDX_Check(pDX, IDC_UNIFY_CLEFS, m_options.nUnifyClefSigns);
    DDX_Check(pDX, IDC_UNIFY_SPACING, m_options.nUnifySpacing);
    // The button members get their window here, and ApplyEnablingRule skips those that have none
    // yet.
    DDX_Control(pDX, IDC_SPACING_BASIS, m_btnSpacingBasis);
    DDX_Radio(pDX, IDC_SPACING_BASIS, m_options.nSpacingBasis);
    DDX_Control(pDX, IDC_KEY_BASIS, m_btnKeyBasis);
    DDX_Radio(pDX, IDC_KEY_BASIS, m_options.nKeySignatureBasis);
    DDX_Check(pDX, IDC_PARSE_FOR_CHANGES, m_options.nParseForChanges);
    DDX_Control(pDX, IDC_PARSE_FOR_CHANGES, m_btnParseForChanges);
}

BOOL CUnifyScoreDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The box shows the stored choice: ticked when the launch is off.
    if (Ui::CUnifyScoreDlg* pUI = unifydlg_detail::FormOf(GetDialogWidget())) {
        if (pUI->doNotLaunchCheckBox) {
            // Keeps the preset from emitting a toggled signal as if the user had changed the box.
            const QSignalBlocker blocker(pUI->doNotLaunchCheckBox);
            pUI->doNotLaunchCheckBox->setChecked(m_nDoNotLaunch != 0);
        }
    }
    // Needed once at the start, since the click handlers run only after the user touches a box.
    // With the default options the key basis is enabled and the other two are disabled.
    ApplyEnablingRule();
    return TRUE;
}

void CUnifyScoreDlg::ApplyEnablingRule()
{
    if (m_btnKeyBasis.m_hWnd)
        m_btnKeyBasis.EnableWindow(m_options.nUnifyKeySignatures == 1);
    if (m_btnParseForChanges.m_hWnd)
        m_btnParseForChanges.EnableWindow(m_options.nUnifyClefSigns == 1);
    if (m_btnSpacingBasis.m_hWnd)
        m_btnSpacingBasis.EnableWindow(m_options.nUnifySpacing == 1);
}

void CUnifyScoreDlg::OnUnifyOptionClicked()
{
    // Pulls the new box states into m_options; without this the rule below would act on the values
    // from before the click.
    UpdateData(TRUE);
    ApplyEnablingRule();
}

void CUnifyScoreDlg::OnDoNotLaunchClicked()
{
    // Stored at once because DoDataExchange does not cover this box. The choice therefore survives
    // a Cancel, which RunUnifyScore relies on when it saves the option.
    m_nDoNotLaunch = IsDlgButtonChecked(IDC_DO_NOT_LAUNCH) == 1 ? 1 : 0;
}

// ---------------------------------------------------------------------------

int UnifyScoreJob(CProgressInterface* pProgress, IUnifyScoreModel& model, const UnifyOptionBlock& options)
{
    using unifydlg_detail::StepProgress;
    // Without a transaction nothing can be edited, so the job ends before any progress or change.
    EditTransaction* pTransaction = model.GetTransaction();
    if (!pTransaction)
        return 0;
    const int nPart = model.GetCurrentPart();
    pTransaction->Begin(IDS_UNIFY_SCORE_GROUP);
    // Tracks whether a progress range must be closed on failure: true between BeginSubRange and
    // EndSubRange only.
    bool bRangeOpen = false;
    try {
        if (pProgress) {
            // Six steps match the six StepProgress calls below. A step is counted even when its
            // option is off, so the range always fills up.
            pProgress->BeginSubRange(6);
            bRangeOpen = true;
        }
        // Both clean-up passes run whatever the options say.
        model.CleanUpStaves(*pTransaction, nPart, 0, pProgress);
        StepProgress(pProgress);
        model.CleanUpStaves(*pTransaction, nPart, 1, pProgress);
        StepProgress(pProgress);
        if (options.nUnifyKeySignatures) {
            if (options.nKeySignatureBasis == 1)
                model.UnifyKeySignaturesPerStaff(*pTransaction, nPart);
            else
                model.UnifyKeySignaturesPerSystem(*pTransaction, nPart);
        }
        StepProgress(pProgress);
        if (options.nUnifyTimeSignatures)
            model.UnifyTimeSignatures(*pTransaction, nPart);
        StepProgress(pProgress);
        if (options.nUnifyClefSigns)
            model.UnifyClefSigns(*pTransaction, nPart, options.nParseForChanges != 0);
        StepProgress(pProgress);
        if (options.nUnifySpacing) {
            // Basis 1 takes system 0 as the model; otherwise the line with the cursor supplies it,
            // for example system 8 if that line starts there.
            const int nReference = options.nSpacingBasis == 1 ? 0 : model.GetCursorLineFirstSystem(nPart);
            model.UnifySpacing(*pTransaction, nPart, nReference);
        }
        StepProgress(pProgress);
        if (pProgress)
            pProgress->EndSubRange();
        // From here a failure in Repaginate must not close the range a second time. Layout still
        // happens before End, so such a failure also cancels the edits.
        bRangeOpen = false;
        model.Repaginate(nPart);
    } catch (const std::exception&) {
        // A failed step leaves the score as it was.
        unifydlg_detail::AbandonJob(bRangeOpen ? pProgress : nullptr, *pTransaction);
        return 0;
    } catch (CException* pException) {
        unifydlg_detail::AbandonJob(bRangeOpen ? pProgress : nullptr, *pTransaction);
        // MFC-style exceptions are thrown by pointer and must be deleted by whoever catches them.
        if (pException)
            pException->Delete();
        return 0;
    } catch (...) {
        // Unknown exceptions are rolled back too, but passed on to the caller instead of being
        // swallowed.
        unifydlg_detail::AbandonJob(bRangeOpen ? pProgress : nullptr, *pTransaction);
        throw;
    }
    pTransaction->End();
    return 0;
}

INT_PTR RunUnifyScore(IUnifyScoreModel& model, CBrevisto4Doc* pDoc, const UnifyScoreEnvironment& environment)
{
    IPropertiesOwner* pOptions = environment.pOptions ? environment.pOptions : GetGlobalApp();

    // The largest count over all parts decides the preset, although the job edits just the current
    // part.
    int nLargestStaffCount = 0;
    for (int nPart = 0; nPart < model.GetPartCount(); ++nPart)
        nLargestStaffCount = std::max(nLargestStaffCount, model.GetStaffCount(nPart));
    model.UpdateCursor();

    CUnifyScoreDlg dlg(nullptr);
    const bool bLaunch = pOptions && pOptions->GetOptionBool(IDO_LAUNCH_UNIFY_AFTER_RECOGNITION);
    dlg.m_nDoNotLaunch = bLaunch ? 0 : 1;
    // Replaces the block's own default: parts of up to 5 staves start with basis 0 (per system), 6
    // or more with basis 1 (per staff).
    dlg.m_options.nKeySignatureBasis = nLargestStaffCount > 5 ? 1 : 0;

    const INT_PTR nResult = dlg.DoModal();
    if (nResult == IDOK) {
        BVQtActionManager* pCommands = environment.pCommands ? environment.pCommands : BVQtActionManager::Instance();
        // Lives until the end of this block, so busy flag and command refresh are restored before
        // the option is written below.
        const unifydlg_detail::JobStateGuard guard(pDoc, pCommands);
        const UnifyOptionBlock options = dlg.m_options;
        // The options are copied into the job, while the model is held by reference and must
        // outlive the run. The job reports true even if UnifyScoreJob rolled back.
        const CProgressInterface::Job job = [&model, options](CProgressInterface* pProgress) {
            UnifyScoreJob(pProgress, model, options);
            return true;
        };
        CProgressInterface progress(job, true);
        progress.Run();
    }
    // Outside the OK branch on purpose of the rule that Cancel saves this choice as well. The
    // value is inverted: a ticked box, 1, stores FALSE.
    if (pOptions)
        pOptions->SetOptionBool(IDO_LAUNCH_UNIFY_AFTER_RECOGNITION, dlg.m_nDoNotLaunch ? FALSE : TRUE);
    return nResult;
}

} // namespace bv
