// Whole-part operations that decide something: the clean-up after
// recognition (staff kinds, spurious barlines, ending numbers), the unify
// steps, the piano set-up, ossia pairs and the selection edits.
#include "Score/Model/SystemManager.h"
#include "Score/Model/StaffVoiceTable.h"

#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/SignatureOperations.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/MeasureEventList.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Properties.h"
#include "Score/Model/ScoreServices.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"

#include <algorithm>
#include <cstdint>

namespace bv {

namespace wholepart {

// Application setting: a staff that is both a percussion and a four-line
// tablature candidate becomes a percussion staff.
constexpr UINT kSettingPreferPercussion = 547;
// Ending bits of a recognised ending whose number was not read.
constexpr std::uint32_t kUnreadEnding = 255;
constexpr int kPianoPanUpper = 114;
constexpr int kPianoPanLower = 14;
// Bits of the grouping flags that SetPianoBrackets clears before it writes its own. Both 0x300 and
// 0x500 lie inside this mask, so no old value mixes with them.
constexpr std::uint32_t kBracketMask = 0x770;

// Without an application object the answer is no, and DecideStaffKind then picks the four-line
// tablature in the one case that asks.
bool PreferPercussion()
{
    IPropertiesOwner* pApp = GetGlobalApp();
    return pApp && pApp->GetOptionInt(kSettingPreferPercussion) > 0;
}

int LineCount(const CMeasure* pMeasure)
{
    return pMeasure->GetParam(MEASUREPARAM_LINE_COUNT);
}

// The staff kind a recognised staff's measures ask for.
void DecideStaffKind(EditTransaction* pTransaction, CStaff* pStaff, IScoreProgress* pProgress)
{
    CMeasure* pFirst = pStaff->GetFirstMeasure();
    CMeasure* pShown = pStaff->GetFirstShownMeasure();
    // A staff without a shown measure (made by hand or imported) stays.
    if (!pFirst || !pShown)
        return;
    // A single measure with five or more lines ends the candidacy. A null measure does not speak
    // against percussion, and the loop stops as soon as the answer is no.
    bool bPercussion = LineCount(pShown) < 5;
    for (int i = 1; bPercussion && i < pStaff->GetMeasureCount(); ++i) {
        const CMeasure* pMeasure = pStaff->GetMeasure(i);
        bPercussion = !pMeasure || LineCount(pMeasure) < 5;
    }
    // The clef search is a second way to become percussion, open only to a staff whose first
    // measure carries no clef. One percussion clef at the head of any measure is then enough,
    // whatever the line counts said.
    if (!pFirst->FindLeadingClef() && !pFirst->GetClefChunk()) {
        for (int i = 0; !bPercussion && i < pStaff->GetMeasureCount(); ++i) {
            const CMeasure* pMeasure = pStaff->GetMeasure(i);
            const CClefChunk* pClef = pMeasure ? pMeasure->FindLeadingClef() : nullptr;
            bPercussion = pClef && pClef->GetKind() == kClefPercussion;
        }
    }
    // Only shown measures vote here, unlike in the percussion test above, where hidden ones count
    // too.
    int nFour = 0;
    int nFive = 0;
    int nSix = 0;
    for (int i = 0; i < pStaff->GetMeasureCount(); ++i) {
        const CMeasure* pMeasure = pStaff->GetMeasure(i);
        if (!pMeasure || !pMeasure->IsShown())
            continue;
        const int nLines = LineCount(pMeasure);
        nFour += nLines == 4 ? 1 : 0;
        nFive += nLines == 5 ? 1 : 0;
        nSix += nLines == 6 ? 1 : 0;
    }
    // Five lines lose only to a strictly larger count. With four measures of four lines and two of
    // five, 2 < 4 gives tablature; at two against two the staff is no tablature.
    const bool bTablature = nFive < nFour || nFive < nSix;
    if (!bPercussion) {
        // A tie between four and six goes to six: three measures of each give nSix < nFour false
        // and so six strings.
        if (bTablature)
            pStaff->ConvertToTablature(pTransaction, nSix < nFour ? 4 : 6, nullptr, false, pProgress);
    } else if (!bTablature || nFour <= nSix) {
        // Covers percussion without tablature, and percussion where the six-line count is at least
        // the four-line count. In the second case both conversions run, percussion first and the
        // six-line tablature after it.
        pStaff->ConvertToPercussion(pTransaction, pProgress);
        if (bTablature)
            pStaff->ConvertToTablature(pTransaction, 6, nullptr, false, pProgress);
    } else if (PreferPercussion()) {
        // Reached only when four-line measures outnumber both the five-line and the six-line ones,
        // or at least one of them, and the staff is also a percussion candidate. The line count
        // alone cannot settle this, so the setting decides.
        pStaff->ConvertToPercussion(pTransaction, pProgress);
    } else {
        pStaff->ConvertToTablature(pTransaction, 4, nullptr, false, pProgress);
    }
}

// Keeps the look of the old barline where a combined kind exists, so a double line becomes a
// double line with a begin repeat. Any other kind turns into the plain begin repeat.
int RepeatStartKind(int nKind)
{
    switch (nKind) {
    case BARLINE_DOUBLE:
        return BARLINE_DOUBLE_BEGIN_REPEAT;
    case BARLINE_FINAL:
        return BARLINE_FINAL_BEGIN_REPEAT;
    case BARLINE_END_REPEAT:
        return BARLINE_END_BEGIN_REPEAT;
    default:
        return BARLINE_BEGIN_REPEAT;
    }
}

} // namespace wholepart

// --- the clean-up after recognition -------------------------------------------------------------

void CSystemManager::CleanRecognizedGrid(EditTransaction* pTransaction, IScoreProgress* pProgress)
{
    // The staff kinds are decided on a copy of the list, since the conversions edit the part while
    // the loop runs.
    const std::vector<CStaff*> staves = m_staves;
    for (CStaff* pStaff : staves) {
        if (!pStaff)
            continue;
        pStaff->AfterLoad();
        wholepart::DecideStaffKind(pTransaction, pStaff, pProgress);
    }
    for (CStaff* pStaff : m_staves)
        pStaff->Refresh();
    for (CSystem* pBar : std::vector<CSystem*>(m_bars))
        pBar->ApplySpacingPass(pTransaction);
    // Barlines are tidied before the endings are numbered, because RepairEndingNumbers derives
    // each number from the end barlines in bar order and would otherwise count lines that are
    // about to be joined away.
    TidyBarlines(pTransaction);
    RepairEndingNumbers(pTransaction);
    for (CStaff* pStaff : m_staves)
        pStaff->Refresh();
    for (CStaff* pStaff : m_staves)
        pStaff->RemoveRepeatedKeySignatures(pTransaction);
    PropagateTimeSignatures();
    for (CStaff* pStaff : m_staves)
        pStaff->UpdateClefs();

    // The range covers the stem and tuplet loop with one step per staff. The relayout in front of
    // it runs inside the range but makes no step of its own.
    if (pProgress)
        pProgress->BeginSubRange(GetStaffCount());
    RelayoutFromFirstVisible(pTransaction);
    for (int i = 0; i < GetStaffCount(); ++i) {
        if (CStaff* pStaff = GetStaff(i)) {
            pStaff->ForStems(pTransaction);
            pStaff->UpdateTupletsAndTrills();
        }
        if (pProgress)
            pProgress->Step(1);
    }
    if (pProgress)
        pProgress->EndSubRange();

    for (CStaff* pStaff : m_staves)
        pStaff->Refresh();
    RelayoutPedals();
    // Lays out a second time, because stems, tuplets and pedals were worked on after the first
    // relayout.
    RelayoutFromFirstVisible(pTransaction);
    PairTablatureStaves();
}

void CSystemManager::TidyBarlines(EditTransaction* pTransaction)
{
    const std::uint32_t tagVert = EnfTag("vert");
    const std::uint32_t tagClef = EnfTag("clef");
    const std::uint32_t tagKey = EnfTag("kysg");
    const std::uint32_t tagTime = EnfTag("tmsg");
    // The last bar is left out, since the work below looks at the bar after the current one. The
    // bar count is asked anew each round because joining bars can change it.
    for (int i = 0; i < GetSystemCount() - 1; ++i) {
        CSystem* pBar = GetSystem(i);
        CSystem* pPrevious = i > 0 ? GetSystem(i - 1) : nullptr;
        // A bar with this repeat mark, or right after a bar with it, is left alone. It may hold no
        // events of its own and would otherwise be taken for a spurious bar.
        if (!pBar || pBar->HasRepeatLastMeasure() || (pPrevious && pPrevious->HasRepeatLastMeasure()))
            continue;
        // Looking up a tag that was not counted adds it to the map with 0, so an absent kind reads
        // as none.
        std::map<std::uint32_t, int> counts;
        pBar->CountChunkKinds(counts);
        const bool bNoEvents = counts[tagVert] == 0;
        CBarlineChunk* pBegin = pBar->GetBeginBarline();
        CBarlineChunk* pEnd = pBar->GetEndBarline();
        // A bar with a clef but no events is joined only when it ends in a begin repeat. That
        // repeat is then carried over to the begin barline. The conditions run from left to right,
        // so a failed join leaves the begin barline as it was. No such bar reaches the steps
        // below.
        if (bNoEvents && counts[tagClef] > 0) {
            if (pEnd && pEnd->GetKind() == BARLINE_BEGIN_REPEAT && pEnd->JoinBars(pTransaction, false) && pBegin)
                pBegin->ChangeParameters(pTransaction, 0, wholepart::RepeatStartKind(pBegin->GetKind()));
            continue;
        }
        // The first bar has no barline before it that could be joined to a previous bar, and a bar
        // with events is a real one.
        if (i == 0 || !bNoEvents || !pBegin || !pEnd)
            continue;
        CSystem* pNext = GetSystem(i + 1);
        bool bKeys = counts[tagKey] > 0;
        const bool bTimes = counts[tagTime] > 0;
        // A bar with neither keys nor times still qualifies when the next bar has key signatures.
        // Without a next bar the count stays 0 and the bar is kept.
        if (!bKeys && !bTimes) {
            std::map<std::uint32_t, int> nextCounts;
            if (pNext)
                pNext->CountChunkKinds(nextCounts);
            if (nextCounts[tagKey] == 0)
                continue;
            bKeys = true;
        }
        // The next bar is refreshed before the current one, and both before the join, while the
        // two bars are still separate. Only the kinds of signature that were found are refreshed.
        for (CSystem* pRefreshed : {pNext, pBar}) {
            if (!pRefreshed)
                continue;
            if (bKeys)
                pRefreshed->RefreshKeySignatures(pTransaction);
            if (bTimes)
                pRefreshed->RefreshTimeSignature(pTransaction);
        }
        // The end barline takes over the kind of the begin barline, which the join below is about
        // to use up. With a double line at the start and a single one at the end, the end becomes
        // double first. In the other order the kind would be read from a barline already joined.
        pEnd->ChangeParameters(pTransaction, 0, pBegin->GetKind());
        pBegin->JoinBars(pTransaction, false);
    }
}

// Carries the ending bits of the last barline that had some in b and gives an unread ending the
// next bit. Two unread endings in a row, starting from b = 0, get 1 and then 2. A barline with a
// read number resets b to that number, so the count continues from it.
void CSystemManager::RepairEndingNumbers(EditTransaction* pTransaction)
{
    const CSystem* pFirst = GetFirstSystem();
    const CBarlineChunk* pFirstBegin = pFirst ? pFirst->GetBeginBarline() : nullptr;
    // Starts with the bits of the part's very first barline, since the loop below visits end
    // barlines only and would miss an ending that begins there.
    std::uint32_t b = pFirstBegin ? pFirstBegin->GetAltEndings() : 0;
    for (CSystem* pBar : std::vector<CSystem*>(m_bars)) {
        CBarlineChunk* pEnd = pBar ? pBar->GetEndBarline() : nullptr;
        if (!pEnd)
            continue;
        const std::uint32_t nBits = pEnd->GetAltEndings();
        // Takes the lines that are no ending end, and those with no bits. Where an unread number
        // stands on a line that ends no ending, a new group starts, so it gets 1 rather than the
        // next bit.
        if (!pEnd->IsAltEnd() || nBits == 0) {
            if (nBits != 0) {
                if (nBits == wholepart::kUnreadEnding)
                    pEnd->ChangeAltRepeatNumber(pTransaction, 1);
                b = pEnd->GetAltEndings();
            }
            // An ending that closes without bits ends the group. With b back at 0, the next unread
            // ending starts again at 1.
            if (pEnd->IsAltEnd())
                b = 0;
            continue;
        }
        if (nBits == wholepart::kUnreadEnding) {
            // The next ending number; an unread ending past the 32nd stays unread.
            const std::uint32_t nNext = b == 0 ? 1 : b * 2;
            // Doubling moves a single bit up by one place: 1, 2, 4 and so on. From 0x80000000 the
            // unsigned product wraps to 0, and this test then leaves the barline unchanged.
            if (nNext != 0)
                pEnd->ChangeAltRepeatNumber(pTransaction, nNext);
        }
        // Read back from the barline instead of taken from nNext, so an ending that already had a
        // number and one just numbered are handled alike.
        b = pEnd->GetAltEndings();
    }
}

// --- staves ---------------------------------------------------------------------------------------

void CSystemManager::MergeOssiaPairs()
{
    // The staff count and both staves are fetched anew each round, so the walk follows the list
    // even if taking over the contents changes it.
    for (int i = 0; i + 1 < GetStaffCount(); ++i) {
        CStaff* pUpper = GetStaff(i);
        CStaff* pLower = GetStaff(i + 1);
        if (pUpper && pLower && pUpper->IsOssia() && pLower->IsOssia())
            pUpper->TakeLongChunksAndContents(pLower);
    }
}

void CSystemManager::DeleteUnusedOssias(EditTransaction* pTransaction)
{
    // TidyOssiaStaff is called on ossias only, and its false result means the staff is to go. The
    // copy keeps the loop valid while Delete takes staves out of the part.
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves)) {
        if (pStaff && pStaff->IsOssia() && !pStaff->TidyOssiaStaff(pTransaction))
            pStaff->Delete(pTransaction);
    }
}

