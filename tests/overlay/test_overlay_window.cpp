// The overlay window on Qt's offscreen platform, given two screens side by
// side (the second one left of the primary) so that global and scene
// coordinates differ. The platform's click-through call is observed through
// the window's setter seam; the real one is unavailable offscreen.
#include "drawing/history.h"
#include "drawing/items.h"
#include "drawing/stroke_item.h"
#include "drawing/tools.h"
#include "overlay/canvas_scene.h"
#include "overlay/overlay_window.h"
#include "utils/exceptions.h"

#include <QCursor>
#include <QPainter>
#include <QPointingDevice>
#include <QRegularExpression>
#include <QScreen>
#include <QTabletEvent>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

// Lets QVariant hold these types, which is how QtTest stores the values of a data table.
Q_DECLARE_METATYPE(std::vector<ToolId>)
Q_DECLARE_METATYPE(std::vector<bool>)
Q_DECLARE_METATYPE(ToolId)
Q_DECLARE_METATYPE(ToolCursor)

namespace {

// Primary at the origin, a second monitor left of it: the virtual desktop
// is (-1280, 0, 3200, 1080).
constexpr const char *SCREENS_JSON = R"({"screens": [
  {"name": "primary", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
  {"name": "left", "x": -1280, "y": 56, "width": 1280, "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
]})";
// The union of the two screens: x from -1280 to 1920 and y from 0 to 1080, as the left one ends at
// 56 + 1024 = 1080. Its corner is the scene's origin, so a scene point is the global point plus
// (1280, 0).
const QRect DESKTOP(-1280, 0, 3200, 1080);

// Reads the pressure the scene holds when the press arrives.
class PressureProbeTool : public DrawingTool {
public:
    PressureProbeTool() : DrawingTool(ToolId::PEN) {}
    const char *class_name() const override { return "PressureProbeTool"; }
    void on_press(DrawingCanvas &scene, HistoryManager &, QPointF, const QString &, int) override
    {
        pressures.push_back(scene.current_pressure());
    }
    void on_move(DrawingCanvas &, QPointF) override {}
    void on_release(DrawingCanvas &, HistoryManager &, QPointF) override {}
    // One entry for each press, in order, so a test sees the values as well as how many presses
    // arrived.
    std::vector<double> pressures;
};

// A window whose platform call and clock are replaced. Tests steer the replacements through fail
// and now, and read the outcome from calls and ids. history is declared before window, which takes
// its address.
struct Overlay {
    Overlay()
    {
        // The call is noted before it may throw, so calls also holds attempts that failed: two
        // attempts of which the first fails give {true, true}.
        window.testing().set_click_through_setter([this](WId id, bool enabled) {
            ids.push_back(id);
            calls.push_back(enabled);
            if (fail)
                throw OverlayError("Could not toggle click-through: the window system said no");
        });
        // The scene asks this for the time, so a test moves the clock by changing now and needs no
        // waiting.
        window.scene()->set_clock([this] { return now; });
    }

    // The scene's colour at a scene point, as one render shows it.
    QColor pixel_at(QPointF scene_pos)
    {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // Maps one scene unit at scene_pos onto the single pixel. Rendering the scene, not one
        // item, brings in its effects too. The painter has to end before the image is read.
        window.scene()->render(&painter, QRectF(0, 0, 1, 1), QRectF(scene_pos, QSizeF(1, 1)));
        painter.end();
        return image.pixelColor(0, 0);
    }

    HistoryManager history;
    OverlayWindow window{&history};
    std::vector<bool> calls;
    std::vector<WId> ids;
    bool fail = false;
    double now = 100.0;
};

}  // namespace

