// The overlay window on a real X server with a window manager (and, where
// pixels are read, a compositing manager): clicks synthesized with xdotool,
// monitors added and removed with `xrandr --setmonitor`, and the magnifier's
// grab read back against a window of a known colour.
#include "drawing/history.h"
#include "drawing/items.h"
#include "overlay/canvas_scene.h"
#include "overlay/live_grab.h"
#include "overlay/overlay_window.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>
#include <QtTest>

#include "../x11_support.h"

#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <memory>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace {

int input_rectangles(xcb_window_t window)
{
    xcb_connection_t *c = connection();
    auto reply = owned(
        xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_INPUT), nullptr));
    return reply ? xcb_shape_get_rectangles_rectangles_length(reply.get()) : -1;
}

// Where the X server has the native window, in root coordinates.
QRect native_geometry(WId window)
{
    xcb_connection_t *c = connection();
    const auto id = static_cast<xcb_window_t>(window);
    auto geometry = owned(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    if (!geometry)
        return {};
    auto moved = owned(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, id, geometry->root, 0, 0), nullptr));
    return moved ? QRect(moved->dst_x, moved->dst_y, geometry->width, geometry->height) : QRect();
}

// Counts the presses that reach the overlay's viewport. A press soon after
// one on the window beneath (same process here) arrives as a double click.
class PressCounter : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            ++presses;
        return false;
    }
};

bool show_and_wait(QWidget &w, const QRect &geometry)
{
    w.setGeometry(geometry);
    w.show();
    return QTest::qWaitForWindowExposed(&w);
}

bool xrandr(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("xrandr"), args) == 0;
}

QString monitor_spec(const QRect &r)
{
    // Width/mm x height/mm + x + y; the millimetres only set the DPI.
    return QStringLiteral("%1/%2x%3/%4+%5+%6")
        .arg(r.width())
        .arg(r.width() * 254 / 960)
        .arg(r.height())
        .arg(r.height() * 254 / 960)
        .arg(r.x())
        .arg(r.y());
}

QRect screens_union()
{
    QRect all;
    for (const QScreen *s : QGuiApplication::screens())
        all |= s->geometry();
    return all;
}

// Monitors set on the X server for one test; removed again at the end so
// the display is left as it was for the next test.
class Monitors {
public:
    ~Monitors()
    {
        for (auto it = _names.rbegin(); it != _names.rend(); ++it)
            xrandr({QStringLiteral("--delmonitor"), *it});
        (void)QTest::qWaitFor([] { return QGuiApplication::screens().size() == 1; }, 5000);
    }
    // `output` is "screen" (Xvfb's one output) or "none" for a virtual monitor.
    bool set(const QString &name, const QRect &geometry, const QString &output)
    {
        if (!xrandr({QStringLiteral("--setmonitor"), name, monitor_spec(geometry), output}))
            return false;
        if (!_names.contains(name))
            _names << name;
        return true;
    }
    bool remove(const QString &name)
    {
        _names.removeAll(name);
        return xrandr({QStringLiteral("--delmonitor"), name});
    }

private:
    QStringList _names;
};

bool screen_at_is(const QRect &geometry)
{
    const QScreen *s = QGuiApplication::screenAt(geometry.center());
    return s && s->geometry() == geometry;
}

// The pointer's image as the X server shows it (XFixes), with its hot spot.
struct PointerImage {
    QImage image;
    QPoint hot;

    bool operator==(const PointerImage &other) const { return image == other.image && hot == other.hot; }
    // Alpha `dx` physical pixels right of the hot spot; 0 outside the image.
    int alpha_right(int dx) const
    {
        const QPoint p = hot + QPoint(dx, 0);
        return image.rect().contains(p) ? qAlpha(image.pixel(p)) : 0;
    }
};

PointerImage pointer_image()
{
    xcb_connection_t *c = connection();
    static const bool negotiated = [c] {
        owned(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
        return true;
    }();
    (void)negotiated;
    auto reply = owned(xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
    if (!reply)
        return {};
    const auto *pixels = reinterpret_cast<const uchar *>(xcb_xfixes_get_cursor_image_cursor_image(reply.get()));
    const QImage image(pixels, reply->width, reply->height, reply->width * 4, QImage::Format_ARGB32_Premultiplied);
    return {image.copy(), QPoint(reply->xhot, reply->yhot)};
}

}  // namespace

class TestOverlayWindowX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void click_through_follows_the_applied_tool();
    void refresh_geometry_follows_monitors_data();
    void refresh_geometry_follows_monitors();
    void magnifier_grab_reads_the_desktop_data();
    void magnifier_grab_reads_the_desktop();
    void magnifier_lens_shows_the_desktop_not_itself();
    void real_pointer_per_tool();
    void pointer_is_judged_where_the_event_happened();

private:
    void _click(const QPoint &global);
};

