/*
 * Implements the notifier for free desktops on the freedesktop Notifications service. Construction
 * subscribes to the service's ActionInvoked signal; show() sends Notify without blocking and
 * learns the notification's id from the reply. That id and its clickable flag are kept for the
 * latest send only, and the slot checks incoming actions against them before emitting `clicked`.
 * All of this runs through the Qt event loop, which must be running for replies and clicks to
 * arrive.
 */
#include "platform/desktop_notifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QVariantMap>

namespace platform {
namespace {
Q_LOGGING_CATEGORY(lc_notifications, "app.platform.desktop_notifications")

const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString PATH = QStringLiteral("/org/freedesktop/Notifications");
const QString INTERFACE = QStringLiteral("org.freedesktop.Notifications");
const QString DEFAULT_ACTION = QStringLiteral("default");

} // namespace

class FreedesktopNotifier final : public DesktopNotifier {
    Q_OBJECT
public:
    // Without a session bus the subscription is skipped and the object still works, with
    // available() returning false. The SLOT text is matched at run time, so it must follow any
    // change to the slot's name or parameters.
    explicit FreedesktopNotifier(QObject *parent) : DesktopNotifier(parent)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected())
            bus.connect(SERVICE, PATH, INTERFACE, QStringLiteral("ActionInvoked"), this,
                        SLOT(_on_action_invoked(uint, QString)));
    }

    bool available() const override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface())
            return false;
        QDBusConnectionInterface *names = bus.interface();
        if (names->isServiceRegistered(SERVICE).value())
            return true;
        // The bus can start an activatable service when the first call reaches it, so not running
        // yet is no obstacle.
        return names->activatableServiceNames().value().contains(SERVICE);
    }

    void show(const QString &title, const QString &message, bool clickable, int timeout_ms) override
    {
        QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("Notify"));
        // One key and label pair when clickable, otherwise no action at all.
        const QStringList actions = clickable ? QStringList{DEFAULT_ACTION, QStringLiteral("Show")} : QStringList{};
        // The arguments are positional and typed. The uint(0) means that no existing notification
        // is replaced, and the empty map carries no hints.
        call << QStringLiteral("Lumidraw") << uint(0) << QStringLiteral("dialog-information") << title << message
             << actions << QVariantMap() << timeout_ms;
        // Numbers this send; the lambda keeps its own copy to compare with the counter when the
        // reply comes.
        const quint64 sent = ++_sent;
        // Parented to this object, and the connection below uses it as context, so destroying the
        // notifier drops pending replies instead of running the lambda on a dead object.
        auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, sent, clickable] {
            const QDBusPendingReply<uint> reply = *watcher;
            watcher->deleteLater();
            if (reply.isError()) {
                qCWarning(lc_notifications, "The desktop notification could not be shown: %s",
                          qPrintable(reply.error().message()));
                return;
            }
            if (sent == _sent) { // an older send's late reply must not win
                _latest_id = reply.value();
                _latest_clickable = clickable;
            }
        });
    }

private slots:
    // The signal reaches every subscriber on the bus, whichever program sent the notification,
    // hence the check of the id before the action key.
    void _on_action_invoked(uint id, const QString &action)
    {
        if (id == _latest_id && _latest_clickable && action == DEFAULT_ACTION)
            emit clicked();
    }

private:
    uint _latest_id = 0;
    bool _latest_clickable = false;
    quint64 _sent = 0;
};

DesktopNotifier *make_desktop_notifier_x11(QObject *parent)
{
    return new FreedesktopNotifier(parent);
}

} // namespace platform

#include "desktop_notifications_x11.moc"
