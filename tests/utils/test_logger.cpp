/*
 * Tests the log setup, the record layout, error records and file rotation. Logging is configured
 * once per process, so tests of the whole setup start this same executable again with
 * LUMIDRAW_LOGGER_CHILD set; main then runs child_main instead of the tests. The child logs a
 * fixed set of messages, and the parent reads its stderr, log file and exit code through
 * run_child. A fresh temporary folder as LOCALAPPDATA keeps the log of one run apart from the
 * next. Layout and rotation are tested directly in the parent process.
 */
#include "utils/exceptions.h"
#include "utils/logger.h"

#include <QtTest>

#include <cstdlib>

// The log is configured once per process, so the behaviours of
// configure_logging run in a child copy of this executable.
Q_LOGGING_CATEGORY(lc_test, "app.test")

void raise_overlay_error_for_test()
{
    // The message and this function's name are both searched for in
    // caught_error_is_followed_by_where_it_was_raised, so renaming either means changing that
    // test.
    throw OverlayError("Could not toggle click-through: access denied");
}

// Runs in the child process. The first three messages are logged in every mode; "twice",
// "exception" and "foreign" add one step each, and another value such as "plain" adds nothing.
static int child_main(const QByteArray &mode)
{
    configure_logging();
    if (mode == "twice")
        configure_logging();
    qCInfo(lc_test, "hello once");
    qCDebug(lc_test, "debug detail");
    // Writes the path between quotes so that an empty one is still visible in the output, as ''
    // when there is no log file.
    qCInfo(lc_test, "log file: '%s'", qPrintable(log_file_path()));
    if (mode == "exception") {
        try {
            raise_overlay_error_for_test();
        } catch (const OverlayError &error) {
            log_exception(lc_test, QStringLiteral("Failed to toggle"), error);
        }
    }
    if (mode == "foreign") {
        try {
            // A standard exception thrown directly, unlike OverlayError above. The test for this
            // mode expects the place of the catch in the log, not the place of the throw.
            throw std::runtime_error("vector too long");
        } catch (const std::runtime_error &error) {
            log_exception(lc_test, QStringLiteral("Failed to grow"), error);
        }
    }
    return 0;
}

// Matches one complete record line. Level names are padded to eight characters, so INFO is
// followed by four spaces and CRITICAL by none, then by the space before the bar. The lines that
// follow an error record, such as the trace, do not match, so use this only on logs without
// exceptions.
static const QRegularExpression RECORD(
    QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} \| (DEBUG|INFO|WARNING|ERROR|CRITICAL) {0,4} \| [\w.]+ \| .*$)"));

class TestLogger : public QObject {
    Q_OBJECT

    struct ChildRun {
        QString stderr_text;
        // Empty when the log file could not be opened, for example because it was never created.
        QString log_text;
        int exit_code;
    };

    // Runs one child to its end and collects what it left behind. The mode must not be empty,
    // since main would then run the whole test suite in the child.
    ChildRun run_child(const QByteArray &mode, const QString &local_app_data, const QString &logging_rules = {})
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without rules of its own the child inherits whatever the parent's environment holds.
        if (!logging_rules.isEmpty())
            env.insert("QT_LOGGING_RULES", logging_rules);
        env.insert("LUMIDRAW_LOGGER_CHILD", QString::fromLatin1(mode));
        env.insert("LOCALAPPDATA", local_app_data);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        child.waitForFinished(30000);
        // The file is read only after the wait, when the child has had time to write its last
        // record.
        QFile log(local_app_data + "/Lumidraw/logs/lumidraw.log");
        QString log_text;
        if (log.open(QIODevice::ReadOnly))
            log_text = QString::fromUtf8(log.readAll());
        return {QString::fromUtf8(child.readAllStandardError()), log_text, child.exitCode()};
    }

