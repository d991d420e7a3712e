// Draws the five sample score pages that ship next to the program: one-page
// scores at 300 dpi on A4, bilevel, written as uncompressed TIFF.
//   bv_sample_pages <font.ttf> <output folder>
// The output is the same on every run.
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// ---- Music -------------------------------------------------------------------

// Staff step: 0 is the bottom line, 1 the space above it, 8 the top line.
struct Note
{
    int dur = 4;          // 1 whole, 2 half, 4 quarter, 8 eighth, 16 sixteenth
    bool rest = false;
    bool dotted = false;
    std::vector<int> steps; // chord, bottom first (one entry for a single note)
    int accidental = 0;   // 1 sharp, -1 flat, 2 natural (on the lowest head)
    bool fermata = false;
    QString chord;        // chord name above the staff
};

struct Measure
{
    std::vector<Note> staff[2];
};

enum Clef { Treble, Bass, TrebleOctava };

struct Piece
{
    QString fileName;
    QString title;
    QString subtitle;
    QString composer;
    QString tempo;
    int staves = 1;
    Clef clefs[2] = {Treble, Bass};
    int keyFifths = 0;     // sharps above 0, flats below
    int timeNum = 4;
    int timeDen = 4;
    bool commonTime = false;
    bool cutTime = false;
    int measuresPerSystem = 4;
    std::vector<Measure> measures;
};

