// Part, layout and structure commands of the editing context: beaming and
// stem commands over the selection, bracketing, empty pages, removing the
// part, the graphical controllers, ossias, staves and systems, the voice
// edits, the rubato points of the tempo-curve drag, and the progress jobs'
// common frame.
#include "ScoreEditingContext.h"

#include "PaletteToolManager.h"
#include "ScoreEditDialogs.h"
#include "SelectionList.h"

#include "AfxExceptions.h"
#include "AfxGlobals.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/BracketGroups.h"
#include "Score/Model/BracketSnapshot.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PageFormat.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreServices.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/StructureOperations.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"

#include "Score/Chunks/OssiaChunk.h"
#include "WinApi/WindowFunctions.h"

#include <QDebug>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace bv {

namespace editingstructure_detail {

constexpr int kUndoInsertSystemAfter = 44001;
constexpr int kUndoInsertSystemBefore = 44002;
constexpr int kUndoDeleteSystem = 44003;
constexpr int kUndoInsertStaffAbove = 44005;
constexpr int kUndoInsertStaffBelow = 44006;
constexpr int kUndoBeamNotes = 44016;
constexpr int kUndoFlipStems = 44092;
constexpr int kStructUndoSplitVoices = 44099;
constexpr int kUndoDefaultVoices = 44100;
constexpr int kUndoDeletePart = 44124;
constexpr int kUndoChangeVelocity = 44130;
constexpr int kUndoVerticalAlignment = 44136;
constexpr int kUndoInsertOssiaAbove = 44137;
constexpr int kUndoInsertOssiaBelow = 44138;
constexpr int kUndoDeleteOssia = 44139;
constexpr int kUndoSwapStems = 44155;
constexpr int kUndoAddEmptyPages = 44165;
constexpr int kUndoApplyAutoBeams = 44194;
constexpr int kUndoApplyAutoSpace = 44195;
// The text of a message box, shown by ApplyAutoBeams and ApplyAutoSpace when no selected measure
// was found.
constexpr int kMessageSelectAllFirst = 44196;
constexpr int kUndoHalfBeams = 44197;
constexpr int kUndoDeleteArticulations = 44199;
constexpr int kUndoEditTempo = 63503;

constexpr UINT kCmdBracketNone = 32951;
constexpr UINT kCmdBracketBrace = 32952;
constexpr UINT kCmdBracketGrand = 32953;

// The current part's staves, in order.
template <typename Fn>
void forEachStaff(CPart* pPart, Fn fn)
{
    CSystemManager* pGrid = pPart ? pPart->GetManager() : nullptr;
    if (!pGrid)
        return;
    // Walks a copy of the staff list, so the loop stays valid when fn adds or removes a staff. A
    // null part or a part without a manager calls nothing.
    for (CStaff* pStaff : std::vector<CStaff*>(pGrid->GetStaves()))
        fn(pStaff);
}

// Every vertical event of the part that holds selected content.
template <typename Fn>
void forEachSelectedEvent(CPart* pPart, Fn fn)
{
    forEachStaff(pPart, [&](CStaff* pStaff) {
        for (int m = 0; m < pStaff->GetMeasureCount(); ++m) {
            CMeasure* pMeasure = pStaff->GetMeasure(m);
            // The chunks are copied for each measure, so fn may change the measure's own list
            // while the loop runs; a null measure gives an empty list. The cast comes first
            // because other kinds of chunk are passed over.
            for (CMeasureChunk* pChunk : pMeasure ? std::vector<CMeasureChunk*>(pMeasure->GetChunks())
                                                  : std::vector<CMeasureChunk*>())
                if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk); pEvent && pEvent->IsSelectedOfKind(0))
                    fn(pEvent);
        }
    });
}

} // namespace editingstructure_detail

using namespace editingstructure_detail;

// ---------------------------------------------------------------------------
// Progress jobs

