/*
 * Checks how the two input bridges fail when global listening is impossible, and how device pixels
 * become Qt positions. QT_SCALE_FACTOR is set while globals are initialised, ahead of the
 * application QTEST_MAIN creates, so the mapping test sees a ratio of 2. The tests expect to run
 * on Qt's offscreen platform.
 */
#include "hotkeys/click_watcher.h"
#include "hotkeys/hotkey_manager.h"
#include "utils/exceptions.h"

#include <QtTest>

namespace {

// Every screen at twice the device pixels, as on a scaled desktop; set before
// the application starts.
const bool SCALED = qputenv("QT_SCALE_FACTOR", "2");

// Bindings from literals, in order.
inline HotkeyBindings bindings_of(std::initializer_list<std::pair<const char *, const char *>> list)
{
    HotkeyBindings bindings;
    for (const auto &[action, binding] : list)
        bindings.emplace_back(QString::fromLatin1(action), QString::fromLatin1(binding));
    return bindings;
}

} // namespace

// Where the desktop-wide input facility is missing (here: Qt's offscreen
// platform), both bridges say so with their own error and stay stopped.
class TestHotkeys : public QObject {
    Q_OBJECT

private slots:
    void hotkeys_without_the_facility_raise_hotkey_error()
    {
        HotkeyManager manager(bindings_of({{"undo", "<ctrl>+z"}}));
        manager.stop(); // before start: nothing
        try {
            manager.start();
            QFAIL("started");
        } catch (const HotkeyError &error) {
            // Pins the prefix and, below, the platform's name; the wording between them may
            // change.
            QVERIFY2(QString(error.what()).startsWith("Global hotkeys need the desktop-wide keyboard facility: "),
                     error.what());
            QVERIFY(QString(error.what()).contains("offscreen"));
        }
        QVERIFY(!manager.is_listening());
        manager.stop();
        manager.stop();
    }

    void click_watcher_without_the_facility_raises_click_watcher_error()
    {
        ClickWatcher watcher;
        QVERIFY_THROWS_EXCEPTION(ClickWatcherError, watcher.start());
        QVERIFY(!watcher.is_listening());
        watcher.stop();
    }

    void device_pixels_map_to_qt_global_positions_data()
    {
        QTest::addColumn<QPoint>("device");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("origin") << QPoint(0, 0) << QPoint(0, 0);
        QTest::newRow("inside") << QPoint(300, 201) << QPoint(150, 100);
        // 799 / 2 is 399.5 and must give 399: halves are cut off, not rounded up. In the row
        // above, 201 gives 100.
        QTest::newRow("far corner") << QPoint(799, 799) << QPoint(399, 399);
        // The 400 x 400 screen covers device pixels 0 to 799, so x = 3000 is on no screen.
        QTest::newRow("off every screen: primary's scale") << QPoint(3000, 100) << QPoint(1500, 50);
    }
    void device_pixels_map_to_qt_global_positions()
    {
        QFETCH(QPoint, device);
        QFETCH(QPoint, expected);
        // The rows hold only for this ratio and geometry, so a different setup fails here and not
        // as a wrong mapping.
        QVERIFY(SCALED);
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 400, 400));
        QCOMPARE(qt_global_from_device_pixels(device), expected);
    }

    void the_bindings_are_a_copy()
    {
        HotkeyBindings bindings = bindings_of({{"undo", "<ctrl>+z"}});
        HotkeyManager manager(bindings);
        // A manager that referred to the caller's list would now show <ctrl>+u.
        bindings.front().second = "<ctrl>+u";
        QCOMPARE(manager.bindings().front().second, QString("<ctrl>+z"));
    }
};

QTEST_MAIN(TestHotkeys)
#include "test_hotkeys.moc"
