// The window helpers on a machine without X11 (Qt's offscreen platform): the
// virtual desktop rectangle, the freedesktop autostart entry, opening folders
// through xdg-open and selecting files through the FileManager1 D-Bus
// service. The bus is a private dbus-daemon started by main() below, with no
// activatable services, and the file manager on it is a fake registered by
// the test; xdg-open is a script that records its arguments.
#include "platform/desktop_entry.h"
#include "system/win32_utils.h"
#include "utils/exceptions.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <optional>

namespace {

// Holds deep copies, because the strings behind a QMessageLogContext need not outlive the handler
// call.
struct CapturedMessage {
    QtMsgType type;
    QString category;
    QString text;
};

// A message handler is a plain function and cannot carry state, so it shares this one list with
// the tests. The list is built on first use.
QList<CapturedMessage> &captured()
{
    static QList<CapturedMessage> messages;
    return messages;
}

// Stores the message without passing it on, so nothing logged through Qt reaches the console
// during a capture. A null category is stored as an empty string.
void capture_handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    captured().append({type, QString::fromUtf8(context.category ? context.category : ""), text});
}

// Type, category and the whole text must match, so an identical message from another logging
// category is not counted.
int count_messages(QtMsgType type, const QString &text)
{
    int n = 0;
    for (const CapturedMessage &m : captured())
        n += (m.type == type && m.category == QLatin1String("app.system.win32_utils") && m.text == text) ? 1 : 0;
    return n;
}

// Captures Qt messages for one scope. All instances share the list and the constructor clears it,
// so a nested capture would discard what the outer one had gathered.
class MessageCapture {
public:
    MessageCapture()
    {
        // Cleared before the handler goes in, so the list starts with messages from this scope
        // only. It is not cleared at the end.
        captured().clear();
        _previous = qInstallMessageHandler(capture_handler);
    }
    ~MessageCapture() { qInstallMessageHandler(_previous); }

private:
    QtMessageHandler _previous;
};

// Sets an environment variable for one scope and restores it afterwards.
class ScopedEnv {
public:
    // Keeps the name pointer without copying it, so pass a string literal or something else that
    // outlives the object.
    ScopedEnv(const char *name, const QByteArray &value) : _name(name)
    {
        // An unset variable and an empty one are told apart, because the destructor must unset the
        // first and put the second back as empty.
        if (qEnvironmentVariableIsSet(name))
            _old = qgetenv(name);
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (_old)
            qputenv(_name, *_old);
        else
            qunsetenv(_name);
    }

private:
    const char *_name;
    std::optional<QByteArray> _old;
};

// A stand-in for the desktop's default handler: records each call's
// arguments, one line per argument, in $LUMIDRAW_FAKE_XDG_LOG.
class FakeXdgOpen {
public:
    // PATH is replaced and not extended, so no xdg-open from the machine can be found. The script
    // still runs, since it names /bin/sh by its full path and otherwise relies on printf, a
    // builtin in common shells.
    FakeXdgOpen()
        : _path_env("PATH", _bin.path().toLocal8Bit()),
          _log_env("LUMIDRAW_FAKE_XDG_LOG", (_bin.path() + QStringLiteral("/calls.log")).toLocal8Bit())
    {
        QFile script(_bin.path() + QStringLiteral("/xdg-open"));
        script.open(QIODevice::WriteOnly);
        // Appending lets several calls add up in one log. Quoting "$@" and "$a" keeps an argument
        // with spaces on a single line.
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$LUMIDRAW_FAKE_XDG_LOG\"\n");
        // Closing writes the buffered text out, so the script is complete before anything can run
        // it.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // No log file means the script was never run and gives an empty list. Splitting at newlines
    // leaves an empty piece after the last one, which is skipped; an empty argument would vanish
    // in the same way.
    QStringList calls() const
    {
        QFile log(_bin.path() + QStringLiteral("/calls.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    // Must stay the first member: members are initialised in declaration order, and both variables
    // below take their values from this folder. Destruction runs in reverse, so PATH is restored
    // before the folder is deleted.
    QTemporaryDir _bin;
    ScopedEnv _path_env;
    ScopedEnv _log_env;
};

}  // namespace

// The fake peer: answers ShowItems like a file manager, or refuses it.
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Set this before the call under test; it is read when the request arrives.
    bool refuse = false;
    // One entry per call, each holding that call's full URI list. startup_ids runs in parallel
    // with it.
    QList<QStringList> shown;
    QStringList startup_ids;

public slots:
    // Records the request before deciding on the answer, so a refused call can be counted too. The
    // URIs and the startup id are checked by the tests, not here.
    void ShowItems(const QStringList &uris, const QString &startup_id)
    {
        shown.append(uris);
        startup_ids.append(startup_id);
        // Works only while a D-Bus call is being handled. It replaces the normal empty reply, so
        // the caller sees an error carrying this text.
        if (refuse)
            sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show that"));
    }
};

class TestWin32Utils : public QObject {
    Q_OBJECT

private slots:
    // QtTest pairs a slot ending in _data with the test of the same name and runs that test once
    // for each row.
    void virtual_desktop_is_the_union_of_screens_data();
    void virtual_desktop_is_the_union_of_screens();
    void virtual_desktop_follows_the_screens_qt_reports_data();
    void virtual_desktop_follows_the_screens_qt_reports();

