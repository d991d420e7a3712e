#include "LearnedNet.h"

#include "Noveral.h"
#include "NetImage.h"
#include "NetTanh.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>

static_assert(std::endian::native == std::endian::little, "weight streams are little-endian float32 read in place");

namespace noveral {

namespace {

// Wider vectors where the processor has them (never fused multiply-adds).
// Not under the thread sanitizer: its checks in the clone resolver run
// before it is set up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define BV_NET_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define BV_NET_KERNEL
#endif

std::mutex& ProviderMutex()
{
    static std::mutex s_mutex;
    return s_mutex;
}

WeightStreamProvider& ProviderStore()
{
    static WeightStreamProvider s_provider;
    return s_provider;
}

// A header value: an exact-range float truncated toward zero; -1 for a value
// that is no 32-bit integer (never a valid extent).
std::int32_t HeaderValue(WeightReader& reader)
{
    const float value = reader.Next();
    if (!std::isfinite(value) || value <= -2147483648.0f || value >= 2147483648.0f)
        return -1;
    return static_cast<std::int32_t>(value);
}

bool AllFinite(const float* values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

// The embedded streams never change: their values are checked once in the
// process, not at every page's load.
class CheckedStreams
{
public:
    bool Has(const float* pData)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::find(m_checked.begin(), m_checked.end(), pData) != m_checked.end();
    }
    void Add(const float* pData)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (std::find(m_checked.begin(), m_checked.end(), pData) == m_checked.end())
            m_checked.push_back(pData);
    }

private:
    std::mutex m_mutex;
    std::vector<const float*> m_checked;
};

CheckedStreams& CheckedEmbeddedStreams()
{
    static CheckedStreams s_streams;
    return s_streams;
}

// Nodes summed side by side in one vector.
using nettanh::Lanes;
constexpr std::size_t kLanes = nettanh::kLaneCount;

// Reads a convolution layer whose header must be exactly the expected one;
// with bCheck its values must be finite.
bool ReadConvolution(WeightReader& reader, ConvolutionLayer& layer, const std::int32_t (&expected)[8], bool bCheck)
{
    std::int32_t header[9];
    for (std::int32_t& value : header)
        value = HeaderValue(reader);
    if (!reader.Good() || header[8] != 0)
        return false;
    for (int i = 0; i < 8; ++i)
        if (header[i] != expected[i])
            return false;
    layer.maps = header[0];
    layer.outU = header[1];
    layer.outV = header[2];
    layer.kernelU = header[3];
    layer.kernelV = header[4];
    layer.inMaps = header[5];
    layer.inU = header[6];
    layer.inV = header[7];
    const std::size_t weightCount = std::size_t(layer.maps) * layer.inMaps * layer.kernelU * layer.kernelV;
    layer.weights = reader.Take(weightCount);
    layer.biases = reader.Take(std::size_t(layer.maps));
    if (!reader.Good() ||
        (bCheck && (!AllFinite(layer.weights, weightCount) || !AllFinite(layer.biases, std::size_t(layer.maps)))))
        return false;
    layer.outputs.assign(std::size_t(layer.maps) * layer.outU * layer.outV, 0.0f);
    // A vector's worth past the end: a last part-filled block of nodes reads
    // whole vectors.
    layer.patches.assign(std::size_t(layer.inMaps) * layer.kernelU * layer.kernelV * layer.outU * layer.outV + kLanes,
                         0.0f);
    return true;
}

std::shared_ptr<const std::vector<float>> MakeBlockedWeights(const float* weights, std::int32_t nodes,
                                                              std::int32_t inputs)
{
    const std::size_t row = std::size_t(inputs) + 1;
    const std::size_t blocks = (std::size_t(nodes) + kLanes - 1) / kLanes;
    auto blocked = std::make_shared<std::vector<float>>(blocks * std::size_t(inputs) * kLanes, 0.0f);
    float* out = blocked->data();
    for (std::size_t k = 0; k < blocks; ++k)
        for (std::size_t j = 0; j < std::size_t(inputs); ++j, out += kLanes)
            for (std::size_t b = 0; b < kLanes && k * kLanes + b < std::size_t(nodes); ++b)
                out[b] = weights[row * (k * kLanes + b) + j];
    return blocked;
}

// The blocked weights of an embedded stream's layer are made once in the
// process and shared; a provided stream's are made at each load (its
// memory may be reused by another stream later).
std::shared_ptr<const std::vector<float>> BlockedWeights(const float* weights, std::int32_t nodes,
                                                          std::int32_t inputs, bool bEmbedded)
{
    if (!bEmbedded)
        return MakeBlockedWeights(weights, nodes, inputs);
    static std::mutex s_mutex;
    static std::vector<std::pair<const float*, std::shared_ptr<const std::vector<float>>>> s_made;
    std::lock_guard<std::mutex> lock(s_mutex);
    for (const auto& [pWeights, pBlocked] : s_made)
        if (pWeights == weights)
            return pBlocked;
    s_made.emplace_back(weights, MakeBlockedWeights(weights, nodes, inputs));
    return s_made.back().second;
}

bool ReadFull(WeightReader& reader, FullLayer& layer, std::int32_t nodes, std::int32_t inputs, bool bCheck,
              bool bEmbedded)
{
    const std::int32_t nodeCount = HeaderValue(reader);
    const std::int32_t inputCount = HeaderValue(reader);
    const std::int32_t terminator = HeaderValue(reader);
    if (!reader.Good() || terminator != 0 || nodeCount != nodes || inputCount != inputs)
        return false;
    layer.nodes = nodeCount;
    layer.inputs = inputCount;
    const std::size_t count = std::size_t(nodes) * (std::size_t(inputs) + 1);
    layer.weights = reader.Take(count);
    if (!reader.Good() || (bCheck && !AllFinite(layer.weights, count)))
        return false;
    layer.blockedOwner = BlockedWeights(layer.weights, nodes, inputs, bEmbedded);
    layer.blocked = layer.blockedOwner->data();
    layer.outputs.assign(std::size_t(nodes), 0.0f);
    return true;
}

// Every node's sum adds its products in the order input map, kernel offset
// along U, along V, then the bias. The inputs are first laid out per kernel
// offset for all nodes, so that the nodes of a map are summed side by side
// (each in its own order) over contiguous memory.
BV_NET_KERNEL void ForwardConvolution(ConvolutionLayer& layer, const float* input)
{
    const int strideU = layer.outU > 1 ? (layer.inU - layer.kernelU) / (layer.outU - 1) : 0;
    const int strideV = layer.outV > 1 ? (layer.inV - layer.kernelV) / (layer.outV - 1) : 0;
    const std::size_t nodes = std::size_t(layer.outU) * layer.outV;
    const std::size_t offsets = std::size_t(layer.inMaps) * layer.kernelU * layer.kernelV;
    float* patch = layer.patches.data();
    for (int im = 0; im < layer.inMaps; ++im)
        for (int a = 0; a < layer.kernelU; ++a)
            for (int c = 0; c < layer.kernelV; ++c)
                for (int u = 0; u < layer.outU; ++u) {
                    const float* x = input + (std::size_t(im) * layer.inU + (u * strideU + a)) * layer.inV + c;
                    for (int v = 0; v < layer.outV; ++v)
                        *patch++ = x[v * strideV];
                }
    // Eight nodes a vector, their sums kept in it over all offsets, a few
    // vectors side by side (each its own chain of additions); a last block
    // of fewer nodes is summed whole and only its nodes are kept.
    float* out = layer.outputs.data();
    for (int m = 0; m < layer.maps; ++m) {
        const float* w = layer.weights + std::size_t(m) * offsets;
        const float bias = layer.biases[m];
        std::size_t n0 = 0;
        const auto sumBlocks = [&]<std::size_t kBlocks>() __attribute__((always_inline)) {
            Lanes sums[kBlocks] = {};
            const float* p = layer.patches.data() + n0;
            for (std::size_t k = 0; k < offsets; ++k, p += nodes) {
                for (std::size_t i = 0; i < kBlocks; ++i) {
                    Lanes inputs;
                    std::memcpy(&inputs, p + i * kLanes, sizeof inputs);
                    const Lanes products = w[k] * inputs;
                    sums[i] += products;
                }
            }
            for (std::size_t i = 0; i < kBlocks; ++i) {
                const std::size_t count = std::min(kLanes, nodes - n0);
                for (std::size_t b = count; b < kLanes; ++b)
                    sums[i][b] = 0.0f;
                const Lanes values = nettanh::TanhLanes(sums[i] + bias);
                std::memcpy(out, &values, count * sizeof(float));
                out += count;
                n0 += count;
            }
        };
        while (n0 + 4 * kLanes < nodes)
            sumBlocks.template operator()<4>();
        switch ((nodes - n0 + kLanes - 1) / kLanes) {
        case 4: sumBlocks.template operator()<4>(); break;
        case 3: sumBlocks.template operator()<3>(); break;
        case 2: sumBlocks.template operator()<2>(); break;
        case 1: sumBlocks.template operator()<1>(); break;
        default: break;
        }
    }
}

// Each node sums its inputs in order and adds its bias last; the eight
// nodes of a block are summed side by side over the blocked weights, a few
// blocks at a time (each its own chain of additions).
BV_NET_KERNEL void ForwardFull(FullLayer& layer, const float* input)
{
    const std::size_t row = std::size_t(layer.inputs) + 1;
    const std::size_t inputs = std::size_t(layer.inputs);
    const std::size_t blocks = (std::size_t(layer.nodes) + kLanes - 1) / kLanes;
    std::size_t block = 0;
    const auto sumBlocks = [&]<std::size_t kBlocks>() __attribute__((always_inline)) {
        Lanes sums[kBlocks] = {};
        const float* w = layer.blocked + block * inputs * kLanes;
        for (std::size_t j = 0; j < inputs; ++j, w += kLanes) {
            for (std::size_t i = 0; i < kBlocks; ++i) {
                Lanes weights;
                std::memcpy(&weights, w + i * inputs * kLanes, sizeof weights);
                const Lanes products = weights * input[j];
                sums[i] += products;
            }
        }
        for (std::size_t i = 0; i < kBlocks; ++i, ++block) {
            const std::size_t count = std::min(kLanes, std::size_t(layer.nodes) - block * kLanes);
            Lanes biases = {};
            for (std::size_t b = 0; b < count; ++b)
                biases[b] = layer.weights[row * (block * kLanes + b) + inputs];
            const Lanes values = nettanh::TanhLanes(sums[i] + biases);
            for (std::size_t b = 0; b < count; ++b)
                layer.outputs[block * kLanes + b] = values[b];
        }
    };
    while (block + 4 <= blocks)
        sumBlocks.template operator()<4>();
    switch (blocks - block) {
    case 3: sumBlocks.template operator()<3>(); break;
    case 2: sumBlocks.template operator()<2>(); break;
    case 1: sumBlocks.template operator()<1>(); break;
    default: break;
    }
}

} // namespace