// Each test makes its own window, so no tool, timer or geometry is carried over to the next. Slots
// ending in _data fill the rows for their namesakes.
class TestOverlayWindow : public QObject {
    Q_OBJECT

private slots:
    void set_up_covers_the_virtual_desktop();
    void ink_layer_switch_is_read_at_construction_data();
    void ink_layer_switch_is_read_at_construction();
    void apply_tool_sets_mode_effect_and_timer_data();
    void apply_tool_sets_mode_effect_and_timer();
    void apply_tool_makes_a_fresh_tool_every_time();
    void click_through_calls_only_on_change_data();
    void click_through_calls_only_on_change();
    void failed_click_through_keeps_the_state_and_retries();
    void boards_take_the_mouse_data();
    void boards_take_the_mouse();
    void unavailable_click_through_is_logged();
    void pen_after_spotlight_captures_and_clears_at_once_data();
    void pen_after_spotlight_captures_and_clears_at_once();
    void ripple_keeps_the_timer_until_it_fades();
    void ripple_timer_stops_by_itself();
    void tick_follows_the_cursor_and_feeds_the_magnifier();
    void magnifier_without_an_image_draws_no_lens();
    void refresh_geometry_refits_and_keeps_annotations();
    void tablet_pressure_is_stored_before_the_mouse_event();
    void pointer_per_tool_data();
    void pointer_per_tool();
    void pointer_follows_size_and_colour_without_a_move();
    void eraser_outline_follows_the_size_without_a_move();
    void live_stroke_repaints_every_segment_on_a_crowded_canvas_data();
    void live_stroke_repaints_every_segment_on_a_crowded_canvas();
};

