/*
 * Tests the creation of tools from the tool table and the gestures of the drawing tools: freehand
 * strokes, shapes and text. Each test sends mouse or key input through a canvas, where the scene
 * hands it to the current tool, and then inspects the items on the scene and the commands in the
 * history. The common rule is one command for each finished gesture and none for a gesture that
 * produced nothing. Text differs in that it ends when its item is finished, not at the mouse
 * release, and so can outlast the tool that began it.
 */
#include "canvas_fixture.h"
#include "drawing/commands.h"
#include "drawing/drawing_tools.h"
#include "drawing/history.h"
#include "overlay/canvas_scene.h"

#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QtTest>

namespace {

// The keys go to the scene, which passes them to the item with focus, so a text item has to be
// open already. Qt's key codes for letters are those of the capitals: for "a" the event carries
// the code of A and the text "a".
void type_text(CanvasScene &scene, const QString &text)
{
    for (QChar c : text) {
        QKeyEvent key(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&scene, &key);
    }
}

} // namespace

class TestTools : public QObject {
    Q_OBJECT
private slots:
    // Both calls let work that was queued during the test finish before the items are counted. An
    // item alive after that is still owned by something, such as an unfinished gesture or a
    // command.
    void cleanup()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(annotation_items_alive(), 0);
    }

    void tool_change_in_mid_gesture_records_it_data()
    {
        QTest::addColumn<int>("tool");
        QTest::newRow("pen stroke") << int(ToolId::PEN);
        QTest::newRow("highlighter stroke") << int(ToolId::HIGHLIGHTER);
        QTest::newRow("rectangle") << int(ToolId::RECTANGLE);
        QTest::newRow("arrow") << int(ToolId::ARROW);
    }
    void tool_change_in_mid_gesture_records_it()
    {
        QFETCH(int, tool);
        Canvas canvas;
        canvas.use(static_cast<ToolId>(tool));
        canvas.press({100, 100});
        canvas.move({160, 140});
        canvas.move({220, 200});
        // The change of tool has to finish the shape or stroke under way. If it were merely
        // dropped, an item would be left on the canvas without a command that could remove it.
        canvas.use(ToolId::CIRCLE); // e.g. a shortcut key while the button is held
        QCOMPARE(canvas.history.count(), 1);
        QCOMPARE(canvas.scene.items().size(), 1);
        canvas.history.undo();
        QVERIFY(canvas.scene.items().isEmpty());
        // With the gesture already recorded, this late release must neither push a second command
        // nor make the circle tool create an item.
        canvas.release({230, 210}); // the new tool never saw the press
        QCOMPARE(canvas.history.count(), 1);
        QVERIFY(canvas.scene.items().isEmpty());
    }

    void factory_table_data();
    void factory_table();
    void cursor_per_tool_data();
    void cursor_per_tool();
    void action_ids_make_inert_tools();
    void click_paints_a_dot_data();
    void click_paints_a_dot();
    void second_button_mid_gesture_keeps_one_step_per_gesture_data();
    void second_button_mid_gesture_keeps_one_step_per_gesture();
    void press_with_a_lost_release_keeps_the_open_gesture();
    void pen_stroke_is_one_undo_step();
    void freehand_width_and_opacity_data();
    void freehand_width_and_opacity();
    void stroke_follows_stored_pressure();
    void hover_moves_change_nothing();
    void shape_tools_data();
    void shape_tools();
    void settings_are_fixed_at_press();
    void hidden_ink_strokes_are_recorded();
    void text_without_typing_leaves_nothing();
    void typed_text_is_one_step_and_a_click_opens_another();
    void text_finish_outlives_the_tool();
};

void TestTools::factory_table_data()
{
    QTest::addColumn<int>("index");
    // The id goes into the data row and later serves as the index into the same table, so ids have
    // to stay within its bounds. The row name is read as a C string, which requires the value to
    // end in a null character.
    for (const ToolRow &row : TOOL_TABLE)
        QTest::newRow(row.value.data()) << int(row.id);
}

