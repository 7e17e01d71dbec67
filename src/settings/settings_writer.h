#pragma once
// Write-behind for the settings database. The settings manager keeps the
// truth in memory and hands every change here; a thread of its own, with its
// own connection (and the connection's busy timeout), stores them, so a
// locked, read-only or full database never stalls or ends the interface.
//
// - Changes are coalesced: everything staged while the writer waits for a
//   quiet moment, or while a write is under way, becomes one transaction
//   that writes only the columns and keys that changed.
// - A failed write is logged once, at ERROR with its cause, and its changes
//   stay pending: the next change (or `flush`) writes them together with it,
//   so the first write that succeeds stores the current state.
#include "database/repository.h"
#include "utils/json_text.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

class SettingsWriter final {
public:
    struct Timing {
        // A write starts once no change came for `quiet`, and at the latest
        // `max_delay` after the first change it would store. `quiet` outlasts
        // a spin box's pause before it repeats (500 ms), so a held arrow is
        // one burst.
        std::chrono::milliseconds quiet{750};
        std::chrono::milliseconds max_delay{3000};
    };

    // Opens its connection to `database_path` on the writer thread, on the
    // first write (and again after a write that could not open it).
    explicit SettingsWriter(QString database_path, Timing timing);
    explicit SettingsWriter(QString database_path) : SettingsWriter(std::move(database_path), Timing{}) {}
    // Flushes (bounded by `SHUTDOWN_WAIT`) and stops the thread.
    ~SettingsWriter();
    SettingsWriter(const SettingsWriter &) = delete;
    SettingsWriter &operator=(const SettingsWriter &) = delete;

    // Both return at once; any thread may call them.
    void stage(const PreferencesUpdate &fields);
    void stage(const QString &key, const Json &value);

    // Writes what is pending now, without waiting for a quiet moment, and
    // waits at most `timeout` for that write to end. True when everything
    // staged before the call is stored.
    bool flush(std::chrono::milliseconds timeout = SHUTDOWN_WAIT);

    // Longer than the connection's busy timeout, so a write that waits on
    // another process's lock still gets its answer.
    static constexpr std::chrono::milliseconds SHUTDOWN_WAIT{6000};

    // Transactions committed and writes that failed, for tests and benchmarks.
    int writes_committed() const;
    int writes_failed() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Batch {
        PreferencesUpdate preferences;
        std::map<QString, Json> settings;
        bool empty() const { return preferences.empty() && settings.empty(); }
    };
    void _stage_locked(Clock::time_point now);
    void _run();
    bool _write(const Batch &batch);

    const QString _path;
    const Timing _timing;
    std::unique_ptr<class Database> _database; // writer thread only

    mutable std::mutex _lock;
    std::condition_variable _wake;
    std::condition_variable _done;
    Batch _pending;
    Clock::time_point _first_change{};
    Clock::time_point _last_change{};
    std::uint64_t _staged = 0;    // changes staged so far
    std::uint64_t _attempted = 0; // changes covered by a finished write, stored or not
    std::uint64_t _stored = 0;    // changes covered by a committed write
    std::uint64_t _flush_upto = 0;
    bool _held = false; // after a failure: wait for the next change or a flush
    bool _stop = false;
    int _committed = 0;
    int _failed = 0;
    std::thread _thread;
};
