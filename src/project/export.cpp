/*
 * Draws the scene one to one into a QImage or a PDF page and stores it under the given path. Both
 * exporters keep a hidden_ui_chrome guard alive while rendering, create the target folder before
 * writing, and report failures as ProjectFileError. The inner blocks end the painting, and for PDF
 * close the writer, before the result is saved or checked.
 */
#include "project/export.h"

#include "drawing/render_guard.h"
#include "overlay/canvas_scene.h"
#include "utils/exceptions.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLoggingCategory>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lc_export, "app.project.export")

namespace {

std::string utf8(const QString &text)
{
    return text.toStdString();
}

void make_folder_of(const QString &path, const char *what)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw ProjectFileError(std::string("Could not export ") + what + " to " + utf8(path)
                               + ": could not create the folder " + utf8(folder));
}

} // namespace

QString export_extension(const QString &format)
{
    return QStringLiteral(".") + format.toLower();
}

QSize _scene_pixel_size(const CanvasScene &scene)
{
    const QRectF rect = scene.sceneRect();
    // With the default rounding mode 2.5 becomes 2 and 3.5 becomes 4; 0.4 becomes 0 and is raised
    // to 1, since an image without pixels could not be painted.
    const auto side = [](double value) { return std::max(1, static_cast<int>(std::nearbyint(value))); };
    return {side(rect.width()), side(rect.height())};
}

QString export_image(CanvasScene &scene, const QString &path, const QString &fmt)
{
    const QString format = fmt.toUpper();
    if (!IMAGE_FORMATS.contains(format))
        throw ProjectFileError("Unsupported image export format: '" + utf8(fmt) + "'");
    const QSize size = _scene_pixel_size(scene);
    QImage image(size, QImage::Format_ARGB32);
    // JPEG stores no alpha channel, so its background has to be opaque from the start.
    image.fill(format == QLatin1String("JPG") ? Qt::white : Qt::transparent);
    {
        // Declared before the painter, so it is destroyed after it and the chrome stays hidden
        // until painting has ended.
        hidden_ui_chrome guard(scene);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area(0, 0, size.width(), size.height());
        scene.render(&painter, area, area);
    }
    make_folder_of(path, "image");
    // The format is passed explicitly, so the path's suffix does not decide the encoding.
    if (!image.save(path, format == QLatin1String("JPG") ? "JPG" : "PNG"))
        throw ProjectFileError("Failed to export image to " + utf8(path));
    qCInfo(lc_export, "Exported %s image to %s.", qPrintable(format), qPrintable(path));
    return path;
}

QString export_pdf(CanvasScene &scene, const QString &path)
{
    const double width = std::max(1.0, scene.sceneRect().width());
    const double height = std::max(1.0, scene.sceneRect().height());
    make_folder_of(path, "PDF");
    {
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 72 dots per inch one device unit is one point, which makes the painter's coordinates
        // match the page size set above. A higher resolution would shrink the drawing into a
        // corner.
        writer.setResolution(72);
        hidden_ui_chrome guard(scene);
        QPainter painter;
        if (!painter.begin(&writer))
            throw ProjectFileError("Failed to export PDF to " + utf8(path));
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area(0, 0, width, height);
        painter.fillRect(area, Qt::white);
        scene.render(&painter, area, area);
        painter.end();
    }
    // render() reports no errors, so an empty or absent file, both of size 0 here, is taken as the
    // sign of a failed export.
    if (QFileInfo(path).size() <= 0)
        throw ProjectFileError("Failed to export PDF to " + utf8(path));
    qCInfo(lc_export, "Exported PDF to %s.", qPrintable(path));
    return path;
}