// Every row of the tool table makes a fresh tool of its own id and class on
// each call; only the actions, which have no factory, get the inert tool.
void TestTools::factory_table()
{
    QFETCH(int, index);
    const ToolRow &row = TOOL_TABLE[std::size_t(index)];
    auto first = create_tool(row.id);
    auto second = create_tool(row.id);
    QVERIFY(first && second);
    // Both tools are alive at the same time, so different addresses prove that the factory made
    // two objects and does not hand out a shared one with old gesture state.
    QVERIFY(first.get() != second.get());
    QCOMPARE(first->tool_id(), row.id);
    const QString name = first->class_name();
    QVERIFY2(name.endsWith("Tool"), qPrintable(name));
    // Comparing the two conditions with each other checks both directions: an action must get the
    // inert tool, and a drawing tool must not fall back to it.
    QCOMPARE(name == "InertTool", row.group == ToolGroup::ACTION);
    if (row.factory)
        QCOMPARE(row.factory(row.id)->tool_id(), row.id);
}

Q_DECLARE_METATYPE(ToolCursor)
Q_DECLARE_METATYPE(ToolId)

void TestTools::cursor_per_tool_data()
{
    QTest::addColumn<ToolId>("tool");
    QTest::addColumn<ToolCursor>("expected");
    QTest::newRow("cursor keeps the arrow") << ToolId::CURSOR << ToolCursor::ARROW;
    QTest::newRow("select over nothing") << ToolId::SELECT << ToolCursor::ARROW;
    QTest::newRow("pen") << ToolId::PEN << ToolCursor::PEN_TIP;
    QTest::newRow("highlighter") << ToolId::HIGHLIGHTER << ToolCursor::HIGHLIGHTER_TIP;
    // The five shapes share one expectation, and the loop names each row after its tool. The "%s"
    // format keeps the name from being read as a format string itself.
    for (ToolId shape : {ToolId::ARROW, ToolId::LINE, ToolId::RECTANGLE, ToolId::CIRCLE, ToolId::TRIANGLE})
        QTest::addRow("%s", to_string(shape).data()) << shape << ToolCursor::CROSSHAIR;
    QTest::newRow("text") << ToolId::TEXT << ToolCursor::TEXT;
    QTest::newRow("eraser") << ToolId::ERASER << ToolCursor::ERASER;
    QTest::newRow("laser pointer hides the pointer") << ToolId::LASER_POINTER << ToolCursor::HIDDEN;
    QTest::newRow("spotlight") << ToolId::SPOTLIGHT << ToolCursor::ARROW;
    QTest::newRow("magnifier") << ToolId::MAGNIFIER << ToolCursor::ARROW;
    QTest::newRow("an action") << ToolId::UNDO << ToolCursor::ARROW;
}

// Over an annotation too: only Select changes its pointer with what lies
// under the mouse.
void TestTools::cursor_per_tool()
{
    QFETCH(ToolId, tool);
    QFETCH(ToolCursor, expected);
    Canvas canvas;
    canvas.use(tool);
    QCOMPARE(canvas.scene.tool()->cursor_at(canvas.scene, {400, 300}), expected);
    if (tool == ToolId::SELECT)
        return;
    canvas.rectangle({350, 250}, {450, 350});
    QCOMPARE(canvas.scene.tool()->cursor_at(canvas.scene, {400, 300}), expected);
}

