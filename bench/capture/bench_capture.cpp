// Desktop grab, per-screen render and the Screenshot button, on the X server
// of DISPLAY (scripts/bench runs it at 1920 x 1080 and 3840 x 2160 with a
// compositing manager). Anchors measured in the same run: a bare MIT-SHM
// grab of the root window, and Qt's own QScreen::grabWindow(0).
#include "bench_support.h"
#include "capture/screenshot.h"
#include "controller/app_controller.h"
#include "database/db.h"
#include "drawing/history.h"
#include "drawing/items.h"
#include "overlay/canvas_scene.h"
#include "overlay/overlay_window.h"
#include "platform/desktop_grab.h"
#include "settings/settings_manager.h"
#include "ui/toast.h"
#include "utils/paths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

using bench::median_ms;

// The anchor: one xcb_shm_get_image of the whole root into a kept segment.
struct BareShm {
    // Borrowed from Qt, so the destructor detaches its segment but must leave the connection open.
    xcb_connection_t *c;
    xcb_window_t root;
    uint16_t w, h;
    xcb_shm_seg_t seg;
    void *address;
    BareShm()
    {
        c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        root = screen->root;
        w = screen->width_in_pixels;
        h = screen->height_in_pixels;
        // Four bytes a pixel, so 1920 x 1080 needs 8,294,400 bytes. The cast makes the whole
        // product a size_t.
        const int id = shmget(IPC_PRIVATE, std::size_t(w) * h * 4, IPC_CREAT | 0600);
        address = shmat(id, nullptr, 0);
        seg = xcb_generate_id(c);
        // The checked attach waits for the server's answer, so both sides hold the segment before
        // the next line marks it for removal. From then on the kernel frees it at the last detach,
        // even if the benchmark dies early.
        free(xcb_request_check(c, xcb_shm_attach_checked(c, seg, id, 0)));
        shmctl(id, IPC_RMID, nullptr);
    }
    ~BareShm()
    {
        xcb_shm_detach(c, seg);
        shmdt(address);
    }
    void grab()
    {
        // Waiting for the reply puts the server's copying inside the measured time. The pixels
        // land in the segment at offset 0, and the reply that is freed holds only a description of
        // them.
        free(xcb_shm_get_image_reply(
            c, xcb_shm_get_image(c, root, 0, 0, w, h, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg, 0), nullptr));
    }
};

