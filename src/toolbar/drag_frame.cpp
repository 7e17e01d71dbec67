/*
 * Moves the whole window with the left button by keeping the cursor at the same offset from the
 * window's corner until a button is released.
 */
#include "toolbar/drag_frame.h"

#include <QMouseEvent>

DragFrame::DragFrame(QWidget *parent) : QFrame(parent) {}

void DragFrame::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint global = event->globalPosition().toPoint();
        _press_global = global;
        // Window at (500, 300), press at (510, 320): the anchor is (10, 20), and a move to (530,
        // 320) puts the window at (520, 300).
        _drag_anchor = global - window()->pos();
    }
    QFrame::mousePressEvent(event);
}

void DragFrame::mouseMoveEvent(QMouseEvent *event)
{
    if (_press_global && _drag_anchor && (event->buttons() & Qt::LeftButton))
        window()->move(event->globalPosition().toPoint() - *_drag_anchor);
    QFrame::mouseMoveEvent(event);
}

void DragFrame::mouseReleaseEvent(QMouseEvent *event)
{
    _press_global.reset();
    _drag_anchor.reset();
    QFrame::mouseReleaseEvent(event);
}