// A small deterministic generator (the standard distributions differ between
// libraries).
struct Rng
{
    std::uint32_t state;
    explicit Rng(std::uint32_t seed) : state(seed) {}
    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

// Steps of a scale's degrees relative to the tonic step on the staff.
int clampStep(int s, int lo, int hi)
{
    while (s < lo)
        s += 7;
    while (s > hi)
        s -= 7;
    return s;
}

// A melodic line: stepwise motion with the occasional leap, kept in range.
int nextMelodyStep(Rng& rng, int current, int lo, int hi)
{
    static const int moves[] = {-1, 1, -1, 1, -2, 2, 0, -1, 1, 3, -3, 4};
    int s = current + moves[rng.below(12)];
    if (s < lo)
        s = lo + 1;
    if (s > hi)
        s = hi - 1;
    return s;
}

Note single(int dur, int step, bool dotted = false)
{
    Note n;
    n.dur = dur;
    n.dotted = dotted;
    n.steps = {step};
    return n;
}

Note chord(int dur, std::vector<int> steps, bool dotted = false)
{
    Note n;
    n.dur = dur;
    n.dotted = dotted;
    n.steps = std::move(steps);
    return n;
}

Note rest(int dur, bool dotted = false)
{
    Note n;
    n.dur = dur;
    n.rest = true;
    n.dotted = dotted;
    return n;
}

// Chorale: four-part hymn in F major, 4/4, quarter-note chords on a grand
// staff, phrase ends with fermatas.
Piece makeChorale()
{
    Piece p;
    p.fileName = "Chorale.tif";
    p.title = "Chorale";
    p.subtitle = "Four-part setting";
    p.composer = "Sample score";
    p.staves = 2;
    p.keyFifths = -1;
    p.commonTime = true;
    p.measuresPerSystem = 4;
    Rng rng(1723);
    int soprano = 4; // A4 on the treble staff (F major third)
    for (int m = 0; m < 20; ++m) {
        Measure meas;
        const bool phraseEnd = m % 4 == 3;
        const int beats = phraseEnd ? 2 : 4;
        for (int b = 0; b < beats; ++b) {
            soprano = nextMelodyStep(rng, soprano, 2, 9);
            const int alto = soprano - 2 - rng.below(2);
            const int bass = clampStep(soprano - 9 + rng.below(3), 0, 6);
            const int tenor = clampStep(bass + 4, 4, 9);
            Note upper = chord(phraseEnd && b == 1 ? 2 : 4, {alto, soprano});
            Note lower = chord(phraseEnd && b == 1 ? 2 : 4, {bass, tenor});
            if (phraseEnd && b == 1)
                upper.fermata = true;
            if (m == 6 && b == 2)
                upper.accidental = 2;
            meas.staff[0].push_back(upper);
            meas.staff[1].push_back(lower);
            if (phraseEnd && b == 1)
                break;
        }
        if (phraseEnd) {
            // a quarter on beat 1 and a half with fermata make three beats;
            // fill the fourth beat with a quarter rest
            meas.staff[0].push_back(rest(4));
            meas.staff[1].push_back(rest(4));
        }
        p.measures.push_back(meas);
    }
    return p;
}

// Fandango: a lively 3/4 dance in D minor, eighth pairs with accented
// quarters, single staff.
Piece makeFandango()
{
    Piece p;
    p.fileName = "Fandango.tif";
    p.title = "Fandango";
    p.subtitle = "Danza";
    p.composer = "Sample score";
    p.tempo = "Allegro vivace";
    p.keyFifths = -1;
    p.timeNum = 3;
    p.timeDen = 4;
    p.measuresPerSystem = 5;
    Rng rng(3581);
    int step = 5;
    for (int m = 0; m < 40; ++m) {
        Measure meas;
        const int pattern = m % 8 == 7 ? 3 : rng.below(3);
        if (pattern == 0) { // 8 8 8 8 4
            for (int i = 0; i < 4; ++i) {
                step = nextMelodyStep(rng, step, 1, 10);
                Note n = single(8, step);
                if (i == 0 && rng.below(3) == 0)
                    n.accidental = 1; // the raised leading note
                meas.staff[0].push_back(n);
            }
            meas.staff[0].push_back(single(4, step));
        } else if (pattern == 1) { // 4 8 8 8 8
            meas.staff[0].push_back(single(4, step));
            for (int i = 0; i < 4; ++i) {
                step = nextMelodyStep(rng, step, 1, 10);
                meas.staff[0].push_back(single(8, step));
            }
        } else if (pattern == 2) { // 4. 8 4
            meas.staff[0].push_back(single(4, step, true));
            step = nextMelodyStep(rng, step, 1, 10);
            meas.staff[0].push_back(single(8, step));
            meas.staff[0].push_back(chord(4, {step - 2, step}));
        } else { // 2. at phrase end
            meas.staff[0].push_back(single(2, 3, true));
            step = 5;
        }
        p.measures.push_back(meas);
    }
    return p;
}

// Harvel: a pastoral in D major, 6/8, dotted rhythms beamed in threes.
Piece makeHarvel()
{
    Piece p;
    p.fileName = "Harvel.tif";
    p.title = "Harvel";
    p.subtitle = "Pastorale";
    p.composer = "Sample score";
    p.tempo = "Andantino";
    p.keyFifths = 2;
    p.timeNum = 6;
    p.timeDen = 8;
    p.measuresPerSystem = 4;
    Rng rng(9127);
    int step = 6;
    for (int m = 0; m < 36; ++m) {
        Measure meas;
        for (int half = 0; half < 2; ++half) {
            const int pattern = (m % 4 == 3 && half == 1) ? 3 : rng.below(3);
            if (pattern == 0) { // three eighths
                for (int i = 0; i < 3; ++i) {
                    step = nextMelodyStep(rng, step, 0, 10);
                    meas.staff[0].push_back(single(8, step));
                }
            } else if (pattern == 1) { // quarter + eighth
                step = nextMelodyStep(rng, step, 0, 10);
                meas.staff[0].push_back(single(4, step));
                step = nextMelodyStep(rng, step, 0, 10);
                meas.staff[0].push_back(single(8, step));
            } else if (pattern == 2) { // dotted eighth, sixteenth, eighth
                step = nextMelodyStep(rng, step, 0, 10);
                meas.staff[0].push_back(single(8, step, true));
                step = nextMelodyStep(rng, step, 0, 10);
                meas.staff[0].push_back(single(16, step));
                step = nextMelodyStep(rng, step, 0, 10);
                meas.staff[0].push_back(single(8, step));
            } else { // dotted quarter
                meas.staff[0].push_back(single(4, 2, true));
            }
        }
        p.measures.push_back(meas);
    }
    return p;
}

// Guitar: an arpeggio study in E minor, 4/4, treble clef an octave down,
// bass notes under broken chords, chord names above.
Piece makeGuitar()
{
    Piece p;
    p.fileName = "Guitar.tif";
    p.title = "Study in E minor";
    p.subtitle = "for guitar";
    p.composer = "Sample score";
    p.tempo = "Moderato";
    p.clefs[0] = TrebleOctava;
    p.keyFifths = 1;
    p.commonTime = true;
    p.measuresPerSystem = 3;
    // chord: name, bass step, three upper steps (treble clef, sounding an octave lower)
    struct Shape { const char* name; int bass; int a, b, c; };
    static const Shape shapes[] = {
        {"Em", -3, 2, 4, 7}, {"Am", 0, 4, 7, 9}, {"B7", 1, 3, 5, 8}, {"Em", -3, 4, 7, 9},
        {"C", -1, 4, 6, 9}, {"Am", 0, 2, 4, 7}, {"D", -2, 3, 5, 8}, {"G", -4, 2, 5, 7},
        {"Em", -3, 2, 4, 7}, {"C", -1, 3, 6, 8}, {"B7", 1, 3, 5, 8}, {"Em", -3, 2, 4, 7},
    };
    for (int m = 0; m < 27; ++m) {
        // the study ends on its tonic
        const Shape& s = m == 26 ? shapes[0] : shapes[m % 12];
        Measure meas;
        if (m == 26) {
            Note end = chord(1, {s.bass, s.a, s.b, s.c});
            end.chord = s.name;
            end.fermata = true;
            meas.staff[0].push_back(end);
        } else {
            for (int half = 0; half < 2; ++half) {
                const int order[4][4] = {{s.bass, s.a, s.b, s.c}, {s.bass, s.b, s.c, s.b},
                                         {s.bass, s.c, s.b, s.a}, {s.bass, s.a, s.c, s.b}};
                const int* o = order[(m + half) % 4];
                for (int i = 0; i < 4; ++i) {
                    Note n = single(8, o[i]);
                    if (i == 0 && half == 0)
                        n.chord = s.name;
                    if (s.name[0] == 'B' && o[i] == 3)
                        n.accidental = 1; // D sharp of B7
                    meas.staff[0].push_back(n);
                }
            }
        }
        p.measures.push_back(meas);
    }
    return p;
}

// Vellum: a slow piano piece in E flat major, cut time, melody with chords
// over a walking bass.
Piece makeVellum()
{
    Piece p;
    p.fileName = "Vellum.tif";
    p.title = "Vellum";
    p.subtitle = "Song without words";
    p.composer = "Sample score";
    p.tempo = "Lento cantabile";
    p.staves = 2;
    p.keyFifths = -3;
    p.cutTime = true;
    p.measuresPerSystem = 4;
    Rng rng(4409);
    int melody = 6;
    int bass = 3;
    for (int m = 0; m < 28; ++m) {
        Measure meas;
        if (m % 7 == 6) {
            meas.staff[0].push_back(chord(1, {melody - 4, melody - 2, melody}));
            meas.staff[1].push_back(chord(1, {1, 5}));
        } else {
            const int rhythm = rng.below(3);
            if (rhythm == 0) {
                melody = nextMelodyStep(rng, melody, 2, 11);
                meas.staff[0].push_back(chord(2, {melody - 3, melody}));
                melody = nextMelodyStep(rng, melody, 2, 11);
                meas.staff[0].push_back(single(2, melody));
            } else if (rhythm == 1) {
                for (int i = 0; i < 4; ++i) {
                    melody = nextMelodyStep(rng, melody, 2, 11);
                    meas.staff[0].push_back(single(4, melody));
                }
            } else {
                melody = nextMelodyStep(rng, melody, 2, 11);
                meas.staff[0].push_back(single(2, melody, true));
                melody = nextMelodyStep(rng, melody, 2, 11);
                meas.staff[0].push_back(single(4, melody));
            }
            for (int i = 0; i < 4; ++i) {
                bass = nextMelodyStep(rng, bass, -1, 7);
                meas.staff[1].push_back(single(4, bass));
            }
            if (m % 7 == 2)
                meas.staff[1][0].accidental = 2;
        }
        p.measures.push_back(meas);
    }
    return p;
}

// ---- Engraving ---------------------------------------------------------------

constexpr int kPageWidth = 2480;  // A4 at 300 dpi
constexpr int kPageHeight = 3508;
constexpr double kSpace = 20.0;   // staff space in pixels
constexpr double kMarginLeft = 236;
constexpr double kMarginRight = 236;
constexpr double kLine = 2.0;     // staff line thickness

class Engraver
{
public:
    Engraver(QPainter& painter, const QString& family) : m_p(painter)
    {
        m_music = QFont(family);
        m_music.setPixelSize(static_cast<int>(std::lround(kSpace * 440.0 / 75.0)));
        m_music.setStyleStrategy(QFont::NoFontMerging);
        m_music.setHintingPreference(QFont::PreferNoHinting);
    }

