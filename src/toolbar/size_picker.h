#pragma once
// The pen-size popup: one entry per supported size, each a stroke of that
// size's real width in the current colour with its number beside it; the
// current size is marked. A click picks and closes.
#include "config/constants.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QToolButton>
#include <QWidget>

inline constexpr int _MAX_DOT = 20;
// An entry: room for a stroke sample and a two-digit number.
inline constexpr int _SIZE_ENTRY_WIDTH = 84;
inline constexpr int _SIZE_ENTRY_HEIGHT = 28;

class _SizeDot final : public QToolButton {
    Q_OBJECT
public:
    explicit _SizeDot(int size_value, QWidget *parent = nullptr);
    const int size_value;

    void set_color(const QColor &color);
    void set_current(bool current);
    bool is_current() const { return _current; }
    // Where the stroke sample runs, in the entry's coordinates.
    QLineF sample_line() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _color;
    bool _current = false;
};

class SizePicker final : public QWidget {
    Q_OBJECT
public:
    explicit SizePicker(int current_size = DEFAULT_PEN_SIZE,
                        const QString &color = QString::fromLatin1(DEFAULT_COLOR), QWidget *parent = nullptr);

    // The one testing seam: the entries a user clicks.
    class Testing {
    public:
        const QList<_SizeDot *> &entries() const { return _picker._entries; }

    private:
        friend class SizePicker;
        explicit Testing(SizePicker &picker) : _picker(picker) {}
        SizePicker &_picker;
    };
    Testing testing() { return Testing(*this); }

    // The pen changed while the popup is open: the samples and the mark follow.
    void set_color(const QString &color);
    void set_current_size(int size);

protected:
    void paintEvent(QPaintEvent *event) override;

signals:
    void size_selected(int size);

private:
    QList<_SizeDot *> _entries;
};