void TestOverlayWindowX11::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    for (const char *tool : {"xdotool", "xrandr"})
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), tool);
    QCOMPARE(QGuiApplication::screens().size(), 1);
}

void TestOverlayWindowX11::_click(const QPoint &global)
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                               {QStringLiteral("mousemove"), QString::number(global.x()),
                                QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")}),
             0);
}

void TestOverlayWindowX11::click_through_follows_the_applied_tool()
{
    ClickTarget below(Qt::darkBlue);
    QVERIFY(show_and_wait(below, {300, 250, 600, 400}));
    HistoryManager history;
    OverlayWindow overlay(&history);
    overlay.apply_tool(ToolId::PEN);
    overlay.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    PressCounter counter;
    overlay.testing().view()->viewport()->installEventFilter(&counter);
    QTest::qWait(200);
    const QPoint point(600, 450);
    const WId id = overlay.winId();

    _click(point);
    QTRY_COMPARE(counter.presses, 1);
    QCOMPARE(below.presses, 0);

    overlay.apply_tool(ToolId::CURSOR);
    QVERIFY(overlay.click_through());
    QCOMPARE(input_rectangles(id), 0);
    // The window manager copies the input shape to its frame when it sees it.
    const xcb_window_t frame = frame_of(id);
    if (frame != XCB_WINDOW_NONE)
        QTRY_COMPARE(input_rectangles(frame), 0);
    _click(point);
    QTRY_COMPARE(below.presses, 1);
    overlay.apply_tool(ToolId::SPOTLIGHT);  // still click-through: no change
    _click(point);
    QTRY_COMPARE(below.presses, 2);
    QCOMPARE(counter.presses, 1);
    QCOMPARE(overlay.winId(), id);

    overlay.apply_tool(ToolId::PEN);
    QVERIFY(!overlay.click_through());
    if (frame != XCB_WINDOW_NONE)
        QTRY_VERIFY(input_rectangles(frame) > 0);
    _click(point);
    QTRY_COMPARE(counter.presses, 2);
    QCOMPARE(below.presses, 2);
    overlay.stop_effects_timer();
}

void TestOverlayWindowX11::refresh_geometry_follows_monitors_data()
{
    QTest::addColumn<bool>("add_second");
    QTest::newRow("second monitor unplugged: shrink to the first") << false;
    QTest::newRow("second monitor plugged in: grow over both") << true;
}

void TestOverlayWindowX11::refresh_geometry_follows_monitors()
{
    QFETCH(bool, add_second);
    const QRect first(0, 0, 1280, 1080);
    const QRect second(1280, 0, 640, 1080);
    Monitors monitors;
    QVERIFY(monitors.set(QStringLiteral("first"), first, QStringLiteral("screen")));
    if (!add_second)
        QVERIFY(monitors.set(QStringLiteral("second"), second, QStringLiteral("none")));
    const QRect before = add_second ? first : first | second;
    const QRect after = add_second ? first | second : first;
    QTRY_COMPARE(screens_union(), before);

    HistoryManager history;
    OverlayWindow overlay(&history);
    overlay.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    QTRY_COMPARE(native_geometry(overlay.winId()), before);
    QCOMPARE(overlay.scene()->sceneRect(), QRectF(QPointF(0, 0), QSizeF(before.size())));

    if (add_second)
        QVERIFY(monitors.set(QStringLiteral("second"), second, QStringLiteral("none")));
    else
        QVERIFY(monitors.remove(QStringLiteral("second")));
    QTRY_COMPARE(screens_union(), after);
    QVERIFY(screen_at_is(first));

    overlay.refresh_geometry();
    QCOMPARE(overlay.scene()->sceneRect(), QRectF(QPointF(0, 0), QSizeF(after.size())));
    QTRY_COMPARE(native_geometry(overlay.winId()), after);
    QTRY_COMPARE(overlay.geometry(), after);
    QTRY_COMPARE(overlay.testing().view()->viewport()->size(), after.size());
    const QPoint corner = after.bottomRight();
    QCOMPARE(overlay.scene_pos_from_global(corner), QPointF(corner - after.topLeft()));
}

void TestOverlayWindowX11::magnifier_grab_reads_the_desktop_data()
{
    QTest::addColumn<QList<QRect>>("monitor_rects");
    QTest::addColumn<QRect>("window_rect");
    QTest::addColumn<QPoint>("center");

    QTest::newRow("one screen") << QList<QRect>{} << QRect(500, 300, 400, 300) << QPoint(700, 450);
    QTest::newRow("on a second monitor, in its own coordinates")
        << QList<QRect>{{0, 0, 1280, 1080}, {1280, 0, 640, 1080}} << QRect(1400, 500, 400, 300)
        << QPoint(1600, 650);
    QTest::newRow("in a gap between monitors, from the primary")
        << QList<QRect>{{0, 0, 800, 1080}, {1000, 0, 920, 1080}} << QRect(600, 200, 600, 400)
        << QPoint(900, 400);
}

