/*
 * Builds score objects from a stream of tagged ENF records and keeps the lists that hold them.
 * Classes enter the registry by tag through RegisterConstructor, which accepts just the tags of a
 * fixed catalogue. ReadObjects then walks the records, finds the constructor for each tag, appends
 * the new object to the caller's list and lets it read its own fields. The registry is shared by
 * the whole process, and its generation number tells a running read when the constructor pointers
 * it holds are stale.
 */
#include "Score/Model/EnfObjectFactory.h"

#include "Score/Model/EnfStream.h"
#include "Score/Model/ModelServices.h"

#include <algorithm>
#include <array>
#include <map>

namespace bv {

namespace enffactory {

const std::vector<std::uint32_t>& Catalogue()
{
    // Built once, on the first call. Each name is packed with its first character in the top byte,
    // so "part" becomes 0x70617274, the same value ReadU32 gets from those four bytes in a
    // big-endian stream.
    static const std::vector<std::uint32_t> tags = [] {
        static const char* const names[] = {
            "part", "staf", "syst", "meas", "brln", "vert", "stem", "tstm", "note", "tnot", "rest",
            "clef", "kysg", "tmsg", "repe", "arpg", "brth", "dyns", "expr", "fing", "pedl", "ped^",
            "temp", "temk", "temr", "ctrl", "pchg", "chpr", "kepr", "bend", "meta", "sysx", "text",
            "guch", "bea-", "slu-", "tie-", "gli-", "dyn-", "cre-", "acc-", "al8-", "tri-", "tup-",
            "ped-", "oss-", "tre-", "slu[", "slu]", "dyn[", "dyn]", "cre[", "cre]", "acc[", "acc]",
            "al8[", "al8]", "tri[", "tri]", "tup[", "tup]", "oss[", "oss]"};
        std::vector<std::uint32_t> built;
        for (const char* name : names) {
            // Read as unsigned char, since a negative char would spread its sign bits over the
            // other bytes of the tag.
            const auto* t = reinterpret_cast<const unsigned char*>(name);
            built.push_back((std::uint32_t(t[0]) << 24) | (std::uint32_t(t[1]) << 16) | (std::uint32_t(t[2]) << 8)
                            | t[3]);
        }
        return built;
    }();
    return tags;
}

std::map<std::uint32_t, EnfObjectFactory::Constructor>& Registry()
{
    // A static inside the function exists from the first call on, so a class may register while
    // other statics are still being initialised.
    static std::map<std::uint32_t, EnfObjectFactory::Constructor> registry;
    return registry;
}

// Counts the changes of the registry: a reader's found constructors stay
// valid while it stands.
std::uint64_t& RegistryGeneration()
{
    static std::uint64_t nGeneration = 0;
    return nGeneration;
}

} // namespace enffactory

// --- object list -------------------------------------------------------------

bool EnfObjectList::Remove(CScoreObject* object)
{
    // Takes out the first match and leaves the object itself alive; a duplicate further on stays
    // in the list.
    const auto it = std::find(m_objects.begin(), m_objects.end(), object);
    if (it == m_objects.end())
        return false;
    m_objects.erase(it);
    return true;
}

void EnfObjectList::DeleteAll()
{
    // The list is emptied before the first delete, so it never holds a dangling pointer while
    // destructors run.
    std::vector<CScoreObject*> objects;
    objects.swap(m_objects);
    for (CScoreObject* object : objects)
        delete object;
}

void EnfObjectList::BuildIdMap(EnfIdMap& map) const
{
    map.clear();
    map.reserve(m_objects.size());
    for (CScoreObject* object : m_objects) {
        if (object)
            map[object->GetId()] = object;
    }
}

void EnfObjectList::SortByTypeOrder()
{
    // The comparison calls GetTag on both sides, so the list must hold no null entries here,
    // unlike in BuildIdMap and Renumber. Objects of equal order keep their sequence.
    std::stable_sort(m_objects.begin(), m_objects.end(), [](const CScoreObject* a, const CScoreObject* b) {
        return ChunkTypeOrder::Lookup(a->GetTag()) < ChunkTypeOrder::Lookup(b->GetTag());
    });
}

void EnfObjectList::Renumber(std::uint32_t& counter)
{
    // A null entry uses up no number, and the counter ends at the last id given, so the next list
    // can carry on from it. From 10, three objects get 11, 12 and 13.
    for (CScoreObject* object : m_objects) {
        if (object)
            object->SetId(++counter);
    }
}

// --- factory -------------------------------------------------------------------

bool EnfObjectFactory::IsCatalogueTag(std::uint32_t tag)
{
    const auto& tags = enffactory::Catalogue();
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

const std::vector<std::uint32_t>& EnfObjectFactory::GetCatalogueTags()
{
    return enffactory::Catalogue();
}

EnfObjectFactory::Constructor EnfObjectFactory::RegisterConstructor(std::uint32_t tag, Constructor constructor,
                                                                    bool* accepted)
{
    if (accepted)
        *accepted = false;
    if (!IsCatalogueTag(tag))
        return {};
    if (accepted)
        *accepted = true;
    auto& registry = enffactory::Registry();
    // Raised before the old entry goes, because ReadObjects holds pointers to the constructors
    // inside the map and erasing one leaves its pointer dangling.
    ++enffactory::RegistryGeneration();
    Constructor previous;
    const auto it = registry.find(tag);
    if (it != registry.end()) {
        previous = std::move(it->second);
        registry.erase(it);
    }
    if (constructor)
        registry.emplace(tag, std::move(constructor));
    return previous;
}

bool EnfObjectFactory::IsRegistered(std::uint32_t tag)
{
    return enffactory::Registry().count(tag) != 0;
}

bool EnfObjectFactory::ReadObjects(EnfObjectList& list, EnfStreamReader& reader)
{
    const std::int32_t size = reader.GetSize();
    std::int32_t start = reader.GetPosition();
    // A file holds a few tags many times: the constructors found are kept
    // in a small table by tag (registered tags only), looked at before the
    // registry.
    struct Found {
        std::uint32_t tag = 0;
        const Constructor* pConstructor = nullptr;
    };
    // One slot for each value of the six-bit hash below; tags that share a slot just displace each
    // other and cost another registry lookup.
    std::array<Found, 64> found{};
    std::uint64_t nGeneration = enffactory::RegistryGeneration();
    while (start < size) {
        if (reader.HasError())
            return false;
        const std::uint32_t tag = reader.ReadU32();
        const std::int32_t length = reader.ReadU16();
        const std::uint32_t id = reader.ReadU32();
        // A short head, a length inside the head or a record past the end is damage.
        if (reader.HasError() || length < kEnfRecordHeadSize || length > size - start)
            return false;
        // The length counts the head too, so start grows with each record and the loop ends.
        const std::int32_t next = start + length;

        // Checked for each record, since a constructor or a Read may itself change the registry
        // between two records.
        if (nGeneration != enffactory::RegistryGeneration()) {
            found.fill(Found{});
            nGeneration = enffactory::RegistryGeneration();
        }
        // The product wraps at 32 bits and the shift keeps its top six, giving an index from 0 to
        // 63. Different tags can meet in a slot, so the tag is compared as well.
        Found& slot = found[(tag * 0x9E3779B1u) >> 26];
        const Constructor* pConstructor = nullptr;
        if (slot.pConstructor && slot.tag == tag) {
            pConstructor = slot.pConstructor;
        } else {
            const auto& registry = enffactory::Registry();
            const auto it = registry.find(tag);
            if (it != registry.end()) {
                pConstructor = &it->second;
                slot = {tag, pConstructor};
            }
        }
        if (pConstructor) {
            CScoreObject* object = (*pConstructor)(id, tag);
            if (object) {
                // Added before it reads, so that an object whose Read fails is still in the list
                // and can be deleted by the caller.
                list.Add(object);
                object->Read(reader);
                // A read past the data is damage; a read past the record is realigned below.
                if (reader.HasError())
                    return false;
            }
        }
        // The stored length decides where the next record begins, not what the object consumed.
        // With start 100 and length 30, an object that stops at 125 is moved on to 130; a record
        // with no constructor is passed over in the same way.
        if (reader.GetPosition() != next)
            reader.SetPosition(next);
        start = next;
    }
    return !reader.HasError();
}

} // namespace bv
