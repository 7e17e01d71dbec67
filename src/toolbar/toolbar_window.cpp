#include "toolbar/toolbar_window.h"

#include "toolbar/color_picker.h"
#include "toolbar/screen_mode_picker.h"
#include "toolbar/size_picker.h"
#include "toolbar/tool_button.h"
#include "toolbar/tool_group_picker.h"
#include "toolbar/toolbar_buttons.h"
#include "ui/styles.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLoggingCategory>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lc_toolbar_window, "app.toolbar.toolbar_window")

template <std::size_t N>
std::vector<ToolId> as_vector(const std::array<ToolId, N> &group)
{
    return {group.begin(), group.end()};
}

QToolButton *plain_button(QWidget *parent, const QString &tooltip, int icon_side)
{
    auto *button = new QToolButton(parent);
    button->setFixedSize(BUTTON_SIZE, BUTTON_SIZE);
    button->setIconSize(QSize(icon_side, icon_side));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(tooltip);
    return button;
}

QString ink_tooltip(bool visible)
{
    return QStringLiteral("%1 (%2)")
        .arg(visible ? QStringLiteral("Hide Ink") : QStringLiteral("Show Ink"), QLatin1String(INK_VISIBILITY_SHORTCUT));
}

} // namespace

ToolbarWindow::ToolbarWindow(ToolId initial_tool, const QString &initial_color, int initial_pen_size,
                             bool initial_ink_visible, bool initial_fill_enabled,
                             const QStringList &initial_recent_colors, bool initial_click_highlight_enabled,
                             bool initial_timer_enabled, bool initial_teleprompter_enabled,
                             bool initial_recording_enabled, QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      _current_color(initial_color),
      _current_pen_size(initial_pen_size),
      _recent_colors(initial_recent_colors),
      _ink_visible(initial_ink_visible),
      _fill_enabled(initial_fill_enabled),
      _click_highlight_enabled(initial_click_highlight_enabled),
      _timer_enabled(initial_timer_enabled),
      _teleprompter_enabled(initial_teleprompter_enabled),
      _recording_enabled(initial_recording_enabled)
{
    setWindowTitle(QStringLiteral("Lumidraw Toolbar"));
    // The window itself takes the focus when activated, so the single-key
    // shortcuts reach it although none of its buttons takes focus.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);

    _outer_layout = new QVBoxLayout(this);
    _outer_layout->setContentsMargins(8, 8, 8, 8);
    _frame = new QFrame(this);
    _frame->setObjectName(QStringLiteral("ToolbarFrame"));
    _frame->setStyleSheet(TOOLBAR_QSS);
    _outer_layout->addWidget(_frame);
    _content_layout = new QVBoxLayout(_frame);
    _content_layout->setContentsMargins(6, 10, 6, 10);
    _content_layout->setSpacing(4);

    _build_slots(initial_tool);

    _refresh_eye();
    _apply_color(_current_color);
    _apply_pen_size(_current_pen_size);
    _shapes_slot->set_fill_indicator(_fill_enabled);
    _tools_slot->set_timer_indicator(_timer_enabled);
    _tools_slot->set_teleprompter_indicator(_teleprompter_enabled);
    _tools_slot->set_recording_indicator(_recording_enabled);
    _screen_slot->set_click_highlight(_click_highlight_enabled);
    set_active_tool(initial_tool);
    _fix_height();
}

void ToolbarWindow::_build_slots(ToolId initial_tool)
{
    _menu_button = new _MenuButton(this);
    _menu_button->setParent(_frame);
    _content_layout->addWidget(_menu_button, 0, Qt::AlignHCenter);
    _menu_button->installEventFilter(this);

    _minimize_button = plain_button(_frame, QString(), BUTTON_ICON_SIZE);
    _content_layout->addWidget(_minimize_button, 0, Qt::AlignHCenter);
    _minimize_button->installEventFilter(this);
    connect(_minimize_button, &QToolButton::clicked, this, &ToolbarWindow::toggle_minimized);
    _refresh_minimize_button();

    _add_divider();
    _eye_button = plain_button(_frame, ink_tooltip(_ink_visible), BUTTON_ICON_SIZE);
    _add_collapsible(_eye_button);
    connect(_eye_button, &QToolButton::clicked, this, &ToolbarWindow::toggle_ink_visibility);

    _screen_slot = new _ScreenGroupButton(_frame);
    _add_collapsible(_screen_slot);
    connect(_screen_slot, &QToolButton::clicked, this, &ToolbarWindow::open_screen_flyout);
    _add_divider();

    _tool_group = new QButtonGroup(this);
    _tool_group->setExclusive(true);
    for (ToolId tool : DRAWING_TOOLS) {
        if (tool_has(tool, TOOL_SHAPE)) {
            if (_shapes_slot)
                continue;
            const ToolId shown = tool_has(initial_tool, TOOL_SHAPE) ? initial_tool : DEFAULT_SHAPE_TOOL;
            _shapes_slot = new _ToolGroupButton(shown, _tooltip_for(shown), _frame);
            _add_collapsible(_shapes_slot);
            connect(_shapes_slot, &QToolButton::clicked, this, &ToolbarWindow::open_shapes_flyout);
            _tool_groups.emplace_back(as_vector(SHAPE_TOOLS), _shapes_slot);
            continue;
        }
        if (tool_has(tool, TOOL_PRESENTATION)) {
            if (_tools_slot)
                continue;
            const ToolId shown = tool_has(initial_tool, TOOL_PRESENTATION) ? initial_tool : DEFAULT_PRESENTATION_TOOL;
            _tools_slot = new _ToolGroupButton(shown, _tooltip_for(shown), _frame);
            _add_collapsible(_tools_slot);
            connect(_tools_slot, &QToolButton::clicked, this, &ToolbarWindow::open_tools_flyout);
            _tool_groups.emplace_back(as_vector(PRESENTATION_TOOLS), _tools_slot);
            continue;
        }
        auto *button = new ToolButton(tool, _tooltip_for(tool), true, _frame);
        _buttons[tool] = button;
        _tool_group->addButton(button);
        _add_collapsible(button);
        connect(button, &QToolButton::clicked, this, [this, button] { _on_tool_button_clicked(button); });
    }

    _add_divider();
    auto action = [this](ToolId tool, void (ToolbarWindow::*signal)(), bool enabled) {
        auto *button = new ToolButton(tool, _tooltip_for(tool), false, _frame);
        button->setEnabled(enabled);
        _buttons[tool] = button;
        _add_collapsible(button);
        connect(button, &QToolButton::clicked, this, signal);
    };
    action(ToolId::UNDO, &ToolbarWindow::undo_requested, false);
    action(ToolId::REDO, &ToolbarWindow::redo_requested, false);
    action(ToolId::CLEAR, &ToolbarWindow::clear_requested, true);
    _add_divider();
    action(ToolId::SCREENSHOT, &ToolbarWindow::screenshot_requested, true);
    _add_divider();

    _color_button = plain_button(_frame, QStringLiteral("Color"), BUTTON_SIZE);
    _add_collapsible(_color_button);
    connect(_color_button, &QToolButton::clicked, this, &ToolbarWindow::open_color_picker);
    _size_button = plain_button(_frame, QStringLiteral("Pen size"), BUTTON_SIZE);
    _add_collapsible(_size_button);
    connect(_size_button, &QToolButton::clicked, this, &ToolbarWindow::open_size_picker);
}

QFrame *ToolbarWindow::_add_divider()
{
    auto *divider = new QFrame(_frame);
    divider->setObjectName(QStringLiteral("Divider"));
    divider->setFrameShape(QFrame::HLine);
    // The toolbar's style sheet paints the 1-px line; without a border of its
    // own the frame would add its sunken line around it (3 px in all).
    divider->setStyleSheet(QStringLiteral("border: none;"));
    _add_collapsible(divider);
    return divider;
}

void ToolbarWindow::_add_collapsible(QWidget *widget)
{
    if (qobject_cast<QToolButton *>(widget))
        _content_layout->addWidget(widget, 0, Qt::AlignHCenter);
    else
        _content_layout->addWidget(widget);
    widget->installEventFilter(this);
    _collapsible_widgets.push_back(widget);
}

ToolButton *ToolbarWindow::button(ToolId tool) const
{
    const auto it = _buttons.find(tool);
    return it == _buttons.end() ? nullptr : it->second;
}

// ---- Tools ---------------------------------------------------------------------------

void ToolbarWindow::_on_tool_button_clicked(ToolButton *button)
{
    _deactivate_slots_without(button->tool_id);
    emit tool_selected(button->tool_id);
}

void ToolbarWindow::_deactivate_slots_without(ToolId tool)
{
    for (auto &[tools, slot] : _tool_groups)
        if (std::find(tools.begin(), tools.end(), tool) == tools.end())
            slot->set_active(false);
}

void ToolbarWindow::set_active_tool(ToolId tool_id)
{
    for (auto &[tools, slot] : _tool_groups) {
        if (std::find(tools.begin(), tools.end(), tool_id) == tools.end())
            continue;
        slot->set_represented_tool(tool_id, _tooltip_for(tool_id));
        slot->set_active(true);
        for (auto &[other_tools, other_slot] : _tool_groups)
            if (other_slot != slot)
                other_slot->set_active(false);
        // An exclusive group refuses to uncheck its checked button.
        if (QAbstractButton *checked = _tool_group->checkedButton()) {
            _tool_group->setExclusive(false);
            checked->setChecked(false);
            _tool_group->setExclusive(true);
        }
        qCDebug(lc_toolbar_window, "Active tool '%s' (group slot)", qPrintable(tool_value(tool_id)));
        return;
    }
    for (auto &[tools, slot] : _tool_groups)
        slot->set_active(false);
    ToolButton *own = button(tool_id);
    if (own && own->isCheckable() && !own->isChecked())
        own->setChecked(true);
    qCDebug(lc_toolbar_window, "Active tool '%s'", qPrintable(tool_value(tool_id)));
}

void ToolbarWindow::_pick_from_flyout(ToolId tool)
{
    set_active_tool(tool);
    _deactivate_slots_without(tool);
    emit tool_selected(tool);
}

std::optional<ToolId> ToolbarWindow::_group_active_tool(const _ToolGroupButton *slot) const
{
    if (slot->is_active())
        return slot->represented_tool();
    return std::nullopt;
}

void ToolbarWindow::set_recent_colors(const QStringList &colors)
{
    _recent_colors = colors;
}

void ToolbarWindow::set_actions_enabled(std::optional<bool> undo, std::optional<bool> redo)
{
    if (undo)
        _buttons.at(ToolId::UNDO)->setEnabled(*undo);
    if (redo)
        _buttons.at(ToolId::REDO)->setEnabled(*redo);
}

// ---- Switches --------------------------------------------------------------------------

void ToolbarWindow::set_ink_visible(bool visible)
{
    if (visible == _ink_visible)
        return;
    _ink_visible = visible;
    _refresh_eye();
    emit ink_visibility_toggled(visible);
}

void ToolbarWindow::toggle_ink_visibility() { set_ink_visible(!_ink_visible); }

void ToolbarWindow::_refresh_eye()
{
    const QString path = icon_file_path(_ink_visible ? QStringLiteral("eye_open") : QStringLiteral("eye_closed"));
    if (QFileInfo::exists(path))
        _eye_button->setIcon(QIcon(path));
    _eye_button->setToolTip(ink_tooltip(_ink_visible));
}

void ToolbarWindow::set_fill_enabled(bool enabled)
{
    if (enabled == _fill_enabled)
        return;
    _fill_enabled = enabled;
    _shapes_slot->set_fill_indicator(enabled);
    _push_switch_to_popup(QStringLiteral("fill"), enabled);
    emit fill_toggled(enabled);
}

void ToolbarWindow::toggle_fill_enabled() { set_fill_enabled(!_fill_enabled); }

void ToolbarWindow::set_timer_enabled(bool enabled)
{
    if (enabled == _timer_enabled)
        return;
    _timer_enabled = enabled;
    _tools_slot->set_timer_indicator(enabled);
    _push_switch_to_popup(QStringLiteral("timer"), enabled);
    emit timer_toggled(enabled);
}

void ToolbarWindow::toggle_timer_enabled() { set_timer_enabled(!_timer_enabled); }

void ToolbarWindow::set_teleprompter_enabled(bool enabled)
{
    if (enabled == _teleprompter_enabled)
        return;
    _teleprompter_enabled = enabled;
    _tools_slot->set_teleprompter_indicator(enabled);
    _push_switch_to_popup(QStringLiteral("teleprompter"), enabled);
    emit teleprompter_toggled(enabled);
}

void ToolbarWindow::toggle_teleprompter_enabled() { set_teleprompter_enabled(!_teleprompter_enabled); }

void ToolbarWindow::set_recording_enabled(bool enabled)
{
    if (enabled == _recording_enabled)
        return;
    _recording_enabled = enabled;
    _tools_slot->set_recording_indicator(enabled);
    _push_switch_to_popup(QStringLiteral("recording"), enabled);
    emit recording_toggled(enabled);
}

void ToolbarWindow::toggle_recording_enabled() { set_recording_enabled(!_recording_enabled); }

void ToolbarWindow::set_click_highlight_enabled(bool enabled)
{
    if (enabled == _click_highlight_enabled)
        return;
    _click_highlight_enabled = enabled;
    _screen_slot->set_click_highlight(enabled);
    if (auto *picker = qobject_cast<ScreenModeGroupPicker *>(_popup.data()))
        picker->set_click_highlight_enabled(enabled);
    emit click_highlight_toggled(enabled);
}

void ToolbarWindow::toggle_click_highlight() { set_click_highlight_enabled(!_click_highlight_enabled); }

void ToolbarWindow::toggle_screen_mode(const QString &mode)
{
    if (mode != QLatin1String(SCREEN_MODE_WHITEBOARD) && mode != QLatin1String(SCREEN_MODE_BLACK) &&
        mode != QLatin1String(SCREEN_MODE_NORMAL)) {
        qCWarning(lc_toolbar_window, "Ignoring unknown screen mode '%s'", qPrintable(mode));
        return;
    }
    const QString next = mode == _screen_mode ? QString::fromLatin1(SCREEN_MODE_NORMAL) : mode;
    if (next == _screen_mode)
        return;
    _screen_mode = next;
    _screen_slot->set_screen_mode(next);
    qCDebug(lc_toolbar_window, "Screen mode '%s'", qPrintable(next));
    emit screen_mode_changed(next);
}

void ToolbarWindow::_push_switch_to_popup(const QString &key, bool enabled)
{
    // A flyout left open shows a change made elsewhere (shortcut, controller) too.
    auto *picker = qobject_cast<ToolGroupPicker *>(_popup.data());
    if (picker && picker->has_toggle(key))
        picker->set_toggle_enabled(key, enabled);
}

// ---- Flyouts and pickers ----------------------------------------------------------------

void ToolbarWindow::_take_popup(QWidget *popup)
{
    // The previous popup lived on after closing so that a late read-back could reach it.
    if (_popup && _popup != popup) {
        _popup->close();
        _popup->deleteLater();
    }
    _popup = popup;
}

void ToolbarWindow::open_shapes_flyout()
{
    ToggleOption fill;
    fill.key = QStringLiteral("fill");
    fill.icon_name = QStringLiteral("fill");
    fill.tooltip = QStringLiteral("Fill Shapes — click to turn on/off");
    fill.enabled = _fill_enabled;
    fill.label = QStringLiteral("Fill");
    fill.on_color = QString::fromLatin1(BADGE_COLOR);
    auto *picker = new ToolGroupPicker(as_vector(SHAPE_TOOLS), this, {fill}, _group_active_tool(_shapes_slot));
    connect(picker, &ToolGroupPicker::tool_picked, this, &ToolbarWindow::_pick_from_flyout);
    connect(picker, &ToolGroupPicker::toggle_picked, this, [this, picker](const QString &key) {
        if (key == QLatin1String("fill")) {
            toggle_fill_enabled();
            picker->set_toggle_enabled(key, _fill_enabled);
        }
    });
    _take_popup(picker);
    _show_popup_near(picker, _shapes_slot);
}

void ToolbarWindow::open_tools_flyout()
{
    auto option = [](const char *key, const QString &tooltip, bool enabled, const QString &label,
                     const char *on_color, bool keep_open) {
        ToggleOption result;
        result.key = QString::fromLatin1(key);
        result.icon_name = QString::fromLatin1(key);
        result.tooltip = tooltip;
        result.enabled = enabled;
        result.label = label;
        result.on_color = QString::fromLatin1(on_color);
        result.keep_open = keep_open;
        return result;
    };
    const std::vector<ToggleOption> switches = {
        option("timer", QStringLiteral("Timer (%1) — click to turn on/off").arg(QLatin1String(TIMER_SHORTCUT)),
               _timer_enabled, QStringLiteral("Timer"), TIMER_BADGE_COLOR, true),
        option("teleprompter",
               QStringLiteral("Teleprompter (%1) — click to turn on/off").arg(QLatin1String(TELEPROMPTER_SHORTCUT)),
               _teleprompter_enabled, QStringLiteral("Teleprompter"), BADGE_COLOR, true),
        // Closes before it acts, so the flyout is not in the recording's first frames.
        option("recording", QStringLiteral("Record (%1) — click to start/stop").arg(QLatin1String(RECORDING_SHORTCUT)),
               _recording_enabled, QStringLiteral("Record"), RECORDING_BADGE_COLOR, false),
    };
    auto *picker = new ToolGroupPicker(as_vector(PRESENTATION_TOOLS), this, switches, _group_active_tool(_tools_slot));
    connect(picker, &ToolGroupPicker::tool_picked, this, &ToolbarWindow::_pick_from_flyout);
    connect(picker, &ToolGroupPicker::toggle_picked, this, [this, picker](const QString &key) {
        bool state = false;
        if (key == QLatin1String("timer")) {
            toggle_timer_enabled();
            state = _timer_enabled;
        } else if (key == QLatin1String("teleprompter")) {
            toggle_teleprompter_enabled();
            state = _teleprompter_enabled;
        } else if (key == QLatin1String("recording")) {
            toggle_recording_enabled();
            state = _recording_enabled;
        } else {
            return;
        }
        picker->set_toggle_enabled(key, state);
    });
    _take_popup(picker);
    _show_popup_near(picker, _tools_slot);
}

void ToolbarWindow::open_screen_flyout()
{
    auto *picker = new ScreenModeGroupPicker(_click_highlight_enabled, this, _screen_mode);
    connect(picker, &ScreenModeGroupPicker::screen_mode_picked, this, &ToolbarWindow::toggle_screen_mode);
    connect(picker, &ScreenModeGroupPicker::click_highlight_toggled, this, [this, picker] {
        toggle_click_highlight();
        picker->set_click_highlight_enabled(_click_highlight_enabled);
    });
    _take_popup(picker);
    _show_popup_near(picker, _screen_slot);
}

void ToolbarWindow::open_color_picker()
{
    auto *picker = new ColorPicker(_current_color, _recent_colors, this);
    connect(picker, &ColorPicker::color_selected, this, [this](const QString &color) {
        _apply_color(color);
        emit color_selected(color);
    });
    _take_popup(picker);
    _show_popup_near(picker, _color_button);
}

void ToolbarWindow::open_size_picker()
{
    auto *picker = new SizePicker(this);
    connect(picker, &SizePicker::size_selected, this, [this](int size) {
        _apply_pen_size(size);
        emit pen_size_selected(size);
    });
    _take_popup(picker);
    _show_popup_near(picker, _size_button);
}

void ToolbarWindow::_apply_color(const QString &color)
{
    _current_color = color;
    _color_button->setIcon(_make_dot_icon(color, 18));
}

void ToolbarWindow::_apply_pen_size(int size)
{
    _current_pen_size = size;
    _size_button->setIcon(_make_dot_icon(QString::fromLatin1(ICON_COLOR), std::max(6, size)));
}

// ---- Tooltips beside the toolbar -----------------------------------------------------------

bool ToolbarWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && !widget->toolTip().isEmpty()) {
            // Beside the toolbar: at the cursor the re-raised toolbar would cover it.
            QToolTip::showText(widget->mapToGlobal(QPoint(widget->width() + 6, 0)), widget->toolTip(), widget);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
