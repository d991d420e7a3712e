// Writes the seeds of the score-file fuzz entries: every MusicXML file of
// the folder given first, imported as the program imports it and saved as
// a score file into the folder given second.
#include "IO/MusicXML_Import/MusicXmlImporter.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreTestSupport.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    using namespace bv;
    if (argc != 3) {
        std::fprintf(stderr, "usage: score_file_seeds <musicxml folder> <folder>\n");
        return 2;
    }
    setenv("BV_NOT_IMPLEMENTED", "ignore", 1);
    RegisterScoreModelClasses();
    RegisterMusicXmlImporter();
    std::error_code error;
    std::filesystem::create_directories(argv[2], error);
    int nWritten = 0;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        if (entry.path().extension() != ".xml")
            continue;
        scoretest::TestScoreDocument doc;
        if (!doc.Score().ImportMusicXml(doc.Document(), CString(entry.path().c_str())))
            continue;
        EnfStreamWriter writer;
        if (!doc.Score().WriteEnf(writer))
            continue;
        const std::string path = std::string(argv[2]) + "/" + entry.path().stem().string() + ".enf";
        if (std::FILE* pFile = std::fopen(path.c_str(), "wb")) {
            const auto nSize = static_cast<std::size_t>(writer.GetSize());
            nWritten += std::fwrite(writer.GetData(), 1, nSize, pFile) == nSize;
            std::fclose(pFile);
        }
    }
    std::printf("%d score files\n", nWritten);
    return nWritten > 0 ? 0 : 1;
}