bool ScoreEditingContext::RunProgressJob(const CString& strText, const std::function<bool(IScoreProgress*)>& job)
{
    // Restores the document's busy flag and the command refresh on every way
    // out, a framework exception of the job included. A job that stopped
    // inside its undo group leaves it open; the group is closed with what the
    // job completed, so that later edits do not fold into it.
    struct JobScope
    {
        IEditingContextView* pView;
        EditTransaction* pTransaction;
        // The depth at entry is the floor: a job entered at depth 1 that leaves it at 3 gets two
        // End calls, and the caller's own group stays open.
        int nDepth;
        JobScope(IEditingContextView* p, EditTransaction* t)
            : pView(p), pTransaction(t), nDepth(t ? t->GetDepth() : 0)
        {
            if (pView)
                pView->SetJobRunning(true);
        }
        // The groups are closed before the busy flag falls, so the view is not told that the job
        // is over while one is still open.
        ~JobScope()
        {
            while (pTransaction && pTransaction->GetDepth() > nDepth)
                pTransaction->End();
            if (pView)
                pView->SetJobRunning(false);
        }
        JobScope(const JobScope&) = delete;
        JobScope& operator=(const JobScope&) = delete;
    } scope(m_pView, m_pTransaction);
    // scope stands outside the try block, so it is still alive in the handler and cleans up after
    // it. Only framework exceptions are turned into false; other types pass on to the caller, also
    // through scope.
    try {
        return RunScoreProgressJob(strText, job);
    } catch (CException* pException) {
        // The job stops where it failed; what it completed stays in its group.
        char szMessage[256] = {};
        pException->GetErrorMessage(szMessage, sizeof(szMessage));
        qWarning("Progress job failed: %s", szMessage);
        // Framework exceptions are thrown as pointers, and the handler that stops one has to free
        // it through Delete.
        pException->Delete();
        return false;
    }
}

// ---------------------------------------------------------------------------
// Commands over the selection

void ScoreEditingContext::BeamNotes()
{
    RunEdit(kUndoBeamNotes, [this](EditTransaction& t) { m_pPart->ToggleBeamSelection(&t); });
    // EndRubberBand(true) clears the marks that the edit works on, so it has to come after it.
    EndRubberBand(true);
}

// Returns whether the part flipped a stem; with false the command has changed the palette's stem
// modes instead of the score.
bool ScoreEditingContext::FlipSelectedStems()
{
    bool bFlipped = false;
    RunEdit(kUndoFlipStems, [&](EditTransaction& t) { bFlipped = m_pPart->FlipSelectedStems(&t); });
    EndRubberBand(true);
    if (!bFlipped) {
        // Nothing selected to flip: the natural stem direction turns over.
        PaletteToolManager* pTools = PaletteToolManager::Instance();
        pTools->SetMode(kModeStemReverse | kModeStemCursor,
                        (pTools->GetMode() & (kModeStemReverse | kModeStemCursor)) ^ 3u);
    }
    return bFlipped;
}

// Each selected event toggles the side of its selected half beams, and the marks are cleared only
// after the whole part has been walked, because the walk finds its events by them.
void ScoreEditingContext::FlipHalfBeams()
{
    RunEdit(kUndoHalfBeams, [this](EditTransaction& t) {
        forEachSelectedEvent(m_pPart, [&](CVerticalEventChunk* pEvent) { pEvent->ToggleSelectedHalfBeamSide(&t); });
        m_pPart->ClearSelection();
    });
    EndRubberBand(true);
}

void ScoreEditingContext::SetDefaultVoices()
{
    RunEdit(kUndoDefaultVoices, [this](EditTransaction& t) {
        m_pPart->ForEachSelectedChunk(&t);
        CSystemManager* pGrid = m_pPart->GetManager();
        // After the selected chunks, the measures of the part's first bar are laid out again, one
        // for each staff; a part without bars skips this.
        CSystem* pFirst = pGrid && pGrid->GetSystemCount() > 0 ? pGrid->GetSystem(0) : nullptr;
        if (pFirst) {
            for (int s = 0; s < pFirst->GetMeasureCount(); ++s)
                if (CMeasure* pMeasure = pFirst->GetMeasure(s))
                    pMeasure->Relayout(&t);
        }
    });
    EndRubberBand(true);
}

