/*
 * Checks where a toast is placed and how it behaves on screen. The placement rows feed
 * toast_position() with plain rectangles, so they depend on no real display. The other tests show
 * a real Toast and look at its label, hide timer and window flags, covering replacement of a
 * message, timed hiding and keeping the focus where it was.
 */
#include "ui/styles.h"
#include "ui/toast.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>

class TestToast : public QObject {
    Q_OBJECT
private slots:
    void placement_data();
    void placement();
    void new_message_replaces_the_old();
    void never_takes_the_focus();
};

void TestToast::placement_data()
{
    // The column names and types must match the QFETCH lines in placement().
    QTest::addColumn<QRect>("target");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("placement");
    QTest::addColumn<QPoint>("expected");
    const QSize bubble(200, 30);
    // The gap is 6: the target ends at 100 + 40 = 140, so the toast starts at x 146, level with
    // the target's top.
    QTest::newRow("beside") << QRect(100, 100, 40, 40) << bubble << "beside" << QPoint(146, 100);
    QTest::newRow("below") << QRect(100, 100, 40, 40) << bubble << "below" << QPoint(100, 146);
    // On the right it would end at 1906 + 200 = 2106, past 1920, so it moves to the left of the
    // target.
    QTest::newRow("beside flips left at the right edge")
        << QRect(1860, 100, 40, 40) << bubble << "beside" << QPoint(1860 - 6 - 200, 100);
    // Ends at 1720 + 200 = 1920, exactly the screen width, which still counts as fitting.
    QTest::newRow("beside fits exactly at the right end")
        << QRect(1674, 100, 40, 40) << bubble << "beside" << QPoint(1720, 100);
    // Below would end at 1036 + 30 = 1066, past 1040.
    QTest::newRow("below flips above near the bottom")
        << QRect(100, 1000, 40, 30) << bubble << "below" << QPoint(100, 1000 - 6 - 30);
    // Below would end at 1076 and above would start at 10 - 6 - 40 = -36, so y is clamped to 0.
    QTest::newRow("neither side fits: clamped inside")
        << QRect(100, 10, 40, 1020) << QSize(200, 40) << "below" << QPoint(100, 0);
    QTest::newRow("flipped left past the left edge is clamped")
        << QRect(10, 100, 1900, 40) << bubble << "beside" << QPoint(0, 100);
    // When the toast exceeds the screen, the left edge wins over the right, so the start of the
    // text stays visible.
    QTest::newRow("wider than the screen starts at its left edge")
        << QRect(100, 100, 40, 40) << QSize(2500, 30) << "beside" << QPoint(0, 100);
    QTest::newRow("taller than the screen starts at its top")
        << QRect(100, 500, 40, 40) << QSize(200, 1200) << "below" << QPoint(100, 0);
    // Ends at 2226, inside a screen spanning 1920 to 3200. Code that ignored the origin would flip
    // it.
    QTest::newRow("screen with an offset origin")
        << QRect(1990, 60, 30, 30) << bubble << "beside" << QPoint(2026, 60);
}

void TestToast::placement()
{
    QFETCH(QRect, target);
    QFETCH(QSize, size);
    QFETCH(QString, placement);
    QFETCH(QPoint, expected);
    // The screen is picked by row name, so this text must stay identical to the one in
    // placement_data().
    const QRect screen = QTest::currentDataTag() == QByteArray("screen with an offset origin")
                             ? QRect(1920, 0, 1280, 1024)
                             : QRect(0, 0, 1920, 1040);
    QCOMPARE(toast_position(target, size, screen, placement), expected);
}

void TestToast::new_message_replaces_the_old()
{
    Toast toast;
    QVERIFY(toast.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(toast.windowFlags() & Qt::WindowType_Mask, Qt::ToolTip);
    // The coloured edge appears only once a message is shown.
    QVERIFY(!toast.testing().label()->styleSheet().contains(QStringLiteral("border-left")));
    const QRect target(100, 100, 34, 34);
    toast.show_message(QStringLiteral("Screenshot saved"), target);
    QVERIFY(toast.isVisible());
    QVERIFY(toast.testing().label()->styleSheet().contains(QStringLiteral("border-left: 3px solid %1").arg(TOAST_SUCCESS_COLOR)));
    QCOMPARE(toast.testing().hide_timer()->interval(), TOAST_DURATION_MS);
    QCOMPARE(toast.pos(), toast_position(target, toast.size(),
                                         QGuiApplication::primaryScreen()->availableGeometry(), "beside"));
    // Lets the first countdown run a little, so the checks below show that the second message
    // restarts it with its own duration.
    QTest::qWait(50);
    toast.show_message(QStringLiteral("Recording failed to start"), target, QStringLiteral("below"), false, 6000);
    QCOMPARE(toast.testing().label()->text(), QStringLiteral("Recording failed to start"));
    QVERIFY(toast.testing().label()->styleSheet().contains(QStringLiteral("border-left: 3px solid %1").arg(TOAST_ERROR_COLOR)));
    QVERIFY(toast.testing().hide_timer()->isActive());
    QCOMPARE(toast.testing().hide_timer()->interval(), 6000);
    QVERIFY(toast.testing().hide_timer()->remainingTime() > 5000);
    toast.show_message(QStringLiteral("Short"), target, QStringLiteral("beside"), true, 20);
    QTRY_VERIFY(!toast.isVisible());
}

void TestToast::never_takes_the_focus()
{
    QLineEdit editor;
    editor.show();
    editor.activateWindow();
    editor.setFocus();
    // The focus checks mean something only once the editor's window is really active.
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    QVERIFY(editor.hasFocus());
    Toast toast;
    toast.show_message(QStringLiteral("Saved"), QRect(10, 10, 20, 20));
    QApplication::processEvents();
    QVERIFY(toast.testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(!toast.isActiveWindow());
    QCOMPARE(QApplication::focusWidget(), &editor);
}

QTEST_MAIN(TestToast)
#include "test_toast.moc"
