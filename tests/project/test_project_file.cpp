/*
 * Saves, opens and imports project files and checks that what comes back equals what was drawn,
 * and that a failure leaves both the canvas and the old file as they were. Canvases are compared
 * through records_of, which turns their annotations into JSON in stacking order, so one comparison
 * covers kind, geometry, style and order. Broken input is written by hand or made by editing a
 * saved document. Tests of failure take a snapshot of the canvas first and compare it after the
 * error has been caught.
 */
#include "drawing/canvas_fixture.h"
#include "drawing/commands.h"
#include "drawing/select_tool.h"
#include "drawing/selection.h"
#include "project/project_file.h"
#include "project/serializer.h"
#include "utils/exceptions.h"

#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// A file that cannot be opened reads as empty, so a comparison with real content fails instead of
// crashing.
QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces any earlier content. A failed QVERIFY returns from this helper only; the calling test
// goes on.
void write_all(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Every annotation of the canvas as its record, bottom first, without the
// "visible" member (the scene decides visibility).
Json records_of(const Canvas &canvas)
{
    // Both sides of a comparison lose "visible" in the same way, so a difference in visibility
    // alone does not fail a test.
    Json records = Json::array();
    for (QGraphicsItem *item : canvas.annotations()) {
        Json record = *serialize_item(item);
        record.erase("visible");
        records.push_back(std::move(record));
    }
    return records;
}

// One of each kind, each with some geometry of its own.
void draw_one_of_each(Canvas &canvas)
{
    // The order of these seven matters: the round-trip test picks an item by its index here.
    canvas.stroke(line_points({50, 50}, {150, 90}, 20), std::vector<double>(21, 0.6));
    auto line = std::make_shared<LineItem>("#ff0000", 4);
    line->set_endpoints({200, 60}, {300, 120});
    canvas.add(line);
    auto arrow = std::make_shared<ArrowItem>("#00ff00", 6);
    arrow->set_endpoints({350, 60}, {450, 60});
    canvas.add(arrow);
    canvas.rectangle({60, 200}, {160, 260});
    auto circle = std::make_shared<CircleItem>("#ffff00", 3);
    circle->set_corners({220, 200}, {320, 280});
    circle->set_filled(true, "#ffff00");
    canvas.add(circle);
    auto triangle = std::make_shared<TriangleItem>("#ff00ff", 5);
    triangle->set_corners({380, 200}, {480, 290});
    canvas.add(triangle);
    auto text = std::make_shared<TextItem>("#ffffff", TextItem::FinishCallback{}, 24);
    // Accents, a symbol and an emoji, which takes two UTF-16 units, so text encoding is part of
    // the round trip.
    text->setPlainText(QString::fromUtf8("Grüße, ünïcødé ✓ 😀"));
    text->setPos(520, 220);
    canvas.add(text);
}

// A point on the item's own shape, where a press of the Select tool takes it.
QPointF grab_point(QGraphicsItem *item)
{
    // Tries the bounding box in steps of one unit, row by row from the top, and returns the first
    // point the item contains. The centre would not do for each kind: the unfilled rectangle from
    // (60, 200) to (160, 260) has its centre at (110, 230), 30 units from the nearest edge.
    const QRectF box = item->sceneBoundingRect();
    for (double y = box.top(); y <= box.bottom(); y += 1)
        for (double x = box.left(); x <= box.right(); x += 1)
            if (item->contains(item->mapFromScene(QPointF(x, y))))
                return {x, y};
    // Reached when no grid point hits the shape; the caller's check of the selected item then
    // shows whether the press worked.
    return box.center();
}

} // namespace

class TestProjectFile : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;
    QString path(const QString &name) const { return _dir.filePath(name); }

private slots:
    // The temporary folder is shared by these tests, so each uses file names of its own, and it is
    // removed together with the test object.
    void round_trip_of_every_kind_moved_and_resized_data();
    void round_trip_of_every_kind_moved_and_resized();
    void document_text_form();
    void empty_canvas_saves_and_opens_empty();
    void save_leaves_out_the_selection_chrome();
    void failed_save_keeps_the_old_file();
    void save_into_a_folder_that_cannot_exist_fails();
    void bad_files_fail_with_their_message_data();
    void bad_files_fail_with_their_message();
    void header_defaults_and_other_versions_load();
    void ten_good_records_and_one_bad_change_nothing();
    void import_is_one_undoable_step_and_open_is_not_undoable();
    void replays_every_fuzz_seed_and_finding();
};

