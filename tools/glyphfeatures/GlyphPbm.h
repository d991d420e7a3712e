// Bilevel glyph pictures as PBM files (P1 text or P4 packed), ink as 1 bits;
// used by the glyph feature dump and its fixtures.
#pragma once

#include "ImageEditor/ImageHolders.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace glyphpbm {

// Largest width or height ReadPbm accepts, checked before the picture is allocated; 20000 itself
// still passes.
constexpr int kMaxSide = 20000;

// Null with a message on a missing, malformed, short or oversized file.
inline std::unique_ptr<bv::CImage> ReadPbm(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return nullptr;
    }
    // Returns the next whitespace-separated header word, skipping # comments up to the line end.
    // It consumes exactly one whitespace character after the word, so in a P4 file the stream then
    // stands on the first packed byte. The length cap stops it from swallowing a long run of
    // non-blank bytes; at end of file the word may be empty.
    auto token = [&in]() {
        std::string t;
        int c;
        while ((c = in.get()) != EOF) {
            if (c == '#') {
                while ((c = in.get()) != EOF && c != '\n') {
                }
                continue;
            }
            if (std::isspace(c)) {
                if (!t.empty())
                    break;
                continue;
            }
            t += char(c);
            if (t.size() > 16)
                break;
        }
        return t;
    };
    const std::string magic = token();
    if (magic != "P1" && magic != "P4") {
        error = path + ": not a PBM file";
        return nullptr;
    }
    // std::stoi throws on an empty, non-numeric or out-of-range word; zeroing both sides sends
    // that case into the size check below.
    int w = 0, h = 0;
    try {
        w = std::stoi(token());
        h = std::stoi(token());
    } catch (...) {
        w = h = 0;
    }
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
        error = path + ": bad picture size";
        return nullptr;
    }
    auto image = std::make_unique<bv::CImage>(w, h);
    for (int y = 0; y < h; ++y) {
        if (magic == "P4") {
            // P4 rows are padded to whole bytes, so a width of 10 takes (10 + 7) / 8 = 2 bytes. A
            // set bit is ink in the file too, so the bytes go in uninverted.
            const int nBytes = (w + 7) / 8;
            unsigned char* row = image->GetRow(y);
            if (!in.read(reinterpret_cast<char*>(row), nBytes)) {
                error = path + ": file ends early";
                return nullptr;
            }
            continue;
        }
        for (int x = 0; x < w; ++x) {
            int c;
            // P1 pixels are single characters that may touch or be spaced apart, so token() would
            // not do here. A # among the pixels is rejected.
            while ((c = in.get()) != EOF && std::isspace(c)) {
            }
            if (c != '0' && c != '1') {
                error = path + ": bad or missing pixel";
                return nullptr;
            }
            image->SetPixel(x, y, c == '1');
        }
    }
    return image;
}

// P1 text, ink as 1.
inline bool WritePbm(const std::string& path, const bv::CImage& image)
{
    std::ostringstream out;
    out << "P1\n" << image.GetWidth() << " " << image.GetHeight() << "\n";
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x)
            out << image.GetPixel(x, y);
        out << "\n";
    }
    // The text goes to a neighbouring file that is renamed to path only after the write succeeded.
    // The inner scope closes the stream first, which flushes it before the rename.
    const std::string tmp = path + ".tmp";
    {
        std::ofstream file(tmp, std::ios::binary | std::ios::trunc);
        if (!(file << out.str()))
            return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

} // namespace glyphpbm
