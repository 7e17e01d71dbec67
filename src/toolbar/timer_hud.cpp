/*
 * Implements the stopwatch as banked whole seconds plus the whole seconds of the current run.
 * Starting banks the count and notes the clock; each tick and the final pause recompute the count
 * from those two values, so a late or lost tick costs no time. Ticks only refresh the display and
 * arm the next one. The _running flag decides whether the run's start is meaningful, and
 * set_running is the one place that changes it.
 */
#include "toolbar/timer_hud.h"

#include "config/constants.h"
#include "toolbar/drag_frame.h"
#include "ui/styles.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

const QString TITLE = QStringLiteral("Lumidraw Timer");
const QString START_TEXT = QStringLiteral("Start");
const QString PAUSE_TEXT = QStringLiteral("Pause");
const QString RESET_TEXT = QStringLiteral("Reset");
constexpr qint64 MS_PER_SECOND = 1000;


// The lambda shares ownership of the timer, so copies of the returned function all measure from
// the same start and keep it alive.
MonotonicClock system_clock()
{
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    return [started] { return started->elapsed(); };
}

} // namespace

QString format_elapsed(qint64 seconds)
{
    // For 3725 seconds h is 1, m is 62 % 60 = 2 and s is 5, which gives 01:02:05.
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    // The width of 2 is a minimum, not a limit: 7 becomes 07, and 100 hours stay 100.
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    if (h == 0)
        return two(m) + QLatin1Char(':') + two(s);
    return two(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
}

// An empty std::function tests false, so leaving out the clock selects the system one.
TimerHud::TimerHud(QWidget *parent, MonotonicClock clock)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus),
      _clock(clock ? std::move(clock) : system_clock()),
      _tick_timer(new QTimer(this)),
      _frame(new DragFrame(this)),
      _time_label(new QLabel(format_elapsed(0), _frame)),
      _start_pause_button(new QToolButton(_frame)),
      _reset_button(new QToolButton(_frame))
{
    setWindowTitle(TITLE);
    setAttribute(Qt::WA_TranslucentBackground);
    // A click on the stopwatch leaves the keyboard where it was, so the
    // toolbar's single-key shortcuts keep working.
    setAttribute(Qt::WA_ShowWithoutActivating);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_frame);
    _frame->setObjectName(QStringLiteral("TimerHudFrame"));
    _frame->setStyleSheet(hud_frame_qss(QStringLiteral("TimerHudFrame")));

    auto *row = new QHBoxLayout(_frame);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    // Presses on the label reach the frame and drag the window.
    _time_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(_time_label);
    _start_pause_button->setText(START_TEXT);
    _reset_button->setText(RESET_TEXT);
    for (QToolButton *button : {_start_pause_button, _reset_button}) {
        button->setCursor(Qt::PointingHandCursor);
        row->addWidget(button);
    }

    // Wide enough for either text, so that Reset does not move under the
    // mouse when Start turns into Pause.
    ensurePolished();
    int widest = 0;
    // Start comes last because the loop leaves the button with that text, which is the right one
    // for a stopwatch that is not running.
    for (const QString &text : {PAUSE_TEXT, START_TEXT}) {
        _start_pause_button->setText(text);
        widest = std::max(widest, _start_pause_button->sizeHint().width());
    }
    _start_pause_button->setMinimumWidth(widest);

    // Single shot because each tick computes a new delay for the next one; a repeating timer would
    // carry its lateness along.
    _tick_timer->setSingleShot(true);
    _tick_timer->setTimerType(Qt::PreciseTimer);
    _tick_timer->setInterval(TIMER_TICK_INTERVAL_MS);
    connect(_tick_timer, &QTimer::timeout, this, &TimerHud::_tick);
    connect(_start_pause_button, &QToolButton::clicked, this, &TimerHud::toggle_running);
    connect(_reset_button, &QToolButton::clicked, this, &TimerHud::reset);
    adjustSize();
}

qint64 TimerHud::_run_ms() const
{
    // Clamped so that a supplied clock that steps back cannot make a run negative and pull the
    // count below the banked seconds.
    return std::max<qint64>(0, _clock() - _run_started_ms);
}

void TimerHud::toggle_running()
{
    set_running(!_running);
}

void TimerHud::set_running(bool running)
{
    // Starting again during a run would move its start and drop the part of a second already gone,
    // so an unchanged state ends here.
    if (running == _running)
        return;
    if (running) {
        // With 5 seconds banked and a run of 2400 ms, the pause leaves 7. The next run banks that
        // 7 and measures from its own start, so the 400 ms are gone.
        _banked_seconds = _elapsed_seconds;
        _run_started_ms = _clock();
        _running = true;
        _tick_timer->start(TIMER_TICK_INTERVAL_MS);
    } else {
        // The clock is read once more: a tick that was due but not yet
        // delivered still counts; the second in progress does not.
        _elapsed_seconds = _banked_seconds + _run_ms() / MS_PER_SECOND;
        _running = false;
        _tick_timer->stop();
        _refresh_label();
    }
    _start_pause_button->setText(_running ? PAUSE_TEXT : START_TEXT);
}

void TimerHud::reset()
{
    // Has to come before the zeroing: stopping a run writes a fresh count into _elapsed_seconds,
    // which would otherwise undo the reset.
    set_running(false);
    _elapsed_seconds = 0;
    _banked_seconds = 0;
    _refresh_label();
}

void TimerHud::_tick()
{
    // A tick while stopped, which the testing seam can cause, would count from an old start and
    // arm the timer again.
    if (!_running)
        return;
    const qint64 run_ms = _run_ms();
    _elapsed_seconds = _banked_seconds + run_ms / MS_PER_SECOND;
    _refresh_label();
    // Subtracting the overshoot keeps ticks aligned with the run's start: with an interval of
    // 1000, a tick at 2030 ms waits 970 ms. The remainder is always smaller than the interval, so
    // the delay is at least 1 ms.
    _tick_timer->start(static_cast<int>(TIMER_TICK_INTERVAL_MS - run_ms % TIMER_TICK_INTERVAL_MS));
}

void TimerHud::_refresh_label()
{
    _time_label->setText(format_elapsed(_elapsed_seconds));
}
