#include "overlay/tool_cursor.h"

#include "drawing/eraser_tool.h"
#include "platform/platform.h"
#include "ui/styles.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

// Room round the drawing for the rings and antialiasing.
constexpr double MARGIN = 3.0;
// Crosshair arms: gap round the centre and length, logical pixels.
constexpr double ARM_GAP = 3.0;
constexpr double ARM_LENGTH = 7.0;

QPen ring_pen(const char *color, double width)
{
    QPen pen{QColor(QLatin1String(color))};
    pen.setWidthF(width);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// A square pixmap of logical side `side` at `ratio`, transparent, with a
// painter whose origin is its centre.
struct Canvas {
    QPixmap pixmap;
    double half = 0.0;

    Canvas(double side, qreal ratio)
    {
        const int logical = static_cast<int>(std::ceil(side)) | 1;
        const int physical = static_cast<int>(std::ceil(logical * ratio));
        pixmap = QPixmap(physical, physical);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        half = physical / ratio / 2.0;
    }
    // The centre. Qt's xcb plugin applies a hot spot as physical pixels of
    // the image, unscaled; elsewhere Qt takes it in logical pixels.
    QCursor cursor() const
    {
        const bool physical = platform::current_backend() == platform::Backend::x11;
        const int hot = physical ? pixmap.width() / 2 : static_cast<int>(std::floor(half));
        return QCursor(pixmap, hot, hot);
    }
};

void begin(QPainter &painter, const Canvas &canvas)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(canvas.half, canvas.half);
}

// Dark outside, light inside: on a light slide the dark ring shows, on a
// dark one the light ring. Whole radii keep both rings on whole pixels.
void draw_rings(QPainter &painter, double radius)
{
    // Filled bands, not stroked circles: a one-pixel pen is antialiased to
    // three quarters of its colour even where it covers the pixel.
    const auto band = [&painter](double inner, const char *color) {
        QPainterPath path;
        path.addEllipse(QPointF(0, 0), inner + 1.0, inner + 1.0);
        path.addEllipse(QPointF(0, 0), inner, inner);
        painter.fillPath(path, QColor(QLatin1String(color)));
    };
    band(radius + 0.5, CURSOR_RING_DARK);
    band(radius - 0.5, CURSOR_RING_LIGHT);
}

void draw_arms(QPainter &painter, double from, double to)
{
    const QLineF arms[] = {{from, 0, to, 0}, {-from, 0, -to, 0}, {0, from, 0, to}, {0, -from, 0, -to}};
    painter.setPen(ring_pen(CURSOR_RING_LIGHT, 3.0));
    for (const QLineF &arm : arms)
        painter.drawLine(arm);
    painter.setPen(ring_pen(CURSOR_RING_DARK, 1.0));
    for (const QLineF &arm : arms)
        painter.drawLine(arm);
}

QCursor pen_tip(const ToolCursorLook &look)
{
    const double radius = std::max(1.0, pen_tip_diameter(look.kind, look.pen_size) / 2.0);
    const double ring = std::floor(radius) + 1.0;
    const double reach = ring + 1.0 + ARM_GAP + ARM_LENGTH;
    Canvas canvas(2.0 * (reach + MARGIN), look.device_pixel_ratio);
    QPainter painter(&canvas.pixmap);
    begin(painter, canvas);
    draw_arms(painter, ring + 1.0 + ARM_GAP, reach);
    draw_rings(painter, ring);
    QColor fill(look.color);
    if (look.kind == ToolCursor::HIGHLIGHTER_TIP)
        fill.setAlphaF(HIGHLIGHTER_OPACITY);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QPointF(0, 0), radius, radius);
    painter.end();
    return canvas.cursor();
}

QCursor crosshair(const ToolCursorLook &look)
{
    const double reach = ARM_GAP + 2.0 * ARM_LENGTH;
    Canvas canvas(2.0 * (reach + MARGIN), look.device_pixel_ratio);
    QPainter painter(&canvas.pixmap);
    begin(painter, canvas);
    draw_arms(painter, ARM_GAP, reach);
    // The centre dot in the pen colour tells which colour the shape takes.
    painter.setPen(ring_pen(CURSOR_RING_DARK, 1.0));
    painter.setBrush(QColor(look.color));
    painter.drawEllipse(QPointF(0, 0), 1.5, 1.5);
    painter.end();
    return canvas.cursor();
}

QCursor eraser(const ToolCursorLook &look)
{
    const double radius = EraserTool::radius_for_size(look.pen_size);
    Canvas canvas(2.0 * (radius + 2.0 + MARGIN), look.device_pixel_ratio);
    QPainter painter(&canvas.pixmap);
    begin(painter, canvas);
    // The light ring lies on the erasing circle, the dark one just outside.
    draw_rings(painter, radius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(QLatin1String(CURSOR_RING_DARK)));
    painter.drawEllipse(QPointF(0, 0), 1.0, 1.0);
    painter.end();
    return canvas.cursor();
}

} // namespace

double pen_tip_diameter(ToolCursor kind, int pen_size)
{
    const int multiplier = kind == ToolCursor::HIGHLIGHTER_TIP ? HIGHLIGHTER_SIZE_MULTIPLIER : 1;
    return std::max(1, pen_size * multiplier);
}

QCursor make_tool_cursor(const ToolCursorLook &look)
{
    switch (look.kind) {
    case ToolCursor::PEN_TIP:
    case ToolCursor::HIGHLIGHTER_TIP:
        return pen_tip(look);
    case ToolCursor::CROSSHAIR:
        return crosshair(look);
    case ToolCursor::ERASER:
        return eraser(look);
    case ToolCursor::TEXT:
        return QCursor(Qt::IBeamCursor);
    case ToolCursor::MOVE:
        return QCursor(Qt::SizeAllCursor);
    case ToolCursor::RESIZE_FDIAG:
        return QCursor(Qt::SizeFDiagCursor);
    case ToolCursor::RESIZE_BDIAG:
        return QCursor(Qt::SizeBDiagCursor);
    case ToolCursor::HIDDEN:
        return QCursor(Qt::BlankCursor);
    case ToolCursor::ARROW:
        break;
    }
    return QCursor(Qt::ArrowCursor);
}
