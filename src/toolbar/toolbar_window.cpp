/*
 * Assembles the toolbar and keeps its buttons, its state and the open popup in agreement. On/off
 * states live in checkable actions and the current tool in an exclusive action group; their
 * toggled signals redraw the buttons, so clicks, flyouts and outside callers share one path.
 * Colour and pen size are plain fields drawn by their _apply methods. One popup is tracked at a
 * time: an open_ method creates it, _take_popup replaces the previous one and _show_popup_near
 * places it. The event filter handles outside clicks, Escape and tooltips. Construction order
 * matters, because switches and tools draw on buttons that must already exist.
 */
#include "toolbar/toolbar_window.h"

#include "toolbar/color_picker.h"
#include "toolbar/press_replay.h"
#include "toolbar/screen_mode_picker.h"
#include "toolbar/size_picker.h"
#include "toolbar/tool_button.h"
#include "toolbar/tool_group_picker.h"
#include "toolbar/toolbar_buttons.h"
#include "ui/styles.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLoggingCategory>
#include <QFontMetrics>
#include <QScreen>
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
    // The text names what a click will do, not the present state: visible ink gives "Hide Ink".
    return QStringLiteral("%1 (%2)")
        .arg(visible ? QStringLiteral("Hide Ink") : QStringLiteral("Show Ink"), QLatin1String(INK_VISIBILITY_SHORTCUT));
}

} // namespace

ToolbarWindow::ToolbarWindow(const ToolbarState &state, QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      _current_color(state.color),
      _current_pen_size(state.pen_size),
      _recent_colors(state.recent_colors),
      _press_replay(new PressReplay(this))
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

    // Needs the frame and its layout, and has to precede the switches: _make_switch draws the
    // initial state at once, for example on _shapes_slot, which is created here.
    _build_slots(state.tool);

    _ink_switch = _make_switch("ink", state.ink_visible, &ToolbarWindow::ink_visibility_toggled,
                               [this](bool on) { _refresh_eye(on); });
    _fill_switch = _make_switch("fill", state.fill_enabled, &ToolbarWindow::fill_toggled,
                                [this](bool on) { _shapes_slot->set_fill_indicator(on); });
    _timer_switch = _make_switch("timer", state.timer_enabled, &ToolbarWindow::timer_toggled,
                                 [this](bool on) { _tools_slot->set_timer_indicator(on); });
    _teleprompter_switch =
        _make_switch("teleprompter", state.teleprompter_enabled, &ToolbarWindow::teleprompter_toggled,
                     [this](bool on) { _tools_slot->set_teleprompter_indicator(on); });
    _recording_switch = _make_switch("recording", state.recording_enabled, &ToolbarWindow::recording_toggled,
                                     [this](bool on) { _tools_slot->set_recording_indicator(on); });
    _click_highlight_switch =
        _make_switch("click_highlight", state.click_highlight_enabled, &ToolbarWindow::click_highlight_toggled,
                     [this](bool on) {
                         // This switch is shown in two places. The screen flyout is not a
                         // ToolGroupPicker, so _push_switch_to_popup does not reach it and it is
                         // updated here.
                         _screen_slot->set_click_highlight(on);
                         if (auto *picker = qobject_cast<ScreenModeGroupPicker *>(_popup.data()))
                             picker->set_click_highlight_enabled(on);
                     });

    // The fields already hold these values, so the public setters would return early and leave the
    // buttons without icons; the _apply methods draw unconditionally.
    _apply_color(_current_color);
    _apply_pen_size(_current_pen_size);
    set_active_tool(state.tool);
    // Comes last because it fixes the window to the layout's size hint, which depends on all the
    // widgets added above.
    _fix_height();
}

QAction *ToolbarWindow::_make_switch(const char *key, bool initial, void (ToolbarWindow::*signal)(bool),
                                     std::function<void(bool)> show)
{
    auto *action = new QAction(this);
    // The object name serves as the switch's key: _switch_for_key searches by it, and flyouts use
    // the same string for their rows.
    action->setObjectName(QString::fromLatin1(key));
    action->setCheckable(true);
    // Checked before the connection is made, so the initial state is drawn by the direct call to
    // `show` and reported to nobody.
    action->setChecked(initial);
    show(initial);
    // toggled fires only on a real change. The toolbar's own face comes first, then an open
    // flyout, then the public signal, so a listener finds both already showing the new state.
    connect(action, &QAction::toggled, this, [this, action, signal, show = std::move(show)](bool on) {
        show(on);
        _push_switch_to_popup(action->objectName(), on);
        emit(this->*signal)(on);
    });
    _switches.push_back(action);
    return action;
}

