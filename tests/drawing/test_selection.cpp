/*
 * Checks the two kinds of interface decoration drawn over the ink, the selection box with its
 * corner handles and the eraser outline, and the guard that hides them during a render. The first
 * tests use the items alone and check appearance, geometry and hit testing. The later ones put
 * them in a scene and count pixels or query visibility before, during and after the guard's
 * lifetime. The guard works by scope: its construction hides, its destruction restores, also when
 * an exception leaves the block.
 */
#include "canvas_fixture.h"
#include "drawing/render_guard.h"
#include "drawing/selection.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <stdexcept>

namespace {

// Pixels close to `color` in a render of the whole scene.
int count_colour(CanvasScene &scene, QColor color)
{
    // Source and target rectangles have the same size as the image, so one scene unit is one
    // pixel. The transparent background keeps everything that was not drawn out of the count.
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    scene.render(&painter, QRectF(0, 0, 400, 300), QRectF(0, 0, 400, 300));
    painter.end();
    int found = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The alpha limit drops the background and faint edge pixels. A tolerance below 12 per
            // channel still keeps the three reds of these tests apart: their green values are 0,
            // 23 and 82.
            if (c.alpha() > 200 && std::abs(c.red() - color.red()) < 12 && std::abs(c.green() - color.green()) < 12
                && std::abs(c.blue() - color.blue()) < 12)
                ++found;
        }
    return found;
}

} // namespace

class TestSelection : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        QCOMPARE(annotation_items_alive(), 0);
        QCOMPARE(SelectionHandles::instances(), 0);
        QCOMPARE(EraserHighlight::instances(), 0);
    }

    void chrome_look();
    void handle_rects_in_corner_order();
    void handle_at_data();
    void handle_at();
    void opposite_corner_data();
    void opposite_corner();
    void guard_hides_chrome_and_effects_in_a_render();
    void guard_restores_each_visibility();
    void guard_restores_when_the_render_throws();
};

void TestSelection::chrome_look()
{
    SelectionHandles handles;
    handles.update_for_rect(QRectF(10, 20, 100, 50));
    QCOMPARE(handles.rect(), QRectF(10, 20, 100, 50));
    // Handles are centred on the corners, so half of a 10-unit square sticks out, and the pen
    // width is added to that. Across this gives 10 - 6.5 = 3.5 and 100 + 2 × 6.5 = 113. Bounds
    // that were too small would leave traces when the box moves.
    QCOMPARE(handles.boundingRect(), QRectF(3.5, 13.5, 113, 63)); // 5 + 1.5 on every side
    QCOMPARE(handles.zValue(), 10000.0);
    // A cosmetic pen keeps its width in device pixels whatever the zoom of the view.
    QVERIFY(handles.pen().isCosmetic());
    QCOMPARE(handles.pen().style(), Qt::DashLine);
    QCOMPARE(handles.pen().widthF(), 1.5);
    QCOMPARE(handles.pen().color(), QColor("#00bcd4"));
    QCOMPARE(handles.brush().style(), Qt::NoBrush);
    // Both answers matter: the box has to count as chrome to be hidden in a render, and must not
    // count as an annotation, or it would be treated as the user's ink.
    QVERIFY(is_chrome_item(&handles) && !is_annotation_item(&handles));

    EraserHighlight outline;
    QPainterPath area;
    area.addEllipse(QRectF(1, 2, 3, 4));
    outline.update_for_path(area);
    QCOMPARE(outline.path(), area);
    QCOMPARE(outline.zValue(), 10000.0);
    QVERIFY(outline.pen().isCosmetic());
    QCOMPARE(outline.pen().style(), Qt::SolidLine);
    QCOMPARE(outline.pen().widthF(), 2.0);
    QCOMPARE(outline.pen().color(), QColor("#ff5252"));
    QCOMPARE(outline.brush().style(), Qt::SolidPattern); // the cut is washed out, also on red ink
    QVERIFY(outline.brush().color().alpha() < 255);
    QVERIFY(is_chrome_item(&outline));
}

void TestSelection::handle_rects_in_corner_order()
{
    SelectionHandles handles;
    handles.update_for_rect(QRectF(100, 50, 200, 80));
    const auto rects = handles.handle_rects();
    QCOMPARE(int(rects.size()), 4);
    // The order is part of the contract, because the hit test gives the first matching square when
    // several overlap. The names are also the keys that opposite_corner() understands.
    const QStringList names = {"top_left", "top_right", "bottom_left", "bottom_right"};
    const QList<QPointF> centres = {{100, 50}, {300, 50}, {100, 130}, {300, 130}};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(rects[i].first, names[i]);
        QCOMPARE(rects[i].second.size(), QSizeF(10, 10));
        QCOMPARE(rects[i].second.center(), centres[i]);
    }
}

void TestSelection::handle_at_data()
{
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QString>("expected"); // empty: no handle

    const QRectF big(100, 100, 200, 100);
    QTest::newRow("centre of the bottom-right square") << big << QPointF(300, 200) << "bottom_right";
    // The square around (100, 100) runs from 95 to 105 and its border belongs to it. On the
    // right-hand side 305 would therefore still hit, and 305.01 in the next row does not.
    QTest::newRow("outer edge of the top-left square counts") << big << QPointF(95, 95) << "top_left";
    QTest::newRow("just outside the top-right square") << big << QPointF(305.01, 100) << "";
    QTest::newRow("inside the box, away from corners") << big << QPointF(200, 150) << "";
    // Squares overlap on a 4 x 4 item: the fixed order decides.
    const QRectF tiny(0, 0, 4, 4);
    // On this item the squares cover -5 to 5 around a corner at 0 and -1 to 9 around a corner at
    // 4. The point (2, 2) is in all four, so the first in order wins; (8, 8) is past the reach of
    // all but the last.
    QTest::newRow("tiny item: top-left wins everywhere it reaches") << tiny << QPointF(2, 2) << "top_left";
    QTest::newRow("tiny item: top-right beats bottom-left") << tiny << QPointF(6, 2) << "top_right";
    QTest::newRow("tiny item: bottom-left beats bottom-right") << tiny << QPointF(2, 7) << "bottom_left";
    QTest::newRow("tiny item: only bottom-right reaches here") << tiny << QPointF(8, 8) << "bottom_right";
}

