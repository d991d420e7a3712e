// The kit's recognition harness (Harness.h).
#include "Harness.h"

#include "Mac/MacMFC/SettingsServices.h"
#include "Recognition/PageStructure/Barlines.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/Neural/NeuralTypes.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Recognition/PageRecognizer/StaveParams.h"
#include "Score/Model/PageFormat.h"
#include "Score/Model/Score.h"
#include "UI/Fonts/NotationFont.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace omrkit {

namespace {

// The page result reads the staff-linking setting; the harness answers it
// (0: staves counted from the top) and every other setting with -1.
class MapSettings : public bv::ISettingsOwner
{
public:
    // The count test comes first because values[nId] would insert a zero entry for an unknown id,
    // and every later read of that id would then answer 0 instead of -1.
    int GetSettingInt(bv::UINT nId) override { return values.count(nId) ? values[nId] : -1; }
    void SetSettingInt(bv::UINT nId, int nValue) override { values[nId] = nValue; }
    // An id without a value reads as false here, so the bool form cannot tell an unset setting
    // from one that is off.
    bv::BOOL GetSettingBool(bv::UINT nId) override { return values.count(nId) && values[nId] != 0; }
    void SetSettingBool(bv::UINT nId, bv::BOOL bValue) override { values[nId] = bValue ? 1 : 0; }
    std::map<bv::UINT, int> values;
};

std::int64_t Area(const bv::CRect& r)
{
    const std::int64_t w = r.right - r.left, h = r.bottom - r.top;
    // Both sides are tested because two negative sides would otherwise multiply to a positive
    // area: -3 by -4 would count as 12.
    return w > 0 && h > 0 ? w * h : 0;
}

std::int64_t SharedArea(const bv::CRect& a, const bv::CRect& b)
{
    // For rectangles that do not meet, the intersection comes out inverted and Area turns it into
    // 0. Spans 0 to 10 and 15 to 20 give left 15 and right 10, a width of -5.
    const bv::CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                      std::min(a.bottom, b.bottom));
    return Area(r);
}

// Glyphs need the notation fonts, registered before the page is drawn.
RenderedPage RenderWithFonts(const PageSpec& page, const Variant& variant, bool* pFonts)
{
    *pFonts = bv::RegisterNotationFonts();
    return Render(page, variant);
}

} // namespace

// Installs the harness's settings for its lifetime and puts the earlier provider back afterwards.
// The provider captures this object's address, so the object must stay where it was built, which
// the unique_ptr in Harness ensures. Harnesses that live at the same time have to end in reverse
// order, or an older provider is put back too early.
struct Harness::Settings
{
    Settings()
    {
        owner.values[bv::kSettingStaffLinking] = 0;
        previous = bv::SetSettingsOwnerProvider([this]() -> bv::ISettingsOwner* { return &owner; });
    }
    ~Settings() { bv::SetSettingsOwnerProvider(previous); }
    MapSettings owner;
    bv::SettingsOwnerProvider previous;
};

// Only the name and the resolution are set; everything else keeps the defaults of Variant.
Variant CleanVariant(int dpi)
{
    Variant v;
    v.name = "harness";
    v.dpi = dpi;
    return v;
}

// The list is moved into the returned function, which therefore owns its boxes and can outlive the
// caller's vector.
noveral::AnswerProvider OverlapAnswers(std::vector<TruthAnswer> answers, int minPerMille)
{
    return [answers = std::move(answers), minPerMille](noveral::NetId net,
                                                       const noveral::Rect& asked) -> std::optional<noveral::ScriptedAnswer> {
        const bv::CRect rect(asked.x, asked.y, asked.x + asked.width, asked.y + asked.height);
        const TruthAnswer* best = nullptr;
        std::int64_t bestArea = 0;
        for (const TruthAnswer& a : answers) {
            if (a.net != net)
                continue;
            const std::int64_t shared = SharedArea(rect, a.box);
            const std::int64_t smaller = std::min(Area(rect), Area(a.box));
            // The share is compared in whole numbers. An asked area of 400 and a box of 100 that
            // share 60 pass at 500 per mille, as 60000 is not below 50000; sharing 40 fails.
            // Taking the smaller area lets a small box inside a large question match fully.
            if (shared == 0 || smaller == 0 || shared * 1000 < smaller * minPerMille)
                continue;
            // The strict comparison keeps the earlier entry when two boxes share equally much.
            if (shared > bestArea) {
                best = &a;
                bestArea = shared;
            }
        }
        if (!best)
            return std::nullopt;
        return best->answer;
    };
}

bv::CRect TruthBox(const QJsonValue& value)
{
    const QJsonArray b = value.toArray();
    // A value that is not a four-element array becomes an empty box, which OverlapAnswers passes
    // over because its area is 0.
    if (b.size() != 4)
        return bv::CRect(0, 0, 0, 0);
    const double x = b[0].toDouble(), y = b[1].toDouble(), w = b[2].toDouble(), h = b[3].toDouble();
    // Rounds outwards so that partly covered pixels count: x 10.2 with width 5.1 ends at 15.3 and
    // gives left 10 and right 16.
    return bv::CRect(int(std::floor(x)), int(std::floor(y)), int(std::ceil(x + w)), int(std::ceil(y + h)));
}