    void drawPage(const Piece& piece)
    {
        QFont title(QStringLiteral("DejaVu Serif"));
        title.setPixelSize(84);
        title.setBold(true);
        m_p.setFont(title);
        m_p.setPen(Qt::black);
        m_p.drawText(QRectF(0, 150, kPageWidth, 110), Qt::AlignHCenter | Qt::AlignVCenter, piece.title);
        QFont sub(QStringLiteral("DejaVu Serif"));
        sub.setPixelSize(48);
        sub.setItalic(true);
        m_p.setFont(sub);
        m_p.drawText(QRectF(0, 265, kPageWidth, 70), Qt::AlignHCenter | Qt::AlignVCenter, piece.subtitle);
        QFont small(QStringLiteral("DejaVu Serif"));
        small.setPixelSize(40);
        m_p.setFont(small);
        m_p.drawText(QRectF(kMarginLeft, 350, kPageWidth - kMarginLeft - kMarginRight, 60),
                     Qt::AlignRight | Qt::AlignVCenter, piece.composer);
        if (!piece.tempo.isEmpty()) {
            QFont tempo(QStringLiteral("DejaVu Serif"));
            tempo.setPixelSize(42);
            tempo.setBold(true);
            m_p.setFont(tempo);
            m_p.drawText(QRectF(kMarginLeft, 410, 1200, 60), Qt::AlignLeft | Qt::AlignVCenter, piece.tempo);
        }

        const double systemGap = piece.staves == 2 ? 15 * kSpace : 11 * kSpace;
        const double staffGap = 10 * kSpace; // top line to top line of a grand staff
        double top = 520;
        const int count = static_cast<int>(piece.measures.size());
        for (int first = 0; first < count; first += piece.measuresPerSystem) {
            const int last = std::min(count, first + piece.measuresPerSystem);
            drawSystem(piece, first, last, top, staffGap, first == 0, last == count);
            top += (piece.staves == 2 ? staffGap : 0) + 8 * kSpace + systemGap - 4 * kSpace;
            if (top + (piece.staves == 2 ? staffGap : 0) + 4 * kSpace > kPageHeight - 200)
                break;
        }
    }

private:
    // y of a staff step on a staff whose top line is at topY.
    static double stepY(double topY, int step) { return topY + 4 * kSpace - step * kSpace / 2; }

