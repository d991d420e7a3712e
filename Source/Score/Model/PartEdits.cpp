// Whole-part edit sequences of a part: deleting it, building it from a
// system template, applying page templates with the lines kept, bars per
// line, unifying and the clean-up after recognition.
#include "Score/Model/Part.h"

#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/SignatureOperations.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/LineSnapshot.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreServices.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StructureOperations.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace bv {

namespace partedits {

constexpr int kUnitsPerPoint = 127;
constexpr std::int32_t kFirstLeftIndent = 6705;
constexpr std::int32_t kNamesOffset = -4572;
constexpr std::int32_t kWideBar = 0x19999999;
constexpr int kTemplateKindPiano = 1;
// Despite the name, this kind still gets clefs when clefFlag is set: ApplyTemplateClefsAndKeys
// makes them all treble and leaves out the key signatures.
constexpr int kTemplateKindNoClefs = 13;
constexpr int kUndoUnifyScore = 44157;
constexpr UINT kStringPartName = 63524;
constexpr UINT kStringPartShortName = 63525;
constexpr int kTablatureTemplateSixLines = 9;
constexpr int kTablatureTemplateOther = 13;

// Instrument templates of the regular staves of a recognised part: option
// id and default, by the number of regular staves (1 to 4).
struct RecognitionTemplateOption
{
    UINT option;
    int defaultIndex;
};
// Row n - 1 holds the n entries for a part with n regular staves, in staff order. From the second
// row on, the last two defaults are 0 and 1, the neighbouring indexes PairPianoStaves tests for.
const std::vector<std::vector<RecognitionTemplateOption>>& RecognitionTemplates()
{
    static const std::vector<std::vector<RecognitionTemplateOption>> table = {
        {{1872, 9}},
        {{1873, 0}, {1874, 1}},
        {{1875, 24}, {1876, 0}, {1877, 1}},
        {{1878, 66}, {1879, 67}, {1880, 0}, {1881, 1}},
    };
    return table;
}

// Neither index is checked here: nRegularStaves must be 1 to 4 and nIndex below it, which
// CompleteRecognition ensures. For three staves and index 0 the entry is option 1875 with default
// 24.
int RecognitionTemplate(int nRegularStaves, int nIndex)
{
    const auto& table = RecognitionTemplates();
    const RecognitionTemplateOption& entry =
        table[static_cast<std::size_t>(nRegularStaves - 1)][static_cast<std::size_t>(nIndex)];
    IPropertiesOwner* pApp = GetGlobalApp();
    if (!pApp)
        return entry.defaultIndex;
    // An option the application has not registered reads as -1.
    const int nValue = pApp->GetOptionInt(entry.option);
    // 0 is a valid template index, so only a negative value falls back to the default.
    return nValue >= 0 ? nValue : entry.defaultIndex;
}

// The transaction's counter goes first and the manager's is used only without a transaction; with
// neither the id is 0.
std::uint32_t NewId(EditTransaction* pTransaction, CSystemManager* pManager)
{
    if (pTransaction)
        return pTransaction->NewObjectId();
    return pManager ? pManager->NewId() : 0;
}

// Wraps a progress pointer that may be null, turning the calls into no-ops then, so the edit
// sequences need no checks of their own. Each Begin needs its End, since it opens a sub-range in
// the caller's progress.
struct Steps
{
    IScoreProgress* pProgress;
    void Begin(int n) const
    {
        if (pProgress)
            pProgress->BeginSubRange(n);
    }
    void Step() const
    {
        if (pProgress)
            pProgress->Step(1);
    }
    void End() const
    {
        if (pProgress)
            pProgress->EndSubRange();
    }
};

} // namespace partedits

// --- LineSnapshot ----------------------------------------------------------------------------

LineSnapshot::LineSnapshot(CPart* pPart, IScoreProgress* pProgress) : m_pPart(pPart), m_pProgress(pProgress) {}