std::vector<TruthSymbol> TruthSymbols(const QJsonObject& truth)
{
    std::vector<TruthSymbol> out;
    for (const QJsonValue& v : truth["symbols"].toArray()) {
        const QJsonObject s = v.toObject();
        out.push_back({s["stave"].toInt(), s["code"].toInt(), s["glyph"].toInt(), TruthBox(s["box"])});
    }
    return out;
}

std::vector<TruthInk> TruthInkOf(const QJsonObject& truth)
{
    std::vector<TruthInk> out;
    for (const QJsonValue& system : truth["systems"].toArray())
        for (const QJsonValue& v : system.toObject()["ink"].toArray()) {
            const QJsonArray k = v.toArray();
            // The elements are read by position, in the order in which Render stores them: stave,
            // box, ellipse flag.
            out.push_back({k[0].toInt(), TruthBox(k[1]), k[2].toBool()});
        }
    return out;
}

std::vector<TruthAnswer> AnswersForSymbols(const QJsonObject& truth, noveral::NetId net,
                                           const std::map<int, int>& labelOfCode)
{
    std::vector<TruthAnswer> out;
    for (const TruthSymbol& s : TruthSymbols(truth)) {
        const auto it = labelOfCode.find(s.code);
        // Symbols whose code has no label get no entry, so OverlapAnswers has nothing to say for
        // them and the net itself answers there.
        if (it == labelOfCode.end())
            continue;
        TruthAnswer a;
        a.net = net;
        a.box = s.box;
        a.answer.code = it->second;
        a.answer.confidence = 1.0f;
        out.push_back(a);
    }
    return out;
}

int HeadWidth(bool solid, double space)
{
    const QRectF box = notationdraw::GlyphPath(solid ? 0x4D : 0x4F).boundingRect();
    // The division makes 75 units of the glyph path one staff space, so a path 90 units wide gives
    // 30 pixels at a space of 25.
    return int(std::lround(box.width() * space / 75.0));
}

// Members are initialized in the order of their declaration, not of this list. m_fonts must stay
// declared before m_drawn, because RenderWithFonts writes it through a pointer while m_drawn is
// being made; declared after it, its own initializer would overwrite the result.
Harness::Harness(const PageSpec& page, const Variant& variant, const HarnessOptions& options)
    : m_dpi(variant.dpi), m_drawn(RenderWithFonts(page, variant, &m_fonts)), m_settings(std::make_unique<Settings>()),
      m_score(std::make_unique<bv::CScore>()), m_nets(std::make_unique<noveral::Noveral>()),
      m_request(std::make_unique<bv::RecogPageRequest>()), m_rec(std::make_unique<bv::CPageRecognizer>())
{
    if (!m_fonts)
        m_error = "the notation fonts are not registered";
    else
        Build(options);
}

Harness::~Harness()
{
    if (m_rec) {
        m_rec->ResetPage();
        // m_nets remains the owner and the recognizer only borrows the pointer taken in Build. As
        // m_rec is declared last, it is destroyed first, while the buffers, the request and the
        // nets still exist.
        m_rec->m_pNets = nullptr;
    }
}