    void glyph(double x, double y, int code)
    {
        m_p.setFont(m_music);
        m_p.drawText(QPointF(x, y), QString(QChar(0xF000 + code)));
    }

    double glyphWidth(int code)
    {
        m_p.setFont(m_music);
        return m_p.fontMetrics().horizontalAdvance(QString(QChar(0xF000 + code)));
    }

    void drawStaffLines(double x0, double x1, double topY)
    {
        for (int l = 0; l < 5; ++l)
            m_p.fillRect(QRectF(x0, topY + l * kSpace - kLine / 2, x1 - x0, kLine), Qt::black);
    }

    // Returns the x after the clef, key and (optionally) time signature.
    double drawStaffStart(const Piece& piece, Clef clef, double x, double topY, bool withTime)
    {
        x += 0.8 * kSpace;
        const double bottom = topY + 4 * kSpace;
        switch (clef) {
        case Treble:
        case TrebleOctava:
            glyph(x, bottom - kSpace, 0x6F);
            if (clef == TrebleOctava) {
                QFont f(QStringLiteral("DejaVu Serif"));
                f.setPixelSize(static_cast<int>(kSpace * 1.3));
                f.setItalic(true);
                m_p.setFont(f);
                m_p.drawText(QPointF(x + 0.9 * kSpace, bottom + 3.4 * kSpace), QStringLiteral("8"));
            }
            break;
        case Bass:
            glyph(x, bottom - 3 * kSpace, 0x70);
            break;
        }
        x += 3.6 * kSpace;

        // key signature
        static const int sharpSteps[2][7] = {{8, 5, 9, 6, 3, 7, 4}, {6, 3, 7, 4, 1, 5, 2}};
        static const int flatSteps[2][7] = {{4, 7, 3, 6, 2, 5, 1}, {2, 5, 1, 4, 0, 3, -1}};
        const int row = clef == Bass ? 1 : 0;
        const int n = std::abs(piece.keyFifths);
        for (int i = 0; i < n; ++i) {
            const int step = piece.keyFifths > 0 ? sharpSteps[row][i] : flatSteps[row][i];
            glyph(x, stepY(topY, step), piece.keyFifths > 0 ? 0x72 : 0x74);
            x += 1.1 * kSpace;
        }
        x += 0.6 * kSpace;

        if (withTime) {
            if (piece.commonTime || piece.cutTime) {
                glyph(x, topY + 3 * kSpace, piece.commonTime ? 0x6A : 0x6B);
                x += 2.4 * kSpace;
            } else {
                glyph(x, topY + 2 * kSpace, 0x30 + piece.timeNum);
                glyph(x, topY + 4 * kSpace, 0x30 + piece.timeDen);
                x += 2.4 * kSpace;
            }
        }
        return x + 0.8 * kSpace;
    }

