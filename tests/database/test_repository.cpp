/*
 * Checks how SettingsRepository and PreferencesRepository turn values into rows and back, and what
 * they do when rows or tables are damaged. Tests build repositories over a database that init()
 * has just recreated, then inspect the raw rows with scalar() or alter them with run(). A get()
 * that fails logs and falls back to a default, while get_all() and writes raise DatabaseError when
 * the table is gone. QTest::ignoreMessage() comes ahead of each read expected to log, and the test
 * fails if the message never arrives.
 */
#include "database/repository.h"

#include "read_only_file.h"
#include "utils/exceptions.h"

#include <QtTest>

#include "db_test_support.h"

#include <memory>

Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(Preferences)

namespace {

// Changes rows behind a repository's back; each call is a cursor block of its own, so the change
// is committed on return.
void run(Database &db, const QString &sql, const QVariantList &bindings = {})
{
    db.cursor([&](DatabaseCursor &cur) { cur.execute(sql, bindings); });
}

const char *text(const Json &value)
{
    static thread_local std::string buffer;
    // dump() returns a temporary, so the text is kept in a buffer that outlives the call; the next
    // call on the same thread overwrites it.
    buffer = value.dump();
    return buffer.c_str();
}

} // namespace

class TestRepository : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;
    std::unique_ptr<Database> _db;
    QString db_path() const { return _dir.filePath("lumidraw.db"); }

