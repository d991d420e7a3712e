/*
 * Turns the loose symbols the recognizer filed into ordered text lines and then into words. Run
 * drives it: AssignLines gives every symbol a line number or drops it, the symbols are sorted,
 * broken pieces and duplicates are merged away, and BuildWords corrects what is left and joins it.
 * The steps edit one shared symbol list inside the recognizer's results and find their line
 * statistics in `lines` through the symbol's Line number, so AssignLines has to come first and the
 * later steps count on sorted symbols. A negative Group marks a symbol as rejected throughout. Y
 * grows downwards, so a larger bottom means lower on the page.
 */
#include "TextAssembler.h"

#include "GlyphPicture.h"
#include "SvmTree.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace bv {

namespace textsets {
const char kAlphabet[] = "qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNM1234567890&%"
                         "\x8A\x80\x9F\x86\x9A\x85\xA7";
}

using namespace textsets;

// True as soon as one character of str is in the set, so a text of several characters counts if
// any of them matches. An empty text matches nothing.
bool ContainsOneOf(const CString& str, const char* pszSet)
{
    return str.FindOneOf(pszSet) >= 0;
}

namespace {

int CentreX(const CharacterResult& s)
{
    return (s.rect.left + s.rect.right) / 2;
}

int CentreY(const CharacterResult& s)
{
    return (s.rect.top + s.rect.bottom) / 2;
}

bool IsRejected(const CharacterResult& s)
{
    return s.Group < 0;
}

bool Is(const CharacterResult& s, const char* psz)
{
    return s.Recognized.Compare(psz) == 0;
}

CRect Union(const CRect& a, const CRect& b)
{
    CRect r;
    r.UnionRect(&a, &b);
    return r;
}

} // namespace

// ---- TextLineContext ---------------------------------------------------

TextLineContext TextLineContext::Start(CharacterResult& s, int nNumber)
{
    TextLineContext line;
    line.number = nNumber;
    line.rect = s.rect;
    line.group = s.Group;
    line.lastLetter = s;
    line.y1 = s.rect.bottom;
    // A line opened by a mark keeps meanHeight 0. AddSymbol then relabels nothing as apostrophe or
    // comma until a letter has supplied a mean height.
    if (!ContainsOneOf(s.Recognized, kMarks) && s.Group > 0) {
        line.meanHeight = s.rect.Height();
        line.meanWidth = s.rect.Width();
        line.letterCount = 1;
        line.anchor = {s.rect.left, s.rect.top};
        // The bottom of a descender is not the baseline, so such a letter leaves x1 unset.
        if (!ContainsOneOf(s.Recognized, kDescenders))
            line.x1 = CentreX(s);
    }
    if (ContainsOneOf(s.Recognized, kCapitals)) {
        line.capHeightSum = s.rect.Height();
        line.capCount = 1;
    } else if (ContainsOneOf(s.Recognized, kXHeight)) {
        line.xHeightSum = s.rect.Height();
        line.xCount = 1;
    }
    s.Line = nNumber;
    return line;
}

// Keeps two running means, lowHeight and highHeight, so that small and tall letters of a line can
// be told apart without knowing the font size. The first height goes to the high cluster. Means
// are cut to whole pixels.
void TextLineContext::AddHeight(int h)
{
    if (h <= 7)
        return;
    auto mean = [](double a, int na, double b, int nb) { return int((a * na + b * nb) / (na + nb)); };
    if (highHeight == 0) {
        highHeight = h;
        ++highCount;
        return;
    }
    if (lowHeight == 0) {
        lowHeight = std::min(highHeight, h);
        highHeight = std::max(highHeight, h);
        ++lowCount;
    }
    auto joinLow = [&] {
        if (lowCount == 0) {
            lowHeight = h;
            lowCount = 1;
        } else {
            lowHeight = mean(lowHeight, lowCount, h, 1);
            ++lowCount;
        }
    };
    if (h > highHeight) {
        // With low 14 and high 20, a new height of 26 lies as far above high as high lies above
        // low. The old clusters then fuse into the low one and 26 opens a new high one. A height
        // of 24 is nearer, so it only pulls the high mean up.
        if (highHeight - lowHeight <= h - highHeight) {
            lowHeight = lowCount == 0 ? highHeight : mean(lowHeight, lowCount, highHeight, highCount);
            lowCount += highCount;
            highHeight = h;
            highCount = 1;
        } else {
            highHeight = mean(highHeight, highCount, h, 1);
            ++highCount;
        }
    } else if (h < lowHeight) {
        // The same test downwards: with low 14 and high 20, a height of 10 joins the low cluster,
        // while 8 lies 6 below and becomes the new low cluster, the old two fusing into the high
        // one.
        if (lowHeight - h < highHeight - lowHeight) {
            joinLow();
        } else {
            highHeight = mean(lowHeight, lowCount, highHeight, highCount);
            highCount *= 2;
            lowHeight = h;
            lowCount = 1;
        }
    } else if (h - lowHeight < highHeight - h) {
        joinLow();
    } else {
        highHeight = mean(highHeight, highCount, h, 1);
        ++highCount;
    }
}

