#include "toolbar/color_picker.h"

#include "config/constants.h"
#include "toolbar/flyout_rows.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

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

} // namespace

ColorPicker::ColorPicker(const QString &initial_color, const QStringList &recent_colors, QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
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
        auto *spin = new QSpinBox;
        spin->setRange(0, 255);
        spin->setFixedWidth(50);
        spin->setStyleSheet(QStringLiteral("QSpinBox { background-color: #2e2e34; color: #f2f2f2; "
                                           "border: 1px solid #444; border-radius: 4px; padding: 1px; }"));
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
    _set_fields(_committed);
}

QGridLayout *ColorPicker::_swatch_grid(const QStringList &colors)
{
    auto *grid = new QGridLayout;
    grid->setSpacing(6);
    // Left-aligned so that recent swatches line up under the presets' columns.
    grid->setAlignment(Qt::AlignLeft);
    for (int index = 0; index < colors.size(); ++index) {
        const QString color = colors[index];
        auto *swatch = new QToolButton;
        swatch->setFixedSize(_SWATCH_SIZE, _SWATCH_SIZE);
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->setFocusPolicy(Qt::NoFocus);
        swatch->setToolTip(color);
        swatch->setStyleSheet(QStringLiteral("QToolButton { background-color: %1; border-radius: %2px; "
                                             "border: 1px solid #444; }"
                                             "QToolButton:hover { border: 1px solid #f2f2f2; }")
                                  .arg(color)
                                  .arg(_SWATCH_SIZE / 2));
        connect(swatch, &QToolButton::clicked, this, [this, color] {
            _finished = true;
            _committed = QColor(color);
            emit color_selected(color);
            close();
        });
        grid->addWidget(swatch, index / _COLUMNS, index % _COLUMNS);
    }
    return grid;
}

void ColorPicker::_set_fields(const QColor &color)
{
    _updating = true;
    _spins[0]->setValue(color.red());
    _spins[1]->setValue(color.green());
    _spins[2]->setValue(color.blue());
    _hex->setText(color.name());
    _updating = false;
    _refresh_preview(color);
}

void ColorPicker::_refresh_preview(const QColor &color)
{
    _preview->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 4px; border: 1px solid #444;")
                                .arg(color.name()));
}

QColor ColorPicker::_spin_color() const
{
    return QColor(_spins[0]->value(), _spins[1]->value(), _spins[2]->value());
}

void ColorPicker::_on_spin_changed()
{
    if (_updating)
        return;
    const QColor color = _spin_color();
    _updating = true;
    _hex->setText(color.name());
    _updating = false;
    _refresh_preview(color);
    emit color_changed(color.name());
}

void ColorPicker::_on_hex_edited(const QString &text)
{
    const QString trimmed = text.trimmed().left(7);
    if (trimmed != text)
        _hex->setText(trimmed);
}

void ColorPicker::_on_hex_entered()
{
    if (_updating)
        return;
    const QRegularExpressionMatch match = _HEX_RE.match(_hex->text().trimmed());
    if (!match.hasMatch()) {
        _set_fields(_spin_color());
        return;
    }
    const QColor color(QLatin1Char('#') + match.captured(1));
    _set_fields(color);
    _commit(color.name());
}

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
            _finished = true;
            if (_spin_color() != _committed)
                emit color_changed(_committed.name());
        }
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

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
