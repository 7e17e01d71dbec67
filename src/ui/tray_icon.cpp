/*
 * Puts the icon and its menu in the system tray and shows notifications through the desktop's own
 * service or Qt's bubble. Most menu entries are only passed on as signals; the settings folder and
 * balloon clicks are handled here, and an OverlayError from them is logged instead of passed on.
 * notify() leaves the file in _last_file, and a click reported by either channel takes it out
 * again.
 */
#include "ui/tray_icon.h"

#include "platform/desktop_notifications.h"
#include "system/win32_utils.h"
#include "utils/exceptions.h"
#include "utils/logger.h"
#include "utils/paths.h"

#include <QAction>
#include <QSignalBlocker>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLoggingCategory>
#include <QMenu>

#include <filesystem>
#include <utility>

Q_LOGGING_CATEGORY(lc_tray_icon, "app.ui.tray_icon")

namespace {
const QString TOOL_TIP = QStringLiteral("Lumidraw \u2014 click to show/hide the overlay");
const QString CLICK_TO_SHOW = QStringLiteral("Click to show it in File Explorer.");
} // namespace

TrayIcon::TrayIcon(bool autostart_enabled, QObject *parent)
    : QObject(parent), _icon(new QSystemTrayIcon(this)), _menu(new QMenu()), _notifier(platform::make_desktop_notifier(this))
{
    const QString icon_path = QDir(get_assets_dir()).filePath(QStringLiteral("images/lumidraw.ico"));
    // A missing image file leaves the icon empty instead of stopping the start-up.
    _icon->setIcon(QFileInfo::exists(icon_path) ? QIcon(icon_path) : QIcon());
    _icon->setToolTip(TOOL_TIP);

    connect(_menu->addAction(QStringLiteral("Show/Hide Overlay")), &QAction::triggered, this,
            &TrayIcon::toggle_overlay_requested);
    _menu->addSeparator();
    _autostart = _menu->addAction(QStringLiteral("Start with Windows"));
    _autostart->setCheckable(true);
    _autostart->setChecked(autostart_enabled);
    // Connected after the initial setChecked(), so the starting state isn't reported as a change.
    connect(_autostart, &QAction::toggled, this, &TrayIcon::autostart_toggled);
    connect(_menu->addAction(QStringLiteral("Open Recordings Folder")), &QAction::triggered, this,
            &TrayIcon::open_recordings_folder_requested);
    connect(_menu->addAction(QStringLiteral("Open Screenshots Folder")), &QAction::triggered, this,
            &TrayIcon::open_screenshots_folder_requested);
    connect(_menu->addAction(QStringLiteral("Open Settings Folder")), &QAction::triggered, this,
            &TrayIcon::_open_settings_folder);
    _menu->addSeparator();
    connect(_menu->addAction(QStringLiteral("Exit")), &QAction::triggered, this, &TrayIcon::exit_requested);
    _icon->setContextMenu(_menu);

    connect(_icon, &QSystemTrayIcon::activated, this, &TrayIcon::_on_activated);
    connect(_icon, &QSystemTrayIcon::messageClicked, this, &TrayIcon::_on_message_clicked);
    connect(_notifier, &platform::DesktopNotifier::clicked, this, &TrayIcon::_on_message_clicked);
}

TrayIcon::~TrayIcon()
{
    // The icon goes first because it still refers to the menu deleted next. The icon object itself
    // is a child of this one and is deleted by the QObject destructor.
    _icon->hide();
    delete _menu; // a QMenu cannot be a child of a non-widget
}

void TrayIcon::show()
{
    _icon->show();
}

void TrayIcon::hide()
{
    _icon->hide();
}

void TrayIcon::_on_activated(QSystemTrayIcon::ActivationReason reason)
{
    // A right click arrives as Context and is left to the menu; a middle click does nothing.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        emit toggle_overlay_requested();
}

void TrayIcon::notify(const QString &title, const QString &message, const std::optional<QString> &file)
{
    // Overwritten even when no file is given, so a click on a plain message can't open the file of
    // an earlier one.
    _last_file = file;
    const QString text = file ? message + QLatin1Char('\n') + CLICK_TO_SHOW : message;
    // Asked for each message, so the channel can differ from one to the next.
    if (_notifier->available())
        _notifier->show(title, text, file.has_value(), NOTIFICATION_MS);
    else
        _icon->showMessage(title, text, QSystemTrayIcon::Information, NOTIFICATION_MS);
}

void TrayIcon::_on_message_clicked()
{
    // The member is emptied before Explorer is called, so a second click finds nothing, even after
    // a failure. The local copy still has the path for the log.
    const std::optional<QString> file = std::exchange(_last_file, std::nullopt);
    if (!file)
        return;
    try {
        select_in_explorer(*file);
    } catch (const OverlayError &error) {
        log_exception(lc_tray_icon, QStringLiteral("Could not show %1 in Explorer.").arg(*file), error);
    }
}

void TrayIcon::_open_settings_folder()
{
    // Finding the folder is inside the try as well as opening it. The two error types need
    // separate handlers, as neither derives from the other.
    try {
        open_in_explorer(get_app_data_dir());
    } catch (const OverlayError &error) {
        log_exception(lc_tray_icon, QStringLiteral("Could not open the settings folder."), error);
    } catch (const std::filesystem::filesystem_error &error) {
        log_exception(lc_tray_icon, QStringLiteral("Could not open the settings folder."), error);
    }
}

void TrayIcon::set_autostart_checked(bool checked)
{
    // toggled also fires for changes made in code, so without the blocker this correction would go
    // out as autostart_toggled.
    const QSignalBlocker quiet(_autostart);
    _autostart->setChecked(checked);
}
