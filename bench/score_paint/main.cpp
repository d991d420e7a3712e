// Paints one generated dense page (three lines of four staves, 252 chords,
// a slur, a tie and a hairpin in every bar, lyrics under the lowest staff,
// a text block over every line, title and composer)
// into an image through the drawing context, at zoom "100 %" and "200 %",
// and prints the milliseconds per page and the fonts made per page.
// Usage: score_paint [passes [page.png]]
#include "UI/Drawing/ScoreDrawContext.h"
#include "UI/Fonts/NotationFont.h"

#include "GDI/DC.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace bv;

namespace {

constexpr int kLines = 3;
constexpr int kStaves = 4;
constexpr int kBars = 4;
constexpr int kChordsPerStaff = 21;
constexpr int kLineSpacing = 720;
constexpr int kPageWidth = 75600;
constexpr int kPageHeight = 106920;
constexpr int kMargin = 3600;
constexpr int kStaffGap = 5400;
constexpr int kLineGap = 7200;

// A text block of two lines over the first staff of every line.
const std::vector<std::u32string> kTextBlock = {U"Allegro moderato", U"dolce e cantabile"};

// Default, lyric, title and composer styles.
void FillTextStyles(TextStyleArray& styles)
{
    const struct
    {
        const char* name;
        int height;
    } kinds[] = {{"Default", -12}, {"Lyric", -10}, {" Title", -24}, {" Composer", -12}};
    for (const auto& kind : kinds) {
        tagETextStyle style{};
        std::snprintf(style.name, sizeof style.name, "%s", kind.name);
        // In a Windows font description a negative height asks for the character height, without
        // the internal leading.
        style.font.lfHeight = kind.height;
        style.font.lfWeight = 400;
        std::snprintf(style.font.lfFaceName, sizeof style.font.lfFaceName, "%s", "DejaVu Sans");
        styles.Add(style);
    }
}

// The context knows the page and each staff by the addresses of these members, so PaintPage must
// get the same object that Register got, and it must stay in place while the context is in use.
// Row index is line * kStaves + staff.
struct Layout
{
    int page = 0;
    int rows[kLines * kStaves] = {};
};

// Sets up the geometry once per zoom, before any timed pass: reset first, then the page, its
// staves from top to bottom, and the text spacing once all staves are known.
void Register(ScoreDrawContext& context, Layout& layout)
{
    context.ResetGeometry(4);
    context.RegisterPage(&layout.page, kPageWidth, kPageHeight, kMargin, kMargin, kMargin, kMargin, 3600, 1800,
                         false);
    for (int line = 0; line < kLines; ++line) {
        for (int staff = 0; staff < kStaves; ++staff) {
            const int above = staff == 0 ? (line == 0 ? 1800 : kLineGap) : kStaffGap / 2;
            context.RegisterStaff(staff + 1, &layout.rows[line * kStaves + staff], 2700, above, kLineSpacing,
                                  kStaffGap / 2, kStaves, staff > 0, false, staff == 0, staff == kStaves - 1, false,
                                  {}, 0x8008, 0x8000);
        }
    }
    context.ComputeTextSpacing();
}

// One pass over the page, as the page, line, row and chunk drawers call the
// routines.
void PaintPage(ScoreDrawContext& context, Layout& layout)
{
    context.DrawPage(&layout.page, false);
    context.DrawPageHeader(0, CString("Sonata in D"));
    context.DrawPageComposer(1800, CString("Anonymous"));
    // 75600 - 7200 - 2700 leaves 65700, so a bar is 16425 wide. The 2700 matches the value given
    // to RegisterStaff.
    const int usable = kPageWidth - 2 * kMargin - 2700;
    const int barWidth = usable / kBars;
    // Rounded up: (21 + 3) / 4 = 6, so the bars of a staff hold 6, 6, 6 and 3 chords.
    const int chordsPerBar = (kChordsPerStaff + kBars - 1) / kBars;
    for (int line = 0; line < kLines; ++line) {
        int* rows = &layout.rows[line * kStaves];
        context.PushObjectColors(kDrawFullColour, -1, 0);
        context.DrawBrace(&rows[0], &rows[1], true);
        context.DrawStaffBracket(&rows[0], &rows[kStaves - 1]);
        context.PopColors(1);
        for (int staff = 0; staff < kStaves; ++staff) {
            context.SetCurrentObject(&rows[staff]);
            // The origin saved here is moved bar by bar below and restored after the last bar;
            // each push of an origin or of colours in this function needs its matching pop.
            context.PushXOrigin();
            context.MoveToStaffX();
            context.PushObjectColors(kDrawFullColour, -1, 0);
            if (staff == 0)
                context.DrawTextChunk(600, 0x8800F << 8, kTextBlock, 0);
            int chord = 0;
            for (int bar = 0; bar < kBars; ++bar) {
                context.DrawStaffLines(5, 0x88000, 0, barWidth, false, false, false, false);
                int x = 600;
                if (bar == 0) {
                    context.DrawClef(staff < 2 ? 1 : 2, 200, staff < 2 ? 0x88002 : 0x88006, line > 0);
                    const int sharps[] = {0x88008, 0x88005, 0x88009};
                    context.DrawKeySignature(2200, 128, 0, nullptr, 3, sharps);
                    if (line == 0)
                        context.DrawTimeSignature(5000, 4, 4, false);
                    // The chords start after the signatures. Later lines keep the same start
                    // although they have no time signature, so the first bars line up.
                    x = 6500;
                }
                // Room for six chords with 600 left at the end: 9325 / 6 = 1554 in the first bar,
                // 15225 / 6 = 2537 in the others.
                const int step = (barWidth - x - 600) / chordsPerBar;
                // chord runs on across the bars of the staff while i restarts, so the patterns
                // below vary from bar to bar; the second test ends the last bar after three
                // chords.
                for (int i = 0; i < chordsPerBar && chord < kChordsPerStaff; ++i, ++chord, x += step) {
                    // low varies from 0x87FFD to 0x88005 and high lies 2 to 4 above it. Chord 1 of
                    // staff 0 gives low 0x88002 and high 0x88005.
                    const int low = 0x87FFD + (chord * 5 + staff) % 9;
                    const int high = low + 2 + chord % 3;
                    const int positions[] = {low, low + 2, high};
                    const int voice = chord % 2;
                    context.PushObjectColors(chord % 7 == 0 ? 0 : kDrawFullColour, voice, 0);
                    if (chord % 4 == 0)
                        context.DrawAccidental(x - 400, low, chord % 8 == 0 ? 128 : 32);
                    for (int p : positions)
                        context.DrawNoteHead(x, 4 + chord % 3, p, 1, 0);
                    // The last two values are the outer staff lines, which sit on even positions;
                    // chords reaching past them exercise the ledger lines.
                    context.DrawLedgerLines(x, low, high, low, high, 0, 0x88000, 0x88008);
                    const int kind = 4 + chord % 3;
                    context.DrawStem(x, kind, low, high, 7 * 256, 0, chord % 11 == 0 ? 2 : 0);
                    if (chord % 5 == 0) {
                        // Setting the lowest bit moves a dot from a line to the space above and
                        // leaves one already in a space alone: 0x88002 becomes 0x88003.
                        const int dotted[] = {low | 1, high | 1};
                        context.DrawDots(x + 500, 1, 2, dotted);
                    }
                    if (chord % 6 == 3) {
                        const signed char articulation[15] = {-1, 0, 0, 0, 1};
                        context.DrawArticulations(x, high + 2, low - 2, articulation, 0);
                    }
                    // Kind 5 and an even index meet at chords 4, 10 and 16. The beam runs to the
                    // next chord, so the bar must have room for one. Its height, (high + 7) << 8,
                    // agrees with the 7 * 256 given to DrawStem: vertical values here count 256 to
                    // a position.
                    if (kind == 5 && chord % 2 == 0 && i + 1 < chordsPerBar)
                        context.DrawBeams(1, step, 0, x, x, x + step, (high + 7) << 8, false, false);
                    if (staff == kStaves - 1) {
                        // A syllable under every chord of the lowest staff; the last of a word held.
                        static const char* const kSyllables[] = {"Al", "le", "lu", "ja", "Glo", "ri", "a"};
                        context.DrawLyric(x, 0x87FF8 << 8, 0, 0, CString(kSyllables[chord % 7]));
                        // The seventh syllable falls on chords 6, 13 and 20; its line stops 400
                        // short of the next chord's place.
                        if (chord % 7 == 6 && i + 1 < chordsPerBar)
                            context.DrawLyricFill(x + 400, x + step - 400, 0x87FF8 << 8, 0, 0, CString("_"), false);
                    }
                    context.PopColors(1);
                }
                if (chord % 9 == 1)
                    context.DrawRest(x - step / 2, 4, 0x88004);
                // A slur over the bar's chords, a tie below its first two and a
                // hairpin under the staff.
                const int first = bar == 0 ? 6500 : 600;
                // After the loop x is one step past the last chord, so x - step is that chord. In
                // the first bar x ends at 15824 and the slur runs from 6500 to 14270.
                const POINT slur[4] = {{first, 0x8800C << 8},
                                       {first + step, 0x8800F << 8},
                                       {x - 2 * step, 0x8800F << 8},
                                       {x - step, 0x8800C << 8}};
                const POINT tie[4] = {{first + 200, 0x87FFC << 8},
                                      {first + step / 3, 0x87FFA << 8},
                                      {first + step * 2 / 3, 0x87FFA << 8},
                                      {first + step - 200, 0x87FFC << 8}};
                context.PushObjectColors(kDrawFullColour | kDrawSlurColour, -1, 0);
                context.DrawArc(slur, 0, barWidth);
                context.PopColors(1);
                context.PushObjectColors(kDrawFullColour, -1, 0);
                context.DrawArc(tie, 0, barWidth);
                // Alternate bars flip the direction flag. The added 128 is half a position.
                context.DrawHairpin(first, 0, barWidth, x - step, bar % 2 == 0, (0x87FF7 << 8) + 128,
                                    (0x87FF5 << 8) + 128);
                context.PopColors(1);
                context.PushXOrigin();
                // Moves to the right edge of the bar for the barline and the number, which is that
                // of the bar to come: the first bar of the page prints 2. The pop undoes this
                // move, so the origin is then advanced again for the next bar.
                context.SetXOrigin(context.GetXOrigin() + barWidth);
                if (staff == 0) {
                    context.DrawBarline(bar == kBars - 1 ? 3 : 1, false, bar == kBars - 1);
                    context.DrawMeasureNumber(line * kBars + bar + 2);
                }
                context.PopXOrigin();
                context.SetXOrigin(context.GetXOrigin() + barWidth);
            }
            context.PopColors(1);
            context.PopXOrigin();
        }
    }
}

struct Figures
{
    double bestMs;
    double medianMs;
    double fontsPerPage;
};

// Needs at least one pass, since it reads the front of the times and divides by passes; main sees
// to that. One context serves all passes, so fonts it makes only once are averaged over them.
Figures Measure(double zoom, int passes, const char* savePath)
{
    TextStyleArray styles;
    FillTextStyles(styles);
    ScoreDrawContext context(&styles);
    context.SetScale(zoom);
    Layout layout;
    Register(context, layout);
    // Read after the scale and the page are set, because the image is sized from it.
    const CRect page = context.GetPageRect(0);
    QImage image(page.right + 20, page.bottom + 20, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    long fonts = 0;
    for (int pass = 0; pass < passes; ++pass) {
        image.fill(Qt::lightGray);
        CDC dc;
        dc.Attach(new QPainter(&image));
        // The context's count keeps running, so each pass adds only the difference.
        const long before = context.GetFontsMade();
        QElapsedTimer timer;
        timer.start();
        // The timer covers attaching, painting and ending the painter, but not clearing the image
        // or creating the painter.
        context.Attach(&dc, false, false);
        PaintPage(context, layout);
        context.Detach();
        // Detach hands back the painter made above, which is deleted here, after the context has
        // let go of the device context.
        delete dc.Detach(); // the painter finishes its work here
        times.push_back(timer.nsecsElapsed() / 1.0e6);
        fonts += context.GetFontsMade() - before;
    }
    if (savePath != nullptr)
        image.save(QString::fromLocal8Bit(savePath));
    // Sorting puts the best time first; for an even count the median is the upper middle one, so
    // 40 passes use the 21st.
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2], static_cast<double>(fonts) / passes};
}

} // namespace

