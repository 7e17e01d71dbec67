// The controller's tray icon, the annotated screenshot and the two folder
// openers. The recording half joins here.
#include "controller/app_controller.h"

#include "capture/screenshot.h"
#include "overlay/canvas_scene.h"
#include "overlay/overlay_window.h"
#include "platform/capture_exclusion.h"
#include "settings/settings_manager.h"
#include "system/win32_utils.h"
#include "toolbar/toolbar_window.h"
#include "ui/toast.h"
#include "ui/tray_icon.h"
#include "utils/exceptions.h"
#include "utils/logger.h"
#include "utils/paths.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QSystemTrayIcon>
#include <QWidget>

#include <filesystem>

Q_DECLARE_LOGGING_CATEGORY(lc_controller)

namespace {

// Every top-level window of ours that appears (the toolbar's popups are
// built afresh each time they open) is kept out of screen captures.
class CaptureExclusionFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    // Installed on qApp, so it sees the events of every object in the GUI thread, including popups
    // that did not exist when the filter was made.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            // Child widgets are skipped because only a top-level window is excluded; the property
            // keeps a window that is hidden and shown again from being handled twice.
            if (widget->isWindow() && !widget->property(EXCLUDED).toBool()) {
                widget->setProperty(EXCLUDED, true);
                exclude_window_from_capture(widget);
            }
        }
        // Returning true would swallow the Show event, and the window would never process it.
        return false;
    }

private:
    // _create_tray sets the same property by its literal name, so the two strings must stay equal.
    static constexpr const char *EXCLUDED = "_lumidraw_capture_excluded";
};

// The recordings folder as the recorder resolves it.
QString recordings_folder(SettingsManager &settings)
{
    const QString chosen = settings.get_folder_setting(QStringLiteral("recording_folder"), QString());
    if (chosen.isEmpty())
        return get_default_recording_dir();
    // A relative setting is resolved against the working directory and tidied, so
    // "C:/Rec/../Clips" becomes "C:/Clips".
    const QString absolute = QDir::cleanPath(QFileInfo(chosen).absoluteFilePath());
    // Creates missing parent folders too and throws filesystem_error on failure, which open_folder
    // catches. UTF-16 keeps non-Latin folder names intact.
    std::filesystem::create_directories(std::filesystem::path(absolute.toStdU16String()));
    return absolute;
}

// The folder is resolved inside the try, so failing to create it is logged just like failing to
// open it. Exceptions of other types pass through to the caller.
void open_folder(const std::function<QString()> &resolve, const char *failure)
{
    try {
        open_in_explorer(resolve());
    } catch (const OverlayError &error) {
        log_exception(lc_controller, QString::fromLatin1(failure), error);
    } catch (const std::filesystem::filesystem_error &error) {
        log_exception(lc_controller, QString::fromLatin1(failure), error);
    }
}

} // namespace

// Needs the overlay, the toolbar and the toast to exist already. The capture exclusion is set up
// before the tray test, so it also works on a system without a tray.
void AppController::_create_tray()
{
    _capture_exclusion = new CaptureExclusionFilter(this);
    qApp->installEventFilter(_capture_exclusion);
    for (QWidget *window : {static_cast<QWidget *>(_overlay.get()), static_cast<QWidget *>(_toolbar.get()),
                            static_cast<QWidget *>(_toast.get())}) {
        // Marked by hand, so the filter does not exclude these three again at their first Show
        // event.
        window->setProperty("_lumidraw_capture_excluded", true);
        exclude_window_from_capture(window);
    }

    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        qCWarning(lc_controller, "No system tray available on this system; tray icon disabled.");
        // _tray stays null from here on, which is why its users test it first.
        return;
    }
    _tray = std::make_unique<TrayIcon>(_settings.get_bool_setting(QStringLiteral("autostart_with_windows"), false));
}

