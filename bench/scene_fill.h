#pragma once
// Fills a canvas scene with a seeded mix of annotations, so that benchmark
// runs compare with each other. Annotation i is a kinds[i % n] item in
// colors[i % m], between a random point of the area and a random offset of it.
#include <QSizeF>
#include <QString>

#include <vector>

class CanvasScene;

namespace bench {

enum class Kind { stroke, line, arrow, rectangle, circle, triangle, text };

struct SceneMix {
    QSizeF area;
    unsigned seed = 7;
    // Each offset coordinate is drawn from [offset_min, offset_max).
    double offset_min = -150, offset_max = 150;
    std::vector<Kind> kinds;
    std::vector<QString> colors;
    // A stroke is a sine wave of `stroke_points` points, `stroke_step` apart.
    int stroke_points = 30;
    double stroke_step = 4.0, stroke_amplitude = 20, stroke_period = 3.0;
    // Every n-th annotation's stroke is a highlighter, every n-th rectangle
    // is filled (0: none).
    int highlighter_every = 0;
    int filled_every = 0;
};

void fill_scene(CanvasScene &scene, int count, const SceneMix &mix);

} // namespace bench
