// What painting costs with the ink layer against the vector path (the same
// view with set_ink_layer_used(false)), on a 3840 x 2160 view (offscreen
// platform) holding 2,000 and 20 annotations: a pen move while drawing, the
// release of a 100- and a 10,000-point stroke, a select drag and a resize
// move, an eraser move (in a strip the annotations leave free, and through
// them), a spotlight and a magnifier tick, each with the repaint it causes. Prints medians, the
// layer/vector ratio and the 2,000/20 ratio.
#include "drawing/drawing_tools.h"
#include "drawing/eraser_tool.h"
#include "drawing/history.h"
#include "drawing/items.h"
#include "drawing/select_tool.h"
#include "overlay/canvas_scene.h"
#include "bench_support.h"
#include "scene_fill.h"
#include "overlay/overlay_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace {

constexpr int VIEW_W = 3840;
constexpr int VIEW_H = 2160;
// The random annotations start above this and reach at most 200 px below
// their start, leaving a strip along the bottom free of them.
constexpr double CROWD_BOTTOM = 1500;
constexpr double FREE_STRIP_TOP = 1700;

using bench::PaintCounter;

struct Stage {
    HistoryManager history;
    CanvasScene scene{&history};
    _TabletAwareGraphicsView view{&scene};
    PaintCounter counter;
    // What an eraser case took per move (mean): annotations removed whole,
    // strokes cut into pieces. Not measured when negative.
    double erased_whole = -1, strokes_cut = -1;
    // Measured actions, and those whose repaint had not come when the
    // measurement ended.
    int samples = 0, unpainted_samples = 0;

    Stage(int annotations, bool layer)
    {
        scene.setSceneRect(0, 0, VIEW_W, VIEW_H);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.setRenderHint(QPainter::Antialiasing, true);
        view.set_ink_layer_used(layer);
        view.resize(VIEW_W, VIEW_H);
        view.viewport()->installEventFilter(&counter);
        fill(annotations);
        view.show();
        paint();
    }

    // Lets Qt deliver every pending repaint: returns after two rounds of
    // events with no paint, once at least one paint happened (or none came).
    void paint()
    {
        int quiet = 0, last = counter.paints;
        for (int i = 0; i < 30 && quiet < 2; ++i) {
            QCoreApplication::processEvents();
            quiet = counter.paints == last ? quiet + 1 : 0;
            last = counter.paints;
        }
    }

    // paint(), then waits a little for a paint that comes late, so that
    // none is left over for the next figure.
    void settle()
    {
        paint();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        paint();
    }

    void fill(int count)
    {
        bench::fill_scene(scene, count,
                          {.area = QSizeF(VIEW_W, CROWD_BOTTOM),
                           .kinds = {bench::Kind::stroke, bench::Kind::arrow, bench::Kind::rectangle, bench::Kind::circle,
                                     bench::Kind::text},
                           .colors = {"#ff0000", "#00ff00", "#0000ff", "#ffff00"},
                           .stroke_points = 60,
                           .stroke_step = 3.0,
                           .stroke_period = 5.0,
                           .highlighter_every = 10,
                           .filled_every = 3});
    }
};

