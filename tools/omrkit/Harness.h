// The kit's recognition harness: a drawn kit page taken through staff and
// barline detection into a ready page recognizer (stave objects with their
// parameters, locator managers, working-page eraser, work buffers, the net
// owner over the page) and a real page result whose systems are the page's
// staves, plus net answers scripted from the ground truth.
//
// Use (a QGuiApplication with the notation fonts must exist, e.g.
// bvtest::ScopedGuiApp):
//
//     omrkit::Harness h(*omrkit::FindPage(omrkit::StandardPages(), "piano"));
//     ASSERT_TRUE(h.Ok()) << h.Error();
//     h.AnswerNets(omrkit::AnswersForSymbols(h.Drawn().truth, NetId::RestsNet, {{code, label}}));
//     ... run a pass on h.Rec() ...
//     h.Rec().m_pRests->EmitAll(h.Result(), 0);
//     EXPECT_NE(h.ScoreText().find(...), npos);
//
// With exactStaves (the default) every detected stave takes the drawing's
// line rows, spacing and summed line thickness, so measures follow the
// drawing and not the detector; the stave count must match the drawing.
#pragma once

#include "Kit.h"

#include "AfxGeometry.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/Neural/ScriptedAnswers.h"

#include <QJsonObject>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bv {
class CPageRecognizer;
class CRecogPageResult;
class CScore;
class CLocStave;
class CStaveParams;
class PageWorkBuffers;
struct RecogPageRequest;
} // namespace bv

namespace omrkit {

struct HarnessOptions
{
    // Line rows, spacing and line thickness of the drawing in every stave
    // record (else the detector's).
    bool exactStaves = true;
    // Runs barline detection (the barline tables of the recognizer).
    bool barlines = true;
    // Loads the compiled-in nets; unloaded nets answer zeros unless an
    // answer is scripted.
    bool loadNets = false;
};

// A 300 dpi variant without degradation.
Variant CleanVariant(int dpi = 300);

// One scripted answer: the net, a box of the ground truth (page pixels,
// right and bottom exclusive) and what the net says there.
struct TruthAnswer
{
    noveral::NetId net = noveral::NetId::AllNet;
    bv::CRect box;
    noveral::ScriptedAnswer answer;
};

// An answer provider over the list: for the asked net and rectangle, the
// entry of that net whose box shares the largest area with the rectangle,
// when that area is at least minPerMille / 1000 of the smaller of the two
// areas; no answer otherwise (the net answers).
noveral::AnswerProvider OverlapAnswers(std::vector<TruthAnswer> answers, int minPerMille = 500);

// Answers for the manifest's symbols: each symbol whose code the map holds
// answers the net with the mapped label at confidence 1.
std::vector<TruthAnswer> AnswersForSymbols(const QJsonObject& truth, noveral::NetId net,
                                           const std::map<int, int>& labelOfCode);

// A symbol of the manifest.
struct TruthSymbol
{
    int stave = 0;
    int code = 0;
    int glyph = 0;
    bv::CRect box;
};
std::vector<TruthSymbol> TruthSymbols(const QJsonObject& truth);
// Plain ink of the manifest (stems, heads, beams, curves), system by system
// in drawing order.
struct TruthInk
{
    int stave = 0;
    bv::CRect box;
    bool ellipse = false;
};
std::vector<TruthInk> TruthInkOf(const QJsonObject& truth);
// A manifest box [x, y, w, h] (fractional) as the pixels it covers.
bv::CRect TruthBox(const QJsonValue& box);

// Width in pixels of the notation font's solid (0x4D) or hollow (0x4F)
// head at that staff space.
int HeadWidth(bool solid, double space);

class Harness
{
public:
    explicit Harness(const PageSpec& page, const Variant& variant = CleanVariant(), const HarnessOptions& options = {});
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // False with the reason when detection did not give the drawn staves.
    bool Ok() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }

    bv::CPageRecognizer& Rec() { return *m_rec; }
    bv::CRecogPageResult& Result() { return *m_result; }
    bv::CScore& Score() { return *m_score; }
    noveral::Noveral& Nets() { return *m_nets; }
    const RenderedPage& Drawn() const { return m_drawn; }
    int Dpi() const { return m_dpi; }

    int StaveCount() const;
    bv::CLocStave& Stave(int k);
    bv::CStaveParams& Params(int k);
    // The drawn line rows (top row of each line) of stave k.
    std::vector<int> LineRows(int k) const;

    // Replaces the scripted answers (an empty list lets every net answer).
    void AnswerNets(std::vector<TruthAnswer> answers, int minPerMille = 500);

    // The page score as text (PageScoreText).
    std::string ScoreText() const;

private:
    void Build(const HarnessOptions& options);
    void ApplyDrawnStaves();

    std::string m_error;
    bool m_fonts = false;
    int m_dpi = 300;
    RenderedPage m_drawn;
    struct Settings;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<bv::CScore> m_score;
    std::unique_ptr<bv::CRecogPageResult> m_result;
    std::unique_ptr<noveral::Noveral> m_nets;
    std::unique_ptr<bv::RecogPageRequest> m_request;
    std::unique_ptr<bv::PageWorkBuffers> m_workBuffers;
    std::unique_ptr<bv::CPageRecognizer> m_rec;
};

} // namespace omrkit
