/*
 * Drives one AppController per test through its testing() access and checks what its two windows,
 * overlay and toolbar, do together. The fixture opens the settings, the controller is built on
 * them, and start() is called with the expected hotkey failure already announced. The tests then
 * act through signals, hotkey action names or direct calls to the handlers, and read the result
 * from window visibility, the scene's items, the undo history index and the stored settings.
 * Messages a test expects in the log have to be registered before the call that logs them.
 */
#include "controller/app_controller.h"
#include "database/db.h"
#include "drawing/commands.h"
#include "drawing/history.h"
#include "drawing/items.h"
#include "hotkeys/click_watcher.h"
#include "hotkeys/hotkey_manager.h"
#include "overlay/canvas_scene.h"
#include "overlay/overlay_window.h"
#include "settings/settings_manager.h"
#include "toolbar/color_picker.h"
#include "toolbar/toolbar_window.h"
#include "ui/toast.h"
#include "utils/exceptions.h"
#include "../database/settings_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QtTest>

// The controller's window housekeeping on Qt's offscreen platform, where the
// desktop-wide listeners are unavailable; test_end_to_end drives the real
// program with them on an X server.
class TestAppControllerHousekeeping : public QObject, SettingsFixture {
    Q_OBJECT

    std::unique_ptr<AppController> make_controller()
    {
        // The settings have to be open before the controller is built on them. get() leaves
        // ownership with the fixture, so a test can go on reading _settings while the controller
        // runs.
        open_settings();
        return std::make_unique<AppController>(_settings.get());
    }
    // Started: the listeners fail here, which is logged and ignored.
    std::unique_ptr<AppController> started_controller()
    {
        // Building and starting are separate so that a test can change settings or register more
        // expected messages in between.
        auto controller = make_controller();
        // Registered before start(), because QtTest only swallows messages announced beforehand.
        // It also fails a test whose announced message never comes, so each test using this helper
        // proves that the hotkeys really failed. The dot option lets ".*" run across line breaks
        // up to the exception's name.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Global hotkeys could not be started; toolbar buttons "
                                                               "still work\\..*HotkeyError: Global hotkeys need",
                                                               QRegularExpression::DotMatchesEverythingOption));
        controller->start();
        return controller;
    }
    // Goes through the history rather than straight into the scene, so each call gives one scene
    // item and one undo step. The item and index counts in the tests rely on this.
    static void add_stroke(AppController &controller)
    {
        auto stroke = std::make_shared<StrokeItem>("#ff0000", 4);
        stroke->start({10, 10});
        stroke->extend_to({50, 50});
        controller.testing().history()->push(std::make_unique<AddItemCommand>(controller.testing().overlay()->scene(), stroke));
    }

