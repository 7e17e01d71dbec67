/*
 * Runs the settings manager against a real SQLite file that is recreated for every test and data
 * row. A manager loads the tables and adds missing template keys while it is being built, so
 * stored values have to be planted before that. Later changes are readable from the manager at
 * once but reach the file through a delayed writer, which is why tests call flush() before they
 * look at the tables through the repositories. Warnings are announced just before the call that
 * must raise them. The last tests start the built program as a separate process.
 */
#include "settings/settings_manager.h"

#include "../database/read_only_file.h"
#include "settings_test_support.h"
#include "utils/exceptions.h"

#include <QtTest>

#include "../database/db_test_support.h"

#include <memory>

// Test data columns and QFETCH carry values as QVariant, which needs Json to be a known metatype.
Q_DECLARE_METATYPE(Json)

namespace {

// SQLite gives plain inserts rising rowids, so sorting by rowid shows the order of seeding, where
// the index on the key would give alphabetical order.
QStringList stored_keys_in_insertion_order(Database &db)
{
    QStringList keys;
    db.cursor([&](DatabaseCursor &cur) {
        QSqlQuery q = cur.execute("SELECT key FROM settings ORDER BY rowid");
        while (q.next())
            keys << q.value(0).toString();
    });
    return keys;
}

// Creates or empties the file, but not its folder. A short write counts as failure.
bool write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that can't be opened and an empty one both give an empty array, so callers can poll a log
// that doesn't exist yet.
QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives the keys in the object's own iteration order. Comparing two such lists checks the order,
// and a mismatch is reported by its index.
QStringList keys_of(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

} // namespace

// The folder is declared before the database, so on destruction the database closes before its
// files are removed.
class TestSettingsManager : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;
    std::unique_ptr<Database> _db;

    QString db_path() const { return _dir.filePath("lumidraw.db"); }
    QString template_path() const { return _dir.filePath("defaults.json"); }

    // Rewrites the template on each call, so a second manager over the same database can meet a
    // different one. Returns null if the template can't be written; callers check for that before
    // use. The timing is passed on to the writer for tests that depend on when it commits.
    std::unique_ptr<SettingsManager> manager_with(const QByteArray &template_text, SettingsWriter::Timing timing = {})
    {
        if (!write_file(template_path(), template_text))
            return nullptr;
        return std::make_unique<SettingsManager>(*_db, template_path(), timing);
    }

private slots:
    // Runs before every test function and every data row. The database is closed before its file
    // is deleted, then opened anew, so each run begins without stored settings.
    void init()
    {
        QVERIFY(_dir.isValid());
        _db.reset();
        QFile::remove(db_path());
        QFile::remove(template_path());
        // One template test puts a folder at this path, which QFile::remove doesn't delete.
        QDir(template_path()).removeRecursively();
        _db = std::make_unique<Database>(db_path());
    }
    // Runs after the test function has returned, when its local managers are already gone, so the
    // database closes last.
    void cleanup() { _db.reset(); }

