// The guard inside one process: two SingleInstance objects on one key stand
// for two launches, since the lock file tells owners apart by process and by
// object alike. The real program under many launches is test_single_instance_x11.
#include "platform/instance_lock.h"
#include "system/single_instance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The stem of both file names the tests look for: KEY + ".lock" for the lock and KEY + "-activate"
// for the socket.
const QString KEY = QStringLiteral("LumidrawTest-someone");

// A socket file bound and then abandoned, as a killed primary leaves it.
bool leave_stale_socket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // A path that fills sun_path is turned down as well, because one byte must stay zero to end
    // the string; the zeroed address supplies that byte.
    if (fd < 0 || native.size() >= static_cast<qsizetype>(sizeof(address.sun_path)))
        return false;
    std::memcpy(address.sun_path, native.constData(), native.size());
    // bind alone creates the socket file. Without a listen, and with the descriptor closed next,
    // the name stays on disk but nobody answers behind it.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(path);
}

} // namespace

// Every test works on real files beneath one temporary folder and steers the guard through
// environment variables. Both are shared by the whole run, so init rebuilds them before each test
// function and each data row, and a test may change modes or variables without restoring them.
class TestSingleInstance : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    QString runtime_dir() const { return _dir.filePath("runtime"); }
    // Where the lock and socket are expected whenever the runtime folder is unset or unfit.
    QString data_dir() const { return _dir.filePath("local/Lumidraw"); }

