// The records and exceptions of the neural symbol classifier: the 8-bit
// image the nets see, rectangles, classification records and candidates.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace noveral {

// Exceptions carry no text of their own.
class Exception : public std::exception
{
public:
    const char* what() const noexcept override { return "noveral::Exception"; }
};
class IOException : public virtual Exception
{
};
class FileException : public virtual Exception
{
};
// A weight stream that is short or does not fit the nets' layout; names the
// stream it was thrown for.
class FileReadException : public IOException, public FileException
{
public:
    explicit FileReadException(std::string stream = std::string()) : m_stream(std::move(stream)) {}
    const char* what() const noexcept override { return "noveral::FileReadException"; }
    const std::string& Stream() const { return m_stream; }

private:
    std::string m_stream;
};

struct Rect
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// An allocator whose elements made without a value are left as they come:
// a page image written whole is not cleared first.
template <class T>
struct UnclearedAllocator : std::allocator<T>
{
    UnclearedAllocator() = default;
    template <class U>
    UnclearedAllocator(const UnclearedAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// Pixels laid out plane by plane: (x, y, z, c) at
// x + (y + (z + c * depth) * height) * width.
class Image
{
public:
    Image() = default;
    // Throws std::length_error when the pixel count is out of reach.
    Image(int width, int height, int depth, int spectrum, std::uint8_t fill = 0);
    // The same, with bytes the caller writes, every one, before reading.
    static Image Unfilled(int width, int height, int depth, int spectrum);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Depth() const { return m_depth; }
    int Spectrum() const { return m_spectrum; }
    bool IsEmpty() const { return m_pixels.empty(); }
    std::uint8_t* Data() { return m_pixels.data(); }
    const std::uint8_t* Data() const { return m_pixels.data(); }
    std::uint8_t& At(int x, int y, int z = 0, int c = 0) { return m_pixels[Offset(x, y, z, c)]; }
    std::uint8_t At(int x, int y, int z = 0, int c = 0) const { return m_pixels[Offset(x, y, z, c)]; }

private:
    std::size_t Offset(int x, int y, int z, int c) const
    {
        return std::size_t(x) + std::size_t(m_width) * (std::size_t(y) + std::size_t(m_height) * (std::size_t(z) + std::size_t(m_depth) * std::size_t(c)));
    }

    // The pixel count of that geometry, 0 for an empty one; throws as the
    // constructor does.
    static std::size_t PixelCount(int width, int height, int depth, int spectrum);
    void SetGeometry(int width, int height, int depth, int spectrum);

    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::int32_t m_depth = 0;
    std::int32_t m_spectrum = 0;
    std::vector<std::uint8_t, UnclearedAllocator<std::uint8_t>> m_pixels;
};

// A symbol code with its raw net output.
struct LabelScore
{
    std::int32_t code = 0;
    float y = 0.0f;
};

struct SymbolData
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t code = 0;
    float confidence = 0.0f;
};

struct SymbolCandidate
{
    std::int32_t code = 0;
    float score = 0.0f;
    // Bit 0: two dots above the character.
    std::uint32_t flags = 0;
};

struct ComplexSymbolData
{
    ComplexSymbolData() = default;
    ComplexSymbolData(const Rect& rect, int candidateCount)
        : x(rect.x), y(rect.y), width(rect.width), height(rect.height),
          candidates(std::size_t(candidateCount > 0 ? candidateCount : 0))
    {
    }
    Rect Bounds() const { return {x, y, width, height}; }

    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<SymbolCandidate> candidates;
};

using SymbolList = std::vector<std::shared_ptr<ComplexSymbolData>>;

} // namespace noveral
