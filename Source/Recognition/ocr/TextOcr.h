// The engine interface of text recognition: every reading of printed text
// goes through CTextOcr, which keeps what it read in an OcrResults.
#pragma once

#include "AfxGeometry.h"
#include "AfxString.h"
#include "ImageEditor/DibImage.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

struct Pix;

namespace noveral {
class Noveral;
}

namespace bv {

class IScoreProgress;
class CDynaSymbolChunk;
class CCrescendoChunkData;
class CAccelerandoChunkData;
class CTempoSymbolChunk;
class CJumpChunk;
class CTrillChunkData;
class CAll8ChunkData;

// The three forms of one page that engines read; not owned.
struct OcrPageImages
{
    // Packed 1-bit page: header, two palette entries, rows bottom-up.
    const BITMAPINFOHEADER* bilevel = nullptr;
    const DibImage* gray = nullptr;
    Pix* pix = nullptr;
};

class CRecogPage;

// The per-page request of a recognition run, cleared for every page; the
// engines read its images.
struct RecogPageRequest
{
    OcrPageImages ocrImages;
    // The image file of the page, its whole path.
    CString strFileName;
    // Within its file, from 1.
    std::int32_t nPageNumber = 0;
    // 0 up to 11 inches, 1 up to 11.7, 2 up to 14, else 3.
    std::int16_t nPaperSize = 0;
    std::int16_t nLandscape = 0;
    // The list's largest page, inches.
    double dPageWidth = 0.0;
    double dPageHeight = 0.0;
    // Set to 4 by page fetching; no step reads it.
    std::int32_t nFetchMark = 0;
    // Settings 515 (text) and 517 (tuplets).
    std::int32_t nOcr = 0;
    std::int32_t nTuplets = 0;
    // 1 on the first recognition of the page, 0 on the retry after a skew.
    std::int32_t nFirstAttempt = 0;
    // The skew the page driver reports for a page to be rotated, else 0.
    std::int32_t nReportedSkew = 0;
    CRecogPage* pPage = nullptr;
    std::uint8_t bNewPart = 0;
    // The name of the part the page starts, from the group entry before it.
    CString strPartName;
};

// One staff-line sample of a stave: its x and the ys of its lines from the
// top line down.
struct StaveSample
{
    std::int32_t x = 0;
    std::vector<std::int32_t> lineYs;
    int GetLineCount() const { return static_cast<int>(lineYs.size()); }
};

// Read-only view of a page's staves, top to bottom: what the engines read of
// each stave is its first and its last sample.
class IStaveListView
{
public:
    virtual ~IStaveListView() = default;
    virtual int GetStaveCount() const = 0;
    virtual StaveSample GetFirstSample(int nStave) const = 0;
    virtual StaveSample GetLastSample(int nStave) const = 0;
};

// What the interpreter of read words asks of the page's result builder:
// four cursor slots positioned on measures, and the adders. An adder that
// finds no system, measure or stave at its rectangle adds nothing and
// answers null.
class IOcrPageResult
{
public:
    virtual ~IOcrPageResult() = default;
    virtual void PushCursor() = 0;
    virtual void PopCursor() = 0;
    // False when the page has no stave there.
    virtual bool SeekMeasureNearY(int nSlot, int y) = 0;
    virtual bool SeekMeasureBelowY(int nSlot, int y) = 0;
    virtual CDynaSymbolChunk* AddDynamic(int nSlot, const CRect& rect, int nType) = 0;
    // nType 1 crescendo, 2 diminuendo.
    virtual CCrescendoChunkData* AddCrescendo(int nSlot, const CRect& rect, int nType) = 0;
    virtual CAccelerandoChunkData* AddAccelerando(int nSlot, const CRect& rect, int nType) = 0;
    // nKind 1 to 9.
    virtual CTempoSymbolChunk* AddTempo(int nSlot, const CRect& rect, int nKind) = 0;
    virtual CJumpChunk* AddJump(int nSlot, const CRect& rect, int nKind) = 0;
    virtual CTrillChunkData* AddTrill(int nSlot, const CRect& rect) = 0;
    virtual CAll8ChunkData* AddOctaveLine(int nSlot, const CRect& rect) = 0;
    virtual int AddText(int nSlot, const CRect& rect, const CString& strText, int nHeight, bool bItalic) = 0;
};

// The page recognizer's overlap questions about symbols already found.
class IOcrPageRecognizer
{
public:
    virtual ~IOcrPageRecognizer() = default;
    // A pedal mark, a release star or a dynamic mark overlaps the rectangle.
    virtual bool OverlapsDynamicOrPedal(const CRect& rect) const = 0;
    virtual bool OverlapsOctaveLine(const CRect& rect) const = 0;
    // A fingering lies at least 60 per cent of its area inside.
    virtual bool OverlapsFingering(const CRect& rect) const = 0;
    virtual bool OverlapsTrill(const CRect& rect) const = 0;
};

// One recognised character or word.
struct CharacterResult
{
    CRect rect{0, 0, 0, 0};
    CString Recognized = "*";
    CString Alternative;
    std::int32_t Group = -1;
    std::int32_t Line = 0;
    std::int32_t sLine = 0;
    std::int32_t iItalic = 0;
    std::int32_t countBlack = -1;
    std::int32_t Umlaut = -1;
    bool bInserted = false;

