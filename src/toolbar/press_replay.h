#pragma once
// A press that closes a popup still reaches what it was aimed at, and so does
// the rest of its gesture. The popup held the pointer grab when the press
// came, so the window system keeps sending that button's motion and release
// to the closed popup's window; until the button is released, mouse events
// that reach any other window of ours go on to the press's target.
//
// Nothing is grabbed: a release of the button, a move without it or a fresh
// press of it anywhere in the program ends the replay, so a release that never
// reaches us cannot leave the mouse held.
#include <QObject>
#include <QPointer>

class QMouseEvent;
class QWidget;
class QWindow;

class PressReplay final : public QObject {
public:
    explicit PressReplay(QObject *parent = nullptr);

    // Delivers `press` to `target`'s window at once (motion already queued
    // behind the press must follow it, not overtake it) and then carries on
    // with the rest of the gesture. Called while the press is being handled.
    void replay(const QMouseEvent &press, QWidget *target);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _send(const QMouseEvent &event);
    void _finish();

    QPointer<QWindow> _target;
    Qt::MouseButton _button = Qt::NoButton;
};