QAction *ToolbarWindow::_switch_for_key(const QString &key) const
{
    // Returns null for a key without a switch; _on_flyout_toggle relies on that to ignore it.
    for (QAction *action : _switches)
        if (action->objectName() == key)
            return action;
    return nullptr;
}

void ToolbarWindow::_build_slots(ToolId initial_tool)
{
    _menu_button = new _MenuButton(_frame);
    // Each menu signal is forwarded unchanged to a toolbar signal, so the owner connects to the
    // toolbar alone. A new menu entry needs a pair here as well as its entry in build_menu.
    const std::pair<void (_MenuButton::*)(), void (ToolbarWindow::*)()> menu_signals[] = {
        {&_MenuButton::about_requested, &ToolbarWindow::menu_about_requested},
        {&_MenuButton::open_recordings_folder_requested, &ToolbarWindow::menu_open_recordings_folder_requested},
        {&_MenuButton::open_screenshots_folder_requested, &ToolbarWindow::menu_open_screenshots_folder_requested},
        {&_MenuButton::open_settings_folder_requested, &ToolbarWindow::menu_open_settings_folder_requested},
        {&_MenuButton::save_project_requested, &ToolbarWindow::menu_save_project_requested},
        {&_MenuButton::open_project_requested, &ToolbarWindow::menu_open_project_requested},
        {&_MenuButton::import_project_requested, &ToolbarWindow::menu_import_project_requested},
        {&_MenuButton::export_requested, &ToolbarWindow::menu_export_requested},
        {&_MenuButton::close_requested, &ToolbarWindow::menu_close_requested},
        {&_MenuButton::exit_requested, &ToolbarWindow::menu_exit_requested},
    };
    for (const auto &[from, to] : menu_signals)
        connect(_menu_button, from, this, to);
    connect(_menu_button, &_MenuButton::drag_finished, this, &ToolbarWindow::position_changed);
    _content_layout->addWidget(_menu_button, 0, Qt::AlignHCenter);
    // This button and the minimise button stay visible when minimised, so they bypass
    // _add_collapsible and need the tooltip filter installed by hand.
    _menu_button->installEventFilter(this);

    _minimize_button = plain_button(_frame, QString(), BUTTON_ICON_SIZE);
    _content_layout->addWidget(_minimize_button, 0, Qt::AlignHCenter);
    _minimize_button->installEventFilter(this);
    connect(_minimize_button, &QToolButton::clicked, this, &ToolbarWindow::toggle_minimized);
    _refresh_minimize_button();
    // Adds the status buttons at this point in the layout so that they sit directly below the
    // minimise button, the place they take when the rest is hidden.
    _build_minimized_status();

    _add_divider();
    _eye_button = plain_button(_frame, QString(), BUTTON_ICON_SIZE);
    _add_collapsible(_eye_button);
    connect(_eye_button, &QToolButton::clicked, this, &ToolbarWindow::toggle_ink_visibility);

    _screen_slot = new _ScreenGroupButton(_frame);
    _add_collapsible(_screen_slot);
    connect(_screen_slot, &QToolButton::clicked, this, &ToolbarWindow::open_screen_flyout);
    _add_divider();

    struct GroupSlot {
        unsigned flag;
        ToolId fallback;
        // Names the member that receives the created button, so one loop can fill both slots.
        _ToolGroupButton *ToolbarWindow::*slot;
        void (ToolbarWindow::*open)();
    };
    const GroupSlot group_slots[] = {
        {TOOL_SHAPE, DEFAULT_SHAPE_TOOL, &ToolbarWindow::_shapes_slot, &ToolbarWindow::open_shapes_flyout},
        {TOOL_PRESENTATION, DEFAULT_PRESENTATION_TOOL, &ToolbarWindow::_tools_slot, &ToolbarWindow::open_tools_flyout},
    };
    for (ToolId tool : DRAWING_TOOLS) {
        const GroupSlot *group = nullptr;
        for (const GroupSlot &candidate : group_slots)
            if (tool_has(tool, candidate.flag))
                group = &candidate;
        if (group) {
            _ToolGroupButton *&slot = this->*(group->slot);
            // The first tool of a group creates its slot, at that tool's place in DRAWING_TOOLS;
            // later tools of the group are skipped. This relies on both slot pointers being null
            // beforehand.
            if (slot)
                continue;
            // If the toolbar starts with a shape tool, the shapes slot shows that tool and the
            // tools slot shows its default.
            const ToolId shown = tool_has(initial_tool, group->flag) ? initial_tool : group->fallback;
            slot = new _ToolGroupButton(shown, _tooltip_for(shown), _frame);
            _add_collapsible(slot);
            connect(slot, &QToolButton::clicked, this, group->open);
            continue;
        }
        auto *button = new ToolButton(tool, _tooltip_for(tool), true, _frame);
        _buttons[tool] = button;
        _add_collapsible(button);
        // tool_selected is emitted for the user's picks only. set_active_tool itself emits
        // nothing, so an owner can call it in response without causing a loop.
        connect(button, &QToolButton::clicked, this, [this, tool] {
            set_active_tool(tool);
            emit tool_selected(tool);
        });
    }
    // Has to exist before the constructor calls set_active_tool, which finds tools through
    // _tool_actions.
    _build_tool_choice();

    _add_divider();
    // One-shot buttons: not checkable, and entered in _buttons but not in _tool_actions, so
    // set_active_tool never treats them as the current tool.
    auto action = [this](ToolId tool, void (ToolbarWindow::*signal)(), bool enabled) {
        auto *button = new ToolButton(tool, _tooltip_for(tool), false, _frame);
        button->setEnabled(enabled);
        _buttons[tool] = button;
        _add_collapsible(button);
        connect(button, &QToolButton::clicked, this, signal);
    };
    // Undo and redo start disabled and stay so until set_actions_enabled is called.
    action(ToolId::UNDO, &ToolbarWindow::undo_requested, false);
    action(ToolId::REDO, &ToolbarWindow::redo_requested, false);
    action(ToolId::CLEAR, &ToolbarWindow::clear_requested, true);
    _add_divider();
    action(ToolId::SCREENSHOT, &ToolbarWindow::screenshot_requested, true);
    _add_divider();

    // The icon takes the full button size because _make_dot_icon centres the dot on a BUTTON_SIZE
    // canvas; a smaller icon size would shrink the dot.
    _color_button = plain_button(_frame, QStringLiteral("Color"), BUTTON_SIZE);
    _add_collapsible(_color_button);
    connect(_color_button, &QToolButton::clicked, this, &ToolbarWindow::open_color_picker);
    _size_button = plain_button(_frame, QStringLiteral("Pen size"), BUTTON_SIZE);
    _add_collapsible(_size_button);
    connect(_size_button, &QToolButton::clicked, this, &ToolbarWindow::open_size_picker);
}

