// Builders of Standard MIDI File bytes for the reader and writer tests.
#pragma once

#include "MIDI/MidiByteBuffer.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace smftest {

using Bytes = std::vector<bv::BYTE>;

inline void Append(Bytes& out, const Bytes& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

inline Bytes U32(unsigned v)
{
    return {bv::BYTE(v >> 24), bv::BYTE(v >> 16), bv::BYTE(v >> 8), bv::BYTE(v)};
}

inline Bytes U32LE(unsigned v)
{
    return {bv::BYTE(v), bv::BYTE(v >> 8), bv::BYTE(v >> 16), bv::BYTE(v >> 24)};
}

inline Bytes Id(const char* id)
{
    return Bytes(id, id + 4);
}

inline Bytes Chunk(const char* id, const Bytes& body)
{
    Bytes out = Id(id);
    Append(out, U32(static_cast<unsigned>(body.size())));
    Append(out, body);
    return out;
}

inline Bytes Header(int format, int tracks, int division)
{
    return Chunk("MThd", {bv::BYTE(format >> 8), bv::BYTE(format), bv::BYTE(tracks >> 8), bv::BYTE(tracks),
                          bv::BYTE(division >> 8), bv::BYTE(division)});
}

// A file of the header and one track chunk per body.
inline Bytes File(int format, int division, std::initializer_list<Bytes> tracks)
{
    Bytes out = Header(format, static_cast<int>(tracks.size()), division);
    for (const Bytes& body : tracks)
        Append(out, Chunk("MTrk", body));
    return out;
}

inline Bytes VarLen(unsigned v)
{
    Bytes groups;
    do {
        groups.insert(groups.begin(), bv::BYTE(v & 0x7F));
        v >>= 7;
    } while (v);
    for (size_t i = 0; i + 1 < groups.size(); ++i)
        groups[i] |= 0x80;
    return groups;
}

inline Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// A meta event with its delta.
inline Bytes Meta(unsigned delta, int type, const Bytes& data)
{
    Bytes out = VarLen(delta);
    out.push_back(0xFF);
    out.push_back(bv::BYTE(type));
    Append(out, VarLen(static_cast<unsigned>(data.size())));
    Append(out, data);
    return out;
}

inline Bytes EndOfTrack(unsigned delta = 0)
{
    return Meta(delta, 0x2F, {});
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        Append(out, p);
    return out;
}

// Whether needle occurs in haystack.
inline bool Contains(const Bytes& haystack, const Bytes& needle)
{
    if (needle.empty() || needle.size() > haystack.size())
        return needle.empty();
    for (size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
        if (std::equal(needle.begin(), needle.end(), haystack.begin() + static_cast<long>(i)))
            return true;
    }
    return false;
}

inline int Count(const Bytes& haystack, const Bytes& needle)
{
    int n = 0;
    for (size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
        if (std::equal(needle.begin(), needle.end(), haystack.begin() + static_cast<long>(i)))
            ++n;
    }
    return n;
}

} // namespace smftest
