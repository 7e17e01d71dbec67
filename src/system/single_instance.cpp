/*
 * Decides by lock which process is the primary copy, and carries the activation request from a
 * later process to it over a local socket. try_become_primary takes the lock before it touches the
 * socket, so the lock alone settles who is primary. notify_primary is the sending half and needs
 * only the server name, while _on_new_connection is the receiving half, driven by the server's
 * signal. release takes both down, server first, and the destructor relies on it.
 */
#include "system/single_instance.h"

#include "platform/instance_lock.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QThread>

Q_LOGGING_CATEGORY(lc_single_instance, "app.system.single_instance")

namespace {

constexpr int CONNECT_WAIT_MS = 250;
constexpr int WRITE_WAIT_MS = 1000;
constexpr int RETRY_PAUSE_MS = 100;
constexpr int READ_WAIT_MS = 500;
const QByteArray ACTIVATE_PREFIX = QByteArrayLiteral("activate");

} // namespace

QString instance_key_for(const QString &app_name, const QString &login_name)
{
    // Example: "My App" with login "jo" gives the raw text "My App-jo" and the key "My_App-jo".
    const QString raw = app_name + u'-' + (login_name.isEmpty() ? QStringLiteral("user") : login_name);
    QString key;
    key.reserve(raw.size());
    // By code point, so that a letter outside the BMP becomes one "_", not two.
    for (const char32_t c : raw.toUcs4()) {
        const bool keep = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')
                          || c == U'_' || c == U'.' || c == U'-';
        // The narrowing cast loses nothing, because a kept character is ASCII.
        key += keep ? QChar(static_cast<char16_t>(c)) : QChar(u'_');
    }
    return key;
}

QString default_instance_key(const QString &app_name)
{
    return instance_key_for(app_name, current_login_name());
}

SingleInstance::SingleInstance(const QString &key, QObject *parent)
    : QObject(parent), _server_name(instance_server_name(key)), _lock(make_instance_lock(key))
{
}

SingleInstance::~SingleInstance()
{
    // Done here because members are destroyed before QObject deletes its children: otherwise the
    // lock object would go while the server still existed.
    release();
}

bool SingleInstance::try_become_primary()
{
    if (!_lock->try_acquire())
        return false;
    auto *server = new QLocalServer(this);
    // Only this user may connect: another account must not be able to make
    // the running copy jump forward.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left behind by a crashed primary would make listen fail;
    // holding the lock, we know no live copy owns it.
    QLocalServer::removeServer(_server_name);
    if (server->listen(_server_name)) {
        connect(server, &QLocalServer::newConnection, this, &SingleInstance::_on_new_connection);
        _server = server;
    } else {
        qCWarning(lc_single_instance, "Single-instance activation server failed to listen: %s",
                  qPrintable(server->errorString()));
        delete server;
    }
    // True even when listen failed: the lock is held, so this copy is primary and merely cannot be
    // asked to come forward.
    return true;
}

bool SingleInstance::notify_primary(double timeout_s)
{
    // The default 3.0 becomes 3000 ms. The deadline is checked only after a failed attempt, so a
    // timeout of 0 still tries once.
    const QDeadlineTimer deadline(static_cast<qint64>(timeout_s * 1000.0));
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(_server_name);
        if (socket.waitForConnected(CONNECT_WAIT_MS)) {
            socket.write(_ACTIVATE_MESSAGE);
            socket.flush();
            socket.waitForBytesWritten(WRITE_WAIT_MS);
            // Zero means that the bytes have left Qt's buffer, not that the primary has read them
            // or acted on them.
            const bool delivered = socket.bytesToWrite() == 0;
            socket.disconnectFromServer();
            return delivered;
        }
        if (deadline.hasExpired()) {
            qCWarning(lc_single_instance, "Could not reach the running copy: %s", qPrintable(socket.errorString()));
            return false;
        }
        QThread::msleep(RETRY_PAUSE_MS);
    }
}

void SingleInstance::release()
{
    if (_server) {
        _server->close();
        delete _server;
        // The null pointer makes a second release skip the server, and is_listening report false.
        _server = nullptr;
    }
    _lock->release();
}

void SingleInstance::_on_new_connection()
{
    // A handler of activation_requested may release the guard meanwhile.
    while (QLocalSocket *socket = _server ? _server->nextPendingConnection() : nullptr) {
        // Data that has already arrived is checked for first, since waitForReadyRead waits for new
        // data. A silent client holds up this thread for at most READ_WAIT_MS.
        if (socket->bytesAvailable() > 0 || socket->waitForReadyRead(READ_WAIT_MS)) {
            const QByteArray message = socket->readAll();
            // A prefix test lets the trailing newline of "activate\n" pass, while a fragment such
            // as "activ" is ignored.
            if (message.startsWith(ACTIVATE_PREFIX)) {
                qCInfo(lc_single_instance, "Another launch asked the running copy to come forward.");
                emit activation_requested();
            }
        }
        socket->abort();
        socket->deleteLater();
    }
}
