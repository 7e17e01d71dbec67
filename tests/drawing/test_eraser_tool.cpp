/*
 * Checks the eraser by playing gestures on a canvas and reading back the items, the history and
 * the hover outline. Strokes are cut point by point: points inside the eraser's circle go, and the
 * runs between them come back as new strokes; other kinds go as a whole. A gesture from press to
 * release becomes a single history entry, or none if nothing was hit. The outline shown while
 * hovering has to agree with what a press at that place would take. Many expected numbers follow
 * from pen size 4, which gives a radius of 18.
 */
#include "canvas_fixture.h"
#include "drawing/commands.h"
#include "drawing/eraser_tool.h"
#include "drawing/selection.h"

#include <QtTest>

namespace {

// The stroke keeps its points in its own coordinates, while the eraser works in scene coordinates.
// Distances to the eraser hold only after this mapping, which takes in the item's position and
// transform.
std::vector<QPointF> scene_points(const StrokeItem &stroke)
{
    std::vector<QPointF> points;
    for (const QPointF &p : stroke.point_list())
        points.push_back(stroke.mapToScene(p));
    return points;
}

} // namespace

class TestEraserTool : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        // Delivers events still waiting in the queue before the counts are taken, so that work put
        // off by a test is not mistaken for a leak.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(annotation_items_alive(), 0);
        QCOMPARE(EraserHighlight::instances(), 0);
    }

    void radius_follows_pen_size_data();
    void radius_follows_pen_size();
    void circle_edge_counts_as_inside_data();
    void circle_edge_counts_as_inside();
    void press_on_empty_canvas_pushes_nothing();
    void other_kinds_go_whole();
    void drag_across_cuts_a_stroke_in_two();
    void drag_along_keeps_only_the_net_effect();
    void untouched_points_leave_the_stroke_looking_unchanged_data();
    void untouched_points_leave_the_stroke_looking_unchanged();
    void single_point_runs_are_dropped();
    void pressures_survive_the_split();
    void transformed_stroke_is_cut_where_it_is_shown();
    void erased_ink_keeps_its_stacking_place_data();
    void erased_ink_keeps_its_stacking_place();
    void hover_outline_marks_what_a_press_takes();
    void hover_outline_covers_only_the_cut_data();
    void hover_outline_covers_only_the_cut();
    void hover_outline_shows_nothing_that_stays();
    void hover_uses_the_current_size();
    void hidden_ink_is_not_erased();
    void tool_change_mid_gesture_keeps_it_undoable();
};

void TestEraserTool::radius_follows_pen_size_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<double>("radius");
    // The radius is 10 plus twice the pen size: size 2 gives 10 + 4 = 14 and size 12 gives 10 + 24
    // = 34.
    for (auto [size, radius] : {std::pair{2, 14.0}, {4, 18.0}, {6, 22.0}, {8, 26.0}, {10, 30.0}, {12, 34.0}})
        QTest::addRow("size %d", size) << size << radius;
}

void TestEraserTool::radius_follows_pen_size()
{
    QFETCH(int, size);
    QFETCH(double, radius);
    Canvas canvas;
    canvas.use(ToolId::ERASER);
    // Before any size is set or any press arrives, the tool reports the bare 10. The value for the
    // size is checked after the press, when a gesture is under way.
    QCOMPARE(canvas.tool<EraserTool>().radius(), 10.0);
    canvas.scene.set_pen_size(size);
    canvas.press({400, 300});
    QCOMPARE(canvas.tool<EraserTool>().radius(), radius);
    QVERIFY(canvas.tool<EraserTool>().is_active());
    canvas.release({400, 300});
    QVERIFY(!canvas.tool<EraserTool>().is_active());
    // The square drawn around the circle. For size 4 it starts at (82, 82) and is 36 wide and
    // high. It can hold points that the circle does not, so being in it is not enough to be
    // erased.
    QCOMPARE(EraserTool::Testing::hit_rect({100, 100}, radius), QRectF(100 - radius, 100 - radius, 2 * radius, 2 * radius));
}

