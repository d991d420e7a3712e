// Draws every glyph of a built notation font on a labelled sheet, one staff
// space = 20 px, so people can look the font over after a build.
//   bv_font_contact_sheet <font.ttf> <notation_glyphs.tsv> <out.png>
#include "glyph_table.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <vector>

// Fills the sheet in table order, twelve glyphs to a row. Returns 2 for a wrong argument count, 1
// when the font, the table or the output fails, and 0 otherwise.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s font.ttf glyphs.tsv sheet.png\n", argv[0]);
        return 2;
    }
    const int id = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[1]));
    // A font that fails to load gives a negative id and so an empty list, which lets one check
    // cover both failures.
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        std::fprintf(stderr, "cannot load the font %s\n", argv[1]);
        return 1;
    }
    const std::vector<bvfont::GlyphTableRow> table = bvfont::ReadGlyphTable(QString::fromLocal8Bit(argv[2]));
    // ReadGlyphTable also returns no rows for a file it cannot open.
    if (table.empty()) {
        std::fprintf(stderr, "no glyph rows in %s\n", argv[2]);
        return 1;
    }

    constexpr int kSpace = 20, kCell = 260, kBaseline = 160, kColumns = 12;
    QFont font(families.first());
    font.setPixelSize(static_cast<int>(std::lround(kSpace * 440.0 / 75.0)));
    // Without merging, Qt does not borrow a glyph the font lacks from another font, so a gap stays
    // visible on the sheet.
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    QFont label(QStringLiteral("DejaVu Sans"));
    label.setPixelSize(12);

    // Rounded up: 25 glyphs need (25 + 11) / 12 = 3 rows.
    const int rows = (static_cast<int>(table.size()) + kColumns - 1) / kColumns;
    QImage sheet(kColumns * kCell, rows * kCell, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const QPoint cell((static_cast<int>(i) % kColumns) * kCell, (static_cast<int>(i) / kColumns) * kCell);
        p.setPen(QColor(200, 200, 255));
        for (int l = 0; l < 5; ++l)
            p.drawLine(cell.x() + 10, cell.y() + kBaseline - l * kSpace, cell.x() + kCell - 10,
                       cell.y() + kBaseline - l * kSpace);
        p.setPen(Qt::black);
        p.setFont(font);
        // The font's codes are looked up in the private use area: 6A becomes U+F06A.
        p.drawText(QPointF(cell.x() + 60, cell.y() + kBaseline), QString(QChar(0xF000 + table[i].code)));
        p.setPen(Qt::red);
        p.setFont(label);
        // The code is upper-cased before the meaning is filled in, so the meaning keeps its own
        // case.
        p.drawText(QRect(cell.x() + 4, cell.y() + kCell - 40, kCell - 8, 36), Qt::AlignLeft | Qt::TextWordWrap,
                   QStringLiteral("%1 %2")
                       .arg(table[i].code, 2, 16, QLatin1Char('0'))
                       .toUpper()
                       .arg(table[i].meaning));
    }
    p.end();
    if (!sheet.save(QString::fromLocal8Bit(argv[3]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
