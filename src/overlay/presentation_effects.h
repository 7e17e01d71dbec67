#pragma once
// Painters of the live presentation effects and click ripples. They are not
// items: the canvas scene calls them from its foreground painting with the
// painter in scene coordinates. Each saves and restores the painter state.
#include "config/constants.h"

#include <QPixmap>
#include <QPointF>
#include <QRectF>

#include <optional>

class QPainter;

// Dot of radius 7 + 3 sin(phase) inside a glow 2.2 times as large.
void paint_laser_pointer(QPainter &painter, QPointF center, double phase);
// Darkens `rect` (the area being repainted) except a clear circle.
void paint_spotlight(QPainter &painter, const QRectF &rect, QPointF center, double radius = SPOTLIGHT_RADIUS);
// The grabbed image enlarged in a round lens centred on `center`; nothing
// without an image.
void paint_magnifier(QPainter &painter, QPointF center, const std::optional<QPixmap> &pixmap,
                     double zoom_factor = MAGNIFIER_ZOOM_FACTOR);
// A ring growing to 40 while fading out; progress 0 (click) .. 1 (gone).
void paint_click_ripple(QPainter &painter, QPointF center, double progress);

// The geometry the painters use, for tests and for repaint areas.
double laser_pointer_radius(double phase);
double magnifier_lens_diameter(const QPixmap &pixmap, double zoom_factor = MAGNIFIER_ZOOM_FACTOR);
// Radius and alpha of a ripple ring at `progress`.
std::pair<double, int> click_ripple_ring(double progress);
