// Writes small score files of the old ENF layout (versions below 512) for
// the importer's tests: header, text styles, staff sizes, template table,
// parts with staves, pages, lines, rows and record batches with text pool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace oldenf {

using Bytes = std::vector<std::uint8_t>;

// Big-endian byte building.
struct Out
{
    Bytes bytes;
    void U8(int v) { bytes.push_back(static_cast<std::uint8_t>(v)); }
    void U16(int v)
    {
        U8((v >> 8) & 0xFF);
        U8(v & 0xFF);
    }
    void U32(std::uint32_t v)
    {
        U16(static_cast<int>(v >> 16));
        U16(static_cast<int>(v & 0xFFFF));
    }
    void Zeros(int n) { bytes.insert(bytes.end(), static_cast<std::size_t>(n), 0); }
    void Tag(const char* text)
    {
        for (int i = 0; i < 4; ++i)
            U8(static_cast<std::uint8_t>(text[i]));
    }
    // u16 length, then the bytes (old files carry no encoding byte).
    void Fixed(const std::string& text)
    {
        U16(static_cast<int>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    void Append(const Bytes& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
};

struct Record
{
    std::string tag;
    int count = 1;
    int flags = 0;
    int dx = 0;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    Bytes body;
};

// Record bodies in the layout of the given version.
Bytes BarlineBody(int nKind, int nEndingByte = 0, int nEndingCount = 0);
Bytes KindBody(int nKind); // "clef", "dyns", "repe": kind and one byte
Bytes ByteBody(int nKind); // "brth", "fing", "pedl"
Bytes KeyBody(int nFamily, int nCount);
Bytes TimeBody(int a, int b);
Bytes EventBody(int nVersion, int nTextOffset = 0);
Bytes StemBody(int nVersion, int nKind, int nDots, int nFlags, int nVoice, int nA = 0, int nE = 0);
Bytes NoteBody(int nVersion, int nPosition, int nAccidental);
Bytes TextBody(int nOffset);
Bytes TempoMarkBody(int nBeatUnit, int nDotted, int nBpm);
Bytes TempoWordBody(int nVersion, int nKind);
// A chord with root, quality and two string codes.
Bytes ChordBody(char root, const std::string& quality);
Bytes ArpeggioBody(int nVersion, int nLinkId, int nByte3, int nStyle);
Bytes TupletBody(int nVersion, int nLinkId, int a, int b);
Bytes TupletEndBody(int nLinkId);
Bytes BeamBody(int nVersion, int nLinkId);
Bytes BeamMemberBody(int nLinkId);
Bytes PedalBody(int nVersion, int nLinkId, int nSteps, int nKind);
Bytes PedalStepBody(int nVersion, int nLinkId, int nIndex, int nKind, int nDx);
// "acct", "ritt", "all8", "cres" and "dyna".
Bytes LineBody(int nVersion, const std::string& tag, int nLinkId, int nKind, int nVoice);
Bytes TrillBody(int nVersion, int nLinkId, int nKind, int nVoice);
Bytes CurveBody(int nVersion, bool bTie, int nLinkId, const int (&points)[8], int nVoice);

struct Batch
{
    int x1 = 0, y1 = 0, x2 = 1000, y2 = 0;
    std::vector<Record> records; // up to and including "send"
    std::vector<Record> trailing;
    int total = -1; // record total L; -1: one below the sum of all counts
    Bytes pool;
};

struct Row
{
    int staff = 0;
    int sizeIndex = 0;
    int y = 0;
    Batch batch;
};

struct Line
{
    std::vector<Row> rows;
};

struct Page
{
    int resolution = 300;
    int width = 2550, height = 3300;
    int orientation = 0;
    std::string image;
    int pageInFile = 1;
    std::vector<Line> lines;
};

struct Staff
{
    int programs[4] = {0, 0, 0, 0};
    int bracket = 7;
    int templateIndex = -1;
    std::string name, abbreviation;
};

struct Part
{
    std::string name = "Part";
    std::vector<Staff> staves;
    std::vector<Page> pages;
};

struct StyleRecord
{
    std::string name;
    std::int32_t height = 12;
    std::int32_t width = 5;
    std::string face = "Serif";
};

struct File
{
    int version = 299;
    std::vector<StyleRecord> styles; // the count is styles.size()
    std::vector<std::pair<int, int>> staffSizes = {{0, 40}};
    std::string title = "Old title";
    std::vector<std::string> templates; // instrument template names
    std::vector<Part> parts;
};

Bytes Write(const File& file);
void WriteRecord(Out& out, int nVersion, const Record& record);
void WriteBatch(Out& out, int nVersion, const Batch& batch);

} // namespace oldenf
