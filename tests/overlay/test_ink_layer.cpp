// The ink layer must show exactly what painting every item as vectors
// shows, after every kind of change that its incremental upkeep handles.
#include "drawing/commands.h"
#include "drawing/drawing_tools.h"
#include "drawing/eraser_tool.h"
#include "drawing/history.h"
#include "drawing/items.h"
#include "drawing/select_tool.h"
#include "overlay/canvas_scene.h"
#include "overlay/overlay_window.h"

#include <QDir>
#include <QGraphicsRectItem>
#include <QPainter>
#include <QtTest>

#include <cmath>
#include <functional>

namespace {

// Both are logical units. The test images measure W by H times the ratio in device pixels, so 800
// by 600 at ratio 2, while scene and painter coordinates stay within 400 by 300.
constexpr int W = 400;
constexpr int H = 300;
// Antialiased edges may differ by a few levels where the layer composites
// what the vector path blends item by item.
constexpr int TOLERANCE = 4;

QImage blank(double ratio)
{
    QImage image(QSize(W, H) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels and painting blends over them, so the fill has to come
    // before a painter draws anything.
    image.fill(Qt::transparent);
    return image;
}

QImage vectors(CanvasScene &scene, double ratio)
{
    QImage image = blank(ratio);
    QPainter painter(&image);
    // The hints must match those in layered, or edges would differ by far more than TOLERANCE for
    // a reason that has nothing to do with the layer.
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    scene.render(&painter, QRectF(0, 0, W, H), QRectF(0, 0, W, H));
    return image;
}

// Paints through the ink layer and, in doing so, brings the layer up to date with the changes made
// since the last call. Callers that need just this effect discard the image. The ratio must be the
// one given to set_ink_screens, or the run is aborted.
QImage layered(CanvasScene &scene, double ratio, QRectF rect = QRectF(0, 0, W, H))
{
    QImage image = blank(ratio);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    if (!scene.paint_layered(painter, rect))
        qFatal("the ink layer refused a painter of its own ratio");
    return image;
}

// The largest difference of any channel, and where it is.
int worst_difference(const QImage &a, const QImage &b, QPoint *where = nullptr)
{
    // The size is taken from a alone, so b must be at least as large, and both must hold 32-bit
    // pixels. Premultiplied channels are compared as stored: (200, 10, 0, 255) against (197, 10,
    // 0, 255) gives 3, which TOLERANCE lets through.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max({std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                                    std::abs(qBlue(pa[x]) - qBlue(pb[x])), std::abs(qAlpha(pa[x]) - qAlpha(pb[x]))});
            // The comparison is strict, so where gets the first pixel in scan order that has the
            // largest difference, and stays untouched when the images are equal.
            if (d > worst) {
                worst = d;
                if (where)
                    *where = QPoint(x, y);
            }
        }
    }
    return worst;
}

std::shared_ptr<StrokeItem> stroke(const QString &color, int width, double opacity, std::vector<QPointF> points,
                                   double pressure = 1.0)
{
    auto item = std::make_shared<StrokeItem>(color, width, opacity);
    std::vector<double> pressures;
    // Gives one pressure for each point. The squared sine lies between 0 and 1, so with 0.3 the
    // values swing from 0.3 at i = 0 to about 0.99 at i = 5; at 1.0 the pressure is full
    // throughout.
    for (std::size_t i = 0; i < points.size(); ++i)
        pressures.push_back(pressure < 1.0 ? pressure + (1.0 - pressure) * std::sin(i / 3.0) * std::sin(i / 3.0) : 1.0);
    item->load_points(points, pressures);
    return item;
}

// A sine line of n points going right from the start. The last point has x = from.x() + (n - 1) *
// dx: 60 points from (20, 60) in steps of 5.5 end at x = 344.5, with y between 40 and 80. With n =
// 0 it is empty, which drag can't take.
std::vector<QPointF> wave(QPointF from, int n, double dx, double amplitude)
{
    std::vector<QPointF> points;
    for (int i = 0; i < n; ++i)
        points.emplace_back(from.x() + i * dx, from.y() + amplitude * std::sin(i / 4.0));
    return points;
}

// A loop that crosses itself.
std::vector<QPointF> loop(QPointF center, double radius)
{
    std::vector<QPointF> points;
    // A figure of eight in 81 points. It passes the centre at t = 0, pi and 2 pi, and what follows
    // 2 pi (from i = 67) goes over the first stretch again, so ink meets itself both at a crossing
    // and along a line.
    for (int i = 0; i <= 80; ++i) {
        const double t = i / 80.0 * 2.4 * M_PI;
        points.emplace_back(center.x() + radius * std::sin(2 * t), center.y() + radius * std::sin(t));
    }
    return points;
}

