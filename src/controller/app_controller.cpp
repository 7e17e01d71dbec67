/*
 * Ties the overlay, the toolbar, the undo history and the settings together. The constructor reads
 * the saved state once, gives the same values to both windows and then connects the toolbar's
 * signals to handlers here. A handler applies the change to the overlay and, where the choice
 * should survive a restart, stores it in the settings. Single-key shortcuts join the same paths,
 * either through a handler or through the toolbar. start() shows the windows and sets the
 * background work going; shutdown() takes everything down in a fixed order and has to bear being
 * called again, since both an exit request and the destructor run it.
 */
#include "controller/app_controller.h"

#include "drawing/commands.h"
#include "drawing/history.h"
#include "drawing/item_types.h"
#include "overlay/canvas_scene.h"
#include "overlay/overlay_window.h"
#include "project/autosave.h"
#include "recorder/recorder.h"
#include "settings/settings_manager.h"
#include "system/win32_utils.h"
#include "toolbar/recording_hud.h"
#include "toolbar/teleprompter_window.h"
#include "toolbar/timer_hud.h"
#include "toolbar/toolbar_window.h"
#include "ui/dialogs.h"
#include "ui/styles.h"
#include "ui/tray_icon.h"
#include "ui/toast.h"
#include "utils/exceptions.h"
#include "utils/logger.h"
#include "utils/paths.h"

#include <QApplication>
#include <QWindow>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include <algorithm>

Q_LOGGING_CATEGORY(lc_controller, "app.controller.app_controller")