// Records, line by line across the pages, the content width of the line and the justified width of
// its bars. Restore uses the proportions, so this has to run before the change that alters the
// lines.
void LineSnapshot::Take(bool bRelayout)
{
    m_lines.clear();
    if (!m_pPart)
        return;
    // Brings the layout up to date first, as the widths are read from it and not from the bars'
    // nominal values.
    if (bRelayout)
        m_pPart->Layout(false);
    for (const PageLayout* pPage : m_pPart->GetPages()) {
        for (const SystemLayout* pLine : pPage->GetLines()) {
            Line line;
            line.width = pLine->GetContentWidth();
            for (int i = 0; i < pLine->GetSystemCount(); ++i) {
                const CSystem* pBar = pLine->GetSystem(i);
                // A missing bar is stored as 0 and not left out, because Restore finds bars by
                // counting these entries.
                line.barWidths.push_back(pBar ? pBar->GetJustifiedWidth() : 0);
            }
            m_lines.push_back(std::move(line));
        }
    }
}

// Gives the bars their recorded share of the line's present width. A line once 10000 wide with
// bars of 4000 and 6000, now 8000 wide, has factor 0.8 and its bars become 3200 and 4800. Bars are
// found by running index, so their number and order must be the same as when Take ran.
void LineSnapshot::Restore(EditTransaction* pTransaction)
{
    CSystemManager* pManager = m_pPart ? m_pPart->GetManager() : nullptr;
    if (!pManager)
        return;
    const partedits::Steps steps{m_pProgress};
    steps.Begin(GetLineCount());
    int nBar = 0;
    for (const Line& line : m_lines) {
        // Laid out again for each line: the widths set for the previous line can move the bars
        // after it, and the lookup below needs the line where this bar stands now.
        m_pPart->Layout(false);
        const SystemLayout* pNow = m_pPart->FindLineOfSystem(pManager->GetSystem(nBar));
        // If the bar is in no line, the recorded width stands in and the factor becomes 1, so the
        // old widths return unscaled. A recorded width of 0 also gives 1, which avoids the
        // division.
        const double dWidth = pNow ? pNow->GetContentWidth() : line.width;
        const double dFactor = line.width != 0 ? dWidth / line.width : 1.0;
        for (std::size_t k = 0; k < line.barWidths.size(); ++k) {
            if (CSystem* pBar = pManager->GetSystem(nBar + static_cast<int>(k)))
                pBar->SetWidthUndoable(pTransaction, static_cast<std::int32_t>(dFactor * line.barWidths[k]));
        }
        steps.Step();
        // Advances by the recorded count, even where a bar was missing, to keep the index in step
        // with the next recorded line.
        nBar += static_cast<int>(line.barWidths.size());
    }
    steps.End();
}

// --- lines of the layout ----------------------------------------------------------------------

SystemLayout* CPart::FindLineOfSystem(const CSystem* pBar) const
{
    // A linear search by pointer through the current layout; null means no bar was given or the
    // bar stands in no line. Callers here look the line up anew after each Layout or Repaginate
    // and don't hold on to it.
    if (!pBar)
        return nullptr;
    for (const PageLayout* pPage : m_pages) {
        for (SystemLayout* pLine : pPage->GetLines()) {
            for (int i = 0; i < pLine->GetSystemCount(); ++i) {
                if (pLine->GetSystem(i) == pBar)
                    return pLine;
            }
        }
    }
    return nullptr;
}

// Tests the number against the begin barlines of the line's first and last bar, both ends
// included: a line with bars 5 to 8 answers for 5, 6, 7 and 8. Lines lacking either barline are
// passed over, and the first match wins.
SystemLayout* CPart::FindLineByBarNumber(int nNumber) const
{
    for (const PageLayout* pPage : m_pages) {
        for (SystemLayout* pLine : pPage->GetLines()) {
            const CSystem* pFirst = pLine->FirstSystem();
            const CSystem* pLast = pLine->LastSystem();
            const CBarlineChunk* pBegin = pFirst ? pFirst->GetBeginBarline() : nullptr;
            const CBarlineChunk* pEnd = pLast ? pLast->GetBeginBarline() : nullptr;
            if (pBegin && pEnd && pBegin->GetBarNumber() <= nNumber && pEnd->GetBarNumber() >= nNumber)
                return pLine;
        }
    }
    return nullptr;
}