// One screen with a stack of overlapping items, from the bottom: pen, pen with varying pressure,
// filled rectangle, arrow, circle, text, highlighter. The tests rely on this order, by index into
// items and by how often they undo. history comes before scene, which takes its address.
struct Canvas {
    HistoryManager history;
    CanvasScene scene{&history};
    // Keeps an entry for each pushed item, also after an undo or a clear has taken it off the
    // scene, so an index names the same item throughout a test.
    std::vector<ItemPtr> items;
    const double ratio;

    explicit Canvas(double ratio_) : ratio(ratio_)
    {
        scene.setSceneRect(0, 0, W, H);
        scene.set_ink_screens({{QRectF(0, 0, W, H), ratio}});
        push(stroke("#ff0000", 6, 1.0, wave({20, 60}, 60, 5.5, 20)));
        push(stroke("#0000ff", 8, 1.0, wave({30, 120}, 50, 6.0, 30), 0.3));
        auto rect = std::make_shared<RectangleItem>("#00ff00", 4);
        rect->set_corners({60, 40}, {200, 160});
        rect->set_filled(true, "#00ff00");
        push(rect);
        auto arrow = std::make_shared<ArrowItem>("#ff00ff", 3);
        arrow->set_endpoints({250, 250}, {380, 200});
        push(arrow);
        auto circle = std::make_shared<CircleItem>("#00ffff", 5);
        circle->set_corners({220, 30}, {330, 140});
        push(circle);
        auto text = std::make_shared<TextItem>("#ffffff");
        text->setPlainText("Ink");
        text->setPos(280, 150);
        push(text);
        // Highlighter over the pen and over itself.
        push(stroke("#ffff00", 18, HIGHLIGHTER_OPACITY, loop({120, 200}, 70)));
    }

    // Goes through the history rather than addItem, so that a test can take the item off with undo
    // and bring it back with redo.
    void push(const ItemPtr &item)
    {
        items.push_back(item);
        history.push(std::make_unique<AddItemCommand>(&scene, item));
    }
};

using Change = std::function<void(Canvas &)>;

// A whole gesture with no painting in between, so the layer meets its result as one batch of
// changes. path must have at least one point; with exactly one this is a click: press, a move on
// the spot and release.
void drag(Canvas &canvas, DrawingTool &tool, std::vector<QPointF> path)
{
    tool.on_press(canvas.scene, canvas.history, path.front(), "#123456", 4);
    for (QPointF p : path)
        tool.on_move(canvas.scene, p);
    tool.on_release(canvas.scene, canvas.history, path.back());
}

// As drag, with the layer brought up to date after every move, as the
// overlay does while a gesture goes on.
void drag_shown(Canvas &canvas, DrawingTool &tool, std::vector<QPointF> path)
{
    tool.on_press(canvas.scene, canvas.history, path.front(), "#123456", 4);
    (void)layered(canvas.scene, canvas.ratio);
    for (QPointF p : path) {
        tool.on_move(canvas.scene, p);
        (void)layered(canvas.scene, canvas.ratio);
    }
    tool.on_release(canvas.scene, canvas.history, path.back());
}

// A stroke on top of everything, already in the layer's pixels.
void stroke_on_top(Canvas &canvas, std::vector<QPointF> points)
{
    canvas.push(stroke("#804000", 7, 1.0, std::move(points)));
    (void)layered(canvas.scene, canvas.ratio);
}

// A hollow rectangle, a hollow ellipse and a long arrow over the other ink,
// already in the layer's pixels: taking one off redraws only along its
// outline, so ink inside it that is left alone must still show.
void hollow_shapes_on_top(Canvas &canvas)
{
    auto frame = std::make_shared<RectangleItem>("#ff8000", 4);
    frame->set_corners({30, 50}, {190, 150});
    canvas.push(frame);
    auto ring = std::make_shared<CircleItem>("#8000ff", 6);
    ring->set_corners({60, 130}, {190, 270});
    canvas.push(ring);
    auto arrow = std::make_shared<ArrowItem>("#0080ff", 5);
    arrow->set_endpoints({20, 205}, {250, 235});
    canvas.push(arrow);
    (void)layered(canvas.scene, canvas.ratio);
}

