// A paint device that draws nothing and records the primitives a device
// context hands its painter: lines, paths and polygons, each with the pen
// width in effect and the style of the device context's current pen (the
// framework paints every style solid, so only the device context knows it).
#pragma once

#include "GDI/DC.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <vector>

namespace bvtest {

struct RecordedPrimitive
{
    enum Kind
    {
        Line,
        Path,
        Polygon
    };
    Kind kind = Line;
    QLineF line;              // Line: painter coordinates (device pixel + 0.5)
    QPainterPath path;        // Path
    std::vector<QPointF> points; // Polygon
    double penWidth = 0.0;
    QColor penColour;
    int penStyle = bv::PS_SOLID; // of the device context's current pen

    // The end points of a line as device pixels.
    QPoint From() const { return QPoint(static_cast<int>(std::floor(line.x1())), static_cast<int>(std::floor(line.y1()))); }
    QPoint To() const { return QPoint(static_cast<int>(std::floor(line.x2())), static_cast<int>(std::floor(line.y2()))); }
};

class RecordingPaintEngine : public QPaintEngine
{
public:
    RecordingPaintEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & QPaintEngine::DirtyPen)
            m_pen = state.pen();
    }
    void drawLines(const QLineF* lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            RecordedPrimitive p = Make(RecordedPrimitive::Line);
            p.line = lines[i];
            primitives.push_back(p);
        }
    }
    void drawPath(const QPainterPath& path) override
    {
        RecordedPrimitive p = Make(RecordedPrimitive::Path);
        p.path = path;
        primitives.push_back(p);
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override
    {
        RecordedPrimitive p = Make(RecordedPrimitive::Polygon);
        p.points.assign(points, points + count);
        primitives.push_back(p);
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    // Texts are recorded by the device context (RecordingDC), not here.
    void drawTextItem(const QPointF&, const QTextItem&) override {}

    const bv::CDC* dc = nullptr;
    std::vector<RecordedPrimitive> primitives;

private:
    RecordedPrimitive Make(RecordedPrimitive::Kind kind) const
    {
        RecordedPrimitive p;
        p.kind = kind;
        p.penWidth = m_pen.widthF();
        p.penColour = m_pen.color();
        if (dc != nullptr && dc->GetCurrentPen() != nullptr)
            p.penStyle = dc->GetCurrentPen()->GetStyle();
        return p;
    }

    QPen m_pen;
};

class RecordingPaintDevice : public QPaintDevice
{
public:
    RecordingPaintDevice(int width = 1000, int height = 1000) : m_width(width), m_height(height) {}
    ~RecordingPaintDevice() override = default;

    QPaintEngine* paintEngine() const override { return &m_engine; }
    RecordingPaintEngine& Engine() { return m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_width;
        case PdmHeight:
            return m_height;
        case PdmWidthMM:
            return m_width * 254 / 960;
        case PdmHeightMM:
            return m_height * 254 / 960;
        case PdmNumColors:
            return 0x7FFFFFFF;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    int m_width;
    int m_height;
    mutable RecordingPaintEngine m_engine;
};

// A device context on a recording device: what a drawing hands the painter.
template <class DC>
class Recorder
{
public:
    explicit Recorder(int width = 1000, int height = 1000) : m_device(width, height)
    {
        m_device.Engine().dc = &m_dc;
        m_dc.Attach(new QPainter(&m_device));
    }
    ~Recorder() { delete m_dc.Detach(); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    DC& dc() { return m_dc; }
    std::vector<RecordedPrimitive>& Primitives() { return m_device.Engine().primitives; }
    std::vector<RecordedPrimitive> Of(RecordedPrimitive::Kind kind)
    {
        std::vector<RecordedPrimitive> found;
        for (const RecordedPrimitive& p : Primitives())
            if (p.kind == kind)
                found.push_back(p);
        return found;
    }

private:
    RecordingPaintDevice m_device;
    DC m_dc;
};

} // namespace bvtest
