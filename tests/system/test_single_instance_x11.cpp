// The guard as users meet it: the real program launched many times at once,
// killed, failing at start-up, and probed by another account. Each run gets
// its own data folder and its own private runtime folder, so the copies of
// this test meet only each other.
#include <QtTest>

#include "../x11_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// Each round expects one survivor, so the log checks below look for LAUNCHES - 1 = 9 turned-away
// copies.
constexpr int LAUNCHES = 10;
// Serves as both the user id and the group id of the probe, so it must differ from the account
// that runs the test.
constexpr int OTHER_UID = 65534;
// These texts are looked up in the program's log by exact substring. If the wording changes there,
// the counts here stay at their old values and the checks fail.
const QString ALREADY_RUNNING = QStringLiteral("Lumidraw is already running; asking it to come forward.");
const QString RECEIVED = QStringLiteral("Another launch asked the running copy to come forward.");
const QString BROUGHT = QStringLiteral("Brought the running copy to the front for a second launch.");
const QString DURING_STARTUP =
    QStringLiteral("A second launch arrived during startup; the toolbar is about to appear anyway.");
// Only the fixed beginning of the line, so whatever follows it in the log does not affect the
// match.
const QString STARTED = QStringLiteral("Startup complete in");

// How many launches the concurrency check makes: a few in the suite, more
// when asked for by hand (LUMIDRAW_LAUNCH_ROUNDS=20).
int rounds()
{
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("LUMIDRAW_LAUNCH_ROUNDS", &ok);
    // An unset or non-numeric variable leaves ok false; that case, zero and negative values all
    // give 3 rounds.
    return ok && asked > 0 ? asked : 3;
}

} // namespace

