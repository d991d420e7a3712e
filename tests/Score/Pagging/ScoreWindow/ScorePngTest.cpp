// tools/scorepng: every page of a score file drawn as the score window draws
// it, the staff lines where the layout puts them; a damaged file fails with
// the reader's message.
#include "IO/Document/ScoreDocumentTestSupport.h"
#include "LedgerPlacement.h"

#include "IO/MusicXML_Import/MusicXmlImporter.h"

#include "Score/Model/EnfStream.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"
#include "Score/Pagging/ScoreEditingContext.h"
#include "UI/View/ScrollZoomView.h"
#include "support/SourceTree.h"

#include <QFile>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using namespace bv;

class ScorePngTest : public scoredoctest::ScoreDocumentTest
{
protected:
    void SetUp() override
    {
        scoredoctest::ScoreDocumentTest::SetUp();
        if (!Started())
            return;
        // The program's factory zoom calibration (scorepng runs without a
        // profile).
        m_props.RegisterInt(kOptionDisplayUnits, false, 0);
        m_props.RegisterDouble(kOptionZoomCalibration, false, 4.3);
    }
    struct Result
    {
        int status = -1;
        QString out;
        QString err;
    };
    Result Run(const QStringList& args)
    {
        QProcess png;
        png.start(bv::test::BuildPath("tests/Score/Pagging/ScoreWindow/scorepng"), args);
        Result r;
        if (!png.waitForFinished(120000))
            return r;
        r.status = png.exitStatus() == QProcess::NormalExit ? png.exitCode() : -1;
        r.out = QString::fromUtf8(png.readAllStandardOutput());
        r.err = QString::fromUtf8(png.readAllStandardError());
        return r;
    }
    QString TempPath(const char* name) const { return m_temp.filePath(QString::fromLatin1(name)); }
};

bool WriteScore(CScore& score, const QString& path)
{
    EnfStreamWriter writer(CString(path.toUtf8().constData()));
    return score.WriteEnf(writer) && writer.SaveToFile();
}

// The share of dark pixels on row y of the image between x0 and x1.
double DarkShare(const QImage& image, int y, int x0, int x1)
{
    x0 = std::max(0, x0);
    x1 = std::min(image.width() - 1, x1);
    if (y < 0 || y >= image.height() || x1 <= x0)
        return -1.0;
    int nDark = 0;
    for (int x = x0; x <= x1; ++x)
        nDark += qGray(image.pixel(x, y)) < 160 ? 1 : 0;
    return static_cast<double>(nDark) / (x1 - x0 + 1);
}

