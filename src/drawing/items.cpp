/*
 * Gives the annotation shapes their geometry, pens and brushes, paints the arrow and answers
 * questions about where ink lies. Two drag points become a line or a normalised box, while shared
 * helpers supply the round pens and the NoBrush of hollow shapes that the redraw functions depend
 * on. may_paint_within and ink_cover choose a case by type() and work in item coordinates; where
 * they have no finer test, the first answers true and the second gives an empty list.
 */
#include "drawing/items.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>
#include <numbers>

Q_LOGGING_CATEGORY(lc_items, "app.drawing.items")

int annotation_items_alive()
{
    return InstanceCounter<StrokeItem>::instances() + InstanceCounter<LineItem>::instances()
           + InstanceCounter<ArrowItem>::instances() + InstanceCounter<RectangleItem>::instances()
           + InstanceCounter<CircleItem>::instances() + InstanceCounter<TriangleItem>::instances()
           + InstanceCounter<TextItem>::instances();
}

QPen _make_pen(const QString &color, double width)
{
    QPen pen{QColor(color)};
    pen.setStyle(Qt::SolidLine);
    pen.setWidthF(width);
    // Round caps and joins keep the ink within half the width of the path, which ink_reach counts
    // on. A square cap would reach further at its corners.
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

namespace {

QRectF normalised_rect(QPointF start, QPointF end)
{
    // A drag up or to the left gives a negative size, which is turned round here: from (50, 40) to
    // (10, 10) the result starts at (10, 10) and measures 40 by 30.
    return QRectF(start, end).normalized();
}

QBrush fill_brush(bool filled, const QString &color)
{
    // A hollow shape must have NoBrush rather than a transparent colour, because may_paint_within
    // and ink_cover tell hollow from filled by the brush style.
    return filled ? QBrush(QColor(color)) : QBrush(Qt::NoBrush);
}

} // namespace

// ---- LineItem, ArrowItem ---------------------------------------------------

LineItem::LineItem(const QString &color, int width)
{
    setPen(_make_pen(color, width));
}

void LineItem::set_endpoints(QPointF start, QPointF end)
{
    setLine(QLineF(start, end));
}

ArrowItem::ArrowItem(const QString &color, int width) : _head_color(color)
{
    setPen(_make_pen(color, width));
}

void ArrowItem::set_endpoints(QPointF start, QPointF end)
{
    setLine(QLineF(start, end));
}

double ArrowItem::head_length() const
{
    // A fixed head is lost on a thick shaft: it grows with the pen, never
    // below the classic 14 px.
    return std::max(_HEAD_LENGTH, _HEAD_LENGTH_PER_WIDTH * pen().widthF());
}

QPolygonF ArrowItem::head_polygon() const
{
    const QLineF shaft = line();
    // A zero-length shaft gives the head no direction; paint then draws the shaft alone.
    if (shaft.length() == 0.0)
        return {};
    const double theta = std::atan2(shaft.dy(), shaft.dx());
    const QPointF tip = shaft.p2();
    const double length = head_length();
    // Both corners lie length away from the tip, turned to either side of the shaft, so the head
    // is length * cos(_HEAD_ANGLE) deep. paint uses that depth to shorten the shaft.
    const QPointF left = tip - length * QPointF(std::cos(theta - _HEAD_ANGLE), std::sin(theta - _HEAD_ANGLE));
    const QPointF right = tip - length * QPointF(std::cos(theta + _HEAD_ANGLE), std::sin(theta + _HEAD_ANGLE));
    return QPolygonF({tip, left, right});
}

QRectF ArrowItem::boundingRect() const
{
    // The line's box, not Qt's: Qt strokes the line to find it, at every
    // call, and the margin covers the pen and the head anyway.
    const double grow = head_length() + 1.5 * pen().widthF();
    return QRectF(line().p1(), line().p2()).normalized().adjusted(-grow, -grow, grow, grow);
}

void ArrowItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QLineF shaft = line();
    const QPolygonF head = head_polygon();
    painter->save();
    painter->setPen(pen());
    if (head.isEmpty()) {
        painter->drawLine(shaft);
        painter->restore();
        return;
    }
    // The shaft stops inside the head, so its round cap does not poke past
    // the tip; the stored endpoints stay the tip and the tail.
    const double inside = std::min(shaft.length(), head_length() * std::cos(_HEAD_ANGLE) * 0.6);
    QLineF drawn = shaft;
    // The cut is 60% of the head's depth but never more than the shaft, so a very short shaft
    // shrinks to zero length instead of turning round.
    drawn.setLength(shaft.length() - inside);
    painter->drawLine(drawn);
    // The head is filled without a pen, whose width would push the point past the stored endpoint.
    painter->setPen(Qt::NoPen);
    painter->setBrush(_head_color);
    painter->drawPolygon(head);
    painter->restore();
}