    void drawSystem(const Piece& piece, int first, int last, double topY, double staffGap, bool firstSystem,
                    bool lastSystem)
    {
        const double x0 = kMarginLeft + (firstSystem ? 3 * kSpace : 0);
        const double x1 = kPageWidth - kMarginRight;
        const double tops[2] = {topY, topY + staffGap};
        for (int s = 0; s < piece.staves; ++s)
            drawStaffLines(x0, x1, tops[s]);
        // system start line and brace/bracket for grand staff
        const double sysBottom = tops[piece.staves - 1] + 4 * kSpace;
        m_p.fillRect(QRectF(x0 - kLine / 2, topY, kLine * 1.2, sysBottom - topY), Qt::black);
        if (piece.staves == 2)
            drawBrace(x0 - 0.6 * kSpace, topY, sysBottom);

        double start = 0;
        for (int s = 0; s < piece.staves; ++s)
            start = std::max(start, drawStaffStart(piece, piece.clefs[s], x0, tops[s], firstSystem));

        // measure widths proportional to the number of events (at least 3)
        std::vector<double> weights;
        double total = 0;
        for (int m = first; m < last; ++m) {
            size_t events = 0;
            for (int s = 0; s < piece.staves; ++s)
                events = std::max(events, piece.measures[m].staff[s].size());
            const double w = 1.5 + static_cast<double>(std::max<size_t>(events, 2));
            weights.push_back(w);
            total += w;
        }
        // the last system of the page may hold fewer measures: keep the same density
        const double room = x1 - start;
        const double unit = (last - first < piece.measuresPerSystem && !firstSystem)
                                ? room / (total * piece.measuresPerSystem / (last - first))
                                : room / total;
        double x = start;
        for (int m = first; m < last; ++m) {
            const double width = weights[m - first] * unit;
            for (int s = 0; s < piece.staves; ++s)
                drawMeasure(piece.measures[m].staff[s], x, width, tops[s]);
            x += width;
            const bool finalBar = lastSystem && m == last - 1;
            if (finalBar) {
                m_p.fillRect(QRectF(x - 0.75 * kSpace, topY, kLine * 1.2, sysBottom - topY), Qt::black);
                m_p.fillRect(QRectF(x - 0.4 * kSpace, topY, 0.4 * kSpace, sysBottom - topY), Qt::black);
            } else {
                m_p.fillRect(QRectF(x - kLine / 2, topY, kLine * 1.2, sysBottom - topY), Qt::black);
            }
        }
        // staves of a shorter last system end where its measures end
        if (x < x1 - 1) {
            m_p.fillRect(QRectF(x + kLine, topY - kSpace, x1 - x + kSpace, sysBottom - topY + 2 * kSpace), Qt::white);
        }
    }

