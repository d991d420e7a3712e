/*
 * Draws random fragments of notation on a staff and returns them as labelled one-bit pictures, in
 * three classes for either of two sets. For each picture the ink is built as a vector path on a
 * canvas measured in staff spaces, then painted over staff lines, sometimes degraded, thresholded
 * and cropped. One generator, seeded once per call, is passed by reference through all these
 * steps. Adding, removing or reordering a random draw therefore changes the pictures that follow
 * it, even for the same seed.
 */
#include "GlyphClassSynth.h"

#include "NotationDraw.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace glyphclass {

using notationdraw::AnchoredGlyph;
using notationdraw::Anchor;
using notationdraw::Chance;
using notationdraw::UniformInt;
using notationdraw::UniformReal;

namespace {

// A staff fragment with the ink drawn, cut at the rectangle into a picture
// with ink as set bits.
std::unique_ptr<bv::CImage> Cut(const QPainterPath& ink, double sp, double top, double lineThickness, int width,
                                int height, QRect cut, std::mt19937& random)
{
    QImage gray(width, height, QImage::Format_Grayscale8);
    gray.fill(255);
    {
        QPainter painter(&gray);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        for (int k = 0; k < 5; ++k)
            painter.drawRect(QRectF(0, top + k * sp - lineThickness / 2, width, lineThickness));
        painter.drawPath(ink);
    }
    // Degrading comes before the crop and the threshold, so it works on grey levels and on the
    // surroundings of the cut as well.
    if (Chance(random, 0.5))
        notationdraw::Degrade(gray, random, false);
    // Clipping keeps the pixel reads below inside the canvas. A rectangle wholly outside it
    // becomes the single corner pixel, so the picture is never empty.
    cut = cut.intersected(QRect(0, 0, width, height));
    if (cut.width() <= 0 || cut.height() <= 0)
        cut = QRect(0, 0, 1, 1);
    auto picture = std::make_unique<bv::CImage>(cut.width(), cut.height());
    picture->Fill(0);
    for (int y = 0; y < cut.height(); ++y) {
        const uchar* row = gray.constScanLine(cut.y() + y);
        for (int x = 0; x < cut.width(); ++x)
            if (row[cut.x() + x] < 128)
                picture->SetPixel(x, y, 1);
    }
    return picture;
}

// The line is returned as a filled outline because Cut paints without a pen, which would leave a
// bare line invisible. Widths below one pixel are raised to one.
QPainterPath Stroke(QPointF a, QPointF b, double width)
{
    QPainterPath line;
    line.moveTo(a);
    line.lineTo(b);
    QPainterPathStroker stroker;
    stroker.setWidth(std::max(1.0, width));
    return stroker.createStroke(line);
}

// A note head (ellipse turned up to the right) of width w centred at c.
QPainterPath Head(QPointF c, double w, double h)
{
    QPainterPath e;
    e.addEllipse(QPointF(0, 0), w / 2, h / 2);
    // The ellipse is turned about its own centre first and moved afterwards. With y pointing down,
    // a negative angle lifts the right side.
    QTransform t;
    t.translate(c.x(), c.y());
    t.rotate(-20);
    return t.map(e);
}

// Labels 0 and 1 are one fixed glyph each, centred on the middle line; any other label draws from
// a mixture of other symbols.
QPainterPath LargeGlyph(int label, double sp, double x, double top, std::mt19937& random)
{
    // Positions count half spaces down from the top line: 0 is the top line, 4 the middle and 8
    // the bottom.
    auto Y = [&](double pos) { return top + pos * sp / 2; };
    if (label == 0)
        return AnchoredGlyph(0x6A, sp, x, Y(4), Anchor::Centre);
    if (label == 1)
        return AnchoredGlyph(0x6B, sp, x, Y(4), Anchor::Centre);
    // Neither 4 nor 5 has a case of its own; both go to the chord, giving it a larger share than
    // the other kinds.
    switch (UniformInt(random, 0, 5)) {
    case 0: {
        static const int kClefs[] = {0x6F, 0x70, 0x71};
        const int g = kClefs[UniformInt(random, 0, 2)];
        return AnchoredGlyph(g, sp, x, g == 0x70 ? Y(0) : Y(4), g == 0x70 ? Anchor::Top : Anchor::Centre);
    }
    case 1: {
        // Two glyphs stacked on the second and fourth lines, the middles of the staff's upper and
        // lower halves.
        QPainterPath p = AnchoredGlyph(0x30 + UniformInt(random, 1, 9), sp, x, Y(2), Anchor::Centre);
        p.addPath(AnchoredGlyph(0x30 + UniformInt(random, 1, 8), sp, x, Y(6), Anchor::Centre));
        return p;
    }
    case 2: {
        static const int kAccidentals[] = {0x72, 0x74, 0x76, 0x75, 0x73};
        const int g = kAccidentals[UniformInt(random, 0, 4)];
        return AnchoredGlyph(g, sp, x, Y(UniformInt(random, 1, 7)), g == 0x74 ? Anchor::TwoThirds : Anchor::Centre);
    }
    case 3: return AnchoredGlyph(0x61 + UniformInt(random, 0, 8), sp, x, Y(4), Anchor::Centre);
    default: {
        // A chord of one to three heads on a stem.
        const int n = UniformInt(random, 1, 3);
        // This is the lowest head; the others stand a whole space apart above it, so pos 8 with
        // three heads gives 8, 6 and 4.
        const int pos = UniformInt(random, 2, 8);
        const double w = sp * 1.3, h = sp * 0.9;
        QPainterPath p;
        for (int k = 0; k < n; ++k)
            p.addPath(Head(QPointF(x + w / 2, Y(pos - 2 * k)), w, h));
        const bool bUp = Chance(random, 0.5);
        // The inset is half the stem's width of 0.12 spaces, which sets the stem's outer edge
        // flush with the head's side.
        const double stemX = bUp ? x + w - sp * 0.06 : x + sp * 0.06;
        const double from = Y(pos - 2 * (n - 1)), to = Y(pos);
        // The stem starts at the head farthest from its tip, so it passes all the heads and still
        // reaches 3.5 spaces beyond the last.
        p.addPath(Stroke(QPointF(stemX, bUp ? to : from), QPointF(stemX, bUp ? from - 3.5 * sp : to + 3.5 * sp),
                         sp * 0.12));
        return p;
    }
    }
}

Picture LargePicture(int label, std::mt19937& random)
{
    const double sp = UniformReal(random, 10, 30);
    const double line = std::max(1.0, sp * UniformReal(random, 0.07, 0.14));
    const int width = int(sp * 10), height = int(sp * 12);
    const double top = sp * 4, x = sp * 4;
    const QPainterPath ink = LargeGlyph(label, sp, x, top, random);
    // The box follows the symbol's ink alone, with a pixel of margin; staff lines show only where
    // they cross it.
    const QRect box = ink.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    return {label, Cut(ink, sp, top, line, width, height, box, random)};
}

// Labels 1 and 2 are a reduced note with a glyph at its stem's top, and label 1 adds a slanting
// stroke. Label 0 gives counterexamples. Each branch must set the three stem values, since the
// strip cut out at the end is placed by them.
Picture GracePicture(int label, std::mt19937& random)
{
    const double sp = UniformReal(random, 10, 30);
    const double line = std::max(1.0, sp * UniformReal(random, 0.07, 0.14));
    const int width = int(sp * 10), height = int(sp * 12);
    const double top = sp * 4, x = sp * 4;
    auto Y = [&](double pos) { return top + pos * sp / 2; };
    const double stemWidth = std::max(1.0, sp * UniformReal(random, 0.08, 0.13));
    QPainterPath ink;
    double stemX = 0, stemTop = 0, stemBottom = 0;
    if (label != 0) {
        const double g = UniformReal(random, 0.55, 0.75);
        const double w = sp * 1.3 * g, h = sp * 0.9 * g;
        const QPointF head(x + w / 2, Y(UniformInt(random, 2, 9)));
        ink.addPath(Head(head, w, h));
        stemX = x + w - stemWidth / 2;
        stemBottom = head.y();
        stemTop = head.y() - sp * UniformReal(random, 2.2, 2.9) * g;
        ink.addPath(Stroke(QPointF(stemX, stemBottom), QPointF(stemX, stemTop), stemWidth));
        ink.addPath(AnchoredGlyph(0x46, sp * g, stemX - stemWidth / 2, stemTop, Anchor::Top));
        // The stroke rises to the right and crosses the stem about 1.17 reduced spaces below its
        // top, clear of the head because the stem is at least 2.2 long.
        if (label == 1)
            ink.addPath(Stroke(QPointF(stemX - 0.8 * sp * g, stemTop + 1.7 * sp * g),
                               QPointF(stemX + 1.0 * sp * g, stemTop + 0.5 * sp * g), stemWidth));
    } else if (Chance(random, 0.5)) {
        static const int kAccidentals[] = {0x72, 0x74, 0x76, 0x75};
        const int glyph = kAccidentals[UniformInt(random, 0, 3)];
        const QPainterPath p = AnchoredGlyph(glyph, sp, x, Y(UniformInt(random, 1, 7)), Anchor::Centre);
        ink.addPath(p);
        const QRectF b = p.boundingRect();
        // No stem is drawn here: a random vertical through the glyph stands in for one, so the
        // strip may fall on different parts of it.
        stemX = b.left() + b.width() * UniformReal(random, 0.1, 0.9);
        stemTop = b.top();
        stemBottom = b.bottom();
    } else {
        // The lower part of an ordinary stem with its head.
        const double w = sp * 1.3, h = sp * 0.9;
        const QPointF head(x + w / 2, Y(UniformInt(random, 2, 9)));
        ink.addPath(Head(head, w, h));
        stemX = x + w - stemWidth / 2;
        stemBottom = head.y();
        // The strip reaches at most 3 spaces up while the stem is drawn 3.5 long, so its free end
        // stays out of the picture.
        stemTop = head.y() - sp * UniformReal(random, 1.6, 3.0);
        ink.addPath(Stroke(QPointF(stemX, stemBottom), QPointF(stemX, head.y() - 3.5 * sp), stemWidth));
    }
    // The strip is 1.3 full-size spaces wide for every label, whatever the note's reduction; at 20
    // px a space that is 26 px before rounding outwards.
    const double half = sp * 1.3 / 2;
    const QRect strip = QRectF(QPointF(stemX - half, stemTop), QPointF(stemX + half, stemBottom + sp * 0.3))
                            .toAlignedRect();
    return {label, Cut(ink, sp, top, line, width, height, strip, random)};
}

} // namespace

// Pictures come in blocks by label, not mixed: with 100 per class, picture 250 has label 2. A zero
// or negative count gives an empty result, and the clamp keeps a negative one from becoming a huge
// reservation.
std::vector<Picture> MakePictures(Set set, int nPerClass, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<Picture> pictures;
    pictures.reserve(std::size_t(3 * std::max(0, nPerClass)));
    for (int label = 0; label < 3; ++label)
        for (int i = 0; i < nPerClass; ++i)
            pictures.push_back(set == Set::LargeGlyphs ? LargePicture(label, random) : GracePicture(label, random));
    return pictures;
}

} // namespace glyphclass
