/*
 * Checks how hotkey bindings are parsed, displayed and refused, and how the null input backend
 * behaves. A good binding becomes a set of modifier flags and one key name, from which the display
 * text is made; a bad one throws a GlobalInputError that quotes it and gives the reason. Lists of
 * bindings use the same notation and merge equal combinations. The null backend reports a bad
 * binding as soon as a listener is created, but its own unavailability only when that listener is
 * started.
 */
#include "platform/global_input.h"
#include "platform/global_input_bindings.h"

#include <QtTest>

using platform::GlobalInputError;
using platform::HotkeyCombination;

// Needed to keep a HotkeyCombination in the expected column, which stores its values as QVariant.
Q_DECLARE_METATYPE(HotkeyCombination)

// The binding notation, as stored in the settings and written by hand, and
// the backend of systems without the facility.
class TestGlobalInput : public QObject {
    Q_OBJECT

private slots:
    void parses_good_bindings_data()
    {
        QTest::addColumn<QString>("binding");
        QTest::addColumn<HotkeyCombination>("expected");
        QTest::addColumn<QString>("display");
        using namespace platform;
        QTest::newRow("default toggle") << "<ctrl>+<alt>+p" << HotkeyCombination{MODIFIER_CTRL | MODIFIER_ALT, "p"} << "Ctrl+Alt+P";
        QTest::newRow("default undo") << "<ctrl>+z" << HotkeyCombination{MODIFIER_CTRL, "z"} << "Ctrl+Z";
        // Modifiers are flags, so the order they were typed in is lost, and the display text uses
        // a fixed one: Ctrl, Alt, Shift, Super.
        QTest::newRow("modifiers in any order") << "<alt>+<ctrl>+p" << HotkeyCombination{MODIFIER_CTRL | MODIFIER_ALT, "p"}
                                                << "Ctrl+Alt+P";
        QTest::newRow("key before modifiers") << "s+<shift>" << HotkeyCombination{MODIFIER_SHIFT, "s"} << "Shift+S";
        QTest::newRow("named key") << "<shift>+<f5>" << HotkeyCombination{MODIFIER_SHIFT, "f5"} << "Shift+F5";
        // A key on its own is a valid binding; no modifier is required.
        QTest::newRow("f24") << "<f24>" << HotkeyCombination{MODIFIER_NONE, "f24"} << "F24";
        // The underscore belongs to the stored name only; for display it becomes a space and both
        // words are capitalised.
        QTest::newRow("two-word key") << "<ctrl>+<page_up>" << HotkeyCombination{MODIFIER_CTRL, "page_up"} << "Ctrl+Page Up";
        // <cmd> is a second spelling of <super> and leaves no trace in the result.
        QTest::newRow("cmd is super") << "<cmd>+<space>" << HotkeyCombination{MODIFIER_SUPER, "space"} << "Super+Space";
        QTest::newRow("digit") << "<ctrl>+<alt>+3" << HotkeyCombination{MODIFIER_CTRL | MODIFIER_ALT, "3"} << "Ctrl+Alt+3";
        QTest::newRow("punctuation") << "<ctrl>+/" << HotkeyCombination{MODIFIER_CTRL, "/"} << "Ctrl+/";
        QTest::newRow("all four modifiers") << "<super>+<shift>+<alt>+<ctrl>+x"
                                            << HotkeyCombination{MODIFIER_CTRL | MODIFIER_ALT | MODIFIER_SHIFT | MODIFIER_SUPER, "x"}
                                            << "Ctrl+Alt+Shift+Super+X";
    }
    void parses_good_bindings()
    {
        QFETCH(QString, binding);
        QFETCH(HotkeyCombination, expected);
        QFETCH(QString, display);
        const HotkeyCombination parsed = platform::parse_hotkey_binding(binding.toStdString());
        QCOMPARE(parsed.modifiers, expected.modifiers);
        // Keys are compared as QString so that a failure prints both texts.
        QCOMPARE(QString::fromStdString(parsed.key), QString::fromStdString(expected.key));
        QCOMPARE(QString::fromStdString(platform::hotkey_display_text(parsed)), display);
    }

