/*
 * Feeds queued frames to an ffmpeg child on a thread of its own and keeps the outcome for the
 * owner to ask about. The constructor starts the thread, which pops frames and writes them to
 * ffmpeg's input until an empty frame, an abort or a dead child ends the loop. Owner and thread
 * share one State through shared_ptr, so the thread can outlive the VideoWriter. The owner pushes
 * a stop, calls wait() and then reads error().
 */
#include "recorder/video_writer.h"

#include "platform/child_process.h"
#include "platform/ffmpeg_locator.h"

#include <QLoggingCategory>
#include <QProcess>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {
Q_LOGGING_CATEGORY(lc_writer, "app.recorder.video_writer")

constexpr int START_TIMEOUT_MS = 10000;
constexpr int FINISH_TIMEOUT_MS = 30000;
// Bounds how long a blocked write can delay noticing an abort or a dead ffmpeg.
constexpr int WRITE_POLL_MS = 500;
// Enough of ffmpeg's complaints to say why it failed, without growing for hours.
constexpr qsizetype MAX_ERROR_TEXT = 64 * 1024;

// Keeps the end rather than the start, since ffmpeg's last lines usually name the failure.
void keep_tail(QByteArray &text, const QByteArray &more)
{
    text += more;
    if (text.size() > MAX_ERROR_TEXT)
        text = text.right(MAX_ERROR_TEXT);
}
}  // namespace

// `mutex` guards `done` and `error`, and `abort` is atomic. The program, arguments and queue are
// set before the thread starts and not reassigned, so they are read without the lock.
struct VideoWriter::State {
    QString program;
    QStringList arguments;
    std::shared_ptr<FrameQueue> queue;
    std::atomic<bool> abort{false};
    mutable std::mutex mutex;
    std::condition_variable done_changed;
    bool done = false;
    std::optional<QString> error;

    void fail(const QString &message)
    {
        qCCritical(lc_writer).noquote() << "Recording encoder failed." << message;
        const std::lock_guard lock(mutex);
        // The first failure wins; later ones are logged but do not replace it.
        if (!error)
            error = message;
    }

    void run()
    {
        // Created on this thread because a QProcess must be used where it lives. No event loop
        // runs here, so progress depends on the waitFor calls.
        QProcess process;
        make_console_less(process);
        process.setProcessEnvironment(ffmpeg_environment());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, arguments);
        QByteArray errors;
        if (!process.waitForStarted(START_TIMEOUT_MS)) {
            fail(QStringLiteral("Could not start %1: %2").arg(program, process.errorString()));
            return;
        }
        bool broken = false;
        while (!broken) {
            Frame frame = queue->pop();
            if (!frame || abort)
                break;
            // write() only buffers. Emptying the buffer before the next pop keeps the backlog in
            // the queue, where the recorder can count and limit it.
            process.write(*frame);
            while (process.bytesToWrite() > 0) {
                // A false result may just mean a slow encoder, so only a child that is no longer
                // running ends the loop.
                if (!process.waitForBytesWritten(WRITE_POLL_MS) && process.state() != QProcess::Running) {
                    broken = true;
                    break;
                }
                keep_tail(errors, process.readAllStandardError());
                if (abort) {
                    broken = true;
                    break;
                }
            }
            keep_tail(errors, process.readAllStandardError());
        }
        // End of input is what tells ffmpeg to encode its remaining frames and finish the file.
        process.closeWriteChannel();
        // The wait also returns false for a process that has already ended, hence the state check.
        if (!process.waitForFinished(FINISH_TIMEOUT_MS) && process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(2000);
            fail(QStringLiteral("ffmpeg did not finish within %1 s").arg(FINISH_TIMEOUT_MS / 1000));
            return;
        }
        keep_tail(errors, process.readAllStandardError());
        const QString text = QString::fromUtf8(errors).trimmed();
        if (process.exitStatus() == QProcess::CrashExit)
            fail(QStringLiteral("ffmpeg stopped unexpectedly: %1").arg(text));
        else if (process.exitCode() != 0)
            fail(QStringLiteral("ffmpeg exited with code %1: %2").arg(process.exitCode()).arg(text));
        else if (broken)
            fail(QStringLiteral("ffmpeg stopped taking frames: %1").arg(text));
    }
};

VideoWriter::VideoWriter(QString program, QStringList arguments, std::shared_ptr<FrameQueue> queue)
    : _state(std::make_shared<State>())
{
    _state->program = std::move(program);
    _state->arguments = std::move(arguments);
    _state->queue = std::move(queue);
    // Captures the state and not `this`, which may be gone first. `done` is set after run()
    // returns, so any error is already stored by then.
    _thread = std::thread([state = _state] {
        state->run();
        const std::lock_guard lock(state->mutex);
        state->done = true;
        state->done_changed.notify_all();
    });
}

// Destroying a joinable std::thread ends the program, so it is joined or detached here. The stop
// marker wakes a thread waiting for a frame so that it can see `abort`.
VideoWriter::~VideoWriter()
{
    if (!_thread.joinable())
        return;
    if (finished()) {
        _thread.join();
        return;
    }
    // The thread keeps its own state alive; it must not hold up the exit.
    _state->abort = true;
    _state->queue->push_stop();
    _thread.detach();
}

// Returns false on timeout with the thread still running, and may be called again. The predicate
// covers a thread that finished before the wait began.
bool VideoWriter::wait(int timeout_ms)
{
    std::unique_lock lock(_state->mutex);
    const bool ended = _state->done_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                                     [this] { return _state->done; });
    lock.unlock();
    if (ended && _thread.joinable())
        _thread.join();
    return ended;
}

bool VideoWriter::finished() const
{
    const std::lock_guard lock(_state->mutex);
    return _state->done;
}

// Returns a copy under the lock, so it can be polled while the thread runs. An empty result before
// the end means only that nothing has failed yet.
std::optional<QString> VideoWriter::error() const
{
    const std::lock_guard lock(_state->mutex);
    return _state->error;
}
