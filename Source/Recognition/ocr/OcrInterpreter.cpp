/*
 * Turns recognised text lines into items on the page result: known terms become dynamics, tempo
 * marks and similar items, and remaining words become text. InterpretLine first lets
 * MatchWordGroups claim words that form a term, marking them with bInserted, then joins the
 * unclaimed ones into phrases that FlushPhrase looks up once more before adding them as text.
 * LookUpWord serves both passes. Placement depends on the page result's cursor, so each pass seeks
 * to the line before it adds anything.
 */
#include "OcrInterpreter.h"

#include "OcrTermTable.h"
#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/OttavaChunk.h"
#include "Score/Chunks/TempoLineChunk.h"

#include <algorithm>

namespace bv {

namespace {

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiLetterOrDigit(char c)
{
    return IsAsciiLetter(c) || (c >= '0' && c <= '9');
}

int CountOf(const CString& str, bool (*pred)(char))
{
    int n = 0;
    for (int i = 0; i < str.GetLength(); ++i)
        n += pred(str[i]) ? 1 : 0;
    return n;
}

void Unite(CRect& box, const CRect& rect)
{
    if (box.IsRectEmpty())
        box = rect;
    else if (!rect.IsRectEmpty())
        box.UnionRect(&box, &rect);
}

CString TrimBlanks(const CString& str)
{
    CString out = str;
    out.TrimLeft();
    out.TrimRight();
    return out;
}

// Saves the cursor state and puts slot 0 at the rectangle's middle row.
class CursorAtRect
{
public:
    CursorAtRect(IOcrPageResult& result, const CRect& rect) : m_result(result)
    {
        m_result.PushCursor();
        m_result.SeekMeasureNearY(0, (rect.top + rect.bottom) / 2);
    }
    // Popping here restores the cursor on each way out of the scope; copying is disabled because a
    // copy would pop a second time.
    ~CursorAtRect() { m_result.PopCursor(); }
    CursorAtRect(const CursorAtRect&) = delete;
    CursorAtRect& operator=(const CursorAtRect&) = delete;

private:
    IOcrPageResult& m_result;
};

} // namespace

void COcrInterpreter::Interpret(IOcrPageRecognizer* pRecognizer)
{
    for (TextLineResult& line : m_engine.GetLineResults())
        InterpretLine(line, pRecognizer);
}

// True means the text is a known term, not that something was added: it is also returned without a
// page result, or when pRecognizer reports an overlap. Callers then count the words as used and do
// not add them as text.
bool COcrInterpreter::LookUpWord(const CString& strText, const CRect& rect, IOcrPageRecognizer* pRecognizer)
{
    std::uint32_t nKind = 0;
    std::int32_t nValue = 0;
    CString strDisplay;
    if (!FindTerm(strText, &nKind, &nValue, strDisplay, nullptr))
        return false;
    IOcrPageResult* pResult = PageResult();
    if (!pResult)
        return true;

    // Dynamics, crescendos and octave lines are placed from the measure at the rectangle's own
    // height; the other kinds use the cursor as the caller left it.
    if (nKind == TermKind("dyns")) {
        if (pRecognizer && pRecognizer->OverlapsDynamicOrPedal(rect))
            return true;
        CursorAtRect cursor(*pResult, rect);
        pResult->AddDynamic(0, rect, nValue);
    } else if (nKind == TermKind("cre-")) {
        CursorAtRect cursor(*pResult, rect);
        if (CCrescendoChunkData* pData = pResult->AddCrescendo(0, rect, nValue))
            pData->SetUncommonName(strDisplay);
    } else if (nKind == TermKind("acc-")) {
        if (CAccelerandoChunkData* pData = pResult->AddAccelerando(0, rect, nValue))
            pData->SetUncommonName(strDisplay);
    } else if (nKind == TermKind("temp")) {
        pResult->AddTempo(0, rect, nValue);
    } else if (nKind == TermKind("repe")) {
        pResult->AddJump(0, rect, nValue);
    } else if (nKind == TermKind("tri-")) {
        if (!pRecognizer || !pRecognizer->OverlapsTrill(rect))
            pResult->AddTrill(0, rect);
    } else if (nKind == TermKind("al8-")) {
        if (pRecognizer && pRecognizer->OverlapsOctaveLine(rect))
            return true;
        CursorAtRect cursor(*pResult, rect);
        CAll8ChunkData* pData = pResult->AddOctaveLine(0, rect);
        if (pData && nValue != 0)
            pData->SetKind(nValue);
    }
    return true;
}

bool COcrInterpreter::MatchWordGroups(TextLineResult& line, int y, IOcrPageRecognizer* pRecognizer)
{
    if (IOcrPageResult* pResult = PageResult())
        pResult->SeekMeasureBelowY(0, y);
    std::vector<CharacterResult*> entries;
    for (CharacterResult& r : line.results)
        entries.push_back(&r);

    std::size_t nTotal = 0;
    // Longer groups go first, so a term of several words is taken before a shorter term inside it
    // can claim one of them.
    for (std::size_t n = 5; n >= 1; --n) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // A word without letters or digits cannot start a group but may stand inside one.
            if (entries[i]->bInserted || CountOf(entries[i]->Recognized, IsAsciiLetterOrDigit) == 0)
                continue;
            CString strJoined;
            CRect box(0, 0, 0, 0);
            std::size_t nJoined = 0;
            for (std::size_t j = i; j < entries.size() && nJoined < n && !entries[j]->bInserted; ++j) {
                if (nJoined > 0)
                    strJoined += ' ';
                strJoined += entries[j]->Recognized;
                if (nJoined == 0)
                    box = entries[j]->rect;
                else
                    box.UnionRect(&box, &entries[j]->rect);
                ++nJoined;
            }
            // A group cut short by the line's end or by a claimed word is skipped; its shorter
            // form gets its turn at a smaller n.
            if (nJoined == n && LookUpWord(strJoined, box, pRecognizer)) {
                for (std::size_t j = i; j < i + n; ++j)
                    entries[j]->bInserted = true;
                nTotal += n;
            }
        }
    }
    // True only when this call claimed each word of the line; one leftover sends the line on to
    // the phrase pass.
    return nTotal == entries.size();
}