// Interpolates between the first baseline point and the latest one, so slanted lines are followed.
// With points (100, 50) and (300, 54), x = 200 gives 52. Equal x values would divide by zero and
// fall back to y1.
double TextLineContext::BaselineAt(int x) const
{
    if (x == -1 || x2 == x1)
        return y1;
    return y1 + double(y2 - y1) * (x - x1) / double(x2 - x1);
}

// Prefers the average of known capitals, then the high cluster if it stands more than 20% above
// the low one, then a value scaled from the mean letter height. Start adds nothing to the
// clusters, so a line of one symbol has highHeight 0 and takes the last formula even if that
// symbol is a capital.
double TextLineContext::HeightEstimate() const
{
    const int capAverage = capCount > 0 ? capHeightSum / capCount : 0;
    if (capCount >= 1 && 2 * highHeight > capAverage)
        return capAverage;
    if (highCount >= 1 && highHeight > 1.2 * lowHeight)
        return highHeight;
    return meanHeight * 1.029 + 0.2;
}

int TextLineContext::EstimatedHeight() const
{
    return RoundDecimal(HeightEstimate());
}

// Five capitals are enough to compare with their average directly, with 10% tolerance. Before that
// the height clusters decide.
bool TextLineContext::IsCapitalHeight(const CharacterResult& s) const
{
    const int h = s.rect.Height();
    if (capCount >= 5)
        return h >= 0.9 * capHeightSum / capCount;
    // Clusters within 20% of each other show just one letter size, so the height of s says nothing
    // and the answer rests on whether a capital was seen.
    if (highHeight - lowHeight <= 0.2 * lowHeight)
        return capCount > 0;
    // With low 14 and high 20, a height of 18 counts as capital; 17 is equally far from both and
    // does not.
    return std::abs(h - highHeight) < std::abs(h - lowHeight);
}

// Uses the best reference the line has so far: the interpolated baseline, the single point, or the
// bottom of the line box. The first two allow 4 pixels of normal scatter.
bool TextLineContext::IsBelowBaseline(const CharacterResult& s) const
{
    if (x2 != 0)
        return s.rect.bottom >= BaselineAt(CentreX(s)) + 5;
    if (x1 != 0)
        return s.rect.bottom >= y1 + 5;
    return std::abs(s.rect.bottom - rect.bottom) >= 0.1 * s.rect.Height();
}

