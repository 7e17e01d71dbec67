// Saves one of two large projects over the same file, alternately, until it
// is killed; or, with --check, tells whether the file holds one of the two
// complete documents. kill_during_save.sh kills it at random moments.
#include "drawing/history.h"
#include "drawing/items.h"
#include "overlay/canvas_scene.h"
#include "project/project_file.h"
#include "utils/exceptions.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <random>

namespace {

// 300 strokes of 1,000 points: a file of some 10 MB.
void draw(CanvasScene &scene, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coordinate(0.0, 1900.0);
    for (int s = 0; s < 300; ++s) {
        std::vector<QPointF> points;
        std::vector<double> pressures;
        for (int i = 0; i < 1000; ++i) {
            points.emplace_back(coordinate(random), coordinate(random) / 2);
            pressures.push_back(0.25 + (i % 4) * 0.25);
        }
        auto stroke = std::make_shared<StrokeItem>(seed == 1 ? "#ff0000" : "#0000ff", 4);
        stroke->load_points(points, pressures);
        scene.addItem(stroke);
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    HistoryManager history;
    CanvasScene first(&history), second(&history);
    draw(first, 1);
    draw(second, 2);
    if (argc > 2 && std::strcmp(argv[2], "--check") == 0) {
        try {
            const Json items = load_project(path).items;
            const bool whole = items == project_data_from_scene(first).items
                               || items == project_data_from_scene(second).items;
            std::puts(whole ? "complete" : "a document that was never saved");
            return whole ? 0 : 1;
        } catch (const ProjectFileError &error) {
            std::printf("broken: %s\n", error.what());
            return 1;
        }
    }
    save_project(path, first);
    std::puts("ready");
    std::fflush(stdout);
    for (unsigned round = 0;; ++round)
        save_project(path, round % 2 ? first : second);
}
