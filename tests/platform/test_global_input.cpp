#include "platform/global_input.h"

#include <QtTest>

using global_input::Combination;
using global_input::Error;

Q_DECLARE_METATYPE(Combination)

// The binding notation, as stored in the settings and written by hand.
class TestGlobalInput : public QObject {
    Q_OBJECT

private slots:
    void parses_good_bindings_data()
    {
        QTest::addColumn<QString>("binding");
        QTest::addColumn<Combination>("expected");
        QTest::addColumn<QString>("display");
        using namespace global_input;
        QTest::newRow("default toggle") << "<ctrl>+<alt>+p" << Combination{MODIFIER_CTRL | MODIFIER_ALT, "p"} << "Ctrl+Alt+P";
        QTest::newRow("default undo") << "<ctrl>+z" << Combination{MODIFIER_CTRL, "z"} << "Ctrl+Z";
        QTest::newRow("modifiers in any order") << "<alt>+<ctrl>+p" << Combination{MODIFIER_CTRL | MODIFIER_ALT, "p"}
                                                << "Ctrl+Alt+P";
        QTest::newRow("key before modifiers") << "s+<shift>" << Combination{MODIFIER_SHIFT, "s"} << "Shift+S";
        QTest::newRow("named key") << "<shift>+<f5>" << Combination{MODIFIER_SHIFT, "f5"} << "Shift+F5";
        QTest::newRow("f24") << "<f24>" << Combination{MODIFIER_NONE, "f24"} << "F24";
        QTest::newRow("two-word key") << "<ctrl>+<page_up>" << Combination{MODIFIER_CTRL, "page_up"} << "Ctrl+Page Up";
        QTest::newRow("cmd is super") << "<cmd>+<space>" << Combination{MODIFIER_SUPER, "space"} << "Super+Space";
        QTest::newRow("digit") << "<ctrl>+<alt>+3" << Combination{MODIFIER_CTRL | MODIFIER_ALT, "3"} << "Ctrl+Alt+3";
        QTest::newRow("punctuation") << "<ctrl>+/" << Combination{MODIFIER_CTRL, "/"} << "Ctrl+/";
        QTest::newRow("all four modifiers") << "<super>+<shift>+<alt>+<ctrl>+x"
                                            << Combination{MODIFIER_CTRL | MODIFIER_ALT | MODIFIER_SHIFT | MODIFIER_SUPER, "x"}
                                            << "Ctrl+Alt+Shift+Super+X";
    }
    void parses_good_bindings()
    {
        QFETCH(QString, binding);
        QFETCH(Combination, expected);
        QFETCH(QString, display);
        const Combination parsed = global_input::parse_binding(binding.toStdString());
        QCOMPARE(parsed.modifiers, expected.modifiers);
        QCOMPARE(QString::fromStdString(parsed.key), QString::fromStdString(expected.key));
        QCOMPARE(QString::fromStdString(global_input::display_text(parsed)), display);
    }

    void rejects_bad_bindings_with_the_reason_data()
    {
        QTest::addColumn<QString>("binding");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << "" << "it is empty";
        QTest::newRow("trailing plus") << "<ctrl>+" << "a key is missing";
        QTest::newRow("double plus") << "<ctrl>++p" << "a key is missing";
        QTest::newRow("modifiers only") << "<ctrl>+<alt>" << "no ordinary key";
        QTest::newRow("two keys") << "<ctrl>+a+b" << "two ordinary keys ('a' and 'b')";
        QTest::newRow("modifier twice") << "<ctrl>+<ctrl>+p" << "<ctrl> is given twice";
        QTest::newRow("cmd and super") << "<cmd>+<super>+p" << "<super> is given twice";
        QTest::newRow("unknown name") << "<ctrl>+<hyper>+p" << "<hyper> is not a key name";
        QTest::newRow("side-specific modifier") << "<ctrl_l>+p" << "<ctrl_l> is not a key name";
        QTest::newRow("capitalised name") << "<Ctrl>+p" << "<Ctrl> is not a key name";
        QTest::newRow("upper-case letter") << "<ctrl>+P" << "lower case ('p')";
        QTest::newRow("spaces") << "<ctrl> + p" << "it contains a space";
        QTest::newRow("word without brackets") << "ctrl+p" << "'ctrl' is neither one character";
        QTest::newRow("unclosed bracket") << "<ctrl+p" << "'<ctrl' is not a <name>";
        QTest::newRow("empty brackets") << "<>+p" << "'<>' is not a <name>";
        QTest::newRow("control character") << QString("<ctrl>+\t") << "visible character";
    }
    void rejects_bad_bindings_with_the_reason()
    {
        QFETCH(QString, binding);
        QFETCH(QString, reason);
        try {
            global_input::parse_binding(binding.toStdString());
            QFAIL("parsed");
        } catch (const Error &error) {
            const QString text = QString::fromUtf8(error.what());
            QVERIFY2(text.startsWith("Invalid hotkey binding '" + binding + "': "), qPrintable(text));
            QVERIFY2(text.contains(reason), qPrintable(text));
        }
    }

    void a_bad_binding_fails_when_the_listener_is_made()
    {
        const std::vector<std::pair<std::string, global_input::KeyboardListener::Callback>> bindings = {
            {"<ctrl>+z", [] {}}, {"<ctrl>+<nope>", [] {}}};
        QVERIFY_THROWS_EXCEPTION(Error, global_input::KeyboardListener listener(bindings));
    }
};

QTEST_GUILESS_MAIN(TestGlobalInput)
#include "test_global_input.moc"
