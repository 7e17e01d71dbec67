#pragma once
// Small xcb helpers for the tests that look at real X windows, and the
// programs (xdotool) that find them by title.
#include "x11_tools.h"

#include <QColor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPalette>
#include <QWidget>
#include <QtTest>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

// The first visible window with exactly this title once there is one, or
// empty after `timeout_ms`.
inline QString wait_for_window(const QString &title, int timeout_ms = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeout_ms) {
        const QString id = find_window(title);
        if (!id.isEmpty())
            return id;
        QTest::qWait(100);
    }
    return {};
}

inline xcb_connection_t *connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// An xcb reply owned by the caller and freed with the C allocator.
template <typename T>
std::unique_ptr<T, decltype(&std::free)> owned(T *reply)
{
    return {reply, &std::free};
}

// The window manager's frame around a client window, or none.
inline xcb_window_t frame_of(unsigned long window)
{
    xcb_connection_t *c = connection();
    auto tree = owned(xcb_query_tree_reply(c, xcb_query_tree(c, static_cast<xcb_window_t>(window)), nullptr));
    return tree && tree->parent != tree->root ? tree->parent : xcb_window_t{XCB_WINDOW_NONE};
}

// Pixels of `image` farther than `tolerance` from `color` in some channel.
inline int pixels_off(const QImage &image, const QColor &color, int tolerance)
{
    int off = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - color.red()) > tolerance || std::abs(p.green() - color.green()) > tolerance ||
                std::abs(p.blue() - color.blue()) > tolerance)
                ++off;
        }
    return off;
}

// A plain coloured window that counts the mouse presses it receives.
class ClickTarget : public QWidget {
public:
    explicit ClickTarget(const QColor &color, Qt::WindowFlags flags = {}) : QWidget(nullptr, flags)
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, color);
        setPalette(p);
    }
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        event->accept();
    }
};
