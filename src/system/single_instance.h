#pragma once
// One running copy per user. The first launch takes a lock the operating
// system owns and listens on a local socket; a later launch finds the lock
// taken, sends "activate" to the socket and exits, and the first copy emits
// activation_requested so that it can come forward.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class InstanceLock;
class QLocalServer;

inline constexpr const char *_ACTIVATE_MESSAGE = "activate\n";

// "<app name>-<login name>" (or "-user" when the login name is unknown), with
// every character other than an ASCII letter or digit, "_", "." and "-"
// replaced by one "_".
QString default_instance_key(const QString &app_name);
// The same rule, with the login name given.
QString instance_key_for(const QString &app_name, const QString &login_name);

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString &key, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Where the activation server listens (a socket path off Windows).
    QString server_name() const { return _server_name; }

    // Called once at start-up: true when this process is the primary copy,
    // holding the lock and (unless listening failed) serving activations.
    bool try_become_primary();
    // In a second copy, before any event loop runs: delivers "activate",
    // retrying while the primary may not be listening yet.
    bool notify_primary(double timeout_s = 3.0);
    // Closes the server and gives up the lock; a second call does nothing.
    void release();

    bool is_listening() const { return _server != nullptr; }

signals:
    void activation_requested();

private:
    void _on_new_connection();

    QString _server_name;
    std::unique_ptr<InstanceLock> _lock;
    QLocalServer *_server = nullptr;
};
