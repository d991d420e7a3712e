// RecordPool: fixed-size layout records handed out by index from a stack of
// free indices, grown by 1000 records at a time. Growing moves the records,
// so holders keep indices, never pointers or references across an Allocate.
//
// A record type provides OnAllocate(pool, index), which the pool calls on
// the record it hands out, and may provide OnPoolDestroyed(), which a pool
// that goes calls on each record still handed out, so that whatever lists
// the record's index forgets it.
#pragma once

#include <cstdint>
#include <vector>

namespace bv {

template <class Record>
class RecordPool
{
public:
    static constexpr int kGrowthStep = 1000;

    // Capacity 1000, free indices 0-999 in ascending order.
    RecordPool() { Grow(); }
    ~RecordPool()
    {
        if constexpr (requires(Record& record) { record.OnPoolDestroyed(); }) {
            for (std::size_t i = 0; i < m_records.size(); ++i) {
                if (!m_isFree[i])
                    m_records[i].OnPoolDestroyed();
            }
        }
    }
    RecordPool(const RecordPool&) = delete;
    RecordPool& operator=(const RecordPool&) = delete;

    // The last freed index is reused first; a pool without free indices
    // grows first, handing out its highest new index.
    int Allocate()
    {
        if (m_free.empty())
            Grow();
        const std::int32_t nIndex = m_free.back();
        m_free.pop_back();
        m_isFree[static_cast<std::size_t>(nIndex)] = false;
        m_records[static_cast<std::size_t>(nIndex)].OnAllocate(this, nIndex);
        return nIndex;
    }

    // An index outside the pool or already free is ignored, so a record can
    // never be handed out twice.
    void Free(int nIndex)
    {
        if (!IsValidIndex(nIndex) || m_isFree[static_cast<std::size_t>(nIndex)])
            return;
        m_isFree[static_cast<std::size_t>(nIndex)] = true;
        m_free.push_back(nIndex);
    }

    bool IsValidIndex(int nIndex) const { return nIndex >= 0 && nIndex < GetCapacity(); }
    bool IsFree(int nIndex) const { return !IsValidIndex(nIndex) || m_isFree[static_cast<std::size_t>(nIndex)]; }
    // The record, or null for an index outside the pool.
    Record* Get(int nIndex) { return IsValidIndex(nIndex) ? &m_records[static_cast<std::size_t>(nIndex)] : nullptr; }
    const Record* Get(int nIndex) const
    {
        return IsValidIndex(nIndex) ? &m_records[static_cast<std::size_t>(nIndex)] : nullptr;
    }
    Record& operator[](int nIndex) { return m_records[static_cast<std::size_t>(nIndex)]; }
    const Record& operator[](int nIndex) const { return m_records[static_cast<std::size_t>(nIndex)]; }

    int GetCapacity() const { return static_cast<int>(m_records.size()); }
    int GetFreeCount() const { return static_cast<int>(m_free.size()); }
    int GetUsedCount() const { return GetCapacity() - GetFreeCount(); }
    // How often the pool grew since it was made (the first 1000 included).
    int GetGrowthCount() const { return m_nGrowths; }

private:
    void Grow()
    {
        const int nOld = GetCapacity();
        const int nNew = nOld + kGrowthStep;
        m_records.resize(static_cast<std::size_t>(nNew));
        m_isFree.resize(static_cast<std::size_t>(nNew), true);
        m_free.reserve(static_cast<std::size_t>(nNew));
        for (int i = nOld; i < nNew; ++i)
            m_free.push_back(i);
        ++m_nGrowths;
    }

    std::vector<Record> m_records;
    std::vector<std::int32_t> m_free;
    std::vector<bool> m_isFree;
    int m_nGrowths = 0;
};

} // namespace bv
