/*
 * Registers the configured key combinations with the desktop-wide keyboard listener and turns each
 * press into a triggered signal carrying the action's name. start builds one list of key and
 * callback pairs from the bindings and gives it to a single listener. The callbacks queue
 * _on_triggered on the manager's thread, where the signal is emitted. stop ends and frees the
 * listener, and the destructor relies on it.
 */
#include "hotkeys/hotkey_manager.h"

#include "platform/global_input.h"
#include "utils/exceptions.h"
#include "utils/logger.h"

#include <QMetaObject>
#include <QStringList>

#include <algorithm>

Q_LOGGING_CATEGORY(lc_hotkey_manager, "app.hotkeys.hotkey_manager")

HotkeyManager::HotkeyManager(HotkeyBindings bindings, QObject *parent)
    : QObject(parent), _bindings(std::move(bindings))
{
}

HotkeyManager::~HotkeyManager()
{
    stop();
}

void HotkeyManager::start()
{
    const platform::GlobalInput &input = platform::global_input();
    if (!input.available())
        throw HotkeyError("Global hotkeys need the desktop-wide keyboard facility: " + platform::unavailable_text());
    platform::KeyBindings map;
    QStringList active;
    for (const auto &[action, binding] : _bindings) {
        if (binding.isEmpty())
            continue;
        active << action + QLatin1Char('=') + binding;
        const std::string key = binding.toStdString();
        // The listener thread only queues the action for the main thread.
        platform::KeyCallback callback = [this, action] {
            // The action is captured by value because the callback outlives this loop. Calls still
            // queued when the manager is destroyed are discarded by Qt.
            QMetaObject::invokeMethod(this, [this, action] { _on_triggered(action); }, Qt::QueuedConnection);
        };
        // Each key text gets one entry: if two actions share a binding, the one visited later
        // replaces the earlier callback. The comparison is exact, so texts differing only in case
        // count as two keys.
        const auto same = std::find_if(map.begin(), map.end(), [&](const auto &entry) { return entry.first == key; });
        if (same != map.end())
            same->second = std::move(callback);
        else
            map.emplace_back(key, std::move(callback));
    }
    if (map.empty()) {
        qCWarning(lc_hotkey_manager, "No hotkeys configured; HotkeyManager will not listen for anything.");
        // Not an error: no listener is created, and the caller gets no exception.
        return;
    }
    try {
        auto listener = input.keyboard_listener(map);
        listener->start();
        // Kept only once it runs, so a failed creation or start leaves the member as it was.
        _listener = std::move(listener);
    } catch (const std::exception &error) {
        throw HotkeyError(std::string("Could not register global hotkeys: ") + error.what());
    }
    qCInfo(lc_hotkey_manager, "Global hotkeys active: %s", qPrintable(active.join(QStringLiteral(", "))));
}

void HotkeyManager::stop()
{
    if (!_listener)
        return;
    try {
        _listener->stop();
    } catch (const std::exception &error) {
        // Logged rather than rethrown, because the destructor comes through here; the listener is
        // freed either way.
        log_exception(lc_hotkey_manager, QStringLiteral("Error stopping the hotkey listener."), error);
    }
    _listener.reset();
}

void HotkeyManager::_on_triggered(const QString &action)
{
    qCDebug(lc_hotkey_manager, "Hotkey triggered: %s", qPrintable(action));
    emit triggered(action);
}
