/*
 * Checks the drawing items by painting them straight into an in-memory image and reading back
 * pixels, and by comparing their stored geometry and state. A few cases put an item in a
 * CanvasScene instead, because repaint areas and keyboard focus exist only there. Functions ending
 * in _data fill a table, and QtTest runs the function of the same name once per row. Cases share
 * no fixture, but one counts the annotation items alive in the process, so items created by
 * another case must be gone by the time it runs.
 */
#include "drawing/items.h"
#include "overlay/canvas_scene.h"
#include "drawing/history.h"
#include "paint_probe.h"

#include <QFocusEvent>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QtTest>

namespace {

// Starts fully transparent, so any non-zero alpha found later was put there by the item under
// test.
QImage blank(int w = 200, int h = 120)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Paints `item` as the scene would, with the given opacity and exposed area
// (the whole bounds when `exposed` is null).
QImage paint_item(QGraphicsItem &item, double opacity = 1.0, QRectF exposed = {}, QSize size = {200, 120})
{
    QImage image = blank(size.width(), size.height());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The item is painted by a direct call with no scene in between, so the opacity has to be set
    // on the painter here. Position and transform are not applied either: item coordinates are
    // image pixels.
    painter.setOpacity(opacity);
    QStyleOptionGraphicsItem option;
    option.exposedRect = exposed.isNull() ? item.boundingRect() : exposed;
    // exposedRect is only a hint to the item, which may still draw beyond it. The clip cuts such
    // drawing off, as a partial repaint of a view would.
    if (!exposed.isNull())
        painter.setClipRect(exposed);
    item.paint(&painter, &option, nullptr);
    // Ends painting before the image is handed back, so no active painter still refers to it.
    painter.end();
    return image;
}

// Rows of column `x` whose alpha exceeds half.
int painted_height(const QImage &image, int x)
{
    // An antialiased edge row counts only when more than half covered, so the result stays within
    // a row or so of the true pen width. This works for opaque strokes; a translucent one could
    // stay below the threshold throughout.
    int rows = 0;
    for (int y = 0; y < image.height(); ++y)
        if (qAlpha(image.pixel(x, y)) > 127)
            ++rows;
    return rows;
}

} // namespace

// QtTest runs the private slots in the order declared here. That matters for
// item_types_are_distinct, which counts living items: the rows of the last case hold seven item
// kinds' worth of shared pointers and are built only after it.
class TestItems : public QObject {
    Q_OBJECT
private slots:
    void stroke_emptiness();
    void load_points_replaces_and_copies();
    void load_points_pads_missing_pressures();
    void pressure_segment_widths_data();
    void pressure_segment_widths();
    void translucent_stroke_does_not_darken_overlaps_data();
    void translucent_stroke_does_not_darken_overlaps();
    void partial_exposure_paints_the_same_pixels_data();
    void partial_exposure_paints_the_same_pixels();
    void growing_stroke_repaints_only_the_new_segment();
    void arrow_head_and_bounds();
    void arrow_head_grows_with_the_pen_data();
    void arrow_head_grows_with_the_pen();
    void fillable_shapes_emptiness_data();
    void fillable_shapes_emptiness();
    void corners_normalise_and_triangle_points_up();
    void text_emptiness_and_single_finish();
    void item_types_are_distinct();
    void areas_left_out_of_a_redraw_hold_no_ink_data();
    void areas_left_out_of_a_redraw_hold_no_ink();
};

// A single point is started yet still empty. A second point makes the stroke count as drawn even
// at the same position, so emptiness depends on the points added and not on the distance covered.
// Extending without a start begins the stroke with that one point and its pressure.
void TestItems::stroke_emptiness()
{
    StrokeItem click("#ff0000", 4);
    click.start({10, 10});
    QVERIFY(click.is_started());
    QVERIFY(click.is_empty());

    StrokeItem still("#ff0000", 4);
    still.start({10, 10});
    still.extend_to({10, 10});
    QVERIFY(!still.is_empty());

    StrokeItem implicit("#ff0000", 4);
    implicit.extend_to({5, 5}, 0.5);
    QVERIFY(implicit.is_started());
    QCOMPARE(implicit.point_list().size(), std::size_t(1));
    QCOMPARE(implicit.pressure_list().front(), 0.5);
}

