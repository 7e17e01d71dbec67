// Which backend runs: the build's native one only when Qt runs on its window
// system, the null one otherwise; the shell, which needs no window system,
// always the build's. Run twice: offscreen and on the test X server.
#include "config.h"
#include "platform/grab_beneath.h"
#include "platform/platform.h"
#include "platform/shell.h"
#include "platform/window_shape.h"
#include "utils/exceptions.h"

#include <QGuiApplication>
#include <QtTest>

class TestPlatform : public QObject {
    Q_OBJECT

private slots:
    void backend_follows_the_qt_platform();
    void null_backends_report_unavailable();
};

void TestPlatform::backend_follows_the_qt_platform()
{
    // "xcb" is the name of Qt's X11 platform plugin; an offscreen run reports another name.
    const bool on_x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    QCOMPARE(platform::built_backend(), LUMIDRAW_WITH_X11 ? platform::Backend::x11 : platform::Backend::null);
    QCOMPARE(platform::current_backend(),
             on_x11 && LUMIDRAW_WITH_X11 ? platform::Backend::x11 : platform::Backend::null);
    const bool window_system_null = platform::current_backend() == platform::Backend::null;
    // Both sides are booleans, so this checks the two directions at once: the null object is used
    // exactly when the current backend is null. In an X11 build run offscreen, the window shape
    // and grab must be the null objects while the shell must not be.
    QCOMPARE(&platform::window_shape() == &platform::window_shape_null(), window_system_null);
    QCOMPARE(&platform::grab_beneath() == &platform::grab_beneath_null(), window_system_null);
    QCOMPARE(&platform::shell() == &platform::shell_null(), platform::built_backend() == platform::Backend::null);
}

void TestPlatform::null_backends_report_unavailable()
{
    const QString text = QString::fromStdString(platform::unavailable_text());
    // Only the end of the text is fixed here, so wording in front of it may vary.
    QVERIFY2(text.endsWith(QStringLiteral("window system is not available (Qt platform '%1')")
                               .arg(QGuiApplication::platformName())),
             qPrintable(text));
    try {
        platform::window_shape_null().set_click_through(1, true);
        QFAIL("the null backend did not raise");
    } catch (const OverlayError &e) {
        // The exception text is the failed action followed by the same unavailable_text().
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Could not toggle click-through: ") + text);
    }
    // Unlike the other two calls, a grab reports failure through an empty result, not an
    // exception.
    QVERIFY(!platform::grab_beneath_null().grab_beneath(1, QRect(0, 0, 8, 8)));
    try {
        platform::shell_null().select_file(QStringLiteral("/tmp/x.png"));
        QFAIL("the null shell did not raise");
    } catch (const OverlayError &e) {
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(QLatin1String("Could not show /tmp/x.png in Explorer: ")), e.what());
    }
}

// QTEST_MAIN creates the application object before the tests run, which gives platformName() a
// value.
QTEST_MAIN(TestPlatform)
#include "test_platform.moc"
