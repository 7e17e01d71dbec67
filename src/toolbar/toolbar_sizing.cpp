// Geometry of the toolbar: minimising, scaling to the screen, popup placement
// and toast anchors.
#include "toolbar/tool_button.h"
#include "toolbar/toolbar_buttons.h"
#include "toolbar/toolbar_window.h"
#include "ui/styles.h"
#include "ui/toast.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

Q_LOGGING_CATEGORY(lc_toolbar_sizing, "app.toolbar.toolbar_sizing")

// Halves go to the even neighbour (std::nearbyint in the default rounding mode).
int nearest(double value)
{
    return static_cast<int>(std::nearbyint(value));
}

constexpr const char *FULL_ICON_RATIO = "_lumidraw_full_icon_ratio";

} // namespace

void ToolbarWindow::set_minimized(bool minimized)
{
    if (minimized == _minimized)
        return;
    _minimized = minimized;
    for (QWidget *widget : _collapsible_widgets)
        widget->setVisible(!minimized);
    _minimized_tool_button->setVisible(minimized);
    _minimized_color_button->setVisible(minimized);
    _refresh_minimize_button();
    _fix_height();
    // The shown height changed: fit again, so an expanded bar does not run
    // off the screen and a minimised one gets its full-size buttons back.
    if (isVisible())
        ensure_fits_on_screen();
    qCDebug(lc_toolbar_sizing, "Toolbar %s", minimized ? "minimised" : "expanded");
}

void ToolbarWindow::toggle_minimized() { set_minimized(!_minimized); }

void ToolbarWindow::_refresh_minimize_button()
{
    _minimize_button->setIcon(_make_chevron_icon(!_minimized));
    _minimize_button->setToolTip(_minimized ? QStringLiteral("Expand Toolbar") : QStringLiteral("Minimize Toolbar"));
}

void ToolbarWindow::_fix_height()
{
    _frame->updateGeometry();
    _content_layout->invalidate();
    _outer_layout->invalidate();
    // Style sheets size the buttons once polished; polish now rather than
    // letting the event loop run inside a constructor.
    ensurePolished();
    _outer_layout->activate();
    const QSize hint = _outer_layout->sizeHint();
    setFixedSize(hint);
}

int ToolbarWindow::_natural_shown_height()
{
    // Full-size height of what is shown, expanded or minimised; each is
    // measured once at full size.
    std::optional<int> &stored = _minimized ? _natural_minimized_height : _natural_height;
    if (!stored) {
        const double was = _scale;
        if (was != 1.0)
            _apply_scale(1.0);
        stored = sizeHint().height();
        if (was != 1.0)
            _apply_scale(was);
    }
    return *stored;
}

void ToolbarWindow::fit_to_available_height(int available_height)
{
    const int natural = _natural_shown_height();
    double scale = 1.0;
    if (natural > 0 && natural > available_height)
        scale = std::max(double(MIN_BUTTON_SIZE) / BUTTON_SIZE, double(available_height) / natural);
    qCDebug(lc_toolbar_sizing, "Fitting toolbar of natural height %d into %d: scale %.3f", natural, available_height,
            scale);
    _apply_scale(scale);
}

void ToolbarWindow::_apply_scale(double scale)
{
    _scale = scale;
    const int side = std::max(MIN_BUTTON_SIZE, nearest(BUTTON_SIZE * scale));
    for (QToolButton *button : _frame->findChildren<QToolButton *>()) {
        // The ratio is taken once, at full size; reading it back from an
        // already rounded size would let the icons creep on every rescale.
        QVariant stored = button->property(FULL_ICON_RATIO);
        if (!stored.isValid()) {
            const int icon_width = button->iconSize().width();
            const int width = button->width();
            stored = icon_width > 0 && width > 0 ? double(icon_width) / width : double(BUTTON_ICON_SIZE) / BUTTON_SIZE;
            button->setProperty(FULL_ICON_RATIO, stored);
        }
        const double ratio = stored.toDouble();
        button->setFixedSize(side, side);
        const int icon = std::max(MIN_BUTTON_ICON_SIZE, nearest(ratio * side));
        button->setIconSize(QSize(icon, icon));
    }
    _content_layout->setSpacing(std::max(MIN_LAYOUT_SPACING, nearest(4 * scale)));
    const int vertical = std::max(MIN_LAYOUT_MARGIN_V, nearest(10 * scale));
    const int horizontal = std::max(MIN_LAYOUT_MARGIN_H, nearest(6 * scale));
    _content_layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
    _fix_height();
}

void ToolbarWindow::ensure_fits_on_screen()
{
    QScreen *screen = QGuiApplication::screenAt(pos());
    if (!screen)
        screen = this->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const int below = area.bottom() - y() + 1;
    fit_to_available_height(std::max(0, below));
    const int overflow = (y() + height()) - (area.bottom() + 1);
    if (overflow > 0) {
        const int top = std::max(area.top(), y() - overflow);
        qCInfo(lc_toolbar_sizing, "Toolbar moved up from y=%d to y=%d to fit the screen", y(), top);
        move(x(), top);
    }
    // Wholly on its screen sideways and at the top too.
    const int left = std::clamp(x(), area.left(), std::max(area.left(), area.right() + 1 - width()));
    const int top = std::max(y(), area.top());
    if (left != x() || top != y()) {
        qCInfo(lc_toolbar_sizing, "Toolbar moved from (%d, %d) to (%d, %d) to stay on its screen", x(), y(), left, top);
        move(left, top);
    }
}

void ToolbarWindow::_show_popup_near(QWidget *popup, QWidget *anchor)
{
    _popup_anchor = anchor;
    // Qt replays the closing press only sometimes (not while no window of
    // ours is active); eventFilter replays it always, so Qt must not.
    popup->setAttribute(Qt::WA_NoMouseReplay);
    popup->adjustSize();
    QWidget *frame = anchor->parentWidget() ? anchor->parentWidget() : anchor;
    const QPoint anchor_top_left = anchor->mapToGlobal(QPoint(0, 0));
    const QRect target(frame->mapToGlobal(QPoint(0, 0)).x(), anchor_top_left.y(), frame->width(), anchor->height());
    QScreen *screen = QGuiApplication::screenAt(anchor_top_left);
    if (!screen)
        screen = anchor->screen();
    if (!screen)
        popup->move(anchor_top_left + QPoint(anchor->width() + 6, 0));
    else
        popup->move(toast_position(target, popup->size(), screen->availableGeometry(),
                                   QString::fromLatin1(TOAST_PLACEMENT_BESIDE)));
    popup->show();
}

QRect ToolbarWindow::screenshot_toast_target() const
{
    const QWidget *control = _button(ToolId::SCREENSHOT);
    return {control->mapToGlobal(QPoint(0, 0)), control->size()};
}

QRect ToolbarWindow::presentation_toast_target() const
{
    return {_tools_slot->mapToGlobal(QPoint(0, 0)), _tools_slot->size()};
}
