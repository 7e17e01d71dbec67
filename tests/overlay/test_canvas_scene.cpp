/*
 * Exercises CanvasScene by sending it mouse and key events, painting it into images and reading
 * its testing() access. Each test creates the history before the scene, because the scene gets a
 * pointer to it and must be gone first. Tools pass into the scene's ownership through set_tool, so
 * a test that wants to watch one keeps a raw pointer or a shared counter. The ripple tests replace
 * the scene's clock, so time moves only when they change a variable.
 */
#include "drawing/commands.h"
#include "drawing/history.h"
#include "drawing/items.h"
#include "drawing/tools.h"
#include "overlay/canvas_scene.h"
#include "paint_probe.h"
#include "utils/exceptions.h"

#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTextCursor>
#include <QtTest>

namespace {

// A tool that fails on demand and counts the calls that reach it.
class FailingTool : public DrawingTool {
public:
    // Borrows the pen's id because the base class asks for one; the tests recognise this tool by
    // its class name.
    FailingTool() : DrawingTool(ToolId::PEN) {}
    // The scene's error messages contain this name, and the tests match on it, as in "Error in
    // FailingTool.on_press".
    const char *class_name() const override { return "FailingTool"; }
    void on_press(DrawingCanvas &, HistoryManager &, QPointF, const QString &, int) override
    {
        // Counted before the throw, so a failing call still shows that the scene reached the tool.
        ++presses;
        if (fail)
            throw OverlayError("tool broke");
    }
    void on_move(DrawingCanvas &, QPointF) override
    {
        // A plain std::runtime_error and not an OverlayError, so the scene has to survive more
        // than the program's own exceptions.
        if (fail)
            throw std::runtime_error("move broke");
    }
    void on_release(DrawingCanvas &, HistoryManager &, QPointF) override {}
    bool delete_selected(DrawingCanvas &, HistoryManager &) override
    {
        ++deletes;
        if (fail)
            throw OverlayError("delete broke");
        // True tells the scene that the tool used the key, which then must not reach a focused
        // text.
        return true;
    }
    void deactivate(DrawingCanvas &) override { ++*deactivations; }
    bool fail = true;
    int presses = 0;
    int deletes = 0;
    // Shared, not a plain int, so that a test can still read the count after the scene has
    // replaced and released the tool.
    std::shared_ptr<int> deactivations = std::make_shared<int>(0);
};

// Sends a left press and its release at one point straight to the scene, with no view involved.
// The release is part of it so that a tool is not left in the middle of a drag.
void send_press(CanvasScene &scene, QPointF pos)
{
    QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMousePress);
    event.setScenePos(pos);
    event.setButton(Qt::LeftButton);
    event.setButtons(Qt::LeftButton);
    QCoreApplication::sendEvent(&scene, &event);
    QGraphicsSceneMouseEvent up(QEvent::GraphicsSceneMouseRelease);
    up.setScenePos(pos);
    up.setButton(Qt::LeftButton);
    QCoreApplication::sendEvent(&scene, &up);
}

// Paints the source area at scale 1 onto a transparent image. With the default source, scene point
// (70, 50) is image pixel (70, 50), and any alpha found there was painted by the scene.
QImage render(CanvasScene &scene, QRectF source = {0, 0, 100, 100})
{
    QImage image(source.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    scene.render(&painter, QRectF(QPointF(0, 0), source.size()), source);
    return image;
}

class ChromeBox : public QGraphicsRectItem {
public:
    // Checks that go by type() take this plain rectangle for selection handles, so no real
    // selection is needed.
    enum { Type = item_type::SELECTION_HANDLES };
    int type() const override { return Type; }
};

} // namespace

// Qt Test runs the slots in declared order and calls a _data slot before the test of the same
// name. The last test starts by requiring that no annotation item is alive, so the tests before it
// must have released theirs.
class TestCanvasScene : public QObject {
    Q_OBJECT
private slots:
    void initial_state();
    void pressure_is_clamped_data();
    void pressure_is_clamped();
    void failing_tool_leaves_scene_working();
    void delete_key_goes_to_tool_then_focused_text();
    void set_tool_deactivates_the_old_tool();
    void ink_visibility_covers_chrome();
    void background_by_mode_data();
    void background_by_mode();
    void effects_tick_invalidates_only_effect_areas();
    void ripple_lifetime();
    void suppressed_effects_are_not_painted();
    void items_outlive_scene_when_commands_hold_them();
};

