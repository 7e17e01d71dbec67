/*
 * Shows one empty, frameless, translucent window on top of the whole virtual desktop and writes
 * "ready" to stderr from a zero timer, which fires only once the event loop runs.
 */
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal Overlay"));
    window.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.setGeometry(QGuiApplication::primaryScreen()->virtualGeometry());
    window.show();
    QTimer::singleShot(0, [] {
        std::fputs("ready\n", stderr);
        std::fflush(stderr);
    });
    return app.exec();
}
