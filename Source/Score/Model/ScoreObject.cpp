/*
 * Gives score objects their shared state and default behaviour, and maps stream ids to objects so
 * that links can be resolved after reading. EnfIdMap keeps its entries in insertion order in one
 * vector and finds them through a flat index for low ids or a hash for the others. ResolveIds
 * looks up an object's stored ids there and passes what it finds to the virtual Link. Destructors
 * report to the current thread's innermost watch, and RecogRect reads, writes and merges page
 * rectangles.
 */
#include "Score/Model/ScoreObject.h"

#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"

#include <algorithm>
#include <stdexcept>

namespace bv {

namespace enfidmap {
// Ids below this always take the flat index; above it, ids up to twice the
// entries (read or reserved) do.
constexpr std::size_t kDenseFloor = 1024;
} // namespace enfidmap

EnfIdMap::EnfIdMap(std::initializer_list<value_type> values)
{
    // Goes through emplace, so the first of two equal ids wins: {7, a}, {7, b} keeps a.
    reserve(values.size());
    for (const value_type& value : values)
        emplace(value.first, value.second);
}

EnfIdMap::EnfIdMap(const EnfIdMap& other)
{
    reserve(other.size());
    // The source's ids are already unique, so Insert can skip the lookup that emplace makes.
    for (const value_type& value : other)
        Insert(value.first, value.second);
}

EnfIdMap& EnfIdMap::operator=(const EnfIdMap& other)
{
    if (this != &other) {
        // The copy is complete before this map changes, so an exception while copying leaves the
        // old contents intact.
        EnfIdMap copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void EnfIdMap::clear()
{
    m_entries.clear();
    m_dense.clear();
    m_sparse.clear();
    m_nReserved = 0;
}

void EnfIdMap::reserve(std::size_t count)
{
    m_entries.reserve(count);
    // Never shrinks except through clear, because Insert derives the flat index's bound from it.
    m_nReserved = std::max(m_nReserved, count);
    // Dense ids then fill the index without regrowing it.
    m_dense.reserve(m_nReserved + 1);
}

CScoreObject* const& EnfIdMap::at(std::uint32_t id) const
{
    const std::size_t n = Slot(id);
    if (n >= m_entries.size())
        throw std::out_of_range("EnfIdMap::at");
    return m_entries[n].second;
}

CScoreObject*& EnfIdMap::at(std::uint32_t id)
{
    const std::size_t n = Slot(id);
    if (n >= m_entries.size())
        throw std::out_of_range("EnfIdMap::at");
    return m_entries[n].second;
}

// A missing id gets a null entry. The reference lasts only until an insertion moves the entries.
CScoreObject*& EnfIdMap::operator[](std::uint32_t id)
{
    std::size_t n = Slot(id);
    if (n >= m_entries.size())
        n = Insert(id, nullptr);
    return m_entries[n].second;
}

std::pair<EnfIdMap::iterator, bool> EnfIdMap::emplace(std::uint32_t id, CScoreObject* pObject)
{
    const std::size_t n = Slot(id);
    if (n < m_entries.size())
        return {begin() + n, false};
    // Insert may move the entries: take begin() after it.
    const std::size_t nNew = Insert(id, pObject);
    return {begin() + nNew, true};
}

// The id is known to be missing.
std::size_t EnfIdMap::Insert(std::uint32_t id, CScoreObject* pObject)
{
    const std::size_t n = m_entries.size();
    // The flat index stores position plus one in 32 bits, so the last usable position is
    // UINT32_MAX - 1.
    if (n >= UINT32_MAX)
        throw std::length_error("EnfIdMap");
    // With nothing reserved and 1000 entries the bound is 2 * 1001 = 2002, so id 1500 goes flat
    // and id 5000 goes to the hash. The bound rises with the entries but hashed ids are not moved,
    // so an empty flat slot alone does not prove an id missing.
    const std::size_t nBound = std::max(enfidmap::kDenseFloor, 2 * (std::max(m_nReserved, n) + 1));
    if (id < nBound) {
        if (id >= m_dense.size()) {
            // Grows to what is reserved, or doubles, up to the bound.
            const std::size_t nGrown = std::min(nBound, std::max(m_dense.capacity(), 2 * m_dense.size()));
            m_dense.resize(std::max<std::size_t>(static_cast<std::size_t>(id) + 1, nGrown));
        }
        // Zero marks an unused slot, hence the plus one; the hash stores the plain position.
        m_dense[id] = static_cast<std::uint32_t>(n + 1);
    } else {
        m_sparse.emplace(id, static_cast<std::uint32_t>(n));
    }
    m_entries.emplace_back(id, pObject);
    return n;
}

CScoreObject::CScoreObject(std::uint32_t tag, std::uint32_t id) : m_tag(tag), m_id(id) {}

namespace scoreobjectwatch {
thread_local CScoreObjectWatch* t_pWatch = nullptr;
} // namespace scoreobjectwatch

CScoreObject::~CScoreObject()
{
    // Only the innermost watch hears of it. The recorded address is good for comparison, not for
    // access.
    if (CScoreObjectWatch* pWatch = scoreobjectwatch::t_pWatch)
        pWatch->m_destroyed.insert(this);
}

CScoreObjectWatch::CScoreObjectWatch() : m_pOuter(scoreobjectwatch::t_pWatch)
{
    scoreobjectwatch::t_pWatch = this;
}

CScoreObjectWatch::~CScoreObjectWatch()
{
    // Watches form a stack per thread, so they must end in reverse order of creation, on the
    // thread that created them.
    scoreobjectwatch::t_pWatch = m_pOuter;
}

int CScoreObject::GetSubKind() const { return 0; }
bool CScoreObject::IsSelected() const { return m_bSelected != 0; }
void CScoreObject::Select() { m_bSelected = 1; }
void CScoreObject::Deselect() { m_bSelected = 0; }
bool CScoreObject::IsMarked() const { return m_bMarked != 0; }
void CScoreObject::Mark() { m_bMarked = 1; }
void CScoreObject::Unmark() { m_bMarked = 0; }
bool CScoreObject::IsChanged() const { return m_bChanged != 0; }
void CScoreObject::SetChanged(bool value) { m_bChanged = value ? 1 : 0; }

bool CScoreObject::UpdateChanged()
{
    // Overwrites the earlier changed state with the current selection, so a deselected object
    // becomes unchanged.
    m_bChanged = m_bSelected;
    return m_bChanged != 0;
}

void CScoreObject::Read(EnfStreamReader&) {}
void CScoreObject::Link(CScoreObject*) {}
bool CScoreObject::DiscardIfIncomplete(EnfObjectList*) { return false; }
void CScoreObject::AfterLoad() {}

void CScoreObject::Gather(EnfObjectList& list)
{
    list.Add(this);
}

void CScoreObject::ResolveIds(const EnfIdMap& map)
{
    // Link may change the rows: walk a flat snapshot of the ids, on the
    // stack when it is small.
    constexpr std::size_t kInline = 64;
    std::size_t nCount = 0;
    for (const IdRow& row : m_linkedIds)
        nCount += row.size();
    std::uint32_t inlineIds[kInline];
    std::vector<std::uint32_t> heapIds;
    std::uint32_t* pIds = inlineIds;
    // Rows of 40 and 30 ids make 70, which exceeds 64 and takes the heap.
    if (nCount > kInline) {
        heapIds.resize(nCount);
        pIds = heapIds.data();
    }
    std::size_t n = 0;
    for (const IdRow& row : m_linkedIds) {
        std::copy(row.begin(), row.end(), pIds + n);
        n += row.size();
    }
    for (std::size_t i = 0; i < nCount; ++i) {
        // Ids that resolve to nothing are skipped and repeated ids link again. Link is not told
        // which row an id came from.
        if (CScoreObject* pObject = map.Lookup(pIds[i]))
            Link(pObject);
    }
}

bool CScoreObject::HasLinkedId(int row, std::uint32_t id) const
{
    if (row < 0 || row >= static_cast<int>(m_linkedIds.size()))
        return false;
    const IdRow& ids = m_linkedIds[static_cast<std::size_t>(row)];
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Row 3 on an empty table creates rows 0 to 3, and a negative row means row 0. Growing again may
// invalidate the returned reference.
CScoreObject::IdRow& CScoreObject::GrowLinkedIdRows(int row)
{
    if (row < 0)
        row = 0;
    if (row >= static_cast<int>(m_linkedIds.size()))
        m_linkedIds.resize(static_cast<std::size_t>(row) + 1);
    return m_linkedIds[static_cast<std::size_t>(row)];
}

void RecogRect::Read(EnfStreamReader& reader)
{
    page = reader.ReadI16();
    // Page -1 means no rectangle: no coordinates follow in the stream, and rect keeps its old
    // values. The order left, right, top, bottom must match Write.
    if (page != -1) {
        rect.left = reader.ReadI32();
        rect.right = reader.ReadI32();
        rect.top = reader.ReadI32();
        rect.bottom = reader.ReadI32();
    }
}

void RecogRect::Write(EnfStreamWriter& writer) const
{
    writer.WriteI16(static_cast<std::int16_t>(page));
    if (page != -1) {
        writer.WriteI32(rect.left);
        writer.WriteI32(rect.right);
        writer.WriteI32(rect.top);
        writer.WriteI32(rect.bottom);
    }
}

void RecogRect::Merge(const RecogRect& other)
{
    if (other.page == -1)
        return;
    if (page == -1) {
        rect = other.rect;
        page = other.page;
        return;
    }
    // The page of this rectangle stays even if the other lies on a different one. Spans 10 to 20
    // and 15 to 40 merge to 10 to 40.
    CRect merged;
    merged.UnionRect(&rect, &other.rect);
    rect = merged;
}

} // namespace bv
