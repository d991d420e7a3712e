// Held-out accuracy of a trained net through the runtime: the forward pass
// of noveral over prepared crops, counted per class, and the text pass over
// lines of words. Shared by the check tool and the tests.
#pragma once

#include "NetSynth.h"

#include "Recognition/Neural/Nets.h"

#include <string>
#include <vector>

namespace netsynth {

// The net's raw outputs for a crop, in class order.
std::vector<float> RunNet(noveral::LearnedNet& net, const Crop& crop);

struct Accuracy
{
    int total = 0;
    int right = 0;      // best class is the crop's class
    int sameShape = 0;  // ... or a class of the same shape once scaled (AllNet: c/C, l/I/1/|, ...)
    double Percent() const { return total ? 100.0 * right / total : 0.0; }
    double ShapePercent() const { return total ? 100.0 * sameShape / total : 0.0; }
};

struct Report
{
    Accuracy clean, degraded;
    std::vector<Accuracy> perClass;
};

// True when two AllNet labels are one shape up to scale, as the 29 x 29 fit
// sees them (the other nets: only equal labels).
bool SameShape(noveral::NetId id, std::int32_t a, std::int32_t b);

Report Evaluate(noveral::TableNet& net, const std::vector<Crop>& crops);

// The held-out crops of a net: other seed; the AllNet in the held-out family.
std::vector<Crop> HeldOutCrops(noveral::NetId id, std::uint32_t seed, int perClass, double degradedShare);

struct TextLineScore
{
    int letters = 0;      // letters set
    int found = 0;        // letters read right, in order (case kept)
    int foundFolded = 0;  // ... ignoring case
};
// The text pass of a net owner over lines of words in the held-out family.
TextLineScore ReadTextLines(std::uint32_t seed, int lines);

// The note page of tools/nettrain/engrave_note_page.sh: solid heads dark
// red, hollow heads dark green, augmentation dots dark blue. Each dot's
// window (a square of the stave height around it) through ClassifyDot must
// answer 15, each head's the dot net's 171; each head's window (side
// 2 (3 s / 2) around it) through ClassifyNotehead 170 or 169.
struct NotePageScore
{
    int dots = 0, dotsRight = 0;          // dots, ... classified as dots
    int heads = 0, headsNotDots = 0;      // heads, ... not classified as dots
    int headWindows = 0, headsRight = 0;  // heads, ... of the right kind
    std::vector<std::string> faults;
};
NotePageScore ClassifyNotePage(const std::string& pngPath, double staffSpace);

// The rest page of tools/nettrain/engrave_rest_page.sh: each rest value in
// its colour, note heads dark green. Each rest's window (the rest
// recogniser's square of the stave's line span around it) through
// ClassifyRest must answer a label of its value (194 whole or half; 114,
// 195, 197, 198 quarter; 115, 199, 200 eighth; 116; 117), each head's 171.
struct RestPageScore
{
    int rests = 0, restsRight = 0; // rests, ... classified with a label of their value
    int heads = 0, headsNone = 0;  // heads, ... classified as 171
    std::vector<std::string> faults;
};
RestPageScore ClassifyRestPage(const std::string& pngPath, double staffSpace);

struct PageScore
{
    int symbols = 0; // symbols the page's rows hold
    int right = 0;   // ... classified with their code
    std::vector<std::string> faults;
};
// ClassifyMusicalSymbol of a net owner on every piece of ink of the page
// (specks of under 3 x 3 pixels left out), read in rows from the top and
// left to right within a row, against the codes expected row by row. A row
// whose piece count differs counts wholly wrong.
PageScore ClassifyPage(const noveral::Image& page, const std::vector<std::vector<int>>& rows);

// A page picture (any format Qt reads) as a one-channel 8-bit page, and the
// code rows written beside it (one row per line, codes apart by spaces).
std::shared_ptr<noveral::Image> LoadPage(const std::string& path);
std::vector<std::vector<int>> ReadCodeRows(const std::string& path);

// The floor a manifest records for a net and a measure ("clean", "text");
// negative when the manifest has none.
double ManifestFloor(const std::string& manifestText, const std::string& net, const std::string& measure);

} // namespace netsynth
