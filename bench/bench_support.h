#pragma once
// Small helpers several benchmarks time and count with.
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <functional>
#include <vector>

namespace bench {

// The median wall time of `runs` calls of `work`, after one warm-up call.
inline double median_ms(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    work();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Counts the paint events of the widget it filters: a figure without the
// repaints it should include means nothing.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace bench