void CSystemManager::SetPianoBrackets(EditTransaction* pTransaction)
{
    // The bracket values below are meant for a pair, so a part with one regular staff, or with
    // three, stays untouched. Ossias do not count.
    if (CountRegularStaves() != 2)
        return;
    int nRegularPassed = 0;
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves)) {
        // An ossia before the first or after the second regular staff keeps 0 and so loses its
        // bracket bits. For the order regular, ossia, regular the values are 0x300,
        // STAFFGROUP_BRACE and 0x500.
        std::uint32_t nValue = 0;
        if (!pStaff->IsOssia()) {
            nValue = nRegularPassed == 0 ? 0x300 : 0x500;
            ++nRegularPassed;
        } else if (nRegularPassed == 1) {
            nValue = STAFFGROUP_BRACE;
        }
        // Only the bits of the mask are replaced; other grouping flags of the staff survive.
        pStaff->SetBracketing(pTransaction, (pStaff->GetGroupingFlags() & ~wholepart::kBracketMask) | nValue);
    }
}

void CSystemManager::SetPianoPan(EditTransaction* pTransaction, CStaff* pStaffA, CStaff* pStaffB)
{
    if (pStaffA)
        pStaffA->SetPan(pTransaction, wholepart::kPianoPanUpper);
    if (pStaffB)
        pStaffB->SetPan(pTransaction, wholepart::kPianoPanLower);
}

