#pragma once
// The floating vertical toolbar. It holds the visible state of the tools and
// features and turns every user intent into exactly one signal; it knows
// nothing of the overlay or the settings. Every set_… setter called with the
// value already held does nothing and emits nothing, so a change coming from a
// click, a shortcut or the controller is announced once.
#include "config/constants.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QActionGroup;
class QFrame;
class QMouseEvent;
class QToolButton;
class QVBoxLayout;
class PressReplay;
class ToolButton;
class ToolGroupPicker;
class _MenuButton;
class _ToolGroupButton;
class _ScreenGroupButton;

// What the toolbar shows when it is built; the controller reads it from the
// settings.
struct ToolbarState {
    ToolId tool = DEFAULT_TOOL;
    QString color = QString::fromLatin1(DEFAULT_COLOR);
    int pen_size = DEFAULT_PEN_SIZE;
    bool ink_visible = true;
    bool fill_enabled = DEFAULT_FILL_ENABLED;
    QStringList recent_colors = {};
    bool click_highlight_enabled = DEFAULT_CLICK_HIGHLIGHT_ENABLED;
    bool timer_enabled = false;
    bool teleprompter_enabled = false;
    bool recording_enabled = false;
};

class ToolbarWindow final : public QWidget {
    Q_OBJECT
public:
    explicit ToolbarWindow(const ToolbarState &state = {}, QWidget *parent = nullptr);

    // ---- State (no signal) ------------------------------------------------------
    void set_active_tool(ToolId tool_id);
    void set_recent_colors(const QStringList &colors);
    // The colour or pen size changed elsewhere (a shortcut, a loaded project):
    // the buttons, the minimised bar and an open picker follow it.
    void set_current_color(const QString &color);
    void set_current_pen_size(int size);
    void set_actions_enabled(std::optional<bool> undo = std::nullopt, std::optional<bool> redo = std::nullopt);

    // ---- Switches: one signal per change, none when unchanged ------------------------
    void set_ink_visible(bool visible);
    void toggle_ink_visibility();
    void set_fill_enabled(bool enabled);
    void toggle_fill_enabled();
    void set_timer_enabled(bool enabled);
    void toggle_timer_enabled();
    void set_teleprompter_enabled(bool enabled);
    void toggle_teleprompter_enabled();
    void set_recording_enabled(bool enabled);
    void toggle_recording_enabled();
    void set_click_highlight_enabled(bool enabled);
    void toggle_click_highlight();
    // "whiteboard" or "black": switches to it, or back to "normal" when it is the mode.
    void toggle_screen_mode(const QString &mode);

    QString screen_mode() const { return _screen_mode; }
    bool ink_visible() const;
    bool fill_enabled() const;
    bool click_highlight_enabled() const;
    bool timer_enabled() const;
    bool teleprompter_enabled() const;
    bool recording_enabled() const;
    QString current_color() const { return _current_color; }
    int current_pen_size() const { return _current_pen_size; }
    QStringList recent_colors() const { return _recent_colors; }

    // ---- Sizing and placement ----------------------------------------------------
    void set_minimized(bool minimized);
    void toggle_minimized();
    bool is_minimized() const { return _minimized; }
    // Scales against the first measured (full-size) height, within the floor.
    void fit_to_available_height(int available_height);
    // Fits to the room below the toolbar's top on its screen, then moves it up if needed.
    void ensure_fits_on_screen();
    // Global rectangles that toasts are placed beside.
    QRect screenshot_toast_target() const;
    QRect presentation_toast_target() const;

    // The one testing seam: the toolbar's parts, for tests that click or
    // read them as a user would see them.
    class Testing {
    public:
        ToolButton *button(ToolId tool) const { return _bar._button(tool); }
        _ToolGroupButton *shapes_slot() const { return _bar._shapes_slot; }
        _ToolGroupButton *tools_slot() const { return _bar._tools_slot; }
        _ScreenGroupButton *screen_slot() const { return _bar._screen_slot; }
        _MenuButton *menu_button() const { return _bar._menu_button; }
        QToolButton *minimize_button() const { return _bar._minimize_button; }
        QToolButton *eye_button() const { return _bar._eye_button; }
        QToolButton *color_button() const { return _bar._color_button; }
        QToolButton *size_button() const { return _bar._size_button; }
        // Shown only while minimised: the current tool and colour.
        QToolButton *minimized_tool_button() const { return _bar._minimized_tool_button; }
        QToolButton *minimized_color_button() const { return _bar._minimized_color_button; }
        QFrame *frame() const { return _bar._frame; }
        QVBoxLayout *content_layout() const { return _bar._content_layout; }
        const std::vector<QWidget *> &collapsible_widgets() const { return _bar._collapsible_widgets; }
        std::optional<int> natural_height() const { return _bar._natural_height; }
        // The popup opened last (a flyout or picker); it stays alive after
        // closing until the next one opens.
        QWidget *last_popup() const { return _bar._popup; }
        void apply_scale(double scale) const { _bar._apply_scale(scale); }

