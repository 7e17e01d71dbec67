#include "drawing/stroke_item.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPathStroker>
#include <QStyleOptionGraphicsItem>

#include <algorithm>

namespace {

// Room reserved around a growing stroke: at least this much, else a quarter
// of its size, so a stroke changes bounds (a repaint of the reserved area)
// only a few times however long it gets. Settling at the release repaints
// the whole reserve once, so it is kept no larger than that.
constexpr double LIVE_BOUNDS_MIN_MARGIN = 64.0;
// Antialiasing may touch one pixel beyond the geometric pen edge.
constexpr double ANTIALIAS_PAD = 2.0;
constexpr double UNIFORM_PRESSURE_TOLERANCE = 0.000001;
// Segments per chunk: small enough for cheap culling and rasterising, large
// enough that the round caps at chunk ends cost little.
constexpr std::size_t CHUNK_SEGMENTS = 64;
// Pressure widths are rounded to this fraction of a device pixel, so that
// neighbouring segments share a pen and join into one polyline.
constexpr double WIDTH_STEPS_PER_DEVICE_PIXEL = 4.0;
// A bevel join may fall this far (device pixels) inside the round join it
// stands for; sharper turns break the polyline, where round caps meet.
constexpr double JOIN_TOLERANCE = 1.0 / 32.0;

double width_factor(double pressure)
{
    return std::clamp(pressure, PRESSURE_MIN_WIDTH_FACTOR, DEFAULT_PRESSURE);
}

bool is_full_pressure(double pressure)
{
    return pressure >= DEFAULT_PRESSURE - UNIFORM_PRESSURE_TOLERANCE;
}

void grow(QRectF &bounds, QPointF point)
{
    // QRectF::united ignores zero-sized rectangles, so grow by hand.
    bounds.setLeft(std::min(bounds.left(), point.x()));
    bounds.setRight(std::max(bounds.right(), point.x()));
    bounds.setTop(std::min(bounds.top(), point.y()));
    bounds.setBottom(std::max(bounds.bottom(), point.y()));
}

// Whether the turn at `at` (from `before`, towards `after`) is too sharp for
// a bevel join of half-width `radius` device pixels.
bool is_sharp_turn(QPointF before, QPointF at, QPointF after, double radius)
{
    const QPointF a = at - before, b = after - at;
    const double la = std::hypot(a.x(), a.y()), lb = std::hypot(b.x(), b.y());
    if (la == 0.0 || lb == 0.0)
        return false;
    const double cos_turn = (a.x() * b.x() + a.y() * b.y()) / (la * lb);
    const double cos_half = std::sqrt(std::max(0.0, (1.0 + cos_turn) / 2.0));
    return radius * (1.0 - cos_half) > JOIN_TOLERANCE;
}

// Whether `box` meets `area`, edges included: unlike QRectF::intersects, a
// box of no width or height (a straight run) still meets what holds its line.
bool meets(const QRectF &box, const QRectF &area)
{
    return box.left() <= area.right() && box.right() >= area.left() && box.top() <= area.bottom() &&
           box.bottom() >= area.top();
}

} // namespace

StrokeItem::StrokeItem(const QString &color_, int width_, double opacity)
    : color(color_), width(width_), opacity_value(opacity)
{
    setPen(_make_pen(color, width));
    setOpacity(opacity_value);
    // Painting culls segments to the exposed area, which Qt passes only
    // with the extended style option.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption, true);
}

void StrokeItem::start(QPointF point, double pressure)
{
    prepareGeometryChange();
    _points.clear();
    _pressures.clear();
    _path = QPainterPath();
    _path.moveTo(point);
    _points.push_back(point);
    _pressures.push_back(pressure);
    _uniform = is_full_pressure(pressure);
    _point_bounds = QRectF(point, QSizeF(0, 0));
    _chunk_bounds.assign(1, _point_bounds);
    _started = true;
    _shape_valid = false;
    QGraphicsPathItem::setPath(_path);
}

void StrokeItem::_add_chunk_point(QPointF point)
{
    // The point just appended ends segment n - 1; a chunk's first point is
    // the last point of the chunk before.
    const std::size_t segment = _points.size() - 1;
    if (segment > _chunk_bounds.size() * CHUNK_SEGMENTS)
        _chunk_bounds.push_back(QRectF(_points[segment - 1], QSizeF(0, 0)));
    grow(_chunk_bounds.back(), point);
}

void StrokeItem::_append(QPointF point, double pressure)
{
    _path.lineTo(point);
    _points.push_back(point);
    _pressures.push_back(pressure);
    _uniform = _uniform && is_full_pressure(pressure);
    grow(_point_bounds, point);
    _add_chunk_point(point);
    _shape_valid = false;
}