// A finished annotation stand-in that counts how often it is painted.
class CountingItem final : public QGraphicsRectItem {
public:
    explicit CountingItem(const QRectF &rect) : QGraphicsRectItem(rect)
    {
        // The translucent brush makes a second painting over the same pixels change their colour,
        // so repeated work would show in the picture as well as in the count.
        setPen(QPen(QColor("#2060c0"), 3));
        setBrush(QColor(40, 200, 90, 160));
    }
    // Also counts the painting that vectors asks for, so a test has to read or reset it on the
    // right side of such a call.
    int paints = 0;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override
    {
        ++paints;
        QGraphicsRectItem::paint(painter, option, widget);
    }
};

// The overlay's view of the canvas, with the ink layer.
void set_up_like_the_overlay(_TabletAwareGraphicsView &view)
{
    // No frame, no scroll bars and top left alignment give a viewport of W by H in which a
    // viewport point equals the scene point, as the paint regions and pixel comparisons need.
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view.setRenderHint(QPainter::Antialiasing);
    view.resize(W, H);
    view.set_ink_layer_used(true);
}

// The regions the viewport is asked to paint.
class PaintRegions final : public QObject {
public:
    // One region for each paint event, kept apart rather than united, so painted can tell a single
    // paint of the whole view from several partial ones.
    std::vector<QRegion> seen;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            seen.push_back(static_cast<QPaintEvent *>(event)->region());
        return false;
    }
    bool painted(const QRect &rect) const
    {
        // Nothing of rect may be left once the region is taken off it, so a paint that covers it
        // in part doesn't count. Before the first paint this is false.
        return std::any_of(seen.begin(), seen.end(), [&](const QRegion &r) { return (QRegion(rect) - r).isEmpty(); });
    }
};

} // namespace

class TestInkLayer : public QObject {
    Q_OBJECT
private slots:
    void matches_vectors_after_each_change_data();
    void matches_vectors_after_each_change();
    void lifted_item_shows_as_vectors_data();
    void lifted_item_shows_as_vectors();
    void images_are_held_only_while_there_is_ink();
    void highlighter_blends_as_before();
    void growing_stroke_leaves_the_ink_under_it_alone_data();
    void growing_stroke_leaves_the_ink_under_it_alone();
    void partial_paint_is_a_part_of_the_whole();
    void overlay_view_shows_the_same_either_way();
    void overlay_view_repaints_parts_after_a_whole_scene_update();
};

