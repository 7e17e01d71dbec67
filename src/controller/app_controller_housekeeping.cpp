// The overlay and the toolbar as windows (show/hide, a second launch, the
// toolbar's place above the overlay, monitors coming and going) and the
// desktop-wide listeners behind the global hotkeys and the click highlight.
#include "controller/app_controller.h"

#include "ui/tray_icon.h"

#include "drawing/history.h"
#include "hotkeys/click_watcher.h"
#include "hotkeys/hotkey_manager.h"
#include "overlay/canvas_scene.h"
#include "overlay/overlay_window.h"
#include "platform/global_input_bindings.h"
#include "settings/settings_manager.h"
#include "system/win32_utils.h"
#include "toolbar/toolbar_window.h"
#include "ui/toast.h"
#include "utils/exceptions.h"
#include "utils/logger.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>

Q_DECLARE_LOGGING_CATEGORY(lc_controller)

namespace {

// Used both to dispatch the hotkey and to find its binding for the tray hint, so the two cannot
// drift apart.
const QString TOGGLE_OVERLAY_ACTION = QStringLiteral("toggle_overlay");

}  // namespace

// Builds and wires the listeners but starts none of them; _start_housekeeping does that. The
// toolbar must exist already, since its signals are connected here.
void AppController::_setup_housekeeping()
{
    _hotkeys = new HotkeyManager(_settings.get_hotkeys(), this);
    _click_watcher = new ClickWatcher(this);

    _toolbar_raise_timer = new QTimer(this);
    _toolbar_raise_timer->setInterval(TOOLBAR_RAISE_INTERVAL_MS);
    connect(_toolbar_raise_timer, &QTimer::timeout, this, &AppController::_keep_toolbar_on_top);
    // The default test; Testing::set_zorder_test can replace it afterwards.
    _zorder_test = is_window_above;

    _connect_screen_signals();
    // These two connections are kept in a list of their own because they last until shutdown,
    // while the per-screen ones are rebuilt after every screen change.
    for (auto signal : {&QGuiApplication::screenAdded, &QGuiApplication::screenRemoved})
        _application_screen_connections << connect(qGuiApp, signal, this, [this] { _on_screens_changed(); });

    connect(_toolbar.get(), &ToolbarWindow::click_highlight_toggled, this, &AppController::_on_click_highlight_toggled);
    connect(_hotkeys, &HotkeyManager::triggered, this, &AppController::_on_hotkey_triggered);
    connect(_click_watcher, &ClickWatcher::clicked, this, &AppController::_on_global_click);
    connect(_toolbar.get(), &ToolbarWindow::menu_close_requested, this, &AppController::_toggle_overlay_visibility);
}

// Neither listener is essential: a failure is logged and start-up goes on, so failing hotkeys do
// not keep the click watcher from being tried.
void AppController::_start_housekeeping()
{
    _toolbar_raise_timer->start();
    try {
        _hotkeys->start();
    } catch (const HotkeyError &error) {
        log_exception(lc_controller, QStringLiteral("Global hotkeys could not be started; toolbar buttons still work."),
                      error);
    }
    // The desktop-wide mouse listener runs only while the highlight is switched on.
    if (_settings.get_click_highlight_enabled()) {
        try {
            _click_watcher->start();
        } catch (const ClickWatcherError &error) {
            log_exception(lc_controller,
                          QStringLiteral("Mouse Click Highlight's global click listener could not be started."), error);
        }
    }
}

// The timer is null until _setup_housekeeping has run, hence the test. With the screen signals
// gone too, nothing here touches the windows during shutdown.
void AppController::_stop_housekeeping_timers()
{
    if (_toolbar_raise_timer)
        _toolbar_raise_timer->stop();
    _disconnect_screen_signals();
}

void AppController::_stop_global_input()
{
    if (_hotkeys)
        _hotkeys->stop();
    if (_click_watcher)
        _click_watcher->stop();
}

