#include "recorder/frame_queue.h"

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