void TestOverlayWindow::set_up_covers_the_virtual_desktop()
{
    Overlay o;
    OverlayWindow &w = o.window;
    QCOMPARE(w.windowTitle(), QStringLiteral("Lumidraw Overlay"));
    const Qt::WindowFlags flags = w.windowFlags();
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    // Window types share bits with one another, so the type is masked out and compared as a whole;
    // testFlag could not tell a tool window from a type that has the same bits and more.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(w.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(w.testAttribute(Qt::WA_NoSystemBackground));
    QVERIFY(w.testing().view()->viewport()->testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(w.testing().view()->hasMouseTracking());
    QVERIFY(w.testing().view()->viewport()->hasMouseTracking());
    QCOMPARE(w.testing().view()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(w.testing().view()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(w.testing().view()->frameShape(), QFrame::NoFrame);
    QCOMPARE(w.testing().view()->scene(), w.scene());
    QVERIFY(!w.click_through());
    QVERIFY(!w.effects_timer_active());
    // The window starts out capturing the mouse, and that state needs no platform call. The lists
    // of expected calls in the other tests build on this.
    QVERIFY(o.calls.empty());

    QCOMPARE(w.geometry(), DESKTOP);
    QCOMPARE(w.scene()->sceneRect(), QRectF(0, 0, 3200, 1080));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Read after show, when the layout has given the view its size.
    QCOMPARE(w.testing().view()->viewport()->size(), DESKTOP.size());
    // A global point maps to itself minus the desktop's corner.
    QCOMPARE(w.scene_pos_from_global(QPointF(-1280, 0)), QPointF(0, 0));
    // 100.5 + 1280 = 1380.5, so the fraction is kept.
    QCOMPARE(w.scene_pos_from_global(QPointF(100.5, 700)), QPointF(1380.5, 700));
}

void TestOverlayWindow::ink_layer_switch_is_read_at_construction_data()
{
    QTest::addColumn<QByteArray>("value"); // "-" leaves the variable unset
    QTest::addColumn<bool>("layer");
    QTest::newRow("unset: the layer") << QByteArray("-") << true;
    QTest::newRow("empty: the layer") << QByteArray("") << true;
    QTest::newRow("1: the layer") << QByteArray("1") << true;
    QTest::newRow("0: vectors") << QByteArray("0") << false;
    QTest::newRow("0 with spaces: vectors") << QByteArray(" 0 ") << false;
}

void TestOverlayWindow::ink_layer_switch_is_read_at_construction()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, layer);
    if (value == "-")
        qunsetenv("LUMIDRAW_INK_LAYER");
    else
        qputenv("LUMIDRAW_INK_LAYER", value);
    // The variable is read while the window is constructed, so it has to be set before this line.
    // It is removed before the check, because a failing QCOMPARE returns at once and would leave
    // it set for later tests.
    Overlay o;
    qunsetenv("LUMIDRAW_INK_LAYER");
    QCOMPARE(o.window.testing().view()->ink_layer_used(), layer);
}

void TestOverlayWindow::apply_tool_sets_mode_effect_and_timer_data()
{
    QTest::addColumn<ToolId>("tool");
    QTest::addColumn<bool>("click_through");
    QTest::addColumn<bool>("effect");

    QTest::newRow("pen captures") << ToolId::PEN << false << false;
    QTest::newRow("text captures") << ToolId::TEXT << false << false;
    QTest::newRow("select captures") << ToolId::SELECT << false << false;
    QTest::newRow("cursor passes clicks through, no effect") << ToolId::CURSOR << true << false;
    QTest::newRow("spotlight passes through with its effect") << ToolId::SPOTLIGHT << true << true;
    QTest::newRow("magnifier passes through with its effect") << ToolId::MAGNIFIER << true << true;
    QTest::newRow("laser pointer passes through with its effect") << ToolId::LASER_POINTER << true << true;
}

void TestOverlayWindow::apply_tool_sets_mode_effect_and_timer()
{
    QFETCH(ToolId, tool);
    QFETCH(bool, click_through);
    QFETCH(bool, effect);
    Overlay o;
    o.window.apply_tool(tool);
    QCOMPARE(o.window.scene()->tool()->tool_id(), tool);
    QCOMPARE(o.window.click_through(), click_through);
    // A drawing tool must make no call at all, since the window already captures. A pass-through
    // tool makes exactly one, and just then does ids have a first entry to compare.
    QCOMPARE(o.calls, click_through ? std::vector<bool>{true} : std::vector<bool>{});
    if (click_through)
        QCOMPARE(o.ids.front(), o.window.winId());
    // Click-through and effect are separate: the cursor tool lets clicks through but has nothing
    // to draw, so it sets no presentation tool and leaves the timer off.
    QCOMPARE(o.window.scene()->presentation_tool(), effect ? std::optional<ToolId>(tool) : std::nullopt);
    QCOMPARE(o.window.effects_timer_active(), effect);
}

void TestOverlayWindow::apply_tool_makes_a_fresh_tool_every_time()
{
    Overlay o;
    o.window.apply_tool(ToolId::SELECT);
    const DrawingTool *first = o.window.scene()->tool();
    o.window.apply_tool(ToolId::SELECT);
    // Just the address of the first tool is compared. Choosing the same tool again must replace
    // the object although its id stays the same.
    QVERIFY(o.window.scene()->tool() != first);
    QCOMPARE(o.window.scene()->tool()->tool_id(), ToolId::SELECT);
}

void TestOverlayWindow::boards_take_the_mouse_data()
{
    QTest::addColumn<ToolId>("tool");
    QTest::addColumn<QString>("mode");
    QTest::newRow("cursor on the whiteboard") << ToolId::CURSOR << "whiteboard";
    QTest::newRow("laser on the black screen") << ToolId::LASER_POINTER << "black";
}

void TestOverlayWindow::boards_take_the_mouse()
{
    QFETCH(ToolId, tool);
    QFETCH(QString, mode);
    Overlay o;
    o.window.apply_tool(tool);
    QVERIFY(o.window.click_through());
    o.window.set_screen_mode(mode);
    QVERIFY(!o.window.click_through());
    // A tool chosen while the board is up does not open it again.
    o.window.apply_tool(ToolId::CURSOR);
    QVERIFY(!o.window.click_through());
    o.window.set_screen_mode(QStringLiteral("normal"));
    QVERIFY(o.window.click_through());
    // The tool gives true and the board false. The cursor tool chosen on the board adds nothing,
    // because the state stays false, and normal mode gives true without a tool being applied
    // again.
    QCOMPARE(o.calls, (std::vector<bool>{true, false, true}));
}

void TestOverlayWindow::click_through_calls_only_on_change_data()
{
    QTest::addColumn<std::vector<ToolId>>("tools");
    QTest::addColumn<std::vector<bool>>("calls");

    QTest::newRow("drawing tools from the start make no call")
        << std::vector{ToolId::PEN, ToolId::RECTANGLE, ToolId::ERASER} << std::vector<bool>{};
    QTest::newRow("one switch for a run of pass-through tools")
        << std::vector{ToolId::CURSOR, ToolId::SPOTLIGHT, ToolId::LASER_POINTER, ToolId::CURSOR}
        << std::vector<bool>{true};
    // The magnifier gives true and the pen false; select adds nothing, as it captures too, and the
    // cursor gives true again.
    QTest::newRow("there and back again")
        << std::vector{ToolId::MAGNIFIER, ToolId::PEN, ToolId::SELECT, ToolId::CURSOR}
        << std::vector<bool>{true, false, true};
}

void TestOverlayWindow::click_through_calls_only_on_change()
{
    QFETCH(std::vector<ToolId>, tools);
    QFETCH(std::vector<bool>, calls);
    Overlay o;
    for (ToolId tool : tools)
        o.window.apply_tool(tool);
    QCOMPARE(o.calls, calls);
    // Setting the state that is already in force must not reach the platform either.
    o.window.set_click_through(o.window.click_through());
    QCOMPARE(o.calls, calls);
}

void TestOverlayWindow::failed_click_through_keeps_the_state_and_retries()
{
    Overlay o;
    o.fail = true;
    // Announced before the call that logs it. QtTest also fails the test if the message never
    // comes, so this checks the logging as well.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Failed to toggle overlay click-through to true"));
    o.window.apply_tool(ToolId::SPOTLIGHT);
    QVERIFY(!o.window.click_through());
    // The rest of the tool change still happened.
    QCOMPARE(o.window.scene()->tool()->tool_id(), ToolId::SPOTLIGHT);
    QVERIFY(o.window.effects_timer_active());

    o.fail = false;
    // click_through is still false after the failure, so this second pass-through tool counts as a
    // change and the call is made again.
    o.window.apply_tool(ToolId::LASER_POINTER);
    QVERIFY(o.window.click_through());
    QCOMPARE(o.calls, (std::vector<bool>{true, true}));
}

void TestOverlayWindow::unavailable_click_through_is_logged()
{
    HistoryManager history;
    // No setter is installed here, so the window's own platform call is tried. Its failure must be
    // logged in both messages below, without an exception leaving apply_tool.
    OverlayWindow window(&history);
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("click-through on hwnd="));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Failed to toggle overlay click-through to true"));
    window.apply_tool(ToolId::CURSOR);
    QVERIFY(!window.click_through());
}

