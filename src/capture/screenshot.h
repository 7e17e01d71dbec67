#pragma once
// The whole desktop with the annotations burned in, for the Capture Screen
// action and, ten times a second, for the recorder.
//
// The grab comes in physical pixels; the scene and Qt's screen geometry are
// in device-independent pixels, with a ratio of their own on each monitor.
// So the scene is rendered once per monitor, from that monitor's region of
// the scene onto that monitor's physical region of the picture.
//
// A screenshot is grabbed and rendered on the main thread (the scene lives
// there); encoding and writing a 4K PNG takes hundreds of milliseconds, so
// that part runs on a worker thread and the caller hears of the finished
// file through a future.
#include <QFuture>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWindow> // WId

#include <optional>
#include <utility>

class CanvasScene;
class QGraphicsScene;
class QPainter;
class QScreen;
class SettingsManager;

struct DesktopGrab {
    QImage image;               // Format_RGB32, physical pixels, owns its data
    QList<QRect> monitor_rects; // physical desktop coordinates
    QPoint origin;              // physical desktop coordinates of pixel (0, 0)
};

// The whole desktop. With `beneath` (the overlay's window), the picture is
// the desktop as it lies beneath that window and everything stacked above
// it, where the window system can compose it (X11 with a compositing
// manager); elsewhere our windows are kept out by the capture exclusion or,
// failing that, show as they are. Raises ScreenCaptureError.
DesktopGrab grab_desktop_image(WId beneath = 0);

// Paints `scene` onto `painter`, open on `grab.image`, one render per screen.
void render_scene_per_screen(QPainter &painter, QGraphicsScene &scene, const DesktopGrab &grab);

// The desktop with `scene` burned in, its selection chrome and live effects
// hidden: what a screenshot saves and what a recording frame shows. Raises
// ScreenCaptureError.
DesktopGrab grab_annotated_desktop(CanvasScene &scene, WId beneath = 0);

// The "screenshot_folder" setting, else the default folder; created with its
// parents (std::filesystem::filesystem_error when that fails).
QString resolve_screenshot_folder(SettingsManager &settings);

// Grabs and renders now; returns the future path of the written file.
// `file_format` overrides the "screenshot_format" setting. Raises
// ScreenCaptureError when the grab fails, and the folder's
// std::filesystem::filesystem_error; the write's own failure arrives with
// the future (see screenshot_path).
QFuture<QString> capture_annotated_screenshot(CanvasScene &scene, SettingsManager &settings,
                                              const std::optional<QString> &file_format = std::nullopt,
                                              WId beneath = 0);

// The finished future's path; raises its ScreenCaptureError "Failed to save
// screenshot to {path}: {cause}" when the write failed. Waits if need be.
QString screenshot_path(const QFuture<QString> &saved);

// Blocks until every screenshot still being written is on disk.
void wait_for_pending_screenshots();

// Internals, exposed for the tests.
std::optional<QRect> _closest_physical_match(const QRect &dip_geometry, double device_pixel_ratio,
                                             const QList<QRect> &candidates);
std::optional<QRect> _closest_physical_match(const QScreen *screen, const QList<QRect> &candidates);
// (Qt image format name, file extension).
std::pair<QString, QString> _resolve_format(const std::optional<QString> &file_format, SettingsManager &settings);
// `stem` + "." + `extension` in `folder`, or stem_2, stem_3, ... when that
// name exists on disk or belongs to a screenshot still being written.
QString _unique_screenshot_path(const QString &folder, const QString &stem, const QString &extension);