// --- deleting and building --------------------------------------------------------------------

void CPart::Delete(EditTransaction* pTransaction)
{
    // The transaction is required even when it isn't recording, since it decides between undoable
    // operations and direct changes and is ended here.
    if (!pTransaction || !m_pManager || !m_pScore)
        return;
    m_pManager->DeleteAllButOne(pTransaction);
    if (pTransaction->IsRecording()) {
        LineSnapshot snapshot(this, nullptr);
        if (const PageFormatList* pFormats = GetPageFormatList()) {
            // The operation is handed a copy, not a pointer into the part it is about to change.
            const PageFormatList own(*pFormats);
            pTransaction->Perform(new COpPartPageTemplates(this, &own));
        }
        pTransaction->Perform(new COpPartName(this, CString()));
    } else {
        ApplyName(CString());
    }
    SetParam(pTransaction, PARTPARAM_HEADING1, 0);
    SetParam(pTransaction, PARTPARAM_HEADING0, 0);
    // Comes after the other changes because it takes the part out of the score; the steps above
    // still need the part in place.
    if (pTransaction->IsRecording())
        pTransaction->Perform(new COpPartDel(this));
    else
        m_pScore->DeletePartAt(m_pScore->IndexOfPart(this));
    // The part may be gone: nothing of it is touched after this.
    pTransaction->End();
}

// Builds the part in a fixed order: bars, then staves with measures for those bars, then
// signatures and clefs in the first measures, then the page set-up. Bar widths come last, since
// SetBarsPerLine derives them from the lines of the finished layout. A non-null pScore replaces
// the part's score; the page format argument is not used.
void CPart::ApplySystemTemplate(CScore* pScore, EditTransaction* pTransaction, const PageFormat&,
                                const SystemTemplate& systemTemplate, const std::vector<SystemTemplateStaff>& staves,
                                const PageFormatList& setup)
{
    if (!m_pManager)
        return;
    if (pScore)
        m_pScore = pScore;
    // 1. Heading.
    SetParam(pTransaction, PARTPARAM_HEADING0, systemTemplate.heading0 != 0 ? 1 : 0);
    SetParam(pTransaction, PARTPARAM_HEADING1, systemTemplate.heading1 != 0 ? 1 : 0);
    SetName(pTransaction, systemTemplate.name);

    // 2. Bars with their line parameters.
    const std::int32_t nLineMargin =
        (systemTemplate.systemGap - systemTemplate.staffGap) * partedits::kUnitsPerPoint / 2;
    // Negative counts are treated as 0. Three lines of four bars give 12 bars, of which only 11
    // are added, because the first round reuses the bar the manager already has.
    const int nBars = std::max(systemTemplate.lineCount, 0) * std::max(systemTemplate.barsPerLine, 0);
    for (int i = 0; i < nBars; ++i) {
        CSystem* pBar = i == 0 ? m_pManager->GetFirstSystem() : m_pManager->AddSystem(pTransaction, 1, true);
        if (!pBar)
            continue;
        pBar->ChangeParam(pTransaction, SYSPARAM_LEFT_INDENT, i == 0 ? partedits::kFirstLeftIndent : 0);
        pBar->ChangeParam(pTransaction, SYSPARAM_NAMES_OFFSET, partedits::kNamesOffset);
        // The margin is half the difference of the two template gaps in layout units: gaps of 100
        // and 60 give 40 * 127 / 2 = 2540.
        pBar->ChangeParam(pTransaction, SYSPARAM_LINE_MARGIN, nLineMargin);
    }

    // 3. Staves.
    const int nStaves = std::clamp(systemTemplate.staffCount, 0, kSystemTemplateMaxStaves);
    for (int j = 0; j < nStaves; ++j) {
        // The first staff is expected to exist, so only the later ones are inserted. The largest
        // int is passed as the position, and the staff is then read back at index j.
        if (j > 0)
            m_pManager->InsertStaffUndoable(pTransaction, OSSIA_NONE, 0x7FFFFFFF);
        CStaff* pStaff = m_pManager->GetStaff(j);
        if (!pStaff)
            continue;
        // Has to precede the loop below, which shows only the measures the staff already has.
        m_pManager->CreateMissingMeasures(j, pTransaction, m_pManager->GetIdCounter());
        for (int m = 0; m < pStaff->GetMeasureCount(); ++m) {
            if (CMeasure* pMeasure = pStaff->GetMeasure(m))
                pMeasure->SetShown(pTransaction, true);
        }
        // A template listing fewer entries than its staff count leaves the remaining staves with a
        // default entry.
        const SystemTemplateStaff entry =
            static_cast<std::size_t>(j) < staves.size() ? staves[static_cast<std::size_t>(j)] : SystemTemplateStaff();
        pStaff->SetBracketing(pTransaction, entry.bracketFlags);
        pStaff->ApplyTemplate(pTransaction, entry.instrumentTemplate);
    }

    // 4. The time signature of the first bar.
    if (CSystem* pFirst = m_pManager->GetFirstSystem()) {
        const std::uint32_t nId = partedits::NewId(pTransaction, m_pManager.get());
        // Inserted before it is changed, because the next call reads the signature back from the
        // bar.
        InsertTimeSignature(pTransaction, pFirst, nId);
        ChangeTimeSignature(pTransaction, pFirst->GetTimeSignature(), 4, 0, true);
    }

    // 5. Clefs, keys and spacings.
    ApplyTemplateClefsAndKeys(pTransaction, systemTemplate);

    // 6. The page set-up.
    if (pTransaction && pTransaction->IsRecording()) {
        LineSnapshot snapshot(this, nullptr);
        pTransaction->Perform(new COpPartPageTemplates(this, &setup));
    }
    // Lays the pages out with the new set-up, so that SetBarsPerLine divides the right line
    // widths.
    Repaginate();

    // 7. Bars per line.
    SetBarsPerLine(pTransaction, 0, m_pManager->GetSystemCount() - 1, std::max(systemTemplate.barsPerLine, 1));

    // 8. The two staves of a piano.
    if (systemTemplate.kind == partedits::kTemplateKindPiano && m_pManager->CountRegularStaves() == 2)
        m_pManager->SetPianoPan(pTransaction, m_pManager->GetRegularStaff(1), m_pManager->GetRegularStaff(0));
}