void TestEraserTool::circle_edge_counts_as_inside_data()
{
    QTest::addColumn<double>("distance");
    QTest::addColumn<int>("pieces");
    // Pen size 4: radius 18. The middle point of a long stroke sits `distance` below the press.
    QTest::newRow("on the circle: erased") << 18.0 << 2;
    // The pair fixes the comparison as "at most the radius". Losing the middle point leaves two
    // pieces of five points each; keeping it leaves one stroke.
    QTest::newRow("just outside: kept") << 18.01 << 1;
}

void TestEraserTool::circle_edge_counts_as_inside()
{
    QFETCH(double, distance);
    QFETCH(int, pieces);
    Canvas canvas;
    // Points 40 apart so that only the middle one can be near the press.
    canvas.stroke(line_points({100, 300}, {500, 300}, 10));
    canvas.use(ToolId::ERASER);
    // With the press 18 above the line, the middle point is exactly 18 away, while its neighbours
    // at x = 260 and 340 are about 43.9 away. The result hangs on that one point.
    canvas.press({300, 300 - distance});
    canvas.release({300, 300 - distance});
    QCOMPARE(int(canvas.items_of<StrokeItem>().size()), pieces);
}

void TestEraserTool::press_on_empty_canvas_pushes_nothing()
{
    Canvas canvas;
    canvas.rectangle({500, 500}, {600, 550});
    canvas.use(ToolId::ERASER);
    // The path runs along y = 100, far from the rectangle at y = 500. A gesture that hits nothing
    // must not leave an empty step for the user to undo.
    canvas.drag({100, 100}, {200, 100}, 4);
    QCOMPARE(canvas.history.count(), 0);
    QCOMPARE(canvas.annotations().size(), 1u);
}

void TestEraserTool::other_kinds_go_whole()
{
    Canvas canvas;
    auto below = canvas.rectangle({300, 300}, {400, 400});
    auto rect = canvas.rectangle({100, 100}, {200, 200});
    auto line = std::make_shared<LineItem>("#00ff00", 4);
    line->set_endpoints({100, 250}, {200, 250});
    canvas.add(line);
    canvas.use(ToolId::ERASER);
    canvas.press({150, 150}); // inside the hollow rectangle: its shape covers the area
    // Takes the line in the same gesture. The press and the move each remove one item, yet both
    // end up in one history entry.
    canvas.move({150, 250});
    canvas.release({150, 250});
    QCOMPARE(canvas.annotations(), std::vector<QGraphicsItem *>{below.get()});
    QCOMPARE(canvas.history.count(), 1);
    QCOMPARE(canvas.history.command(0)->text(), QString("Erase"));
    canvas.history.undo();
    // Back where they were in the stacking.
    QCOMPARE(canvas.annotations(), (std::vector<QGraphicsItem *>{below.get(), rect.get(), line.get()}));
    canvas.history.redo();
    QCOMPARE(canvas.annotations(), std::vector<QGraphicsItem *>{below.get()});
}