void TestSelection::handle_at()
{
    QFETCH(QRectF, box);
    QFETCH(QPointF, point);
    QFETCH(QString, expected);
    SelectionHandles handles;
    handles.update_for_rect(box);
    const std::optional<QString> found = handles.handle_at(point);
    // No hit is an empty optional; it is turned into an empty string here so that one column can
    // describe both outcomes.
    QCOMPARE(found.value_or(QString()), expected);
}

void TestSelection::opposite_corner_data()
{
    QTest::addColumn<QString>("corner");
    QTest::addColumn<QPointF>("expected");
    // The result is the point that stays fixed while the named corner is dragged: for the top-left
    // of (10, 20) to (30, 60) that is the bottom-right, (30, 60).
    QTest::newRow("top_left") << "top_left" << QPointF(30, 60);
    QTest::newRow("top_right") << "top_right" << QPointF(10, 60);
    QTest::newRow("bottom_left") << "bottom_left" << QPointF(30, 20);
    QTest::newRow("bottom_right") << "bottom_right" << QPointF(10, 20);
    QTest::newRow("unknown name counts as bottom_right") << "middle" << QPointF(10, 20);
}

void TestSelection::opposite_corner()
{
    QFETCH(QString, corner);
    QFETCH(QPointF, expected);
    // The leading :: is needed because this test method has the same name as the free function and
    // would hide it.
    QCOMPARE(::opposite_corner(QRectF(QPointF(10, 20), QPointF(30, 60)), corner), expected);
}

void TestSelection::guard_hides_chrome_and_effects_in_a_render()
{
    Canvas canvas;
    canvas.rectangle({50, 50}, {150, 120});
    auto handles = std::make_shared<SelectionHandles>();
    handles->update_for_rect(QRectF(40, 40, 120, 90));
    canvas.scene.add_chrome(handles);
    auto outline = std::make_shared<EraserHighlight>();
    QPainterPath area;
    area.addRect(QRectF(200, 150, 60, 60));
    outline->update_for_path(area);
    canvas.scene.add_chrome(outline);
    canvas.scene.set_presentation_tool(ToolId::LASER_POINTER);
    // The laser spot, the box and the outline are placed apart from each other, so none covers
    // another and each colour can be counted by itself.
    canvas.scene.set_cursor_scene_pos(QPointF(300, 60));

    const QColor cyan("#00bcd4"), outline_red("#ff5252"), laser("#ff1744"), ink("#ff0000");
    // These counts have to be above zero first. Otherwise the zeros inside the guard would also
    // come from decoration that was never drawn.
    QVERIFY(count_colour(canvas.scene, cyan) > 0);
    QVERIFY(count_colour(canvas.scene, outline_red) > 0);
    QVERIFY(count_colour(canvas.scene, laser) > 0);
    {
        hidden_ui_chrome guard(canvas.scene);
        QVERIFY(canvas.scene.presentation_effects_suppressed());
        QCOMPARE(count_colour(canvas.scene, cyan), 0);
        QCOMPARE(count_colour(canvas.scene, outline_red), 0);
        QCOMPARE(count_colour(canvas.scene, laser), 0);
        QVERIFY(count_colour(canvas.scene, ink) > 0); // the annotation is still rendered
    }
    QVERIFY(!canvas.scene.presentation_effects_suppressed());
    QVERIFY(handles->isVisible() && outline->isVisible());
    QVERIFY(count_colour(canvas.scene, cyan) > 0);
}

void TestSelection::guard_restores_each_visibility()
{
    Canvas canvas;
    auto shown = std::make_shared<SelectionHandles>();
    auto hidden = std::make_shared<EraserHighlight>();
    canvas.scene.add_chrome(shown);
    canvas.scene.add_chrome(hidden);
    auto ink = canvas.rectangle({0, 0}, {10, 10});
    hidden->setVisible(false); // as when ink was switched off before
    {
        hidden_ui_chrome guard(canvas.scene);
        // The guard has to remember the state of each item. Simply showing all chrome at the end
        // would bring back the outline, which was already hidden before the guard began.
        QVERIFY(!shown->isVisible() && !hidden->isVisible());
        QVERIFY(ink->isVisible()); // annotations are not chrome
    }
    QVERIFY(shown->isVisible());
    QVERIFY(!hidden->isVisible());
    canvas.scene.removeItem(shown);
    canvas.scene.removeItem(hidden);
}

void TestSelection::guard_restores_when_the_render_throws()
{
    Canvas canvas;
    auto handles = std::make_shared<SelectionHandles>();
    canvas.scene.add_chrome(handles);
    bool caught = false;
    try {
        hidden_ui_chrome guard(canvas.scene);
        QVERIFY(!handles->isVisible());
        // Leaving the block by an exception destroys the guard before the handler runs, so
        // visibility and the suppression of effects are already restored when they are checked
        // below.
        throw std::runtime_error("disk full");
    } catch (const std::runtime_error &) {
        caught = true;
    }
    QVERIFY(caught);
    QVERIFY(handles->isVisible());
    QVERIFY(!canvas.scene.presentation_effects_suppressed());
}

QTEST_MAIN(TestSelection)
#include "test_selection.moc"