// Files s into the line and updates the statistics that place the following symbols. It may also
// change the text and Group of s, so the order in which symbols arrive affects the result.
void AddSymbol(TextLineContext& line, CharacterResult& s)
{
    if (line.group < 0)
        line.group = s.Group;
    const int cy = CentreY(s);
    const int my = (line.rect.top + line.rect.bottom) / 2;
    const int h = s.rect.Height(), w = s.rect.Width();
    const bool bMarkShape = w > 0 && double(h) / w >= 1.5 && h <= 0.8 * line.meanHeight;
    // A slim, small shape is renamed by its position. In a line from 100 to 130 the middle is 115:
    // a centre at 105 is nearer the top and gives an apostrophe, one at 125 gives a comma. Group 1
    // also lifts a rejection, so the symbol passes the test below.
    if (std::abs(cy - line.rect.top) < std::abs(cy - my)) {
        if (bMarkShape) {
            s.Recognized = "'";
            s.Group = 1;
        }
    } else if (std::abs(cy - line.rect.bottom) < std::abs(cy - my)) {
        if (bMarkShape) {
            s.Recognized = ",";
            s.Group = 1;
        }
    }
    s.Line = line.number;
    if (!IsRejected(s)) {
        line.lastLetter = s;
        if (!ContainsOneOf(s.Recognized, kMarks) && !ContainsOneOf(s.Recognized, kPunctuation)) {
            line.AddHeight(h);
            if (!ContainsOneOf(s.Recognized, kDescenders)) {
                // x1 and x2 are equal only while no second point exists. After that the first
                // point stays and the second moves on with each suitable letter, which keeps the
                // base of the interpolation long.
                if (line.x1 == line.x2) {
                    line.x1 = CentreX(s);
                    line.y1 = s.rect.bottom;
                } else {
                    line.x2 = CentreX(s);
                    line.y2 = s.rect.bottom;
                }
            }
            line.rect.right = std::max(line.rect.right, s.rect.right);
            if (ContainsOneOf(s.Recognized, kCapitals)) {
                line.capHeightSum += h;
                ++line.capCount;
            } else if (ContainsOneOf(s.Recognized, kXHeight)) {
                line.xHeightSum += h;
                ++line.xCount;
            }
            // Thin letters and marks would distort the mean width, so they are left out. The mean
            // is updated in place: a height of 24 after three letters of mean 20 gives (24 + 60) /
            // 4 = 21.
            if (!ContainsOneOf(s.Recognized, kThinOrMarks) && h > 4) {
                const int n = line.letterCount;
                line.meanHeight = (h + line.meanHeight * n) / (n + 1);
                line.meanWidth = (w + line.meanWidth * n) / (n + 1);
                // The vertical extent is replaced, not widened. The box follows the latest letter
                // along a slanted line and does not grow into the neighbouring rows.
                line.rect.top = s.rect.top;
                line.rect.bottom = s.rect.bottom;
                line.letterCount = n + 1;
            }
            if (line.anchor.x == -1 && line.anchor.y == -1 && !ContainsOneOf(s.Recognized, kNoAnchor))
                line.anchor = {s.rect.left, s.rect.top};
        }
    } else if (line.rect.top < s.rect.bottom && s.rect.top < line.rect.top) {
        line.rect.right = s.rect.right;
    }
}

// ---- TextAssembler -----------------------------------------------------

namespace {

// Decides whether s may belong to L by comparing sizes and vertical overlap. AssignLines chooses
// among the lines that pass.
bool CanJoinLine(const CharacterResult& s, const TextLineContext& L)
{
    const char* kSmall = "-_,.";
    if (L.rect.right - s.rect.right > 2 && !ContainsOneOf(s.Recognized, ",.") && IsRejected(L.lastLetter))
        return false;
    // A zero height would divide by zero in the ratio below.
    const int sh = s.rect.Height();
    if (sh == 0)
        return false;
    // Required overlap is 35% of the smaller height: for a symbol of 20 and a line of 30 that is 7
    // pixels.
    int t = int(std::min(sh, L.rect.Height()) * 0.35);
    const double ratio = double(L.meanHeight) / sh;
    const bool bMark = ContainsOneOf(s.Recognized, kSmall) || ContainsOneOf(L.lastLetter.Recognized, kSmall);
    if (!((ratio >= 0.5 && ratio <= 2.0) || s.rect.left - L.rect.right <= 40 || bMark))
        return false;
    // Small marks may sit at or just outside the edge of the box. A mark 4 pixels high has t = 1,
    // which becomes -2, so it can miss the box by 2 pixels and still join.
    if (bMark || ContainsOneOf(s.Recognized, "\"") || ContainsOneOf(L.lastLetter.Recognized, "\""))
        t -= 3;
    return s.rect.top + t <= L.rect.bottom && s.rect.bottom - t >= L.rect.top;
}

// Second chance for a symbol that overlaps the line too little for CanJoinLine: it starts above
// the line, still touches its top, reaches further right and is clearly smaller. A tall one is
// refused if the gap before it is at least twice its own width.
bool IsRaisedAfter(const CharacterResult& s, const TextLineContext& L)
{
    const int sh = s.rect.Height();
    return s.rect.right > L.rect.right && s.rect.top < L.rect.top && L.rect.top <= s.rect.bottom &&
           sh < 0.75 * L.rect.Height() && !(sh > 19 && 2 * s.rect.Width() <= s.rect.left - L.rect.right);
}

// Negative when the rows do not meet; the amount is then the distance between them.
int RowOverlap(const CRect& a, const CRect& b)
{
    return std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
}

} // namespace

// Only refers to the recognizer and its results, so the recognizer must outlive this object, and
// all changes are made directly in its results.
TextAssembler::TextAssembler(CharacterRecognizer& recognizer)
    : m_recognizer(recognizer), m_pResults(&recognizer.results)
{
}

TextLineContext* TextAssembler::LineOf(int nNumber)
{
    for (TextLineContext& L : lines)
        if (L.number == nNumber)
            return &L;
    return nullptr;
}

