// Writes the seed corpus of the old-ENF fuzz target into the folder given:
// small files of several versions with a part, its staves, a page, a line
// and a batch of records.
#include "../OldEnfWriter.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

// Moves the body into the record. Only the stems pass y1 and y2; the other records leave both at
// 0.
oldenf::Record Rec(const char* tag, int x1, int x2, oldenf::Bytes body = {}, int y1 = 0, int y2 = 0)
{
    oldenf::Record r;
    r.tag = tag;
    r.x1 = x1;
    r.x2 = x2;
    r.y1 = y1;
    r.y2 = y2;
    r.body = std::move(body);
    return r;
}

// Two bars: clef, key, time, a beamed pair of notes, a barline, a rest.
std::vector<oldenf::Record> Records(int v)
{
    using namespace oldenf;
    // The beam runs from 120 to 620, over the barline at 500, so it joins events of both bars. The
    // rest is an event and a stem with no not~ record after it.
    return {Rec("sbeg", 0, 0),
            Rec("clef", 10, 60, KindBody(1)),
            Rec("kysg", 60, 90, KeyBody(16, 2)),
            Rec("tmsg", 90, 120, TimeBody(3, 4)),
            Rec("vrte", 120, 130, EventBody(v)),
            Rec("stem", 120, 130, StemBody(v, 5, 0, 0x08, 0), 0, 30),
            Rec("not~", 0, 0, NoteBody(v, 130, 0)),
            Rec("beam", 120, 620, BeamBody(v, 1)),
            Rec("barl", 500, 510, BarlineBody(0)),
            Rec("vrte", 600, 610, EventBody(v)),
            Rec("stem", 600, 610, StemBody(v, 5, 0, 0x01, 0), 0, 30),
            Rec("not~", 0, 0, NoteBody(v, 132, 2)),
            Rec("bea~", 0, 0, BeamMemberBody(1)),
            Rec("vrte", 800, 810, EventBody(v)),
            Rec("stem", 800, 810, StemBody(v, 4, 0, 0, 0), 20, 20),
            Rec("send", 1000, 1000)};
}

} // namespace

int main(int argc, char** argv)
{
    using namespace oldenf;
    if (argc != 2) {
        std::fprintf(stderr, "usage: legacy_enf_seeds <folder>\n");
        return 2;
    }
    // With the error code the call does not throw. If the folder cannot be made, no file opens
    // below and the exit code is 1.
    std::error_code error;
    std::filesystem::create_directories(argv[1], error);
    int nWritten = 0;
    // The versions stay below 512, the bound the fuzz target reads, with 511 right at it.
    for (int nVersion : {201, 256, 299, 300, 400, 511}) {
        File file;
        file.version = nVersion;
        file.styles = {StyleRecord{"S0"}, StyleRecord{"S1"}};
        Part part;
        part.staves.resize(2);
        Page page;
        page.resolution = 9144;
        Line line;
        for (int nStaff = 0; nStaff < 2; ++nStaff) {
            Row row;
            row.staff = nStaff;
            row.y = 400 * nStaff;
            row.batch.records = Records(nVersion);
            line.rows.push_back(row);
        }
        // The line is copied, so a file holds two equal lines of two rows: four batches of 16
        // records.
        page.lines = {line, line};
        part.pages = {page};
        file.parts = {part};
        const Bytes bytes = Write(file);
        const std::string path = std::string(argv[1]) + "/old" + std::to_string(nVersion) + ".enf";
        // Binary mode keeps the bytes as they are on Windows too, where text mode would change
        // line ends.
        if (std::FILE* pFile = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), pFile);
            std::fclose(pFile);
            ++nWritten;
        }
    }
    // One file written is enough for success.
    return nWritten > 0 ? 0 : 1;
}
