// The net owner of one page: the page image the nets see, the 21 nets and
// the classification operations of the recognisers, and the library's data
// folder.
#pragma once

#include "Nets.h"
#include "ScriptedAnswers.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace noveral {

// Replaces the library context: the data folder becomes folder + "/". Also
// seeds the C library's generator with the current time.
void SetDataFolder(const char* folder);
std::string GetDataFolder();

class Noveral
{
public:
    Noveral();
    virtual ~Noveral();
    Noveral(const Noveral&) = delete;
    Noveral& operator=(const Noveral&) = delete;

    // The page; replaces any earlier one.
    void AddImage(std::shared_ptr<Image> image);
    std::shared_ptr<Image> PageImage() const { return m_images.empty() ? nullptr : m_images.front(); }

    // Loads every unloaded net in the fixed order; a FileReadException
    // leaves the nets after the failing one unloaded.
    void LoadNets();
    TableNet& Net(NetId id) { return *m_nets[std::size_t(id)]; }
    const TableNet& Net(NetId id) const { return *m_nets[std::size_t(id)]; }

    // Scripted answers asked before the nets (tests only).
    void SetAnswerProvider(AnswerProvider provider) { m_answers = std::move(provider); }

    std::shared_ptr<SymbolData> ClassifyCharacter(const Rect& rect);
    std::shared_ptr<SymbolData> ClassifyMusicalSymbol(const Rect& rect);
    void ClassifyDot(const Rect& rect, SymbolData& out);
    void ClassifyFlag(const Rect& rect, SymbolData& out);
    void ClassifyNotehead(const Rect& rect, SymbolData& out);
    void ClassifyTimeSignNumber(const Rect& rect, SymbolData& out);
    void ClassifyTrill(const Rect& rect, SymbolData& out);
    void ClassifyRest(const Rect& rect, SymbolData& out);
    void ClassifySemicircleTimeSign(const Rect& rect, SymbolData& out);
    void ClassifyShortTie(const Rect& rect, SymbolData& out);
    void ClassifySimileMark(const Rect& rect, SymbolData& out);
    void ClassifySingleDigit(const Rect& rect, SymbolData& out);
    void ClassifySolidNotehead(const Rect& rect, SymbolData& out);
    void ClassifyStemMiddle(const Rect& rect, SymbolData& out);
    void ClassifyStemNoteOnLine(const Rect& rect, SymbolData& out);
    void ClassifyStemNoteOnSpace(const Rect& rect, SymbolData& out);
    void ClassifyPedal(const Rect& rect, SymbolData& out);
    void ClassifyWholeNoteOnLine(const Rect& rect, SymbolData& out);
    void ClassifyWholeNoteOnSpace(const Rect& rect, SymbolData& out);
    void ClassifyWholeNote(const Rect& rect, SymbolData& out);

    // The text-symbol pass over a region: appends its characters, each with
    // candidateCount candidates. Nothing while the AllNet is not loaded
    // (unless answers are scripted).
    void RecognizeTextSymbols(const Rect& region, SymbolList& output, int candidateCount);

private:
    // Zeroes out, then fills it from a scripted answer or a loaded net.
    void ClassifyWith(NetId id, const Rect& rect, SymbolData& out);

    std::vector<std::shared_ptr<Image>> m_images;
    std::array<std::unique_ptr<TableNet>, kNetCount> m_nets;
    AnswerProvider m_answers;
    // What each net said of each rectangle of the page, until the page is
    // replaced: passes ask some twice (a head from either side of a stem).
    std::map<std::tuple<int, int, int, int, int>, SymbolData> m_netAnswers;
};

} // namespace noveral