void TestEraserTool::drag_across_cuts_a_stroke_in_two()
{
    Canvas canvas;
    auto stroke = canvas.stroke(line_points({100, 300}, {500, 300}, 200)); // a point every 2 units
    canvas.use(ToolId::ERASER);
    // The moves are 10 apart. The one at y = 290 is the first to reach the stroke and takes x =
    // 286 to 314; the one at y = 300 widens the gap to 282 to 318, as 18 counts as inside. The
    // pieces end at x = 280 and start at x = 320.
    canvas.drag({300, 250}, {300, 350}, 10);
    auto pieces = canvas.items_of<StrokeItem>();
    QCOMPARE(pieces.size(), 2u);
    QVERIFY(!stroke->scene());
    // Stacking follows the order the pieces were cut in, not their place.
    std::sort(pieces.begin(), pieces.end(),
              [](StrokeItem *a, StrokeItem *b) { return a->point_list().front().x() < b->point_list().front().x(); });
    // Every surviving point lies outside the eraser path (x = 300, radius 18).
    for (StrokeItem *piece : pieces)
        for (const QPointF &p : scene_points(*piece))
            QVERIFY(std::abs(p.x() - 300) > 18);
    QCOMPARE(pieces[0]->point_list().front(), QPointF(100, 300));
    QCOMPARE(pieces[1]->point_list().back(), QPointF(500, 300));
    // The pieces are new items, so the look of the original has to be carried over to them.
    QCOMPARE(pieces[0]->color, stroke->color);
    QCOMPARE(pieces[0]->width, stroke->width);
    QCOMPARE(pieces[0]->opacity_value, stroke->opacity_value);
    QCOMPARE(canvas.history.count(), 1);
    canvas.history.undo();
    QCOMPARE(canvas.annotations(), std::vector<QGraphicsItem *>{stroke.get()});
    // All 201 points are there after the undo: cutting makes new strokes and leaves the original
    // as it was.
    QCOMPARE(stroke->point_list().size(), 201u);
    canvas.history.redo();
    QCOMPARE(canvas.items_of<StrokeItem>().size(), 2u);
}

void TestEraserTool::drag_along_keeps_only_the_net_effect()
{
    Canvas canvas;
    auto stroke = canvas.stroke(line_points({100, 300}, {500, 300}, 200));
    auto other = canvas.stroke(line_points({100, 400}, {500, 400}, 200));
    canvas.use(ToolId::ERASER);
    // Each move cuts the piece left by the previous move again.
    canvas.press({150, 300});
    // The eraser ends up having covered x = 132 to 368, that is 150 - 18 to 350 + 18. What stays
    // is a left piece from 100 to 130 and a right piece from 370 to 500.
    for (int x = 160; x <= 350; x += 10)
        canvas.move({double(x), 300});
    // Taken before the release, to show that pushing the command neither adds nor removes
    // anything, nor changes the stacking.
    const auto during = canvas.annotations();
    const auto &tool = canvas.tool<EraserTool>();
    QCOMPARE(int(tool.removed().size()), 1); // only what existed before the gesture
    QCOMPARE(tool.removed().front().get(), stroke.get());
    // A piece that a later move cuts again has to leave this list. Otherwise a redo would bring
    // back ink that was erased during the gesture.
    QCOMPARE(int(tool.added().size()), 2); // only the pieces still on the canvas
    for (const ItemPtr &piece : tool.added())
        QCOMPARE(piece->scene(), &canvas.scene);
    canvas.release({350, 300});
    QCOMPARE(canvas.annotations(), during); // the push changes nothing
    QCOMPARE(canvas.history.count(), 1);
    canvas.history.undo();
    // Back under the stroke drawn after it.
    QCOMPARE(canvas.annotations(), (std::vector<QGraphicsItem *>{stroke.get(), other.get()}));
    canvas.history.redo();
    QCOMPARE(canvas.annotations(), during);
    // Intermediate pieces died with the gesture; the rest dies with the history.
}

void TestEraserTool::untouched_points_leave_the_stroke_looking_unchanged_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<QPointF>("press");
    // Radius 18 (pen 4). The square reaches the stroke, the circle reaches no point.
    QTest::newRow("only a corner of the square touches") << QList<QPointF>{{100, 100}, {100, 140}, {140, 140}}
                                                         << QPointF(115, 85);
    // The line passes through the centre of the circle, but both its points are 200 away. Points
    // decide, not the segments between them.
    QTest::newRow("segment crosses the circle between distant ends") << QList<QPointF>{{100, 300}, {500, 300}}
                                                                      << QPointF(300, 300);
}

