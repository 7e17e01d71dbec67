#pragma once
// The one owner of every top-level component and the only place where signals
// cross from one component to another. The toolbar, the overlay and the other
// windows know nothing of each other; every connection is made here.
#include "config/constants.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class HistoryManager;
class OverlayWindow;
class QShortcut;
class QWidget;
class SettingsManager;
class TeleprompterWindow;
class TimerHud;
class Toast;
class ToolbarWindow;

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

    OverlayWindow *overlay() const { return _overlay.get(); }
    ToolbarWindow *toolbar() const { return _toolbar.get(); }
    Toast *toast() const { return _toast.get(); }

    // The one testing seam: what tests read that the program itself only
    // reaches through signals.
    class Testing {
    public:
        HistoryManager *history() const { return _controller._history; }
        void select_tool(ToolId tool) const { _controller._select_tool(tool); }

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

    // ---- Presenter windows: stopwatch and teleprompter (app_controller_presenter.cpp) ----
public:
    TimerHud *timer_hud() const { return _timer_hud.get(); }
    TeleprompterWindow *teleprompter() const { return _teleprompter.get(); }

    void _on_timer_toggled(bool enabled);
    void _on_teleprompter_toggled(bool enabled);
    void _on_teleprompter_window_closed();
    void _on_teleprompter_text_changed(const QString &text);

private:
    // Builds both windows hidden, the script restored, and connects them.
    void _create_presenter_windows();
    void _close_timer_window();
    void _close_teleprompter_window();
    // Top-left for a HUD of `size` beside the toolbar: HUD_TOOLBAR_GAP right
    // of its right edge, at its top, kept on the toolbar's screen.
    QPoint _beside_toolbar(const QSize &size) const;

    std::unique_ptr<TimerHud> _timer_hud;
    std::unique_ptr<TeleprompterWindow> _teleprompter;
};
