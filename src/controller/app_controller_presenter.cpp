/*
 * Shows, places and hides the two presenter windows, a timer HUD and a teleprompter, as the
 * toolbar's switches demand. _create_presenter_windows must run after the overlay and toolbar
 * exist, because it ties both windows to the overlay's native window and connects the toolbar's
 * signals to the handlers below. Edited teleprompter text goes to the settings, which also supply
 * the text the window is created with. _beside_toolbar holds the shared placement rule for windows
 * that sit next to the toolbar.
 */
#include "controller/app_controller.h"

#include "overlay/overlay_window.h"
#include "settings/settings_manager.h"
#include "toolbar/teleprompter_window.h"
#include "toolbar/timer_hud.h"
#include "toolbar/toolbar_window.h"
#include "utils/exceptions.h"
#include "utils/logger.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lc_controller)

namespace {

const char *on_off(bool value)
{
    return value ? "True" : "False";
}

} // namespace

void AppController::_create_presenter_windows()
{
    _timer_hud = std::make_unique<TimerHud>();
    _teleprompter = std::make_unique<TeleprompterWindow>(_settings.get_teleprompter_text());

    // Owned by the overlay for the window manager, like the toolbar: they
    // stay stacked above it, which also keeps them out of the grabs that
    // compose only what lies beneath the overlay.
    for (QWidget *window : {static_cast<QWidget *>(_timer_hud.get()), static_cast<QWidget *>(_teleprompter.get())}) {
        // Asking for the id forces the native window into being; until then windowHandle() is null
        // and the call below would dereference it.
        window->winId();
        window->windowHandle()->setTransientParent(_overlay->windowHandle());
    }

    ToolbarWindow *bar = _toolbar.get();
    connect(bar, &ToolbarWindow::timer_toggled, this, &AppController::_on_timer_toggled);
    connect(bar, &ToolbarWindow::teleprompter_toggled, this, &AppController::_on_teleprompter_toggled);
    connect(_teleprompter.get(), &TeleprompterWindow::closed, this, &AppController::_on_teleprompter_window_closed);
    connect(_teleprompter.get(), &TeleprompterWindow::text_changed, this,
            &AppController::_on_teleprompter_text_changed);
}

QPoint AppController::_beside_toolbar(const QSize &size) const
{
    const QRect bar = _toolbar->geometry();
    QPoint pos(bar.right() + HUD_TOOLBAR_GAP, bar.top());
    QScreen *screen = QGuiApplication::screenAt(bar.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return pos;
    // A toolbar against the right edge would push the HUD off the screen:
    // it then goes to the toolbar's left.
    const QRect area = screen->availableGeometry();
    // With a screen area 1920 wide from 0, a toolbar spanning 1600 to 1850, a gap of 10 and a HUD
    // 100 wide, x starts at 1860; 1960 exceeds 1920, so x becomes 1600 - 10 - 100 = 1490.
    if (pos.x() + size.width() > area.left() + area.width())
        pos.setX(bar.left() - HUD_TOOLBAR_GAP - size.width());
    // The lower limit is applied first and the top last, so a HUD taller than the area keeps its
    // top edge visible.
    pos.setY(std::max(area.top(), std::min(pos.y(), area.top() + area.height() - size.height())));
    return pos;
}

void AppController::_on_timer_toggled(bool enabled)
{
    if (enabled) {
        // The size must be settled before it is measured, since _beside_toolbar decides the side
        // and the vertical limit from it.
        _timer_hud->adjustSize();
        _timer_hud->move(_beside_toolbar(_timer_hud->size()));
        _timer_hud->show();
        _timer_hud->raise();
    } else {
        _timer_hud->hide();
        _timer_hud->reset();
    }
    qCDebug(lc_controller, "Timer HUD set to %s.", on_off(enabled));
}

void AppController::_on_teleprompter_toggled(bool enabled)
{
    if (enabled) {
        // Centring happens only when the window comes up from hidden; one already on show stays
        // where the user put it.
        if (!_teleprompter->isVisible()) {
            if (QScreen *screen = QGuiApplication::primaryScreen()) {
                const QPoint centre = screen->availableGeometry().center();
                _teleprompter->move(centre - QPoint(_teleprompter->width() / 2, _teleprompter->height() / 2));
            }
        }
        _teleprompter->show();
        _teleprompter->raise();
    } else {
        _teleprompter->hide();
    }
    qCDebug(lc_controller, "Teleprompter window set to %s.", on_off(enabled));
}

void AppController::_on_teleprompter_window_closed()
{
    _toolbar->set_teleprompter_enabled(false);
}

void AppController::_on_teleprompter_text_changed(const QString &text)
{
    // Written behind and coalesced: typing never waits on the database.
    _settings.set_teleprompter_text(text);
}

void AppController::_close_timer_window()
{
    if (_timer_hud)
        _timer_hud->close();
}

void AppController::_close_teleprompter_window()
{
    if (_teleprompter)
        _teleprompter->close();
}