void TextAssembler::AssignLines()
{
    int nextNumber = 1;
    for (CharacterResult& s : m_pResults->symbols) {
        TextLineContext* pJoin = nullptr;
        TextLineContext* pRaised = nullptr;
        // The starting value is also a limit: a line whose right edge is 1000 pixels or more to
        // the left of the symbol is not considered.
        int bestRaised = 1000, bestJoin = 1000, nCandidates = 0;
        const int sh = s.rect.Height();
        for (TextLineContext& L : lines) {
            if (!CanJoinLine(s, L)) {
                if (IsRaisedAfter(s, L) && s.rect.left - L.rect.right < bestRaised) {
                    bestRaised = s.rect.left - L.rect.right;
                    pRaised = &L;
                }
                continue;
            }
            if (L.group == -1 && s.Group > 0 && L.lastLetter.rect.Height() > 3 * sh)
                continue;
            // The nearest line to the left wins. The gap is negative where the line already
            // reaches past the symbol's left edge.
            const int gap = s.rect.left - L.rect.right;
            if (gap >= bestJoin)
                continue;
            if (pJoin && IsRejected(pJoin->lastLetter) &&
                (IsRejected(L.lastLetter) || (Is(L.lastLetter, "l") && L.rect.Height() > 2 * sh)))
                continue;
            // A nearer line loses if its row overlap is less than half that of the current choice:
            // after a choice with overlap 18, a line with overlap 8 is passed over, since 16 < 18.
            if (nCandidates >= 1 && 2 * RowOverlap(s.rect, L.rect) < RowOverlap(s.rect, pJoin->rect))
                continue;
            pJoin = &L;
            bestJoin = gap;
            ++nCandidates;
        }
        if (pJoin)
            AddSymbol(*pJoin, s);
        else if (pRaised)
            AddSymbol(*pRaised, s);
        else if (s.Group > 0)
            lines.push_back(TextLineContext::Start(s, nextNumber++));
        else
            s.Line = 0;
    }
    // Orders the lines from top to bottom. Line keeps the number given at creation, while sLine
    // counts up from 101 in this order and is what Run sorts by.
    lines.sort([](const TextLineContext& a, const TextLineContext& b) { return a.y1 < b.y1; });
    CharacterResultList sorted;
    int k = 101;
    for (const TextLineContext& L : lines) {
        for (CharacterResult& s : m_pResults->symbols)
            if (s.Line == L.number) {
                s.sLine = k;
                sorted.push_back(s);
            }
        ++k;
    }
    m_pResults->symbols.swap(sorted);
}

// Returns 0 and leaves strText alone if there is no page picture. Otherwise strText is set
// whatever the score, so callers must check for a positive score before using it.
double TextAssembler::PageReread(const CRect& box, CString& strText)
{
    const CImage* pPage = m_recognizer.pageImage;
    if (!pPage)
        return 0;
    CharacterResult fresh;
    int nPieces = 0;
    const double score = m_recognizer.RecognizeGlyph(pPage, box, fresh, false, false, nPieces,
                                                     box.left - m_recognizer.pageDx, box.top - m_recognizer.pageDy);
    m_recognizer.glyphs.clear();
    strText = fresh.Recognized;
    return score;
}

// Tries to read two neighbours as a single character. On success a takes over the common box and
// the new text, and the caller must erase b; with a score of 0 or less a is unchanged.
double TextAssembler::ReadAsOne(CharacterResult& a, const CharacterResult& b)
{
    if (a.Group == 2 && b.Group == 2)
        return 0;
    const CRect box = Union(a.rect, b.rect);
    CString strText;
    const double score = PageReread(box, strText);
    if (score > 0) {
        a.Group = 1;
        a.rect = box;
        a.Alternative = "";
        a.Recognized = strText;
    }
    return score;
}