void TestProjectFile::round_trip_of_every_kind_moved_and_resized_data()
{
    QTest::addColumn<int>("index"); // in draw_one_of_each's order
    int index = 0;
    for (const char *kind : {"stroke", "line", "arrow", "rectangle", "circle", "triangle", "text"})
        QTest::newRow(kind) << index++;
}

void TestProjectFile::round_trip_of_every_kind_moved_and_resized()
{
    QFETCH(int, index);
    Canvas canvas;
    draw_one_of_each(canvas);
    // Annotations come bottom first, which is the order of drawing, so the row's index finds its
    // kind.
    QGraphicsItem *item = canvas.annotations().at(static_cast<std::size_t>(index));
    canvas.use(ToolId::SELECT);
    const QPointF grab = grab_point(item);
    canvas.drag(grab, grab + QPointF(30, 20), 3);
    // Makes sure that the press took the intended item and not another one, or none.
    QCOMPARE(canvas.tool<SelectTool>().selected_item().get(), item);
    // Read after the move, since the handles have followed the item; dragging their corner by (40,
    // 25) then resizes it.
    const QPointF corner = canvas.tool<SelectTool>().handles()->rect().bottomRight();
    canvas.drag(corner, corner + QPointF(40, 25), 3);
    // The resize must show in the transform and the move in the position. If either were still at
    // its default, the round trip would pass without testing it.
    QVERIFY(!item->transform().isIdentity());
    QVERIFY(item->pos() != QPointF(0, 0));
    // Taken before saving. Comparing this box after opening also checks where the item ends up in
    // the scene, not just the values in its record.
    const QRectF shown = item->sceneBoundingRect();

    save_project(path("kind.lumlog"), canvas.scene);
    Canvas other;
    open_project(path("kind.lumlog"), other.scene, other.history);
    QCOMPARE(records_of(other), records_of(canvas));
    QCOMPARE(other.annotations().at(static_cast<std::size_t>(index))->sceneBoundingRect(), shown);
    QCOMPARE(other.annotations().at(static_cast<std::size_t>(index))->type(), item->type());
}

void TestProjectFile::document_text_form()
{
    Canvas canvas;
    canvas.scene.setSceneRect(0, 0, 1920, 1080);
    auto text = std::make_shared<TextItem>("#ff0000");
    text->setPlainText(QString::fromUtf8("é 😀"));
    canvas.add(text);
    save_project(path("form.lumlog"), canvas.scene);
    const QByteArray bytes = read_all(path("form.lumlog"));
    const QRegularExpression form(
        R"(^\{"format_version": 1, "app_version": "1\.8\.3", "created_at": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{6})?\+00:00", )"
        R"("canvas": \{"width": 1920\.0, "height": 1080\.0\}, "items": \[\{"type": "text", .*"text": "\\u00e9 \\ud83d\\ude00", "point_size": 20\}\]\}$)");
    QVERIFY2(form.match(QString::fromLatin1(bytes)).hasMatch(), bytes.constData());
    // Bytes below 0x20 are refused too, so the document has no line breaks or tabs.
    for (char c : bytes)
        QVERIFY(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x80);
    Canvas other;
    open_project(path("form.lumlog"), other.scene, other.history);
    QCOMPARE(static_cast<TextItem *>(other.annotations().front())->toPlainText(), QString::fromUtf8("é 😀"));
}

void TestProjectFile::empty_canvas_saves_and_opens_empty()
{
    Canvas canvas;
    save_project(path("empty.lumlog"), canvas.scene);
    QCOMPARE(Json::parse(read_all(path("empty.lumlog")).toStdString())["items"], Json::array());
    Canvas other;
    // The target gets items and a history entry first, so that finding both gone afterwards is the
    // work of open_project.
    draw_one_of_each(other);
    other.history.push(std::make_unique<ClearCommand>(&other.scene));
    open_project(path("empty.lumlog"), other.scene, other.history);
    QVERIFY(other.annotations().empty());
    QVERIFY(!other.history.can_undo());
    QCOMPARE(other.history.count(), 0);
}

