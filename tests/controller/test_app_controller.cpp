/*
 * Builds a controller over a temporary settings database, drives it through toolbar signals,
 * shortcuts and widget clicks, and reads the outcome back from the scene, the history, the windows
 * and the settings. The fixture is set up and torn down around each slot, and again around each
 * data row, so no stored value passes from one test to the next. make_controller() opens the
 * settings first, so a test that needs a stored value beforehand writes it to the database before
 * that call.
 */
#include "toolbar/color_picker.h"
#include "controller/app_controller.h"
#include "database/db.h"
#include "database/repository.h"
#include "drawing/commands.h"
#include "drawing/history.h"
#include "drawing/item_types.h"
#include "drawing/items.h"
#include "drawing/tools.h"
#include "overlay/canvas_scene.h"
#include "overlay/overlay_window.h"
#include "settings/settings_manager.h"
#include "toolbar/teleprompter_window.h"
#include "toolbar/timer_hud.h"
#include "toolbar/tool_button.h"
#include "toolbar/toolbar_buttons.h"
#include "toolbar/toolbar_window.h"
#include "ui/toast.h"
#include "utils/paths.h"
#include "../database/read_only_file.h"
#include "../database/settings_fixture.h"

#include <QLabel>
#include <QSpinBox>
#include <QScreen>
#include <QShortcut>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

// The controller in-process over a real settings database in a temporary
// folder; the real program under X is driven by test_end_to_end.
class TestAppController : public QObject, SettingsFixture {
    Q_OBJECT

    std::unique_ptr<AppController> make_controller()
    {
        // The controller receives a plain pointer, so the settings object must outlive it. Tests
        // that replace the settings let their controller go out of scope first.
        open_settings();
        return std::make_unique<AppController>(_settings.get());
    }

    static QShortcut *shortcut_on(QWidget *widget, const QString &key)
    {
        // findChildren() searches the whole subtree, so a shortcut owned by a nested widget is
        // found too. The result is null when no shortcut has the key.
        for (QShortcut *shortcut : widget->findChildren<QShortcut *>())
            if (shortcut->key() == QKeySequence(key))
                return shortcut;
        return nullptr;
    }

private slots:
    void init()
    {
        set_up();
    }
    void cleanup()
    {
        tear_down();
    }

    void stored_text_tool_is_applied_and_checked()
    {
        // Written before the controller exists, so the tool can only come from what is loaded at
        // start, not from a selection made later.
        PreferencesRepository(*_db).update(PreferencesUpdate().selected_tool(QString("text")));
        auto controller = make_controller();
        QCOMPARE(QString(controller->testing().overlay()->scene()->tool()->class_name()), QString("TextTool"));
        QVERIFY(controller->testing().toolbar()->testing().button(ToolId::TEXT)->isChecked());
        // Text has to receive mouse clicks, so the overlay must not let them through to the
        // windows below.
        QVERIFY(!controller->testing().overlay()->click_through());
    }

    void every_local_shortcut_exists_on_both_windows_data()
    {
        QTest::addColumn<QString>("key");
        for (const char *key : {"Esc", "S", "P", "H", "A", "L", "R", "O", "3", "T", "E", "F", "M", "K", "V", "W", "B",
                                "C", "I", "G", "D"})
            QTest::newRow(key) << key;
    }
    void every_local_shortcut_exists_on_both_windows()
    {
        QFETCH(QString, key);
        auto controller = make_controller();
        for (QWidget *window : {static_cast<QWidget *>(controller->testing().overlay()), static_cast<QWidget *>(controller->testing().toolbar())}) {
            QShortcut *shortcut = shortcut_on(window, key);
            QVERIFY2(shortcut, qPrintable(key));
            // With this context a shortcut fires only while the focus is in its own widget or a
            // child of it. That is why the overlay and the toolbar each need a full set: a key
            // held by one would be dead while the other has the focus.
            QCOMPARE(shortcut->context(), Qt::WidgetWithChildrenShortcut);
        }
    }