void CSystemManager::RelayoutFromFirstVisible(EditTransaction* pTransaction)
{
    CSystem* pFirst = GetFirstSystem();
    // A part without bars, or a first bar without a measure, has nothing to start from.
    if (!pFirst || !pFirst->GetMeasure(0))
        return;
    // Relayout is started on the measures of the first bar only, one per staff whose row is shown
    // there.
    for (int s = 0; s < pFirst->GetMeasureCount(); ++s) {
        CMeasure* pMeasure = pFirst->GetMeasure(s);
        if (pMeasure && pMeasure->IsRowShown())
            pMeasure->Relayout(pTransaction, false, false);
    }
}

void CSystemManager::RebuildGrandStaffDynamics(EditTransaction* pTransaction)
{
    const std::uint32_t tagDynamic = EnfTag("dyns");
    const std::uint32_t tagHairpin = EnfTag("dyn[");
    const std::uint32_t tagCrescendo = EnfTag("cre[");
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves)) {
        // Only staves with the brace flag are sources, and the partner is tested for the same flag
        // below, so dynamics stay within the grand staff.
        if (!pStaff || !(pStaff->GetGroupingFlags() & STAFFGROUP_BRACE))
            continue;
        for (int m = 0; m < pStaff->GetMeasureCount(); ++m) {
            CMeasure* pMeasure = pStaff->GetMeasure(m);
            if (!pMeasure)
                continue;
            // Walks a copy of the chunk list, since inserting dynamics edits measures while the
            // loop runs. Hidden chunks are no source for a copy.
            for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>(pMeasure->GetChunks())) {
                if (pChunk->IsHidden())
                    continue;
                const std::uint32_t tag = pChunk->GetTag();
                if (tag == tagHairpin || tag == tagCrescendo) {
                    // The cast rests on the tag alone: a chunk with one of these two tags has to
                    // be a CLongChunkEnd. The same holds for the dynamic symbol further down.
                    CopyLongDynamicToPartner(pTransaction, static_cast<CLongChunkEnd*>(pChunk));
                    continue;
                }
                if (tag != tagDynamic)
                    continue;
                auto* pSymbol = static_cast<CDynaSymbolChunk*>(pChunk);
                const std::int32_t nPlacement = pSymbol->GetPitch();
                // The pitch value tells which neighbour gets the copy. Below 0x8800400 it is the
                // next staff; at exactly that value or above it is the previous one.
                CStaff* pPartner = nPlacement < 0x8800400 ? pStaff->GetNextStaff() : pStaff->GetPreviousStaff();
                if (!pPartner || !(pPartner->GetGroupingFlags() & STAFFGROUP_BRACE))
                    continue;
                CSystem* pBar = pMeasure->GetSystem();
                // Finds the partner's measure in the same bar through the partner's staff index,
                // so the copy lands at the same time as its source.
                CMeasure* pTarget = pBar ? pBar->GetMeasure(pPartner->GetIndex()) : nullptr;
                if (!pTarget)
                    continue;
                CDynaSymbolChunk* pCopy =
                    InsertDynamicSymbol(pTransaction, pTarget, pSymbol->GetKind(), pSymbol->GetPosition());
                if (!pCopy)
                    continue;
                // The insertion takes only kind and position, so the pitch of the source is set
                // afterwards.
                pCopy->ChangePitch(pTransaction, nPlacement);
                pCopy->ChangeVisibility(pTransaction, true);
            }
        }
    }
    // Runs once after all copies are in, because a copy goes to a different staff from the one
    // being walked.
    for (CStaff* pStaff : m_staves)
        pStaff->UpdateDynamics();
}