void ScoreEditingContext::DeleteSelectedArticulations()
{
    RunEdit(kUndoDeleteArticulations, [this](EditTransaction& t) { m_pPart->ApplyArticulations(&t); });
}

namespace {

// Every selected measure not on an ossia staff, over every part.
template <typename Fn>
bool forEachSelectedMeasure(CScore* pScore, Fn fn)
{
    // Bars are the outer loop and staves the inner one, so all selected measures of a bar reach fn
    // one after another; ApplyAutoSpace counts on this. The result tells whether fn was called at
    // all.
    bool bAny = false;
    for (int p = 0; p < pScore->GetPartCount(); ++p) {
        CSystemManager* pGrid = pScore->GetPart(p) ? pScore->GetPart(p)->GetManager() : nullptr;
        if (!pGrid)
            continue;
        for (CSystem* pBar : std::vector<CSystem*>(pGrid->GetSystems())) {
            for (int s = 0; s < pBar->GetMeasureCount(); ++s) {
                CMeasure* pMeasure = pBar->GetMeasure(s);
                if (pMeasure && pMeasure->IsWholeSelected() && !pMeasure->IsOssiaStaff()) {
                    bAny = true;
                    fn(pBar, pMeasure);
                }
            }
        }
    }
    return bAny;
}

} // namespace

// Works on the selected measures of every part, not just the current one. With none selected a
// message appears, and the score is paginated again in either case.
void ScoreEditingContext::ApplyAutoBeams()
{
    bool bAny = false;
    RunEdit(kUndoApplyAutoBeams, [&](EditTransaction& t) {
        bAny = forEachSelectedMeasure(m_pScore, [&](CSystem*, CMeasure* pMeasure) { pMeasure->RemoveDegenerateBeams(&t); });
    }, true);
    if (!bAny)
        AfxMessageBox(kMessageSelectAllFirst, MB_OK);
    m_pScore->Repaginate(nullptr);
    EnsureCursor();
}

// Spacing acts on a whole bar, so it must run once for each bar although the walk gives single
// measures: three selected staves in one bar make three calls but one AutoSpace.
void ScoreEditingContext::ApplyAutoSpace()
{
    bool bAny = false;
    RunEdit(kUndoApplyAutoSpace, [&](EditTransaction& t) {
        CSystem* pLast = nullptr;
        bAny = forEachSelectedMeasure(m_pScore, [&](CSystem* pBar, CMeasure*) {
            if (pBar != pLast)
                pBar->AutoSpace(&t);
            pLast = pBar;
        });
    }, true);
    if (!bAny)
        AfxMessageBox(kMessageSelectAllFirst, MB_OK);
    m_pScore->Repaginate(nullptr);
    EnsureCursor();
}

// ---------------------------------------------------------------------------
// Bracketing, empty pages, the part

void ScoreEditingContext::SetBracketing(UINT nCommand)
{
    if (!EnsureCursor() || !m_pPart || !m_pTransaction)
        return;
    // Every bracket and brace goes first; then one bracket or one grand
    // staff over all staves of the part.
    StaffBracketSnapshot snapshot(m_pPart);
    brackets::Flags flags = brackets::FlagsOf(snapshot);
    const std::vector<int> rows = brackets::AllRows(flags);
    brackets::ApplyBracket(flags, brackets::kKindAllBrackets, rows, true);
    // Go by the kinds, not the command names: kCmdBracketBrace sets the bracket kind and
    // kCmdBracketGrand the brace kind. Any other command leaves the staves without either.
    if (nCommand == kCmdBracketBrace)
        brackets::ApplyBracket(flags, brackets::kKindBracket, rows, true);
    else if (nCommand == kCmdBracketGrand)
        brackets::ApplyBracket(flags, brackets::kKindBrace, rows, true);
    brackets::StoreFlags(snapshot, flags);
    snapshot.Apply(m_pTransaction);
    m_pPart->Repaginate();
    EnsureCursor();
}