    void window_functions_report_x11_unavailable();

    void exec_argument_is_quoted_and_escaped_data();
    void exec_argument_is_quoted_and_escaped();
    void autostart_entry_path_honours_xdg_config_home_data();
    void autostart_entry_path_honours_xdg_config_home();
    void autostart_on_off_and_off_again();
    void autostart_failure_raises_and_logs_no_info();

    void open_in_explorer_hands_the_absolute_folder_to_xdg_open();
    void open_in_explorer_failures_raise_data();
    void open_in_explorer_failures_raise();

    void select_in_explorer_asks_the_file_manager_over_dbus();
    void select_in_explorer_falls_back_to_the_folder_when_refused();
    void select_in_explorer_falls_back_without_a_file_manager();
    void select_in_explorer_fails_when_the_fallback_cannot_start();

private:
    FakeFileManager *_register_file_manager();
    void _unregister_file_manager();
    // Keeps the fake alive while it is registered on the bus; the tests only borrow the raw
    // pointer.
    std::unique_ptr<FakeFileManager> _file_manager;
};

void TestWin32Utils::virtual_desktop_is_the_union_of_screens_data()
{
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<int>("warnings");

    QTest::newRow("one screen") << QList<QRect>{{0, 0, 2560, 1440}} << QRect(0, 0, 2560, 1440) << 0;
    // The union runs in x from -1280 to 1920, so it is 3200 wide. Both screens start at y = 0 and
    // the taller one sets the height of 1080.
    QTest::newRow("second screen left of the primary")
        << QList<QRect>{{0, 0, 1920, 1080}, {-1280, 0, 1280, 1024}} << QRect(-1280, 0, 3200, 1080) << 0;
    // In x the second screen reaches 400 + 1600 = 2000, past the primary's 1920. In y the union
    // runs from -900 to 1080, which makes 1980.
    QTest::newRow("second screen above, offset right")
        << QList<QRect>{{0, 0, 1920, 1080}, {400, -900, 1600, 900}} << QRect(0, -900, 2000, 1980) << 0;
    // The result is a bounding box and not a sum of areas: 1000 + 800 gives 1800 wide and 200 +
    // 600 gives 800 high, including the strip between x = 800 and x = 1000 that no screen covers.
    QTest::newRow("gap between screens is covered")
        << QList<QRect>{{0, 0, 800, 600}, {1000, 200, 800, 600}} << QRect(0, 0, 1800, 800) << 0;
    // An empty list must give a usable rectangle plus one warning; the other rows must log none.
    QTest::newRow("no screens fall back to full HD") << QList<QRect>{} << QRect(0, 0, 1920, 1080) << 1;
}

void TestWin32Utils::virtual_desktop_is_the_union_of_screens()
{
    QFETCH(QList<QRect>, screens);
    QFETCH(QRect, expected);
    QFETCH(int, warnings);
    MessageCapture capture;
    QCOMPARE(virtual_desktop_rect_from(screens), expected);
    QCOMPARE(count_messages(QtWarningMsg, QStringLiteral("No screens detected; falling back to a 1920x1080 rect.")),
             warnings);
}

void TestWin32Utils::virtual_desktop_follows_the_screens_qt_reports_data()
{
    QTest::addColumn<QJsonArray>("screens");
    // The format is the "x y width height" line that main() prints in child mode.
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("warnings");

    // Equal logical and base DPI and a pixel ratio of 1 rule out scaling, so the geometry
    // configured here is the geometry Qt should report.
    const auto screen = [](const char *name, int x, int y, int w, int h) {
        return QJsonObject{{"name", name}, {"x", x}, {"y", y}, {"width", w}, {"height", h},
                           {"logicalDpi", 96}, {"logicalBaseDpi", 96}, {"dpr", 1}};
    };
    QTest::newRow("one screen") << QJsonArray{screen("a", 0, 0, 1366, 768)} << QStringLiteral("0 0 1366 768") << 0;
    // From -1600 to 1920 makes 3520 wide. The left screen ends at 100 + 900 = 1000, so the
    // primary's 1080 decides the height.
    QTest::newRow("second screen left of the primary")
        << QJsonArray{screen("primary", 0, 0, 1920, 1080), screen("left", -1600, 100, 1600, 900)}
        << QStringLiteral("-1600 0 3520 1080") << 0;
    QTest::newRow("Qt reports no screen") << QJsonArray{} << QStringLiteral("0 0 1920 1080") << 1;
}

// Qt's screens are fixed per process, so each layout runs in a child copy of
// this test on an offscreen platform configured with those screens.
void TestWin32Utils::virtual_desktop_follows_the_screens_qt_reports()
{
    QFETCH(QJsonArray, screens);
    QFETCH(QString, expected);
    QFETCH(int, warnings);
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"screens", screens}}).toJson());
    // The child reads this file, so the buffered JSON has to be written out before it starts.
    file.close();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    // Sends the child into the printing branch of main(). Without it the child would run this
    // whole test again and start children of its own.
    env.insert(QStringLiteral("LUMIDRAW_PRINT_DESKTOP_RECT"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), expected);
    // The child installs no message handler, so Qt's default one writes the warning to standard
    // error, where it can be counted.
    QCOMPARE(QString::fromUtf8(child.readAllStandardError())
                 .count(QLatin1String("No screens detected; falling back to a 1920x1080 rect.")),
             warnings);
}

