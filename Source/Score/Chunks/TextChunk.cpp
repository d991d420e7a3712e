/*
 * Keeps, edits, saves, draws and pastes blocks of text placed in a measure. TextData holds the
 * lines as 32-bit characters with a style index and converts them to UTF-8 only at the stream.
 * ChangeStyle and ResetStyle go through ChangeText, which records a COpTextChangeData or calls the
 * virtual SetTextData, where a rehearsal mark puts its fixed style back. The insert functions and
 * PasteInto share textchunk::Insert for making a new element. The hit rectangle relies on the size
 * stored by the last MeasureText, so measuring has to come first.
 */
#include "Score/Chunks/TextChunk.h"

#include "Score/Chunks/ChunkOperations.h"
#include "Score/Chunks/SymbolOperations.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PasteAssociations.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>

namespace bv {

namespace textchunk {

// Below this format a style index above 4 was one lower: the rehearsal-mark
// style was not in the list.
constexpr int kStyleShiftVersion = 586;
constexpr int kHighestUnshiftedStyle = 4;

bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// A negative value cast straight to size_t would become huge and fail the editor's range checks;
// here it becomes 0, the line's start.
std::size_t ClampPosition(int nPosition)
{
    return nPosition < 0 ? 0 : static_cast<std::size_t>(nPosition);
}

// Declared ahead because PasteInto needs it before its definition further down.
CTextChunk* Insert(EditTransaction* pTransaction, CMeasure* pMeasure, std::int32_t nPosition, std::uint32_t tag);

} // namespace textchunk

// --- TextData -------------------------------------------------------------------------------

TextData::TextData() : m_lines(1) {}

TextData::TextData(const std::u32string& text, int nStyle) : m_lines{text}, m_nStyle(nStyle) {}

std::u32string TextData::GetLine(int nIndex) const
{
    // Has to come first: without lines, size() - 1 below would wrap around to the largest size_t
    // and the index would run out of the vector.
    if (m_lines.empty())
        return std::u32string();
    if (nIndex < 0)
        nIndex = 0;
    const std::size_t n = std::min(static_cast<std::size_t>(nIndex), m_lines.size() - 1);
    return m_lines[n];
}

bool TextData::InsertChar(int nPosition, int nLine, char32_t character)
{
    if (nLine < 0 || nLine >= GetLineCount())
        return false;
    std::u32string& line = m_lines[static_cast<std::size_t>(nLine)];
    const std::size_t n = textchunk::ClampPosition(nPosition);
    // A position equal to the length is allowed and appends; only a larger one is refused.
    if (n > line.size())
        return false;
    line.insert(n, 1, character);
    return true;
}

// Removes the character that follows the position: position 1 in "abc" leaves "ac". Lines are
// never joined here; that is left to JoinLines.
bool TextData::RemoveChar(int nPosition, int nLine)
{
    if (nLine < 0 || nLine >= GetLineCount())
        return false;
    std::u32string& line = m_lines[static_cast<std::size_t>(nLine)];
    const std::size_t n = textchunk::ClampPosition(nPosition);
    if (n > line.size())
        return false;
    if (n < line.size())
        line.erase(n, 1);
    return true;
}

bool TextData::SplitLine(int nPosition, int nLine)
{
    if (nLine < 0 || nLine >= GetLineCount())
        return false;
    std::u32string& line = m_lines[static_cast<std::size_t>(nLine)];
    const std::size_t n = textchunk::ClampPosition(nPosition);
    if (n > line.size())
        return false;
    // The tail is copied out before the vector grows, since the insert may move the lines and
    // leave the reference invalid. "abcd" split at 1 gives "a" and "bcd"; a split at 0 leaves an
    // empty line above the text.
    std::u32string rest = line.substr(n);
    line.erase(n);
    m_lines.insert(m_lines.begin() + nLine + 1, std::move(rest));
    return true;
}

bool TextData::JoinLines(int nLine)
{
    if (nLine < 0 || nLine + 1 >= GetLineCount())
        return false;
    m_lines[static_cast<std::size_t>(nLine)] += m_lines[static_cast<std::size_t>(nLine) + 1];
    m_lines.erase(m_lines.begin() + nLine + 1);
    return true;
}

// Also true when there are no lines at all; a line of blanks counts as text.
bool TextData::IsEmpty() const
{
    return std::all_of(m_lines.begin(), m_lines.end(), [](const std::u32string& line) { return line.empty(); });
}

void TextData::Read(EnfStreamReader& reader)
{
    m_nStyle = reader.ReadU16();
    // In an old record 4 stays 4 while 5 becomes 6. Write stores the index unshifted, so the shift
    // must depend on the version read.
    if (reader.GetVersion() < textchunk::kStyleShiftVersion && m_nStyle > textchunk::kHighestUnshiftedStyle)
        ++m_nStyle;
    const int nCount = reader.ReadU16();
    m_lines.clear();
    // Stops at the first reader error, so a damaged count cannot keep the loop running. A count of
    // 0 leaves no lines at all, unlike a new TextData, which has one empty line.
    for (int i = 0; i < nCount && !reader.HasError(); ++i) {
        std::string bytes;
        reader.ReadStdString(bytes);
        m_lines.push_back(FromUtf8(bytes));
    }
}

void TextData::Write(EnfStreamWriter& writer) const
{
    writer.WriteU16(static_cast<std::uint16_t>(m_nStyle));
    // The count field has 16 bits. The loop uses the same limited count, so the number of strings
    // always matches the number written, and lines past 65535 are dropped.
    const std::size_t nCount = std::min<std::size_t>(m_lines.size(), 0xFFFF);
    writer.WriteU16(static_cast<std::uint16_t>(nCount));
    for (std::size_t i = 0; i < nCount; ++i)
        writer.WriteStdString(ToUtf8(m_lines[i]));
}

// Decodes one sequence at a time: the lead byte gives the length, its first value bits and the
// smallest value that length may carry. E2 82 AC starts with 2, grows to 0x82 and ends as 0x20AC,
// and the index moves on by 3.
std::u32string TextData::FromUtf8(const std::string& text)
{
    std::u32string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        int nMore = 0;
        char32_t value = 0;
        char32_t nMin = 0;
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            nMore = 1;
            value = c & 0x1F;
            nMin = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            nMore = 2;
            value = c & 0x0F;
            nMin = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            nMore = 3;
            value = c & 0x07;
            nMin = 0x10000;
        } else {
            // A continuation byte without a lead, or a lead byte of F8 and above, has no length to
            // skip, so one byte is replaced and decoding goes on at the next.
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        // Checks that the last continuation byte lies inside the text before the loop reads it; a
        // sequence cut off at the end is malformed.
        bool bValid = i + static_cast<std::size_t>(nMore) < n;
        for (int k = 1; bValid && k <= nMore; ++k) {
            const unsigned char t = p[i + static_cast<std::size_t>(k)];
            if ((t & 0xC0) != 0x80)
                bValid = false;
            else
                value = (value << 6) | (t & 0x3F);
        }
        // Rejects overlong forms, surrogates and values above the Unicode range. Only the lead
        // byte is consumed, so the bytes after it are tried anew: C0 80 yields two U+FFFD, and an
        // ASCII character after a broken lead survives.
        if (!bValid || value < nMin || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(value);
        i += static_cast<std::size_t>(nMore) + 1;
    }
    return out;
}

std::string TextData::ToUtf8(const std::u32string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        // Surrogates and values above 0x10FFFF have no valid UTF-8 form, so they are replaced
        // before the length is chosen. 0xE9 then takes two bytes, C3 A9.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = U'\uFFFD';
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// --- CTextChunk ----------------------------------------------------------------------------------

CTextChunk::CTextChunk(std::uint32_t id, std::uint32_t tag) : CMeasureSimplePosChunk(id, tag, kDefaultPitch) {}

// The position record comes first and the text after it, in the order WriteBody stores them.
void CTextChunk::Read(EnfStreamReader& reader)
{
    CMeasureSimplePosChunk::Read(reader);
    m_text.Read(reader);
}

void CTextChunk::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CMeasureSimplePosChunk::WriteBody(writer, bSelectionOnly);
    m_text.Write(writer);
}

void CTextChunk::SetTextData(const TextData& data)
{
    m_text = data;
}

void CTextChunk::ChangeText(EditTransaction* pTransaction, const TextData& data)
{
    // Without recording the change takes effect at once through the virtual setter, and no undo
    // group is opened.
    if (!textchunk::IsRecording(pTransaction)) {
        SetTextData(data);
        return;
    }
    pTransaction->Begin(kUndoChangeText);
    pTransaction->Perform(new COpTextChangeData(this, data));
    pTransaction->End();
}

void CTextChunk::ChangeStyle(EditTransaction* pTransaction, int nStyle)
{
    if (m_text.GetStyle() == nStyle)
        return;
    TextData data = m_text;
    data.SetStyle(nStyle);
    ChangeText(pTransaction, data);
}

void CTextChunk::ResetStyle(EditTransaction* pTransaction, int nStyle)
{
    // Only texts that use the given style are touched, so a pass over many texts opens no group
    // for the others.
    if (m_text.GetStyle() != nStyle)
        return;
    TextData data = m_text;
    data.SetStyle(0);
    ChangeText(pTransaction, data);
}

// Until this has run, the width is -1 and the height 0, and BuildHitRect works with those values.
void CTextChunk::MeasureText(ScoreDrawContext& context)
{
    const CSize size = context.MeasureTextBlock(m_text.GetLines(), m_text.GetStyle(), 100);
    m_nWidth = size.cx;
    m_nHeight = size.cy;
}

void CTextChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int)
{
    // Draws nothing while the text is being edited.
    if (m_bBeingEdited)
        return;
    COLORREF colour = 0;
    if (const TextStyleArray* pStyles = context.GetTextStyles(); pStyles && pStyles->GetSize() > 0) {
        const int nStyle = m_text.GetStyle();
        // An index outside the style list takes the colour of style 0; without a list the colour
        // stays 0, black.
        const int nIndex = nStyle >= 0 && nStyle < pStyles->GetSize() ? nStyle : 0;
        colour = pStyles->GetAt(nIndex).colour;
    }
    context.PushObjectColors(nState | kDrawExplicitColour, GetVoice(), colour);
    context.DrawTextBlock(rect.value, m_nPitch, m_text.GetLines(), m_text.GetStyle());
    context.PopColors(1);
}

