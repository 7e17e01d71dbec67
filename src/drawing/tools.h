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

class DrawingTool {
public:
    explicit DrawingTool(ToolId tool_id) : _tool_id(tool_id) {}
    virtual ~DrawingTool() = default;
    DrawingTool(const DrawingTool &) = delete;
    DrawingTool &operator=(const DrawingTool &) = delete;

    ToolId tool_id() const { return _tool_id; }
    // The class name used in the scene's error log lines ("PenTool").
    virtual const char *class_name() const = 0;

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

private:
    ToolId _tool_id;
};

// For ids without a strategy (the actions): a press only logs.
class InertTool : public DrawingTool {
public:
    explicit InertTool(ToolId tool_id) : DrawingTool(tool_id) {}
    const char *class_name() const override { return "InertTool"; }
    void on_press(DrawingCanvas &scene, HistoryManager &history, QPointF pos, const QString &color,
                  int size) override;
    void on_move(DrawingCanvas &, QPointF) override {}
    void on_release(DrawingCanvas &, HistoryManager &, QPointF) override {}
};

// Tools applied with the overlay click-through: no mouse behaviour at all.
class _NoOpTool : public DrawingTool {
public:
    using DrawingTool::DrawingTool;
    void on_press(DrawingCanvas &, HistoryManager &, QPointF, const QString &, int) override {}
    void on_move(DrawingCanvas &, QPointF) override {}
    void on_release(DrawingCanvas &, HistoryManager &, QPointF) override {}
};

class CursorTool final : public _NoOpTool {
public:
    CursorTool() : _NoOpTool(ToolId::CURSOR) {}
    const char *class_name() const override { return "CursorTool"; }
};

class SpotlightTool final : public _NoOpTool {
public:
    SpotlightTool() : _NoOpTool(ToolId::SPOTLIGHT) {}
    const char *class_name() const override { return "SpotlightTool"; }
};

class MagnifierTool final : public _NoOpTool {
public:
    MagnifierTool() : _NoOpTool(ToolId::MAGNIFIER) {}
    const char *class_name() const override { return "MagnifierTool"; }
};

class LaserPointerTool final : public _NoOpTool {
public:
    LaserPointerTool() : _NoOpTool(ToolId::LASER_POINTER) {}
    const char *class_name() const override { return "LaserPointerTool"; }
};

using ToolFactory = std::unique_ptr<DrawingTool> (*)();

// The factory table: every tool id with a strategy of its own, in
// DRAWING_TOOLS order.
std::span<const std::pair<ToolId, ToolFactory>> _FUNCTIONAL_TOOL_CLASSES();

// A new tool object on every call; an InertTool for ids the table lacks.
std::unique_ptr<DrawingTool> create_tool(ToolId tool_id);
