#pragma once
// Brings every mouse-button press anywhere on the desktop into the main thread
// as its position, for the click highlight: the overlay sees no clicks of its
// own while it is click-through or another window has the focus.
#include <QObject>
#include <QPoint>

#include <memory>

namespace platform {
class InputListener;
}

class ClickWatcher final : public QObject {
    Q_OBJECT
public:
    explicit ClickWatcher(QObject *parent = nullptr);
    ~ClickWatcher() override;

    // Throws ClickWatcherError when the listener cannot run; the watcher then
    // stays stopped and may be started again. A second start does nothing.
    void start();
    void stop();
    bool is_listening() const { return _listener != nullptr; }

signals:
    // The desktop position of a press, in the device pixels the system reports.
    void clicked(int x, int y);

private:
    std::unique_ptr<platform::InputListener> _listener;
};

// The Qt global (device-independent) position of a desktop point given in
// device pixels, as the listeners report it. Each screen keeps its top-left
// corner in both systems and scales from there; a point on no screen is
// scaled by the primary screen.
QPoint qt_global_from_device_pixels(QPoint device_pos);