// ---- RectangleItem, CircleItem, TriangleItem ----------------------------------

RectangleItem::RectangleItem(const QString &color, int width)
{
    setPen(_make_pen(color, width));
    setBrush(Qt::NoBrush);
}

void RectangleItem::set_corners(QPointF start, QPointF end)
{
    setRect(normalised_rect(start, end));
}

void RectangleItem::set_filled(bool filled, const QString &color)
{
    setBrush(fill_brush(filled, color));
}

CircleItem::CircleItem(const QString &color, int width)
{
    setPen(_make_pen(color, width));
    setBrush(Qt::NoBrush);
}

void CircleItem::set_corners(QPointF start, QPointF end)
{
    setRect(normalised_rect(start, end));
}

void CircleItem::set_filled(bool filled, const QString &color)
{
    setBrush(fill_brush(filled, color));
}

TriangleItem::TriangleItem(const QString &color, int width)
{
    setPen(_make_pen(color, width));
    setBrush(Qt::NoBrush);
}

void TriangleItem::set_corners(QPointF start, QPointF end)
{
    // The box is normalised first, so dragging upwards does not turn the triangle over: its apex
    // is the middle of the top edge. Corners (40, 30) and (0, 0) give the points (20, 0), (40, 30)
    // and (0, 30).
    _rect = normalised_rect(start, end);
    setPolygon(QPolygonF({QPointF(_rect.center().x(), _rect.top()), _rect.bottomRight(), _rect.bottomLeft()}));
}

void TriangleItem::set_filled(bool filled, const QString &color)
{
    setBrush(fill_brush(filled, color));
}

// ---- TextItem -----------------------------------------------------------------

TextItem::TextItem(const QString &color, FinishCallback on_finish, int point_size) : _on_finish(std::move(on_finish))
{
    setDefaultTextColor(QColor(color));
    setFont(QFont(QGuiApplication::font().family(), point_size));
    setFlag(QGraphicsItem::ItemIsFocusable, true);
    setTextInteractionFlags(Qt::TextEditorInteraction);
}

void TextItem::focusOutEvent(QFocusEvent *event)
{
    QGraphicsTextItem::focusOutEvent(event);
    setTextInteractionFlags(Qt::NoTextInteraction);
    if (_finished || !_on_finish)
        return;
    // Set before the call, since taking the item off the scene inside the callback could bring
    // another loss of focus and run the callback a second time.
    _finished = true;
    qCDebug(lc_items, "Text item finished editing");
    // The callback may take this item off the scene; it must keep it alive
    // until control is back in the event loop.
    _on_finish(this);
}

// ---- emptiness ------------------------------------------------------------------

bool is_annotation_empty(const QGraphicsItem *item)
{
    // Neither null nor a type without a case below counts as empty.
    if (!item)
        return false;
    switch (item->type()) {
    case StrokeItem::Type:
        return static_cast<const StrokeItem *>(item)->is_empty();
    case LineItem::Type:
        return static_cast<const LineItem *>(item)->is_empty();
    case ArrowItem::Type:
        return static_cast<const ArrowItem *>(item)->is_empty();
    case RectangleItem::Type:
        return static_cast<const RectangleItem *>(item)->is_empty();
    case CircleItem::Type:
        return static_cast<const CircleItem *>(item)->is_empty();
    case TriangleItem::Type:
        return static_cast<const TriangleItem *>(item)->is_empty();
    case TextItem::Type:
        return static_cast<const TextItem *>(item)->is_empty();
    default:
        return false;
    }
}

// ---- what a redraw of an area needs --------------------------------------------

