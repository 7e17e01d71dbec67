#pragma once
// The square toolbar button bound to one tool; its face is the icon file
// named after the tool ("pen.png"), or blank when that file is missing.
#include "config/constants.h"

#include <QIcon>
#include <QString>
#include <QToolButton>

class ToolButton final : public QToolButton {
    Q_OBJECT
public:
    ToolButton(ToolId tool_id, const QString &tooltip, bool checkable, QWidget *parent = nullptr);

    const ToolId tool_id;
};

// The icon of `path` (and its @2x file) with disabled faces at DISABLED_ICON_OPACITY.
QIcon _icon_with_dimmed_disabled(const QString &path);

// Full path of "<name>.png" in the assets' icons folder.
QString icon_file_path(const QString &name);

// The tool id's string value, label and shortcut label as QStrings.
QString tool_value(ToolId tool);
// The icon file name of the tool (without ".png").
QString tool_icon_name(ToolId tool);
QString tool_label_text(ToolId tool);
QString tool_shortcut_text(ToolId tool);

// "<label> (<shortcut>)", or the label alone when the tool has no shortcut.
QString _tooltip_for(ToolId tool);
