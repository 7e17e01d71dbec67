#pragma once
// The annotations alone, without the desktop, as a PNG, JPG or one-page PDF
// of the scene's size (one scene unit per pixel, or per point in the PDF).
// Rendered inside hidden_ui_chrome, so no handles or live effects show.
#include <QSize>
#include <QString>
#include <QStringList>

#include <utility>

class CanvasScene;

inline const QStringList IMAGE_FORMATS = {QStringLiteral("PNG"), QStringLiteral("JPG")};
inline const QStringList EXPORT_FORMATS = {QStringLiteral("PNG"), QStringLiteral("JPG"), QStringLiteral("PDF")};
inline constexpr const char *EXPORT_FILE_FILTER = "PNG Image (*.png);;JPG Image (*.jpg);;PDF Document (*.pdf)";
// ".png", ".jpg" or ".pdf" for a format of EXPORT_FORMATS.
QString export_extension(const QString &format);

// `fmt`: "PNG" or "JPG" in any case. Raises ProjectFileError.
QString export_image(CanvasScene &scene, const QString &path, const QString &fmt);
// Vector output. Raises ProjectFileError.
QString export_pdf(CanvasScene &scene, const QString &path);

// The scene rectangle's size rounded (halves to even), at least 1 x 1.
QSize _scene_pixel_size(const CanvasScene &scene);