private slots:
    // QtTest calls this before each test and each data row, so no row sees the settings of the one
    // before.
    void init()
    {
        set_up();
    }
    void cleanup()
    {
        tear_down();
    }

    // A slot ending in _data is not a test itself; it fills the rows for the test of the same
    // name. The rows are the four combinations of two windows, and hiding happens in just one of
    // them, when both are visible. A half-hidden state is repaired by showing.
    void toggle_hides_both_or_shows_both_data()
    {
        QTest::addColumn<bool>("overlay_visible");
        QTest::addColumn<bool>("toolbar_visible");
        QTest::addColumn<bool>("shown_after");
        QTest::newRow("both shown: hide both") << true << true << false;
        QTest::newRow("only the toolbar hidden: show both") << true << false << true;
        QTest::newRow("only the overlay hidden: show both") << false << true << true;
        QTest::newRow("both hidden: show both") << false << false << true;
    }
    // The stroke is there to show that hiding the windows does not empty the scene.
    void toggle_hides_both_or_shows_both()
    {
        QFETCH(bool, overlay_visible);
        QFETCH(bool, toolbar_visible);
        QFETCH(bool, shown_after);
        auto controller = started_controller();
        add_stroke(*controller);
        // Visibility is forced on each window by itself, since the toggle moves both together and
        // could not produce the mixed rows.
        controller->testing().overlay()->setVisible(overlay_visible);
        controller->testing().toolbar()->setVisible(toolbar_visible);
        controller->testing().toggle_overlay_visibility();
        QCOMPARE(controller->testing().overlay()->isVisible(), shown_after);
        QCOMPARE(controller->testing().toolbar()->isVisible(), shown_after);
        QCOMPARE(controller->testing().overlay()->scene()->items().size(), 1); // the annotations stay
    }

    void close_toolbar_in_the_menu_hides_and_a_second_time_shows()
    {
        auto controller = started_controller();
        // Emitting the signal stands in for the menu entry. The result is checked on the next line
        // without waiting, so the connected handler has to act during the emit.
        emit controller->testing().toolbar()->menu_close_requested();
        QVERIFY(!controller->testing().overlay()->isVisible());
        QVERIFY(!controller->testing().toolbar()->isVisible());
        emit controller->testing().toolbar()->menu_close_requested();
        QVERIFY(controller->testing().is_shown());
    }

    // With no listener running, a key named in the hint would do nothing when pressed, so the
    // sentence mentions the tray icon alone.
    void the_hint_names_no_key_while_the_hotkeys_are_off()
    {
        auto controller = started_controller();
        QVERIFY(!controller->testing().hotkeys()->is_listening());
        QCOMPARE(controller->testing().toggle_overlay_hint(), QString("Click the tray icon to bring the toolbar back."));
    }

    void a_second_launch_brings_everything_back()
    {
        auto controller = started_controller();
        // Hides both windows first; otherwise they would be visible already and bring_to_front()
        // would prove nothing.
        controller->testing().toggle_overlay_visibility();
        QTest::ignoreMessage(QtInfoMsg, "Brought the running copy to the front for a second launch.");
        controller->bring_to_front();
        QVERIFY(controller->testing().is_shown());
        // Activation is confirmed by the window system later, through events, so it is waited for
        // instead of read at once.
        QVERIFY(QTest::qWaitForWindowActive(controller->testing().toolbar()));
        QVERIFY(controller->testing().toast()->isVisible());
        QCOMPARE(controller->testing().toast()->testing().label()->text(), QString("Lumidraw is already running"));
    }

    void the_keeper_leaves_hidden_windows_and_a_toolbar_on_top_alone()
    {
        auto controller = started_controller();
        QCOMPARE(controller->testing().toolbar_raise_timer()->interval(), 200);
        QVERIFY(controller->testing().toolbar_raise_timer()->isActive());
        // Counts how often the keeper asks about the window order. A keeper that stops early
        // because a window is hidden leaves the number unchanged.
        int asked = 0;
        // Replaces the real window order query. It answers true just for toolbar above overlay, so
        // swapped arguments would count as a toolbar that is not on top.
        controller->testing().set_zorder_test([&](WId upper, WId lower) {
            ++asked;
            return upper == controller->testing().toolbar()->winId() && lower == controller->testing().overlay()->winId();
        });
        // Called directly and checked at once. No events are processed since the test function was
        // installed, so the 200 ms timer cannot add a call of its own and the count is exactly 1.
        controller->testing().keep_toolbar_on_top();
        QCOMPARE(asked, 1);
        // Both windows are hidden now. The count has to stay at 1, which shows that the keeper
        // gives up before it even asks about the order.
        controller->testing().toggle_overlay_visibility();
        controller->testing().keep_toolbar_on_top();
        QTRY_VERIFY(!controller->testing().toolbar()->isVisible()); // never shown again by a raise
        QCOMPARE(asked, 1);
        controller->testing().toolbar()->show(); // only the overlay hidden: not shown either
        controller->testing().keep_toolbar_on_top();
        QCOMPARE(asked, 1);
    }

    void a_failing_zorder_test_logs_every_tick_and_raises()
    {
        auto controller = started_controller();
        int asked = 0;
        // The return type is spelled out because the body only throws, and it would otherwise be
        // deduced as void instead of bool.
        controller->testing().set_zorder_test([&](WId, WId) -> bool {
            ++asked;
            throw OverlayError("Could not check window Z-order: broken");
        });
        // One registration swallows one message, so three ticks need three of them. Logging the
        // failure just once would leave two unmet and fail the test.
        for (int tick = 0; tick < 3; ++tick)
            QTest::ignoreMessage(QtCriticalMsg,
                                 QRegularExpression("^Could not check toolbar Z-order; raising unconditionally as a "
                                                    "fallback\\..*broken",
                                                    QRegularExpression::DotMatchesEverythingOption));
        // Three ticks at 200 ms take about 600 ms, well inside the limit of 2000 ms.
        QTRY_COMPARE_WITH_TIMEOUT(asked, 3, 2000); // the 200 ms timer drives it
        // Stopped here because a fourth tick would log a message that no registration covers.
        controller->testing().toolbar_raise_timer()->stop();
        QVERIFY(controller->testing().toolbar()->isVisible());
    }

    // Each row gives the state after one action. The starting point is one item in the scene and
    // history index 1, with one step left to redo.
    void hotkey_actions_reach_their_handlers_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("items_after");
        QTest::addColumn<int>("history_index_after");
        QTest::addColumn<bool>("shown_after");
        QTest::addColumn<int>("screenshots");
        // Before: two strokes, the second one undone.
        QTest::newRow("undo") << "undo" << 0 << 0 << true << 0;
        QTest::newRow("redo") << "redo" << 2 << 2 << true << 0;
        // Clearing is an undo step of its own: from index 1 it takes the place of the undone
        // stroke and becomes step 2, while the scene goes to 0 items.
        QTest::newRow("clear") << "clear_screen" << 0 << 2 << true << 0;
        QTest::newRow("toggle") << "toggle_overlay" << 1 << 1 << false << 0;
        // A screenshot leaves items, index and visibility as they were; its one trace here is the
        // toolbar's signal.
        QTest::newRow("screenshot") << "screenshot" << 1 << 1 << true << 1;
    }
    void hotkey_actions_reach_their_handlers()
    {
        QFETCH(QString, action);
        QFETCH(int, items_after);
        QFETCH(int, history_index_after);
        QFETCH(bool, shown_after);
        QFETCH(int, screenshots);
        auto controller = started_controller();
        add_stroke(*controller);
        add_stroke(*controller);
        // Leaves one step behind and one ahead, so undo and redo both have something to do: 2
        // strokes at index 2 become 1 stroke at index 1.
        controller->testing().history()->undo();
        // A spy records only what is emitted after it is made, so it has to exist before the
        // action is triggered.
        QSignalSpy screenshot(controller->testing().toolbar(), &ToolbarWindow::screenshot_requested);
        controller->testing().on_hotkey_triggered(action);
        QCOMPARE(controller->testing().overlay()->scene()->items().size(), items_after);
        QCOMPARE(controller->testing().history()->index(), history_index_after);
        QCOMPARE(controller->testing().is_shown(), shown_after);
        QCOMPARE(screenshot.count(), screenshots);
    }

    void an_unknown_hotkey_action_warns_and_changes_nothing()
    {
        auto controller = started_controller();
        add_stroke(*controller);
        // A plain string has to match the whole message, so this also checks that the warning
        // names the action.
        QTest::ignoreMessage(QtWarningMsg, "No handler registered for hotkey action 'paint_it_black'");
        controller->testing().on_hotkey_triggered("paint_it_black");
        QCOMPARE(controller->testing().history()->index(), 1);
        QVERIFY(controller->testing().is_shown());
    }

    void a_hotkey_in_a_text_annotation_leaves_the_canvas_alone()
    {
        auto controller = started_controller();
        add_stroke(*controller);
        controller->testing().select_tool(ToolId::TEXT);
        // The click can give the text item keyboard focus only in an active window, so the overlay
        // is activated and waited for first.
        controller->testing().overlay()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(controller->testing().overlay()));
        QWidget *viewport = controller->testing().overlay()->testing().view()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(300, 200));
        // An item with focus is the sign that text is being edited, the state in which the hotkeys
        // have to hold back.
        QTRY_VERIFY(controller->testing().overlay()->scene()->focusItem());
        QTest::keyClicks(viewport, "hi");
        for (const char *action : {"undo", "clear_screen", "redo"})
            controller->testing().on_hotkey_triggered(action);
        // Had one action got through, the index would differ: undo would give 0 and clear would
        // give 2.
        QCOMPARE(controller->testing().history()->index(), 1); // the stroke is still there, nothing redone
        // The two items are the stroke and the text still being typed. The text is no history step
        // yet, which is why the index above is still 1.
        QCOMPARE(controller->testing().overlay()->scene()->items().size(), 2);
        controller->testing().on_hotkey_triggered("toggle_overlay"); // not an edit: still works
        QVERIFY(!controller->testing().is_shown());
    }

    void a_hotkey_in_our_line_or_text_field_leaves_the_canvas_alone_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("hex field of the colour picker") << "hex";
        QTest::newRow("a text window like the teleprompter") << "plain";
    }
    void a_hotkey_in_our_line_or_text_field_leaves_the_canvas_alone()
    {
        QFETCH(QString, field);
        auto controller = started_controller();
        add_stroke(*controller);
        QWidget *focus = nullptr;
        // Declared out here so the text window outlives the branch that makes it. In the "hex" row
        // it stays null.
        std::unique_ptr<QPlainTextEdit> script;
        if (field == "hex") {
            controller->testing().toolbar()->open_color_picker();
            // The picker is looked up after it was opened, as a child of the toolbar, and a
            // missing one ends the test before it is used.
            auto *picker = controller->testing().toolbar()->findChild<ColorPicker *>();
            QVERIFY(picker);
            focus = picker->testing().hex_edit();
        } else {
            script = std::make_unique<QPlainTextEdit>();
            script->show();
            focus = script.get();
        }
        focus->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(focus->window()));
        focus->setFocus();
        // The test must not go on before the field really has focus, or the undo below would reach
        // the canvas for the wrong reason.
        QTRY_COMPARE(QApplication::focusWidget(), focus);
        controller->testing().on_hotkey_triggered("undo");
        QCOMPARE(controller->testing().history()->index(), 1);
        // Once the field is gone and the toolbar has the focus, the hotkey undoes again.
        focus->window()->close();
        // Does nothing in the "hex" row, where the pointer is null; in the other row it deletes
        // the closed text window.
        script.reset();
        controller->testing().toolbar()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(controller->testing().toolbar()));
        controller->testing().toolbar()->setFocus();
        controller->testing().on_hotkey_triggered("undo");
        QCOMPARE(controller->testing().history()->index(), 0);
    }

    void click_highlight_is_stored_and_a_failed_listener_is_only_logged()
    {
        auto controller = started_controller();
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression("^Mouse Click Highlight's global click listener could not be started\\."
                                                ".*ClickWatcherError",
                                                QRegularExpression::DotMatchesEverythingOption));
        // The user's choice and the listener's state are kept apart: the setting and the toolbar
        // say on although the listener failed, and the second toggle turns the setting off again.
        controller->testing().toolbar()->toggle_click_highlight();
        QVERIFY(_settings->get_click_highlight_enabled());
        QVERIFY(controller->testing().toolbar()->click_highlight_enabled());
        QVERIFY(!controller->testing().click_watcher()->is_listening());
        controller->testing().toolbar()->toggle_click_highlight();
        QVERIFY(!_settings->get_click_highlight_enabled());
    }

    void a_stored_click_highlight_starts_the_watcher_at_start()
    {
        // The returned controller is dropped at the end of this statement, so it is gone before
        // the settings are changed and opened again.
        make_controller(); // seeds the settings
        _settings->set_click_highlight_enabled(true);
        QVERIFY(_settings->flush()); // written behind: stored before the next start reads it
        auto controller = make_controller();
        // started_controller() announces only the hotkey failure. Here the click listener fails as
        // well, so both messages are registered by hand before start().
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Global hotkeys could not be started"));
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression("^Mouse Click Highlight's global click listener could not be started"));
        controller->start();
        QVERIFY(controller->testing().toolbar()->click_highlight_enabled());
    }

    void a_global_click_becomes_a_ripple_whatever_the_tool()
    {
        auto controller = started_controller();
        controller->testing().select_tool(ToolId::PEN);
        // Emitting the watcher's signal stands in for a real click, since the listener cannot run
        // here. The pen is selected to show that a drawing tool does not keep the ripple away.
        emit controller->testing().click_watcher()->clicked(120, 80);
        QCOMPARE(controller->testing().overlay()->scene()->testing().ripple_count(), 1);
        QVERIFY(controller->testing().overlay()->effects_timer_active());
    }

    void local_shortcuts_work_without_global_hotkeys()
    {
        auto controller = started_controller();
        QVERIFY(!controller->testing().hotkeys()->is_listening());
        // A shortcut fires only when its window is active, so the key press has to wait for that.
        QVERIFY(QTest::qWaitForWindowActive(controller->testing().toolbar()));
        QTest::keyClick(controller->testing().toolbar(), Qt::Key_P);
        QCOMPARE(_settings->get_selected_tool(), ToolId::PEN);
    }

    void a_screen_change_brings_the_toolbar_back_and_refits()
    {
        auto controller = started_controller();
        // Far outside the screen, so the check has a lost toolbar to bring back.
        controller->testing().toolbar()->move(9000, 9000);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Toolbar was off every connected screen"));
        QTest::ignoreMessage(QtInfoMsg, "Screen configuration changed; overlay/toolbar geometry re-checked.");
        // Called directly because no screen really changes during the test.
        controller->testing().on_screens_changed();
        QVERIFY(QGuiApplication::screenAt(controller->testing().toolbar()->pos()));
        // The new place is 20 to the right of and 80 below the corner of the usable area, so an
        // area starting at (0, 0) gives (20, 80). It is read from the settings, which shows that
        // the rescued position was stored too.
        QCOMPARE(_settings->get_toolbar_position(),
                 QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(20, 80));
        QCOMPARE(controller->testing().overlay()->geometry(), QGuiApplication::primaryScreen()->geometry());
    }

    void shutdown_stops_the_keeper_and_the_listeners_twice_harmlessly()
    {
        auto controller = started_controller();
        controller->shutdown();
        QVERIFY(!controller->testing().toolbar_raise_timer()->isActive());
        QVERIFY(!controller->testing().hotkeys()->is_listening());
        QVERIFY(!controller->testing().click_watcher()->is_listening());
        // The second call meets a timer and listeners that are already stopped and has to get
        // through without touching the result.
        controller->shutdown();
        QVERIFY(!controller->testing().toolbar()->isVisible());
    }
};

// Makes the application object and runs the private slots as tests. The moc include has to follow
// because a Q_OBJECT class in a .cpp file has its meta-object code compiled in here.
QTEST_MAIN(TestAppControllerHousekeeping)
#include "test_app_controller_housekeeping.moc"
