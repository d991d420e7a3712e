// Classified characters of a text region: the scanner's ink objects
// classified with the AllNet, grouped into text lines, split characters
// merged and punctuation built from separate marks.
#pragma once

#include "Nets.h"
#include "ScriptedAnswers.h"
#include "VerScanner.h"

namespace noveral {

struct TextLine
{
    std::int32_t x0 = 0;
    std::int32_t x1 = 0;
    std::int32_t top = 0;
    std::int32_t mid = 0;
    std::int32_t base = 0;
    std::int32_t descender = 0;
    std::int32_t widest = 0;
    SymbolList symbols;
};

class TextSymbolRecognizer : public RecogTask
{
public:
    TextSymbolRecognizer(std::shared_ptr<const Image> image, const Rect& region, AllNet& net, VerObjectList objects,
                         SymbolList& output, int candidateCount, void* context);
    // Scripted answers asked before the net (not owned; may be null).
    void SetAnswerProvider(const AnswerProvider* answers) { m_answers = answers; }
    // Appends the region's characters to the output list; true.
    bool Run() override;
    // The text lines of the last run, before merging (for inspection).
    const std::vector<TextLine>& Lines() const { return m_lines; }

private:
    struct Merge
    {
        std::shared_ptr<ComplexSymbolData> symbol;
        std::size_t j = 0;
        std::size_t k = 0;
    };

    std::shared_ptr<ComplexSymbolData> ClassifyUnion(std::initializer_list<std::size_t> indexes);
    void Classify(ComplexSymbolData& symbol);
    void BuildLines(const SymbolList& working);
    void CleanLine(TextLine& line);
    std::optional<Merge> MergeAt(std::size_t b);
    std::optional<Merge> VerticalMerge(std::size_t b);
    std::optional<Merge> HorizontalMerge(std::size_t b);
    bool ApplyPunctuation(std::size_t& i);
    void RemoveAt(std::size_t index, std::size_t& i);

    Rect m_region;
    AllNet& m_net;
    VerObjectList m_objects;
    SymbolList& m_output;
    int m_candidateCount;
    std::size_t m_start = 0;
    std::vector<TextLine> m_lines;
    const AnswerProvider* m_answers = nullptr;
};

} // namespace noveral
