// The window helpers against a real X server: clicks synthesized with
// xdotool pass through a click-through window to the one beneath, and the
// z-order answers follow the real stacking, also when a window manager
// (openbox under scripts/test) puts every client into a frame of its own.
#include "system/win32_utils.h"
#include "utils/exceptions.h"

#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>
#include <QtTest>

#include "../x11_support.h"

#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <memory>

#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace {

bool is_viewable(WId window)
{
    xcb_connection_t *c = connection();
    auto attributes = owned(xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, static_cast<xcb_window_t>(window)), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool is_reparented(WId window)
{
    return frame_of(window) != XCB_WINDOW_NONE;
}

// How many rectangles make up the window's input region (0: input passes through).
int input_rectangles(xcb_window_t window)
{
    xcb_connection_t *c = connection();
    auto reply = owned(
        xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_INPUT), nullptr));
    return reply ? xcb_shape_get_rectangles_rectangles_length(reply.get()) : -1;
}

bool show_and_wait(QWidget &w, const QRect &geometry)
{
    w.setGeometry(geometry);
    w.show();
    return QTest::qWaitForWindowExposed(&w);
}

}  // namespace

class TestWin32UtilsX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void click_through_lets_clicks_reach_the_window_beneath();
    void click_through_set_before_the_first_show_survives_it();
    void click_through_on_a_missing_window_raises();
    void is_window_above_follows_the_stacking_order();
    void is_window_above_on_a_missing_window_raises();

private:
    // Moves the pointer to (x, y) and clicks the left button there.
    void _click(const QPoint &global);
    bool _window_manager = false;
};

void TestWin32UtilsX11::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is needed");
    ClickTarget probe(Qt::gray);
    QVERIFY(show_and_wait(probe, {10, 10, 50, 50}));
    QTest::qWait(200);
    _window_manager = is_reparented(probe.winId());
    qInfo("%s", _window_manager ? "Clients are framed by a reparenting window manager"
                                : "No reparenting window manager: clients are top-level windows");
}

void TestWin32UtilsX11::_click(const QPoint &global)
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                               {QStringLiteral("mousemove"), QString::number(global.x()),
                                QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")}),
             0);
}