private slots:
    void record_layout_data()
    {
        // The level travels through the table as an int and is cast back to LogLevel in the test.
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("expected");
        QTest::newRow("info padded to eight") << int(LogLevel::INFO) << "2026-03-04 05:06:07,089 | INFO     | app.x | hi";
        QTest::newRow("warning padded") << int(LogLevel::WARNING) << "2026-03-04 05:06:07,089 | WARNING  | app.x | hi";
        QTest::newRow("critical fills the width") << int(LogLevel::CRITICAL) << "2026-03-04 05:06:07,089 | CRITICAL | app.x | hi";
    }
    void record_layout()
    {
        QFETCH(int, level);
        QFETCH(QString, expected);
        // 89 milliseconds must come out as 089, so this also checks the zero padding.
        const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
        QCOMPARE(format_log_record(when, static_cast<LogLevel>(level), "app.x", "hi"), expected);
    }

    void configured_twice_writes_each_line_once()
    {
        QTemporaryDir dir;
        const ChildRun run = run_child("twice", dir.path());
        QCOMPARE(run.exit_code, 0);
        // A second set of handlers left by the repeated configure_logging call would make these
        // counts 2.
        QCOMPARE(run.log_text.count("| app.test | hello once"), 1);
        QCOMPARE(run.stderr_text.count("| app.test | hello once"), 1);
        // The file takes DEBUG, the console INFO and above.
        QCOMPARE(run.log_text.count("| DEBUG    | app.test | debug detail"), 1);
        QVERIFY(!run.stderr_text.contains("debug detail"));
        QVERIFY(run.log_text.contains("| DEBUG    | app.utils.logger | Logging configured."));
        QVERIFY(run.log_text.contains("| app.test | log file: '" + dir.path() + "/Lumidraw/logs/lumidraw.log'"));
        for (const QString &line : run.log_text.split('\n', Qt::SkipEmptyParts))
            QVERIFY2(RECORD.match(line).hasMatch(), qPrintable(line));
    }

    void unwritable_log_folder_keeps_console_logging()
    {
        QTemporaryDir dir;
        // A plain file with the folder's name makes creating the folder fail for any user, while
        // removed write permission would not stop root.
        QFile blocker(dir.path() + "/Lumidraw");
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        const ChildRun run = run_child("plain", dir.path());
        QCOMPARE(run.exit_code, 0);
        QVERIFY(run.stderr_text.contains(
            "| WARNING  | app.utils.logger | Could not create log file handler; continuing with console logging only."));
        QVERIFY(run.stderr_text.contains("| INFO     | app.test | hello once"));
        QVERIFY(run.stderr_text.contains("| app.test | log file: ''")); // nothing to point the user at
    }

    void rules_from_the_environment_do_not_thin_the_file_data()
    {
        QTest::addColumn<QString>("rules");
        // Qt applies QT_LOGGING_RULES after rules set in code, so these rows would silence the
        // categories if the logger relied on Qt's filter rules alone.
        QTest::newRow("everything off") << "*=false";
        QTest::newRow("debug off") << "*.debug=false";
        QTest::newRow("our categories off") << "app.*=false";
    }
    void rules_from_the_environment_do_not_thin_the_file()
    {
        QFETCH(QString, rules);
        QTemporaryDir dir;
        const ChildRun run = run_child("plain", dir.path(), rules);
        QCOMPARE(run.exit_code, 0);
        QVERIFY2(run.log_text.contains("| DEBUG    | app.utils.logger | Logging configured."), qPrintable(run.log_text));
        QCOMPARE(run.log_text.count("| DEBUG    | app.test | debug detail"), 1);
        QCOMPARE(run.stderr_text.count("| INFO     | app.test | hello once"), 1);
        // Getting debug records past the rules must not let them through to the console, which
        // still starts at INFO.
        QVERIFY(!run.stderr_text.contains("debug detail"));
    }

    void caught_error_is_followed_by_where_it_was_raised()
    {
        QTemporaryDir dir;
        const ChildRun run = run_child("exception", dir.path());
        const QStringList lines = run.log_text.split('\n');
        qsizetype at = -1;
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].contains("| ERROR    | app.test | Failed to toggle"))
                at = i;
        QVERIFY2(at >= 0, qPrintable(run.log_text));
        // value() gives an empty string past the end of the list, so a log that is cut short fails
        // the comparison instead of reading out of range.
        QCOMPARE(lines.value(at + 1), QString("OverlayError: Could not toggle click-through: access denied"));
        const QString trace = lines.mid(at + 2).join('\n');
        QVERIFY2(trace.contains("raise_overlay_error_for_test"), qPrintable(trace));
    }

    void caught_foreign_error_says_where_it_was_caught()
    {
        QTemporaryDir dir;
        const ChildRun run = run_child("foreign", dir.path());
        const QStringList lines = run.log_text.split('\n');
        // With a regular expression, indexOf needs the whole line to match, hence the leading .*
        // for the timestamp.
        const qsizetype at = lines.indexOf(QRegularExpression(".*\\| ERROR    \\| app.test \\| Failed to grow$"));
        QVERIFY2(at >= 0, qPrintable(run.log_text));
        QCOMPARE(lines.value(at + 1), QString("std::runtime_error: vector too long"));
        QCOMPARE(lines.value(at + 2), QString("  caught at:"));
        QVERIFY2(lines.value(at + 3).startsWith("  at "), qPrintable(lines.value(at + 3)));
    }

    void rotation_boundary_data()
    {
        QTest::addColumn<qint64>("existing");
        QTest::addColumn<qint64>("record");
        QTest::addColumn<bool>("rotates");
        // The new size decides, counting the record about to be written: 1000 + (limit - 1001) is
        // limit - 1 and stays, while one byte more equals the limit and rotates.
        QTest::newRow("one byte short of the limit stays") << qint64(1000) << qint64(LOG_MAX_BYTES - 1001) << false;
        QTest::newRow("reaching the limit rotates") << qint64(1000) << qint64(LOG_MAX_BYTES - 1000) << true;
        QTest::newRow("passing the limit rotates") << qint64(LOG_MAX_BYTES - 10) << qint64(100) << true;
    }
    void rotation_boundary()
    {
        QFETCH(qint64, existing);
        QFETCH(qint64, record);
        QFETCH(bool, rotates);
        QTemporaryDir dir;
        const QString path = dir.path() + "/lumidraw.log";
        RotatingLogFile file(path, LOG_MAX_BYTES, LOG_BACKUP_COUNT);
        QVERIFY(file.open());
        file.write(QByteArray(existing, 'a'));
        file.write(QByteArray(record, 'b'));
        QCOMPARE(QFileInfo::exists(path + ".1"), rotates);
        // Rotation happens before the write, so the record is alone in the new file. The size is
        // read while the file is still open, so written bytes must already have left any buffer.
        QCOMPARE(QFileInfo(path).size(), rotates ? record : existing + record);
    }

    void six_rotations_keep_five_old_files()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/lumidraw.log";
        RotatingLogFile file(path, LOG_MAX_BYTES, LOG_BACKUP_COUNT);
        QVERIFY(file.open());
        // Two such records exceed the limit, but one alone does not.
        const qint64 half = LOG_MAX_BYTES / 2 + 1; // every record after the first rotates
        // Seven records make six rotations. Each is filled with its own digit, so the first byte
        // of a file tells which record it holds.
        for (char tag = '0'; tag <= '6'; ++tag)
            file.write(QByteArray(half, tag));
        QStringList names = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        QCOMPARE(names, QStringList({"lumidraw.log", "lumidraw.log.1", "lumidraw.log.2", "lumidraw.log.3",
                                     "lumidraw.log.4", "lumidraw.log.5"}));
        auto first_byte = [&](const QString &name) {
            // A file that cannot be opened gives an empty array, which fails the comparison.
            QFile f(dir.path() + "/" + name);
            return f.open(QIODevice::ReadOnly) ? f.read(1) : QByteArray();
        };
        QCOMPARE(first_byte("lumidraw.log"), QByteArray("6"));
        QCOMPARE(first_byte("lumidraw.log.1"), QByteArray("5"));
        QCOMPARE(first_byte("lumidraw.log.5"), QByteArray("1")); // "0" was the oldest and is gone
    }
};

int main(int argc, char *argv[])
{
    // This comes before any application or test object exists, so the child logs without a
    // QCoreApplication. The parent does need one, because run_child asks it for the path of the
    // executable.
    const QByteArray mode = qgetenv("LUMIDRAW_LOGGER_CHILD");
    if (!mode.isEmpty())
        return child_main(mode);
    QCoreApplication app(argc, argv);
    TestLogger test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_logger.moc"
