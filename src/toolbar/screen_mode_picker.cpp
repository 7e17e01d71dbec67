/*
 * Fills a flyout with two kinds of rows that behave differently when clicked. A screen mode row
 * reports its mode and closes the popup, while the click highlight row only reports the click.
 * Neither kind changes what the popup shows: the active mode is fixed at construction, and the
 * pill is updated through its setter.
 */
#include "toolbar/screen_mode_picker.h"

#include "config/constants.h"

ScreenModeGroupPicker::ScreenModeGroupPicker(bool click_highlight_enabled, QWidget *parent,
                                             const QString &current_mode)
    : FlyoutPopup(parent)
{
    setObjectName(QStringLiteral("ScreenModeGroupPicker"));
    const QString whiteboard_key = QString::fromLatin1(WHITEBOARD_SHORTCUT);
    const QString black_key = QString::fromLatin1(BLACK_SCREEN_SHORTCUT);

    _whiteboard_row = new FlyoutRow(QStringLiteral("whiteboard"), QStringLiteral("Whiteboard"),
                                   shortcut_label(whiteboard_key),
                                   QStringLiteral("Whiteboard Mode (%1)").arg(whiteboard_key), this);
    _black_screen_row = new FlyoutRow(QStringLiteral("blackscreen"), QStringLiteral("Black Screen"),
                                     shortcut_label(black_key),
                                     QStringLiteral("Black Screen Mode (%1)").arg(black_key), this);
    // Any mode other than these two leaves both rows inactive.
    _whiteboard_row->set_active(current_mode == QLatin1String(SCREEN_MODE_WHITEBOARD));
    _black_screen_row->set_active(current_mode == QLatin1String(SCREEN_MODE_BLACK));
    add_row(_whiteboard_row);
    add_row(_black_screen_row);
    connect(_whiteboard_row, &QToolButton::clicked, this, [this] {
        // The row reports its own mode even when that mode is already active, so telling a switch
        // on from a switch off is left to the receiver.
        emit screen_mode_picked(QString::fromLatin1(SCREEN_MODE_WHITEBOARD));
        close();
    });
    connect(_black_screen_row, &QToolButton::clicked, this, [this] {
        emit screen_mode_picked(QString::fromLatin1(SCREEN_MODE_BLACK));
        close();
    });

    add_divider();
    // Created before its row because the row takes it as a constructor argument. The pointer is
    // kept since the popup's getter and setter for this switch work directly on the pill.
    _click_highlight_pill = new StatePill(click_highlight_enabled);
    _click_highlight_row = new FlyoutRow(
        QStringLiteral("click_highlight"), QStringLiteral("Click Highlight"), _click_highlight_pill,
        QStringLiteral("Mouse Click Highlight (%1) — click to turn on/off").arg(QLatin1String(CLICK_HIGHLIGHT_SHORTCUT)),
        this);
    add_row(_click_highlight_row);
    // This connection neither closes the popup nor flips the pill; set_click_highlight_enabled
    // does the latter once the new state is known.
    connect(_click_highlight_row, &QToolButton::clicked, this, &ScreenModeGroupPicker::click_highlight_toggled);
}