namespace {

// Ink reaches half the pen beyond its path, and antialiasing a pixel more.
double ink_reach(const QPen &pen)
{
    return pen.widthF() / 2.0 + 2.0;
}

bool segment_meets(const QLineF &segment, const QRectF &rect)
{
    // This also settles a segment lying wholly inside, which crosses no edge. One that passes
    // right through has both ends outside and is found by the edge tests below.
    if (rect.contains(segment.p1()) || rect.contains(segment.p2()))
        return true;
    const QLineF edges[4] = {{rect.topLeft(), rect.topRight()},
                             {rect.topRight(), rect.bottomRight()},
                             {rect.bottomRight(), rect.bottomLeft()},
                             {rect.bottomLeft(), rect.topLeft()}};
    for (const QLineF &edge : edges)
        if (segment.intersects(edge, nullptr) == QLineF::BoundedIntersection)
            return true;
    return false;
}

// Inside the ellipse in `bounds` shrunk about its centre so that every
// point of it lies at least `margin` inside the outline: a convex shape
// holding a disc of radius r keeps that scaled copy (1 - margin / r) away.
bool inside_ellipse(const QRectF &bounds, double margin, const QRectF &rect)
{
    const double a = bounds.width() / 2.0, b = bounds.height() / 2.0;
    // The shorter half axis decides, as it is the radius of the largest disc inside. Bounds of 100
    // by 60 with margin 5 give 1 - 5 / 30, about 0.83, and so half axes of about 41.7 and 25. Half
    // axes of 0 are turned away by the next test.
    const double scale = 1.0 - margin / std::min(a, b);
    if (a <= 0.0 || b <= 0.0 || scale <= 0.0)
        return false;
    const QPointF centre = bounds.center();
    // An ellipse is convex, so a rectangle with all four corners inside lies inside altogether.
    for (const QPointF corner : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()}) {
        const double x = (corner.x() - centre.x()) / (a * scale), y = (corner.y() - centre.y()) / (b * scale);
        if (x * x + y * y >= 1.0)
            return false;
    }
    return true;
}

} // namespace

// A caller that skips an item on false would lose ink if the answer were wrong, so a case in doubt
// has to return true.
bool may_paint_within(const QGraphicsItem *item, const QRectF &local_rect)
{
    if (!item)
        return false;
    switch (item->type()) {
    case RectangleItem::Type: {
        const auto *shape = static_cast<const RectangleItem *>(item);
        if (shape->brush().style() != Qt::NoBrush)
            return true;
        const double reach = ink_reach(shape->pen());
        // An area misses the ink only if it lies wholly in the hole. For a rectangle of 100 by 80
        // at the origin and a pen 2 wide, reach is 3 and the hole spans 3 to 97 across and 3 to 77
        // down. An area outside the outline still gives true.
        return !shape->rect().adjusted(reach, reach, -reach, -reach).contains(local_rect);
    }
    case CircleItem::Type: {
        const auto *shape = static_cast<const CircleItem *>(item);
        return shape->brush().style() != Qt::NoBrush || !inside_ellipse(shape->rect(), ink_reach(shape->pen()), local_rect);
    }
    case LineItem::Type: {
        const auto *line = static_cast<const LineItem *>(item);
        const double reach = ink_reach(line->pen());
        // Growing the area stands in for thickening the line. With a pen 4 wide, reach is 4, so an
        // area whose top is at y = 3 grows up to y = -1 and meets a line running above it along y
        // = 0.
        return segment_meets(line->line(), local_rect.adjusted(-reach, -reach, reach, reach));
    }
    case StrokeItem::Type:
        return static_cast<const StrokeItem *>(item)->reaches(local_rect);
    case ArrowItem::Type: {
        const auto *arrow = static_cast<const ArrowItem *>(item);
        const double reach = ink_reach(arrow->pen());
        if (segment_meets(arrow->line(), local_rect.adjusted(-reach, -reach, reach, reach)))
            return true;
        // The head is wider than the shaft and can enter an area the shaft misses. It has no pen,
        // so its box grows by the antialiasing margin alone.
        const QPolygonF head = arrow->head_polygon();
        return !head.isEmpty() && head.boundingRect().adjusted(-2, -2, 2, 2).intersects(local_rect);
    }
    default:
        return true;
    }
}