void TestTools::action_ids_make_inert_tools()
{
    Canvas canvas;
    for (ToolId id : ACTION_TOOLS) {
        auto tool = create_tool(id);
        QCOMPARE(tool->class_name(), "InertTool");
        QCOMPARE(tool->tool_id(), id);
    }
    canvas.use(ToolId::UNDO);
    // The expectation has to be set before the press that causes the message. The text must match
    // exactly, including the quotes around the tool's name, and the test fails if the message does
    // not come.
    QTest::ignoreMessage(QtDebugMsg, "\"undo\" is an action, not a drawing tool; ignoring the press.");
    canvas.press({10, 10});
    canvas.release({10, 10});
    QCOMPARE(canvas.scene.items().size(), 0);
    QCOMPARE(canvas.history.count(), 0);
}

void TestTools::click_paints_a_dot_data()
{
    QTest::addColumn<bool>("release_moves");
    QTest::newRow("press and release") << false;
    QTest::newRow("a move to the same point between") << true;
}

void TestTools::click_paints_a_dot()
{
    QFETCH(bool, release_moves);
    Canvas canvas;
    canvas.scene.set_color(QStringLiteral("#0000ff"));
    canvas.scene.set_pen_size(8);
    canvas.use(ToolId::PEN);
    canvas.press({50, 40});
    if (release_moves)
        canvas.move({50, 40});
    canvas.release({50, 40});
    QCOMPARE(canvas.history.count(), 1);
    const auto strokes = canvas.items_of<StrokeItem>();
    QCOMPARE(strokes.size(), std::size_t(1));
    // A press and release at one point gives a stroke without length, which would draw and hit
    // nothing as an ordinary path. It is therefore kept as a dot, and the extra move to the same
    // point in the second row must not change that.
    QVERIFY(strokes[0]->is_dot());
    // The point is 2.83 units from the centre, inside the radius of 4, so a dot can be picked by
    // its area and not only at its exact centre.
    QVERIFY(strokes[0]->shape().contains(QPointF(52, 42)));
    QImage image(100, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter is closed by the end of this block, before the pixels of the image are read.
        QPainter painter(&image);
        canvas.scene.render(&painter, QRectF(0, 0, 100, 80), QRectF(0, 0, 100, 80));
    }
    // Round and the pen's width across: blue at the centre and 3 px off it,
    // nothing 6 px off or at the corners of its square.
    QCOMPARE(image.pixelColor(50, 40).blue(), 255);
    QVERIFY(image.pixelColor(53, 40).blue() > 200);
    QCOMPARE(image.pixelColor(56, 40).alpha() < 40, true);
    // Three pixels off on both axes is 4.24 in a straight line, beyond the radius of 4. A square
    // mark 8 wide would fill this pixel, so the check tells a round dot from a square one.
    QCOMPARE(image.pixelColor(53, 43).blue() < 200, true);
    canvas.history.undo();
    QVERIFY(canvas.items_of<StrokeItem>().empty());
}

void TestTools::second_button_mid_gesture_keeps_one_step_per_gesture_data()
{
    QTest::addColumn<int>("tool");
    QTest::newRow("pen") << int(ToolId::PEN);
    QTest::newRow("rectangle") << int(ToolId::RECTANGLE);
    QTest::newRow("arrow") << int(ToolId::ARROW);
}

