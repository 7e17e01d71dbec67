#include "toolbar/tool_button.h"

#include "ui/styles.h"
#include "utils/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLoggingCategory>
#include <QPainter>
#include <QPixmap>

#include <utility>

namespace {
Q_LOGGING_CATEGORY(lc_tool_button, "app.toolbar.tool_button")
}

QString icon_file_path(const QString &name)
{
    return QDir(QDir(get_assets_dir()).filePath(QStringLiteral("icons"))).filePath(name + QStringLiteral(".png"));
}

namespace {
QString from_view(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
} // namespace

QString tool_value(ToolId tool) { return from_view(to_string(tool)); }
QString tool_icon_name(ToolId tool) { return from_view(tool_icon(tool)); }
QString tool_label_text(ToolId tool) { return from_view(tool_label(tool)); }
QString tool_shortcut_text(ToolId tool) { return from_view(tool_shortcut_label(tool)); }

QString _tooltip_for(ToolId tool)
{
    const QString shortcut = tool_shortcut_text(tool);
    if (shortcut.isEmpty())
        return tool_label_text(tool);
    return QStringLiteral("%1 (%2)").arg(tool_label_text(tool), shortcut);
}

QIcon _icon_with_dimmed_disabled(const QString &path)
{
    QIcon icon(path); // also picks up "<name>@2x.png" for 200 % screens
    // Style sheets cannot fade an icon, and a white icon's generated disabled
    // look is nearly as bright, so the disabled faces are made here.
    const QFileInfo info(path);
    const QString hidpi = info.dir().filePath(info.completeBaseName() + QStringLiteral("@2x.") + info.suffix());
    for (const auto &[file, ratio] : {std::pair{path, 1.0}, std::pair{hidpi, 2.0}}) {
        QPixmap source;
        if (!QFileInfo::exists(file) || !source.load(file))
            continue;
        // Loading "@2x" gives the pixmap a ratio of 2, and drawn as it is it
        // would fill a quarter of the face.
        source.setDevicePixelRatio(1.0);
        QPixmap dimmed(source.size());
        dimmed.fill(Qt::transparent);
        QPainter painter(&dimmed);
        painter.setOpacity(DISABLED_ICON_OPACITY);
        painter.drawPixmap(0, 0, source);
        painter.end();
        dimmed.setDevicePixelRatio(ratio);
        icon.addPixmap(dimmed, QIcon::Disabled);
    }
    return icon;
}

ToolButton::ToolButton(ToolId tool_id, const QString &tooltip, bool checkable, QWidget *parent)
    : QToolButton(parent), tool_id(tool_id)
{
    setCheckable(checkable);
    setToolTip(tooltip);
    setFixedSize(BUTTON_SIZE, BUTTON_SIZE);
    setIconSize(QSize(BUTTON_ICON_SIZE, BUTTON_ICON_SIZE));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);

    const QString value = tool_icon_name(tool_id);
    const QString path = icon_file_path(value);
    if (QFileInfo::exists(path))
        setIcon(_icon_with_dimmed_disabled(path));
    else
        qCWarning(lc_tool_button, "Missing icon for tool '%s' at %s", qPrintable(value), qPrintable(path));
}
