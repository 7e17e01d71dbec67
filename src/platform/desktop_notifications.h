#pragma once
// The desktop's own notification service, where there is one: on free
// desktops the freedesktop Notifications service on the session bus (a
// tray icon there may be an XEmbed icon, whose balloons would be Qt's own
// bubble instead of the desktop's notifications). On Windows the tray's
// balloons are the system's notifications already and this reports itself
// unavailable.
#include <QObject>
#include <QString>

class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifier(QObject *parent = nullptr);
    ~DesktopNotifier() override;

    // Whether the service is running or can be started on demand. Asked
    // once per notification; answers quickly.
    bool available() const;
    // Sends without waiting for the service. A clickable notification emits
    // `clicked` when the user activates it; only the latest one counts.
    void show(const QString &title, const QString &message, bool clickable, int timeout_ms);

signals:
    void clicked();

private slots:
    void _on_action_invoked(uint id, const QString &action);

private:
    uint _latest_id = 0;
    bool _latest_clickable = false;
    quint64 _sent = 0; // replies of older sends must not overwrite _latest_id
};
