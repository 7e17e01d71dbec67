/*
 * Checks real grabs and saved files from end to end: windows and annotations of known colours go
 * onto a private X server, and their pixels are counted in the resulting image. The controller
 * tests run the same path from the toolbar's signal or the request handler to the toast. Saving
 * yields a future, so tests obtain the path through screenshot_path, and cleanup waits for pending
 * saves. main has to have the server, the monitors and both managers running before the first
 * test, and slot order matters because the last test stops the compositor.
 */
#include "capture/screenshot.h"
#include "controller/app_controller.h"
#include "database/db.h"
#include "drawing/history.h"
#include "drawing/items.h"
#include "drawing/selection.h"
#include "overlay/canvas_scene.h"
#include "overlay/overlay_window.h"
#include "platform/desktop_grab.h"
#include "../private_x_server.h"
#include "settings/settings_manager.h"
#include "toolbar/toolbar_window.h"
#include "ui/toast.h"
#include "utils/paths.h"
#include "../database/settings_fixture.h"

#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QPalette>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

// On an X server of its own: 5760 x 2160 with two RandR monitors, A
// (1920 x 1080 at 100 %) and B (3840 x 2160 to its right at 150 %), a
// window manager and a compositing manager.
namespace {

PrivateXServer *server = nullptr;
// Set by main, stopped by the last test.
QProcess *compositor = nullptr;

QColor pixel_at(const QImage &image, QPoint p)
{
    return image.pixelColor(p);
}
// Compares channel by channel and ignores alpha; a tolerance of 0 demands the exact colour.
bool near(const QColor &a, const QColor &b, int tolerance = 30)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The area is clipped to the image, so a caller that compares the result with the full width times
// height also requires the area to lie inside it.
int count_near(const QImage &image, const QRect &area, const QColor &color, int tolerance = 30)
{
    int n = 0;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            n += near(image.pixelColor(x, y), color, tolerance);
    return n;
}

// A plain opaque window of one colour at a global DIP rectangle.
std::unique_ptr<QWidget> coloured_window(const QColor &color, const QRect &where, Qt::WindowFlags flags = {})
{
    // Frameless, so that the window manager adds no border and the colour fills exactly the given
    // rectangle. The window has no parent; the returned pointer owns it, and it disappears when
    // the test's variable goes out of scope.
    auto window = std::make_unique<QWidget>(nullptr, flags | Qt::FramelessWindowHint);
    window->setAutoFillBackground(true);
    QPalette p = window->palette();
    p.setColor(QPalette::Window, color);
    window->setPalette(p);
    window->setGeometry(where);
    window->show();
    return window;
}

bool wait_exposed(QWidget &window)
{
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    QTest::qWait(300); // the compositor paints on its own time
    return true;
}

std::shared_ptr<RectangleItem> filled_rect(CanvasScene &scene, const QRectF &where, const char *color = "#ff0000")
{
    auto rect = std::make_shared<RectangleItem>(QString::fromLatin1(color), 1);
    rect->set_corners(where.topLeft(), where.bottomRight());
    // Outline and fill share the colour, so no differently coloured edge upsets the counts.
    rect->set_filled(true, QString::fromLatin1(color));
    scene.addItem(rect);
    return rect;
}

} // namespace

class TestScreenshotX11 : public QObject, SettingsFixture {
    Q_OBJECT

    QString shots() const { return _dir->filePath("shots"); }

    // Reads the picture back from disk, so that encoding and writing are tested together with the
    // rendering.
    QImage save_and_load(CanvasScene &scene, const std::optional<QString> &format = std::nullopt,
                         QString *path_out = nullptr)
    {
        const QString path = screenshot_path(capture_annotated_screenshot(scene, *_settings, format));
        if (path_out)
            *path_out = path;
        return QImage(path);
    }

private slots:
    void init()
    {
        set_up();
        open_settings();
        _settings->set_setting("screenshot_folder", shots().toStdString());
    }
    void cleanup()
    {
        // Before tear_down, so that no save is still writing into the folder when the fixture is
        // taken down.
        wait_for_pending_screenshots();
        tear_down();
    }

