// Prints what drawing costs on a 3840 x 2160 view (offscreen platform): one
// move event of the pen and the highlighter (the tool's on_move plus the
// repaint Qt then does) at several stroke lengths, with and without 2,000
// other annotations; load_points at 10,000 and 100,000 points; and one
// effects tick (spotlight, magnifier, ripple) with its repaint.
#include "drawing/drawing_tools.h"
#include "drawing/history.h"
#include "drawing/items.h"
#include "overlay/canvas_scene.h"
#include "bench_support.h"
#include "scene_fill.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace {

constexpr int VIEW_W = 3840;
constexpr int VIEW_H = 2160;

using bench::PaintCounter;

// A canvas with its history and a shown view, plus the counter that tells when it has painted. The
// member order matters: the scene is given the history's address, so the history is built first
// and destroyed last, and the view goes before the scene it shows.
struct Stage {
    HistoryManager history;
    CanvasScene scene{&history};
    QGraphicsView view;
    PaintCounter counter;

    Stage()
    {
        // A fixed scene rectangle of the view's size, with no frame and no scroll bars, keeps one
        // scene unit on one pixel. It also stops the view from scrolling when an item reaches past
        // the edge.
        scene.setSceneRect(0, 0, VIEW_W, VIEW_H);
        view.setScene(&scene);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setRenderHint(QPainter::Antialiasing, true);
        view.setMouseTracking(true);
        view.resize(VIEW_W, VIEW_H);
        // A graphics view paints on its viewport, so a filter on the view itself would miss these
        // events.
        view.viewport()->installEventFilter(&counter);
        view.show();
        paint();
    }

    // Lets Qt process the pending repaint; returns once a paint happened
    // (or nothing was pending).
    void paint()
    {
        // A scene change reaches the viewport through queued calls, so the first round of events
        // may not paint yet. Eight rounds bound the wait when nothing is pending.
        const int before = counter.paints;
        for (int i = 0; i < 8 && counter.paints == before; ++i)
            QCoreApplication::processEvents();
    }

    void add_others(int count)
    {
        bench::fill_scene(scene, count,
                          {.area = QSizeF(VIEW_W, VIEW_H),
                           .kinds = {bench::Kind::stroke, bench::Kind::rectangle, bench::Kind::circle, bench::Kind::arrow,
                                     bench::Kind::triangle},
                           .colors = {"#ff0000", "#00ff00", "#0000ff", "#ffff00"},
                           .highlighter_every = 10});
        // Gets the repaint of the new items done here, outside the first timed sample.
        paint();
    }
};

// A scribble over the whole screen that crosses itself, about 3 px a step.
QPointF scribble(int i)
{
    // The curve stays inside the view, with x from 120 to 3720 and y from 80 to 2080. The x step
    // is at most 1800 * 0.0017 = 3.06 px, and the unequal frequencies of x and y make it cross
    // itself.
    const double t = i * 0.0017;
    return {VIEW_W / 2.0 + 1800 * std::sin(t * 1.0), VIEW_H / 2.0 + 1000 * std::sin(t * 1.7 + 0.4)};
}

struct Figures {
    double mean_ms;
    double median_ms;
    double worst_ms;
};

// Takes a copy because it sorts, so the caller's list keeps its order. It needs at least one
// sample. For an even count the median is the upper of the middle two: of 50 samples, the 26th
// smallest.
Figures summarise(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    const double mean = std::accumulate(samples.begin(), samples.end(), 0.0) / double(samples.size());
    return {mean, samples[samples.size() / 2], samples.back()};
}

// A second result of move_cost, overwritten by every call, so it has to be read before the next
// one.
double last_release_ms = 0;

// Cost of one move at a stroke of `points` to `points + samples` points.
Figures move_cost(Stage &stage, ToolId tool_id, int points, int samples)
{
    // `i` counts the points fed so far, the press included. The growing loop therefore stops at
    // exactly `points`, and the timed moves carry on along the same curve.
    auto tool = create_tool(tool_id);
    int i = 0;
    tool->on_press(stage.scene, stage.history, scribble(i++), "#ff0000", 4);
    stage.paint();
    // Grow to the target length with one paint at the end, not per point.
    while (i < points)
        tool->on_move(stage.scene, scribble(i++));
    stage.paint();
    std::vector<double> timing;
    QElapsedTimer timer;
    for (int k = 0; k < samples; ++k) {
        timer.start();
        tool->on_move(stage.scene, scribble(i++));
        stage.paint();
        timing.push_back(timer.nsecsElapsed() / 1e6);
    }
    timer.start();
    tool->on_release(stage.scene, stage.history, scribble(i));
    stage.paint();
    last_release_ms = timer.nsecsElapsed() / 1e6;
    // Takes the finished stroke off the canvas again and empties the history, so that the next
    // length or tool starts from the same scene. The repaint this causes stays outside the timing.
    stage.history.undo();
    stage.history.clear();
    stage.paint();
    return summarise(timing);
}