void TestEraserTool::untouched_points_leave_the_stroke_looking_unchanged()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(QPointF, press);
    Canvas canvas;
    auto stroke = canvas.stroke(std::vector<QPointF>(points.begin(), points.end()));
    canvas.use(ToolId::ERASER);
    canvas.press(press);
    canvas.release(press);
    const auto strokes = canvas.items_of<StrokeItem>();
    // The look is compared and not the object, so the test leaves open whether the tool keeps the
    // item or puts an equal one in its place.
    QCOMPARE(strokes.size(), 1u);
    QCOMPARE(strokes.front()->point_list(), stroke->point_list());
    QCOMPARE(strokes.front()->sceneBoundingRect(), stroke->sceneBoundingRect());
}

void TestEraserTool::single_point_runs_are_dropped()
{
    Canvas canvas;
    canvas.stroke({{100, 100}, {140, 100}, {180, 100}});
    canvas.use(ToolId::ERASER);
    // Takes the middle point. The ends are 40 away and stay outside, but each is now a run of one
    // point, which is too short for a stroke. The whole stroke goes, still as one step that undo
    // takes back.
    canvas.press({140, 100});
    canvas.release({140, 100});
    QVERIFY(canvas.items_of<StrokeItem>().empty());
    QCOMPARE(canvas.history.count(), 1);
    canvas.history.undo();
    QCOMPARE(canvas.items_of<StrokeItem>().size(), 1u);
}

void TestEraserTool::pressures_survive_the_split()
{
    Canvas canvas;
    const auto points = line_points({100, 300}, {500, 300}, 40);
    std::vector<double> pressures;
    // Each point gets its own pressure, from 0.2 up to 1.0, so that a shift by even one place
    // shows. The press takes x = 290, 300 and 310; the right piece starts at x = 320, which is
    // index 22, with pressure 0.64.
    for (std::size_t i = 0; i < points.size(); ++i)
        pressures.push_back(0.2 + 0.02 * double(i));
    canvas.stroke(points, pressures);
    canvas.use(ToolId::ERASER);
    canvas.press({300, 300});
    canvas.release({300, 300});
    const auto pieces = canvas.items_of<StrokeItem>();
    QCOMPARE(pieces.size(), 2u);
    for (StrokeItem *piece : pieces) {
        const auto kept = piece->point_list();
        const auto kept_pressures = piece->pressure_list();
        QCOMPARE(kept_pressures.size(), kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i) {
            // Looks up the original index by the point itself. This works because the points are
            // distinct and the cut does not alter those it keeps.
            const auto at = std::find(points.begin(), points.end(), kept[i]) - points.begin();
            QCOMPARE(kept_pressures[i], pressures[std::size_t(at)]);
        }
    }
}

void TestEraserTool::transformed_stroke_is_cut_where_it_is_shown()
{
    Canvas canvas;
    auto stroke = canvas.stroke(line_points({0, 0}, {100, 0}, 100));
    stroke->setTransform(QTransform::fromScale(2.0, 1.0));
    stroke->setPos(100, 200); // shown from (100, 200) to (300, 200)
    canvas.use(ToolId::ERASER);
    // In the stroke's own coordinates this is x = 50. The scale of 2 means that the radius of 18
    // covers 9 local units here, so local 41 to 59 go. Measuring in local units would take 32 to
    // 68 instead.
    canvas.press({200, 200});
    canvas.release({200, 200});
    const auto pieces = canvas.items_of<StrokeItem>();
    QCOMPARE(pieces.size(), 2u);
    for (StrokeItem *piece : pieces) {
        // The pieces keep local points together with the position and transform of the original.
        // Points already mapped to the scene would be moved and scaled a second time.
        QCOMPARE(piece->pos(), QPointF(100, 200));
        QCOMPARE(piece->transform(), stroke->transform());
        for (const QPointF &p : scene_points(*piece))
            QVERIFY(QLineF(p, QPointF(200, 200)).length() > 18);
    }
    QCOMPARE(scene_points(*pieces[0]).front(), QPointF(100, 200));
    QCOMPARE(scene_points(*pieces[1]).back(), QPointF(300, 200));
    // Local point 41 is shown at x = 182, on the circle: erased.
    QCOMPARE(pieces[0]->point_list().back(), QPointF(40, 0));
}

