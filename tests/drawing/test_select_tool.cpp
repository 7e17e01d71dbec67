/*
 * Drives the Select tool with presses, moves, releases and keys on a canvas and checks what it
 * picks, moves, resizes and deletes, and which cursor it reports. A press takes a handle of the
 * current selection or else the topmost item, moves change the item directly, and the release
 * turns the gesture into at most one history command. The tests compare the selected item, its
 * box, its position and transform, and the history count. Handles exist only once an item is
 * selected, so many tests begin with a click, written as a drag whose two ends are the same point.
 */
#include "canvas_fixture.h"
#include "drawing/commands.h"
#include "drawing/select_tool.h"
#include "drawing/selection.h"

#include <QtTest>

namespace {

// The bare pointer is null when nothing is selected. Callers use it just for comparison with items
// they hold themselves, so it passes on no ownership.
QGraphicsItem *selected(Canvas &canvas)
{
    return canvas.tool<SelectTool>().selected_item().get();
}

// Without handles the result is a null rectangle, so a comparison with an item's bounds fails as a
// normal test failure instead of dereferencing an empty pointer.
QRectF box(Canvas &canvas)
{
    const auto &handles = canvas.tool<SelectTool>().handles();
    return handles ? handles->rect() : QRectF();
}

// Compares the four edges with an absolute tolerance, because a resize multiplies and divides
// coordinates and results such as 108.4 have no exact double value. Edges are compared rather than
// sizes so that a corner that ought to stay fixed is checked directly.
bool near(const QRectF &a, const QRectF &b)
{
    const auto close = [](double x, double y) { return std::abs(x - y) < 1e-6; };
    return close(a.left(), b.left()) && close(a.top(), b.top()) && close(a.right(), b.right())
           && close(a.bottom(), b.bottom());
}

} // namespace

class TestSelectTool : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test function and each data row, when the test's local canvas and items are
    // already destroyed. Posted events are delivered first so that queued work cannot keep an item
    // counted as alive; a count above zero then means that something still owns an item or a box.
    void cleanup()
    {
        QCoreApplication::sendPostedEvents();
        QCOMPARE(annotation_items_alive(), 0);
        QCOMPARE(SelectionHandles::instances(), 0);
    }

    void press_picks_topmost_by_shape_data();
    void press_picks_topmost_by_shape();
    void click_selects_and_pushes_nothing();
    void move_is_one_undo_step();
    void resize_about_the_opposite_corner_data();
    void resize_about_the_opposite_corner();
    void second_resize_continues_from_the_first();
    void undo_of_a_move_keeps_the_resize();
    void handles_win_over_an_item_beneath();
    void delete_keys_remove_the_selection_data();
    void delete_keys_remove_the_selection();
    void delete_with_nothing_selected_goes_on();
    void selection_of_an_item_undone_away_is_dropped();
    void deactivate_drops_the_box_and_records_an_open_drag();
    void hidden_ink_selects_nothing();
    void hiding_ink_drops_the_selection_data();
    void hiding_ink_drops_the_selection();
    void cursor_over_selection_and_handles_data();
    void cursor_over_selection_and_handles();
    void cursor_holds_for_the_whole_drag();
};

void TestSelectTool::press_picks_topmost_by_shape_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QString>("expected"); // name of the item, or empty

    // The point lies in both rectangles, 100 to 200 and 150 to 250 on each axis, so only the
    // stacking order can decide, and the one added later is on top.
    QTest::newRow("overlap picks the later rectangle") << QPointF(175, 175) << "upper";
    QTest::newRow("uncovered part of the lower rectangle") << QPointF(120, 120) << "lower";
    QTest::newRow("inside the hollow upper rectangle") << QPointF(240, 240) << "upper";
    QTest::newRow("inside the hollow ellipse") << QPointF(450, 150) << "ellipse";
    // The ellipse has its centre at (450, 150) and radius 50, plus 2 for half the pen. The point
    // is 48 away on both axes, about 67.9 in all, so it is inside the bounding rectangle but
    // outside the shape.
    QTest::newRow("ellipse bounding corner is outside its shape") << QPointF(402, 102) << "";
    QTest::newRow("arrow shaft") << QPointF(550, 401) << "arrow";
    // Four units beside the shaft is more than half the pen width of 4. The row pins down that the
    // picking shape of an arrow follows its shaft and leaves out the wings of the head.
    QTest::newRow("arrow head wing beside the shaft") << QPointF(592, 404) << "";
    QTest::newRow("empty canvas") << QPointF(700, 550) << "";
}

