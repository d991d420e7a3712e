// The built-in engine: glyph components read by the character classifier,
// confirmed, rejected, replaced or completed by the AllNet's text symbols,
// stray periods dropped, umlaut letters read again by Tesseract, and the
// characters assembled into lines and words.
#pragma once

#include "OcrInterpreter.h"
#include "SvmTree.h"
#include "TextOcr.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace noveral {
class Noveral;
struct ComplexSymbolData;
} // namespace noveral

namespace bv {

class CImage;

// The text of a net symbol code (1 to 95: the character code + 31, 62 is
// "}"; 0 is "X"); none for other codes.
std::optional<CString> LabelText(int nCode);
// The net code of a classifier label ("a", "_A", "sd"); 0 when it has none.
int LabelCode(const CString& strLabel);

// The thresholds of the net arbitration by the code of the net symbol's
// best candidate.
struct NetThresholds
{
    double addNew;
    double rejectBelow;
    double confirmAlternative;
    double replaceRejectedBest, replaceRejectedSecond;
    double replaceReadBest, replaceReadSecond;
};
NetThresholds NetThresholdsFor(int nCode);

// The regions the built-in engine reads: above the first stave, between
// neighbouring staves (to the next stave's first sample) and below the last,
// clipped to the page.
std::vector<CRect> PageTextRegions(const IStaveListView& staves, const OcrPageImages& images);
// The page's text lines as the built-in engine finds them in those regions,
// left to right, each the page rectangles of its glyph components; nothing
// is read. A component half the page wide or wider is left out.
std::vector<std::vector<CRect>> FindTextLineBoxes(const OcrPageImages& images, const IStaveListView& staves);

class CBVOcr : public CTextOcr
{
public:
    CBVOcr(noveral::Noveral* pNets, IOcrPageResult* pPageResult);
    ~CBVOcr() override;

    void RecognizePage(const RecogPageRequest& request, const IStaveListView& staves,
                       IScoreProgress* pProgress) override;
    void RecognizeRegion(const OcrPageImages& images, const CRect& rect) override;
    void RecognizeWord(const OcrPageImages& images, const CRect& rect) override;
    int ReadNumber(const OcrPageImages& images, const CRect& rect) override;
    const CharacterResultList& GetSymbolResults() const override { return m_recognizer->results.symbols; }
    CharacterResultList& GetSymbolResults() override { return m_recognizer->results.symbols; }
    const TextLineResultList& GetLineResults() const override { return m_recognizer->results.lineResults; }
    TextLineResultList& GetLineResults() override { return m_recognizer->results.lineResults; }
    const TextLineInfoList& GetLinesInfo() const override { return m_recognizer->results.linesInfo; }
    void Interpret(IOcrPageRecognizer* pRecognizer) override;

    // The steps of a page, open for the tests.
    void BuildTextRegions(const IStaveListView& staves, const OcrPageImages& images);
    void RecognizeText(const OcrPageImages& images, const CRect& area, IScoreProgress* pProgress);
    void ArbitrateNetSymbols();
    void RemoveStrayMarks();
    void RereadGlyphsWithTesseract(const OcrPageImages& images);
    static bool ReplaceByNetClass(CharacterResult& record, const noveral::ComplexSymbolData& symbol);

    CharacterRecognizer& Recognizer() { return *m_recognizer; }
    std::vector<std::shared_ptr<noveral::ComplexSymbolData>>& NetSymbols() { return m_netSymbols; }
    const std::vector<CRect>& GetTextRegions() const { return m_regions; }
    // The Tesseract data folder of the re-reading; the program's resources
    // folder + "/tesseract" unless set.
    void SetTesseractDataFolder(const std::string& folder) { m_dataFolder = folder; }

private:
    void ReadComponents(const CImage& crop, const CRect& area, int nPageWidth, IScoreProgress* pProgress);

    noveral::Noveral* m_pNets;
    std::vector<std::shared_ptr<noveral::ComplexSymbolData>> m_netSymbols;
    std::unique_ptr<CharacterRecognizer> m_recognizer;
    std::vector<CRect> m_regions;
    COcrInterpreter m_interpreter;
    std::string m_dataFolder;
    // The page picture the recognizer reads again from.
    std::unique_ptr<CImage> m_pagePicture;
};

} // namespace bv
