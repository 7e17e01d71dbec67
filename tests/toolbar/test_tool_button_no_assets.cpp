// Runs from a folder without "assets": every face is blank, nothing breaks.
#include "config/constants.h"
#include "toolbar/tool_button.h"
#include "toolbar/toolbar_buttons.h"
#include "toolbar/toolbar_window.h"
#include "ui/styles.h"
#include "utils/paths.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

class TestToolButtonNoAssets : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this first and skips the remaining tests if it fails, so none of them can pass
    // on real icons by mistake.
    void initTestCase() { QVERIFY(!QFileInfo::exists(get_assets_dir())); }
    void blank_button_still_works();
    void blank_slots_still_show_badges();
};

void TestToolButtonNoAssets::blank_button_still_works()
{
    // The expectation must come before the constructor that logs the warning. It also fails the
    // test if the warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Missing icon for tool 'pen' at .*pen\\.png$")));
    ToolButton button(ToolId::PEN, QStringLiteral("Pen Tool (P)"), true);
    QVERIFY(button.icon().isNull());
    // The size comes from the button and not its icon, so an empty face does not shrink the click
    // area.
    QCOMPARE(button.size(), QSize(34, 34));
    QCOMPARE(button.toolTip(), QStringLiteral("Pen Tool (P)"));
    QSignalSpy clicked(&button, &QToolButton::clicked);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QVERIFY(button.isChecked());
}

void TestToolButtonNoAssets::blank_slots_still_show_badges()
{
    // The negative lookahead matches any warning that does not begin with "Missing icon", so a
    // complaint from painting on an empty pixmap would fail the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!Missing icon)")));
    ToolbarWindow toolbar(ToolbarState{.tool = ToolId::CURSOR, .recording_enabled = true});
    QVERIFY(toolbar.testing().menu_button()->icon().isNull());
    // The 34-px blank fallback gets an 11-px dot in the recording corner.
    const QImage face = toolbar.testing().tools_slot()->icon().pixmap(QSize(34, 34)).toImage();
    QCOMPARE(face.size(), QSize(34, 34));
    // The 11-px dot covers columns 23 to 33 and rows 0 to 10, so (28, 5) is its centre. The
    // opposite corner, tested next, stays empty.
    QCOMPARE(face.pixelColor(34 - 6, 5).name(), QString::fromLatin1(RECORDING_BADGE_COLOR));
    QCOMPARE(face.pixelColor(5, 34 - 6).alpha(), 0);
    QSignalSpy recording(&toolbar, &ToolbarWindow::recording_toggled);
    // Recording starts switched on, so this one toggle turns it off and must take the badge away.
    toolbar.toggle_recording_enabled();
    QCOMPARE(recording.count(), 1);
    QVERIFY(toolbar.testing().tools_slot()->badges().empty());
}

QTEST_MAIN(TestToolButtonNoAssets)
#include "test_tool_button_no_assets.moc"