void TestOverlayWindow::pen_after_spotlight_captures_and_clears_at_once_data()
{
    QTest::addColumn<bool>("ripple");
    QTest::newRow("nothing fading: the timer stops") << false;
    QTest::newRow("a ripple fading: the timer runs on") << true;
}

void TestOverlayWindow::pen_after_spotlight_captures_and_clears_at_once()
{
    QFETCH(bool, ripple);
    Overlay o;
    // Global (0, 500) is scene (1280, 500), so the sampled corner (10, 10) is far outside the
    // spotlight's circle. The tick further down makes the effect take up this position.
    QCursor::setPos(QPoint(0, 500));
    o.window.apply_tool(ToolId::SPOTLIGHT);
    o.window.testing().effects_tick();
    const QPointF far_corner(10, 10);
    QCOMPARE(o.pixel_at(far_corner).alpha(), SPOTLIGHT_DARKNESS_ALPHA);
    if (ripple)
        o.window.show_click_ripple(QPointF(0, 0));

    o.window.apply_tool(ToolId::PEN);
    QVERIFY(!o.window.click_through());
    QCOMPARE(o.calls, (std::vector<bool>{true, false}));
    // The spotlight no longer needs the timer, so just a ripple may keep it running. No tick comes
    // before this and the next check: the change of tool alone must end the effect.
    QCOMPARE(o.window.effects_timer_active(), ripple);
    QCOMPARE(o.pixel_at(far_corner).alpha(), OVERLAY_HIT_TEST_ALPHA);
}