TEST_F(ScorePngTest, EveryPageIsDrawnWithItsStaffLinesWhereTheLayoutPutsThem)
{
    if (!Started())
        return;
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
    ASSERT_TRUE(pDoc && pDoc->GetScore());
    CScore* pScore = pDoc->GetScore();
    CSystemManager* pGrid = pScore->GetPart(0)->GetManager();
    for (int i = 0; i < 100 && pScore->GetPages().size() < 2; ++i) {
        for (int j = 0; j < 4; ++j)
            ASSERT_NE(pGrid->InsertSystemWithWidth(pGrid->GetSystemCount(), 4000, 1), nullptr);
        pScore->UpdateAllLayouts();
        pScore->Repaginate(nullptr);
    }
    ASSERT_EQ(pScore->GetPages().size(), 2u);
    const QString file = TempPath("two pages.enf");
    ASSERT_TRUE(WriteScore(*pDoc->GetScore(), file));

    const QString out = TempPath("pages");
    const Result r = Run({file, out, "--zoom", "50"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(out + "/page-003.png"));

    // The same layout in this process, at the same zoom.
    ScoreEditingContext context(pScore, pDoc->GetTransaction(), nullptr);
    context.SetZoom(50.0 / CScrollZoomView::GetZoomCalibration());
    ASSERT_TRUE(context.EnsureCursor());
    ScoreDrawContext& draw = context.GetDrawContext();
    for (int nPage = 0; nPage < 2; ++nPage) {
        SCOPED_TRACE(nPage);
        const QImage image(out + QString::asprintf("/page-%03d.png", nPage + 1));
        ASSERT_FALSE(image.isNull());
        const CRect rectPage = draw.GetPageRect(nPage);
        EXPECT_EQ(image.size(), QSize(rectPage.Width(), rectPage.Height()));
        PageLayout* pPage = pScore->GetPages()[static_cast<std::size_t>(nPage)];
        ASSERT_FALSE(pPage->GetLines().empty());
        SystemLayout* pLine = pPage->GetLines().front();
        const int nWidth = draw.Scaled(pLine->GetContentWidth());
        int nPreviousBottom = -1;
        for (StaffRowLayout* pRow : pLine->GetRows()) {
            draw.SetCurrentObject(pRow);
            const StaffGeometry* pStaff = draw.GetCurrentStaffGeometry();
            ASSERT_NE(pStaff, nullptr);
            const int nLeft = draw.Scaled(pStaff->horizontalStart) - rectPage.left;
            const int x0 = nLeft + nWidth / 10;
            const int x1 = nLeft + nWidth / 2;
            const int nTop = pStaff->topLineY - rectPage.top;
            for (int i = 0; i < 5; ++i) {
                const int y = nTop + i * pStaff->lineSpacing;
                double best = 0.0;
                for (int dy = -1; dy <= 1; ++dy)
                    best = std::max(best, DarkShare(image, y + dy, x0, x1));
                EXPECT_GE(best, 0.8) << "line " << i << " at y " << y;
            }
            if (nPreviousBottom >= 0)
                EXPECT_LE(DarkShare(image, (nPreviousBottom + nTop) / 2, x0, x1), 0.1) << "between the staves";
            nPreviousBottom = nTop + 4 * pStaff->lineSpacing;
        }
    }
}

TEST_F(ScorePngTest, LedgerLinesLieUnderTheirHeadsAtEveryZoom)
{
    if (!Started())
        return;
    RegisterMusicXmlImporter();
    CBrevisto4Doc doc;
    const QString source = bv::test::SourcePath("tests/Score/Pagging/ScoreWindow/data/ledger_lines.xml");
    ASSERT_TRUE(doc.OnOpenDocument(source.toUtf8().constData()));
    ASSERT_NE(doc.GetScore(), nullptr);
    if (doc.GetScore()->GetPages().empty())
        doc.GetScore()->MeasureAndRelayoutForView();
    // Its layout saved with it: scorepng draws the pages laid out here.
    const QString file = TempPath("ledger lines.enf");
    ASSERT_TRUE(WriteScore(*doc.GetScore(), file));
    for (const int nZoom : {100, 250}) {
        SCOPED_TRACE(nZoom);
        const QString out = TempPath("ledger") + QString::number(nZoom);
        const Result r = Run({file, out, "--zoom", QString::number(nZoom)});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QImage image(out + "/page-001.png");
        ASSERT_FALSE(image.isNull());
        // The same layout in this process tells where the lines are.
        ScoreEditingContext context(doc.GetScore(), doc.GetTransaction(), nullptr);
        context.SetZoom(nZoom / CScrollZoomView::GetZoomCalibration());
        ASSERT_TRUE(context.EnsureCursor());
        ledgertest::ExpectLedgerLinesUnderHeads(context, image);
    }
}

TEST_F(ScorePngTest, ADamagedFileFailsWithTheReadersMessage)
{
    if (!Started())
        return;
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
    ASSERT_TRUE(pDoc);
    const QString file = TempPath("damaged.enf");
    ASSERT_TRUE(WriteScore(*pDoc->GetScore(), file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    ASSERT_GT(bytes.size(), 200);
    // The header stays; a record's length in the middle becomes impossible.
    for (int i = bytes.size() / 2; i < bytes.size() / 2 + 16; ++i)
        bytes[i] = static_cast<char>(0xFF);
    f.seek(0);
    f.write(bytes);
    f.close();

    const Result r = Run({file, TempPath("out")});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.err.contains("File corrupted")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(TempPath("out") + "/page-001.png"));

    const Result missing = Run({TempPath("missing.enf"), TempPath("out")});
    EXPECT_NE(missing.status, 0);
    EXPECT_EQ(Run({file}).status, 2) << "usage";
}

} // namespace