void TestOverlayWindowX11::magnifier_grab_reads_the_desktop()
{
    QFETCH(QList<QRect>, monitor_rects);
    QFETCH(QRect, window_rect);
    QFETCH(QPoint, center);
    Monitors monitors;
    for (qsizetype i = 0; i < monitor_rects.size(); ++i)
        QVERIFY(monitors.set(QStringLiteral("m%1").arg(i), monitor_rects[i],
                             i == 0 ? QStringLiteral("screen") : QStringLiteral("none")));
    for (const QRect &r : monitor_rects)
        QTRY_VERIFY(screen_at_is(r));
    if (!monitor_rects.isEmpty())
        QTRY_COMPARE(QGuiApplication::primaryScreen()->geometry(), monitor_rects.front());
    if (QTest::currentDataTag() == QLatin1String("in a gap between monitors, from the primary"))
        QVERIFY(!QGuiApplication::screenAt(center));

    const QColor color(30, 160, 220);
    ClickTarget target(color);
    target.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QVERIFY(show_and_wait(target, window_rect));
    QTRY_COMPARE(native_geometry(target.winId()), window_rect);
    QTest::qWait(300);  // the compositor's next frame

    std::optional<QPixmap> grabbed;
    QTRY_VERIFY((grabbed = grab_desktop_region(center, 60)) &&
                pixels_off(grabbed->toImage(), color, 2) == 0);
    QCOMPARE(grabbed->deviceIndependentSize(), QSizeF(120, 120));

    // Moved off the window, the grab sees the bare desktop instead.
    target.hide();
    QTRY_VERIFY((grabbed = grab_desktop_region(center, 60)) &&
                pixels_off(grabbed->toImage(), color, 2) == 120 * 120);
}

void TestOverlayWindowX11::magnifier_lens_shows_the_desktop_not_itself()
{
    const QColor red(200, 30, 30);
    const QColor green(30, 200, 30);
    const QColor blue(20, 40, 230);
    ClickTarget left(red);
    ClickTarget right(green);
    QVERIFY(show_and_wait(left, {400, 300, 300, 400}));
    QVERIFY(show_and_wait(right, {700, 300, 300, 400}));
    HistoryManager history;
    OverlayWindow overlay(&history);
    overlay.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    auto mark = std::make_shared<RectangleItem>(blue.name(), 1);
    mark->set_corners(QPointF(705, 520), QPointF(715, 530));
    mark->set_filled(true, blue.name());
    overlay.scene()->addItem(mark);
    const QPoint center(700, 500);
    QCursor::setPos(center);
    overlay.apply_tool(ToolId::MAGNIFIER);
    QVERIFY(overlay.effects_timer_active());

    // Many ticks later the lens still shows both windows and the annotation,
    // 2.5 times enlarged around the cursor, instead of zooming into itself.
    QTest::qWait(1000);
    const auto lens_shows = [&](QPoint offset_in_source, const QColor &color) {
        const QPoint on_screen = center + offset_in_source * MAGNIFIER_ZOOM_FACTOR;
        const std::optional<QPixmap> seen = grab_desktop_region(on_screen, 1);
        return seen && pixels_off(seen->toImage(), color, 3) == 0;
    };
    QTRY_VERIFY(lens_shows({-20, 0}, red));
    QVERIFY(lens_shows({20, 0}, green));
    QVERIFY(lens_shows({10, 25}, blue));
    QVERIFY(lens_shows({-40, -40}, red));
    QVERIFY(lens_shows({40, 40}, green));
    // The live effect itself never enters the lens's source.
    const QImage source = overlay.scene()->testing().magnifier_pixmap().value().toImage();
    QCOMPARE(source.size(), QSize(120, 120));
    QCOMPARE(pixels_off(source.copy(0, 0, 50, 120), red, 3), 0);  // short of the frame border at 699
    overlay.stop_effects_timer();
}