void TestProjectFile::save_leaves_out_the_selection_chrome()
{
    Canvas canvas;
    auto rect = canvas.rectangle({100, 100}, {200, 150});
    canvas.use(ToolId::SELECT);
    canvas.drag({150, 100}, {150, 100});
    QVERIFY(canvas.tool<SelectTool>().handles());
    // Together with the handles from the click, the scene now holds two kinds of helper item
    // besides the rectangle; the file must hold the rectangle alone.
    canvas.scene.addItem(std::make_shared<EraserHighlight>());
    save_project(path("chrome.lumlog"), canvas.scene);
    const ProjectData project = load_project(path("chrome.lumlog"));
    QCOMPARE(project.items.size(), 1u);
    QCOMPARE(project.items[0]["type"], Json("rectangle"));
}

void TestProjectFile::failed_save_keeps_the_old_file()
{
    // A disk that fills up in the middle of the write: the process may not
    // grow any file beyond 64 KiB.
    const QByteArray old = "{\"format_version\": 1, \"items\": []}";
    write_all(path("kept.lumlog"), old);
    Canvas canvas;
    // Large enough to pass the limit set below: even at 4 bytes a point, 20,000 points take 80,000
    // bytes, and the limit is 65,536.
    canvas.stroke(line_points({0, 0}, {700, 500}, 20000));
    // Writing past the limit raises SIGXFSZ, which by default ends the process; ignored, it lets
    // the write fail with an error that the save can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard one stays, because an unprivileged process could
    // not raise it again and the restore below would fail.
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    QString message;
    try {
        save_project(path("kept.lumlog"), canvas.scene);
    } catch (const ProjectFileError &error) {
        message = QString::fromStdString(error.what());
    }
    // Restored before the checks, since a failed check returns from the test at once and would
    // leave the limit in force for the tests that follow.
    setrlimit(RLIMIT_FSIZE, &saved);
    QVERIFY2(message.startsWith("Could not save project to " + path("kept.lumlog") + ": "), qPrintable(message));
    QCOMPARE(read_all(path("kept.lumlog")), old);
    // The pattern also matches names that begin with the file's name, so a partly written file
    // left beside it under a longer name would be found.
    QCOMPARE(QDir(_dir.path()).entryList({"kept.lumlog*"}, QDir::Files), QStringList{"kept.lumlog"});
}

void TestProjectFile::save_into_a_folder_that_cannot_exist_fails()
{
    // A path beneath a regular file cannot be created by any user, so this fails even for root,
    // where a folder without write permission would not.
    write_all(path("plain-file"), "x");
    Canvas canvas;
    const QString target = path("plain-file/sub/p.lumlog");
    try {
        save_project(target, canvas.scene);
        // QFAIL records the failure and returns; it does not throw, so the handler below never
        // sees it.
        QFAIL("saved beneath a file");
    } catch (const ProjectFileError &error) {
        QVERIFY(QString::fromStdString(error.what()).startsWith("Could not save project to " + target + ": "));
    }
}

