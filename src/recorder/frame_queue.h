#pragma once
// The only channel from the capture tick (main thread) to the video writer
// thread. A repeated frame is the same buffer queued again, so only distinct
// frames cost memory, and only they are bounded: the tick asks
// `distinct_waiting` before it queues a new picture.
#include <QByteArray>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

using Frame = std::shared_ptr<const QByteArray>;

// Frame buffers the writer is done with, kept for the next ticks: a fresh
// block per 4K frame costs the main thread as much in page faults as the
// packing itself.
class FramePool final {
public:
    explicit FramePool(std::size_t keep = 4);
    // A buffer of `bytes` bytes, contents undefined; it comes back here when
    // the last frame holding it is gone, on whatever thread that is.
    std::shared_ptr<QByteArray> take(qsizetype bytes);
    // Lets go of the kept buffers (the end of a recording).
    void clear();
    std::size_t kept() const;

private:
    struct Shared {
        mutable std::mutex mutex;
        std::vector<QByteArray> free;
        std::size_t keep;
    };
    std::shared_ptr<Shared> _shared;
};

class FrameQueue final {
public:
    // Queues a frame; `distinct` when it is a new buffer, not a repeat.
    void push(Frame frame, bool distinct);
    // The last item of a recording.
    void push_stop();
    // Blocks until an item is there; a null frame is the stop marker.
    Frame pop();
    // Distinct frames queued and not yet taken by the writer.
    std::size_t distinct_waiting() const;
    std::size_t size() const;
    void clear();

private:
    struct Item {
        Frame frame;
        bool distinct;
    };
    mutable std::mutex _mutex;
    std::condition_variable _ready;
    std::deque<Item> _items;
    std::size_t _distinct = 0;
};
