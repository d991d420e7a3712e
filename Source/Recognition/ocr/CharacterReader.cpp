// The character reading of CharacterRecognizer: dots and dashes by shape,
// the classifier for the rest, page re-reads of broken glyphs, splits of
// touching ones, umlaut letters, and filing into the symbols list.
#include "SvmTree.h"
#include "TextAssembler.h"

#include "ImageEditor/ImageHolders.h"

#include <algorithm>
#include <cstring>

namespace bv {

namespace {

// Solid and about square: its interior at least 80 per cent ink.
bool IsDotShape(const CImage* pPicture, int nWidth, int nHeight, int nOriginX, int nOriginY)
{
    // Sides of at least 3 leave an interior once the one-pixel border is taken off. A 10 by 10 box
    // then needs 52 ink pixels among its inner 64.
    if (nWidth <= 2 || nHeight <= 2)
        return false;
    const double ratio = double(nWidth) / nHeight;
    if (ratio < 0.8 || ratio > 1.2)
        return false;
    const int n = CharacterRecognizer::CountInk(pPicture, CRect(0, 0, nWidth - 2, nHeight - 2), nOriginX + 1,
                                                nOriginY + 1);
    return n >= 0.8 * (nWidth - 2) * (nHeight - 2);
}

// The filed mark keeps the alternative and Group 1, while the caller's glyph gets the text with an
// empty alternative. Counting the mark in nPieces lets a lone dot pass AddGlyph despite its score
// of 0.25.
void FileMark(CharacterResultList& glyphs, CharacterResult& glyph, const char* pszText, const char* pszAlternative,
              const CRect& work, int& nPieces)
{
    CharacterResult mark;
    mark.Recognized = pszText;
    mark.Alternative = pszAlternative;
    mark.rect = work;
    mark.Group = 1;
    glyphs.push_back(mark);
    glyph.Recognized = pszText;
    glyph.Alternative = "";
    ++nPieces;
}

} // namespace

// The pointer is stored, not the pixels, so the image must outlive the reading; null turns page
// re-reads off. The offsets are applied only when FlushGlyphs files a result.
void CharacterRecognizer::SetPageImage(const CImage* pImage, int dx, int dy)
{
    pageImage = pImage;
    pageDx = dx;
    pageDy = dy;
}

// Only the size of box matters, since x and y give the position. The area is clipped to the
// picture, so one wholly outside counts 0, as does a null picture.
int CharacterRecognizer::CountInk(const CImage* pPicture, const CRect& box, int x, int y)
{
    if (!pPicture)
        return 0;
    int n = 0;
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(pPicture->GetWidth(), x + box.Width());
    const int y1 = std::min(pPicture->GetHeight(), y + box.Height());
    for (int j = y0; j < y1; ++j)
        for (int i = x0; i < x1; ++i)
            n += pPicture->GetPixel(i, j) == 1 ? 1 : 0;
    return n;
}

// With Umlaut 0 nothing is filed and -1 is returned. Otherwise the glyph is read into the glyphs
// list, which FlushGlyphs then moves to the symbols.
double CharacterRecognizer::AddGlyph(const CImage* pPicture, const CRect& box, CharacterResult& glyph, bool bMaySplit)
{
    glyphs.clear();
    if (glyph.Umlaut == 0)
        return -1;
    int nPieces = 0;
    const double score = RecognizeGlyph(pPicture, box, glyph, bMaySplit, true, nPieces, 0, 0);
    // Reading may have left a piece's box here; the entry that replaces dropped pieces must cover
    // the whole glyph.
    glyph.rect = box;
    if (glyph.Umlaut > 0) {
        static const char kPlain[] = "aAuUoO";
        static const unsigned char kUmlaut[] = {0x8A, 0x80, 0x9F, 0x86, 0x9A, 0x85};
        // strchr also matches the terminating zero, hence the extra test of *p. A 'u' is found at
        // index 2 and takes the byte at index 2 of the table.
        const char* p = glyph.Recognized.IsEmpty() ? nullptr : std::strchr(kPlain, glyph.Recognized[0]);
        if (p && *p)
            glyph.Recognized = CString(char(kUmlaut[p - kPlain]), 1);
        glyphs.clear();
        glyphs.push_back(glyph);
    }
    // A single piece is kept at any score; several need an average of 0.5 and may number at most
    // six.
    const bool bKeepPieces = (nPieces <= 6 && score >= 0.5) || nPieces == 1;
    FlushGlyphs(bKeepPieces, glyph);
    return score;
}

void CharacterRecognizer::AddUnreadGlyph(const CRect& box, CharacterResult& glyph)
{
    glyphs.clear();
    glyph.rect = box;
    FlushGlyphs(false, glyph);
}

// The origin tells where box lies inside pPicture. The result runs from 0 to 1, and the exits that
// give up with "*" leave nPieces untouched.
double CharacterRecognizer::RecognizeGlyph(const CImage* pPicture, const CRect& box, CharacterResult& glyph,
                                           bool bMaySplit, bool bRecord, int& nPieces, int nOriginX, int nOriginY)
{
    if (box.Height() < 2 || box.Width() > 350) {
        glyph.Recognized = "*";
        glyph.Alternative = "";
        return 0;
    }
    picture.Attach(pPicture, box, nOriginX, nOriginY);
    const int nFirstRow = picture.top;
    CRect work = box;
    // The box shrinks to the rows the attached picture reports: with origin 0 and a first row of
    // 3, its top moves down by 3.
    work.top += nFirstRow - nOriginY;
    work.bottom = work.top + (picture.bottom - picture.top + 1);
    extractor.picture = &picture;
    const int w = work.Width(), h = work.Height();

    if (h < 12) {
        if (w < 12 && IsDotShape(pPicture, w, h, nOriginX, nOriginY)) {
            FileMark(glyphs, glyph, ".", ".", work, nPieces);
            return 0.25;
        }
        if (w > 2 && h > 2 && double(w) / h >= 1.5) {
            // The dash's own box, read in raw mode.
            picture.SetNormalized(false);
            int n = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    n += picture.GetPixel(x, y) != 0 ? 1 : 0;
            picture.SetNormalized(true);
            // A 10 by 4 box needs 13 ink pixels, as 0.8 * 8 * 2 is 12.8.
            if (n > 0.8 * (w - 2) * (h - 2)) {
                FileMark(glyphs, glyph, "-", "", work, nPieces);
                return 0.25;
            }
        }
        if (h <= 6) {
            glyph.Recognized = "*";
            glyph.Alternative = "";
            return 0;
        }
    }

    extractor.PrepareGlyphFeatures();
    const CharacterResult& read = ClassifyGlyph(*this, extractor, work);
    glyph.rect = read.rect;
    glyph.Recognized = read.Recognized;
    glyph.Alternative = read.Alternative;
    glyph.Group = read.Group;
    glyph.iItalic = read.iItalic;

    if (glyph.Group >= 0) {
        if (++nPieces > 1)
            glyph.Group = 2;
        if (bRecord)
            glyphs.push_back(glyph);
        // Marks score low so that a split yielding nothing but such marks stays under AddGlyph's
        // 0.5.
        return ContainsOneOf(glyph.Recognized, ".-=_/") ? 0.25 : 1.0;
    }

    double score = 0;
    if (bRecord && nPieces == 0 && pageImage) {
        const int n = CountInk(pageImage, work, work.left, work.top);
        // With countBlack 190, 210 page pixels give 199.5 and start a re-read. Its false flags
        // rule out a further re-read and any split.
        if (n * 0.95 > glyph.countBlack) {
            const CString strAlternative = glyph.Alternative;
            score = RecognizeGlyph(pageImage, work, glyph, false, false, nPieces, work.left, work.top);
            if (score > 0)
                glyph.Group = 3;
            else
                glyph.Alternative = strAlternative;
            // From here on a half is re-read only if its own page ink beats this larger count.
            glyph.countBlack = n;
            nPieces = 0;
        }
    }
    if (!bMaySplit || glyph.Group >= 0) {
        ++nPieces;
        if (bRecord)
            glyphs.push_back(glyph);
        return score;
    }
    // Halves are always narrower than the box, and widths under 15 are not cut, so the recursion
    // ends.
    if (double(w) / h >= 0.5 && w >= 15) {
        const CString strSaved = nPieces != 0 ? CString() : glyph.Alternative;
        score = SplitGlyph(pPicture, work, glyph, nPieces, nOriginX, nFirstRow);
        if (!strSaved.IsEmpty())
            glyph.Alternative = strSaved;
        return score;
    }
    ++nPieces;
    if (bRecord)
        glyphs.push_back(glyph);
    return 0;
}

double CharacterRecognizer::SplitGlyph(const CImage* pPicture, const CRect& work, CharacterResult& glyph,
                                       int& nPieces, int nOriginX, int nFirstRow)
{
    // The column is used on the page, so the box is scanned in raw mode.
    const int w = work.Width();
    picture.SetNormalized(false);
    // This must come before the halves are read, because each read attaches the shared picture to
    // another box.
    int c = FindSplitColumn(picture);
    picture.SetNormalized(true);
    // A cut within 3 columns of an edge would leave a sliver, so the middle is used.
    if (c < 3 || w - c < 3)
        c = w / 2;

    CRect leftBox = work, rightBox = work;
    leftBox.right = work.left + c;
    rightBox.left = work.left + c;
    int nLeft = nPieces;
    const double sL = RecognizeGlyph(pPicture, leftBox, glyph, true, true, nLeft, nOriginX, nFirstRow);
    int nRight = nPieces;
    const double sR = RecognizeGlyph(pPicture, rightBox, glyph, true, true, nRight, nOriginX + c, nFirstRow);
    nPieces = nLeft + nRight;
    const long long wL = leftBox.Width(), hL = leftBox.Height(), wR = rightBox.Width(), hR = rightBox.Height();
    // Each half weighs area times pieces. Equal halves of one piece each, scoring 1.0 and 0.25,
    // average 0.625; no pieces at all would divide by zero.
    const long long nDivisor = wL * hL * nLeft + wR * hR * nRight;
    if (nDivisor == 0)
        return 0;
    return (sL * double(wL * hL * nLeft) + sR * double(wR * hR * nRight)) / double(nDivisor);
}

void CharacterRecognizer::FlushGlyphs(bool bKeepPieces, CharacterResult& glyph)
{
    if (!bKeepPieces) {
        glyphs.clear();
        glyph.Group = -1;
    }
    if (glyphs.empty()) {
        if (glyph.Recognized.IsEmpty())
            glyph.Recognized = "*";
        glyphs.push_back(glyph);
    }
    const bool bSeveral = glyphs.size() > 1;
    CharacterResultList& symbols = results.symbols;
    for (CharacterResult& entry : glyphs) {
        entry.rect.OffsetRect(pageDx, pageDy);
        // Inserting before the first symbol with a larger left keeps the list ordered from left to
        // right; equal lefts stay in filing order.
        auto it = std::find_if(symbols.begin(), symbols.end(),
                               [&](const CharacterResult& s) { return s.rect.left > entry.rect.left; });
        symbols.insert(it, entry);
    }
    glyphs.clear();
    // After a split the glyph holds just the last half's reading, so the caller gets "*" instead.
    if (bSeveral)
        glyph.Recognized = "*";
}

} // namespace bv