void TestSelectTool::press_picks_topmost_by_shape()
{
    QFETCH(QPointF, point);
    QFETCH(QString, expected);
    Canvas canvas;
    auto lower = canvas.rectangle({100, 100}, {200, 200});
    auto upper = canvas.rectangle({150, 150}, {250, 250});
    auto ellipse = std::make_shared<CircleItem>("#00ff00", 4);
    ellipse->set_corners({400, 100}, {500, 200});
    canvas.add(ellipse);
    auto arrow = std::make_shared<ArrowItem>("#0000ff", 4);
    arrow->set_endpoints({500, 400}, {600, 400});
    canvas.add(arrow);
    const std::map<QString, QGraphicsItem *> names = {
        {"lower", lower.get()}, {"upper", upper.get()}, {"ellipse", ellipse.get()}, {"arrow", arrow.get()}};

    canvas.use(ToolId::SELECT);
    canvas.press({50, 50}); // something selected beforehand must not survive a miss
    canvas.release({50, 50});
    // Selecting the lower rectangle first gives the tested press a selection to replace or clear.
    // Without it, the rows that expect nothing would pass even if a miss left the old selection in
    // place.
    canvas.drag({120, 120}, {120, 120});
    QCOMPARE(selected(canvas), lower.get());

    canvas.press(point);
    canvas.release(point);
    QCOMPARE(selected(canvas), expected.isEmpty() ? nullptr : names.at(expected));
    // Counting the boxes in the scene also catches one left behind from the earlier selection of
    // the lower rectangle, which the selected item alone would not reveal.
    QCOMPARE(canvas.items_of<SelectionHandles>().size(), expected.isEmpty() ? 0u : 1u);
    if (!expected.isEmpty())
        QCOMPARE(box(canvas), names.at(expected)->sceneBoundingRect());
    QCOMPARE(canvas.history.count(), 0);
}

void TestSelectTool::click_selects_and_pushes_nothing()
{
    Canvas canvas;
    auto rect = canvas.rectangle({100, 100}, {200, 150});
    canvas.use(ToolId::SELECT);
    // The point is on the top edge, halfway between two corners, so it is clear of the handles and
    // the press starts a move even though the item was not selected before.
    canvas.press({150, 100});
    QCOMPARE(canvas.tool<SelectTool>().mode(), SelectTool::Mode::Move);
    canvas.move({180, 130});
    canvas.move({150, 100}); // back where it started: nothing changed
    // The decision to record rests on the net change between press and release, not on whether
    // moves arrived. The item went 30 units away and came back, so there is nothing to undo.
    canvas.release({150, 100});
    QCOMPARE(selected(canvas), rect.get());
    QVERIFY(!canvas.tool<SelectTool>().mode());
    QCOMPARE(canvas.history.count(), 0);
    // The box is visible chrome, not an annotation, whatever the ink switch.
    const auto handles = canvas.items_of<SelectionHandles>();
    QCOMPARE(handles.size(), 1u);
    QVERIFY(handles.front()->isVisible());
    QCOMPARE(handles.front()->zValue(), 10000.0);
}

void TestSelectTool::move_is_one_undo_step()
{
    Canvas canvas;
    auto rect = canvas.rectangle({100, 100}, {200, 150});
    canvas.use(ToolId::SELECT);
    // The item follows the mouse by the difference of the two points, (160 - 100, 90 - 120) = (60,
    // -30). The difference lands in pos() while the geometry stays as it was, which is why undo
    // only has to bring pos() back to (0, 0).
    canvas.drag({100, 120}, {160, 90}, 5);
    QCOMPARE(rect->pos(), QPointF(60, -30));
    QCOMPARE(box(canvas), rect->sceneBoundingRect());
    QCOMPARE(rect->cacheMode(), QGraphicsItem::NoCache); // the drag's paint cache is given back
    // However many moves a drag delivers, the history gets one command, so a single undo returns
    // the item to where it was at the press.
    QCOMPARE(canvas.history.count(), 1);
    QCOMPARE(canvas.history.command(0)->text(), QString("Move annotation"));
    canvas.history.undo();
    QCOMPARE(rect->pos(), QPointF(0, 0));
    canvas.history.redo();
    QCOMPARE(rect->pos(), QPointF(60, -30));
}

