// Reads the notation font's code table (notation_glyphs.tsv): a hexadecimal
// code and four more tab-separated fields, the last one the glyph's meaning.
// Used by the contact sheet and by the font tests.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <vector>

namespace bvfont {

struct GlyphTableRow
{
    int code;
    QString meaning;
};

inline std::vector<GlyphTableRow> ReadGlyphTable(const QString& path)
{
    std::vector<GlyphTableRow> rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return rows;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList parts = line.split('\t');
        bool ok = false;
        const int code = parts.value(0).toInt(&ok, 16);
        if (ok && parts.size() == 5)
            rows.push_back({code, parts[4]});
    }
    return rows;
}

} // namespace bvfont
