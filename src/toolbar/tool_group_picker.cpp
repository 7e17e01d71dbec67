/*
 * Builds one clickable row for each tool and one for each switch, and turns clicks into signals. A
 * tool row reports its tool and then closes the popup. A switch row reports only its key; its pill
 * and icon change when set_toggle_enabled is called with the outcome. Three maps sharing that key
 * hold the option, row and pill, so a switch can be redrawn in place.
 */
#include "toolbar/tool_group_picker.h"

#include "toolbar/tool_button.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc_tool_group_picker, "app.toolbar.tool_group_picker")

QString switch_icon(const ToggleOption &option, bool enabled)
{
    return option.icon_name + (enabled ? QStringLiteral("_on") : QStringLiteral("_off"));
}
} // namespace

QString _title_case(const QString &text)
{
    QString result = text;
    // Digits and punctuation end a run as well as underscores: "mp4video" becomes "Mp4Video".
    bool at_run_start = true;
    for (QChar &c : result) {
        if (c.isLetter()) {
            c = at_run_start ? c.toUpper() : c.toLower();
            at_run_start = false;
        } else {
            at_run_start = true;
        }
    }
    return result;
}

ToolGroupPicker::ToolGroupPicker(const std::vector<ToolId> &tools, QWidget *parent,
                                 const std::vector<ToggleOption> &toggles, std::optional<ToolId> active_tool)
    : FlyoutPopup(parent)
{
    setObjectName(QStringLiteral("ToolGroupPicker"));
    for (ToolId tool : tools) {
        QString name = tool_label_text(tool);
        // The suffix counts its leading space, so five characters go: "Pen Tool" becomes "Pen".
        if (name.endsWith(QStringLiteral(" Tool")))
            name.chop(5);
        auto *row = new FlyoutRow(tool_icon_name(tool), name, shortcut_label(tool_shortcut_text(tool)),
                                  _tooltip_for(tool), this);
        if (active_tool && *active_tool == tool)
            row->set_active(true);
        connect(row, &QToolButton::clicked, this, [this, tool] {
            emit tool_picked(tool);
            close();
        });
        _tool_rows[tool] = row;
        add_row(row);
    }
    if (!toggles.empty())
        add_divider();
    for (const ToggleOption &option : toggles) {
        auto *pill = new StatePill(option.enabled, option.on_color);
        const QString name = option.label.isEmpty() ? _title_case(option.icon_name) : option.label;
        auto *row = new FlyoutRow(switch_icon(option, option.enabled), name, pill, option.tooltip, this);
        // The click handler outlives this loop and perhaps the caller's vector, so it captures
        // copies instead of the reference `option`.
        const QString key = option.key;
        const bool keep_open = option.keep_open;
        connect(row, &QToolButton::clicked, this, [this, key, keep_open] {
            if (!keep_open)
                close();
            emit toggle_picked(key);
        });
        _options.insert(key, option);
        _toggle_rows.insert(key, row);
        _toggle_pills.insert(key, pill);
        add_row(row);
    }
}

bool ToolGroupPicker::toggle_enabled(const QString &key) const
{
    // An unknown key yields a null pill and therefore reads as off.
    const StatePill *pill = _toggle_pills.value(key);
    return pill && pill->enabled_state();
}

void ToolGroupPicker::set_toggle_enabled(const QString &key, bool enabled)
{
    StatePill *pill = _toggle_pills.value(key);
    if (!pill) {
        qCWarning(lc_tool_group_picker, "No switch '%s' in this flyout", qPrintable(key));
        return;
    }
    if (pill->enabled_state() == enabled)
        return;
    pill->set_enabled_state(enabled);
    // The stored option supplies the icon name only; its `enabled` field keeps the value from
    // construction.
    _toggle_rows.value(key)->set_icon(switch_icon(_options.value(key), enabled));
}
