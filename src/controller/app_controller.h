#pragma once
// The one owner of every top-level component and the only place where signals
// cross from one component to another. The toolbar, the overlay and the other
// windows know nothing of each other; every connection is made here.
#include "config/constants.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <QMetaObject>
#include <QPointer>
#include <QWindow>  // WId

#include <functional>
#include <memory>

class Autosave;
class ClickWatcher;
class HistoryManager;
class HotkeyManager;
class QScreen;
class QTimer;
class OverlayWindow;
class QShortcut;
class QWidget;
class SettingsManager;
class TeleprompterWindow;
class TimerHud;
class Toast;
class ToolbarWindow;
class TrayIcon;
class Recorder;
class RecordingHud;
class QTimer;
template <typename T>
class QFuture;

class QMessageBox;

// The About box as the menu shows it: above the overlay, in the dark theme.
std::unique_ptr<QMessageBox> make_about_box();

class AppController final : public QObject {
    Q_OBJECT
public:
    // Builds and primes everything from the stored settings; shows nothing.
    // Throws what its parts throw (DatabaseError, SettingsError, ...).
    explicit AppController(SettingsManager *settings = nullptr, QObject *parent = nullptr);
    ~AppController() override;

    // Shows the overlay and the toolbar and starts the background services.
    void start();
    // Stops and closes everything; safe to call more than once.
    void shutdown();

    // The keeper's test whether `upper` lies above `lower`; is_window_above by
    // default. Throws OverlayError when the stacking cannot be read.
    using ZOrderTest = std::function<bool(WId upper, WId lower)>;
    // Asks for a file name. `save` picks a save dialog, else an open dialog;
    // `selected_filter` receives the filter the user chose. Empty: cancelled.
    using FileDialog = std::function<QString(bool save, const QString &title, const QString &start,
                                             const QString &filter, QString *selected_filter)>;
    // Tells the user in the tray's balloon; does nothing without a tray.
    using TrayNotifier = std::function<void(const QString &title, const QString &message)>;

    // The one testing seam: the components the controller owns (the rest of
    // the program reaches them only through the signals wired here), the
    // handlers those signals reach, and stand-ins for the dialogs, the
    // balloons and the stacking test.
    class Testing {
    public:
        // The components the controller owns and wires together.
        OverlayWindow *overlay() const { return _controller._overlay.get(); }
        ToolbarWindow *toolbar() const { return _controller._toolbar.get(); }
        Toast *toast() const { return _controller._toast.get(); }
        TimerHud *timer_hud() const { return _controller._timer_hud.get(); }
        TeleprompterWindow *teleprompter() const { return _controller._teleprompter.get(); }
        Autosave *autosave() const { return _controller._autosave.get(); }
        // Null when the system offers no tray.
        TrayIcon *tray() const { return _controller._tray.get(); }
        Recorder *recorder() const { return _controller._recorder.get(); }
        RecordingHud *recording_hud() const { return _controller._recording_hud.get(); }
        HistoryManager *history() const { return _controller._history; }
        void select_tool(ToolId tool) const { _controller._select_tool(tool); }

        // Window housekeeping and global input.
        HotkeyManager *hotkeys() const { return _controller._hotkeys; }
        ClickWatcher *click_watcher() const { return _controller._click_watcher; }
        void toggle_overlay_visibility() const { _controller._toggle_overlay_visibility(); }
        bool is_shown() const { return _controller._is_shown(); }
        QString toggle_overlay_hint() const { return _controller._toggle_overlay_hint(); }
        void keep_toolbar_on_top() const { _controller._keep_toolbar_on_top(); }
        void on_screens_changed() const { _controller._on_screens_changed(); }
        void on_hotkey_triggered(const QString &action) const { _controller._on_hotkey_triggered(action); }
        QTimer *toolbar_raise_timer() const { return _controller._toolbar_raise_timer; }
        void set_zorder_test(ZOrderTest test) const { _controller._zorder_test = std::move(test); }

        // Projects, export, autostart and crash recovery.
        void set_file_dialog(FileDialog dialog) const { _controller._file_dialog = std::move(dialog); }
        void set_tray_notifier(TrayNotifier notifier) const { _controller._tray_notifier = std::move(notifier); }
        void on_save_project_requested() const { _controller._on_save_project_requested(); }
        void on_open_project_requested() const { _controller._on_open_project_requested(); }
        void on_import_project_requested() const { _controller._on_import_project_requested(); }
        void on_export_requested() const { _controller._on_export_requested(); }
        void on_autostart_toggled(bool enabled) const { _controller._on_autostart_toggled(enabled); }
        void offer_recovery() const { _controller._offer_recovery(); }

        void on_screenshot_requested() const { _controller._on_screenshot_requested(); }

    private:
        friend class AppController;
        explicit Testing(AppController &controller) : _controller(controller) {}
        AppController &_controller;
    };
    Testing testing() { return Testing(*this); }

private:
    // Tool changes that do not come from the toolbar's own buttons.
    void _select_tool(ToolId tool);

    void _on_tool_selected(ToolId tool);
    void _on_color_selected(const QString &color);
    void _on_pen_size_selected(int size);
    void _on_toolbar_moved(int x, int y);
    void _on_clear_requested();
    void _on_ink_visibility_toggled(bool visible);
    void _on_fill_toggled(bool enabled);
    void _on_screen_mode_changed(const QString &mode);
    void _show_about();
    void _open_settings_folder();
    void _on_exit_requested();
    void _ensure_toolbar_on_a_connected_screen();