namespace {

// A string_view need not end in a zero byte, so its length is passed along instead of letting Qt
// search for the end.
QString qstr(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const char *on_off(bool value)
{
    return value ? "True" : "False";
}

} // namespace

// A null `settings_manager` selects the shared one. Only a reference is kept, so the manager has
// to outlive the controller, whose destructor still flushes it. The history is a QObject child and
// is therefore deleted after the destructor's body has run.
AppController::AppController(SettingsManager *settings_manager, QObject *parent)
    : QObject(parent),
      _settings(settings_manager ? *settings_manager : get_settings_manager()),
      _history(new HistoryManager(this))
{
    const ToolId tool = _settings.get_selected_tool();
    const QString color = _settings.get_color();
    const int pen_size = _settings.get_pen_size();
    const bool ink_visible = _settings.get_ink_visible();
    const bool fill_enabled = _settings.get_fill_enabled();
    const QStringList recent_colors = _settings.get_recent_colors();
    const bool click_highlight = _settings.get_click_highlight_enabled();
    const QPoint toolbar_pos = _settings.get_toolbar_position();

    _overlay = std::make_unique<OverlayWindow>(_history);
    ToolbarState initial;
    initial.tool = tool;
    initial.color = color;
    initial.pen_size = pen_size;
    initial.ink_visible = ink_visible;
    initial.fill_enabled = fill_enabled;
    initial.recent_colors = recent_colors;
    initial.click_highlight_enabled = click_highlight;
    _toolbar = std::make_unique<ToolbarWindow>(initial);

    // Owned by the overlay for the window manager (not a Qt parent): it then
    // always stacks the toolbar above the overlay, even after a click on the
    // overlay raised it.
    _overlay->winId();
    _toolbar->winId();
    // windowHandle() is null until a native window exists; the two winId() calls force its
    // creation before either window has been shown.
    _toolbar->windowHandle()->setTransientParent(_overlay->windowHandle());

    // The saved position comes first, because the two checks after it judge where the toolbar now
    // stands. position_changed is not connected yet, so none of these moves reaches
    // _on_toolbar_moved.
    _toolbar->move(toolbar_pos);
    _ensure_toolbar_on_a_connected_screen();
    _toolbar->ensure_fits_on_screen();

    // The toolbar received these values in its initial state; the overlay gets the same ones
    // through its setters.
    _overlay->apply_tool(tool);
    _overlay->set_color(color);
    _overlay->set_pen_size(pen_size);
    _overlay->set_ink_visible(ink_visible);
    _overlay->set_fill_enabled(fill_enabled);

    _toast = std::make_unique<Toast>();

    // Shortcuts and connections take pointers to both windows, so this can only follow their
    // construction.
    _register_tool_shortcuts();
    _connect_core();
    _create_tray();
    _connect_capture();
    _create_recorder();
    _setup_housekeeping();
    _create_presenter_windows();
    _connect_projects();

    const QPoint pos = _toolbar->pos();
    qCInfo(lc_controller, "AppController ready (tool=%s, color=%s, pen_size=%d, toolbar_pos=(%d, %d))",
           qPrintable(qstr(to_string(tool))), qPrintable(color), pen_size, pos.x(), pos.y());
}

// shutdown() closes the windows and flushes the settings while all the objects still exist; only
// then are they destroyed.
AppController::~AppController()
{
    shutdown();
    // Windows first: the overlay's scene refers to the history, a child of ours.
    _tray.reset();
    _teleprompter.reset();
    _timer_hud.reset();
    _toast.reset();
    _toolbar.reset();
    _overlay.reset();
}

// Each key is registered on both windows, because a shortcut here works only while its own window
// holds the focus. With 14 drawing tools and 7 toggles that makes 21 shortcuts per window, 42 in
// all. A key given to two actions in one window would be ambiguous to Qt, and `activated` would
// fire for neither, so a new key must differ from the tool table's as well.
void AppController::_register_tool_shortcuts()
{
    for (QWidget *widget : {static_cast<QWidget *>(_overlay.get()), static_cast<QWidget *>(_toolbar.get())}) {
        for (ToolId tool : DRAWING_TOOLS) {
            const QString key = qstr(tool_shortcut_label(tool));
            if (!key.isEmpty())
                _add_shortcut(widget, key, [this, tool] { _select_tool(tool); });
        }
    }
    ToolbarWindow *bar = _toolbar.get();
    const std::pair<const char *, std::function<void()>> toggles[] = {
        {INK_VISIBILITY_SHORTCUT, [bar] { bar->toggle_ink_visibility(); }},
        {WHITEBOARD_SHORTCUT, [bar] { bar->toggle_screen_mode(QString::fromLatin1(SCREEN_MODE_WHITEBOARD)); }},
        {BLACK_SCREEN_SHORTCUT, [bar] { bar->toggle_screen_mode(QString::fromLatin1(SCREEN_MODE_BLACK)); }},
        {CLICK_HIGHLIGHT_SHORTCUT, [bar] { bar->toggle_click_highlight(); }},
        {TIMER_SHORTCUT, [bar] { bar->toggle_timer_enabled(); }},
        {TELEPROMPTER_SHORTCUT, [bar] { bar->toggle_teleprompter_enabled(); }},
        {RECORDING_SHORTCUT, [bar] { bar->toggle_recording_enabled(); }},
    };
    for (QWidget *widget : {static_cast<QWidget *>(_overlay.get()), static_cast<QWidget *>(_toolbar.get())})
        for (const auto &[key, action] : toggles)
            _add_shortcut(widget, QString::fromLatin1(key), action);
}

void AppController::_add_shortcut(QWidget *widget, const QString &key, const std::function<void()> &action)
{
    auto *shortcut = new QShortcut(QKeySequence(key), widget);
    // Fires only while `widget` or one of its children has the focus, which is why start() gives
    // the toolbar the focus itself.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    // The widget owns the shortcut, but the controller is the connection's context, so the action
    // is disconnected once the controller is gone.
    connect(shortcut, &QShortcut::activated, this, action);
    _tool_shortcuts.append(shortcut);
}

void AppController::_connect_core()
{
    ToolbarWindow *bar = _toolbar.get();
    connect(bar, &ToolbarWindow::tool_selected, this, &AppController::_on_tool_selected);
    connect(bar, &ToolbarWindow::color_selected, this, &AppController::_on_color_selected);
    // A preview recolours the overlay only: unlike _on_color_selected, it neither saves the colour
    // nor adds it to the recent ones.
    connect(bar, &ToolbarWindow::color_previewed, this, [this](const QString &color) { _overlay->set_color(color); });
    connect(bar, &ToolbarWindow::pen_size_selected, this, &AppController::_on_pen_size_selected);
    connect(bar, &ToolbarWindow::position_changed, this, &AppController::_on_toolbar_moved);
    // Each history signal knows one of the two flags; nullopt stands for the one it says nothing
    // about.
    connect(_history, &HistoryManager::can_undo_changed, bar,
            [bar](bool can_undo) { bar->set_actions_enabled(can_undo, std::nullopt); });
    connect(_history, &HistoryManager::can_redo_changed, bar,
            [bar](bool can_redo) { bar->set_actions_enabled(std::nullopt, can_redo); });
    // The signals report changes from here on, so the state at this moment is passed on once by
    // hand.
    bar->set_actions_enabled(_history->can_undo(), _history->can_redo());
    connect(bar, &ToolbarWindow::undo_requested, _history, &HistoryManager::undo);
    connect(bar, &ToolbarWindow::redo_requested, _history, &HistoryManager::redo);
    connect(bar, &ToolbarWindow::clear_requested, this, &AppController::_on_clear_requested);
    connect(bar, &ToolbarWindow::ink_visibility_toggled, this, &AppController::_on_ink_visibility_toggled);
    connect(bar, &ToolbarWindow::fill_toggled, this, &AppController::_on_fill_toggled);
    connect(bar, &ToolbarWindow::screen_mode_changed, this, &AppController::_on_screen_mode_changed);
    connect(bar, &ToolbarWindow::menu_about_requested, this, &AppController::_show_about);
    connect(bar, &ToolbarWindow::menu_open_settings_folder_requested, this, &AppController::_open_settings_folder);
    connect(bar, &ToolbarWindow::menu_exit_requested, this, &AppController::_on_exit_requested);
}

// Entry point of the tool shortcuts. The toolbar is told first, then the handler behind its
// tool_selected signal runs, so a key press and a click end in the same overlay and settings
// calls.
void AppController::_select_tool(ToolId tool)
{
    _toolbar->set_active_tool(tool);
    _on_tool_selected(tool);
}

void AppController::_on_tool_selected(ToolId tool)
{
    _overlay->apply_tool(tool);
    _settings.set_selected_tool(tool);
}

void AppController::_on_color_selected(const QString &color)
{
    _overlay->set_color(color);
    _settings.set_color(color);
    // The settings keep the recent list; what they return after recording goes back to the
    // toolbar, so the two agree.
    _toolbar->set_recent_colors(_settings.record_recent_color(color));
}

void AppController::_on_pen_size_selected(int size)
{
    _overlay->set_pen_size(size);
    _settings.set_pen_size(size);
}

void AppController::_on_toolbar_moved(int x, int y)
{
    _settings.set_toolbar_position(x, y);
    _toolbar->ensure_fits_on_screen();
}

// Tests the top-left corner only. A toolbar whose corner is on a screen but whose far edge hangs
// off it passes here and is left to ensure_fits_on_screen().
void AppController::_ensure_toolbar_on_a_connected_screen()
{
    if (QGuiApplication::screenAt(_toolbar->pos()))
        return;
    // Falls back from the primary screen to the first one listed; with no screen at all the
    // position stays as it is.
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        const QList<QScreen *> screens = QGuiApplication::screens();
        if (screens.isEmpty())
            return;
        screen = screens.first();
    }
    // Offsets count from the usable area, which leaves out panels and taskbars: if that area
    // starts at (0, 30), the toolbar lands at (20, 110).
    const QPoint target = screen->availableGeometry().topLeft() + QPoint(TOOLBAR_DEFAULT_X, TOOLBAR_DEFAULT_Y);
    _toolbar->move(target);
    // Stored here directly, since during construction no signal handler would do it.
    _settings.set_toolbar_position(target.x(), target.y());
    qCWarning(lc_controller, "Toolbar was off every connected screen; repositioned to (%d, %d).", target.x(),
              target.y());
}

