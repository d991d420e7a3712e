/*
 * Owns one net per NetId and the current page, and answers classification requests for rectangles
 * of that page. A request goes first to the scripted answers, if a provider is set, then to the
 * answers remembered for this page, and last to the net itself. Nets start unloaded, so LoadNets
 * and AddImage must both come before a net can answer. Text recognition runs separately: a scanner
 * collects objects from a region and a recognizer turns them into symbols. The data folder is
 * shared by the whole process and guarded by a mutex.
 */
#include "Noveral.h"

#include "TextSymbolRecognizer.h"
#include "VerScanner.h"

#include <cstdlib>
#include <ctime>
#include <mutex>

namespace noveral {

namespace {

std::mutex& ContextMutex()
{
    static std::mutex s_mutex;
    return s_mutex;
}

// Hold ContextMutex while using the returned reference, for reading as well as for replacing the
// pointer.
std::shared_ptr<const std::string>& ContextStore()
{
    static std::shared_ptr<const std::string> s_folder = std::make_shared<const std::string>();
    return s_folder;
}

// Names each net once, in an order that differs from NetId. An entry left out would become a zero,
// which is AllNet again, and the omitted net would stay unloaded with no compile error.
constexpr NetId kLoadOrder[kNetCount] = {
    NetId::AllNet,           NetId::MusicalSymbolsNet,     NetId::NoteheadsNet,        NetId::DotNet,
    NetId::NetDigits,        NetId::TimeSignNumbersNet,    NetId::FlagNet,             NetId::TrillNet,
    NetId::RestsNet,         NetId::ShortTieNet,           NetId::SimileMarkNet,       NetId::SingleDigitsNet,
    NetId::SolidNoteheadsNet, NetId::StemMiddlesNet,       NetId::StemNotesLinesNet,   NetId::StemNotesSpacesNet,
    NetId::PedalsNet,        NetId::SemicircleTimeSignNet, NetId::WholeNotesOnLineNet, NetId::WholeNotesOnSpaceNet,
    NetId::WholeNotesNet,
};

} // namespace

void SetDataFolder(const char* folder)
{
    // The slash is added whatever the folder ends in: "data" becomes "data/". The string is built
    // before the lock is taken, to keep the locked part short.
    auto context = std::make_shared<const std::string>(std::string(folder ? folder : "") + '/');
    {
        std::lock_guard<std::mutex> lock(ContextMutex());
        ContextStore() = std::move(context);
    }
    // Reseeds the C library's generator for the whole process, so each call also restarts any
    // sequence drawn from std::rand elsewhere.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

std::string GetDataFolder()
{
    // The copy is made under the lock, so a later SetDataFolder does not affect the returned
    // string.
    std::lock_guard<std::mutex> lock(ContextMutex());
    return *ContextStore();
}

void ApplyScriptedAnswer(const ScriptedAnswer& answer, ComplexSymbolData& symbol)
{
    // An answer without a candidate list sets the first slot alone; the other slots keep what they
    // had.
    if (answer.candidates.empty()) {
        if (!symbol.candidates.empty()) {
            symbol.candidates[0].code = answer.code;
            symbol.candidates[0].score = answer.confidence;
        }
        return;
    }
    // The symbol's list is never resized. With 5 slots and 3 scripted candidates, slots 0 to 2 are
    // written and 3 and 4 stay as they were; flags are not touched.
    const std::size_t count = std::min(symbol.candidates.size(), answer.candidates.size());
    for (std::size_t i = 0; i < count; ++i) {
        symbol.candidates[i].code = answer.candidates[i].code;
        symbol.candidates[i].score = answer.candidates[i].score;
    }
}

void ApplyScriptedAnswer(const ScriptedAnswer& answer, const Rect& rect, SymbolData& out)
{
    out.x = rect.x;
    out.y = rect.y;
    out.width = rect.width;
    out.height = rect.height;
    out.code = answer.code;
    out.confidence = answer.confidence;
}

Noveral::Noveral()
{
    for (int i = 0; i < kNetCount; ++i)
        m_nets[std::size_t(i)] = CreateNet(static_cast<NetId>(i));
}

Noveral::~Noveral()
{
    for (std::size_t i = m_nets.size(); i-- > 0;)
        m_nets[i].reset();
    m_images.clear();
}

void Noveral::AddImage(std::shared_ptr<Image> image)
{
    m_images.clear();
    m_images.push_back(std::move(image));
    // Remembered answers are keyed by net and rectangle but not by page, so they must go when the
    // page changes.
    m_netAnswers.clear();
}

void Noveral::LoadNets()
{
    // Loaded nets are skipped, so if a Load throws, a later call goes on with those still
    // unloaded.
    for (NetId id : kLoadOrder)
        if (!Net(id).IsLoaded())
            Net(id).Load();
}

void Noveral::ClassifyWith(NetId id, const Rect& rect, SymbolData& out)
{
    // Clearing first means a request that nothing can answer yields code 0, confidence 0 and an
    // empty rectangle.
    out = SymbolData();
    if (m_answers) {
        // Asked before the page and net are checked, so scripted answers work with neither. They
        // are not remembered: the provider is asked anew each time, and may decline by returning
        // no value.
        if (const std::optional<ScriptedAnswer> answer = m_answers(id, rect)) {
            ApplyScriptedAnswer(*answer, rect, out);
            return;
        }
    }
    const std::shared_ptr<Image> page = PageImage();
    // Returns without remembering anything, so the same rectangle is classified properly once the
    // net and page are there.
    if (!Net(id).IsLoaded() || !page)
        return;
    const auto key = std::make_tuple(int(id), rect.x, rect.y, rect.width, rect.height);
    if (const auto known = m_netAnswers.find(key); known != m_netAnswers.end()) {
        out = known->second;
        return;
    }
    Net(id).ClassifyRect(*page, rect, out);
    m_netAnswers.emplace(key, out);
}

std::shared_ptr<SymbolData> Noveral::ClassifyCharacter(const Rect& rect)
{
    auto out = std::make_shared<SymbolData>();
    ClassifyWith(NetId::AllNet, rect, *out);
    return out;
}

std::shared_ptr<SymbolData> Noveral::ClassifyMusicalSymbol(const Rect& rect)
{
    auto out = std::make_shared<SymbolData>();
    ClassifyWith(NetId::MusicalSymbolsNet, rect, *out);
    return out;
}

// Each operation below differs only in the net it asks; its result follows the order of sources in
// ClassifyWith.
#define NOVERAL_CLASSIFY(Operation, Id)                          \
    void Noveral::Operation(const Rect& rect, SymbolData& out) \
    {                                                          \
        ClassifyWith(NetId::Id, rect, out);                    \
    }

NOVERAL_CLASSIFY(ClassifyDot, DotNet)
NOVERAL_CLASSIFY(ClassifyFlag, FlagNet)
NOVERAL_CLASSIFY(ClassifyNotehead, NoteheadsNet)
NOVERAL_CLASSIFY(ClassifyTimeSignNumber, TimeSignNumbersNet)
NOVERAL_CLASSIFY(ClassifyTrill, TrillNet)
NOVERAL_CLASSIFY(ClassifyRest, RestsNet)
NOVERAL_CLASSIFY(ClassifySemicircleTimeSign, SemicircleTimeSignNet)
NOVERAL_CLASSIFY(ClassifyShortTie, ShortTieNet)
NOVERAL_CLASSIFY(ClassifySimileMark, SimileMarkNet)
NOVERAL_CLASSIFY(ClassifySingleDigit, SingleDigitsNet)
NOVERAL_CLASSIFY(ClassifySolidNotehead, SolidNoteheadsNet)
NOVERAL_CLASSIFY(ClassifyStemMiddle, StemMiddlesNet)
NOVERAL_CLASSIFY(ClassifyStemNoteOnLine, StemNotesLinesNet)
NOVERAL_CLASSIFY(ClassifyStemNoteOnSpace, StemNotesSpacesNet)
NOVERAL_CLASSIFY(ClassifyPedal, PedalsNet)
NOVERAL_CLASSIFY(ClassifyWholeNoteOnLine, WholeNotesOnLineNet)
NOVERAL_CLASSIFY(ClassifyWholeNoteOnSpace, WholeNotesOnSpaceNet)
NOVERAL_CLASSIFY(ClassifyWholeNote, WholeNotesNet)

#undef NOVERAL_CLASSIFY

void Noveral::RecognizeTextSymbols(const Rect& region, SymbolList& output, int candidateCount)
{
    const std::shared_ptr<Image> page = PageImage();
    // Unlike ClassifyWith, this needs a page even when answers are scripted, because the scanner
    // reads it. On return here the output list is left as it was.
    if (!page || (!Net(NetId::AllNet).IsLoaded() && !m_answers))
        return;
    VerObjectList objects;
    {
        // The inner block destroys the scanner before recognition starts; its objects are moved
        // out first.
        VerScanner scanner(page, region);
        scanner.Run();
        objects = std::move(scanner.Result());
    }
    // The cast is unchecked and relies on CreateNet building an AllNet for this id. The net may
    // still be unloaded here if a provider is set.
    TextSymbolRecognizer recognizer(page, region, static_cast<AllNet&>(Net(NetId::AllNet)), std::move(objects), output,
                                    candidateCount, nullptr);
    recognizer.SetAnswerProvider(m_answers ? &m_answers : nullptr);
    recognizer.Run();
}

} // namespace noveral
