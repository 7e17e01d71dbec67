#pragma once
// The seven annotation kinds. Items draw themselves and take their geometry
// from one or two points; they know nothing of undo, tools or files. They are
// created at position (0, 0) with the identity transform, so their stored
// geometry is in scene coordinates until the Select tool moves or resizes
// them. Create them with std::make_shared (see item_types.h).
#include "config/constants.h"
#include "drawing/item_types.h"
#include "drawing/stroke_item.h"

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

class LineItem final : public QGraphicsLineItem, public InstanceCounter<LineItem> {
public:
    enum { Type = item_type::LINE };
    LineItem(const QString &color, int width);
    int type() const override { return Type; }
    void set_endpoints(QPointF start, QPointF end);
    bool is_empty() const { return line().length() < 1.0; }
};

class ArrowItem final : public QGraphicsLineItem, public InstanceCounter<ArrowItem> {
public:
    enum { Type = item_type::ARROW };

    ArrowItem(const QString &color, int width);
    int type() const override { return Type; }
    void set_endpoints(QPointF start, QPointF end);
    bool is_empty() const { return line().length() < 1.0; }
    // The head triangle: tip, then the two back corners. Empty for length 0.
    QPolygonF head_polygon() const;
    // _HEAD_LENGTH, or more for a thick pen.
    double head_length() const;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    static constexpr double _HEAD_LENGTH = 14.0;
    static constexpr double _HEAD_LENGTH_PER_WIDTH = 3.5;
    static constexpr double _HEAD_ANGLE = 28.0 * 3.14159265358979323846 / 180.0;
    QColor _head_color;
};

class RectangleItem final : public QGraphicsRectItem, public InstanceCounter<RectangleItem> {
public:
    enum { Type = item_type::RECTANGLE };
    RectangleItem(const QString &color, int width);
    int type() const override { return Type; }
    void set_corners(QPointF start, QPointF end);
    void set_filled(bool filled, const QString &color);
    bool is_empty() const { return rect().width() < 1.0 && rect().height() < 1.0; }
};

class CircleItem final : public QGraphicsEllipseItem, public InstanceCounter<CircleItem> {
public:
    enum { Type = item_type::CIRCLE };
    CircleItem(const QString &color, int width);
    int type() const override { return Type; }
    void set_corners(QPointF start, QPointF end);
    void set_filled(bool filled, const QString &color);
    bool is_empty() const { return rect().width() < 1.0 && rect().height() < 1.0; }
};

// Upward isosceles triangle in the rectangle of the last set_corners.
class TriangleItem final : public QGraphicsPolygonItem, public InstanceCounter<TriangleItem> {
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
class TextItem final : public QGraphicsTextItem,
                 public InstanceCounter<TextItem>,
                 public std::enable_shared_from_this<TextItem> {
    Q_OBJECT
public:
    enum { Type = item_type::TEXT };
    using FinishCallback = std::function<void(TextItem *)>;

    explicit TextItem(const QString &color, FinishCallback on_finish = {}, int point_size = _DEFAULT_TEXT_POINT_SIZE);
    int type() const override { return Type; }
    bool is_empty() const { return toPlainText().trimmed().isEmpty(); }
    bool is_finished() const { return _finished; }

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    static constexpr int _DEFAULT_TEXT_POINT_SIZE = 20;
    FinishCallback _on_finish;
    bool _finished = false;
};

// The emptiness rule of whichever annotation kind `item` is; false for
// anything that is not an annotation.
bool is_annotation_empty(const QGraphicsItem *item);

// Whether `item` may put ink within `local_rect` (its own coordinates).
// False only where it surely paints nothing: inside a hollow rectangle or
// ellipse, away from a line's or an arrow's shaft and head. A redraw of a
// small area leaves such items out.
bool may_paint_within(const QGraphicsItem *item, const QRectF &local_rect);

// Rectangles in `item`'s own coordinates that together hold all the ink it
// puts down, where they are much smaller than its bounds: the strips of a
// hollow rectangle's outline, boxes along a hollow ellipse's outline, along
// a line's or an arrow's shaft, and the head. Empty otherwise (take the
// bounds). Taking an item off then redraws only these.
std::vector<QRectF> ink_cover(const QGraphicsItem *item);
