#pragma once
// Flyout of the Screen slot: the two exclusive screen modes and, below a
// divider, the Click Highlight switch (reported only; the owner answers).
#include "toolbar/flyout_rows.h"

#include <QString>

class ScreenModeGroupPicker final : public FlyoutPopup {
    Q_OBJECT
public:
    ScreenModeGroupPicker(bool click_highlight_enabled, QWidget *parent = nullptr,
                          const QString &current_mode = QStringLiteral("normal"));

    bool click_highlight_enabled() const { return click_highlight_pill->enabled_state(); }
    void set_click_highlight_enabled(bool enabled) { click_highlight_pill->set_enabled_state(enabled); }

    FlyoutRow *whiteboard_row;
    FlyoutRow *black_screen_row;
    FlyoutRow *click_highlight_row;
    StatePill *click_highlight_pill;

signals:
    void screen_mode_picked(const QString &mode);
    void click_highlight_toggled();
};
