/*
 * Table-driven tests that pin down the exact bytes to_json_text writes and which texts
 * parse_json_text accepts. Qt Test runs a slot ending in _data first to fill a table, then runs
 * the slot of the same name once per row, fetching the columns by name. The writer is checked
 * against fixed strings and then by a round trip through the parser, so a change to spacing,
 * number format or escaping shows up here. The last test covers the conversions between QString
 * and Json.
 */
#include "utils/json_text.h"

#include <QtTest>

#include <cmath>
#include <limits>

// Lets Json be a column type, so rows can hold values in the test table and QFETCH can take them
// out again.
Q_DECLARE_METATYPE(Json)

class TestJsonText : public QObject {
    Q_OBJECT

private slots:
    void writes_the_text_form_data()
    {
        QTest::addColumn<Json>("value");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("null") << Json(nullptr) << QByteArray("null");
        QTest::newRow("true") << Json(true) << QByteArray("true");
        QTest::newRow("false") << Json(false) << QByteArray("false");
        QTest::newRow("negative integer") << Json(-17) << QByteArray("-17");
        QTest::newRow("largest int64") << Json(std::numeric_limits<std::int64_t>::max()) << QByteArray("9223372036854775807");
        // This is above the int64 range, so it passes only if unsigned values keep their own type
        // on the way to text.
        QTest::newRow("largest uint64") << Json(std::numeric_limits<std::uint64_t>::max()) << QByteArray("18446744073709551615");
        // The .0 keeps a real distinct from an integer: without it 3.0 would read back as the
        // integer 3.
        QTest::newRow("whole real keeps .0") << Json(3.0) << QByteArray("3.0");
        QTest::newRow("negative zero") << Json(-0.0) << QByteArray("-0.0");
        QTest::newRow("shortest digits") << Json(0.1) << QByteArray("0.1");
        // The sum is not the double nearest to 0.3, so all 17 digits are needed to read back the
        // same value.
        QTest::newRow("sum of tenths") << Json(0.1 + 0.2) << QByteArray("0.30000000000000004");
        QTest::newRow("fixed up to 1e15") << Json(1e15) << QByteArray("1000000000000000.0");
        QTest::newRow("scientific from 1e16") << Json(1e16) << QByteArray("1e+16");
        QTest::newRow("fixed down to 1e-4") << Json(0.0001) << QByteArray("0.0001");
        QTest::newRow("scientific below 1e-4") << Json(0.00001) << QByteArray("1e-05");
        QTest::newRow("scientific with fraction") << Json(-1.5e300) << QByteArray("-1.5e+300");
        QTest::newRow("smallest subnormal") << Json(5e-324) << QByteArray("5e-324");
        QTest::newRow("NaN has no JSON form") << Json(std::nan("")) << QByteArray("null");
        QTest::newRow("infinity has no JSON form") << Json(HUGE_VAL) << QByteArray("null");
        QTest::newRow("plain string") << Json("pen") << QByteArray("\"pen\"");
        QTest::newRow("quote and backslash") << Json("a\"b\\c") << QByteArray("\"a\\\"b\\\\c\"");
        QTest::newRow("short escapes") << Json("\n\r\t\b\f") << QByteArray("\"\\n\\r\\t\\b\\f\"");
        // 0x7f is escaped although JSON would allow it raw, which keeps the output within
        // printable ASCII.
        QTest::newRow("other control characters") << Json(std::string("\x01\x1f\x7f", 3)) << QByteArray("\"\\u0001\\u001f\\u007f\"");
        QTest::newRow("slash is not escaped") << Json("C:/x") << QByteArray("\"C:/x\"");
        QTest::newRow("latin letter") << Json("caf\u00e9") << QByteArray("\"caf\\u00e9\"");
        QTest::newRow("euro sign") << Json("\u20ac") << QByteArray("\"\\u20ac\"");
        // U+1F600 less 0x10000 is 0xF600. Its top ten bits, 0x3D, give d83d and its low ten,
        // 0x200, give de00.
        QTest::newRow("beyond the BMP as a surrogate pair") << Json("\U0001F600") << QByteArray("\"\\ud83d\\ude00\"");
        QTest::newRow("invalid UTF-8 byte") << Json(std::string("a\xff", 2)) << QByteArray("\"a\\ufffd\"");
        // C0 AF is a two-byte spelling of the slash, which UTF-8 forbids. Each bad byte becomes
        // its own U+FFFD, hence two.
        QTest::newRow("overlong encoding") << Json(std::string("\xc0\xaf", 2)) << QByteArray("\"\\ufffd\\ufffd\"");
        // The first two bytes of the euro sign (E2 82 AC) without the last one: again one
        // replacement per byte, not one for the whole sequence.
        QTest::newRow("truncated sequence") << Json(std::string("\xe2\x82", 2)) << QByteArray("\"\\ufffd\\ufffd\"");
        // ED A0 80 would decode to U+D800, a lone surrogate, which is not valid in UTF-8.
        QTest::newRow("encoded surrogate") << Json(std::string("\xed\xa0\x80", 3)) << QByteArray("\"\\ufffd\\ufffd\\ufffd\"");
        QTest::newRow("empty array") << Json::array() << QByteArray("[]");
        QTest::newRow("empty object") << Json::object() << QByteArray("{}");
        QTest::newRow("array separators") << Json::array({1, "a", nullptr}) << QByteArray("[1, \"a\", null]");
        // z, a, m is not alphabetical, so a Json type that sorted its keys would fail here.
        QTest::newRow("object keeps member order")
            << Json::parse("{\"z\":1,\"a\":[true,{}],\"m\":{\"k\":\"v\"}}")
            << QByteArray("{\"z\": 1, \"a\": [true, {}], \"m\": {\"k\": \"v\"}}");
        QTest::newRow("keys are escaped too") << Json::parse("{\"\\u00fc\\\"\":1}") << QByteArray("{\"\\u00fc\\\"\": 1}");
    }
    void writes_the_text_form()
    {
        QFETCH(Json, value);
        QFETCH(QByteArray, expected);
        QCOMPARE(QByteArray::fromStdString(to_json_text(value)), expected);
    }

