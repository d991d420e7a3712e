// The dynamic-mark symbols on letters drawn from the engraving font the
// notation-font build reads (the Debian lilypond-fonts package): its
// dynamic letters sit at their ASCII codes. Skipped when the font is not
// installed.
#include "DrawnPage.h"

#include "Recognition/Recognizers/Marks/DynamicRecognizer.h"
#include "Recognition/Recognizers/Marks/Symbols.h"
#include "support/ScopedGuiApp.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

namespace lettertest {

using namespace bv;
using drawntest::kM;

// The font of any installed version, as the font build finds it.
QString FontPath()
{
    const QDir root("/usr/share/lilypond");
    for (const QString& version : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString path = root.filePath(version + "/fonts/otf/emmentaler-20.otf");
        if (QFile::exists(path))
            return path;
    }
    return QString();
}

// Registered with the running application (each test has its own).
QString FontFamily()
{
    const QString path = FontPath();
    if (path.isEmpty())
        return QString();
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0 || QFontDatabase::applicationFontFamilies(id).isEmpty())
        return QString();
    return QFontDatabase::applicationFontFamilies(id).first();
}

struct LetterPage : drawntest::DrawnPage
{
    explicit LetterPage(const QString& family) : drawntest::DrawnPage(900, 400, 250), m_family(family) {}

    // Draws the text with a staff space of kM (em = 4 spaces) with its ink's
    // top left at (x, y); answers the ink's box.
    CRect Text(const QString& text, int x, int y)
    {
        QFont font(m_family);
        font.setPixelSize(4 * kM);
        QPainterPath path;
        path.addText(0, 0, font, text);
        const QRectF b = path.boundingRect();
        path.translate(x - b.left(), y - b.top());
        QImage image(bv::GetImageWidth(page.get()), bv::GetImageHeight(page.get()), QImage::Format_Grayscale8);
        image.fill(255);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.fillPath(path, Qt::black);
        }
        int l = INT_MAX, t = INT_MAX, r = -1, btm = -1;
        for (int yy = 0; yy < image.height(); ++yy)
            for (int xx = 0; xx < image.width(); ++xx)
                if (image.constScanLine(yy)[xx] < 128) {
                    Set(xx, yy);
                    l = std::min(l, xx);
                    t = std::min(t, yy);
                    r = std::max(r, xx + 1);
                    btm = std::max(btm, yy + 1);
                }
        return CRect(l, t, r, btm);
    }
    CDynamicRecognizer& Recognizer()
    {
        EXPECT_TRUE(Encode());
        dyn = std::make_unique<CDynamicRecognizer>(&rec.m_runPage, nullptr, &staves, profile.data(),
                                                   int(profile.size()), &rec);
        return *dyn;
    }

    QString m_family;
    std::vector<std::int16_t> profile = std::vector<std::int16_t>(4096);
    std::unique_ptr<CDynamicRecognizer> dyn;
};

// Every mark with a prototype is given to its own symbol; sfz is lower than
// its size window (2.8 m) in this font and stays unrecognised.
TEST(DynamicLetters, EachEngravedMarkGoesToItsSymbol)
{
    bvtest::ScopedGuiApp app;
    const QString family = FontFamily();
    if (family.isEmpty())
        GTEST_SKIP() << "no engraving font";
    struct Case
    {
        const char* text;
        int symbol; // -1: none
    } cases[] = {{"p", kDynP},   {"f", kDynF},   {"pp", kDynPP}, {"mp", kDynMP}, {"mf", kDynMF},
                 {"ff", kDynFF}, {"fp", kDynFP}, {"sf", kDynSF}, {"sfz", -1}};
    for (const Case& c : cases) {
        LetterPage d(family);
        const CRect box = d.Text(c.text, 100, 180);
        CDynamicRecognizer& dyn = d.Recognizer();
        CRect r = box;
        EXPECT_EQ(dyn.ClassifyComponent(r, 0), c.symbol >= 0) << c.text;
        for (int k = 0; k < kDynamicSymbols; ++k)
            EXPECT_EQ(d.rec.m_dynamics[k]->GetCount(), k == c.symbol ? 1 : 0) << c.text << " symbol " << k;
        // Only its own matcher accepts the fitted mark.
        CRect fit = box;
        ASSERT_TRUE(dyn.FitRegion(fit, 0)) << c.text;
        dyn.ComputeFeatures(fit);
        for (int k = 0; k < kDynamicSymbols; ++k) {
            if (k != c.symbol)
                EXPECT_EQ(d.rec.m_dynamics[k]->MatchComponent(fit, 0, dyn), -1) << c.text << " symbol " << k;
        }
    }
}

TEST(DynamicLetters, ShapeTestsOnEngravedLetters)
{
    bvtest::ScopedGuiApp app;
    const QString family = FontFamily();
    if (family.isEmpty())
        GTEST_SKIP() << "no engraving font";
    LetterPage d(family);
    CRect p = d.Text("p", 100, 180);
    CRect f = d.Text("f", 200, 180);
    CRect mp = d.Text("mp", 300, 180);
    CDynamicRecognizer& dyn = d.Recognizer();
    // The shape tests see fitted regions (their right and bottom edges on
    // the last ink column and row).
    for (CRect* r : {&p, &f, &mp})
        ASSERT_TRUE(dyn.FitRegion(*r, 0));
    auto& sym = static_cast<CDynamicSymbol&>(*d.rec.m_dynamics[kDynP]);
    CRect copy = p;
    EXPECT_TRUE(sym.IsP(copy, 0));
    copy = f;
    EXPECT_FALSE(sym.IsP(copy, 0));
    EXPECT_TRUE(sym.IsF(f, 0));
    EXPECT_FALSE(sym.IsF(p, 0));
    EXPECT_TRUE(sym.LeftHalfIsM(mp, 0));
    EXPECT_TRUE(sym.RightHalfIsP(mp, 0));
    EXPECT_FALSE(sym.LeftHalfIsM(CRect(p.left, p.top, p.right + p.Width(), p.bottom), 0));
}

} // namespace lettertest
