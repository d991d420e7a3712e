// Turns the words an engine has read into score items: known music terms go
// to the page result's adders, other phrases to its text adder.
#pragma once

#include "TextOcr.h"

namespace bv {

class COcrInterpreter
{
public:
    explicit COcrInterpreter(CTextOcr& engine) : m_engine(engine) {}
    virtual ~COcrInterpreter() = default;
    COcrInterpreter(const COcrInterpreter&) = delete;
    COcrInterpreter& operator=(const COcrInterpreter&) = delete;

    // Every line result of the engine, in order.
    void Interpret(IOcrPageRecognizer* pRecognizer);
    void InterpretLine(TextLineResult& line, IOcrPageRecognizer* pRecognizer);
    // Tries groups of 5 down to 1 free entries; true when every entry of
    // the line became a term.
    bool MatchWordGroups(TextLineResult& line, int y, IOcrPageRecognizer* pRecognizer);
    // True whenever the text is a term, also when nothing was added.
    bool LookUpWord(const CString& strText, const CRect& rect, IOcrPageRecognizer* pRecognizer);

private:
    IOcrPageResult* PageResult() const { return m_engine.m_pPageResult; }
    void FlushPhrase(CString strPhrase, const CRect& box, int nHeight2, bool bItalic, bool bLast,
                     IOcrPageRecognizer* pRecognizer);

    CTextOcr& m_engine;
};

} // namespace bv
