#pragma once
// The colour popup: preset and recent swatches (a click picks and closes) and
// RGB / HEX fields. Spin-box edits are live (color_changed, the popup stays);
// a choice is committed (color_selected, once) by a swatch, by Enter in the
// HEX field, or by the popup closing on a changed colour. Escape cancels:
// typed text is dropped and a live edit is taken back. The swatches of the
// current colour carry a ring and a check, wherever the colour came from.
#include <QColor>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

class QGridLayout;
class QLineEdit;
class QSpinBox;

inline constexpr int _SWATCH_SIZE = 22;
inline constexpr int _COLUMNS = 4;
extern const QRegularExpression _HEX_RE;

// One colour disc. The current one shrinks inside a light ring with a dark
// gap, and a check in the colour that reads on the disc: the ring shows on
// the dark popup whatever the disc's colour, the check on every disc.
class _Swatch final : public QToolButton {
    Q_OBJECT
public:
    explicit _Swatch(const QString &color, QWidget *parent = nullptr);

    const QString color;
    bool is_current() const { return _current; }
    void set_current(bool current);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool _current = false;
};

class ColorPicker final : public QWidget {
    Q_OBJECT
public:
    explicit ColorPicker(const QString &initial_color = QStringLiteral("#ff0000"),
                         const QStringList &recent_colors = {}, QWidget *parent = nullptr);

    // The one testing seam: the fields, the preview and the swatches a user
    // sees and types into.
    class Testing {
    public:
        QSpinBox *red_spin() const { return _picker._spins[0]; }
        QSpinBox *green_spin() const { return _picker._spins[1]; }
        QSpinBox *blue_spin() const { return _picker._spins[2]; }
        QLineEdit *hex_edit() const { return _picker._hex; }
        QWidget *preview() const { return _picker._preview; }
        const QList<_Swatch *> &swatches() const { return _picker._swatches; }

    private:
        friend class ColorPicker;
        explicit Testing(ColorPicker &picker) : _picker(picker) {}
        ColorPicker &_picker;
    };
    Testing testing() { return Testing(*this); }

    // The colour changed elsewhere (a shortcut, a project, the toolbar): the
    // fields and the mark follow it, and it becomes what Escape goes back to.
    // Emits nothing.
    void set_current_color(const QString &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

signals:
    // A committed choice: it enters the recent colours.
    void color_selected(const QString &color);
    // A live edit: the pen follows it, nothing is stored.
    void color_changed(const QString &color);

private:
    QGridLayout *_swatch_grid(const QStringList &colors);
    void _set_fields(const QColor &color);
    void _mark(const QColor &color);
    void _refresh_preview(const QColor &color);
    QColor _spin_color() const;
    void _on_spin_changed();
    void _on_hex_entered();
    void _on_hex_edited(const QString &text);
    void _commit(const QString &color);

    QSpinBox *_spins[3] = {};
    QLineEdit *_hex = nullptr;
    QWidget *_preview = nullptr;
    QList<_Swatch *> _swatches;
    bool _updating = false;
    // The colour the pen had from the last commit (or the opening).
    QColor _committed;
    // Set once the popup's outcome is decided, so closing adds nothing.
    bool _finished = false;
};
