// A page with text drawn onto it, in the three forms the OCR engines read:
// the packed 1-bit page (paper as set bits), its gray twin and the
// Leptonica picture.
#pragma once

#include "Logging.h"
#include "OcrTestSupport.h"

#include "ImageEditor/DibImage.h"
#include "ImageEditor/ImageHolders.h"
#include "Recognition/Neural/NeuralTypes.h"
#include "Recognition/ocr/TesseractOcr.h"
#include "Recognition/ocr/TextOcr.h"

#include <allheaders.h>

#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include <climits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ocrtest {

// The log lines written while it lives: their files and messages.
class LogCapture
{
public:
    struct Line
    {
        int severity;
        std::string file;
        std::string message;
    };
    LogCapture()
    {
        m_old = bv::logging::SetLogMessageHandler(
            [this](int severity, const char* file, int, size_t start, const std::string& text) {
                m_lines.push_back({severity, file ? file : "", text.substr(start)});
                return true;
            });
    }
    ~LogCapture() { bv::logging::SetLogMessageHandler(std::move(m_old)); }
    const std::vector<Line>& Lines() const { return m_lines; }
    // Lines whose message holds the text.
    int Count(const std::string& text) const
    {
        int n = 0;
        for (const Line& l : m_lines)
            n += l.message.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    std::vector<Line> m_lines;
    bv::logging::LogMessageHandler m_old;
};

class DrawnPage
{
public:
    DrawnPage(int nWidth, int nHeight) : m_image(nWidth, nHeight, QImage::Format_Grayscale8)
    {
        EnsureApp();
        m_image.fill(255);
    }
    ~DrawnPage()
    {
        bv::FreeDibImage(m_gray);
    }
    DrawnPage(const DrawnPage&) = delete;
    DrawnPage& operator=(const DrawnPage&) = delete;

    // Text with its baseline's left end at (x, y), in a family the system
    // has (Qt would draw a missing one in another unseen): throws when the
    // family is missing, which fails the test (or stops the benchmark).
    void Text(int x, int y, const char* pszUtf8, int nPixelSize, const char* pszFamily = "DejaVu Sans")
    {
        if (!QFontDatabase::hasFamily(QString::fromUtf8(pszFamily)))
            throw std::runtime_error(std::string(pszFamily) + " is missing (tools/setup.sh installs the fonts)");
        QPainter painter(&m_image);
        QFont font = QFontDatabase::font(pszFamily, "Regular", 12);
        font.setPixelSize(nPixelSize);
        font.setStyleStrategy(QFont::NoAntialias);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(x, y, QString::fromUtf8(pszUtf8));
        m_dirty = true;
    }
    void Box(int x, int y, int w, int h)
    {
        QPainter painter(&m_image);
        painter.fillRect(x, y, w, h, Qt::black);
        m_dirty = true;
    }
    // Five staff lines from y with the given spacing, from x0 to x1.
    void Staff(int x0, int x1, int y, int nSpacing)
    {
        for (int i = 0; i < 5; ++i)
            Box(x0, y + i * nSpacing, x1 - x0, 2);
    }

    bool IsInk(int x, int y) const { return qGray(m_image.pixel(x, y)) < 128; }
    // The ink box inside the rectangle (right and bottom exclusive).
    bv::CRect InkBox(const bv::CRect& within) const
    {
        bv::CRect box(INT_MAX, INT_MAX, -1, -1);
        for (int y = within.top; y < within.bottom; ++y)
            for (int x = within.left; x < within.right; ++x)
                if (IsInk(x, y)) {
                    box.left = std::min<int>(box.left, x);
                    box.top = std::min<int>(box.top, y);
                    box.right = std::max<int>(box.right, x + 1);
                    box.bottom = std::max<int>(box.bottom, y + 1);
                }
        return box.right < 0 ? bv::CRect() : box;
    }
    // The page as the nets see it: 8 bits, ink 0, paper 255.
    std::shared_ptr<noveral::Image> NetImage() const
    {
        auto image = std::make_shared<noveral::Image>(m_image.width(), m_image.height(), 1, 1);
        for (int y = 0; y < m_image.height(); ++y)
            for (int x = 0; x < m_image.width(); ++x)
                image->At(x, y) = IsInk(x, y) ? 0 : 255;
        return image;
    }

    bv::OcrPageImages Images()
    {
        if (m_dirty)
            Build();
        return {m_bilevel && m_bilevel->image ? m_bilevel->image->header : nullptr, m_gray, m_pix.Get()};
    }
    bv::RecogPageRequest Request() { return {Images()}; }
    Pix* GetPix()
    {
        Images();
        return m_pix.Get();
    }

private:
    void Build()
    {
        const int w = m_image.width(), h = m_image.height();
        m_bilevel = std::make_unique<bv::CImage>(w, h);
        Pix* pix = pixCreate(w, h, 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool bInk = IsInk(x, y);
                m_bilevel->SetPixel(x, y, bInk ? 0 : 1);
                if (bInk)
                    pixSetPixel(pix, x, y, 1);
            }
        pixSetResolution(pix, 300, 300);
        m_pix.Reset(pix);
        bv::FreeDibImage(m_gray);
        m_gray = bv::NewDibImage();
        bv::BilevelToGray(m_gray, m_bilevel->image);
        m_dirty = false;
    }

    QImage m_image;
    bool m_dirty = true;
    std::unique_ptr<bv::CImage> m_bilevel;
    bv::DibImage* m_gray = nullptr;
    bv::BVPix m_pix;
};

// Staves given by hand: each with one sample at its left and one at its
// right end.
class HandStaves : public bv::IStaveListView
{
public:
    void Add(int x0, int x1, int nTop, int nSpacing)
    {
        bv::StaveSample first, last;
        first.x = x0;
        last.x = x1;
        for (int i = 0; i < 5; ++i) {
            first.lineYs.push_back(nTop + i * nSpacing);
            last.lineYs.push_back(nTop + i * nSpacing);
        }
        m_staves.push_back({first, last});
    }
    void AddSamples(const bv::StaveSample& first, const bv::StaveSample& last) { m_staves.push_back({first, last}); }
    int GetStaveCount() const override { return int(m_staves.size()); }
    bv::StaveSample GetFirstSample(int n) const override { return m_staves[std::size_t(n)].first; }
    bv::StaveSample GetLastSample(int n) const override { return m_staves[std::size_t(n)].second; }

private:
    std::vector<std::pair<bv::StaveSample, bv::StaveSample>> m_staves;
};

// The words of the engine's line results, one string per line.
inline std::vector<std::string> LineTexts(const bv::TextLineResultList& lines)
{
    std::vector<std::string> out;
    for (const bv::TextLineResult& line : lines) {
        std::string text;
        for (const bv::CharacterResult& w : line.results) {
            if (!text.empty())
                text += " ";
            text += w.Recognized.GetString();
        }
        out.push_back(text);
    }
    return out;
}

} // namespace ocrtest
