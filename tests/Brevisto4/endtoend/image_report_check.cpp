// Helper of the end-to-end test of opening a page image in the running
// program.
//
//   image_report_check write-tiff OUT
//       writes a two-page Group 4 TIFF of A4 pages at 300 dpi (2480 x 3508);
//       the first page has a thick black bar across rows 1000 to 1039.
//   image_report_check check REPORT TIFF
//       checks the program's report (--report-open): one image frame whose
//       view shows TIFF's first of two pages, the status panes " Page 1 / 2",
//       "2480x3508" and "33%", and a grab that is dark on the bar and light
//       above it; status 1 with the reasons otherwise.
#include "ImageEditor/DibImage.h"
#include "ImageEditor/ImageFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <string>

namespace {

using namespace bv;

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
constexpr int kBarTop = 1000;
constexpr int kBarRows = 40;

int fail(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
}

int writeTiff(const char* path)
{
    DibImage* pages[2] = {NewBilevelImage(kHeight, kWidth), NewBilevelImage(kHeight, kWidth)};
    for (DibImage* pPage : pages) {
        if (!pPage)
            return fail("no memory");
        SetImageXPelsPerMeter(pPage, 11811);
        SetImageYPelsPerMeter(pPage, 11811);
    }
    // A set bit is black.
    for (int y = kBarTop; y < kBarTop + kBarRows; ++y) {
        unsigned char* pRow = GetImageRow(pages[0], y);
        for (int x = 200; x < kWidth - 200; ++x)
            pRow[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
    }
    const int nResult = SaveImagePages(path, pages, 2, 4);
    FreeDibImage(pages[0]);
    FreeDibImage(pages[1]);
    return nResult == 0 ? 0 : fail("cannot write the TIFF");
}

double darkShare(const QImage& image, int y, int x0, int x1)
{
    int dark = 0;
    int count = 0;
    for (int x = std::max(0, x0); x < std::min(image.width(), x1); ++x, ++count)
        if (qGray(image.pixel(x, y)) < 128)
            ++dark;
    return count ? double(dark) / count : 0.0;
}

int check(const QString& reportPath, const QString& tiff)
{
    QFile file(reportPath);
    if (!file.open(QIODevice::ReadOnly))
        return fail("no report");
    const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonArray frames = report.value("frames").toArray();
    if (frames.size() != 1)
        return fail("expected one frame, got " + std::to_string(frames.size()));
    const QJsonObject frame = frames.at(0).toObject();
    std::string reasons;
    auto expect = [&](bool ok, const std::string& what) {
        if (!ok)
            reasons += what + "\n";
    };
    expect(frame.value("frame").toString() == "CImageFrame", "frame is " + frame.value("frame").toString().toStdString());
    expect(frame.value("view").toString() == "CImageView", "view is " + frame.value("view").toString().toStdString());
    expect(frame.value("document").toString() == tiff, "document is " + frame.value("document").toString().toStdString());
    expect(frame.value("pages").toInt() == 2, "pages: " + std::to_string(frame.value("pages").toInt()));
    expect(frame.value("currentPage").toInt() == 0, "current page is not the first");
    const QJsonObject panes = frame.value("panes").toObject();
    expect(panes.value("1").toString() == " Page 1 / 2", "pane 1: " + panes.value("1").toString().toStdString());
    expect(panes.value("3").toString() == "2480x3508", "pane 3: " + panes.value("3").toString().toStdString());
    expect(panes.value("9").toString() == "33%", "pane 9: " + panes.value("9").toString().toStdString());
    const QImage grab(frame.value("grab").toString());
    if (grab.isNull()) {
        expect(false, "no grab");
    } else {
        // At 33 per cent the bar lies on rows 330 to 342 of the view.
        const int zoom = frame.value("zoom").toInt();
        const int barMiddle = (kBarTop + kBarRows / 2) * zoom / 100;
        const int x0 = 300 * zoom / 100;
        const int x1 = std::min(grab.width(), (kWidth - 300) * zoom / 100);
        expect(barMiddle < grab.height(), "the grab is too small");
        if (barMiddle < grab.height()) {
            expect(darkShare(grab, barMiddle, x0, x1) > 0.9, "the bar is not dark");
            expect(darkShare(grab, barMiddle - 60, x0, x1) < 0.05, "the paper above the bar is not light");
        }
    }
    if (!reasons.empty())
        return fail(reasons);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "write-tiff")
        return writeTiff(argv[2]);
    if (argc == 4 && std::string(argv[1]) == "check")
        return check(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]));
    return fail("usage: image_report_check write-tiff OUT | check REPORT TIFF");
}
