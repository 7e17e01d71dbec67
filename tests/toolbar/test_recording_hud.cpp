// The recording window: its time format, the paused look, and its buttons.
#include "toolbar/recording_hud.h"

#include "toolbar/drag_frame.h"
#include "ui/styles.h"

#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

class TestRecordingHud : public QObject {
    Q_OBJECT

    static QColor dot_colour(RecordingHud &hud)
    {
        // The dot is found by its object name, so renaming it in the window makes findChild return
        // null and the next line dereference that. A QLabel draws its text in the WindowText
        // palette role, which is why that role gives the visible dot colour.
        auto *dot = hud.findChild<QLabel *>(QStringLiteral("RecordingDot"));
        return dot->palette().color(QPalette::WindowText);
    }
    static QToolButton *button(RecordingHud &hud, const QString &text)
    {
        // The match is on the exact current text, so a button has to be looked up before its label
        // changes.
        for (QToolButton *b : hud.findChildren<QToolButton *>())
            if (b->text() == text)
                return b;
        return nullptr;
    }

private slots:
    void elapsed_format_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("shown");
        QTest::newRow("start") << qint64(0) << "00:00";
        QTest::newRow("a minute and a quarter") << qint64(75) << "01:15";
        // 3725 is 1 * 3600 + 2 * 60 + 5, which adds an hours field in front, while 75 seconds
        // above stays at two fields.
        QTest::newRow("past an hour") << qint64(3725) << "01:02:05";
    }
    void elapsed_format()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, shown);
        RecordingHud hud;
        hud.set_elapsed_seconds(seconds);
        QCOMPARE(hud.elapsed_text(), shown);
    }

    void paused_look()
    {
        RecordingHud hud;
        hud.show();
        hud.set_paused(false);
        QCOMPARE(hud.pause_text(), QString("Pause"));
        QCOMPARE(dot_colour(hud), QColor(RECORDING_BADGE_COLOR));
        hud.set_paused(true);
        QCOMPARE(hud.pause_text(), QString("Resume"));
        QCOMPARE(dot_colour(hud), QColor(ICON_COLOR));
        // Pausing twice in a row must leave the paused look alone; code that flipped the colour on
        // each call would show the recording colour here.
        hud.set_paused(true);
        QCOMPARE(dot_colour(hud), QColor(ICON_COLOR));
        hud.set_paused(false);
        QCOMPARE(dot_colour(hud), QColor(RECORDING_BADGE_COLOR));
        QCOMPARE(hud.pause_text(), QString("Pause"));
    }

    void buttons_emit_their_requests()
    {
        RecordingHud hud;
        hud.show();
        QSignalSpy pause(&hud, &RecordingHud::pause_toggle_requested);
        QSignalSpy stop(&hud, &RecordingHud::stop_requested);
        // Both pointers are fetched while the label still reads Pause, and they stay usable after
        // the relabelling below.
        QToolButton *pause_button = button(hud, "Pause");
        QToolButton *stop_button = button(hud, "Stop");
        QVERIFY(pause_button && stop_button);
        QTest::mouseClick(pause_button, Qt::LeftButton);
        QCOMPARE(pause.count(), 1);
        QCOMPARE(stop.count(), 0);
        QTest::mouseClick(stop_button, Qt::LeftButton);
        QCOMPARE(stop.count(), 1);
        // Stop keeps its place when Pause becomes the wider Resume.
        const int stop_x = stop_button->x();
        hud.set_paused(true);
        // Layout changes caused by a new label are delivered as posted events. Without running
        // them, x() would still hold the old position and the comparison would prove nothing.
        QCoreApplication::processEvents();
        QCOMPARE(stop_button->x(), stop_x);
    }
};

QTEST_MAIN(TestRecordingHud)
#include "test_recording_hud.moc"
