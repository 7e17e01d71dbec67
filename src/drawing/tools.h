#pragma once
// Tool strategies: each toolbar tool is a small object that turns the mouse
// input the canvas scene forwards into annotation items and, when a gesture
// ends, into one command on the history. The overlay makes a fresh tool with
// create_tool on every tool choice; the scene calls deactivate on the old
// one before swapping it out. A tool may throw: the scene catches, logs and
// keeps going, and the tool keeps whatever state it had.
#include "config/constants.h"

#include <QPointF>
#include <QString>

#include <functional>
#include <memory>
#include <span>
#include <utility>

class DrawingCanvas;
class HistoryManager;

// The mouse pointer a tool asks for over the overlay. The overlay turns it
// into a real cursor (drawn at the current colour and size where it shows
// them).
enum class ToolCursor {
    ARROW,         // the system arrow: Cursor tool, spotlight, magnifier
    PEN_TIP,       // a dot of the stroke's width and colour
    HIGHLIGHTER_TIP, // the same, three times as wide and translucent
    CROSSHAIR,     // shapes: where the corner or end point goes
    TEXT,          // I-beam
    ERASER,        // a circle of the eraser's radius
    MOVE,          // over an annotation that a drag would move
    RESIZE_FDIAG,  // top-left and bottom-right handles
    RESIZE_BDIAG,  // top-right and bottom-left handles
    HIDDEN,        // the laser dot stands in for the pointer
};

class DrawingTool {
public:
    explicit DrawingTool(ToolId tool_id) : _tool_id(tool_id) {}
    virtual ~DrawingTool() = default;
    DrawingTool(const DrawingTool &) = delete;
    DrawingTool &operator=(const DrawingTool &) = delete;

    ToolId tool_id() const { return _tool_id; }
    // The class name used in the scene's error log lines ("PenTool"): the
    // one of the tool's row in TOOL_TABLE.
    virtual const char *class_name() const;

    // A mouse button (any) was pressed on the overlay. `color` and `size`
    // are the scene's values now; later changes do not touch this gesture.
    virtual void on_press(DrawingCanvas &scene, HistoryManager &history, QPointF pos, const QString &color,
                          int size) = 0;
    // The mouse moved over the overlay, with or without a button held.
    virtual void on_move(DrawingCanvas &scene, QPointF pos) = 0;
    // The button was released.
    virtual void on_release(DrawingCanvas &scene, HistoryManager &history, QPointF pos) = 0;
    // The tool is about to be replaced, or the canvas about to be replaced
    // or merged: drop the tool's own chrome. Default: nothing.
    virtual void deactivate(DrawingCanvas &scene);
    // Delete or Backspace was pressed; returns whether something was
    // deleted. Default: nothing, false.
    virtual bool delete_selected(DrawingCanvas &scene, HistoryManager &history);
    // The pointer this tool wants with the mouse at `pos`; asked after every
    // mouse event and whenever the tool, colour or size changes. Default:
    // by tool kind (see ToolCursor).
    virtual ToolCursor cursor_at(const DrawingCanvas &scene, QPointF pos) const;

private:
    ToolId _tool_id;
};

// For ids without a strategy (the actions): a press only logs.
class InertTool final : public DrawingTool {
public:
    explicit InertTool(ToolId tool_id) : DrawingTool(tool_id) {}
    const char *class_name() const override { return "InertTool"; }
    void on_press(DrawingCanvas &scene, HistoryManager &history, QPointF pos, const QString &color,
                  int size) override;
    void on_move(DrawingCanvas &, QPointF) override {}
    void on_release(DrawingCanvas &, HistoryManager &, QPointF) override {}
};

// The Cursor and the presentation tools: always applied with the overlay
// click-through, so no mouse input reaches them; their effect is the
// click-through itself and what the scene paints in the foreground.
class _NoOpTool final : public DrawingTool {
public:
    explicit _NoOpTool(ToolId tool_id) : DrawingTool(tool_id) {}
    void on_press(DrawingCanvas &, HistoryManager &, QPointF, const QString &, int) override {}
    void on_move(DrawingCanvas &, QPointF) override {}
    void on_release(DrawingCanvas &, HistoryManager &, QPointF) override {}
};

// A new tool object on every call, made by the factory of the tool's row in
// TOOL_TABLE; an InertTool for the actions, which have none.
std::unique_ptr<DrawingTool> create_tool(ToolId tool_id);
