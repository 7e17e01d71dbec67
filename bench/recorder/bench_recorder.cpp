// The recording's cost on the X server of DISPLAY (scripts/bench runs it at
// 1920 x 1080 and 3840 x 2160 with a compositor): one capture tick (grab,
// render of 500 annotations per screen, pack to RGB) with a memcpy of the
// same bytes as the packing anchor; then a real recording, whose CPU seconds
// per recorded second are set against ffmpeg's own x11grab at the same
// encoder settings, and whose resident memory is sampled every second.
// Usage: bench_recorder [seconds to record, default 10]
#include "bench_support.h"
#include "capture/screenshot.h"
#include "database/db.h"
#include "drawing/history.h"
#include "drawing/items.h"
#include "overlay/canvas_scene.h"
#include "overlay/overlay_window.h"
#include "recorder/frame_queue.h"
#include "recorder/recorder.h"
#include "settings/settings_manager.h"
#include "utils/paths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

using bench::median_ms;

// User plus system time. For RUSAGE_CHILDREN the system counts only children that have ended and
// been waited for, so a child still running adds nothing. Callers take the difference of two
// readings.
double cpu_seconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reads Linux's /proc: from "VmRSS:   123456 kB" the label's six characters are cut, the rest
// trimmed, and the first word gives 123456. Returns -1 if the file can't be opened or has no such
// line.
long resident_kb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Each stroke has 40 points and reaches at most 39 * 4 = 156 px right and 6 * 6 = 36 px down from
// its start. The 200 px margin thus keeps it inside `area`, which must be larger than that margin
// both ways.
void add_annotations(CanvasScene &scene, const QRect &area, int count, std::mt19937 &random)
{
    std::uniform_real_distribution<double> x(area.left(), area.right() - 200);
    std::uniform_real_distribution<double> y(area.top(), area.bottom() - 200);
    for (int i = 0; i < count; ++i) {
        const QPointF at(x(random), y(random));
        auto stroke = std::make_shared<StrokeItem>(QStringLiteral("#ff0000"), 4);
        stroke->start(at);
        for (int k = 1; k < 40; ++k)
            stroke->extend_to(at + QPointF(k * 4, (k % 7) * 6));
        stroke->settle();
        scene.addItem(stroke);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // atoi gives 0 for text that is no number, which the lower limit turns into 2 seconds.
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
    QTemporaryDir dir;
    // Set before the database and settings are built, so that a path looked up through these
    // variables falls in the temporary directory and not in the user's own profile.
    qputenv("LOCALAPPDATA", dir.filePath("local").toUtf8());
    qputenv("USERPROFILE", dir.filePath("profile").toUtf8());
    const QSize size = QGuiApplication::primaryScreen()->size();
    std::printf("desktop %dx%d\n", size.width(), size.height());

    Database db(dir.filePath("lumidraw.db"));
    SettingsManager settings(db, get_settings_defaults_path());
    HistoryManager history;
    OverlayWindow overlay(&history);
    overlay.show();
    // Only a warning: the measurements go on and print their figures even when the overlay was not
    // exposed.
    if (!QTest::qWaitForWindowExposed(&overlay))
        std::printf("  (the overlay never showed)\n");
    CanvasScene &scene = *overlay.scene();
    std::mt19937 random(11);
    // 500 on each screen, so a desktop with two screens carries 1,000.
    for (const QScreen *screen : QGuiApplication::screens())
        add_annotations(scene, screen->geometry(), 500, random);

    const double grab_ms = median_ms(20, [&] { grab_desktop_image(overlay.winId()); });
    // As the recorder ticks: frame buffers come back from a pool.
    FramePool pool;
    const double tick_ms = median_ms(20, [&] {
        const QImage image = grab_annotated_desktop(scene, overlay.winId()).image;
        // Clearing the lowest bit rounds down to an even number, 1367 to 1366. H.264 in yuv420p
        // halves the colour planes both ways and needs even sides.
        const QSize even(image.width() & ~1, image.height() & ~1);
        // Three bytes per pixel, 24,883,200 for 3840 x 2160. The cast comes before the
        // multiplication so that the product is computed in qsizetype and not in int.
        std::shared_ptr<QByteArray> frame = pool.take(qsizetype(even.width()) * even.height() * 3);
        _pack_rgb(image, even, reinterpret_cast<unsigned char *>(frame->data()));
    });
    // The tick without its packing; the gap between the two figures is what the packing adds.
    const double annotated_ms = median_ms(20, [&] { grab_annotated_desktop(scene, overlay.winId()); });
    const QImage sample = grab_desktop_image().image;
    const double pack_ms = median_ms(50, [&] { _qimage_to_rgb_array(sample); });
    // Allocated outside the timing and sized as the packed RGB, so the anchor moves as many bytes
    // as the packing writes. The 32-bit source has four bytes per pixel, so the copy ends within
    // it.
    QByteArray target(qsizetype(sample.width()) * sample.height() * 3, Qt::Uninitialized);
    const double copy_ms =
        median_ms(50, [&] { std::memcpy(target.data(), sample.constBits(), std::size_t(target.size())); });
    std::printf("  grab beneath the overlay         %8.2f ms\n", grab_ms);
    std::printf("  grab + ink of 500 annotations    %8.2f ms\n", annotated_ms);
    std::printf("  capture tick, 500 annotations    %8.2f ms (grab + render + pack)\n", tick_ms);
    std::printf("  pack BGRA to RGB                 %8.2f ms (memcpy of the same bytes %.2f ms, %.2fx)\n", pack_ms,
                copy_ms, pack_ms / copy_ms);

    // A real recording, microphone off: what the program costs per recorded second.
    Recorder recorder([&] { return grab_annotated_desktop(scene, overlay.winId()).image; }, settings);
    recorder.testing().set_microphone_enabled(false);
    // Own and child time are read apart, so that the encoder's share can be printed beside the
    // program's.
    const double self_before = cpu_seconds(RUSAGE_SELF);
    const double children_before = cpu_seconds(RUSAGE_CHILDREN);
    recorder.start();
    std::vector<long> rss;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000) {
        // qWait keeps the event loop running between samples, which a plain sleep would block. The
        // clock is checked once per wait, so the loop can overrun by up to about a second.
        QTest::qWait(1000);
        rss.push_back(resident_kb());
    }
    recorder.stop();
    const double self = cpu_seconds(RUSAGE_SELF) - self_before;
    // Has to be read after stop(), since the encoder's time shows up only once that process has
    // ended and been waited for.
    const double child = cpu_seconds(RUSAGE_CHILDREN) - children_before;
    const double ours = self + child;
    std::printf("  recording %d s: %.3f CPU s per recorded s (ours, with its ffmpeg child; %.3f ours, %.3f ffmpeg)\n",
                seconds, ours / seconds, self / seconds, child / seconds);
    std::printf("  resident memory per second (MB):");
    for (long kb : rss)
        std::printf(" %.0f", kb / 1024.0);
    std::printf("\n");

    // The anchor: ffmpeg grabbing the same screen itself, same encoder settings.
    const double anchor_before = cpu_seconds(RUSAGE_CHILDREN);
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-y", "-v", "error", "-f", "x11grab", "-framerate", "10", "-video_size",
                            QStringLiteral("%1x%2").arg(size.width() & ~1).arg(size.height() & ~1), "-i",
                            qEnvironmentVariable("DISPLAY"), "-t", QString::number(seconds), "-c:v", "libx264",
                            "-pix_fmt", "yuv420p", "-preset", "veryfast", "-crf", "23", dir.filePath("anchor.mp4")});
    // Three times the recording plus 30 s, so 60 s for a 10 s run. Waiting for the end is also
    // what brings ffmpeg's CPU time into the children's total.
    ffmpeg.waitForFinished(seconds * 3000 + 30000);
    const double anchor = cpu_seconds(RUSAGE_CHILDREN) - anchor_before;
    // Both totals cover the same number of seconds, so they are divided directly. If ffmpeg could
    // not be started the anchor is 0, and the lower limit avoids a division by zero at the price
    // of a huge ratio.
    std::printf("  ffmpeg -f x11grab %d s: %.3f CPU s per recorded s; ours is %.2fx\n", seconds, anchor / seconds,
                ours / std::max(anchor, 1e-6));
    return 0;
}
