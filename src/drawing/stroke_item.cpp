#include "drawing/items.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPathStroker>
#include <QStyleOptionGraphicsItem>

#include <algorithm>

namespace {

// Room reserved around a growing stroke: at least this much, else half its
// size, so a stroke changes bounds (a repaint of the reserved area) only a
// few times however long it gets, and settling repaints little more than it.
constexpr double LIVE_BOUNDS_MIN_MARGIN = 128.0;
// Antialiasing may touch one pixel beyond the geometric pen edge.
constexpr double ANTIALIAS_PAD = 2.0;
constexpr double UNIFORM_PRESSURE_TOLERANCE = 0.000001;

double width_factor(double pressure)
{
    return std::clamp(pressure, PRESSURE_MIN_WIDTH_FACTOR, DEFAULT_PRESSURE);
}

bool is_full_pressure(double pressure)
{
    return pressure >= DEFAULT_PRESSURE - UNIFORM_PRESSURE_TOLERANCE;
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
    _started = true;
    _shape_valid = false;
    QGraphicsPathItem::setPath(_path);
}

void StrokeItem::_append(QPointF point, double pressure)
{
    _path.lineTo(point);
    _points.push_back(point);
    _pressures.push_back(pressure);
    _uniform = _uniform && is_full_pressure(pressure);
    // QRectF::united ignores zero-sized rectangles, so grow by hand.
    _point_bounds.setLeft(std::min(_point_bounds.left(), point.x()));
    _point_bounds.setRight(std::max(_point_bounds.right(), point.x()));
    _point_bounds.setTop(std::min(_point_bounds.top(), point.y()));
    _point_bounds.setBottom(std::max(_point_bounds.bottom(), point.y()));
    _shape_valid = false;
}

void StrokeItem::extend_to(QPointF point, double pressure)
{
    if (!_started) {
        start(point, pressure);
        return;
    }
    const QPointF previous = _points.back();
    if (!scene()) {
        prepareGeometryChange();
        _append(point, pressure);
        QGraphicsPathItem::setPath(_path);
        return;
    }
    const double pad = width / 2.0 + ANTIALIAS_PAD;
    const QRectF dirty = QRectF(previous, point).normalized().adjusted(-pad, -pad, pad, pad);
    _append(point, pressure);
    _reserve_live_bounds(dirty);
    update(dirty);
}

void StrokeItem::_reserve_live_bounds(const QRectF &needed)
{
    if (_live && _live_bounds.contains(needed))
        return;
    QRectF reserve = _exact_bounds() | needed;
    if (_live)
        reserve |= _live_bounds;
    const double margin = std::max(LIVE_BOUNDS_MIN_MARGIN, 0.5 * std::max(reserve.width(), reserve.height()));
    prepareGeometryChange();
    _live = true;
    _live_bounds = reserve.adjusted(-margin, -margin, margin, margin);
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
    double left = points.front().x(), right = left, top = points.front().y(), bottom = top;
    for (std::size_t i = 1; i < points.size(); ++i) {
        _path.lineTo(points[i]);
        left = std::min(left, points[i].x());
        right = std::max(right, points[i].x());
        top = std::min(top, points[i].y());
        bottom = std::max(bottom, points[i].y());
    }
    _point_bounds = QRectF(QPointF(left, top), QPointF(right, bottom));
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

QPainterPath StrokeItem::shape() const
{
    if (!_shape_valid) {
        if (_path.isEmpty()) {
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
    const QRectF exact = _exact_bounds();
    QRectF area = exact;
    if (option && option->exposedRect.isValid() && !option->exposedRect.isEmpty())
        area &= option->exposedRect;
    if (area.isEmpty())
        return;

    if (is_uniform()) {
        painter->setPen(pen());
        painter->setBrush(Qt::NoBrush);
        if (area == exact) {
            painter->drawPath(_path);
            return;
        }
        // Only the segments that can reach the exposed area; one path, so a
        // translucent stroke is still covered once where it overlaps itself.
        const double pad = pen().widthF() / 2.0 + ANTIALIAS_PAD;
        QPainterPath part;
        std::size_t last = 0;
        for (std::size_t i = 1; i < _points.size(); ++i) {
            const QRectF seg = QRectF(_points[i - 1], _points[i]).normalized().adjusted(-pad, -pad, pad, pad);
            if (!seg.intersects(area))
                continue;
            if (last != i - 1 || part.isEmpty())
                part.moveTo(_points[i - 1]);
            part.lineTo(_points[i]);
            last = i;
        }
        painter->drawPath(part);
        return;
    }

    // Segments of their own widths overlap at their caps; a translucent
    // stroke is drawn opaque into a layer that is then blended once.
    if (painter->opacity() >= 1.0) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        _paint_segments(painter, area, true);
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
        _paint_segments(&layer_painter, area, true);
    }
    layer.setDevicePixelRatio(ratio);
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->drawImage(QPointF(target.topLeft()) / ratio, layer);
    painter->restore();
}

void StrokeItem::_paint_segments(QPainter *painter, const QRectF &area, bool pressure_widths) const
{
    QPen segment_pen = pen();
    const double full = pen().widthF();
    for (std::size_t i = 1; i < _points.size(); ++i) {
        const double pad = full / 2.0 + ANTIALIAS_PAD;
        const QRectF seg = QRectF(_points[i - 1], _points[i]).normalized().adjusted(-pad, -pad, pad, pad);
        if (!seg.intersects(area))
            continue;
        segment_pen.setWidthF(pressure_widths ? full * width_factor(_pressures[i]) : full);
        painter->setPen(segment_pen);
        painter->drawLine(_points[i - 1], _points[i]);
    }
}