class TestSingleInstanceX11 : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // Owns every process from launch() until cleanup(). The raw pointers handed out stay valid
    // while the vector grows, because only the unique_ptr is moved and not the QProcess.
    std::vector<std::unique_ptr<QProcess>> _started;

    QString runtime_dir() const { return _dir.filePath("runtime"); }
    QString data_dir() const { return _dir.filePath("local"); }
    QString key() const { return "Lumidraw-" + run("id", {"-un"}); }
    // A log that does not exist yet reads as empty text, so counts are 0 before the first launch
    // of a test.
    QString log_text() const
    {
        QFile log(data_dir() + "/Lumidraw/logs/lumidraw.log");
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }
    // Counts occurrences in the whole log, which grows across all launches of one test. Compare
    // with a value taken beforehand unless init() has just emptied the folder.
    qsizetype logged(const QString &line) const { return log_text().count(line); }

    // Starts a copy and returns without waiting for it. The caller must not delete the pointer or
    // use it after cleanup().
    QProcess *launch(bool private_runtime = true)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LOCALAPPDATA", data_dir());
        env.insert("USERPROFILE", _dir.filePath("profile"));
        env.insert("QT_QPA_PLATFORM", "xcb");
        // The false case removes the variable instead of leaving it alone, since the copy would
        // otherwise inherit the tester's real runtime folder.
        if (private_runtime)
            env.insert("XDG_RUNTIME_DIR", runtime_dir());
        else
            env.remove("XDG_RUNTIME_DIR");
        process->setProcessEnvironment(env);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start(QCoreApplication::applicationDirPath() + "/lumidraw", {});
        _started.push_back(std::move(process));
        return _started.back().get();
    }

    // Waits for one more start-up line than the log held before the launch, so it also works for a
    // second primary in the same test, where an old line is already present.
    QProcess *launch_primary(bool private_runtime = true)
    {
        const qsizetype before = logged(STARTED);
        QProcess *primary = launch(private_runtime);
        // On failure the QTRY macro executes a bare return, which would not compile in a function
        // returning a pointer; the lambda gives it a void scope. After a time-out the failure is
        // recorded, but the process is still returned.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(logged(STARTED) > before, 30000); }();
        return primary;
    }

    // What another account gets when it goes for our lock file and socket.
    QString probe_as_other_user(const QString &folder)
    {
        // Switching the user id needs root, so the caller must check for that first. The probe
        // gets the lock path first and the socket path second, and the expected answers come in
        // the same order.
        return run("setpriv", {"--reuid=" + QString::number(OTHER_UID), "--regid=" + QString::number(OTHER_UID),
                               "--clear-groups", QCoreApplication::applicationDirPath() + "/instance_probe",
                               QDir(folder).filePath(key() + ".lock"), QDir(folder).filePath(key() + "-activate")});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "needs the X server of scripts/test");
    }

    void init()
    {
        // Removing both folders before each test and each data row also removes the log, which is
        // why some tests can compare with absolute counts such as 1.
        QDir(runtime_dir()).removeRecursively();
        QDir(data_dir()).removeRecursively();
        QVERIFY(QDir().mkpath(runtime_dir()));
        // mkpath leaves the mode to the umask; this sets it to owner-only whatever the umask is.
        QVERIFY(::chmod(QFile::encodeName(runtime_dir()).constData(), 0700) == 0);
    }

    // Runs after each test and also between the rounds of the concurrency test. It waits for each
    // killed process to end, so none still writes to the folders when the next launch or init()
    // begins.
    void cleanup()
    {
        for (auto &process : _started) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
        // Destroys the QProcess objects, so pointers kept from launch() dangle from here on.
        _started.clear();
    }

    void ten_launches_at_once_leave_one_running_copy()
    {
        for (int round = 1; round <= rounds(); ++round) {
            // The log carries over between rounds, so every check is relative to these values.
            // After round 1 it holds 1 start and 9 refusals; round 2 must end with 2 and 18.
            const qsizetype started_before = logged("Starting Lumidraw v1.8.3");
            const qsizetype completed_before = logged(STARTED);
            const qsizetype asked_before = logged(ALREADY_RUNNING);
            const qsizetype received_before = logged(RECEIVED);
            const qsizetype during_before = logged(DURING_STARTUP);
            // A launch may be answered with either of two lines, depending on whether the survivor
            // had finished starting, so only their sum is predictable.
            const qsizetype answered_before = logged(BROUGHT) + during_before;
            std::vector<QProcess *> copies;
            for (int i = 0; i < LAUNCHES; ++i)
                copies.push_back(launch());
            QElapsedTimer clock;
            clock.start();
            auto running = [&] {
                return std::count_if(copies.begin(), copies.end(),
                                     [](QProcess *p) { return p->state() != QProcess::NotRunning; });
            };
            // qWait runs the event loop, which lets the QProcess states change. The loop ends at
            // one survivor or after 20 s, and the comparison after it decides; that also catches
            // the case where no copy survived.
            while (running() > 1 && clock.elapsed() < 20000)
                QTest::qWait(20);
            const qint64 others_done_ms = clock.elapsed();
            QCOMPARE(running(), 1);
            for (QProcess *copy : copies) {
                if (copy->state() != QProcess::NotRunning)
                    continue;
                // The exit status comes first because an exit code means nothing after a crash.
                QCOMPARE(copy->exitStatus(), QProcess::NormalExit);
                QCOMPARE(copy->exitCode(), 0);
            }
            QCOMPARE(logged("Starting Lumidraw v1.8.3"), started_before + 1);
            QCOMPARE(logged(ALREADY_RUNNING), asked_before + LAUNCHES - 1);
            // Every launch got through, none gave up after its time-out...
            QVERIFY2(!log_text().contains("Could not reach the running copy"), qPrintable(log_text()));
            // ...and the running copy answered each one once.
            QTRY_COMPARE_WITH_TIMEOUT(logged(RECEIVED), received_before + LAUNCHES - 1, 10000);
            // These lines are written by the survivor in its own time, possibly after the other
            // copies have exited, so the counts are polled instead of read once.
            QTRY_COMPARE_WITH_TIMEOUT(logged(BROUGHT) + logged(DURING_STARTUP), answered_before + LAUNCHES - 1, 10000);
            // The survivor may still be starting when the other nine are gone, hence the long
            // limit. Exactly one completion is expected per round.
            QTRY_COMPARE_WITH_TIMEOUT(logged(STARTED), completed_before + 1, 30000);
            qInfo("round %d: 1 copy running, %d exited with 0, the last after %lld ms; %lld answered during start-up",
                  round, LAUNCHES - 1, others_done_ms,
                  static_cast<long long>(logged(DURING_STARTUP) - during_before));
            // A hard kill leaves the lock file and the socket behind for the next round.
            cleanup();
        }
    }

    void second_launch_brings_the_running_copy_forward()
    {
        launch_primary();
        const QString toolbar = wait_for_window("Lumidraw Toolbar");
        QVERIFY(!toolbar.isEmpty());

        // Not part of _started, so cleanup() does not know it. If a check fails early, the
        // QProcess destructor kills it.
        QProcess other;
        other.start("xmessage", {"-title", "Another application", "another application"});
        QVERIFY(other.waitForStarted());
        const QString other_id = wait_for_window("Another application");
        QVERIFY(!other_id.isEmpty());
        // Takes the focus away from the toolbar first. Without this the toolbar might already be
        // active, and the later check would pass with no activation at all.
        run("xdotool", {"windowactivate", "--sync", other_id});
        QTRY_COMPARE(run("xdotool", {"getactivewindow"}), other_id);

        const qsizetype brought = logged(BROUGHT);
        QProcess *second = launch();
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(logged(BROUGHT), brought + 1, 10000);
        // Read once without polling, so the toast must already be logged by the time the count
        // above has gone up.
        QVERIFY(log_text().contains("Toast shown for 2500 ms (ok): Lumidraw is already running"));
        QTRY_COMPARE_WITH_TIMEOUT(run("xdotool", {"getactivewindow"}), toolbar, 10000);
        QCOMPARE(find_windows("Lumidraw Toolbar").split('\n').size(), 1);
        // The second launch must stop before it logs a start of its own, so the primary's line
        // remains the only one.
        QCOMPARE(logged("Starting Lumidraw v1.8.3"), 1);
        other.kill();
        other.waitForFinished();
    }

    void killed_primary_does_not_block_the_next_launch()
    {
        QProcess *primary = launch_primary();
        // A hard kill gives the program no chance to tidy up. The two checks below confirm that
        // the lock file and socket really were left behind, since the rest of the test depends on
        // it.
        primary->kill();
        QVERIFY(primary->waitForFinished(5000));
        QVERIFY(QFileInfo::exists(QDir(runtime_dir()).filePath(key() + ".lock")));
        QVERIFY(QFileInfo::exists(QDir(runtime_dir()).filePath(key() + "-activate")));

        QProcess *next = launch_primary();
        QCOMPARE(next->state(), QProcess::Running);
        // Zero shows that the new copy did not take the leftover files for a live owner.
        QCOMPARE(logged(ALREADY_RUNNING), 0);
        // ...and it serves activations on the socket the dead one left.
        QProcess *third = launch();
        QVERIFY(third->waitForFinished(10000));
        QCOMPARE(third->exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(logged(BROUGHT), 1, 10000);
    }

    void another_user_can_neither_take_the_lock_nor_reach_the_socket_data()
    {
        QTest::addColumn<bool>("private_runtime");
        QTest::newRow("private runtime folder") << true;
        QTest::newRow("data folder, no runtime folder") << false;
    }
    void another_user_can_neither_take_the_lock_nor_reach_the_socket()
    {
        QFETCH(bool, private_runtime);
        if (::geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty())
            QSKIP("needs root and setpriv to act as another user");
        // Let the other account walk to the folders, as it could to a home folder.
        QVERIFY(::chmod(QFile::encodeName(_dir.path()).constData(), 0755) == 0);
        // With no runtime folder set, the lock and the socket are expected in the program's data
        // folder, so the probe is aimed there.
        const QString folder = private_runtime ? runtime_dir() : data_dir() + "/Lumidraw";
        QVERIFY(QDir().mkpath(folder));

        // Before we run: it cannot plant the lock file to keep us from starting.
        QCOMPARE(probe_as_other_user(folder), QString("lock refused\nsocket refused"));
        // A refused attempt must not leave an empty lock file behind either.
        QVERIFY(!QFileInfo::exists(QDir(folder).filePath(key() + ".lock")));

        launch_primary(private_runtime);
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(key() + ".lock")));
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(key() + "-activate")));
        // While we run: it can neither take the lock nor make us jump forward.
        QCOMPARE(probe_as_other_user(folder), QString("lock refused\nsocket refused"));
        // An unwanted activation would be logged with some delay, so an immediate zero would prove
        // nothing.
        QTest::qWait(500);
        QCOMPARE(logged(RECEIVED), 0);
        // Our own second launch still gets through.
        QProcess *second = launch(private_runtime);
        QVERIFY(second->waitForFinished(10000));
        QTRY_COMPARE_WITH_TIMEOUT(logged(RECEIVED), 1, 10000);
        QVERIFY(::chmod(QFile::encodeName(_dir.path()).constData(), 0700) == 0);
    }

    void startup_failure_releases_the_guard()
    {
        // init() has deleted the data folder, and QFile does not create missing parents.
        QVERIFY(QDir().mkpath(data_dir() + "/Lumidraw"));
        {
            QFile db(data_dir() + "/Lumidraw/lumidraw.db");
            QVERIFY(db.open(QIODevice::WriteOnly));
            // 15 bytes repeated 100 times give 1500 bytes of plain text under the database's name,
            // which makes start-up fail.
            db.write(QByteArray("not a database\n").repeated(100));
        }
        // launch_primary() would not do here, because it waits for a completed start-up that this
        // copy never logs.
        QProcess *failing = launch();
        const QString box = wait_for_window("Lumidraw couldn't start");
        QVERIFY2(!box.isEmpty(), "no failure box");
        // While the box is up the guard still holds.
        QProcess *during = launch();
        QVERIFY(during->waitForFinished(10000));
        QCOMPARE(during->exitCode(), 0);
        QCOMPARE(logged(ALREADY_RUNNING), 1);

        run("xdotool", {"windowactivate", "--sync", box});
        // Return dismisses the box, after which the program must exit with 1 and not with the 0 of
        // a turned-away launch.
        run("xdotool", {"key", "Return"});
        QVERIFY(failing->waitForFinished(15000));
        QCOMPARE(failing->exitCode(), 1);

        // With the damaged file still there, the next copy would fail in the same way.
        QVERIFY(QFile::remove(data_dir() + "/Lumidraw/lumidraw.db"));
        QProcess *next = launch_primary();
        QCOMPARE(next->state(), QProcess::Running);
        // Still the single refusal from the launch made while the box was up, so the last copy
        // found the guard free.
        QCOMPARE(logged(ALREADY_RUNNING), 1);
    }
};

// A QCoreApplication is enough here: the test needs an event loop for its processes and timed
// checks, but opens no window itself.
QTEST_GUILESS_MAIN(TestSingleInstanceX11)
#include "test_single_instance_x11.moc"
