/*
 * Tests the screenshot code against images and settings made by hand: matching screens to monitor
 * rectangles, rendering a scene into a grab, choosing format, folder and file name, and a grab
 * that fails. A slot ending in _data fills a table, and the slot it is named after runs once per
 * row. The per-monitor render tests rely on the screens that main describes to Qt before it
 * creates the application, so their expected rectangles change with that description.
 */
#include "capture/screenshot.h"
#include "database/db.h"
#include "drawing/history.h"
#include "drawing/items.h"
#include "overlay/canvas_scene.h"
#include "settings/settings_manager.h"
#include "utils/exceptions.h"
#include "utils/paths.h"
#include "../database/settings_fixture.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

// Offscreen, with two screens of Qt's offscreen platform: a 100 % one left of
// the primary (negative x) and a 150 % one, so that the per-screen mapping
// can be checked against hand-made grabs.
namespace {

// Sizes here are in DIPs: 2560 x 1440 at a ratio of 1.5 makes the 3840 x 2160 monitor rectangle
// used in the render tests.
const char *SCREENS = R"({"screens": [
 {"name": "left", "x": -1920, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
 {"name": "right", "x": 0, "y": 0, "width": 2560, "height": 1440, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1.5}]})";

// An edge pixel blended half and half with the white background, about (255, 128, 128), does not
// count as red.
bool is_red(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

// Every pixel of `inside` red, and none of the ring 3 pixels around `area`.
QString check_red_exactly(const QImage &image, const QRect &area)
{
    // The outermost 2 pixels are left unchecked because the outline may be blended there: for an
    // area of 40 x 20 at (10, 10), x runs from 12 to 47 and y from 12 to 27. The result is a text,
    // empty on success, so that the calling test can fail with the position of the first wrong
    // pixel.
    const QRect inside = area.adjusted(2, 2, -2, -2);
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (!is_red(image.pixel(x, y)))
                return QStringLiteral("(%1, %2) is not red").arg(x).arg(y);
    // Clipped to the image, since pixel() must not be asked for a position outside it. One pixel
    // beyond the area is tolerated for the outline: with x from 10 to 49, columns 7, 8, 51 and 52
    // are the ones checked at the sides.
    const QRect ring = area.adjusted(-3, -3, 3, 3) & image.rect();
    for (int y = ring.top(); y <= ring.bottom(); ++y)
        for (int x = ring.left(); x <= ring.right(); ++x)
            if (!area.adjusted(-1, -1, 1, 1).contains(x, y) && is_red(image.pixel(x, y)))
                return QStringLiteral("(%1, %2) outside is red").arg(x).arg(y);
    return {};
}

int red_count(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += is_red(image.pixel(x, y));
    return n;
}

} // namespace

class TestScreenshot : public QObject, SettingsFixture {
    Q_OBJECT

private slots:
    // Runs before every data row, not just once per test function, and so does cleanup after it.
    void init()
    {
        set_up();
        open_settings();
    }
    void cleanup()
    {
        tear_down();
    }

