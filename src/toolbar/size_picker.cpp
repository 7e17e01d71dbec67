/*
 * Draws the pen-size popup and its entries. The popup creates one entry per supported size and
 * passes the colour and the current size down to all of them, both at construction and when the
 * pen changes later. Each entry keeps its own copy and repaints only if it differs. A click
 * travels the other way: the entry's clicked signal becomes size_selected, and the popup closes.
 */
#include "toolbar/size_picker.h"

#include "toolbar/flyout_rows.h"
#include "ui/styles.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

_SizeDot::_SizeDot(int size, QWidget *parent) : QToolButton(parent), size_value(size)
{
    setFixedSize(_SIZE_ENTRY_WIDTH, _SIZE_ENTRY_HEIGHT);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("%1 px").arg(size));
    setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"
                                 "QToolButton:hover { background-color: #2e2e34; border-radius: 6px; }"));
}

void _SizeDot::set_color(const QColor &color)
{
    if (color == _color)
        return;
    _color = color;
    update();
}

void _SizeDot::set_current(bool current)
{
    if (current == _current)
        return;
    _current = current;
    update();
}

QLineF _SizeDot::sample_line() const
{
    // Round caps reach half the width past each end: the widest stroke
    // still clears the entry's left edge and the number.
    const qreal y = height() / 2.0;
    // With _MAX_DOT at 20 and a height of 28 this runs from (18, 14) to (44, 14). The caps of a
    // 20-pixel stroke then reach from x 8 to x 54.
    return {QPointF(8 + _MAX_DOT / 2.0, y), QPointF(44, y)};
}

void _SizeDot::paintEvent(QPaintEvent *event)
{
    // The base class goes first, so the hover background lies under the mark, the stroke and the
    // number.
    QToolButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent{QLatin1String(BUTTON_ACTIVE_BG)};
    if (_current) {
        painter.setPen(QPen(accent, 1.5));
        painter.setBrush(Qt::NoBrush);
        // The inset is half the pen's 1.5 pixels, which keeps the whole outline inside the widget
        // instead of clipping its outer half.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }
    // The real width, in the pen's colour; a one-pixel rim in the colour that
    // reads against it keeps black (or any dark pen) visible on the dark popup.
    const QLineF line = sample_line();
    // Capped at the width the entry has room for: a size of 24 would be drawn 20 wide, while the
    // number still says 24.
    const qreal stroke = std::min(_MAX_DOT, size_value);
    painter.setPen(QPen(QColor(_readable_text_on(_color)), stroke + 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(line);
    painter.setPen(QPen(_color, stroke, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(line);

    QFont font = painter.font();
    font.setPixelSize(12);
    font.setBold(_current);
    painter.setFont(font);
    painter.setPen(_current ? accent : QColor(QLatin1String(ICON_COLOR)));
    // Starts where the widest stroke's cap ends and leaves 8 pixels on the right: x is 44 + 10 =
    // 54 and the width is 84 - 44 - 10 - 8 = 22.
    const QRect number(int(line.p2().x()) + _MAX_DOT / 2, 0, width() - int(line.p2().x()) - _MAX_DOT / 2 - 8,
                       height());
    painter.drawText(number, Qt::AlignRight | Qt::AlignVCenter, QString::number(size_value));
}

SizePicker::SizePicker(int current_size, const QString &color, QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("background-color: #1b1b1f; border-radius: 8px;"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(2);
    for (int size : PEN_SIZES) {
        auto *dot = new _SizeDot(size, this);
        _entries << dot;
        connect(dot, &QToolButton::clicked, this, [this, size] {
            emit size_selected(size);
            close();
        });
        layout->addWidget(dot);
    }
    // Both setters walk _entries, so they have to come after the loop that fills it.
    set_color(color);
    set_current_size(current_size);
}

void SizePicker::set_color(const QString &color)
{
    QColor pen(color);
    // A string Qt cannot parse as a colour falls back to the icon colour, so the samples still
    // show.
    if (!pen.isValid())
        pen = QColor(QLatin1String(ICON_COLOR));
    for (_SizeDot *entry : _entries)
        entry->set_color(pen);
}

void SizePicker::set_current_size(int size)
{
    // A size that is not among the entries leaves none of them marked.
    for (_SizeDot *entry : _entries)
        entry->set_current(entry->size_value == size);
}

void SizePicker::paintEvent(QPaintEvent *)
{
    // A plain QWidget subclass does not paint its style sheet background by itself, so it is drawn
    // here.
    paint_popup_background(this);
}