// --- unify steps ----------------------------------------------------------------------------------

void CSystemManager::RemoveRepeatedKeys(EditTransaction* pTransaction, IScoreProgress* pProgress)
{
    if (pProgress)
        pProgress->BeginSubRange(GetStaffCount());
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves)) {
        pStaff->RemoveRepeatedKeySignatures(pTransaction);
        if (pProgress)
            pProgress->Step(1);
    }
    if (pProgress)
        pProgress->EndSubRange();
}

void CSystemManager::ResetStaffKeys(EditTransaction* pTransaction)
{
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves))
        pStaff->ResetKeySignatures(pTransaction);
}

void CSystemManager::UnifyBarKeys(EditTransaction* pTransaction)
{
    for (CSystem* pBar : std::vector<CSystem*>(m_bars))
        pBar->UnifyKeySignatures(pTransaction);
}

void CSystemManager::UnifyTimeSignatures(EditTransaction* pTransaction)
{
    CSystem* pFirst = GetFirstSystem();
    if (!pFirst)
        return;
    for (int i = 1; i < GetSystemCount(); ++i) {
        CSystem* pBar = GetSystem(i);
        CTimeSignatureChunk* pSignature = pBar->GetTimeSignature();
        if (!pSignature) {
            UINT* pCounter = GetIdCounter();
            // The id comes from the transaction when there is one. Otherwise the counter is
            // advanced first and its new value used, so a counter at 41 gives 42. With neither,
            // the id is 0.
            const std::uint32_t nId = pTransaction ? pTransaction->NewObjectId() : (pCounter ? ++*pCounter : 0);
            if (CTimeSignatureChunk* pNew = InsertTimeSignature(pTransaction, pFirst, nId))
                ChangeTimeSignature(pTransaction, pNew, 4, 0, true);
        } else if (pSignature->IsFirstSystem(pBar)) {
            DeleteTimeSignature(pTransaction, pSignature);
        }
    }
}

