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

    bool click_highlight_enabled() const { return _click_highlight_pill->enabled_state(); }
    void set_click_highlight_enabled(bool enabled) { _click_highlight_pill->set_enabled_state(enabled); }

    // The one testing seam: the rows a user clicks.
    class Testing {
    public:
        FlyoutRow *whiteboard_row() const { return _picker._whiteboard_row; }
        FlyoutRow *black_screen_row() const { return _picker._black_screen_row; }
        FlyoutRow *click_highlight_row() const { return _picker._click_highlight_row; }

    private:
        friend class ScreenModeGroupPicker;
        explicit Testing(ScreenModeGroupPicker &picker) : _picker(picker) {}
        ScreenModeGroupPicker &_picker;
    };
    Testing testing() { return Testing(*this); }

signals:
    void screen_mode_picked(const QString &mode);
    void click_highlight_toggled();

private:
    FlyoutRow *_whiteboard_row;
    FlyoutRow *_black_screen_row;
    FlyoutRow *_click_highlight_row;
    StatePill *_click_highlight_pill;
};