void CPart::ApplyTemplateClefsAndKeys(EditTransaction* pTransaction, const SystemTemplate& systemTemplate)
{
    if (!m_pManager)
        return;
    // Tenths become layout units: a staffGap of 60 is halved to 30, makes 3 after the division and
    // 3 * 127 = 381. The line spacing isn't halved, so 80 gives 8 * 127 = 1016.
    const auto nSpace = static_cast<std::int32_t>(systemTemplate.staffGap * 0.5 / 10.0 * partedits::kUnitsPerPoint);
    const auto nLineSpacing = static_cast<std::int32_t>(systemTemplate.lineSpacing / 10.0 * partedits::kUnitsPerPoint);
    const bool bNoKeys = systemTemplate.kind == partedits::kTemplateKindNoClefs;
    for (int k = 0; k < m_pManager->GetStaffCount(); ++k) {
        CStaff* pStaff = m_pManager->GetStaff(k);
        if (!pStaff)
            continue;
        pStaff->SetMeasureParam0(nSpace);
        pStaff->SetMeasureParam1(nSpace);
        pStaff->SetMeasureParam2(nLineSpacing);
        CMeasure* pFirst = pStaff->GetFirstMeasure();
        // The clef flag governs the keys as well: when it is 0 the staff gets neither.
        if (systemTemplate.clefFlag != 0 && pFirst) {
            // Staves beyond the template's last slot share the clef and key of that slot.
            const std::size_t nSlot = static_cast<std::size_t>(std::min(k, kSystemTemplateMaxStaves - 1));
            const int nClef = bNoKeys ? kClefTreble : systemTemplate.clefs[nSlot];
            if (CClefChunk* pClef = InsertClef(pTransaction, pFirst, 0, partedits::NewId(pTransaction, m_pManager.get())))
                pClef->ChangeClef(pTransaction, nClef);
            if (!bNoKeys) {
                const int nKey = systemTemplate.keys[nSlot];
                CKeySignatureChunk* pKey =
                    InsertKeySignature(pTransaction, partedits::NewId(pTransaction, m_pManager.get()), pFirst);
                // The sign of the template's key selects the kind and the magnitude the count: -3
                // becomes three flats, 2 becomes two sharps, and 0 goes in as zero flats.
                if (pKey)
                    pKey->ChangeKey(pTransaction, nKey < 0 ? -nKey : nKey, nKey <= 0 ? kKeyFlats : kKeySharps, true);
            }
        }
        // Called for staves without a clef too, once their parameters and signatures are in place.
        pStaff->AfterLoad();
    }
}

