/*
 * Takes a picture of the whole desktop, paints the scene's annotations over it monitor by monitor,
 * and saves it in the background. Grabbing, painting and choosing the file name happen on the
 * calling thread; only the finished image, its path and its format go to a single writer thread,
 * which reports through a future. The set of pending names is shared by both sides under one
 * mutex, and keeps a file that is still being written from losing its name to the next request.
 */
#include "capture/screenshot.h"

#include "config/constants.h"
#include "drawing/render_guard.h"
#include "overlay/canvas_scene.h"
#include "platform/desktop_grab.h"
#include "platform/grab_beneath.h"
#include "settings/settings_manager.h"
#include "system/win32_utils.h"
#include "utils/exceptions.h"
#include "utils/paths.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QMutex>
#include <QPainter>
#include <QPromise>
#include <QScreen>
#include <QSet>
#include <QTemporaryFile>
#include <QThreadPool>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

Q_LOGGING_CATEGORY(lc_screenshot, "app.capture.screenshot")

namespace {

// Compared after upper-casing, so entries must be in capitals.
const QStringList VALID_FORMATS = {QStringLiteral("PNG"), QStringLiteral("JPG"), QStringLiteral("JPEG")};

// One copy out of the facility's buffer; a pad byte the server left
// undefined becomes opaque on the way, as Format_RGB32 expects.
QImage copy_pixels(const platform::DesktopPixels &pixels)
{
    QImage image(pixels.bounds.size(), QImage::Format_RGB32);
    // QImage signals a failed allocation by being null, and is null for an empty size too, so
    // empty bounds also end up here.
    if (image.isNull())
        throw platform::DesktopGrabFailure("not enough memory for a desktop picture of " +
                                 std::to_string(pixels.bounds.width()) + "x" + std::to_string(pixels.bounds.height()));
    const int width = image.width();
    // Goes row by row because the source rows may be longer than width * 4 bytes.
    for (int y = 0; y < image.height(); ++y) {
        const auto *from = reinterpret_cast<const quint32 *>(pixels.bits + y * pixels.bytes_per_line);
        auto *to = reinterpret_cast<quint32 *>(image.scanLine(y));
        if (pixels.alpha_undefined)
            for (int x = 0; x < width; ++x)
                to[x] = from[x] | 0xff000000u;
        else
            std::memcpy(to, from, static_cast<std::size_t>(width) * 4);
    }
    return image;
}

// One writer: files, toasts and notifications follow in the order of the
// requests, and two 4K pictures are not encoded at once.
QThreadPool &save_pool()
{
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}

// Guards pending_names(), which hands out a bare reference: hold this lock for as long as the set
// is in use.
QMutex &pending_mutex()
{
    static QMutex mutex;
    return mutex;
}

// Final names of screenshots still being written.
QSet<QString> &pending_names()
{
    static QSet<QString> names;
    return names;
}

void write_image(const QImage &image, const QString &path, const QString &format)
{
    const QFileInfo target(path);
    // Written under a temporary name in the same folder and renamed when
    // complete: a half-written file never carries the final name.
    QTemporaryFile file(target.dir().filePath(QStringLiteral(".%1.XXXXXX.part").arg(target.fileName())));
    if (!file.open())
        throw ScreenCaptureError(QStringLiteral("Failed to save screenshot to %1: %2")
                                     .arg(QDir::toNativeSeparators(path), file.errorString())
                                     .toStdString());
    QImageWriter writer(&file, format.toLatin1());
    // The flush brings out errors that buffering hides, such as a full disk. The writer then has
    // no error of its own, so the message falls back to the file's.
    if (!writer.write(image) || !file.flush())
        throw ScreenCaptureError(
            QStringLiteral("Failed to save screenshot to %1: %2")
                .arg(QDir::toNativeSeparators(path), writer.error() != QImageWriter::UnknownError ? writer.errorString()
                                                                                                : file.errorString())
                .toStdString());
    file.close();
    // The rename never replaces an existing file.
    if (!file.rename(path))
        throw ScreenCaptureError(QStringLiteral("Failed to save screenshot to %1: %2")
                                     .arg(QDir::toNativeSeparators(path), file.errorString())
                                     .toStdString());
    // After the rename the object stands for the final file, and auto-removal would delete the
    // saved picture. Until here it stays on, so each failure above cleans up the partial file.
    file.setAutoRemove(false);
    // Temporary files are private to their owner; a picture is not.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    QFileDevice::ReadOther);
}

} // namespace

