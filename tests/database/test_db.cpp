/*
 * Drives Database against real SQLite files: the schema it creates, commit and rollback around
 * cursor() blocks, the text of its errors, and the shared instance. The tests work inside one
 * temporary folder, and init() removes the main file there, so a test starts without it. Outcomes
 * are read back through scalar() and table_info(), each in a cursor block of its own, or by
 * comparing the raw bytes of the file. Where a test needs a connection gone or file modes changed,
 * nested scopes and declaration order decide when that happens.
 */
#include "database/db.h"

#include "read_only_file.h"
#include "utils/exceptions.h"

#include <QtTest>

#include "db_test_support.h"

#include <stdexcept>

namespace {

// One row per column as SQLite reports it: name|type|notnull|default|pk.
QStringList table_info(Database &db, const QString &table)
{
    QStringList columns;
    db.cursor([&](DatabaseCursor &cur) {
        QSqlQuery q = cur.execute(QStringLiteral("PRAGMA table_info(%1)").arg(table));
        while (q.next())
            columns << QStringLiteral("%1|%2|%3|%4|%5")
                           .arg(q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                                q.value(4).toString(), q.value(5).toString());
    });
    return columns;
}

QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// QTest runs the private slots on this one object, with init() before each test, so _dir lasts for
// all of them and only the file at db_path() is cleared in between.
class TestDb : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;
    QString db_path() const { return _dir.filePath("lumidraw.db"); }

private slots:
    void init()
    {
        QVERIFY(_dir.isValid());
        QFile::remove(db_path());
    }

    void fresh_file_has_the_schema_and_no_rows()
    {
        Database db(db_path());
        QVERIFY(QFileInfo::exists(db_path()));
        QCOMPARE(table_info(db, "settings"), QStringList({
                                                 "key|TEXT|0||1",
                                                 "value|TEXT|1||0",
                                                 "updated_at|TEXT|1|datetime('now')|0",
                                             }));
        QCOMPARE(table_info(db, "preferences"), QStringList({
                                                    "id|INTEGER|0||1",
                                                    "toolbar_x|INTEGER|0||0",
                                                    "toolbar_y|INTEGER|0||0",
                                                    "selected_tool|TEXT|0||0",
                                                    "color|TEXT|0||0",
                                                    "pen_size|INTEGER|0||0",
                                                    "updated_at|TEXT|1|datetime('now')|0",
                                                }));
        QCOMPARE(scalar(db, "SELECT count(*) FROM settings").toInt(), 0);
        QCOMPARE(scalar(db, "SELECT count(*) FROM preferences").toInt(), 0);
        // Both settings belong to a connection, not to the file, so they are read through db
        // itself. The timeout is in milliseconds: 5000 waits up to five seconds for a lock.
        QCOMPARE(scalar(db, "PRAGMA busy_timeout").toInt(), 5000);
        QCOMPARE(scalar(db, "PRAGMA foreign_keys").toInt(), 1);
    }

