/*
 * Wraps a QUndoStack, which owns the commands once pushed, and relays its signals. Requests to
 * undo or redo with nothing to act on are logged and ignored.
 */
#include "drawing/history.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lc_history, "app.drawing.history")

HistoryManager::HistoryManager(QObject *parent) : QObject(parent), _stack(new QUndoStack(this))
{
    // The limit can only be set while the stack is empty, so this comes before any push.
    _stack->setUndoLimit(_UNDO_LIMIT);
    // QUndoStack also signals on clear() when nothing changed; pass on
    // real changes only.
    connect(_stack, &QUndoStack::indexChanged, this, &HistoryManager::changed);
    connect(_stack, &QUndoStack::canUndoChanged, this, [this](bool can) {
        // Compares with the value last sent, which starts as false to match an empty stack.
        if (can != _last_can_undo) {
            _last_can_undo = can;
            emit can_undo_changed(can);
        }
    });
    connect(_stack, &QUndoStack::canRedoChanged, this, [this](bool can) {
        if (can != _last_can_redo) {
            _last_can_redo = can;
            emit can_redo_changed(can);
        }
    });
}

void HistoryManager::push(std::unique_ptr<QUndoCommand> command)
{
    if (!command)
        return;
    qCDebug(lc_history, "Pushing '%s'", qPrintable(command->text()));
    // The stack owns the command from here and may delete it at once after merging it.
    _stack->push(command.release());
}

void HistoryManager::undo()
{
    if (!_stack->canUndo()) {
        qCDebug(lc_history, "Undo requested with empty stack; ignoring.");
        return;
    }
    _stack->undo();
}

void HistoryManager::redo()
{
    if (!_stack->canRedo()) {
        qCDebug(lc_history, "Redo requested with empty redo stack; ignoring.");
        return;
    }
    _stack->redo();
}

void HistoryManager::clear()
{
    _stack->clear();
    qCDebug(lc_history, "History cleared");
}
