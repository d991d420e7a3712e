// ENF object records: the list of objects read, and the factory that builds
// them by type tag.
#pragma once

#include "Score/Model/ScoreObject.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace bv {

class EnfStreamReader;

// Ordered, non-owning list of objects.
class EnfObjectList
{
public:
    void Add(CScoreObject* object) { m_objects.push_back(object); }
    int GetCount() const { return static_cast<int>(m_objects.size()); }
    bool IsEmpty() const { return m_objects.empty(); }
    CScoreObject* GetAt(int index) const { return m_objects.at(static_cast<std::size_t>(index)); }
    void RemoveAll() { m_objects.clear(); }
    bool Remove(CScoreObject* object);
    // For objects that no owner took (a failed read).
    void DeleteAll();

    // Empties the map, then enters every object under its id; a later object wins.
    void BuildIdMap(EnfIdMap& map) const;
    // Stable by the type order of each tag.
    void SortByTypeOrder();
    // Gives each object ++counter in list order.
    void Renumber(std::uint32_t& counter);

    std::vector<CScoreObject*>::const_iterator begin() const { return m_objects.begin(); }
    std::vector<CScoreObject*>::const_iterator end() const { return m_objects.end(); }

private:
    std::vector<CScoreObject*> m_objects;
};

class EnfObjectFactory
{
public:
    // Builds an object of the registered class; the tag is passed for the
    // classes that share one (long-element end anchors).
    using Constructor = std::function<CScoreObject*(std::uint32_t id, std::uint32_t tag)>;

    // Whether records with this tag are built (the 63 tags of the catalogue).
    static bool IsCatalogueTag(std::uint32_t tag);
    static const std::vector<std::uint32_t>& GetCatalogueTags();

    // Registers the class of a catalogue tag and answers the constructor it
    // replaces; an empty constructor unregisters. Tags outside the catalogue
    // are refused (false in accepted). Until a class registers, its records
    // are skipped.
    static Constructor RegisterConstructor(std::uint32_t tag, Constructor constructor,
                                           bool* accepted = nullptr);
    static bool IsRegistered(std::uint32_t tag);

    // Reads the records from the reader's position to the end, appending the
    // objects built. False on damaged data (a length below the record head,
    // a record past the end, a read past the data); objects already appended
    // stay in the list for the caller to dispose of.
    static bool ReadObjects(EnfObjectList& list, EnfStreamReader& reader);
};

} // namespace bv