// Replaces the page formats and, with bKeepLines, fits the old bars back into the new line widths.
// The formats change only through an operation, so a recording transaction is needed for them to
// take effect.
void CPart::ApplyPageTemplates(EditTransaction* pTransaction, const PageFormatList& setup, bool bKeepLines,
                               IScoreProgress* pProgress)
{
    const partedits::Steps steps{pProgress};
    LineSnapshot snapshot(this, pProgress);
    steps.Begin(3);
    // Must come before the operation; afterwards the layout would already show the new lines, and
    // the old proportions would be lost.
    if (bKeepLines)
        snapshot.Take(true);
    steps.Step();
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpPartPageTemplates(this, &setup));
    steps.Step();
    // Opens its own sub-range with one step per line, nested in the three steps counted here.
    if (bKeepLines)
        snapshot.Restore(pTransaction);
    steps.Step();
    steps.End();
}

// Works forward in groups of nCount bars: each group gets equal shares of its line's content
// width, then the pages are laid out again before the next group is looked up. A width of 12000
// with four bars gives 3000 each.
void CPart::SetBarsPerLine(EditTransaction* pTransaction, int nFirst, int nLast, int nCount)
{
    if (!m_pManager)
        return;
    // Only decides whether another group starts. With nLast 5 and four bars per line, the group
    // starting at bar 4 still sets bars 4 to 7.
    nLast = std::min(nLast, m_pManager->GetSystemCount() - 1);
    const int n = std::max(nCount, 1);
    int c = std::max(nFirst, 0);
    while (c <= nLast) {
        SystemLayout* pLine = FindLineOfSystem(m_pManager->GetSystem(c));
        if (!pLine)
            break;
        // Integer division drops the remainder, so the group's total cannot exceed the line's
        // width.
        const std::int32_t nWidth = pLine->GetContentWidth() / n;
        // Widths are set from the first bar of the line holding bar c, which is bar c itself only
        // when that bar opens the line.
        CSystem* pBar = pLine->FirstSystem();
        // Stops early when the bars run out; a short last line keeps the same share per bar and is
        // not widened here.
        for (int i = 0; i < n && pBar; ++i) {
            pBar->SetWidthUndoable(pTransaction, nWidth);
            pBar = pBar->GetNext();
        }
        // Moves the bars behind the group into their new lines, so the next round measures the
        // line where bar c + n now stands.
        Repaginate();
        c += n;
    }
}