void TestTools::second_button_mid_gesture_keeps_one_step_per_gesture()
{
    QFETCH(int, tool);
    Canvas canvas;
    canvas.use(static_cast<ToolId>(tool));
    // The events are built by hand because the button that caused an event and the buttons still
    // held have to be set separately. On the second press the cause is the right button while both
    // are down.
    const auto send = [&](QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons held) {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(pos);
        event.setScreenPos(pos.toPoint());
        event.setButton(button);
        event.setButtons(held);
        QCoreApplication::sendEvent(&canvas.scene, &event);
    };
    // A second round follows to show that the first left no state behind, for instance a gesture
    // still open after the right button was released.
    for (int gesture = 0; gesture < 2; ++gesture) {
        const double y = 100 + gesture * 100;
        send(QEvent::GraphicsSceneMousePress, {150, y}, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::GraphicsSceneMouseMove, {200, y + 40}, Qt::NoButton, Qt::LeftButton);
        // The right button joins in while the left one is drawing. It must neither start a new
        // item nor end the current one, and the next move still belongs to the same gesture.
        send(QEvent::GraphicsSceneMousePress, {200, y + 40}, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
        send(QEvent::GraphicsSceneMouseMove, {250, y + 60}, Qt::NoButton, Qt::LeftButton | Qt::RightButton);
        // The left release ends the gesture although the right button is still down. The right
        // release that follows finds nothing open and must not add a command.
        send(QEvent::GraphicsSceneMouseRelease, {250, y + 60}, Qt::LeftButton, Qt::RightButton);
        send(QEvent::GraphicsSceneMouseRelease, {250, y + 60}, Qt::RightButton, Qt::NoButton);
    }
    QCOMPARE(canvas.history.count(), 2);
    QCOMPARE(int(canvas.annotations().size()), 2);
    canvas.history.undo();
    canvas.history.undo();
    QVERIFY(canvas.annotations().empty());
}

void TestTools::press_with_a_lost_release_keeps_the_open_gesture()
{
    // The release of the first stroke never came (a grab took it).
    Canvas canvas;
    canvas.use(ToolId::PEN);
    canvas.press({10, 10});
    canvas.move({40, 40});
    // A new press while a stroke is open has to record that stroke first and then begin its own.
    // If the old one were simply replaced, it would stay on the canvas with no command, and two
    // undos would not empty it.
    canvas.press({100, 100});
    canvas.move({140, 120});
    canvas.release({140, 120});
    QCOMPARE(canvas.history.count(), 2);
    canvas.history.undo();
    canvas.history.undo();
    QVERIFY(canvas.annotations().empty());
}

void TestTools::pen_stroke_is_one_undo_step()
{
    Canvas canvas;
    canvas.use(ToolId::PEN);
    auto before = std::make_shared<RectangleItem>("#00ff00", 2);
    before->set_corners({0, 0}, {300, 300});
    // Added straight to the scene and not through the history, so the one command counted later
    // can only be the stroke.
    canvas.scene.addItem(before);
    canvas.press({10, 10});
    canvas.move({20, 15});
    canvas.move({30, 25});
    // The release is at a point that no move reported. It ends the stroke without adding a point,
    // which is why the list below stops at (30, 25).
    canvas.release({90, 90});
    const auto strokes = canvas.items_of<StrokeItem>();
    QCOMPARE(strokes.size(), std::size_t(1));
    QCOMPARE(strokes[0]->point_list(), (std::vector<QPointF>{{10, 10}, {20, 15}, {30, 25}}));
    QCOMPARE(canvas.history.count(), 1);
    QCOMPARE(canvas.history.command(0)->text(), QString("Pen stroke"));
    // Pushed on top of what was there, with exact bounds again.
    QCOMPARE(canvas.scene.items(Qt::AscendingOrder).last(), strokes[0]);
    // The points span (10, 10) to (30, 25), and half of the pen width of 4 is added on each side.
    // Any roomier bounds used while drawing must be gone once the stroke is finished.
    QCOMPARE(strokes[0]->boundingRect(), QRectF(QPointF(10, 10), QPointF(30, 25)).adjusted(-2, -2, 2, 2));
    canvas.history.undo();
    QVERIFY(canvas.items_of<StrokeItem>().empty());
}

void TestTools::freehand_width_and_opacity_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<QString>("text");
    QTest::newRow("pen 2") << int(ToolId::PEN) << 2 << 2 << 1.0 << "Pen stroke";
    QTest::newRow("pen 12") << int(ToolId::PEN) << 12 << 12 << 1.0 << "Pen stroke";
    // The highlighter triples the chosen size, 4 to 12 and 12 to 36, and draws at an opacity of
    // 0.35. The pen uses the size as it is, fully opaque, with 1 as the least width.
    QTest::newRow("highlighter 4") << int(ToolId::HIGHLIGHTER) << 4 << 12 << 0.35 << "Highlighter stroke";
    QTest::newRow("highlighter 12") << int(ToolId::HIGHLIGHTER) << 12 << 36 << 0.35 << "Highlighter stroke";
    QTest::newRow("size 0 still draws 1 wide") << int(ToolId::PEN) << 0 << 1 << 1.0 << "Pen stroke";
}

