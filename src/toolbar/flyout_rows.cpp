/*
 * Builds list popups from a self-painted frame, rows with an icon, a name and an optional trailing
 * label, and a two-state pill. A row keeps its active state in a dynamic property that the popup's
 * style sheet selects on, so a change has to swap the pixmap and re-polish the row. The popup
 * filters its rows' events to place their tooltips, and the pill styles itself with a sheet
 * rebuilt at each change.
 */
#include "toolbar/flyout_rows.h"

#include "toolbar/tool_button.h"
#include "ui/styles.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QIcon>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The hover and active rules weigh the same, so the later one wins: an active row keeps its active
// background under the mouse.
QString build_popup_qss()
{
    return QStringLiteral(
               "QToolButton#FlyoutRow { background: transparent; border: none; border-radius: 6px; }\n"
               "QToolButton#FlyoutRow:hover { background-color: %1; }\n"
               "QToolButton#FlyoutRow[active=\"true\"] { background-color: %2; }\n"
               "QLabel { background: transparent; color: %3; font-size: 13px; }\n"
               "QLabel#RowShortcut { color: #9a9aa4; font-size: 12px; }\n"
               "QToolButton#FlyoutRow[active=\"true\"] QLabel { color: %4; }\n"
               "QFrame#RowDivider { background-color: %5; max-height: 1px; min-height: 1px; }\n")
        .arg(QLatin1String(BUTTON_HOVER_BG), QLatin1String(BUTTON_ACTIVE_BG), QLatin1String(ICON_COLOR),
             QLatin1String(ICON_ACTIVE_COLOR), QLatin1String(DIVIDER_COLOR));
}

double linearised(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

const QString _POPUP_QSS = build_popup_qss();

QPixmap icon_pixmap(const QString &icon_name)
{
    const QString path = icon_file_path(icon_name);
    // A missing file gives a null pixmap, which _tinted() passes on, so the row shows no icon in
    // either state.
    if (!QFileInfo::exists(path))
        return {};
    return QIcon(path).pixmap(QSize(ICON_SIZE, ICON_SIZE));
}

QPixmap _tinted(const QPixmap &pixmap, const QColor &color)
{
    if (pixmap.isNull())
        return {};
    QPixmap result(pixmap.size());
    // Set before painting so that the painter works in logical pixels: a 40-pixel pixmap at ratio
    // 2 is drawn and filled as 20 by 20.
    result.setDevicePixelRatio(pixmap.devicePixelRatio());
    // A new pixmap has undefined contents, and leftover alpha would be tinted too.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawPixmap(0, 0, pixmap);
    // SourceIn keeps the fill only where the icon has alpha, so soft edges survive and the icon's
    // own colours vanish.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(0, 0), pixmap.deviceIndependentSize().toSize()), color);
    return result;
}

// A style sheet does not re-evaluate property selectors by itself. The children are included
// because the label colour depends on the row's property.
void _repolish(QWidget *widget)
{
    QStyle *style = widget->style();
    style->unpolish(widget);
    style->polish(widget);
    for (QWidget *child : widget->findChildren<QWidget *>()) {
        child->style()->unpolish(child);
        child->style()->polish(child);
    }
    widget->update();
}

QString _readable_text_on(const QColor &background)
{
    const double luminance = 0.2126 * linearised(background.redF()) + 0.7152 * linearised(background.greenF()) +
                             0.0722 * linearised(background.blueF());
    // Pure red has luminance 0.2126 and gets ICON_ACTIVE_COLOR; pure blue has 0.0722 and gets
    // white.
    return luminance > 0.18 ? QString::fromLatin1(ICON_ACTIVE_COLOR) : QStringLiteral("#ffffff");
}

QLabel *shortcut_label(const QString &text)
{
    auto *label = new QLabel(text);
    // This name is what the smaller grey rule in the popup's sheet matches.
    label->setObjectName(QStringLiteral("RowShortcut"));
    return label;
}

// ---- FlyoutPopup ------------------------------------------------------------------

FlyoutPopup::FlyoutPopup(QWidget *parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), _layout(new QVBoxLayout(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(_POPUP_QSS);
    _layout->setContentsMargins(6, 6, 6, 6);
    _layout->setSpacing(2);
}

QToolButton *FlyoutPopup::add_row(QToolButton *row)
{
    row->installEventFilter(this);
    _layout->addWidget(row);
    return row;
}

QWidget *FlyoutPopup::add_divider()
{
    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("RowDivider"));
    divider->setFrameShape(QFrame::NoFrame);
    _layout->addWidget(divider);
    return divider;
}

// Shows a row's tooltip 6 pixels below its left edge instead of at the cursor; returning true
// stops the default one. Rows without a tooltip take the normal path.
bool FlyoutPopup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *row = qobject_cast<QWidget *>(watched);
        if (row && !row->toolTip().isEmpty()) {
            QToolTip::showText(row->mapToGlobal(QPoint(0, row->height() + 6)), row->toolTip(), row);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Call it from the popup's own paintEvent(), since the painter opens directly on the widget.
void paint_popup_background(QWidget *popup)
{
    QPainter painter(popup);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(QLatin1String(TOOLBAR_BACKGROUND)));
    painter.drawRoundedRect(popup->rect(), 8, 8);
}

void FlyoutPopup::paintEvent(QPaintEvent *)
{
    paint_popup_background(this);
}

// ---- FlyoutRow --------------------------------------------------------------------

FlyoutRow::FlyoutRow(const QString &icon_name, const QString &name, QLabel *trailing_label, const QString &tooltip,
                     QWidget *parent)
    : QToolButton(parent), _icon_label(new QLabel(this)), _name_label(new QLabel(name, this)), _trailing(trailing_label)
{
    setObjectName(QStringLiteral("FlyoutRow"));
    setFixedHeight(ROW_HEIGHT);
    setMinimumWidth(ROW_MIN_WIDTH);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(tooltip);
    setProperty("active", false);

    _icon_label->setFixedSize(ICON_SIZE, ICON_SIZE);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 10, 0);
    layout->setSpacing(10);
    layout->addWidget(_icon_label);
    layout->addWidget(_name_label);
    layout->addStretch(1);
    if (_trailing) {
        _trailing->setParent(this);
        layout->addWidget(_trailing);
    }
    // Clicks, hover and tooltip requests over a label must reach the row, which is the actual
    // button. The trailing label may be null.
    for (QLabel *label : {_icon_label, _name_label, _trailing})
        if (label)
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
    set_icon(icon_name);
}