// Compares each symbol with its right neighbour on the same line, so the list must already be
// sorted by line and left edge.
void TextAssembler::MergeBrokenSymbols()
{
    CharacterResultList& symbols = m_pResults->symbols;
    auto a = symbols.begin();
    while (a != symbols.end()) {
        auto b = std::next(a);
        if (b == symbols.end())
            break;
        if (b->Line != a->Line || !LineOf(a->Line)) {
            a = b;
            continue;
        }
        const TextLineContext& L = *LineOf(a->Line);
        const int aw = a->rect.Width(), bw = b->rect.Width();
        const int gap = b->rect.left - a->rect.right;
        bool bRemovedB = false;
        // A Group 3 symbol swallows a neighbour when it covers at least half of that neighbour's
        // width. Here the right one is dropped; the next branch is the mirror case.
        if (a->Group == 3 && b->rect.left < a->rect.right && a->rect.right - b->rect.left >= bw / 2.0) {
            bRemovedB = true;
        } else if (b->Group == 3 && b->rect.left < a->rect.right && a->rect.right - b->rect.left >= aw / 2.0) {
            b->rect = Union(a->rect, b->rect);
            a = symbols.erase(a);
            a = std::next(a); // the survivor is not compared again
            continue;
        } else if (IsRejected(*a) && gap < 5 && (IsRejected(*b) || bw < 2 * aw)) {
            bRemovedB = ReadAsOne(*a, *b) > 0;
        } else if ((a->Recognized[0] == 'l' || a->Recognized[0] == 'I') &&
                   (b->Recognized[0] == '*' || b->Recognized[0] == 'I' || b->Recognized[0] == 'l')) {
            // An upright stroke followed by a clearly lower piece may be one broken character. The
            // gap may not exceed the width of the stroke.
            if (a->rect.Height() > 0 && double(b->rect.Height()) / a->rect.Height() < 0.7 && aw >= gap)
                bRemovedB = ReadAsOne(*a, *b) > 0;
        } else if ((a->Recognized[0] == 'l' || a->Recognized[0] == 'I') &&
                   (b->Recognized[0] == 'l' || b->Recognized[0] == 'I') && !L.IsCapitalHeight(*a) &&
                   !L.IsCapitalHeight(*b) && aw >= gap) {
            bRemovedB = ReadAsOne(*a, *b) > 0;
        }
        // The scan goes on behind the erased piece, so a merged symbol is not tried against its
        // next neighbour.
        if (bRemovedB)
            a = std::next(symbols.erase(b), 0);
        else
            a = b;
    }
}

void TextAssembler::FixChordNames()
{
    CharacterResultList& symbols = m_pResults->symbols;
    std::vector<int> seen;
    for (const CharacterResult& first : symbols) {
        // The outer loop runs over symbols, but each line needs handling once; `seen` skips the
        // rest of its symbols.
        if (std::find(seen.begin(), seen.end(), first.Line) != seen.end())
            continue;
        seen.push_back(first.Line);
        std::vector<CharacterResult*> line = ResultsOnLine(symbols, first.Line);
        // One symbol per character of the joined text.
        std::string joined;
        for (CharacterResult* s : line)
            joined += s->Recognized.GetString();
        // The offset found in the joined text serves as an index into the symbols: p is the letter
        // and p + 1 the star.
        std::size_t p = joined.find("A*maj");
        if (p == std::string::npos)
            p = joined.find("E*maj");
        if (p == std::string::npos)
            continue;
        // The symbols counted one per character from the line's start.
        if (p + 1 >= line.size())
            continue;
        CharacterResult& m = *line[p];
        CharacterResult& o = *line[p + 1];
        // The star must be rejected and stand close: with the letter ending at 100 and a star 12
        // wide, its left edge must lie before 106.
        if (IsRejected(o) && o.rect.left < o.rect.Width() / 2.0 + m.rect.right) {
            o.Recognized = "%";
            o.Group = 3;
        }
    }
    if (symbols.size() <= 1)
        return;
    for (auto a = symbols.begin(); a != symbols.end();) {
        auto b = std::next(a);
        if (b == symbols.end())
            break;
        // An apostrophe whose width lies within that of the star after it is taken as part of the
        // same sign. The ink counts are added because CorrectSymbol later compares countBlack with
        // the ink in the whole box.
        if (b->Line == a->Line && LineOf(a->Line) && Is(*a, "'") && Is(*b, "*") && b->rect.left <= a->rect.left &&
            a->rect.right <= b->rect.right) {
            a->Recognized = "%";
            a->Group = 3;
            a->rect = Union(a->rect, b->rect);
            a->countBlack += b->countBlack;
            symbols.erase(b);
        }
        ++a;
    }
}