// Measures each new line with a single oversized bar, then shrinks that bar to its share and adds
// the rest at the same width. If the lone bar is justified to 12000 and four bars are wanted, it
// becomes 3000 and three more of 3000 follow.
void CPart::AppendLines(EditTransaction* pTransaction, int nLineCount, int nBarsPerLine)
{
    if (!m_pManager)
        return;
    // A bar this wide fills a line by itself and is justified to its width.
    constexpr std::int32_t kFullLineWidth = 0x19999999;
    // Fetched before anything is added, so the new bars copy the settings of the old last bar and
    // not of each other.
    CSystem* pModel = m_pManager->GetLastSystem();
    auto addBar = [this, pTransaction, pModel](std::int32_t nWidth, bool bShow) {
        CSystem* pBar = m_pManager->AddSystem(pTransaction, m_pManager->GetSystemCount(), false);
        if (!pBar)
            return pBar;
        pBar->SetWidthUndoable(pTransaction, nWidth);
        if (bShow)
            pBar->ShowRegularMeasures(pTransaction);
        if (pModel)
            pModel->CopyBarSettingsTo(pBar, pTransaction, true, false);
        return pBar;
    };
    for (int nLine = 0; nLine < nLineCount; ++nLine) {
        CSystem* pBar = addBar(kFullLineWidth, true);
        if (!pBar)
            break;
        // The justified width is known only after the oversized bar has been laid out.
        Repaginate();
        const std::int32_t nWidth = pBar->GetJustifiedWidth() / std::max(nBarsPerLine, 1);
        // Done before the others are added, since at full width the first bar would leave them no
        // room on its line.
        pBar->SetWidthUndoable(pTransaction, nWidth);
        for (int i = 1; i < nBarsPerLine; ++i)
            addBar(nWidth, false);
    }
    // The bars of the last line were added after the last layout, so they need one more.
    Repaginate();
}

// The indent belongs to the first bar alone. The others are set to 0, which clears any left indent
// set on a later line, and right indents are cleared on all bars.
void CPart::SetFirstIndent(EditTransaction* pTransaction, std::int32_t nValue)
{
    if (!m_pManager)
        return;
    for (CSystem* pBar : m_pManager->GetSystems()) {
        pBar->ChangeParam(pTransaction, SYSPARAM_LEFT_INDENT, pBar == m_pManager->GetFirstSystem() ? nValue : 0);
        pBar->ChangeParam(pTransaction, SYSPARAM_RIGHT_INDENT, 0);
    }
}

void CPart::SetBarLayout(EditTransaction* pTransaction, std::int32_t nValue, std::int32_t nAbove, std::int32_t nBelow)
{
    if (!m_pManager)
        return;
    for (CSystem* pBar : m_pManager->GetSystems()) {
        pBar->ChangeParam(pTransaction, SYSPARAM_LINE_MARGIN, nValue);
        for (int s = 0; s < pBar->GetMeasureCount(); ++s) {
            // SetLayoutValues takes the three values together, so the staff space is read and
            // passed back unchanged. SetMeasureLayout does the reverse, changing the staff space
            // and keeping the spaces above and below.
            if (CMeasure* pMeasure = pBar->GetMeasure(s))
                pMeasure->SetLayoutValues(pTransaction, nAbove, nBelow, pMeasure->GetParam(MEASUREPARAM_STAFF_SPACE));
        }
    }
}

void CPart::SetMeasureLayout(EditTransaction* pTransaction, std::int32_t nStaffSpace)
{
    if (!m_pManager)
        return;
    for (CSystem* pBar : m_pManager->GetSystems()) {
        for (int s = 0; s < pBar->GetMeasureCount(); ++s) {
            if (CMeasure* pMeasure = pBar->GetMeasure(s))
                pMeasure->SetLayoutValues(pTransaction, pMeasure->GetParam(MEASUREPARAM_SPACE_ABOVE),
                                          pMeasure->GetParam(MEASUREPARAM_SPACE_BELOW), nStaffSpace);
        }
    }
}

// --- unify and recognition --------------------------------------------------------------------

