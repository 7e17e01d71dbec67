/*
 * Sends desktop notifications over the session bus and turns the user's activation of the newest
 * one into the `clicked` signal. The constructor subscribes to ActionInvoked, and show() posts a
 * Notify call whose asynchronous reply brings the id the service assigned. The slot compares later
 * signals with that remembered id, so the reply handler and the slot share the latest id and its
 * clickable flag.
 */
#include "platform/desktop_notifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QVariantMap>

namespace {
Q_LOGGING_CATEGORY(lc_notifications, "app.platform.desktop_notifications")

const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString PATH = QStringLiteral("/org/freedesktop/Notifications");
const QString INTERFACE = QStringLiteral("org.freedesktop.Notifications");
const QString DEFAULT_ACTION = QStringLiteral("default");
} // namespace

DesktopNotifier::DesktopNotifier(QObject *parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.connect(SERVICE, PATH, INTERFACE, QStringLiteral("ActionInvoked"), this,
                    SLOT(_on_action_invoked(uint, QString)));
}

DesktopNotifier::~DesktopNotifier() = default;

// A service that is not running still counts if the bus can start it by name, because the Notify
// call itself then launches it.
bool DesktopNotifier::available() const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    QDBusConnectionInterface *names = bus.interface();
    if (names->isServiceRegistered(SERVICE).value())
        return true;
    return names->activatableServiceNames().value().contains(SERVICE);
}

void DesktopNotifier::show(const QString &title, const QString &message, bool clickable, int timeout_ms)
{
    QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("Notify"));
    // Actions travel as pairs of key and label, so the list holds one action. Its key is what
    // comes back in ActionInvoked.
    const QStringList actions = clickable ? QStringList{DEFAULT_ACTION, QStringLiteral("Show")} : QStringList{};
    // Order and types must match the Notify signature; the explicit uint(0) is the id to replace,
    // and zero asks for a new notification.
    call << QStringLiteral("Lumidraw") << uint(0) << QStringLiteral("dialog-information") << title << message
         << actions << QVariantMap() << timeout_ms;
    const quint64 sent = ++_sent;
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, sent, clickable] {
        const QDBusPendingReply<uint> reply = *watcher;
        watcher->deleteLater();
        if (reply.isError()) {
            qCWarning(lc_notifications, "The desktop notification could not be shown: %s",
                      qPrintable(reply.error().message()));
            return;
        }
        // With sends 1 and 2 under way, a late reply to 1 finds _sent at 2 and is ignored, so the
        // older id cannot replace the newer.
        if (sent == _sent) {
            _latest_id = reply.value();
            _latest_clickable = clickable;
        }
    });
}

// ActionInvoked is broadcast for other programs' notifications too, so the id decides whether the
// click is ours.
void DesktopNotifier::_on_action_invoked(uint id, const QString &action)
{
    if (id == _latest_id && _latest_clickable && action == DEFAULT_ACTION)
        emit clicked();
}
