#pragma once
// Flyout of a tool group: one row per tool (at most one highlighted) and,
// below a divider, independent on/off switches. A switch click is only
// reported; the owner answers with the real state via set_toggle_enabled.
#include "config/constants.h"
#include "toolbar/flyout_rows.h"

#include <QMap>
#include <QString>

#include <map>
#include <optional>
#include <vector>

struct ToggleOption {
    QString key;
    QString icon_name;
    QString tooltip;
    bool enabled = false;
    QString label;
    QString on_color;      // empty: BADGE_COLOR
    bool keep_open = true; // false: the popup closes before the click is reported
};

// "fill" -> "Fill", "laser_pointer" -> "Laser_Pointer": each run of letters capitalised.
QString _title_case(const QString &text);

class ToolGroupPicker final : public FlyoutPopup {
    Q_OBJECT
public:
    ToolGroupPicker(const std::vector<ToolId> &tools, QWidget *parent = nullptr,
                    const std::vector<ToggleOption> &toggles = {}, std::optional<ToolId> active_tool = std::nullopt);

    bool toggle_enabled(const QString &key) const;
    void set_toggle_enabled(const QString &key, bool enabled);
    bool has_toggle(const QString &key) const { return _toggle_pills.contains(key); }

    // The one testing seam: the rows a user clicks and the pills they read.
    class Testing {
    public:
        const std::map<ToolId, FlyoutRow *> &tool_rows() const { return _picker._tool_rows; }
        const QMap<QString, FlyoutRow *> &toggle_rows() const { return _picker._toggle_rows; }
        const QMap<QString, StatePill *> &toggle_pills() const { return _picker._toggle_pills; }

    private:
        friend class ToolGroupPicker;
        explicit Testing(ToolGroupPicker &picker) : _picker(picker) {}
        ToolGroupPicker &_picker;
    };
    Testing testing() { return Testing(*this); }

signals:
    void tool_picked(ToolId tool);
    void toggle_picked(const QString &key);

private:
    std::map<ToolId, FlyoutRow *> _tool_rows;
    QMap<QString, FlyoutRow *> _toggle_rows;
    QMap<QString, StatePill *> _toggle_pills;
    QMap<QString, ToggleOption> _options;
};