// Puts rectangles (even i) and strokes (odd i) at random places in `area`. The 200 px kept free at
// the right and bottom hold the largest shape, a stroke 156 px wide, so `area` must be larger than
// that margin both ways.
void add_annotations(CanvasScene &scene, const QRect &area, int count, std::mt19937 &random)
{
    std::uniform_real_distribution<double> x(area.left(), area.right() - 200);
    std::uniform_real_distribution<double> y(area.top(), area.bottom() - 200);
    for (int i = 0; i < count; ++i) {
        const QPointF at(x(random), y(random));
        if (i % 2) {
            auto stroke = std::make_shared<StrokeItem>(QStringLiteral("#ff0000"), 4);
            stroke->start(at);
            // With the start this gives 40 points, running 156 px to the right while y climbs in a
            // sawtooth from 0 to 36 px.
            for (int k = 1; k < 40; ++k)
                stroke->extend_to(at + QPointF(k * 4, (k % 7) * 6));
            stroke->settle();
            scene.addItem(stroke);
        } else {
            auto rect = std::make_shared<RectangleItem>(QStringLiteral("#00ff00"), 3);
            rect->set_corners(at, at + QPointF(150, 90));
            scene.addItem(rect);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Set before the settings and the controller exist, so that code reading these variables finds
    // the temporary directory, which is deleted when main returns.
    qputenv("LOCALAPPDATA", dir.filePath("local").toUtf8());
    qputenv("USERPROFILE", dir.filePath("profile").toUtf8());
    const QSize size = QGuiApplication::primaryScreen()->size();
    std::printf("desktop %dx%d\n", size.width(), size.height());

    BareShm bare;
    // Thirty timed runs follow the warm-up, and the figure is the 16th smallest. This and the next
    // two grabs run before the controller starts, with none of its windows on the screen.
    const double shm_ms = median_ms(30, [&] { bare.grab(); });
    const double ours_ms = median_ms(30, [] { grab_desktop_image(); });
    std::printf("  grab method: %s\n", platform::desktop_grabber().method());
    const double qt_ms = median_ms(10, [] { QGuiApplication::primaryScreen()->grabWindow(0); });
    std::printf("  bare xcb_shm_get_image      %8.2f ms\n", shm_ms);
    // The two ratios point in opposite directions: with 5 ms bare, 6 ms ours and 18 ms for Qt,
    // this line says 1.20x (slower than the anchor) and the next says 3.00x (faster than Qt).
    std::printf("  grab_desktop_image          %8.2f ms  (%.2fx the bare grab)\n", ours_ms, ours_ms / shm_ms);
    std::printf("  QScreen::grabWindow(0)      %8.2f ms  (ours is %.2fx faster)\n", qt_ms, qt_ms / ours_ms);

    Database db(dir.filePath("lumidraw.db"));
    SettingsManager settings(db, get_settings_defaults_path());
    settings.set_setting("screenshot_folder", dir.filePath("shots").toStdString());
    AppController controller(&settings);
    controller.start();
    if (!QTest::qWaitForWindowExposed(controller.testing().overlay()))
        std::printf("  (the overlay never showed)\n");
    // Half a second of event handling lets the work that follows showing the windows finish, so
    // that it does not leak into the next figures.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        app.processEvents();

    const double beneath_ms = median_ms(10, [&] { grab_desktop_image(controller.testing().overlay()->winId()); });
    std::printf("  grab beneath our windows    %8.2f ms  (%.2fx the bare grab)\n", beneath_ms, beneath_ms / shm_ms);

    // The fixed seed gives repeated runs on the same screens the same picture to render.
    std::mt19937 random(7);
    for (const QScreen *screen : QGuiApplication::screens())
        add_annotations(*controller.testing().overlay()->scene(), screen->geometry(), 500, random);
    DesktopGrab grab = grab_desktop_image();
    // Keeps the unpainted pixels. Each run below renders into a deep copy of them, as otherwise
    // the annotations of one run would pile up on those of the run before.
    const QImage clean = grab.image;
    const double render_ms = median_ms(10, [&] {
        grab.image = clean.copy();
        QPainter painter(&grab.image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        render_scene_per_screen(painter, *controller.testing().overlay()->scene(), grab);
    });
    std::printf("  render, 500 annotations/screen %5.2f ms (copy of the picture included)\n", render_ms);

    // Button to toast, and how long the main thread is held on the way.
    std::vector<double> blocked, total;
    // The end of a run is seen by the toast's text changing, so two runs in a row must not produce
    // the same text. A run whose text stays the same is given up after 10 seconds.
    for (int i = 0; i < 5; ++i) {
        const QString before = controller.testing().toast()->testing().label()->text();
        QElapsedTimer clock;
        clock.start();
        controller.testing().on_screenshot_requested();
        double held = clock.nsecsElapsed() / 1e6;
        double longest_event = 0;
        while (controller.testing().toast()->testing().label()->text() == before && clock.elapsed() < 10000) {
            QElapsedTimer step;
            step.start();
            // The 5 ms limit cannot interrupt a handler, so a slow one still shows at full length
            // in `longest_event`.
            app.processEvents(QEventLoop::WaitForMoreEvents, 5);
            longest_event = std::max(longest_event, step.nsecsElapsed() / 1e6);
        }
        total.push_back(clock.nsecsElapsed() / 1e6);
        // Adds the click handler to the slowest single pass, as if they ran back to back: 4 ms
        // held and passes of 2, 9 and 1 ms give 13 ms.
        blocked.push_back(held + longest_event);
        QTest::qWait(1100); // a new second: the next name is not a _2
    }
    // Each list is sorted by itself, so index 2 is the median of each, and the two values may come
    // from different runs.
    std::sort(blocked.begin(), blocked.end());
    std::sort(total.begin(), total.end());
    std::printf("  button to toast             %8.2f ms, main thread held %.2f ms at most in one go (%.0f %%)\n",
                total[2], blocked[2], 100.0 * blocked[2] / total[2]);
    controller.shutdown();
    return 0;
}