void CSystemManager::ResetClefs(EditTransaction* pTransaction, bool bFlag)
{
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves))
        pStaff->ResetClefs(pTransaction, bFlag);
}

void CSystemManager::CopyBarSettings(EditTransaction* pTransaction, CSystem* pModelBar)
{
    if (!pModelBar)
        return;
    for (CSystem* pBar : m_bars) {
        if (pBar == pModelBar)
            continue;
        pBar->ChangeParam(pTransaction, SYSPARAM_LINE_MARGIN, pModelBar->GetParam(SYSPARAM_LINE_MARGIN));
        for (int j = 0; j < GetStaffCount(); ++j) {
            const CMeasure* pModel = pModelBar->GetMeasure(j);
            CMeasure* pMeasure = pBar->GetMeasure(j);
            // Rows that the model bar does not show are not copied, so the other bars keep their
            // own settings for those staves.
            if (!pModel || !pMeasure || !pModel->IsRowShown())
                continue;
            // Steps through the parameter kinds by number, so every kind between the two named
            // ones is copied too. A kind added between them in the enumeration joins the copy
            // without a change here.
            for (int nKind = MEASUREPARAM_SPACE_ABOVE; nKind <= MEASUREPARAM_VALUE3; ++nKind)
                pMeasure->ChangeParam(pTransaction, nKind, pModel->GetParam(nKind));
        }
    }
}

