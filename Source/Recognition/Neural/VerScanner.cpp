/*
 * Splits the ink of an image region into connected objects in one sweep from left to right.
 * ScanColumns turns the columns into vertical runs of ink; BuildObjects then attaches each run to
 * an object reaching the column before, and joins objects that a run bridges. Columns and rows are
 * image coordinates throughout, not relative to the region, and both ends of a run are inclusive.
 */
#include "VerScanner.h"

#include <algorithm>

namespace noveral {

namespace {

void InsertByTop(std::vector<Run>& runs, const Run& run)
{
    auto at = std::upper_bound(runs.begin(), runs.end(), run, [](const Run& a, const Run& b) { return a.top < b.top; });
    runs.insert(at, run);
}

} // namespace

Rect ResolveRegion(const Image& image, const Rect& region)
{
    Rect r = region;
    if (r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0)
        r = Rect{0, 0, image.Width(), image.Height()};
    // The sums are made in 64 bits so that a large x plus width cannot overflow. A negative size
    // counts as 0, and clipping shortens the region: x -5 with width 20 becomes x 0 with width 15.
    const std::int64_t x0 = std::max<std::int64_t>(r.x, 0);
    const std::int64_t y0 = std::max<std::int64_t>(r.y, 0);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t(r.x) + std::max(r.width, 0), image.Width());
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t(r.y) + std::max(r.height, 0), image.Height());
    if (x1 <= x0 || y1 <= y0)
        return Rect{0, 0, 0, 0};
    return Rect{std::int32_t(x0), std::int32_t(y0), std::int32_t(x1 - x0), std::int32_t(y1 - y0)};
}

// Only the column just before is checked, and a diagonal contact counts: a run on rows 10 to 14
// touches one that ends on row 9 or starts on row 15.
bool VerObject::Touches(const Run& run, int column) const
{
    auto it = m_columns.find(column - 1);
    if (it == m_columns.end())
        return false;
    for (const Run& p : it->second)
        if (p.bottom >= run.top - 1 && p.top - 1 <= run.bottom)
            return true;
    return false;
}

void VerObject::Add(int column, const Run& run)
{
    InsertByTop(m_columns[column], run);
}

void VerObject::Merge(const VerObject& other)
{
    for (const auto& [column, runs] : other.m_columns)
        for (const Run& run : runs)
            InsertByTop(m_columns[column], run);
}

Rect VerObject::Bounds() const
{
    if (m_columns.empty())
        return Rect{};
    std::int32_t top = INT32_MAX;
    std::int32_t bottom = INT32_MIN;
    for (const auto& column : m_columns)
        for (const Run& run : column.second) {
            top = std::min(top, run.top);
            bottom = std::max(bottom, run.bottom);
        }
    // Add and Merge create a column only together with a run, so the first and last keys both hold
    // ink.
    const int first = m_columns.begin()->first;
    const int last = m_columns.rbegin()->first;
    return Rect{first, top, last - first + 1, bottom - top + 1};
}

VerScanner::VerScanner(std::shared_ptr<const Image> image, const Rect& region)
    : RecogTask(std::move(image)), m_region(m_image ? ResolveRegion(*m_image, region) : Rect{})
{
}

bool VerScanner::Run()
{
    m_runs.clear();
    m_result = VerObjectList();
    ScanColumns();
    BuildObjects();
    return true;
}

void VerScanner::ScanColumns()
{
    if (!m_image || m_image->IsEmpty() || m_region.width <= 0 || m_region.height <= 0)
        return;
    // Indexed by image column, so the entries left of the region stay empty.
    m_runs.resize(std::size_t(m_region.x) + m_region.width);
    const int bottom = m_region.y + m_region.height - 1;
    for (int c = m_region.x; c < m_region.x + m_region.width; ++c) {
        // The type needs its namespace here, because the member function Run hides it inside the
        // class.
        std::vector<noveral::Run>& runs = m_runs[std::size_t(c)];
        bool open = false;
        noveral::Run run;
        for (int r = m_region.y; r <= bottom; ++r) {
            const bool ink = m_image->At(c, r) <= 170;
            if (ink && !open) {
                open = true;
                run.top = r;
            } else if (!ink && open) {
                open = false;
                run.bottom = r - 1;
                runs.push_back(run);
            }
        }
        // Ink that reaches the region's last row has no blank pixel after it to close the run.
        if (open) {
            run.bottom = bottom;
            runs.push_back(run);
        }
    }
}

void VerScanner::BuildObjects()
{
    struct Entry
    {
        std::shared_ptr<VerObject> object;
        bool touched = false;
    };
    std::vector<Entry> active;
    std::vector<std::shared_ptr<VerObject>> pending;
    for (std::size_t column = 0; column < m_runs.size(); ++column) {
        const int c = static_cast<int>(column);
        for (const noveral::Run& run : m_runs[column]) {
            std::ptrdiff_t first = -1;
            for (std::size_t i = 0; i < active.size();) {
                if (!active[i].object->Touches(run, c)) {
                    ++i;
                } else if (first < 0) {
                    active[i].object->Add(c, run);
                    active[i].touched = true;
                    first = std::ptrdiff_t(i++);
                } else {
                    // A second object touched by the same run is part of the first, as when a
                    // vertical stroke joins two arms. Its index is larger than first, so erasing
                    // it leaves first valid.
                    active[std::size_t(first)].object->Merge(*active[i].object);
                    active.erase(active.begin() + std::ptrdiff_t(i));
                }
            }
            if (first < 0) {
                auto object = std::make_shared<VerObject>();
                object->Add(c, run);
                pending.push_back(std::move(object));
            }
        }
        // An object without a run in this column cannot be touched again, so it is finished. Going
        // backwards keeps the indexes still to be visited valid.
        for (std::size_t i = active.size(); i-- > 0;)
            if (!active[i].touched) {
                m_result.push_back(active[i].object);
                active.erase(active.begin() + std::ptrdiff_t(i));
            }
        for (Entry& entry : active)
            entry.touched = false;
        // New objects join only after that sweep, which would otherwise take them for finished.
        for (auto& object : pending)
            active.push_back(Entry{std::move(object), false});
        pending.clear();
    }
    for (std::size_t i = active.size(); i-- > 0;)
        m_result.push_back(active[i].object);
}

} // namespace noveral