void TestTools::freehand_width_and_opacity()
{
    QFETCH(int, tool);
    QFETCH(int, size);
    QFETCH(int, width);
    QFETCH(double, opacity);
    QFETCH(QString, text);
    Canvas canvas;
    canvas.use(ToolId(tool));
    // The size and colour are set after the tool was chosen, so the tool has to read them from the
    // scene at the press and not when it is created.
    canvas.scene.set_pen_size(size);
    canvas.scene.set_color("#0000ff");
    canvas.press({10, 10});
    canvas.move({50, 50});
    canvas.release({50, 50});
    const auto strokes = canvas.items_of<StrokeItem>();
    QCOMPARE(strokes.size(), std::size_t(1));
    QCOMPARE(strokes[0]->width, width);
    QCOMPARE(strokes[0]->pen().widthF(), double(width));
    // The opacity is kept twice, as the item's own stored value and as the opacity that Qt paints
    // with, and both have to agree.
    QCOMPARE(strokes[0]->opacity_value, opacity);
    QCOMPARE(strokes[0]->opacity(), opacity);
    QCOMPARE(strokes[0]->color, QString("#0000ff"));
    QCOMPARE(canvas.history.command(0)->text(), text);
}

void TestTools::stroke_follows_stored_pressure()
{
    Canvas canvas;
    canvas.use(ToolId::PEN);
    canvas.scene.set_current_pressure(0.4);
    canvas.press({10, 10});
    // The scene holds the latest pressure and the stroke reads it once for each point, at the
    // press and at each move. A value of 1.7 is limited to 1.0, so the list has as many entries as
    // there are points.
    canvas.scene.set_current_pressure(1.7);
    canvas.move({20, 10});
    canvas.scene.set_current_pressure(0.2);
    canvas.move({30, 10});
    canvas.release({30, 10});
    QCOMPARE(canvas.items_of<StrokeItem>()[0]->pressure_list(), (std::vector<double>{0.4, 1.0, 0.2}));
}

void TestTools::hover_moves_change_nothing()
{
    Canvas canvas;
    for (ToolId id : {ToolId::PEN, ToolId::RECTANGLE, ToolId::ARROW}) {
        canvas.use(id);
        // These moves come with no button held and the release without a press before it. Each
        // tool has to ignore them, and switching between tools with no open gesture must not push
        // a command either.
        canvas.hover({10, 10});
        canvas.hover({50, 60});
        canvas.release({50, 60});
    }
    QCOMPARE(canvas.scene.items().size(), 0);
    QCOMPARE(canvas.history.count(), 0);
}

void TestTools::shape_tools_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<QPointF>("end");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("text");
    const std::pair<ToolId, const char *> shapes[] = {{ToolId::LINE, "Line shape"},
                                                      {ToolId::ARROW, "Arrow shape"},
                                                      {ToolId::RECTANGLE, "Rectangle shape"},
                                                      {ToolId::CIRCLE, "Circle shape"},
                                                      {ToolId::TRIANGLE, "Triangle shape"}};
    for (const auto &[id, text] : shapes) {
        const QByteArray name(to_string(id).data());
        // A click ends where it began, so the shape has no extent and is discarded without a trace
        // in the history.
        QTest::newRow(name + " click") << int(id) << QPointF(10, 10) << false << text;
        // A drag along one axis gives a rectangle, circle or triangle of width 100 and height 0.
        // It still counts as drawn, so the test for emptiness must not demand an area.
        QTest::newRow(name + " flat drag") << int(id) << QPointF(110, 10) << true << text;
        QTest::newRow(name + " diagonal drag") << int(id) << QPointF(80, 60) << true << text;
    }
}