    void text_reads_back_to_the_same_value_data()
    {
        QTest::addColumn<Json>("value");
        QTest::newRow("reals") << Json::array({0.1, 1e300, -2.5e-10, 123456.789, 1e15, 1e16, 5e-324, -0.0});
        QTest::newRow("integers") << Json::array({0, -1, std::numeric_limits<std::int64_t>::min()});
        QTest::newRow("text") << Json("Grüße, \"Welt\" \U0001F30D \x01\n");
        QTest::newRow("nested with order")
            << Json::parse("{\"hotkeys\": {\"undo\": \"<ctrl>+z\", \"redo\": \"<ctrl>+y\"}, \"recent_colors\": [\"#ff0000\"]}");
    }
    void text_reads_back_to_the_same_value()
    {
        QFETCH(Json, value);
        const std::string written = to_json_text(value);
        // The loop variable is unsigned because a plain char may be signed, and bytes from 0x80 up
        // would then compare as negative. A raw newline fails this check too, so the text is
        // always a single line.
        for (unsigned char c : written)
            QVERIFY2(c >= 0x20 && c < 0x7f, written.c_str());
        const std::optional<Json> back = parse_json_text(written);
        QVERIFY(back.has_value());
        QCOMPARE(*back, value);
        // Comparing the text again catches what value equality misses: -0.0 equals 0.0, but they
        // are written differently.
        QCOMPARE(to_json_text(*back), written);
    }

    void parse_accepts_only_valid_json_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("number") << QByteArray("4") << true;
        QTest::newRow("string with escapes") << QByteArray("\"\\u00e9\\n\"") << true;
        QTest::newRow("padded object") << QByteArray(" { \"a\" : [ ] } ") << true;
        QTest::newRow("empty text") << QByteArray("") << false;
        QTest::newRow("unterminated object") << QByteArray("{\"a\": 1") << false;
        QTest::newRow("trailing comma") << QByteArray("[1,]") << false;
        QTest::newRow("two values") << QByteArray("1 2") << false;
        QTest::newRow("bare word") << QByteArray("Pen") << false;
        QTest::newRow("NaN") << QByteArray("NaN") << false;
        QTest::newRow("single quotes") << QByteArray("'x'") << false;
        // Builds balanced arrays, for example nested(2) gives [[]], so depth is the only reason a
        // row can be refused.
        const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
        QTest::newRow("nested to the limit") << nested(JSON_MAX_DEPTH) << true;
        QTest::newRow("one level beyond the limit") << nested(JSON_MAX_DEPTH + 1) << false;
        QTest::newRow("100000 levels") << QByteArray("{\"a\": ") + nested(100000) + "}" << false;
        // The string holds 1000 opening brackets, an escaped quote and a brace, while the real
        // depth is one. A depth count that took the escaped quote for the end of the string would
        // go wrong here.
        QTest::newRow("brackets inside strings do not nest")
            << QByteArray("[\"") + QByteArray(1000, '[') + "\\\"{\"]" << true;
    }
    void parse_accepts_only_valid_json()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        // The view is built from pointer and size, so the length comes from the byte array and not
        // from a search for a terminating zero.
        QCOMPARE(parse_json_text(std::string_view(text.constData(), static_cast<std::size_t>(text.size()))).has_value(), valid);
    }

    void qstring_bridges_keep_non_ascii()
    {
        const QString text = QStringLiteral("Grüße \U0001F44B");
        QCOMPARE(qstring_from(json_from(text)), text);
        QCOMPARE(QByteArray::fromStdString(to_json_text(json_from(text))), QByteArray("\"Gr\\u00fc\\u00dfe \\ud83d\\udc4b\""));
    }
};

namespace QTest {
template <>
char *toString(const Json &value)
{
    // QCOMPARE prints both values through this when they differ. Qt Test frees the result with
    // delete[], so it must be a fresh copy from qstrdup and not a pointer into the temporary
    // string.
    return qstrdup(value.dump().c_str());
}
} // namespace QTest

QTEST_GUILESS_MAIN(TestJsonText)
#include "test_json_text.moc"