void ToolbarWindow::_build_minimized_status()
{
    // The minimised bar still says what a stroke will be: the current tool on
    // its active face, and the colour (a click opens the colour picker).
    _minimized_tool_button = plain_button(_frame, QString(), BUTTON_ICON_SIZE);
    _set_group_active(_minimized_tool_button, true);
    // A click on the tool shown in the minimised bar expands the toolbar again.
    connect(_minimized_tool_button, &QToolButton::clicked, this, [this] { set_minimized(false); });
    _minimized_color_button = plain_button(_frame, QStringLiteral("Color"), BUTTON_SIZE);
    connect(_minimized_color_button, &QToolButton::clicked, this, &ToolbarWindow::open_color_picker);
    for (QToolButton *button : {_minimized_tool_button, _minimized_color_button}) {
        // Left out of _collapsible_widgets because set_minimized shows these two exactly when it
        // hides the others.
        button->setVisible(false);
        _content_layout->addWidget(button, 0, Qt::AlignHCenter);
        button->installEventFilter(this);
    }
}

void ToolbarWindow::_show_current_tool(ToolId tool)
{
    const QString path = icon_file_path(tool_icon_name(tool));
    // A missing file clears the icon, so the previous tool's face does not stay under the new
    // tool's tooltip.
    _minimized_tool_button->setIcon(QFileInfo::exists(path) ? QIcon(path) : QIcon());
    _minimized_tool_button->setToolTip(_tooltip_for(tool));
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
    // Buttons keep their fixed size and are centred; a divider is added without alignment so that
    // it spans the full width.
    if (qobject_cast<QToolButton *>(widget))
        _content_layout->addWidget(widget, 0, Qt::AlignHCenter);
    else
        _content_layout->addWidget(widget);
    // The filter is what places this widget's tooltip beside the toolbar.
    widget->installEventFilter(this);
    _collapsible_widgets.push_back(widget);
}

