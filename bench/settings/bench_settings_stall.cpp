// The longest main-thread stall while the user makes 100 settings changes and
// another process holds the database's exclusive lock, against the
// synchronous path (read the row, then write it, on the main thread) measured
// in the same run.
#include "database/db.h"
#include "database/repository.h"
#include "settings/settings_manager.h"
#include "utils/exceptions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// sqlite3 in a child process, holding BEGIN EXCLUSIVE until released.
class LockHolder {
public:
    explicit LockHolder(const QString &path)
    {
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.start("sqlite3", {path});
        _process.waitForStarted(5000);
        _process.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
        QElapsedTimer clock;
        clock.start();
        while (!_output.contains("locked") && clock.elapsed() < 10000) {
            _process.waitForReadyRead(100);
            _output += _process.readAll();
        }
    }
    ~LockHolder() { release(); }
    bool holding() const { return _output.contains("locked") && !_output.contains("Error"); }
    void release()
    {
        if (_process.state() == QProcess::NotRunning)
            return;
        _process.write("ROLLBACK;\n.quit\n");
        _process.closeWriteChannel();
        _process.waitForFinished(5000);
    }

private:
    QProcess _process;
    QByteArray _output;
};

const ToolId TOOLS[] = {ToolId::PEN, ToolId::HIGHLIGHTER, ToolId::RECTANGLE, ToolId::ARROW};

double ms(qint64 ns)
{
    return static_cast<double>(ns) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath("lumidraw.db");
    Database db(path);
    SettingsManager settings(db, get_settings_defaults_path());

    constexpr int CHANGES = 100;
    LockHolder lock(path);
    if (!lock.holding()) {
        std::printf("could not hold the lock with sqlite3; nothing measured\n");
        return 1;
    }

    std::vector<qint64> stalls;
    QElapsedTimer run;
    run.start();
    for (int i = 0; i < CHANGES; ++i) {
        QElapsedTimer call;
        call.start();
        switch (i % 3) {
        case 0: settings.set_selected_tool(TOOLS[i % 4]); break;
        case 1: {
            const QString color = QStringLiteral("#0000%1").arg(i, 2, 16, QLatin1Char('0'));
            settings.set_color(color);
            settings.record_recent_color(color);
            break;
        }
        default: settings.set_pen_size(PEN_SIZES[static_cast<std::size_t>(i) % PEN_SIZES.size()]); break;
        }
        stalls.push_back(call.nsecsElapsed());
        QCoreApplication::processEvents();
        QThread::msleep(10); // a user's pace: a key, a click, a held arrow
    }
    const qint64 changes_took = run.nsecsElapsed();
    // The lock stays a while longer, so the writer's first try waits on it
    // and the main thread goes on turning its event loop meanwhile.
    qint64 longest_turn = 0;
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 3000) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents();
        longest_turn = std::max(longest_turn, turn.nsecsElapsed());
        QThread::msleep(5);
    }
    std::sort(stalls.begin(), stalls.end());
    const qint64 longest = stalls.back();
    std::printf("write-behind: %d changes under a held lock, longest main-thread stall %.3f ms, median %.3f ms"
                " (goal: under 16 ms); %.0f ms for all of them\n",
                CHANGES, ms(longest), ms(stalls[stalls.size() / 2]), ms(changes_took));
    std::printf("while the writer waits on the lock: longest event-loop turn %.3f ms\n", ms(longest_turn));

    lock.release();
    QElapsedTimer flush;
    flush.start();
    const bool stored = settings.flush();
    const Preferences back = PreferencesRepository(db).get();
    std::printf("after the lock is released: the shutdown flush %s in %.0f ms;"
                " %d write(s) committed, %d failed; stored tool %s, pen size %d\n",
                stored ? "stored everything" : "FAILED", ms(flush.nsecsElapsed()), settings.writer().writes_committed(),
                settings.writer().writes_failed(), qPrintable(back.selected_tool.value_or("null")),
                back.pen_size.value_or(-1));

    // The synchronous path: the row read and then written on the main thread,
    // each waiting out the busy timeout. Two changes are enough to see it.
    constexpr int BASELINE_CHANGES = 2;
    LockHolder again(path);
    qint64 baseline_longest = 0;
    PreferencesRepository prefs(db);
    for (int i = 0; i < BASELINE_CHANGES; ++i) {
        QElapsedTimer call;
        call.start();
        const Preferences current = prefs.get();
        try {
            prefs.update(PreferencesUpdate()
                             .toolbar_x(current.toolbar_x)
                             .toolbar_y(current.toolbar_y)
                             .color(current.color)
                             .pen_size(current.pen_size)
                             .selected_tool(QStringLiteral("pen")));
        } catch (const DatabaseError &) {
        }
        baseline_longest = std::max(baseline_longest, call.nsecsElapsed());
    }
    std::printf("synchronous baseline: %d changes, longest main-thread stall %.0f ms\n", BASELINE_CHANGES,
                ms(baseline_longest));
    std::printf("ratio: the synchronous path stalls %.0f times longer\n",
                static_cast<double>(baseline_longest) / static_cast<double>(std::max<qint64>(longest, 1)));
    return 0;
}