double ms_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One measured action with the repaints it causes, in ms. Kept out of line
// so that callgrind can count only these parts:
// valgrind --tool=callgrind --toggle-collect='*measured*' bench_ink_layer <case>
[[gnu::noinline]] double measured(Stage &stage, const std::function<void()> &action)
{
    const int paints = stage.counter.paints;
    const auto t0 = std::chrono::steady_clock::now();
    action();
    stage.paint();
    const double ms = ms_since(t0);
    ++stage.samples;
    if (stage.counter.paints == paints)
        ++stage.unpainted_samples;
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// A stroke of `points` points around the middle of the screen.
std::vector<QPointF> stroke_path(int points)
{
    std::vector<QPointF> path;
    const int per_row = std::min(points, 250);
    for (int i = 0; i < points; ++i) {
        const int row = i / per_row, col = i % per_row;
        path.emplace_back(1500 + (row % 2 ? per_row - 1 - col : col) * 3.0, 800 + row * 12.0);
    }
    return path;
}

double release(Stage &stage, int points, int runs)
{
    std::vector<double> samples;
    const std::vector<QPointF> path = stroke_path(points);
    for (int r = 0; r < runs; ++r) {
        PenTool pen;
        pen.on_press(stage.scene, stage.history, path.front(), "#ff00ff", 4);
        for (QPointF p : path)
            pen.on_move(stage.scene, p + QPointF(r * 7, r * 5));
        stage.settle();
        samples.push_back(measured(stage, [&] { pen.on_release(stage.scene, stage.history, path.back()); }));
    }
    return median(samples);
}

// Each move of a stroke being drawn, with the repaint of its new segment.
double pen_moves(Stage &stage)
{
    const std::vector<QPointF> path = stroke_path(1000);
    PenTool pen;
    pen.on_press(stage.scene, stage.history, path.front(), "#ff00ff", 4);
    stage.settle();
    std::vector<double> samples;
    for (QPointF p : path)
        samples.push_back(measured(stage, [&] { pen.on_move(stage.scene, p); }));
    pen.on_release(stage.scene, stage.history, path.back());
    stage.paint();
    return median(samples);
}

double select_moves(Stage &stage, bool resize)
{
    auto item = std::make_shared<StrokeItem>("#000000", 6);
    std::vector<QPointF> pts;
    for (int k = 0; k < 100; ++k)
        pts.emplace_back(1800 + k * 3.0, 1000 + 40 * std::sin(k / 8.0));
    item->load_points(pts, std::vector<double>(pts.size(), 1.0));
    stage.scene.addItem(item);
    stage.paint();
    SelectTool select;
    const QPointF grip = resize ? item->sceneBoundingRect().bottomRight().toPoint() : item->mapToScene(pts[50]).toPoint();
    if (resize) {
        select.on_press(stage.scene, stage.history, item->mapToScene(pts[50]).toPoint(), "#000000", 4);
        select.on_release(stage.scene, stage.history, item->mapToScene(pts[50]).toPoint());
        stage.paint();
    }
    select.on_press(stage.scene, stage.history, grip, "#000000", 4);
    stage.settle();
    std::vector<double> samples;
    for (int i = 1; i <= 120; ++i) {
        samples.push_back(measured(stage, [&] { select.on_move(stage.scene, grip + QPointF(i * 2, i)); }));
    }
    select.on_release(stage.scene, stage.history, grip + QPointF(240, 120));
    select.deactivate(stage.scene);
    stage.paint();
    return median(samples);
}

// Every move cuts one of 150 strokes laid across the eraser's path, one
// every 20 pixels (a move that meets nothing costs nothing and would make
// the median). Through the crowd the path also meets the random annotations
// and takes them off; otherwise it runs along the strip they leave free.
double eraser_moves(Stage &stage, bool through_crowd)
{
    const double top = through_crowd ? 800 : FREE_STRIP_TOP + 20;
    for (int k = 0; k < 150; ++k) {
        auto s = std::make_shared<StrokeItem>("#303030", 5);
        std::vector<QPointF> points;
        for (int j = 0; j <= 40; ++j)
            points.emplace_back(210.0 + k * 20 + j * 0.1, top + j * 10);
        s->load_points(points, std::vector<double>(points.size(), 1.0));
        stage.scene.addItem(s);
    }
    const auto path = [top](int i) { return QPointF(200 + i * 20, top + 200 + 150 * std::sin(i / 10.0)); };
    stage.paint();
    EraserTool eraser;
    eraser.on_press(stage.scene, stage.history, path(0), "#000000", 4);
    stage.settle();
    std::vector<double> samples;
    int whole = 0, cut = 0;
    for (int i = 1; i <= 150; ++i) {
        // What the move may take, held (a piece it takes is freed) and
        // checked after it, outside the timing.
        std::vector<ItemPtr> under;
        for (QGraphicsItem *item : stage.scene.items_in(EraserTool::Testing::hit_rect(path(i), eraser.radius())))
            if (ItemPtr ref = stage.scene.item_ref(item))
                under.push_back(std::move(ref));
        samples.push_back(measured(stage, [&] { eraser.on_move(stage.scene, path(i)); }));
        for (const ItemPtr &item : under)
            if (!stage.scene.holds(item.get()))
                ++(item->type() == StrokeItem::Type ? cut : whole);
    }
    stage.erased_whole = whole / 150.0;
    stage.strokes_cut = cut / 150.0;
    eraser.on_release(stage.scene, stage.history, path(150));
    stage.paint();
    return median(samples);
}

double effect_ticks(Stage &stage, ToolId tool)
{
    stage.scene.set_presentation_tool(tool);
    QPixmap lens(120, 120);
    lens.fill(Qt::darkCyan);
    if (tool == ToolId::MAGNIFIER)
        stage.scene.set_magnifier_pixmap(lens);
    stage.settle();
    std::vector<double> samples;
    for (int i = 0; i < 150; ++i) {
        samples.push_back(measured(stage, [&] {
            stage.scene.set_cursor_scene_pos(QPointF(400 + (i * 37) % 3000, 300 + (i * 53) % 1500));
            stage.scene.advance_effect_phase(LASER_POINTER_PULSE_SPEED);
        }));
    }
    stage.scene.set_presentation_tool(std::nullopt);
    stage.paint();
    return median(samples);
}

} // namespace