void TestSelectTool::resize_about_the_opposite_corner_data()
{
    // Rectangle (100,100)-(200,150) with pen 4: scene bounds (98,98)-(202,152), 104 x 54.
    QTest::addColumn<QPointF>("grab");
    QTest::addColumn<QPointF>("to");
    // The factor on each axis is the distance from the fixed corner to the mouse divided by the
    // size at the press. Doubled: (306 - 98) / 104 = 2 and (206 - 98) / 54 = 2. For the top-left
    // handle the fixed corner is (202, 152), so (202 - 150) / 104 = 0.5.
    QTest::addColumn<QRectF>("expected");
    QTest::newRow("bottom-right doubled") << QPointF(202, 152) << QPointF(306, 206)
                                          << QRectF(QPointF(98, 98), QPointF(306, 206));
    QTest::newRow("top-left halved") << QPointF(98, 98) << QPointF(150, 125)
                                     << QRectF(QPointF(150, 125), QPointF(202, 152));
    // The top-right handle is held against the corner (98, 152). Across, (254 - 98) / 104 = 1.5;
    // the height of the mouse is unchanged, so the other factor stays 1. The two axes scale
    // independently and keep no aspect ratio.
    QTest::newRow("axes apart: wider, same height") << QPointF(202, 98) << QPointF(254, 98)
                                                    << QRectF(QPointF(98, 98), QPointF(254, 152));
    // Beyond the fixed corner the raw factors are (46 - 98) / 104 = -0.5 and (71 - 98) / 54 =
    // -0.5. Only their size counts, so the item ends at half size on its original side: 98 + 52 =
    // 150 and 98 + 27 = 125.
    QTest::newRow("dragged across the anchor does not mirror") << QPointF(202, 152) << QPointF(46, 71)
                                                                << QRectF(QPointF(98, 98), QPointF(150, 125));
    // Here the raw factors are 0, which would flatten the item and leave a transform that cannot
    // be inverted. The lower limit of 0.1 gives 98 + 10.4 = 108.4 and 98 + 5.4 = 103.4.
    QTest::newRow("dragged onto the anchor stops at a tenth") << QPointF(202, 152) << QPointF(98, 98)
                                                               << QRectF(QPointF(98, 98), QPointF(108.4, 103.4));
}

void TestSelectTool::resize_about_the_opposite_corner()
{
    QFETCH(QPointF, grab);
    QFETCH(QPointF, to);
    QFETCH(QRectF, expected);
    Canvas canvas;
    auto rect = canvas.rectangle({100, 100}, {200, 150});
    canvas.use(ToolId::SELECT);
    canvas.drag({150, 100}, {150, 100}); // select
    canvas.press(grab);
    QCOMPARE(canvas.tool<SelectTool>().mode(), SelectTool::Mode::Resize);
    // The halfway stop shows that factors are taken from the state at the press and are not
    // multiplied up from move to move. In the doubled row it gives 1.5 on the way to 2;
    // compounding them would end at 3.
    canvas.move((grab + to) / 2);
    canvas.move(to);
    canvas.release(to);
    QVERIFY2(near(rect->sceneBoundingRect(), expected),
             qPrintable(QString("got %1,%2 %3x%4")
                            .arg(rect->sceneBoundingRect().x())
                            .arg(rect->sceneBoundingRect().y())
                            .arg(rect->sceneBoundingRect().width())
                            .arg(rect->sceneBoundingRect().height())));
    QVERIFY(rect->transform().m11() > 0 && rect->transform().m22() > 0);
    QVERIFY(near(box(canvas), expected));
    // The resize lives in the item's transform, so the stored rectangle stays 100 by 50. Undo can
    // therefore restore the old transform and position without having to recompute any geometry.
    QCOMPARE(rect->rect(), QRectF(100, 100, 100, 50)); // geometry itself untouched
    QCOMPARE(canvas.history.count(), 1);
    QCOMPARE(canvas.history.command(0)->text(), QString("Resize annotation"));
    canvas.history.undo();
    QCOMPARE(rect->transform(), QTransform());
    QCOMPARE(rect->pos(), QPointF(0, 0));
    canvas.history.redo();
    QVERIFY(near(rect->sceneBoundingRect(), expected));
}

