// Edits that move or delete a measure's content as a whole: splitting and
// joining measures, rescaling positions, deleting chunks by tag, range or
// voice, and handing texts and tempo marks to another measure.
#include "Score/Model/Measure.h"

#include "Score/Chunks/Chunk.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/TextChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/StructureOperations.h"
#include "Score/Model/System.h"

#include <algorithm>

namespace bv {

namespace measureedits {

// Reworks a measure's chunk list as a whole: positions are rescaled on a bar that runs from 0 to
// 32768, chunks are handed to another measure, or chunks are deleted by tag, range or voice. Moves
// and deletes change the list under the loop, so most loops walk a copy, and many check that a
// chunk is still listed before changing it. CleanUp instead walks the live list by index. The
// recognition rectangle and the repeat-last flag are changed by an operation when the transaction
// is recording, and set directly otherwise.
constexpr std::int32_t kBarEnd = 32768;

bool IsPedalStep(const CMeasureChunk* pChunk)
{
    return pChunk->GetTag() == EnfTag("ped^");
}

// Chunks that follow the content when positions are rescaled: everything
// but the end markers of long elements (a pedal step counts as a chunk).
bool FollowsRescale(const CMeasureChunk* pChunk)
{
    return !pChunk->IsLongEnd() || IsPedalStep(pChunk);
}

// Only pointer values are compared and pChunk is not dereferenced, so the question can be asked
// about a chunk that a delete has already taken away. Each call searches the list from the start.
bool IsChunkStillIn(const CMeasure* pMeasure, const CMeasureChunk* pChunk)
{
    const auto& chunks = pMeasure->GetChunks();
    return std::find(chunks.begin(), chunks.end(), pChunk) != chunks.end();
}

// A null transaction counts as not recording, which sends callers down the direct-setting path.
bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

void RelayoutEvents(const CMeasure* pMeasure)
{
    const std::uint32_t tagVert = EnfTag("vert");
    for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>(pMeasure->GetChunks())) {
        if (pChunk->GetTag() == tagVert)
            static_cast<CVerticalEventChunk*>(pChunk)->RelayoutVoices();
    }
}

void SetRecogRect(CMeasure* pMeasure, EditTransaction* pTransaction, const RecogRect& rect)
{
    if (IsRecording(pTransaction))
        pTransaction->Perform(new COpMeasureRecogRect(pMeasure, rect));
    else
        pMeasure->SetRecogRect(rect);
}

} // namespace measureedits

// Maps the full bar linearly onto nFrom..nTo, dropping fractions. With 16384 and 32768, a chunk at
// 8192 goes to 16384 + 16384 * 8192 / 32768 = 20480. End markers of long elements keep their
// position, pedal steps excepted.
void CMeasure::RescalePositions(std::int32_t nFrom, std::int32_t nTo, EditTransaction* pTransaction)
{
    for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>(m_chunks)) {
        if (!measureedits::FollowsRescale(pChunk) || !measureedits::IsChunkStillIn(this, pChunk))
            continue;
        const double dPosition =
            nFrom + static_cast<double>(nTo - nFrom) * static_cast<double>(pChunk->GetPosition()) / 32768.0;
        pChunk->SetPosition(pTransaction, static_cast<std::int32_t>(dPosition));
    }
    // The voices are laid out again only after the loop, when the events have their new positions.
    measureedits::RelayoutEvents(this);
}

