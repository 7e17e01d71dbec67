// Ink latency of the real program, measured from outside as a presenter
// sees it: a private Xvfb with openbox and xcompmgr, build/bin/lumidraw with
// the Pen, XTest motions with the button held, and root-window pixels read
// back until the ink of each point shows. The overlay is translucent, so a
// point counts as drawn only once the compositor has put it on the root.
//
// Each figure is measured with the ink layer and with the vector path
// (LUMIDRAW_INK_LAYER=0) in the same run, launch after launch:
//  - 300 strokes restored onto the canvas, then 250-point strokes: the
//    latency per point, and from releasing one stroke to the first ink of
//    the next;
//  - an empty canvas, strokes of 100, 1,000 and 5,000 points (each length
//    in a launch of its own, four launches of each path pooled; the ten
//    100-point strokes follow each other);
//  - resident memory once started and after 200 short strokes.
// A short stroke first in every launch takes the one-off costs of the first
// paint out of the figures. The screen runs at scale 1: at 3840x2160 that
// is a 4K desktop at 100 %.
//
// Detection: the pen is the default opaque red; the restored strokes are
// green and the desktop is xcompmgr's grey, so red at a point's own pixel is
// that point's ink. Every motion goes to pixels no earlier ink touched
// (rows of points further apart than the pen is wide), and a point that is
// red before its motion is counted as stale instead of timed.
//
// With --before PATH, the empty-canvas rows also time PATH, a build of the
// program from before the ink layer, in the same rounds (the vector path
// of today's build has gained from later work of its own).
//
// --rounds N sets how many launches of each path the empty-canvas rows
// pool (default 4); --only-empty leaves the crowded and memory rows out.
//
// Usage: bench_ink_blackbox [--before PATH] [--rounds N] [--only-empty] [WIDTHxHEIGHT...]
//        (default 1920x1080 3840x2160)
#include "config/constants.h"
#include "drawing/item_types.h"
#include "private_x_server.h"
#include "project/project_file.h"
#include "project/serializer.h"
#include "x11_tools.h"
#include "xtest_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int CROWD_STROKES = 300;
constexpr int CROWDED_STROKE_POINTS = 250;
constexpr int CROWDED_STROKES_MEASURED = 20;
constexpr int WARMUP_POINTS = 20;
constexpr int EMPTY_ROUNDS = 4;
constexpr int MEMORY_STROKES = 200;
constexpr int MEMORY_STROKE_POINTS = 20;
constexpr double POINT_TIMEOUT_MS = 1000.0;
constexpr auto POLL_PAUSE = std::chrono::microseconds(200);
// Ink that does not show for this many points in a row is not coming: the
// rest of that measurement is given up and reported.
constexpr int GIVE_UP_AFTER_TIMEOUTS = 10;
// The pen's default size is 4 px at scale 1: 3 px of ink and antialiasing
// on either side of a point, so 6 px apart along a row and 10 px between
// rows keep every point's pixel fresh.
constexpr int POINT_STEP = 6;
constexpr int ROW_GAP = 10;
const char *const CROWD_COLOR = "#00a000";

// Set by SIGINT or SIGTERM: the waits give up, so that every process the
// bench started is stopped on the way out.
volatile std::sig_atomic_t g_interrupted = 0;

void check_interrupted()
{
    if (g_interrupted)
        throw std::runtime_error("interrupted");
}

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

template <class Ready>
bool wait_until(Ready ready, int timeout_ms)
{
    const auto start = Clock::now();
    while (ms_since(start) < timeout_ms) {
        check_interrupted();
        if (ready())
            return true;
        QThread::msleep(50);
    }
    return ready();
}

