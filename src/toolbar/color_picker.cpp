/*
 * Lets the user settle a colour by swatch, by channel box or by typed hex, and reports live edits
 * apart from choices. The three channel boxes hold the working colour; the HEX text, the preview
 * and the ringed swatches follow it, while a swatch click closes the popup without touching the
 * boxes. Escape and an outside click compare the boxes with _committed to see whether an edit is
 * pending. _finished keeps the hide that follows close() from deciding again, and _updating marks
 * values written by code so that they are not reported as edits.
 */
#include "toolbar/color_picker.h"

#include "config/constants.h"
#include "toolbar/flyout_rows.h"
#include "ui/styles.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <tuple>
#include <QToolButton>
#include <QVBoxLayout>

// The capture leaves out the optional '#', so _on_hex_entered() puts it back. Six digits are
// required: "#0f0" does not match.
const QRegularExpression _HEX_RE(QStringLiteral("^#?([0-9a-fA-F]{6})$"));

namespace {

QFrame *divider()
{
    auto *line = new QFrame;
    line->setStyleSheet(QStringLiteral("background-color: #38383f; max-height: 1px; min-height: 1px; border: none;"));
    return line;
}

QLabel *caption(const QString &text)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: #9a9aa2; font-size: 10px;"));
    return label;
}

// A styled spin box loses the platform's arrows. The style sheet gives the
// buttons their faces (lighter under the mouse, cyan while pressed) and
// the arrows are painted over them as triangles, sharp at any scale.
QString spin_box_qss()
{
    return QStringLiteral(
               "QSpinBox { background-color: #2e2e34; color: %1; border: 1px solid #444; border-radius: 4px; "
               "padding: 1px; }\n"
               "QSpinBox::up-button, QSpinBox::down-button { subcontrol-origin: border; width: 14px; "
               "background-color: #3a3a42; border: none; border-left: 1px solid #444; }\n"
               "QSpinBox::up-button { subcontrol-position: top right; border-top-right-radius: 4px; }\n"
               "QSpinBox::down-button { subcontrol-position: bottom right; border-bottom-right-radius: 4px; }\n"
               "QSpinBox::up-button:hover, QSpinBox::down-button:hover { background-color: #50505a; }\n"
               "QSpinBox::up-button:pressed, QSpinBox::down-button:pressed { background-color: %2; }\n"
               "QSpinBox::up-arrow, QSpinBox::down-arrow { image: none; width: 0px; height: 0px; }\n")
        .arg(QLatin1String(ICON_COLOR), QLatin1String(BUTTON_ACTIVE_BG));
}

class ChannelSpinBox final : public QSpinBox {
public:
    ChannelSpinBox()
    {
        // A spin box stops at 99 by default. This range covers a whole 8-bit channel and keeps
        // _spin_color() within what QColor accepts.
        setRange(0, 255);
        setFixedWidth(50);
        setStyleSheet(spin_box_qss());
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The base class draws first, otherwise its button faces would cover the triangles.
        QSpinBox::paintEvent(event);
        QStyleOptionSpinBox option;
        initStyleOption(&option);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // A box at 255 has no step up and one at 0 has no step down, so that arrow turns grey
        // although the box is enabled.
        const StepEnabled steps = stepEnabled();
        for (const auto &[control, up, flag] : {std::tuple{QStyle::SC_SpinBoxUp, true, StepUpEnabled},
                                                std::tuple{QStyle::SC_SpinBoxDown, false, StepDownEnabled}}) {
            const QRectF button = style()->subControlRect(QStyle::CC_SpinBox, &option, control, this);
            const bool pressed = option.activeSubControls == control && option.state.testFlag(QStyle::State_Sunken);
            QColor color(QLatin1String(pressed ? ICON_ACTIVE_COLOR : ICON_COLOR));
            if (!isEnabled() || !steps.testFlag(flag))
                color = QColor(0x6c, 0x6c, 0x74);
            // Each arrow moves half a pixel towards the edge the two buttons share.
            const QPointF c = button.center() + QPointF(0.5, up ? 0.5 : -0.5);
            // y grows downwards, so a negative rise puts the tip on top: the up arrow has its base
            // 2 below the centre and its tip 2 above, 7 wide and 4 high.
            const qreal half = 3.5, rise = up ? -2.0 : 2.0;
            const QPointF triangle[3] = {c + QPointF(-half, -rise), c + QPointF(half, -rise), c + QPointF(0, rise)};
            painter.setBrush(color);
            painter.drawPolygon(triangle, 3);
        }
    }
};

} // namespace

// ---- _Swatch ------------------------------------------------------------------------

_Swatch::_Swatch(const QString &swatch_color, QWidget *parent) : QToolButton(parent), color(swatch_color)
{
    setFixedSize(_SWATCH_SIZE, _SWATCH_SIZE);
    setCursor(Qt::PointingHandCursor);
    // Keeps the keyboard focus in the field being edited when a swatch is clicked.
    setFocusPolicy(Qt::NoFocus);
    setToolTip(color);
}