    void tool_key_selects_checks_applies_and_stores_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("tool");
        QTest::addColumn<QString>("tool_class");
        QTest::newRow("P picks the pen") << "P" << int(ToolId::PEN) << "PenTool";
        QTest::newRow("3 picks the triangle in the shapes slot") << "3" << int(ToolId::TRIANGLE) << "TriangleTool";
        QTest::newRow("K picks the laser in the tools slot") << "K" << int(ToolId::LASER_POINTER) << "LaserPointerTool";
    }
    void tool_key_selects_checks_applies_and_stores()
    {
        QFETCH(QString, key);
        QFETCH(int, tool);
        QFETCH(QString, tool_class);
        const ToolId id = static_cast<ToolId>(tool);
        auto controller = make_controller();
        // Created after the controller, so selections announced during construction are not
        // counted.
        QSignalSpy selected(controller->testing().toolbar(), &ToolbarWindow::tool_selected);
        // Emitting the signal directly skips key delivery and window focus; what is tested is the
        // reaction to the shortcut.
        emit shortcut_on(controller->testing().toolbar(), key)->activated();
        QCOMPARE(selected.count(), 0); // the toolbar follows without announcing it again
        QCOMPARE(QString(controller->testing().overlay()->scene()->tool()->class_name()), tool_class);
        QCOMPARE(_settings->get_selected_tool(), id);
        // A tool with a button of its own shows the choice as a checked button. For the others
        // button() gives null, and the slot they share must represent them instead: the shapes
        // slot for a shape such as the triangle, otherwise the tools slot, as for the laser
        // pointer.
        if (ToolButton *own = controller->testing().toolbar()->testing().button(id))
            QVERIFY(own->isChecked());
        else if (tool_in(SHAPE_TOOLS, id))
            QCOMPARE(controller->testing().toolbar()->testing().shapes_slot()->represented_tool(), id);
        else
            QCOMPARE(controller->testing().toolbar()->testing().tools_slot()->represented_tool(), id);
    }

    void repicked_colour_moves_to_the_front_of_the_recent_list()
    {
        auto controller = make_controller();
        // Green, blue, then green again: the third pick must move the existing entry to the front,
        // giving two entries with green first, not three.
        for (const char *color : {"#00ff00", "#0000ff", "#00ff00"})
            emit controller->testing().toolbar()->color_selected(color);
        const QStringList expected = {"#00ff00", "#0000ff"};
        QCOMPARE(_settings->get_recent_colors(), expected);
        QCOMPARE(controller->testing().toolbar()->recent_colors(), expected);
        QCOMPARE(controller->testing().overlay()->scene()->color(), QString("#00ff00"));
        QCOMPARE(_settings->get_color(), QString("#00ff00"));
    }

    void live_colour_edits_recolour_the_pen_and_store_nothing()
    {
        auto controller = make_controller();
        const QStringList recent_before = _settings->get_recent_colors();
        const QString stored_before = _settings->get_color();
        // The picker is reached as the toolbar's last popup, so nothing else may be opened between
        // this call and the cast below.
        controller->testing().toolbar()->open_color_picker();
        auto *picker = qobject_cast<ColorPicker *>(controller->testing().toolbar()->testing().last_popup());
        QVERIFY(picker);
        // Red 10 is 0a in hex and twelve single steps up from 0 bring green to 0c, with blue left
        // at 00, hence #0a0c00. The steps are separate edits on purpose: each one may recolour the
        // pen, but none may reach the stored colour or the recent list.
        picker->testing().red_spin()->setValue(10);
        for (int i = 0; i < 12; ++i)
            picker->testing().green_spin()->stepBy(1);
        QCOMPARE(controller->testing().overlay()->scene()->color(), QString("#0a0c00"));
        QCOMPARE(_settings->get_recent_colors(), recent_before);
        QCOMPARE(_settings->get_color(), stored_before);
        // Closing on the changed colour is the one committed choice.
        picker->close();
        QCOMPARE(_settings->get_color(), QString("#0a0c00"));
        QStringList expected = recent_before;
        expected.prepend(QString("#0a0c00"));
        // The new colour goes in front and the list is cut to its maximum length, so a list that
        // was already full loses its last entry.
        QCOMPARE(_settings->get_recent_colors(), expected.mid(0, RECENT_COLORS_MAX));
    }

    void clear_on_an_empty_canvas_adds_no_undo_step()
    {
        auto controller = make_controller();
        emit controller->testing().toolbar()->clear_requested();
        // An undo step that changes nothing would leave the user pressing undo without effect, so
        // clearing an empty canvas must leave the history empty and the button disabled.
        QCOMPARE(controller->testing().history()->count(), 0);
        QVERIFY(!controller->testing().toolbar()->testing().button(ToolId::UNDO)->isEnabled());

        auto stroke = std::make_shared<StrokeItem>("#ff0000", 4);
        stroke->start({10, 10});
        stroke->extend_to({50, 50});
        // Added straight to the scene, past the history, so the single step counted below can only
        // be the clear.
        controller->testing().overlay()->scene()->addItem(stroke);
        emit controller->testing().toolbar()->clear_requested();
        QCOMPARE(controller->testing().history()->count(), 1);
        QVERIFY(controller->testing().overlay()->scene()->items().isEmpty());
        QVERIFY(controller->testing().toolbar()->testing().button(ToolId::UNDO)->isEnabled());
        emit controller->testing().toolbar()->undo_requested();
        QCOMPARE(controller->testing().overlay()->scene()->items().size(), 1);
        QVERIFY(controller->testing().toolbar()->testing().button(ToolId::REDO)->isEnabled());
    }

    void clear_then_undo_leaves_no_tool_chrome_data()
    {
        QTest::addColumn<int>("tool");
        QTest::newRow("selection box") << int(ToolId::SELECT);
        QTest::newRow("eraser outline") << int(ToolId::ERASER);
    }
    void clear_then_undo_leaves_no_tool_chrome()
    {
        QFETCH(int, tool);
        auto controller = make_controller();
        CanvasScene *scene = controller->testing().overlay()->scene();
        auto stroke = std::make_shared<StrokeItem>("#ff0000", 8);
        stroke->start({100, 100});
        stroke->extend_to({200, 150});
        // Pushed as a command this time, so the history holds two steps after the clear. One undo
        // then takes back only the clear, and the stroke must be in the scene again.
        controller->testing().history()->push(std::make_unique<AddItemCommand>(scene, stroke));
        controller->testing().select_tool(static_cast<ToolId>(tool));
        controller->testing().overlay()->show();
        // Mouse events and the mapping from scene to view need a window that is really on screen,
        // so the test waits for it to be exposed.
        QVERIFY(QTest::qWaitForWindowExposed(controller->testing().overlay()));
        QGraphicsView *view = controller->testing().overlay()->testing().view();
        // Halfway between (100, 100) and (200, 150), so the point lies on the line and the click
        // selects the stroke.
        const QPoint on_stroke = view->mapFromScene(QPointF(150, 125));
        if (static_cast<ToolId>(tool) == ToolId::SELECT)
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, on_stroke);
        else // the outline shows what a press would cut: only recorded points are
            QTest::mouseMove(view->viewport(), view->mapFromScene(QPointF(200, 150)));
        // Counts whatever the tool itself has put into the scene, meaning the items that are not
        // annotations, so the stroke never counts.
        const auto chrome = [scene] {
            const QList<QGraphicsItem *> all = scene->items();
            return std::count_if(all.begin(), all.end(), [](QGraphicsItem *item) { return !is_annotation_item(item); });
        };
        // Without this check the zero counts below would also pass if the tool had never drawn
        // anything.
        QVERIFY(chrome() > 0);
        controller->testing().toolbar()->testing().button(ToolId::CLEAR)->click();
        QCOMPARE(chrome(), 0);
        controller->testing().toolbar()->testing().button(ToolId::UNDO)->click();
        // Undo brings items back, and must not bring back a selection box or an outline with them.
        QCOMPARE(chrome(), 0);
        QVERIFY(scene->holds(stroke.get()));
    }

    void ink_fill_and_screen_mode_reach_overlay_and_settings()
    {
        auto controller = make_controller();
        controller->testing().toolbar()->toggle_ink_visibility();
        QVERIFY(!controller->testing().overlay()->scene()->ink_visible());
        // The fallback is true, so a value that was never stored cannot pass for the expected
        // false.
        QCOMPARE(_settings->get_bool_setting("ink_visible", true), false);
        controller->testing().toolbar()->toggle_fill_enabled();
        QVERIFY(controller->testing().overlay()->scene()->fill_enabled());
        QVERIFY(_settings->get_fill_enabled());
        controller->testing().toolbar()->toggle_screen_mode("whiteboard");
        QCOMPARE(controller->testing().overlay()->scene()->screen_mode(), QString("whiteboard"));
        // Asking for the mode that is already on switches it off, so the second call returns to
        // normal.
        controller->testing().toolbar()->toggle_screen_mode("whiteboard");
        QCOMPARE(controller->testing().overlay()->scene()->screen_mode(), QString("normal"));
    }

    void pen_size_and_toolbar_move_are_stored()
    {
        auto controller = make_controller();
        // The signals are emitted on the toolbar as if its own controls had been used, which tests
        // the connections and not the widgets behind them.
        emit controller->testing().toolbar()->pen_size_selected(10);
        QCOMPARE(controller->testing().overlay()->scene()->pen_size(), 10);
        QCOMPARE(_settings->get_pen_size(), 10);
        emit controller->testing().toolbar()->position_changed(40, 90);
        QCOMPARE(_settings->get_toolbar_position(), QPoint(40, 90));
    }

    void shutdown_twice_is_harmless()
    {
        auto controller = make_controller();
        // The windows must be visible first, or the checks after the shutdown would hold without
        // it doing anything.
        controller->start();
        QVERIFY(controller->testing().toolbar()->isVisible());
        controller->shutdown();
        // The second call finds everything already closed and must neither crash nor show a window
        // again.
        controller->shutdown();
        QVERIFY(!controller->testing().toolbar()->isVisible());
        QVERIFY(!controller->testing().overlay()->isVisible());
    }

    // ---- A second launch of the program ----------------------------------------------
    void bring_to_front_shows_both_windows_and_says_so_data()
    {
        QTest::addColumn<bool>("overlay_shown");
        QTest::addColumn<bool>("toolbar_shown");
        QTest::newRow("both shown") << true << true;
        QTest::newRow("toolbar hidden") << true << false;
        QTest::newRow("both hidden") << false << false;
    }
    void bring_to_front_shows_both_windows_and_says_so()
    {
        QFETCH(bool, overlay_shown);
        QFETCH(bool, toolbar_shown);
        auto controller = make_controller();
        controller->start();
        // start() has shown the windows, so each row now forces its own starting state. A window
        // that is already visible must stay so, and a hidden one must come back.
        controller->testing().overlay()->setVisible(overlay_shown);
        controller->testing().toolbar()->setVisible(toolbar_shown);
        controller->bring_to_front();
        QVERIFY(controller->testing().overlay()->isVisible());
        QVERIFY(controller->testing().toolbar()->isVisible());
        QVERIFY(controller->testing().toast()->isVisible());
        QCOMPARE(controller->testing().toast()->testing().label()->text(), QString("Lumidraw is already running"));
        // The toolbar frame is grown by 40 pixels on every side, so the toast passes if it touches
        // the toolbar or lies just beside it, wherever the toolbar stands.
        QVERIFY(controller->testing().toast()->geometry().intersects(controller->testing().toolbar()->frameGeometry().adjusted(-40, -40, 40, 40)));
    }

    // ---- Presenter windows --------------------------------------------------------

    static bool has_badge(ToolbarWindow *bar, const QString &key)
    {
        for (const auto &[name, badge] : bar->testing().tools_slot()->badges())
            if (name == key)
                return true;
        return false;
    }

    void timer_is_shown_beside_the_toolbar_data()
    {
        QTest::addColumn<bool>("at_right_edge");
        QTest::newRow("toolbar on the left: 12 px right of it") << false;
        QTest::newRow("toolbar against the right edge: 12 px left of it") << true;
    }
    void timer_is_shown_beside_the_toolbar()
    {
        QFETCH(bool, at_right_edge);
        auto controller = make_controller();
        ToolbarWindow *bar = controller->testing().toolbar();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // QRect::right() is the last column inside the rectangle, hence the + 1. On a screen
        // covering columns 0 to 1919, a toolbar 100 wide goes to 1820 and ends exactly at the
        // edge.
        bar->move(at_right_edge ? screen.right() + 1 - bar->width() : 20, 80);
        emit shortcut_on(bar, "I")->activated();
        TimerHud *hud = controller->testing().timer_hud();
        QVERIFY(hud->isVisible());
        QVERIFY(bar->timer_enabled());
        QVERIFY(has_badge(bar, "timer"));
        const QRect geometry = bar->geometry();
        // On the left, a toolbar at 20 with a width of 100 has right() 119, so the timer belongs
        // at 131. At the right edge there is no room on that side, so the timer's own width is
        // subtracted as well: a toolbar at 1820 and a timer 200 wide give 1608.
        const int x = at_right_edge ? geometry.left() - 12 - hud->width() : geometry.right() + 12;
        QCOMPARE(hud->pos(), QPoint(x, geometry.top()));
        QVERIFY(screen.contains(hud->geometry()));
    }

    void timer_switched_off_and_on_is_back_at_zero()
    {
        auto controller = make_controller();
        ToolbarWindow *bar = controller->testing().toolbar();
        TimerHud *hud = controller->testing().timer_hud();
        QVERIFY(!hud->isVisible());
        bar->toggle_timer_enabled();
        hud->testing().start_pause_button()->click();
        // Moved so that the position check at the end proves the timer was placed again, not
        // merely left where it was.
        hud->move(hud->pos() + QPoint(200, 100)); // dragged away
        // Waits until a second has really been counted; otherwise the return to 00:00 below would
        // prove nothing.
        QTRY_COMPARE_WITH_TIMEOUT(hud->testing().time_label()->text(), QString("00:01"), 3000);
        bar->toggle_timer_enabled();
        QVERIFY(!hud->isVisible());
        // Hiding alone is not enough: a timer that kept running unseen would not be back at zero
        // when shown again.
        QVERIFY(!hud->running());
        QVERIFY(!has_badge(bar, "timer"));
        bar->toggle_timer_enabled();
        QVERIFY(hud->isVisible());
        QCOMPARE(hud->testing().time_label()->text(), QString("00:00"));
        QCOMPARE(hud->testing().start_pause_button()->text(), QString("Start"));
        QCOMPARE(hud->pos(), QPoint(bar->geometry().right() + 12, bar->geometry().top()));
    }

    void teleprompter_comes_back_centred_and_its_close_button_turns_the_switch_off()
    {
        auto controller = make_controller();
        ToolbarWindow *bar = controller->testing().toolbar();
        TeleprompterWindow *prompter = controller->testing().teleprompter();
        QVERIFY(!prompter->isVisible());
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // Uses whole-number halves, so an odd size rounds down; the window must be placed with the
        // same rounding for the exact comparison to hold.
        const QPoint centred = area.center() - QPoint(prompter->width() / 2, prompter->height() / 2);

        // Sent through the overlay's shortcut, so the badge also shows that the toolbar follows a
        // key pressed in the other window.
        emit shortcut_on(controller->testing().overlay(), "G")->activated();
        QVERIFY(prompter->isVisible());
        QCOMPARE(prompter->pos(), centred);
        QVERIFY(has_badge(bar, "teleprompter"));

        prompter->move(10, 10);
        // Attached once the window is open, so the one signal expected below is the switch going
        // off.
        QSignalSpy toggled(bar, &ToolbarWindow::teleprompter_toggled);
        prompter->set_playing(true);
        // close() returns false when the window refuses the close event. The window is hidden by
        // the switch being turned off instead, which keeps the toolbar state and its badge in step
        // with what is on screen, and scrolling has to stop as well.
        QVERIFY(!prompter->close());
        QVERIFY(!prompter->isVisible());
        QVERIFY(!prompter->playing());
        QVERIFY(!bar->teleprompter_enabled());
        QVERIFY(!has_badge(bar, "teleprompter"));
        QCOMPARE(toggled.count(), 1);
        QCOMPARE(toggled.at(0).at(0).toBool(), false);

        // The same window object is shown again, and the move to (10, 10) must be forgotten.
        bar->toggle_teleprompter_enabled();
        QVERIFY(prompter->isVisible());
        QCOMPARE(prompter->pos(), centred);
        // Switched off and on through the toolbar: hidden, then centred again.
        prompter->move(10, 10);
        bar->toggle_teleprompter_enabled();
        QVERIFY(!prompter->isVisible());
        bar->toggle_teleprompter_enabled();
        QCOMPARE(prompter->pos(), centred);
    }

    void the_script_is_stored_on_every_edit_and_restored()
    {
        {
            // The inner block destroys the first controller, so the second one can only get the
            // script from the settings.
            auto controller = make_controller();
            QCOMPARE(controller->testing().teleprompter()->text(), QString());
            controller->testing().toolbar()->toggle_teleprompter_enabled();
            QTextEdit *script = controller->testing().teleprompter()->testing().script_area();
            QTest::keyClicks(script, "Hi");
            // Read straight after the keys, with no waiting and no shutdown in between, so the
            // settings must follow every edit at once. Return is stored as a newline.
            QCOMPARE(_settings->get_teleprompter_text(), QString("Hi"));
            QTest::keyClick(script, Qt::Key_Return);
            QTest::keyClicks(script, "all");
            QCOMPARE(_settings->get_teleprompter_text(), QString("Hi\nall"));
            controller->shutdown();
        }
        auto controller = make_controller();
        QCOMPARE(controller->testing().teleprompter()->text(), QString("Hi\nall"));
        // Only the text is restored. The window stays hidden and its switch off, even though it
        // was open at shutdown.
        QVERIFY(!controller->testing().teleprompter()->isVisible());
        QVERIFY(!controller->testing().toolbar()->teleprompter_enabled());
    }

    void a_script_that_cannot_be_stored_stays_in_the_window()
    {
        {
            // First stores a script while the file can still be written, so there is an older
            // value to compare with at the end.
            auto controller = make_controller();
            QTest::keyClicks(controller->testing().teleprompter()->testing().script_area(), "Stored");
        }
        // Settings go before the database, and both before the guard is set up, so that the file
        // is opened afresh while it is read-only.
        _settings.reset();
        _db.reset();
        // The guard may switch to another user, who must reach the folder.
        QFile::setPermissions(_dir->path(), QFile::permissions(_dir->path()) | QFile::ExeGroup | QFile::ExeOther);
        ReadOnlyFile read_only(_dir->filePath("db/lumidraw.db"));
        // If the file could still be written, for instance because of the user's rights, the rest
        // of the test would say nothing about failed writes.
        QVERIFY(read_only.effective());
        _db = std::make_unique<Database>(_dir->filePath("db/lumidraw.db"));
        auto controller = make_controller();
        TeleprompterWindow *prompter = controller->testing().teleprompter();
        controller->testing().toolbar()->toggle_teleprompter_enabled();
        // The cursor is moved to the end first, because text typed at the start would land in
        // front of the restored script.
        prompter->testing().script_area()->moveCursor(QTextCursor::End);
        QTest::keyClicks(prompter->testing().script_area(), " and more"); // every write fails, none escapes
        QCOMPARE(prompter->text(), QString("Stored and more"));
        QVERIFY(prompter->isVisible());
        QCOMPARE(_settings->get_teleprompter_text(), QString("Stored and more")); // still the user's script
        QVERIFY(!_settings->flush()); // it cannot be stored: logged, never thrown
        // Read through a repository of its own, past the settings manager, to see what the file
        // holds: still the old script, while the manager keeps the new one.
        QCOMPARE(SettingsRepository(*_db).get("teleprompter_text"), Json("Stored"));
    }

    void shutdown_closes_both_windows()
    {
        auto controller = make_controller();
        controller->start();
        // Both windows are opened after start(), so the shutdown has something to hide. It must
        // also turn the teleprompter switch off, or the toolbar would still claim an open window.
        controller->testing().toolbar()->toggle_timer_enabled();
        controller->testing().toolbar()->toggle_teleprompter_enabled();
        controller->shutdown();
        QVERIFY(!controller->testing().timer_hud()->isVisible());
        QVERIFY(!controller->testing().teleprompter()->isVisible());
        QVERIFY(!controller->testing().toolbar()->teleprompter_enabled());
    }
};

// The windows are real widgets, so this needs the full widget application, not the core one.
QTEST_MAIN(TestAppController)
#include "test_app_controller.moc"
