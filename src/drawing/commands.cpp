#include "drawing/commands.h"

#include "overlay/canvas_scene.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lc_commands, "app.drawing.commands")

namespace {

void take_off(const ItemPtr &item)
{
    if (!item || !item->scene())
        return;
    if (auto *canvas = qobject_cast<CanvasScene *>(item->scene()))
        canvas->removeItem(item);
    else
        item->scene()->removeItem(item.get());
}

void put_on(CanvasScene *scene, const ItemPtr &item)
{
    if (scene && item && !item->scene())
        scene->addItem(item);
}

bool scene_gone(const QPointer<CanvasScene> &scene, const QUndoCommand &command)
{
    if (scene)
        return false;
    qCWarning(lc_commands, "'%s' has no scene any more; nothing to do", qPrintable(command.text()));
    return true;
}

} // namespace

AddItemCommand::AddItemCommand(CanvasScene *scene, ItemPtr item, const QString &text)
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
        take_off(_item);
        _scene->addItem(_item);
        return;
    }
    put_on(_scene, _item);
}

void AddItemCommand::undo()
{
    take_off(_item);
}

RemoveItemsCommand::RemoveItemsCommand(CanvasScene *scene, std::vector<ItemPtr> items, const QString &text)
    : QUndoCommand(text), _scene(scene), _items(std::move(items))
{
}

void RemoveItemsCommand::redo()
{
    for (const ItemPtr &item : _items)
        take_off(item);
}

void RemoveItemsCommand::undo()
{
    if (scene_gone(_scene, *this))
        return;
    for (const ItemPtr &item : _items)
        put_on(_scene, item);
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
}

void TransformItemCommand::undo()
{
    if (!_item)
        return;
    _item->setTransform(_old_transform);
    _item->setPos(_old_pos);
}

EraseCommand::EraseCommand(CanvasScene *scene, std::vector<ItemPtr> removed, std::vector<ItemPtr> added,
                           const QString &text)
    : QUndoCommand(text), _scene(scene), _removed(std::move(removed)), _added(std::move(added))
{
}

void EraseCommand::redo()
{
    if (scene_gone(_scene, *this))
        return;
    for (const ItemPtr &item : _removed)
        take_off(item);
    for (const ItemPtr &item : _added)
        put_on(_scene, item);
}

void EraseCommand::undo()
{
    if (scene_gone(_scene, *this))
        return;
    for (const ItemPtr &item : _added)
        take_off(item);
    for (const ItemPtr &item : _removed)
        put_on(_scene, item);
}

ImportItemsCommand::ImportItemsCommand(CanvasScene *scene, std::vector<ItemPtr> items, const QString &text)
    : QUndoCommand(text), _scene(scene), _items(std::move(items))
{
}

void ImportItemsCommand::redo()
{
    if (scene_gone(_scene, *this))
        return;
    for (const ItemPtr &item : _items)
        put_on(_scene, item);
}

void ImportItemsCommand::undo()
{
    for (const ItemPtr &item : _items)
        take_off(item);
}

ClearCommand::ClearCommand(CanvasScene *scene, const QString &text) : QUndoCommand(text), _scene(scene)
{
    if (!scene)
        return;
    const QList<QGraphicsItem *> items = scene->items(Qt::AscendingOrder);
    _snapshot.reserve(static_cast<std::size_t>(items.size()));
    for (QGraphicsItem *item : items) {
        if (item->parentItem())
            continue;
        if (ItemPtr ref = scene->item_ref(item))
            _snapshot.push_back(std::move(ref));
        else
            qCWarning(lc_commands, "Clear skips an item the scene does not share (type %d)", item->type());
    }
}

void ClearCommand::redo()
{
    for (const ItemPtr &item : _snapshot)
        take_off(item);
}

void ClearCommand::undo()
{
    if (scene_gone(_scene, *this))
        return;
    for (const ItemPtr &item : _snapshot)
        put_on(_scene, item);
}