private slots:
    void init()
    {
        QVERIFY(_dir.isValid());
        // The connection is dropped before its file is removed: Windows refuses to delete an open
        // file, and elsewhere an old connection would go on using the deleted one.
        _db.reset();
        QFile::remove(db_path());
        _db = std::make_unique<Database>(db_path());
    }
    void cleanup() { _db.reset(); }

    void settings_round_trip_data()
    {
        QTest::addColumn<Json>("value");
        QTest::addColumn<QString>("stored_text");
        QTest::newRow("recent colours list") << Json::array({"#ff0000"}) << R"(["#ff0000"])";
        QTest::newRow("boolean") << Json(true) << "true";
        QTest::newRow("string") << Json("x") << R"("x")";
        QTest::newRow("null") << Json(nullptr) << "null";
        QTest::newRow("integer") << Json(-42) << "-42";
        QTest::newRow("real") << Json(0.25) << "0.25";
        // Here undo comes before clear_screen, so a map with sorted keys would not match the text,
        // which also has a space after each comma and colon.
        QTest::newRow("map keeps member order")
            << Json::parse(R"({"undo": "<ctrl>+z", "clear_screen": "<ctrl>+<alt>+c"})")
            << R"({"undo": "<ctrl>+z", "clear_screen": "<ctrl>+<alt>+c"})";
        QTest::newRow("non-ASCII escaped") << Json("Grüße ✓") << R"("Gr\u00fc\u00dfe \u2713")";
    }
    void settings_round_trip()
    {
        QFETCH(Json, value);
        QFETCH(QString, stored_text);
        SettingsRepository repo(*_db);
        repo.set("k", value);
        // No row stores the word fallback, so a read that misses cannot pass, not even for the
        // null row.
        const Json back = repo.get("k", "fallback");
        QVERIFY2(back == value, text(back));
        // Compared as well, so that -42 must come back as an integer even where equality would
        // accept a real -42.0.
        QCOMPARE(back.type(), value.type());
        QCOMPARE(scalar(*_db, "SELECT value FROM settings WHERE key = 'k'").toString(), stored_text);
    }

    void settings_missing_key_gives_the_default()
    {
        SettingsRepository repo(*_db);
        // Without a default, a missing key reads the same as a stored null.
        QCOMPARE(repo.get("absent"), Json(nullptr));
        QCOMPARE(repo.get("absent", 7), Json(7));
        QVERIFY(repo.get_all().empty());
    }

    void settings_set_replaces_in_place_and_refreshes_updated_at()
    {
        SettingsRepository repo(*_db);
        repo.set("k", 1);
        // Stamps count whole seconds, so two quick writes could share one; an old stamp makes the
        // change visible. The format runs from year down to second, so comparing the strings
        // compares the times.
        run(*_db, "UPDATE settings SET updated_at = '2000-01-01 00:00:00'");
        repo.set("k", 2);
        QCOMPARE(repo.get("k"), Json(2));
        QCOMPARE(scalar(*_db, "SELECT count(*) FROM settings").toInt(), 1);
        QVERIFY(scalar(*_db, "SELECT updated_at FROM settings").toString() > QString("2000-01-01 00:00:00"));
    }

    void hand_edited_invalid_json_reads_as_default_and_row_stays()
    {
        SettingsRepository repo(*_db);
        repo.set("good", "kept");
        repo.set("bad", true);
        run(*_db, "UPDATE settings SET value = '{not json' WHERE key = 'bad'");

        QTest::ignoreMessage(QtWarningMsg, "Corrupt value for setting 'bad'; returning default.");
        QCOMPARE(repo.get("bad", "default"), Json("default"));

        QTest::ignoreMessage(QtWarningMsg, "Skipping corrupt setting 'bad'.");
        // get() answers a corrupt key with the default, whereas get_all() leaves the key out, so
        // only the entry named good remains. Neither repairs the row.
        const std::map<QString, Json> all = repo.get_all();
        QCOMPARE(all.size(), std::size_t(1));
        QCOMPARE(all.at("good"), Json("kept"));
        QCOMPARE(scalar(*_db, "SELECT value FROM settings WHERE key = 'bad'").toString(), QString("{not json"));
    }

    void settings_read_failure_gives_default_but_writes_raise()
    {
        SettingsRepository repo(*_db);
        repo.set("k", 1);
        run(*_db, "DROP TABLE settings");
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression("^Failed to read setting 'k'; returning default\\.\\nDatabaseError: "
                                                "no such table: settings"));
        QCOMPARE(repo.get("k", "fallback"), Json("fallback"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, repo.get_all());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, repo.set("k", 2));
    }

    void preferences_start_all_null()
    {
        PreferencesRepository repo(*_db);
        QCOMPARE(repo.get(), Preferences{});
    }

    void preferences_partial_updates_data()
    {
        QTest::addColumn<Preferences>("before");
        QTest::addColumn<Preferences>("expected");
        // Each row applies the same update: toolbar_x = 100, toolbar_y = 200.
        QTest::newRow("first update creates row 1 with the rest null")
            << Preferences{} << Preferences{100, 200, std::nullopt, std::nullopt, std::nullopt};
        QTest::newRow("tool, colour and size survive a toolbar move")
            << Preferences{1, 2, "pen", "#00ff00", 8} << Preferences{100, 200, "pen", "#00ff00", 8};
        QTest::newRow("position replaced where only x was stored")
            << Preferences{5, std::nullopt, std::nullopt, "#000000", std::nullopt}
            << Preferences{100, 200, std::nullopt, "#000000", std::nullopt};
    }
    void preferences_partial_updates()
    {
        QFETCH(Preferences, before);
        QFETCH(Preferences, expected);
        PreferencesRepository repo(*_db);
        // An all-null start means no row yet, so the update() under test has to create row 1
        // itself. Otherwise this names every field, and those without a value are stored as null.
        if (before != Preferences{})
            repo.update(PreferencesUpdate()
                            .toolbar_x(before.toolbar_x)
                            .toolbar_y(before.toolbar_y)
                            .selected_tool(before.selected_tool)
                            .color(before.color)
                            .pen_size(before.pen_size));
        QCOMPARE(repo.get(), before);
        repo.update(PreferencesUpdate().toolbar_x(100).toolbar_y(200));
        QCOMPARE(repo.get(), expected);
        QCOMPARE(scalar(*_db, "SELECT count(*) FROM preferences").toInt(), 1);
        QCOMPARE(scalar(*_db, "SELECT id FROM preferences").toInt(), 1);
    }

    void preferences_field_named_with_null_becomes_null()
    {
        PreferencesRepository repo(*_db);
        repo.update(PreferencesUpdate().color("#0000ff").pen_size(6));
        // Naming a field with nullopt stores null, while a field left out, here pen_size, keeps
        // its value of 6.
        repo.update(PreferencesUpdate().color(std::nullopt));
        // The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        QCOMPARE(repo.get(), (Preferences{std::nullopt, std::nullopt, std::nullopt, std::nullopt, 6}));
    }

    void preferences_update_refreshes_updated_at()
    {
        PreferencesRepository repo(*_db);
        repo.update(PreferencesUpdate().pen_size(6));
        run(*_db, "UPDATE preferences SET updated_at = '2000-01-01 00:00:00'");
        repo.update(PreferencesUpdate().pen_size(8));
        QVERIFY(scalar(*_db, "SELECT updated_at FROM preferences").toString() > QString("2000-01-01 00:00:00"));
    }

    void preferences_empty_update_runs_no_statement()
    {
        PreferencesRepository repo(*_db);
        run(*_db, "DROP TABLE preferences"); // any statement would now fail
        repo.update(PreferencesUpdate());
        // Proves that the table is really gone, so the empty update above passed only because it
        // ran nothing.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, repo.update(PreferencesUpdate().pen_size(2)));
    }

    void preferences_read_failure_gives_all_null()
    {
        PreferencesRepository repo(*_db);
        repo.update(PreferencesUpdate().pen_size(6));
        run(*_db, "DROP TABLE preferences");
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Failed to read preferences; returning defaults\\.\\n"));
        QCOMPARE(repo.get(), Preferences{});
    }

    void preferences_hand_edited_integer_column_reads_as_null_and_is_never_written_back()
    {
        PreferencesRepository repo(*_db);
        repo.update(PreferencesUpdate().toolbar_x(10).pen_size(6));
        // SQLite keeps text that is no number as it is even in an INTEGER column, so 'big' is
        // really stored. Only that field reads as null; toolbar_x still gives 10.
        run(*_db, "UPDATE preferences SET pen_size = 'big'");
        QTest::ignoreMessage(QtWarningMsg, "Ignoring unreadable preferences pen_size 'big'.");
        QCOMPARE(repo.get(), (Preferences{10, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
        // An update names its columns only: what could not be read is not
        // turned into a stored null.
        repo.update(PreferencesUpdate().toolbar_x(20).color("#00ff00"));
        QCOMPARE(scalar(*_db, "SELECT pen_size FROM preferences").toString(), QString("big"));
        QCOMPARE(scalar(*_db, "SELECT toolbar_x FROM preferences").toInt(), 20);
    }

    void read_only_database_reads_and_raises_on_writes()
    {
        {
            SettingsRepository settings(*_db);
            PreferencesRepository prefs(*_db);
            settings.set("k", "v");
            prefs.update(PreferencesUpdate().color("#ffffff"));
        }
        // The writable connection goes before the guard takes effect, so the accesses below run on
        // one opened read-only.
        _db.reset();
        ReadOnlyFile read_only(db_path());
        QVERIFY(read_only.effective());
        Database db(db_path());
        SettingsRepository settings(db);
        PreferencesRepository prefs(db);
        QCOMPARE(settings.get("k"), Json("v"));
        QCOMPARE(settings.get_all().size(), std::size_t(1));
        QCOMPARE(prefs.get().color, std::optional<QString>("#ffffff"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, settings.set("k", "w"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, prefs.update(PreferencesUpdate().color("#000000")));
        QCOMPARE(settings.get("k"), Json("v"));
        QCOMPARE(prefs.get().color, std::optional<QString>("#ffffff"));
    }
};

namespace QTest {
// The result must be a heap copy, since QTest releases it with delete[].
template <>
char *toString(const Json &value)
{
    return qstrdup(value.dump().c_str());
}
} // namespace QTest

QTEST_GUILESS_MAIN(TestRepository)
#include "test_repository.moc"
