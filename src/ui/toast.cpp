/*
 * Places and shows a reusable message bubble. show_message restyles the label, fits the window to
 * the new text, hands that size to toast_position together with the target and the usable screen
 * area, then shows the window and starts the hide timer. Sizing has to come before placing,
 * because the flip and the clamp both depend on it.
 */
#include "ui/toast.h"

#include "ui/styles.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lc_toast, "app.ui.toast")

QString label_style(const char *accent)
{
    QString style = QStringLiteral("QLabel { background-color: %1; color: %2; padding: 8px 14px; "
                                   "border-radius: 8px; font-size: 12px;")
                        .arg(QLatin1String(TOOLBAR_BACKGROUND), QLatin1String(ICON_COLOR));
    // The rule's brace is still open here, so the accent bar joins the same rule; a null accent
    // leaves the bar out.
    if (accent)
        style += QStringLiteral(" border-left: 3px solid %1;").arg(QLatin1String(accent));
    return style + QStringLiteral(" }");
}

} // namespace

QPoint toast_position(const QRect &target, const QSize &size, const QRect &screen, const QString &placement)
{
    const int width = size.width();
    const int height = size.height();
    // Left plus width, because QRect::right() is one less: a screen from 0 with width 1920 ends at
    // 1920, not 1919.
    const int screen_right_end = screen.left() + screen.width();
    const int screen_bottom_end = screen.top() + screen.height();
    int x = 0;
    int y = 0;
    // Any other placement string counts as beside.
    if (placement == QLatin1String(TOAST_PLACEMENT_BELOW)) {
        x = target.left();
        y = target.top() + target.height() + TOAST_GAP;
        if (y + height > screen_bottom_end)
            y = target.top() - TOAST_GAP - height;
    } else {
        x = target.left() + target.width() + TOAST_GAP;
        y = target.top();
        // A 200 wide bubble for a target at 1880, 34 wide, starts at 1920 and would overrun a 1920
        // screen, so it flips to 1880 - 6 - 200 = 1674.
        if (x + width > screen_right_end)
            x = target.left() - TOAST_GAP - width;
    }
    // Not std::clamp: the lower bound must win when the bubble is too large.
    x = std::max(screen.left(), std::min(x, screen_right_end - width));
    y = std::max(screen.top(), std::min(y, screen_bottom_end - height));
    return {x, y};
}

Toast::Toast(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      _label(new QLabel(this)),
      _hide_timer(new QTimer(this))
{
    // Without this the window's own background would fill the corners outside the label's rounded
    // border.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_label);
    _label->setStyleSheet(label_style(nullptr));
    _hide_timer->setSingleShot(true);
    connect(_hide_timer, &QTimer::timeout, this, &QWidget::hide);
}

void Toast::show_message(const QString &text, const QRect &target, const QString &placement, bool ok,
                         int duration_ms)
{
    _label->setStyleSheet(label_style(ok ? TOAST_SUCCESS_COLOR : TOAST_ERROR_COLOR));
    _label->setText(text);
    adjustSize();
    // adjustSize() limits a top-level window to two thirds of the screen; this gives the bubble
    // its full size hint.
    resize(sizeHint());

    QScreen *screen = QGuiApplication::screenAt(target.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Without any screen there is nothing to keep the bubble inside.
    const QRect area = screen ? screen->availableGeometry() : QRect(-100000, -100000, 200000, 200000);
    move(toast_position(target, size(), area, placement));

    show();
    raise();
    // Starting a running timer restarts it, so a message that replaces another gets its whole
    // duration.
    _hide_timer->start(duration_ms);
    qCDebug(lc_toast, "Toast shown for %d ms (%s): %s", duration_ms, ok ? "ok" : "failure", qPrintable(text));
}
