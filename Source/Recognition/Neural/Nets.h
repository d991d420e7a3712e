// The 21 nets of the library; each supplies only its class count, labels,
// stream name and embedded stream.
#pragma once

#include "LearnedNet.h"

namespace noveral {

// The nets in the order the owner holds them.
enum class NetId : int
{
    AllNet,
    DotNet,
    FlagNet,
    MusicalSymbolsNet,
    NoteheadsNet,
    NetDigits,
    TimeSignNumbersNet,
    TrillNet,
    RestsNet,
    SemicircleTimeSignNet,
    ShortTieNet,
    SimileMarkNet,
    SingleDigitsNet,
    SolidNoteheadsNet,
    StemMiddlesNet,
    StemNotesLinesNet,
    StemNotesSpacesNet,
    PedalsNet,
    WholeNotesOnLineNet,
    WholeNotesOnSpaceNet,
    WholeNotesNet
};
constexpr int kNetCount = 21;

// A net's constants taken from its table entry.
class TableNet : public LearnedNet
{
public:
    int ClassCount() const override;
    std::int32_t LabelOf(int index) const override;
    const char* StreamName() const override;
    NetId Id() const { return m_id; }

protected:
    TableNet(NetId id, bool loadNow);
    WeightStream EmbeddedStream() const override;

private:
    NetId m_id;
};

// The stream name of a net ("all", "dotNet", ...).
const char* NetStreamName(NetId id);
// Builds the net of that id, unloaded.
std::unique_ptr<TableNet> CreateNet(NetId id);

#define NOVERAL_DECLARE_NET(Name)                                    \
    class Name final : public TableNet                               \
    {                                                                \
    public:                                                          \
        explicit Name(bool loadNow = false) : TableNet(NetId::Name, loadNow) {} \
    };

NOVERAL_DECLARE_NET(AllNet)
NOVERAL_DECLARE_NET(DotNet)
NOVERAL_DECLARE_NET(FlagNet)
NOVERAL_DECLARE_NET(MusicalSymbolsNet)
NOVERAL_DECLARE_NET(NoteheadsNet)
NOVERAL_DECLARE_NET(NetDigits)
NOVERAL_DECLARE_NET(TimeSignNumbersNet)
NOVERAL_DECLARE_NET(TrillNet)
NOVERAL_DECLARE_NET(RestsNet)
NOVERAL_DECLARE_NET(SemicircleTimeSignNet)
NOVERAL_DECLARE_NET(ShortTieNet)
NOVERAL_DECLARE_NET(SimileMarkNet)
NOVERAL_DECLARE_NET(SingleDigitsNet)
NOVERAL_DECLARE_NET(SolidNoteheadsNet)
NOVERAL_DECLARE_NET(StemMiddlesNet)
NOVERAL_DECLARE_NET(StemNotesLinesNet)
NOVERAL_DECLARE_NET(StemNotesSpacesNet)
NOVERAL_DECLARE_NET(PedalsNet)
NOVERAL_DECLARE_NET(WholeNotesOnLineNet)
NOVERAL_DECLARE_NET(WholeNotesOnSpaceNet)
NOVERAL_DECLARE_NET(WholeNotesNet)

#undef NOVERAL_DECLARE_NET

} // namespace noveral
