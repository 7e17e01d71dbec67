#pragma once
// The background thread of one recording: takes frames off the queue and
// pipes them into an ffmpeg child, so a slow encoder never stalls the
// capture tick or the interface. It owns its QProcess (created on its own
// thread and used with the blocking waits) and reads standard error
// continuously so the child can never stall on a full pipe.
#include "recorder/frame_queue.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <thread>

class VideoWriter final {
public:
    VideoWriter(QString program, QStringList arguments, std::shared_ptr<FrameQueue> queue);
    ~VideoWriter();
    VideoWriter(const VideoWriter &) = delete;
    VideoWriter &operator=(const VideoWriter &) = delete;

    // Waits for the thread to end (after the stop marker); false on time-out.
    bool wait(int timeout_ms);
    bool finished() const;
    // The error that ended the thread, if any; safe to read at any time.
    std::optional<QString> error() const;

private:
    struct State;
    std::shared_ptr<State> _state;
    std::thread _thread;
};