bool CTextChunk::Delete(EditTransaction* pTransaction)
{
    if (!m_pMeasure)
        return false;
    if (!pTransaction)
        return CMeasureSimplePosChunk::Delete(nullptr);
    // The outer group encloses the text record and the deletion, so one undo step covers both.
    pTransaction->Begin(kUndoDeleteText);
    if (pTransaction->IsRecording()) {
        pTransaction->Begin(kUndoChangeText);
        // Records the present text as the new text, so the text itself does not change. It has to
        // precede the deletion: undo runs backwards, re-creating the element first and then giving
        // it the text.
        pTransaction->Perform(new COpTextChangeData(this, m_text));
        pTransaction->End();
    }
    // The result is kept rather than returned at once, so that the group is closed on failure too.
    const bool bDone = CMeasureSimplePosChunk::Delete(pTransaction);
    pTransaction->End();
    return bDone;
}

bool CTextChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool bForce)
{
    if (bForce || (nEditFlags & kToolModeSelect))
        return true;
    if ((nEditFlags & kToolModeInsert) && nToolId == kToolText)
        return true;
    // Tool 0 in delete mode stands for no particular kind and is accepted next to the text tool.
    return (nEditFlags & kToolModeDelete) && (nToolId == 0 || nToolId == kToolText);
}

