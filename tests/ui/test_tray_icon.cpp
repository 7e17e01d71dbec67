#include "ui/tray_icon.h"

#include "platform/desktop_notifications.h"

#include "../private_x_server.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Against the real services: an XEmbed tray host (trayer) on an X server of
// the test's own, and a notification server (dunst) on a private session bus.
namespace {

PrivateXServer *server = nullptr;

// Stands in for the desktop's file manager on the private bus, which has none.
class FileManagerPeer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // One entry per call, so its size counts the calls and each entry holds that call's URIs.
    QList<QStringList> shown;

public slots:
    // The unnamed string must stay: D-Bus matches a call by its signature, here a string list
    // followed by a string.
    void ShowItems(const QStringList &uris, const QString &) { shown.append(uris); }
};

// Blocks for up to 10 seconds and returns standard output only; a program that cannot start yields
// an empty string.
QString run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Summaries and bodies of the notifications dunst has shown and retired.
QList<QPair<QString, QString>> dunst_history()
{
    const QJsonDocument doc = QJsonDocument::fromJson(run("dunstctl", {"history"}).toUtf8());
    QList<QPair<QString, QString>> out;
    // The notifications sit in the first inner array of "data". Unreadable output falls through as
    // empty JSON values and gives an empty list.
    for (const QJsonValue &entry : doc.object().value("data").toArray().at(0).toArray()) {
        const QJsonObject n = entry.toObject();
        // dunst wraps each field in an object of its own, hence the second "data" lookup.
        out.append({n.value("summary").toObject().value("data").toString(),
                    n.value("body").toObject().value("data").toString()});
    }
    return out;
}

int dunst_displayed()
{
    const QString out = run("dunstctl", {"count", "displayed"});
    // Text that is not a number also comes out as 0.
    return out.trimmed().toInt();
}

} // namespace

class TestTrayIcon : public QObject {
    Q_OBJECT

