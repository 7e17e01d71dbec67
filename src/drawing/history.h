#pragma once
// The one undo history of the program: a QUndoStack (limit 200) behind a
// small interface of our own. Commands share their items (item_types.h), so
// a command the limit drops, a redo branch discarded by a new push, or
// clear() destroys exactly the items nothing else refers to.
#include <QObject>
#include <QUndoStack>

#include <memory>

class HistoryManager final : public QObject {
    Q_OBJECT
public:
    explicit HistoryManager(QObject *parent = nullptr);

    // Runs the command's redo once and keeps it; pushing after undos
    // discards the undone commands.
    void push(std::unique_ptr<QUndoCommand> command);
    void undo();
    void redo();
    bool can_undo() const { return _stack->canUndo(); }
    bool can_redo() const { return _stack->canRedo(); }
    // Forgets every command without undoing or redoing; the scene is untouched.
    void clear();

    int count() const { return _stack->count(); }
    int index() const { return _stack->index(); }
    const QUndoCommand *command(int index) const { return _stack->command(index); }

signals:
    void can_undo_changed(bool can_undo);
    void can_redo_changed(bool can_redo);
    // After every push, undo, redo and clear: the canvas may have changed.
    void changed();

private:
    static constexpr int _UNDO_LIMIT = 200;
    QUndoStack *_stack;
    bool _last_can_undo = false;
    bool _last_can_redo = false;
};
