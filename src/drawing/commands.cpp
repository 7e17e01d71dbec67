/*
 * Implements undo steps as moves of shared item references on and off a weakly held canvas, plus
 * one step that changes an item in place. The remove, erase, import and clear commands only choose
 * the two lists that ItemSwapCommand exchanges. Items leave through detach and return through
 * put_on, and the references kept in the commands keep them alive for the reverse step.
 */
#include "drawing/commands.h"

#include "drawing/canvas.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lc_commands, "app.drawing.commands")

namespace {

// An item that already has a scene, even a different one, is left where it is.
void put_on(DrawingCanvas *scene, const ItemPtr &item)
{
    if (scene && item && !item->scene())
        scene->put_back(item);
}

bool scene_gone(const CanvasRef &scene, const QUndoCommand &command)
{
    if (scene)
        return false;
    qCWarning(lc_commands, "'%s' has no scene any more; nothing to do", qPrintable(command.text()));
    return true;
}

std::vector<ItemPtr> snapshot_of(DrawingCanvas *scene)
{
    std::vector<ItemPtr> snapshot;
    if (!scene)
        return snapshot;
    // Bottom first, so undo puts lower items back before the ones above them. Hidden items are
    // listed too, so Clear also takes those off.
    const QList<QGraphicsItem *> items = scene->canvas_items(Qt::AscendingOrder);
    snapshot.reserve(static_cast<std::size_t>(items.size()));
    for (QGraphicsItem *item : items) {
        // Chrome belongs to a tool, not the document: undoing a Clear
        // must not bring back a selection box no tool owns.
        if (!stands_alone(item) || !is_annotation_item(item))
            continue;
        // Without a shared reference the command could not keep the item alive for undo, so such
        // an item stays on the canvas.
        if (ItemPtr ref = scene->item_ref(item))
            snapshot.push_back(std::move(ref));
        else
            qCWarning(lc_commands, "Clear skips an item the scene does not share (type %d)", item->type());
    }
    return snapshot;
}

} // namespace

AddItemCommand::AddItemCommand(DrawingCanvas *scene, ItemPtr item, const QString &text)
    : QUndoCommand(text), _scene(scene), _item(std::move(item))
{
}

void AddItemCommand::redo()
{
    if (scene_gone(_scene, *this))
        return;
    if (!_first_redo_done) {
        _first_redo_done = true;
        // The pushing tool took the item off just before, so this lands it
        // on top with the ink visibility in force now.
        detach(_item);
        _scene->addItem(_item);
        return;
    }
    put_on(_scene.get(), _item);
}

void AddItemCommand::undo()
{
    // Needs no canvas check: detach asks the item for its scene and does nothing if there is none.
    detach(_item);
}

ItemSwapCommand::ItemSwapCommand(DrawingCanvas *scene, std::vector<ItemPtr> off, std::vector<ItemPtr> on,
                                 const QString &text)
    : QUndoCommand(text), _scene(scene), _off(std::move(off)), _on(std::move(on))
{
}

void ItemSwapCommand::redo()
{
    _swap(_off, _on);
}

void ItemSwapCommand::undo()
{
    _swap(_on, _off);
}

void ItemSwapCommand::_swap(const std::vector<ItemPtr> &take_off, const std::vector<ItemPtr> &put)
{
    // Tested before anything is taken off, so a lost canvas cannot leave the swap half done. When
    // nothing is to be put on, the step goes ahead, since detach does not use _scene.
    if (!put.empty() && scene_gone(_scene, *this))
        return;
    for (const ItemPtr &item : take_off)
        detach(item);
    for (const ItemPtr &item : put)
        put_on(_scene.get(), item);
}

RemoveItemsCommand::RemoveItemsCommand(DrawingCanvas *scene, std::vector<ItemPtr> items, const QString &text)
    : ItemSwapCommand(scene, std::move(items), {}, text)
{
}

TransformItemCommand::TransformItemCommand(ItemPtr item, QPointF old_pos, const QTransform &old_transform,
                                           QPointF new_pos, const QTransform &new_transform, const QString &text)
    : QUndoCommand(text), _item(std::move(item)), _old_pos(old_pos), _old_transform(old_transform), _new_pos(new_pos),
      _new_transform(new_transform)
{
}

void TransformItemCommand::redo()
{
    if (!_item)
        return;
    _item->setTransform(_new_transform);
    _item->setPos(_new_pos);
    // The canvas is looked up from the item at each step. An item that is off the canvas still
    // gets its new position and transform, with nobody to notify.
    if (DrawingCanvas *canvas = canvas_of(_item.get()))
        canvas->item_changed(_item.get());
}

void TransformItemCommand::undo()
{
    if (!_item)
        return;
    _item->setTransform(_old_transform);
    _item->setPos(_old_pos);
    if (DrawingCanvas *canvas = canvas_of(_item.get()))
        canvas->item_changed(_item.get());
}

EraseCommand::EraseCommand(DrawingCanvas *scene, std::vector<ItemPtr> removed, std::vector<ItemPtr> added,
                           const QString &text)
    : ItemSwapCommand(scene, std::move(removed), std::move(added), text)
{
}

ImportItemsCommand::ImportItemsCommand(DrawingCanvas *scene, std::vector<ItemPtr> items, const QString &text)
    : ItemSwapCommand(scene, {}, std::move(items), text)
{
}

// The snapshot is taken while the base is being built, so items added between construction and
// redo are not cleared.
ClearCommand::ClearCommand(DrawingCanvas *scene, const QString &text) : ItemSwapCommand(scene, snapshot_of(scene), {}, text)
{
}