void TestSelectTool::second_resize_continues_from_the_first()
{
    Canvas canvas;
    auto rect = canvas.rectangle({100, 100}, {200, 150});
    canvas.use(ToolId::SELECT);
    canvas.drag({150, 100}, {150, 100});
    canvas.drag({202, 152}, {306, 206});
    const QRectF after_first = rect->sceneBoundingRect();
    // Pressing exactly on the current corner and moving nowhere has to give a factor of 1 against
    // the already enlarged item. A tool that measured from the unscaled size would jump here.
    canvas.press(after_first.bottomRight());
    canvas.move(after_first.bottomRight());
    QVERIFY(near(rect->sceneBoundingRect(), after_first)); // no jump at the start of the drag
    // The factors apply on top of the first resize: (410 - 98) / 208 = 1.5 and (260 - 98) / 108 =
    // 1.5, so the item ends at three times its first size. One undo takes back only the second
    // step.
    canvas.move({410, 260});
    canvas.release({410, 260});
    QVERIFY(near(rect->sceneBoundingRect(), QRectF(QPointF(98, 98), QPointF(410, 260))));
    QCOMPARE(canvas.history.count(), 2);
    canvas.history.undo();
    QVERIFY(near(rect->sceneBoundingRect(), after_first));
}

void TestSelectTool::undo_of_a_move_keeps_the_resize()
{
    Canvas canvas;
    auto rect = canvas.rectangle({100, 100}, {200, 150});
    canvas.use(ToolId::SELECT);
    canvas.drag({150, 100}, {150, 100});
    canvas.drag({202, 152}, {306, 206});
    const QTransform resized = rect->transform();
    const QPointF resized_pos = rect->pos();
    canvas.drag({150, 100}, {170, 130});
    // The offset is added to the position the resize left behind, since scaling about a corner of
    // the scene bounds may shift pos() as well. Comparing with (20, 30) alone would assume it was
    // still zero.
    QCOMPARE(rect->pos(), resized_pos + QPointF(20, 30));
    QCOMPARE(rect->transform(), resized); // a move changes only the position
    canvas.history.undo();
    QCOMPARE(rect->pos(), resized_pos);
    QCOMPARE(rect->transform(), resized);
}

void TestSelectTool::handles_win_over_an_item_beneath()
{
    Canvas canvas;
    auto big = canvas.rectangle({100, 100}, {200, 150});
    auto small = canvas.rectangle({195, 145}, {215, 165}); // on top, under the bottom-right handle
    canvas.use(ToolId::SELECT);
    canvas.drag({100, 125}, {100, 125});
    QCOMPARE(selected(canvas), big.get());
    // The handle square reaches from (197, 147) to (207, 157) and the small rectangle covers all
    // of it. Handles have to be tested before items, or a selected item with something on top of
    // its corner could not be resized.
    canvas.press({202, 152});
    QCOMPARE(canvas.tool<SelectTool>().mode(), SelectTool::Mode::Resize);
    QCOMPARE(selected(canvas), big.get());
    canvas.release({202, 152});
    QCOMPARE(canvas.history.count(), 0);
    // Without a selection the same press picks the item there.
    canvas.drag({700, 500}, {700, 500});
    // The click on empty canvas just before has cleared the selection and with it the handles, so
    // this press falls through to the ordinary search for the topmost item.
    canvas.drag({202, 152}, {202, 152});
    QCOMPARE(selected(canvas), small.get());
}

void TestSelectTool::delete_keys_remove_the_selection_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Delete") << int(Qt::Key_Delete);
    QTest::newRow("Backspace") << int(Qt::Key_Backspace);
}

void TestSelectTool::delete_keys_remove_the_selection()
{
    QFETCH(int, key);
    Canvas canvas;
    auto keep = canvas.rectangle({300, 300}, {400, 400});
    auto rect = canvas.rectangle({100, 100}, {200, 150});
    canvas.use(ToolId::SELECT);
    canvas.drag({150, 100}, {150, 100});
    // The return value tells whether the tool used the key. The test's own pointer keeps the
    // removed item alive, so its scene can be queried afterwards and undo can be seen to bring
    // back the same object.
    QVERIFY(canvas.key(key));
    QVERIFY(!rect->scene());
    QVERIFY(!selected(canvas));
    QCOMPARE(canvas.items_of<SelectionHandles>().size(), 0u);
    QCOMPARE(canvas.history.count(), 1);
    QCOMPARE(canvas.history.command(0)->text(), QString("Delete annotation"));
    canvas.history.undo();
    QCOMPARE(rect->scene(), &canvas.scene);
    // The order matters as well as the membership: the restored item has to be above the one that
    // stayed, as it was before the deletion.
    QCOMPARE(canvas.annotations(), (std::vector<QGraphicsItem *>{keep.get(), rect.get()}));
    canvas.history.redo();
    QVERIFY(!rect->scene());
    QCOMPARE(keep->scene(), &canvas.scene);
}

