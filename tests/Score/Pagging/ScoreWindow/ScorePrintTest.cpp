// File > Print... of the score window into a PDF file through the print
// dialog's answering hook: one sheet per page of the part at the page
// format's size, drawn as vectors where tools/scorepng draws the page, in
// black without selection or editing marks unless "Print colors" is on; a
// page range prints only its pages.
#include "ScoreWindowFixture.h"

#include "CommonDialogs.h"
#include "Score/Model/PageFormat.h"
#include "UI/Fonts/NotationFont.h"
#include "UI/View/ScrollZoomView.h"
#include "support/SourceTree.h"

#include <QDir>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace scoreviewtest {

namespace {

constexpr UINT kCmdFilePrint = 57607;
constexpr UINT kPrintColours = 1539;
constexpr UINT kVoiceColouring = 160;
constexpr UINT kVoice1Colour = 1554;
// 150 pixels per inch of paper; an inch is 9144 score units.
constexpr double kSheetDpi = 150.0;

bool IsInk(QRgb px)
{
    return qGray(px) < 128;
}

// b has ink within dx pixels across and dy down or up of (x, y).
bool InkNear(const QImage& b, int x, int y, int dx, int dy)
{
    for (int v = std::max(0, y - dy); v <= std::min(b.height() - 1, y + dy); ++v)
        for (int u = std::max(0, x - dx); u <= std::min(b.width() - 1, x + dx); ++u)
            if (IsInk(b.pixel(u, v)))
                return true;
    return false;
}

// The share of a's ink that b has near it (a border of the page left out:
// the screen's page outline).
double InkFoundIn(const QImage& a, const QImage& b, int dx, int dy)
{
    constexpr int kBorder = 4;
    long long nInk = 0;
    long long nFound = 0;
    for (int y = kBorder; y < a.height() - kBorder; ++y)
        for (int x = kBorder; x < a.width() - kBorder; ++x)
            if (IsInk(a.pixel(x, y))) {
                ++nInk;
                nFound += InkNear(b, x, y, dx, dy) ? 1 : 0;
            }
    return nInk > 0 ? double(nFound) / double(nInk) : -1.0;
}

// a's ink that b lacks near it, black on white.
QImage InkOnlyIn(const QImage& a, const QImage& b, int dx, int dy)
{
    QImage only(a.size(), QImage::Format_RGB32);
    only.fill(Qt::white);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (IsInk(a.pixel(x, y)) && !InkNear(b, x, y, dx, dy))
                only.setPixel(x, y, qRgb(0, 0, 0));
    return only;
}

// Pixels within 40 of the colour (COLORREF) in every channel.
int PixelsNear(const QImage& image, COLORREF colour)
{
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            n += std::abs(qRed(px) - r) <= 40 && std::abs(qGreen(px) - g) <= 40 && std::abs(qBlue(px) - b) <= 40;
        }
    return n;
}

// Pixels whose channels differ by more than 24: anything not grey.
int ColouredPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            const int lo = std::min({qRed(px), qGreen(px), qBlue(px)});
            const int hi = std::max({qRed(px), qGreen(px), qBlue(px)});
            n += hi - lo > 24;
        }
    return n;
}

QString RunTool(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput()) + QStringLiteral("\n");
}

