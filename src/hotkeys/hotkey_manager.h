#pragma once
// Brings the desktop-wide key combinations into the main thread as the names
// of their actions, whichever application has the focus. The listener thread
// only hands each press over; the signal is emitted on the main thread.
#include "settings/settings_manager.h"

#include <QObject>
#include <QString>

#include <memory>

namespace platform {
class InputListener;
}

class HotkeyManager final : public QObject {
    Q_OBJECT
public:
    // Keeps a copy of `bindings`: later changes to the settings do not reach it.
    explicit HotkeyManager(HotkeyBindings bindings, QObject *parent = nullptr);
    ~HotkeyManager() override;

    // Registers every non-empty binding, all or nothing; throws HotkeyError
    // when the facility is missing or a binding cannot be used. With nothing
    // bound it warns and listens for nothing.
    void start();
    // Stops listening; harmless before start and when called again.
    void stop();
    bool is_listening() const { return _listener != nullptr; }

    const HotkeyBindings &bindings() const { return _bindings; }

signals:
    void triggered(const QString &action);

private:
    void _on_triggered(const QString &action);

    HotkeyBindings _bindings;
    std::unique_ptr<platform::InputListener> _listener;
};