void TestOverlayWindow::ripple_keeps_the_timer_until_it_fades()
{
    Overlay o;
    o.window.apply_tool(ToolId::PEN);
    o.window.show_click_ripple(QPointF(100, 200));
    QCOMPARE(o.window.scene()->testing().ripple_count(), 1);
    QVERIFY(o.window.effects_timer_active());

    // 0.49 s is just inside the ripple's life. The further 0.01 s brings it to 0.5 s, where the
    // next tick must find it over and stop the timer.
    o.now += 0.49;
    o.window.testing().effects_tick();
    QVERIFY(o.window.effects_timer_active());
    o.now += 0.01;
    o.window.testing().effects_tick();
    QVERIFY(!o.window.effects_timer_active());
    // The ripple landed where the click was, in scene coordinates.
    o.now -= 0.5;
    // Global (100, 200) plus the 1280 left of the primary screen is scene (1380, 200). The clock
    // is back at the moment of the click.
    QCOMPARE(o.window.scene()->testing().effects_dirty_rect().center(), QPointF(1380, 200));
}

void TestOverlayWindow::ripple_timer_stops_by_itself()
{
    HistoryManager history;
    // Without Overlay no clock is installed and no tick is made by hand, so this runs in real
    // time.
    OverlayWindow window(&history);
    window.apply_tool(ToolId::PEN);
    QElapsedTimer elapsed;
    elapsed.start();
    window.show_click_ripple(QPointF(100, 200));
    QVERIFY(window.effects_timer_active());
    // The 10000 ms are just a limit; the wait ends as soon as the timer has stopped.
    QTRY_VERIFY_WITH_TIMEOUT(!window.effects_timer_active(), 10000);
    // It ran the ripple's whole life (a lower bound only; no upper one on a busy machine).
    QVERIFY(elapsed.elapsed() >= CLICK_HIGHLIGHT_RIPPLE_DURATION_MS);
}

void TestOverlayWindow::tick_follows_the_cursor_and_feeds_the_magnifier()
{
    Overlay o;
    std::vector<std::pair<QPoint, int>> requests;
    QPixmap lens_source(120, 120);
    lens_source.fill(QColor(0, 200, 0));
    // Takes the place of the screen grab and notes what it was asked for, so the position and the
    // number of grabs can both be checked.
    o.window.testing().set_screen_grabber([&](QPoint center, int radius) -> std::optional<QPixmap> {
        requests.emplace_back(center, radius);
        return lens_source;
    });
    o.window.apply_tool(ToolId::MAGNIFIER);
    QCursor::setPos(QPoint(-200, 300));
    const double phase = o.window.scene()->testing().effect_phase();
    // No events are processed between these calls, so the active timer can't tick by itself. That
    // is why exactly one phase step and one grab can be expected.
    o.window.testing().effects_tick();

    QCOMPARE(o.window.scene()->testing().cursor_scene_pos(), QPointF(1080, 300));
    QCOMPARE(o.window.scene()->testing().effect_phase(), phase + LASER_POINTER_PULSE_SPEED);
    QCOMPARE(requests.size(), std::size_t{1});
    // The grabber gets the global point, while the scene has -200 + 1280 = 1080 for the same
    // cursor.
    QCOMPARE(requests.front().first, QPoint(-200, 300));
    QCOMPARE(requests.front().second, MAGNIFIER_SOURCE_RADIUS);
    QVERIFY(o.window.scene()->testing().magnifier_pixmap().has_value());
    QCOMPARE(o.pixel_at(QPointF(1080, 300)), QColor(0, 200, 0));
    QVERIFY(o.window.effects_timer_active());

    // Other effects never grab.
    o.window.apply_tool(ToolId::LASER_POINTER);
    o.window.testing().effects_tick();
    QCOMPARE(requests.size(), std::size_t{1});
}