QString load_average()
{
    QFile file("/proc/loadavg");
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(' ', 0, 2) : "?";
}

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// Root-window pixels on a connection of our own.
class RootReader {
public:
    RootReader() : _c(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(_c))
            throw std::runtime_error("cannot connect to the X server");
        _root = xcb_setup_roots_iterator(xcb_get_setup(_c)).data->root;
    }
    ~RootReader() { xcb_disconnect(_c); }
    RootReader(const RootReader &) = delete;
    RootReader &operator=(const RootReader &) = delete;

    Rgb pixel(QPoint at) const
    {
        xcb_get_image_reply_t *reply = xcb_get_image_reply(
            _c, xcb_get_image(_c, XCB_IMAGE_FORMAT_Z_PIXMAP, _root, static_cast<int16_t>(at.x()),
                              static_cast<int16_t>(at.y()), 1, 1, ~0u),
            nullptr);
        Rgb rgb;
        if (reply && xcb_get_image_data_length(reply) >= 3) {
            const uint8_t *data = xcb_get_image_data(reply); // BGRX
            rgb = {data[2], data[1], data[0]};
        }
        std::free(reply);
        return rgb;
    }
    // Whether the pointer at `at` is over some window rather than the bare root.
    bool window_under(QPoint at, XTestInput &input) const
    {
        input.move(at.x(), at.y());
        xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(_c, xcb_query_pointer(_c, _root), nullptr);
        const bool over = reply && reply->child != XCB_WINDOW_NONE;
        std::free(reply);
        return over;
    }

private:
    xcb_connection_t *_c;
    xcb_window_t _root = XCB_NONE;
};

bool is_pen_ink(Rgb p)
{
    return p.r > 200 && p.g < 80 && p.b < 80;
}
bool is_crowd_ink(Rgb p)
{
    return p.g > 120 && p.r < 80 && p.b < 80;
}

// Fresh points in rows that run back and forth over `area`.
class Lanes {
public:
    explicit Lanes(QRect area) : _area(area), _at(area.topLeft()) {}
    QPoint next()
    {
        const QPoint point = _at;
        const int x = _at.x() + _direction * POINT_STEP;
        if (x < _area.left() || x > _area.right()) {
            _direction = -_direction;
            _at.setY(_at.y() + ROW_GAP);
        } else {
            _at.setX(x);
        }
        if (point.y() > _area.bottom())
            throw std::runtime_error("the screen has no fresh pixels left for another point");
        return point;
    }

private:
    QRect _area;
    QPoint _at;
    int _direction = 1;
};

// 300 long green strokes across the whole drawing area, the same every run.
void write_crowd(const QString &path, QSize screen, QRect area)
{
    std::mt19937 random(20261221);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    ProjectData project;
    project.canvas_width = screen.width();
    project.canvas_height = screen.height();
    project.created_at = utc_timestamp_now();
    for (int i = 0; i < CROWD_STROKES; ++i) {
        ItemSnapshot stroke;
        stroke.kind = item_type::STROKE;
        stroke.color = QString::fromLatin1(CROWD_COLOR);
        stroke.width = 4;
        const double y0 = area.top() + unit(random) * area.height();
        const double amplitude = 30 + unit(random) * 0.15 * area.height();
        const double waves = 1 + unit(random) * 4;
        const double phase = unit(random) * 6.283;
        for (int x = area.left(); x <= area.right(); x += 12) {
            const double t = double(x - area.left()) / area.width();
            const double y = std::clamp(y0 + amplitude * std::sin(phase + t * waves * 6.283), double(area.top()),
                                        double(area.bottom()));
            stroke.points.emplace_back(x, y);
            stroke.pressures.push_back(1.0);
        }
        project.items.push_back(record_from_snapshot(stroke));
    }
    write_project_file(path, project);
}

struct Figures {
    std::vector<double> samples;
    int timeouts = 0;
    int stale = 0;

    double at(double fraction) const
    {
        if (samples.empty())
            return std::nan("");
        std::vector<double> sorted = samples;
        std::sort(sorted.begin(), sorted.end());
        const auto index = std::min(sorted.size() - 1, static_cast<std::size_t>(fraction * double(sorted.size())));
        return sorted[index];
    }
    double median() const { return at(0.5); }
    double p95() const { return at(0.95); }
    double max() const { return at(1.0); }

