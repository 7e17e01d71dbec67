/*
 * Draws the laser dot, the spotlight veil, the magnifier lens and the click ripple onto the
 * caller's painter. Small helpers hold the size formulas and the painters draw from them, so a
 * caller that works out a repaint area with the same helpers agrees with the picture, apart from
 * the half of the ring pen that falls outside. Nothing is kept between calls: phase, progress and
 * the grabbed image all come in as arguments.
 */
#include "overlay/presentation_effects.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double LASER_GLOW_FACTOR = 2.2;
constexpr int LASER_GLOW_ALPHA = 60;
constexpr double EFFECT_RING_WIDTH = 3.0;

} // namespace

double laser_pointer_radius(double phase)
{
    // The phase is in radians. At pi/2 the radius is 7 + 3 = 10 and the glow reaches 22, the most
    // a repaint has to cover.
    return LASER_POINTER_BASE_RADIUS + LASER_POINTER_PULSE_AMPLITUDE * std::sin(phase);
}

void paint_laser_pointer(QPainter &painter, QPointF center, double phase)
{
    const double r = laser_pointer_radius(phase);
    QColor glow{QLatin1String(LASER_POINTER_COLOR)};
    glow.setAlpha(LASER_GLOW_ALPHA);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(center, LASER_GLOW_FACTOR * r, LASER_GLOW_FACTOR * r);
    painter.setBrush(QColor(QLatin1String(LASER_POINTER_COLOR)));
    painter.drawEllipse(center, r, r);
    painter.restore();
}

void paint_spotlight(QPainter &painter, const QRectF &rect, QPointF center, double radius)
{
    QPainterPath veil;
    // With the odd-even rule a point inside both the rectangle and the circle counts twice and
    // stays unpainted, which makes the hole.
    veil.setFillRule(Qt::OddEvenFill);
    veil.addRect(rect);
    veil.addEllipse(center, radius, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, SPOTLIGHT_DARKNESS_ALPHA));
    painter.drawPath(veil);
    painter.restore();
}

double magnifier_lens_diameter(const QPixmap &pixmap, double zoom_factor)
{
    // The pixmap's width is in device pixels: 300 pixels at ratio 1.5 are 200 logical units, times
    // the zoom. Height is ignored, so the image is taken to be square.
    const double ratio = pixmap.devicePixelRatio() > 0 ? pixmap.devicePixelRatio() : 1.0;
    return pixmap.width() / ratio * zoom_factor;
}

void paint_magnifier(QPainter &painter, QPointF center, const std::optional<QPixmap> &pixmap, double zoom_factor)
{
    if (!pixmap || pixmap->isNull())
        return;
    const double d = magnifier_lens_diameter(*pixmap, zoom_factor);
    const QRectF lens(center.x() - d / 2.0, center.y() - d / 2.0, d, d);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QPainterPath circle;
    circle.addEllipse(lens);
    // Intersecting keeps the clip the caller already set.
    painter.setClipPath(circle, Qt::IntersectClip);
    painter.drawPixmap(lens, *pixmap, QRectF(pixmap->rect()));
    painter.restore();

    // The rim needs the circular clip gone, or the outer half of its 3-unit pen would be cut off.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen rim{QColor(QLatin1String(MAGNIFIER_BORDER_COLOR))};
    rim.setWidthF(EFFECT_RING_WIDTH);
    painter.setPen(rim);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(lens);
    painter.restore();
}

std::pair<double, int> click_ripple_ring(double progress)
{
    const double p = std::clamp(progress, 0.0, 1.0);
    // At progress 0.25 the radius is 10 and the alpha 191; the clamp keeps alpha within 0 to 255.
    return {CLICK_HIGHLIGHT_RIPPLE_MAX_RADIUS * p, static_cast<int>(std::nearbyint(255.0 * (1.0 - p)))};
}

void paint_click_ripple(QPainter &painter, QPointF center, double progress)
{
    const auto [radius, alpha] = click_ripple_ring(progress);
    QColor color{QLatin1String(CLICK_HIGHLIGHT_COLOR)};
    color.setAlpha(alpha);
    QPen ring(color);
    ring.setWidthF(EFFECT_RING_WIDTH);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(center, radius, radius);
    painter.restore();
}