QRectF StrokeItem::extend_to(QPointF point, double pressure)
{
    if (!_started) {
        start(point, pressure);
        return {};
    }
    const QPointF previous = _points.back();
    const double pad = width / 2.0 + ANTIALIAS_PAD;
    const QRectF dirty = QRectF(previous, point).normalized().adjusted(-pad, -pad, pad, pad);
    if (!scene()) {
        prepareGeometryChange();
        _append(point, pressure);
        QGraphicsPathItem::setPath(_path);
        return dirty;
    }
    _append(point, pressure);
    _reserve_live_bounds(dirty);
    // Through the scene: Qt drops an item's partial updates once its bounds
    // have changed unless Qt's own view painted it, and the overlay paints
    // ink itself.
    scene()->update(mapRectToScene(dirty));
    return dirty;
}

void StrokeItem::_reserve_live_bounds(const QRectF &needed)
{
    if (_live && _live_bounds.contains(needed))
        return;
    // The margin follows the stroke's own size, not the old reserve's: a
    // reserve grown from the last one would grow geometrically, and the
    // release repaints all of it.
    const QRectF stroke = _exact_bounds() | needed;
    const double margin = std::max(LIVE_BOUNDS_MIN_MARGIN, 0.25 * std::max(stroke.width(), stroke.height()));
    QRectF reserve = stroke.adjusted(-margin, -margin, margin, margin);
    if (_live)
        reserve |= _live_bounds;
    prepareGeometryChange();
    _live = true;
    _live_bounds = reserve;
}

void StrokeItem::settle()
{
    if (!_live)
        return;
    prepareGeometryChange();
    _live = false;
    _live_bounds = QRectF();
    QGraphicsPathItem::setPath(_path);
}

void StrokeItem::load_points(const std::vector<QPointF> &points, const std::vector<double> &pressures)
{
    prepareGeometryChange();
    _live = false;
    _live_bounds = QRectF();
    _shape_valid = false;
    _points.clear();
    _pressures.clear();
    _chunk_bounds.clear();
    _path = QPainterPath();
    if (points.empty()) {
        _started = false;
        _uniform = true;
        _point_bounds = QRectF();
        QGraphicsPathItem::setPath(_path);
        return;
    }
    _points = points;
    _pressures = pressures;
    // A record with a missing or extra pressure must not make painting read
    // past the list.
    _pressures.resize(_points.size(), DEFAULT_PRESSURE);
    _uniform = std::all_of(_pressures.begin(), _pressures.end(), is_full_pressure);
    _path.reserve(static_cast<int>(points.size()));
    _path.moveTo(points.front());
    _point_bounds = QRectF(points.front(), QSizeF(0, 0));
    _chunk_bounds.reserve(points.size() / CHUNK_SEGMENTS + 1);
    _chunk_bounds.push_back(_point_bounds);
    for (std::size_t i = 1; i < points.size(); ++i) {
        _path.lineTo(points[i]);
        grow(_point_bounds, points[i]);
        if (i > _chunk_bounds.size() * CHUNK_SEGMENTS)
            _chunk_bounds.push_back(QRectF(points[i - 1], QSizeF(0, 0)));
        grow(_chunk_bounds.back(), points[i]);
    }
    _started = true;
    QGraphicsPathItem::setPath(_path);
}

QRectF StrokeItem::_exact_bounds() const
{
    if (_points.empty())
        return {};
    const double half = pen().widthF() / 2.0;
    return _point_bounds.adjusted(-half, -half, half, half);
}

QRectF StrokeItem::boundingRect() const
{
    return _live ? _live_bounds : _exact_bounds();
}

double StrokeItem::width_at(std::size_t index) const
{
    const double full = pen().widthF();
    return _uniform || index >= _pressures.size() ? full : full * width_factor(_pressures[index]);
}

QPainterPath StrokeItem::shape() const
{
    if (!_shape_valid) {
        if (is_dot()) {
            // Its path is a lone move, which is empty to Qt.
            _shape_cache = QPainterPath();
            const double radius = pen().widthF() / 2.0;
            _shape_cache.addEllipse(_points.front(), radius, radius);
        } else if (_path.isEmpty()) {
            _shape_cache = _path;
        } else {
            QPainterPathStroker stroker;
            stroker.setCapStyle(pen().capStyle());
            stroker.setJoinStyle(pen().joinStyle());
            stroker.setMiterLimit(pen().miterLimit());
            stroker.setWidth(pen().widthF() > 0.0 ? pen().widthF() : 0.00000001);
            _shape_cache = stroker.createStroke(_path);
            _shape_cache.addPath(_path);
        }
        _shape_valid = true;
    }
    return _shape_cache;
}

QVariant StrokeItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemSceneChange && value.value<QGraphicsScene *>() != scene())
        settle();
    return QGraphicsPathItem::itemChange(change, value);
}

void StrokeItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    if (_points.size() < 2)
        return;
    QRectF area = _exact_bounds();
    if (option && option->exposedRect.isValid() && !option->exposedRect.isEmpty())
        area &= option->exposedRect;
    if (area.isEmpty())
        return;
    if (is_dot()) {
        // A zero-length polyline paints nothing, whatever its caps.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(Qt::NoPen);
        painter->setBrush(pen().color());
        const double radius = pen().widthF() * (_uniform ? 1.0 : width_factor(_pressures.front())) / 2.0;
        painter->drawEllipse(_points.front(), radius, radius);
        painter->restore();
        return;
    }

    // The polylines overlap at their caps; a translucent stroke is drawn
    // opaque into a layer that is then blended once, so overlaps do not
    // darken.
    if (painter->opacity() >= 1.0) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setBrush(Qt::NoBrush);
        _paint_runs(painter, area);
        painter->restore();
        return;
    }
    const QTransform device = painter->deviceTransform();
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QRect target = device.mapRect(area).toAlignedRect();
    if (target.isEmpty())
        return;
    QImage layer(target.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter layer_painter(&layer);
        layer_painter.setRenderHint(QPainter::Antialiasing, true);
        layer_painter.setTransform(device * QTransform::fromTranslate(-target.left(), -target.top()));
        _paint_runs(&layer_painter, area);
    }
    layer.setDevicePixelRatio(ratio);
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->drawImage(QPointF(target.topLeft()) / ratio, layer);
    painter->restore();
}

bool StrokeItem::reaches(const QRectF &local_rect) const
{
    if (_points.size() < 2)
        return false;
    // As _paint_runs culls: the pen's half width and antialiasing around
    // each segment's box.
    const double pad = pen().widthF() / 2.0 + ANTIALIAS_PAD;
    const QRectF area = local_rect.adjusted(-pad, -pad, pad, pad);
    for (std::size_t chunk = 0; chunk < _chunk_bounds.size(); ++chunk) {
        if (!meets(_chunk_bounds[chunk], area))
            continue;
        const std::size_t first = chunk * CHUNK_SEGMENTS;
        const std::size_t end = std::min(first + CHUNK_SEGMENTS, _points.size() - 1);
        for (std::size_t i = first + 1; i <= end; ++i)
            if (meets(QRectF(_points[i - 1], _points[i]).normalized(), area))
                return true;
    }
    return false;
}

void StrokeItem::_paint_runs(QPainter *painter, const QRectF &area) const
{
    const double full = pen().widthF();
    const QTransform device = painter->deviceTransform();
    // Device pixels per local unit; widths and join tolerance are judged on
    // the device, where a partial and a full repaint agree.
    const double scale = std::sqrt(std::abs(device.determinant()));
    const double step = scale > 0.0 ? 1.0 / (WIDTH_STEPS_PER_DEVICE_PIXEL * scale) : 0.0;
    const auto width_at = [&](std::size_t i) {
        if (_uniform)
            return full;
        const double exact = full * width_factor(_pressures[i]);
        const double rounded = step > 0.0 ? std::nearbyint(exact / step) * step : exact;
        // A zero-width pen would be cosmetic.
        return rounded > 0.0 ? rounded : exact;
    };

    QPen run_pen = pen();
    run_pen.setCapStyle(Qt::RoundCap);
    run_pen.setJoinStyle(Qt::BevelJoin);
    const double pad = full / 2.0 + ANTIALIAS_PAD;
    const std::size_t last_point = _points.size() - 1;
    const auto draw = [&](std::size_t from, std::size_t to, double run_width) {
        run_pen.setWidthF(run_width);
        painter->setPen(run_pen);
        painter->drawPolyline(&_points[from], static_cast<int>(to - from + 1));
    };
    // A segment that does not reach the area (padded by the pen and its
    // antialiasing) is left out: the run before it ends at a point whose
    // cap stays outside the area too, so the area's pixels do not change.
    const QRectF padded = area.adjusted(-pad, -pad, pad, pad);
    const auto reaches = [&](std::size_t i) { return meets(QRectF(_points[i - 1], _points[i]).normalized(), padded); };
    for (std::size_t chunk = 0; chunk < _chunk_bounds.size(); ++chunk) {
        if (!meets(_chunk_bounds[chunk], padded))
            continue;
        const std::size_t first = chunk * CHUNK_SEGMENTS;
        const std::size_t end = std::min(first + CHUNK_SEGMENTS, last_point);
        // Segment i runs from point i - 1 to point i; a run breaks where the
        // (quantised) width changes and at turns too sharp for a bevel.
        bool open = false;
        std::size_t run_start = first;
        double run_width = 0.0;
        for (std::size_t i = first + 1; i <= end; ++i) {
            if (!reaches(i)) {
                if (open)
                    draw(run_start, i - 1, run_width);
                open = false;
                continue;
            }
            const double segment_width = width_at(i);
            if (!open) {
                open = true;
                run_start = i - 1;
                run_width = segment_width;
            } else if (segment_width != run_width ||
                       is_sharp_turn(_points[i - 2], _points[i - 1], _points[i], run_width * scale / 2.0)) {
                draw(run_start, i - 1, run_width);
                run_start = i - 1;
                run_width = segment_width;
            }
        }
        if (open)
            draw(run_start, end, run_width);
    }
}