// Judges by the staff of the current row alone. The mask 0x770 joins 0x70 and 0x700, so none is
// checked exactly when neither of the others is; flags of 0x110 check both of them.
BOOL ScoreEditingContext::IsBracketingChecked(UINT nCommand)
{
    if (!EnsureCursor() || !m_pRow || !m_pRow->GetStaff())
        return FALSE;
    const int nFlags = m_pRow->GetStaff()->GetGroupingFlags();
    switch (nCommand) {
    case kCmdBracketNone:
        return (nFlags & 0x770) == 0;
    case kCmdBracketBrace:
        return (nFlags & 0x70) != 0;
    case kCmdBracketGrand:
        return (nFlags & 0x700) != 0;
    default:
        return FALSE;
    }
}

// Presets the dialog with the line count of the current page and the bar count of the current
// line. The answer is limited on use: fewer than 0 lines become 0 and fewer than 1 bar per line
// becomes 1.
void ScoreEditingContext::AddEmptyPages()
{
    if (!EnsureCursor() || !m_pPage || !m_pLine)
        return;
    EmptyPagesDialogValues values;
    values.nLines = m_pPage->GetLineCount();
    values.nBarsPerLine = m_pLine->GetSystemCount();
    if (GetScoreEditDialogs().emptyPages(values) != IDOK)
        return;
    RunEdit(kUndoAddEmptyPages, [&](EditTransaction& t) {
        m_pPart->AppendLines(&t, std::max(values.nLines, 0), std::max(values.nBarsPerLine, 1));
    });
}

// Refuses to remove the last part. The cursor then moves to the part before: removing part 2 goes
// to part 1, and removing part 0 stays at index 0, which is then the next part.
void ScoreEditingContext::RemovePart()
{
    if (!EnsureCursor() || !m_pPart || !m_pTransaction || GetPartCount() < 2)
        return;
    const int i = GetPartIndex();
    m_pScore->DeletePart(m_pPart, m_pTransaction);
    // The pointer is dropped at once, since the part is no longer in the score; AfterJump runs
    // when all indexes are set.
    m_pPart = nullptr;
    const int nNew = std::max(i - 1, 0);
    m_nPartIndex = nNew;
    m_nPageIndex = std::max(FirstPageIndexOfPart(m_pScore->GetPart(nNew)), 0);
    m_nLineIndex = 0;
    m_nRowIndex = 0;
    AfterJump();
}

// ---------------------------------------------------------------------------
// Graphical controllers

void ScoreEditingContext::ResetVelocityControllers()
{
    if (!EnsureCursor() || !m_pTransaction)
        return;
    if (m_pScore->ResetNoteVelocities(m_pTransaction))
        UpdateViews();
}

void ScoreEditingContext::ResetTempoControllers()
{
    if (!EnsureCursor() || !m_pTransaction)
        return;
    if (m_pScore->DeleteRubatos(m_pTransaction)) {
        RefreshPageLines();
        UpdateViews();
    }
}

// Maps two command ranges to the same four factors: 33140 gives (662800 - 662780) / 100 = 0.2 and
// 33143 gives 0.8, and 33144 to 33147 give 0.2 to 0.8 again. Other commands give 0.
double ScoreEditingContext::NormalizeFactor(UINT nCommand)
{
    if (nCommand >= 33140 && nCommand <= 33143)
        return (static_cast<double>(nCommand) * 20 - 662780) / 100;
    if (nCommand >= 33144 && nCommand <= 33147)
        return (static_cast<double>(nCommand) * 20 - 662860) / 100;
    return 0;
}

void ScoreEditingContext::NormalizeVelocity(double dFactor)
{
    if (!EnsureCursor() || !m_pTransaction)
        return;
    if (m_pScore->CompressEventValues(m_pTransaction, dFactor))
        UpdateViews();
}