class ScorePrintTest : public ScoreWindowTest
{
protected:
    void SetUp() override
    {
        ScoreWindowTest::SetUp();
        if (!Started())
            return;
        ASSERT_TRUE(RegisterNotationFonts());
        m_props.RegisterBool(kPrintColours, false, false);
        m_props.GetRegistrar().Reset(m_props.GetSettingSet());
        m_props.RegisterDword(kVoiceColouring, false, 0);
        m_props.GetRegistrar().Reset(m_props.GetOptionSet());
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_FALSE(QStandardPaths::findExecutable("pdftoppm").isEmpty())
            << "poppler-utils are missing (tools/setup.sh installs them)";
    }
    void TearDown() override
    {
        if (Started())
            SetCommonDialogAnswerHook({});
        ScoreWindowTest::TearDown();
    }
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // The piano template with notes in its first bar, grown to three pages,
    // in a window.
    Window OpenThreePages()
    {
        Window w = OpenNew("IDR_ST_SYSTEM_PIANO", true);
        if (w.IsOpen()) {
            GrowToThreePages(*w.pDoc->GetScore());
            Refresh(w);
        }
        return w;
    }
    static void GrowToThreePages(CScore& score)
    {
        CSystemManager* pGrid = score.GetPart(0)->GetManager();
        for (int i = 0; i < 200 && score.GetPages().size() < 3; ++i) {
            pGrid->InsertSystemWithWidth(pGrid->GetSystemCount(), 4000, 1);
            score.UpdateAllLayouts();
            score.Repaginate(nullptr);
        }
    }
    static void Refresh(Window& w)
    {
        w.pDoc->UpdateAllViews(nullptr);
        QCoreApplication::processEvents();
    }

    // File > Print... on the view, the dialog answered with PDF output into
    // the file and the page range (0: all pages). The dialog's page range
    // comes back in the two counts.
    void Print(CBrevisto4View* pView, const QString& pdf, int nFrom = 0, int nTo = 0)
    {
        m_nDialogs = 0;
        SetCommonDialogAnswerHook([=, this](QDialog& dialog) {
            auto* pPrint = qobject_cast<QPrintDialog*>(&dialog);
            if (!pPrint)
                return int(QDialog::Rejected);
            ++m_nDialogs;
            m_nMin = pPrint->minPage();
            m_nMax = pPrint->maxPage();
            QPrinter* pPrinter = pPrint->printer();
            pPrinter->setOutputFormat(QPrinter::PdfFormat);
            pPrinter->setOutputFileName(pdf);
            if (nFrom > 0) {
                pPrinter->setPrintRange(QPrinter::PageRange);
                pPrinter->setFromTo(nFrom, nTo);
            }
            return int(QDialog::Accepted);
        });
        EXPECT_TRUE(RunScoreViewCommand(pView, kCmdFilePrint));
        SetCommonDialogAnswerHook({});
    }

    // The sheets of the PDF at 150 dpi, in colour.
    std::vector<QImage> Sheets(const QString& pdf, const QString& prefix)
    {
        std::vector<QImage> sheets;
        if (RunTool("pdftoppm", {"-r", "150", "-png", pdf, Path(prefix)}).isNull())
            return sheets;
        QDir dir(m_dir.path());
        for (const QString& name : dir.entryList({prefix + "-*.png"}, QDir::Files, QDir::Name))
            sheets.emplace_back(dir.filePath(name));
        return sheets;
    }

    // tools/scorepng's pages of the score at 150 pixels per inch of paper.
    std::vector<QImage> ScorePngPages(CScore& score, const QString& name)
    {
        std::vector<QImage> pages;
        const QString file = Path(name + ".enf");
        EnfStreamWriter writer(CString(file.toUtf8().constData()));
        if (!score.WriteEnf(writer) || !writer.SaveToFile())
            return pages;
        const double dZoom = kSheetDpi * 100.0 / 9144.0 * CScrollZoomView::GetZoomCalibration();
        const QString out = Path(name + "-png");
        if (RunTool(bv::test::BuildPath("tests/Score/Pagging/ScoreWindow/scorepng"),
                    {file, out, "--zoom", QString::number(dZoom, 'f', 4)})
                .isNull())
            return pages;
        for (int i = 1; QFile::exists(out + QString::asprintf("/page-%03d.png", i)); ++i)
            pages.emplace_back(out + QString::asprintf("/page-%03d.png", i));
        return pages;
    }