    void qt_sees_the_two_monitors()
    {
        const QList<QScreen *> screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 2);
        QCOMPARE(QGuiApplication::screenAt(QPoint(100, 100))->devicePixelRatio(), 1.0);
        // Qt divides the monitor's size by its factor (3840 / 1.5 = 2560, 2160 / 1.5 = 1440) but
        // leaves its origin at 1920.
        QCOMPARE(QGuiApplication::screenAt(QPoint(2000, 100))->geometry(), QRect(1920, 0, 2560, 1440));
        QCOMPARE(QGuiApplication::screenAt(QPoint(2000, 100))->devicePixelRatio(), 1.5);
    }

    void grab_returns_physical_monitors_and_pixels()
    {
        auto green = coloured_window(Qt::green, QRect(300, 300, 200, 100));
        // From B's origin, (80, 200) DIPs times 1.5 is (120, 300) pixels, and 1920 + 120 = 2040.
        auto blue = coloured_window(Qt::blue, QRect(2000, 200, 100, 100)); // on B: 150 x 150 physical at (2040, 300)
        QVERIFY(wait_exposed(*green) && wait_exposed(*blue));
        const DesktopGrab grab = grab_desktop_image();
        // Asked after the grab, to make sure the shared memory route was the one in use.
        QCOMPARE(QString(platform::desktop_grabber().method()), QString("shm"));
        QCOMPARE(grab.image.size(), QSize(5760, 2160));
        QCOMPARE(grab.image.format(), QImage::Format_RGB32);
        QCOMPARE(grab.origin, QPoint(0, 0));
        QList<QRect> monitors = grab.monitor_rects;
        // Sorted, so that the test does not depend on the order in which the monitors are listed.
        std::sort(monitors.begin(), monitors.end(), [](const QRect &a, const QRect &b) { return a.x() < b.x(); });
        QCOMPARE(monitors, (QList<QRect>{QRect(0, 0, 1920, 1080), QRect(1920, 0, 3840, 2160)}));
        QCOMPARE(grab.image.pixel(400, 350), qRgb(0, 255, 0)); // opaque, alpha 0xff
        // Lies 5 pixels inside the blue window, which covers x from 2040 to 2189. The next check,
        // at x 2200, shows that the window ends there and was not enlarged further.
        QCOMPARE(count_near(grab.image, QRect(2045, 305, 140, 140), Qt::blue, 0), 140 * 140);
        QVERIFY(!near(pixel_at(grab.image, QPoint(2040 + 160, 300 + 75)), Qt::blue, 0));
    }

    void annotations_land_on_each_monitor_at_its_scale()
    {
        HistoryManager history;
        CanvasScene scene(&history);
        // Scene coordinates start at the virtual desktop's DIP origin (0, 0).
        filled_rect(scene, QRectF(100, 100, 40, 20));
        filled_rect(scene, QRectF(1920 + 100, 100, 40, 20));
        const QImage image = save_and_load(scene);
        QCOMPARE(image.size(), QSize(5760, 2160));
        // 2 pixels are left off at each side because the edge may be blended: 40 x 20 leaves 36 x
        // 16. The next line looks just right of x 140, where the rectangle would continue if it
        // were enlarged on A as well.
        QCOMPARE(count_near(image, QRect(102, 102, 36, 16), Qt::red), 36 * 16);
        QCOMPARE(count_near(image, QRect(145, 100, 10, 20), Qt::red), 0);
        // On B the offset of 100 becomes 150 and 40 x 20 becomes 60 x 30, so the rectangle ends at
        // 1920 + 210; 2 pixels off each side leave 56 x 26.
        QCOMPARE(count_near(image, QRect(1920 + 152, 152, 56, 26), Qt::red), 56 * 26);
        QCOMPARE(count_near(image, QRect(1920 + 215, 150, 10, 30), Qt::red), 0); // 1:1 would end at 140
    }

    void file_format_follows_the_setting_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("reader_format");
        QTest::newRow("jpeg") << "jpeg" << ".jpg" << QByteArray("jpeg");
        QTest::newRow("bmp falls back to PNG") << "bmp" << ".png" << QByteArray("png");
        QTest::newRow("PNG") << "PNG" << ".png" << QByteArray("png");
    }
    void file_format_follows_the_setting()
    {
        QFETCH(QString, setting);
        QFETCH(QString, suffix);
        QFETCH(QByteArray, reader_format);
        _settings->set_setting("screenshot_format", setting.toStdString());
        if (setting == "bmp")
            QTest::ignoreMessage(QtWarningMsg, "Unknown screenshot format 'BMP'; defaulting to PNG.");
        HistoryManager history;
        CanvasScene scene(&history);
        QString path;
        save_and_load(scene, std::nullopt, &path);
        QVERIFY2(path.endsWith(suffix), qPrintable(path));
        QVERIFY(QFileInfo(path).fileName().startsWith("lumidraw_"));
        // QImageReader looks at the content, so a picture encoded in another format than its
        // suffix says fails here.
        QCOMPARE(QImageReader(path).format(), reader_format);
        // Hidden files are listed too, so a leftover temporary file with a leading dot would be
        // noticed.
        QCOMPARE(QDir(shots()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
    }

    void selection_handles_stay_out_of_the_file()
    {
        HistoryManager history;
        CanvasScene scene(&history);
        filled_rect(scene, QRectF(400, 400, 200, 100));
        auto handles = std::make_shared<SelectionHandles>();
        // The handles get the rectangle of the item, and the counts below cover it with 20 pixels
        // to spare on each side, because handles reach beyond the edge.
        handles->update_for_rect(QRectF(400, 400, 200, 100));
        scene.add_chrome(handles);
        const QColor cyan(QStringLiteral("#00bcd4"));
        {
            // The same render without the guard shows them: the check can fail.
            QImage plain(1920, 1080, QImage::Format_RGB32);
            plain.fill(Qt::black);
            QPainter painter(&plain);
            scene.render(&painter, QRectF(plain.rect()), QRectF(plain.rect()));
            painter.end();
            QVERIFY(count_near(plain, QRect(380, 380, 240, 140), cyan, 20) > 50);
        }
        const QImage image = save_and_load(scene);
        QCOMPARE(count_near(image, QRect(380, 380, 240, 140), cyan, 20), 0);
        // The handles are left out only while the picture is rendered; afterwards the scene has to
        // look as before.
        QVERIFY(handles->isVisible());
        QVERIFY(!scene.presentation_effects_suppressed());
    }

    void screenshots_in_one_second_get_distinct_names()
    {
        HistoryManager history;
        CanvasScene scene(&history);
        QList<QFuture<QString>> saves;
        // All three are started before any result is awaited, so an earlier file may not be on
        // disk yet when the next name is chosen.
        for (int i = 0; i < 3; ++i)
            saves.append(capture_annotated_screenshot(scene, *_settings));
        QStringList names;
        for (const QFuture<QString> &save : saves)
            names.append(QFileInfo(screenshot_path(save)).fileName());
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 3);
        // The clock may move on between two saves, so a suffix is required only where the date and
        // time, the first 24 characters, equal those of the name before.
        for (int i = 1; i < 3; ++i) {
            const QString stem = names[i].left(QStringLiteral("lumidraw_yyyyMMdd_HHmmss").size());
            if (names[i - 1].startsWith(stem)) // same second as the one before
                QVERIFY2(names[i].contains(QRegularExpression("_[23]\\.png$")), qPrintable(names.join(' ')));
        }
        QStringList on_disk = QDir(shots()).entryList(QDir::Files | QDir::Hidden);
        // Both lists are sorted because a name with a suffix need not sort in the order of the
        // requests.
        on_disk.sort();
        names.sort();
        QCOMPARE(on_disk, names); // every file complete, no temporary left behind
    }

    void our_windows_above_the_overlay_stay_out_of_the_picture()
    {
        auto desktop = coloured_window(Qt::green, QRect(200, 200, 600, 400));
        QVERIFY(wait_exposed(*desktop));
        auto overlay = coloured_window(Qt::blue, QRect(100, 100, 900, 700));
        QVERIFY(wait_exposed(*overlay));
        auto toolbar = coloured_window(Qt::magenta, QRect(300, 300, 100, 100), Qt::Tool);
        // Ties the toolbar to the overlay, so that the window manager keeps it above. The native
        // window handles exist only once the widgets have been shown.
        toolbar->windowHandle()->setTransientParent(overlay->windowHandle());
        QVERIFY(wait_exposed(*toolbar));

        // Proves first that toolbar and overlay really cover the green window; otherwise the
        // second grab could pass because they never appeared.
        const QImage seen = grab_desktop_image().image;
        QVERIFY(near(pixel_at(seen, QPoint(350, 350)), Qt::magenta));
        QVERIFY(near(pixel_at(seen, QPoint(600, 500)), Qt::blue));

        // Given the overlay's id, the grab has to leave out the overlay and what lies above it.
        // The counted area is the green window less 10 pixels at each side, and it includes the
        // place where the toolbar was.
        const QImage beneath = grab_desktop_image(overlay->winId()).image;
        QCOMPARE(beneath.size(), QSize(5760, 2160));
        QCOMPARE(count_near(beneath, QRect(210, 210, 580, 380), Qt::green), 580 * 380);
        QCOMPARE(count_near(beneath, QRect(0, 0, 1920, 1080), Qt::magenta), 0);
    }

    void controller_screenshot_button_saves_and_tells()
    {
        AppController controller(_settings.get());
        controller.start();
        QVERIFY(!controller.testing().tray()); // no tray host here: the toast alone tells
        QVERIFY(QTest::qWaitForWindowExposed(controller.testing().toolbar()));
        QVERIFY(QTest::qWaitForWindowExposed(controller.testing().overlay()));
        QTest::qWait(500);
        filled_rect(*controller.testing().overlay()->scene(), QRectF(600, 500, 200, 100));
        QTest::qWait(200);
        // Used below as image pixels, which holds on monitor A, where one DIP is one pixel.
        const QRect toolbar_rect = controller.testing().toolbar()->frameGeometry();

        emit controller.testing().toolbar()->screenshot_requested();
        emit controller.testing().toolbar()->screenshot_requested(); // two in quick succession both arrive
        // The files are written in the background; this keeps the event loop running and looks
        // again for up to 10 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(QDir(shots()).entryList(QDir::Files).size(), 2, 10000);
        // The later of the two: within one second "_2.png" sorts after ".png", as "." comes before
        // "_", and a later second sorts last anyway.
        const QString last = QDir(shots()).entryList(QDir::Files, QDir::Name).last();
        QTRY_COMPARE_WITH_TIMEOUT(controller.testing().toast()->testing().label()->text(), "Screenshot saved to shots: " + last, 10000);
        QVERIFY(controller.testing().toast()->isVisible());

        const QImage image(QDir(shots()).filePath(last));
        QCOMPARE(count_near(image, QRect(605, 505, 190, 90), Qt::red), 190 * 90);
        const QColor bar_background(QStringLiteral("#1b1b1f"));
        // A few pixels of a similar colour are allowed, a whole toolbar is not.
        QVERIFY2(count_near(image, toolbar_rect, bar_background, 6) < 20, "toolbar pixels in the screenshot");
        controller.shutdown();
    }

    void controller_reports_a_folder_that_cannot_be_made()
    {
        QFile blocker(_dir->filePath("a_file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        _settings->set_setting("screenshot_folder", _dir->filePath("a_file/shots").toStdString());
        AppController controller(_settings.get());
        controller.start();
        // The option lets ".*" run across line breaks between the message and the path.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Screenshot capture failed\\..*a_file", QRegularExpression::DotMatchesEverythingOption));
        // Called directly, and the toast is checked without waiting: a folder that cannot be made
        // has to be reported before the call returns.
        controller.testing().on_screenshot_requested();
        QCOMPARE(controller.testing().toast()->testing().label()->text(), QString("Screenshot failed"));
        QVERIFY(controller.testing().toast()->testing().label()->styleSheet().contains(QStringLiteral("#f44336")));
        controller.shutdown();
    }

    // Last: it stops the compositing manager.
    void without_a_compositor_nothing_is_hidden()
    {
        // From here on the server has no compositing manager, so a test added after this one would
        // run without it too.
        PrivateXServer::stop(compositor);
        QTest::qWait(300);
        auto overlay = coloured_window(Qt::blue, QRect(100, 100, 900, 700));
        QVERIFY(wait_exposed(*overlay));
        auto toolbar = coloured_window(Qt::magenta, QRect(300, 300, 100, 100), Qt::Tool);
        toolbar->windowHandle()->setTransientParent(overlay->windowHandle());
        QVERIFY(wait_exposed(*toolbar));
        // The grab has to say that it cannot leave windows out; the toolbar then stays in the
        // picture although the overlay's id was given.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^No compositing manager"));
        const QImage image = grab_desktop_image(overlay->winId()).image;
        QVERIFY(near(pixel_at(image, QPoint(350, 350)), Qt::magenta));
    }
};

int main(int argc, char **argv)
{
    // Declared first and so destroyed last: the application disconnects before the server goes
    // away.
    PrivateXServer x;
    server = &x;
    if (x.start(QStringLiteral("5760x2160")).isEmpty()) {
        fprintf(stderr, "could not start Xvfb\n");
        return 1;
    }
    // Each size is given as pixels/millimetres: 1920 pixels on 508 mm and 3840 on 1016 mm are both
    // 96 dpi, so the monitors differ in scale only through the factors set below. The server's
    // single output goes to A, and B has none.
    if (!x.run("xrandr", {"--setmonitor", "A", "1920/508x1080/286+0+0", "screen"}) ||
        !x.run("xrandr", {"--setmonitor", "B", "3840/1016x2160/572+1920+0", "none"})) {
        fprintf(stderr, "could not set the monitors\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    // The factors are assigned by the monitor names given above, and Qt reads them when the
    // application is created.
    qputenv("QT_SCREEN_SCALE_FACTORS", "A=1;B=1.5");
    QApplication app(argc, argv);
    // The managers start one after the other, and a null result from either ends the run.
    if (!x.spawn("openbox") || !(compositor = x.spawn("xcompmgr"))) {
        fprintf(stderr, "could not start openbox and xcompmgr\n");
        return 1;
    }
    // Gives both managers time to take over the screen before the first window is shown.
    QTest::qWait(700);
    TestScreenshotX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_screenshot_x11.moc"
