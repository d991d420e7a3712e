// Draws the golden glyph pictures once: a few characters of DejaVu Serif at
// fixed pixel sizes, without smoothing, cropped to their ink and written as
// PBM files ("glyph_<code>_<size>.pbm"). The pictures are committed so a font
// update cannot move the golden features.
#include "GlyphPbm.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <iostream>

int main(int argc, char** argv)
{
    // Must precede the QGuiApplication, which picks its platform plugin on construction; offscreen
    // lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::cerr << "usage: draw_fixtures FONT.ttf OUTDIR\n";
        return 2;
    }
    const int id = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[1]));
    if (id < 0) {
        std::cerr << "cannot load " << argv[1] << "\n";
        return 1;
    }
    const QString family = QFontDatabase::applicationFontFamilies(id).value(0);
    const char16_t glyphs[] = {u'a', u'g', u'M', u'5', u'?', u'\u00E4', u'i', u'W'};
    for (const int nSize : {24, 48}) {
        for (const char16_t ch : glyphs) {
            // The canvas leaves room around the character: at size 24 it is 72 by 72, with the pen
            // starting at x 24 on baseline 48.
            QImage canvas(nSize * 3, nSize * 3, QImage::Format_Grayscale8);
            canvas.fill(255);
            QPainter painter(&canvas);
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setRenderHint(QPainter::TextAntialiasing, false);
            QFont font(family);
            font.setPixelSize(nSize);
            font.setStyleStrategy(QFont::NoAntialias);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(nSize, nSize * 2, QString(QChar(ch)));
            painter.end();
            // The box starts inverted, so the first dark pixel sets all four sides, and x1 stays
            // -1 when nothing was drawn; such a character gets no file.
            int x0 = canvas.width(), y0 = canvas.height(), x1 = -1, y1 = -1;
            for (int y = 0; y < canvas.height(); ++y)
                for (int x = 0; x < canvas.width(); ++x)
                    if (qGray(canvas.pixel(x, y)) < 128) {
                        x0 = std::min(x0, x);
                        y0 = std::min(y0, y);
                        x1 = std::max(x1, x);
                        y1 = std::max(y1, y);
                    }
            if (x1 < 0)
                continue;
            // Both box ends are inclusive, hence the + 1: ink from column 24 to 35 gives a width
            // of 12. The same threshold of 128 that found the box now decides the ink bits.
            bv::CImage glyph(x1 - x0 + 1, y1 - y0 + 1);
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    glyph.SetPixel(x - x0, y - y0, qGray(canvas.pixel(x, y)) < 128);
            char name[64];
            // The leading slash joins the name to OUTDIR; 'a' at size 24 becomes
            // /glyph_0061_24.pbm. The folder must already exist, since opening a file there does
            // not create it. A failed write ends the run, leaving the pictures written so far in
            // place.
            std::snprintf(name, sizeof name, "/glyph_%04x_%d.pbm", unsigned(ch), nSize);
            if (!glyphpbm::WritePbm(std::string(argv[2]) + name, glyph)) {
                std::cerr << "cannot write " << name << "\n";
                return 1;
            }
        }
    }
    return 0;
}
