#pragma once
#include "drawing/canvas.h"

#include <vector>

// Scoped guard around a render of the scene into a file or a recording
// frame: hides every chrome item (remembering whether it was visible) and
// suppresses the presentation effects; the destructor restores both, also
// while a failed render unwinds. Guards do not nest: leaving any scope
// clears the suppression flag.
class hidden_ui_chrome final {
public:
    explicit hidden_ui_chrome(DrawingCanvas &scene);
    ~hidden_ui_chrome();
    hidden_ui_chrome(const hidden_ui_chrome &) = delete;
    hidden_ui_chrome &operator=(const hidden_ui_chrome &) = delete;

private:
    struct Hidden {
        QGraphicsItem *item;
        ItemPtr ref; // keeps a shared chrome item alive until it is restored
        bool was_visible;
    };
    DrawingCanvas &_scene;
    std::vector<Hidden> _hidden;
};
