// Score-wide edits of the editing context: the score header, Format Score
// behind a progress dialog, the automatic drum track, the page setup and the
// percussion map.
#include "ScoreEditingContext.h"

#include "ScoreEditDialogs.h"

#include "Score/Model/EditTransaction.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PageFormat.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Part.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "IO/DocumentProperties.h"
#include "Score/Model/ScoreServices.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/StructureOperations.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"
#include "WinApi/WindowFunctions.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace bv {

namespace editingheader_detail {

constexpr int kUndoChangeHeader = 44103;
constexpr int kUndoStaffProperties = 44151;
constexpr int kUndoDrumTrack = 44156;
constexpr int kUndoPageSettings = 44135;
constexpr int kUndoFormatScore = 44166;
constexpr UINT kStringPleaseWait = 268;
constexpr UINT kLabelInches = 52000;
constexpr UINT kLabelCentimetres = 52001;
constexpr INT_PTR kAnswerSwitchDialogs = 10;
constexpr INT_PTR kAnswerApplyAndStay = 20900;
constexpr INT_PTR kAnswerNewPatternDocument = 2125;
constexpr INT_PTR kAnswerNewDocument = 2126;

// Score units per unit of measurement: 3600 a centimetre, 9144 an inch.
double unitFactor()
{
    return UsesMetricUnits() ? 3600.0 : 9144.0;
}

// Lengths typed in the unit go back truncated.
std::int32_t toScoreUnits(double dValue, double dFactor)
{
    const double d = std::trunc(dValue * dFactor);
    return static_cast<std::int32_t>(std::clamp(d, -2147483647.0, 2147483647.0));
}

// Shown in the unit, rounded to three decimals.
double toUnit(std::int32_t nValue, double dFactor)
{
    return std::trunc(nValue / dFactor * 1000 + 0.5) / 1000;
}

// Largest usable page over the score: the percent that brings it down to
// 91,440 x 68,400 units; 100 without a usable page.
int optimalPercent(const CScore& score)
{
    std::int64_t w = 0;
    std::int64_t h = 0;
    for (int p = 0; p < score.GetPartCount(); ++p) {
        CPart* pPart = score.GetPart(p);
        for (int i = 0; pPart && i < pPart->GetPageCount(); ++i) {
            w = std::max<std::int64_t>(w, pPart->GetPage(i)->GetUsableWidth());
            h = std::max<std::int64_t>(h, pPart->GetPage(i)->GetUsableHeight());
        }
    }
    if (w <= 0 || h <= 0)
        return 100;
    return static_cast<int>(std::min<std::int64_t>(9144000 / h, 6840000 / w));
}

// The largest magnitude that scaling the score multiplies.
std::int64_t largestScaledLength(const CScore& score)
{
    std::int64_t nLargest = 0;
    const auto take = [&nLargest](std::int64_t v) { nLargest = std::max(nLargest, v < 0 ? -v : v); };
    for (int p = 0; p < score.GetPartCount(); ++p) {
        CPart* pPart = score.GetPart(p);
        CSystemManager* pGrid = pPart ? pPart->GetManager() : nullptr;
        for (CSystem* pBar : pGrid ? pGrid->GetSystems() : std::vector<CSystem*>()) {
            for (int nKind = SYSPARAM_LINE_MARGIN; nKind <= SYSPARAM_SPACE_ABOVE; ++nKind)
                take(pBar->GetParam(nKind));
            take(pBar->GetNominalWidth());
            for (int s = 0; s < pBar->GetMeasureCount(); ++s)
                if (CMeasure* pMeasure = pBar->GetMeasure(s))
                    for (int nKind : {MEASUREPARAM_SPACE_ABOVE, MEASUREPARAM_SPACE_BELOW, MEASUREPARAM_STAFF_SPACE})
                        take(pMeasure->GetParam(nKind));
        }
        if (const PageFormatList* pFormats = pPart ? pPart->GetPageFormatList() : nullptr) {
            std::vector<PageFormat> formats;
            for (int i = 0; i < PageFormatList::kTemplateCount; ++i)
                formats.push_back(pFormats->GetTemplate(i));
            for (int i = 0; i < pFormats->GetRecognizedCount(); ++i)
                formats.push_back(pFormats->GetRecognized(i));
            for (const PageFormat& f : formats)
                for (std::int32_t v : {f.width, f.height, f.topMargin, f.bottomMargin, f.leftMargin, f.rightMargin,
                                       f.topAdjustment, f.bottomAdjustment, f.leftAdjustment, f.rightAdjustment})
                    take(v);
        }
    }
    return nLargest;
}

CString loadString(UINT nId)
{
    CString str;
    str.LoadString(nId);
    return str;
}

} // namespace editingheader_detail

