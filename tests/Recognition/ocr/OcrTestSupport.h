// Helpers of the OCR tests: blank bilevel pages with ink drawn as set bits.
#pragma once

#include "ImageEditor/ImageHolders.h"
#include "Recognition/ocr/SvmTree.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ocrtest {

// The GUI application the drawing and the resources folder need (deleted
// when the tests end, GuiAppEnvironment.cpp).
inline void EnsureApp()
{
    static int argc = 1;
    static char name[] = "test_ocr";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QGuiApplication(argc, argv);
}

inline std::unique_ptr<bv::CImage> BlankPage(int nWidth, int nHeight)
{
    auto page = std::make_unique<bv::CImage>(nWidth, nHeight);
    for (int y = 0; y < nHeight; ++y)
        std::memset(page->GetRow(y), 0, std::size_t(-page->GetRowStep()));
    return page;
}

inline void FillBox(bv::CImage& page, int x, int y, int w, int h, int nValue = 1)
{
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            page.SetPixel(i, j, nValue);
}

// The character reader with the built-in classifier, emptied for a test.
inline bv::CharacterRecognizer& Reader()
{
    static bv::CharacterRecognizer* pReader = [] {
        auto* p = new bv::CharacterRecognizer();
        bv::CreateSvmTree(*p);
        return p;
    }();
    pReader->results = bv::OcrResults();
    pReader->glyphs.clear();
    pReader->SetPageImage(nullptr, 0, 0);
    return *pReader;
}

// A fresh result for a component with that much ink.
inline bv::CharacterResult Fresh(int nCountBlack, int nUmlaut = -1)
{
    bv::CharacterResult r;
    r.Recognized = "";
    r.countBlack = nCountBlack;
    r.Umlaut = nUmlaut;
    return r;
}

inline std::vector<std::string> Texts(const bv::CharacterResultList& list)
{
    std::vector<std::string> out;
    for (const bv::CharacterResult& r : list)
        out.push_back(r.Recognized.GetString());
    return out;
}

} // namespace ocrtest