void TestWin32UtilsX11::click_through_lets_clicks_reach_the_window_beneath()
{
    ClickTarget below(Qt::darkBlue);
    ClickTarget overlay(Qt::darkRed, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    QVERIFY(show_and_wait(below, {100, 100, 600, 500}));
    QVERIFY(show_and_wait(overlay, {200, 200, 300, 300}));
    QTest::qWait(200);
    const WId overlay_id = overlay.winId();
    const QPoint point = overlay.mapToGlobal(QPoint(150, 150));
    QVERIFY(below.geometry().contains(point));

    _click(point);
    QTRY_COMPARE(overlay.presses, 1);
    QCOMPARE(below.presses, 0);

    set_click_through(overlay_id, true);
    set_click_through(overlay_id, true);  // twice is harmless
    QCOMPARE(input_rectangles(overlay_id), 0);
    // The window manager copies the input shape to its frame when it sees the
    // change; a click before that would land on the frame.
    const xcb_window_t frame = frame_of(overlay_id);
    if (frame != XCB_WINDOW_NONE)
        QTRY_COMPARE(input_rectangles(frame), 0);
    _click(point);
    QTRY_COMPARE(below.presses, 1);
    _click(point);
    QTRY_COMPARE(below.presses, 2);
    QCOMPARE(overlay.presses, 1);
    // Still the same, mapped window: nothing was re-created or hidden.
    QCOMPARE(overlay.winId(), overlay_id);
    QVERIFY(is_viewable(overlay_id));
    QVERIFY(overlay.isVisible());

    set_click_through(overlay_id, false);
    QCOMPARE(input_rectangles(overlay_id), 1);
    if (frame != XCB_WINDOW_NONE)
        QTRY_VERIFY(input_rectangles(frame) > 0);
    _click(point);
    QTRY_COMPARE(overlay.presses, 2);
    QCOMPARE(below.presses, 2);
    QCOMPARE(overlay.winId(), overlay_id);
    QVERIFY(is_viewable(overlay_id));
}

// The overlay gets its start-up tool, and so its input mode, before it is
// first shown.
void TestWin32UtilsX11::click_through_set_before_the_first_show_survives_it()
{
    ClickTarget below(Qt::darkBlue);
    QVERIFY(show_and_wait(below, {100, 100, 600, 500}));
    ClickTarget overlay(Qt::darkRed, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    overlay.setGeometry(200, 200, 300, 300);
    const WId overlay_id = overlay.winId();
    set_click_through(overlay_id, true);
    QVERIFY(show_and_wait(overlay, overlay.geometry()));
    QCOMPARE(overlay.winId(), overlay_id);
    QCOMPARE(input_rectangles(overlay_id), 0);
    const xcb_window_t frame = frame_of(overlay_id);
    if (frame != XCB_WINDOW_NONE)
        QTRY_COMPARE(input_rectangles(frame), 0);
    _click(overlay.mapToGlobal(QPoint(150, 150)));
    QTRY_COMPARE(below.presses, 1);
    QCOMPARE(overlay.presses, 0);

    // Hiding and showing again (the overlay visibility toggle) frames it anew.
    overlay.hide();
    QTRY_VERIFY(!is_viewable(overlay_id));
    if (_window_manager)
        QTRY_VERIFY(!is_reparented(overlay_id));  // given back to the root
    QVERIFY(show_and_wait(overlay, overlay.geometry()));
    if (_window_manager) {
        QTRY_VERIFY(is_reparented(overlay_id));
        QTRY_COMPARE(input_rectangles(frame_of(overlay_id)), 0);
    }
    _click(overlay.mapToGlobal(QPoint(150, 150)));
    QTRY_COMPARE(below.presses, 2);
    QCOMPARE(overlay.presses, 0);
}

void TestWin32UtilsX11::click_through_on_a_missing_window_raises()
{
    try {
        set_click_through(0x3fffffff, true);
        QFAIL("set_click_through did not raise");
    } catch (const OverlayError &e) {
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(QLatin1String("Could not toggle click-through: BadWindow")),
                 e.what());
    }
}

void TestWin32UtilsX11::is_window_above_follows_the_stacking_order()
{
    ClickTarget first(Qt::darkGreen);
    ClickTarget second(Qt::darkCyan);
    ClickTarget unrelated(Qt::darkYellow);
    QVERIFY(show_and_wait(first, {300, 300, 300, 200}));
    QVERIFY(show_and_wait(unrelated, {1200, 600, 200, 200}));
    QVERIFY(show_and_wait(second, {400, 350, 300, 200}));
    const WId a = first.winId();
    const WId b = second.winId();
    const WId u = unrelated.winId();

    // Stacked in the order shown: first, unrelated, second on top.
    QTRY_VERIFY(is_window_above(b, a));
    QVERIFY(!is_window_above(a, b));
    QVERIFY(is_window_above(b, u));
    QVERIFY(is_window_above(u, a));
    QVERIFY(!is_window_above(a, a));

    // Now unrelated, second, first.
    first.raise();
    QTRY_VERIFY(is_window_above(a, b));
    QVERIFY(!is_window_above(b, a));
    QVERIFY(is_window_above(a, u));
    QVERIFY(is_window_above(b, u));
    QVERIFY(!is_window_above(u, b));

    second.raise();
    QTRY_VERIFY(is_window_above(b, a));
    QVERIFY(!is_window_above(a, b));
}

void TestWin32UtilsX11::is_window_above_on_a_missing_window_raises()
{
    ClickTarget window(Qt::gray);
    QVERIFY(show_and_wait(window, {50, 50, 100, 100}));
    try {
        is_window_above(window.winId(), 0x3fffffff);
        QFAIL("is_window_above did not raise");
    } catch (const OverlayError &e) {
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(QLatin1String("Could not check window Z-order: BadWindow")),
                 e.what());
    }
}

QTEST_MAIN(TestWin32UtilsX11)
#include "test_win32_utils_x11.moc"
