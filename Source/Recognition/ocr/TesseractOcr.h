// The engine over the Tesseract library: BVPix owns one Leptonica picture;
// the tesseract_ocr wrappers own one TessBaseAPI, hand it a clipped and
// cleaned piece of the page and walk its words and characters into result
// records; CTesseractOcr reads pages, regions, words and numbers with them.
#pragma once

#include "OcrInterpreter.h"
#include "TextOcr.h"
#include "WinApi/TextEncoding.h"

#include <memory>
#include <string>
#include <vector>

struct Pix;

namespace tesseract {
class TessBaseAPI;
}

namespace bv {

class CString;

// Owner of one Leptonica picture; moved, never copied.
class BVPix
{
public:
    BVPix() = default;
    explicit BVPix(Pix* pix) : m_pix(pix) {}
    BVPix(BVPix&& other) noexcept : m_pix(other.m_pix) { other.m_pix = nullptr; }
    BVPix& operator=(BVPix&& other) noexcept;
    virtual ~BVPix();
    BVPix(const BVPix&) = delete;
    BVPix& operator=(const BVPix&) = delete;

    bool IsValid() const { return m_pix != nullptr; }
    Pix* Get() const { return m_pix; }
    // Destroys the held picture and takes pix.
    void Reset(Pix* pix = nullptr);
    void Swap(BVPix& other) noexcept;
    // Gives the picture up without destroying it.
    Pix* Release();

    // A new, uninitialised picture of that size with pix's depth and
    // resolution.
    static BVPix CreateLike(Pix* pix, int nWidth, int nHeight);
    // The rectangle of pix; empty when it lies outside the picture.
    static BVPix Clip(Pix* pix, const RectXYWH& rect);
    // src into dst with its top-left corner at (x, y).
    static void Paste(Pix* dst, Pix* src, int x, int y);
    // A 1-bit picture of a bilevel image (ink black by its palette), with
    // its resolution; empty for another image.
    static BVPix FromBilevel(const DibImage* pImage);
    // An 8-bit grey picture of an 8-bit image (each pixel the grey of its
    // palette entry), with its resolution; empty for another image.
    static BVPix FromGray(const DibImage* pImage);

    // Reads an image file (a TIFF page, 0-based, when nPage >= 0; else the
    // first image of any format). An unreadable file leaves it empty.
    void Read(const std::string& path, int nPage = -1);
    void Read(const CString& path, int nPage = -1);

    // Largest file Read accepts.
    static constexpr long long kMaxFileBytes = 512ll << 20;

private:
    Pix* m_pix = nullptr;
};

namespace tesseract_ocr {

// Tesseract's page segmentation modes used here.
enum PageSegMode
{
    kSingleBlock = 6,
    kSingleWord = 8,
    kSingleChar = 10,
    kSparseText = 11,
};

// Limits the OpenMP threads of Tesseract's parallel loops on the calling
// thread to one: every recognition worker owns its own engine. Set on by
// default; the benchmark turns it off to compare.
void SetSingleThreadedEngines(bool bOn);
bool SingleThreadedEngines();

class BaseAPI
{
public:
    BaseAPI() = default;
    virtual ~BaseAPI();
    BaseAPI(const BaseAPI&) = delete;
    BaseAPI& operator=(const BaseAPI&) = delete;

    // Null when initialisation failed.
    tesseract::TessBaseAPI* Api() const { return m_api.get(); }

protected:
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
};

class LayoutAnalysisAPI : public BaseAPI
{
};

// One walk over Tesseract's words and their characters (the result
// iterator of a recognition, or a script in tests).
class IWordWalk
{
public:
    virtual ~IWordWalk() = default;
    // The walk is past the last text line.
    virtual bool AtEnd() const = 0;
    virtual bool AtLineStart() const = 0;
    virtual bool AtWordStart() const = 0;
    // Boxes in the coordinates of the image Tesseract was given; false when
    // there is none.
    virtual bool WordBox(RectXYWH& box) const = 0;
    virtual std::string WordText() const = 0;
    virtual bool WordItalic() const = 0;
    virtual void NextWord() = 0;
    virtual bool SymbolBox(RectXYWH& box) const = 0;
    virtual std::string SymbolText() const = 0;
    virtual void NextSymbol() = 0;
};

// The crop SetRegion hands to Tesseract: rect grown by the margins plus 5,
// clipped at the page (padded white where it began left of or above it),
// with a white frame of 5 pixels. Empty when nothing of it is on the page;
// offset is then (0, 0), else the grown rectangle's top-left.
BVPix CropRegion(Pix* pagePix, const RectXYWH& rect, int nMarginX, int nMarginY, POINT& offset);

// Sorts the text lines by top and merges lines whose vertical centres lie
// in each other's extent into rows.
std::vector<RectXYWH> MergeLineRows(std::vector<RectXYWH> lines);

// The line numbering of CollectWords: a word whose vertical centre lies in
// the current line box (or the box's centre in the word) stays on the line.
class LineNumbering
{
public:
    int Assign(const RectXYWH& box);
    int Current() const { return m_nLine; }

private:
    int m_nLine = 1;
    RectXYWH m_box;
};

class RecognitionAPI : public LayoutAnalysisAPI
{
public:
    // Language data "eng+deu" from the folder; engine mode 3 when bDefault,
    // else 0 (falling back to 3 when the data has no classic models).
    RecognitionAPI(const std::string& dataFolder, bool bDefault);