// _mark() calls this for every swatch on each edit; the early return limits repaints to swatches
// whose state changes.
void _Swatch::set_current(bool current)
{
    if (current == _current)
        return;
    _current = current;
    update();
}

void _Swatch::enterEvent(QEnterEvent *event)
{
    QToolButton::enterEvent(event);
    // paintEvent() picks the outline by underMouse(), so entering and leaving each need a repaint.
    update();
}

void _Swatch::leaveEvent(QEvent *event)
{
    QToolButton::leaveEvent(event);
    update();
}

void _Swatch::paintEvent(QPaintEvent *)
{
    const QColor fill(color);
    const QRectF box = QRectF(rect());
    const QColor light{QLatin1String(ICON_COLOR)};
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The one-pixel pen straddles the edge of the disc; half a pixel of inset keeps its outer half
    // inside the widget.
    QRectF disc = box.adjusted(0.5, 0.5, -0.5, -0.5);
    // In the 22-pixel box the ring is 2 wide, around a dark disc of 18. The colour disc is 22 - 9
    // = 13 across, 14 with its outline, which leaves a gap of 2 all round.
    if (_current) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(light);
        painter.drawEllipse(box);
        painter.setBrush(QColor(QLatin1String(TOOLBAR_BACKGROUND)));
        painter.drawEllipse(box.adjusted(2, 2, -2, -2));
        disc = box.adjusted(4.5, 4.5, -4.5, -4.5);
    }
    painter.setPen(QPen(QColor(underMouse() && !_current ? light : QColor(0x44, 0x44, 0x44)), 1.0));
    painter.setBrush(fill);
    painter.drawEllipse(disc);
    if (_current) {
        const QPointF c = box.center();
        QPainterPath check;
        check.moveTo(c + QPointF(-3.2, 0.2));
        check.lineTo(c + QPointF(-0.9, 2.5));
        check.lineTo(c + QPointF(3.3, -2.4));
        painter.setPen(QPen(QColor(_readable_text_on(fill)), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(check);
    }
}

// ---- ColorPicker ----------------------------------------------------------------------

ColorPicker::ColorPicker(const QString &initial_color, const QStringList &recent_colors, QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // A rule without a selector reaches the child widgets too, so the fields and the preview
    // override the background in sheets of their own.
    setStyleSheet(QStringLiteral("background-color: #1b1b1f; border-radius: 8px;"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);

    QStringList presets;
    for (const char *color : SUPPORTED_COLORS)
        presets << QString::fromLatin1(color);
    layout->addLayout(_swatch_grid(presets));
    if (!recent_colors.isEmpty()) {
        layout->addWidget(divider());
        layout->addWidget(caption(QStringLiteral("Recent")));
        layout->addLayout(_swatch_grid(recent_colors));
    }
    layout->addWidget(divider());

    auto *rgb_row = new QHBoxLayout;
    rgb_row->setSpacing(4);
    const char *names[3] = {"R", "G", "B"};
    for (int i = 0; i < 3; ++i) {
        auto *spin = new ChannelSpinBox;
        connect(spin, &QSpinBox::valueChanged, this, &ColorPicker::_on_spin_changed);
        _spins[i] = spin;
        rgb_row->addWidget(caption(QString::fromLatin1(names[i])));
        rgb_row->addWidget(spin);
    }
    layout->addLayout(rgb_row);

    auto *hex_row = new QHBoxLayout;
    hex_row->setSpacing(6);
    _hex = new QLineEdit;
    // No length limit here: it would cut a pasted " #00ff7f" before it is
    // trimmed. _on_hex_edited trims and keeps it to seven characters.
    _hex->setFixedWidth(70);
    _hex->setStyleSheet(QStringLiteral("QLineEdit { background-color: #2e2e34; color: #f2f2f2; "
                                       "border: 1px solid #444; border-radius: 4px; padding: 2px 4px; }"));
    // Only Enter applies the field: losing focus (a swatch click, Escape, a
    // click outside) must not apply text that was never entered.
    connect(_hex, &QLineEdit::returnPressed, this, &ColorPicker::_on_hex_entered);
    // textEdited fires for user input only, so the setText() calls in this class do not come back
    // here.
    connect(_hex, &QLineEdit::textEdited, this, &ColorPicker::_on_hex_edited);
    _preview = new QWidget;
    _preview->setFixedSize(20, 20);
    // A plain QWidget paints a style-sheet background only with this attribute.
    _preview->setAttribute(Qt::WA_StyledBackground);
    hex_row->addWidget(caption(QStringLiteral("HEX")));
    hex_row->addWidget(_hex);
    hex_row->addWidget(_preview);
    hex_row->addStretch(1);
    layout->addLayout(hex_row);

    _committed = QColor(initial_color);
    // Needs the spin boxes, the HEX field and the preview to exist. The boxes are already
    // connected, and the _updating guard keeps these first values from going out as an edit.
    _set_fields(_committed);
}

// Runs for the presets and again for any recent colours, appending to _swatches both times so that
// _mark() covers both grids. The swatches have no parent until the caller adds the grid to the
// popup's layout, which adopts them.
QGridLayout *ColorPicker::_swatch_grid(const QStringList &colors)
{
    auto *grid = new QGridLayout;
    grid->setSpacing(6);
    // Left-aligned so that recent swatches line up under the presets' columns.
    grid->setAlignment(Qt::AlignLeft);
    for (int index = 0; index < colors.size(); ++index) {
        const QString color = colors[index];
        auto *swatch = new _Swatch(color);
        _swatches << swatch;
        connect(swatch, &QToolButton::clicked, this, [this, color] {
            // Must precede close(): the click does not load its colour into the spin boxes, so
            // hideEvent() could find them different from _committed and commit their old colour as
            // a second choice.
            _finished = true;
            _committed = QColor(color);
            _mark(_committed);
            emit color_selected(color);
            close();
        });
        // Fills row by row: with four columns, index 5 lands in row 1, column 1.
        grid->addWidget(swatch, index / _COLUMNS, index % _COLUMNS);
    }
    return grid;
}

// Loads a colour into all fields without emitting. Unguarded, each setValue() would report a
// half-loaded mix: going from #000000 to #ff8000 would first announce #ff0000.
void ColorPicker::_set_fields(const QColor &color)
{
    _updating = true;
    _spins[0]->setValue(color.red());
    _spins[1]->setValue(color.green());
    _spins[2]->setValue(color.blue());
    _hex->setText(color.name());
    _updating = false;
    _refresh_preview(color);
    _mark(color);
}

// A colour that is both a preset and a recent one gets marked in both grids; a colour in neither
// clears every mark.
void ColorPicker::_mark(const QColor &color)
{
    // Compared as colours: a recent "#ABCDEF" is the pen's "#abcdef".
    for (_Swatch *swatch : _swatches)
        swatch->set_current(QColor(swatch->color) == color);
}

// A string that QColor cannot parse changes nothing, so the fields and the Escape colour stay as
// they were.
void ColorPicker::set_current_color(const QString &color)
{
    const QColor wanted(color);
    if (!wanted.isValid())
        return;
    _committed = wanted;
    // When the boxes already hold the colour, only the marks are redone; _set_fields() would
    // overwrite text being typed in the HEX field.
    if (_spin_color() != wanted)
        _set_fields(wanted);
    else
        _mark(wanted);
}

void ColorPicker::_refresh_preview(const QColor &color)
{
    _preview->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 4px; border: 1px solid #444;")
                                .arg(color.name()));
}

// The boxes are read rather than the HEX field because that may hold half-typed text.
QColor ColorPicker::_spin_color() const
{
    return QColor(_spins[0]->value(), _spins[1]->value(), _spins[2]->value());
}

// Leaves _committed alone: the difference between it and the boxes is what tells Escape and
// hideEvent() that a live edit is pending.
void ColorPicker::_on_spin_changed()
{
    if (_updating)
        return;
    const QColor color = _spin_color();
    _updating = true;
    _hex->setText(color.name());
    _updating = false;
    _refresh_preview(color);
    _mark(color);
    emit color_changed(color.name());
}

void ColorPicker::_on_hex_edited(const QString &text)
{
    const QString trimmed = text.trimmed().left(7);
    // setText() moves the cursor to the end, so it is called only when the text needs cutting:
    // "#00ff7f9" becomes "#00ff7f".
    if (trimmed != text)
        _hex->setText(trimmed);
}

void ColorPicker::_on_hex_entered()
{
    if (_updating)
        return;
    const QRegularExpressionMatch match = _HEX_RE.match(_hex->text().trimmed());
    // Text that is no colour is replaced by the boxes' current colour, and nothing is emitted.
    if (!match.hasMatch()) {
        _set_fields(_spin_color());
        return;
    }
    const QColor color(QLatin1Char('#') + match.captured(1));
    // Typing "00FF7F" sets the boxes to 0, 255 and 127 and commits "#00ff7f". With the boxes
    // loaded first they equal _committed afterwards, so closing the popup without further edits
    // commits nothing more.
    _set_fields(color);
    _commit(color.name());
}

// _committed is stored before the signal, so a receiver that closes the popup does not trigger a
// second commit.
void ColorPicker::_commit(const QString &color)
{
    _committed = QColor(color);
    emit color_selected(color);
}

void ColorPicker::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (!_finished) {
            // Set before close(), or hideEvent() would commit the very edit being cancelled. The
            // old colour goes out as color_changed, since going back is not a new choice.
            _finished = true;
            if (_spin_color() != _committed)
                emit color_changed(_committed.name());
        }
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Also runs after a swatch click or Escape, where _finished is already set. Only the boxes count
// here: HEX text that was not entered is ignored.
void ColorPicker::hideEvent(QHideEvent *event)
{
    // Closed by a click outside: a live edit left standing is the choice.
    if (!_finished) {
        _finished = true;
        if (_spin_color() != _committed)
            _commit(_spin_color().name());
    }
    QWidget::hideEvent(event);
}

void ColorPicker::paintEvent(QPaintEvent *)
{
    paint_popup_background(this);
}
