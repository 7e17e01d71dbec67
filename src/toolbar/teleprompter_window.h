#pragma once
// The presenter's script window: a text area that scrolls at an adjustable
// speed while playing (read-only then), a text-size slider, and the system's
// title bar. A close request is refused and turned into hiding plus `closed`,
// so the toolbar's switch can follow and the same window, text and scroll
// position come back next time. The window persists nothing itself: every
// edit is announced through `text_changed`.
#include <QString>
#include <QWidget>

class QSlider;
class QTextEdit;
class QTimer;
class QToolButton;

class TeleprompterWindow final : public QWidget {
    Q_OBJECT
public:
    // Setting the initial text emits nothing.
    explicit TeleprompterWindow(const QString &initial_text = QString(), QWidget *parent = nullptr);

    QString text() const;
    bool playing() const { return _playing; }
    void toggle_playing();
    void set_playing(bool playing);

    // The one testing seam: the parts a user types into and moves, and a
    // scroll step without waiting for its timer.
    class Testing {
    public:
        QTextEdit *script_area() const { return _window._script; }
        QToolButton *play_button() const { return _window._play_button; }
        QSlider *speed_slider() const { return _window._speed_slider; }
        QSlider *size_slider() const { return _window._size_slider; }
        QTimer *scroll_timer() const { return _window._scroll_timer; }
        void scroll_step() const { _window._scroll_step(); }

    private:
        friend class TeleprompterWindow;
        explicit Testing(TeleprompterWindow &window) : _window(window) {}
        TeleprompterWindow &_window;
    };
    Testing testing() { return Testing(*this); }

signals:
    // The whole plain text, after every change of the script.
    void text_changed(const QString &text);
    // A close request hid the window.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // One scroll step: the speed slider's value, in scroll-bar units (pixels).
    void _scroll_step();
    void _set_font_size(int points);

    bool _playing = false;
    QTextEdit *_script;
    QToolButton *_play_button;
    QSlider *_speed_slider;
    QSlider *_size_slider;
    QTimer *_scroll_timer;
};