void TestItems::load_points_replaces_and_copies()
{
    StrokeItem stroke("#00ff00", 6, 0.35);
    stroke.start({0, 0});
    stroke.load_points({{1, 1}, {20, 5}, {40, 30}}, {1.0, 0.5, 0.25});
    QCOMPARE(stroke.path().elementCount(), 3);
    // The qualified call reads the path held by the Qt base class. After a load it must agree with
    // the stroke's own path: one move and two lines for three points, with nothing left of the
    // earlier start.
    QCOMPARE(stroke.QGraphicsPathItem::path().elementCount(), 3);
    // Half the pen width of 6 is added on each side, giving (-2, -2) to (43, 33). The lower
    // pressures do not shrink the bounds.
    QCOMPARE(stroke.boundingRect(), QRectF(QPointF(1, 1), QPointF(40, 30)).adjusted(-3, -3, 3, 3));

    auto points = stroke.point_list();
    auto pressures = stroke.pressure_list();
    points[0] = {99, 99};
    pressures[0] = 0.0;
    QCOMPARE(stroke.point_list()[0], QPointF(1, 1));
    QCOMPARE(stroke.pressure_list()[0], 1.0);

    // Loading empty lists takes the stroke back to its state before any point, with empty bounds
    // rather than a leftover pen margin.
    stroke.load_points({}, {});
    QVERIFY(!stroke.is_started());
    QVERIFY(stroke.is_empty());
    QVERIFY(stroke.point_list().empty());
    QVERIFY(stroke.boundingRect().isEmpty());
}

void TestItems::load_points_pads_missing_pressures()
{
    StrokeItem stroke("#ff0000", 4);
    // Points without a pressure get 1.0, full width, so the two lists end up equally long.
    stroke.load_points({{0, 0}, {10, 0}, {20, 0}}, {0.5});
    QCOMPARE(stroke.pressure_list(), (std::vector<double>{0.5, 1.0, 1.0}));
    paint_item(stroke); // must not read past the list
}

// The expected height is the pen width of 20 times the pressure, with the pressure held at 0.3 or
// more: 0.5 gives 10, while 0.1 and 0.0 both give 20 * 0.3 = 6.
void TestItems::pressure_segment_widths_data()
{
    QTest::addColumn<double>("end_pressure");
    QTest::addColumn<int>("expected_height");
    QTest::newRow("full pressure") << 1.0 << 20;
    QTest::newRow("half pressure") << 0.5 << 10;
    QTest::newRow("light touch clamps to 0.3") << 0.1 << 6;
    QTest::newRow("zero clamps to 0.3") << 0.0 << 6;
}

void TestItems::pressure_segment_widths()
{
    QFETCH(double, end_pressure);
    QFETCH(int, expected_height);
    // The first point's pressure never sets a width: give it a different one.
    StrokeItem stroke("#000000", 20);
    // A segment takes its width from the point it ends at: end_pressure governs x 20 to 100, and
    // the final 1.0 governs x 100 to 180.
    stroke.load_points({{20, 60}, {100, 60}, {180, 60}}, {0.2, end_pressure, 1.0});
    // With an end pressure of 1.0 both segments are equally wide despite the 0.2 at the start, so
    // either answer is accepted for that row.
    QVERIFY(!stroke.is_uniform() || end_pressure == 1.0);
    const QImage image = paint_item(stroke);
    // Columns 60 and 140 are the middles of the two segments, clear of the round caps around x =
    // 100, which reach 10 px to either side. One row of tolerance covers antialiased edges.
    QVERIFY(qAbs(painted_height(image, 60) - expected_height) <= 1);
    QVERIFY(qAbs(painted_height(image, 140) - 20) <= 1);
}

