/*
 * Scrolls an editable script by moving its vertical scroll bar from a repeating timer. The timer
 * runs exactly while _playing is true, and set_playing is the one place that changes the flag, the
 * timer, the read-only state and the button text together. The speed slider has no connection: its
 * value is read at each step, so a change takes effect on the next tick. The size slider acts at
 * once through its signal. Closing goes through set_playing as well, so a hidden window does not
 * go on scrolling.
 */
#include "toolbar/teleprompter_window.h"

#include "config/constants.h"
#include "ui/styles.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QSlider>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString TITLE = QStringLiteral("Lumidraw Teleprompter");
const QString PLAY_TEXT = QStringLiteral("Play");
const QString PAUSE_TEXT = QStringLiteral("Pause");
const QString SPEED_TEXT = QStringLiteral("Speed");
const QString SIZE_TEXT = QStringLiteral("Size");
constexpr int INITIAL_WIDTH = 480;
constexpr int INITIAL_HEIGHT = 320;

// The markers are filled by position, and several of them appear more than once, so a new colour
// needs its own number and its argument in the matching place.
QString window_style()
{
    // The selection colours also fill the sliders' groove up to the handle.
    return QStringLiteral("QWidget { background-color: %1; color: %2; selection-background-color: %5; "
                          "selection-color: %6; }\n"
                          "QTextEdit { background-color: %3; color: %2; border: 1px solid %4; border-radius: 6px; }\n"
                          "QToolButton { color: %2; background: transparent; border: 1px solid %4; "
                          "border-radius: 6px; padding: 3px 10px; }\n"
                          "QToolButton:hover { background-color: %4; }\n"
                          "QLabel { color: %2; }\n")
        .arg(QLatin1String(TOOLBAR_BACKGROUND), QLatin1String(ICON_COLOR), QLatin1String(TELEPROMPTER_SCRIPT_BACKGROUND),
             QLatin1String(TOOLBAR_BORDER), QLatin1String(BUTTON_ACTIVE_BG), QLatin1String(ICON_ACTIVE_COLOR));
}

QSlider *make_slider(int minimum, int maximum, int value, QWidget *parent)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    // The range has to come first: a new slider covers 0 to 99, and setValue would clamp a larger
    // value to that.
    slider->setRange(minimum, maximum);
    slider->setValue(value);
    return slider;
}

} // namespace

TeleprompterWindow::TeleprompterWindow(const QString &initial_text, QWidget *parent)
    // Title and close button only: minimised, a window without a taskbar
    // entry would have no way back.
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      _script(new QTextEdit(this)),
      _play_button(new QToolButton(this)),
      _speed_slider(make_slider(TELEPROMPTER_MIN_SPEED, TELEPROMPTER_MAX_SPEED, TELEPROMPTER_DEFAULT_SPEED, this)),
      _size_slider(make_slider(TELEPROMPTER_MIN_FONT_SIZE, TELEPROMPTER_MAX_FONT_SIZE, TELEPROMPTER_DEFAULT_FONT_SIZE,
                               this)),
      _scroll_timer(new QTimer(this))
{
    setWindowTitle(TITLE);
    resize(INITIAL_WIDTH, INITIAL_HEIGHT);
    setStyleSheet(window_style());

    // Pasted text loses its formatting, so what is on screen matches the plain text that text()
    // returns and text_changed carries.
    _script->setAcceptRichText(false);
    _script->setPlainText(initial_text);
    // Called directly because the size slider got its starting value before its signal was
    // connected, so nothing else would apply it.
    _set_font_size(TELEPROMPTER_DEFAULT_FONT_SIZE);

    _play_button->setText(PLAY_TEXT);
    _play_button->setCursor(Qt::PointingHandCursor);

    auto *controls = new QHBoxLayout;
    controls->addWidget(_play_button);
    controls->addWidget(new QLabel(SPEED_TEXT, this));
    controls->addWidget(_speed_slider);
    controls->addWidget(new QLabel(SIZE_TEXT, this));
    controls->addWidget(_size_slider);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(_script);
    layout->addLayout(controls);

    // Only the interval is set here; the timer first starts in set_playing, so a new window stands
    // still.
    _scroll_timer->setInterval(TELEPROMPTER_TICK_INTERVAL_MS);
    connect(_scroll_timer, &QTimer::timeout, this, &TeleprompterWindow::_scroll_step);
    connect(_play_button, &QToolButton::clicked, this, &TeleprompterWindow::toggle_playing);
    connect(_size_slider, &QSlider::valueChanged, this, &TeleprompterWindow::_set_font_size);
    // Connected after the initial text went in, so that it is not announced.
    connect(_script, &QTextEdit::textChanged, this, [this] { emit text_changed(_script->toPlainText()); });
}

QString TeleprompterWindow::text() const
{
    return _script->toPlainText();
}

void TeleprompterWindow::toggle_playing()
{
    set_playing(!_playing);
}

void TeleprompterWindow::set_playing(bool playing)
{
    // Makes repeated calls harmless, which lets closeEvent ask for a stop without checking whether
    // anything is playing.
    if (playing == _playing)
        return;
    _playing = playing;
    _script->setReadOnly(playing);
    if (playing)
        _scroll_timer->start();
    else
        _scroll_timer->stop();
    _play_button->setText(playing ? PAUSE_TEXT : PLAY_TEXT);
}

void TeleprompterWindow::_scroll_step()
{
    QScrollBar *bar = _script->verticalScrollBar();
    // The scroll bar clamps to its range: at 998 of 1000, a step of 3 ends at 1000. Reaching the
    // end does not stop playing; the timer goes on until set_playing(false).
    bar->setValue(bar->value() + _speed_slider->value());
}

void TeleprompterWindow::_set_font_size(int points)
{
    QFont font = _script->font();
    // This works because window_style names no font: a font size in the style sheet would override
    // the one set here.
    font.setPointSize(points);
    _script->setFont(font);
}

void TeleprompterWindow::closeEvent(QCloseEvent *event)
{
    set_playing(false);
    // An accepted close event would let Qt finish the close itself. Refusing it leaves only the
    // hide below, and the widget stays alive with its text and scroll position.
    event->ignore();
    hide();
    // Comes last, so a receiver already finds the window hidden and playing() false.
    emit closed();
}