void TestSelectTool::delete_with_nothing_selected_goes_on()
{
    Canvas canvas;
    canvas.rectangle({100, 100}, {200, 150});
    canvas.use(ToolId::SELECT);
    // With nothing to delete the key is reported as unused and no empty command is pushed. The
    // direct call beneath checks the same rule without the key handling in between.
    QVERIFY(!canvas.key(Qt::Key_Delete));
    QVERIFY(!canvas.tool<SelectTool>().delete_selected(canvas.scene, canvas.history));
    QCOMPARE(canvas.history.count(), 0);
    QCOMPARE(canvas.annotations().size(), 1u);
}

void TestSelectTool::selection_of_an_item_undone_away_is_dropped()
{
    Canvas canvas;
    auto rect = std::make_shared<RectangleItem>("#ff0000", 4);
    rect->set_corners({100, 100}, {200, 150});
    // The item is added through a command rather than by the fixture's helper, which leaves the
    // history empty, so that undo has something to take off the canvas.
    canvas.history.push(std::make_unique<AddItemCommand>(&canvas.scene, rect));
    canvas.use(ToolId::SELECT);
    canvas.drag({150, 100}, {150, 100});
    QCOMPARE(selected(canvas), rect.get());
    canvas.history.undo(); // the item leaves the canvas under the selection
    // This is where the bottom-right handle was. The tool has to notice that its item has left the
    // scene before it looks at handles, otherwise the drag would transform an item that is no
    // longer there.
    canvas.press({202, 152});
    canvas.move({300, 300});
    canvas.release({300, 300});
    QVERIFY(!selected(canvas));
    QCOMPARE(rect->transform(), QTransform());
    QVERIFY(!canvas.key(Qt::Key_Delete));
    // The undone command still counts because it can be redone, so the expected number is 1 and
    // not 0.
    QCOMPARE(canvas.history.count(), 1);
    QCOMPARE(canvas.items_of<SelectionHandles>().size(), 0u);
}

void TestSelectTool::deactivate_drops_the_box_and_records_an_open_drag()
{
    Canvas canvas;
    auto rect = canvas.rectangle({100, 100}, {200, 150});
    canvas.use(ToolId::SELECT);
    canvas.press({150, 100});
    canvas.move({170, 100});
    // The switch has to close the open drag as a release would. Otherwise the item would stay 20
    // units to the right with no command to undo it.
    canvas.use(ToolId::PEN); // switched away with the button still held
    QCOMPARE(canvas.items_of<SelectionHandles>().size(), 0u);
    QCOMPARE(canvas.history.count(), 1);
    canvas.history.undo();
    QCOMPARE(rect->pos(), QPointF(0, 0));
    canvas.use(ToolId::SELECT);
    QVERIFY(!selected(canvas)); // a fresh tool starts with nothing selected
}

void TestSelectTool::hidden_ink_selects_nothing()
{
    Canvas canvas;
    canvas.rectangle({100, 100}, {200, 150});
    canvas.scene.set_ink_visible(false);
    canvas.use(ToolId::SELECT);
    canvas.drag({150, 100}, {150, 100});
    QVERIFY(!selected(canvas));
}

void TestSelectTool::hiding_ink_drops_the_selection_data()
{
    QTest::addColumn<bool>("use_delete");
    QTest::newRow("a handle drag resizes nothing") << false;
    QTest::newRow("Delete removes nothing") << true;
}

void TestSelectTool::hiding_ink_drops_the_selection()
{
    QFETCH(bool, use_delete);
    Canvas canvas;
    auto rect = canvas.rectangle({100, 100}, {200, 150});
    canvas.use(ToolId::SELECT);
    canvas.drag({150, 100}, {150, 100});
    QCOMPARE(selected(canvas), rect.get());
    // Taken before the ink is hidden, so that the comparison at the end covers whichever of the
    // two routes the row chose.
    const QRectF bounds = rect->sceneBoundingRect();
    canvas.scene.set_ink_visible(false);
    if (use_delete) {
        QVERIFY(!canvas.key(Qt::Key_Delete));
    } else {
        // The drag begins on the spot of the former bottom-right handle. If hiding the ink had
        // left the selection in place, this would resize an item that the user cannot see.
        canvas.drag({202, 152}, {300, 260});
    }
    QCOMPARE(canvas.history.count(), 0);
    QVERIFY(canvas.scene.holds(rect.get()));
    QCOMPARE(rect->sceneBoundingRect(), bounds);
    QVERIFY(!selected(canvas));
}