void TestItems::translucent_stroke_does_not_darken_overlaps_data()
{
    QTest::addColumn<double>("pressure");
    QTest::newRow("uniform") << 1.0;
    QTest::newRow("with pressure") << 0.8;
}

void TestItems::translucent_stroke_does_not_darken_overlaps()
{
    QFETCH(double, pressure);
    // A zig-zag that crosses itself and has joints where caps overlap.
    StrokeItem stroke("#ff0000", 12, HIGHLIGHTER_OPACITY);
    stroke.load_points({{20, 20}, {100, 100}, {180, 20}, {180, 100}, {20, 20}},
                       {pressure, pressure, pressure, pressure, pressure});
    const QImage image = paint_item(stroke, HIGHLIGHTER_OPACITY);
    const int plain = qAlpha(image.pixel(60, 60));     // inside one segment
    const int crossing = qAlpha(image.pixel(100, 100)); // joint of two segments
    const int self_cross = qAlpha(image.pixel(140, 60)); // where the stroke crosses itself
    // An alpha between 60 and 120 corresponds to a single layer of about 0.24 to 0.47 opacity, so
    // this also catches a stroke painted opaque or not at all.
    QVERIFY(plain > 60 && plain < 120);
    // Blending the segments one by one would darken the joint. At an opacity of 0.35, for
    // instance, two layers give 1 - 0.65 * 0.65 = 0.58, an alpha near 147 against 89 for one
    // layer.
    QVERIFY2(qAbs(crossing - plain) <= 2, qPrintable(QString("joint %1 vs %2").arg(crossing).arg(plain)));
    QVERIFY2(qAbs(self_cross - plain) <= 2, qPrintable(QString("crossing %1 vs %2").arg(self_cross).arg(plain)));
}

void TestItems::partial_exposure_paints_the_same_pixels_data()
{
    QTest::addColumn<double>("pressure");
    QTest::addColumn<double>("opacity");
    // Long strokes span several paint chunks, change width often and turn
    // sharply, so the exposed area cuts through polylines of every kind.
    QTest::addColumn<bool>("long_and_jagged");
    QTest::newRow("pen") << 1.0 << 1.0 << false;
    QTest::newRow("highlighter") << 1.0 << HIGHLIGHTER_OPACITY << false;
    QTest::newRow("pressure pen") << 0.6 << 1.0 << false;
    QTest::newRow("pressure highlighter") << 0.6 << HIGHLIGHTER_OPACITY << false;
    QTest::newRow("long jagged pen") << 1.0 << 1.0 << true;
    QTest::newRow("long jagged pressure pen") << 0.6 << 1.0 << true;
    QTest::newRow("long jagged pressure highlighter") << 0.6 << HIGHLIGHTER_OPACITY << true;
}

