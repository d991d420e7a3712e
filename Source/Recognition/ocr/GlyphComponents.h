// Glyph components: the 8-connected ink components of a text picture, with
// specks, outsiders and oversized shapes dropped, dots merged with their
// strokes and the rest cut into text lines.
#pragma once

#include "AfxGeometry.h"
#include "ImageEditor/ImageHolders.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bv {

// One component. Copies share the picture, an image of exactly the box in
// which the component's ink is 0 bits and everything else 1 bits.
class CBlob
{
public:
    CBlob() = default;
    CBlob(const CBlob& other);
    CBlob& operator=(const CBlob& other);
    ~CBlob();

    // Takes ownership of the picture; size from it, countBlack unknown.
    void SetImage(CImage* pPicture);
    // Becomes the union of itself and other; other's pixels win where the
    // boxes overlap.
    void Merge(const CBlob& other);
    const CImage* GetPicture() const { return m_pHolder ? m_pHolder->image : nullptr; }
    int GetUseCount() const { return m_pHolder ? int(m_pHolder->useCount) : 0; }
    int Right() const { return left + width - 1; }
    int Bottom() const { return top + height - 1; }

    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t leftGap = std::numeric_limits<std::int32_t>::max();
    std::int32_t gapBelow = std::numeric_limits<std::int32_t>::max();
    std::int32_t dotState = -1;
    std::int32_t umlautOffset = -1;
    std::int32_t countBlack = -1;
    std::map<std::string, std::int64_t> values;
    std::string label = "~";
    std::int32_t tag = 0;

private:
    struct Holder
    {
        CImage* image;
        std::int32_t useCount;
    };
    void Release();
    Holder* m_pHolder = nullptr;
};

// Cursor over an image.
class CImageIterator
{
public:
    virtual ~CImageIterator() = default;
    virtual void SetX(int x) = 0;
    virtual void SetY(int y) = 0;
    virtual void SetXY(int x, int y) = 0;
    virtual void NextX() = 0;
    virtual void PrevX() = 0;
    virtual void NextY() = 0;
    virtual void PrevY() = 0;
    virtual int GetGray() const = 0;
    virtual void SetGray(int nValue) = 0;
    virtual double GetGrayValue() const = 0;
    virtual void GetRGB(double& r, double& g, double& b) const = 0;
};

// Over a bilevel CImage; a set bit is ink (gray 0).
class CBilevelImageIterator : public CImageIterator
{
public:
    explicit CBilevelImageIterator(CImage* pImage);
    void SetX(int x) override;
    void SetY(int y) override;
    void SetXY(int x, int y) override;
    void NextX() override;
    void PrevX() override;
    void NextY() override;
    void PrevY() override;
    int GetGray() const override { return (*m_pByte & m_mask) ? 0 : 255; }
    void SetGray(int nValue) override;
    double GetGrayValue() const override { return GetGray(); }
    void GetRGB(double& r, double& g, double& b) const override { r = g = b = GetGray(); }

    CImage* image;
    std::int32_t x = 0;
    std::int32_t y = 0;
    unsigned char m_mask = 0x80;
    std::ptrdiff_t m_rowStep = 0;
    unsigned char* m_pByte = nullptr;
    unsigned char* m_pRow = nullptr;
};

class GlyphComponentFinder;

// The components of one text line, left to right.
struct ComponentLine
{
    std::vector<CBlob> components;
    GlyphComponentFinder* finder = nullptr;
};

bool IsTinyComponent(const CBlob& blob);

class GlyphComponentFinder
{
public:
    GlyphComponentFinder() = default;
    ~GlyphComponentFinder();
    GlyphComponentFinder(const GlyphComponentFinder&) = delete;
    GlyphComponentFinder& operator=(const GlyphComponentFinder&) = delete;

    void SetRegions(const std::vector<CRect>& regions) { m_regions = regions; }
    // Takes ownership; Run clears all its ink.
    void SetImage(CImage* pImage);
    void Run();

    void LabelComponents();
    void RemoveSpecks();
    void KeepInsideRegions();
    bool IsDot(CBlob& blob) const;
    void MergeMarks();
    // Moves the next line's components into a new line; false when none.
    bool ExtractLine(int nAverageHeight);

    std::vector<CBlob>& GetComponents() { return m_components; }
    const std::vector<std::unique_ptr<ComponentLine>>& GetLines() const { return m_lines; }
    const CImage* GetImage() const { return m_pImage; }

    std::function<bool(const CBlob&)> tinyFilter = IsTinyComponent;

private:
    CImage* m_pImage = nullptr;
    std::vector<CBlob> m_components;
    std::vector<std::unique_ptr<ComponentLine>> m_lines;
    std::vector<CRect> m_regions;
};

} // namespace bv
