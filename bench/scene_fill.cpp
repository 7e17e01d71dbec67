/*
 * Builds annotations one index at a time and adds them to the scene. The loop draws a start point
 * and an offset from one generator seeded by the mix; the item builder then picks kind and color
 * by index. Both lists must be non-empty, since their sizes are divisors.
 */
#include "scene_fill.h"

#include "config/constants.h"
#include "drawing/items.h"
#include "drawing/stroke_item.h"
#include "overlay/canvas_scene.h"

#include <cmath>
#include <random>

namespace bench {

namespace {

bool every(int n, int i)
{
    return n > 0 && i % n == 0;
}

ItemPtr make_item(const SceneMix &mix, int i, QPointF a, QPointF b)
{
    const QString &color = mix.colors[static_cast<size_t>(i) % mix.colors.size()];
    switch (mix.kinds[static_cast<size_t>(i) % mix.kinds.size()]) {
    case Kind::stroke: {
        // The index counts annotations of every kind, not strokes: with kinds {line, stroke} and
        // highlighter_every 2, strokes fall on 1, 3, 5 and none is a highlighter.
        auto s = std::make_shared<StrokeItem>(color, 4, every(mix.highlighter_every, i) ? HIGHLIGHTER_OPACITY : 1.0);
        std::vector<QPointF> pts;
        for (int k = 0; k < mix.stroke_points; ++k)
            pts.push_back(a + QPointF(k * mix.stroke_step, mix.stroke_amplitude * std::sin(k / mix.stroke_period)));
        s->load_points(pts, std::vector<double>(pts.size(), 1.0));
        return s;
    }
    case Kind::line: {
        auto l = std::make_shared<LineItem>(color, 4);
        l->set_endpoints(a, b);
        return l;
    }
    case Kind::arrow: {
        auto l = std::make_shared<ArrowItem>(color, 4);
        l->set_endpoints(a, b);
        return l;
    }
    case Kind::rectangle: {
        auto r = std::make_shared<RectangleItem>(color, 4);
        r->set_corners(a, b);
        if (mix.filled_every > 0)
            r->set_filled(every(mix.filled_every, i), color);
        return r;
    }
    case Kind::circle: {
        auto c = std::make_shared<CircleItem>(color, 4);
        c->set_corners(a, b);
        return c;
    }
    case Kind::triangle: {
        auto t = std::make_shared<TriangleItem>(color, 4);
        t->set_corners(a, b);
        return t;
    }
    case Kind::text: {
        auto t = std::make_shared<TextItem>(color);
        t->setPlainText(QStringLiteral("Note %1").arg(i));
        t->setPos(a);
        return t;
    }
    }
    return {};
}

} // namespace

void fill_scene(CanvasScene &scene, int count, const SceneMix &mix)
{
    std::mt19937 random(mix.seed);
    // The area has to be set: a default QSizeF is -1 wide, and the distribution needs its lower
    // bound no greater than its upper.
    std::uniform_real_distribution<double> x(0, mix.area.width()), y(0, mix.area.height()),
        d(mix.offset_min, mix.offset_max);
    for (int i = 0; i < count; ++i) {
        const QPointF a(x(random), y(random));
        // Drawn even for strokes and texts, which ignore b, so changing the kinds leaves the
        // positions alone.
        const QPointF b = a + QPointF(d(random), d(random));
        scene.addItem(make_item(mix, i, a, b));
    }
}

} // namespace bench
