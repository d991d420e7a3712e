// Synthetic labelled crops for the AllNet and the MusicalSymbolsNet: text set
// in Debian fonts and staff fragments set in the notation font, optionally
// degraded like a scan, cut as the program's callers cut them and prepared
// by the runtime's own CropImage and FitImage. Shared by the data generator,
// the held-out check and the tests; needs a QGuiApplication (and the
// notation fonts registered for the notation crops). A fixed seed gives the
// same crops byte for byte.
#pragma once

#include "Recognition/Neural/Nets.h"
#include "Recognition/Neural/NeuralTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace netsynth {

constexpr int kSide = 29;
constexpr int kPixels = kSide * kSide;

// One prepared net input: the class index in the net's label table and the
// 29 x 29 picture, row by row.
struct Crop
{
    std::uint8_t label = 0;
    std::uint8_t degraded = 0;
    std::array<std::uint8_t, kPixels> pixels{};
};

struct Face
{
    std::string family;
    std::string style;
};

// Upright, bold and italic faces of the families the AllNet trains on.
std::vector<Face> TrainingFaces();
// The family kept out of training.
const char* HeldOutFamily();
std::vector<Face> HeldOutFaces();
// Faces whose font is not installed.
std::vector<std::string> MissingFaces(const std::vector<Face>& faces);

struct Options
{
    std::uint32_t seed = 1;
    int perClass = 100;
    // Share of crops drawn with scan degradation (0: all clean, 1: all degraded).
    double degradedShare = 0.5;
};

// AllNet crops (label = class index of the AllNet) from words in the faces:
// whole characters (the union of their pieces) and the pieces of the
// characters made of several, with the labels the text pass reads them as.
std::vector<Crop> MakeTextCrops(const std::vector<Face>& faces, const Options& options);
// MusicalSymbolsNet crops from staff fragments in the notation fonts, cut
// with the key-signature windows and the leftover pass's grown boxes.
std::vector<Crop> MakeNotationCrops(const Options& options);

// Whether crops are made for a net, and its crops: the AllNet's and the
// MusicalSymbolsNet's above; the small nets' from staff fragments, each cut
// with its caller's window around its symbols (171 the same windows on
// other shapes; tools/nettrain/README.md lists codes and windows); the
// NetDigits' from isolated digits. heldOut: the AllNet's, the NetDigits'
// and the SingleDigitsNet's in the family kept out of training.
bool MakesCropsFor(noveral::NetId id);
std::vector<Crop> MakeNetCrops(noveral::NetId id, const Options& options, bool heldOut);
// The text faces a net's crops are drawn in (heldOut: its held-out crops);
// a face the system lacks would be replaced unseen.
std::vector<Face> FacesOf(noveral::NetId id, bool heldOut);

// What each MusicalSymbolsNet code is trained on.
struct SymbolShape
{
    int code;
    const char* meaning;
};
const std::vector<SymbolShape>& MusicalSymbolShapes();

// The set file: "NSET", version 1, class count, crop count, side (int32
// each), then per crop its label, its degraded flag and its pixels.
bool WriteSet(const std::string& path, int classCount, const std::vector<Crop>& crops, std::string* error);
bool ReadSet(const std::string& path, int& classCount, std::vector<Crop>& crops, std::string* error);

// Boxes of the 8-connected pieces of ink (value <= 170) of a one-channel page.
std::vector<noveral::Rect> InkBoxes(const noveral::Image& page);

// A page of one line of words in a face, for the text pass: the page, the
// region to read and the characters set (spaces between words).
struct TextLinePage
{
    std::shared_ptr<noveral::Image> page;
    noveral::Rect region;
    std::string text;
};
TextLinePage DrawTextLine(const Face& face, int pixelSize, int words, std::uint32_t seed);

} // namespace netsynth
