#pragma once
// The seven annotation kinds. Items draw themselves and take their geometry
// from one or two points; they know nothing of undo, tools or files. They are
// created at position (0, 0) with the identity transform, so their stored
// geometry is in scene coordinates until the Select tool moves or resizes
// them. Create them with std::make_shared (see item_types.h).
#include "config/constants.h"
#include "drawing/item_types.h"

#include <QBrush>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsRectItem>
#include <QGraphicsTextItem>
#include <QPainterPath>
#include <QPen>

#include <functional>
#include <vector>

// Solid pen of `color`, width `width`, round caps and joins.
QPen _make_pen(const QString &color, double width);

// Freehand ink with one pressure (0..1) per point. The highlighter is a
// stroke with a lower opacity and a larger width.
//
// While a stroke grows on a scene (extend_to), the item reports a bounding
// rectangle reserved with room around the stroke, so that Qt does not
// repaint the whole stroke on every event: each new segment repaints only
// its own rectangle padded by the pen radius, and painting draws only the
// segments that reach the exposed area. The reserve grows by half the
// stroke's size when the pen leaves it. Taking the stroke off the scene (or
// load_points) settles the exact bounds.
class StrokeItem : public QGraphicsPathItem, public InstanceCounter<StrokeItem> {
public:
    enum { Type = item_type::STROKE };

    StrokeItem(const QString &color, int width, double opacity = 1.0);

    const QString color;
    const int width;
    const double opacity_value;

    int type() const override { return Type; }

    void start(QPointF point, double pressure = DEFAULT_PRESSURE);
    // One call per input event while drawing; starts the stroke if needed.
    void extend_to(QPointF point, double pressure = DEFAULT_PRESSURE);
    // Replaces the whole stroke, building the path once (linear in the
    // number of points). Missing pressures count as DEFAULT_PRESSURE.
    void load_points(const std::vector<QPointF> &points, const std::vector<double> &pressures);

    std::vector<QPointF> point_list() const { return _points; }
    std::vector<double> pressure_list() const { return _pressures; }
    bool is_started() const { return _started; }
    // Only the starting point exists (a click). Counted in points, since
    // QPainterPath drops a line to the point it is already at.
    bool is_empty() const { return _points.size() < 2; }
    // Every recorded pressure is (nearly) DEFAULT_PRESSURE.
    bool is_uniform() const { return _uniform; }

    // Shadows QGraphicsPathItem::path(), which lags behind while the stroke
    // grows on a scene.
    QPainterPath path() const { return _path; }
    // Ends the growing phase now: exact bounds again. Called by the scene
    // change, and by a tool that gives up a stroke still on the scene.
    void settle();

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    QRectF _exact_bounds() const;
    void _append(QPointF point, double pressure);
    void _reserve_live_bounds(const QRectF &needed);
    void _paint_segments(QPainter *painter, const QRectF &area, bool pressure_widths) const;

    std::vector<QPointF> _points;
    std::vector<double> _pressures;
    QPainterPath _path;
    QRectF _point_bounds;
    bool _started = false;
    bool _uniform = true;
    bool _live = false;
    QRectF _live_bounds;
    mutable QPainterPath _shape_cache;
    mutable bool _shape_valid = false;
};

class LineItem : public QGraphicsLineItem, public InstanceCounter<LineItem> {
public:
    enum { Type = item_type::LINE };
    LineItem(const QString &color, int width);
    int type() const override { return Type; }
    void set_endpoints(QPointF start, QPointF end);
    bool is_empty() const { return line().length() < 1.0; }
};

class ArrowItem : public QGraphicsLineItem, public InstanceCounter<ArrowItem> {
public:
    enum { Type = item_type::ARROW };
    static constexpr double _HEAD_LENGTH = 14.0;
    static constexpr double _HEAD_ANGLE = 28.0 * 3.14159265358979323846 / 180.0;

    ArrowItem(const QString &color, int width);
    int type() const override { return Type; }
    void set_endpoints(QPointF start, QPointF end);
    bool is_empty() const { return line().length() < 1.0; }
    QColor head_color() const { return _head_color; }
    // The head triangle: tip, then the two back corners. Empty for length 0.
    QPolygonF head_polygon() const;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QColor _head_color;
};

class RectangleItem : public QGraphicsRectItem, public InstanceCounter<RectangleItem> {
public:
    enum { Type = item_type::RECTANGLE };
    RectangleItem(const QString &color, int width);
    int type() const override { return Type; }
    void set_corners(QPointF start, QPointF end);
    void set_filled(bool filled, const QString &color);
    bool is_empty() const { return rect().width() < 1.0 && rect().height() < 1.0; }
};

class CircleItem : public QGraphicsEllipseItem, public InstanceCounter<CircleItem> {
public:
    enum { Type = item_type::CIRCLE };
    CircleItem(const QString &color, int width);
    int type() const override { return Type; }
    void set_corners(QPointF start, QPointF end);
    void set_filled(bool filled, const QString &color);
    bool is_empty() const { return rect().width() < 1.0 && rect().height() < 1.0; }
};

// Upward isosceles triangle in the rectangle of the last set_corners.
class TriangleItem : public QGraphicsPolygonItem, public InstanceCounter<TriangleItem> {
public:
    enum { Type = item_type::TRIANGLE };
    TriangleItem(const QString &color, int width);
    int type() const override { return Type; }
    void set_corners(QPointF start, QPointF end);
    void set_filled(bool filled, const QString &color);
    QRectF rect() const { return _rect; }
    bool is_empty() const { return _rect.width() < 1.0 && _rect.height() < 1.0; }

private:
    QRectF _rect;
};

// Editable until its first focus loss; then read-only, and the finish
// callback (if any) runs exactly once with the item.
class TextItem : public QGraphicsTextItem,
                 public InstanceCounter<TextItem>,
                 public std::enable_shared_from_this<TextItem> {
    Q_OBJECT
public:
    enum { Type = item_type::TEXT };
    static constexpr int _DEFAULT_TEXT_POINT_SIZE = 20;
    using FinishCallback = std::function<void(TextItem *)>;

    explicit TextItem(const QString &color, FinishCallback on_finish = {}, int point_size = _DEFAULT_TEXT_POINT_SIZE);
    int type() const override { return Type; }
    bool is_empty() const { return toPlainText().trimmed().isEmpty(); }
    bool is_finished() const { return _finished; }

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    FinishCallback _on_finish;
    bool _finished = false;
};

// The emptiness rule of whichever annotation kind `item` is; false for
// anything that is not an annotation.
bool is_annotation_empty(const QGraphicsItem *item);
