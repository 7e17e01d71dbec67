#pragma once
// A private X server for a test executable, started before the Qt
// application exists so that its layout (size, monitors, scale factors) is
// what the test needs, and stopped with everything started on it.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <memory>
#include <vector>

#include <unistd.h>

class PrivateXServer {
public:
    // Starts Xvfb at `size` ("5760x2160") on a free display and points
    // DISPLAY at it. Empty on failure.
    QString start(const QString &size)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return {};
        auto server = std::make_unique<QProcess>();
        server->setProgram(QStringLiteral("Xvfb"));
        server->setArguments({"-displayfd", QString::number(fds[1]), "-screen", "0", size + "x24", "-nolisten", "tcp",
                              "+extension", "RANDR", "-noreset"});
        server->setStandardErrorFile(QProcess::nullDevice());
        server->start();
        ::close(fds[1]);
        if (!server->waitForStarted()) {
            ::close(fds[0]);
            return {};
        }
        QByteArray number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.isEmpty())
            return {};
        _services.push_back(std::move(server));
        const QString display = ":" + QString::fromLatin1(number);
        qputenv("DISPLAY", display.toUtf8());
        return display;
    }

    bool run(const QString &program, const QStringList &args)
    {
        QProcess process;
        process.start(program, args);
        return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    QProcess *spawn(const QString &program, const QStringList &args = {})
    {
        auto helper = std::make_unique<QProcess>();
        helper->setStandardOutputFile(QProcess::nullDevice());
        helper->setStandardErrorFile(QProcess::nullDevice());
        helper->start(program, args);
        if (!helper->waitForStarted())
            return nullptr;
        _services.push_back(std::move(helper));
        return _services.back().get();
    }

    static void stop(QProcess *process)
    {
        if (process->state() == QProcess::NotRunning)
            return;
        process->terminate();
        if (!process->waitForFinished(5000))
            process->kill();
        process->waitForFinished();
    }

    ~PrivateXServer()
    {
        for (auto it = _services.rbegin(); it != _services.rend(); ++it)
            stop(it->get());
    }

private:
    std::vector<std::unique_ptr<QProcess>> _services; // the server first
};