    // The median of each launch pooled here, to read the pooled figure
    // against how far one launch differs from the next.
    std::vector<double> launch_medians;
    void add_launch(const Figures &launch)
    {
        samples.insert(samples.end(), launch.samples.begin(), launch.samples.end());
        timeouts += launch.timeouts;
        stale += launch.stale;
        if (!launch.samples.empty())
            launch_medians.push_back(launch.median());
    }
    QString launch_spread() const
    {
        if (launch_medians.empty())
            return QStringLiteral("-");
        std::vector<double> sorted = launch_medians;
        std::sort(sorted.begin(), sorted.end());
        // The middle launch too: one slow launch moves the pooled median.
        return QString::asprintf("%.2f-%.2f (middle %.2f)", sorted.front(), sorted.back(), sorted[sorted.size() / 2]);
    }
};

// One launch of the program on its own data folder.
class Program {
public:
    Program(const QString &binary, bool ink_layer, const std::optional<QString> &crowd_file = std::nullopt)
    {
        if (!_dir.isValid())
            throw std::runtime_error("no temporary folder");
        const QString local = _dir.filePath("local");
        QDir().mkpath(local + "/Lumidraw");
        if (crowd_file)
            QFile::copy(*crowd_file, local + "/Lumidraw/" + RECOVERY_FILE_NAME);
        const QString runtime = _dir.filePath("runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LOCALAPPDATA", local);
        env.insert("USERPROFILE", _dir.filePath("profile"));
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("LUMIDRAW_INK_LAYER", ink_layer ? "1" : "0");
        _process.setProcessEnvironment(env);
        _process.setStandardOutputFile(QProcess::nullDevice());
        _process.setStandardErrorFile(QProcess::nullDevice());
        _process.start(binary, {});
        if (!_process.waitForStarted())
            throw std::runtime_error("cannot start " + binary.toStdString());
    }
    ~Program() { PrivateXServer::stop(&_process); }

    // Resident memory in KiB, from /proc; -1 when unknown.
    long rss_kib() const
    {
        QFile file(QStringLiteral("/proc/%1/status").arg(_process.processId()));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : file.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLong();
        return -1;
    }

