#pragma once
// The toolbar's special buttons and the small painters behind their faces:
// the menu/drag handle, the two group slots with corner badges, the Screen
// slot, and the drawn dot and chevron icons.
#include "config/constants.h"

#include <QIcon>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QToolButton>

#include <optional>
#include <utility>
#include <vector>

class QMenu;

inline constexpr const char *BADGE_BOTTOM_RIGHT = "bottom_right";
inline constexpr const char *BADGE_BOTTOM_LEFT = "bottom_left";
inline constexpr const char *BADGE_TOP_RIGHT = "top_right";
inline constexpr const char *BADGE_TOP_LEFT = "top_left";

// A filled dot centred on a BUTTON_SIZE square canvas.
QIcon _make_dot_icon(const QString &color, int diameter = 18);
// The minimise button's chevron on a BUTTON_SIZE canvas.
QIcon _make_chevron_icon(bool pointing_up);
// The file's image, or a transparent BUTTON_SIZE square (logged) so that
// badges still show on an empty face.
QPixmap _load_icon_pixmap(const QString &path);
// A copy with a dot of a third of the smaller side (at least 5 px) touching
// the two edges of `corner`, drawn in the source's own pixels.
QPixmap _with_badge(const QPixmap &source, const QString &corner = QString::fromLatin1(BADGE_BOTTOM_RIGHT),
                    const QString &color = QString());
QIcon _make_screen_group_icon(const QString &mode, bool click_highlight);
QString _screen_group_tooltip(const QString &mode, bool click_highlight);

// Loads "<name>.png" (and "<name>@2x.png" when present) through
// _load_icon_pixmap, composites the badges on each, and returns the icon.
struct _Badge {
    QString corner;
    QString color;
    bool operator==(const _Badge &) const = default;
};
QIcon _badged_icon(const QString &icon_name, const std::vector<std::pair<QString, _Badge>> &badges);

// The main-menu handle: a click opens the menu beside it, a drag beyond the
// platform's drag distance moves the toolbar and reports the position once.
class _MenuButton final : public QToolButton {
    Q_OBJECT
public:
    explicit _MenuButton(QWidget *parent = nullptr);

    // The menu with its entries connected to this button's signals.
    QMenu *build_menu();

signals:
    void about_requested();
    void open_recordings_folder_requested();
    void open_screenshots_folder_requested();
    void open_settings_folder_requested();
    void save_project_requested();
    void open_project_requested();
    void import_project_requested();
    void export_requested();
    void close_requested();
    void exit_requested();
    // A drag of the window ended with its top-left corner here.
    void drag_finished(int x, int y);
    // Just before the modal menu runs (tests close it from here).
    void menu_about_to_open(QMenu *menu);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::optional<QPoint> _press_pos;
    QPoint _drag_anchor;
    bool _dragging = false;
};

// The Shapes and Tools slots: not checkable; their active look is the
// `groupActive` property, set only once a tool of the group is current.
class _ToolGroupButton final : public QToolButton {
    Q_OBJECT
public:
    _ToolGroupButton(ToolId represented_tool, const QString &tooltip, QWidget *parent = nullptr);

    ToolId represented_tool() const { return _represented_tool; }
    void set_represented_tool(ToolId tool_id, const QString &tooltip);
    bool is_active() const;
    void set_active(bool active);

    void set_fill_indicator(bool enabled);
    void set_timer_indicator(bool enabled);
    void set_teleprompter_indicator(bool enabled);
    void set_recording_indicator(bool enabled);
    const std::vector<std::pair<QString, _Badge>> &badges() const { return _badges; }

private:
    void _set_badge(const QString &key, bool enabled, const char *corner, const char *color);
    void _apply_icon();

    ToolId _represented_tool;
    std::vector<std::pair<QString, _Badge>> _badges;
};

class _ScreenGroupButton final : public QToolButton {
    Q_OBJECT
public:
    explicit _ScreenGroupButton(QWidget *parent = nullptr);

    void set_screen_mode(const QString &mode);
    void set_click_highlight(bool enabled);
    QString screen_mode() const { return _mode; }
    bool click_highlight() const { return _click_highlight; }

private:
    void _apply();

    QString _mode = QString::fromLatin1(SCREEN_MODE_NORMAL);
    bool _click_highlight = false;
};

// Sets the `groupActive` property and re-polishes when it changes.
void _set_group_active(QToolButton *button, bool active);