int CTextChunk::GetKindTool(const ChunkHitRect*)
{
    return kToolText;
}

void CTextChunk::BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int)
{
    std::int64_t nX = x;
    // The bar position is scaled to the usable width: half of kMeasureFullPosition in a width of
    // 800 adds 400 to the left padding. The 64-bit product keeps large values from overflowing
    // before the division.
    if (m_pMeasure)
        nX += m_pMeasure->GetSystemLeftPadding() +
              std::int64_t(m_pMeasure->GetSystemUsableWidth()) * m_nPosition / kMeasureFullPosition;
    // A spacing of zero or less becomes 1, as it divides the height below.
    const std::int64_t nSize = nSpacing > 0 ? nSpacing : 1;
    auto clamp = [](std::int64_t n) { return static_cast<int>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX)); };
    // The height is turned into pitch units at 512 per line spacing: a height of 30 at a spacing
    // of 10 gives 1536. The other edge stays at the element's own pitch.
    const int nIndex = pool.Allocate();
    pool[nIndex].Set(this, clamp(nX), clamp(std::int64_t(m_nPitch) - std::int64_t(m_nHeight) * 512 / nSize),
                     clamp(nX + m_nWidth), m_nPitch, clamp(nX));
    list.push_back(nIndex);
}

void CTextChunk::PasteInto(CMeasure* pTarget, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                           const PasteOptions* pOptions, std::int32_t nOffset)
{
    // Added in 64 bits and clamped afterwards, so a large offset cannot wrap the position round.
    // The source's tag goes along, so a rehearsal mark is pasted as a rehearsal mark.
    const std::int64_t nPosition = std::int64_t(m_nPosition) + nOffset;
    CTextChunk* pCopy = textchunk::Insert(
        pTransaction, pTarget, static_cast<std::int32_t>(std::clamp<std::int64_t>(nPosition, INT32_MIN, INT32_MAX)),
        GetTag());
    if (!pCopy)
        return;
    associations.Register(GetId(), pCopy);
    // Without a style map the styles were not merged: the indices stay.
    const int nSource = m_text.GetStyle();
    int nStyle = nSource;
    bool bMapped = true;
    if (pOptions && pOptions->textStyleMap) {
        const auto it = pOptions->textStyleMap->find(nSource);
        bMapped = it != pOptions->textStyleMap->end();
        if (bMapped)
            nStyle = it->second;
    }
    if (bMapped) {
        // Works on a copy, so the source keeps its own style index while the pasted element takes
        // the mapped one.
        TextData data = m_text;
        data.SetStyle(nStyle);
        // Performed without a group of its own, unlike ChangeText, so it falls into the group the
        // caller has open.
        if (textchunk::IsRecording(pTransaction))
            pTransaction->Perform(new COpTextChangeData(pCopy, data));
        else
            pCopy->SetTextData(data);
    }
    if (pOptions && pOptions->usedTextStyles)
        pOptions->usedTextStyles->emplace(nStyle, 1);
    // Insert takes no pitch, so the source's height on the staff is passed on separately.
    pCopy->ChangePitch(pTransaction, m_nPitch);
}