private slots:
    void init()
    {
        QVERIFY(_dir.isValid());
        QDir(runtime_dir()).removeRecursively();
        // Leaves the fallback folder missing, so tests that end up there also show that it gets
        // created on demand.
        QDir(_dir.filePath("local")).removeRecursively();
        QVERIFY(QDir().mkpath(runtime_dir()));
        // mkpath leaves the mode to the umask, often 0755, and a folder that open is passed over
        // in favour of the data folder. Tests expecting files in runtime_dir() depend on this
        // 0700.
        QVERIFY(::chmod(QFile::encodeName(runtime_dir()).constData(), 0700) == 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_dir()));
        qputenv("LOCALAPPDATA", QFile::encodeName(_dir.filePath("local")));
    }

    void instance_key_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("key");
        QTest::newRow("plain login") << "alice" << "Lumidraw-alice";
        QTest::newRow("two words") << "Jane Doe" << "Lumidraw-Jane_Doe";
        QTest::newRow("allowed punctuation kept") << "a.b-c_d" << "Lumidraw-a.b-c_d";
        // é, the space and ü each become one underscore, giving Jos + __ + M_ller, although each
        // accented letter takes two bytes in UTF-8.
        QTest::newRow("non-ASCII letters, one _ each") << QString::fromUtf8("José Müller") << "Lumidraw-Jos__M_ller";
        // QString stores this character as two code units, so a replacement done unit by unit
        // would give a__b.
        QTest::newRow("outside the BMP is one character") << QString::fromUtf8("a\U0001F600b") << "Lumidraw-a_b";
        QTest::newRow("domain and path characters") << "CORP\\bob/x:y" << "Lumidraw-CORP_bob_x_y";
        QTest::newRow("unknown login") << "" << "Lumidraw-user";
    }
    void instance_key()
    {
        QFETCH(QString, login);
        QFETCH(QString, key);
        QCOMPARE(instance_key_for("Lumidraw", login), key);
    }

    void key_of_this_user_is_safe_for_file_names()
    {
        const QString key = default_instance_key("Lumidraw");
        QVERIFY2(QRegularExpression("^Lumidraw-[A-Za-z0-9_.-]+$").match(key).hasMatch(), qPrintable(key));
        QVERIFY(key != "Lumidraw-user"); // this test runs as a user with a name
    }

    void first_is_primary_until_it_releases()
    {
        SingleInstance first(KEY);
        SingleInstance second(KEY);
        QVERIFY(first.try_become_primary());
        QVERIFY(first.is_listening());
        // The server name is a full path, which QLocalServer uses as it stands; a bare name would
        // land in the shared temporary folder.
        QCOMPARE(first.server_name(), QDir(runtime_dir()).filePath(KEY + "-activate"));
        QVERIFY(QFileInfo::exists(QDir(runtime_dir()).filePath(KEY + ".lock")));
        QVERIFY(!second.try_become_primary());
        QVERIFY(!second.is_listening());

        first.release();
        first.release(); // a second release does nothing
        QVERIFY(second.try_become_primary());
        QVERIFY(second.is_listening());
        // The roles have now swapped: the same object that held the lock before is refused while
        // second owns it.
        QVERIFY(!first.try_become_primary());
    }

    void where_the_guard_lives_data()
    {
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("in_runtime");
        // The mode column counts only for rows whose runtime value is "runtime"; the others carry
        // 0, which is never applied.
        QTest::newRow("private runtime folder") << "runtime" << 0700 << true;
        QTest::newRow("runtime folder others may enter") << "runtime" << 0755 << false;
        QTest::newRow("runtime folder missing") << "absent" << 0 << false;
        QTest::newRow("relative runtime path") << "relative/runtime" << 0 << false;
        QTest::newRow("no runtime folder set") << "" << 0 << false;
    }
    void where_the_guard_lives()
    {
        QFETCH(QString, runtime);
        QFETCH(int, mode);
        QFETCH(bool, in_runtime);
        if (runtime == "runtime") {
            QVERIFY(::chmod(QFile::encodeName(runtime_dir()).constData(), static_cast<mode_t>(mode)) == 0);
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_dir()));
        } else if (runtime == "absent") {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(_dir.filePath("absent")));
        } else {
            // The value is passed on unchanged, so the relative path stays relative instead of
            // being resolved beneath the temporary folder.
            qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        }
        const QString expected = in_runtime ? runtime_dir() : data_dir();
        QCOMPARE(instance_runtime_dir(), expected);
        SingleInstance guard(KEY);
        QVERIFY(guard.try_become_primary());
        QVERIFY(QFileInfo::exists(QDir(expected).filePath(KEY + ".lock")));
        QCOMPARE(QFileInfo(guard.server_name()).absolutePath(), expected);
        QVERIFY(QFileInfo::exists(guard.server_name()));
    }

    void runtime_folder_of_another_user_is_not_used()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to give a folder to another user");
        // The mode is still 0700 from init, so ownership is the only thing that can rule the
        // folder out here.
        QVERIFY(::chown(QFile::encodeName(runtime_dir()).constData(), 65534, 65534) == 0);
        QCOMPARE(instance_runtime_dir(), data_dir());
    }

    void socket_is_for_this_user_only()
    {
        SingleInstance guard(KEY);
        QVERIFY(guard.try_become_primary());
        struct stat info {};
        QVERIFY(::stat(QFile::encodeName(guard.server_name()).constData(), &info) == 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        // 077 picks out the group and other bits: 0600 gives 0 and passes, while 0755 would give
        // 055 and fail.
        QCOMPARE(info.st_mode & 077, 0u);
    }

    void stale_socket_file_does_not_stop_the_next_primary()
    {
        const QString path = QDir(runtime_dir()).filePath(KEY + "-activate");
        // The leftover must sit at exactly the path the guard will listen on, since binding to an
        // existing name fails until that file is removed.
        QVERIFY(leave_stale_socket(path));
        SingleInstance guard(KEY);
        QSignalSpy requested(&guard, &SingleInstance::activation_requested);
        QVERIFY(guard.try_become_primary());
        // Checked separately because try_become_primary also returns true when listening failed.
        QVERIFY(guard.is_listening());
        QVERIFY(SingleInstance(KEY).notify_primary(1.0));
        // Server and client share this thread, so the signal can arrive only while the event loop
        // runs, which the retrying compare takes care of.
        QTRY_COMPARE(requested.count(), 1);
    }

    void messages_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<int>("activations");
        QTest::newRow("activate with line feed") << QByteArray("activate\n") << 1;
        QTest::newRow("activate without line feed") << QByteArray("activate") << 1;
        QTest::newRow("begins with activate") << QByteArray("activate now\n") << 1;
        QTest::newRow("other text") << QByteArray("hello\n") << 0;
        QTest::newRow("different case") << QByteArray("Activate\n") << 0;
        QTest::newRow("only a prefix") << QByteArray("activ") << 0;
        QTest::newRow("nothing sent") << QByteArray() << 0;
    }
    void messages()
    {
        QFETCH(QByteArray, message);
        QFETCH(int, activations);
        SingleInstance guard(KEY);
        QSignalSpy requested(&guard, &SingleInstance::activation_requested);
        QVERIFY(guard.try_become_primary());
        // An expected message that never appears fails the test, so it is announced only for rows
        // that should activate.
        if (activations)
            QTest::ignoreMessage(QtInfoMsg, "Another launch asked the running copy to come forward.");
        QLocalSocket client;
        client.connectToServer(guard.server_name());
        QVERIFY(client.waitForConnected(1000));
        // With nothing to send, waitForBytesWritten would return false and fail the row, so the
        // empty message skips both calls.
        if (!message.isEmpty()) {
            client.write(message);
            QVERIFY(client.waitForBytesWritten(1000));
        }
        // The primary drops every connection once it has read it.
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, 3000);
        // Counted only after the disconnect: an earlier 0 could merely mean that the message had
        // not been read yet.
        QCOMPARE(requested.count(), activations);
    }

    void notify_primary_delivers_one_activation_per_call()
    {
        SingleInstance primary(KEY);
        QSignalSpy requested(&primary, &SingleInstance::activation_requested);
        QVERIFY(primary.try_become_primary());
        SingleInstance second(KEY);
        QVERIFY(!second.try_become_primary());
        QVERIFY(second.notify_primary());
        QVERIFY(second.notify_primary());
        // Two requests in quick succession must not be merged; a count stuck at 1 would mean one
        // was lost.
        QTRY_COMPARE(requested.count(), 2);
    }

    void notify_without_a_listener_gives_up()
    {
        // Holding the lock with no server is what a copy whose listen failed looks like.
        SingleInstance primary(KEY);
        QVERIFY(primary.try_become_primary());
        // Deletes the socket file while the lock stays held, so a client finds nothing to connect
        // to at that path.
        QLocalServer::removeServer(primary.server_name());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not reach the running copy: "));
        QVERIFY(!SingleInstance(KEY).notify_primary(0.3));
    }

    void listen_failure_still_makes_a_primary()
    {
        // A socket path longer than the system allows cannot be listened on.
        const QString deep = QDir(runtime_dir()).filePath(QString(120, u'd'));
        // 120 characters exceed what a Unix socket address holds (108 bytes on Linux) yet fit in
        // one folder name, so the folder and lock file can be made but the socket cannot.
        QVERIFY(QDir().mkpath(deep));
        // Without the private mode the guard would turn to the shorter data folder and the long
        // path would go untested.
        QVERIFY(::chmod(QFile::encodeName(deep).constData(), 0700) == 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(deep));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Single-instance activation server failed to listen: "));
        SingleInstance guard(KEY);
        // Being primary rests on the lock, not on the socket.
        QVERIFY(guard.try_become_primary());
        QVERIFY(!guard.is_listening());
        QVERIFY(!SingleInstance(KEY).try_become_primary()); // the lock still holds
    }

    void lock_that_cannot_be_made_does_not_stop_the_start()
    {
        // No runtime folder, and the data folder lies beneath a plain file.
        qunsetenv("XDG_RUNTIME_DIR");
        // A plain file named "local" keeps local/Lumidraw from being created even for root, whom
        // permission bits would not stop.
        QFile blocker(_dir.filePath("local"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Single-instance lock file .* unavailable"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Single-instance activation server failed to listen"));
        SingleInstance guard(KEY);
        // With no lock to be had, the answer is still yes: starting matters more than being the
        // only copy.
        QVERIFY(guard.try_become_primary());
        // init clears "local" as a folder, which would leave this plain file in place.
        QFile::remove(_dir.filePath("local"));
    }
};

// The guiless main supplies a QCoreApplication, enough for socket events and usable without a
// display.
QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
