/*
 * Turns recognition results into readable text, answers small questions about lines and italics,
 * and chooses the engine that does the reading. Dump walks an engine's line infos, line results
 * and symbols in turn, and each record formats itself through FieldWriter and RectText.
 * CreateTextOcr asks an installed factory first and looks at the application's setting only when
 * there is none. The factory is shared by the whole process, so both functions that touch it take
 * the same lock.
 */
#include "TextOcr.h"

#include "BVOcr.h"
#include "Logging.h"
#include "TesseractOcr.h"

#include "Score/Model/Properties.h"
#include "WinApi/TextEncoding.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace bv {

namespace {

class FieldWriter
{
public:
    // A negative indent counts as 0. The string behind out must outlive the writer, which appends
    // to it by reference.
    FieldWriter(std::string& out, int nIndent, bool bMultiLine)
        : m_out(out), m_indent(std::size_t(std::max(0, nIndent)), '\t'), m_end(bMultiLine ? '\n' : ' ')
    {
    }
    void Field(const char* pszLabel, const std::string& value)
    {
        m_out += m_indent;
        m_out += pszLabel;
        m_out += value;
        m_out += m_end;
    }
    void Field(const char* pszLabel, long long n) { Field(pszLabel, std::to_string(n)); }

private:
    std::string& m_out;
    std::string m_indent;
    char m_end;
};

} // namespace

std::string RectText(const CRect& rect)
{
    return "[" + std::to_string(rect.left) + " " + std::to_string(rect.top) + " " + std::to_string(rect.Width()) +
           " " + std::to_string(rect.Height()) + "]";
}

std::string CharacterResult::ToText(int nIndent, bool bMultiLine) const
{
    std::string out;
    FieldWriter w(out, nIndent, bMultiLine);
    w.Field("Rect: ", RectText(rect));
    w.Field("Recognized: ", std::string(Recognized.GetString()));
    w.Field("Alternative: ", std::string(Alternative.GetString()));
    w.Field("Group: ", Group);
    w.Field("Line: ", Line);
    w.Field("sLine: ", sLine);
    w.Field("iItalic: ", iItalic);
    w.Field("countBlack: ", countBlack);
    w.Field("Umlaut: ", Umlaut);
    // Passed as a string because a bool would take the long long overload and print 1 or 0.
    w.Field("bInserted: ", std::string(bInserted ? "true" : "false"));
    return out;
}

CRect TextLineResult::GetRect() const
{
    if (results.empty())
        return CRect(0, 0, 0, 0);
    // Starts from the first result and not from a zero rectangle, which would pull the box to the
    // page origin: lefts of 40 and 90 must give 40, not 0.
    CRect box = results.front().rect;
    for (const CharacterResult& r : results) {
        box.left = std::min(box.left, r.rect.left);
        box.top = std::min(box.top, r.rect.top);
        box.right = std::max(box.right, r.rect.right);
        box.bottom = std::max(box.bottom, r.rect.bottom);
    }
    return box;
}

std::string TextLineResult::ToText(int nIndent, bool bMultiLine) const
{
    std::string out(std::size_t(std::max(0, nIndent)), '\t');
    // The rectangle ends with a line break even when bMultiLine is false; that flag governs only
    // the fields of the results below it, which sit one tab deeper.
    out += "Rect: " + RectText(GetRect()) + "\n";
    bool bFirst = true;
    for (const CharacterResult& r : results) {
        if (!bFirst)
            out += "\n";
        bFirst = false;
        out += r.ToText(nIndent + 1, bMultiLine);
    }
    return out;
}

std::string TextLineInfo::ToText(int nIndent, bool bMultiLine) const
{
    std::string out;
    FieldWriter w(out, nIndent, bMultiLine);
    w.Field("nLine: ", nLine);
    w.Field("rcLine: ", RectText(rcLine));
    w.Field("nChar: ", nChar);
    w.Field("group: ", group);
    w.Field("lineHeight: ", lineHeight);
    w.Field("AnchorPoint: ", "[" + std::to_string(AnchorPoint.x) + " " + std::to_string(AnchorPoint.y) + "]");
    return out;
}