// Cuts the measure at x, given in the bar's horizontal units: chunks at or after the cut go to
// pNew, and both halves are stretched to a full bar. Nothing happens without a target, a bar or a
// positive usable width.
void CMeasure::SplitAt(std::int32_t x, CMeasure* pNew, EditTransaction* pTransaction)
{
    if (!pNew || !m_pSystem)
        return;
    const std::int32_t nLeft = GetSystemLeftPadding();
    const std::int32_t nUsable = GetSystemUsableWidth();
    if (nUsable <= 0)
        return;
    // The cut as a bar position: with padding 100, usable width 800 and x = 300 it is 200 / 800 *
    // 32768 = 8192. It is not clamped, so an x outside the usable width gives a value below 0 or
    // above 32768.
    const auto e = static_cast<std::int32_t>(static_cast<double>(x - nLeft) / nUsable * 32768.0);
    // List and positions are both noted before the first move. The two passes below work from
    // these old values, so a position that changes on the way cannot put a chunk on the wrong side
    // or scale it twice.
    const std::vector<CMeasureChunk*> before(m_chunks);
    std::vector<std::int32_t> positions;
    positions.reserve(before.size());
    for (CMeasureChunk* pChunk : before)
        positions.push_back(pChunk->GetPosition());
    // End markers change measure here like other chunks, although the next pass leaves their
    // positions alone.
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (positions[i] >= e)
            before[i]->ChangeMeasure(pTransaction, pNew);
    }
    for (std::size_t i = 0; i < before.size(); ++i) {
        CMeasureChunk* pChunk = before[i];
        if (!measureedits::FollowsRescale(pChunk))
            continue;
        // 64 bits are used because the product with 32768 no longer fits 32 bits from position
        // 65536 on.
        const std::int64_t p = positions[i];
        std::int64_t nMoved = 0;
        // With a cut at 8192, a chunk at 4096 goes to 4096 * 32768 / 8192 = 16384 in the left
        // half, and one at 20480 goes to 12288 * 32768 / 24576 = 16384 in the new measure. The
        // tests on e keep both divisors positive when the cut lies at or beyond a bar end.
        if (p < e)
            nMoved = e > 0 ? p * measureedits::kBarEnd / e : 0;
        else
            nMoved = e < measureedits::kBarEnd ? (p - e) * measureedits::kBarEnd / (measureedits::kBarEnd - e) : 0;
        pChunk->SetPosition(pTransaction, static_cast<std::int32_t>(nMoved));
    }
    measureedits::RelayoutEvents(this);
    measureedits::RelayoutEvents(pNew);
    // Page -1 means there is no rectangle to divide, and both measures keep what they have.
    if (m_recogRect.page != -1) {
        const std::int32_t nWidth = GetSystemNominalWidth();
        // A copy is needed, since the first of the two calls below overwrites m_recogRect while
        // the second still needs the old right edge.
        const RecogRect old = m_recogRect;
        // The cut scaled to the rectangle: x = 300 of a nominal width of 1200, in a rectangle from
        // 50 to 650, gives 300 * 600 / 1200 + 50 = 200. Without a nominal width the new measure
        // gets the whole rectangle.
        const std::int32_t m =
            nWidth > 0 ? static_cast<std::int32_t>(static_cast<std::int64_t>(x) * old.rect.Width() / nWidth) +
                             old.rect.left
                       : old.rect.left;
        measureedits::SetRecogRect(this, pTransaction,
                                   RecogRect(CRect(old.rect.left, old.rect.top, m, old.rect.bottom), old.page));
        measureedits::SetRecogRect(pNew, pTransaction,
                                   RecogRect(CRect(m, old.rect.top, old.rect.right, old.rect.bottom), old.page));
    }
}

// Takes over the chunks of pOther, which itself is not deleted here. Unless bKeepPositions is set,
// the two contents are first squeezed side by side into one bar.
void CMeasure::JoinWith(CMeasure* pOther, EditTransaction* pTransaction, bool bKeepPositions)
{
    if (!pOther || pOther == this)
        return;
    if (!bKeepPositions) {
        const std::int64_t nOwn = GetSystemNominalWidth();
        const std::int64_t nTotal = nOwn + pOther->GetSystemNominalWidth();
        // The bar is shared out by nominal width: widths 300 and 100 give a = 24576, so a chunk at
        // 16384 goes to 12288 if it is ours and to 28672 if it is theirs. This has to come before
        // the move, because afterwards the two contents are mixed in one list.
        const auto a = nTotal > 0 ? static_cast<std::int32_t>(nOwn * measureedits::kBarEnd / nTotal) : 0;
        RescalePositions(0, a, pTransaction);
        pOther->RescalePositions(a, measureedits::kBarEnd, pTransaction);
    }
    // The joined measure stays a repeat of the last one only if both halves were.
    const bool bRepeatLast = m_bRepeatLast && pOther->IsRepeatLast();
    if (measureedits::IsRecording(pTransaction))
        pTransaction->Perform(new COpMeasureMakeRepeatLast(this, bRepeatLast));
    else
        SetRepeatLast(bRepeatLast);
    for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>(pOther->GetChunks())) {
        if (measureedits::IsChunkStillIn(pOther, pChunk))
            pChunk->ChangeMeasure(pTransaction, this);
    }
    // The union is taken only when both rectangles lie on the same page. Otherwise the
    // default-constructed value replaces the measure's old rectangle.
    RecogRect joined;
    const RecogRect& theirs = pOther->GetRecogRect();
    if (m_recogRect.page != -1 && theirs.page == m_recogRect.page) {
        joined = m_recogRect;
        joined.rect.left = std::min(m_recogRect.rect.left, theirs.rect.left);
        joined.rect.top = std::min(m_recogRect.rect.top, theirs.rect.top);
        joined.rect.right = std::max(m_recogRect.rect.right, theirs.rect.right);
        joined.rect.bottom = std::max(m_recogRect.rect.bottom, theirs.rect.bottom);
    }
    measureedits::SetRecogRect(this, pTransaction, joined);
}

