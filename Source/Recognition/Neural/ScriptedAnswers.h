// Scripted answers of the net owner, for tests: a provider that answers a
// net and a rectangle in place of the net.
#pragma once

#include "Nets.h"

#include <functional>
#include <optional>
#include <vector>

namespace noveral {

struct ScriptedAnswer
{
    // The answer of the operations that give the best code.
    std::int32_t code = 0;
    float confidence = 0.0f;
    // The answer of the operations that fill a candidate list; empty means
    // one candidate of code and confidence.
    std::vector<SymbolCandidate> candidates;
};

// No answer: the net answers.
using AnswerProvider = std::function<std::optional<ScriptedAnswer>(NetId net, const Rect& rect)>;

// Writes the answer as a loaded net would: the first candidates of the
// record, or the rectangle with code and confidence.
void ApplyScriptedAnswer(const ScriptedAnswer& answer, ComplexSymbolData& symbol);
void ApplyScriptedAnswer(const ScriptedAnswer& answer, const Rect& rect, SymbolData& out);

} // namespace noveral