// Each message is the expected beginning of the error text, not all of it. The rows that stop at a
// json.exception name leave the parser's own wording open.
void TestProjectFile::bad_files_fail_with_their_message_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message"); // {path} stands for the file's path
    const QString invalid = "{path} is not a valid Lumidraw project file.";
    QTest::newRow("root is an array") << QByteArray("[]") << invalid;
    QTest::newRow("items is an object") << QByteArray(R"({"items": {}})") << invalid;
    QTest::newRow("no items") << QByteArray(R"({"canvas": {}})") << invalid;
    QTest::newRow("not JSON") << QByteArray("{\"items\": [") << "{path} is not a valid Lumidraw project file: [json.exception.parse_error";
    // The bytes 0xff and 0xfe cannot occur in UTF-8. They stand in a header field, so the document
    // must be refused even though its items are in order.
    QTest::newRow("not UTF-8") << QByteArray("{\"items\": [], \"app_version\": \"\xff\xfe\"}")
                               << "{path} is not a valid Lumidraw project file: [json.exception.parse_error";
    // The largest double is about 1.8e308, so 1e400 has no finite value.
    QTest::newRow("number beyond a double") << QByteArray(R"({"items": [{"type": "line", "start": [0, 1e400]}]})")
                                            << "{path} is not a valid Lumidraw project file: [json.exception.out_of_range";
    // The root object and the items array add two levels to the 100, making 102 against the limit
    // of 64.
    QTest::newRow("nested 100 deep") << "{\"items\": [" + QByteArray(100, '[') + QByteArray(100, ']') + "]}"
                                     << "{path} is not a valid Lumidraw project file: nesting deeper than 64 levels";
    QTest::newRow("canvas is a string") << QByteArray(R"({"items": [], "canvas": "big"})")
                                        << "{path} is not a valid Lumidraw project file: 'canvas' is not an object";
    QTest::newRow("canvas width is a list") << QByteArray(R"({"items": [], "canvas": {"width": [1]}})")
                                            << "{path} is not a valid Lumidraw project file: 'width' is not a number";
    QTest::newRow("format version is text") << QByteArray(R"({"items": [], "format_version": "one"})")
                                            << "{path} is not a valid Lumidraw project file: 'format_version' is not a whole number";
    // The only row whose message has no path: the document itself is well formed, and the error
    // names the first key that the record lacks.
    QTest::newRow("bad record") << QByteArray(R"({"items": [{"type": "line"}]})")
                                << "Malformed annotation data in project file: 'color'";
}

void TestProjectFile::bad_files_fail_with_their_message()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString file = path("bad.lumlog");
    write_all(file, content);
    message.replace("{path}", file);
    Canvas canvas;
    draw_one_of_each(canvas);
    const Json before = records_of(canvas);
    // Opens the file in the first round and imports it in the second, on the same canvas. The
    // snapshot is compared once after both, so a change made by either is caught.
    for (int operation = 0; operation < 2; ++operation) {
        try {
            if (operation == 0)
                open_project(file, canvas.scene, canvas.history);
            else
                import_project(file, canvas.scene, canvas.history);
            QFAIL("a bad file was accepted");
        } catch (const ProjectFileError &error) {
            const QString got = QString::fromStdString(error.what());
            // Only the beginning is compared, and the whole text is printed when it differs.
            QVERIFY2(got.startsWith(message), qPrintable(got));
        }
    }
    QCOMPARE(records_of(canvas), before);
}

void TestProjectFile::header_defaults_and_other_versions_load()
{
    // No canvas and no app_version: the sizes must come back as 0 and the version text empty.
    // Format version 2 is loaded and reported as it stands.
    write_all(path("v2.lumlog"), R"({"format_version": 2, "items": []})");
    const ProjectData project = load_project(path("v2.lumlog"));
    QCOMPARE(project.format_version, 2);
    QCOMPARE(project.canvas_width, 0.0);
    QCOMPARE(project.canvas_height, 0.0);
    QCOMPARE(project.app_version, QString());
    // Values of another type are taken when they convert cleanly: the text "640" gives 640.0 and
    // 1.0 gives the whole number 1, while the list and the word "one" among the bad files are
    // refused.
    write_all(path("plain.lumlog"), R"({"items": [], "canvas": {"width": "640", "height": 480}, "format_version": 1.0})");
    const ProjectData plain = load_project(path("plain.lumlog"));
    QCOMPARE(plain.canvas_width, 640.0);
    QCOMPARE(plain.canvas_height, 480.0);
    QCOMPARE(plain.format_version, 1);
    try {
        load_project(path("missing.lumlog"));
        QFAIL("read a missing file");
    } catch (const ProjectFileError &error) {
        QVERIFY(QString::fromStdString(error.what()).startsWith("Could not read project file " + path("missing.lumlog") + ": "));
    }
}