void TestInkLayer::matches_vectors_after_each_change_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<Change>("change");
    // The calls to layered inside the rows matter: each one puts the changes so far into the
    // layer's pixels, so what follows is an update of its own. Without such a call, several
    // changes reach the layer at once.
    const std::vector<std::pair<const char *, Change>> changes = {
        {"nothing", [](Canvas &) {}},
        {"a pen stroke drawn on top",
         [](Canvas &c) {
             PenTool pen;
             drag(c, pen, wave({10, 250}, 70, 5.0, 15));
         }},
        {"a highlighter stroke drawn on top",
         [](Canvas &c) {
             HighlighterTool highlighter;
             drag(c, highlighter, loop({260, 120}, 60));
         }},
        {"a pen stroke shown as it grows",
         [](Canvas &c) {
             PenTool pen;
             drag_shown(c, pen, wave({10, 250}, 70, 5.0, 15));
         }},
        {"a highlighter stroke crossing itself shown as it grows",
         [](Canvas &c) {
             HighlighterTool highlighter;
             drag_shown(c, highlighter, loop({260, 120}, 60));
         }},
        {"a click with the pen",
         [](Canvas &c) {
             PenTool pen;
             drag_shown(c, pen, {{150, 150}});
         }},
        {"undo while a stroke grows",
         [](Canvas &c) {
             PenTool pen;
             pen.on_press(c.scene, c.history, {100, 180}, "#123456", 6);
             for (QPointF p : wave({100, 180}, 30, 5.0, 20)) {
                 pen.on_move(c.scene, p);
                 (void)layered(c.scene, c.ratio);
             }
             // The undo falls between two moves while the pen is still down. The moves then go on
             // from (250, 180), so the stroke keeps growing after the layer has taken in the undo.
             c.history.undo();
             (void)layered(c.scene, c.ratio);
             for (QPointF p : wave({250, 180}, 20, 5.0, 20))
                 pen.on_move(c.scene, p);
             pen.on_release(c.scene, c.history, {350, 180});
         }},
        {"a stroke grown then left to its tool's end",
         [](Canvas &c) {
             auto pen = std::make_unique<PenTool>();
             pen->on_press(c.scene, c.history, {20, 20}, "#123456", 6);
             for (QPointF p : wave({20, 20}, 30, 6.0, 10)) {
                 pen->on_move(c.scene, p);
                 (void)layered(c.scene, c.ratio);
             }
             pen->deactivate(c.scene);
         }},
        {"an eraser pass across a stroke on top",
         [](Canvas &c) {
             stroke_on_top(c, wave({40, 270}, 60, 5.5, 12));
             EraserTool eraser;
             drag_shown(c, eraser, {{120, 262}, {124, 275}, {200, 268}});
         }},
        {"an eraser pass across a stroke under others",
         [](Canvas &c) {
             stroke_on_top(c, wave({40, 180}, 60, 5.5, 12));
             // The later stroke crosses the wave near x = 105 and lies on top, while the eraser
             // works near x = 150. Taking a part off the lower stroke must not change which of the
             // two shows at the crossing.
             c.push(stroke("#00a0ff", 12, 1.0, {{100, 150}, {110, 220}}));
             (void)layered(c.scene, c.ratio);
             EraserTool eraser;
             drag_shown(c, eraser, {{150, 178}, {152, 190}});
         }},
        {"an eraser pass across a stroke under others undone",
         [](Canvas &c) {
             stroke_on_top(c, wave({40, 180}, 60, 5.5, 12));
             c.push(stroke("#00a0ff", 12, 1.0, {{100, 150}, {110, 220}}));
             (void)layered(c.scene, c.ratio);
             EraserTool eraser;
             drag_shown(c, eraser, {{150, 178}, {152, 190}});
             // Undo restores a stroke that another one lies over, so simply painting it last would
             // show it above that one.
             c.history.undo();
         }},
        {"an eraser pass across a stroke under others redone",
         [](Canvas &c) {
             stroke_on_top(c, wave({40, 180}, 60, 5.5, 12));
             c.push(stroke("#00a0ff", 12, 1.0, {{100, 150}, {110, 220}}));
             EraserTool eraser;
             drag_shown(c, eraser, {{150, 178}, {152, 190}});
             c.history.undo();
             (void)layered(c.scene, c.ratio);
             c.history.redo();
         }},
        {"an eraser pass across a highlighter crossing itself",
         [](Canvas &c) {
             // (160, 221) is on the loop: sin t = 0.3 gives y = 200 + 70 * 0.3 = 221, and sin 2t
             // is then about 0.572, which gives x = 160.
             EraserTool eraser;
             drag_shown(c, eraser, {{160, 221}, {162, 224}});
         }},
        {"an eraser pass cutting a highlighter over other ink in two",
         [](Canvas &c) {
             c.push(stroke("#ffff00", 18, HIGHLIGHTER_OPACITY, wave({40, 240}, 60, 5.5, 12)));
             (void)layered(c.scene, c.ratio);
             EraserTool eraser;
             // A single click on the wave: x = 205 is its point i = 30, where y is near 251, so
             // ink is left on both sides of the cut.
             drag_shown(c, eraser, {{205, 250}});
         }},
        {"an eraser pass across a stroke not yet in the layer",
         [](Canvas &c) {
             // Nothing is painted between this push and the eraser's press, so the layer has no
             // pixels of the stroke yet when the eraser gets to it.
             c.push(stroke("#804000", 7, 1.0, wave({40, 270}, 60, 5.5, 12)));
             EraserTool eraser;
             drag_shown(c, eraser, {{120, 262}, {200, 268}});
         }},
        {"an eraser pass taking hollow shapes off other ink",
         [](Canvas &c) {
             hollow_shapes_on_top(c);
             EraserTool eraser;
             // The points are on the three outlines: x = 30 is the rectangle's left side, (60,
             // 200) is the leftmost point of the ellipse, and on the arrow x = 135 gives y = 205 +
             // 30 * 115 / 230 = 220.
             drag_shown(c, eraser, {{30, 100}, {60, 200}, {135, 220}});
         }},
        {"hollow shapes taken off other ink and put back",
         [](Canvas &c) {
             hollow_shapes_on_top(c);
             EraserTool eraser;
             drag_shown(c, eraser, {{30, 100}, {60, 200}, {135, 220}});
             (void)layered(c.scene, c.ratio);
             c.history.undo();
             (void)layered(c.scene, c.ratio);
             c.history.redo();
         }},
        {"a hollow ellipse scaled down, then erased",
         [](Canvas &c) {
             hollow_shapes_on_top(c);
             const ItemPtr ring = c.items[c.items.size() - 2];
             c.history.push(std::make_unique<TransformItemCommand>(ring, ring->pos(), ring->transform(), QPointF(10, 5),
                                                                   QTransform::fromScale(0.6, 0.6)));
             (void)layered(c.scene, c.ratio);
             EraserTool eraser;
             // The ellipse's leftmost point was (60, 200). Scaled by 0.6 and moved by (10, 5), it
             // is at 0.6 * 60 + 10 = 46 and 0.6 * 200 + 5 = 125, so this click is on the outline
             // as it shows now.
             drag_shown(c, eraser, {{46, 125}});
         }},
        {"undo of an item under others", [](Canvas &c) { c.history.undo(), c.history.undo(), c.history.undo(),
                                                           c.history.undo(), c.history.undo(); }},
        {"undo and redo of an item under others",
         [](Canvas &c) {
             // Five undos take off the highlighter, text, circle, arrow and rectangle in turn,
             // down to the two pen strokes. The redos put them back in the opposite order.
             for (int i = 0; i < 5; ++i)
                 c.history.undo();
             for (int i = 0; i < 5; ++i)
                 c.history.redo();
         }},
        {"a select drag of an item under others",
         [](Canvas &c) {
             SelectTool select;
             drag(c, select, {{130, 100}, {150, 110}, {170, 130}});
         }},
        {"a select drag undone",
         [](Canvas &c) {
             SelectTool select;
             drag(c, select, {{130, 100}, {150, 110}, {170, 130}});
             c.history.undo();
         }},
        {"a resize",
         [](Canvas &c) {
             SelectTool select;
             drag(c, select, {{130, 100}});
             // The drag before this is a click that selects the rectangle. The corner is read
             // after it, and the same tool then starts its second drag there, which makes that
             // drag a resize.
             const QPointF corner = c.items[2]->sceneBoundingRect().bottomRight();
             drag(c, select, {corner, corner + QPointF(40, 30), corner + QPointF(60, 50)});
         }},
        {"an eraser pass that splits strokes",
         [](Canvas &c) {
             EraserTool eraser;
             drag(c, eraser, {{40, 60}, {60, 100}, {90, 140}, {120, 200}});
         }},
        {"ink hidden", [](Canvas &c) { c.scene.set_ink_visible(false); }},
        {"ink hidden and shown",
         [](Canvas &c) {
             c.scene.set_ink_visible(false);
             (void)layered(c.scene, c.ratio);
             c.scene.set_ink_visible(true);
         }},
        {"whiteboard", [](Canvas &c) { c.scene.set_screen_mode(QStringLiteral("whiteboard")); }},
        {"clear and a new stroke",
         [](Canvas &c) {
             c.history.push(std::make_unique<ClearCommand>(&c.scene));
             PenTool pen;
             drag(c, pen, wave({10, 150}, 70, 5.0, 15));
         }},
        {"clear undone", [](Canvas &c) {
             c.history.push(std::make_unique<ClearCommand>(&c.scene));
             (void)layered(c.scene, c.ratio);
             c.history.undo();
         }},
    };
    for (double ratio : {1.0, 2.0})
        for (const auto &[name, change] : changes)
            QTest::addRow("%s at %gx", name, ratio) << ratio << change;
}

