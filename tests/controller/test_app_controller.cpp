#include "controller/app_controller.h"
#include "database/db.h"
#include "database/repository.h"
#include "drawing/history.h"
#include "drawing/items.h"
#include "drawing/tools.h"
#include "overlay/canvas_scene.h"
#include "overlay/overlay_window.h"
#include "settings/settings_manager.h"
#include "toolbar/tool_button.h"
#include "toolbar/toolbar_buttons.h"
#include "toolbar/toolbar_window.h"
#include "utils/paths.h"

#include <QShortcut>
#include <QtTest>

// The controller in-process over a real settings database in a temporary
// folder; the real program under X is driven by test_end_to_end.
class TestAppController : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<Database> _db;
    std::unique_ptr<SettingsManager> _settings;

    std::unique_ptr<AppController> make_controller()
    {
        _settings = std::make_unique<SettingsManager>(*_db, get_settings_defaults_path());
        return std::make_unique<AppController>(_settings.get());
    }

    static QShortcut *shortcut_on(QWidget *widget, const QString &key)
    {
        for (QShortcut *shortcut : widget->findChildren<QShortcut *>())
            if (shortcut->key() == QKeySequence(key))
                return shortcut;
        return nullptr;
    }

private slots:
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        qputenv("LOCALAPPDATA", _dir->filePath("local").toUtf8());
        QDir().mkpath(_dir->filePath("db"));
        _db = std::make_unique<Database>(_dir->filePath("db/lumidraw.db"));
    }
    void cleanup()
    {
        _settings.reset();
        _db.reset();
        _dir.reset();
    }

    void stored_text_tool_is_applied_and_checked()
    {
        PreferencesRepository(*_db).update(PreferencesUpdate().selected_tool(QString("text")));
        auto controller = make_controller();
        QCOMPARE(QString(controller->overlay()->scene->tool()->class_name()), QString("TextTool"));
        QVERIFY(controller->toolbar()->button(ToolId::TEXT)->isChecked());
        QVERIFY(!controller->overlay()->click_through());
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
        for (QWidget *window : {static_cast<QWidget *>(controller->overlay()), static_cast<QWidget *>(controller->toolbar())}) {
            QShortcut *shortcut = shortcut_on(window, key);
            QVERIFY2(shortcut, qPrintable(key));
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
        QSignalSpy selected(controller->toolbar(), &ToolbarWindow::tool_selected);
        emit shortcut_on(controller->toolbar(), key)->activated();
        QCOMPARE(selected.count(), 0); // the toolbar follows without announcing it again
        QCOMPARE(QString(controller->overlay()->scene->tool()->class_name()), tool_class);
        QCOMPARE(_settings->get_selected_tool(), id);
        if (ToolButton *own = controller->toolbar()->button(id))
            QVERIFY(own->isChecked());
        else if (tool_in(SHAPE_TOOLS, id))
            QCOMPARE(controller->toolbar()->shapes_slot()->represented_tool(), id);
        else
            QCOMPARE(controller->toolbar()->tools_slot()->represented_tool(), id);
    }

    void repicked_colour_moves_to_the_front_of_the_recent_list()
    {
        auto controller = make_controller();
        for (const char *color : {"#00ff00", "#0000ff", "#00ff00"})
            emit controller->toolbar()->color_selected(color);
        const QStringList expected = {"#00ff00", "#0000ff"};
        QCOMPARE(_settings->get_recent_colors(), expected);
        QCOMPARE(controller->toolbar()->recent_colors(), expected);
        QCOMPARE(controller->overlay()->scene->color(), QString("#00ff00"));
        QCOMPARE(_settings->get_color(), QString("#00ff00"));
    }

    void clear_on_an_empty_canvas_adds_no_undo_step()
    {
        auto controller = make_controller();
        emit controller->toolbar()->clear_requested();
        QCOMPARE(controller->history->count(), 0);
        QVERIFY(!controller->toolbar()->button(ToolId::UNDO)->isEnabled());

        auto stroke = std::make_shared<StrokeItem>("#ff0000", 4);
        stroke->start({10, 10});
        stroke->extend_to({50, 50});
        controller->overlay()->scene->addItem(stroke);
        emit controller->toolbar()->clear_requested();
        QCOMPARE(controller->history->count(), 1);
        QVERIFY(controller->overlay()->scene->items().isEmpty());
        QVERIFY(controller->toolbar()->button(ToolId::UNDO)->isEnabled());
        emit controller->toolbar()->undo_requested();
        QCOMPARE(controller->overlay()->scene->items().size(), 1);
        QVERIFY(controller->toolbar()->button(ToolId::REDO)->isEnabled());
    }

    void ink_fill_and_screen_mode_reach_overlay_and_settings()
    {
        auto controller = make_controller();
        controller->toolbar()->toggle_ink_visibility();
        QVERIFY(!controller->overlay()->scene->ink_visible());
        QCOMPARE(_settings->get_bool_setting("ink_visible", true), false);
        controller->toolbar()->toggle_fill_enabled();
        QVERIFY(controller->overlay()->scene->fill_enabled());
        QVERIFY(_settings->get_fill_enabled());
        controller->toolbar()->toggle_screen_mode("whiteboard");
        QCOMPARE(controller->overlay()->scene->screen_mode(), QString("whiteboard"));
        controller->toolbar()->toggle_screen_mode("whiteboard");
        QCOMPARE(controller->overlay()->scene->screen_mode(), QString("normal"));
    }

    void pen_size_and_toolbar_move_are_stored()
    {
        auto controller = make_controller();
        emit controller->toolbar()->pen_size_selected(10);
        QCOMPARE(controller->overlay()->scene->pen_size(), 10);
        QCOMPARE(_settings->get_pen_size(), 10);
        emit controller->toolbar()->position_changed(40, 90);
        QCOMPARE(_settings->get_toolbar_position(), QPoint(40, 90));
    }

    void shutdown_twice_is_harmless()
    {
        auto controller = make_controller();
        controller->start();
        QVERIFY(controller->toolbar()->isVisible());
        controller->shutdown();
        controller->shutdown();
        QVERIFY(!controller->toolbar()->isVisible());
        QVERIFY(!controller->overlay()->isVisible());
    }
};

QTEST_MAIN(TestAppController)
#include "test_app_controller.moc"
