// Cost of one overlay effects tick while the magnifier is active: cursor
// poll, phase advance (the tick's repaint request) and the real 120 x 120
// desktop grab beneath the overlay with the annotations painted back, alone
// and with the repaint it causes. Meant for an X server
// whose screen is 3840 x 2160 (Xvfb -screen 0 3840x2160x24).
#include "drawing/history.h"
#include "drawing/items.h"
#include "overlay/canvas_scene.h"
#include "overlay/live_grab.h"
#include "overlay/overlay_window.h"
#include "utils/logger.h"

#include <QApplication>
#include <QCursor>
#include <QLoggingCategory>
#include <QScreen>
#include <QWidget>
#include <QElapsedTimer>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The first 30 rounds run setup and work like the others but their times are dropped, so each
// series makes 430 rounds and keeps 400 samples.
constexpr int WARMUP = 30;
constexpr int RUNS = 400;
constexpr int ANNOTATIONS = 500;

// All four are in milliseconds. measure() fills them by position, so a change of order here must
// be made in its return as well.
struct Figures {
    double median, mean, p95, worst;
};

// Only `work` lies between the two clock readings; `setup` runs before the first, so moving the
// cursor costs the figure nothing. It receives the round's number, warm-up rounds included.
Figures measure(const std::function<void(int)> &setup, const std::function<void()> &work)
{
    std::vector<double> ms;
    for (int i = 0; i < WARMUP + RUNS; ++i) {
        setup(i);
        const auto start = std::chrono::steady_clock::now();
        work();
        const auto end = std::chrono::steady_clock::now();
        if (i >= WARMUP)
            ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms)
        sum += v;
    // The figures are read by index from the sorted samples: with 400 of them the median is
    // ms[200], the upper of the two middle ones, and p95 is ms[380]. RUNS must stay above zero,
    // since an empty vector has no element to read.
    return {ms[ms.size() / 2], sum / ms.size(), ms[ms.size() * 95 / 100], ms.back()};
}

void print(const char *what, const Figures &f)
{
    std::printf("%-56s median %7.3f ms  mean %7.3f ms  p95 %7.3f ms  worst %7.3f ms\n", what, f.median, f.mean,
                f.p95, f.worst);
}

// Runs the event loop for `ms` milliseconds, or until `done` holds.
bool spin(int ms, const std::function<bool()> &done = {})
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done && done())
            return true;
        QThread::msleep(1);
    }
    // Without a condition, running out of time is the normal end and gives true. With one, getting
    // here means it did not hold in time, which gives false.
    return !done;
}