    void closest_physical_match_data()
    {
        QTest::addColumn<QRect>("dip");
        QTest::addColumn<double>("dpr");
        QTest::addColumn<QList<QRect>>("candidates");
        QTest::addColumn<int>("expected"); // index into candidates, -1 for none
        const QRect full_hd(0, 0, 1920, 1080);
        const QRect uhd(1920, 0, 3840, 2160);
        QTest::newRow("no candidates") << QRect(0, 0, 1920, 1080) << 1.0 << QList<QRect>{} << -1;
        // The exact match stands second in the list, so taking the first candidate would fail.
        QTest::newRow("100 % screen") << QRect(0, 0, 1920, 1080) << 1.0 << QList<QRect>{uhd, full_hd} << 1;
        // 2560 x 1440 times 1.5 is exactly 3840 x 2160.
        QTest::newRow("150 % screen") << QRect(1920, 0, 2560, 1440) << 1.5 << QList<QRect>{full_hd, uhd} << 1;
        QTest::newRow("tie: the first wins")
            << QRect(0, 0, 1920, 1080) << 1.0 << QList<QRect>{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)}
            << 0;
        // 1283 * 1.5 = 1924.5 rounds to 1924; rounding halves away from zero would pick 1925.
        QTest::newRow("halves round to even")
            << QRect(0, 0, 1283, 720) << 1.5 << QList<QRect>{QRect(0, 0, 1925, 1080), QRect(0, 0, 1924, 1080)}
            << 1;
        // 1366 x 768 times 1.25 is about 1708 x 960. The second candidate is off by 28 and 90
        // pixels, the first by 212 and 120.
        QTest::newRow("nearest when none is exact")
            << QRect(0, 0, 1366, 768) << 1.25 << QList<QRect>{QRect(0, 0, 1920, 1080), QRect(0, 0, 1680, 1050)} << 1;
    }
    void closest_physical_match()
    {
        QFETCH(QRect, dip);
        QFETCH(double, dpr);
        QFETCH(QList<QRect>, candidates);
        QFETCH(int, expected);
        const std::optional<QRect> match = _closest_physical_match(dip, dpr, candidates);
        // -1 has to be handled before it could be used as an index.
        if (expected < 0)
            QVERIFY(!match);
        else
            QCOMPARE(match, std::optional<QRect>(candidates[expected]));
    }

    void render_maps_each_screen_onto_its_monitor_data()
    {
        QTest::addColumn<QList<QRect>>("monitors");
        QTest::addColumn<QPoint>("origin");
        QTest::addColumn<QSize>("image_size");
        QTest::addColumn<QRectF>("item");    // scene coordinates
        QTest::addColumn<QRect>("expected"); // image pixels; empty: not drawn
        // Physical rectangles, unlike the DIP geometry of the screens. Side by side they are 1920
        // + 3840 = 5760 pixels wide, the width of `whole`, and `origin` is the top left corner of
        // both together.
        const QList<QRect> both = {QRect(-1920, 0, 1920, 1080), QRect(0, 0, 3840, 2160)};
        const QPoint origin(-1920, 0);
        const QSize whole(5760, 2160);
        // The virtual desktop in DIPs starts at (-1920, 0): scene x 1920 is the primary's left edge.
        QTest::newRow("left screen, negative origin: one DIP per pixel")
            << both << origin << whole << QRectF(100, 100, 40, 20) << QRect(100, 100, 40, 20);
        // On the primary, 100 DIPs become 150 pixels and 40 x 20 becomes 60 x 30. The 1920 in
        // front is the left monitor's width, the same in scene and image because that screen has a
        // ratio of 1.
        QTest::newRow("150 % screen: 1.5 times larger at its physical position")
            << both << origin << whole << QRectF(1920 + 100, 100, 40, 20) << QRect(1920 + 150, 150, 60, 30);
        // Same expectation as the row before: rectangles are paired with screens by size, not by
        // their place in the list.
        QTest::newRow("monitors listed the other way round")
            << QList<QRect>{both[1], both[0]} << origin << whole << QRectF(1920 + 100, 100, 40, 20)
            << QRect(1920 + 150, 150, 60, 30);
        // Without rectangles no screen ratio applies, so the item is expected at its scene
        // coordinates.
        QTest::newRow("no monitor rectangles: one whole-image render")
            << QList<QRect>{} << QPoint(0, 0) << QSize(400, 300) << QRectF(10, 10, 40, 20) << QRect(10, 10, 40, 20);
        // Only the left monitor has a rectangle, while the item at scene x 2020 lies on the
        // primary, so not one red pixel may appear.
        QTest::newRow("more screens than rectangles: the leftover screen is skipped")
            << QList<QRect>{both[0]} << origin << QSize(1920, 1080) << QRectF(1920 + 100, 100, 40, 20) << QRect();
    }
    void render_maps_each_screen_onto_its_monitor()
    {
        QFETCH(QList<QRect>, monitors);
        QFETCH(QPoint, origin);
        QFETCH(QSize, image_size);
        QFETCH(QRectF, item);
        QFETCH(QRect, expected);
        // Declared before the scene so that it outlives it; the scene is given its address.
        HistoryManager history;
        CanvasScene scene(&history);
        auto rect = std::make_shared<RectangleItem>(QStringLiteral("#ff0000"), 1);
        rect->set_corners(item.topLeft(), item.bottomRight());
        // Filled in the outline's colour, so that the whole rectangle can be checked for one
        // colour.
        rect->set_filled(true, QStringLiteral("#ff0000"));
        scene.addItem(rect);

        DesktopGrab grab{QImage(image_size, QImage::Format_RGB32), monitors, origin};
        grab.image.fill(Qt::white);
        QPainter painter(&grab.image);
        render_scene_per_screen(painter, scene, grab);
        // The painter has to let go of the image before its pixels are read.
        painter.end();
        if (expected.isEmpty()) {
            QCOMPARE(red_count(grab.image), 0);
            return;
        }
        const QString fault = check_red_exactly(grab.image, expected);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void render_blits_the_ink_layer_only_at_its_scale_data()
    {
        QTest::addColumn<double>("layer_ratio");
        QTest::addColumn<bool>("blitted");
        QTest::newRow("same scale: the layer is composited") << 1.0 << true;
        QTest::newRow("other scale: vectors as before") << 2.0 << false;
    }
    void render_blits_the_ink_layer_only_at_its_scale()
    {
        QFETCH(double, layer_ratio);
        QFETCH(bool, blitted);
        HistoryManager history;
        CanvasScene scene(&history);
        // Scene and image have the same size, so the render runs at a scale of exactly 1: a layer
        // ratio of 1.0 fits and 2.0 does not.
        scene.setSceneRect(0, 0, 400, 300);
        scene.set_ink_screens({{QRectF(0, 0, 400, 300), layer_ratio}});
        auto rect = std::make_shared<RectangleItem>(QStringLiteral("#ff0000"), 1);
        rect->set_corners({10, 10}, {50, 30});
        rect->set_filled(true, QStringLiteral("#ff0000"));
        scene.addItem(rect);

        DesktopGrab grab{QImage(QSize(400, 300), QImage::Format_RGB32), {}, QPoint(0, 0)};
        grab.image.fill(Qt::white);
        QPainter painter(&grab.image);
        render_scene_per_screen(painter, scene, grab);
        painter.end();
        // Both ways must give the same picture, so the pixels cannot tell which one was taken; the
        // memory held by the layer does. The pixel check that follows applies to both rows.
        QCOMPARE(scene.ink_layer().memory_bytes() > 0, blitted);
        const QString fault = check_red_exactly(grab.image, QRect(10, 10, 40, 20));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void format_resolution_data()
    {
        // An empty text stands for no override and is passed on as nullopt.
        QTest::addColumn<QString>("override");
        QTest::addColumn<QVariant>("stored"); // invalid: setting absent
        QTest::addColumn<QString>("qt_format");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("warns");
        QTest::newRow("default") << QString() << QVariant() << "PNG" << "png" << false;
        QTest::newRow("jpeg in lower case") << QString() << QVariant("jpeg") << "JPG" << "jpg" << false;
        QTest::newRow("JPG") << QString() << QVariant("JPG") << "JPG" << "jpg" << false;
        // A warning is expected only for a name that is present but unknown; the empty and the
        // non-text setting fall back to PNG silently.
        QTest::newRow("bmp falls back to PNG") << QString() << QVariant("bmp") << "PNG" << "png" << true;
        QTest::newRow("empty setting") << QString() << QVariant("") << "PNG" << "png" << false;
        QTest::newRow("not a string") << QString() << QVariant(7) << "PNG" << "png" << false;
        QTest::newRow("override beats the setting") << "jpg" << QVariant("png") << "JPG" << "jpg" << false;
    }
    void format_resolution()
    {
        QFETCH(QString, override);
        QFETCH(QVariant, stored);
        QFETCH(QString, qt_format);
        QFETCH(QString, extension);
        QFETCH(bool, warns);
        // Stored with its own type, so the row with 7 really puts a number where a text is
        // expected.
        if (stored.typeId() == QMetaType::QString)
            _settings->set_setting("screenshot_format", stored.toString().toStdString());
        else if (stored.isValid())
            _settings->set_setting("screenshot_format", stored.toInt());
        // Also a check: Qt Test fails the row if this message never comes. The name is reported in
        // upper case though it was stored as "bmp".
        if (warns)
            QTest::ignoreMessage(QtWarningMsg, "Unknown screenshot format 'BMP'; defaulting to PNG.");
        const auto [format, ext] =
            _resolve_format(override.isEmpty() ? std::nullopt : std::optional<QString>(override), *_settings);
        QCOMPARE(format, qt_format);
        QCOMPARE(ext, extension);
    }

    void screenshot_folder_data()
    {
        QTest::addColumn<QString>("setting"); // relative to the temporary folder; "" for none
        QTest::addColumn<QString>("expected");
        // The expected path is relative to the temporary folder, so the profile folder has to lie
        // inside it.
        QTest::newRow("empty means the default") << "" << "profile/Pictures/Lumidraw";
        QTest::newRow("a folder that does not exist yet is created") << "shots/new/deeper" << "shots/new/deeper";
    }
    void screenshot_folder()
    {
        QFETCH(QString, setting);
        QFETCH(QString, expected);
        _settings->set_setting("screenshot_folder", setting.isEmpty() ? std::string() : _dir->filePath(setting).toStdString());
        const QString folder = resolve_screenshot_folder(*_settings);
        QCOMPARE(folder, _dir->filePath(expected));
        QVERIFY(QFileInfo(folder).isDir());
    }

    void uncreatable_folder_raises_a_file_system_error()
    {
        // A regular file in the middle of the path makes creating the folder fail for every user,
        // which missing permissions would not do for root.
        QFile blocker(_dir->filePath("a_file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        _settings->set_setting("screenshot_folder", _dir->filePath("a_file/shots").toStdString());
        QVERIFY_THROWS_EXCEPTION(std::filesystem::filesystem_error, resolve_screenshot_folder(*_settings));
    }

    void names_taken_on_disk_get_a_numeric_suffix()
    {
        const QString folder = _dir->path();
        QCOMPARE(_unique_screenshot_path(folder, "lumidraw_20250314_093005", "png"),
                 folder + "/lumidraw_20250314_093005.png");
        // With the plain name and _2 both taken, the next free one is _3; counting starts at 2.
        // The jpg check afterwards shows that the extension is part of the comparison, as the same
        // stem is free again there.
        for (const char *name : {"lumidraw_20250314_093005.png", "lumidraw_20250314_093005_2.png"}) {
            QFile file(folder + "/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(_unique_screenshot_path(folder, "lumidraw_20250314_093005", "png"),
                 folder + "/lumidraw_20250314_093005_3.png");
        QCOMPARE(_unique_screenshot_path(folder, "lumidraw_20250314_093005", "jpg"),
                 folder + "/lumidraw_20250314_093005.jpg");
    }

    void failed_grab_raises_and_writes_nothing()
    {
        HistoryManager history;
        CanvasScene scene(&history);
        _settings->set_setting("screenshot_folder", _dir->filePath("shots").toStdString());
        try {
            // The offscreen platform offers no desktop to grab, so this has to throw; QFAIL is
            // reached only if it does not.
            capture_annotated_screenshot(scene, *_settings);
            QFAIL("no ScreenCaptureError");
        } catch (const ScreenCaptureError &error) {
            QVERIFY2(QString(error.what()).startsWith("Could not capture the screen: "), error.what());
            QVERIFY2(QString(error.what()).contains("unavailable"), error.what());
        }
        // Also true when the folder was never created.
        QVERIFY(QDir(_dir->filePath("shots")).isEmpty());
    }
};

int main(int argc, char **argv)
{
    // Lives until main returns, so the file is there when the application reads it.
    QTemporaryDir config;
    QFile file(config.filePath("screens.json"));
    if (!file.open(QIODevice::WriteOnly) || file.write(SCREENS) < 0)
        return 2;
    // Writes out what is still buffered; the platform plugin opens the file by name.
    file.close();
    // The platform and its configuration are read while QApplication is constructed, so this has
    // to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + file.fileName().toUtf8());
    QApplication app(argc, argv);
    TestScreenshot test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_screenshot.moc"
