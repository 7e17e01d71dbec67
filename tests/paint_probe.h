#pragma once
// A shown view of a scene whose viewport records the regions Qt repaints,
// so tests can tell a partial repaint from a whole-item one.
#include <QApplication>
#include <QGraphicsView>
#include <QPaintEvent>

class PaintProbe : public QObject {
public:
    explicit PaintProbe(QGraphicsScene *scene, QSize size = {800, 600})
    {
        view.setScene(scene);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        scene->setSceneRect(0, 0, size.width(), size.height());
        view.resize(size);
        view.viewport()->installEventFilter(this);
        view.show();
        QApplication::setActiveWindow(&view);
        flush();
        reset();
    }

    void flush()
    {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    }
    void reset()
    {
        region = QRegion();
        paints = 0;
    }
    // Everything painted since the last reset, after letting Qt paint.
    QRect painted()
    {
        flush();
        return region.boundingRect();
    }

    QGraphicsView view;
    QRegion region;
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            region += static_cast<QPaintEvent *>(event)->region();
            ++paints;
        }
        return false;
    }
};