namespace {

// Boxes along `line`, each of about `step` of it, padded by `reach`.
void cover_line(const QLineF &line, double reach, double step, std::vector<QRectF> &cover)
{
    const int pieces = std::max(1, static_cast<int>(std::ceil(line.length() / step)));
    for (int i = 0; i < pieces; ++i) {
        const QPointF a = line.pointAt(double(i) / pieces), b = line.pointAt(double(i + 1) / pieces);
        cover.push_back(QRectF(a, b).normalized().adjusted(-reach, -reach, reach, reach));
    }
}

} // namespace

std::vector<QRectF> ink_cover(const QGraphicsItem *item)
{
    // Shorter pieces hug an outline closer but each adds a rectangle to
    // every redraw it takes part in.
    constexpr double STEP = 32.0;
    // An empty list does not mean there is no ink: it is also what filled shapes, small shapes and
    // types without a case below get.
    std::vector<QRectF> cover;
    if (!item)
        return cover;
    switch (item->type()) {
    case RectangleItem::Type: {
        const auto *shape = static_cast<const RectangleItem *>(item);
        const double reach = ink_reach(shape->pen());
        const QRectF r = shape->rect().normalized();
        if (shape->brush().style() != Qt::NoBrush || r.width() <= 4 * reach || r.height() <= 4 * reach)
            return cover;
        const QRectF outer = r.adjusted(-reach, -reach, reach, reach);
        // The four bands frame the hole without overlapping. With reach 3 and a rectangle of 100
        // by 80 at the origin, the top band covers y from -3 to 3 and the bottom one 77 to 83,
        // both over the full outer width, and the side bands fill 3 to 77 between them.
        cover.push_back(QRectF(outer.left(), outer.top(), outer.width(), 2 * reach));
        cover.push_back(QRectF(outer.left(), r.bottom() - reach, outer.width(), 2 * reach));
        cover.push_back(QRectF(outer.left(), r.top() + reach, 2 * reach, r.height() - 2 * reach));
        cover.push_back(QRectF(r.right() - reach, r.top() + reach, 2 * reach, r.height() - 2 * reach));
        return cover;
    }
    case CircleItem::Type: {
        const auto *shape = static_cast<const CircleItem *>(item);
        const double reach = ink_reach(shape->pen());
        const QRectF r = shape->rect().normalized();
        // Qt counts these angles in sixteenths of a degree. Less than a full turn is drawn as a
        // pie, whose straight edges the arcs below would miss.
        if (shape->brush().style() != Qt::NoBrush || shape->spanAngle() != 16 * 360 || r.width() <= 6 * reach ||
            r.height() <= 6 * reach)
            return cover;
        // Arcs within one quadrant each, so the ends of an arc bound it.
        const double a = r.width() / 2.0, b = r.height() / 2.0;
        // An approximation of the perimeter, exact for a circle. With a = b = 100 it is about 628,
        // or 157 a quadrant; that is 4.9 steps, so 5 boxes each and 20 in all. The clamp below
        // limits a large ellipse to 32.
        const double around = 2.0 * std::numbers::pi * std::sqrt((a * a + b * b) / 2.0);
        const int per_quadrant = std::clamp(static_cast<int>(std::ceil(around / 4.0 / STEP)), 1, 8);
        const QPointF centre = r.center();
        // A multiple of four puts a division at each quarter turn, where the curve changes
        // direction in x or y.
        const int pieces = 4 * per_quadrant;
        // The point at the start of piece i.
        const auto at = [&](int i) {
            const double t = 2.0 * std::numbers::pi * i / pieces;
            return centre + QPointF(a * std::cos(t), b * std::sin(t));
        };
        for (int i = 0; i < pieces; ++i)
            cover.push_back(QRectF(at(i), at(i + 1)).normalized().adjusted(-reach, -reach, reach, reach));
        return cover;
    }
    case LineItem::Type:
    case ArrowItem::Type: {
        const auto *line = static_cast<const QGraphicsLineItem *>(item);
        if (line->line().length() <= 2 * STEP)
            return cover;
        const double reach = ink_reach(line->pen());
        cover_line(line->line(), reach, STEP, cover);
        if (item->type() == ArrowItem::Type) {
            // The boxes along the shaft allow only for the pen, so the wider head needs one of its
            // own.
            const QPolygonF head = static_cast<const ArrowItem *>(item)->head_polygon();
            if (!head.isEmpty())
                cover.push_back(head.boundingRect().adjusted(-reach, -reach, reach, reach));
        }
        return cover;
    }
    default:
        return cover;
    }
}
