#pragma once
// The presenter's stopwatch: a small frameless window beside the toolbar that
// counts up in whole seconds, with Start/Pause and Reset.
//
// The count is read from a monotonic clock at each tick rather than counted
// in ticks: a 1000 ms timer fires late on a loaded machine and never catches
// up, which over a long talk would show the wrong time. The visible rules stay
// those of a tick count: whole seconds only, and the part of a second in
// progress at a pause is dropped.
#include <QString>
#include <QWidget>

#include <functional>

class DragFrame;
class QLabel;
class QTimer;
class QToolButton;

// Milliseconds since an arbitrary fixed point; never goes backwards.
using MonotonicClock = std::function<qint64()>;

// "05:07" below one hour, "01:02:03" from one hour on (hours keep all their digits).
QString format_elapsed(qint64 seconds);

class TimerHud final : public QWidget {
    Q_OBJECT
public:
    // Without a clock the HUD reads the system's monotonic clock.
    explicit TimerHud(QWidget *parent = nullptr, MonotonicClock clock = {});

    void toggle_running();
    void set_running(bool running);
    // Stops and goes back to 00:00.
    void reset();

    bool running() const { return _running; }
    qint64 elapsed_seconds() const { return _elapsed_seconds; }

    // The one testing seam: the parts a user sees and clicks, and a tick
    // without waiting for its timer.
    class Testing {
    public:
        DragFrame *frame() const { return _hud._frame; }
        QLabel *time_label() const { return _hud._time_label; }
        QToolButton *start_pause_button() const { return _hud._start_pause_button; }
        QToolButton *reset_button() const { return _hud._reset_button; }
        QTimer *tick_timer() const { return _hud._tick_timer; }
        void tick() const { _hud._tick(); }

    private:
        friend class TimerHud;
        explicit Testing(TimerHud &hud) : _hud(hud) {}
        TimerHud &_hud;
    };
    Testing testing() { return Testing(*this); }

private:
    // One tick: reads the clock, refreshes the label, arms the next tick for
    // the next whole second of the run.
    void _tick();
    qint64 _run_ms() const;
    void _refresh_label();

    MonotonicClock _clock;
    bool _running = false;
    qint64 _elapsed_seconds = 0;
    // Whole seconds banked before the current run, and where the run began.
    qint64 _banked_seconds = 0;
    qint64 _run_started_ms = 0;

    QTimer *_tick_timer;
    DragFrame *_frame;
    QLabel *_time_label;
    QToolButton *_start_pause_button;
    QToolButton *_reset_button;
};