    void drawBrace(double x, double top, double bottom)
    {
        QPainterPath path;
        const double mid = (top + bottom) / 2;
        const double w = 0.9 * kSpace;
        path.moveTo(x, top);
        path.cubicTo(x - w, top + (mid - top) * 0.3, x, mid - (mid - top) * 0.3, x - w, mid);
        path.cubicTo(x, mid + (bottom - mid) * 0.3, x - w, bottom - (bottom - mid) * 0.3, x, bottom);
        path.cubicTo(x - w * 1.5, bottom - (bottom - mid) * 0.3, x - w * 0.5, mid + (bottom - mid) * 0.3, x - w * 1.2, mid);
        path.cubicTo(x - w * 0.5, mid - (mid - top) * 0.3, x - w * 1.5, top + (mid - top) * 0.3, x, top);
        m_p.fillPath(path, Qt::black);
    }

    struct Placed
    {
        double x;
        const Note* note;
    };

    void drawMeasure(const std::vector<Note>& notes, double x, double width, double topY)
    {
        if (notes.empty())
            return;
        const double step = width / (static_cast<double>(notes.size()) + 0.6);
        std::vector<Placed> placed;
        for (size_t i = 0; i < notes.size(); ++i)
            placed.push_back({x + step * (0.8 + static_cast<double>(i)), &notes[i]});

        // beam groups: consecutive beamable notes (eighths and shorter) up to a beat of 4 eighths
        size_t i = 0;
        while (i < placed.size()) {
            const Note& n = *placed[i].note;
            if (!n.rest && n.dur >= 8) {
                size_t j = i;
                int eighths = 0;
                while (j < placed.size() && !placed[j].note->rest && placed[j].note->dur >= 8 && eighths < 4) {
                    eighths += placed[j].note->dur == 8 ? (placed[j].note->dotted ? 2 : 1) : 1;
                    ++j;
                }
                if (j - i >= 2) {
                    drawBeamGroup(placed, i, j, topY);
                    i = j;
                    continue;
                }
            }
            drawEvent(placed[i], topY, true);
            ++i;
        }
    }

