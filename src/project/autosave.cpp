/*
 * Gathers bursts of canvas changes into one delayed write of a recovery copy. schedule() restarts
 * a single-shot timer, save_now() takes the items' values on the calling thread, and a one-thread
 * pool builds the records and writes or removes the file. The outcome travels back as a queued
 * call that emits saved() or failed() on this object's thread. The worker task reads neither the
 * scene nor the timer, only its own copy and path.
 */
#include "project/autosave.h"

#include "overlay/canvas_scene.h"
#include "project/project_file.h"
#include "utils/exceptions.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMetaObject>

Q_LOGGING_CATEGORY(lc_autosave, "app.project.autosave")

namespace {

struct CanvasCopy {
    std::vector<ItemSnapshot> items;
    double width = 0.0;
    double height = 0.0;
};

CanvasCopy copy_canvas(const CanvasScene &scene)
{
    CanvasCopy copy;
    const std::vector<ItemPtr> items = _real_annotation_items(scene);
    copy.items.reserve(items.size());
    // An item that yields no snapshot is left out, so the reported count can be lower than the
    // number of annotations.
    for (const ItemPtr &item : items)
        if (std::optional<ItemSnapshot> snapshot = snapshot_item(item.get()))
            copy.items.push_back(std::move(*snapshot));
    copy.width = scene.sceneRect().width();
    copy.height = scene.sceneRect().height();
    return copy;
}

} // namespace

Autosave::Autosave(CanvasScene *scene, QString path, int delay_ms, QObject *parent)
    : QObject(parent), _scene(scene), _path(std::move(path)), _timer(new QTimer(this))
{
    _timer->setSingleShot(true);
    _timer->setInterval(delay_ms);
    connect(_timer, &QTimer::timeout, this, &Autosave::save_now);
    // A second thread could let an older write finish after a newer one, or after a removal.
    _worker.setMaxThreadCount(1);
    connect(this, &Autosave::saved, this, [this](int items) {
        if (items > 0)
            qCDebug(lc_autosave, "Recovery copy written to %s (%d item(s)).", qPrintable(_path), items);
        else
            qCDebug(lc_autosave, "Canvas empty; recovery copy removed.");
    });
    connect(this, &Autosave::failed, this, [](const QString &message) {
        qCWarning(lc_autosave, "Could not write the recovery copy: %s", qPrintable(message));
    });
}

Autosave::~Autosave()
{
    _timer->stop();
    wait();
}

void Autosave::set_enabled(bool enabled)
{
    // Disabling drops a pending save but not one already handed to the worker. Enabling again
    // starts no timer; that takes the next schedule().
    _enabled = enabled;
    if (!enabled)
        _timer->stop();
}

void Autosave::schedule()
{
    // Starting a running timer restarts it: with a delay of 3000 ms, changes at 0 and 2000 ms give
    // one save at about 5000 ms.
    if (_enabled)
        _timer->start();
}

void Autosave::save_now()
{
    // A direct call also covers the change the timer was waiting for, so no second write follows.
    _timer->stop();
    if (!_enabled || !_scene)
        return;
    auto copy = std::make_shared<CanvasCopy>(copy_canvas(*_scene));
    const QString path = _path;
    // The destructor waits for this task, so `this` outlives it.
    _worker.start([this, copy, path] {
        const int count = static_cast<int>(copy->items.size());
        QString error;
        if (count == 0) {
            // A file that is already absent counts as success and is reported as saved(0).
            if (QFile::exists(path) && !QFile::remove(path))
                error = QStringLiteral("could not remove %1").arg(path);
        } else {
            ProjectData project;
            project.canvas_width = copy->width;
            project.canvas_height = copy->height;
            project.created_at = utc_timestamp_now();
            auto &records = project.items.get_ref<Json::array_t &>();
            records.reserve(copy->items.size());
            for (const ItemSnapshot &snapshot : copy->items)
                records.push_back(record_from_snapshot(snapshot));
            // The records now hold the data, so the snapshots are freed before the file text is
            // built.
            copy->items.clear();
            try {
                write_project_file(path, project);
            } catch (const ProjectFileError &failure) {
                error = QString::fromStdString(failure.what());
            }
        }
        Autosave *target = this;
        if (error.isEmpty())
            QMetaObject::invokeMethod(target, [target, count] { emit target->saved(count); }, Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(target, [target, error] { emit target->failed(error); }, Qt::QueuedConnection);
    });
}

void Autosave::wait()
{
    _worker.waitForDone();
}

void Autosave::discard()
{
    // Order matters: with the timer stopped and saving disabled nothing new can start, and after
    // the wait no running task can recreate the file once it is removed.
    _timer->stop();
    _enabled = false;
    wait();
    if (QFile::exists(_path)) {
        if (QFile::remove(_path))
            qCInfo(lc_autosave, "Recovery copy removed after a clean exit.");
        else
            qCWarning(lc_autosave, "Could not remove the recovery copy %s.", qPrintable(_path));
    }
}
