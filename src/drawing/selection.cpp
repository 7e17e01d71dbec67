/*
 * Draws the feedback laid over annotations: a dashed box with filled corner squares, and an
 * outlined path with a translucent fill. handle_rects is the one source of the squares for both
 * painting and hit testing, so what is drawn is what can be grabbed. A name found by handle_at can
 * go to opposite_corner, which gives the point a resize holds still.
 */
#include "drawing/selection.h"

#include "config/constants.h"

#include <QPainter>
#include <QPen>


namespace {

constexpr double CHROME_Z = 10000.0;

QPen cosmetic_pen(const char *color, double width, Qt::PenStyle style)
{
    QPen pen{QColor(QLatin1String(color))};
    pen.setWidthF(width);
    pen.setStyle(style);
    // A cosmetic pen keeps its width on screen whatever the view's scale.
    pen.setCosmetic(true);
    return pen;
}

} // namespace

// ---- SelectionHandles -------------------------------------------------------

SelectionHandles::SelectionHandles()
{
    setPen(cosmetic_pen(_BORDER_COLOR, _BORDER_WIDTH, Qt::DashLine));
    setBrush(Qt::NoBrush);
    setZValue(CHROME_Z);
}

void SelectionHandles::update_for_rect(const QRectF &scene_rect)
{
    // setRect announces the geometry change to the scene, which the overridden boundingRect relies
    // on because it is derived from rect().
    setRect(scene_rect);
}

std::vector<std::pair<QString, QRectF>> SelectionHandles::handle_rects() const
{
    const QRectF r = rect();
    const double half = SELECTION_HANDLE_SIZE / 2.0;
    // Must stay in the order of HANDLE_CORNERS, since the loop pairs names and points by index.
    const std::array<QPointF, 4> corners = {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()};
    std::vector<std::pair<QString, QRectF>> result;
    result.reserve(corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i)
        result.emplace_back(QLatin1String(HANDLE_CORNERS[i]),
                            QRectF(corners[i].x() - half, corners[i].y() - half, SELECTION_HANDLE_SIZE,
                                   SELECTION_HANDLE_SIZE));
    return result;
}

// On an item smaller than a handle the squares overlap, and the earlier name wins, top_left before
// the rest.
std::optional<QString> SelectionHandles::handle_at(QPointF scene_pos) const
{
    // QRectF::contains already counts the edges as inside.
    for (const auto &[name, square] : handle_rects())
        if (square.contains(scene_pos))
            return name;
    return std::nullopt;
}

QRectF SelectionHandles::boundingRect() const
{
    const double grow = SELECTION_HANDLE_SIZE / 2.0 + _BORDER_WIDTH;
    return rect().adjusted(-grow, -grow, grow, grow);
}

void SelectionHandles::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    QGraphicsRectItem::paint(painter, option, widget);
    painter->save();
    // Without a pen the squares fill exactly their hit area.
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(QLatin1String(_HANDLE_COLOR)));
    for (const auto &entry : handle_rects())
        painter->drawRect(entry.second);
    painter->restore();
}

// ---- EraserHighlight ---------------------------------------------------------

EraserHighlight::EraserHighlight()
{
    setPen(cosmetic_pen(_COLOR, _WIDTH, Qt::SolidLine));
    QColor wash{QLatin1String(_WASH_COLOR)};
    wash.setAlphaF(_WASH_ALPHA);
    setBrush(wash);
    setZValue(CHROME_Z);
}

void EraserHighlight::update_for_path(const QPainterPath &scene_path)
{
    setPath(scene_path);
}

// ---- opposite_corner ----------------------------------------------------------

QPointF opposite_corner(const QRectF &rect, const QString &corner)
{
    // For a rectangle from (0, 0) to (100, 50), "top_left" gives (100, 50) and "top_right" gives
    // (0, 50).
    if (corner == QLatin1String("top_left"))
        return rect.bottomRight();
    if (corner == QLatin1String("top_right"))
        return rect.bottomLeft();
    if (corner == QLatin1String("bottom_left"))
        return rect.topRight();
    return rect.topLeft();
}