void COcrInterpreter::FlushPhrase(CString strPhrase, const CRect& box, int nHeight2, bool bItalic, bool bLast,
                                  IOcrPageRecognizer* pRecognizer)
{
    strPhrase = TrimBlanks(strPhrase);
    if (LookUpWord(strPhrase, box, pRecognizer) || CountOf(strPhrase, IsAsciiLetter) == 0)
        return;
    // The last phrase needs two letters or digits, an earlier one any two characters: "a." passes
    // in mid-line but is dropped at the end.
    bool bLongEnough = bLast ? CountOf(strPhrase, IsAsciiLetterOrDigit) >= 2 : strPhrase.GetLength() > 1;
    if (bLongEnough && PageResult())
        PageResult()->AddText(0, box, strPhrase, nHeight2, bItalic);
}

void COcrInterpreter::InterpretLine(TextLineResult& line, IOcrPageRecognizer* pRecognizer)
{
    if (line.results.empty())
        return;
    const int nLineNo = line.results.front().Line;
    const bool bItalic = IsItalicLine(line);

    int nHeight2 = 0, y = -1;
    const TextLineInfoList& info = m_engine.GetLinesInfo();
    auto it = std::find_if(info.begin(), info.end(), [&](const TextLineInfo& e) { return e.nLine == nLineNo; });
    if (it != info.end()) {
        nHeight2 = 2 * it->lineHeight;
        // A negative anchor x means the line's top edge is used instead. Without an entry for the
        // line, y stays -1 and the height 0.
        y = it->AnchorPoint.x >= 0 ? it->AnchorPoint.y : it->rcLine.top;
    }
    if (MatchWordGroups(line, y, pRecognizer))
        return;

    int nMaxHeight = 0;
    for (const CharacterResult& w : line.results)
        nMaxHeight = std::max(nMaxHeight, w.rect.Height());
    const int nGap = 2 * nMaxHeight;
    // Repeats the seek made in MatchWordGroups, so phrases start from the line's position whatever
    // the lookups did to the cursor.
    if (IOcrPageResult* pResult = PageResult())
        pResult->SeekMeasureBelowY(0, y);

    CString strPhrase;
    CRect box(0, 0, 0, 0);
    for (const CharacterResult& w : line.results) {
        if (w.bInserted || (pRecognizer && pRecognizer->OverlapsFingering(w.rect)))
            continue;
        // With a tallest word of 20 the limit is 40, so a distance of 41 starts a new phrase. It
        // is measured from the phrase's right edge, so a skipped word in between widens it.
        if (!strPhrase.IsEmpty() && w.rect.left - box.right > nGap) {
            FlushPhrase(strPhrase, box, nHeight2, bItalic, false, pRecognizer);
            strPhrase.Empty();
            box = CRect(0, 0, 0, 0);
        }
        CString strText = w.Recognized;
        strText.Replace("~", "");
        strPhrase += strText;
        strPhrase += ' ';
        Unite(box, w.rect);
    }
    // The loop flushes only at a wide gap, so the phrase still open at the end of the line is
    // flushed here.
    if (!strPhrase.IsEmpty())
        FlushPhrase(strPhrase, box, nHeight2, bItalic, true, pRecognizer);
}

} // namespace bv
