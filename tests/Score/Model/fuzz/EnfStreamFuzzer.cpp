// libFuzzer entry: any bytes through the header, primitives and record loop;
// the notation elements read are linked, finish loading and are written.
#include "Score/Chunks/Chunk.h"
#include "Score/Model/EnfObjectFactory.h"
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
    std::string text;
    reader->ReadStdString(text);
    char fixed[8];
    reader->ReadFixedString(fixed, sizeof fixed);
    std::vector<std::uint32_t> ids;
    reader->ReadIdList(ids);
    reader->GetDrumSets().Read(*reader);
    EnfObjectList list;
    EnfObjectFactory::ReadObjects(list, *reader);

    // Parts, staves, bars and measures own what links to them; without the
    // score's reading they go at once, and the elements link among
    // themselves.
    EnfObjectList elements;
    for (CScoreObject* pObject : list) {
        if (dynamic_cast<CChunk*>(pObject))
            elements.Add(pObject);
        else
            delete pObject;
    }
    EnfIdMap map;
    elements.BuildIdMap(map);
    for (CScoreObject* pObject : elements)
        pObject->ResolveIds(map);
    EnfStreamWriter writer;
    for (CScoreObject* pObject : elements) {
        pObject->AfterLoad();
        static_cast<CChunk*>(pObject)->WriteChunk(writer, false);
    }
    // An element that took others (a vertical event its voices) deletes them.
    CScoreObjectWatch watch;
    for (CScoreObject* pObject : elements) {
        if (!watch.WasDestroyed(pObject))
            delete pObject;
    }
    return 0;
}
