// The connected pieces of ink of a page region: vertical runs of dark
// pixels per column, joined across neighbouring columns (also diagonally).
#pragma once

#include "NeuralTypes.h"

#include <map>
#include <memory>
#include <vector>

namespace noveral {

// The common base of the tasks of the text-symbol pass.
class RecogTask
{
public:
    explicit RecogTask(std::shared_ptr<const Image> image) : m_image(std::move(image)) {}
    virtual ~RecogTask() = default;
    virtual bool Run() = 0;
    virtual void SetContext(void* context) { m_context = context; }
    virtual void* GetContext() const { return m_context; }

protected:
    std::shared_ptr<const Image> m_image;
    void* m_context = nullptr;
};

// A vertical run of ink: top and bottom row, both inclusive.
struct Run
{
    std::int32_t top = 0;
    std::int32_t bottom = 0;
};

class VerObject
{
public:
    // True when a run of the previous column overlaps or meets the run
    // diagonally.
    bool Touches(const Run& run, int column) const;
    // Adds a run to a column in order of top row.
    void Add(int column, const Run& run);
    // Takes over the other object's runs, column by column in top-row order.
    void Merge(const VerObject& other);
    Rect Bounds() const;
    const std::map<int, std::vector<Run>>& Columns() const { return m_columns; }

private:
    std::map<int, std::vector<Run>> m_columns;
};

using VerObjectList = std::vector<std::shared_ptr<VerObject>>;

class VerScanner : public RecogTask
{
public:
    // An all-zero region stands for the whole image; any region is clipped
    // to the image.
    VerScanner(std::shared_ptr<const Image> image, const Rect& region);
    bool Run() override;
    // The objects in the order they were completed.
    VerObjectList& Result() { return m_result; }
    const Rect& Region() const { return m_region; }

private:
    void ScanColumns();
    void BuildObjects();

    std::vector<std::vector<noveral::Run>> m_runs;
    VerObjectList m_result;
    Rect m_region;
};

// The region with all zeros resolved to the whole image, clipped to it.
Rect ResolveRegion(const Image& image, const Rect& region);

} // namespace noveral