    std::unique_ptr<FileManagerPeer> _file_manager;
    QTemporaryDir _dir;

private slots:
    void initTestCase()
    {
        _file_manager = std::make_unique<FileManagerPeer>();
        // A named connection of its own makes the peer a separate bus client, so requests to it
        // travel over the bus as they would to a real file manager.
        QDBusConnection peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "file_manager_peer");
        // The object goes up before the service name, so whoever sees the name can already call
        // it.
        QVERIFY(peer.registerObject("/org/freedesktop/FileManager1", _file_manager.get(),
                                    QDBusConnection::ExportAllSlots));
        QVERIFY(peer.registerService("org.freedesktop.FileManager1"));
    }
    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus("file_manager_peer");
    }
    // Runs before every test function and data row, so counts of shown files start from zero.
    void init() { _file_manager->shown.clear(); }

    void the_tray_host_embeds_the_icon()
    {
        QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
        TrayIcon tray;
        tray.show();
        // Embedding happens asynchronously; the icon has a non-empty geometry only after the host
        // has taken it in.
        QTRY_VERIFY_WITH_TIMEOUT(!tray.testing().icon()->geometry().isEmpty(), 10000);
        QVERIFY(!tray.testing().icon()->icon().isNull());
        QCOMPARE(tray.testing().icon()->toolTip(), QStringLiteral("Lumidraw \u2014 click to show/hide the overlay"));
        QStringList entries;
        // Separators become "--", so a single comparison covers texts, order and grouping.
        for (const QAction *action : tray.testing().menu()->actions())
            entries.append(action->isSeparator() ? QString("--") : action->text());
        QCOMPARE(entries, (QStringList{"Show/Hide Overlay", "--", "Start with Windows", "Open Recordings Folder",
                                       "Open Screenshots Folder", "Open Settings Folder", "--", "Exit"}));
        QCOMPARE(tray.testing().icon()->contextMenu(), tray.testing().menu());
    }

    void menu_entries_emit_their_signals_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QByteArray>("signal");
        // SIGNAL() puts a digit before the signature, and the rows keep it; the comparison in the
        // test strips it again.
        QTest::newRow("toggle") << "Show/Hide Overlay" << QByteArray(SIGNAL(toggle_overlay_requested()));
        QTest::newRow("recordings") << "Open Recordings Folder"
                                    << QByteArray(SIGNAL(open_recordings_folder_requested()));
        QTest::newRow("screenshots") << "Open Screenshots Folder"
                                     << QByteArray(SIGNAL(open_screenshots_folder_requested()));
        QTest::newRow("exit") << "Exit" << QByteArray(SIGNAL(exit_requested()));
    }
    void menu_entries_emit_their_signals()
    {
        QFETCH(QString, entry);
        QFETCH(QByteArray, signal);
        TrayIcon tray;
        // Spies cannot be copied or moved, so the vector holds pointers to them.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (const char *each : {SIGNAL(toggle_overlay_requested()), SIGNAL(open_recordings_folder_requested()),
                                 SIGNAL(open_screenshots_folder_requested()), SIGNAL(exit_requested())})
            spies.push_back(std::make_unique<QSignalSpy>(&tray, each));
        QAction *action = nullptr;
        for (QAction *a : tray.testing().menu()->actions())
            if (a->text() == entry)
                action = a;
        QVERIFY(action);
        action->trigger();
        // Every signal is watched, so an entry that also fired a wrong one would fail. signal()
        // has no leading digit, hence mid(1): "2exit_requested()" becomes "exit_requested()".
        for (const auto &spy : spies)
            QCOMPARE(spy->count(), spy->signal() == signal.mid(1) ? 1 : 0);
    }

    void clicks_on_the_icon_data()
    {
        QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
        QTest::addColumn<int>("toggles");
        QTest::newRow("single click") << QSystemTrayIcon::Trigger << 1;
        QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << 1;
        QTest::newRow("context menu") << QSystemTrayIcon::Context << 0;
        QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << 0;
    }
    void clicks_on_the_icon()
    {
        QFETCH(QSystemTrayIcon::ActivationReason, reason);
        QFETCH(int, toggles);
        TrayIcon tray;
        QSignalSpy spy(&tray, &TrayIcon::toggle_overlay_requested);
        // Emitting Qt's own signal stands in for a real click, so the reason can be chosen
        // exactly.
        emit tray.testing().icon()->activated(reason);
        QCOMPARE(spy.count(), toggles);
    }

    void autostart_entry_starts_ticked_and_reports_changes()
    {
        TrayIcon ticked(true);
        QVERIFY(ticked.testing().autostart_action()->isCheckable());
        QVERIFY(ticked.testing().autostart_action()->isChecked());
        QSignalSpy spy(&ticked, &TrayIcon::autostart_toggled);
        // The entry starts ticked, so triggering it unticks it and the signal carries false.
        ticked.testing().autostart_action()->trigger();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), false);
        QVERIFY(!TrayIcon().testing().autostart_action()->isChecked());
        // Putting the mark back after a failed switch reports no change.
        ticked.set_autostart_checked(true);
        // The count stays at 1 although the mark changed: only a user's toggle is reported, not
        // set_autostart_checked().
        QVERIFY(ticked.testing().autostart_action()->isChecked());
        QCOMPARE(spy.count(), 1);
    }

    void notification_reaches_the_server_and_a_click_shows_the_file()
    {
        TrayIcon tray;
        tray.show();
        QVERIFY(tray.testing().notifier()->available());
        const QString file = _dir.filePath("lumidraw_20250314_093005.png");
        // dunst keeps its history between tests, so the check below looks for growth instead of a
        // fixed size.
        const qsizetype before = dunst_history().size();
        tray.notify("Screenshot saved", file, file);
        QTRY_COMPARE_WITH_TIMEOUT(dunst_displayed(), 1, 5000);
        QTest::qWait(200); // the server's reply with the notification's id
        // Invokes the notification's action from the server's side, as a click on the bubble
        // would.
        run("dunstctl", {"action", "0"});
        QTRY_COMPARE_WITH_TIMEOUT(_file_manager->shown.size(), 1, 5000);
        QCOMPARE(_file_manager->shown.at(0), QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)});
        // A notification enters the history only after it is closed.
        run("dunstctl", {"close-all"});
        QTRY_VERIFY_WITH_TIMEOUT(dunst_history().size() > before, 5000);
        // The newest entry comes first. The second line of the body is added by notify(), which
        // was passed the bare path as text.
        QCOMPARE(dunst_history().first(),
                 qMakePair(QString("Screenshot saved"), file + "\nClick to show it in File Explorer."));
    }

    void only_the_latest_balloon_opens_its_file_once()
    {
        TrayIcon tray;
        const QString file = _dir.filePath("shot.png");
        tray.notify("Screenshot saved", file, file);
        emit tray.testing().icon()->messageClicked();
        emit tray.testing().icon()->messageClicked(); // a second click on the same balloon
        // The first click uses up the stored file, so the second opens nothing.
        QTRY_COMPARE(_file_manager->shown.size(), 1);
        tray.notify("Screenshot saved", file, file);
        // This message has no file and replaces the earlier one, so a click must not open the
        // older screenshot.
        tray.notify("Project saved", "/tmp/x.lumlog");
        emit tray.testing().icon()->messageClicked();
        // Nothing should arrive, so there is no event to wait for; the pause gives an unwanted
        // call time to show up before the count is checked.
        QTest::qWait(300);
        QCOMPARE(_file_manager->shown.size(), 1);
        run("dunstctl", {"close-all"});
    }
};

int main(int argc, char **argv)
{
    PrivateXServer x;
    server = &x;
    if (x.start(QStringLiteral("1920x1080")).isEmpty())
        return 1;
    QProcess bus;
    // Staying in the foreground keeps the daemon a child process that can be stopped at the end,
    // and its address is printed to standard output for reading below.
    bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!bus.waitForStarted() || !bus.waitForReadyRead(10000))
        return 1;
    const QByteArray address = bus.readLine().trimmed();
    // Set before QApplication and the first use of the session bus, because the address is read
    // from the environment on connecting.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    // The tray protocol under test belongs to X11, so another platform plugin would not reach the
    // tray host.
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (!x.spawn("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                            "--heighttype", "pixel", "--height", "24"}) ||
        !x.spawn("dunst"))
        return 1;
    int status = 1;
    {
        QApplication app(argc, argv);
        QElapsedTimer clock;
        clock.start();
        // The tray host needs a moment to announce itself. After 10 seconds the tests run
        // regardless, and the first check in the_tray_host_embeds_the_icon() reports its absence.
        while (!QSystemTrayIcon::isSystemTrayAvailable() && clock.elapsed() < 10000)
            QTest::qWait(100);
        TestTrayIcon test;
        status = QTest::qExec(&test, argc, argv);
    }
    PrivateXServer::stop(&bus);
    return status;
}

#include "test_tray_icon.moc"
