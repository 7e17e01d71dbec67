#pragma once
// The small floating window of a recording in progress: a red dot, the
// recorded time, Pause/Resume and Stop. It keeps no clock: the controller
// pushes the recorder's active seconds in, so the time shown is the video's.
#include <QWidget>

class DragFrame;
class QLabel;
class QToolButton;

class RecordingHud final : public QWidget {
    Q_OBJECT
public:
    explicit RecordingHud(QWidget *parent = nullptr);

    // Whole seconds as the stopwatch shows them: "01:15", "01:02:05".
    void set_elapsed_seconds(qint64 seconds);
    // "Resume" and a light dot while paused, "Pause" and a red dot otherwise.
    void set_paused(bool paused);

    QString elapsed_text() const;
    QString pause_text() const;

signals:
    void pause_toggle_requested();
    void stop_requested();

private:
    DragFrame *_frame;
    QLabel *_dot;
    QLabel *_time_label;
    QToolButton *_pause_button;
    QToolButton *_stop_button;
};