    // Heads, accidentals, dots, ledger lines and articulations of one event;
    // stem and flag when it stands alone.
    void drawEvent(const Placed& pl, double topY, bool withStem, double stemEndY = 0, bool stemUpForced = false,
                   bool useForced = false)
    {
        const Note& n = *pl.note;
        if (n.rest) {
            drawRest(pl.x, n, topY);
            return;
        }
        const int headCode = n.dur == 1 ? 0x44 : n.dur == 2 ? 0x4F : 0x4D;
        const double headW = glyphWidth(headCode);
        const int lo = n.steps.front();
        const int hi = n.steps.back();
        const bool up = useForced ? stemUpForced : (lo + hi) / 2.0 < 4;

        // ledger lines
        for (int s = -2; s >= lo; s -= 2)
            m_p.fillRect(QRectF(pl.x - 0.4 * kSpace, stepY(topY, s) - kLine / 2, headW + 0.8 * kSpace, kLine), Qt::black);
        for (int s = 10; s <= hi; s += 2)
            m_p.fillRect(QRectF(pl.x - 0.4 * kSpace, stepY(topY, s) - kLine / 2, headW + 0.8 * kSpace, kLine), Qt::black);

        for (size_t k = 0; k < n.steps.size(); ++k) {
            double hx = pl.x;
            // a second: put the upper head on the other side of the stem
            if (k > 0 && n.steps[k] - n.steps[k - 1] == 1)
                hx += up ? headW - 1 : -(headW - 1);
            glyph(hx, stepY(topY, n.steps[k]) + kSpace / 2, headCode);
            if (n.dotted) {
                const int dotStep = n.steps[k] % 2 == 0 ? n.steps[k] + 1 : n.steps[k];
                glyph(pl.x + headW + 0.35 * kSpace, stepY(topY, dotStep) + kSpace / 3, 0x42);
            }
        }
        if (n.accidental) {
            const int code = n.accidental == 1 ? 0x72 : n.accidental == -1 ? 0x74 : 0x76;
            glyph(pl.x - glyphWidth(code) - 0.3 * kSpace, stepY(topY, lo), code);
        }
        if (n.fermata)
            glyph(pl.x, topY - 1.6 * kSpace, 0x7C);
        if (!n.chord.isEmpty()) {
            QFont f(QStringLiteral("DejaVu Sans"));
            f.setPixelSize(static_cast<int>(kSpace * 1.8));
            f.setBold(true);
            m_p.setFont(f);
            m_p.drawText(QPointF(pl.x - 0.2 * kSpace, topY - 2.6 * kSpace), n.chord);
        }

        if (n.dur == 1)
            return;
        const double stemX = up ? pl.x + headW - kLine * 0.75 : pl.x + kLine * 0.25;
        double y0 = up ? stepY(topY, lo) : stepY(topY, hi);
        double y1;
        if (withStem) {
            y1 = up ? stepY(topY, hi) - 3.5 * kSpace : stepY(topY, lo) + 3.5 * kSpace;
            // stems reach the middle line for notes far from the staff
            if (up && y1 > stepY(topY, 4))
                y1 = stepY(topY, 4);
            if (!up && y1 < stepY(topY, 4))
                y1 = stepY(topY, 4);
        } else {
            y1 = stemEndY;
        }
        m_p.fillRect(QRectF(stemX - 0.06 * kSpace, std::min(y0, y1), 0.12 * kSpace + 0.5, std::fabs(y1 - y0)), Qt::black);
        if (withStem && n.dur >= 8) {
            const int flags = n.dur == 8 ? 0 : n.dur == 16 ? 1 : 2;
            if (up)
                glyph(stemX - 0.06 * kSpace, y1 + 3 * kSpace, 0x46 + flags);
            else
                glyph(stemX - 0.06 * kSpace, y1 - 0.5 * kSpace, 0x54 + flags);
        }
    }

