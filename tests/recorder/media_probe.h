#pragma once
// Reads recordings back with the real ffprobe and ffmpeg.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

struct StreamInfo {
    QString codec;
    QString pix_fmt;
    int width = 0;
    int height = 0;
    int frames = -1;
    double duration = -1;
    QString frame_rate;
};

inline QString run_tool(const QString &program, const QStringList &arguments, bool stderr_too = false)
{
    QProcess p;
    if (stderr_too)
        p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The first stream of `kind` ("v" or "a"); codec empty when there is none.
inline StreamInfo probe_stream(const QString &path, const QString &kind)
{
    const QString out = run_tool("ffprobe", {"-v", "error", "-select_streams", kind + ":0", "-count_frames",
                                             "-show_entries",
                                             "stream=codec_name,pix_fmt,width,height,nb_read_frames,duration,r_frame_rate",
                                             "-of", "default=noprint_wrappers=1", path});
    StreamInfo info;
    for (const QString &line : out.split('\n')) {
        const QString key = line.section('=', 0, 0), value = line.section('=', 1);
        if (key == "codec_name") info.codec = value;
        else if (key == "pix_fmt") info.pix_fmt = value;
        else if (key == "width") info.width = value.toInt();
        else if (key == "height") info.height = value.toInt();
        else if (key == "nb_read_frames") info.frames = value.toInt();
        else if (key == "duration") info.duration = value.toDouble();
        else if (key == "r_frame_rate") info.frame_rate = value;
    }
    return info;
}

// ffprobe's "format=format_name,..." major brand check: plain MP4 has no
// fragments (no "moof" box) once finished.
inline bool is_fragmented(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.readAll().contains("moof");
}

// Mean volume in dB of the audio track, from ffmpeg's volumedetect.
inline double mean_volume_db(const QString &path)
{
    const QString out = run_tool("ffmpeg", {"-hide_banner", "-nostats", "-i", path, "-vn", "-af", "volumedetect",
                                            "-f", "null", "-"},
                                 true);
    const QRegularExpressionMatch m = QRegularExpression("mean_volume: (-?[0-9.]+|-inf) dB").match(out);
    if (!m.hasMatch())
        return 1;
    return m.captured(1) == "-inf" ? -1000 : m.captured(1).toDouble();
}
