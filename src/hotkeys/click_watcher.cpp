/*
 * Forwards desktop-wide mouse presses as a Qt signal and converts their device-pixel positions to
 * Qt coordinates. The listener's callback posts each press to the watcher's event loop, and
 * clicked is emitted from there. Owning a listener is what counts as listening, so start and stop
 * both test that pointer first. The conversion is a separate free function: the signal carries raw
 * device pixels.
 */
#include "hotkeys/click_watcher.h"

#include "platform/global_input.h"
#include "utils/exceptions.h"
#include "utils/logger.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>

#include <cmath>

Q_LOGGING_CATEGORY(lc_click_watcher, "app.hotkeys.click_watcher")

ClickWatcher::ClickWatcher(QObject *parent) : QObject(parent) {}

ClickWatcher::~ClickWatcher()
{
    stop();
}

void ClickWatcher::start()
{
    if (_listener)
        return;
    const platform::GlobalInput &input = platform::global_input();
    if (!input.available())
        throw ClickWatcherError("Global click detection needs the desktop-wide mouse facility: " +
                                platform::unavailable_text());
    try {
        // The listener thread only queues the position for the main thread.
        auto listener = input.mouse_listener(
            [this](int x, int y, platform::MouseButton, bool pressed) {
                // Releases are dropped, so a click gives one signal. With the watcher as context
                // object, Qt discards calls still queued when it is destroyed.
                if (pressed)
                    QMetaObject::invokeMethod(this, [this, x, y] { emit clicked(x, y); }, Qt::QueuedConnection);
            });
        listener->start();
        // Stored only after start() has returned; if it throws, the member stays null and start
        // can be tried again.
        _listener = std::move(listener);
    } catch (const std::exception &error) {
        throw ClickWatcherError(std::string("Could not start the global click listener: ") + error.what());
    }
    qCInfo(lc_click_watcher, "Global click watcher active (Mouse Click Highlight).");
}

void ClickWatcher::stop()
{
    if (!_listener)
        return;
    try {
        // A failure is logged and goes no further, since the destructor calls this too and an
        // exception leaving it would end the process.
        _listener->stop();
    } catch (const std::exception &error) {
        log_exception(lc_click_watcher, QStringLiteral("Error stopping the click watcher listener."), error);
    }
    _listener.reset();
}

QPoint qt_global_from_device_pixels(QPoint device_pos)
{
    const auto map = [device_pos](const QScreen *screen) {
        const QPointF origin = screen->geometry().topLeft();
        // With a corner at (1920, 0) and ratio 1.5, device point (2220, 301) becomes (1920 + 300 /
        // 1.5, 301 / 1.5), floored to (2120, 200).
        const QPointF logical = origin + (QPointF(device_pos) - origin) / screen->devicePixelRatio();
        // Floor, not a bare cast, which would round towards zero and move -0.5 to 0 instead of -1
        // on screens at negative coordinates.
        return QPoint(static_cast<int>(std::floor(logical.x())), static_cast<int>(std::floor(logical.y())));
    };
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect geometry = screen->geometry();
        const QRect device(geometry.topLeft(), geometry.size() * screen->devicePixelRatio());
        if (device.contains(device_pos))
            return map(screen);
    }
    const QScreen *primary = QGuiApplication::primaryScreen();
    // Without any screen the point is returned unscaled.
    return primary ? map(primary) : device_pos;
}
