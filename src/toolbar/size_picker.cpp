#include "toolbar/size_picker.h"

#include "config/constants.h"
#include "toolbar/flyout_rows.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

_SizeDot::_SizeDot(int size, QWidget *parent) : QToolButton(parent), size_value(size)
{
    setFixedSize(32, 28);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("%1 px").arg(size));
    setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"
                                 "QToolButton:hover { background-color: #2e2e34; border-radius: 6px; }"));
}

void _SizeDot::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    const int diameter = std::min(_MAX_DOT, std::max(4, size_value));
    const QPoint centre = rect().center();
    const int x = static_cast<int>(centre.x() - diameter / 2.0);
    const int y = static_cast<int>(centre.y() - diameter / 2.0);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRect(x, y, diameter, diameter));
}

SizePicker::SizePicker(QWidget *parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("background-color: #1b1b1f; border-radius: 8px;"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(2);
    for (int size : PEN_SIZES) {
        auto *dot = new _SizeDot(size, this);
        connect(dot, &QToolButton::clicked, this, [this, size] {
            emit size_selected(size);
            close();
        });
        layout->addWidget(dot);
    }
}

void SizePicker::paintEvent(QPaintEvent *)
{
    paint_popup_background(this);
}