// Revises the text of one symbol using the finished statistics of its line. The order matters: the
// early returns keep rejected symbols and small marks away from the letter rules further down.
void TextAssembler::CorrectSymbol(TextLineContext& L, CharacterResult& s)
{
    const int h = s.rect.Height(), w = s.rect.Width();
    const int cx = CentreX(s), cy = CentreY(s);
    const int ly = (L.rect.top + L.rect.bottom) / 2;
    const bool bNearBottom = std::abs(cy - L.rect.bottom) < std::abs(cy - ly);
    if (Is(s, "-")) {
        bool bLow = false;
        // A dash near the baseline becomes an underscore. With a baseline of 100 and a dash 3
        // high, its bottom must lie below 97; with just one baseline point the margin is three
        // heights, so below 91.
        if (L.x2 != 0)
            bLow = s.rect.bottom > L.BaselineAt(cx) - h;
        else if (L.y1 != 0)
            bLow = s.rect.bottom > L.y1 - 3 * h;
        else
            bLow = bNearBottom && std::abs(s.rect.bottom - L.rect.bottom) < h;
        if (bLow)
            s.Recognized = "_";
    }
    if (Is(s, ".")) {
        // A dot raised by its own height or more is no full stop. With a baseline of 100 and a
        // height of 4, a bottom at 96 or above gives a star.
        if (L.x2 != 0) {
            if (!(s.rect.bottom > L.BaselineAt(cx) - h))
                s.Recognized = "*";
        } else if (L.x1 == 0) {
            if (bNearBottom && !(std::abs(s.rect.bottom - L.rect.bottom) < h))
                s.Recognized = "*";
        } else if (!(s.rect.bottom > L.y1 - h)) {
            // One baseline point: the sense of the two-point rule.
            s.Recognized = "*";
        }
    }
    if (IsRejected(s)) {
        // A rejected symbol gets a placeholder that tells its shape, width being tested before
        // position and height. At a mean width of 20, up to 11 gives "~" and 30 or more gives "*".
        // Group stays negative, so it still counts as rejected.
        if (w <= 0.55 * L.meanWidth)
            s.Recognized = "~";
        else if (w >= 1.5 * L.meanWidth)
            s.Recognized = "*";
        else if (L.IsBelowBaseline(s))
            s.Recognized = "$";
        else if (L.IsCapitalHeight(s))
            s.Recognized = "^";
        else
            s.Recognized = "@";
        return;
    }
    // A comma can be read as one of these characters. It shows by being small and hanging below
    // the line: with a baseline of 100 and a height of 10, the bottom must lie beyond 103.
    if ((ContainsOneOf(s.Recognized, "l9y5") || ContainsOneOf(s.Alternative, "l9y5")) && h <= 0.8 * L.meanHeight &&
        s.rect.bottom > L.BaselineAt(cx) + 0.3 * h) {
        s.Recognized = ",";
        return;
    }
    if (h < 0.4 * L.meanHeight && !ContainsOneOf(s.Recognized, "._-',")) {
        s.Recognized = "*";
        return;
    }
    const CImage* pPage = m_recognizer.pageImage;
    // True if the page has more ink in the box than the symbol was filed with, less 1% tolerance,
    // a hint that part of the character was left out. Without a page picture no reread takes
    // place.
    auto inkSaysReread = [&] {
        return pPage && CharacterRecognizer::CountInk(pPage, s.rect, s.rect.left - m_recognizer.pageDx,
                                                      s.rect.top - m_recognizer.pageDy) * 0.99 >
                            s.countBlack;
    };
    auto reread = [&] {
        CString strText;
        if (PageReread(s.rect, strText) > 0)
            s.Recognized = strText;
    };
    if (ContainsOneOf(s.Recognized, "QWERTYUIOPASDFGHJKLZXCVBNMqtypdfghklb")) {
        // A capital or tall letter of at most two thirds of the expected height is doubtful. At an
        // expected height of 20 the limit is 14.
        const double x = L.capCount > 1 ? double(L.capHeightSum) / L.capCount : L.highHeight;
        if (h <= std::ceil(2 * x / 3) && inkSaysReread())
            reread();
    }
    if (!ContainsOneOf(s.Recognized, "qypjgf)(") && L.IsBelowBaseline(s) && inkSaysReread())
        reread();
    // A lone "p" supplies the line's only reference bottom and could not lie below it, hence the
    // demand for more than one letter.
    if (Is(s, "p") && L.letterCount > 1 && !L.IsBelowBaseline(s))
        s.Recognized = "P";
    // These letters look alike in both cases, so height alone decides.
    if (ContainsOneOf(s.Recognized, "cosuvxzw") && L.IsCapitalHeight(s))
        s.Recognized.MakeUpper();
}