    void SetPageSegMode(int nMode);
    void SetMargins(int x, int y);
    void SetRegion(Pix* pagePix, const CRect& rect);
    std::vector<RectXYWH> AnalyseTextLines();
    // Recognize; -1 without an engine.
    int Recognize();
    void CollectWords(OcrResults& results);
    void RecognizeAndCollectWords(OcrResults& results);
    void CollectCharacters(OcrResults& results);
    // The walks behind the two collectors.
    void CollectWordsFrom(IWordWalk& walk, OcrResults& results) const;
    void CollectCharactersFrom(IWordWalk& walk, OcrResults& results) const;
    // Ends a page.
    void Clear();

    const RectXYWH& GetRegion() const { return m_region; }
    POINT GetOffset() const { return m_offset; }
    int GetMarginX() const { return m_marginX; }
    int GetMarginY() const { return m_marginY; }
    // The engine mode Init succeeded with; -1 without an engine.
    int GetEngineMode() const { return m_nEngineMode; }

private:
    bool Inside(const RectXYWH& box) const;
    void AppendCharacters(IWordWalk& walk, OcrResults& results, int nLine, bool bItalic) const;

    RectXYWH m_region;
    POINT m_offset{0, 0};
    int m_marginX = 5;
    int m_marginY = 5;
    int m_nEngineMode = -1;
};

} // namespace tesseract_ocr

class CTesseractOcr : public CTextOcr
{
public:
    CTesseractOcr(const std::string& dataFolder, IOcrPageResult* pPageResult, bool bDefaultMode);
    ~CTesseractOcr() override;

    void RecognizePage(const RecogPageRequest& request, const IStaveListView& staves,
                       IScoreProgress* pProgress) override;
    void RecognizeRegion(const OcrPageImages& images, const CRect& rect) override;
    void RecognizeWord(const OcrPageImages& images, const CRect& rect) override;
    int ReadNumber(const OcrPageImages& images, const CRect& rect) override;
    const CharacterResultList& GetSymbolResults() const override { return m_results.symbols; }
    CharacterResultList& GetSymbolResults() override { return m_results.symbols; }
    const TextLineResultList& GetLineResults() const override { return m_results.lineResults; }
    TextLineResultList& GetLineResults() override { return m_results.lineResults; }
    const TextLineInfoList& GetLinesInfo() const override { return m_results.linesInfo; }
    void Interpret(IOcrPageRecognizer* pRecognizer) override;
    std::string Dump() const override;

    void RecognizeSparseText(Pix* pix, const CRect& rect);
    // Files one recognised row (its words and characters) into the results.
    void CollectRow(OcrResults& row);
    const std::vector<CRect>& GetTextRegions() const { return m_regions; }
    tesseract_ocr::RecognitionAPI& Api() { return *m_api; }
    const OcrResults& Results() const { return m_results; }
    // The words read so far.
    const CharacterResultList& GetWordResults() const { return m_results.words; }

private:
    std::unique_ptr<tesseract_ocr::RecognitionAPI> m_api;
    std::vector<CRect> m_regions;
    OcrResults m_results;
    COcrInterpreter m_interpreter;
};

// The regions above, between and below the staves (unclipped); W and H the
// page size.
std::vector<CRect> TextRegionsAroundStaves(const IStaveListView& staves, int nWidth, int nHeight);
// The number at the start of the text as by atoi, or -1 when it has none.
int LeadingNumber(const CString& strText);

} // namespace bv