    void drawBeamGroup(const std::vector<Placed>& placed, size_t from, size_t to, double topY)
    {
        // direction from the average position
        double sum = 0;
        int lo = 100, hi = -100;
        for (size_t k = from; k < to; ++k) {
            const Note& n = *placed[k].note;
            sum += (n.steps.front() + n.steps.back()) / 2.0;
            lo = std::min(lo, n.steps.front());
            hi = std::max(hi, n.steps.back());
        }
        const bool up = sum / static_cast<double>(to - from) < 4;
        const double headW = glyphWidth(0x4D);
        auto stemX = [&](size_t k) { return up ? placed[k].x + headW - kLine * 0.75 : placed[k].x + kLine * 0.25; };
        // a gently sloped beam: ends follow the first and last notes, limited to one space
        const Note& first = *placed[from].note;
        const Note& last = *placed[to - 1].note;
        double yFirst = up ? stepY(topY, first.steps.back()) - 3.5 * kSpace : stepY(topY, first.steps.front()) + 3.5 * kSpace;
        double yLast = up ? stepY(topY, last.steps.back()) - 3.5 * kSpace : stepY(topY, last.steps.front()) + 3.5 * kSpace;
        const double slope = std::clamp(yLast - yFirst, -kSpace, kSpace);
        // every stem at least 2.5 spaces long
        const double xa = stemX(from), xb = stemX(to - 1);
        auto beamY = [&](double x, double base) { return base + slope * (xb > xa ? (x - xa) / (xb - xa) : 0); };
        double base = yFirst;
        for (size_t k = from; k < to; ++k) {
            const Note& n = *placed[k].note;
            const double x = stemX(k);
            if (up) {
                const double limit = stepY(topY, n.steps.back()) - 2.5 * kSpace;
                if (beamY(x, base) > limit)
                    base -= beamY(x, base) - limit;
            } else {
                const double limit = stepY(topY, n.steps.front()) + 2.5 * kSpace;
                if (beamY(x, base) < limit)
                    base += limit - beamY(x, base);
            }
        }
        for (size_t k = from; k < to; ++k)
            drawEvent(placed[k], topY, false, beamY(stemX(k), base), up, true);

        const double thick = 0.5 * kSpace;
        const double dir = up ? 1 : -1;
        auto beam = [&](double xs, double xe, double offset) {
            QPainterPath path;
            const double ys = beamY(xs, base) + dir * offset;
            const double ye = beamY(xe, base) + dir * offset;
            path.moveTo(xs, ys);
            path.lineTo(xe, ye);
            path.lineTo(xe, ye + dir * thick);
            path.lineTo(xs, ys + dir * thick);
            path.closeSubpath();
            m_p.fillPath(path, Qt::black);
        };
        beam(xa - 0.06 * kSpace, xb + 0.06 * kSpace + 0.5, 0);
        // second beams for sixteenths (a stub towards the neighbour)
        for (size_t k = from; k < to; ++k) {
            if (placed[k].note->dur < 16)
                continue;
            const double x = stemX(k);
            if (k + 1 < to && placed[k + 1].note->dur >= 16)
                beam(x, stemX(k + 1), 0.8 * kSpace);
            else if (k > from && placed[k - 1].note->dur < 16)
                beam(x - 1.2 * kSpace, x + 0.12 * kSpace, 0.8 * kSpace);
            else if (k + 1 < to)
                beam(x, x + 1.2 * kSpace, 0.8 * kSpace);
        }
    }

    void drawRest(double x, const Note& n, double topY)
    {
        switch (n.dur) {
        case 1: glyph(x, topY + kSpace, 0x61); break;
        case 2: glyph(x, topY + 2 * kSpace, 0x63); break;
        case 4: glyph(x, topY + 3.5 * kSpace, 0x64); break;
        case 8: glyph(x, topY + 3 * kSpace, 0x65); break;
        default: glyph(x, topY + 3.5 * kSpace, 0x66); break;
        }
        if (n.dotted)
            glyph(x + 1.6 * kSpace, topY + 1.5 * kSpace + kSpace / 3, 0x42);
    }

    QPainter& m_p;
    QFont m_music;
};

bool writePage(const Piece& piece, const QString& family, const QString& folder)
{
    QImage page(kPageWidth, kPageHeight, QImage::Format_Grayscale8);
    page.fill(255);
    {
        QPainter painter(&page);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        Engraver engraver(painter, family);
        engraver.drawPage(piece);
    }
    // Bilevel, black ink on white, 300 dpi.
    QImage mono = page.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::ThresholdDither);
    mono.setDotsPerMeterX(11811);
    mono.setDotsPerMeterY(11811);
    QImageWriter writer(QDir(folder).filePath(piece.fileName), "tiff");
    writer.setCompression(0);
    if (!writer.write(mono)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(piece.fileName), qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s font.ttf output-folder\n", argv[0]);
        return 2;
    }
    const int id = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[1]));
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        std::fprintf(stderr, "cannot load the font %s\n", argv[1]);
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", argv[2]);
        return 1;
    }
    const Piece pieces[] = {makeChorale(), makeFandango(), makeHarvel(), makeGuitar(), makeVellum()};
    for (const Piece& piece : pieces) {
        if (!writePage(piece, families.first(), folder))
            return 1;
    }
    return 0;
}
