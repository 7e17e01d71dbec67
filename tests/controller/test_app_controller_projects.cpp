/*
 * Runs the controller's save, open, import, export, autostart, autosave and recovery commands
 * against files in a temporary folder. The file dialog and the tray balloons are replaced by
 * functions that record each call, and message boxes are answered by a timer object while the
 * command is blocked in them. A test sets the dialog's answer, draws through the undo history,
 * calls the command, and then compares the files, the remembered folders, the recorded calls and
 * the annotation count.
 */
#include "controller/app_controller.h"
#include "database/db.h"
#include "drawing/commands.h"
#include "drawing/history.h"
#include "drawing/items.h"
#include "overlay/canvas_scene.h"
#include "overlay/overlay_window.h"
#include "project/autosave.h"
#include "project/project_file.h"
#include "settings/settings_manager.h"
#include "utils/paths.h"
#include "../database/settings_fixture.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QtTest>

namespace {

// What a modal box showed while it was up.
struct BoxSeen {
    QString title;
    QString text;
    bool on_top = false;
    // Tells whether a busy cursor was still set while the box was waiting for an answer.
    bool busy_cursor = false;
    // Stays 0 when no box came up, which is how a test proves that a command was silent.
    int shown = 0;
};

// Answers every modal box that comes up by pressing the button labelled
// `press` (the first button when empty), noting what it showed.
class BoxAnswerer : public QObject {
public:
    // The notes are written through a reference, so the BoxSeen has to be declared before the
    // answerer and outlive it.
    BoxAnswerer(BoxSeen &seen, QString press) : _seen(seen), _press(std::move(press))
    {
        // A modal box blocks the test function but runs its own event loop, and timers still fire
        // in that loop. A look every 5 ms therefore finds the box and answers it from inside.
        startTimer(5);
    }

protected:
    void timerEvent(QTimerEvent *) override
    {
        // The cast gives null both when no modal window is up and when it is some other kind of
        // window, so those are left alone.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Counted on each tick that finds a box. One that has no matching button stays open and is
        // counted again, so a total of 1 also means it was answered at the first look.
        ++_seen.shown;
        _seen.title = box->windowTitle();
        _seen.text = box->text();
        _seen.on_top = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        _seen.busy_cursor = QApplication::overrideCursor() != nullptr;
        for (QAbstractButton *button : box->buttons())
            if (_press.isEmpty() || button->text() == _press) {
                // Pressed after everything is noted, because the click closes the box. Returning
                // at once keeps an empty label from pressing the remaining buttons too.
                button->click();
                return;
            }
    }

private:
    BoxSeen &_seen;
    QString _press;
};

// The arguments of one dialog request, kept in call order so that a test can pick them by index.
struct DialogCall {
    bool save = false;
    QString title;
    QString start;
    QString filter;
};

} // namespace

// QObject has to be the first base class for moc. One object serves all the tests, so the two
// lists below live on from test to test until they are cleared.
class TestAppControllerProjects : public QObject, SettingsFixture {
    Q_OBJECT

    std::vector<DialogCall> _dialogs;
    // Title and message of each tray balloon, in the order they were sent.
    std::vector<std::pair<QString, QString>> _balloons;

