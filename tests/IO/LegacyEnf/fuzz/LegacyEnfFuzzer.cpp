// libFuzzer entry: any bytes as a score file of a format version below 512,
// read by the score's reader with the old-ENF importer registered and every
// element class of the model registered, linking included.
#include "IO/LegacyEnf/LegacyEnfRegistration.h"
#include "ResourceStrings.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreTestSupport.h"
#include "support/FuzzInitialize.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace bv;
    if (size > (1u << 20))
        return 0;
    static const bool s_bRegistered = [] {
        res::RegisterResourceStringTable();
        RegisterScoreModelClasses();
        RegisterLegacyEnfImporter();
        return true;
    }();
    (void)s_bRegistered;
    auto reader = EnfStreamReader::FromBytes(data, static_cast<int>(size));
    reader->ReadFileHeader();
    if (!reader->HasEnfMagic() || reader->GetVersion() >= kEnfFirstVersion)
        return 0;
    scoretest::TestScoreDocument doc;
    doc.Score().ReadEnf(*reader, nullptr);
    return 0;
}
