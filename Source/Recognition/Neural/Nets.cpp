/*
 * Gives each net its identity from one table: a stream name and the symbol codes its classes stand
 * for. TableNet keeps just a NetId and answers its overrides by looking that id up, so the net
 * classes add nothing but their id. CreateNet turns an id into an object of the matching class.
 * Rows are found by the number of the id, so the table must stay in NetId order.
 */
#include "Nets.h"

#include "EmbeddedStreams.h"

#include <array>

namespace noveral {

namespace {

struct NetEntry
{
    const char* name;
    std::vector<std::int32_t> labels;
};

// Both ends are included: Range(17, 26) gives ten codes. A first above last gives an empty list.
std::vector<std::int32_t> Range(std::int32_t first, std::int32_t last)
{
    std::vector<std::int32_t> codes;
    for (std::int32_t code = first; code <= last; ++code)
        codes.push_back(code);
    return codes;
}

std::vector<std::int32_t> Join(std::initializer_list<std::vector<std::int32_t>> parts)
{
    std::vector<std::int32_t> codes;
    for (const auto& part : parts)
        codes.insert(codes.end(), part.begin(), part.end());
    return codes;
}

// The order of a label list is the class order, so sorting one would change what every index
// means. In the first row index 25 is 59 and index 26 is 66; in the musical row the join leaves
// out 113, so index 16 is 112 and index 17 is 114.
const std::array<NetEntry, kNetCount>& NetTable()
{
    static const std::array<NetEntry, kNetCount> s_table = {{
        {"all", Join({Range(34, 59), Range(66, 91), Range(17, 26),
                      {2, 3, 4, 5, 6, 7, 13, 9, 10, 11, 12, 14, 15, 16, 27, 28, 29, 30, 31, 32, 33, 60, 61, 62, 63, 64, 65, 92, 93, 94, 95}})},
        {"dotNet", {15, 171}},
        {"flagNet", {202, 203, 204, 205, 206, 171}},
        {"musicalSymbolsNet", Join({Range(96, 112), Range(114, 166)})},
        {"noteheadsNet", {169, 170, 171}},
        {"digitRecognitionNet", Range(17, 26)},
        {"timeSignNumbersNet", {173, 174, 175, 176, 177, 178, 179, 180, 183, 171}},
        {"TrillNet", {201, 171}},
        {"restsNet", {114, 115, 116, 117, 194, 195, 197, 198, 199, 200, 171}},
        {"semicircleTimeSignNet", {125, 126, 171}},
        {"shortTieNet", {207, 208, 171}},
        {"SimileMarkNet", {193, 171}},
        {"SingleDigitsNet", {18, 19, 20, 21, 22, 171}},
        {"solidNoteheadsNet", {169, 170, 171}},
        {"stemMiddlesNet", {191, 171}},
        {"stemNotesLinesNet", {169, 171}},
        {"stemNotesSpacesNet", {169, 171}},
        {"pedalsNet", {158, 159, 171}},
        {"wholeNotesOnLinesNet", {97, 171}},
        {"wholeNotesOnSpacesNet", {97, 171}},
        {"wholeNotesNet", {97, 171}},
    }};
    return s_table;
}

const NetEntry& Entry(NetId id)
{
    return NetTable()[std::size_t(id)];
}

} // namespace

TableNet::TableNet(NetId id, bool loadNow) : m_id(id)
{
    // m_id is set by now, and the lookups depend on it. Virtual calls made during construction
    // reach TableNet's overrides and no further, which is enough because the net classes override
    // nothing.
    if (loadNow)
        Load();
}

int TableNet::ClassCount() const
{
    return static_cast<int>(Entry(m_id).labels.size());
}

// The index is not checked; it must lie from 0 to ClassCount() - 1.
std::int32_t TableNet::LabelOf(int index) const
{
    return Entry(m_id).labels[std::size_t(index)];
}

const char* TableNet::StreamName() const
{
    return Entry(m_id).name;
}

WeightStream TableNet::EmbeddedStream() const
{
    // The embedded streams are numbered as NetId is, so moving an enumerator means moving its
    // stream as well as its table row.
    return EmbeddedWeightStream(static_cast<int>(m_id));
}

const char* NetStreamName(NetId id)
{
    return Entry(id).name;
}

std::unique_ptr<TableNet> CreateNet(NetId id)
{
    switch (id) {
    case NetId::AllNet: return std::make_unique<AllNet>();
    case NetId::DotNet: return std::make_unique<DotNet>();
    case NetId::FlagNet: return std::make_unique<FlagNet>();
    case NetId::MusicalSymbolsNet: return std::make_unique<MusicalSymbolsNet>();
    case NetId::NoteheadsNet: return std::make_unique<NoteheadsNet>();
    case NetId::NetDigits: return std::make_unique<NetDigits>();
    case NetId::TimeSignNumbersNet: return std::make_unique<TimeSignNumbersNet>();
    case NetId::TrillNet: return std::make_unique<TrillNet>();
    case NetId::RestsNet: return std::make_unique<RestsNet>();
    case NetId::SemicircleTimeSignNet: return std::make_unique<SemicircleTimeSignNet>();
    case NetId::ShortTieNet: return std::make_unique<ShortTieNet>();
    case NetId::SimileMarkNet: return std::make_unique<SimileMarkNet>();
    case NetId::SingleDigitsNet: return std::make_unique<SingleDigitsNet>();
    case NetId::SolidNoteheadsNet: return std::make_unique<SolidNoteheadsNet>();
    case NetId::StemMiddlesNet: return std::make_unique<StemMiddlesNet>();
    case NetId::StemNotesLinesNet: return std::make_unique<StemNotesLinesNet>();
    case NetId::StemNotesSpacesNet: return std::make_unique<StemNotesSpacesNet>();
    case NetId::PedalsNet: return std::make_unique<PedalsNet>();
    case NetId::WholeNotesOnLineNet: return std::make_unique<WholeNotesOnLineNet>();
    case NetId::WholeNotesOnSpaceNet: return std::make_unique<WholeNotesOnSpaceNet>();
    case NetId::WholeNotesNet: return std::make_unique<WholeNotesNet>();
    }
    // Reached only by a number outside the enumeration, cast to NetId.
    return nullptr;
}

} // namespace noveral