void ScoreEditingContext::NormalizeTempo(double dFactor)
{
    if (!EnsureCursor() || !m_pTransaction)
        return;
    if (m_pScore->CompressTempoMarks(m_pTransaction, dFactor)) {
        RefreshPageLines();
        UpdateViews();
        m_nLayoutStamp = 0;
    }
}

// ---------------------------------------------------------------------------
// Ossias, staves and systems

void ScoreEditingContext::InsertOssia(CPoint ptView, bool bAbove)
{
    const ClickPoint click = ClickPoint::FromDevice(ptView.x, ptView.y, GetZoom());
    TrackPage(ptView);
    UpdateHover(click, false, 0);
    if (!EnsureCursor() || !m_pRow || !m_pLine || !m_pTransaction)
        return;
    int nOffset = 0;
    CMeasure* pClicked = m_pRow->FindMeasureAtX(click.scoreX, nOffset, false);
    CSystem* pBar = pClicked ? pClicked->GetSystem() : nullptr;
    if (!pBar)
        return;
    StaffRowLayout* pRow = m_pRow;
    // A row that is an ossia already passes its own kind on; any other row gives 1 for above and 2
    // for below.
    const int nKind = pRow->IsOssia() ? pRow->GetStaff()->GetOssiaKind() : (bAbove ? 1 : 2);
    RunEdit(bAbove ? kUndoInsertOssiaAbove : kUndoInsertOssiaBelow, [&](EditTransaction& t) {
        // The click is passed relative to the row's left edge: score x 700 on a row starting at
        // 200 gives 500.
        CStaff* pStaff = m_pLine->InsertStaff(&t, pRow, !bAbove, nKind, click.scoreX - pRow->GetExtent().left);
        CSystemManager* pGrid = m_pPart->GetManager();
        const int nBar = pGrid->IndexOfSystem(pBar);
        CMeasure* pMeasure = nullptr;
        if (pStaff && nBar != kNoGridIndex) {
            for (int m = 0; m < pStaff->GetMeasureCount(); ++m)
                if (pStaff->GetMeasure(m) && pStaff->GetMeasure(m)->GetSystem() == pBar)
                    pMeasure = pStaff->GetMeasure(m);
        }
        // The call below names ::bv:: because the member function InsertOssia would otherwise hide
        // the free function.
        if (!pMeasure)
            return;
        ::bv::InsertOssia(&t, pMeasure, 0, pMeasure, 32768);
        if (!pMeasure->IsShown())
            pMeasure->SetShown(&t, true);
    });
}

// Runs the dialog and puts a part made from its template at nIndex, limited to 0 through the part
// count, so an index equal to the count appends. The cursor moves only when a part was made;
// AfterJump runs also after a cancelled dialog.
void ScoreEditingContext::InsertPart(int nIndex)
{
    if (!m_pScore || !m_pTransaction)
        return;
    NewPartDialogValues values;
    if (GetScoreEditDialogs().newPart(values) == IDOK) {
        const PageFormatList formats = values.formats ? *values.formats : PageFormatList();
        const int nAt = std::clamp(nIndex, 0, m_pScore->GetPartCount());
        if (CPart* pNew = m_pScore->InsertPartFromTemplate(nAt, m_pTransaction, values.format, values.choices,
                                                           values.systemTemplate, formats)) {
            m_pPart = pNew;
            m_nPartIndex = nAt;
            m_nPageIndex = std::max(FirstPageIndexOfPart(pNew), 0);
            m_nLineIndex = 0;
            m_nRowIndex = 0;
        }
    }
    AfterJump();
}

void ScoreEditingContext::InsertPartAbove()
{
    if (EnsureCursor())
        InsertPart(GetPartIndex());
}

// The index after the current part: from part 2 the new one lands at 3, while InsertPartAbove puts
// it at 2 and pushes the current one down.
void ScoreEditingContext::InsertPartBelow()
{
    if (EnsureCursor())
        InsertPart(GetPartIndex() + 1);
}