int main(int argc, char **argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("app.*.debug=false\napp.*.info=false"));
    // Repaints come as soon as asked for, not after the platform's idle
    // interval, so that each figure holds the repaints its action caused
    // and none left over from the one before.
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QApplication app(argc, argv);
    const std::vector<std::pair<std::string, std::function<double(Stage &)>>> cases = {
        {"pen stroke, per move + repaint", [](Stage &s) { return pen_moves(s); }},
        {"release of a 100-point stroke + repaint", [](Stage &s) { return release(s, 100, 9); }},
        {"release of a 10,000-point stroke + repaint", [](Stage &s) { return release(s, 10000, 5); }},
        {"select drag, per move + repaint", [](Stage &s) { return select_moves(s, false); }},
        {"select resize, per move + repaint", [](Stage &s) { return select_moves(s, true); }},
        {"eraser move cutting strokes + repaint", [](Stage &s) { return eraser_moves(s, false); }},
        {"eraser move through the crowd + repaint", [](Stage &s) { return eraser_moves(s, true); }},
        {"spotlight tick + repaint", [](Stage &s) { return effect_ticks(s, ToolId::SPOTLIGHT); }},
        {"magnifier tick + repaint", [](Stage &s) { return effect_ticks(s, ToolId::MAGNIFIER); }},
    };
    std::printf("View %d x %d, medians in ms. Goal: layer under 4 ms and 2,000/20 within 1.5x.\n", VIEW_W, VIEW_H);
    std::printf("%-44s %10s %10s %8s | %10s %10s %8s | %9s %9s\n", "", "vec 2000", "layer 2000", "ratio", "vec 20",
                "layer 20", "ratio", "2000/20", "(vectors)");
    // An argument picks the cases whose name holds it, a second one stage
    // ("2000/layer", "20/vectors", ...), for profiling one.
    const std::string only = argc > 1 ? argv[1] : "";
    const std::string stage_only = argc > 2 ? argv[2] : "";
    for (const auto &[name, run] : cases) {
        if (name.find(only) == std::string::npos)
            continue;
        std::map<std::pair<int, bool>, double> figures;
        std::string unpainted, erased;
        for (int count : {2000, 20})
            for (bool layer : {false, true}) {
                if (!stage_only.empty() && stage_only != std::to_string(count) + (layer ? "/layer" : "/vectors"))
                    continue;
                Stage stage(count, layer);
                const int before = stage.counter.paints;
                figures[{count, layer}] = run(stage);
                if (stage.erased_whole >= 0)
                    erased += " " + std::to_string(count) + (layer ? "/layer " : "/vectors ") +
                              QString::asprintf("%.2f + %.2f", stage.erased_whole, stage.strokes_cut).toStdString();
                if (stage.counter.paints - before < 5 || 2 * stage.unpainted_samples > stage.samples)
                    unpainted += " " + std::to_string(count) + (layer ? "/layer" : "/vectors");
            }
        const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        std::printf("%-44s %10.3f %10.3f %7.2fx | %10.3f %10.3f %7.2fx | %8.2fx %8.2fx\n", name.c_str(),
                    figures[{2000, false}], figures[{2000, true}], ratio(figures[{2000, true}], figures[{2000, false}]),
                    figures[{20, false}], figures[{20, true}], ratio(figures[{20, true}], figures[{20, false}]),
                    ratio(figures[{2000, true}], figures[{20, true}]), ratio(figures[{2000, false}], figures[{20, false}]));
        // Read a 2,000/20 ratio against how much each move took there.
        if (!erased.empty())
            std::printf("  per move, annotations removed whole + strokes cut:%s\n", erased.c_str());
        // A figure without the repaints it should include means nothing.
        if (!unpainted.empty())
            std::printf("  warning: most measured actions saw no repaint in%s; those figures leave the repaint out\n",
                        unpainted.c_str());
        std::fflush(stdout);
    }
    return 0;
}