void TestEraserTool::erased_ink_keeps_its_stacking_place_data()
{
    QTest::addColumn<QString>("step");
    // Annotations drawn after all the others, away from the eraser: enough
    // of them to fill more than one of the scene's stacking groups.
    QTest::addColumn<int>("crowd");
    // Each step runs with and without the crowd, since putting an item back among many groups is a
    // different case from putting it back in a small scene.
    for (int crowd : {0, 150}) {
        const char *on = crowd ? " under a crowd" : "";
        QTest::addRow("pieces after the cut%s", on) << "cut" << crowd;
        QTest::addRow("the stroke back after undo%s", on) << "undo" << crowd;
        QTest::addRow("the pieces back after redo%s", on) << "redo" << crowd;
        QTest::addRow("a rectangle back after undo%s", on) << "rectangle" << crowd;
    }
}

void TestEraserTool::erased_ink_keeps_its_stacking_place()
{
    // What the eraser leaves, and what undoing it brings back, stays where
    // it was in the stacking: a stroke under a rectangle drawn later does
    // not come back over it.
    QFETCH(QString, step);
    QFETCH(int, crowd);
    Canvas canvas;
    auto bottom = canvas.rectangle({700, 100}, {760, 160});
    auto stroke = canvas.stroke(line_points({100, 300}, {500, 300}, 100));
    auto below = canvas.rectangle({100, 500}, {200, 560});
    auto above = canvas.rectangle({450, 250}, {550, 350}); // over the stroke's end
    std::vector<QGraphicsItem *> later;
    for (int i = 0; i < crowd; ++i)
        later.push_back(canvas.rectangle({800.0 + i, 600}, {810.0 + i, 610}).get());
    // The crowd was drawn last and is never touched, so it has to follow every expected order
    // unchanged.
    const auto with_later = [&](std::vector<QGraphicsItem *> order) {
        order.insert(order.end(), later.begin(), later.end());
        return order;
    };
    canvas.use(ToolId::ERASER);
    if (step == "rectangle") {
        canvas.drag({150, 500}, {150, 500});
        QCOMPARE(canvas.annotations(), with_later({bottom.get(), stroke.get(), above.get()}));
        canvas.history.undo();
        QCOMPARE(canvas.annotations(), with_later({bottom.get(), stroke.get(), below.get(), above.get()}));
        return;
    }
    // Takes the points from x = 184 to 216. The pieces run from 100 to 180 and from 220 to 500, so
    // the right one still passes under `above`.
    canvas.drag({200, 300}, {200, 300});
    if (step != "cut")
        canvas.history.undo();
    if (step == "redo")
        canvas.history.redo();
    const auto order = canvas.annotations();
    if (step == "undo") {
        QCOMPARE(order, with_later({bottom.get(), stroke.get(), below.get(), above.get()}));
        return;
    }
    // Three rectangles and two pieces, plus the crowd. The pieces take the stroke's old place
    // between `bottom` and `below`.
    QCOMPARE(order.size(), 5u + later.size());
    QCOMPARE(order[0], bottom.get());
    QCOMPARE(order[3], below.get());
    QCOMPARE(order[4], above.get());
    QCOMPARE(std::vector<QGraphicsItem *>(order.begin() + 5, order.end()), later);
    // The pieces in stroke order, the left one first.
    const auto *left = qgraphicsitem_cast<StrokeItem *>(order[1]);
    const auto *right = qgraphicsitem_cast<StrokeItem *>(order[2]);
    QVERIFY(left && right);
    QCOMPARE(left->point_list().front(), QPointF(100, 300));
    QCOMPARE(right->point_list().back(), QPointF(500, 300));
}

