// Chunk list managers: turn a selection's chunk list into a time-ordered
// list of stems, notes, durations or vertical events of one staff, and
// answer the first, the last, the lowest and the highest of them. Made for
// one edit and dropped at its end.
#pragma once

#include <cstdint>
#include <list>

namespace bv {

class CChunk;
class CStaff;
class CVerticalEventChunk;

class CChunkListManager
{
public:
    virtual ~CChunkListManager() = default;
    // Appends the chunks of the list this manager collects; how many were
    // added.
    virtual int Collect(const std::list<CChunk*>& chunks);
    // Keeps, in order, the chunks whose measure belongs to the staff; the
    // count left.
    virtual int KeepStaff(const CStaff* pStaff);
    // Stable: by bar index, then time position.
    virtual void SortByTime();

    CChunk* First() const { return m_chunks.empty() ? nullptr : m_chunks.front(); }
    CChunk* Last() const { return m_chunks.empty() ? nullptr : m_chunks.back(); }
    int GetCount() const { return static_cast<int>(m_chunks.size()); }
    const std::list<CChunk*>& GetChunks() const { return m_chunks; }

    // The vertical event a listed chunk stands at (the event itself for an
    // event); null for others.
    static CVerticalEventChunk* EventOf(const CChunk* pChunk);
    // Bar index in the high 32 bits, the event's time position below.
    static std::int64_t TimeKey(const CChunk* pChunk);

protected:
    // Whether the manager collects the chunk.
    virtual bool Takes(const CChunk* pChunk) const = 0;
    std::list<CChunk*> m_chunks;
};

// Stems, rests and tablature stems.
class CDurationChunkListManager : public CChunkListManager
{
protected:
    bool Takes(const CChunk* pChunk) const override;
};

// Stems only.
class CStemListManager : public CChunkListManager
{
public:
    // The lowest of the events' lowest positions (INT_MAX when empty) and
    // the highest of their highest (0 when empty).
    std::int32_t LowestPosition() const;
    std::int32_t HighestPosition() const;

protected:
    bool Takes(const CChunk* pChunk) const override;
};

// Note heads.
class CNoteChunkListManager : public CChunkListManager
{
public:
    // Stable: by bar index, time position, then staff position.
    void SortByTime() override;
    // Keeps the notes whose stem belongs to the event.
    virtual int KeepEvent(const CVerticalEventChunk* pEvent);
    // Lowest and highest staff position of the listed notes (INT_MAX and 0
    // when empty).
    void PositionRange(std::int32_t& nLowest, std::int32_t& nHighest) const;

protected:
    bool Takes(const CChunk* pChunk) const override;
};

// Vertical events.
class CVeListManager : public CChunkListManager
{
public:
    std::int32_t LowestPosition() const;
    std::int32_t HighestPosition() const;

protected:
    bool Takes(const CChunk* pChunk) const override;
};

} // namespace bv