void TestInkLayer::matches_vectors_after_each_change()
{
    QFETCH(double, ratio);
    QFETCH(Change, change);
    Canvas canvas(ratio);
    // Built once before the change, so the change goes through the upkeep.
    const QImage before = layered(canvas.scene, ratio);
    // Checked before the change too: a failure here is in the first build of the layer, one
    // further down is in its upkeep.
    QVERIFY(worst_difference(before, vectors(canvas.scene, ratio)) <= TOLERANCE);
    change(canvas);
    const QImage expected = vectors(canvas.scene, ratio);
    const QImage actual = layered(canvas.scene, ratio);
    QPoint where;
    const int worst = worst_difference(actual, expected, &where);
    // Done before the final check, since a failing QVERIFY2 returns from the function at once.
    if (worst > TOLERANCE) {
        // Both pictures go where a failing run can be looked at, outside the tree.
        expected.save(QDir::temp().filePath(QStringLiteral("ink_layer_expected.png")));
        actual.save(QDir::temp().filePath(QStringLiteral("ink_layer_actual.png")));
    }
    QVERIFY2(worst <= TOLERANCE, qPrintable(QStringLiteral("differs by %1 at (%2, %3)")
                                                .arg(worst)
                                                .arg(where.x())
                                                .arg(where.y())));
}