void TestCanvasScene::initial_state()
{
    HistoryManager history;
    CanvasScene scene(&history);
    QCOMPARE(scene.history(), &history);
    QCOMPARE(scene.tool()->class_name(), "CursorTool");
    QCOMPARE(scene.color(), QString("#ff0000"));
    QCOMPARE(scene.pen_size(), 4);
    QVERIFY(scene.ink_visible());
    QVERIFY(!scene.fill_enabled());
    QCOMPARE(scene.screen_mode(), QString("normal"));
    QVERIFY(!scene.presentation_tool());
    QCOMPARE(scene.current_pressure(), 1.0);
    // Empty optional: no tick has stored an area yet. This differs from a stored but empty
    // rectangle, which means that a tick found nothing to draw.
    QVERIFY(!scene.testing().last_effects_rect());
}

void TestCanvasScene::pressure_is_clamped_data()
{
    QTest::addColumn<double>("given");
    QTest::addColumn<double>("stored");
    QTest::newRow("above one") << 1.7 << 1.0;
    QTest::newRow("below zero") << -0.2 << 0.0;
    QTest::newRow("inside") << 0.45 << 0.45;
}

void TestCanvasScene::pressure_is_clamped()
{
    QFETCH(double, given);
    QFETCH(double, stored);
    HistoryManager history;
    CanvasScene scene(&history);
    scene.set_current_pressure(given);
    QCOMPARE(scene.current_pressure(), stored);
}

void TestCanvasScene::failing_tool_leaves_scene_working()
{
    HistoryManager history;
    CanvasScene scene(&history);
    auto owned = std::make_unique<FailingTool>();
    // Stays valid only while the scene keeps this tool.
    FailingTool *tool = owned.get();
    scene.set_tool(std::move(owned));
    // The message may hold line breaks between the method name and the exception text, hence the
    // option that lets the dot match them. on_release does not throw, so each send_press logs one
    // error.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Error in FailingTool.on_press.*tool broke", QRegularExpression::DotMatchesEverythingOption));
    send_press(scene, {5, 5});
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Error in FailingTool.on_press"));
    send_press(scene, {6, 6});
    // The second press arrived although the first threw: an error must not make the scene drop the
    // tool.
    QCOMPARE(tool->presses, 2);
    QGraphicsSceneMouseEvent move(QEvent::GraphicsSceneMouseMove);
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Error in FailingTool.on_move.*move broke", QRegularExpression::DotMatchesEverythingOption));
    QCoreApplication::sendEvent(&scene, &move);
    tool->fail = false;
    // No message is announced here, as the tool now succeeds.
    send_press(scene, {7, 7});
    QCOMPARE(tool->presses, 3);
}

void TestCanvasScene::delete_key_goes_to_tool_then_focused_text()
{
    HistoryManager history;
    CanvasScene scene(&history);
    // Qt gives an item keyboard focus only in an active scene. There is no window to activate this
    // one, so the event is sent by hand.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&scene, &activate);
    auto text = std::make_shared<TextItem>("#ff0000");
    text->setPlainText("ab");
    scene.addItem(text);
    text->setFocus();
    QTextCursor cursor = text->textCursor();
    // Backspace deletes to the left of the cursor; at the start of the text it would remove
    // nothing and the checks below would fail.
    cursor.movePosition(QTextCursor::End);
    text->setTextCursor(cursor);

    auto owned = std::make_unique<FailingTool>();
    FailingTool *tool = owned.get();
    scene.set_tool(std::move(owned));
    tool->fail = false;
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(&scene, &del);
    QCOMPARE(tool->deletes, 1);
    QCOMPARE(text->toPlainText(), QString("ab")); // the tool took the key

    tool->fail = true; // a failed delete counts as none: the text gets the key
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Error in FailingTool.delete_selected"));
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(&scene, &again);
    QCOMPARE(text->toPlainText(), QString("a"));

    // The pen does not take the key, so the text gets it and "a" becomes empty.
    scene.set_tool(create_tool(ToolId::PEN)); // no delete_selected of its own
    QKeyEvent third(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(&scene, &third);
    QCOMPARE(text->toPlainText(), QString(""));
}

void TestCanvasScene::set_tool_deactivates_the_old_tool()
{
    HistoryManager history;
    CanvasScene scene(&history);
    auto owned = std::make_unique<FailingTool>();
    // Copied before the move, because the second set_tool may destroy the tool.
    auto count = owned->deactivations;
    scene.set_tool(std::move(owned));
    scene.deactivate_current_tool();
    // Deactivating leaves the tool in place, so replacing it afterwards deactivates it once more
    // and the count becomes 2.
    QCOMPARE(*count, 1);
    QTest::ignoreMessage(QtDebugMsg, "Active drawing tool set to highlighter");
    scene.set_tool(create_tool(ToolId::HIGHLIGHTER));
    QCOMPARE(*count, 2);
    QCOMPARE(scene.tool()->tool_id(), ToolId::HIGHLIGHTER);
}

void TestCanvasScene::ink_visibility_covers_chrome()
{
    HistoryManager history;
    CanvasScene scene(&history);
    auto stroke = std::make_shared<StrokeItem>("#ff0000", 4);
    scene.addItem(stroke);
    scene.set_ink_visible(false);
    auto box = std::make_shared<ChromeBox>();
    scene.add_chrome(box);
    QVERIFY(box->isVisible()); // chrome is added visible whatever the switch
    auto later = std::make_shared<LineItem>("#ff0000", 4);
    scene.addItem(later);
    // Unlike chrome, an ordinary item added while ink is hidden starts out hidden.
    QVERIFY(!later->isVisible());
    // Setting the same value again must not be skipped as no change: this second call is what
    // hides the box added since the first.
    scene.set_ink_visible(false);
    QVERIFY(!box->isVisible() && !stroke->isVisible());
    scene.set_ink_visible(true);
    QVERIFY(box->isVisible() && stroke->isVisible() && later->isVisible());
}

void TestCanvasScene::background_by_mode_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QColor>("expected");
    // Alpha 1 of 255 is all but invisible, yet not fully transparent.
    QTest::newRow("normal") << "normal" << QColor(0, 0, 0, 1);
    QTest::newRow("whiteboard") << "whiteboard" << QColor(255, 255, 255);
    QTest::newRow("black") << "black" << QColor(0, 0, 0);
    QTest::newRow("unknown mode is normal") << "sepia" << QColor(0, 0, 0, 1);
}