void FlyoutRow::set_icon(const QString &icon_name)
{
    _plain = icon_pixmap(icon_name);
    _tinted_pixmap = _tinted(_plain, QColor(QLatin1String(ICON_ACTIVE_COLOR)));
    _show_pixmap();
}

bool FlyoutRow::is_active() const
{
    return property("active").toBool();
}

// The property is written first because _show_pixmap() and the style sheet both read it.
void FlyoutRow::set_active(bool active)
{
    setProperty("active", active);
    _show_pixmap();
    _repolish(this);
}

void FlyoutRow::_show_pixmap()
{
    _icon_label->setPixmap(is_active() ? _tinted_pixmap : _plain);
}

// The button's own text and icon are unused, so the size comes from the layout. A layout hint of
// 240 by 20 becomes 240 by 34, and without a layout the minimum remains.
QSize FlyoutRow::sizeHint() const
{
    const QSize hint = layout() ? layout()->sizeHint() : QSize();
    return hint.expandedTo(QSize(ROW_MIN_WIDTH, ROW_HEIGHT));
}

// ---- StatePill --------------------------------------------------------------------

StatePill::StatePill(bool enabled, const QString &on_color, QWidget *parent)
    : QLabel(parent), _on_color(on_color.isEmpty() ? QString::fromLatin1(BADGE_COLOR) : on_color)
{
    setObjectName(QStringLiteral("StatePill"));
    setAlignment(Qt::AlignCenter);
    setFixedSize(40, 18);
    set_enabled_state(enabled);
}

void StatePill::set_enabled_state(bool enabled)
{
    // _state starts empty, which equals neither true nor false, so the constructor's call always
    // gets through and an initially OFF pill still receives its text and style.
    if (_state == enabled)
        return;
    _state = enabled;
    setText(enabled ? QStringLiteral("ON") : QStringLiteral("OFF"));
    setProperty("on", enabled);
    const QString background = enabled ? _on_color : QString::fromLatin1(_PILL_OFF_BG);
    const QString text = enabled ? _readable_text_on(QColor(_on_color)) : QString::fromLatin1(_PILL_OFF_TEXT);
    // The 9-pixel radius is half the fixed height of 18, which makes the ends round.
    setStyleSheet(QStringLiteral("QLabel#StatePill { background-color: %1; color: %2; border-radius: 9px; "
                                 "font-size: 11px; font-weight: bold; }")
                      .arg(background, text));
}
