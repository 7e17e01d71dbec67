// What painting one 10,000-point stroke costs by itself, without a scene:
// the whole stroke and a 100 x 100 exposed square, for the pen and the
// highlighter, uniform and with pressure, unscaled and under a resize-like
// scale. Painted into a 1920 x 1080 image the way a view paints an item.
#include "drawing/items.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The zigzag of bench_erase_select: 40 rows of 250 points, 2.4 px apart.
std::shared_ptr<StrokeItem> zigzag(double opacity, bool pressure)
{
    // An opacity below 1 stands for the highlighter, which also gets the wider line.
    auto s = std::make_shared<StrokeItem>("#000000", opacity < 1.0 ? 4 * HIGHLIGHTER_SIZE_MULTIPLIER : 4, opacity);
    std::vector<QPointF> pts;
    std::vector<double> pressures;
    for (int i = 0; i < 10000; ++i) {
        const int row = i / 250, col = i % 250;
        pts.emplace_back(660 + (row % 2 ? 249 - col : col) * 2.4, 340 + row * 10.0);
        pressures.push_back(pressure ? 0.5 + 0.5 * std::sin(i / 30.0) * std::sin(i / 30.0) : 1.0);
    }
    s->load_points(pts, pressures);
    return s;
}

// A curve that wanders and crosses itself, with tablet-like pressure.
std::shared_ptr<StrokeItem> scribble(double opacity, bool pressure)
{
    // Spans x from 160 to 1760 and y from 90 to 990, inside the image. The pressure stays between
    // 0.147 and 0.953, a slow swing with a small fast ripple on top.
    auto s = std::make_shared<StrokeItem>("#0000ff", opacity < 1.0 ? 4 * HIGHLIGHTER_SIZE_MULTIPLIER : 4, opacity);
    std::vector<QPointF> pts;
    std::vector<double> pressures;
    for (int i = 0; i < 10000; ++i) {
        const double t = i * 0.0017;
        pts.emplace_back(960 + 800 * std::sin(t), 540 + 450 * std::sin(t * 1.7 + 0.4));
        pressures.push_back(pressure ? 0.55 + 0.4 * std::sin(i * 0.013) + 0.003 * std::sin(i * 1.3) : 1.0);
    }
    s->load_points(pts, pressures);
    return s;
}

// Returns the fastest of seven runs, the one least disturbed by other work. Clearing the image and
// setting up the painter stay outside the timer. A null `exposed_scene` means the whole item.
double paint_ms(StrokeItem &item, const QTransform &transform, QRectF exposed_scene)
{
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    double best = 1e9;
    for (int run = 0; run < 7; ++run) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QStyleOptionGraphicsItem option;
        if (exposed_scene.isNull()) {
            option.exposedRect = item.boundingRect();
        } else {
            // The clip is set before the transform, so it is in image pixels. exposedRect has to
            // be in the item's own coordinates, hence the inverse mapping, which needs a transform
            // that can be inverted.
            painter.setClipRect(exposed_scene);
            option.exposedRect = transform.inverted().mapRect(exposed_scene) & item.boundingRect();
        }
        painter.setTransform(transform);
        // No view is there to apply the item's opacity, so it is set by hand.
        painter.setOpacity(item.opacity_value);
        QElapsedTimer timer;
        timer.start();
        item.paint(&painter, &option, nullptr);
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("One 10,000-point stroke painted into 1920 x 1080 (best of 7):\n");
    // Qt applies the left factor first, so the point (960, 540) moves to (860, 480) and then
    // scales to (971.8, 513.6).
    const QTransform scaled = QTransform::fromTranslate(-100, -60) * QTransform::fromScale(1.13, 1.07);
    for (auto [shape_name, make] : {std::pair{"zigzag", &zigzag}, std::pair{"scribble", &scribble}}) {
        for (auto [kind, opacity] : {std::pair{"pen", 1.0}, std::pair{"highlighter", HIGHLIGHTER_OPACITY}}) {
            for (bool pressure : {false, true}) {
                auto stroke = make(opacity, pressure);
                // A point on the stroke puts the square where there is something to paint. For the
                // zigzag it is (660, 540), the left end of row 20, so the square covers x from 610
                // to 710 and about half of it lies beside the rows.
                const QPointF mid = stroke->point_list()[5000];
                const QRectF square(mid - QPointF(50, 50), QSizeF(100, 100));
                std::printf("  %-8s %-11s %-9s whole %8.3f ms  100x100 %7.3f ms  whole scaled %8.3f ms\n",
                            shape_name, kind, pressure ? "pressure" : "uniform", paint_ms(*stroke, {}, {}),
                            paint_ms(*stroke, {}, square), paint_ms(*stroke, scaled, {}));
            }
        }
    }
    return 0;
}