    // A controller whose file dialogs answer `answer` with `filter` chosen.
    std::unique_ptr<AppController> make_controller(const QString &answer = {}, const QString &filter = {})
    {
        open_settings();
        auto controller = std::make_unique<AppController>(_settings.get());
        set_answer(*controller, answer, filter);
        // Balloons are collected instead of shown, so tests can compare their exact text and also
        // prove that none was sent.
        controller->testing().set_tray_notifier([this](const QString &title, const QString &message) {
            _balloons.emplace_back(title, message);
        });
        return controller;
    }
    void set_answer(AppController &controller, const QString &answer, const QString &filter = {})
    {
        // Answer and filter are captured by value because the function is kept and called long
        // after these parameters are gone. An empty answer stands for a cancelled dialog.
        controller.testing().set_file_dialog([this, answer, filter](bool save, const QString &title, const QString &start,
                                                          const QString &dialog_filter, QString *selected) {
            _dialogs.push_back({save, title, start, dialog_filter});
            // The pointer for the chosen filter may be null, so it is checked before it is
            // written.
            if (selected)
                *selected = filter;
            return answer;
        });
    }
    QString path(const QString &name) const { return _dir->filePath(name); }
    // Pushed through the history, so one call is one annotation and one undo step. Tests that draw
    // twice pass other corners to keep the shapes apart.
    static void draw_rectangle(AppController &controller, QPointF a = {100, 100}, QPointF b = {200, 160})
    {
        auto rect = std::make_shared<RectangleItem>("#ff0000", 4);
        rect->set_corners(a, b);
        controller.testing().history()->push(std::make_unique<AddItemCommand>(controller.testing().overlay()->scene(), rect));
    }
    // Counts annotations only, so anything else that lies in the scene does not change the number.
    static int annotations(AppController &controller)
    {
        int count = 0;
        for (QGraphicsItem *item : controller.testing().overlay()->scene()->items())
            count += is_annotation_item(item) ? 1 : 0;
        return count;
    }
    QString recovery_path() const { return path("local/Lumidraw/") + RECOVERY_FILE_NAME; }

private slots:
    void init()
    {
        set_up();
        // Cleared for each row because the tests read entries by index and compare the lists as a
        // whole.
        _dialogs.clear();
        _balloons.clear();
    }
    void cleanup()
    {
        tear_down();
    }

