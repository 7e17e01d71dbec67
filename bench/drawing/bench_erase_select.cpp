// Cost of one eraser move and one select-drag move on a busy canvas: 2,000
// annotations spread over a full-HD desktop plus a 10,000-point stroke under
// the mouse. Prints the mean, median and worst time per move event: the
// tool's own work, then the same with a shown view repainting after every
// move (set BENCH_NO_VIEW to skip that part).
#include "drawing/eraser_tool.h"
#include "drawing/history.h"
#include "drawing/items.h"
#include "drawing/select_tool.h"
#include "overlay/canvas_scene.h"
#include "scene_fill.h"

#include <QApplication>
#include <QGraphicsView>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double mean_ms = 0, median_ms = 0, worst_ms = 0;
};

// An empty list gives all zeros. Otherwise the list is sorted, so the last value is the worst, and
// of 200 samples the median is the 101st smallest.
Figures summarise(std::vector<double> samples)
{
    Figures f;
    if (samples.empty())
        return f;
    std::sort(samples.begin(), samples.end());
    double sum = 0;
    for (double s : samples)
        sum += s;
    f.mean_ms = sum / samples.size();
    f.median_ms = samples[samples.size() / 2];
    f.worst_ms = samples.back();
    return f;
}

void print(const char *what, const Figures &f, int events)
{
    std::printf("%-58s mean %7.3f ms  median %7.3f ms  worst %7.3f ms  (%d events)\n", what, f.mean_ms, f.median_ms,
                f.worst_ms, events);
}

// 2,000 annotations of every kind, seeded so that runs compare.
void fill_scene(CanvasScene &scene, int count)
{
    bench::fill_scene(scene, count,
                      {.area = QSizeF(1920, 1080),
                       .seed = 42,
                       .offset_min = 10,
                       .offset_max = 120,
                       .kinds = {bench::Kind::stroke, bench::Kind::line, bench::Kind::arrow, bench::Kind::rectangle,
                                 bench::Kind::circle, bench::Kind::triangle},
                       .colors = {"#ff0000", "#00ff00", "#0000ff", "#ff00ff", "#00ffff", "#ffff00"},
                       .stroke_points = 40,
                       .stroke_step = 2.0,
                       .stroke_amplitude = 10,
                       .stroke_period = 4.0});
}

// A 10,000-point stroke zigzagging over a 600 x 400 block around (960, 540).
std::shared_ptr<StrokeItem> big_stroke()
{
    // Odd rows run backwards, so the stroke turns at each end without jumping back. Point 249 is
    // at (1257.6, 340) and point 250 at (1257.6, 350). The rows end at y = 730, and the squared
    // sine keeps the pressure between 0.5 and 1.
    auto s = std::make_shared<StrokeItem>("#000000", 4);
    std::vector<QPointF> pts;
    std::vector<double> pressures;
    for (int i = 0; i < 10000; ++i) {
        const int row = i / 250, col = i % 250;
        const double px = 660 + (row % 2 ? 249 - col : col) * 2.4;
        pts.emplace_back(px, 340 + row * 10.0);
        pressures.push_back(0.5 + 0.5 * std::sin(i / 30.0) * std::sin(i / 30.0));
    }
    s->load_points(pts, pressures);
    return s;
}