    void defaults_fill_updated_at_with_utc_now()
    {
        Database db(db_path());
        db.cursor([](DatabaseCursor &cur) { cur.execute("INSERT INTO settings (key, value) VALUES ('k', '1')"); });
        const QString stamp = scalar(db, "SELECT updated_at FROM settings WHERE key = 'k'").toString();
        QDateTime parsed = QDateTime::fromString(stamp, "yyyy-MM-dd HH:mm:ss");
        QVERIFY2(parsed.isValid(), qPrintable(stamp));
        // The stamp carries no zone, so fromString() takes it as local time. This relabels the
        // same clock reading as UTC; without it a machine at UTC+2 would be 7200 seconds off and
        // miss the 60-second limit.
        parsed.setTimeZone(QTimeZone::utc());
        QVERIFY(qAbs(parsed.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    }

    void preferences_hold_only_row_one()
    {
        Database db(db_path());
        db.cursor([](DatabaseCursor &cur) { cur.execute("INSERT INTO preferences (id, color) VALUES (1, '#ffffff')"); });
        try {
            db.cursor([](DatabaseCursor &cur) { cur.execute("INSERT INTO preferences (id, color) VALUES (2, '#000000')"); });
            QFAIL("a second preferences row was accepted");
        } catch (const DatabaseError &error) {
            // Id 2 is not taken, so a primary key clash cannot explain the refusal; the text check
            // makes sure that the CHECK constraint did it.
            QVERIFY2(QString(error.what()).contains("CHECK constraint failed"), error.what());
        }
        QCOMPARE(scalar(db, "SELECT count(*) FROM preferences").toInt(), 1);
    }

    void reopening_keeps_tables_and_rows()
    {
        {
            Database db(db_path());
            db.cursor([](DatabaseCursor &cur) {
                cur.execute("INSERT INTO settings (key, value) VALUES ('kept', '\"yes\"')");
                cur.execute("INSERT INTO preferences (id, pen_size) VALUES (1, 8)");
            });
        }
        // The first connection is gone by now, so the values below come from the file, and opening
        // it a second time must leave existing tables as they are. The quotes around yes are part
        // of the stored text.
        Database again(db_path());
        QCOMPARE(scalar(again, "SELECT value FROM settings WHERE key = 'kept'").toString(), QString("\"yes\""));
        QCOMPARE(scalar(again, "SELECT pen_size FROM preferences WHERE id = 1").toInt(), 8);
    }

    void cursor_commits_a_completed_block()
    {
        Database db(db_path());
        // db stays open during the check below, so the rows must be committed when the block ends,
        // not when the connection closes.
        db.cursor([](DatabaseCursor &cur) {
            cur.execute("INSERT INTO settings (key, value) VALUES (?, ?)", {"a", "1"});
            cur.execute("INSERT INTO settings (key, value) VALUES (?, ?)", {"b", "2"});
        });
        Database other(db_path()); // a second connection sees only committed rows
        QCOMPARE(scalar(other, "SELECT count(*) FROM settings").toInt(), 2);
    }

    void cursor_rolls_back_on_engine_error_with_its_message()
    {
        Database db(db_path());
        try {
            db.cursor([](DatabaseCursor &cur) {
                cur.execute("INSERT INTO settings (key, value) VALUES ('a', '1')");
                // This fails after the insert has succeeded, so the count of 0 below shows the
                // whole block undone, not just the failing statement.
                cur.execute("SELECT * FROM no_such_table");
            });
            QFAIL("no error raised");
        } catch (const DatabaseError &error) {
            QCOMPARE(QString(error.what()), QString("no such table: no_such_table"));
        }
        QCOMPARE(scalar(db, "SELECT count(*) FROM settings").toInt(), 0);
    }

    void cursor_rolls_back_and_passes_other_errors_unchanged()
    {
        Database db(db_path());
        QVERIFY_THROWS_EXCEPTION(std::logic_error, db.cursor([](DatabaseCursor &cur) {
            cur.execute("INSERT INTO settings (key, value) VALUES ('a', '1')");
            throw std::logic_error("caller fault");
        }));
        QCOMPARE(scalar(db, "SELECT count(*) FROM settings").toInt(), 0);
        // The connection is usable after the rollback.
        db.cursor([](DatabaseCursor &cur) { cur.execute("INSERT INTO settings (key, value) VALUES ('a', '1')"); });
        QCOMPARE(scalar(db, "SELECT count(*) FROM settings").toInt(), 1);
    }

    void closed_database_refuses_statements()
    {
        Database db(db_path());
        db.close();
        db.close();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.cursor([](DatabaseCursor &cur) { cur.execute("SELECT 1"); }));
    }

    void file_that_is_not_a_database_is_refused_and_left_alone()
    {
        // 33 bytes times 200 makes 6600. The content matters, because SQLite takes a zero-length
        // file for a new, empty database.
        const QByteArray garbage = QByteArray("This is a text file, not SQLite.\n").repeated(200);
        {
            QFile file(db_path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(garbage);
        }
        try {
            Database db(db_path());
            QFAIL("a text file was opened as a database");
        } catch (const DatabaseError &error) {
            // SQLite does not read the file on opening it, so the fault shows up only at the first
            // statements, under the schema prefix instead of the open one.
            QCOMPARE(QString(error.what()), QString("Could not initialize database schema: file is not a database"));
        }
        QCOMPARE(read_file(db_path()), garbage);
    }

    void unopenable_path_names_the_path()
    {
        const QString path = _dir.filePath("missing-folder/lumidraw.db");
        try {
            Database db(path);
            QFAIL("a database was opened in a missing folder");
        } catch (const DatabaseError &error) {
            const QString text = error.what();
            QVERIFY2(text.startsWith("Could not open database at " + path + ": "), error.what());
            QVERIFY(text.size() > QString("Could not open database at " + path + ": ").size());
        }
        // SQLite creates a missing file but not a missing folder, and the constructor must not
        // make one either.
        QVERIFY(!QFileInfo::exists(_dir.filePath("missing-folder")));
    }

    void read_only_database_reads_but_refuses_writes()
    {
        {
            Database db(db_path());
            db.cursor([](DatabaseCursor &cur) { cur.execute("INSERT INTO settings (key, value) VALUES ('k', '1')"); });
        }
        const QByteArray before = read_file(db_path());
        ReadOnlyFile read_only(db_path());
        QVERIFY(read_only.effective());
        // Opened while the guard is active, so the constructor must cope with a file it cannot
        // write. Declared after read_only, db is destroyed first, before the modes are restored.
        Database db(db_path());
        QCOMPARE(scalar(db, "SELECT value FROM settings WHERE key = 'k'").toString(), QString("1"));
        try {
            db.cursor([](DatabaseCursor &cur) { cur.execute("UPDATE settings SET value = '2' WHERE key = 'k'"); });
            QFAIL("a write to a read-only database succeeded");
        } catch (const DatabaseError &error) {
            QCOMPARE(QString(error.what()), QString("attempt to write a readonly database"));
        }
        QCOMPARE(scalar(db, "SELECT value FROM settings WHERE key = 'k'").toString(), QString("1"));
        QCOMPARE(read_file(db_path()), before);
    }

    void read_only_fresh_folder_cannot_create_the_file()
    {
        ReadOnlyFile read_only(db_path()); // the file does not exist; its folder becomes read-only
        // The braces are needed: with parentheses the statement would declare a function named
        // db_path and open nothing.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, Database{db_path()});
        QVERIFY(!QFileInfo::exists(db_path()));
    }

    void get_database_is_one_lazily_created_instance()
    {
        // Has to be set before the first get_database() call, which settles the path. Nothing in
        // this test creates local/Lumidraw, so that call must do it.
        qputenv("LOCALAPPDATA", _dir.filePath("local").toUtf8());
        Database &first = get_database();
        QCOMPARE(first.path(), _dir.filePath("local/Lumidraw/lumidraw.db"));
        QVERIFY(QFileInfo::exists(first.path()));
        QCOMPARE(&get_database(), &first);
    }
};

QTEST_GUILESS_MAIN(TestDb)
#include "test_db.moc"