// Clearing goes through the history as a command, so it can be undone. An empty canvas returns
// early and adds no undo step.
void AppController::_on_clear_requested()
{
    // Only items that is_annotation_item accepts count; anything else in the scene does not make
    // the canvas worth clearing.
    const QList<QGraphicsItem *> items = _overlay->scene()->items();
    const bool empty = std::none_of(items.begin(), items.end(), is_annotation_item);
    if (empty) {
        qCDebug(lc_controller, "Clear requested but the canvas is already empty; ignoring.");
        return;
    }
    // The tool's selection or outline would point at cleared items.
    _overlay->scene()->deactivate_current_tool();
    _history->push(std::make_unique<ClearCommand>(_overlay->scene()));
    qCInfo(lc_controller, "Canvas cleared.");
}

void AppController::_on_ink_visibility_toggled(bool visible)
{
    _overlay->set_ink_visible(visible);
    _settings.set_ink_visible(visible);
    qCDebug(lc_controller, "Ink visibility set to %s.", on_off(visible));
}

void AppController::_on_fill_toggled(bool enabled)
{
    _overlay->set_fill_enabled(enabled);
    _settings.set_fill_enabled(enabled);
    qCDebug(lc_controller, "Filled-shapes mode set to %s.", on_off(enabled));
}