void TestProjectFile::ten_good_records_and_one_bad_change_nothing()
{
    Canvas source;
    for (int i = 0; i < 10; ++i)
        source.rectangle({10.0 * i, 10}, {10.0 * i + 50, 80});
    save_project(path("eleven.lumlog"), source.scene);
    Json document = Json::parse(read_all(path("eleven.lumlog")).toStdString());
    // A copy of a good record whose rectangle has three numbers instead of four, so the fault lies
    // in its geometry and not in a missing key.
    Json bad = document["items"][0];
    bad["rect"] = Json::array({0, 0, 1});
    // At index 7 it has seven good records before it and three after it, so the loader has already
    // met good ones when it fails.
    document["items"].insert(document["items"].begin() + 7, bad);
    write_all(path("eleven.lumlog"), QByteArray::fromStdString(to_json_text(document)));

    Canvas canvas;
    draw_one_of_each(canvas);
    // Clearing and undoing leaves the drawing in place with one entry that can be redone. A failed
    // open or import that touched the history would lose that redo or change the count.
    canvas.history.push(std::make_unique<ClearCommand>(&canvas.scene));
    canvas.history.undo();
    const Json before = records_of(canvas);
    // Counts the annotation items that exist in the process, so items built for the good records
    // and then left behind would show as a higher number after the two failures.
    const int alive = annotation_items_alive();
    QVERIFY_THROWS_EXCEPTION(ProjectFileError, open_project(path("eleven.lumlog"), canvas.scene, canvas.history));
    QVERIFY_THROWS_EXCEPTION(ProjectFileError, import_project(path("eleven.lumlog"), canvas.scene, canvas.history));
    QCOMPARE(records_of(canvas), before);
    QCOMPARE(canvas.history.count(), 1);
    QVERIFY(canvas.history.can_redo());
    QCOMPARE(annotation_items_alive(), alive); // the ten built items are gone again
}

void TestProjectFile::import_is_one_undoable_step_and_open_is_not_undoable()
{
    Canvas source;
    draw_one_of_each(source);
    save_project(path("seven.lumlog"), source.scene);

    Canvas canvas;
    // Kept as a shared pointer, so the item is still there to be asked about after open_project
    // has taken it off the scene.
    auto mine = canvas.rectangle({700, 500}, {760, 560});
    canvas.history.push(std::make_unique<AddItemCommand>(&canvas.scene, mine));
    import_project(path("seven.lumlog"), canvas.scene, canvas.history);
    // Seven imported items and the one already there. The history grows from 1 to 2, so all seven
    // share a single entry.
    QCOMPARE(canvas.annotations().size(), 8u);
    QCOMPARE(canvas.annotations().front(), mine.get()); // imported above what was there
    QCOMPARE(canvas.history.count(), 2);
    canvas.history.undo();
    // One undo takes away all seven and leaves the earlier rectangle, the very same object and not
    // a copy.
    QCOMPARE(canvas.annotations(), std::vector<QGraphicsItem *>{mine.get()});
    canvas.history.redo();
    QCOMPARE(canvas.annotations().size(), 8u);

    open_project(path("seven.lumlog"), canvas.scene, canvas.history);
    // Opening replaces instead of adding: just the seven remain, and the import that could be
    // undone a moment ago is gone from the history.
    QCOMPARE(records_of(canvas), records_of(source));
    QVERIFY(!canvas.history.can_undo());
    QVERIFY(!canvas.history.can_redo());
    QVERIFY(!mine->scene());
}

void TestProjectFile::replays_every_fuzz_seed_and_finding()
{
    // Inputs the fuzzer started from or found trouble with: each opens or
    // fails cleanly, and a failure changes nothing.
    int replayed = 0;
    for (const char *folder : {"/fuzz/seeds", "/tests/project/fuzz_regressions"}) {
        // The source folder is a string literal set at build time, so the inputs are found
        // whatever the working directory is.
        const QDir dir(QStringLiteral(LUMIDRAW_SOURCE_DIR) + folder);
        for (const QFileInfo &input : dir.entryInfoList(QDir::Files)) {
            // Each input gets a fresh canvas that already has content, so one input cannot affect
            // the next and a partial change would be noticed.
            Canvas canvas;
            draw_one_of_each(canvas);
            const Json before = records_of(canvas);
            try {
                open_project(input.filePath(), canvas.scene, canvas.history);
            } catch (const ProjectFileError &) {
                // Only ProjectFileError counts as a clean failure; another exception is not caught
                // here and fails the test.
                QCOMPARE(records_of(canvas), before);
            }
            ++replayed;
        }
    }
    // A folder that is missing or empty gives an empty list and no error, so without this check
    // the test could pass having replayed nothing.
    QVERIFY(replayed >= 3);
}

QTEST_MAIN(TestProjectFile)
#include "test_project_file.moc"
