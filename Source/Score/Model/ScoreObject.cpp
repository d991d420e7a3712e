#include "Score/Model/ScoreObject.h"

#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"

#include <algorithm>

namespace bv {

CScoreObject::CScoreObject(std::uint32_t tag, std::uint32_t id) : m_tag(tag), m_id(id) {}

namespace scoreobjectwatch {
thread_local CScoreObjectWatch* t_pWatch = nullptr;
} // namespace scoreobjectwatch

CScoreObject::~CScoreObject()
{
    if (CScoreObjectWatch* pWatch = scoreobjectwatch::t_pWatch)
        pWatch->m_destroyed.insert(this);
}

CScoreObjectWatch::CScoreObjectWatch() : m_pOuter(scoreobjectwatch::t_pWatch)
{
    scoreobjectwatch::t_pWatch = this;
}

CScoreObjectWatch::~CScoreObjectWatch()
{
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
    if (nCount > kInline) {
        heapIds.resize(nCount);
        pIds = heapIds.data();
    }
    std::size_t n = 0;
    for (const IdRow& row : m_linkedIds) {
        std::copy(row.begin(), row.end(), pIds + n);
        n += row.size();
    }
    // Many rows hold 0 for "none": that id is looked up once.
    CScoreObject* pZero = nullptr;
    bool bZeroLooked = false;
    for (std::size_t i = 0; i < nCount; ++i) {
        CScoreObject* pObject = nullptr;
        if (pIds[i] == 0) {
            if (!bZeroLooked) {
                const auto it = map.find(0);
                pZero = it != map.end() ? it->second : nullptr;
                bZeroLooked = true;
            }
            pObject = pZero;
        } else {
            const auto it = map.find(pIds[i]);
            pObject = it != map.end() ? it->second : nullptr;
        }
        if (pObject)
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
    CRect merged;
    merged.UnionRect(&rect, &other.rect);
    rect = merged;
}

} // namespace bv
