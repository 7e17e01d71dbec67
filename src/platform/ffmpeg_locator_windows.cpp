/*
 * Looks for ffmpeg.exe only in the application's directory, giving an empty string if it is absent
 * or no QCoreApplication exists yet, and passes the environment on unchanged.
 */
#include "platform/ffmpeg_locator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QProcessEnvironment ffmpeg_environment() { return QProcessEnvironment::systemEnvironment(); }

QString platform_detail::find_ffmpeg_executable()
{
    if (!QCoreApplication::instance())
        return {};
    const QFileInfo beside(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ffmpeg.exe")));
    return beside.isFile() ? beside.absoluteFilePath() : QString();
}