void TestWin32Utils::window_functions_report_x11_unavailable()
{
    QWidget window;
    // winId() forces a native window to be created, which gives the helpers a real id to reject.
    const WId id = window.winId();
    MessageCapture capture;
    try {
        set_click_through(id, true);
        // QFAIL records the failure and returns from the test; it throws nothing, so the catch
        // block does not swallow it.
        QFAIL("set_click_through did not raise");
    } catch (const OverlayError &e) {
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(QLatin1String("Could not toggle click-through: ")), e.what());
        QVERIFY2(QString::fromUtf8(e.what()).contains(QLatin1String("not available (Qt platform 'offscreen')")),
                 e.what());
    }
    // The id is expected in lower-case hex without padding. The line break belongs to the match:
    // the entry goes on after it, so only its beginning is compared.
    const QString logged = QStringLiteral("Failed to toggle click-through on hwnd=0x%1\n")
                               .arg(QString::number(static_cast<qulonglong>(id), 16));
    // Exactly one critical entry is required, so neither a silent failure nor a duplicate report
    // passes.
    QCOMPARE(std::count_if(captured().cbegin(), captured().cend(),
                           [&](const CapturedMessage &m) { return m.type == QtCriticalMsg && m.text.startsWith(logged); }),
             1);
    try {
        // Both arguments are the same window because stacking does not matter here; the call is
        // expected to fail before it has an answer.
        is_window_above(id, id);
        QFAIL("is_window_above did not raise");
    } catch (const OverlayError &e) {
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(QLatin1String("Could not check window Z-order: the X11")),
                 e.what());
    }
}