using namespace editingheader_detail;

CString FormatPointerPosition(int x, int y, int nUnit)
{
    CString strText;
    if (nUnit == 1)
        strText.Format(" %.1lf,%.1lf cm", std::fabs(x / 3600.0), std::fabs(y / 3600.0));
    else if (nUnit == 0)
        strText.Format(" %.2lf,%.2lf inches", std::fabs(x / 9144.0), std::fabs(y / 9144.0));
    return strText;
}

// ---------------------------------------------------------------------------
// Score header

void ScoreEditingContext::EditScoreHeader()
{
    if (!EnsureCursor() || !m_pPart || !m_pTransaction)
        return;
    HeaderDialogValues values;
    values.strTitle = m_pScore->GetTitle();
    values.strComposer = m_pScore->GetSubtitle();
    values.strPartName = m_pPart->GetOwnName();
    values.nHeading0 = m_pPart->GetParam(PARTPARAM_HEADING0);
    values.nHeading1 = m_pPart->GetParam(PARTPARAM_HEADING1);
    if (const IScoreTextStyles* pStyles = m_pScore->GetTextStyles())
        values.styles = pStyles->Clone();
    if (GetScoreEditDialogs().header(values) == IDOK) {
        EditTransaction& t = *m_pTransaction;
        t.Begin(kUndoChangeHeader);
        t.Perform(new COpScoreTitleComposer(m_pScore, values.strTitle, values.strComposer));
        t.Perform(new COpPartName(m_pPart, values.strPartName));
        m_pPart->SetParam(&t, PARTPARAM_HEADING1, values.nHeading1);
        m_pPart->SetParam(&t, PARTPARAM_HEADING0, values.nHeading0);
        if (values.styles)
            t.Perform(new COpScoreTextStylesChange(m_pScore, values.styles.get()));
        if (m_pView)
            m_pView->RedrawChanged();
        t.End();
    }
    m_pPart->Repaginate();
    EnsureCursor();
}

// ---------------------------------------------------------------------------
// Format Score