// The mode is not stored, unlike ink visibility and fill, and the constructor reads none back, so
// it does not carry over to the next start.
void AppController::_on_screen_mode_changed(const QString &mode)
{
    _overlay->set_screen_mode(mode);
    qCDebug(lc_controller, "Screen mode set to %s.", qPrintable(mode));
}

// Builds the box without showing it; the caller owns it and decides when to run it.
std::unique_ptr<QMessageBox> make_about_box()
{
    auto box = std::make_unique<QMessageBox>(
        QMessageBox::Information, QStringLiteral("About Lumidraw"),
        QStringLiteral("%1 v%2\n\nDraw and annotate over any application without interrupting your workflow.")
            .arg(QString::fromUtf8(APP_NAME), QString::fromUtf8(APP_VERSION)),
        QMessageBox::Ok);
    // Above the overlay, or it would be painted over and could not be clicked.
    prepare_dialog(box.get());
    return box;
}

void AppController::_show_about()
{
    // exec() blocks in a nested event loop, and the temporary box lives until that returns.
    make_about_box()->exec();
}

void AppController::_open_settings_folder()
{
    // The failure ends as a log line: an exception must not escape from a slot into Qt's event
    // loop.
    try {
        open_in_explorer(get_app_data_dir());
    } catch (const OverlayError &error) {
        log_exception(lc_controller, QStringLiteral("Could not open the settings folder."), error);
    }
}

void AppController::_on_exit_requested()
{
    qCInfo(lc_controller, "Exit requested.");
    // quit() merely asks the event loop to end, so the windows are closed and the settings flushed
    // before it. The destructor's later call is then the repeat that shutdown() allows for.
    shutdown();
    QCoreApplication::quit();
}

void AppController::start()
{
    _overlay->show();
    _toolbar->show();
    _toolbar->raise();
    _toolbar->activateWindow();
    // Its buttons take no focus; the window itself must, or the single-key
    // shortcuts would find no focus widget inside it.
    _toolbar->setFocus(Qt::ActiveWindowFocusReason);
    _start_housekeeping();
    _start_capture();
    _recover_unfinished_recordings();
    // Asked once the event loop runs, so start-up itself never waits on the user.
    QTimer::singleShot(0, this, &AppController::_offer_recovery);
}

// Can run more than once, and the null checks cover members that do not exist. `again` holds the
// flag's old value, so the autosave discard and the final log line happen on the first call only;
// the other steps are repeated.
void AppController::shutdown()
{
    const bool again = _shut_down;
    _shut_down = true;
    // The sources of new events, meaning timers and global input, stop before any window closes,
    // so nothing they trigger arrives halfway through the teardown.
    _stop_housekeeping_timers();
    if (_overlay)
        _overlay->stop_effects_timer();
    _stop_global_input();
    _shutdown_capture();
    if (_autosave && !again)
        _autosave->discard();
    if (_toast)
        _toast->close();
    _close_timer_window();
    _shutdown_recording();
    _close_teleprompter_window();
    if (_overlay)
        _overlay->close();
    if (_toolbar)
        _toolbar->close();
    // Last, with every window gone: a write that waits on a locked database
    // keeps nothing on screen.
    _settings.flush();
    if (!again)
        qCInfo(lc_controller, "Shutdown complete.");
}