void TestOverlayWindow::magnifier_without_an_image_draws_no_lens()
{
    Overlay o;
    int grabs = 0;
    o.window.testing().set_screen_grabber([&](QPoint, int) -> std::optional<QPixmap> {
        ++grabs;
        return std::nullopt;
    });
    // Puts an image in place first, so the check for no pixmap shows that an old one doesn't stay
    // when grabs fail.
    o.window.scene()->set_magnifier_pixmap(QPixmap(120, 120));
    o.window.apply_tool(ToolId::MAGNIFIER);
    QCursor::setPos(QPoint(500, 500));
    o.window.testing().effects_tick();
    o.window.testing().effects_tick();
    // A failed grab doesn't end the tries: the second tick asks again.
    QCOMPARE(grabs, 2);
    QVERIFY(!o.window.scene()->testing().magnifier_pixmap().has_value());
    // Global (500, 500) is scene (1780, 500), the point under the cursor, where the lens would be.
    QCOMPARE(o.pixel_at(QPointF(1780, 500)).alpha(), OVERLAY_HIT_TEST_ALPHA);
    QVERIFY(o.window.effects_timer_active());
}

void TestOverlayWindow::refresh_geometry_refits_and_keeps_annotations()
{
    Overlay o;
    auto item = std::make_shared<RectangleItem>(QStringLiteral("#00ff00"), 4);
    item->set_corners(QPointF(0, 0), QPointF(50, 40));
    item->setPos(2000, 900);
    o.window.scene()->addItem(item);
    o.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&o.window));
    // Window and scene are first given a wrong size by hand, so refresh_geometry has something to
    // put right.
    o.window.setGeometry(0, 0, 640, 480);
    o.window.scene()->setSceneRect(0, 0, 640, 480);

    o.window.refresh_geometry();
    QCOMPARE(o.window.geometry(), DESKTOP);
    QCOMPARE(o.window.scene()->sceneRect(), QRectF(0, 0, 3200, 1080));
    // The viewport gets its size through the layout, which may happen after further events, so
    // this waits.
    QTRY_COMPARE(o.window.testing().view()->viewport()->size(), DESKTOP.size());
    QCOMPARE(item->scenePos(), QPointF(2000, 900));
    // The item's scene position still stands for the same place on the desktop: 720 + 1280 = 2000.
    QCOMPARE(o.window.scene_pos_from_global(QPointF(720, 900)), QPointF(2000, 900));
}

void TestOverlayWindow::tablet_pressure_is_stored_before_the_mouse_event()
{
    Overlay o;
    o.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&o.window));
    auto probe = std::make_unique<PressureProbeTool>();
    // The scene takes the tool over, so a plain pointer is kept to read the pressures later.
    PressureProbeTool *tool = probe.get();
    o.window.scene()->set_tool(std::move(probe));
    const QPointingDevice stylus(QStringLiteral("test stylus"), 4711, QInputDevice::DeviceType::Stylus,
                                 QPointingDevice::PointerType::Pen,
                                 QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    QWidget *viewport = o.window.testing().view()->viewport();
    const QPointF local(300, 200);
    const auto tablet = [&](QEvent::Type type, double pressure) {
        // On release the left button is still the one that changed, but no button is held any
        // more.
        QTabletEvent event(type, &stylus, local, viewport->mapToGlobal(local), pressure, 0, 0, 0, 0, 0,
                           Qt::NoModifier, Qt::LeftButton, type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
        QApplication::sendEvent(viewport, &event);
        return event.isAccepted();
    };

    // Left unaccepted, so that Qt goes on to synthesize the mouse event.
    QVERIFY(!tablet(QEvent::TabletPress, 0.35));
    QCOMPARE(o.window.scene()->current_pressure(), 0.35);
    // sendEvent delivers the tablet event alone, so the mouse press that would follow it is sent
    // by hand.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, local.toPoint());
    QCOMPARE(tool->pressures, std::vector<double>{0.35});
    QVERIFY(!tablet(QEvent::TabletMove, 0.8));
    QCOMPARE(o.window.scene()->current_pressure(), 0.8);
    QVERIFY(!tablet(QEvent::TabletRelease, 0.1));
    // The release carries 0.1, but the default is what must stay, or the next mouse stroke would
    // be drawn at a pressure left over from the pen.
    QCOMPARE(o.window.scene()->current_pressure(), DEFAULT_PRESSURE);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, local.toPoint());

    // A plain mouse press afterwards draws at the pressure the release restored.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, local.toPoint());
    QCOMPARE(tool->pressures, (std::vector<double>{0.35, DEFAULT_PRESSURE}));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, local.toPoint());
}

