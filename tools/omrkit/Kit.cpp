/*
 * Draws synthetic music pages and records where each thing landed, so that recognition can be
 * checked against known positions. Render scales a PageSpec to the variant's resolution, paints it
 * through one rotating transform while filling the truth manifest, then blurs, adds noise and
 * thresholds the gray image into the bilevel one. WritePage saves both images and the manifest
 * under a fixed clock. StandardPages and StandardVariants build the named specs, and the finders
 * return pointers into the caller's list. Stave numbers in the manifest count through the whole
 * page, system after system.
 */
#include "Kit.h"

#include "ImageEditor/ImageFiles.h"
#include "ImageEditor/ImageHolders.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace omrkit {

using notationdraw::UniformReal;

// These names equal the kind strings that Render writes into the manifest, so a change here has to
// be made there as well. The manifest also knows "opening", which has no BarKind.
const char* BarKindName(BarKind kind)
{
    switch (kind) {
    case BarKind::Single: return "single";
    case BarKind::Double: return "double";
    case BarKind::Final: return "final";
    case BarKind::RepeatStart: return "repeat-start";
    case BarKind::RepeatEnd: return "repeat-end";
    case BarKind::Thick: return "thick";
    case BarKind::ThinThickThin: return "thin-thick-thin";
    case BarKind::RepeatBoth: return "repeat-both";
    }
    return "single";
}

int PelsPerMeter(int dpi)
{
    // An inch is 0.0254 metres, so 300 dpi gives 11811 and 150 dpi gives 5906 after rounding.
    return int(std::lround(dpi / 0.0254));
}

namespace {

const char* MarkName(GroupMark mark)
{
    switch (mark) {
    case GroupMark::Brace: return "brace";
    case GroupMark::Bracket: return "bracket";
    case GroupMark::None: break;
    }
    return "none";
}

QJsonArray Box(const QRectF& r)
{
    // Takes the smallest whole-pixel rectangle around the shape, so x 10.2 with width 5.1 is
    // stored as x 10, width 6. The order is x, y, width, height, which TruthBox in the harness
    // reads back.
    const QRect b = r.toAlignedRect();
    return QJsonArray{b.x(), b.y(), b.width(), b.height()};
}

// One stave as drawn, in pixels before the rotation.
struct DrawnStave
{
    std::vector<int> rows;      // first row of each line
    std::vector<int> thickness; // rows of each line
    int top = 0, bottom = 0;    // first row of the top line, end of the bottom line
    double topLine = 0;         // centre of the top line
};

QPainterPath Brace(double right, double top, double bottom, double width)
{
    const double h = bottom - top, mid = (top + bottom) / 2, left = right - width;
    QPainterPath p;
    // Each arm sweeps from its tip across the width to the cusp, thickest
    // half way, as engraved braces do.
    p.moveTo(right, top);
    // The outer edge runs from the top tip to the cusp at the left and on to the bottom tip; the
    // next two curves return along the inner edge.
    p.cubicTo(right - width * 0.35, top + h * 0.1, left + width * 0.2, mid - h * 0.2, left, mid);
    p.cubicTo(left + width * 0.2, mid + h * 0.2, right - width * 0.35, bottom - h * 0.1, right, bottom);
    // The inner edge passes the cusp 0.15 of the width further right, which keeps ink at the point
    // where the arms meet: about 4 pixels for a width of 27.5.
    p.cubicTo(right - width * 0.2, bottom - h * 0.12, left + width * 0.55, mid + h * 0.12, left + width * 0.15, mid);
    p.cubicTo(left + width * 0.55, mid - h * 0.12, right - width * 0.2, top + h * 0.12, right, top);
    p.closeSubpath();
    return p;
}

QPainterPath Bracket(double right, double top, double bottom, double thick, double space)
{
    QPainterPath p;
    const double left = right - thick;
    // The bar reaches half a space beyond the staves at both ends, where the curls start.
    p.addRect(QRectF(left, top - space * 0.5, thick, bottom - top + space));
    // Curls at both ends, turning right.
    QPainterPath curls;
    curls.moveTo(left, top - space * 0.5);
    curls.quadTo(right + space * 0.6, top - space * 0.6, right + space * 1.3, top - space * 1.4);
    curls.quadTo(right + space * 0.7, top - space * 0.2, right, top);
    curls.closeSubpath();
    curls.moveTo(left, bottom + space * 0.5);
    curls.quadTo(right + space * 0.6, bottom + space * 0.6, right + space * 1.3, bottom + space * 1.4);
    curls.quadTo(right + space * 0.7, bottom + space * 0.2, right, bottom);
    curls.closeSubpath();
    // A union is needed because the curls overlap the bar. As subpaths of one path under Qt's
    // default odd-even fill, the overlap would stay white.
    return p.united(curls);
}

} // namespace