WeightStreamProvider SetWeightStreamProvider(WeightStreamProvider provider)
{
    std::lock_guard<std::mutex> lock(ProviderMutex());
    std::swap(ProviderStore(), provider);
    return provider;
}

float WeightReader::Next()
{
    if (!m_good || m_pos >= m_end) {
        m_good = false;
        return 0.0f;
    }
    return *m_pos++;
}

const float* WeightReader::Take(std::size_t count)
{
    if (!m_good || std::size_t(m_end - m_pos) < count) {
        m_good = false;
        return nullptr;
    }
    const float* start = m_pos;
    m_pos += count;
    return start;
}

LearnedNet::~LearnedNet() = default;

WeightStream LearnedNet::CurrentStream() const
{
    std::shared_ptr<const std::vector<float>> provided;
    {
        std::lock_guard<std::mutex> lock(ProviderMutex());
        if (ProviderStore())
            provided = ProviderStore()(StreamName());
    }
    if (provided)
        return WeightStream{provided->data(), provided->size(), provided};
    return EmbeddedStream();
}

std::string LearnedNet::FileName() const
{
    return GetDataFolder() + StreamName();
}

std::size_t LearnedNet::BlobSize() const
{
    return StreamFloats(ClassCount());
}

const float* LearnedNet::BlobData() const
{
    WeightStream stream = CurrentStream();
    m_lastAsked = stream.owner;
    return stream.count ? stream.data : nullptr;
}

