// Renders the SVG sources of the program's raster pictures.
// Usage: render_pictures <manifest>
// Each manifest line: source.svg <TAB> output <TAB> width <TAB> height <TAB> kind [<TAB> hotX <TAB> hotY]
// with kind png, tif or cur (a 32-bit uncompressed cursor file with its hot spot).
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>

namespace {

void PutU16(QByteArray& out, int v)
{
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

void PutU32(QByteArray& out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

QImage Render(const QString& source, int width, int height)
{
    QSvgRenderer renderer(source);
    if (!renderer.isValid())
        return {};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, width, height));
    painter.end();
    return image;
}

// One 32-bit entry: file header, directory entry, info header, BGRA rows
// bottom-up, then the 1-bit AND mask (set where the picture is transparent).
QByteArray CursorFile(const QImage& premultiplied, int hotX, int hotY)
{
    const QImage image = premultiplied.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    const int maskStride = ((w + 31) / 32) * 4;
    const quint32 imageBytes = quint32(w * h * 4 + maskStride * h);
    QByteArray out;
    PutU16(out, 0);
    PutU16(out, 2);
    PutU16(out, 1);
    out.append(char(w));
    out.append(char(h));
    out.append(char(0));
    out.append(char(0));
    PutU16(out, hotX);
    PutU16(out, hotY);
    PutU32(out, 40 + imageBytes);
    PutU32(out, 22);
    PutU32(out, 40);
    PutU32(out, quint32(w));
    PutU32(out, quint32(h * 2));
    PutU16(out, 1);
    PutU16(out, 32);
    PutU32(out, 0);
    PutU32(out, imageBytes);
    for (int i = 0; i < 4; ++i)
        PutU32(out, 0);
    for (int y = h - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            PutU32(out, line[x]);
    }
    for (int y = h - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < w; ++x) {
            if (qAlpha(line[x]) == 0)
                row[x / 8] = char(uchar(row[x / 8]) | (0x80 >> (x % 8)));
        }
        out.append(row);
    }
    return out;
}

bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_pictures <manifest>\n");
        return 2;
    }
    QFile manifest(QString::fromLocal8Bit(argv[1]));
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "render_pictures: cannot read %s\n", argv[1]);
        return 1;
    }
    QTextStream in(&manifest);
    int failures = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty())
            continue;
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() < 5) {
            ++failures;
            continue;
        }
        const int width = f[2].toInt();
        const int height = f[3].toInt();
        const QImage image = Render(f[0], width, height);
        bool ok = !image.isNull();
        if (ok && f[4] == QLatin1String("cur")) {
            ok = f.size() >= 7 && WriteFile(f[1], CursorFile(image, f[5].toInt(), f[6].toInt()));
        } else if (ok) {
            QImageWriter writer(f[1], f[4] == QLatin1String("tif") ? "tiff" : "png");
            ok = writer.write(image.convertToFormat(QImage::Format_ARGB32));
        }
        if (!ok) {
            std::fprintf(stderr, "render_pictures: failed %s\n", qPrintable(f[1]));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