ToolButton *ToolbarWindow::_button(ToolId tool) const
{
    const auto it = _buttons.find(tool);
    // Tools that live in a group slot have no entry of their own, so null is a normal result for
    // them.
    return it == _buttons.end() ? nullptr : it->second;
}

// ---- Tools ---------------------------------------------------------------------------

void ToolbarWindow::_build_tool_choice()
{
    _tool_choice = new QActionGroup(this);
    // Checking one action unchecks the previous one, and both emit toggled. That is how the old
    // tool's button is released without set_active_tool having to know which it was.
    _tool_choice->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (ToolId tool : DRAWING_TOOLS) {
        auto *action = new QAction(tool_label_text(tool), _tool_choice);
        // The id travels with the action so that set_active_tool can tell which tool the group's
        // checked action stands for.
        action->setData(static_cast<int>(tool));
        action->setCheckable(true);
        _tool_actions[tool] = action;
        connect(action, &QAction::toggled, this, [this, tool](bool checked) { _show_tool_checked(tool, checked); });
    }
}

_ToolGroupButton *ToolbarWindow::_slot_of(ToolId tool) const
{
    // Null means the tool has its own button; _show_tool_checked and set_active_tool branch on
    // that.
    if (tool_has(tool, TOOL_SHAPE))
        return _shapes_slot;
    if (tool_has(tool, TOOL_PRESENTATION))
        return _tools_slot;
    return nullptr;
}

void ToolbarWindow::_show_tool_checked(ToolId tool, bool checked)
{
    if (checked)
        _show_current_tool(tool);
    if (_ToolGroupButton *slot = _slot_of(tool)) {
        // Only a checked tool changes the slot's face. When the slot is released it keeps showing
        // the tool last used, merely without the active look.
        if (checked)
            slot->set_represented_tool(tool, _tooltip_for(tool));
        slot->set_active(checked);
    } else if (ToolButton *own = _button(tool)) {
        // setChecked does not emit clicked, so updating the button from here does not select the
        // tool a second time.
        own->setChecked(checked);
    }
}

void ToolbarWindow::set_active_tool(ToolId tool_id)
{
    const auto found = _tool_actions.find(tool_id);
    if (found == _tool_actions.end()) {
        // An action id is never the current tool: only the group slots let go.
        QAction *checked = _tool_choice->checkedAction();
        // With a shape current, its action is unchecked and the shapes slot goes inactive. If the
        // current tool has its own button, nothing changes.
        if (checked && _slot_of(static_cast<ToolId>(checked->data().toInt())))
            checked->setChecked(false);
        return;
    }
    // Switching between two tools of one group turns the same slot off for the old tool and on for
    // the new. The direct call below leaves it active whichever toggle came last.
    found->second->setChecked(true);
    // A click on the checked button unchecked it; the action did not change.
    _show_tool_checked(tool_id, true);
    qCDebug(lc_toolbar_window, _slot_of(tool_id) ? "Active tool '%s' (group slot)" : "Active tool '%s'",
            qPrintable(tool_value(tool_id)));
}

void ToolbarWindow::_pick_from_flyout(ToolId tool)
{
    // The toolbar is updated before the signal goes out, as for tools with their own button, so
    // listeners see the new tool already shown.
    set_active_tool(tool);
    emit tool_selected(tool);
}

std::optional<ToolId> ToolbarWindow::_group_active_tool(const _ToolGroupButton *slot) const
{
    // An inactive slot still represents the tool last used from it; the flyout must not highlight
    // that one as current.
    if (slot->is_active())
        return slot->represented_tool();
    return std::nullopt;
}

void ToolbarWindow::set_recent_colors(const QStringList &colors)
{
    // Takes effect with the next colour picker; one that is already open keeps the list it was
    // created with.
    _recent_colors = colors;
}

