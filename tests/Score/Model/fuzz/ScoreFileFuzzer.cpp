// libFuzzer entry: any bytes read as a whole score file, with every record
// class of the model registered, linking and the passes after it included.
#include "Score/Model/EnfStream.h"
#include "Score/Model/Score.h"
#include "support/FuzzInitialize.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace bv;
    if (size > (1u << 20))
        return 0;
    RegisterScoreModelClasses();
    auto reader = EnfStreamReader::FromBytes(data, static_cast<int>(size));
    reader->ReadFileHeader();
    if (!reader->HasEnfMagic() || reader->GetVersion() < kEnfFirstVersion || reader->GetVersion() > kEnfCurrentVersion)
        return 0;
    CScore score;
    score.ReadEnf(*reader, nullptr);
    return 0;
}
