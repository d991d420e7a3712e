// MIDI event elements of the score: events without notation of their own
// that live in a staff's measure. The track-name event (a meta event of
// type 3) carries its staff's name.
#pragma once

#include "Score/Chunks/Chunk.h"

#include <cstdint>
#include <vector>

namespace bv {

constexpr int kMetaTrackName = 3;

class CMidiChunk : public CMeasureChunk
{
public:
    CMidiChunk(std::uint32_t id, std::uint32_t tag);
    ~CMidiChunk() override;

    int GetSubKind() const override;
    void Read(EnfStreamReader& reader) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;

    std::int32_t GetTime() const { return m_nTime; }
    void SetTime(std::int32_t nTime) { m_nTime = nTime; }
    int GetVoice() const override { return m_nVoice; }
    std::int32_t GetSubtype() const { return m_nSubtype; }
    const std::vector<std::uint8_t>& GetBytes() const { return m_data; }
    void SetBytes(const std::vector<std::uint8_t>& data) { m_data = data; }

protected:
    // The class's fields after the common body.
    virtual void ReadOwnFields(EnfStreamReader& reader);
    virtual void WriteOwnFields(EnfStreamWriter& writer) const;

    std::int32_t m_nTime = 0;
    std::int32_t m_nVoice = -1;
    std::int32_t m_nSubtype = 0;
    std::int32_t m_nValue1 = 0;
    std::int32_t m_nValue2 = 0;
    std::vector<std::uint8_t> m_data;
};

class CMetaEvChunk : public CMidiChunk
{
public:
    CMetaEvChunk(std::uint32_t id, int nMetaType);

    // The text of a text meta event of the chunk's type (its data bytes).
    CString GetText() const;
    // Direct: the data bytes become the text's bytes.
    void SetText(const CString& strText);
    // Stores the position and keeps the measure's list in order.
    void SetPosition(std::int32_t nPosition);
    // The text change of the MIDI event elements; it is recorded once their
    // data operation lands, until then the text is stored directly.
    void ChangeText(EditTransaction* pTransaction, const CString& strText);

protected:
    void ReadOwnFields(EnfStreamReader& reader) override;
    void WriteOwnFields(EnfStreamWriter& writer) const override;
};

// A meta event of the type at position 0 of the measure with the time and
// the text as its data (COpMeasureChunkIns when the transaction records);
// null when it cannot be made.
CMetaEvChunk* InsertMetaEvent(EditTransaction* pTransaction, CMeasure* pMeasure, std::uint32_t nId, int nMetaType,
                              std::int32_t nTime, const CString& strText);

} // namespace bv