void TestOverlayWindow::pointer_per_tool_data()
{
    QTest::addColumn<ToolId>("tool");
    QTest::addColumn<Qt::CursorShape>("shape");
    QTest::newRow("cursor") << ToolId::CURSOR << Qt::ArrowCursor;
    QTest::newRow("pen: drawn tip") << ToolId::PEN << Qt::BitmapCursor;
    QTest::newRow("rectangle: drawn crosshair") << ToolId::RECTANGLE << Qt::BitmapCursor;
    QTest::newRow("text") << ToolId::TEXT << Qt::IBeamCursor;
    QTest::newRow("eraser: drawn circle") << ToolId::ERASER << Qt::BitmapCursor;
    QTest::newRow("select over nothing") << ToolId::SELECT << Qt::ArrowCursor;
    QTest::newRow("laser pointer") << ToolId::LASER_POINTER << Qt::BlankCursor;
    QTest::newRow("magnifier") << ToolId::MAGNIFIER << Qt::ArrowCursor;
}

void TestOverlayWindow::pointer_per_tool()
{
    QFETCH(ToolId, tool);
    QFETCH(Qt::CursorShape, shape);
    Overlay o;
    o.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&o.window));
    QWidget *viewport = o.window.testing().view()->viewport();
    // Another tool comes first, so the expected pointer can't be left over from the start. Text
    // itself is preceded by the pen.
    o.window.apply_tool(ToolId::TEXT == tool ? ToolId::PEN : ToolId::TEXT);
    o.window.apply_tool(tool);
    QCOMPARE(viewport->cursor().shape(), shape);
}

void TestOverlayWindow::pointer_follows_size_and_colour_without_a_move()
{
    Overlay o;
    o.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&o.window));
    QWidget *viewport = o.window.testing().view()->viewport();
    const auto logical_width = [viewport] { return viewport->cursor().pixmap().deviceIndependentSize().width(); };
    // The hot spot is in logical units and the image in device pixels, so it is multiplied by the
    // ratio to find the same spot.
    const auto centre = [viewport] {
        const QCursor c = viewport->cursor();
        return c.pixmap().toImage().pixelColor(c.hotSpot() * c.pixmap().devicePixelRatio());
    };

    o.window.set_pen_size(2);
    o.window.apply_tool(ToolId::ERASER);
    const double small = logical_width();
    o.window.set_pen_size(12); // radius 14 -> 34
    // The width follows the circle's diameter: 2 * (34 - 14) = 40.
    QCOMPARE(logical_width() - small, 40.0);

    o.window.apply_tool(ToolId::PEN);
    o.window.set_color(QStringLiteral("#00ff00"));
    QCOMPARE(centre(), QColor(QStringLiteral("#00ff00")));
    o.window.set_color(QStringLiteral("#0000ff"));
    QCOMPARE(centre(), QColor(QStringLiteral("#0000ff")));
    const double wide = logical_width();
    o.window.set_pen_size(4);
    // The pen's pointer changes by one unit for each step in size: 12 - 4 = 8.
    QCOMPARE(wide - logical_width(), 8.0);

    // Over a whiteboard the laser still hides the pointer; back to normal
    // the Cursor tool shows the arrow again.
    o.window.apply_tool(ToolId::LASER_POINTER);
    o.window.set_screen_mode(QStringLiteral("whiteboard"));
    QCOMPARE(viewport->cursor().shape(), Qt::BlankCursor);
    o.window.apply_tool(ToolId::CURSOR);
    o.window.set_screen_mode(QStringLiteral("normal"));
    QCOMPARE(viewport->cursor().shape(), Qt::ArrowCursor);
}

