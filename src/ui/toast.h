#pragma once
// A short message bubble shown beside the control it is about. It never takes
// the keyboard focus; one instance is reused, a new message replaces the old.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

inline constexpr int TOAST_DURATION_MS = 2500;
inline constexpr int TOAST_GAP = 6;
inline constexpr const char *TOAST_PLACEMENT_BELOW = "below";
inline constexpr const char *TOAST_PLACEMENT_BESIDE = "beside";

// Top-left for a bubble of `size` next to `target` (global), kept inside
// `screen`. One flip to the other side is tried, then the bubble is clamped;
// the left and top edges win when the bubble is larger than the screen.
QPoint toast_position(const QRect &target, const QSize &size, const QRect &screen, const QString &placement);

class Toast final : public QWidget {
    Q_OBJECT
public:
    explicit Toast(QWidget *parent = nullptr);

    // `ok` false marks a failure (red accent instead of green).
    void show_message(const QString &text, const QRect &target,
                      const QString &placement = QString::fromLatin1(TOAST_PLACEMENT_BESIDE), bool ok = true,
                      int duration_ms = TOAST_DURATION_MS);

    // The one testing seam: the text as shown and the timer that hides it.
    class Testing {
    public:
        QLabel *label() const { return _toast._label; }
        QTimer *hide_timer() const { return _toast._hide_timer; }

    private:
        friend class Toast;
        explicit Testing(Toast &toast) : _toast(toast) {}
        Toast &_toast;
    };
    Testing testing() { return Testing(*this); }

private:
    QLabel *_label;
    QTimer *_hide_timer;
};