// Calls `step` with 0 to events - 1 and times each call alone. The steady clock does not jump when
// the system time is set.
template <class Step>
Figures time_moves(int events, Step &&step)
{
    std::vector<double> samples;
    samples.reserve(events);
    for (int i = 0; i < events; ++i) {
        const auto t0 = Clock::now();
        step(i);
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return summarise(std::move(samples));
}

void bench_eraser(bool with_view)
{
    HistoryManager history;
    CanvasScene scene(&history);
    scene.setSceneRect(0, 0, 1920, 1080);
    fill_scene(scene, 2000);
    auto stroke = big_stroke();
    scene.addItem(stroke);
    // Gives up this function's share, leaving the stroke to the scene. bench_select keeps its
    // pointer because it still asks the stroke for positions.
    stroke.reset();
    // Exists in both modes, but without show() it never paints, so the first mode measures the
    // tool's own work.
    QGraphicsView view(&scene);
    if (with_view) {
        view.resize(1920, 1080);
        view.show();
        // Gets the first full paint done before any timing.
        QCoreApplication::processEvents();
    }
    EraserTool eraser;
    const int events = 200;
    // Hovering across the stroke, then one drag straight through it (a cut
    // every move) and one along a row of it.
    // Baseline, same positions: what a box round the topmost item hit cost
    // (the hit query and one bounding rectangle), against the outline of
    // exactly what a press would cut.
    QRectF box_sink;
    // The positions run from x = 660 to 1257 at y = 545, halfway between the rows at 540 and 550.
    // The boxes are collected in `box_sink`, whose area is printed later, so the work has a
    // visible result.
    const Figures box = time_moves(events, [&](int i) {
        const QPointF pos(660 + i * 3.0, 545);
        for (QGraphicsItem *item : scene.items_in(EraserTool::Testing::hit_rect(pos, EraserTool::radius_for_size(4))))
            if (!is_chrome_item(item)) {
                box_sink |= item->sceneBoundingRect();
                break;
            }
    });
    // No press has happened yet, so these moves only hover and cut nothing.
    const Figures hover = time_moves(events, [&](int i) {
        eraser.on_move(scene, QPointF(660 + i * 3.0, 545));
        if (with_view)
            QCoreApplication::processEvents();
    });
    // Starts 10 px above the first row. The last timed move is at (999.8, 767.8), below the final
    // row at 730, so the drag passes all 40 rows.
    eraser.on_press(scene, history, QPointF(960, 330), "#000000", 4);
    const Figures across = time_moves(events, [&](int i) {
        eraser.on_move(scene, QPointF(960 + i * 0.2, 330 + i * 2.2));
        if (with_view)
            QCoreApplication::processEvents();
    });
    eraser.on_release(scene, history, QPointF(960, 770));
    // y = 500 is row 16 (340 + 16 * 10). This drag works on what the first one left of the stroke,
    // so the order of the two is part of the figure.
    eraser.on_press(scene, history, QPointF(700, 500), "#000000", 4);
    const Figures along = time_moves(events, [&](int i) {
        eraser.on_move(scene, QPointF(700 + i * 2.5, 500));
        if (with_view)
            QCoreApplication::processEvents();
    });
    eraser.on_release(scene, history, QPointF(1200, 500));
    const char *suffix = with_view ? " + repaint" : "";
    char label[128];
    std::snprintf(label, sizeof label, "eraser hover move%s", suffix);
    print(label, hover, events);
    // The baseline includes no repaint, so it is only set against the hover figure that has none
    // either.
    if (!with_view) {
        print("  baseline: hit query and box of the topmost item", box, events);
        std::printf("  cut outline / box baseline: %.2fx mean, %.2fx median (box area %.0f)\n", hover.mean_ms / box.mean_ms,
                    hover.median_ms / box.median_ms, box_sink.width() * box_sink.height());
    }
    std::snprintf(label, sizeof label, "eraser move, drag across the 10k stroke%s", suffix);
    print(label, across, events);
    std::snprintf(label, sizeof label, "eraser move, drag along a row of it%s", suffix);
    print(label, along, events);
    std::printf("  (%d items on the scene afterwards, %d undo steps)\n", static_cast<int>(scene.items().size()),
                history.count());
}

void bench_select(bool with_view)
{
    HistoryManager history;
    CanvasScene scene(&history);
    scene.setSceneRect(0, 0, 1920, 1080);
    fill_scene(scene, 2000);
    auto stroke = big_stroke();
    scene.addItem(stroke);
    QGraphicsView view(&scene);
    if (with_view) {
        view.resize(1920, 1080);
        view.show();
        QCoreApplication::processEvents();
    }
    SelectTool select;
    // Mouse positions arrive in whole device pixels.
    const QPointF start = stroke->mapToScene(stroke->point_list()[5000]).toPoint();
    select.on_press(scene, history, start, "#000000", 4);
    const int events = 200;
    const Figures move = time_moves(events, [&](int i) {
        // Integer division keeps the offsets whole: i = 3 gives (4, 1) and i = 199 gives (298,
        // 99), just short of the release at (300, 100).
        select.on_move(scene, start + QPointF(i + i / 2, i / 2));
        if (with_view)
            QCoreApplication::processEvents();
    });
    select.on_release(scene, history, start + QPointF(300, 100));
    // Read after the release, because the drag has moved the stroke and its corner with it.
    const QPointF corner = stroke->sceneBoundingRect().bottomRight().toPoint();
    select.on_press(scene, history, corner, "#000000", 4);
    const Figures resize = time_moves(events, [&](int i) {
        // Grows by about 7 px down for 10 px across, up to (199, 139). The release then goes back
        // to the starting corner.
        select.on_move(scene, corner + QPointF(i, i * 7 / 10));
        if (with_view)
            QCoreApplication::processEvents();
    });
    select.on_release(scene, history, corner);
    const char *suffix = with_view ? " + repaint" : "";
    char label[128];
    std::snprintf(label, sizeof label, "select drag move of the 10k stroke%s", suffix);
    print(label, move, events);
    std::snprintf(label, sizeof label, "select resize move of the 10k stroke%s", suffix);
    print(label, resize, events);
    // Done while the scene still exists, as the tool is handed the scene to leave it.
    select.deactivate(scene);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::printf("Scene: 2,000 annotations on 1920 x 1080 plus one 10,000-point stroke (goal: < 4 ms per move)\n");
    bench_eraser(false);
    bench_select(false);
    // Any value skips the repainting part, even an empty one. Every call builds its own scene, so
    // the eraser's cuts do not carry over to the next benchmark.
    if (!qEnvironmentVariableIsSet("BENCH_NO_VIEW")) {
        bench_eraser(true);
        bench_select(true);
    }
    return 0;
}