// Must run after _create_tray, since the tray's signals are connected only if the icon exists by
// then. The toolbar's requests are wired first and work either way.
void AppController::_connect_capture()
{
    ToolbarWindow *bar = _toolbar.get();
    connect(bar, &ToolbarWindow::screenshot_requested, this, &AppController::_on_screenshot_requested);
    connect(bar, &ToolbarWindow::menu_open_recordings_folder_requested, this,
            &AppController::_open_recordings_folder);
    connect(bar, &ToolbarWindow::menu_open_screenshots_folder_requested, this,
            &AppController::_open_screenshots_folder);
    if (!_tray)
        return;
    connect(_tray.get(), &TrayIcon::toggle_overlay_requested, this, &AppController::_toggle_overlay_visibility);
    connect(_tray.get(), &TrayIcon::exit_requested, this, &AppController::_on_exit_requested);
    connect(_tray.get(), &TrayIcon::open_recordings_folder_requested, this, &AppController::_open_recordings_folder);
    connect(_tray.get(), &TrayIcon::open_screenshots_folder_requested, this,
            &AppController::_open_screenshots_folder);
}

void AppController::_start_capture()
{
    if (_tray)
        _tray->show();
}

// Can run more than once: the filter pointer is cleared after deletion, so a second call skips
// that block.
void AppController::_shutdown_capture()
{
    if (_tray)
        _tray->hide();
    // A screenshot still being written is finished, not cut off.
    wait_for_pending_screenshots();
    if (_capture_exclusion) {
        // The filter is a child of the controller and would die with it, but removing it here ends
        // the exclusion handling at shutdown.
        qApp->removeEventFilter(_capture_exclusion);
        delete _capture_exclusion;
        _capture_exclusion = nullptr;
    }
}

// Returns before the file is written. Errors thrown while grabbing are reported here; those of the
// background write surface later, in _on_screenshot_saved.
void AppController::_on_screenshot_requested()
{
    try {
        // The picture is the desktop beneath the overlay and our windows
        // above it, wherever the window system can tell.
        const WId beneath = _overlay->isVisible() ? _overlay->winId() : WId(0);
        const QFuture<QString> saved = capture_annotated_screenshot(*_overlay->scene(), _settings, std::nullopt, beneath);
        // Each request gets its own watcher, so screenshots taken in quick succession are reported
        // separately.
        auto *watcher = new QFutureWatcher<QString>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
            _on_screenshot_saved(watcher->future());
            // Deferred, because this lambda runs inside a signal of the very watcher being
            // deleted.
            watcher->deleteLater();
        });
        // Set only after the connection is made, so a write that finishes at once is still
        // reported.
        watcher->setFuture(saved);
    } catch (const ScreenCaptureError &error) {
        _report_screenshot_failure(error);
    } catch (const std::filesystem::filesystem_error &error) {
        _report_screenshot_failure(error);
    }
}

void AppController::_on_screenshot_saved(const QFuture<QString> &saved)
{
    QString path;
    try {
        // Takes the path out of the finished future; a failed write comes out here as
        // ScreenCaptureError and ends in the failure toast instead.
        path = screenshot_path(saved);
    } catch (const ScreenCaptureError &error) {
        _report_screenshot_failure(error);
        return;
    }
    const QFileInfo file(path);
    qCInfo(lc_controller, "Screenshot captured: %s", qPrintable(QDir::toNativeSeparators(path)));
    if (_tray)
        _tray->notify(QStringLiteral("Screenshot saved"), QDir::toNativeSeparators(path), path);
    // A late result after shutdown gets no toast. The text names just the last folder:
    // "C:/Pics/Lumi/a.png" reads "Screenshot saved to Lumi: a.png".
    if (_toast && !_shut_down)
        _toast->show_message(
            QStringLiteral("Screenshot saved to %1: %2").arg(file.absoluteDir().dirName(), file.fileName()),
            _toolbar->screenshot_toast_target());
}

// Shared by both stages of a screenshot, the grab and the write. The details go to the log, while
// the toast only says that it failed.
void AppController::_report_screenshot_failure(const std::exception &error)
{
    log_exception(lc_controller, QStringLiteral("Screenshot capture failed."), error);
    if (_toast && !_shut_down)
        _toast->show_message(QStringLiteral("Screenshot failed"), _toolbar->screenshot_toast_target(),
                             QString::fromLatin1(TOAST_PLACEMENT_BESIDE), false);
}

void AppController::_open_recordings_folder()
{
    // The setting is read at each click, so a folder chosen meanwhile is used without any
    // rewiring.
    open_folder([this] { return recordings_folder(_settings); }, "Could not open the recordings folder.");
}

void AppController::_open_screenshots_folder()
{
    open_folder([this] { return resolve_screenshot_folder(_settings); }, "Could not open the screenshots folder.");
}