void TestItems::partial_exposure_paints_the_same_pixels()
{
    QFETCH(double, pressure);
    QFETCH(double, opacity);
    QFETCH(bool, long_and_jagged);
    StrokeItem stroke("#0000ff", 10, opacity);
    std::vector<QPointF> points;
    std::vector<double> pressures;
    // Over the same 180 px, 600 steps are 0.3 px apart and 40 steps are 4.5 px apart, so the long
    // variant crowds many short segments into the exposed area.
    const int count = long_and_jagged ? 600 : 40;
    for (int i = 0; i <= count; ++i) {
        const double x = 10 + i * 180.0 / count;
        // Each ninth point is pushed 12 px down, which makes a sharp spike between neighbours only
        // 0.3 px away.
        const double spike = long_and_jagged && i % 9 == 0 ? 12.0 : 0.0;
        points.emplace_back(x, 60 + 40 * std::sin(x / 18.0) + spike);
        // The varying pressure runs between 0.2 and 1.0, so it also dips below the 0.3 floor on
        // the width.
        pressures.push_back(long_and_jagged && pressure < 1.0 ? 0.2 + 0.8 * std::abs(std::sin(i / 7.0)) : pressure);
    }
    stroke.load_points(points, pressures);
    // Whole-number edges put the clip on pixel boundaries, so no pixel is half clipped and the two
    // images can be compared up to the edge.
    const QRectF exposed(70, 30, 50, 70);
    const QImage whole = paint_item(stroke, opacity);
    const QImage part = paint_item(stroke, opacity, exposed);
    int differing = 0;
    // QRectF::bottom() is top plus height, one past the last row, hence the strict comparison here
    // and for the columns.
    for (int y = int(exposed.top()); y < int(exposed.bottom()); ++y)
        for (int x = int(exposed.left()); x < int(exposed.right()); ++x) {
            const QRgb a = whole.pixel(x, y), b = part.pixel(x, y);
            // The stroke is pure blue, so alpha and blue describe it fully. A difference of up to
            // 2 is allowed for rounding in the blending.
            if (qAbs(qAlpha(a) - qAlpha(b)) > 2 || qAbs(qBlue(a) - qBlue(b)) > 2)
                ++differing;
        }
    QCOMPARE(differing, 0);
}

void TestItems::growing_stroke_repaints_only_the_new_segment()
{
    // Declared before the scene it is passed to, so it is destroyed after it.
    HistoryManager history;
    CanvasScene scene(&history);
    PaintProbe probe(&scene);
    auto stroke = std::make_shared<StrokeItem>("#ff0000", 8);
    stroke->start({50, 300});
    scene.addItem(stroke);
    for (int x = 52; x < 700; x += 2)
        stroke->extend_to({double(x), 300.0 + (x % 40)});
    // Accounts for the paints caused by adding and growing the stroke, then clears them, so that
    // the rectangle read below stems from the last extension alone.
    probe.painted();
    probe.reset();

    // The stroke last ended at (698, 318), so the new segment is 4 by 2 px, or 12 by 10 px with
    // the 4 px pen radius on each side. The limit of 40 leaves room for extra margin.
    stroke->extend_to({702, 320});
    const QRect painted = probe.painted();
    QVERIFY(probe.paints > 0);
    // The new segment padded by the pen radius, not the 650 px wide stroke.
    QVERIFY2(painted.width() < 40 && painted.height() < 40, qPrintable(QString("painted %1x%2").arg(painted.width()).arg(painted.height())));
    QVERIFY(painted.contains(QPoint(701, 320)));

    // Off the scene the bounds are exact again.
    scene.removeItem(stroke.get());
    // The lowest point is at y = 338 because x % 40 peaks at 38 for even x. The last point, (702,
    // 320), sets the right edge.
    const QRectF exact = QRectF(QPointF(50, 300), QPointF(702, 338)).adjusted(-4, -4, 4, 4);
    QCOMPARE(stroke->boundingRect(), exact);
    QCOMPARE(stroke->QGraphicsPathItem::path().elementCount(), stroke->path().elementCount());
}

// The head length is 3.5 times the pen width but at least 14 px: width 2 would give 7 and is
// raised to 14, width 4 gives exactly 14, and width 8 gives 28.
void TestItems::arrow_head_grows_with_the_pen_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("length");
    QTest::newRow("thin pen keeps the 14 px head") << 2 << 14.0;
    QTest::newRow("size 4 still 14 px") << 4 << 14.0;
    QTest::newRow("size 8") << 8 << 28.0;
    QTest::newRow("size 12") << 12 << 42.0;
}