void CPart::Unify(EditTransaction* pTransaction, IScoreProgress* pProgress, const UnifyOptions& options,
                  CSystem* pModelBar)
{
    if (!m_pManager || !pTransaction)
        return;
    const partedits::Steps steps{pProgress};
    // Brackets the whole sequence up to End, so the changes form one transaction and not one for
    // each step.
    pTransaction->Begin(partedits::kUndoUnifyScore);
    // Six steps are counted whatever the options say; a pass that is switched off still makes its
    // step, so the range is filled.
    steps.Begin(6);
    // This and the clef pass below run regardless of the options, which govern only the later
    // ones.
    m_pManager->RemoveRepeatedKeys(pTransaction, nullptr);
    steps.Step();
    m_pManager->RemoveRedundantClefs(pTransaction, nullptr);
    steps.Step();
    if (options.keySignatures != 0) {
        if (options.keysPerStaff != 0)
            m_pManager->ResetStaffKeys(pTransaction);
        else
            m_pManager->UnifyBarKeys(pTransaction);
    }
    steps.Step();
    if (options.timeSignatures != 0)
        m_pManager->UnifyTimeSignatures(pTransaction);
    steps.Step();
    if (options.clefs != 0)
        m_pManager->ResetClefs(pTransaction, options.clefChoice == 1);
    steps.Step();
    if (options.barSettings != 0)
        m_pManager->CopyBarSettings(pTransaction, pModelBar);
    steps.Step();
    steps.End();
    pTransaction->End();
    Repaginate();
}

// Tidies the part after recognition in a transaction of its own: clean the grid, give the staves
// templates or numbered names, merge ossias, then treat the tablature staves. The later steps
// replace some of what the earlier ones set, so the order matters.
void CPart::CompleteRecognition(IScoreProgress* pProgress)
{
    if (!m_pManager)
        return;
    CDocument* pDoc = m_pScore ? m_pScore->GetDocument() : nullptr;
    EditTransaction transaction(pDoc, nullptr, m_pManager->GetIdCounter());
    transaction.SetScore(m_pScore);
    transaction.Begin(0);
    m_pManager->CleanRecognizedGrid(&transaction, pProgress);

    // Counted after the cleaning, since the number selects the row of the template table and the
    // cleaning may alter the staves.
    const int nRegular = m_pManager->CountRegularStaves();
    if (nRegular >= 1 && nRegular <= 4) {
        for (int i = 0; i < nRegular; ++i) {
            if (CStaff* pStaff = m_pManager->GetRegularStaff(i))
                pStaff->ApplyTemplate(&transaction, partedits::RecognitionTemplate(nRegular, i));
        }
        // Needs the templates already applied, because it recognises a pair by their indexes.
        if (nRegular >= 2)
            PairPianoStaves(&transaction);
    } else {
        // Reached with no regular staff or with more than four, where the table has no row. The
        // staves are then numbered from 1 through the two string formats.
        CString strNameFormat;
        CString strShortFormat;
        strNameFormat.LoadString(partedits::kStringPartName);
        strShortFormat.LoadString(partedits::kStringPartShortName);
        for (int i = 0; i < nRegular; ++i) {
            CStaff* pStaff = m_pManager->GetRegularStaff(i);
            if (!pStaff)
                continue;
            CString strName;
            CString strShort;
            strName.Format(strNameFormat, i + 1);
            strShort.Format(strShortFormat, i + 1);
            pStaff->SetNames(&transaction, strName, strShort);
        }
    }
    m_pManager->MergeOssiaPairs();
    // The count is taken anew in each round and not from nRegular, because merging ossia pairs may
    // have changed it.
    for (int i = 0; i < m_pManager->CountRegularStaves(); ++i) {
        CStaff* pStaff = m_pManager->GetRegularStaff(i);
        if (!pStaff || !pStaff->IsTablature())
            continue;
        // Clears names given above, such as the numbered ones, before the tablature template
        // replaces the earlier template.
        pStaff->SetNames(&transaction, CString(), CString());
        CMeasure* pFirst = pStaff->GetFirstMeasure();
        // A staff without a first measure counts as not having six lines and gets the other
        // template.
        const bool bSixLines = pFirst && pFirst->GetParam(MEASUREPARAM_LINE_COUNT) == 6;
        pStaff->ApplyTemplate(&transaction, bSixLines ? partedits::kTablatureTemplateSixLines
                                                      : partedits::kTablatureTemplateOther);
    }
    m_pManager->RelayoutFromFirstVisible(&transaction);
    transaction.End();
}