void TestCanvasScene::background_by_mode()
{
    QFETCH(QString, mode);
    QFETCH(QColor, expected);
    HistoryManager history;
    CanvasScene scene(&history);
    scene.setSceneRect(0, 0, 100, 100);
    scene.set_screen_mode(mode);
    const QImage image = render(scene);
    // Alpha separates normal mode (1) from both boards (255); red then separates white (255) from
    // black (0). For normal mode the expected red is 0.
    QCOMPARE(QColor::fromRgba(image.pixel(50, 50)).alpha(), expected.alpha());
    QCOMPARE(qRed(image.pixel(50, 50)), expected.alpha() == 1 ? 0 : expected.red());
}

void TestCanvasScene::effects_tick_invalidates_only_effect_areas()
{
    HistoryManager history;
    CanvasScene scene(&history);
    PaintProbe probe(&scene);
    const QRect everything(0, 0, 800, 600);

    scene.advance_effect_phase(0.12);
    QCOMPARE(probe.painted(), QRect()); // nothing to animate, nothing repainted

    scene.set_cursor_scene_pos({400, 300});
    scene.set_presentation_tool(ToolId::LASER_POINTER);
    // Discards what the two setters repainted, so the next reading belongs to the tick alone.
    probe.painted();
    probe.reset();
    scene.advance_effect_phase(0.12); // first tick after the change: whole scene
    QCOMPARE(probe.painted(), everything);
    probe.reset();

    scene.set_cursor_scene_pos({410, 300});
    scene.advance_effect_phase(0.12);
    // Union of the old and the new 56 x 56 squares around the cursor.
    const QRectF expected = CanvasScene::Testing::rect_around({400, 300}, 22) | CanvasScene::Testing::rect_around({410, 300}, 22);
    // Only the newest square is remembered; the previous one counts for this repaint and is then
    // forgotten.
    QCOMPARE(*scene.testing().last_effects_rect(), CanvasScene::Testing::rect_around({410, 300}, 22));
    // The squares span x 372 to 428 and 382 to 438, so their union is 66 wide. The check shrinks
    // it by 1 on each side against rounding, and the limit of 80 still rules out a repaint of the
    // whole scene.
    const QRect painted = probe.painted();
    QVERIFY2(painted.contains(expected.toAlignedRect().adjusted(1, 1, -1, -1)) && painted.width() < 80,
             qPrintable(QString("%1,%2 %3x%4").arg(painted.x()).arg(painted.y()).arg(painted.width()).arg(painted.height())));

    scene.set_presentation_tool(ToolId::SPOTLIGHT);
    // Changing the presentation tool forgets the stored area, so the next tick cannot rely on it
    // and repaints the whole scene.
    QVERIFY(!scene.testing().last_effects_rect());
    QCOMPARE(scene.testing().effects_dirty_rect().size(), QSizeF(312, 312));
    scene.set_presentation_tool(std::nullopt);
    scene.advance_effect_phase(0.12);
    // With no effect left, the tick stores an empty rectangle rather than leaving the optional
    // empty. The old and new areas are then both empty, and the next tick repaints nothing.
    QCOMPARE(scene.testing().last_effects_rect(), std::optional<QRectF>(QRectF()));
    probe.painted();
    probe.reset();
    scene.advance_effect_phase(0.12);
    QCOMPARE(probe.painted(), QRect());
}

