#pragma once
// Freehand ink: the one annotation kind that grows point by point while the
// user draws, and the one whose painting speed matters most.
#include "config/constants.h"
#include "drawing/item_types.h"

#include <QGraphicsPathItem>
#include <QPainterPath>
#include <QPen>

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
//
// Painting draws the stroke as short polylines with round caps: one per
// chunk of points, broken where the (quantised) width changes, at turns
// sharp enough for a bevel join to differ from a round one, and around
// segments that do not reach the exposed area (left out). Their union is
// the round-joined stroke, but Qt rasterises many small outlines far faster
// than one long one or thousands of single segments.
class StrokeItem final : public QGraphicsPathItem, public InstanceCounter<StrokeItem> {
public:
    enum { Type = item_type::STROKE };

    StrokeItem(const QString &color, int width, double opacity = 1.0);

    const QString color;
    const int width;
    const double opacity_value;

    int type() const override { return Type; }

    void start(QPointF point, double pressure = DEFAULT_PRESSURE);
    // One call per input event while drawing; starts the stroke if needed.
    // Returns the area (item coordinates) whose pixels the new segment can
    // change; empty when it only started the stroke.
    QRectF extend_to(QPointF point, double pressure = DEFAULT_PRESSURE);
    // Replaces the whole stroke, building the path once (linear in the
    // number of points). Missing pressures count as DEFAULT_PRESSURE.
    void load_points(const std::vector<QPointF> &points, const std::vector<double> &pressures);

    std::vector<QPointF> point_list() const { return _points; }
    std::vector<double> pressure_list() const { return _pressures; }
    bool is_started() const { return _started; }
    // Only the starting point exists (a click). Counted in points, since
    // QPainterPath drops a line to the point it is already at.
    bool is_empty() const { return _points.size() < 2; }
    // Every point is the same (a click): painted as a round dot.
    bool is_dot() const { return _points.size() >= 2 && _point_bounds.isNull(); }
    // Every recorded pressure is (nearly) DEFAULT_PRESSURE.
    bool is_uniform() const { return _uniform; }
    // The width, in local units, the stroke has at point `index` (the pen
    // width scaled by that point's pressure).
    double width_at(std::size_t index) const;
    // Whether any segment (or the dot) may put ink within `local_rect`.
    bool reaches(const QRectF &local_rect) const;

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
    void _add_chunk_point(QPointF point);
    void _paint_runs(QPainter *painter, const QRectF &area) const;

    std::vector<QPointF> _points;
    std::vector<double> _pressures;
    QPainterPath _path;
    QRectF _point_bounds;
    // Point bounds of each run of CHUNK_SEGMENTS segments (chunk k spans
    // points k * CHUNK_SEGMENTS .. (k + 1) * CHUNK_SEGMENTS), so painting
    // skips whole chunks outside the exposed area.
    std::vector<QRectF> _chunk_bounds;
    bool _started = false;
    bool _uniform = true;
    bool _live = false;
    QRectF _live_bounds;
    mutable QPainterPath _shape_cache;
    mutable bool _shape_valid = false;
};
