/*
 * Measures trained nets through the runtime's own calls and counts how often the answer is the
 * expected one. Prepared crops go straight into a net's forward pass; drawn text lines and
 * engraved pages go through a net owner, which gets its image and loads its nets before it
 * classifies. The two coloured pages share one path: flatten the picture on white, find pieces by
 * colour, lay a square window round each and compare the returned code. The plain symbol page
 * instead takes all ink pieces and sorts them into rows to match a list of codes. Page scores
 * carry their misreadings as text in faults.
 */
#include "NetCheck.h"

#include "Recognition/Neural/NetImage.h"
#include "Recognition/Neural/Noveral.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <regex>
#include <cstring>
#include <fstream>
#include <sstream>

namespace netsynth {

namespace {

// The AllNet's labels that one scaled shape stands for.
int ShapeGroup(std::int32_t code)
{
    // An AllNet label is the character code less 31: label 68 is 'c' (99) and label 36 is 'C'
    // (67), and both land in group 1.
    const char ch = char(code + 31);
    switch (ch) {
    case 'c': case 'C': return 1;
    case 'o': case 'O': case '0': return 2;
    case 's': case 'S': return 3;
    case 'v': case 'V': return 4;
    case 'w': case 'W': return 5;
    case 'x': case 'X': return 6;
    case 'z': case 'Z': return 7;
    case 'l': case 'I': case '1': case '|': return 8;
    case '-': case '_': return 9;
    // 0 means "no group", so a caller must test for it before comparing, or two unrelated
    // characters would count as one shape.
    default: return 0;
    }
}

// Length of the longest common subsequence.
int CommonLetters(const std::string& a, const std::string& b)
{
    // row[j] is the best length for the letters of a handled so far against the first j letters of
    // b. Element 0 stays 0 in both rows, which is the empty prefix. For "cat" and "cut" the last
    // element ends at 2.
    std::vector<int> row(b.size() + 1, 0), next(b.size() + 1, 0);
    for (char ca : a) {
        for (std::size_t j = 0; j < b.size(); ++j)
            next[j + 1] = ca == b[j] ? row[j] + 1 : std::max(row[j + 1], next[j]);
        row.swap(next);
    }
    // The swap leaves the newest values in row; with an empty a it still holds zeros, so the
    // answer is 0.
    return row[b.size()];
}

// Keeps letters and digits only, so spaces and punctuation count neither for nor against a
// reading. The casts matter: the cctype functions are undefined for negative char values.
std::string Letters(const std::string& s, bool fold)
{
    std::string out;
    for (char c : s)
        if (std::isalnum(static_cast<unsigned char>(c)))
            out += fold ? char(std::tolower(static_cast<unsigned char>(c))) : c;
    return out;
}

} // namespace

std::vector<float> RunNet(noveral::LearnedNet& net, const Crop& crop)
{
    float input[kPixels];
    // Undoes the packing of Prepare in NetSynth.cpp: the factor is 1/128, so pixel 0 becomes 1.0,
    // 64 becomes 0.5 and 128 becomes 0.0. The indexes are swapped on purpose, as the crop is
    // stored by v and the net input by u.
    for (int u = 0; u < kSide; ++u)
        for (int v = 0; v < kSide; ++v)
            input[u * kSide + v] = 1.0f - float(crop.pixels[std::size_t(v * kSide + u)]) * 0.0078125f;
    net.Propagate(input);
    return net.Outputs();
}

bool SameShape(noveral::NetId id, std::int32_t a, std::int32_t b)
{
    if (a == b)
        return true;
    if (id == noveral::NetId::RestsNet) { // the labels of one rest value
        // Quarter labels share the value 4 and eighth labels the value 5. Any other label becomes
        // its own negative, so it matches only itself: 114 and 197 agree, 116 and 117 do not.
        const auto value = [](std::int32_t code) {
            return code == 114 || code == 195 || code == 197 || code == 198 ? 4
                   : code == 115 || code == 199 || code == 200               ? 5
                                                                             : -int(code);
        };
        return value(a) == value(b);
    }
    if (id != noveral::NetId::AllNet)
        return false;
    const int g = ShapeGroup(a);
    return g != 0 && g == ShapeGroup(b);
}

// Outputs, perClass and crop.label all use the class index, not the label code. A crop's label
// must be below the net's class count, because it indexes perClass unchecked.
Report Evaluate(noveral::TableNet& net, const std::vector<Crop>& crops)
{
    Report report;
    report.perClass.resize(std::size_t(net.ClassCount()));
    for (const Crop& crop : crops) {
        const std::vector<float> y = RunNet(net, crop);
        // On a tie the lowest class index wins, since max_element returns the first largest value.
        const int best = int(std::max_element(y.begin(), y.end()) - y.begin());
        const bool right = best == crop.label;
        const bool same = SameShape(net.Id(), net.LabelOf(best), net.LabelOf(crop.label));
        // Each crop is counted twice, once under clean or degraded and once under its class, so
        // the totals of the two groups must not be added together.
        for (Accuracy* a : {crop.degraded ? &report.degraded : &report.clean, &report.perClass[crop.label]}) {
            ++a->total;
            a->right += right ? 1 : 0;
            a->sameShape += same ? 1 : 0;
        }
    }
    return report;
}

// The final true selects the held-out faces, which MakeNetCrops uses just for AllNet, NetDigits
// and SingleDigitsNet. For the other nets the seed alone separates these crops from the training
// ones, so it must differ from the training seed.
std::vector<Crop> HeldOutCrops(noveral::NetId id, std::uint32_t seed, int perClass, double degradedShare)
{
    Options options;
    options.seed = seed;
    options.perClass = perClass;
    options.degradedShare = degradedShare;
    return MakeNetCrops(id, options, true);
}

TextLineScore ReadTextLines(std::uint32_t seed, int lines)
{
    TextLineScore score;
    const std::vector<Face> faces = HeldOutFaces();
    noveral::Noveral owner;
    for (int i = 0; i < lines; ++i) {
        const Face& face = faces[std::size_t(i) % faces.size()];
        // 7 and 30 share no factor, so 30 lines in a row visit every size from 16 to 45 once: 16,
        // 23, 30, 37, 44, 21 and so on.
        const int size = 16 + (i * 7) % 30;
        // A seed per line keeps line i the same however many lines are asked for.
        const TextLinePage line = DrawTextLine(face, size, 3, seed + std::uint32_t(i));
        owner.AddImage(line.page);
        try {
            owner.LoadNets();
        } catch (const noveral::FileReadException&) {
            // The small nets may be missing; the AllNet is loaded first.
        }
        noveral::SymbolList symbols;
        owner.RecognizeTextSymbols(line.region, symbols, 4);
        std::string read;
        for (const auto& s : symbols)
            if (!s->candidates.empty())
                read += char(s->candidates[0].code + 31);
        const std::string truth = Letters(line.text, false);
        score.letters += int(truth.size());
        // The common subsequence is never longer than the truth, so found stays within letters.
        // Extra letters read cost nothing; missing or swapped ones do.
        score.found += CommonLetters(Letters(read, false), truth);
        score.foundFolded += CommonLetters(Letters(read, true), Letters(line.text, true));
    }
    return score;
}

namespace {

// The picture on white paper (transparent parts are paper); null when unreadable.
QImage FlatPicture(const std::string& path)
{
    QImage picture;
    if (!picture.load(QString::fromStdString(path)))
        return QImage();
    // An opaque format filled with white first lets transparent parts come out as paper instead of
    // black.
    QImage flat(picture.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        // The block ends the painter before flat is returned, so the image is not handed on while
        // still being painted.
        QPainter painter(&flat);
        painter.drawImage(0, 0, picture);
    }
    return flat;
}

std::shared_ptr<noveral::Image> PageOf(const QImage& flat)
{
    const QImage gray = flat.convertToFormat(QImage::Format_Grayscale8);
    auto page = noveral::MakeImage(gray.width(), gray.height(), 2);
    // QImage pads its scan lines to 4 bytes while the page is packed, so rows are copied one by
    // one: a width of 5 takes 8 bytes there and 5 here.
    for (int y = 0; y < gray.height(); ++y)
        std::memcpy(page->Data() + std::size_t(y) * std::size_t(gray.width()), gray.constScanLine(y), std::size_t(gray.width()));
    return page;
}

// Boxes (3 x 3 and larger) of the pieces of the pixels that match.
template <typename Match>
std::vector<noveral::Rect> BoxesWhere(const QImage& flat, Match match)
{
    // Matching pixels become 0 and the others 255, so InkBoxes, which joins touching pixels of 170
    // or less, can be reused to find the pieces.
    auto mask = noveral::MakeImage(flat.width(), flat.height(), 2);
    for (int y = 0; y < flat.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(flat.constScanLine(y));
        for (int x = 0; x < flat.width(); ++x)
            mask->Data()[std::size_t(y) * std::size_t(flat.width()) + std::size_t(x)] = match(row[x]) ? 0 : 255;
    }
    std::vector<noveral::Rect> boxes;
    for (const noveral::Rect& r : InkBoxes(*mask))
        if (r.width >= 3 && r.height >= 3)
            boxes.push_back(r);
    return boxes;
}

// Boxes of the pieces drawn in one colour channel: pixels where that channel
// stands out from the other two.
std::vector<noveral::Rect> ColourBoxes(const QImage& flat, int channel)
{
    return BoxesWhere(flat, [channel](QRgb pixel) {
        const int c[3] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
        const int others = std::max(c[(channel + 1) % 3], c[(channel + 2) % 3]);
        // Black, white and grey have equal channels and give 0, so staff lines drop out. Dark blue
        // (0, 0, 153) gives 153, and its half blend with white still passes at about 77.
        return c[channel] - others > 40;
    });
}

// Boxes of the pieces drawn in one colour (r, g, b as 0-255): pixels whose
// ink (255 - each channel) points the colour's way, black left out.
std::vector<noveral::Rect> BoxesOfColour(const QImage& flat, const int (&colour)[3])
{
    // Working in ink rather than colour makes a blend with white keep its direction and only get
    // shorter, so smoothed edges still point the same way as the full colour.
    const double target[3] = {255.0 - colour[0], 255.0 - colour[1], 255.0 - colour[2]};
    const double targetNorm = std::sqrt(target[0] * target[0] + target[1] * target[1] + target[2] * target[2]);
    return BoxesWhere(flat, [&](QRgb pixel) {
        const double ink[3] = {255.0 - qRed(pixel), 255.0 - qGreen(pixel), 255.0 - qBlue(pixel)};
        const double norm = std::sqrt(ink[0] * ink[0] + ink[1] * ink[1] + ink[2] * ink[2]);
        const double dot = ink[0] * target[0] + ink[1] * target[1] + ink[2] * target[2];
        // The first test drops white and pixels with less than half the ink; the second is a
        // cosine limit, multiplied out to avoid dividing by zero. For (153, 0, 0) black has a
        // cosine of about 0.94 and fails.
        return norm > 0.5 * targetNorm && dot > 0.985 * norm * targetNorm;
    });
}

// Same arithmetic as CentredSquare, which cuts the training windows, so both place a box alike: x
// 10, width 5, side 8 gives a left edge of 10 + 2 - 4 = 8. The result is not clamped to the page.
noveral::Rect SquareAround(const noveral::Rect& box, int side)
{
    return {box.x + (box.width - 1) / 2 - side / 2, box.y + (box.height - 1) / 2 - side / 2, side, side};
}

// The picture of an engraved check page, given to the owner with the nets
// it needs loaded; a null picture and a fault when either fails.
QImage OpenPage(const std::string& pngPath, std::initializer_list<noveral::NetId> nets, noveral::Noveral& owner,
                std::vector<std::string>& faults)
{
    const QImage flat = FlatPicture(pngPath);
    if (flat.isNull()) {
        faults.push_back("cannot read " + pngPath);
        return flat;
    }
    owner.AddImage(PageOf(flat));
    // Stops at the first net that fails to load; the null picture then tells the caller to return
    // with just the fault.
    for (const noveral::NetId id : nets)
        if (!owner.Net(id).IsLoaded() && !owner.Net(id).Load()) {
            faults.push_back(std::string("the net ") + noveral::NetStreamName(id) + " does not load");
            return QImage();
        }
    return flat;
}

// The position reported is that of the piece's ink box, not of the window given to the net.
void AddFault(std::vector<std::string>& faults, const std::string& what, const noveral::Rect& r, int code)
{
    faults.push_back(what + " at " + std::to_string(r.x) + "," + std::to_string(r.y) + ": code " + std::to_string(code));
}

} // namespace

NotePageScore ClassifyNotePage(const std::string& pngPath, double staffSpace)
{
    NotePageScore score;
    noveral::Noveral owner;
    const QImage flat = OpenPage(pngPath, {noveral::NetId::NoteheadsNet, noveral::NetId::DotNet}, owner, score.faults);
    if (flat.isNull())
        return score;
    const int staveHeight = int(4 * staffSpace + 2);
    // Whole-number steps, as in the training crops: a space of 21 gives 63 / 2 = 31 and a side of
    // 62, where 3 * 21 would be 63.
    const int headSide = 2 * (int(staffSpace) * 3 / 2);
    for (const noveral::Rect& dot : ColourBoxes(flat, 2)) {
        noveral::SymbolData out;
        owner.ClassifyDot(SquareAround(dot, staveHeight), out);
        ++score.dots;
        if (out.code == 15)
            ++score.dotsRight;
        else
            AddFault(score.faults, "dot", dot, out.code);
    }
    // Channel 0 holds the solid heads (170) and channel 1 the hollow ones (169). Each head is
    // asked twice: the dot net must refuse it with 171, then the head net must name its kind. A
    // page where no piece is found yields zero counts and no fault.
    for (const int channel : {0, 1}) {
        for (const noveral::Rect& head : ColourBoxes(flat, channel)) {
            noveral::SymbolData out;
            owner.ClassifyDot(SquareAround(head, staveHeight), out);
            ++score.heads;
            if (out.code == 171)
                ++score.headsNotDots;
            else
                AddFault(score.faults, "dot net on a head", head, out.code);
            owner.ClassifyNotehead(SquareAround(head, headSide), out);
            ++score.headWindows;
            if (out.code == (channel == 0 ? 170 : 169))
                ++score.headsRight;
            else
                AddFault(score.faults, channel == 0 ? "solid head" : "hollow head", head, out.code);
        }
    }
    return score;
}

RestPageScore ClassifyRestPage(const std::string& pngPath, double staffSpace)
{
    RestPageScore score;
    noveral::Noveral owner;
    const QImage flat = OpenPage(pngPath, {noveral::NetId::RestsNet}, owner, score.faults);
    if (flat.isNull())
        return score;
    // The line span of a stave: four spaces and a line.
    const int span = int(4 * staffSpace + 2);
    // The centring MakeRestCrops uses: with x 100, width 21 and span 82 the left edge is 220 / 2 -
    // 41 = 69.
    const auto window = [span](const noveral::Rect& c) {
        return noveral::Rect{(2 * c.x - 1 + c.width) / 2 - span / 2, (2 * c.y - 1 + c.height) / 2 - span / 2, span, span};
    };
    struct Kind
    {
        const char* name;
        int colour[3];
        std::vector<int> labels;
    };
    // The colours must be those the page was engraved in, as a piece that matches none of them is
    // not counted at all. Several labels are accepted where the net has more than one class for a
    // rest value.
    const Kind kinds[] = {
        {"whole or half rest", {153, 0, 0}, {194}},    {"quarter rest", {0, 0, 153}, {114, 195, 197, 198}},
        {"eighth rest", {153, 0, 153}, {115, 199, 200}}, {"sixteenth rest", {0, 128, 128}, {116}},
        {"32nd rest", {128, 128, 0}, {117}},
    };
    for (const Kind& kind : kinds)
        for (const noveral::Rect& rest : BoxesOfColour(flat, kind.colour)) {
            noveral::SymbolData out;
            owner.ClassifyRest(window(rest), out);
            ++score.rests;
            if (std::find(kind.labels.begin(), kind.labels.end(), out.code) != kind.labels.end())
                ++score.restsRight;
            else
                AddFault(score.faults, kind.name, rest, out.code);
        }
    for (const noveral::Rect& head : BoxesOfColour(flat, {0, 115, 0})) {
        noveral::SymbolData out;
        owner.ClassifyRest(window(head), out);
        ++score.heads;
        if (out.code == 171)
            ++score.headsNone;
        else
            AddFault(score.faults, "note head", head, out.code);
    }
    return score;
}

std::shared_ptr<noveral::Image> LoadPage(const std::string& path)
{
    const QImage flat = FlatPicture(path);
    if (flat.isNull())
        return nullptr;
    return PageOf(flat);
}

std::vector<std::vector<int>> ReadCodeRows(const std::string& path)
{
    std::vector<std::vector<int>> rows;
    std::ifstream in(path);
    std::string line;
    // Both loops stop at 1000 entries, which bounds what a wrong file can load. An unreadable file
    // gives no rows.
    while (std::getline(in, line) && rows.size() < 1000) {
        std::istringstream words(line);
        std::vector<int> row;
        int code = 0;
        // Reading ends at the first word that is not a number, so "12 14 x 9" gives 12 and 14.
        while (words >> code && row.size() < 1000)
            row.push_back(code);
        // Blank lines are dropped and so do not shift the row numbers compared with the page.
        if (!row.empty())
            rows.push_back(row);
    }
    return rows;
}

PageScore ClassifyPage(const noveral::Image& page, const std::vector<std::vector<int>>& rows)
{
    PageScore score;
    std::vector<noveral::Rect> boxes;
    // One side of 3 pixels is enough here, so a thin stroke stays, unlike in BoxesWhere where both
    // sides must reach it.
    for (const noveral::Rect& r : InkBoxes(page))
        if (r.width >= 3 || r.height >= 3)
            boxes.push_back(r);
    // The grouping below looks only at the latest row, which works because pieces arrive ordered
    // by their top edge.
    std::sort(boxes.begin(), boxes.end(), [](const noveral::Rect& a, const noveral::Rect& b) { return a.y < b.y; });
    // A piece whose middle lies within the rows a row spans so far joins it.
    std::vector<std::vector<noveral::Rect>> found;
    int rowBottom = -1;
    for (const noveral::Rect& r : boxes) {
        // With rowBottom at 40, a piece at y 35 of height 8 has its middle at 39 and joins; one of
        // height 20 has it at 45 and opens a new row.
        if (found.empty() || r.y + r.height / 2 > rowBottom) {
            found.emplace_back();
            rowBottom = r.y + r.height - 1;
        }
        found.back().push_back(r);
        rowBottom = std::max(rowBottom, r.y + r.height - 1);
    }
    auto image = std::make_shared<noveral::Image>(page);
    noveral::Noveral owner;
    owner.AddImage(image);
    try {
        owner.LoadNets();
    } catch (const noveral::FileReadException&) {
        // The nets after a missing stream stay unloaded; this check needs only one.
        if (!owner.Net(noveral::NetId::MusicalSymbolsNet).IsLoaded())
            owner.Net(noveral::NetId::MusicalSymbolsNet).Load();
    }
    // The expected rows drive the loop: their symbols are counted before the piece count is
    // compared, so a row that differs adds to the total and nothing to right. Rows found beyond
    // the expected ones are ignored.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        score.symbols += int(rows[i].size());
        if (i >= found.size() || found[i].size() != rows[i].size()) {
            score.faults.push_back("row " + std::to_string(i) + ": " +
                                   std::to_string(i < found.size() ? found[i].size() : 0) + " pieces, " +
                                   std::to_string(rows[i].size()) + " expected");
            continue;
        }
        // Rows were gathered by height on the page, so the pieces must be put in left-to-right
        // order before they are paired with the codes.
        std::sort(found[i].begin(), found[i].end(), [](const noveral::Rect& a, const noveral::Rect& b) { return a.x < b.x; });
        for (std::size_t k = 0; k < rows[i].size(); ++k) {
            const auto result = owner.ClassifyMusicalSymbol(found[i][k]);
            if (result->code == rows[i][k])
                ++score.right;
            else
                score.faults.push_back("row " + std::to_string(i) + " symbol " + std::to_string(k) + ": code " +
                                       std::to_string(result->code) + ", expected " + std::to_string(rows[i][k]));
        }
    }
    return score;
}

// Net and measure enter the pattern as they are, so they must be plain names without regex
// characters. The first matching line wins: "- floor AllNet clean: 97.5 %" gives 97.5. The pattern
// admits no sign, so -1 cannot be confused with a recorded floor.
double ManifestFloor(const std::string& manifestText, const std::string& net, const std::string& measure)
{
    // Lines "- floor <net> <measure>: <percent> %".
    const std::regex line("- floor " + net + " " + measure + ": ([0-9]+(\\.[0-9]+)?) %");
    std::smatch m;
    if (std::regex_search(manifestText, m, line))
        return std::stod(m[1].str());
    return -1.0;
}

} // namespace netsynth