void TestItems::arrow_head_grows_with_the_pen()
{
    QFETCH(int, width);
    QFETCH(double, length);
    ArrowItem arrow("#ff0000", width);
    arrow.set_endpoints({10, 60}, {150, 60});
    const QPolygonF head = arrow.head_polygon();
    // The length is measured along the slanted edge from the tip to a rear corner, not along the
    // shaft.
    QVERIFY(std::abs(QLineF(head[0], head[1]).length() - length) < 1e-9);
    // The stored geometry is still tail to tip.
    QCOMPARE(arrow.line(), QLineF(10, 60, 150, 60));
    const QImage image = paint_item(arrow);
    // Nothing past the tip: the round cap of the shaft stays inside the head.
    for (int x = 152; x < 160; ++x)
        QVERIFY2(qAlpha(image.pixel(x, 60)) == 0, qPrintable(QString::number(x)));
    // The head is wider than the shaft at its middle.
    const int middle = int(150 - length / 2);
    // At a distance d behind the tip the head reaches d * tan(28°) to each side. For width 8, d is
    // 14 and the reach is 7.4, cut to 7 and then to 6 to stay off the edge. Row 66 is thus inside
    // the head but beyond the shaft, whose radius is 4.
    const int half = int(length / 2 * std::tan(28 * M_PI / 180)) - 1;
    QVERIFY(qAlpha(image.pixel(middle, 60 + half)) > 200);
}

void TestItems::arrow_head_and_bounds()
{
    ArrowItem arrow("#ff0000", 4);
    arrow.set_endpoints({50, 50}, {50, 50});
    QVERIFY(arrow.is_empty());
    QVERIFY(arrow.head_polygon().isEmpty());
    // An arrow without length has no direction and so no head, yet its bounds still keep at least
    // 18 px on each side of the point. Painting it must also work.
    QVERIFY(arrow.boundingRect().contains(QRectF(32, 32, 36, 36)));
    paint_item(arrow);

    arrow.set_endpoints({10, 60}, {150, 60});
    QVERIFY(!arrow.is_empty());
    const QPolygonF head = arrow.head_polygon();
    QCOMPARE(head.size(), 3);
    QCOMPARE(head[0], QPointF(150, 60));
    // The rear corners lie 28 degrees to either side of the shaft: back is about 12.4 and side
    // about 6.6. The corner below the shaft comes first, since y grows downwards.
    const double back = 14 * std::cos(28 * M_PI / 180), side = 14 * std::sin(28 * M_PI / 180);
    QVERIFY(QLineF(head[1], QPointF(150 - back, 60 + side)).length() < 1e-9);
    QVERIFY(QLineF(head[2], QPointF(150 - back, 60 - side)).length() < 1e-9);
    // The head is painted, in the line colour, but is not part of the shape.
    const QImage image = paint_item(arrow);
    // This pixel is 8 px behind the tip, where the head reaches about 4.3 px to each side, and its
    // centre is 3.5 px below the axis. The shaft reaches only 2 px, so the colour must come from
    // the head.
    QCOMPARE(qGreen(image.pixel(142, 63)), 0);
    QCOMPARE(qRed(image.pixel(142, 63)), qAlpha(image.pixel(142, 63)));
    QVERIFY(qAlpha(image.pixel(142, 63)) > 200);
    QVERIFY(!arrow.contains(QPointF(142, 63.5)));
    QVERIFY(arrow.contains(QPointF(100, 61)));
    // Everything painted lies within the bounds, which repaints rely on.
    const QRect bounds = arrow.boundingRect().toAlignedRect();
    // Even a trace of alpha counts as ink. The bounds were rounded outwards to whole pixels, so a
    // partly covered edge pixel is not reported.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) && !bounds.contains(x, y))
                QFAIL(qPrintable(QStringLiteral("ink at (%1, %2) outside the bounds").arg(x).arg(y)));
}

// A shape is empty only when it is short in both directions. A flat or upright shape with one side
// of zero still shows a visible stroke and has to be kept.
void TestItems::fillable_shapes_emptiness_data()
{
    QTest::addColumn<QPointF>("end");
    QTest::addColumn<bool>("empty");
    QTest::newRow("flat 100 x 0") << QPointF(110, 10) << false;
    QTest::newRow("upright 0 x 100") << QPointF(10, 110) << false;
    QTest::newRow("tiny 0.5 x 0.5") << QPointF(10.5, 10.5) << true;
    QTest::newRow("one way short only") << QPointF(10.5, 40) << false;
    QTest::newRow("a click") << QPointF(10, 10) << true;
}