// --- CRehearsalChunk -------------------------------------------------------------------------------

CRehearsalChunk::CRehearsalChunk(std::uint32_t id) : CTextChunk(id, EnfTag("fing"))
{
    m_text.SetStyle(kRehearsalTextStyle);
}

CRehearsalChunk::CRehearsalChunk(std::uint32_t id, int nNumber) : CTextChunk(id, EnfTag("fing"))
{
    // Code 49 is the digit 1, so number 0 shows "1" and number 2 shows "3".
    m_text = TextData(std::u32string(1, static_cast<char32_t>(nNumber + 49)), kRehearsalTextStyle);
}

void CRehearsalChunk::Read(EnfStreamReader& reader)
{
    // Skips CTextChunk::Read, because records below the version limit hold a number where newer
    // ones hold the text. Both forms end with the byte of the hidden flag.
    CMeasureSimplePosChunk::Read(reader);
    if (reader.GetVersion() >= textchunk::kStyleShiftVersion) {
        m_text.Read(reader);
        // Whatever index the record carries is replaced by the fixed style.
        m_text.SetStyle(kRehearsalTextStyle);
    } else {
        const int nNumber = reader.ReadU16();
        m_text = TextData(std::u32string(1, static_cast<char32_t>(nNumber + 49)), kRehearsalTextStyle);
    }
    m_bHidden = reader.ReadU8() != 0 ? 1 : 0;
}