INT_PTR ScoreEditingContext::FormatScore(bool bDirect)
{
    if (!EnsureCursor() || !m_pPart || !m_pLine || !m_pRow || !m_pTransaction)
        return IDCANCEL;
    const double f = unitFactor();
    FormatDialogValues values;
    values.nUnitLabelId = f == 3600.0 ? kLabelCentimetres : kLabelInches;
    values.nBarsPerLine = m_pLine->GetSystemCount();
    CSystemManager* pGrid = m_pPart->GetManager();
    CSystem* pFirst = pGrid && pGrid->GetSystemCount() > 0 ? pGrid->GetSystem(0) : nullptr;
    values.dIndent = pFirst ? toUnit(pFirst->GetParam(SYSPARAM_LEFT_INDENT), f) : 0;
    values.dLineSpacing = m_pLine->FirstSystem() ? toUnit(m_pLine->FirstSystem()->GetParam(SYSPARAM_LINE_MARGIN), f) : 0;
    values.dAbove = toUnit(m_pRow->GetGapAbove(), f);
    values.dBelow = toUnit(m_pRow->GetGapBelow(), f);
    values.nOptimalPercent = optimalPercent(*m_pScore);
    values.nLargestLength = largestScaledLength(*m_pScore);
    INT_PTR nAnswer = IDOK;
    if (bDirect) {
        // Fit to page: only the scale, at the optimal percent.
        values.bTextScale = true;
        values.nTextScale = values.nOptimalPercent;
    } else {
        nAnswer = GetScoreEditDialogs().format(values);
        if (nAnswer == IDCANCEL)
            return nAnswer;
        if (nAnswer == kAnswerSwitchDialogs) {
            if (m_pView)
                m_pView->SwitchLayoutDialogs();
            return nAnswer;
        }
    }
    CPart* pPart = m_pPart;
    RunProgressJob(loadString(kUndoFormatScore), [&](IScoreProgress* pProgress) {
        EditTransaction& t = *m_pTransaction;
        t.Begin(kUndoFormatScore);
        if (pProgress)
            pProgress->BeginSubRange(5);
        const auto step = [pProgress] {
            if (pProgress)
                pProgress->Step(1);
        };
        if (values.bIndent)
            pPart->SetFirstIndent(&t, toScoreUnits(values.dIndent, f));
        step();
        if (values.bBarsPerLine && pGrid)
            pPart->SetBarsPerLine(&t, 0, pGrid->GetSystemCount() - 1, std::max(values.nBarsPerLine, 1));
        step();
        if (values.bSpacing)
            pPart->SetBarLayout(&t, toScoreUnits(values.dLineSpacing, f), toScoreUnits(values.dAbove, f),
                                toScoreUnits(values.dBelow, f));
        step();
        if (values.bTextScale)
            m_pScore->ScaleTextStyles(&t, std::max(values.nTextScale, 10));
        step();
        if (values.bRespace)
            pPart->AutoSpaceAll(&t);
        step();
        if (m_pScore->GetParam(0) != 0)
            m_pScore->SetParam(&t, 0, 0);
        if (pProgress)
            pProgress->EndSubRange();
        t.End();
        return true;
    });
    pPart->Repaginate();
    EnsureCursor();
    return nAnswer;
}

// ---------------------------------------------------------------------------
// Automatic drum track

void ScoreEditingContext::EditDrumTrack()
{
    if (!m_pScore || !m_pTransaction)
        return;
    DrumTrackDialogValues values;
    values.pScore = m_pScore;
    values.definition = m_pScore->GetDrumTrackStyles();
    values.nStyleId = COpScoreDrumTrack::StyleId(m_pScore->GetCurrentPart());
    const ScoreEditDialogs& dialogs = GetScoreEditDialogs();
    const INT_PTR nAnswer = dialogs.drumTrack(values);
    if (nAnswer == IDOK) {
        m_pTransaction->Begin(kUndoDrumTrack);
        m_pTransaction->Perform(new COpScoreDrumTrack(m_pScore, values.definition,
                                                      COpScoreDrumTrack::FindStyle(m_pScore, values.nStyleId)));
        m_pTransaction->End();
    } else if (nAnswer == kAnswerNewPatternDocument || nAnswer == kAnswerNewDocument) {
        dialogs.drumPatternDocument(nAnswer, values);
    }
}

// ---------------------------------------------------------------------------
// Page setup and percussion map