void TestItems::fillable_shapes_emptiness()
{
    QFETCH(QPointF, end);
    QFETCH(bool, empty);
    RectangleItem rect("#ff0000", 2);
    CircleItem circle("#ff0000", 2);
    TriangleItem triangle("#ff0000", 2);
    rect.set_corners({10, 10}, end);
    circle.set_corners({10, 10}, end);
    triangle.set_corners({10, 10}, end);
    QCOMPARE(rect.is_empty(), empty);
    QCOMPARE(circle.is_empty(), empty);
    QCOMPARE(triangle.is_empty(), empty);
    // Goes through the general function, which must reach the same answer as the triangle's own
    // method.
    QCOMPARE(is_annotation_empty(&triangle), empty);

    LineItem line("#ff0000", 2);
    line.set_endpoints({10, 10}, end);
    // A line is judged by its length instead: the 0.5 x 0.5 row is about 0.71 long and therefore
    // empty.
    QCOMPARE(line.is_empty(), QLineF(QPointF(10, 10), end).length() < 1.0);
}

void TestItems::corners_normalise_and_triangle_points_up()
{
    RectangleItem forward("#ff0000", 2), backward("#ff0000", 2);
    forward.set_corners({10, 20}, {110, 80});
    backward.set_corners({110, 80}, {10, 20});
    QCOMPARE(forward.rect(), QRectF(10, 20, 100, 60));
    QCOMPARE(backward.rect(), forward.rect());

    TriangleItem up("#ff0000", 2), dragged_up("#ff0000", 2);
    up.set_corners({10, 20}, {110, 80});
    dragged_up.set_corners({110, 80}, {10, 20});
    // Polygon equality depends on the order of points: apex, bottom right, bottom left. The apex
    // is at the middle of the top edge, x = (10 + 110) / 2 = 60, whichever way the corners were
    // dragged.
    const QPolygonF expected({QPointF(60, 20), QPointF(110, 80), QPointF(10, 80)});
    QCOMPARE(up.polygon(), expected);
    QCOMPARE(dragged_up.polygon(), expected);
    QCOMPARE(up.rect(), QRectF(10, 20, 100, 60));

    CircleItem circle("#ff0000", 2);
    circle.set_filled(true, "#00ff00");
    QCOMPARE(circle.brush().color(), QColor("#00ff00"));
    // The colour passed along with false has no effect; the brush is removed.
    circle.set_filled(false, "#00ff00");
    QCOMPARE(circle.brush().style(), Qt::NoBrush);
    QCOMPARE(circle.pen().capStyle(), Qt::RoundCap);
    QCOMPARE(circle.pen().joinStyle(), Qt::RoundJoin);
}

void TestItems::text_emptiness_and_single_finish()
{
    int finished = 0;
    TextItem text("#ffffff", [&](TextItem *item) {
        QCOMPARE(item->textInteractionFlags(), Qt::NoTextInteraction);
        ++finished;
    });
    QCOMPARE(text.font().pointSize(), 20);
    QCOMPARE(text.defaultTextColor(), QColor("#ffffff"));
    QVERIFY(text.flags() & QGraphicsItem::ItemIsFocusable);
    QCOMPARE(text.textInteractionFlags(), Qt::TextEditorInteraction);
    // Text made up of whitespace alone counts as empty, while spaces around a letter do not
    // matter.
    text.setPlainText("  \n\t ");
    QVERIFY(text.is_empty());
    text.setPlainText(" a ");
    QVERIFY(!text.is_empty());

    HistoryManager history;
    CanvasScene scene(&history);
    // No view is attached to activate the scene, and QGraphicsItem::hasFocus() is false in an
    // inactive scene. Without this event the focus checks below would fail.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&scene, &activate);
    auto item = std::make_shared<TextItem>("#ffffff", [&](TextItem *) { ++finished; });
    scene.addItem(item);
    item->setFocus();
    QVERIFY(item->hasFocus());
    item->clearFocus();
    QCOMPARE(finished, 1);
    QCOMPARE(item->textInteractionFlags(), Qt::NoTextInteraction);
    // A second round of gaining and losing focus must not report the item as finished again.
    item->setFocus();
    item->clearFocus();
    QCOMPARE(finished, 1);
    QVERIFY(item->is_finished());
}