void CRehearsalChunk::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CTextChunk::WriteBody(writer, bSelectionOnly);
    writer.WriteU8(m_bHidden ? 1 : 0);
}

bool CRehearsalChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool bForce)
{
    if (bForce || (nEditFlags & kToolModeSelect))
        return true;
    if ((nEditFlags & kToolModeInsert) && nToolId == kToolRehearsalMark)
        return true;
    return (nEditFlags & kToolModeDelete) && (nToolId == 0 || nToolId == kToolRehearsalMark);
}

int CRehearsalChunk::GetKindTool(const ChunkHitRect*)
{
    return kToolRehearsalMark;
}

// Takes over the lines and drops the incoming style, so a style change applied through this setter
// leaves a mark's style as it was.
void CRehearsalChunk::SetTextData(const TextData& data)
{
    m_text.SetLines(data.GetLines());
    m_text.SetStyle(kRehearsalTextStyle);
}

// --- insertion and the measure's style passes --------------------------------------------------------

namespace textchunk {

CTextChunk* Insert(EditTransaction* pTransaction, CMeasure* pMeasure, std::int32_t nPosition, std::uint32_t tag)
{
    if (!pMeasure)
        return nullptr;
    const std::uint32_t nId = NewChunkId(pTransaction, pMeasure);
    if (IsRecording(pTransaction))
        pTransaction->Perform(new COpMeasureChunkIns(pMeasure, tag, nPosition, nId, 0));
    else
        CreateMeasureChunk(tag, nId, pMeasure, nPosition, 0);
    // Neither path hands back the element, so it is looked up by the new id. Null when it is not
    // in the measure or is no text.
    return dynamic_cast<CTextChunk*>(pMeasure->FindChunkById(nId));
}

} // namespace textchunk

CTextChunk* InsertText(EditTransaction* pTransaction, CMeasure* pMeasure, std::int32_t nPosition)
{
    return textchunk::Insert(pTransaction, pMeasure, nPosition, EnfTag("text"));
}

CRehearsalChunk* InsertRehearsalMark(EditTransaction* pTransaction, CMeasure* pMeasure, std::int32_t nPosition)
{
    return dynamic_cast<CRehearsalChunk*>(textchunk::Insert(pTransaction, pMeasure, nPosition, EnfTag("fing")));
}

void ResetTextStyleInMeasure(CMeasure* pMeasure, EditTransaction* pTransaction, int nStyle)
{
    if (!pMeasure)
        return;
    // Iterates over a copy of the list, so the loop does not depend on the measure's own list
    // staying unchanged during the edits.
    const std::vector<CMeasureChunk*> chunks = pMeasure->GetChunks();
    for (CMeasureChunk* pChunk : chunks) {
        auto* pText = dynamic_cast<CTextChunk*>(pChunk);
        // Rehearsal marks derive from CTextChunk and pass the cast as well; the tag keeps them
        // out.
        if (pText && pChunk->GetTag() == EnfTag("text"))
            pText->ResetStyle(pTransaction, nStyle);
    }
}

void ApplyTextStyleToSelection(CMeasure* pMeasure, EditTransaction* pTransaction, int nStyle)
{
    if (!pMeasure)
        return;
    const std::vector<CMeasureChunk*> chunks = pMeasure->GetChunks();
    for (CMeasureChunk* pChunk : chunks) {
        auto* pText = dynamic_cast<CTextChunk*>(pChunk);
        // ChangeStyle skips texts that already have the style, and with recording on each changed
        // text adds its own "Change text" group.
        if (pText && pChunk->GetTag() == EnfTag("text") && pChunk->IsSelected())
            pText->ChangeStyle(pTransaction, nStyle);
    }
}

} // namespace bv