// Each run loads into a new item built before the timer starts, so the figure covers load_points
// alone, with pressures swinging between 0 and 1.
double load_cost(int points)
{
    std::vector<QPointF> pts;
    std::vector<double> pressures;
    for (int i = 0; i < points; ++i) {
        pts.push_back(scribble(i));
        pressures.push_back(0.5 + 0.5 * std::sin(i * 0.01));
    }
    std::vector<double> timing;
    for (int run = 0; run < 5; ++run) {
        StrokeItem stroke("#ff0000", 4);
        QElapsedTimer timer;
        timer.start();
        stroke.load_points(pts, pressures);
        timing.push_back(timer.nsecsElapsed() / 1e6);
    }
    return summarise(timing).median_ms;
}

// Times `samples` ticks of one effect. For the ripple case `effect` is empty and `ripple` is true,
// so no presentation tool is active.
Figures tick_cost(Stage &stage, std::optional<ToolId> effect, bool ripple, int samples)
{
    stage.scene.set_presentation_tool(effect);
    // A pixmap of one colour, made once, keeps the cost of a real screen grab out of the magnifier
    // figure.
    QPixmap grab(2 * MAGNIFIER_SOURCE_RADIUS, 2 * MAGNIFIER_SOURCE_RADIUS);
    grab.fill(Qt::darkCyan);
    std::vector<double> timing;
    QElapsedTimer timer;
    int i = 0;
    // The first tick after a change repaints everything; not part of the figure.
    stage.scene.set_cursor_scene_pos(scribble(0));
    stage.scene.advance_effect_phase(LASER_POINTER_PULSE_SPEED);
    stage.paint();
    for (int k = 0; k < samples; ++k) {
        // A ripple runs out after a while. A new one is started and painted before the timer, so
        // every ripple sample begins with one active.
        if (ripple && !stage.scene.has_active_ripples()) {
            stage.scene.add_click_ripple(scribble(i * 40));
            stage.paint();
        }
        // Six curve steps a tick move the cursor by up to about 25 px, so the old and the new
        // place of the effect both need repainting.
        const QPointF cursor = scribble(i++ * 6);
        timer.start();
        stage.scene.set_cursor_scene_pos(cursor);
        stage.scene.advance_effect_phase(LASER_POINTER_PULSE_SPEED);
        if (effect == ToolId::MAGNIFIER)
            stage.scene.set_magnifier_pixmap(grab);
        stage.paint();
        timing.push_back(timer.nsecsElapsed() / 1e6);
    }
    // The stage is shared by the cases, so the tool is switched off before the next one begins.
    stage.scene.set_presentation_tool(std::nullopt);
    stage.paint();
    return summarise(timing);
}

void print_move(const char *tool, int others, int points, const Figures &f)
{
    std::printf("  %-11s others=%-5d points=%-6d mean %7.3f ms  median %7.3f ms  worst %7.3f ms\n", tool, others,
                points, f.mean_ms, f.median_ms, f.worst_ms);
}

} // namespace

