#pragma once
// The X command-line tools (xdotool) that tests and benchmarks use to find
// real windows by title. Free of QtTest, so a benchmark can use it too;
// x11_support.h adds the helpers that wait through Qt Test's event loop.
#include <QProcess>
#include <QString>
#include <QStringList>

// The standard output of `program`, trimmed; killed after `timeout_ms`.
inline QString run(const QString &program, const QStringList &args, int timeout_ms = 20000)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished();
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The ids of the visible windows with exactly this title, one a line.
inline QString find_windows(const QString &title)
{
    return run("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"});
}

// The first of them, or empty.
inline QString find_window(const QString &title)
{
    return find_windows(title).section('\n', 0, 0);
}