// Sets the space above a row of the current line. It lies between two rows, so it is shared:
// offset 100 with a gap below of 60 in the row above gives 160 / 2 = 80 for each side, and offset
// -100 gives 0. The first row has no neighbour and takes the offset alone, at least 0.
void ScoreEditingContext::SetRowGap(int nRow, int nOffset)
{
    if (!EnsureCursor() || !m_pLine || !m_pTransaction)
        return;
    const std::vector<StaffRowLayout*>& rows = m_pLine->GetRows();
    if (nRow < 0 || nRow >= static_cast<int>(rows.size()))
        return;
    StaffRowLayout* pRow = rows[static_cast<std::size_t>(nRow)];
    StaffRowLayout* pAbove = nRow > 0 ? rows[static_cast<std::size_t>(nRow - 1)] : nullptr;
    // The offset counts from the row's place in the line.
    std::int64_t a = nOffset;
    // The sum is made in 64 bits so that it cannot overflow, and is brought back into the 32-bit
    // range only here.
    const auto clamp32 = [](std::int64_t n) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
    };
    if (pAbove) {
        a = std::max<std::int64_t>(a + pAbove->GetGapBelow(), 0) / 2;
        pRow->SetGapAbove(m_pTransaction, clamp32(a));
        pAbove->SetGapBelow(m_pTransaction, clamp32(a));
    } else {
        pRow->SetGapAbove(m_pTransaction, clamp32(std::max<std::int64_t>(a, 0)));
    }
    if (m_pScore->GetParam(0) != 0)
        m_pScore->SetParam(m_pTransaction, 0, 0);
}

void ScoreEditingContext::InsertStaffAbove()
{
    if (!EnsureCursor() || !m_pRow)
        return;
    StaffRowLayout* pRow = m_pRow;
    RunEdit(kUndoInsertStaffAbove, [&](EditTransaction& t) {
        m_pLine->InsertStaff(&t, pRow, false, 0, 0x7FFFFFFF);
        m_pPart->GetManager()->RelayoutFromFirstVisible(&t);
    });
}

void ScoreEditingContext::InsertStaffBelow()
{
    if (!EnsureCursor() || !m_pRow)
        return;
    StaffRowLayout* pRow = m_pRow;
    RunEdit(kUndoInsertStaffBelow, [&](EditTransaction& t) {
        m_pLine->InsertStaff(&t, pRow, true, 0, 0x7FFFFFFF);
        m_pPart->GetManager()->RelayoutFromFirstVisible(&t);
    });
}

namespace {

// A new bar next to the model bar: its settings, the model's time signature
// when it begins there (before), the usable width of the page, and the
// measures laid out again.
void insertSystemBeside(EditTransaction& t, CPart* pPart, PageLayout* pPage, CSystem* pModel, bool bBefore)
{
    CSystemManager* pGrid = pPart->GetManager();
    const int nModel = pGrid->IndexOfSystem(pModel);
    if (nModel == kNoGridIndex)
        return;
    // With the model at index 5, a bar before it goes in at 5 and one after it at 6.
    CSystem* pNew = pGrid->AddSystem(&t, bBefore ? nModel : nModel + 1, bBefore);
    if (!pNew)
        return;
    pModel->CopyBarSettingsTo(pNew, &t, false, false);
    if (bBefore)
        pModel->HandTimeSignatureTo(&t, pNew);
    // The width change goes through the transaction as an operation, so it belongs to the same
    // undo group as the new bar.
    t.Perform(new COpSystemResize(pNew, pPage->GetUsableWidth()));
    for (int s = 0; s < pNew->GetMeasureCount(); ++s)
        if (CMeasure* pMeasure = pNew->GetMeasure(s))
            pMeasure->Relayout(&t);
}

} // namespace