bool LearnedNet::Load()
{
    WeightStream stream = CurrentStream();
    WeightReader reader(stream.data, stream.data ? stream.count : 0);
    const bool bEmbedded = stream.data && !stream.owner;
    const bool bCheck = !bEmbedded || !CheckedEmbeddedStreams().Has(stream.data);
    static constexpr std::int32_t kFirst[8] = {6, 13, 13, 5, 5, 1, kNetInputSide, kNetInputSide};
    static constexpr std::int32_t kSecond[8] = {50, 5, 5, 5, 5, 6, 13, 13};
    ConvolutionLayer first;
    ConvolutionLayer second;
    FullLayer third;
    FullLayer output;
    if (!ReadConvolution(reader, first, kFirst, bCheck) || !ReadConvolution(reader, second, kSecond, bCheck)
        || !ReadFull(reader, third, 100, second.maps * second.outU * second.outV, bCheck, bEmbedded)
        || !ReadFull(reader, output, ClassCount(), third.nodes, bCheck, bEmbedded))
        throw FileReadException(StreamName());
    if (bEmbedded && bCheck)
        CheckedEmbeddedStreams().Add(stream.data);
    m_first = std::move(first);
    m_second = std::move(second);
    m_third = std::move(third);
    m_output = std::move(output);
    m_streamOwner = stream.owner;
    m_loaded = true;
    return m_loaded;
}

