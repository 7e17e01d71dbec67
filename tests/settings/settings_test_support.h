#pragma once
// Real conditions for settings writes: a second sqlite3 process, a tiny file
// system that can be filled, and the writer's failure records.
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtTest>

// The sqlite3 command-line tool on a database, fed statements one by one.
class SqliteShell {
public:
    explicit SqliteShell(const QString &path)
    {
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.start("sqlite3", {path});
    }
    ~SqliteShell()
    {
        if (_process.state() == QProcess::NotRunning)
            return;
        _process.write("ROLLBACK;\n.quit\n");
        _process.closeWriteChannel();
        if (!_process.waitForFinished(5000))
            _process.kill();
        _process.waitForFinished();
    }
    // Runs `sql` and waits until the tool has answered the next statement.
    bool run(const QString &sql)
    {
        if (!_process.waitForStarted(5000))
            return false;
        _process.write((sql + "\nSELECT 'done-" + QString::number(++_serial) + "';\n").toUtf8());
        const QByteArray marker = "done-" + QByteArray::number(_serial);
        QElapsedTimer clock;
        clock.start();
        while (!_output.contains(marker) && clock.elapsed() < 10000) {
            _process.waitForReadyRead(100);
            _output += _process.readAll();
        }
        return _output.contains(marker) && !_output.contains("Error");
    }

private:
    QProcess _process;
    QByteArray _output;
    int _serial = 0;
};

// A tmpfs of `size` (64 KiB unless told) mounted at `folder` (root only),
// unmounted at the end.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const QString &folder, const QString &size = "64k") : _folder(folder)
    {
        QDir().mkpath(folder);
        QProcess mount;
        mount.setProcessChannelMode(QProcess::MergedChannels);
        mount.start("mount", {"-t", "tmpfs", "-o", "size=" + size, "tmpfs", folder});
        _mounted = mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
        _error = QString::fromUtf8(mount.readAll()).trimmed();
        if (_error.isEmpty() && !_mounted)
            _error = mount.errorString();
    }
    ~SmallFileSystem()
    {
        if (_mounted)
            QProcess::execute("umount", {"-l", _folder});
    }
    bool mounted() const { return _mounted; }
    QString error() const { return _error; }
    // Takes every free byte.
    void fill()
    {
        QFile filler(_folder + "/filler");
        if (!filler.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(512, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        const QByteArray byte(1, 'x');
        while (filler.write(byte) == 1 && filler.flush()) {
        }
    }
    void empty() { QFile::remove(_folder + "/filler"); }

private:
    QString _folder;
    bool _mounted = false;
    QString _error;
};

// The settings writer's ERROR records while it lives (from any thread).
class WriterRecords {
public:
    WriterRecords() { _previous = qInstallMessageHandler(&WriterRecords::handler); }
    ~WriterRecords() { qInstallMessageHandler(_previous); }
    QStringList take()
    {
        QMutexLocker guard(&_lock);
        return std::exchange(_records, {});
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtCriticalMsg && qstrcmp(context.category, "app.settings.settings_writer") == 0) {
            QMutexLocker guard(&_lock);
            _records << message;
        }
        _previous(type, context, message);
    }
    static inline QMutex _lock;
    static inline QStringList _records;
    static inline QtMessageHandler _previous = nullptr;
};