void TestInkLayer::lifted_item_shows_as_vectors_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<bool>("resize");
    for (double ratio : {1.0, 2.0}) {
        QTest::addRow("drag at %gx", ratio) << ratio << false;
        QTest::addRow("resize at %gx", ratio) << ratio << true;
    }
}

void TestInkLayer::lifted_item_shows_as_vectors()
{
    // The item a gesture moves is painted from an image of itself: moved by
    // whole and by part device pixels, and scaled, it must look as drawn.
    QFETCH(double, ratio);
    QFETCH(bool, resize);
    Canvas canvas(ratio);
    // On top, as a lifted item is shown, so that vectors agree.
    auto box = std::make_shared<RectangleItem>("#802080", 5);
    box->set_corners({250, 170}, {330, 230});
    box->set_filled(true, "#f0a0f0");
    canvas.push(box);
    (void)layered(canvas.scene, ratio);
    // From here to put_down the box is shown apart from the layer's pixels. Both calls take a
    // plain pointer, which stays good because box and canvas.items hold the item.
    canvas.scene.lift(box.get());
    // Whole steps, then parts of a device pixel: -14.5 is half a pixel off at ratio 1 but a whole
    // 29 pixels at ratio 2, where -6.25 still gives -12.5. One position comes twice, so an unmoved
    // item is painted too, though with resize its scale still changes.
    const std::vector<QPointF> steps = {{-7, -3}, {-14, -6}, {-14.5, -6.25}, {-21.75, -9.5}, {-21.75, -9.5}, {-30, -12}};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        box->setPos(steps[i]);
        // The scale grows unevenly, from 1.0 by 1.0 to 1.5 by 1.25, and works from the item's
        // origin. At the last step the right side is at 330 * 1.5 - 30 = 465, past the edge of the
        // canvas.
        if (resize)
            box->setTransform(QTransform::fromScale(1.0 + 0.1 * i, 1.0 + 0.05 * i));
        const QImage expected = vectors(canvas.scene, ratio);
        const QImage actual = layered(canvas.scene, ratio);
        QPoint where;
        const int worst = worst_difference(actual, expected, &where);
        QVERIFY2(worst <= TOLERANCE, qPrintable(QStringLiteral("step %1: differs by %2 at (%3, %4)")
                                                    .arg(i)
                                                    .arg(worst)
                                                    .arg(where.x())
                                                    .arg(where.y())));
    }
    canvas.scene.put_down(box.get());
    QVERIFY(worst_difference(layered(canvas.scene, ratio), vectors(canvas.scene, ratio)) <= TOLERANCE);
}

void TestInkLayer::images_are_held_only_while_there_is_ink()
{
    Canvas canvas(1.0);
    (void)layered(canvas.scene, 1.0);
    // At least one image of the whole screen at 4 bytes a pixel: 400 * 300 * 4 = 480000.
    QVERIFY(canvas.scene.ink_layer().memory_bytes() >= qsizetype(W) * H * 4);
    canvas.history.push(std::make_unique<ClearCommand>(&canvas.scene));
    // The comparison paints through the layer, so the memory is read after the layer has met the
    // clear.
    QVERIFY(worst_difference(layered(canvas.scene, 1.0), vectors(canvas.scene, 1.0)) <= TOLERANCE);
    QCOMPARE(canvas.scene.ink_layer().memory_bytes(), qsizetype(0));
    // Back, blank but for what is drawn now.
    PenTool pen;
    drag_shown(canvas, pen, wave({10, 150}, 70, 5.0, 15));
    const QImage expected = vectors(canvas.scene, 1.0);
    QVERIFY(worst_difference(layered(canvas.scene, 1.0), expected) <= TOLERANCE);
    QVERIFY(canvas.scene.ink_layer().memory_bytes() > 0);
    // The stroke is the one item drawn since the clear, so undoing it leaves no ink and the images
    // must go again.
    canvas.history.undo();
    QVERIFY(worst_difference(layered(canvas.scene, 1.0), vectors(canvas.scene, 1.0)) <= TOLERANCE);
    QCOMPARE(canvas.scene.ink_layer().memory_bytes(), qsizetype(0));
}

