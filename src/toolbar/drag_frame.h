#pragma once
// The rounded frame that fills a frameless floating window (the stopwatch,
// the recording window) and lets the user drag the whole window by its
// background. Child buttons keep their clicks; a child that ignores mouse
// presses (a label) lets them through to the frame, so it drags too.
#include <QFrame>
#include <QPoint>

#include <optional>

class DragFrame final : public QFrame {
    Q_OBJECT
public:
    explicit DragFrame(QWidget *parent = nullptr);

    bool dragging() const { return _drag_anchor.has_value(); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::optional<QPoint> _press_global;
    // Offset of the press from the window's top-left corner.
    std::optional<QPoint> _drag_anchor;
};