void TestItems::item_types_are_distinct()
{
    const std::vector<std::shared_ptr<QGraphicsItem>> items = {
        std::make_shared<StrokeItem>("#ff0000", 2),    std::make_shared<LineItem>("#ff0000", 2),
        std::make_shared<ArrowItem>("#ff0000", 2),     std::make_shared<RectangleItem>("#ff0000", 2),
        std::make_shared<CircleItem>("#ff0000", 2),    std::make_shared<TriangleItem>("#ff0000", 2),
        std::make_shared<TextItem>("#ff0000")};
    QSet<int> types;
    for (const auto &item : items) {
        QVERIFY(is_annotation_item(item.get()));
        QVERIFY(!is_chrome_item(item.get()));
        QVERIFY(!(item->flags() & (QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsMovable)));
        types.insert(item->type());
    }
    QCOMPARE(types.size(), 7);
    QVERIFY(qgraphicsitem_cast<ArrowItem *>(items[2].get()));
    // qgraphicsitem_cast compares type numbers rather than C++ classes, so an arrow must report a
    // number of its own and not pass for a line.
    QVERIFY(!qgraphicsitem_cast<LineItem *>(items[2].get()));
    // Counts instances across the whole process, so an item leaked by an earlier case would show
    // up here as an eighth.
    QCOMPARE(annotation_items_alive(), 7);
}

// Supplies main() with the application object that fonts and scenes need. Member functions may
// still be defined below it, since the class has already declared them.
QTEST_MAIN(TestItems)
#include "test_items.moc"