    // Each field behind nIndent tabs, ended by a blank (single line) or a
    // line break.
    std::string ToText(int nIndent, bool bMultiLine) const;
};

// One text line: its results in reading order.
struct TextLineResult
{
    std::list<CharacterResult> results;

    // The smallest rectangle holding every result's rect; empty when none.
    CRect GetRect() const;
    std::string ToText(int nIndent, bool bMultiLine) const;
};

struct TextLineInfo
{
    std::int32_t nLine = 0;
    std::int32_t nChar = 0;
    CRect rcLine{0, 0, 0, 0};
    std::int32_t group = 0;
    POINT AnchorPoint{0, 0};
    std::int32_t lineHeight = 0;

    std::string ToText(int nIndent, bool bMultiLine) const;
};

using CharacterResultList = std::list<CharacterResult>;
using TextLineResultList = std::list<TextLineResult>;
using TextLineInfoList = std::list<TextLineInfo>;

// What one engine has read; results accumulate over its life.
struct OcrResults
{
    CharacterResultList symbols;
    CharacterResultList words;
    TextLineResultList lineResults;
    TextLineInfoList linesInfo;
};

// The records of the list whose Line is nLine, in list order.
std::vector<CharacterResult*> ResultsOnLine(CharacterResultList& list, int nLine);

// A word is italic when its iItalic exceeds half its text's length; a line
// when more than half of its entries are italic words.
bool IsItalicWord(const CharacterResult& word);
bool IsItalicLine(const TextLineResult& line);

// "[x y w h]" of a rectangle.
std::string RectText(const CRect& rect);

class CTextOcr
{
public:
    explicit CTextOcr(IOcrPageResult* pPageResult = nullptr) : m_pPageResult(pPageResult) {}
    virtual ~CTextOcr();
    CTextOcr(const CTextOcr&) = delete;
    CTextOcr& operator=(const CTextOcr&) = delete;

    // Reads all text of the page outside the staves.
    virtual void RecognizePage(const RecogPageRequest& request, const IStaveListView& staves,
                               IScoreProgress* pProgress) = 0;
    virtual void RecognizeRegion(const OcrPageImages& images, const CRect& rect) = 0;
    virtual void RecognizeWord(const OcrPageImages& images, const CRect& rect) = 0;
    // The number at the start of the first text read, or -1.
    virtual int ReadNumber(const OcrPageImages& images, const CRect& rect) = 0;
    virtual const CharacterResultList& GetSymbolResults() const = 0;
    virtual CharacterResultList& GetSymbolResults() = 0;
    virtual const TextLineResultList& GetLineResults() const = 0;
    virtual TextLineResultList& GetLineResults() = 0;
    virtual const TextLineInfoList& GetLinesInfo() const = 0;
    // Turns known words into score items of the page result.
    virtual void Interpret(IOcrPageRecognizer* pRecognizer) = 0;
    virtual std::string Dump() const;

    IOcrPageResult* m_pPageResult = nullptr;
};

// The engine that reads nothing.
class DummyOcr : public CTextOcr
{
public:
    DummyOcr() = default;
    void RecognizePage(const RecogPageRequest&, const IStaveListView&, IScoreProgress*) override {}
    void RecognizeRegion(const OcrPageImages&, const CRect&) override {}
    void RecognizeWord(const OcrPageImages&, const CRect&) override {}
    int ReadNumber(const OcrPageImages&, const CRect&) override { return -1; }
    const CharacterResultList& GetSymbolResults() const override { return m_results.symbols; }
    CharacterResultList& GetSymbolResults() override { return m_results.symbols; }
    const TextLineResultList& GetLineResults() const override { return m_results.lineResults; }
    TextLineResultList& GetLineResults() override { return m_results.lineResults; }
    const TextLineInfoList& GetLinesInfo() const override { return m_results.linesInfo; }
    void Interpret(IOcrPageRecognizer*) override {}

private:
    OcrResults m_results;
};

// A new engine chosen by the application's setting 8359: 0 the built-in
// engine, 1 and 2 Tesseract (engine modes 0 and 3), 3 the engine that reads
// nothing; other values are logged and give the built-in engine. The
// caller owns it.
std::unique_ptr<CTextOcr> CreateTextOcr(noveral::Noveral* pNets, IOcrPageResult* pPageResult);

// Makes the engines in place of the setting while set (tests hand scripted
// engines this way); empty: the setting chooses.
using TextOcrFactory = std::function<std::unique_ptr<CTextOcr>(noveral::Noveral* pNets, IOcrPageResult* pPageResult)>;
// Returns the factory it replaces.
TextOcrFactory SetTextOcrFactory(TextOcrFactory factory);

} // namespace bv