void TestWin32Utils::exec_argument_is_quoted_and_escaped_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain path") << QStringLiteral("/usr/bin/lumidraw") << QStringLiteral("\"/usr/bin/lumidraw\"");
    QTest::newRow("space stays inside the quotes")
        << QStringLiteral("/opt/My Apps/lumidraw") << QStringLiteral("\"/opt/My Apps/lumidraw\"");
    // Inside quotes: \" \` \$ \\ ; then the file's own escaping doubles each backslash.
    QTest::newRow("double quote") << QStringLiteral("/a\"b/lumidraw") << QStringLiteral("\"/a\\\\\"b/lumidraw\"");
    // Both characters can trigger expansion inside double quotes, so each gets an escaping
    // backslash that is then doubled. The second backtick is treated like the first.
    QTest::newRow("dollar and backtick")
        << QStringLiteral("/a$HOME/`x`/l") << QStringLiteral("\"/a\\\\$HOME/\\\\`x\\\\`/l\"");
    // A single backslash becomes two by quoting and four by the file's own escaping.
    QTest::newRow("backslash") << QStringLiteral("/a\\b/l") << QStringLiteral("\"/a\\\\\\\\b/l\"");
    // In an Exec line % starts a field code, and %% stands for a plain percent sign.
    QTest::newRow("percent is not a field code") << QStringLiteral("/100%/l") << QStringLiteral("\"/100%%/l\"");
    QTest::newRow("non-ASCII kept") << QStringLiteral("/home/zoë/l") << QStringLiteral("\"/home/zoë/l\"");
}

void TestWin32Utils::exec_argument_is_quoted_and_escaped()
{
    QFETCH(QString, program);
    QFETCH(QString, expected);
    QCOMPARE(desktop_entry_exec_argument(program), expected);
}

void TestWin32Utils::autostart_entry_path_honours_xdg_config_home_data()
{
    QTest::addColumn<QByteArray>("xdg_config_home");
    QTest::addColumn<QString>("expected");

    QTest::newRow("set") << QByteArray("/tmp/cfg") << QStringLiteral("/tmp/cfg/autostart/lumidraw.desktop");
    QTest::newRow("trailing slash") << QByteArray("/tmp/cfg/") << QStringLiteral("/tmp/cfg/autostart/lumidraw.desktop");
    // Set but empty is a different state from unset, and it must lead to the same default folder.
    QTest::newRow("empty means ~/.config")
        << QByteArray("") << QDir::homePath() + QStringLiteral("/.config/autostart/lumidraw.desktop");
    // A relative value would make the location depend on the current directory, so the default is
    // expected instead.
    QTest::newRow("relative is ignored")
        << QByteArray("cfg") << QDir::homePath() + QStringLiteral("/.config/autostart/lumidraw.desktop");
}

void TestWin32Utils::autostart_entry_path_honours_xdg_config_home()
{
    QFETCH(QByteArray, xdg_config_home);
    QFETCH(QString, expected);
    // The variable has to stay in place until the path has been computed; it is restored when the
    // row ends, even if the comparison fails.
    ScopedEnv env("XDG_CONFIG_HOME", xdg_config_home);
    QCOMPARE(autostart_entry_path(), expected);
}