bool AppController::_is_shown() const
{
    // One window hidden counts as not shown, so the next toggle brings both back instead of hiding
    // the other.
    return _overlay->isVisible() && _toolbar->isVisible();
}

void AppController::_toggle_overlay_visibility()
{
    if (_is_shown()) {
        _overlay->hide();
        _toolbar->hide();
        qCDebug(lc_controller, "Overlay hidden.");
        // The balloon tells the user how to get the windows back, as nothing of them is left on
        // screen.
        if (_tray)
            _tray->notify(QStringLiteral("Lumidraw is still running"), _toggle_overlay_hint());
        return;
    }
    _overlay->show();
    _toolbar->show();
    // Raised last, so that the overlay shown just before does not cover the toolbar.
    _toolbar->raise();
    qCDebug(lc_controller, "Overlay shown.");
}

// Looks up the show/hide binding and turns it into display text. The key stays empty when the
// manager is not listening or the action has no binding, and the hint then mentions only the tray
// icon.
QString AppController::_toggle_overlay_hint() const
{
    QString key;
    if (_hotkeys && _hotkeys->is_listening()) {
        for (const auto &[action, binding] : _hotkeys->bindings()) {
            if (action != TOGGLE_OVERLAY_ACTION || binding.isEmpty())
                continue;
            try {
                key = QString::fromStdString(
                    platform::hotkey_display_text(platform::parse_hotkey_binding(binding.toStdString())));
            } catch (const platform::GlobalInputError &) {
                key.clear();  // cannot happen while the manager listens, which needs every binding parsed
            }
        }
    }
    if (key.isEmpty())
        return QStringLiteral("Click the tray icon to bring the toolbar back.");
    // With a display text of "F9" this reads "Click the tray icon, or press F9, to bring the
    // toolbar back."
    return QStringLiteral("Click the tray icon, or press %1, to bring the toolbar back.").arg(key);
}

void AppController::bring_to_front()
{
    // Unlike the toggle, this never hides anything: windows already visible are just raised.
    if (!_is_shown()) {
        _overlay->show();
        _toolbar->show();
    }
    _toolbar->raise();
    _toolbar->activateWindow();
    _toast->show_message(QStringLiteral("Lumidraw is already running"), _toolbar->frameGeometry());
    qCInfo(lc_controller, "Brought the running copy to the front for a second launch.");
}

// Runs on each tick of the raise timer. The toolbar is raised only when it is not already above
// the overlay, which spares needless restacking.
void AppController::_keep_toolbar_on_top()
{
    if (!_is_shown())
        return;
    try {
        if (_zorder_test(_toolbar->winId(), _overlay->winId()))
            return;
    } catch (const OverlayError &error) {
        // No return here: when the order is unknown, control falls through to the raise below.
        log_exception(lc_controller, QStringLiteral("Could not check toolbar Z-order; raising unconditionally as a fallback."),
                      error);
    }
    _toolbar->raise();
}

void AppController::_connect_screen_signals()
{
    // Dropping the old connections first lets this run after every screen change without one
    // signal firing the handler twice.
    _disconnect_tracked_screens();
    for (QScreen *screen : QGuiApplication::screens()) {
        _tracked_screens << screen;
        _screen_connections << connect(screen, &QScreen::geometryChanged, this, [this] { _on_screens_changed(); });
        _screen_connections << connect(screen, &QScreen::availableGeometryChanged, this,
                                       [this] { _on_screens_changed(); });
    }
}

void AppController::_disconnect_tracked_screens()
{
    // A connection whose screen is gone already disconnects as a no-op.
    for (const QMetaObject::Connection &connection : std::as_const(_screen_connections))
        disconnect(connection);
    _screen_connections.clear();
    _tracked_screens.clear();
}

// For shutdown only: it also cuts the application's added and removed signals, after which no
// monitor change reaches the controller.
void AppController::_disconnect_screen_signals()
{
    _disconnect_tracked_screens();
    for (const QMetaObject::Connection &connection : std::as_const(_application_screen_connections))
        disconnect(connection);
    _application_screen_connections.clear();
}