void TestInkLayer::highlighter_blends_as_before()
{
    HistoryManager history;
    CanvasScene scene(&history);
    scene.setSceneRect(0, 0, W, H);
    scene.set_ink_screens({{QRectF(0, 0, W, H), 1.0}});
    scene.addItem(stroke("#ff0000", 10, 1.0, {{50, 100}, {350, 100}}));
    (void)layered(scene, 1.0);
    // Crosses the pen at x = 100, and itself at (200, 150).
    scene.addItem(stroke("#ffff00", 20, HIGHLIGHTER_OPACITY, {{100, 50}, {100, 250}, {300, 250}, {200, 150}, {200, 50}, {300, 50}, {300, 150}, {150, 150}}));
    const QImage image = layered(scene, 1.0);
    const QColor over_pen = image.pixelColor(100, 100);
    // Yellow at 35 % over opaque red: red stays full, green is 35 % of full.
    QCOMPARE(over_pen.alpha(), 255);
    // 255 * 0.35 is 89.25, which rounds to 89, so green may be from 87 to 91. The small margins
    // are for rounding in the blend.
    QVERIFY(std::abs(over_pen.red() - 255) <= 1);
    QVERIFY(std::abs(over_pen.green() - qRound(255 * HIGHLIGHTER_OPACITY)) <= 2);
    QCOMPARE(over_pen.blue(), 0);
    // Where it crosses itself it is no darker than a single pass.
    const QColor single = image.pixelColor(250, 150);
    const QColor crossing = image.pixelColor(200, 150);
    QVERIFY(single.alpha() > 0);
    // Two passes blended one over the other would give an alpha of 1 - 0.65 * 0.65, about 58 %,
    // instead of 35 %. The check for ink before this rules out that the two match because both are
    // empty.
    QCOMPARE(crossing.rgba(), single.rgba());
}

void TestInkLayer::growing_stroke_leaves_the_ink_under_it_alone_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<bool>("highlighter");
    for (double ratio : {1.0, 2.0}) {
        QTest::addRow("pen at %gx", ratio) << ratio << false;
        QTest::addRow("highlighter crossing itself at %gx", ratio) << ratio << true;
    }
}

void TestInkLayer::growing_stroke_leaves_the_ink_under_it_alone()
{
    // Each new segment of a stroke must cost the same on a crowded canvas
    // as on an empty one: the finished ink under it is not painted again,
    // neither while it grows nor at its release, and what shows is still
    // what the vectors show.
    QFETCH(double, ratio);
    QFETCH(bool, highlighter);
    HistoryManager history;
    CanvasScene scene(&history);
    scene.setSceneRect(0, 0, W, H);
    scene.set_ink_screens({{QRectF(0, 0, W, H), ratio}});
    std::vector<std::shared_ptr<CountingItem>> crowd;
    // Six columns and four rows. The items are 90 by 80 at a spacing of 60 by 65, so neighbours
    // overlap; the last one starts at (320, 215).
    for (int i = 0; i < 24; ++i) {
        crowd.push_back(std::make_shared<CountingItem>(QRectF(20 + (i % 6) * 60, 20 + (i / 6) * 65, 90, 80)));
        scene.addItem(crowd.back());
    }
    (void)layered(scene, ratio);
    // Sums the counts and sets them to zero in one go, so each call tells what was painted since
    // the one before.
    const auto crowd_paints = [&] {
        int paints = 0;
        for (const auto &item : crowd)
            paints += std::exchange(item->paints, 0);
        return paints;
    };
    crowd_paints();
    std::unique_ptr<DrawingTool> tool;
    if (highlighter)
        tool = std::make_unique<HighlighterTool>();
    else
        tool = std::make_unique<PenTool>();
    const std::vector<QPointF> path = highlighter ? loop({200, 150}, 110) : wave({20, 150}, 70, 5.0, 60);
    tool->on_press(scene, history, path.front(), "#c02020", 4);
    for (QPointF p : path) {
        tool->on_move(scene, p);
        (void)layered(scene, ratio);
    }
    // Must be read before vectors runs, which paints the crowd itself.
    QCOMPARE(crowd_paints(), 0);
    QPoint where;
    int worst = worst_difference(layered(scene, ratio), vectors(scene, ratio), &where);
    QVERIFY2(worst <= TOLERANCE, qPrintable(QStringLiteral("while growing: differs by %1 at (%2, %3)")
                                                .arg(worst).arg(where.x()).arg(where.y())));
    // Takes away what vectors has just painted, so the next count is about the release alone.
    crowd_paints();
    tool->on_release(scene, history, path.back());
    // Painted and kept before the count; the comparison with vectors has to wait until after it.
    const QImage released = layered(scene, ratio);
    QCOMPARE(crowd_paints(), 0);
    worst = worst_difference(released, vectors(scene, ratio), &where);
    QVERIFY2(worst <= TOLERANCE, qPrintable(QStringLiteral("released: differs by %1 at (%2, %3)")
                                                .arg(worst).arg(where.x()).arg(where.y())));
}

