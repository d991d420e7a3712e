// CScoreObject: base of every object of the score model, with its type tag,
// id, view flags, MIDI link and the ids read from its ENF record.
#pragma once

#include "AfxGeometry.h"
#include "Score/Model/EnfIdRow.h"
#include "Score/Model/ModelServices.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace bv {

class EnfStreamReader;
class EnfStreamWriter;
class EnfObjectList;
class CScoreObject;
class CLongChunkData;
class CLongChunkEnd;
class CChunk;

// Objects of a read by id. Ids are mostly small and dense: those are found
// through a flat index; any other id (a hostile one too) goes to a hash
// table, so the index never grows past a bound set by the entry count.
// Entries keep their insertion order; find answers end() when missing.
class EnfIdMap
{
public:
    using key_type = std::uint32_t;
    using mapped_type = CScoreObject*;
    using value_type = std::pair<const std::uint32_t, CScoreObject*>;
    using iterator = value_type*;
    using const_iterator = const value_type*;

    EnfIdMap() = default;
    EnfIdMap(std::initializer_list<value_type> values);
    EnfIdMap(const EnfIdMap& other);
    EnfIdMap& operator=(const EnfIdMap& other);
    EnfIdMap(EnfIdMap&&) noexcept = default;
    EnfIdMap& operator=(EnfIdMap&&) noexcept = default;

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    void clear();
    void reserve(std::size_t count);

    iterator begin() { return m_entries.data(); }
    iterator end() { return m_entries.data() + m_entries.size(); }
    const_iterator begin() const { return m_entries.data(); }
    const_iterator end() const { return m_entries.data() + m_entries.size(); }

    iterator find(std::uint32_t id) { return begin() + Slot(id); }
    const_iterator find(std::uint32_t id) const { return begin() + Slot(id); }
    std::size_t count(std::uint32_t id) const { return Slot(id) < m_entries.size() ? 1 : 0; }
    // The object under the id, or null when none.
    CScoreObject* Lookup(std::uint32_t id) const
    {
        const std::size_t n = Slot(id);
        return n < m_entries.size() ? m_entries[n].second : nullptr;
    }
    // Throws std::out_of_range when missing.
    CScoreObject* const& at(std::uint32_t id) const;
    CScoreObject*& at(std::uint32_t id);
    CScoreObject*& operator[](std::uint32_t id);
    // Keeps the entry already there.
    std::pair<iterator, bool> emplace(std::uint32_t id, CScoreObject* pObject);

private:
    // Where the entry is, or size() when missing.
    std::size_t Slot(std::uint32_t id) const
    {
        if (id < m_dense.size()) {
            const std::uint32_t n = m_dense[id];
            if (n != 0)
                return n - 1;
        }
        if (m_sparse.empty())
            return m_entries.size();
        const auto it = m_sparse.find(id);
        return it != m_sparse.end() ? it->second : m_entries.size();
    }
    std::size_t Insert(std::uint32_t id, CScoreObject* pObject);

    std::vector<value_type> m_entries;
    // Entry number + 1 by id; 0 where none.
    std::vector<std::uint32_t> m_dense;
    std::unordered_map<std::uint32_t, std::uint32_t> m_sparse;
    std::size_t m_nReserved = 0;
};

class CScoreObject : public CScoreSyncObject
{
public:
    CScoreObject(std::uint32_t tag, std::uint32_t id);
    ~CScoreObject() override;

    // Every score class answers 0; MIDI chunks answer their event kind.
    virtual int GetSubKind() const;
    virtual bool IsSelected() const;
    virtual void Select();
    virtual void Deselect();
    virtual bool IsMarked() const;
    virtual void Mark();
    virtual void Unmark();
    virtual bool IsChanged() const;
    virtual void SetChanged(bool value);
    // changed := selected; containers ask their contents instead.
    virtual bool UpdateChanged();
    // Reads the record's fields after its head.
    virtual void Read(EnfStreamReader& reader);
    // Installs an object named in a linked-id row.
    virtual void Link(CScoreObject* object);
    // True when the object removed itself; the list, when given, may be updated.
    virtual bool DiscardIfIncomplete(EnfObjectList* list);
    virtual void AfterLoad();
    // Appends the object (containers: with their contents).
    virtual void Gather(EnfObjectList& list);
    // The object as a long element's data or anchor, or null (what
    // dynamic_cast answers, without its cost on every object read).
    virtual CLongChunkData* AsLongChunkData() { return nullptr; }
    virtual CLongChunkEnd* AsLongChunkEnd() { return nullptr; }
    virtual CChunk* AsChunk() { return nullptr; }

    // Calls Link with every object named in the rows that the map holds.
    virtual void ResolveIds(const EnfIdMap& map);
    bool HasLinkedId(int row, std::uint32_t id) const;

    std::uint32_t GetTag() const { return m_tag; }
    std::uint32_t GetId() const { return m_id; }
    void SetId(std::uint32_t id) { m_id = id; }

    using IdRow = EnfIdRow;
    const std::vector<IdRow>& GetLinkedIdRows() const { return m_linkedIds; }
    // The row, created (with empty rows before it) when missing.
    IdRow& LinkedIdRow(int row)
    {
        if (row >= 0 && row < static_cast<int>(m_linkedIds.size()))
            return m_linkedIds[static_cast<std::size_t>(row)];
        return GrowLinkedIdRows(row);
    }

private:
    IdRow& GrowLinkedIdRows(int row);

protected:
    std::uint32_t m_tag;
    std::uint32_t m_id;
    std::uint8_t m_bSelected = 0;
    std::uint8_t m_bMarked = 0;
    std::uint8_t m_bChanged = 0;
    std::vector<IdRow> m_linkedIds;
};

// Notes the score objects destroyed on this thread while it lives, so that
// a pass over a list of objects (reading a file) can skip those that an
// earlier step deleted. Watches nest; the innermost one is told.
class CScoreObjectWatch
{
public:
    CScoreObjectWatch();
    ~CScoreObjectWatch();
    CScoreObjectWatch(const CScoreObjectWatch&) = delete;
    CScoreObjectWatch& operator=(const CScoreObjectWatch&) = delete;

    // Mostly nothing was destroyed: no lookup then.
    bool WasDestroyed(const CScoreObject* pObject) const
    {
        return !m_destroyed.empty() && m_destroyed.count(pObject) != 0;
    }
    bool IsEmpty() const { return m_destroyed.empty(); }
    // Forgets what was noted (an address may be handed out again).
    void Clear() { m_destroyed.clear(); }

private:
    friend class CScoreObject;
    std::unordered_set<const CScoreObject*> m_destroyed;
    CScoreObjectWatch* m_pOuter;
};

// Where on a page image an object was recognised.
struct RecogRect
{
    CRect rect;
    std::int32_t page = -1;

    RecogRect() = default;
    RecogRect(const CRect& r, std::int32_t pageIndex) : rect(r), page(pageIndex) {}

    void Read(EnfStreamReader& reader);
    void Write(EnfStreamWriter& writer) const;
    void Merge(const RecogRect& other);
};

} // namespace bv