void TestWin32Utils::autostart_on_off_and_off_again()
{
    QTemporaryDir config;
    // Declared after the temporary folder, so the variable is restored before the folder goes. The
    // autostart subfolder is not created here, which means set_autostart() has to make it.
    ScopedEnv env("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const QString entry = config.filePath(QStringLiteral("autostart/lumidraw.desktop"));
    MessageCapture capture;

    set_autostart(true);
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    file.close();
    // value(0) gives an empty string when there is no such line, so an empty file fails the
    // comparison instead of stopping the program.
    QCOMPARE(lines.value(0), QStringLiteral("[Desktop Entry]"));
    QVERIFY(lines.contains(QStringLiteral("Type=Application")));
    QVERIFY(lines.contains(QStringLiteral("Name=Lumidraw")));
    // The entry must start the running executable, which is this test binary here, in the quoted
    // form checked further up.
    QVERIFY(lines.contains(QStringLiteral("Exec=\"%1\"").arg(QCoreApplication::applicationFilePath())));
    QCOMPARE(count_messages(QtInfoMsg, QStringLiteral("Autostart with Windows set to true")), 1);

    set_autostart(true);  // rewriting an existing entry is fine
    QVERIFY(QFile::exists(entry));

    set_autostart(false);
    QVERIFY(!QFile::exists(entry));
    set_autostart(false);  // already gone counts as removed
    QVERIFY(!QFile::exists(entry));
    // Both switch-off calls log success, including the one that found nothing to delete.
    QCOMPARE(count_messages(QtInfoMsg, QStringLiteral("Autostart with Windows set to false")), 2);
}

void TestWin32Utils::autostart_failure_raises_and_logs_no_info()
{
    QTemporaryDir config;
    ScopedEnv env("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // A plain file where the autostart folder belongs.
    QFile blocker(config.filePath(QStringLiteral("autostart")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Starts after the set-up, so the count at the end covers only the failing call.
    MessageCapture capture;
    try {
        set_autostart(true);
        QFAIL("set_autostart did not raise");
    } catch (const OverlayError &e) {
        const QString message = QString::fromUtf8(e.what());
        QVERIFY2(message.startsWith(QLatin1String("Could not update the autostart registry entry: ")), e.what());
        // Two causes are accepted, because the plain file can get in the way either when the
        // folder is made (EEXIST) or when a path below it is used (ENOTDIR).
        QVERIFY2(message.endsWith(QString::fromStdString(std::generic_category().message(EEXIST))) ||
                     message.endsWith(QString::fromStdString(std::generic_category().message(ENOTDIR))),
                 e.what());
    }
    // The success message may only appear once the entry has been written, so a failed attempt
    // must not log it.
    QCOMPARE(count_messages(QtInfoMsg, QStringLiteral("Autostart with Windows set to true")), 0);
}

void TestWin32Utils::open_in_explorer_hands_the_absolute_folder_to_xdg_open()
{
    FakeXdgOpen xdg;
    QTemporaryDir work;
    QVERIFY(QDir(work.path()).mkpath(QStringLiteral("-rf folder")));
    const QString previous = QDir::currentPath();
    // A relative name is resolved against the current directory, so that has to be the parent
    // folder while the call is made.
    QDir::setCurrent(work.path());
    // A relative name that looks like an option reaches xdg-open as an absolute path.
    open_in_explorer(QStringLiteral("-rf folder"));
    // Put back before the check, because a failing check returns at once and would leave later
    // tests in a folder about to be deleted.
    QDir::setCurrent(previous);
    // One list element shows that the space did not split the path. The call is polled for because
    // the script writes its log in a separate process.
    QTRY_COMPARE(xdg.calls(), QStringList{work.filePath(QStringLiteral("-rf folder"))});
}

void TestWin32Utils::open_in_explorer_failures_raise_data()
{
    QTest::addColumn<bool>("folder_exists");
    QTest::addColumn<bool>("xdg_open_installed");
    QTest::addColumn<QString>("cause");

    // xdg-open is available in this row, so the error can only come from the missing folder.
    QTest::newRow("missing folder") << false << true << QString::fromStdString(std::generic_category().message(ENOENT));
    // The folder exists in this row, which leaves the empty PATH as the only cause.
    QTest::newRow("no xdg-open") << true << false << QStringLiteral("xdg-open was not found on the PATH");
}

void TestWin32Utils::open_in_explorer_failures_raise()
{
    QFETCH(bool, folder_exists);
    QFETCH(bool, xdg_open_installed);
    QFETCH(QString, cause);
    // Only one of the two optionals is filled: either PATH leads to the recording script or it
    // leads to an empty folder. Both undo their change when the row ends.
    std::optional<FakeXdgOpen> xdg;
    QTemporaryDir empty_bin;
    std::optional<ScopedEnv> path;
    if (xdg_open_installed)
        xdg.emplace();
    else
        path.emplace("PATH", empty_bin.path().toLocal8Bit());
    QTemporaryDir work;
    const QString folder = folder_exists ? work.path() : work.filePath(QStringLiteral("gone"));
    try {
        open_in_explorer(folder);
        QFAIL("open_in_explorer did not raise");
    } catch (const OverlayError &e) {
        // The whole message is compared, so the folder must appear exactly as it was passed in,
        // followed by the cause.
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Could not open %1 in Explorer: %2").arg(folder, cause));
    }
    if (xdg) {
        // Gives a wrongly started script time to write its log; checking at once could miss it.
        QTest::qWait(200);
        QCOMPARE(xdg->calls(), QStringList{});
    }
}

// Puts the fake on the bus and returns it, or null if the connection or a registration fails;
// callers must check before use. Requests reach it through this thread's event loop, so tests have
// to wait with QTRY_COMPARE or qWait.
FakeFileManager *TestWin32Utils::_register_file_manager()
{
    _file_manager = std::make_unique<FakeFileManager>();
    // A separately named connection gives the fake its own identity on the bus, as if it were
    // another program, instead of sharing the session connection.
    QDBusConnection peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake_peer"));
    if (!peer.isConnected()) {
        qWarning() << "fake file manager cannot connect:" << peer.lastError().message();
        return nullptr;
    }
    // The object is registered before the service name, so nobody can find the name while there is
    // nothing behind it to answer.
    if (!peer.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), _file_manager.get(),
                             QDBusConnection::ExportAllSlots) ||
        !peer.registerService(QStringLiteral("org.freedesktop.FileManager1")))
        return nullptr;
    return _file_manager.get();
}

// Undoes the registration in reverse: first the name, then the object, then the connection. The
// fake is destroyed last, when no request can reach it any more. Later tests rely on the name
// being free again.
void TestWin32Utils::_unregister_file_manager()
{
    QDBusConnection peer(QStringLiteral("fake_peer"));
    peer.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    peer.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake_peer"));
    _file_manager.reset();
}

void TestWin32Utils::select_in_explorer_asks_the_file_manager_over_dbus()
{
    FakeXdgOpen xdg;
    FakeFileManager *fm = _register_file_manager();
    QVERIFY(fm);
    QTemporaryDir work;
    // The space and the non-ASCII letter matter: the path has to survive conversion to a URI and
    // back.
    const QString file = work.filePath(QStringLiteral("lumidraw 20260101 zoë.png"));
    QFile(file).open(QIODevice::WriteOnly);

    select_in_explorer(file);
    QTRY_COMPARE(fm->shown.size(), 1);
    QCOMPARE(fm->shown.first().size(), 1);
    // Compared as QUrl values, so it does not matter whether the sender percent-encodes a
    // character. The next line separately requires a full file URI and not a bare path.
    QCOMPARE(QUrl(fm->shown.first().first()), QUrl::fromLocalFile(file));
    QVERIFY(fm->shown.first().first().startsWith(QLatin1String("file:///")));
    QCOMPARE(fm->startup_ids.first(), QString());
    // Once the file manager has accepted, the folder must not be opened as well; the pause gives a
    // stray xdg-open time to show up in the log.
    QTest::qWait(200);
    QCOMPARE(xdg.calls(), QStringList{});
    _unregister_file_manager();
}

void TestWin32Utils::select_in_explorer_falls_back_to_the_folder_when_refused()
{
    FakeXdgOpen xdg;
    FakeFileManager *fm = _register_file_manager();
    QVERIFY(fm);
    // Must be set before the call, so that the request is answered with an error.
    fm->refuse = true;
    QTemporaryDir work;
    const QString file = work.filePath(QStringLiteral("shot.png"));
    MessageCapture capture;

    select_in_explorer(file);
    // xdg-open gets the containing folder and not the file. The file was never created, so this
    // path has to work without it.
    QTRY_COMPARE(xdg.calls(), QStringList{work.path()});
    // The refused request was recorded too, which shows that the file manager was asked once and
    // not retried.
    QCOMPARE(fm->shown.size(), 1);
    QCOMPARE(std::count_if(captured().cbegin(), captured().cend(),
                           [&](const CapturedMessage &m) {
                               // The text in brackets is the fake's own error text, so the D-Bus
                               // error has to be carried into the warning.
                               return m.type == QtWarningMsg &&
                                      m.text == QStringLiteral("The file manager could not show %1 (cannot show that); "
                                                               "opening its folder instead")
                                                    .arg(file);
                           }),
             1);
    _unregister_file_manager();
}

void TestWin32Utils::select_in_explorer_falls_back_without_a_file_manager()
{
    FakeXdgOpen xdg;
    QTemporaryDir work;
    // No fake is registered, and the private bus can activate no service, so nobody answers for
    // the file manager's name.
    select_in_explorer(work.filePath(QStringLiteral("shot.png")));
    QTRY_COMPARE(xdg.calls(), QStringList{work.path()});
}

void TestWin32Utils::select_in_explorer_fails_when_the_fallback_cannot_start()
{
    QTemporaryDir empty_bin;
    // With no file manager and no xdg-open, both ways of showing the file are closed.
    ScopedEnv path("PATH", empty_bin.path().toLocal8Bit());
    QTemporaryDir work;
    const QString file = work.filePath(QStringLiteral("shot.png"));
    try {
        select_in_explorer(file);
        QFAIL("select_in_explorer did not raise");
    } catch (const OverlayError &e) {
        // The error has to come out of the call itself and name the file that was asked for, not
        // the folder used by the fallback.
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("Could not show %1 in Explorer: xdg-open was not found on the PATH").arg(file));
    }
}

namespace {

// A session bus of our own, so that the fake file manager meets no real one
// and no service can be activated on it.
class PrivateBus {
public:
    // Starts the daemon and publishes its address in the environment. It reports failure only by
    // leaving _pid at 0, so callers have to check started().
    PrivateBus()
    {
        const QString config = _dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        file.open(QIODevice::WriteOnly);
        // The bus listens on a socket inside the temporary folder, and the policy lets any client
        // own any name, which the fake needs. No service folder is listed, so nothing can be
        // started on demand.
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                  "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                       .arg(_dir.path())
                       .toUtf8());
        file.close();
        // With --fork the launching process exits once the daemon is up, so reading its output
        // comes to an end. The address is printed first and the pid second, and the quotes keep
        // the shell from splitting the path.
        const QByteArray command =
            "dbus-daemon --fork --print-address=1 --print-pid=1 --config-file='" + config.toLocal8Bit() + "'";
        FILE *out = popen(command.constData(), "r");
        if (!out)
            return;
        char line[1024];
        QByteArrayList lines;
        while (std::fgets(line, sizeof line, out))
            lines.append(QByteArray(line).trimmed());
        pclose(out);
        // Both lines are needed: without the pid the daemon could not be stopped later. With fewer
        // lines nothing is changed and the start counts as failed.
        if (lines.size() >= 2) {
            // Must happen before anything opens the session bus, since QtDBus takes the address
            // from this variable when it connects.
            qputenv("DBUS_SESSION_BUS_ADDRESS", lines.at(0));
            _pid = lines.at(1).toInt();
        }
    }
    ~PrivateBus()
    {
        // The daemon has detached itself, so it would outlive the test if it were not stopped by
        // pid. The check matters because kill() with pid 0 signals the caller's whole process
        // group.
        if (_pid > 0)
            ::kill(_pid, SIGTERM);
    }
    bool started() const { return _pid > 0; }

private:
    QTemporaryDir _dir;
    int _pid = 0;
};

}  // namespace

int main(int argc, char **argv)
{
    // Child mode for the screen layout test, handled before the bus so that a child starts no
    // daemon. The application object has to exist first, because the screens are only known once
    // the platform plugin is loaded.
    if (qEnvironmentVariableIsSet("LUMIDRAW_PRINT_DESKTOP_RECT")) {
        QGuiApplication app(argc, argv);
        const QRect r = get_virtual_desktop_rect();
        // The field order and single spaces must match the expected strings in the screen layout
        // rows.
        std::printf("%d %d %d %d\n", r.x(), r.y(), r.width(), r.height());
        return 0;
    }
    // Created before the application, so the address is in place before any D-Bus use. Being
    // destroyed last, it also keeps the daemon running until the test object and the application
    // are gone.
    PrivateBus bus;
    if (!bus.started()) {
        std::fprintf(stderr, "could not start a private dbus-daemon\n");
        return 1;
    }
    // A full QApplication is required because one test creates a QWidget.
    QApplication app(argc, argv);
    TestWin32Utils test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_win32_utils.moc"