    void rejects_bad_bindings_with_the_reason_data()
    {
        QTest::addColumn<QString>("binding");
        QTest::addColumn<QString>("reason");
        // Each reason is only a fragment, looked for anywhere in the message, so the wording
        // around it may change.
        QTest::newRow("empty") << "" << "it is empty";
        QTest::newRow("trailing plus") << "<ctrl>+" << "a key is missing";
        // Between the two plus signs there is an empty piece, which counts as a missing key just
        // as the end of the text does in the row above.
        QTest::newRow("double plus") << "<ctrl>++p" << "a key is missing";
        QTest::newRow("modifiers only") << "<ctrl>+<alt>" << "no ordinary key";
        QTest::newRow("two keys") << "<ctrl>+a+b" << "two ordinary keys ('a' and 'b')";
        QTest::newRow("modifier twice") << "<ctrl>+<ctrl>+p" << "<ctrl> is given twice";
        // Both spellings set the same flag, so this is a repeat, and it is reported under the name
        // <super>.
        QTest::newRow("cmd and super") << "<cmd>+<super>+p" << "<super> is given twice";
        QTest::newRow("unknown name") << "<ctrl>+<hyper>+p" << "<hyper> is not a key name";
        QTest::newRow("side-specific modifier") << "<ctrl_l>+p" << "<ctrl_l> is not a key name";
        QTest::newRow("capitalised name") << "<Ctrl>+p" << "<Ctrl> is not a key name";
        // Letters are not folded to lower case silently; the message offers the spelling that
        // would work.
        QTest::newRow("upper-case letter") << "<ctrl>+P" << "lower case ('p')";
        QTest::newRow("spaces") << "<ctrl> + p" << "it contains a space";
        QTest::newRow("word without brackets") << "ctrl+p" << "'ctrl' is neither one character";
        QTest::newRow("unclosed bracket") << "<ctrl+p" << "'<ctrl' is not a <name>";
        QTest::newRow("empty brackets") << "<>+p" << "'<>' is not a <name>";
        // A tab is a single character and not reported as a space, so it needs a rule of its own.
        QTest::newRow("control character") << QString("<ctrl>+\t") << "visible character";
    }
    void rejects_bad_bindings_with_the_reason()
    {
        QFETCH(QString, binding);
        QFETCH(QString, reason);
        try {
            platform::parse_hotkey_binding(binding.toStdString());
            // QFAIL records the failure and returns without throwing, so the handler below does
            // not see it.
            QFAIL("parsed");
        } catch (const GlobalInputError &error) {
            const QString text = QString::fromUtf8(error.what());
            // The message must begin with the binding exactly as it was given, so that the user
            // can find it in the settings.
            QVERIFY2(text.startsWith("Invalid hotkey binding '" + binding + "': "), qPrintable(text));
            QVERIFY2(text.contains(reason), qPrintable(text));
        }
    }

    void the_same_combination_twice_keeps_the_later_callback_in_the_first_place()
    {
        // Plain numbers take the place of callbacks. The third binding equals the first with its
        // modifiers swapped, so 3 replaces 1 in entry 0 while <ctrl>+z stays in entry 1.
        const std::vector<std::pair<std::string, int>> bindings = {
            {"<ctrl>+<alt>+p", 1}, {"<ctrl>+z", 2}, {"<alt>+<ctrl>+p", 3}};
        const auto entries = platform::parse_hotkey_bindings(bindings);
        QCOMPARE(entries.size(), std::size_t(2));
        QCOMPARE(QString::fromStdString(entries[0].first.key), QString("p"));
        QCOMPARE(entries[0].second, 3);
        QCOMPARE(entries[1].second, 2);
    }

    void without_the_facility_a_bad_binding_still_fails_and_start_says_why()
    {
        const platform::GlobalInput &input = platform::global_input_null();
        QVERIFY(!input.available());
        // Parsing happens even though nothing could ever be listened to, so a typing error is not
        // hidden by the missing facility.
        QVERIFY_THROWS_EXCEPTION(GlobalInputError, input.keyboard_listener({{"<ctrl>+<nope>", [] {}}}));
        const auto keys = input.keyboard_listener({{"<ctrl>+z", [] {}}});
        const auto mouse = input.mouse_listener([](int, int, platform::MouseButton, bool) {});
        // The raw pointers only borrow; keys and mouse own the listeners for the length of the
        // loop.
        for (platform::InputListener *listener : {keys.get(), mouse.get()}) {
            // stop() must be harmless on a listener that was never started and, further down, on
            // one whose start failed.
            listener->stop();
            try {
                listener->start();
                QFAIL("started");
            } catch (const GlobalInputError &error) {
                QCOMPARE(QString::fromUtf8(error.what()), QString::fromStdString(platform::unavailable_text()));
            }
            listener->stop();
        }
    }

    void offscreen_runs_the_null_backend()
    {
        // Comparing addresses demands the very same object, not merely a backend that is also
        // unavailable.
        QCOMPARE(&platform::global_input(), &platform::global_input_null());
    }
};

QTEST_MAIN(TestGlobalInput)
#include "test_global_input.moc"