bool ScoreEditingContext::EditPageSetup(bool bQuiet)
{
    if (!EnsureCursor() || !m_pPart || !m_pPart->GetPageFormatList() || !m_pTransaction)
        return true;
    PageSetupDialogValues values;
    values.formats = m_pPart->GetPageFormatList()->Clone();
    values.nPageCount = m_pPart->GetPageCount();
    values.nPartCount = m_pScore->GetPartCount();
    values.bQuiet = bQuiet;
    const INT_PTR nAnswer = GetScoreEditDialogs().pageSetup(values);
    if (nAnswer == kAnswerSwitchDialogs) {
        if (m_pView)
            m_pView->SwitchLayoutDialogs();
        return true;
    }
    if ((nAnswer != IDOK && nAnswer != kAnswerApplyAndStay) || !values.formats)
        return true;
    IPropertiesOwner* pDoc = m_pScore->GetDocumentProperties();
    const bool bKeepLines = pDoc && pDoc->GetOptionBool(docprop::kMinimizeReformatting);
    CPart* pPart = m_pPart;
    m_pTransaction->Begin(kUndoPageSettings);
    RunProgressJob(loadString(kStringPleaseWait), [&](IScoreProgress* pProgress) {
        if (pProgress)
            pProgress->BeginSubRange(1);
        if (values.bAllParts)
            m_pScore->ApplyPageTemplates(m_pTransaction, *values.formats, bKeepLines, pProgress);
        else
            pPart->ApplyPageTemplates(m_pTransaction, *values.formats, bKeepLines, pProgress);
        if (pProgress)
            pProgress->EndSubRange();
        return true;
    });
    if (m_pScore->GetParam(0) != 0)
        m_pScore->SetParam(m_pTransaction, 0, 0);
    m_pTransaction->End();
    m_pScore->Repaginate(nullptr);
    EnsureCursor();
    return nAnswer != kAnswerApplyAndStay;
}

void ScoreEditingContext::EditDrumSet()
{
    if (!EnsureCursor() || !m_pScore || !m_pTransaction)
        return;
    // Every percussion staff of the score, part by part, with its part.
    std::vector<std::pair<CPart*, CStaff*>> percussion;
    for (int p = 0; p < m_pScore->GetPartCount(); ++p) {
        CPart* pPart = m_pScore->GetPart(p);
        CSystemManager* pGrid = pPart ? pPart->GetManager() : nullptr;
        for (CStaff* pStaff : pGrid ? pGrid->GetStaves() : std::vector<CStaff*>())
            if (pStaff && pStaff->IsPercussion())
                percussion.emplace_back(pPart, pStaff);
    }
    if (percussion.empty())
        return;
    CStaff* pOpened = percussion.front().second;
    DrumSetDialogValues values;
    values.drums = pOpened->GetDrumSets();
    // The opened staff's line settings; a staff with a hidden line counts one less.
    std::array<std::int32_t, 3> lines{5, 0, 0};
    if (CMeasure* pFirst = pOpened->GetFirstMeasure()) {
        lines = {pFirst->GetParam(MEASUREPARAM_LINE_COUNT), pFirst->GetParam(MEASUREPARAM_FIRST_LINE),
                 pFirst->GetParam(MEASUREPARAM_HIDDEN_LINES)};
        values.nLines = lines[0] - (lines[2] != 0 ? 1 : 0);
    }
    if (GetScoreEditDialogs().drumSet(values) != IDOK)
        return;
    RunProgressJob(loadString(kStringPleaseWait), [&](IScoreProgress* pProgress) {
        if (pProgress)
            pProgress->BeginSubRange(static_cast<int>(percussion.size()));
        for (const auto& [pPart, pStaff] : percussion) {
            EditTransaction& t = *m_pTransaction;
            t.Begin(kUndoStaffProperties);
            CMeasure* pFirst = pStaff->GetFirstMeasure();
            if (pFirst && pStaff != pOpened && pFirst->GetParam(MEASUREPARAM_LINE_COUNT) != lines[0])
                pStaff->SetStaffLines(&t, 0, pStaff->GetMeasureCount() - 1, lines[0], lines[1], lines[2]);
            pStaff->ChangeDrumSet(&t, values.drums);
            for (int m = 0; m < pStaff->GetMeasureCount(); ++m)
                if (CMeasure* pMeasure = pStaff->GetMeasure(m))
                    pMeasure->UpdateLayout(false);
            pPart->Repaginate();
            EnsureCursor();
            t.End();
            if (pProgress)
                pProgress->Step(1);
        }
        if (pProgress)
            pProgress->EndSubRange();
        return true;
    });
}

} // namespace bv
