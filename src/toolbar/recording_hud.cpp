/*
 * Lays out the floating recording window and maps two pushed-in values, the elapsed seconds and
 * the paused flag, onto its labels. Control runs in a loop through the owner: a click on either
 * button only leaves as a signal, and the text and the dot change when the owner calls the setters
 * in answer. The dot's colour is chosen by the style sheet from a dynamic property, so the setter
 * and the sheet have to agree on the property's name.
 */
#include "toolbar/recording_hud.h"

#include "toolbar/drag_frame.h"
#include "toolbar/timer_hud.h"
#include "ui/styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariant>

namespace {
const QString PAUSE_TEXT = QStringLiteral("Pause");
const QString RESUME_TEXT = QStringLiteral("Resume");
const QString STOP_TEXT = QStringLiteral("Stop");

QString frame_style()
{
    // Both dot rules match while paused is true; the one with the attribute selector is more
    // specific, so its colour wins without repeating the font size.
    return hud_frame_qss(QStringLiteral("RecordingHudFrame")) +
           QStringLiteral("QLabel#RecordingDot { color: %1; font-size: 16px; }\n"
                          "QLabel#RecordingDot[paused=\"true\"] { color: %2; }\n")
               .arg(QLatin1String(RECORDING_BADGE_COLOR), QLatin1String(ICON_COLOR));
}
}  // namespace

RecordingHud::RecordingHud(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus),
      _frame(new DragFrame(this)),
      _dot(new QLabel(QString(QChar(0x25CF)), _frame)),
      _time_label(new QLabel(QStringLiteral("00:00"), _frame)),
      _pause_button(new QToolButton(_frame)),
      _stop_button(new QToolButton(_frame))
{
    setWindowTitle(QStringLiteral("Lumidraw Recording"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_frame);
    _frame->setObjectName(QStringLiteral("RecordingHudFrame"));
    _frame->setStyleSheet(frame_style());

    auto *row = new QHBoxLayout(_frame);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    _dot->setObjectName(QStringLiteral("RecordingDot"));
    // Presses on the labels reach the frame and drag the window.
    for (QLabel *label : {_dot, _time_label}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(label);
    }
    _pause_button->setText(PAUSE_TEXT);
    _stop_button->setText(STOP_TEXT);
    for (QToolButton *button : {_pause_button, _stop_button}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        row->addWidget(button);
    }
    // Wide enough for either text, so that Stop does not move when Pause turns into Resume.
    ensurePolished();
    int widest = 0;
    // Pause comes last on purpose: the loop leaves the button with the text it measured last, and
    // a new window has to show Pause.
    for (const QString &text : {RESUME_TEXT, PAUSE_TEXT}) {
        _pause_button->setText(text);
        widest = std::max(widest, _pause_button->sizeHint().width());
    }
    _pause_button->setMinimumWidth(widest);
    // Signal to signal: the click changes nothing here, so the button keeps its text until
    // set_paused is called.
    connect(_pause_button, &QToolButton::clicked, this, &RecordingHud::pause_toggle_requested);
    connect(_stop_button, &QToolButton::clicked, this, &RecordingHud::stop_requested);
    // Runs after the minimum width is set, so the window's size already includes the room reserved
    // for the longer text.
    adjustSize();
}

void RecordingHud::set_elapsed_seconds(qint64 seconds)
{
    _time_label->setText(format_elapsed(seconds));
}

void RecordingHud::set_paused(bool paused)
{
    _pause_button->setText(paused ? RESUME_TEXT : PAUSE_TEXT);
    const QVariant current = _dot->property("paused");
    // Before the first call the property does not exist and the variant is invalid, so even a
    // first false is stored and styled. After that a repeated value stops here and saves the
    // restyling.
    if (current.isValid() && current.toBool() == paused)
        return;
    _dot->setProperty("paused", paused);
    // Qt does not re-evaluate property selectors when a dynamic property changes. Without this
    // pair the dot would keep its former colour.
    _dot->style()->unpolish(_dot);
    _dot->style()->polish(_dot);
}

QString RecordingHud::elapsed_text() const { return _time_label->text(); }
QString RecordingHud::pause_text() const { return _pause_button->text(); }