void ToolbarWindow::set_current_color(const QString &color)
{
    // The comparison is textual, so "#FF0000" and "#ff0000" count as different and merely cause a
    // redraw. No signal is emitted for a colour set from outside.
    if (color == _current_color)
        return;
    _apply_color(color);
    // The cast gives null when there is no popup or it is of another kind, so only a colour picker
    // is updated.
    if (auto *picker = qobject_cast<ColorPicker *>(_popup.data()))
        picker->set_current_color(color);
}

void ToolbarWindow::set_current_pen_size(int size)
{
    if (size == _current_pen_size)
        return;
    _apply_pen_size(size);
    // A size picker that is still alive follows a size set from outside.
    if (auto *picker = qobject_cast<SizePicker *>(_popup.data()))
        picker->set_current_size(size);
}

void ToolbarWindow::set_actions_enabled(std::optional<bool> undo, std::optional<bool> redo)
{
    // An empty optional leaves that button as it is: (true, nullopt) enables undo and does not
    // touch redo. Both buttons exist from construction on, so at() finds them.
    if (undo)
        _buttons.at(ToolId::UNDO)->setEnabled(*undo);
    if (redo)
        _buttons.at(ToolId::REDO)->setEnabled(*redo);
}

// ---- Switches --------------------------------------------------------------------------

void ToolbarWindow::set_ink_visible(bool visible) { _ink_switch->setChecked(visible); }
// The switch methods only move the action; drawing and signalling happen in the handler from
// _make_switch. Setting the value a switch already has therefore does nothing.
void ToolbarWindow::toggle_ink_visibility() { _ink_switch->toggle(); }
bool ToolbarWindow::ink_visible() const { return _ink_switch->isChecked(); }

void ToolbarWindow::_refresh_eye(bool visible)
{
    const QString path = icon_file_path(visible ? QStringLiteral("eye_open") : QStringLiteral("eye_closed"));
    // If the file is missing the icon stays as it was, and the tooltip alone tells the state.
    if (QFileInfo::exists(path))
        _eye_button->setIcon(QIcon(path));
    _eye_button->setToolTip(ink_tooltip(visible));
}

void ToolbarWindow::set_fill_enabled(bool enabled) { _fill_switch->setChecked(enabled); }
void ToolbarWindow::toggle_fill_enabled() { _fill_switch->toggle(); }
bool ToolbarWindow::fill_enabled() const { return _fill_switch->isChecked(); }

void ToolbarWindow::set_timer_enabled(bool enabled) { _timer_switch->setChecked(enabled); }
void ToolbarWindow::toggle_timer_enabled() { _timer_switch->toggle(); }
bool ToolbarWindow::timer_enabled() const { return _timer_switch->isChecked(); }

void ToolbarWindow::set_teleprompter_enabled(bool enabled) { _teleprompter_switch->setChecked(enabled); }
void ToolbarWindow::toggle_teleprompter_enabled() { _teleprompter_switch->toggle(); }
bool ToolbarWindow::teleprompter_enabled() const { return _teleprompter_switch->isChecked(); }

void ToolbarWindow::set_recording_enabled(bool enabled) { _recording_switch->setChecked(enabled); }
void ToolbarWindow::toggle_recording_enabled() { _recording_switch->toggle(); }
bool ToolbarWindow::recording_enabled() const { return _recording_switch->isChecked(); }

void ToolbarWindow::set_click_highlight_enabled(bool enabled) { _click_highlight_switch->setChecked(enabled); }
void ToolbarWindow::toggle_click_highlight() { _click_highlight_switch->toggle(); }
bool ToolbarWindow::click_highlight_enabled() const { return _click_highlight_switch->isChecked(); }

void ToolbarWindow::toggle_screen_mode(const QString &mode)
{
    if (mode != QLatin1String(SCREEN_MODE_WHITEBOARD) && mode != QLatin1String(SCREEN_MODE_BLACK) &&
        mode != QLatin1String(SCREEN_MODE_NORMAL)) {
        qCWarning(lc_toolbar_window, "Ignoring unknown screen mode '%s'", qPrintable(mode));
        return;
    }
    // Choosing the current mode again leaves it: whiteboard twice ends in normal, while black
    // during whiteboard goes straight to black.
    const QString next = mode == _screen_mode ? QString::fromLatin1(SCREEN_MODE_NORMAL) : mode;
    // Reached with equal values only when normal is requested while already in normal mode.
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
    // The has_toggle test keeps set_toggle_enabled from logging a warning when the open flyout
    // belongs to the other group.
    if (picker && picker->has_toggle(key))
        picker->set_toggle_enabled(key, enabled);
}

