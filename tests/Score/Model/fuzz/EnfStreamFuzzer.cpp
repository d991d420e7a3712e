// libFuzzer entry: any bytes through the header, primitives and record loop.
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace bv;
    if (size > (1u << 20))
        return 0;
    auto reader = EnfStreamReader::FromBytes(data, static_cast<int>(size));
    reader->ReadFileHeader();
    std::string text;
    reader->ReadStdString(text);
    char fixed[8];
    reader->ReadFixedString(fixed, sizeof fixed);
    std::vector<std::uint32_t> ids;
    reader->ReadIdList(ids);
    reader->GetDrumSets().Read(*reader);
    EnfObjectList list;
    EnfObjectFactory::ReadObjects(list, *reader);
    list.DeleteAll();
    return 0;
}
