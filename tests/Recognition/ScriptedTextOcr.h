// A text engine whose readings the test scripts: each region it is asked to
// read is recorded and answered by the script; line results are set
// directly. Installed as the engine factory while a ScopedTextOcr lives.
#pragma once

#include "Recognition/ocr/TextOcr.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace bvtest {

struct ScriptedWord
{
    std::string text;
    bv::CRect rect;
    std::string alternative;
};

using TextScript = std::function<std::vector<ScriptedWord>(const bv::CRect& region)>;

class ScriptedTextOcr : public bv::CTextOcr
{
public:
    ScriptedTextOcr(TextScript script, std::vector<bv::CRect>* pAsked)
        : m_script(std::move(script)), m_pAsked(pAsked)
    {
    }
    void RecognizePage(const bv::RecogPageRequest&, const bv::IStaveListView&, bv::IScoreProgress*) override {}
    void RecognizeRegion(const bv::OcrPageImages&, const bv::CRect& rect) override
    {
        if (m_pAsked)
            m_pAsked->push_back(rect);
        m_results.symbols.clear();
        if (!m_script)
            return;
        for (const ScriptedWord& w : m_script(rect)) {
            bv::CharacterResult r;
            r.rect = w.rect;
            r.Recognized = w.text.c_str();
            r.Alternative = w.alternative.c_str();
            m_results.symbols.push_back(r);
        }
    }
    void RecognizeWord(const bv::OcrPageImages& images, const bv::CRect& rect) override { RecognizeRegion(images, rect); }
    int ReadNumber(const bv::OcrPageImages&, const bv::CRect&) override { return -1; }
    const bv::CharacterResultList& GetSymbolResults() const override { return m_results.symbols; }
    bv::CharacterResultList& GetSymbolResults() override { return m_results.symbols; }
    const bv::TextLineResultList& GetLineResults() const override { return m_results.lineResults; }
    bv::TextLineResultList& GetLineResults() override { return m_results.lineResults; }
    const bv::TextLineInfoList& GetLinesInfo() const override { return m_results.linesInfo; }
    void Interpret(bv::IOcrPageRecognizer*) override {}

    // Appends a text line of the words.
    void AddLine(const std::vector<ScriptedWord>& words)
    {
        bv::TextLineResult line;
        for (const ScriptedWord& w : words) {
            bv::CharacterResult r;
            r.rect = w.rect;
            r.Recognized = w.text.c_str();
            line.results.push_back(r);
        }
        m_results.lineResults.push_back(line);
    }

private:
    TextScript m_script;
    std::vector<bv::CRect>* m_pAsked;
    bv::OcrResults m_results;
};

// Every engine made while it lives is a scripted one; counts them and keeps
// the regions they were asked to read.
class ScopedTextOcr
{
public:
    explicit ScopedTextOcr(TextScript script) : m_script(std::move(script))
    {
        m_previous = bv::SetTextOcrFactory([this](noveral::Noveral*, bv::IOcrPageResult*) {
            ++made;
            return std::make_unique<ScriptedTextOcr>(m_script, &asked);
        });
    }
    ~ScopedTextOcr() { bv::SetTextOcrFactory(std::move(m_previous)); }
    ScopedTextOcr(const ScopedTextOcr&) = delete;
    ScopedTextOcr& operator=(const ScopedTextOcr&) = delete;

    int made = 0;
    std::vector<bv::CRect> asked;

private:
    TextScript m_script;
    bv::TextOcrFactory m_previous;
};

} // namespace bvtest