// Delivers what is already posted, then one round of further events. It doesn't wait for anything,
// so it can stand inside a timed span without adding idle time.
void flush_events()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char **argv)
{
    // Checked before QApplication is built, because Qt ends the process when it cannot connect to
    // its platform. An empty QT_QPA_PLATFORM passes, as Qt then chooses for itself.
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (display.isEmpty() || (!platform.isEmpty() && !platform.startsWith("xcb"))) {
        std::printf("bench_overlay_tick: no X display (DISPLAY unset or QT_QPA_PLATFORM not xcb); "
                    "run it under e.g. `Xvfb :NN -screen 0 3840x2160x24`. Nothing measured.\n");
        return 0;
    }
    QLoggingCategory::setFilterRules(QStringLiteral("app.*.debug=false\napp.*.info=false"));
    QApplication app(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::printf("bench_overlay_tick: the X server reports no screen. Nothing measured.\n");
        return 0;
    }
    const QRect g = screen->geometry();
    std::printf("Screen %dx%d (device pixel ratio %.2f), %d annotations, %d runs after %d warm-up runs\n",
                g.width(), g.height(), screen->devicePixelRatio(), ANNOTATIONS, RUNS, WARMUP);
    if (g.size() != QSize(3840, 2160))
        std::printf("Note: the goal is stated for a 3840x2160 screen; this one differs.\n");

    // An application window beneath, as on a real desktop.
    QWidget application;
    application.setGeometry(g.adjusted(100, 100, -100, -100));
    QPalette palette = application.palette();
    palette.setColor(QPalette::Window, QColor(40, 90, 160));
    application.setPalette(palette);
    application.setAutoFillBackground(true);
    application.show();

    // Declared before the overlay, which is given its address, so that it is destroyed after it.
    HistoryManager history;
    OverlayWindow overlay(&history);
    // A canvas with many annotations.
    for (int i = 0; i < ANNOTATIONS; ++i) {
        auto item = std::make_shared<RectangleItem>(QStringLiteral("#ff0000"), 4);
        // The corners follow from i alone, so each run draws the same picture. At 3840 x 2160, i =
        // 30 gives (3930 % 3740, 2130 % 2060) = (190, 70). The 100 px taken off keep the 80 x 60
        // rectangles within the screen's size.
        const QPointF corner((i * 131) % (g.width() - 100), (i * 71) % (g.height() - 100));
        item->set_corners(corner, corner + QPointF(80, 60));
        overlay.scene()->addItem(item);
    }
    overlay.show();
    // windowHandle() is null until the native window exists, hence the test before isExposed(). Qt
    // paints no window that isn't exposed, so without this wait the repaint figures would hold no
    // painting.
    if (!spin(5000, [&] { return overlay.windowHandle() && overlay.windowHandle()->isExposed(); })) {
        std::printf("bench_overlay_tick: the overlay was never exposed. Nothing measured.\n");
        return 0;
    }
    overlay.apply_tool(ToolId::MAGNIFIER);
    // Has to follow each apply_tool: a timer tick delivered by flush_events() would be timed along
    // with the one called by hand.
    overlay.stop_effects_timer();  // ticks are driven by hand below
    spin(200);

    // The cursor wanders over the screen, so every grab reads a new square.
    const auto wander = [&](int i) {
        // At 3840 x 2160, round 100 lands on x = 200 + 3700 % 3440 = 460 and y = 200 + 5300 % 1760
        // = 220. The cursor keeps about 200 px from the edges, so the 120 x 120 square around it
        // is never cut off.
        QCursor::setPos(g.x() + 200 + (i * 37) % (g.width() - 400), g.y() + 200 + (i * 53) % (g.height() - 400));
    };

    print("grab_desktop_region (120x120)", measure(wander, [&] {
              // A grab that fails might return early and make the median look good, so the program
              // stops instead of counting it.
              const auto p = grab_desktop_region(QCursor::pos(), MAGNIFIER_SOURCE_RADIUS);
              if (!p)
                  std::abort();
          }));
    print("grab_desktop_region_beneath the overlay (120x120)", measure(wander, [&] {
              const auto p = grab_desktop_region_beneath(overlay.winId(), QCursor::pos(), MAGNIFIER_SOURCE_RADIUS, {});
              if (!p)
                  std::abort();
          }));
    // Both grabs above include this call; its own figure tells how much of them is the poll.
    print("QCursor::pos", measure(wander, [&] { (void)QCursor::pos(); }));
    // Events left from the cursor moves are handled here, or the next series would pay for them.
    flush_events();
    print("effects tick, magnifier (poll, phase, grab, no paint)", measure(wander, [&] { overlay.testing().effects_tick(); }));
    // The series above never ran the event loop, so its repaint requests are still pending. They
    // are cleared before repaints are timed.
    flush_events();
    print("effects tick + repaint, magnifier", measure(wander, [&] {
              overlay.testing().effects_tick();
              flush_events();
          }));
    {
        QPixmap fixed(120, 120);
        fixed.fill(Qt::darkCyan);
        // The grabber refers to `fixed`, which lives only to the end of this block. The
        // replacement further down takes its place before that.
        overlay.testing().set_screen_grabber([&](QPoint, int) { return std::optional<QPixmap>(fixed); });
        // The same with the grab taken out, and with the lens too, to tell
        // the grab, the lens painting and the rest of the repaint apart.
        print("effects tick + repaint, magnifier, fixed image", measure(wander, [&] {
              overlay.testing().effects_tick();
              flush_events();
          }));
        overlay.testing().set_screen_grabber([&](QPoint, int) { return std::optional<QPixmap>(); });
        print("effects tick + repaint, magnifier, no image (no lens)", measure(wander, [&] {
              overlay.testing().effects_tick();
              flush_events();
          }));
    }
    // The grabber that returns no image is still set from here on, for the spotlight and the laser
    // pointer alike.
    overlay.apply_tool(ToolId::SPOTLIGHT);
    overlay.stop_effects_timer();
    flush_events();
    print("effects tick + repaint, spotlight", measure(wander, [&] {
              overlay.testing().effects_tick();
              flush_events();
          }));
    overlay.apply_tool(ToolId::LASER_POINTER);
    overlay.stop_effects_timer();
    flush_events();
    print("effects tick + repaint, laser pointer", measure(wander, [&] {
              overlay.testing().effects_tick();
              flush_events();
          }));
    std::printf("Goal: under 3 ms per tick (the tick runs every %d ms).\n", PRESENTATION_EFFECTS_INTERVAL_MS);
    return 0;
}