    // The screen's staff lines lie a whole number of pixels apart: at 150
    // pixels per inch a staff's lowest line lies up to this many pixels
    // above its place on paper.
    static int ScreenDrift(CBrevisto4Doc& doc)
    {
        ScoreEditingContext context(doc.GetScore(), doc.GetTransaction(), nullptr);
        context.SetZoom(kSheetDpi * 100.0 / 9144.0);
        if (!context.EnsureCursor())
            return 0;
        double dWorst = 0.0;
        ScoreDrawContext& draw = context.GetDrawContext();
        for (int p = 0; p < draw.GetPageCount(); ++p)
            for (const StaffGeometry& staff : draw.GetPageGeometry(p)->staves)
                dWorst = std::max(dWorst, (staff.lineSpacingExact - staff.lineSpacing) *
                                              ((staff.topPosition - staff.bottomPosition) / 2));
        return static_cast<int>(std::ceil(dWorst));
    }
    // The ink of both within two pixels across and two plus the screen's
    // drift down or up, both ways.
    static void ExpectSameInk(const QImage& sheet, const QImage& page, int nDrift)
    {
        EXPECT_GE(InkFoundIn(page, sheet, 2, 2 + nDrift), 0.97);
        EXPECT_GE(InkFoundIn(sheet, page, 2, 2 + nDrift), 0.97);
    }

    QTemporaryDir m_dir;
    int m_nDialogs = 0;
    int m_nMin = -1;
    int m_nMax = -1;
};

} // namespace

TEST_F(ScorePrintTest, EveryPageOfThePartPrintsOnASheetOfItsFormatWhereScorepngDrawsIt)
{
    if (!Started())
        return;
    Window w = OpenThreePages();
    ASSERT_TRUE(w.IsOpen());
    CScore* pScore = w.pDoc->GetScore();
    ASSERT_EQ(pScore->GetPages().size(), 3u);
    ASSERT_EQ(w.pScore->GetContext()->GetPageCountOfPart(), 3);
    const PageFormat format = pScore->GetPages().front()->GetFormat();
    const std::vector<QImage> withNotes = ScorePngPages(*pScore, "notes");
    ASSERT_EQ(withNotes.size(), 3u);
    // The same pages without the notes.
    std::unique_ptr<CBrevisto4Doc> pPlain = NewScore("IDR_ST_SYSTEM_PIANO");
    ASSERT_TRUE(pPlain && pPlain->GetScore());
    GrowToThreePages(*pPlain->GetScore());
    const std::vector<QImage> plain = ScorePngPages(*pPlain->GetScore(), "plain");
    ASSERT_EQ(plain.size(), 3u);

    // The notes selected, the current line and staff marked: on paper the
    // notes only.
    const std::vector<CNoteChunk*> notes = NoteChunks(*pScore);
    ASSERT_EQ(notes.size(), 4u);
    for (CNoteChunk* pNote : notes)
        pNote->GetStem()->Select();
    w.pScore->GetContext()->SetMarkCurrentLine(true);
    w.pScore->GetContext()->SetMarkCurrentRow(true);
    Refresh(w);

    const QString pdf = Path("score.pdf");
    Print(w.pScore, pdf);
    EXPECT_EQ(m_nDialogs, 1);
    EXPECT_EQ(m_nMin, 1);
    EXPECT_EQ(m_nMax, 3) << "the pages the status bar counts";

    const QString info = RunTool("pdfinfo", {"-f", "1", "-l", "9", pdf});
    ASSERT_FALSE(info.isEmpty());
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+3\\n"))) << info.toStdString();
    const double dWidthPt = format.width / 360.0 / 25.4 * 72.0;
    const double dHeightPt = format.height / 360.0 / 25.4 * 72.0;
    const QRegularExpression size("Page\\s+(\\d+) size:\\s+([0-9.]+) x ([0-9.]+) pts");
    int nSizes = 0;
    for (auto it = size.globalMatch(info); it.hasNext(); ++nSizes) {
        const QRegularExpressionMatch m = it.next();
        EXPECT_NEAR(m.captured(2).toDouble(), dWidthPt, 1.0) << "page " << m.captured(1).toStdString();
        EXPECT_NEAR(m.captured(3).toDouble(), dHeightPt, 1.0) << "page " << m.captured(1).toStdString();
    }
    EXPECT_EQ(nSizes, 3);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("/Subtype /Image")) << "vectors, no picture of the page";

    const std::vector<QImage> sheets = Sheets(pdf, "sheet");
    ASSERT_EQ(sheets.size(), 3u);
    const int nDrift = ScreenDrift(*w.pDoc);
    ASSERT_LE(nDrift, 4);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        const QImage& sheet = sheets[static_cast<std::size_t>(i)];
        const QImage& page = withNotes[static_cast<std::size_t>(i)];
        EXPECT_LE(std::abs(sheet.width() - page.width()), 2);
        EXPECT_LE(std::abs(sheet.height() - page.height()), 2);
        // Staff lines, heads, texts.
        ExpectSameInk(sheet, page, nDrift);
        EXPECT_EQ(ColouredPixels(sheet), 0) << "black: no selection colour, no coloured mark";
    }
    // The notes of page 1 (its ink that the page without them lacks) are on
    // the first sheet.
    const QImage notesInk = InkOnlyIn(withNotes[0], plain[0], 2, 2 + nDrift);
    EXPECT_GE(InkFoundIn(notesInk, sheets[0], 2, 2 + nDrift), 0.9);
}

