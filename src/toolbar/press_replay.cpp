#include "toolbar/press_replay.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace {
Q_LOGGING_CATEGORY(lc_press_replay, "app.toolbar.press_replay")

bool is_mouse_event(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
}
} // namespace

PressReplay::PressReplay(QObject *parent) : QObject(parent) {}

void PressReplay::replay(const QMouseEvent &press, QWidget *target)
{
    _finish();
    QWindow *window = target ? target->window()->windowHandle() : nullptr;
    if (!window)
        return;
    _target = window;
    _button = press.button();
    _send(press);
    // Installed after the press: a target that runs a local event loop on
    // the press must not find the replay watching it.
    if (_target && !QApplication::activePopupWidget()) {
        qApp->installEventFilter(this);
        const QPoint at = press.globalPosition().toPoint();
        qCDebug(lc_press_replay, "Press at (%d, %d) that closed a popup replayed into '%s'", at.x(), at.y(),
                qPrintable(_target->title()));
    } else {
        _finish();
    }
}

bool PressReplay::eventFilter(QObject *watched, QEvent *event)
{
    // Only what the window system hands to a window; QWidgetWindow passes it
    // on to widgets, which this does not look at again.
    if (!is_mouse_event(event->type()) || !watched->isWindowType())
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    const Qt::MouseButton button = _button;
    const bool ends = !_target || !mouse->buttons().testFlag(button) ||
                      (event->type() != QEvent::MouseButtonRelease && mouse->button() == button);
    // A popup opened meanwhile owns the mouse.
    const bool stays_put = watched == _target.data() || QApplication::activePopupWidget();
    if (ends) {
        const bool release = event->type() == QEvent::MouseButtonRelease && mouse->button() == button;
        _finish(); // before the release is delivered: it may open a menu with an event loop of its own
        if (!release || stays_put || !_target)
            return false;
    } else if (stays_put) {
        return false;
    }
    _send(*mouse);
    return true;
}

void PressReplay::_send(const QMouseEvent &event)
{
    const QPointF local = _target->mapFromGlobal(event.globalPosition());
    QMouseEvent copy(event.type(), local, local, event.globalPosition(), event.button(), event.buttons(),
                     event.modifiers(), event.pointingDevice());
    copy.setTimestamp(event.timestamp());
    QCoreApplication::sendEvent(_target, &copy);
}

void PressReplay::_finish()
{
    qApp->removeEventFilter(this);
    _button = Qt::NoButton;
}