// The cursor tests below are already declared in the class, so main and the generated code can
// refer to them before their bodies appear.
QTEST_MAIN(TestSelectTool)
#include "test_select_tool.moc"

Q_DECLARE_METATYPE(ToolCursor)

void TestSelectTool::cursor_over_selection_and_handles_data()
{
    // A rectangle (100, 100)-(300, 200), pen 4: its box is (98, 98)-(302, 202).
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<ToolCursor>("expected");
    QTest::newRow("body of the selection") << QPointF(200, 150) << ToolCursor::MOVE;
    // Opposite corners share a diagonal: top-left and bottom-right take one resize cursor, the
    // other two take its mirror image. The points lie slightly off the corners to show that the
    // whole square responds.
    QTest::newRow("top-left handle") << QPointF(99, 97) << ToolCursor::RESIZE_FDIAG;
    QTest::newRow("top-right handle") << QPointF(303, 99) << ToolCursor::RESIZE_BDIAG;
    QTest::newRow("bottom-left handle") << QPointF(97, 203) << ToolCursor::RESIZE_BDIAG;
    QTest::newRow("bottom-right handle") << QPointF(302, 202) << ToolCursor::RESIZE_FDIAG;
    // The top-left square is centred on (98, 98) and reaches 5 units out, to 93. At 92 the point
    // is just past it and also outside the item.
    QTest::newRow("just outside a handle") << QPointF(92, 92) << ToolCursor::ARROW;
    QTest::newRow("another annotation: a press would pick it up") << QPointF(550, 450) << ToolCursor::MOVE;
    QTest::newRow("empty canvas") << QPointF(700, 100) << ToolCursor::ARROW;
}

void TestSelectTool::cursor_over_selection_and_handles()
{
    QFETCH(QPointF, pos);
    QFETCH(ToolCursor, expected);
    Canvas canvas;
    canvas.rectangle({100, 100}, {300, 200});
    canvas.rectangle({500, 400}, {600, 500});
    canvas.use(ToolId::SELECT);
    canvas.press({200, 150});
    canvas.release({200, 150});
    QCOMPARE(box(canvas), QRectF(98, 98, 204, 104));
    QCOMPARE(canvas.scene.tool()->cursor_at(canvas.scene, pos), expected);
}

void TestSelectTool::cursor_holds_for_the_whole_drag()
{
    Canvas canvas;
    canvas.rectangle({100, 100}, {300, 200});
    canvas.use(ToolId::SELECT);
    const DrawingTool &tool = *canvas.scene.tool();
    canvas.press({200, 150});
    canvas.move({700, 500}); // the mouse runs ahead of the item
    // The point is far from the item, which now lies at (600, 450) to (800, 550). While the button
    // is held the running drag decides the cursor; after the release the same point counts as
    // empty canvas.
    QCOMPARE(tool.cursor_at(canvas.scene, {780, 20}), ToolCursor::MOVE);
    canvas.release({700, 500});
    QCOMPARE(tool.cursor_at(canvas.scene, {780, 20}), ToolCursor::ARROW);

    const QPointF top_right = box(canvas).topRight();
    QCOMPARE(tool.cursor_at(canvas.scene, top_right), ToolCursor::RESIZE_BDIAG);
    canvas.press(top_right);
    // The fixed corner is (598, 552), so the mouse is now below it and the height factor is 38 /
    // 104 without mirroring. The grabbed corner ends near y = 514, well away from the mouse at
    // 590, yet the cursor stays that of the grabbed handle.
    canvas.move({790, 590});
    QCOMPARE(tool.cursor_at(canvas.scene, {790, 590}), ToolCursor::RESIZE_BDIAG);
    canvas.release({790, 590});

    // Hidden ink is not editable: its handles show no resize cursor.
    const QPointF corner = box(canvas).topLeft();
    QCOMPARE(tool.cursor_at(canvas.scene, corner), ToolCursor::RESIZE_FDIAG);
    canvas.scene.set_ink_visible(false);
    QCOMPARE(tool.cursor_at(canvas.scene, corner), ToolCursor::ARROW);
}
