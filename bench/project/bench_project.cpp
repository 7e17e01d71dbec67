// Prints what saving and loading large projects cost, beside a bare
// nlohmann::json::parse of the same file measured in the same run: 1,000
// strokes of 1,000 points (1,000,000 points) and 5,000 small items. Also the
// autosave's main-thread share (the copy of the canvas) on the large canvas,
// and the file size against the compact document's.
#include "drawing/history.h"
#include "drawing/items.h"
#include "overlay/canvas_scene.h"
#include "project/autosave.h"
#include "project/project_file.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

// Taken from nanoseconds, because elapsed() gives whole milliseconds and would round short spans
// such as the autosave copy to nothing.
double ms(QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// Best of `runs`: the figure least disturbed by the shared machine.
template <class F>
double best_ms(int runs, F &&f)
{
    // Larger than any real time, so the first run always replaces it.
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        best = std::min(best, ms(timer));
    }
    return best;
}

// The fixed seed makes the same points on each run, so that figures from two runs can be compared.
void strokes(CanvasScene &scene)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> step(-3.0, 3.0);
    for (int s = 0; s < 1000; ++s) {
        std::vector<QPointF> points;
        std::vector<double> pressures;
        QPointF p(100 + s, 100 + s / 2.0);
        for (int i = 0; i < 1000; ++i) {
            // Tablet-like values: quarter pixels, pressure steps of 1/1024.
            p += QPointF(std::round(step(random) * 4) / 4, std::round(step(random) * 4) / 4);
            points.push_back(p);
            // step / 10 lies between -0.3 and 0.3, so pressures run from about 0.2 to 0.8. A step
            // of 1.0 gives 0.6 * 1024 = 614.4, rounded to 614 / 1024.
            pressures.push_back(std::round((0.5 + step(random) / 10) * 1024) / 1024);
        }
        auto stroke = std::make_shared<StrokeItem>("#ff0000", 4);
        stroke->load_points(points, pressures);
        scene.addItem(stroke);
    }
}

void small_items(CanvasScene &scene)
{
    for (int i = 0; i < 5000; ++i) {
        // Items sit one pixel apart in rows of 1,800: i = 1801 gives (1, 300). With 5,000 items
        // the rows are at 0, 300 and 600, so the % 1000 doesn't wrap yet.
        const QPointF a(i % 1800, (i / 1800) * 300 % 1000);
        // The four kinds take turns, which makes 1,250 of each.
        switch (i % 4) {
        case 0: {
            auto item = std::make_shared<RectangleItem>("#00ff00", 3);
            item->set_corners(a, a + QPointF(40, 30));
            scene.addItem(item);
            break;
        }
        case 1: {
            auto item = std::make_shared<ArrowItem>("#0000ff", 4);
            item->set_endpoints(a, a + QPointF(60, 10));
            scene.addItem(item);
            break;
        }
        case 2: {
            auto item = std::make_shared<TextItem>("#ffffff");
            item->setPlainText(QStringLiteral("Note %1").arg(i));
            item->setPos(a);
            scene.addItem(item);
            break;
        }
        default: {
            std::vector<QPointF> points;
            for (int k = 0; k < 10; ++k)
                points.push_back(a + QPointF(k * 3, k % 3));
            auto item = std::make_shared<StrokeItem>("#ffff00", 6, 0.35);
            item->load_points(points, std::vector<double>(points.size(), 1.0));
            scene.addItem(item);
        }
        }
    }
}

// Saving comes first because every later step reads the file it leaves at `path`. Each figure is
// the best of three, and the loads are set against the bare parse.
void run(const char *name, void (*fill)(CanvasScene &), const QString &path)
{
    HistoryManager history;
    CanvasScene scene(&history);
    scene.setSceneRect(0, 0, 1920, 1080);
    fill(scene);

    const double save = best_ms(3, [&] { save_project(path, scene); });
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    // Read once before the timing, so the parse figure holds no file access, while load_project
    // starts from the path.
    const QByteArray bytes = file.readAll();
    // The parsed document is destroyed inside the lambda, so freeing it counts too.
    const double parse = best_ms(3, [&] { const auto parsed = nlohmann::json::parse(bytes.begin(), bytes.end()); });
    const double load = best_ms(3, [&] { (void)load_project(path); });
    std::size_t built = 0;
    // The items are a temporary, built and freed within the timing; only their number is kept, for
    // the heading below.
    const double load_build = best_ms(3, [&] { built = _build_items(load_project(path)).size(); });
    // Each run gets a new history and scene, so it opens onto an empty canvas and not onto the
    // items of the run before. Building and destroying both is part of the figure.
    const double open = best_ms(3, [&] {
        HistoryManager h;
        CanvasScene target(&h);
        open_project(path, target, h);
    });
    // The compact document: nlohmann's own shortest form of the same data.
    const std::size_t compact = nlohmann::json::parse(bytes.begin(), bytes.end()).dump().size();

    std::printf("%s (%zu items, %.1f MB)\n", name, built, bytes.size() / 1e6);
    std::printf("  save_project                 %8.1f ms\n", save);
    std::printf("  bare nlohmann::json::parse   %8.1f ms   (anchor)\n", parse);
    std::printf("  load_project                 %8.1f ms   %.2f x parse\n", load, load / parse);
    std::printf("  load_project + build items   %8.1f ms   %.2f x parse\n", load_build, load_build / parse);
    std::printf("  open_project (onto a scene)  %8.1f ms   %.2f x parse\n", open, open / parse);
    std::printf("  file size                    %8zu B   %.3f x compact (%zu B; ours adds a blank after each , and :)\n",
                static_cast<std::size_t>(bytes.size()), double(bytes.size()) / compact, compact);

    // Writes to a name of its own, so the project file measured above is left alone. Declared
    // after the scene it points to, it is destroyed first.
    Autosave autosave(&scene, path + ".recovery", 1000000);
    double share = 1e300;
    double whole = 1e300;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        autosave.save_now(); // the main thread's part: the copy of the canvas
        // Read before wait(), so it holds only what save_now() kept this thread busy with.
        share = std::min(share, ms(timer));
        autosave.wait();
        // The timer was not restarted, so this span includes the copy as well as the write. The
        // two minimums are taken separately and may come from different rounds. The wait also
        // keeps one round's write from running into the next round's copy.
        whole = std::min(whole, ms(timer));
    }
    std::printf("  autosave, main thread        %8.2f ms   (the write on the worker: %.1f ms)\n", share, whole);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // The temporary directory is removed with its files when `dir` goes out of scope at the end of
    // main.
    run("1,000 strokes of 1,000 points", &strokes, dir.filePath("strokes.lumlog"));
    run("5,000 small items", &small_items, dir.filePath("items.lumlog"));
    return 0;
}