void CPart::PairPianoStaves(EditTransaction* pTransaction)
{
    if (!m_pManager)
        return;
    const int nRegular = m_pManager->CountRegularStaves();
    // Looks at each pair of neighbours for templates 0 and 1 in that order. With the three-staff
    // defaults 24, 0, 1 the pair at i = 0 fails and the one at i = 1 matches.
    for (int i = 0; i + 1 < nRegular; ++i) {
        CStaff* pUpper = m_pManager->GetRegularStaff(i);
        CStaff* pLower = m_pManager->GetRegularStaff(i + 1);
        if (pUpper && pLower && pUpper->GetTemplateIndex() == 0 && pLower->GetTemplateIndex() == 1)
            m_pManager->SetPianoPan(pTransaction, pUpper, pLower);
    }
    // Depends on the count alone: two regular staves get the brackets whatever their templates
    // are.
    if (nRegular == 2)
        m_pManager->SetPianoBrackets(pTransaction);
}

} // namespace bv

namespace bv {

// Scales bars, measures and page formats by the same percentage, so that the music keeps its
// proportion to the page. The bars and measures change with or without a recording transaction;
// the page formats need one.
void CPart::Scale(EditTransaction* pTransaction, int nPercent)
{
    if (!m_pManager)
        return;
    // 64-bit products, kept in the 32-bit range.
    const auto scaled = [nPercent](std::int32_t nValue) {
        // The product is formed in 64 bits because a width such as 0x19999999 times 150 doesn't
        // fit in 32, although the result does. The division drops fractions towards zero: 6705 at
        // 50 percent gives 3352, and -4572 gives -2286.
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(nValue) * nPercent / 100,
                                                                  INT32_MIN, INT32_MAX));
    };
    for (CSystem* pBar : m_pManager->GetSystems()) {
        // Relies on the parameter kinds from line margin to space above being consecutive; a kind
        // added between them would be scaled too.
        for (int nKind = SYSPARAM_LINE_MARGIN; nKind <= SYSPARAM_SPACE_ABOVE; ++nKind)
            pBar->ChangeParam(pTransaction, nKind, scaled(pBar->GetParam(nKind)));
        // Takes the nominal width, not the justified one, so the stretching of the current layout
        // isn't written into the bars.
        pBar->SetWidthUndoable(pTransaction, scaled(pBar->GetNominalWidth()));
        for (int s = 0; s < pBar->GetMeasureCount(); ++s) {
            if (CMeasure* pMeasure = pBar->GetMeasure(s))
                pMeasure->ScaleLayout(pTransaction, nPercent);
        }
    }
    if (pTransaction && pTransaction->IsRecording()) {
        // Hides the lambda of the same name within this block. It is a copy, so the part's own
        // list stays as it was until the operation runs; without an own list the scaling starts
        // from a default one.
        PageFormatList scaled;
        if (const PageFormatList* pOwn = GetPageFormatList())
            scaled = *pOwn;
        scaled.Scale(nPercent);
        LineSnapshot snapshot(this, nullptr);
        pTransaction->Perform(new COpPartPageTemplates(this, &scaled));
    }
}

void CPart::AutoSpaceAll(EditTransaction* pTransaction)
{
    if (m_pManager)
        m_pManager->AutoSpaceAll(pTransaction);
}

void CPart::ResetInnerBarParams(EditTransaction* pTransaction)
{
    // Iterates over a copy, so a call that changes m_pages can't invalidate the loop. The copy
    // holds plain pointers and doesn't keep the pages alive.
    for (PageLayout* pPage : std::vector<PageLayout*>(m_pages))
        pPage->ResetInnerBarParams(pTransaction);
}

void CPart::DeleteStaffFrom(EditTransaction* pTransaction, CStaff* pStaff, int nBarIndex)
{
    // Copied for the same reason as in ResetInnerBarParams: deleting staves may lead to the page
    // list being changed during the loop.
    for (PageLayout* pPage : std::vector<PageLayout*>(m_pages))
        pPage->DeleteStaffFrom(pTransaction, pStaff, nBarIndex);
}

} // namespace bv
