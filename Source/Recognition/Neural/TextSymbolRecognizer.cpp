/*
 * Turns classified ink objects into characters appended to the caller's list. Confident letters
 * and digits set up text lines, and the other symbols join a nearby line or are dropped. The
 * survivors are sorted by x and then changed in place: pieces of split characters are joined,
 * neighbouring marks become one punctuation symbol, and leftover specks go. The joining steps end
 * their searches on x distance, so they depend on that sort. m_start marks the first entry of the
 * current run, and entries before it stay untouched.
 */
#include "TextSymbolRecognizer.h"

#include <algorithm>

namespace noveral {

namespace {

// Labels are character codes less 31: 'A' (65) gives 34, '0' (48) gives 17, and the apostrophe
// (39) gives 8.
constexpr std::int32_t Code(char c)
{
    return std::int32_t(static_cast<unsigned char>(c)) - 31;
}
constexpr std::int32_t kApostrophe = 8;

std::int32_t LabelOf(const ComplexSymbolData& s)
{
    return s.candidates.empty() ? 0 : s.candidates[0].code;
}
// A symbol without candidates scores 0, so it falls under the 0.01 limit that marks a piece as
// unreadable.
float ScoreOf(const ComplexSymbolData& s)
{
    return s.candidates.empty() ? 0.0f : s.candidates[0].score;
}

bool IsDigit(std::int32_t code)
{
    return code >= Code('0') && code <= Code('9');
}
bool IsCapital(std::int32_t code)
{
    return code >= Code('A') && code <= Code('Z');
}
bool IsSmall(std::int32_t code)
{
    return code >= Code('a') && code <= Code('z');
}
bool IsAlnum(std::int32_t code)
{
    return IsDigit(code) || IsCapital(code) || IsSmall(code);
}
bool IsOneOf(std::int32_t code, const char* chars)
{
    for (; *chars; ++chars)
        if (code == Code(*chars))
            return true;
    return false;
}
bool IsTall(std::int32_t code)
{
    return IsDigit(code) || IsCapital(code) || IsOneOf(code, "bdfhijklt");
}
bool IsDescending(std::int32_t code)
{
    return IsOneOf(code, "gjpqy");
}

// a lies inside b.
bool Inside(const ComplexSymbolData& a, const ComplexSymbolData& b)
{
    return a.x >= b.x && a.y >= b.y && a.x + a.width <= b.x + b.width && a.y + a.height <= b.y + b.height;
}
bool AtMost4(const ComplexSymbolData& s)
{
    return s.width <= 4 && s.height <= 4;
}
bool OverlapsInX(const ComplexSymbolData& a, const ComplexSymbolData& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width;
}
// f lies above or below q with a gap smaller than q's height.
bool CloseAboveOrBelow(const ComplexSymbolData& q, const ComplexSymbolData& f)
{
    // Both bottoms are inclusive rows. With q on rows 30 to 49, f has to end on rows 11 to 29 or
    // start on rows 50 to 68.
    const int fBottom = f.y + f.height - 1;
    const int qBottom = q.y + q.height - 1;
    return (fBottom < q.y && q.y - fBottom < q.height) || (qBottom < f.y && f.y - qBottom < q.height);
}

void InsertByX(SymbolList& symbols, const std::shared_ptr<ComplexSymbolData>& s)
{
    auto at = std::upper_bound(symbols.begin(), symbols.end(), s->x,
                               [](std::int32_t x, const std::shared_ptr<ComplexSymbolData>& e) { return x < e->x; });
    symbols.insert(at, s);
}

// Estimates all four heights of a line from one character, in equal steps. An A with t 10 and b 30
// gives 10, 20, 30, 40; so do an a with t 20 and b 30, a p with t 20 and b 40, and a j with t 10
// and b 40.
TextLine NewLine(const std::shared_ptr<ComplexSymbolData>& s)
{
    TextLine line;
    const std::int32_t code = LabelOf(*s);
    const std::int32_t t = s->y;
    const std::int32_t b = t + s->height;
    const bool tall = IsTall(code);
    const bool descending = IsDescending(code);
    if (tall && descending) {
        line.top = t;
        line.mid = t + (b - t) / 3;
        line.base = 2 * line.mid - t;
        line.descender = b;
    } else if (tall) {
        line.top = t;
        line.mid = (t + b) / 2;
        line.base = b;
        line.descender = 2 * b - line.mid;
    } else if (descending) {
        line.mid = t;
        line.base = (t + b) / 2;
        line.top = 2 * t - line.base;
        line.descender = b;
    } else {
        line.mid = t;
        line.base = b;
        line.top = 2 * t - b;
        line.descender = 2 * b - t;
    }
    line.x0 = s->x;
    line.x1 = s->x + s->width;
    line.widest = s->width;
    line.symbols.push_back(s);
    return line;
}

// Takes s if its top and bottom suit its label, and leaves the line unchanged otherwise, so the
// caller can try the next one. Horizontal distance plays no part here.
bool Accept(TextLine& line, const std::shared_ptr<ComplexSymbolData>& s)
{
    const std::int32_t code = LabelOf(*s);
    const std::int32_t t = s->y;
    const std::int32_t b = t + s->height;
    const bool tall = IsTall(code);
    const bool descending = IsDescending(code);
    // With heights 10, 20, 30, 40, a tall character must start above 20 and others strictly
    // between 10 and 30; a descending one must end below 30 and others strictly between 20 and 40.
    const bool topOk = tall ? t < line.mid : (line.top < t && t < line.base);
    const bool bottomOk = descending ? b > line.base : (line.mid < b && b < line.descender);
    if (!topOk || !bottomOk)
        return false;
    InsertByX(line.symbols, s);
    // Top and descender keep the extreme seen, while mid and base are averaged with the newcomer:
    // mid 20 and t 24 give 22.
    if (tall)
        line.top = std::min(line.top, t);
    else if (line.mid != t)
        line.mid = (line.mid + t) / 2;
    if (descending)
        line.descender = std::max(line.descender, b);
    else if (line.base != b)
        line.base = (line.base + b) / 2;
    line.x0 = std::min(line.x0, s->x);
    line.x1 = std::max(line.x1, s->x + s->width);
    line.widest = std::max(line.widest, s->width);
    return true;
}

// One permitted join: the union reads as u above minimum, the earlier piece has a label from first
// and the later one from second. An AnyLow flag also admits a piece of any label scoring under
// 0.01.
struct ShapeRule
{
    char u;
    float minimum;
    const char* first;
    bool firstAnyLow;
    const char* second;
    bool secondAnyLow;
};

// Unions of two pieces accepted by their shapes.
const ShapeRule kShapeRules[] = {
    {'"', 0.91f, ",", false, ",", false},
    {'O', 0.87f, "(L", false, ")", false},
    {'d', 0.79f, "(", false, "}", false},
    {'e', 0.25f, "C(", false, ">A", false},
    {'h', 0.63f, "Il}", false, "lt", false},
    {'m', 0.92f, "n", false, "1l", false},
    {'n', 0.68f, "Ilr", true, "l1", true},
    {'t', 0.48f, "|", false, ".", false},
    {'u', 0.21f, "lI", false, "l", false},
    {'w', 0.93f, "/M", false, "r", false},
    {'w', 0.91f, "lI1", false, ")", false},
    {'D', 0.91f, "lI1", false, ")", false},
    {'y', 0.59f, "\\", false, ",", false},
};

bool PieceFits(const ComplexSymbolData& piece, const char* labels, bool anyLow)
{
    return IsOneOf(LabelOf(piece), labels) || (anyLow && ScoreOf(piece) < 0.01f);
}

bool AcceptUnion(const ComplexSymbolData& u, const ComplexSymbolData& q, const ComplexSymbolData& s)
{
    const std::int32_t lu = LabelOf(u);
    const std::int32_t lq = LabelOf(q);
    const std::int32_t ls = LabelOf(s);
    const float su = ScoreOf(u);
    const float sq = ScoreOf(q);
    const float ss = ScoreOf(s);
    // Either the union repeats one piece's label at no lower score while the other piece is below
    // 0.99, or it scores at least as high as both and both are below 0.67. A union read as m or w
    // is refused here and has to pass one of the two tests below.
    const bool general = ((lu == lq && su >= sq && ss < 0.99f) || (lu == ls && su >= ss && sq < 0.99f)
                          || (su >= sq && su >= ss && sq < 0.67f && ss < 0.67f))
                         && IsAlnum(lu) && lu != Code('m') && lu != Code('w');
    if (general)
        return true;
    if ((ls == Code('.') && lu == lq && su > sq) || (lq == Code('.') && lu == ls && su > ss))
        return true;
    for (const ShapeRule& rule : kShapeRules)
        if (lu == Code(rule.u) && su > rule.minimum && PieceFits(q, rule.first, rule.firstAnyLow)
            && PieceFits(s, rule.second, rule.secondAnyLow))
            return true;
    return false;
}

} // namespace

// The region is resolved against m_image because the parameter has been moved from by then. A null
// image gives an empty region. net and output are held by reference and must outlive the task.
TextSymbolRecognizer::TextSymbolRecognizer(std::shared_ptr<const Image> image, const Rect& region, AllNet& net,
                                           VerObjectList objects, SymbolList& output, int candidateCount, void* context)
    : RecogTask(std::move(image)),
      m_region(m_image ? ResolveRegion(*m_image, region) : Rect{}),
      m_net(net),
      m_objects(std::move(objects)),
      m_output(output),
      m_candidateCount(candidateCount)
{
    m_context = context;
}

// A scripted answer wins, and a provider that gives none falls through to the net. Without a
// loaded net or an image the symbol is left as it came.
void TextSymbolRecognizer::Classify(ComplexSymbolData& symbol)
{
    if (m_answers && *m_answers) {
        if (const std::optional<ScriptedAnswer> answer = (*m_answers)(NetId::AllNet, symbol.Bounds())) {
            ApplyScriptedAnswer(*answer, symbol);
            return;
        }
    }
    if (m_net.IsLoaded() && m_image)
        m_net.Classify(*m_image, symbol);
}

std::shared_ptr<ComplexSymbolData> TextSymbolRecognizer::ClassifyUnion(std::initializer_list<std::size_t> indexes)
{
    std::int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (std::size_t index : indexes) {
        const ComplexSymbolData& s = *m_output[index];
        x0 = std::min(x0, s.x);
        y0 = std::min(y0, s.y);
        x1 = std::max(x1, s.x + s.width);
        y1 = std::max(y1, s.y + s.height);
    }
    auto symbol = std::make_shared<ComplexSymbolData>(Rect{x0, y0, x1 - x0, y1 - y0}, m_candidateCount);
    Classify(*symbol);
    return symbol;
}

bool TextSymbolRecognizer::Run()
{
    // 1. Collect the objects strictly inside the region.
    SymbolList working;
    for (const auto& object : m_objects) {
        // Objects on the region's edge are left out: in a region of columns 10 to 29, an object
        // must lie within 11 to 28.
        const Rect r = object->Bounds();
        if (!(m_region.x < r.x && m_region.y < r.y && r.x + r.width - 1 < m_region.x + m_region.width - 1
              && r.y + r.height - 1 < m_region.y + m_region.height - 1))
            continue;
        auto symbol = std::make_shared<ComplexSymbolData>(r, m_candidateCount);
        Classify(*symbol);
        working.push_back(std::move(symbol));
    }

    // 2-4. Lines, leftovers, clean-up.
    m_lines.clear();
    BuildLines(working);
    for (TextLine& line : m_lines)
        CleanLine(line);

    // 5-6. Output, sorted by x, then y.
    m_start = m_output.size();
    // Later steps start at m_start, so characters from earlier calls are neither sorted again nor
    // merged with these.
    for (const TextLine& line : m_lines)
        m_output.insert(m_output.end(), line.symbols.begin(), line.symbols.end());
    std::stable_sort(m_output.begin() + std::ptrdiff_t(m_start), m_output.end(),
                     [](const std::shared_ptr<ComplexSymbolData>& a, const std::shared_ptr<ComplexSymbolData>& b) {
                         return a->x != b->x ? a->x < b->x : a->y < b->y;
                     });

    // 7. Merge split characters.
    for (std::size_t i = m_start; i < m_output.size();) {
        const std::optional<Merge> merge = MergeAt(i);
        if (!merge) {
            ++i;
            continue;
        }
        // The join takes slot j and entry k goes, so each join shortens the list and the loop
        // ends. When j is i and k lies behind it, i stays, and the new symbol is tried against its
        // next neighbours. A join found further on leaves entry i settled.
        m_output[merge->j] = merge->symbol;
        m_output.erase(m_output.begin() + std::ptrdiff_t(merge->k));
        if (merge->j != i)
            ++i;
    }

    // 8. Punctuation from separate marks.
    for (std::size_t i = m_start; i < m_output.size(); ++i)
        if (ScoreOf(*m_output[i]) > 0.4f)
            ApplyPunctuation(i);

    // 9. Specks.
    for (std::size_t i = m_start; i < m_output.size();) {
        // Specks can go only after the merging, since a tiny piece of any label may still be the
        // dot of an i or j.
        const ComplexSymbolData& s = *m_output[i];
        const std::int32_t code = LabelOf(s);
        if (AtMost4(s) && code != kApostrophe && code != Code(',') && code != Code('.') && code != Code('`'))
            m_output.erase(m_output.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
    return true;
}

// Two passes, so that only letters and digits scoring above 0.95 shape the line heights. The first
// line to accept such a character keeps it. Without one there are no lines, and the other symbols
// are dropped too.
void TextSymbolRecognizer::BuildLines(const SymbolList& working)
{
    std::vector<TextLine>& lines = m_lines;
    SymbolList leftovers;
    for (const auto& s : working) {
        if (!(ScoreOf(*s) > 0.95f && IsAlnum(LabelOf(*s)))) {
            leftovers.push_back(s);
            continue;
        }
        bool taken = false;
        for (TextLine& line : lines)
            if (Accept(line, s)) {
                taken = true;
                break;
            }
        if (!taken)
            lines.push_back(NewLine(s));
    }
    // The rest may stand off a line by less than its widest confident character: with x1 200 and
    // widest 15, x 214 still fits and 215 does not. Such a symbol stretches the line in x but
    // leaves its heights alone, and is dropped if no line fits.
    for (const auto& s : leftovers)
        for (TextLine& line : lines)
            if (s->x - line.widest < line.x1 && line.x0 < s->x + s->width + line.widest && s->y < line.descender
                && line.top < s->y + s->height) {
                InsertByX(line.symbols, s);
                line.x0 = std::min(line.x0, s->x);
                line.x1 = std::max(line.x1, s->x + s->width);
                break;
            }
}

// Removes a symbol that is no letter or digit and lies wholly inside a neighbour. Each walk from i
// stops at the first neighbour sharing no column with it, so boxes beyond that one are not
// compared.
void TextSymbolRecognizer::CleanLine(TextLine& line)
{
    SymbolList& symbols = line.symbols;
    for (std::size_t i = 0; i < symbols.size();) {
        const ComplexSymbolData& s = *symbols[i];
        bool inside = false;
        if (!IsAlnum(LabelOf(s))) {
            for (std::size_t j = i; j-- > 0 && !inside;) {
                if (!OverlapsInX(s, *symbols[j]))
                    break;
                inside = Inside(s, *symbols[j]);
            }
            for (std::size_t j = i + 1; j < symbols.size() && !inside; ++j) {
                if (!OverlapsInX(s, *symbols[j]))
                    break;
                inside = Inside(s, *symbols[j]);
            }
        }
        if (inside)
            symbols.erase(symbols.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
}

// A vertical join wins at once. A horizontal join with k1 is weighed against the join k1 would
// make itself, found by recursion; k1 lies after b, so this ends with the list. The returned j can
// therefore be k1 instead of b.
std::optional<TextSymbolRecognizer::Merge> TextSymbolRecognizer::MergeAt(std::size_t b)
{
    const ComplexSymbolData& q = *m_output[b];
    if (q.height > 5)
        if (std::optional<Merge> vertical = VerticalMerge(b))
            return vertical;
    const std::optional<Merge> h = HorizontalMerge(b);
    if (!h)
        return std::nullopt;
    const std::size_t k1 = h->k;
    const std::optional<Merge> g = MergeAt(k1);
    // When k1 has no join of its own, or the one found starts at a later entry, nothing competes
    // for k1 and the pair stands.
    if (!g || g->j != k1)
        return h;
    const std::size_t k2 = g->k;
    const float qScore = ScoreOf(*m_output[b]);
    const float k2Score = ScoreOf(*m_output[k2]);
    const float hScore = ScoreOf(*h->symbol);
    if (qScore < 0.1f && k2Score > 0.5f && hScore > 0.5f)
        return h;
    // If all three together keep the label of the first pair, k2 is a further piece of that
    // character. An m in three strokes also counts: left pair n, right pair u. Only k2 is erased;
    // k1 stays within the new box, where HorizontalMerge can absorb it next time.
    auto p = ClassifyUnion({b, k1, k2});
    if (LabelOf(*p) == LabelOf(*h->symbol)
        || (LabelOf(*p) == Code('m') && ScoreOf(*p) > 0.96f && LabelOf(*h->symbol) == Code('n')
            && LabelOf(*g->symbol) == Code('u')))
        return Merge{p, b, k2};
    // Compares the two ways to pair k1: q 0.3 alone with g 0.9 makes 1.2 and beats h 0.5 with k2
    // 0.4 alone, 0.9.
    if (qScore + ScoreOf(*g->symbol) > hScore + k2Score)
        return Merge{g->symbol, k1, k2};
    return h;
}

std::optional<TextSymbolRecognizer::Merge> TextSymbolRecognizer::VerticalMerge(std::size_t b)
{
    const ComplexSymbolData& q = *m_output[b];
    const std::int32_t label = LabelOf(q);
    const float score = ScoreOf(q);
    const int right = q.x + q.width - 1;
    if (score < 0.01f || IsOneOf(label, ")1IJ]`lt|,\\")) {
        // A dot may start left of its stem and so stand earlier in the list. For q.x 50 the walk
        // back takes in entries from x 41 on.
        std::size_t first = b;
        while (first > m_start && q.x - m_output[first - 1]->x < 10)
            --first;
        if (first == b)
            first = b + 1;
        for (std::size_t f = first; f < m_output.size() && m_output[f]->x <= right; ++f) {
            if (f == b || !CloseAboveOrBelow(q, *m_output[f]))
                continue;
            auto u = ClassifyUnion({b, f});
            if ((LabelOf(*u) == Code('i') || LabelOf(*u) == Code('j')) && ScoreOf(*u) > 0.21f)
                return Merge{u, b, f};
        }
    }
    // An unreadable q gets here after the search for i and j has failed. This search looks only at
    // entries after q.
    if (score < 0.01f || label == Code('m')) {
        for (std::size_t f = b + 1; f < m_output.size() && m_output[f]->x <= right; ++f) {
            if (!CloseAboveOrBelow(q, *m_output[f]))
                continue;
            auto u = ClassifyUnion({b, f});
            if (LabelOf(*u) == Code('g') && ScoreOf(*u) > 0.46f)
                return Merge{u, b, f};
        }
    }
    return std::nullopt;
}

std::optional<TextSymbolRecognizer::Merge> TextSymbolRecognizer::HorizontalMerge(std::size_t b)
{
    const auto& qp = m_output[b];
    const ComplexSymbolData& q = *qp;
    for (std::size_t si = b + 1; si < m_output.size(); ++si) {
        const auto& sp = m_output[si];
        const ComplexSymbolData& s = *sp;
        // Entries are sorted by x, so later ones are no closer. Up to 4 blank columns are bridged:
        // q on columns 10 to 19 is tried with s at 24, not at 25.
        if (s.x - (q.x + q.width) > 4)
            return std::nullopt;
        if (s.y > q.y + q.height - 1 || s.y + s.height <= q.y)
            continue;
        const bool sInQ = Inside(s, q);
        // A nested s is absorbed without asking the net again: q keeps its box and reading. If no
        // condition holds, both stay and the search goes on.
        if (s.x >= q.x && sInQ) {
            if (AtMost4(s) || ScoreOf(q) > ScoreOf(s) || LabelOf(s) == Code('.') || LabelOf(s) == Code('>'))
                return Merge{qp, b, si};
            continue;
        }
        if ((s.x < q.x || (s.x == q.x && !sInQ)) && Inside(q, s)) {
            if (AtMost4(q) || ScoreOf(s) > ScoreOf(q) || LabelOf(q) == Code('.'))
                return Merge{sp, b, si};
            continue;
        }
        const int width = std::max(q.x + q.width, s.x + s.width) - std::min(q.x, s.x);
        const int height = std::max(q.y + q.height, s.y + s.height) - std::min(q.y, s.y);
        if (width < 6 || height < 6)
            continue;
        auto u = ClassifyUnion({b, si});
        if (AcceptUnion(*u, q, s))
            return Merge{u, b, si};
    }
    return std::nullopt;
}

// Keeps i on the same symbol: erasing index 3 while i is 5 shifts that symbol to 4, and i follows.
void TextSymbolRecognizer::RemoveAt(std::size_t index, std::size_t& i)
{
    m_output.erase(m_output.begin() + std::ptrdiff_t(index));
    if (index < i)
        --i;
}

// Gives r a new code or a flag and a box that takes in its partner marks, which are then erased.
// The first pattern that fits ends the call, and r keeps its own score.
bool TextSymbolRecognizer::ApplyPunctuation(std::size_t& i)
{
    const std::shared_ptr<ComplexSymbolData> rp = m_output[i];
    ComplexSymbolData& r = *rp;
    // r needs 0.9 where a partner mark gets by with about 0.75. The branches below write
    // candidates[0], so it must exist.
    if (!(ScoreOf(r) >= 0.9f) || r.candidates.empty())
        return false;
    const std::int32_t lr = LabelOf(r);
    auto find = [&](auto&& fits) -> std::size_t {
        for (std::size_t p = m_start; p < m_output.size(); ++p)
            if (p != i && fits(*m_output[p]))
                return p;
        return m_output.size();
    };
    auto extendX = [&r](const ComplexSymbolData& p) {
        const int right = std::max(r.x + r.width, p.x + p.width);
        r.x = std::min(r.x, p.x);
        r.width = right - r.x;
    };
    // Half of r's width is allowed on either side: r on columns 10 to 13 admits marks within
    // columns 8 to 15.
    auto colonX = [&r](const ComplexSymbolData& p) {
        return p.x >= r.x - r.width / 2 && p.x + p.width - 1 <= r.x + r.width + r.width / 2 - 1;
    };
    // The mark must start after r's last row: r on rows 20 to 23 admits starts on rows 24 to 31.
    auto below = [&r](const ComplexSymbolData& p) { return r.y + r.height - 1 < p.y && p.y <= r.y + 3 * r.height - 1; };
    auto isMark = [](std::int32_t code) { return code == kApostrophe || code == Code(',') || code == Code('`'); };

    // Double quote.
    if (isMark(lr)) {
        // The second mark starts to the right, on columns 13 to 17 for r.x 10 and width 4, and may
        // overshoot r's rows by half its height.
        const std::size_t p = find([&](const ComplexSymbolData& s) {
            const std::int32_t lp = LabelOf(s);
            return ScoreOf(s) >= 0.75f && (lp == Code(',') || lp == kApostrophe || lr == Code('`'))
                   && r.x + r.width - 1 <= s.x && s.x <= r.x + 2 * r.width - 1 && s.y >= r.y - r.height / 2
                   && s.y + s.height - 1 <= r.y + r.height - 1 + r.height / 2;
        });
        if (p < m_output.size()) {
            const ComplexSymbolData& s = *m_output[p];
            const int bottom = std::max(r.y + r.height, s.y + s.height);
            r.candidates[0].code = Code('"');
            r.y = std::min(r.y, s.y);
            r.width = s.x + s.width - r.x;
            r.height = bottom - r.y;
            RemoveAt(p, i);
            return true;
        }
    }
    if (lr == Code('.')) {
        // Colon: a dot below, else above.
        std::size_t p = find([&](const ComplexSymbolData& s) {
            return LabelOf(s) == Code('.') && ScoreOf(s) >= 0.75f && colonX(s) && below(s);
        });
        bool isBelow = p < m_output.size();
        if (!isBelow)
            p = find([&](const ComplexSymbolData& s) {
                return LabelOf(s) == Code('.') && ScoreOf(s) >= 0.75f && colonX(s) && r.y - 2 * r.height <= s.y + s.height - 1
                       && s.y + s.height - 1 < r.y;
            });
        if (p < m_output.size()) {
            const ComplexSymbolData& s = *m_output[p];
            r.candidates[0].code = Code(':');
            extendX(s);
            if (isBelow) {
                r.height = s.y + s.height - r.y;
            } else {
                const int bottom = r.y + r.height;
                r.y = s.y;
                r.height = bottom - r.y;
            }
            RemoveAt(p, i);
            return true;
        }
        // Semicolon.
        p = find([&](const ComplexSymbolData& s) { return ScoreOf(s) >= 0.75f && isMark(LabelOf(s)) && colonX(s) && below(s); });
        if (p < m_output.size()) {
            const ComplexSymbolData& s = *m_output[p];
            r.candidates[0].code = Code(';');
            extendX(s);
            r.height = s.y + s.height - r.y;
            RemoveAt(p, i);
            return true;
        }
    }
    // Two marks above the vowel set bit 0 of flags and leave the letter's code as it is; a single
    // one changes nothing. Each must end between half a height above r and r's top row: rows 30 to
    // 40 for r.y 40 and height 20.
    if (IsOneOf(lr, "AOUaou")) {
        std::size_t dots[2];
        int found = 0;
        for (std::size_t p = m_start; p < m_output.size() && found < 2; ++p) {
            const ComplexSymbolData& s = *m_output[p];
            const std::int32_t lp = LabelOf(s);
            if (p != i && ScoreOf(s) > 0.75f && (isMark(lp) || lp == Code('.')) && s.x >= r.x
                && s.x + s.width - 1 <= r.x + r.width - 1 && r.y - r.height / 2 <= s.y + s.height - 1
                && s.y + s.height - 1 <= r.y)
                dots[found++] = p;
        }
        if (found == 2) {
            r.candidates[0].flags |= 1u;
            const int bottom = r.y + r.height;
            r.y = std::min(m_output[dots[0]]->y, m_output[dots[1]]->y);
            r.height = bottom - r.y;
            // dots[1] is the larger index, so erasing it first keeps dots[0] valid.
            RemoveAt(dots[1], i);
            RemoveAt(dots[0], i);
            return true;
        }
    }
    if (IsOneOf(lr, "1Il|")) {
        // Last row on which the dot may start: y 10 and height 20 give 10 + 10 + 20 - 1 = 39, so
        // rows 30 to 39 count.
        const int lowest = static_cast<int>(float(r.height) * 0.5f + float(r.y) + float(r.height) - 1.0f);
        const std::size_t p = find([&](const ComplexSymbolData& s) {
            return LabelOf(s) == Code('.') && ScoreOf(s) >= 0.75f && s.x >= r.x - 1 && s.x + s.width - 1 <= r.x + r.width
                   && r.y + r.height - 1 < s.y && s.y <= lowest;
        });
        if (p < m_output.size()) {
            const ComplexSymbolData& s = *m_output[p];
            r.candidates[0].code = Code('!');
            extendX(s);
            r.height = s.y + s.height - r.y;
            RemoveAt(p, i);
            return true;
        }
    }
    return false;
}

} // namespace noveral