DesktopGrab grab_desktop_image(WId beneath)
{
    DesktopGrab grab;
    try {
        platform::DesktopGrabber &grabber = platform::desktop_grabber();
        std::optional<QImage> under;
        // A null id skips straight to the plain grab.
        if (beneath) {
            // The monitors first; the pixels only if the composition fails.
            const platform::DesktopPixels layout = grabber.grab(false);
            grab.monitor_rects = layout.monitor_rects;
            grab.origin = layout.bounds.topLeft();
            under = platform::grab_beneath().grab_beneath(beneath, layout.bounds);
            if (under) {
                grab.image = std::move(*under);
                grab.image.reinterpretAsFormat(QImage::Format_RGB32); // opaque already
            } else if (platform::current_backend() == platform::Backend::x11) {
                qCDebug(lc_screenshot, "No compositing manager: the desktop beneath our windows cannot be read, so "
                                       "they stay in the picture.");
            }
        }
        // Rectangles and origin are taken again along with the pixels, so all three come from the
        // same grab.
        if (grab.image.isNull()) {
            const platform::DesktopPixels pixels = grabber.grab(true);
            grab.monitor_rects = pixels.monitor_rects;
            grab.origin = pixels.bounds.topLeft();
            grab.image = copy_pixels(pixels);
        }
    } catch (const platform::DesktopGrabFailure &error) {
        throw ScreenCaptureError(std::string("Could not capture the screen: ") + error.what());
    }
    qCDebug(lc_screenshot, "Captured desktop image: %dx%d at (%d, %d)", grab.image.width(), grab.image.height(),
            grab.origin.x(), grab.origin.y());
    return grab;
}

// Finds the physical rectangle whose size is nearest to the screen's logical size times its ratio.
// 1536x864 at 1.25 predicts 1920x1080: a candidate of that size scores 0, one of 2560x1440 scores
// 640 + 360 = 1000. Positions are not compared. Empty only without candidates.
std::optional<QRect> _closest_physical_match(const QRect &dip_geometry, double device_pixel_ratio,
                                             const QList<QRect> &candidates)
{
    if (candidates.isEmpty())
        return std::nullopt;
    const double predicted_w = std::nearbyint(dip_geometry.width() * device_pixel_ratio);
    const double predicted_h = std::nearbyint(dip_geometry.height() * device_pixel_ratio);
    std::optional<QRect> best;
    double best_distance = std::numeric_limits<double>::infinity();
    for (const QRect &candidate : candidates) {
        const double distance =
            std::abs(candidate.width() - predicted_w) + std::abs(candidate.height() - predicted_h);
        // Strictly less, so of equally close candidates the first in the list wins.
        if (distance < best_distance) {
            best_distance = distance;
            best = candidate;
        }
    }
    return best;
}

std::optional<QRect> _closest_physical_match(const QScreen *screen, const QList<QRect> &candidates)
{
    return _closest_physical_match(screen->geometry(), screen->devicePixelRatio(), candidates);
}

namespace {

// The canvas's ink layer serves a screen whose target has the layer's own
// scale: a blit instead of a render of every annotation. False (nothing
// painted) otherwise.
bool render_from_ink_layer(QPainter &painter, QGraphicsScene &scene, const QRectF &target, const QRectF &source)
{
    auto *canvas = qobject_cast<CanvasScene *>(&scene);
    // The empty check also keeps the scale below from dividing by zero.
    if (!canvas || source.isEmpty() || target.isEmpty())
        return false;
    const double sx = target.width() / source.width(), sy = target.height() / source.height();
    if (std::abs(sx - sy) > 1e-9)
        return false;
    painter.save();
    // The clip is set before the transform, because target is in the painter's outer coordinates.
    painter.setClipRect(target, Qt::IntersectClip);
    // Applied left to right: source corner to zero, scale, then to the target corner. With source
    // x 1536, scale 1.25 and target x 1920, scene x 1546 becomes 10, 12.5, then 1932.5. The final
    // true adds this to the painter's existing transform instead of replacing it.
    painter.setWorldTransform(QTransform::fromTranslate(-source.x(), -source.y()) * QTransform::fromScale(sx, sy) *
                                  QTransform::fromTranslate(target.x(), target.y()),
                              true);
    const bool blitted = canvas->paint_layered(painter, source);
    // Undoes clip and transform even when nothing was painted, since the full render that follows
    // expects the painter as it was.
    painter.restore();
    return blitted;
}

void render_screen(QPainter &painter, QGraphicsScene &scene, const QRectF &target, const QRectF &source)
{
    if (!render_from_ink_layer(painter, scene, target, source))
        scene.render(&painter, target, source, Qt::IgnoreAspectRatio);
}

} // namespace

void render_scene_per_screen(QPainter &painter, QGraphicsScene &scene, const DesktopGrab &grab)
{
    // Each matched rectangle leaves this list, so two monitors of the same size do not both claim
    // the first one. Screens beyond the number of rectangles are skipped.
    QList<QRect> unmatched = grab.monitor_rects;
    const QPoint dip_origin = get_virtual_desktop_rect().topLeft();
    bool rendered = false;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const std::optional<QRect> match = _closest_physical_match(screen, unmatched);
        if (!match)
            continue;
        unmatched.removeOne(*match);
        // Scene coordinates start at the top left of the virtual desktop: with a leftmost screen
        // at x -1920, that screen's source starts at 0. The target is likewise shifted by the
        // picture's origin.
        const QRectF source(screen->geometry().translated(-dip_origin));
        const QRectF target(match->translated(-grab.origin));
        render_screen(painter, scene, target, source);
        rendered = true;
    }
    // With no screen matched, one scene unit is drawn as one pixel over the whole image.
    if (!rendered) {
        const QRectF whole(0, 0, grab.image.width(), grab.image.height());
        render_screen(painter, scene, whole, whole);
    }
}