// --- voices and the selection ---------------------------------------------------------------------

StaffVoiceTable PartVoiceTable(const CSystemManager& manager)
{
    // One row per staff with four voices each, all 0 at first. A null staff keeps its row of
    // zeros, so row numbers and staff indices stay equal.
    StaffVoiceTable table(static_cast<std::size_t>(manager.GetStaffCount()), {0, 0, 0, 0});
    for (int s = 0; s < manager.GetStaffCount(); ++s) {
        const CStaff* pStaff = manager.GetStaff(s);
        for (int v = 0; v < 4 && pStaff; ++v)
            table[static_cast<std::size_t>(s)][static_cast<std::size_t>(v)] = pStaff->UsesVoice(v) ? 1 : 0;
    }
    return table;
}

void CSystemManager::GetVoiceFlags(StaffVoiceTable& table) const
{
    table = PartVoiceTable(*this);
}

void CSystemManager::ApplyVoiceFlags(EditTransaction* pTransaction, const StaffVoiceTable& table)
{
    // The table may be shorter or longer than the staff list; only rows with a matching staff are
    // used.
    const int nStaves = std::min(GetStaffCount(), static_cast<int>(table.size()));
    for (int s = 0; s < nStaves; ++s) {
        for (int v = 0; v < 4; ++v) {
            // Acts on voices whose flag is 0 and leaves the others alone. A table fresh from
            // GetVoiceFlags also has 0 for unused voices, so the call is made for those as well.
            if (table[s][v] == 0)
                m_staves[static_cast<std::size_t>(s)]->ForMeasureRange(pTransaction, nullptr, nullptr, v);
        }
    }
}

