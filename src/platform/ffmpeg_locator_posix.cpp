#include "platform/ffmpeg_locator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

// ffmpeg allocates every raw frame it reads from the pipe afresh, and glibc
// serves blocks that large with mmap: a 4K recording then spends as much
// time having the kernel zero new pages as encoding. Served from the heap,
// the freed frame is reused. A user's own setting of a tunable wins.
QProcessEnvironment ffmpeg_environment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString own = environment.value(QStringLiteral("GLIBC_TUNABLES"));
    QStringList tunables = own.isEmpty() ? QStringList() : own.split(QLatin1Char(':'));
    const auto add = [&](const QString &name, const QString &value) {
        for (const QString &entry : std::as_const(tunables))
            if (entry.section(QLatin1Char('='), 0, 0) == name)
                return;
        tunables << name + QLatin1Char('=') + value;
    };
    add(QStringLiteral("glibc.malloc.mmap_threshold"), QString::number(64 << 20));
    add(QStringLiteral("glibc.malloc.trim_threshold"), QString::number(256 << 20));
    environment.insert(QStringLiteral("GLIBC_TUNABLES"), tunables.join(QLatin1Char(':')));
    return environment;
}

QString platform_detail::find_ffmpeg_executable()
{
    if (QCoreApplication::instance()) {
        const QFileInfo beside(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ffmpeg")));
        if (beside.isFile() && beside.isExecutable())
            return beside.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}