    QString log() const
    {
        QFile file(_dir.filePath("local/Lumidraw/logs/lumidraw.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void expect_log(const QString &line, int timeout_ms = 30000) const
    {
        if (!wait_until([&] { return log().contains(line); }, timeout_ms))
            throw std::runtime_error("the program never logged '" + line.toStdString() + "'");
    }

private:
    QTemporaryDir _dir;
    QProcess _process;
};

class Bench {
public:
    Bench(QSize screen, QString binary) : _screen(screen), _binary(std::move(binary))
    {
        // Clear of the toolbar at the left edge, as wide as the screen allows.
        _area = QRect(QPoint(screen.width() / 4, screen.height() / 8),
                      QPoint(screen.width() * 95 / 100, screen.height() * 92 / 100));
    }

    struct Run {
        Figures crowded_points, release_to_ink, empty[3];
        // Resident memory (KiB) once started, and after MEMORY_STROKES strokes.
        long rss_started = -1, rss_drawn = -1;
        QStringList notes; // measurements given up, and why
    };

    struct InkNotShown : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    void start(const QString &crowd_file)
    {
        _crowd_file = crowd_file;
        _input = std::make_unique<XTestInput>();
        _root = std::make_unique<RootReader>();
        if (!_input->ok())
            throw std::runtime_error("XTest is not available");
        // xcompmgr paints the bare root grey; a black root means nothing composites.
        const QPoint probe(_screen.width() - 5, _screen.height() - 5);
        if (!wait_until([&] { return _root->pixel(probe).r > 60; }, 10000))
            throw std::runtime_error("the compositor never painted the root window");
        _desktop = _root->pixel(probe);
    }

    void crowded(bool layer, Run &run)
    {
        Program program(_binary, layer, _crowd_file);
        program.expect_log("Startup complete in");
        const QString dialog = wait_for_window("Restore Annotations");
        run_tool({"windowfocus", "--sync", dialog});
        _input->key(0xff0d, true); // Return: Restore, the default button
        _input->key(0xff0d, false);
        program.expect_log(QStringLiteral("Recovered annotations restored (%1 item(s)).").arg(CROWD_STROKES));
        pick_pen(program);
        if (!wait_until([&] { return crowd_shown(); }, 20000))
            throw std::runtime_error("the restored strokes never showed on the root");
        // The recovery copy is written again 3 s after the restore; let it pass.
        QThread::msleep(3500);
        check_composited();

        // A short stroke first takes the one-off costs of the first paint;
        // its release is the first one timed.
        Lanes lanes(_area);
        Figures warmup;
        try {
            Clock::time_point released = draw(lanes, WARMUP_POINTS, warmup, nullptr, std::nullopt).released;
            for (int i = 0; i < CROWDED_STROKES_MEASURED; ++i)
                released =
                    draw(lanes, CROWDED_STROKE_POINTS, run.crowded_points, &run.release_to_ink, released).released;
        } catch (const InkNotShown &error) {
            run.notes << QStringLiteral("%1 strokes on the canvas: %2").arg(CROWD_STROKES).arg(error.what());
        }
    }

    void empty(bool layer, int points, int strokes, Figures &figures, QStringList &notes,
               const QString &binary = {})
    {
        Program program(binary.isEmpty() ? _binary : binary, layer);
        program.expect_log("Startup complete in");
        pick_pen(program);
        QThread::msleep(500);
        check_composited();
        Lanes lanes(_area);
        Figures warmup;
        const QPoint warm_end = draw(lanes, WARMUP_POINTS, warmup, nullptr, std::nullopt).last;
        // The warm-up stroke goes again, so that the canvas is empty. The
        // hotkey comes through another connection than the button release:
        // sent at once, its undo may come first and find nothing to undo.
        QThread::msleep(300);
        _input->chord({XTestInput::CONTROL_L, 0x7a}); // Ctrl+Z, a global hotkey
        if (!wait_until([&] { return !is_pen_ink(_root->pixel(warm_end)); }, 10000))
            throw std::runtime_error("Ctrl+Z did not take the warm-up stroke away");
        Figures launch;
        try {
            for (int i = 0; i < strokes; ++i)
                draw(lanes, points, launch, nullptr, std::nullopt);
        } catch (const InkNotShown &error) {
            notes << QStringLiteral("empty canvas, %1-point strokes: %2").arg(points).arg(error.what());
        }
        figures.add_launch(launch);
    }

    // Resident memory after many short strokes on an empty canvas; the
    // points are not timed, only the last one of each stroke is waited for.
    void memory(bool layer, Run &run)
    {
        Program program(_binary, layer);
        program.expect_log("Startup complete in");
        pick_pen(program);
        QThread::msleep(500);
        run.rss_started = program.rss_kib();
        Lanes lanes(_area);
        for (int i = 0; i < MEMORY_STROKES; ++i) {
            QPoint at = lanes.next();
            _input->move(at.x(), at.y());
            _input->button(1, true);
            for (int k = 1; k < MEMORY_STROKE_POINTS; ++k) {
                at = lanes.next();
                _input->move(at.x(), at.y());
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            _input->button(1, false);
            if (!wait_for_ink(at, Clock::now()))
                run.notes << QStringLiteral("memory: stroke %1 never showed its last point").arg(i + 1);
        }
        QThread::msleep(1000);
        run.rss_drawn = program.rss_kib();
    }

    QRect area() const { return _area; }
    Rgb desktop() const { return _desktop; }

private:
    void run_tool(const QStringList &args) { run("xdotool", args); }

    QString wait_for_window(const QString &title)
    {
        QString id;
        if (!wait_until([&] { return !(id = find_window(title)).isEmpty(); }, 20000))
            throw std::runtime_error("no window titled '" + title.toStdString() + "'");
        return id;
    }

    void pick_pen(const Program &program)
    {
        const QString toolbar = wait_for_window("Lumidraw Toolbar");
        const QString geometry = run("xdotool", {"getwindowgeometry", "--shell", toolbar});
        const int right = geometry.section("X=", 1).section('\n', 0, 0).toInt() +
                          geometry.section("WIDTH=", 1).section('\n', 0, 0).toInt();
        if (right >= _area.left())
            throw std::runtime_error("the toolbar lies over the drawing area");
        run_tool({"windowfocus", "--sync", toolbar});
        _input->key(0x70, true); // "p"
        _input->key(0x70, false);
        program.expect_log("Active drawing tool set to pen");
        // The overlay takes the mouse once the window manager has its input shape.
        if (!wait_until([&] { return _root->window_under(_area.center(), *_input); }, 10000))
            throw std::runtime_error("the overlay never took the mouse");
    }

    bool crowd_shown() const
    {
        int green = 0;
        for (int x = _area.left(); x < _area.right(); x += 37)
            green += is_crowd_ink(_root->pixel({x, _area.center().y()})) ? 1 : 0;
        return green > 0;
    }

    // Away from any ink, the translucent overlay must show the desktop, not black.
    void check_composited() const
    {
        const Rgb seen = _root->pixel({_screen.width() - 5, _screen.height() - 5});
        if (std::abs(seen.r - _desktop.r) > 16 || std::abs(seen.g - _desktop.g) > 16 || std::abs(seen.b - _desktop.b) > 16)
            throw std::runtime_error("the overlay is not composited over the desktop");
    }

    // Milliseconds until `at` shows pen ink, or nothing after the timeout.
    std::optional<double> wait_for_ink(QPoint at, Clock::time_point since) const
    {
        while (true) {
            check_interrupted();
            if (is_pen_ink(_root->pixel(at)))
                return ms_since(since);
            if (ms_since(since) > POINT_TIMEOUT_MS)
                return std::nullopt;
            std::this_thread::sleep_for(POLL_PAUSE);
        }
    }

    void record(Figures &figures, QPoint at, Clock::time_point since)
    {
        if (const auto ms = wait_for_ink(at, since)) {
            figures.samples.push_back(*ms);
            _timeouts_in_a_row = 0;
            return;
        }
        ++figures.timeouts;
        if (++_timeouts_in_a_row >= GIVE_UP_AFTER_TIMEOUTS) {
            const Rgb seen = _root->pixel(at);
            _timeouts_in_a_row = 0;
            throw InkNotShown(QStringLiteral("given up after %1 points in a row showed no ink within %2 ms (the last, "
                                             "at (%3, %4), read (%5, %6, %7))")
                                  .arg(GIVE_UP_AFTER_TIMEOUTS)
                                  .arg(POINT_TIMEOUT_MS)
                                  .arg(at.x())
                                  .arg(at.y())
                                  .arg(seen.r)
                                  .arg(seen.g)
                                  .arg(seen.b)
                                  .toStdString());
        }
    }

    // A stroke of `points` points; the first motion's ink is timed from
    // `released` into `first_ink` when given, every other one into `figures`.
    struct Drawn {
        Clock::time_point released;
        QPoint last;
    };
    Drawn draw(Lanes &lanes, int points, Figures &figures, Figures *first_ink,
                           std::optional<Clock::time_point> released)
    {
        QPoint at = lanes.next();
        _input->move(at.x(), at.y());
        _input->button(1, true);
        // The button must not stay down on the server for the next launch.
        struct Release {
            XTestInput &input;
            bool down = true;
            ~Release()
            {
                if (down)
                    input.button(1, false);
            }
        } release{*_input};
        for (int i = 1; i < points; ++i) {
            at = lanes.next();
            const bool first = i == 1 && first_ink && released;
            Figures &into = first ? *first_ink : figures;
            if (is_pen_ink(_root->pixel(at))) {
                ++into.stale;
                _input->move(at.x(), at.y());
                continue;
            }
            const Clock::time_point sent = Clock::now();
            _input->move(at.x(), at.y());
            record(into, at, first ? *released : sent);
        }
        _input->button(1, false);
        release.down = false;
        const Clock::time_point released_at = Clock::now();
        std::fprintf(stderr, "  stroke of %d points: %d timed so far, median %.2f ms, %d timed out\n", points,
                     int(figures.samples.size()), figures.median(), figures.timeouts);
        return {released_at, at};
    }

    QSize _screen;
    QString _binary;
    QString _crowd_file;
    QRect _area;
    Rgb _desktop;
    std::unique_ptr<XTestInput> _input;
    std::unique_ptr<RootReader> _root;
    int _timeouts_in_a_row = 0;
};

void row(const char *what, double layer, double vectors)
{
    std::printf("  %-52s %9.2f ms %9.2f ms %8.2f\n", what, layer, vectors, layer / vectors);
}

void print(QSize size, const Bench::Run &layer, const Bench::Run &vectors, const int strokes[3],
           const int lengths[3], int rounds, const Bench::Run *before)
{
    std::printf("\n%dx%d                                                   ink layer     vectors  layer/vectors\n",
                size.width(), size.height());
    std::printf(" %d strokes on the canvas, %d-point strokes (%zu / %zu points):\n", CROWD_STROKES,
                CROWDED_STROKE_POINTS, layer.crowded_points.samples.size(), vectors.crowded_points.samples.size());
    row("per point, median", layer.crowded_points.median(), vectors.crowded_points.median());
    row("per point, p95 (goal: at most 16.7 ms)", layer.crowded_points.p95(), vectors.crowded_points.p95());
    row("per point, max", layer.crowded_points.max(), vectors.crowded_points.max());
    std::printf(" release to the next stroke's first ink (%zu / %zu releases):\n", layer.release_to_ink.samples.size(),
                vectors.release_to_ink.samples.size());
    row("median (goal: within 25 ms)", layer.release_to_ink.median(), vectors.release_to_ink.median());
    row("p95", layer.release_to_ink.p95(), vectors.release_to_ink.p95());
    row("max", layer.release_to_ink.max(), vectors.release_to_ink.max());
    for (int i = 0; i < 3; ++i) {
        std::printf(" empty canvas, %d stroke(s) of %d points in each of %d launches (goal: ratio at most 1):\n",
                    strokes[i], lengths[i], rounds);
        row("per point, median", layer.empty[i].median(), vectors.empty[i].median());
        row("per point, p95", layer.empty[i].p95(), vectors.empty[i].p95());
        std::printf("   medians of single launches, ms: layer %s, vectors %s%s%s\n",
                    qPrintable(layer.empty[i].launch_spread()), qPrintable(vectors.empty[i].launch_spread()),
                    before ? ", before " : "", before ? qPrintable(before->empty[i].launch_spread()) : "");
        if (!before)
            continue;
        std::printf("   the build from before the ink layer (%zu / %zu points):  before   layer/before\n",
                    layer.empty[i].samples.size(), before->empty[i].samples.size());
        row("per point, median", layer.empty[i].median(), before->empty[i].median());
        row("per point, p95", layer.empty[i].p95(), before->empty[i].p95());
    }
    std::printf(" resident memory, started / after %d strokes of %d points: layer %ld / %ld KiB, vectors %ld / %ld "
                "KiB\n",
                MEMORY_STROKES, MEMORY_STROKE_POINTS, layer.rss_started, layer.rss_drawn, vectors.rss_started,
                vectors.rss_drawn);
    const auto lost = [](const Bench::Run &run, bool stale) {
        int n = stale ? run.crowded_points.stale + run.release_to_ink.stale
                      : run.crowded_points.timeouts + run.release_to_ink.timeouts;
        for (const Figures &f : run.empty)
            n += stale ? f.stale : f.timeouts;
        return n;
    };
    for (const QString &note : layer.notes)
        std::printf(" ink layer: %s\n", qPrintable(note));
    for (const QString &note : vectors.notes)
        std::printf(" vectors: %s\n", qPrintable(note));
    if (before)
        for (const QString &note : before->notes)
            std::printf(" before: %s\n", qPrintable(note));
    std::printf(" points timed out (no ink within %.0f ms): layer %d, vectors %d; stale points skipped: layer %d, "
                "vectors %d\n",
                POINT_TIMEOUT_MS, lost(layer, false), lost(vectors, false), lost(layer, true), lost(vectors, true));
}

QSize parse_size(const QString &text)
{
    const QStringList parts = text.split('x');
    const QSize size(parts.value(0).toInt(), parts.value(1).toInt());
    if (parts.size() != 2 || size.width() < 800 || size.height() < 600)
        throw std::runtime_error("not a screen size: " + text.toStdString());
    return size;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::signal(SIGINT, [](int) { g_interrupted = 1; });
    std::signal(SIGTERM, [](int) { g_interrupted = 1; });
    QStringList sizes = app.arguments().mid(1);
    QString before;
    int rounds = EMPTY_ROUNDS;
    bool only_empty = false;
    if (const qsizetype at = sizes.indexOf("--rounds"); at >= 0) {
        rounds = std::max(1, sizes.value(at + 1).toInt());
        sizes.remove(at, std::min<qsizetype>(2, sizes.size() - at));
    }
    if (const qsizetype at = sizes.indexOf("--only-empty"); at >= 0) {
        only_empty = true;
        sizes.remove(at);
    }
    if (const qsizetype at = sizes.indexOf("--before"); at >= 0) {
        before = sizes.value(at + 1);
        sizes.remove(at, std::min<qsizetype>(2, sizes.size() - at));
        if (before.isEmpty() || !QFileInfo(before).isExecutable()) {
            std::fprintf(stderr, "--before needs the path of a lumidraw executable\n");
            return 2;
        }
    }
    if (sizes.isEmpty())
        sizes = {"1920x1080", "3840x2160"};
    const QString binary = QCoreApplication::applicationDirPath() + "/lumidraw";
    constexpr int lengths[3] = {100, 1000, 5000};
    constexpr int strokes[3] = {10, 3, 1};

    std::printf("Black-box ink latency: XTest motion to the pen's ink on the root window, through xcompmgr.\n"
                "Load average at start: %s\n",
                qPrintable(load_average()));
    int status = 0;
    for (const QString &text : sizes) {
        try {
            const QSize size = parse_size(text);
            PrivateXServer server;
            if (server.start(text).isEmpty())
                throw std::runtime_error("Xvfb did not start");
            server.spawn("openbox");
            server.spawn("xcompmgr");
            QTemporaryDir scratch;
            Bench bench(size, binary);
            const QString crowd = scratch.filePath("crowd.lumlog");
            write_crowd(crowd, size, bench.area());
            bench.start(crowd);
            Bench::Run with_layer, with_vectors, with_before;
            if (!only_empty) {
                bench.crowded(true, with_layer);
                bench.crowded(false, with_vectors);
            }
            // One launch differs from the next by about a tenth on an empty
            // canvas, more than the two paths differ: the figures pool
            // several launches, the one going first alternating.
            // The build from before goes first, second or last in turn.
            const int paths = before.isEmpty() ? 2 : 3;
            for (int round = 0; round < rounds; ++round)
                for (int i = 0; i < 3; ++i)
                    for (int k = 0; k < paths; ++k) {
                        const int path = (k + round) % paths; // 0 layer, 1 vectors, 2 before
                        Bench::Run &run = path == 0 ? with_layer : path == 1 ? with_vectors : with_before;
                        bench.empty(path != 1, lengths[i], strokes[i], run.empty[i], run.notes,
                                    path == 2 ? before : QString());
                    }
            if (!only_empty) {
                bench.memory(true, with_layer);
                bench.memory(false, with_vectors);
            }
            print(size, with_layer, with_vectors, strokes, lengths, rounds, before.isEmpty() ? nullptr : &with_before);
            std::printf(" desktop under the overlay read back as (%d, %d, %d); load average now %s\n",
                        bench.desktop().r, bench.desktop().g, bench.desktop().b, qPrintable(load_average()));
            std::fflush(stdout);
        } catch (const std::exception &error) {
            std::printf("\n%s: failed: %s\n", qPrintable(text), error.what());
            status = 1;
        }
    }
    return status;
}