void TestEraserTool::hover_outline_marks_what_a_press_takes()
{
    Canvas canvas;
    auto lower = canvas.rectangle({100, 100}, {200, 200});
    auto upper = canvas.rectangle({150, 150}, {250, 250});
    canvas.use(ToolId::ERASER);
    const auto &tool = canvas.tool<EraserTool>();
    canvas.hover({175, 175}); // a press here removes both rectangles
    QVERIFY(tool.highlight());
    QCOMPARE(tool.highlight()->scene(), &canvas.scene);
    QCOMPARE(tool.highlight()->path().boundingRect(), lower->sceneBoundingRect() | upper->sceneBoundingRect());
    // The upper rectangle starts at 150, well beyond the radius of 18 from here, so the outline
    // has to shrink to the lower one.
    canvas.hover({110, 110});
    QCOMPARE(tool.highlight()->path().boundingRect(), lower->sceneBoundingRect());
    QCOMPARE(canvas.items_of<EraserHighlight>().size(), 1u); // reused, not stacked
    canvas.hover({600, 500});
    QVERIFY(!tool.highlight());
    QVERIFY(canvas.items_of<EraserHighlight>().empty());

    canvas.hover({110, 110});
    canvas.press({600, 500}); // a press removes the outline, and moves while held show none
    canvas.move({110, 110});
    QVERIFY(canvas.items_of<EraserHighlight>().empty());
    canvas.release({110, 110});
    // The press hit nothing; the move over the rectangle erased it. Showing no outline while the
    // button is held does not mean that nothing is taken.
    QVERIFY(!lower->scene());
    canvas.history.undo();
    canvas.hover({110, 110});
    QVERIFY(tool.highlight());
    canvas.use(ToolId::PEN); // deactivate
    QVERIFY(canvas.items_of<EraserHighlight>().empty());
    QCOMPARE(canvas.history.count(), 1); // the outline never reaches the history
}

void TestEraserTool::hover_outline_covers_only_the_cut_data()
{
    QTest::addColumn<QPointF>("hover");
    QTest::addColumn<double>("cut_from"); // x range of the cut, pen 4 (radius 18)
    QTest::addColumn<double>("cut_to");
    // Points every 4 units from x = 100 to 500 on y = 300, width 4.
    QTest::newRow("middle of the stroke") << QPointF(300, 300) << 280.0 << 320.0;
    QTest::newRow("its start") << QPointF(90, 300) << 98.0 << 112.0;
    QTest::newRow("beside it, within the radius") << QPointF(300, 310) << 284.0 << 316.0;
}

// Only the part a press would cut is outlined: around the eraser, from the
// last point that stays to the first one after, not the whole stroke.
void TestEraserTool::hover_outline_covers_only_the_cut()
{
    QFETCH(QPointF, hover);
    QFETCH(double, cut_from);
    QFETCH(double, cut_to);
    Canvas canvas;
    auto stroke = canvas.stroke(line_points({100, 300}, {500, 300}, 100));
    canvas.use(ToolId::ERASER);
    const auto &tool = canvas.tool<EraserTool>();
    canvas.hover(hover);
    QVERIFY(tool.highlight());
    const QRectF outlined = tool.highlight()->path().boundingRect();
    QVERIFY2(std::abs(outlined.left() - cut_from) <= 2.0 && std::abs(outlined.right() - cut_to) <= 2.0,
             qPrintable(QStringLiteral("outlined x %1 .. %2").arg(outlined.left()).arg(outlined.right())));
    // The line is 4 wide around y = 300 and so reaches from 298 to 302, with one unit to spare. An
    // outline of the circle itself would be far taller.
    QVERIFY(outlined.top() >= 297.0 && outlined.bottom() <= 303.0);

    // What is outlined is what the press takes away.
    canvas.press(hover);
    canvas.release(hover);
    QRectF left_over;
    for (StrokeItem *piece : canvas.items_of<StrokeItem>())
        for (const QPointF &p : scene_points(*piece)) {
            // The outline reaches up to the neighbouring points that stay, so these may lie on its
            // ends. The one unit allows for that.
            QVERIFY2(p.x() <= outlined.left() + 1.0 || p.x() >= outlined.right() - 1.0,
                     "a surviving point lies in the outline");
            // A rectangle of zero size counts as null, and Qt leaves it out of a union. The tiny
            // size makes the point count.
            left_over |= QRectF(p, QSizeF(0.001, 0.001));
        }
    // Makes sure that the loop had points to check. If the press had taken the whole stroke, the
    // comparison above would pass without testing anything.
    QVERIFY(left_over.width() > 300.0);
}

