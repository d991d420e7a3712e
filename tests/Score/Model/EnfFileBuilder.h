// Writes ENF data of a chosen format version field by field, as the record
// tables of that version lay them out: big-endian numbers, strings with an
// encoding byte from version 583 on, records framed by tag, length and id.
#pragma once

#include "Score/Model/EnfStream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace enfbuild {

using Bytes = std::vector<std::uint8_t>;

class EnfFileBuilder
{
public:
    explicit EnfFileBuilder(std::uint16_t nVersion) : m_nVersion(nVersion) {}

    std::uint16_t Version() const { return m_nVersion; }
    bool AtLeast(int nVersion) const { return m_nVersion >= nVersion; }

    void FileHeader(const char* pszMagic = "ENF ")
    {
        for (int i = 0; i < 4; ++i)
            U8(static_cast<std::uint8_t>(pszMagic[i]));
        U16(m_nVersion);
    }
    void U8(std::uint8_t v) { m_bytes.push_back(v); }
    void U16(std::uint16_t v)
    {
        U8(static_cast<std::uint8_t>(v >> 8));
        U8(static_cast<std::uint8_t>(v));
    }
    void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
    void U32(std::uint32_t v)
    {
        U16(static_cast<std::uint16_t>(v >> 16));
        U16(static_cast<std::uint16_t>(v));
    }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void Raw(const std::vector<std::uint8_t>& bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    // Encoding byte (UTF-8) from 583 on, u16 length, the bytes.
    void String(const std::string& text)
    {
        if (AtLeast(bv::kEnfEncodingByteVersion))
            U8(static_cast<std::uint8_t>(bv::kEnfEncodingUtf8));
        U16(static_cast<std::uint16_t>(text.size()));
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    }
    // A fixed field: the whole field, zeros after the text.
    void FixedString(const std::string& text, int nSize)
    {
        std::string field = text.substr(0, static_cast<std::size_t>(nSize - 1));
        field.resize(static_cast<std::size_t>(nSize), '\0');
        String(field);
    }
    void IdList(const std::vector<std::uint32_t>& ids)
    {
        U16(static_cast<std::uint16_t>(ids.size()));
        for (const std::uint32_t nId : ids)
            U32(nId);
    }
    void Begin(const char* pszTag, std::uint32_t nId)
    {
        m_nOpen = m_bytes.size();
        for (int i = 0; i < 4; ++i)
            U8(static_cast<std::uint8_t>(pszTag[i]));
        U16(0);
        U32(nId);
    }
    void End()
    {
        const std::size_t nLength = m_bytes.size() - m_nOpen;
        m_bytes[m_nOpen + 4] = static_cast<std::uint8_t>(nLength >> 8);
        m_bytes[m_nOpen + 5] = static_cast<std::uint8_t>(nLength);
    }
    const Bytes& Data() const { return m_bytes; }

private:
    std::uint16_t m_nVersion;
    Bytes m_bytes;
    std::size_t m_nOpen = 0;
};

// The fields of a page format of the version.
inline void PageFormatFields(EnfFileBuilder& b, std::int32_t nWidth)
{
    b.I32(nWidth);
    b.I32(100584);
    for (int i = 0; i < 4; ++i) {
        if (b.AtLeast(518))
            b.I32(4572);
        else
            b.U16(4572);
    }
    b.U8(0);
    b.U8(0);
    b.String("");
    b.U8(5);
    if (!b.AtLeast(518))
        return;
    b.I32(0);
    b.I32(0);
    if (!b.AtLeast(578))
        return;
    b.I32(0);
    b.I32(0);
}

// A page set-up: type, paper and orientation, four templates and no
// recognised formats.
inline void PageSetupFields(EnfFileBuilder& b)
{
    b.U16(1);
    b.U16(0);
    b.U16(0);
    for (int i = 0; i < 4; ++i)
        PageFormatFields(b, 77724 + i);
    b.U32(0);
}

// A barline record ("brln").
inline void BarlineRecord(EnfFileBuilder& b, std::uint32_t nId, std::uint32_t nBefore, std::uint32_t nAfter,
                          std::uint32_t nPart, std::uint8_t nRepeatCount = 2)
{
    b.Begin("brln", nId);
    b.I32(1);
    b.U32(nBefore);
    b.U32(nAfter);
    b.U32(nPart);
    b.U16(0);
    b.U32(0);
    b.U8(0);
    if (b.AtLeast(518))
        b.U8(nRepeatCount);
    b.U8(0);
    b.U8(0);
    b.End();
}

// A bar record ("syst").
inline void BarRecord(EnfFileBuilder& b, std::uint32_t nId, std::uint32_t nPart, std::uint32_t nBegin,
                      std::uint32_t nEnd, const std::vector<std::uint32_t>& measures, std::int32_t nWidth = 12345)
{
    b.Begin("syst", nId);
    b.U32(nPart);
    b.U32(nBegin);
    b.U32(nEnd);
    b.U32(0);
    b.I32(0);
    b.IdList(measures);
    b.I32(nWidth);
    b.I16(0);
    b.I32(0);
    b.I32(0);
    b.I32(0);
    b.I32(0);
    b.U8(1);
    b.End();
}

// The values of a measure record.
struct MeasureValues
{
    std::int32_t spaceAbove = 111;
    std::int32_t spaceBelow = 222;
    std::uint16_t staffSpace = 333;
    std::int32_t value3 = 0x1234;
    std::int32_t firstLine = 0x7FFE;
    std::int32_t lineCount = 4;
    std::uint32_t hiddenLines = 2;
    std::uint8_t shown = 1;
    std::uint8_t repeatLast = 1;
};

// A measure record ("meas") of the version's fields.
inline void MeasureRecord(EnfFileBuilder& b, std::uint32_t nId, std::uint32_t nBar, std::uint32_t nStaff,
                          const MeasureValues& v, const std::vector<std::uint32_t>& chunks = {})
{
    b.Begin("meas", nId);
    b.U32(nBar);
    b.U32(nStaff);
    b.U32(0);
    b.I32(v.spaceAbove);
    b.I32(v.spaceBelow);
    b.U16(v.staffSpace);
    if (b.AtLeast(518))
        b.I32(v.value3);
    if (b.AtLeast(576)) {
        b.I32(v.firstLine);
        b.I32(v.lineCount);
    }
    if (b.AtLeast(580))
        b.U32(v.hiddenLines);
    b.I16(-1);
    b.U8(v.shown);
    b.U8(v.repeatLast);
    b.IdList(chunks);
    b.End();
}

} // namespace enfbuild