    // The last extension is swapped unless it already is the project's, in whatever case:
    // "talk.v2.txt" loses only ".txt" and keeps ".v2".
    void save_forces_the_project_extension_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("txt replaced") << "talk.txt" << "talk.lumlog";
        QTest::newRow("capitals kept") << "talk.LUMLOG" << "talk.LUMLOG";
        QTest::newRow("none added") << "talk" << "talk.lumlog";
        QTest::newRow("only the last replaced") << "talk.v2.txt" << "talk.v2.lumlog";
    }
    void save_forces_the_project_extension()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        auto controller = make_controller(path("other/" + typed));
        draw_rectangle(*controller);
        controller->testing().on_save_project_requested();
        QVERIFY(QFile::exists(path("other/" + written)));
        // Reading the file back proves that it is a real project holding the one rectangle, not
        // just a file with the right name.
        QCOMPARE(load_project(path("other/" + written)).items.size(), 1u);
        QCOMPARE(_dialogs.size(), 1u);
        QVERIFY(_dialogs[0].save);
        QCOMPARE(_dialogs[0].title, QString("Save Project"));
        QCOMPARE(_dialogs[0].filter, QString("Lumidraw Project (*.lumlog)"));
        // No folder is remembered yet, so the dialog starts in the default project folder with a
        // suggested name of eight digits, an underscore and six digits.
        QVERIFY(QRegularExpression(R"(/profile/Documents/Lumidraw Projects/lumidraw_\d{8}_\d{6}\.lumlog$)")
                    .match(_dialogs[0].start).hasMatch());
        QCOMPARE(_balloons, (std::vector<std::pair<QString, QString>>{{"Project saved", path("other/" + written)}}));
        // The next dialog of any project command starts where the save went.
        set_answer(*controller, {});
        // The empty answer cancels both dialogs, but each request is still recorded with its start
        // folder, as entries 1 and 2 after the save.
        controller->testing().on_open_project_requested();
        controller->testing().on_import_project_requested();
        QCOMPARE(_dialogs[1].title, QString("Open Project"));
        QCOMPARE(_dialogs[1].start, path("other"));
        QCOMPARE(_dialogs[2].title, QString("Import Project"));
        QCOMPARE(_dialogs[2].start, path("other"));
    }

    // The chosen filter decides the format, not the typed name. The magic column holds the first
    // bytes expected in the file, so a PDF merely renamed to .png would be caught.
    void export_follows_the_chosen_filter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("magic");
        // The typed ".pdf" loses against the PNG filter: both the name and the contents become
        // PNG.
        QTest::newRow("pdf name, PNG filter") << "PNG Image (*.png)" << "x.pdf" << "x.png" << QByteArray("\x89PNG");
        QTest::newRow("JPG filter, other extension") << "JPG Image (*.jpg)" << "a.b.txt" << "a.b.jpg"
                                                     << QByteArray("\xff\xd8\xff");
        QTest::newRow("PDF filter, no extension") << "PDF Document (*.pdf)" << "doc" << "doc.pdf" << QByteArray("%PDF");
        QTest::newRow("no known filter: PNG") << "" << "y" << "y.png" << QByteArray("\x89PNG");
    }
    void export_follows_the_chosen_filter()
    {
        QFETCH(QString, filter);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(QByteArray, magic);
        auto controller = make_controller(path("out/" + typed), filter);
        draw_rectangle(*controller);
        controller->testing().on_export_requested();
        QFile file(path("out/" + written));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(written));
        QVERIFY(file.read(magic.size()) == magic);
        QCOMPARE(_dialogs[0].title, QString("Export"));
        QCOMPARE(_dialogs[0].filter, QString("PNG Image (*.png);;JPG Image (*.jpg);;PDF Document (*.pdf)"));
        // Unlike the project dialog, the suggested name has no extension here, as that follows
        // from the filter.
        QVERIFY(QRegularExpression(R"(/profile/Pictures/Lumidraw/lumidraw_\d{8}_\d{6}$)").match(_dialogs[0].start).hasMatch());
        // The folder of a finished export is remembered under a key of its own, apart from the
        // project folder.
        QCOMPARE(_settings->get_folder_setting("export_folder", {}), path("out"));
        QCOMPARE(_balloons.back().first, QString("Exported"));
    }

    void cancelled_dialogs_change_nothing()
    {
        auto controller = make_controller({});
        draw_rectangle(*controller);
        BoxSeen seen;
        // No box is expected, but one that did come up would block the test for good. The answerer
        // closes it, and the count then reports it.
        BoxAnswerer answerer(seen, {});
        controller->testing().on_save_project_requested();
        controller->testing().on_open_project_requested();
        controller->testing().on_import_project_requested();
        controller->testing().on_export_requested();
        QCOMPARE(_dialogs.size(), 4u);
        QCOMPARE(seen.shown, 0);
        QVERIFY(_balloons.empty());
        QCOMPARE(_settings->get_setting("project_folder"), _settings->get_setting("project_folder", "unset"));
        // The fallback "unset" comes back, so the cancelled dialogs left no folder behind.
        QCOMPARE(_settings->get_folder_setting("project_folder", "unset"), QString("unset"));
        QCOMPARE(_settings->get_folder_setting("export_folder", "unset"), QString("unset"));
        QCOMPARE(annotations(*controller), 1);
        QCOMPARE(controller->testing().history()->count(), 1);
    }

    // The save and export texts end in a colon because the reason follows and differs by system,
    // so the test compares just the beginning. "{path}" is filled in by the test.
    void failures_show_a_box_above_the_overlay_and_remember_nothing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("save") << "save" << "Save Project Failed" << "Could not save project to {path}: ";
        QTest::newRow("open") << "open" << "Open Project Failed" << "{path} is not a valid Lumidraw project file.";
        QTest::newRow("import") << "import" << "Import Failed" << "{path} is not a valid Lumidraw project file.";
        QTest::newRow("export") << "export" << "Export Failed" << "Could not export image to {path}: ";
    }
    void failures_show_a_box_above_the_overlay_and_remember_nothing()
    {
        QFETCH(QString, command);
        QFETCH(QString, title);
        QFETCH(QString, message);
        {
            // Inside its own block so the file is closed, and its contents written out, before a
            // command reads it. The text is valid JSON but a list, so the open and import rows
            // fail on its form and not on its syntax.
            QFile blocker(path("file"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.write("[1, 2]");
        }
        // Saving and exporting beneath a plain file fail; the file itself is no project.
        const QString target = command == "open" || command == "import" ? path("file") : path("file/sub/name.lumlog");
        // Export swaps the extension for the filter's before it writes, so its message names
        // "name.png" although the dialog answered "name.lumlog".
        const QString written = command == "export" ? path("file/sub/name.png") : target;
        auto controller = make_controller(target, "PNG Image (*.png)");
        draw_rectangle(*controller);
        BoxSeen seen;
        // Needed before the command is called, since the command does not return until its box is
        // answered.
        BoxAnswerer answerer(seen, {});
        if (command == "save")
            controller->testing().on_save_project_requested();
        else if (command == "open")
            controller->testing().on_open_project_requested();
        else if (command == "import")
            controller->testing().on_import_project_requested();
        else
            controller->testing().on_export_requested();
        QCOMPARE(seen.shown, 1);
        QCOMPARE(seen.title, title);
        QVERIFY2(seen.text.startsWith(QString(message).replace("{path}", written)), qPrintable(seen.text));
        // The overlay would cover an ordinary box, and the user could then not reach the button
        // that ends the wait.
        QVERIFY(seen.on_top);
        // The busy cursor has to be gone before the box asks for an answer, and the next check
        // makes sure that none is left behind afterwards.
        QVERIFY(!seen.busy_cursor);
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(_balloons.empty());
        QCOMPARE(_settings->get_folder_setting("project_folder", "unset"), QString("unset"));
        QCOMPARE(_settings->get_folder_setting("export_folder", "unset"), QString("unset"));
        // The failed commands leave the canvas with its one rectangle and the history with its one
        // step.
        QCOMPARE(annotations(*controller), 1);
        QCOMPARE(controller->testing().history()->count(), 1);
    }

    void open_replaces_and_import_adds_one_undoable_step()
    {
        auto source = make_controller(path("p/two.lumlog"));
        draw_rectangle(*source);
        draw_rectangle(*source, {300, 300}, {350, 380});
        source->testing().on_save_project_requested();
        // The first controller is destroyed before the next make_controller() opens the settings
        // again.
        source.reset();

        auto controller = make_controller(path("p/two.lumlog"));
        draw_rectangle(*controller, {10, 10}, {20, 20});
        controller->testing().on_import_project_requested();
        // One rectangle of its own plus two from the file make 3 annotations, but only 2 history
        // steps, because the whole import is a single step. One undo therefore takes both imported
        // shapes away and leaves 1.
        QCOMPARE(annotations(*controller), 3);
        QCOMPARE(controller->testing().history()->count(), 2);
        controller->testing().history()->undo();
        QCOMPARE(annotations(*controller), 1);
        controller->testing().on_open_project_requested();
        // Opening drops the rectangle that was there, so 2 remain and not 3, and the history
        // starts afresh with nothing to undo.
        QCOMPARE(annotations(*controller), 2);
        QVERIFY(!controller->testing().history()->can_undo());
        QCOMPARE(_balloons.back(), std::make_pair(QString("Project opened"), path("p/two.lumlog")));
    }

    void autostart_writes_the_entry_and_stores_only_success()
    {
        // Points the autostart folder into the temporary folder, so the test does not touch the
        // real one of the user running it.
        qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
        const QString entry = path("config/autostart/lumidraw.desktop");
        auto controller = make_controller();
        controller->testing().on_autostart_toggled(true);
        QVERIFY(QFile::exists(entry));
        QCOMPARE(_settings->get_setting("autostart_with_windows"), Json(true));
        controller->testing().on_autostart_toggled(false);
        QVERIFY(!QFile::exists(entry));
        QCOMPARE(_settings->get_setting("autostart_with_windows"), Json(false));

        // A plain file where the autostart folder belongs: the entry cannot be written.
        QFile blocker(path("config/autostart"));
        // The folder has to go first, because a plain file cannot be created under a name that a
        // folder still holds.
        QVERIFY(QDir(path("config/autostart")).removeRecursively());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Failed to update autostart setting\\."));
        controller->testing().on_autostart_toggled(true);
        // The switch was turned on, but the entry could not be written, so the stored value stays
        // at the last state that was really reached.
        QCOMPARE(_settings->get_setting("autostart_with_windows"), Json(false));
        // The variable belongs to the whole process and would otherwise carry over into the tests
        // that follow.
        qunsetenv("XDG_CONFIG_HOME");
    }

    void autosave_writes_the_canvas_and_a_clean_exit_removes_it()
    {
        auto controller = make_controller();
        Autosave *autosave = controller->testing().autosave();
        QVERIFY(autosave->enabled());
        QCOMPARE(autosave->path(), recovery_path());
        draw_rectangle(*controller);
        // A change to the canvas marks the copy as out of date. The test then calls save_now()
        // itself and does not wait for the autosave's own timing.
        QVERIFY(autosave->pending());
        autosave->save_now();
        // The file is looked at only after wait(), so the check cannot come before the write has
        // finished.
        autosave->wait();
        QCOMPARE(load_project(recovery_path()).items.size(), 1u);
        controller->testing().history()->undo(); // an empty canvas leaves no copy
        QVERIFY(autosave->pending());
        autosave->save_now();
        autosave->wait();
        QVERIFY(!QFile::exists(recovery_path()));
        draw_rectangle(*controller);
        autosave->save_now();
        autosave->wait();
        // Makes sure there is a copy to remove, so that its absence after shutdown() means
        // something.
        QVERIFY(QFile::exists(recovery_path()));
        controller->shutdown();
        QVERIFY(!QFile::exists(recovery_path()));
    }

    // Both answers start from the same two rectangles: restoring brings back 2, discarding leaves
    // 0.
    void recovery_copy_is_offered_back_data()
    {
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("expected");
        QTest::newRow("Restore") << "Restore" << 2;
        QTest::newRow("Discard") << "Discard" << 0;
    }
    void recovery_copy_is_offered_back()
    {
        QFETCH(QString, press);
        QFETCH(int, expected);
        {
            // A session that ended without a clean exit.
            auto crashed = make_controller();
            draw_rectangle(*crashed);
            draw_rectangle(*crashed, {300, 300}, {350, 380});
            crashed->testing().autosave()->save_now();
            crashed->testing().autosave()->wait();
            // Set aside while the controller still lives, so that whatever its end does to the
            // recovery file cannot spoil the test.
            QFile::copy(recovery_path(), path("kept.lumlog"));
        }
        // QFile::copy() refuses to overwrite, so success also shows that no recovery file was
        // there any more. The copy has to be back before the next controller is built, which finds
        // autosave held off because of it.
        QVERIFY(QFile::copy(path("kept.lumlog"), recovery_path()));

        auto controller = make_controller();
        QVERIFY(!controller->testing().autosave()->enabled()); // the old copy is not overwritten meanwhile
        BoxSeen seen;
        BoxAnswerer answerer(seen, press);
        // Blocks in the message box until the answerer has pressed the row's button, so everything
        // below sees the finished result.
        controller->testing().offer_recovery();
        QCOMPARE(seen.shown, 1);
        QCOMPARE(seen.title, QString("Restore Annotations"));
        QVERIFY(seen.text.contains("2 annotation(s)"));
        QVERIFY(seen.on_top);
        QCOMPARE(annotations(*controller), expected);
        // Whichever answer was given, the question is settled and autosave may write again.
        QVERIFY(controller->testing().autosave()->enabled());
        if (expected) {
            // Both annotations come back as one step, so a single undo empties the canvas.
            QCOMPARE(controller->testing().history()->count(), 1);
            controller->testing().history()->undo();
            QCOMPARE(annotations(*controller), 0);
        } else {
            // Discarding deletes the copy, so it is not offered again at the next start.
            QVERIFY(!QFile::exists(recovery_path()));
            QCOMPARE(controller->testing().history()->count(), 0);
        }
    }
};

// Runs each private slot as a test, once for each row where a _data slot supplies rows.
QTEST_MAIN(TestAppControllerProjects)
#include "test_app_controller_projects.moc"