    void _register_tool_shortcuts();
    void _add_shortcut(QWidget *widget, const QString &key, const std::function<void()> &action);
    void _connect_core();

    SettingsManager &_settings;
    HistoryManager *const _history;
    std::unique_ptr<OverlayWindow> _overlay;
    std::unique_ptr<ToolbarWindow> _toolbar;
    std::unique_ptr<Toast> _toast;
    QList<QShortcut *> _tool_shortcuts;
    bool _shut_down = false;

    // ---- Window housekeeping and global input (app_controller_housekeeping.cpp) ----
public:
    // A second launch: shows what was hidden, raises and activates the
    // toolbar and says that the program was running already.
    void bring_to_front();

private:
    // Hides the overlay and the toolbar together, or shows both when either
    // is hidden. The tray, the menu's Close Toolbar and the hotkey call it.
    void _toggle_overlay_visibility();
    // Both the overlay and the toolbar visible.
    bool _is_shown() const;
    // The tray's message when the windows go: names the show/hide key only
    // while the global hotkeys listen for it.
    QString _toggle_overlay_hint() const;
    void _keep_toolbar_on_top();
    void _on_screens_changed();
    void _on_hotkey_triggered(const QString &action);
    void _on_click_highlight_toggled(bool enabled);
    // A press anywhere on the desktop, in the device pixels the system reports.
    void _on_global_click(int x, int y);

    void _setup_housekeeping();
    void _start_housekeeping();
    void _stop_housekeeping_timers();
    void _stop_global_input();
    void _connect_screen_signals();
    void _disconnect_tracked_screens();
    void _disconnect_screen_signals();
    // A text field of ours has the keyboard: the key went to it, and editing
    // the canvas as well would undo or clear what the user did not mean.
    bool _own_text_field_has_focus() const;

    HotkeyManager *_hotkeys = nullptr;
    ClickWatcher *_click_watcher = nullptr;
    QTimer *_toolbar_raise_timer = nullptr;
    QList<QPointer<QScreen>> _tracked_screens;
    QList<QMetaObject::Connection> _screen_connections;
    QList<QMetaObject::Connection> _application_screen_connections;
    ZOrderTest _zorder_test;

    // ---- Presenter windows: stopwatch and teleprompter (app_controller_presenter.cpp) ----
private:
    void _on_timer_toggled(bool enabled);
    void _on_teleprompter_toggled(bool enabled);
    void _on_teleprompter_window_closed();
    void _on_teleprompter_text_changed(const QString &text);
    // Builds both windows hidden, the script restored, and connects them.
    void _create_presenter_windows();
    void _close_timer_window();
    void _close_teleprompter_window();
    // Top-left for a HUD of `size` beside the toolbar: HUD_TOOLBAR_GAP right
    // of its right edge, at its top, kept on the toolbar's screen.
    QPoint _beside_toolbar(const QSize &size) const;

    std::unique_ptr<TimerHud> _timer_hud;
    std::unique_ptr<TeleprompterWindow> _teleprompter;

    // ---- Projects, export, autostart and crash recovery (app_controller_projects.cpp) ----
private:
    void _on_save_project_requested();
    void _on_open_project_requested();
    void _on_import_project_requested();
    void _on_export_requested();
    void _on_autostart_toggled(bool enabled);
    QString _default_project_folder() const;
    static QString _export_format_from_filter(const QString &filter);
    // `path` with `extension` (".lumlog") in place of its last extension,
    // unless that already matches in any letter case.
    static QString _with_extension(const QString &path, const QString &extension);
    // At start-up: a recovery copy left by a crash is offered back.
    void _offer_recovery();

    void _connect_projects();
    void _notify_tray(const QString &title, const QString &message);
    // Runs open or import with the busy cursor; returns whether it worked.
    bool _load_into_canvas(bool replace, const QString &path);

    FileDialog _file_dialog;
    TrayNotifier _tray_notifier;
    std::unique_ptr<Autosave> _autosave;

    // ---- tray, screenshot and recording (app_controller_capture.cpp) ----
private:
    // Grabs and renders at once; the toast and the notification follow when
    // the file is written.
    void _on_screenshot_requested();
    void _open_recordings_folder();
    void _open_screenshots_folder();
    void _create_tray();
    void _connect_capture();
    void _start_capture();
    void _shutdown_capture();
    void _on_screenshot_saved(const QFuture<QString> &saved);
    void _report_screenshot_failure(const std::exception &error);

    std::unique_ptr<TrayIcon> _tray;
    QObject *_capture_exclusion = nullptr;

    // Recording (app_controller_recording.cpp).
private slots:
    void _on_recording_toggled(bool enabled);
    void _on_recording_pause_toggle_requested();
    void _on_recording_elapsed_tick();

private:
    void _create_recorder();
    void _recover_unfinished_recordings();
    void _shutdown_recording();
    void _show_recording_toast(const QString &text, bool ok, int duration_ms);

    std::unique_ptr<Recorder> _recorder;
    std::unique_ptr<RecordingHud> _recording_hud;
    QRect _recording_hud_frame;
    qint64 _recording_elapsed_seconds = 0;
    bool _mic_blocked_warned = false;
    QTimer *_recording_elapsed_timer = nullptr;
    // ---- end of tray, screenshot and recording ----
};