// The pointers lead into the caller's list. Adding or removing other records leaves them valid,
// but erasing a record ends the life of its pointer.
std::vector<CharacterResult*> ResultsOnLine(CharacterResultList& list, int nLine)
{
    std::vector<CharacterResult*> found;
    for (CharacterResult& r : list)
        if (r.Line == nLine)
            found.push_back(&r);
    return found;
}

bool IsItalicWord(const CharacterResult& word)
{
    // Doubling avoids the rounding of a halved length: 3 of 5 gives 6 > 5, italic, while 2 of 4
    // gives 4 > 4, not italic. An empty text with a count of 0 is not italic.
    return 2 * word.iItalic > word.Recognized.GetLength();
}

bool IsItalicLine(const TextLineResult& line)
{
    std::size_t nItalic = 0;
    for (const CharacterResult& w : line.results)
        nItalic += IsItalicWord(w) ? 1 : 0;
    // Exactly half is not enough, and a line without results is not italic.
    return 2 * nItalic > line.results.size();
}

CTextOcr::~CTextOcr() = default;

std::string CTextOcr::Dump() const
{
    std::string out;
    const TextLineInfoList& info = GetLinesInfo();
    out += "Lines info[" + std::to_string(info.size()) + "]:\n";
    for (const TextLineInfo& i : info)
        out += "  linfo: " + i.ToText(0, false) + "\n";
    const TextLineResultList& lines = GetLineResults();
    out += "Lines results[" + std::to_string(lines.size()) + "]:\n";
    int n = 0;
    for (const TextLineResult& l : lines)
        out += "  " + std::to_string(n++) + " lres: " + l.ToText(0, false) + "\n";
    const CharacterResultList& symbols = GetSymbolResults();
    out += "Symbols results[" + std::to_string(symbols.size()) + "]:\n";
    for (const CharacterResult& s : symbols)
        out += "  symb: " + s.ToText(0, false) + "\n";
    out += "\n";
    return out;
}

namespace {

std::mutex g_factoryLock;
TextOcrFactory g_factory;

} // namespace

TextOcrFactory SetTextOcrFactory(TextOcrFactory factory)
{
    std::lock_guard<std::mutex> lock(g_factoryLock);
    // The old factory is handed back so that a caller can put it back later.
    return std::exchange(g_factory, std::move(factory));
}

std::unique_ptr<CTextOcr> CreateTextOcr(noveral::Noveral* pNets, IOcrPageResult* pPageResult)
{
    TextOcrFactory factory;
    {
        // Only the copy is made under the lock. The factory runs after it is released, so it may
        // itself call SetTextOcrFactory or CreateTextOcr without blocking on this non-recursive
        // mutex.
        std::lock_guard<std::mutex> lock(g_factoryLock);
        factory = g_factory;
    }
    if (factory)
        return factory(pNets, pPageResult);
    IPropertiesOwner* pSettings = GetGlobalApp();
    // Without an application object the choice falls to 0, the same engine as an unknown value but
    // without the warning.
    const int nEngine = pSettings ? pSettings->GetSettingInt(8359) : 0;
    const std::string dataFolder = std::string(GetResourcesDirPath().GetString()) + "/" + "tesseract";
    switch (nEngine) {
    case 0:
        return std::make_unique<CBVOcr>(pNets, pPageResult);
    case 1:
        return std::make_unique<CTesseractOcr>(dataFolder, pPageResult, false);
    case 2:
        return std::make_unique<CTesseractOcr>(dataFolder, pPageResult, true);
    case 3:
        return std::make_unique<DummyOcr>();
    default:
        BV_LOG(WARNING) << "unknown OCR engine option: " << nEngine;
        return std::make_unique<CBVOcr>(pNets, pPageResult);
    }
}

} // namespace bv
