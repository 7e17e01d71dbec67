#pragma once
// The six edit commands. Each holds shared references to its items, so an
// item off the scene lives exactly as long as some command (or a tool in
// mid-gesture) refers to it, and a command never deletes an item itself.
// Redo and undo check item by item whether the item is already where the
// step wants it and act only on the others, so steps are safe to repeat.
// An item a step puts back returns to its place in the stacking
// (DrawingCanvas::put_back); only a new item lands on top.
// The canvas is held weakly (CanvasRef): once it is gone, a step that would
// put items on it does nothing.
#include "drawing/canvas.h"
#include "drawing/item_types.h"

#include <QPointF>
#include <QPointer>
#include <QTransform>
#include <QUndoCommand>

#include <vector>


class AddItemCommand final : public QUndoCommand {
public:
    AddItemCommand(DrawingCanvas *scene, ItemPtr item, const QString &text = QStringLiteral("Add annotation"));
    void redo() override;
    void undo() override;
    const ItemPtr &item() const { return _item; }

private:
    CanvasRef _scene;
    ItemPtr _item;
    bool _first_redo_done = false;
};

// The shared frame of the commands that take one set of items off the canvas
// and put another on: redo swaps `off` for `on`, undo swaps them back. A step
// that puts items on needs the canvas and does nothing once it is gone.
class ItemSwapCommand : public QUndoCommand {
public:
    void redo() override;
    void undo() override;

protected:
    ItemSwapCommand(DrawingCanvas *scene, std::vector<ItemPtr> off, std::vector<ItemPtr> on, const QString &text);
    const std::vector<ItemPtr> &_off_items() const { return _off; }
    const std::vector<ItemPtr> &_on_items() const { return _on; }

private:
    void _swap(const std::vector<ItemPtr> &take_off, const std::vector<ItemPtr> &put_on);

    CanvasRef _scene;
    std::vector<ItemPtr> _off;
    std::vector<ItemPtr> _on;
};

class RemoveItemsCommand final : public ItemSwapCommand {
public:
    RemoveItemsCommand(DrawingCanvas *scene, std::vector<ItemPtr> items, const QString &text = QStringLiteral("Erase"));
    const std::vector<ItemPtr> &items() const { return _off_items(); }
};

class TransformItemCommand final : public QUndoCommand {
public:
    TransformItemCommand(ItemPtr item, QPointF old_pos, const QTransform &old_transform, QPointF new_pos,
                         const QTransform &new_transform, const QString &text = QStringLiteral("Transform annotation"));
    void redo() override;
    void undo() override;

private:
    ItemPtr _item;
    QPointF _old_pos;
    QTransform _old_transform;
    QPointF _new_pos;
    QTransform _new_transform;
};

// `removed` go off and `added` (the pieces of split strokes) go on.
class EraseCommand final : public ItemSwapCommand {
public:
    EraseCommand(DrawingCanvas *scene, std::vector<ItemPtr> removed, std::vector<ItemPtr> added = {},
                 const QString &text = QStringLiteral("Erase"));
};

class ImportItemsCommand final : public ItemSwapCommand {
public:
    ImportItemsCommand(DrawingCanvas *scene, std::vector<ItemPtr> items,
                       const QString &text = QStringLiteral("Import project"));
};

// Snapshots the scene's items, bottom-most first, at construction.
class ClearCommand final : public ItemSwapCommand {
public:
    explicit ClearCommand(DrawingCanvas *scene, const QString &text = QStringLiteral("Clear screen"));
    const std::vector<ItemPtr> &snapshot() const { return _off_items(); }
};