QString resolve_screenshot_folder(SettingsManager &settings)
{
    const QString chosen = settings.get_folder_setting(QStringLiteral("screenshot_folder"), QString());
    if (chosen.isEmpty())
        return get_default_screenshot_dir();
    const QString absolute = QDir::cleanPath(QFileInfo(chosen).absoluteFilePath());
    // An existing folder is fine; one that cannot be created throws
    // std::filesystem::filesystem_error, which passes on to the caller.
    std::filesystem::create_directories(std::filesystem::path(absolute.toStdU16String()));
    return absolute;
}

// The argument wins over the stored setting, and PNG stands in when both are empty or the name is
// unknown. Returns the encoder's name and the file extension: "jpeg" gives JPG and jpg.
std::pair<QString, QString> _resolve_format(const std::optional<QString> &file_format, SettingsManager &settings)
{
    QString requested = file_format.value_or(QString());
    if (requested.isEmpty()) {
        const Json stored = settings.get_setting(QStringLiteral("screenshot_format"), DEFAULT_SCREENSHOT_FORMAT);
        // A stored value of another JSON type is ignored, as get would throw on it.
        if (stored.is_string())
            requested = QString::fromStdString(stored.get<std::string>());
    }
    if (requested.isEmpty())
        requested = QStringLiteral("PNG");
    requested = requested.toUpper();
    if (!VALID_FORMATS.contains(requested)) {
        qCWarning(lc_screenshot, "Unknown screenshot format '%s'; defaulting to PNG.", qPrintable(requested));
        requested = QStringLiteral("PNG");
    }
    if (requested == QLatin1String("PNG"))
        return {QStringLiteral("PNG"), QStringLiteral("png")};
    return {QStringLiteral("JPG"), QStringLiteral("jpg")};
}

// Tries stem.png, stem_2.png, stem_3.png and so on until one is free. The name is only found here,
// not reserved: the caller has to add it to pending_names().
QString _unique_screenshot_path(const QString &folder, const QString &stem, const QString &extension)
{
    const QDir dir(folder);
    QMutexLocker lock(&pending_mutex());
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? QStringLiteral("%1.%2").arg(stem, extension)
                                    : QStringLiteral("%1_%2.%3").arg(stem).arg(n).arg(extension);
        const QString path = dir.filePath(name);
        // Both checks are needed, because a picture being written appears on disk under its final
        // name only at the rename.
        if (!QFileInfo::exists(path) && !pending_names().contains(path))
            return path;
    }
}

DesktopGrab grab_annotated_desktop(CanvasScene &scene, WId beneath)
{
    DesktopGrab grab = grab_desktop_image(beneath);
    // Created after the grab and alive until return, so it spans the whole render.
    hidden_ui_chrome guard(scene);
    QPainter painter(&grab.image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    try {
        render_scene_per_screen(painter, scene, grab);
    } catch (...) {
        painter.end();
        throw;
    }
    // The painter has to let go of the image before the grab is handed to the caller.
    painter.end();
    return grab;
}

QFuture<QString> capture_annotated_screenshot(CanvasScene &scene, SettingsManager &settings,
                                              const std::optional<QString> &file_format, WId beneath)
{
    DesktopGrab grab = grab_annotated_desktop(scene, beneath);
    const auto [format, extension] = _resolve_format(file_format, settings);
    const QString folder = resolve_screenshot_folder(settings);
    const QString stem = QStringLiteral("lumidraw_") + QDateTime::currentDateTime().toString("yyyyMMdd_HHmmss");
    const QString path = _unique_screenshot_path(folder, stem, extension);
    {
        // Must come before the job starts: a fast writer could otherwise remove the name before it
        // was added, and it would stay pending for good. Stems are accurate to the second, so a
        // second request can meet the same name.
        QMutexLocker lock(&pending_mutex());
        pending_names().insert(path);
    }

    // QPromise can only be moved; the shared pointer lets a copyable lambda carry it.
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    save_pool().start([promise, image = std::move(grab.image), path, format] {
        try {
            write_image(image, path, format);
            qCInfo(lc_screenshot, "Screenshot saved to %s", qPrintable(QDir::toNativeSeparators(path)));
            promise->addResult(path);
        } catch (...) {
            // The failure travels through the future and is thrown again where the result is read.
            promise->setException(std::current_exception());
        }
        {
            // Runs after success and failure alike. A saved file now holds its name on disk, and a
            // failed one gives the name back.
            QMutexLocker lock(&pending_mutex());
            pending_names().remove(path);
        }
        // Comes last, so whoever waits on the future finds the name already released.
        promise->finish();
    });
    return future;
}

// Blocks until the picture is written, and throws the writer's exception if saving failed. The
// copied future shares its state with the one passed in.
QString screenshot_path(const QFuture<QString> &saved)
{
    QFuture<QString> future = saved;
    future.waitForFinished();
    return future.result();
}

// Returns once queued and running saves are done. Failures are not reported here; they stay in
// each request's future.
void wait_for_pending_screenshots()
{
    save_pool().waitForDone();
}