// ---- Flyouts and pickers ----------------------------------------------------------------

void ToolbarWindow::_on_flyout_toggle(ToolGroupPicker *picker, const QString &key)
{
    QAction *action = _switch_for_key(key);
    if (!action || !picker->has_toggle(key))
        return;
    action->toggle();
    // toggle() runs the listeners before it returns, and one of them may have set the switch back.
    // Reading the action again makes the row show the state that resulted, not the one requested.
    picker->set_toggle_enabled(key, action->isChecked());
}

void ToolbarWindow::_take_popup(QWidget *popup)
{
    // The previous popup lived on after closing so that a late read-back could reach it.
    if (_popup && _popup != popup) {
        _popup->close();
        // Deletion is deferred because this can run while one of the old popup's own signal
        // handlers is still on the call stack.
        _popup->deleteLater();
    }
    _popup = popup;
    // Escape belongs to the open popup: without this the toolbar's Escape
    // shortcut (the Cursor tool) would take it first.
    if (popup)
        popup->installEventFilter(this);
}

void ToolbarWindow::_close_popup_and_replay(const QMouseEvent &press)
{
    // A click outside an open popup closes it and still reaches what it was
    // aimed at: the first stroke after toggling Fill is not lost.
    // Hidden, not closed: closing destroys the popup's native window, and the
    // rest of the gesture that the window system already sent there would be
    // dropped before any event filter could pass it on.
    _popup->hide();
    // Looked up only after the popup is hidden, so that the widget underneath is found. The result
    // is null when the point is over none of the application's own windows.
    QWidget *target = QApplication::widgetAt(press.globalPosition().toPoint());
    // A click on the popup's own slot only closes it.
    if (!target || (_popup_anchor && (target == _popup_anchor || _popup_anchor->isAncestorOf(target))))
        return;
    _press_replay->replay(press, target);
}

void ToolbarWindow::open_shapes_flyout()
{
    ToggleOption fill;
    fill.key = QStringLiteral("fill");
    fill.icon_name = QStringLiteral("fill");
    fill.tooltip = QStringLiteral("Fill Shapes — click to turn on/off");
    // Read from the action at opening time; later changes arrive through _push_switch_to_popup.
    fill.enabled = fill_enabled();
    fill.label = QStringLiteral("Fill");
    fill.on_color = QString::fromLatin1(BADGE_COLOR);
    auto *picker = new ToolGroupPicker(as_vector(SHAPE_TOOLS), this, {fill}, _group_active_tool(_shapes_slot));
    connect(picker, &ToolGroupPicker::tool_picked, this, &ToolbarWindow::_pick_from_flyout);
    connect(picker, &ToolGroupPicker::toggle_picked, this,
            [this, picker](const QString &key) { _on_flyout_toggle(picker, key); });
    // Registered before it is shown, so the event filter is in place for the popup's first press
    // or key.
    _take_popup(picker);
    _show_popup_near(picker, _shapes_slot);
}

void ToolbarWindow::open_tools_flyout()
{
    auto option = [](const char *key, const QString &tooltip, bool enabled, const QString &label,
                     const char *on_color, bool keep_open) {
        ToggleOption result;
        result.key = QString::fromLatin1(key);
        // The key doubles as the icon's base name: "timer" leads to the icons "timer_on" and
        // "timer_off".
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
               timer_enabled(), QStringLiteral("Timer"), TIMER_BADGE_COLOR, true),
        option("teleprompter",
               QStringLiteral("Teleprompter (%1) — click to turn on/off").arg(QLatin1String(TELEPROMPTER_SHORTCUT)),
               teleprompter_enabled(), QStringLiteral("Teleprompter"), BADGE_COLOR, true),
        // Closes before it acts, so the flyout is not in the recording's first frames.
        option("recording", QStringLiteral("Record (%1) — click to start/stop").arg(QLatin1String(RECORDING_SHORTCUT)),
               recording_enabled(), QStringLiteral("Record"), RECORDING_BADGE_COLOR, false),
    };
    // Only a tool that is current now is highlighted; with an inactive slot the flyout opens
    // without a highlighted row.
    auto *picker = new ToolGroupPicker(as_vector(PRESENTATION_TOOLS), this, switches, _group_active_tool(_tools_slot));
    connect(picker, &ToolGroupPicker::tool_picked, this, &ToolbarWindow::_pick_from_flyout);
    connect(picker, &ToolGroupPicker::toggle_picked, this,
            [this, picker](const QString &key) { _on_flyout_toggle(picker, key); });
    _take_popup(picker);
    _show_popup_near(picker, _tools_slot);
}

