/*
 * Tests where the application keeps its data, logs, recordings, screenshots and installed files,
 * and which of those folders are created on request. The path functions are steered through HOME,
 * LOCALAPPDATA and USERPROFILE, which the tests point into one temporary folder. Environment
 * variables belong to the process and outlast a test, so init restores HOME before each row, and a
 * test that depends on one of the other two has to set or unset it itself.
 */
#include "utils/paths.h"

#include <QtTest>

#include <filesystem>

class TestPaths : public QObject {
    Q_OBJECT
    QTemporaryDir _home;

    // Tells an unset variable from one that is set but empty; value is ignored when set is false.
    static void set_env(const char *name, const QString &value, bool set)
    {
        if (set)
            qputenv(name, value.toUtf8());
        else
            qunsetenv(name);
    }

private slots:
    void init()
    {
        // Qt Test calls init before every row. HOME has to be put back because the tests of a
        // refused home change it. The folder itself lasts for the whole run, so folders made by
        // earlier rows are still there.
        QVERIFY(_home.isValid());
        qputenv("HOME", _home.path().toUtf8());
    }

    void app_data_dir_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("expected_relative_to_home");
        QTest::newRow("unset falls back to home") << false << "" << ".lumidraw";
        QTest::newRow("empty falls back to home") << true << "" << ".lumidraw";
        QTest::newRow("set uses LOCALAPPDATA") << true << "local" << "local/Lumidraw";
    }
    void app_data_dir()
    {
        QFETCH(bool, set);
        QFETCH(QString, local);
        QFETCH(QString, expected_relative_to_home);
        // For the "empty" row this sets the variable to an empty string, which must lead to the
        // same fallback as leaving it unset.
        set_env("LOCALAPPDATA", local.isEmpty() ? QString() : QDir(_home.path()).filePath(local), set);
        const QString expected = QDir(_home.path()).filePath(expected_relative_to_home);
        QCOMPARE(get_app_data_dir(), expected);
        // The folder is checked after the call because asking for the path is what creates it.
        QVERIFY(QFileInfo(expected).isDir());
        QCOMPARE(get_log_dir(), expected + "/logs");
        QVERIFY(QFileInfo(expected + "/logs").isDir());
        QCOMPARE(get_database_path(), expected + "/lumidraw.db");
        // Only the path is handed out here: the database file must not appear as a side effect.
        QVERIFY(!QFileInfo::exists(get_database_path()));
        QCOMPARE(get_recording_temp_dir(), expected + "/recording-temp");
    }

    void home_that_is_unset_or_the_root_is_refused_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("home");
        QTest::newRow("unset") << false << "";
        QTest::newRow("empty") << true << "";
        QTest::newRow("the root folder") << true << "/";
    }
    void home_that_is_unset_or_the_root_is_refused()
    {
        QFETCH(bool, set);
        QFETCH(QString, home);
        set_env("HOME", home, set);
        qunsetenv("LOCALAPPDATA");
        // With USERPROFILE set, the screenshot folder would not depend on home and the second
        // check below would not throw.
        qunsetenv("USERPROFILE");
        QVERIFY_THROWS_EXCEPTION(std::filesystem::filesystem_error, get_app_data_dir());
        QVERIFY_THROWS_EXCEPTION(std::filesystem::filesystem_error, get_default_screenshot_dir());
        qputenv("LOCALAPPDATA", _home.filePath("local").toUtf8()); // LOCALAPPDATA needs no home
        QCOMPARE(get_app_data_dir(), _home.filePath("local/Lumidraw"));
    }

    void profile_folders_data()
    {
        QTest::addColumn<bool>("profile_set");
        QTest::newRow("USERPROFILE set") << true;
        QTest::newRow("USERPROFILE unset uses home") << false;
    }
    void profile_folders()
    {
        QFETCH(bool, profile_set);
        const QString profile = QDir(_home.path()).filePath("profile");
        set_env("USERPROFILE", profile, profile_set);
        // The same three subfolders are expected under either base, so only the base changes
        // between the rows.
        const QString base = profile_set ? profile : _home.path();
        QCOMPARE(get_default_screenshot_dir(), base + "/Pictures/Lumidraw");
        QCOMPARE(get_default_recording_dir(), base + "/Documents/Lumidraw Recordings");
        QCOMPARE(get_default_project_dir(), base + "/Documents/Lumidraw Projects");
        for (const QString &dir : {get_default_screenshot_dir(), get_default_recording_dir(), get_default_project_dir()})
            QVERIFY(QFileInfo(dir).isDir());
    }

    void uncreatable_folder_raises()
    {
        const QString blocker = QDir(_home.path()).filePath("blocker");
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // LOCALAPPDATA now names a plain file, so no Lumidraw folder can be made below it and the
        // failure must reach the caller as an exception.
        qputenv("LOCALAPPDATA", blocker.toUtf8());
        QVERIFY_THROWS_EXCEPTION(std::filesystem::filesystem_error, get_app_data_dir());
    }

    void installed_files_share_one_base()
    {
        // The base is taken from the function itself, so these comparisons check only the layout
        // below it. The checks on disk that follow show that the base is right.
        const QString base = get_install_base_dir();
        QCOMPARE(get_assets_dir(), base + "/assets");
        QCOMPARE(get_settings_defaults_path(), base + "/app/settings/defaults.json");
        // The build lays both out beside the test executables.
        QVERIFY(QFileInfo(get_assets_dir()).isDir());
        QVERIFY(QFileInfo(get_settings_defaults_path()).isFile());
    }
};

QTEST_GUILESS_MAIN(TestPaths)
#include "test_paths.moc"