// Runs the stages in order and stops at the first failure with the reason in m_error. The later
// members then stay null, and Result() dereferences m_result, which is made only at the end, so
// callers must check Ok() first.
void Harness::Build(const HarnessOptions& options)
{
    bv::DibImage* page = m_drawn.bilevel.get();
    const int width = bv::GetImageWidth(page), height = bv::GetImageHeight(page);
    bv::CPageRecognizer& rec = *m_rec;
    rec.SetPage(width, height, m_dpi);
    if (bv::FindStaves(rec, page->bits) != 1 || !rec.Staves()) {
        m_error = "staff detection failed";
        return;
    }
    const QJsonArray truth = m_drawn.truth["staves"].toArray();
    // Everything below pairs detected and drawn staves by index, which means nothing when the
    // counts differ.
    if (rec.Staves()->count != truth.size()) {
        m_error = "detected " + std::to_string(rec.Staves()->count) + " staves, drawn " + std::to_string(truth.size());
        return;
    }
    // Applied before barline detection so that it already works with the drawn measures.
    if (options.exactStaves)
        ApplyDrawnStaves();
    if (options.barlines && bv::GetBarlines(rec) != 1) {
        m_error = "barline detection failed";
        return;
    }
    // Written a second time so that the stave parameters start from the drawn values, whatever
    // barline detection left in the records.
    if (options.exactStaves)
        ApplyDrawnStaves();

    // The driver's page work buffers, taken by every stave with its stems
    // (none yet: the stroke finders have not run).
    m_workBuffers = std::make_unique<bv::PageWorkBuffers>(width, height);
    std::vector<std::int16_t> counts(std::size_t(m_workBuffers->Counts()), 0);
    for (int k = 0; k < rec.Staves()->count; ++k) {
        const bv::StaveRecord& record = rec.Staves()->records[k];
        const double space = truth[k].toObject()["spacing"].toDouble();
        bv::CStaveParams& params = rec.GetStave(k).Params();
        try {
            params.Init(&record, rec.m_pPageInfo, HeadWidth(true, space), HeadWidth(false, space),
                        bv::MedianStaffLineMeasure(rec, record, counts.data()));
        } catch (...) {
            m_error = "stave parameters of stave " + std::to_string(k) + " failed";
            return;
        }
        rec.TakeStaveStems(k, m_workBuffers->Table());
    }

    m_request->ocrImages.bilevel = page->header;
    if (!rec.m_pEraser->Bind(*m_request, *rec.Staves(), 3)) {
        m_error = "the eraser did not take the page";
        return;
    }

    // The nets see the page as 8 bits, ink 0 and paper 255.
    auto image = std::make_shared<noveral::Image>(width, height, 1, 1, 255);
    // A cleared bit is ink and the highest bit is the leftmost pixel: column 10 is tested in byte
    // 1 with mask 0x20. Only ink is written, since the image starts out as paper.
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = bv::GetImageRow(page, y);
        for (int x = 0; x < width; ++x)
            if (!(row[x >> 3] & (0x80 >> (x & 7))))
                image->At(x, y) = 0;
    }
    m_nets->AddImage(image);
    if (options.loadNets)
        m_nets->LoadNets();
    rec.m_pNets = m_nets.get();

    m_score->UseOwnIdCounter(0);
    m_result = std::make_unique<bv::CRecogPageResult>(m_score.get(), nullptr);
    m_result->StartPart();
    bv::PageFormat format;
    format.SetSizeFromPixels(width, height, m_dpi);
    m_result->StartPage(bv::CString(), 1, format, m_dpi);
    m_result->AddSystems(*rec.Staves());
}

void Harness::ApplyDrawnStaves()
{
    bv::StaveList& list = *m_rec->Staves();
    const QJsonArray truth = m_drawn.truth["staves"].toArray();
    for (int k = 0; k < list.count && k < truth.size(); ++k) {
        const QJsonObject t = truth[k].toObject();
        const QJsonArray ends = t["lineEnds"].toArray();
        const QJsonArray thickness = t["lineThickness"].toArray();
        bv::StaveRecord& r = list.records[k];
        // The cap keeps the writes to sample[2 + l] within the line slots of a sample.
        const int lines = std::min<int>(ends.size(), bv::kMaxSampleLines);
        int summed = 0;
        for (int l = 0; l < lines; ++l)
            summed += thickness[l].toInt();
        // The drawing records spacing 0 for a one-line stave, so such a stave keeps the detector's
        // spacing and column measure.
        if (lines > 1) {
            r.w[bv::kSwSpacing] = int(std::lround(t["spacing"].toDouble()));
            r.w[bv::kSwColumnBlack] = summed;
        }
        // A sample holds its x in element 0, the number of lines in element 1 and the top row of
        // each line from element 2 on. The x values stay as detected and only the rest is
        // replaced.
        for (int s = 0; s < r.SampleCount(); ++s) {
            std::int32_t* sample = r.Sample(s);
            sample[1] = lines;
            for (int l = 0; l < lines; ++l) {
                // The line's top row at the sample's x, from its centre line.
                const QJsonArray e = ends[l].toArray();
                const double x0 = e[0].toDouble(), y0 = e[1].toDouble(), x1 = e[2].toDouble(), y1 = e[3].toDouble();
                // Follows the rotated line to the sample's x. A line from (100, 200) to (2100,
                // 210) has its centre at 205 for x 1100, and thickness 4 puts its top row at 203.
                // A line without horizontal extent would divide by zero and takes y0.
                const double yc = x1 != x0 ? y0 + (sample[0] - x0) * (y1 - y0) / (x1 - x0) : y0;
                sample[2 + l] = int(std::lround(yc - thickness[l].toInt() / 2.0));
            }
        }
    }
}

int Harness::StaveCount() const
{
    return m_rec->Staves() ? m_rec->Staves()->count : 0;
}

bv::CLocStave& Harness::Stave(int k)
{
    return m_rec->GetStave(k);
}

bv::CStaveParams& Harness::Params(int k)
{
    return m_rec->GetStave(k).Params();
}

// These rows are taken before the page rotation, so they match the image only in a variant without
// rotation.
std::vector<int> Harness::LineRows(int k) const
{
    std::vector<int> rows;
    for (const QJsonValue& v : m_drawn.truth["staves"].toArray()[k].toObject()["lineRows"].toArray())
        rows.push_back(v.toInt());
    return rows;
}

void Harness::AnswerNets(std::vector<TruthAnswer> answers, int minPerMille)
{
    if (answers.empty())
        m_nets->SetAnswerProvider(nullptr);
    else
        m_nets->SetAnswerProvider(OverlapAnswers(std::move(answers), minPerMille));
}

std::string Harness::ScoreText() const
{
    return bv::PageScoreText(*m_score);
}

} // namespace omrkit