void ScoreEditingContext::InsertSystemBefore()
{
    if (!EnsureCursor() || !m_pLine || !m_pLine->FirstSystem())
        return;
    CSystem* pFirst = m_pLine->FirstSystem();
    RunEdit(kUndoInsertSystemBefore,
            [&](EditTransaction& t) { insertSystemBeside(t, m_pPart, m_pPage, pFirst, true); }, true);
}

void ScoreEditingContext::InsertSystemAfter()
{
    if (!EnsureCursor() || !m_pLine || !m_pLine->LastSystem())
        return;
    CSystem* pLast = m_pLine->LastSystem();
    RunEdit(kUndoInsertSystemAfter,
            [&](EditTransaction& t) { insertSystemBeside(t, m_pPart, m_pPage, pLast, false); }, true);
}

// Removes all bars of the current line, from its first to its last. When the line holds the whole
// part, the bars go until one is left, and that one is emptied: of three bars two are deleted and
// the third is cleared.
void ScoreEditingContext::RemoveSystem()
{
    if (!EnsureCursor() || !m_pLine || !m_pLine->FirstSystem())
        return;
    CSystem* pFirst = m_pLine->FirstSystem();
    CSystem* pLast = m_pLine->LastSystem();
    RunEdit(kUndoDeleteSystem, [&](EditTransaction& t) {
        CSystemManager* pGrid = m_pPart->GetManager();
        CSystem* pBar = pFirst;
        while (pBar) {
            // The next bar and the end test are read while pBar still exists, because Delete takes
            // it out of the chain.
            CSystem* pNext = pBar->GetNext();
            const bool bLast = pBar == pLast;
            if (pGrid->GetSystemCount() == 1) {
                // A part keeps its last bar: it is emptied instead.
                pBar->ClearForDelete(&t);
                break;
            }
            if (pGrid->GetSystemCount() < 2)
                break;
            pBar->Delete(&t);
            if (bLast)
                break;
            pBar = pNext;
        }
        for (CMeasure* pMeasure = pGrid->GetFirstMeasure(false); pMeasure; pMeasure = pMeasure->GetMeasureBelow(false))
            pMeasure->Relayout(&t, false, true);
    });
}

// Opens no undo group of its own; the transaction is only passed to DeleteStaff. The cursor is set
// up again after the pagination, since m_pRow was the removed row.
void ScoreEditingContext::RemoveStaff()
{
    if (!EnsureCursor() || !m_pRow || !m_pTransaction)
        return;
    m_pRow->DeleteStaff(m_pTransaction);
    if (m_pPart)
        m_pPart->Repaginate();
    EnsureCursor();
}

void ScoreEditingContext::RemoveOssiaAt(CPoint ptView)
{
    if (!EnsureCursor())
        return;
    const ClickPoint click = ClickPoint::FromDevice(ptView.x, ptView.y, GetZoom());
    TrackPage(ptView);
    UpdateHover(click, false, 0);
    if (!EnsureCursor() || !m_pRow || !m_pRow->IsOssia() || !m_pTransaction)
        return;
    // The ranges count from the row's left edge. Both ends belong to a range, and where two ranges
    // touch the first in the list wins.
    const int x = click.scoreX - m_pRow->GetExtent().left;
    std::int32_t nId = 0;
    for (const OssiaRange& range : m_pRow->GetOssiaRanges()) {
        if (range.from <= x && x <= range.to) {
            nId = range.level;
            break;
        }
    }
    CStaff* pStaff = m_pRow->GetStaff();
    // Without a range at the click nId stays 0, and nothing is deleted.
    CLongChunkData* pSegment = nId && pStaff ? pStaff->FindLongChunkData(static_cast<std::uint32_t>(nId)) : nullptr;
    if (!pSegment)
        return;
    m_pTransaction->Begin(kUndoDeleteOssia);
    pSegment->Delete(m_pTransaction, 0);
    // An ossia staff without a segment left is removed too, inside the same group, so that both
    // come back with one undo.
    if (pStaff->GetLongChunks().empty())
        pStaff->Delete(m_pTransaction);
    m_pTransaction->End();
    SyncWithScore();
}