void TestEraserTool::hover_outline_shows_nothing_that_stays()
{
    Canvas canvas;
    canvas.stroke({{100, 300}, {500, 300}}); // its only points lie far from the eraser
    canvas.use(ToolId::ERASER);
    canvas.hover({300, 300});
    QVERIFY(!canvas.tool<EraserTool>().highlight());

    // A stroke that loses every point is outlined whole.
    auto short_one = canvas.stroke({{600, 100}, {604, 100}, {608, 100}});
    canvas.hover({604, 100});
    QVERIFY(canvas.tool<EraserTool>().highlight());
    // All three points are within 4 of the mouse. With no point left on either side, the outline
    // takes in the line ends too and matches the full bounds of the item.
    QCOMPARE(canvas.tool<EraserTool>().highlight()->path().boundingRect(), short_one->sceneBoundingRect());
}

void TestEraserTool::hover_uses_the_current_size()
{
    Canvas canvas;
    canvas.rectangle({100, 100}, {200, 200}); // outline reaches x = 202
    canvas.scene.set_pen_size(12);
    canvas.use(ToolId::ERASER);
    const auto &tool = canvas.tool<EraserTool>();
    canvas.hover({225, 150}); // 23 away: within radius 34 of size 12
    QVERIFY(tool.highlight());
    canvas.scene.set_pen_size(2); // radius 14
    // Asks for the hover again at the same place without a mouse event. The distance of 23 was
    // within 34 but is beyond 14, so the outline has to go.
    canvas.scene.hover_at({225, 150});
    QVERIFY(!tool.highlight());
    canvas.press({225, 150}); // and the press agrees: nothing erased
    canvas.release({225, 150});
    QCOMPARE(canvas.history.count(), 0);
}

void TestEraserTool::hidden_ink_is_not_erased()
{
    Canvas canvas;
    canvas.rectangle({100, 100}, {200, 200});
    // Hidden annotations stay on the scene, and annotations() still lists them. The eraser must
    // pass over them, as the user cannot see what would be lost.
    canvas.scene.set_ink_visible(false);
    canvas.use(ToolId::ERASER);
    canvas.drag({150, 100}, {150, 200}, 3);
    QCOMPARE(canvas.history.count(), 0);
    QCOMPARE(canvas.annotations().size(), 1u);
}

void TestEraserTool::tool_change_mid_gesture_keeps_it_undoable()
{
    Canvas canvas;
    auto rect = canvas.rectangle({100, 100}, {200, 200});
    canvas.use(ToolId::ERASER);
    canvas.press({150, 100});
    QVERIFY(!rect->scene());
    canvas.use(ToolId::PEN); // no release ever reaches the eraser
    // The change of tool has to push what was erased so far. Without that entry the rectangle
    // would be gone with no way to bring it back.
    QCOMPARE(canvas.history.count(), 1);
    canvas.history.undo();
    QCOMPARE(rect->scene(), &canvas.scene);
}

QTEST_MAIN(TestEraserTool)
#include "test_eraser_tool.moc"