void TestTools::shape_tools()
{
    QFETCH(int, tool);
    QFETCH(QPointF, end);
    QFETCH(bool, kept);
    QFETCH(QString, text);
    Canvas canvas;
    canvas.use(ToolId(tool));
    canvas.scene.set_pen_size(6);
    canvas.press({10, 10});
    canvas.move(end);
    canvas.release(end + QPointF(300, 300)); // the release point is not fed
    QCOMPARE(canvas.scene.items().size(), kept ? 1 : 0);
    QCOMPARE(canvas.history.count(), kept ? 1 : 0);
    if (!kept)
        return;
    QCOMPARE(canvas.history.command(0)->text(), text);
    QGraphicsItem *item = canvas.scene.items().first();
    QVERIFY(!is_annotation_empty(item));
    const QRectF geometry_rect = QRectF(QPointF(10, 10), end).normalized();
    // The cast compares the number returned by type(), so each item class needs its own for this
    // chain to tell them apart. An item of some other kind ends in the failure at the bottom
    // instead of passing unchecked.
    if (auto *line = qgraphicsitem_cast<LineItem *>(item)) {
        QCOMPARE(line->line(), QLineF(QPointF(10, 10), end));
        QCOMPARE(line->pen().widthF(), 6.0);
    } else if (auto *arrow = qgraphicsitem_cast<ArrowItem *>(item)) {
        QCOMPARE(arrow->line().p2(), end);
    } else if (auto *rect = qgraphicsitem_cast<RectangleItem *>(item)) {
        QCOMPARE(rect->rect(), geometry_rect);
    } else if (auto *circle = qgraphicsitem_cast<CircleItem *>(item)) {
        QCOMPARE(circle->rect(), geometry_rect);
    } else if (auto *triangle = qgraphicsitem_cast<TriangleItem *>(item)) {
        QCOMPARE(triangle->rect(), geometry_rect);
    } else {
        QFAIL("unexpected item kind");
    }
}

void TestTools::settings_are_fixed_at_press()
{
    Canvas canvas;
    canvas.use(ToolId::RECTANGLE);
    canvas.scene.set_fill_enabled(false);
    canvas.press({10, 10});
    // The changes made while the button is down must not reach the open shape. It keeps no fill,
    // the colour #ff0000 and a width of 4, as they stood at the press.
    canvas.scene.set_fill_enabled(true);
    canvas.scene.set_color("#00ff00");
    canvas.scene.set_pen_size(12);
    canvas.move({60, 60});
    canvas.release({60, 60});
    auto *first = canvas.items_of<RectangleItem>()[0];
    QCOMPARE(first->brush().style(), Qt::NoBrush);
    QCOMPARE(first->pen().color(), QColor("#ff0000"));
    QCOMPARE(first->pen().widthF(), 4.0);

    canvas.press({100, 100});
    canvas.move({160, 160});
    canvas.release({160, 160});
    // Items come in stacking order from the bottom, so the later rectangle has index 1. It shows
    // that the new settings were kept and take effect from the next press.
    auto *second = canvas.items_of<RectangleItem>()[1];
    QCOMPARE(second->brush().color(), QColor("#00ff00"));
    QCOMPARE(second->pen().widthF(), 12.0);
}

void TestTools::hidden_ink_strokes_are_recorded()
{
    Canvas canvas;
    canvas.use(ToolId::PEN);
    canvas.scene.set_ink_visible(false);
    canvas.press({10, 10});
    canvas.move({40, 40});
    canvas.release({40, 40});
    auto strokes = canvas.items_of<StrokeItem>();
    QCOMPARE(strokes.size(), std::size_t(1));
    // The stroke is on the scene and in the history but takes on the hidden state when it is
    // added. Turning the ink on later shows it without drawing it again.
    QVERIFY(!strokes[0]->isVisible());
    QCOMPARE(canvas.history.count(), 1);
    canvas.scene.set_ink_visible(true);
    QVERIFY(strokes[0]->isVisible());
}

