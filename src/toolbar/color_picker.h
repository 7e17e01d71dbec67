#pragma once
// The colour popup: preset and recent swatches (a click picks and closes) and
// RGB / HEX fields. Spin-box edits are live (color_changed, the popup stays);
// a choice is committed (color_selected, once) by a swatch, by Enter in the
// HEX field, or by the popup closing on a changed colour. Escape cancels:
// typed text is dropped and a live edit is taken back.
#include <QColor>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QWidget>

class QGridLayout;
class QLineEdit;
class QSpinBox;

inline constexpr int _SWATCH_SIZE = 22;
inline constexpr int _COLUMNS = 4;
extern const QRegularExpression _HEX_RE;

class ColorPicker final : public QWidget {
    Q_OBJECT
public:
    explicit ColorPicker(const QString &initial_color = QStringLiteral("#ff0000"),
                         const QStringList &recent_colors = {}, QWidget *parent = nullptr);

    QSpinBox *red_spin() const { return _spins[0]; }
    QSpinBox *green_spin() const { return _spins[1]; }
    QSpinBox *blue_spin() const { return _spins[2]; }
    QLineEdit *hex_edit() const { return _hex; }
    QWidget *preview() const { return _preview; }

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
    void _refresh_preview(const QColor &color);
    QColor _spin_color() const;
    void _on_spin_changed();
    void _on_hex_entered();
    void _on_hex_edited(const QString &text);
    void _commit(const QString &color);

    QSpinBox *_spins[3] = {};
    QLineEdit *_hex = nullptr;
    QWidget *_preview = nullptr;
    bool _updating = false;
    // The colour the pen had from the last commit (or the opening).
    QColor _committed;
    // Set once the popup's outcome is decided, so closing adds nothing.
    bool _finished = false;
};
