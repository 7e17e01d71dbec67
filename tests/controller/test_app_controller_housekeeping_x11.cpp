/*
 * Sends real key chords through the X server and checks that the controller reacts, and that its
 * hint follows the stored binding. Each test writes its bindings to the settings first, then
 * builds and starts the controller, so that the listeners start with them. Key presses travel
 * through the server, so their effects are waited for and not read at once.
 */
#include "controller/app_controller.h"
#include "database/db.h"
#include "drawing/commands.h"
#include "drawing/history.h"
#include "drawing/stroke_item.h"
#include "hotkeys/hotkey_manager.h"
#include "overlay/canvas_scene.h"
#include "overlay/overlay_window.h"
#include "settings/settings_manager.h"
#include "toolbar/toolbar_window.h"
#include "xtest_support.h"
#include "../database/settings_fixture.h"

#include <QtTest>

// The controller's global input on a real X server, in-process: what the
// hotkeys and their hint do once the listeners really run.
class TestAppControllerHousekeepingX11 : public QObject, SettingsFixture {
    Q_OBJECT

    XTestInput _input;

    // The bindings are stored before the controller exists, so there is no moment at which it
    // could start with the old ones.
    std::unique_ptr<AppController> started_controller(const Json &hotkeys)
    {
        open_settings();
        _settings->set_setting("hotkeys", hotkeys);
        auto controller = std::make_unique<AppController>(_settings.get());
        controller->start();
        return controller;
    }

private slots:
    void init()
    {
        // Without a usable input connection the test ends here as failed, instead of waiting for
        // key presses that never come.
        QVERIFY(_input.ok());
        set_up();
    }
    void cleanup()
    {
        tear_down();
    }

    void the_hint_names_the_binding_in_use_data()
    {
        QTest::addColumn<QString>("hotkeys");
        QTest::addColumn<QString>("hint");
        QTest::newRow("default") << R"({"toggle_overlay": "<ctrl>+<alt>+p"})"
                                 << "Click the tray icon, or press Ctrl+Alt+P, to bring the toolbar back.";
        QTest::newRow("changed") << R"({"toggle_overlay": "<shift>+<f9>", "undo": "<ctrl>+z"})"
                                 << "Click the tray icon, or press Shift+F9, to bring the toolbar back.";
        // An empty binding gives the same sentence as hotkeys that are off, even though the
        // listener runs for "undo".
        QTest::newRow("unbound") << R"({"toggle_overlay": "", "undo": "<ctrl>+z"})"
                                 << "Click the tray icon to bring the toolbar back.";
    }
    void the_hint_names_the_binding_in_use()
    {
        QFETCH(QString, hotkeys);
        QFETCH(QString, hint);
        auto controller = started_controller(Json::parse(hotkeys.toStdString()));
        // Checked first because a failed listener would also give the hint without a key and let
        // the "unbound" row pass for the wrong reason.
        QVERIFY(controller->testing().hotkeys()->is_listening());
        QCOMPARE(controller->testing().toggle_overlay_hint(), hint);
    }

    void ctrl_z_anywhere_undoes_and_ctrl_alt_p_hides_and_shows()
    {
        auto controller = started_controller(Json::parse(R"({"toggle_overlay": "<ctrl>+<alt>+p", "undo": "<ctrl>+z"})"));
        auto stroke = std::make_shared<StrokeItem>("#ff0000", 4);
        stroke->start({10, 10});
        stroke->extend_to({50, 50});
        controller->testing().history()->push(std::make_unique<AddItemCommand>(controller->testing().overlay()->scene(), stroke));
        // No window is given focus for this: the chord has to work wherever the focus is. Undoing
        // the single stroke takes the index from 1 to 0.
        _input.chord({XTestInput::CONTROL_L, 'z'});
        QTRY_COMPARE(controller->testing().history()->index(), 0);
        _input.chord({XTestInput::CONTROL_L, XTestInput::ALT_L, 'p'});
        // Both windows have to be hidden before the same chord is sent again, or the second press
        // could meet a half-finished toggle.
        QTRY_VERIFY(!controller->testing().overlay()->isVisible() && !controller->testing().toolbar()->isVisible());
        _input.chord({XTestInput::CONTROL_L, XTestInput::ALT_L, 'p'});
        QTRY_VERIFY(controller->testing().is_shown());
    }
};

QTEST_MAIN(TestAppControllerHousekeepingX11)
#include "test_app_controller_housekeeping_x11.moc"