// Each system needs at least one stave and each stave at least one line, because the front and
// back elements are read without a test. Jitter and noise draw from one generator in a fixed
// order, so the same spec and variant give the same page; an added random draw shifts all that
// follow it.
RenderedPage Render(const PageSpec& page, const Variant& variant)
{
    // All measures in a spec are pixels at 300 dpi. A page 1275 wide becomes 638 pixels at 150
    // dpi.
    const double scale = variant.dpi / 300.0;
    const int width = int(std::lround(page.width * scale));
    const int height = int(std::lround(page.height * scale));
    std::mt19937 random(variant.seed);

    RenderedPage out;
    out.gray = QImage(width, height, QImage::Format_Grayscale8);
    out.gray.fill(255);
    // Turns about the page centre. Qt applies the last call to a point first, so the centre is
    // moved to the origin, the turn is made and the centre is moved back; a positive angle turns
    // clockwise on the page.
    QTransform turn;
    turn.translate(width / 2.0, height / 2.0);
    turn.rotate(variant.rotation);
    turn.translate(-width / 2.0, -height / 2.0);
    QPainter painter(&out.gray);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setTransform(turn);
    // Without a pen a shape covers exactly its own area; an outline would widen the lines and put
    // ink outside the recorded boxes.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);

    // The lower limits keep barlines from vanishing at low resolutions.
    const int thin = std::max(1, int(std::lround(page.barThickness * scale)));
    const int thick = std::max(2, int(std::lround(page.thickBarThickness * scale)));
    QJsonArray staves, systems, barlines, symbols;
    int staveIndex = 0;
    auto fill = [&painter](const QRectF& r) { painter.drawRect(r); };

    for (std::size_t si = 0; si < page.systems.size(); ++si) {
        const SystemSpec& sys = page.systems[si];
        const double space = sys.space * scale;
        const int left = int(std::lround(sys.left * scale));
        std::vector<DrawnStave> drawn;
        for (int s = 0; s < sys.staves; ++s) {
            // A stave beyond the end of staveLeft or staveRight takes the system's edge, so the
            // lists may be shorter than the number of staves. The group mark and the opening line
            // still go by the system's left edge.
            const int sLeft = std::size_t(s) < sys.staveLeft.size() ? int(std::lround(sys.staveLeft[std::size_t(s)] * scale))
                                                                   : int(std::lround(sys.left * scale));
            const int sRight = std::size_t(s) < sys.staveRight.size()
                                  ? int(std::lround(sys.staveRight[std::size_t(s)] * scale))
                                  : int(std::lround(sys.right * scale));
            DrawnStave st;
            // Staves are one stave height plus the gap apart: five lines at space 20 with gap 110
            // give 190. The position is worked out from the unrounded spec each time, so rounding
            // does not add up down the system.
            st.topLine = (sys.top + s * ((sys.lines - 1) * sys.space + sys.gap)) * scale;
            QJsonArray rows, thicknesses, ends;
            for (int k = 0; k < sys.lines; ++k) {
                double t = page.lineThickness * scale;
                // The thickness varies by up to 35 percent for each line separately. A line of 3
                // pixels lands between 1.95 and 4.05 and is drawn 2 to 4 rows thick.
                if (variant.jitter)
                    t *= 1.0 + UniformReal(random, -0.35, 0.35);
                const int rowsThick = std::max(1, int(std::lround(t)));
                const int row = int(std::lround(st.topLine + k * space - rowsThick / 2.0));
                // A coda gap exists only when its end lies right of its start, so equal values
                // mean none. The line is then painted in two pieces, but the manifest still lists
                // it as one line from edge to edge.
                if (sys.codaTo > sys.codaFrom) {
                    const int from = int(std::lround(sys.codaFrom * scale)), to = int(std::lround(sys.codaTo * scale));
                    fill(QRectF(sLeft, row, from - sLeft, rowsThick));
                    fill(QRectF(to, row, sRight - to, rowsThick));
                } else {
                    fill(QRectF(sLeft, row, sRight - sLeft, rowsThick));
                }
                st.rows.push_back(row);
                st.thickness.push_back(rowsThick);
                rows.append(row);
                thicknesses.append(rowsThick);
                // The ends of the centre line are stored after the rotation, while the rows, left
                // and right of the stave stay unrotated. The harness rebuilds the true line
                // position at any x from these ends.
                const QPointF a = turn.map(QPointF(sLeft, row + rowsThick / 2.0));
                const QPointF b = turn.map(QPointF(sRight, row + rowsThick / 2.0));
                ends.append(QJsonArray{a.x(), a.y(), b.x(), b.y()});
            }
            st.top = st.rows.front();
            st.bottom = st.rows.back() + st.thickness.back();
            // A single line has no height for barlines to span, so they get a space above and
            // below it. At space 25 a line at 700 yields 675 to 725.
            if (sys.lines == 1) {
                st.top = int(std::lround(st.topLine - space));
                st.bottom = int(std::lround(st.topLine + space));
            }
            QJsonObject stave;
            stave["system"] = int(si);
            stave["stave"] = s;
            stave["lines"] = sys.lines;
            stave["left"] = sLeft;
            stave["right"] = sRight;
            // Measured on the rounded rows and not copied from the spec: five lines from row 249
            // to row 349 give 25. One line has no spacing, and the test avoids a division by zero.
            stave["spacing"] = sys.lines > 1 ? double(st.rows.back() - st.rows.front()) / (sys.lines - 1) : 0.0;
            stave["lineRows"] = rows;
            stave["lineThickness"] = thicknesses;
            stave["lineEnds"] = ends;
            staves.append(stave);
            drawn.push_back(st);
        }
        const int sysTop = drawn.front().top, sysBottom = drawn.back().bottom;

        QJsonObject system;
        system["firstStave"] = staveIndex;
        system["staves"] = sys.staves;
        system["mark"] = MarkName(sys.mark);
        system["connected"] = sys.connected;
        if (sys.codaTo > sys.codaFrom)
            system["codaGap"] = QJsonArray{int(std::lround(sys.codaFrom * scale)), int(std::lround(sys.codaTo * scale))};
        if (sys.mark != GroupMark::None) {
            // The mark keeps a distance in staff spaces from the system's edge. With left 200 and
            // space 25 a brace ends at 187.5, and a bracket with markOffset 0.7 ends at 162.5.
            const double markRight = left - (sys.mark == GroupMark::Brace ? 0.5 : 0.8) * space - sys.markOffset * space;
            const QPainterPath mark = sys.mark == GroupMark::Brace
                                          ? Brace(markRight, sysTop, sysBottom, space * 1.1)
                                          : Bracket(markRight, sysTop, sysBottom, thick, space);
            painter.drawPath(mark);
            // The path is rotated first and boxed afterwards, which gives a tighter box than
            // rotating the upright box would.
            system["markBox"] = Box(turn.map(mark).boundingRect());
        }
        systems.append(system);

        // Barlines: strokes and repeat dots, through the system or stave by stave.
        int skipStave = -1;
        // Draws one barline and adds one manifest entry for each unbroken run of it. Strokes are
        // pairs of left edge and width, and dotsXs holds the left edges of the dot columns.
        // skipStave is captured by reference, so it has to be set before the call.
        auto addBarline = [&](double x, const char* kind, const std::vector<std::pair<int, int>>& strokes,
                              const std::vector<int>& dotsXs) {
            std::vector<std::pair<int, int>> spans;
            // A connected system gets one run from the first to the last stave, and so does an
            // opening line even where barlines are broken. skipStave therefore matters only for
            // unconnected systems.
            if (sys.connected || std::string(kind) == "opening")
                spans.push_back({0, sys.staves - 1});
            else
                for (int s = 0; s < sys.staves; ++s)
                    if (s != skipStave)
                        spans.push_back({s, s});
            for (const auto& [first, last] : spans) {
                const int top = drawn[std::size_t(first)].top, bottom = drawn[std::size_t(last)].bottom;
                QRectF box;
                QJsonArray strokeList;
                for (const auto& [sx, sw] : strokes) {
                    const QRectF r(sx, top, sw, bottom - top);
                    fill(r);
                    box = box.isNull() ? r : box.united(r);
                    strokeList.append(QJsonArray{sx, sw});
                }
                QJsonArray dots;
                for (const int dotsX : dotsXs)
                    for (int s = first; s <= last; ++s) {
                        const double d = std::max(2.0, space * 0.5);
                        // The dots sit 1.5 and 2.5 spaces below the top line, on either side of
                        // the middle line of five, and are repeated on each stave of the run.
                        for (double pos : {1.5, 2.5}) {
                            const double cy = drawn[std::size_t(s)].topLine + pos * space;
                            painter.drawEllipse(QRectF(dotsX, cy - d / 2, d, d));
                            const QPointF c = turn.map(QPointF(dotsX + d / 2, cy));
                            dots.append(QJsonArray{c.x(), c.y()});
                        }
                    }
                QJsonObject bar;
                bar["system"] = int(si);
                bar["firstStave"] = staveIndex + first;
                bar["lastStave"] = staveIndex + last;
                bar["kind"] = kind;
                // The box covers the strokes and leaves the dots out. Box and dots are rotated,
                // while x and the strokes are in unrotated pixels.
                bar["box"] = Box(turn.mapRect(box));
                bar["strokes"] = strokeList;
                if (!dots.isEmpty())
                    bar["dots"] = dots;
                bar["x"] = x;
                barlines.append(bar);
            }
        };
        if (sys.staves > 1 && sys.openingLine)
            addBarline(left, "opening", {{left, thin}}, {});
        // Strokes and dots are separated by half a space, at least 2 pixels so that they do not
        // merge at low resolutions.
        const int sep = std::max(2, int(std::lround(space * 0.5)));
        const int dot = int(std::lround(std::max(2.0, space * 0.5)));
        for (const BarSpec& bar : sys.barlines) {
            const int x = int(std::lround(bar.x * scale));
            // A width of its own applies only to single and thick bars; 0 means the page's usual
            // thickness.
            const int own = bar.width > 0 ? std::max(1, int(std::lround(bar.width * scale))) : 0;
            skipStave = bar.missingStave;
            switch (bar.kind) {
            case BarKind::Single: addBarline(x, "single", {{x, own ? own : thin}}, {}); break;
            case BarKind::Thick: addBarline(x, "thick", {{x, own ? own : thick}}, {}); break;
            case BarKind::ThinThickThin:
                addBarline(x, "thin-thick-thin",
                           {{x, thin}, {x + thin + sep, thick}, {x + thin + sep + thick + sep, thin}}, {});
                break;
            case BarKind::RepeatBoth:
                // The bar's x is the left edge of its first stroke, and left-hand dots stand
                // before it. For x 1640, thick 12, sep 13 and dot 13 the strokes start at 1640 and
                // 1665 and the dots at 1614 and 1690.
                addBarline(x, "repeat-both", {{x, thick}, {x + thick + sep, thick}},
                           {x - sep - dot, x + 2 * thick + 2 * sep});
                break;
            case BarKind::Double: addBarline(x, "double", {{x, thin}, {x + thin + sep, thin}}, {}); break;
            case BarKind::Final: addBarline(x, "final", {{x, thin}, {x + thin + sep, thick}}, {}); break;
            case BarKind::RepeatEnd:
                addBarline(x, "repeat-end", {{x, thin}, {x + thin + sep, thick}}, {x - sep - dot});
                break;
            case BarKind::RepeatStart:
                addBarline(x, "repeat-start", {{x, thick}, {x + thick + sep, thin}}, {x + thick + sep + thin + sep});
                break;
            }
        }
        QJsonArray inkList;
        for (const InkSpec& k : sys.ink) {
            const DrawnStave& st = drawn[std::size_t(std::clamp(k.stave, 0, sys.staves - 1))];
            // Ink is placed in pixels at 300 dpi from the top line, unlike glyphs, whose height is
            // given in half spaces.
            const QRectF r(k.x * scale, st.topLine + k.y * scale, k.width * scale, k.height * scale);
            QRectF drawnBox = r;
            if (k.arc != 0) {
                const double t = std::abs(k.arc) * scale;
                // The ellipse is twice as high as the box, and clipping to the box keeps one half.
                // For a box from 100 to 120 a positive arc uses an ellipse from 100 to 140 and
                // keeps the upper half; a negative one uses 80 to 120 and keeps the lower half.
                // The size of arc is the stroke thickness.
                const QRectF outer(r.left(), k.arc > 0 ? r.top() : r.top() - r.height(), r.width(), 2 * r.height());
                QPainterPath ring;
                ring.addEllipse(outer);
                QPainterPath inner;
                inner.addEllipse(outer.adjusted(t, t, -t, -t));
                QPainterPath half;
                half.addRect(r);
                const QPainterPath curve = ring.subtracted(inner).intersected(half);
                painter.drawPath(curve);
                drawnBox = curve.boundingRect();
            } else if (k.drop != 0) {
                // The right end lies lower than the left by the drop, or higher if it is negative.
                // The ends stay vertical and the thickness measured downwards stays the same.
                const double d = k.drop * scale;
                QPainterPath beam;
                beam.moveTo(r.left(), r.top());
                beam.lineTo(r.right(), r.top() + d);
                beam.lineTo(r.right(), r.bottom() + d);
                beam.lineTo(r.left(), r.bottom());
                beam.closeSubpath();
                painter.drawPath(beam);
                drawnBox = beam.boundingRect();
            } else if (k.ellipse) {
                painter.drawEllipse(r);
            } else {
                fill(r);
            }
            inkList.append(QJsonArray{staveIndex + k.stave, Box(turn.mapRect(drawnBox)), k.ellipse});
        }
        if (!inkList.isEmpty()) {
            // QJsonArray hands out copies, so the system object is taken out, extended and stored
            // back. Without the last step the new key would be lost. The texts, curves and wedges
            // below do the same.
            QJsonObject last = systems.last().toObject();
            last["ink"] = inkList;
            systems[systems.size() - 1] = last;
        }
        for (const GlyphSpec& g : sys.glyphs) {
            const DrawnStave& st = drawn[std::size_t(std::clamp(g.stave, 0, sys.staves - 1))];
            // The position counts half spaces downwards from the top line, so 4 at space 25 is 50
            // pixels down, the middle line of five.
            const double gx = g.x * scale, gy = st.topLine + g.pos * space / 2;
            QPainterPath path = notationdraw::AnchoredGlyph(g.glyph, space * g.size, gx, gy, g.anchor);
            if (g.stretchX != 1 || g.stretchY != 1) {
                // Scales about the anchor point, so a stretched glyph stays on its place in the
                // stave.
                QTransform stretch;
                stretch.translate(gx, gy);
                stretch.scale(g.stretchX, g.stretchY);
                stretch.translate(-gx, -gy);
                path = stretch.map(path);
            }
            painter.drawPath(path);
            QJsonObject symbol;
            symbol["stave"] = staveIndex + g.stave;
            symbol["code"] = g.code;
            symbol["glyph"] = g.glyph;
            symbol["box"] = Box(turn.map(path).boundingRect());
            symbols.append(symbol);
        }
        QJsonArray textList;
        for (const TextSpec& t : sys.texts) {
            const DrawnStave& st = drawn[std::size_t(std::clamp(t.stave, 0, sys.staves - 1))];
            QFont font = QFontDatabase::font(QString::fromStdString(t.family), QString::fromStdString(t.style), 12);
            // The pixel size replaces the point size passed above, which would depend on the
            // screen's resolution. The text's y is its baseline.
            font.setPixelSize(std::max(4, int(std::lround(t.size * scale))));
            font.setHintingPreference(QFont::PreferNoHinting);
            QPainterPath path;
            path.addText(t.x * scale, st.topLine + t.y * scale, font, QString::fromStdString(t.text));
            painter.drawPath(path);
            textList.append(QJsonArray{staveIndex + t.stave, QString::fromStdString(t.text),
                                       Box(turn.map(path).boundingRect())});
        }
        if (!textList.isEmpty()) {
            QJsonObject last = systems.last().toObject();
            last["texts"] = textList;
            systems[systems.size() - 1] = last;
        }
        QJsonArray curveList;
        for (const CurveSpec& c : sys.curves) {
            const DrawnStave& st = drawn[std::size_t(std::clamp(c.stave, 0, sys.staves - 1))];
            const QPointF a(c.x1 * scale, st.topLine + c.y1 * scale), b(c.x2 * scale, st.topLine + c.y2 * scale);
            const QPointF along = (b - a) / 4;
            // A cubic's middle lies 3/4 of the way to its control points.
            const double outer = c.bow * scale / 0.75;
            // The thickness is taken off towards the chord, and copysign makes that hold for both
            // directions. At 300 dpi a bow of 30 with thickness 4 puts the middles of the two
            // edges 30 and 26 pixels from the chord. A positive bow bulges downwards.
            const double inner = (c.bow - std::copysign(c.thickness, c.bow)) * scale / 0.75;
            QPainterPath crescent(a);
            crescent.cubicTo(a + along + QPointF(0, outer), b - along + QPointF(0, outer), b);
            crescent.cubicTo(b - along + QPointF(0, inner), a + along + QPointF(0, inner), a);
            crescent.closeSubpath();
            painter.drawPath(crescent);
            curveList.append(QJsonArray{staveIndex + c.stave, Box(turn.map(crescent).boundingRect()), c.bow > 0});
        }
        if (!curveList.isEmpty()) {
            QJsonObject last = systems.last().toObject();
            last["curves"] = curveList;
            systems[systems.size() - 1] = last;
        }
        QJsonArray wedgeList;
        for (const WedgeSpec& w : sys.wedges) {
            const DrawnStave& st = drawn[std::size_t(std::clamp(w.stave, 0, sys.staves - 1))];
            const double y = st.topLine + w.y * scale, half = w.opening * scale / 2;
            // px is the x of the closed point and ox that of the open end, so the shapes below
            // serve both directions.
            const double px = (w.pointLeft ? w.left : w.right) * scale, ox = (w.pointLeft ? w.right : w.left) * scale;
            QPainterPath wedge;
            if (w.filled) {
                wedge.moveTo(px, y);
                wedge.lineTo(ox, y - half);
                wedge.lineTo(ox, y + half);
                wedge.closeSubpath();
            } else {
                QPainterPathStroker stroker;
                stroker.setWidth(w.thickness * scale);
                // Flat caps end the lines exactly at the opening, and the mitred join gives a
                // sharp point where they meet.
                stroker.setCapStyle(Qt::FlatCap);
                stroker.setJoinStyle(Qt::MiterJoin);
                // The upper line may stop short of the open end.
                const double f = std::abs(ox - px) > 0 ? 1 - w.upperShort * scale / std::abs(ox - px) : 1;
                // Shortens the line in x and y by the same factor, which keeps its slope. A wedge
                // 200 long with 20 cut off gives a factor of 0.9. Running from one open end
                // through the point to the other makes it one path with a real corner.
                QPainterPath lines(QPointF(px + (ox - px) * f, y - half * f));
                lines.lineTo(px, y);
                lines.lineTo(ox, y + half);
                wedge = stroker.createStroke(lines);
            }
            painter.drawPath(wedge);
            wedgeList.append(
                QJsonArray{staveIndex + w.stave, Box(turn.map(wedge).boundingRect()), w.pointLeft, w.filled});
        }
        if (!wedgeList.isEmpty()) {
            QJsonObject last = systems.last().toObject();
            last["wedges"] = wedgeList;
            systems[systems.size() - 1] = last;
        }
        // Moved on only after the whole system is drawn, because the entries above add it to the
        // stave's number within the system.
        staveIndex += sys.staves;
    }
    if (page.border > 0) {
        // The border lies along the page's edges, outside the rotation.
        painter.setTransform(QTransform());
        const double b = page.border * scale;
        fill(QRectF(0, 0, width, b));
        fill(QRectF(0, 0, b, height));
        fill(QRectF(width - b, 0, b, height));
    }
    // The painter has to finish before the loops below read and write the pixels directly.
    painter.end();

    // The blur comes before the noise, so the specks stay hard. It runs on doubles and is rounded
    // and clamped once at the end.
    if (variant.blur) {
        std::vector<double> v(std::size_t(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                v[std::size_t(y) * width + x] = out.gray.constScanLine(y)[x];
        notationdraw::BlurGray(v, width, height, 0.25);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out.gray.scanLine(y)[x] = std::uint8_t(std::clamp(std::lround(v[std::size_t(y) * width + x]), 0L, 255L));
    }
    if (variant.noise > 0) {
        // This counts draws, not changed pixels: a place can come up twice or already have the
        // drawn colour. At 0.004 a page of 1275 by 600 gets 3060 draws, about half of them black.
        const long count = std::lround(variant.noise * width * height);
        for (long i = 0; i < count; ++i) {
            const int x = notationdraw::UniformInt(random, 0, width - 1);
            const int y = notationdraw::UniformInt(random, 0, height - 1);
            out.gray.scanLine(y)[x] = notationdraw::Chance(random, 0.5) ? 0 : 255;
        }
    }

    out.bilevel.reset(bv::NewBilevelImage(height, width));
    bv::DibImage* bilevel = out.bilevel.get();
    const int stride = bv::GetImageStride(bilevel);
    // Starts with every bit set, which is paper, padding bits included; the loop then clears the
    // bits of ink pixels. Gray 127 becomes ink and 128 stays paper.
    std::memset(bilevel->bits, 0xFF, std::size_t(stride) * height);
    for (int y = 0; y < height; ++y) {
        const uchar* in = out.gray.constScanLine(y);
        std::uint8_t* row = bv::GetImageRow(bilevel, y);
        for (int x = 0; x < width; ++x)
            if (in[x] < 128)
                row[x >> 3] &= std::uint8_t(~(0x80 >> (x & 7)));
    }
    bv::SetImageXPelsPerMeter(bilevel, PelsPerMeter(variant.dpi));
    bv::SetImageYPelsPerMeter(bilevel, PelsPerMeter(variant.dpi));

    QJsonObject& t = out.truth;
    t["page"] = QString::fromStdString(page.name);
    t["variant"] = QString::fromStdString(variant.name);
    t["dpi"] = variant.dpi;
    t["pixelsPerMeter"] = PelsPerMeter(variant.dpi);
    t["width"] = width;
    t["height"] = height;
    t["rotation"] = variant.rotation;
    t["noise"] = variant.noise;
    t["blur"] = variant.blur;
    t["jitter"] = variant.jitter;
    if (page.border > 0)
        t["border"] = int(std::lround(page.border * scale));
    t["seed"] = int(variant.seed);
    t["staves"] = staves;
    t["systems"] = systems;
    t["barlines"] = barlines;
    t["symbols"] = symbols;
    return out;
}

DibPtr GrayImage(const QImage& gray, int dpi)
{
    DibPtr image(bv::NewDibImage());
    if (!image || bv::AllocDibHeader(image.get(), gray.height(), gray.width(), bv::DIB_GRAY8) != 0)
        return nullptr;
    // Copied row by row because the two images may pad their rows differently. The source must
    // hold one byte per pixel, as the image made by Render does.
    for (int y = 0; y < gray.height(); ++y)
        std::memcpy(bv::GetImageRow(image.get(), y), gray.constScanLine(y), std::size_t(gray.width()));
    bv::SetImageXPelsPerMeter(image.get(), PelsPerMeter(dpi));
    bv::SetImageYPelsPerMeter(image.get(), PelsPerMeter(dpi));
    return image;
}

namespace {

std::time_t FixedClock()
{
    return std::time_t(kFixedClock);
}

} // namespace

// Stops at the first failure and leaves the files written so far in the folder. The error pointer
// may be null.
bool WritePage(const RenderedPage& page, const std::string& folder, const std::string& base, std::string* error)
{
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!QDir().mkpath(QString::fromStdString(folder)))
        return fail("cannot make the folder " + folder);
    const std::string stem = folder + "/" + base;
    // The clock is shared by all image writing, so nothing may return before it is put back below.
    // That is why failures in between are kept in ok and why and reported afterwards.
    const bv::ImageClock previous = bv::SetImageClock(&FixedClock);
    bool ok = true;
    std::string why;
    {
        bv::CGear gear;
        if (gear.SetImage(page.bilevel.get()) != 0)
            ok = false, why = "cannot hold the page";
        else if (gear.SaveImageFile((stem + ".tif").c_str(), bv::kImageFormatSaveNone, 0) != 0)
            ok = false, why = "cannot write " + stem + ".tif";
        else if (gear.SaveImageFile((stem + "-g4.tif").c_str(), bv::kImageFormatSaveG4, 0) != 0)
            ok = false, why = "cannot write " + stem + "-g4.tif";
    }
    if (ok) {
        const int dpi = page.truth["dpi"].toInt();
        DibPtr gray = GrayImage(page.gray, dpi);
        if (!gray || bv::SaveSinglePageTiff((stem + "-gray.tif").c_str(), gray.get(), bv::kImageFormatSaveNone) != 0)
            ok = false, why = "cannot write " + stem + "-gray.tif";
    }
    bv::SetImageClock(previous);
    if (!ok)
        return fail(why);

    // The manifest is written last, and only when all three images were saved. It names them
    // without the folder, so the folder can be moved; the caller's page stays unchanged because
    // the entry goes into a copy.
    QJsonObject truth = page.truth;
    truth["files"] = QJsonObject{{"bilevel", QString::fromStdString(base + ".tif")},
                                 {"g4", QString::fromStdString(base + "-g4.tif")},
                                 {"gray", QString::fromStdString(base + "-gray.tif")}};
    QFile file(QString::fromStdString(stem + ".json"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(QJsonDocument(truth).toJson(QJsonDocument::Indented)) < 0)
        return fail("cannot write " + stem + ".json");
    return true;
}

// ---------------------------------------------------------------- standard set

SystemSpec System(double top, int staves, GroupMark mark, bool connected, std::vector<BarSpec> bars)
{
    // Fields not set here keep the defaults of SystemSpec; callers change space, gap or edges
    // afterwards.
    SystemSpec s;
    s.top = top;
    s.staves = staves;
    s.mark = mark;
    s.connected = connected;
    s.barlines = std::move(bars);
    return s;
}

// Builds the list anew at each call, with all positions in pixels at 300 dpi. Names should differ,
// since the lookup takes the first match.
std::vector<PageSpec> StandardPages()
{
    std::vector<PageSpec> pages;
    {
        // One stave on a small page with the barline kinds.
        PageSpec p;
        p.name = "single";
        p.width = 1275;
        p.height = 600;
        SystemSpec s = System(250, 1, GroupMark::None, true,
                              {{380, BarKind::RepeatStart},
                               {560, BarKind::Single},
                               {760, BarKind::Double},
                               {950, BarKind::RepeatEnd},
                               {1150, BarKind::Final}});
        s.left = 100;
        s.right = 1175;
        p.systems.push_back(s);
        pages.push_back(p);
    }
    {
        // Piano systems: two staves, a brace, barlines through the gap.
        PageSpec p;
        p.name = "piano";
        // The systems start at 300, 880, 1460, 2040 and 2620. Only the last one ends in a final
        // bar, and its x is further left because the thick stroke follows to the right of it.
        for (int k = 0; k < 5; ++k)
            p.systems.push_back(System(300 + k * 580, 2, GroupMark::Brace, true,
                                       {{740, BarKind::Single}, {1280, BarKind::Single}, {1820, BarKind::Single},
                                        k == 4 ? BarSpec{2325, BarKind::Final} : BarSpec{2346, BarKind::Single}}));
        pages.push_back(p);
    }
    {
        // Groups of three staves under a bracket, with repeats.
        PageSpec p;
        p.name = "group";
        for (int k = 0; k < 3; ++k) {
            SystemSpec s = System(320 + k * 980, 3, GroupMark::Bracket, true,
                                  {{700, BarKind::RepeatStart}, {1300, BarKind::Single}, {1900, BarKind::RepeatEnd},
                                   {2346, BarKind::Single}});
            s.space = 20;
            s.gap = 110;
            p.systems.push_back(s);
        }
        pages.push_back(p);
    }
    {
        // A choir system: four staves, barlines broken between the staves.
        PageSpec p;
        p.name = "choir";
        p.height = 1500;
        // As the system is not connected, the three barlines give twelve manifest entries, one for
        // each stave, when no stave is left out.
        SystemSpec s = System(300, 4, GroupMark::Bracket, false,
                              {{900, BarKind::Single}, {1600, BarKind::Double}, {2325, BarKind::Final}});
        s.gap = 120;
        p.systems.push_back(s);
        pages.push_back(p);
    }
    {
        // Bracketed two-stave systems without an opening line: the bracket
        // alone joins the staves, left of their starts.
        PageSpec p;
        p.name = "open";
        p.height = 2000;
        for (int k = 0; k < 3; ++k) {
            SystemSpec s = System(300 + k * 580, 2, GroupMark::Bracket, true, {{1200, BarKind::Single}});
            s.openingLine = false;
            // Moves the last bracket from 0.8 to 1.5 spaces left of the staves.
            s.markOffset = k == 2 ? 0.7 : 0;
            p.systems.push_back(s);
        }
        pages.push_back(p);
    }
    {
        // A piano system split by a coda gap, and a single stave whose lines
        // are broken by a narrow gap only.
        PageSpec p;
        p.name = "coda";
        p.height = 1600;
        SystemSpec s = System(300, 2, GroupMark::Brace, true, {{1500, BarKind::Final}, {2346, BarKind::Single}});
        // This gap is 300 pixels wide, the one on the single stave below only 60.
        s.codaFrom = 1520;
        s.codaTo = 1820;
        p.systems.push_back(s);
        SystemSpec narrow = System(1000, 1, GroupMark::None, true, {});
        narrow.codaFrom = 1600;
        narrow.codaTo = 1660;
        p.systems.push_back(narrow);
        pages.push_back(p);
    }
    {
        // Unusual staves: four lines, one line (a percussion line), and a
        // short stave that starts right of the page's middle.
        PageSpec p;
        p.name = "lines";
        p.height = 1800;
        SystemSpec four = System(300, 1, GroupMark::None, true, {});
        four.lines = 4;
        p.systems.push_back(four);
        SystemSpec one = System(700, 1, GroupMark::None, true, {});
        one.lines = 1;
        p.systems.push_back(one);
        SystemSpec late = System(1100, 1, GroupMark::None, true, {});
        late.left = 1320;
        p.systems.push_back(late);
        pages.push_back(p);
    }
    {
        // A scanner's black border along the top and the sides.
        PageSpec p;
        p.name = "border";
        p.height = 1800;
        p.border = 30;
        for (int k = 0; k < 3; ++k)
            p.systems.push_back(System(400 + k * 450, 1, GroupMark::None, true, {}));
        pages.push_back(p);
    }
    {
        // Thirty-nine small single staves: more than a page's stave list
        // holds, in fewer lines than its long-run table does.
        PageSpec p;
        p.name = "crowded";
        p.height = 3600;
        // The last stave starts at 3368 and, with five lines at space 12, ends at 3416, inside the
        // page height of 3600.
        for (int k = 0; k < 39; ++k) {
            SystemSpec s = System(100 + k * 86, 1, GroupMark::None, true, {});
            s.space = 12;
            p.systems.push_back(s);
        }
        pages.push_back(p);
    }
    {
        // The barline zoo: one stave with every barline kind, and stems
        // whose note heads touch them from one side.
        PageSpec p;
        p.name = "barzoo";
        p.height = 700;
        SystemSpec s = System(300, 1, GroupMark::None, true,
                              {{300, BarKind::Single},
                               {520, BarKind::Thick},
                               {740, BarKind::Double},
                               {960, BarKind::Final},
                               {1180, BarKind::RepeatStart},
                               {1400, BarKind::RepeatEnd},
                               {1640, BarKind::RepeatBoth},
                               {1880, BarKind::ThinThickThin},
                               {2346, BarKind::Single}});
        // Stems from the top line to the bottom line, a head touching each
        // from the left.
        for (const double x : {420.0, 640.0, 2100.0}) {
            s.ink.push_back(InkSpec{0, x, 0, 3.5, 90, false});
            // The head of the stem at 420 runs from 394 to 423 and so overlaps the stem by 3
            // pixels. It lies 67 to 88 below the top line, near the stem's lower end at 90.
            s.ink.push_back(InkSpec{0, x - 26, 67, 29, 21, true});
        }
        p.systems.push_back(s);
        pages.push_back(p);
    }
    AddClefPages(pages);
    AddStemPages(pages);
    AddBarlinesPages(pages);
    AddKeysTimesPages(pages);
    AddOctavesPages(pages);
    AddDynamicsPages(pages);
    AddMarksPages(pages);
    AddKeySigsPages(pages);
    AddBeamsPages(pages);
    AddFlagsPages(pages);
    AddRestValuesPages(pages);
    AddNotesPages(pages);
    AddTimeSigsPages(pages);
    AddOssiaPages(pages);
    AddHeadsPages(pages);
    AddGracesPages(pages);
    AddLineSymbolsPages(pages);
    return pages;
}

// Each variant departs from "clean" in one respect, so a failure points to its cause. The seed has
// an effect only with noise or jitter, the two places where Render draws random numbers.
std::vector<Variant> StandardVariants()
{
    std::vector<Variant> v;
    auto add = [&v](const char* name, int dpi, double rotation, double noise, bool blur, bool jitter,
                    std::uint32_t seed) { v.push_back(Variant{name, dpi, rotation, noise, blur, jitter, seed}); };
    add("clean", 300, 0, 0, false, false, 1);
    add("dpi150", 150, 0, 0, false, false, 1);
    add("dpi200", 200, 0, 0, false, false, 1);
    add("dpi400", 400, 0, 0, false, false, 1);
    add("dpi600", 600, 0, 0, false, false, 1);
    add("rot+0.3", 300, 0.3, 0, false, false, 1);
    add("rot-0.3", 300, -0.3, 0, false, false, 1);
    add("rot+1", 300, 1, 0, false, false, 1);
    add("rot-1", 300, -1, 0, false, false, 1);
    add("rot+2", 300, 2, 0, false, false, 1);
    add("rot-2", 300, -2, 0, false, false, 1);
    add("noise", 300, 0, 0.004, false, false, 7);
    add("blur", 300, 0, 0, true, false, 1);
    add("jitter", 300, 0, 0, false, true, 5);
    return v;
}

namespace {

template <typename T>
const T* FindNamed(const std::vector<T>& items, const std::string& name)
{
    // Compares exactly, case included, and returns the first match, or null when there is none.
    for (const T& item : items)
        if (item.name == name)
            return &item;
    return nullptr;
}

} // namespace

// The pointer lives only as long as the caller's list. With a temporary list it must be used
// within the same expression, as when a Harness is built directly from it.
const PageSpec* FindPage(const std::vector<PageSpec>& pages, const std::string& name)
{
    return FindNamed(pages, name);
}

const Variant* FindVariant(const std::vector<Variant>& variants, const std::string& name)
{
    return FindNamed(variants, name);
}

} // namespace omrkit