void TestInkLayer::partial_paint_is_a_part_of_the_whole()
{
    // The overlay repaints exposed rectangles; each must agree with the
    // whole picture, also where a rectangle cuts an item.
    Canvas canvas(1.0);
    const QImage whole = layered(canvas.scene, 1.0);
    PenTool pen;
    drag(canvas, pen, wave({10, 250}, 70, 5.0, 15));
    const QRectF part(95.5, 70.25, 120, 90);
    const QImage piece = layered(canvas.scene, 1.0, part);
    const QImage full = vectors(canvas.scene, 1.0);
    // toAlignedRect widens the part to (95, 70) with a size of 121 by 91. One pixel less on each
    // side leaves 119 by 89 pixels that the part covers fully, without the half-covered ones at
    // its edge.
    const QRect inner = part.toAlignedRect().adjusted(1, 1, -1, -1);
    QVERIFY(worst_difference(piece.copy(inner), full.copy(inner)) <= TOLERANCE);
    QCOMPARE(piece.pixelColor(10, 10).alpha(), 0);
    QVERIFY(whole != full);
}

void TestInkLayer::overlay_view_shows_the_same_either_way()
{
    Canvas canvas(1.0);
    _TabletAwareGraphicsView view(&canvas.scene);
    set_up_like_the_overlay(view);
    // A selection box (chrome) and a stroke in mid-gesture are live.
    SelectTool select;
    drag(canvas, select, {{130, 100}});
    PenTool pen;
    pen.on_press(canvas.scene, canvas.history, {20, 280}, "#00ff00", 5);
    for (QPointF p : wave({20, 280}, 40, 6.0, 10))
        pen.on_move(canvas.scene, p);
    // The same view is grabbed twice in the same live state, with just the switch changed in
    // between. The conversion gives the 32-bit pixels that worst_difference reads.
    const QImage with_layer = view.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    view.set_ink_layer_used(false);
    const QImage with_vectors = view.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Comes first because worst_difference uses the size of its first image for both.
    QCOMPARE(with_layer.size(), with_vectors.size());
    QVERIFY(worst_difference(with_layer, with_vectors) <= TOLERANCE);
    pen.on_release(canvas.scene, canvas.history, {260, 280});
    select.deactivate(canvas.scene);
}

void TestInkLayer::overlay_view_repaints_parts_after_a_whole_scene_update()
{
    // After an update of the whole scene Qt drops the scene's partial
    // updates until a view paint through Qt resets that state; the layered
    // view does that only on paints of the whole view. New ink must still
    // show, stroke after stroke.
    Canvas canvas(1.0);
    _TabletAwareGraphicsView view(&canvas.scene);
    set_up_like_the_overlay(view);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    PaintRegions regions;
    view.viewport()->installEventFilter(&regions);
    for (int round = 0; round < 3; ++round) {
        canvas.scene.update();
        // Paint events come later from the event loop, hence the wait. The record is cleared once
        // the whole view has been painted, so what is seen next comes from the stroke.
        QTRY_VERIFY(regions.painted(view.viewport()->rect()));
        regions.seen.clear();
        PenTool pen;
        const double y = 60 + round * 90;
        pen.on_press(canvas.scene, canvas.history, {30, y}, "#00ff00", 5);
        for (QPointF p : wave({30, y}, 20, 6.0, 4))
            pen.on_move(canvas.scene, p);
        pen.on_release(canvas.scene, canvas.history, {150, y});
        const QRect end(148, int(y) - 1, 3, 3);
        QTRY_VERIFY2(regions.painted(end), qPrintable(QStringLiteral("stroke %1 was never repainted").arg(round)));
        // A repaint of the whole view would cover the stroke's end as well and hide that the
        // partial updates had been lost.
        QVERIFY(!regions.painted(view.viewport()->rect()));
    }
}

QTEST_MAIN(TestInkLayer)
#include "test_ink_layer.moc"