void CSystemManager::MergeOrSpreadEvents(EditTransaction* pTransaction)
{
    // Selected events are counted over the whole part, not per staff. One event in total means
    // splitting; two or more mean merging, even when they lie on different staves.
    int nSelected = 0;
    for (const CSystem* pBar : m_bars)
        nSelected += pBar->CountSelectedEvents();
    if (nSelected == 0)
        return;
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves)) {
        if (nSelected == 1)
            pStaff->SplitSelectedVoices(pTransaction);
        else
            pStaff->MergeSelectedVoices(pTransaction);
    }
}

void CSystemManager::DeleteSelection(EditTransaction* pTransaction)
{
    bool bRanToEnd = true;
    // The loop runs over a copy, and the search in m_bars skips a bar that an earlier round has
    // removed. Only the pointer value is compared, so a deleted bar is not touched.
    for (CSystem* pBar : std::vector<CSystem*>(m_bars)) {
        if (std::find(m_bars.begin(), m_bars.end(), pBar) == m_bars.end())
            continue;
        pBar->DeleteSelection(pTransaction);
        // A bar is deleted only when no staff shows a row in it any more; otherwise just its
        // selected contents go.
        if (!pBar->NoStaffRowShown())
            continue;
        // The last remaining bar is not deleted like the others but handed to DeleteAllButOne.
        // When three bars all lose their rows, the first two are deleted and the third ends here,
        // and the relayout below is skipped.
        if (GetSystemCount() < 2) {
            DeleteAllButOne(pTransaction);
            bRanToEnd = false;
            break;
        }
        pBar->Delete(pTransaction);
    }
    if (!bRanToEnd || m_bars.empty())
        return;
    CSystem* pFirst = GetFirstSystem();
    for (int s = 0; s < pFirst->GetMeasureCount(); ++s) {
        if (CMeasure* pMeasure = pFirst->GetMeasure(s))
            pMeasure->Relayout(pTransaction, false, false);
    }
}

// --- routed to every bar or staff -----------------------------------------------------------------

void CSystemManager::ChangeDynamicVolumes(EditTransaction* pTransaction, int nVolume, int nKind)
{
    // The staff takes the kind before the volume, the reverse of this method's own parameters.
    // Both are int, so the compiler would not notice a swap.
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves))
        pStaff->ChangeDynamicSymbols(pTransaction, nKind, nVolume);
}

void CSystemManager::ChangeDurationParameter(EditTransaction* pTransaction, int nParameter, int nValue, bool bStems,
                                             bool bRests)
{
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves))
        pStaff->ChangeVoiceChunks(pTransaction, nParameter, nValue, bStems, bRests);
}

void CSystemManager::ChangeArpeggios(EditTransaction* pTransaction, int nStyle)
{
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves))
        pStaff->ChangeArpeggios(pTransaction, nStyle);
}

void CSystemManager::ChangeTempoWords(EditTransaction* pTransaction, int nTempo, int nKind)
{
    // Kind and tempo change places here too, as both are plain integers in the opposite order to
    // this method's parameters.
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves))
        pStaff->ChangeTempoMarks(pTransaction, nKind, nTempo);
}

bool CSystemManager::DeleteRubatos(EditTransaction* pTransaction)
{
    bool bAny = false;
    // The call stands to the left of the || so that it runs for each staff. The other way round,
    // the first success would keep the remaining staves from being handled.
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves))
        bAny = pStaff->DeleteRubatos(pTransaction) || bAny;
    return bAny;
}

void CSystemManager::CleanUpContents(EditTransaction* pTransaction)
{
    // The bars are cleaned first, so that a long chunk left invalid by the cleaning is still found
    // by the staff loop of the same call.
    for (CSystem* pBar : std::vector<CSystem*>(m_bars))
        pBar->CleanUpMeasures(pTransaction);
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves))
        pStaff->DeleteInvalidLongChunks(pTransaction);
}

void CSystemManager::SetLineMargins(EditTransaction* pTransaction, std::int32_t nValue)
{
    for (CSystem* pBar : m_bars)
        pBar->ChangeParam(pTransaction, SYSPARAM_LINE_MARGIN, nValue);
}