void TestItems::areas_left_out_of_a_redraw_hold_no_ink_data()
{
    QTest::addColumn<std::shared_ptr<QGraphicsItem>>("item");
    const auto rectangle = [](int width, bool filled) {
        auto item = std::make_shared<RectangleItem>("#ff0000", width);
        item->set_corners({20, 15}, {180, 105});
        item->set_filled(filled, "#00ff00");
        return item;
    };
    // Half-axes of 90 and 20, as in the flat row below, give a radius of curvature of 20 * 20 /
    // 90, about 4.4, at the ends. That is less than half of the 12 px pen.
    const auto ellipse = [](QPointF a, QPointF b, int width, bool filled) {
        auto item = std::make_shared<CircleItem>("#ff0000", width);
        item->set_corners(a, b);
        item->set_filled(filled, "#00ff00");
        return item;
    };
    auto line = std::make_shared<LineItem>("#ff0000", 6);
    line->set_endpoints({15, 100}, {185, 20});
    auto arrow = std::make_shared<ArrowItem>("#ff0000", 5);
    arrow->set_endpoints({20, 20}, {170, 95});
    auto dot = std::make_shared<ArrowItem>("#ff0000", 8);
    dot->set_endpoints({100, 60}, {100, 60});
    auto wave = std::make_shared<StrokeItem>("#ff0000", 7);
    std::vector<QPointF> points;
    for (int i = 0; i < 150; ++i)
        points.emplace_back(15 + i * 1.15, 60 + 40 * std::sin(i / 12.0));
    wave->load_points(points, std::vector<double>(points.size(), 1.0));
    auto click = std::make_shared<StrokeItem>("#ff0000", 9);
    click->load_points({{100, 60}, {100, 60}}, {1.0, 1.0});
    auto straight = std::make_shared<StrokeItem>("#ff0000", 5);
    std::vector<QPointF> row;
    for (int i = 0; i < 90; ++i)
        row.emplace_back(20 + i * 1.8, 60);
    straight->load_points(row, std::vector<double>(row.size(), 1.0));
    // The cast gives the value the exact type declared for the column, which the table requires.
    // The row then shares ownership, so the item outlives this function.
    QTest::newRow("wavy stroke") << std::shared_ptr<QGraphicsItem>(wave);
    QTest::newRow("straight stroke") << std::shared_ptr<QGraphicsItem>(straight);
    QTest::newRow("stroke of a click") << std::shared_ptr<QGraphicsItem>(click);
    QTest::newRow("hollow rectangle") << std::shared_ptr<QGraphicsItem>(rectangle(4, false));
    // Half the pen, 12 px, goes inwards and leaves a hollow of 136 by 66 px, enough for the
    // largest area tried. Outwards it reaches x 8 to 192 and y 3 to 117, still inside the image.
    QTest::newRow("hollow rectangle, thick pen") << std::shared_ptr<QGraphicsItem>(rectangle(24, false));
    QTest::newRow("filled rectangle") << std::shared_ptr<QGraphicsItem>(rectangle(4, true));
    QTest::newRow("hollow circle") << std::shared_ptr<QGraphicsItem>(ellipse({40, 10}, {150, 110}, 5, false));
    // Where a flat ellipse bends sharply, its inner edge is no ellipse.
    QTest::newRow("flat hollow ellipse, thick pen")
        << std::shared_ptr<QGraphicsItem>(ellipse({10, 40}, {190, 80}, 12, false));
    QTest::newRow("filled circle") << std::shared_ptr<QGraphicsItem>(ellipse({40, 10}, {150, 110}, 5, true));
    QTest::newRow("line") << std::shared_ptr<QGraphicsItem>(line);
    QTest::newRow("arrow") << std::shared_ptr<QGraphicsItem>(arrow);
    QTest::newRow("arrow of no length") << std::shared_ptr<QGraphicsItem>(dot);
}

void TestItems::areas_left_out_of_a_redraw_hold_no_ink()
{
    // The ink layer leaves an item out of the redraw of an area it says it
    // puts no ink in: wherever it says so, painting it must leave the area
    // blank; and the hollow and thin kinds must say so somewhere.
    QFETCH(std::shared_ptr<QGraphicsItem>, item);
    const QImage image = paint_item(*item);
    const QString kind = QString::fromLatin1(QTest::currentDataTag());
    // Decided by the row name, so renaming a row to or from the prefix "filled" changes what is
    // expected of it.
    const bool can_skip = !kind.startsWith(QLatin1String("filled"));
    int skipped = 0;
    for (int size : {6, 14, 30})
        for (int y = 0; y + size <= image.height(); y += 3)
            for (int x = 0; x + size <= image.width(); x += 3) {
                const QRect area(x, y, size, size);
                // An answer of true only means that ink is possible, so it needs no proof here.
                // Only a false answer is a promise, and that is what gets checked.
                if (may_paint_within(item.get(), QRectF(area)))
                    continue;
                ++skipped;
                // QRect::bottom() is the last row inside the area, unlike that of QRectF, hence
                // the inclusive comparison.
                for (int py = area.top(); py <= area.bottom(); ++py)
                    for (int px = area.left(); px <= area.right(); ++px)
                        if (qAlpha(image.pixel(px, py)) != 0)
                            QFAIL(qPrintable(QStringLiteral("ink at (%1, %2) in the area at (%3, %4) of side %5 left out")
                                                 .arg(px).arg(py).arg(x).arg(y).arg(size)));
            }
    // This works both ways: a filled item must answer true for each area tried, even for a corner
    // of the image that it does not touch.
    QCOMPARE(skipped > 0, can_skip);
}
