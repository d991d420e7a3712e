// One trained classifier: a four-layer convolutional net over a 29 x 29
// picture of a page rectangle, read from a stream of float32 weights.
#pragma once

#include "NeuralTypes.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace noveral {

// A weight stream: floats in place, kept alive by owner (null for the
// streams compiled into the program).
struct WeightStream
{
    const float* data = nullptr;
    std::size_t count = 0;
    std::shared_ptr<const void> owner;
};

// Hands a net another stream by its stream name (the file name without the
// folder); a null answer leaves the net its embedded stream. For tests and
// the training tools; returns the provider it replaces.
using WeightStreamProvider = std::function<std::shared_ptr<const std::vector<float>>(const std::string& name)>;
WeightStreamProvider SetWeightStreamProvider(WeightStreamProvider provider);

// Reads floats from a stream; a read at or past the end clears good.
class WeightReader
{
public:
    WeightReader(const float* data, std::size_t count) : m_pos(data), m_end(data + count) {}
    bool Good() const { return m_good; }
    float Next();
    // Start of the next count values, or null (and not good) past the end.
    const float* Take(std::size_t count);

private:
    const float* m_pos;
    const float* m_end;
    bool m_good = true;
};

struct ConvolutionLayer
{
    std::int32_t maps = 0;
    std::int32_t outU = 0;
    std::int32_t outV = 0;
    std::int32_t kernelU = 0;
    std::int32_t kernelV = 0;
    std::int32_t inMaps = 0;
    std::int32_t inU = 0;
    std::int32_t inV = 0;
    // maps x inMaps x kernelU x kernelV, then one bias per map.
    const float* weights = nullptr;
    const float* biases = nullptr;
    // Node (m, u, v) at (m * outU + u) * outV + v.
    std::vector<float> outputs;
    // Scratch: the input under kernel offset (im, a, c) of every node, at
    // ((im * kernelU + a) * kernelV + c) * outU * outV + u * outV + v.
    std::vector<float> patches;
};

struct FullLayer
{
    std::int32_t nodes = 0;
    std::int32_t inputs = 0;
    // Per node: its inputs weights, then its bias.
    const float* weights = nullptr;
    // The same weights by blocks of eight nodes, input by input with the
    // block's nodes side by side (zeros past the last node); no biases.
    const float* blocked = nullptr;
    std::shared_ptr<const std::vector<float>> blockedOwner;
    std::vector<float> outputs;
};

class LearnedNet
{
public:
    virtual ~LearnedNet();

    // Builds the layers from the stream; throws FileReadException on a
    // short stream or one that does not fit the topology, keeping what was
    // loaded before.
    virtual bool Load();
    // Fills the candidate list of the record from its rectangle: the best
    // classes with (y + 1) / 2. Nothing on an unloaded net.
    virtual void Classify(const Image& image, ComplexSymbolData& symbol);
    // The rectangle, the best code and the confidence of the best two
    // outputs; code and confidence 0 on an unloaded net.
    virtual void ClassifyRect(const Image& image, const Rect& rect, SymbolData& out);

    virtual int ClassCount() const = 0;
    virtual std::int32_t LabelOf(int index) const = 0;
    // The stream's file name without the folder.
    virtual const char* StreamName() const = 0;
    // The library's data folder followed by the stream name.
    std::string FileName() const;
    // 132,830 + 101 x ClassCount.
    std::size_t BlobSize() const;
    // Start of the stream in effect (null when it is empty).
    const float* BlobData() const;

    bool IsLoaded() const { return m_loaded; }
    // The ranked outputs for a rectangle (loaded nets only).
    std::vector<LabelScore> Rank(const Image& image, const Rect& rect);
    // The forward pass over a prepared 29 x 29 input (column-major).
    void Propagate(const float* input);
    const std::vector<float>& Outputs() const { return m_output.outputs; }

protected:
    LearnedNet() = default;
    // The stream compiled into the program.
    virtual WeightStream EmbeddedStream() const = 0;

private:
    WeightStream CurrentStream() const;

    ConvolutionLayer m_first;
    ConvolutionLayer m_second;
    FullLayer m_third;
    FullLayer m_output;
    bool m_loaded = false;
    std::shared_ptr<const void> m_streamOwner;
    mutable std::shared_ptr<const void> m_lastAsked;
};

// Floats of a net's stream for N classes.
constexpr std::size_t StreamFloats(int classCount)
{
    return 132830 + 101 * std::size_t(classCount);
}

} // namespace noveral