void TestCanvasScene::ripple_lifetime()
{
    HistoryManager history;
    CanvasScene scene(&history);
    scene.setSceneRect(0, 0, 100, 100);
    double now = 10.0;
    // Reads now by reference, so assigning to it moves the scene's time without waiting.
    scene.set_clock([&] { return now; });
    scene.add_click_ripple({50, 50});
    QVERIFY(scene.has_active_ripples());
    // The area already allows for the full radius of 40, although the ring has only begun to grow.
    QCOMPARE(scene.testing().effects_dirty_rect(), CanvasScene::Testing::rect_around({50, 50}, 40));
    now = 10.25;
    QImage image = render(scene);
    QCOMPARE(scene.testing().ripple_count(), 1);
    // After 0.25 s, half of its life, the ring has reached half of 40. Pixel (70, 50) lies 20 to
    // the right of the centre, and the limit of 100 leaves room for smoothed edges.
    QVERIFY(qAlpha(image.pixel(70, 50)) > 100); // ring of radius 20 at alpha 128
    scene.advance_effect_phase(0.12);            // remembers the ripple square

    now = 10.5;
    // The end is exclusive: at exactly 0.5 s the ripple no longer counts as active.
    QVERIFY(!scene.has_active_ripples());
    scene.advance_effect_phase(0.12);
    // Expired: this tick's area is empty but the old square is repainted once.
    QCOMPARE(scene.testing().last_effects_rect(), std::optional<QRectF>(QRectF()));
    image = render(scene);
    // The paint above removed the expired ripple from the list; until then it was merely reported
    // as inactive.
    QCOMPARE(scene.testing().ripple_count(), 0);
    // Pixel (90, 50) is 40 from the centre, where a full-grown ring would be. Alpha 1 is the
    // normal background alone.
    QCOMPARE(qAlpha(image.pixel(90, 50)), 1);
}

void TestCanvasScene::suppressed_effects_are_not_painted()
{
    HistoryManager history;
    CanvasScene scene(&history);
    scene.setSceneRect(0, 0, 100, 100);
    double now = 1.0;
    scene.set_clock([&] { return now; });
    scene.set_presentation_tool(ToolId::LASER_POINTER);
    scene.set_cursor_scene_pos({30, 30});
    scene.add_click_ripple({70, 70});
    scene.set_presentation_effects_suppressed(true);
    now = 5.0; // long expired, but a suppressed paint must not prune it
    QImage image = render(scene);
    // The laser pointer is at this pixel, so alpha 1 means that just the background was painted.
    QCOMPARE(qAlpha(image.pixel(30, 30)), 1);
    QCOMPARE(scene.testing().ripple_count(), 1);
    scene.set_presentation_effects_suppressed(false);
    image = render(scene);
    // The same scene now paints the laser pointer opaque, and this unsuppressed paint also drops
    // the ripple that expired long before.
    QCOMPARE(qAlpha(image.pixel(30, 30)), 255);
    QCOMPARE(scene.testing().ripple_count(), 0);
}

void TestCanvasScene::items_outlive_scene_when_commands_hold_them()
{
    // The counter covers all annotation items in the program, so one left over from an earlier
    // test would spoil the final check.
    QCOMPARE(annotation_items_alive(), 0);
    // Weak pointers observe the items without keeping them alive, so expiry shows when the last
    // owner let go.
    std::weak_ptr<QGraphicsItem> held, loose, focused;
    {
        HistoryManager history;
        {
            CanvasScene scene(&history);
            QEvent activate(QEvent::WindowActivate);
            QCoreApplication::sendEvent(&scene, &activate);
            scene.set_tool(create_tool(ToolId::TEXT));
            auto a = std::make_shared<RectangleItem>("#ff0000", 2);
            a->set_corners({0, 0}, {10, 10});
            // The command shares ownership of a, while b below is left to the scene once the local
            // pointers are gone.
            history.push(std::make_unique<AddItemCommand>(&scene, a, "Rectangle shape"));
            auto b = std::make_shared<LineItem>("#ff0000", 2);
            scene.addItem(b);
            send_press(scene, {50, 50}); // an open text with focus at exit
            held = a;
            loose = b;
            focused = scene.item_ref(scene.focusItem());
            // Without a live item here, the expiry check after the scene's end would pass without
            // proving anything.
            QVERIFY(!focused.expired());
        }
        // The scene is gone but the history is not, so its command still keeps the rectangle.
        QVERIFY(!held.expired());
        QVERIFY(loose.expired());
        QVERIFY(focused.expired());
        QCOMPARE(history.count(), 1); // closing the scene pushed nothing
    }
    // Destroying the history destroyed the command, the rectangle's last owner.
    QVERIFY(held.expired());
    QCOMPARE(annotation_items_alive(), 0);
}

QTEST_MAIN(TestCanvasScene)
#include "test_canvas_scene.moc"
