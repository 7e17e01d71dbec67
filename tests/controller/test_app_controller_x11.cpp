// The presenter windows of a real controller on an X server with a window
// manager and a compositing manager: they must stay stacked above the
// overlay, because the grab that screenshots and recordings use composes
// only what lies beneath it.
#include "controller/app_controller.h"
#include "database/db.h"
#include "overlay/overlay_window.h"
#include "platform/grab_beneath.h"
#include "settings/settings_manager.h"
#include "toolbar/teleprompter_window.h"
#include "toolbar/timer_hud.h"
#include "toolbar/toolbar_window.h"
#include "utils/paths.h"

#include <QProcess>
#include <QScreen>
#include <QtTest>

#include "../x11_support.h"

class TestAppControllerX11 : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

private slots:
    void presenter_windows_stay_out_of_the_grab_beneath_the_overlay()
    {
        qputenv("LOCALAPPDATA", _dir.filePath("local").toUtf8());
        QDir().mkpath(_dir.filePath("db"));
        Database db(_dir.filePath("db/lumidraw.db"));
        SettingsManager settings(db, get_settings_defaults_path());
        const QColor slide(30, 160, 60);
        ClickTarget desktop(slide);
        desktop.setGeometry(QGuiApplication::primaryScreen()->geometry());
        desktop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&desktop));

        AppController controller(&settings);
        controller.start();
        controller.testing().toolbar()->toggle_timer_enabled();
        controller.testing().toolbar()->toggle_teleprompter_enabled();
        QWidget *windows[] = {controller.testing().timer_hud(), controller.testing().teleprompter()};
        for (QWidget *window : windows)
            QVERIFY(QTest::qWaitForWindowExposed(window));

        // On screen the window is there...
        const auto on_screen = [&slide](QWidget *window) {
            const QRect area = window->frameGeometry();
            const QImage shown =
                QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
            return pixels_off(shown, slide, 3) > shown.width() * shown.height() * 9 / 10;
        };
        // ...and beneath the overlay there is only the slide.
        const auto left_out = [&](QWidget *window) {
            const std::optional<QImage> beneath =
                platform::grab_beneath().grab_beneath(controller.testing().overlay()->winId(), window->frameGeometry());
            return beneath && pixels_off(*beneath, slide, 3) == 0;
        };
        for (QWidget *window : windows) {
            QTRY_VERIFY2_WITH_TIMEOUT(on_screen(window), qPrintable(window->windowTitle()), 5000);
            QTRY_VERIFY2_WITH_TIMEOUT(left_out(window), qPrintable(window->windowTitle()), 5000);
        }

        // A press on the overlay with a drawing tool makes the window manager
        // raise it; the presenter windows stay above it all the same.
        controller.testing().select_tool(ToolId::PEN);
        QCOMPARE(QProcess::execute("xdotool", {"mousemove", "1500", "900", "click", "1"}), 0);
        QTest::qWait(500); // the window manager's restacking, if any
        for (QWidget *window : windows) {
            QVERIFY2(on_screen(window), qPrintable(window->windowTitle()));
            QVERIFY2(left_out(window), qPrintable(window->windowTitle()));
        }
        controller.shutdown();
    }
};

QTEST_MAIN(TestAppControllerX11)
#include "test_app_controller_x11.moc"