void TestTools::text_without_typing_leaves_nothing()
{
    Canvas canvas;
    canvas.use(ToolId::TEXT);
    canvas.press({10, 10});
    canvas.release({10, 10});
    QCOMPARE(canvas.items_of<TextItem>().size(), std::size_t(1));
    QVERIFY(canvas.scene.focusItem());
    // The press takes the focus from the first text, which finishes it. As it is still empty, it
    // is removed with no command, and only the new one at (200, 200) remains.
    canvas.press({200, 200});
    canvas.release({200, 200});
    const auto texts = canvas.items_of<TextItem>();
    QCOMPARE(texts.size(), std::size_t(1));
    QCOMPARE(texts[0]->pos(), QPointF(200, 200));
    QCOMPARE(canvas.history.count(), 0);
    // Finishing the last one too: nothing at all, and nothing leaks.
    canvas.scene.setFocusItem(nullptr);
    QCOMPARE(canvas.items_of<TextItem>().size(), std::size_t(0));
    QCOMPARE(canvas.history.count(), 0);
}

void TestTools::typed_text_is_one_step_and_a_click_opens_another()
{
    Canvas canvas;
    canvas.use(ToolId::TEXT);
    canvas.scene.set_color("#00ff00");
    canvas.scene.set_pen_size(12);
    canvas.press({10, 10});
    canvas.release({10, 10});
    type_text(canvas.scene, "abc");
    // Clicking inside the text being typed finishes it and opens a new one.
    canvas.press({14, 16});
    canvas.release({14, 16});
    // The finished text was pushed, which put it back on top.
    const auto texts = canvas.items_of<TextItem>();
    QCOMPARE(texts.size(), std::size_t(2));
    QCOMPARE(texts[1]->toPlainText(), QString("abc"));
    // A finished text accepts no more editing, so later clicks and keys cannot change what the
    // command in the history has recorded.
    QCOMPARE(texts[1]->textInteractionFlags(), Qt::NoTextInteraction);
    QCOMPARE(texts[1]->defaultTextColor(), QColor("#00ff00"));
    QCOMPARE(texts[1]->font().pointSize(), 20);
    QCOMPARE(texts[0]->pos(), QPointF(14, 16));
    QVERIFY(texts[0]->toPlainText().isEmpty());
    QCOMPARE(canvas.scene.focusItem(), texts[0]);
    QCOMPARE(canvas.history.count(), 1);
    QCOMPARE(canvas.history.command(0)->text(), QString("Text annotation"));
    canvas.history.undo();
    // Undo removes the recorded "abc" alone. The empty text still being edited is not in the
    // history and stays on the canvas.
    QCOMPARE(canvas.items_of<TextItem>().size(), std::size_t(1));
}

void TestTools::text_finish_outlives_the_tool()
{
    Canvas canvas;
    canvas.use(ToolId::TEXT);
    canvas.press({10, 10});
    canvas.release({10, 10});
    type_text(canvas.scene, "hi");
    canvas.use(ToolId::PEN); // choosing another tool does not finish the text
    QCOMPARE(canvas.history.count(), 0);
    // This press ends the text before the pen begins its stroke, so the text is already recorded
    // while the button is down. That puts it first in the history, with the stroke as the second
    // step after the release.
    canvas.press({300, 300});
    QCOMPARE(canvas.history.count(), 1);
    QCOMPARE(canvas.history.command(0)->text(), QString("Text annotation"));
    canvas.move({320, 320});
    canvas.release({320, 320});
    QCOMPARE(canvas.history.count(), 2);
}

QTEST_MAIN(TestTools)
#include "test_tools.moc"
