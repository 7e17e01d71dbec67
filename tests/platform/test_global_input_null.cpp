/*
 * Exercises a build that has no global input: both listeners can be constructed, but start()
 * throws global_input::Error with the text of unavailable_reason(), and stop() stays callable
 * after that failure. A malformed binding is refused earlier, by the KeyboardListener constructor.
 */
#include "platform/global_input.h"

#include <QtTest>

// A build without the facility: bindings are still checked, starting says why not.
class TestGlobalInputNull : public QObject {
    Q_OBJECT

private slots:
    void reports_unavailable_and_refuses_to_start()
    {
        QVERIFY(!global_input::available());
        QVERIFY(!global_input::unavailable_reason().empty());
        global_input::KeyboardListener keys({{"<ctrl>+z", [] {}}});
        global_input::MouseListener mouse([](int, int, global_input::MouseButton, bool) {});
        // Both starts go through their own pass of the try block, so the keyboard's throw cannot
        // keep the mouse from being tested.
        for (const auto &start : std::initializer_list<std::function<void()>>{[&] { keys.start(); },
                                                                                [&] { mouse.start(); }}) {
            try {
                start();
                QFAIL("started");
            } catch (const global_input::Error &error) {
                QCOMPARE(QString::fromUtf8(error.what()), QString::fromStdString(global_input::unavailable_reason()));
            }
        }
        keys.stop();
        mouse.stop();
    }
    void still_rejects_a_bad_binding()
    {
        QVERIFY_THROWS_EXCEPTION(global_input::Error, global_input::KeyboardListener({{"<ctrl>+", [] {}}}));
    }
};

QTEST_GUILESS_MAIN(TestGlobalInputNull)
#include "test_global_input_null.moc"