void LearnedNet::Propagate(const float* input)
{
    ForwardConvolution(m_first, input);
    ForwardConvolution(m_second, m_first.outputs.data());
    ForwardFull(m_third, m_second.outputs.data());
    ForwardFull(m_output, m_third.outputs.data());
}

std::vector<LabelScore> LearnedNet::Rank(const Image& image, const Rect& rect)
{
    float input[kNetInputSide * kNetInputSide];
    PrepareNetInput(image, rect, input);
    Propagate(input);
    std::vector<LabelScore> ranked;
    ranked.reserve(m_output.outputs.size());
    for (std::size_t i = 0; i < m_output.outputs.size(); ++i) {
        const LabelScore entry{LabelOf(int(i)), m_output.outputs[i]};
        // Straight insertion: an entry moves only past strictly smaller ones.
        std::size_t at = ranked.size();
        while (at > 0 && ranked[at - 1].y < entry.y)
            --at;
        ranked.insert(ranked.begin() + std::ptrdiff_t(at), entry);
    }
    return ranked;
}

void LearnedNet::Classify(const Image& image, ComplexSymbolData& symbol)
{
    if (!m_loaded)
        return;
    const std::vector<LabelScore> ranked = Rank(image, symbol.Bounds());
    const std::size_t count = std::min(symbol.candidates.size(), ranked.size());
    for (std::size_t i = 0; i < count; ++i) {
        symbol.candidates[i].code = ranked[i].code;
        symbol.candidates[i].score = (ranked[i].y + 1.0f) * 0.5f;
    }
}

void LearnedNet::ClassifyRect(const Image& image, const Rect& rect, SymbolData& out)
{
    out.x = rect.x;
    out.y = rect.y;
    out.width = rect.width;
    out.height = rect.height;
    out.code = 0;
    out.confidence = 0.0f;
    if (!m_loaded)
        return;
    const std::vector<LabelScore> ranked = Rank(image, rect);
    out.code = ranked[0].code;
    float difference = std::fabs(ranked[0].y - ranked[1].y);
    if (difference >= 1.05f)
        difference = 0.95f;
    out.confidence = difference;
}

} // namespace noveral
