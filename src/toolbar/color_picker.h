#pragma once
// The colour popup: preset and recent swatches (a click picks and closes) and
// live RGB / HEX fields (every valid change is reported, the popup stays).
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

signals:
    void color_selected(const QString &color);

private:
    QGridLayout *_swatch_grid(const QStringList &colors);
    void _set_fields(const QColor &color);
    void _refresh_preview(const QColor &color);
    QColor _spin_color() const;
    void _on_spin_changed();
    void _on_hex_finished();

    QSpinBox *_spins[3] = {};
    QLineEdit *_hex = nullptr;
    QWidget *_preview = nullptr;
    bool _updating = false;
};
