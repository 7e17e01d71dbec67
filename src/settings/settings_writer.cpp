/*
 * Collects changes in a pending batch under one mutex and lets a single thread store them. Staging
 * merges a change, numbers it through `_staged` and wakes the thread, which waits for its deadline
 * or a flush, takes the batch and writes it with the mutex released. It then publishes how far it
 * got in `_attempted` and `_stored`, and flush compares these with the number it started from.
 */
#include "settings/settings_writer.h"

#include "database/db.h"
#include "utils/exceptions.h"
#include "utils/logger.h"

namespace {

Q_LOGGING_CATEGORY(lc_settings_writer, "app.settings.settings_writer")

} // namespace

// `_thread` is declared last, so every member `_run` uses exists before the thread starts.
SettingsWriter::SettingsWriter(QString database_path, Timing timing)
    : _path(std::move(database_path)), _timing(timing), _thread([this] { _run(); })
{
}

SettingsWriter::~SettingsWriter()
{
    // Must come before `_stop`, since the loop leaves without writing once that is set.
    flush();
    {
        std::lock_guard guard(_lock);
        _stop = true;
    }
    _wake.notify_all();
    _thread.join();
}

// Call with `_lock` held and before merging the change, because an empty batch is what marks the
// first change of a burst.
void SettingsWriter::_stage_locked(Clock::time_point now)
{
    if (_pending.empty() || _held)
        _first_change = now;
    _last_change = now;
    ++_staged;
    _held = false;
}

void SettingsWriter::stage(const PreferencesUpdate &fields)
{
    // Counting an empty update would leave flush waiting for a write that never starts.
    if (fields.empty())
        return;
    {
        std::lock_guard guard(_lock);
        _stage_locked(Clock::now());
        _pending.preferences.merge(fields);
    }
    _wake.notify_all();
}

void SettingsWriter::stage(const QString &key, const Json &value)
{
    {
        std::lock_guard guard(_lock);
        _stage_locked(Clock::now());
        _pending.settings.insert_or_assign(key, value);
    }
    _wake.notify_all();
}

bool SettingsWriter::flush(std::chrono::milliseconds timeout)
{
    std::unique_lock guard(_lock);
    const std::uint64_t target = _staged;
    if (_stored >= target)
        return true;
    _flush_upto = std::max(_flush_upto, target);
    _wake.notify_all();
    // Waits for an attempt, not a success, so a failed write ends the wait early.
    _done.wait_for(guard, timeout, [&] { return _attempted >= target; });
    return _stored >= target;
}

int SettingsWriter::writes_committed() const
{
    std::lock_guard guard(_lock);
    return _committed;
}

int SettingsWriter::writes_failed() const
{
    std::lock_guard guard(_lock);
    return _failed;
}

void SettingsWriter::_run()
{
    std::unique_lock guard(_lock);
    for (;;) {
        while (!_stop) {
            if (!_pending.empty() && _flush_upto > _attempted)
                break;
            if (!_pending.empty() && !_held) {
                // With changes every 500 ms from 0, the one at 2500 asks for 3250, but the first
                // change caps the deadline at 3000.
                const Clock::time_point due
                    = std::min(_last_change + _timing.quiet, _first_change + _timing.max_delay);
                if (Clock::now() >= due)
                    break;
                _wake.wait_until(guard, due);
                continue;
            }
            _wake.wait(guard);
        }
        if (_stop)
            break;
        Batch batch = std::move(_pending);
        _pending = Batch{};
        // Read under the same lock as the batch, so the number matches its contents exactly.
        const std::uint64_t covered = _staged;
        guard.unlock();
        const bool stored = _write(batch);
        guard.lock();
        _attempted = covered;
        if (stored) {
            _stored = covered;
            ++_committed;
        } else {
            ++_failed;
            // Newer changes win over the ones that failed.
            batch.preferences.merge(_pending.preferences);
            for (auto &[key, value] : _pending.settings)
                batch.settings.insert_or_assign(key, std::move(value));
            _pending = std::move(batch);
            // Without this, a failed batch whose deadline has passed would be retried in a tight
            // loop. Changes staged during the write leave it false, so normal timing applies.
            _held = _staged == covered;
        }
        _done.notify_all();
    }
    guard.unlock();
    _database.reset(); // the connection belongs to this thread
}

bool SettingsWriter::_write(const Batch &batch)
{
    try {
        if (!_database)
            _database = std::make_unique<Database>(_path);
        _database->cursor([&](DatabaseCursor &cur) {
            PreferencesRepository::update_in(cur, batch.preferences);
            for (const auto &[key, value] : batch.settings)
                SettingsRepository::set_in(cur, key, value);
        });
        return true;
    } catch (const DatabaseError &error) {
        log_exception(lc_settings_writer, QStringLiteral("Could not save settings; the next change tries again."), error);
        // Reopened for the next try: a connection opened while the file was
        // read-only, or the file was replaced, would go on failing.
        _database.reset();
        return false;
    }
}
