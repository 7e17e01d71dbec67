/*
 * Exports canvases to image and PDF files in a temporary folder and judges the files by what can
 * be read back from them. Images are loaded with QImage and sampled at chosen pixels; PDFs go
 * through the poppler command-line tools, whose text or rendered page is then checked.
 * ExportCanvas supplies the common drawing, selected on purpose, so that an export which let the
 * handles through would show them. The checks rely on one scene unit being one pixel or one PDF
 * point.
 */
#include "drawing/canvas_fixture.h"
#include "drawing/select_tool.h"
#include "drawing/selection.h"
#include "project/export.h"
#include "utils/exceptions.h"

#include <QtTest>

namespace {

// Returns only the standard output. A program that cannot start gives an empty string, which the
// callers' checks then reject.
QString run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A 1920 x 1080 canvas with a red rectangle outline whose top-left corner
// is at scene point (100, 100), selected so that its handles show.
struct ExportCanvas : Canvas {
    ExportCanvas()
    {
        scene.setSceneRect(0, 0, 1920, 1080);
        auto rect = std::make_shared<RectangleItem>("#ff0000", 6);
        rect->set_corners({100, 100}, {300, 200});
        add(rect);
        use(ToolId::SELECT);
        // A drag that ends where it began is a click. (200, 100) lies on the top edge, which runs
        // from x = 100 to 300, so the outline is hit and nothing moves.
        drag({200, 100}, {200, 100});
    }
};

// Low red with strong green and blue: neither the red outline nor a white ground, whose red is
// 255, can pass for it.
bool is_cyan(QColor c)
{
    return c.red() < 60 && c.green() > 150 && c.blue() > 170;
}

} // namespace

class TestExport : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

private slots:
    // Qt Test calls the _data slot first to fill a table, then runs the slot of the same name once
    // for each row.
    void images_have_the_scene_size_and_background_data();
    void images_have_the_scene_size_and_background();
    void unsupported_format_fails();
    void pdf_is_one_vector_page_of_the_scene_size();
    void empty_scene_exports_into_a_new_folder();
};

void TestExport::images_have_the_scene_size_and_background_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QColor>("background");
    // The expected alpha is 1 of 255, and the test allows a difference of 1, so 0 to 2 pass.
    QTest::newRow("png, normal: transparent") << "png" << SCREEN_MODE_NORMAL << QColor(0, 0, 0, 1);
    QTest::newRow("jpg in lower case, normal: white") << "jpg" << SCREEN_MODE_NORMAL << QColor(Qt::white);
    QTest::newRow("png, whiteboard") << "PNG" << SCREEN_MODE_WHITEBOARD << QColor(Qt::white);
    QTest::newRow("jpg, black screen") << "JPG" << SCREEN_MODE_BLACK << QColor(Qt::black);
}

void TestExport::images_have_the_scene_size_and_background()
{
    QFETCH(QString, format);
    QFETCH(QString, mode);
    QFETCH(QColor, background);
    ExportCanvas canvas;
    canvas.scene.set_screen_mode(mode);
    // Only the file name is put in lower case; the format is passed as the row spells it, so both
    // spellings are tried.
    const QString path = _dir.filePath("out." + format.toLower());
    QCOMPARE(export_image(canvas.scene, path, format), path);
    const QImage image(path);
    QCOMPARE(image.size(), QSize(1920, 1080));
    // Far from the rectangle, which ends at (300, 200), so only background can be here. The
    // tolerance of 3 leaves room for JPEG loss.
    const QColor empty = image.pixelColor(1500, 800);
    QVERIFY2(std::abs(empty.alpha() - background.alpha()) <= 1 && std::abs(empty.red() - background.red()) <= 3
                 && std::abs(empty.green() - background.green()) <= 3,
             qPrintable(empty.name(QColor::HexArgb)));
    const QColor ink = image.pixelColor(100, 150); // the rectangle's left edge
    QVERIFY2(ink.red() > 200 && ink.green() < 60 && ink.alpha() == 255, qPrintable(ink.name(QColor::HexArgb)));
    // Rows 94 and 206 lie 6 pixels outside the top and bottom edges, clear of the outline, and the
    // columns reach past both corners, so a handle drawn there would be met.
    for (int x = 90; x <= 320; ++x)
        QVERIFY2(!is_cyan(image.pixelColor(x, 94)) && !is_cyan(image.pixelColor(x, 206)), "selection handles exported");
    QVERIFY(canvas.tool<SelectTool>().handles()->isVisible()); // and shown again afterwards
}

void TestExport::unsupported_format_fails()
{
    ExportCanvas canvas;
    QVERIFY_THROWS_EXCEPTION(ProjectFileError, export_image(canvas.scene, _dir.filePath("x.bmp"), "BMP"));
    try {
        // Same format in lower case: the message must quote it as the caller wrote it.
        export_image(canvas.scene, _dir.filePath("x.bmp"), "bmp");
    } catch (const ProjectFileError &error) {
        QCOMPARE(QString(error.what()), QString("Unsupported image export format: 'bmp'"));
    }
    QVERIFY(!QFile::exists(_dir.filePath("x.bmp")));
}

void TestExport::pdf_is_one_vector_page_of_the_scene_size()
{
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty())
        QSKIP("pdfinfo (poppler-utils) is not installed; scripts/deps installs it");
    ExportCanvas canvas;
    const QString path = _dir.filePath("out.pdf");
    QCOMPARE(export_pdf(canvas.scene, path), path);
    const QString info = run("pdfinfo", {path});
    QVERIFY2(info.contains(QRegularExpression(R"(Pages:\s+1\n)")), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression(R"(Page size:\s+1920 x 1080 pts)")), qPrintable(info));
    // No raster image inside: the header and its rule are all pdfimages lists.
    const QStringList images = run("pdfimages", {"-list", path}).trimmed().split('\n');
    // An image would add a third line. trimmed() drops the final line break, which would otherwise
    // split off an empty string and spoil the count.
    QCOMPARE(images.size(), 2);
    // Drawn where the scene has it: 100 points from the left and top edges.
    run("pdftoppm", {"-r", "72", "-png", "-singlefile", path, _dir.filePath("page")});
    const QImage page(_dir.filePath("page.png"));
    // At 72 dots per inch one point becomes one pixel, so scene coordinates serve as pixel
    // coordinates below.
    QCOMPARE(page.size(), QSize(1920, 1080));
    QVERIFY(page.pixelColor(100, 150).red() > 200 && page.pixelColor(100, 150).green() < 80);
    QVERIFY(page.pixelColor(94, 150).green() > 200); // white just outside the outline
    QVERIFY(page.pixelColor(1500, 800).green() > 250);
    QVERIFY(!is_cyan(page.pixelColor(200, 94)));
}

void TestExport::empty_scene_exports_into_a_new_folder()
{
    Canvas canvas;
    // Neither this folder nor the one for the PDF exists yet, so the export has to create both
    // levels. An image that fails to load has size 0 x 0, so the size check also proves that the
    // file was written.
    const QString png = _dir.filePath("new/folder/empty.png");
    export_image(canvas.scene, png, "PNG");
    QCOMPARE(QImage(png).size(), QSize(800, 600));
    const QString pdf = _dir.filePath("new/other/empty.pdf");
    export_pdf(canvas.scene, pdf);
    QVERIFY(QFileInfo(pdf).size() > 0);
}

QTEST_MAIN(TestExport)
#include "test_export.moc"
