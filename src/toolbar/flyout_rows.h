#pragma once
// Building blocks of the toolbar's list flyouts: the self-painted popup, the
// full-width clickable row, and the ON/OFF pill of a switch.
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <optional>

class QVBoxLayout;

inline constexpr int ICON_SIZE = 20;
inline constexpr int ROW_HEIGHT = 34;
inline constexpr int ROW_MIN_WIDTH = 190;
inline constexpr const char *_PILL_OFF_BG = "#3a3a42";
inline constexpr const char *_PILL_OFF_TEXT = "#c8c8d0";
extern const QString _POPUP_QSS;

// "<name>.png" from the icons folder at ICON_SIZE logical pixels (the @2x file
// on 200 % screens); an empty pixmap when the file does not exist.
QPixmap icon_pixmap(const QString &icon_name);
// Same size and pixel ratio, every pixel keeps its alpha and takes `color`.
QPixmap _tinted(const QPixmap &pixmap, const QColor &color);
// Re-polishes `widget` and everything below it so property rules apply again.
void _repolish(QWidget *widget);
// Dark text on light backgrounds, white on dark ones (relative luminance).
QString _readable_text_on(const QColor &background);
QLabel *shortcut_label(const QString &text);
// The dark rounded face of every popup; translucent windows get no style-sheet background.
void paint_popup_background(QWidget *popup);

class FlyoutPopup : public QWidget {
    Q_OBJECT
public:
    explicit FlyoutPopup(QWidget *parent = nullptr);

    // Takes the row into the layout and shows its tooltip below it.
    QToolButton *add_row(QToolButton *row);
    QWidget *add_divider();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *_layout;
};

class FlyoutRow final : public QToolButton {
    Q_OBJECT
public:
    // The row adopts `trailing` (a shortcut label or a pill).
    FlyoutRow(const QString &icon_name, const QString &name, QLabel *trailing, const QString &tooltip,
              QWidget *parent = nullptr);

    void set_icon(const QString &icon_name);
    void set_active(bool active);
    bool is_active() const;

    QSize sizeHint() const override;

    // The one testing seam: the labels the row is made of.
    class Testing {
    public:
        QLabel *icon_label() const { return _row._icon_label; }
        QLabel *name_label() const { return _row._name_label; }
        QLabel *trailing() const { return _row._trailing; }

    private:
        friend class FlyoutRow;
        explicit Testing(FlyoutRow &row) : _row(row) {}
        FlyoutRow &_row;
    };
    Testing testing() { return Testing(*this); }

private:
    void _show_pixmap();

    QLabel *_icon_label;
    QLabel *_name_label;
    QLabel *_trailing;

    QPixmap _plain;
    QPixmap _tinted_pixmap;
};

class StatePill final : public QLabel {
    Q_OBJECT
public:
    explicit StatePill(bool enabled, const QString &on_color = QString(), QWidget *parent = nullptr);

    bool enabled_state() const { return _state.value_or(false); }
    void set_enabled_state(bool enabled);

private:
    QString _on_color;
    std::optional<bool> _state;
};
