#pragma once
// The real mouse cursors behind ToolCursor. The pen tip and the eraser are
// drawn at the current colour and size, at the screen's pixel ratio, so the
// cursor shows what the next press will do.
#include "drawing/tools.h"

#include <QCursor>
#include <QString>

// What a drawn cursor depends on; equal looks give equal cursors.
struct ToolCursorLook {
    ToolCursor kind = ToolCursor::ARROW;
    QString color;
    int pen_size = DEFAULT_PEN_SIZE;
    qreal device_pixel_ratio = 1.0;

    bool operator==(const ToolCursorLook &) const = default;
};

// The logical diameter of the pen-tip dot: the width of the stroke the tool
// draws at `pen_size`.
double pen_tip_diameter(ToolCursor kind, int pen_size);

QCursor make_tool_cursor(const ToolCursorLook &look);