int main(int argc, char **argv)
{
    // Only a default: a platform chosen by the caller stays. Both variables must be set before
    // QApplication is built, which reads them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "app.*.debug=false");
    QApplication app(argc, argv);
    std::printf("Drawing benchmark, view %d x %d, platform %s\n", VIEW_W, VIEW_H,
                qPrintable(QGuiApplication::platformName()));

    std::printf("\nMove event (on_move + repaint), 50 samples each from the given length on:\n");
    for (int others : {0, 2000}) {
        // One stage serves both tools and all three lengths, which works because move_cost removes
        // its stroke again.
        Stage stage;
        stage.add_others(others);
        for (auto [id, name] : {std::pair{ToolId::PEN, "pen"}, std::pair{ToolId::HIGHLIGHTER, "highlighter"}}) {
            double at100 = 0, at10000 = 0;
            for (int points : {100, 1000, 10000}) {
                const Figures f = move_cost(stage, id, points, 50);
                print_move(name, others, points, f);
                std::printf("  %-11s            release (push, settle, repaint of the stroke): %.3f ms\n", name,
                            last_release_ms);
                // The means at the shortest and longest stroke give the ratio below. Means of 0.5
                // and 0.6 ms print 1.20, and a value near 1 says that a move costs the same
                // however long the stroke is.
                if (points == 100)
                    at100 = f.mean_ms;
                if (points == 10000)
                    at10000 = f.mean_ms;
            }
            std::printf("  %-11s others=%-5d ratio 10,000 vs 100 points: %.2f\n", name, others, at10000 / at100);
        }
    }

    {
        // Every event of one long stroke, bounds growth included.
        Stage stage;
        stage.add_others(2000);
        auto tool = create_tool(ToolId::PEN);
        tool->on_press(stage.scene, stage.history, scribble(0), "#ff0000", 4);
        stage.paint();
        std::vector<double> timing;
        QElapsedTimer timer;
        for (int i = 1; i < 10000; ++i) {
            timer.start();
            tool->on_move(stage.scene, scribble(i));
            stage.paint();
            timing.push_back(timer.nsecsElapsed() / 1e6);
        }
        // 16.7 ms is one frame at 60 Hz, so this counts the moves that would miss a frame.
        const long slow = std::count_if(timing.begin(), timing.end(), [](double ms) { return ms > 16.7; });
        const Figures f = summarise(timing);
        std::printf("\nWhole 10,000-point pen stroke, 2,000 others, every event incl. bounds growth:\n"
                    "  mean %.3f ms  median %.3f ms  worst %.3f ms  events over 16.7 ms: %ld\n",
                    f.mean_ms, f.median_ms, f.worst_ms, slow);
    }

    {
        // What one whole-stroke repaint costs, the price of repainting the
        // whole item on every event.
        Stage stage;
        stage.add_others(2000);
        auto stroke = std::make_shared<StrokeItem>("#ff0000", 4);
        std::vector<QPointF> pts;
        for (int i = 0; i < 10000; ++i)
            pts.push_back(scribble(i));
        stroke->load_points(pts, std::vector<double>(pts.size(), 1.0));
        stage.scene.addItem(stroke);
        stage.paint();
        std::vector<double> timing;
        QElapsedTimer timer;
        for (int k = 0; k < 20; ++k) {
            timer.start();
            // Without a rectangle, update() marks the item's whole bounding rectangle as dirty.
            stroke->update();
            stage.paint();
            timing.push_back(timer.nsecsElapsed() / 1e6);
        }
        const Figures f = summarise(timing);
        std::printf("\nFor comparison, repainting the whole 10,000-point stroke with 2,000 others: mean %.3f ms\n",
                    f.mean_ms);
    }

    std::printf("\nload_points (median of 5):\n");
    const double l10k = load_cost(10000), l100k = load_cost(100000);
    std::printf("  10,000 points   %8.3f ms\n  100,000 points  %8.3f ms\n  ratio %.2f (linear: about 10)\n", l10k, l100k,
                l100k / l10k);

    std::printf("\nEffects tick (state update + repaint), 2,000 annotations, 100 samples each:\n");
    {
        Stage stage;
        stage.add_others(2000);
        // Each case pairs the presentation tool with the ripple flag. Ripple comes last, so one
        // still running when its samples end cannot reach another case.
        const std::pair<const char *, std::pair<std::optional<ToolId>, bool>> cases[] = {
            {"spotlight", {ToolId::SPOTLIGHT, false}},
            {"magnifier", {ToolId::MAGNIFIER, false}},
            {"laser", {ToolId::LASER_POINTER, false}},
            {"ripple", {std::nullopt, true}},
        };
        for (const auto &[name, setup] : cases) {
            const Figures f = tick_cost(stage, setup.first, setup.second, 100);
            std::printf("  %-10s mean %7.3f ms  median %7.3f ms  worst %7.3f ms\n", name, f.mean_ms, f.median_ms,
                        f.worst_ms);
        }
    }
    return 0;
}