// The group must not be empty. It keeps the part before the gap; an empty return means no word gap
// was found.
std::list<CharacterResult*> TextAssembler::SplitAtWordGap(std::list<CharacterResult*>& group)
{
    std::vector<double> gaps;
    for (auto it = std::next(group.begin()); it != group.end(); ++it)
        gaps.push_back(std::max(0, (*it)->rect.left - (*std::prev(it))->rect.right));
    if (gaps.empty())
        return {};
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    double mean = 0;
    for (double g : sorted)
        mean += g;
    mean /= double(n);
    // Taking the larger of median and mean raises the threshold when a few wide gaps are present.
    const double c = std::max(median, mean);
    double w = 0;
    // Narrow letters count double, otherwise a word such as "ill" would have a tiny mean width and
    // break apart.
    for (const CharacterResult* s : group)
        w += s->rect.Width() * (ContainsOneOf(s->Recognized, "ji1l") ? 2 : 1);
    w /= double(group.size());

    // r is the symbol reaching furthest right so far, not simply the previous one, so a small
    // symbol above or below a wide one opens no false gap.
    const CharacterResult* r = group.front();
    for (auto it = std::next(group.begin()); it != group.end(); ++it) {
        const CharacterResult* s = *it;
        const double gap = std::max(0, s->rect.left - r->rect.right);
        if (gap >= 0.3 * w) {
            double k = 1.9;
            if (s->Recognized[0] == '-' || r->Recognized[0] == '-')
                k = 1.4;
            else if (ContainsOneOf(s->Recognized, ":!"))
                k = 2.8;
            // With a mean width of 20 and gaps 3, 3, 12, 3, c is 5.25 and the normal limit 1.9 *
            // 5.25 is about 10, so the 12 splits. Before a colon the limit is 14.7 and the word
            // holds together.
            if (gap > 0.8 * w || gap > k * c) {
                std::list<CharacterResult*> tail;
                tail.splice(tail.begin(), group, it, group.end());
                return tail;
            }
        }
        if (s->rect.right > r->rect.right)
            r = s;
    }
    return {};
}

// Starts from a copy of the first symbol, whose text stays even if it was rejected: "~" followed
// by an accepted "a" gives "~a" with the Group of the "a".
CharacterResult TextAssembler::AssembleWord(const std::list<CharacterResult*>& group, const TextLineContext& L)
{
    CharacterResult word = *group.front();
    for (auto it = std::next(group.begin()); it != group.end(); ++it) {
        const CharacterResult& s = **it;
        // A symbol that does not reach beyond the word so far lies over characters already taken
        // and is skipped.
        if (s.rect.right <= word.rect.right)
            continue;
        if (!IsRejected(s)) {
            word.Recognized += s.Recognized;
            word.Alternative += s.Alternative;
            word.Group = std::max(word.Group, s.Group);
            word.iItalic += s.iItalic;
        } else if (ContainsOneOf(s.Alternative, "l19y5") && s.rect.Height() <= 0.8 * L.meanHeight &&
                   s.rect.bottom > L.BaselineAt(CentreX(s)) + 0.3 * s.rect.Height()) {
            // CorrectSymbol leaves rejected symbols before its comma rule, so the same shape test
            // is made here. Other rejected symbols are dropped without widening the word's box.
            word.Recognized += ",";
        } else {
            continue;
        }
        word.rect.right = s.rect.right;
        word.rect.top = std::min(word.rect.top, s.rect.top);
        word.rect.bottom = std::max(word.rect.bottom, s.rect.bottom);
    }
    return word;
}