void CMeasure::ChangeRecogRect(EditTransaction* pTransaction, const RecogRect& rect)
{
    measureedits::SetRecogRect(this, pTransaction, rect);
}

// Both ends of the range are included, and tag 0 matches every tag. The range is clamped to the
// bar, so a chunk outside 0..32768 is not deleted, and a reversed range deletes nothing. With
// bAtStartOnly, only position 0 qualifies.
void CMeasure::DeleteChunksInRange(EditTransaction* pTransaction, std::uint32_t tag, std::int32_t nFrom,
                                   std::int32_t nTo, bool bDeleteAll, bool bAtStartOnly)
{
    nFrom = std::max(nFrom, 0);
    nTo = std::min(nTo, measureedits::kBarEnd);
    for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>(m_chunks)) {
        // A chunk an earlier delete took along is not touched again.
        if (!measureedits::IsChunkStillIn(this, pChunk))
            continue;
        if (tag != 0 && pChunk->GetTag() != tag)
            continue;
        const std::int32_t p = pChunk->GetPosition();
        if (p < nFrom || p > nTo || (bAtStartOnly && p != 0))
            continue;
        // Without bDeleteAll, both the start and the end of long elements stay, so neither is left
        // without its partner.
        if (!bDeleteAll && (pChunk->IsLongEnd() || pChunk->IsLongStart()))
            continue;
        pChunk->Delete(pTransaction);
    }
}

void CMeasure::DeleteChunksByTag(EditTransaction* pTransaction, std::uint32_t tag, bool bDeleteAll)
{
    DeleteChunksInRange(pTransaction, tag, 0, measureedits::kBarEnd, bDeleteAll, false);
}

// An empty tag list deletes all chunks. Unlike the range form, this one spares neither long
// elements nor chunks outside the bar.
void CMeasure::DeleteChunksExcept(EditTransaction* pTransaction, const std::vector<std::uint32_t>& tags)
{
    for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>(m_chunks)) {
        if (std::find(tags.begin(), tags.end(), pChunk->GetTag()) == tags.end() &&
            measureedits::IsChunkStillIn(this, pChunk))
            pChunk->Delete(pTransaction);
    }
    // The flag is cleared even if no chunk had to go.
    if (m_bRepeatLast) {
        if (measureedits::IsRecording(pTransaction))
            pTransaction->Perform(new COpMeasureMakeRepeatLast(this, false));
        else
            SetRepeatLast(false);
    }
}

bool CMeasure::DeleteRubatoMarks(EditTransaction* pTransaction)
{
    const std::uint32_t tagRubato = EnfTag("temr");
    bool bAny = false;
    for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>(m_chunks)) {
        if (pChunk->GetTag() == tagRubato && measureedits::IsChunkStillIn(this, pChunk)) {
            pChunk->Delete(pTransaction);
            bAny = true;
        }
    }
    return bAny;
}

void CMeasure::DeleteEmptyVerticalEvents(EditTransaction* pTransaction)
{
    const std::uint32_t tagVert = EnfTag("vert");
    for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>(m_chunks)) {
        if (pChunk->GetTag() == tagVert && measureedits::IsChunkStillIn(this, pChunk) &&
            !static_cast<CVerticalEventChunk*>(pChunk)->HasAnyVoice())
            pChunk->Delete(pTransaction);
    }
}

// Slots count from 0, and a number outside them is ignored. An event without any voice is removed
// even if it had nothing in this slot.
void CMeasure::DeleteVoice(EditTransaction* pTransaction, int nVoice)
{
    if (nVoice < 0 || nVoice >= kVoiceSlots)
        return;
    const std::uint32_t tagVert = EnfTag("vert");
    for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>(m_chunks)) {
        if (pChunk->GetTag() != tagVert || !measureedits::IsChunkStillIn(this, pChunk))
            continue;
        auto* pEvent = static_cast<CVerticalEventChunk*>(pChunk);
        if (CDurationChunk* pVoice = pEvent->GetVoiceChunk(nVoice))
            pVoice->Delete(pTransaction);
        // The voice's delete may already have taken an emptied event along.
        if (measureedits::IsChunkStillIn(this, pChunk) && !pEvent->HasAnyVoice())
            pEvent->Delete(pTransaction);
    }
}

