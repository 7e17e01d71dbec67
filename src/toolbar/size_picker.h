#pragma once
// The pen-size popup: one dot per supported size; a click picks and closes.
#include <QToolButton>
#include <QWidget>

inline constexpr int _MAX_DOT = 20;

class _SizeDot final : public QToolButton {
    Q_OBJECT
public:
    explicit _SizeDot(int size_value, QWidget *parent = nullptr);
    const int size_value;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class SizePicker final : public QWidget {
    Q_OBJECT
public:
    explicit SizePicker(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

signals:
    void size_selected(int size);
};