// Run at 100 % and, as its own ctest entry, at QT_SCALE_FACTOR=2: the
// drawn pointers are read back from the X server in physical pixels.
void TestOverlayWindowX11::real_pointer_per_tool()
{
    ClickTarget below(Qt::darkGray);
    QVERIFY(show_and_wait(below, {200, 150, 800, 600}));
    const PointerImage over_window = pointer_image();
    HistoryManager history;
    OverlayWindow overlay(&history);
    overlay.set_color(QStringLiteral("#00ff00"));
    overlay.set_pen_size(12);
    overlay.apply_tool(ToolId::PEN);
    overlay.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("600"),
                                                          QStringLiteral("450")}),
             0);
    const qreal ratio = overlay.devicePixelRatioF();

    // Pen: a dot of the pen's colour, as wide as the stroke, under the hot spot.
    const auto pen_colour_at_hot = [] {
        const PointerImage p = pointer_image();
        return !p.image.isNull() && QColor(p.image.pixel(p.hot)) == QColor(Qt::green);
    };
    QTRY_VERIFY(pen_colour_at_hot());
    const PointerImage pen = pointer_image();
    QCOMPARE(QColor(pen.image.pixel(pen.hot + QPoint(int(5 * ratio), 0))), QColor(Qt::green));

    overlay.apply_tool(ToolId::TEXT);
    QTRY_VERIFY(!(pointer_image() == pen));
    const PointerImage text = pointer_image();
    QVERIFY(QColor(text.image.pixel(text.hot)) != QColor(Qt::green));

    // Eraser: a ring on the erasing circle, nothing between it and the
    // centre, and it follows the size without a mouse move.
    overlay.apply_tool(ToolId::ERASER);
    for (const auto &[size, radius] : {std::pair{12, 34}, std::pair{4, 18}}) {
        overlay.set_pen_size(size);
        const int ring = int(radius * ratio);
        QTRY_VERIFY2(pointer_image().alpha_right(ring) > 128, qPrintable(QStringLiteral("size %1").arg(size)));
        const PointerImage eraser = pointer_image();
        QCOMPARE(eraser.alpha_right(ring / 2), 0);
        QCOMPARE(eraser.alpha_right(ring + int(4 * ratio)), 0);
        QVERIFY(eraser.image.width() >= 2 * ring && eraser.image.width() <= 2 * ring + int(14 * ratio));
    }
    const PointerImage eraser = pointer_image();

    // The laser hides the pointer on the whole desktop, until it is left
    // or the overlay is hidden.
    overlay.apply_tool(ToolId::LASER_POINTER);
    QVERIFY(overlay.pointer_hidden());
    // Over another window of ours (the toolbar) the pointer shows again.
    ClickTarget toolbar(Qt::black, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QVERIFY(show_and_wait(toolbar, {20, 20, 100, 100}));
    toolbar.raise();
    QCursor::setPos(60, 60);
    QTRY_VERIFY((overlay.testing().effects_tick(), !overlay.pointer_hidden()));
    QCursor::setPos(600, 450);
    QTRY_VERIFY((overlay.testing().effects_tick(), overlay.pointer_hidden()));
    overlay.apply_tool(ToolId::ERASER);
    QVERIFY(!overlay.pointer_hidden());
    overlay.apply_tool(ToolId::LASER_POINTER);
    overlay.hide();
    QVERIFY(!overlay.pointer_hidden());
    // Hidden, the overlay leaves the pointer to the window beneath.
    QTRY_COMPARE(pointer_image(), over_window);
    QVERIFY(!(over_window == eraser));
    overlay.stop_effects_timer();
}

// A mouse event says where it happened; asking the X server where the
// mouse is takes a round trip, which on every move of a stroke delays its
// ink, and may find the mouse already elsewhere.
void TestOverlayWindowX11::pointer_is_judged_where_the_event_happened()
{
    HistoryManager history;
    OverlayWindow overlay(&history);
    overlay.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    auto rect = std::make_shared<RectangleItem>(QStringLiteral("#ff0000"), 4);
    rect->set_corners({300, 200}, {400, 300});
    overlay.scene()->addItem(rect);
    overlay.apply_tool(ToolId::SELECT);
    QWidget *viewport = overlay.testing().view()->viewport();
    // The mouse itself rests over nothing, far from the rectangle...
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                               {QStringLiteral("mousemove"), QStringLiteral("900"), QStringLiteral("700")}),
             0);
    QTRY_VERIFY(QCursor::pos().x() > 420 && QCursor::pos().y() > 320);
    QTest::qWait(100);
    QCOMPARE(viewport->cursor().shape(), Qt::ArrowCursor);
    // ...while move events put it on the rectangle's side and back. Sent
    // straight to the viewport: QTest would warp the real pointer there.
    const auto move_to = [&](QPoint scene_point) {
        const QPoint local = viewport->mapFromGlobal(overlay.testing().view()->mapToGlobal(scene_point));
        QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(viewport->mapToGlobal(local)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    };
    move_to({300, 250});
    QCOMPARE(viewport->cursor().shape(), Qt::SizeAllCursor);
    move_to({350, 550});
    QCOMPARE(viewport->cursor().shape(), Qt::ArrowCursor);
}

QTEST_MAIN(TestOverlayWindowX11)
#include "test_overlay_window_x11.moc"