// The order matters: the overlay takes the new geometry, the signals are rebound so that a newly
// attached monitor is heard, and the toolbar is moved to a connected screen before its fit there
// is checked.
void AppController::_on_screens_changed()
{
    _overlay->refresh_geometry();
    _connect_screen_signals();
    _ensure_toolbar_on_a_connected_screen();
    _toolbar->ensure_fits_on_screen();
    qCInfo(lc_controller, "Screen configuration changed; overlay/toolbar geometry re-checked.");
}

bool AppController::_own_text_field_has_focus() const
{
    QWidget *focus = QApplication::focusWidget();
    // Focus inside a window that is not active does not count, since the keystroke went elsewhere.
    if (!focus || !focus->window()->isActiveWindow())
        return false;
    // A read-only field takes no typing, so the hotkey may act on the canvas.
    if (const auto *line = qobject_cast<QLineEdit *>(focus))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<QTextEdit *>(focus))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<QPlainTextEdit *>(focus))
        return !plain->isReadOnly();
    // A spin box is the focus widget itself, because its inner line edit hands the focus to it.
    if (qobject_cast<QAbstractSpinBox *>(focus))
        return true;
    // Text typed on a canvas belongs to a scene item, not a widget, so the view holds the widget
    // focus and the scene must be asked which item is being edited.
    if (const auto *view = qobject_cast<QGraphicsView *>(focus); view && view->scene()) {
        QGraphicsItem *item = view->scene()->focusItem();
        QGraphicsObject *object = item ? item->toGraphicsObject() : nullptr;
        const auto *editing = qobject_cast<QGraphicsTextItem *>(object);
        // A text item that is focused but not editable does not hold back the hotkey.
        return editing && (editing->textInteractionFlags() & Qt::TextEditable);
    }
    return false;
}

void AppController::_on_hotkey_triggered(const QString &action)
{
    // Returns true when the key was left to a text field, and the caller then skips its action.
    // Pressing undo while typing a canvas label, for example, leaves the history alone.
    const auto edits_canvas = [this, &action] {
        if (!_own_text_field_has_focus())
            return false;
        qCDebug(lc_controller, "Hotkey %s left to the focused text field.", qPrintable(action));
        return true;
    };
    // Showing, hiding and taking a screenshot change nothing on the canvas, so they work even
    // while a text field has the focus.
    if (action == TOGGLE_OVERLAY_ACTION) {
        _toggle_overlay_visibility();
    } else if (action == QLatin1String("clear_screen")) {
        if (!edits_canvas())
            _on_clear_requested();
    } else if (action == QLatin1String("undo")) {
        if (!edits_canvas())
            _history->undo();
    } else if (action == QLatin1String("redo")) {
        if (!edits_canvas())
            _history->redo();
    } else if (action == QLatin1String("screenshot")) {
        // The capture handler answers the toolbar's own request.
        emit _toolbar->screenshot_requested();
    } else {
        qCWarning(lc_controller, "No handler registered for hotkey action '%s'", qPrintable(action));
    }
}

void AppController::_on_click_highlight_toggled(bool enabled)
{
    // Stored before the listener is started, so a failed start leaves the setting on and
    // _start_housekeeping reads it as enabled.
    _settings.set_click_highlight_enabled(enabled);
    if (enabled) {
        try {
            _click_watcher->start();
        } catch (const ClickWatcherError &error) {
            log_exception(lc_controller,
                          QStringLiteral("Mouse Click Highlight's global click listener could not be started."), error);
        }
    } else {
        _click_watcher->stop();
    }
    qCDebug(lc_controller, "Mouse Click Highlight set to %s.", enabled ? "True" : "False");
}

void AppController::_on_global_click(int x, int y)
{
    // The listener reports device pixels, which differ from Qt's global coordinates on a scaled
    // monitor; unconverted, the ripple would appear away from the pointer.
    _overlay->show_click_ripple(qt_global_from_device_pixels(QPoint(x, y)));
}