// The chunks keep their bar positions as far as this method goes; only their measure changes.
void CMeasure::MoveTextsAndTempoTo(EditTransaction* pTransaction, CMeasure* pOther)
{
    if (!pOther || pOther == this)
        return;
    const std::uint32_t tags[] = {EnfTag("temk"), EnfTag("temp"), EnfTag("text")};
    for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>(m_chunks)) {
        if (std::find(std::begin(tags), std::end(tags), pChunk->GetTag()) != std::end(tags))
            pChunk->ChangeMeasure(pTransaction, pOther);
    }
}

// The test for a nonzero value avoids an edit on a bar that is no multi-rest.
void CMeasure::UnmakeMultiRest(EditTransaction* pTransaction)
{
    if (m_pSystem && m_pSystem->GetMultiRest() != 0)
        m_pSystem->MakeMultiRest(pTransaction, 0);
}

// Deletes invalid voices first and then each chunk that is itself invalid, so an event is judged
// by what is left in it.
void CMeasure::CleanUp(EditTransaction* pTransaction)
{
    const std::uint32_t tagVert = EnfTag("vert");
    const std::uint32_t anchors[] = {EnfTag("temk"), EnfTag("brth"), EnfTag("clef"), EnfTag("expr"),
                                     EnfTag("guch"), EnfTag("temp"), EnfTag("text"), tagVert};
    auto isAnchorKind = [&anchors](const CMeasureChunk* pChunk) {
        return std::find(std::begin(anchors), std::end(anchors), pChunk->GetTag()) != std::end(anchors);
    };
    const CMeasureChunk* pLastValid = nullptr;
    std::size_t i = 0;
    while (i < m_chunks.size()) {
        CMeasureChunk* pChunk = m_chunks[i];
        if (pChunk->GetTag() == tagVert) {
            auto* pEvent = static_cast<CVerticalEventChunk*>(pChunk);
            for (int nSlot = 0; nSlot < kVoiceSlots; ++nSlot) {
                CDurationChunk* pVoice = pEvent->GetVoiceChunk(nSlot);
                if (pVoice && !pVoice->IsValid())
                    pVoice->Delete(pTransaction);
            }
        }
        // Deleting the voices above may already have removed the event, hence the look into the
        // list before IsValid is called.
        if (measureedits::IsChunkStillIn(this, pChunk) && !pChunk->IsValid()) {
            pChunk->Delete(pTransaction);
            // The delete may take neighbours along: resume after the last
            // valid anchor still in the list.
            const auto it = pLastValid ? std::find(m_chunks.begin(), m_chunks.end(), pLastValid) : m_chunks.end();
            // If the anchor is at index 3, the walk goes on at 4, however many chunks around it
            // went. Without an anchor, or with one that was deleted too, it starts again at 0.
            i = it == m_chunks.end() ? 0 : static_cast<std::size_t>(it - m_chunks.begin()) + 1;
            if (it == m_chunks.end())
                pLastValid = nullptr;
            continue;
        }
        if (measureedits::IsChunkStillIn(this, pChunk) && isAnchorKind(pChunk))
            pLastValid = pChunk;
        ++i;
    }
}

// Each text is looked up once by its old style, so a map of 1 to 2 and 2 to 1 swaps the styles
// instead of merging them. Styles missing from the map stay.
void CMeasure::ReplaceTextStyles(EditTransaction* pTransaction, const std::map<std::int32_t, std::int32_t>& styles)
{
    const std::uint32_t tagText = EnfTag("text");
    for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>(m_chunks)) {
        if (pChunk->GetTag() != tagText)
            continue;
        auto* pText = static_cast<CTextChunk*>(pChunk);
        const auto it = styles.find(pText->GetTextData().GetStyle());
        if (it == styles.end())
            continue;
        // The style is changed in a copy, so the other text data goes unchanged into ChangeText
        // along with it.
        TextData data = pText->GetTextData();
        data.SetStyle(it->second);
        pText->ChangeText(pTransaction, data);
    }
}

} // namespace bv