// The groups hold pointers into the symbol list, so no symbol may be added or removed until the
// words are built.
void TextAssembler::BuildWords()
{
    struct LineEntry
    {
        TextLineContext* pLine;
        std::list<std::list<CharacterResult*>> groups;
    };
    std::list<LineEntry> entries;
    int nPrevLine = -1;
    for (CharacterResult& s : m_pResults->symbols) {
        TextLineContext* pLine = LineOf(s.Line);
        if (!pLine)
            continue;
        CorrectSymbol(*pLine, s);
        if (entries.empty() || s.Line != nPrevLine) {
            entries.push_back({pLine, {}});
            entries.back().groups.emplace_back();
        }
        nPrevLine = s.Line;
        entries.back().groups.back().push_back(&s);
    }
    auto replaceAll = [](CString& str, char from, char to) { str.Replace(from, to); };
    for (LineEntry& e : entries) {
        for (auto g = e.groups.begin(); g != e.groups.end(); ++g) {
            if (g->size() >= 2) {
                // The tail is inserted right behind the current group, so the loop visits it next
                // and cuts it again until no word gap is left.
                std::list<CharacterResult*> tail = SplitAtWordGap(*g);
                if (!tail.empty())
                    e.groups.insert(std::next(g), std::move(tail));
            }
        }
        for (const auto& g : e.groups) {
            CharacterResult word = AssembleWord(g, *e.pLine);
            CString& t = word.Recognized;
            if (!IsRejected(word)) {
                // Digits in a word settle the lookalikes: "2O" becomes "20" and "2l" becomes "21".
                // The "1" is missing from the set because it is itself a lookalike.
                const bool bDigits = ContainsOneOf(t, "234567890") && t.GetLength() > 1;
                if (bDigits && t.Find('O') >= 0)
                    replaceAll(t, 'O', '0');
                if (t.Find('l') >= 0 && t.GetLength() > 1 && ContainsOneOf(t, "234567890"))
                    replaceAll(t, 'l', '1');
                if (t.Find('I') >= 0 && t.GetLength() > 1 && ContainsOneOf(t, "234567890"))
                    replaceAll(t, 'I', '1');
                // Without digits or other small letters an "l" is taken as a capital, so "AlR"
                // becomes "AIR". This must follow the digit rules, which would otherwise find no
                // "l" left.
                if (t.Find('l') >= 0 && t.GetLength() > 1 && !ContainsOneOf(t, "qwertyuiopkjhgfdsazxcvbnm") &&
                    t.Find("ll") < 0)
                    replaceAll(t, 'l', 'I');
                // Accepted words made up of nothing but signs such as "*", "." or "," are dropped
                // here.
                if (ContainsOneOf(t, kAlphabet) || ContainsOneOf(t, "%&?!/=();:-_"))
                    m_pResults->words.push_back(word);
            }
        }
    }
}

void TextAssembler::Run()
{
    CharacterResultList& symbols = m_pResults->symbols;
    AssignLines();
    std::vector<CharacterResult> v(symbols.begin(), symbols.end());
    // Symbols were filed in arrival order; the merge, duplicate and word steps need them line by
    // line from left to right.
    std::stable_sort(v.begin(), v.end(), [](const CharacterResult& a, const CharacterResult& b) {
        if (a.sLine != b.sLine)
            return a.sLine < b.sLine;
        if (a.rect.left != b.rect.left)
            return a.rect.left < b.rect.left;
        return a.rect.top < b.rect.top;
    });
    symbols.assign(v.begin(), v.end());

    // Lines without a letter are rejected whole.
    for (auto begin = symbols.begin(); begin != symbols.end();) {
        auto end = begin;
        bool bLetter = false;
        while (end != symbols.end() && end->Line == begin->Line) {
            bLetter = bLetter || ContainsOneOf(end->Recognized, kAlphabet);
            ++end;
        }
        // Has to come before MergeBrokenSymbols, which rereads rejected neighbours and can thereby
        // bring a pair back with Group 1.
        if (!bLetter)
            for (auto it = begin; it != end; ++it)
                it->Group = -1;
        begin = end;
    }

    MergeBrokenSymbols();

    // Duplicates.
    for (auto kept = symbols.begin(); kept != symbols.end();) {
        auto s = std::next(kept);
        if (s == symbols.end())
            break;
        CRect inter;
        const int area = s->rect.Width() * s->rect.Height();
        // Two symbols with the same text are one if they share at least 70% of the second one's
        // area: for 10 by 20 pixels that is 140. `kept` stays in place after an erase, so a third
        // copy is compared with the same survivor.
        if (s->Recognized.Compare(kept->Recognized) == 0 && inter.IntersectRect(&kept->rect, &s->rect) &&
            inter.Width() * inter.Height() >= 0.7 * area && area > 0)
            symbols.erase(s);
        else
            kept = s;
    }

    FixChordNames();
    BuildWords();

    const CharacterResult* pPrev = nullptr;
    // Copied after BuildWords so that the line results carry the corrected texts.
    for (const CharacterResult& s : symbols) {
        if (!pPrev || s.Line != pPrev->Line)
            m_pResults->lineResults.emplace_back();
        m_pResults->lineResults.back().results.push_back(s);
        pPrev = &s;
    }
    m_pResults->linesInfo.clear();
    for (const TextLineContext& L : lines) {
        TextLineInfo info;
        info.nLine = L.number;
        info.nChar = L.letterCount;
        info.rcLine = L.rect;
        info.group = L.group;
        info.AnchorPoint = L.anchor;
        info.lineHeight = RoundDecimal(L.HeightEstimate());
        m_pResults->linesInfo.push_back(info);
    }
}

} // namespace bv