    void installed_template_holds_every_key_with_its_default_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Json>("expected");
        Json hotkeys = Json::object();
        // Filled in the order of DEFAULT_HOTKEYS, because the test compares key order as well as
        // content.
        for (const auto &[action, binding] : DEFAULT_HOTKEYS)
            hotkeys[action] = binding;
        QTest::newRow("hotkeys are DEFAULT_HOTKEYS in order") << "hotkeys" << hotkeys;
        QTest::newRow("ink_visible") << "ink_visible" << Json(true);
        QTest::newRow("fill_enabled") << "fill_enabled" << Json(DEFAULT_FILL_ENABLED);
        QTest::newRow("click_highlight_enabled") << "click_highlight_enabled" << Json(DEFAULT_CLICK_HIGHLIGHT_ENABLED);
        QTest::newRow("teleprompter_text") << "teleprompter_text" << Json("");
        QTest::newRow("recent_colors") << "recent_colors" << Json::array();
        QTest::newRow("autostart_with_windows") << "autostart_with_windows" << Json(false);
        QTest::newRow("screenshot_format") << "screenshot_format" << Json(DEFAULT_SCREENSHOT_FORMAT);
        for (const char *folder : {"screenshot_folder", "recording_folder", "project_folder", "export_folder"})
            QTest::newRow(folder) << folder << Json("");
    }
    void installed_template_holds_every_key_with_its_default()
    {
        QFETCH(QString, key);
        QFETCH(Json, expected);
        // Reads the installed file itself rather than a manager, so a key that is missing from the
        // template can't be hidden by a getter's default.
        const Json defaults = Json::parse(read_file(get_settings_defaults_path()).toStdString());
        QVERIFY(defaults.contains(key.toStdString()));
        const Json &actual = defaults.at(key.toStdString());
        QCOMPARE(actual, expected);
        // Only the hotkeys row holds an object; for it, the order of the keys has to match too.
        if (expected.is_object())
            QCOMPARE(keys_of(actual), keys_of(expected));
    }

    // The expected values are mostly written out as literals instead of taken from the constants,
    // so a changed default shows up here. Everything is read from one manager over an empty
    // database.
    void first_start_stores_the_template_in_order_and_defaults_apply()
    {
        SettingsManager settings(*_db, get_settings_defaults_path());
        const Json defaults = Json::parse(read_file(get_settings_defaults_path()).toStdString());
        QCOMPARE(stored_keys_in_insertion_order(*_db), keys_of(defaults));
        QCOMPARE(settings.get_toolbar_position(), QPoint(20, 80));
        QCOMPARE(settings.get_selected_tool(), ToolId::CURSOR);
        QCOMPARE(settings.get_color(), QString("#ff0000"));
        QCOMPARE(settings.get_pen_size(), 4);
        QCOMPARE(settings.get_fill_enabled(), false);
        QCOMPARE(settings.get_click_highlight_enabled(), false);
        QCOMPARE(settings.get_recent_colors(), QStringList());
        QCOMPARE(settings.get_teleprompter_text(), QString());
        const HotkeyBindings hotkeys = settings.get_hotkeys();
        // The sizes are compared first; a mismatch leaves the function, so the loop below can't
        // index past the end of either list.
        QCOMPARE(hotkeys.size(), DEFAULT_HOTKEYS.size());
        for (std::size_t i = 0; i < hotkeys.size(); ++i) {
            QCOMPARE(hotkeys[i].first, QString(DEFAULT_HOTKEYS[i].first));
            QCOMPARE(hotkeys[i].second, QString(DEFAULT_HOTKEYS[i].second));
        }
        // Reading defaults must not store them: the preferences table stays empty until something
        // is set.
        QCOMPARE(scalar(*_db, "SELECT count(*) FROM preferences").toInt(), 0);
    }

    // The second template changes a, keeps b and c and adds d. The result has a still 1, b as the
    // user left it, c back to [3] because its stored text was broken, and d newly added. With the
    // user's own key that makes five rows.
    void seeding_adds_only_new_keys_and_repairs_corrupt_ones()
    {
        auto first = manager_with("{\"a\": 1, \"b\": \"two\", \"c\": [3]}");
        QVERIFY(first);
        first->set_setting("b", "changed by the user");
        first->set_setting("own", true);
        // There is no flush here, so the test relies on destruction storing the two pending
        // changes. It also has to come before the raw update, so that no later write can replace
        // the broken text.
        first.reset();
        _db->cursor([](DatabaseCursor &cur) { cur.execute("UPDATE settings SET value = '[3,' WHERE key = 'c'"); });

        // The warning comes while the second manager loads, so it is announced before
        // construction. An announced message that never arrives fails the test.
        QTest::ignoreMessage(QtWarningMsg, "Skipping corrupt setting 'c'.");
        auto second = manager_with("{\"a\": 100, \"b\": \"two\", \"c\": [3], \"d\": {\"new\": null}}");
        QVERIFY(second);
        QCOMPARE(second->get_setting("a"), Json(1));
        QCOMPARE(second->get_setting("b"), Json("changed by the user"));
        QCOMPARE(second->get_setting("c"), Json::array({3}));
        QCOMPARE(second->get_setting("d"), Json::parse("{\"new\": null}"));
        QCOMPARE(second->get_setting("own"), Json(true));
        QCOMPARE(scalar(*_db, "SELECT count(*) FROM settings").toInt(), 5);
    }

    // The content column matters only to rows of kind "file". The other two rows leave the path
    // empty or put a folder there.
    void template_that_cannot_be_loaded_raises_settings_error_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing") << "missing" << QByteArray();
        QTest::newRow("a folder in its place") << "folder" << QByteArray();
        QTest::newRow("empty file") << "file" << QByteArray("");
        QTest::newRow("invalid JSON") << "file" << QByteArray("{\"hotkeys\": {");
        // The bytes FF and FE occur in no valid UTF-8 text, while the JSON around them is well
        // formed.
        QTest::newRow("invalid UTF-8") << "file" << QByteArray("{\"teleprompter_text\": \"\xff\xfe\"}");
        QTest::newRow("an array") << "file" << QByteArray("[{\"ink_visible\": true}]");
        QTest::newRow("a string") << "file" << QByteArray("\"defaults\"");
        QTest::newRow("null") << "file" << QByteArray("null");
        // The brackets all match, so nesting depth is the only thing wrong. The row expects an
        // ordinary SettingsError, where a parser that recursed without limit could exhaust the
        // stack.
        QTest::newRow("nested 100000 levels deep")
            << "file" << QByteArray("{\"hotkeys\": ") + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    }
    void template_that_cannot_be_loaded_raises_settings_error()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        // "missing" matches neither branch, and init() has already removed the template, so
        // nothing is there to open.
        if (kind == "folder")
            QVERIFY(QDir().mkpath(template_path()));
        else if (kind == "file")
            QVERIFY(write_file(template_path(), content));
        const QString prefix = "Could not load default settings template from " + template_path() + ": ";
        try {
            SettingsManager settings(*_db, template_path());
            // QFAIL records the failure and returns; it throws nothing that the handler below
            // could take for the expected error.
            QFAIL("the template was accepted");
        } catch (const SettingsError &error) {
            const QString message = error.what();
            // The prefix names the file, and the size check then demands some reason after it. The
            // reason's wording differs from row to row and isn't compared.
            QVERIFY2(message.startsWith(prefix), error.what());
            QVERIFY2(message.size() > prefix.size(), error.what());
        }
        // A rejected template must leave the table empty, with no part of it seeded.
        QCOMPARE(scalar(*_db, "SELECT count(*) FROM settings").toInt(), 0);
    }

    // Separates no stored value from an empty one; both give the cursor without a warning. Names
    // are matched with their case, so "Pen" is unknown. "undo" is returned as it is, although it
    // is an action and not a drawing tool.
    void selected_tool_falls_back_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<ToolId>("expected");
        QTest::addColumn<bool>("warns");
        QTest::newRow("nothing stored") << std::optional<QString>() << ToolId::CURSOR << false;
        QTest::newRow("empty") << std::optional<QString>("") << ToolId::CURSOR << false;
        QTest::newRow("capitalised") << std::optional<QString>("Pen") << ToolId::CURSOR << true;
        QTest::newRow("an action is still a ToolId") << std::optional<QString>("undo") << ToolId::UNDO << false;
        QTest::newRow("pen") << std::optional<QString>("pen") << ToolId::PEN << false;
        QTest::newRow("laser_pointer") << std::optional<QString>("laser_pointer") << ToolId::LASER_POINTER << false;
    }
    void selected_tool_falls_back()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(ToolId, expected);
        QFETCH(bool, warns);
        PreferencesRepository(*_db).update(PreferencesUpdate().selected_tool(stored));
        auto settings = manager_with("{}");
        QVERIFY(settings);
        // The warning is announced after the manager exists, so it must come from the getter and
        // not from loading. Only a row with a stored value sets warns, which is what makes
        // dereferencing the optional valid.
        if (warns)
            QTest::ignoreMessage(QtWarningMsg, qPrintable("Unknown persisted tool '" + *stored + "'; falling back to default."));
        QCOMPARE(settings->get_selected_tool(), expected);
        // Nothing was set, so this flush must succeed without writing the fallback over the stored
        // name.
        QVERIFY(settings->flush());
        QCOMPARE(PreferencesRepository(*_db).get().selected_tool, stored); // the bad value stays until the next set
        settings->set_selected_tool(ToolId::LASER_POINTER);
        QVERIFY(settings->flush());
        QCOMPARE(PreferencesRepository(*_db).get().selected_tool, std::optional<QString>("laser_pointer"));
        QCOMPARE(settings->get_selected_tool(), ToolId::LASER_POINTER);
    }

    // Each Preferences value lists x, y, tool, colour and size in that order. The sizes 1 and 12
    // are the accepted edges: 13 and -3 fall back to 4 with a warning.
    void colour_size_and_position_fall_back_data()
    {
        QTest::addColumn<Preferences>("stored");
        QTest::addColumn<QString>("color");
        QTest::addColumn<int>("pen_size");
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<QStringList>("warnings");
        const auto none = std::nullopt;
        const int huge = std::numeric_limits<int>::max();
        QTest::newRow("nothing stored") << Preferences{} << "#ff0000" << 4 << QPoint(20, 80) << QStringList();
        // An empty colour and size 0 count as not chosen, so they fall back silently, unlike a
        // negative size.
        QTest::newRow("empty colour, size 0")
            << Preferences{none, none, none, "", 0} << "#ff0000" << 4 << QPoint(20, 80) << QStringList();
        // The two coordinates fall back separately: a stored x of 300 is joined with the default y
        // of 80.
        QTest::newRow("only x stored")
            << Preferences{300, none, none, none, none} << "#ff0000" << 4 << QPoint(300, 80) << QStringList();
        QTest::newRow("only y stored")
            << Preferences{none, 7, none, none, none} << "#ff0000" << 4 << QPoint(20, 7) << QStringList();
        // Negative coordinates within range are valid positions and are kept. The colour also
        // keeps its capital letters.
        QTest::newRow("values kept as stored")
            << Preferences{-1920, 0, none, "#00FF00", 12} << "#00FF00" << 12 << QPoint(-1920, 0) << QStringList();
        QTest::newRow("smallest size kept") << Preferences{none, none, none, "#000000", 1} << "#000000" << 1
                                            << QPoint(20, 80) << QStringList();
        QTest::newRow("largest int size falls back")
            << Preferences{none, none, none, none, huge} << "#ff0000" << 4 << QPoint(20, 80)
            << QStringList{"Persisted pen size 2147483647 is out of range; falling back to default."};
        QTest::newRow("negative size falls back")
            << Preferences{none, none, none, none, -3} << "#ff0000" << 4 << QPoint(20, 80)
            << QStringList{"Persisted pen size -3 is out of range; falling back to default."};
        QTest::newRow("size above the largest offered falls back")
            << Preferences{none, none, none, none, 13} << "#ff0000" << 4 << QPoint(20, 80)
            << QStringList{"Persisted pen size 13 is out of range; falling back to default."};
        QTest::newRow("short colour falls back")
            << Preferences{none, none, none, "#zzz", none} << "#ff0000" << 4 << QPoint(20, 80)
            << QStringList{"Invalid persisted colour '#zzz'; falling back to default."};
        QTest::newRow("colour name falls back")
            << Preferences{none, none, none, "red", none} << "#ff0000" << 4 << QPoint(20, 80)
            << QStringList{"Invalid persisted colour 'red'; falling back to default."};
        // Each coordinate is out of range by itself, so there are two warnings, one for x and one
        // for y.
        QTest::newRow("far-off coordinates fall back on their own")
            << Preferences{huge, -5000000, none, none, none} << "#ff0000" << 4 << QPoint(20, 80)
            << QStringList{"Persisted toolbar x 2147483647 is out of range; falling back to default.",
                           "Persisted toolbar y -5000000 is out of range; falling back to default."};
    }
    void colour_size_and_position_fall_back()
    {
        QFETCH(Preferences, stored);
        QFETCH(QString, color);
        QFETCH(int, pen_size);
        QFETCH(QPoint, position);
        QFETCH(QStringList, warnings);
        // The tool is left out because no row sets one. Fields without a value are passed on as
        // empty optionals.
        PreferencesRepository(*_db).update(PreferencesUpdate()
                                               .toolbar_x(stored.toolbar_x)
                                               .toolbar_y(stored.toolbar_y)
                                               .color(stored.color)
                                               .pen_size(stored.pen_size));
        auto settings = manager_with("{}");
        QVERIFY(settings);
        // Announced after construction, so the warnings have to come from the three getters. Each
        // getter is called once, matching one announced message per bad value.
        for (const QString &warning : warnings)
            QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        QCOMPARE(settings->get_color(), color);
        QCOMPARE(settings->get_pen_size(), pen_size);
        QCOMPARE(settings->get_toolbar_position(), position);
    }

    // The first round fills all five fields. The second sets only size and position, so a write
    // that replaced the row with just the changed fields would lose "pen" and "#0000ff".
    void preference_setters_touch_only_their_fields()
    {
        auto settings = manager_with("{}");
        QVERIFY(settings);
        settings->set_selected_tool(ToolId::PEN);
        settings->set_color("#0000ff");
        settings->set_pen_size(10);
        settings->set_toolbar_position(640, 360);
        QVERIFY(settings->flush());
        QCOMPARE(PreferencesRepository(*_db).get(), (Preferences{640, 360, "pen", "#0000ff", 10}));
        settings->set_pen_size(2);
        settings->set_toolbar_position(1, 2);
        QVERIFY(settings->flush());
        QCOMPARE(PreferencesRepository(*_db).get(), (Preferences{1, 2, "pen", "#0000ff", 2}));
    }

    // Values are kept as JSON text and parsed in the test. Zeros, null and empty strings or
    // containers are false. Anything else is true whatever it holds, so the text "false" and the
    // array [false] both read as true.
    void boolean_getters_read_the_truth_of_the_stored_value_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("null") << QByteArray("null") << false;
        QTest::newRow("zero") << QByteArray("0") << false;
        QTest::newRow("real zero") << QByteArray("0.0") << false;
        QTest::newRow("empty string") << QByteArray("\"\"") << false;
        QTest::newRow("empty array") << QByteArray("[]") << false;
        QTest::newRow("empty object") << QByteArray("{}") << false;
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("one") << QByteArray("1") << true;
        QTest::newRow("negative") << QByteArray("-3") << true;
        QTest::newRow("fraction") << QByteArray("0.5") << true;
        QTest::newRow("the text false") << QByteArray("\"false\"") << true;
        QTest::newRow("the text 0") << QByteArray("\"0\"") << true;
        QTest::newRow("array of false") << QByteArray("[false]") << true;
        QTest::newRow("object") << QByteArray("{\"on\": false}") << true;
    }
    void boolean_getters_read_the_truth_of_the_stored_value()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, expected);
        auto settings = manager_with("{}");
        QVERIFY(settings);
        const Json value = Json::parse(stored.toStdString());
        for (const char *key : {"fill_enabled", "click_highlight_enabled", "ink_visible"})
            settings->set_setting(key, value);
        QCOMPARE(settings->get_fill_enabled(), expected);
        QCOMPARE(settings->get_click_highlight_enabled(), expected);
        // The fallback is the opposite of the expected result, so a getter that returned its
        // fallback instead of the stored value would fail.
        QCOMPARE(settings->get_bool_setting("ink_visible", !expected), expected);
    }

    // The empty template supplies no value, so both a missing key and a broken row end at the
    // getter's own default. In between, setting both flags to true shows that a stored value
    // overrides the default.
    void boolean_getters_fall_back_when_missing_or_corrupt()
    {
        auto settings = manager_with("{}");
        QVERIFY(settings);
        QCOMPARE(settings->get_fill_enabled(), DEFAULT_FILL_ENABLED);
        QCOMPARE(settings->get_click_highlight_enabled(), DEFAULT_CLICK_HIGHLIGHT_ENABLED);
        QCOMPARE(settings->get_bool_setting("ink_visible", true), true);
        settings->set_fill_enabled(true);
        settings->set_click_highlight_enabled(true);
        QCOMPARE(settings->get_fill_enabled(), true);
        QCOMPARE(settings->get_click_highlight_enabled(), true);
        QCOMPARE(settings->get_setting("fill_enabled"), Json(true));
        QVERIFY(settings->flush());
        settings.reset();
        // "tru" isn't valid JSON. The manager is destroyed first and built again afterwards,
        // because the rows are read during construction and the old one would go on answering
        // true.
        _db->cursor([](DatabaseCursor &cur) { cur.execute("UPDATE settings SET value = 'tru' WHERE key = 'fill_enabled'"); });
        QTest::ignoreMessage(QtWarningMsg, "Skipping corrupt setting 'fill_enabled'.");
        settings = manager_with("{}");
        QVERIFY(settings);
        QCOMPARE(settings->get_fill_enabled(), DEFAULT_FILL_ENABLED);
    }

    // The new colour goes to the front, entries equal to it apart from letter case are removed,
    // and the list is cut to eight. The caller's spelling wins over the stored one.
    void recording_a_recent_colour_data()
    {
        QTest::addColumn<QByteArray>("stored"); // JSON text, empty for none
        QTest::addColumn<QString>("color");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("nothing stored") << QByteArray() << "#123456" << QStringList{"#123456"};
        QTest::newRow("duplicate in other case moves to the front")
            << QByteArray("[\"#00FF00\", \"#ff0000\"]") << "#00ff00" << QStringList{"#00ff00", "#ff0000"};
        QTest::newRow("caller's letter case is kept")
            << QByteArray("[\"#ff0000\"]") << "#ABCDEF" << QStringList{"#ABCDEF", "#ff0000"};
        QTest::newRow("every duplicate goes")
            << QByteArray("[\"#0000ff\", \"#ff0000\", \"#0000FF\"]") << "#0000ff" << QStringList{"#0000ff", "#ff0000"};
        QTest::newRow("ninth colour drops the oldest")
            << QByteArray("[\"#000008\", \"#000007\", \"#000006\", \"#000005\", \"#000004\", \"#000003\", \"#000002\", \"#000001\"]")
            << "#000009"
            << QStringList{"#000009", "#000008", "#000007", "#000006", "#000005", "#000004", "#000003", "#000002"};
        // Ten entries are stored with #000002 second. It moves to the front, leaving nine others,
        // of which the first seven stay: #000001 and #000003 to #000008.
        QTest::newRow("a hand-made overlong list is cut to eight")
            << QByteArray("[\"#000001\", \"#000002\", \"#000003\", \"#000004\", \"#000005\", \"#000006\", "
                          "\"#000007\", \"#000008\", \"#000009\", \"#000010\"]")
            << "#000002"
            << QStringList{"#000002", "#000001", "#000003", "#000004", "#000005", "#000006", "#000007", "#000008"};
        QTest::newRow("a stored string reads as empty") << QByteArray("\"#ff0000\"") << "#00ff00" << QStringList{"#00ff00"};
        QTest::newRow("a stored object reads as empty") << QByteArray("{\"0\": \"#ff0000\"}") << "#00ff00" << QStringList{"#00ff00"};
        // Only the strings survive: 5 and null are dropped, and the remaining colour follows the
        // new one.
        QTest::newRow("non-string entries are left out")
            << QByteArray("[\"#ff0000\", 5, null]") << "#00ff00" << QStringList{"#00ff00", "#ff0000"};
    }
    void recording_a_recent_colour()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, color);
        QFETCH(QStringList, expected);
        auto settings = manager_with("{}");
        QVERIFY(settings);
        // Empty text means no stored list at all, which is different from storing an empty array.
        if (!stored.isEmpty())
            settings->set_setting("recent_colors", Json::parse(stored.toStdString()));
        // The same list is checked three times: as returned, as read back from the manager and,
        // after the flush, as stored in the table.
        QCOMPARE(settings->record_recent_color(color), expected);
        QCOMPARE(settings->get_recent_colors(), expected);
        QVERIFY(settings->flush());
        Json stored_list = Json::array();
        for (const QString &entry : expected)
            stored_list.push_back(json_from(entry));
        QCOMPARE(SettingsRepository(*_db).get("recent_colors"), stored_list);
    }

    // Plants oversized and malformed values directly in the tables, bypassing the manager's
    // setters, to check what loading and the getters do with them.
    void stored_values_are_checked_when_read_back()
    {
        SettingsRepository repo(*_db);
        Json many = Json::array();
        // Counting in green with a carry into blue keeps all 3000 colours distinct: entry 2 is
        // #000200 and entry 256 is #000001.
        for (int i = 0; i < 3000; ++i)
            many.push_back(QColor::fromRgb(0, i % 256, i / 256).name().toStdString());
        many[1] = "#zzz";
        repo.set("recent_colors", many);
        // Well formed but 100000 levels deep, so it is the depth that makes loading treat this row
        // as corrupt.
        const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
        _db->cursor([&](DatabaseCursor &cur) {
            cur.execute("INSERT INTO settings (key, value) VALUES ('teleprompter_text', ?)", {QString::fromLatin1(deep)});
        });
        QTest::ignoreMessage(QtWarningMsg, "Skipping corrupt setting 'teleprompter_text'.");
        auto settings = manager_with("{\"teleprompter_text\": \"script\"}");
        QVERIFY(settings);
        QCOMPARE(settings->get_teleprompter_text(), QString("script")); // the template's value replaces it
        QTest::ignoreMessage(QtWarningMsg, "Ignoring invalid recent colour '#zzz'.");
        QTest::ignoreMessage(QtWarningMsg, "Stored recent colours hold 3000 entries; keeping the first 8.");
        const QStringList colors = settings->get_recent_colors();
        // The bad entry 1 doesn't use up one of the eight places. Entries 0 and 2 come first, so
        // the second colour is #000200, not #000100.
        QCOMPARE(colors.size(), RECENT_COLORS_MAX);
        QCOMPARE(colors.first(), QString("#000000"));
        QCOMPARE(colors.at(1), QString("#000200"));
    }

    // A missing key, a plain string and an object must each read as an empty list. None of them
    // raises an error, even where a colour is inside.
    void recent_colours_that_are_not_a_list_read_as_empty()
    {
        auto settings = manager_with("{}");
        QVERIFY(settings);
        QCOMPARE(settings->get_recent_colors(), QStringList());
        settings->set_setting("recent_colors", "#ff0000");
        QCOMPARE(settings->get_recent_colors(), QStringList());
        settings->set_setting("recent_colors", Json::object({{"a", "#ff0000"}}));
        QCOMPARE(settings->get_recent_colors(), QStringList());
    }

    // Values that aren't strings are shown as their JSON text. The list has a space after the
    // comma, so the text isn't the most compact form.
    void teleprompter_text_data()
    {
        QTest::addColumn<Json>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text with non-ASCII") << json_from(QStringLiteral("Grüße,\n\"world\" \U0001F44B"))
                                             << QStringLiteral("Grüße,\n\"world\" \U0001F44B");
        QTest::newRow("number as its text") << Json(5) << "5";
        QTest::newRow("list as its text") << Json::array({"a", 1}) << "[\"a\", 1]";
        QTest::newRow("null as its text") << Json(nullptr) << "null";
    }
    void teleprompter_text()
    {
        QFETCH(Json, stored);
        QFETCH(QString, expected);
        auto settings = manager_with("{}");
        QVERIFY(settings);
        QCOMPARE(settings->get_teleprompter_text(), QString());
        settings->set_setting("teleprompter_text", stored);
        QCOMPARE(settings->get_teleprompter_text(), expected);
        // Writing the text back turns the stored value into a JSON string: the number 5 becomes
        // "5" and null becomes "null", with the same text read before and after.
        settings->set_teleprompter_text(expected);
        QCOMPARE(settings->get_teleprompter_text(), expected);
        QCOMPARE(settings->get_setting("teleprompter_text"), json_from(expected));
    }

    // An empty warning column means that none is expected. A missing key gives no hotkeys at all;
    // the getter doesn't step in with DEFAULT_HOTKEYS.
    void hotkeys_data()
    {
        QTest::addColumn<QByteArray>("stored"); // JSON text, empty for none
        QTest::addColumn<QStringList>("expected"); // action=binding
        QTest::addColumn<QString>("warning");
        QTest::newRow("missing from database and template") << QByteArray() << QStringList() << "";
        QTest::newRow("stored order is kept")
            << QByteArray("{\"screenshot\": \"<ctrl>+<alt>+s\", \"undo\": \"<ctrl>+z\"}")
            << QStringList{"screenshot=<ctrl>+<alt>+s", "undo=<ctrl>+z"} << "";
        QTest::newRow("not an object") << QByteArray("[\"<ctrl>+z\"]") << QStringList()
                                       << "Setting 'hotkeys' is not an object; no global hotkeys.";
        // One bad binding costs only itself: undo is dropped with a warning and redo stays.
        QTest::newRow("non-string binding skipped")
            << QByteArray("{\"undo\": 5, \"redo\": \"<ctrl>+y\"}") << QStringList{"redo=<ctrl>+y"}
            << "Ignoring hotkey 'undo': its binding is not a string.";
    }
    void hotkeys()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, expected);
        QFETCH(QString, warning);
        auto settings = manager_with("{}");
        QVERIFY(settings);
        if (!stored.isEmpty())
            settings->set_setting("hotkeys", Json::parse(stored.toStdString()));
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        // Joining action and binding into one string lets a single list comparison check the pairs
        // and their order.
        QStringList actual;
        for (const auto &[action, binding] : settings->get_hotkeys())
            actual << action + "=" + binding;
        QCOMPARE(actual, expected);
    }

    // The four keys cover an empty string, a real path, a number and a key absent from the
    // template. Only the real path is used; the others give the caller's fallback.
    void folder_settings_treat_empty_as_missing()
    {
        auto settings = manager_with("{\"screenshot_folder\": \"\", \"recording_folder\": \"/data/rec\", \"export_folder\": 3}");
        QVERIFY(settings);
        QCOMPARE(settings->get_folder_setting("screenshot_folder", "/fallback"), QString("/fallback"));
        QCOMPARE(settings->get_folder_setting("recording_folder", "/fallback"), QString("/data/rec"));
        QCOMPARE(settings->get_folder_setting("export_folder", "/fallback"), QString("/fallback"));
        QCOMPARE(settings->get_folder_setting("project_folder", "/fallback"), QString("/fallback"));
    }

    // The cause is a fragment of the message SQLite gives for that condition, so the test can tell
    // that the intended failure happened and not some other one.
    void failed_write_keeps_the_choice_and_the_next_write_stores_it_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("cause");
        QTest::newRow("read-only file and folder") << "read-only" << "readonly database";
        QTest::newRow("another process holds an exclusive lock") << "locked" << "database is locked";
        QTest::newRow("settings table without a primary key") << "no-key" << "ON CONFLICT clause does not match";
        QTest::newRow("corrupt index page") << "corrupt-index" << "malformed";
        QTest::newRow("disk full") << "disk-full" << "full";
    }
    // Runs in four steps: store a known state, make writing fail, change three things and see the
    // flush fail, then lift the condition and change one more thing. That last flush must store
    // everything, including the changes that failed before.
    void failed_write_keeps_the_choice_and_the_next_write_stores_it()
    {
        QFETCH(QString, condition);
        QFETCH(QString, cause);
        std::unique_ptr<SmallFileSystem> small;
        QString path = db_path();
        // A full disk needs its own small file system, so the database moves there. Where mounting
        // isn't permitted, the row is skipped.
        if (condition == "disk-full") {
            small = std::make_unique<SmallFileSystem>(_dir.filePath("small"));
            if (!small->mounted())
                QSKIP(qPrintable("cannot mount a 64 KiB tmpfs here (needs root): " + small->error()));
            _db.reset();
            path = _dir.filePath("small/lumidraw.db");
            _db = std::make_unique<Database>(path);
        }
        PreferencesRepository(*_db).update(PreferencesUpdate().toolbar_x(300).toolbar_y(100).selected_tool("pen")
                                               .color("#00ff00").pen_size(8));
        SettingsRepository(*_db).set("recent_colors", Json::array({"#111111"}));
        // The table says true and the template false, so a write that put template values over
        // stored ones would be seen at the end.
        SettingsRepository(*_db).set("fill_enabled", true);
        if (!write_file(template_path(), "{\"fill_enabled\": false}"))
            QFAIL("no template");

        std::unique_ptr<ReadOnlyFile> read_only;
        std::unique_ptr<SqliteShell> holder;
        qint64 index_offset = 0;
        QByteArray index_page;
        if (condition == "corrupt-index") {
            // The automatic index behind the primary key on key is found by its name, and its root
            // page gives the place to damage.
            const int page = scalar(*_db, "SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_autoindex_settings_1'").toInt();
            const int page_size = scalar(*_db, "PRAGMA page_size").toInt();
            // The database is closed while its file is edited directly and opened again
            // afterwards, so no page cached by the old connection can hide the damage.
            _db.reset();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // SQLite numbers pages from 1, so with 4096-byte pages, page 3 would begin at byte
            // 8192. The old bytes are kept for the repair.
            index_offset = qint64(page - 1) * page_size;
            QVERIFY(file.seek(index_offset));
            index_page = file.read(page_size);
            QVERIFY(file.seek(index_offset));
            file.write(QByteArray(page_size, '\x5a'));
            file.close();
            _db = std::make_unique<Database>(path);
        }
        // Built after the index is damaged but before the other conditions begin, so that loading
        // succeeds in every row. Seeding has nothing to add, because fill_enabled is already
        // stored.
        auto settings = std::make_unique<SettingsManager>(*_db, template_path());
        if (condition == "read-only") {
            // The test's database is closed before the file becomes read-only. The manager must go
            // on answering and reporting the failed write although the Database it was built on is
            // gone.
            _db.reset();
            read_only = std::make_unique<ReadOnlyFile>(path);
            QVERIFY(read_only->effective());
        } else if (condition == "locked") {
            holder = std::make_unique<SqliteShell>(path);
            // The lock is held by another process, as a second program would hold it. run()
            // returns only after the tool has answered, so the lock is in place before the first
            // change.
            QVERIFY2(holder->run("BEGIN EXCLUSIVE;"), "sqlite3 could not take the lock");
        } else if (condition == "no-key") {
            // Rebuilds the table with the same columns in the same order, which SELECT * needs,
            // but without a unique key. An upsert that names key as its conflict target then has
            // no constraint to match, and SQLite refuses the statement.
            _db->cursor([](DatabaseCursor &cur) {
                cur.execute("ALTER TABLE settings RENAME TO old_settings");
                cur.execute("CREATE TABLE settings (key TEXT, value TEXT NOT NULL, updated_at TEXT NOT NULL)");
                cur.execute("INSERT INTO settings SELECT * FROM old_settings");
                cur.execute("DROP TABLE old_settings");
            });
        } else if (condition == "disk-full") {
            // Fills up in blocks and then byte by byte, so not even a small write finds room.
            small->fill();
        }

        {
            // The block limits how long the message handler is installed; leaving it puts the
            // previous handler back before the recovery part.
            WriterRecords records;
            settings->set_selected_tool(ToolId::HIGHLIGHTER);
            settings->set_color("#0000ff");
            settings->record_recent_color("#0000ff");
            QVERIFY(!settings->flush());
            const QStringList failures = records.take();
            // Three changes but one record: they are written together, so they also fail together.
            QCOMPARE(failures.size(), 1);
            QVERIFY2(failures.first().startsWith("Could not save settings; the next change tries again.\nDatabaseError: "),
                     qPrintable(failures.first()));
            QVERIFY2(failures.first().contains(cause), qPrintable(failures.first()));
        }
        // What the user chose stays chosen.
        QCOMPARE(settings->get_selected_tool(), ToolId::HIGHLIGHTER);
        QCOMPARE(settings->get_color(), QString("#0000ff"));
        // Comes from memory, since the table still holds only the older colour at this point.
        QCOMPARE(settings->get_recent_colors(), (QStringList{"#0000ff", "#111111"}));

        // The condition passes; the next change stores the whole current state.
        read_only.reset();
        // The shell's destructor rolls back and waits for the process to end, so the lock is
        // released before the next write.
        holder.reset();
        if (small)
            small->empty();
        if (condition == "corrupt-index") { // the page comes back from a backup
            // Closed again for the same reason as when the damage was done. The file object goes
            // out of scope before the database is reopened below.
            _db.reset();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(index_offset));
            file.write(index_page);
        }
        // The read-only and corrupt-index rows arrive here without an open database; the others
        // still have theirs.
        if (!_db)
            _db = std::make_unique<Database>(path);
        if (condition == "no-key") {
            _db->cursor([](DatabaseCursor &cur) {
                // Puts the primary key back by copying the rows into a new table, because SQLite
                // can't add one to an existing table.
                cur.execute("CREATE TABLE mended (key TEXT PRIMARY KEY, value TEXT NOT NULL, "
                            "updated_at TEXT NOT NULL DEFAULT (datetime('now')))");
                cur.execute("INSERT INTO mended SELECT * FROM settings");
                cur.execute("DROP TABLE settings");
                cur.execute("ALTER TABLE mended RENAME TO settings");
            });
        }
        // Only the size changes here. The tool, colour and recent list from the failed attempt
        // must be stored by the same flush, while the position 300, 100 is still that of the
        // starting state.
        settings->set_pen_size(10);
        QVERIFY(settings->flush());
        QCOMPARE(PreferencesRepository(*_db).get(), (Preferences{300, 100, "highlighter", "#0000ff", 10}));
        QCOMPARE(SettingsRepository(*_db).get("recent_colors"), Json::array({"#0000ff", "#111111"}));
        QCOMPARE(SettingsRepository(*_db).get("fill_enabled"), Json(true)); // never written, never changed
        // Both are closed before the function returns, because the small file system is unmounted
        // when the local that owns it is destroyed.
        settings.reset();
        _db.reset();
    }

    void a_burst_of_changes_is_one_write()
    {
        // With both delays at an hour, no timer can fire during the test, so the flush is the only
        // thing that writes.
        auto written = manager_with("{}", SettingsWriter::Timing{std::chrono::hours(1), std::chrono::hours(1)});
        QVERIFY(written);
        // A spin box arrow held down: every step picks a colour.
        for (int blue = 0; blue < 30; ++blue) {
            const QString color = QColor(0, 0, blue).name();
            written->set_color(color);
            written->record_recent_color(color);
            written->set_pen_size(2 + blue % 2);
        }
        // 90 calls so far and still no commit; the flush below must turn them into exactly one.
        QCOMPARE(written->writer().writes_committed(), 0);
        QVERIFY(written->flush());
        QCOMPARE(written->writer().writes_committed(), 1);
        // The last step has blue = 29, which is 1d in hex, and size 2 + 29 % 2 = 3. The 30
        // distinct colours leave the newest eight in the list.
        QCOMPARE(PreferencesRepository(*_db).get().color, std::optional<QString>("#00001d"));
        QCOMPARE(PreferencesRepository(*_db).get().pen_size, std::optional<int>(3));
        QCOMPARE(SettingsRepository(*_db).get("recent_colors").size(), std::size_t(RECENT_COLORS_MAX));
    }

    void changes_are_written_when_they_pause_and_at_the_latest_after_the_maximum_delay()
    {
        using namespace std::chrono_literals;
        // The first delay counts from the latest change, the second limits the total wait. At 20
        // ms and one hour, only the pause can cause this write.
        auto quiet = manager_with("{}", SettingsWriter::Timing{20ms, 1h});
        QVERIFY(quiet);
        quiet->set_pen_size(6);
        QTRY_COMPARE(quiet->writer().writes_committed(), 1);
        QCOMPARE(PreferencesRepository(*_db).get().pen_size, std::optional<int>(6));
        // The first manager is gone before the second starts on the same tables.
        quiet.reset();

        // Typing without a pause still gets stored on the way.
        auto typing = manager_with("{}", SettingsWriter::Timing{1h, 50ms});
        QVERIFY(typing);
        QElapsedTimer clock;
        clock.start();
        QString text;
        // Now the pause delay is an hour, so only the 50 ms limit can bring a commit while the
        // text grows about every 5 ms. The clock ends the loop after 5 seconds if no commit comes,
        // and the comparison below then fails.
        while (typing->writer().writes_committed() == 0 && clock.elapsed() < 5000) {
            text += QLatin1Char('a');
            typing->set_teleprompter_text(text);
            QTest::qWait(5);
        }
        QCOMPARE(typing->writer().writes_committed(), 1);
        // How much text had been typed at the commit depends on timing, so only its type is
        // checked.
        QVERIFY(SettingsRepository(*_db).get("teleprompter_text").is_string());
    }

    // The first template is stored while the file is writable. The second adds b, which seeding
    // has to insert, and that insert must fail the construction.
    void read_only_database_with_a_new_template_key_fails_construction()
    {
        {
            auto settings = manager_with("{\"a\": 1}");
            QVERIFY(settings);
        }
        QVERIFY(write_file(template_path(), "{\"a\": 1, \"b\": 2}"));
        _db.reset();
        // Declared before the database below, so the database closes first and the file's
        // protection is lifted after it.
        ReadOnlyFile read_only(db_path());
        QVERIFY(read_only.effective());
        // Opening a read-only file must still work; the failure is expected from seeding alone.
        Database db(db_path());
        try {
            SettingsManager settings(db, template_path());
            QFAIL("seeding a read-only database succeeded");
        } catch (const DatabaseError &error) {
            // The database's own error comes through with SQLite's exact text. It isn't wrapped in
            // a SettingsError as a bad template is.
            QCOMPARE(QString(error.what()), QString("attempt to write a readonly database"));
        }
    }

    void get_settings_manager_is_one_instance_over_the_per_user_database()
    {
        // Set before the first call, since later calls return the same object. The variable stays
        // set in this process, and the child processes of the next tests inherit it unless they
        // change it.
        qputenv("LOCALAPPDATA", _dir.filePath("local").toUtf8());
        SettingsManager &first = get_settings_manager();
        QCOMPARE(&get_settings_manager(), &first);
        first.set_pen_size(8);
        QVERIFY(first.flush());
        // A separate connection to the expected path finds the value, which shows where the shared
        // instance keeps its file.
        Database direct(_dir.filePath("local/Lumidraw/lumidraw.db"));
        QCOMPARE(PreferencesRepository(direct).get().pen_size, std::optional<int>(8));
    }

    // For the two display rows the text is the whole error output; for the missing home it is a
    // fragment to be found in the log.
    void start_up_without_a_display_or_a_home_fails_with_a_clear_message_data()
    {
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no DISPLAY") << "no-display" << "Lumidraw could not start: no display could be opened.\n";
        QTest::newRow("DISPLAY names no server") << "dead-display" << "Lumidraw could not start: no display could be opened.\n";
        QTest::newRow("no HOME and no LOCALAPPDATA") << "no-home" << "no usable home folder";
    }
    void start_up_without_a_display_or_a_home_fails_with_a_clear_message()
    {
        QFETCH(QString, breakage);
        QFETCH(QString, expected);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LOCALAPPDATA", _dir.filePath("launch"));
        // Forces the platform plugin that needs an X display, so that DISPLAY decides whether the
        // start succeeds.
        env.insert("QT_QPA_PLATFORM", "xcb");
        if (breakage == "no-display")
            env.remove("DISPLAY");
        if (breakage == "dead-display")
            env.insert("DISPLAY", ":249");
        if (breakage == "no-home") {
            // Works without a display, so the start gets far enough to meet the missing home
            // folder.
            env.insert("QT_QPA_PLATFORM", "offscreen");
            env.remove("HOME");
            // Needed because the shared-instance test has set it in this process, and the
            // environment here is a copy of that.
            env.remove("LOCALAPPDATA");
        }
        program.setProcessEnvironment(env);
        program.start(QCoreApplication::applicationDirPath() + "/lumidraw", {});
        QVERIFY(program.waitForStarted());
        if (breakage == "no-home") {
            // The failure box waits for the user; the log says why.
            QByteArray console;
            // Each read empties the pipe, so the polled expression collects the output as it goes.
            // Otherwise, text split over two reads could be missed.
            QTRY_VERIFY_WITH_TIMEOUT((console += program.readAllStandardError()).contains("Fatal error during Lumidraw startup."), 20000);
            program.kill();
            program.waitForFinished();
            // Picks up what was written between the last poll and the end of the process.
            console += program.readAllStandardError();
            QVERIFY2(console.contains(expected.toUtf8()), console.constData());
            // ... with the stack it was raised from: the program installs its unwinder.
            static const QRegularExpression raised_at(QStringLiteral("Error: [^\n]*no usable home folder[^\n]*\n  at "));
            // The line after the error message must begin with an indented "at", so a message
            // without stack frames fails.
            QVERIFY2(raised_at.match(QString::fromUtf8(console)).hasMatch(), console.constData());
            // With an empty home path, the data folder's name would land directly under the root,
            // so the test makes sure none was created there.
            QVERIFY(!QFileInfo::exists("/.lumidraw"));
            return;
        }
        // Without a display, the program has to end by itself with code 1 and not hang or crash.
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        // Compares the complete error output, so any additional line fails the test.
        QCOMPARE(QString::fromUtf8(program.readAllStandardError()), expected);
    }

    // Starts the real program offscreen and waits for the log to report seeding, then stops it and
    // checks the database it left behind.
    void launching_creates_and_seeds_the_database()
    {
        const QString local = _dir.filePath("launch");
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LOCALAPPDATA", local);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.start(QCoreApplication::applicationDirPath() + "/lumidraw", {});
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
        const QString log = local + "/Lumidraw/logs/lumidraw.log";
        // read_file gives an empty array until the log exists, so polling can begin right after
        // the start.
        QTRY_VERIFY_WITH_TIMEOUT(read_file(log).contains("Settings defaults seeded"), 30000);
        QCOMPARE(program.state(), QProcess::Running); // in its event loop
        // Killing gives the program no chance to save on exit, so the rows checked below must have
        // been committed during start-up.
        program.kill();
        program.waitForFinished();
        QVERIFY(read_file(log).contains("Starting Lumidraw v1.8.3"));

        Database db(local + "/Lumidraw/lumidraw.db");
        const Json defaults = Json::parse(read_file(get_settings_defaults_path()).toStdString());
        QCOMPARE(stored_keys_in_insertion_order(db), keys_of(defaults));
        // Starting up by itself must not store any preference.
        QCOMPARE(scalar(db, "SELECT count(*) FROM preferences").toInt(), 0);
    }

};

namespace QTest {
// QCOMPARE prints both values through this when they differ. The test library releases the result
// with delete[], so it has to come from qstrdup.
template <>
char *toString(const Json &value)
{
    return qstrdup(value.dump().c_str());
}
// Passing through std::string gives qstrdup a terminated buffer, and the temporary lives until the
// copy is made.
template <>
char *toString(const ToolId &tool)
{
    return qstrdup(std::string(to_string(tool)).c_str());
}
} // namespace QTest

// A core application is enough: it provides the event loop, child processes and the program
// folder, and needs no display.
QTEST_GUILESS_MAIN(TestSettingsManager)
#include "test_settings_manager.moc"