void TestOverlayWindow::eraser_outline_follows_the_size_without_a_move()
{
    Overlay o;
    o.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&o.window));
    auto rect = std::make_shared<RectangleItem>(QStringLiteral("#ff0000"), 4);
    rect->set_corners({1300, 300}, {1400, 400}); // its outline reaches scene x = 1402
    o.window.scene()->addItem(rect);
    o.window.set_pen_size(12);
    o.window.apply_tool(ToolId::ERASER);
    // The mouse rests 23 units right of the rectangle: within radius 34.
    QCursor::setPos(QPoint(1425 + DESKTOP.left(), 350));
    QTest::mouseMove(o.window.testing().view()->viewport(), QPoint(1425, 350));
    // Counts the items around the rectangle: 1 for the rectangle alone, 2 while the eraser marks
    // it with an outline.
    const auto outline = [&o] { return o.window.scene()->items(QRectF(1290, 290, 120, 120)).size(); };
    QTRY_COMPARE(outline(), 2); // the rectangle and its outline
    o.window.set_pen_size(2); // radius 14: out of reach
    // Checked without waiting and with no mouse event since the size changed, so set_pen_size
    // itself must have taken the outline off.
    QCOMPARE(outline(), 1);
    o.window.set_pen_size(12);
    QCOMPARE(outline(), 2);
}

namespace {
// The regions the viewport is asked to paint.
class PaintRecorder : public QObject {
public:
    // The union of what was painted since the last reset, however many events it took.
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};
} // namespace

void TestOverlayWindow::live_stroke_repaints_every_segment_on_a_crowded_canvas_data()
{
    QTest::addColumn<bool>("layer");
    QTest::addColumn<int>("crowd");
    QTest::newRow("ink layer, empty canvas") << true << 0;
    QTest::newRow("ink layer, 300 strokes beneath") << true << 300;
    QTest::newRow("vectors, 300 strokes beneath") << false << 300;
}

// Every move must repaint the segment it adds, also once the stroke's
// reserved bounds have grown and however many strokes lie beneath it.
void TestOverlayWindow::live_stroke_repaints_every_segment_on_a_crowded_canvas()
{
    QFETCH(bool, layer);
    QFETCH(int, crowd);
    Overlay o;
    OverlayWindow &w = o.window;
    for (int i = 0; i < crowd; ++i) {
        auto stroke = std::make_shared<StrokeItem>(QStringLiteral("#00a000"), 4);
        std::vector<QPointF> points;
        // 151 points from x = 200 to 2000. The base height is 100 plus i * 7 modulo 800, so i =
        // 115 starts again near the top at 105, and a number of strokes pass y = 500, where the
        // live stroke runs.
        for (int x = 200; x <= 2000; x += 12)
            points.emplace_back(x, 100 + (i * 7) % 800 + 60 * std::sin(x / 90.0 + i));
        stroke->load_points(points, std::vector<double>(points.size(), 1.0));
        w.scene()->addItem(stroke);
    }
    w.testing().view()->set_ink_layer_used(layer);
    w.apply_tool(ToolId::PEN);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget *viewport = w.testing().view()->viewport();
    PaintRecorder recorder;
    viewport->installEventFilter(&recorder);
    // The viewport covers the desktop from its corner, so this is a scene position too.
    QPoint at(600, 500);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
    for (int i = 0; i < 60; ++i) { // 360 px: well past the first reserve
        at += QPoint(6, 0);
        // Emptied before the move, so paint for an earlier segment can't pass for this one.
        recorder.painted = QRegion();
        // A move within a drag: no button changes, but the left one is held.
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        // contains is true for a rectangle as soon as the two overlap, so a repaint that touches
        // these 2 by 2 pixels at the new end is enough. After the first move they are x 605 to 606
        // and y 499 to 500.
        QTRY_VERIFY2_WITH_TIMEOUT(recorder.painted.contains(QRect(at - QPoint(1, 1), QSize(2, 2))),
                                  qPrintable(QStringLiteral("segment to x = %1 never repainted").arg(at.x())), 2000);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
}

int main(int argc, char **argv)
{
    // The screens must be configured before the application starts.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    // Without the screen file the tests would meet other screens than they expect, so the run ends
    // here with an error code.
    if (!file.open(QIODevice::WriteOnly) || file.write(SCREENS_JSON) < 0)
        return 2;
    // Closing writes out what is still buffered, so the platform plugin finds the whole file when
    // the application starts.
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    QApplication app(argc, argv);
    TestOverlayWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_overlay_window.moc"