void CSystemManager::ScaleWidths(int nPercent)
{
    for (CSystem* pBar : m_bars) {
        // The product is formed in 64 bits: 150 percent of 20,000,000 passes through
        // 3,000,000,000, which exceeds 32 bits, before it becomes 30,000,000. The division drops
        // fractions, so 33 percent of 50 gives 16.
        const std::int64_t nWidth = static_cast<std::int64_t>(nPercent) * pBar->GetNominalWidth() / 100;
        pBar->SetWidth(static_cast<std::int32_t>(std::clamp<std::int64_t>(nWidth, INT32_MIN, INT32_MAX)));
    }
}

void CSystemManager::ShiftRecognitionPages(int nOffset)
{
    for (CSystem* pBar : m_bars)
        pBar->ShiftRecognitionPages(nOffset);
}

void CSystemManager::ListMeasures(std::vector<CMeasure*>& measures, int nFirst, int nLast, int nStaffIndex) const
{
    // A negative first or last index means the start or the end of the part, and a last index that
    // is too large is cut. With ten bars, -1 and 20 give bars 0 to 9. In an empty part nEnd is -1
    // and the loop does not run.
    const int nBegin = nFirst < 0 ? 0 : nFirst;
    const int nEnd = nLast < 0 ? GetSystemCount() - 1 : std::min(nLast, GetSystemCount() - 1);
    for (int i = nBegin; i <= nEnd; ++i)
        m_bars[static_cast<std::size_t>(i)]->ListMeasures(measures, nStaffIndex);
}

void CSystemManager::RelinkLongChunks()
{
    for (CStaff* pStaff : m_staves)
        pStaff->RelinkLongChunks();
}

void CSystemManager::RefreshBarlinesAndUnmark()
{
    for (CSystem* pBar : m_bars)
        pBar->RefreshBarlines();
    for (CStaff* pStaff : m_staves)
        pStaff->UnmarkLongChunks();
}

void CSystemManager::ForEachSelectedChunk(EditTransaction* pTransaction)
{
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves))
        pStaff->ForEachSelectedChunk(pTransaction);
}

void CSystemManager::ApplyTemplateIndices(EditTransaction* pTransaction, const std::vector<int>& table)
{
    const int nCount = std::min(GetStaffCount(), static_cast<int>(table.size()));
    for (int i = 0; i < nCount; ++i) {
        CStaff* pStaff = m_staves[static_cast<std::size_t>(i)];
        // A staff that already has the wanted index is skipped, so no edit is made for it.
        if (pStaff->GetTemplateIndex() != table[static_cast<std::size_t>(i)])
            pStaff->ApplyTemplate(pTransaction, table[static_cast<std::size_t>(i)]);
    }
}

// --- the part's forms ---------------------------------------------------------------------------------

void CPart::DeleteSelection(EditTransaction* pTransaction)
{
    if (!m_pManager)
        return;
    m_pManager->DeleteSelection(pTransaction);
    // The selection is cleared last because the operation itself works on it. The two methods that
    // follow keep the same order.
    m_pManager->ClearSelection();
}

void CPart::ForEachSelectedChunk(EditTransaction* pTransaction)
{
    if (!m_pManager)
        return;
    m_pManager->ForEachSelectedChunk(pTransaction);
    m_pManager->ClearSelection();
}

void CPart::MergeOrSpreadEvents(EditTransaction* pTransaction)
{
    if (!m_pManager)
        return;
    m_pManager->MergeOrSpreadEvents(pTransaction);
    m_pManager->ClearSelection();
}

void CPart::ApplyVoiceFlags(EditTransaction* pTransaction, const StaffVoiceTable& table)
{
    if (!m_pManager)
        return;
    m_pManager->ApplyVoiceFlags(pTransaction, table);
    // Leaves the selection as it is but lays out the pages again, unlike the selection edits
    // above.
    Repaginate();
}

bool CPart::DeleteRubatos(EditTransaction* pTransaction)
{
    // Without a manager there was nothing to delete, so the result is false.
    return m_pManager && m_pManager->DeleteRubatos(pTransaction);
}

} // namespace bv
