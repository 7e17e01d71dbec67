/*
 * Passes frames between threads and recycles their buffers. FramePool::take hands out a shared
 * buffer whose deleter gives it back to the pool while there is room. FrameQueue carries frames in
 * order from push to pop, with push_stop's null frame as the end mark. Each class guards its state
 * with its own mutex.
 */
#include "recorder/frame_queue.h"

FramePool::FramePool(std::size_t keep) : _shared(std::make_shared<Shared>())
{
    _shared->keep = keep;
}

std::shared_ptr<QByteArray> FramePool::take(qsizetype bytes)
{
    QByteArray buffer;
    {
        const std::lock_guard lock(_shared->mutex);
        auto &free = _shared->free;
        for (auto it = free.begin(); it != free.end(); ++it)
            if (it->size() == bytes) {
                buffer = std::move(*it);
                free.erase(it);
                break;
            }
    }
    if (buffer.isNull())
        buffer = QByteArray(bytes, Qt::Uninitialized);
    // A weak reference lets a frame outlive the pool: the deleter then finds no Shared and just
    // frees the buffer.
    const std::weak_ptr<Shared> home = _shared;
    return {new QByteArray(std::move(buffer)), [home](QByteArray *done) {
                if (const auto shared = home.lock()) {
                    const std::lock_guard lock(shared->mutex);
                    if (shared->free.size() < shared->keep)
                        shared->free.push_back(std::move(*done));
                }
                delete done;
            }};
}

void FramePool::clear()
{
    // Declared before the lock and so destroyed after it: the buffers are freed once the mutex is
    // released.
    std::vector<QByteArray> gone;
    const std::lock_guard lock(_shared->mutex);
    gone.swap(_shared->free);
}

std::size_t FramePool::kept() const
{
    const std::lock_guard lock(_shared->mutex);
    return _shared->free.size();
}

void FrameQueue::push(Frame frame, bool distinct)
{
    {
        const std::lock_guard lock(_mutex);
        _items.push_back({std::move(frame), distinct});
        if (distinct)
            ++_distinct;
    }
    _ready.notify_one();
}

void FrameQueue::push_stop()
{
    {
        const std::lock_guard lock(_mutex);
        _items.push_back({nullptr, false});
    }
    _ready.notify_one();
}

Frame FrameQueue::pop()
{
    std::unique_lock lock(_mutex);
    // The predicate covers spurious wakeups and items pushed before the wait began.
    _ready.wait(lock, [this] { return !_items.empty(); });
    Item item = std::move(_items.front());
    _items.pop_front();
    if (item.distinct)
        --_distinct;
    return std::move(item.frame);
}

std::size_t FrameQueue::distinct_waiting() const
{
    const std::lock_guard lock(_mutex);
    return _distinct;
}

std::size_t FrameQueue::size() const
{
    const std::lock_guard lock(_mutex);
    return _items.size();
}

void FrameQueue::clear()
{
    const std::lock_guard lock(_mutex);
    _items.clear();
    _distinct = 0;
}
