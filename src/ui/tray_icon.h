#pragma once
// The program's icon in the system tray: a click shows or hides the overlay
// and toolbar, its menu holds the toggle, the autostart switch, the folder
// shortcuts and Exit, and it shows the balloons that confirm saved files. A
// click on such a balloon shows the file in the file manager, once, and only
// for the latest balloon. Where the desktop has a notification service of its
// own, the balloons go there instead of into Qt's bubble.
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <optional>

namespace platform {
class DesktopNotifier;
}
class QAction;
class QMenu;

class TrayIcon final : public QObject {
    Q_OBJECT
public:
    static constexpr int NOTIFICATION_MS = 3000;

    explicit TrayIcon(bool autostart_enabled = false, QObject *parent = nullptr);
    ~TrayIcon() override;

    void show();
    void hide();
    // With a file, the message invites a click that shows it in the file manager.
    void notify(const QString &title, const QString &message, const std::optional<QString> &file = std::nullopt);

    // Shows the entry's state as it really is, without reporting a change:
    // a failed switch must not leave the mark claiming otherwise.
    void set_autostart_checked(bool checked);

    // The one testing seam: the icon, its menu and the notifier, whose
    // signals tests raise as the desktop would.
    class Testing {
    public:
        QSystemTrayIcon *icon() const { return _tray._icon; }
        QMenu *menu() const { return _tray._menu; }
        QAction *autostart_action() const { return _tray._autostart; }
        platform::DesktopNotifier *notifier() const { return _tray._notifier; }

    private:
        friend class TrayIcon;
        explicit Testing(TrayIcon &tray) : _tray(tray) {}
        TrayIcon &_tray;
    };
    Testing testing() { return Testing(*this); }

signals:
    void toggle_overlay_requested();
    void autostart_toggled(bool enabled);
    void exit_requested();
    void open_recordings_folder_requested();
    void open_screenshots_folder_requested();

private:
    void _on_activated(QSystemTrayIcon::ActivationReason reason);
    void _on_message_clicked();
    void _open_settings_folder();

    QSystemTrayIcon *_icon;
    QMenu *_menu;
    QAction *_autostart;
    platform::DesktopNotifier *_notifier;
    std::optional<QString> _last_file;
};