int main(int argc, char** argv)
{
    // Qt reads this variable while the application object is built, so it must be set before that.
    // A platform chosen by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (!RegisterNotationFonts()) {
        std::fprintf(stderr, "score_paint: the notation font could not be loaded\n");
        return 1;
    }
    // Arguments: the number of passes, and a path to save the "100 %" page to.
    const int passes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    const char* savePath = argc > 2 ? argv[2] : nullptr;
    std::printf("score_paint: one page, %d staves in %d lines, %d chords, %d passes\n", kLines * kStaves, kLines,
                kLines * kStaves * kChordsPerStaff, passes);
    const struct
    {
        const char* name;
        double zoom;
    } zooms[] = {{"100 %", 1.10995}, {"200 %", 2.2199}};
    for (const auto& z : zooms) {
        // Only the smaller zoom gets the path, so the second run does not overwrite the saved
        // page.
        const Figures f = Measure(z.zoom, passes, z.zoom < 2 ? savePath : nullptr);
        std::printf("zoom %-6s (%.5f): %.2f ms per page (median %.2f), %.1f fonts made per page\n", z.name, z.zoom,
                    f.bestMs, f.medianMs, f.fontsPerPage);
    }
    // Printed for comparison only; the exit code does not depend on the times.
    std::printf("target: one page at 100 %% within 8 ms on one core\n");
    return 0;
}