void ToolbarWindow::open_screen_flyout()
{
    auto *picker = new ScreenModeGroupPicker(click_highlight_enabled(), this, _screen_mode);
    // toggle_screen_mode treats the pick as a toggle, so picking the mode that is already on
    // switches back to normal.
    connect(picker, &ScreenModeGroupPicker::screen_mode_picked, this, &ToolbarWindow::toggle_screen_mode);
    connect(picker, &ScreenModeGroupPicker::click_highlight_toggled, this, [this, picker] {
        toggle_click_highlight();
        // The picker is set from the action's state after the toggle, so it agrees with the switch
        // even if a listener reversed the change.
        picker->set_click_highlight_enabled(click_highlight_enabled());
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
    // A change is drawn just like a selection and differs only in the signal sent on. It also
    // updates _current_color, so a picker opened later starts from the last colour previewed.
    connect(picker, &ColorPicker::color_changed, this, [this](const QString &color) {
        _apply_color(color);
        emit color_previewed(color);
    });
    _take_popup(picker);
    // While minimised the normal colour button is hidden, so the popup is placed beside the
    // visible one.
    _show_popup_near(picker, _minimized ? _minimized_color_button : _color_button);
}

void ToolbarWindow::open_size_picker()
{
    auto *picker = new SizePicker(_current_pen_size, _current_color, this);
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
    // Both colour buttons get the dot, whichever is visible, so minimising or expanding needs no
    // refresh.
    const QIcon dot = _make_dot_icon(color, 18);
    _color_button->setIcon(dot);
    _minimized_color_button->setIcon(dot);
    // The size picker is created with the current colour, so one that is still alive has to follow
    // a change.
    if (auto *picker = qobject_cast<SizePicker *>(_popup.data()))
        picker->set_color(color);
}

void ToolbarWindow::_apply_pen_size(int size)
{
    _current_pen_size = size;
    // Sizes below 6 all show a dot of 6 so that it stays visible; the field keeps the real size.
    // The dot has the neutral icon colour, not the pen's.
    _size_button->setIcon(_make_dot_icon(QString::fromLatin1(ICON_COLOR), std::max(6, size)));
}

// ---- Tooltips beside the toolbar -----------------------------------------------------------

bool ToolbarWindow::eventFilter(QObject *watched, QEvent *event)
{
    // An open Qt popup also receives presses made outside it, with a position beyond its own
    // rectangle. Presses inside fall through to the popup's normal handling.
    if (event->type() == QEvent::MouseButtonPress && watched == _popup.data()) {
        auto *press = static_cast<QMouseEvent *>(event);
        if (!_popup->rect().contains(press->position().toPoint())) {
            _close_popup_and_replay(*press);
            // The press has been dealt with, so the popup must not see it and react a second time.
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride && watched == _popup.data() &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // Accepting the override tells Qt not to trigger a shortcut for this key but to deliver it
        // as an ordinary key press, which then reaches the popup.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::ToolTip) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && !widget->toolTip().isEmpty()) {
            // Beside the toolbar: at the cursor the re-raised toolbar would cover it.
            // On the left when the right has no room (a toolbar at the right edge).
            QPoint at = widget->mapToGlobal(QPoint(widget->width() + 6, 0));
            const QScreen *screen = widget->screen();
            const int tip_width = QFontMetrics(QToolTip::font()).horizontalAdvance(widget->toolTip()) + 24;
            // right() is the last pixel inside the area, so the edge is one further. With an area
            // from 0 to 1919, a tip of width 100 at x = 1850 would end at 1950, past 1920; with
            // the frame at 1800 it moves to 1800 - 6 - 100 = 1694.
            if (screen && at.x() + tip_width > screen->availableGeometry().right() + 1) {
                const int frame_left = _frame->mapToGlobal(QPoint(0, 0)).x();
                at.setX(frame_left - 6 - tip_width);
            }
            QToolTip::showText(at, widget->toolTip(), widget);
            // Stops Qt from showing its own tooltip at the cursor as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
