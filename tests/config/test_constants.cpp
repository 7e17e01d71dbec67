/*
 * Checks that the tool tables in the config header agree with one another: every id has its texts
 * and a distinct string value that parses back, the drawing and action tools split the ids between
 * them, and the smaller groups sit inside the larger ones. The slots keep no state between them,
 * so they can run in any order.
 */
#include "config/constants.h"

#include <QtTest>

#include <set>

class TestConstants : public QObject {
    Q_OBJECT
private slots:
    void every_tool_has_value_label_and_shortcut()
    {
        std::set<std::string_view> values;
        for (ToolId tool : ALL_TOOL_IDS) {
            QVERIFY(!tool_label(tool).empty());
            QVERIFY(!tool_shortcut_label(tool).empty());
            // insert() reports false for a value already in the set, so two tools sharing one
            // string fail here.
            QVERIFY(values.insert(to_string(tool)).second);
            QCOMPARE(tool_id_from_string(to_string(tool)), std::optional<ToolId>(tool));
        }
        QCOMPARE(values.size(), TOOL_ID_COUNT);
    }

    void parsing_data()
    {
        QTest::addColumn<QString>("text");
        // The id travels as an int so that -1 can mark text that must not parse; this relies on no
        // ToolId being negative.
        QTest::addColumn<int>("expected"); // -1: fails
        QTest::newRow("laser pointer") << "laser_pointer" << int(ToolId::LASER_POINTER);
        QTest::newRow("screenshot action") << "screenshot" << int(ToolId::SCREENSHOT);
        QTest::newRow("capitalised") << "Pen" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("padded") << " pen" << -1;
        QTest::newRow("label, not value") << "Pen Tool" << -1;
    }
    void parsing()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        const std::string utf8 = text.toStdString();
        const auto parsed = tool_id_from_string(utf8);
        if (expected < 0)
            QVERIFY(!parsed.has_value());
        else
            QCOMPARE(parsed, std::optional<ToolId>(static_cast<ToolId>(expected)));
    }

    void drawing_and_action_tools_partition_all_ids()
    {
        // A multiset keeps duplicates: a tool listed in both groups would count 2, where a plain
        // set would hide it.
        std::multiset<ToolId> seen(DRAWING_TOOLS.begin(), DRAWING_TOOLS.end());
        seen.insert(ACTION_TOOLS.begin(), ACTION_TOOLS.end());
        QCOMPARE(seen.size(), TOOL_ID_COUNT);
        for (ToolId tool : ALL_TOOL_IDS)
            QCOMPARE(seen.count(tool), std::size_t(1));
    }

    void click_through_is_cursor_plus_presentation()
    {
        std::set<ToolId> expected(PRESENTATION_TOOLS.begin(), PRESENTATION_TOOLS.end());
        expected.insert(ToolId::CURSOR);
        // Compared as sets, so the order of the constants is free.
        QCOMPARE(std::set<ToolId>(CLICK_THROUGH_TOOLS.begin(), CLICK_THROUGH_TOOLS.end()), expected);
        for (ToolId capturing : {ToolId::SELECT, ToolId::TEXT, ToolId::ERASER, ToolId::PEN})
            QVERIFY(!tool_in(CLICK_THROUGH_TOOLS, capturing));
    }

    void group_defaults_and_subsets()
    {
        QVERIFY(tool_in(PRESENTATION_TOOLS, DEFAULT_PRESENTATION_TOOL));
        QVERIFY(tool_in(SHAPE_TOOLS, DEFAULT_SHAPE_TOOL));
        for (ToolId tool : FILLABLE_SHAPE_TOOLS)
            QVERIFY(tool_in(SHAPE_TOOLS, tool));
        QVERIFY(!tool_in(FILLABLE_SHAPE_TOOLS, ToolId::ARROW));
        QVERIFY(!tool_in(FILLABLE_SHAPE_TOOLS, ToolId::LINE));
        for (ToolId tool : SHAPE_TOOLS)
            QVERIFY(tool_in(DRAWING_TOOLS, tool));
        QCOMPARE(tool_label(ToolId::HIGHLIGHTER), std::string_view("Highlighter"));
        QCOMPARE(tool_label(ToolId::LASER_POINTER), std::string_view("Laser Pointer"));
    }
};

// Nothing here needs a window, so a core application is enough.
QTEST_GUILESS_MAIN(TestConstants)
#include "test_constants.moc"