// The voice edits of the selected stems, each with the selection dropped.
void ScoreEditingContext::SplitVoices()
{
    if (!m_pTransaction)
        return;
    m_pTransaction->Begin(kStructUndoSplitVoices);
    if (EnsureCursor() && m_pPart) {
        editingstructure_detail::forEachStaff(m_pPart, [&](CStaff* pStaff) { pStaff->SplitSelectedVoices(m_pTransaction); });
        m_pPart->ClearSelection();
    }
    m_pTransaction->End();
    EndRubberBand(true);
    SyncWithScore();
}

void ScoreEditingContext::SwapStems()
{
    RunEdit(kUndoSwapStems, [this](EditTransaction& t) {
        forEachSelectedEvent(m_pPart, [&](CVerticalEventChunk* pEvent) { pEvent->SwapDisplayVoices(&t); });
        m_pPart->ClearSelection();
    });
    EndRubberBand(true);
}

// Merges the selected voices staff by staff; the marks are cleared afterwards, because the merge
// reads them, and EndRubberBand drops the list.
void ScoreEditingContext::AlignVertically()
{
    RunEdit(kUndoVerticalAlignment, [this](EditTransaction& t) {
        editingstructure_detail::forEachStaff(m_pPart, [&](CStaff* pStaff) { pStaff->MergeSelectedVoices(&t); });
        m_pPart->ClearSelection();
    });
    EndRubberBand(true);
}

// ---------------------------------------------------------------------------
// Rubato points of the tempo-curve drag

bool ScoreEditingContext::SetTempoPointsInRange(int x1, int nPosition, int x2)
{
    // The rule for the range lets neighbouring pieces of a drag join without overlap: from 100 to
    // 200, x 200 counts and x 100 does not; from 200 back to 100, x 100 counts and x 200 does not.
    // Equal ends take in nothing. No undo group is opened here.
    if (!EnsureCursor() || !m_pRow || !m_pTransaction)
        return false;
    // From x1 to x2: the start is left out, the end taken.
    const auto inRange = [x1, x2](std::int64_t x) { return x1 < x2 ? (x1 < x && x <= x2) : (x2 <= x && x < x1); };
    const std::uint32_t tagRubato = EnfTag("temr");
    const std::uint32_t tagEvent = EnfTag("vert");
    const int nValue = RubatoPercentFromPosition(nPosition & ~0x2F000000);
    bool bChanged = false;
    StaffRowLayout* pRow = m_pRow;
    for (int i = 0; i < pRow->GetMeasureCount(); ++i) {
        CMeasure* pMeasure = pRow->GetMeasure(i);
        if (!pMeasure)
            continue;
        const std::int64_t nOffset = pRow->GetMeasureOffset(i);
        // Events are only noted in the first pass, so all old rubato marks of the measure in the
        // range are gone before the second pass writes new ones. Without events the range just
        // loses its marks.
        std::vector<CMeasureChunk*> events;
        for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>(pMeasure->GetChunks())) {
            const std::int64_t x = std::int64_t(pChunk->GetAbsoluteX()) + nOffset;
            if (!inRange(x))
                continue;
            if (pChunk->GetTag() == tagRubato) {
                pChunk->Delete(m_pTransaction);
                bChanged = true;
            } else if (pChunk->GetTag() == tagEvent) {
                events.push_back(pChunk);
            }
        }
        for (CMeasureChunk* pEvent : events) {
            if (CTempoRubatoChunk* pMark = InsertTempoRubato(m_pTransaction, pMeasure, pEvent->GetPosition(),
                                                             NewObjectId(), static_cast<float>(nValue))) {
                if (pMark->IsHidden())
                    pMark->ChangeVisibility(m_pTransaction, false);
                bChanged = true;
            }
        }
    }
    if (bChanged) {
        // The row's rectangles and tempo lane are built again on next use.
        pRow->ReleaseHitRects(false);
        pRow->ReleaseTempoRects();
    }
    return bChanged;
}

} // namespace bv
