#pragma once
// The six edit commands. Each holds shared references to its items, so an
// item off the scene lives exactly as long as some command (or a tool in
// mid-gesture) refers to it, and a command never deletes an item itself.
// Redo and undo check item by item whether the item is already where the
// step wants it and act only on the others, so steps are safe to repeat.
// The scene is held weakly: if it is gone, the steps do nothing.
#include "drawing/item_types.h"

#include <QPointF>
#include <QPointer>
#include <QTransform>
#include <QUndoCommand>

#include <vector>

class CanvasScene;

class AddItemCommand : public QUndoCommand {
public:
    AddItemCommand(CanvasScene *scene, ItemPtr item, const QString &text = QStringLiteral("Add annotation"));
    void redo() override;
    void undo() override;
    const ItemPtr &item() const { return _item; }

private:
    QPointer<CanvasScene> _scene;
    ItemPtr _item;
    bool _first_redo_done = false;
};

class RemoveItemsCommand : public QUndoCommand {
public:
    RemoveItemsCommand(CanvasScene *scene, std::vector<ItemPtr> items, const QString &text = QStringLiteral("Erase"));
    void redo() override;
    void undo() override;
    const std::vector<ItemPtr> &items() const { return _items; }

private:
    QPointer<CanvasScene> _scene;
    std::vector<ItemPtr> _items;
};

class TransformItemCommand : public QUndoCommand {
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

class EraseCommand : public QUndoCommand {
public:
    EraseCommand(CanvasScene *scene, std::vector<ItemPtr> removed, std::vector<ItemPtr> added = {},
                 const QString &text = QStringLiteral("Erase"));
    void redo() override;
    void undo() override;

private:
    QPointer<CanvasScene> _scene;
    std::vector<ItemPtr> _removed;
    std::vector<ItemPtr> _added;
};

class ImportItemsCommand : public QUndoCommand {
public:
    ImportItemsCommand(CanvasScene *scene, std::vector<ItemPtr> items,
                       const QString &text = QStringLiteral("Import project"));
    void redo() override;
    void undo() override;

private:
    QPointer<CanvasScene> _scene;
    std::vector<ItemPtr> _items;
};

// Snapshots the scene's items, bottom-most first, at construction.
class ClearCommand : public QUndoCommand {
public:
    explicit ClearCommand(CanvasScene *scene, const QString &text = QStringLiteral("Clear screen"));
    void redo() override;
    void undo() override;
    const std::vector<ItemPtr> &snapshot() const { return _snapshot; }

private:
    QPointer<CanvasScene> _scene;
    std::vector<ItemPtr> _snapshot;
};