    private:
        friend class ToolbarWindow;
        explicit Testing(ToolbarWindow &bar) : _bar(bar) {}
        ToolbarWindow &_bar;
    };
    Testing testing() { return Testing(*this); }

    // The slot clicks, as a user would make them.
    void open_shapes_flyout();
    void open_tools_flyout();
    void open_screen_flyout();
    void open_color_picker();
    void open_size_picker();

signals:
    void tool_selected(ToolId tool);
    // A committed colour choice; color_previewed is a live edit in the
    // picker, which recolours the pen without entering the recent colours.
    void color_selected(const QString &color);
    void color_previewed(const QString &color);
    void pen_size_selected(int size);
    void undo_requested();
    void redo_requested();
    void clear_requested();
    void screenshot_requested();
    void position_changed(int x, int y);
    void menu_about_requested();
    void menu_open_settings_folder_requested();
    void menu_open_recordings_folder_requested();
    void menu_open_screenshots_folder_requested();
    void menu_save_project_requested();
    void menu_open_project_requested();
    void menu_import_project_requested();
    void menu_export_requested();
    void menu_close_requested();
    void menu_exit_requested();
    void ink_visibility_toggled(bool visible);
    void fill_toggled(bool enabled);
    void screen_mode_changed(const QString &mode);
    void click_highlight_toggled(bool enabled);
    void timer_toggled(bool enabled);
    void teleprompter_toggled(bool enabled);
    void recording_toggled(bool enabled);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ToolButton *_button(ToolId tool) const;
    void _apply_scale(double scale);
    int _natural_shown_height();
    void _show_popup_near(QWidget *popup, QWidget *anchor);
    // A checkable action per switch: its toggled signal (sent only on a
    // change) shows the new state and emits `signal`. `key` names it in the
    // flyouts.
    QAction *_make_switch(const char *key, bool initial, void (ToolbarWindow::*signal)(bool),
                          std::function<void(bool)> show);
    QAction *_switch_for_key(const QString &key) const;
    void _on_flyout_toggle(ToolGroupPicker *picker, const QString &key);
    void _build_tool_choice();
    void _show_tool_checked(ToolId tool, bool checked);
    _ToolGroupButton *_slot_of(ToolId tool) const;
    void _build_slots(ToolId initial_tool);
    QFrame *_add_divider();
    void _add_collapsible(QWidget *widget);
    void _pick_from_flyout(ToolId tool);
    std::optional<ToolId> _group_active_tool(const _ToolGroupButton *slot) const;
    void _refresh_eye(bool visible);
    void _refresh_minimize_button();
    void _fix_height();
    void _take_popup(QWidget *popup);
    void _close_popup_and_replay(const QMouseEvent &press);
    void _push_switch_to_popup(const QString &key, bool enabled);
    void _apply_color(const QString &color);
    void _apply_pen_size(int size);
    void _build_minimized_status();
    void _show_current_tool(ToolId tool);

    std::map<ToolId, ToolButton *> _buttons;
    // The current tool: one checkable action per drawing tool, exclusive.
    QActionGroup *_tool_choice = nullptr;
    std::map<ToolId, QAction *> _tool_actions;
    QAction *_ink_switch = nullptr;
    QAction *_fill_switch = nullptr;
    QAction *_click_highlight_switch = nullptr;
    QAction *_timer_switch = nullptr;
    QAction *_teleprompter_switch = nullptr;
    QAction *_recording_switch = nullptr;
    std::vector<QAction *> _switches;
    QString _current_color;
    int _current_pen_size;
    QStringList _recent_colors;
    QString _screen_mode = QString::fromLatin1(SCREEN_MODE_NORMAL);
    bool _minimized = false;
    std::optional<int> _natural_height;
    std::optional<int> _natural_minimized_height;
    double _scale = 1.0;
    std::vector<QWidget *> _collapsible_widgets;

    QVBoxLayout *_outer_layout = nullptr;
    QFrame *_frame = nullptr;
    QVBoxLayout *_content_layout = nullptr;
    _MenuButton *_menu_button = nullptr;
    QToolButton *_minimize_button = nullptr;
    QToolButton *_eye_button = nullptr;
    _ScreenGroupButton *_screen_slot = nullptr;
    _ToolGroupButton *_shapes_slot = nullptr;
    _ToolGroupButton *_tools_slot = nullptr;
    QToolButton *_color_button = nullptr;
    QToolButton *_size_button = nullptr;
    QToolButton *_minimized_tool_button = nullptr;
    QToolButton *_minimized_color_button = nullptr;
    QPointer<QWidget> _popup;
    QPointer<QWidget> _popup_anchor;
    PressReplay *_press_replay = nullptr;
};