TEST_F(ScorePrintTest, APageRangePrintsOnlyItsPages)
{
    if (!Started())
        return;
    Window w = OpenThreePages();
    ASSERT_TRUE(w.IsOpen());
    const std::vector<QImage> pages = ScorePngPages(*w.pDoc->GetScore(), "range");
    ASSERT_EQ(pages.size(), 3u);
    const QString pdf = Path("page2.pdf");
    Print(w.pScore, pdf, 2, 2);
    const std::vector<QImage> sheets = Sheets(pdf, "range");
    ASSERT_EQ(sheets.size(), 1u);
    const int nDrift = ScreenDrift(*w.pDoc);
    ExpectSameInk(sheets[0], pages[1], nDrift);
    EXPECT_LT(InkFoundIn(pages[0], sheets[0], 2, 2 + nDrift), 0.97) << "not page 1";
}

TEST_F(ScorePrintTest, WithPrintColoursAVoicePrintsInItsColourAndTheSelectionDoesNot)
{
    if (!Started())
        return;
    constexpr COLORREF kGreen = 0x00B000;
    m_props.RegisterDword(kVoice1Colour, false, kGreen);
    Window w = OpenNew("IDR_ST_SYSTEM_PIANO", true);
    ASSERT_TRUE(w.IsOpen());
    const std::vector<CNoteChunk*> notes = NoteChunks(*w.pDoc->GetScore());
    ASSERT_EQ(notes.size(), 4u);
    // Two of the four notes selected.
    notes[0]->GetStem()->Select();
    notes[1]->GetStem()->Select();
    m_props.SetSettingDword(kVoiceColouring, 1);
    struct Case
    {
        bool printColours;
        bool voiceInk;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.printColours);
        m_props.SetOptionBool(kPrintColours, c.printColours ? TRUE : FALSE);
        Refresh(w);
        const QString name = c.printColours ? "colours" : "black";
        Print(w.pScore, Path(name + ".pdf"), 1, 1);
        const std::vector<QImage> sheets = Sheets(Path(name + ".pdf"), name);
        ASSERT_EQ(sheets.size(), 1u);
        const COLORREF selected = w.pScore->GetContext()->GetDrawContext().GetColourRole(kColourSelected);
        // Four heads with their stems.
        if (c.voiceInk)
            EXPECT_GT(PixelsNear(sheets[0], kGreen), 100) << "the notes in voice 1's colour";
        else
            EXPECT_EQ(ColouredPixels(sheets[0]), 0) << "black without Print colors";
        EXPECT_EQ(PixelsNear(sheets[0], selected), 0) << "no selection colour";
    }
}

} // namespace scoreviewtest
