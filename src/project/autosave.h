#pragma once
// The crash-recovery copy of the canvas: a project file in the per-user data
// folder, rewritten a few seconds after the canvas last changed and removed
// after a clean exit, so that a crash or a power cut loses no annotations.
//
// Drawing never waits for it: the main thread only copies the annotations'
// plain values (ItemSnapshot); building the JSON and the atomic write run on
// one worker thread, one copy after the other, newest last.
#include "project/serializer.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <memory>

class CanvasScene;

class Autosave final : public QObject {
    Q_OBJECT
public:
    Autosave(CanvasScene *scene, QString path, int delay_ms, QObject *parent = nullptr);
    // Waits for a copy still being written.
    ~Autosave() override;

    const QString &path() const { return _path; }
    // While disabled, changes are noted but nothing is written.
    void set_enabled(bool enabled);
    bool enabled() const { return _enabled; }

    // The canvas changed: (re)starts the delay.
    void schedule();
    bool pending() const { return _timer->isActive(); }
    // Takes the copy now and hands the writing to the worker. An empty
    // canvas removes the copy instead.
    void save_now();
    // Blocks until every copy handed over is on disk.
    void wait();
    // Clean exit: nothing pending, nothing in flight, no copy left.
    void discard();

signals:
    // On the main thread, after a copy is on disk (items > 0) or removed (0).
    void saved(int items);
    void failed(const QString &message);

private:
    CanvasScene *_scene;
    QString _path;
    QTimer *_timer;
    QThreadPool _worker;
    bool _enabled = true;
};
